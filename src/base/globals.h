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

// Game updates since the level's game set-up (0 after it and after the clean-up).
extern int32_t GFrameCount;

// First frame of the button-icon animation "Buttons" (the word before it holds
// the frame count), looked up at every level start; null when not loaded.
extern uint32_t* ButtonIconAnim;

// The game type (1 a career game, 7 HORSE, 10 a contest).
extern int32_t GGame;
// 2 while a replay is being played back.
extern int32_t ReplayPlaybackMode;
// Water plane of the first and the second player's world (12 fractional bits;
// 0x7FFFFFFF for none).
extern int32_t CurrentWaterLevel;
extern int32_t CurrentWaterLevel2;
// The effect volume the sound layer applies.
extern int32_t SfxVolume;

// The skater objects of player 1 and 2 (the second null with one skater).
class CPelko;
extern CPelko* GSkater[2];

// Set while the run is ending (the end-of-run countdown).
extern int32_t GEndOfRun;
// Set while the in-game menus and results are up.
extern int32_t InGameFrontEndOn;
// The game's debug switch (developer aids such as the camera's tweak mode).
extern int32_t GameDebugSwitch;
// Non-zero while the level being played is a park built in the park editor.
extern uint8_t PlayingEditedPark;
// The player whose viewport is being drawn (0 or 1).
extern int32_t RenderingPlayer;

// Tests: every flag back to 0.
void Globals_ResetForTest();
