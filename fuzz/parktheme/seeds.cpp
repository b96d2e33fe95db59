// Seed theme model files for the park theme harness, built from code.
#include <cstdint>
#include <tuple>
#include <vector>

#include "support/parktheme.h"

using namespace fixture;

std::vector<std::vector<uint8_t>> FuzzSeeds()
{
    auto out = [](const PsxFile& f) {
        const Bytes b = BuildPsx(f).bytes;
        return std::vector<uint8_t>(b.begin(), b.end());
    };
    // A few pieces: boxes of several sizes, a riser, and faces of every kind
    // (a triangle, a slanted and a horizontal face, a line).
    PsxFile few;
    for (const auto& [w, h, d] : {std::tuple{340, 170, 340}, {677, 170, 676}, {100, 60, 1017}, {680, 510, 680}}) {
        few.models.push_back(ParkBoxUnits(w, h, d));
        few.items.push_back({0, 4096, 0, 4096, std::uint16_t(few.items.size())});
    }
    PsxModel odd = ParkBox(1, 1, 1);
    odd.verts.push_back({0, -100, 0, 0});
    odd.faces.push_back(Quad(0, 1, 4, 4));
    odd.faces.push_back(Quad(0, 7, 8, 8));
    odd.faces.push_back(Quad(2, 3, 8, 8));
    few.models.push_back(odd);
    few.items.push_back({0, 0, 0, 0, 4});
    return {out(few), out(ParkThemeFile())};
}
