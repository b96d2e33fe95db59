/*
 * Holds the built-in level records and gap rows and answers look-ups by level number or gap index.
 * The level look-ups go through Level_Info, which checks the range and reads the records
 * gLevelTable points at, so a test's records reach them; Level_ExtraPolyBytes reads the built-in
 * table directly. Gap look-ups by index walk the table that pGapTable names, up to the row with id
 * -1.
 */
#include "game/leveltable.h"

#include <cstdio>

#include "game/career.h"
#include "platform/reset.h"
#include "runtime/globals.h"

namespace {

constexpr SLevelGoal Goal(int32_t value, const char* name) { return {0, value, nullptr, 1000, name, nullptr}; }

constexpr SLevelGoal kTemp = Goal(10000000, "Temp Score");
constexpr SLevelGoal kHighA = Goal(10000, "High Score A");
constexpr SLevelGoal kTenMillion = Goal(10000000, "Ten Million!");

} // namespace

const SLevelInfo LevelTable[kNumLevels] = {
    {"Marseille",
     "France",
     "mar",
     1,
     "SkMar_T",
     {50000, 35000, 20000},
     {5000, 1500, 500},
     "r7rend01.bmp",
     0,
     -21,
     "r7levl01.bmp",
     0,
     0,
     1,
     {0, 0},
     {0, 0},
     0,
     {4000, -800, 4000},
     {0, 2048, 0},
     3000,
     3299,
     {kTemp, kTemp, kTemp, kTemp, kTemp, kTemp, kTemp, kTemp, kTemp, kTemp}},
    {"Custom Park",
     "In memory",
     "mar",
     0,
     "",
     {0, 0, 0},
     {0, 0, 0},
     "levna.bmp",
     2708,
     -25,
     "r7levl10.bmp",
     0,
     0,
     0,
     {0, 0},
     {0, 0},
     0,
     {0, 0, 0},
     {0, 0, 0},
     2700,
     2799,
     {kHighA, kHighA, kHighA, kHighA, kHighA, kHighA, kHighA, kHighA, kTenMillion, kTenMillion}},
    // Never launched.
    {"",        "",
     "",        0,
     "",        {0, 0, 0},
     {0, 0, 0}, "",
     0,         0,
     "",        0,
     0,         0,
     {0, 0},    {0, 0},
     1,         {0, 0, 0},
     {0, 0, 0}, 0,
     0,         {kHighA, kHighA, kHighA, kHighA, kHighA, kHighA, kHighA, kHighA, kTenMillion, kTenMillion}},
};

// The rows the level data refers to come with that data; these are the
// general ones every level uses.
const SGapInfo MainGapTable[] = {
    {19, 0, 0, 250, "[WIMPY GAP]"},  {19, 0, 1, 500, "[GAP]"},       {19, 0, 2, 1000, "[PHAT GAP]"},
    {19, 0, 1100, 10, "[10 Feet]"},  {19, 0, 1101, 10, "[20 Feet]"}, {19, 0, 1102, 10, "[30 Feet]"},
    {19, 0, 1103, 10, "[40 Feet]"},  {19, 0, 1104, 10, "[50 Feet]"}, {19, 0, 1105, 10, "[60 Feet]"},
    {19, 0, 1106, 10, "[70 Feet]"},  {19, 0, 1107, 10, "[80 Feet]"}, {19, 0, 1108, 10, "[90 Feet]"},
    {19, 0, 1109, 10, "[100 Feet]"}, {0, 0, -1, 0, nullptr},
};

void SParkGapState::Fill()
{
    // The row number goes into both the name and the id, so row 3 gets id 2703. Ids 2700 to 2715
    // lie inside the Custom Park record's range of 2700 to 2799. Each row points into this
    // object's own Names, so a plain copy would point at the source's buffers.
    for (int i = 0; i < kParkGapRows; i++) {
        std::snprintf(Names[i], sizeof Names[i], "[JUST ABOUT 25 CHARS --%02d]", i);
        Table[i] = {1, 0, int16_t(2700 + i), 250, Names[i]};
    }
    Table[kParkGapRows] = {0, 0, -1, 0, nullptr};
}

SParkGapState gParkGaps;
SGapInfo (&ParkGapTable)[kParkGapRows + 1] = gParkGaps.Table;

namespace {
// Refilled in place, since the state cannot be assigned.
void ParkGaps_ResetForTest() { gParkGaps.Fill(); }
} // namespace
CORVEL_RESET("parkgaps", 604, ParkGaps_ResetForTest)

SLevelTableState gLevelTable;
const SGapInfo*& pGapTable = gLevelTable.pGapTable;

const SLevelInfo* Level_Info(int level)
{
    if (level < 0 || level >= kNumLevels)
        return nullptr;
    return &gLevelTable.pLevels[level];
}

bool Level_IsContest(int level)
{
    const SLevelInfo* info = Level_Info(level);
    return info != nullptr && info->Competition != 0;
}

bool Level_GapInLevel(const SGapInfo& gap, int level)
{
    const SLevelInfo* info = Level_Info(level);
    if (info == nullptr)
        return false;
    // Only the last four digits count: id 12705 is tested as 2705 and belongs to a level whose
    // range is 2700 to 2799.
    const int id = gap.Id % 10000;
    return id >= info->LowestGap && id <= info->HighestGap;
}

int Level_ExtraPolyBytes()
{
    if (GLevel < 0 || GLevel >= kNumLevels)
        return 0;
    return LevelTable[GLevel].ExtraPolyBytes[GNumberOfPlayers == 2 ? 1 : 0];
}

const SGapInfo* Level_GapEntry(int index)
{
    if (!pGapTable || index < 0)
        return nullptr;
    // The table carries no length, so the walk looks for the end mark before the index is used. In
    // MainGapTable the mark is row 13: index 13 is turned down by the last line, index 14 by this
    // loop.
    for (int i = 0; i < index; i++)
        if (pGapTable[i].Id == -1)
            return nullptr;
    return pGapTable[index].Id == -1 ? nullptr : &pGapTable[index];
}

int Level_GoalSlotOfType(int type, int* value, const char** text)
{
    const int slot = Career_GoalSlotOfType(type);
    const SLevelInfo* info = Level_Info(GLevel);
    // On -1 the caller's value and text stay untouched.
    if (slot < 0 || slot >= 10 || info == nullptr)
        return -1;
    *value = info->Goals[slot].Value;
    *text = info->Goals[slot].CountedThing;
    return slot;
}

uint32_t Level_GoalPickupModel()
{
    int value = 0;
    const char* text = nullptr;
    // The checksum is stored as a signed value; the cast keeps its 32 bits.
    return Level_GoalSlotOfType(5, &value, &text) < 0 ? 0 : uint32_t(value);
}

void LevelTable_ResetForTest() { gLevelTable = {}; }

// Level_Info checks only against kNumLevels, so a shorter array would be read past its end.
void Level_SetTableForTest(const SLevelInfo* levels) { gLevelTable.pLevels = levels ? levels : LevelTable; }
CORVEL_RESET("leveltable", 605, LevelTable_ResetForTest)
