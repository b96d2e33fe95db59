// The two console-style pads: per-button press edges, hold and release counts,
// stick values, vibration fields, and the face-button configuration.
#pragma once

#include <cstdint>

constexpr int NUMPADS = 2;
constexpr int MOTORSPERPAD = 2;
constexpr int ANALOGUE_DEADZONE = 32;

// Pad word bits: set while the button is down.
constexpr uint16_t MASK_L2 = 0x0001;
constexpr uint16_t MASK_R2 = 0x0002;
constexpr uint16_t MASK_L1 = 0x0004;
constexpr uint16_t MASK_R1 = 0x0008;
constexpr uint16_t MASK_TRIANGLE = 0x0010;
constexpr uint16_t MASK_CIRCLE = 0x0020;
constexpr uint16_t MASK_X = 0x0040;
constexpr uint16_t MASK_SQUARE = 0x0080;
constexpr uint16_t MASK_SELECT = 0x0100;
constexpr uint16_t MASK_LEFTANALOGUEBUTTON = 0x0200;
constexpr uint16_t MASK_RIGHTANALOGUEBUTTON = 0x0400;
constexpr uint16_t MASK_START = 0x0800;
constexpr uint16_t MASK_UP = 0x1000;
constexpr uint16_t MASK_RIGHT = 0x2000;
constexpr uint16_t MASK_DOWN = 0x4000;
constexpr uint16_t MASK_LEFT = 0x8000;

// Pad kinds reported in TerminalType.
constexpr uint32_t CTRL_STANDARD = 'A';
constexpr uint32_t CTRL_ANALOGUEVIBRATOR = 's';
constexpr uint32_t CTRL_ANALOGUE2STICK = 'S';

struct SButton {
    uint8_t IsDown;
    uint8_t Triggered; // latched on the press edge until cleared
    int32_t HeldFrames;
    int32_t ReleasedFrames;
    int32_t FramesSinceTrigger;
};

struct SControl {
    // The first four are the face buttons that pFunction configures.
    SButton Triangle, Square, Circle, Cross;
    SButton L1, L2, R1, R2;
    SButton Left, Right, Up, Down;
    SButton L3, R3, Start, Select;
    SButton Spare[4]; // fed by no pad bit; cleared with the others
    int8_t LeftY, LeftX, RightY, RightX;
    uint32_t TerminalType;
    uint8_t MotorSpeed[MOTORSPERPAD];
    uint8_t ActuatorReady;
    uint16_t MotorTimer[MOTORSPERPAD];
    SButton* pFunction[4];
};

constexpr int kButtonsPerPad = 20;

// The pads as at program start. Other modules read them under the names
// below, which are its fields.
struct SPadState {
    SControl Pad[NUMPADS] = {};
    // Stick calibration, per axis.
    int XMinL = 0, YMinL = 0, XMinR = 0, YMinR = 0;
    int XMaxL = 255, YMaxL = 255, XMaxR = 255, YMaxR = 255;
    int XCenterL = 128, YCenterL = 128, XCenterR = 128, YCenterR = 128;
};
extern SPadState gPad;

extern SControl (&Pad)[NUMPADS];
extern int &XMinL, &YMinL, &XMinR, &YMinR;
extern int &XMaxL, &YMaxL, &XMaxR, &YMaxR;
extern int &XCenterL, &YCenterL, &XCenterR, &YCenterR;

void Pad_InitAtStart();
int Pad_Update();
void Pad_Clear(SControl* p);
void Pad_ClearTriggers(SControl* p);
void Pad_ClearAllOne(int pad);
void Pad_ClearAll();
void Pad_Remap();
void Pad_Restore();
void Pad_ActuatorOn(uint8_t pad, uint16_t frames, uint8_t motor, uint8_t speed);
void Pad_ActuatorOff(uint8_t pad, uint8_t motor);
void Pad_LockAnalog();
bool Pad_AnythingPressed();

void Pad_UpdateButton(SButton* b, int pressed);
int Pad_AnalogueAxis(int raw, int min, int max, int centre);
void Pad_ReadHardware();

// Tests: forget that the pads were initialised, zero both records and put the
// calibration back, as at program start.
void Pad_ResetForTest();
