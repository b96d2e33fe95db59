// The built-in level and gap tables.
#include <gtest/gtest.h>

#include <string>

#include "runtime/globals.h"
#include "game/leveltable.h"
#include "render/db.h"
#include "support/reset.h"
#include "support/tempdir.h"

namespace {

// The checks read the tables as they stand at start-up: nothing is set or loaded first, so an edit
// to a built-in record must be matched here.
TEST(LevelTable, HoldsTheContestLevelTheCustomParkAndAnEmptyThirdRecord)
{
    const SLevelInfo& mar = LevelTable[0];
    EXPECT_STREQ(mar.Name, "Marseille");
    EXPECT_STREQ(mar.Country, "France");
    EXPECT_STREQ(mar.ShortName, "mar");
    EXPECT_EQ(mar.Competition, 1);
    EXPECT_STREQ(mar.FileName, "SkMar_T");
    EXPECT_EQ(mar.Thresholds[0], 50000);
    EXPECT_EQ(mar.Thresholds[2], 20000);
    EXPECT_EQ(mar.Prizes[0], 5000);
    EXPECT_EQ(mar.Prizes[2], 500);
    EXPECT_STREQ(mar.PreviewPicture, "r7rend01.bmp");
    EXPECT_EQ(mar.GlobeTilt, -21);
    EXPECT_EQ(mar.CrossHairOffset, -21);
    EXPECT_EQ(mar.Crowd, 1);
    EXPECT_EQ(mar.CameraPos[1], -800);
    EXPECT_EQ(mar.CameraAngles[1], 2048);
    EXPECT_EQ(mar.LowestGap, 3000);
    EXPECT_EQ(mar.HighestGap, 3299);
    // Every goal of this record carries the same values, so one loop covers them all. The two
    // pointers must be null, which is stricter than pointing at an empty text.
    for (const SLevelGoal& g : mar.Goals) {
        EXPECT_EQ(g.Type, 0);
        EXPECT_EQ(g.Value, 10000000);
        EXPECT_EQ(g.Cash, 1000);
        EXPECT_STREQ(g.Name, "Temp Score");
        EXPECT_EQ(g.CountedThing, nullptr);
        EXPECT_EQ(g.ChecklistText, nullptr);
    }

    const SLevelInfo& park = LevelTable[1];
    EXPECT_STREQ(park.Name, "Custom Park");
    EXPECT_STREQ(park.FileName, "");
    EXPECT_EQ(park.GlobeSpin, 2708);
    EXPECT_EQ(park.CrossHairOffset, -25);
    EXPECT_STREQ(park.PreviewPicture, "levna.bmp");
    EXPECT_STREQ(park.GoalsPicture, "r7levl10.bmp");
    EXPECT_EQ(park.Goals[0].Value, 10000);
    EXPECT_STREQ(park.Goals[7].Name, "High Score A");
    EXPECT_STREQ(park.Goals[9].Name, "Ten Million!");

    const SLevelInfo& last = LevelTable[2];
    EXPECT_STREQ(last.Name, "");
    EXPECT_STREQ(last.FileName, "");
    EXPECT_EQ(last.InLevelMovies, 1);
    EXPECT_STREQ(last.Goals[9].Name, "Ten Million!");
}

TEST(LevelTable, AGapBelongsToTheLevelWhoseRangeHoldsItsIdModuloTenThousand)
{
    struct Case {
        int16_t id;
        bool level0, park;
    };
    // The ids sit on and around the range ends. Record 0 spans 3000 to 3299 with both ends
    // included, so 3299 and 3000 match while 2999 falls just below. 2800 lies in neither range.
    for (const Case c : {Case{3299, true, false}, Case{3000, true, false}, Case{2715, false, true},
                         Case{2700, false, true}, Case{2800, false, false}, Case{2999, false, false}}) {
        SCOPED_TRACE(c.id);
        const SGapInfo gap{0, 0, c.id, 0, "[X]"};
        EXPECT_EQ(Level_GapInLevel(gap, 0), c.level0);
        EXPECT_EQ(Level_GapInLevel(gap, 1), c.park);
        // 3 and -1 lie just outside the three records checked above; such a level must own no gap,
        // whatever the id.
        EXPECT_FALSE(Level_GapInLevel(gap, 3));
        EXPECT_FALSE(Level_GapInLevel(gap, -1));
    }
}

TEST(LevelTable, TheGapTablesHoldTheirListedRowsAndEndMarkers)
{
    int n = 0;
    while (MainGapTable[n].Id != -1)
        ++n;
    // An assertion, because the checks below index rows up to 12 and would read past a shorter
    // table.
    ASSERT_EQ(n, 13);
    EXPECT_EQ(MainGapTable[0].Score, 250);
    EXPECT_STREQ(MainGapTable[0].Name, "[WIMPY GAP]");
    EXPECT_STREQ(MainGapTable[2].Name, "[PHAT GAP]");
    EXPECT_EQ(MainGapTable[2].Score, 1000);
    // The distance rows follow the three named ones: i = 0 is row 3 with id 1100 and "[10 Feet]",
    // i = 9 is row 12 with id 1109 and "[100 Feet]".
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(MainGapTable[3 + i].Id, 1100 + i);
        EXPECT_EQ(MainGapTable[3 + i].Flags, 19);
        EXPECT_EQ(MainGapTable[3 + i].Name, "[" + std::to_string(10 * (i + 1)) + " Feet]");
    }
    // Ids run from 2700 to 2715, and each must also fall in the range of level 1, so the table and
    // that level's limits have to change together.
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(ParkGapTable[i].Id, 2700 + i);
        EXPECT_EQ(ParkGapTable[i].Flags, 1);
        EXPECT_EQ(ParkGapTable[i].Score, 250);
        EXPECT_TRUE(Level_GapInLevel(ParkGapTable[i], 1));
    }
    EXPECT_STREQ(ParkGapTable[15].Name, "[JUST ABOUT 25 CHARS --15]");
    EXPECT_EQ(ParkGapTable[16].Id, -1);
    EXPECT_EQ(pGapTable, MainGapTable);
}

TEST(LevelTable, TheExtraBufferBytesOfALevelOutsideTheTableAreNone)
{
    TempDir dir;
    ResetScope reset;
    // Both levels inside the table (0 to 2) and outside it (-1, 3, 100) must give 0.
    for (int level : {-1, 0, 1, 2, 3, 100}) {
        GLevel = level;
        EXPECT_EQ(Level_ExtraPolyBytes(), 0);
    }
}

} // namespace
