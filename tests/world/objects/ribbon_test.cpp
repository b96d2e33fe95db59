// The line-shaped effect bits away from the screen: construction reports,
// straight polylines, the spark streak's flight with its owner, the smoke
// trail's emission and life, and the stub module's line projection.
#include "world/objects/ribbon.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "runtime/globals.h"
#include "runtime/gte.h"
#include "base/utils.h"
#include "world/objects/bit.h"
#include "world/objects/ob.h"
#include "world/zkstub.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/tempdir.h"
#include "render/m3ddefs.h"

namespace {

// Builds line-shaped bits on the game heap and checks their fields, the global lists they join and
// the messages they log. The fixture starts the log, seeds the random numbers and calls Bit_Init
// before a test, then kills the remaining bits after it, so tests can create bits with plain new.
// The flight and smoke tests step their bits with Bit_UpdateAll and drop those marked mDead with
// Bit_DeleteDead. The projection test needs no bits: it loads the GTE registers by hand and resets
// them at the end.
class Ribbons : public ::testing::Test {
protected:
    ResetScope reset;
    TempDir dir;
    // Declared after dir because it is built from it; members are destroyed in reverse order, so
    // the heap goes before the folder.
    GameHeapScope heap{dir};

    void SetUp() override
    {
        StartTestLog();
        // A fixed seed gives the random speeds, lives and sizes the same values on each run.
        Utils_SeedRandom(312921176);
        GFrameCount = 0;
        Bit_Init();
    }
    void TearDown() override { Bit_KillAll(); }
    static bool logged(const std::string& what) { return TestLog().find(what) != std::string::npos; }
    // Counts dead bits too, as long as Bit_DeleteDead has not yet unlinked them.
    static int count(CBit* head)
    {
        int n = 0;
        for (; head != nullptr; head = head->mpNext)
            ++n;
        return n;
    }
};

TEST_F(Ribbons, ConstructionReportsAndDefaults)
{
    auto* t = new CTexturedRibbon(10, 0);
    EXPECT_EQ(t->mVStep, 8);
    EXPECT_EQ(t->mpTexture, nullptr);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(t->mpPoints[i].mWidth, 0);
        EXPECT_EQ(t->mpPoints[i].mEdgeWidth, 0);
    }
    EXPECT_EQ(SpecialDisplayList, t);
    EXPECT_EQ(TestLog(), "");

    t->SetTexture(0x12345678u);
    EXPECT_TRUE(logged("Could not find texture for ribbon"));
    t->Display(); // no texture: reported on every call, nothing drawn
    EXPECT_TRUE(logged("CTexturedRibbon has no texture set"));

    auto* r = new CRibbon(4, 2);
    EXPECT_TRUE(logged("LeaveTrail must be 0 or 1"));
    EXPECT_EQ(r->mLeaveTrail, 2); // stored anyway
    r->SetWidth(7);
    r->SetRGB(1, 2, 3);
    EXPECT_EQ(r->mpPoints[3].mWidth, 7);
    EXPECT_EQ(r->mpPoints[3].mRGB[2], 3);
    t->SetRGB(1, 2, 3, 4, 5, 6);
    t->SetWidth(9, 12);
    EXPECT_EQ(t->mpPoints[9].mEdgeRGB[0], 4);
    EXPECT_EQ(t->mpPoints[9].mEdgeWidth, 12);

    new CSmokeTrail(CVector(), 0, 1, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(logged("Smoke duration must be non zero"));
    // The ribbon with the bad flag and the one without a texture are both listed; the trail
    // without a duration still joins the list of bits that are not rendered.
    EXPECT_EQ(count(SpecialDisplayList), 2);
    EXPECT_EQ(count(NonRenderedBitList), 1);
}

TEST_F(Ribbons, PolylinesStartWhiteAndSetLineSpacesThePoints)
{
    auto* f = new CPolyLine(3);
    auto* g = new CGPolyLine(4);
    EXPECT_EQ(PolyLineList, f);
    EXPECT_EQ(GPolyLineList, g);
    EXPECT_EQ(f->mpPoints[2].mColour, 0x40FFFFFFu);
    EXPECT_EQ(g->mpPoints[3].mColour, 0x50FFFFFFu);
    EXPECT_EQ(g->mStartColour, 0x50FFFFFFu);
    EXPECT_EQ(f->mpPoints[1].mPos, CVector());

    // Four points divide the span by 4 with fractions dropped toward zero: 10 gives 2, -10 gives
    // -2 and 4097 gives 1024. The first point is already one step past the start, and the fourth
    // ends at (8, -8, 4096), just short of the given end.
    g->SetLine(CVector(0, 0, 0), CVector(10, -10, 4097));
    EXPECT_EQ(g->mStart, CVector(0, 0, 0));
    // Step (2, -2, 1024), added once per point.
    EXPECT_EQ(g->mpPoints[0].mPos, CVector(2, -2, 1024));
    EXPECT_EQ(g->mpPoints[3].mPos, CVector(8, -8, 4096));
    // Semi-transparency is the 0x02 bit of the colour's top byte: 0x50 becomes 0x52 here and 0x40
    // becomes 0x42 for the flat line. The start colour must change along with the points.
    g->SetSemiTrans();
    EXPECT_EQ(g->mStartColour, 0x52FFFFFFu);
    EXPECT_EQ(g->mpPoints[0].mColour, 0x52FFFFFFu);
    g->ClearSemiTrans();
    EXPECT_EQ(g->mStartColour, 0x50FFFFFFu);
    f->SetSemiTrans();
    EXPECT_EQ(f->mpPoints[0].mColour, 0x42FFFFFFu);

    auto* l = new CGLine();
    EXPECT_EQ(GLineList, l);
    EXPECT_EQ(l->mColourA, 0x50808080u);
    EXPECT_EQ(l->mColourB, 0x55808080u);
    delete f;
    delete g;
    EXPECT_EQ(PolyLineList, nullptr);
    EXPECT_EQ(GPolyLineList, nullptr);
}

TEST_F(Ribbons, SparkStreaksFlyAgainstTheSparkDirectionWithTheirOwner)
{
    Spark_SetDirection(CSVector(0, 0, 0));
    Spark_SetSpread(CSVector(0, 0, 0));
    CVector forward;
    // With no spread this velocity serves as the reference direction. The streaks get speed -40,
    // so their dot product with it must not be positive; it is summed in 64 bits to keep the
    // products from overflowing.
    Spark_RandomVelocity(&forward, 4096);
    CItem owner;
    owner.mPos = CVector(100 << 12, 0, 0);
    for (int i = 0; i < 20; ++i) {
        auto* s = new CSparkStreak(&owner, CVector(1 << 12, 0, 0), -40, 4096, 5);
        const int speed = s->mVel.Length();
        EXPECT_GE(speed, 20);
        EXPECT_LE(speed, 59);
        // Against the direction: every component opposite (or both zero).
        EXPECT_LE(
            int64_t(s->mVel.vx) * forward.vx + int64_t(s->mVel.vy) * forward.vy + int64_t(s->mVel.vz) * forward.vz, 0);
        EXPECT_GE(s->mLife, 1);
        EXPECT_LE(s->mLife, 5);
        const int green = int(s->mColourA >> 8 & 0xFF);
        EXPECT_TRUE(green == 32 || green == 48 || green == 64 || green == 80 || green == 96) << green;
        // The mask leaves out the varying green, checked above, and blue; what remains is the top
        // byte 0x52 and red 0x80.
        EXPECT_EQ(s->mColourA & 0xFF0000FFu, 0x52000080u);
        EXPECT_EQ(s->mColourB, 0x55000000u);
        EXPECT_EQ(s->mPointA, CVector(101 << 12, 0, 0));
    }

    // One streak through its life: drawn from where it was to where it is, both on the moving owner.
    Bit_KillAll();
    auto* s = new CSparkStreak(&owner, CVector(), -40, 4096, 5);
    // The life is random from 1 to 5, so it is read here, before the updates, to know in which one
    // the streak must die.
    const int life = s->mLife;
    for (int u = 1; u <= life; ++u) {
        SCOPED_TRACE(u);
        const CVector before = s->mPos, vel = s->mVel;
        // The owner moves before the update, so both ends of the line, the old position included,
        // must be offset by the owner's new place.
        owner.mPos.vx += 8 << 12;
        Bit_UpdateAll();
        CVector where = before;
        where += vel;
        EXPECT_EQ(s->mPos, where);
        EXPECT_EQ(s->mPointB.vx, before.vx + owner.mPos.vx);
        EXPECT_EQ(s->mPointA.vx, where.vx + owner.mPos.vx);
        // Gravity adds 4096, then an eighth is lost: a vy of 0 becomes 4096 - 512 = 3584. The
        // position checked above used the velocity from before this change.
        EXPECT_EQ(s->mVel.vy, (vel.vy + 4096) - ((vel.vy + 4096) >> 3));
        EXPECT_EQ(s->mDead != 0, u == life);
    }
    Bit_DeleteDead();
    EXPECT_EQ(GLineList, nullptr);
}

TEST_F(Ribbons, SmokeTrailEmitsForItsDurationAndDiesInItsLastUpdate)
{
    auto* t = new CSmokeTrail(CVector(0, 5 << 12, 0), 3, 2, 90, 80, 70, 2, 3, 100, 50);
    for (int u = 1; u <= 3; ++u) {
        SCOPED_TRACE(u);
        Bit_UpdateAll();
        EXPECT_EQ(t->mDead != 0, u == 3);
        // Two puffs an update make 2, 4 and 6; the third update still emits although the trail is
        // marked dead in it.
        EXPECT_EQ(count(FlatBitList), 2 * u);
    }
    // The two newest puffs, not yet moved or faded.
    int fresh = 0;
    // New puffs go to the head of the list, so the first two are those of the third update.
    for (CBit* b = FlatBitList; b != nullptr && fresh < 2; b = b->mpNext, ++fresh) {
        auto* puff = static_cast<CSmokePuff*>(b);
        EXPECT_EQ(puff->mDepthBias, 100);
        EXPECT_EQ(puff->GetRGB(), 70u << 16 | 80u << 8 | 90u);
        EXPECT_NE(puff->mColour & 0x02000000u, 0u);
        EXPECT_EQ(puff->mFadeStep, 10);
        EXPECT_EQ(puff->mSizeStep, 0);
        EXPECT_GE(puff->mSize, 100);
        // Size is the base 100 plus a random part below 50.
        EXPECT_LT(puff->mSize, 150);
        EXPECT_EQ(puff->mPos, CVector(0, 5 << 12, 0));
        EXPECT_LE(puff->mVel.vy, -(2 << 12)); // rising 2 to 4 units an update
        EXPECT_GE(puff->mVel.vy, -(4 << 12));
    }
    Bit_DeleteDead();
    EXPECT_EQ(NonRenderedBitList, nullptr);

    auto* endless = new CSmokeTrail(CVector(), 0xFFFF, 0, 0, 0, 0, 0, 0, 0, 0);
    for (int u = 0; u < 70; ++u)
        Bit_UpdateAll();
    EXPECT_EQ(endless->mDead, 0);
}

TEST_F(Ribbons, LineProjection)
{
    SCamera cam{};
    for (int i = 0; i < 3; ++i)
        cam.ProjViewMatrix.m[i][i] = 4096;
    // With an identity matrix, where 4096 stands for 1, depth is simply z + 100, and a point at x
    // = 10 lies on the camera's axis.
    cam.PosX = 10, cam.PosY = 0, cam.PosZ = -100;
    gte_SetRotMatrix(&cam.ProjViewMatrix);
    const VECTOR zero{0, 0, 0, 0};
    gte_SetTransVector(&zero);
    gte_SetGeomScreen(256);
    gte_SetGeomOffset(256, 120);

    struct Case {
        int z0, z1, result;
    };
    const Case cases[] = {
        {19900, 19900, 4095}, // both at depth 20000: 5000 clamped
        {300, 700, 100},      // the nearer: 400 >> 2
        {-300, 100, -50},     // behind the camera: negative
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z0);
        SClipLineBuf line{};
        // Filled with a wrong value so that the checks below prove the projection writes both
        // fields.
        line.Zero = line.One = 77;
        line.Point[0] = CVector(10 << 12, 0, c.z0 << 12);
        line.Point[1] = CVector(50 << 12, 0, c.z1 << 12);
        EXPECT_EQ(ZKSTUB_ProjectLine(&line, &cam), c.result);
        EXPECT_EQ(line.Depth[0], c.z0 + 100);
        EXPECT_EQ(line.Depth[1], c.z1 + 100);
        EXPECT_EQ(line.Zero, 0);
        EXPECT_EQ(line.One, 4096);
    }
    // The first point lies on the axis and lands on the screen centre, 256 by 120. The second is
    // 40 units off in y at depth 400: 40 * 256 / 400 = 25 after truncation, so its y is 145, held
    // in the upper 16 bits.
    SClipLineBuf line{};
    line.Point[0] = CVector(10 << 12, 0, 300 << 12);
    line.Point[1] = CVector(10 << 12, 40 << 12, 300 << 12);
    ZKSTUB_ProjectLine(&line, &cam);
    EXPECT_EQ(line.ScreenXY[0], 256u | 120u << 16);
    EXPECT_EQ(line.ScreenXY[1], 256u | uint32_t(120 + 40 * 256 / 400) << 16);
    GTE_ResetRegisters();
}

} // namespace
