// The main menu: a background, a wheel of entries turned with left and
// right under a fixed pointer, and two button prompts. Accept or start
// chooses the entry under the pointer; the Q key quits the program.
#pragma once

#include <cstdint>

#include "base/reloc.h"
#include "game/front/frontpre.h"
#include "render/font.h"
#include "render/screenelement.h"

class D3DSprite;
class RotateSprite;

constexpr int kWheelEntries = 7;
constexpr int kMainMenuIdleFrames = 900;
// The keyboard key that quits from the main menu (Q).
constexpr int kMainMenuQuitKey = 16;

// The wheel's entries: {angle in 4096ths of a turn, selection code}; code -1
// entries are passed over.
extern const int RotMap[kWheelEntries][2];

// The menu's state as at program start; MainMenu_LastSelection is its field.
class MainMenuScreen;
struct SMainMenuState {
    // The entry under the pointer when the menu was last left; the next visit
    // starts there.
    uint8_t MainMenu_LastSelection = 2;
    // The menu while it runs.
    MainMenuScreen* screen = nullptr;
};
extern SMainMenuState gMainMenu;
extern uint8_t& MainMenu_LastSelection;

class WheelElementList : public ScreenElementList {
public:
    WheelElementList(int homeX, int homeY, int screenX, int screenY);
    ~WheelElementList() override;
    void update() override;
    void draw(int x, int y) override;

    RotateSprite* wheel = nullptr;
    int angle = 0;
    int targetAngle = 0;
    int entryCount = kWheelEntries;
    int entry = 0;
};

class MainMenuScreen : public ScreenElementList {
public:
    MainMenuScreen();
    ~MainMenuScreen() override;
    void update() override;
    using ScreenElementList::draw;
    void draw();
    bool isDone(int* result);
    void InitEndProcess(int result);
    int EndProcess();

    FrontPreLoader preloader;
    bool finishing = false;
    Font loadingFont;
    D3DSprite* background = nullptr;
    WheelElementList* wheelList = nullptr;
    Font promptFont;
    int idleTime = kMainMenuIdleFrames;
    ScreenElementLayoutEditor* layoutEditor = nullptr;
};

void MainMenu_RelocatableModuleInit(reloc_mod* module);
void MainMenu_RelocatableModuleClear();
void MainMenu_DoMainMenu(const unsigned* in, unsigned* out);
// The code of the chosen entry (34, 39, 40, 43) or 255 for quit.
int MainMenu_Main();
