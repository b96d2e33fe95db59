/*
 * Checks the debug log, the failed-check messages and what reaches the terminal. Each test makes a
 * temporary directory and resets the log's state, so its first message starts a new file with a
 * header there. A failed ASSERTER takes its place in the source from the last DEBUG_SetAssertSite,
 * writes a line to the log and adds to a count that is reported once at the end. Terminal text is
 * read by capturing stderr.
 */
#include "runtime/debug.h"

#include <gtest/gtest.h>

#include <cstdlib>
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

    // The reset stands for a new run of the program. The earlier messages must be gone, so the
    // file is replaced and not appended to.
    DEBUG_ResetForTest();
    DEBUG_printf("another run\n");
    EXPECT_EQ(LogAfterHeader(ReadTestLog()), "another run\n");
}

TEST(DebugLog, PercentSignsAndLongMessages)
{
    TempDir dir;
    DEBUG_ResetForTest();
    // Text passed as an argument must not be formatted again, or the %20n in it would be read as a
    // conversion. Long messages are cut to 511 characters, and no newline is added.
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
    // The passing check writes nothing and leaves the site in place for the failing one after it.
    ASSERTER(true, "never %d", 1);
    ASSERTER(false, "bad value %d", 7);
    EXPECT_EQ(LogAfterHeader(ReadTestLog()), "ASSERT!: src/game/x.cpp(42):\tbad value 7\n");
}

// The terminal gets the log's lines only when mirroring was asked for at the
// first message; the log gets them either way.
TEST(DebugLog, TheTerminalMirrorsTheLogOnlyWhenAskedTo)
{
    struct Case {
        const char* value; // null: unset
        bool mirrored;
    };
    for (const Case& c : {Case{nullptr, false}, Case{"0", false}, Case{"", false}, Case{"1", true}}) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        TempDir dir;
        DEBUG_ResetForTest();
        // The variable has to be set after the reset and before the first message, which is when
        // it is read. It is unset again below so that later tests do not inherit it.
        if (c.value)
            setenv("CORVEL_LOG_TERMINAL", c.value, 1);
        else
            unsetenv("CORVEL_LOG_TERMINAL");
        ::testing::internal::CaptureStderr();
        DEBUG_printf("Loading %s\n", "tricks.bin");
        DEBUG_SetAssertSite("src/x.cpp", 3);
        ASSERTER(false, "odd %d", 1);
        const std::string terminal = ::testing::internal::GetCapturedStderr();
        unsetenv("CORVEL_LOG_TERMINAL");
        const std::string lines = "Loading tricks.bin\nASSERT!: src/x.cpp(3):\todd 1\n";
        EXPECT_EQ(LogAfterHeader(ReadTestLog()), lines);
        EXPECT_EQ(terminal, c.mirrored ? lines : "");
    }
}

TEST(DebugLog, FailedChecksAreCountedAndToldOnceAtTheEnd)
{
    TempDir dir;
    DEBUG_ResetForTest();
    unsetenv("CORVEL_LOG_TERMINAL");
    ::testing::internal::CaptureStderr();
    DEBUG_ReportFailedChecks();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "nothing to tell without a failed check";

    // Two of the three checks fail; the passing one and the plain line are not counted. The second
    // report must stay silent, so the captured text holds the sentence once.
    DEBUG_SetAssertSite("src/x.cpp", 3);
    ASSERTER(false, "one");
    ASSERTER(true, "never");
    ASSERTER(false, "two");
    DEBUG_printf("a plain line\n");
    EXPECT_EQ(DEBUG_FailedChecks(), 2);
    ::testing::internal::CaptureStderr();
    DEBUG_ReportFailedChecks();
    DEBUG_ReportFailedChecks();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "corvel: 2 failed checks written to " + (dir.path() / "ZKPCERR.LOG").string() + "\n");
}

TEST(DebugLog, TerminalLinesNeverReachTheLog)
{
    TempDir dir;
    DEBUG_ResetForTest();
    // Written before the capture starts, so a mirrored copy of this line could not get into the
    // captured text.
    DEBUG_printf("first\n");
    ::testing::internal::CaptureStderr();
    DEBUG_Terminal("corvel: %s\n", "for the player");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "corvel: for the player\n");
    EXPECT_EQ(LogAfterHeader(ReadTestLog()), "first\n");
    EXPECT_EQ(DEBUG_LogPath(), (dir.path() / "ZKPCERR.LOG").string());
}

} // namespace
