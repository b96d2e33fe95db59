#include "world/objects/beam.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/utils.h"
#include "render/texture.h"
#include "runtime/globals.h"
#include "runtime/matrix.h"
#include "world/objects/bit.h"
#include "world/objects/ob.h"
#include "world/objects/trig.h"
#include "support/logfile.h"
#include "support/spool_env.h"
#include "support/trigfile.h"
#include "support/world_units.h"

namespace {

constexpr uint32_t kBeamTexture = 0x0BEA0001u;

struct HitRecord {
    CBody* body;
    int kind;
    CVector direction;
    int amount;
};
std::vector<HitRecord> gHits;

// An object that notes the hits it takes.
class Target : public CBody {
public:
    int Hit(int kind, const CVector& where, int amount) override
    {
        gHits.push_back({this, kind, where, amount});
        return 1;
    }
};

// Beams start at the origin and run 900 units along +x (ten points 100 units
// apart); objects are put in MechList (skaters) or BaddyList (script objects
// and cars), the first added at the head.
class Beams : public SpoolTest {
protected:
    void SetUp() override
    {
        SpoolTest::SetUp();
        Bit_Init();
        Utils_SeedRandom(77);
        gHits.clear();
        texture = Spool_NewTextureNode(kBeamTexture);
        GFrameCount = 100;
        GNumberOfPlayers = 1;
    }
    void TearDown() override
    {
        Bit_KillAll();
        for (CBody** list : {&MechList, &BaddyList})
            while (*list) {
                CBody* b = *list;
                b->DeleteFrom(list);
                delete b;
            }
        Spool_DeleteTextureNode(texture);
        SpoolTest::TearDown();
    }
    // Objects are added behind those already in the list.
    static Target* Put(CBody** list, int x, int z, int radius = 20)
    {
        auto* t = new Target();
        t->mPos = CVector(x * U, 0, z * U);
        t->mRMinor = int16_t(radius);
        if (*list == nullptr) {
            t->AttachTo(list);
            return t;
        }
        CItem* tail = *list;
        while (tail->mNextItem)
            tail = tail->mNextItem;
        tail->mNextItem = t;
        t->mPreviousItem = tail;
        t->mNextItem = nullptr;
        return t;
    }
    // Along +x: yaw a quarter turn.
    static CBeamRibbon* Beam(uint16_t life, uint16_t kind, uint32_t tex = kBeamTexture)
    {
        return new CBeamRibbon(CVector(), Along(), 900, life, kind, 90, 180, 255, 3, tex);
    }
    static CSVector Along()
    {
        for (int16_t yaw : {0, 1024, 2048, 3072}) {
            CVector v;
            const CSVector a(0, yaw, 0);
            Utils_VectorFromAngles(&v, 900, &a);
            if (v.vx > 800 * U)
                return a;
        }
        ADD_FAILURE() << "no yaw points along +x";
        return CSVector();
    }
    Texture* texture = nullptr;
};

} // namespace

TEST_F(Beams, ABeamIsLaidAlongItsDirectionWithWidthsGrowingAndColoursFadingToBlack)
{
    CBeamRibbon* beam = Beam(0xFFFF, 5);
    ASSERT_EQ(beam->mNumPoints, 10);
    EXPECT_EQ(SpecialDisplayList, beam);
    EXPECT_EQ(beam->mpTexture, texture);
    CVector step;
    const CSVector along = Along();
    Utils_VectorFromAngles(&step, 900, &along);
    step /= 9;
    for (int i = 0; i < 10; i++) {
        SCOPED_TRACE(i);
        const SRibbonPoint& p = beam->mpPoints[i];
        EXPECT_EQ(p.mPos, step * i);
        EXPECT_EQ(beam->mBaseX[i], p.mPos.vx);
        EXPECT_EQ(beam->mSpeed[i], 80);
        EXPECT_EQ(beam->mAmplitude[i], i ? 900 / 80 : 0);
        EXPECT_GE(beam->mPhase[i], 0);
        EXPECT_LT(beam->mPhase[i], 4096);
        EXPECT_GE(beam->mChange[i].mTick, 0);
        EXPECT_LT(beam->mChange[i].mTick, 16);
        if (i == 0) {
            EXPECT_GE(beam->mChange[0].mTarget, 20);
            EXPECT_LT(beam->mChange[0].mTarget, 80);
        } else {
            EXPECT_EQ(beam->mChange[i].mTarget, beam->mChange[i - 1].mTarget * 148 / 128);
        }
        EXPECT_EQ(p.mWidth, beam->mChange[i].mTarget);
        EXPECT_EQ(p.mEdgeWidth, p.mWidth + 40);
        const int rgb[3] = {(9 - i) * 90 / 9, (9 - i) * 180 / 9, (9 - i) * 255 / 9};
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(p.mRGB[k], rgb[k]);
            EXPECT_EQ(p.mEdgeRGB[k], rgb[k] * 48 / 256);
        }
    }
    // The far end about 3.7 times as wide as the start.
    // (148/128)^9 is 3.70; each step truncates.
    const double ratio = double(beam->mChange[9].mTarget) / beam->mChange[0].mTarget;
    EXPECT_GT(ratio, 3.2);
    EXPECT_LE(ratio, 3.71);
}

TEST_F(Beams, AHitKindOf1000OrMoreAlsoHitsScriptObjectsWithTheKindLess1000)
{
    struct Case {
        uint16_t built;
        uint16_t kind;
        bool scripted;
        int hits; // skater, then script object
    } cases[] = {{0, 0, false, 0}, {1000, 0, true, 0}, {5, 5, false, 1}, {1001, 1, true, 2}, {1300, 300, true, 2}};
    Target* skater = Put(&MechList, 400, 0);
    Target* scripted = Put(&BaddyList, 600, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.built);
        gHits.clear();
        CBeamRibbon* beam = Beam(0xFFFF, c.built);
        EXPECT_EQ(beam->mHitKind, c.kind);
        EXPECT_EQ(beam->mHitsScripted, c.scripted);
        beam->Update();
        ASSERT_EQ(int(gHits.size()), c.hits);
        EXPECT_EQ(beam->mHitDelay, c.hits ? 15 : 0);
        for (int i = 0; i < c.hits; i++) {
            EXPECT_EQ(gHits[size_t(i)].body, i == 0 ? skater : scripted);
            EXPECT_EQ(gHits[size_t(i)].kind, c.kind);
            EXPECT_EQ(gHits[size_t(i)].amount, 31);
            // The beam's direction, 4096 long.
            EXPECT_NEAR(gHits[size_t(i)].direction.vx, 4096, 8);
            EXPECT_EQ(gHits[size_t(i)].direction.vy, 0);
            EXPECT_EQ(gHits[size_t(i)].direction.vz, 0);
        }
        delete beam;
    }
}

// Of the objects in the beam the nearest to its start is hit; every skater
// counts, not only the first.
TEST_F(Beams, TheNearestObjectInTheBeamIsHitAndEverySkaterCounts)
{
    Put(&MechList, 0, 300);                // the first skater, beside the beam
    Target* far = Put(&MechList, 700, 0);  // in the beam
    Target* near = Put(&MechList, 250, 5); // in the beam, nearer its start
    Put(&MechList, 1500, 0);               // past the end
    CBeamRibbon* beam = Beam(0xFFFF, 9);
    beam->Update();
    ASSERT_EQ(gHits.size(), 1u);
    EXPECT_EQ(gHits[0].body, near);
    near->DeleteFrom(&MechList);
    delete near;
    beam->mHitDelay = 0;
    gHits.clear();
    beam->Update();
    ASSERT_EQ(gHits.size(), 1u);
    EXPECT_EQ(gHits[0].body, far);
}

// After a hit the beam hits nothing for 15 frames.
TEST_F(Beams, AfterAHitNothingIsHitFor15Frames)
{
    Put(&MechList, 400, 0);
    CBeamRibbon* beam = Beam(0xFFFF, 3);
    std::vector<int> hitFrames;
    for (int frame = 0; frame < 40; frame++) {
        GFrameCount = frame;
        const size_t before = gHits.size();
        beam->Update();
        if (gHits.size() > before)
            hitFrames.push_back(frame);
    }
    EXPECT_EQ(hitFrames, (std::vector<int>{0, 16, 32}));
}

// Only the first skater's distance (the larger of x and z plus half the
// smaller, in whole units) decides whether a permanent beam shows; beyond
// 10000 it is hidden and frozen: no scrolling, no wave, no hits, even on a
// second skater standing in it.
TEST_F(Beams, APermanentBeamFarFromTheFirstSkaterIsHiddenAndFrozen)
{
    struct Case {
        int dx, dz;
        bool hidden;
    } cases[] = {{10000, 0, false},  {10001, 0, true},    {-10001, 0, true}, {8000, 4000, false},
                 {8000, 4002, true}, {4002, -8000, true}, {0, 10000, false}};
    Target* first = Put(&MechList, 0, 0);
    Put(&MechList, 400, 0); // the second skater, in the beam
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dz);
        gHits.clear();
        first->mPos = CVector(c.dx * U, 0, c.dz * U);
        CBeamRibbon* beam = Beam(0xFFFF, 2);
        std::vector<CVector> before;
        for (int i = 0; i < 10; i++)
            before.push_back(beam->mpPoints[i].mPos);
        beam->Update();
        EXPECT_EQ(beam->mHidden, c.hidden);
        EXPECT_EQ(beam->mVScroll, c.hidden ? 0 : 3);
        EXPECT_EQ(gHits.size(), c.hidden ? 0u : 1u);
        bool moved = false;
        for (int i = 1; i < 10; i++)
            moved |= beam->mpPoints[i].mPos != before[size_t(i)];
        EXPECT_EQ(moved, !c.hidden) << "the wave";
        EXPECT_FALSE(beam->mDead);
        delete beam;
    }
}

// Seen beams wave in x about where they were built (the start stays), sway
// their texture by up to 32 texels and scroll it by their speed.
TEST_F(Beams, ASeenBeamWavesAndScrolls)
{
    Put(&MechList, 0, 2000);
    CBeamRibbon* beam = Beam(0xFFFF, 0);
    for (int frame = 0; frame < 64; frame++) {
        GFrameCount = frame;
        beam->Update();
        ASSERT_FALSE(beam->mHidden);
        EXPECT_EQ(beam->mUScroll, rsin(frame * 16) * 32 / 4096);
        EXPECT_EQ(beam->mVScroll, 3 * (frame + 1));
        EXPECT_EQ(beam->mpPoints[0].mPos, CVector());
        for (int i = 1; i < 10; i++) {
            const SRibbonPoint& p = beam->mpPoints[i];
            EXPECT_LE(std::abs(p.mPos.vx - beam->mBaseX[i]), 11 * U) << i;
            EXPECT_EQ(p.mPos.vx % U, beam->mBaseX[i] % U) << "whole units";
            EXPECT_EQ(p.mPos.vy, 0);
        }
        EXPECT_EQ(beam->mpPoints[0].mWidth, 20);
        EXPECT_EQ(beam->mpPoints[0].mEdgeWidth, 60);
        for (int i = 1; i < 10; i++)
            EXPECT_EQ(beam->mpPoints[i].mEdgeWidth, beam->mpPoints[i].mWidth + 40);
    }
    delete beam;
}

// A beam with a life counts it down and dies when it reaches 0, after a
// full update.
TEST_F(Beams, ABeamWithALifeDiesWhenItRunsOutAfterAFullUpdate)
{
    struct Case {
        uint16_t life;
        int updates;
    } cases[] = {{1, 1}, {0, 1}, {3, 3}};
    Put(&MechList, 400, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.life);
        CBeamRibbon* beam = Beam(c.life, 4);
        for (int n = 1; n < c.updates; n++) {
            beam->Update();
            EXPECT_FALSE(beam->mDead);
        }
        gHits.clear();
        beam->mHitDelay = 0;
        beam->Update();
        EXPECT_TRUE(beam->mDead);
        EXPECT_EQ(beam->mVScroll, 3 * c.updates);
        EXPECT_EQ(gHits.size(), 1u) << "the last update still hits";
        Bit_DeleteDead();
    }
    EXPECT_EQ(BitCount, 0);
}

// A beam whose texture is missing says so once, is not drawn (and never
// reads through the missing texture), and still hits.
TEST_F(Beams, ABeamWithoutItsTextureIsNotDrawnButStillHits)
{
    Put(&MechList, 400, 0);
    CBeamRibbon* beam = Beam(0xFFFF, 6, 0xDEAD0001u);
    EXPECT_EQ(beam->mpTexture, nullptr);
    beam->Update();
    beam->Display();
    EXPECT_EQ(gHits.size(), 1u);
    const std::string log = TestLog();
    EXPECT_EQ(Occurrences(log, "Could not find texture for ribbon"), 1) << log;
    EXPECT_EQ(log.find("has no texture set"), std::string::npos) << log;
}

// ---- Proximity emitters ----

namespace {

CProximityBit* Emitter(int range = 100)
{
    return new CProximityBit(CVector(), 500, uint16_t(range), 30, 12, 64, 255, 200, 100, 90, 80, 70);
}

int Glows()
{
    int n = 0;
    for (CBit* b = GlowList; b; b = b->mpNext)
        n++;
    return n;
}

} // namespace

// The first skater within range (by the distance estimate) brings a
// protected wobbling glow at the emitter, told the distance x 10 / 16 each
// frame; at or beyond the range the glow goes.
TEST_F(Beams, AProximityGlowShowsWhileTheFirstSkaterIsInRange)
{
    struct Case {
        int dx, dz;
        bool glow;
        uint16_t distance;
    } cases[] = {{50, 0, true, 31},  {0, -99, true, 61}, {99, 1, true, 61},   {100, 0, false, 0},
                 {80, 40, false, 0}, {80, 38, true, 61}, {-300, 0, false, 0}, {0, 0, true, 0}};
    Target* skater = Put(&MechList, 0, 0);
    CProximityBit* emitter = Emitter();
    CWobblyGlow* glow = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dz);
        skater->mPos = CVector(c.dx * U, 7 * U, c.dz * U);
        const bool had = emitter->mpGlow != nullptr;
        emitter->Update();
        ASSERT_EQ(emitter->mpGlow != nullptr, c.glow);
        EXPECT_EQ(Glows(), c.glow ? 1 : 0);
        if (!c.glow)
            continue;
        if (had) {
            EXPECT_EQ(emitter->mpGlow, glow) << "the same glow while in range";
        }
        glow = emitter->mpGlow;
        EXPECT_EQ(glow->mProtected, 1);
        EXPECT_EQ(glow->mPos, emitter->mPos);
        EXPECT_EQ(glow->mBaseRadius, 30);
        EXPECT_EQ(glow->mWobbleAmp, 30 * 64 / 256);
        EXPECT_EQ(glow->mDistance, c.distance);
    }
    delete emitter;
    EXPECT_EQ(BitCount, 0) << "the glow went with its emitter";
}

// Switched off, the emitter drops its glow at its next update and shows none
// while off; switched on again, a new glow shows in range.
TEST_F(Beams, ASwitchedOffEmitterLosesItsGlowAtItsNextUpdate)
{
    Put(&MechList, 10, 0);
    CProximityBit* emitter = Emitter();
    emitter->Update();
    ASSERT_NE(emitter->mpGlow, nullptr);
    const int phase = emitter->mpGlow->mWobblePhase[0];
    emitter->SwitchOff();
    EXPECT_NE(emitter->mpGlow, nullptr) << "until its update";
    for (int i = 0; i < 3; i++) {
        emitter->Update();
        EXPECT_EQ(emitter->mpGlow, nullptr);
        EXPECT_EQ(Glows(), 0);
    }
    emitter->SwitchOn();
    emitter->Update();
    ASSERT_NE(emitter->mpGlow, nullptr);
    EXPECT_NE(emitter->mpGlow->mWobblePhase[0], phase) << "a new wobble";
}

// In a two-player game only the first skater of MechList decides.
TEST_F(Beams, OnlyTheFirstSkaterDecidesWhetherAGlowShows)
{
    Target* first = Put(&MechList, 500, 0);
    Target* second = Put(&MechList, 5, 0);
    GNumberOfPlayers = 2;
    CProximityBit* emitter = Emitter();
    emitter->Update();
    EXPECT_EQ(emitter->mpGlow, nullptr);
    first->mPos = CVector(5 * U, 0, 0);
    second->mPos = CVector(500 * U, 0, 0);
    emitter->Update();
    EXPECT_NE(emitter->mpGlow, nullptr);
    // No skater at all: nothing to be near.
    first->DeleteFrom(&MechList);
    delete first;
    second->DeleteFrom(&MechList);
    delete second;
    emitter->Update();
    EXPECT_EQ(emitter->mpGlow, nullptr);
}

// The level's trigger file places the emitter of a node 500 as it is parsed
// and of a node 501 when it is pulsed; a command list's SendVisible and box
// visibility switch them, and the glow follows at the next update.
TEST_F(Beams, TriggerCommandsAndBoxVisibilitySwitchTheLevelsEmitters)
{
    enum : int { END = 0xFFFF, SEND_VISIBLE = 13 };
    fixture::TrigFile f;
    f.addCommandPoint(0x1100, fixture::Script{SEND_VISIBLE, 0, END}, {2});
    f.addCommandPoint(0x1200, fixture::Script{SEND_VISIBLE, 1, END}, {2});
    f.addProximity(501, {0, 0, 0}, {100, 30, 12, 64}, {255, 200, 100, 90, 80, 70});
    f.addProximity(500, {5000, 0, 0}, {100, 30, 12, 64}, {255, 200, 100, 90, 80, 70});
    dir.write("data/lev.trg", f.bytes());
    Trig_LoadFile("lev");
    Trig_ParseNodes();
    EXPECT_EQ(Proximity_FindForNode(2), nullptr);
    Trig_SendPulseToNode(2);
    CProximityBit* pulse = Proximity_FindForNode(2);
    CProximityBit* plain = Proximity_FindForNode(3);
    ASSERT_NE(pulse, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(pulse->mRange, 100);
    EXPECT_EQ(pulse->mGlowSize, 30);
    EXPECT_EQ(pulse->mFringeWidth, 12);
    EXPECT_EQ(pulse->mWobble, 64);
    EXPECT_EQ(pulse->mCentreRGB[0], 255);
    EXPECT_EQ(pulse->mSpokeRGB[2], 70);
    EXPECT_EQ(plain->mPos, CVector(5000 * U, 0, 0));

    Put(&MechList, 10, 0);
    const auto frame = [] {
        Bit_UpdateAll();
        Bit_DeleteDead();
    };
    frame();
    ASSERT_NE(pulse->mpGlow, nullptr);
    EXPECT_EQ(plain->mpGlow, nullptr) << "out of range";

    Trig_SendPulseToNode(0);
    EXPECT_EQ(pulse->mSwitchedOn, 0);
    frame();
    EXPECT_EQ(pulse->mpGlow, nullptr);
    Trig_SendPulseToNode(1);
    frame();
    EXPECT_NE(pulse->mpGlow, nullptr);

    const CVector min(-10 * U, -10 * U, -10 * U), max(10 * U, 10 * U, 10 * U);
    Utils_SetBoxVisibility(&min, &max, 0, 1);
    frame();
    EXPECT_EQ(pulse->mpGlow, nullptr);
    Utils_SetBoxVisibility(&min, &max, 1, 1);
    frame();
    EXPECT_NE(pulse->mpGlow, nullptr);
    Trig_FreeCommandPoints();
    Trig_UnloadFile();
}
