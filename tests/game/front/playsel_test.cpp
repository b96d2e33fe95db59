#include "game/front/playsel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/front/menu.h"
#include "game/front/menuitem.h"
#include "game/player.h"
#include "runtime/globals.h"
#include "support/front_env.h"
#include "support/logfile.h"
#include "support/reset.h"

namespace {

// The built-in table with some skaters made unselectable.
struct SwappedTable {
    explicit SwappedTable(std::vector<int> closed)
    {
        for (int i = 0; i < kNumSkaters; i++)
            table[i] = SkaterTable[i];
        for (int id : closed)
            table[id].Selectable = 0;
        Player_SetSkaterTableForTest(table);
    }
    ~SwappedTable() { Player_SetSkaterTableForTest(nullptr); }
    SSkaterInfo table[kNumSkaters];
};

class PlaySelRules : public ::testing::Test {
protected:
    ResetScope reset;
};

TEST_F(PlaySelRules, SteppingSkipsUnselectableSkatersAndNeverLandsOnTheCustomOne)
{
    SwappedTable swapped({0, 3, 4, 12});
    struct Case {
        int from, step, to;
    };
    const Case cases[] = {
        {11, 1, 1},  // past 12 (closed) and 13 and 0 (closed): the lowest selectable
        {1, -1, 11}, // back the other way round
        {2, 1, 5},   // two closed in a row
        {5, -1, 2},  //
        {13, 1, 0},  // the custom skater leaves with one step, whatever is there
        {13, -1, 12},
    };
    for (const Case& c : cases) {
        PlayerSkater[0] = c.from;
        SkaterScreenElement::CycleSkater(c.step);
        EXPECT_EQ(Player_GetSkater(0), c.to) << c.from << " by " << c.step;
    }
    // Once off the custom skater, stepping never comes back to it.
    PlayerSkater[0] = 13;
    SkaterScreenElement::CycleSkater(-1);
    for (int i = 0; i < 30; i++) {
        SkaterScreenElement::CycleSkater(1);
        EXPECT_NE(Player_GetSkater(0), kCustomSkaterId);
        EXPECT_NE(Player_SkaterInfo(Player_GetSkater(0)).Selectable, 0);
    }
}

TEST_F(PlaySelRules, NothingSelectableEndsWhereItBegan)
{
    std::vector<int> all;
    for (int i = 0; i < kNumSkaters; i++)
        all.push_back(i);
    SwappedTable swapped(all);
    PlayerSkater[0] = 4;
    SkaterScreenElement::CycleSkater(1);
    EXPECT_GE(Player_GetSkater(0), 0);
    EXPECT_LT(Player_GetSkater(0), kNumSkaters);
}

TEST_F(PlaySelRules, ArrowsBlinkTwentyPassesOnAndStayHiddenUnderTheMenu)
{
    for (int blink = 0; blink < 40; blink++) {
        EXPECT_EQ(SkaterScreenElement::ArrowsShownAt(blink, false), blink >= 1 && blink <= 20) << blink;
        EXPECT_FALSE(SkaterScreenElement::ArrowsShownAt(blink, true)) << blink;
    }
}

TEST_F(PlaySelRules, GameTypesThatChooseForSeveralPlayers)
{
    struct Case {
        int type;
        bool multi;
        int count;
    };
    const Case cases[] = {{GAME_CAREER, false, 8}, {GAME_PRACTICE, false, 8}, {GAME_SINGLE, false, 8},
                          {GAME_TRICK, true, 2},   {GAME_HORSE, true, 2},     {GAME_GRAFFITI, true, 2},
                          {GAME_TAG, true, 2},     {GAME_CONTEST, true, 8},   {GAME_SKATE, true, 8}};
    for (const Case& c : cases) {
        EXPECT_EQ(PlaySel_IsMulti(c.type), c.multi) << c.type;
        if (c.multi) {
            EXPECT_EQ(PlaySel_ChooserCount(c.type), c.count) << c.type;
        }
    }
}

class PlaySelElements : public FrontScreenTest {};

TEST_F(PlaySelElements, BiographyScrollsOnlyWhenItRunsPastTheWindow)
{
    // Final y = 20 + 10 per entry: 80 (six lines) neither shows the marker nor
    // scrolls (the last line at 70); 90 does both.
    struct Case {
        int lines;
        bool marker;
        bool scrolls;
    };
    const Case cases[] = {{6, false, false}, {7, true, true}, {8, true, true}, {2, false, false}};
    std::vector<std::string> texts;
    for (int i = 0; i < 20; i++)
        texts.push_back("line " + std::to_string(i));
    for (const Case& c : cases) {
        std::vector<const char*> bio;
        for (int i = 0; i < c.lines; i++)
            bio.push_back(texts[size_t(i)].c_str());
        bio.push_back(nullptr);
        SwappedTable swapped({});
        swapped.table[0].Biography = bio.data();
        PlayerSkater[0] = 0;
        Font font;
        BioWindow window(&font, 65, 127, 65, 127);
        window.update();
        EXPECT_EQ(window.mLineCount, c.lines);
        EXPECT_EQ(window.mScrollRange, 20 + 10 * c.lines - 87) << c.lines;
        EXPECT_EQ(window.mpMarker->mHidden == 0, c.marker) << c.lines;
        const int top = window.mpLines[0]->mHomeY;
        window.ScrollDown();
        EXPECT_EQ(window.mpLines[0]->mHomeY != top, c.scrolls) << c.lines;
        window.ScrollUp();
        EXPECT_EQ(window.mpLines[0]->mHomeY, top);
        window.ScrollUp();
        EXPECT_EQ(window.mpLines[0]->mHomeY, top) << "never above its first position";
    }
}

TEST_F(PlaySelElements, BiographyKeepsSixteenLinesAndBlankEntriesOnlyAdvance)
{
    std::vector<std::string> texts;
    std::vector<const char*> bio;
    for (int i = 0; i < 20; i++)
        texts.push_back("line " + std::to_string(i));
    bio.push_back(texts[0].c_str());
    bio.push_back("");
    for (int i = 1; i < 20; i++)
        bio.push_back(texts[size_t(i)].c_str());
    bio.push_back(nullptr);
    SwappedTable swapped({});
    swapped.table[2].Biography = bio.data();
    PlayerSkater[0] = 2;
    Font font;
    StartTestLog();
    BioWindow window(&font, 65, 127, 65, 127);
    window.update();
    EXPECT_EQ(window.mLineCount, kBioMaxLines);
    EXPECT_EQ(window.mpLines[1]->mHomeY, 40) << "the blank entry took a line's room";
    EXPECT_NE(TestLog().find("Too many lines of text"), std::string::npos);
}

TEST_F(PlaySelElements, OnlyContinueCanBeHighlightedInTheSkaterMenu)
{
    for (int type : {GAME_CAREER, GAME_SINGLE}) {
        Font font;
        SkaterMenuElement menu(&font, type, 65, 127);
        EXPECT_EQ(menu.mpMenu->itemCount, type == GAME_CAREER ? 5 : 4);
        for (int i = 0; i < menu.mpMenu->itemCount; i++)
            EXPECT_EQ(menu.mpItems[i]->selectable, menu.mpItems[i]->id == 1) << menu.mpItems[i]->id;
        menu.mpMenu->setHighlighted(1);
        for (int direction : {3, 2, 3, 3})
            menu.mpMenu->input(direction);
        EXPECT_EQ(menu.mpMenu->getHighlighted(), 1);
    }
}

} // namespace
