// In-game sprite text: the decimal writer, the string queue's limit, and the
// quads drawn from a glyph set of texture records (each glyph 6 texels wide
// and 7 high unless stated).
#include "world/spritetext.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/gte.h"
#include "runtime/vector.h"
#include "support/sprite_glyphs.h"
#include "support/twod_env.h"
#include "render/m3ddefs.h"

namespace {

class SpriteText : public TwoDTest {
protected:
    void SetUp() override
    {
        TwoDTest::SetUp();
        glyphs_.start();
    }
    void TearDown() override
    {
        glyphs_.stop();
        TwoDTest::TearDown();
    }
    // Collects the quads under one ordering table entry. The chain lists the newest record first,
    // so inserting at the front restores print order and q[0] is the first glyph. The cast holds
    // only while every record under that entry is a POLY_FT4.
    std::vector<POLY_FT4*> drawn(P_TAG* entry)
    {
        std::vector<POLY_FT4*> out;
        for (P_TAG* p : recordsAt(entry))
            out.insert(out.begin(), reinterpret_cast<POLY_FT4*>(p));
        return out;
    }
    SpriteGlyphs glyphs_;
    // Must stay below glyphs_: members are initialised in declaration order, and this initialiser
    // calls into it.
    const std::vector<Texture*>& nodes_ = glyphs_.nodes();
};

TEST(SpriteTextNumbers, DecimalText)
{
    Font_Reset();
    struct Case {
        int n;
        const char* text;
    };
    // INT_MIN is the hard case, since its positive counterpart does not fit in an int.
    const Case cases[] = {
        {-305, "-305"},         {0, "0"}, {1000000000, "1000000000"}, {7, "7"}, {INT_MIN, "-2147483648"},
        {INT_MAX, "2147483647"}};
    for (const Case& c : cases) {
        const char* s = Font_NumberToString(c.n);
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s, c.text);
    }
}

TEST_F(SpriteText, BuffersRunOut)
{
    for (int i = 0; i < 99; ++i)
        Font_Print(0, 0, "A", 255, 255, 255, false);
    EXPECT_EQ(Font_QueuedCount(), 99);
    EXPECT_EQ(log().find("Run out of string buffers"), std::string::npos);
    Font_Print(0, 0, "A", 255, 255, 255, false);
    // The hundredth string is dropped and logged, and the count stays at 99.
    EXPECT_EQ(Font_QueuedCount(), 99);
    EXPECT_NE(log().find("Run out of string buffers"), std::string::npos);

    Font_Reset();
    int written = 0;
    while (Font_NumberToString(-1000000000) != nullptr) // 12 characters each
        ++written;
    // 512 / 12 gives 42 whole strings, using 504 bytes and leaving 8.
    EXPECT_EQ(written, 512 / 12);
    EXPECT_NE(log().find("Number string buffer overflow"), std::string::npos);
    // "5" and its terminator need 2 of the 8 bytes left, so the refused write must not have used
    // them up or closed the buffer.
    EXPECT_STREQ(Font_NumberToString(5), "5"); // shorter ones still fit
}

TEST_F(SpriteText, QuadsFromTheGlyphSet)
{
    // The colour 1, 2, 3 comes back in the command word with red in the lowest byte, below the
    // 0x2C code of a textured quad.
    Font_Print(10, 20, "A a", 1, 2, 3, false);
    Font_Print(10, 60, "-_", 1, 2, 3, true);
    Font_Display();
    auto q = drawn(&pDoubleBuffer->OT[0]);
    // Five characters were printed, but the space only moves the pen and makes no quad.
    ASSERT_EQ(q.size(), 4u);
    // "A a": same glyph, a 5-pixel gap for the space: 10, then 10 + 6 + 3 + 5.
    EXPECT_EQ(Prim_CommandWord(q[0]), 0x2C030201u);
    EXPECT_EQ(q[0]->x0, Draw_ScaleX(10));
    EXPECT_EQ(q[0]->x3, Draw_ScaleX(16));
    EXPECT_EQ(q[0]->y3, Draw_ScaleY(27));
    EXPECT_EQ(q[1]->x0, Draw_ScaleX(24));
    // Upper and lower case share one glyph, hence equal texture coordinates.
    EXPECT_EQ(q[0]->u0, q[1]->u0);
    EXPECT_EQ(Prim_GetTexture(q[1]), nodes_[0]);
    EXPECT_EQ(q[0]->depth, -1.0f);
    // Big: 2 * 220 >> 7 = 3 wide, 7 * 220 >> 7 = 12 high, right and bottom
    // texture edges one texel in; '-' 2 lower, '_' 5 lower; narrow glyphs
    // (width byte below 4) start one pixel on.
    EXPECT_EQ(q[2]->x0, Draw_ScaleX(11));
    EXPECT_EQ(q[2]->y0, Draw_ScaleY(62));
    EXPECT_EQ(q[2]->y2, Draw_ScaleY(74));
    EXPECT_EQ(q[2]->x1, Draw_ScaleX(14));
    EXPECT_EQ(q[2]->u1, 30 + 2 - 1);
    EXPECT_EQ(q[2]->v2, 16);
    EXPECT_EQ(q[3]->x0, Draw_ScaleX(11 + 3 + 3 + 1 + 1));
    // 60 + 5, three below the top of '-' at 62.
    EXPECT_EQ(q[3]->y0, Draw_ScaleY(65));
}

TEST_F(SpriteText, PrintedNumbersDrawTheirDigits)
{
    struct Case {
        int n;
        std::vector<int> frames; // '-' 30, '0'..'9' 31..40
    };
    // Digit d uses frame 31 + d, so -305 becomes 30 for the sign, then 34, 31 and 36.
    const Case cases[] = {{-305, {30, 34, 31, 36}}, {0, {31}}, {1000000000, {32, 31, 31, 31, 31, 31, 31, 31, 31, 31}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        // Clears the table between cases, so the quad count covers this number alone.
        Db_FlipClear();
        Font_Reset();
        Font_PrintNumber(0, 0, c.n, 9, 9, 9, false);
        Font_Display();
        auto q = drawn(&pDoubleBuffer->OT[0]);
        // Fatal on a mismatch, because the loop below indexes frames by quad.
        ASSERT_EQ(q.size(), c.frames.size());
        for (size_t i = 0; i < q.size(); ++i)
            EXPECT_EQ(Prim_GetTexture(q[i]), nodes_[size_t(c.frames[i])]) << i;
    }
}

TEST_F(SpriteText, WorldStringsBehindTheNearPlaneAreSkipped)
{
    SCamera cam{};
    // 4096 is 1.0 in 12-bit fixed point, which makes this an identity matrix: camera depth equals
    // world z.
    for (int i = 0; i < 3; ++i)
        cam.ProjViewMatrix.m[i][i] = 4096;
    SViewport vp{};
    vp.Near = 10;
    vp.Far = 1000;
    SCamera* savedCam = pCurrentCamera;
    SViewport* savedVp = pCurrentViewport;
    pCurrentCamera = &cam;
    pCurrentViewport = &vp;
    _gte_reg_screen = 100;
    // At z 5 the first string is closer than Near, 10; at 400 the second lies between Near and
    // Far.
    const CVector behind(0, 0, 5 << 12), ahead(0, 0, 400 << 12);
    Font_Print3D(&behind, "A", 255, 255, 255, false);
    Font_PrintNumber3D(&ahead, 7, 255, 255, 255, false);
    Font_Display();
    // World strings go to the 3D table, so the screen table stays empty.
    EXPECT_TRUE(recordsAt(&pDoubleBuffer->OT[0]).empty());
    // Four depth units share an entry: 400 >> 2 is 100, and the mask keeps the index below 4096.
    const int entry = (400 >> 2) & 0xFFF;
    auto q = drawn(&pDoubleBuffer->OT3D[entry]);
    ASSERT_EQ(q.size(), 1u);
    // Near divided by the depth rebuilt from the entry: 10 / (4 * 100) = 0.025.
    EXPECT_FLOAT_EQ(q[0]->depth, 10.0f / float(4 * entry));
    pCurrentCamera = savedCam;
    pCurrentViewport = savedVp;
    GTE_ResetRegisters();
}

TEST_F(SpriteText, DisplayBeforeTheGlyphSetIsReported)
{
    // Takes away the glyph set that SetUp installed.
    Font_SetGlyphsForTest(nullptr, 0);
    Font_Print(0, 0, "A", 1, 1, 1, false);
    Font_Display();
    EXPECT_NE(log().find("Called Font_Display before font loaded"), std::string::npos);
    // The queued string must leave no records behind, only the log message.
    EXPECT_TRUE(overlay().empty());
}

} // namespace
