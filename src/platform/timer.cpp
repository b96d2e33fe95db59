#include "platform/timer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/platform.h"

namespace plat {

namespace {

struct PeriodicTimer {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    uint32_t id = 0;
};

PeriodicTimer gTimer;
uint32_t gNextId = 1;

void run(uint32_t periodMs, TimerCallback callback, void* user)
{
    using clock = std::chrono::steady_clock;
    // Ticks are scheduled on a fixed grid so that late wake-ups do not drift.
    auto next = clock::now() + std::chrono::milliseconds(periodMs);
    std::unique_lock<std::mutex> lock(gTimer.mutex);
    while (!gTimer.stop) {
        if (gTimer.wake.wait_until(lock, next, [] { return gTimer.stop; }))
            break;
        lock.unlock();
        callback(user);
        lock.lock();
        next += std::chrono::milliseconds(periodMs);
    }
}

} // namespace

bool GetTimerCaps(TimerCaps* caps)
{
    if (caps == nullptr || !GetBackend().TimerAvailable())
        return false;
    caps->periodMin = 1;
    caps->periodMax = 1000000;
    return true;
}

uint32_t StartPeriodicTimer(uint32_t periodMs, TimerCallback callback, void* user)
{
    if (periodMs == 0 || callback == nullptr || gTimer.id != 0 || !GetBackend().TimerAvailable())
        return 0;
    gTimer.stop = false;
    gTimer.id = gNextId++;
    gTimer.thread = std::thread(run, periodMs, callback, user);
    return gTimer.id;
}

void StopPeriodicTimer(uint32_t id)
{
    if (id == 0 || id != gTimer.id)
        return;
    {
        std::lock_guard<std::mutex> lock(gTimer.mutex);
        gTimer.stop = true;
    }
    gTimer.wake.notify_all();
    if (gTimer.thread.joinable())
        gTimer.thread.join();
    gTimer.id = 0;
}

void Timer_ResetForTest()
{
    StopPeriodicTimer(gTimer.id);
    gTimer.stop = false;
    gNextId = 1;
}

} // namespace plat
