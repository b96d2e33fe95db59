/*
 * Finds what a line hits in the environment by testing only the items of the grid cells it crosses
 * in x and z. M3dZone_BuildBounded reads the grid from a loaded chunk, and M3dZone_CheckLine sets
 * the face masks, clips the line to the grid and walks it cell by cell, handing each cell's items
 * to the collision module. The grid points into the chunk and into the region's item array, so
 * M3dZone_Clear has to run before either goes away.
 */
#include "world/m3dzone.h"

#include "platform/reset.h"
#include "runtime/debug.h"
#include "world/objects/ob.h"
#include "world/m3dcolij.h"
#include "world/spool.h"

SM3dZoneState gM3dZone;
SZoneGrid& ZoneGrid = gM3dZone.ZoneGrid;

void M3dZone_Build(int slot, uint32_t* data)
{
    // The chunk's length stands in the word before its data.
    M3dZone_BuildBounded(slot, data, data ? data[-1] : 0);
}

// Reads a header of five words, the bounds and then width and height in one word, followed by the
// cells row by row along x. The cells are not copied, so data must stay in memory while the grid
// is in use.
void M3dZone_BuildBounded(int slot, uint32_t* data, uint32_t bytes)
{
    if (!data || bytes < 20)
        return;
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(slot == 0, "EnvIndex not zero");
    // The grid holds environment slot 0 alone; another slot's chunk is not stored.
    if (slot != 0 || EnviroRegion[0] < 0)
        return;
    const int16_t width = int16_t(data[4] & 0xFFFF), height = int16_t(data[4] >> 16);
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(width <= kZoneMaxCells, "ZONE WIDTH TOO LARGE");
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(height <= kZoneMaxCells, "ZONE HEIGHT\tTOO LARGE");
    if (width < 1 || height < 1 || width > kZoneMaxCells || height > kZoneMaxCells)
        return;
    // The old grid is dropped only after the header has passed, so a refused chunk leaves it in
    // place.
    M3dZone_Clear(0);
    ZoneGrid.MinX = int32_t(data[0]);
    ZoneGrid.MinZ = int32_t(data[1]);
    ZoneGrid.MaxX = int32_t(data[2]);
    ZoneGrid.MaxZ = int32_t(data[3]);
    ZoneGrid.Width = width;
    ZoneGrid.Height = height;
    // Cells are square: the size comes from the x extent and serves z as well.
    ZoneGrid.CellSize = int32_t((int64_t(ZoneGrid.MaxX) - ZoneGrid.MinX) / width);
    ZoneGrid.Items = PSXRegions[EnviroRegion[0]].pItems;
    ZoneGrid.NumItems = Spool_ItemCount(EnviroRegion[0]);
    ZoneGrid.Loaded = 1;
    const uint64_t words = bytes / 4;
    uint64_t at = 5;
    for (int z = 0; z < height; z++)
        for (int x = 0; x < width; x++) {
            // The first test keeps the unsigned subtraction in the second from wrapping. Cells not
            // reached stay null and count as empty.
            if (at + 3 > words || data[at + 2] > words - at - 3)
                return; // the cells end with the chunk
            ZoneGrid.Cells[x][z] = data + at + 2;
            // A cell is two words, the count, its indexes and one closing word. The first starts
            // at word 5; with 2 items its count is at word 7 and the next cell starts at 5 + 3 + 2
            // + 1 = 11.
            at += 3 + uint64_t(data[at + 2]) + 1;
        }
}

// Slots 0 and 1 both have their region dropped from the collision cache, but only slot 0 owns the
// grid. EnviroRegion must still name the region at this point.
void M3dZone_Clear(int slot)
{
    // The environment is going: the collision cache lets go of its items.
    if ((slot == 0 || slot == 1) && EnviroRegion[slot] >= 0)
        M3dColij_ForgetRegion(EnviroRegion[slot]);
    if (slot != 0)
        return;
    ZoneGrid = SZoneGrid{};
}

void M3dZone_Reset() { M3dZone_Clear(0); }

int M3dZone_CellCount(int x, int z)
{
    if (!ZoneGrid.Loaded || x < 0 || z < 0 || x >= ZoneGrid.Width || z >= ZoneGrid.Height || !ZoneGrid.Cells[x][z])
        return 0;
    return int(ZoneGrid.Cells[x][z][0]);
}

CItem* M3dZone_CellItem(int x, int z, int k)
{
    if (k < 0 || k >= M3dZone_CellCount(x, z) || !ZoneGrid.Items)
        return nullptr;
    const uint32_t index = ZoneGrid.Cells[x][z][1 + k];
    return index < uint32_t(ZoneGrid.NumItems) ? &ZoneGrid.Items[index] : nullptr;
}

namespace {

// a x b / c for non-negative operands, truncated, without overflow.
int64_t MulDiv64(int64_t a, int64_t b, int64_t c) { return int64_t(double(a) * double(b) / double(c)); }

// The items of one cell go to the cached test in null-terminated runs.
void TestCell(int cx, int cz, SCollisionLine* line)
{
    const int n = M3dZone_CellCount(cx, cz);
    CItem* run[65];
    int k = 0;
    for (int i = 0; i < n; i++) {
        if (CItem* item = M3dZone_CellItem(cx, cz, i))
            run[k++] = item;
        // Flushes a full run or the last one, even when the last item was null: 70 valid items go
        // as 64 and then 6. The array's extra place is for the terminator.
        if (k == 64 || (i == n - 1 && k > 0)) {
            run[k] = nullptr;
            M3dColij_LineCached(run, line);
            k = 0;
        }
    }
}

bool InGrid(int64_t cx, int64_t cz) { return cx >= 0 && cz >= 0 && cx < ZoneGrid.Width && cz < ZoneGrid.Height; }

// Moves the end (c, o) along the segment onto the line c = bound; (oc, oo) is
// the other end. The other coordinate is rounded toward the end that has the
// smaller value of it.
bool Clip(int64_t& c, int64_t& o, int64_t oc, int64_t oo, int64_t bound)
{
    const int64_t span = c > oc ? c - oc : oc - c;
    if (span == 0)
        return false;
    // Working from the lower end makes the rounding the same whichever end is being clipped.
    const bool thisLow = o <= oo;
    const int64_t lo = thisLow ? o : oo;
    const int64_t from = thisLow ? c : oc;
    const int64_t a = bound > from ? bound - from : from - bound;
    const int64_t b = o > oo ? o - oo : oo - o;
    o = lo + MulDiv64(a, b, span);
    c = bound;
    return true;
}

void WalkCells(SCollisionLine* line)
{
    const int64_t minX = ZoneGrid.MinX, minZ = ZoneGrid.MinZ, maxX = ZoneGrid.MaxX, maxZ = ZoneGrid.MaxZ;
    const int64_t size = ZoneGrid.CellSize;
    const int W = ZoneGrid.Width, H = ZoneGrid.Height;
    int64_t sx = line->Start.vx, sz = line->Start.vz, ex = line->End.vx, ez = line->End.vz;
    auto beside = [&] {
        return (sx < minX && ex < minX) || (sx > maxX && ex > maxX) || (sz < minZ && ez < minZ) ||
               (sz > maxZ && ez > maxZ);
    };
    if (beside())
        return;
    if (sx == ex && sz == ez) {
        int64_t cx = (sx - minX) / size, cz = (sz - minZ) / size;
        // A point exactly on the far edge divides to W and belongs to the last cell.
        if (cx == W)
            cx = W - 1;
        if (cz == H)
            cz = H - 1;
        ASSERT_HERE(InGrid(cx, cz), "Zone index out of range");
        if (InGrid(cx, cz))
            TestCell(int(cx), int(cz), line);
        return;
    }
    // Each clip moves its end in place, so the later ones work on the shortened segment.
    if ((sx < minX && !Clip(sx, sz, ex, ez, minX)) || (ex < minX && !Clip(ex, ez, sx, sz, minX)) ||
        (sx > maxX && !Clip(sx, sz, ex, ez, maxX)) || (ex > maxX && !Clip(ex, ez, sx, sz, maxX)))
        return;
    // Clipped along x, the segment may now pass beside the rectangle in z.
    if (beside())
        return;
    if ((sz < minZ && !Clip(sz, sx, ez, ex, minZ)) || (ez < minZ && !Clip(ez, ex, sz, sx, minZ)) ||
        (sz > maxZ && !Clip(sz, sx, ez, ex, maxZ)) || (ez > maxZ && !Clip(ez, ex, sz, sx, maxZ)))
        return;
    const int64_t dx = ex - sx, dz = ez - sz;
    const int stepX = dx < 0 ? -1 : 1, stepZ = dz < 0 ? -1 : 1;
    const int64_t adx = dx < 0 ? -dx : dx, adz = dz < 0 ? -dz : dz;
    int64_t cx = (sx - minX) / size, cz = (sz - minZ) / size;
    int64_t cx1 = (ex - minX) / size, cz1 = (ez - minZ) / size;
    int64_t fx = (sx - minX) % size, fz = (sz - minZ) % size;
    if (cx == W) {
        // The offset grows by one cell to stay measured from the start of the cell now used.
        cx = W - 1;
        fx += size;
    }
    if (cz == H) {
        cz = H - 1;
        fz += size;
    }
    if (cx1 == W)
        cx1 = W - 1;
    if (cz1 == H)
        cz1 = H - 1;
    const int64_t A = MulDiv64(adx, fz, size), B = MulDiv64(adz, fx, size);
    // The sign of err tells which cell border comes first, x when it is not negative. With size
    // 100, fx 20, fz 50, adx 300 and adz 100, both rising, A is 150 and B is 20, so err = (20 -
    // 100) + (300 - 150) = 70: step in x, then err is -30 and the next step is in z.
    int64_t err = (sx < ex ? B - adz : -B) + (sz < ez ? adx - A : A);
    while ((cx != cx1 || cz != cz1) && InGrid(cx, cz)) {
        TestCell(int(cx), int(cz), line);
        if (err >= 0 && adx > 0) {
            err -= adz;
            cx += stepX;
        } else {
            err += adx;
            cz += stepZ;
        }
    }
    // The loop stops on reaching the end cell, which is tested here.
    if (InGrid(cx, cz))
        TestCell(int(cx), int(cz), line);
}

} // namespace

void M3dZone_CheckLine(SCollisionLine* line, int testObjects)
{
    ASSERT_HERE(ZoneGrid.Loaded != 0, "No zone information");
    // The masks are shared state and must be set before any test runs. Bit 22 is toggled, so a
    // sight line that is also a skater line leaves it clear.
    FaceExcludeMask = 0;
    FaceRequireMask = 0xFFFFFFFFu;
    if (CollideSightLine)
        FaceExcludeMask |= 1u << 22;
    if (CollideSkaterLine)
        FaceExcludeMask ^= 1u << 22;
    if (!CollidePhysicsStarted)
        FaceExcludeMask ^= 1u << 21;
    if (CollideCameraLine)
        FaceRequireMask ^= 1u << 20;
    if (testObjects)
        M3dColij_TestList(EnvironmentalObjectList, line);
    // The walk divides by the cell size, so it must be positive.
    if (ZoneGrid.Loaded && ZoneGrid.CellSize > 0)
        WalkCells(line);
    M3dColij_HitNormal(line);
}

int M3dZone_CollideLine(SCollisionLine* line, int testObjects)
{
    M3dZone_CheckLine(line, testObjects);
    return 0;
}

// The grid points into the environment's region, which the spool's reset
// forgets after this.
void M3dZone_ResetForTest() { gM3dZone = {}; }
CORVEL_RESET("m3dzone", 415, M3dZone_ResetForTest)
