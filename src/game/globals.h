// Game-wide globals that the platform layer reads.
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

// Tests: every flag back to 0.
void Globals_ResetForTest();
