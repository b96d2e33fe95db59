// The small pieces the shop screens share: the stats panel (cash, the price of
// the next stat point, and the purchase since the screen opened, which it can
// describe and undo) and the Yes/No question.
#pragma once

#include <cstdint>

#include "base/cclass.h"
#include "game/custom/createcolor.h"
#include "game/front/menuitem.h"
#include "render/screenelement.h"

class Font;
class ListMenu;
class MoneyElement;
class Sprite2;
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

// A menu row of colour choices for one part of the custom skater: its text, a
// swatch of the chosen entry shown against the part's own colour, and
// blinking arrows while highlighted. Entry 0 of the table means no colour.
class ColorMenuItem : public TextMenuItem {
public:
    ColorMenuItem(int id, const char* text, TextMenuProperties* properties, const HSV_VALUE* table, int count,
                  Sprite2* leftArrow, Sprite2* rightArrow);
    ~ColorMenuItem() override = default;

    // The part's own colour (hue in degrees, saturation and value 128 = 1.0);
    // the swatch is worked out again for the current entry.
    void SetBaseHSV(int hue, int saturation, int value);
    // The chosen entry's colour; -1, -1, -1 for entry 0.
    void GetHSV(int* hue, int* saturation, int* value);
    // An index outside the table is reported and the item keeps its entry.
    void SetIndex(int n);
    int GetIndex() const { return index; }

    void draw() override;
    // 0 steps back, 1 forwards, wrapping at both ends; the swatch follows at
    // the next SetBaseHSV.
    void changeValue(int direction) override;

    uint8_t swatch[3] = {255, 0, 255};
    int index = 0;
    int count;
    const HSV_VALUE* table;
    int baseHue = 0, baseSaturation = 128, baseValue = 128;
    Sprite2* leftArrow;
    Sprite2* rightArrow;
    int blink = 30;
};
