// The front-end shell: its screen table, the music fade, the park editor's
// visit and the launch of a game.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/mem.h"
#include "base/pre.h"
#include "base/sfx.h"
#include "game/competition.h"
#include "game/front.h"
#include "game/front/frontend2.h"
#include "game/front/options.h"
#include "game/init.h"
#include "game/leveltable.h"
#include "game/park/leveleditor.h"
#include "game/main.h"
#include "pc/dplay.h"
#include "pc/netgame.h"
#include "pc/pad.h"
#include "pc/soundlib.h"
#include "pc/winmain.h"
#include "platform/input_events.h"
#include "runtime/globals.h"
#include "game/park/leveleditor.h"
#include "support/front_env.h"
#include "support/level_env.h"
#include "support/parkeditorfiles.h"
#include "support/parktheme.h"
#include "support/reset.h"
#include "support/sound_env.h"
#include "support/wav_writer.h"
#include "support/twod_env.h"
#include "world/m3d.h"
#include "world/spool.h"
#include "world/spooler.h"

namespace {

// ---- the screen table ---------------------------------------------------------

struct TableCase {
    const char* name;
    int screen;
    int result;
    int gameType = GAME_PRACTICE;
    bool network = false;
    bool host = false;
    bool playPark = false;
    int startScreen = 0;
    int controlRequest = 0, videoRequest = 0;
    int next;
    int gameTypeAfter = -1; // -1: not checked
};

TEST(FrontEnd2Table, TheNextScreenFollowsTheScreensResultAndTheShellsFlags)
{
    const TableCase cases[] = {
        {.name = "park editor", .screen = 0, .result = 34, .next = 5},
        {.name = "network play", .screen = 0, .result = 39, .next = 18},
        {.name = "single game", .screen = 0, .result = 40, .next = 1, .gameTypeAfter = GAME_SINGLE},
        {.name = "options", .screen = 0, .result = 43, .next = 16},
        {.name = "another code", .screen = 0, .result = 7, .next = 0},
        {.name = "skater select accepted", .screen = 1, .result = 0, .next = 2},
        {.name = "back in a contest", .screen = 1, .result = -1, .gameType = GAME_CONTEST, .next = 9},
        {.name = "back in a host's network game", .screen = 1, .result = -1, .network = true, .host = true, .next = 10},
        {.name = "back in a joiner's network game", .screen = 1, .result = -1, .network = true, .next = 18},
        {.name = "back otherwise", .screen = 1, .result = -1, .next = 0},
        {.name = "a joining machine", .screen = 1, .result = 0, .network = true, .next = 19},
        {.name = "a hosting machine", .screen = 1, .result = 0, .network = true, .host = true, .next = 2},
        {.name = "level chosen", .screen = 2, .result = 0, .next = 6},
        {.name = "level chosen, network", .screen = 2, .result = 0, .network = true, .next = 19},
        {.name = "back from the picker", .screen = 9, .result = -1, .next = 10},
        {.name = "contest picked", .screen = 9, .result = 1, .next = 1, .gameTypeAfter = GAME_CONTEST},
        {.name = "after a game: level select", .screen = 6, .result = 0, .startScreen = 1, .next = 2},
        {.name = "after a game: skater select", .screen = 6, .result = 0, .startScreen = 2, .next = 1},
        {.name = "after a game: again", .screen = 6, .result = 0, .startScreen = 6, .next = 6},
        {.name = "after a game: main menu", .screen = 6, .result = 0, .startScreen = 4, .next = 0},
        {.name = "after a park's game", .screen = 6, .result = 0, .playPark = true, .startScreen = 1, .next = 5},
        {.name = "park skated from the editor",
         .screen = 5,
         .result = 0,
         .playPark = true,
         .next = 6,
         .gameTypeAfter = GAME_SINGLE},
        {.name = "editor left", .screen = 5, .result = 0, .next = 0},
        {.name = "options, control request",
         .screen = 16,
         .result = 0,
         .controlRequest = 1,
         .videoRequest = 1,
         .next = 20},
        {.name = "options, display request", .screen = 16, .result = 0, .videoRequest = 1, .next = 17},
        {.name = "options, no request", .screen = 16, .result = 0, .next = 0},
        {.name = "display settings", .screen = 17, .result = -1, .next = 16},
        {.name = "network menu, host", .screen = 18, .result = 0, .host = true, .next = 10},
        {.name = "network menu, join", .screen = 18, .result = 0, .next = 1},
        {.name = "network menu, back", .screen = 18, .result = -1, .network = true, .next = 0},
        {.name = "connect", .screen = 19, .result = 0, .next = 6},
        {.name = "connect, the host's back", .screen = 19, .result = -1, .network = true, .host = true, .next = 2},
        {.name = "connect, a joiner's back", .screen = 19, .result = -1, .network = true, .next = 1},
        {.name = "control settings", .screen = 20, .result = -1, .next = 0},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetScope reset;
        FrontEnd2_Screen = 2; // as the skater select leaves it
        FrontEnd2_GameType = c.gameType;
        FrontEnd2_NetworkGame = c.network;
        gNetGame.host = c.host;
        FrontEnd2_PlayPark = c.playPark;
        FrontNextScreen = c.startScreen;
        Options_ControlRequest = c.controlRequest != 0;
        Options_VideoRequest = c.videoRequest != 0;
        EXPECT_EQ(FrontEnd2_NextScreen(c.screen, c.result), c.next);
        if (c.gameTypeAfter != -1) {
            EXPECT_EQ(FrontEnd2_GameType, c.gameTypeAfter);
        }
        // A request is taken when it is acted on; the control request first.
        if (c.screen == 16 && c.controlRequest) {
            EXPECT_TRUE(Options_VideoRequest);
        }
    }
}

TEST(FrontEnd2Table, FlagsTheScreensLeaveForTheGameAndTheSkaterSelect)
{
    ResetScope reset;
    FrontNextScreen = 2;
    FrontEnd2_NextScreen(6, 0);
    EXPECT_TRUE(FrontEnd2_ReturnToSkaterSelect);

    // A level chosen: the park is level 1.
    for (const int level : {0, 1}) {
        FrontEnd2_NextScreen(2, level);
        EXPECT_EQ(FrontEnd2_Level, level);
        EXPECT_EQ(PlayingEditedPark, level == 1 ? 1 : 0);
    }
    // The park skated from the editor is level 1, the generated park.
    FrontEnd2_PlayPark = true;
    FrontEnd2_NextScreen(5, 0);
    EXPECT_EQ(FrontEnd2_Level, 1);
    EXPECT_EQ(PlayingEditedPark, 1);
    FrontEnd2_PlayPark = false;
    FrontEnd2_NextScreen(5, 0);
    EXPECT_EQ(PlayingEditedPark, 0);
    // A park's game that ends clears the park flag, wherever the menus go
    // next; the park played again and the editor's own park keep it.
    struct ParkEnd {
        int startScreen;
        bool playPark;
        int next;
        int parkAfter;
    };
    for (const ParkEnd c : {ParkEnd{4, false, 0, 0},
                            {0, false, 0, 0},
                            {1, false, 2, 0},
                            {2, false, 1, 0},
                            {6, false, 6, 1},
                            {4, true, 5, 1}}) {
        SCOPED_TRACE(c.startScreen);
        PlayingEditedPark = 1;
        FrontEnd2_PlayPark = c.playPark;
        FrontNextScreen = c.startScreen;
        EXPECT_EQ(FrontEnd2_NextScreen(6, 0), c.next);
        EXPECT_EQ(PlayingEditedPark, c.parkAfter);
    }
    FrontEnd2_PlayPark = false;
    PlayingEditedPark = 0;
    // The multiplayer mode select hands its game type back.
    FrontEnd2_GameType = GAME_TAG;
    FrontEnd2_MultiGameType = GAME_CONTEST;
    EXPECT_EQ(FrontEnd2_NextScreen(10, 0), 7);
    EXPECT_EQ(FrontEnd2_GameType, GAME_CONTEST);
    // The contest picker's choice makes the stand-alone contest.
    FrontEnd2_NextScreen(7, 0);
    EXPECT_EQ(gCompetition.StandAlone, 1);
}

// ---- the screen table walked ------------------------------------------------------

// What a walk of the table holds at a screen: the shell's flags, the network
// layer's requests and session, and whether a level was chosen since the
// main menu (by the player, the editor's park or the host's options).
struct ShellPlace {
    int screen = FRONT_MAINMENU;
    int frontScreen = 0, returnScreen = 0, gameType = GAME_PRACTICE, multiGameType = 0, level = -1;
    bool network = false, playPark = false, host = false, join = false, inSession = false, chosen = false;

    auto key() const
    {
        return std::tuple(screen, frontScreen, returnScreen, gameType, multiGameType, level, network, playPark, host,
                          join, inSession, chosen);
    }
    static ShellPlace Now(int screen, bool chosen)
    {
        return {screen,
                FrontEnd2_Screen,
                FrontEnd2_ReturnScreen,
                FrontEnd2_GameType,
                FrontEnd2_MultiGameType,
                FrontEnd2_Level,
                FrontEnd2_NetworkGame,
                FrontEnd2_PlayPark,
                gNetGame.host,
                gNetGame.join,
                gNetGame.inSession,
                chosen};
    }
    void restore() const
    {
        FrontEnd2_Screen = frontScreen;
        FrontEnd2_ReturnScreen = returnScreen;
        FrontEnd2_GameType = gameType;
        FrontEnd2_MultiGameType = multiGameType;
        FrontEnd2_Level = level;
        FrontEnd2_NetworkGame = network;
        FrontEnd2_PlayPark = playPark;
        gNetGame.host = host;
        gNetGame.join = join;
        gNetGame.inSession = gNetGame.enabled = inSession;
    }
};

// One way a screen can end: what the screen itself leaves behind, and its
// result.
struct ScreenEnd {
    std::string name;
    int result;
    std::function<void(bool& chosen)> act = [](bool&) {};
};

std::vector<ScreenEnd> EndsOf(int screen)
{
    const ScreenEnd back{"back", -1};
    switch (screen) {
    case FRONT_MAINMENU:
        return {{"park editor", MAINMENU_PARK}, {"network", MAINMENU_NETWORK}, {"play", MAINMENU_SINGLE},
                {"options", MAINMENU_OPTIONS},  {"another code", 7},           back};
    case FRONT_PLAYSEL: {
        std::vector<ScreenEnd> ends{back};
        for (const int next : {FRONT_LEVELSEL, FRONT_EQUIPSELECT, FRONT_SKATEREDITOR, FRONT_STATEDIT, FRONT_TRICKSEL})
            ends.push_back({"on to " + std::to_string(next), 0, [next](bool&) { FrontEnd2_Screen = next; }});
        return ends;
    }
    case FRONT_LEVELSEL: {
        std::vector<ScreenEnd> ends{back};
        for (int level = 0; level < kNumLevels; level++)
            ends.push_back({"level " + std::to_string(level), level, [](bool& chosen) { chosen = true; }});
        return ends;
    }
    case FRONT_PARKEDITOR:
        return {{"left", 0, [](bool&) { FrontEnd2_PlayPark = false; }}, {"park skated", 0, [](bool& chosen) {
                                                                             FrontEnd2_PlayPark = true;
                                                                             chosen = true;
                                                                         }}};
    case FRONT_LAUNCH: {
        std::vector<ScreenEnd> ends;
        // The game names the screen after it; a network game ends its session.
        for (const int after : {0, 1, 2, 4, 6})
            ends.push_back({"then " + std::to_string(after), 0, [after](bool&) {
                                FrontNextScreen = after;
                                NETGAME_Shutdown();
                            }});
        return ends;
    }
    case FRONT_CONTEST:
    case FRONT_CONTEST + 1:
    case FRONT_CONTESTBACK: return {{"picked", 1}, back};
    case FRONT_MULTISEL: {
        std::vector<ScreenEnd> ends{back};
        for (const int game : {GAME_TRICK, GAME_GRAFFITI, GAME_TAG, GAME_CONTEST, GAME_HORSE})
            ends.push_back({"game " + std::to_string(game), 0, [game](bool&) { FrontEnd2_MultiGameType = game; }});
        return ends;
    }
    case FRONT_OPTIONS:
        return {{"control settings", 0, [](bool&) { Options_ControlRequest = true; }},
                {"display settings", 0, [](bool&) { Options_VideoRequest = true; }},
                back};
    case FRONT_NETCHOOSE:
        return {{"host", 1,
                 [](bool&) {
                     gNetGame.host = true;
                     gNetGame.join = false;
                     gNetGame.skipDialog = true;
                 }},
                {"join", 1,
                 [](bool&) {
                     gNetGame.host = false;
                     gNetGame.join = true;
                     gNetGame.skipDialog = true;
                 }},
                back};
    case FRONT_NETCONNECT: {
        // The menu opens a session either way; connected, a joining machine
        // has the host's level from its options.
        const auto open = [] { gNetGame.enabled = gNetGame.inSession = gNetGame.tcpipPrepared = true; };
        return {{"connected", 1,
                 [open](bool& chosen) {
                     open();
                     if (!gNetGame.host) {
                         FrontEnd2_Level = 0;
                         chosen = true;
                     }
                 }},
                {"back", -1, [open](bool&) { open(); }}};
    }
    default: return {{"done", 0}, back};
    }
}

// Every screen the shell reaches from a fresh start, with each of its ends:
// a launch, and a host's options, come only after a level of the table was
// chosen; a back-out goes back and never to a launch or a connection; a
// back-out of the connection closes its session; and back in the main menu
// from network play, nothing of it is left.
TEST(FrontEnd2Walk, EveryScreensEveryEndLaunchesOnlyAChosenLevelAndBacksOutBackwards)
{
    ResetScope reset;
    FrontEnd2_Level = GAutoLevel - 1; // as the shell's start leaves it
    std::vector<ShellPlace> todo{ShellPlace::Now(FRONT_MAINMENU, false)};
    std::set<decltype(todo[0].key())> seen;
    std::set<std::pair<int, int>> walked; // (screen, next) pairs taken
    int launches = 0, hostOptions = 0, networkBackOuts = 0;
    while (!todo.empty()) {
        const ShellPlace at = todo.back();
        todo.pop_back();
        if (!seen.insert(at.key()).second)
            continue;
        for (const ScreenEnd& end : EndsOf(at.screen)) {
            SCOPED_TRACE("screen " + std::to_string(at.screen) + ", " + end.name + (at.network ? ", network" : "") +
                         (at.host ? ", host" : ""));
            at.restore();
            NETGAME_Shutdown();
            if (at.inSession)
                gNetGame.inSession = gNetGame.enabled = true;
            FrontEnd2_PrepareScreen(at.screen);
            bool chosen = at.chosen && at.screen != FRONT_MAINMENU;
            end.act(chosen);
            const bool host = gNetGame.host;
            const int next = FrontEnd2_NextScreen(at.screen, end.result);
            walked.insert({at.screen, next});
            const bool inTable = FrontEnd2_Level >= 0 && FrontEnd2_Level < kNumLevels;
            if (next == FRONT_LAUNCH) {
                launches++;
                EXPECT_TRUE(chosen) << "a launch with no level chosen";
                EXPECT_TRUE(inTable) << FrontEnd2_Level;
            }
            if (next == FRONT_NETCONNECT && host) {
                hostOptions++;
                EXPECT_TRUE(chosen) << "a host connects with no level chosen";
                EXPECT_TRUE(inTable) << FrontEnd2_Level;
            }
            if (end.result == -1) {
                EXPECT_NE(next, FRONT_LAUNCH);
                EXPECT_NE(next, FRONT_NETCONNECT);
                if (at.network)
                    networkBackOuts++;
                switch (at.screen) {
                case FRONT_NETCHOOSE: EXPECT_EQ(next, FRONT_MAINMENU); break;
                case FRONT_PLAYSEL:
                    if (at.network && at.gameType != GAME_CONTEST) {
                        EXPECT_EQ(next, host ? FRONT_MULTISEL : FRONT_NETCHOOSE);
                    }
                    break;
                case FRONT_NETCONNECT:
                    EXPECT_EQ(next, host ? FRONT_LEVELSEL : FRONT_PLAYSEL);
                    EXPECT_FALSE(gNetGame.inSession);
                    EXPECT_FALSE(gNetGame.enabled);
                    break;
                default: break;
                }
                const bool leavesNetworkPlay = at.network && at.screen != FRONT_MAINMENU &&
                                               at.screen != FRONT_OPTIONS && at.screen != FRONT_VIDMENU &&
                                               at.screen != FRONT_CONTROLMENU;
                if (next == FRONT_MAINMENU && leavesNetworkPlay) {
                    // As after start-up: PLAY from here is a one-player game.
                    EXPECT_FALSE(FrontEnd2_NetworkGame);
                    EXPECT_FALSE(gNetGame.host || gNetGame.join || gNetGame.enabled || gNetGame.inSession ||
                                 gNetGame.skipDialog);
                }
            }
            todo.push_back(ShellPlace::Now(next, chosen));
        }
    }
    NETGAME_Shutdown();
    // Every screen of the table was reached, and the ways into a launch.
    for (const int screen : {0, 1, 2, 3, 5, 6, 7, 9, 10, 13, 14, 15, 16, 17, 18, 19, 20})
        EXPECT_TRUE(std::any_of(walked.begin(), walked.end(), [&](auto p) { return p.second == screen; })) << screen;
    for (const std::pair<int, int>& into : {std::pair{2, 6}, {5, 6}, {19, 6}, {6, 6}, {2, 19}, {1, 19}})
        EXPECT_EQ(walked.count(into), 1u) << into.first << " to " << into.second;
    EXPECT_GT(launches, 0);
    EXPECT_GT(hostOptions, 0);
    EXPECT_GT(networkBackOuts, 0);
}

// The session object the connection opened is closed by its back-out, and
// whatever network play set up by the back-out to the main menu.
TEST(FrontEnd2Walk, BackOutsCloseTheSessionObjectAndLeaveNoNetworkRequest)
{
    ResetScope reset;
    for (const bool host : {true, false}) {
        FrontEnd2_NetworkGame = true;
        gNetGame.host = host;
        gNetGame.join = !host;
        gNetGame.skipDialog = gNetGame.enabled = true;
        ASSERT_EQ(DPLAY_Create(DPLAY_Init()), DP_OK);
        DPLAY_ConnectTCPIP(DPLAY_Connection(), "127.0.0.1");
        gNetGame.tcpipPrepared = true;
        EXPECT_EQ(FrontEnd2_NextScreen(FRONT_NETCONNECT, -1), host ? FRONT_LEVELSEL : FRONT_PLAYSEL);
        EXPECT_EQ(DPLAY_Connection()->play, nullptr);
        EXPECT_FALSE(gNetGame.enabled || gNetGame.tcpipPrepared);
        // Still in network play, on its screens.
        EXPECT_TRUE(FrontEnd2_NetworkGame);
        EXPECT_EQ(gNetGame.host, host);

        ASSERT_EQ(DPLAY_Create(DPLAY_Init()), DP_OK);
        gNetGame.enabled = true;
        EXPECT_EQ(FrontEnd2_NextScreen(host ? FRONT_MULTISEL : FRONT_NETCHOOSE, -1), FRONT_MAINMENU);
        EXPECT_EQ(DPLAY_Connection()->play, nullptr);
        EXPECT_FALSE(FrontEnd2_NetworkGame || gNetGame.host || gNetGame.join || gNetGame.enabled ||
                     gNetGame.skipDialog);
    }
}

// Automatic testing launches a level of the table from any start level the
// command line gave.
TEST(FrontEnd2Walk, TheAutomaticTestLaunchesALevelOfTheTable)
{
    for (const int start : {-2, -1, 0, 1, 4, 200}) {
        for (const int players : {1, 2}) {
            ResetScope reset;
            FrontEnd2_Level = start;
            gCmdSwitch.numPlayers = players;
            FrontEnd2_AutoTestPass();
            EXPECT_EQ(FrontEnd2_Screen, FRONT_LAUNCH);
            EXPECT_GE(FrontEnd2_Level, 0) << start;
            EXPECT_LT(FrontEnd2_Level, kNumLevels) << start;
            EXPECT_EQ(FrontEnd2_NetworkGame, players == 2);
        }
    }
}

// ---- music ----------------------------------------------------------------------

struct MusicCalls : SFXSink {
    int PlayX(int id, short volume, int) override
    {
        played.push_back({id, volume});
        return nextHandle++;
    }
    void SetVolume(int handle, int left, int right) override
    {
        EXPECT_EQ(left, right);
        volumes.push_back({handle, left});
    }
    void Stop(int handle) override { stopped.push_back(handle); }
    std::vector<std::pair<int, int>> played, volumes;
    std::vector<int> stopped;
    int nextHandle = 5;
};

class FrontEnd2Music : public ::testing::Test {
protected:
    void SetUp() override { SFX_SetSinkForTest(&sound_); }
    void TearDown() override { SFX_SetSinkForTest(nullptr); }
    ResetScope reset_;
    MusicCalls sound_;
};

TEST_F(FrontEnd2Music, RisesBy136AStepToFullIn121StepsThenFadesOutAndStops)
{
    FrontEnd2_MusicHandle = 9;
    FrontEnd2_MusicVolume = 0;
    FrontEnd2_MusicTarget = 16384;
    for (int i = 0; i < 125; i++)
        FrontEnd2_UpdateMusicLoop();
    ASSERT_EQ(sound_.volumes.size(), 121u);
    for (size_t i = 0; i < 120; i++)
        EXPECT_EQ(sound_.volumes[i], std::make_pair(9, int(i + 1) * 136));
    EXPECT_EQ(sound_.volumes.back().second, 16384) << "the last step is held to the target";
    EXPECT_TRUE(sound_.stopped.empty());

    sound_.volumes.clear();
    FrontEnd2_MusicTarget = 0;
    for (int i = 0; i < 121; i++)
        FrontEnd2_UpdateMusicLoop();
    ASSERT_EQ(sound_.volumes.size(), 121u);
    EXPECT_EQ(sound_.volumes.front().second, 16384 - 136);
    EXPECT_EQ(sound_.volumes.back().second, 0);
    EXPECT_TRUE(sound_.stopped.empty()) << "stopped on the step after it reached 0";
    FrontEnd2_UpdateMusicLoop();
    EXPECT_EQ(sound_.stopped, std::vector<int>{9});
    EXPECT_EQ(FrontEnd2_MusicHandle, kNoMusic);
    // Without a voice nothing happens.
    FrontEnd2_MusicTarget = 16384;
    FrontEnd2_UpdateMusicLoop();
    EXPECT_EQ(sound_.volumes.size(), 121u);
}

// On the mixer's output: the music starts at the bottom of its range (a
// hundredth of full), rises step by step to full, and once faded out is
// silent and stopped; the voice is a loop of a constant 10000 in slot 0, a
// voice like any other.
TEST(FrontEnd2MusicMixed, RisesToFullOnTheMixersOutputAndFallsSilentWhenFadedOut)
{
    SoundEnv env;
    wavw::Format f;
    f.rate = 44100;
    env.writeWav("music", wavw::Wav(f, wavw::Pcm16Repeat(10000, 4000)));
    const int slot = SOUNDLIB_LoadWav(env.soundPath("music").c_str());
    ASSERT_EQ(slot, 0);
    SoundEffectMap[157] = slot;
    SoundSlots[slot].state |= SOUNDSLOT_LOOPS;

    FrontEnd2_MusicVolume = 0;
    FrontEnd2_MusicTarget = 16384;
    FrontEnd2_MusicHandle = SFX_PlayX(157, 0, 0);
    ASSERT_EQ(FrontEnd2_MusicHandle, slot);
    int level = SoundEnv::mixLeft(1).at(0);
    EXPECT_LE(level, 100) << "starts at a hundredth at most";
    for (int step = 1; step <= 121; step++) {
        FrontEnd2_UpdateMusicLoop();
        const int now = SoundEnv::mixLeft(1).at(0);
        ASSERT_GE(now, level) << "step " << step;
        level = now;
    }
    EXPECT_EQ(level, 10000) << "full after 121 steps";

    FrontEnd2_MusicTarget = 0;
    for (int step = 1; step <= 121; step++) {
        FrontEnd2_UpdateMusicLoop();
        const int now = SoundEnv::mixLeft(1).at(0);
        ASSERT_LE(now, level) << "step " << step;
        level = now;
    }
    EXPECT_EQ(level, 0) << "silent at 0";
    FrontEnd2_UpdateMusicLoop();
    EXPECT_EQ(FrontEnd2_MusicHandle, kNoMusic);
    EXPECT_EQ(SoundSlots[slot].state & SOUNDSLOT_PLAYING, 0) << "stopped";
}

// The park editor's visit fades the music out and starts it again, from the
// volume the fade reached, after the editor; never with two voices. The
// editor is left through its menu: start, "EXIT EDITOR", "YES".
class FrontEnd2Visit : public FrontScreenTest {
protected:
    void SetUp() override
    {
        FrontScreenTest::SetUp();
        SFX_SetSinkForTest(&sound_);
        fixture::WriteParkEditorFiles(dir_.path() / "data");
        Spool_Init();
        LevelEditor_AllocMap();
    }
    void TearDown() override
    {
        SFX_SetSinkForTest(nullptr);
        Spool_ClearAll();
        FrontScreenTest::TearDown();
    }
    MusicCalls sound_;
};

TEST_F(FrontEnd2Visit, TheParkEditorRestartsTheMusicFromTheVolumeReachedStoppingTheOldVoice)
{
    uint32_t at = 3;
    keys_.tap(at, plat::KEY_P);
    for (int i = 0; i < 7; i++)
        keys_.tap(at += 3, plat::KEY_Down);
    keys_.tap(at += 3, plat::KEY_Return);
    keys_.tap(at += 3, plat::KEY_Up);
    keys_.tap(at += 3, plat::KEY_Return);
    FrontEnd2_MusicHandle = 3;
    FrontEnd2_MusicVolume = 4000;
    FrontEnd2_MusicTarget = 16384;
    FrontEnd2_RunScreen(5);
    EXPECT_EQ(sound_.stopped, std::vector<int>{3});
    // The music started once, after the editor, from where the editor's
    // frames had faded it; the rest are the menu's sounds.
    std::vector<std::pair<int, int>> music;
    for (const auto& p : sound_.played)
        if (p.first == 157)
            music.push_back(p);
    ASSERT_EQ(music.size(), 1u);
    EXPECT_EQ(sound_.played.back().first, 157);
    EXPECT_LT(music[0].second, 4000);
    EXPECT_EQ(FrontEnd2_MusicHandle, sound_.nextHandle - 1);
    EXPECT_EQ(FrontEnd2_MusicTarget, 16384);
}

// ---- the launch ----------------------------------------------------------------

std::vector<int> gPlayersInGame;
void EndTheGame()
{
    gPlayersInGame.push_back(GNumberOfPlayers);
    EndCode = ENDCODE_PLAYERQUIT;
}

class FrontEnd2Launch : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        SFX_SetSinkForTest(&sound_);
        Main_SetUpdateHookForTest(EndTheGame);
        gPlayersInGame.clear();
    }
    void TearDown() override
    {
        SFX_SetSinkForTest(nullptr);
        PRE_DeleteManager();
        SpoolManager_Delete();
        LevelTest::TearDown();
    }
    MusicCalls sound_;
};

TEST_F(FrontEnd2Launch, LogsTheGameRebuildsBothManagersAndRestartsTheMusicFromSilence)
{
    struct Case {
        int game;
        int players;
    };
    for (const Case c : {Case{GAME_SINGLE, 1}, Case{GAME_CAREER, 1}, Case{GAME_TAG, 2}}) {
        SCOPED_TRACE(c.game);
        PRE_CreateManager();
        SpoolManager_Create();
        // An archive the menus had loaded goes with the old manager.
        gPREManager->Adopt(Mem_New(64, 1, 1, nullptr), "player.pre");
        FrontEnd2_MusicHandle = 4;
        sound_ = {};
        gPlayersInGame.clear();
        input_.Arm();
        FrontEnd2_LaunchGame(0, c.game);
        EXPECT_NE(log().find("Launch the game 0 " + std::to_string(c.game) + "\n"), std::string::npos);
        ASSERT_FALSE(gPlayersInGame.empty());
        EXPECT_EQ(gPlayersInGame.front(), c.players);
        EXPECT_EQ(GGame, c.game);
        // Rebuilt after the game: a new archive manager, a spool manager.
        ASSERT_NE(gPREManager, nullptr);
        EXPECT_FALSE(gPREManager->IsLoaded("player.pre"));
        EXPECT_NE(pSpoolManager, nullptr);
        // The level's clean-up took the old voice; the music starts anew.
        EXPECT_EQ(std::count(sound_.stopped.begin(), sound_.stopped.end(), 4), 0);
        ASSERT_FALSE(sound_.played.empty());
        EXPECT_EQ(sound_.played.back(), std::make_pair(157, 0));
        EXPECT_EQ(FrontEnd2_MusicHandle, sound_.nextHandle - 1);
        EXPECT_EQ(FrontEnd2_MusicVolume, 0);
        EXPECT_EQ(FrontEnd2_MusicTarget, 16384);
        PRE_DeleteManager();
        SpoolManager_Delete();
    }
}

// Back from a game, Escape is the back button (triangle) again, not start.
TEST_F(FrontEnd2Launch, AfterTheGameEscapeIsTheBackButtonAgain)
{
    FrontEnd2_LaunchGame(0, GAME_SINGLE);
    plat::InputEvent e;
    e.kind = plat::InputEvent::Kind::Key;
    e.key = plat::KEY_Escape;
    e.down = true;
    plat::DeliverInputEvent(e);
    Pad_Update();
    EXPECT_TRUE(Pad[0].Triangle.IsDown);
    EXPECT_FALSE(Pad[0].Start.IsDown);
}

// "Custom Park": level 1 with the custom park set is generated from the park
// map and theme 0, played with the park's gap rows, and let go afterwards.
TEST_F(FrontEnd2Launch, TheCustomParkIsGeneratedPlayedAndLetGo)
{
    fixture::WriteParkTheme(dir_, 1, 1);
    LevelEditor_AllocMap();
    PRE_CreateManager();
    SpoolManager_Create();
    PlayingEditedPark = 1; // the shell's custom park flag
    input_.Arm();
    FrontEnd2_LaunchGame(1, GAME_SINGLE);
    const std::string text = log();
    EXPECT_NE(text.find("Launch the game 1 3\n"), std::string::npos);
    const size_t init = text.find("Doing Map Init, GenerateThemeNumber = 0\n");
    const size_t restart = text.find("restart point at 12,5,12,1\n");
    const size_t done = text.find("not .... ENDCODE_TWEAKJUMP, exiting LaunchGame\n");
    ASSERT_NE(init, std::string::npos) << text;
    ASSERT_NE(restart, std::string::npos);
    EXPECT_LT(init, restart);
    EXPECT_LT(restart, done);
    EXPECT_EQ(pGapTable, ParkGapTable);
    EXPECT_EQ(ParkLevelRegion, -1);
    EXPECT_EQ(pColourTable, nullptr);
    EXPECT_LT(Spool_FindRegion("edit"), 0);
    PlayingEditedPark = 0;
}

TEST_F(FrontEnd2Launch, AHardCleanupLeavesNoMusicVoiceHeld)
{
    FrontEnd2_MusicHandle = 6;
    Init_Cleanup(0);
    EXPECT_EQ(FrontEnd2_MusicHandle, kNoMusic);
}

} // namespace
