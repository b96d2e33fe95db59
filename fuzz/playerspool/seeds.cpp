// Seed inputs for the skater select's model cache: a 16-bit length and a skater
// model file (colours, an animation, textures), then its part list.
#include <cstdint>
#include <string>
#include <vector>

#include "support/psxfile.h"

using namespace fixture;

namespace {

std::vector<uint8_t> Input(const Bytes& model, const Bytes& parts)
{
    Bytes b;
    put16(b, std::uint16_t(model.size()));
    b += model + parts;
    return std::vector<uint8_t>(b.begin(), b.end());
}

PsxFile Skater(bool colours, bool anims, bool textures)
{
    PsxFile f = MinimalPsx();
    f.models.push_back(FlatModel());
    if (colours)
        f.chunks.push_back(RgbsChunk({0x00202080, 0x00208020}));
    if (anims) {
        RawAnim a;
        a.frames = 2;
        a.poses.resize(4);
        f.chunks.push_back(RawAnimChunk({a}));
    }
    if (textures)
        AddTwoSmallTextures(f);
    return f;
}

// Two colour tables, of three colours and then of two: the level's load keeps
// the last.
PsxFile TwoColourTables()
{
    PsxFile f = Skater(true, true, true);
    f.chunks.insert(f.chunks.begin(), RgbsChunk({0x00802020, 0x00101010, 0x00F0F0F0}));
    return f;
}

} // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds()
{
    const Bytes parts = PshFile("skat00", {{"a", "hips"}, {"b", "head"}, {"c", "arm"}});
    std::vector<std::pair<std::string, std::string>> many;
    for (int i = 0; i < 40; i++)
        many.push_back({Numbered("p", i), i % 2 ? "head" : "hips"});
    return {
        Input(BuildPsx(Skater(true, true, true)).bytes, parts),
        Input(BuildPsx(Skater(false, true, true)).bytes, parts),
        Input(BuildPsx(Skater(true, false, false)).bytes, PshFile("skat00", many)),
        Input(BuildPsx(Skater(true, true, false)).bytes, ""),
        Input(BuildPsx(TwoColourTables()).bytes, parts),
    };
}
