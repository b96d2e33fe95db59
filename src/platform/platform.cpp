#include "platform/platform.h"

#include <chrono>
#include <cstdio>

#include "platform/clock.h"
#include "platform/device3d.h"

namespace plat {

namespace {

Backend* gBackend = nullptr;

std::unique_ptr<Backend> gDefaultBackend;

Backend& defaultBackend()
{
    if (!gDefaultBackend)
        gDefaultBackend = CreateHeadlessBackend(nullptr, nullptr);
    return *gDefaultBackend;
}

} // namespace

uint32_t Backend::InputMillis() { return uint32_t(SteadyMicros() / 1000u); }

void Backend::ShowMessageBox(const char* caption, const char* text)
{
    std::fprintf(stderr, "[%s] %s\n", caption, text);
}

Result Backend::DrawPrimitive(Device3D& device, PrimitiveType type, const TLVertex* vertices, uint32_t count)
{
    return RasterDrawPrimitive(device, type, vertices, count);
}

void InstallBackend(Backend& backend) { gBackend = &backend; }

void UninstallBackend()
{
    if (gBackend != nullptr)
        gBackend->Shutdown();
    gBackend = nullptr;
}

Backend& GetBackend() { return gBackend ? *gBackend : defaultBackend(); }

uint64_t SteadyMicros()
{
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return uint64_t(duration_cast<microseconds>(steady_clock::now() - start).count());
}

uint64_t ProcessClockMicros() { return GetBackend().ProcessClockMicros(); }

uint32_t MonotonicMillis() { return uint32_t(GetBackend().NowMicros() / 1000u); }

void Platform_ResetForTest()
{
    gBackend = nullptr;
    gDefaultBackend.reset(); // its virtual clock starts again at 0
}

} // namespace plat
