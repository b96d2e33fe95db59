// Hidden button sequences entered on the pause screen with L1 held: each
// press folds into a running hash, and when the hash equals a cheat's value
// that cheat takes effect at once.
#pragma once

#include <cstdint>

// The buttons a sequence is made of, in the order a frame's presses are
// looked at: only the first pressed one counts.
enum ECheatButton {
    CHEAT_UP,
    CHEAT_RIGHT,
    CHEAT_DOWN,
    CHEAT_LEFT,
    CHEAT_TRIANGLE,
    CHEAT_CIRCLE,
    CHEAT_CROSS,
    CHEAT_SQUARE,
    NUM_CHEAT_BUTTONS
};

// The cheats: the debug readout, a narrow skater, money, a wide skater.
enum ECheat { CHEAT_READOUT, CHEAT_NARROW, CHEAT_MONEY, CHEAT_WIDE, NUM_CHEATS };

// Odd, so that no two hashes fold to one through the multiplication.
constexpr uint32_t kCheatMultiplier = 0x2C1B3C6Du;
constexpr uint32_t kCheatButtonKeys[NUM_CHEAT_BUTTONS] = {0x5A17C3E1u, 0x0B8D2F64u, 0xE3916A0Bu, 0x7C42D958u,
                                                          0x96E0B51Du, 0x31A87CF2u, 0xC85F1E37u, 0x4D263B99u};

constexpr int kMaxCheatSequence = 8;
struct SCheatSequence {
    int length;
    ECheatButton buttons[kMaxCheatSequence];
};
constexpr SCheatSequence kCheatSequences[NUM_CHEATS] = {
    {6, {CHEAT_SQUARE, CHEAT_TRIANGLE, CHEAT_CIRCLE, CHEAT_CIRCLE, CHEAT_UP, CHEAT_DOWN}},
    {6, {CHEAT_LEFT, CHEAT_LEFT, CHEAT_SQUARE, CHEAT_DOWN, CHEAT_TRIANGLE, CHEAT_RIGHT}},
    {6, {CHEAT_UP, CHEAT_SQUARE, CHEAT_SQUARE, CHEAT_TRIANGLE, CHEAT_RIGHT, CHEAT_DOWN}},
    {6, {CHEAT_RIGHT, CHEAT_RIGHT, CHEAT_CIRCLE, CHEAT_UP, CHEAT_TRIANGLE, CHEAT_LEFT}},
};

// One button's key folded into a hash, on unsigned 32 bits: exclusive or,
// rotate left by one, multiply.
constexpr uint32_t Cheat_Fold(uint32_t hash, uint32_t key)
{
    hash ^= key;
    hash = (hash << 1) | (hash >> 31);
    return hash * kCheatMultiplier;
}

constexpr uint32_t Cheat_SequenceHash(const SCheatSequence& s)
{
    uint32_t hash = 0;
    for (int i = 0; i < s.length; i++)
        hash = Cheat_Fold(hash, kCheatButtonKeys[s.buttons[i]]);
    return hash;
}

// Each cheat's value is the hash its sequence leaves from 0.
constexpr uint32_t kCheatValues[NUM_CHEATS] = {
    Cheat_SequenceHash(kCheatSequences[0]), Cheat_SequenceHash(kCheatSequences[1]),
    Cheat_SequenceHash(kCheatSequences[2]), Cheat_SequenceHash(kCheatSequences[3])};

// The running hash, as at program start.
struct SCheatState {
    uint32_t CheatHash = 0;
};
extern SCheatState gCheat;
extern uint32_t& CheatHash;

// Called once a frame of the pause menu while pad 1's L1 is held: folds the
// frame's first press and applies a cheat whose value the hash now equals.
// 1 when a cheat was applied.
int Cheat_CheckInput();
void Cheat_FoldInput(uint32_t key);

// Tests: the hash as at program start.
void Cheat_ResetForTest();
