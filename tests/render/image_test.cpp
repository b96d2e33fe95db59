// Pictures in the 2D layer: the quads that images, rotated sprites and
// background sprites write (positions worked out by hand for a 640 by 480
// screen: x * 1.25, y * 2), the running 2D table position, the BMP checks,
// and drawn frames probed on the headless screen.
#include "render/image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/matrix.h"
#include "base/mem.h"
#include "pc/d3dinit.h"
#include "pc/d3dtex.h"
#include "render/db.h"
#include "runtime/prim.h"
#include "render/pal.h"
#include "render/texture.h"
#include "support/bmpfile.h"
#include "support/paletted.h"
#include "support/twod_env.h"
#include "render/m3ddefs.h"

namespace {

// Feeds generated BMP pictures to the 2D drawing classes and loaders, then checks the records they
// link, the surfaces they hold and the pixels of finished frames. A typical test writes a picture,
// builds a sprite from it, draws, and reads the table back through overlay or recordsAt. Later
// tests decode pictures into memory for the video loaders and follow a palette shared by two
// textures. The viewport, the buffer limit and the screen size are globals, so tests that change
// them save the old value and put it back.
constexpr uint16_t kPixRed = 0xF800, kPixGreen = 0x07E0, kPixBlack = 0;

// A picture whose left half is palette colour 1 (red) and right half 2 (green).
fixture::Bytes halves(int w, int h, int bits)
{
    // For an odd width the spare column is green: 33 / 2 = 16, so 16 columns are red and 17 green.
    // The rows are alike, so these pictures cannot show whether an image was turned upside down.
    fixture::BmpLayout l;
    l.width = w;
    l.height = h;
    l.bitsPerPixel = bits;
    l.palette = {0x000000, 0xFF0000, 0x00FF00};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            l.pixels.push_back(x < w / 2 ? 1 : 2);
    return fixture::Bmp(l);
}

// Corners in record order: top left, top right, bottom left, bottom right for an unrotated
// picture. Comparing the whole quad at once lets a failure report the full set of positions.
struct Quad {
    int x0, y0, x1, y1, x2, y2, x3, y3;
    bool operator==(const Quad&) const = default;
};
Quad quadOf(const POLY_FT4* p) { return {p->x0, p->y0, p->x1, p->y1, p->x2, p->y2, p->x3, p->y3}; }
// Has to live in the namespace of Quad, where the test library looks it up to print both quads
// when a comparison fails.
std::ostream& operator<<(std::ostream& o, const Quad& q)
{
    return o << "(" << q.x0 << "," << q.y0 << ") (" << q.x1 << "," << q.y1 << ") (" << q.x2 << "," << q.y2 << ") ("
             << q.x3 << "," << q.y3 << ")";
}

class Images : public TwoDTest {
protected:
    // Goes through a real file, so the load by name is tested as well. The caller owns the sprite
    // and deletes it.
    Sprite2* sprite(const char* name, const fixture::Bytes& bmp)
    {
        writeData(name, bmp);
        return new Sprite2(const_cast<char*>(name), 1, 64, 64);
    }
    // Returns null when nothing was drawn, so callers assert before using it. With several records
    // the count check fails but the first record is still returned.
    POLY_FT4* onlyOverlayQuad()
    {
        auto records = overlay();
        EXPECT_EQ(records.size(), 1u);
        return records.empty() ? nullptr : reinterpret_cast<POLY_FT4*>(records[0]);
    }
};

TEST(DesignScale, XRoundsDownAndYTruncates)
{
    // This test has no fixture to restore the screen size, so it saves both values itself. The
    // checks in between do not leave the test early, so the restore at the end is reached.
    const int32_t w = ScreenWidth, h = ScreenHeight;
    ScreenWidth = 640;
    // A height of 600 gives a factor of 2.5, whose fractions show how y is rounded; the usual 480
    // gives exactly 2 and would hide it.
    ScreenHeight = 600;
    EXPECT_EQ(Draw_ScaleX(512), 640);
    EXPECT_EQ(Draw_ScaleX(1), 1);
    EXPECT_EQ(Draw_ScaleX(-1), -2); // -1.25 rounded down
    EXPECT_EQ(Draw_ScaleY(240), 600);
    EXPECT_EQ(Draw_ScaleY(1), 2);
    EXPECT_EQ(Draw_ScaleY(-1), -2); // -2.5 cut toward zero
    ScreenWidth = w;
    ScreenHeight = h;
}

TEST(BmpPalette, ConsoleColours)
{
    // The first argument ends up in bits 10 to 14, the second in bits 5 to 9 and the third in the
    // low five: (8, 16, 255) gives 1 << 10 | 2 << 5 | 31. The value 0 means transparent, so a near
    // black that would shift down to 0 is stored as 0x8000 instead.
    EXPECT_EQ(Image_ConvertBMPColour(255, 0, 255), 0); // magenta: transparent
    EXPECT_EQ(Image_ConvertBMPColour(248, 0, 250), 0);
    EXPECT_EQ(Image_ConvertBMPColour(247, 0, 255), 0x781F); // blue not above 247
    EXPECT_EQ(Image_ConvertBMPColour(7, 7, 7), 0x8000);     // near black stays opaque
    EXPECT_EQ(Image_ConvertBMPColour(8, 16, 255), 0x0440 | 31);
    uint16_t pal[256] = {0, 1, 0x7FFF};
    // Sets bit 15 on the colours that are not 0; setting it on 0 too would turn the transparent
    // entry into a visible black.
    Image_SetPaletteSemiTrans(pal);
    EXPECT_EQ(pal[0], 0);
    EXPECT_EQ(pal[1], 0x8001);
    EXPECT_EQ(pal[2], 0xFFFF);
}

TEST_F(Images, AnchorsAndScalePlaceTheQuad)
{
    Sprite2* s = sprite("pic.bmp", halves(32, 16, 8));
    ASSERT_EQ(s->mWidth, 32);
    ASSERT_EQ(s->mHeight, 16);
    EXPECT_NE(s->mTexture.d3dTexture, nullptr);
    // Nothing may be left pending once the texture is built.
    EXPECT_EQ(pPendingTextureEntry, nullptr);
    struct Case {
        int xAlign, yAlign, scale;
        Quad expected;
    };
    // The anchor is taken off in design units before scaling to the screen. Centred: x = (256 -
    // 16) * 1.25 = 300 and y = (120 - 8) * 2 = 224. At scale 8192, which is twice 4096, the
    // offsets are 32 and 16, giving 280 and 208.
    const Case cases[] = {
        {0, 0, 4096, {320, 240, 360, 240, 320, 272, 360, 272}},
        {1, 1, 4096, {300, 224, 340, 224, 300, 256, 340, 256}}, // centred on (256, 120)
        {2, 2, 4096, {280, 208, 320, 208, 280, 240, 320, 240}}, // right and bottom edges at (256, 120)
        {3, 7, 4096, {280, 208, 320, 208, 280, 240, 320, 240}}, // any other value is the far edge
        {1, 1, 8192, {280, 208, 360, 208, 280, 272, 360, 272}}, // quad and anchor offsets double
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.xAlign << "," << c.yAlign << " scale " << c.scale);
        // Empties the table, so the quad of the previous case is not counted with this one.
        Db_FlipClear();
        s->mXAlign = uint8_t(c.xAlign);
        s->mYAlign = uint8_t(c.yAlign);
        s->mScale = c.scale;
        s->draw(256, 120, 0);
        POLY_FT4* p = onlyOverlayQuad();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(quadOf(p), c.expected);
        // Texture coordinates stay the picture's whatever the scale.
        EXPECT_EQ(p->u1, 31);
        // Coordinates name the last texel, not the one past it: 32 - 1 = 31 across and 16 - 1 = 15
        // down.
        EXPECT_EQ(p->v2, 15);
        EXPECT_EQ(p->u3, 31);
        EXPECT_EQ(p->v3, 15);
        EXPECT_EQ(p->depth, -1.0f);
    }
    delete s;
}

TEST_F(Images, CodeBitsPageAndFarDepth)
{
    Sprite2* s = sprite("pic.bmp", halves(32, 16, 8));
    SViewport vp{};
    vp.Near = 90;
    SViewport* saved = pCurrentViewport;
    pCurrentViewport = &vp;
    s->mSemiTrans = 1;
    s->mShaded = 1;
    s->mBlendMode = 2;
    s->mR = 10, s->mG = 20, s->mB = 30;
    // The last argument sends the quad to the far end of the 3D table, behind the scene, instead
    // of the overlay. Its depth then comes from the viewport: 90 / (4 * 4095).
    s->draw(0, 0, 1);
    EXPECT_TRUE(overlay().empty());
    auto far = recordsAt(&pDoubleBuffer->OT3D[4095]);
    ASSERT_EQ(far.size(), 1u);
    auto* p = reinterpret_cast<POLY_FT4*>(far[0]);
    // 0x2C is a textured quad; adding the semi-transparent bit, 2, gives 0x2E. Shading keeps bit 0
    // clear, so the texels are multiplied by the sprite's colour.
    EXPECT_EQ(getcode(p), 0x2E); // semi-transparent, modulated
    EXPECT_EQ(p->tag.r0, 10);
    EXPECT_EQ(p->tag.b0, 30);
    // Bits 5 and 6 carry the blend mode and bits 7 and 8 the colour depth, so the word is 0x80 |
    // 0x40 = 0xC0.
    EXPECT_EQ(p->tpage, (1 << 7) | (2 << 5)); // 8-bit picture, blend mode 2
    EXPECT_FLOAT_EQ(p->depth, 90.0f / 16380.0f);
    // The record refers to the sprite's own texture, not to a copy, so a sprite has to stay alive
    // until its frame has been drawn.
    EXPECT_EQ(Prim_GetTexture(p), &s->mTexture);
    pCurrentViewport = saved;
    delete s;
}

TEST_F(Images, SliceSizeZeroIsStoredAs255)
{
    SlicedImage2 img(nullptr, 16, 8, 0, 0, 4, 7);
    EXPECT_EQ(img.mSliceWidth, 255);
    EXPECT_EQ(img.mSliceHeight, 255);
    // Four 4-bit pixels share a 16-bit word, a shift of 2; for 8-bit pixels there are two, a shift
    // of 1.
    EXPECT_EQ(img.mPixelShift, 2);
    EXPECT_EQ(img.mClut, 7);
    SlicedImage2 other(nullptr, 16, 8, 32, 16, 8, 0);
    EXPECT_EQ(other.mSliceWidth, 32);
    EXPECT_EQ(other.mPixelShift, 1);
}

TEST_F(Images, FourBitPictureOfOddWidthLosesItsLastColumn)
{
    // The width drops from 33 to 32 while the height is kept, and the picture still gets its
    // texture.
    Sprite2* s = sprite("odd.bmp", halves(33, 8, 4));
    EXPECT_EQ(s->mWidth, 32);
    EXPECT_EQ(s->mHeight, 8);
    EXPECT_EQ(s->mPixelShift, 2);
    EXPECT_NE(s->mTexture.d3dTexture, nullptr);
    delete s;
}

TEST_F(Images, BadPicturesAreRefusedAndLeaveTheSpriteInert)
{
    struct Case {
        const char* what;
        fixture::Bytes bytes;
        const char* logged;
    };
    // Starts from a valid 16 by 8 picture and applies one change before it is written. The header
    // fields change only what the file claims, not the pixels stored in it.
    auto lying = [](auto change) {
        fixture::BmpLayout l;
        l.width = 16;
        l.height = 8;
        l.bitsPerPixel = 8;
        l.pixels.assign(16 * 8, 1);
        change(l);
        return fixture::Bmp(l);
    };
    // The short file ends after the 54-byte header, the 1024-byte palette and four of the eight
    // rows. The huge width 0x10010 would look like the true 16 if cut to 16 bits, so it must be
    // refused before any narrowing.
    const Case cases[] = {
        {"24-bit", lying([](auto& l) { l.bitsPerPixel = 24; }), "Unrecognized color depth 24"},
        {"rows cut short", lying([](auto& l) { l.truncateTo = 54 + 1024 + 16 * 4; }), "do not fit"},
        {"width lies", lying([](auto& l) { l.headerWidth = 4000; }), "do not fit"},
        {"huge width", lying([](auto& l) { l.headerWidth = 0x10010; }), "refused"},
        {"top-down height", lying([](auto& l) { l.headerHeight = -8; }), "refused"},
        {"zero height", lying([](auto& l) { l.headerHeight = 0; }), "refused"},
        {"pixels before the header end", lying([](auto& l) { l.dataOffset = 10; }), "do not fit"},
        {"header cut", lying([](auto& l) { l.truncateTo = 40; }), "refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db_FlipClear();
        Sprite2* s = sprite("bad.bmp", c.bytes);
        EXPECT_EQ(s->mWidth, 0);
        EXPECT_EQ(s->mHeight, 0);
        EXPECT_EQ(s->mTexture.d3dTexture, nullptr);
        EXPECT_EQ(pPendingTextureEntry, nullptr);
        // A refused picture still leaves an object that can be drawn and deleted; its draw adds no
        // record.
        s->draw(10, 10, 0);
        EXPECT_TRUE(overlay().empty());
        EXPECT_NE(log().find(c.logged), std::string::npos) << log();
        delete s;
    }
    // A missing file ends the same way as a bad one: the constructor finishes and the width is 0.
    Sprite2* missing = new Sprite2(const_cast<char*>("nothere.bmp"), 1, 64, 64);
    EXPECT_EQ(missing->mWidth, 0);
    EXPECT_NE(log().find("File nothere.bmp not found"), std::string::npos);
    delete missing;
}

TEST_F(Images, AReloadTakesOnlyAPictureOfTheSameSize)
{
    struct Case {
        const char* what;
        fixture::Bytes bytes;
        bool taken;
        const char* logged;
    };
    const Case cases[] = {
        {"same size", halves(32, 16, 8), true, nullptr},
        {"narrower", halves(16, 16, 8), false, "data width 16 does not match image width 32"},
        {"taller", halves(32, 24, 8), false, "data height 24 does not match image height 16"},
        {"not a picture", fixture::Bytes(20, 0), false, "refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new sprite for each case, so a reload that was taken cannot influence the next one.
        Sprite2* s = sprite("pic.bmp", halves(32, 16, 8));
        // Kept for its address only. A reload that succeeds replaces this entry, so it must not be
        // read through afterwards.
        const auto* before = s->mTexture.d3dTexture;
        fixture::Bytes image = c.bytes;
        EXPECT_EQ(s->loadPixelsBounded(reinterpret_cast<char*>(image.data()), image.size()), c.taken);
        // A new entry appears exactly when the picture is taken; a refusal leaves the old one in
        // place, and the size stays 32 by 16 either way.
        EXPECT_EQ(s->mTexture.d3dTexture != before, c.taken);
        EXPECT_NE(s->mTexture.d3dTexture, nullptr) << "a picture is always kept";
        EXPECT_EQ(pPendingTextureEntry, nullptr);
        EXPECT_EQ(s->mWidth, 32);
        EXPECT_EQ(s->mHeight, 16);
        if (c.logged != nullptr) {
            EXPECT_NE(log().find(c.logged), std::string::npos) << log();
        }
        delete s;
    }
}

TEST_F(Images, RotateSpriteTurnsAboutItsAnchorWithTheAspectFactor)
{
    writeData("rot.bmp", halves(32, 16, 8));
    auto* s = new RotateSprite(const_cast<char*>("rot.bmp"), 1, 0, 0);
    EXPECT_EQ(s->mAspectMode, 1);
    // The expected corners for the quarter turn rest on this table value being 4095 and not 4096;
    // with another value the failure belongs here and not in the drawing.
    ASSERT_EQ(rsin(1024), 4095);
    struct Case {
        int angle;
        Quad expected;
    };
    // The factor 0.625 is 1.25 / 2, the ratio of the two screen scales, and keeps the shape on
    // screen: at angle 0 the 32 by 16 picture covers 40 by 20 pixels. In the quarter turn the
    // right edge is 115 * 1.25 = 143.75, cut to 143.
    const Case cases[] = {
        // Angle 0: 32 wide, 16 x 0.625 = 10 high, from (100, 100).
        {0, {125, 200, 165, 200, 125, 220, 165, 220}},
        // Angle 1024: the width runs up the screen at 0.625 (20), the height
        // to the right at full length (16; rsin(1024) is 4095, so the edge
        // ends at 115.98, which rounds down to 115 before scaling).
        {1024, {125, 200, 125, 160, 143, 200, 143, 160}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        Db_FlipClear();
        s->draw(100, 100, c.angle);
        POLY_FT4* p = onlyOverlayQuad();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(quadOf(p), c.expected);
    }
    Db_FlipClear();
    // A full turn is 4096, so this angle is out of range and is reported in the log.
    s->draw(100, 100, 5000);
    EXPECT_NE(log().find("illegal rotation value"), std::string::npos);
    delete s;
}

TEST_F(Images, Draw2DOrderCountsDownAndStopsBeforeEntryZero)
{
    SViewport vp{};
    vp.Near = 100;
    SViewport* saved = pCurrentViewport;
    pCurrentViewport = &vp;
    // Puts the position at 4095, the far end. An added record uses the current entry and then
    // moves one nearer, so later calls are drawn over earlier ones: three rectangles take 4095,
    // 4094 and 4093 and leave 4092.
    Draw2D_ResetOrder();
    for (int i = 0; i < 3; ++i)
        Draw2D_AddRect(0, 0, 10, 10, 1, 2, 3);
    EXPECT_EQ(Draw2DOrder, 4092);
    for (int entry : {4095, 4094, 4093}) {
        auto r = recordsAt(&pDoubleBuffer->OT3D[entry]);
        ASSERT_EQ(r.size(), 1u) << entry;
        EXPECT_EQ(getcode(r[0]), 0x28);
        EXPECT_FLOAT_EQ(reinterpret_cast<POLY_F4*>(r[0])->depth, 100.0f / float(entry * 4));
    }
    auto* q = reinterpret_cast<POLY_F4*>(recordsAt(&pDoubleBuffer->OT3D[4095])[0]);
    // 10 * 1.25 = 12.5 is rounded down to 12, while y doubles exactly to 20.
    EXPECT_EQ(q->x3, 12);
    EXPECT_EQ(q->y3, 20);

    // Entry 1 is the last one that can be used. The area takes it and moves the position to 0,
    // where further calls add nothing and leave the position alone.
    Draw2DOrder = 1;
    Draw2D_AddArea(0, 0, 512, 240);
    EXPECT_EQ(Draw2DOrder, 0);
    EXPECT_EQ(recordsAt(&pDoubleBuffer->OT3D[1]).size(), 1u);
    Draw2D_AddRect(0, 0, 10, 10, 1, 2, 3);
    Draw2D_AddArea(0, 0, 10, 10);
    EXPECT_EQ(Draw2DOrder, 0);
    EXPECT_TRUE(recordsAt(&pDoubleBuffer->OT3D[0]).empty());
    // Before any reset the position is past the table's last entry.
    Draw2DOrder = 4096;
    // 4096 would index past the 3D table, so the call is ignored without moving the position.
    Draw2D_AddRect(0, 0, 10, 10, 1, 2, 3);
    EXPECT_EQ(Draw2DOrder, 4096);
    pCurrentViewport = saved;
}

TEST_F(Images, LineF2CarriesItsColourWord)
{
    AddLineF2(0, 0, 512, 240, 0x00332211);
    auto r = overlay();
    ASSERT_EQ(r.size(), 1u);
    auto* l = reinterpret_cast<LINE_F2*>(r[0]);
    // The colour fills the low three bytes, red lowest, and the line code 0x40 goes into the top
    // byte.
    EXPECT_EQ(Prim_CommandWord(l), 0x40332211u);
    EXPECT_EQ(l->x1, 640);
    EXPECT_EQ(l->y1, 480);
    EXPECT_EQ(l->depth, -1.0f);
}

TEST_F(Images, NoWriterPassesTheEndOfAFullBuffer)
{
    Sprite2* s = sprite("pic.bmp", halves(32, 16, 8));
    writeData("rot.bmp", halves(32, 16, 8));
    auto* r = new RotateSprite(const_cast<char*>("rot.bmp"), 1, 0, 0);
    // The picture block is handed over to D3DSprite here and in the tests below; none of them
    // frees it.
    auto* bmp = static_cast<char*>(Mem_New(unsigned(halves(64, 32, 8).size()), 1, 1, nullptr));
    const fixture::Bytes bytes = halves(64, 32, 8);
    std::memcpy(bmp, bytes.data(), bytes.size());
    auto* bg = new D3DSprite(bmp, false, false);
    ASSERT_GE(bg->mNumSlices, 1);

    char* savedEnd = PolyBufferEnd;
    // The writers below share this one limit, and none of their records fits in eight bytes.
    PolyBufferEnd = PolyBufferNext + 8; // room for no record
    char* before = PolyBufferNext;
    Draw2D_ResetOrder();
    s->draw(0, 0, 0);
    r->draw(0, 0, 0);
    Draw2D_AddRect(0, 0, 1, 1, 0, 0, 0);
    Draw2D_AddArea(0, 0, 1, 1);
    AddLineF2(0, 0, 1, 1, 0);
    bg->Draw(pDoubleBuffer->OT, 0, 0);
    EXPECT_EQ(PolyBufferNext, before);
    // A refused record must not use up a place either, so the position is still where the reset
    // put it.
    EXPECT_EQ(Draw2DOrder, 4095);
    EXPECT_TRUE(overlay().empty());
    // Put back before the sprites are deleted, so the rest of the test and the teardown see the
    // real limit.
    PolyBufferEnd = savedEnd;
    delete bg;
    delete r;
    delete s;
}

TEST_F(Images, BackgroundSpriteCoversItsPictureAndDoublesHeight)
{
    const fixture::Bytes bytes = halves(64, 32, 8);
    // Doubling affects the height only: the bottom edge is (4 + 32) * 2 = 72 without it and (4 +
    // 64) * 2 = 136 with it.
    for (bool doubled : {false, true}) {
        SCOPED_TRACE(doubled);
        Db_FlipClear();
        auto* bmp = static_cast<char*>(Mem_New(unsigned(bytes.size()), 1, 1, nullptr));
        std::memcpy(bmp, bytes.data(), bytes.size());
        auto* bg = new D3DSprite(bmp, doubled, true);
        ASSERT_EQ(bg->mNumSlices, 1);
        EXPECT_FLOAT_EQ(bg->mDepth, 0.01f);
        bg->Draw(pDoubleBuffer->OT, 8, 4);
        auto r = recordsAt(&pDoubleBuffer->OT[2047]);
        ASSERT_EQ(r.size(), 1u);
        auto* p = reinterpret_cast<DXPOLY*>(r[0]);
        EXPECT_EQ(getcode(p), DXPOLY_CODE);
        EXPECT_EQ(p->count, 4);
        EXPECT_EQ(Prim_GetTexture(p), &bg->mpTextures[0]);
        const float bottom = (4 + 32 * (doubled ? 2 : 1)) * 2.0f;
        // Corners go round the quad here, so index 2 is bottom right, unlike the sprite quads
        // where it is bottom left. Its x is (8 + 64) * 1.25 = 90, and its texture coordinates are
        // fractions, with 1.0 at the far edge.
        EXPECT_FLOAT_EQ(p->v.textured[0].x, 10.0f);
        EXPECT_FLOAT_EQ(p->v.textured[0].y, 8.0f);
        EXPECT_FLOAT_EQ(p->v.textured[2].x, 90.0f);
        EXPECT_FLOAT_EQ(p->v.textured[2].y, bottom);
        EXPECT_FLOAT_EQ(p->v.textured[2].u, 1.0f);
        EXPECT_FLOAT_EQ(p->v.textured[2].z, 0.01f);
        delete bg;
    }
}

// A picture within the device's limit is one slice sharing the whole-picture
// entry's surface; each holds a reference, and the sprite gives back both.
TEST_F(Images, BackgroundSpriteGivesBackEverySurfaceItMade)
{
    // Counted as a difference, so surfaces that exist before the sprite do not matter.
    const int before = plat::LiveSurfaceCount();
    const fixture::Bytes bytes = halves(64, 32, 8);
    auto* bmp = static_cast<char*>(Mem_New(unsigned(bytes.size()), 1, 1, nullptr));
    std::memcpy(bmp, bytes.data(), bytes.size());
    auto* bg = new D3DSprite(bmp, false, false);
    ASSERT_EQ(bg->mNumSlices, 1);
    ASSERT_NE(bg->mpTexEntry, nullptr);
    EXPECT_EQ(bg->mpSlices[0].lpddsTexture, bg->mpTexEntry->lpddsTexture);
    // Two references but one live surface: deleting the sprite has to drop both, or the count
    // below stays one too high.
    EXPECT_EQ(bg->mpTexEntry->lpddsTexture->RefCount(), 2u);
    EXPECT_EQ(plat::LiveSurfaceCount(), before + 1);
    delete bg;
    EXPECT_EQ(plat::LiveSurfaceCount(), before);
}

// Closing the program from any screen gives back every background's surfaces:
// the screens owning them are never deleted.
TEST_F(Images, ReleasingEverySpriteGivesBackTheirSurfaces)
{
    const int before = plat::LiveSurfaceCount();
    const auto sprite = [&] {
        const fixture::Bytes bytes = halves(64, 32, 8);
        auto* bmp = static_cast<char*>(Mem_New(unsigned(bytes.size()), 1, 1, nullptr));
        std::memcpy(bmp, bytes.data(), bytes.size());
        return new D3DSprite(bmp, false, false);
    };
    D3DSprite* first = sprite();
    // The pointers are dropped on purpose; from here on only the list of live sprites leads to
    // these two.
    sprite();
    sprite();
    EXPECT_EQ(plat::LiveSurfaceCount(), before + 3);
    // Deleting a sprite takes it off the list, so D3DSprite_ReleaseAll does not release it a
    // second time.
    delete first; // one its owner let go before
    EXPECT_EQ(gImage.LiveSprites.size(), 2u);
    D3DSprite_ReleaseAll();
    EXPECT_TRUE(gImage.LiveSprites.empty());
    EXPECT_EQ(plat::LiveSurfaceCount(), before);
}

TEST_F(Images, ReplaceTextureLogsMissingRecordAndBuffer)
{
    // Starts with no texture records, so the checksum below cannot be found. The missing buffer is
    // reported even though the record is missing too.
    Spool_InitTextureHash();
    Image_ReplaceTexture(0x1234ABCD, nullptr);
    EXPECT_NE(log().find("No data buffer"), std::string::npos);
    const fixture::Bytes bytes = halves(16, 16, 8);
    Image_ReplaceTexture(0x1234ABCD, const_cast<char*>(bytes.data()));
    EXPECT_NE(log().find("Could not find texture 1234abcd"), std::string::npos);
}

// Drawn frames: a sliced picture, a rotated sprite and a background sprite,
// each probed where its colours must land, then the frame's hash.
TEST_F(Images, GoldenFrameOfPictures)
{
    Sprite2* s = sprite("pic.bmp", halves(32, 16, 8));
    s->draw(100, 50, 0); // screen 125..165 x 100..132; red left of 145
    writeData("rot.bmp", halves(32, 16, 8));
    auto* r = new RotateSprite(const_cast<char*>("rot.bmp"), 1, 0, 0);
    r->draw(200, 120, 1024); // screen x 250..270, y 200..240; red at the bottom
    const fixture::Bytes bytes = halves(64, 32, 8);
    auto* bmp = static_cast<char*>(Mem_New(unsigned(bytes.size()), 1, 1, nullptr));
    std::memcpy(bmp, bytes.data(), bytes.size());
    auto* bg = new D3DSprite(bmp, false, false);
    bg->Draw(pDoubleBuffer->OT, 0, 160); // screen 0..80 x 320..384
    // The records refer to the textures of the three sprites, so the frame is shown before any of
    // them is deleted.
    showFrame();

    struct Probe {
        int x, y;
        uint16_t colour;
    };
    // For each picture, points inside both halves show that it was drawn the right way round, and
    // black points just outside show that it does not spill over its edges.
    const Probe probes[] = {
        {130, 110, kPixRed},   {160, 110, kPixGreen}, {120, 110, kPixBlack}, {170, 110, kPixBlack},
        {130, 134, kPixBlack}, {260, 235, kPixRed},   {260, 205, kPixGreen}, {275, 220, kPixBlack},
        {260, 195, kPixBlack}, {20, 340, kPixRed},    {60, 340, kPixGreen},  {100, 340, kPixBlack},
        {20, 390, kPixBlack},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(shown(p.x, p.y), p.colour) << p.x << "," << p.y;
    // The probes say which picture is wrong; the hash catches changes in pixels they do not touch.
    // After an intended change in drawing, check the probes before taking a new value.
    EXPECT_EQ(frameHash(), 3566444421u);
    delete bg;
    delete r;
    delete s;
}

} // namespace

namespace {

// 8-bit BMP with only `colours` palette entries stored before its pixels.
fixture::Bytes bmp8(int w, int h, std::vector<uint32_t> palette, std::vector<uint32_t> pixels)
{
    fixture::BmpLayout l;
    l.width = w;
    l.height = h;
    l.bitsPerPixel = 8;
    // Must be read before the palette is moved from on the next line, or the count would be lost.
    l.paletteEntries = int(palette.size());
    l.palette = std::move(palette);
    l.pixels = std::move(pixels);
    return fixture::Bmp(l);
}

// Colours for the two special cases of the conversion: magenta becomes 0, transparent, and near
// black becomes 0x8000, an opaque black.
constexpr uint32_t kMagenta = 0xFF00FF, kNearBlack = 0x070707;
// Blue goes in the high bits: 6 << 10 | 4 << 5 | 2 = 0x1882, with bit 15 clear.
constexpr uint16_t kDarkBlue = (0x30 >> 3) << 10 | (0x20 >> 3) << 5 | (0x10 >> 3); // 0x102030

} // namespace

TEST_F(Images, IndexedVideoPicturePadsRowsWithTheTransparentIndex)
{
    // Colour 1 is the transparent one; the palette holds three stored colours,
    // so the rest of the 256 are transparent too.
    const auto bytes = bmp8(5, 2, {kNearBlack, kMagenta, 0x102030}, {2, 0, 2, 0, 2, /**/ 0, 0, 0, 0, 2});
    ImageVRAMPicture pic;
    // The rows of 5 are widened to 8. The three added pixels take index 1, the transparent colour,
    // so the padding does not show; index 0 would draw a black edge.
    ASSERT_EQ(Image_LoadBMPToVRAM8(bytes.data(), bytes.size(), 512, 0, 0, 480, &pic), 1);
    EXPECT_EQ(pic.width, 8);
    EXPECT_EQ(pic.height, 2);
    const std::vector<uint8_t> rows = {2, 0, 2, 0, 2, 1, 1, 1, /**/ 0, 0, 0, 0, 2, 1, 1, 1};
    EXPECT_EQ(pic.indices, rows);
    EXPECT_EQ(pic.palette[0], 0x8000);
    EXPECT_EQ(pic.palette[1], 0);
    EXPECT_EQ(pic.palette[2], kDarkBlue);
    EXPECT_EQ(pic.palette[3], 0);
    EXPECT_EQ(pic.palette[255], 0);
    // The palette position is packed with y from bit 6 up; x is 0 here, so only 480 << 6 remains.
    EXPECT_EQ(pic.clut, 480 << 6);
    EXPECT_TRUE(pic.colours.empty());
    // The semi-transparency pass leaves the transparent colours alone.
    Image_SetPaletteSemiTrans(pic.palette);
    EXPECT_EQ(pic.palette[1], 0);
    EXPECT_EQ(pic.palette[2], kDarkBlue | 0x8000);
}

TEST_F(Images, FifteenBitVideoPictureWithAndWithoutDoubledRows)
{
    // The two rows are opposites of each other, so a row that is repeated wrongly or swapped shows
    // in the result.
    const auto bytes = bmp8(3, 2, {kMagenta, 0x102030}, {1, 0, 1, /**/ 0, 1, 0});
    ImageVRAMPicture pic;
    ASSERT_EQ(Image_LoadBMPToVRAM16(bytes.data(), bytes.size(), 0, 0, &pic), 1);
    EXPECT_EQ(pic.width, 3);
    EXPECT_EQ(pic.height, 2);
    const uint16_t b = kDarkBlue;
    // This loader looks colours up at once, so the result holds 15-bit colours and the index list
    // stays empty.
    EXPECT_EQ(pic.colours, (std::vector<uint16_t>{b, 0, b, 0, b, 0}));
    EXPECT_TRUE(pic.indices.empty());

    ASSERT_EQ(Image_LoadBMPToVRAM16Doubled(bytes.data(), bytes.size(), 0, 0, &pic), 1);
    EXPECT_EQ(pic.width, 3);
    EXPECT_EQ(pic.height, 4);
    // Each row is written twice in a row, which takes the height from 2 to 4 and leaves the width
    // alone. The same pic is passed again, and the new result replaces the earlier one.
    EXPECT_EQ(pic.colours, (std::vector<uint16_t>{b, 0, b, b, 0, b, 0, b, 0, 0, b, 0}));
}

TEST_F(Images, VideoLoadersRefuseWhatIsNotAWhole8BitPicture)
{
    auto lying = [](auto change) {
        fixture::BmpLayout l;
        l.width = 16;
        l.height = 8;
        l.bitsPerPixel = 8;
        l.pixels.assign(16 * 8, 1);
        change(l);
        return fixture::Bmp(l);
    };
    struct Case {
        const char* what;
        fixture::Bytes bytes;
        const char* logged;
    };
    // 1028 is just over the 1024 columns of video memory. The other cases damage the depth, the
    // row data or the header, one at a time.
    const Case cases[] = {
        {"4-bit", lying([](auto& l) { l.bitsPerPixel = 4; }), "Unrecognized color depth 4"},
        {"rows cut short", lying([](auto& l) { l.truncateTo = 54 + 1024 + 16 * 4; }), "do not fit"},
        {"wider than video memory", lying([](auto& l) { l.headerWidth = 1028; }), "BMP size 1028 x 8 refused"},
        {"top-down height", lying([](auto& l) { l.headerHeight = -8; }), "refused"},
        {"pixels before the header end", lying([](auto& l) { l.dataOffset = 10; }), "do not fit"},
        {"header cut", lying([](auto& l) { l.truncateTo = 40; }), "refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int loader = 0; loader < 3; ++loader) {
            ImageVRAMPicture pic;
            // A leftover value, to show that a refusal resets the picture and does not merely
            // leave it untouched.
            pic.width = 99;
            const int ok = loader == 0   ? Image_LoadBMPToVRAM8(c.bytes.data(), c.bytes.size(), 0, 0, 0, 0, &pic)
                           : loader == 1 ? Image_LoadBMPToVRAM16(c.bytes.data(), c.bytes.size(), 0, 0, &pic)
                                         : Image_LoadBMPToVRAM16Doubled(c.bytes.data(), c.bytes.size(), 0, 0, &pic);
            EXPECT_EQ(ok, 0);
            EXPECT_EQ(pic.width, 0);
            EXPECT_TRUE(pic.indices.empty() && pic.colours.empty());
        }
        EXPECT_NE(log().find(c.logged), std::string::npos) << log();
    }
    ImageVRAMPicture pic;
    // An absent buffer of size 0 is refused like a damaged file.
    EXPECT_EQ(Image_LoadBMPToVRAM8(nullptr, 0, 0, 0, 0, 0, &pic), 0);
    // Indices past the stored palette read as transparent, not as pixel bytes.
    const auto bytes = bmp8(4, 1, {0x102030}, {200, 0, 1, 0});
    ASSERT_EQ(Image_LoadBMPToVRAM16(bytes.data(), bytes.size(), 0, 0, &pic), 1);
    EXPECT_EQ(pic.colours, (std::vector<uint16_t>{0, kDarkBlue, 0, kDarkBlue}));
}

TEST_F(Images, ImmediateVideoSpriteGoesStraightToTheConsole)
{
    const RECT16 rect{128, 256, 32, 16};
    EXPECT_EQ(Image_DrawVRAMSprite(&rect, 10, 20, 8, 0x7800), 1);
    // Drawn at once, never through the ordering tables.
    EXPECT_TRUE(overlay().empty());
    // A width of 0 leaves nothing to draw, and 257 is more than an 8-bit texture coordinate can
    // reach across. These, a null rectangle and a depth of 24 all return 0.
    const RECT16 empty{0, 0, 0, 16}, tooWide{0, 0, 257, 16};
    EXPECT_EQ(Image_DrawVRAMSprite(nullptr, 0, 0, 8, 0), 0);
    EXPECT_EQ(Image_DrawVRAMSprite(&empty, 0, 0, 8, 0), 0);
    EXPECT_EQ(Image_DrawVRAMSprite(&tooWide, 0, 0, 8, 0), 0);
    EXPECT_EQ(Image_DrawVRAMSprite(&rect, 0, 0, 24, 0), 0);
}

namespace {

// The texel of a built entry as the renderer reads it from its surface.
uint16_t EntryTexel(const D3DTextureListEntry* e, int x, int y)
{
    uint16_t v = 0;
    // Pitch counts bytes while x counts 16-bit texels, hence x * 2. The copy avoids reading
    // through a cast pointer; x and y must lie inside the surface.
    std::memcpy(&v, e->lpddsTexture->Pixels() + y * e->lpddsTexture->Pitch() + x * 2, 2);
    return v;
}

// A texture's palette holds the colours it is drawn with: a picture put into
// the texture brings its colours, and colours stored into the palette redraw
// every texture built with it.
TEST_F(Images, APaletteStoreRedrawsItsTextures)
{
    Spool_InitTextureHash();
    std::vector<uint16_t> red(16, 0x801F);
    S_Pal* pal = Pal_LoadPalette(0x5A, red.data(), PALETTE_16_ENTRY, 0);
    std::vector<uint16_t> devicePal(16, 0x801F);
    // The device's list gets the same colours under the key 0x5A, which the textures below name
    // when they are built.
    D3DTEX_AddToPaletteList(0x5A, devicePal.data(), 16);
    fixture::TextureRecordLayout l;
    l.colours = 16;
    l.width = l.height = 4;
    // The sixteen pixels all use index 1, so a single texel is enough to tell what palette entry 1
    // holds.
    l.pixels.assign(16, 1);
    std::string record = fixture::TextureRecord(l);
    Texture* a = Spool_NewTextureNode(0x77);
    Texture* b = Spool_NewTextureNode(0x78);
    for (Texture* t : {a, b}) {
        // The link to the palette is what ties both textures together: a later store into pal has
        // to reach a and b alike.
        t->pPalette = pal;
        ASSERT_NE(D3DTEX_AddToTextureListBounded(record.data(), record.size(), 0x5A, t), nullptr);
    }
    // The console keeps red in the low five bits and the device in bits 10 to 14, so 0x801F is
    // read back as 0xFC00.
    EXPECT_EQ(EntryTexel(a->d3dTexture, 1, 1), 0xFC00) << "red, as built";

    // A green picture put into texture a: its palette, shared with b, is green.
    fixture::BmpLayout g;
    g.width = g.height = 4;
    g.bitsPerPixel = 8;
    g.palette.assign(256, 0x00F800);
    g.pixels.assign(16, 1);
    const fixture::Bytes picture = fixture::Bmp(g);
    // Only texture a is named, but its colours go into the shared palette, so b must be redrawn
    // too. Green 0xF8 becomes 31 << 5, and with bit 15 that is 0x83E0; it sits in the middle bits,
    // so both formats agree.
    Image_ReplaceTextureBounded(0x77, const_cast<char*>(picture.data()), picture.size());
    std::vector<uint16_t> read(16);
    Pal_CopyToMemory(pal, read.data());
    EXPECT_EQ(read[1], 0x83E0);
    EXPECT_EQ(EntryTexel(a->d3dTexture, 1, 1), 0x83E0);
    EXPECT_EQ(EntryTexel(b->d3dTexture, 1, 1), 0x83E0);

    // The same swap the other way round: 0xFC00 is blue on the console and is read back from the
    // surface as 0x801F.
    std::vector<uint16_t> blue(16, 0xFC00);
    Pal_StoreFromMemory(pal, blue.data());
    EXPECT_EQ(EntryTexel(a->d3dTexture, 1, 1), 0x801F);
    EXPECT_EQ(EntryTexel(b->d3dTexture, 1, 1), 0x801F);
    for (Texture* t : {a, b}) {
        // The entry is freed first, because the node holding the pointer to it goes on the next
        // line.
        D3DTEX_FreeTextureEntry(t->d3dTexture);
        Spool_DeleteTextureNode(t);
    }
    D3DTEX_ClearPaletteList();
    // Palettes still in use are kept, so the count is set to 0 by hand before the unused ones are
    // removed.
    pal->Usage = 0;
    Pal_RemoveUnusedPalettes();
}

} // namespace
