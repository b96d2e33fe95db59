#include "game/front/conmenu.h"

#include <cstdio>

#include "base/sfx.h"
#include "game/front/frontloop.h"
#include "game/player_ui.h"
#include "pc/pad.h"
#include "pc/pcinput.h"
#include "pc/winmain.h"
#include "platform/reset.h"
#include "render/db.h"
#include "render/image.h"
#include "runtime/debug.h"
#include "runtime/prim.h"

const char* const kControlTypeChoices[2] = {"KEYBOARD", "JOYSTICK"};

SControlMenuState gControlMenu;
SControlRow (&ControlTable)[kControlRows] = gControlMenu.ControlTable;

namespace {

void ResetControlMenu() { gControlMenu = {}; }

constexpr const char* kMenuFont = "mainf.fnt";
constexpr const char* kPromptFont = "r7font2.fnt";
constexpr int kValueX = 240;

// Presses the screen acts on: each is taken when seen.
bool Take(SButton& b)
{
    if (!b.Triggered)
        return false;
    b.Triggered = 0;
    return true;
}

} // namespace
CORVEL_RESET("conmenu", 629, ResetControlMenu)

ControlMenuScreen::ControlMenuScreen() : ScreenElementList(0, 0, 0, 0)
{
    if (char* image = FrontLoop_LoadPicture("QMR\\conbk.bmp"))
        background = new D3DSprite(image, false, false);
    addItem(new SpriteScreenElement("QMR\\conwina.bmp", 75, 40, -500, 40, 0, 0));
    addItem(new SpriteScreenElement("QMR\\conwinb.bmp", 330, 40, -245, 40, 0, 0));
    leftArrow = new Sprite2(const_cast<char*>("r7arrow6.bmp"), 1, 64, 64);
    rightArrow = new Sprite2(const_cast<char*>("r7arrow7.bmp"), 1, 64, 64);

    menuFont = FrontLoop_CopyOfFont(kMenuFont);
    menuFont.mScale = 2048;
    promptFont = FrontLoop_CopyOfFont(kPromptFont);
    promptFont.setRGB(128, 128, 128);
    promptFont.mVAlign = 3;
    addItem(new PromptScreenElement("r7prmpt4.bmp", "select", &promptFont, 159, 220, 159, SCREENHEIGHT + 20));
    addItem(new PromptScreenElement("r7prmpt1.bmp", "accept", &promptFont, 272, 220, 272, SCREENHEIGHT + 20));

    properties.font = menuFont;
    properties.font.setRGB(255, 96, 32);
    properties.highlightedScale = properties.normalScale = 2048;

    menu = new ListMenu(89, 56, 500, 100, 0, 0, 3);
    for (int row = 0; row < kControlRows; row++) {
        items[row] = new ColumnTextMenuItem(row, ControlTable[row].label, &properties, 2, leftArrow, rightArrow);
        menu->addItem(items[row]);
    }
    menu->arrange();
    for (int row = 1; row < kControlRows; row++)
        items[row]->setPosition(89, 98 + 12 * row);
    for (int row = 0; row < kControlRows; row++)
        UpdateRow(row, 0);
}

ControlMenuScreen::~ControlMenuScreen()
{
    for (ColumnTextMenuItem*& item : items) {
        ASSERT_HERE(item != nullptr, "no item to delete");
        delete item;
        item = nullptr;
    }
    delete menu;
    delete leftArrow;
    delete rightArrow;
    delete background;
    FontManager::UnloadFont(kMenuFont);
    FontManager::UnloadFont(kPromptFont);
}

void ControlMenuScreen::UpdateRow(int row, int step)
{
    if (row < 0 || row >= kControlRows)
        return;
    controlType = ControlTable[0].value;
    SControlRow& r = ControlTable[row];
    char text[kMenuTextBytes] = {};
    if (row == 0) {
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
    items[row]->setColumn(text, 1, kValueX, &properties);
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
    if (Take(pad.Left)) {
        UpdateRow(row, -1);
        changed = true;
    } else if (Take(pad.Right)) {
        UpdateRow(row, 1);
        changed = true;
    }
    // A new control type changes what every row shows.
    if (changed)
        for (int r = 0; r < kControlRows; r++)
            UpdateRow(r, 0);
    ScreenElementList::update();
}

void ControlMenuScreen::draw()
{
    menu->draw();
    menu->input(Menu_GetPadDirection(0));
    menu->update();
    ScreenElementList::draw(0, 0);
    if (background != nullptr && pDoubleBuffer != nullptr)
        background->Draw(pDoubleBuffer->OT, 0, 0);
}

bool ControlMenuScreen::isDone(int* result)
{
    SControl& pad = Pad[0];
    if (Take(pad.Triangle)) {
        *result = -1;
        SFX_PlayX(kMenuSoundRefused, 8192, 0);
    } else if (Take(pad.Cross) || Take(pad.Start)) {
        *result = 1;
        SFX_PlayX(kMenuSoundAccept, 8192, 0);
    } else {
        return false;
    }
    finished = true;
    return true;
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
    if (result != -1)
        WINMAIN_SaveOptions();
    return result;
}
