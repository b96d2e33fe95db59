/*
 * Runs a four-entry menu that settles which custom skater records the editor will work on. The
 * screen has two modes: in menu mode HandleInput turns a confirmed entry into a result, and in
 * load mode it passes control to the memory card screen until that reports an end. The drawing and
 * update methods follow the same mode. SkaterSelect_Main hands the class to the shared Shop_Main
 * loop, and the module entry stores that loop's result for its caller.
 */
#include "game/custom/cresel.h"

#include "game/custom/customskater.h"
#include "game/front/frontloop.h"
#include "game/front/menu.h"
#include "game/front/mmu.h"
#include "game/front/statedit.h"
#include "game/player_ui.h"
#include "pc/pad.h"
#include "render/db.h"
#include "render/image.h"
#include "runtime/debug.h"
#include "runtime/prim.h"

namespace {

constexpr const char* kTextFont = "mainf.fnt";
constexpr const char* kPromptFont = "r7font2.fnt";
constexpr const char* kFonts[] = {kTextFont, kPromptFont, "r7tricks.fnt"};

enum : int { kNewSkater = 0, kEditCurrent = 1, kLoadSkater = 2, kRandomSkater = 3 };
// Same order as the enum above: the index is given to each item as its id, and HandleInput
// compares the highlighted entry with the enum, so change both together.
constexpr const char* kLabels[kSkaterSelectItems] = {"new skater", "edit current", "load skater", "random skater"};

Font LookOf(const char* name, int r, int g, int b)
{
    Font f = FrontLoop_CopyOfFont(name);
    f.mHAlign = 0;
    f.mVAlign = 3;
    f.setRGB(r, g, b);
    return f;
}

} // namespace

CustomSkaterSelectScreen::CustomSkaterSelectScreen()
    : ScreenElementList(0, 0, 0, 0), mTextFont(LookOf(kTextFont, 64, 128, 128)),
      mPromptFont(LookOf(kPromptFont, 128, 128, 128))
{
    mTextFont.mScale = 3072;
    // When the picture cannot be loaded the pointer stays null, which draw and the destructor both
    // assert on.
    if (char* image = FrontLoop_LoadPicture("r7bgd4.bmp"))
        mpBackground = new D3DSprite(image, false, false);

    mpMenu = new ListMenu(0, 80, 512, 160, 1, 0, 3);
    mpLeftArrow = new Sprite2(const_cast<char*>("r7arrow2.bmp"), 1, 64, 64);
    mpRightArrow = new Sprite2(const_cast<char*>("r7arrow1.bmp"), 1, 64, 64);
    // The menu is only lent the arrows; the destructor of this screen deletes them.
    mpMenu->setArrows(mpLeftArrow, mpRightArrow, 5);
    mpProperties = new TextMenuProperties;
    mpProperties->font = LookOf(kTextFont, 128, 128, 128);
    mpProperties->font.mHAlign = 1;
    mpProperties->font.mScale = 3072;
    mpProperties->highlightedScale = 3072;
    mpProperties->normalScale = 3072;
    for (int i = 0; i < kSkaterSelectItems; i++) {
        mpItems[i] = new TextMenuItem(i, kLabels[i], mpProperties);
        mpItems[i]->selectable = true;
        mpMenu->addItem(mpItems[i]);
    }
    mpMenu->arrange();

    struct Prompt {
        const char* bitmap;
        const char* text;
        int x;
    };
    constexpr Prompt prompts[] = {
        {"r7prmpt5.bmp", "select", 122}, {"r7prmpt1.bmp", "accept", 217}, {"r7prmpt2.bmp", "back", 323}};
    // Each prompt gets the same x twice, so its two positions differ in height only: 220, and 20
    // below SCREENHEIGHT.
    for (const Prompt& p : prompts)
        addItem(new PromptScreenElement(p.bitmap, p.text, &mPromptFont, p.x, 220, p.x, SCREENHEIGHT + 20));
}

CustomSkaterSelectScreen::~CustomSkaterSelectScreen()
{
    ASSERT_HERE(mpBackground != nullptr, "No background");
    delete mpBackground;
    delete mpLeftArrow;
    delete mpRightArrow;
    delete mpMenu;
    delete mpProperties;
    // The items are deleted here after the menu they were added to, so the menu must not free them
    // itself.
    for (TextMenuItem*& item : mpItems) {
        ASSERT_HERE(item != nullptr, "no item to delete");
        delete item;
        item = nullptr;
    }
}

int CustomSkaterSelectScreen::HandleInput()
{
    SControl& pad = Pad[0];
    // Stands before the mode test, so the sound for up and down also plays while the card screen
    // is open.
    if (pad.Up.Triggered || pad.Down.Triggered)
        Shop_Sound(144);
    if (mMode == kMenuMode) {
        // Cross is tested before triangle and each entry returns, so a chosen entry wins when both
        // are pressed in one pass.
        if (Shop_Take(pad.Cross)) {
            Shop_Sound(145);
            switch (mpMenu->getHighlighted()) {
            case kNewSkater: CustomSkater_SetDefaults(); return 1;
            case kEditCurrent: return 1;
            case kLoadSkater:
                // Returns 0 to stay on this screen; the next call takes the load branch below.
                MMU_InitLoadCareerScreen();
                mMode = kLoadMode;
                return 0;
            case kRandomSkater: CustomSkater_Randomize(); return 1;
            default: ASSERT_HERE(false, "Unrecognized menu option"); return 0;
            }
        }
        if (Shop_Take(pad.Triangle)) {
            Shop_Sound(147);
            return 2;
        }
        return 0;
    }
    ASSERT_HERE(mMode == kLoadMode, "Not in load mode");
    // The card screen reads the pad itself, triangle included.
    const int card = MMU_UpdateIngameScreen();
    // Any other value means that the card screen is still running.
    if (card != 1 && card != 2)
        return 0;
    // 1 takes the loaded career, and with it the custom records, into the
    // career block.
    MMU_FreeIngameScreen(card);
    mMode = kMenuMode;
    // Keeps a press meant for the card screen from also acting on the menu in the next pass.
    FrontLoop_ClearTriggers();
    return card == 1 ? 1 : 0;
}

void CustomSkaterSelectScreen::update()
{
    // The menu is drawn here and not in draw, and it reads the pad here too, so this return both
    // hides it and keeps it still while the card screen has the pad.
    if (mMode != kMenuMode)
        return;
    mpMenu->draw();
    mpMenu->input(Menu_GetPadDirection(0));
    mpMenu->update();
    ScreenElementList::update();
}

void CustomSkaterSelectScreen::draw(int x, int y)
{
    if (mMode == kLoadMode)
        MMU_DrawIngameScreen();
    else
        ScreenElementList::draw(x, y);
    ASSERT_HERE(mpBackground != nullptr, "No background");
    // Drawn in both modes, so the card screen gets the same backdrop as the menu.
    if (mpBackground != nullptr && pDoubleBuffer != nullptr)
        mpBackground->Draw(pDoubleBuffer->OT, 0, 0);
}

void SkaterSelect_RelocatableModuleInit(reloc_mod* module)
{
    FrontLoop_InitModule(module, SkaterSelect_RelocatableModuleClear, SkaterSelect_DoSkaterSelect);
}

void SkaterSelect_RelocatableModuleClear() {}

void SkaterSelect_DoSkaterSelect(const unsigned*, unsigned* out)
{
    const int result = SkaterSelect_Main();
    if (out != nullptr)
        *out = unsigned(result);
}

int SkaterSelect_Main() { return Shop_Main<CustomSkaterSelectScreen>(kFonts, 3); }
