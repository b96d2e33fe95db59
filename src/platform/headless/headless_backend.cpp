// The headless backend: no window, no sound device, virtual time and the
// scripted events of CORVEL_EVENTS.
#include <fstream>
#include <sstream>

#include "platform/display.h"
#include "platform/event_script.h"
#include "platform/platform.h"

namespace plat {

namespace {

constexpr uint64_t kMicrosPerSecond = 1000000;

class HeadlessBackend final : public Backend {
public:
    explicit HeadlessBackend(EventScript script) : script_(std::move(script)) {}

    const char* Name() const override { return "headless"; }
    bool OpenWindow(const char*) override { return true; }
    void CloseWindow() override {}
    void PumpEvents() override { script_.Dispatch(FlipCount()); }
    void Present(const uint16_t*, int, int, int) override {}

    // Reads are 1/60 s apart. The time is rounded up to the microsecond so that
    // n reads always make exactly n whole sixtieths.
    uint64_t ProcessClockMicros() override
    {
        ++reads_;
        return NowMicros();
    }
    uint64_t NowMicros() override { return (reads_ * kMicrosPerSecond + 59) / 60; }
    bool TimerAvailable() const override { return false; }

private:
    EventScript script_;
    uint64_t reads_ = 0;
};

} // namespace

std::unique_ptr<Backend> CreateHeadlessBackend(const char* eventScript, std::string* error)
{
    std::vector<ScriptEvent> events;
    if (eventScript != nullptr && *eventScript != '\0') {
        std::ifstream in(eventScript, std::ios::binary);
        if (!in) {
            if (error)
                *error = std::string("cannot open event script ") + eventScript;
            return nullptr;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::string why;
        if (!ParseEventScript(text.str(), &events, &why)) {
            if (error)
                *error = std::string(eventScript) + ": " + why;
            return nullptr;
        }
    }
    return std::make_unique<HeadlessBackend>(EventScript(std::move(events)));
}

} // namespace plat
