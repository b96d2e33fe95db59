// Rings spreading and fading on water, and environment items exploding
// through the shatter code, directly and by the trigger command lists.
#include "world/objects/exp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/utils.h"
#include "runtime/globals.h"
#include "runtime/matrix.h"
#include "world/objects/bit.h"
#include "world/objects/ob.h"
#include "world/objects/shatter.h"
#include "world/objects/trig.h"
#include "world/skater/pelko.h"
#include "world/spool.h"
#include "support/logfile.h"
#include "support/objectfiles.h"
#include "support/spool_env.h"
#include "support/trigfile.h"
#include "support/world_units.h"

namespace {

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

constexpr uint32_t kPaneChecksum = 0x1000;  // the pane file's model 0, item 0
constexpr uint32_t kPlainChecksum = 0x1001; // its model 1, item 1: nothing breakable
constexpr uint16_t kBroken = FACEUSAGE_BROKEN;
constexpr uint16_t kBreakable = FACEUSAGE_BREAKABLE;

// The pane file of the shatter tests loaded as the level's environment, its
// items in the environment chain.
class Explode : public SpoolTest {
protected:
    void SetUp() override
    {
        SpoolTest::SetUp();
        Utils_SeedRandom(312921176);
    }
    void TearDown() override
    {
        Bit_KillAll();
        Trig_FreeCommandPoints();
        Trig_UnloadFile();
        SpoolTest::TearDown();
    }
    // type 1 an environment, 0 a plain model file; breaksWhole false clears
    // model 0's flag 0x2.
    int Load(const std::string& name, int type, bool breaksWhole = true)
    {
        fixture::PsxFile f = fixture::PaneItemFile();
        if (!breaksWhole)
            f.models[0].flags &= uint16_t(~MODELFLAGS_BREAKSWHOLE);
        // The level's zone grid, one cell round both items, for the shards' floor.
        if (type == 1)
            f.chunks.push_back(fixture::ZoneChunk(-2000 * U, -2000 * U, 2000 * U, 2000 * U, 1, 1, {{{0, 1}}}));
        dir.write("data/" + name + ".psx", fixture::BuildPsx(f).bytes);
        const int r = Spool_PSX(name.c_str(), type, 0, 1);
        SpoolSync();
        return r;
    }
    static CItem* Pane(int region) { return &PSXRegions[region].pItems[0]; }
    static SFace* FaceOf(CItem* item, int index)
    {
        SFace* f = Model_FirstFace(Spool_GetItemModel(item));
        for (int i = 0; i < index; i++)
            f = Face_Next(f);
        return f;
    }
    // The breakable and broken bits of the pane's faces, in order.
    static std::vector<uint16_t> Usages(CItem* item)
    {
        std::vector<uint16_t> v;
        for (int i = 0; i < fixture::kPaneFaces; i++)
            v.push_back(FaceOf(item, i)->Usage & (kBreakable | kBroken));
        return v;
    }
    static const std::vector<uint16_t>& Whole()
    {
        static const std::vector<uint16_t> v = {kBreakable, kBreakable, kBreakable, kBreakable, 0};
        return v;
    }
    static int Glass() { return CountOf(GlassList); }
    static int Chunks() { return CountOf(ChunkBitList); }
    // Bits made, dead ones too.
    static int CountOf(CBit* list)
    {
        int n = 0;
        for (CBit* b = list; b; b = b->mpNext)
            n++;
        return n;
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

// Items the environment chain does not hold are never touched: not even a copy
// of a chained item, which shares its model.
TEST_F(Explode, ItemsOutsideTheEnvironmentChainAreLeftAloneWithoutAnAssertion)
{
    const int env = Load("pane", 1);
    const int plain = Load("plainpn", 0);
    ASSERT_GE(env, 0);
    ASSERT_GE(plain, 0);
    CItem copy = *Pane(env);
    struct Case {
        const char* what;
        CItem* item;
        SFace* face;
    } cases[] = {{"null", nullptr, nullptr},
                 {"a plain model file's", Pane(plain), FaceOf(Pane(plain), fixture::kPaneGlassQuad)},
                 {"a copy of a chained item", &copy, FaceOf(Pane(env), fixture::kPaneGlassQuad)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Exp_ExplodeEnvItem(c.item, c.face, 0xFFFF);
        Exp_ExplodeEnvItem(c.item, nullptr, 0xFFFF);
        EXPECT_EQ(BitCount, 0);
    }
    EXPECT_EQ(Usages(Pane(env)), Whole());
    EXPECT_EQ(Usages(Pane(plain)), Whole());
    EXPECT_EQ(Pane(env)->mFlags & ITEMFLAGS_INACTIVE, 0);
    EXPECT_EQ(TestLog().find("ASSERT"), std::string::npos) << TestLog();

    // A chained item whose file no longer holds its models is reported and
    // left alone.
    PSXRegions[env].State = 0;
    Exp_ExplodeEnvItem(Pane(env), nullptr, 0xFFFF);
    PSXRegions[env].State = 1;
    EXPECT_NE(TestLog().find("Eh? Env item spooled out??"), std::string::npos);
    EXPECT_EQ(BitCount, 0);
    EXPECT_EQ(Usages(Pane(env)), Whole());
}

// A model that does not break as a whole breaks the face given, once, split
// one level deep; with no face, or an unbreakable one, nothing happens.
TEST_F(Explode, WithoutTheWholeModelFlagOnlyTheFaceGivenBreaks)
{
    const int env = Load("pane", 1, false);
    ASSERT_GE(env, 0);
    CItem* pane = Pane(env);
    struct Case {
        const char* what;
        int face; // -1 none
        int damage;
        int glass, chunks;
    } cases[] = {
        {"no face", -1, 0xFFFF, 0, 0},
        {"no face, low damage", -1, 1, 0, 0},
        {"unbreakable face", fixture::kPaneUnbreakable, 0xFFFF, 0, 0},
        // Two triangles, each split once.
        {"textured quad", fixture::kPaneTexturedQuad, 0xFFFF, 0, 4},
        {"glass quad", fixture::kPaneGlassQuad, 0xFFFF, 30, 0},
        {"glass quad again", fixture::kPaneGlassQuad, 0xFFFF, 0, 0},
    };
    std::vector<uint16_t> want = Whole();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bit_KillAll();
        Exp_ExplodeEnvItem(pane, c.face < 0 ? nullptr : FaceOf(pane, c.face), c.damage);
        EXPECT_EQ(Glass(), c.glass);
        EXPECT_EQ(Chunks(), c.chunks);
        if (c.glass + c.chunks > 0)
            want[size_t(c.face)] = kBroken;
        EXPECT_EQ(Usages(pane), want);
        EXPECT_EQ(pane->mFlags & ITEMFLAGS_INACTIVE, 0) << "a face breaks, the item stays";
    }
}

// A model that breaks as a whole bursts every breakable face at 0xFFFF (a face
// given or not) and ignores any lower blow; a second blow finds none left.
TEST_F(Explode, AWholeModelBurstsEveryBreakableFaceOnceAtFullDamageOnly)
{
    const int env = Load("pane", 1);
    ASSERT_GE(env, 0);
    CItem* pane = Pane(env);
    for (int damage : {0, 1, 0xFFFE, 0x1FFFF}) {
        SCOPED_TRACE(damage);
        Exp_ExplodeEnvItem(pane, nullptr, damage);
        Exp_ExplodeEnvItem(pane, FaceOf(pane, fixture::kPaneGlassQuad), damage);
        EXPECT_EQ(BitCount, 0);
        EXPECT_EQ(Usages(pane), Whole());
    }

    Exp_ExplodeEnvItem(pane, FaceOf(pane, fixture::kPaneUnbreakable), 0xFFFF);
    EXPECT_EQ(Glass(), 15 + 30);
    EXPECT_GE(Chunks(), 3) << "a quad's two triangles and the triangle";
    EXPECT_EQ(Usages(pane), (std::vector<uint16_t>{kBroken, kBroken, kBroken, kBroken, 0}));
    EXPECT_NE(pane->mFlags & ITEMFLAGS_INACTIVE, 0);
    EXPECT_NE(Spool_GetItemModel(pane)->Flags & MODELFLAGS_BREAKSWHOLE, 0) << "the model's flags stay";

    Bit_KillAll();
    Exp_ExplodeEnvItem(pane, nullptr, 0xFFFF);
    EXPECT_EQ(BitCount, 0);
}

TEST_F(Explode, ByModelChecksumTheFirstChainedItemOfThatModelExplodes)
{
    const int env = Load("pane", 1);
    ASSERT_GE(env, 0);
    for (uint32_t checksum : {0xDEADu, kPlainChecksum}) {
        Exp_ExplodeEnvItemByIndex(checksum, 0xFFFF);
        EXPECT_EQ(BitCount, 0) << checksum;
    }
    Exp_ExplodeEnvItemByIndex(kPaneChecksum, 0xFFFF);
    EXPECT_EQ(Glass(), 15 + 30);
    EXPECT_NE(Pane(env)->mFlags & ITEMFLAGS_INACTIVE, 0);
}

// The trigger command list's explode on a crate node bursts the crate's item;
// its kill only hides it.
TEST_F(Explode, TheCommandListExplodesACrateNodesItem)
{
    const int env = Load("pane", 1);
    ASSERT_GE(env, 0);
    enum : int { SEND_KILL = 11, SEND_EXPLODE = 12, END = 0xFFFF };
    fixture::TrigFile f;
    f.addCommandPoint(0x4400, fixture::Script{SEND_EXPLODE, END}, {1});
    f.addCrate(NODE_CRATE, kPaneChecksum);
    f.addCommandPoint(0x4401, fixture::Script{SEND_KILL, END}, {3});
    f.addCrate(NODE_CRATE, kPlainChecksum);
    dir.write("data/lev.trg", f.bytes());
    Trig_LoadFile("lev");
    Trig_ParseNodes();

    Trig_SendPulseToNode(0);
    EXPECT_EQ(Glass(), 15 + 30);
    EXPECT_EQ(Usages(Pane(env)), (std::vector<uint16_t>{kBroken, kBroken, kBroken, kBroken, 0}));
    EXPECT_NE(Pane(env)->mFlags & ITEMFLAGS_INACTIVE, 0);

    Bit_KillAll();
    Trig_SendPulseToNode(2);
    EXPECT_EQ(BitCount, 0);
    EXPECT_EQ(PSXRegions[env].pItems[1].mFlags & (ITEMFLAGS_INACTIVE | ITEMFLAGS_INACTIVE2),
              ITEMFLAGS_INACTIVE | ITEMFLAGS_INACTIVE2);
}
