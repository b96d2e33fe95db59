// The small pieces the shop screens share: the stats panel (cash, the price of
// the next stat point, and the purchase since the screen opened, which it can
// describe and undo) and the Yes/No question.
#pragma once

#include <cstdint>

#include "base/cclass.h"
#include "render/screenelement.h"

class Font;
class ListMenu;
class MoneyElement;
class TextMenuItem;
class TextMenuProperties;
struct SCharacterProgress;

constexpr int kPanelStats = 10;
constexpr int kConfirmTextBytes = 64;

// The current skater's style modifier of a stat (style 0..2; any other style
// adds nothing).
int StatsPanel_StyleModifier(int style, int stat);
// The current skater's style: the custom record's for the custom skater, else
// the skater table's.
int StatsPanel_CurrentStyle();

class StatsPanel : public ScreenElementList {
public:
    StatsPanel(Font* font, Font* moneyFont, int homeX, int homeY, int startX, int startY);
    ~StatsPanel() override;

    void refresh() override;
    // The stats and cash of the snapshot back into the record.
    void RevertChanges();
    // Moves the style modifiers from oldStyle to the current style, in the
    // record and the snapshot alike.
    void ChangeStyle(int oldStyle);
    bool HasChanges();
    // "spend $N on M point(s)?" in the panel's own buffer.
    const char* GetConfirmText();

    MoneyElement* mpCash = nullptr;
    MoneyElement* mpNextPoint = nullptr;
    int8_t mSnapshotStats[kPanelStats] = {};
    int mSnapshotCash = 0;
    char mConfirm[kConfirmTextBytes] = {};
};

constexpr int kDialogTextBytes = 128;

// A question with "Yes" and "No" below it; its owner feeds and draws it.
class YesNoDialog : public CClass {
public:
    YesNoDialog(Font* font, const char* text, int x, int y);
    ~YesNoDialog() override;
    YesNoDialog(const YesNoDialog&) = delete;
    YesNoDialog& operator=(const YesNoDialog&) = delete;

    void Draw();
    void Update();
    // Moves the highlight by the direction; cross on pad 1 answers 1 ("Yes")
    // or 2 ("No"); 0 while unanswered.
    int HandleInput(int direction);

    int mX, mY;
    ListMenu* mpMenu = nullptr;
    TextMenuItem* mpYes = nullptr;
    TextMenuItem* mpNo = nullptr;
    Font* mpFont;
    char mText[kDialogTextBytes] = {};
    TextMenuProperties* mpProperties = nullptr;
};

// The record the panel and the shop screens work on: the current skater's.
SCharacterProgress* StatsPanel_Progress();
