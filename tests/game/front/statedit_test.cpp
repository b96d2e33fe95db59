/*
 * Runs the stat editor screen on skater 4's career record by setting pad triggers by hand. Stat
 * rows react in update(), while HandleInput() answers 0 to stay, 1 to accept and 2 to back out.
 * Purchases change the record at once, so the tests compare its cash and stats with the values the
 * fixture put there.
 */
#include "game/front/statedit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/career.h"
#include "game/custom/createui.h"
#include "game/front/menu.h"
#include "game/front/menuitem.h"
#include "game/player.h"
#include "pc/pad.h"
#include "render/db.h"
#include "support/front_env.h"
#include "support/pngdump.h"
#include "support/storefiles.h"
#include "world/spool.h"

using namespace fixture;

namespace {

class StatEditTest : public FrontScreenTest {
protected:
    void SetUp() override
    {
        FrontScreenTest::SetUp();
        Spool_Init();
        Career_New();
        WriteShopFiles(dir_, {}, 8, 8);
        PlayerSkater[0] = 4;
        record()->Cash = 5000;
        // Taken after Career_New, so the copy is the new career's stats before a screen can change
        // them.
        std::memcpy(stats_, record()->Stats, sizeof stats_);
    }
    void TearDown() override
    {
        Spool_ClearAll();
        FrontScreenTest::TearDown();
    }
    static SCharacterProgress* record() { return Career_GetProgress(4, 0); }
    // Right on the highlighted stat row: a point bought.
    static void buy(StatEditScreen& s)
    {
        // Works on whichever row is highlighted; a new screen starts on row 0.
        Pad[0].Right.Triggered = 1;
        s.update();
    }
    bool statsAsAtStart() const { return std::memcmp(stats_, record()->Stats, sizeof stats_) == 0; }
    int8_t stats_[10] = {};
};

TEST_F(StatEditTest, TriangleAfterBuyingGivesBackTheCashAndTheStats)
{
    StatEditScreen screen;
    buy(screen);
    buy(screen);
    // Proves the purchases took effect, otherwise the restore checks below would pass with nothing
    // to restore.
    ASSERT_LT(record()->Cash, 5000);
    ASSERT_FALSE(statsAsAtStart());
    Pad[0].Triangle.Triggered = 1;
    EXPECT_EQ(screen.HandleInput(), 2);
    EXPECT_EQ(record()->Cash, 5000);
    EXPECT_TRUE(statsAsAtStart());
    EXPECT_EQ(soundIds().back(), 147);
}

TEST_F(StatEditTest, ContinueEndsAtOnceWithoutPointsAndAsksWithThem)
{
    {
        StatEditScreen screen;
        // Puts the highlight on continue directly, without stepping down the rows.
        screen.mpMenu->setHighlighted(-1);
        Pad[0].Cross.Triggered = 1;
        EXPECT_EQ(screen.HandleInput(), 1);
        EXPECT_EQ(screen.mpDialog, nullptr);
    }
    StatEditScreen screen;
    buy(screen);
    // The price is taken from the record, not fixed here: were a point to cost 300, cash would be
    // 4700 and the question "spend $300 on 1 point?".
    const int cash = record()->Cash;
    screen.mpMenu->setHighlighted(-1);
    Pad[0].Cross.Triggered = 1;
    EXPECT_EQ(screen.HandleInput(), 0);
    ASSERT_NE(screen.mpDialog, nullptr);
    EXPECT_EQ(std::string(screen.mpDialog->mText), "spend $" + std::to_string(5000 - cash) + " on 1 point?");
    // "No" (highlighted first): back to editing, the point still bought.
    Pad[0].Cross.Triggered = 1;
    EXPECT_EQ(screen.HandleInput(), 0);
    EXPECT_EQ(screen.mpDialog, nullptr);
    EXPECT_EQ(record()->Cash, cash);
    // Asked again, "Yes" accepts.
    Pad[0].Cross.Triggered = 1;
    screen.HandleInput();
    // The reopened dialog starts on "No" again, so one pass moves to "Yes" and the next accepts
    // it.
    Pad[0].Up.Triggered = 1;
    EXPECT_EQ(screen.HandleInput(), 0);
    Pad[0].Cross.Triggered = 1;
    EXPECT_EQ(screen.HandleInput(), 1);
    EXPECT_EQ(record()->Cash, cash);
}

TEST_F(StatEditTest, CrossOnAStatRowOnlyMovesTheHighlight)
{
    StatEditScreen screen;
    for (int row = 0; row < 3; row++) {
        EXPECT_EQ(screen.mpMenu->getHighlighted(), row);
        Pad[0].Cross.Triggered = 1;
        EXPECT_EQ(screen.HandleInput(), 0);
    }
    EXPECT_EQ(screen.mpMenu->getHighlighted(), 3);
    EXPECT_TRUE(statsAsAtStart());
    EXPECT_EQ(record()->Cash, 5000);
    // Left sells back only what was bought here.
    Pad[0].Left.Triggered = 1;
    screen.update();
    EXPECT_TRUE(statsAsAtStart());
}

TEST_F(StatEditTest, GoldenFrameOfTheStatEditor)
{
    StatEditScreen screen;
    buy(screen);
    // Moves from row 0 to row 1, whose label is sampled at y 131 below.
    Pad[0].Down.Triggered = 1;
    screen.update();
    for (int i = 0; i < 30; i++) {
        Db_FlipClear();
        screen.update();
        screen.draw(0, 0);
        showFrame();
    }
    if (const char* folder = std::getenv("CORVEL_FRAME_DUMP"))
        DumpSurfacePng(lpPrimaryBuffer, 640, 480, std::string(folder) + "/statedit.png");
    // Pixels are 16-bit with red in the top five bits and blue in the low five, so (64, 64, 128)
    // reads as red 8, blue 16.
    const auto red = [](uint16_t p) { return (p >> 11) & 31; };
    const auto blue = [](uint16_t p) { return p & 31; };
    // The highlighted row's label in orange, the underlines in (64, 64, 128).
    int orange = 0;
    for (int x = 50; x < 160; x++)
        orange += red(shown(x, 131)) > 24 && blue(shown(x, 131)) <= 8;
    EXPECT_GT(orange, 10);
    EXPECT_GT(blue(shown(300, 146)), red(shown(300, 146)));
    EXPECT_EQ(frameHash(), 0xe4a946d1u) << std::hex << frameHash();
}

} // namespace
