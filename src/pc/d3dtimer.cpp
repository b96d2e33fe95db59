#include "pc/d3dtimer.h"

#include "runtime/debug.h"
#include "runtime/globals.h"
#include "platform/clock.h"

SD3DTimerState gD3DTimerState;

std::atomic<uint32_t>& Vblanks = gD3DTimerState.Vblanks;
std::atomic<int32_t>& GameVblanks = gD3DTimerState.GameVblanks;
double& SystemSpeed = gD3DTimerState.SystemSpeed;
D3DTimer& gD3DTimer = gD3DTimerState.timer;

namespace {

constexpr uint32_t kPeriodMs = 16;
constexpr uint64_t kMicrosPerSecond = 1000000;

struct State {
    // Running totals in fractional vertical blanks, written by the tick.
    plat::AssignableAtomic<double> allTimeTotal{0.0};
    plat::AssignableAtomic<double> gameTimeTotal{0.0};

    // Speed factor state.
    int speedCountdown = 0;
    uint32_t speedLastTotal = 0;

    // Clock fallback: the first reading, the vertical blanks counted since then
    // and the millisecond total at that reading.
    bool haveReading = false;
    uint64_t firstReading = 0;
    uint64_t counted = 0;
    uint32_t msAtFirstReading = 0;
};
State gState;

bool gameTimeHeld()
{
    return GPaused.load(std::memory_order_relaxed) != 0 || GFrozen.load(std::memory_order_relaxed) != 0;
}

// Whichever way the process ends, no tick outlives it: made by the first
// start-up, so that it goes before the timer it stops.
struct StopAtExit {
    ~StopAtExit() { D3DTIMER_Shutdown(); }
};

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
    double all = gState.allTimeTotal.load(std::memory_order_relaxed) + increment;
    gState.allTimeTotal.store(all, std::memory_order_relaxed);
    double game = gState.gameTimeTotal.load(std::memory_order_relaxed);
    if (!gameTimeHeld()) {
        game += increment;
        gState.gameTimeTotal.store(game, std::memory_order_relaxed);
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
    [[maybe_unused]] static StopAtExit stopAtExit;
    DEBUG_printf("D3DTIMER_Init %d  %d,%d \n", int(gD3DTimer.period), int(caps.periodMin), int(caps.periodMax));
}

bool D3DTIMER_IsRunning() { return gD3DTimer.eventId.load() != 0; }

uint32_t D3DTIMER_GetMsTotal() { return gD3DTimer.msTotal.load(std::memory_order_relaxed); }

void SimVblank()
{
    if (D3DTIMER_IsRunning())
        return;
    uint64_t now = plat::ProcessClockMicros();
    if (!gState.haveReading) {
        gState.haveReading = true;
        gState.firstReading = now;
        gState.counted = 0;
        gState.msAtFirstReading = gD3DTimer.msTotal.load();
    }
    uint64_t elapsed = now >= gState.firstReading ? now - gState.firstReading : 0;
    // Whole vertical blanks since the first reading: time short of a whole one
    // is carried to the next call.
    uint64_t total = elapsed * 60 / kMicrosPerSecond;
    uint32_t added = uint32_t(total - gState.counted);
    gState.counted = total;
    if (added != 0) {
        Vblanks.fetch_add(added, std::memory_order_relaxed);
        if (!gameTimeHeld())
            GameVblanks.store(int32_t(uint32_t(GameVblanks.load()) + added), std::memory_order_relaxed);
    }
    // The millisecond total follows the same clock, so the speed factor stays meaningful.
    gD3DTimer.msTotal.store(gState.msAtFirstReading + uint32_t(elapsed / 1000), std::memory_order_relaxed);
}

void D3DTIMER_CalcSystemSpeed()
{
    int before = gState.speedCountdown--;
    if (before >= 0)
        return;
    uint32_t total = D3DTIMER_GetMsTotal();
    uint32_t elapsed = total - gState.speedLastTotal;
    if (elapsed < 2200)
        SystemSpeed = double(elapsed) / 400.0;
    gState.speedCountdown = 10;
    gState.speedLastTotal = total;
}

void D3DTIMER_Shutdown()
{
    uint32_t id = gD3DTimer.eventId.exchange(0);
    if (id != 0)
        plat::StopPeriodicTimer(id);
}

void D3DTIMER_SetAllTimeTotal(double vblanks) { gState.allTimeTotal.store(vblanks); }

void D3DTIMER_ResetForTest()
{
    // The tick writes the counters: it stops first.
    D3DTIMER_Shutdown();
    gD3DTimerState = {};
    gState = {};
}
CORVEL_RESET("d3dtimer", 130, D3DTIMER_ResetForTest)
