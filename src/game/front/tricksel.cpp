/*
 * Runs the trick shop as a small state machine: category menu, combination list, trick list and
 * purchase question. Shop_Main makes the screen and calls HandleInput, update and draw in turn;
 * HandleInput alone moves between states, buildLists makes the two lists of the chosen category,
 * and refreshRows brings their texts and selectability in line with the skater's progress.
 * Combination items carry a row index as id and trick items carry the trick's key, while the
 * career data stores trick indexes, so keys are converted before anything is assigned or bought.
 */
#include "game/front/tricksel.h"

#include <cstdio>
#include <cstring>

#include "base/sfx.h"
#include "game/career.h"
#include "game/custom/createui.h"
#include "game/front/frontloop.h"
#include "game/front/menu.h"
#include "game/front/menuitem.h"
#include "game/player_ui.h"
#include "pc/pad.h"
#include "render/db.h"
#include "render/image.h"
#include "runtime/debug.h"
#include "runtime/prim.h"
#include "world/skater/trickdb.h"

namespace {

// Marks a free entry in AssignedTricks and SpecialTricks; assigning it to a row removes the row's
// trick.
constexpr int kEmpty = 255;
constexpr int kLastGrind = 12;
constexpr int kFlipButton = 10, kGrabButton = 9;
// Compared with the whole flag word, not as a mask: any further bit set keeps a combination out of
// the flip and grab lists.
constexpr int kPlainFlags = 20;
constexpr int kGrindFlag = 0x800, kLipFlag = 0x4000, kSpecialFlag = 0x8000;
constexpr int kNameColumnX = 160;

constexpr const char* kFontNames[5] = {"r7font1.fnt", "r7font2.fnt", "r7menu1.fnt", "r7symbol.fnt", "r7skata2.fnt"};
// Indexed by button code less 1, so code 1 is G, the grab button 9 is B, the flip button 10 is D
// and 12 is A.
constexpr const char* kButtonLetters = "GHEFIJKLBDCA";

// A count outside 1..3 answers 0, which matches none of the button codes tested here.
int LastButton(const SComboRecord& c) { return c.n >= 1 && c.n <= 3 ? c.button[c.n - 1] : 0; }

// The combination of a row of the category.
const SComboRecord* RowCombo(int category, int row, SComboRecord* scratch)
{
    // A special row points straight into the special table and leaves the scratch record alone.
    // Other rows are assembled in the scratch record, so that result is good only as long as the
    // caller's record. A row out of range gives null.
    if (category == TRICKCAT_SPECIAL)
        return row >= 0 && row < kSpecialCombos ? &CTrickDB::SpecialCombo(row) : nullptr;
    if (row < 0 || row >= CTrickDB::NumSlots())
        return nullptr;
    scratch->n = int16_t(CTrickDB::SlotButtonCount(row));
    // Writes three entries whatever the count, so unused buttons are 0 and not leftovers.
    for (int j = 0; j < 3; j++)
        scratch->button[j] = int16_t(j < scratch->n ? CTrickDB::SlotButton(row, j) : 0);
    scratch->flags = int16_t(CTrickDB::SlotFlags(row));
    return scratch;
}

// Works on its own copy of the font, so one font can serve several looks with different
// alignments. The caller owns the result.
TextMenuProperties* Look(const Font& font, int hAlign, int r, int g, int b, int highlightedScale)
{
    auto* p = new TextMenuProperties;
    p->font = font;
    p->font.mHAlign = hAlign;
    p->highlightedColour[0] = r;
    p->highlightedColour[1] = g;
    p->highlightedColour[2] = b;
    p->highlightedScale = highlightedScale;
    return p;
}

ScrollingMenu* NewListMenu() { return new ScrollingMenu(42, 47, 224, 150, 0, 3, 6, 1); }

// Takes the count by reference and zeroes it, so a second call on the same list does nothing.
void DeleteItems(MenuItem** items, int& count)
{
    for (int i = 0; i < count; i++) {
        delete items[i];
        items[i] = nullptr;
    }
    count = 0;
}

} // namespace

// Returns table indexes, not positions in the menu, so the rows of a category may have gaps: if
// only slots 2 and 5 match, rows holds 2, 5 and the count is 2.
int TrickSel_CategoryRows(int category, int* rows, int max)
{
    int count = 0;
    if (category == TRICKCAT_SPECIAL) {
        for (int k = 0; k < kSpecialCombos && count < max; k++) {
            ASSERT_HERE(CTrickDB::SpecialCombo(k).flags & kSpecialFlag,
                        "All items in the special code array should be special!");
            rows[count++] = k;
        }
        return count;
    }
    for (int i = 0; i < CTrickDB::NumSlots() && count < max; i++) {
        SComboRecord c;
        RowCombo(category, i, &c);
        // The flags pass through a signed 16-bit value; the mask undoes the sign extension, so
        // 0x8000 reads as 32768 and not as -32768.
        const int last = LastButton(c), flags = c.flags & 0xFFFF;
        bool in = false;
        // Grinds and lip tricks both end in button 12 and are told apart by their flag bit alone.
        // Flip and grab need both the last button and the exact flags.
        switch (category) {
        case TRICKCAT_KICK: in = last == kFlipButton && flags == kPlainFlags; break;
        case TRICKCAT_GRAB: in = last == kGrabButton && flags == kPlainFlags; break;
        case TRICKCAT_GRIND: in = last == kLastGrind && (flags & kGrindFlag); break;
        case TRICKCAT_LIP: in = last == kLastGrind && (flags & kLipFlag); break;
        default: break;
        }
        if (in)
            rows[count++] = i;
    }
    return count;
}

// Codes 3 and 10 give "E M D ": E for the first button, then "M " and D for the last. A count
// outside 0..3 gives an empty string, and a code outside 1..12 a blank in place of the letter.
void TrickSel_ComboText(const SComboRecord& combo, char* out, int size)
{
    if (size <= 0)
        return;
    out[0] = 0;
    int at = 0;
    const int n = combo.n >= 0 && combo.n <= 3 ? combo.n : 0;
    for (int j = 0; j < n; j++) {
        const int code = combo.button[j];
        const char letter = code >= 1 && code <= 12 ? kButtonLetters[code - 1] : ' ';
        at += std::snprintf(out + at, size_t(size - at), "%s%c ", j == n - 1 ? "M " : "", letter);
        // snprintf returns the length it wanted, not what it wrote. Going on after a cut would
        // make size - at zero or negative, and a negative size turns huge as a size_t.
        if (at >= size)
            return;
    }
}

// ---------------------------------------------------------------------------
// The cash panel.

CashPanel::CashPanel(Font* font, Font* moneyFont, int homeX, int homeY) : ScreenElementList(homeX, homeY, homeX, homeY)
{
    addItem(new TextScreenElement("Cash total", font, 13, 23, 13, 23));
    mpMoney = new MoneyElement(0, moneyFont, 115, 23);
    addItem(mpMoney);
    addItem(new SpriteScreenElement("r7win6.bmp", 0, 0, 0, 0, 0, 0));
}

void CashPanel::update()
{
    // Without a progress record the last amount stays. The value is set before the base update so
    // that the elements are updated with the current cash.
    if (const SCharacterProgress* p = StatsPanel_Progress())
        mpMoney->SetValue(p->Cash);
    ScreenElementList::update();
}

// ---------------------------------------------------------------------------
// The screen.

TrickSelScreen::TrickSelScreen() : ScreenElementList(0, 0, 0, 0)
{
    // Set up before the looks are made, because Look copies the font and later changes would not
    // reach the menu items.
    mSymbolFont = FrontLoop_CopyOfFont("r7symbol.fnt");
    mSymbolFont.mVAlign = 3;
    mSymbolFont.mScale = 4096;
    mSymbolFont.setRGB(128, 128, 128);
    if (char* image = FrontLoop_LoadPicture("r7bgd4.bmp"))
        mpBackground = new D3DSprite(image, false, false);
    mpTrickDB = new CTrickDB;
    mpTrickDB->ReportAnimSizes();

    StatEdit_AddCommonElements(this, mFonts);
    mpCash = new CashPanel(&mFonts.menu, &mFonts.prompt, 301, 161);
    addItem(mpCash);

    // By index: category rows, button combinations, the assigned trick's name, trick names with
    // the remove row, and prices.
    mpProperties[0] = Look(mFonts.title, 1, 255, 96, 32, 4900);
    mpProperties[1] = Look(mSymbolFont, 0, 255, 96, 32, 4096);
    mpProperties[2] = Look(mFonts.menu, 0, 255, 96, 32, 4096);
    mpProperties[3] = Look(mFonts.menu, 0, 255, 96, 32, 4900);
    mpProperties[4] = Look(mFonts.menu, 0, 255, 96, 32, 4096);
    mpCategoryMenu = new ScrollingMenu(42, 77, 224, 150, 1, 3, 3, 1);
    constexpr const char* kCategories[6] = {"flip tricks", "grab tricks", "grinds",
                                            "lip tricks",  "specials",    "continue"};
    // Ids run from 4 to 9 in the order of the names, so id - 4 is the category for the first five,
    // and the sixth gets kCategoryContinueId. Reordering the names would select the wrong
    // category.
    for (int i = 0; i < 6; i++) {
        auto* item = new TextMenuItem(kCategoryFirstId + i, kCategories[i], mpProperties[0]);
        item->selectable = true;
        item->justification = 1;
        mpCategoryItems[i] = item;
        mpCategoryMenu->addItem(item);
    }
    mpCategoryMenu->arrange();
}

// The items are deleted before the looks in mpProperties, which they were given at creation.
TrickSelScreen::~TrickSelScreen()
{
    deleteLists();
    for (MenuItem*& item : mpCategoryItems) {
        delete item;
        item = nullptr;
    }
    delete mpCategoryMenu;
    for (TextMenuProperties*& p : mpProperties) {
        delete p;
        p = nullptr;
    }
    delete mpDialog;
    delete mpTrickDB;
    delete mpBackground;
}

void TrickSelScreen::deleteLists()
{
    DeleteItems(mpComboItems, mComboCount);
    DeleteItems(mpTrickItems, mTrickCount);
    delete mpComboMenu;
    delete mpTrickMenu;
    mpComboMenu = mpTrickMenu = nullptr;
}

void TrickSelScreen::buildLists()
{
    // The highlights are read before deleteLists destroys the menus. -2 stands for nothing to
    // keep, because -1 is already the id of the remove row.
    const int keptRow = mpComboMenu != nullptr && mComboCount > 0 ? mpComboMenu->getHighlighted() : -2;
    const int keptTrick = mpTrickMenu != nullptr && mTrickCount > 0 ? mpTrickMenu->getHighlighted() : -2;
    deleteLists();
    mpComboMenu = NewListMenu();
    int rows[kMenuSlots];
    const int count = TrickSel_CategoryRows(mCategory, rows, kMenuSlots);
    ASSERT_HERE(count > 0, "Configuration menu was empty");
    for (int i = 0; i < count; i++) {
        SComboRecord scratch;
        const SComboRecord* combo = RowCombo(mCategory, rows[i], &scratch);
        char text[kMenuTextBytes];
        TrickSel_ComboText(*combo, text, sizeof text);
        // The table row becomes the item's id, so getHighlighted on this menu gives what rowTrick
        // and assign take. The name is a placeholder until refreshRows fills it in.
        auto* item = new ColumnTextMenuItem(rows[i], text, mpProperties[1], 2, nullptr, nullptr);
        item->setColumn("Unassigned", 1, kNameColumnX, mpProperties[2]);
        item->selectable = true;
        mpComboItems[mComboCount++] = item;
        mpComboMenu->addItem(item);
    }
    mpComboMenu->arrange();
    if (keptRow >= 0)
        mpComboMenu->setHighlighted(keptRow);

    mpTrickMenu = NewListMenu();
    // Kept at position 0 with id -1: refreshRows starts at 1 to skip it, and selectTrick tests for
    // the id before any lookup.
    auto* remove = new TextMenuItem(-1, "        --REMOVE TRICK--", mpProperties[3]);
    remove->selectable = true;
    mpTrickItems[mTrickCount++] = remove;
    mpTrickMenu->addItem(remove);
    const SCharacterProgress* progress = StatsPanel_Progress();
    // Flip and grab combinations accept each other's tricks, with their own category listed first;
    // the other categories leave the second entry at -1, which is skipped.
    int categories[2] = {mCategory, -1};
    if (mCategory == TRICKCAT_KICK)
        categories[1] = TRICKCAT_GRAB;
    else if (mCategory == TRICKCAT_GRAB)
        categories[1] = TRICKCAT_KICK;
    for (int category : categories) {
        if (category < 0)
            continue;
        const int n = mpTrickDB->CountInCategory(category);
        for (int k = 0; k < n; k++) {
            if (mTrickCount >= kMenuSlots) {
                ASSERT_HERE(false, "too many tricks for menu %d %d", mCategory, mTrickCount);
                break;
            }
            const STrickRecord* t = mpTrickDB->GetNthInCategory(k, category);
            if (t == nullptr)
                break;
            const int index = mpTrickDB->GetIndex(t->key);
            const bool owned = progress != nullptr && Career_HasTrick(progress, index);
            char price[kMenuTextBytes];
            // With 300 in cash, an unowned trick costing 500 shows "$500" and cannot be selected;
            // one costing 200 shows "$200" and can. An owned trick shows "AVAILABLE" whatever its
            // cost.
            if (owned || t->cost == 0)
                std::snprintf(price, sizeof price, "AVAILABLE");
            else
                std::snprintf(price, sizeof price, "$%d", t->cost);
            auto* item = new ColumnTextMenuItem(t->key, t->name, mpProperties[3], 2, nullptr, nullptr);
            item->setColumn(price, 1, kNameColumnX, mpProperties[4]);
            item->selectable = owned || (progress != nullptr && t->cost <= progress->Cash);
            mpTrickItems[mTrickCount++] = item;
            mpTrickMenu->addItem(item);
        }
    }
    mpTrickMenu->arrange();
    // Compared with -2 and not with >= 0, so that a highlighted remove row is restored too.
    if (keptTrick != -2)
        mpTrickMenu->setHighlighted(keptTrick);
}

// Gives a trick index, not a key. Specials are found by searching the slots for one whose key is
// this row and whose trick is set; other categories index AssignedTricks directly by row.
int TrickSelScreen::rowTrick(int row) const
{
    const SCharacterProgress* p = StatsPanel_Progress();
    if (p == nullptr)
        return -1;
    if (mCategory == TRICKCAT_SPECIAL) {
        for (int s = 0; s < kSpecialTrickSlots; s++)
            if (p->SpecialKeys[s] == row && p->SpecialTricks[s] != kEmpty)
                return p->SpecialTricks[s];
        return -1;
    }
    ASSERT_HERE(row >= 0 && row < kMaxTrickSlots, "button index out of range");
    if (row < 0 || row >= kMaxTrickSlots)
        return -1;
    return p->AssignedTricks[row] == kEmpty ? -1 : p->AssignedTricks[row];
}

void TrickSelScreen::refreshRows()
{
    for (int i = 0; i < mComboCount; i++) {
        auto* item = static_cast<ColumnTextMenuItem*>(mpComboItems[i]);
        const int trick = rowTrick(item->id);
        // Category -1 is how a trick index is turned back into its record here; the purchase in
        // HandleInput does the same.
        const STrickRecord* t = trick >= 0 ? mpTrickDB->GetNthInCategory(trick, -1) : nullptr;
        item->setColumn(t != nullptr ? t->name : "Unassigned", 1, kNameColumnX, mpProperties[2]);
    }
    if (mState != kTrickList)
        return;
    const SCharacterProgress* progress = StatsPanel_Progress();
    SComboRecord scratch;
    // The row chosen in the combination list still counts while the trick list is shown, as that
    // menu stays alive behind it.
    const int row = mpComboMenu != nullptr ? mpComboMenu->getHighlighted() : -1;
    const SComboRecord* combo = RowCombo(mCategory, row, &scratch);
    const bool endsInGrind = combo != nullptr && LastButton(*combo) == kLastGrind;
    for (int i = 1; i < mTrickCount; i++) {
        MenuItem* item = mpTrickItems[i];
        const STrickRecord* t = mpTrickDB->Find(item->id);
        if (t == nullptr)
            continue;
        if (mCategory == TRICKCAT_SPECIAL) {
            // A special trick fits only a combination of its own kind: one that ends with a grind
            // needs a last button of 12, and the rest need some other last button. Cash is not
            // looked at here; selectTrick checks it.
            item->selectable = (t->endsWithGrind == 1) == endsInGrind;
            continue;
        }
        // A trick the cash does not cover stays out of reach.
        const bool owned = progress != nullptr && Career_HasTrick(progress, mpTrickDB->GetIndex(t->key));
        item->selectable = owned || (progress != nullptr && t->cost <= progress->Cash);
    }
}

// Takes a trick index. A special assignment can be turned down by the career, which is only
// logged, and the row then keeps showing what the progress holds.
void TrickSelScreen::assign(int row, int trick)
{
    SCharacterProgress* p = StatsPanel_Progress();
    DEBUG_printf("handling assigned trick\n");
    if (mCategory == TRICKCAT_SPECIAL) {
        if (Career_SetSpecialTrick(p, row, trick))
            DEBUG_printf("added special %d\n", trick);
        else
            DEBUG_printf("too many specials\n");
        return;
    }
    Career_SetAssignedTrick(p, row, trick);
}

// Decides in a fixed order: remove, assign an owned trick, refuse one that costs too much, or ask
// before buying. Ownership comes before price, so an owned trick is assigned without a charge.
void TrickSelScreen::selectTrick()
{
    SCharacterProgress* p = StatsPanel_Progress();
    const int row = mpComboMenu->getHighlighted();
    const int id = mpTrickMenu->getHighlighted();
    if (id == -1) {
        if (mCategory == TRICKCAT_SPECIAL) {
            const bool removed = Career_SetSpecialTrick(p, row, kEmpty);
            ASSERT_HERE(removed, "Special trick should have been removed properly");
        } else {
            Career_SetAssignedTrick(p, row, kEmpty);
        }
        mState = kComboList;
        return;
    }
    const STrickRecord* t = mpTrickDB->Find(id);
    const int index = mpTrickDB->GetIndex(id);
    if (t == nullptr || index < 0 || p == nullptr)
        return;
    if (Career_HasTrick(p, index)) {
        assign(row, index);
        mState = kComboList;
        return;
    }
    // Specials can arrive here without enough cash, since refreshRows enables them by their ending
    // alone. The state is unchanged, so the list stays open.
    if (t->cost > p->Cash) {
        Shop_Sound(kMenuSoundRefused);
        return;
    }
    ASSERT_HERE(mpDialog == nullptr, "Possible mem leak");
    delete mpDialog;
    char question[kDialogTextBytes];
    std::snprintf(question, sizeof question, "spend $%d on %s?", t->cost, t->name);
    mpDialog = new YesNoDialog(&mFonts.title, question, 256, 120);
    // The index outlives the question, so the answer does not depend on what the trick menu
    // highlights by then.
    mBuyTrick = index;
    mState = kBuyQuestion;
}

// Only the category menu can end the screen; in the other states Triangle goes back one step and
// the result is 0. Cross is tested first, so one pass acts on at most one of the two buttons.
int TrickSelScreen::HandleInput()
{
    SControl& pad = Pad[0];
    switch (mState) {
    case kCategoryMenu:
        mpCategoryMenu->input(Menu_GetPadDirection(0));
        mpCategoryMenu->update();
        if (Shop_Take(pad.Cross)) {
            Shop_Sound(kMenuSoundAccept);
            const int id = mpCategoryMenu->getHighlighted();
            if (id == kCategoryContinueId)
                return 1;
            if (id >= kCategoryFirstId && id < kCategoryFirstId + kTrickCategories) {
                mCategory = id - kCategoryFirstId;
                // With the old combination list gone, buildLists finds no row to keep, and a row
                // index of the previous category is not carried into the new one.
                DeleteItems(mpComboItems, mComboCount);
                delete mpComboMenu;
                mpComboMenu = nullptr;
                buildLists();
                mState = kComboList;
            }
        } else if (Shop_Take(pad.Triangle)) {
            Shop_Sound(kMenuSoundAccept);
            return 2;
        }
        return 0;
    case kComboList:
        mpComboMenu->input(Menu_GetPadDirection(0));
        mpComboMenu->update();
        if (Shop_Take(pad.Cross)) {
            Shop_Sound(kMenuSoundAccept);
            mState = kTrickList;
        } else if (Shop_Take(pad.Triangle)) {
            Shop_Sound(kMenuSoundAccept);
            mState = kCategoryMenu;
        }
        return 0;
    case kTrickList:
        // Selectability is refreshed before the menu reads the pad, so the input works on the
        // current cash and combination.
        refreshRows();
        mpTrickMenu->input(Menu_GetPadDirection(0));
        mpTrickMenu->update();
        if (Shop_Take(pad.Cross)) {
            Shop_Sound(kMenuSoundAccept);
            selectTrick();
        } else if (Shop_Take(pad.Triangle)) {
            Shop_Sound(kMenuSoundAccept);
            mState = kComboList;
        }
        return 0;
    case kBuyQuestion: {
        // A missing dialog counts as a no, which leads back to the trick list instead of leaving
        // the state stuck.
        const int answer = mpDialog != nullptr ? mpDialog->HandleInput(Menu_GetPadDirection(0)) : 2;
        if (mpDialog != nullptr)
            mpDialog->Update();
        // Triangle is taken only while the dialog has given no answer; otherwise its trigger is
        // left untouched.
        const bool back = answer == 0 && Shop_Take(pad.Triangle);
        if (answer == 1) {
            delete mpDialog;
            mpDialog = nullptr;
            mState = kComboList;
            const STrickRecord* t = mpTrickDB->GetNthInCategory(mBuyTrick, -1);
            // The trick is assigned only if the career accepts the purchase. The highlighted row
            // is read here, before buildLists replaces the menu.
            if (t != nullptr && Career_GiveTrick(StatsPanel_Progress(), mBuyTrick, t->cost))
                assign(mpComboMenu->getHighlighted(), mBuyTrick);
            // Rebuilt because the purchase changes ownership and cash, and with them the price
            // texts, which refreshRows does not rewrite.
            buildLists();
        } else if (answer == 2 || back) {
            delete mpDialog;
            mpDialog = nullptr;
            mState = kTrickList;
        }
        return 0;
    }
    default: return 0;
    }
}

void TrickSelScreen::update()
{
    mPreview.update();
    refreshRows();
    ScreenElementList::update();
}

void TrickSelScreen::draw(int x, int y)
{
    mPreview.draw();
    switch (mState) {
    case kCategoryMenu: mpCategoryMenu->draw(); break;
    case kComboList: mpComboMenu->draw(); break;
    // Covers both the trick list and the question, so the list stays visible while the dialog is
    // open.
    default:
        mpTrickMenu->draw();
        if (mpDialog != nullptr)
            mpDialog->Draw();
        break;
    }
    ScreenElementList::draw(x + getX(), y + getY());
    if (mpBackground != nullptr && pDoubleBuffer != nullptr)
        mpBackground->Draw(pDoubleBuffer->OT, 0, 0);
}

// The count must match kFontNames, as Shop_Main loads and unloads that many entries.
int TrickSel_Main() { return Shop_Main<TrickSelScreen>(kFontNames, 5); }

void TrickSel_RelocatableModuleInit(reloc_mod* module)
{
    FrontLoop_InitModule(module, TrickSel_RelocatableModuleClear, TrickSel_DoTrickSel);
}

// Nothing to release: Shop_Main deletes the screen and unloads the fonts before it returns.
void TrickSel_RelocatableModuleClear() {}

void TrickSel_DoTrickSel(const unsigned*, unsigned* out)
{
    const int result = TrickSel_Main();
    // Backing out stores -1 converted to unsigned, so the caller must read it back as signed.
    if (out != nullptr)
        *out = unsigned(result);
}
