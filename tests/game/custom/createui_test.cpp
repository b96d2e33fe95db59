#include "game/custom/createui.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/career.h"
#include "game/front/menu.h"
#include "game/player.h"
#include "game/player_ui.h"
#include "pc/pad.h"
#include "support/front_env.h"
#include "support/logfile.h"

namespace {

class StatsPanelTest : public FrontScreenTest {
protected:
    void SetUp() override
    {
        FrontScreenTest::SetUp();
        Career_New();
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
        Career_New();
        record()->Cash = 1000;
        StatsPanel panel(&font_, &font_, 301, 161, 301, 161);
        EXPECT_FALSE(panel.HasChanges());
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
    panel.refresh();
    EXPECT_LT(panel.mpCash->mTarget, 5000);
    panel.RevertChanges();
    EXPECT_FALSE(panel.HasChanges());
    EXPECT_EQ(std::memcmp(before, record()->Stats, sizeof before), 0);
    panel.refresh();
    EXPECT_EQ(panel.mpCash->mTarget, 5000);
    EXPECT_EQ(panel.mpNextPoint->mTarget, Career_GetStatPointCost());
}

TEST_F(StatsPanelTest, AStyleChangeThereAndBackMovesRecordAndSnapshotTogether)
{
    // The custom skater's style lives in its record.
    PlayerSkater[0] = kCustomSkaterId;
    SCharacterProgress* p = Career_GetProgress(kCustomSkaterId, 0);
    int8_t& style = CareerSave.Customs[0].Custom.Style;
    style = 0;
    StatsPanel panel(&font_, &font_, 0, 0, 0, 0);
    int8_t stats[10], snapshot[10];
    std::memcpy(stats, p->Stats, sizeof stats);
    std::memcpy(snapshot, panel.mSnapshotStats, sizeof snapshot);
    style = 1;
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
    EXPECT_EQ(std::strlen(dialog.mText), 127u);
    EXPECT_NE(TestLog().find("Text is too long"), std::string::npos);
}

} // namespace
