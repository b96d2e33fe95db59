#include "platform/platform.h"

#include <chrono>

#include "platform/clock.h"

namespace plat {

namespace {

Backend* gBackend = nullptr;
ClockSource gTestClock = nullptr;

std::unique_ptr<Backend> gDefaultBackend;

Backend& defaultBackend()
{
    if (!gDefaultBackend)
        gDefaultBackend = CreateHeadlessBackend(nullptr, nullptr);
    return *gDefaultBackend;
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
    gDefaultBackend.reset(); // its virtual clock starts again at 0
}

} // namespace plat
