// Monotonic clocks of the process.
#pragma once

#include <cstdint>

namespace plat {

// The clock the vertical-blank fallback reads, in microseconds (monotonic
// wall time; headless, virtual time that advances 1/60 s per read).
uint64_t ProcessClockMicros();
// Milliseconds since the process started (monotonic; never advances headless time).
uint32_t MonotonicMillis();

// Monotonic wall time in microseconds from an arbitrary start (real backends).
uint64_t SteadyMicros();

} // namespace plat
