// The front-end shell: owns the front-end sound bank and music, the archive
// and spool managers while the menus run; runs one screen at a time through
// its screen table, hands the chosen game to the level code and rebuilds
// itself after it. Returns when the player quits from the main menu.
#pragma once

// Screens of the shell's table.
enum {
    FRONT_MAINMENU = 0,
    FRONT_PLAYSEL = 1,
    FRONT_LEVELSEL = 2,
    FRONT_EQUIPSELECT = 3,
    FRONT_PARKEDITOR = 5,
    FRONT_LAUNCH = 6,
    FRONT_CONTEST = 7,
    FRONT_CONTESTBACK = 9,
    FRONT_MULTISEL = 10,
    FRONT_SKATEREDITOR = 13,
    FRONT_STATEDIT = 14,
    FRONT_TRICKSEL = 15,
    FRONT_OPTIONS = 16,
    FRONT_VIDMENU = 17,
    FRONT_NETCHOOSE = 18,
    FRONT_NETCONNECT = 19,
    FRONT_CONTROLMENU = 20,
};

// Main-menu codes.
enum { MAINMENU_PARK = 34, MAINMENU_NETWORK = 39, MAINMENU_SINGLE = 40, MAINMENU_OPTIONS = 43, MAINMENU_QUIT = 255 };

constexpr int kFrontMusicId = 157;
// The music handle while no music plays: what SFX_PlayX gives for no voice
// (slot 0 is a voice like any other).
constexpr int kNoMusic = -1;
constexpr int kFrontMusicFull = 16384;
constexpr int kFrontMusicStep = 136;
// Primitive buffer requests: menus, and around the park editor and a park game.
constexpr int kFrontPrimBytes = 40000;
constexpr int kParkPrimBytes = 110000;

// The shell's state as at program start. The screens, the park editor and the
// network layer read and write it under the names below, which are its fields.
struct SFrontEnd2State {
    int FrontEnd2_Screen = 0;
    int FrontEnd2_ReturnScreen = 0;
    int FrontEnd2_GameType = 0;
    int FrontEnd2_Level = 0;
    bool FrontEnd2_NetworkGame = false;
    bool FrontEnd2_PlayPark = false;
    int FrontEnd2_MultiGameType = 0;
    bool FrontEnd2_ReturnToSkaterSelect = false;
    // The front-end music: its voice (kNoMusic for none), volume and the
    // volume it fades to (full, or 0 to fade out and stop).
    int FrontEnd2_MusicHandle = kNoMusic;
    int FrontEnd2_MusicVolume = 0;
    int FrontEnd2_MusicTarget = 0;
};
extern SFrontEnd2State gFrontEnd2;
extern int& FrontEnd2_Screen;
extern int& FrontEnd2_ReturnScreen;
extern int& FrontEnd2_GameType;
extern int& FrontEnd2_Level;
extern bool& FrontEnd2_NetworkGame;
extern bool& FrontEnd2_PlayPark;
extern int& FrontEnd2_MultiGameType;
extern bool& FrontEnd2_ReturnToSkaterSelect;
extern int& FrontEnd2_MusicHandle;
extern int& FrontEnd2_MusicVolume;
extern int& FrontEnd2_MusicTarget;

int FrontEnd2_Main();
// Tears the shell's resources down, plays the level, rebuilds them.
void FrontEnd2_LaunchGame(int level, int gameType);
// The music from `volume` towards full.
void FrontEnd2_StartMusic(int volume);
// One step of the music fade; every front-end pass makes one.
void FrontEnd2_UpdateMusicLoop();

// The parts of FrontEnd2_Main, in the order it runs them. Start: the shell's
// state and resources. Pass: one screen of the table run and the next one
// chosen; false once the main menu reports the quit code.
void FrontEnd2_Start();
bool FrontEnd2_Pass();
// One screen of the table: what the shell does before it (Prepare, which
// RunScreen makes first), the screen itself (its result), and the next screen
// from that result.
void FrontEnd2_PrepareScreen(int screen);
int FrontEnd2_RunScreen(int screen);
int FrontEnd2_NextScreen(int screen, int result);
// Automatic testing's pass: the launch of the next level of the table.
void FrontEnd2_AutoTestPass();
