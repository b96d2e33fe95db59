// The backend behind the platform layer: SDL2 (a real window) or headless
// (no window, virtual time, scripted events). Services that are plain memory
// (surfaces, the 3D device, the message queue) are shared by both; the
// backend presents flipped frames, pumps events, gives the clocks, and may
// bring a sound output, game controllers and its own drawing entry. It is the
// one thing a backend plugs in, with one install and one uninstall.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/device3d_types.h"
#include "platform/result.h"

namespace plat {

class Device3D;
struct DialogInput;
struct RasterPrimitive;
struct InputProvider;

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* Name() const = 0;

    // Opens the one window of the process (captioned `caption`); false when it fails.
    virtual bool OpenWindow(const char* caption) = 0;
    virtual void CloseWindow() = 0;
    virtual void ShowCursor(bool /*show*/) {}
    // A modal information box with an OK button; returns once it is dismissed.
    // Without a screen (headless) the text goes to the standard error output.
    virtual void ShowMessageBox(const char* caption, const char* text);

    // Turns pending outside events into window messages and input events.
    virtual void PumpEvents() = 0;

    // Shows one flipped RGB565 frame.
    virtual void Present(const uint16_t* pixels, int width, int height, int pitchBytes) = 0;

    // The clock the vertical-blank fallback reads, in microseconds. Headless,
    // every read advances virtual time by exactly 1/60 s.
    virtual uint64_t ProcessClockMicros() = 0;
    // The current time in microseconds, without advancing virtual time.
    virtual uint64_t NowMicros() = 0;
    // Milliseconds the joystick's effects are timed in (monotonic wall time).
    virtual uint32_t InputMillis();

    // Modal dialogs on screen: whether the backend has a user at a screen who
    // answers them in its window (the dialog loop then presents the frames of
    // platform/dialogview.h), and the next input for them (false: none waiting).
    virtual bool DialogsOnScreen() const { return false; }
    virtual bool NextDialogInput(DialogInput* /*out*/) { return false; }

    // Whether a periodic timer thread may be started (headless: no).
    virtual bool TimerAvailable() const = 0;

    // Sound output: starts pulling frames from MixAudio and says whether it
    // could; without one everything plays silently. CloseAudio stops it.
    virtual bool OpenAudio() { return false; }
    virtual void CloseAudio() {}

    // The backend's game controllers; null leaves the joystick the event script drives.
    virtual const InputProvider* Controllers() { return nullptr; }

    // The 3D device's drawing entry, for one or several primitives on the
    // device's states; the software rasteriser (RasterDrawPrimitives).
    virtual Result DrawPrimitives(Device3D& device, const RasterPrimitive* primitives, uint32_t count,
                                  const TLVertex* vertices);

    // Lets go of what the backend started besides its window (controllers and
    // the like); UninstallBackend calls it.
    virtual void Shutdown() {}
};

// Puts `backend` behind the platform layer (the caller keeps ownership and
// keeps it alive until UninstallBackend).
void InstallBackend(Backend& backend);
// Shuts the installed backend's extras down and goes back to the built-in
// headless backend that serves until main() chooses.
void UninstallBackend();
Backend& GetBackend();

// Builds a headless backend. `eventScript` names the event-script file (may be
// null); a script that does not parse leaves `error` holding a message naming
// the line and returns nullptr. With `frameMicros` each flip is shown no
// sooner than that long after the last, so that a run takes about as many
// frames a second as it would on a screen (0: as fast as they come).
std::unique_ptr<Backend> CreateHeadlessBackend(const char* eventScript, std::string* error, uint32_t frameMicros = 0);

// Tests: a fresh built-in headless backend (its clock back at 0) and the real
// process clock again.
void Platform_ResetForTest();

} // namespace plat
