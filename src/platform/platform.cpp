#include "platform/platform.h"

#include <chrono>

#include "platform/clock.h"

namespace plat {

namespace {

Backend* gBackend = nullptr;
ClockSource gTestClock = nullptr;

Backend& defaultBackend()
{
    static std::unique_ptr<Backend> b = CreateHeadlessBackend(nullptr, nullptr);
    return *b;
}

} // namespace

void SetBackend(Backend* backend) { gBackend = backend; }

Backend& GetBackend() { return gBackend ? *gBackend : defaultBackend(); }

uint64_t SteadyMicros()
{
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return uint64_t(duration_cast<microseconds>(steady_clock::now() - start).count());
}

uint64_t ProcessClockMicros() { return gTestClock ? gTestClock() : GetBackend().ProcessClockMicros(); }

uint32_t MonotonicMillis() { return uint32_t(GetBackend().NowMicros() / 1000u); }

void SetProcessClockForTest(ClockSource source) { gTestClock = source; }

void Platform_ResetForTest()
{
    gBackend = nullptr;
    gTestClock = nullptr;
}

} // namespace plat
