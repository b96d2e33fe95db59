// The replay menus as the frame drawing runs them: which menu a replay's end
// opens, each entry and the back button, the two-player menus without
// highlights, a demo leaving at once, "Save Video To Disk" writing its file or
// keeping the menu when it cannot, and the replay restart on the built-in levels.
#include "game/replaymenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "game/front/mmu.h"
#include "base/sfx.h"
#include "game/front.h"
#include "game/frontmenu.h"
#include "game/leveltable.h"
#include "game/main.h"
#include "game/replay.h"
#include "pc/pad.h"
#include "render/fade.h"
#include "render/message.h"
#include "runtime/globals.h"
#include "runtime/standin.h"
#include "support/fntfile.h"
#include "support/logfile.h"
#include "support/menu_env.h"
#include "world/objects/trig.h"
#include "world/services.h"
#include "world/skater/pelko.h"

namespace {

// Fixture for the replay menu tests. Each test starts as a one-player single game with the menus
// built, then drives them frame by frame through the helpers below.
class ReplayMenu : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        GGame = GAME_SINGLE;
        GNumberOfPlayers = 1;
        Front_InitMenus();
    }
    void TearDown() override
    {
        // Runs after every test, also those that never call Replay_Init, so Replay_Free has to
        // cope with nothing set up. It goes before the base teardown, the reverse of the setup
        // order.
        Replay_Free();
        MenuTest::TearDown();
    }

    // One frame of the menus as the frame drawing runs them.
    static void Frame()
    {
        Db_FlipClear();
        Front_Update();
        Front_Draw();
    }
    static void Frames(int n)
    {
        for (int i = 0; i < n; i++)
            Frame();
    }
    // Takes a pointer to the button's member, so one helper serves Cross and Triangle. The press
    // uses up a frame itself, which counts wherever a test counts frames.
    static void Tap(SButton SControl::*button)
    {
        (Pad[0].*button).Triggered = 1;
        Frame();
    }
    // The menu of `state` opened by a replay's end, past the frames it waits
    // before it takes input, on `entry`.
    static void OpenOn(int state, const char* entry)
    {
        FrontMenu* menu = state == 26 ? FrontMenuReplayContest : FrontMenuReplayLoaded;
        // The entry is picked before the menu opens, and the tests rely on opening to keep that
        // selection.
        menu->Select(menu->Find(entry));
        Front_SetState(state);
        Front_SwitchOn();
        // Ten frames draw nothing and the eleventh still only counts, so a Tap after this lands on
        // the twelfth, the first frame to take input.
        Frames(11);
    }
};

} // namespace

TEST_F(ReplayMenu, AReplaysEndOpensTheMenuOfWhereTheReplayCameFrom)
{
    struct Case {
        const char* name;
        int game;
        int loadedPlayers; // of GReplayInfo: negative once a demo start took it
        int state;
    };
    // A career on level 0, the contest level, is a contest.
    const Case cases[] = {
        {"a contest's heat", GAME_CAREER, 0, 26},
        {"a demo", GAME_SINGLE, -1, 16},
        {"a demo of a contest", GAME_CAREER, -2, 16},
        {"a loaded replay", GAME_CAREER, 1, 16},
        // Nothing loaded and no contest: a menu still opens, with a way out.
        {"neither", GAME_SINGLE, 0, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GGame = c.game;
        GReplayInfo.Players = c.loadedPlayers;
        // Back to no menu and unpaused, so each case is a first opening; the check after the loop
        // expects no "called twice" line from these.
        Front_SetState(0);
        GPaused = 0;
        // Any count but zero, so that the reset to 0 shows.
        FrontStateFrames = 5;
        sounds_.played.clear();
        Front_SwitchOnVideoScreen();
        EXPECT_EQ(FrontState, c.state);
        EXPECT_EQ(GPaused.load(), 1);
        EXPECT_EQ(FrontStateFrames, 0);
        EXPECT_EQ(sounds_.played, (std::vector<std::pair<int, int>>{{2, 4096}}));
    }
    EXPECT_EQ(ReadTestLog().find("called twice"), std::string::npos);
    // The last case left its menu open, so this second call is the one that must be logged,
    // without upsetting the state.
    Front_SwitchOnVideoScreen();
    EXPECT_NE(ReadTestLog().find("Front_SwitchOnVideoScreen(2) called twice"), std::string::npos);
    EXPECT_EQ(FrontState, 16) << "and goes on";
}

TEST_F(ReplayMenu, CrossDuringPlaybackStopsItUnpausedAndOpensTheMenu)
{
    NewSkater();
    Replay_Init();
    // Playback mode, segment and both flags start at values other than zero, so each one found at
    // 0 below was cleared by the single press.
    ReplayStates[0].VMode = 2;
    GReplaySegment = 3;
    GReplayPaused = 1;
    GFrozen = 1;
    Tap(&SControl::Cross);
    EXPECT_EQ(ReplayStates[0].VMode, 0);
    EXPECT_EQ(GReplaySegment, 0);
    EXPECT_EQ(GReplayPaused, 0) << "the next replay does not start paused";
    EXPECT_EQ(GFrozen.load(), 0);
    EXPECT_EQ(FrontState, 16);
    EXPECT_EQ(GPaused.load(), 1);
}

TEST_F(ReplayMenu, TheEntriesAndBack)
{
    struct Case {
        int state;
        const char* entry; // null: back
        int next;
        // Expected GReplaySegment after an entry: -1 for the full replay, 1 for the highlights, 0
        // when leaving playback. Rows for back do not use it, as back must leave the segment
        // alone.
        int segment;
        int endCode;
        bool modesReset;
        bool fade;
    };
    const Case cases[] = {
        {16, "Full Replay", 0, -1, ENDCODE_TWEAKJUMP, false, true},
        {16, "Highlights", 0, 1, ENDCODE_TWEAKJUMP, false, true},
        {16, "Exit", 8, 0, ENDCODE_NONE, true, true},
        {16, nullptr, 8, 0, ENDCODE_NONE, true, false},
        {26, "Full Replay", 0, -1, ENDCODE_TWEAKJUMP, false, true},
        {26, "Highlights", 0, 1, ENDCODE_TWEAKJUMP, false, true},
        {26, "Save Replay", 18, 0, ENDCODE_NONE, false, true},
        {26, "Return to competition", 25, 0, ENDCODE_NONE, true, true},
        {26, nullptr, 25, 0, ENDCODE_NONE, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + " " + (c.entry != nullptr ? c.entry : "back"));
        // A fade begun by the case before would otherwise still count as running in the
        // Fade_IsDone check.
        Fade_Clear();
        EndCode = ENDCODE_NONE;
        // No entry sets 4, so finding it afterwards proves that back left the segment untouched.
        GReplaySegment = 4;
        // Parked on another entry, so that "Next Heat" below shows the selection was moved on the
        // way to state 25.
        FrontMenuHeat->Select(FrontMenuHeat->Find("Quit"));
        // As if a replay were still running, to see the modes reset.
        ReplayStates[0].VMode = ReplayStates[1].VMode = 2;
        OpenOn(c.state, c.entry != nullptr ? c.entry : "Full Replay");
        // Cleared after opening, so the first sound recorded belongs to the press.
        sounds_.played.clear();
        calls_.clear();
        Tap(c.entry != nullptr ? &SControl::Cross : &SControl::Triangle);
        EXPECT_EQ(FrontState, c.next);
        EXPECT_EQ(GReplaySegment, c.entry != nullptr ? c.segment : 4);
        EXPECT_EQ(EndCode, c.endCode);
        EXPECT_EQ(GPaused.load(), c.next == 0 ? 0 : 1);
        // Holds only when both players' modes are 0; one mode still at 2 counts as not reset.
        EXPECT_EQ(ReplayStates[0].VMode == 0 && ReplayStates[1].VMode == 0, c.modesReset);
        EXPECT_EQ(Fade_IsDone() == 0, c.fade) << "a fade to black on select";
        ASSERT_FALSE(sounds_.played.empty());
        EXPECT_EQ(sounds_.played.front(), (std::pair<int, int>{c.entry != nullptr ? 5 : 2, 8192}));
        if (c.next == 25) {
            EXPECT_STREQ(FrontMenuHeat->GetCurrentText(), "Next Heat");
        }
        if (c.next == 18) {
            // The card screen scans for ever with no card layer; back comes
            // back to the menu.
            ASSERT_NE(MMU_CurrentScreen(), nullptr);
            Frame();
            EXPECT_EQ(FrontState, 18);
            Tap(&SControl::Triangle);
            EXPECT_EQ(FrontState, 26);
            EXPECT_EQ(MMU_CurrentScreen(), nullptr);
        }
    }
}

TEST_F(ReplayMenu, WatchingSortsTheHighlightsAndTheMenuWaitsTenFrames)
{
    SReplayState& a = ReplayStates[0];
    // With 300 frames the last index is 299, so the highlight 200 to 320 is cut to 200 to 299. The
    // one starting at 10 then sorts ahead of it.
    a.FrameCount = 300;
    a.Highlights[0] = {200, 320, 50};
    a.Highlights[1] = {10, 40, 90};
    FrontMenuReplayLoaded->Select(0);
    Front_SwitchOnVideoScreen();
    Frames(10);
    Tap(&SControl::Cross);
    EXPECT_EQ(FrontState, 16) << "the eleventh frame still only counts";
    Tap(&SControl::Cross);
    EXPECT_EQ(FrontState, 0);
    EXPECT_EQ(a.Highlights[0].Start, 10) << "by start";
    EXPECT_EQ(a.Highlights[1].End, 299) << "ends inside the recording";
}

TEST_F(ReplayMenu, TwoPlayersAreNotOfferedHighlights)
{
    for (const int state : {16, 26}) {
        FrontMenu* menu = state == 26 ? FrontMenuReplayContest : FrontMenuReplayLoaded;
        // Counts include "Highlights", so two players see 4 and 2.
        const int entries = state == 26 ? 5 : 3;
        // Two players come first, so the one-player pass also proves that the hidden entry
        // returns.
        for (const int players : {2, 1}) {
            SCOPED_TRACE(std::to_string(state) + ", players " + std::to_string(players));
            GNumberOfPlayers = players;
            // Left on "Highlights" by an earlier one-player menu.
            menu->Select(menu->Find("Highlights"));
            Front_SetState(state);
            Front_SwitchOn();
            Frames(10);
            EXPECT_TRUE(overlay().empty()) << "nothing drawn for ten frames";
            Frame();
            EXPECT_FALSE(overlay().empty());
            EXPECT_EQ(menu->IsShown("Highlights"), players == 1);
            const int shown = players == 1 ? entries : entries - 1;
            EXPECT_EQ(int(Shown(menu).size()), shown);
            // Rows are 22 apart on a height of 240. Five entries give (240 - 88) / 2 = 76, four
            // give 87, three give 98 and two give 109.
            EXPECT_EQ(menu->mTop, (240 - 22 * (shown - 1)) / 2) << "centred on what it shows";
            Frame();
            EXPECT_EQ(menu->IsCurrent("Highlights"), players == 1) << "the selection moves off a hidden entry";
        }
    }
}

TEST_F(ReplayMenu, ADemoLeavesTheLevelFromTheLoadedReplaysMenu)
{
    DemoMode = 1;
    GReplayInfo.Players = -1;
    ReplayStates[0].VMode = 2;
    Front_SwitchOnVideoScreen();
    ASSERT_EQ(FrontState, 16);
    // No button is pressed: the demo's menu moves on to state 8 by itself in its first frame.
    Frame();
    EXPECT_EQ(FrontState, 8) << "at once, without the menu's ten frames";
    EXPECT_EQ(ReplayStates[0].VMode, 0);
    EXPECT_EQ(EndCode, ENDCODE_NONE);
    Frame();
    EXPECT_EQ(EndCode, ENDCODE_PLAYERQUIT) << "no fade to wait for";
    EXPECT_EQ(FrontState, 0);
    DemoMode = 0;
}

TEST_F(ReplayMenu, SaveVideoToDiskWritesTheReplayAndLeavesTheLevel)
{
    Replay_Init();
    // Small enough to fit in one byte, so the file's first byte can be compared with it directly.
    ReplayStates[0].FrameCount = 77;
    OpenOn(26, "Save Video To Disk");
    Tap(&SControl::Cross);
    EXPECT_EQ(FrontState, 8);
    const std::string file = dir_.read("demo.rec");
    // An assertion that stops the test, so that file[0] is not read from an empty string.
    ASSERT_EQ(file.size(), size_t(kReplayImageSize));
    EXPECT_EQ(uint8_t(file[0]), 77) << "its header built";
    // The fade holds the level for 31 frames after the press; the 32nd sets the end code.
    Frames(31);
    EXPECT_EQ(EndCode, ENDCODE_NONE) << "the fade to black first";
    Frame();
    EXPECT_EQ(EndCode, ENDCODE_PLAYERQUIT);
}

// A save that cannot be made is not taken for one: the menu stays.
TEST_F(ReplayMenu, AFailedSaveToDiskKeepsTheMenuOpen)
{
    Replay_Init();
    // A directory already holding the name makes creating the file fail.
    std::filesystem::create_directory(dir_.path() / "demo.rec");
    OpenOn(26, "Save Video To Disk");
    Tap(&SControl::Cross);
    EXPECT_EQ(FrontState, 26);
    EXPECT_EQ(GPaused.load(), 1);
    EXPECT_NE(ReadTestLog().find("Could not create demo.rec"), std::string::npos);
    // Longer than the 32 frames a successful save takes to leave, so a late exit would show here.
    Frames(40);
    EXPECT_EQ(EndCode, ENDCODE_NONE);
    EXPECT_EQ(FrontState, 26);
}

TEST_F(ReplayMenu, TheReplayRestartMovesNobodyOnAnyLevelOfTheTable)
{
    // A second table in which each level is a contest, copied from level 0, so the restart is
    // tried on contest levels at every index used below.
    SLevelInfo contests[kNumLevels] = {};
    for (SLevelInfo& l : contests) {
        l = LevelTable[0];
        l.Competition = 1;
    }
    // The cast gives both list elements the same pointer type, which the braced list needs to
    // deduce its own.
    for (const SLevelInfo* table : {LevelTable, static_cast<const SLevelInfo*>(contests)}) {
        gLevelTable.pLevels = table;
        for (const int level : {0, 1, 2, 5}) {
            SCOPED_TRACE(level);
            GLevel = level;
            // A restart other than 0, so that either a reset or a move would be noticed.
            CurrentRestart = 3;
            calls_.clear();
            Front_ReplayRestart();
            EXPECT_EQ(CurrentRestart, 3);
            EXPECT_EQ(count("Trig_DoRestart"), 0);
        }
    }
    // The contest table is local to this test, so the global pointer must be put back before the
    // array goes away.
    gLevelTable.pLevels = LevelTable;
    EXPECT_EQ(ReadTestLog().find("Restart point"), std::string::npos);
}
