// Seed fonts: the shapes the reader meets, built with the fixture writer.
#include <cstdint>
#include <vector>

#include "support/fntfile.h"

namespace {

std::vector<uint8_t> bytesOf(const fixture::Bytes& b) { return std::vector<uint8_t>(b.begin(), b.end()); }

} // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    seeds.push_back(bytesOf(fixture::Fnt(fixture::SimpleFont(40))));
    seeds.push_back(bytesOf(fixture::Fnt(fixture::SimpleFont(75, 12, 9))));
    seeds.push_back(bytesOf(fixture::Fnt(fixture::SimpleFont(11, 5, 5, {10, 3, 7}))));
    // Odd row length x height: every glyph is followed by padding.
    fixture::FntLayout odd = fixture::SimpleFont(3, 3, 2, {4, 4, 4});
    odd.glyphs[1].rowWords = 3;
    seeds.push_back(bytesOf(fixture::Fnt(odd)));
    fixture::FntLayout one = fixture::SimpleFont(1, 1, 0, {1});
    seeds.push_back(bytesOf(fixture::Fnt(one)));
    return seeds;
}
