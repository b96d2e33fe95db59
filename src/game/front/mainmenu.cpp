/*
 * Runs the main menu, a wheel of entries turned with left and right. WheelElementList keeps the
 * selected entry and eases the wheel to its angle, while MainMenuScreen adds the prompts, the idle
 * counter and the accept test. On accept, isDone returns the entry's number from RotMap,
 * InitEndProcess may start a preload, and EndProcess holds the screen until that is finished. The
 * selection is saved when the wheel is destroyed and restored when the next one is built.
 */
#include "game/front/mainmenu.h"

#include "base/fileio.h"
#include "base/mem.h"
#include "base/sfx.h"
#include "game/front/frontloop.h"
#include "game/player_ui.h"
#include "pc/pad.h"
#include "pc/pcinput.h"
#include "platform/reset.h"
#include "render/db.h"
#include "render/image.h"
#include "runtime/debug.h"
#include "runtime/prim.h"

// Each row pairs a wheel angle, 4096 to a turn, with the number isDone returns for that entry. A
// second value of -1 marks an entry the wheel passes over.
const int RotMap[kWheelEntries][2] = {
    {0, 39}, {3437, -1}, {2902, 40}, {2356, -1}, {1775, 43}, {1252, 34}, {683, -1},
};

SMainMenuState gMainMenu;
uint8_t& MainMenu_LastSelection = gMainMenu.MainMenu_LastSelection;

namespace {

// The screen lies in the game heap and goes with it.
void ResetMainMenu() { gMainMenu = {}; }

constexpr int kTurn = 4096;
constexpr int kSoundWheel = 233;
constexpr int kSoundAccept = 145;
constexpr short kSoundVolume = 8192;

constexpr const char* kLoadingFont = "mainf.fnt";
constexpr const char* kPromptFont = "r7font2.fnt";

} // namespace
CORVEL_RESET("mainmenu", 629, ResetMainMenu)

WheelElementList::WheelElementList(int homeX, int homeY, int screenX, int screenY)
    : ScreenElementList(homeX, homeY, screenX, screenY)
{
    wheel = new RotateSprite(const_cast<char*>("r7wheel.bmp"), 1, 64, 64);
    wheel->mXAlign = 1;
    wheel->mYAlign = 1;
    addItem(new SpriteScreenElement("r7arrow3.bmp", 1, -81, 0, 0, 1, 1));
    // A saved selection beyond the table falls back to entry 2, which keeps the RotMap lookups in
    // range.
    entry = MainMenu_LastSelection < kWheelEntries ? MainMenu_LastSelection : 2;
    entryCount = kWheelEntries;
    angle = targetAngle = RotMap[entry][0];
}

WheelElementList::~WheelElementList()
{
    MainMenu_LastSelection = uint8_t(entry);
    delete wheel;
}

void WheelElementList::update()
{
    SControl& pad = Pad[0];
    if (pad.Left.Triggered) {
        SFX_PlayX(kSoundWheel, kSoundVolume, 0);
        pad.Left.Triggered = 0;
        // Skips the -1 entries, so from entry 0 Left passes 1 and stops at 2. At least one row
        // must hold another value, or the loop would never end.
        do
            entry = (entry + 1) % entryCount;
        while (RotMap[entry][1] == -1);
        // Left turns the wheel towards smaller angles.
        targetAngle = RotMap[entry][0];
        // From angle 0 to entry 2 the target 2902 becomes -1194, so the wheel turns downwards
        // rather than taking the larger angle.
        if (targetAngle > angle)
            targetAngle -= kTurn;
    }
    if (pad.Right.Triggered) {
        SFX_PlayX(kSoundWheel, kSoundVolume, 0);
        pad.Right.Triggered = 0;
        do
            entry = entry == 0 ? entryCount - 1 : entry - 1;
        while (RotMap[entry][1] == -1);
        // The mirror of Left: from entry 2 at 2902, entry 0's angle 0 becomes 4096 so that the
        // wheel keeps turning upwards.
        targetAngle = RotMap[entry][0];
        if (targetAngle < angle)
            targetAngle += kTurn;
    }
    // Fast while far off, slower when near, then exactly onto the entry.
    const int d = targetAngle - angle;
    // A distance of -1194 takes five steps of 128 down to -554, then eight of 64 down to -42, and
    // the next update lands exactly on the target.
    if (d < -600)
        angle -= 128;
    else if (d > 600)
        angle += 128;
    else if (d < -64)
        angle -= 64;
    else if (d > 64)
        angle += 64;
    else
        angle = targetAngle;
    // Both values shift by one turn, so the distance still to go is unchanged.
    if (angle >= kTurn) {
        angle -= kTurn;
        targetAngle -= kTurn;
    } else if (angle < 0) {
        angle += kTurn;
        targetAngle += kTurn;
    }
    ScreenElementList::update();
}

void WheelElementList::draw(int x, int y)
{
    ScreenElementList::draw(x, y);
    // The wheel is not in the element list, so it has to add the list's position and respect
    // mHidden itself.
    if (wheel != nullptr && !mHidden)
        wheel->draw(x + getX(), y + getY(), angle);
}

MainMenuScreen::MainMenuScreen() : ScreenElementList(0, 0, 0, 0)
{
    if (char* image = FrontLoop_LoadPicture("r7bgd2.bmp"))
        background = new D3DSprite(image, false, false);
    wheelList = new WheelElementList(255, 129, -110, 128);
    addItem(wheelList);

    loadingFont = FrontLoop_CopyOfFont(kLoadingFont);
    loadingFont.mHAlign = 1;
    loadingFont.mVAlign = 1;
    loadingFont.mScale = 2048;
    loadingFont.setRGB(64, 64, 255);
    promptFont = FrontLoop_CopyOfFont(kPromptFont);
    promptFont.mHAlign = 0;
    promptFont.mVAlign = 3;
    promptFont.setRGB(128, 128, 128);
    promptFont.mScale = 4096;
    promptFont.mDropShadow = 0;

    layoutEditor = new ScreenElementLayoutEditor(this);
    addItem(new PromptScreenElement("r7prmpt4.bmp", "select", &promptFont, 159, 220, 159, SCREENHEIGHT + 20));
    addItem(new PromptScreenElement("r7prmpt1.bmp", "accept", &promptFont, 272, 220, 272, SCREENHEIGHT + 20));
}

MainMenuScreen::~MainMenuScreen()
{
    delete layoutEditor;
    delete background;
    FontManager::UnloadFont(kLoadingFont);
    FontManager::UnloadFont(kPromptFont);
}

void MainMenuScreen::update()
{
    // This test must come before the list's update, where the wheel clears both triggers;
    // afterwards a turn would no longer restart the idle count.
    if (Pad[0].Left.Triggered || Pad[0].Right.Triggered)
        idleTime = kMainMenuIdleFrames;
    else
        --idleTime;
    layoutEditor->layout(&loadingFont);
    ScreenElementList::update();
}

void MainMenuScreen::draw()
{
    ScreenElementList::draw(0, 0);
    if (background != nullptr && pDoubleBuffer != nullptr)
        background->Draw(pDoubleBuffer->OT, 0, 0);
}

bool MainMenuScreen::isDone(int* result)
{
    // An idle count that has run out is only started again; it does not end the menu.
    if (idleTime == 0)
        idleTime = kMainMenuIdleFrames;
    SControl& pad = Pad[0];
    if (!pad.Cross.Triggered && !pad.Start.Triggered)
        return false;
    pad.Cross.Triggered = 0;
    pad.Start.Triggered = 0;
    *result = RotMap[wheelList->entry][1];
    // Until this is set, EndProcess returns 0 and prints nothing.
    finishing = true;
    SFX_PlayX(kSoundAccept, kSoundVolume, 0);
    return true;
}

void MainMenuScreen::InitEndProcess(int result)
{
    // The skater select needs its archive.
    if (result == 40)
        preloader.BeginLoad(1);
}

// Once an entry is accepted, each call prints the loading text and returns the preloader's state.
// Only result 40 has begun a load in InitEndProcess.
int MainMenuScreen::EndProcess()
{
    if (!finishing)
        return 0;
    loadingFont.print(256, 129, "loading", 0);
    return preloader.DoneLoading();
}

void MainMenu_RelocatableModuleInit(reloc_mod* module)
{
    FrontLoop_InitModule(module, MainMenu_RelocatableModuleClear, MainMenu_DoMainMenu);
}

void MainMenu_RelocatableModuleClear() {}

void MainMenu_DoMainMenu(const unsigned*, unsigned* out)
{
    const int result = MainMenu_Main();
    if (out != nullptr)
        *out = unsigned(result);
}

int MainMenu_Main()
{
    const int32_t sky = FrontLoop_Begin();
    // The screen loads its own fonts.
    FrontLoop_FreeUnusedTextures();
    auto* screen = new MainMenuScreen;
    gMainMenu.screen = screen;
    FrontLoop_ClearTriggers();
    const int result = FrontLoop_RunA(*screen, [] { return PCINPUT_KeyDown(kMainMenuQuitKey); });
    FrontLoop_End(sky);
    // The global pointer is cleared before the delete, so it never refers to a destroyed screen.
    gMainMenu.screen = nullptr;
    delete screen;
    return result;
}
