#include "support/pixelruns.h"

#include <cstdint>

namespace fixture {

namespace {

constexpr std::uint32_t kPal256 = 0xA256, kPal16 = 0xA016;
constexpr std::size_t kHeaderBytes = 20;

// n zero bytes before the chunk list: everything from there on moves, and
// every offset to it with it.
void InsertBeforeChunks(PsxBuilt& b, std::size_t n)
{
    const std::size_t at = b.Get32(4);
    b.bytes.insert(b.bytes.begin() + long(at), n, 0);
    b.Set32(4, std::uint32_t(at + n));
    for (std::size_t& c : b.chunkAt)
        c += n;
    b.checksumsAt += n;
    b.textureCountWord += n;
    b.pal16CountWord += n;
    b.pal256CountWord += n;
    b.textureRecordCountWord += n;
    for (std::size_t i = 0; i < b.textureRecordAt.size(); i++) {
        b.textureRecordAt[i] += n;
        const std::size_t entry = b.textureRecordCountWord + 4 + 4 * i;
        b.Set32(entry, b.Get32(entry) + std::uint32_t(n));
    }
}

// The last record's header written at `at` and the table pointed there.
void MoveLastRecord(PsxBuilt& b, std::size_t at)
{
    const std::size_t last = b.textureRecordAt.size() - 1, from = b.textureRecordAt[last];
    for (std::size_t k = 0; k < kHeaderBytes; k++)
        b.bytes[at + k] = b.bytes[from + k];
    b.Set32(b.textureRecordCountWord + 4 + 4 * last, std::uint32_t(at));
    b.textureRecordAt[last] = at;
}

// The last record made a 256-colour run of `pixels` bytes (one row).
void SetRun(PsxBuilt& b, std::size_t pixels)
{
    const std::size_t at = b.textureRecordAt.back();
    b.Set16(at + 16, std::uint16_t(pixels));
    b.Set16(at + 18, 1);
}

// A case whose extra record's header lies in a gap before the chunk list and
// whose pixels run from there up to `to(b)`.
PixelRunCase FromTheGap(const std::string& name, std::size_t (*to)(const PsxBuilt&))
{
    PixelRunCase c{name, BuildPsx(PixelRunBase()), 0, 0, ""};
    PsxBuilt& b = c.file;
    const std::size_t gap = b.Get32(4);
    InsertBeforeChunks(b, kHeaderBytes);
    MoveLastRecord(b, gap);
    c.coveredFrom = gap + kHeaderBytes;
    c.coveredTo = to(b);
    SetRun(b, c.coveredTo - c.coveredFrom);
    return c;
}

// A case whose extra record's header lies over item `item`: its words there
// are the item's position and the six bytes after it, which the load never reads.
PixelRunCase FromAnItem(const std::string& name, std::size_t item, std::size_t (*to)(const PsxBuilt&))
{
    PsxFile f = PixelRunBase();
    f.items[item].x = 256;          // the colour count
    f.items[item].y = int(kPal256); // the palette
    f.items[item].z = 2;            // the texture index
    PixelRunCase c{name, BuildPsx(f), 0, 0, ""};
    PsxBuilt& b = c.file;
    const std::size_t at = b.itemAt[item];
    b.Set32(b.textureRecordCountWord + 4 + 4 * (b.textureRecordAt.size() - 1), std::uint32_t(at));
    b.textureRecordAt.back() = at;
    c.coveredFrom = at + kHeaderBytes;
    c.coveredTo = to(b);
    SetRun(b, c.coveredTo - c.coveredFrom);
    return c;
}

// A case whose extra record's header lies at `at(b)`, over what the load rewrites.
PixelRunCase HeaderAt(const std::string& name, std::size_t (*at)(const PsxBuilt&))
{
    PixelRunCase c{name, BuildPsx(PixelRunBase()), 0, 0, "texture record over the chunk list or the tail"};
    MoveLastRecord(c.file, at(c.file));
    c.coveredFrom = c.file.textureRecordAt.back() + kHeaderBytes;
    c.coveredTo = c.coveredFrom + 16;
    return c;
}

// Chunk data of chunk `i`.
std::size_t Data(const PsxBuilt& b, int i) { return b.chunkAt[std::size_t(i)] + 8; }

} // namespace

PsxChunk TwoRawAnimsOfThreeParts()
{
    RawAnim a;
    a.frames = 3;
    a.keyStep = 2;
    a.poses.resize(6);
    RawAnim b;
    b.frames = 2;
    b.poses.resize(6);
    return RawAnimChunk({a, b});
}

PsxFile PixelRunBase()
{
    PsxFile f;
    for (int i = 0; i < 3; i++) {
        f.models.push_back(FlatModel());
        f.items.push_back({0, 0, 0, 0, std::uint16_t(i)});
    }
    PsxFace textured = Quad(0, 1, 2, 3);
    textured.flags |= 0x0001;
    textured.texture = 1;
    f.models[0].faces.push_back(textured);
    f.chunks.push_back(HierChunk({0, 0, 1}));
    f.chunks.push_back(RgbsChunk({0x102030, 0x405060}));
    f.chunks.push_back(PulseChunk({{1, {10, 20, 30, 4, 40, 50, 60, 8}}}));
    f.chunks.push_back(TwoRawAnimsOfThreeParts());
    // Six more than the records name, so a record's header fits inside the list.
    f.textureChecksums = {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38};
    std::vector<std::uint16_t> c256(256, 0x0421), c16(16, 0x0421);
    c256[0x33] = 0x7C1F;
    c16[5] = 0x7C1F;
    f.palettes16.push_back(PaletteRecord(kPal16, c16));
    f.palettes256.push_back(PaletteRecord(kPal256, c256));
    TextureRecordLayout t;
    t.colours = 256;
    t.paletteChecksum = kPal256;
    t.width = t.height = 4;
    for (int k = 0; k < 16; k++)
        t.pixels.push_back(std::uint8_t(k % 2 ? 0x33 : 0));
    f.textures.push_back(t);
    t.colours = 16;
    t.paletteChecksum = kPal16;
    t.index = 1;
    for (auto& p : t.pixels)
        p = p ? 5 : 0;
    f.textures.push_back(t);
    // The record the cases move, of a texture of its own: a texture already
    // uploaded is not uploaded again.
    t.colours = 256;
    t.paletteChecksum = kPal256;
    t.index = 2;
    f.textures.push_back(t);
    return f;
}

std::vector<PixelRunCase> PixelRunCases()
{
    return {
        FromAnItem("pixels-over-an-item", 0, [](const PsxBuilt& b) { return b.itemAt[2]; }),
        FromAnItem("pixels-over-the-model-table", 2, [](const PsxBuilt& b) { return b.modelAt[0]; }),
        FromTheGap("pixels-over-a-chunk-id-and-length", [](const PsxBuilt& b) { return b.chunkAt[0] + 8; }),
        FromTheGap("pixels-over-the-rgb-length", [](const PsxBuilt& b) { return b.chunkAt[1] + 8; }),
        FromTheGap("pixels-over-the-pulse-length", [](const PsxBuilt& b) { return b.chunkAt[2] + 8; }),
        FromTheGap("pixels-over-the-animation-count", [](const PsxBuilt& b) { return Data(b, 3) + 4; }),
        FromTheGap("pixels-over-the-texture-count", [](const PsxBuilt& b) { return b.textureCountWord + 4; }),
        FromTheGap("pixels-over-a-record-table-entry",
                   [](const PsxBuilt& b) { return b.textureRecordCountWord + 4 + 4; }),
        FromTheGap("pixels-over-a-record-table-entrys-low-byte",
                   [](const PsxBuilt& b) { return b.textureRecordCountWord + 4 + 1; }),
        FromTheGap("pixels-over-a-palette", [](const PsxBuilt& b) { return b.pal256CountWord + 4 + 516; }),
        FromTheGap("pixels-over-another-records-header",
                   [](const PsxBuilt& b) { return b.textureRecordAt[0] + kHeaderBytes; }),
        HeaderAt("record-header-in-the-animation-chunk", [](const PsxBuilt& b) { return Data(b, 3) + 4; }),
        HeaderAt("record-header-over-the-texture-list", [](const PsxBuilt& b) { return b.textureCountWord + 4; }),
        HeaderAt("record-header-over-a-palette", [](const PsxBuilt& b) { return b.pal16CountWord + 8; }),
    };
}

} // namespace fixture
