/*
 * Checks the conversion between RGB and fixed-point HSV, and the recolouring of palettes from a
 * stored HSV copy. The first group of tests calls the converters directly. The second loads a
 * palette, has Create_PaletteToHSV fill an HSV_256 buffer, then has Create_RecolorPalette write
 * changed colours from that buffer to the palette, where Read fetches them. The buffer must be
 * filled before the palette is recoloured, and repeated recolours start from it, not from the
 * palette's latest colours.
 */
#include "game/custom/createcolor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/pal.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/palette_env.h"
#include "support/reset.h"
#include "support/tempdir.h"

namespace {

// Hue in degrees and saturation carry 20 fractional bits, so this is one degree or full
// saturation; value carries 12, so a level of 248 is 248 << 12.
constexpr int32_t kOne = 1 << 20;

struct Rgb {
    uint8_t r, g, b;
};

TEST(Hsv, ConversionsOfKnownColours)
{
    struct Case {
        Rgb in;
        int32_t h, s, v;
        Rgb back;
    } cases[] = {
        {{248, 0, 0}, 0, kOne, 248 << 12, {248, 0, 0}},
        {{0, 248, 0}, 120 * kOne, kOne, 248 << 12, {0, 248, 0}},
        {{0, 0, 248}, 240 * kOne, kOne, 248 << 12, {0, 0, 248}},
        {{248, 0, 248}, 300 * kOne, kOne, 248 << 12, {248, 0, 248}},
        {{0, 0, 0}, 0, 0, 0, {0, 0, 0}},
        // A grey: no hue and no saturation, whatever its level.
        {{128, 128, 128}, 0, 0, 128 << 12, {128, 128, 128}},
        {{200, 200, 200}, 0, 0, 200 << 12, {200, 200, 200}},
    };
    for (const Case& c : cases) {
        // Starting at -1 makes an output that is left unwritten fail the comparison. The 1s in out
        // below do the same, as no expected channel is 1.
        int32_t h = -1, s = -1, v = -1;
        Create_RGBToHSV(c.in.r, c.in.g, c.in.b, &h, &s, &v);
        EXPECT_EQ(h, c.h) << int(c.in.r) << "," << int(c.in.g) << "," << int(c.in.b);
        EXPECT_EQ(s, c.s) << int(c.in.r) << "," << int(c.in.g) << "," << int(c.in.b);
        EXPECT_EQ(v, c.v) << int(c.in.r) << "," << int(c.in.g) << "," << int(c.in.b);
        Rgb out{1, 1, 1};
        Create_HSVToRGB(h, s, v, &out.r, &out.g, &out.b);
        EXPECT_EQ(out.r, c.back.r);
        EXPECT_EQ(out.g, c.back.g);
        EXPECT_EQ(out.b, c.back.b);
    }
}

TEST(Hsv, HueWrapsAndAGreyIgnoresItsHue)
{
    Rgb a{}, b{};
    // 300 + 180 is 480: the same colour as 120.
    Create_HSVToRGB(480 * kOne, kOne - 1, 200 << 12, &a.r, &a.g, &a.b);
    Create_HSVToRGB(120 * kOne, kOne - 1, 200 << 12, &b.r, &b.g, &b.b);
    EXPECT_EQ(a.r, b.r);
    EXPECT_EQ(a.g, b.g);
    EXPECT_EQ(a.b, b.b);
    EXPECT_GT(a.g, a.r);
    // A negative hue is brought back once.
    Create_HSVToRGB(-240 * kOne, kOne - 1, 200 << 12, &a.r, &a.g, &a.b);
    // -240 + 360 is 120, so b still serves as the reference.
    EXPECT_EQ(a.g, b.g);
    for (int hue : {0, 77, 200, 359}) {
        Rgb g{};
        Create_HSVToRGB(hue * kOne, 0, 96 << 12, &g.r, &g.g, &g.b);
        EXPECT_EQ(g.r, 96);
        EXPECT_EQ(g.g, 96);
        EXPECT_EQ(g.b, 96);
    }
}

TEST(Hsv, MinAndMaxCompareUnsigned)
{
    // As signed bytes 200 would be -56 and 255 would be -1, which would make 200 the minimum and 3
    // the maximum.
    EXPECT_EQ(Create_Min3(200, 3, 255), 3);
    EXPECT_EQ(Create_Max3(200, 3, 255), 255);
    EXPECT_EQ(Create_Min3(7, 7, 7), 7);
    EXPECT_EQ(Create_Max3(0, 128, 127), 128);
}

class Recolour : public PaletteTest {
protected:
    // Packs red into bits 0-4, green into 5-9 and blue into 10-14, with bit 15 set; the low three
    // bits of a channel are lost. Console(248, 0, 0) is 0x801F.
    static uint16_t Console(int r, int g, int b) { return uint16_t(0x8000 | (b >> 3) << 10 | (g >> 3) << 5 | r >> 3); }
    std::vector<uint16_t> Read(S_Pal* pal, int n)
    {
        // The palette's whole 16 or 256 colours are read; the first n kept.
        std::vector<uint16_t> c(256, 0x5555);
        Pal_CopyToMemory(pal, c.data());
        c.resize(size_t(n));
        return c;
    }
    HSV_256 buffer = {};
};

TEST_F(Recolour, SaturationFactorsScaleFromTheBuffer)
{
    // A half-saturated red: S = 2^19.
    std::vector<uint16_t> colours(256, Console(240, 120, 120));
    S_Pal* pal = Pal_LoadPalette(0x42, colours.data(), PALETTE_256_ENTRY, 0);
    Create_PaletteToHSV(pal, &buffer);
    const int32_t s = buffer.entry[0].s;
    EXPECT_EQ(s, kOne / 2);
    struct Case {
        int factor;
        int32_t expected;
    } cases[] = {{128, s}, {16, s / 8}, {512, kOne - 1}, {256, 2 * s}};
    // A factor of 128 keeps the saturation in the buffer, 16 gives an eighth of it, and 512 gives
    // four times, capped just under full. 512 follows 16 on the same palette, so scaling the
    // palette's own colours would give s / 2 instead.
    for (const Case& c : cases) {
        Create_RecolorPalette(pal, &buffer, 0, c.factor, 128, 256);
        const uint16_t out = Read(pal, 1)[0];
        int32_t h = 0, hs = 0, v = 0;
        Create_RGBToHSV(uint8_t((out & 31) << 3), uint8_t(((out >> 5) & 31) << 3), uint8_t(((out >> 10) & 31) << 3), &h,
                        &hs, &v);
        // Channels come back with five bits, so 225 would read as 224 and the saturation shifts a
        // little; hence the tolerance.
        EXPECT_NEAR(hs, std::min(c.expected, kOne), kOne / 16) << "factor " << c.factor;
    }
}

TEST_F(Recolour, BlackIsStoredWithRedOneAndTheFlagBitPassesThrough)
{
    std::vector<uint16_t> colours(16, 0);
    colours[2] = Console(248, 0, 0);
    colours[3] = Console(0, 0, 248);
    S_Pal* pal = Pal_LoadPalette(0x43, colours.data(), PALETTE_16_ENTRY, 0);
    Create_PaletteToHSV(pal, &buffer);
    EXPECT_EQ(buffer.entry[0].bit15, 0);
    EXPECT_EQ(buffer.entry[2].bit15, 0x8000);
    Create_RecolorPalette(pal, &buffer, 120, 128, 128, 256);
    const std::vector<uint16_t> out = Read(pal, 16);
    EXPECT_EQ(out[0], 0x0001) << "black keeps its flag bit (none) but is never all zero";
    // Red turned by 120 degrees is green, blue is red; no red channel of 0.
    EXPECT_EQ(out[2], Console(0, 248, 0) | 1);
    // Blue at 240 turns to 360, which is hue 0. Its red field is already 31, so no bit needs to be
    // added.
    EXPECT_EQ(out[3], Console(248, 0, 0));
}

TEST_F(Recolour, SixteenColourPaletteChangesItsSixteenOnlyAndCountLimitsTheChange)
{
    std::vector<uint16_t> colours(256, Console(248, 0, 0));
    S_Pal* small = Pal_LoadPalette(0x44, colours.data(), PALETTE_16_ENTRY, 0);
    S_Pal* big = Pal_LoadPalette(0x45, colours.data(), PALETTE_256_ENTRY, 0);
    Create_PaletteToHSV(small, &buffer);
    // Entries past the 16 are not the palette's: whatever lies there stays.
    buffer.entry[16].v = 12345;
    // The count of 256 exceeds this palette; the change must still end at entry 15.
    Create_RecolorPalette(small, &buffer, 240, 128, 128, 256);
    EXPECT_EQ(Read(small, 16), std::vector<uint16_t>(16, Console(0, 0, 248) | 1));
    EXPECT_EQ(buffer.entry[16].v, 12345);

    Create_PaletteToHSV(big, &buffer);
    Create_RecolorPalette(big, &buffer, 120, 128, 128, 128);
    const std::vector<uint16_t> out = Read(big, 256);
    int changed = 0;
    for (int i = 0; i < 256; i++)
        changed += out[size_t(i)] == (Console(0, 248, 0) | 1);
    EXPECT_EQ(changed, 128);
    EXPECT_EQ(out[127], Console(0, 248, 0) | 1);
    EXPECT_EQ(out[128], Console(248, 0, 0));
}

TEST_F(Recolour, EntryReadsInDegreesAndBytes)
{
    std::vector<uint16_t> colours(16, Console(0, 0, 248));
    S_Pal* pal = Pal_LoadPalette(0x46, colours.data(), PALETTE_16_ENTRY, 0);
    Create_PaletteToHSV(pal, &buffer);
    int h = 0, s = 0, v = 0;
    Create_GetPaletteEntryHSV(3, &buffer, &h, &s, &v);
    EXPECT_EQ(h, 240);
    EXPECT_EQ(s, 255);
    EXPECT_EQ(v, 247);
    Create_GetPaletteEntryHSV(0, nullptr, &h, &s, &v);
    EXPECT_NE(TestLog().find("No source palette"), std::string::npos);
}

} // namespace
