// Bitmap fonts built from .fnt images written by the fixture writer: the
// character mapping, widths, alignment, colour escapes, fixed pitch, the font
// slots, refused files, and printed frames probed on the headless screen.
// Expected colours: white glyph texels modulated by the text colour through
// the brightness curve (see tests/pc/d3dtex_draw_expected.py), e.g. 128 gives
// 161 (0xA514 in RGB565) and the '~' colour (64, 128, 64) gives 0x650C.
#include "render/font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/image.h"
#include "support/fntfile.h"
#include "support/twod_env.h"

namespace {

class Fonts : public TwoDTest {
protected:
    void SetUp() override
    {
        TwoDTest::SetUp();
        FontManager::Init();
    }
    void TearDown() override
    {
        for (const std::string& name : loaded_)
            FontManager::UnloadFont(name.c_str());
        TwoDTest::TearDown();
    }
    Font* add(const fixture::FntLayout& layout, const std::string& name = "test.fnt")
    {
        const fixture::Bytes bytes = fixture::Fnt(layout);
        Font* f = FontManager::AddFont(bytes.data(), bytes.size(), name.c_str());
        if (f != nullptr)
            loaded_.push_back(name);
        return f;
    }
    // A font for drawing: shadow off, so every glyph is one quad.
    Font* plain(int count = 40, const std::vector<int>& widths = {})
    {
        Font* f = add(fixture::SimpleFont(count, 8, 6, widths));
        f->mDropShadow = 0;
        return f;
    }
    std::vector<POLY_FT4*> quads()
    {
        std::vector<POLY_FT4*> out;
        auto records = overlay();
        // Newest first in the list: give them back in print order.
        for (auto it = records.rbegin(); it != records.rend(); ++it)
            out.push_back(reinterpret_cast<POLY_FT4*>(*it));
        return out;
    }
    std::vector<std::string> loaded_;
};

TEST_F(Fonts, CharacterMapping)
{
    Font* f40 = plain(40);
    Font* f75 = add(fixture::SimpleFont(75), "big.fnt");
    Font* f10 = add(fixture::SimpleFont(10), "small.fnt");
    struct Case {
        Font* font;
        int map;
        char c;
        int index;
    };
    const Case cases[] = {
        {f40, 0, '.', 39},
        {f40, 0, ',', 40},
        {f40, 0, 'A', 0},
        {f40, 0, 'z', 25},
        {f40, 0, '0', 26},
        {f40, 0, '9', 35},
        {f40, 0, '?', 36},
        {f40, 0, ' ', -1},
        {f40, 0, '~', -1},
        {f40, 0, '>', -1},
        {f40, 0, '@', 40},
        {f40, 1, '5', 5},
        {f40, 1, ':', 10},
        {f40, 1, 'A', 40},
        {f40, 1, ' ', -1},
        {f75, 2, 'a', 49},
        {f75, 2, 'z', 74},
        {f75, 2, 'A', 0},
        {f75, 0, '_', 48},
        {f75, 0, 'a', 0},
        // Letters and digits the font has no glyph for are blanks.
        {f40, 2, 'a', 40},
        {f10, 0, 'Z', 10},
        {f10, 0, '5', 10},
        {f10, 1, ':', 10},
    };
    for (const Case& c : cases) {
        c.font->mCharMap = c.map;
        EXPECT_EQ(c.font->charIndex(c.c), c.index) << "'" << c.c << "' mapping " << c.map;
    }
    f40->mCharMap = 5;
    EXPECT_EQ(f40->charIndex('A'), 40);
    EXPECT_NE(log().find("Unrecognized char mapping"), std::string::npos);
}

TEST_F(Fonts, WidthsAscentsAndEscapes)
{
    Font* f = plain(40, {10, 12});
    struct Case {
        const char* text;
        int scale;
        int width;
    };
    const Case cases[] = {
        {"AB", 4096, 30}, {"AB", 8192, 60}, {"~AB>", 4096, 30}, {"A B", 4096, 40}, // space: glyph 0, no spacing
        {"A@", 4096, 24},                                                          // unmapped: glyph 0
        {"", 4096, 0},
    };
    for (const Case& c : cases) {
        f->mScale = c.scale;
        EXPECT_EQ(f->getWidth(c.text), c.width) << c.text << " at " << c.scale;
    }
    f->mScale = 4096;
    EXPECT_EQ(f->getAscent("AB"), 6);
    EXPECT_EQ(f->getDescent("AB"), 2);
    EXPECT_EQ(f->getHeight("AB"), 8);
    for (char c : std::string("~|^<{[>]}"))
        EXPECT_GE(f->escapeCode(c), 248) << c;
    EXPECT_EQ(f->escapeCode('A'), 0);
}

TEST_F(Fonts, ColourEscapeColoursItsTextAndRestores)
{
    Font* f = plain(40);
    f->setRGB(100, 110, 120);
    f->print(0, 0, "~GO>", 0);
    auto q = quads();
    ASSERT_EQ(q.size(), 2u);
    for (POLY_FT4* p : q) {
        EXPECT_EQ(p->tag.r0, 64);
        EXPECT_EQ(p->tag.g0, 128);
        EXPECT_EQ(p->tag.b0, 64);
        EXPECT_EQ(getcode(p), 0x2C); // modulated, opaque
    }
    EXPECT_EQ(f->mR, 100);
    EXPECT_EQ(f->mG, 110);
    EXPECT_EQ(f->mB, 120);
    // The escapes take no room: G at x 0, O after G (7 wide + 4).
    EXPECT_EQ(q[0]->x0, 0);
    EXPECT_EQ(q[1]->x0, Draw_ScaleX(11));

    struct Escape {
        char c;
        int r, g, b;
    };
    const Escape escapes[] = {{'~', 64, 128, 64}, {'|', 128, 64, 64}, {'^', 100, 110, 120},
                              {'<', 64, 64, 64},  {'{', 255, 128, 0}, {'[', 0, 128, 255}};
    for (const Escape& e : escapes) {
        for (char restore : {'>', ']', '}'}) {
            SCOPED_TRACE(testing::Message() << e.c << restore);
            Db_FlipClear();
            const char text[] = {e.c, 'A', restore, 'B', '\0'};
            f->print(0, 0, text, 0);
            q = quads();
            ASSERT_EQ(q.size(), 2u);
            EXPECT_EQ(q[0]->tag.r0, e.r);
            EXPECT_EQ(q[0]->tag.g0, e.g);
            EXPECT_EQ(q[0]->tag.b0, e.b);
            EXPECT_EQ(q[1]->tag.r0, 100);
            EXPECT_EQ(q[1]->tag.g0, 110);
            EXPECT_EQ(q[1]->tag.b0, 120);
        }
    }

    Db_FlipClear();
    f->print(0, 0, "A{B]C", 0);
    q = quads();
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0]->tag.r0, 100);
    EXPECT_EQ(q[1]->tag.r0, 255);
    EXPECT_EQ(q[1]->tag.g0, 128);
    EXPECT_EQ(q[2]->tag.r0, 100);
}

TEST_F(Fonts, AlignmentPlacesTheFirstGlyph)
{
    Font* f = plain(40, {27});
    struct Case {
        int h, v;
        int x, y; // design position of A's top-left when printed at (100, 50)
    };
    const Case cases[] = {
        {0, 0, 100, 50}, {1, 0, 85, 50},  {2, 0, 69, 50}, // width 31: centred starts at 85
        {0, 1, 100, 46}, {0, 2, 100, 42}, {0, 3, 100, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << "," << c.v);
        Db_FlipClear();
        f->mHAlign = c.h;
        f->mVAlign = c.v;
        f->print(100, 50, "A", 0);
        auto q = quads();
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0]->x0, Draw_ScaleX(c.x));
        EXPECT_EQ(q[0]->y0, Draw_ScaleY(c.y));
    }
}

TEST_F(Fonts, FixedPitchPutsNarrowGlyphsAtTheRightOfTheirCells)
{
    std::vector<int> widths(40, 8);
    widths[0] = 10;
    widths[27] = 6; // '1'
    Font* f = plain(40, widths);
    f->mFixedPitch = 1;
    EXPECT_EQ(f->fixedWidth("11"), 28);
    EXPECT_EQ(f->fixedWidth("~11>"), 28);
    f->print(0, 0, "11", 0);
    auto q = quads();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0]->x0, Draw_ScaleX(8));
    EXPECT_EQ(q[0]->x1, Draw_ScaleX(14));
    EXPECT_EQ(q[1]->x0, Draw_ScaleX(22));
    EXPECT_EQ(q[1]->x1, Draw_ScaleX(28));
    // Mapping 1: ':' takes glyph 10's cell.
    f->mCharMap = 1;
    EXPECT_EQ(f->fixedCharWidth(':'), widths[10] + 4);
}

TEST_F(Fonts, ScaleZeroDrawsNothingAndShadowAddsACopy)
{
    Font* f = plain(40);
    f->mScale = 0;
    f->print(0, 0, "AB", 0);
    EXPECT_TRUE(overlay().empty());
    f->mScale = 4096;
    f->mDropShadow = 1;
    f->mUnderlay = 1;
    f->print(0, 0, "A", 0);
    auto q = quads();
    ASSERT_EQ(q.size(), 3u); // glyph, underlay, shadow
    EXPECT_EQ(getcode(q[1]), 0x2E);
    EXPECT_EQ(q[1]->tpage & 0x60, 2 << 5);
    EXPECT_EQ(q[2]->x0, Draw_ScaleX(4));
    EXPECT_EQ(q[2]->tag.r0, 255);
}

TEST_F(Fonts, SlotsNamesAndFiles)
{
    for (int i = 0; i < 8; ++i)
        ASSERT_NE(add(fixture::SimpleFont(4), "f" + std::to_string(i)), nullptr);
    EXPECT_EQ(add(fixture::SimpleFont(4), "ninth"), nullptr);
    EXPECT_NE(log().find("out of font slots"), std::string::npos);
    EXPECT_NE(FontManager::GetFont("f3"), nullptr);
    EXPECT_EQ(FontManager::GetFont("none"), nullptr);
    EXPECT_NE(log().find("Font none is not loaded"), std::string::npos);
    FontManager::UnloadFont("f3");
    loaded_.erase(loaded_.begin() + 3);
    EXPECT_EQ(FontManager::GetFont("f3"), nullptr);

    writeData("disk.fnt", fixture::Fnt(fixture::SimpleFont(40)));
    Font* disk = FontManager::LoadFont("disk.fnt");
    ASSERT_NE(disk, nullptr);
    loaded_.push_back("disk.fnt");
    EXPECT_EQ(disk->mNumGlyphs, 40);
    EXPECT_EQ(FontManager::GetFont("disk.fnt"), disk);
    EXPECT_EQ(FontManager::LoadFont("missing.fnt"), nullptr);
}

// A screen inside another that loads the same font by name and unloads it on
// closing gives back its own load: the owner's font, and its copies' glyphs,
// stay.
TEST_F(Fonts, UnloadingANameLoadedTwiceGivesBackTheLatestLoad)
{
    Font* owner = add(fixture::SimpleFont(4), "shared.fnt");
    ASSERT_NE(owner, nullptr);
    Font ownerCopy = *owner;
    Font* inner = add(fixture::SimpleFont(4), "shared.fnt");
    ASSERT_NE(inner, nullptr);
    FontManager::UnloadFont("shared.fnt");
    loaded_.pop_back();
    EXPECT_EQ(FontManager::GetFont("shared.fnt"), owner);
    EXPECT_EQ(owner->mpGlyphs, ownerCopy.mpGlyphs);
    ASSERT_NE(owner->mpGlyphs, nullptr);
    Db_FlipClear();
    ownerCopy.print(10, 10, "AB", 0);
    // A slot freed and taken again counts as the latest load.
    Font* again = add(fixture::SimpleFont(4), "shared.fnt");
    FontManager::UnloadFont("shared.fnt");
    loaded_.pop_back();
    EXPECT_EQ(FontManager::GetFont("shared.fnt"), owner);
    EXPECT_NE(again, owner);
}

TEST_F(Fonts, LyingFilesAreRefusedOrLeaveGlyphsBlank)
{
    struct Case {
        const char* what;
        fixture::FntLayout layout;
        int glyphs;     // glyphs the font keeps
        int blankGlyph; // a glyph left without picture, or -1
        const char* logged;
    };
    auto font = [](auto change) {
        fixture::FntLayout f = fixture::SimpleFont(3);
        change(f);
        return f;
    };
    const Case cases[] = {
        {"no glyphs", font([](auto& f) { f.headerCount = 0; }), 0, -1, "refused"},
        {"count past the file", font([](auto& f) { f.headerCount = 100000; }), 0, -1, "refused"},
        {"negative count", font([](auto& f) { f.headerCount = -5; }), 0, -1, "refused"},
        {"width past its rows", font([](auto& f) { f.glyphs[1].headerWidth = 200; }), 3, 1, "does not fit"},
        {"negative height", font([](auto& f) { f.glyphs[1].headerHeight = -4; }), 3, 1, "does not fit"},
        {"huge row length", font([](auto& f) { f.glyphs[1].headerRowWords = 0x40000000; }), 3, 1, "does not fit"},
        {"pixels cut short", font([](auto& f) { f.truncateTo = 4 + 48 + 32 + 8; }), 3, 2, "does not fit"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db_FlipClear();
        Font* f = add(c.layout, "bad" + std::to_string(n++));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->mNumGlyphs, c.glyphs);
        if (c.blankGlyph >= 0) {
            EXPECT_EQ(f->mpGlyphs[c.blankGlyph].mWidth, 0);
            EXPECT_EQ(f->mpGlyphs[c.blankGlyph].mpImage->mTexture.d3dTexture, nullptr);
        }
        f->print(10, 10, "ABC DEF", 0);
        EXPECT_GE(f->getWidth("ABC"), 0);
        EXPECT_NE(log().find(c.logged), std::string::npos) << log();
        FontManager::UnloadFont(loaded_.back().c_str());
        loaded_.pop_back();
    }
}

// Printed frames: each alignment, two scales and the colour escapes, probed
// inside and beside the glyphs, then the frame's hash.
TEST_F(Fonts, GoldenFrameOfText)
{
    Font* f = plain(40, std::vector<int>(40, 8)); // every glyph 8 x 8, ascent 6
    f->print(0, 0, "AB", 0);                      // design 0..8 and 12..20, 0..8
    f->mHAlign = 2;
    f->print(512, 0, "A", 0); // 12 wide with spacing: 500..508
    f->mHAlign = 1;
    f->mVAlign = 2;
    f->print(256, 120, "~A>B", 0); // bottom at 120, 24 wide: A at 244, B at 256
    f->mHAlign = 0;
    f->mVAlign = 3;
    f->mScale = 8192;
    f->print(100, 200, "{A", 0); // 16 x 16, baseline 200: top 188
    f->mScale = 4096;
    f->setRGB(128, 128, 128);
    f->mVAlign = 1;
    f->print(400, 200, "[A", 0); // centred on y: top 196
    showFrame();

    struct Probe {
        int x, y;
        uint16_t colour;
    };
    const Probe probes[] = {
        {2, 2, 0xA514},     {12, 2, 0},         {18, 2, 0xA514},    {30, 2, 0},                   // "AB"
        {630, 2, 0xA514},   {637, 2, 0},        {623, 2, 0},                                      // right aligned
        {310, 230, 0x650C}, {317, 230, 0},      {325, 230, 0xA514},                               // "~A>B"
        {316, 242, 0},      {127, 380, 0xFD00}, {140, 405, 0xFD00}, {127, 374, 0}, {127, 410, 0}, // scale 2
        {147, 390, 0},      {502, 394, 0x051F}, {502, 390, 0},                                    // centred on y
    };
    for (const Probe& p : probes)
        EXPECT_EQ(shown(p.x, p.y), p.colour) << p.x << "," << p.y;
    EXPECT_EQ(frameHash(), 3977348933u);
}

} // namespace
