// The backend behind the platform layer: SDL2 (a real window) or headless
// (no window, virtual time, scripted events). Services that are plain memory
// (surfaces, the 3D device, the message queue) are shared by both; the
// backend only presents flipped frames, pumps events and gives the clock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace plat {

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* Name() const = 0;

    // Opens the one window of the process (captioned `caption`); false when it fails.
    virtual bool OpenWindow(const char* caption) = 0;
    virtual void CloseWindow() = 0;
    virtual void ShowCursor(bool /*show*/) {}

    // Turns pending outside events into window messages and input events.
    virtual void PumpEvents() = 0;

    // Shows one flipped RGB565 frame.
    virtual void Present(const uint16_t* pixels, int width, int height, int pitchBytes) = 0;

    // The clock the vertical-blank fallback reads, in microseconds. Headless,
    // every read advances virtual time by exactly 1/60 s.
    virtual uint64_t ProcessClockMicros() = 0;
    // The current time in microseconds, without advancing virtual time.
    virtual uint64_t NowMicros() = 0;

    // Whether a periodic timer thread may be started (headless: no).
    virtual bool TimerAvailable() const = 0;
};

// Installs the backend (the caller keeps ownership); nullptr restores the
// built-in headless backend that serves until main() chooses.
void SetBackend(Backend* backend);
Backend& GetBackend();

// Builds a headless backend. `eventScript` names the event-script file (may be
// null); a script that does not parse leaves `error` holding a message naming
// the line and returns nullptr.
std::unique_ptr<Backend> CreateHeadlessBackend(const char* eventScript, std::string* error);

// Tests: a fresh built-in headless backend (its clock back at 0) and the real
// process clock again.
void Platform_ResetForTest();

} // namespace plat
