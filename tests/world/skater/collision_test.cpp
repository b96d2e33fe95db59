#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/globals.h"
#include "runtime/standin.h"
#include "world/objects/ob.h"
#include "world/objects/trig.h"
#include "world/skater/pelko.h"
#include "world/skater/physics.h"
#include "support/logfile.h"
#include "support/psxfile.h"
#include "support/ride_steps.h"
#include "support/skater_env.h"
#include "support/world_units.h"

namespace {

// The trigger touch protocol as the skater's trigger pass drives it, taken by
// the trigger layer's touch recorder in place of acting on it.
struct TouchCall {
    std::string what;
    uint32_t arg;
    CPelko* skater; // TriggerSkater at the call
};
std::vector<TouchCall> gTouches;

void RecordTouch(TrigTouchCall call, uint32_t value)
{
    const char* what = call == TrigTouchCall::Touch ? "touch" : call == TrigTouchCall::Clear ? "clear" : "rearm";
    gTouches.push_back({what, value, TriggerSkater});
}

// The collision passes around the frame step, with the riding steps noting
// doubles (the collision move is the real one).
class Collision : public SkaterTest {
protected:
    void SetUp() override
    {
        SkaterTest::SetUp();
        gTouches.clear();
        savedSteps = Physics_RideSteps();
        Physics_SetRideStepsForTest(NotingRideSteps());
        Trig_SetTouchRecorderForTest(RecordTouch);
    }
    void TearDown() override
    {
        StandIn_SetRecorder(nullptr);
        Trig_SetTouchRecorderForTest(nullptr);
        Physics_SetRideStepsForTest(savedSteps);
        for (CPelko* p : skaters)
            delete p;
        MechList = nullptr;
        SkaterTest::TearDown();
    }
    // A trigger wall across the floor at x = 100, facing -x.
    std::vector<fixture::PsxModel> ExtraModels() override
    {
        fixture::ColFace wall = fixture::WallSquare(100, 100);
        wall.usage = FU_TRIGGERZONE;
        // A low ceiling 80 units up over x -290..-210, facing down.
        fixture::ColFace ceiling = fixture::FloorSquare(-80, 40, -250, 0);
        std::swap(ceiling.c[0], ceiling.c[2]);
        std::swap(ceiling.c[1], ceiling.c[3]);
        ceiling.n = {0, 4096, 0, 0};
        return {fixture::CollisionModel({wall}), fixture::CollisionModel({ceiling})};
    }
    // At most two skaters exist: a third takes the place of the oldest.
    CPelko* NewSkater(CVector pos = CVector(0, -30 * U, 0))
    {
        if (skaters.size() == 2) {
            delete skaters.front();
            skaters.erase(skaters.begin());
        }
        CPelko* p = new CPelko();
        p->mPos = p->mOldPos = p->mSafePos = pos;
        skaters.push_back(p);
        return p;
    }
    std::vector<CPelko*> skaters;
    SRideSteps savedSteps{};
};

// ---- Ground probe ----------------------------------------------------------

TEST_F(Collision, ProbeMeasuresTheGroundBelow)
{
    CPelko* p = NewSkater(CVector(50 * U, -40 * U, -20 * U));
    Physics_ProbeGround(p, p->mPos, "test");
    // The long probe line places its hit to within a unit.
    EXPECT_NEAR(p->mGroundHeight, 10 * U, U) << "feet 10 units above the floor";
    EXPECT_EQ(p->mPos, CVector(50 * U, -40 * U, -20 * U));
    // While grinding nothing is probed.
    p->mGroundHeight = 77;
    p->mGrinding = 1;
    Physics_ProbeGround(p, p->mPos, "test");
    EXPECT_EQ(p->mGroundHeight, 77);
}

TEST_F(Collision, ProbeLiftsASkaterJustBelowTheFloor)
{
    // 50 units under the floor: nothing below, but the floor lies within 300
    // units above; the skater stands on it again.
    CPelko* p = NewSkater(CVector(50 * U, 50 * U, 0));
    p->mVel.Set(100, 200, 300);
    Physics_ProbeGround(p, p->mPos, "test");
    EXPECT_EQ(p->mPos, CVector(50 * U, -30 * U, 0));
    EXPECT_EQ(p->mOldPos, p->mPos);
    EXPECT_EQ(p->mVel, CVector(100, 200, 300));
}

// Off the level's edge: first the safe x with its own z, then the safe z with
// its own x, and only then the safe position itself, with the horizontal
// velocity cut back as written: x = -z / 2, then z = the new x / 2. Put back
// on one axis, the velocity along it turns back at a quarter when it points
// over the edge; the other axis keeps its speed.
TEST_F(Collision, ProbeRecoveryTriesSafeXThenSafeZThenSafePosition)
{
    const int in = 300 * U, out = 500 * U, y = -30 * U;
    struct Case {
        const char* what;
        CVector pos, safe, want;
        CVector vel, wantVel;
    } cases[] = {
        {"safe x finds the floor", {out, y, in}, {in, y, out}, {in, y, in}, {8000, 0, 4000}, {-2000, 0, 4000}},
        {"safe z finds the floor", {in, y, out}, {out, y, in}, {in, y, in}, {8000, 0, 4000}, {8000, 0, -1000}},
        {"safe x, already heading back", {out, y, in}, {in, y, out}, {in, y, in}, {-8001, 0, 4000}, {-8001, 0, 4000}},
        {"safe z, over the near edge", {in, y, -out}, {out, y, -in}, {in, y, -in}, {8000, 0, -4003}, {8000, 0, 1000}},
        {"neither: the safe position",
         {out, y, out},
         {out - U, y - U, -out},
         {out - U, y - U, -out},
         {8000, 77, 4000},
         {-2000, 77, -1000}},
        {"odd negative z truncates", {out, y, out}, {out, y, out}, {out, y, out}, {5, 9, -4097}, {2048, 9, 1024}},
    };
    for (const Case& c : cases) {
        CPelko* p = NewSkater(c.pos);
        p->mSafePos = c.safe;
        p->mVel = c.vel;
        Physics_ProbeGround(p, p->mPos, "restart at start of main physics loop");
        EXPECT_EQ(p->mPos, c.want) << c.what;
        EXPECT_EQ(p->mOldPos, c.want) << c.what;
        EXPECT_EQ(p->mVel, c.wantVel) << c.what;
    }
}

// A frame step off the edge puts the skater back on the safe position the
// previous frame's probe left.
TEST_F(Collision, FrameStepOverNothingReturnsToTheLastSafePosition)
{
    CPelko* p = NewSkater(CVector(10 * U, -30 * U, 10 * U));
    p->mEndTime = 100000;
    p->DoPhysics();
    EXPECT_EQ(p->mSafePos, CVector(10 * U, -30 * U, 10 * U));
    p->mPos = p->mOldPos = CVector(900 * U, -30 * U, 900 * U);
    p->DoPhysics();
    EXPECT_EQ(p->mPos, CVector(10 * U, -30 * U, 10 * U));
}

// ---- Alignment -------------------------------------------------------------

// Frames on one face: the up vector eases a quarter of the way toward the face
// normal each frame, snaps onto it at 24, and is left alone from the 25th.
TEST_F(Collision, UpSnapsToTheNormalAtTwentyFourFrames)
{
    const CSVector slope(0, -3547, 2048); // 30 degrees
    struct Case {
        int frames;
        bool changed;
        bool snapped;
    } cases[] = {{0, true, false}, {23, true, false}, {24, true, true}, {25, false, false}, {200, false, false}};
    for (const Case& c : cases) {
        CPelko* p = NewSkater();
        p->mMatrix = MATRIX{{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}};
        p->mMatrix.m[1][1] = -4096; // up = world up
        p->mMatrix.m[2][2] = -4096;
        p->MatrixToVectors();
        const CVector before = p->mUp;
        p->mSmoothUp = p->mUp;
        p->mNormal = slope;
        p->mSameNormalFrames = c.frames;
        p->AlignToGround();
        p->MatrixToVectors();
        EXPECT_EQ(p->mUp != before, c.changed) << c.frames;
        if (c.snapped) {
            EXPECT_NEAR(p->mUp.vy, slope.vy, 2) << c.frames;
            EXPECT_NEAR(p->mUp.vz, slope.vz, 2) << c.frames;
        } else if (c.changed) {
            // A quarter of the way, renormalised: well short of the normal.
            EXPECT_GT(p->mUp.vz, 0) << c.frames;
            EXPECT_LT(p->mUp.vz, slope.vz) << c.frames;
        }
        if (c.changed) {
            EXPECT_EQ(p->mSmoothUp, p->mUp) << c.frames;
            // The frame stays square: forward and right lie across the new up.
            EXPECT_NEAR(p->mForward.vx * p->mUp.vx + p->mForward.vy * p->mUp.vy + p->mForward.vz * p->mUp.vz, 0,
                        4096 * 40);
            EXPECT_NEAR(p->mRight.vx * p->mUp.vx + p->mRight.vy * p->mUp.vy + p->mRight.vz * p->mUp.vz, 0, 4096 * 40);
        }
    }
}

// On the ground, a skater leaning into something within 60 units along its
// up vector is stood upright again and bounced off it.
TEST_F(Collision, LeaningIntoACeilingStandsTheSkaterUp)
{
    struct Case {
        const char* what;
        CVector pos;
        int tilt; // x of the up vector
        bool bounced;
    } cases[] = {
        {"tilted under the ceiling", {-250 * U, -30 * U, 0}, 2048, true},
        {"upright under the ceiling", {-250 * U, -30 * U, 0}, 0, false},
        {"tilted in the open", {-250 * U, -30 * U, 200 * U}, 2048, false},
    };
    for (const Case& c : cases) {
        CPelko* p = NewSkater(c.pos);
        p->mEndTime = 100000;
        const int y = -int(std::sqrt(4096.0 * 4096.0 - double(c.tilt) * c.tilt));
        // Columns right, up, forward.
        p->mMatrix = MATRIX{};
        p->mMatrix.m[0][0] = int16_t(-y);
        p->mMatrix.m[1][0] = int16_t(c.tilt);
        p->mMatrix.m[0][1] = int16_t(c.tilt);
        p->mMatrix.m[1][1] = int16_t(y);
        p->mMatrix.m[2][2] = 4096;
        p->mSameNormalFrames = 9;
        std::vector<std::string> calls;
        StandIn_SetRecorder(&calls);
        p->DoPhysics();
        StandIn_SetRecorder(nullptr);
        const bool bounced = std::find(calls.begin(), calls.end(), "CPelko::BounceOffWall") != calls.end();
        EXPECT_EQ(bounced, c.bounced) << c.what;
        if (c.bounced) {
            EXPECT_EQ(p->mUp, CVector(0, -4096, 0)) << c.what;
            EXPECT_EQ(p->mSameNormalFrames, 0) << c.what;
            EXPECT_EQ(p->mMatrix.m[1][1], -4096) << c.what << ": the matrix follows";
        } else {
            EXPECT_EQ(p->mUp.vx, c.tilt) << c.what;
            EXPECT_EQ(p->mSameNormalFrames, 9) << c.what;
        }
    }
}

// ---- Skater against skater -------------------------------------------------

TEST_F(Collision, SkatersCloserThanSixtyUnitsKnockOneDown)
{
    struct Case {
        const char* what;
        CVector posA, velA, posB, velB;
        int bailA, bailB; // after A's step and B's step
    } cases[] = {
        {"side by side: the first stepped bails", {0, 0, 0}, {0, 0, -8000}, {50 * U, 0, 0}, {0, 0, -8000}, 1, 0},
        {"moving apart", {0, 0, 0}, {-8000, 0, 0}, {50 * U, 0, 0}, {8000, 0, 0}, 0, 0},
        {"head-on: the slower bails", {0, 0, 0}, {20000, 0, 0}, {50 * U, 0, 0}, {-5000, 0, 0}, 0, 1},
        {"head-on the other way", {0, 0, 0}, {5000, 0, 0}, {50 * U, 0, 0}, {-20000, 0, 0}, 1, 0},
        {"head-on at equal speed: the other", {0, 0, 0}, {8192, 0, 0}, {50 * U, 0, 0}, {-8192, 0, 0}, 0, 1},
        {"from behind: the one ahead", {0, 0, 0}, {20000, 0, 0}, {50 * U, 0, 0}, {8000, 0, 0}, 0, 1},
        {"standing, hit from behind", {0, 0, 0}, {0, 0, 0}, {-50 * U, 0, 0}, {8000, 0, 0}, 1, 0},
        {"60 units apart", {0, 0, 0}, {0, 0, 0}, {60 * U, 0, 0}, {-8000, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        const CVector lift(0, -30 * U, 0);
        CPelko* a = NewSkater(c.posA + lift);
        CPelko* b = NewSkater(c.posB + lift);
        a->mpOtherPelko = b;
        b->mpOtherPelko = a;
        a->mVel = c.velA;
        b->mVel = c.velB;
        a->CollideWithOtherPlayer();
        b->CollideWithOtherPlayer();
        EXPECT_EQ(a->mBailing, c.bailA) << c.what;
        EXPECT_EQ(b->mBailing, c.bailB) << c.what;
        EXPECT_EQ(a->mBailCount + b->mBailCount, c.bailA + c.bailB) << c.what << ": at most one bail a pair";
        for (CPelko* p : {a, b})
            delete p;
        skaters.clear();
    }
}

TEST_F(Collision, OneSkaterOrAMissingPartnerCollidesWithNothing)
{
    CPelko* a = NewSkater();
    a->CollideWithOtherPlayer();
    EXPECT_EQ(a->mBailing, 0);
    CPelko* b = NewSkater();
    (void)b;
    a->CollideWithOtherPlayer();
    EXPECT_EQ(a->mBailing, 0);
    EXPECT_NE(TestLog().find("No other player to collide with"), std::string::npos);
}

// ---- Triggers --------------------------------------------------------------

// Crossing the trigger wall fires it once, inside the touch protocol of the
// skater's own bit, with the skater set as TriggerSkater only for the pass.
TEST_F(Collision, CrossingTheTriggerFaceTouchesItOnce)
{
    CPelko* a = NewSkater(CVector(95 * U, -30 * U, 0));
    a->mPos.Set(105 * U, -30 * U, 0);
    a->TouchTriggers();
    ASSERT_EQ(gTouches.size(), 3u);
    EXPECT_EQ(gTouches[0].what, "clear");
    EXPECT_EQ(gTouches[0].arg, 1u);
    EXPECT_EQ(gTouches[0].skater, nullptr);
    EXPECT_EQ(gTouches[1].what, "touch");
    EXPECT_EQ(gTouches[1].skater, a);
    EXPECT_EQ(gTouches[2].what, "rearm");
    EXPECT_EQ(gTouches[2].arg, 1u);
    EXPECT_EQ(TriggerSkater, nullptr);

    // Riding on beyond the wall (the line starting more than 16 units past
    // it) touches nothing; the pass still re-arms.
    gTouches.clear();
    a->mOldPos.Set(117 * U, -30 * U, 0);
    a->mPos.Set(127 * U, -30 * U, 0);
    a->TouchTriggers();
    ASSERT_EQ(gTouches.size(), 2u);
    EXPECT_EQ(gTouches[0].what, "clear");
    EXPECT_EQ(gTouches[1].what, "rearm");

    // Not moving: no pass at all.
    gTouches.clear();
    a->mOldPos = a->mPos;
    a->TouchTriggers();
    EXPECT_TRUE(gTouches.empty());

    // The line starts 16 units behind the old position: a skater that stopped
    // 10 units past the wall touches it again when it moves on.
    CPelko* b = NewSkater(CVector(110 * U, -30 * U, 0));
    b->mPadNumber = 1;
    b->mPos.Set(111 * U, -30 * U, 0);
    b->TouchTriggers();
    ASSERT_EQ(gTouches.size(), 3u);
    EXPECT_EQ(gTouches[0].arg, 2u) << "the second pad's bit";
    EXPECT_EQ(gTouches[1].what, "touch");
    EXPECT_EQ(gTouches[1].skater, b);
}

} // namespace
