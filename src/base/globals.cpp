#include "base/globals.h"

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
CPelko* GSkater[2] = {nullptr, nullptr};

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
    GSkater[0] = GSkater[1] = nullptr;
}
