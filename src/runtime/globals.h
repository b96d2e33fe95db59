// Game-wide globals that several layers read; the game sets them.
#pragma once

#include <atomic>
#include <cstdint>

// Non-zero while the pause menu or a result screen holds the game / while the
// game waits or a sequence holds the run; game time stands still while either
// is set. The timer thread reads them.
extern std::atomic<int32_t> GPaused;
extern std::atomic<int32_t> GFrozen;

// Automatic test mode (-A, -L, -N) and its 1-based level (-L).
extern int32_t GAutoTest;
extern int32_t GAutoLevel;
// The skater does not die (-I after an automatic mode).
extern uint8_t LiveForever;

// Players in this game (1 or 2) and the current level's index into the level table.
extern int32_t GNumberOfPlayers;
extern int32_t GLevel;

// The frame scale: 128 x the mean frame length in ticks (256 = frames of 2
// ticks), and the game clock in ticks (60 a second); the frame timing sets them.
extern int32_t TimeScale;
extern int32_t GClock;

// TimeScale squared, shifted right by 8.
extern int32_t TimeScaleSquared;

// Game type (GAME_NONE .. GAME_CONTEST) and why the level loop stopped.
enum EGameType : int32_t {
    GAME_NONE = 0,
    GAME_CAREER = 1,
    GAME_PRACTICE = 2,
    GAME_SINGLE = 3,
    GAME_SKATE = 4,
    GAME_TRICK = 5,
    GAME_HOOPS = 6,
    GAME_HORSE = 7,
    GAME_GRAFFITI = 8,
    GAME_TAG = 9,
    GAME_CONTEST = 10,
};
enum EEndCode : int32_t {
    ENDCODE_NONE = 0,
    ENDCODE_E3TIMEOUT,
    ENDCODE_PELKODIED,
    ENDCODE_ENDLEVELNOSAVE,
    ENDCODE_ENDLEVELDOSAVE,
    ENDCODE_DEMOENDED,
    ENDCODE_DEMOINTERRUPTED,
    ENDCODE_TWEAKJUMP,
    ENDCODE_PLAYERQUIT,
    ENDCODE_LOADVIDEOFAILED,
};
extern int32_t GGame;
extern int32_t EndCode;
// An attract demo is running.
extern uint8_t DemoMode;

// Game updates since the level start (0 after every cleanup).
extern int32_t GFrameCount;
// 1 while the end-of-run countdown runs.
extern int32_t GEndOfRun;
// In HORSE, the player (0 or 1) whose turn it is.
extern int32_t GHorsePlayer;
// The HORSE restart point (an index of the horse points) where the turn starts.
extern int32_t GHorseRestart;
// The player whose view is being drawn (0 or 1).
extern int32_t RenderingPlayer;
// The level being played is a park built in the park editor.
extern uint8_t PlayingEditedPark;

// Water plane heights of the two skaters' worlds (0x7FFFFFFF: no water) and the
// water damage setting.
constexpr int32_t kNoWater = 0x7FFFFFFF;
extern int32_t CurrentWaterLevel;
extern int32_t CurrentWaterLevel2;
extern int32_t CurrentWaterDamage;

// First frame of the button-icon animation "Buttons" (the word before it holds
// the frame count), looked up at every level start; null when not loaded.
extern uint32_t* ButtonIconAnim;
// 2 while a replay is being played back.
extern int32_t ReplayPlaybackMode;
// The effect volume the sound layer applies.
extern int32_t SfxVolume;
// Set while the in-game menus and results are up.
extern int32_t InGameFrontEndOn;
// The game's debug switch (developer aids such as the camera's tweak mode).
extern int32_t GameDebugSwitch;

// The skater objects of player 1 and 2 (the second null with one skater).
class CPelko;
extern CPelko* GSkater[2];

// Tests: every flag back to 0.
void Globals_ResetForTest();
