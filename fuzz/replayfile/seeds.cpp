#include <cstdint>
#include <vector>

#include "support/bytes.h"

namespace {

using fixture::Bytes;

constexpr size_t kImage = 24064;

// One image: frame count, five highlights, players, both skater ids, level,
// game type, then zeros, the goal flags byte and a stream.
Bytes Image(int players, int skater, int other, int level, int game, size_t size = kImage)
{
    Bytes b;
    fixture::put32(b, 120);
    for (int h = 0; h < 5; h++) {
        fixture::put16(b, uint16_t(h * 20 + 1));
        fixture::put16(b, uint16_t(h * 20 + 10));
        fixture::put32(b, uint32_t(h < 2 ? 900 - h : 0));
    }
    for (int v : {players, skater, other, level, game, 0})
        fixture::put16(b, uint16_t(v));
    b.resize(size, 0);
    if (size > 568)
        b[568] = 3;
    for (size_t i = 576; i < size; i++)
        b[i] = uint8_t(i * 7);
    return b;
}

} // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds()
{
    return {
        fixture::FlagsThen(0, {Image(1, 0, 0, 0, 3)}),
        fixture::FlagsThen(1, {Image(2, 4, 7, 1, 7), Image(2, 7, 4, 1, 7)}),
        fixture::FlagsThen(0, {Image(2, 4, 7, 1, 7), Image(2, 7, 4, 1, 7)}),
        fixture::FlagsThen(1, {Image(1, 3, 0, 2, 3, 1000)}),
        fixture::FlagsThen(0, {Image(3, 14, -1, 99, 11)}),
    };
}
