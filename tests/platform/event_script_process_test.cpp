// The real program given an event script with lines of odd white space.
#include <gtest/gtest.h>

#include "support/corvel_process.h"

namespace {

TEST(EventScriptProcess, LinesOfOtherWhiteSpaceAreSkippedAndTheRunEndsCleanly)
{
    TempDir dir;
    CorvelRun r = RunCorvel(dir, "\v\n\f\r\n\r\r\n1 key F12 down\r\n", "");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_NE(r.log.find("Running ZKMain"), std::string::npos) << r.log;
}

} // namespace
