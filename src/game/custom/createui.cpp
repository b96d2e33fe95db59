/*
 * Provides menu pieces for setting up a skater: a stats panel, a Yes/No question and a colour
 * item. The panel remembers stats and cash from when it was built, while purchases show up in the
 * career's progress record. The difference between the two drives undoing, the test for changes
 * and the confirm text. The dialog wraps a two-item menu and turns a press of Cross into an
 * answer; the colour item steps through a table of HSV entries and draws a swatch.
 */
#include "game/custom/createui.h"

#include <cstdio>
#include <cstring>

#include "game/career.h"
#include "game/custom/customskater.h"
#include "game/front/menu.h"
#include "game/front/menuitem.h"
#include "game/player.h"
#include "game/player_ui.h"
#include "pc/pad.h"
#include "render/db.h"
#include "render/font.h"
#include "render/image.h"
#include "runtime/debug.h"
#include "runtime/prim.h"

namespace {

int StatSum(const int8_t* stats)
{
    int sum = 0;
    for (int i = 0; i < kPanelStats; i++)
        sum += stats[i];
    return sum;
}

} // namespace

int StatsPanel_StyleModifier(int style, int stat)
{
    // An unknown style or stat counts as no modifier, so ChangeStyle can subtract the result
    // without checks of its own.
    if (style < 0 || style > 2 || stat < 0 || stat >= kPanelStats)
        return 0;
    return kCustomStyleModifiers[style][stat];
}

int StatsPanel_CurrentStyle()
{
    const int skater = Player_GetSkater(-1);
    if (skater == kCustomSkaterId) {
        // Any slot other than 1 is treated as slot 0, which keeps the index inside the saved
        // customs.
        const int slot = Player_GetCustomSlot(-1) == 1 ? 1 : 0;
        return CareerSave.Customs[slot].Custom.Style;
    }
    return Player_SkaterInfo(skater).Styles;
}

SCharacterProgress* StatsPanel_Progress() { return Career_GetProgress(Player_GetSkater(-1), Player_GetCustomSlot(-1)); }

// ---------------------------------------------------------------------------
// The stats panel.

StatsPanel::StatsPanel(Font* font, Font* moneyFont, int homeX, int homeY, int startX, int startY)
    : ScreenElementList(homeX, homeY, startX, startY)
{
    ASSERT_HERE(font != nullptr, "No font");
    ASSERT_HERE(moneyFont != nullptr, "No font2");
    addItem(new TextScreenElement("Cash total", font, 13, 23, -1, -1));
    mpCash = new MoneyElement(0, moneyFont, 115, 23);
    addItem(mpCash);
    addItem(new TextScreenElement("Next point", font, 13, 35, -1, -1));
    mpNextPoint = new MoneyElement(0, moneyFont, 115, 35);
    addItem(mpNextPoint);
    addItem(new SpriteScreenElement("r7win6.bmp", 0, 0, -1, -1, 0, 0));
    // Changes are measured from this moment. The snapshot is not taken again later; only
    // ChangeStyle adjusts its stats.
    if (const SCharacterProgress* p = StatsPanel_Progress()) {
        std::memcpy(mSnapshotStats, p->Stats, sizeof mSnapshotStats);
        mSnapshotCash = p->Cash;
    }
    refresh();
}

StatsPanel::~StatsPanel() = default;

void StatsPanel::refresh()
{
    if (const SCharacterProgress* p = StatsPanel_Progress())
        mpCash->SetValue(p->Cash);
    mpNextPoint->SetValue(Career_GetStatPointCost());
}

// Only the progress record is restored. The amounts on screen follow at the next refresh().
void StatsPanel::RevertChanges()
{
    SCharacterProgress* p = StatsPanel_Progress();
    if (p == nullptr)
        return;
    std::memcpy(p->Stats, mSnapshotStats, sizeof mSnapshotStats);
    p->Cash = mSnapshotCash;
}

// The save must already hold the new style, since it is read from there. Stats and snapshot move
// by the same amount, so a change of style never looks like bought points: with modifiers +1
// before and -1 now, a stat of 5 becomes 3 and its snapshot of 4 becomes 2, still one point apart.
void StatsPanel::ChangeStyle(int oldStyle)
{
    SCharacterProgress* p = StatsPanel_Progress();
    const int style = StatsPanel_CurrentStyle();
    for (int i = 0; i < kPanelStats; i++) {
        const int move = StatsPanel_StyleModifier(style, i) - StatsPanel_StyleModifier(oldStyle, i);
        if (p != nullptr)
            p->Stats[i] = int8_t(p->Stats[i] + move);
        mSnapshotStats[i] = int8_t(mSnapshotStats[i] + move);
    }
}

bool StatsPanel::HasChanges()
{
    const SCharacterProgress* p = StatsPanel_Progress();
    if (p == nullptr)
        return false;
    // Only the totals are compared, so a point moved from one stat to another does not register as
    // a change.
    const int now = StatSum(p->Stats), then = StatSum(mSnapshotStats);
    ASSERT_HERE(now >= then, "points should not have decreased");
    return now != then;
}

// Cash down from 500 to 300 with two points gained gives "spend $200 on 2 points?". The text lives
// in the panel and is overwritten by the next call.
const char* StatsPanel::GetConfirmText()
{
    const SCharacterProgress* p = StatsPanel_Progress();
    const int spent = p != nullptr ? mSnapshotCash - p->Cash : 0;
    const int points = p != nullptr ? StatSum(p->Stats) - StatSum(mSnapshotStats) : 0;
    std::snprintf(mConfirm, sizeof mConfirm, "spend $%d on %d point%s?", spent, points, points == 1 ? "" : "s");
    return mConfirm;
}

// ---------------------------------------------------------------------------
// The Yes/No question.

YesNoDialog::YesNoDialog(Font* font, const char* text, int x, int y) : mX(x), mY(y), mpFont(font)
{
    ASSERT_HERE(text != nullptr, "No text");
    ASSERT_HERE(font != nullptr, "No font");
    mpProperties = new TextMenuProperties;
    // The properties hold their own copy of the font, so the scale set below does not alter the
    // caller's.
    if (font != nullptr)
        mpProperties->font = *font;
    // The highlighted answer does not grow.
    mpProperties->font.mScale = 4096;
    mpProperties->highlightedScale = 4096;
    mpProperties->normalScale = 4096;
    mpMenu = new ListMenu(0, y + 20, 512, y + 60, 1, 0, 3);
    mpYes = new TextMenuItem(1, "Yes", mpProperties);
    mpNo = new TextMenuItem(0, "No", mpProperties);
    mpMenu->addItem(mpYes);
    mpMenu->addItem(mpNo);
    mpMenu->arrange();
    mpMenu->setHighlighted(0);
    if (text != nullptr) {
        ASSERT_HERE(std::strlen(text) < kDialogTextBytes, "Text is too long");
        std::snprintf(mText, sizeof mText, "%s", text);
    }
}

YesNoDialog::~YesNoDialog()
{
    // The properties go last because both items were given a pointer to them.
    delete mpYes;
    delete mpNo;
    delete mpMenu;
    delete mpProperties;
}

void YesNoDialog::Draw()
{
    if (mpFont != nullptr)
        mpFont->print(mX, mY, mText, 0);
    mpMenu->draw();
}

void YesNoDialog::Update() { mpMenu->update(); }

// Returns 0 until Cross is pressed, then 1 if the menu reports 1 as highlighted and 2 otherwise.
// The direction is handled first, so a move in the same call already counts.
int YesNoDialog::HandleInput(int direction)
{
    mpMenu->input(direction);
    if (!Pad[0].Cross.Triggered)
        return 0;
    // Uses up the press, so that code reading the pad later does not react to it again.
    Pad[0].Cross.Triggered = 0;
    return mpMenu->getHighlighted() == 1 ? 1 : 2;
}

// ---------------------------------------------------------------------------
// The colour item.

ColorMenuItem::ColorMenuItem(int itemId, const char* t, TextMenuProperties* p, const HSV_VALUE* colours, int entries,
                             Sprite2* left, Sprite2* right)
    : TextMenuItem(itemId, t, p), count(entries), table(colours), leftArrow(left), rightArrow(right)
{
    SetBaseHSV(0, 128, 128);
}

void ColorMenuItem::SetBaseHSV(int hue, int saturation, int value)
{
    baseHue = hue;
    baseSaturation = saturation;
    baseValue = value;
    // For saturation and value 128 is the neutral level: 128 * 128 * 64 is 1048576, which is 1.0
    // in 12.20, and 128 * 128 * 20 is 327680, the 5/16 named below. Index 0 stands for no table
    // colour and shows the base hue.
    int h = baseHue, s = 128, v = 128;
    if (table != nullptr && index > 0 && index < count) {
        h = table[index].hue;
        s = table[index].saturation;
        v = table[index].value;
    }
    // 12.20 fixed point; the value is damped to 5/16 so the swatch reads as a
    // darkened sample beside the bright menu text.
    Create_HSVToRGB(int32_t(h) << 20, int32_t(s * baseSaturation * 64), int32_t(v * baseValue * 20), &swatch[0],
                    &swatch[1], &swatch[2]);
}

void ColorMenuItem::GetHSV(int* hue, int* saturation, int* value)
{
    ASSERT_HERE(hue != nullptr, "No pointer to H");
    ASSERT_HERE(saturation != nullptr, "No pointer to S");
    ASSERT_HERE(value != nullptr, "No pointer to V");
    // Index 0 reports -1 for all three, which tells the caller that no table colour is chosen.
    const bool none = index == 0 || table == nullptr;
    const HSV_VALUE entry = none ? HSV_VALUE{-1, -1, -1} : table[index];
    if (hue != nullptr)
        *hue = entry.hue;
    if (saturation != nullptr)
        *saturation = entry.saturation;
    if (value != nullptr)
        *value = entry.value;
}

// Neither this nor changeValue recomputes the swatch; SetBaseHSV has to be called for the new
// colour to show.
void ColorMenuItem::SetIndex(int n)
{
    const bool inRange = n >= 0 && n < count;
    ASSERT_HERE(inRange, "Val is out of range");
    if (inRange)
        index = n;
}

void ColorMenuItem::changeValue(int direction)
{
    if (direction == 0)
        index--;
    else if (direction == 1)
        index++;
    // The index wraps at both ends: with 5 entries, stepping back from 0 gives 4 and stepping on
    // from 4 gives 0.
    if (index < 0)
        index = count - 1;
    else if (index >= count)
        index = 0;
}

void ColorMenuItem::draw()
{
    Draw_SetArea(0, 0, 512, SCREENHEIGHT, false);
    if (selectable)
        Draw_Rect(x + 120, y, 80, 8, swatch[0], swatch[1], swatch[2]);
    TextMenuItem::draw();
    // blink counts down from 30 on every draw, highlighted or not. The arrows show from 30 to 16
    // and are hidden from 15 to 1, which is 15 draws each.
    if (highlighted && blink > 15) {
        if (leftArrow != nullptr)
            leftArrow->draw(x + 114, y + height / 2, 0);
        if (rightArrow != nullptr)
            rightArrow->draw(x + 206, y + height / 2, 0);
    }
    if (--blink <= 0)
        blink = 30;
    Draw_SetArea(0, 0, 512, SCREENHEIGHT, false);
}
