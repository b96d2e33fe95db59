/*
 * Drives the program without a window: the flip count releases scripted events, and each process
 * clock read moves virtual time on. Only the optional frame limit uses the real clock.
 */
#include "platform/headless/headless_backend.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/display.h"

namespace plat {

namespace {
constexpr uint64_t kMicrosPerSecond = 1000000;
} // namespace

void HeadlessBackend::PumpEvents() { script_.Dispatch(FlipCount()); }

void HeadlessBackend::Present(const uint16_t*, int, int, int)
{
    if (frameMicros_ == 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now < nextPresent_)
        std::this_thread::sleep_until(nextPresent_);
    // After an early flip the next slot follows from the planned time, so oversleeping doesn't add
    // up; after a late one it follows from now, so no burst catches up.
    nextPresent_ = std::max(now, nextPresent_) + std::chrono::microseconds(frameMicros_);
}

uint64_t HeadlessBackend::ProcessClockMicros()
{
    ++reads_;
    return HeadlessBackend::NowMicros();
}

// One read gives 1000059 / 60 = 16667 and three give 50000; rounding down would make one read
// 16666, short of a sixtieth.
uint64_t HeadlessBackend::NowMicros() { return (reads_ * kMicrosPerSecond + 59) / 60; }

std::unique_ptr<Backend> CreateHeadlessBackend(const char* eventScript, std::string* error, uint32_t frameMicros)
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
    return std::make_unique<HeadlessBackend>(EventScript(std::move(events)), frameMicros);
}

} // namespace plat
