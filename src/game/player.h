// Which skater each player has chosen, and the table of selectable skaters.
// A player argument of 1 means player 2; -1, and any other value, player 1.
#pragma once

#include <cstdint>

constexpr int kNumSkaters = 14;     // skater ids 0..13
constexpr int kCustomSkaterId = 13; // the custom skater
constexpr int kPlayerSelectRecords = 8;

// One deck of a skater's board shop: its picture ("r7d", a two-letter sponsor
// code, a two-digit number, a list letter, ".bmp"), its name, and six values:
// the shop reads 1 to 3, the deck's three stats (0..10).
struct SSkaterBoard {
    const char* BitmapFile;
    const char* Name;
    int32_t Values[6];
};
constexpr int kDeckStatFirst = 1;
constexpr int kDecksPerSkater = 8;
// The custom skater's second list: its decks 8 to 19.
constexpr int kCustomExtraDecks = 12;
constexpr int kCustomDecks = kDecksPerSkater + kCustomExtraDecks;

// One record of the skater table.
struct SSkaterInfo {
    const char* ModelName;
    const char* ModelName2P;
    const char* StyleModelName;
    const char* StyleModelName2P;
    int32_t Voice; // a multiple of 4096
    uint8_t BoardTextures[3];
    uint8_t ModelParam;
    int8_t ModelParam2;
    int32_t SelectValue; // 0..4
    const char* DisplayName;
    uint32_t Unused[3];
    SSkaterBoard Boards[8];
    int8_t InitialStats[10];
    uint8_t Styles;
    uint8_t Stance; // 0 or 1
    const char* FaceBitmap;
    const char* const* Biography; // the skater select's lines, null-terminated; "" is a blank line
    int32_t Selectable;           // 0: the skater select refuses the skater
    int32_t PreviewAngle;         // the skater select's turn of the model, 4096 = one turn
    int32_t PreviewAnim;          // the skater select's animation
    int32_t SelectSpare;
    const char* const* Logos; // sponsor logo file names, null-terminated
};

extern const SSkaterInfo SkaterTable[kNumSkaters];
extern const SSkaterBoard CustomSkaterDecks[kCustomExtraDecks];

// The record of skater `id` (0..13) in the table in use: SkaterTable unless a
// test swapped in its own (null puts SkaterTable back).
const SSkaterInfo& Player_SkaterInfo(int id);
void Player_SetSkaterTableForTest(const SSkaterInfo* table);

// Selection state: skater ids and custom slots of player 1 and 2, the
// player-select screen's records (skater id, a value of that screen, style
// flag) and its cursor (position 0..7, mode flag).
struct SPlayerState {
    int32_t PlayerSkater[2] = {};
    int32_t PlayerCustomSlot[2] = {};
    int32_t PlayerSelectRecords[kPlayerSelectRecords][3] = {};
    int32_t PlayerSelectCursor[2] = {};
    int32_t PlayerSelectPad = 0;
    // The skater id whose deck list holds each player's chosen deck; -1 the
    // skater's own list as the career block keeps it.
    int8_t PlayerBoardSet[2] = {-1, -1};
    const SSkaterInfo* SkaterTableInUse = nullptr;
};
// As at program start; the names below are its fields.
extern SPlayerState gPlayer;

extern int32_t (&PlayerSkater)[2];
extern int32_t (&PlayerCustomSlot)[2];
extern int32_t (&PlayerSelectRecords)[kPlayerSelectRecords][3];
extern int32_t (&PlayerSelectCursor)[2];
extern int32_t& PlayerSelectPad;
extern int8_t (&PlayerBoardSet)[2];

int Get_Selected_Skater(int p);
// Ids outside 0..13 are reported and refused: readers index the table with it.
void Player_SetSkater(int id, int p);
// Steps player 1's skater id by step, wrapping within 0..13; returns it.
int Player_CycleSkater(int step);
bool Player_IsCustomSkater();
int Player_GetCustomSlot(int p);
void Player_SetCustomSlot(int slot, int p);
const char* Player_SkaterModelName(int id, int style);
const char* Player_SkaterModelName2P(int id, int style);
void Player_ResetSelectCursor();
void Player_ClearSelections();

// Tests: the selection as at start-up.
void Player_ResetForTest();

// The same selection under the names the loaders use: the selected skater id of
// player 1 (argument 0) or player 2 (argument 1), and each skater's sponsor
// logo files (the table's logo field: null-terminated lists of 8.3 names, a
// stem, a type digit '1' to '4' and ".bmp").
int Player_GetSkater(int player);
extern const char* const* const SkaterLogoLists[kNumSkaters];
