// Career progress: the save block with every skater's goals, medals, gaps,
// money, stats, boards and tricks, the high scores and the settings; goals,
// money and stat points during and between runs; the goal checklist.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

// One skater's career progress record (a custom skater's has 40 more bytes
// that belong to create-a-skater).
struct SCharacterProgress {
    uint8_t GoalTally;
    uint8_t BronzeTally, SilverTally, GoldTally;
    int32_t CareerTotal; // all money ever earned
    int32_t Cash;        // money left to spend
    // Per career level: bit n goal n done (0..9); on a contest level bits 5,
    // 6, 7 are gold, silver and bronze.
    int16_t Goals[1];
    uint8_t ScriptFlags[1];
    uint8_t Pad0;
    uint32_t BoardsOwned; // bit by board number
    int8_t Stats[10];     // 0..10 points each
    uint8_t Pad1[2];
    uint32_t MoneyTaken[2]; // 64 bits by money index
    uint32_t GapsLanded[3]; // 96 bits by position among the level's gaps
    uint32_t TricksOwned[8];
    uint8_t AssignedTricks[43];
    uint8_t SpecialTricks[5]; // 255 empty
    uint8_t SpecialKeys[5];   // 255 empty
    uint8_t Pad2[3];
};
static_assert(offsetof(SCharacterProgress, BronzeTally) == 1);
static_assert(offsetof(SCharacterProgress, GoldTally) == 3);
static_assert(offsetof(SCharacterProgress, CareerTotal) == 4);
static_assert(offsetof(SCharacterProgress, Cash) == 8);
static_assert(offsetof(SCharacterProgress, Goals) == 12);
static_assert(offsetof(SCharacterProgress, ScriptFlags) == 14);
static_assert(offsetof(SCharacterProgress, BoardsOwned) == 16);
static_assert(offsetof(SCharacterProgress, Stats) == 20);
static_assert(offsetof(SCharacterProgress, MoneyTaken) == 32);
static_assert(offsetof(SCharacterProgress, GapsLanded) == 40);
static_assert(offsetof(SCharacterProgress, TricksOwned) == 52);
static_assert(offsetof(SCharacterProgress, AssignedTricks) == 84);
static_assert(offsetof(SCharacterProgress, SpecialTricks) == 127);
static_assert(offsetof(SCharacterProgress, SpecialKeys) == 132);
static_assert(sizeof(SCharacterProgress) == 140);

// Create-a-skater's part of a custom slot's record: who the skater is.
struct SCustomSkaterRecord {
    char Name[16];
    char Hometown[16];
    int8_t Age;       // 5..55
    int8_t Music;     // 0..3
    int8_t NewSkater; // 1 until the editor's stats page is confirmed
    uint8_t Weight;   // 70..145 in steps of 5; widens the model
    int8_t Style;     // 0..2
    int8_t Stance;    // 0..1
    uint8_t Pad[2];
};
static_assert(offsetof(SCustomSkaterRecord, Hometown) == 16);
static_assert(offsetof(SCustomSkaterRecord, Age) == 32);
static_assert(offsetof(SCustomSkaterRecord, Music) == 33);
static_assert(offsetof(SCustomSkaterRecord, NewSkater) == 34);
static_assert(offsetof(SCustomSkaterRecord, Weight) == 35);
static_assert(offsetof(SCustomSkaterRecord, Style) == 36);
static_assert(offsetof(SCustomSkaterRecord, Stance) == 37);
static_assert(sizeof(SCustomSkaterRecord) == 40);

// A custom slot's record: the progress, then create-a-skater's data.
struct SCustomProgress {
    SCharacterProgress Progress;
    SCustomSkaterRecord Custom;
};
static_assert(offsetof(SCustomProgress, Custom) == 140);
static_assert(sizeof(SCustomProgress) == 180);

struct SHighScore {
    char Name[4]; // three letters and a zero
    int8_t Skater;
    uint8_t Pad[3];
    int32_t Score;
};
static_assert(offsetof(SHighScore, Skater) == 4);
static_assert(offsetof(SHighScore, Score) == 8);
static_assert(sizeof(SHighScore) == 12);

constexpr int kCareerSaveBytes = 2952;
constexpr int kCareerChosenBoardOffset = 2162;
constexpr int32_t kCareerMagic = 393881;
constexpr int kCareerLevels = 1; // levels whose progress the career keeps
constexpr int kCareerSkaters = 15;
constexpr int kHighScoreTables = 2;
constexpr int kHighScoreEntries = 8;
constexpr int kHorseWordBytes = 16;
constexpr int kHorseWordFill = 10; // the word is zero-filled up to this byte

// The career save block: a file format (a memory-card save's payload),
// little-endian, field by field at the offsets asserted below.
struct SCareerSave {
    int32_t Magic;
    uint8_t Unused0[4];
    SCharacterProgress Pros[13];
    uint8_t Unused1[140];
    SHighScore HighScores[kHighScoreTables][kHighScoreEntries];
    uint8_t Unused2[2];
    uint8_t ChosenBoard[2]; // per player: a deck index, 0..19 in the custom skater's list
    uint8_t Unused3[2];
    uint8_t Equipment[2]; // per player; 1 in a new career
    uint8_t Unused4[2];
    int16_t SaveCounter;
    int32_t SfxLevel;   // 0..12
    int32_t MusicLevel; // 0..12
    uint8_t Unused5[252];
    int32_t ControlOption[2]; // per player; 1 autokick on
    int32_t Vibration[2];     // per player
    int32_t ButtonMap[2][4];  // per player and face button: the slot it drives (0..3)
    char HighScoreName[4];
    int32_t TipsShownOnce[2];
    int32_t TipsShownTwice[2];
    int32_t ContestsDone[15]; // per skater id: bit by level
    int32_t TipsOn;
    int32_t PanelSetting; // 0 hides combo values
    int32_t HorseLength;  // 3..10
    char HorseWord[kHorseWordBytes];
    SCustomProgress Customs[2];
    uint8_t ChosenSkater[2]; // per player, 0..13
    uint8_t Unused6[2];
};
static_assert(std::endian::native == std::endian::little, "the save block is little-endian");
static_assert(offsetof(SCareerSave, Pros) == 8);
static_assert(offsetof(SCareerSave, Unused1) == 1828);
static_assert(offsetof(SCareerSave, HighScores) == 1968);
static_assert(offsetof(SCareerSave, Unused2) == 2160);
static_assert(offsetof(SCareerSave, ChosenBoard) == kCareerChosenBoardOffset);
static_assert(offsetof(SCareerSave, Equipment) == 2166);
static_assert(offsetof(SCareerSave, SaveCounter) == 2170);
static_assert(offsetof(SCareerSave, SfxLevel) == 2172);
static_assert(offsetof(SCareerSave, MusicLevel) == 2176);
static_assert(offsetof(SCareerSave, Unused5) == 2180);
static_assert(offsetof(SCareerSave, ControlOption) == 2432);
static_assert(offsetof(SCareerSave, Vibration) == 2440);
static_assert(offsetof(SCareerSave, ButtonMap) == 2448);
static_assert(offsetof(SCareerSave, HighScoreName) == 2480);
static_assert(offsetof(SCareerSave, TipsShownOnce) == 2484);
static_assert(offsetof(SCareerSave, TipsShownTwice) == 2492);
static_assert(offsetof(SCareerSave, ContestsDone) == 2500);
static_assert(offsetof(SCareerSave, TipsOn) == 2560);
static_assert(offsetof(SCareerSave, PanelSetting) == 2564);
static_assert(offsetof(SCareerSave, HorseLength) == 2568);
static_assert(offsetof(SCareerSave, HorseWord) == 2572);
static_assert(offsetof(SCareerSave, Customs) == 2588);
static_assert(offsetof(SCareerSave, Customs[1].Custom.Weight) == 2588 + 180 + 140 + 35);
static_assert(offsetof(SCareerSave, ChosenSkater) == 2948);
static_assert(sizeof(SCareerSave) == kCareerSaveBytes);

// The settings that survive a new career.
struct SCareerSettings {
    int32_t SfxLevel = 12;
    int32_t MusicLevel = 6;
    int32_t ControlOption[2] = {1, 1};
    int32_t Vibration[2] = {1, 1};
    int32_t ButtonMap[2][4] = {{0, 1, 2, 3}, {0, 1, 2, 3}};
    char HighScoreName[4] = "AAA";
    int32_t TipsOn = 1;
    int32_t PanelSetting = 1;
    int32_t HorseLength = 5;
    char HorseWord[kHorseWordBytes] = "HORSE";
};

// The career's state as at program start: the block, the settings shadow and
// the run's counts.
struct SCareerState {
    SCareerSave Save = {};
    SCareerSettings Settings;
    // The run: highest open level at its start, the level's counts of gaps,
    // goal gaps, trick gaps, money and goal pick-ups, the goal pick-ups taken,
    // and the goals, goal gaps and trick gaps of this run.
    int HighestOpenAtStart = 0;
    int NumGaps = 0, NumGoalGaps = 0, NumTrickGaps = 0, NumMoney = 0, NumGoalPickups = 0;
    int GoalPickupsTaken = 0;
    uint32_t RunGoals = 0, RunGoalGaps = 0, RunTrickGaps = 0;
    // Progress messages keep pointing at these while shown.
    char GapText[64] = {};
    char TrickGapText[64] = {};
    char PickupText[64] = {};
};
extern SCareerState gCareer;
extern SCareerSave& CareerSave;
// The board choice the block keeps, per player: the deck index in the list of
// PlayerBoardSet (game/player.h), and the truck setting (0 loose, 1 medium,
// 2 tight).
extern uint8_t (&PlayerBoardDeck)[2];
extern uint8_t (&PlayerTruckSetting)[2];

struct SGapInfo;

// The settings shadow and the block.
void Career_InitSettings();
void Career_New();
void Career_Randomize();
void Career_Pack();
void Career_Unpack();
void Career_ApplyButtonMap();

// Skaters and records.
// Index 0..14 into (skater id, custom slot); false for an index outside.
bool Career_SplitSkaterIndex(int index, int* skaterId, int* customSlot);
// A career block read from outside (a card): its magic and every field the
// career reads as an index or a count lie in range. Logs the first that does not.
bool Career_BlockUsable(const SCareerSave& block);
// The record of a skater: id 13 gives the custom record of the slot (0 or 1),
// any other id 0..12 the professional record; null for an id outside 0..13.
SCharacterProgress* Career_GetProgress(int skaterId, int customSlot);
// Create-a-skater's part of a custom slot's record (slot 1, else 0).
SCustomSkaterRecord* Career_GetCustomRecord(int customSlot);
SCharacterProgress* Career_GetSkaterProgress(int index);
// The record of player 1's current skater (null when there is none).
SCharacterProgress* Career_CurrentProgress();
// That record's script-flag byte and goal word of the running level; null
// outside the levels the career keeps.
uint8_t* Career_LevelFlags();
const uint16_t* Career_LevelGoals();

// Goals of the current level for the current skater (player 1's).
bool Career_GoalDone(int goal);
bool Career_GoalGotThisRun(int goal);
// Score goals the first skater's score has reached are awarded (each frame).
void Career_CheckScoreGoals();
void Career_AwardGoal(int goal);
// The running level's first goal slot (0..9) of that type, -1 if none.
int Career_GoalSlotOfType(int type);
// Awards the running level's goal of that type.
void Career_AwardGoalOfType(int type);
// True when the running level has a goal of that type and it is done.
bool Career_GoalOfTypeDone(int type);
void Career_CheckAllGoals();
void Career_AwardMedal(int level, int bit);

// Gaps.
bool Career_IsGapInLevel(const SGapInfo* gap);
bool Career_SkaterHasGap(const SGapInfo* gap);
bool Career_AnySkaterHasGap(const SGapInfo* gap);
// A gap was completed: the career records it.
void Career_GapAchieved(const SGapInfo* gap);
// A remembered trick gap whose combo landed with the goal's trick.
void Career_TrickGapAchieved(const SGapInfo* gap);

// Pick-ups, by trigger node.
bool Career_IsMoneyCollected(int node);
void Career_CollectMoney(int node, int amount);
void Career_CountGoalPickup();
// The run starts: its counts go back to 0 and the level's money pick-ups are numbered.
void Career_LevelStart();

// Stat points of the current skater.
bool Career_BuyStatPoint(int stat, int price);
bool Career_SellStatPoint(int stat);
int Career_GetStatPointCost();

// Levels.
bool Career_IsLevelOpen(int level);
int Career_GetLevelRequirement(int level);
int Career_GetHighestOpenLevel();
int Career_CountMedalLevels();

// The goal checklist of the current level, drawn as a career level's loading screen.
void Career_ChecklistScreen();

// Tricks of a record.
bool Career_HasTrick(const SCharacterProgress* record, int trick);
// The trick joins the owned set and its price leaves the cash; true when given.
bool Career_GiveTrick(SCharacterProgress* record, int trick, int price = 0);
void Career_SetAssignedTrick(SCharacterProgress* record, int slot, int trick);
bool Career_SetSpecialTrick(SCharacterProgress* record, int key, int trick);

// The block's fields that are used as indexes, each checked as it is read (a
// value out of range is logged and the default used): a player's chosen
// skater (0..13, default 0) and board (0..7, default 0), the HORSE word's
// length (3..10, default the word "HORSE"), a high-score entry's skater id
// (0..13, default 0), a volume level (0..12, default 12 and 6).
int Career_ChosenSkater(int player);
int Career_ChosenBoard(int player);
int Career_HorseWord(char* out, int size);
int Career_HighScoreSkater(int table, int entry);

// The run's highest open level at its start (for the end-of-run screens).
int Career_HighestOpenAtStart();

// Tests: the career's state as at program start.
void Career_ResetForTest();
