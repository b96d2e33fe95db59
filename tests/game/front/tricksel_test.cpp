/*
 * Tests the trick selection screen on a trick file and a career record built for each test. The
 * row tests call the table functions directly. The others construct a TrickSelScreen, set a menu's
 * highlight, mark a pad button as triggered and call HandleInput, then read the screen's state,
 * its item texts and the record. The fixture has to write the trick file and free the record's
 * slots before a screen is constructed, since the expected prices and slots come from there. A
 * screen keeps its state between choices, so a later one starts from the list the earlier one
 * ended on.
 */
#include "game/front/tricksel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "game/career.h"
#include "game/custom/createui.h"
#include "game/front/menu.h"
#include "game/front/menuitem.h"
#include "game/player.h"
#include "pc/pad.h"
#include "support/front_env.h"
#include "support/logfile.h"
#include "support/storefiles.h"
#include "support/trickfile.h"
#include "world/skater/trick.h"
#include "world/skater/trickdb.h"
#include "world/spool.h"

using namespace fixture;

namespace {

// Button codes as the key combinations store them. Counting starts at 1, so 0 can fill an unused
// place of a combination; G comes out as 9, K as 10 and Gr as 12.
enum : int { U = 1, D, L, R, UL, UR, DL, DR, G, K, J, Gr };

TEST(TrickSelRows, TheBuiltInTablesGiveEachCategoryItsRows)
{
    struct Case {
        int category;
        int rows;
        int first; // the first row's index in its table
    };
    // A row's index in its table is not its place in the list: the first kick row is index 6, the
    // first grab row index 10.
    const Case cases[] = {{TRICKCAT_KICK, 12, 6},
                          {TRICKCAT_GRAB, 12, 10},
                          {TRICKCAT_GRIND, 2, 4},
                          {TRICKCAT_LIP, 4, 0},
                          {TRICKCAT_SPECIAL, 30, 0}};
    for (const Case& c : cases) {
        int rows[96];
        const int n = TrickSel_CategoryRows(c.category, rows, 96);
        EXPECT_EQ(n, c.rows) << c.category;
        EXPECT_EQ(rows[0], c.first) << c.category;
    }
}

TEST(TrickSelRows, ACombinationReadsAsSymbolLettersWithTheMarkBeforeTheLast)
{
    struct Case {
        SComboRecord combo;
        const char* text;
    };
    // Each button gives its letter and a blank, and the mark M goes in before the last one: R, R,
    // K reads F, F, M, D. A code without a letter still takes its two characters, so 0 and 13
    // leave two blanks, the mark and three blanks.
    const Case cases[] = {
        {{2, {U, Gr, 0}, 0, 0}, "G M A "},
        {{3, {R, R, K}, 0, 0}, "F F M D "},
        {{3, {UL, DR, G}, 0, 0}, "I L M B "},
        {{2, {0, 13, 0}, 0, 0}, "  M   "}, // codes outside 1..12 are blanks
    };
    for (const Case& c : cases) {
        char text[32];
        TrickSel_ComboText(c.combo, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

// Makes a script that sets its name and its cost and then exits. Key entries refer to it by the
// label, while the screen shows the name.
TrickAsm Named(const std::string& label, const std::string& name, int cost)
{
    TrickAsm s;
    s.label(label).op(TRICK_SET_NAME, {name}).op(TRICK_COST, {cost}).op(TRICK_EXIT);
    return s;
}

class TrickSelTest : public FrontScreenTest {
protected:
    void SetUp() override
    {
        FrontScreenTest::SetUp();
        Spool_Init();
        Career_New();
        WriteShopFiles(dir_, {}, 8, 8);
        TrickFile f;
        f.scripts(Named("kick", "Kickflip", 0));
        f.scripts(Named("heel", "Heelflip", 300));
        f.scripts(Named("melon", "Melon", 200));
        std::vector<TrickKey> keys = {
            {{L, K}, At{"kick"}, 0x14}, {{R, K}, At{"heel"}, 0x14}, {{U, G}, At{"melon"}, 0x14}};
        // Seven specials are more than the five a skater can have assigned, so a sixth can be
        // tried. They all share one combination in the file; the row a special goes to is chosen
        // by the test.
        for (int i = 0; i < 7; i++) {
            const std::string label = "sp" + std::to_string(i);
            f.scripts(Named(label, "special " + std::to_string(i), 500));
            keys.push_back({{R, L, K}, At{label}, 0x8032});
        }
        f.keys(kAllTricksEntry, keys);
        writeData("tricks.bin", f.bytes());
        // The layout gives the key value of each label, which is how the tests find a trick's menu
        // item.
        layout_ = f.layout();
        // Has to agree with the skater number in record(), or the screen would work on another
        // record than the one the tests read.
        PlayerSkater[0] = 4;
        record()->Cash = 1000;
        // No trick file at the career's start: every slot free.
        std::fill(std::begin(record()->AssignedTricks), std::end(record()->AssignedTricks), uint8_t(255));
        std::fill(std::begin(record()->SpecialTricks), std::end(record()->SpecialTricks), uint8_t(255));
        std::fill(std::begin(record()->SpecialKeys), std::end(record()->SpecialKeys), uint8_t(255));
    }
    void TearDown() override
    {
        Spool_ClearAll();
        FrontScreenTest::TearDown();
    }
    static SCharacterProgress* record() { return Career_GetProgress(4, 0); }
    // A label the trick file does not have makes at() throw, so a misspelt one fails the test at
    // once.
    int key(const std::string& label) const { return layout_.labels.at(label); }
    // Cross on the category, the row and the trick, as the player would.
    static void choose(TrickSelScreen& s, int categoryId, int row, int trickKey)
    {
        // Only a screen still on the category menu uses categoryId. After a finished choice the
        // screen is back on the combination list of the same category, and a further call goes
        // straight to the row.
        if (s.mState == TrickSelScreen::kCategoryMenu) {
            s.mpCategoryMenu->setHighlighted(categoryId);
            Pad[0].Cross.Triggered = 1;
            ASSERT_EQ(s.HandleInput(), 0);
        }
        // A failed ASSERT leaves only this helper, not the calling test, so the callers check the
        // state or its results themselves.
        ASSERT_EQ(s.mState, TrickSelScreen::kComboList);
        s.mpComboMenu->setHighlighted(row);
        Pad[0].Cross.Triggered = 1;
        s.HandleInput();
        ASSERT_EQ(s.mState, TrickSelScreen::kTrickList);
        // Which tricks can be selected depends on the row just chosen, so the rows are refreshed
        // before the highlight is put on a trick.
        s.refreshRows();
        s.mpTrickMenu->setHighlighted(trickKey);
        Pad[0].Cross.Triggered = 1;
        s.HandleInput();
    }
    // Returns null when no item carries the key, so a test unsure of an item has to compare with
    // null before it reads the item's texts.
    static const ColumnTextMenuItem* trickItem(const TrickSelScreen& s, int trickKey)
    {
        for (int i = 0; i < s.mTrickCount; i++)
            if (s.mpTrickItems[i]->id == trickKey)
                return static_cast<const ColumnTextMenuItem*>(s.mpTrickItems[i]);
        return nullptr;
    }
    TrickLayout layout_;
};

TEST_F(TrickSelTest, ASixthSpecialIsRefusedUntilOneIsRemoved)
{
    TrickSelScreen screen;
    // Given outright so that no choice raises the buy question: the 1000 of cash would pay for
    // only two at 500 each.
    for (int i = 0; i < 7; i++)
        Career_GiveTrick(record(), screen.mpTrickDB->GetIndex(key("sp" + std::to_string(i))));
    StartTestLog();
    // Rows 10 to 19 end with button 10: the specials that do not end in a grind.
    for (int i = 0; i < 5; i++) {
        choose(screen, 8, 10 + i, key("sp" + std::to_string(i)));
        EXPECT_EQ(screen.mState, TrickSelScreen::kComboList);
    }
    EXPECT_EQ(Occurrences(TestLog(), "added special"), 5);
    // Rows 10 to 14 now hold the five places, so this choice must leave no entry for row 15 in the
    // record.
    choose(screen, 8, 15, key("sp5"));
    EXPECT_NE(TestLog().find("too many specials\n"), std::string::npos);
    for (uint8_t k : record()->SpecialKeys)
        EXPECT_NE(k, 15);
    // Removing row 12's frees its slot.
    choose(screen, 8, 12, -1);
    EXPECT_EQ(screen.mState, TrickSelScreen::kComboList);
    // A fresh log, since the five earlier "added special" lines would satisfy the search below.
    StartTestLog();
    choose(screen, 8, 15, key("sp5"));
    EXPECT_NE(TestLog().find("added special"), std::string::npos);
    screen.refreshRows();
    const auto* row15 = static_cast<ColumnTextMenuItem*>(screen.mpComboItems[15]);
    EXPECT_STREQ(row15->columnText[1], "special 5");
    const auto* row12 = static_cast<ColumnTextMenuItem*>(screen.mpComboItems[12]);
    EXPECT_STREQ(row12->columnText[1], "Unassigned");
}

TEST_F(TrickSelTest, SpecialsAreSelectableOnlyForRowsOfTheirEnding)
{
    TrickSelScreen screen;
    screen.mpCategoryMenu->setHighlighted(8);
    Pad[0].Cross.Triggered = 1;
    screen.HandleInput();
    for (int row : {3, 10, 25}) {
        screen.mpComboMenu->setHighlighted(row);
        // Set directly instead of by a press, so that one screen can be taken through all three
        // rows. Row 10 is the first that takes these specials.
        screen.mState = TrickSelScreen::kTrickList;
        screen.refreshRows();
        // The fixture's specials do not end in a grind: rows 0..9, which end
        // with button 12, do not take them.
        EXPECT_EQ(trickItem(screen, key("sp0"))->selectable, row >= 10) << row;
        EXPECT_TRUE(screen.mpTrickItems[0]->selectable) << "removing always is";
    }
}

TEST_F(TrickSelTest, BuyingATrickAsksThenRebuildsBothListsAsAvailable)
{
    TrickSelScreen screen;
    choose(screen, 4, 6, key("heel"));
    ASSERT_EQ(screen.mState, TrickSelScreen::kBuyQuestion);
    ASSERT_NE(screen.mpDialog, nullptr);
    EXPECT_STREQ(screen.mpDialog->mText, "spend $300 on heelflip?");
    EXPECT_STREQ(trickItem(screen, key("heel"))->columnText[1], "$300");
    EXPECT_STREQ(trickItem(screen, key("kick"))->columnText[1], "AVAILABLE") << "free";
    ASSERT_NE(trickItem(screen, key("melon")), nullptr) << "the flip list lists grabs too";
    // Up and then Cross accepts the question; the price of 300 comes off the 1000, which leaves
    // 700.
    Pad[0].Up.Triggered = 1;
    screen.HandleInput();
    Pad[0].Cross.Triggered = 1;
    screen.HandleInput();
    EXPECT_EQ(screen.mState, TrickSelScreen::kComboList);
    EXPECT_EQ(screen.mpDialog, nullptr);
    EXPECT_EQ(record()->Cash, 700);
    // The menu knows a trick by its key, the career record by its index in the trick database, so
    // the key is converted before comparing.
    const int index = screen.mpTrickDB->GetIndex(key("heel"));
    EXPECT_TRUE(Career_HasTrick(record(), index));
    EXPECT_EQ(record()->AssignedTricks[6], index);
    EXPECT_STREQ(trickItem(screen, key("heel"))->columnText[1], "AVAILABLE");
    EXPECT_EQ(screen.mpComboMenu->getHighlighted(), 6) << "the row chosen stays current";
    screen.refreshRows();
    // The first item of the list is the row with id 6, the slot assigned above.
    EXPECT_STREQ(static_cast<ColumnTextMenuItem*>(screen.mpComboItems[0])->columnText[1], "heelflip");
}

TEST_F(TrickSelTest, ATrickTheCashDoesNotCoverStaysOutOfReachAndIsRefused)
{
    // Between the two prices: enough for melon at 200, too little for heelflip at 300.
    record()->Cash = 250;
    TrickSelScreen screen;
    choose(screen, 4, 6, key("heel"));
    EXPECT_FALSE(trickItem(screen, key("heel"))->selectable) << "the per-pass step keeps it so";
    EXPECT_TRUE(trickItem(screen, key("melon"))->selectable);
    EXPECT_EQ(screen.mState, TrickSelScreen::kTrickList);
    EXPECT_EQ(screen.mpDialog, nullptr);
    EXPECT_EQ(soundIds().back(), 146);
    EXPECT_EQ(record()->Cash, 250);
}

TEST_F(TrickSelTest, ContinueAcceptsAndTriangleBacksOutOfEachState)
{
    TrickSelScreen screen;
    screen.mpCategoryMenu->setHighlighted(5);
    Pad[0].Cross.Triggered = 1;
    screen.HandleInput();
    ASSERT_EQ(screen.mState, TrickSelScreen::kComboList);
    Pad[0].Cross.Triggered = 1;
    screen.HandleInput();
    ASSERT_EQ(screen.mState, TrickSelScreen::kTrickList);
    for (int expected : {TrickSelScreen::kComboList, TrickSelScreen::kCategoryMenu}) {
        Pad[0].Triangle.Triggered = 1;
        EXPECT_EQ(screen.HandleInput(), 0);
        EXPECT_EQ(screen.mState, expected);
    }
    // From the category menu Triangle leaves the screen with 2, while Cross on the continue entry
    // leaves it with 1; a return of 0 means the screen stays open.
    Pad[0].Triangle.Triggered = 1;
    EXPECT_EQ(screen.HandleInput(), 2);
    screen.mpCategoryMenu->setHighlighted(kCategoryContinueId);
    Pad[0].Cross.Triggered = 1;
    EXPECT_EQ(screen.HandleInput(), 1);
}

} // namespace
