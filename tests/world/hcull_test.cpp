/*
 * Checks that HCull_BuildGrid reorders the environment item list by cull cell and gives each cell
 * a bounding sphere and its run of items. The main test loads a file with items and a zone
 * rectangle, so the list and ZoneGrid are filled before the build; the other two set those globals
 * by hand. The sixteen cells divide the rectangle four by four, and a cell's index is its x column
 * times 4 plus its z row.
 */
#include "world/hcull.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "base/mem.h"
#include "world/objects/ob.h"
#include "render/pal.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/psxfile.h"
#include "support/reset.h"
#include "support/tempdir.h"
#include "world/m3dzone.h"
#include "world/spool.h"
#include "support/world_units.h"

using namespace fixture;

namespace {

class HCull : public ::testing::Test {
protected:
    TempDir dir;
    ResetScope reset;
    GameHeapScope heap{dir};
    void SetUp() override
    {
        StartTestLog();
        FileIO_Init();
        Pal_Init();
        Spool_Init();
    }
    void TearDown() override
    {
        // Takes down in the reverse of SetUp's order, so regions are cleared while the palettes
        // are still up.
        Spool_ClearAll();
        Pal_Cleanup();
    }
    static std::vector<CItem*> EnvList()
    {
        std::vector<CItem*> v;
        // The limit ends the walk if a bad relink has made the list circular.
        for (CItem* it = EnviroItemList; it && v.size() < 100; it = it->mNextItem)
            v.push_back(it);
        return v;
    }
};

TEST_F(HCull, ItemsAreSortedByCellAndEachCellBounded)
{
    PsxFile f = MinimalPsx();
    // Drops the items MinimalPsx brings, so that the indices into pItems below match A to E.
    f.items.clear();
    // A and D share cell (0, 0); B is cell (3, 0), C cell (1, 2); E lies outside
    // the rectangle and goes to the nearest border cell (0, 3).
    f.items.push_back({0, 1 * U, 0, 1 * U, 0});     // A
    f.items.push_back({0, 50 * U, 0, 1 * U, 0});    // B
    f.items.push_back({0, 20 * U, 0, 40 * U, 0});   // C
    f.items.push_back({0, 7 * U, 8 * U, 1 * U, 0}); // D
    f.items.push_back({0, -5 * U, 0, 70 * U, 0});   // E
    // A rectangle 64 units square makes each cell 16 units wide: B at x 50 falls in column 3, and
    // C at (20, 40) in column 1, row 2.
    f.chunks.push_back(ZoneChunk(0, 0, 64 * U, 64 * U, 1, 1, {{{0}}}));
    dir.write("data/env.psx", BuildPsx(f).bytes);
    int region = Spool_PSX("env", 1, 0, 1);
    SpoolSync();
    ASSERT_GE(region, 0);
    ASSERT_EQ(ZoneGrid.Loaded, 1);
    CItem* items = PSXRegions[region].pItems;
    CItem *A = &items[0], *B = &items[1], *C = &items[2], *D = &items[3], *E = &items[4];
    ASSERT_EQ(EnvList().size(), 5u);

    const int used = Used[BIGHEAP];
    HCull_BuildGrid();
    EXPECT_EQ(Used[BIGHEAP], used) << "the sorting array is freed";
    const std::string log = TestLog();
    EXPECT_NE(log.find("Shouldn't call me!!!"), std::string::npos);
    EXPECT_NE(log.find("object outside cull grid"), std::string::npos);

    // Ascending cell order, 0, 3, 6, 12, with A still ahead of D inside their shared cell. Each
    // cell's items are thus consecutive, so FirstItem and NumItems are enough to describe them.
    EXPECT_EQ(EnvList(), (std::vector<CItem*>{A, D, E, C, B}));
    struct Want {
        int cell, count;
        CItem* first;
    };
    // For C, column 1 and row 2 give 1 * 4 + 2 = 6; E, moved to column 0 and row 3, gives 3.
    for (const Want& w : {Want{0, 2, A}, Want{3, 1, E}, Want{6, 1, C}, Want{12, 1, B}}) {
        EXPECT_EQ(HCullGrid[w.cell].NumItems, w.count) << w.cell;
        EXPECT_EQ(HCullGrid[w.cell].FirstItem, w.first) << w.cell;
    }
    // Cell 0: half extents 3 and 4 units, so 5 units plus the model's radius.
    EXPECT_EQ(HCullGrid[0].X, 4 * U);
    EXPECT_EQ(HCullGrid[0].Y, 4 * U);
    EXPECT_EQ(HCullGrid[0].Z, 1 * U);
    EXPECT_EQ(HCullGrid[0].Radius, 5 * U + 4096);
    EXPECT_EQ(HCullGrid[12].X, 50 * U);
    // A lone item has no extent, which leaves just the model's radius.
    EXPECT_EQ(HCullGrid[12].Radius, 4096);

    int empty = 0;
    for (const SCullCell& c : HCullGrid) {
        if (c.NumItems != 0)
            continue;
        empty++;
        EXPECT_EQ(c.Radius, 0);
        EXPECT_EQ(uint32_t(c.X), kHCullEmpty);
        EXPECT_EQ(uint32_t(c.Y), kHCullEmpty);
        EXPECT_EQ(uint32_t(c.Z), kHCullEmpty);
        EXPECT_EQ(c.FirstItem, nullptr);
    }
    // Sixteen cells less the four that hold items.
    EXPECT_EQ(empty, 12);
}

TEST_F(HCull, WithoutAZoneGridNothingChanges)
{
    // Items built over bytes that held something else, so the test reads only
    // what it sets.
    alignas(CItem) unsigned char storage[2][sizeof(CItem)];
    std::memset(storage, 0xAA, sizeof storage);
    CItem& a = *::new (storage[0]) CItem;
    CItem& b = *::new (storage[1]) CItem;
    a.mNextItem = &b;
    b.mNextItem = nullptr;
    EnviroItemList = &a;
    // A marker: a build that cleared the cells before it noticed the missing grid would wipe it.
    HCullGrid[5].NumItems = 7;
    HCull_BuildGrid();
    EXPECT_NE(TestLog().find("no zone grid"), std::string::npos);
    EXPECT_EQ(EnviroItemList, &a);
    EXPECT_EQ(a.mNextItem, &b);
    EXPECT_EQ(b.mNextItem, nullptr);
    EXPECT_EQ(HCullGrid[5].NumItems, 7);
    // The items live on this function's stack, so the global must let go of them before TearDown
    // runs Spool_ClearAll.
    EnviroItemList = nullptr;
    // Objects made by placement new are not destroyed with their storage, so their destructors are
    // called by hand.
    b.~CItem();
    a.~CItem();
}

TEST_F(HCull, EmptyListGivesEmptyCells)
{
    // Only the bounds are set, without loading a file; the list is empty because nothing was
    // spooled.
    ZoneGrid.MinX = ZoneGrid.MinZ = 0;
    ZoneGrid.MaxX = ZoneGrid.MaxZ = 16 * U;
    HCull_BuildGrid();
    EXPECT_EQ(EnviroItemList, nullptr);
    for (const SCullCell& c : HCullGrid) {
        EXPECT_EQ(c.NumItems, 0);
        EXPECT_EQ(uint32_t(c.X), kHCullEmpty);
    }
    // Removes the bounds set by hand above.
    M3dZone_Reset();
}

} // namespace
