// Menu items: option cycling, the number item's held-button repeat and
// clamp, the highlight pop, the blinking arrows, the stat bar's purchases and
// its clipped parts, and the text buffers that never overflow.
#include "game/front/menuitem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "game/career.h"
#include "support/careerblock.h"
#include "support/menuwidgets_env.h"

namespace {

// Drives menu items directly, with no menu around them. A test builds an item on the shared
// props_, sends it highlights, presses, repeats or draws, then reads back its fields, the overlay
// records and the font. The items share that font and leave their scale and colour in it, so after
// a draw its mScale (4096 normal, 4900 highlighted) tells how the item was printed. Widths are
// measured at the font's current scale too, so a test has to set or check the scale before it
// measures.
class MenuItems : public MenuWidgetTest {
protected:
    // Draws the item into a fresh overlay and answers how many records it added.
    static int RecordsDrawn(MenuItem& item)
    {
        // The count starts after the flip and only the difference is returned, so records already
        // in the overlay don't matter. The draw is a real one: it uses up a step of the pop and
        // leaves the font changed, which callers go on to read.
        Db_FlipClear();
        const size_t before = OverlayRecords().size();
        item.draw();
        return int(OverlayRecords().size() - before);
    }
};

} // namespace

TEST_F(MenuItems, OptionItemCyclesThroughItsChoicesWhileHighlighted)
{
    // Entry 0 is the label, so the value runs from 1 to 3 and never rests on 0.
    const char* entries[] = {"LABEL", "A", "B", "C"};
    struct Case {
        const char* name;
        int start;
        std::vector<int> presses; // 0 left, 1 right
        std::vector<int> values;
    };
    // Both ends wrap past the label: right from 3 gives 1, and left from 1 gives 3.
    const Case cases[] = {
        {"right from 1", 1, {1, 1, 1}, {2, 3, 1}},
        {"left from 1", 1, {0}, {3}},
        {"left from 3, then right", 3, {0, 0, 1}, {2, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OptionMenuItem item(7, &props_, entries, 4, c.start);
        item.setHighlighted(true);
        std::vector<int> values;
        for (int d : c.presses) {
            item.changeValue(d);
            values.push_back(item.value);
        }
        EXPECT_EQ(values, c.values);
        // The last value of the case must survive a press to the right once the highlight is gone.
        item.setHighlighted(false);
        item.changeValue(1);
        EXPECT_EQ(item.value, c.values.back()) << "not highlighted: no change";
    }
    OptionMenuItem item(7, &props_, entries, 4, 1);
    // Each entry but the last is stored with a blank added, which is why the widths below are
    // summed over "LABEL ", "A ", "B " and "C".
    EXPECT_STREQ(item.entries[0], "LABEL ");
    EXPECT_STREQ(item.entries[3], "C") << "no blank after the last";
    // getWidth answers for the current scale, so the highlighted one is set before summing.
    props_.font.mScale = 4900;
    int width = 0;
    for (const char* e : {"LABEL ", "A ", "B ", "C"})
        width += props_.font.getWidth(e);
    EXPECT_EQ(item.width, width) << "the entries side by side at the highlighted size";

    // Room for six entries: more are reported and left out.
    const char* many[] = {"L", "1", "2", "3", "4", "5", "6", "7"};
    // Eight are offered. The label and "1" to "5" fill the six places, so "6" and "7" are dropped.
    OptionMenuItem full(8, &props_, many, 8, 1);
    EXPECT_EQ(full.entryCount, 6);
    EXPECT_STREQ(full.entries[5], "5");
    EXPECT_NE(TestLog().find("Too many entries for an option item"), std::string::npos);
}

TEST_F(MenuItems, NumberItemStepsAtOnceThenAfterSixteenFramesThenEveryFourAndStaysInRange)
{
    struct Case {
        const char* name;
        int start, minimum, maximum;
        // A pointer to member lets the table choose the held button, so one loop serves both
        // directions.
        SButton SControl::*held;
        std::vector<int> numbers; // after frames 1, 16, 17, 20, 21, 25 and 40
    };
    // In the first row the press makes 51 on frame 1. The repeat then steps on frames 17, 21, 25,
    // 29, 33 and 37, which gives 52 to 57, so frame 40 still shows 57. In the last row 3 goes to
    // 2, then to 1 on frame 17, and the later repeats change nothing.
    const Case cases[] = {
        {"right held", 50, 0, 99, &SControl::Right, {51, 51, 52, 52, 53, 54, 57}},
        {"left held", 50, 0, 99, &SControl::Left, {49, 49, 48, 48, 47, 46, 43}},
        {"right held at the maximum", 98, 0, 99, &SControl::Right, {99, 99, 99, 99, 99, 99, 99}},
        {"left held to the minimum", 3, 1, 9, &SControl::Left, {2, 2, 1, 1, 1, 1, 1}},
    };
    const std::vector<int> sampled = {1, 16, 17, 20, 21, 25, 40};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A button stays down for its whole case, so without this the left case would start with
        // right still held.
        Pad_ClearAll();
        NumberMenuItem item(3, "LEVEL", c.start, c.minimum, c.maximum, 80, &props_, &props_, nullptr, nullptr);
        EXPECT_EQ(std::string(item.columnText[1]), std::to_string(c.start));
        item.setHighlighted(true);
        (Pad[0].*c.held).IsDown = 1;
        std::vector<int> numbers;
        for (int frame = 1; frame <= 40; frame++) {
            // The screen's order: the repeat, then the press of this frame.
            item.autoRepeat();
            // Only frame 1 carries a press; any later step must come from autoRepeat reading
            // IsDown.
            if (frame == 1)
                item.changeValue(c.held == &SControl::Left ? 0 : 1);
            ASSERT_GE(item.getValue(), c.minimum);
            ASSERT_LE(item.getValue(), c.maximum);
            // Column 1 holds the number as text and has to be rewritten with every step, or the
            // screen would lag behind the value.
            ASSERT_EQ(std::string(item.columnText[1]), std::to_string(item.getValue())) << "frame " << frame;
            if (std::find(sampled.begin(), sampled.end(), frame) != sampled.end())
                numbers.push_back(item.getValue());
        }
        EXPECT_EQ(numbers, c.numbers);
    }
}

TEST_F(MenuItems, APoppedItemIsBackToItsNormalSizeFourDrawsLater)
{
    TextMenuItem item(1, "GO", &props_);
    item.setHighlighted(true);
    // The pop is armed by hand through its two fields, so the test doesn't depend on what would
    // normally start it.
    item.popEnabled = 1;
    item.popCount = 4;
    std::vector<int> scales, counts;
    for (int draw = 0; draw < 6; draw++) {
        RecordsDrawn(item);
        scales.push_back(props_.font.mScale);
        counts.push_back(item.popCount);
    }
    // The scale is 4096 plus 201 for each count left before the draw, since (4900 - 4096) / 4 =
    // 201. A count of 4 gives 4900, 3 gives 4699, and 0 gives the normal 4096.
    EXPECT_EQ(scales, (std::vector<int>{4900, 4699, 4498, 4297, 4096, 4096}));
    // The count drops after the scale is chosen and stops at 0, so further draws stay at the
    // normal size.
    EXPECT_EQ(counts, (std::vector<int>{3, 2, 1, 0, 0, 0}));
    EXPECT_EQ((std::vector<int>{props_.font.mR, props_.font.mG, props_.font.mB}), (std::vector<int>{182, 132, 36}))
        << "still in the highlighted colour";
    item.popEnabled = 0;
    RecordsDrawn(item);
    EXPECT_EQ(props_.font.mScale, 4900) << "no pop: the highlighted size";
}

TEST_F(MenuItems, ColumnArrowsShowOnlyInTheSecondHalfOfEachSecondWhileHighlighted)
{
    Sprite2* left = Picture("left.bmp", 8, 8, 0xFF0000);
    Sprite2* right = Picture("right.bmp", 8, 8, 0x00FF00);
    ColumnTextMenuItem item(1, "SPEED", &props_, 2, left, right);
    item.setColumn("42", 1, 60, nullptr);
    item.setPosition(100, 50);
    item.setHighlighted(true);
    // The baseline is drawn unhighlighted at vblank 45, a moment when a highlighted item would
    // show its arrows. It therefore counts the item's own records alone. The highlight is put back
    // before the cases run.
    const int plain = [&] {
        item.setHighlighted(false);
        GameVblanks.store(45);
        const int n = RecordsDrawn(item);
        item.setHighlighted(true);
        return n;
    }();
    struct Case {
        int vblanks;
        bool arrows;
    };
    // The arrows show when the vblank count modulo 60 is above 30: 30 and 90 are still dark, 31
    // and 91 are lit, and 60 starts again at 0.
    const Case cases[] = {{0, false}, {30, false}, {31, true}, {59, true}, {60, false}, {90, false}, {91, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vblanks);
        GameVblanks.store(c.vblanks);
        EXPECT_EQ(RecordsDrawn(item), plain + (c.arrows ? 2 : 0));
    }
    // Left-aligned: the arrows bracket column 1.
    GameVblanks.store(45);
    // Drawn once more at a lit moment, so that the records and the font scale read below belong to
    // a draw with arrows.
    RecordsDrawn(item);
    const int w = props_.font.getWidth("42");
    // The width w was taken at whatever scale the draw left behind. If that weren't the
    // highlighted one, the right arrow's expected place would be wrong.
    ASSERT_EQ(props_.font.mScale, 4900) << "measured as printed: highlighted";
    const std::vector<P_TAG*> records = OverlayRecords();
    // The casts rely on the two arrows being the first records met, the right one before the left.
    const auto* r = reinterpret_cast<const POLY_FT4*>(records[0]);
    const auto* l = reinterpret_cast<const POLY_FT4*>(records[1]);
    // The item stands at 100 and column 1 at 60 within it. The left arrow is 10 before the text,
    // at 150, and the right one 10 after its end, at 170 + w, both before screen scaling.
    EXPECT_EQ(l->x0, Draw_ScaleX(100 + 60 - 10));
    EXPECT_EQ(r->x0, Draw_ScaleX(100 + 60 + w + 10));
}

TEST_F(MenuItems, LeftOrRightOnAPlainTextItemOnlyLogsTheHighlight)
{
    TextMenuItem item(4, "PLAIN", &props_);
    item.setHighlighted(true);
    item.changeValue(0);
    item.changeValue(1);
    // One line for each of the two presses; the value and the text don't move.
    EXPECT_EQ(Occurrences(TestLog(), "Highlighted is 1\n"), 2);
    EXPECT_EQ(item.value, 0);
    EXPECT_STREQ(item.text, "PLAIN");
}

TEST_F(MenuItems, ATextItemKeepsTheBoxOfItsHighlightedSize)
{
    TextMenuItem item(1, "CONTINUE", &props_);
    HeadingMenuItem heading(-1, "CONTINUE", &props_);
    // Both boxes are expected at the highlighted scale although neither item is highlighted, so a
    // layout needn't shift when the highlight moves.
    props_.font.mScale = 4900;
    const int wide = props_.font.getWidth("CONTINUE");
    const int high = props_.font.getHeight("CONTINUE");
    props_.font.mScale = 4096;
    // Guards the test itself: if both scales gave the same width, the checks below would prove
    // nothing.
    ASSERT_GT(wide, props_.font.getWidth("CONTINUE"));
    EXPECT_EQ(item.width, wide);
    EXPECT_EQ(item.height, high);
    RecordsDrawn(item);
    EXPECT_EQ(props_.font.mScale, 4096) << "drawn at the normal size";
    EXPECT_EQ((std::vector<int>{props_.font.mR, props_.font.mG, props_.font.mB}), (std::vector<int>{122, 122, 122}));
    EXPECT_EQ(item.width, wide) << "the box stays";
    EXPECT_TRUE(item.selectable);
    EXPECT_FALSE(heading.selectable);
    // Multiplied before it is divided, so an odd height is rounded down only at the end: 9 would
    // give 27 / 2 = 13.
    EXPECT_EQ(heading.height, high * 3 / 2);
}

TEST_F(MenuItems, OverLongTextsAreCutAndBadColumnsAreNotWritten)
{
    const std::string longText(40, 'W');
    TextMenuItem item(1, longText.c_str(), &props_);
    // 31 characters are kept and the terminator follows them.
    EXPECT_EQ(std::string(item.text), longText.substr(0, 31));
    EXPECT_NE(TestLog().find("String too long for menu"), std::string::npos);

    ColumnTextMenuItem columns(2, "NAME", &props_, 2, nullptr, nullptr);
    struct Case {
        const char* name;
        int column;
        bool written;
        const char* report;
    };
    // The item has two columns but storage for four. Column 3 is past the count yet inside the
    // storage, so it is written as well as reported, while 4 and -1 lie outside and must write
    // nothing.
    const Case cases[] = {
        {"column 1", 1, true, nullptr},
        {"column 3, past the count: written, reported", 3, true, "Invalid column"},
        {"column 4", 4, false, "Invalid column"},
        {"column -1", -1, false, "Invalid column"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartTestLog();
        // A whole copy of the item, so that the comparison after a refused column covers every
        // column's text and position and not just one.
        const ColumnTextMenuItem before = columns;
        columns.setColumn(longText.c_str(), c.column, 33, nullptr);
        if (c.written) {
            EXPECT_EQ(std::string(columns.columnText[c.column]), longText.substr(0, 31));
            EXPECT_EQ(columns.columnX[c.column], 33);
        } else {
            EXPECT_EQ(std::memcmp(columns.columnText, before.columnText, sizeof columns.columnText), 0);
            EXPECT_EQ(std::memcmp(columns.columnX, before.columnX, sizeof columns.columnX), 0);
        }
        // The length is reported even when the column is refused, so both messages can come from
        // one call.
        EXPECT_NE(TestLog().find("String too long"), std::string::npos);
        if (c.report != nullptr)
            EXPECT_NE(TestLog().find(c.report), std::string::npos);
        else
            EXPECT_EQ(TestLog().find("Invalid column"), std::string::npos);
    }
    EXPECT_EQ(std::string(columns.text), "NAME") << "the item's own text is untouched";

    // Four columns at the most are drawn, whatever count is asked for.
    StartTestLog();
    ColumnTextMenuItem wide(3, "WIDE", &props_, 9, nullptr, nullptr);
    EXPECT_EQ(wide.columnCount, 4);
    EXPECT_NE(TestLog().find("Bad column count"), std::string::npos);
    // None of its extra columns was ever set, and the draw still has to work with all four.
    EXPECT_GT(RecordsDrawn(wide), 0);
}

TEST_F(MenuItems, AStatItemMovesOnlyWhenThePointIsBoughtOrSold)
{
    Sprite2* dots = Picture("dots.bmp", 120, 8, 0xFFFFFF);
    struct Case {
        const char* name;
        int stat;      // of stat 2 before
        // A negative shortage is a surplus: -1000 gives the price plus 1000, so the stat at 10 is
        // refused for its limit and not for want of cash.
        int cashShort; // cash = the price minus this
        int press;     // 0 left, 1 right
        int value;     // the item's value after
        int statAfter; // stat 2 after
    };
    const Case cases[] = {
        {"bought", 5, 0, 1, 6, 6},
        {"too little cash", 5, 1, 1, 5, 5},
        {"stat at 10", 10, -1000, 1, 10, 10},
        {"left at the starting value", 5, 0, 0, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::CareerBlock block;
        block.magic(kCareerMagic);
        for (int s = 0; s < 10; s++)
            block.stat(0, s, s == 2 ? c.stat : 5);
        // The block is copied straight over the game's career, so each case starts from stats and
        // cash of its own.
        std::memcpy(&CareerSave, block.bytes().data(), sizeof CareerSave);
        SCharacterProgress& p = *Career_GetProgress(0, 0);
        // The item trades with the current progress; this makes sure that p is the record it will
        // change.
        ASSERT_EQ(Career_CurrentProgress(), &p);
        const int price = Career_GetStatPointCost();
        p.Cash = price - c.cashShort;
        StatMenuItem item(2, "OLLIE", &props_, dots, c.stat, nullptr, nullptr);
        item.setHighlighted(true);
        item.changeValue(c.press);
        // The qualified name picks the bar's value, the one that is drawn, and it must agree with
        // the stat in the career.
        EXPECT_EQ(item.LightBar::value, c.value);
        EXPECT_EQ(p.Stats[2], c.statAfter);
        // The price is taken off only when the stat really rose; a refused press leaves the cash
        // exactly as it was.
        EXPECT_EQ(p.Cash, price - c.cashShort - (c.statAfter > c.stat ? price : 0));
    }
    // Bought, then sold back: the cash returns, and selling stops at the start.
    Career_GetProgress(0, 0)->Cash = 10000;
    // Relies on the last case above leaving stat 2 at 5, the start value given here. The presses
    // run 5, 6, 7, 6, 5, and the third left is refused because 5 is where this item began.
    StatMenuItem item(2, "OLLIE", &props_, dots, 5, nullptr, nullptr);
    item.changeValue(1);
    item.changeValue(1);
    item.changeValue(0);
    item.changeValue(0);
    item.changeValue(0);
    EXPECT_EQ(item.LightBar::value, 5);
    EXPECT_EQ(Career_GetProgress(0, 0)->Stats[2], 5);
    EXPECT_EQ(Career_GetProgress(0, 0)->Cash, 10000);
}

TEST_F(MenuItems, ALightBarDrawsItsThreePartsEachInItsOwnClip)
{
    Sprite2* dots = Picture("dots.bmp", 120, 8, 0xFFFFFF);
    LightBar bar(0, dots, 3, 10);
    // The picture is 120 wide for a maximum of 10, so a step is 12 wide. The minimum of 3 ends at
    // 36 and the value of 5 at 60.
    bar.setRange(3, 5);
    EXPECT_EQ(dots->mShaded, 1) << "tinted";
    bar.pulse = 25; // 5 from its end: colour 64 + 64 * 5 / 15
    Db_FlipClear();
    bar.draw(50, 20);
    EXPECT_EQ(bar.pulse, 24);
    // The order the renderer meets them: each clip before its picture, the
    // full screen last.
    struct Expect {
        bool area;
        int x, w, colour;
    };
    // From the right: the empty rest, 60 wide in colour 32; the two steps above the minimum, 24
    // wide in the pulse colour 64 + 21 = 85; and the minimum, 36 wide in 128. The full-screen clip
    // at the end keeps later drawing from being cut.
    const Expect expected[] = {
        {true, 0, 512, 0}, {true, 50 + 60, 60, 0}, {false, 0, 0, 32},  {true, 50 + 36, 24, 0},
        {false, 0, 0, 85}, {true, 50, 36, 0},      {false, 0, 0, 128}, {true, 0, 512, 0},
    };
    const std::vector<P_TAG*> records = OverlayRecords();
    ASSERT_EQ(records.size(), std::size(expected));
    for (size_t i = 0; i < records.size(); i++) {
        SCOPED_TRACE(i);
        if (expected[i].area) {
            // The command word shows that the record is a clip before it is read as a DR_AREA; the
            // assertion stops the test if the order is off.
            ASSERT_EQ(Prim_CommandWord(records[i]), 0xE3000000u);
            const auto* a = reinterpret_cast<const DR_AREA*>(records[i]);
            // The height is the full 240, so the parts are cut from left to right only.
            EXPECT_EQ((std::vector<int>{a->x, a->w, a->h}), (std::vector<int>{expected[i].x, expected[i].w, 240}));
        } else {
            EXPECT_EQ(records[i]->r0, expected[i].colour);
        }
    }
    struct Range {
        int minimum, value;
        int gotMinimum, gotValue;
        const char* report;
    };
    // A value under the minimum is raised to it, so 4 and 1 become 4 and 4. A minimum of 11, above
    // the bar's maximum of 10, is reported but still stored.
    const Range ranges[] = {
        {2, 7, 2, 7, nullptr},
        {4, 1, 4, 4, nullptr},
        {11, 11, 11, 11, "min value is out of range"},
    };
    for (const Range& r : ranges) {
        StartTestLog();
        bar.setRange(r.minimum, r.value);
        EXPECT_EQ(bar.minimum, r.gotMinimum);
        EXPECT_EQ(bar.value, r.gotValue);
        if (r.report != nullptr)
            EXPECT_NE(TestLog().find(r.report), std::string::npos);
        else
            EXPECT_EQ(TestLog().find("out of range"), std::string::npos);
    }
}
