#include "support/effectfiles.h"

#include "support/panelfiles.h"

namespace fixture {

namespace {

constexpr int kSide = 16;

TextureRecordLayout Puff(std::uint32_t palette)
{
    TextureRecordLayout t;
    t.colours = 16;
    t.paletteChecksum = palette;
    t.width = t.height = kSide;
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            const int dx = 2 * x - kSide + 1, dy = 2 * y - kSide + 1, r2 = dx * dx + dy * dy;
            t.pixels.push_back(std::uint8_t(r2 >= 220 ? 0 : 1 + r2 / 64));
        }
    return t;
}

Bytes Palette(std::uint32_t checksum)
{
    return PaletteRecord(checksum, {0x0000, 0x7FFF, 0x5EF7, 0x3DEF, 0x2108, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
}

} // namespace

PsxFile SecondSpritesFile()
{
    PsxFile f;
    f.textureChecksums = {kSecondSpritesPuff, kSecondSpritesSquare};
    f.palettes16.push_back(Palette(0x5A1F));
    f.textures.push_back(Puff(0x5A1F));
    TextureRecordLayout square = Puff(0x5A1F);
    square.index = 1;
    square.pixels.assign(size_t(kSide * kSide), 2);
    f.textures.push_back(square);
    const std::uint32_t frame = 0xF8u | 0xF8u << 8 | std::uint32_t(kSide) << 16 | std::uint32_t(kSide) << 24;
    f.chunks.push_back(SequencerChunk({{"Shadow", {{frame, 0}}},
                                       {"smoke", {{frame, 0}, {frame, 0}, {frame, 0}}},
                                       {"Buttons", {{frame, 1}, {frame, 1}}}}));
    return f;
}

PsxFile JetTextureFile()
{
    PsxFile f;
    f.textureChecksums = {kJetTextureChecksum};
    f.palettes16.push_back(Palette(0x5A20));
    f.textures.push_back(Puff(0x5A20));
    return f;
}

void WriteEffectFiles(const std::filesystem::path& data)
{
    WriteFixtureFile(data / (std::string(kSecondSpritesName) + ".psx"), BuildPsx(SecondSpritesFile()).bytes);
    WriteFixtureFile(data / (std::string(kJetTextureName) + ".psx"), BuildPsx(JetTextureFile()).bytes);
}

} // namespace fixture
