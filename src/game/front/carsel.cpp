/*
 * Runs one menu screen from loading its fonts to returning a result. CareerSelect_Main builds a
 * CareerSelectScreen and hands FrontLoop_RunB its HandleMenu, whose answer says whether to go on,
 * accept or back out. cardMode decides who owns the frame: at kCardNone the list draws and reads
 * the pad, otherwise the memory-card screen does both. loadedFromCard and finishing carry the
 * outcome to InitEndProcess and EndProcess, which start the preload of the next screen and tell
 * when it is done.
 */
#include "game/front/carsel.h"

#include "game/career.h"
#include "game/front/frontloop.h"
#include "game/front/mmu.h"
#include "game/player_ui.h"
#include "pc/pad.h"
#include "render/db.h"
#include "render/image.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "runtime/prim.h"

namespace {

constexpr const char* kMenuFont = "mainf.fnt";
constexpr const char* kPromptFont = "r7font2.fnt";
constexpr const char* kTricksFont = "r7tricks.fnt";
constexpr int kMenuScale = 3072;

struct SCareerItem {
    int id;
    const char* text;
};

// Row order is independent of the ids, because HandleMenu switches on the id and not on the row.
// The top row, "continue career", carries id 3, so accepting it reaches CAREERSEL_CONTINUE.
constexpr SCareerItem kItems[kCareerSelectItems] = {
    {CAREERSEL_CONTINUE, "continue career"},   {CAREERSEL_NEW, "new career"},
    {CAREERSEL_LOAD, "load career"},           {CAREERSEL_SAVE, "save career"},
    {CAREERSEL_RANDOMIZE, "randomize career"},
};

} // namespace

CareerSelectScreen::CareerSelectScreen() : ScreenElementList(0, 0, 0, 0)
{
    if (char* image = FrontLoop_LoadPicture("r7bgd4.bmp"))
        background = new D3DSprite(image, false, false);
    // Both fonts are copied by name from loaded ones, so CareerSelect_Main must have loaded them
    // before constructing the screen.
    menuFont = FrontLoop_CopyOfLoadedFont(kMenuFont, 1, 3, 4096);
    promptFont = FrontLoop_CopyOfLoadedFont(kPromptFont, 0, 3, 4096);

    menu = new ListMenu(0, 80, 512, 160, 1, 0, 3);
    properties = new TextMenuProperties;
    properties->font = menuFont;
    // One scale for every state: the highlight shows only in the colour.
    properties->font.mScale = kMenuScale;
    properties->highlightedScale = kMenuScale;
    properties->normalScale = kMenuScale;
    for (int i = 0; i < kCareerSelectItems; i++) {
        items[i] = new TextMenuItem(kItems[i].id, kItems[i].text, properties);
        items[i]->selectable = true;
        menu->addItem(items[i]);
    }
    leftArrow = new Sprite2(const_cast<char*>("r7arrow2.bmp"), 1, 64, 64);
    leftArrow->removeFromMemory();
    rightArrow = new Sprite2(const_cast<char*>("r7arrow1.bmp"), 1, 64, 64);
    rightArrow->removeFromMemory();
    menu->setArrows(leftArrow, rightArrow, 5);
    menu->arrange();

    // Each prompt has two positions with the same x: one at y 220 and one 20 below the screen
    // height.
    addItem(new PromptScreenElement("r7prmpt5.bmp", "select", &promptFont, 122, 220, 122, SCREENHEIGHT + 20));
    addItem(new PromptScreenElement("r7prmpt1.bmp", "accept", &promptFont, 217, 220, 217, SCREENHEIGHT + 20));
    addItem(new PromptScreenElement("r7prmpt2.bmp", "back", &promptFont, 323, 220, 323, SCREENHEIGHT + 20));
}

CareerSelectScreen::~CareerSelectScreen()
{
    // A card screen still open when the screen goes is backed out of.
    if (cardMode != kCardNone)
        MMU_FreeIngameScreen(2);
    ASSERT_HERE(background != nullptr, "No background");
    delete background;
    delete menu;
    delete properties;
    delete leftArrow;
    delete rightArrow;
    // The screen keeps its own pointers to the items it gave the list, and deletes them here after
    // the list itself.
    for (MenuItem*& item : items) {
        delete item;
        item = nullptr;
    }
}

void CareerSelectScreen::update()
{
    // With a card screen open the list gets no input, so presses meant for the card cannot move
    // the highlight.
    if (cardMode == kCardNone) {
        menu->draw();
        menu->input(Menu_GetPadDirection(0));
        menu->update();
    }
    ScreenElementList::update();
}

void CareerSelectScreen::draw(int x, int y)
{
    if (cardMode != kCardNone)
        MMU_DrawIngameScreen();
    else
        ScreenElementList::draw(x, y);
    ASSERT_HERE(background != nullptr, "No background");
    if (background != nullptr && pDoubleBuffer != nullptr)
        background->Draw(pDoubleBuffer->OT, 0, 0);
}

int CareerSelectScreen::HandleMenu()
{
    if (cardMode != kCardNone) {
        const int card = MMU_UpdateIngameScreen();
        if (card == 0)
            return 0;
        // Read before cardMode is reset below, since the answer alone does not tell a load from a
        // save.
        const bool loading = cardMode == kCardLoading;
        // Freeing the screen after a load copies the career into the block.
        MMU_FreeIngameScreen(card);
        cardMode = kCardNone;
        // The press that closed the card screen would otherwise still be set and could act on the
        // list.
        FrontLoop_ClearTriggers();
        // Only a load answered 1 leaves the menu. A save, or a load answered 2, returns to the
        // list.
        if (!loading || card != 1)
            return 0;
        loadedFromCard = true;
        return 1;
    }

    SControl& pad = Pad[0];
    // The move itself is the menu's: the trigger stays for it.
    if (pad.Up.Triggered || pad.Down.Triggered)
        Menu_PlaySound(kMenuSoundMove);
    if (pad.Cross.Triggered) {
        Menu_PlaySound(kMenuSoundAccept);
        pad.Cross.Triggered = 0;
        switch (menu->getHighlighted()) {
        // Takes effect at once, without a prompt, and then leaves just as continuing does.
        // Randomizing also acts at once but stays on the list.
        case CAREERSEL_NEW: Career_New(); return 1;
        case CAREERSEL_LOAD:
            MMU_InitLoadCareerScreen();
            cardMode = kCardLoading;
            return 0;
        case CAREERSEL_SAVE:
            MMU_InitSaveCareerScreen(18, 18, 1);
            cardMode = kCardSaving;
            return 0;
        case CAREERSEL_CONTINUE: return 1;
        case CAREERSEL_RANDOMIZE: Career_Randomize(); return 0;
        default: ASSERT_HERE(false, "Unrecognized menu option"); return 0;
        }
    }
    if (pad.Triangle.Triggered) {
        Menu_PlaySound(kMenuSoundBack);
        pad.Triangle.Triggered = 0;
        return 2;
    }
    return 0;
}

void CareerSelectScreen::InitEndProcess(int answer)
{
    // The skater select comes next; a career from the card goes there at once.
    if (answer == 1 && !loadedFromCard)
        preloader.BeginLoad(1);
    finishing = true;
}

// A career from the card answers 1 without asking the preloader, as InitEndProcess started no load
// for it. Otherwise the answer stays 0 until InitEndProcess has set finishing, and from then on it
// is the preloader's.
int CareerSelectScreen::EndProcess()
{
    if (loadedFromCard)
        return 1;
    if (finishing)
        return preloader.DoneLoading();
    return 0;
}

void CareerSelect_RelocatableModuleInit(reloc_mod* module)
{
    FrontLoop_InitModule(module, CareerSelect_RelocatableModuleClear, CareerSelect_DoCareerSelect);
}

// Nothing to clear: the screen's state lives in the object that CareerSelect_Main creates and
// deletes on each run.
void CareerSelect_RelocatableModuleClear() {}

// The result is stored unsigned, so -1 arrives as the largest unsigned value and has to be
// converted back to int. A null out drops it.
void CareerSelect_DoCareerSelect(const unsigned*, unsigned* out)
{
    const int result = CareerSelect_Main();
    if (out != nullptr)
        *out = unsigned(result);
}

int CareerSelect_Main()
{
    const int32_t sky = FrontLoop_Begin();
    FontManager::LoadFont(kMenuFont);
    FontManager::LoadFont(kPromptFont);
    FontManager::LoadFont(kTricksFont);
    auto* screen = new CareerSelectScreen;
    // Drops presses left from before the screen opened, so they cannot accept or back out on its
    // first frame.
    FrontLoop_ClearTriggers();
    const int result = FrontLoop_RunB(*screen, [screen] { return screen->HandleMenu(); });
    FrontLoop_End(sky);
    delete screen;
    // Unloaded only after the screen is deleted, because its fonts are copies of these.
    FontManager::UnloadFont(kMenuFont);
    FontManager::UnloadFont(kPromptFont);
    FontManager::UnloadFont(kTricksFont);
    return result;
}
