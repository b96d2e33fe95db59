/*
 * Checks the debug log from the outside: each test makes a temporary folder, resets the logger,
 * writes messages and compares the text of ZKPCERR.LOG after its header. readLog opens the log by
 * a relative name, so it has to run while the test's TempDir is alive.
 */
#include "base/debug.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "support/tempdir.h"

namespace {

std::string readLog()
{
    std::ifstream in("ZKPCERR.LOG", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string afterHeader(const std::string& log)
{
    // Without the three newlines the result is empty, which equals none of the expected texts, so
    // a missing header fails the test.
    auto pos = log.find("\n\n\n");
    return pos == std::string::npos ? std::string() : log.substr(pos + 3);
}

TEST(DebugLog, HeaderThenMessagesAndANewFileEachRun)
{
    TempDir dir;
    DEBUG_ResetForTest();
    DEBUG_printf("first %d\r\n", 1);
    DEBUG_printf("second\n");
    std::string log = readLog();
    ASSERT_EQ(log.rfind("LOG: ", 0), 0u);
    // "LOG: " + 24 characters of date and time + "\n\n\n".
    EXPECT_EQ(log.find("\n\n\n"), 5u + 24u);
    EXPECT_EQ(afterHeader(log), "first 1\r\nsecond\n");

    DEBUG_ResetForTest();
    DEBUG_printf("another run\n");
    EXPECT_EQ(afterHeader(readLog()), "another run\n");
}

TEST(DebugLog, PercentSignsAndLongMessages)
{
    TempDir dir;
    DEBUG_ResetForTest();
    DEBUG_printf("%s", "file%20name.bmp 100%");
    std::string longText(600, 'x');
    DEBUG_printf("%s", longText.c_str());
    // Of the 600 characters 511 arrive, and nothing is put between the two messages.
    EXPECT_EQ(afterHeader(readLog()), "file%20name.bmp 100%" + std::string(511, 'x'));
}

TEST(DebugLog, FailedCheckNamesItsSite)
{
    TempDir dir;
    DEBUG_ResetForTest();
    DEBUG_SetAssertSite("src/game/x.cpp", 42);
    ASSERTER(true, "never %d", 1);
    ASSERTER(false, "bad value %d", 7);
    EXPECT_EQ(afterHeader(readLog()), "ASSERT!: src/game/x.cpp(42):\tbad value 7\n");
}

} // namespace
