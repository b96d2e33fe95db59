/*
 * Builds two small texture files and a level trigger file that loads them and, on request, clears
 * them again. Both texture files share one disc drawing and one grey ramp, held under different
 * palette checksums. The trigger script names the files by the same constants that give them their
 * names on disk, so the two must change together. Clears run either in the AUTOEXEC, straight
 * after the loads, or later in play through a waiting script object that pulses a command point.
 */
#include "support/effectfiles.h"

#include "support/endtoend.h"
#include "support/panelfiles.h"
#include "support/trigfile.h"
#include "world/objects/baddy.h"
#include "world/objects/trig.h"

namespace fixture {

namespace {

constexpr int kSide = 16;

// Distances are doubled to stay whole around a centre between pixels: dx runs over odd values from
// -15 to 15. A centre pixel has r2 = 2 and gets index 1, dx 13 with dy 7 gives 218 and index 4,
// and a corner's 450 gives 0. The 220 limit thus keeps indices within the palette's five set
// entries.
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
    // Copying the puff keeps its size and palette; the index must match the checksum's place in
    // textureChecksums.
    TextureRecordLayout square = Puff(0x5A1F);
    square.index = 1;
    square.pixels.assign(size_t(kSide * kSide), 2);
    f.textures.push_back(square);
    // Packs to 0x1010F8F8: 0xF8 is -8 as a signed byte, half the side, followed by the side twice.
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

std::string EffectsLevelTriggers(const std::vector<std::string>& autoexecClears,
                                 const std::vector<std::string>& playClears, int playClearFrames)
{
    Script autoexec = Script{128} << Str{"SkMar_T"} << 104 << 0 << 2000 << 4096 << 202 << EndToEndSkyHigh
                                  << EndToEndSkyLow << 140 << Str{"start"} << 142 << Str{"items"} << 126
                                  << Str{kSecondSpritesName} << 126 << Str{kJetTextureName};
    // Appended after both loads, so a name cleared here has already been loaded; the 0xFFFF end
    // word goes on last.
    for (const std::string& name : autoexecClears)
        autoexec << 127 << Str{name};
    TrigFile f;
    f.addAutoexec(autoexec << 0xFFFF);
    f.addRestart("start", {1, -30, 2}, {0, 0, 0},
                 Script{128} << Str{"SkMar_T"} << 104 << 0 << 2000 << 4096 << 202 << EndToEndSkyHigh << EndToEndSkyLow
                             << 0xFFFF);
    f.addRestart("RE_2P", {1, -30, 6}, {0, 0, 0}, Script{0xFFFF});
    // A pick-up made at start in the air ahead of the skater: its shadow is
    // drawn from the "Shadow" sequence.
    f.addPowerUp(21, {0, -50, -150}, 1, 1, 0xFFFF);
    const std::vector<std::uint8_t> atStart = {NODEFLAG_CREATE_AT_START, NODEFLAG_AWAKE};
    // Length 2000, hit kind 1, white, scrolling 3: a permanent jet.
    f.addObjectPoint(NODE_OBJECTPOINT, 203, {}, atStart,
                     TrigFile::scriptObjectData(Script{C_SMOKEJET_ON, 2000, 1, 255, 255, 255, 3, C_END_SCRIPT},
                                                {kJetX, kJetY, kJetZ}));
    if (!playClears.empty()) {
        Script clear;
        for (const std::string& name : playClears)
            clear << 127 << Str{name};
        // Added before the script object because its returned node number is written into that
        // object's C_PULSE_NODE.
        const int point = f.addCommandPoint(0x2001, clear << 0xFFFF);
        f.addObjectPoint(NODE_OBJECTPOINT, 203, {}, atStart,
                         TrigFile::scriptObjectData(Script{C_WAIT, playClearFrames, C_PULSE_NODE, point, C_END},
                                                    {kJetX, kJetY, kJetZ - 100}));
    }
    return f.bytes();
}

} // namespace fixture
