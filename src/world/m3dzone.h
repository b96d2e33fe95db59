// The zone grid: the environment's ground plan in at most 20 x 20 cells, each
// listing the items that reach into it.
#pragma once

#include <cstdint>

class CItem;
struct SCollisionLine;

constexpr int kZoneMaxCells = 20;

// A cell as the environment file holds it: the item count, then that many
// item indexes into the environment's item array.
struct SZoneGrid {
    int32_t Loaded;
    int32_t MinX, MinZ, MaxX, MaxZ; // 20.12
    int32_t CellSize;
    int16_t Width, Height;
    const uint32_t* Cells[kZoneMaxCells][kZoneMaxCells]; // [x][z]; null = no cell
    CItem* Items;                                        // the environment's item array
    int32_t NumItems;
};

// The zone module's state as at program start (no grid); ZoneGrid is its field.
struct SM3dZoneState {
    SZoneGrid ZoneGrid = {};
};
extern SM3dZoneState gM3dZone;
extern SZoneGrid& ZoneGrid;

void M3dZone_Build(int slot, uint32_t* data);
// The same within `bytes` of data (the loader passes the chunk's length).
void M3dZone_BuildBounded(int slot, uint32_t* data, uint32_t bytes);
void M3dZone_Clear(int slot);
void M3dZone_Reset();
// Items of cell (x, z): 0 for a cell outside the grid or empty.
int M3dZone_CellCount(int x, int z);
CItem* M3dZone_CellItem(int x, int z, int k);

// The line query through the grid: the face filter from the query switches,
// optionally the environment objects, then every cell the segment passes over.
// The nearest hit stays in the line record.
void M3dZone_CheckLine(SCollisionLine* line, int testObjects);
// The same; always returns 0 (a hit shows in the record alone).
int M3dZone_CollideLine(SCollisionLine* line, int testObjects);

// Tests: no grid, as at program start.
void M3dZone_ResetForTest();
