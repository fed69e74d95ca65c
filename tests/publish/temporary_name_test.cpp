// The temporary a put goes to: beside its file, known by its ending, and never longer than a server
// takes when the file's own name fits.
#include "publish/upload_steps.h"

#include <gtest/gtest.h>

namespace qvn::test {
namespace {

// Whether text is whole UTF-8: no character cut off at either end.
bool WholeUtf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80         ? 1
                                   : lead >> 5 == 0x6  ? 2
                                   : lead >> 4 == 0xE  ? 3
                                   : lead >> 3 == 0x1E ? 4
                                                       : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

TEST(TemporaryName, ShortNamesGetTheirEndingAndLongOnesAreShortenedApart)
{
    EXPECT_EQ(TemporaryName("www/img/logo.gif", '/', TemporaryForm::Hidden), "www/img/.logo.gif.qvn-part");
    EXPECT_EQ(TemporaryName("img\\logo.gif", '\\', TemporaryForm::Visible), "img\\logo.gif.qvn-part");

    const std::string accents = [] {
        std::string text;
        while (text.size() < 250)
            text += "\xc3\xa9"; // two bytes each
        return text;
    }();
    for (const TemporaryForm form : {TemporaryForm::Hidden, TemporaryForm::Visible}) {
        const std::string lead = form == TemporaryForm::Hidden ? "." : "";
        for (const std::string& part :
             {std::string(245, 'a'), std::string(246, 'a'), std::string(251, 'a'), std::string(255, 'a'),
              std::string(300, 'a'), accents, "x" + accents}) {
            SCOPED_TRACE(std::to_string(part.size()) + " bytes, " + (lead.empty() ? "visible" : "hidden"));
            const std::string temporary = TemporaryName("site/" + part, '/', form);
            ASSERT_TRUE(temporary.starts_with("site/" + lead));
            const std::string name = temporary.substr(5);
            EXPECT_TRUE(name.ends_with(".qvn-part"));
            EXPECT_TRUE(WholeUtf8(name));
            if (lead.size() + part.size() + 9 <= 255)
                EXPECT_EQ(name, lead + part + ".qvn-part");
            else
                EXPECT_LE(name.size(), part.size()) << "the server takes the file's own name";
            EXPECT_EQ(TemporaryName("site/" + part, '/', form), temporary) << "the next run finds it";
            std::string neighbour = part;
            neighbour.back() = 'z';
            EXPECT_NE(TemporaryName("site/" + neighbour, '/', form), temporary);
        }
    }
}

} // namespace
} // namespace qvn::test
