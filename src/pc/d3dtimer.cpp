#include "pc/d3dtimer.h"

#include <cstdlib>

#include "runtime/debug.h"
#include "runtime/globals.h"
#include "platform/clock.h"

std::atomic<uint32_t> Vblanks{0};
std::atomic<int32_t> GameVblanks{0};
double SystemSpeed = 1.0;
D3DTimer gD3DTimer;

namespace {

constexpr uint32_t kPeriodMs = 16;
constexpr uint64_t kMicrosPerSecond = 1000000;

// Running totals in fractional vertical blanks, written by the tick.
std::atomic<double> gAllTimeTotal{0.0};
std::atomic<double> gGameTimeTotal{0.0};

// Speed factor state.
int gSpeedCountdown = 0;
uint32_t gSpeedLastTotal = 0;

// Clock fallback: the first reading, the vertical blanks counted since then and
// the millisecond total at that reading.
bool gHaveReading = false;
uint64_t gFirstReading = 0;
uint64_t gCounted = 0;
uint32_t gMsAtFirstReading = 0;

bool gExitHandlerRegistered = false;

bool gameTimeHeld()
{
    return GPaused.load(std::memory_order_relaxed) != 0 || GFrozen.load(std::memory_order_relaxed) != 0;
}

void exitHandler() { D3DTIMER_Shutdown(); }

} // namespace

int D3DTIMER_Create(D3DTimer* timer, uint32_t periodMs, plat::TimerCallback callback)
{
    timer->period = periodMs;
    timer->callback = callback;
    if (timer->period < timer->resolution) {
        DEBUG_SetAssertSite(__FILE__, __LINE__);
        ASSERTER(false, "Timer low resolution error!");
        timer->period = timer->resolution;
    }
    uint32_t id = plat::StartPeriodicTimer(timer->period, callback, timer);
    timer->eventId.store(id);
    return id != 0 ? 0 : -1;
}

void D3DTIMER_Callback(void* user)
{
    auto* timer = static_cast<D3DTimer*>(user);
    double increment = double(timer->period) * 60.0 / 1000.0;
    timer->msTotal.fetch_add(timer->period, std::memory_order_relaxed);
    double all = gAllTimeTotal.load(std::memory_order_relaxed) + increment;
    gAllTimeTotal.store(all, std::memory_order_relaxed);
    double game = gGameTimeTotal.load(std::memory_order_relaxed);
    if (!gameTimeHeld()) {
        game += increment;
        gGameTimeTotal.store(game, std::memory_order_relaxed);
    }
    Vblanks.store(uint32_t(all), std::memory_order_relaxed);
    GameVblanks.store(int32_t(game), std::memory_order_relaxed);
}

void D3DTIMER_Init()
{
    plat::TimerCaps caps{};
    if (!plat::GetTimerCaps(&caps)) {
        gD3DTimer.eventId.store(0);
        DEBUG_SetAssertSite(__FILE__, __LINE__);
        ASSERTER(false, "D3DTimer init error!");
        return;
    }
    uint32_t resolution = caps.periodMin > kPeriodMs ? caps.periodMin : kPeriodMs;
    if (resolution > caps.periodMax)
        resolution = caps.periodMax;
    gD3DTimer.resolution = resolution;
    D3DTIMER_Create(&gD3DTimer, kPeriodMs, D3DTIMER_Callback);
    if (!gExitHandlerRegistered) {
        // Whichever way the process ends, no tick outlives it.
        std::atexit(exitHandler);
        gExitHandlerRegistered = true;
    }
    DEBUG_printf("D3DTIMER_Init %d  %d,%d \n", int(gD3DTimer.period), int(caps.periodMin), int(caps.periodMax));
}

bool D3DTIMER_IsRunning() { return gD3DTimer.eventId.load() != 0; }

uint32_t D3DTIMER_GetMsTotal() { return gD3DTimer.msTotal.load(std::memory_order_relaxed); }

void SimVblank()
{
    if (D3DTIMER_IsRunning())
        return;
    uint64_t now = plat::ProcessClockMicros();
    if (!gHaveReading) {
        gHaveReading = true;
        gFirstReading = now;
        gCounted = 0;
        gMsAtFirstReading = gD3DTimer.msTotal.load();
    }
    uint64_t elapsed = now >= gFirstReading ? now - gFirstReading : 0;
    // Whole vertical blanks since the first reading: time short of a whole one
    // is carried to the next call.
    uint64_t total = elapsed * 60 / kMicrosPerSecond;
    uint32_t added = uint32_t(total - gCounted);
    gCounted = total;
    if (added != 0) {
        Vblanks.fetch_add(added, std::memory_order_relaxed);
        if (!gameTimeHeld())
            GameVblanks.store(int32_t(uint32_t(GameVblanks.load()) + added), std::memory_order_relaxed);
    }
    // The millisecond total follows the same clock, so the speed factor stays meaningful.
    gD3DTimer.msTotal.store(gMsAtFirstReading + uint32_t(elapsed / 1000), std::memory_order_relaxed);
}

void D3DTIMER_CalcSystemSpeed()
{
    int before = gSpeedCountdown--;
    if (before >= 0)
        return;
    uint32_t total = D3DTIMER_GetMsTotal();
    uint32_t elapsed = total - gSpeedLastTotal;
    if (elapsed < 2200)
        SystemSpeed = double(elapsed) / 400.0;
    gSpeedCountdown = 10;
    gSpeedLastTotal = total;
}

void D3DTIMER_Shutdown()
{
    uint32_t id = gD3DTimer.eventId.exchange(0);
    if (id != 0)
        plat::StopPeriodicTimer(id);
}

void D3DTIMER_SetAllTimeTotal(double vblanks) { gAllTimeTotal.store(vblanks); }

void D3DTIMER_ResetForTest()
{
    D3DTIMER_Shutdown();
    gD3DTimer.period = 0;
    gD3DTimer.resolution = 0;
    gD3DTimer.msTotal.store(0);
    gD3DTimer.callback = nullptr;
    gAllTimeTotal.store(0.0);
    gGameTimeTotal.store(0.0);
    Vblanks.store(0);
    GameVblanks.store(0);
    SystemSpeed = 1.0;
    gSpeedCountdown = 0;
    gSpeedLastTotal = 0;
    gHaveReading = false;
    gFirstReading = 0;
    gCounted = 0;
    gMsAtFirstReading = 0;
}
