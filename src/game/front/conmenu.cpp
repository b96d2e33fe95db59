/*
 * Runs the control configuration screen. update() turns pad input into table changes and joystick
 * presses into entries of JoyPadButtons, and UpdateRow() turns a row's state into the text beside
 * its label. The control type lives in the table, which outlasts the screen, and is copied to
 * controlType whenever a row is updated.
 */
#include "game/front/conmenu.h"

#include <cstdio>

#include "game/front/menu.h"
#include "pc/pad.h"
#include "pc/pcinput.h"
#include "pc/winmain.h"
#include "platform/reset.h"

const char* const kControlTypeChoices[2] = {"KEYBOARD", "JOYSTICK"};

SControlMenuState gControlMenu;
SControlRow (&ControlTable)[kControlRows] = gControlMenu.ControlTable;

namespace {

// Assigning a fresh value puts every row back to its initial contents in place, so the
// ControlTable reference stays bound.
void ResetControlMenu() { gControlMenu = {}; }

constexpr int kValueX = 240;

} // namespace
CORVEL_RESET("conmenu", 629, ResetControlMenu)

ControlMenuScreen::ControlMenuScreen() : SettingsScreen("QMR\\conbk.bmp", 56, 100, 2048)
{
    addItem(new SpriteScreenElement("QMR\\conwina.bmp", 75, 40, -500, 40, 0, 0));
    addItem(new SpriteScreenElement("QMR\\conwinb.bmp", 330, 40, -245, 40, 0, 0));
    const char* labels[kControlRows];
    for (int row = 0; row < kControlRows; row++)
        labels[row] = ControlTable[row].label;
    addRows(labels, kControlRows, 1, 98);
    for (int row = 0; row < kControlRows; row++)
        UpdateRow(row, 0);
}

void ControlMenuScreen::UpdateRow(int row, int step)
{
    if (row < 0 || row >= kControlRows)
        return;
    // A new screen starts at keyboard while the table may still hold joystick from the last visit,
    // so the copy is taken before the row is shown.
    controlType = ControlTable[0].value;
    SControlRow& r = ControlTable[row];
    char text[kMenuTextBytes] = {};
    if (row == 0) {
        // With two choices, a step of 1 from value 1 gives 2 and wraps to 0; a step of -1 from 0
        // wraps to 1.
        r.value += step;
        if (r.value >= r.choiceCount)
            r.value = 0;
        else if (r.value < 0)
            r.value = r.choiceCount - 1;
        controlType = r.value;
        std::snprintf(text, sizeof text, "%s", r.choices[r.value]);
    } else if (controlType == CONTROL_KEYBOARD) {
        std::snprintf(text, sizeof text, "%s", PCINPUT_KeyName(PCINPUT_KeyList(r.binding)[0]));
    } else {
        std::snprintf(text, sizeof text, "%d", JoyPadButtons[r.binding]);
    }
    showValue(row, text, kValueX);
}

void ControlMenuScreen::update()
{
    buttonBefore = buttonNow;
    buttonNow = PCINPUT_JoystickButtonDown();
    const int row = menu->items[menu->current]->id;
    // Only a real button number becomes a binding; holding it binds once.
    const bool button = buttonNow >= 0 && buttonNow < kJoystickButtonCount;
    if (controlType == CONTROL_JOYSTICK && row >= 1 && row < kControlRows && button && buttonNow != buttonBefore) {
        JoyPadButtons[ControlTable[row].binding] = buttonNow;
        UpdateRow(row, 0);
    }
    SControl& pad = Pad[0];
    bool changed = false;
    if (FrontLoop_Take(pad.Left)) {
        // Rows other than the first ignore the step and only show their text again.
        UpdateRow(row, -1);
        changed = true;
    } else if (FrontLoop_Take(pad.Right)) {
        UpdateRow(row, 1);
        changed = true;
    }
    // A new control type changes what every row shows.
    if (changed)
        for (int r = 0; r < kControlRows; r++)
            UpdateRow(r, 0);
    ScreenElementList::update();
}

void ControlMenu_DoControlMenu(const unsigned*, unsigned* out)
{
    const int result = ControlMenu_Main();
    if (out != nullptr)
        *out = unsigned(result);
}

int ControlMenu_Main()
{
    const int32_t sky = FrontLoop_Begin();
    FrontLoop_FreeUnusedTextures();
    auto* screen = new ControlMenuScreen;
    FrontLoop_ClearTriggers();
    // While the screen is open joystick buttons only bind.
    PCINPUT_EnableJoystick(0);
    const int result = FrontLoop_RunA(*screen, [] { return false; });
    FrontLoop_End(sky);
    delete screen;
    PCINPUT_EnableJoystick(1);
    // A result of -1 skips the write; the bindings made on the screen are already in JoyPadButtons
    // by then.
    if (result != -1)
        WINMAIN_SaveOptions();
    return result;
}
