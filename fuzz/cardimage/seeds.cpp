/*
 * Builds replay files behind a flags byte: one image, two images, a short one, and one with large
 * skater and level numbers.
 */
#include <cstdint>
#include <vector>

#include "support/bytes.h"

namespace {

using fixture::Bytes;

constexpr size_t kImage = 24576;

// A replay image in the card layout: "SC", the replay header at 512, a stream.
Bytes Image(int players, int skater, int level, size_t size = kImage)
{
    Bytes b(512, 0);
    b[0] = 'S';
    b[1] = 'C';
    b[2] = 0x11;
    b[3] = 3;
    b[4] = 0x82;
    b[5] = 0x79;
    fixture::put32(b, 90);
    for (int h = 0; h < 5; h++) {
        fixture::put16(b, uint16_t(h * 10 + 1));
        fixture::put16(b, uint16_t(h * 10 + 8));
        fixture::put32(b, uint32_t(h == 0 ? 400 : 0));
    }
    for (int v : {players, skater, 0, level, 3, 0})
        fixture::put16(b, uint16_t(v));
    // The header ends at 512 + 4 + 40 + 12 = 568, so the zero fill leaves 568 to 575 clear before
    // the pattern.
    b.resize(size, 0);
    for (size_t i = 576; i < size; i++)
        b[i] = uint8_t(i * 5);
    return b;
}

} // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds()
{
    // The 3712-byte file is neither one image nor two, so the reader must refuse it.
    return {
        fixture::FlagsThen(0, {Image(1, 2, 0)}),
        fixture::FlagsThen(1, {Image(2, 5, 1), Image(2, 7, 1)}),
        fixture::FlagsThen(3, {Image(1, 2, 0, 3712)}),
        fixture::FlagsThen(0, {Image(1, 40, 77)}),
    };
}
