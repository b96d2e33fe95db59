/*
 * Turns SDL's game controller and mouse state into the platform's joystick state and mouse events,
 * through a table of function pointers handed out by ControllerInput. Poll drives the rest: it
 * starts the controller subsystem on first use, drops a controller that has gone, opens the first
 * one that works, and then pushes mouse changes as events. Read and Rumble act on the controller
 * Poll left open, and fail when none is attached. All state is in file-level globals without a
 * lock.
 */
#include "platform/sdl/sdl_input.h"

#include <SDL.h>

namespace plat::sdl {

namespace {

// Set only after SDL_InitSubSystem succeeds, so a failed start is tried again on the next Poll.
bool gInitialised = false;
// Haptics are started only when a controller without rumble of its own is opened; the flag tells
// shutdown whether there is a matching quit to make.
bool gHapticSubsystem = false;
SDL_GameController* gController = nullptr;
SDL_Haptic* gHaptic = nullptr; // rumble fallback when the controller has none
bool gHapticRumble = false;
// SDL's button mask as of the last PollMouse, which compares the new mask with it to find presses
// and releases.
uint32_t gMouseButtons = 0;

// Joystick button numbers, chosen so that the game's built-in bindings
// (cross 1, triangle 3, circle 2, square 0, L1 4, L2 6, R1 6, R2 7, start 9,
// select 8) land on the matching controller buttons.
constexpr int kButtonWest = 0;
constexpr int kButtonSouth = 1;
constexpr int kButtonEast = 2;
constexpr int kButtonNorth = 3;
constexpr int kButtonLeftShoulder = 4;
constexpr int kButtonLeftTrigger = 5;
constexpr int kButtonRightShoulder = 6;
constexpr int kButtonRightTrigger = 7;
constexpr int kButtonBack = 8;
constexpr int kButtonStart = 9;
constexpr int kButtonLeftStick = 10;
constexpr int kButtonRightStick = 11;
constexpr int kButtonGuide = 12;

// A trigger counts as a pressed button past half way.
constexpr int kTriggerPressed = kJoystickAxisMax / 2;

bool EnsureInit()
{
    if (gInitialised)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        return false;
    gInitialised = true;
    return true;
}

// The haptic device was opened from the controller's joystick, so it is closed first. The
// subsystems stay up, which lets Poll open another controller straight away.
void CloseController()
{
    if (gHaptic != nullptr) {
        SDL_HapticClose(gHaptic);
        gHaptic = nullptr;
    }
    gHapticRumble = false;
    if (gController != nullptr) {
        SDL_GameControllerClose(gController);
        gController = nullptr;
    }
}

// Failing to get haptics is no failure here: each early return after the open leaves a usable
// controller that just cannot rumble. A haptic device that opens but does not support simple
// rumble stays in gHaptic with gHapticRumble false, and CloseController releases it.
void OpenController(int index)
{
    gController = SDL_GameControllerOpen(index);
    if (gController == nullptr)
        return;
    if (SDL_GameControllerHasRumble(gController))
        return;
    if (!gHapticSubsystem && SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0)
        gHapticSubsystem = true;
    if (!gHapticSubsystem)
        return;
    gHaptic = SDL_HapticOpenFromJoystick(SDL_GameControllerGetJoystick(gController));
    if (gHaptic != nullptr && SDL_HapticRumbleSupported(gHaptic) == SDL_TRUE && SDL_HapticRumbleInit(gHaptic) == 0)
        gHapticRumble = true;
}

// Relative motion and button changes become buffered mouse events.
void PollMouse()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return;
    int dx = 0;
    int dy = 0;
    // SDL gives the motion since the previous call and resets it, so another caller of this
    // function would take motion away from these events.
    SDL_GetRelativeMouseState(&dx, &dy);
    if (dx != 0)
        PushMouseEvent(MouseEvent{MouseEvent::Kind::MoveX, dx, 0, false});
    if (dy != 0)
        PushMouseEvent(MouseEvent{MouseEvent::Kind::MoveY, dy, 0, false});
    const uint32_t buttons = SDL_GetMouseState(nullptr, nullptr);
    constexpr uint32_t kMasks[3] = {SDL_BUTTON_LMASK, SDL_BUTTON_RMASK, SDL_BUTTON_MMASK};
    // The index in this loop is the button number in the event: 0 left, 1 right, 2 middle. A press
    // and release that both fall between two polls leave the mask unchanged and give no event.
    for (int b = 0; b < 3; ++b) {
        const bool now = (buttons & kMasks[b]) != 0;
        const bool before = (gMouseButtons & kMasks[b]) != 0;
        if (now != before)
            PushMouseEvent(MouseEvent{MouseEvent::Kind::Button, 0, b, now});
    }
    gMouseButtons = buttons;
}

void Poll()
{
    // Mouse polling comes after this check too, so no mouse events are pushed until the controller
    // subsystem has started.
    if (!EnsureInit())
        return;
    // Refreshes SDL's controller state, so that the attached check below and a later Read see
    // current values.
    SDL_GameControllerUpdate();
    if (gController != nullptr && !SDL_GameControllerGetAttached(gController))
        CloseController();
    if (gController == nullptr) {
        const int count = SDL_NumJoysticks();
        // Stops at the first controller that opens; one that fails to open leaves gController null
        // and the next index is tried.
        for (int i = 0; i < count && gController == nullptr; ++i)
            if (SDL_IsGameController(i))
                OpenController(i);
    }
    PollMouse();
}

bool Attached() { return gController != nullptr && SDL_GameControllerGetAttached(gController); }

bool CanRumble() { return Attached() && (SDL_GameControllerHasRumble(gController) || gHapticRumble); }

int Stick(SDL_GameControllerAxis axis)
{
    const int v = SDL_GameControllerGetAxis(gController, axis);
    // Maps SDL's 32767 to exactly kJoystickAxisMax. SDL's range reaches one step further on the
    // negative side, to -32768, so the result is clamped there to keep the axis symmetrical.
    const int scaled = v * kJoystickAxisMax / 32767;
    return scaled < -kJoystickAxisMax ? -kJoystickAxisMax : scaled;
}

int Trigger(SDL_GameControllerAxis axis)
{
    const int v = SDL_GameControllerGetAxis(gController, axis);
    return v <= 0 ? 0 : v * kJoystickAxisMax / 32767;
}

bool Read(JoystickState& state)
{
    // Cleared before the attached check, so a caller that ignores a false return still sees a
    // centred stick and no buttons.
    state = JoystickState{};
    if (!Attached())
        return false;
    state.axis[0] = Stick(SDL_CONTROLLER_AXIS_LEFTX);
    state.axis[1] = Stick(SDL_CONTROLLER_AXIS_LEFTY);
    state.axis[2] = Stick(SDL_CONTROLLER_AXIS_RIGHTX);
    state.axis[3] = Stick(SDL_CONTROLLER_AXIS_RIGHTY);
    state.axis[4] = Trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    state.axis[5] = Trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);

    // The game steers with X and Y only; the d-pad drives them at full throw,
    // as pads that report it as the stick do.
    auto down = [](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(gController, b) != 0; };
    // The d-pad replaces the left stick's value rather than adding to it, and each direction pair
    // is separate: left with up gives a full diagonal. Left wins over right and up over down if
    // both are held.
    if (down(SDL_CONTROLLER_BUTTON_DPAD_LEFT))
        state.axis[0] = -kJoystickAxisMax;
    else if (down(SDL_CONTROLLER_BUTTON_DPAD_RIGHT))
        state.axis[0] = kJoystickAxisMax;
    if (down(SDL_CONTROLLER_BUTTON_DPAD_UP))
        state.axis[1] = -kJoystickAxisMax;
    else if (down(SDL_CONTROLLER_BUTTON_DPAD_DOWN))
        state.axis[1] = kJoystickAxisMax;

    state.button[kButtonWest] = down(SDL_CONTROLLER_BUTTON_X);
    state.button[kButtonSouth] = down(SDL_CONTROLLER_BUTTON_A);
    state.button[kButtonEast] = down(SDL_CONTROLLER_BUTTON_B);
    state.button[kButtonNorth] = down(SDL_CONTROLLER_BUTTON_Y);
    state.button[kButtonLeftShoulder] = down(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    // Compares the scaled axis value, so kTriggerPressed is in the same units; exactly half way
    // does not count as pressed.
    state.button[kButtonLeftTrigger] = state.axis[4] > kTriggerPressed;
    state.button[kButtonRightShoulder] = down(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    state.button[kButtonRightTrigger] = state.axis[5] > kTriggerPressed;
    state.button[kButtonBack] = down(SDL_CONTROLLER_BUTTON_BACK);
    state.button[kButtonStart] = down(SDL_CONTROLLER_BUTTON_START);
    state.button[kButtonLeftStick] = down(SDL_CONTROLLER_BUTTON_LEFTSTICK);
    state.button[kButtonRightStick] = down(SDL_CONTROLLER_BUTTON_RIGHTSTICK);
    state.button[kButtonGuide] = down(SDL_CONTROLLER_BUTTON_GUIDE);
    return true;
}

// Prefers the controller's own two motors and falls back to the haptic device opened by
// OpenController. False means nothing was started or stopped, or that SDL refused.
bool Rumble(uint16_t low, uint16_t high, uint32_t ms)
{
    if (!Attached())
        return false;
    if (SDL_GameControllerHasRumble(gController))
        return SDL_GameControllerRumble(gController, low, high, ms) == 0;
    if (!gHapticRumble)
        return false;
    if (low == 0 && high == 0)
        return SDL_HapticRumbleStop(gHaptic) == 0;
    // The fallback takes a single strength from 0 to 1, so the stronger motor decides: low 16384
    // and high 32768 give 32768 / 65535, about 0.5.
    const float strength = static_cast<float>(low > high ? low : high) / 65535.0f;
    return SDL_HapticRumblePlay(gHaptic, strength, ms) == 0;
}

// The entries are matched by position, so their order must follow InputProvider's own.
constexpr InputProvider kProvider = {Poll, Attached, CanRumble, Read, Rumble};

} // namespace

const InputProvider* ControllerInput() { return &kProvider; }

// Devices are closed before the subsystems they belong to. SDL counts subsystem starts, so each
// quit is made only where this code made the start. With the flags cleared, a later Poll starts
// everything afresh.
void ShutdownControllerInput()
{
    CloseController();
    if (gHapticSubsystem) {
        SDL_QuitSubSystem(SDL_INIT_HAPTIC);
        gHapticSubsystem = false;
    }
    if (gInitialised) {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        gInitialised = false;
    }
    gMouseButtons = 0;
}

} // namespace plat::sdl
