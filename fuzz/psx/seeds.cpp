// Seed level and model files for the loader harness, built from code.
#include <cstdint>
#include <utility>
#include <vector>

#include "support/pixelruns.h"
#include "support/psxfile.h"
#include "support/skaterpair.h"
#include "world/spool.h"

using namespace fixture;

namespace {

std::vector<std::uint8_t> Out(const PsxFile& f)
{
    const Bytes b = BuildPsx(f).bytes;
    return std::vector<std::uint8_t>(b.begin(), b.end());
}

PsxFile Environment()
{
    PsxFile f = MinimalPsx();
    f.items.push_back({0x0020, 4096, 0, 4096, 0});
    // The textured face first: the wibble entry moves the first face's UVs.
    PsxFace textured = Quad(0, 1, 2, 3);
    textured.flags |= 0x0023;
    f.models[0].faces.insert(f.models[0].faces.begin(), textured);
    f.models[0].faces.push_back(Triangle(0, 1, 2));
    PsxFace coloured = Quad(0, 1, 2, 3);
    coloured.flags |= 0x0800;
    coloured.colour = 0x00000100;
    f.models[0].faces.push_back(coloured);
    PsxModel lod = FlatModel(2);
    f.models[0].nextLOD = 1;
    f.models.push_back(lod);
    // The third checksum is one the upload always tiles.
    f.textureChecksums = {0x31, 0x32, 0xCCE0187Cu};
    // Both palettes move their key colour away from index 0, so the upload
    // exchanges it in its copy of the pixels.
    std::vector<std::uint16_t> c16(16, 0x0421), c256(256, 0x0421);
    c16[3] = 0x7C1F;
    c256[2] = 0x7C1F;
    f.palettes16.push_back(PaletteRecord(0x16, c16));
    f.palettes256.push_back(PaletteRecord(0x55, c256));
    TextureRecordLayout t;
    t.colours = 256;
    t.paletteChecksum = 0x55;
    t.width = t.height = 2;
    t.pixels = {0, 1, 2, 3};
    f.textures.push_back(t);
    t.colours = 16;
    t.paletteChecksum = 0x16;
    t.index = 1;
    f.textures.push_back(t);
    t.index = 2;
    f.textures.push_back(t);
    // A second record of a texture already uploaded.
    t.index = 0;
    f.textures.push_back(t);
    f.chunks.push_back(RgbsChunk({0x102030, 0x405060}));
    f.chunks.push_back(ZoneChunk(0, 0, 8192, 8192, 2, 2, {{{0}, {1}}, {{0, 1}, {}}}));
    f.chunks.push_back(PulseChunk({{1, {10, 20, 30, 4, 40, 50, 60, 8}}}));
    f.chunks.push_back(WibbleChunk({{0, 1, 1, 3, std::vector<std::uint8_t>(16, 40)}}));
    return f;
}

// A level of two colour tables, of three colours and then of two: the load
// keeps the last.
PsxFile TwoColourTables()
{
    PsxFile f = Environment();
    f.chunks.insert(f.chunks.begin(), RgbsChunk({0x00802020, 0x00101010, 0x00F0F0F0}));
    return f;
}

PsxFile Animated(bool packed)
{
    PsxFile f;
    for (int i = 0; i < 3; i++) {
        f.models.push_back(FlatModel());
        f.items.push_back({0, 0, 0, 0, std::uint16_t(i)});
    }
    if (packed) {
        PackedAnim a;
        a.frames = 5;
        for (int c = 0; c < 18; c++)
            a.channels.push_back(EncodeChannel({0, 3, 1, -2, 7}, c % 16, 1 + c % 3));
        f.chunks.push_back(PackedAnimChunk({a, a}));
    } else {
        f.chunks.push_back(TwoRawAnimsOfThreeParts());
    }
    f.chunks.push_back(HierChunk({0, 0, 1}));
    return f;
}

// A skater's part: a stitch source, a ghost of another part's vertex, a vertex
// that faces the screen, and a normal for every vertex and face.
PsxFile Stitched()
{
    PsxFile f = MinimalPsx();
    PsxModel& m = f.models[0];
    m.verts[0].flags = VERTFLAGS_STITCHSOURCE;
    m.verts[1] = {0, 7, 0, VERTFLAGS_GHOST};
    m.verts[2] = {8, 16, 0, VERTFLAGS_FACING};
    m.normals.assign(m.verts.size() + m.faces.size(), PsxVertex{0, -4096, 0, 0});
    return f;
}

PsxFile Sequencer()
{
    PsxFile f;
    f.textureChecksums = {0x900, 0x901};
    f.chunks.push_back(SequencerChunk({{"Font", {{7, 0}, {8, 1}}}, {"SMOKE", {{1, 1}}}}));
    return f;
}

} // namespace

std::vector<std::vector<std::uint8_t>> FuzzSeeds()
{
    std::vector<std::vector<std::uint8_t>> seeds = {Out(MinimalPsx()),   Out(Environment()),    Out(Animated(false)),
                                                    Out(Animated(true)), Out(Sequencer()),      Out(PixelRunBase()),
                                                    Out(Stitched()),     Out(TwoColourTables())};
    // Skater pairs of each kind of animation, the model with fewer parts than
    // the animation, as many, more, and more than the tween buffer holds.
    for (SkaterAnim kind : {SkaterAnim::Plain, SkaterAnim::Packed, SkaterAnim::Tween})
        for (auto [parts, models] : {std::pair{3, 2}, {3, 3}, {3, 5}, {2, 40}}) {
            const Bytes b = SkaterPairInput(MakeSkaterPair(kind, parts, models));
            seeds.emplace_back(b.begin(), b.end());
        }
    // Texture records in each place a mutation can move one to.
    for (const PixelRunCase& c : PixelRunCases())
        seeds.emplace_back(c.file.bytes.begin(), c.file.bytes.end());
    return seeds;
}
