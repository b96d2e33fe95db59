// Input devices of the platform layer: the keyboard by physical key, a buffered
// mouse, and one joystick (a game controller, or headless the event script's).
// Backends and scripts feed it through plat::DeliverInputEvent; a backend with
// real controllers offers an InputProvider, so this file needs no SDL.
#pragma once

#include <cstdint>

#include "platform/keys.h"

namespace plat {

// Routes the backends' InputEvents (keys, script buttons and axes) into this
// module. Call once at start-up; calling again is harmless.
void InstallInputSink();

// ---- Keyboard -------------------------------------------------------------

bool KeyIsDown(Key key);
// Every key up (tests; a backend that loses focus may call it too).
void ReleaseAllKeys();

// ---- Mouse ----------------------------------------------------------------

struct MouseEvent {
    enum class Kind : uint8_t { MoveX, MoveY, Button };
    Kind kind = Kind::MoveX;
    int value = 0;  // MoveX / MoveY: relative movement
    int button = 0; // Button: 0 left, 1 right, 2 middle
    bool down = false;
};

// Events wait here until read; like a device buffer of this size, an event
// that finds the buffer full is dropped.
constexpr int kMouseBufferEvents = 128;

// False when the event was dropped.
bool PushMouseEvent(const MouseEvent& event);
// Oldest waiting event; false when none is left.
bool ReadMouseEvent(MouseEvent& event);
void ClearMouseEvents();

// ---- Joystick -------------------------------------------------------------

constexpr int kJoystickButtons = 32;
// Axes in game-controller order: left X, left Y, right X, right Y, left
// trigger, right trigger. Sticks read -1000..1000 (down and right positive),
// triggers 0..1000.
constexpr int kJoystickAxes = 6;
constexpr int kJoystickAxisMax = 1000;

struct JoystickState {
    int axis[kJoystickAxes] = {};
    bool button[kJoystickButtons] = {};
};

// Whether a joystick is plugged in right now (asks the provider when one is
// registered, else the script joystick).
bool JoystickAttached();
bool JoystickCanRumble();
// Changes every time a joystick is plugged in, so a user of the device can tell
// a re-plugged controller from the one it set up.
uint32_t JoystickConnection();

// Once per frame before the devices are read: lets the provider pump its
// events and notice controllers plugged in or pulled out.
void UpdateInputDevices();

// Reads the joystick; effects triggered by its buttons start and play here.
// False, with a cleared state, when none is attached.
bool PollJoystick(JoystickState& state);

// Force-feedback effects in the units the game gives them: magnitudes, levels
// and gain out of 10000, times in microseconds. Only a rumble can be felt
// here: an effect plays when its trigger button is pressed, as the strength of
// its magnitude under its envelope, for its duration.
struct JoystickEffect {
    enum class Kind : uint8_t { Custom, ConstantForce, Sine };
    static constexpr uint32_t kInfinite = 0xFFFFFFFFu;
    Kind kind = Kind::Custom;
    int magnitude = 0;
    int periodUs = 0;
    uint32_t durationUs = 0;
    int gain = 0;
    int triggerButton = -1; // -1: not started by a button
    int direction = 0;      // hundredths of a degree
    bool hasEnvelope = false;
    int attackLevel = 0;
    uint32_t attackUs = 0;
    int fadeLevel = 0;
    uint32_t fadeUs = 0;
};

constexpr int kMaxJoystickEffects = 8;

// A handle (>= 0), or -1 when no joystick that can rumble is attached or all
// handles are taken.
int CreateJoystickEffect(const JoystickEffect& effect);
bool SetJoystickEffect(int handle, const JoystickEffect& effect);
// Forgets every effect (the joystick they were made for has gone).
void ReleaseJoystickEffects();
// Strength 0..65535 of effect `handle` at `elapsedMs` after its start (0 once it
// has run its duration, or for a bad handle).
uint16_t JoystickEffectStrength(int handle, uint32_t elapsedMs);

// ---- Real controllers -----------------------------------------------------

// A backend's game controllers. Every function may be called every frame.
struct InputProvider {
    void (*poll)(); // pump, hot-plug, and any mouse movement
    bool (*attached)();
    bool (*canRumble)();
    bool (*read)(JoystickState& state);
    // Both motors at these strengths for `ms` milliseconds (0, 0, 0 stops).
    bool (*rumble)(uint16_t low, uint16_t high, uint32_t ms);
};

// A backend with controllers returns its provider from Backend::Controllers;
// without one the script joystick serves.

// Milliseconds for effect playback: the backend's Backend::InputMillis.
uint32_t InputNowMs();

// ---- Tests ----------------------------------------------------------------

// Everything back to its start: keys up, no mouse events, the script
// joystick unplugged, no effects.
void Input_ResetForTest();
// Plugs the script joystick in (as a first script button or axis event does).
void AttachScriptJoystick(bool canRumble);
void DetachScriptJoystick();
// The script joystick's last rumble request and how many there were.
struct RumbleRequest {
    uint16_t low = 0;
    uint16_t high = 0;
    uint32_t ms = 0;
    int count = 0;
};
RumbleRequest ScriptJoystickRumble();

} // namespace plat
