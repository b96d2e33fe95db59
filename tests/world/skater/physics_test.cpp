#include "world/skater/physics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/globals.h"
#include "pc/pad.h"
#include "runtime/standin.h"
#include "base/sfx.h"
#include "game/leveltable.h"
#include "game/main.h"
#include "world/objects/ob.h"
#include "world/skater/panel.h"
#include "world/skater/pelko.h"
#include "world/skater/skateranims.h"
#include "world/skater/skatersounds.h"
#include "world/skater/trick.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/ride_steps.h"
#include "support/skater_env.h"
#include "support/tempdir.h"
#include "support/trickfile.h"
#include "world/objects/trig.h"
#include "world/services.h"
#include "support/world_events.h"
#include "support/world_units.h"

namespace {

struct SoundCall {
    int id;
    int volume;
};
std::vector<SoundCall> gPhysicsSounds;
std::vector<int> gPitches;
std::vector<int> gBailScripts; // bail type of every bail script started
// The trick file's marker scripts: bail type t's plays kPhysicsScriptMark + t.
constexpr int kPhysicsScriptMark = 5000;
CVector gMoveOffset; // the collision move double adds this

// Takes the skater's sound calls in place of the sound library.
class PhysicsSounds : public SFXSink {
public:
    int PlayX(int id, short volume, int) override
    {
        // The trick file's scripts tell their bail type by a sound.
        if (id >= kPhysicsScriptMark) {
            gBailScripts.push_back(id - kPhysicsScriptMark);
            return nextHandle++;
        }
        gPhysicsSounds.push_back({id, volume});
        return nextHandle++;
    }
    void SetPitch(int, int pitch) override { gPitches.push_back(pitch); }
    int nextHandle = 100;
};

// The collision move: noted, and the skater put at the target plus gMoveOffset.
void MoveWithOffset(CPelko* self, int x, int y, int z)
{
    StandIn_Note("CPelko::MoveTo");
    self->mPos.Set(x + gMoveOffset.vx, y + gMoveOffset.vy, z + gMoveOffset.vz);
}

// The open combo as the panel holds it.
std::vector<STrickEntry> Stacked(const CPelko* p)
{
    return std::vector<STrickEntry>(p->mPanel.mTrickStack, p->mPanel.mTrickStack + p->mPanel.mNumTricks);
}

std::vector<int> SoundIds()
{
    std::vector<int> ids;
    for (const SoundCall& s : gPhysicsSounds)
        ids.push_back(s.id);
    return ids;
}

// Skaters stand on the fixture floor, 30 units above it. The frame step runs
// with the riding steps' noting doubles and the collision move of
// MoveWithOffset; the sounds, the bail scripts and the real panel's stack and
// events are what the tests read.
class Physics : public SkaterTest {
protected:
    void SetUp() override
    {
        SkaterTest::SetUp();
        gPhysicsSounds.clear();
        gPitches.clear();
        gBailScripts.clear();
        gMoveOffset = CVector();
        savedSteps = Physics_RideSteps();
        SRideSteps steps = NotingRideSteps();
        steps.moveTo = MoveWithOffset;
        Physics_SetRideStepsForTest(steps);
        SFX_SetSinkForTest(&sounds);
        // A trick file whose bail scripts tell their type.
        Trick_SetFileForTest(trickFile.data(), int(trickFile.size()));
    }
    void TearDown() override
    {
        StandIn_SetRecorder(nullptr);
        SFX_SetSinkForTest(nullptr);
        Physics_SetRideStepsForTest(savedSteps);
        Trick_ResetForTest();
        for (CPelko* p : skaters)
            delete p;
        MechList = nullptr;
        SkaterTest::TearDown();
    }
    // At most two skaters exist: a third takes the place of the oldest.
    CPelko* NewSkater()
    {
        if (skaters.size() == 2) {
            delete skaters.front();
            skaters.erase(skaters.begin());
        }
        CPelko* p = new CPelko();
        p->mpPad = &pad;
        p->mEndTime = 100000;
        p->mPos = p->mOldPos = p->mSafePos = CVector(0, -30 * U, 0);
        skaters.push_back(p);
        return p;
    }
    // A velocity along x of exactly `speed` in the physics' speed measure
    // (speeds that are multiples of 64 measure exactly).
    static CVector Speed(int speed) { return CVector(speed, 0, 0); }

    SControl pad{};
    PhysicsSounds sounds;
    SRideSteps savedSteps{};
    fixture::Bytes trickFile = fixture::MarkerTrickFile(kPhysicsScriptMark).bytes();
    std::vector<CPelko*> skaters;
};

// ---- Combos ----------------------------------------------------------------

TEST_F(Physics, TricksScoreOnlyWhileAComboIsOpen)
{
    CPelko* p = NewSkater();
    p->ScoreTrick("KICKFLIP", 100, 0, -1);
    EXPECT_TRUE(Stacked(p).empty()) << "no combo open";
    EXPECT_TRUE(WorldEventsOf(EVENT_TRICK_SCORED).empty());

    // A wallride or a finished run opens none.
    p->mPhysicsState = PHYSICS_IN_WALLRIDE;
    p->StartCombo();
    EXPECT_EQ(p->mComboOpen, 0);
    p->mPhysicsState = PHYSICS_IN_AIR;
    p->mEndTime = 0;
    p->StartCombo();
    EXPECT_EQ(p->mComboOpen, 0);

    p->mEndTime = 100000;
    p->StartCombo();
    EXPECT_EQ(p->mComboOpen, 1);
    EXPECT_EQ(p->mFallLineFrames, 15);
    p->ScoreTrick("KICKFLIP", 100, 0, -1);
    p->ScoreTrick("50-50", -200, 2, -1);
    const std::vector<STrickEntry> stack = Stacked(p);
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_STREQ(stack[0].mpName, "KICKFLIP");
    EXPECT_EQ(stack[0].mPoints, 100);
    EXPECT_EQ(stack[0].mKind, 0);
    EXPECT_EQ(stack[0].mDecays, 1);
    // Negative points: the value does not decay with repeats.
    EXPECT_STREQ(stack[1].mpName, "50-50");
    EXPECT_EQ(stack[1].mPoints, 200);
    EXPECT_EQ(stack[1].mKind, 2);
    EXPECT_EQ(stack[1].mDecays, 0);
    EXPECT_EQ(WorldEventsOf(EVENT_TRICK_SCORED).size(), 2u);

    p->LandCombo();
    EXPECT_EQ(p->mComboOpen, 0);
    p->ScoreTrick("HEELFLIP", 100, 0, -1);
    EXPECT_TRUE(Stacked(p).empty()) << "the combo closed with the landing";
    EXPECT_EQ(WorldEventsOf(EVENT_TRICK_SCORED).size(), 2u);
}

// The automatic spin trick of a landing: "OLLIE" at 50 a half turn, when the
// last spin group is closed; one half turn off invisible ground is no spin.
TEST_F(Physics, LandingCreditsSpinsAsOllie)
{
    // value: what the panel makes of the landed combo. An OLLIE carries its
    // half turns as its group's spin, which the panel scales by
    // (Panel_SpinFactor + 2) / 2: x2 for two half turns, x1.5 for one. Two
    // tricks double it again (Panel_ComboFactor(2) / 2).
    struct Case {
        const char* what;
        int halfTurns;
        int spinAngle;
        EPhysicsState last;
        int topKind; // -1: empty stack
        int ollie;   // points, 0: none
        int value;
    } cases[] = {
        {"only spun 360", 2, 0, PHYSICS_IN_AIR, -1, 100, 200},
        {"spin angle past 1500 counts one more", 0, 1600, PHYSICS_IN_AIR, -1, 50, 75},
        {"spin angle at 1500 does not", 0, 1500, PHYSICS_IN_AIR, -1, 0, 0},
        {"one half turn after invisible ground", 1, 0, PHYSICS_ON_INVISIBLE, -1, 0, 0},
        {"two half turns after invisible ground", 2, 0, PHYSICS_ON_INVISIBLE, -1, 100, 200},
        // The panel hands the landing's spin to the open air trick itself.
        {"an air trick holds its own spin", 2, 0, PHYSICS_IN_AIR, 0, 0, 200},
        // (100 + 200) x2.
        {"a closed group gets the spin", 2, 0, PHYSICS_IN_AIR, 1, 100, 600},
        {"no spin", 0, 0, PHYSICS_IN_AIR, -1, 0, 0},
    };
    for (const Case& c : cases) {
        CPelko* p = NewSkater();
        p->StartCombo();
        if (c.topKind >= 0)
            p->ScoreTrick("TRICK", 100, c.topKind, -1);
        const int before = p->mPanel.mNumTricks;
        Events_Clear();
        p->mHalfTurns = c.halfTurns;
        p->mSpinAngle = c.spinAngle;
        p->mLastPhysicsState = c.last;
        p->LandCombo();
        const std::vector<SWorldEvent> scored = WorldEventsOf(EVENT_TRICK_SCORED);
        const std::vector<SWorldEvent> landed = WorldEventsOf(EVENT_COMBO_LANDED);
        ASSERT_EQ(landed.size(), 1u) << c.what;
        EXPECT_EQ(landed[0].value, c.value) << c.what;
        if (c.ollie == 0) {
            EXPECT_TRUE(scored.empty()) << c.what;
            EXPECT_EQ(landed[0].numTricks, before) << c.what;
        } else {
            ASSERT_EQ(scored.size(), 1u) << c.what;
            EXPECT_STREQ(scored[0].name, "OLLIE") << c.what;
            EXPECT_EQ(scored[0].points, -c.ollie) << c.what << ": negative, it does not decay";
            ASSERT_EQ(landed[0].numTricks, before + 1) << c.what;
            EXPECT_STREQ(landed[0].tricks[before], "OLLIE") << c.what;
            // The landing empties the stack by its count; the entry stays as stacked.
            const STrickEntry& ollie = p->mPanel.mTrickStack[before];
            EXPECT_EQ(ollie.mPoints, c.ollie) << c.what;
            EXPECT_EQ(ollie.mKind, 0) << c.what;
            EXPECT_EQ(ollie.mDecays, 0) << c.what;
        }
        EXPECT_EQ(p->mPanel.mNumTricks, 0) << c.what;
        EXPECT_EQ(p->mHalfTurns, 0) << c.what;
        EXPECT_EQ(p->mSpinAngle, 0) << c.what;
        EXPECT_EQ(p->mLandings, 1) << c.what;
    }
}

TEST_F(Physics, LandingQualitySoundsNeedASpin)
{
    struct Case {
        int halfTurns, clean, sketchy;
        std::vector<int> sounds;
    } cases[] = {
        {2, 1, 0, {kSfxCleanLanding}},
        {2, 0, 1, {kSfxSketchyLanding}},
        {0, 1, 1, {}},
    };
    for (const Case& c : cases) {
        gPhysicsSounds.clear();
        CPelko* p = NewSkater();
        p->StartCombo();
        p->mHalfTurns = c.halfTurns;
        p->mCleanLanding = c.clean;
        p->mSketchyLanding = c.sketchy;
        p->LandCombo();
        EXPECT_EQ(SoundIds(), c.sounds) << c.halfTurns << c.clean << c.sketchy;
    }
}

// The special meter over a run: filled by 3000 landed points, drained by 2 a
// frame, topped up by a fifth of each landing while full (capped at 750),
// emptied by a bail. The landed points are the panel's value of the combo:
// one trick without spin, at 100, 75, 50, 25, then 10 percent of its points
// as it repeats in the run.
TEST_F(Physics, SpecialMeterFillsDrainsAndEmptiesOnABail)
{
    CPelko* p = NewSkater();
    auto land = [&](int points, bool counts = true) {
        p->StartCombo();
        p->ScoreTrick("TRICK", points, 2, -1);
        p->mComboHasTrick = counts;
        p->LandCombo();
        return int(p->mPanel.mLastCombo);
    };
    EXPECT_EQ(land(1000), 1000);
    EXPECT_EQ(p->mSpecialCharge, 1000);
    EXPECT_EQ(p->mSpecial, 0);
    EXPECT_EQ(land(5000, false), 3750);
    EXPECT_EQ(p->mSpecialCharge, 1000) << "a combo without a trick charges nothing";
    EXPECT_EQ(land(4000), 2000);
    EXPECT_EQ(p->mSpecialCharge, 0);
    EXPECT_EQ(p->mSpecial, 750);

    // One frame step drains it by 2.
    p->DoPhysics();
    EXPECT_EQ(p->mSpecial, 748);

    p->mSpecial = 600;
    EXPECT_EQ(land(2000), 500);
    EXPECT_EQ(p->mSpecial, 700);
    EXPECT_EQ(land(5000), 500);
    EXPECT_EQ(p->mSpecial, 750) << "capped";

    p->mSpecialCharge = 1200;
    p->Bail(5, 0);
    EXPECT_EQ(p->mSpecial, 0);
    EXPECT_EQ(p->mSpecialCharge, 0);

    // The drain stops at 0.
    p->mSpecial = 1;
    p->mSpecialCharge = 1;
    p->DoPhysics();
    EXPECT_EQ(p->mSpecial, 0);
    EXPECT_EQ(p->mSpecialCharge, 0);
}

TEST_F(Physics, HorseClockStopsAtTheFirstTrick)
{
    GGame = GAME_HORSE;
    CPelko* p = NewSkater();
    p->StartCombo();
    EXPECT_EQ(p->mEndTime, 100000);
    p->ScoreTrick("KICKFLIP", 100, 0, -1);
    EXPECT_EQ(p->mEndTime, 0);

    // Outside HORSE the clock runs on.
    GGame = GAME_SINGLE;
    CPelko* q = NewSkater();
    q->StartCombo();
    q->ScoreTrick("KICKFLIP", 100, 0, -1);
    EXPECT_EQ(q->mEndTime, 100000);
}

TEST_F(Physics, PracticeComboClearsTheHistory)
{
    CPelko* p = NewSkater();
    p->AddToHistory("KICKFLIP", 0);
    GGame = GAME_SINGLE;
    p->StartCombo();
    EXPECT_EQ(p->mNumHistory, 1);
    GGame = GAME_PRACTICE;
    p->StartCombo();
    EXPECT_EQ(p->mNumHistory, 0);
}

// Trick items are remembered once each; a null item and a 41st are reported
// and never reach the trick objects.
TEST_F(Physics, TrickItemsAreKeptOnceAndBounded)
{
    CPelko* p = NewSkater();
    std::vector<CItem> items(kMaxTrickItems + 1);
    p->AddTrickItem(nullptr);
    EXPECT_EQ(p->mNumTrickItems, 0);
    EXPECT_NE(TestLog().find("Adding NULL pItem to trick item list"), std::string::npos);
    for (int round = 0; round < 2; round++)
        for (int i = 0; i < kMaxTrickItems; i++)
            p->AddTrickItem(&items[i]);
    EXPECT_EQ(p->mNumTrickItems, kMaxTrickItems) << "each item once";
    p->AddTrickItem(&items[kMaxTrickItems]);
    EXPECT_EQ(p->mNumTrickItems, kMaxTrickItems);
    EXPECT_NE(TestLog().find("Ran out of trick items 40"), std::string::npos);
    for (int i = 0; i < kMaxTrickItems; i++)
        EXPECT_EQ(p->mTrickItems[i], &items[i]);
    // A landed combo with a trick hands the list over and empties it.
    p->StartCombo();
    p->ScoreTrick("TRICK", 100, 0, -1);
    p->mComboHasTrick = 1;
    p->LandCombo();
    EXPECT_EQ(p->mNumTrickItems, 0);
}

// ---- Bails -----------------------------------------------------------------

TEST_F(Physics, BailTypeZeroBelowSpeedUsesTypeOne)
{
    struct Case {
        int type;
        int speed;
        int script;
    } cases[] = {
        {0, 0x2D000 - 64, 1}, {0, 0, 1}, {0, 0x2D000, 0}, {0, 0x40000, 0}, {5, 0, 5}, {17, 0x40000, 17},
    };
    for (const Case& c : cases) {
        gBailScripts.clear();
        CPelko* p = NewSkater();
        p->mVel = Speed(c.speed);
        p->StartCombo();
        p->mManual = 1;
        p->mGrinding = 1;
        p->Bail(c.type, 7);
        EXPECT_EQ(gBailScripts, std::vector<int>{c.script}) << c.type << " at " << c.speed;
        EXPECT_EQ(p->mBailing, 1);
        EXPECT_EQ(p->mBailValue, 7);
        EXPECT_EQ(p->mBailCount, 1);
        EXPECT_EQ(p->mPhysicsState, PHYSICS_IN_AIR);
        EXPECT_EQ(p->mManual, 0);
        EXPECT_EQ(p->mGrinding, 0);
        EXPECT_EQ(p->mGravityPercent, 100);
        EXPECT_EQ(p->mComboOpen, 0);
        EXPECT_EQ(p->mPanel.mNumBails, 1) << "the panel dropped the combo";
    }
    // Without a trick file the bail starts no script and does not end.
    GTricks = nullptr;
    gBailScripts.clear();
    CPelko* p = NewSkater();
    p->Bail(0, 0);
    EXPECT_TRUE(gBailScripts.empty());
    EXPECT_EQ(p->mBailing, 1);
}

// Upside down on the ground: the fifth frame on the same face falls over with
// bail type 17 and loses its upward speed; downward speed is kept.
TEST_F(Physics, UpsideDownOnTheGroundFallsOnTheFifthFrame)
{
    for (int vy : {-5000, 3000}) {
        gBailScripts.clear();
        CPelko* p = NewSkater();
        p->mUp.Set(0, 4096, 0);
        p->mVel.Set(0, vy, 0);
        for (int frame = 1; frame <= 5; frame++) {
            p->mSameNormalFrames = frame; // the ground step counts them
            p->DoStatePhysics();
            if (frame < 5) {
                EXPECT_EQ(p->mBailing, 0) << frame;
                EXPECT_EQ(p->mPhysicsState, PHYSICS_ON_GROUND) << frame;
            }
        }
        EXPECT_EQ(p->mBailing, 1);
        EXPECT_EQ(p->mPhysicsState, PHYSICS_IN_AIR);
        EXPECT_EQ(gBailScripts, std::vector<int>{17});
        EXPECT_EQ(p->mVel.vy, vy < 0 ? 0 : vy);
    }
    // Upright or sideways: nothing.
    CPelko* p = NewSkater();
    p->mUp.Set(4096, 0, 0);
    p->mSameNormalFrames = 30;
    p->DoStatePhysics();
    EXPECT_EQ(p->mBailing, 0);
}

TEST_F(Physics, BailControlsHoldTheSkaterDown)
{
    CPelko* p = NewSkater();
    p->mBailing = 1;
    p->mAcc.Set(100, 200, 300);
    p->mVel.Set(8000, -4000, 4000);
    p->mHeavyFriction = 4;
    GClock = 100;
    // Three presses in the last 20 ticks at two distinct times, one older.
    p->mButtonEvents[0] = {11, 1, 90};
    p->mButtonEvents[1] = {9, 1, 90};
    p->mButtonEvents[2] = {10, 1, 95};
    p->mButtonEvents[3] = {12, 1, 70};
    p->BailControls();
    EXPECT_EQ(p->mAcc, CVector(0, 200, 0));
    EXPECT_EQ(p->mVel, CVector(8000 - 2000, 0, 4000 - 1000)) << "no upward speed with bail value 0";
    EXPECT_EQ(p->mAnimSpeed, 0x10000 + 2 * 0x5555 / 3);
}

// ---- The frame step --------------------------------------------------------

// With mFreeze the state step and the velocity integration are skipped, but
// the collision move, grinding and the trigger pass still run.
TEST_F(Physics, FreezeSkipsStateStepAndIntegrationOnly)
{
    std::vector<std::string> calls;
    for (int freeze : {0, 1}) {
        CPelko* p = NewSkater();
        p->mFreeze = int16_t(freeze);
        p->mVel.Set(4096, 0, 0);
        p->mBoostFrames = 1; // an acceleration the integration would add
        gMoveOffset.Set(U, 0, 0);
        calls.clear();
        StandIn_SetRecorder(&calls);
        p->DoPhysics();
        StandIn_SetRecorder(nullptr);
        auto has = [&](const char* name) { return std::find(calls.begin(), calls.end(), name) != calls.end(); };
        EXPECT_EQ(has("CPelko::DoPhysicsOnGround"), !freeze) << freeze;
        EXPECT_TRUE(has("CPelko::MoveTo")) << freeze;
        EXPECT_TRUE(has("CPelko::CheckGrind")) << freeze;
        // The trigger pass ran on the move: its line starts 16 units behind.
        EXPECT_EQ(p->mPos.vx - p->mOldPos.vx, U) << freeze;
        EXPECT_EQ(p->mVel, freeze ? CVector(4096, 0, 0) : CVector(8192, 0, 0)) << freeze;
        EXPECT_EQ(p->mAcc, freeze ? CVector() : CVector(4096, 0, 0)) << freeze;
    }
}

TEST_F(Physics, FrameStepKeepsItsBookkeeping)
{
    CPelko* p = NewSkater();
    p->mPos.Set(10 * U, -30 * U, 5 * U);
    p->mOldPos.Set(9 * U, -30 * U, 5 * U);
    p->mSnapBonus = 7;
    p->mPhysicsState = PHYSICS_IN_AIR;
    p->mGravityPercent = 50;
    GClock = 300;
    p->DoPhysics();
    EXPECT_EQ(p->mSnapBonus, 2);
    EXPECT_EQ(p->mPrevOldPos, CVector(9 * U, -30 * U, 5 * U));
    EXPECT_EQ(p->mGravity, CVector(0, 50 * 13000 / 100, 0));
    EXPECT_EQ(p->mTakeoffTime, 300) << "first airborne frame";
    EXPECT_EQ(p->mMoveDone, 0);
    EXPECT_EQ(p->mLandFactor, 1030 * (p->GetStat(5) * 50 + 10000) / 10000);
    // Landing resets the take-off time, gravity and display rotation.
    p->mPhysicsState = PHYSICS_ON_GROUND;
    p->mDisplayRot[2] = 100;
    p->DoPhysics();
    EXPECT_EQ(p->mTakeoffTime, 0);
    EXPECT_EQ(p->mGravityPercent, 100);
    EXPECT_EQ(p->mDisplayRot[2], 0);
}

TEST_F(Physics, StanceTurnOnR2)
{
    CPelko* p = NewSkater();
    pad.R2.Triggered = 1;
    p->DoStatePhysics();
    EXPECT_EQ(p->mStanceTurn, 1);
    EXPECT_EQ(pad.R2.Triggered, 0) << "the press is taken";
    ASSERT_EQ(gPhysicsSounds.size(), 1u);
    EXPECT_TRUE(gPhysicsSounds[0].id == kSfxStanceTurn1 || gPhysicsSounds[0].id == kSfxStanceTurn2);
    // Not again while it plays, nor while braking, bailing or in a manual.
    pad.R2.Triggered = 1;
    p->DoStatePhysics();
    EXPECT_EQ(pad.R2.Triggered, 1);
}

// Leaving a wallride for the air swaps right and up by the animation and the
// stance; entering invisible ground takes the slope gravity from forward.
TEST_F(Physics, StateChangesTurnTheSkaterAsTheyLeaveTheWall)
{
    const CVector right(4096, 0, 0), up(0, -4096, 0);
    struct Case {
        int anim;
        bool flip;
        CVector wantRight, wantUp;
    } cases[] = {
        {kAnimWallrideRight, false, up, -right},
        {kAnimWallrideRight, true, -up, right},
        {20, false, -up, right},
        {20, true, up, -right},
    };
    for (const Case& c : cases) {
        CPelko* p = NewSkater();
        p->mPhysicsState = PHYSICS_IN_WALLRIDE;
        p->mAnim = uint16_t(c.anim);
        p->mExtraFlags = c.flip ? uint32_t(EXTRAFLAGS_FLIPANIM) : 0u;
        p->mRight = right;
        p->mUp = up;
        p->mForward.Set(0, 0, 4096);
        p->SetPhysicsState(PHYSICS_IN_AIR, __LINE__);
        EXPECT_EQ(p->mRight, c.wantRight) << c.anim << c.flip;
        EXPECT_EQ(p->mUp, c.wantUp) << c.anim << c.flip;
        EXPECT_EQ(p->mPhysicsState, PHYSICS_IN_AIR);
    }
    CPelko* p = NewSkater();
    p->mForward.Set(4096, -2048, 1024);
    p->SetPhysicsState(PHYSICS_ON_INVISIBLE, __LINE__);
    EXPECT_EQ(p->mSlopeGravity, CVector(-13000, -2048 * 13000 / 4096, -1024 * 13000 / 4096));
    // Only on entering.
    p->mForward.Set(0, 4096, 0);
    p->SetPhysicsState(PHYSICS_ON_INVISIBLE, __LINE__);
    EXPECT_EQ(p->mSlopeGravity.vx, -13000);
}

TEST_F(Physics, StickToAirLastsTwentyFiveTicks)
{
    CPelko* p = NewSkater();
    p->mPhysicsState = PHYSICS_IN_AIR_STICK_TO;
    p->mStickToTime = 100;
    GClock = 125;
    p->DoStatePhysics();
    EXPECT_EQ(p->mPhysicsState, PHYSICS_IN_AIR_STICK_TO);
    GClock = 126;
    p->DoStatePhysics();
    EXPECT_EQ(p->mPhysicsState, PHYSICS_IN_AIR);
}

// Open gaps close when the state has one of their cancel bits (everything
// while bailing); gaps that end in a manual or on a rail score there.
TEST_F(Physics, GapsCancelByStateAndScoreInManualsAndOnRails)
{
    SWorldServices hooks;
    hooks.gapRecord = [](int gap, STrigGap* out) {
        static const char* names[] = {"", "GROUND GAP", "AIR GAP", "RAIL GAP", "WALL GAP", "MANUAL GAP"};
        static const uint16_t gapFlags[] = {0, 1, 0x20, 2, 4, 0x10};
        if (gap < 1 || gap > 5)
            return false;
        *out = STrigGap{gapFlags[gap], int16_t(gap), uint16_t(gap * 100), names[gap]};
        return true;
    };
    World_InstallServices(hooks);
    struct Case {
        const char* what;
        EPhysicsState state;
        int manual, bailing;
        std::vector<int> closed; // gap types 1..5 closed
    } cases[] = {
        {"rolling", PHYSICS_ON_GROUND, 0, 0, {1}},           {"in a manual", PHYSICS_ON_GROUND, 1, 0, {5}},
        {"in the air", PHYSICS_IN_AIR, 0, 0, {2}},           {"on invisible ground", PHYSICS_ON_INVISIBLE, 0, 0, {2}},
        {"on a rail", PHYSICS_ON_RAIL, 0, 0, {3}},           {"in a wallride", PHYSICS_IN_WALLRIDE, 0, 0, {4}},
        {"in a hand plant", PHYSICS_IN_HANDPLANT, 0, 0, {}}, {"bailing", PHYSICS_IN_AIR, 0, 1, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        CPelko* p = NewSkater();
        for (int t = 1; t <= 5; t++) {
            p->mOpenGaps[t] = 0x5000 + t;
            p->mOpenGapTypes[t] = t;
        }
        p->mPhysicsState = c.state;
        p->mManual = c.manual;
        p->mBailing = c.bailing;
        p->DoStatePhysics();
        for (int t = 1; t <= 5; t++) {
            const bool closed = std::find(c.closed.begin(), c.closed.end(), t) != c.closed.end();
            EXPECT_EQ(p->mOpenGaps[t] == 0, closed) << c.what << " gap " << t;
        }
    }
    // A rail step with no rail under it leaves the rail with its exit sound.
    gPhysicsSounds.clear();

    CPelko* p = NewSkater();
    p->StartCombo();
    p->mManual = 1;
    p->mManualGap = 5;
    p->mRailGap = 3;
    p->DoStatePhysics();
    std::vector<STrickEntry> stack = Stacked(p);
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_STREQ(stack[0].mpName, "MANUAL GAP");
    EXPECT_EQ(stack[0].mPoints, 500);
    EXPECT_EQ(stack[0].mDecays, 0);
    EXPECT_EQ(stack[0].mKind, 2);
    EXPECT_EQ(WorldEventGaps(EVENT_GAP_ACHIEVED), std::vector<int>{5});
    EXPECT_EQ(SoundIds(), std::vector<int>{kSfxGap});
    EXPECT_EQ(p->mManualGap, 0);
    EXPECT_EQ(p->mRailGap, 0) << "touching the ground drops a pending rail gap";

    p->mPhysicsState = PHYSICS_ON_RAIL;
    p->mRailGap = 3;
    p->DoStatePhysics();
    stack = Stacked(p);
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_STREQ(stack[1].mpName, "RAIL GAP");
    EXPECT_EQ(p->mRailGap, 0);
}

TEST_F(Physics, TweakingALipPastItsAllowanceBails)
{
    CPelko* p = NewSkater();
    const int allowed = (p->GetStat(8) * 67 + 6600) * 3 / 10000;
    p->mTweakLimit = 3;
    p->mBailType = 4;
    p->mVel.Set(0, -9000, 0);
    for (int i = 0; i < allowed; i++)
        p->TweakLip(10);
    EXPECT_EQ(p->mBailing, 0);
    p->TweakLip(10);
    EXPECT_EQ(p->mBailing, 1);
    EXPECT_EQ(p->mVel.vy, 0);
    EXPECT_EQ(gBailScripts, std::vector<int>{4});
}

TEST_F(Physics, DisplayFlipCountsTurnsByBitTwelve)
{
    CPelko* p = NewSkater();
    p->mFlipTurns = 2;
    p->mFlipSpeed = 1024;
    int frames = 0;
    while (p->mFlipTurns != 0 && frames < 100) {
        p->UpdateFlip();
        frames++;
    }
    EXPECT_EQ(frames, 8) << "two turns of 4096 at 1024 a frame";
    EXPECT_EQ(p->mFlipAngle, 0);
    EXPECT_EQ(p->mFlipSpeed, 0);
}

// ---- Braking ---------------------------------------------------------------

// Braking on flat ground slows and stops; on a slope steeper than the flat
// limit it slows but never reaches PHYSICS_STOPPED.
TEST_F(Physics, BrakingStopsOnlyOnFlatGround)
{
    struct Case {
        const char* what;
        int normalY;
        int speed;
        bool stops;
    } cases[] = {
        {"flat, standing", -4096, 0, true},
        {"flat, rolling", -4096, 0x30000, true},
        {"gentle slope within the limit", -2800, 0x20000, true},
        {"steep slope, standing", -2000, 0, false},
        {"steep slope, rolling", -2000, 0x30000, false},
    };
    for (const Case& c : cases) {
        CPelko* p = NewSkater();
        p->mGroundNormal.Set(0, int16_t(c.normalY), 0);
        p->mVel = Speed(c.speed);
        pad.Down.IsDown = 1;
        bool stopped = false;
        for (int frame = 0; frame < 400 && !stopped; frame++) {
            p->Brake();
            stopped = p->mPhysicsState == PHYSICS_STOPPED;
        }
        EXPECT_EQ(stopped, c.stops) << c.what;
        if (stopped) {
            EXPECT_EQ(p->mVel, CVector()) << c.what;
        }
        EXPECT_LE(Physics_Speed(p->mVel), std::max(c.speed, 0)) << c.what;
        // Letting go rolls on.
        pad.Down.IsDown = 0;
        p->Brake();
        EXPECT_EQ(p->mPhysicsState, PHYSICS_ON_GROUND) << c.what;
    }
}

TEST_F(Physics, BrakingSlowsByASixteenthAFrame)
{
    CPelko* p = NewSkater();
    p->mGroundNormal.Set(0, -4096, 0);
    p->mVel.Set(0x40000, 0, -0x20000);
    pad.Down.IsDown = 1;
    p->Brake();
    EXPECT_EQ(p->mVel, CVector(0x40000 - 0x4000, 0, -0x20000 + 0x2000));
    EXPECT_EQ(p->mBrakeMode, 1) << "fast: the long brake animation";
    EXPECT_EQ(p->mPushTimer, 2);
    // The stick brakes by its own amount.
    pad.Down.IsDown = 0;
    p->mStickY = 64;
    p->mVel.Set(0x40000, 0, 0);
    p->Brake();
    EXPECT_EQ(p->mVel.vx, 0x40000 - (4 * 0x40000 / 128));
}

TEST_F(Physics, BrakeIsOffWhileBusy)
{
    CPelko* p = NewSkater();
    p->mPhysicsState = PHYSICS_STOPPED;
    p->mBrakeMode = 4;
    p->mManual = 1;
    pad.Down.IsDown = 1;
    p->Brake();
    EXPECT_EQ(p->mPhysicsState, PHYSICS_ON_GROUND);
    EXPECT_EQ(p->mBrakeMode, 0);
    p->mManual = 0;
    p->mBrakeMode = 9;
    p->Brake();
    EXPECT_NE(TestLog().find("Illegal Brake mode 9"), std::string::npos);
}

// ---- Sounds ----------------------------------------------------------------

TEST_F(Physics, RollingSoundByTerrainAndLevel)
{
    struct Case {
        int terrain, level, id, volume, pitch;
    } cases[] = {
        {0, 0, kSfxRollConcrete, 100, 100},
        {1, 0, kSfxRollTile2, 100, 100},
        {1, 8, kSfxRollTileLevel8, 100, 100},
        {2, 0, kSfxRollWood, 100, 100},
        {3, 0, kSfxRollTerrain3, 100, 100},
        {4, 0, kSfxRollConcrete2, 100, 100},
        {4, 7, kSfxRollConcreteLevel7, 100, 100},
        {5, 0, kSfxRollGrass, 40, 150},
        {6, 0, kSfxRollTerrain6, 100, 100},
        {7, 0, kSfxRollConcrete, 100, 100},
        {8, 0, kSfxRollTile, 100, 100},
        {9, 0, kSfxRollConcrete, 100, 100},
        {10, 0, kSfxRollCorrugatedMetal, 100, 100},
        {11, 0, kSfxRollConcrete, 100, 100},
        {12, 0, kSfxRollMetal, 100, 100},
        {12, 8, kSfxRollMetalLevel8, 100, 100},
        {13, 0, kSfxRollConcrete2, 100, 100},
        {14, 0, kSfxRollTerrain14, 100, 100},
        {15, 0, kSfxRollWood2, 100, 100},
    };
    for (const Case& c : cases) {
        gPhysicsSounds.clear();
        GLevel = c.level;
        CPelko* p = NewSkater();
        p->mTerrain = c.terrain;
        p->UpdateSounds();
        EXPECT_EQ(SoundIds(), std::vector<int>{c.id}) << c.terrain << " on " << c.level;
        EXPECT_EQ(p->mRollVolume, c.volume) << c.terrain;
        EXPECT_EQ(p->mRollPitch, c.pitch) << c.terrain;
        EXPECT_EQ(p->mRollTerrain, c.terrain);
        // Playing on: nothing new; a new terrain restarts it; a bail stops it.
        p->UpdateSounds();
        EXPECT_EQ(gPhysicsSounds.size(), 1u);
        p->mTerrain = (c.terrain + 1) % 16;
        p->UpdateSounds();
        EXPECT_EQ(gPhysicsSounds.size(), 2u);
        p->mBailing = 1;
        p->UpdateSounds();
        EXPECT_EQ(p->mRollSound, 0);
        EXPECT_EQ(gPhysicsSounds.size(), 2u);
    }
}

TEST_F(Physics, GrindLoopByRailTypeAndSparks)
{
    struct Case {
        int type, sparks, id;
    } cases[] = {
        {0, 0, kSfxSlideConcrete}, {0, 1, kSfxGrindConcrete},  {1, 0, kSfxSlideMetal},
        {1, 1, kSfxGrindMetal},    {2, 0, kSfxSlideConcrete2}, {2, 1, kSfxGrindConcrete2},
        {3, 0, kSfxSlideMetal2},   {3, 1, kSfxGrindMetal2},    {4, 0, -1},
    };
    for (const Case& c : cases) {
        gPhysicsSounds.clear();
        CPelko* p = NewSkater();
        p->mPhysicsState = PHYSICS_ON_RAIL;
        p->mRailTypeFound = c.type;
        p->mGrindSparks = c.sparks;
        p->UpdateSounds();
        if (c.id == -1) {
            EXPECT_TRUE(gPhysicsSounds.empty());
            EXPECT_NE(TestLog().find("Unknown rail type"), std::string::npos);
        } else {
            EXPECT_EQ(SoundIds(), std::vector<int>{c.id}) << c.type << "/" << c.sparks;
        }
        p->mPhysicsState = PHYSICS_IN_AIR;
        p->UpdateSounds();
        EXPECT_EQ(p->mGrindSound, 0);
    }
}

// The wind's pitch follows the speed against the top speed, kept within
// 400..1023; a hand plant blows at 300000.
TEST_F(Physics, WindPitchStaysWithinItsRange)
{
    CPelko* probe = NewSkater();
    const int top = (probe->GetStat(3) + 500) * 0x2D000 / 280;
    struct Case {
        EPhysicsState state;
        int speed;
    } cases[] = {
        {PHYSICS_IN_AIR, 0},
        {PHYSICS_IN_AIR, top / 8},
        {PHYSICS_IN_AIR, top / 3},
        {PHYSICS_ON_INVISIBLE, top / 2},
        {PHYSICS_IN_AIR_STICK_TO, top},
        {PHYSICS_IN_AIR, 4 * top},
        {PHYSICS_IN_HANDPLANT, 0},
    };
    for (const Case& c : cases) {
        gPhysicsSounds.clear();
        gPitches.clear();
        CPelko* p = NewSkater();
        p->mPhysicsState = c.state;
        p->mVel = Speed(c.speed & ~63);
        p->UpdateSounds();
        ASSERT_EQ(SoundIds(), std::vector<int>{kSfxWind});
        const int v = c.state == PHYSICS_IN_HANDPLANT ? 300000 : Physics_Speed(p->mVel);
        const int want = std::clamp(int(int16_t(int64_t(v) * 2048 / top)), 400, 1023);
        EXPECT_EQ(p->mSoundPitch, want) << c.speed;
        EXPECT_GE(p->mSoundPitch, 400);
        EXPECT_LE(p->mSoundPitch, 1023);
        EXPECT_EQ(gPitches, std::vector<int>{want});
        const int g = int16_t(int64_t(v) * 200 / (top / 16));
        EXPECT_EQ(p->mSoundVolume, g);
        EXPECT_EQ(gPhysicsSounds[0].volume, short(g * 2 / 3));
        // While playing the volume fades by a 32nd a frame.
        p->UpdateSounds();
        EXPECT_EQ(p->mSoundVolume, g - g / 32);
        p->mPhysicsState = PHYSICS_ON_RAIL;
        p->mRailTypeFound = 0;
        p->UpdateSounds();
        EXPECT_EQ(p->mWindSound, 0);
    }
}

// ---- Speed limit -----------------------------------------------------------

TEST_F(Physics, LimitSpeedAtTheStatTopSpeed)
{
    CPelko* probe = NewSkater();
    const int stat3 = probe->GetStat(3);
    const int top = (stat3 + 500) * 0x2D000 / 280;
    const int fast = (stat3 + 390) * 0x2D000 / 280;
    struct Case {
        const char* what;
        int speed;
    } cases[] = {
        {"twice the top speed", 2 * top},
        {"just above the top speed", top + 4096},
        {"between the fast mark and the top", (fast + top) / 2},
        {"below the fast mark", fast / 2},
        {"slow", 0x8000},
    };
    for (const Case& c : cases) {
        CPelko* p = NewSkater();
        const int v = c.speed & ~63;
        p->mVel.Set(v, 0, -v / 2);
        const int s = Physics_Speed(p->mVel);
        CVector want = p->mVel;
        if (s > top)
            want.Set(int((top >> 12) * int64_t(want.vx) / (s >> 12)), 0,
                     int((top >> 12) * int64_t(want.vz) / (s >> 12)));
        if (s > fast)
            want.Set(want.vx - (want.vx * 100 >> 12), 0, want.vz - (want.vz * 100 >> 12));
        p->LimitSpeed();
        EXPECT_EQ(p->mVel, want) << c.what;
        EXPECT_LE(Physics_Speed(p->mVel), top + 4096) << c.what;
    }
}

// With autokick off the skater rolls to a stop; in HORSE the option is that
// of the player whose turn it is.
TEST_F(Physics, AutokickOffRollsToAStop)
{
    static std::vector<int> asked;
    asked.clear();
    SWorldServices hooks;
    hooks.autokickOn = [](int player) {
        asked.push_back(player);
        return false;
    };
    World_InstallServices(hooks);
    struct Case {
        int vx;
        int want;
    } cases[] = {
        {0x20000, 0x20000},                      // fast enough: untouched
        {0x8000, 0x8000 - 0x8000 / 32},          // a 32nd
        {4096, (4096 - 128) - (4096 - 128) / 4}, // a 32nd, then a quarter
        {64, 47},                                // not small enough to vanish
        {16, 0},                                 // 12 after both: it vanishes
    };
    for (const Case& c : cases) {
        CPelko* p = NewSkater();
        p->mPadNumber = 1;
        p->mVel.Set(c.vx, 0, 0);
        p->LimitSpeed();
        EXPECT_EQ(p->mVel.vx, c.want) << c.vx;
    }
    EXPECT_EQ(asked.back(), 1);
    GGame = GAME_HORSE;
    GHorsePlayer = 0;
    NewSkater()->LimitSpeed();
    EXPECT_EQ(asked.back(), 0);
}

// ---- End of the run --------------------------------------------------------

TEST_F(Physics, RunClockByGameAndLevel)
{
    SWorldServices hooks;
    hooks.contestLevel = [] { return LevelTable[GLevel].Competition != 0; };
    World_InstallServices(hooks);
    struct Case {
        const char* what;
        int game;
        int level;
        int ticks;
    } cases[] = {
        {"single session", GAME_SINGLE, 0, 7230},
        {"career contest level", GAME_CAREER, 0, 3630},
        {"career on a level without a contest", GAME_CAREER, 1, 7230},
        {"HORSE", GAME_HORSE, 0, 630},
    };
    for (const Case& c : cases) {
        GGame = c.game;
        GLevel = c.level;
        GClock = 500;
        for (CPelko* old : skaters)
            delete old;
        skaters.clear();
        CPelko* p = new CPelko();
        skaters.push_back(p);
        EXPECT_EQ(p->mEndTime, c.ticks) << c.what;
    }
}

TEST_F(Physics, RunEndsWhenTheClockRunsOut)
{
    static int endRuns;
    endRuns = 0;
    SWorldServices hooks;
    hooks.endRun = [] { endRuns++; };
    hooks.contestLevel = [] { return true; };
    World_InstallServices(hooks);
    struct Case {
        const char* what;
        int game;
        int autoTest;
        int liveForever;
        int endOfRun;
        int endTime;
        int endRun;
        int endCode;
        std::vector<int> sounds;
    } cases[] = {
        {"time left", GAME_SINGLE, 0, 0, 0, 1000, 0, ENDCODE_NONE, {}},
        {"exactly on time", GAME_SINGLE, 0, 0, 0, 900, 0, ENDCODE_NONE, {}},
        {"over", GAME_SINGLE, 0, 0, 0, 899, 1, ENDCODE_NONE, {}},
        {"over in a career contest", GAME_CAREER, 0, 0, 0, 899, 1, ENDCODE_NONE, {kSfxContestBuzzer}},
        {"already ending", GAME_SINGLE, 0, 0, 1, 899, 0, ENDCODE_NONE, {}},
        {"free skate never ends", GAME_PRACTICE, 0, 0, 0, 1, 0, ENDCODE_NONE, {}},
        {"automatic test run", GAME_SINGLE, 1, 0, 0, 899, 0, ENDCODE_PLAYERQUIT, {}},
        {"live forever reads the end time itself", GAME_SINGLE, 0, 1, 0, 899, 0, ENDCODE_NONE, {}},
        {"live forever with a negative end time", GAME_SINGLE, 0, 1, 0, -1, 1, ENDCODE_NONE, {}},
    };
    for (const Case& c : cases) {
        endRuns = 0;
        gPhysicsSounds.clear();
        EndCode = ENDCODE_NONE;
        GGame = c.game;
        GAutoTest = c.autoTest;
        LiveForever = uint8_t(c.liveForever);
        GEndOfRun = c.endOfRun;
        GClock = 900;
        CPelko* p = NewSkater();
        GSkater[0] = p;
        p->mEndTime = c.endTime;
        p->CheckEndOfRun();
        EXPECT_EQ(endRuns, c.endRun) << c.what;
        EXPECT_EQ(EndCode, c.endCode) << c.what;
        EXPECT_EQ(SoundIds(), c.sounds) << c.what;
        GSkater[0] = nullptr;
    }
}

// The end countdown with two skaters moves only in frames where both are
// settled (on the ground without a manual, or stopped), and holds at 1 while
// landed points still count into a score.
TEST_F(Physics, EndCountdownWaitsForBothSkaters)
{
    CPelko* a = NewSkater();
    CPelko* b = NewSkater();
    GSkater[0] = a;
    GSkater[1] = b;
    GNumberOfPlayers = 2;
    GGame = GAME_SINGLE;
    Main_EndRun();
    ASSERT_EQ(GEndOfRun, 1);
    ASSERT_EQ(GEndRunCountdown, 80);
    struct Frame {
        EPhysicsState a;
        int manualA;
        EPhysicsState b;
        int countdown;
    } frames[] = {
        {PHYSICS_ON_GROUND, 0, PHYSICS_ON_GROUND, 79}, {PHYSICS_IN_AIR, 0, PHYSICS_ON_GROUND, 79},
        {PHYSICS_ON_GROUND, 1, PHYSICS_ON_GROUND, 79}, {PHYSICS_ON_GROUND, 0, PHYSICS_ON_RAIL, 79},
        {PHYSICS_STOPPED, 0, PHYSICS_ON_GROUND, 78},   {PHYSICS_STOPPED, 0, PHYSICS_STOPPED, 77},
    };
    for (const Frame& f : frames) {
        a->mPhysicsState = f.a;
        a->mManual = f.manualA;
        b->mPhysicsState = f.b;
        Main_CheckEndOfRun();
        EXPECT_EQ(GEndRunCountdown, f.countdown) << f.a << "/" << f.manualA << "/" << f.b;
    }
    a->mPhysicsState = b->mPhysicsState = PHYSICS_ON_GROUND;
    b->mPanel.mLandedTotal = 500;
    GEndRunCountdown = 1;
    for (int frame = 0; frame < 3; frame++) {
        Main_CheckEndOfRun();
        EXPECT_EQ(GEndRunCountdown, 1);
        EXPECT_EQ(GEndRunSpin, 0);
        EXPECT_EQ(GEndOfRun, 1);
    }
    b->mPanel.mLandedTotal = 0;
    Main_CheckEndOfRun();
    EXPECT_EQ(GEndOfRun, 0);
    GSkater[0] = GSkater[1] = nullptr;
}

// ---- Helpers ---------------------------------------------------------------

TEST(PhysicsHelpers, LineIntersectNeverDividesOnParallelLines)
{
    TempDir dir;
    ResetScope reset;
    StartTestLog();
    struct Case {
        int l[8];
        int ok, x, z;
    } cases[] = {
        {{0, 0, 10, 10, 0, 10, 10, 0}, 1, 5, 5},     {{0, 0, 10, 0, 5, -5, 5, 5}, 1, 5, 0},
        {{0, 0, 10, 0, 0, 5, 10, 5}, 0, -1, -1},     // parallel
        {{0, 0, 10, 10, 20, 20, 30, 30}, 0, -1, -1}, // the same line
        {{3, 3, 3, 3, 0, 0, 5, 5}, 0, -1, -1},       // a point, no direction
    };
    for (const Case& c : cases) {
        int x = -1, z = -1;
        EXPECT_EQ(Physics_LineIntersect(c.l[0], c.l[1], c.l[2], c.l[3], c.l[4], c.l[5], c.l[6], c.l[7], &x, &z), c.ok);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(z, c.z);
    }
    const std::string log = TestLog();
    size_t n = 0;
    for (size_t at = log.find("Zero\n"); at != std::string::npos; at = log.find("Zero\n", at + 1))
        n++;
    EXPECT_EQ(n, 3u);
}

TEST(PhysicsHelpers, SpreadPingPongAndSide)
{
    TempDir dir;
    ResetScope reset;
    struct SpreadCase {
        int value, target, want;
    } spreads[] = {{0, 0, 0}, {0, 3, 1}, {0, 4, 3}, {0, 12, 3}, {0, 13, 5}, {10, 0, 7}, {20, 0, 15}, {10, 8, 9}};
    for (const SpreadCase& c : spreads)
        EXPECT_EQ(Physics_Spread(c.value, c.target), c.want) << c.value << "->" << c.target;

    // 10..20 at 6 a second: t = clock / 10, rising 10 steps, then falling.
    struct PingCase {
        int clock, want;
    } pings[] = {{0, 10}, {50, 15}, {100, 20}, {110, 19}, {190, 11}, {200, 10}, {210, 11}};
    for (const PingCase& c : pings) {
        GClock = c.clock;
        EXPECT_EQ(Physics_PingPong(10, 20, 6), c.want) << c.clock;
    }

    EXPECT_GT(Physics_SignedDistance(0, 0, 10, 0, 5, 5), 0);
    EXPECT_LT(Physics_SignedDistance(0, 0, 10, 0, 5, -5), 0);
    EXPECT_EQ(Physics_SignedDistance(0, 0, 10, 0, 7, 0), 0);
}

TEST(PhysicsHelpers, ComponentRemovalAndProjection)
{
    TempDir dir;
    ResetScope reset;
    CVector v(4096, 2048, 1000);
    // Along y (packed: x in the low half, y in the high half).
    Physics_RemoveComponent(&v, int32_t(uint32_t(4096) << 16), 0);
    EXPECT_EQ(v, CVector(4096, 0, 1000));
    CVector w(-300, 0, 700);
    Physics_RemoveComponent(&w, 0xFFFF & -4096, 0);
    EXPECT_EQ(w, CVector(0, 0, 700));

    const CVector src(3 * 4096, 4 * 4096, 0);
    const CVector dir2(0, 4096, 0);
    CVector out;
    Physics_ProjectKeepLength(&src, &dir2, &out);
    EXPECT_EQ(out, CVector(5 * 4096, 0, 0)) << "sideways at the source's length";
    const CVector along(0, 4 * 4096, 0);
    Physics_ProjectKeepLength(&along, &dir2, &out);
    EXPECT_EQ(out, CVector()) << "nothing left to scale";
}

} // namespace
