#include <cstdint>
#include <vector>

#include "support/bytes.h"

namespace {

using fixture::Bytes;

constexpr size_t kImage = 24064;

struct Highlight {
    int start, end, score;
};

// Highlight 0 alone holds a score.
const std::vector<Highlight> kFirstOnly = {{1, 50, 1500}, {101, 150, 0}, {201, 250, 0}, {301, 350, 0}, {401, 450, 0}};

// One buffer image: frame count, five highlights, players, both skater ids,
// level, game type, then zeros (a stream of unchanged frames) and the goal
// flags byte at 568.
Bytes Image(int players, int skater, int other, int level, int game,
            const std::vector<Highlight>& highlights = kFirstOnly, int frames = 600)
{
    Bytes b;
    fixture::put32(b, uint32_t(frames));
    for (const Highlight& h : highlights) {
        fixture::put16(b, uint16_t(h.start));
        fixture::put16(b, uint16_t(h.end));
        fixture::put32(b, uint32_t(h.score));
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
        // Scores in every highlight, stored out of order: sorted by start,
        // the third joins the second (it starts within 15 frames of its
        // end), the last ends past the replay; played one after the other.
        fixture::FlagsThen(
            2,
            {Image(1, 2, 0, 0, 3, {{300, 340, 2000}, {10, 40, 900}, {60, 90, 1200}, {100, 104, 300}, {500, 800, 50}})}),
        // Highlights the skip runs out of stream before, that end before they
        // start, and one at frame 0; a replay of a single frame.
        fixture::FlagsThen(
            2, {Image(1, 5, 0, 1, 3, {{0, 0, 10}, {7000, 7100, 500}, {200, 150, 700}, {-5, 20, 40}, {30, 31, -3}})}),
        fixture::FlagsThen(2, {Image(1, 5, 0, 1, 3, {{1, 1, 10}, {2, 2, 20}, {3, 3, 30}, {4, 4, 40}, {5, 5, 50}}, 1)}),
    };
}
