/*
 * Turns key codes into text names and back through one constant table. Both directions walk the
 * same table from the top, so an entry added there works both ways at once, and no other state is
 * kept.
 */
#include "platform/keys.h"

#include <cstring>

namespace plat {

namespace {
struct NamedKey {
    Key key;
    const char* name;
};

// Each key and each name appears once; the searches stop at the first match, so a repeat would
// hide the later entry. Keypad names start with KP, which keeps "KP1" apart from the digit row's
// "1".
constexpr NamedKey kKeys[] = {
    {KEY_A, "A"},
    {KEY_B, "B"},
    {KEY_C, "C"},
    {KEY_D, "D"},
    {KEY_E, "E"},
    {KEY_F, "F"},
    {KEY_G, "G"},
    {KEY_H, "H"},
    {KEY_I, "I"},
    {KEY_J, "J"},
    {KEY_K, "K"},
    {KEY_L, "L"},
    {KEY_M, "M"},
    {KEY_N, "N"},
    {KEY_O, "O"},
    {KEY_P, "P"},
    {KEY_Q, "Q"},
    {KEY_R, "R"},
    {KEY_S, "S"},
    {KEY_T, "T"},
    {KEY_U, "U"},
    {KEY_V, "V"},
    {KEY_W, "W"},
    {KEY_X, "X"},
    {KEY_Y, "Y"},
    {KEY_Z, "Z"},
    {KEY_N1, "1"},
    {KEY_N2, "2"},
    {KEY_N3, "3"},
    {KEY_N4, "4"},
    {KEY_N5, "5"},
    {KEY_N6, "6"},
    {KEY_N7, "7"},
    {KEY_N8, "8"},
    {KEY_N9, "9"},
    {KEY_N0, "0"},
    {KEY_Return, "Return"},
    {KEY_Escape, "Escape"},
    {KEY_Backspace, "Backspace"},
    {KEY_Tab, "Tab"},
    {KEY_Space, "Space"},
    {KEY_Minus, "Minus"},
    {KEY_Equals, "Equals"},
    {KEY_LeftBracket, "LeftBracket"},
    {KEY_RightBracket, "RightBracket"},
    {KEY_Backslash, "Backslash"},
    {KEY_Semicolon, "Semicolon"},
    {KEY_Apostrophe, "Apostrophe"},
    {KEY_Grave, "Grave"},
    {KEY_Comma, "Comma"},
    {KEY_Period, "Period"},
    {KEY_Slash, "Slash"},
    {KEY_CapsLock, "CapsLock"},
    {KEY_F1, "F1"},
    {KEY_F2, "F2"},
    {KEY_F3, "F3"},
    {KEY_F4, "F4"},
    {KEY_F5, "F5"},
    {KEY_F6, "F6"},
    {KEY_F7, "F7"},
    {KEY_F8, "F8"},
    {KEY_F9, "F9"},
    {KEY_F10, "F10"},
    {KEY_F11, "F11"},
    {KEY_F12, "F12"},
    {KEY_PrintScreen, "PrintScreen"},
    {KEY_ScrollLock, "ScrollLock"},
    {KEY_Pause, "Pause"},
    {KEY_Insert, "Insert"},
    {KEY_Home, "Home"},
    {KEY_PageUp, "PageUp"},
    {KEY_Delete, "Delete"},
    {KEY_End, "End"},
    {KEY_PageDown, "PageDown"},
    {KEY_Right, "Right"},
    {KEY_Left, "Left"},
    {KEY_Down, "Down"},
    {KEY_Up, "Up"},
    {KEY_NumLock, "NumLock"},
    {KEY_KPDivide, "KPDivide"},
    {KEY_KPMultiply, "KPMultiply"},
    {KEY_KPMinus, "KPMinus"},
    {KEY_KPPlus, "KPPlus"},
    {KEY_KPEnter, "KPEnter"},
    {KEY_KP1, "KP1"},
    {KEY_KP2, "KP2"},
    {KEY_KP3, "KP3"},
    {KEY_KP4, "KP4"},
    {KEY_KP5, "KP5"},
    {KEY_KP6, "KP6"},
    {KEY_KP7, "KP7"},
    {KEY_KP8, "KP8"},
    {KEY_KP9, "KP9"},
    {KEY_KP0, "KP0"},
    {KEY_KPPeriod, "KPPeriod"},
    {KEY_LeftCtrl, "LeftCtrl"},
    {KEY_LeftShift, "LeftShift"},
    {KEY_LeftAlt, "LeftAlt"},
    {KEY_LeftGUI, "LeftGUI"},
    {KEY_RightCtrl, "RightCtrl"},
    {KEY_RightShift, "RightShift"},
    {KEY_RightAlt, "RightAlt"},
    {KEY_RightGUI, "RightGUI"},
};
} // namespace

// Gives a string literal that lasts for the whole program and must not be freed. A key outside the
// table, KEY_UNKNOWN among them, gives null, so check the result before using it as text.
const char* KeyName(Key key)
{
    for (const NamedKey& k : kKeys)
        if (k.key == key)
            return k.name;
    return nullptr;
}

// The whole name must match, case included: "Return" is found, "return" is not. Null and a name
// not in the table both give KEY_UNKNOWN.
Key KeyFromName(const char* name)
{
    // strcmp needs a real string, so null is turned away first.
    if (name == nullptr)
        return KEY_UNKNOWN;
    for (const NamedKey& k : kKeys)
        if (std::strcmp(k.name, name) == 0)
            return k.key;
    return KEY_UNKNOWN;
}

} // namespace plat
