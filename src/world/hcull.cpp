/*
 * Sorts the environment items into a grid of cells over the X and Z rectangle of ZoneGrid and
 * wraps each filled cell in a sphere. The sort counts the items of each cell, turns the counts
 * into start offsets, places the item pointers and relinks the list in that order. A cell is then
 * a run of NumItems items from FirstItem, which boundCell walks, so bounding has to come after
 * relinking.
 */
#include "world/hcull.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "runtime/debug.h"
#include "runtime/matrix.h"
#include "base/mem.h"
#include "platform/reset.h"
#include "world/objects/ob.h"
#include "world/m3dzone.h"
#include "world/spool.h"

SHCullState gHCull;
SCullCell (&HCullGrid)[kHCullCells * kHCullCells] = gHCull.HCullGrid;

namespace {

// The cell along one axis; an item outside the rectangle goes to the nearest
// border cell, so the counting sort keeps every item.
int axisCell(int32_t v, int32_t lo, int32_t hi, bool& outside)
{
    // With lo 0 and hi 4000, v 2500 gives cell 2. A v equal to hi gives 4, which is marked as
    // outside and clamped to 3. The caller must ensure hi > lo, or this divides by zero.
    const int64_t c = ((int64_t(v) - lo) * kHCullCells) / (int64_t(hi) - lo);
    if (c < 0 || c >= kHCullCells)
        outside = true;
    return int(std::clamp<int64_t>(c, 0, kHCullCells - 1));
}

int itemCell(const CItem* it, bool report)
{
    bool outside = false;
    const int cx = axisCell(it->mPos.vx, ZoneGrid.MinX, ZoneGrid.MaxX, outside);
    const int cz = axisCell(it->mPos.vz, ZoneGrid.MinZ, ZoneGrid.MaxZ, outside);
    if (report)
        ASSERT_HERE(!outside, "object outside cull grid");
    return cx * kHCullCells + cz;
}

void boundCell(SCullCell& cell)
{
    int32_t lo[3] = {INT32_MAX, INT32_MAX, INT32_MAX}, hi[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
    int32_t modelRadius = 0;
    CItem* it = cell.FirstItem;
    // The links run on into the next cell's items, so the count ends the walk, not a null.
    for (int k = 0; k < cell.NumItems && it != nullptr; k++, it = it->mNextItem) {
        const int32_t p[3] = {it->mPos.vx, it->mPos.vy, it->mPos.vz};
        for (int a = 0; a < 3; a++) {
            lo[a] = std::min(lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
        }
        if (const SModel* m = Spool_GetItemModel(it))
            modelRadius = std::max(modelRadius, m->Radius);
    }
    int64_t sum = 0;
    int32_t centre[3];
    for (int a = 0; a < 3; a++) {
        centre[a] = int32_t((int64_t(lo[a]) + hi[a]) >> 1);
        // The shift by 13 halves the extent and drops the 12 fraction bits, which keeps the
        // squares small. Half extents of 3, 0 and 4 units sum to 25, and the root 5 goes back to
        // 20.12 as 20480.
        const int64_t h = (int64_t(hi[a]) - lo[a]) >> 13;
        sum += h * h;
    }
    cell.X = centre[0];
    cell.Y = centre[1];
    cell.Z = centre[2];
    // The sphere so far reaches just the item positions; the largest model radius is added so that
    // the models around them fit too.
    const int64_t r = int64_t(ZKSTUB_SquareRoot(int(std::min<int64_t>(sum, INT_MAX)))) * 4096 + modelRadius;
    cell.Radius = int32_t(std::min<int64_t>(r, INT32_MAX));
}

} // namespace

void HCull_BuildGrid()
{
    ASSERT_HERE(false, "Shouldn't call me!!!");
    // Without a zone grid there is no rectangle to divide.
    if (ZoneGrid.MaxX <= ZoneGrid.MinX || ZoneGrid.MaxZ <= ZoneGrid.MinZ) {
        DEBUG_printf("HCull: no zone grid rectangle, cull grid not built\n");
        return;
    }
    // The counts below are increments, so they have to start from zero on each build.
    gHCull = {};

    int total = 0;
    for (CItem* it = EnviroItemList; it != nullptr; it = it->mNextItem) {
        HCullGrid[itemCell(it, true)].NumItems++;
        total++;
    }

    if (total > 0) {
        auto** array = static_cast<CItem**>(Mem_NewAligned(unsigned(total * sizeof(CItem*)), BIGHEAP, 1));
        int start[kHCullCells * kHCullCells];
        int next = 0;
        for (int c = 0; c < kHCullCells * kHCullCells; c++) {
            // Counts of 2, 0 and 3 give starts 0, 2 and 2.
            start[c] = next;
            next += HCullGrid[c].NumItems;
        }
        int fill[kHCullCells * kHCullCells];
        // The fill positions advance as items are placed, while start is still needed to find each
        // cell's first item.
        std::memcpy(fill, start, sizeof fill);
        // This pass follows the old links, so no link may change before it ends. Items of one cell
        // keep their order.
        for (CItem* it = EnviroItemList; it != nullptr; it = it->mNextItem)
            array[fill[itemCell(it, false)]++] = it;
        for (int c = 0; c < kHCullCells * kHCullCells; c++)
            HCullGrid[c].FirstItem = HCullGrid[c].NumItems > 0 ? array[start[c]] : nullptr;
        for (int i = 0; i < total; i++)
            array[i]->mNextItem = i + 1 < total ? array[i + 1] : nullptr;
        // The old head may now lie in the middle of the list.
        EnviroItemList = array[0];
        Mem_DeleteAligned(array);
    }

    for (SCullCell& cell : HCullGrid) {
        if (cell.NumItems > 0) {
            boundCell(cell);
        } else {
            cell.Radius = 0;
            cell.X = cell.Y = cell.Z = int32_t(kHCullEmpty);
        }
    }
}

void HCull_ResetForTest() { gHCull = {}; }
CORVEL_RESET("hcull", 400, HCull_ResetForTest)
