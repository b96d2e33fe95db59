/*
 * Edits one light record live through a menu of numbers. The constructor copies the record's
 * colours into a value array shared by all windows, and draw does the rest each frame: it changes
 * the highlighted value from the second pad, runs the menu, refreshes the number column and writes
 * the values back into the record. The array outlives the window and can be reached through
 * LightTweak_Values.
 */
#include "game/front/lighttweak.h"

#include <algorithm>
#include <cstdio>

#include "pc/pad.h"
#include "platform/reset.h"
#include "render/m3ddefs.h"
#include "runtime/debug.h"
#include "runtime/matrix.h"

namespace {

struct State {
    int values[kLightTweakValues] = {};
};
State gState;

void ResetLightTweak() { gState = {}; }
CORVEL_RESET("lighttweak", 630, ResetLightTweak)

constexpr const char* kLabels[kLightTweakValues] = {
    "amb r", "amb g", "amb b", "top r", "top g", "top b", "mid r",
    "mid g", "mid b", "bot r", "bot g", "bot b", "angle", "angle2",
};

// The colour matrix column each light's three values drive.
constexpr int kTopColumn = 1, kMidColumn = 2, kBotColumn = 0;
constexpr int kValueX = 100; // the value column, from the item's x

// The colour matrix entry of a value id 3..11 (row = red, green, blue).
int16_t& MatrixEntry(SLight& l, int id)
{
    // Id 7 gives light (7 - 3) / 3 = 1 and row (7 - 3) % 3 = 1, which is the green entry of the
    // middle light in column 2. Ids outside 3 to 11 must not be passed, as they would miss the
    // matrix.
    const int light = (id - LIGHTTWEAK_TOP_R) / 3;
    const int row = (id - LIGHTTWEAK_TOP_R) % 3;
    const int column = light == 0 ? kTopColumn : light == 1 ? kMidColumn : kBotColumn;
    return l.ColourMatrix[row][column];
}

} // namespace

int* LightTweak_Values() { return gState.values; }

LightTweakWindow::LightTweakWindow(SLight* l, Font* font, int x, int y) : ScreenElementList(x, y, x, y), light(l)
{
    menu = new ScrollingMenu(39, 140, 256, 50, 1, 3, 2, 1);
    properties = new TextMenuProperties;
    if (font != nullptr)
        properties->font = *font;
    properties->font.setRGB(128, 128, 128);
    properties->font.mScale = 4096;
    properties->highlightedScale = 5120;
    properties->normalScale = 4096;
    for (int id = 0; id < kLightTweakValues; id++) {
        items[id] = new ColumnTextMenuItem(id, kLabels[id], properties, 2, nullptr, nullptr);
        items[id]->selectable = true;
        menu->addItem(items[id]);
    }
    menu->arrange();

    // Opening a window overwrites the shared values. Without a light the colours keep what an
    // earlier window left.
    int* v = gState.values;
    if (light != nullptr) {
        v[LIGHTTWEAK_AMB_R] = light->BackR;
        v[LIGHTTWEAK_AMB_R + 1] = light->BackG;
        v[LIGHTTWEAK_AMB_R + 2] = light->BackB;
        for (int id = LIGHTTWEAK_TOP_R; id < LIGHTTWEAK_ANGLE; id++)
            v[id] = MatrixEntry(*light, id);
    }
    // The angles are not read back from the record, so the first draw turns the first light to
    // angle 0 whatever its direction was.
    v[LIGHTTWEAK_ANGLE] = 0;
    v[LIGHTTWEAK_ANGLE2] = 0;
}

LightTweakWindow::~LightTweakWindow()
{
    for (ColumnTextMenuItem*& item : items) {
        delete item;
        item = nullptr;
    }
    delete properties;
    delete menu;
}

void LightTweakWindow::draw(int x, int y)
{
    int* v = gState.values;
    SControl& pad = Pad[1];
    // The highlight is read before the menu takes its input, so an edit goes to the item that was
    // highlighted when the frame began.
    const int highlighted = menu->getHighlighted();
    if (highlighted >= 0 && highlighted < kLightTweakValues) {
        int& value = v[highlighted];
        // Reading IsDown makes a held button repeat on each draw: from 0 to 8192 takes 128 steps
        // of 64.
        if (pad.Left.IsDown)
            value -= kLightTweakStep;
        else if (pad.Right.IsDown)
            value += kLightTweakStep;
        value = std::clamp(value, 0, kLightTweakMax);
    }
    if (pad.Select.Triggered) {
        pad.Select.Triggered = 0;
        for (int id : {LIGHTTWEAK_ANGLE, LIGHTTWEAK_ANGLE2})
            DEBUG_printf("%d %d %d\n", rsin(v[id]), 0, rcos(v[id]));
    }

    menu->draw();
    menu->input(Menu_GetPadDirection(1));
    menu->update();
    pad.Left.Triggered = 0;
    pad.Right.Triggered = 0;

    char text[16];
    for (int id = 0; id < kLightTweakValues; id++) {
        std::snprintf(text, sizeof text, "%d", v[id]);
        items[id]->setColumn(text, 1, kValueX, nullptr);
    }

    if (light != nullptr) {
        light->BackR = v[LIGHTTWEAK_AMB_R];
        light->BackG = v[LIGHTTWEAK_AMB_R + 1];
        light->BackB = v[LIGHTTWEAK_AMB_R + 2];
        for (int id = LIGHTTWEAK_TOP_R; id < LIGHTTWEAK_ANGLE; id++)
            MatrixEntry(*light, id) = int16_t(v[id]);
        // The first light's direction turns about the vertical.
        light->LightMatrix[0][0] = int16_t(rsin(v[LIGHTTWEAK_ANGLE]));
        light->LightMatrix[0][1] = 0;
        light->LightMatrix[0][2] = int16_t(rcos(v[LIGHTTWEAK_ANGLE]));
    }

    menu->draw();
    ScreenElementList::draw(x, y);
}
