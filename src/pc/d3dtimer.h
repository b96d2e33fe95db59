// The 60 Hz vertical-blank counters, kept by a periodic timer thread or, when
// none can run, advanced from the process clock by every frame loop.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/reset.h"
#include "platform/timer.h"

// The tick's record, given to the periodic timer as its user data.
struct D3DTimer {
    plat::AssignableAtomic<uint32_t> eventId{0}; // 0: not running
    uint32_t period = 0;                         // milliseconds
    uint32_t resolution = 0;                     // milliseconds
    plat::AssignableAtomic<uint32_t> msTotal{0}; // elapsed milliseconds, advanced by the period each tick
    plat::TimerCallback callback = nullptr;
};

// The counters as at program start. Other modules read them under the names
// below, which are its fields.
struct SD3DTimerState {
    // All time and game time in whole vertical blanks (60 a second).
    plat::AssignableAtomic<uint32_t> Vblanks{0};
    plat::AssignableAtomic<int32_t> GameVblanks{0};
    // 1.0 at 30 frame-loop passes a second; read by the car code.
    double SystemSpeed = 1.0;
    // The tick's record, read under the name gD3DTimer.
    D3DTimer timer;
};
extern SD3DTimerState gD3DTimerState;

extern std::atomic<uint32_t>& Vblanks;
extern std::atomic<int32_t>& GameVblanks;
extern double& SystemSpeed;
extern D3DTimer& gD3DTimer;

void D3DTIMER_Init();
// Starts the periodic tick; returns 0, or -1 when no timer was created.
int D3DTIMER_Create(D3DTimer* timer, uint32_t periodMs, plat::TimerCallback callback);
// The tick: `user` is the timer record.
void D3DTIMER_Callback(void* user);
bool D3DTIMER_IsRunning();
uint32_t D3DTIMER_GetMsTotal();
// The clock fallback, called once per frame-loop pass; does nothing while the timer runs.
void SimVblank();
void D3DTIMER_CalcSystemSpeed();
// Stops the tick (the exit handler).
void D3DTIMER_Shutdown();
// Sets the all-time running total (the network layer catches up with its peer).
void D3DTIMER_SetAllTimeTotal(double vblanks);

// Tests: stop the timer and put every counter back to its start.
void D3DTIMER_ResetForTest();
