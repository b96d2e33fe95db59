// Name entry: the fresh control, the letter limit, what may be deleted or
// ended, the grid's wrap-around past its empty cell, the blinking cursor, the
// names that fit, and a golden frame of the grid over its dimmed screen.
#include "game/front/namecontrol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/front/menuitem.h"
#include "support/menuwidgets_env.h"

namespace {

// The fixture drives a name control without a running screen. Press goes through the same update
// call the game makes, whose answer is 0 to stay, 1 for an accepted name and 2 for back. Drawn
// turns one draw into a set of glyph positions, so that two draws can be compared.
class NameEntry : public MenuWidgetTest {
protected:
    // Moves the highlight to the cell of that id and presses cross.
    static int Press(NameControl& nc, int cell)
    {
        // A cell's id is its character code, or one of the kNameCell constants for space, delete
        // and END.
        nc.grid->setHighlighted(cell);
        Tap(&SControl::Cross);
        return nc.update(-1);
    }
    // The glyph records of one draw, as (x0, y0).
    static std::set<std::pair<int, int>> Drawn(NameControl& nc)
    {
        // Clearing first keeps the records of an earlier draw out of the result.
        Db_FlipClear();
        nc.draw();
        std::set<std::pair<int, int>> out;
        // The mask drops the two low flag bits of the primitive code, so 0x2C to 0x2F all count as
        // textured quads. Only then is the cast to POLY_FT4 valid.
        for (P_TAG* p : OverlayRecords())
            if ((getcode(p) & 0xFC) == 0x2C) {
                const auto* q = reinterpret_cast<const POLY_FT4*>(p);
                out.insert({q->x0, q->y0});
            }
        return out;
    }
};

} // namespace

TEST_F(NameEntry, AFreshControlShowsEmptyWithEndHighlightedAndEndAcceptsAtOnce)
{
    NameControl nc(mainFont_, 10, 256, 60, 256, 150);
    EXPECT_STREQ(nc.getName(), "EMPTY");
    EXPECT_EQ(nc.grid->getHighlighted(), kNameCellEnd);
    EXPECT_EQ(nc.cursor, 5) << "after the Y";
    EXPECT_EQ(nc.limit, 11);
    // The title is centred on the same x as the name and sits 15 above it: 60 - 15 = 45.
    EXPECT_EQ((std::vector<int>{nc.titleX, nc.titleY}), (std::vector<int>{256, 45}));
    Tap(&SControl::Cross);
    EXPECT_EQ(nc.update(-1), 1);
    EXPECT_EQ(sounds_.ids(), (std::vector<int>{145}));
    EXPECT_NE(TestLog().find("Name selected = [EMPTY]\n"), std::string::npos);
    // The update uses up the cross press, so the next reader of the pad does not act on it again.
    EXPECT_EQ(Pad[0].Cross.Triggered, 0);
    Tap(&SControl::Triangle);
    EXPECT_EQ(nc.update(-1), 2);
    EXPECT_EQ(sounds_.ids().back(), 147);
}

TEST_F(NameEntry, TheEleventhLetterOfATenLetterNameIsRefused)
{
    NameControl nc(mainFont_, 10, 256, 60, 256, 150);
    // Without this the letters would meet the default name EMPTY instead of a blank one.
    nc.setName("");
    for (int i = 0; i < 10; i++)
        ASSERT_EQ(Press(nc, 'A' + i), 0);
    EXPECT_STREQ(nc.getName(), "ABCDEFGHIJ");
    sounds_.played.clear();
    EXPECT_EQ(Press(nc, 'K'), 0);
    EXPECT_EQ(sounds_.ids(), (std::vector<int>{146}));
    EXPECT_STREQ(nc.getName(), "ABCDEFGHIJ");
    // A refused letter leaves the full name intact, and END still accepts it.
    EXPECT_EQ(Press(nc, kNameCellEnd), 1);
}

TEST_F(NameEntry, WhatDeleteSpaceAndEndMayDo)
{
    struct Case {
        const char* name;
        const char* start;
        int cell;
        int answer;
        int sound;
        const char* after;
    };
    // END needs at least one character that is not a blank, but leading blanks are kept in the
    // accepted name. Sound 146 marks a refusal and goes with an unchanged name, while 145 marks a
    // press that took effect.
    const Case cases[] = {
        {"blanks only cannot end", "   ", kNameCellEnd, 0, 146, "   "},
        {"a letter after blanks can", "  Q", kNameCellEnd, 1, 145, "  Q"},
        {"delete on an empty name", "", kNameCellDelete, 0, 146, ""},
        {"delete takes the last", "AB", kNameCellDelete, 0, 145, "A"},
        {"space appends a blank", "AB", kNameCellSpace, 0, 145, "AB "},
        {"a digit", "AB", '7', 0, 145, "AB7"},
        {"end of an empty name", "", kNameCellEnd, 0, 146, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sounds_.played.clear();
        NameControl nc(mainFont_, 10, 256, 60, 256, 150);
        nc.setName(c.start);
        EXPECT_EQ(Press(nc, c.cell), c.answer);
        EXPECT_EQ(sounds_.ids(), (std::vector<int>{c.sound}));
        EXPECT_STREQ(nc.getName(), c.after);
    }
}

TEST_F(NameEntry, TheHighlightWrapsAroundTheGridPastItsEmptyCell)
{
    struct Case {
        const char* name;
        int from, direction, to;
    };
    // Directions are 0 left, 1 right, 2 up, 3 down and -1 none. The grid has eight columns and
    // five rows: A is cell 0, H 7, Y 24, 5 is 31, 6 is 32 and END 38, which leaves cell 39 empty.
    // Moving right from END or down from 5 meets that hole and wraps on, to 6 and to H.
    const Case cases[] = {
        {"right from END", kNameCellEnd, 1, '6'},
        {"down from Y", 'Y', 3, '6'},
        {"down from 5", '5', 3, 'H'},
        {"left from A", 'A', 0, 'H'},
        {"up from A", 'A', 2, '6'},
        {"up from H", 'H', 2, '5'},
        {"left from 6", '6', 0, kNameCellEnd},
        {"down from 6", '6', 3, 'A'},
        {"no direction", 'Q', -1, 'Q'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sounds_.played.clear();
        NameControl nc(mainFont_, 10, 256, 60, 256, 150);
        nc.grid->setHighlighted(c.from);
        EXPECT_EQ(nc.update(c.direction), 0);
        EXPECT_EQ(nc.grid->getHighlighted(), c.to);
        // Only left and right play the move sound here; up and down change the highlight silently.
        const bool sideways = c.direction == 0 || c.direction == 1;
        EXPECT_EQ(sounds_.ids(), sideways ? std::vector<int>{144} : std::vector<int>{});
        const int cell = nc.grid->row * nc.grid->columns + nc.grid->column;
        // The row-major index must be proved in range before it is used on the cells below.
        ASSERT_LT(cell, 40);
        // The newly highlighted cell starts its pop at 4, and a highlight that stays put starts
        // none.
        EXPECT_EQ(nc.grid->cells[cell]->popCount, c.from != c.to ? 4 : 0);
    }
}

TEST_F(NameEntry, OnlyTheCursorsDashBlinks)
{
    NameControl nc(mainFont_, 10, 256, 60, 256, 150);
    nc.setName("AB");
    GameVblanks.store(45);
    // The draw at count 45 has the dash showing and serves as the reference for the counts where
    // it is hidden.
    const std::set<std::pair<int, int>> on = Drawn(nc);
    for (int vblanks : {0, 30, 60, 90}) {
        SCOPED_TRACE(vblanks);
        GameVblanks.store(vblanks);
        const std::set<std::pair<int, int>> off = Drawn(nc);
        std::vector<std::pair<int, int>> missing;
        // Both inputs must be sorted, which std::set guarantees. What remains are the glyphs that
        // vanished with the dash.
        std::set_difference(on.begin(), on.end(), off.begin(), off.end(), std::back_inserter(missing));
        EXPECT_TRUE(std::includes(on.begin(), on.end(), off.begin(), off.end())) << "nothing else appears";
        // The cursor is at place 2, the name row's dashes 10 below it.
        const int x = 256 + 20 * 2 - 10 * 9;
        ASSERT_FALSE(missing.empty());
        for (const auto& [mx, my] : missing) {
            // Ten places 20 apart span 180, so the row begins 90 left of its centre. Place 2 is
            // therefore at 256 + 40 - 90 = 206, and the margins allow for the glyph's own offset
            // and width.
            EXPECT_GE(mx, Draw_ScaleX(x) - 8);
            EXPECT_LE(mx, Draw_ScaleX(x + 10));
            EXPECT_GE(my, Draw_ScaleY(60 + 10) - 16);
        }
    }
}

TEST_F(NameEntry, NamesMustLeaveRoomForTheirTerminator)
{
    struct Case {
        const char* name;
        int maxChars;
        int length;
        bool taken;
        int cursor;
    };
    // A name fits when its length plus the terminator is within the limit of maxChars + 1. The
    // cursor normally stands after the last letter, as 3 does for three, but a full name holds it
    // on the last place: 9 for ten letters. A refused name leaves EMPTY and its cursor at 5.
    const Case cases[] = {
        {"ten of ten", 10, 10, true, 9}, {"eleven of ten", 10, 11, false, 5}, {"31 of 31", 31, 31, true, 30},
        {"32 of 31", 31, 32, false, 5},  {"three of ten", 10, 3, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new log for each case keeps an earlier refusal from being found again.
        StartTestLog();
        NameControl nc(mainFont_, c.maxChars, 256, 60, 256, 150);
        const std::string name(size_t(c.length), 'N');
        nc.setName(name.c_str());
        EXPECT_EQ(std::string(nc.getName()), c.taken ? name : "EMPTY");
        EXPECT_EQ(nc.cursor, c.cursor);
        EXPECT_EQ(TestLog().find("name too long") != std::string::npos, !c.taken);
        if (c.taken && c.length == c.maxChars) {
            // The next letter replaces the last one.
            EXPECT_EQ(Press(nc, 'Z'), 0);
            EXPECT_EQ(std::string(nc.getName()), name.substr(0, name.size() - 1) + "Z");
        }
    }
    StartTestLog();
    NameControl wide(mainFont_, 40, 256, 60, 256, 150);
    EXPECT_NE(TestLog().find("Too many characters allowed in name control"), std::string::npos);
    // The limit is capped at 32 including the terminator, so 40 requested characters become 31
    // usable ones.
    EXPECT_EQ(wide.limit, 32);
}

TEST_F(NameEntry, AGridKeepsItsCellsWithinItsColumnsAndRows)
{
    GridMenu grid(256, 120, 2, 2, 10, 4, 0);
    std::vector<std::unique_ptr<TextMenuItem>> cells;
    // Two columns by two rows give four slots, so the fifth item is turned away. The grid receives
    // bare pointers, while the vector owns all five items, including the refused one.
    for (int i = 0; i < 5; i++) {
        cells.push_back(std::make_unique<TextMenuItem>(i, "X", &props_));
        grid.addItem(cells.back().get());
    }
    EXPECT_EQ(grid.cellCount, 4);
    EXPECT_NE(TestLog().find("Out of menu slots"), std::string::npos);
    for (auto& cell : cells)
        cell->selectable = false;
    grid.arrange();
    EXPECT_NE(TestLog().find("Could not find any selectable items"), std::string::npos);

    // With no cell to land on, a move in either direction must still come to an end and leave the
    // position at the origin.
    GridMenu empty(256, 120, 3, 3, 10, 4, 0);
    empty.input(1);
    empty.input(3);
    EXPECT_EQ(empty.getHighlighted(), -1);
    EXPECT_EQ((std::vector<int>{empty.row, empty.column}), (std::vector<int>{0, 0}));
}

// The control over a yellow screen: the whole screen dimmed, the grid's
// letters, END in gold.
TEST_F(NameEntry, GoldenFrameOfTheGridOverItsDimmedScreen)
{
    NameControl nc(mainFont_, 10, 256, 60, 256, 150);
    nc.setTitle("ENTER NAME", 200, 40);
    // The hash below needs a fixed blink phase, and 45 is a count at which the dash shows.
    GameVblanks.store(45);
    Db_FlipClear();
    nc.draw();
    // Linked last, so drawn first: the screen behind the control.
    Draw_Rect(0, 0, 512, 240, 200, 200, 0);
    showFrame();
    Dump("name_entry");

    // The top five bits hold red, where the undimmed 200 would be 200 / 8 = 25.
    EXPECT_LT(shown(4, 4) >> 11, 25) << "dimmed";
    EXPECT_GT(shown(4, 4) >> 11, 8) << "but still there";
    // The grid: five rows centred on design y 150.
    MenuItem* end = nc.cellItems[38];
    // END is cell 38, row 4 and column 6 of eight. The colour count below means nothing unless it
    // is highlighted.
    ASSERT_TRUE(end->highlighted);
    int gold = 0;
    // Item positions are in design units and must be scaled to screen pixels. Gold means strong
    // red, at least 20 of 31, with blue at 10 or less.
    for (int y = Draw_ScaleY(end->y); y < Draw_ScaleY(end->y + end->height); y++)
        for (int x = Draw_ScaleX(end->x); x < Draw_ScaleX(end->x + end->width); x++)
            gold += (shown(x, y) & 31) <= 10 && (shown(x, y) >> 11) >= 20 ? 1 : 0;
    EXPECT_GT(gold, 10) << "END in the highlighted colour";
    // The hash covers the frame as a whole, so an intended change to the drawing needs a new
    // value, which the failure message prints in hex.
    EXPECT_EQ(frameHash(), 0xfadd183du) << std::hex << frameHash();
}
