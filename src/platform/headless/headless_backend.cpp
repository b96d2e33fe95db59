#include "platform/headless/headless_backend.h"

#include <fstream>
#include <sstream>

#include "platform/display.h"

namespace plat {

namespace {
constexpr uint64_t kMicrosPerSecond = 1000000;
} // namespace

void HeadlessBackend::PumpEvents() { script_.Dispatch(FlipCount()); }

uint64_t HeadlessBackend::ProcessClockMicros()
{
    ++reads_;
    return HeadlessBackend::NowMicros();
}

uint64_t HeadlessBackend::NowMicros() { return (reads_ * kMicrosPerSecond + 59) / 60; }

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
