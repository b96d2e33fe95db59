// The frame loop every front-end screen runs: at most one pass per two
// vertical blanks, the music step, the pads, the screen's input and update,
// its drawing and the flip. A screen closes through one of two contracts:
//  A: isDone(int*) reports the final choice once, InitEndProcess(int) starts
//     what the next screen needs, EndProcess() says when the screen may close,
//     and a non-virtual draw() draws it;
//  B: one input routine answers 0 (go on), 1 (accepted) or 2 (backed out),
//     with InitEndProcess and EndProcess as in A and the virtual draw(0, 0).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/reloc.h"
#include "game/front/menuitem.h"
#include "render/font.h"
#include "render/screenelement.h"

class D3DSprite;
class ListMenu;
struct SButton;
class Sprite2;

// Set-up shared by every screen: the clear colour saved and made black.
// Returns the saved colour for FrontLoop_End.
int32_t FrontLoop_Begin();
// For screens that load their own fonts in the constructor: unused textures
// and palettes released and texture memory compacted first.
void FrontLoop_FreeUnusedTextures();
// Clears the triggered flags of both pads, so that a press that opened or
// closed something acts nowhere else.
void FrontLoop_ClearTriggers();
// Step 1 of a pass: window messages, the simulated vertical blank and the
// speed measure.
void FrontLoop_Tick();
// Steps 2 to 4: the music step, the pass's start time, a fresh frame and the
// pads read (and traced).
void FrontLoop_StartPass();
// What follows the drawing: the wait for the second vertical blank since the
// pass began, then the frame shown.
void FrontLoop_EndPass();
// The saved clear colour back.
void FrontLoop_End(int32_t savedSky);

// A screen's picture read whole into a game-heap block its screen frees; null,
// logged, when it is missing: screens work on without it.
char* FrontLoop_LoadPicture(const char* name);
// A window's placeholder picture read whole into a game-heap block that the
// caller frees, with its size in `bytes`; null, reported ("couldn't load",
// "couldn't allocate memory"), when it is missing or no memory is left.
char* FrontLoop_LoadPlaceholder(const char* name, size_t* bytes);
// When the spool entry `handle` has arrived, takes its block and loads it into
// `picture` (a picture of the placeholder's size only) and frees the block.
// True when the picture now shows the arrived file.
bool FrontLoop_TakeSpooledPicture(int handle, Sprite2* picture);
// A screen's own copy of a font its screen has already loaded (a blank font,
// reported, when it is not), set to the alignments and scale given, no extra
// spacing, in the screens' grey (128, 128, 128).
Font FrontLoop_CopyOfLoadedFont(const char* name, int hAlign, int vAlign, int scale);
// A screen's own copy of a font loaded by name (kept loaded by the manager), or
// a blank font when it is missing.
Font FrontLoop_CopyOfFont(const char* name);

// Runs a contract-A screen until it may close; `quit` is asked before each
// pass's music step and ends the loop at once with 255 when true. Returns the
// screen's code, -1 when nothing was chosen.
template <class Screen, class Quit>
int FrontLoop_RunA(Screen& screen, Quit quit)
{
    int result = -1;
    bool finishing = false;
    for (;;) {
        FrontLoop_Tick();
        if (quit())
            return 255;
        FrontLoop_StartPass();
        if (finishing)
            FrontLoop_ClearTriggers();
        int choice = -1;
        if (screen.isDone(&choice)) {
            result = choice;
            finishing = true;
            screen.InitEndProcess(result);
        }
        screen.update();
        // The pass that lets the screen close is not drawn.
        if (screen.EndProcess())
            return result;
        screen.draw();
        FrontLoop_EndPass();
    }
}

// Runs a contract-B screen: `input` answers 0, 1 or 2 each pass until an
// answer is given; the screen then closes when EndProcess allows. Returns
// -1 for a back-out (2) and 0 for an acceptance.
template <class Screen, class Input>
int FrontLoop_RunB(Screen& screen, Input input)
{
    int answer = 0;
    for (;;) {
        FrontLoop_Tick();
        FrontLoop_StartPass();
        if (answer == 0) {
            answer = input();
            if (answer != 0)
                screen.InitEndProcess(answer);
        }
        screen.update();
        if (screen.EndProcess())
            return answer == 2 ? -1 : 0;
        screen.draw(0, 0);
        FrontLoop_EndPass();
    }
}

// Runs a screen that decides before each pass whether it is done (its code
// in `result`): the pass that ends the screen is neither begun nor drawn.
// Returns the screen's code.
template <class Screen>
int FrontLoop_RunUntilDone(Screen& screen)
{
    int result = -1;
    for (;;) {
        FrontLoop_Tick();
        if (screen.isDone(&result))
            return result;
        FrontLoop_StartPass();
        screen.update();
        screen.drawScreen();
        FrontLoop_EndPass();
    }
}

// True, and the press taken, when the button was triggered.
bool FrontLoop_Take(SButton& button);
// Plays a front-end sound at the screens' volume.
void FrontLoop_Sound(int id);

// The frame of the settings screens (controls, display): a background, the
// side arrows, copies of the menu font (scale 2048) and of the prompt font,
// the select and accept prompts and a list of two-column rows in orange. Cross
// or start accepts (1, sound 145), triangle backs out (-1, sound 146); the
// screen closes in the pass of the choice. Runs by contract A.
class SettingsScreen : public ScreenElementList {
public:
    static constexpr int kMaxRows = 9;
    SettingsScreen(const char* backgroundName, int menuY, int menuHeight, int highlightedScale);
    ~SettingsScreen() override;
    SettingsScreen(const SettingsScreen&) = delete;
    SettingsScreen& operator=(const SettingsScreen&) = delete;

    using ScreenElementList::draw;
    void draw();
    bool isDone(int* result);
    void InitEndProcess(int) {}
    int EndProcess() { return finished ? 1 : 0; }
    // The row's second column: its value, at x.
    void showValue(int row, const char* text, int x);

    D3DSprite* background = nullptr;
    Sprite2* leftArrow = nullptr;
    Sprite2* rightArrow = nullptr;
    Font menuFont;
    Font promptFont;
    TextMenuProperties properties;
    ListMenu* menu = nullptr;
    ColumnTextMenuItem* items[kMaxRows] = {};
    int rowCount = 0;
    bool finished = false;

protected:
    // One row per label (id = row), laid out by the list; rows from `firstMoved`
    // on are then placed at x 89, y `top` + 12 x row.
    void addRows(const char* const* labels, int count, int firstMoved, int top);
};

// The module entries every screen offers: the Init entry stores the clear
// hook and the Do entry as the record's first user function. Nothing loads
// modules here, so the record only has to hold them.
using FrontModuleDo = void (*)(const unsigned* in, unsigned* out);
void FrontLoop_InitModule(reloc_mod* module, void (*clear)(), FrontModuleDo entry);
