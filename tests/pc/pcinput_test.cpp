/*
 * Follows input from platform events to what the game reads. Key, button and axis events change
 * device state, PCINPUT_Poll samples it, and PCINPUT_GetPadWords gives both pads' buttons in one
 * 32-bit value, so a check needs a poll after each change. InitDirectInput has to run before the
 * devices are polled, and the escape mode then decides which pad the input feeds. Other tests
 * cover rumble timed by a fake clock, key names and codes, buffered mouse events, and the options
 * section that holds the joystick bindings. Bindings, devices and mode are globals, put back
 * between tests by the fixture's ResetScope.
 */
#include "pc/pcinput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/debug.h"
#include "pc/pad.h"
#include "runtime/globals.h"
#include "pc/netgame.h"
#include "platform/headless/headless_backend.h"
#include "platform/input_events.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "support/logfile.h"
#include "support/padbits.h"
#include "support/reset.h"
#include "support/tempdir.h"

namespace {

using plat::Key;

class PcInput : public ::testing::Test {
protected:
    static void KeyEvent(Key k, bool down)
    {
        plat::InputEvent e;
        e.kind = plat::InputEvent::Kind::Key;
        e.key = k;
        e.down = down;
        plat::DeliverInputEvent(e);
    }
    static void Press(Key k) { KeyEvent(k, true); }
    static void Release(Key k) { KeyEvent(k, false); }
    // n is the joystick's own button number from 0, before the bindings turn it into a pad button.
    static void Button(int n, bool down)
    {
        plat::InputEvent e;
        e.kind = plat::InputEvent::Kind::Button;
        e.index = n;
        e.down = down;
        plat::DeliverInputEvent(e);
    }
    // Axis 0 is left and right, axis 1 up and down. The value stays in force until another event
    // for the same axis.
    static void Axis(int n, int value)
    {
        plat::InputEvent e;
        e.kind = plat::InputEvent::Kind::Axis;
        e.index = n;
        e.value = value;
        plat::DeliverInputEvent(e);
    }
    // One frame's poll; the two pad words.
    static uint16_t Frame(int pad = 0)
    {
        // Each call polls once, so two calls in one test are two frames. Pad 0 is the low 16 bits
        // and pad 1 the high 16.
        PCINPUT_Poll();
        const uint32_t words = PCINPUT_GetPadWords();
        return static_cast<uint16_t>(pad == 0 ? words & 0xFFFF : words >> 16);
    }

    TempDir dir_;
    ResetScope reset_;
};

// ---- keyboard to pad bits ------------------------------------------------------------

TEST_F(PcInput, EveryListedKeySetsItsButtonInBothWordsInFrontEndMode)
{
    InitDirectInput(nullptr, nullptr);
    PCINPUT_SetEscapeMode(1);
    struct Case {
        Key key;
        uint16_t bit;
    };
    // Several keys share one button, and the rows with 0 are keys that must press nothing.
    const Case cases[] = {
        {plat::KEY_KP2, kCross},   {plat::KEY_Space, kCross}, {plat::KEY_Return, kCross},
        {plat::KEY_KP8, kTri},     {plat::KEY_V, kTri},       {plat::KEY_Escape, kTri},
        {plat::KEY_KP6, kCir},     {plat::KEY_B, kCir},       {plat::KEY_KP4, kSq},
        {plat::KEY_C, kSq},        {plat::KEY_KP7, kL1},      {plat::KEY_KP1, kL2},
        {plat::KEY_KP9, kR1},      {plat::KEY_KP3, kR2},      {plat::KEY_KPMinus, kStart},
        {plat::KEY_P, kStart},     {plat::KEY_KPPlus, kSel},  {plat::KEY_O, kSel},
        {plat::KEY_Up, kUp},       {plat::KEY_W, kUp},        {plat::KEY_Down, kDown},
        {plat::KEY_S, kDown},      {plat::KEY_Left, kLeft},   {plat::KEY_A, kLeft},
        {plat::KEY_Right, kRight}, {plat::KEY_D, kRight},     {plat::KEY_Q, 0},
        {plat::KEY_KP5, 0},        {plat::KEY_LeftCtrl, 0},   {plat::KEY_N2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::KeyName(c.key));
        Press(c.key);
        PCINPUT_Poll();
        // Front-end mode puts the same button in both halves, so the expected value is the bit
        // once as it is and once moved up by 16.
        EXPECT_EQ(PCINPUT_GetPadWords(), uint32_t(c.bit) | (uint32_t(c.bit) << 16));
        Release(c.key);
        PCINPUT_Poll();
        EXPECT_EQ(PCINPUT_GetPadWords(), 0u);
    }
    EXPECT_EQ(Pad[0].TerminalType, uint32_t('A'));
    EXPECT_EQ(Pad[1].TerminalType, uint32_t('A'));
}

// While a text entry is on, a key that types presses no button; the menu's
// own keys (Return, Escape, the arrows) and the joystick act as ever, and
// with the entry off again the letters are buttons again.
TEST_F(PcInput, ATextEntryTakesTheKeysThatTypeAndLeavesTheMenusKeys)
{
    InitDirectInput(nullptr, nullptr);
    PCINPUT_SetEscapeMode(1);
    struct Case {
        Key key;
        uint16_t entry, otherwise;
    };
    // The keypad keys count as typing too: KP8 gives triangle only with the entry off. The last
    // six rows give the same button either way.
    const Case cases[] = {
        {plat::KEY_W, 0, kUp},
        {plat::KEY_A, 0, kLeft},
        {plat::KEY_S, 0, kDown},
        {plat::KEY_D, 0, kRight},
        {plat::KEY_V, 0, kTri},
        {plat::KEY_B, 0, kCir},
        {plat::KEY_C, 0, kSq},
        {plat::KEY_P, 0, kStart},
        {plat::KEY_O, 0, kSel},
        {plat::KEY_Space, 0, kCross},
        {plat::KEY_KP8, 0, kTri},
        {plat::KEY_KPMinus, 0, kStart},
        {plat::KEY_Return, kCross, kCross},
        {plat::KEY_Escape, kTri, kTri},
        {plat::KEY_Up, kUp, kUp},
        {plat::KEY_Down, kDown, kDown},
        {plat::KEY_Left, kLeft, kLeft},
        {plat::KEY_Right, kRight, kRight},
    };
    // Going on, off and on again shows that the switch works in both directions and leaves nothing
    // behind.
    for (const bool entry : {true, false, true}) {
        PCINPUT_SetTextEntry(entry);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(plat::KeyName(c.key)) + (entry ? ", typing" : ""));
            Press(c.key);
            EXPECT_EQ(Frame(), entry ? c.entry : c.otherwise);
            Release(c.key);
            EXPECT_EQ(Frame(), 0);
        }
    }
    // The joystick's buttons are no keys that type.
    Button(3, true);
    EXPECT_EQ(Frame(), kTri);
}

TEST_F(PcInput, EscapeIsTriangleInFrontEndModeAndStartInPlayModeNeverBoth)
{
    InitDirectInput(nullptr, nullptr);
    // The key stays down while the mode changes, so each poll must choose the button by the mode
    // of that moment and not by the mode at the time of the press.
    Press(plat::KEY_Escape);
    PCINPUT_SetEscapeMode(1);
    EXPECT_EQ(Frame(), kTri);
    PCINPUT_SetEscapeMode(0);
    EXPECT_EQ(Frame(), kStart);
    PCINPUT_SetEscapeMode(1);
    EXPECT_EQ(Frame(), kTri);
    // The other keys of both lists stay where they were.
    PCINPUT_SetEscapeMode(0);
    Release(plat::KEY_Escape);
    Press(plat::KEY_V);
    Press(plat::KEY_P);
    EXPECT_EQ(Frame(), kTri | kStart);
}

TEST_F(PcInput, PlayModeFeedsOnlyTheLocalPlayersWordAndTheOtherKeepsItsValue)
{
    InitDirectInput(nullptr, nullptr);
    struct Case {
        int mode;
        int local;
        uint16_t word0, word1;
    };
    // Each case starts with both words at square (set in front-end mode), then
    // holds keypad 8 (triangle) in the case's mode.
    const Case cases[] = {
        {1, 0, kTri, kTri},
        {1, 1, kTri, kTri},
        {0, 0, kTri, kSq},
        {0, 1, kSq, kTri},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " local " << c.local);
        NetLocalPlayer = 0;
        PCINPUT_SetEscapeMode(1);
        // Puts square in both words as a mark. The key is let go without another poll, so the
        // words still hold square when the case begins, and a word the next poll leaves alone
        // shows kSq.
        Press(plat::KEY_KP4);
        PCINPUT_Poll();
        Release(plat::KEY_KP4);

        NetLocalPlayer = c.local;
        // In mode 0 with local player 1, word 1 becomes triangle and word 0 keeps the square from
        // before; it is not cleared.
        PCINPUT_SetEscapeMode(c.mode);
        Press(plat::KEY_KP8);
        PCINPUT_Poll();
        const uint32_t words = PCINPUT_GetPadWords();
        EXPECT_EQ(words & 0xFFFF, c.word0);
        EXPECT_EQ(words >> 16, c.word1);
        Release(plat::KEY_KP8);
    }
}

TEST_F(PcInput, LocalPlayerOutsideTheTwoPadsWritesNoWord)
{
    InitDirectInput(nullptr, nullptr);
    PCINPUT_SetEscapeMode(0);
    // Used as an index, 5 would reach past the two words, so the poll must leave both at 0.
    NetLocalPlayer = 5;
    Press(plat::KEY_KP8);
    PCINPUT_Poll();
    EXPECT_EQ(PCINPUT_GetPadWords(), 0u);
}

TEST_F(PcInput, LeftCtrlLeftAltDownLatchesDownUntilAnUpKey)
{
    InitDirectInput(nullptr, nullptr);
    PCINPUT_SetEscapeMode(1);

    // Down alone, or Ctrl and Alt without Down, or the right-hand Ctrl, latch nothing.
    Press(plat::KEY_Down);
    EXPECT_EQ(Frame(), kDown);
    Release(plat::KEY_Down);
    EXPECT_EQ(Frame(), 0);
    Press(plat::KEY_LeftCtrl);
    Press(plat::KEY_LeftAlt);
    EXPECT_EQ(Frame(), 0);
    // Only Ctrl is let go. Left Alt stays down through the right Ctrl check and is still down for
    // the latch below, where left Ctrl is pressed again and Alt is not.
    Release(plat::KEY_LeftCtrl);
    Press(plat::KEY_RightCtrl);
    Press(plat::KEY_S);
    EXPECT_EQ(Frame(), kDown);
    Release(plat::KEY_S);
    // No latch came from right Ctrl with left Alt, or down would still be set here.
    EXPECT_EQ(Frame(), 0);
    Release(plat::KEY_RightCtrl);

    // Left Ctrl + left Alt + S (a down key) latches; the bit outlives every key.
    Press(plat::KEY_LeftCtrl);
    Press(plat::KEY_S);
    EXPECT_EQ(Frame(), kDown);
    Release(plat::KEY_S);
    Release(plat::KEY_LeftCtrl);
    Release(plat::KEY_LeftAlt);
    // With no key held, the bit in these three polls can come only from the latch.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Frame(), kDown);
    // Other buttons add to it.
    Press(plat::KEY_Space);
    EXPECT_EQ(Frame(), kDown | kCross);
    Release(plat::KEY_Space);

    // An up key shows up and clears the latch.
    Press(plat::KEY_W);
    // The latch goes in the same poll that sees the up key, so the word is up alone and never up
    // with down.
    EXPECT_EQ(Frame(), kUp);
    Release(plat::KEY_W);
    EXPECT_EQ(Frame(), 0);

    // Latched again with the arrow, cleared with the Up arrow.
    Press(plat::KEY_LeftCtrl);
    Press(plat::KEY_LeftAlt);
    Press(plat::KEY_Down);
    // The latch is made by a poll, so one has to run while the three keys are held. Without it,
    // letting them go would leave nothing latched.
    Frame();
    Release(plat::KEY_LeftCtrl);
    Release(plat::KEY_LeftAlt);
    Release(plat::KEY_Down);
    EXPECT_EQ(Frame(), kDown);
    Press(plat::KEY_Up);
    EXPECT_EQ(Frame(), kUp);
    Release(plat::KEY_Up);
    EXPECT_EQ(Frame(), 0);
}

// ---- joystick to pad bits ----------------------------------------------------------------

TEST_F(PcInput, StickBeyond500GivesADirectionAndExactly500None)
{
    InitDirectInput(nullptr, nullptr);
    PCINPUT_SetEscapeMode(1);
    struct Case {
        int x, y;
        uint16_t word;
    };
    // The middle zone includes 500 itself: 500 gives nothing and 501 gives right. The two axes are
    // judged apart, so a corner sets two directions. Negative y is up.
    const Case cases[] = {
        {-500, 0, 0},
        {500, 0, 0},
        {0, -500, 0},
        {0, 500, 0},
        {-501, 0, kLeft},
        {501, 0, kRight},
        {0, -501, kUp},
        {0, 501, kDown},
        {0, 0, 0},
        {-1000, 1000, kLeft | kDown},
        {1000, -1000, kRight | kUp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y);
        // Both axes are set in each case because an axis keeps the value of the case before.
        Axis(0, c.x);
        Axis(1, c.y);
        EXPECT_EQ(Frame(), c.word);
    }
}

TEST_F(PcInput, BuiltInBindingsMapJoystickButtonsToPadBits)
{
    InitDirectInput(nullptr, nullptr);
    PCINPUT_SetEscapeMode(1);
    struct Case {
        int button;
        uint16_t word;
    };
    // Bindings 1,3,2,0,4,6,6,7,9,8 for cross, triangle, circle, square, L1, L2, R1, R2,
    // start, select.
    const Case cases[] = {
        {0, kSq},       {1, kCross}, {2, kCir}, {3, kTri},   {4, kL1}, {5, 0},
        {6, kL2 | kR1}, {7, kR2},    {8, kSel}, {9, kStart}, {10, 0},  {31, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        Button(c.button, true);
        EXPECT_EQ(Frame(), c.word);
        // This is the joystick's own number, not the pad button. Button 5 is bound to nothing and
        // gives an empty word, yet is reported as 5.
        EXPECT_EQ(PCINPUT_JoystickButtonDown(), c.button);
        Button(c.button, false);
        EXPECT_EQ(Frame(), 0);
        EXPECT_EQ(PCINPUT_JoystickButtonDown(), -1);
    }
    // Keyboard and joystick add up; the lowest button down is reported.
    Press(plat::KEY_KP7);
    // Pressed in the order 9, 3, so the answer 3 comes from the number and not from which was
    // first.
    Button(9, true);
    Button(3, true);
    EXPECT_EQ(Frame(), kL1 | kStart | kTri);
    EXPECT_EQ(PCINPUT_JoystickButtonDown(), 3);
}

TEST_F(PcInput, JoystickSwitchOffKeepsTheJoystickOutOfThePadWordsButButtonsAreStillReported)
{
    InitDirectInput(nullptr, nullptr);
    PCINPUT_SetEscapeMode(1);
    Button(1, true);
    Axis(0, -1000);
    EXPECT_EQ(Frame(), kCross | kLeft);
    // The button and the stick stay as they were. The switch only keeps them out of the words, so
    // turning it on again brings both back without new events.
    PCINPUT_EnableJoystick(0);
    EXPECT_EQ(Frame(), 0);
    EXPECT_EQ(PCINPUT_JoystickButtonDown(), 1);
    PCINPUT_EnableJoystick(1);
    EXPECT_EQ(Frame(), kCross | kLeft);
}

TEST_F(PcInput, JoystickPluggedInLaterIsPickedUpAndPullingItOutLetsItGo)
{
    InitDirectInput(nullptr, nullptr);
    PCINPUT_SetEscapeMode(1);
    // Nothing is plugged in at this point, and the missing joystick is only logged.
    // InitDirectInput must leave things ready for one that comes later.
    EXPECT_NE(ReadTestLog().find("No joystick attached on this system"), std::string::npos);
    EXPECT_FALSE(gJoystick.IsPresent());

    Button(2, true); // the script joystick plugs itself in with its first event
    EXPECT_EQ(Frame(), kCir);
    EXPECT_TRUE(gJoystick.IsPresent());

    plat::DetachScriptJoystick();
    // The button was never released, so the empty word shows that the state of a joystick that is
    // gone is dropped.
    EXPECT_EQ(Frame(), 0);
    EXPECT_FALSE(gJoystick.IsPresent());
    EXPECT_EQ(PCINPUT_JoystickButtonDown(), -1);
    // No failed poll is logged for a joystick that is gone.
    EXPECT_EQ(ReadTestLog().find("Error polling joystick"), std::string::npos);

    // Plugging in works a second time, with button 0 now giving square.
    Button(0, true);
    EXPECT_EQ(Frame(), kSq);
}

// ---- force feedback ------------------------------------------------------------------------

uint32_t gFakeNow = 0;
// Effects timed by the test's clock while it lives.
struct FakeClockBackend : plat::HeadlessBackend {
    // Installs itself for as long as it lives. The destructor has to take it out again, or the
    // platform would keep using an object that no longer exists.
    FakeClockBackend() { plat::InstallBackend(*this); }
    ~FakeClockBackend() override { plat::UninstallBackend(); }
    uint32_t InputMillis() override { return gFakeNow; }
};

TEST_F(PcInput, ForceFeedbackJoystickGetsBothPresetsAndButtonZeroPlaysTheTwoSecondRumble)
{
    FakeClockBackend clock;
    gFakeNow = 10000;
    // Attached with rumble before InitDirectInput, so the joystick is found there and the two
    // effects are made for it.
    plat::AttachScriptJoystick(true);
    InitDirectInput(nullptr, nullptr);
    ASSERT_TRUE(gJoystick.IsPresent());
    EXPECT_TRUE(gJoystick.IsForceFeedback());
    ASSERT_TRUE(gConstantForce.IsCreated());
    ASSERT_TRUE(gButtonRumble.IsCreated());

    EXPECT_EQ(gConstantForce.mType, KVXEffect::Type::ConstantForce);
    EXPECT_EQ(gConstantForce.mConstantMagnitude, 10000);
    // DirectInput takes this duration as endless, so the effect has no end of its own.
    EXPECT_EQ(gConstantForce.mRecord.duration, 0xFFFFFFFFu);
    EXPECT_EQ(gConstantForce.mRecord.gain, 10000u);
    EXPECT_EQ(gConstantForce.mRecord.triggerButton, DIEB_NOTRIGGER);
    EXPECT_FALSE(gConstantForce.mRecord.envelope);

    EXPECT_EQ(gButtonRumble.mType, KVXEffect::Type::Sine);
    EXPECT_EQ(gButtonRumble.mPeriodic.magnitude, 10000u);
    // DirectInput gives times in microseconds: a period of 50000 is 50 ms, the attack below is
    // half a second, the fade a full second and the whole effect two. Levels and gain go up to
    // 10000.
    EXPECT_EQ(gButtonRumble.mPeriodic.period, 50000u);
    EXPECT_EQ(gButtonRumble.mEnvelope.attackLevel, 0u);
    EXPECT_EQ(gButtonRumble.mEnvelope.attackTime, 500000u);
    EXPECT_EQ(gButtonRumble.mEnvelope.fadeLevel, 0u);
    EXPECT_EQ(gButtonRumble.mEnvelope.fadeTime, 1000000u);
    EXPECT_EQ(gButtonRumble.mRecord.duration, 2000000u);
    EXPECT_EQ(gButtonRumble.mRecord.gain, 10000u);
    // Ties the effect to joystick button 0, unlike the constant force, which has no trigger
    // button.
    EXPECT_EQ(gButtonRumble.mRecord.triggerButton, 0);

    // Nothing plays until button 0 goes down; the constant force is never started.
    PCINPUT_Poll();
    EXPECT_EQ(plat::ScriptJoystickRumble().count, 0);

    // Strength over the rumble (65535 full): attack ramps from 0 over 0.5 s, full
    // to 1 s, fade to 0 over the last second; 250 ms into a ramp is half (32767).
    struct Step {
        uint32_t ms;
        uint16_t strength;
    };
    // At 250 ms the attack is halfway through its 500 ms: 65535 * 250 / 500, cut to 32767. At 1500
    // ms the fade has run 500 of its 1000 ms, which is half again.
    const Step steps[] = {{0, 0}, {250, 32767}, {500, 65535}, {750, 65535}, {1000, 65535}, {1500, 32767}};
    Button(0, true);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.ms);
        gFakeNow = 20000 + s.ms;
        PCINPUT_Poll();
        const plat::RumbleRequest r = plat::ScriptJoystickRumble();
        EXPECT_EQ(r.low, s.strength);
        EXPECT_EQ(r.high, s.strength);
        // A strength of 0 with some time left is the beginning of the attack and differs from the
        // stop below, where the time is 0 too.
        EXPECT_GT(r.ms, 0u);
        if (s.ms == 0)
            Button(0, false); // a short press plays the whole effect
    }
    // Two seconds after the start the effect is over, and the poll sends one last request with no
    // strength and no time.
    gFakeNow = 22000;
    PCINPUT_Poll();
    const plat::RumbleRequest stop = plat::ScriptJoystickRumble();
    EXPECT_EQ(stop.low, 0);
    EXPECT_EQ(stop.ms, 0u);
    // count tells whether another request was sent. A poll after the stop must leave it unchanged.
    const int count = stop.count;
    gFakeNow = 22100;
    PCINPUT_Poll();
    EXPECT_EQ(plat::ScriptJoystickRumble().count, count); // stopped motors are left alone

    // Another press starts it again.
    Button(0, true);
    // The effect starts at the poll that first sees the button down, here at 30250. The next poll
    // at 30500 is therefore 250 ms into the attack and gives half strength.
    gFakeNow = 30250;
    PCINPUT_Poll();
    gFakeNow = 30500;
    PCINPUT_Poll();
    EXPECT_EQ(plat::ScriptJoystickRumble().low, 32767);
}

TEST_F(PcInput, JoystickWithoutRumbleGetsNoEffectsAndNeverRumbles)
{
    plat::AttachScriptJoystick(false);
    InitDirectInput(nullptr, nullptr);
    ASSERT_TRUE(gJoystick.IsPresent());
    EXPECT_FALSE(gJoystick.IsForceFeedback());
    EXPECT_FALSE(gButtonRumble.IsCreated());
    Button(0, true);
    PCINPUT_Poll();
    // The button is down in both polls, so neither the press nor holding it may send a request.
    PCINPUT_Poll();
    EXPECT_EQ(plat::ScriptJoystickRumble().count, 0);
}

// ---- key queries --------------------------------------------------------------------------

TEST_F(PcInput, EnumerationStopsAtTheLastSlotOfTheDeviceTable)
{
    // An object of its own, so filling its device table to the end leaves the shared gInput alone.
    KVXInput input;
    ASSERT_TRUE(input.Create(nullptr, nullptr));
    // Each full enumeration delivers the keyboard and the mouse.
    for (int i = 0; i < kMaxDevices; ++i)
        EXPECT_TRUE(input.EnumDevices());
    // Two devices per round over kMaxDevices rounds is twice what the table holds. Each round must
    // still succeed, and nothing may be stored past the last slot.
    EXPECT_EQ(input.mLastDevice, kMaxDevices - 1);
    EXPECT_EQ(input.mDevices[kMaxDevices - 1].devType, uint32_t(kDeviceTypeMouse));
    EXPECT_STREQ(input.mDevices[kMaxDevices - 1].productName, "Mouse");
}

// A backend whose event pump plays a list of steps, one per pump.
class SteppedBackend : public plat::HeadlessBackend {
public:
    // Step n runs in pump n, counted from 0. Pumps past the end of the list do nothing but count.
    std::vector<std::function<void()>> steps;
    size_t pumps = 0;
    void PumpEvents() override
    {
        if (pumps < steps.size())
            steps[pumps]();
        ++pumps;
    }
};

TEST_F(PcInput, WaitForKeyWaitsForAReleaseThenAPressPumpingThePlatform)
{
    InitDirectInput(nullptr, nullptr);
    // A quit message left in the queue would end the wait before any key was pressed.
    plat::ClearMessages();
    SteppedBackend backend;
    plat::InstallBackend(backend);
    Press(Key::KEY_A); // held from before: must be let go first
    const auto nothing = [] {};
    // A is let go in the third pump and B pressed in the fifth. Returning B after exactly 5 pumps
    // shows that the held A was not taken as the answer and that the wait ended at the press.
    backend.steps = {nothing, nothing, [] { Release(Key::KEY_A); }, nothing, [] { Press(Key::KEY_B); }};
    EXPECT_EQ(PCINPUT_WaitForKey(), DIK_B);
    EXPECT_EQ(backend.pumps, 5u);

    // A quit message taken while waiting ends the wait and is kept for the caller.
    Release(Key::KEY_B);
    // pumps is also the index of the next step, so it goes back to 0 for the new list.
    backend.pumps = 0;
    backend.steps = {nothing, [] { plat::PostQuitMessage(7); }};
    // 0 is no key, which tells the caller that the wait ended without one.
    EXPECT_EQ(PCINPUT_WaitForKey(), 0);
    plat::Message m;
    ASSERT_TRUE(plat::PeekMessage(&m));
    EXPECT_EQ(m.kind, plat::MessageKind::Quit);
    EXPECT_EQ(m.param, 7);
    // The backend is a local object that was installed by hand, so it is taken out before it goes
    // away.
    plat::UninstallBackend();
}

TEST_F(PcInput, JoystickBySubTypeTakesOnlyAGamepad)
{
    StartTestLog();
    InitDirectInput(nullptr, nullptr);
    Button(2, true); // the script joystick plugs itself in
    // The joystick arrived after InitDirectInput, so the list of devices is read again before
    // Create looks in it.
    ASSERT_TRUE(gInput.EnumAttachedJoysticks());
    KVXJoystick wheel;
    // Captures standard output to show that the refusal is reported in the log and nowhere else.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(wheel.Create(&gInput, kJoystickSubTypeWheel));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(TestLog().find("KVXJoystick::Create DIERR_DEVICENOTREG"), std::string::npos);
    EXPECT_FALSE(wheel.IsPresent());
    KVXJoystick pad;
    EXPECT_TRUE(pad.Create(&gInput, kJoystickSubTypeGamepad));
    EXPECT_TRUE(pad.IsPresent());
    EXPECT_FALSE(pad.IsForceFeedback());
}

TEST_F(PcInput, KeyNames)
{
    struct Case {
        int code;
        const char* name;
    };
    // No name here is longer than ten characters, so the long ones are cut, as in "NUMPADENTE".
    // The comparison is exact: the blank in "2 " belongs to the name.
    const Case cases[] = {
        {0x48, "PAD8"},
        {0x01, "ESC"},
        {0xED, "MEDIASELEC"},
        {0x03, "2 "},
        {0x02, "1"},
        {0x0E, "BACK"},
        {0x1D, "LCONTROL"},
        {0x2B, "\\"},
        {0x38, "LALT"},
        {0xB8, "RALT"},
        {0x4A, "PAD-"},
        {0x4E, "PAD+"},
        {0x8D, "PAD="},
        {0x52, "PAD0"},
        {0x9C, "NUMPADENTE"},
        {0xB3, "NUMPADCOMM"},
        {0xD2, "INS"},
        {0xD3, "DEL"},
        {0xE6, "WEBFAVORIT"},
        {0x58, "F12"},
        {0x64, "F13"},
        {0xC8, "UP"},
        {0xD0, "DOWN"},
        {0x39, "SPACE"},
        // Codes with no key, and numbers outside the table, have an empty name.
        {0x00, ""},
        {0x54, ""},
        {0xEE, ""},
        {0xFF, ""},
        {-1, ""},
        {4096, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_STREQ(PCINPUT_KeyName(c.code), c.name);
    }
}

TEST_F(PcInput, KeyCharactersOfAnUnshiftedUsKeyboard)
{
    struct Case {
        int code;
        int ch;
    };
    // Letters come out as capitals although no shift is involved. Keys with no character give 0,
    // and so do codes outside the table on either side. 0x54 gives 13 as Return does, while 0x9C
    // gives 0.
    const Case cases[] = {
        {0x01, 27},   {0x02, '1'}, {0x0B, '0'}, {0x0C, '-'}, {0x0D, '='}, {0x0E, 8},    {0x0F, 9},   {0x10, 'Q'},
        {0x1B, ']'},  {0x1C, 13},  {0x1D, 0},   {0x1E, 'A'}, {0x27, ';'}, {0x28, '\''}, {0x29, 0},   {0x2A, 0},
        {0x2B, '\\'}, {0x2C, 'Z'}, {0x35, '/'}, {0x36, 0},   {0x37, '*'}, {0x38, 0},    {0x39, ' '}, {0x3A, 0},
        {0x47, '7'},  {0x4A, '-'}, {0x4E, '+'}, {0x4F, '1'}, {0x52, '0'}, {0x53, '.'},  {0x54, 13},  {0x9C, 0},
        {0xC8, 0},    {239, 0},    {240, 0},    {255, 0},    {-1, 0},     {100000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The function returns a char, so the table's int is cast to the same type before the
        // comparison.
        EXPECT_EQ(PCINPUT_KeyToAscii(c.code), static_cast<char>(c.ch));
    }
}

TEST_F(PcInput, PhysicalKeysReachTheGamesKeyNumbers)
{
    InitDirectInput(nullptr, nullptr);
    struct Case {
        Key key;
        int code;
    };
    // A right-hand or keypad twin has the code of its partner plus 0x80: left Ctrl is 0x1D and
    // right Ctrl 0x9D, Return is 0x1C and keypad Enter 0x9C. A mapping that dropped the high bit
    // would mix them up.
    const Case cases[] = {
        {plat::KEY_Escape, 0x01},   {plat::KEY_N1, 0x02},  {plat::KEY_Q, 0x10},       {plat::KEY_Return, 0x1C},
        {plat::KEY_LeftCtrl, 0x1D}, {plat::KEY_A, 0x1E},   {plat::KEY_LeftAlt, 0x38}, {plat::KEY_Space, 0x39},
        {plat::KEY_F1, 0x3B},       {plat::KEY_KP7, 0x47}, {plat::KEY_KPMinus, 0x4A}, {plat::KEY_KPPlus, 0x4E},
        {plat::KEY_KP0, 0x52},      {plat::KEY_F12, 0x58}, {plat::KEY_KPEnter, 0x9C}, {plat::KEY_RightCtrl, 0x9D},
        {plat::KEY_RightAlt, 0xB8}, {plat::KEY_Up, 0xC8},  {plat::KEY_Left, 0xCB},    {plat::KEY_Down, 0xD0},
        {plat::KEY_Delete, 0xD3},
    };
    EXPECT_EQ(PCINPUT_FirstKeyDown(0), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::KeyName(c.key));
        EXPECT_EQ(PCINPUT_KeyFromPlatform(c.key), c.code);
        Press(c.key);
        PCINPUT_Poll();
        EXPECT_TRUE(PCINPUT_KeyDown(static_cast<uint8_t>(c.code)));
        // Searching from 0 finds this code only if no key with a lower number is down, so one
        // press sets no stray key below it.
        EXPECT_EQ(PCINPUT_FirstKeyDown(0), c.code);
        Release(c.key);
        PCINPUT_Poll();
        EXPECT_FALSE(PCINPUT_KeyDown(static_cast<uint8_t>(c.code)));
    }
    EXPECT_EQ(PCINPUT_FirstKeyDown(0), 0);
}

TEST_F(PcInput, FirstKeyDownSearchesFromItsStartUpToTheLastKey)
{
    InitDirectInput(nullptr, nullptr);
    Press(plat::KEY_Q);      // 0x10
    Press(plat::KEY_P);      // 0x19
    Press(plat::KEY_Delete); // 0xD3
    PCINPUT_Poll();
    struct Case {
        int from, code;
    };
    // The start itself is included: from 0x10 finds Q, from 0x11 goes on to P at 0x19. A negative
    // start searches from the beginning, and a start past the last key held, or past the table,
    // gives 0.
    const Case cases[] = {{0, 0x10}, {0x10, 0x10}, {0x11, 0x19}, {0x1A, 0xD3},
                          {0xD4, 0}, {237, 0},     {-20, 0x10},  {1000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(PCINPUT_FirstKeyDown(c.from), c.code);
    }
}

// ---- mouse ------------------------------------------------------------------------------------

TEST_F(PcInput, BufferedMouseMovementAndButtonStates)
{
    InitDirectInput(nullptr, nullptr);
    ASSERT_TRUE(gMouse.Acquire());
    using ME = plat::MouseEvent;
    // The fields are the kind, the distance moved, the button number and whether it is down.
    // Movement uses the second, buttons the last two.
    plat::PushMouseEvent(ME{ME::Kind::MoveX, 5, 0, false});
    plat::PushMouseEvent(ME{ME::Kind::MoveX, -3, 0, false});
    plat::PushMouseEvent(ME{ME::Kind::MoveY, 7, 0, false});
    plat::PushMouseEvent(ME{ME::Kind::Button, 0, 0, true});
    ASSERT_TRUE(gMouse.Update());
    // The two x movements are not added up: 5 and then -3 leaves -3, not 2.
    EXPECT_EQ(gMouse.mX, -3); // the last movement of each axis
    EXPECT_EQ(gMouse.mY, 7);
    EXPECT_EQ(gMouse.mButtonState[0], KVXMouse::kJustPressed);

    ASSERT_TRUE(gMouse.Update());
    // Movement lasts for one update; with no new event the axis goes back to 0.
    EXPECT_EQ(gMouse.mX, 0);
    EXPECT_EQ(gMouse.mButtonState[0], KVXMouse::kHeld);
    plat::PushMouseEvent(ME{ME::Kind::Button, 0, 0, false});
    gMouse.Update();
    // The release shows one update late: the update that reads it still says held, the next says
    // just released, and the one after that up.
    EXPECT_EQ(gMouse.mButtonState[0], KVXMouse::kHeld); // released this update
    gMouse.Update();
    EXPECT_EQ(gMouse.mButtonState[0], KVXMouse::kJustReleased);
    gMouse.Update();
    EXPECT_EQ(gMouse.mButtonState[0], KVXMouse::kUp);

    // A quick click within one update is still seen as a press, then released.
    plat::PushMouseEvent(ME{ME::Kind::Button, 0, 2, true});
    plat::PushMouseEvent(ME{ME::Kind::Button, 0, 2, false});
    gMouse.Update();
    EXPECT_EQ(gMouse.mButtonState[2], KVXMouse::kJustPressed);
    gMouse.Update();
    gMouse.Update();
    EXPECT_EQ(gMouse.mButtonState[2], KVXMouse::kJustReleased);
    // Pressed again straight from the just-released state, without passing through up. It must
    // count as a new press.
    plat::PushMouseEvent(ME{ME::Kind::Button, 0, 2, true});
    gMouse.Update();
    EXPECT_EQ(gMouse.mButtonState[2], KVXMouse::kJustPressed);

    // The buffer keeps 128 events; later ones are dropped until it is read.
    plat::ClearMouseEvents();
    int accepted = 0;
    for (int i = 0; i < 130; ++i)
        accepted += plat::PushMouseEvent(ME{ME::Kind::MoveX, i, 0, false}) ? 1 : 0;
    EXPECT_EQ(accepted, 128);
    gMouse.Update();
    // The accepted values are 0 to 127 and the last movement counts, so 127 shows that 128 and 129
    // were dropped and nothing older was pushed out.
    EXPECT_EQ(gMouse.mX, 127);
}

TEST_F(PcInput, FailingOperationsLogTheirLineOperationAndResultName)
{
    // Create is never called on this joystick, which is what makes Acquire fail with
    // DIERR_NOTINITIALIZED.
    KVXJoystick joystick;
    StartTestLog();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(joystick.Acquire());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "reports go to the log, not standard output";
    const std::string out = TestLog();
    // The line number after "Line " is left unchecked, so that edits to the source don't break the
    // test.
    EXPECT_EQ(out.rfind("Line ", 0), 0u) << out;
    EXPECT_NE(out.find(": KVXJoystick::Acquire DIERR_NOTINITIALIZED\n"), std::string::npos);

    EXPECT_STREQ(PCINPUT_ResultName(DIERR_INPUTLOST), "DIERR_INPUTLOST");
    EXPECT_STREQ(PCINPUT_ResultName(DI_OK), "DI_OK");
    // A code with no known name gets this fixed text and not a null pointer.
    EXPECT_STREQ(PCINPUT_ResultName(0x1234), "Undefine Error");
}

// ---- options file section ------------------------------------------------------------------

// What the shell does with the options file: the first line is the header it
// skips, then this section reads the rest.
void LoadOptionsFile(const char* name)
{
    // With no file the bindings stay as they are, and an empty file does the same, since there is
    // no header line to read.
    FILE* f = std::fopen(name, "r");
    if (f == nullptr)
        return;
    // fgets takes one line, or 254 characters of it, and leaves the stream there.
    // PCINPUT_LoadConfig must get the stream at that point, because it does not expect the header.
    char header[255];
    if (std::fgets(header, sizeof(header), f) != nullptr)
        PCINPUT_LoadConfig(f);
    std::fclose(f);
}

void SaveOptionsFile(const char* name)
{
    FILE* f = std::fopen(name, "w");
    ASSERT_NE(f, nullptr);
    PCINPUT_SaveConfig(f);
    std::fclose(f);
}

// A copy of the ten bindings, so that tests can compare them in one go.
std::vector<int> Bindings() { return std::vector<int>(JoyPadButtons, JoyPadButtons + 10); }

TEST_F(PcInput, OptionsWrittenWithTheBuiltInBindingsWhenThereIsNoFile)
{
    LoadOptionsFile("Zk2Opt.cfg");
    SaveOptionsFile("Zk2Opt.cfg");
    // The ten numbers run in the order cross, triangle, circle, square, L1, L2, R1, R2, start,
    // select. The empty line closes the section.
    EXPECT_EQ(dir_.read("Zk2Opt.cfg"), "[PCINPUT]\nJoyPad=1,3,2,0,4,6,6,7,9,8\n\n");
}

TEST_F(PcInput, HandEditedBindingsAreReadBackUsedAndWrittenAgain)
{
    dir_.write("Zk2Opt.cfg", "[PCINPUT]\nJoyPad=5,4,3,2,1,0,11,12,13,31\n\n");
    LoadOptionsFile("Zk2Opt.cfg");
    EXPECT_EQ(Bindings(), (std::vector<int>{5, 4, 3, 2, 1, 0, 11, 12, 13, 31}));

    InitDirectInput(nullptr, nullptr);
    PCINPUT_SetEscapeMode(1);
    // The first number in the file belongs to cross and is now 5; the last belongs to select and
    // is 31, the highest button allowed.
    Button(5, true);
    EXPECT_EQ(Frame(), kCross);
    Button(5, false);
    Button(31, true);
    EXPECT_EQ(Frame(), kSel);

    SaveOptionsFile("Zk2Opt.cfg");
    EXPECT_EQ(dir_.read("Zk2Opt.cfg"), "[PCINPUT]\nJoyPad=5,4,3,2,1,0,11,12,13,31\n\n");
}

TEST_F(PcInput, JoyPadLinesOfEveryShape)
{
    struct Case {
        const char* name;
        std::string section; // the lines after the header
        std::vector<int> bindings;
    };
    const std::vector<int> def = {1, 3, 2, 0, 4, 6, 6, 7, 9, 8};
    // The zero in the middle would end an ordinary C string, so the case below takes the length
    // from sizeof, less the closing zero.
    static constexpr char kControlBytes[] = "Joy\0Pad=12\n\x01\x02=\xff\n";
    const std::string longOnes = "JoyPad=" + [] {
        // 200 numbers make a line of more than 400 characters, far more than ten bindings need.
        // The surplus must neither be stored nor be read as a new line.
        std::string s;
        for (int i = 0; i < 200; ++i)
            s += "9,";
        return s;
    }() + "\n";
    // A line replaces as many bindings as it has good numbers and leaves the rest built in. A
    // number out of range is skipped but still uses up its place: in "40,5,-1,31" the first and
    // third bindings keep 1 and 2, while the second and fourth become 5 and 31. Text that is no
    // number ends the line there.
    const Case cases[] = {
        {"three numbers", "JoyPad=7,8,9\n", {7, 8, 9, 0, 4, 6, 6, 7, 9, 8}},
        {"no line end at the end", "JoyPad=7,8,9", {7, 8, 9, 0, 4, 6, 6, 7, 9, 8}},
        {"stops at a bad number", "JoyPad=11,12,x,14\n", {11, 12, 2, 0, 4, 6, 6, 7, 9, 8}},
        {"blank before comma stops", "JoyPad=11 ,12\n", {11, 3, 2, 0, 4, 6, 6, 7, 9, 8}},
        {"blank after comma is fine", "JoyPad=11, 12\n", {11, 12, 2, 0, 4, 6, 6, 7, 9, 8}},
        {"out of range refused one by one",
         "JoyPad=40,5,-1,31,32,99999999999999999999,20\n",
         {1, 5, 2, 31, 4, 6, 20, 7, 9, 8}},
        {"extra numbers ignored", "JoyPad=0,0,0,0,0,0,0,0,0,0,5,5\n", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"other keys skipped", "Volume=3\nJoyPad=12\n", {12, 3, 2, 0, 4, 6, 6, 7, 9, 8}},
        {"a line without = ends the section", "Junk\nJoyPad=12\n", def},
        {"an empty line ends the section", "\nJoyPad=12\n", def},
        {"case matters", "joypad=12\n", def},
        {"empty value", "JoyPad=\n", def},
        {"last line wins", "JoyPad=12\nJoyPad=13,14\n", {13, 14, 2, 0, 4, 6, 6, 7, 9, 8}},
        {"over-long line", longOnes, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
        {"over-long junk", std::string(1000, 'x') + "=\nJoyPad=12\n", def},
        {"control bytes", std::string(kControlBytes, sizeof(kControlBytes) - 1), def},
        {"empty section", "", def},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to the built-in bindings, or the short lines would show what the case before left
        // in the other places.
        PCINPUT_ResetForTest();
        dir_.write("Zk2Opt.cfg", "[PCINPUT]\n" + c.section);
        LoadOptionsFile("Zk2Opt.cfg");
        EXPECT_EQ(Bindings(), c.bindings);
    }
}

TEST_F(PcInput, ABindingOutsideTheButtonsNeverIndexesThem)
{
    InitDirectInput(nullptr, nullptr);
    PCINPUT_SetEscapeMode(1);
    const int bad[] = {-1, 32, 1000, -100000};
    for (int b : bad) {
        SCOPED_TRACE(b);
        JoyPadButtons[0] = b; // as if set behind the reader's back
        // With all 32 buttons down, a binding that was wrapped or cut into range would hit a
        // pressed button and set cross.
        for (int n = 0; n < 32; ++n)
            Button(n, true);
        // Only the cross bit is looked at, because the other bindings are still good and do set
        // their buttons.
        EXPECT_EQ(Frame() & kCross, 0);
        for (int n = 0; n < 32; ++n)
            Button(n, false);
    }
}

} // namespace
