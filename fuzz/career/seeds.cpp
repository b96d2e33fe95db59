// Seed blocks for the career harness, from the career-block writer: an empty
// block, a played career, and blocks whose indexes and counts lie.
#include <cstdint>
#include <vector>

#include "support/careerblock.h"

using namespace fixture;

namespace {

std::vector<uint8_t> Of(const CareerBlock& b) { return std::vector<uint8_t>(b.bytes().begin(), b.bytes().end()); }

} // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds()
{
    // Every value here fits the ranges the harness checks: effects level 12 is the top of 0..12,
    // and the word's length 5 matches its letters.
    CareerBlock played;
    played.magic(393881).sfxLevel(12).musicLevel(6).horse(5, "HORSE").highScoreName("AAA").tipsOn(1).panelSetting(1);
    for (int p = 0; p < 2; p++) {
        played.controlOption(p, 1).vibration(p, 1).chosenBoard(p, 3).chosenSkater(p, 13).equipment(p, 1);
        // 3 - j maps 0, 1, 2, 3 to 3, 2, 1, 0, so each entry differs from its own index yet stays
        // within 0..3.
        for (int j = 0; j < 4; j++)
            played.buttonMap(p, j, 3 - j);
    }
    for (int s = 0; s < 15; s++) {
        played.cash(s, 1000 * s).careerTotal(s, 2000 * s).goals(s, 0x1FF).boards(s, 1).money(s, ~0ull);
        for (int i = 0; i < 10; i++)
            played.stat(s, i, 5 + i % 5);
        // slot % 5 repeats 0..4, so many slots share one value.
        for (int slot = 0; slot < 43; slot++)
            played.assigned(s, slot, slot % 5);
        played.special(s, 0, 4, 7).special(s, 1, 255, 255);
    }
    for (int t = 0; t < 2; t++)
        for (int e = 0; e < 8; e++)
            played.highScore(t, e, "BOB", e, 40000 - 5000 * e);

    // Starts from the valid block, so only the fields overwritten below are bad: 13 and board 8
    // sit one past their last valid values, while length 200 far exceeds 10.
    CareerBlock lying = played;
    lying.sfxLevel(-1).musicLevel(13).horse(200, "HORSEHORSEHORSEHORSE").buttonMap(0, 1, 16).buttonMap(1, 2, -5);
    lying.chosenSkater(0, 255).chosenBoard(1, 8).highScore(0, 3, "LONGNAME", 99, -1).highScoreName("ABCD");
    for (int s = 0; s < 15; s++) {
        for (int i = 0; i < 10; i++)
            lying.stat(s, i, i % 2 ? 127 : -128);
        lying.special(s, 2, 3, 200).special(s, 3, 254, 30).assigned(s, 5, 254);
    }
    // The last seed is shorter than a block, so it overwrites only the first 100 bytes.
    return {Of(CareerBlock()), Of(played), Of(lying), std::vector<uint8_t>(100, 0xFF)};
}
