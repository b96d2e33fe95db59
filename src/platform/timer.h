// A periodic callback on a thread of its own, and its capabilities query.
#pragma once

#include <cstdint>

namespace plat {

struct TimerCaps {
    uint32_t periodMin; // milliseconds
    uint32_t periodMax;
};

// False when no periodic timer can run (headless), so callers fall back to the clock.
bool GetTimerCaps(TimerCaps* caps);

using TimerCallback = void (*)(void* user);

// Starts calling `callback(user)` every `periodMs` milliseconds on the timer
// thread; returns the timer's id, or 0 when none was started. One timer at a time.
uint32_t StartPeriodicTimer(uint32_t periodMs, TimerCallback callback, void* user);
// Stops it and waits until its thread has ended; unknown ids are ignored.
void StopPeriodicTimer(uint32_t id);

// Tests: stops a running timer and numbers timers from 1 again.
void Timer_ResetForTest();

} // namespace plat
