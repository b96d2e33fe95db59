// The game-controller provider against SDL's own virtual joystick driver, so
// the button numbering, scaling, hot-plug and rumble run without hardware.
#include "platform/sdl/sdl_input.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>

#include "platform/headless/headless_backend.h"
#include "platform/input.h"
#include "support/reset.h"

namespace {

// OnRumble overwrites the strengths at each call, so they hold what SDL sent last, while the count
// tells whether it sent anything at all.
struct RumbleLog {
    int calls = 0;
    Uint16 low = 0;
    Uint16 high = 0;
};
RumbleLog gRumble;

// SDL calls this in place of a motor driver. The first argument is the user data pointer, which
// Attach leaves null, and returning 0 tells SDL that the rumble was accepted.
int SDLCALL OnRumble(void*, Uint16 low, Uint16 high)
{
    ++gRumble.calls;
    gRumble.low = low;
    gRumble.high = high;
    return 0;
}

// Milliseconds, moved by hand, so a test can step past the end of a two-second effect without
// waiting for it.
uint32_t gNow = 0;

// A headless backend with SDL's game controllers and the test's effect clock.
struct ControllerBackend : plat::HeadlessBackend {
    // This puts the SDL provider behind the plat:: input calls; what is not overridden here stays
    // headless.
    const plat::InputProvider* Controllers() override { return plat::sdl::ControllerInput(); }
    uint32_t InputMillis() override { return gNow; }
    void Shutdown() override { plat::sdl::ShutdownControllerInput(); }
};
ControllerBackend gBackend;

// The virtual device is driven through the fixture's own SDL handle, while results are read only
// through the plat:: functions, so a test sees what a user of the platform layer would see.
class SdlController : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before SDL starts, because SDL reads the driver names when a subsystem is
        // initialised; the dummy drivers need no display or sound card.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        ResetAllForTest();
        plat::InstallBackend(gBackend);
        gRumble = RumbleLog{};
    }
    void TearDown() override
    {
        // Detach calls into SDL's joystick code, so the subsystem is quit last. In a test that has
        // already pulled its controller out, it finds no handle and does nothing.
        Detach();
        plat::UninstallBackend();
        ResetAllForTest();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }

    void Attach(bool rumble)
    {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        // The device has one axis and one button for each of SDL's controller constants, which
        // lets SetAxis and SetButton pass a constant straight through as the device's own index.
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Test controller";
        // Without a callback the virtual device has no rumble to offer, which is how a controller
        // without motors is played.
        if (rumble)
            desc.Rumble = OnRumble;
        index_ = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(index_, 0) << SDL_GetError();
        virtual_ = SDL_JoystickOpen(index_);
        ASSERT_NE(virtual_, nullptr) << SDL_GetError();
        // A device index can shift as joysticks come and go, but the instance id stays with this
        // connection, so Detach looks the device up by id.
        id_ = SDL_JoystickInstanceID(virtual_);
    }
    void Detach()
    {
        if (virtual_ != nullptr) {
            SDL_JoystickClose(virtual_);
            virtual_ = nullptr;
            for (int i = 0; i < SDL_NumJoysticks(); ++i)
                if (SDL_JoystickGetDeviceInstanceID(i) == id_)
                    SDL_JoystickDetachVirtual(i);
        }
    }
    void SetButton(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(virtual_, b, down ? 1 : 0); }
    void SetAxis(SDL_GameControllerAxis a, Sint16 v) { SDL_JoystickSetVirtualAxis(virtual_, a, v); }
    // SDL holds values set on a virtual device until its next joystick update, so the devices are
    // updated before the poll. The check is an EXPECT because a fatal ASSERT cannot be used in a
    // function that returns a value.
    plat::JoystickState Read()
    {
        plat::UpdateInputDevices();
        plat::JoystickState s;
        EXPECT_TRUE(plat::PollJoystick(s));
        return s;
    }

    int index_ = -1;
    SDL_JoystickID id_ = -1;
    SDL_Joystick* virtual_ = nullptr;
};

TEST_F(SdlController, ButtonsLandOnTheNumbersTheBuiltInBindingsExpect)
{
    plat::UpdateInputDevices();
    EXPECT_FALSE(plat::JoystickAttached());
    Attach(false);
    plat::UpdateInputDevices();
    ASSERT_TRUE(plat::JoystickAttached());

    struct Case {
        SDL_GameControllerButton button;
        int number;
    };
    // Bindings: cross 1, triangle 3, circle 2, square 0, L1 4, L2 6, R1 6, R2 7,
    // start 9, select 8.
    const Case cases[] = {
        {SDL_CONTROLLER_BUTTON_X, 0},
        {SDL_CONTROLLER_BUTTON_A, 1},
        {SDL_CONTROLLER_BUTTON_B, 2},
        {SDL_CONTROLLER_BUTTON_Y, 3},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 4},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 6},
        {SDL_CONTROLLER_BUTTON_BACK, 8},
        {SDL_CONTROLLER_BUTTON_START, 9},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, 10},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 11},
        {SDL_CONTROLLER_BUTTON_GUIDE, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        SetButton(c.button, true);
        plat::JoystickState s = Read();
        // The whole array is compared, so a press that also lands on a second number fails too:
        // with A held, 1 must be down and all the others up.
        for (int b = 0; b < plat::kJoystickButtons; ++b)
            EXPECT_EQ(s.button[b], b == c.number) << "button " << b;
        SetButton(c.button, false);
        s = Read();
        EXPECT_FALSE(s.button[c.number]);
    }

    // Triggers press buttons 5 and 7 past half way. (The virtual device's
    // triggers rest at its axis minimum.)
    SetAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    SetAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    plat::JoystickState s = Read();
    // Triggers use a one-sided range, unlike the sticks: raw -32768 reads 0 and raw 32767 reads
    // 1000. The two are then swapped, so each is seen both pulled and released.
    EXPECT_EQ(s.axis[4], 0);
    EXPECT_FALSE(s.button[5]);
    EXPECT_EQ(s.axis[5], 1000);
    EXPECT_TRUE(s.button[7]);
    SetAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    SetAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    s = Read();
    EXPECT_TRUE(s.button[5]);
    EXPECT_FALSE(s.button[7]);
}

TEST_F(SdlController, SticksScaleToPlusMinus1000AndTheDpadDrivesXAndY)
{
    Attach(false);
    struct Case {
        Sint16 raw;
        int scaled;
    };
    // raw * 1000 / 32767, truncated; -32768 is held to -1000.
    const Case cases[] = {{0, 0},       {32767, 1000}, {-32768, -1000}, {-32767, -1000},
                          {16384, 500}, {16417, 501},  {-16417, -501},  {100, 3}};
    // For example, 16417 * 1000 / 32767 is 501.02 and gives 501, and -16417 gives -501, since
    // truncation goes towards zero. Raw 100 gives 3, so small movements are not swallowed by a
    // dead zone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        SetAxis(SDL_CONTROLLER_AXIS_LEFTX, c.raw);
        SetAxis(SDL_CONTROLLER_AXIS_LEFTY, c.raw);
        SetAxis(SDL_CONTROLLER_AXIS_RIGHTX, c.raw);
        const plat::JoystickState s = Read();
        EXPECT_EQ(s.axis[0], c.scaled);
        EXPECT_EQ(s.axis[1], c.scaled);
        EXPECT_EQ(s.axis[2], c.scaled);
    }
    // The last case left both axes at 3; centring the stick makes the D-pad the only source of the
    // values below. Down is positive on Y.
    SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    SetAxis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    SetButton(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    SetButton(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    plat::JoystickState s = Read();
    EXPECT_EQ(s.axis[0], -1000);
    EXPECT_EQ(s.axis[1], 1000);
    // The first pair is released before the opposite one is pressed, so left and right, or up and
    // down, are never held together.
    SetButton(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
    SetButton(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
    SetButton(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    SetButton(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    s = Read();
    EXPECT_EQ(s.axis[0], 1000);
    EXPECT_EQ(s.axis[1], -1000);
}

TEST_F(SdlController, PullingOutAndPluggingInIsFollowed)
{
    Attach(false);
    plat::UpdateInputDevices();
    ASSERT_TRUE(plat::JoystickAttached());
    // The second controller is described exactly like the first, so only a changed connection
    // number tells a caller that it was replaced.
    const uint32_t first = plat::JoystickConnection();
    Detach();
    plat::UpdateInputDevices();
    EXPECT_FALSE(plat::JoystickAttached());
    plat::JoystickState s;
    EXPECT_FALSE(plat::PollJoystick(s));
    Attach(false);
    plat::UpdateInputDevices();
    EXPECT_TRUE(plat::JoystickAttached());
    EXPECT_NE(plat::JoystickConnection(), first);
}

TEST_F(SdlController, ButtonZeroEffectRumblesWhereTheControllerCan)
{
    plat::JoystickEffect e;
    e.kind = plat::JoystickEffect::Kind::Sine;
    e.magnitude = 10000;
    e.gain = 10000;
    // In microseconds, whereas gNow counts milliseconds: started at 1000, the effect is over at
    // 1000 + 2000 = 3000.
    e.durationUs = 2000000;
    e.triggerButton = 0;

    Attach(false); // no motors: no effect can be made
    plat::UpdateInputDevices();
    EXPECT_FALSE(plat::JoystickCanRumble());
    EXPECT_EQ(plat::CreateJoystickEffect(e), -1);
    Detach();

    Attach(true);
    plat::UpdateInputDevices();
    ASSERT_TRUE(plat::JoystickCanRumble());
    ASSERT_GE(plat::CreateJoystickEffect(e), 0);
    // Creating the effect does not start it. This read, with the button still up, must leave the
    // motors alone.
    gNow = 1000;
    Read();
    EXPECT_EQ(gRumble.calls, 0);
    SetButton(SDL_CONTROLLER_BUTTON_X, true); // joystick button 0
    Read();
    EXPECT_GT(gRumble.calls, 0);
    EXPECT_EQ(gRumble.low, 65535);
    EXPECT_EQ(gRumble.high, 65535);
    // Exactly at the end time the motors must already be sent zero, although the button is still
    // held; holding it does not start the effect again.
    gNow = 3000;
    Read();
    EXPECT_EQ(gRumble.low, 0);
    EXPECT_EQ(gRumble.high, 0);
}

} // namespace
