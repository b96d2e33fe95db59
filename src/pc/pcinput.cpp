/*
 * Turns keyboard and joystick state from the plat layer into two 16-bit pad words, and tracks the
 * mouse beside them. InitDirectInput creates gInput first, because the keyboard and mouse refuse
 * an owner whose mDirectInput is false. After that each PCINPUT_Poll refreshes the devices,
 * follows joystick plugging and ends in PCINPUT_BuildPadWords, whose words PCINPUT_GetPadWords
 * returns. Key bindings sit in gState.keyLists and joystick bindings in JoyPadButtons, both
 * indexed in List order; the joystick ones can be saved and loaded.
 */
#include "pc/pcinput.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/debug.h"
#include "pc/pad.h"
#include "runtime/globals.h"
#include "pc/netgame.h"
#include "pc/winmain.h"
#include "platform/reset.h"

SPCInputState gPCInput;

// Short names for the fields of gPCInput. They are references, so resetting gPCInput by assignment
// resets what they show.
KVXInput& gInput = gPCInput.input;
KVXKeyboard& gKeyboard = gPCInput.keyboard;
KVXMouse& gMouse = gPCInput.mouse;
KVXJoystick& gJoystick = gPCInput.joystick;
KVXEffect& gConstantForce = gPCInput.constantForce;
KVXEffect& gButtonRumble = gPCInput.buttonRumble;
int (&JoyPadButtons)[kJoyPadBindings] = gPCInput.JoyPadButtons;

namespace {

// ---- key tables --------------------------------------------------------------------

// Physical key (USB HID usage) to the game's key number.
struct HidToDik {
    uint8_t hid;
    uint8_t dik;
};
// Each hid appears once, but a dik may repeat, as 0x31 and 0x32 do. Going from a physical key to a
// game key is therefore exact, while the way back is not.
constexpr HidToDik kHidToDik[] = {
    {0x04, DIK_A},
    {0x05, DIK_B},
    {0x06, DIK_C},
    {0x07, DIK_D},
    {0x08, DIK_E},
    {0x09, DIK_F},
    {0x0A, DIK_G},
    {0x0B, DIK_H},
    {0x0C, DIK_I},
    {0x0D, DIK_J},
    {0x0E, DIK_K},
    {0x0F, DIK_L},
    {0x10, DIK_M},
    {0x11, DIK_N},
    {0x12, DIK_O},
    {0x13, DIK_P},
    {0x14, DIK_Q},
    {0x15, DIK_R},
    {0x16, DIK_S},
    {0x17, DIK_T},
    {0x18, DIK_U},
    {0x19, DIK_V},
    {0x1A, DIK_W},
    {0x1B, DIK_X},
    {0x1C, DIK_Y},
    {0x1D, DIK_Z},
    {0x1E, DIK_1},
    {0x1F, DIK_2},
    {0x20, DIK_3},
    {0x21, DIK_4},
    {0x22, DIK_5},
    {0x23, DIK_6},
    {0x24, DIK_7},
    {0x25, DIK_8},
    {0x26, DIK_9},
    {0x27, DIK_0},
    {0x28, DIK_RETURN},
    {0x29, DIK_ESCAPE},
    {0x2A, DIK_BACK},
    {0x2B, DIK_TAB},
    {0x2C, DIK_SPACE},
    {0x2D, DIK_MINUS},
    {0x2E, DIK_EQUALS},
    {0x2F, DIK_LBRACKET},
    {0x30, DIK_RBRACKET},
    {0x31, DIK_BACKSLASH},
    {0x32, DIK_BACKSLASH}, // the ISO key beside Return sits where backslash does
    {0x33, DIK_SEMICOLON},
    {0x34, DIK_APOSTROPHE},
    {0x35, DIK_GRAVE},
    {0x36, DIK_COMMA},
    {0x37, DIK_PERIOD},
    {0x38, DIK_SLASH},
    {0x39, DIK_CAPITAL},
    {0x3A, DIK_F1},
    {0x3B, DIK_F2},
    {0x3C, DIK_F3},
    {0x3D, DIK_F4},
    {0x3E, DIK_F5},
    {0x3F, DIK_F6},
    {0x40, DIK_F7},
    {0x41, DIK_F8},
    {0x42, DIK_F9},
    {0x43, DIK_F10},
    {0x44, DIK_F11},
    {0x45, DIK_F12},
    {0x46, DIK_SYSRQ},
    {0x47, DIK_SCROLL},
    {0x48, DIK_PAUSE},
    {0x49, DIK_INSERT},
    {0x4A, DIK_HOME},
    {0x4B, DIK_PRIOR},
    {0x4C, DIK_DELETE},
    {0x4D, DIK_END},
    {0x4E, DIK_NEXT},
    {0x4F, DIK_RIGHT},
    {0x50, DIK_LEFT},
    {0x51, DIK_DOWN},
    {0x52, DIK_UP},
    {0x53, DIK_NUMLOCK},
    {0x54, DIK_DIVIDE},
    {0x55, DIK_MULTIPLY},
    {0x56, DIK_SUBTRACT},
    {0x57, DIK_ADD},
    {0x58, DIK_NUMPADENTER},
    {0x59, DIK_NUMPAD1},
    {0x5A, DIK_NUMPAD2},
    {0x5B, DIK_NUMPAD3},
    {0x5C, DIK_NUMPAD4},
    {0x5D, DIK_NUMPAD5},
    {0x5E, DIK_NUMPAD6},
    {0x5F, DIK_NUMPAD7},
    {0x60, DIK_NUMPAD8},
    {0x61, DIK_NUMPAD9},
    {0x62, DIK_NUMPAD0},
    {0x63, DIK_DECIMAL},
    {0x64, DIK_OEM_102},
    {0x65, DIK_APPS},
    {0x66, DIK_POWER},
    {0x67, DIK_NUMPADEQUALS},
    {0x68, DIK_F13},
    {0x69, DIK_F14},
    {0x6A, DIK_F15},
    {0x78, DIK_STOP},
    {0x7F, DIK_MUTE},
    {0x80, DIK_VOLUMEUP},
    {0x81, DIK_VOLUMEDOWN},
    {0x85, DIK_NUMPADCOMMA},
    {0x87, DIK_ABNT_C1},
    {0x88, DIK_KANA},
    {0x89, DIK_YEN},
    {0x8A, DIK_CONVERT},
    {0x8B, DIK_NOCONVERT},
    {0xE0, DIK_LCONTROL},
    {0xE1, DIK_LSHIFT},
    {0xE2, DIK_LMENU},
    {0xE3, DIK_LWIN},
    {0xE4, DIK_RCONTROL},
    {0xE5, DIK_RSHIFT},
    {0xE6, DIK_RMENU},
    {0xE7, DIK_RWIN},
};

struct KeyNameEntry {
    uint8_t code;
    const char* name;
};
// No name is longer than ten characters; longer ones are cut, as in NUMPADENTE and MEDIASELEC.
constexpr KeyNameEntry kKeyNames[] = {
    {DIK_ESCAPE, "ESC"},
    {DIK_1, "1"},
    {DIK_2, "2 "},
    {DIK_3, "3"},
    {DIK_4, "4"},
    {DIK_5, "5"},
    {DIK_6, "6"},
    {DIK_7, "7"},
    {DIK_8, "8"},
    {DIK_9, "9"},
    {DIK_0, "0"},
    {DIK_MINUS, "-"},
    {DIK_EQUALS, "="},
    {DIK_BACK, "BACK"},
    {DIK_TAB, "TAB"},
    {DIK_Q, "Q"},
    {DIK_W, "W"},
    {DIK_E, "E"},
    {DIK_R, "R"},
    {DIK_T, "T"},
    {DIK_Y, "Y"},
    {DIK_U, "U"},
    {DIK_I, "I"},
    {DIK_O, "O"},
    {DIK_P, "P"},
    {DIK_LBRACKET, "["},
    {DIK_RBRACKET, "]"},
    {DIK_RETURN, "RETURN"},
    {DIK_LCONTROL, "LCONTROL"},
    {DIK_A, "A"},
    {DIK_S, "S"},
    {DIK_D, "D"},
    {DIK_F, "F"},
    {DIK_G, "G"},
    {DIK_H, "H"},
    {DIK_J, "J"},
    {DIK_K, "K"},
    {DIK_L, "L"},
    {DIK_SEMICOLON, ";"},
    {DIK_APOSTROPHE, "'"},
    {DIK_GRAVE, "GRAVE"},
    {DIK_LSHIFT, "LSHIFT"},
    {DIK_BACKSLASH, "\\"},
    {DIK_Z, "Z"},
    {DIK_X, "X"},
    {DIK_C, "C"},
    {DIK_V, "V"},
    {DIK_B, "B"},
    {DIK_N, "N"},
    {DIK_M, "M"},
    {DIK_COMMA, ","},
    {DIK_PERIOD, "."},
    {DIK_SLASH, "/"},
    {DIK_RSHIFT, "RSHIFT"},
    {DIK_MULTIPLY, "*"},
    {DIK_LMENU, "LALT"},
    {DIK_SPACE, "SPACE"},
    {DIK_CAPITAL, "CAPITAL"},
    {DIK_F1, "F1"},
    {DIK_F2, "F2"},
    {DIK_F3, "F3"},
    {DIK_F4, "F4"},
    {DIK_F5, "F5"},
    {DIK_F6, "F6"},
    {DIK_F7, "F7"},
    {DIK_F8, "F8"},
    {DIK_F9, "F9"},
    {DIK_F10, "F10"},
    {DIK_NUMLOCK, "NUMLOCK"},
    {DIK_SCROLL, "SCROLL"},
    {DIK_NUMPAD7, "PAD7"},
    {DIK_NUMPAD8, "PAD8"},
    {DIK_NUMPAD9, "PAD9"},
    {DIK_SUBTRACT, "PAD-"},
    {DIK_NUMPAD4, "PAD4"},
    {DIK_NUMPAD5, "PAD5"},
    {DIK_NUMPAD6, "PAD6"},
    {DIK_ADD, "PAD+"},
    {DIK_NUMPAD1, "PAD1"},
    {DIK_NUMPAD2, "PAD2"},
    {DIK_NUMPAD3, "PAD3"},
    {DIK_NUMPAD0, "PAD0"},
    {DIK_DECIMAL, "DECIMAL"},
    {DIK_OEM_102, "OEM_102"},
    {DIK_F11, "F11"},
    {DIK_F12, "F12"},
    {DIK_F13, "F13"},
    {DIK_F14, "F14"},
    {DIK_F15, "F15"},
    {DIK_KANA, "KANA"},
    {DIK_ABNT_C1, "ABNT_C1"},
    {DIK_CONVERT, "CONVERT"},
    {DIK_NOCONVERT, "NOCONVERT"},
    {DIK_YEN, "YEN"},
    {DIK_ABNT_C2, "ABNT_C2"},
    {DIK_NUMPADEQUALS, "PAD="},
    {DIK_PREVTRACK, "PREVTRACK"},
    {DIK_AT, "AT"},
    {DIK_COLON, "COLON"},
    {DIK_UNDERLINE, "UNDERLINE"},
    {DIK_KANJI, "KANJI"},
    {DIK_STOP, "STOP"},
    {DIK_AX, "AX"},
    {DIK_UNLABELED, "UNLABELED"},
    {DIK_NEXTTRACK, "NEXTTRACK"},
    {DIK_NUMPADENTER, "NUMPADENTE"},
    {DIK_RCONTROL, "RCONTROL"},
    {DIK_MUTE, "MUTE"},
    {DIK_CALCULATOR, "CALCULATOR"},
    {DIK_PLAYPAUSE, "PLAYPAUSE"},
    {DIK_MEDIASTOP, "MEDIASTOP"},
    {DIK_VOLUMEDOWN, "VOLUMEDOWN"},
    {DIK_VOLUMEUP, "VOLUMEUP"},
    {DIK_WEBHOME, "WEBHOME"},
    {DIK_NUMPADCOMMA, "NUMPADCOMM"},
    {DIK_DIVIDE, "DIVIDE"},
    {DIK_SYSRQ, "SYSRQ"},
    {DIK_RMENU, "RALT"},
    {DIK_PAUSE, "PAUSE"},
    {DIK_HOME, "HOME"},
    {DIK_UP, "UP"},
    {DIK_PRIOR, "PRIOR"},
    {DIK_LEFT, "LEFT"},
    {DIK_RIGHT, "RIGHT"},
    {DIK_END, "END"},
    {DIK_DOWN, "DOWN"},
    {DIK_NEXT, "NEXT"},
    {DIK_INSERT, "INS"},
    {DIK_DELETE, "DEL"},
    {DIK_LWIN, "LWIN"},
    {DIK_RWIN, "RWIN"},
    {DIK_APPS, "APPS"},
    {DIK_POWER, "POWER"},
    {DIK_SLEEP, "SLEEP"},
    {DIK_WAKE, "WAKE"},
    {DIK_WEBSEARCH, "WEBSEARCH"},
    {DIK_WEBFAVORITES, "WEBFAVORIT"},
    {DIK_WEBREFRESH, "WEBREFRESH"},
    {DIK_WEBSTOP, "WEBSTOP"},
    {DIK_WEBFORWARD, "WEBFORWARD"},
    {DIK_WEBBACK, "WEBBACK"},
    {DIK_MYCOMPUTER, "MYCOMPUTER"},
    {DIK_MAIL, "MAIL"},
    {DIK_MEDIASELECT, "MEDIASELEC"},
};
static_assert(sizeof(kKeyNames) / sizeof(kKeyNames[0]) == 144, "144 key names");

// Characters an unshifted US keyboard types, letters in upper case.
constexpr int kKeyCharCount = 240;
// Filled at compile time with one entry per key code; an entry left at 0 types nothing. The loops
// rely on DirectInput's codes running on along a keyboard row: DIK_1 is 0x02, so the twelve
// characters from '1' to '=' land on 0x02 to 0x0D.
struct KeyChars {
    signed char c[kKeyCharCount] = {};
    constexpr KeyChars()
    {
        c[DIK_ESCAPE] = 27;
        const char* row = "1234567890-=";
        for (int i = 0; row[i] != 0; ++i)
            c[DIK_1 + i] = row[i];
        c[DIK_BACK] = 8;
        c[DIK_TAB] = 9;
        row = "QWERTYUIOP[]";
        for (int i = 0; row[i] != 0; ++i)
            c[DIK_Q + i] = row[i];
        c[DIK_RETURN] = 13;
        row = "ASDFGHJKL;'";
        for (int i = 0; row[i] != 0; ++i)
            c[DIK_A + i] = row[i];
        c[DIK_BACKSLASH] = '\\';
        row = "ZXCVBNM,./";
        for (int i = 0; row[i] != 0; ++i)
            c[DIK_Z + i] = row[i];
        c[DIK_MULTIPLY] = '*';
        c[DIK_SPACE] = ' ';
        // The minus and plus stand inside the digits because the keypad codes run that way: 7 8 9
        // -, then 4 5 6 +, then 1 2 3 0 and the point.
        row = "789-456+1230.";
        for (int i = 0; row[i] != 0; ++i)
            c[DIK_NUMPAD7 + i] = row[i];
        c[0x54] = 13;
    }
};
constexpr KeyChars kKeyChars;

// A key that types a printable character (letters, digits, the space,
// punctuation); not Return, Escape, Backspace or Tab, which stay the menus'.
bool TypesACharacter(uint8_t code) { return code < kKeyCharCount && kKeyChars.c[code] >= 32; }

// ---- key lists and pad state --------------------------------------------------------

enum List {
    // This order is shared. keyLists and kListBits are indexed by it, JoyPadButtons follows its
    // front part, and the saved JoyPad line has the same sequence, so a reorder must change the
    // tables too and would shift the bindings in options files already written.
    kCross,
    kTriangle,
    kCircle,
    kSquare,
    kL1,
    kL2,
    kR1,
    kR2,
    kStart,
    kSelect,
    kUp,
    kDown,
    kLeft,
    kRight,
    kListCount
};

constexpr uint16_t kListBits[kListCount] = {
    MASK_X,  MASK_TRIANGLE, MASK_CIRCLE, MASK_SQUARE, MASK_L1,   MASK_L2,   MASK_R1,
    MASK_R2, MASK_START,    MASK_SELECT, MASK_UP,     MASK_DOWN, MASK_LEFT, MASK_RIGHT,
};

struct State {
    // Up to three codes each, zero-ended. Escape starts on triangle.
    uint8_t keyLists[kListCount][4] = {
        {DIK_NUMPAD2, DIK_SPACE, DIK_RETURN, 0},
        {DIK_NUMPAD8, DIK_V, DIK_ESCAPE, 0},
        {DIK_NUMPAD6, DIK_B, 0, 0},
        {DIK_NUMPAD4, DIK_C, 0, 0},
        {DIK_NUMPAD7, 0, 0, 0},
        {DIK_NUMPAD1, 0, 0, 0},
        {DIK_NUMPAD9, 0, 0, 0},
        {DIK_NUMPAD3, 0, 0, 0},
        {DIK_SUBTRACT, DIK_P, 0, 0},
        {DIK_ADD, DIK_O, 0, 0},
        {DIK_UP, DIK_W, 0, 0},
        {DIK_DOWN, DIK_S, 0, 0},
        {DIK_LEFT, DIK_A, 0, 0},
        {DIK_RIGHT, DIK_D, 0, 0},
    };

    // At 1 both pads get the same word; at 0 only the local player's word is written. The initial
    // lists have Escape on triangle although this starts at 0; the first PCINPUT_SetEscapeMode(0)
    // moves it to start.
    int escapeMode = 0;
    int joystickOn = 1;
    // A text entry takes the keys that type: they press no pad button.
    bool textEntry = false;
    // Holds MASK_DOWN pressed with no key down. Set by a down key together with left Control and
    // left Alt, and ended by an up key.
    bool downLatch = false;
    uint16_t padWords[2] = {0, 0};
    uint32_t lastForceRefresh = 0;
    // The platform joystick plugging the joystick set-up last ran for, so that a
    // device that could not be set up is not tried again every frame.
    uint32_t joystickTried = 0;
};
State gState;

// ---- failure reports -----------------------------------------------------------------

// Into the log with every other report: standard output is no place a player
// or a test reads.
bool Report(int line, const char* operation, int32_t result)
{
    DEBUG_printf("Line %d: %s %s\n", line, operation, PCINPUT_ResultName(result));
    // The constant false lets a failing method log and return in one statement, as in return
    // REPORT(...).
    return false;
}
// A macro, so that __LINE__ is the line of the failing call and not a line inside Report.
#define REPORT(op, result) Report(__LINE__, op, result)

// The message goes in as an argument to "%s", so a percent sign in it is not read as a format.
void Asserter(const char* message) { ASSERT_HERE(false, "%s", message); }

// Compared with a strict greater-than, so force updates are at least 6 ms apart.
constexpr int kForceRefreshMs = 5;

// Steps 5 and 6 of the set-up: the joystick, with its effects when it has force feedback.
void SetUpJoystick()
{
    // Noted before the first attempt, so that the early returns below also leave this connection
    // marked as tried.
    gState.joystickTried = plat::JoystickConnection();
    gInput.EnumAttachedFFJoysticks();
    // Force feedback is tried first. The plain search further down runs only when no such joystick
    // was found, not when creating one failed.
    if (gInput.mFFJoystickFound) {
        if (!gJoystick.CreateFF(&gInput)) {
            Asserter("Unable to create a force-feedback joystick object.");
            return;
        }
        gJoystick.SetAutoCenter(false);
        if (!gJoystick.Acquire())
            Asserter("Could not acquire FF device.");
        // The preset has to be filled in before CreateEffect, which passes the effect's fields to
        // the platform as they are at that moment.
        gConstantForce.SetConstantPreset();
        if (!gConstantForce.CreateEffect(&gJoystick))
            Asserter("Unable to create effect.");
        gButtonRumble.SetButtonPreset();
        if (!gButtonRumble.CreateEffect(&gJoystick))
            Asserter("Unable to create effect.");
        gState.lastForceRefresh = plat::InputNowMs();
        return;
    }
    gInput.EnumAttachedJoysticks();
    if (gInput.mJoystickFound) {
        if (!gJoystick.Create(&gInput)) {
            Asserter("Unable to create a joystick object.");
            return;
        }
        gJoystick.Acquire();
    } else {
        Asserter("No joystick attached on this system");
    }
}

// Hot-plug: a controller pulled out is let go; one plugged in (again) is set up
// as start-up would have.
void FollowJoystickPlugging()
{
    const bool attached = plat::JoystickAttached();
    const uint32_t connection = plat::JoystickConnection();
    // Comparing connection numbers also catches a controller that was pulled out and replaced
    // between two polls, when JoystickAttached is true both times.
    if (gJoystick.IsPresent() && (!attached || connection != gJoystick.mConnection)) {
        gButtonRumble.Release();
        gConstantForce.Release();
        gJoystick.Release();
    }
    // With a replacement already attached, this runs in the same call as the release above. The
    // joystickTried test stops a failed set-up from repeating on each poll, and mDirectInput keeps
    // it from running before gInput.Create.
    if (!gJoystick.IsPresent() && attached && connection != gState.joystickTried && gInput.mDirectInput) {
        // The device list describes what was attached; start it afresh.
        gInput.mLastDevice = -1;
        // EnumCallback sets these flags but never clears them. A leftover mFFJoystickFound would
        // send a controller without rumble down the force-feedback path.
        gInput.mJoystickFound = false;
        gInput.mFFJoystickFound = false;
        SetUpJoystick();
    }
}

// Reads a "%d" the way the options file is written; false when no number starts here.
bool ParseInt(const char*& p, long& value)
{
    char* end = nullptr;
    // strtol does not reset errno on success, so an older ERANGE would otherwise make a good
    // number look out of range.
    errno = 0;
    const long v = std::strtol(p, &end, 10);
    if (end == p)
        return false;
    value = (errno == ERANGE) ? -1 : v; // out of range is refused like any bad number
    // The caller's pointer moves only after a number was read, and then stands on the character
    // behind it, where PCINPUT_LoadConfig looks for the comma.
    p = end;
    return true;
}

} // namespace

// ---- key queries -------------------------------------------------------------------------

uint8_t PCINPUT_KeyFromPlatform(plat::Key key)
{
    // A key missing from the table gives 0, the same value that ends the key lists.
    for (const HidToDik& m : kHidToDik)
        if (m.hid == key)
            return m.dik;
    return 0;
}

const char* PCINPUT_ResultName(int32_t result)
{
    // PCINPUT_RESULTS expands to one case per result, each returning its own name as text. Two
    // results with the same value would be duplicate cases and would not compile.
    switch (result) {
#define PCINPUT_RESULT_CASE(name, value) \
    case name: return #name;
        PCINPUT_RESULTS(PCINPUT_RESULT_CASE)
#undef PCINPUT_RESULT_CASE
    default: return "Undefine Error";
    }
}

bool PCINPUT_KeyDown(uint8_t code) { return gKeyboard.KeyDown(code); }

// Scans upwards, so the lowest code wins when several keys are down. Passing the last result plus
// 1 finds the next one; 0 means that none is left.
int PCINPUT_FirstKeyDown(int from)
{
    // A negative start would read before the key state.
    for (int code = from < 0 ? 0 : from; code <= DIK_MEDIASELECT; ++code)
        if (gKeyboard.KeyDown(static_cast<uint8_t>(code)))
            return code;
    return 0;
}

namespace {
// One pass of a wait: the window's messages, then the keyboard. False when a
// quit message was taken (posted again for the caller's own loop).
bool waitPass()
{
    const long r = WinYield();
    if (r != kWinYieldContinue) {
        plat::PostQuitMessage(int(r));
        return false;
    }
    // Refreshes the key state only; the pad words are not rebuilt here.
    gKeyboard.Update();
    return true;
}
} // namespace

// Waits first for all keys to be up, so the key press that led here is not taken as the answer,
// and then for a new one. The first loop makes a pass before it tests, so it judges fresh key
// state. A result of 0 means a quit message ended the wait.
int PCINPUT_WaitForKey()
{
    do {
        if (!waitPass())
            return 0;
    } while (PCINPUT_FirstKeyDown(0) != 0);
    int code;
    while ((code = PCINPUT_FirstKeyDown(0)) == 0)
        if (!waitPass())
            return 0;
    return code;
}

char PCINPUT_KeyToAscii(int code)
{
    // The table ends at 240, so higher codes are turned away here. A result of 0 covers both these
    // and keys that type nothing; Return, Backspace, Tab and Escape do give their control codes.
    if (code < 0 || code >= kKeyCharCount)
        return 0;
    return static_cast<char>(kKeyChars.c[code]);
}

// Never returns null, so the result can be printed without a check.
const char* PCINPUT_KeyName(int code)
{
    for (const KeyNameEntry& k : kKeyNames)
        if (k.code == code)
            return k.name;
    return "";
}

const uint8_t* PCINPUT_KeyList(int binding)
{
    // Static, so the pointer stays valid after the return. It holds just the end mark, so a caller
    // walking the list stops at once. Otherwise the pointer leads into gState, and a later
    // PCINPUT_SetEscapeMode changes what it shows.
    static constexpr uint8_t kNone[1] = {0};
    return binding >= 0 && binding < kJoyPadBindings ? gState.keyLists[binding] : kNone;
}

int PCINPUT_JoystickButtonDown()
{
    for (int b = 0; b < kJoystickButtonCount; ++b)
        if (gJoystick.ButtonDown(b))
            return b;
    // Button 0 is a real button, so "none" has to be -1.
    return -1;
}

// ---- KVXInput ------------------------------------------------------------------------------

KVXInput::~KVXInput() = default;

// Sets mDirectInput, which Enumerate and the Create methods of the keyboard and mouse test before
// they do their work.
bool KVXInput::Create(void* instance, void* window)
{
    mInstance = instance;
    mWindow = window;
    plat::InstallInputSink();
    mDirectInput = true;
    return true;
}

bool KVXInput::EnumCallback(const KVXDeviceInstance* device, bool forceFeedback)
{
    // The found flag is set before the capacity test, so a joystick is noted even when the list
    // has no room left for its record.
    if (device != nullptr && (device->devType & 0xF) == kDeviceTypeJoystick) {
        if (forceFeedback)
            mFFJoystickFound = true;
        else
            mJoystickFound = true;
    }
    // mLastDevice is the index of the last record, not a count: -1 is an empty list and
    // kMaxDevices - 1 a full one. Returning false ends the enumeration.
    if (mLastDevice >= kMaxDevices - 1 || device == nullptr)
        return false;
    ++mLastDevice;
    // The record's own size field says how much of it there is.
    const uint32_t size = device->size < sizeof(KVXDeviceInstance) ? device->size : uint32_t(sizeof(KVXDeviceInstance));
    // Cleared first, so a record shorter than the structure leaves the remaining fields at their
    // defaults and not at values from an earlier device.
    mDevices[mLastDevice] = KVXDeviceInstance{};
    std::memcpy(&mDevices[mLastDevice], device, size);
    return true;
}

bool KVXInput::Enumerate(EnumKind kind, const char* operation)
{
    if (!mDirectInput)
        return REPORT(operation, DIERR_NOTINITIALIZED);

    KVXDeviceInstance devices[3];
    int count = 0;
    // The two kinds produce the same list, since just attached devices are known here.
    const bool all = kind == EnumKind::All || kind == EnumKind::Attached;
    if (all) {
        devices[count].devType = kDeviceTypeKeyboard;
        std::strcpy(devices[count].productName, "Keyboard");
        ++count;
        devices[count].devType = kDeviceTypeMouse;
        std::strcpy(devices[count].productName, "Mouse");
        ++count;
    }
    const bool wantFF = kind == EnumKind::FFJoysticks;
    // A search can end with nothing found and still return true, for example when the joystick
    // cannot rumble. SetUpJoystick therefore looks at the found flags and not at the result.
    if (plat::JoystickAttached() && (!wantFF || plat::JoystickCanRumble())) {
        // The platform's joysticks are game controllers: gamepads.
        devices[count].devType = kDeviceTypeJoystick | (kJoystickSubTypeGamepad << 8);
        devices[count].instanceId = plat::JoystickConnection();
        std::strcpy(devices[count].productName, "Game controller");
        ++count;
    }
    for (int i = 0; i < count; ++i)
        if (!EnumCallback(&devices[i], wantFF))
            break;
    return true;
}

bool KVXInput::EnumAttachedJoysticks() { return Enumerate(EnumKind::Joysticks, "KVXInput::EnumAttachedJoysticks"); }
bool KVXInput::EnumAttachedFFJoysticks()
{
    return Enumerate(EnumKind::FFJoysticks, "KVXInput::EnumAttachedFFJoysticks");
}
bool KVXInput::EnumAttachedDevices() { return Enumerate(EnumKind::Attached, "KVXInput::EnumAttachedDevices"); }
bool KVXInput::EnumDevices() { return Enumerate(EnumKind::All, "KVXInput::EnumDevices"); }

// ---- KVXKeyboard ---------------------------------------------------------------------------

KVXKeyboard::~KVXKeyboard() = default;

bool KVXKeyboard::Create(KVXInput* owner)
{
    mpOwner = owner;
    // mDevice is not set on this path, so on a new object Acquire and Update fail as well.
    if (owner == nullptr || !owner->mDirectInput)
        return REPORT("KVXKeyboard::Create", DIERR_NOTINITIALIZED);
    owner->mpKeyboard = this;
    mDevice = true;
    return true;
}

bool KVXKeyboard::Acquire()
{
    if (!mDevice)
        return REPORT("KVXKeyboard::Acquire", DIERR_NOTINITIALIZED);
    mAcquired = true;
    return true;
}

bool KVXKeyboard::Unacquire()
{
    if (!mDevice)
        return REPORT("KVXKeyboard::Unacquire", DIERR_NOTINITIALIZED);
    mAcquired = false;
    return true;
}

bool KVXKeyboard::Update()
{
    // Each update acquires again, so an Unacquire lasts only until the next Update.
    if (!Acquire())
        return false;
    // Built from zero each time, so a key let go drops out by itself. The loop only sets entries:
    // with 0x31 down and 0x32 up, DIK_BACKSLASH stays down, where writing both states would let
    // the second key erase the first.
    uint8_t state[256] = {};
    for (const HidToDik& m : kHidToDik)
        if (plat::KeyIsDown(static_cast<plat::Key>(m.hid)))
            state[m.dik] = 0x80;
    std::memcpy(mState, state, sizeof(mState));
    return true;
}

bool KVXKeyboard::AnyKeyDown(const uint8_t* list) const
{
    // The list must end in 0, as the keyLists rows do. A list holding just that mark gives false.
    for (; *list != 0; ++list)
        if (KeyDown(*list))
            return true;
    return false;
}

// ---- KVXMouse ------------------------------------------------------------------------------

KVXMouse::~KVXMouse() = default;

bool KVXMouse::Create(KVXInput* owner)
{
    mpOwner = owner;
    if (owner == nullptr || !owner->mDirectInput)
        return REPORT("KVXMouse::Create", DIERR_NOTINITIALIZED);
    owner->mpMouse = this;
    mDevice = true;
    // Creation does not acquire the mouse. PCINPUT_Poll updates it only while mAcquired is set,
    // which is left to a separate Acquire call.
    return SetEventNotification() && SetBufferedInput();
}

bool KVXMouse::SetEventNotification()
{
    if (!mDevice)
        return REPORT("KVXMouse::SetEventNotification", DIERR_NOTINITIALIZED);
    mEvent = true;
    return true;
}

bool KVXMouse::SetBufferedInput()
{
    // The platform buffer holds plat::kMouseBufferEvents (128) events.
    if (!mDevice)
        return REPORT("KVXMouse::SetBufferedInput", DIERR_NOTINITIALIZED);
    return true;
}

void KVXMouse::ResetState()
{
    mX = 0;
    mY = 0;
    for (int i = 0; i < 3; ++i) {
        mButtonState[i] = kUp;
        mButtonDown[i] = 0;
    }
}

bool KVXMouse::Acquire()
{
    // Runs before the device check, so movement and buttons are cleared even when acquiring fails.
    // A button held across Acquire or Unacquire is forgotten and needs a new press event.
    ResetState();
    if (!mDevice)
        return REPORT("KVXMouse::Acquire", DIERR_NOTINITIALIZED);
    mAcquired = true;
    return true;
}

bool KVXMouse::Unacquire()
{
    ResetState();
    if (!mDevice)
        return REPORT("KVXMouse::Unacquire", DIERR_NOTINITIALIZED);
    mAcquired = false;
    return true;
}

bool KVXMouse::Update()
{
    mX = 0;
    mY = 0;
    // Buttons age one step before new events are read, so kJustPressed and kJustReleased each last
    // one update. A click whose press and release arrive in one batch is still seen in full:
    // kJustPressed now, then kHeld, kJustReleased and kUp in the next three updates.
    for (int i = 0; i < 3; ++i) {
        if (mButtonDown[i]) {
            if (mButtonState[i] == kJustPressed)
                mButtonState[i] = kHeld;
        } else if (mButtonState[i] == kJustPressed) {
            mButtonState[i] = kHeld;
        } else if (mButtonState[i] == kHeld) {
            mButtonState[i] = kJustReleased;
        } else if (mButtonState[i] == kJustReleased) {
            mButtonState[i] = kUp;
        }
    }
    if (!mAcquired)
        return REPORT("KVXMouse::Update", DIERR_NOTACQUIRED);
    plat::MouseEvent e;
    while (plat::ReadMouseEvent(e)) {
        switch (e.kind) {
        case plat::MouseEvent::Kind::MoveX: mX = e.value; break;
        case plat::MouseEvent::Kind::MoveY: mY = e.value; break;
        case plat::MouseEvent::Kind::Button:
            // The arrays hold three buttons. This break leaves the switch only, so the remaining
            // events are still read.
            if (e.button < 0 || e.button > 2)
                break;
            if (e.down) {
                mButtonDown[e.button] = 1;
                if (mButtonState[e.button] == kUp || mButtonState[e.button] == kJustReleased)
                    mButtonState[e.button] = kJustPressed;
            } else {
                // Only the down flag changes here. The state follows at the next update, when the
                // ageing loop finds the button up and moves kHeld on to kJustReleased.
                mButtonDown[e.button] = 0;
            }
            break;
        }
    }
    return true;
}

// ---- KVXJoystick ---------------------------------------------------------------------------

KVXJoystick::~KVXJoystick() = default;

// Shared by the three creating methods. It picks a record from the owner's list, so an enumeration
// must have run first. A negative subType takes the first joystick; otherwise bits 8 to 15 of
// devType must equal it, which is where Enumerate puts the gamepad subtype.
bool KVXJoystick::CreateDevice(KVXInput* owner, bool forceFeedback, int subType, const char* operation)
{
    mpOwner = owner;
    if (owner == nullptr || owner->mLastDevice < 0)
        return REPORT(operation, DIERR_DEVICENOTREG);
    const KVXDeviceInstance* found = nullptr;
    for (int i = 0; i <= owner->mLastDevice; ++i) {
        const uint32_t type = owner->mDevices[i].devType;
        if ((type & 0xF) == kDeviceTypeJoystick && (subType < 0 || int((type >> 8) & 0xFF) == subType)) {
            found = &owner->mDevices[i];
            break;
        }
    }
    // The list may be older than the last unplugging, so the platform is asked again.
    if (found == nullptr || !plat::JoystickAttached())
        return REPORT(operation, DIERR_DEVICENOTREG);
    // Must be set before the property methods, which refuse to work without it. If they fail,
    // Release takes it back.
    mDevice = true;
    // Ties the object to this one plugging; Acquire and FollowJoystickPlugging compare against it
    // later.
    mConnection = plat::JoystickConnection();
    mForceFeedback = forceFeedback;
    const bool ok = forceFeedback ? SetFFProperties() : SetProperties();
    if (!ok) {
        Release();
        return false;
    }
    return true;
}

bool KVXJoystick::Create(KVXInput* owner) { return CreateDevice(owner, false, -1, "KVXJoystick::Create"); }

bool KVXJoystick::CreateFF(KVXInput* owner) { return CreateDevice(owner, true, -1, "KVXJoystick::Create"); }

bool KVXJoystick::Create(KVXInput* owner, int subType)
{
    return CreateDevice(owner, false, subType, "KVXJoystick::Create");
}

bool KVXJoystick::SetProperties()
{
    // The platform presents X and Y in -1000..1000 already.
    if (!mDevice)
        return REPORT("KVXJoystick::SetProperties", DIERR_NOTINITIALIZED);
    return true;
}

bool KVXJoystick::SetFFProperties()
{
    if (!mDevice)
        return REPORT("KVXJoystick::SetFFProperties", DIERR_NOTINITIALIZED);
    if (!plat::JoystickCanRumble())
        return REPORT("KVXJoystick::SetFFProperties", DIERR_UNSUPPORTED);
    return true;
}

bool KVXJoystick::SetAutoCenter(bool)
{
    // A rumble motor has no centring spring to switch.
    if (!mDevice)
        return REPORT("KVXJoystick::SetAutoCenter", DIERR_NOTINITIALIZED);
    return true;
}

bool KVXJoystick::Acquire()
{
    if (!mDevice)
        return REPORT("KVXJoystick::Acquire", DIERR_NOTINITIALIZED);
    // A controller plugged in again has another connection number, so the old object keeps failing
    // here until FollowJoystickPlugging has released it and set it up anew.
    if (!plat::JoystickAttached() || plat::JoystickConnection() != mConnection) {
        mAcquired = false;
        return REPORT("KVXJoystick::Acquire", DIERR_INPUTLOST);
    }
    mAcquired = true;
    return true;
}

bool KVXJoystick::Unacquire()
{
    if (!mDevice)
        return REPORT("KVXJoystick::Unacquire", DIERR_NOTINITIALIZED);
    mAcquired = false;
    return true;
}

void KVXJoystick::Release()
{
    mDevice = false;
    mAcquired = false;
    mForceFeedback = false;
    // State and buttons are wiped along with the device, so a button held when the controller was
    // pulled out does not stay pressed.
    mState = DIJoyState{};
    mX = 0;
    mY = 0;
    for (int& b : mButtons)
        b = 0;
}

bool KVXJoystick::Update()
{
    // When this or the poll below fails, mState, mButtons and the position keep the values of the
    // last good update.
    if (!Acquire())
        return false;
    plat::JoystickState s;
    if (!plat::PollJoystick(s))
        return REPORT("KVXJoystick::Update", DIERR_INPUTLOST);
    // The platform delivers its axes as X, Y, Rx, Ry, Z, Rz. The first two also become mX and mY,
    // from which the pad directions are made.
    mState.lX = s.axis[0];
    mState.lY = s.axis[1];
    mState.lRx = s.axis[2];
    mState.lRy = s.axis[3];
    mState.lZ = s.axis[4];
    mState.lRz = s.axis[5];
    mState.rglSlider[0] = mState.rglSlider[1] = 0;
    for (uint32_t& pov : mState.rgdwPOV)
        pov = 0xFFFFFFFFu; // centred
    for (int b = 0; b < 32; ++b)
        mState.rgbButtons[b] = s.button[b] ? 0x80 : 0;
    for (int b = 0; b < 32; ++b)
        mButtons[b] = (mState.rgbButtons[b] & 0x80) != 0;
    mX = mState.lX;
    mY = mState.lY;
    return true;
}

// ---- KVXEffect -----------------------------------------------------------------------------

KVXEffect::~KVXEffect() = default;

// Describes the whole effect from the current fields. CreateEffect and SetParameters both use it,
// so a field missing here would reach the platform from neither. Times are in microseconds, and of
// the two directions only the first is passed on.
plat::JoystickEffect KVXEffect::ToPlatform() const
{
    plat::JoystickEffect e;
    switch (mType) {
    case Type::ConstantForce:
        e.kind = plat::JoystickEffect::Kind::ConstantForce;
        e.magnitude = mConstantMagnitude;
        break;
    case Type::Sine:
        e.kind = plat::JoystickEffect::Kind::Sine;
        e.magnitude = static_cast<int>(mPeriodic.magnitude);
        e.periodUs = static_cast<int>(mPeriodic.period);
        break;
    case Type::CustomForce: e.kind = plat::JoystickEffect::Kind::Custom; break;
    }
    e.durationUs = mRecord.duration;
    e.gain = static_cast<int>(mRecord.gain);
    e.triggerButton = mRecord.triggerButton;
    e.direction = mDirections[0];
    e.hasEnvelope = mRecord.envelope;
    e.attackLevel = static_cast<int>(mEnvelope.attackLevel);
    e.attackUs = mEnvelope.attackTime;
    e.fadeLevel = static_cast<int>(mEnvelope.fadeLevel);
    e.fadeUs = mEnvelope.fadeTime;
    return e;
}

bool KVXEffect::CreateEffect(KVXJoystick* owner)
{
    mpOwner = owner;
    // An effect needs a joystick that was created for force feedback, so CreateFF has to succeed
    // before this is called.
    if (owner == nullptr || !owner->IsPresent() || !owner->IsForceFeedback())
        return REPORT("KVXEffect::CreateEffect", DIERR_NOTINITIALIZED);
    const int handle = plat::CreateJoystickEffect(ToPlatform());
    if (handle < 0)
        return REPORT("KVXEffect::CreateEffect", DIERR_DEVICEFULL);
    mHandle = handle;
    return true;
}

bool KVXEffect::SetParameters(uint32_t flags)
{
    // The flags are only recorded. The full description is sent whatever they say, so other
    // changed fields go out too.
    mRecord.flags = flags;
    if (mHandle < 0 || !plat::SetJoystickEffect(mHandle, ToPlatform()))
        return REPORT("KVXEffect::SetParameters", DIERR_NOTINITIALIZED);
    return true;
}

// Forgets the handle, after which SetParameters reports failure until CreateEffect has obtained a
// new one.
void KVXEffect::Release() { mHandle = -1; }

// An endless force that no button triggers. PCINPUT_Poll steers it afterwards by sending a new
// magnitude and direction.
void KVXEffect::SetConstantPreset()
{
    mType = Type::ConstantForce;
    mConstantMagnitude = 10000;
    mAxes[0] = 0; // X
    mAxes[1] = 1; // Y
    mDirections[0] = mDirections[1] = 0;
    mRecord = Record{};
    mRecord.duration = DI_INFINITE;
    mRecord.samplePeriod = 0;
    mRecord.gain = 10000;
    mRecord.triggerButton = DIEB_NOTRIGGER;
    mRecord.triggerRepeatInterval = 0;
    mRecord.axisCount = 2;
    mRecord.envelope = false;
    mRecord.typeSpecificSize = sizeof(int32_t);
}

void KVXEffect::SetButtonPreset()
{
    mType = Type::Sine;
    // A period of 50000 microseconds is 20 swings a second. Out of the 2 seconds set below, the
    // envelope takes 0.5 to rise from 0 and 1 to fade back to 0, which leaves 0.5 at full
    // strength.
    mPeriodic = Periodic{10000, 0, 0, 50000};
    mEnvelope = Envelope{0, 500000, 0, 1000000};
    mAxes[0] = 0;
    mAxes[1] = 1;
    mDirections[0] = mDirections[1] = 0;
    mRecord = Record{};
    mRecord.duration = 2000000;
    mRecord.samplePeriod = 0;
    mRecord.gain = 10000;
    mRecord.triggerButton = 0; // joystick button 0
    mRecord.triggerRepeatInterval = 0;
    mRecord.axisCount = 2;
    mRecord.envelope = true;
    mRecord.typeSpecificSize = sizeof(Periodic);
}

// ---- layer functions -------------------------------------------------------------------------

void InitDirectInput(void* window, void* instance)
{
    DEBUG_printf("InitDirectInput()\n");
    // The two arguments change places: this function takes the window first, Create the instance
    // first. Both are void pointers, so the compiler would not notice a mix-up.
    if (!gInput.Create(instance, window))
        Asserter("Unable to create DirectInput object.");
    if (!gKeyboard.Create(&gInput))
        Asserter("Unable to create a keyboard object.");
    if (!gKeyboard.Acquire())
        Asserter("Unable to acquire keyboard.");
    if (!gMouse.Create(&gInput))
        Asserter("Unable to create a mouse object.");
    // Done before the joystick set-up, in the same order as PCINPUT_Poll, so that the questions
    // about an attached joystick follow an update.
    plat::UpdateInputDevices();
    SetUpJoystick();
}

void PCINPUT_Poll()
{
    plat::UpdateInputDevices();
    gKeyboard.Update();
    if (gMouse.mAcquired)
        gMouse.Update();
    // Comes before the joystick's own update, so a controller that has gone is released here and
    // does not report a lost device on each poll.
    FollowJoystickPlugging();
    if (gJoystick.IsPresent()) {
        if (!gJoystick.Update())
            DEBUG_printf("Error polling joystick.\n");
        const uint32_t now = plat::InputNowMs();
        // The unsigned difference survives the millisecond counter wrapping round: from 0xFFFFFFFE
        // to 4 it is 6, which is above the limit of 5.
        if (gJoystick.IsForceFeedback() && now - gState.lastForceRefresh > kForceRefreshMs) {
            gConstantForce.SetConstantForce(gJoystick.mForceMagnitude);
            gConstantForce.SetDirection(gJoystick.mForceDirection);
            gConstantForce.SetParameters(DIEP_DIRECTION | DIEP_TYPESPECIFICPARAMS);
            gState.lastForceRefresh = now;
        }
    }
    // Runs whether or not a joystick is present or could be read, so the keys work without one.
    PCINPUT_BuildPadWords();
}

void PCINPUT_BuildPadWords()
{
    uint16_t w = 0;
    for (int list = 0; list < kListCount; ++list) {
        bool down = false;
        // The first key that is down settles the list. During a text entry W types a letter and no
        // longer presses up, while DIK_UP types nothing and still does.
        for (const uint8_t* k = gState.keyLists[list]; *k != 0 && !down; ++k)
            down = gKeyboard.KeyDown(*k) && !(gState.textEntry && TypesACharacter(*k));
        if (!down)
            continue;
        w |= kListBits[list];
        // kUp stands before kDown in the list, so if up and the latching combination are held
        // together, the latch is cleared and then set again. The joystick's up does not clear it.
        if (list == kUp)
            gState.downLatch = false;
        if (list == kDown && gKeyboard.KeyDown(DIK_LCONTROL) && gKeyboard.KeyDown(DIK_LMENU))
            gState.downLatch = true;
    }

    // The joystick adds its bits to those of the keys, so either device can press a button.
    if (gJoystick.IsAcquired() && gState.joystickOn) {
        const int x = gJoystick.GetX();
        const int y = gJoystick.GetY();
        // The axis runs from -1000 to 1000, so the stick must pass half-way: 500 presses nothing,
        // 501 presses right.
        if (x < -500)
            w |= MASK_LEFT;
        else if (x > 500)
            w |= MASK_RIGHT;
        if (y < -500)
            w |= MASK_UP;
        else if (y > 500)
            w |= MASK_DOWN;
        // The same index picks the joystick button and the pad bit, so JoyPadButtons[0] is the
        // button that presses cross.
        for (int i = 0; i < kJoyPadBindings; ++i)
            if (gJoystick.ButtonDown(JoyPadButtons[i]))
                w |= kListBits[i];
    }

    // Applied last and outside the key loop, since the latch has to work with no down key held.
    if (gState.downLatch)
        w |= MASK_DOWN;

    // Outside this mode the pad of the other player is not written and keeps its former word.
    if (gState.escapeMode == 1) {
        gState.padWords[0] = w;
        gState.padWords[1] = w;
    }
    // The network layer only ever names player 0 or 1; anything else has no pad.
    if (NetLocalPlayer == 0 || NetLocalPlayer == 1)
        gState.padWords[NetLocalPlayer] = w;
}

uint32_t PCINPUT_GetPadWords()
{
    // Both pads are reported as plain ones without sticks. Stick movement has already become
    // direction bits in the words.
    Pad[0].TerminalType = CTRL_STANDARD;
    Pad[1].TerminalType = CTRL_STANDARD;
    return static_cast<uint32_t>(gState.padWords[0]) | (static_cast<uint32_t>(gState.padWords[1]) << 16);
}

void PCINPUT_SetEscapeMode(int mode)
{
    // Reduced to 0 or 1 because PCINPUT_BuildPadWords compares with exactly 1.
    gState.escapeMode = mode != 0 ? 1 : 0;
    // Index 2 is the third code in each list. The two before it are filled in both rows, so
    // writing 0 here shortens the list to two codes, and the 0 at index 3 ends it when Escape is
    // present.
    gState.keyLists[kTriangle][2] = gState.escapeMode ? DIK_ESCAPE : 0;
    gState.keyLists[kStart][2] = gState.escapeMode ? 0 : DIK_ESCAPE;
}

void PCINPUT_EnableJoystick(int on) { gState.joystickOn = on; }

void PCINPUT_SetTextEntry(bool on) { gState.textEntry = on; }

void PCINPUT_SaveConfig(FILE* file)
{
    if (file == nullptr)
        return;
    std::fprintf(file, "[PCINPUT]\n");
    std::fprintf(file, "JoyPad=%d,%d,%d,%d,%d,%d,%d,%d,%d,%d\n", JoyPadButtons[0], JoyPadButtons[1], JoyPadButtons[2],
                 JoyPadButtons[3], JoyPadButtons[4], JoyPadButtons[5], JoyPadButtons[6], JoyPadButtons[7],
                 JoyPadButtons[8], JoyPadButtons[9]);
    // This blank line has no '=', which is what ends the loop in PCINPUT_LoadConfig.
    std::fprintf(file, "\n");
}

void PCINPUT_LoadConfig(FILE* file)
{
    if (file == nullptr)
        return;
    char line[255];
    // Reads up to the first line without '='. The "[PCINPUT]" heading is such a line, so the
    // caller must have read past it already.
    while (std::fgets(line, sizeof(line), file) != nullptr) {
        const char* eq = std::strchr(line, '=');
        if (eq == nullptr)
            break;
        if (std::strncmp(line, "JoyPad", 6) != 0)
            continue;
        // "%d,%d,...": each number may follow blanks; the commas must follow directly.
        // A binding indexes the joystick's 32 buttons, so a number outside 0..31
        // is refused and that binding keeps its value.
        const char* p = eq + 1;
        // Missing numbers leave the later bindings alone. "JoyPad=3,40,5" sets binding 0 to 3,
        // keeps binding 1 because 40 is out of range, sets binding 2 to 5 and stops there for want
        // of a comma.
        for (int i = 0; i < kJoyPadBindings; ++i) {
            long value = 0;
            if (!ParseInt(p, value))
                break;
            if (value >= 0 && value < kJoystickButtonCount)
                JoyPadButtons[i] = static_cast<int>(value);
            if (i + 1 < kJoyPadBindings) {
                if (*p != ',')
                    break;
                ++p;
            }
        }
    }
}

void PCINPUT_ResetForTest()
{
    gPCInput = {};
    // Brings back the initial key lists too, undoing the Escape changes of PCINPUT_SetEscapeMode.
    gState = {};
}
CORVEL_RESET("pcinput", 120, PCINPUT_ResetForTest)
