// The trick selection screen of the front end: the career's skater chooses a
// category, one of its button combinations and a trick for it, and buys the
// tricks it does not own yet after a question.
#pragma once

#include "base/reloc.h"
#include "game/front/statedit.h"
#include "render/font.h"
#include "render/screenelement.h"

class CTrickDB;
class D3DSprite;
class MenuItem;
class MoneyElement;
class ScrollingMenu;
class TextMenuProperties;
class YesNoDialog;
struct SComboRecord;

// The current skater's cash over its window.
class CashPanel : public ScreenElementList {
public:
    CashPanel(Font* font, Font* moneyFont, int homeX, int homeY);
    void update() override;

    MoneyElement* mpMoney = nullptr;
};

// The trick database's categories: flip, grab, grind, lip, special.
constexpr int kTrickCategories = 5;
constexpr int kCategoryFirstId = 4; // category menu ids 4..8, then 9 "continue"
constexpr int kCategoryContinueId = 9;

// The rows of a category: the indexes of its combinations in their table (the
// special table for specials). Returns the count, at most `max`.
int TrickSel_CategoryRows(int category, int* rows, int max);
// A combination's text in the symbol font: a letter and a blank per button,
// "M " before the last.
void TrickSel_ComboText(const SComboRecord& combo, char* out, int size);

class TrickSelScreen : public ScreenElementList {
public:
    enum { kCategoryMenu = 0, kComboList = 1, kTrickList = 2, kBuyQuestion = 3 };

    TrickSelScreen();
    ~TrickSelScreen() override;
    TrickSelScreen(const TrickSelScreen&) = delete;
    TrickSelScreen& operator=(const TrickSelScreen&) = delete;

    // 0 go on, 1 accepted, 2 backed out.
    int HandleInput();
    void update() override;
    void draw(int x, int y) override;
    void buildLists();
    // The combination rows show their tricks; the trick rows their selectability.
    void refreshRows();
    void assign(int row, int trick);

    ShopFonts mFonts;
    Font mSymbolFont;
    D3DSprite* mpBackground = nullptr;
    int mState = kCategoryMenu;
    int mCategory = 0;
    ScrollingMenu* mpCategoryMenu = nullptr;
    ScrollingMenu* mpComboMenu = nullptr;
    ScrollingMenu* mpTrickMenu = nullptr;
    MenuItem* mpCategoryItems[96] = {};
    MenuItem* mpComboItems[96] = {};
    MenuItem* mpTrickItems[96] = {};
    int mComboCount = 0;
    int mTrickCount = 0;
    TextMenuProperties* mpProperties[5] = {};
    CTrickDB* mpTrickDB = nullptr;
    CashPanel* mpCash = nullptr;
    YesNoDialog* mpDialog = nullptr;
    int mBuyTrick = -1; // the trick index asked about
    ShopPreview mPreview;

private:
    void deleteLists();
    void selectTrick();
    // The trick of a combination row, -1 for none.
    int rowTrick(int row) const;
};

void TrickSel_RelocatableModuleInit(reloc_mod* module);
void TrickSel_RelocatableModuleClear();
// Runs the screen; stores 0 (accepted) or -1 (backed out) in `*out`.
void TrickSel_DoTrickSel(const unsigned* in, unsigned* out);
int TrickSel_Main();
