/*
 * Runs the program's main line from start-up through the front end to teardown, and the playing of
 * a level within it. LaunchGame loads the level and repeats Main_GameLoop for as long as the run
 * ends with the tweak-jump code; a pass of that loop reads the pads, updates the world, draws and
 * flips until EndCode is set. Main_LevelStart must come before the first frame, because it zeroes
 * the clocks and creates what Main_LevelEnd later takes down. A run ends in two steps: Main_EndRun
 * starts a countdown and Main_CheckEndOfRun finishes it once the skaters have settled. The shared
 * state lies in gMain and gState.
 */
#include "game/main.h"
#include "game/padtrace.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "runtime/debug.h"
#include "base/fileio.h"
#include "base/mem.h"
#include "pc/pad.h"
#include "base/redbook.h"
#include "base/reloc.h"
#include "base/sfx.h"
#include "base/utils.h"
#include "game/custom/customskater.h"
#include "game/front/equipselect.h"
#include "game/front/frontend2.h"
#include "game/front/rfront.h"
#include "game/front/mmu.h"
#include "game/career.h"
#include "game/competition.h"
#include "game/crowd.h"
#include "game/front.h"
#include "game/game.h"
#include "game/gamefmv.h"
#include "game/gametrace.h"
#include "game/init.h"
#include "game/leveltable.h"
#include "game/player.h"
#include "game/replay.h"
#include "game/tag.h"
#include "game/tricktips.h"
#include "world/objects/bit.h"
#include "world/objects/camera.h"
#include "world/objects/ob.h"
#include "world/objects/shatter.h"
#include "world/objects/trig.h"
#include "game/park/leveleditor.h"
#include "game/park/levelgen.h"
#include "pc/d3dscreen.h"
#include "pc/d3dtex.h"
#include "pc/d3dtimer.h"
#include "pc/netgame.h"
#include "pc/pchost.h"
#include "pc/pclibgpu.h"
#include "pc/pclibpad.h"
#include "pc/winmain.h"
#include "render/db.h"
#include "render/fade.h"
#include "render/font.h"
#include "render/image.h"
#include "render/message.h"
#include "render/pal.h"
#include "world/spritetext.h"
#include "game/hud.h"
#include "world/skater/panel.h"
#include "world/skater/pelko.h"
#include "world/skater/rail.h"
#include "world/skater/trick.h"
#include "world/skater/trickdb.h"
#include "world/skater/trickob.h"
#include "world/m3d.h"
#include "world/m3dcolij.h"
#include "render/m3ddefs.h"
#include "world/spool.h"
#include "render/texture.h"
#include "world/events.h"
#include "platform/reset.h"
#include "world/skater/netskater.h"

SMainState gMain;

// These names are bound to the fields of gMain, so assigning a fresh value to gMain resets them
// all and leaves the references valid.
SViewport (&LevelViewports)[kNumLevelViewports] = gMain.LevelViewports;
int32_t& GEndRunCountdown = gMain.GEndRunCountdown;
int32_t& GEndRunSpin = gMain.GEndRunSpin;
int32_t& GSplitMode = gMain.GSplitMode;
int32_t& GAltCameraView = gMain.GAltCameraView;
int32_t (&GPadHoldRequest)[2] = gMain.GPadHoldRequest;
int32_t& GLoadAborted = gMain.GLoadAborted;
int32_t& GHorseWordChosen = gMain.GHorseWordChosen;
int32_t& GHorseDoneStart = gMain.GHorseDoneStart;
int32_t& GDarkenLevel = gMain.GDarkenLevel;
int32_t (&GFrameDurations)[3] = gMain.GFrameDurations;
int32_t& GClockAccum = gMain.GClockAccum;
int32_t& PolyBufferBytesUsed = gMain.PolyBufferBytesUsed;
SContestTally& ContestTally = gMain.ContestTally;
SReplayInfo& GReplayInfo = gMain.GReplayInfo;
char (&DemoFileName)[10] = gMain.DemoFileName;

namespace {

// Indexed by the game number, so the order must follow the GAME_ values.
const char* const kGameNames[] = {"NONE",  "CAREER", "PRACTICE", "SINGLE", "SKATE",  "TRICK",
                                  "HOOPS", "HORSE",  "GRAFFITI", "TAG",    "CONTEST"};

struct State {
    // Frame timing: the ring index and the game tick counter at the last measurement.
    int durationIndex = 0;
    int32_t lastMeasurement = 0;
    // Vblanks at the previous flip.
    uint32_t lastFlipTime = 0;
    // The select latch of the framing toggle: armed while select is up.
    bool selectArmed = true;
    // Called at the end of Main_Update; null when no test has set one.
    void (*updateHook)() = nullptr;
    // The TAG arrow of the running pass (in the game heap).
    CTagArrow* tagArrow = nullptr;
};
State gState;

constexpr int32_t kRunSeed = 312921176;
// Beyond any run's clock: a replay's end is the end of its frames.
constexpr int32_t kReplayRunTicks = 216030;
// Passed to Replay_Start as the last frame where no highlight sets one.
constexpr int kLastFrame = 0x7FFFFFFF;

// The game tick counter, which stands still while paused.
int32_t GameTicks() { return GameVblanks.load(); }

// Null for a player who has no skater, as in HORSE and contests, where two players share the first
// one.
CPelko* Skater(int i) { return GSkater[i]; }

bool SkaterSettled(const CPelko* s)
{
    return (s->mPhysicsState == PHYSICS_ON_GROUND && s->mManual == 0) || s->mPhysicsState == PHYSICS_STOPPED;
}

// Every existing skater is on the ground outside a manual, or stopped.
bool SkatersSettled()
{
    // Missing skaters are passed over, so the answer is also true when there are none.
    for (int i = 0; i < 2; i++)
        if (Skater(i) != nullptr && !SkaterSettled(Skater(i)))
            return false;
    return true;
}

// A two-player contest result: `winner` gets a win, the streaks follow.
void CountWin(int winner)
{
    const int loser = 1 - winner;
    ContestTally.Wins[winner][0] += 1;
    ContestTally.Wins[winner][1] += 1;
    int32_t& streak = ContestTally.Streak[winner];
    // A streak is positive for wins in a row and negative for losses. A winner at 2 goes to 3 and
    // the loser gets -3; a winner who stood at -3 starts again at 1 and the loser gets -1.
    streak = streak < 0 ? 1 : streak + 1;
    ContestTally.Streak[loser] = -streak;
}

// Clears a pad but keeps one button's held state.
void ClearPadKeeping(int pad, SButton SControl::*keep)
{
    // Read before the clear, which would wipe it.
    const uint8_t held = (Pad[pad].*keep).IsDown;
    Pad_ClearAllOne(pad);
    (Pad[pad].*keep).IsDown = held;
}

// Exchanges the two pad records. Each record's function slots point into the
// record itself, so they are carried over to stay pointing into their own slot.
void SwapPads()
{
    std::swap(Pad[0], Pad[1]);
    // After the swap the slots of record i still aim into the other record, where they came from.
    // A slot that pointed 24 bytes into the other record now points 24 bytes into its own; null
    // slots and pointers to anywhere else stay as they are.
    for (int i = 0; i < 2; i++) {
        const auto* other = reinterpret_cast<const char*>(&Pad[1 - i]);
        for (SButton*& f : Pad[i].pFunction) {
            const auto* at = reinterpret_cast<const char*>(f);
            if (f != nullptr && at >= other && at < other + sizeof(SControl))
                f = reinterpret_cast<SButton*>(reinterpret_cast<char*>(&Pad[i]) + (at - other));
        }
    }
}

void SetViewport(SViewport& v, long right, long bottom, long left, long top)
{
    // The four values are edges, not sizes: (w, h, w / 2, 0) is the right half of the screen.
    v.Right = uint16_t(right);
    v.Bottom = uint16_t(bottom);
    v.Left = uint16_t(left);
    v.Top = uint16_t(top);
}

} // namespace

const char* Main_GameName(int game)
{
    // A number outside the table gives printable text, so callers can pass the result straight to
    // a log line.
    if (game < 0 || game >= int(std::size(kGameNames)))
        return "?";
    return kGameNames[game];
}

int ZKMain()
{
    DEBUG_printf("xxx main\n");
    D3D_ClearBuffers();
    Reloc_Init();
    DEBUG_printf("9,");
    // This runs before Init_Startup has built the heaps, so it must not depend on them.
    Career_InitSettings();
    DEBUG_printf("10,");
    DEBUG_printf("11,");
    // Takes the game's memory block and builds the heaps in it, which the reset, the display
    // set-up and the front end below come after.
    Init_Startup();
    DEBUG_printf("12,");
    Init_Reset(0, 16);
    DEBUG_printf("13\n");
    Db_Init(0, 0);
    Mem_SuperDebugUsage();

    Front_ShowPicture("r7bgd0.bmp");
    Pad_Update();
    // A start or cross still held from before must not act in the front end.
    auto clearStartCross = [] {
        for (SControl& p : Pad) {
            p.Start.Triggered = 0;
            p.Cross.Triggered = 0;
        }
    };
    clearStartCross();
    // The picture stays for at most two short pauses, with a pad read after each, and a start or
    // cross press ends the wait early.
    for (int i = 0; i < 2; i++) {
        Pause(1);
        Pad_Update();
        if (Pad[0].Start.Triggered || Pad[0].Cross.Triggered || Pad[1].Start.Triggered || Pad[1].Cross.Triggered)
            break;
    }
    // The press that cut the wait short must not also pick something in the front end.
    clearStartCross();

    // The whole session runs inside this call; the teardown starts when it returns.
    FrontEnd2_Main();
    Init_AtEnd();
    return 0;
}

void Main_LaunchLevel(int level)
{
    GLevel = level;
    LaunchGame();
}

int LaunchGame()
{
    long w = 0, h = 0;
    WINMAIN_ScreenDimensions(&w, &h);
    // Viewport 0 is the full screen, 1 and 2 the left and right halves, 3 and 4 the top and bottom
    // halves. At 640 by 480, viewport 2 spans 320 to 640 across and viewport 4 spans 240 to 480
    // down.
    SetViewport(LevelViewports[0], w, h, 0, 0);
    SetViewport(LevelViewports[1], w / 2, h, 0, 0);
    SetViewport(LevelViewports[2], w, h, w / 2, 0);
    SetViewport(LevelViewports[3], w, h / 2, 0, 0);
    SetViewport(LevelViewports[4], w, h, 0, h / 2);

    Init_Reset(0, 16);
    Init_PreLevel();
    if (GAutoTest)
        Main_ShowInfo();
    Game_LoadLevel();

    // An aborted load skips play altogether but still passes through the releases and the reset at
    // the end. The flag is cleared here so that it does not carry over into the next launch.
    if (GLoadAborted) {
        FrontNextScreen = DemoMode ? 4 : 1;
        GLoadAborted = 0;
    } else {
        if (GGame == GAME_HORSE)
            Front_ResetHorseState();
        // Set beforehand so that the loop runs at least once; Main_LevelStart puts the code back
        // to none before the first frame.
        EndCode = ENDCODE_TWEAKJUMP;
        while (EndCode == ENDCODE_TWEAKJUMP) {
            // A cross still held from a menu must not act in the first frame.
            for (SControl& p : Pad) {
                p.Cross.IsDown = 1;
                p.Cross.Triggered = 0;
            }
            GAltCameraView = 0;
            GSplitMode = (GNumberOfPlayers == 2 && GGame != GAME_HORSE && GGame != GAME_CONTEST) ? 1 : 0;
            Main_GameLoop();
            // An automated run plays one pass only: whatever ended it, the code is replaced, so no
            // restart follows.
            if (GAutoTest)
                EndCode = ENDCODE_PLAYERQUIT;
            GPadHoldRequest[0] = GPadHoldRequest[1] = 0;
            GHorseDoneStart = 0;
            if (EndCode == ENDCODE_TWEAKJUMP) {
                DEBUG_printf("ENDCODE_TWEAKJUMP\n");
                // A tweak restart keeps the loaded level. A generated park also keeps its
                // environment models and zone grid (mode 2), while another level loses its
                // environment models (mode 1). Either way the objects are gone, so the skaters,
                // nodes and rails are made again below before the restart is carried out.
                Init_Cleanup(PlayingEditedPark ? 2 : 1);
                // The new competitor is loaded before Main_CreateSkaters needs it, and the flag is
                // dropped so that a later restart does not load it again.
                if (gCompetition.CompetitorChanged) {
                    LoadNewSkater();
                    gCompetition.CompetitorChanged = 0;
                }
                Main_CreateSkaters();
                Trig_ParseNodes();
                Rail_Build();
                Trig_DoRestart();
            }
        }
        DEBUG_printf("not .... ENDCODE_TWEAKJUMP, exiting LaunchGame\n");
    }

    // A generated park's image, items and colour table go with its region.
    if (PlayingEditedPark)
        LevelGen_ReleaseLevel(true);
    Panel_Uninit();
    Init_Reset(0, 16);
    // The front end starts again from one player.
    GNumberOfPlayers = 1;
    return 0;
}

void Main_EndRun()
{
    NETGAME_EndOfRun();
    Redbook_StartFade();
    CPelko* a = Skater(0);
    CPelko* b = Skater(1);
    if (GGame == GAME_GRAFFITI && a != nullptr && b != nullptr) {
        // Equal graffiti scores count as a win for neither player, though both can still raise
        // their best score.
        if (a->mGraffiti != b->mGraffiti)
            CountWin(a->mGraffiti > b->mGraffiti ? 0 : 1);
        ContestTally.BestGraffiti[0] = std::max(ContestTally.BestGraffiti[0], a->mGraffiti);
        ContestTally.BestGraffiti[1] = std::max(ContestTally.BestGraffiti[1], b->mGraffiti);
    }
    // The later end time wins; equal times go to the first player.
    if (GGame == GAME_TAG && a != nullptr && b != nullptr)
        CountWin(b->mEndTime > a->mEndTime ? 1 : 0);
    // Only the first call starts the countdown, so a repeated call during the ending does not
    // lengthen it.
    if (GEndOfRun == 0) {
        GEndOfRun = 1;
        // The countdown drops by one on each pass with the skaters settled. Main_Update turns the
        // cameras by the spin value only below 40, so the first half holds still and the turn
        // covers the values 39 down to 1.
        GEndRunCountdown = 80;
        GEndRunSpin = 64;
        if (b != nullptr)
            b->mTurnSpeed = 0;
    }
}

void Main_CheckEndOfRun()
{
    // A skater in the air or in a manual stops the countdown where it is; it goes on once that
    // skater has settled.
    if (GEndOfRun != 1 || !SkatersSettled())
        return;
    GEndRunCountdown -= 1;
    if (GEndRunCountdown > 0)
        return;
    // Outside HORSE the end waits for points that a panel has still to add to the score.
    if (GGame != GAME_HORSE) {
        for (int i = 0; i < 2; i++) {
            if (Skater(i) != nullptr && Skater(i)->mPanel.mLandedTotal != 0) {
                // Hold the end until the landed points are counted in.
                GEndRunSpin = 0;
                // With 1 left, the next pass counts down to 0 and comes back to this test, so the
                // wait lasts as long as points remain. The spin is 0 meanwhile, which keeps the
                // cameras from turning on.
                GEndRunCountdown = 1;
                return;
            }
        }
    }
    for (int i = 0; i < 2; i++) {
        CPelko* s = Skater(i);
        if (s == nullptr)
            continue;
        // Zero means that no sound is playing. The handles are zeroed after the stop so that
        // nothing stops them a second time.
        if (s->mGrindSound != 0)
            SFX_Stop(s->mGrindSound);
        s->mGrindSound = 0;
        if (s->mRollSound != 0)
            SFX_Stop(s->mRollSound);
        s->mRollSound = 0;
    }
    // Ends the countdown, so the choice of menu below is made once per run.
    GEndOfRun = 0;
    if (Competition_IsActive())
        Front_SwitchOnEndHeat();
    else
        Front_SwitchOnEndRun();
}

void Main_ResetIdleTimeout() {}

void Main_GameInit()
{
    // A missing arrow is null, which delete accepts, so this also serves the first run.
    delete gState.tagArrow;
    gState.tagArrow = new CTagArrow(0, 0);
    if (GNumberOfPlayers != 1 && GNumberOfPlayers != 2)
        DEBUG_printf("Wrong number of players\n");
    Tag_Init();
    GPadHoldRequest[0] = GPadHoldRequest[1] = 0;
    GEndOfRun = 0;
    // The full-width viewports 0, 3 and 4 get 3413; the half-width ones 1 and 2 get 2275, two
    // thirds of that.
    for (int i = 0; i < kNumLevelViewports; i++)
        LevelViewports[i].Projection = (i == 0 || i == 3 || i == 4) ? 3413 : 2275;
    // The clock, its accumulator, the tick counters and the last measurement go to zero together.
    // If one kept its old value, the first difference taken from it would span the previous run.
    GClockAccum = 0;
    GClock = 0;
    Vblanks.store(0);
    GameVblanks.store(0);
    gState.lastMeasurement = 0;
    GFrameCount = 0;
    Main_ResetIdleTimeout();
    Pad_ClearAll();
    EndCode = ENDCODE_NONE;
    // The same seed at the start of each run makes the random sequence begin at the same point.
    Utils_SeedRandom(kRunSeed);
    M3dColij_ResetCache();
    // Matched by GTricks_Unload in Main_LevelEnd; the trick tables are built after the load.
    GTricks_Load();
    Trick_BuildTables();
    Redbook_PlayRandom();
}

void Main_CreateSkaters()
{
    TrickTips_Reset();
    // Only the pointers are dropped here. On a restart, the cleanup in LaunchGame has already
    // removed the skaters themselves.
    GSkater[0] = GSkater[1] = nullptr;
    // Two skaters exist only when both players skate at once. In HORSE and contests one skater
    // serves both players in turn.
    const int n = (GNumberOfPlayers == 2 && GGame != GAME_HORSE && GGame != GAME_CONTEST) ? 2 : 1;
    for (int i = 0; i < n; i++) {
        auto* skater = new CPelko;
        GSkater[i] = skater;
        skater->mPadNumber = i;
        // On the second player's turn in HORSE the only skater has index 0 but takes player 1's
        // skater, custom slot and style. Its pad number stays 0, which is why Main_ReadPads
        // exchanges the pads for that turn.
        const int player = (i > 0 || (GGame == GAME_HORSE && GHorsePlayer != 0)) ? 1 : 0;
        skater->mSkater = Get_Selected_Skater(player);
        skater->mCustomSlot = Player_GetCustomSlot(player);
        NETGAME_SetupPlayer(skater);
        auto* camera = new CCamera(skater, 0);
        camera->SetMode(CAMERAMODE_NORMAL);
        skater->mpCamera = camera;
        const int style = PlayerSelectRecords[player][2];
        const char* name =
            n > 1 ? Player_SkaterModelName2P(skater->mSkater, style) : Player_SkaterModelName(skater->mSkater, style);
        Main_LoadSkater(i, skater, name);
        if (SkaterTable[skater->mSkater].Stance == 0)
            skater->mExtraFlags |= EXTRAFLAGS_FLIPANIM;
    }
    // The skaters are linked to each other only after the loop, when both exist.
    if (n == 2) {
        GSkater[0]->mpOtherPelko = GSkater[1];
        GSkater[1]->mpOtherPelko = GSkater[0];
    }
    // The contest intro is left out when a replay is set up, which shows as a player count or a
    // segment other than 0. While the intro runs, Main_LevelStart does not call Replay_Start for
    // the skaters.
    if (Competition_IsActive() && GReplayInfo.Players == 0 && GReplaySegment == 0)
        GSkater[0]->mpCamera->StartCompetitionIntro();
}

void Main_LoadSkater(int player, CPelko* skater, const char* modelName)
{
    ASSERT_HERE(skater != nullptr, "No pelko");
    ASSERT_HERE(modelName != nullptr, "No filename");
    if (skater == nullptr || modelName == nullptr)
        return;
    // Any number other than 1 counts as the first player, which keeps the index within the two
    // entries of the per-player arrays.
    const int p = player == 1 ? 1 : 0;
    // A custom skater is attached from the player's own record. For the others the model is set up
    // by name, and the part lists of the animations and of the model are then matched to put the
    // animation parts in the model's order.
    if (CustomSkater_IsCustom(skater->mSkater)) {
        ASSERT_HERE(PlayerCustomSkater[p] != nullptr, "No custom skater");
        if (PlayerCustomSkater[p] != nullptr)
            CustomSkater_Attach(PlayerCustomSkater[p], skater);
    } else {
        skater->InitModel(modelName);
        // Room for 32 entries in each list; the same limit is passed to the loader, and the two
        // must stay equal.
        char* animNames[32] = {};
        char* modelNames[32] = {};
        char* animParts[32] = {};
        char* modelParts[32] = {};
        int animCount = 0, modelCount = 0;
        char* animText = Spool_LoadPSH("rq7anim", animNames, animParts, &animCount, 32);
        char* modelText = Spool_LoadPSH(modelName, modelNames, modelParts, &modelCount, 32);
        skater->CalculateAnimOrder(animParts, animCount, modelParts, modelCount);
        // The texts go only after the order has been worked out from the lists loaded with them.
        if (animText != nullptr)
            Mem_Delete(animText);
        if (modelText != nullptr)
            Mem_Delete(modelText);
    }

    // The board's in-game texture is the shop picture's file with 'g' third.
    // Without a shop choice the skater's own list and the block's deck hold.
    const SSkaterBoard* deck = nullptr;
    // A board set of -1 means that no shop choice was made.
    if (PlayerBoardSet[p] == -1)
        deck = &SkaterTable[skater->mSkater].Boards[Career_ChosenBoard(p)];
    else
        deck = EquipSelect_DeckRecord(PlayerBoardSet[p], PlayerBoardDeck[p]);
    const char* shop = deck != nullptr ? deck->BitmapFile : nullptr;
    char file[32];
    // The name needs three characters for the one replaced at index 2 and must leave room for its
    // terminator in the 32 bytes. "abcdef.bmp" becomes "abgdef.bmp". A name that does not fit
    // leaves the board's texture as it is.
    if (shop == nullptr || std::strlen(shop) < 3 || std::strlen(shop) >= sizeof file)
        return;
    std::strcpy(file, shop);
    file[2] = 'g';
    Main_DownloadTextureFile(Spool_FindBoardTexture(skater), file);
}

void Main_ShowInfo()
{
    // Guards the table index, so a level number outside the table is logged as "?".
    const auto level = [] { return GLevel >= 0 && GLevel < kNumLevels ? LevelTable[GLevel].Name : "?"; };
    const char* first = SkaterTable[Get_Selected_Skater(0)].DisplayName;
    if (GNumberOfPlayers == 2)
        DEBUG_printf("%s\n%s\n%s\n%s", Main_GameName(GGame), level(), first,
                     SkaterTable[Get_Selected_Skater(1)].DisplayName);
    else
        DEBUG_printf("%s\n%s\n%s\n", Main_GameName(GGame), level(), first);
}

namespace {

// One frame of the "load failed" screen, shown at once.
void DrawLoadFailed()
{
    Db_BeginFrame();
    Db_ClearCurrentOT();
    Draw2D_ResetOrder();
    Draw2D_AddArea(0, 0, 512, SCREENHEIGHT);
    Draw2D_AddRect(0, 0, 512, SCREENHEIGHT, 0, 0, 0);
    Mess_SetJustify(0);
    Mess_SetScale(255);
    Mess_SetRGB(150, 100, 25);
    Mess_DrawString(256, 110, "load failed");
    Mess_DrawString(256, 130, "Press X to continue");
    // The console's immediate draw shows nothing here: the frame is flipped.
    D3D_BeginScene();
    Db_EndFrame();
    D3D_EndSceneAndFlip();
}

bool CrossOrStart()
{
    for (const SControl& p : Pad)
        if (p.Cross.Triggered || p.Start.Triggered)
            return true;
    return false;
}

// Saved replays are not played in this build: say so and wait for cross or start.
void ShowLoadFailed()
{
    RFront_SetValue(0);
    Mess_SetCurrentFont("ingame1.fnt");
    // Presses made before the screen appeared must not dismiss it at once.
    for (SControl& p : Pad)
        Pad_ClearTriggers(&p);
    // Each pass drains the window and shows its frame, so input and a close
    // request reach the wait.
    for (;;) {
        // Any answer other than "continue" ends the wait without a button press, so a closing
        // window is not held up.
        if (WinYield() != kWinYieldContinue)
            break;
        SimVblank();
        D3DTIMER_CalcSystemSpeed();
        DrawLoadFailed();
        Pad_Update();
        if (CrossOrStart())
            break;
    }
}

// Bytes are joined lowest first, whatever the alignment: 0x34 0x12 gives 0x1234, and 0xFF 0xFF
// gives -1.
int16_t ReadInt16(const uint8_t* p) { return int16_t(p[0] | p[1] << 8); }
int32_t ReadInt32(const uint8_t* p)
{
    // The bytes are widened to unsigned before shifting, so the highest one can reach the sign bit
    // without a signed overflow.
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Frame count and highlights of a header into a replay state.
void TakeFrames(SReplayState& state, const uint8_t* header)
{
    // The frame count takes bytes 0 to 3. Five highlights of 8 bytes follow: start and end of two
    // bytes each, then a score of four. The third one (i = 2) lies at 20, 22 and 24, and the last
    // ends at 44, where the player count begins.
    state.FrameCount = ReadInt32(header);
    for (int i = 0; i < 5; i++) {
        state.Highlights[i].Start = ReadInt16(header + 4 + 8 * i);
        state.Highlights[i].End = ReadInt16(header + 6 + 8 * i);
        state.Highlights[i].Score = ReadInt32(header + 8 + 8 * i);
    }
}

// Loads the next demo and takes its header; false when it cannot be played.
bool StartDemo()
{
    // A copy of the name is kept because DemoFileName moves on to the next demo before the header
    // check logs the name.
    char name[sizeof DemoFileName];
    std::memcpy(name, DemoFileName, sizeof name);
    const int failed = MMU_LoadReplayFromCD(ReplayStates[0].pBuffer, ReplayStates[1].pBuffer, name);
    // The fifth character runs from 'A' to 'J' and then starts again. It also advances after a
    // failed load, so the next attempt takes another file.
    DemoFileName[4] = DemoFileName[4] >= 'J' ? 'A' : char(DemoFileName[4] + 1);
    if (failed != 0) {
        ASSERT_HERE(false, "fuck me -- error loading demo");
        return false;
    }
    const uint8_t* header = ReplayStates[0].pBuffer;
    if (!Main_CheckReplayHeader(header, name))
        return false;
    const int players = ReadInt16(header + 44);
    const int skater = ReadInt16(header + 46);
    const int other = ReadInt16(header + 48);
    const int level = ReadInt16(header + 50);
    const int game = ReadInt16(header + 52);
    // A one-player header's second id is whatever the buffer held.
    GReplayInfo = {players, {skater, players == 2 ? other : -1}, level, game};
    TakeFrames(ReplayStates[0], header);
    // One-player games give the second state no buffer.
    if (players == 2 && ReplayStates[1].pBuffer != nullptr)
        TakeFrames(ReplayStates[1], ReplayStates[1].pBuffer);
    // Stored as a negative count: still not zero, so it marks a replay for Main_CreateSkaters, yet
    // it fails the "Players > 0" test by which Main_LevelStart recognises a saved replay.
    GReplayInfo.Players = -GReplayInfo.Players;
    // Neither 0 nor a highlight number, so Main_LevelStart plays the demo from frame 1 and then
    // sets the segment back to 0.
    GReplaySegment = -1;
    // The styling is applied to a copy and leaves the font manager's font alone. Without the font,
    // FrontFont keeps what it had.
    if (Font* f = FontManager::GetFont("r7tricks.fnt")) {
        FrontFont = *f;
        FrontFont.mHAlign = 1;
        FrontFont.mVAlign = 0;
        FrontFont.mSpacing = 3;
        FrontFont.mDropShadow = 1;
        FrontFont.mShadowDX = FrontFont.mShadowDY = 2;
        FrontFont.mScale = 4096;
    }
    return true;
}

} // namespace

bool Main_CheckReplayHeader(const uint8_t* header, const char* name)
{
    // The header is outside data: every value that indexes a table is checked.
    const int players = ReadInt16(header + 44);
    const int skater = ReadInt16(header + 46);
    const int other = ReadInt16(header + 48);
    const int level = ReadInt16(header + 50);
    const int game = ReadInt16(header + 52);
    const auto skaterId = [](int id) { return id >= 0 && id < kNumSkaters; };
    // The second skater id counts only in a two-player header. The check comes before the values
    // reach GReplayInfo, so later code can index the skater and level tables with them.
    if ((players != 1 && players != 2) || !skaterId(skater) || (players == 2 && !skaterId(other)) || level < 0 ||
        level >= kNumLevels || game < GAME_NONE || game > GAME_CONTEST) {
        DEBUG_printf("Bad replay header in %s: players %d, skaters %d %d, level %d, game %d\n", name, players, skater,
                     other, level, game);
        return false;
    }
    return true;
}

void Main_LevelStart()
{
    Main_GameInit();
    // Must follow Main_GameInit: it measures from the tick counter that was zeroed there.
    Main_InitFrameTiming();
    Crowd_Start();
    EndCode = ENDCODE_NONE;
    Main_ResetIdleTimeout();

    if (GReplayInfo.Players > 0 && !DemoMode) {
        ShowLoadFailed();
        // With the end code set, Main_GameLoop draws no frame and goes straight to Main_LevelEnd.
        EndCode = ENDCODE_LOADVIDEOFAILED;
        return;
    }
    if (DemoMode && !StartDemo()) {
        EndCode = ENDCODE_LOADVIDEOFAILED;
        return;
    }

    uint8_t* const bufferA = ReplayStates[0].pBuffer;
    // The flags record goals already met: 1 for the type 8 goal and 2 for the type 2 goal, so a
    // career with only the type 8 goal done gives 1. Other games count both as done and use 3. A
    // replay takes the flags from its buffer instead, or 0 without one.
    if (GReplaySegment == 0) {
        if (GGame == GAME_CAREER)
            GReplayGoalFlags = uint8_t((Career_GoalOfTypeDone(8) ? 1 : 0) | (Career_GoalOfTypeDone(2) ? 2 : 0));
        else
            GReplayGoalFlags = 3;
    } else {
        GReplayGoalFlags = bufferA != nullptr ? bufferA[kReplayGoalFlagsOffset] : 0;
    }

    if (GReplaySegment != 0) {
        const int k = GReplaySegment;
        // Segments 1 to 5 name a highlight, so segment 3 plays Highlights[2]. Both skaters use the
        // range from the first state, which keeps them in step. Any other value, such as a demo's
        // -1, plays from frame 1 without a limit.
        if (k >= 1 && k <= 5) {
            ReplayStates[0].NextHighlight = ReplayStates[1].NextHighlight = k;
            const SReplayHighlight& h = ReplayStates[0].Highlights[k - 1];
            for (CPelko* s : GSkater)
                if (s != nullptr)
                    Replay_Start(s, 2, h.Start, h.End);
            Replay_SkipToHighlight();
        } else {
            GReplaySegment = 0;
            ReplayStates[0].NextHighlight = ReplayStates[1].NextHighlight = 0;
            for (CPelko* s : GSkater)
                if (s != nullptr)
                    Replay_Start(s, 2, 1, kLastFrame);
        }
        GEndOfRun = 0;
        Fade_Clear();
        // The end time is moved far ahead so that the run's clock cannot stop a replay before its
        // frames run out.
        for (CPelko* s : GSkater)
            if (s != nullptr)
                s->mEndTime = GameTicks() + kReplayRunTicks;
    } else {
        Replay_ResetModes();
        const auto* camera = static_cast<CCamera*>(CameraList);
        // During a contest intro the replays are not started here and the flags are not stored.
        if (camera == nullptr || !camera->IsCompetitionIntro()) {
            for (CPelko* s : GSkater)
                if (s != nullptr)
                    Replay_Start(s, 1, 1, kLastFrame);
            // Stored with the recorded frames, so a later replay of this run finds the flags at
            // the same offset.
            if (bufferA != nullptr)
                bufferA[kReplayGoalFlagsOffset] = GReplayGoalFlags;
        }
    }

    // The cameras settle on the first skater before the first frame is drawn.
    CPelko* first = GSkater[0];
    // A pretended speed along the forward vector gives the cameras a direction of travel while
    // they settle. It is taken away after the ten passes so that the skater starts from rest.
    if (first != nullptr)
        first->mVel = CVector(first->mForward.vx * 20, first->mForward.vy * 20, first->mForward.vz * 20);
    for (int i = 0; i < 10; i++)
        Ob_AI(&CameraList);
    if (first != nullptr)
        first->mVel = CVector(0, 0, 0);
}

void Main_GameLoop()
{
    Main_LevelStart();
    // Read after Main_LevelStart has zeroed Vblanks; an earlier value would upset the pacing of
    // the first flip.
    gState.lastFlipTime = Vblanks.load();
    D3D_ClearBuffers();
    NETGAME_StartLevel();
    while (EndCode == ENDCODE_NONE) {
        WinYield();
        SimVblank();
        D3DTIMER_CalcSystemSpeed();
        Main_ReadPads();
        Main_Update();
        NETGAME_Update();
        // The frame that set the end code is not drawn.
        if (EndCode != ENDCODE_NONE)
            break;
        Db_BeginFrame();
        Main_Draw();
        Main_Flip();
        GameTrace_Pass();
    }
    // This also runs when the start failed and no frame was drawn, so what Main_LevelStart made is
    // always taken down.
    Main_LevelEnd();
}

void Main_LevelEnd()
{
    NETGAME_EndLevel();
    delete gState.tagArrow;
    gState.tagArrow = nullptr;
    GTricks_Unload();
    PSXSTUB_LevelEndCall(3);
    SpoolSync();
    // Main_RenderViewport puts back the value it finds, so the one set here holds until something
    // else changes it.
    M3d_OTPushback = 1;
    Db_BeginFrame();
    DrawSync(0);
    Db_Init(0, 0);
    Crowd_Stop();
}

void Main_ReadPads()
{
    // On the second player's turn in HORSE the records change places before the read and go back
    // after it. What is read into slot 1 therefore ends up in slot 0, the pad of the only skater.
    const bool swap = GGame == GAME_HORSE && GHorsePlayer == 1;
    if (swap)
        SwapPads();
    Pad_Remap();
    Pad_Update();
    Pad_Restore();
    if (swap)
        SwapPads();
    // Wiped after the read, so a held pad shows no input to the update that follows. The trace
    // pass comes last and sees the pads in this final state.
    for (int i = 0; i < 2; i++)
        if (GPadHoldRequest[i])
            Pad_ClearAllOne(i);
    PadTrace_Pass(PadTraceMode::Play);
}

void Main_StopSkatersAtEnd()
{
    if (GEndOfRun != 1 || GPaused.load() != 0)
        return;
    const int count = GNumberOfPlayers == 2 ? 2 : 1;
    for (int i = 0; i < count; i++) {
        CPelko* s = Skater(i);
        // A skater still in the air or in a manual keeps its player's input until it has settled.
        if (s == nullptr || !SkaterSettled(s))
            continue;
        // Its pad is the one of its player: the first skater reads the first pad.
        ClearPadKeeping(i, &SControl::Circle);
        // Acts as if the player were holding down. The clear above wiped the rest of the input
        // except a held circle.
        Pad[i].Down.IsDown = 1;
    }
}

void Main_ReadWorldEvents()
{
    // The crowd and the panel read the list first, because it is emptied at the end of this
    // method; an event is thus handled in one pass only.
    Crowd_ReadEvents();
    Panel_ReadEvents();
    // The career and the replays, until they read the list themselves.
    for (int i = 0; i < Events_Count(); i++) {
        const SWorldEvent& e = Events_At(i);
        switch (e.type) {
        case EVENT_COMBO_STARTED: Replay_MarkHighlightStart(e.skater); break;
        case EVENT_COMBO_LANDED: Replay_AddHighlight(e.skater, e.landed); break;
        // A bail goes in with its value negated: 500 is recorded as -500.
        case EVENT_BAIL: Replay_AddHighlight(e.skater, -e.value); break;
        case EVENT_GAP_ACHIEVED:
            // An index outside the current table names no gap, and the event is then dropped.
            if (const SGapInfo* g = Level_GapEntry(e.gap))
                Career_GapAchieved(g);
            break;
        case EVENT_TRICK_GAP:
            if (const SGapInfo* g = Level_GapEntry(e.gap))
                Career_TrickGapAchieved(g);
            break;
        case EVENT_LETTER:
            // A single letter earns nothing here; the goal is awarded when the event says the set
            // is complete.
            if (e.complete)
                Career_AwardGoalOfType(2);
            break;
        default: break;
        }
    }
    Events_Clear();
}

void Main_Update()
{
    Main_CheckEndOfRun();
    Crowd_Update();
    CalcPolyBufferEnd();
    Replay_UpdatePause();
    Main_StopSkatersAtEnd();
    // The second pad is silenced when nobody plays on it, or when HORSE asks for it; only the held
    // state of select survives.
    if (GNumberOfPlayers == 1 || (GGame == GAME_HORSE && GHorseClearInput2))
        ClearPadKeeping(1, &SControl::Select);
    GFrameCount += 1;
    Font_Reset();

    // Pausing or freezing stops the world's objects only. Events, panel, messages, spooling and
    // file loads below go on.
    if (GPaused.load() == 0 && GFrozen.load() == 0) {
        Fade_Update();
        Utils_ClearLights();
        Ob_ClearInputFlags(BaddyList);
        Ob_ClearInputFlags(EnvironmentalObjectList);
        Ob_AI(&MechList);
        // Tested again because the pause may have begun since the outer test, for instance while
        // the skaters were being updated. The rest of the world then stands still in the same
        // pass.
        if (GPaused.load() == 0) {
            Bit_UpdateAll();
            Ob_AI(&PowerUpList);
            TrickOb_UpdateColours();
            Ob_QuickAI(&EnvironmentalObjectList);
            Ob_QuickAI(&BackgroundList);
            Ob_MaybeUnSuspendOrCull();
            Ob_AI(&BaddyList);
            // Dead bits are deleted only after the updates above have finished with the lists.
            Bit_DeleteDead();
        }
        if (GGame != GAME_HORSE && GEndOfRun == 1 && GEndRunCountdown < 40 && SkatersSettled()) {
            // The cameras circle the skaters in the last frames of a run.
            for (CBody* c = CameraList; c != nullptr; c = static_cast<CBody*>(c->mNextItem))
                static_cast<CCamera*>(c)->mLookYaw += GEndRunSpin;
        }
    } else if (GEndOfRun == 1) {
        // When the run ends during a pause or freeze, the cameras keep moving although the world
        // does not.
        Ob_AI(&CameraList);
    }
    // Comes after the object updates that report events and before the panel update, so the panel
    // shows this pass's results.
    Main_ReadWorldEvents();

    Shatter_PlaySound();
    Panel_Update();
    TrickTips_Update();
    Mess_Update();
    Spool_Update();
    FileIO_Continue();

    if (GGame == GAME_HORSE) {
        // The first pass of a HORSE game finds no word chosen, prints the letters and sets both
        // flags. LaunchGame clears only GHorseDoneStart between runs, so the first pass of a later
        // run opens the end-of-level menu instead, once.
        if (GHorseWordChosen == 0) {
            GHorseDoneStart = 1;
            GHorseWordChosen = 1;
            Front_PrintHorseLetters();
        } else if (GHorseDoneStart == 0) {
            GHorseDoneStart = 1;
            Front_SwitchOnEndLevelMenu();
        }
    }
    if (MechList != nullptr && MechList->IsDead())
        EndCode = ENDCODE_PELKODIED;
    if (gState.updateHook != nullptr)
        gState.updateHook();
}

void Main_Flip()
{
    // The two pauses aim at two vblanks per frame. If the counter still reads 10, as at the last
    // flip, the first pause moves it on to 11; the difference of 1 after the flip then causes the
    // second pause.
    if (Vblanks.load() == gState.lastFlipTime)
        Pause(1);
    // Writers stop before the end; more than 100 bytes past it means one did not.
    if (pDoubleBuffer != nullptr && pDoubleBuffer->PolyBuffer != nullptr && PolyBufferEnd != nullptr) {
        const ptrdiff_t used = PolyBufferNext - pDoubleBuffer->PolyBuffer;
        const ptrdiff_t end = PolyBufferEnd - pDoubleBuffer->PolyBuffer;
        ASSERT_HERE(used <= end + 100, "Undetected Poly Buffer Overflow");
    }
    D3D_BeginScene();
    Db_EndFrame();
    D3D_EndSceneAndFlip();
    if (Vblanks.load() - gState.lastFlipTime == 1)
        Pause(1);
    // Taken after the pauses, so waiting time is not counted towards the next frame.
    gState.lastFlipTime = Vblanks.load();
    PollHost();
}

void Main_InitFrameTiming()
{
    // Two ticks per frame is the normal pace, and three such durations give a time scale of
    // exactly 256. Starting the last measurement two ticks back makes the first measured frame fit
    // in as well.
    GFrameDurations[0] = GFrameDurations[1] = GFrameDurations[2] = 2;
    gState.durationIndex = 0;
    gState.lastMeasurement = int32_t(uint32_t(GameTicks()) - 2u);
}

void Main_FrameTiming()
{
    const bool paused = GPaused.load() != 0;
    const int32_t now = GameTicks();
    if (!paused) {
        // The subtraction is unsigned, so a counter that wraps still gives the right duration. The
        // last three durations sit in a ring, which smooths a single slow frame.
        GFrameDurations[gState.durationIndex] = int32_t(uint32_t(now) - uint32_t(gState.lastMeasurement));
        gState.durationIndex = (gState.durationIndex + 1) % 3;
    }
    // Moved on during a pause too, so the first frame after it does not count the paused time.
    gState.lastMeasurement = now;
    if (paused)
        return;
    // A huge or negative duration (a counter jump) is held to the same 1..15.
    int64_t sum = int64_t(GFrameDurations[0]) + GFrameDurations[1] + GFrameDurations[2];
    if (sum <= 0)
        sum = 1;
    if (sum > 15)
        sum = 15;
    // The scale is 8-bit fixed point, with 256 for normal speed. Durations of 3, 3 and 3 add up to
    // 9 and give 384, one and a half times; the limits 1 and 15 give 42 and 640. The square is
    // brought back to the same format: 384 gives 576.
    TimeScale = int32_t(sum * 256 / 6);
    TimeScaleSquared = (TimeScale * TimeScale) >> 8;
    // The accumulator keeps the fraction that the clock drops, so rounding does not build up. At
    // normal speed it grows by 512 and the clock moves on by 2.
    GClockAccum = int32_t(uint32_t(GClockAccum) + 2u * uint32_t(TimeScale));
    const int32_t clock = GClockAccum >> 8;
    const int32_t delta = int32_t(uint32_t(clock) - uint32_t(GClock));
    // In TAG only the clock of 'it' runs down: the runner's end moves on with the clock.
    if (GGame == GAME_TAG && gTag.Runner != nullptr)
        gTag.Runner->mEndTime = int32_t(uint32_t(gTag.Runner->mEndTime) + uint32_t(delta));
    GClock = clock;
}

void Main_Draw()
{
    // Runs before the drawing, because the cameras updated in Main_DrawFrame should move by this
    // frame's time scale.
    Main_FrameTiming();
    Main_DrawFrame();
    if (DemoMode)
        Front_PrintDemoMode();
    const bool movies = GLevel >= 0 && GLevel < kNumLevels && LevelTable[GLevel].InLevelMovies != 0;
    const bool oneView = GNumberOfPlayers == 1 || GGame == GAME_HORSE || GGame == GAME_CONTEST;
    GameFMV_Update(movies && oneView ? M3d_VideoSeen : 0);
    Redbook_Update();
    // Reset only after GameFMV_Update has used it, so the next frame reports what it draws itself.
    M3d_VideoSeen = 0;
}

void Main_DrawFrame()
{
    // The zoom is a projection distance: the set-up derives the one it draws
    // with from the projection factor, which stays the game's.
    if (CameraList != nullptr)
        LevelViewports[0].ProjDistance = uint16_t(static_cast<CCamera*>(CameraList)->GetZoom());
    if (GFrozen.load() == 0)
        Ob_AI(&CameraList);

    // Select toggles the framing once per press; the split modes it also steps
    // are never drawn.
    const bool twoPlayerSplit = GNumberOfPlayers == 2 && GGame != GAME_HORSE && GGame != GAME_CONTEST;
    // The latch turns a held button into one toggle: it opens at the press and is armed again only
    // when select is up.
    if (Pad[0].Select.IsDown) {
        if (gState.selectArmed) {
            gState.selectArmed = false;
            if (twoPlayerSplit)
                GSplitMode = (GSplitMode + 1) & 3;
            else
                GAltCameraView ^= 1;
        }
    } else {
        gState.selectArmed = true;
    }
    if (Pad[1].Select.Triggered) {
        Pad[1].Select.Triggered = 0;
        GSplitMode = (GSplitMode + 1) & 3;
    }
    GSplitMode = 0;

    // A frozen game draws no 3D view, while the text, panel and menus below are still drawn.
    if (GFrozen.load() == 0) {
        CameraDistance = GAltCameraView ? 386 : 290;
        // Heights and pitches in the game camera's own sense: up is a negative
        // height and looking down a positive pitch (it keeps pitches to 0..4095,
        // so a negative one would flatten to level).
        CameraHeight = GAltCameraView ? -30 : -150;
        CameraPitch = GAltCameraView ? 160 : 108;
        Main_RenderViewport(&LevelViewports[0], gNetGame.viewIndex);
    }

    // The text font comes with the level load; an empty queue needs none.
    if (Font_QueuedCount() > 0)
        Font_Display();
    Panel_Display();
    for (int i = 0; i < 2; i++) {
        CPelko* s = Skater(i);
        // The gauge belongs to a manual, and only while its animation swings back and forth.
        if (s == nullptr || s->mManual == 0 || s->mAnimMode != ANIM_PINGPONG)
            continue;
        // With two skaters the gauges sit at 80 and 336, which are 256 apart: half of the 512-wide
        // drawing area for each player.
        if (Skater(1) == nullptr)
            Panel_DrawVerticalGauge(s->mBalance, 4000, 30, 200, 120, 0xFF, 0xFF00);
        else
            Panel_DrawVerticalGauge(s->mBalance, 4000, 25, i == 0 ? 80 : 336, 120, 0xFF, 0xFF00);
    }
    // The front end reads the pads through the same remapping as play, and the restore undoes it
    // right after.
    Pad_Remap();
    Front_Update();
    Pad_Restore();
    Front_Draw();
    Mess_Display();
    if (GPaused.load() != 0 && FrontState != 42)
        Main_DarkenScreen();
    else
        GDarkenLevel = 0;
    Fade_Draw();
    PolyBufferBytesUsed = (pDoubleBuffer != nullptr && pDoubleBuffer->PolyBuffer != nullptr)
                              ? int32_t(PolyBufferNext - pDoubleBuffer->PolyBuffer)
                              : 0;
}

void Main_RenderViewport(SViewport* viewport, int player)
{
    RenderingPlayer = player;
    P_TAG* ot = nullptr;
    if (pDoubleBuffer != nullptr && pDoubleBuffer->OT3D != nullptr) {
        // Each player has 4096 entries of the 3D ordering table, so player 1 starts at entry 4096.
        pDoubleBuffer->ViewOT = pDoubleBuffer->OT3D + 4096 * player;
        ot = pDoubleBuffer->ViewOT;
    }
    // The view comes from the record the player's game camera writes.
    M3d_RenderSetup(&PlayerCamera[player & 1], viewport, ot);

    // Without a skater of its own, the view falls back on the first skater to choose the state of
    // the flagged items; with none at all they get 0.
    CPelko* first = Skater(player & 1) != nullptr ? Skater(player & 1) : Skater(0);
    LevelEditor_ToggleFlaggedItems(first != nullptr && first->mPos.vy >= 40960 ? 1 : 0, ParkLevelRegion);

    M3d_Render(EnviroItemList);
    M3d_Render(EnvironmentalObjectList);

    // The matrices changed here are put back by the RestoreMatrix loop further down; the skaters
    // must be drawn between the two.
    for (int i = 0; i < 2; i++)
        if (Skater(i) != nullptr)
            Skater(i)->UpdateMatrix();
    for (int i = 0; i < 2; i++)
        if (Skater(i) != nullptr)
            Skater(i)->UpdateBloodSplat();

    // The skater pass sets its own values, which must not reach the bits, objects and background
    // drawn later.
    const int16_t savedPushback = M3d_OTPushback;
    const int16_t savedPushback2 = M3d_OTPushback2;
    CPelko* lead = Skater(0);
    int32_t shadowLights = 0;
    if (lead != nullptr) {
        M3d_OTPushback = -64;
        M3d_OTPushback2 = (lead->mPhysicsState != PHYSICS_ON_GROUND && lead->mBailing == 0) ? 128 : 0;
        shadowLights = lead->mShadowLights;
        // Zeroed while the skaters are drawn and put back afterwards; the local copy decides on
        // the shadow pass below.
        lead->mShadowLights = 0;
        // Draw the lead skater on its own: cut the list after it.
        CItem* rest = lead->mNextItem;
        lead->mNextItem = nullptr;
        lead->SetBoardOffset(lead->mBoardOffset);
        M3d_Render(lead);
        // The link must go back at once, since the rest of the list hangs on it.
        lead->mNextItem = rest;
        if (Skater(1) != nullptr) {
            CItem* rest2 = Skater(1)->mNextItem;
            Skater(1)->mNextItem = nullptr;
            M3d_Render(Skater(1));
            Skater(1)->mNextItem = rest2;
        }
        lead->mShadowLights = shadowLights;
    }

    if (lead != nullptr && GNumberOfPlayers == 1 && shadowLights != 0) {
        // Flatten the skater onto the ground plane under it.
        CSVector n = lead->mShadowNormal;
        // Avoids a division by zero for a normal without a vertical part.
        if (n.vy == 0)
            n.vy = 1;
        // The new height is the one at which a point lies in the plane with normal n, in 12-bit
        // fixed point. With n = (1024, 4096, 0) the row is (-1024, 0, 0), so x = 4096 gives a
        // height of -1024. A normal that points straight up or down gives a flat row of zeros.
        const int row1[3] = {-4096 * n.vx / n.vy, 0, -4096 * n.vz / n.vy};
        // The skater's own orientation is flattened, since its transform is
        // rebuilt from it; both it and the position are put back after the pass.
        const MATRIX savedMatrix = lead->mMatrix;
        MATRIX& m = lead->mMatrix;
        for (int col = 0; col < 3; col++) {
            const int x = m.m[0][col], y = m.m[1][col], z = m.m[2][col];
            m.m[1][col] = int16_t((row1[0] * x + row1[1] * y + row1[2] * z) >> 12);
            m.m[0][col] = int16_t(x);
            m.m[2][col] = int16_t(z);
        }
        const CVector saved = lead->mPos;
        lead->mPos = lead->mShadowPos;
        // Has to follow the changes to the matrix and the position, so that the transform is built
        // from the flattened skater.
        M3d_BuildTransform(lead);
        M3d_ShadowPass = 1;
        M3d_RenderQuick(lead);
        // The flag is on for this one render only; left set, it would also apply to everything
        // drawn after it.
        M3d_ShadowPass = 0;
        lead->mPos = saved;
        lead->mMatrix = savedMatrix;
    }

    for (int i = 0; i < 2; i++)
        if (Skater(i) != nullptr)
            Skater(i)->RestoreMatrix();
    M3d_OTPushback = savedPushback;
    M3d_OTPushback2 = savedPushback2;

    Bit_DisplayAll();
    M3d_Render(BaddyList);
    M3d_Render(PowerUpList);
    if (GSplitMode == 0)
        M3d_RenderBackground(BackgroundList);
    // The arrow in the view of 'it' points along the way to the runner.
    CPelko* viewer = Skater(player & 1);
    if (GGame == GAME_TAG && Tag_Running() && gState.tagArrow != nullptr && viewer != nullptr && viewer == gTag.It &&
        gTag.Runner != nullptr && viewer->mpCamera != nullptr) {
        gState.tagArrow->mAngles.vy = int16_t(Tag_ArrowYaw(viewer->mpCamera->mPos, viewer->mPos, gTag.Runner->mPos));
        gState.tagArrow->Render();
    }
    M3d_RenderCleanup();
}

void Main_DarkenScreen()
{
    // Ten drawn frames take the level from 0 to its limit of 40, so the screen darkens step by
    // step.
    if (GDarkenLevel < 40)
        GDarkenLevel += 4;
    if (pDoubleBuffer == nullptr || pDoubleBuffer->OT == nullptr)
        return;
    // Both records are obtained before either is linked, so a full buffer leaves the ordering
    // table unchanged instead of drawing the quad without its blend mode.
    auto* quad = static_cast<POLY_F4*>(Prim_TakeRecord(sizeof(POLY_F4)));
    if (quad == nullptr)
        return;
    auto* mode = static_cast<DR_MODE*>(Prim_TakeRecord(sizeof(DR_MODE)));
    if (mode == nullptr)
        return;
    setPolyF4(quad);
    setSemiTrans(quad, true);
    const auto c = uint8_t(GDarkenLevel);
    setRGB0(quad, c, c, c);
    // The corners are scaled from the 512-wide drawing area to the real screen, so the quad covers
    // all of it.
    const int16_t right = Draw_ScaleX(512), bottom = Draw_ScaleY(SCREENHEIGHT);
    quad->x0 = 0, quad->y0 = 0;
    quad->x1 = right, quad->y1 = 0;
    quad->x2 = 0, quad->y2 = bottom;
    quad->x3 = right, quad->y3 = bottom;
    quad->depth = -1.0f;
    addPrim(&pDoubleBuffer->OT[0], quad);
    // The subtractive blend mode (background minus colour), walked first.
    Prim_SetCommandWord(mode, uint32_t(PRIM_CODE_DR_TPAGE) << 24 | 2u << 5);
    mode->depth = -1.0f;
    mode->texture = 0;
    addPrim(&pDoubleBuffer->OT[0], mode);
}

void Main_SetUpdateHookForTest(void (*hook)()) { gState.updateHook = hook; }

// The TAG arrow lies in the game heap and goes with it.
void Main_ResetForTest()
{
    gMain = {};
    gState = {};
}
CORVEL_RESET("main", 640, Main_ResetForTest)

int Main_DownloadTextureFile(uint32_t checksum, const char* fileName)
{
    // Without a texture or a file name nothing is read, and 0 tells the caller that the texture
    // was not changed.
    Texture* t = Spool_FindTexture(checksum);
    if (t == nullptr || fileName == nullptr)
        return 0;
    const int size = FileIO_Open(fileName);
    if (size <= 0) {
        DEBUG_printf("Main_DownloadTextureFile: can't read %s\n", fileName);
        FileIO_Close();
        return 0;
    }
    // The block holds the file only for the length of this call and is deleted once the texture
    // and the palette have taken what they need.
    auto* image = static_cast<char*>(Mem_New(unsigned(size), BIGHEAP, 1, nullptr));
    FileIO_Load(image);
    FileIO_Sync();

    // The picture's depth must match the texture's palette.
    if (t->pPalette != nullptr && size >= 30) {
        const auto* b = reinterpret_cast<const uint8_t*>(image);
        const int bits = b[28] | b[29] << 8;
        if (t->pPalette->flags == PALETTE_256_ENTRY)
            ASSERT_HERE(bits == 8, "not eight bits!");
        else if (t->pPalette->flags == PALETTE_16_ENTRY)
            ASSERT_HERE(bits == 4, "not four bits!");
    }
    D3DTEX_DownloadBMPToEntryBounded(t->d3dTexture, image, size_t(size), t);
    Pal_TakeBMPColours(t->pPalette, image, size_t(size));
    Mem_Delete(image);
    return 1;
}
