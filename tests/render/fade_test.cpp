// The screen flash and the fade to black: their colour over the frames, their
// priorities, and the overlay they add to the frame being built.
#include "render/fade.h"

#include "support/twod_env.h"

namespace {

// Steps a flash or a fade with Fade_Update, then checks its colour and the records that Fade_Draw
// links into the current frame. Colours are 16.16 fixed point: 0xFF0000 is a full 255, and
// 0xE58000 is drawn as 0xE5. A drawn effect is two records, a draw-mode word and a quad over the
// screen. The running effect is shared state, so tests call Fade_Clear where a new case must not
// meet the old one.
struct Colour {
    int32_t r, g, b;
};

Colour colour()
{
    Colour c{};
    Fade_GetColour(&c.r, &c.g, &c.b);
    return c;
}

class Fade : public TwoDTest {};

TEST_F(Fade, RedFlashDiesAwayOverItsFrames)
{
    // Arguments are the colour, the frames, the priority and the table entry. Ten frames make the
    // step 0xFF0000 / 10 = 0x198000, so one step is left after nine updates and nothing after ten.
    Fade_Flash(255, 0, 0, 10, 1, 0);
    Fade_Update();
    EXPECT_EQ(colour().r, 0xE58000); // 0xFF0000 less one step of 0x198000
    EXPECT_EQ(colour().g, 0);
    for (int i = 2; i <= 9; ++i)
        Fade_Update();
    Fade_Draw();
    EXPECT_EQ(overlay().size(), 2u) << "still on after the 9th update";

    Fade_Update();
    const size_t before = overlay().size();
    Fade_Draw();
    EXPECT_EQ(overlay().size(), before) << "gone after the 10th update";
}

TEST_F(Fade, FlashPriorities)
{
    struct Case {
        int priority;
        bool replaces;
    } cases[] = {{0, false}, {4, false}, {5, true}, {200, true}};
    // The running flash has priority 5: an equal or higher one replaces it and starts at full
    // colour at once, a lower one is dropped.
    for (const Case& c : cases) {
        Fade_Clear();
        Fade_Flash(0, 255, 0, 10, 5, 0);
        Fade_Update();
        Fade_Flash(0, 0, 255, 4, c.priority, 0);
        EXPECT_EQ(colour().b == 0xFF0000, c.replaces) << c.priority;
        EXPECT_EQ(colour().g != 0, !c.replaces) << c.priority;
    }
    // A flash of no frames is ignored.
    Fade_Clear();
    Fade_Flash(255, 255, 255, 0, 9, 0);
    Fade_Draw();
    EXPECT_TRUE(overlay().empty());
}

TEST_F(Fade, FadeToBlackIsDoneAfterItsLastFrameAndHolds)
{
    Fade_ToBlack(32, 0);
    for (int i = 1; i <= 31; ++i) {
        Fade_Update();
        EXPECT_EQ(Fade_IsDone(), 0) << i;
    }
    Fade_Update();
    EXPECT_EQ(Fade_IsDone(), 1);
    EXPECT_EQ(colour().r, 0xFF0000);
    EXPECT_EQ(colour().g, 0xFF0000);
    EXPECT_EQ(colour().b, 0xFF0000);

    // Held black: still drawn frames later, in the subtracting mode.
    for (int i = 0; i < 50; ++i)
        Fade_Update();
    Fade_Draw();
    const std::vector<P_TAG*> recs = overlay();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0]->code, PRIM_CODE_DR_TPAGE);
    // Bits 5 and 6 hold the blend mode: 0x40 subtracts, for the fade, while the flash below uses
    // 0x20, which adds.
    EXPECT_EQ(Prim_CommandWord(recs[0]), 0xE1000640u);
    EXPECT_EQ(recs[1]->code, 0x2A);
    EXPECT_EQ(recs[1]->r0, 255);
    EXPECT_EQ(recs[1]->b0, 255);

    // A lower-priority flash cannot break in; the clear ends it.
    Fade_Flash(255, 0, 0, 10, 254, 0);
    EXPECT_EQ(colour().g, 0xFF0000);
    Fade_Clear();
    const size_t before = overlay().size();
    Fade_Draw();
    EXPECT_EQ(overlay().size(), before);
}

TEST_F(Fade, FlashOverlayCoversTheScreenAndAddsItsColour)
{
    Fade_Flash(255, 0, 0, 10, 1, 1);
    Fade_Update();
    Fade_Draw();
    const std::vector<P_TAG*> recs = recordsAt(&pDoubleBuffer->OT[1]);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(Prim_CommandWord(recs[0]), 0xE1000620u);
    auto* poly = reinterpret_cast<POLY_F4*>(recs[1]);
    EXPECT_EQ(poly->tag.r0, 0xE5);
    EXPECT_EQ(poly->x0, 0);
    EXPECT_EQ(poly->x3, 640);
    EXPECT_EQ(poly->y3, 480);
    EXPECT_EQ(poly->depth, -1.0f);

    showFrame();
    const uint16_t shownPixel = SurfacePixel(lpPrimaryBuffer, 320, 240);
    // 0xE5 is 28 in five bits, so the check leaves some room for rounding.
    EXPECT_GT(shownPixel >> 11, 24u) << "red added to black";
    EXPECT_EQ(shownPixel & 0x7FF, 0u);
}

TEST_F(Fade, FullPrimitiveBufferDrawsNothingButTheEffectCountsOn)
{
    char* const savedEnd = PolyBufferEnd;
    // The pair needs 44 bytes and is drawn whole or not at all, so no draw-mode word is left
    // without its quad.
    PolyBufferEnd = PolyBufferNext + 43; // one byte short of the two records
    Fade_Flash(255, 255, 255, 3, 1, 0);
    Fade_Draw();
    EXPECT_TRUE(overlay().empty());
    Fade_Update();
    Fade_Update();
    Fade_Update();
    PolyBufferEnd = savedEnd;
    Fade_Draw();
    EXPECT_TRUE(overlay().empty()) << "the flash ran out while nothing was drawn";
}

TEST_F(Fade, LayerOutsideTheTableDrawsNothing)
{
    char* const next = PolyBufferNext;
    // Valid entries run from 0 to Db_GetOTSize() - 1; this and -1 are the nearest values outside.
    Fade_Flash(255, 255, 255, 3, 1, Db_GetOTSize());
    Fade_Draw();
    Fade_Flash(255, 255, 255, 3, 1, -1);
    Fade_Draw();
    EXPECT_EQ(PolyBufferNext, next);
}

} // namespace
