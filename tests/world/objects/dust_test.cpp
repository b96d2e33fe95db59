#include "world/objects/dust.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/mem.h"
#include "base/utils.h"
#include "world/m3dutils.h"
#include "world/objects/bit.h"
#include "world/skater/pelko.h"
#include "world/spool.h"
#include "support/logfile.h"
#include "support/psxfile.h"
#include "support/spool_env.h"
#include "support/world_units.h"

namespace {

// A skater 30 units above the ground at (100, 0, 200), with a loaded "smoke"
// sequencer animation of three frames.
class DustTest : public SpoolTest {
protected:
    void SetUp() override
    {
        SpoolTest::SetUp();
        const uint32_t frame16 = 0xF8u | 0xF8u << 8 | 16u << 16 | 16u << 24;
        seq = fixture::SequencerChunk({{"smoke", {{frame16, 0}, {frame16, 0}, {frame16, 0}}}}).data;
        node.pData = reinterpret_cast<uint8_t*>(seq.data());
        node.pNext = SequencerList;
        SequencerList = &node;
        Bit_Init();
        Utils_SeedRandom(4321);
        skater = new CPelko();
        skater->mPos = CVector(100 * U, -30 * U, 200 * U);
        skater->mRegion = 0xFF; // no model until a test loads one
    }
    void TearDown() override
    {
        delete skater;
        EXPECT_EQ(BitCount, 0) << "the skater's clouds go with it";
        SequencerList = node.pNext;
        SpoolTest::TearDown();
    }
    Dust& dust() { return skater->mDust; }
    // Every held cloud deleted, nothing left to emit.
    void Clear()
    {
        for (CFlatBit*& c : dust().mpClouds) {
            delete c;
            c = nullptr;
        }
        dust().mCount = dust().mToEmit = 0;
    }
    // A held cloud of a grey level, size and steps, as the effect leaves it.
    static CFlatBit* Cloud(int grey, int size = 64, int sizeStep = 8, int fadeStep = 2)
    {
        auto* c = new CFlatBit();
        c->SetGrey(grey);
        c->SetSize(int16_t(size));
        c->SetSizeStep(int16_t(sizeStep));
        c->SetFadeStep(int16_t(fadeStep));
        return c;
    }
    // A skater model region of `parts` parts (one item each) followed by
    // `lods` lower-detail models, which are no parts.
    int LoadSkaterModel(int parts, int lods)
    {
        fixture::PsxFile f;
        for (int i = 0; i < parts + lods; i++) {
            fixture::PsxModel m;
            m.verts = {{0, 0, 0, 0}};
            if (i >= parts)
                m.nextLOD = 0;
            f.models.push_back(m);
        }
        for (int i = 0; i < parts; i++)
            f.items.push_back({0, 0, 0, 0, uint16_t(i)});
        dir.write("data/skmodel.psx", fixture::BuildPsx(f).bytes);
        const int region = Spool_PSX("skmodel", 0, 0, 1);
        SpoolSync();
        return region;
    }

    fixture::Bytes seq;
    SSequencerNode node{};
    CPelko* skater = nullptr;
};

struct Params {
    int16_t scale;
    uint8_t tint;
    int16_t fade, grow;
    int clouds, offset;
    bool operator==(const Params&) const = default;
};

Params Lookup(Dust& d, int terrain)
{
    Params p{-1, 1, -1, -1, -1, -1};
    d.GetTerrainParameters(terrain, &p.scale, &p.tint, &p.fade, &p.grow, &p.clouds, &p.offset);
    return p;
}

} // namespace

TEST_F(DustTest, TerrainTableGivesEachTypeItsRowsAndZerosElsewhere)
{
    const Params none{0, 0, 0, 0, 0, 0};
    const Params land{256, 64, 1, 8, 8, 16}, sand{1024, 64, 8, 64, 12, 32};
    const Params bail{64, 64, 2, 8, 10, 0}, bailDirt{128, 64, 2, 8, 10, 4};
    const Params brake{64, 64, 2, 8, 10, 12}, brakeGrass{64, 64, 2, 8, 6, 6};
    struct Case {
        int type, terrain;
        Params want;
    } cases[] = {
        {DUST_LAND, 3, land},         {DUST_LAND, 14, land},    {DUST_LAND, 6, sand},      {DUST_LAND, 2, none},
        {DUST_LAND, 8, none},         {DUST_BAIL, 2, bail},     {DUST_BAIL, 5, bail},      {DUST_BAIL, 8, bail},
        {DUST_BAIL, 13, bail},        {DUST_BAIL, 3, bailDirt}, {DUST_BAIL, 14, bailDirt}, {DUST_BAIL, 4, none},
        {DUST_BAIL, 6, none},         {DUST_BRAKE, 3, brake},   {DUST_BRAKE, 14, brake},   {DUST_BRAKE, 8, brakeGrass},
        {DUST_BRAKE, 13, brakeGrass}, {DUST_BRAKE, 6, none},    {DUST_BRAKE, 0, none},     {DUST_LAND, -1, none},
    };
    for (const Case& c : cases) {
        dust().mType = c.type;
        EXPECT_EQ(Lookup(dust(), c.terrain), c.want) << "type " << c.type << " terrain " << c.terrain;
    }
    EXPECT_EQ(TestLog().find("ASSERT"), std::string::npos) << TestLog();
}

TEST_F(DustTest, ALookupOfTheWrongTypeOrAMissingPointerAssertsAndWritesNothing)
{
    const Params untouched{-1, 1, -1, -1, -1, -1};
    dust().mType = DUST_BAIL;
    Params p = untouched;
    dust().get_land_terrain_parameters(6, &p.scale, &p.tint, &p.fade, &p.grow, &p.clouds, &p.offset);
    EXPECT_EQ(p, untouched);
    dust().mType = DUST_LAND;
    dust().get_brake_terrain_parameters(3, &p.scale, &p.tint, &p.fade, &p.grow, &p.clouds, &p.offset);
    EXPECT_EQ(p, untouched);
    dust().get_land_terrain_parameters(6, &p.scale, &p.tint, &p.fade, &p.grow, nullptr, &p.offset);
    EXPECT_EQ(p, untouched);
    dust().mType = 7;
    EXPECT_EQ(Lookup(dust(), 6), untouched);
    const std::string log = TestLog();
    EXPECT_EQ(Occurrences(log, "Dust type (1) is not DUST_LAND in get_land_terrain_parameters"), 1) << log;
    EXPECT_EQ(Occurrences(log, "Dust type (0) is not DUST_BRAKE in get_brake_terrain_parameters"), 1) << log;
    EXPECT_EQ(Occurrences(log, "No pointer to return num clouds"), 1) << log;
    EXPECT_EQ(Occurrences(log, "Unrecognized dust type"), 1) << log;
}

// Each frame of a running effect adds one cloud until the terrain's count is
// out; a terrain without dust for the type adds none.
TEST_F(DustTest, AnEffectEmitsItsTerrainsCloudsOneAFrame)
{
    struct Case {
        int type, terrain, clouds;
    } cases[] = {{DUST_LAND, 6, 12}, {DUST_BAIL, 4, 0}, {DUST_LAND, 3, 8}, {DUST_BRAKE, 8, 6}, {DUST_BAIL, 2, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " terrain " << c.terrain);
        skater->mTerrain = c.terrain;
        dust().Start(c.terrain, c.type);
        EXPECT_EQ(dust().mToEmit, c.clouds);
        for (int frame = 1; frame <= 14; frame++) {
            dust().Update(skater);
            ASSERT_EQ(dust().mCount, std::min(frame, c.clouds)) << "frame " << frame;
        }
        EXPECT_EQ(dust().mToEmit, 0);
        EXPECT_EQ(BitCount, c.clouds);
        for (int i = 0; i < c.clouds; i++) {
            const CFlatBit* cloud = dust().mpClouds[i];
            ASSERT_NE(cloud, nullptr);
            EXPECT_EQ(cloud->mNumFrames, 3) << "smoke";
            EXPECT_EQ(cloud->mAnimSpeed, 85);
            EXPECT_NE(cloud->mColour & 0x02000000u, 0u) << "semi-transparent";
        }
        // The clouds fade out and go; the next case starts without them.
        while (dust().mCount)
            dust().Update(skater);
        EXPECT_EQ(BitCount, 0);
    }
}

// A new cloud with all twelve slots held takes the slot of the dimmest (the
// smallest red + green + blue), the lowest such slot on a tie.
TEST_F(DustTest, AThirteenthCloudReplacesTheDimmestTheLowestSlotOnTies)
{
    struct Case {
        const char* what;
        std::vector<int> greys;
        int replaced;
    } cases[] = {
        {"one dimmest", {90, 80, 70, 20, 60, 50, 40, 30, 25, 35, 45, 55}, 3},
        {"a tie", {90, 80, 70, 60, 10, 50, 40, 10, 25, 35, 10, 55}, 4},
        {"all equal", std::vector<int>(12, 64), 0},
        {"the last", {90, 80, 70, 60, 50, 40, 30, 20, 25, 35, 45, 5}, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int g : c.greys)
            dust().InsertCloud(Cloud(g));
        std::vector<CFlatBit*> before(dust().mpClouds, dust().mpClouds + 12);
        CFlatBit* newest = Cloud(200);
        dust().InsertCloud(newest);
        EXPECT_EQ(dust().mCount, 12);
        EXPECT_EQ(BitCount, 12) << "the dimmest was deleted";
        for (int i = 0; i < 12; i++)
            EXPECT_EQ(dust().mpClouds[i], i == c.replaced ? newest : before[size_t(i)]) << "slot " << i;
        Clear();
    }
}

// Landing and brake clouds start on the ground within twice the terrain's
// random offset of the skater and drift with half its velocity; bail clouds
// start at a body part and drift with all of it. Every cloud rises 0 to 2
// units a frame.
TEST_F(DustTest, CloudsStartAndDriftByTheirType)
{
    const int region = LoadSkaterModel(4, 0);
    ASSERT_GE(region, 0);
    skater->mRegion = uint8_t(region);
    skater->mFlags |= ITEMFLAGS_POSED;
    skater->mpPoseBuffer = static_cast<SMatrix*>(Mem_New(4 * sizeof(SMatrix), SMALLHEAP, 1, nullptr));
    skater->mPoseCount = 4;
    for (int p = 0; p < 4; p++)
        skater->mpPoseBuffer[p] = SMatrix{{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {int16_t(1600 * (p + 1)), 0, 0}};
    for (int k = 0; k < 3; k++)
        skater->mTransform.m[k][k] = 4096;
    // Where each part's hook without offset lies.
    std::vector<CVector> parts;
    for (int p = 0; p < 4; p++) {
        const SHook hook{0, 0, 0, uint16_t(p)};
        M3dUtils_GetDynamicHookPosition(&parts.emplace_back(), skater, &hook);
    }
    for (int p = 1; p < 4; p++)
        ASSERT_GT(std::abs(parts[size_t(p)].vx - parts[size_t(p - 1)].vx), 40 * U);

    const CVector vel(8 * U, 0, -6 * U);
    struct Case {
        int type, terrain, spread; // spread: the ground offset's half-width, whole units
        bool onParts;
        int drift; // velocity shift
    } cases[] = {{DUST_LAND, 6, 64, false, 1}, {DUST_BRAKE, 3, 24, false, 1}, {DUST_BAIL, 3, 0, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        skater->mTerrain = c.terrain;
        skater->mVel = CVector();
        dust().Start(c.terrain, c.type);
        std::vector<bool> partSeen(4);
        for (int n = 0; n < 8; n++) {
            dust().Update(skater);
            const CFlatBit* cloud = dust().mpClouds[dust().mCount - 1];
            const CVector at = cloud->mPos;
            if (c.onParts) {
                // Within the hook offset (4 units) of a part.
                bool near = false;
                for (int p = 0; p < 4; p++)
                    if (std::abs(at.vx - parts[size_t(p)].vx) <= 4 * U &&
                        std::abs(at.vz - parts[size_t(p)].vz) <= 4 * U) {
                        near = true;
                        partSeen[size_t(p)] = true;
                    }
                EXPECT_TRUE(near) << at.vx << " " << at.vz;
            } else {
                EXPECT_EQ(at.vy, skater->mPos.vy);
                EXPECT_LE(std::abs(at.vx - skater->mPos.vx), c.spread * U);
                EXPECT_LE(std::abs(at.vz - skater->mPos.vz), c.spread * U);
                EXPECT_EQ((at.vx - skater->mPos.vx) % U, 0) << "whole units";
            }
        }
        if (c.onParts) {
            EXPECT_GE(std::count(partSeen.begin(), partSeen.end(), true), 2) << "random parts";
        }
        // Drift: one more frame moves every held cloud by the velocity (shifted).
        std::vector<CVector> before;
        for (int i = 0; i < dust().mCount; i++)
            before.push_back(dust().mpClouds[i]->mPos);
        skater->mVel = vel;
        dust().Update(skater);
        for (size_t i = 0; i < before.size(); i++) {
            const CVector& now = dust().mpClouds[i]->mPos;
            EXPECT_EQ(now.vx - before[i].vx, vel.vx >> c.drift);
            EXPECT_EQ(now.vz - before[i].vz, vel.vz >> c.drift);
            const int rise = before[i].vy - now.vy;
            EXPECT_TRUE(rise == 0 || rise == U || rise == 2 * U) << rise;
        }
        Clear();
    }
}

// Bail clouds need a part of the skater's model: with no model table, or a
// drawn part that is a lower-detail model and no part, the cloud starts at
// the skater's position and nothing asserts (the model here is not posed, so
// its parts' hooks lie at the skater's position too).
TEST_F(DustTest, ABailCloudWithNoPartToHangFromStartsAtTheSkater)
{
    struct Case {
        const char* what;
        int parts, lods;
    } cases[] = {{"no model", 0, 0}, {"one part, three lower-detail models", 1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        skater->mRegion = 0xFF;
        if (c.parts) {
            const int region = LoadSkaterModel(c.parts, c.lods);
            ASSERT_GE(region, 0);
            skater->mRegion = uint8_t(region);
        }
        skater->mTerrain = 2;
        dust().Start(2, DUST_BAIL);
        int atSkater = 0;
        for (int n = 0; n < 10; n++) {
            dust().Update(skater);
            atSkater += dust().mpClouds[dust().mCount - 1]->mPos == skater->mPos;
        }
        EXPECT_EQ(atSkater, 10);
        // Bail clouds are twice the terrain's size.
        EXPECT_EQ(dust().mpClouds[0]->mSize, 2 * 64 + 2 * 8 * 9);
        Clear();
    }
    EXPECT_EQ(TestLog().find("ASSERT"), std::string::npos) << TestLog();
}

TEST_F(DustTest, CloudsGrowWhileBelow512)
{
    struct Case {
        int size, step, after1, after2;
    } cases[] = {
        {100, 8, 108, 116}, {448, 64, 512, 512}, {500, 64, 564, 564}, {511, 1, 512, 512}, {1024, 64, 1024, 1024}};
    for (const Case& c : cases) {
        dust().InsertCloud(Cloud(255, c.size, c.step, 1));
        dust().Update(skater);
        EXPECT_EQ(dust().mpClouds[0]->mSize, c.after1) << c.size;
        dust().Update(skater);
        EXPECT_EQ(dust().mpClouds[0]->mSize, c.after2) << c.size;
        Clear();
    }
}

// Held clouds go together, only once all are black and none is left to emit.
TEST_F(DustTest, CloudsAreDeletedAllTogetherOnceAllAreBlackAndNoneIsLeftToEmit)
{
    dust().InsertCloud(Cloud(4, 64, 8, 2)); // black after two frames
    dust().InsertCloud(Cloud(6, 64, 8, 1)); // after six
    for (int frame = 1; frame <= 5; frame++) {
        dust().Update(skater);
        EXPECT_EQ(dust().mCount, 2) << frame;
    }
    EXPECT_EQ(dust().mpClouds[0]->GetRGB(), 0u);
    EXPECT_EQ(dust().mpClouds[1]->GetRGB(), 0x010101u);
    // Black clouds stay while an effect still emits: the second turns black
    // as a third (grey 64, fading by 1) comes out, and all three go in the
    // frame that the third turns black.
    skater->mTerrain = 3;
    dust().Start(3, DUST_LAND);
    dust().mToEmit = 1;
    dust().Update(skater);
    EXPECT_EQ(dust().mCount, 3);
    int frames = 0;
    while (dust().mCount == 3 && frames < 100) {
        dust().Update(skater);
        frames++;
    }
    EXPECT_EQ(frames, 64);
    EXPECT_EQ(dust().mCount, 0);
    EXPECT_EQ(BitCount, 0);
    for (CFlatBit* slot : dust().mpClouds)
        EXPECT_EQ(slot, nullptr);
}

// A start on a terrain without dust for its type ends the running emission;
// the clouds already out stay and fade.
TEST_F(DustTest, AStartWithoutParametersStopsTheEmissionAndKeepsTheClouds)
{
    skater->mTerrain = 6;
    dust().Start(6, DUST_LAND);
    for (int i = 0; i < 3; i++)
        dust().Update(skater);
    EXPECT_EQ(dust().mToEmit, 9);
    dust().Start(0, DUST_BRAKE);
    EXPECT_EQ(dust().mToEmit, 0);
    EXPECT_EQ(dust().mType, DUST_BRAKE);
    dust().Update(skater);
    EXPECT_EQ(dust().mCount, 3);
    EXPECT_EQ(BitCount, 3);
    // An unsupported type emits nothing either.
    dust().Start(6, 3);
    EXPECT_EQ(dust().mToEmit, 0);
    EXPECT_NE(TestLog().find("Unsupported dust type"), std::string::npos);
}

// The terrain under the skater when a cloud is made decides its look: one
// without dust gives a black cloud of size 0.
TEST_F(DustTest, EachCloudTakesTheTerrainUnderTheSkaterWhenItIsMade)
{
    skater->mTerrain = 6;
    dust().Start(6, DUST_LAND);
    dust().Update(skater);
    EXPECT_EQ(dust().mpClouds[0]->mSize, 1024);
    EXPECT_EQ(dust().mpClouds[0]->GetRGB(), 0x404040u);
    EXPECT_EQ(dust().mpClouds[0]->mFadeStep, 8);
    EXPECT_EQ(dust().mpClouds[0]->mSizeStep, 64);
    skater->mTerrain = 0;
    dust().Update(skater);
    EXPECT_EQ(dust().mpClouds[1]->mSize, 0);
    EXPECT_EQ(dust().mpClouds[1]->GetRGB(), 0u);
}

TEST_F(DustTest, RandomOffsetMovesXAndZByUpToTwiceTheRangeShifted)
{
    struct Case {
        int range, shift;
    } cases[] = {{32, 0}, {4, 12}, {0, 12}};
    for (const Case& c : cases) {
        int lo = INT_MAX, hi = INT_MIN;
        for (int i = 0; i < 4000; i++) {
            CVector v(0, 77, 0);
            Dust::RandomOffset(&v, c.range, c.shift);
            ASSERT_EQ(v.vy, 77);
            lo = std::min({lo, v.vx, v.vz});
            hi = std::max({hi, v.vx, v.vz});
        }
        EXPECT_EQ(lo, (-2 * c.range) * (1 << c.shift)) << c.range;
        EXPECT_EQ(hi, (2 * c.range - (c.range ? 1 : 0)) * (1 << c.shift)) << c.range;
    }
}
