// The built-in, read-only tables of the game's levels and of their gaps.
#pragma once

#include <cstdint>

struct SLevelGoal {
    int32_t Type;  // 0 score, 2 letters, 4 goal gaps, 5 pick-ups, 6 objects, 7 trick gaps, 8 tape, 9 all
    int32_t Value; // score, pick-up model checksum or object count
    const char* CountedThing;
    int32_t Cash;
    const char* Name;
    const char* ChecklistText; // null: the name is shown
};

struct SLevelInfo {
    const char* Name;
    const char* Country;
    const char* ShortName; // names the level's sound bank
    uint8_t Competition;
    const char* FileName;
    int32_t Thresholds[3]; // contest judging, T1 > T2 > T3
    int32_t Prizes[3];     // gold, silver, bronze
    const char* PreviewPicture;
    int32_t GlobeSpin, GlobeTilt;
    const char* GoalsPicture;
    int32_t CareerTotalRequired;
    int32_t MedalsRequired;
    int32_t Crowd;
    int32_t ExtraPolyBytes[2]; // for one and for two players
    int32_t TipSuppression[2];
    int32_t InLevelMovies;
    int32_t CameraPos[3]; // whole world units
    int16_t CameraAngles[3];
    int32_t LowestGap, HighestGap;
    SLevelGoal Goals[10];
};

constexpr int kNumLevels = 3;
extern const SLevelInfo LevelTable[kNumLevels];

// One gap: 12 bytes in the original layout; the name is a native pointer here.
struct SGapInfo {
    uint16_t Flags; // cancel bits 1, 2, 4, 0x10, 0x20; 8 completes on a rail, 0x40 in a manual
    uint16_t Kind;  // 0 plain, 1 goal gap, 2 trick gap
    int16_t Id;     // -1 ends the table
    uint16_t Score;
    const char* Name;
};

enum : uint16_t { GAPKIND_PLAIN = 0, GAPKIND_GOAL = 1, GAPKIND_TRICK = 2 };

// The main table (ended by id -1) and the generated park's table.
extern const SGapInfo MainGapTable[];
// The park's table is written by the park generator: 16 rows with their names
// in 32-byte buffers (the first ten get the park's gap names and scores), then
// the end row.
constexpr int kParkGapRows = 16;
constexpr int kParkGapNameBytes = 32;
struct SParkGapState {
    SParkGapState() { Fill(); }
    SParkGapState(const SParkGapState&) = delete;
    SParkGapState& operator=(const SParkGapState&) = delete;
    // The rows as at program start.
    void Fill();
    char Names[kParkGapRows][kParkGapNameBytes] = {};
    SGapInfo Table[kParkGapRows + 1] = {};
};
extern SParkGapState gParkGaps;
extern SGapInfo (&ParkGapTable)[kParkGapRows + 1];
// The level table's state as at program start; pGapTable is its field.
struct SLevelTableState {
    // The table the front end made current (the main one at start).
    const SGapInfo* pGapTable = MainGapTable;
    // The level records the career and the goal look-ups read: the built-in
    // table, or a test's own records.
    const SLevelInfo* pLevels = LevelTable;
};
extern SLevelTableState gLevelTable;
extern const SGapInfo*& pGapTable;

// The level's record as the career reads it; null for a level outside the table.
const SLevelInfo* Level_Info(int level);
// True when that level is a contest level (its competition flag is set).
bool Level_IsContest(int level);

// A gap belongs to a level when its id modulo 10000 lies in the level's range.
bool Level_GapInLevel(const SGapInfo& gap, int level);
// The gap at `index` of the current table; the table ends at its -1 mark, so
// an index at or past the mark names no gap (null).
const SGapInfo* Level_GapEntry(int index);
// The running level's first goal slot of a type (the career's choice) with
// the goal's value and counted-thing text; -1 when there is none.
int Level_GoalSlotOfType(int type, int* value, const char** text);
// The model checksum of the running level's goal pick-ups (the value of its
// goal of type 5); 0, the default model, when it has none.
uint32_t Level_GoalPickupModel();

// The current level's extra primitive-buffer bytes for the current player
// count (the render services' levelExtraPolyBytes); 0 for a level outside the table.
int Level_ExtraPolyBytes();

// Tests: the level table's state as at program start (the main gap table current).
void LevelTable_ResetForTest();
// Tests: kNumLevels records read by Level_Info in place of the built-in
// table (null gives the built-in table back).
void Level_SetTableForTest(const SLevelInfo* levels);
