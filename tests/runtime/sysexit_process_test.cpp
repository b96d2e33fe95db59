// The real program's terminal: a handful of lines for the player, every log
// line when mirroring is asked for, and a fatal stop said there and in its box.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/corvel_process.h"
#include "support/endtoend.h"
#include "support/logfile.h"

namespace {

// The exact first terminal line, newline included, so that tests can compare complete output.
std::string StartLine(const TempDir& dir)
{
    return "corvel: data folder " + dir.path().string() + ", log " + (dir.path() / "ZKPCERR.LOG").string() + "\n";
}

std::string ChecksLine(const TempDir& dir, int count)
{
    return "corvel: " + std::to_string(count) + " failed checks written to " + (dir.path() / "ZKPCERR.LOG").string() +
           "\n";
}

// Removes the first copy of `what` from `text`; false when there is none.
bool Take(std::string& text, const std::string& what)
{
    // Takes out one copy only. A line printed twice leaves its second copy in `text`, where the
    // later comparison with the log shows it.
    const size_t at = text.find(what);
    if (at == std::string::npos)
        return false;
    text.erase(at, what.size());
    return true;
}

TEST(TerminalProcess, AMenuWalkIntoTheLevelTellsTheTerminalAHandfulOfLinesAndTheLogEverything)
{
    TempDir dir;
    WriteEndToEndFolder(dir.path());
    const std::string walk = dir.read("menus.events");

    const CorvelRun quiet = RunCorvel(dir, walk, "", "CORVEL_LOG_TERMINAL=0");
    ASSERT_EQ(quiet.exitCode, 0) << quiet.errors;
    // The count comes from the run's own log rather than a fixed number, so the test holds when
    // the walk logs more or fewer checks.
    const int checks = Occurrences(quiet.log, "ASSERT!: ");
    ASSERT_GT(checks, 1) << "the walk is expected to log failed checks; the count line needs them";
    // Equality on the complete error output: one further line on the terminal fails the test.
    EXPECT_EQ(quiet.errors, StartLine(dir) + ChecksLine(dir, checks));

    const CorvelRun mirrored = RunCorvel(dir, walk, "", "CORVEL_LOG_TERMINAL=1");
    ASSERT_EQ(mirrored.exitCode, 0);
    // What remains after removing the two lines meant for the player must equal the log body, in
    // the same order. The check for more than 100 lines keeps two nearly empty texts from passing
    // as equal.
    std::string rest = mirrored.errors;
    EXPECT_TRUE(Take(rest, StartLine(dir)));
    EXPECT_TRUE(Take(rest, ChecksLine(dir, Occurrences(mirrored.log, "ASSERT!: "))));
    EXPECT_EQ(rest, LogAfterHeader(mirrored.log)) << "every log line, and only those, mirrored";
    EXPECT_GT(TextLines(rest).size(), 100u);
}

// Runs the real program on a data folder whose trick file cannot be loaded, so each test sees a
// fatal stop from start to exit code.
class RefusedTrickFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before the write below, which replaces the trick file in the complete folder.
        WriteEndToEndFolder(dir_.path());
        // Too short to hold the header: the load refuses it.
        dir_.write("data/tricks.bin", std::string(100, '\0'));
    }
    // `env` is added after the setting that turns mirroring off, so the terminal holds only what
    // the program says there itself.
    CorvelRun Run(const std::string& env)
    {
        // The loading screen is passed with cross; the level loads the tricks.
        return RunCorvel(dir_, "0 key Space down\n20 key Space up\n3000 key F12 down\n", "-L1",
                         "CORVEL_LOG_TERMINAL=0 " + env);
    }
    std::string File() const { return (dir_.path() / "data" / "tricks.bin").string(); }
    std::string LogPath() const { return (dir_.path() / "ZKPCERR.LOG").string(); }

    TempDir dir_;
};

TEST_F(RefusedTrickFile, HeadlessTheTerminalSaysWhyWhichFileAndWhereTheLogIs)
{
    const CorvelRun r = Run("");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.log.find("Bad trick file tricks.bin: "), std::string::npos) << r.log;
    const std::vector<std::string> lines = TextLines(r.errors);
    // Stops the test here when lines are missing, since lines[0] and lines[1] are read next.
    ASSERT_GE(lines.size(), 2u) << r.errors;
    EXPECT_EQ(lines[0] + "\n", StartLine(dir_));
    // rfind with position 0 tests only the start of the line. The detail in the brackets is left
    // open; the tail below pins down what follows it.
    EXPECT_EQ(lines[1].rfind("corvel: the game stopped: the trick file was refused (", 0), 0u) << lines[1];
    const std::string tail = "): " + File() + " (exit code 1; the log is " + LogPath() + ")";
    // The min keeps substr in range: a line shorter than the tail is compared whole and fails,
    // instead of throwing.
    EXPECT_EQ(lines[1].substr(lines[1].size() - std::min(lines[1].size(), tail.size())), tail) << lines[1];
    // The third line leaves room for the count of failed checks, which this run may or may not
    // print.
    EXPECT_LE(lines.size(), 3u) << r.errors;
    EXPECT_EQ(r.errors.find("Message box"), std::string::npos) << "headless, no box: " << r.errors;
}

TEST_F(RefusedTrickFile, AnsweredDialogsGetTheBoxWithTheFileAndTheLog)
{
    // The file holds no answers. Naming it in CORVEL_DIALOGS is enough to get the box, and the
    // program still ends with code 1.
    dir_.write("dialogs.txt", "");
    const CorvelRun r = Run("CORVEL_DIALOGS=dialogs.txt");
    EXPECT_EQ(r.exitCode, 1);
    const size_t box = r.log.find("Message box: The game stopped: the trick file was refused (");
    ASSERT_NE(box, std::string::npos) << r.log;
    // Searched from the start of the box onwards, so the same words earlier in the log do not
    // count.
    EXPECT_NE(r.log.find("\nFile: " + File() + "\nThe log is " + LogPath() + "\n", box), std::string::npos) << r.log;
    EXPECT_EQ(r.errors.find("Message box"), std::string::npos) << r.errors;
}

} // namespace
