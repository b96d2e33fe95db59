#include "game/front/frontend2.h"

#include "base/pre.h"
#include "base/sfx.h"
#include "game/competition.h"
#include "game/custom/creedit.h"
#include "game/custom/customskater.h"
#include "game/front.h"
#include "game/front/conmenu.h"
#include "game/front/equipselect.h"
#include "game/front/levelsel.h"
#include "game/front/mainmenu.h"
#include "game/front/multisel.h"
#include "game/front/netmenu.h"
#include "game/front/options.h"
#include "game/front/playsel.h"
#include "game/front/rfront.h"
#include "game/front/statedit.h"
#include "game/front/tricksel.h"
#include "game/front/vidmenu.h"
#include "game/init.h"
#include "game/leveltable.h"
#include "game/main.h"
#include "game/park/leveleditor.h"
#include "game/player.h"
#include "pc/netgame.h"
#include "pc/pad.h"
#include "pc/pcinput.h"
#include "pc/winmain.h"
#include "platform/reset.h"
#include "render/db.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "world/spool.h"
#include "world/spooler.h"

SFrontEnd2State gFrontEnd2;
int& FrontEnd2_Screen = gFrontEnd2.FrontEnd2_Screen;
int& FrontEnd2_ReturnScreen = gFrontEnd2.FrontEnd2_ReturnScreen;
int& FrontEnd2_GameType = gFrontEnd2.FrontEnd2_GameType;
int& FrontEnd2_Level = gFrontEnd2.FrontEnd2_Level;
bool& FrontEnd2_NetworkGame = gFrontEnd2.FrontEnd2_NetworkGame;
bool& FrontEnd2_PlayPark = gFrontEnd2.FrontEnd2_PlayPark;
int& FrontEnd2_MultiGameType = gFrontEnd2.FrontEnd2_MultiGameType;
bool& FrontEnd2_ReturnToSkaterSelect = gFrontEnd2.FrontEnd2_ReturnToSkaterSelect;
int& FrontEnd2_MusicHandle = gFrontEnd2.FrontEnd2_MusicHandle;
int& FrontEnd2_MusicVolume = gFrontEnd2.FrontEnd2_MusicVolume;
int& FrontEnd2_MusicTarget = gFrontEnd2.FrontEnd2_MusicTarget;

namespace {

void ResetFrontEnd2() { gFrontEnd2 = {}; }

// The in-game menus' request for the screen after a game; the park being
// launched is the one the park editor generated.
int& StartScreen = FrontNextScreen;
uint8_t& CustomParkLevel = PlayingEditedPark;

unsigned RunDo(void (*entry)(const unsigned*, unsigned*), const unsigned* in)
{
    unsigned out = unsigned(-1);
    entry(in, &out);
    return out;
}

// The last level an automatic run can play: only level 0 has files of its
// own (the custom park needs the editor, the table's last record is empty).
constexpr int kAutoTestLastLevel = 0;

} // namespace

void FrontEnd2_AutoTestPass()
{
    FrontEnd2_Screen = FRONT_LAUNCH;
    // On to the next level, back to 0 past the last one; any start level from
    // the command line stays inside the table.
    const int next = FrontEnd2_Level + 1;
    FrontEnd2_Level = next < 0 || next > kAutoTestLastLevel ? 0 : next;
    FrontEnd2_NetworkGame = gCmdSwitch.numPlayers == 2;
    FrontEnd2_GameType = FrontEnd2_NetworkGame ? GAME_GRAFFITI : GAME_CAREER;
}

namespace {

int VisitParkEditor()
{
    FrontEnd2_MusicTarget = 0;
    Db_FreeBuffers();
    Db_Init(kParkPrimBytes, 1);
    LevelEditor_LoadModule();
    LevelEditor_CallModule(0);
    LevelEditor_UnloadModule();
    Db_FreeBuffers();
    Db_Init(kFrontPrimBytes, 1);
    // Back from the editor the music comes up again from where its fade-out
    // had brought it.
    FrontEnd2_StartMusic(FrontEnd2_MusicVolume);
    return 0;
}

// Backing out of network play to the main menu: no session stays open and
// nothing asks to host or join, so that the next game is a one-player game as
// after start-up.
void LeaveNetworkGame()
{
    NETGAME_Shutdown();
    gNetGame.host = gNetGame.join = false;
    gNetGame.skipDialog = false;
    FrontEnd2_NetworkGame = false;
}

int Launch()
{
    FrontEnd2_MusicTarget = 0;
    StartScreen = 0;
    GLevel = FrontEnd2_Level;
    NETGAME_SyncOptions();
    FrontEnd2_Level = NETGAME_GetSharedLevel(FrontEnd2_Level);
    FrontEnd2_LaunchGame(FrontEnd2_Level, FrontEnd2_GameType);
    return 0;
}

} // namespace
CORVEL_RESET("frontend2", 628, ResetFrontEnd2)

void FrontEnd2_StartMusic(int volume)
{
    FrontEnd2_MusicVolume = volume;
    FrontEnd2_MusicTarget = kFrontMusicFull;
    // A voice still held is stopped first, so that two never play.
    if (FrontEnd2_MusicHandle != kNoMusic)
        SFX_Stop(FrontEnd2_MusicHandle);
    FrontEnd2_MusicHandle = SFX_PlayX(kFrontMusicId, short(volume), 0);
}

void FrontEnd2_UpdateMusicLoop()
{
    int& volume = FrontEnd2_MusicVolume;
    const int target = FrontEnd2_MusicTarget;
    if (FrontEnd2_MusicHandle == kNoMusic)
        return;
    if (volume == target) {
        if (target == 0) {
            SFX_Stop(FrontEnd2_MusicHandle);
            FrontEnd2_MusicHandle = kNoMusic;
        }
        return;
    }
    if (volume < target)
        volume = volume + kFrontMusicStep > target ? target : volume + kFrontMusicStep;
    else
        volume = volume - kFrontMusicStep < target ? target : volume - kFrontMusicStep;
    SFX_SetVolume(FrontEnd2_MusicHandle, volume, volume);
}

void FrontEnd2_LaunchGame(int level, int gameType)
{
    DEBUG_printf("Launch the game %d %d\n", level, gameType);
    PRE_DeleteManager();
    SpoolManager_Delete();
    // A back button still held must not reach the game.
    for (SControl& p : Pad) {
        p.Triangle.IsDown = 0;
        p.Triangle.Triggered = 0;
    }
    RFront_ClearReplayHeader();
    GGame = gameType;
    const bool onePlayer =
        gameType == GAME_CAREER || gameType == GAME_PRACTICE || gameType == GAME_SINGLE || gameType == GAME_CONTEST;
    GNumberOfPlayers = onePlayer ? 1 : 2;
    pGapTable = CustomParkLevel ? ParkGapTable : MainGapTable;
    Main_LaunchLevel(level);
    // The level leaves Escape as start; back in the menus it is the back
    // button again, as at start-up, and must not choose in the main menu.
    PCINPUT_SetEscapeMode(1);
    if (CustomParkLevel && ParkLevelRegion >= 0)
        ClearRegion(ParkLevelRegion, 0, 0);
    Init_Reset(0, 16);
    Db_FreeBuffers();
    PRE_CreateManager();
    SpoolManager_Create();
    SFX_OpenVAB("shell.vab");
    Db_Init(CustomParkLevel ? kParkPrimBytes : kFrontPrimBytes, 1);
    FrontEnd2_StartMusic(0);
}

void FrontEnd2_Start()
{
    FrontEnd2_Screen = FRONT_MAINMENU;
    FrontEnd2_GameType = GAME_PRACTICE;
    FrontEnd2_Level = GAutoLevel - 1;
    FrontEnd2_NetworkGame = false;
    FrontEnd2_PlayPark = false;
    CustomParkLevel = 0;
    if (GAutoTest && GAutoLevel != 1)
        DEBUG_printf("FrontEnd2_Main: automatic testing plays level 1, not level %d\n", int(GAutoLevel));
    Db_FreeBuffers();
    LevelEditor_AllocMap();
    SFX_OpenVAB("shell.vab");
    Db_AllocBuffers();
    FrontEnd2_StartMusic(0);
    PRE_CreateManager();
    SpoolManager_Create();
    CustomSkater_SetDefaults();
    Player_ClearSelections();
}

void FrontEnd2_PrepareScreen(int screen)
{
    switch (screen) {
    case FRONT_MAINMENU:
        PlayerSelectCursor[0] = 0;
        Player_ResetSelectCursor();
        gCompetition.StandAlone = 0;
        FrontEnd2_ReturnScreen = FRONT_MAINMENU;
        break;
    case FRONT_PLAYSEL:
        FrontEnd2_ReturnScreen = FRONT_PLAYSEL;
        FrontEnd2_Screen = FRONT_LEVELSEL;
        break;
    case FRONT_CONTEST:
    case FRONT_CONTEST + 1:
    case FRONT_CONTESTBACK: gCompetition.StandAlone = 0; break;
    case FRONT_MULTISEL:
        PlayerSelectCursor[0] = 0;
        FrontEnd2_ReturnScreen = FRONT_MULTISEL;
        FrontEnd2_MultiGameType = FrontEnd2_GameType;
        break;
    case FRONT_SKATEREDITOR: SkaterEditor_SinglePage = 1; break;
    default: break;
    }
}

int FrontEnd2_RunScreen(int screen)
{
    FrontEnd2_PrepareScreen(screen);
    switch (screen) {
    case FRONT_MAINMENU: return int(RunDo(MainMenu_DoMainMenu, nullptr));
    case FRONT_PLAYSEL: {
        const unsigned gameType = unsigned(FrontEnd2_GameType);
        return int(RunDo(PlaySel_DoPlaySel, &gameType));
    }
    case FRONT_LEVELSEL: return int(RunDo(LevelSel_DoLevelSel, nullptr));
    case FRONT_EQUIPSELECT: return EquipSelect_Main(FrontEnd2_GameType, 0);
    case FRONT_PARKEDITOR: return VisitParkEditor();
    case FRONT_LAUNCH: return Launch();
    case FRONT_CONTEST:
    case FRONT_CONTEST + 1:
    case FRONT_CONTESTBACK: return CompetitionMode_Main();
    case FRONT_MULTISEL: return int(RunDo(MultiSel_DoMultiSel, nullptr));
    case FRONT_SKATEREDITOR: {
        const unsigned page = 1; // appearance
        return int(RunDo(SkaterEditor_DoSkaterEditor, &page));
    }
    case FRONT_STATEDIT: return int(RunDo(StatEdit_DoStatEdit, nullptr));
    case FRONT_TRICKSEL: return int(RunDo(TrickSel_DoTrickSel, nullptr));
    case FRONT_OPTIONS: return int(RunDo(Options_DoOptions, nullptr));
    case FRONT_VIDMENU: return VidMenu_Main();
    case FRONT_NETCHOOSE: return NetMenu_Main(0);
    case FRONT_NETCONNECT: return NetMenu_Main(2);
    case FRONT_CONTROLMENU: return ControlMenu_Main();
    default: return -1;
    }
}

int FrontEnd2_NextScreen(int screen, int result)
{
    const bool backedOut = result == -1;
    switch (screen) {
    case FRONT_MAINMENU:
        switch (result) {
        case MAINMENU_PARK: FrontEnd2_NetworkGame = false; return FRONT_PARKEDITOR;
        case MAINMENU_NETWORK: FrontEnd2_NetworkGame = true; return FRONT_NETCHOOSE;
        case MAINMENU_SINGLE:
            FrontEnd2_GameType = GAME_SINGLE;
            FrontEnd2_NetworkGame = false;
            return FRONT_PLAYSEL;
        case MAINMENU_OPTIONS: return FRONT_OPTIONS;
        default: return FRONT_MAINMENU;
        }
    case FRONT_PLAYSEL:
        if (backedOut) {
            // Back to the screen before: a network game's is the mode select
            // (the host's) or the network menu (a joining player's).
            if (FrontEnd2_GameType == GAME_CONTEST)
                return FRONT_CONTESTBACK;
            if (FrontEnd2_NetworkGame)
                return gNetGame.host ? FRONT_MULTISEL : FRONT_NETCHOOSE;
            return FRONT_MAINMENU;
        }
        // A joining player chooses no level: the host's comes with the
        // connection. The skater select's other screens come back to it.
        if (FrontEnd2_NetworkGame && !gNetGame.host && FrontEnd2_Screen == FRONT_LEVELSEL)
            return FRONT_NETCONNECT;
        return FrontEnd2_Screen;
    case FRONT_LEVELSEL:
        if (backedOut)
            return FrontEnd2_ReturnScreen;
        FrontEnd2_Level = result;
        CustomParkLevel = result == 1 ? 1 : 0;
        if (Competition_IsActive())
            Competition_Init();
        return FrontEnd2_NetworkGame ? FRONT_NETCONNECT : FRONT_LAUNCH;
    case FRONT_EQUIPSELECT:
    case FRONT_SKATEREDITOR:
    case FRONT_STATEDIT:
    case FRONT_TRICKSEL: return FrontEnd2_ReturnScreen;
    case FRONT_PARKEDITOR:
        if (FrontEnd2_PlayPark) {
            FrontEnd2_GameType = GAME_SINGLE;
            CustomParkLevel = 1;
            FrontEnd2_Level = 1;
            return FRONT_LAUNCH;
        }
        CustomParkLevel = 0;
        return FRONT_MAINMENU;
    case FRONT_LAUNCH:
        if (FrontEnd2_PlayPark)
            return FRONT_PARKEDITOR;
        DEBUG_printf("StartScreen = %d\n", StartScreen);
        // A park's game has ended unless it is played again: the menus that
        // follow read the flag as the level chosen.
        if (StartScreen != 6)
            CustomParkLevel = 0;
        switch (StartScreen) {
        case 1: return FRONT_LEVELSEL;
        case 2: FrontEnd2_ReturnToSkaterSelect = true; return FRONT_PLAYSEL;
        case 6: return FRONT_LAUNCH;
        default: return FRONT_MAINMENU;
        }
    case FRONT_CONTEST:
    case FRONT_CONTEST + 1:
    case FRONT_CONTESTBACK:
        if (backedOut)
            return FRONT_MULTISEL;
        gCompetition.StandAlone = 1;
        FrontEnd2_GameType = GAME_CONTEST;
        return FRONT_PLAYSEL;
    case FRONT_MULTISEL:
        FrontEnd2_GameType = FrontEnd2_MultiGameType;
        if (backedOut) {
            LeaveNetworkGame();
            return FRONT_MAINMENU;
        }
        return FrontEnd2_GameType == GAME_CONTEST ? FRONT_CONTEST : FRONT_PLAYSEL;
    case FRONT_OPTIONS:
        // The control request wins when both are left.
        if (Options_ControlRequest) {
            Options_ControlRequest = false;
            return FRONT_CONTROLMENU;
        }
        if (Options_VideoRequest) {
            Options_VideoRequest = false;
            return FRONT_VIDMENU;
        }
        return FRONT_MAINMENU;
    case FRONT_VIDMENU: return FRONT_OPTIONS;
    case FRONT_NETCHOOSE:
        if (backedOut) {
            LeaveNetworkGame();
            return FRONT_MAINMENU;
        }
        return gNetGame.host ? FRONT_MULTISEL : FRONT_PLAYSEL;
    case FRONT_NETCONNECT:
        if (backedOut) {
            // Whatever the menu opened is closed; the player chooses again
            // where the choice was made: the host its level, a joining
            // player its skater.
            NETGAME_Shutdown();
            return gNetGame.host ? FRONT_LEVELSEL : FRONT_PLAYSEL;
        }
        return FRONT_LAUNCH;
    case FRONT_CONTROLMENU: return FRONT_MAINMENU;
    default: return FRONT_MAINMENU;
    }
}

bool FrontEnd2_Pass()
{
    Pad_Update();
    if (GAutoTest)
        FrontEnd2_AutoTestPass();
    DEBUG_printf("Screen %d\n", FrontEnd2_Screen);
    const int screen = FrontEnd2_Screen;
    const int result = FrontEnd2_RunScreen(screen);
    if (screen == FRONT_MAINMENU && result == MAINMENU_QUIT)
        return false;
    FrontEnd2_Screen = FrontEnd2_NextScreen(screen, result);
    return true;
}

int FrontEnd2_Main()
{
    FrontEnd2_Start();
    while (FrontEnd2_Pass()) {
    }
    return 0;
}
