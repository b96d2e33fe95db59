// A demo through the real level loop: a run of the end-to-end level is
// recorded, saved as "Save Video To Disk" saves it, put in the data folder as
// "DemoA.rec" and launched in demo mode, where the skater goes where it went
// and the demo ends by itself or at a button. And the replay menu over a
// replay of the run, watched again from the menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "game/career.h"
#include "game/front.h"
#include "game/front/mmu.h"
#include "game/frontmenu.h"
#include "game/init.h"
#include "game/leveltable.h"
#include "game/main.h"
#include "game/replay.h"
#include "game/replaymenu.h"
#include "platform/input_events.h"
#include "runtime/globals.h"
#include "world/objects/campt.h"
#include "world/services.h"
#include "world/skater/pelko.h"
#include "support/endtoend.h"
#include "support/pngdump.h"
#include "support/surface_pixels.h"
#include "pc/d3dinit.h"
#include "support/level_env.h"
#include "support/panelfiles.h"

namespace {

constexpr int kFrames = 90;

// Per pass: the skater's whole-unit position and orientation angles.
std::vector<std::vector<int>> gPasses;
bool gPlayback = false;
std::vector<int> gModes;
// The camera point of each playback pass, and hashes of frames it drew.
std::vector<int> gPoints;
std::vector<uint32_t> gHashes;
constexpr int kShots[] = {10, 45, 85};
// The in-game menus' state after each playback pass's update.
std::vector<int> gStates;
// A key pressed at a playback pass and let go at the next; none when unknown.
plat::Key gPressKey = plat::KEY_UNKNOWN;
int gPressAt = 0;
// Passes after which a demo that never ended is stopped, failing the test.
constexpr int kPassCap = kFrames + 30;

void DemoKey(plat::Key key, bool down)
{
    plat::InputEvent e;
    e.kind = plat::InputEvent::Kind::Key;
    e.key = key;
    e.down = down;
    plat::DeliverInputEvent(e);
}

// After each update: what the skater shows; steering on the recorded run;
// at the end the run is stopped and saved.
void WatchDemo()
{
    const CPelko* s = GSkater[0];
    if (s == nullptr)
        return;
    int a[3] = {};
    if (gPlayback) {
        for (int i = 0; i < 3; i++)
            a[i] = ReplayStates[0].Angle[i];
    } else {
        Replay_MatrixToEuler(&s->mMatrix, &a[0], &a[1], &a[2]);
    }
    gPasses.push_back({s->mPos.vx >> 12, s->mPos.vy >> 12, s->mPos.vz >> 12, a[0], a[1], a[2]});
    const int n = int(gPasses.size());
    if (gPlayback) {
        // The demo plays its frames, then the replay ends in its menu, which
        // leaves the level.
        gModes.push_back(ReplayStates[0].VMode);
        gStates.push_back(FrontState);
        if (gPressKey != plat::KEY_UNKNOWN && (n == gPressAt || n == gPressAt + 1))
            DemoKey(gPressKey, n == gPressAt);
        gPoints.push_back(gCamPt.Choosers[0].Current);
        // The frame the pass before drew.
        for (int shot : kShots)
            if (n == shot + 1) {
                gHashes.push_back(SurfaceHash(lpPrimaryBuffer, 640, 480));
                if (const char* folder = std::getenv("CORVEL_FRAME_DUMP"))
                    DumpSurfacePng(lpPrimaryBuffer, 640, 480,
                                   std::string(folder) + "/replay_demo_" + std::to_string(shot) + ".png");
            }
        if (n == kPassCap)
            EndCode = ENDCODE_PLAYERQUIT;
        return;
    }
    if (n == 20)
        DemoKey(plat::KEY_Right, true);
    if (n == 40)
        DemoKey(plat::KEY_Right, false);
    if (n < kFrames)
        return;
    // As the end of the run stops the recording; then "Save Video To Disk".
    Replay_Stop(GSkater[0]);
    EXPECT_EQ(MMU_SaveReplayToDisk("demo.rec"), 0);
    EndCode = ENDCODE_PLAYERQUIT;
}

// The replay menu over a replay of the run: opened at the run's end (no
// contest runs and nothing was loaded, so it is the loaded replay's menu),
// "Full Replay" watched from it, then the menu again over the replay's last
// frame, where down twice reaches "Exit".
struct MenuPress {
    int opening; // the menu's first or second opening
    int after;   // passes after it
    plat::Key key;
    bool down;
};
constexpr MenuPress kMenuScript[] = {
    {1, 15, plat::KEY_Space, true}, {1, 16, plat::KEY_Space, false}, {2, 16, plat::KEY_Down, true},
    {2, 17, plat::KEY_Down, false}, {2, 18, plat::KEY_Down, true},   {2, 19, plat::KEY_Down, false},
    {2, 20, plat::KEY_Space, true}, {2, 21, plat::KEY_Space, false},
};
// Of each opening: the frame the pass before drew, the menu up.
constexpr int kMenuShot = 15;
constexpr int kMenuPassCap = 400;
int gOpenings = 0;
int gOpenedAt = 0;
bool gHighlightsShown = false;

void WatchMenu()
{
    const CPelko* s = GSkater[0];
    if (s == nullptr)
        return;
    gPasses.push_back({s->mPos.vx >> 12, s->mPos.vy >> 12, s->mPos.vz >> 12});
    const int n = int(gPasses.size());
    if (n == 20 || n == 40)
        DemoKey(plat::KEY_Right, n == 20);
    if (n == kFrames) {
        Replay_Stop(GSkater[0]);
        Front_SwitchOnVideoScreen();
    }
    const bool opened = FrontState == 16 && (gStates.empty() || gStates.back() != 16);
    gStates.push_back(FrontState);
    if (opened) {
        gOpenings++;
        gOpenedAt = n;
    }
    for (const MenuPress& p : kMenuScript)
        if (p.opening == gOpenings && n == gOpenedAt + p.after)
            DemoKey(p.key, p.down);
    if (gOpenings > 0 && n == gOpenedAt + kMenuShot) {
        gHashes.push_back(SurfaceHash(lpPrimaryBuffer, 640, 480));
        gHighlightsShown = FrontMenuReplayLoaded != nullptr && FrontMenuReplayLoaded->IsShown("Highlights");
        if (const char* folder = std::getenv("CORVEL_FRAME_DUMP"))
            DumpSurfacePng(lpPrimaryBuffer, 640, 480,
                           std::string(folder) + "/replay_menu_" + std::to_string(gOpenings) + ".png");
    }
    if (n == kMenuPassCap)
        EndCode = ENDCODE_PLAYERQUIT;
}

class ReplayDemo : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        WriteEndToEndFolder(dir_.path());
        fixture::WritePanelFiles(dir_.path() / "data");
        GLevel = 0;
        // Level 0 without its contest: the recording starts with the run,
        // with no heat intro first, and a replay's menu is the run's.
        std::copy(std::begin(LevelTable), std::end(LevelTable), levels_);
        levels_[0].Competition = 0;
        Level_SetTableForTest(levels_);
        Init_InstallServices();
        // The skater rides off on the Autokick.
        CareerSave.ControlOption[0] = 1;
        Main_SetUpdateHookForTest(WatchDemo);
    }
    void TearDown() override
    {
        Main_SetUpdateHookForTest(nullptr);
        gPasses.clear();
        gModes.clear();
        gPoints.clear();
        gHashes.clear();
        gStates.clear();
        gPressKey = plat::KEY_UNKNOWN;
        gPlayback = false;
        gOpenings = gOpenedAt = 0;
        gHighlightsShown = false;
        Init_Reset(0, 16);
        World_InstallServices(SWorldServices{});
        Level_SetTableForTest(nullptr);
        LevelTest::TearDown();
    }

    // The scripted run recorded and saved: what each pass showed. The file
    // goes to the data folder as "DemoA.rec".
    std::vector<std::vector<int>> RecordDemo()
    {
        Main_LaunchLevel(0);
        const std::vector<std::vector<int>> recorded = gPasses;
        gPasses.clear();
        dir_.write("data/DemoA.rec", dir_.read("demo.rec"));
        return recorded;
    }
    // A demo launch that plays "DemoA.rec".
    void PlayDemo()
    {
        gPasses.clear();
        gModes.clear();
        gStates.clear();
        gPlayback = true;
        DemoMode = 1;
        DemoFileName[4] = 'A';
        input_.Arm();
        Main_LaunchLevel(0);
        DemoMode = 0;
    }

    SLevelInfo levels_[kNumLevels] = {};
};

TEST_F(ReplayDemo, ARecordedRunSavedAndPlayedAsADemoGoesWhereItWent)
{
    const std::vector<std::vector<int>> recorded = RecordDemo();
    ASSERT_EQ(recorded.size(), size_t(kFrames));
    EXPECT_EQ(ReplayStates[0].FrameCount, kFrames);
    EXPECT_NE(recorded.front(), recorded.back()) << "the skater rides";
    EXPECT_NE(recorded[19][4], recorded[45][4]) << "and turns";
    ASSERT_EQ(dir_.read("demo.rec").size(), size_t(kReplayImageSize));

    PlayDemo();
    ASSERT_EQ(gPasses.size(), size_t(kFrames + 2));
    // A pass plays the frame the run showed as it began: one pass behind.
    for (size_t i = 0; i + 1 < kFrames; i++)
        EXPECT_EQ(gPasses[i + 1], recorded[i]) << "pass " << i;
    std::vector<int> modes(kFrames, 2);
    modes.push_back(0);
    modes.push_back(0);
    EXPECT_EQ(gModes, modes);
    // The replay camera takes the level's camera points: the fixed one by the
    // start, then the follow point down the lane. Golden frames: the skater
    // seen from the fixed point under the demo caption, turning; then from behind
    // at the follow point (the caption blinked off), the level's cone far off.
    EXPECT_EQ(gPoints.front(), 0);
    EXPECT_NE(std::find(gPoints.begin(), gPoints.end(), 1), gPoints.end());
    const std::vector<uint32_t> golden = {0x693a7a2eu, 0x5f0a9a2eu, 0x0d9e3621u};
    EXPECT_EQ(gHashes, golden) << std::hex << gHashes[0] << " " << gHashes[1] << " " << gHashes[2];
    // The replay's end opens the loaded replay's menu, which a demo leaves at
    // once: the level ends on the next pass.
    EXPECT_EQ(gStates[kFrames - 1], 0);
    EXPECT_EQ(gStates[kFrames], 16);
    EXPECT_EQ(gStates[kFrames + 1], 8);
    EXPECT_EQ(EndCode, ENDCODE_PLAYERQUIT);
    EXPECT_EQ(std::string(DemoFileName), "DemoB.rec");
}

} // namespace

TEST_F(ReplayDemo, AnyButtonOfTheListEndsTheDemoLikeCross)
{
    const std::vector<std::vector<int>> recorded = RecordDemo();
    ASSERT_EQ(recorded.size(), size_t(kFrames));
    constexpr int kPress = 10;
    const std::pair<const char*, plat::Key> buttons[] = {
        {"cross", plat::KEY_Space}, {"triangle", plat::KEY_V},  {"square", plat::KEY_C}, {"circle", plat::KEY_B},
        {"L1", plat::KEY_KP7},      {"L2", plat::KEY_KP1},      {"R1", plat::KEY_KP9},   {"R2", plat::KEY_KP3},
        {"left", plat::KEY_Left},   {"right", plat::KEY_Right}, {"up", plat::KEY_Up},    {"down", plat::KEY_Down},
        {"select", plat::KEY_O},
    };
    for (const auto& [name, key] : buttons) {
        SCOPED_TRACE(name);
        gPressKey = key;
        gPressAt = kPress;
        PlayDemo();
        // The next pass reads the press and still plays its frame; its menu
        // (the loaded replay's, which a demo leaves at once) ends the level
        // on the pass after.
        ASSERT_EQ(gPasses.size(), size_t(kPress + 2));
        EXPECT_EQ(gPasses[kPress], recorded[kPress - 1]);
        EXPECT_EQ(gModes[kPress], 2);
        EXPECT_EQ(gModes[kPress + 1], 0);
        EXPECT_EQ(gStates[kPress + 1], 8);
        EXPECT_EQ(EndCode, ENDCODE_PLAYERQUIT);
    }
}

TEST_F(ReplayDemo, TheReplayMenuOverTheReplayWatchesItAgainAndExits)
{
    Main_SetUpdateHookForTest(WatchMenu);
    Main_LaunchLevel(0);
    ASSERT_EQ(gOpenings, 2);
    // The run, the menu over it, then the replay from the level start.
    const int restart = kFrames + 16;
    ASSERT_GT(gPasses.size(), size_t(restart + kFrames));
    for (int i = 0; i + 1 < kFrames; i++)
        EXPECT_EQ(gPasses[size_t(restart + 1 + i)], gPasses[size_t(i)]) << "pass " << i;
    EXPECT_EQ(gOpenedAt, restart + kFrames + 1) << "the replay's end opens it again";
    EXPECT_TRUE(gHighlightsShown);
    // Golden frames: the menu ("Full Replay" selected, both prompts) over
    // the run's last frame darkened, then over the replay's, the world and
    // sky set up again by the restart point.
    ASSERT_EQ(gHashes.size(), 2u);
    const std::vector<uint32_t> golden = {0xe0441c99u, 0xc3a50550u};
    EXPECT_EQ(gHashes, golden) << std::hex << gHashes[0] << " " << gHashes[1];
    // "Exit": the fade to black over 32 passes, then the level is left.
    EXPECT_EQ(std::count(gStates.begin(), gStates.end(), 8), 32);
    EXPECT_EQ(gStates.back(), 8);
    EXPECT_EQ(EndCode, ENDCODE_PLAYERQUIT);
}
