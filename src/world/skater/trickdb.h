// The trick catalogue: every trick of the trick file's all-tricks table with
// its name, cost and category, built whenever a caller needs it and deleted
// after use; and the players' run-time key tables built from it and from
// their career's trick assignments.
#pragma once

#include <cstdint>

#include "base/cclass.h"

constexpr int kMaxTrickRecords = 256;
constexpr int kTrickNameSize = 32;
// Room of a career record for assignable slots, and its special tricks.
constexpr int kMaxTrickSlots = 43;
constexpr int kSpecialTrickSlots = 5;
constexpr int kSpecialCombos = 30;
constexpr int kMaxComboRecords = 256;

enum ETrickCategory : int {
    TRICKCAT_KICK = 0,
    TRICKCAT_GRAB = 1,
    TRICKCAT_GRIND = 2,
    TRICKCAT_LIP = 3,
    TRICKCAT_SPECIAL = 4,
    TRICKCAT_OTHER = 5,
};

struct STrickRecord {
    char name[kTrickNameSize] = {}; // lower case, "fs " and "bs " and braces taken out
    int16_t key = 0;                // the script's offset in the trick file
    int32_t cost = 123;
    int32_t category = TRICKCAT_OTHER;
    int32_t endsWithGrind = 0;
};

// A key-table entry of up to three buttons.
struct SComboRecord {
    int16_t n = 0;
    int16_t button[3] = {};
    int16_t flags = 0;
    int16_t key = 0;
};

class CTrickDB : public CClass {
public:
    CTrickDB();
    ~CTrickDB() override;

    STrickRecord* Find(int key);
    int GetIndex(int key);
    int CountInCategory(int category);
    // The n-th record of a category, or of all with category -1; null past the end.
    STrickRecord* GetNthInCategory(int n, int category);
    int GetComboList(SComboRecord* out, const char* keyTable, int max);
    void SetProfileTricks(int skater, int slot);
    void SetDefaultTricks(int skater, int slot);
    // Writes a run-time key table at out, a table of the loaded trick file.
    void BuildPlayerTable(int skater, int slot, char* out);
    void ReportAnimSizes();

    // The assignable slots' fixed combinations.
    static int SlotButtonCount(int i);
    static int SlotButton(int i, int j);
    static int NumSlots();
    static int SlotFlags(int i);
    static int FindSlot(const SComboRecord& combo);
    static int FindSpecialKey(const SComboRecord& combo);
    // The special combination of key index k: its three buttons.
    static const SComboRecord& SpecialCombo(int k);

    STrickRecord mTricks[kMaxTrickRecords];
    int32_t mNumTricks = 0;
    int32_t mLoadedFile = 0;
};

// Builds both players' run-time key tables inside the trick file and points
// their skaters' directory entries at them.
void Trick_BuildTables();
