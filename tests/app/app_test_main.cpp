#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // The tests drive real windows; without a display they go to the offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    // Qt runs threads of its own, so a death test must start the program afresh, not fork it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
