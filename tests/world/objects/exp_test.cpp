#include "world/objects/exp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/utils.h"
#include "runtime/globals.h"
#include "runtime/matrix.h"
#include "world/objects/bit.h"
#include "world/skater/pelko.h"
#include "support/logfile.h"
#include "support/spool_env.h"

namespace {

constexpr int U = 4096;

class Ring : public SpoolTest {
protected:
    void SetUp() override
    {
        SpoolTest::SetUp();
        Bit_Init();
        Utils_SeedRandom(99);
    }
    void TearDown() override
    {
        Bit_KillAll();
        SpoolTest::TearDown();
    }
    static uint32_t Rgb(const SPolyLinePoint& p) { return p.mColour & 0xFFFFFF; }
    // Whole units, as the x-z distance of a point from the centre.
    static double Reach(const CVector& p, const CVector& centre)
    {
        return std::hypot(double(p.vx - centre.vx) / U, double(p.vz - centre.vz) / U);
    }
};

} // namespace

TEST_F(Ring, ABuiltRingLiesAtItsCentreInItsColourSemiTransparent)
{
    const CVector centre(10 * U, -5 * U, 20 * U);
    auto* ring = new CRingBit(centre, 40, 221, 238, 255, 12, 4);
    EXPECT_EQ(PolyLineList, ring);
    EXPECT_EQ(ring->mPos, centre);
    EXPECT_EQ(ring->mStart, centre);
    EXPECT_EQ(ring->mRadius, 0);
    EXPECT_GE(ring->mStartAngle, 0);
    EXPECT_LT(ring->mStartAngle, 4096);
    ASSERT_EQ(ring->mNumSegments, 12);
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(ring->mpPoints[i].mPos, centre) << i;
        EXPECT_EQ(ring->mpPoints[i].mColour & 0x02FFFFFFu, 0x02FFEEDDu) << i;
    }
}

// The radius grows by the growth to the full radius exactly, where the ring
// dies in that update; a full radius below 1 counts as 1.
TEST_F(Ring, TheRadiusStopsExactlyAtTheFullRadiusWhereTheRingDies)
{
    struct Case {
        int maxRadius, growth, updates, fullRadius;
    } cases[] = {{40, 40, 1, 40}, {50, 4, 13, 50}, {48, 4, 12, 48}, {40, 100, 1, 40}, {0, 4, 1, 1}, {-5, 1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maxRadius << " by " << c.growth);
        auto* ring = new CRingBit(CVector(), c.maxRadius, 100, 100, 100, 12, c.growth);
        for (int n = 1; n < c.updates; n++) {
            ring->Update();
            ASSERT_FALSE(ring->mDead) << n;
            EXPECT_EQ(ring->mRadius, n * c.growth);
        }
        ring->Update();
        EXPECT_TRUE(ring->mDead);
        EXPECT_EQ(ring->mRadius, c.fullRadius);
        // Placed at the full radius and faded to black.
        for (int i = 0; i < 12; i++) {
            EXPECT_EQ(Rgb(ring->mpPoints[i]), 0u) << i;
            EXPECT_NEAR(Reach(ring->mpPoints[i].mPos, CVector()), c.fullRadius, 1.5) << i;
        }
        Bit_DeleteDead();
        EXPECT_EQ(BitCount, 0);
    }
    EXPECT_EQ(TestLog().find("ASSERT"), std::string::npos) << TestLog();
}

// The colour fades in step with the radius: (full - radius) x 256 / full of
// each channel, by 256ths.
TEST_F(Ring, TheColourFadesLinearlyWithTheRadius)
{
    auto* ring = new CRingBit(CVector(), 40, 221, 238, 255, 12, 10);
    const uint32_t want[] = {
        uint32_t(221 * 192 >> 8 | (238 * 192 >> 8) << 8 | (255 * 192 >> 8) << 16),
        uint32_t(221 * 128 >> 8 | (238 * 128 >> 8) << 8 | (255 * 128 >> 8) << 16),
        uint32_t(221 * 64 >> 8 | (238 * 64 >> 8) << 8 | (255 * 64 >> 8) << 16),
        0u,
    };
    for (uint32_t w : want) {
        ring->Update();
        for (int i = 0; i < 12; i++) {
            EXPECT_EQ(Rgb(ring->mpPoints[i]), w) << i;
            EXPECT_NE(ring->mpPoints[i].mColour & 0x02000000u, 0u) << "still semi-transparent";
        }
    }
}

// With 12 points the angle steps by 4096 / 12 = 341; the last point is the
// start point again, closing the circle although 12 x 341 is 4092. Offsets
// are whole units; the plane is the centre's.
TEST_F(Ring, TwelvePointsStepBy341AndTheLastClosesTheCircle)
{
    const CVector centre(3 * U, 7 * U, -2 * U);
    auto* ring = new CRingBit(centre, 10000, 50, 60, 70, 12, 3000);
    ring->Update();
    const auto at = [&](int angle) {
        return CVector(centre.vx + rcos(angle) * 3000 / 4096 * 4096, centre.vy,
                       centre.vz + rsin(angle) * 3000 / 4096 * 4096);
    };
    EXPECT_EQ(ring->mStart, at(ring->mStartAngle));
    for (int i = 0; i < 11; i++)
        EXPECT_EQ(ring->mpPoints[i].mPos, at(ring->mStartAngle + (i + 1) * 341)) << i;
    EXPECT_EQ(ring->mpPoints[11].mPos, ring->mStart);
    EXPECT_NE(ring->mpPoints[11].mPos, at(ring->mStartAngle + 12 * 341)) << "4092 is not the start";
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(ring->mpPoints[i].mPos.vy, centre.vy);
        EXPECT_EQ((ring->mpPoints[i].mPos.vx - centre.vx) % U, 0);
    }
}

// A point count the line refuses leaves a ring without points, which still
// grows and dies.
TEST_F(Ring, ARingWithARefusedPointCountGrowsAndDiesWithoutPoints)
{
    auto* ring = new CRingBit(CVector(), 8, 1, 2, 3, 0, 4);
    EXPECT_EQ(ring->mNumSegments, 0);
    ring->Update();
    ring->Update();
    EXPECT_TRUE(ring->mDead);
    EXPECT_NE(TestLog().find("Bad numsegs sent to polyline constructor"), std::string::npos);
}

// A skater standing in water starts a ring every fourth frame on the water
// plane, 16 to 39 units away, of full radius 40 to 63 and growth 4 to 6, in
// the water's colour.
TEST_F(Ring, ASkaterInWaterStartsARingEveryFourthFrame)
{
    GNumberOfPlayers = 1;
    CurrentWaterLevel = 100 * U;
    auto* skater = new CPelko();
    skater->mPos = CVector(20 * U, 80 * U, -30 * U);
    for (int frame = 0; frame < 64; frame++) {
        GFrameCount = frame;
        skater->DoWaterEffects();
    }
    std::vector<CRingBit*> rings;
    for (CBit* b = PolyLineList; b; b = b->mpNext)
        if (auto* r = dynamic_cast<CRingBit*>(b))
            rings.push_back(r);
    EXPECT_EQ(rings.size(), 16u);
    for (const CRingBit* r : rings) {
        EXPECT_EQ(r->mPos.vy, CurrentWaterLevel);
        const double d = Reach(r->mPos, skater->mPos);
        EXPECT_GE(d, 15.9);
        EXPECT_LT(d, 40);
        EXPECT_GE(r->mMaxRadius, 40);
        EXPECT_LT(r->mMaxRadius, 64);
        EXPECT_GE(r->mGrowth, 4);
        EXPECT_LE(r->mGrowth, 6);
        EXPECT_EQ(r->mR, 221);
        EXPECT_EQ(r->mG, 238);
        EXPECT_EQ(r->mB, 255);
    }
    delete skater;
}
