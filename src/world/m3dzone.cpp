#include "world/m3dzone.h"

#include "base/debug.h"
#include "objects/ob.h"
#include "world/spool.h"

SZoneGrid ZoneGrid;

void M3dZone_Build(int slot, uint32_t* data)
{
    // The chunk's length stands in the word before its data.
    M3dZone_BuildBounded(slot, data, data ? data[-1] : 0);
}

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
    M3dZone_Clear(0);
    ZoneGrid.MinX = int32_t(data[0]);
    ZoneGrid.MinZ = int32_t(data[1]);
    ZoneGrid.MaxX = int32_t(data[2]);
    ZoneGrid.MaxZ = int32_t(data[3]);
    ZoneGrid.Width = width;
    ZoneGrid.Height = height;
    ZoneGrid.CellSize = int32_t((int64_t(ZoneGrid.MaxX) - ZoneGrid.MinX) / width);
    ZoneGrid.Items = PSXRegions[EnviroRegion[0]].pItems;
    ZoneGrid.NumItems = Spool_ItemCount(EnviroRegion[0]);
    ZoneGrid.Loaded = 1;
    const uint64_t words = bytes / 4;
    uint64_t at = 5;
    for (int z = 0; z < height; z++)
        for (int x = 0; x < width; x++) {
            if (at + 3 > words || data[at + 2] > words - at - 3)
                return; // the cells end with the chunk
            ZoneGrid.Cells[x][z] = data + at + 2;
            at += 3 + uint64_t(data[at + 2]) + 1;
        }
}

void M3dZone_Clear(int slot)
{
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
