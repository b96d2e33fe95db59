/*
 * Measures, colours and prints the rows of a menu, and turns left and right into changed numbers,
 * options and stat points. The items of one menu share one set of properties, whose font serves as
 * scratch space: each draw sets alignment, scale and colour anew before it prints. Text sizes are
 * taken in the constructors at the highlighted scale, and the menu places items by them. A change
 * alters the stored state, and the next draw shows it.
 */
#include "game/front/menuitem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/career.h"
#include "pc/d3dtimer.h"
#include "pc/pad.h"
#include "render/db.h"
#include "render/image.h"
#include "runtime/debug.h"
#include "runtime/prim.h"

namespace {

// Copies text into a 32-byte buffer; a longer text keeps its first 31
// characters rather than running past the buffer.
void CopyText(char (&dst)[kMenuTextBytes], const char* src)
{
    std::snprintf(dst, sizeof dst, "%s", src != nullptr ? src : "");
}

// Arrows and cursors blink on the game-time counter: shown in the second
// half of every second.
bool BlinkOn() { return GameVblanks.load() % 60 > 30; }

void SetColour(Font& f, const int (&c)[3]) { f.setRGB(c[0], c[1], c[2]); }

} // namespace

int Menu_ScaleBetween(int a, int b, int t, int n)
{
    ASSERT_HERE(t >= 0 && t <= n, "Scale out of range");
    // Multiplies before dividing to keep the fraction: 64 to 128 at 7 of 15 is 64 + 448 / 15 = 93.
    // With n at 0 the end value b is returned, which avoids the division.
    return n != 0 ? a + (b - a) * t / n : b;
}

// ---- MenuItem ----

MenuItem::MenuItem(int itemId) : id(itemId) {}

void MenuItem::setPosition(int px, int py)
{
    x = px;
    y = py;
}

void MenuItem::changeValue(int) { DEBUG_printf("Highlighted is %d\n", int(highlighted)); }

// ---- TextMenuItem ----

TextMenuItem::TextMenuItem(int itemId, const char* t, TextMenuProperties* p) : VMenuItem(itemId), properties(p)
{
    setText(t);
    selectable = true;
    if (p != nullptr) {
        // Measured at the highlighted size, so the box holds the item at its largest.
        p->font.mScale = p->highlightedScale;
        width = p->font.getWidth(text);
        height = p->font.getHeight(text);
    }
}

// Does not measure again: width and height stay those of the constructor's text.
void TextMenuItem::setText(const char* t)
{
    ASSERT_HERE(t == nullptr || std::strlen(t) < kMenuTextBytes, "String too long for menu");
    CopyText(text, t);
}

// Writes to a font other items share, so it has to run right before each print or measurement.
// Being unselectable outranks the highlight.
void TextMenuItem::applyLook(TextMenuProperties* p)
{
    ASSERT_HERE(justification == 0 || justification == 1, "unsupported text justification");
    Font& f = p->font;
    f.mHAlign = justification;
    f.mVAlign = 1;
    f.mScale = p->normalScale;
    if (!selectable) {
        SetColour(f, p->unselectableColour);
    } else if (!highlighted) {
        SetColour(f, p->normalColour);
    } else {
        SetColour(f, p->highlightedColour);
        // popCount runs from 4 down to 0, so the item jumps to full size and shrinks: between 4096
        // and 4900 the scales are 4900, 4699, 4498, 4297 and then 4096. Without pop it keeps the
        // highlighted scale.
        f.mScale =
            popEnabled ? Menu_ScaleBetween(p->normalScale, p->highlightedScale, popCount, 4) : p->highlightedScale;
    }
}

void TextMenuItem::draw()
{
    if (properties == nullptr)
        return;
    applyLook(properties);
    properties->font.print(justification == 1 ? x + width / 2 : x, y + height / 2, text, 0);
    if (popCount > 0)
        popCount--;
}

// ---- ColumnTextMenuItem ----

ColumnTextMenuItem::ColumnTextMenuItem(int itemId, const char* t, TextMenuProperties* p, int columns, Sprite2* left,
                                       Sprite2* right)
    : TextMenuItem(itemId, t, p), leftArrow(left), rightArrow(right)
{
    ASSERT_HERE(columns >= 1 && columns <= 3, "Bad column count");
    // The arrays hold four columns; a larger count would draw past them.
    columnCount = std::clamp(columns, 0, kMenuColumns);
    CopyText(columnText[0], t);
    for (TextMenuProperties*& cp : columnProperties)
        cp = p;
}

void ColumnTextMenuItem::setColumn(const char* t, int column, int cx, TextMenuProperties* p)
{
    ASSERT_HERE(column >= 0 && column < columnCount, "Invalid column");
    ASSERT_HERE(t == nullptr || std::strlen(t) < kMenuTextBytes, "String too long");
    // The report checks against columnCount, this test against the arrays' size: a column between
    // the two is stored but not drawn.
    if (column < 0 || column >= kMenuColumns)
        return;
    CopyText(columnText[column], t);
    columnX[column] = cx;
    columnProperties[column] = p;
}

void ColumnTextMenuItem::draw()
{
    if (properties == nullptr)
        return;
    const bool centred = justification == 1;
    for (int c = 0; c < columnCount; c++) {
        TextMenuProperties* p = columnProperties[c] != nullptr ? columnProperties[c] : properties;
        // The columns share the item's alignment, which their positions assume.
        applyLook(p);
        const int w = p->font.getWidth(columnText[c]);
        // columnX is the text's left edge in both alignments: a centred print is given the middle,
        // w / 2 further right.
        p->font.print(x + columnX[c] + (centred ? w / 2 : 0), y + height / 2, columnText[c], 0);
    }
    // Comes before the return below, so the pop also advances while the arrows are hidden.
    if (popCount > 0)
        popCount--;
    if (!highlighted || !BlinkOn())
        return;
    TextMenuProperties* p = columnProperties[1] != nullptr ? columnProperties[1] : properties;
    const int w = p->font.getWidth(columnText[1]);
    const bool arrowsCentred = p->font.mHAlign == 1;
    const int ay = y + height / 2;
    if (leftArrow != nullptr)
        leftArrow->draw(arrowsCentred ? x + columnX[1] - 10 - w / 2 : x + columnX[1] - 10, ay, 0);
    if (rightArrow != nullptr)
        rightArrow->draw(arrowsCentred ? x + columnX[1] + w / 2 + 10 : x + columnX[1] + w + 10, ay, 0);
}

// ---- NumberMenuItem ----

NumberMenuItem::NumberMenuItem(int itemId, const char* label, int v, int lo, int hi, int numberX,
                               TextMenuProperties* labelProperties, TextMenuProperties* numberProperties, Sprite2* left,
                               Sprite2* right)
    : ColumnTextMenuItem(itemId, label, labelProperties, 2, left, right), number(v), minimum(lo), maximum(hi)
{
    char digits[kMenuTextBytes];
    std::snprintf(digits, sizeof digits, "%d", number);
    setColumn(digits, 1, numberX, numberProperties);
}

void NumberMenuItem::showNumber()
{
    // Both changeValue and autoRepeat end here, so the number is brought back within its limits
    // and the printed digits match it.
    number = std::max(minimum, std::min(number, maximum));
    char digits[kMenuTextBytes];
    std::snprintf(digits, sizeof digits, "%d", number);
    setColumn(digits, 1, columnX[1], columnProperties[1]);
}

void NumberMenuItem::changeValue(int direction)
{
    if (direction == 0) {
        number--;
        // A fresh press restarts the hold delay, so autoRepeat does not step again at once.
        leftRepeat = 15;
    } else if (direction == 1) {
        number++;
        rightRepeat = 15;
    }
    showNumber();
}

void NumberMenuItem::autoRepeat()
{
    if (!highlighted)
        return;
    if (Pad[0].Left.IsDown) {
        if (--leftRepeat < 0) {
            number--;
            leftRepeat = 3;
        }
    } else {
        leftRepeat = 15;
    }
    if (Pad[0].Right.IsDown) {
        if (--rightRepeat < 0) {
            number++;
            rightRepeat = 3;
        }
    } else {
        rightRepeat = 15;
    }
    showNumber();
}

// ---- HeadingMenuItem ----

HeadingMenuItem::HeadingMenuItem(int itemId, const char* t, TextMenuProperties* p) : TextMenuItem(itemId, t, p)
{
    selectable = false;
    // Half as much again leaves room around the heading, 18 becoming 27; the base constructor has
    // measured the text by now.
    height = height * 3 / 2;
}

void HeadingMenuItem::draw()
{
    if (properties == nullptr)
        return;
    ASSERT_HERE(justification == 0 || justification == 1, "unsupported text justification");
    Font& f = properties->font;
    f.mHAlign = justification;
    f.mVAlign = 1;
    f.mScale = properties->normalScale;
    // Set here instead of by applyLook, which would give a heading the unselectable colour.
    SetColour(f, properties->highlightedColour);
    f.print(justification == 1 ? x + width / 2 : x, y + height / 2, text, 0);
}

// ---- OptionMenuItem ----

OptionMenuItem::OptionMenuItem(int itemId, TextMenuProperties* p, const char* const* texts, int count, int chosen)
    : VMenuItem(itemId), properties(p)
{
    ASSERT_HERE(count >= 0 && count <= kOptionEntries, "Too many entries for an option item");
    entryCount = std::clamp(count, 0, kOptionEntries);
    for (int i = 0; i < entryCount; i++) {
        const char* t = texts[i] != nullptr ? texts[i] : "";
        // A blank after every entry but the last separates them on the line.
        std::snprintf(entries[i], sizeof entries[i], i + 1 < entryCount ? "%s " : "%s", t);
    }
    value = chosen;
    selectable = true;
    if (p == nullptr)
        return;
    p->font.mScale = p->highlightedScale;
    for (int i = 0; i < entryCount; i++) {
        width += p->font.getWidth(entries[i]);
        height = std::max(height, p->font.getHeight(entries[i]));
    }
}

void OptionMenuItem::changeValue(int direction)
{
    if (!highlighted)
        return;
    if (direction == 0) {
        // Entry 0, the label, is skipped: with four entries, left from 1 gives 3 and right from 3
        // gives 1.
        if (--value <= 0)
            value = entryCount - 1;
    } else if (direction == 1) {
        if (++value >= entryCount)
            value = 1;
    }
}

void OptionMenuItem::draw()
{
    if (properties == nullptr)
        return;
    TextMenuProperties& p = *properties;
    Font& f = p.font;
    f.mHAlign = 0;
    f.mVAlign = 1;
    f.mScale = highlighted ? p.highlightedScale : p.normalScale;
    int cx = x;
    // width was measured at the highlighted scale, so it is reduced to the normal one for
    // centring: 200 at 4900 is 167 at 4096, giving x + 100 - 83. A highlighted line starts at the
    // same place and grows to the right only. The scale test guards the division.
    if (justification != 0 && !startAtX && p.highlightedScale != 0)
        cx = x + width / 2 - (width * p.normalScale / p.highlightedScale) / 2;
    for (int i = 0; i < entryCount; i++) {
        if (i == 0 || i == value)
            SetColour(f, highlighted ? p.highlightedColour : p.normalColour);
        else
            SetColour(f, p.unselectableColour);
        f.print(cx, y + height / 2, entries[i], 0);
        cx += f.getWidth(entries[i]);
    }
}

// ---- LightBar ----

LightBar::LightBar(int, Sprite2* dotSprite, int v, int hi) : value(v), minimum(v), maximum(hi), dots(dotSprite)
{
    // Tinted, so that the colour of each part of the row shows.
    if (dots != nullptr)
        dots->mShaded = 1;
}

void LightBar::setRange(int lo, int v)
{
    ASSERT_HERE(lo >= 0 && lo <= maximum, "min value is out of range");
    minimum = lo;
    if (v < lo)
        v = lo;
    ASSERT_HERE(v >= 0 && v <= maximum, "value is out of range");
    value = v;
}

void LightBar::stepPulse()
{
    // Runs from 30 down to 1 and round again. StatMenuItem::draw steps it once more after
    // LightBar::draw, so there a round takes 15 draws.
    if (--pulse <= 0)
        pulse = 30;
}

void LightBar::draw(int x, int y)
{
    ASSERT_HERE(dots != nullptr, "No dots sprite");
    if (dots == nullptr)
        return;
    // Later records at the same table place are drawn first: the full screen
    // goes in first so that it is restored after the last part, and each
    // part's clip goes in after its picture.
    Draw_SetArea(0, 0, 512, SCREENHEIGHT, false);
    // A triangle wave: pulse 30 gives 0, 15 gives 15 and 1 gives 1, so the middle part swells and
    // fades without a jump.
    const int d = pulse <= 15 ? pulse : 30 - pulse;
    const struct {
        int from, to, colour;
    } parts[] = {
        {0, minimum, 128},
        {minimum, value, Menu_ScaleBetween(64, 128, d, 15)},
        {value, maximum, 32},
    };
    // Each part prints the whole picture in its own tint and shows a slice of it. With minimum 3,
    // value 5 and maximum 10 the slices are 36, 24 and 60 units wide: steady, pulsing and dim.
    for (const auto& part : parts) {
        dots->mR = dots->mG = dots->mB = uint8_t(part.colour);
        dots->draw(x, y, 0);
        Draw_SetArea(x + 12 * part.from, 0, 12 * (part.to - part.from), SCREENHEIGHT, false);
    }
    stepPulse();
    Draw_SetArea(0, 0, 512, SCREENHEIGHT, false);
}

// ---- StatMenuItem ----

StatMenuItem::StatMenuItem(int itemId, const char* label, TextMenuProperties* p, Sprite2* dotSprite, int v,
                           Sprite2* left, Sprite2* right)
    : LightBar(itemId, dotSprite, v, 10), TextMenuItem(itemId, label, p), leftArrow(left), rightArrow(right)
{}

void StatMenuItem::draw()
{
    LightBar::draw(x + 100, y + 2);
    TextMenuItem::draw();
    // Arrows show for half the pulse and sit 6 units outside the bar: x + 94 before its start at x
    // + 100, and x + 226 after ten dots ending at x + 220.
    if (highlighted && pulse > 15) {
        if (leftArrow != nullptr)
            leftArrow->draw(x + 94, y + height / 2, 0);
        if (rightArrow != nullptr)
            rightArrow->draw(x + 12 * maximum + 106, y + height / 2, 0);
    }
    stepPulse();
    // Linked after the label and arrows, so processed before them: they are drawn on the full
    // screen whatever clip was in force.
    Draw_SetArea(0, 0, 512, SCREENHEIGHT, false);
}

void StatMenuItem::changeValue(int direction)
{
    // Both base classes have a member called value; the bar's is the one that counts points.
    int& points = LightBar::value;
    // Only points above the minimum can be sold, and a buy adds a point only when the career code
    // reports success.
    if (direction == 0 && points > minimum) {
        Career_SellStatPoint(id);
        points--;
    } else if (direction == 1 && Career_BuyStatPoint(id, Career_GetStatPointCost())) {
        points++;
    }
    ASSERT_HERE(points >= minimum && points <= maximum, "value is out of range");
}
