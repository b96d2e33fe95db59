/*
 * Drives the texture manager through its D3DTEX calls and checks texels, list links, reference
 * counts and log text, once with a hardware device and once with the software rasteriser. The
 * fixture brings up a headless display and turns off size rounding; a test registers palettes,
 * builds entries from texture records, glyphs or BMP images, and reads texels back from the
 * surface or the memory copy. Entries and palettes point into memory the fixture owns, so that
 * memory has to outlive the lists. The manager's state lives in globals such as texCount, palFront
 * and the TexFormat limits, which tests set before building. TearDown stops the display and then
 * expects both lists to be empty.
 */
#include "pc/d3dtex.h"

#include <gtest/gtest.h>

#include "support/exit_trap.h"
#include "support/headless_display.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "runtime/debug.h"
#include "runtime/sysexit.h"
#include "pc/d3dinit.h"
#include "pc/d3dscreen.h"
#include "pc/pchost.h"
#include "pc/winmain.h"
#include "platform/window.h"
#include "support/bmpfile.h"
#include "support/logfile.h"
#include "support/paletted.h"
#include "support/reset.h"
#include "support/tempdir.h"
#include "render/texture.h"

namespace {

// The display up with a 3D device and the texture manager initialised, in a
// fresh working folder; the parameter picks the software rasteriser. Limits
// start without rounding so that texels can be compared one for one.
class TexTest : public ::testing::TestWithParam<bool> {
protected:
    // The order matters: the log and host come first, then the display, then the texture manager,
    // which picks its format from what the display offers. The limits are written after that so
    // that the values here are the ones in force when a test builds its first texture.
    void SetUp() override
    {
        StartTestLog();
        PCinit();
        StartHeadlessDisplay(320, 240, GetParam());
        D3DTEX_Init();
        TexFormatPowerOf2 = 0;
        TexFormatSquare = 0;
        TexFormatMaxWidth = TexFormatMaxHeight = 1024;
        // Counted last, so surfaces the display itself holds belong to the baseline and a later
        // difference comes from textures.
        baseSurfaces_ = plat::LiveSurfaceCount();
    }
    // Tests may leave entries and palettes listed: shutting the display down is expected to empty
    // both lists. The fixture's members are destroyed after this runs, so the records and colours
    // the lists point at still exist while they are being emptied.
    void TearDown() override
    {
        StopHeadlessDisplay();
        EXPECT_EQ(texCount, 0);
        EXPECT_EQ(texFront, nullptr);
        EXPECT_EQ(palCount, 0);
    }
    bool software() const { return GetParam(); }

    // The texel as the renderer will read it: the surface, or in software
    // mode the memory copy.
    static uint16_t texel(const D3DTextureListEntry* e, int x, int y)
    {
        // The bytes are copied out because neither buffer is known to be aligned for a 16-bit
        // read. A surface row is Pitch() bytes long, which may exceed twice the width, while the
        // memory copy is packed: texel (1, 2) of a copy 5 wide lies at byte (2 * 5 + 1) * 2 = 22.
        uint16_t v;
        if (e->lpddsTexture != nullptr)
            std::memcpy(&v, e->lpddsTexture->Pixels() + y * e->lpddsTexture->Pitch() + x * 2, 2);
        else
            std::memcpy(&v, static_cast<const uint8_t*>(e->texData) + (y * e->width + x) * 2, 2);
        return v;
    }
    // Where the texels of a finished entry live in this mode.
    void expectStorage(const D3DTextureListEntry* e) const
    {
        // A finished software entry must have given up its surface, so a null surface is what
        // sends texel() to the memory copy. In hardware mode texData is left unchecked.
        if (software()) {
            EXPECT_EQ(e->lpddsTexture, nullptr);
            EXPECT_NE(e->texData, nullptr);
        } else {
            EXPECT_NE(e->lpddsTexture, nullptr);
        }
    }
    // A palette and a texture record for it; both kept alive by the test.
    D3DTextureListEntry* buildRecord(Texture* t, uint32_t palChecksum, int colours, int w, int h,
                                     std::vector<uint8_t> pixels = {})
    {
        // The palette has to be registered beforehand with addPalette, since the entry looks it up
        // by palChecksum while it is being built. A refused record comes back as null, and some
        // tests expect exactly that.
        fixture::TextureRecordLayout l;
        l.colours = colours;
        l.width = w;
        l.height = h;
        l.pixels = std::move(pixels);
        records_.push_back(fixture::TextureRecord(l));
        std::string& r = records_.back();
        return static_cast<D3DTextureListEntry*>(D3DTEX_AddToTextureListBounded(r.data(), r.size(), palChecksum, t));
    }
    void addPalette(uint32_t checksum, std::vector<uint16_t> colours)
    {
        // The list stores a pointer to these colours and converts them where they lie, so the
        // vector must stay put. When palettes_ grows, the inner vectors are moved and keep their
        // buffers, which leaves earlier pointers valid.
        palettes_.push_back(std::move(colours));
        D3DTEX_AddToPaletteList(checksum, palettes_.back().data(), int(palettes_.back().size()));
    }

    TempDir dir_;
    ResetScope reset_;
    // Live surfaces at the end of SetUp; tests that release everything compare against it to find
    // a leaked reference.
    int baseSurfaces_ = 0;
    // A zeroed Texture record that outlives the test's textures, as the
    // hash's records outlive theirs.
    Texture& record()
    {
        textures_.emplace_back();
        return textures_.back();
    }

    std::vector<std::string> records_;
    std::vector<std::vector<uint16_t>> palettes_;
    // A deque, because adding at the end leaves references to earlier elements valid. Entries and
    // records point at each other, and a vector would move the records when it grew.
    std::deque<Texture> textures_{};
};

// Bool() yields false and true, so each test body runs once on the hardware path and once on the
// software path.
INSTANTIATE_TEST_SUITE_P(HardwareAndSoftware, TexTest, ::testing::Bool());

// Console colours (red bits 0-4, green 5-9, blue 10-14, bit 15) and their
// ARGB1555 values (red 10-14, green 5-9, blue 0-4, alpha 15), worked by hand.
struct ColourCase {
    uint16_t console, argb1555;
};
// Position matters here: the four-bit test uses these rows as palette indices 0 to 7. Red shows
// the conversion: 0x801F has 31 in bits 0-4, which moves to bits 10-14 as 0x7C00, and with bit 15
// kept gives 0xFC00.
const ColourCase kColours[] = {
    {0x0000, 0x0000},                   // transparent black stays 0
    {0x801F, 0xFC00},                   // red
    {0x83E0, 0x83E0},                   // green
    {0xFC00, 0x801F},                   // blue
    {0xFFFF, 0xFFFF}, {0x7FFF, 0x7FFF}, // white without the opaque bit: alpha 0
    {0x8000, 0x8000},                   // opaque black
    {0x0421, 0x0421},
};

// ARGB1555 wins even when the device lists ARGB4444 before it, ARGB4444 beats a format without
// alpha, and RGB565 is taken only when nothing better is offered, with a log line to say so.
TEST_P(TexTest, InitChoosesTheAlphaFormatInOrderOfPreference)
{
    using plat::PixelFormat;
    struct Case {
        // The formats in the order the device reports them, which must not influence the choice.
        std::vector<PixelFormat> offered;
        PixelFormat chosen;
        int bits[4], shifts[4]; // r, g, b, a
        bool didNotFind;
    };
    const Case cases[] = {
        {{PixelFormat::RGB565, PixelFormat::ARGB1555, PixelFormat::ARGB4444},
         PixelFormat::ARGB1555,
         {5, 5, 5, 1},
         {10, 5, 0, 15},
         false},
        {{PixelFormat::ARGB4444, PixelFormat::ARGB1555}, PixelFormat::ARGB1555, {5, 5, 5, 1}, {10, 5, 0, 15}, false},
        {{PixelFormat::RGB565, PixelFormat::ARGB4444}, PixelFormat::ARGB4444, {4, 4, 4, 4}, {8, 4, 0, 12}, false},
        {{PixelFormat::RGB565}, PixelFormat::RGB565, {5, 6, 5, 0}, {11, 5, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.chosen));
        plat::DisplayConfig config = plat::DefaultDisplayConfig();
        config.textureFormats.clear();
        for (PixelFormat f : c.offered)
            config.textureFormats.push_back(plat::DescribeFormat(f));
        // The display settings have to be in place before D3DTEX_Init, which goes through the
        // offered formats at that moment. The log is started afresh so the search below sees this
        // round's lines and not those of an earlier case.
        plat::SetDisplayConfig(config);
        StartTestLog();
        D3DTEX_Init();
        EXPECT_EQ(textureFormat.format, c.chosen);
        EXPECT_EQ(textureFormat.rBits, c.bits[0]);
        EXPECT_EQ(textureFormat.gBits, c.bits[1]);
        EXPECT_EQ(textureFormat.bBits, c.bits[2]);
        EXPECT_EQ(textureFormat.aBits, c.bits[3]);
        EXPECT_EQ(textureFormat.rShift, c.shifts[0]);
        EXPECT_EQ(textureFormat.gShift, c.shifts[1]);
        EXPECT_EQ(textureFormat.bShift, c.shifts[2]);
        EXPECT_EQ(textureFormat.aShift, c.shifts[3]);
        EXPECT_EQ(TestLog().find("D3DTEX: Did not find acceptable 16-bit Alpha format\r\n") != std::string::npos,
                  c.didNotFind);
    }
    // Every offered format is logged with its bits and shifts.
    plat::SetDisplayConfig(plat::DefaultDisplayConfig());
    StartTestLog();
    D3DTEX_Init();
    // The whole log is compared, so order and spacing count. The first line of each pair gives the
    // bits per channel and the second the shifts as alpha, red, green, blue, padded to two places:
    // " 0,11, 5, 0" is RGB565 with no alpha and red at bit 11.
    EXPECT_EQ(TestLog(), "D3DTEX: got  RGB 16 -   5,6,5 - \r\n"
                         " 0,11, 5, 0\r\n"
                         "D3DTEX: got ARGB 16 - 1,5,5,5 - \r\n"
                         "15,10, 5, 0\r\n"
                         "D3DTEX: got ARGB 16 - 4,4,4,4 - \r\n"
                         "12, 8, 4, 0\r\n");
}

TEST_P(TexTest, PalettesAreConvertedInPlaceToTheTextureFormat)
{
    std::vector<uint16_t> colours;
    for (const ColourCase& c : kColours)
        colours.push_back(c.console);
    // The eight sample colours are padded with opaque black to the sixteen a 4-bit palette holds.
    colours.resize(16, 0x8000);
    addPalette(0x1234, colours);
    ASSERT_EQ(palCount, 1);
    EXPECT_EQ(palFront->checksum, 0x1234u);
    EXPECT_EQ(palFront->numColors, 16);
    // The entry points at the caller's own array, so registering a palette overwrites the console
    // colours in it, and the array must live as long as the entry reads from it.
    EXPECT_EQ(palFront->pal, palettes_.back().data());
    for (size_t i = 0; i < std::size(kColours); ++i)
        EXPECT_EQ(palFront->pal[i], kColours[i].argb1555) << i;

    // The unused converter first makes every non-zero colour opaque.
    uint16_t loose[] = {0x0000, 0x001F, 0x7FFF};
    // This differs from registering a palette: 0x7FFF stayed at alpha 0 above but becomes 0xFFFF
    // here, and 0x001F is treated as 0x801F and so ends as 0xFC00. Zero is left alone and remains
    // transparent.
    D3DTEX_ConvertPalette(loose, 3);
    EXPECT_EQ(loose[0], 0x0000);
    EXPECT_EQ(loose[1], 0xFC00);
    EXPECT_EQ(loose[2], 0xFFFF);

    // ARGB4444 keeps the top four bits of each channel; bit 15 gives alpha 8.
    plat::DisplayConfig config = plat::DefaultDisplayConfig();
    config.textureFormats = {plat::DescribeFormat(plat::PixelFormat::ARGB4444)};
    plat::SetDisplayConfig(config);
    // Initialising again makes the manager choose anew, and palettes registered from here on are
    // converted to ARGB4444.
    D3DTEX_Init();
    uint16_t c4444[] = {0x801F, 0x7FFF, 0x0000};
    D3DTEX_AddToPaletteList(0x99, c4444, 3);
    // Red 31 loses its lowest bit and becomes 15 at shift 8, or 0x0F00; the set bit 15 becomes
    // alpha 8 at shift 12, or 0x8000; together 0x8F00.
    EXPECT_EQ(c4444[0], 0x8F00);
    EXPECT_EQ(c4444[1], 0x0FFF);
    EXPECT_EQ(c4444[2], 0x0000);
}

TEST_P(TexTest, AFourBitTextureShowsEveryTexelOfItsPalette)
{
    std::vector<uint16_t> colours;
    for (const ColourCase& c : kColours)
        colours.push_back(c.console);
    colours.resize(16, 0x8000);
    addPalette(0xCAFE, colours);

    // Five pixels wide: each row takes four bytes, the last nibble unused.
    const std::vector<uint8_t> pixels = {1, 2, 3, 4, 0, //
                                         0, 1, 2, 3, 4, //
                                         4, 4, 1, 1, 2};
    Texture& t = record();
    t.Checksum = 0x00ABCDEF;
    D3DTextureListEntry* e = buildRecord(&t, 0xCAFE, 16, 5, 3, pixels);
    ASSERT_NE(e, nullptr);
    // The link runs both ways: the record names its entry and the entry names its record. Freeing
    // and downloading have to keep the two in step.
    EXPECT_EQ(t.d3dTexture, e);
    EXPECT_EQ(e->sTexture, &t);
    EXPECT_EQ(e->checksum, 0x00ABCDEFu);
    EXPECT_EQ(e->palEntry, palFront);
    // The org sizes are the record's own; width and height are those of the built texture. They
    // agree here because rounding is off.
    EXPECT_EQ(e->orgWidth, 5);
    EXPECT_EQ(e->orgHeight, 3);
    EXPECT_EQ(e->width, 5);
    EXPECT_EQ(e->height, 3);
    EXPECT_EQ(e->isOpaque, 0); // index 0 is colour 0
    EXPECT_EQ(texCount, 1);
    EXPECT_EQ(texFront, e);
    expectStorage(e);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(texel(e, x, y), kColours[pixels[size_t(y * 5 + x)]].argb1555) << x << "," << y;

    // Without a texel whose bit 15 is clear the texture stays opaque.
    Texture& t2 = record();
    D3DTextureListEntry* opaque = buildRecord(&t2, 0xCAFE, 16, 4, 1, {1, 2, 3, 6});
    ASSERT_NE(opaque, nullptr);
    // The flag follows the texels in use and not the palette as a whole: this palette holds
    // transparent colours at 0 and 5, but indices 1, 2, 3 and 6 all have bit 15 set.
    EXPECT_EQ(opaque->isOpaque, 1);
    // Colour 5 (no opaque bit) makes it transparent too.
    Texture& t3 = record();
    D3DTextureListEntry* seeThrough = buildRecord(&t3, 0xCAFE, 16, 2, 1, {1, 5});
    ASSERT_NE(seeThrough, nullptr);
    EXPECT_EQ(seeThrough->isOpaque, 0);
}

TEST_P(TexTest, AnEightBitTextureAndAGlyph)
{
    std::vector<uint16_t> colours(256, 0x8000);
    // Two marked colours in an otherwise black palette, one of them at an index that needs the
    // full eight bits, so a reader that cut indices to four bits would find 8 in place of 200 and
    // show black.
    colours[7] = 0x801F;
    colours[200] = 0xFC00;
    addPalette(0x256, colours);
    Texture& t = record();
    D3DTextureListEntry* e = buildRecord(&t, 0x256, 256, 3, 2, {7, 200, 0, 200, 7, 7});
    ASSERT_NE(e, nullptr);
    const uint16_t want[] = {0xFC00, 0x801F, 0x8000, 0x801F, 0xFC00, 0xFC00};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(texel(e, i % 3, i / 3), want[i]) << i;
    EXPECT_EQ(e->isOpaque, 1);

    // Glyph colours are used as they stand; 4-bit pixels, low nibble first.
    uint16_t clut[16] = {0x0000, 0x8123, 0x7ABC};
    // Byte 0x21 gives index 1 for the left texel and 2 for the right one. The second row starts at
    // byte 2, where 0x10 gives index 0 and then 1. Stepping by one byte per row would read the
    // zero padding at byte 1 instead.
    char glyph[] = {char(0x21), char(0x00), char(0x10), char(0x00)}; // rows of (4 + 3 & ~3) / 2 = 2 bytes
    Texture& g = record();
    auto* ge =
        static_cast<D3DTextureListEntry*>(D3DTEX_AddToTextureList2(glyph, 2, 2, reinterpret_cast<char*>(clut), 16, &g));
    ASSERT_NE(ge, nullptr);
    EXPECT_EQ(g.d3dTexture, ge);
    EXPECT_EQ(ge->checksum, 0u);
    // The value equals clut[1] untouched. A glyph's colours must therefore already be in the
    // texture format, unlike palettes that pass through D3DTEX_AddToPaletteList.
    EXPECT_EQ(texel(ge, 0, 0), 0x8123);
    EXPECT_EQ(texel(ge, 1, 0), 0x7ABC);
    EXPECT_EQ(texel(ge, 0, 1), 0x0000);
    EXPECT_EQ(texel(ge, 1, 1), 0x8123);
    // Both 0x7ABC and 0x0000 have bit 15 clear, so the glyph counts as see-through.
    EXPECT_EQ(ge->isOpaque, 0);
    EXPECT_EQ(texCount, 2);
}

TEST_P(TexTest, SizesAreRoundedToTheDevicesRules)
{
    addPalette(1, std::vector<uint16_t>(256, 0x8000));
    struct Case {
        int pow2, square, limit, w, h;
        int width, height;
        bool tooBig;
    };
    // 40 x 20 rounds up to 64 x 32 for powers of two, and to 64 x 64 when the device also wants
    // squares; squares alone take the larger side, 40 x 40. 300 x 100 exceeds a limit of 256, so
    // it is logged and left unrounded. 256 x 1 sits exactly on the limit and passes, 1 being a
    // power of two already.
    const Case cases[] = {
        {1, 1, 1024, 40, 20, 64, 64, false}, {0, 0, 1024, 40, 20, 40, 20, false},   {1, 0, 1024, 40, 20, 64, 32, false},
        {0, 1, 1024, 40, 20, 40, 40, false}, {1, 0, 256, 300, 100, 300, 100, true}, {1, 0, 256, 256, 1, 256, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // These globals are read while an entry is built, so they must be set before buildRecord
        // in each round.
        TexFormatPowerOf2 = c.pow2;
        TexFormatSquare = c.square;
        TexFormatMaxWidth = TexFormatMaxHeight = c.limit;
        StartTestLog();
        Texture& t = record();
        D3DTextureListEntry* e = buildRecord(&t, 1, 256, c.w, c.h);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->width, c.width);
        EXPECT_EQ(e->height, c.height);
        EXPECT_EQ(e->orgWidth, c.w);
        EXPECT_EQ(e->orgHeight, c.h);
        EXPECT_EQ(TestLog().find("\tTEX too big. Better be used by D3DSprite...\n") != std::string::npos, c.tooBig);
        // The surface itself must have the rounded size, not just the entry's fields; in software
        // mode there is no surface left to ask.
        if (!software()) {
            EXPECT_EQ(e->lpddsTexture->Width(), c.width);
            EXPECT_EQ(e->lpddsTexture->Height(), c.height);
        }
        D3DTEX_FreeTextureEntry(e);
        // Freeing an entry clears the record's pointer, so the record cannot lead back to freed
        // memory.
        EXPECT_EQ(t.d3dTexture, nullptr);
    }
}

TEST_P(TexTest, AMissingPaletteChecksumFallsBackToTheFirstPalette)
{
    addPalette(0x10, std::vector<uint16_t>(16, 0x801F));
    addPalette(0x20, std::vector<uint16_t>(16, 0x83E0));
    Texture& t = record();
    D3DTextureListEntry* e = buildRecord(&t, 0x77, 16, 2, 1, {3, 3});
    ASSERT_NE(e, nullptr);
    // The first palette registered stands in for an unknown checksum, so the texture is red (0x10)
    // and not green (0x20). The log prints the missing checksum in hexadecimal, without a prefix.
    EXPECT_EQ(e->palEntry, palFront);
    EXPECT_EQ(texel(e, 0, 0), 0xFC00);
    EXPECT_NE(TestLog().find("Palette Checksum not found 77\n"), std::string::npos);
}

// An 8-bit BMP palette: (248, 0, 248) and brighter magentas are transparent.
TEST_P(TexTest, ABmpImageReadsItsPaletteAndRowsTopDown)
{
    fixture::BmpLayout b;
    b.width = 6;
    b.height = 2;
    b.bitsPerPixel = 8;
    // Entries 1 and 2 sit just outside the transparent range: red 247 is one too low and green 1
    // is not zero. Both must stay visible although they look almost the same as the magenta of
    // entry 0.
    b.palette = {0xF800F8, 0xF700F8, 0xF801F8, 0xFF00FF, 0x0A141E};
    // Listed top row first, as want is. A BMP of positive height stores its bottom row first, so a
    // reader that took the rows in file order would show these two swapped.
    b.pixels = {0, 1, 2, 3, 4, 1, //
                4, 4, 2, 2, 1, 1};
    fixture::Bytes bmp = fixture::Bmp(b);
    // With a null entry the manager allocates one and puts it in the texture list, as the next
    // check shows.
    auto* e = static_cast<D3DTextureListEntry*>(D3DTEX_AddToTextureList3Bounded(bmp.data(), bmp.size(), nullptr, 0));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(texFront, e);
    EXPECT_EQ(e->checksum, 0u);
    EXPECT_EQ(e->orgWidth, 8); // rows padded to 4 bytes
    EXPECT_EQ(e->orgHeight, 2);
    // The magenta texels, and the two padding columns that read as index 0, have alpha 0.
    EXPECT_EQ(e->isOpaque, 0);
    expectStorage(e);
    // (247,0,248) -> 0xF81F, (248,1,248) -> 0xFC1F, (10,20,30) -> 0x8443; magentas -> 0.
    const uint16_t want[2][8] = {{0x0000, 0xF81F, 0xFC1F, 0x0000, 0x8443, 0xF81F, 0x0000, 0x0000},
                                 {0x8443, 0x8443, 0xFC1F, 0xFC1F, 0xF81F, 0xF81F, 0x0000, 0x0000}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(texel(e, x, y), want[y][x]) << x << "," << y;
}

TEST_P(TexTest, ABmpDownloadedToAnExistingEntryIsStretchedIntoItsSurface)
{
    TexFormatPowerOf2 = 1;
    addPalette(1, std::vector<uint16_t>(256, 0x8000));
    Texture& t = record();
    t.Checksum = 0x42;
    // Rounding to powers of two leaves 8 x 4 as it is, which gives a surface exactly twice the
    // picture's size in each direction.
    D3DTextureListEntry* e = buildRecord(&t, 1, 256, 8, 4);
    ASSERT_NE(e, nullptr);

    fixture::BmpLayout b;
    b.width = 4;
    b.height = 2;
    b.palette = {0, 0xF80000, 0x00F800};
    b.pixels = {1, 2, 1, 2, 2, 1, 2, 1};
    fixture::Bytes bmp = fixture::Bmp(b);
    Texture& other = record();
    D3DTEX_DownloadBMPToEntryBounded(e, bmp.data(), bmp.size(), &other);
    EXPECT_EQ(other.d3dTexture, e);
    EXPECT_EQ(e->sTexture, &other);
    // The entry must no longer answer to 0x42, because it now shows a picture and not that
    // record's texels.
    EXPECT_EQ(e->checksum, 0u);
    EXPECT_EQ(e->orgWidth, 4);
    // The download reuses the entry it is given; a second list entry would be a leak.
    EXPECT_EQ(texCount, 1);
    if (software()) {
        // The surface went with the memory copy; the new image gets its own size.
        EXPECT_EQ(e->width, 4);
        EXPECT_EQ(texel(e, 1, 1), 0xFC00);
    } else {
        EXPECT_EQ(e->width, 8);
        EXPECT_EQ(e->height, 4);
        // Every source texel covers two by two surface texels.
        EXPECT_EQ(texel(e, 0, 0), 0xFC00);
        // Surface texel (1, 1) still lies in the block of source texel (0, 0), which is red. (5,
        // 3) comes from source (2, 1), which is green, and (7, 3) from (3, 1), which is red.
        EXPECT_EQ(texel(e, 1, 1), 0xFC00);
        EXPECT_EQ(texel(e, 2, 0), 0x83E0);
        EXPECT_EQ(texel(e, 7, 3), 0xFC00);
        EXPECT_EQ(texel(e, 6, 2), 0xFC00);
        EXPECT_EQ(texel(e, 5, 3), 0x83E0);
    }
}

// Frees slices the way their owner does.
void freeSlices(D3DTextureListEntry* slices, plat::Rect* rects, int n)
{
    // Surface references and pixel blocks go before the array that names them; free accepts the
    // null texData of a slice without a copy. This is for images split into several slices: in
    // software mode a lone slice shares texData with its entry, and freeing both would release one
    // block twice.
    for (int i = 0; i < n; ++i) {
        if (slices[i].lpddsTexture != nullptr)
            slices[i].lpddsTexture->Release();
        std::free(slices[i].texData);
    }
    std::free(slices);
    std::free(rects);
}

// 640 x 480, each texel naming its 256 x 256 region and its place in a 4 x 4 cell.
fixture::Bytes bigImage()
{
    fixture::BmpLayout b;
    b.width = 640;
    b.height = 480;
    // Index k is spread over two channels: its low five bits become the top bits of red and the
    // rest the top bits of green. Each of the 256 indices thus keeps a colour of its own after the
    // cut to five bits per channel.
    for (uint32_t k = 0; k < 256; ++k)
        b.palette.push_back((k & 31) << 19 | (k >> 5) << 11);
    b.pixels.resize(640 * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            b.pixels[size_t(y * 640 + x)] = uint32_t(((x / 256) + 3 * (y / 256)) * 16 + (x & 3) + 4 * (y & 3));
    return fixture::Bmp(b);
}
// Computes the expected ARGB1555 value with the same formula as bigImage, so the two must be
// changed together. For k = 80 red is 16 and green is 2, giving 0x8000 | 0x4000 | 0x0040 = 0xC040.
uint16_t bigImageTexel(int x, int y)
{
    uint32_t k = uint32_t(((x / 256) + 3 * (y / 256)) * 16 + (x & 3) + 4 * (y & 3));
    return uint16_t(0x8000 | (k & 31) << 10 | (k >> 5) << 5);
}

TEST_P(TexTest, AnImageAboveTheLimitIsSlicedColumnByColumn)
{
    // With 256 as the limit, 640 x 480 needs three columns and two rows, the last column 128 wide
    // and the last row 224 high.
    TexFormatMaxWidth = TexFormatMaxHeight = 256;
    fixture::Bytes bmp = bigImage();
    // As the sprite code does it: its own zeroed entry, surface kept.
    auto* entry = static_cast<D3DTextureListEntry*>(std::calloc(1, sizeof(D3DTextureListEntry)));
    // The final argument 1 asks for the surface to be kept even in software mode, since the
    // slicing below still has to read it.
    ASSERT_EQ(D3DTEX_AddToTextureList3Bounded(bmp.data(), bmp.size(), entry, 1), entry);
    EXPECT_EQ(texCount, 0); // a given entry is not listed
    EXPECT_EQ(entry->width, 640);
    EXPECT_EQ(entry->height, 480);
    EXPECT_NE(TestLog().find("\tTEX too big. Better be used by D3DSprite...\n"), std::string::npos);

    D3DTextureListEntry* slices = nullptr;
    plat::Rect* rects = nullptr;
    // Both arrays are handed over to the caller, who frees them with free. After a split into
    // several slices the test leaves the entry alone; with a single slice the entry stays with the
    // caller.
    const int n = D3DTEX_BreakUpTexture(entry, &slices, &rects);
    ASSERT_EQ(n, 6);
    // Slices run down a column before moving right, so slice 1 lies below slice 0 and not beside
    // it. Right and bottom are exclusive: widths come out as right minus left.
    const plat::Rect want[6] = {{0, 0, 256, 256},     {0, 256, 256, 480}, {256, 0, 512, 256},
                                {256, 256, 512, 480}, {512, 0, 640, 256}, {512, 256, 640, 480}};
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        const plat::Rect& r = rects[i];
        EXPECT_EQ(r.left, want[i].left);
        EXPECT_EQ(r.top, want[i].top);
        EXPECT_EQ(r.right, want[i].right);
        EXPECT_EQ(r.bottom, want[i].bottom);
        const D3DTextureListEntry& s = slices[i];
        EXPECT_EQ(s.width, r.right - r.left);
        EXPECT_EQ(s.height, r.bottom - r.top);
        // A slice keeps the size of the full picture in its org fields, while width and height are
        // its own.
        EXPECT_EQ(s.orgWidth, 640);
        EXPECT_EQ(s.orgHeight, 480);
        EXPECT_EQ(s.isOpaque, 1);
        expectStorage(&s);
        // Mismatches are counted and checked once per slice, since a broken slice could otherwise
        // report up to 65536 failures.
        int wrong = 0;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                wrong += texel(&s, x, y) != bigImageTexel(r.left + x, r.top + y);
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_EQ(texCount, 0);
    freeSlices(slices, rects, n);
}

TEST_P(TexTest, SlicesAreRoundedToPowersOfTwo)
{
    TexFormatPowerOf2 = 1;
    TexFormatMaxWidth = TexFormatMaxHeight = 256;
    fixture::Bytes bmp = bigImage();
    // This time the manager allocates the entry, so it starts out listed and the split has to
    // unlink it.
    auto* entry =
        static_cast<D3DTextureListEntry*>(D3DTEX_AddToTextureList3Bounded(bmp.data(), bmp.size(), nullptr, 1));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(texCount, 1);
    D3DTextureListEntry* slices = nullptr;
    plat::Rect* rects = nullptr;
    ASSERT_EQ(D3DTEX_BreakUpTexture(entry, &slices, &rects), 6);
    EXPECT_EQ(texCount, 0); // the sliced entry is gone from the list
    EXPECT_EQ(texFront, nullptr);
    for (int i = 0; i < 6; ++i) {
        // Slices 0 to 3 fill the two full columns. The last column is 640 - 512 = 128 wide,
        // already a power of two.
        EXPECT_EQ(slices[i].width, i < 4 ? 256 : 128) << i;
        EXPECT_EQ(slices[i].height, 256) << i; // 224 rounds up
        // The top left texel stays put despite the rounding, so a rectangle's left and top still
        // match the start of its slice.
        EXPECT_EQ(texel(&slices[i], 0, 0), bigImageTexel(rects[i].left, rects[i].top)) << i;
    }
    freeSlices(slices, rects, 6);
}

TEST_P(TexTest, AnImageWithinTheLimitIsOneSliceAndTheEntryStays)
{
    fixture::BmpLayout b;
    b.width = 200;
    b.height = 100;
    b.palette = {0, 0xF80000};
    b.pixels.assign(200 * 100, 1);
    fixture::Bytes bmp = fixture::Bmp(b);
    auto* entry = static_cast<D3DTextureListEntry*>(std::calloc(1, sizeof(D3DTextureListEntry)));
    ASSERT_NE(D3DTEX_AddToTextureList3Bounded(bmp.data(), bmp.size(), entry, 1), nullptr);
    D3DTextureListEntry* slices = nullptr;
    plat::Rect* rects = nullptr;
    ASSERT_EQ(D3DTEX_BreakUpTexture(entry, &slices, &rects), 1);
    EXPECT_EQ(rects[0].left, 0);
    EXPECT_EQ(rects[0].top, 0);
    EXPECT_EQ(rects[0].right, 200);
    EXPECT_EQ(rects[0].bottom, 100);
    EXPECT_EQ(slices[0].width, 200);
    // The slice shares the entry's pixel block instead of copying it, so the block must be freed
    // exactly once.
    EXPECT_EQ(slices[0].texData, entry->texData);
    // The far corner, at the last texel of the last row, shows that the slice covers the whole
    // image.
    EXPECT_EQ(texel(&slices[0], 199, 99), 0xFC00);
    if (software()) {
        EXPECT_EQ(slices[0].lpddsTexture, nullptr);
        std::free(entry->texData);
    } else {
        // The copy shares the entry's surface and holds a reference of its own.
        EXPECT_EQ(slices[0].lpddsTexture, entry->lpddsTexture);
        slices[0].lpddsTexture->Release();
    }
    // Loading with a final 1 kept the entry's surface in both modes, so this reference is released
    // in both.
    entry->lpddsTexture->Release();
    std::free(entry);
    std::free(slices);
    std::free(rects);
}

// The sprite code keeps the entry's surface (no release) and frees entry and
// slice apart: each must hold its own reference, so that neither release
// leaves the other pointing at a freed surface.
TEST_P(TexTest, ASingleSliceAndItsEntryEachHoldTheSurface)
{
    fixture::BmpLayout b;
    b.width = 8;
    b.height = 4;
    b.palette = {0, 0xF80000};
    b.pixels.assign(8 * 4, 1);
    fixture::Bytes bmp = fixture::Bmp(b);
    auto* entry = static_cast<D3DTextureListEntry*>(std::calloc(1, sizeof(D3DTextureListEntry)));
    ASSERT_EQ(D3DTEX_AddToTextureList3Bounded(bmp.data(), bmp.size(), entry, 1), entry);
    // Checked in software mode too, where an entry loaded without the final 1 would have lost its
    // surface by now.
    ASSERT_NE(entry->lpddsTexture, nullptr);
    D3DTextureListEntry* slices = nullptr;
    plat::Rect* rects = nullptr;
    ASSERT_EQ(D3DTEX_BreakUpTexture(entry, &slices, &rects), 1);

    // The entry's surface is still there to read, whichever mode.
    ASSERT_NE(entry->lpddsTexture, nullptr);
    EXPECT_EQ(entry->lpddsTexture->Width(), 8);
    uint16_t corner;
    std::memcpy(&corner, entry->lpddsTexture->Pixels(), 2);
    EXPECT_EQ(corner, 0xFC00);
    if (software()) {
        EXPECT_EQ(slices[0].lpddsTexture, nullptr);
        // In software mode the slice has only the shared memory copy, so the entry's reference is
        // the sole one. In hardware mode the slice adds a second.
        EXPECT_EQ(entry->lpddsTexture->RefCount(), 1u);
    } else {
        EXPECT_EQ(slices[0].lpddsTexture, entry->lpddsTexture);
        EXPECT_EQ(entry->lpddsTexture->RefCount(), 2u);
        // Release returns the references left: 1 after the slice lets go, and 0 when the entry
        // does, at which point the surface is gone and the live count is back at the baseline.
        EXPECT_EQ(slices[0].lpddsTexture->Release(), 1u);
    }
    EXPECT_EQ(entry->lpddsTexture->Release(), 0u);
    EXPECT_EQ(plat::LiveSurfaceCount(), baseSurfaces_);
    // The slice points at this same block in software mode, so it is freed through the entry
    // alone.
    std::free(entry->texData);
    std::free(entry);
    std::free(slices);
    std::free(rects);
}

// Downloading into an entry another Texture showed moves the link: the old
// record lets go of the entry, and the entry the new record showed before lets
// go of the record. Records are then freed as the texture hash frees them.
TEST_P(TexTest, ABmpDownloadedToAnotherTexturesEntryMovesTheLinkOneToOne)
{
    addPalette(1, std::vector<uint16_t>(256, 0x8000));
    Texture* a = &record();
    Texture* b = &record();
    Texture* c = &record();
    D3DTextureListEntry* ea = buildRecord(a, 1, 256, 4, 4);
    D3DTextureListEntry* eb = buildRecord(b, 1, 256, 4, 4);
    D3DTextureListEntry* ec = buildRecord(c, 1, 256, 4, 4);
    ASSERT_TRUE(ea && eb && ec);
    fixture::BmpLayout l;
    l.width = 4;
    l.height = 4;
    l.palette = {0, 0xF80000};
    l.pixels.assign(16, 1);
    fixture::Bytes bmp = fixture::Bmp(l);

    // Before this call a, b and c show ea, eb and ec. Moving b to ea has to cut two old links, a
    // to ea and eb to b, or two records would name one entry.
    D3DTEX_DownloadBMPToEntryBounded(ea, bmp.data(), bmp.size(), b);
    EXPECT_EQ(a->d3dTexture, nullptr);
    EXPECT_EQ(b->d3dTexture, ea);
    EXPECT_EQ(ea->sTexture, b);
    EXPECT_EQ(eb->sTexture, nullptr);

    // eb has no record at this point but is still listed and usable, so it can be given to c,
    // which leaves ec without a record in turn.
    D3DTEX_DownloadBMPToEntryBounded(eb, bmp.data(), bmp.size(), c);
    EXPECT_EQ(c->d3dTexture, eb);
    EXPECT_EQ(ec->sTexture, nullptr);
    // The entry c no longer shows goes; c keeps what it shows now.
    D3DTEX_FreeTextureEntry(ec);
    EXPECT_EQ(c->d3dTexture, eb);

    // b now holds ea, c holds eb and a holds nothing, so each remaining entry is freed once. If a
    // still named ea, this loop would free it a second time.
    for (Texture* t : {b, a, c})
        if (t->d3dTexture != nullptr)
            D3DTEX_FreeTextureEntry(t->d3dTexture);
    EXPECT_EQ(texCount, 0);
    EXPECT_EQ(plat::LiveSurfaceCount(), baseSurfaces_);
}

// A palette's colours lie in the level file that registered it; when that
// memory goes the palette keeps a copy, so a texture built with it later
// shows the same colours.
TEST_P(TexTest, APaletteOutlivesTheMemoryItsColoursCameFrom)
{
    // One block of 64 colours holds both palettes: 0x51 lies at colours 16 to 31 and 0x52 at 0 to
    // 7.
    auto* block = static_cast<uint16_t*>(std::malloc(64 * 2));
    for (int i = 0; i < 64; ++i)
        block[i] = 0x801F; // red
    D3DTEX_AddToPaletteList(0x51, block + 16, 16);
    D3DTEX_AddToPaletteList(0x52, block, 8); // ends where the forgotten range starts
    // New palettes go to the end of the list, so palEnd is 0x52 and palFront is 0x51.
    const uint16_t* kept = palEnd->pal;

    // The size is in bytes, so the range covers colours 16 to 47. It has to be called while the
    // block still exists, because the copy is made from it.
    D3DTEX_ForgetMemory(block + 16, 32 * 2);
    ASSERT_EQ(palCount, 2);
    EXPECT_NE(palFront->pal, block + 16);
    EXPECT_EQ(palEnd->pal, kept) << "a palette outside the range stays where it is";
    std::free(block);

    Texture& t = record();
    D3DTextureListEntry* e = buildRecord(&t, 0x51, 16, 4, 1, {0x11, 0x11});
    ASSERT_NE(e, nullptr);
    // The copy holds colours that were converted at registration, so red reads as 0xFC00. Sixteen
    // equal colours make the texel's index irrelevant.
    EXPECT_EQ(texel(e, 0, 0), 0xFC00);
    EXPECT_EQ(texel(e, 3, 0), 0xFC00);
    D3DTEX_FreeTextureEntry(e);
}

// A file loaded again, or another of the same palette checksum, after the
// first one's memory went: the kept copy takes the live file's colours, so
// the lookup (first entry of a checksum) draws the file that is there.
TEST_P(TexTest, APaletteKeptAfterItsFileWentTakesTheNextFilesColours)
{
    auto* gone = static_cast<uint16_t*>(std::malloc(16 * 2));
    for (int i = 0; i < 16; ++i)
        gone[i] = 0x801F; // red
    D3DTEX_AddToPaletteList(0x51, gone, 16);
    // Leaves the list with one palette that owns its colours, the state in which the next
    // registration of 0x51 behaves differently.
    D3DTEX_ForgetMemory(gone, 16 * 2);
    std::free(gone);

    std::vector<uint16_t> live(16, 0x83E0); // green
    D3DTEX_AddToPaletteList(0x51, live.data(), 16);
    // The kept copy is taken over instead of a second entry being added. A new entry behind it
    // would never be found, as the lookup stops at the first match, and the texture below would
    // come out red.
    EXPECT_EQ(palCount, 1);
    EXPECT_EQ(palFront->pal, live.data()) << "the entry reads the live file again";
    Texture& t = record();
    D3DTextureListEntry* e = buildRecord(&t, 0x51, 16, 4, 1, {0x11, 0x11});
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(texel(e, 0, 0), 0x83E0);
    D3DTEX_FreeTextureEntry(e);

    // Two live files of one checksum are listed both, as before.
    std::vector<uint16_t> other(16, 0x801F);
    D3DTEX_AddToPaletteList(0x51, other.data(), 16);
    EXPECT_EQ(palCount, 2);
    EXPECT_EQ(palFront->pal, live.data());
    // live and other are locals that are gone before TearDown runs, so the list must drop its
    // pointers to them here.
    D3DTEX_ClearPaletteList();
}

TEST_P(TexTest, FreeingUnlinksAndUnbindsFromStageZero)
{
    addPalette(1, std::vector<uint16_t>(256, 0x8000));
    Texture* t[3] = {&record(), &record(), &record()};
    D3DTextureListEntry* e[3];
    for (int i = 0; i < 3; ++i)
        e[i] = buildRecord(t[i], 1, 256, 4, 4);
    EXPECT_EQ(texCount, 3);
    if (!software()) {
        // Binding the middle entry's surface to stage 0 sets up the case where the device is still
        // using what is about to be freed.
        ASSERT_EQ(lpDirect3DDevice7->SetTexture(0, e[1]->lpddsTexture), plat::OK);
        const int live = plat::LiveSurfaceCount();
        D3DTEX_FreeTextureEntry(e[1]);
        EXPECT_EQ(lpDirect3DDevice7->Texture(0), nullptr);
        // The count drops by one straight away, so neither the entry nor the device's stage may
        // still hold the surface.
        EXPECT_EQ(plat::LiveSurfaceCount(), live - 1);
    } else {
        D3DTEX_FreeTextureEntry(e[1]);
    }
    EXPECT_EQ(t[1]->d3dTexture, nullptr);
    EXPECT_EQ(texCount, 2);
    EXPECT_EQ(texFront, e[0]);
    EXPECT_EQ(texEnd, e[2]);
    // The neighbours of the removed entry are joined in both directions, so walking the list from
    // either end still works.
    EXPECT_EQ(e[0]->next, e[2]);
    EXPECT_EQ(e[2]->prev, e[0]);

    // After the game has ended the records are no longer touched.
    GameIsDead = 1;
    D3DTEX_FreeTextureEntry(e[2]);
    GameIsDead = 0;
    // The record keeps its old pointer because it was left untouched. The address is only compared
    // here and must not be followed. The flag is back at 0 before the list is cleared, which is
    // why t[0] is reset as usual below.
    EXPECT_EQ(t[2]->d3dTexture, e[2]);
    EXPECT_EQ(texEnd, e[0]);
    D3DTEX_ClearTextureList();
    EXPECT_EQ(texCount, 0);
    EXPECT_EQ(texEnd, nullptr);
    EXPECT_EQ(t[0]->d3dTexture, nullptr);
    EXPECT_EQ(plat::LiveSurfaceCount(), baseSurfaces_);
}

// The replacement file of checksum 00ABCDEF, found whatever the case of its name.
TEST_P(TexTest, AReplacementFileTakesThePlaceOfTheTexture)
{
    fixture::BmpLayout b;
    b.width = 4;
    b.height = 2;
    b.bitsPerPixel = 24;
    // Colours are 0xRRGGBB, top row first. The first one needs all three channels cut to five
    // bits: 255, 128 and 8 become 31, 16 and 1, which with the alpha bit is 0xFE01.
    b.pixels = {0xFF8008, 0x000000, 0x0000F8, 0x00F800, //
                0xF80000, 0xFFFFFF, 0x080808, 0x000000};
    dir_.write("newtex/00abcdef.bmp", fixture::Bmp(b));
    addPalette(1, std::vector<uint16_t>(256, 0x8000));

    Texture& off = record();
    off.Checksum = 0x00ABCDEF;
    D3DTextureListEntry* plain = buildRecord(&off, 1, 256, 2, 1);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->width, 2); // TexHighRes is off: the file is not read

    TexHighRes = 1;
    Texture& t = record();
    t.Checksum = 0x00ABCDEF;
    D3DTextureListEntry* e = buildRecord(&t, 1, 256, 2, 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(t.d3dTexture, e);
    // palEntry holds the value 1 in place of an address, since a 24-bit file has no palette. Code
    // that reads a palette through this field has to check for it first.
    EXPECT_EQ(e->palEntry, reinterpret_cast<D3DPaletteListEntry*>(uintptr_t(1)));
    EXPECT_EQ(e->orgWidth, 2); // the game's size, for texture coordinates
    EXPECT_EQ(e->orgHeight, 1);
    EXPECT_EQ(InternalTextureWidth, 2);
    EXPECT_EQ(InternalTextureHeight, 1);
    // The surface takes the file's size, while the org fields above keep the 2 x 1 of the record.
    EXPECT_EQ(e->width, 4);
    EXPECT_EQ(e->height, 2);
    // The flag reports opaque although black pixels of the file are stored as 0x0000, with alpha
    // 0.
    EXPECT_EQ(e->isOpaque, 1);
    const uint16_t want[8] = {0xFE01, 0x0000, 0x801F, 0x83E0, 0xFC00, 0xFFFF, 0x8421, 0x0000};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(texel(e, i % 4, i / 4), want[i]) << i;
}

TEST_P(TexTest, AReplacementFileThatIsNotPlainTwentyFourBitIsRefused)
{
    TexHighRes = 1;
    addPalette(1, std::vector<uint16_t>(256, 0x8000));
    fixture::BmpLayout good;
    good.width = 4;
    good.height = 2;
    good.bitsPerPixel = 24;
    struct Case {
        const char* what;
        fixture::BmpLayout layout;
    };
    std::vector<Case> cases;
    fixture::BmpLayout eight = good;
    eight.bitsPerPixel = 8;
    cases.push_back({"8 bits", eight});
    fixture::BmpLayout packed = good;
    packed.compression = 1;
    cases.push_back({"compressed", packed});
    fixture::BmpLayout cut = good;
    // 54 bytes of headers plus 12 for one row of four 3-byte pixels, so the second row is missing.
    cut.truncateTo = 54 + 12;
    cases.push_back({"rows missing", cut});
    fixture::BmpLayout huge = good;
    // Only the header claims this width; the pixel data is still four wide, so trusting the header
    // would read far past the end.
    huge.headerWidth = 100000;
    cases.push_back({"lying width", huge});
    fixture::BmpLayout upside = good;
    // A negative height marks a BMP stored top row first, a layout the replacement loader turns
    // down.
    upside.headerHeight = -2;
    cases.push_back({"negative height", upside});
    fixture::BmpLayout headless = good;
    headless.truncateTo = 30;
    cases.push_back({"short header", headless});

    // The path is logged in upper case with backslashes, and the full log is compared, so a
    // refused file must produce this one line.
    const std::string name = std::string(CurrentPath) + "\\NEWTEX\\00ABCDEF.BMP";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir_.write("NEWTEX/00ABCDEF.BMP", fixture::Bmp(c.layout));
        StartTestLog();
        Texture& t = record();
        t.Checksum = 0x00ABCDEF;
        // The record itself is sound, yet there is no fallback to its own texels: a bad
        // replacement file means no texture at all.
        EXPECT_EQ(buildRecord(&t, 1, 256, 2, 1), nullptr);
        EXPECT_EQ(t.d3dTexture, nullptr);
        EXPECT_EQ(texCount, 0);
        EXPECT_EQ(TestLog(), "ERROR!: " + name + " is not in correct 24-bit BMP format\r\n");
    }
}

TEST_P(TexTest, DumpsAreWrittenIntoTheTexFolder)
{
    DumpTextures = 1;
    TexFormatPowerOf2 = 1;
    // Writing a file creates the TEX folder, which the dump needs to find in place.
    dir_.write("TEX/keep", "");
    std::vector<uint16_t> colours(16, 0x8000);
    colours[1] = 0x801F; // red
    colours[2] = 0xFC00; // blue
    addPalette(1, colours);
    Texture& t = record();
    t.Checksum = 0x0ABC0DEF;
    // Two opposite corners are red and the rest is blue, so a dump that was flipped, mirrored or
    // cut short would show blue at one of the checked corners.
    ASSERT_NE(buildRecord(&t, 1, 16, 5, 3,
                          {1, 2, 2, 2, 2, //
                           2, 2, 2, 2, 2, //
                           2, 2, 2, 2, 1}),
              nullptr);

    fixture::Bmp24Read loaded = fixture::ReadBmp24(dir_.read("TEX/0ABC0DEF-O.BMP"));
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.width, 5);
    EXPECT_EQ(loaded.height, 3);
    // Five bits of red, 31, are written back as 31 * 8 = 248, or 0xF8, with the low three bits
    // zero.
    EXPECT_EQ(loaded.at(0, 0), 0xF80000u);
    EXPECT_EQ(loaded.at(1, 0), 0x0000F8u);
    EXPECT_EQ(loaded.at(4, 2), 0xF80000u);

    fixture::Bmp24Read final = fixture::ReadBmp24(dir_.read("TEX/0ABC0DEF.BMP"));
    ASSERT_TRUE(final.ok);
    // The -O file holds the texels at the record's 5 x 3; this one holds the finished surface
    // after rounding to powers of two. Its far corner (7, 3) shows the record's last texel, (4,
    // 2).
    EXPECT_EQ(final.width, 8);
    EXPECT_EQ(final.height, 4);
    EXPECT_EQ(final.at(0, 0), 0xF80000u);
    EXPECT_EQ(final.at(7, 3), 0xF80000u);

    // Glyphs and images carry no checksum and are not dumped.
    uint16_t clut[16] = {0x8000};
    char glyph[2] = {};
    ASSERT_NE(D3DTEX_AddToTextureList2(glyph, 2, 1, reinterpret_cast<char*>(clut), 16, nullptr), nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "TEX" / "00000000.BMP"));
}

TEST_P(TexTest, ADumpWithoutTheTexFolderIsLoggedAndSkipped)
{
    DumpTextures = 1;
    addPalette(1, std::vector<uint16_t>(16, 0x8000));
    Texture& t = record();
    t.Checksum = 0x12;
    // Both dumps fail to open their files, but the texture is still built.
    ASSERT_NE(buildRecord(&t, 1, 16, 2, 2), nullptr);
    const std::string base = std::string(CurrentPath) + "\\TEX\\00000012";
    EXPECT_NE(TestLog().find("SaveSurfaceAsBMP(): Problems creating: " + base + "-O.BMP...\r\n"), std::string::npos);
    EXPECT_NE(TestLog().find("SaveSurfaceAsBMP(): Problems creating: " + base + ".BMP...\r\n"), std::string::npos);
}

// Bad data gives a log line and no texture, and never reads outside the image.
TEST_P(TexTest, BrokenBmpImagesAreRefused)
{
    fixture::BmpLayout good;
    good.width = 8;
    good.height = 4;
    struct Case {
        const char* what;
        fixture::BmpLayout layout;
    };
    std::vector<Case> cases;
    // Starts each case from the good layout and alters one thing, so a refusal can be traced to
    // that one fault.
    auto with = [&](const char* what, auto change) {
        fixture::BmpLayout l = good;
        change(l);
        cases.push_back({what, l});
    };
    with("huge width", [](fixture::BmpLayout& l) { l.headerWidth = 100000; });
    // 64 x 4 rows would need 256 bytes of pixels where 32 exist.
    with("width past the rows", [](fixture::BmpLayout& l) { l.headerWidth = 64; });
    with("zero width", [](fixture::BmpLayout& l) { l.headerWidth = 0; });
    with("negative height", [](fixture::BmpLayout& l) { l.headerHeight = -4; });
    with("height past the rows", [](fixture::BmpLayout& l) { l.headerHeight = 5; });
    // 54 header bytes, 256 palette entries of 4 bytes, and 20 of the 32 pixel bytes: the image
    // breaks off in the middle of the third row.
    with("rows cut off", [](fixture::BmpLayout& l) { l.truncateTo = 54 + 1024 + 20; });
    with("data offset past the end", [](fixture::BmpLayout& l) { l.dataOffset = 0x40000000; });
    with("header cut off", [](fixture::BmpLayout& l) { l.truncateTo = 40; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartTestLog();
        fixture::Bytes bmp = fixture::Bmp(c.layout);
        EXPECT_EQ(D3DTEX_AddToTextureList3Bounded(bmp.data(), bmp.size(), nullptr, 0), nullptr);
        EXPECT_EQ(texCount, 0);
        EXPECT_NE(TestLog().find("refused\n"), std::string::npos) << TestLog();
    }
    // A wrong depth is reported and the image read as 8 bits, within its bytes.
    fixture::BmpLayout deep = good;
    // The 24-bit rows take 24 * 4 = 96 bytes, so reading them as 8 x 4 single bytes needs just 32
    // and stays inside the file.
    deep.bitsPerPixel = 24;
    fixture::Bytes bmp = fixture::Bmp(deep);
    StartTestLog();
    EXPECT_NE(D3DTEX_AddToTextureList3Bounded(bmp.data(), bmp.size(), nullptr, 0), nullptr);
    EXPECT_NE(TestLog().find("Non-8 bit, 24-bit texture in AddToTextureTable3"), std::string::npos);
    deep.headerWidth = 4000; // as 8-bit rows these would run past the file
    bmp = fixture::Bmp(deep);
    EXPECT_EQ(D3DTEX_AddToTextureList3Bounded(bmp.data(), bmp.size(), nullptr, 0), nullptr);
    // The one entry comes from the first load; the refused one with width 4000 has added nothing.
    EXPECT_EQ(texCount, 1);
}

TEST_P(TexTest, TextureRecordsWhoseSizesDoNotFitTheirDataAreRefused)
{
    addPalette(1, std::vector<uint16_t>(16, 0x8000));
    fixture::TextureRecordLayout good;
    good.colours = 16;
    good.width = 5;
    good.height = 3; // 20 + 3 rows of 4 bytes = 32
    struct Case {
        const char* what;
        // An empty optional leaves the header's true value in place; a number overrides the header
        // while the data stays as it was.
        std::optional<uint16_t> width, height;
        size_t keep;
    };
    // Four-bit rows are padded to four pixels. Width 9 needs 6 bytes a row, 18 in all, and height
    // 4 needs 16, where the record holds 12. Keeping 31 bytes loses the last byte of the last row,
    // and 19 falls one short of the header.
    const Case cases[] = {
        {"zero width", 0, std::nullopt, 32},
        {"zero height", std::nullopt, 0, 32},
        {"width past the data", 9, std::nullopt, 32},
        {"height past the data", std::nullopt, 4, 32},
        {"width past any surface", 60000, std::nullopt, 32},
        {"last row cut", std::nullopt, std::nullopt, 31},
        {"header cut", std::nullopt, std::nullopt, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::TextureRecordLayout l = good;
        l.headerWidth = c.width;
        l.headerHeight = c.height;
        std::string r = fixture::TextureRecord(l);
        // Resizing a shorter record would pad it with zeros instead of cutting it, and the case
        // would test something else.
        ASSERT_GE(r.size(), c.keep);
        r.resize(c.keep);
        StartTestLog();
        Texture& t = record();
        EXPECT_EQ(D3DTEX_AddToTextureListBounded(r.data(), r.size(), 1, &t), nullptr);
        EXPECT_EQ(t.d3dTexture, nullptr);
        EXPECT_EQ(texCount, 0);
        EXPECT_NE(TestLog().find("refused\n"), std::string::npos) << TestLog();
    }
    // The record exactly as long as its rows is built.
    std::string r = fixture::TextureRecord(good);
    // Exactly 32 bytes is enough, so the bounds check must not ask for one more. A null Texture is
    // accepted as well.
    EXPECT_NE(D3DTEX_AddToTextureListBounded(r.data(), 32, 1, nullptr), nullptr);
}

TEST_P(TexTest, WithoutAnyPaletteATextureIsRefused)
{
    fixture::TextureRecordLayout l;
    l.colours = 16;
    l.width = l.height = 2;
    std::string r = fixture::TextureRecord(l);
    Texture& t = record();
    // The fallback to the first palette needs a list that is not empty; with no palette at all the
    // checksum is still logged and the build gives up.
    EXPECT_EQ(D3DTEX_AddToTextureListBounded(r.data(), r.size(), 5, &t), nullptr);
    EXPECT_EQ(texCount, 0);
    EXPECT_NE(TestLog().find("Palette Checksum not found 5\n"), std::string::npos);
}

TEST_P(TexTest, TheViewerStepsOverTexturesWithAChecksum)
{
    addPalette(1, std::vector<uint16_t>(16, 0x8000));
    Texture* t[4] = {&record(), &record(), &record(), &record()};
    // Entries 0 and 2 keep checksum 0, so the viewer must pass over them in both directions.
    t[1]->Checksum = 0xA;
    t[3]->Checksum = 0xB;
    D3DTextureListEntry* e[4];
    for (int i = 0; i < 4; ++i)
        e[i] = buildRecord(t[i], 1, 16, 1, 1);
    // With no entry selected, NEXT begins at the front of the list and stops at the first entry
    // that has a checksum.
    d3dtex_dbgEntry = nullptr;
    D3DTEX_DbgImg(D3DTEX_DBGIMG_NEXT);
    EXPECT_EQ(d3dtex_dbgEntry, e[1]);
    D3DTEX_DbgImg(D3DTEX_DBGIMG_NEXT);
    EXPECT_EQ(d3dtex_dbgEntry, e[3]);
    D3DTEX_DbgImg(D3DTEX_DBGIMG_NEXT); // off the end: from the front again
    EXPECT_EQ(d3dtex_dbgEntry, e[1]);
    D3DTEX_DbgImg(D3DTEX_DBGIMG_NEXT);
    D3DTEX_DbgImg(D3DTEX_DBGIMG_PRIOR);
    EXPECT_EQ(d3dtex_dbgEntry, e[1]);
    D3DTEX_FreeTextureEntry(e[1]); // the viewer lets go of a freed entry
    EXPECT_EQ(d3dtex_dbgEntry, nullptr);

    d3dtex_zoom = 1.0f;
    // 25 steps are enough to reach either end from the other, so both loops check that the zoom is
    // held between 1 and 20.
    for (int i = 0; i < 25; ++i)
        D3DTEX_DbgZoom(D3DTEX_DBGZOOM_IN);
    EXPECT_EQ(d3dtex_zoom, 20.0f);
    for (int i = 0; i < 25; ++i)
        D3DTEX_DbgZoom(D3DTEX_DBGZOOM_OUT);
    EXPECT_EQ(d3dtex_zoom, 1.0f);
    d3dtex_debug = 1;
    // With the flag set and no entry selected, the call leaves d3dtex_debug at 0.
    D3DTEX_DbgShow();
    EXPECT_EQ(d3dtex_debug, 0);
}

} // namespace

namespace {

// A texture record or a downloaded picture keeps its source, so a palette
// change rebuilds it with the new colours; a sprite's picture keeps nothing.
TEST_P(TexTest, ARecolouredEntryIsRebuiltFromItsKeptPixels)
{
    addPalette(7, std::vector<uint16_t>(16, 0x801F)); // all red
    Texture& t = record();
    t.Checksum = 0x77;
    D3DTextureListEntry* e = buildRecord(&t, 7, 16, 4, 2, {0, 1, 1, 1, 1, 1, 1, 1});
    ASSERT_NE(e, nullptr);
    // The kept indices are what make a rebuild possible; the finished texels hold colours and no
    // longer say which index each one came from.
    ASSERT_NE(e->indexData, nullptr);
    EXPECT_EQ(e->indexColours, 16);
    EXPECT_EQ(texel(e, 1, 0), 0xFC00);

    // 0x83E0 reads as opaque green in both the console layout and ARGB1555, so the expected texel
    // is the same number.
    std::vector<uint16_t> green(16, 0x83E0);
    green[0] = 0; // index 0 becomes transparent
    D3DTEX_RecolourEntry(e, green.data(), 16);
    expectStorage(e);
    EXPECT_EQ(texel(e, 0, 0), 0x0000);
    EXPECT_EQ(texel(e, 1, 0), 0x83E0);
    // The flag is worked out again on a rebuild: texel (0, 0) uses index 0, which was opaque red
    // and is now transparent.
    EXPECT_EQ(e->isOpaque, 0);

    // A picture downloaded for a record keeps its 256 colours; a palette of
    // 16 changes only the first 16 of them.
    fixture::BmpLayout b;
    b.width = 4;
    b.height = 1;
    b.palette = std::vector<uint32_t>(256, 0x0000F8);
    // Index 1 lies within the 16 new colours and index 200 outside them, so one row shows both
    // outcomes.
    b.pixels = {1, 200, 1, 200};
    fixture::Bytes bmp = fixture::Bmp(b);
    D3DTEX_DownloadBMPToEntryBounded(e, bmp.data(), bmp.size(), &t);
    // The picture's own indices and colours replace the 16-colour source kept from the record.
    EXPECT_EQ(e->indexColours, 256);
    D3DTEX_RecolourEntry(e, green.data(), 16);
    EXPECT_EQ(texel(e, 0, 0), 0x83E0);
    EXPECT_EQ(texel(e, 1, 0), 0x801F) << "index 200 keeps the picture's blue";

    void* sprite = D3DTEX_AddToTextureList3Bounded(bmp.data(), bmp.size(), nullptr, 0);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(static_cast<D3DTextureListEntry*>(sprite)->indexData, nullptr);
    D3DTEX_RecolourEntry(sprite, green.data(), 16); // nothing kept: nothing to do
    D3DTEX_FreeTextureEntry(sprite);
    D3DTEX_FreeTextureEntry(e);
    D3DTEX_ClearPaletteList();
}

} // namespace
