#include "runtime/globals.h"

std::atomic<int32_t> GPaused{0};
std::atomic<int32_t> GFrozen{0};
int32_t GAutoTest = 0;
int32_t GAutoLevel = 0;
uint8_t LiveForever = 0;
int32_t GNumberOfPlayers = 1;
int32_t GLevel = 0;
int32_t RenderingPlayer = 0;
int32_t TimeScale = 256;
int32_t GClock = 0;
int32_t TimeScaleSquared = 256;
int32_t GGame = GAME_CAREER;
int32_t EndCode = ENDCODE_NONE;
uint8_t DemoMode = 0;
int32_t GFrameCount = 0;
int32_t GEndOfRun = 0;
int32_t GHorsePlayer = 0;
int32_t GHorseRestart = 0;
uint8_t PlayingEditedPark = 0;
int32_t CurrentWaterLevel = kNoWater;
int32_t CurrentWaterLevel2 = kNoWater;
int32_t CurrentWaterDamage = 0;
uint32_t* ButtonIconAnim = nullptr;
CPelko* GSkater[2] = {nullptr, nullptr};
int32_t InGameFrontEndOn = 0;
int32_t GameDebugSwitch = 0;
int32_t ReplayPlaybackMode = 0;
int32_t SfxVolume = 0;

void Globals_ResetForTest()
{
    GPaused.store(0);
    GFrozen.store(0);
    GAutoTest = 0;
    GAutoLevel = 0;
    LiveForever = 0;
    GNumberOfPlayers = 1;
    GLevel = 0;
    RenderingPlayer = 0;
    TimeScale = 256;
    GClock = 0;
    TimeScaleSquared = 256;
    GGame = GAME_CAREER;
    EndCode = ENDCODE_NONE;
    DemoMode = 0;
    GFrameCount = 0;
    GEndOfRun = 0;
    GHorsePlayer = 0;
    GHorseRestart = 0;
    PlayingEditedPark = 0;
    CurrentWaterLevel = CurrentWaterLevel2 = kNoWater;
    CurrentWaterDamage = 0;
    ButtonIconAnim = nullptr;
    GSkater[0] = GSkater[1] = nullptr;
    InGameFrontEndOn = 0;
    GameDebugSwitch = 0;
    ReplayPlaybackMode = 0;
    SfxVolume = 0;
}
