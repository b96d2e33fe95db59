#include "platform/platform.h"

#include <chrono>
#include <cstdio>

#include "platform/clock.h"
#include "platform/device3d.h"
#include "platform/reset.h"

namespace plat {

namespace {

struct State {
    Backend* backend = nullptr; // the one installed
    // Built on first use; serves until main() installs one.
    std::unique_ptr<Backend> defaultBackend;
};
State gState;

Backend& defaultBackend()
{
    if (!gState.defaultBackend)
        gState.defaultBackend = CreateHeadlessBackend(nullptr, nullptr);
    return *gState.defaultBackend;
}

} // namespace

uint32_t Backend::InputMillis() { return uint32_t(SteadyMicros() / 1000u); }

void Backend::ShowMessageBox(const char* caption, const char* text)
{
    std::fprintf(stderr, "[%s] %s\n", caption, text);
}

Result Backend::DrawPrimitives(Device3D& device, const RasterPrimitive* primitives, uint32_t count,
                               const TLVertex* vertices)
{
    return RasterDrawPrimitives(device, primitives, count, vertices);
}

void InstallBackend(Backend& backend) { gState.backend = &backend; }

void UninstallBackend()
{
    if (gState.backend != nullptr)
        gState.backend->Shutdown();
    gState.backend = nullptr;
}

Backend& GetBackend() { return gState.backend ? *gState.backend : defaultBackend(); }

uint64_t SteadyMicros()
{
    using namespace std::chrono;
    // Fixed at the first reading and never written again: no state to reset.
    static const steady_clock::time_point start = steady_clock::now();
    return uint64_t(duration_cast<microseconds>(steady_clock::now() - start).count());
}

uint64_t ProcessClockMicros() { return GetBackend().ProcessClockMicros(); }

uint32_t MonotonicMillis() { return uint32_t(GetBackend().NowMicros() / 1000u); }

void Platform_ResetForTest()
{
    gState = {}; // a new default backend's virtual clock starts again at 0
}
CORVEL_RESET("platform", 10, Platform_ResetForTest)

} // namespace plat
