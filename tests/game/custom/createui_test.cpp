/*
 * Drives the stats panel, the yes/no dialog and the colour menu item directly, then reads back
 * their fields, the career record, the pad and the primitives they queued. The panel copies the
 * record's stats and cash when it is built, and its change test, question and revert all compare
 * the live record with that copy, so each case prepares the record first. The dialog gets its
 * answers through Pad[0], which is shared by all dialogs of a test. The colour cases read a common
 * five-row table, and their log is started before each test because some expected results are only
 * log lines.
 */
#include "game/custom/createui.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/career.h"
#include "game/front/menu.h"
#include "game/player.h"
#include "game/player_ui.h"
#include "pc/pad.h"
#include "render/db.h"
#include "runtime/prim.h"
#include "support/front_env.h"
#include "support/logfile.h"

namespace {

class StatsPanelTest : public FrontScreenTest {
protected:
    void SetUp() override
    {
        FrontScreenTest::SetUp();
        Career_New();
        // Player 0 has to be the same skater that record() looks up, or the panel and the test
        // would watch different records.
        PlayerSkater[0] = 4;
        record()->Cash = 1000;
    }
    static SCharacterProgress* record() { return Career_GetProgress(4, 0); }
    Font font_;
};

TEST_F(StatsPanelTest, ConfirmationLineCountsThePointsAndTheCashSinceTheSnapshot)
{
    struct Case {
        int points;
        int spent;
        const char* text;
    };
    const Case cases[] = {{1, 500, "spend $500 on 1 point?"}, {2, 650, "spend $650 on 2 points?"}};
    for (const Case& c : cases) {
        // Starting the career afresh keeps the points and cash of the case before out of the
        // snapshot, which is taken on the next line but one.
        Career_New();
        record()->Cash = 1000;
        StatsPanel panel(&font_, &font_, 301, 161, 301, 161);
        EXPECT_FALSE(panel.HasChanges());
        // Each point goes to a different stat, so the count has to be a sum over the stats: in the
        // second case Stats[0] and Stats[1] rise by one each and the cash falls from 1000 to 350,
        // giving "$650 on 2 points".
        for (int i = 0; i < c.points; i++)
            record()->Stats[i]++;
        record()->Cash -= c.spent;
        EXPECT_TRUE(panel.HasChanges());
        EXPECT_STREQ(panel.GetConfirmText(), c.text);
    }
}

TEST_F(StatsPanelTest, RevertPutsTheSnapshotBackAndTheCashCounterFollows)
{
    record()->Cash = 5000;
    StatsPanel panel(&font_, &font_, 301, 161, 301, 161);
    int8_t before[10];
    std::memcpy(before, record()->Stats, sizeof before);
    ASSERT_TRUE(Career_BuyStatPoint(3, Career_GetStatPointCost()));
    ASSERT_TRUE(Career_BuyStatPoint(3, Career_GetStatPointCost()));
    // The counters get their new targets in refresh(), not from the purchase or the revert, so it
    // is called after both.
    panel.refresh();
    EXPECT_LT(panel.mpCash->mTarget, 5000);
    panel.RevertChanges();
    EXPECT_FALSE(panel.HasChanges());
    EXPECT_EQ(std::memcmp(before, record()->Stats, sizeof before), 0);
    panel.refresh();
    EXPECT_EQ(panel.mpCash->mTarget, 5000);
    // The cost is asked for again here, after the revert, so it is the price of the next point
    // with the two bought ones gone.
    EXPECT_EQ(panel.mpNextPoint->mTarget, Career_GetStatPointCost());
}

TEST_F(StatsPanelTest, AStyleChangeThereAndBackMovesRecordAndSnapshotTogether)
{
    // The custom skater's style lives in its record.
    PlayerSkater[0] = kCustomSkaterId;
    SCharacterProgress* p = Career_GetProgress(kCustomSkaterId, 0);
    // A reference into the save data, so the assignments below change the skater's own style
    // before the panel is told.
    int8_t& style = CareerSave.Customs[0].Custom.Style;
    style = 0;
    StatsPanel panel(&font_, &font_, 0, 0, 0, 0);
    int8_t stats[10], snapshot[10];
    std::memcpy(stats, p->Stats, sizeof stats);
    std::memcpy(snapshot, panel.mSnapshotStats, sizeof snapshot);
    style = 1;
    // The argument is the style being left; the new one is already in the record. Air loses the 2
    // of style 0 and takes the -1 of style 1, which makes 3 less in both record and snapshot.
    panel.ChangeStyle(0);
    EXPECT_FALSE(panel.HasChanges()) << "record and snapshot moved alike";
    EXPECT_EQ(p->Stats[0], stats[0] - 2 - 1) << "air: style 0 adds 2, style 1 takes 1";
    EXPECT_EQ(panel.mSnapshotStats[0], snapshot[0] - 3);
    style = 0;
    panel.ChangeStyle(1);
    EXPECT_EQ(std::memcmp(stats, p->Stats, sizeof stats), 0);
    EXPECT_EQ(std::memcmp(snapshot, panel.mSnapshotStats, sizeof snapshot), 0);
    EXPECT_FALSE(panel.HasChanges());
}

// A zero sum means that changing style only shifts points between the ten stats and leaves their
// total as it was.
TEST_F(StatsPanelTest, EachStylesModifiersAddUpToNothing)
{
    for (int style = 0; style < 3; style++) {
        int sum = 0;
        for (int i = 0; i < 10; i++)
            sum += StatsPanel_StyleModifier(style, i);
        EXPECT_EQ(sum, 0) << style;
    }
    EXPECT_EQ(StatsPanel_StyleModifier(7, 0), 0) << "a style out of range moves nothing";
}

class YesNoTest : public FrontScreenTest {
protected:
    Font font_;
};

TEST_F(YesNoTest, CrossAtOnceAnswersNo)
{
    YesNoDialog dialog(&font_, "spend $300 on deck?", 256, 120);
    // With -1 for no direction and no button pressed the dialog stays undecided and answers 0; 1
    // stands for yes and 2 for no.
    EXPECT_EQ(dialog.HandleInput(-1), 0);
    Pad[0].Cross.Triggered = 1;
    EXPECT_EQ(dialog.HandleInput(-1), 2);
    EXPECT_EQ(Pad[0].Cross.Triggered, 0) << "the answer takes the press";
}

TEST_F(YesNoTest, UpAndDownMoveBetweenTheAnswersLeftAndRightDoNot)
{
    struct Case {
        int direction;
        int highlighted; // after the move, from "No"
    };
    // Directions 2 and 3 both lead from "No" (0) to "Yes" (1), as there are just two entries and
    // the menu wraps; 0, 1 and -1 leave the highlight alone.
    const Case cases[] = {{2, 1}, {3, 1}, {0, 0}, {1, 0}, {-1, 0}};
    for (const Case& c : cases) {
        YesNoDialog dialog(&font_, "question", 256, 120);
        dialog.HandleInput(c.direction);
        EXPECT_EQ(dialog.mpMenu->getHighlighted(), c.highlighted) << c.direction;
        Pad[0].Cross.Triggered = 1;
        EXPECT_EQ(dialog.HandleInput(-1), c.highlighted == 1 ? 1 : 2) << c.direction;
    }
}

TEST_F(YesNoTest, ALongQuestionIsCutAndReported)
{
    StartTestLog();
    const std::string text(200, 'x');
    YesNoDialog dialog(&font_, text.c_str(), 256, 120);
    // 200 characters are cut to 127, which fill 128 bytes together with the terminating zero.
    EXPECT_EQ(std::strlen(dialog.mText), 127u);
    EXPECT_NE(TestLog().find("Text is too long"), std::string::npos);
}

} // namespace

// ---------------------------------------------------------------------------
// The colour item.

class ColorItemTest : public FrontScreenTest {
protected:
    void SetUp() override
    {
        FrontScreenTest::SetUp();
        StartTestLog();
    }
    // The opaque flat quads linked at overlay entry 0.
    static std::vector<const POLY_F4*> Swatches()
    {
        std::vector<const POLY_F4*> out;
        // Follows the links from entry 0 and stops at the tag of entry 1, so primitives queued at
        // later entries are not counted.
        for (P_TAG* p = nextPrim(&pDoubleBuffer->OT[0]); p != nullptr && p != &pDoubleBuffer->OT[1]; p = nextPrim(p))
            if (getcode(p) == 0x28)
                out.push_back(reinterpret_cast<const POLY_F4*>(p));
        return out;
    }
    static constexpr HSV_VALUE kTable[5] = {
        {0, 127, 127}, {120, 128, 128}, {240, 64, 200}, {30, 10, 10}, {300, 128, 128}};
    TextMenuProperties props_;
};

TEST_F(ColorItemTest, LeftAndRightWrapAtBothEndsOfTheTable)
{
    struct Case {
        int from;
        int direction;
        int to;
    };
    const Case cases[] = {{4, 1, 0}, {0, 0, 4}, {2, 1, 3}, {2, 0, 1}};
    for (const Case& c : cases) {
        ColorMenuItem item(4, "cap color", &props_, kTable, 5, nullptr, nullptr);
        item.SetIndex(c.from);
        item.changeValue(c.direction);
        EXPECT_EQ(item.GetIndex(), c.to) << c.from << " " << c.direction;
    }
}

TEST_F(ColorItemTest, EntryZeroMeansNoColourTheOthersTheirTableRow)
{
    ColorMenuItem item(4, "cap color", &props_, kTable, 5, nullptr, nullptr);
    int h = 0, s = 0, v = 0;
    item.GetHSV(&h, &s, &v);
    EXPECT_EQ((std::vector<int>{h, s, v}), (std::vector<int>{-1, -1, -1}));
    item.SetIndex(2);
    item.GetHSV(&h, &s, &v);
    EXPECT_EQ((std::vector<int>{h, s, v}), (std::vector<int>{240, 64, 200}));
    // A missing output pointer is answered with a log line, and the call still has to return.
    item.GetHSV(&h, nullptr, &v);
    EXPECT_NE(TestLog().find("No pointer to S"), std::string::npos);
}

TEST_F(ColorItemTest, AnIndexOutsideTheTableIsReportedAndTheEntryKept)
{
    // 5 is the first index past the five rows. The log runs on through the loop, so three bad
    // indices leave three reports.
    for (const int bad : {5, -1, 99}) {
        ColorMenuItem item(4, "pants color", &props_, kTable, 5, nullptr, nullptr);
        item.SetIndex(3);
        item.SetIndex(bad);
        EXPECT_EQ(item.GetIndex(), 3) << bad;
    }
    EXPECT_EQ(Occurrences(TestLog(), "Val is out of range"), 3);
}

TEST_F(ColorItemTest, AFreshSwatchIsDarkRedWhateverTheTableHolds)
{
    uint8_t r = 0, g = 0, b = 0;
    // Five sixteenths of full brightness is about 80 of 255, hence the bounds of 70 and 90 below.
    Create_HSVToRGB(0, kHsvOne, kHsvOne * 5 / 16, &r, &g, &b);
    EXPECT_GT(r, 70);
    EXPECT_LT(r, 90);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0);
    const HSV_VALUE other[2] = {{200, 255, 255}, {90, 10, 10}};
    for (const HSV_VALUE* table : {static_cast<const HSV_VALUE*>(kTable), static_cast<const HSV_VALUE*>(other)}) {
        ColorMenuItem item(5, "shirt color", &props_, table, 2, nullptr, nullptr);
        EXPECT_EQ((std::vector<int>{item.swatch[0], item.swatch[1], item.swatch[2]}), (std::vector<int>{r, g, b}));
    }
}

TEST_F(ColorItemTest, TheSwatchFollowsTheEntryAgainstThePartsColourOnlyAtSetBase)
{
    ColorMenuItem item(5, "shirt color", &props_, kTable, 5, nullptr, nullptr);
    const std::vector<int> before{item.swatch[0], item.swatch[1], item.swatch[2]};
    item.changeValue(1);
    EXPECT_EQ(before, (std::vector<int>{item.swatch[0], item.swatch[1], item.swatch[2]})) << "not worked out here";
    item.SetBaseHSV(0, 128, 128);
    uint8_t r = 0, g = 0, b = 0;
    // Entry 1 is {120, 128, 128}; against a part of saturation and value 128 it comes out at full
    // saturation and 5/16 value. With 64 and 64 further down, both are halved, to kHsvOne / 2 and
    // 5/32.
    Create_HSVToRGB(120 << 20, kHsvOne, kHsvOne * 5 / 16, &r, &g, &b);
    EXPECT_EQ((std::vector<int>{item.swatch[0], item.swatch[1], item.swatch[2]}), (std::vector<int>{r, g, b}));
    EXPECT_NE((std::vector<int>{r, g, b}), before) << "entry 1 is green, the fresh swatch red";
    item.SetBaseHSV(0, 64, 64); // half saturation and value of the part halve the swatch's
    Create_HSVToRGB(120 << 20, kHsvOne / 2, kHsvOne * 5 / 32, &r, &g, &b);
    EXPECT_EQ((std::vector<int>{item.swatch[0], item.swatch[1], item.swatch[2]}), (std::vector<int>{r, g, b}));
}

TEST_F(ColorItemTest, ASelectableItemDrawsItsSwatchBesideTheTextAnUnselectableOneNone)
{
    ColorMenuItem item(6, "sleeve color", &props_, kTable, 5, nullptr, nullptr);
    item.setPosition(40, 100);
    for (const bool selectable : {true, false}) {
        item.selectable = selectable;
        // Empties the primitive list, so the swatch of the selectable round is not found again in
        // the unselectable one.
        Db_FlipClear();
        item.draw();
        const std::vector<const POLY_F4*> quads = Swatches();
        if (!selectable) {
            EXPECT_TRUE(quads.empty());
            continue;
        }
        ASSERT_EQ(quads.size(), 1u);
        // Screen x is scaled by 640/512 and y doubled: the quad runs from (200, 200) to (300,
        // 216), which is 120 units right of the item's x of 40, 80 wide and 8 high.
        EXPECT_EQ((std::vector<int>{quads[0]->x0, quads[0]->y0, quads[0]->x3, quads[0]->y3}),
                  (std::vector<int>{160 * 640 / 512, 100 * 2, 240 * 640 / 512, 108 * 2}));
        EXPECT_EQ((std::vector<int>{quads[0]->tag.r0, quads[0]->tag.g0, quads[0]->tag.b0}),
                  (std::vector<int>{item.swatch[0], item.swatch[1], item.swatch[2]}));
    }
}
