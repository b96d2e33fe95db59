// The headless backend: no window, no sound output, no controllers, virtual
// time and the scripted events of CORVEL_EVENTS. Tests derive from it to give
// a backend their own clock, sound output, controllers or drawing entry.
#pragma once

#include "platform/event_script.h"
#include "platform/platform.h"

namespace plat {

class HeadlessBackend : public Backend {
public:
    HeadlessBackend() = default;
    explicit HeadlessBackend(EventScript script) : script_(std::move(script)) {}

    const char* Name() const override { return "headless"; }
    bool OpenWindow(const char*) override { return true; }
    void CloseWindow() override {}
    void PumpEvents() override;
    void Present(const uint16_t*, int, int, int) override {}

    // Reads are 1/60 s apart. The time is rounded up to the microsecond so that
    // n reads always make exactly n whole sixtieths.
    uint64_t ProcessClockMicros() override;
    uint64_t NowMicros() override;
    bool TimerAvailable() const override { return false; }

private:
    EventScript script_;
    uint64_t reads_ = 0;
};

} // namespace plat
