/*
 * Takes the game's single memory block, splits it into a small and a big heap, and brings the
 * game's modules up and down around them. Startup has to take the block before the heaps are laid
 * out, and the block is given back as the last act of the shutdown. Between those points the
 * cleanup routine strips the game to one of several depths chosen by its mode, destroying the live
 * objects first and then what was loaded. The last part fills tables of functions through which
 * the platform, base, render and world layers call into the game, with small adapters where the
 * shapes differ.
 */
#include "game/init.h"

#include <cstdlib>

#include "platform/reset.h"
#include "runtime/debug.h"
#include "base/fileio.h"
#include "base/sfx.h"
#include "runtime/sysexit.h"
#include "game/custom/customskater.h"
#include "game/front/frontend2.h"
#include "game/front/mmu.h"
#include "render/font.h"
#include "game/replay.h"
#include "world/objects/bit.h"
#include "world/objects/campt.h"
#include "world/objects/trig.h"
#include "pc/pclibetc.h"
#include "pc/pclibgpu.h"
#include "pc/pclibgte.h"
#include "pc/pclibpad.h"
#include "pc/pclibspu.h"
#include "render/fade.h"
#include "render/image.h"
#include "render/message.h"
#include "render/pack.h"
#include "render/pal.h"
#include "world/spritetext.h"
#include "world/skater/rail.h"
#include "world/skater/trick.h"
#include "world/skater/trickob.h"
#include "world/m3d.h"
#include "render/m3ddefs.h"
#include "world/m3dzone.h"
#include "base/mem.h"
#include "pc/pad.h"
#include "base/redbook.h"
#include "base/utils.h"
#include "game/competition.h"
#include "game/crowd.h"
#include "game/front.h"
#include "game/career.h"
#include "game/game.h"
#include "game/gamefmv.h"
#include "game/loadscreen.h"
#include "game/main.h"
#include "game/player.h"
#include "game/leveltable.h"
#include "game/replay.h"
#include "world/objects/camera.h"
#include "world/objects/ob.h"
#include "pc/winmain.h"
#include "render/db.h"
#include "render/screenelement.h"
#include "world/skater/pelko.h"
#include "world/skater/netskater.h"
#include "pc/netgame.h"
#include "game/front/frontend2.h"
#include "game/hud.h"
#include "world/skater/panel.h"
#include "world/skater/physics.h"
#include "game/tag.h"
#include "game/tricktips.h"
#include "world/spool.h"
#include "world/dynlogo.h"
#include "base/services.h"
#include "pc/services.h"
#include "render/services.h"
#include "world/d3dmodel.h"
#include "world/services.h"

SInitState gInit;
// A reference to the field, so assigning a fresh state to gInit also clears what this name reads.
// gInit has to be defined above it.
char*& GameMemoryBlock = gInit.GameMemoryBlock;

// A block already held is kept with its contents, so a repeated call costs nothing. A new one
// comes zeroed from calloc. False means the allocation failed, and a later call tries again.
bool Init_TakeGameBlock()
{
    if (!GameMemoryBlock)
        GameMemoryBlock = static_cast<char*>(std::calloc(1, kGameBlockSize));
    return GameMemoryBlock != nullptr;
}

// Cuts the block in two at smallHeapSize bytes from its start. The block must have been taken
// first, or the check below fails and the heap bounds stay as they were.
void Init_SetupHeaps(int smallHeapSize)
{
    // The sign is tested before the cast, which would turn a negative size into a huge one. Zero
    // passes and gives an empty small heap; the full block size is refused because the big heap
    // would have no room.
    const bool fits = GameMemoryBlock && smallHeapSize >= 0 && unsigned(smallHeapSize) < kGameBlockSize;
    ASSERT_HERE(fits, "Bad values for HEAPBOT and HEAPTOP");
    if (!fits)
        return;
    // The end of one heap is the start of the next. With the 16 that Init_Startup passes, the
    // small heap runs from offset 0 to 16 and the big heap from 16 to kGameBlockSize.
    HeapDefs[SMALLHEAP] = {GameMemoryBlock, GameMemoryBlock + smallHeapSize};
    HeapDefs[BIGHEAP] = {GameMemoryBlock + smallHeapSize, GameMemoryBlock + kGameBlockSize};
    // Runs after both bounds are written, because they describe the memory it sets up.
    Mem_Init();
    // The object lists' counters start again with the heaps.
    NumSuspended = 0;
    NumAICalls = 0;
}

// The heaps live inside the block, so they are released before it is freed. The pointer is then
// cleared, which makes Init_GameBlockBytes report 0 and lets Init_TakeGameBlock allocate again.
void Init_ReleaseGameBlock()
{
    // A screen in the block may hold display surfaces outside it.
    D3DSprite_ReleaseAll();
    Mem_ReleaseHeaps();
    std::free(GameMemoryBlock);
    GameMemoryBlock = nullptr;
}

unsigned Init_GameBlockBytes() { return GameMemoryBlock ? kGameBlockSize : 0; }

// Order matters here: the block comes first because the heaps are carved from it, and the heaps
// come before the modules that are initialised further down.
void Init_Startup()
{
    if (!Init_TakeGameBlock()) {
        DEBUG_printf("Init_Startup: can't take the %u byte game memory block\n", kGameBlockSize);
        Sys_Fatal(1, "the game's memory block can't be taken", nullptr);
    }
    ResetCallback();
    MMU_InitCards();
    pCurrentViewport = &LevelViewports[0];
    Init_SetupHeaps(16);

    Pad_InitAtStart();
    InitGeom();
    PSXSTUB_ResetGraphics(0);
    PSXSTUB_SetGraphicsDebug(0);
    Db_InstallDrawSyncCallback();
    // This is the full 1024 by 512 of the PlayStation's video memory. It is cleared to black
    // before the display mask is turned on below.
    RECT16 vram{0, 0, 1024, 512};
    PSXSTUB_ClearRect(&vram, 0, 0, 0);
    VSyncCallback(Utils_VblankCallback);
    PSXSTUB_SetDisplayMask(1);

    // The seed is a constant, so this generator starts from the same point at every program start.
    Utils_SeedRandom2(652973);
    SFX_Init();
    FileIO_Init();
    GameFMV_CheckMovies();
    M3d_Init();
    Redbook_Init();
    Career_New();
    FontManager::Init();
}

// A hard cleanup followed by the setup of modules that mode 0 has just torn down: spooling, packs,
// sound and palettes. The cleanup must come first, or it would undo that setup. Both arguments are
// ignored.
void Init_Reset(int, int)
{
    Init_Cleanup(0);
    Db_FreeBuffers();
    Spool_Init();
    Fade_Clear();
    Pack_Init();
    SFX_Init();
    Pal_Init();
    Font_Reset();
}

// Rebuilds what a level needs before it loads. The menus are set up again here because a mode 0
// cleanup frees them.
void Init_PreLevel()
{
    pCurrentViewport = &LevelViewports[0];
    Db_Init(0, 0);
    Front_InitMenus();
    Replay_Init();
    CamPt_Reset();
    Replay_LevelInit();
}

// The mode picks the depth. 0 also unloads sound, spooled data, the trigger file, menus, palettes
// and packs; 1 clears the spooled environments instead; 2 leaves those environments in place and
// removes the trick objects' tints from them. The steps outside the mode tests run for any value.
void Init_Cleanup(int mode)
{
    pCurrentViewport = &LevelViewports[0];
    LevelViewports[0].ProjDistance = 256;
    SFX_ResetState();
    SFX_StopAll();
    // The front-end music went with the other voices.
    FrontEnd2_MusicHandle = kNoMusic;
    GameFMV_Stop();
    Redbook_Stop();
    // Objects go before mode 0 unloads the spooled data and the trigger file below, so the
    // destructors run here do so while that data is still present.
    Init_KillAllObjects();
    Trig_FreeCommandPoints();
    CamPt_Init();

    if (mode == 0) {
        DEBUG_printf("\nDOING A HARD CLEANUP in Init_Cleanup\n");
        SFX_HardReset();
        CustomSkater_Delete(0);
        CustomSkater_Delete(1);
        Game_DeletePanelSprites();
        Spool_ClearAll();
        Spool_FreeSequencerList();
        Trig_UnloadFile();
        Replay_Free();
        GTricks_Unload();
        SFX_Shutdown();
        SFX_CloseLevelVAB();
        Front_FreeMenus();
        Pal_Cleanup();
        Pack_CleanUp();
    } else if (mode == 1) {
        Spool_ClearEnviros();
    }

    // A constant seed again, so the random sequence after a cleanup does not depend on what was
    // played before it.
    Utils_SeedRandom(312921176);
    Trig_ClearRestartPoints();
    Fade_Clear();
    if (mode == 2) {
        TrickOb_DeleteAll();
        // Tints from trick objects go with them.
        for (CItem* item = EnviroItemList; item != nullptr; item = item->mNextItem)
            item->mFlags &= uint16_t(~ITEMFLAGS_RGB);
    }
    TrickOb_Cleanup();
    if (mode == 0 || mode == 1) {
        M3dZone_Reset();
        Rail_Cleanup();
    }

    GFrameCount = 0;
    Pad_ClearAll();
    SuspendDistance = kDefaultSuspendDistance;
    CurrentWaterDamage = 0;
    CurrentWaterLevel = CurrentWaterLevel2 = kNoWater;
}

// Deletes the bodies of a list except those flagged CBODY_PROTECTED, which stay linked. From A, P,
// C with P protected, the list ends as P alone. It takes the address of the head because removing
// the first body changes the head; an empty list is left as it is.
void Init_KillList(CBody** list)
{
    for (CBody* body = *list; body != nullptr;) {
        // Read before the deletion, since the body's own link is cleared and its memory freed by
        // the time the loop moves on.
        CBody* next = static_cast<CBody*>(body->mNextItem);
        if ((body->mCBodyFlags & CBODY_PROTECTED) == 0) {
            // Out of the list first, so the head never points at a freed body.
            body->DeleteFrom(list);
            body->mNextItem = body->mPreviousItem = nullptr;
            delete body;
        }
        body = next;
    }
}

void Init_KillAllObjects()
{
    Init_KillList(&MechList);
    Init_KillList(&CameraList);
    Init_KillList(&BaddyList);
    Init_KillList(&EnvironmentalObjectList);
    Init_KillList(&BackgroundList);
    Init_KillList(&PowerUpList);
    Init_KillList(&SuspendedList);
    // The heads are copied by value, so this table has to be built after the kills above. A head
    // that is still not null then means protected bodies were left behind, and its list is named
    // in the log.
    const struct {
        CBody* list;
        const char* name;
    } lists[] = {{MechList, "MechList"},
                 {CameraList, "CameraList"},
                 {BaddyList, "BaddyList"},
                 {BackgroundList, "BackgroundList"},
                 {EnvironmentalObjectList, "EnvironmentalObjectList"},
                 {PowerUpList, "PowerUpList"},
                 {SuspendedList, "SuspendedList"}};
    for (const auto& l : lists)
        if (l.list != nullptr)
            DEBUG_printf("Leftover protected members of %s", l.name);
    TrickOb_DeleteAll();
    Rail_DeleteAll();
    Bit_KillAll();
    Mess_DeleteAll();
}

// Waits for spooling and drawing to finish before shutting down what they use. The numbers printed
// between steps mark progress: the last one in the log shows how far the shutdown got.
void Init_AtEnd()
{
    PSXSTUB_SetDisplayMask(0);
    DEBUG_printf("\nStart of Init_AtEnd\n");
    SpoolSync();
    DEBUG_printf("1,");
    DrawSync(0);
    DEBUG_printf("2,");
    // Keys off all the voices, with every bit of the mask set, before the sound library is closed.
    SpuSetKey(0, ~0ul);
    SpuQuit();
    DEBUG_printf("3,");
    MMU_StopCards();
    DEBUG_printf("6,");
    PSXSTUB_SetDisplayMask(0);
    DEBUG_printf("7,");
    DEBUG_printf("11,");
    DEBUG_printf("13a,");
    // Unhooks the vblank handler that Init_Startup installed, ahead of stopping the callbacks
    // themselves.
    VSyncCallback(nullptr);
    DEBUG_printf("14,");
    PSXSTUB_PadStop();
    StopCallback();
    DEBUG_printf("15,");
    ResetCallback();
    DEBUG_printf("16,");
    DEBUG_printf("17,");
    PSXSTUB_ResetGraphics(3);
    DEBUG_printf("\nEnd of Init_AtEnd\n");
    // Comes last, so the heaps stay valid through the steps above.
    Init_ReleaseGameBlock();
}

namespace {

// The command lists read the current gap table through this.
bool TrigGapRecord(int index, STrigGap* out)
{
    // An index without an entry returns false and leaves the output untouched, so the result has
    // to be tested before the record is read.
    const SGapInfo* g = Level_GapEntry(index);
    if (!g)
        return false;
    *out = STrigGap{g->Flags, g->Id, g->Score, g->Name};
    return true;
}

// A row of the skater table, as the skater reads it.
bool SkaterRow(int skater, SPelkoSkaterInfo* out)
{
    // Valid rows run from 0 to kNumSkaters - 1. Any other number returns false without writing to
    // the output.
    if (skater < 0 || skater >= kNumSkaters)
        return false;
    const SSkaterInfo& r = SkaterTable[skater];
    out->Voice = r.Voice;
    for (int i = 0; i < 3; i++)
        out->BoardParts[i] = r.BoardTextures[i];
    out->Stance = r.Stance;
    return true;
}

// The options of a network game as the game holds them.
void readNetOptions(NetOptions* out)
{
    out->skater1 = Get_Selected_Skater(0);
    out->skater2 = Get_Selected_Skater(1);
    out->level = FrontEnd2_Level;
    // The game the shell is about to launch: `GGame` still holds the last
    // game's type until the launch sets it.
    out->game = FrontEnd2_GameType;
    out->levelCount = kNumLevels;
}

// The peer's choices: the host takes the joiner's skater as player 2's; a
// joining machine takes the host's skater for player 1, the host's level and
// game.
void applyNetOptions(const NetOptions& peer, bool host)
{
    // readNetOptions fills skater1 from slot 0 and skater2 from slot 1, so each machine takes just
    // the slot that belongs to the peer. A host changes slot 1 and keeps its own level and game; a
    // joiner changes slot 0 and gives up its own level and game.
    if (host) {
        Player_SetSkater(peer.skater2, 1);
    } else {
        Player_SetSkater(peer.skater1, 0);
        FrontEnd2_Level = peer.level;
        FrontEnd2_GameType = peer.game;
    }
}

} // namespace

// Fills one table per layer and hands each over once it is complete. The lambdas capture nothing
// and read the globals when called, so contestLevel, for example, follows later changes of GLevel.
void Init_InstallServices()
{
    SPcServices pc;
    pc.gameMain = ZKMain;
    pc.releaseGameBlock = Init_ReleaseGameBlock;
    pc.gameBlockBytes = Init_GameBlockBytes;
    pc.screenGrab = ScreenGrab_Grab640x480;
    pc.modelPathStartup = D3DMODEL_Startup;
    pc.fillState = NetSkater_FillState;
    pc.applyState = NetSkater_ApplyState;
    pc.localScore = NetSkater_LocalScore;
    pc.applyScore = NetSkater_ApplyScore;
    pc.levelTime = NETGAME_GetLevelTime;
    pc.readOptions = readNetOptions;
    pc.applyOptions = applyNetOptions;
    Pc_InstallServices(pc);

    SBaseServices base;
    base.updateLoadingBar = LoadScreen_UpdateBar;
    base.stopMovie = GameFMV_Stop;
    base.inLevelMoviePlaying = [] { return InLevelMoviePlaying != 0; };
    base.saveSongPosition = [](const SongPosition& position) { SavedSongPosition = position; };
    base.spoolHeadInUse = Spool_IsBusy;
    base.lightAdded = Ob_SignalExplosion;
    base.displayService = Db_ServiceBuffers;
    Base_InstallServices(base);

    SRenderServices render;
    render.levelExtraPolyBytes = Level_ExtraPolyBytes;
    render.setPixelAspect = M3d_SetPixelAspect;
    Render_InstallServices(render);

    SWorldServices world;
    world.contestLevel = [] { return Level_IsContest(GLevel); };
    world.endRun = Main_EndRun;
    world.gapRecord = TrigGapRecord;
    world.goalSlotOfType = Level_GoalSlotOfType;
    world.careerLevelStart = Career_LevelStart;
    world.levelFlags = Career_LevelFlags;
    world.levelGoals = Career_LevelGoals;
    world.firstPlayerLevelFlags = Career_LevelFlags;
    // Turns the pointer from Career_LevelGoals into a plain number: the first word it points to,
    // or 0 when there are no goals.
    world.firstPlayerLevelGoals = [] {
        const uint16_t* goals = Career_LevelGoals();
        return goals != nullptr ? int(*goals) : 0;
    };
    world.goalOfTypeDone = Career_GoalOfTypeDone;
    world.isMoneyCollected = Career_IsMoneyCollected;
    world.collectMoney = Career_CollectMoney;
    world.countGoalPickup = Career_CountGoalPickup;
    world.awardGoalOfType = Career_AwardGoalOfType;
    world.goalPickupModel = Level_GoalPickupModel;
    world.clearTracks = Competition::ClearTracks;
    world.addTrack = Competition::AddTrack;
    world.tagRunning = Tag_Running;
    world.tagUpdate = Tag_Update;
    world.tagStatMod = Tag_StatMod;
    world.drawGetReady = Competition_DrawGetReady;
    world.startHeatIntro = Competition_StartHeatIntro;
    world.introView = Competition_IntroView;
    world.replayStart = Replay_Start;
    world.replayMode = Replay_Mode;
    world.replayPlaying = Replay_Playing;
    world.replayUpdateRecord = Replay_UpdateRecord;
    world.replayUpdatePlayback = Replay_UpdatePlayback;
    world.replayRecordBodyPart = Replay_RecordBodyPart;
    world.replayRecordTrickObHit = Replay_RecordTrickObHit;
    world.playerSkater = Player_GetSkater;
    // Returns the table and writes its length through count, so a caller can bound its walk.
    world.logoLists = [](int* count) -> const char* const* const* {
        *count = kNumSkaters;
        return SkaterLogoLists;
    };
    world.downloadTextureFile = Main_DownloadTextureFile;
    world.skaterInfo = SkaterRow;
    // Gives a pointer to the progress record's own Stats, not a copy, or null when the skater and
    // slot have no record.
    world.statPoints = [](int skater, int slot) -> const int8_t* {
        const SCharacterProgress* p = Career_GetProgress(skater, slot);
        return p ? p->Stats : nullptr;
    };
    // The career's per-player settings.
    world.vibrationOn = [](int player) { return CareerSave.Vibration[player == 1 ? 1 : 0] != 0; };
    world.autokickOn = [](int player) { return CareerSave.ControlOption[player == 1 ? 1 : 0] != 0; };
    world.comboDisplayOn = [] { return CareerSave.PanelSetting != 0; };
    // No option turns the blood off: it is always on.
    world.bloodOn = [] { return true; };
    world.playerCustomSlot = Player_GetCustomSlot;
    // Hands out the record's own trick tables. Without a record it returns false and leaves the
    // output untouched.
    world.trickProgress = [](int skater, int slot, STrickProgress* out) {
        SCharacterProgress* p = Career_GetProgress(skater, slot);
        if (p == nullptr)
            return false;
        *out = {p->AssignedTricks, p->SpecialTricks, p->SpecialKeys};
        return true;
    };
    world.giveTrick = [](int skater, int slot, int trick) {
        Career_GiveTrick(Career_GetProgress(skater, slot), trick);
    };
    world.setAssignedTrick = [](int skater, int slot, int s, int trick) {
        Career_SetAssignedTrick(Career_GetProgress(skater, slot), s, trick);
    };
    world.setSpecialTrick = [](int skater, int slot, int key, int trick) {
        return Career_SetSpecialTrick(Career_GetProgress(skater, slot), key, trick);
    };
    world.censusWalk = Panel_CensusWalk;
    World_InstallServices(world);
}

// The block is released before the state is overwritten, because the assignment clears the pointer
// and the memory could no longer be freed.
void Init_ResetForTest()
{
    // The heaps in the block are forgotten and the block freed.
    Init_ReleaseGameBlock();
    gInit = {};
}
CORVEL_RESET("init", 430, Init_ResetForTest)
