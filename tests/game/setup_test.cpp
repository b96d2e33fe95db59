// Game set-up: the skaters of a run with their cameras and boards, the per-run
// initialisation, and the level start's choice between recording, an attract
// demo and a saved replay (which this build does not play).
#include <gtest/gtest.h>

#include "pc/netgame.h"
#include "world/skater/trick.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "runtime/globals.h"
#include "pc/pad.h"
#include "base/mem.h"
#include "base/utils.h"
#include "game/competition.h"
#include "game/tag.h"
#include "game/custom/customskater.h"
#include "game/front/rfront.h"
#include "game/career.h"
#include "game/init.h"
#include "game/leveltable.h"
#include "game/main.h"
#include "game/player.h"
#include "game/replay.h"
#include "world/objects/camera.h"
#include "world/objects/ob.h"
#include "pc/d3dinit.h"
#include "pc/d3dtimer.h"
#include "platform/window.h"
#include "render/db.h"
#include "render/font.h"
#include "render/message.h"
#include "world/spool.h"
#include "world/skater/pelko.h"
#include "support/logfile.h"
#include "support/bytes.h"
#include "support/fntfile.h"
#include "support/paletted.h"
#include "support/level_env.h"
#include "support/pngdump.h"
#include "support/psxfile.h"
#include "support/surface_pixels.h"

using namespace fixture;

namespace {

class SetupTest : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        // Nothing here waits at a loading screen.
        input_.Disarm();
    }
    void TearDown() override
    {
        CareerSave.ChosenBoard[0] = CareerSave.ChosenBoard[1] = 0;
        LevelTest::TearDown();
    }
    // A fresh run within the test (the game heap stays).
    static void fresh()
    {
        Init_KillAllObjects();
        Globals_ResetForTest();
        Main_ResetForTest();
        Replay_ResetForTest();
    }
    // A fresh attract demo of `players` players, its replay buffers made.
    static void freshDemo(int players)
    {
        fresh();
        DemoMode = 1;
        GNumberOfPlayers = players;
        Replay_Init();
    }
    static int skaters()
    {
        int n = 0;
        for (CBody* b = MechList; b != nullptr; b = static_cast<CBody*>(b->mNextItem))
            ++n;
        return n;
    }
};

// ---- skater creation -------------------------------------------------------------------

TEST_F(SetupTest, SkatersOfTheRunByPlayersGameAndHorseTurn)
{
    struct Case {
        const char* name;
        int players;
        int game;
        int horsePlayer;
        std::vector<int> ids; // skater id of each skater created
    };
    // Player 1 rides skater 2 (stance 0: mirrored animations), player 2 skater 5.
    const Case cases[] = {
        {"one player", 1, GAME_SINGLE, 0, {2}},
        {"two players each get a skater", 2, GAME_TRICK, 0, {2, 5}},
        {"horse, first player's turn", 2, GAME_HORSE, 0, {2}},
        {"horse, second player's turn", 2, GAME_HORSE, 1, {5}},
        {"two players in a contest", 2, GAME_CONTEST, 0, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        calls_.clear();
        PlayerSkater[0] = 2;
        PlayerSkater[1] = 5;
        PlayerCustomSlot[0] = 0;
        PlayerCustomSlot[1] = 1;
        GNumberOfPlayers = c.players;
        GGame = c.game;
        gCompetition.StandAlone = c.game == GAME_CONTEST ? 1 : 0;
        GHorsePlayer = c.horsePlayer;
        const int setUpBefore = Occurrences(log(), "NETGAME_SetupPlayer ");
        Main_CreateSkaters();

        ASSERT_EQ(skaters(), int(c.ids.size()));
        EXPECT_EQ(GSkater[1] == nullptr, c.ids.size() == 1);
        for (size_t i = 0; i < c.ids.size(); i++) {
            SCOPED_TRACE(i);
            CPelko* s = GSkater[i];
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->mSkater, c.ids[i]);
            EXPECT_EQ(s->mCustomSlot, c.ids[i] == 5 ? 1 : 0);
            EXPECT_EQ(s->mPadNumber, int(i));
            EXPECT_EQ(s->mpPad, &Pad[i]);
            EXPECT_EQ((s->mExtraFlags & EXTRAFLAGS_FLIPANIM) != 0, SkaterTable[c.ids[i]].Stance == 0);
            ASSERT_NE(s->mpCamera, nullptr);
            EXPECT_EQ(s->mpCamera->mpTripod, s);
            // The camera's player is the one whose pad the skater reads.
            EXPECT_EQ(s->mpCamera->mPlayer, int(i));
            // The contest game (the stand-alone contest) is an active
            // competition: its intro starts.
            EXPECT_EQ(s->mpCamera->mMode, c.game == GAME_CONTEST ? CAMERAMODE_COMPETITIONINTRO : CAMERAMODE_NORMAL);
        }
        if (c.ids.size() == 2) {
            EXPECT_EQ(GSkater[0]->mpOtherPelko, GSkater[1]);
            EXPECT_EQ(GSkater[1]->mpOtherPelko, GSkater[0]);
        } else {
            EXPECT_EQ(GSkater[0]->mpOtherPelko, nullptr);
        }
        EXPECT_EQ(Occurrences(log(), "NETGAME_SetupPlayer ") - setUpBefore, int(c.ids.size()));
    }
}

TEST_F(SetupTest, NoContestIntroForAReplayOrAReplaySegment)
{
    GGame = GAME_CONTEST;
    gCompetition.StandAlone = 1;
    for (const auto& [players, segment] : {std::pair{1, 0}, std::pair{0, -1}}) {
        Init_KillAllObjects();
        GReplayInfo.Players = players;
        GReplaySegment = segment;
        Main_CreateSkaters();
        EXPECT_EQ(GSkater[0]->mpCamera->mMode, CAMERAMODE_NORMAL);
    }
}

// A skater model of 17 parts whose board part (16) carries texture 0xC0FFEE.
PsxFile BoardSkaterModel()
{
    PsxFile f;
    for (int i = 0; i < 17; i++) {
        PsxModel m = FlatModel();
        if (i == 16) {
            PsxFace t = Quad(0, 1, 2, 3);
            t.flags |= 1;
            t.texture = 1;
            m.faces.push_back(t);
        }
        f.models.push_back(m);
        f.items.push_back({0, 0, 0, 0, uint16_t(i)});
    }
    AddTwoSmallTextures(f);
    return f;
}

TEST_F(SetupTest, TheBoardTextureComesFromTheShopPicturesInGameFile)
{
    StartTestLog();
    dir_.write("data/skat00.psx", BuildPsx(BoardSkaterModel()).bytes);
    // Part names that place the board part where the skater looks for it.
    std::vector<std::pair<std::string, std::string>> names;
    for (int i = 0; i < 17; i++)
        names.emplace_back("p" + std::to_string(i), "x");
    dir_.write("data/skat00.psh", PshFile("skat00", names));
    dir_.write("data/rq7anim.psh", PshFile("rq7anim", names));
    Spool_PSX("skat00", 0, 0, 1);
    SpoolSync();
    // Skater 5's list has pictures of its own; the skater being loaded is 0.
    SSkaterInfo table[kNumSkaters];
    std::copy(std::begin(SkaterTable), std::end(SkaterTable), table);
    table[5].Boards[2].BitmapFile = "r7dXy03b.bmp";
    Player_SetSkaterTableForTest(table);
    struct Case {
        int8_t set; // -1: the skater's own list as the block keeps it
        uint8_t board;
        const char* file;
    };
    // A board byte out of 0..7 (a save's) falls back to the first board; a
    // deck the shop chose comes from its set's list, the custom skater's
    // second list included.
    for (const Case c : {Case{-1, 0, "r7gBi01a.bmp"}, Case{-1, 3, "r7gBi04a.bmp"}, Case{-1, 200, "r7gBi01a.bmp"},
                         Case{5, 2, "r7gXy03b.bmp"}, Case{13, 12, "r7gBi13a.bmp"}}) {
        SCOPED_TRACE(int(c.board));
        StartTestLog();
        PlayerBoardSet[0] = c.set;
        CareerSave.ChosenBoard[0] = c.board;
        Init_KillAllObjects();
        Main_CreateSkaters();
        // The in-game file is asked for (and is missing here).
        EXPECT_EQ(Occurrences(TestLog(), std::string("can't read ") + c.file), 1) << TestLog();
        EXPECT_EQ(TestLog().find("r7dBi"), std::string::npos);
        EXPECT_EQ(TestLog().find("Bad board") != std::string::npos, c.board > 7 && c.set == -1);
    }
    Player_SetSkaterTableForTest(nullptr);
    PlayerBoardSet[0] = -1;
    Init_KillAllObjects();
    Spool_ClearAll();
}

TEST_F(SetupTest, ACustomSkaterIsAttachedNotLoaded)
{
    StartTestLog();
    PlayerSkater[0] = kCustomSkaterId;
    Main_CreateSkaters();
    // No custom skater object was made for the player.
    EXPECT_NE(TestLog().find("No custom skater"), std::string::npos);
    EXPECT_EQ(count("CustomSkater_Attach"), 0);
    // One without a model (there is no default skater here) is still attached.
    PlayerCustomSkater[0] = new CustomSkater;
    Init_KillAllObjects();
    Main_CreateSkaters();
    EXPECT_EQ(count("CustomSkater_Attach"), 1);
    CustomSkater_Delete(0);
    EXPECT_EQ(PlayerCustomSkater[0], nullptr);
}

// ---- per-run set-up --------------------------------------------------------------------

// A body on CameraList that notes the first skater's velocity at each step.
// A second camera on the skater that notes its speed at each camera step.
class VelocityProbe : public CCamera {
public:
    explicit VelocityProbe(CPelko* tripod) : CCamera(tripod, 0) {}
    void AI() override
    {
        seen.push_back(GSkater[0] != nullptr ? GSkater[0]->mVel : CVector(-1, -1, -1));
        CCamera::AI();
    }
    std::vector<CVector> seen;
};

TEST_F(SetupTest, EveryPassStartsFromZeroedClocksFreshProjectionsAndTheRunSeed)
{
    Utils_SeedRandom(312921176);
    const int first = Utils_Random(30000);
    Utils_Random(30000);

    GClock = 77;
    GClockAccum = 1234;
    Vblanks.store(500);
    GameVblanks.store(400);
    GFrameCount = 9;
    GEndOfRun = 1;
    GPadHoldRequest[0] = GPadHoldRequest[1] = 1;
    EndCode = ENDCODE_PELKODIED;
    for (SViewport& v : LevelViewports)
        v.Projection = 1;
    Main_GameInit();
    EXPECT_EQ(Utils_Random(30000), first);
    EXPECT_EQ((std::vector<int>{GClock, GClockAccum, int(Vblanks.load()), GameVblanks.load(), GFrameCount, GEndOfRun,
                                GPadHoldRequest[0], GPadHoldRequest[1], EndCode}),
              std::vector<int>(9, 0));
    for (int i = 0; i < kNumLevelViewports; i++)
        EXPECT_EQ(LevelViewports[i].Projection, (i == 0 || i == 3 || i == 4) ? 3413 : 2275) << i;
    EXPECT_EQ(gTag.It, GSkater[0]) << "TAG starts with skater 1 as 'it'";
    EXPECT_EQ(gTag.Runner, GSkater[1]);
    EXPECT_EQ(gTag.Start, 0);
    EXPECT_NE(GTricks, nullptr) << "the trick file is loaded";
    EXPECT_EQ(Trick_KeyTable(Player_GetSkater(0)), GTrickTable1) << "player 1's run-time table is built";
}

TEST_F(SetupTest, TheCamerasSettleOverTenStepsWithTheFirstSkaterMovingThenStill)
{
    // A career level with an audience but no contest: no heat intro takes the camera.
    SLevelInfo levels[kNumLevels];
    std::copy(std::begin(LevelTable), std::end(LevelTable), levels);
    levels[0].Competition = 0;
    Level_SetTableForTest(levels);
    Replay_Init();
    Main_CreateSkaters();
    auto* probe = new VelocityProbe(GSkater[0]);
    CPelko* s = GSkater[0];
    s->mForward = CVector(0, 0, -4096);
    GClock = 50;
    Main_LevelStart();
    EXPECT_EQ(GClock, 0);
    EXPECT_EQ(EndCode, ENDCODE_NONE);
    ASSERT_EQ(probe->seen.size(), 10u);
    for (const CVector& v : probe->seen)
        EXPECT_EQ((std::vector<int>{v.vx, v.vy, v.vz}), (std::vector<int>{0, 0, -20 * 4096}));
    EXPECT_EQ((std::vector<int>{s->mVel.vx, s->mVel.vy, s->mVel.vz}), (std::vector<int>{0, 0, 0}));
    // A recording starts for the skater; the goal flags go into the buffer.
    EXPECT_EQ(ReplayStates[0].VMode, 1);
    EXPECT_EQ(ReplayStates[1].VMode, 0);
    // The crowd's loop starts once (this career level has an audience).
    EXPECT_EQ(Occurrences(log(), "Pitch = "), 1);
    probe->DeleteFrom(&CameraList);
    delete probe;
    Replay_Free();
    Level_SetTableForTest(nullptr);
}

TEST_F(SetupTest, TheGoalFlagsOfARecordingAreStoredInTheFirstBuffer)
{
    Replay_Init();
    for (const auto& [game, flags] : {std::pair{GAME_SINGLE, 3}, std::pair{GAME_CAREER, 0}}) {
        SCOPED_TRACE(game);
        GGame = game;
        ReplayStates[0].pBuffer[kReplayGoalFlagsOffset] = 0x55;
        Main_LevelStart();
        EXPECT_EQ(GReplayGoalFlags, flags);
        EXPECT_EQ(ReplayStates[0].pBuffer[kReplayGoalFlagsOffset], flags);
    }
    Replay_Free();
}

// ---- demos -----------------------------------------------------------------------------

struct DemoHeader {
    int32_t frames = 300;
    int16_t players = 1;
    int16_t skater = 4;
    int16_t other = 0;
    int16_t level = 0;
    int16_t game = GAME_SINGLE;
    int16_t firstHighlightStart = 10;
    int8_t goalFlags = 1;
};

// One buffer image: the header, zeros, the goal flags byte, an empty stream.
Bytes DemoImage(const DemoHeader& h)
{
    Bytes b(kReplayImageSize, 0);
    const auto put16 = [&](size_t at, int v) {
        b[at] = uint8_t(v);
        b[at + 1] = uint8_t(v >> 8);
    };
    put16(0, h.frames & 0xFFFF);
    put16(2, h.frames >> 16);
    put16(4, h.firstHighlightStart);
    put16(44, h.players);
    put16(46, h.skater);
    put16(48, h.other);
    put16(50, h.level);
    put16(52, h.game);
    b[kReplayGoalFlagsOffset] = uint8_t(h.goalFlags);
    return b;
}

class DemoTest : public SetupTest {
protected:
    void SetUp() override
    {
        SetupTest::SetUp();
        DemoMode = 1;
    }
    void TearDown() override
    {
        Replay_Free();
        SetupTest::TearDown();
    }
    void writeDemo(const std::string& name, const std::vector<Bytes>& images)
    {
        Bytes all;
        for (const Bytes& i : images)
            all.insert(all.end(), i.begin(), i.end());
        dir_.write("data/" + name, all);
    }
};

TEST_F(DemoTest, ElevenLaunchesPlayTheTenDemoFilesInTurn)
{
    Replay_Init();
    writeDemo("DemoC.rec", {DemoImage({})});
    std::string asked;
    for (int i = 0; i < 11; i++) {
        asked += DemoFileName[4];
        StartTestLog();
        Main_LevelStart();
        // Only the third file exists; the others end the pass without a screen.
        EXPECT_EQ(EndCode, i == 2 ? ENDCODE_NONE : ENDCODE_LOADVIDEOFAILED) << i;
        EXPECT_EQ(TestLog().find("error loading demo") != std::string::npos, i != 2) << i;
    }
    EXPECT_EQ(asked, "ABCDEFGHIJA");
    EXPECT_EQ(std::string(DemoFileName), "DemoB.rec");
}

TEST_F(DemoTest, AHeaderIsCheckedBeforeAnyOfItsValuesIsUsed)
{
    struct Case {
        const char* name;
        DemoHeader header;
        bool plays;
    };
    const auto with = [](auto change) {
        DemoHeader h;
        change(h);
        return h;
    };
    const Case cases[] = {
        {"one player", {}, true},
        {"two players", with([](DemoHeader& h) { h.players = 2, h.other = 13; }), true},
        {"one player, garbage second id", with([](DemoHeader& h) { h.other = -300; }), true},
        {"the last level and game type", with([](DemoHeader& h) { h.level = 2, h.game = GAME_CONTEST; }), true},
        {"no players", with([](DemoHeader& h) { h.players = 0; }), false},
        {"three players", with([](DemoHeader& h) { h.players = 3; }), false},
        {"negative players", with([](DemoHeader& h) { h.players = -1; }), false},
        {"skater -1", with([](DemoHeader& h) { h.skater = -1; }), false},
        {"skater 14", with([](DemoHeader& h) { h.skater = 14; }), false},
        {"second skater 14", with([](DemoHeader& h) { h.players = 2, h.other = 14; }), false},
        {"level past the table", with([](DemoHeader& h) { h.level = 3; }), false},
        {"level -1", with([](DemoHeader& h) { h.level = -1; }), false},
        {"game type 11", with([](DemoHeader& h) { h.game = 11; }), false},
        {"game type -1", with([](DemoHeader& h) { h.game = -1; }), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        DemoMode = 1;
        Replay_Init();
        writeDemo("DemoA.rec", {DemoImage(c.header)});
        StartTestLog();
        Main_LevelStart();
        EXPECT_EQ(EndCode, c.plays ? ENDCODE_NONE : ENDCODE_LOADVIDEOFAILED);
        EXPECT_EQ(TestLog().find("Bad replay header in DemoA.rec") != std::string::npos, !c.plays) << TestLog();
        if (c.plays) {
            // Taken: the players value is negated, the whole replay plays from frame 1.
            EXPECT_EQ(GReplayInfo.Players, -c.header.players);
            EXPECT_EQ(GReplayInfo.Skater[0], c.header.skater);
            EXPECT_EQ(GReplayInfo.Skater[1], c.header.players == 2 ? c.header.other : -1);
            EXPECT_EQ(GReplayInfo.Level, c.header.level);
            EXPECT_EQ(GReplayInfo.Game, c.header.game);
            EXPECT_EQ(ReplayStates[0].FrameCount, c.header.frames);
            EXPECT_EQ(ReplayStates[0].Highlights[0].Start, c.header.firstHighlightStart);
            EXPECT_EQ(GReplaySegment, 0);
            EXPECT_EQ(GReplayGoalFlags, c.header.goalFlags);
        } else {
            EXPECT_EQ(GReplayInfo.Players, 0);
            EXPECT_EQ(GReplayInfo.Skater[0], -1);
        }
        Replay_Free();
    }
}

TEST_F(DemoTest, TheSecondHeaderIsReadOnlyIntoABufferThatExists)
{
    DemoHeader second;
    second.frames = 777;
    DemoHeader first;
    first.players = 2;
    first.other = 7;
    for (int players : {1, 2}) {
        SCOPED_TRACE(players);
        freshDemo(players);
        writeDemo("DemoA.rec", {DemoImage(first), DemoImage(second)});
        Main_LevelStart();
        EXPECT_EQ(EndCode, ENDCODE_NONE);
        EXPECT_EQ(ReplayStates[1].pBuffer != nullptr, players == 2);
        EXPECT_EQ(ReplayStates[1].FrameCount, players == 2 ? 777 : 0);
        Replay_Free();
    }
}

TEST_F(DemoTest, OversizedOrEmptyDemoFilesAreNotLoaded)
{
    Replay_Init();
    for (size_t bytes : {size_t(0), size_t(2 * kReplayImageSize + 1)}) {
        SCOPED_TRACE(bytes);
        DemoFileName[4] = 'A';
        writeDemo("DemoA.rec", {Bytes(bytes, 0)});
        Main_LevelStart();
        EXPECT_EQ(EndCode, ENDCODE_LOADVIDEOFAILED);
    }
}

// The level end frees what the start made for the pass (the TAG arrow among
// it): passes started and ended in turn, with a demo that plays, one whose
// header is refused and files that are missing, keep nothing of the heaps.
TEST_F(DemoTest, LevelStartsAndEndsInTurnLeaveBothHeapsAsTheyWere)
{
    for (int players : {1, 2}) {
        SCOPED_TRACE(players);
        freshDemo(players);
        writeDemo("DemoA.rec", {DemoImage({}), DemoImage({})});
        DemoHeader refused;
        refused.players = 3;
        writeDemo("DemoB.rec", {DemoImage(refused)});
        // The display buffers grow to the players and are kept.
        Db_AllocBuffers();
        const int used0 = Used[0], used1 = Used[BIGHEAP];
        std::string played;
        for (int i = 0; i < 11; i++) {
            const char file = DemoFileName[4];
            Main_LevelStart();
            if (EndCode == ENDCODE_NONE)
                played += file;
            Main_LevelEnd();
            EXPECT_EQ(Used[0], used0) << i;
            EXPECT_EQ(Used[BIGHEAP], used1) << i;
        }
        EXPECT_EQ(played, "AA");
        Replay_Free();
    }
}

// ---- saved replays ---------------------------------------------------------------------

class LoadFailedTest : public SetupTest {
protected:
    void SetUp() override
    {
        SetupTest::SetUp();
        Db_Init(0, 0);
        Pal_Init();
        FontManager::Init();
        FntLayout font = SimpleFont(96, 8, 6, std::vector<int>(96, 6));
        font.palette = {0, 0x7FFF};
        dir_.write("data/ingame1.fnt", Fnt(font));
        Mess_LoadFont("ingame1.fnt", 2, 2);
        Mess_Font().mDropShadow = 0;
        GReplayInfo.Players = 1;
    }
    void TearDown() override
    {
        Mess_UnloadFont();
        SetupTest::TearDown();
    }
    static uint16_t shown(int x, int y) { return SurfacePixel(lpPrimaryBuffer, x, y); }
    // Non-black pixels in rows [y0, y1).
    static int lit(int y0, int y1)
    {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = 0; x < 640; x++)
                n += shown(x, y) != 0;
        return n;
    }
};

TEST_F(LoadFailedTest, ASavedReplayShowsLoadFailedUntilCrossAndEndsThePass)
{
    input_.Arm(); // cross, pressed while the screen waits
    RFront_SetValue(7);
    const uint32_t flips = plat::FlipCount();
    Main_LevelStart();
    EXPECT_EQ(EndCode, ENDCODE_LOADVIDEOFAILED);
    EXPECT_GE(plat::FlipCount(), flips + 1);
    EXPECT_EQ(gRFront.Value, 0);
    EXPECT_EQ(ReplayStates[0].VMode, 0);
    EXPECT_EQ(ReplayStates[1].VMode, 0);
    EXPECT_NE(log().find("Mess_SetCurrentFont is no longer used."), std::string::npos);

    // Black, with the two lines centred at design y 110 and 130 (screen 220
    // and 260; the font is 8 high, aligned on its bottom).
    EXPECT_EQ(lit(0, 200), 0);
    EXPECT_GT(lit(200, 222), 0);
    EXPECT_GT(lit(240, 262), 0);
    EXPECT_EQ(lit(270, 480), 0);
    // Each line is centred on x 320: as much text left of it as right.
    int left = 0, right = 0;
    uint16_t colour = 0;
    for (int y = 200; y < 262; y++)
        for (int x = 0; x < 640; x++)
            if (shown(x, y) != 0) {
                (x < 320 ? left : right)++;
                colour = shown(x, y);
            }
    EXPECT_NEAR(left, right, (left + right) / 10);
    // The text colour (150, 100, 25): red above green above blue.
    const int r = colour >> 11, g = (colour >> 5) & 63, b = colour & 31;
    EXPECT_GT(r * 2, g);
    EXPECT_GT(g, b * 2);

    // The golden frame; with CORVEL_FRAME_DUMP set to a folder outside the
    // checkout it is written there as a PNG to look at.
    if (const char* folder = std::getenv("CORVEL_FRAME_DUMP"))
        DumpSurfacePng(lpPrimaryBuffer, 640, 480, std::string(folder) + "/load_failed.png");
    EXPECT_EQ(SurfaceHash(lpPrimaryBuffer, 640, 480), 0x544f4045u)
        << std::hex << SurfaceHash(lpPrimaryBuffer, 640, 480);
}

TEST_F(LoadFailedTest, ACloseRequestEndsTheWaitToo)
{
    plat::PostQuitMessage(0);
    Main_LevelStart();
    EXPECT_EQ(EndCode, ENDCODE_LOADVIDEOFAILED);
}

TEST_F(LoadFailedTest, ADemoIsNotASavedReplay)
{
    DemoMode = 1;
    RFront_SetValue(7);
    Main_LevelStart();
    EXPECT_EQ(gRFront.Value, 7);
    EXPECT_NE(log().find("error loading demo"), std::string::npos);
}

} // namespace
