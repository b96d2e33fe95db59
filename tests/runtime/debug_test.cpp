#include "runtime/debug.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "support/logfile.h"
#include "support/tempdir.h"

namespace {

TEST(DebugLog, HeaderThenMessagesAndANewFileEachRun)
{
    TempDir dir;
    DEBUG_ResetForTest();
    DEBUG_printf("first %d\r\n", 1);
    DEBUG_printf("second\n");
    std::string log = ReadTestLog();
    ASSERT_EQ(log.rfind("LOG: ", 0), 0u);
    // "LOG: " + 24 characters of date and time + "\n\n\n".
    EXPECT_EQ(log.find("\n\n\n"), 5u + 24u);
    EXPECT_EQ(LogAfterHeader(log), "first 1\r\nsecond\n");

    DEBUG_ResetForTest();
    DEBUG_printf("another run\n");
    EXPECT_EQ(LogAfterHeader(ReadTestLog()), "another run\n");
}

TEST(DebugLog, PercentSignsAndLongMessages)
{
    TempDir dir;
    DEBUG_ResetForTest();
    DEBUG_printf("%s", "file%20name.bmp 100%");
    std::string longText(600, 'x');
    DEBUG_printf("%s", longText.c_str());
    EXPECT_EQ(LogAfterHeader(ReadTestLog()), "file%20name.bmp 100%" + std::string(511, 'x'));
}

TEST(DebugLog, FailedCheckNamesItsSite)
{
    TempDir dir;
    DEBUG_ResetForTest();
    DEBUG_SetAssertSite("src/game/x.cpp", 42);
    ASSERTER(true, "never %d", 1);
    ASSERTER(false, "bad value %d", 7);
    EXPECT_EQ(LogAfterHeader(ReadTestLog()), "ASSERT!: src/game/x.cpp(42):\tbad value 7\n");
}

} // namespace
