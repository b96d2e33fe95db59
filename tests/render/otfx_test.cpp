// The ordering-table colour effects: the flash back from a colour over 2^n
// frames and the darkening in steps, over primitives linked into the first 3D
// table; the table entries themselves never change.
#include "render/otfx.h"

#include "support/twod_env.h"

namespace {

class OTColourEffects : public TwoDTest {
protected:
    POLY_F4* addPoly(int entry, uint8_t r, uint8_t g, uint8_t b)
    {
        auto* p = static_cast<POLY_F4*>(Prim_TakeRecord(sizeof(POLY_F4)));
        setPolyF4(p);
        setRGB0(p, r, g, b);
        addPrim(&pDoubleBuffer->OT3D[entry], p);
        return p;
    }
    // Byte 4 to 7 of every entry of the 3D table: they must stay 0.
    bool entriesUntouched() const
    {
        for (int i = 0; i < 4096; ++i)
            if (Prim_CommandWord(&pDoubleBuffer->OT3D[i]) != 0)
                return false;
        return true;
    }
};

TEST_F(OTColourEffects, FlashWithShiftZeroSetsTheTargetForOneFrameOnly)
{
    POLY_F4* a = addPoly(4095, 10, 20, 30);
    POLY_F4* b = addPoly(7, 200, 100, 0);
    OTFX_StartFlash(0, 255, 128, 64);
    OTFX_FlashFrame();
    EXPECT_EQ(a->tag.r0, 255);
    EXPECT_EQ(a->tag.g0, 128);
    EXPECT_EQ(a->tag.b0, 64);
    EXPECT_EQ(b->tag.r0, 255);
    EXPECT_EQ(b->tag.code, 0x28) << "code byte kept";
    EXPECT_EQ(OTFX_FlashCounter(), 0);

    setRGB0(a, 10, 20, 30);
    OTFX_FlashFrame();
    EXPECT_EQ(a->tag.r0, 10) << "the flash is over";
    EXPECT_TRUE(entriesUntouched());
}

TEST_F(OTColourEffects, FlashReturnsTowardTheOwnColours)
{
    POLY_F4* a = addPoly(300, 0, 100, 200);
    OTFX_StartFlash(2, 200, 100, 0);
    // Counter 4 of 4: the target; the frame's colours are rebuilt each frame.
    const uint8_t expected[4] = {200, 150, 100, 50};
    for (int f = 0; f < 4; ++f) {
        setRGB0(a, 0, 100, 200);
        OTFX_FlashFrame();
        EXPECT_EQ(a->tag.r0, expected[f]) << f;
        EXPECT_EQ(a->tag.g0, 100) << f;
        EXPECT_EQ(a->tag.b0, 200 - expected[f]) << f;
    }
    EXPECT_EQ(OTFX_FlashCounter(), 0);
    EXPECT_TRUE(entriesUntouched());
}

TEST_F(OTColourEffects, DarkeningRunsDownInStepsOfEightToBlack)
{
    POLY_F4* a = addPoly(12, 255, 128, 64);
    OTFX_StartDarken();
    std::vector<int> levels;
    for (int f = 0; f < 20 && OTFX_DarkenActive(); ++f) {
        setRGB0(a, 255, 128, 64);
        levels.push_back(OTFX_DarkenLevel());
        OTFX_DarkenFrame();
        const int used = levels.back() < 8 ? 0 : levels.back();
        EXPECT_EQ(a->tag.r0, 255 * used >> 7) << f;
        EXPECT_EQ(a->tag.g0, 128 * used >> 7) << f;
    }
    std::vector<int> want;
    for (int l = 128; l >= 0; l -= 8)
        want.push_back(l);
    EXPECT_EQ(levels, want);
    EXPECT_EQ(a->tag.r0, 0) << "the frame at level 0 draws black";
    EXPECT_FALSE(OTFX_DarkenActive());

    setRGB0(a, 255, 128, 64);
    OTFX_DarkenFrame();
    EXPECT_EQ(a->tag.r0, 255) << "the next frame the effect is over";
    EXPECT_TRUE(entriesUntouched());
}

TEST_F(OTColourEffects, StartingDarkeningAgainWhileItRunsChangesNothing)
{
    OTFX_StartDarken();
    OTFX_DarkenFrame();
    OTFX_DarkenFrame();
    OTFX_StartDarken();
    EXPECT_EQ(OTFX_DarkenLevel(), 112);
}

} // namespace
