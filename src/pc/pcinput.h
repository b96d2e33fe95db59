// PC input: keyboard, mouse and joystick turned into the two console pad words,
// key queries for the control-settings screen and text entry, and the
// "[PCINPUT]" section of the options file.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/input.h"

// ---- Key codes ------------------------------------------------------------------
// The game's key numbers (one per key position, set-1 scan code order).
enum : uint8_t {
    DIK_ESCAPE = 0x01,
    DIK_1 = 0x02,
    DIK_2 = 0x03,
    DIK_3 = 0x04,
    DIK_4 = 0x05,
    DIK_5 = 0x06,
    DIK_6 = 0x07,
    DIK_7 = 0x08,
    DIK_8 = 0x09,
    DIK_9 = 0x0A,
    DIK_0 = 0x0B,
    DIK_MINUS = 0x0C,
    DIK_EQUALS = 0x0D,
    DIK_BACK = 0x0E,
    DIK_TAB = 0x0F,
    DIK_Q = 0x10,
    DIK_W = 0x11,
    DIK_E = 0x12,
    DIK_R = 0x13,
    DIK_T = 0x14,
    DIK_Y = 0x15,
    DIK_U = 0x16,
    DIK_I = 0x17,
    DIK_O = 0x18,
    DIK_P = 0x19,
    DIK_LBRACKET = 0x1A,
    DIK_RBRACKET = 0x1B,
    DIK_RETURN = 0x1C,
    DIK_LCONTROL = 0x1D,
    DIK_A = 0x1E,
    DIK_S = 0x1F,
    DIK_D = 0x20,
    DIK_F = 0x21,
    DIK_G = 0x22,
    DIK_H = 0x23,
    DIK_J = 0x24,
    DIK_K = 0x25,
    DIK_L = 0x26,
    DIK_SEMICOLON = 0x27,
    DIK_APOSTROPHE = 0x28,
    DIK_GRAVE = 0x29,
    DIK_LSHIFT = 0x2A,
    DIK_BACKSLASH = 0x2B,
    DIK_Z = 0x2C,
    DIK_X = 0x2D,
    DIK_C = 0x2E,
    DIK_V = 0x2F,
    DIK_B = 0x30,
    DIK_N = 0x31,
    DIK_M = 0x32,
    DIK_COMMA = 0x33,
    DIK_PERIOD = 0x34,
    DIK_SLASH = 0x35,
    DIK_RSHIFT = 0x36,
    DIK_MULTIPLY = 0x37,
    DIK_LMENU = 0x38,
    DIK_SPACE = 0x39,
    DIK_CAPITAL = 0x3A,
    DIK_F1 = 0x3B,
    DIK_F2 = 0x3C,
    DIK_F3 = 0x3D,
    DIK_F4 = 0x3E,
    DIK_F5 = 0x3F,
    DIK_F6 = 0x40,
    DIK_F7 = 0x41,
    DIK_F8 = 0x42,
    DIK_F9 = 0x43,
    DIK_F10 = 0x44,
    DIK_NUMLOCK = 0x45,
    DIK_SCROLL = 0x46,
    DIK_NUMPAD7 = 0x47,
    DIK_NUMPAD8 = 0x48,
    DIK_NUMPAD9 = 0x49,
    DIK_SUBTRACT = 0x4A,
    DIK_NUMPAD4 = 0x4B,
    DIK_NUMPAD5 = 0x4C,
    DIK_NUMPAD6 = 0x4D,
    DIK_ADD = 0x4E,
    DIK_NUMPAD1 = 0x4F,
    DIK_NUMPAD2 = 0x50,
    DIK_NUMPAD3 = 0x51,
    DIK_NUMPAD0 = 0x52,
    DIK_DECIMAL = 0x53,
    DIK_OEM_102 = 0x56,
    DIK_F11 = 0x57,
    DIK_F12 = 0x58,
    DIK_F13 = 0x64,
    DIK_F14 = 0x65,
    DIK_F15 = 0x66,
    DIK_KANA = 0x70,
    DIK_ABNT_C1 = 0x73,
    DIK_CONVERT = 0x79,
    DIK_NOCONVERT = 0x7B,
    DIK_YEN = 0x7D,
    DIK_ABNT_C2 = 0x7E,
    DIK_NUMPADEQUALS = 0x8D,
    DIK_PREVTRACK = 0x90,
    DIK_AT = 0x91,
    DIK_COLON = 0x92,
    DIK_UNDERLINE = 0x93,
    DIK_KANJI = 0x94,
    DIK_STOP = 0x95,
    DIK_AX = 0x96,
    DIK_UNLABELED = 0x97,
    DIK_NEXTTRACK = 0x99,
    DIK_NUMPADENTER = 0x9C,
    DIK_RCONTROL = 0x9D,
    DIK_MUTE = 0xA0,
    DIK_CALCULATOR = 0xA1,
    DIK_PLAYPAUSE = 0xA2,
    DIK_MEDIASTOP = 0xA4,
    DIK_VOLUMEDOWN = 0xAE,
    DIK_VOLUMEUP = 0xB0,
    DIK_WEBHOME = 0xB2,
    DIK_NUMPADCOMMA = 0xB3,
    DIK_DIVIDE = 0xB5,
    DIK_SYSRQ = 0xB7,
    DIK_RMENU = 0xB8,
    DIK_PAUSE = 0xC5,
    DIK_HOME = 0xC7,
    DIK_UP = 0xC8,
    DIK_PRIOR = 0xC9,
    DIK_LEFT = 0xCB,
    DIK_RIGHT = 0xCD,
    DIK_END = 0xCF,
    DIK_DOWN = 0xD0,
    DIK_NEXT = 0xD1,
    DIK_INSERT = 0xD2,
    DIK_DELETE = 0xD3,
    DIK_LWIN = 0xDB,
    DIK_RWIN = 0xDC,
    DIK_APPS = 0xDD,
    DIK_POWER = 0xDE,
    DIK_SLEEP = 0xDF,
    DIK_WAKE = 0xE3,
    DIK_WEBSEARCH = 0xE5,
    DIK_WEBFAVORITES = 0xE6,
    DIK_WEBREFRESH = 0xE7,
    DIK_WEBSTOP = 0xE8,
    DIK_WEBFORWARD = 0xE9,
    DIK_WEBBACK = 0xEA,
    DIK_MYCOMPUTER = 0xEB,
    DIK_MAIL = 0xEC,
    DIK_MEDIASELECT = 0xED,
};

// The game's key number of a physical key, or 0 for a key the game has no number for.
uint8_t PCINPUT_KeyFromPlatform(plat::Key key);

// ---- Results of the device wrappers ----------------------------------------------

// Every result once, with its value: the enum and PCINPUT_ResultName's table come from this list.
#define PCINPUT_RESULTS(X)                                \
    X(DI_OK, 0)                                           \
    X(S_FALSE, 1)                                         \
    X(DI_POLLEDDEVICE, 2)                                 \
    X(DI_DOWNLOADSKIPPED, 3)                              \
    X(DI_EFFECTRESTARTED, 4)                              \
    X(DI_TRUNCATED, 8)                                    \
    X(DI_TRUNCATEDANDRESTARTED, 12)                       \
    X(E_PENDING, int32_t(0x8000000Au))                    \
    X(DIERR_UNSUPPORTED, int32_t(0x80004001u))            \
    X(DIERR_NOINTERFACE, int32_t(0x80004002u))            \
    X(DIERR_GENERIC, int32_t(0x80004005u))                \
    X(DIERR_NOAGGREGATION, int32_t(0x80040110u))          \
    X(DIERR_DEVICENOTREG, int32_t(0x80040154u))           \
    X(DIERR_DEVICEFULL, int32_t(0x80040201u))             \
    X(DIERR_MOREDATA, int32_t(0x80040202u))               \
    X(DIERR_NOTDOWNLOADED, int32_t(0x80040203u))          \
    X(DIERR_HASEFFECTS, int32_t(0x80040204u))             \
    X(DIERR_NOTEXCLUSIVEACQUIRED, int32_t(0x80040205u))   \
    X(DIERR_INCOMPLETEEFFECT, int32_t(0x80040206u))       \
    X(DIERR_NOTBUFFERED, int32_t(0x80040207u))            \
    X(DIERR_EFFECTPLAYING, int32_t(0x80040208u))          \
    X(DIERR_NOTFOUND, int32_t(0x80070002u))               \
    X(DIERR_HANDLEEXISTS, int32_t(0x80070005u))           \
    X(DIERR_NOTACQUIRED, int32_t(0x8007000Cu))            \
    X(DIERR_OUTOFMEMORY, int32_t(0x8007000Eu))            \
    X(DIERR_NOTINITIALIZED, int32_t(0x80070015u))         \
    X(DIERR_INPUTLOST, int32_t(0x8007001Eu))              \
    X(DIERR_INVALIDPARAM, int32_t(0x80070057u))           \
    X(DIERR_BADDRIVERVER, int32_t(0x80070077u))           \
    X(DIERR_ACQUIRED, int32_t(0x800700AAu))               \
    X(DIERR_OLDDIRECTINPUTVERSION, int32_t(0x8007047Eu))  \
    X(DIERR_BETADIRECTINPUTVERSION, int32_t(0x80070481u)) \
    X(DIERR_ALREADYINITIALIZED, int32_t(0x800704DFu))

enum DIResult : int32_t {
#define PCINPUT_RESULT_ENUMERATOR(name, value) name = value,
    PCINPUT_RESULTS(PCINPUT_RESULT_ENUMERATOR)
#undef PCINPUT_RESULT_ENUMERATOR
};

// The result's name as failure lines print it; "Undefine Error" for any other value.
const char* PCINPUT_ResultName(int32_t result);

// ---- Device wrappers ------------------------------------------------------------

class KVXKeyboard;
class KVXMouse;

constexpr int kDeviceTypeMouse = 2;
constexpr int kDeviceTypeKeyboard = 3;
constexpr int kDeviceTypeJoystick = 4;
constexpr int kMaxDevices = 16;
// Joystick sub-types (bits 8..15 of a device's type word).
constexpr int kJoystickSubTypeGamepad = 4;
constexpr int kJoystickSubTypeWheel = 6;

// One enumerated device, as the enumeration delivers it.
struct KVXDeviceInstance {
    uint32_t size = sizeof(KVXDeviceInstance);
    uint32_t instanceId = 0; // the platform's connection number for a joystick
    uint32_t productId = 0;
    uint32_t devType = 0; // low four bits: the device class; bits 8..15 its sub-type
    char instanceName[64] = {};
    char productName[64] = {};
    uint32_t ffDriverId = 0;
    uint16_t usagePage = 0;
    uint16_t usage = 0;
};

class KVXInput {
public:
    virtual ~KVXInput();
    bool Create(void* instance, void* window);
    bool EnumAttachedJoysticks();
    bool EnumAttachedFFJoysticks();
    bool EnumAttachedDevices();
    bool EnumDevices();

    bool mDirectInput = false; // the input layer is open
    KVXKeyboard* mpKeyboard = nullptr;
    KVXMouse* mpMouse = nullptr;
    void* mInstance = nullptr;
    void* mWindow = nullptr;
    KVXDeviceInstance mDevices[kMaxDevices];
    int mLastDevice = -1;
    bool mJoystickFound = false;
    bool mFFJoystickFound = false;

private:
    enum class EnumKind { Joysticks, FFJoysticks, Attached, All };
    bool Enumerate(EnumKind kind, const char* operation);
    // Stores one delivered device; false stops the enumeration.
    bool EnumCallback(const KVXDeviceInstance* device, bool forceFeedback);
};

class KVXKeyboard {
public:
    virtual ~KVXKeyboard();
    bool Create(KVXInput* owner);
    bool Acquire();
    bool Unacquire();
    bool Update();
    // Any code of the zero-ended list down.
    bool AnyKeyDown(const uint8_t* list) const;
    bool KeyDown(uint8_t code) const { return (mState[code] & 0x80) != 0; }

    uint8_t mState[256] = {};
    KVXInput* mpOwner = nullptr;
    bool mDevice = false;
    bool mAcquired = false;
};

class KVXMouse {
public:
    virtual ~KVXMouse();
    bool Create(KVXInput* owner);
    bool SetEventNotification();
    bool SetBufferedInput();
    bool Acquire();
    bool Unacquire();
    bool Update();

    enum { kUp = 0, kJustPressed = 1, kHeld = 2, kJustReleased = 3 };

    KVXInput* mpOwner = nullptr;
    bool mDevice = false;
    bool mEvent = false;
    int mX = 0;
    int mY = 0;
    int mButtonState[3] = {};
    int mButtonDown[3] = {};
    bool mAcquired = false;

private:
    void ResetState();
};

// The standard joystick state record.
struct DIJoyState {
    int32_t lX, lY, lZ;
    int32_t lRx, lRy, lRz;
    int32_t rglSlider[2];
    uint32_t rgdwPOV[4];
    uint8_t rgbButtons[32];
};
static_assert(sizeof(DIJoyState) == 80, "joystick state record is 80 bytes");

class KVXJoystick {
public:
    virtual ~KVXJoystick();
    bool Create(KVXInput* owner);              // plain joystick
    bool CreateFF(KVXInput* owner);            // with force feedback
    bool Create(KVXInput* owner, int subType); // the first joystick of that sub-type
    bool SetProperties();
    bool SetFFProperties();
    bool SetAutoCenter(bool on);
    bool Update();
    bool Acquire();
    bool Unacquire();
    // Lets the device go (it was pulled out); it is no longer present.
    void Release();

    int GetX() const { return mX; }
    int GetY() const { return mY; }
    bool ButtonDown(int button) const { return button >= 0 && button < 32 && mButtons[button] != 0; }
    bool IsAcquired() const { return mAcquired; }
    bool IsForceFeedback() const { return mForceFeedback; }
    bool IsPresent() const { return mDevice; }

    DIJoyState mState = {};
    KVXInput* mpOwner = nullptr;
    bool mDevice = false;
    uint32_t mConnection = 0; // which plugging of the platform joystick this is
    bool mForceFeedback = false;
    int mX = 0;
    int mY = 0;
    int mButtons[32] = {};
    bool mAcquired = false;
    int mForceMagnitude = 0;
    int mForceDirection = 0;

private:
    // subType -1: any joystick.
    bool CreateDevice(KVXInput* owner, bool forceFeedback, int subType, const char* operation);
};

// Effect parameter flags.
enum : uint32_t {
    DIEP_DURATION = 0x01,
    DIEP_SAMPLEPERIOD = 0x02,
    DIEP_GAIN = 0x04,
    DIEP_TRIGGERBUTTON = 0x08,
    DIEP_TRIGGERREPEATINTERVAL = 0x10,
    DIEP_AXES = 0x20,
    DIEP_DIRECTION = 0x40,
    DIEP_ENVELOPE = 0x80,
    DIEP_TYPESPECIFICPARAMS = 0x100,
    DIEP_START = 0x20000000,
};

constexpr uint32_t DI_INFINITE = 0xFFFFFFFFu;
constexpr int32_t DIEB_NOTRIGGER = -1;

class KVXEffect {
public:
    enum class Type : uint8_t { CustomForce, ConstantForce, Sine };

    struct Periodic {
        uint32_t magnitude = 0;
        int32_t offset = 0;
        uint32_t phase = 0;
        uint32_t period = 0;
    };
    struct Envelope {
        uint32_t attackLevel = 0;
        uint32_t attackTime = 0;
        uint32_t fadeLevel = 0;
        uint32_t fadeTime = 0;
    };
    struct Record {
        uint32_t flags = 0;
        uint32_t duration = 0;
        uint32_t samplePeriod = 0;
        uint32_t gain = 0;
        int32_t triggerButton = 0; // a joystick button number, or DIEB_NOTRIGGER
        uint32_t triggerRepeatInterval = 0;
        uint32_t axisCount = 0;
        bool envelope = false; // the envelope block is in use
        uint32_t typeSpecificSize = 0;
    };

    virtual ~KVXEffect();
    bool CreateEffect(KVXJoystick* owner);
    bool SetParameters(uint32_t flags);
    void SetConstantForce(int32_t magnitude) { mConstantMagnitude = magnitude; }
    void SetDirection(int32_t direction)
    {
        mDirections[0] = direction;
        mDirections[1] = 0;
    }
    void SetConstantPreset();
    void SetButtonPreset();
    bool IsCreated() const { return mHandle >= 0; }
    // Drops the device effect (its joystick is gone).
    void Release();

    KVXJoystick* mpOwner = nullptr;
    int mHandle = -1;
    Periodic mPeriodic;
    Envelope mEnvelope;
    Record mRecord;
    Type mType = Type::CustomForce;
    int32_t mConstantMagnitude = 0;
    int32_t mAxes[2] = {};
    int32_t mDirections[2] = {};

private:
    plat::JoystickEffect ToPlatform() const;
};

constexpr int kJoyPadBindings = 10;
constexpr int kJoystickButtonCount = 32;

// The input layer's devices and bindings as at program start. Other modules
// read them under the names below, which are its fields.
struct SPCInputState {
    KVXInput input;
    KVXKeyboard keyboard;
    KVXMouse mouse;
    KVXJoystick joystick;
    KVXEffect constantForce;
    KVXEffect buttonRumble;
    // The joystick's ten button bindings in options-file order: cross,
    // triangle, circle, square, L1, L2, R1, R2, start, select. Each is 0..31.
    int JoyPadButtons[kJoyPadBindings] = {1, 3, 2, 0, 4, 6, 6, 7, 9, 8};
};
extern SPCInputState gPCInput;

extern KVXInput& gInput;
extern KVXKeyboard& gKeyboard;
extern KVXMouse& gMouse;
extern KVXJoystick& gJoystick;
extern KVXEffect& gConstantForce;
extern KVXEffect& gButtonRumble;
extern int (&JoyPadButtons)[kJoyPadBindings];

// ---- Layer functions -------------------------------------------------------------

// Window and instance are the shell's handles; they are only kept.
void InitDirectInput(void* window, void* instance);
void PCINPUT_Poll();
void PCINPUT_BuildPadWords();
uint32_t PCINPUT_GetPadWords();
void PCINPUT_SetEscapeMode(int mode);
void PCINPUT_EnableJoystick(int on);
// While a text entry is on, a key that types a printable character presses no
// pad button (it only types); Return, Escape, Backspace, the arrows and the
// joystick act as ever. The pad words built next take it.
void PCINPUT_SetTextEntry(bool on);
bool PCINPUT_KeyDown(uint8_t code);
int PCINPUT_FirstKeyDown(int from);
// Waits until no key is down, then until one is, and returns its code. Each
// pass pumps the window's messages and reads the keyboard, so a key from the
// platform ends the wait; a close request ends the program as anywhere, and a
// quit message taken meanwhile is posted again and ends the wait with 0.
int PCINPUT_WaitForKey();
char PCINPUT_KeyToAscii(int code);
// "" for a code that has no name.
const char* PCINPUT_KeyName(int code);
int PCINPUT_JoystickButtonDown();
// The keys of a pad button's list (0..9 in the order of JoyPadButtons), zero-ended,
// the first the one shown; an empty list for any other number.
const uint8_t* PCINPUT_KeyList(int binding);
void PCINPUT_SaveConfig(FILE* file);
void PCINPUT_LoadConfig(FILE* file);

// Tests: built-in bindings, escape mode 0 with escape on triangle, joystick
// switch on, latch off, text entry off, pad words 0, every device let go.
void PCINPUT_ResetForTest();
