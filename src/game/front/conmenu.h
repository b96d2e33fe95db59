// The control configuration screen: which key or joystick button drives each
// of the eight skating actions. Joystick buttons can be bound here; keys are
// only shown. Accepting writes the options file with the bindings.
#pragma once

#include <cstdint>

#include "game/front/frontloop.h"

constexpr int kControlRows = 9;
enum { CONTROL_KEYBOARD = 0, CONTROL_JOYSTICK = 1 };

// One row of the control table: row 0 the control type with its choices,
// rows 1 to 8 an action with the pad button (its place in the input layer's
// bindings) whose key and joystick button it shows.
struct SControlRow {
    int32_t value;
    const char* label;
    const char* const* choices;
    int choiceCount;
    int binding; // -1 for row 0
};

extern const char* const kControlTypeChoices[2];

// The table lives for the whole run: the control type chosen stays for the
// next visit.
struct SControlMenuState {
    SControlRow ControlTable[kControlRows] = {
        {0, "CONTROL SELECT", kControlTypeChoices, 2, -1},
        {0, "JUMP", nullptr, 0, 0},
        {0, "SLIDE ", nullptr, 0, 1},
        {0, "GRIP ", nullptr, 0, 3},
        {0, "KICK ", nullptr, 0, 2},
        {0, "SPIN LEFT CONTINUOUS ", nullptr, 0, 4},
        {0, "SPIN RIGHT CONTINUOUS ", nullptr, 0, 6},
        {0, "SPIN LEFT 180 ", nullptr, 0, 5},
        {0, "SPIN RIGHT 180 ", nullptr, 0, 7},
    };
};
extern SControlMenuState gControlMenu;
extern SControlRow (&ControlTable)[kControlRows];

class ControlMenuScreen : public SettingsScreen {
public:
    ControlMenuScreen();
    ~ControlMenuScreen() override = default;

    void update() override;
    // Shows a row's value in its second column; on row 0 `step` moves the
    // control type first (wrapping).
    void UpdateRow(int row, int step);

    int controlType = CONTROL_KEYBOARD;
    int buttonNow = 0;
    int buttonBefore = 0;
};

void ControlMenu_DoControlMenu(const unsigned* in, unsigned* out);
// 1 when accepted (cross or start; the options file is written), -1 when
// backed out (triangle).
int ControlMenu_Main();
