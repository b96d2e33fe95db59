// Game-wide globals that several layers read; the game sets them.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/reset.h"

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

// Water plane height meaning no water.
constexpr int32_t kNoWater = 0x7FFFFFFF;

class CPelko;

// The globals as at program start. The game reads them under the names below,
// which are its fields.
struct SGlobalsState {
    // Non-zero while the pause menu or a result screen holds the game / while
    // the game waits or a sequence holds the run; game time stands still while
    // either is set. The timer thread reads them, also while the resets run.
    plat::AssignableAtomic<int32_t> GPaused{0};
    plat::AssignableAtomic<int32_t> GFrozen{0};

    // Automatic test mode (-A, -L, -N) and its 1-based level (-L).
    int32_t GAutoTest = 0;
    int32_t GAutoLevel = 0;
    // The skater does not die (-I after an automatic mode).
    uint8_t LiveForever = 0;

    // Players in this game (1 or 2) and the current level's index into the level table.
    int32_t GNumberOfPlayers = 1;
    int32_t GLevel = 0;

    // The frame scale: 128 x the mean frame length in ticks (256 = frames of 2
    // ticks), and the game clock in ticks (60 a second); the frame timing sets them.
    int32_t TimeScale = 256;
    int32_t GClock = 0;
    // TimeScale squared, shifted right by 8.
    int32_t TimeScaleSquared = 256;
    // Vblanks as noted at the start of the current front-end pass; the pass
    // waits until two more have gone by.
    int32_t GStartTime = 0;

    int32_t GGame = GAME_CAREER;
    int32_t EndCode = ENDCODE_NONE;
    // An attract demo is running.
    uint8_t DemoMode = 0;

    // Game updates since the level start (0 after every cleanup).
    int32_t GFrameCount = 0;
    // 1 while the end-of-run countdown runs.
    int32_t GEndOfRun = 0;
    // In HORSE, the player (0 or 1) whose turn it is.
    int32_t GHorsePlayer = 0;
    // The HORSE restart point (an index of the horse points) where the turn starts.
    int32_t GHorseRestart = 0;
    // The player whose view is being drawn (0 or 1).
    int32_t RenderingPlayer = 0;
    // The level being played is a park built in the park editor.
    uint8_t PlayingEditedPark = 0;

    // Water plane heights of the two skaters' worlds and the water damage setting.
    int32_t CurrentWaterLevel = kNoWater;
    int32_t CurrentWaterLevel2 = kNoWater;
    int32_t CurrentWaterDamage = 0;

    // First frame of the button-icon animation "Buttons" (the word before it
    // holds the frame count), looked up at every level start; null when not loaded.
    uint32_t* ButtonIconAnim = nullptr;
    // 2 while a replay is being played back.
    int32_t ReplayPlaybackMode = 0;
    int32_t GReplaySkipping = 0;
    // The effect volume the sound layer applies.
    int32_t SfxVolume = 0;
    // Set while the in-game menus and results are up.
    int32_t InGameFrontEndOn = 0;
    // The game's debug switch (developer aids such as the camera's tweak mode).
    int32_t GameDebugSwitch = 0;
    // The perfect-balance cheat: grinds and manuals never tip.
    uint8_t CheatPerfectBalance = 0;

    // The skater objects of player 1 and 2 (the second null with one skater).
    CPelko* GSkater[2] = {nullptr, nullptr};
};
extern SGlobalsState gGlobals;

extern std::atomic<int32_t>& GPaused;
extern std::atomic<int32_t>& GFrozen;
extern int32_t& GAutoTest;
extern int32_t& GAutoLevel;
extern uint8_t& LiveForever;
extern int32_t& GNumberOfPlayers;
extern int32_t& GLevel;
extern int32_t& TimeScale;
extern int32_t& GClock;
extern int32_t& TimeScaleSquared;
extern int32_t& GStartTime;
extern int32_t& GGame;
extern int32_t& EndCode;
extern uint8_t& DemoMode;
extern int32_t& GFrameCount;
extern int32_t& GEndOfRun;
extern int32_t& GHorsePlayer;
extern int32_t& GHorseRestart;
extern int32_t& RenderingPlayer;
extern uint8_t& PlayingEditedPark;
extern int32_t& CurrentWaterLevel;
extern int32_t& CurrentWaterLevel2;
extern int32_t& CurrentWaterDamage;
extern uint32_t*& ButtonIconAnim;
extern int32_t& ReplayPlaybackMode;
extern int32_t& GReplaySkipping;
extern int32_t& SfxVolume;
extern int32_t& InGameFrontEndOn;
extern int32_t& GameDebugSwitch;
extern uint8_t& CheatPerfectBalance;
extern CPelko* (&GSkater)[2];

// Tests: every global as at program start.
void Globals_ResetForTest();
