// The real program on a level whose files the loader refuses: it stops with
// the file's name instead of playing a level with no floor. On files it plays
// on without: the log does not grow with the frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/corvel_process.h"
#include "support/endtoend.h"
#include "support/logfile.h"
#include "support/sample.h"

namespace {

// Cuts the data file `name` to `bytes` (or to half its size when it is not
// longer than that).
void Cut(const TempDir& dir, const std::string& name, size_t bytes)
{
    const std::filesystem::path file = dir.path() / "data" / name;
    const size_t size = size_t(std::filesystem::file_size(file));
    std::filesystem::resize_file(file, size > bytes ? bytes : size / 2);
}

struct CutCase {
    std::string file;
    size_t bytes;
    const char* reason;           // how the terminal line's reason starts
    bool park;                    // the file of the edited park, played from the level select
    bool badMagic = false;        // whole, its first four bytes spoilt instead of cut
    const char* logged = nullptr; // the refusal as the log has it
    bool missing = false;         // removed instead of cut
};

std::vector<CutCase> CutCases()
{
    return {
        {"SkMar_T.psx", 1000, "the level file was refused (", false},
        {"SkMar_T.trg", 200, "the trigger file was refused (", false, false,
         "Trig file SkMar_T.trg refused: a node lies outside the file"},
        {"SkMar_T.trg", 0, "the trigger file was refused (bad header", false, true, " SkMar_T.trg Not a _TRG file"},
        {"rq7anim.psx", 1000, "the level file was refused (", false},
        {"items.psx", 1000, "the level file was refused (", false},
        {"bits.psx", 1000, "the level file was refused (", false},
        {"SkEd1.psx", 1000, "the level file was refused (", true},
        {"SkEd1_L.psx", 8, "the level file was refused (", true},
        {"SkEd1_T.trg", 8, "the trigger file was refused (", true},
        {"rq7anim.psx", 0, "a file the game needs is missing", false, false, nullptr, true},
        // The first skater's model, the one -L1 plays.
        {"skat00.psx", 0, "a file the game needs is missing", false, false, nullptr, true},
    };
}

// Level 0 straight away (-L1), the loading screen passed with cross; the
// edited park through the menus and the level select.
CorvelRun RunCut(const TempDir& dir, bool park, const std::string& env)
{
    if (park)
        return RunCorvel(dir, EndToEndParkEvents(), "", "CORVEL_LOG_TERMINAL=0 " + env);
    return RunCorvel(dir, "0 key Space down\n20 key Space up\n600 key F12 down\n", "-L1",
                     "CORVEL_LOG_TERMINAL=0 " + env);
}

TEST(RefusedLevelFile, EachFileTheLevelCannotDoWithoutStopsTheGameNamingItWithoutAFlood)
{
    for (const CutCase& c : CutCases()) {
        SCOPED_TRACE(c.file + (c.missing ? " missing" : c.badMagic ? " with a bad magic" : " cut short"));
        TempDir dir;
        fixture::WriteSampleFolder(dir.path());
        if (c.missing) {
            std::filesystem::remove(dir.path() / "data" / c.file);
        } else if (c.badMagic) {
            std::string bytes = dir.read("data/" + c.file);
            bytes.replace(0, 4, "XXXX");
            dir.write("data/" + c.file, bytes);
        } else {
            Cut(dir, c.file, c.bytes);
        }
        const CorvelRun r = RunCut(dir, c.park, "");
        EXPECT_EQ(r.exitCode, 1) << r.errors;
        const std::string path = (dir.path() / "data" / c.file).string();
        const std::string log = (dir.path() / "ZKPCERR.LOG").string();
        const std::string line = "corvel: the game stopped: " + std::string(c.reason);
        const size_t at = r.errors.find(line);
        ASSERT_NE(at, std::string::npos) << r.errors;
        const std::string stopped = r.errors.substr(at, r.errors.find('\n', at) - at);
        const std::string tail = (c.missing ? ": " : "): ") + path + " (exit code 1; the log is " + log + ")";
        ASSERT_GE(stopped.size(), tail.size()) << stopped;
        EXPECT_EQ(stopped.substr(stopped.size() - tail.size()), tail) << stopped;
        EXPECT_EQ(r.errors.find("Message box"), std::string::npos) << "headless, no box: " << r.errors;
        // Stopped at the load: no level played without its floor.
        EXPECT_LT(Occurrences(r.log, "No zone information"), 5) << r.log.substr(0, 4000);
        EXPECT_LT(Occurrences(r.log, "ASSERT!"), 50) << r.log.substr(0, 4000);
        if (c.logged != nullptr) {
            EXPECT_NE(r.log.find(c.logged), std::string::npos) << "the refusal's reason logged\n" << r.log;
        }
    }
}

TEST(RefusedLevelFile, AnsweredDialogsGetTheBoxWithTheLevelFileAndTheLog)
{
    TempDir dir;
    fixture::WriteSampleFolder(dir.path());
    Cut(dir, "SkMar_T.psx", 1000);
    dir.write("dialogs.txt", "");
    const CorvelRun r = RunCut(dir, false, "CORVEL_DIALOGS=dialogs.txt");
    EXPECT_EQ(r.exitCode, 1);
    const size_t box = r.log.find("Message box: The game stopped: the level file was refused (");
    ASSERT_NE(box, std::string::npos) << r.log;
    const std::string file = (dir.path() / "data" / "SkMar_T.psx").string();
    const std::string log = (dir.path() / "ZKPCERR.LOG").string();
    EXPECT_NE(r.log.find("\nFile: " + file + "\nThe log is " + log + "\n", box), std::string::npos) << r.log;
}

// A file the game plays on without, missing, and the player staying on one
// screen: the log has what the missing file spoils once, and grows no more
// with the frames.
struct StayCase {
    const char* file;
    const char* where;
    const char* args;
    std::string events; // to the screen, where the player stays
    int early;          // a frame on that screen, all told by then
    int late;           // a frame long after
};

std::vector<StayCase> StayCases()
{
    const std::string level = "0 key Space down\n20 key Space up\n";
    const std::string options = "50 key Left down\n52 key Left up\n70 key Return down\n72 key Return up\n";
    const std::string select = options + "100 key V down\n102 key V up\n140 key Right down\n142 key Right up\n"
                                         "160 key Return down\n162 key Return up\n";
    return {
        // Two minutes in level 0 without the pick-ups' and the cones' models.
        {"items.psx", "level 0", "-L1", level, 600, 3600},
        // The pause menu's prompts without their icons.
        {"bits.psx", "the pause menu", "-L1", level + "100 key P down\n101 key P up\n", 600, 1800},
        {"r7bgd4.bmp", "the options menu", "", options, 300, 1200},
        // The skater select's turning skaters without their animations.
        {"anims_fe.psx", "the skater select", "", select, 300, 1200},
    };
}

TEST(MissingFile, StayingOnAScreenItSpoilsLeavesTheLogAsItWas)
{
    for (const StayCase& c : StayCases()) {
        SCOPED_TRACE(std::string(c.file) + " missing, in " + c.where);
        TempDir dir;
        fixture::WriteSampleFolder(dir.path());
        std::filesystem::remove(dir.path() / "data" / c.file);
        CorvelRun runs[2];
        for (int i = 0; i < 2; i++) {
            // Each run from the same start: no log or options of the one before.
            std::filesystem::remove(dir.path() / "ZKPCERR.LOG");
            std::filesystem::remove(dir.path() / "Zk2Opt.cfg");
            const int end = i == 0 ? c.early : c.late;
            runs[i] =
                RunCorvel(dir, c.events + std::to_string(end) + " key F12 down\n", c.args, "CORVEL_LOG_TERMINAL=0");
            EXPECT_EQ(runs[i].exitCode, 0) << "played on: " << runs[i].errors;
        }
        const size_t early = TextLines(runs[0].log).size(), late = TextLines(runs[1].log).size();
        EXPECT_LT(late, 2000u);
        EXPECT_EQ(late, early) << "frame " << c.early << " to " << c.late << " added lines; the last:\n"
                               << runs[1].log.substr(runs[1].log.size() - std::min<size_t>(runs[1].log.size(), 600));
    }
}

// Two backs three frames apart from the level select: the skater select the
// first one opens closes again while its preloader still brings the model.
// Nothing is cleared that was never loaded: no failed check.
TEST(QuickBacks, TwoBacksFromTheLevelSelectLeaveNoFailedCheck)
{
    TempDir dir;
    fixture::WriteSampleFolder(dir.path());
    const std::string events = "60 key Return down\n62 key Return up\n"   // PLAY
                               "120 key Return down\n122 key Return up\n" // the skater menu
                               "150 key Return down\n152 key Return up\n" // "continue"
                               "220 key V down\n222 key V up\n"           // the level select: back
                               "225 key V down\n227 key V up\n"           // and back again
                               "400 key F12 down\n";
    const CorvelRun r = RunCorvel(dir, events, "", "CORVEL_LOG_TERMINAL=0");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    const size_t level = r.log.find("Screen 2\n"), skater = r.log.find("Screen 1\n", level),
                 menu = r.log.find("Screen 0\n", skater);
    ASSERT_NE(menu, std::string::npos) << "the level select, the skater select, the main menu:\n" << r.log;
    EXPECT_EQ(fixture::SampleFailedChecks(r.log), std::vector<std::string>{}) << r.log;
}

} // namespace
