// Career save blocks (2952 bytes) from code, each field written at its file
// offset by number, little-endian, so the block's layout is checked from the
// outside. Every setter takes any value: counts and indexes can lie.
#pragma once

#include <cstdint>
#include <string>

#include "support/bytes.h"

namespace fixture {

// Starts as all zero bytes, and each setter overwrites its own field and returns the block, so
// calls can be chained; where two calls touch the same byte the later one stays. All writes end in
// at8, and the wider ones go low byte first. Values are free, but an offset has to stay within the
// 2952 bytes.
class CareerBlock {
public:
    static constexpr int kBytes = 2952;
    CareerBlock() : bytes_(kBytes, '\0') {}

    // Skater index 0..14: 0..12 the professionals, 13 and 14 the custom slots.
    static int RecordOffset(int skater) { return skater < 13 ? 8 + 140 * skater : 2588 + 180 * (skater - 13); }

    CareerBlock& magic(int32_t v) { return at32(0, uint32_t(v)); }
    // A progress record's fields.
    CareerBlock& goalTally(int s, int v) { return at8(RecordOffset(s), v); }
    CareerBlock& medalTallies(int s, int bronze, int silver, int gold)
    {
        at8(RecordOffset(s) + 1, bronze);
        at8(RecordOffset(s) + 2, silver);
        return at8(RecordOffset(s) + 3, gold);
    }
    CareerBlock& careerTotal(int s, int32_t v) { return at32(RecordOffset(s) + 4, uint32_t(v)); }
    CareerBlock& cash(int s, int32_t v) { return at32(RecordOffset(s) + 8, uint32_t(v)); }
    CareerBlock& goals(int s, int word) { return at16(RecordOffset(s) + 12, uint16_t(word)); }
    CareerBlock& scriptFlags(int s, int v) { return at8(RecordOffset(s) + 14, v); }
    // Byte 15 of the record, between the script flags and this mask, has no setter and stays 0
    // unless at8 writes it.
    CareerBlock& boards(int s, uint32_t mask) { return at32(RecordOffset(s) + 16, mask); }
    // Indexes 0 to 11 stay in the stat bytes; 12 would land on the first byte of money at 32.
    CareerBlock& stat(int s, int i, int v) { return at8(RecordOffset(s) + 20 + i, v); }
    // Takes raw bits, not an amount, and stores the low word first, which makes the pair one
    // little-endian 64-bit value.
    CareerBlock& money(int s, uint64_t bits)
    {
        at32(RecordOffset(s) + 32, uint32_t(bits));
        return at32(RecordOffset(s) + 36, uint32_t(bits >> 32));
    }
    // Words 0 to 2 fit here; word 3 would be the first trick word at 52.
    CareerBlock& gapWord(int s, int word, uint32_t bits) { return at32(RecordOffset(s) + 40 + 4 * word, bits); }
    CareerBlock& trickWord(int s, int word, uint32_t bits) { return at32(RecordOffset(s) + 52 + 4 * word, bits); }
    CareerBlock& assigned(int s, int slot, int trick) { return at8(RecordOffset(s) + 84 + slot, trick); }
    // Tricks and keys lie in two runs of five bytes, not in pairs, so slots run 0 to 4: slot 5's
    // trick would fall on slot 0's key at 132.
    CareerBlock& special(int s, int slot, int trick, int key)
    {
        at8(RecordOffset(s) + 127 + slot, trick);
        return at8(RecordOffset(s) + 132 + slot, key);
    }
    // `slot` is 0 or 1 here, not skater 13 or 14. It reaches the 40 bytes a custom record has
    // beyond the usual 140: slot 1, byte 0 is at 2908, and byte 39 is the last before the chosen
    // skaters at 2948.
    CareerBlock& customTail(int slot, int i, int v) { return at8(2588 + 180 * slot + 140 + i, v); }
    // The rest of the block.
    CareerBlock& highScore(int table, int entry, const std::string& name, int skater, int32_t score)
    {
        // Eight 12-byte entries fill a table, so table 1, entry 2 starts at 2088. The name takes
        // four bytes, padded with zeros or cut, with no terminator; bytes 5 to 7 are left as they
        // were.
        const int o = 1968 + 96 * table + 12 * entry;
        for (int i = 0; i < 4; i++)
            at8(o + i, i < int(name.size()) ? uint8_t(name[size_t(i)]) : 0);
        at8(o + 4, skater);
        return at32(o + 8, uint32_t(score));
    }
    CareerBlock& chosenBoard(int p, int v) { return at8(2162 + p, v); }
    CareerBlock& equipment(int p, int v) { return at8(2166 + p, v); }
    CareerBlock& saveCounter(int v) { return at16(2170, uint16_t(v)); }
    CareerBlock& sfxLevel(int32_t v) { return at32(2172, uint32_t(v)); }
    CareerBlock& musicLevel(int32_t v) { return at32(2176, uint32_t(v)); }
    CareerBlock& controlOption(int p, int32_t v) { return at32(2432 + 4 * p, uint32_t(v)); }
    CareerBlock& vibration(int p, int32_t v) { return at32(2440 + 4 * p, uint32_t(v)); }
    // Four words a player: j = 4 for player 0 would be player 1's first, and two players end at
    // 2480, where the high-score name starts.
    CareerBlock& buttonMap(int p, int j, int32_t v) { return at32(2448 + 16 * p + 4 * j, uint32_t(v)); }
    CareerBlock& highScoreName(const std::string& name)
    {
        for (int i = 0; i < 4; i++)
            at8(2480 + i, i < int(name.size()) ? uint8_t(name[size_t(i)]) : 0);
        return *this;
    }
    CareerBlock& tipsShownOnce(int w, uint32_t v) { return at32(2484 + 4 * w, v); }
    CareerBlock& tipsShownTwice(int w, uint32_t v) { return at32(2492 + 4 * w, v); }
    CareerBlock& contestsDone(int id, uint32_t v) { return at32(2500 + 4 * id, v); }
    CareerBlock& tipsOn(int32_t v) { return at32(2560, uint32_t(v)); }
    CareerBlock& panelSetting(int32_t v) { return at32(2564, uint32_t(v)); }
    // The HORSE word: its letter count as given, the letters as they are (up to 16 bytes).
    CareerBlock& horse(int32_t length, const std::string& word)
    {
        // The count is stored apart from the word and need not match it. All 16 letter bytes are
        // rewritten, so an earlier longer word leaves nothing behind; they end at 2588, where
        // skater 13's record starts.
        at32(2568, uint32_t(length));
        for (int i = 0; i < 16; i++)
            at8(2572 + i, i < int(word.size()) ? uint8_t(word[size_t(i)]) : 0);
        return *this;
    }
    CareerBlock& chosenSkater(int p, int v) { return at8(2948 + p, v); }

    // Keeps only the low byte: -1 is stored as 0xFF and 256 as 0.
    CareerBlock& at8(int offset, int v)
    {
        bytes_[size_t(offset)] = char(uint8_t(v));
        return *this;
    }
    CareerBlock& at16(int offset, uint16_t v) { return at8(offset, v & 0xFF).at8(offset + 1, v >> 8); }
    CareerBlock& at32(int offset, uint32_t v) { return at16(offset, uint16_t(v)).at16(offset + 2, uint16_t(v >> 16)); }

    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

} // namespace fixture
