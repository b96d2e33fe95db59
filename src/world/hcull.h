// A coarse 4 x 4 grid over the level's ground plan: the environment items sorted
// by cell, each cell with a bounding sphere. Nothing draws with it yet.
#pragma once

#include <cstdint>

class CItem;

constexpr int kHCullCells = 4;
constexpr uint32_t kHCullEmpty = 0xDEADBEEF;

// Index x * 4 + z.
struct SCullCell {
    int32_t Radius;   // 20.12
    int32_t X, Y, Z;  // centre, 20.12; kHCullEmpty in an empty cell
    CItem* FirstItem; // in EnviroItemList, the cell's items follow it
    int32_t NumItems;
};

// The grid's state as at program start (every cell empty); HCullGrid is its field.
struct SHCullState {
    SCullCell HCullGrid[kHCullCells * kHCullCells] = {};
};
extern SHCullState gHCull;
extern SCullCell (&HCullGrid)[kHCullCells * kHCullCells];

// Sorts EnviroItemList by cell over the zone grid's rectangle and bounds each cell.
void HCull_BuildGrid();

// Tests: the grid as at program start (every cell empty).
void HCull_ResetForTest();
