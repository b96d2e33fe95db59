// Career progress: settings, goals, gaps, money and stats.
#pragma once

#include <cstdint>

// The career save block; each player's chosen board (0..7) is a byte at 2162.
constexpr int kCareerSaveBytes = 2952;
constexpr int kCareerChosenBoardOffset = 2162;
// The career's state as at program start; CareerSaveBlock is its field.
struct SCareerState {
    uint8_t CareerSaveBlock[kCareerSaveBytes] = {};
};
extern SCareerState gCareer;
extern uint8_t (&CareerSaveBlock)[kCareerSaveBytes];

void Career_InitSettings();
void Career_New();
// The goal checklist of the current level, drawn as a career level's loading screen.
void Career_ChecklistScreen();
// True when the running level has a goal of that type and it is done.
bool Career_GoalOfTypeDone(int type);
#include <cstddef>
#include <cstdint>

void Career_InitSettings();
void Career_New();

// One skater's career progress record (a custom skater's has 40 more bytes
// that belong to create-a-skater).
struct SCharacterProgress {
    uint8_t GoalTally;
    uint8_t BronzeTally, SilverTally, GoldTally;
    int32_t CareerTotal;
    int32_t Cash;
    int16_t Goals[1];
    uint8_t ScriptFlags[1];
    uint8_t Pad0;
    uint32_t BoardsOwned;
    int8_t Stats[10]; // 0..10 points each
    uint8_t Pad1[2];
    uint32_t MoneyTaken[2];
    uint32_t GapsLanded[3];
    uint32_t TricksOwned[8];
    uint8_t AssignedTricks[43];
    uint8_t SpecialTricks[5];
    uint8_t SpecialKeys[5];
    uint8_t Pad2[3];
};
static_assert(offsetof(SCharacterProgress, Stats) == 20);
static_assert(offsetof(SCharacterProgress, AssignedTricks) == 84);
static_assert(sizeof(SCharacterProgress) == 140);

// The record of a skater: id 13 gives the custom record of the slot (0 or 1),
// any other id 0..12 the professional record; null for an id outside 0..13.
SCharacterProgress* Career_GetProgress(int skaterId, int customSlot);
// Tests: the career's state as at program start (the records are filled
// again from the skater table's initial stats at the next look-up).
void Career_ResetForTest();

struct SGapInfo;
// A gap was completed: the career records it.
void Career_GapAchieved(const SGapInfo* gap);

// Score goals the first skater's score has reached are awarded (each frame).
void Career_CheckScoreGoals();
// A remembered trick gap whose combo landed with the goal's trick.
void Career_TrickGapAchieved(const SGapInfo* gap);
// Awards the running level's goal of that type.
void Career_AwardGoalOfType(int type);
// The running level's first goal slot (0..9) of that type, -1 if none.
int Career_GoalSlotOfType(int type);
