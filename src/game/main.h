// The game's main entry, the launch of a level, its level loop with the frame
// update, drawing and flip, the frame timing and the end of a run.
#pragma once

#include <cstdint>

#include "render/m3ddefs.h"
#include "runtime/globals.h"
#include "runtime/prim.h"
class CPelko;

// Returns a name of the game-type table ("NONE" .. "CONTEST"), "?" outside it.
const char* Main_GameName(int game);

int ZKMain();
void Main_LaunchLevel(int level);
int LaunchGame();
void Main_EndRun();
void Main_CheckEndOfRun();

void Main_GameLoop();
void Main_ReadPads();
void Main_Update();
// The world's events of this frame, read by the crowd, the panel, the career
// and the replays once the world has updated; then the list is emptied.
void Main_ReadWorldEvents();
void Main_StopSkatersAtEnd();
void Main_Flip();

void Main_Draw();
void Main_InitFrameTiming();
void Main_FrameTiming();
void Main_DrawFrame();
void Main_RenderViewport(SViewport* viewport, int player);
void Main_DarkenScreen();

// Per-run set-up: projections, clocks, pads, seed, trick tables, music.
void Main_GameInit();
// Creates the skaters of the run with their cameras and models.
void Main_CreateSkaters();
// Loads one skater's model, part order and board texture.
void Main_LoadSkater(int player, CPelko* skater, const char* modelName);
// Start of a level pass: set-up, then recording, replay or an attract demo.
void Main_LevelStart();
// End of a level pass: frees what the start made for the pass (the TAG arrow,
// the trick file) and leaves the renderer and the crowd as before the start.
void Main_LevelEnd();
// Writes the game type, level and skater names to the log.
void Main_ShowInfo();
// Empty on this platform.
void Main_ResetIdleTimeout();

// Replaces the pixels of the loaded texture with that checksum from a BMP file
// in the data folder's current sub-folder. 0 when no texture has the checksum
// or the file cannot be read, else 1.
int Main_DownloadTextureFile(uint32_t checksum, const char* fileName);

constexpr int kNumLevelViewports = 9;

// A replay loaded for playback: players (above 0 while no level start has
// taken it), both skater ids, level and game type; {0, -1, -1, -1, -1} when none.
struct SReplayInfo {
    int32_t Players;
    int32_t Skater[2];
    int32_t Level;
    int32_t Game;
};

// Two-player contest results: per player two win counters, the streak
// (positive wins, negative losses) and the best graffiti count.
struct SContestTally {
    int32_t Wins[2][2];
    int32_t Streak[2];
    int32_t BestGraffiti[2];
};

// The main loop's state as at program start. Other modules read it under the
// names below, which are its fields.
struct SMainState {
    // The nine viewports of the level loop (0 full screen, then the halves,
    // quarters and insets): load-time defaults in the 512-wide design space;
    // LaunchGame rewrites the first five in screen pixels.
    SViewport LevelViewports[kNumLevelViewports] = {
        {512, SCREENHEIGHT, 0, 0, 10, 30000, 0, 0, 0, 0},
        {254, SCREENHEIGHT, 0, 0, 10, 30000, 0, 0, 0, 0},
        {512, SCREENHEIGHT, 258, 0, 10, 30000, 0, 0, 0, 0},
        {512, SCREENHEIGHT / 2 - 2, 0, 0, 10, 30000, 0, 0, 0, 0},
        {512, SCREENHEIGHT, 0, SCREENHEIGHT / 2 + 2, 10, 30000, 0, 0, 0, 0},
        {256, SCREENHEIGHT / 2, 0, 0, 10, 30000, 0, 0, 0, 0},
        {512, SCREENHEIGHT, 256, SCREENHEIGHT / 2, 10, 30000, 0, 0, 0, 0},
        {304, SCREENHEIGHT / 2 + 32, 0, 0, 10, 30000, 3413, 0, 0, 0},
        {512, SCREENHEIGHT, 208, SCREENHEIGHT - (SCREENHEIGHT / 2 + 32), 10, 30000, 0, 0, 0, 0},
    };
    int32_t GEndRunCountdown = 0;
    int32_t GEndRunSpin = 0;
    int32_t GSplitMode = 0;
    int32_t GAltCameraView = 0;
    int32_t GPadHoldRequest[2] = {0, 0};
    int32_t GLoadAborted = 0;
    int32_t GHorseWordChosen = 0;
    int32_t GHorseDoneStart = 0;
    int32_t GDarkenLevel = 0;
    int32_t GFrameDurations[3] = {2, 2, 2};
    int32_t GClockAccum = 0;
    // Bytes of the primitive area this frame used.
    int32_t PolyBufferBytesUsed = 0;
    SContestTally ContestTally = {};
    SReplayInfo GReplayInfo = {0, {-1, -1}, -1, -1};
    // The next attract demo's file, "DemoA.rec" to "DemoJ.rec" in turn.
    char DemoFileName[10] = "DemoA.rec";
};
extern SMainState gMain;

extern SViewport (&LevelViewports)[kNumLevelViewports];
extern int32_t& GEndRunCountdown;
extern int32_t& GEndRunSpin;
extern int32_t& GSplitMode;
extern int32_t& GAltCameraView;
extern int32_t (&GPadHoldRequest)[2];
extern int32_t& GLoadAborted;
extern int32_t& GHorseWordChosen;
extern int32_t& GHorseDoneStart;
extern int32_t& GDarkenLevel;
extern int32_t (&GFrameDurations)[3];
extern int32_t& GClockAccum;
extern int32_t& PolyBufferBytesUsed;
extern SContestTally& ContestTally;
extern SReplayInfo& GReplayInfo;
extern char (&DemoFileName)[10];

// A replay header's players, skater ids, level and game type can be played;
// logs the file's name and the values when not.
bool Main_CheckReplayHeader(const uint8_t* header, const char* name);

// Tests: called at the end of every frame update (e.g. to set an end code).
void Main_SetUpdateHookForTest(void (*hook)());
// Tests: every global of the module as at program start.
void Main_ResetForTest();
