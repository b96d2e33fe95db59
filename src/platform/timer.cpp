/*
 * Runs one periodic callback on its own thread, with all state in gState. StartPeriodicTimer
 * launches run, which sleeps on a condition variable until the next tick or a stop request.
 * StopPeriodicTimer sets the flag under the mutex, wakes the thread and joins it.
 */
#include "platform/timer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/platform.h"
#include "platform/reset.h"

namespace plat {

namespace {

struct PeriodicTimer {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    uint32_t id = 0;
};

struct State {
    PeriodicTimer timer;
    uint32_t nextId = 1;
};
State gState;

void run(uint32_t periodMs, TimerCallback callback, void* user)
{
    using clock = std::chrono::steady_clock;
    // Ticks are scheduled on a fixed grid so that late wake-ups do not drift.
    auto next = clock::now() + std::chrono::milliseconds(periodMs);
    std::unique_lock<std::mutex> lock(gState.timer.mutex);
    while (!gState.timer.stop) {
        if (gState.timer.wake.wait_until(lock, next, [] { return gState.timer.stop; }))
            break;
        // The callback runs unlocked, so StopPeriodicTimer can set the flag meanwhile.
        lock.unlock();
        callback(user);
        lock.lock();
        // With a 10 ms period, a callback running from 10 to 35 leaves ticks 20 and 30 overdue,
        // and they fire without waiting.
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
    if (periodMs == 0 || callback == nullptr || gState.timer.id != 0 || !GetBackend().TimerAvailable())
        return 0;
    gState.timer.stop = false;
    gState.timer.id = gState.nextId++;
    gState.timer.thread = std::thread(run, periodMs, callback, user);
    return gState.timer.id;
}

void StopPeriodicTimer(uint32_t id)
{
    if (id == 0 || id != gState.timer.id)
        return;
    {
        std::lock_guard<std::mutex> lock(gState.timer.mutex);
        gState.timer.stop = true;
    }
    gState.timer.wake.notify_all();
    // Waits out a callback in progress, so the callback itself must not stop the timer.
    if (gState.timer.thread.joinable())
        gState.timer.thread.join();
    // Cleared last: a nonzero id makes StartPeriodicTimer refuse.
    gState.timer.id = 0;
}

void Timer_ResetForTest()
{
    // The thread goes first: it waits on the state's mutex.
    StopPeriodicTimer(gState.timer.id);
    RemakeInPlace(gState);
}
CORVEL_RESET("timer", 70, Timer_ResetForTest)

} // namespace plat
