// The level loop: frame timing, the launch of a level with its restart passes,
// the order of the frame update, the end of a run, and the frame drawing's
// framing toggle, pause darkening and primitive-buffer check.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/netgame.h"
#include "runtime/globals.h"
#include "pc/pad.h"
#include "game/park/leveleditor.h"
#include "world/m3d.h"
#include "game/park/levelgen.h"
#include "base/mem.h"
#include "game/front.h"
#include "game/front/frontend2.h"
#include "game/init.h"
#include "game/competition.h"
#include "game/main.h"
#include "game/player.h"
#include "game/replay.h"
#include "game/tricktips.h"
#include "base/sfx.h"
#include "world/objects/bit.h"
#include "world/m3d.h"
#include "world/objects/camera.h"
#include "pc/d3dinit.h"
#include "pc/d3dscreen.h"
#include "pc/d3dtimer.h"
#include "pc/pcinput.h"
#include "platform/input_events.h"
#include "render/db.h"
#include "render/fade.h"
#include "runtime/prim.h"
#include "runtime/sysexit.h"
#include "world/spritetext.h"
#include "game/hud.h"
#include "world/skater/panel.h"
#include "world/skater/pelko.h"
#include "support/logfile.h"
#include "support/endtoend.h"
#include "support/exit_trap.h"
#include "support/level_env.h"
#include "support/pngdump.h"
#include "support/surface_pixels.h"
#include "support/parktheme.h"
#include "render/m3ddefs.h"

namespace {

// ---- frame timing ------------------------------------------------------------------

struct TimingCase {
    const char* name;
    std::vector<int32_t> durations; // game ticks of successive frames
    int32_t timeScale;              // after the last frame
    int32_t clockStep;              // GClock's advance in the last frame (-1: not checked)
};

class FrameTiming : public ::testing::Test {
protected:
    TempDir dir_;
    ResetScope reset_;
};

TEST_F(FrameTiming, TimeScaleAndClockFollowTheMeanOfTheLastThreeFrames)
{
    const std::vector<TimingCase> cases = {
        {"frames of 2 ticks", {2, 2, 2}, 256, 2},
        {"frames of 1 tick", {1, 1, 1}, 128, 1},
        {"a 60-tick stall is held to 15 ticks", {2, 2, 60}, 640, 5},
        {"no tick at all counts as 1", {0, 0, 0}, 42, -1},
        {"a slow frame is smoothed", {2, 2, 5}, 384, 3},
    };
    for (const TimingCase& c : cases) {
        SCOPED_TRACE(c.name);
        Main_ResetForTest();
        GClock = 0;
        // The level start counts as a frame of 2 ticks before the first one.
        GameVblanks.store(1002);
        Main_InitFrameTiming();
        GameVblanks.store(1000);
        int32_t before = 0;
        for (int32_t d : c.durations) {
            GameVblanks.store(GameVblanks.load() + d);
            before = GClock;
            Main_FrameTiming();
        }
        EXPECT_EQ(TimeScale, c.timeScale);
        EXPECT_EQ(TimeScaleSquared, (c.timeScale * c.timeScale) >> 8);
        if (c.clockStep >= 0) {
            EXPECT_EQ(GClock - before, c.clockStep);
        }
    }
}

TEST_F(FrameTiming, WhilePausedScaleAndClockStandStillAndTheFirstFrameAfterIsMeasuredFromThePause)
{
    GameVblanks.store(52);
    Main_InitFrameTiming();
    GameVblanks.store(50);
    for (int i = 0; i < 3; i++) {
        GameVblanks.store(GameVblanks.load() + 1);
        Main_FrameTiming();
    }
    ASSERT_EQ(TimeScale, 128);
    const int32_t clock = GClock;

    GPaused.store(1);
    for (int i = 0; i < 5; i++) {
        GameVblanks.store(GameVblanks.load() + 7);
        Main_FrameTiming();
        EXPECT_EQ(TimeScale, 128);
        EXPECT_EQ(GClock, clock);
    }
    GPaused.store(0);
    GameVblanks.store(GameVblanks.load() + 1);
    Main_FrameTiming();
    EXPECT_EQ(GFrameDurations[0] + GFrameDurations[1] + GFrameDurations[2], 3);
    EXPECT_EQ(TimeScale, 128);
    EXPECT_EQ(GClock, clock + 1);
}

TEST_F(FrameTiming, TheTickCounterWrapsWithoutAJump)
{
    GameVblanks.store(INT32_MAX - 1);
    Main_InitFrameTiming();
    GameVblanks.store(INT32_MAX - 3);
    for (int i = 0; i < 3; i++) {
        GameVblanks.store(int32_t(uint32_t(GameVblanks.load()) + 2u));
        Main_FrameTiming();
    }
    EXPECT_EQ(TimeScale, 256);
}

// ---- level launch --------------------------------------------------------------------

// Sets the end codes of successive passes from the frame update: each pass
// runs three updates, the third sets the pass's code.
std::vector<int32_t> gCodes;
size_t gPass = 0;
int gUpdates = 0;
// Resets of the trick-tip watcher seen: each update marks its frame count
// far below zero, which only a reset brings back (an update counts one on).
int gWatcherResets = 0;
void SetEndCodes()
{
    CTrickTipWatcher& watcher = gTrickTips.Watcher;
    if (watcher.mFrame >= 0)
        gWatcherResets++;
    watcher.mFrame = INT_MIN / 2;
    if (++gUpdates < 3 || gPass >= gCodes.size())
        return;
    gUpdates = 0;
    EndCode = gCodes[gPass++];
}

class LaunchGameTest : public LevelTest {
protected:
    // A stand-alone contest of two humans, skater 0 and `skater`, whose turn
    // has passed to the second: the next retry swaps its skater in.
    void StartContestWithSecondHuman(int skater)
    {
        GGame = GAME_CONTEST;
        gCompetition.StandAlone = 1;
        gCompetition.ContestHumans = 2;
        ContestSkaters[0] = 0;
        ContestSkaters[1] = skater;
        Competition::Reset();
        ASSERT_TRUE(Competition::NextCompetitor());
    }
    void SetUp() override
    {
        LevelTest::SetUp();
        gCodes = {ENDCODE_TWEAKJUMP, ENDCODE_TWEAKJUMP, ENDCODE_PLAYERQUIT};
        gPass = 0;
        gUpdates = 0;
        gWatcherResets = 0;
        Main_SetUpdateHookForTest(SetEndCodes);
    }
};

TEST_F(LaunchGameTest, TweakJumpRestartsThePassInPlaceAndAnyOtherCodeEndsTheGame)
{
    GNumberOfPlayers = 2;
    GGame = GAME_CONTEST;
    Main_LaunchLevel(0);

    // Each pass of the level loop starts and ends a network level.
    EXPECT_EQ(Occurrences(log(), "NETGAME_EndLevel()\n"), 3);
    // Three a pass, and one while the loading screen waits for cross to be let go.
    EXPECT_EQ(int(gNetGame.passCounter), 3 * 3 + 1);
    const std::string text = log();
    EXPECT_EQ(Occurrences(text, "ENDCODE_TWEAKJUMP\n"), 2);
    EXPECT_EQ(Occurrences(text, "not .... ENDCODE_TWEAKJUMP, exiting LaunchGame\n"), 1);
    // Hard cleanups before and after, soft ones before the two retries.
    EXPECT_EQ(Occurrences(text, "\nDOING A HARD CLEANUP in Init_Cleanup\n"), 2);
    EXPECT_EQ(count("Rail_Cleanup"), 4);
    // The skaters are created by the load and again before each retry.
    EXPECT_EQ(gWatcherResets, 1 + 2);
    EXPECT_EQ(callsAmong({"Trig_UnloadFile", "Trig_ParseNodes"}),
              (std::vector<std::string>{"Trig_UnloadFile", "Trig_ParseNodes", "Trig_ParseNodes", "Trig_ParseNodes",
                                        "Trig_UnloadFile"}));
    // The panel is set up once by the load and let go once at the end.
    EXPECT_EQ(Occurrences(text, "Panel_Init()\n"), 1);
    EXPECT_EQ(Occurrences(text, "Panel_Uninit()\n"), 1);
    EXPECT_EQ(GNumberOfPlayers, 1);
    EXPECT_EQ(GLevel, 0);
    EXPECT_EQ(EndCode, ENDCODE_PLAYERQUIT);
}

// The skater swap keeps the level's 'l' file data only when the file holds
// all of it; a short or missing file is logged and the level runs on.
TEST_F(LaunchGameTest, TheSkaterSwapKeepsTheLevelDataOnlyFromAWholeFile)
{
    struct Case {
        const char* name;
        long size; // -1: no file
        const char* logged;
    };
    const Case cases[] = {
        {"the whole file", long(kEndToEndLevelDataBytes), nullptr},
        {"a short one", 100, "LoadNewSkater: SkMar_l holds 100 bytes, fewer than 6040: nothing kept\n"},
        {"none", -1, "LoadNewSkater: SkMar_l not found, nothing kept\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir_.path() / "data" / "SkMar_l");
        if (c.size >= 0)
            dir_.write("data/SkMar_l", EndToEndLevelData(size_t(c.size)));
        StartTestLog();
        GLevel = 0;
        LoadNewSkater();
        const std::string text = log();
        EXPECT_NE(text.find("LoadNewSkater: clearing SkMar_o, keeping SkMar_l\n"), std::string::npos) << text;
        if (c.logged != nullptr) {
            EXPECT_NE(text.find(c.logged), std::string::npos) << text;
        } else {
            EXPECT_EQ(text.find("nothing kept"), std::string::npos) << text;
        }
        EXPECT_NE(text.find("LoadNewSkater: ... success!"), std::string::npos) << "the level runs on";
    }
}

// The contest's next human competitor is loaded at the retry, before the
// skaters are made again, and only once.
TEST_F(LaunchGameTest, AContestRetryLoadsTheNextCompetitorsSkaterFirst)
{
    StartContestWithSecondHuman(5);
    ASSERT_EQ(gCompetition.CompetitorChanged, 1);
    Main_LaunchLevel(0);
    const std::string text = log();
    EXPECT_EQ(Occurrences(text, "LoadNewSkater: ... success!"), 1);
    EXPECT_LT(text.find("ENDCODE_TWEAKJUMP\n"), text.find("LoadNewSkater: ... success!"));
    EXPECT_EQ(gCompetition.CompetitorChanged, 0) << "the request is cleared";
    EXPECT_EQ(Get_Selected_Skater(0), 5) << "the skaters are made with the competitor's skater";
}

// The skater swap of a contest's retry without the animations or the next
// competitor's model: no heat can be skated, so the game stops naming the file.
TEST_F(LaunchGameTest, TheSkaterSwapWithoutTheAnimationsOrTheCompetitorsModelStopsTheGame)
{
    const std::string model = std::string(Player_SkaterModelName(5, 0)) + ".psx";
    for (const std::string& file : {std::string("rq7anim.psx"), model}) {
        SCOPED_TRACE(file);
        WriteEndToEndSkaterFiles(dir_.path() / "data", {5});
        std::filesystem::remove(dir_.path() / "data" / file);
        StartContestWithSecondHuman(5);
        StartTestLog();
        GLevel = 0;
        EXPECT_EQ(ExitCodeOf([] { LoadNewSkater(); }), 1);
        const std::string text = log();
        EXPECT_NE(text.find("Level file " + file + " can't be used: the game stops\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("LoadNewSkater: ... success!"), std::string::npos);
    }
}

TEST_F(LaunchGameTest, AGeneratedParkRetriesWithTheTweakCleanup)
{
    fixture::WriteParkTheme(dir_, 1, 1);
    LevelEditor_AllocMap();
    PlayingEditedPark = 1;
    Main_LaunchLevel(0);
    // Only the two hard cleanups clear the zone grid and rails; each tweak
    // cleanup deletes the trick objects once more.
    EXPECT_EQ(count("Rail_Cleanup"), 2);
    EXPECT_EQ(count("TrickOb_DeleteAll"), 4 + 2);
    EXPECT_EQ(gWatcherResets, 1 + 2);
}

// A park generated, played, left and played again: its image, items and
// colour table go once each, whichever of the launch's own release, the
// hard cleanup and the park's release comes first, and nothing is left over.
TEST_F(LaunchGameTest, AGeneratedParkPlayedTwiceLeavesBothHeapsAsBefore)
{
    fixture::WriteParkTheme(dir_, 1, 1);
    LevelEditor_AllocMap();
    PlayingEditedPark = 1;
    int used[2][2] = {};
    for (int play = 0; play < 2; play++) {
        gCodes = {ENDCODE_PLAYERQUIT};
        gPass = 0;
        gUpdates = 0;
        input_.Arm();
        Main_LaunchLevel(1);
        EXPECT_EQ(ParkLevelRegion, -1);
        EXPECT_EQ(pColourTable, nullptr);
        used[play][0] = Used[0];
        used[play][1] = Used[BIGHEAP];
        // The shell's clear after the game finds nothing more to free.
        LevelGen_ReleaseLevel(true);
        EXPECT_EQ(Used[BIGHEAP], used[play][1]);
    }
    EXPECT_EQ(used[1][0], used[0][0]);
    EXPECT_EQ(used[1][1], used[0][1]);
    const std::string text = log();
    EXPECT_EQ(Occurrences(text, "Leaving CreateRails\n"), 2);
    EXPECT_EQ(Occurrences(text, "Doing Map Init, GenerateThemeNumber = 0\n"), 1);
    EXPECT_EQ(text.find("Tried to"), std::string::npos);
}

// Without the theme's files the park has nothing to be built from: the
// launch stops the game over the theme's first file before any pass runs.
TEST_F(LaunchGameTest, AParkWithoutItsThemeStopsTheGameNamingItsFile)
{
    LevelEditor_AllocMap();
    PlayingEditedPark = 1;
    gCodes = {ENDCODE_PLAYERQUIT};
    EXPECT_EQ(ExitCodeOf([] { Main_LaunchLevel(1); }), 1);
    const std::string text = log();
    EXPECT_NE(text.find("Level file SkEd1_L.psx can't be used: the game stops\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("no park level generated"), std::string::npos);
    EXPECT_EQ(Occurrences(text, "NETGAME_EndLevel()\n"), 0) << "no pass ran";
    EXPECT_EQ(ParkLevelRegion, -1);
}

TEST_F(LaunchGameTest, AnAutomaticRunLeavesAfterOnePass)
{
    GAutoTest = 1;
    gCodes = {ENDCODE_TWEAKJUMP};
    Main_LaunchLevel(0);
    EXPECT_EQ(Occurrences(log(), "NETGAME_EndLevel()\n"), 1);
    // The game type, level and skater go to the log, as the launch starts and
    // again as the panel is set up for the level.
    EXPECT_EQ(Occurrences(log(), "CAREER\nMarseille\nSkater 00\n"), 2) << log();
    EXPECT_EQ(EndCode, ENDCODE_PLAYERQUIT);
}

TEST_F(LaunchGameTest, TheLevelEndLeavesTheRenderersModeWordAtOne)
{
    GAutoTest = 1;
    gCodes = {ENDCODE_TWEAKJUMP};
    M3d_OTPushback = -64;
    Main_LaunchLevel(0);
    EXPECT_EQ(M3d_OTPushback, 1);
}

TEST_F(LaunchGameTest, AnAbortedLoadRunsNoPassAndSendsTheShellBack)
{
    struct Case {
        uint8_t demo;
        int next;
    };
    for (const Case c : {Case{0, 1}, Case{1, 4}}) {
        calls_.clear();
        DemoMode = c.demo;
        GLoadAborted = 1;
        LaunchGame();
        EXPECT_EQ(Occurrences(log(), "NETGAME_EndLevel()\n"), 0);
        EXPECT_EQ(FrontNextScreen, c.next);
        EXPECT_EQ(GLoadAborted, 0);
    }
}

TEST_F(LaunchGameTest, TheFirstFiveViewportsCoverTheScreenAndItsHalves)
{
    gCodes = {ENDCODE_PLAYERQUIT};
    LaunchGame();
    const int expected[5][4] = {
        {640, 480, 0, 0}, {320, 480, 0, 0}, {640, 480, 320, 0}, {640, 240, 0, 0}, {640, 480, 0, 240}};
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        const SViewport& v = LevelViewports[i];
        EXPECT_EQ((std::vector<int>{v.Right, v.Bottom, v.Left, v.Top}),
                  (std::vector<int>{expected[i][0], expected[i][1], expected[i][2], expected[i][3]}));
    }
    // The others keep their design-space sizes.
    EXPECT_EQ(LevelViewports[7].Right, 304);
}

// ---- frame update ----------------------------------------------------------------------

using UpdateTest = LevelTest;

TEST_F(UpdateTest, TheWorldUpdatesInItsFixedOrderOnlyWhileNeitherPausedNorFrozen)
{
    // The flash and the effects are real modules: their steps show in their state.
    // The crowd and the panel are real modules too: the panel's debug readout
    // shows its step in the text queue.
    // The trick tips run always, last: in a career whose chosen level holds
    // no contest their watcher takes the (empty) skater list.
    // The shatter sound is a real module too: with no glass broken it plays nothing.
    FrontEnd2_Level = 1;
    const std::vector<std::string> play = {"TrickOb_UpdateColours"};
    const std::vector<std::string> held = {};
    CPelko* const notASkater = reinterpret_cast<CPelko*>(&gUpdates);
    DebugReadout = 1;
    struct Case {
        const char* name;
        int paused, frozen;
        const std::vector<std::string>& calls;
    };
    for (const Case& c : {Case{"play", 0, 0, play}, Case{"paused", 1, 0, held}, Case{"frozen", 0, 1, held}}) {
        SCOPED_TRACE(c.name);
        GPaused.store(c.paused);
        GFrozen.store(c.frozen);
        calls_.clear();
        gTrickTips.Watcher.mpSkater = notASkater;
        const int32_t frames = GFrameCount;
        Fade_Clear();
        Fade_Flash(255, 0, 0, 10, 1, 0);
        int32_t before = 0, after = 0, g = 0, b = 0;
        Fade_GetColour(&before, &g, &b);
        CSpark* spark = new CSpark(CVector(), 0, 0, 0);
        spark->mLife = 0; // dies in its first update
        Main_Update();
        EXPECT_EQ(calls_, c.calls);
        EXPECT_EQ(gTrickTips.Watcher.mpSkater, nullptr);
        EXPECT_GT(Font_QueuedCount(), 0) << "the panel's readout";
        EXPECT_EQ(GFrameCount, frames + 1);
        Fade_GetColour(&after, &g, &b);
        const bool play = c.paused == 0 && c.frozen == 0;
        EXPECT_EQ(after != before, play);
        EXPECT_EQ(BitCount, play ? 0 : 1);
        Bit_KillAll();
    }
}

TEST_F(UpdateTest, TheReplayPauseIsReadEvenWhileTheGameIsPaused)
{
    // Square during playback toggles the replay's pause, which freezes the game.
    GPaused.store(1);
    ReplayStates[0].VMode = 2;
    Pad[0].Square.Triggered = 1;
    Main_Update();
    EXPECT_EQ(GReplayPaused, 1);
    EXPECT_EQ(GFrozen.load(), 1);
    EXPECT_EQ(Pad[0].Square.Triggered, 0);
    ReplayStates[0].VMode = 0;
}

namespace {

std::vector<std::string> gSteps;

// A body that notes each AI call under its name.
class StepBody : public CBody {
public:
    StepBody(CBody** list, const char* name) : mList(list), mName(name) { AttachTo(list); }
    // Out of its list (woken first when suspended).
    ~StepBody() override { DeleteFrom(mList); }
    void AI() override { gSteps.push_back(mName); }
    CBody** mList;
    const char* mName;
};

} // namespace

TEST_F(UpdateTest, EveryPassStepsTheObjectListsInTheirOrderAndWakesBeforeTheBaddies)
{
    struct Case {
        const char* name;
        int paused, frozen;
        std::vector<std::string> steps;
    };
    // The woken body joins the front of its list, stepped later in the same pass.
    const Case cases[] = {
        {"play", 0, 0, {"mech", "powerup", "environment", "background", "woken", "baddy"}},
        {"paused", 1, 0, {}},
        {"frozen", 0, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepBody* bodies[] = {new StepBody(&MechList, "mech"),
                              new StepBody(&PowerUpList, "powerup"),
                              new StepBody(&EnvironmentalObjectList, "environment"),
                              new StepBody(&BackgroundList, "background"),
                              new StepBody(&BaddyList, "baddy"),
                              new StepBody(&SuspendedList, "woken")};
        StepBody* woken = bodies[5];
        woken->mList = woken->mppOriginalList = &BaddyList;
        woken->mCBodyFlags |= CBODY_SUSPENDED;
        GPaused.store(c.paused);
        GFrozen.store(c.frozen);
        gSteps.clear();
        Main_Update();
        EXPECT_EQ(gSteps, c.steps);
        EXPECT_EQ(BaddyList == woken, c.steps.size() != 0);
        for (StepBody* b : bodies)
            delete b;
        EXPECT_EQ(BaddyList, nullptr);
        EXPECT_EQ(SuspendedList, nullptr);
        EXPECT_EQ(MechList, nullptr);
    }
    GPaused.store(0);
    GFrozen.store(0);
}

TEST_F(UpdateTest, HorseOpensTheWordEntryFirstThenTheTurnIntroOncePerPass)
{
    GGame = GAME_HORSE;
    Main_Update();
    Main_Update();
    EXPECT_EQ(FrontState, 43) << "the word entry";
    EXPECT_EQ(GHorseWordChosen, 1);
    GHorseDoneStart = 0; // a new pass
    Main_Update();
    Main_Update();
    EXPECT_EQ(FrontState, 42) << "the turn intro";
    Front_SetState(0);
    Main_Update();
    EXPECT_EQ(FrontState, 0) << "once per pass";
}

TEST_F(UpdateTest, InHorseTheFirstPhysicalPadFeedsThePlayerWhoseTurnItIs)
{
    InitDirectInput(nullptr, nullptr);
    PCINPUT_SetEscapeMode(0);
    plat::InputEvent e;
    e.kind = plat::InputEvent::Kind::Key;
    e.key = plat::KEY_V; // triangle
    e.down = true;
    plat::DeliverInputEvent(e);

    GGame = GAME_HORSE;
    GHorsePlayer = 1;
    Main_ReadPads();
    EXPECT_EQ(Pad[1].Triangle.IsDown, 1);
    EXPECT_EQ(Pad[0].Triangle.IsDown, 0);
    // Each record's function slots still point into the record itself.
    for (int p = 0; p < 2; p++)
        for (SButton* f : Pad[p].pFunction) {
            EXPECT_GE(reinterpret_cast<char*>(f), reinterpret_cast<char*>(&Pad[p]));
            EXPECT_LT(reinterpret_cast<char*>(f), reinterpret_cast<char*>(&Pad[p] + 1));
        }

    GHorsePlayer = 0;
    Main_ReadPads();
    EXPECT_EQ(Pad[0].Triangle.IsDown, 1);
}

TEST_F(UpdateTest, WithOnePlayerTheSecondPadIsClearedButItsSelectState)
{
    Pad[1].Cross.IsDown = 1;
    Pad[1].Cross.Triggered = 1;
    Pad[1].Select.IsDown = 1;
    Pad[1].Select.Triggered = 1;
    Pad[1].LeftX = 100;
    Main_Update();
    EXPECT_EQ(Pad[1].Cross.IsDown, 0);
    EXPECT_EQ(Pad[1].Cross.Triggered, 0);
    EXPECT_EQ(Pad[1].LeftX, 0);
    EXPECT_EQ(Pad[1].Select.IsDown, 1);

    GNumberOfPlayers = 2;
    Pad[1].Cross.IsDown = 1;
    Main_Update();
    EXPECT_EQ(Pad[1].Cross.IsDown, 1);
}

TEST_F(UpdateTest, EndRunCountsDownEightyFramesOnceAndSwitchesToTheResults)
{
    // A run's results open the statistics (state 13); a contest's heat goes
    // to the contest screens.
    struct Case {
        int game;
        const char* results;
        int state;
    };
    for (const Case c : {Case{GAME_SINGLE, nullptr, 13}, Case{GAME_CONTEST, nullptr, 19}}) {
        SCOPED_TRACE(c.game);
        GGame = c.game;
        gCompetition.StandAlone = c.game == GAME_CONTEST ? 1 : 0;
        calls_.clear();
        Front_SetState(0);
        Main_EndRun();
        EXPECT_EQ(GEndOfRun, 1);
        EXPECT_EQ(GEndRunSpin, 64);
        for (int i = 0; i < 10; i++)
            Main_CheckEndOfRun();
        // A second call does not restart the countdown.
        Main_EndRun();
        EXPECT_EQ(GEndRunCountdown, 70);
        for (int i = 0; i < 69; i++)
            Main_CheckEndOfRun();
        EXPECT_EQ(GEndOfRun, 1);
        EXPECT_EQ(FrontState, 0);
        if (c.results != nullptr) {
            EXPECT_EQ(count(c.results), 0);
        }
        Main_CheckEndOfRun();
        EXPECT_EQ(GEndOfRun, 0);
        EXPECT_EQ(FrontState, c.state);
        if (c.results != nullptr) {
            EXPECT_EQ(count(c.results), 1);
        }
    }
}

class SkaterUpdateTest : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        GSkater[0] = new CPelko();
        GSkater[1] = new CPelko();
    }
    void TearDown() override
    {
        delete GSkater[0];
        delete GSkater[1];
        GSkater[0] = GSkater[1] = nullptr;
        LevelTest::TearDown();
    }
};

TEST_F(SkaterUpdateTest, GraffitiAndTagResultsAreCountedAtEveryEndRun)
{
    GGame = GAME_GRAFFITI;
    GSkater[0]->mGraffiti = 5;
    GSkater[1]->mGraffiti = 3;
    Main_EndRun();
    EXPECT_EQ(ContestTally.Wins[0][0], 1);
    EXPECT_EQ(ContestTally.Wins[0][1], 1);
    EXPECT_EQ(ContestTally.Streak[0], 1);
    EXPECT_EQ(ContestTally.Streak[1], -1);
    EXPECT_EQ(ContestTally.BestGraffiti[0], 5);
    EXPECT_EQ(ContestTally.BestGraffiti[1], 3);
    // Kept as the game has it: a second call counts the result again.
    Main_EndRun();
    EXPECT_EQ(ContestTally.Wins[0][0], 2);
    EXPECT_EQ(ContestTally.Streak[1], -2);
    // The loser's first win restarts its streak at 1.
    GSkater[1]->mGraffiti = 9;
    Main_EndRun();
    EXPECT_EQ(ContestTally.Wins[1][1], 1);
    EXPECT_EQ(ContestTally.Streak[1], 1);
    EXPECT_EQ(ContestTally.Streak[0], -1);
    EXPECT_EQ(ContestTally.BestGraffiti[1], 9);
    // A tie changes no counter.
    GSkater[0]->mGraffiti = 9;
    const SContestTally before = ContestTally;
    Main_EndRun();
    EXPECT_EQ(ContestTally.Wins[0][0], before.Wins[0][0]);
    EXPECT_EQ(ContestTally.Wins[1][0], before.Wins[1][0]);
    EXPECT_EQ(ContestTally.Streak[0], before.Streak[0]);

    // In tag a tie is the first player's win.
    ContestTally = {};
    GGame = GAME_TAG;
    GSkater[0]->mEndTime = GSkater[1]->mEndTime = 100;
    Main_EndRun();
    EXPECT_EQ(ContestTally.Wins[0][0], 1);
    GSkater[1]->mEndTime = 101;
    Main_EndRun();
    EXPECT_EQ(ContestTally.Wins[1][0], 1);
    EXPECT_EQ(ContestTally.BestGraffiti[0], 0);
}

TEST_F(SkaterUpdateTest, TheCountdownWaitsForSettledSkatersAndForLandedPointsToBeCounted)
{
    GSkater[1]->mTurnSpeed = 50;
    Main_EndRun();
    EXPECT_EQ(GSkater[1]->mTurnSpeed, 0);
    // A skater in the air, or in a manual, holds the countdown.
    GSkater[1]->mPhysicsState = PHYSICS_IN_AIR;
    Main_CheckEndOfRun();
    GSkater[1]->mPhysicsState = PHYSICS_ON_GROUND;
    GSkater[1]->mManual = 1;
    Main_CheckEndOfRun();
    EXPECT_EQ(GEndRunCountdown, 80);
    GSkater[1]->mManual = 0;
    GSkater[1]->mPhysicsState = PHYSICS_STOPPED;
    GSkater[0]->mPanel.mLandedTotal = 500;
    GSkater[0]->mGrindSound = 7;
    for (int i = 0; i < 85; i++)
        Main_CheckEndOfRun();
    EXPECT_EQ(GEndOfRun, 1);
    EXPECT_EQ(GEndRunCountdown, 1);
    EXPECT_EQ(GEndRunSpin, 0);
    GSkater[0]->mPanel.mLandedTotal = 0;
    Main_CheckEndOfRun();
    EXPECT_EQ(GEndOfRun, 0);
    EXPECT_EQ(GSkater[0]->mGrindSound, 0);
    EXPECT_NE(FrontState, 0) << "the results";
    EXPECT_EQ(GPaused.load(), 1);
}

// Both skaters' grind and roll sounds end with a two-player run.
TEST_F(SkaterUpdateTest, TheEndOfATwoPlayerRunStopsBothSkatersSounds)
{
    struct Stops : SFXSink {
        void Stop(int handle) override { handles.push_back(handle); }
        std::vector<int> handles;
    } stops;
    SFX_SetSinkForTest(&stops);
    GNumberOfPlayers = 2;
    GSkater[0]->mGrindSound = 11;
    GSkater[0]->mRollSound = 12;
    GSkater[1]->mGrindSound = 21;
    GSkater[1]->mRollSound = 22;
    Main_EndRun();
    for (int i = 0; i < 80; i++)
        Main_CheckEndOfRun();
    SFX_SetSinkForTest(nullptr);
    EXPECT_EQ(GEndOfRun, 0);
    EXPECT_EQ(stops.handles, (std::vector<int>{11, 12, 21, 22}));
    for (CPelko* s : GSkater) {
        EXPECT_EQ(s->mGrindSound, 0);
        EXPECT_EQ(s->mRollSound, 0);
    }
}

TEST_F(SkaterUpdateTest, NearTheEndASkaterOnTheGroundGetsOnlyAHeldDownAndItsCircle)
{
    delete GSkater[1];
    GSkater[1] = nullptr;
    Main_EndRun();
    Pad[0].Cross.IsDown = 1;
    Pad[0].Circle.IsDown = 1;
    Pad[0].Up.IsDown = 1;
    Main_StopSkatersAtEnd();
    EXPECT_EQ(Pad[0].Cross.IsDown, 0);
    EXPECT_EQ(Pad[0].Up.IsDown, 0);
    EXPECT_EQ(Pad[0].Circle.IsDown, 1);
    EXPECT_EQ(Pad[0].Down.IsDown, 1);
    // In the air the pad is left alone.
    GSkater[0]->mPhysicsState = PHYSICS_IN_AIR;
    Pad[0].Cross.IsDown = 1;
    Main_StopSkatersAtEnd();
    EXPECT_EQ(Pad[0].Cross.IsDown, 1);
}

// ---- frame drawing -----------------------------------------------------------------------

class DrawTest : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        Init_PreLevel();
        Main_LevelStart();
    }
    // One drawn and flipped frame.
    static void frame()
    {
        Db_BeginFrame();
        Main_Draw();
        Main_Flip();
    }
    static uint16_t shown(int x, int y) { return SurfacePixel(lpPrimaryBuffer, x, y); }
};

TEST_F(DrawTest, HoldingSelectTogglesTheFramingOncePerPress)
{
    struct Step {
        uint8_t select;
        int distance, height, pitch;
    };
    const std::vector<Step> steps = {
        {0, 290, -150, 108}, {1, 386, -30, 160},  {1, 386, -30, 160},  {1, 386, -30, 160},
        {0, 386, -30, 160},  {1, 290, -150, 108}, {0, 290, -150, 108},
    };
    for (size_t i = 0; i < steps.size(); i++) {
        SCOPED_TRACE(i);
        Pad[0].Select.IsDown = steps[i].select;
        frame();
        EXPECT_EQ(CameraDistance, steps[i].distance);
        EXPECT_EQ(CameraHeight, steps[i].height);
        EXPECT_EQ(CameraPitch, steps[i].pitch);
        EXPECT_EQ(GSplitMode, 0);
    }
}

TEST_F(DrawTest, TheGroundShadowFlattensTheSkatersOwnMatrixAndPutsItBack)
{
    CPelko* skater = new CPelko;
    GSkater[0] = skater;
    GNumberOfPlayers = 1;
    skater->mExtraFlags = EXTRAFLAGS_USEMATRIX;
    skater->mShadowLights = 1;
    // Tilted about z, so the flattening has something to take away.
    const int16_t own[3][3] = {{2896, -2896, 0}, {2896, 2896, 0}, {0, 0, 4096}};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            skater->mMatrix.m[r][c] = own[r][c];
    const MATRIX before = skater->mMatrix;
    skater->mPos = CVector(10 << 12, -50 << 12, 20 << 12);
    skater->mShadowPos = CVector(10 << 12, 0, 20 << 12);
    skater->mShadowNormal = CSVector(0, -4096, 0);
    frame();
    // The last transform built is the shadow's: level ground leaves no height,
    // and it lies at the shadow's position.
    for (int c = 0; c < 3; c++)
        EXPECT_EQ(skater->mTransform.m[1][c], 0) << c;
    EXPECT_EQ(skater->mTransform.m[0][0], 2896);
    EXPECT_EQ(skater->mTransform.m[0][1], 2896);
    EXPECT_EQ(skater->mTransform.m[2][2], 4096);
    EXPECT_EQ(skater->mTransform.t[1], 0);
    EXPECT_EQ(0, std::memcmp(&skater->mMatrix, &before, sizeof before));
    EXPECT_EQ(skater->mPos, CVector(10 << 12, -50 << 12, 20 << 12));
    GSkater[0] = nullptr;
    delete skater;
}

// The view is drawn from the record the skater's camera writes, from above the
// skater (heights count up as negative), with the game's field of view: the
// camera's zoom never replaces the projection factor.
TEST_F(DrawTest, TheViewComesFromTheSkatersCameraAboveItWithTheGamesFieldOfView)
{
    constexpr int32_t U = 4096;
    CPelko* skater = new CPelko;
    GSkater[0] = skater;
    GNumberOfPlayers = 1;
    skater->mMatrix.m[0][0] = U;
    skater->mMatrix.m[1][1] = -U;
    skater->mMatrix.m[2][2] = -U;
    skater->mRight = CVector(U, 0, 0);
    skater->mUp = CVector(0, -U, 0);
    skater->mForward = CVector(0, 0, -U);
    skater->mPos = CVector(0, -30 * U, 0);
    CCamera* camera = new CCamera(skater, 0);
    PlayerCamera[0] = SCamera{};
    for (int i = 0; i < 20; i++)
        frame();
    EXPECT_EQ(pCurrentCamera, &PlayerCamera[0]);
    // Camera y grows downward: well above the skater's feet, at its distance.
    EXPECT_LT(PlayerCamera[0].PosY, -30 - 100);
    EXPECT_GT(std::abs(PlayerCamera[0].PosZ), 200);
    EXPECT_EQ(camera->GetZoom(), 192);
    const SViewport& v = LevelViewports[0];
    EXPECT_EQ(v.Projection, 3413);
    EXPECT_EQ(v.ProjDistance, ((v.Right - v.Left) >> 1 << 12) / 3413);
    delete camera;
    GSkater[0] = nullptr;
    delete skater;
}

TEST_F(DrawTest, APausedFrameDarkensByFourAFrameDownToForty)
{
    Db_SkyColor = 0xFFFFFF;
    Db_UpdateSky();
    frame();
    EXPECT_EQ(shown(320, 240), 0xFFFF);
    GPaused.store(1);
    uint16_t previous = 0xFFFF;
    for (int level = 4; level <= 48; level += 4) {
        SCOPED_TRACE(level);
        Db_BeginFrame();
        Main_Draw();
        const int expected = level > 40 ? 40 : level;
        EXPECT_EQ(GDarkenLevel, expected);
        // In front of everything: the subtractive blend mode, then a flat
        // semi-transparent quad of the darkening colour over the whole screen.
        std::vector<P_TAG*> front;
        for (P_TAG* p = nextPrim(&pDoubleBuffer->OT[0]); p != nullptr && Prim_CommandWord(p) != 0; p = nextPrim(p))
            front.push_back(p);
        ASSERT_EQ(front.size(), 2u);
        EXPECT_EQ(getcode(front[0]), PRIM_CODE_DR_TPAGE);
        EXPECT_EQ((Prim_CommandWord(front[0]) >> 5) & 3u, 2u);
        const auto* quad = reinterpret_cast<const POLY_F4*>(front[1]);
        EXPECT_EQ(getcode(quad), 0x28 | PRIM_CODE_ABE);
        EXPECT_EQ((std::vector<int>{quad->tag.r0, quad->tag.g0, quad->tag.b0}),
                  (std::vector<int>{expected, expected, expected}));
        EXPECT_EQ((std::vector<int>{quad->x0, quad->y0, quad->x3, quad->y3}), (std::vector<int>{0, 0, 640, 480}));
        EXPECT_EQ(quad->depth, -1.0f);
        Main_Flip();

        // Darker each frame down to the limit, the same all over the screen.
        const uint16_t p = shown(320, 240);
        if (level <= 40)
            EXPECT_LT(p >> 5 & 63, previous >> 5 & 63);
        else
            EXPECT_EQ(p, previous);
        EXPECT_EQ(shown(0, 0), p);
        EXPECT_EQ(shown(639, 479), p);
        previous = p;
    }
    GPaused.store(0);
    frame();
    EXPECT_EQ(GDarkenLevel, 0);
    EXPECT_EQ(shown(320, 240), 0xFFFF);
}

// The subtractive mode on this renderer draws screen x (1 - colour / 255),
// and the quad's colour first goes through the brightness curve
// c(i) = round((i / 255)^(2/3) x 255): c(4) = 16, c(8) = 25, c(40) = 74.
// So each channel becomes round(d x (255 - c) / 255), where d is the 8-bit
// value of the shown 5:6:5 pixel (5 bits widened as v << 3 | v >> 2, 6 bits as
// v << 2 | v >> 4), and is stored back truncated to 5:6:5.
TEST_F(DrawTest, APausedFrameShowsTheBackgroundScaledByTheCurvedDarkeningColour)
{
    struct Probe {
        int32_t sky;
        int level;
        uint16_t pixel;
    };
    const Probe probes[] = {
        // White (255, 255, 255): 255 - c in each channel.
        {0xFFFFFF, 4, 0xEF7D},  // 239: 29, 59, 29
        {0xFFFFFF, 8, 0xE73C},  // 230: 28, 57, 28
        {0xFFFFFF, 40, 0xB5B6}, // 181: 22, 45, 22
        // 0xC08040 is cleared to 5:6:5 (24, 32, 8) and shows as (198, 130, 66).
        // 4: 198 x 239 / 255 = 185.58 -> 186, 130 x 239 / 255 = 121.84 -> 122,
        //    66 x 239 / 255 = 61.86 -> 62; stored (23, 30, 7).
        {0xC08040, 4, 0xBBC7},
        // 8: x 230 / 255: 178.59 -> 179, 117.25 -> 117, 59.53 -> 60; (22, 29, 7).
        {0xC08040, 8, 0xB3A7},
        // 40: x 181 / 255: 140.54 -> 141, 92.27 -> 92, 46.85 -> 47; (17, 23, 5).
        {0xC08040, 40, 0x8AE5},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << std::hex << p.sky << std::dec << " at " << p.level);
        Db_SkyColor = p.sky;
        Db_UpdateSky();
        GPaused.store(0);
        frame();
        GPaused.store(1);
        do
            frame();
        while (GDarkenLevel < p.level);
        ASSERT_EQ(GDarkenLevel, p.level);
        EXPECT_EQ(shown(0, 0), p.pixel);
        EXPECT_EQ(shown(320, 240), p.pixel);
        EXPECT_EQ(shown(639, 479), p.pixel);
    }
}

// FNV-1a over the shown picture's 640 x 480 pixels (not its pitch).
uint32_t ShownFrameHash() { return SurfaceHash(lpPrimaryBuffer, 640, 480); }

// Paused frames over a shaded world quad and a box on the front overlay drawn
// before the darkening (as the in-level menus are): the world darkens, the box
// keeps its colour. With CORVEL_FRAME_DUMP set to a folder outside the checkout
// each frame is written there as a PNG to look at.
TEST_F(DrawTest, GoldenFramesOfThePausedPicture)
{
    const auto pausedFrame = [] {
        Db_BeginFrame();
        auto* quad = static_cast<POLY_G4*>(Prim_TakeRecord(sizeof(POLY_G4)));
        ASSERT_NE(quad, nullptr);
        setPolyG4(quad);
        setRGB0(quad, 255, 0, 0);
        quad->r1 = 0, quad->g1 = 255, quad->b1 = 0;
        quad->r2 = 0, quad->g2 = 0, quad->b2 = 255;
        quad->r3 = 255, quad->g3 = 255, quad->b3 = 255;
        quad->x0 = 80, quad->y0 = 60, quad->x1 = 560, quad->y1 = 60;
        quad->x2 = 80, quad->y2 = 420, quad->x3 = 560, quad->y3 = 420;
        quad->depth = 0.5f;
        addPrim(&pDoubleBuffer->OT3D[100], quad);
        Draw_Rect(192, 96, 128, 48, 255, 255, 0); // 240..400 x 192..288 on the screen
        Main_Draw();
        Main_Flip();
    };
    Db_SkyColor = 0x406080;
    Db_UpdateSky();
    GPaused.store(1);
    const std::vector<std::pair<int, uint32_t>> golden = {
        {4, 0x361d00c5u},
        {8, 0x963f3891u},
        {20, 0x1cfc481du},
        {40, 0x128a5171u},
    };
    for (const auto& [level, hash] : golden) {
        SCOPED_TRACE(level);
        do
            pausedFrame();
        while (GDarkenLevel < level);
        ASSERT_EQ(GDarkenLevel, level);
        if (const char* folder = std::getenv("CORVEL_FRAME_DUMP"))
            DumpSurfacePng(lpPrimaryBuffer, 640, 480,
                           std::string(folder) + "/paused_" + std::to_string(level) + ".png");
        EXPECT_EQ(ShownFrameHash(), hash) << std::hex << ShownFrameHash();
        // The box on the front overlay stays yellow; the sky is darkened.
        EXPECT_EQ(shown(320, 240), 0xFFE0);
        EXPECT_NE(shown(20, 20), 0x4310); // 0x406080 cleared undarkened
    }
}

TEST_F(DrawTest, AWritePointerMoreThanAHundredBytesPastTheEndIsReported)
{
    for (int past : {100, 101}) {
        SCOPED_TRACE(past);
        StartTestLog();
        Db_BeginFrame();
        char* const start = PolyBufferNext;
        PolyBufferNext = PolyBufferEnd + past;
        Main_Flip();
        PolyBufferNext = start;
        EXPECT_EQ(log().find("Undetected Poly Buffer Overflow") != std::string::npos, past == 101) << log();
    }
}

} // namespace
