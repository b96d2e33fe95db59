/*
 * Runs the mode select from opening to teardown: MultiSel_Main loads two fonts, builds the screen,
 * polls it inside the front-end loop and then frees it all. The fonts come first because the
 * constructor copies them. HandleMenu turns button presses into an action, while update passes the
 * pad's direction to the menu, so HandleMenu must leave the direction triggers alone. Once
 * InitEndProcess has set the ending flag, both clear the triggers, which keeps the choice fixed
 * until EndProcess reports the preloader done.
 */
#include "game/front/multisel.h"

#include "game/front/frontend2.h"
#include "game/front/frontloop.h"
#include "game/player_ui.h"
#include "pc/pad.h"
#include "render/db.h"
#include "render/image.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "runtime/prim.h"

namespace {

constexpr const char* kModeFont = "mainf.fnt";
constexpr const char* kPromptFont = "r7font2.fnt";

struct SMultiSelEntry {
    const char* text;
    int id; // the mode's game type; -1 a heading
    bool selectable;
};

// The id picks the class built for a row: -1 gives a heading, another value a text entry. An
// entry's id is later stored as the game type, so it must be a GAME_ value.
constexpr SMultiSelEntry kEntries[kMultiSelEntries] = {
    {"splitscreen modes", -1, false}, {"trick attack", GAME_TRICK, true}, {"graffiti", GAME_GRAFFITI, false},
    {"tag", GAME_TAG, false},         {"multiplayer modes", -1, false},   {"contest", GAME_CONTEST, false},
    {"horse", GAME_HORSE, false},
};

// A copy of a font the screen's entry has loaded, or a blank one.
Font CopyOfLoaded(const char* name)
{
    const Font* f = FontManager::GetFont(name);
    return f != nullptr ? *f : Font();
}

void SetLook(Font& f, int hAlign)
{
    f.mHAlign = hAlign;
    f.mVAlign = 3;
    f.mSpacing = 0;
    f.setRGB(128, 128, 128);
}

} // namespace

MultiSelScreen::MultiSelScreen() : ScreenElementList(0, 0, 0, 0)
{
    // The screen works on its own font copies, so the look set on them leaves the manager's fonts
    // as they were loaded.
    screenFont = CopyOfLoaded(kPromptFont);
    SetLook(screenFont, 0);
    // Without a picture the background stays null, and draw then leaves it out.
    if (char* image = FrontLoop_LoadPicture("r7bgd4.bmp"))
        background = new D3DSprite(image, false, false);
    ending = false;

    menu = new ListMenu(0, 50, 512, 190, 1, 0, 3);
    modeStyle = new TextMenuProperties;
    modeStyle->font = CopyOfLoaded(kModeFont);
    SetLook(modeStyle->font, 1);
    modeStyle->font.mScale = 3072;
    // Both scales match, so an entry keeps its size when highlighted.
    modeStyle->highlightedScale = 3072;
    modeStyle->normalScale = 3072;
    // Copied once modeStyle is complete: headings take over its font, alignment and scales and
    // differ just in the highlighted colour.
    headingStyle = new TextMenuProperties(*modeStyle);
    headingStyle->highlightedColour[0] = 64;
    headingStyle->highlightedColour[1] = 128;
    headingStyle->highlightedColour[2] = 128;

    for (int i = 0; i < kMultiSelEntries; i++) {
        const SMultiSelEntry& e = kEntries[i];
        if (e.id == -1)
            entries[i] = new HeadingMenuItem(-1, e.text, headingStyle);
        else
            entries[i] = new TextMenuItem(e.id, e.text, modeStyle);
        entries[i]->selectable = e.selectable;
        menu->addItem(entries[i]);
    }
    leftArrow = new Sprite2(const_cast<char*>("r7arrow2.bmp"), 1, 64, 64);
    leftArrow->removeFromMemory();
    rightArrow = new Sprite2(const_cast<char*>("r7arrow1.bmp"), 1, 64, 64);
    rightArrow->removeFromMemory();
    menu->setArrows(leftArrow, rightArrow, 5);
    menu->arrange();

    // The prompts go into the element list, which updates and draws them; the menu is not in that
    // list and is driven by hand in update. They get the address of screenFont, so its look must
    // be set by now.
    addItem(new PromptScreenElement("r7prmpt4.bmp", "select", &screenFont, 115, 220, 115, SCREENHEIGHT + 20));
    addItem(new PromptScreenElement("r7prmpt1.bmp", "accept", &screenFont, 228, 220, 228, SCREENHEIGHT + 20));
    addItem(new PromptScreenElement("r7prmpt2.bmp", "back", &screenFont, 333, 220, 333, SCREENHEIGHT + 20));
}

MultiSelScreen::~MultiSelScreen()
{
    ASSERT_HERE(background != nullptr, "No background");
    delete background;
    delete menu;
    delete modeStyle;
    delete headingStyle;
    delete leftArrow;
    delete rightArrow;
    // Seven of the ten slots are filled; the others are null, which delete ignores.
    for (MenuItem*& e : entries) {
        delete e;
        e = nullptr;
    }
}

void MultiSelScreen::update()
{
    // Once the choice is made nothing moves the highlight any more.
    if (ending)
        FrontLoop_ClearTriggers();
    // Drawn ahead of the input, so a move made in this pass shows from the next one.
    menu->draw();
    menu->input(Menu_GetPadDirection(0));
    menu->update();
    ScreenElementList::update();
}

void MultiSelScreen::draw(int x, int y)
{
    ScreenElementList::draw(x, y);
    ASSERT_HERE(background != nullptr, "No background");
    if (background != nullptr && pDoubleBuffer != nullptr)
        background->Draw(pDoubleBuffer->OT, 0, 0);
}

int MultiSelScreen::HandleMenu()
{
    if (ending) {
        // Returning 0 here keeps a second press from reporting another action while the preload
        // runs.
        FrontLoop_ClearTriggers();
        return 0;
    }
    SControl& pad = Pad[0];
    // The move itself is the menu's: the trigger stays for it.
    if (pad.Up.Triggered || pad.Down.Triggered)
        Menu_PlaySound(kMenuSoundMove);
    // Cross is tested before Triangle, so pressing both at once accepts. The trigger is cleared so
    // that one press counts once.
    if (pad.Cross.Triggered) {
        Menu_PlaySound(kMenuSoundAccept);
        pad.Cross.Triggered = 0;
        return 1;
    }
    if (pad.Triangle.Triggered) {
        Menu_PlaySound(kMenuSoundBack);
        pad.Triangle.Triggered = 0;
        return 2;
    }
    return 0;
}

void MultiSelScreen::InitEndProcess(int action)
{
    // The skater select comes next and needs its archive.
    if (action == 1)
        preloader.BeginLoad(1);
    // Set for backing out as well, where no load is started.
    ending = true;
}

// The flag is tested first, so the preloader is not asked before a choice has been made.
bool MultiSelScreen::EndProcess() { return ending && preloader.DoneLoading() != 0; }

int MultiSelScreen::getSelection() { return menu->getHighlighted(); }

void MultiSel_RelocatableModuleInit(reloc_mod* module)
{
    FrontLoop_InitModule(module, MultiSel_RelocatableModuleClear, MultiSel_DoMultiSel);
}

void MultiSel_RelocatableModuleClear() {}

void MultiSel_DoMultiSel(const unsigned*, unsigned* out)
{
    const int result = MultiSel_Main();
    if (out != nullptr)
        *out = unsigned(result);
}

int MultiSel_Main()
{
    const int32_t sky = FrontLoop_Begin();
    FontManager::LoadFont(kModeFont);
    FontManager::LoadFont(kPromptFont);
    auto* screen = new MultiSelScreen;
    // Drops presses left from before the screen opened, which HandleMenu would otherwise take as
    // an accept or a back.
    FrontLoop_ClearTriggers();
    const int result = FrontLoop_RunB(*screen, [screen] {
        const int action = screen->HandleMenu();
        // The selection is the highlighted row's id, already a game type, so "trick attack" stores
        // GAME_TRICK.
        if (action == 1)
            FrontEnd2_MultiGameType = screen->getSelection();
        else if (action == 2)
            FrontEnd2_MultiGameType = GAME_PRACTICE;
        return action;
    });
    FrontLoop_End(sky);
    // The screen holds copies of both fonts, so it goes before they are unloaded.
    delete screen;
    FontManager::UnloadFont(kModeFont);
    FontManager::UnloadFont(kPromptFont);
    return result;
}
