/*
 * Keeps button, stick and motor state for two pads and refreshes it on each Pad_Update call. An
 * update counts down the motor timers, polls the PC devices, fetches one 32-bit value holding both
 * pads' words, and sets the sticks before the buttons, because the button pass reads LeftX and
 * LeftY. The state lives in gPad, which the references below expose under short names. Pad_Remap
 * and Pad_Restore skip a pad until Pad_InitAtStart has filled its pFunction slots.
 */
#include "pc/pad.h"

#include <cstddef>

#include "runtime/debug.h"
#include "runtime/globals.h"
#include "pc/netgame.h"
#include "pc/pclibpad.h"
#include "pc/pcinput.h"
#include "pc/services.h"
#include "platform/reset.h"

SPadState gPad;

// These references bind to gPad's own fields, so Pad_ResetForTest can assign a new value to gPad
// without leaving them dangling.
SControl (&Pad)[NUMPADS] = gPad.Pad;
int &XMinL = gPad.XMinL, &YMinL = gPad.YMinL, &XMinR = gPad.XMinR, &YMinR = gPad.YMinR;
int &XMaxL = gPad.XMaxL, &YMaxL = gPad.YMaxL, &XMaxR = gPad.XMaxR, &YMaxR = gPad.YMaxR;
int &XCenterL = gPad.XCenterL, &YCenterL = gPad.YCenterL, &XCenterR = gPad.XCenterR, &YCenterR = gPad.YCenterR;

namespace {

// The console pad interface's receive buffers, one per port; the PC interface
// never fills them (the pads are built from the PC devices).
constexpr int kReceiveBufferBytes = 34;

struct State {
    bool padsInitialised = false;
    unsigned char receive[NUMPADS][kReceiveBufferBytes] = {};
};
State gState;

// The console port of a pad: 0 for pad 0, 0x10 for pad 1.
int PortOf(int pad) { return pad == 0 ? 0x00 : 0x10; }

// Raw 0..255 stick readings of an analogue pad. No pad on this platform reports
// one, so they stay at rest.
constexpr uint8_t kRawSticks[NUMPADS][4] = {{128, 128, 128, 128}, {128, 128, 128, 128}};

// The sixteen physical buttons in member order; the four spares follow them.
constexpr SButton SControl::*kPhysical[16] = {
    &SControl::Triangle, &SControl::Square, &SControl::Circle, &SControl::Cross,  &SControl::L1, &SControl::L2,
    &SControl::R1,       &SControl::R2,     &SControl::Left,   &SControl::Right,  &SControl::Up, &SControl::Down,
    &SControl::L3,       &SControl::R3,     &SControl::Start,  &SControl::Select,
};

SButton& ButtonAt(SControl& p, int i) { return i < 16 ? p.*kPhysical[i] : p.Spare[i - 16]; }

SButton* Face(SControl& p, int k) { return &(p.*kPhysical[k]); }

// The sixteen physical buttons in member order, with their pad-word bits.
constexpr uint16_t kButtonBits[16] = {
    MASK_TRIANGLE,
    MASK_SQUARE,
    MASK_CIRCLE,
    MASK_X,
    MASK_L1,
    MASK_L2,
    MASK_R1,
    MASK_R2,
    MASK_LEFT,
    MASK_RIGHT,
    MASK_UP,
    MASK_DOWN,
    MASK_LEFTANALOGUEBUTTON,
    MASK_RIGHTANALOGUEBUTTON,
    MASK_START,
    MASK_SELECT,
};

// One index serves both tables, so kButtonBits and kPhysical must keep the same order: word 0x0040
// matches index 3, which is Cross.
void UpdatePadButtons(SControl* p, uint16_t word)
{
    for (int i = 0; i < 16; ++i) {
        SButton* b = &ButtonAt(*p, i);
        int pressed = (word & kButtonBits[i]) != 0;
        // The left stick presses the direction buttons too.
        if ((b == &p->Left && p->LeftX < -40) || (b == &p->Right && p->LeftX > 40) || (b == &p->Up && p->LeftY < -40) ||
            (b == &p->Down && p->LeftY > 40))
            pressed = 1;
        Pad_UpdateButton(b, pressed);
    }
}

bool IsAnalogue(uint32_t type) { return type == CTRL_ANALOGUEVIBRATOR || type == CTRL_ANALOGUE2STICK; }

} // namespace

// Together these pin the layout to sixteen buttons, four spares, then the sticks, so a button
// added without adjusting the counts stops the build.
static_assert(offsetof(SControl, Spare) == 16 * sizeof(SButton), "sixteen physical buttons first");
static_assert(offsetof(SControl, LeftY) == kButtonsPerPad * sizeof(SButton), "20 buttons");

void Pad_InitAtStart()
{
    ASSERT_HERE(!gState.padsInitialised, "Control system already initialised");
    // Each slot starts on its own face button, so Pad_Remap changes nothing until a slot is
    // pointed elsewhere. Pad_ClearAll leaves the slots alone.
    for (SControl& p : Pad)
        for (int k = 0; k < 4; ++k)
            p.pFunction[k] = Face(p, k);
    Pad_ClearAll();
    PSXSTUB_PadInitBuffers(gState.receive[0], gState.receive[1]);
    PSXSTUB_PadStart();
    gState.padsInitialised = true;
}

// FramesSinceTrigger grows before the edge test, so the press frame itself reads 0. A button down
// for three calls gives HeldFrames 1, 2, 3 and FramesSinceTrigger 0, 1, 2; the release call then
// gives HeldFrames 0 and ReleasedFrames 1.
void Pad_UpdateButton(SButton* b, int pressed)
{
    ++b->FramesSinceTrigger;
    if (b->IsDown == 0 && pressed != 0) {
        b->Triggered = 1;
        b->FramesSinceTrigger = 0;
    }
    b->IsDown = pressed != 0 ? 1 : 0;
    if (b->IsDown) {
        ++b->HeldFrames;
        b->ReleasedFrames = 0;
    } else {
        b->HeldFrames = 0;
        ++b->ReleasedFrames;
    }
}

// Scales a raw reading to -127..127 around a dead band. With range 0..255 and centre 128, raw 48
// gives -(48 * 127) / 96 = -63 and raw 200 gives (40 * 127) / 95 = 53. The range checks come first
// and keep both divisors above zero, since a division is reached only by a raw value between the
// limit and the dead band.
int Pad_AnalogueAxis(int raw, int min, int max, int centre)
{
    if (raw < min)
        return -127;
    if (raw > max)
        return 127;
    if (raw < centre - ANALOGUE_DEADZONE)
        return -((centre - ANALOGUE_DEADZONE - raw) * 127) / (centre - ANALOGUE_DEADZONE - min);
    if (raw > centre + ANALOGUE_DEADZONE)
        return ((raw - centre - ANALOGUE_DEADZONE) * 127) / (max - centre - ANALOGUE_DEADZONE);
    return 0;
}

void Pad_ReadHardware() { PCINPUT_Poll(); }

int Pad_Update()
{
    // The buttons are refreshed further down, so this sees the previous update's state, and it
    // fires again on each call while the three are held.
    if (Pad[1].L1.IsDown && Pad[1].L2.IsDown && Pad[1].R2.IsDown)
        PcServices().screenGrab();

    for (int pad = 0; pad < NUMPADS; ++pad) {
        for (int motor = 0; motor < MOTORSPERPAD; ++motor) {
            if (Pad[pad].MotorTimer[motor] != 0) {
                --Pad[pad].MotorTimer[motor];
                if (Pad[pad].MotorTimer[motor] == 0)
                    Pad_ActuatorOff(static_cast<uint8_t>(pad), static_cast<uint8_t>(motor));
            }
        }
    }

    Pad_ReadHardware();

    // No pad here reports a vibration-capable type, so the motors stay off.
    for (int pad = 0; pad < NUMPADS; ++pad) {
        if (Pad[pad].TerminalType != CTRL_ANALOGUEVIBRATOR) {
            Pad_ActuatorOff(static_cast<uint8_t>(pad), 0);
            Pad_ActuatorOff(static_cast<uint8_t>(pad), 1);
        }
    }

    // The call also sets TerminalType on both pads, so it must come after the poll that builds the
    // words and before the stick loop that tests the type.
    const uint32_t words = PCINPUT_GetPadWords();

    for (int pad = 0; pad < NUMPADS; ++pad) {
        SControl& p = Pad[pad];
        if (IsAnalogue(p.TerminalType)) {
            const uint8_t* raw = kRawSticks[pad];
            p.LeftY = static_cast<int8_t>(Pad_AnalogueAxis(raw[0], YMinL, YMaxL, YCenterL));
            p.LeftX = static_cast<int8_t>(Pad_AnalogueAxis(raw[1], XMinL, XMaxL, XCenterL));
            p.RightY = static_cast<int8_t>(Pad_AnalogueAxis(raw[2], YMinR, YMaxR, YCenterR));
            p.RightX = static_cast<int8_t>(Pad_AnalogueAxis(raw[3], XMinR, XMaxR, XCenterR));
        } else {
            p.LeftY = p.LeftX = p.RightY = p.RightX = 0;
        }
    }

    UpdatePadButtons(&Pad[0], static_cast<uint16_t>(words & 0xFFFFu));
    UpdatePadButtons(&Pad[1], static_cast<uint16_t>(words >> 16));
    return 0;
}

// IsDown is wiped too, so a button still held at the next Pad_Update counts as a new press.
// Pad_ClearTriggers leaves IsDown alone and causes no such press.
void Pad_Clear(SControl* p)
{
    for (int i = 0; i < kButtonsPerPad; ++i)
        ButtonAt(*p, i) = SButton{};
    p->LeftY = p->LeftX = p->RightY = p->RightX = 0;
}

void Pad_ClearTriggers(SControl* p)
{
    for (int i = 0; i < kButtonsPerPad; ++i)
        ButtonAt(*p, i).Triggered = 0;
}

void Pad_ClearAllOne(int pad)
{
    if (pad >= 0 && pad < NUMPADS)
        Pad_Clear(&Pad[pad]);
}

void Pad_ClearAll()
{
    Pad_ClearAllOne(0);
    Pad_ClearAllOne(1);
}

void Pad_Remap()
{
    for (SControl& p : Pad) {
        if (p.pFunction[0] == nullptr)
            continue; // not configured before Pad_InitAtStart
        // All four are copied out first, because a slot may point at a face button not yet read.
        // With slot 0 on Cross and slot 3 on Triangle, the two states swap.
        SButton face[4];
        for (int k = 0; k < 4; ++k)
            face[k] = *Face(p, k);
        for (int k = 0; k < 4; ++k)
            *p.pFunction[k] = face[k];
    }
}

// Undoes Pad_Remap as long as the four slots point at different buttons; two slots on one button
// lose a state. Pad_Update works on the physical positions, so a remap left in place would have it
// compare a press with another button's IsDown.
void Pad_Restore()
{
    for (SControl& p : Pad) {
        if (p.pFunction[0] == nullptr)
            continue;
        SButton slots[4];
        for (int k = 0; k < 4; ++k)
            slots[k] = *p.pFunction[k];
        for (int k = 0; k < 4; ++k)
            *Face(p, k) = slots[k];
    }
}

void Pad_ActuatorOn(uint8_t pad, uint16_t frames, uint8_t motor, uint8_t speed)
{
    (void)frames;
    (void)speed;
    ASSERT_HERE(pad < NUMPADS, "Bad index");
    ASSERT_HERE(motor < MOTORSPERPAD, "Bad motor");
    if (GAutoTest != 0 || pad >= NUMPADS)
        return;
    // The port's state query answers "no pad" on this platform, so nothing is
    // stored and no motor ever runs.
    if (PSXSTUB_PadGetState(PortOf(pad)) == 0)
        return;
}

void Pad_ActuatorOff(uint8_t pad, uint8_t motor)
{
    ASSERT_HERE(pad < NUMPADS, "Bad index");
    ASSERT_HERE(motor < MOTORSPERPAD, "Bad motor");
    // After the report, a bad number must not write outside the pad records.
    if (pad >= NUMPADS || motor >= MOTORSPERPAD)
        return;
    Pad[pad].MotorSpeed[motor] = 0;
    Pad[pad].MotorTimer[motor] = 0;
}

void Pad_LockAnalog()
{
    // Analogue mode (1), locked (3), on both ports.
    PSXSTUB_PadSetMode(PortOf(0), 1, 3);
    PSXSTUB_PadSetMode(PortOf(1), 1, 3);
}

bool Pad_AnythingPressed()
{
    // Tests the latch and not IsDown, so a press counts until it is cleared. Cross, Select, L3, R3
    // and the spares do not count.
    for (const SControl& p : Pad) {
        const SButton* watched[] = {&p.Triangle, &p.Square, &p.L1, &p.L2,   &p.R1,     &p.R2,
                                    &p.Left,     &p.Right,  &p.Up, &p.Down, &p.Circle, &p.Start};
        for (const SButton* b : watched)
            if (b->Triggered)
                return true;
    }
    return false;
}

void Pad_ResetForTest()
{
    gPad = {};
    gState = {};
}
CORVEL_RESET("pad", 240, Pad_ResetForTest)
