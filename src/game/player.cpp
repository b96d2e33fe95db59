/*
 * Keeps both players' selections and the constant table of skaters, and answers lookups on them.
 * The selections live in one SPlayerState object, and the separate global names are references
 * into it, so a write through one is seen through the other. Record fills the table entries from
 * placeholder strings. Player_SkaterInfo is the lookup that checks the id and honours a table
 * swapped in by a test, and the model name functions go through it. Functions that take a player
 * argument turn it into an array slot with Index.
 */
#include "game/player.h"

#include <cstring>

#include "platform/reset.h"
#include "runtime/debug.h"

SPlayerState gPlayer;

// These names are bound once to fields of gPlayer, so assigning a fresh SPlayerState to gPlayer
// also resets what they show.
int32_t (&PlayerSkater)[2] = gPlayer.PlayerSkater;
int32_t (&PlayerCustomSlot)[2] = gPlayer.PlayerCustomSlot;
int32_t (&PlayerSelectRecords)[kPlayerSelectRecords][3] = gPlayer.PlayerSelectRecords;
int32_t (&PlayerSelectCursor)[2] = gPlayer.PlayerSelectCursor;
int32_t& PlayerSelectPad = gPlayer.PlayerSelectPad;
int8_t (&PlayerBoardSet)[2] = gPlayer.PlayerBoardSet;

namespace {

// Folds every argument into one of the two slots: -1 or 2 lands on slot 0 instead of indexing
// outside the arrays.
int Index(int p) { return p == 1 ? 1 : 0; }

// Placeholder contents, all in one place: the real names and values are game
// data. Logo names keep the 8.3 form with the type digit before the dot.
#define CORVEL_LOGOS(n)                                                                     \
    {                                                                                       \
        "sk" #n "lg1.bmp", "sk" #n "lg2.bmp", "sk" #n "lg3.bmp", "sk" #n "lg4.bmp", nullptr \
    }
const char* const kLogos[kNumSkaters][5] = {CORVEL_LOGOS(00), CORVEL_LOGOS(01), CORVEL_LOGOS(02), CORVEL_LOGOS(03),
                                            CORVEL_LOGOS(04), CORVEL_LOGOS(05), CORVEL_LOGOS(06), CORVEL_LOGOS(07),
                                            CORVEL_LOGOS(08), CORVEL_LOGOS(09), CORVEL_LOGOS(10), CORVEL_LOGOS(11),
                                            CORVEL_LOGOS(12), CORVEL_LOGOS(13)};
#undef CORVEL_LOGOS

// The board shop: the front-end pictures; the game loads each board's texture
// from the file whose third character is 'g'.
constexpr const char* kBoardFiles[8] = {"r7dBi01a.bmp", "r7dBi02a.bmp", "r7dBi03a.bmp", "r7dBi04a.bmp",
                                        "r7dBi05a.bmp", "r7dBi06a.bmp", "r7dBi07a.bmp", "r7dBi08a.bmp"};
constexpr const char* kBoardNames[8] = {"Board 1", "Board 2", "Board 3", "Board 4",
                                        "Board 5", "Board 6", "Board 7", "Board 8"};

constexpr SSkaterInfo Record(const char* model, const char* model2P, const char* style, const char* style2P,
                             const char* name, const char* face, int stance, int stat, const char* const* logos,
                             const char* const* bio, int selectable, int voice = 0)
{
    // Starting from zeroes matters: ModelParam, Styles, the preview fields and each deck's values
    // are not passed in and stay 0.
    SSkaterInfo r{};
    r.ModelName = model;
    r.ModelName2P = model2P;
    r.StyleModelName = style;
    r.StyleModelName2P = style2P;
    r.DisplayName = name;
    r.FaceBitmap = face;
    r.Biography = bio;
    r.Selectable = selectable;
    r.Stance = uint8_t(stance);
    r.Voice = voice;
    for (int b = 0; b < 8; b++)
        r.Boards[b] = {kBoardFiles[b], kBoardNames[b], {}};
    // The board is model parts 16 to 18.
    r.BoardTextures[0] = 16;
    r.BoardTextures[1] = 17;
    r.BoardTextures[2] = 18;
    for (int8_t& s : r.InitialStats)
        s = int8_t(stat);
    r.Logos = logos;
    return r;
}

// Placeholder biographies: a few lines each, one blank between paragraphs.
#define CORVEL_BIO(n)                                                                                  \
    {                                                                                                  \
        "Skater " #n, "", "Hometown: Somewhere", "Stance and style", "as the game data says.", nullptr \
    }
const char* const kBios[kNumSkaters][6] = {
    CORVEL_BIO(00), CORVEL_BIO(01), CORVEL_BIO(02), CORVEL_BIO(03), CORVEL_BIO(04), CORVEL_BIO(05), CORVEL_BIO(06),
    CORVEL_BIO(07), CORVEL_BIO(08), CORVEL_BIO(09), CORVEL_BIO(10), CORVEL_BIO(11), CORVEL_BIO(12), CORVEL_BIO(13)};
#undef CORVEL_BIO

} // namespace

// The form 1##n - 100 turns the two-digit label into an index: 08 pasted after 1 gives 108, and
// less 100 that is 8. Written alone, 08 would be an invalid octal literal. The same index times
// 4096 becomes Voice, so skater 02 gets 8192.
#define CORVEL_SKATER(n, stance)                                                                              \
    Record("skat" #n, "skat" #n "b", "skat" #n "s", "skat" #n "t", "Skater " #n, "face" #n ".bmp", stance, 6, \
           kLogos[1##n - 100], kBios[1##n - 100], 1, (1##n - 100) * 4096)
const SSkaterInfo SkaterTable[kNumSkaters] = {
    CORVEL_SKATER(00, 0), CORVEL_SKATER(01, 1), CORVEL_SKATER(02, 0), CORVEL_SKATER(03, 1), CORVEL_SKATER(04, 0),
    CORVEL_SKATER(05, 1), CORVEL_SKATER(06, 0), CORVEL_SKATER(07, 1), CORVEL_SKATER(08, 0), CORVEL_SKATER(09, 1),
    CORVEL_SKATER(10, 0), CORVEL_SKATER(11, 1), CORVEL_SKATER(12, 0),
    // The custom skater starts with every stat at 5.
    Record("custom", "custom2", "custom", "custom2", "Custom Skater", "facecs.bmp", 0, 5, kLogos[13], kBios[13], 1)};
#undef CORVEL_SKATER

const SSkaterBoard CustomSkaterDecks[kCustomExtraDecks] = {
    {"r7dBi09a.bmp", "Board 9", {}},  {"r7dBi10a.bmp", "Board 10", {}}, {"r7dBi11a.bmp", "Board 11", {}},
    {"r7dBi12a.bmp", "Board 12", {}}, {"r7dBi13a.bmp", "Board 13", {}}, {"r7dBi14a.bmp", "Board 14", {}},
    {"r7dBi15a.bmp", "Board 15", {}}, {"r7dBi16a.bmp", "Board 16", {}}, {"r7dBi17a.bmp", "Board 17", {}},
    {"r7dBi18a.bmp", "Board 18", {}}, {"r7dBi19a.bmp", "Board 19", {}}, {"r7dBi20a.bmp", "Board 20", {}}};

// Taken from SkaterTable itself, not from the table in use, so swapping in a test table does not
// change these lists.
const char* const* const SkaterLogoLists[kNumSkaters] = {
    SkaterTable[0].Logos,  SkaterTable[1].Logos,  SkaterTable[2].Logos,  SkaterTable[3].Logos, SkaterTable[4].Logos,
    SkaterTable[5].Logos,  SkaterTable[6].Logos,  SkaterTable[7].Logos,  SkaterTable[8].Logos, SkaterTable[9].Logos,
    SkaterTable[10].Logos, SkaterTable[11].Logos, SkaterTable[12].Logos, SkaterTable[13].Logos};

const SSkaterInfo& Player_SkaterInfo(int id)
{
    const SSkaterInfo* table = gPlayer.SkaterTableInUse ? gPlayer.SkaterTableInUse : SkaterTable;
    // An id outside 0..13 falls back to record 0. A table swapped in must therefore hold
    // kNumSkaters records, because ids up to 13 index it directly.
    return table[id >= 0 && id < kNumSkaters ? id : 0];
}

void Player_SetSkaterTableForTest(const SSkaterInfo* table) { gPlayer.SkaterTableInUse = table; }

int Get_Selected_Skater(int p) { return PlayerSkater[Index(p)]; }

int Player_GetSkater(int player) { return Get_Selected_Skater(player); }

void Player_SetSkater(int id, int p)
{
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(id >= 0 && id < kNumSkaters, "Bad skater Id %d", id);
    // Tested again after the assertion, so a bad id leaves the old selection in place even if the
    // assertion lets the program go on.
    if (id < 0 || id >= kNumSkaters)
        return;
    PlayerSkater[Index(p)] = id;
}

int Player_CycleSkater(int step)
{
    // Overshoot lands on the opposite end and is not taken modulo: from 13 a step of 1 gives 0,
    // from 0 a step of -1 gives 13, and from 12 a step of 5 also gives 0.
    int id = PlayerSkater[0] + step;
    if (id > kNumSkaters - 1)
        id = 0;
    if (id < 0)
        id = kNumSkaters - 1;
    PlayerSkater[0] = id;
    return id;
}

// Looks at player 1 alone; player 2 choosing the custom skater does not count.
bool Player_IsCustomSkater() { return PlayerSkater[0] == kCustomSkaterId; }

int Player_GetCustomSlot(int p) { return PlayerCustomSlot[Index(p)]; }

void Player_SetCustomSlot(int slot, int p) { PlayerCustomSlot[Index(p)] = slot; }

const char* Player_SkaterModelName(int id, int style)
{
    return style ? Player_SkaterInfo(id).StyleModelName : Player_SkaterInfo(id).ModelName;
}

const char* Player_SkaterModelName2P(int id, int style)
{
    return style ? Player_SkaterInfo(id).StyleModelName2P : Player_SkaterInfo(id).ModelName2P;
}

void Player_ResetSelectCursor() { PlayerSelectCursor[0] = PlayerSelectCursor[1] = PlayerSelectPad = 0; }

// sizeof on the reference yields the whole array, 8 records of 3 values, not the size of a
// pointer.
void Player_ClearSelections() { std::memset(PlayerSelectRecords, 0, sizeof PlayerSelectRecords); }

// Also restores the board sets to -1 and the table pointer to null, so a test's own table is
// dropped here too.
void Player_ResetForTest() { gPlayer = {}; }
CORVEL_RESET("player", 600, Player_ResetForTest)
