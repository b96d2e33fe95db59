#include "world/m3dzone.h"

#include "base/debug.h"
#include "objects/ob.h"
#include "world/spool.h"

SZoneGrid ZoneGrid;

void M3dZone_Build(int slot, uint32_t* data)
{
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
    ZoneGrid.Loaded = 1;
    const uint32_t* p = data + 5;
    for (int z = 0; z < height; z++)
        for (int x = 0; x < width; x++) {
            p += 2;
            ZoneGrid.Cells[x][z] = p;
            p += 1 + p[0] + 1;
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
    return &ZoneGrid.Items[ZoneGrid.Cells[x][z][1 + k]];
}
