// The end-to-end run: the real program, headless, on the end-to-end data
// folder, playing level 0 from the command line (-L1) with a scripted input
// and the level loop's trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "base/mem.h"
#include "game/player.h"
#include "support/bmpfile.h"
#include "support/corvel_process.h"
#include "support/endtoend.h"
#include "support/fntfile.h"
#include "support/trickfile.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "world/skater/panel.h"
#include "world/spool.h"

namespace {

struct TracePass {
    long frame = 0, clock = 0, timeScale = 0;
    std::vector<long> skaters; // STATE BAIL X Y Z SCORE per skater
};

std::vector<TracePass> ReadTrace(const std::string& text)
{
    std::vector<TracePass> passes;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        TracePass p;
        words >> p.frame >> p.clock >> p.timeScale;
        EXPECT_FALSE(words.fail()) << "unreadable trace line: " << line;
        for (long v; words >> v;)
            p.skaters.push_back(v);
        EXPECT_EQ(p.skaters.size() % 6, 0u) << line;
        passes.push_back(p);
    }
    return passes;
}

void ExpectInOrder(const std::string& text, const std::vector<std::string>& parts)
{
    size_t at = 0;
    for (const std::string& p : parts) {
        const size_t found = text.find(p, at);
        ASSERT_NE(found, std::string::npos) << "missing in order: " << p;
        at = found + p.size();
    }
}

bool Grey(uint32_t p)
{
    const uint32_t r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return p != 0 && r == g && g == b;
}

// The skater as the restart point "start" puts it: at the first pass after the
// loading screen standing (state 0), not bailing, 30 units above the floor,
// where it stands. Left alone the Autokick then rolls it away; it never bails.
void ExpectStartsAtTheRestartPoint(const std::vector<TracePass>& passes)
{
    ASSERT_FALSE(passes.empty());
    for (const TracePass& p : passes)
        ASSERT_EQ(p.skaters.size(), 6u);
    const std::vector<long>& first = passes.front().skaters;
    EXPECT_EQ(first[0], 0) << "state";
    EXPECT_EQ(std::vector<long>(first.begin() + 2, first.begin() + 5), (std::vector<long>{1, -30, 2}));
    for (size_t i = 0; i < passes.size(); i++)
        EXPECT_EQ(passes[i].skaters[1], 0) << "bailing at pass " << i;
}

constexpr uint32_t kSky = uint32_t(EndToEndSkyHigh) << 16 | uint32_t(EndToEndSkyLow);

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override { WriteEndToEndFolder(dir_.path()); }
    CorvelRun run(const std::string& args, int f12Frame)
    {
        return RunCorvel(dir_, std::to_string(f12Frame) + " key F12 down\n", args, "CORVEL_GAME_TRACE=trace.txt");
    }
    std::string trace() const { return dir_.read("trace.txt"); }

    TempDir dir_;
};

// Space (cross) is held from the first frame and let go at kRelease; keypad 1
// (L2) held makes the file channel list every file it opens after the first.
TEST_F(EndToEnd, LevelOneWaitsOnTheLoadingScreenUntilSpaceIsLetGoThenRunsTheLevelLoopUntilF12)
{
    constexpr int kRelease = 20, kEnd = 60;
    const std::string script = "0 key Space down\n0 key KP1 down\n" + std::to_string(kRelease) + " key Space up\n" +
                               std::to_string(kEnd) + " key F12 down\n";
    const CorvelRun r = RunCorvel(dir_, script, "-L1", "CORVEL_GAME_TRACE=trace.txt");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    std::vector<std::string> order = {"Running ZKMain\r\n",
                                      "xxx main\n",
                                      "9,",
                                      "10,",
                                      "11,",
                                      "12,",
                                      "13\n",
                                      "\nDOING A HARD CLEANUP in Init_Cleanup\n",
                                      "CAREER\nMarseille\n",
                                      "Normal SFX\n"};
    // The load's files in the order it reads them.
    for (const std::string& f : EndToEndLoadFiles()) {
        if (f == "scorep.bmp")
            order.push_back("Loading some sprites\n");
        order.push_back("\n" + f + "(");
    }
    // F12 ends the program from inside the level loop.
    order.push_back("No memory leaks detected.\r\n");
    ExpectInOrder(r.log, order);
    EXPECT_EQ(r.log.find("not found"), std::string::npos) << r.log;

    const std::vector<TracePass> passes = ReadTrace(trace());
    ASSERT_FALSE(passes.empty()) << r.log;
    // The level loop starts once Space is let go and runs until F12: one line
    // per flipped pass up to the frame F12 arrives at.
    EXPECT_GT(passes.front().frame, kRelease);
    EXPECT_LE(passes.front().frame, kRelease + 3);
    EXPECT_EQ(passes.back().frame, kEnd);
    for (size_t i = 0; i < passes.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(passes[i].frame, passes.front().frame + long(i));
        // One skater, made by the load.
        EXPECT_EQ(passes[i].skaters.size(), 6u);
        // Headless, a pass lasts one tick: once three passes are measured the
        // clock goes on by one a pass at half the two-tick scale.
        if (i >= 3) {
            EXPECT_EQ(passes[i].timeScale, 128);
            EXPECT_EQ(passes[i].clock - passes[i - 1].clock, 1);
        }
    }
}

// Triangle on the loading screen leaves the level before its first pass; the
// automatic run then launches it again, and again, until F12.
TEST_F(EndToEnd, TriangleWhileTheLoadingScreenWaitsPlaysNoPassAndTheLevelIsLaunchedAgain)
{
    const CorvelRun r = RunCorvel(dir_, "10 key V down\n120 key F12 down\n", "-L1", "CORVEL_GAME_TRACE=trace.txt");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(trace(), "");
    ExpectInOrder(r.log, {"Screen 6\n", "Launch the game 0 1\n", "Marseille\n", "Loading some sprites\n",
                          "\nDOING A HARD CLEANUP in Init_Cleanup\n", "StartScreen = 1\n", "Screen 6\n",
                          "Launch the game 0 1\n", "No memory leaks detected.\r\n"});
    EXPECT_EQ(r.log.find("not .... ENDCODE_TWEAKJUMP"), std::string::npos) << "no pass ran";
}

TEST_F(EndToEnd, AFileTheLoadNeedsMissingIsLoggedByNameAndTheGameStillRuns)
{
    const std::vector<std::string>& files = EndToEndLoadFiles();
    for (const std::string& f : files) {
        if (f == "rq7anim.psx")
            continue; // no skater without it: it stops the game (game_process_test)
        SCOPED_TRACE(f);
        WriteEndToEndFolder(dir_.path());
        std::filesystem::remove(dir_.path() / "data" / f);
        std::filesystem::remove(dir_.path() / "trace.txt");
        const CorvelRun r = RunCorvel(dir_, "0 key Space down\n10 key Space up\n30 key F12 down\n", "-L1",
                                      "CORVEL_GAME_TRACE=trace.txt");
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        // Named in a line of its own ("... <name> not found").
        EXPECT_NE(r.log.find(f + " not found"), std::string::npos) << r.log;
        EXPECT_FALSE(ReadTrace(trace()).empty());
    }
}

TEST_F(EndToEnd, TheFolderHoldsTheFirstSkatersModelAndPartNamesUnderTheTablesName)
{
    // Read as the game reads them, by the name the skater table gives.
    ResetScope reset;
    GameHeapScope heap{dir_};
    StartTestLog();
    FileIO_Init();
    const char* name = Player_SkaterModelName(0, 0);
    char* names[32] = {};
    char* parts[32] = {};
    int count = 0;
    char* text = Spool_LoadPSH(name, names, parts, &count, 32);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(count, fixture::kEndToEndSkaterParts);
    EXPECT_STREQ(parts[0], "top");
    EXPECT_STREQ(parts[1], "bottom");
    EXPECT_STREQ(parts[16], "p16") << "a board part";
    Mem_Delete(text);
    const int region = Spool_PSX(name, 0, 0, 1);
    ASSERT_GE(region, 0);
    SpoolSync();
    EXPECT_EQ(PSXRegions[region].State, 1);
    EXPECT_EQ(PSXRegions[region].NumParts, fixture::kEndToEndSkaterParts);
    EXPECT_NE(PSXRegions[region].pHierarchy, nullptr);
}

// Without -L the main menu runs until F12; an automatic run launches level 0
// whatever -L names (the park needs the editor, the last record is empty),
// after a log line when -L names another.
TEST_F(EndToEnd, WithoutALevelTheMainMenuRunsAndAnyAutomaticRunPlaysLevelZero)
{
    struct Case {
        const char* args;
        bool launched, noted;
    };
    for (const Case c : {Case{"", false, false}, Case{"-L1", true, false}, Case{"-L0", true, true},
                         Case{"-L2", true, true}, Case{"-L3", true, true}, Case{"-L9", true, true}}) {
        SCOPED_TRACE(c.args);
        const CorvelRun r = run(c.args, 40);
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        EXPECT_EQ(trace(), "");
        ExpectInOrder(r.log, {"13\n", c.launched ? "Screen 6\n" : "Screen 0\n"});
        EXPECT_EQ(r.log.find("Launch the game 0 1\n") != std::string::npos, c.launched) << r.log;
        EXPECT_EQ(r.log.find("automatic testing plays level 1, not level") != std::string::npos, c.noted);
        EXPECT_NE(r.log.find("No memory leaks detected.\r\n"), std::string::npos);
    }
}

// An automatic run launches its level again after each game: a retry from
// the pause menu ends an automatic run's level, which loads again, its clock
// from 0.
TEST_F(EndToEnd, TheAutomaticRunLaunchesTheLevelAgainAfterEachGame)
{
    const std::string script = "0 key Space down\n20 key Space up\n60 key P down\n61 key P up\n"
                               "70 key Down down\n71 key Down up\n78 key Return down\n79 key Return up\n"
                               "100 key Space down\n120 key Space up\n200 key F12 down\n";
    const CorvelRun r = RunCorvel(dir_, script, "-L1", "CORVEL_GAME_TRACE=trace.txt");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    ExpectInOrder(r.log, {"Screen 6\n", "Launch the game 0 1\n", "not .... ENDCODE_TWEAKJUMP, exiting LaunchGame\n",
                          "StartScreen = 0\n", "Screen 6\n", "Launch the game 0 1\n", "No memory leaks detected.\r\n"});
    const std::vector<TracePass> passes = ReadTrace(trace());
    ASSERT_FALSE(passes.empty());
    size_t restart = 0;
    for (size_t i = 1; i < passes.size(); i++)
        if (passes[i].clock < passes[i - 1].clock)
            restart = i;
    ASSERT_GT(restart, 0u) << "the clock starts again";
    EXPECT_GT(passes[restart].frame, 100);
    EXPECT_LE(passes[restart].clock, 2);
    EXPECT_GT(passes[restart - 1].clock, 30) << "paused at 60";
}

// The level comes from its trigger file: the AUTOEXEC loads its geometry, sets
// the sky and the restart point, where the skater is put; nothing the trigger
// code reports shows up in the log. Level 0 is a contest level: the brake
// held from before the level starts hurries the heat intro on, and keeps the
// skater on the restart point for the screenshot taken after it.
TEST_F(EndToEnd, LevelOneIsLoadedThroughItsAutoexecAndShownUnderItsSkyWithTheSkaterAtTheRestartPoint)
{
    const CorvelRun r = RunCorvel(
        dir_, "0 key Space down\n10 key Down down\n20 key Space up\n50 key KP0 down\n51 key KP0 up\n60 key F12 down\n",
        "-L1", "CORVEL_GAME_TRACE=trace.txt");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    ExpectInOrder(r.log, {"Loading some sprites\n", "SCREENSHOT ", "No memory leaks detected.\r\n"});
    for (const char* message : {".trg", "Trig", "trigger", "AUTOEXEC", "estart", "node", "ulse", "Horse points",
                                "command point", "Illegal Flag", "Illegal Goal", "gap type"})
        EXPECT_EQ(r.log.find(message), std::string::npos) << message << "\n" << r.log;

    const std::vector<TracePass> passes = ReadTrace(trace());
    ASSERT_FALSE(passes.empty()) << r.log;
    EXPECT_EQ(passes.back().frame, 60);
    ExpectStartsAtTheRestartPoint(passes);

    const fixture::Bmp24Read shot = Screenshot(dir_, "endtoend_level_640");
    ASSERT_TRUE(shot.ok);
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    // The AUTOEXEC's sky above, the level's grey floor below, from side to side.
    for (const int x : {0, 320, 639}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(shot.at(x, 20), kSky) << std::hex << shot.at(x, 20);
        EXPECT_TRUE(Grey(shot.at(x, 300))) << std::hex << shot.at(x, 300);
    }
    EXPECT_TRUE(Grey(shot.at(40, 470))) << std::hex << shot.at(40, 470);
    EXPECT_TRUE(Grey(shot.at(600, 470))) << std::hex << shot.at(600, 470);
    EXPECT_EQ(fixture::PictureHash(shot), 0x2fbacc49u) << std::hex << fixture::PictureHash(shot);
}

// At 320 x 240, left alone after the loading screen: the heat intro of this
// career contest level plays at its own pace, the skater standing at the
// restart point over its ground shadow (the screenshot is of the first passes
// after the intro); then it rides off on the Autokick until the run clock
// (3630 ticks from the intro's end) runs out, which ends the run; the automatic
// run launches the level again, whose loading screen waits until F12.
TEST_F(EndToEnd, LeftAloneTheSkaterStandsOverItsShadowUntilTheContestClockEndsTheRun)
{
    // The intro's 131 steps: 10 in the level start's settling of the cameras,
    // then one a pass; its last pass brings the clock to 124.
    constexpr long kIntroEndClock = 124;
    const CorvelRun r =
        RunCorvel(dir_, "0 key Space down\n20 key Space up\n145 key KP0 down\n146 key KP0 up\n4000 key F12 down\n",
                  "-L1 -R320,240", "CORVEL_GAME_TRACE=trace.txt");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    ExpectInOrder(r.log, {"Loading some sprites\n", "SCREENSHOT ", "not .... ENDCODE_TWEAKJUMP, exiting LaunchGame\n",
                          "StartScreen = 0\n", "Launch the game 0 1\n", "No memory leaks detected.\r\n"});
    EXPECT_EQ(r.log.find("ENDCODE_TWEAKJUMP\n"), std::string::npos) << "no restart";

    const std::vector<TracePass> passes = ReadTrace(trace());
    ASSERT_FALSE(passes.empty()) << r.log;
    EXPECT_GT(passes.front().frame, 20);
    ExpectStartsAtTheRestartPoint(passes);
    // The pass that finds the clock run out is not drawn: the last one drawn
    // brought the clock to 3631 past the intro's end.
    EXPECT_EQ(passes.back().clock, kIntroEndClock + 3631);
    for (size_t i = 0; i + 1 < passes.size(); i++)
        ASSERT_LT(passes[i].clock, kIntroEndClock + 3631) << i;
    // Still through the intro: on the restart point until the Autokick takes
    // it on.
    for (const TracePass& p : passes) {
        if (p.clock <= kIntroEndClock) {
            EXPECT_EQ(std::vector<long>(p.skaters.begin() + 2, p.skaters.begin() + 5), (std::vector<long>{1, -30, 2}))
                << p.frame;
        }
    }

    const fixture::Bmp24Read shot = Screenshot(dir_, "endtoend_skater_320");
    ASSERT_TRUE(shot.ok);
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 240);
    EXPECT_EQ(shot.at(160, 20), kSky);
    // Under the skater, on the floor, the dark shadow; beside it the floor.
    // The intro left the camera close behind the skater: its feet and the
    // shadow are at the foot of the screen.
    const uint32_t shadow = shot.at(158, 236);
    EXPECT_LT(shadow >> 16, 0x20u) << std::hex << shadow;
    EXPECT_LT((shadow >> 8) & 0xFF, 0x20u) << std::hex << shadow;
    EXPECT_LT(shadow & 0xFF, 0x20u) << std::hex << shadow;
    EXPECT_TRUE(Grey(shot.at(140, 236))) << std::hex << shot.at(140, 236);
    EXPECT_EQ(fixture::PictureHash(shot), 0x12ad4ebdu) << std::hex << fixture::PictureHash(shot);
}

// ---- The ride ---------------------------------------------------------------

// Screenshots of the ride (keypad 0) at fixed frames, in the order they are
// taken, each after a probe pixel: of the skater's body for the boneless at
// its height, the wallride and rolling on after the landing; of the panel's
// score plate for the boneless's landed flash (250), the wallride and wallie
// on the combo stack, and the score once the combo has counted in.
struct RideShot {
    const char* name;
    int frame;
    int x, y; // the probe pixel
    uint32_t colour;
    uint32_t hash;
};
// The fixture skater's body as the level's light shows it; the score plate's
// left half as the 16-bit display shows it.
constexpr uint32_t kSkaterBody = 0x60A0D0;
constexpr uint32_t kScorePlate = 0xC0C4C0;
constexpr RideShot kRideShots[] = {
    {"ride_boneless", 62, 158, 186, kSkaterBody, 0x0e7056a1u},
    {"ride_boneless_flash", 100, 20, 30, kScorePlate, 0xd11c66c1u},
    {"ride_wallride", 145, 130, 206, kSkaterBody, 0xf1205c11u},
    {"ride_combo_stack", 160, 20, 30, kScorePlate, 0xe7d7f895u},
    {"ride_landed", 225, 160, 173, kSkaterBody, 0x25f22f31u},
    {"ride_score", 310, 20, 30, kScorePlate, 0x56c7f9bdu},
};

struct RideRun {
    std::string trace;
    std::vector<fixture::Bmp24Read> shots;
};

// Runs ride.events, as the folder holds it, with the screenshots added, at
// 320 x 240; takes the trace and the screenshots and removes them.
RideRun RunRide(const TempDir& dir, const char* dumpSuffix)
{
    std::string script = dir.read("ride.events");
    for (const RideShot& s : kRideShots)
        script += std::to_string(s.frame) + " key KP0 down\n" + std::to_string(s.frame + 1) + " key KP0 up\n";
    const CorvelRun r = RunCorvel(dir, script, "-L1 -R320,240", "CORVEL_GAME_TRACE=trace.txt");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    RideRun out;
    out.trace = dir.read("trace.txt");
    std::filesystem::remove(dir.path() / "trace.txt");
    for (size_t i = 0; i < std::size(kRideShots); i++) {
        out.shots.push_back(Screenshot(dir, kRideShots[i].name + std::string(dumpSuffix), int(i)));
        char file[16];
        std::snprintf(file, sizeof file, "SCR%05d.bmp", int(i));
        std::filesystem::remove(dir.path() / file);
    }
    return out;
}

// Consecutive passes in one state, as one entry.
std::vector<long> StatesInTurn(const std::vector<TracePass>& passes)
{
    std::vector<long> states;
    for (const TracePass& p : passes)
        if (states.empty() || states.back() != p.skaters[0])
            states.push_back(p.skaters[0]);
    return states;
}

// The ride the folder's ride.events plays: held still by the brake, a
// boneless from standstill that lands where it rose, a ride to the
// wallridable wall, an ollie onto it holding triangle, a wallride along it at
// 30 units from its face, a wallie off it, a landing; no bail anywhere. The
// same script gives the same trace and the same frames again.
TEST_F(EndToEnd, TheRideOfRideEventsJumpsWallridesAndLandsWithoutABailTheSameEachTime)
{
    const EndToEndRide& ride = kEndToEndRide;
    const RideRun first = RunRide(dir_, "");
    const std::vector<TracePass> passes = ReadTrace(first.trace);
    ASSERT_FALSE(passes.empty());
    for (const TracePass& p : passes)
        ASSERT_EQ(p.skaters.size(), 6u) << p.frame;
    EXPECT_EQ(passes.back().frame, ride.end);
    for (const TracePass& p : passes)
        EXPECT_EQ(p.skaters[1], 0) << "bailing at frame " << p.frame;
    // Standing through the heat intro (0), stopped (7), rolling off the brake
    // (0), the boneless (1), rolling (0), the ollie (1), the wallride (5), the
    // wallie (1), the landing (0), stopped by the brake again (7).
    EXPECT_EQ(StatesInTurn(passes), (std::vector<long>{0, 7, 0, 1, 0, 1, 5, 1, 0, 7}));

    const auto pos = [](const TracePass& p) { return std::vector<long>(p.skaters.begin() + 2, p.skaters.begin() + 5); };
    const auto next = [&](size_t from, long state) {
        size_t i = from;
        while (i < passes.size() && passes[i].skaters[0] != state)
            i++;
        return i;
    };
    // Through the intro and held still by the brake, on the restart point.
    for (size_t i = 0; i < next(next(0, 7), 0); i++)
        EXPECT_EQ(pos(passes[i]), (std::vector<long>{1, -30, 2})) << passes[i].frame;

    // The boneless leaves the ground on the pass after Space is let go, rises
    // more than 120 units (its extra upward speed: an ollie of the same charge
    // rises about 95) and comes down where it rose.
    const size_t takeoff = next(0, 1), touchdown = next(takeoff, 0);
    ASSERT_LT(touchdown, passes.size());
    EXPECT_EQ(passes[takeoff].frame, ride.jump + 1);
    long highest = 0;
    for (size_t i = takeoff; i < touchdown; i++)
        highest = std::max(highest, -passes[i].skaters[3]);
    EXPECT_GT(highest, 30 + 120);
    EXPECT_EQ(pos(passes[touchdown]), pos(passes[takeoff - 1]));
    EXPECT_EQ(pos(passes[touchdown]), (std::vector<long>{1, -30, 2}));

    // The wallride: along the wall, 30 units off its face; the wallie takes
    // the skater off it on the pass after Space is let go, upward.
    const fixture::EndToEndWall& wall = fixture::kEndToEndWallrideWall;
    const size_t onWall = next(touchdown, 5), offWall = next(onWall, 1), landed = next(offWall, 0);
    ASSERT_LT(landed, passes.size());
    EXPECT_GT(passes[onWall].frame, ride.ollie);
    for (size_t i = onWall; i < offWall; i++) {
        SCOPED_TRACE(passes[i].frame);
        EXPECT_NEAR(passes[i].skaters[2], wall.x + 30, 1);
        EXPECT_GT(passes[i].skaters[4], wall.z0);
        EXPECT_LT(passes[i].skaters[4], wall.z1);
        EXPECT_LT(passes[i].skaters[3], -30) << "above the floor";
    }
    EXPECT_EQ(passes[offWall].frame, ride.wallie + 1);
    EXPECT_LT(passes[offWall + 1].skaters[3], passes[offWall - 1].skaters[3]) << "the wallie rises";
    // Landed on the floor, and on it to the end.
    for (size_t i = landed; i < passes.size(); i++)
        EXPECT_EQ(passes[i].skaters[3], -30) << passes[i].frame;

    // The score: the boneless (250) flashes on the panel for 40 frames after
    // its landing, then counts in while the skater rides to the wall. The wallride (500, and 10
    // for each of its k frames of lip tweak; the trace shows it for k + 1
    // passes when the wallie ends it) and the wallie (200) land as a combo of
    // two, which doubles them.
    const auto score = [](const TracePass& p) { return p.skaters[5]; };
    for (size_t i = takeoff; i < touchdown + 40 && i < passes.size(); i++)
        EXPECT_EQ(score(passes[i]), 0) << passes[i].frame;
    EXPECT_GT(score(passes[touchdown + 40]), 0);
    for (size_t i = onWall; i < landed + 40 && i < passes.size(); i++)
        EXPECT_EQ(score(passes[i]), 250) << passes[i].frame;
    const long k = long(offWall - onWall) - 1;
    EXPECT_GT(k, 0);
    EXPECT_EQ(score(passes.back()), 250 + (500 + 10 * k + 200) * 2) << "k = " << k;

    ASSERT_EQ(first.shots.size(), std::size(kRideShots));
    for (size_t i = 0; i < std::size(kRideShots); i++) {
        const RideShot& s = kRideShots[i];
        SCOPED_TRACE(s.name);
        const fixture::Bmp24Read& shot = first.shots[i];
        ASSERT_TRUE(shot.ok);
        ASSERT_EQ(shot.width, 320);
        ASSERT_EQ(shot.height, 240);
        EXPECT_EQ(shot.at(s.x, s.y), s.colour) << std::hex << shot.at(s.x, s.y);
        EXPECT_EQ(fixture::PictureHash(shot), s.hash) << std::hex << fixture::PictureHash(shot);
    }

    // Again: the same trace, the same frames.
    const RideRun second = RunRide(dir_, "_again");
    EXPECT_EQ(second.trace, first.trace);
    ASSERT_EQ(second.shots.size(), first.shots.size());
    for (size_t i = 0; i < first.shots.size(); i++)
        EXPECT_TRUE(second.shots[i].pixels == first.shots[i].pixels) << kRideShots[i].name;
}

// kick.events: the boneless, and in the air Left and Square, the trick file's
// kick trick for the first skater. Its script runs in the air and scores; the
// skater lands it without a bail, and the combo of two tricks doubles:
// (250 + 100) x 2.
TEST_F(EndToEnd, TheKickOfKickEventsScoresInTheAirAndLandsAsACombo)
{
    // In the air after the kick: the trick line under the skater holds the
    // boneless and the kick, "boneless + kickflip" (the catalogue lowered the
    // name), 19 of the fixture font's glyphs.
    constexpr int kShotFrame = 60;
    std::filesystem::remove(dir_.path() / "trace.txt");
    const std::string script = dir_.read("kick.events") + std::to_string(kShotFrame) + " key KP0 down\n" +
                               std::to_string(kShotFrame + 1) + " key KP0 up\n";
    const CorvelRun r = RunCorvel(dir_, script, "-L1 -R320,240", "CORVEL_GAME_TRACE=trace.txt");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    const fixture::Bmp24Read shot = Screenshot(dir_, "kick_trick_line");
    ASSERT_TRUE(shot.ok);
    EXPECT_EQ(fixture::PictureHash(shot), 0x4a68a931u) << std::hex << fixture::PictureHash(shot);
    const std::vector<TracePass> passes = ReadTrace(dir_.read("trace.txt"));
    ASSERT_FALSE(passes.empty());
    for (const TracePass& p : passes)
        EXPECT_EQ(p.skaters[1], 0) << "bailing at frame " << p.frame;
    // The heat intro, stopped, rolling off the brake, the boneless with the
    // kick, landed.
    EXPECT_EQ(StatesInTurn(passes), (std::vector<long>{0, 7, 0, 1, 0}));
    EXPECT_EQ(passes.back().frame, kEndToEndKick.end);
    EXPECT_EQ(passes.back().skaters[5], (250 + fixture::kFixtureKickPoints) * 2);
}

// grind.events: turned toward the bench, an ollie holding Triangle lands the
// skater on the rail along its top, where it grinds (state 4) 25 units above
// the rail; Space jumps it off, it lands and the brake stops it, never
// bailing. The grind trick of the fixture's grind list shows on the trick
// line while it grinds; the landed combo of that one trick counts into the
// score as the panel's rules value it.
TEST_F(EndToEnd, TheGrindOfGrindEventsGrindsTheBenchRailJumpsOffAndLandsItsCombo)
{
    const EndToEndGrind& g = kEndToEndGrind;
    // On the rail: the trick line under the skater holds "50-50", five of
    // the fixture font's glyphs.
    constexpr int kShotFrame = 122;
    std::filesystem::remove(dir_.path() / "trace.txt");
    const std::string script = dir_.read("grind.events") + std::to_string(kShotFrame) + " key KP0 down\n" +
                               std::to_string(kShotFrame + 1) + " key KP0 up\n";
    const CorvelRun r = RunCorvel(dir_, script, "-L1 -R320,240", "CORVEL_GAME_TRACE=trace.txt");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    const std::vector<TracePass> passes = ReadTrace(dir_.read("trace.txt"));
    ASSERT_FALSE(passes.empty());
    for (const TracePass& p : passes) {
        ASSERT_EQ(p.skaters.size(), 6u) << p.frame;
        EXPECT_EQ(p.skaters[1], 0) << "bailing at frame " << p.frame;
    }
    EXPECT_EQ(passes.back().frame, g.end);
    // The heat intro, stopped, rolling and turning, the grind (from the
    // ollie's first pass: the rail is in reach at once), the jump off the
    // rail, the landing, stopped by the brake.
    EXPECT_EQ(StatesInTurn(passes), (std::vector<long>{0, 7, 0, 4, 1, 0, 7}));

    size_t onRail = 0;
    while (onRail < passes.size() && passes[onRail].skaters[0] != 4)
        onRail++;
    size_t offRail = onRail;
    while (offRail < passes.size() && passes[offRail].skaters[0] == 4)
        offRail++;
    ASSERT_LT(offRail, passes.size());
    EXPECT_GT(passes[onRail].frame, g.ollie);
    EXPECT_EQ(passes[offRail].frame, g.jump + 1) << "off on the pass after Space is let go";
    long lastX = g.railX0 - 1;
    for (size_t i = onRail; i < offRail; i++) {
        SCOPED_TRACE(passes[i].frame);
        const std::vector<long>& s = passes[i].skaters;
        EXPECT_GT(s[2], lastX) << "along the rail";
        EXPECT_LE(s[2], g.railX1);
        EXPECT_EQ(s[3], -(g.railHeight + 25));
        EXPECT_EQ(s[4], g.railZ);
        lastX = s[2];
    }
    EXPECT_LT(passes[offRail + 1].skaters[3], passes[offRail - 1].skaters[3]) << "the jump rises";

    // "50-50", the one trick of the combo: scored as (points x (spin factor
    // + 2) / 2) x combo factor / 2, no spin, nothing before it.
    const long expected = long(fixture::kFixtureGrindPoints) * (Panel_SpinFactor(0) + 2) / 2 * Panel_ComboFactor(1) / 2;
    for (size_t i = 0; i < offRail; i++)
        EXPECT_EQ(passes[i].skaters[5], 0) << passes[i].frame;
    EXPECT_EQ(passes.back().skaters[5], expected);

    const fixture::Bmp24Read shot = Screenshot(dir_, "grind_trick_line");
    ASSERT_TRUE(shot.ok);
    EXPECT_EQ(fixture::PictureHash(shot), 0x5bd808c5u) << std::hex << fixture::PictureHash(shot);
}

// Pixels of the pick-up's gold model (lit, with the glow over it) left of
// the skater, and pixels the glow tints (red well above blue) away from the skater.
int PickUpPixels(const fixture::Bmp24Read& shot)
{
    int n = 0;
    for (int y = 0; y < shot.height; y++)
        for (int x = 0; x < 140; x++) {
            const uint32_t p = shot.at(x, y);
            n += (p >> 16) > 200 && ((p >> 8) & 0xFF) > 150 && (p & 0xFF) < 100;
        }
    return n;
}
int GlowTintedPixels(const fixture::Bmp24Read& shot)
{
    int n = 0;
    for (int y = 0; y < shot.height; y++)
        for (int x = 0; x < shot.width; x++) {
            const uint32_t p = shot.at(x, y);
            const bool skater = x >= 140 && y >= 150;
            // The trick tip's flat text (no blue) is no glow.
            n += !skater && int(p >> 16) - int(p & 0xFF) > 30 && (p & 0xFF) != 0;
        }
    return n;
}

// pickup.events: off the brake the skater rolls, turns round and passes
// through the "Bonus 100" pick-up behind the start. Before, the pick-up shows
// gold in its glow, turning from frame to frame; after, it is gone with its
// glow, and the bonus lands as a one-trick combo worth its 100 points, which
// do not decay.
TEST_F(EndToEnd, ThePickUpOfPickupEventsGlowsVanishesWhenRiddenThroughAndScoresItsBonus)
{
    const EndToEndPickUp& pickUp = kEndToEndPickUp;
    struct Shot {
        const char* name;
        int frame;
    } shots[] = {{"pickup_before", 126}, {"pickup_glowing", 128}, {"pickup_taken", 150}};
    std::string script = dir_.read("pickup.events");
    for (const Shot& s : shots)
        script += std::to_string(s.frame) + " key KP0 down\n" + std::to_string(s.frame + 1) + " key KP0 up\n";
    std::filesystem::remove(dir_.path() / "trace.txt");
    const CorvelRun r = RunCorvel(dir_, script, "-L1 -R320,240", "CORVEL_GAME_TRACE=trace.txt");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    const std::vector<TracePass> passes = ReadTrace(dir_.read("trace.txt"));
    ASSERT_FALSE(passes.empty());
    EXPECT_EQ(passes.back().frame, pickUp.end);
    for (const TracePass& p : passes) {
        ASSERT_EQ(p.skaters.size(), 6u);
        EXPECT_EQ(p.skaters[1], 0) << "bailing at frame " << p.frame;
    }
    // The skater came within the pick-up's sphere (300 units) on the way round.
    long nearest = 1L << 30;
    for (const TracePass& p : passes)
        nearest = std::min(nearest, std::max(std::abs(p.skaters[2] - pickUp.x), std::abs(p.skaters[4] - pickUp.z)));
    EXPECT_LT(nearest, 300);
    // The score: nothing until the bonus, then 100 and no more.
    std::vector<long> scores;
    for (const TracePass& p : passes)
        if (scores.empty() || scores.back() != p.skaters[5])
            scores.push_back(p.skaters[5]);
    EXPECT_EQ(scores.front(), 0);
    EXPECT_EQ(scores.back(), 100);
    EXPECT_TRUE(std::is_sorted(scores.begin(), scores.end()));

    std::vector<fixture::Bmp24Read> read;
    for (size_t i = 0; i < std::size(shots); i++) {
        read.push_back(Screenshot(dir_, shots[i].name, int(i)));
        ASSERT_TRUE(read.back().ok) << shots[i].name;
    }
    EXPECT_GT(PickUpPixels(read[0]), 50);
    EXPECT_GT(PickUpPixels(read[1]), 50);
    EXPECT_NE(PickUpPixels(read[0]), PickUpPixels(read[1])) << "turning";
    EXPECT_GT(GlowTintedPixels(read[1]), 3000);
    EXPECT_EQ(read[1].at(90, 129), 0xF0D440u) << std::hex << read[1].at(90, 129);
    EXPECT_EQ(fixture::PictureHash(read[1]), 0x5a3eb689u) << std::hex << fixture::PictureHash(read[1]);
    EXPECT_EQ(PickUpPixels(read[2]), 0);
    EXPECT_LT(GlowTintedPixels(read[2]), 500);
}

// Pixels of the dust: whitish grey, brighter than the level's floor.
int DustPixels(const fixture::Bmp24Read& shot)
{
    int n = 0;
    for (const uint32_t p : shot.pixels)
        n += Grey(p) && (p & 0xFF) > 0xD0;
    return n;
}

// dust.events: off the brake the skater turns round toward the floor of
// terrain 6 behind the start and lands a boneless on it; a puff of dust rises
// round it. The same run with that floor of terrain 5, which rides alike but
// raises no dust on landing, has the same trace: the puff changes nothing the
// trace shows.
TEST_F(EndToEnd, TheBonelessOfDustEventsLandsOnTheFloorOfTerrain6InAPuffOfDust)
{
    const EndToEndDust& d = kEndToEndDust;
    constexpr int kShotFrame = 321;
    const std::string script = dir_.read("dust.events") + std::to_string(kShotFrame) + " key KP0 down\n" +
                               std::to_string(kShotFrame + 1) + " key KP0 up\n";
    const auto ride = [&](const char* name, std::string* trace) {
        std::filesystem::remove(dir_.path() / "trace.txt");
        const CorvelRun r = RunCorvel(dir_, script, "-L1 -R320,240", "CORVEL_GAME_TRACE=trace.txt");
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        *trace = dir_.read("trace.txt");
        const fixture::Bmp24Read shot = Screenshot(dir_, name);
        std::filesystem::remove(dir_.path() / "SCR00000.bmp");
        return shot;
    };
    std::string dusty;
    const fixture::Bmp24Read puff = ride("dust_puff", &dusty);
    const std::vector<TracePass> passes = ReadTrace(dusty);
    ASSERT_FALSE(passes.empty());
    EXPECT_EQ(passes.back().frame, d.end);
    for (const TracePass& p : passes) {
        ASSERT_EQ(p.skaters.size(), 6u);
        EXPECT_EQ(p.skaters[1], 0) << "bailing at frame " << p.frame;
    }
    // The heat intro, stopped, rolling and turning, the boneless, landed,
    // stopped by the brake.
    EXPECT_EQ(StatesInTurn(passes), (std::vector<long>{0, 7, 0, 1, 0, 7}));
    size_t landed = 0;
    while (landed < passes.size() && passes[landed].skaters[0] != 1)
        landed++;
    while (landed < passes.size() && passes[landed].skaters[0] == 1)
        landed++;
    ASSERT_LT(landed, passes.size());
    EXPECT_EQ(passes[landed].frame, kShotFrame - 3);
    // On the floor, which stands 2 units above the level's.
    const std::vector<long>& at = passes[landed].skaters;
    EXPECT_LT(std::abs(at[2] - d.floorX), d.floorHalf - 5);
    EXPECT_LT(std::abs(at[4] - d.floorZ), d.floorHalf - 5);
    EXPECT_EQ(at[3], -32);
    EXPECT_EQ(passes.back().skaters[5], 250) << "the boneless";

    ASSERT_TRUE(puff.ok);
    EXPECT_GT(DustPixels(puff), 200);
    EXPECT_EQ(fixture::PictureHash(puff), 0x5bd5d899u) << std::hex << fixture::PictureHash(puff);

    // The floor of terrain 5 instead.
    fixture::PsxFile level = fixture::EndToEndLevel();
    int changed = 0;
    for (fixture::PsxModel& m : level.models)
        for (fixture::PsxFace& f : m.faces)
            if (f.usage == 6 << 9) {
                f.usage = 5 << 9;
                changed++;
            }
    ASSERT_EQ(changed, 1);
    dir_.write("data/SkMar_T.psx", fixture::BuildPsx(level).bytes);
    std::string plain;
    const fixture::Bmp24Read none = ride("dust_none", &plain);
    EXPECT_EQ(plain, dusty);
    ASSERT_TRUE(none.ok);
    EXPECT_LT(DustPixels(none), 20);
}

// ---- The pause ----------------------------------------------------------------

// pause.events, played as a player plays a level reached from the main menu
// (no automatic run, which would leave the level at the retry): the game clock stands still
// while paused and runs on after "Continue"; the second entry restarts the
// run with its clock from 0; select and start held for more than 120 ticks
// end the level, back to the main menu. The pause menu over the darkened level is
// a golden frame, and stays the same while paused.
TEST_F(EndToEnd, PauseEventsPausesResumesRetriesAndLeavesOnSelectAndStartHeld)
{
    const EndToEndPause& p = kEndToEndPause;
    const int shot = p.pause + 12, later = p.pause + 18; // once the screen is fully darkened
    std::string script = dir_.read("pause.events");
    for (const int frame : {shot, later})
        script += std::to_string(frame) + " key KP0 down\n" + std::to_string(frame + 1) + " key KP0 up\n";
    std::filesystem::remove(dir_.path() / "trace.txt");
    const CorvelRun r = RunCorvel(dir_, script, "-R320,240", "CORVEL_GAME_TRACE=trace.txt");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    ExpectInOrder(r.log, {"ENDCODE_TWEAKJUMP\n", "not .... ENDCODE_TWEAKJUMP, exiting LaunchGame\n",
                          "No memory leaks detected.\r\n"});
    EXPECT_EQ(r.log.find("ENDCODE_TWEAKJUMP\n"), r.log.rfind("ENDCODE_TWEAKJUMP\n")) << "one retry";

    const std::vector<TracePass> passes = ReadTrace(dir_.read("trace.txt"));
    ASSERT_FALSE(passes.empty());
    const auto clockAt = [&](int frame) {
        for (const TracePass& t : passes)
            if (t.frame == frame)
                return t.clock;
        ADD_FAILURE() << "no pass at frame " << frame;
        return -1L;
    };
    // Paused from the frame after P until "Continue": the clock stands still.
    const long held = clockAt(p.pause + 2);
    EXPECT_GT(held, 0);
    for (int f = p.pause + 2; f <= p.resume; f++)
        EXPECT_EQ(clockAt(f), held) << f;
    EXPECT_GT(clockAt(p.resume + 4), held);
    // The retry: the clock starts again from the start of a run.
    const long beforeRetry = clockAt(p.retry);
    long restarted = -1, restartFrame = 0;
    for (const TracePass& t : passes)
        if (t.frame > p.retry && t.clock < beforeRetry && restarted < 0)
            restarted = t.clock, restartFrame = t.frame;
    EXPECT_GT(beforeRetry, 50);
    EXPECT_GE(restarted, 0);
    EXPECT_LE(restarted, 2);
    EXPECT_LE(restartFrame, p.retry + 4);
    // Select and start held: paused by the start, then the level ends by itself
    // before the script's F12, once the hold has lasted its 120 ticks.
    EXPECT_EQ(clockAt(p.quit + 10), clockAt(p.quit + 100));
    EXPECT_GT(passes.back().frame, p.quit + 100);
    EXPECT_LT(passes.back().frame, p.quitEnd);

    const fixture::Bmp24Read paused = Screenshot(dir_, "pause_menu");
    ASSERT_TRUE(paused.ok);
    // The paused sprite's white half at design (224..256, 40..56), and the sky
    // darkened below its colour.
    EXPECT_EQ(paused.at(145, 45), 0xF8FCF8u) << std::hex << paused.at(145, 45);
    const uint32_t sky = paused.at(20, 20);
    EXPECT_LT(sky & 0xFF, kSky & 0xFF) << std::hex << sky;
    EXPECT_EQ(fixture::PictureHash(paused), 0xca986ed5u) << std::hex << fixture::PictureHash(paused);
    // Paused, the world and the camera hold still under the menu.
    EXPECT_EQ(fixture::PictureHash(Screenshot(dir_, "pause_menu_later", 1)), fixture::PictureHash(paused));
}

// ---- The contest heat ------------------------------------------------------------

// contest.events on the contest level: the heat intro holds the skater on the
// restart point; "End Run" from the pause menu goes to the judges' screen,
// where Return shows all five scores and the heat score at once and a second
// Return the standings. Behind them the heat's replay loops: the skater is
// back on the restart point and rides the ollie again, twice, under the
// unpaused sky (a golden frame). Return on the complete standings opens the
// "Next Heat" menu; "Watch replay", then "Save Replay" opens the card screen,
// which scans for ever and is left with triangle, then "Save Video To Disk" saves the
// replay's image as "demo.rec" in the working folder and ends the level.
TEST_F(EndToEnd, ContestEventsEndsTheHeatJudgesItLoopsItsReplayBehindTheStandingsAndSavesIt)
{
    const EndToEndContest& c = kEndToEndContest;
    // The card screen's font, which the other runs do without (their panels
    // would print trick names with it).
    dir_.write("data/r7tricks.fnt", fixture::Fnt(fixture::SimpleFont(75)));
    std::string script = dir_.read("contest.events");
    for (const int frame : {c.reveal + 3, c.standingsShot, c.cardShot, c.save - 5})
        script += std::to_string(frame) + " key KP0 down\n" + std::to_string(frame + 1) + " key KP0 up\n";
    const CorvelRun r = RunCorvel(dir_, script, "-L1 -R320,240", "CORVEL_GAME_TRACE=trace.txt");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    ExpectInOrder(r.log, {"resetting contest \n", "contest was reset\n", "Saving video replay buffer to disk",
                          "not .... ENDCODE_TWEAKJUMP, exiting LaunchGame\n", "No memory leaks detected.\r\n"});
    EXPECT_EQ(dir_.read("demo.rec").size(), 24064u);

    const std::vector<TracePass> passes = ReadTrace(trace());
    ASSERT_FALSE(passes.empty()) << r.log;
    // The level ends by itself, soon after the save.
    EXPECT_GT(passes.back().frame, c.save);
    EXPECT_LT(passes.back().frame, c.save + 60);
    const std::vector<long> start = {1, -30, 2};
    const auto pos = [](const TracePass& p) { return std::vector<long>(p.skaters.begin() + 2, p.skaters.begin() + 5); };
    // Through the intro and on the brake: on the restart point until the
    // brake is let go; the ollie leaves it.
    for (const TracePass& p : passes) {
        if (p.frame <= c.release) {
            EXPECT_EQ(pos(p), start) << p.frame;
        }
    }
    // Behind the standings the replay starts from the restart point again and
    // loops: the skater leaves it and comes back to it, in the air between.
    int returns = 0, airborne = 0;
    for (size_t i = 1; i < passes.size(); i++) {
        if (passes[i].frame <= c.standings || passes[i].frame >= c.nextHeatMenu)
            continue;
        if (pos(passes[i]) == start && pos(passes[i - 1]) != start)
            returns++;
        if (passes[i].skaters[0] == 1 && passes[i - 1].skaters[0] != 1)
            airborne++;
    }
    EXPECT_EQ(returns, 2);
    EXPECT_EQ(airborne, 2);

    // The judges all shown: the five scores (the highest and the lowest
    // greyed) and the heat score over the paused, darkened level.
    constexpr uint32_t kCaption = 0xC8A440;
    const fixture::Bmp24Read judges = Screenshot(dir_, "contest_judges", 0);
    ASSERT_TRUE(judges.ok);
    EXPECT_LT(judges.at(20, 20) & 0xFF, kSky & 0xFF) << std::hex << judges.at(20, 20);
    EXPECT_EQ(fixture::PictureHash(judges), 0xfd269c25u) << std::hex << fixture::PictureHash(judges);
    // The standings over the replay: the sky as the running game shows it,
    // the caption, and the skater's body in the air.
    const fixture::Bmp24Read standings = Screenshot(dir_, "contest_standings", 1);
    ASSERT_TRUE(standings.ok);
    EXPECT_EQ(standings.at(20, 20), kSky) << std::hex << standings.at(20, 20);
    EXPECT_EQ(standings.at(101, 30), kCaption) << std::hex << standings.at(101, 30);
    EXPECT_EQ(standings.at(165, 110), kSkaterBody) << std::hex << standings.at(165, 110);
    EXPECT_EQ(fixture::PictureHash(standings), 0x6aa14671u) << std::hex << fixture::PictureHash(standings);
    // The replay menu over the paused level, on "Save Video To Disk", just
    // before the save.
    // "Save Replay": the card screen scans for ever over the level, without
    // prompts; back returns to the replay menu.
    const fixture::Bmp24Read card = Screenshot(dir_, "contest_card_screen", 2);
    ASSERT_TRUE(card.ok);
    EXPECT_EQ(fixture::PictureHash(card), 0xb3f21c49u) << std::hex << fixture::PictureHash(card);
    const fixture::Bmp24Read menu = Screenshot(dir_, "contest_replay_menu", 3);
    ASSERT_TRUE(menu.ok);
    EXPECT_EQ(fixture::PictureHash(menu), 0x69d52171u) << std::hex << fixture::PictureHash(menu);
}

// The first picture of the program ("r7bgd0.bmp", 128 x 64: green then
// yellow, as the 16-bit display shows them) fills the top left of the screen
// from design (0, 0) before the front end starts; the rest is black.
TEST_F(EndToEnd, TheFirstPictureIsShownBeforeTheFrontEnd)
{
    const CorvelRun r = RunCorvel(dir_, "1 key KP0 down\n2 key KP0 up\n3 key F12 down\n", "-L1 -R320,240");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    const fixture::Bmp24Read shot = Screenshot(dir_, "first_picture");
    ASSERT_TRUE(shot.ok);
    EXPECT_EQ(shot.at(20, 30), 0x208440u) << std::hex << shot.at(20, 30);
    EXPECT_EQ(shot.at(60, 30), 0xE0C420u) << std::hex << shot.at(60, 30);
    EXPECT_EQ(shot.at(100, 30), 0u);
    EXPECT_EQ(shot.at(20, 100), 0u);
    EXPECT_EQ(fixture::PictureHash(shot), 0xa70b1dc5u) << std::hex << fixture::PictureHash(shot);
}

// Pixels of the orange cone.
int ConePixels(const fixture::Bmp24Read& shot)
{
    int n = 0;
    for (const uint32_t p : shot.pixels) {
        const uint32_t r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
        n += r > 200 && g > 80 && g < 190 && b < 90;
    }
    return n;
}

// cone.events: off the brake the skater turns west and rolls into the cone,
// which flies up ahead of it, tumbles, lands on its side and settles, then
// goes; the skater rides on without a bail until the brake stops it.
TEST_F(EndToEnd, TheConeOfConeEventsFliesWhenRiddenIntoTumblesAndSettlesWhileTheSkaterRidesOn)
{
    const EndToEndCone& cone = kEndToEndCone;
    struct Shot {
        const char* name;
        int frame;
        uint32_t hash;
    } shots[] = {{"cone_standing", 120, 0x3ea0ae69u},
                 {"cone_flying", 145, 0x886c16bdu},
                 {"cone_tumbling", 156, 0x8fb304fdu},
                 {"cone_settled", 166, 0x364cade1u},
                 {"cone_gone", 185, 0x720f3ba5u}};
    std::string script = dir_.read("cone.events");
    for (const Shot& s : shots)
        script += std::to_string(s.frame) + " key KP0 down\n" + std::to_string(s.frame + 1) + " key KP0 up\n";
    std::filesystem::remove(dir_.path() / "trace.txt");
    const CorvelRun r = RunCorvel(dir_, script, "-L1 -R320,240", "CORVEL_GAME_TRACE=trace.txt");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    const std::vector<TracePass> passes = ReadTrace(dir_.read("trace.txt"));
    ASSERT_FALSE(passes.empty());
    EXPECT_EQ(passes.back().frame, cone.end);
    // Through the cone's place without a bail, and on past it.
    long nearest = 1L << 30;
    for (const TracePass& p : passes) {
        ASSERT_EQ(p.skaters.size(), 6u);
        EXPECT_EQ(p.skaters[1], 0) << "bailing at frame " << p.frame;
        nearest = std::min(nearest, std::max(std::abs(p.skaters[2] - cone.x), std::abs(p.skaters[4] - cone.z)));
    }
    EXPECT_LT(nearest, 40);
    long atKick = 0, later = 0;
    for (const TracePass& p : passes) {
        if (p.frame == cone.kick)
            atKick = p.skaters[2];
        if (p.frame == cone.kick + 20)
            later = p.skaters[2];
    }
    EXPECT_LT(later, atKick - 100) << "riding on west";

    std::vector<fixture::Bmp24Read> read;
    for (size_t i = 0; i < std::size(shots); i++) {
        read.push_back(Screenshot(dir_, shots[i].name, int(i)));
        ASSERT_TRUE(read.back().ok) << shots[i].name;
    }
    for (size_t i = 0; i + 1 < std::size(shots); i++)
        EXPECT_GT(ConePixels(read[i]), 20) << shots[i].name;
    EXPECT_EQ(ConePixels(read.back()), 0) << "gone ten frames after it settled";
    for (size_t i = 0; i < std::size(shots); i++)
        EXPECT_EQ(fixture::PictureHash(read[i]), shots[i].hash)
            << shots[i].name << " " << std::hex << fixture::PictureHash(read[i]);
}

// The state digest of every pass of the ride: the trace's frame and digest
// ("#" and sixteen hex digits, last on the line).
std::vector<std::pair<long, std::string>> RideDigests(const TempDir& dir, const std::string& script)
{
    std::filesystem::remove(dir.path() / "trace.txt");
    const CorvelRun r = RunCorvel(dir, script, "-L1", "CORVEL_GAME_TRACE=trace.txt CORVEL_GAME_DIGEST=1");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    std::vector<std::pair<long, std::string>> out;
    std::istringstream in(dir.read("trace.txt"));
    for (std::string line; std::getline(in, line);) {
        const size_t hash = line.rfind(" #");
        EXPECT_NE(hash, std::string::npos) << line;
        EXPECT_EQ(line.size() - hash, 18u) << line;
        out.emplace_back(std::stol(line), line.substr(hash + 2));
    }
    std::filesystem::remove(dir.path() / "trace.txt");
    return out;
}

// The running level's state is the same on every pass of two runs of one
// script (two processes: every address differs between them), and one key
// more makes it differ from the pass after the key on, not before.
TEST_F(EndToEnd, TheStateDigestRepeatsWithTheScriptAndFollowsOneMoreKeyFromItsPassOn)
{
    const std::string script = dir_.read("ride.events");
    const auto first = RideDigests(dir_, script);
    ASSERT_GT(first.size(), 200u);
    EXPECT_EQ(RideDigests(dir_, script), first);

    constexpr long kKey = 100; // rolling on the ground, before the turn to the wall
    const auto changed = RideDigests(dir_, script + std::to_string(kKey) + " key Left down\n" +
                                               std::to_string(kKey + 1) + " key Left up\n");
    ASSERT_EQ(changed.size(), first.size());
    for (size_t i = 0; i < first.size(); i++) {
        ASSERT_EQ(changed[i].first, first[i].first);
        if (first[i].first <= kKey)
            EXPECT_EQ(changed[i].second, first[i].second) << "frame " << first[i].first;
        else
            EXPECT_NE(changed[i].second, first[i].second) << "frame " << first[i].first;
    }
}

} // namespace

namespace {

// The level select at rest, shot at 320 by 240 (design x times 0.625): the
// background's halves, the shown level's picture and preview (each two
// halves of the given colours), the preview's frame, the globe and its
// cross-hair above it.
void ExpectLevelSelectAtRest(const fixture::Bmp24Read& shot, uint32_t pictureLeft, uint32_t pictureRight,
                             uint32_t previewLeft, uint32_t previewRight)
{
    EXPECT_EQ(shot.width, 320);
    EXPECT_EQ(shot.at(20, 20), 0x402060u) << std::hex << shot.at(20, 20);
    EXPECT_EQ(shot.at(300, 20), 0x206040u) << std::hex << shot.at(300, 20);
    EXPECT_EQ(shot.at(60, 80), pictureLeft) << std::hex << shot.at(60, 80);
    EXPECT_EQ(shot.at(120, 80), pictureRight) << std::hex << shot.at(120, 80);
    EXPECT_EQ(shot.at(55, 170), previewLeft) << std::hex << shot.at(55, 170);
    EXPECT_EQ(shot.at(100, 170), previewRight) << std::hex << shot.at(100, 170);
    EXPECT_EQ(shot.at(40, 135), 0x303030u) << "the preview's frame";
    EXPECT_NE(shot.at(229, 70), 0x206040u) << "the globe";
    // 8 by 8, centred 21 (level 0) or 25 (the park) above the globe's centre.
    EXPECT_EQ(shot.at(229, 47), 0xF8FC00u) << "the cross-hair " << std::hex << shot.at(229, 47);
}

// ---- The menus -------------------------------------------------------------------

// menus.events, without -L: the main menu at rest (a golden frame), options
// and back with the wheel kept on options, the single game through the
// skater select and the level select (at rest, a golden frame) into level 0,
// out of it through the pause and end-of-run menus back to the main menu,
// and Q.
TEST_F(EndToEnd, MenusEventsRunFromTheMainMenuIntoLevelZeroAndBackThenQuit)
{
    const EndToEndMenus& m = kEndToEndMenus;
    const CorvelRun r = RunCorvel(dir_, dir_.read("menus.events"), "-R320,240", "CORVEL_GAME_TRACE=trace.txt");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    ExpectInOrder(r.log, {"Screen 0\n", "SCREENSHOT ", "Screen 16\n", "Screen 0\n", "SCREENSHOT ", "Screen 1\n",
                          "Screen 2\n", "Screen 6\n", "Launch the game 0 3\n", "Loading some sprites\n",
                          "not .... ENDCODE_TWEAKJUMP, exiting LaunchGame\n", "StartScreen = 0\n", "Screen 0\n",
                          "\nEnd of Init_AtEnd\n", "No memory leaks detected.\r\n"});
    EXPECT_EQ(Occurrences(r.log, "Screen "), 8) << r.log;
    EXPECT_EQ(Occurrences(r.log, "Launch the game "), 1);
    EXPECT_EQ(r.log.find("Invalid data"), std::string::npos) << "player.pre adopted";
    EXPECT_EQ(r.log.find("ENDCODE_TWEAKJUMP\n"), std::string::npos) << "no retry";
    // The skater select's "continue" on the next skater: the level loads its model.
    const std::string next = "Skater model " + std::string(Player_SkaterModelName(1, 0)) + ".psx for player 1\n";
    EXPECT_NE(r.log.find(next), std::string::npos) << r.log;

    // The level ran between the single game's choice and the quit.
    const std::vector<TracePass> passes = ReadTrace(trace());
    ASSERT_FALSE(passes.empty());
    EXPECT_GT(passes.front().frame, m.single);
    EXPECT_LT(passes.back().frame, m.q);
    ExpectStartsAtTheRestartPoint(passes);

    const fixture::Bmp24Read rest = Screenshot(dir_, "main_menu");
    ASSERT_TRUE(rest.ok);
    ASSERT_EQ(rest.width, 320);
    // The background's halves; the wheel's quarters around its centre at
    // design (255, 129) (the single game's turn puts red top left); the
    // pointer above it at (256, 48); the two prompts' icons at y 220.
    const uint32_t left = rest.at(20, 120), right = rest.at(300, 120);
    EXPECT_NE(left, right);
    EXPECT_EQ(rest.at(150, 20), left);
    EXPECT_EQ(rest.at(170, 20), right);
    const uint32_t pointer = rest.at(160, 48);
    EXPECT_EQ(pointer, 0xF8FCF8u) << std::hex << pointer;
    EXPECT_EQ(rest.at(99, 220), 0xC000C0u) << "the select prompt's icon";
    EXPECT_EQ(rest.at(170, 220), 0x00C4C0u) << "the accept prompt's icon";
    std::vector<uint32_t> quarters = {rest.at(145, 114), rest.at(175, 114), rest.at(145, 144), rest.at(175, 144)};
    for (const uint32_t q : quarters) {
        EXPECT_NE(q, left);
        EXPECT_NE(q, right);
    }
    EXPECT_EQ(fixture::PictureHash(rest), 0xa3f57f59u) << std::hex << fixture::PictureHash(rest);

    // Back from options the wheel stands on options: the same background,
    // the wheel turned.
    const fixture::Bmp24Read onOptions = Screenshot(dir_, "main_menu_on_options", 1);
    ASSERT_TRUE(onOptions.ok);
    EXPECT_EQ(onOptions.at(20, 120), left);
    EXPECT_EQ(onOptions.at(160, 48), pointer);
    EXPECT_NE(onOptions.at(145, 114), quarters[0]);
    EXPECT_EQ(fixture::PictureHash(onOptions), 0xecbfe34du) << std::hex << fixture::PictureHash(onOptions);

    // The skater select on the next skater (the single game's large-preview
    // layout): its background's halves, the six points of each stat bar cut
    // from the strip, the biography window with its lines, and the face the
    // preloader brought for skater 1.
    const fixture::Bmp24Read select = Screenshot(dir_, "skater_select", 2);
    ASSERT_TRUE(select.ok);
    EXPECT_EQ(select.at(20, 20), 0x206030u) << std::hex << select.at(20, 20);
    EXPECT_EQ(select.at(300, 20), 0x302060u);
    EXPECT_EQ(select.at(110, 47), 0xF08400u) << "the first stat's dots";
    EXPECT_EQ(select.at(150, 47), 0x206030u) << "past six points the strip is cut";
    EXPECT_EQ(select.at(50, 205), 0x101010u) << "the biography window";
    EXPECT_EQ(select.at(60, 145), 0xF8FCF8u) << "a biography line";
    EXPECT_EQ(select.at(280, 125), 0x2020C0u) << "skater 1's face";
    // The preview through the front-end camera: the skater's two parts stand
    // in the middle of the preview's rectangle, in front of the background.
    EXPECT_NE(select.at(220, 125), 0x302060u) << "the model's upper part";
    EXPECT_NE(select.at(220, 150), 0x302060u) << "the model's lower part";
    EXPECT_NE(select.at(220, 125), select.at(220, 150));
    EXPECT_EQ(select.at(250, 125), 0x302060u) << "beside the model";
    EXPECT_EQ(fixture::PictureHash(select), 0x7a338985u) << std::hex << fixture::PictureHash(select);

    // The level select at rest on level 0, outside career (320 by 240: design
    // x times 0.625): the background's halves, the level's name lines, its
    // picture (red and green halves), the preview in its frame, the globe
    // facing with its cross-hair above, skater 1's face on the right.
    const fixture::Bmp24Read level = Screenshot(dir_, "level_select", 3);
    ASSERT_TRUE(level.ok);
    ExpectLevelSelectAtRest(level, 0xE02020u, 0x20E420u, 0xC08440u, 0x804020u);
    EXPECT_EQ(level.at(275, 165), 0x2020C0u) << "skater 1's face";
    EXPECT_EQ(fixture::PictureHash(level), 0x7c152ad5u) << std::hex << fixture::PictureHash(level);
}

// park.events, without -L: the level select on "Custom Park" (a golden frame:
// its picture and preview, the globe turned to it), back to level 0 and on to
// "Custom Park" again, accepted: with no park built the shell launches level
// 1 all the same; the load reports what is missing, the empty park runs, and
// select and start held leave it, back to the main menu, and Q.
TEST_F(EndToEnd, ParkEventsGenerateTheEditedParkPlayItAndLeaveIt)
{
    const EndToEndPark& m = kEndToEndPark;
    const CorvelRun r = RunCorvel(dir_, dir_.read("park.events"), "-R320,240", "CORVEL_GAME_TRACE=trace.txt");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    ExpectInOrder(r.log, {"Screen 0\n", "Screen 1\n", "Screen 2\n", "SCREENSHOT ", "Screen 6\n",
                          "Launch the game 1 3\n", "Doing Map Init, GenerateThemeNumber = 0", "restart point at ",
                          "SCREENSHOT ", "not .... ENDCODE_TWEAKJUMP, exiting LaunchGame\n", "StartScreen = 0\n",
                          "Screen 0\n", "No memory leaks detected.\r\n"});
    const std::vector<TracePass> passes = ReadTrace(trace());
    ASSERT_FALSE(passes.empty());
    EXPECT_GT(passes.front().frame, m.level);
    // The skater falls from its restart point and comes to rest lower down,
    // on the park's floor or a piece (y grows downwards).
    ASSERT_GE(passes.front().skaters.size(), 5u);
    ASSERT_GE(passes.back().skaters.size(), 5u);
    EXPECT_GT(passes.back().skaters[3], passes.front().skaters[3]) << "it fell";
    EXPECT_GT(passes.back().frame, m.endRun) << "left through the pause menu";

    const fixture::Bmp24Read select = Screenshot(dir_, "level_select_park");
    ASSERT_TRUE(select.ok);
    ExpectLevelSelectAtRest(select, 0x2020E0u, 0xE0E420u, 0x40C4C0u, 0x208480u);
    EXPECT_EQ(fixture::PictureHash(select), 0xeec70b25u) << std::hex << fixture::PictureHash(select);
    const fixture::Bmp24Read park = Screenshot(dir_, "park_play_e2e", 1);
    ASSERT_TRUE(park.ok);
    EXPECT_EQ(fixture::PictureHash(park), 0xf55950d1u) << std::hex << fixture::PictureHash(park);
}

// The generated (empty) park from the level select, ridden: pushed ahead,
// turned left, pushed again, turned right, a shot every fifth frame from
// the first frames of play on, well inside the park's walls. The floor fills
// the screen's lower part (below row 150 of 240) in every shot: the park's
// models are culled by their bounding spheres, which must reach their corners.
TEST_F(EndToEnd, TheGeneratedParksFloorIsDrawnInEveryFrameOfARide)
{
    const EndToEndPark& m = kEndToEndPark;
    std::string events;
    const auto key = [&](int frame, const char* name, bool down) {
        events += std::to_string(frame) + " key " + name + (down ? " down\n" : " up\n");
    };
    const auto tap = [&](int frame, const char* name) {
        key(frame, name, true);
        key(frame + 2, name, false);
    };
    tap(m.single, "Return");
    tap(m.skaterMenu, "Return");
    tap(m.skaterContinue, "Return");
    tap(m.park, "Right");
    tap(m.level, "Return");
    key(m.space, "Space", true);
    key(m.spaceEnd, "Space", false);
    const struct {
        int down, up;
        const char* name;
    } holds[] = {{250, 330, "Up"}, {360, 390, "Left"}, {400, 480, "Up"}, {490, 520, "Right"}};
    constexpr int kFirstShot = 270, kLastShot = 540, kEvery = 5;
    for (const auto& h : holds) {
        key(h.down, h.name, true);
        key(h.up, h.name, false);
    }
    for (int f = kFirstShot; f <= kLastShot; f += kEvery)
        tap(f, "KP0");
    key(kLastShot + 20, "F12", true);

    const CorvelRun r = RunCorvel(dir_, events, "-R320,240", "CORVEL_GAME_TRACE=trace.txt");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    ExpectInOrder(r.log, {"Launch the game 1 3\n", "Doing Map Init, GenerateThemeNumber = 0", "SCREENSHOT "});
    // It rode, and stayed inside the 24 by 24 park (4080 units to each wall).
    const std::vector<TracePass> passes = ReadTrace(trace());
    ASSERT_FALSE(passes.empty());
    ASSERT_EQ(passes.back().skaters.size(), 6u);
    const long x = passes.back().skaters[2], z = passes.back().skaters[4];
    EXPECT_GT(std::abs(x) + std::abs(z), 1500) << "it moved";
    EXPECT_LT(std::max(std::abs(x), std::abs(z)), 3800) << "inside the walls";

    const int shots = (kLastShot - kFirstShot) / kEvery + 1;
    EXPECT_EQ(Occurrences(r.log, "SCREENSHOT "), shots);
    for (int n = 0; n < shots; n++) {
        const fixture::Bmp24Read shot = Screenshot(dir_, "park_ride_" + std::to_string(n), n);
        ASSERT_TRUE(shot.ok) << n;
        int black = 0;
        for (int y = 150; y < shot.height; y++)
            for (int xx = 0; xx < shot.width; xx++)
                black += shot.at(xx, y) == 0;
        EXPECT_EQ(black, 0) << "shot " << n << " (frame " << kFirstShot + kEvery * n << ")";
    }
}

} // namespace

namespace {

// The park editor from the main menu: two pieces placed (the second a bench,
// turned, one cell on), the park saved to disk slot 3 in the data folder,
// "TEST PLAY" and back, saved again to slot 4 unchanged, "EXIT EDITOR",
// "YES", back in the main menu, Q.
TEST_F(EndToEnd, EditorEventsBuildsAParkSavesItTestPlaysItAndLeavesThroughTheMenu)
{
    const CorvelRun r = RunCorvel(dir_, dir_.read("editor.events"), "-R320,240");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    ExpectInOrder(r.log, {"Screen 0\n", "Screen 5\n", "Welcome to the Level Editor\n", "mRegion is ", "SCREENSHOT ",
                          "adding new gap table entry at 0\n", "second half of gap table entry at 0\n",
                          "Name selected = [FUN]\n", "got here\n", "Screen 6\n", "Launch the game 1 ", "SCREENSHOT ",
                          "Screen 5\n", "Welcome to the Level Editor\n", "SCREENSHOT ", "Screen 0\n",
                          "No memory leaks detected.\r\n"});
    EXPECT_EQ(Occurrences(r.log, "Welcome to the Level Editor"), 2);
    EXPECT_EQ(r.log.find("Could not save the park"), std::string::npos);
    // Cleared by "NEW PARK", loaded back from slot 3 and played, the park is
    // as it was saved.
    EXPECT_EQ(dir_.read("data/park4.prk"), dir_.read("data/park3.prk"));

    const std::string park = dir_.read("data/park3.prk");
    ASSERT_EQ(park.size(), 5120u);
    const auto le32 = [&](size_t at) {
        return uint32_t(uint8_t(park[at])) | uint32_t(uint8_t(park[at + 1])) << 8 |
               uint32_t(uint8_t(park[at + 2])) << 16 | uint32_t(uint8_t(park[at + 3])) << 24;
    };
    EXPECT_EQ(le32(0), 20003u);
    EXPECT_EQ(le32(4), 1u); // 24 by 24
    EXPECT_EQ(le32(8), 0u); // "POWER PLANT"
    int pieces = 0;
    for (int i = 0; i < 24 * 24; i++)
        pieces += uint8_t(park[12 + 8 * size_t(i)]) != 255;
    EXPECT_EQ(pieces, 3);
    const size_t bench = 12 + 8 * (12 * 24 + 13);
    EXPECT_NE(uint8_t(park[bench]), 255);
    EXPECT_EQ(uint8_t(park[bench + 6]), (1 << 3) | 1) << "turned once, one level";
    // The gap from the second bench (15, 12) to the first (13, 12), named
    // in the name entry, at its first score.
    const size_t gap = 12 + 8 * 24 * 24;
    const std::vector<int> ends(park.begin() + gap, park.begin() + gap + 13);
    EXPECT_EQ(ends, (std::vector<int>{15, 13, 0, 0, 12, 12, 2, 0, 0, 0, 0, 0, 1}));
    EXPECT_STREQ(park.c_str() + gap + 13, "FUN");
    EXPECT_EQ(le32(gap + 40), 1000u);

    // The editor: the grey park, the panel's band at the top, the four
    // button prompts' icons at the bottom and the meter's black bar at the
    // right edge.
    const fixture::Bmp24Read shot = Screenshot(dir_, "park_editor");
    ASSERT_TRUE(shot.ok);
    ASSERT_EQ(shot.width, 320);
    EXPECT_EQ(shot.at(40, 215), 0xC000C0u) << "square";
    EXPECT_EQ(shot.at(95, 215), 0xC00000u) << "circle";
    EXPECT_EQ(shot.at(170, 215), 0x0000C0u) << "cross";
    EXPECT_EQ(shot.at(228, 215), 0x00C400u) << "triangle";
    EXPECT_EQ(shot.at(304, 100), 0u) << "the meter's unused part";
    EXPECT_TRUE(Grey(shot.at(160, 150))) << std::hex << shot.at(160, 150);
    // The cursor sorts behind the half of the park in front of it; the
    // folder's ground blocks stand a level tall, so the block under the
    // cursor counts as in front and covers it.
    EXPECT_EQ(fixture::PictureHash(shot), 0xb8c57731u) << std::hex << fixture::PictureHash(shot);

    // The park played: the grey floor under the skater standing on it.
    const fixture::Bmp24Read play = Screenshot(dir_, "park_test_play", 1);
    ASSERT_TRUE(play.ok);
    EXPECT_EQ(play.at(160, 150), 0x808480u) << std::hex << play.at(160, 150) << " the floor";
    EXPECT_EQ(play.at(160, 175), 0x60A0D0u) << std::hex << play.at(160, 175) << " the skater";
    EXPECT_EQ(fixture::PictureHash(play), 0x2771bc75u) << std::hex << fixture::PictureHash(play);

    // Back in the editor after the test play, its menu draws its entries:
    // eight lines of grey text, the highlighted one ("ACCESS DISK", the
    // seventh) in the highlight's orange, over the park.
    constexpr uint32_t kHighlight = 0xC8A440u;
    const fixture::Bmp24Read menu = Screenshot(dir_, "park_editor_menu_after_test_play", 2);
    ASSERT_TRUE(menu.ok);
    std::vector<int> highlightRows;
    for (int y = 0; y < menu.height; y++)
        for (int x = 0; x < menu.width; x++)
            if (menu.at(x, y) == kHighlight) {
                highlightRows.push_back(y);
                break;
            }
    ASSERT_FALSE(highlightRows.empty()) << "no highlighted entry";
    EXPECT_GT(highlightRows.front(), menu.height / 2) << "the seventh of eight entries";
    EXPECT_LT(highlightRows.back() - highlightRows.front(), 16) << "one line";
    EXPECT_EQ(fixture::PictureHash(menu), 0x40e52dadu) << std::hex << fixture::PictureHash(menu);
}

} // namespace
