#include <cstdint>
#include <vector>

#include "support/bytes.h"

namespace {

using fixture::Bytes;

constexpr size_t kImage = 24064;

// One buffer image: frame count, five highlights, players, both skater ids,
// level, game type, then zeros and the goal flags byte at 568.
Bytes Image(int players, int skater, int other, int level, int game)
{
    Bytes b;
    fixture::put32(b, 600);
    for (int h = 0; h < 5; h++) {
        fixture::put16(b, uint16_t(h * 100 + 1));
        fixture::put16(b, uint16_t(h * 100 + 50));
        fixture::put32(b, uint32_t(h == 0 ? 1500 : 0));
    }
    for (int v : {players, skater, other, level, game, 0})
        fixture::put16(b, uint16_t(v));
    b.resize(kImage, 0);
    b[568] = 3;
    return b;
}

} // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds()
{
    Bytes headerOnly = Image(1, 3, 0, 0, 3);
    headerOnly.resize(56);
    return {
        fixture::FlagsThen(0, {Image(1, 0, 0, 0, 3)}),
        fixture::FlagsThen(2, {Image(1, 12, 0, 2, 10)}),
        fixture::FlagsThen(3, {Image(2, 4, 13, 0, 9), Image(2, 13, 4, 0, 9)}),
        fixture::FlagsThen(2, {Image(2, 4, 7, 1, 7), Image(2, 7, 4, 1, 7)}),
        fixture::FlagsThen(0, {headerOnly}),
        fixture::FlagsThen(1, {Image(3, 14, -1, 5, 11)}),
    };
}
