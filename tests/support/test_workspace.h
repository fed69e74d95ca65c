#pragma once

#include "lang/language_catalogue.h"
#include "platform/system_info.h"
#include "project/workspace.h"
#include "support/fake_screen.h"

#include <gtest/gtest.h>

namespace qvn::test {

// A workspace on a fake screen with the texts of the real language file (English selected
// there by default).
struct TestWorkspace {
    TestWorkspace()
    {
        InitSystemInfo();
        EXPECT_TRUE(language.LanguageOpenAndLoad("Quorvane", ProgramVersion(), "main", "qvn.lng",
                                                 QVN_SOURCE_DIR "/data"));
    }

    FakeScreen screen;
    LanguageCatalogue language{screen};
    Workspace ws{screen, screen, language};
};

} // namespace qvn::test
