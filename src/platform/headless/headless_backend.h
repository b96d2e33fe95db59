// The headless backend: no window, no sound output, no controllers, virtual
// time and the scripted events of CORVEL_EVENTS. Tests derive from it to give
// a backend their own clock, sound output, controllers or drawing entry.
#pragma once

#include <chrono>

#include "platform/event_script.h"
#include "platform/platform.h"

namespace plat {

class HeadlessBackend : public Backend {
public:
    HeadlessBackend() = default;
    explicit HeadlessBackend(EventScript script, uint32_t frameMicros = 0)
        : script_(std::move(script)), frameMicros_(frameMicros)
    {}

    const char* Name() const override { return "headless"; }
    bool OpenWindow(const char*) override { return true; }
    void CloseWindow() override {}
    void PumpEvents() override;
    void Present(const uint16_t*, int, int, int) override;

    // Reads are 1/60 s apart. The time is rounded up to the microsecond so that
    // n reads always make exactly n whole sixtieths.
    uint64_t ProcessClockMicros() override;
    uint64_t NowMicros() override;
    bool TimerAvailable() const override { return false; }

private:
    EventScript script_;
    uint64_t reads_ = 0;
    // Flips are shown at most one this often (0: no limit).
    uint32_t frameMicros_ = 0;
    std::chrono::steady_clock::time_point nextPresent_{};
};

} // namespace plat
