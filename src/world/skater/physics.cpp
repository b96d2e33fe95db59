/*
 * Steps one skater through a frame: rotation, pushing, jumping and braking first, then the physics
 * of his current state, then collision, grinding, triggers and the velocity for the next frame.
 * DoPhysics runs that sequence and DoStatePhysics picks the step for the state, going through the
 * replaceable SRideSteps table where the step has an entry. State changes here go through
 * SetPhysicsState, which writes mRight, mUp and mForward back to the matrix, so those vectors must
 * be current before a change. A combo runs from StartCombo through ScoreTrick to LandCombo or
 * DropCombo. Positions and velocities are fixed point with 4096 as 1.0, and y grows downwards, so
 * upward motion has a negative vy.
 */
#include "world/skater/physics.h"

#include <climits>
#include <cstdlib>

#include "platform/reset.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "runtime/matrix.h"
#include "pc/pad.h"
#include "base/sfx.h"
#include "base/utils.h"
#include "world/objects/trig.h"
#include "pc/d3dtimer.h"
#include "pc/netgame.h"
#include "world/skater/panel.h"
#include "world/skater/pelko.h"
#include "world/skater/skateranims.h"
#include "world/skater/skatersounds.h"
#include "world/skater/trick.h"
#include "world/skater/trickob.h"
#include "world/skater/trickscript.h"
#include "world/m3dcolij.h"
#include "world/m3dutils.h"
#include "world/m3dzone.h"
#include "world/spool.h"
#include "world/services.h"
#include "world/events.h"
#include "world/skater/netskater.h"

SPhysicsState gPhysics;

// These names are references into gPhysics, so a write through either reaches the same storage.
// Resetting gPhysics by assignment keeps them valid, because the object itself stays where it is.
CVector& PhysicsWorldUp = gPhysics.PhysicsWorldUp;
CVector& PhysicsPlatformDown = gPhysics.PhysicsPlatformDown;
int32_t& FaceIsVert = gPhysics.FaceIsVert;
int32_t& FaceNotWall = gPhysics.FaceNotWall;
int32_t& FaceWallridable = gPhysics.FaceWallridable;
int32_t& FaceSolidVert = gPhysics.FaceSolidVert;
int32_t& FaceTerrain = gPhysics.FaceTerrain;

namespace {

// The entries are matched to the fields of SRideSteps by position, so a step added or moved there
// must be added or moved here too. The lambdas capture nothing, which lets them serve as plain
// function pointers in a constant.
constexpr SRideSteps kRealRideSteps{
    [](CPelko* p) { p->UpdateRotation(); },
    [](CPelko* p) { p->Push(); },
    [](CPelko* p) { p->DoJumps(); },
    [](CPelko* p) { p->DoPhysicsOnGround(); },
    [](CPelko* p) { p->UpdateManualBalance(); },
    [](CPelko* p) { p->DoPhysicsInAir(); },
    [](CPelko* p) { p->DoPhysicsWallride(); },
    [](CPelko* p) { p->DoPhysicsFootplant(); },
    [](CPelko* p) { p->DoPhysicsHandplant(); },
    [](CPelko* p, int x, int y, int z) { p->MoveTo(x, y, z); },
    [](CPelko* p, CSVector normal, int angle) { p->BounceOffWall(normal, angle); },
    [](CPelko* p, int side, int distance, int bounce) { return p->SideProbe(side, distance, bounce); },
};

// What only this module reads, as at program start.
struct State {
    SRideSteps rideSteps = kRealRideSteps;
};
State gState;

const SRideSteps& Steps() { return gState.rideSteps; }

constexpr int kTopSpeedUnit = 0x2D000; // 45 units, scaled per stat point by / 280

// Frame of the bail animation at which each skater hits the ground (-1 never).
int BailImpactFrame(int skater)
{
    if (skater == 0)
        return 19;
    if (skater == 1)
        return -1;
    if (skater >= 2 && skater <= 10)
        return 17;
    return 0;
}

// PHYSICS_ON_INVISIBLE counts as airborne here although DoStatePhysics drives it with the ground
// step, so gap cancelling, wind sound and takeoff time treat it as a jump.
bool Airborne(EPhysicsState s)
{
    return s == PHYSICS_IN_AIR || s == PHYSICS_ON_INVISIBLE || s == PHYSICS_IN_AIR_STICK_TO;
}

int Dot(const CVector& a, const CVector& b) { return ZKSTUB_DotProduct(&a.vx, &b.vx); }

// a x b through the co-processor's outer product (4096 = 1.0).
CVector Cross(const CVector& a, const CVector& b)
{
    CVector out;
    gte_OuterProduct12(&a, &b, &out);
    return out;
}

// The limit in fixed point: a stat of 60 gives 560 * 0x2D000 / 280 = 368640, which is 90 units.
int TopSpeed(CPelko* p) { return (p->GetStat(3) + 500) * kTopSpeedUnit / 280; }

int Play(int id) { return SFX_PlayX(id, 0x2000, 0); }

// A handle of 0 means nothing is playing. Zeroing it after the stop lets UpdateSounds call this
// every frame and restart the loop later.
void StopLoop(int32_t* handle)
{
    if (*handle != 0)
        SFX_Stop(*handle);
    *handle = 0;
}

// On an unknown gap the outputs are already set to zero flags, zero score and an empty name, so a
// caller may read them whatever is returned.
bool GapLookup(int gap, int* flags, int* score, const char** name)
{
    *flags = 0;
    *score = 0;
    *name = "";
    STrigGap g;
    if (!WorldServices().gapRecord(gap, &g))
        return false;
    *flags = g.flags;
    *score = g.score;
    *name = g.name;
    return true;
}

bool HitSomething(const SCollisionLine& l) { return l.pHitItem != nullptr; }

} // namespace

// In GAME_HORSE the setting is read for GHorsePlayer, since the pad number does not tell whose
// setting applies there.
int Physics_AutokickOn(const CPelko* skater)
{
    const int player = GGame == GAME_HORSE ? GHorsePlayer : skater->mPadNumber;
    return WorldServices().autokickOn(player) ? 1 : 0;
}

// With 12 fraction bits in the dot product, the root has only 6, and the shift by 6 brings it back
// to 4096 = 1.0. The result is therefore a multiple of 64. A sum of zero or below returns 0
// without taking a root.
int Physics_Speed(const CVector& vel)
{
    const int d = Dot(vel, vel);
    return d > 0 ? ZKSTUB_SquareRoot(d) << 6 : 0;
}

// ---- Helpers of the state steps -------------------------------------------

void Physics_ReadFaceFlags(const SCollisionLine* line)
{
    // With no face on the line, the flags keep the values of the last face read.
    const SFace* f = line->pHitFace;
    if (f == nullptr)
        return;
    const uint32_t w = Face_Word3(f);
    // FaceIsVert is 0x40 or 0 and FaceSolidVert below is 0x80 or 0, so test them for non-zero and
    // not against 1. FaceNotWall and FaceWallridable are inverted: they are true when their bit is
    // clear.
    FaceIsVert = (w & 0x400000) ? 0x40 : 0;
    FaceNotWall = (w & 0x1000000) == 0;
    FaceWallridable = (w & 0x800000) == 0;
    FaceSolidVert = int32_t(f->FlagsLength & 0x80);
    // Four bits, so the terrain is 0 to 15, the range that RollSound covers.
    FaceTerrain = int32_t((w >> 25) & 15);
}

// A triangle wave driven by GClock, with no state of its own. The value moves one step every 60 /
// rate ticks; a rate of zero, below zero or above 60, or an empty range, gives low.
int Physics_PingPong(int low, int high, int rate)
{
    const int span = high - low;
    const int step = rate > 0 ? 60 / rate : 0;
    if (span <= 0 || step <= 0)
        return low;
    const int t = GClock / step;
    // One cycle goes up and back down in 2 * span steps. With low 0 and high 4, t = 5 gives m = 5,
    // past the top, so the result is 8 - 5 = 3.
    const int m = t % (2 * span);
    return m > span ? low + 2 * span - m : low + m;
}

// Takes out the part of v that lies along a direction. The direction must have length 4096, or too
// much or too little is removed. Its x sits in the low half of xy and its y in the high half, both
// signed 16 bit; z comes separately.
void Physics_RemoveComponent(CVector* v, int32_t xy, int32_t z)
{
    const CVector d(int16_t(xy & 0xFFFF), int16_t(uint32_t(xy) >> 16), z);
    const int k = Dot(*v, d);
    // The product of two fixed-point values can exceed 32 bits, so it is formed in 64 and then
    // shifted back.
    v->vx -= int32_t(int64_t(k) * d.vx >> 12);
    v->vy -= int32_t(int64_t(k) * d.vy >> 12);
    v->vz -= int32_t(int64_t(k) * d.vz >> 12);
}

// Flattens source onto the plane across direction, then stretches the result to the length source
// had, so that a change of surface turns the motion without slowing it. The result is built in a
// local and stored last, so out may be the same vector as source.
void Physics_ProjectKeepLength(const CVector* source, const CVector* direction, CVector* out)
{
    const int k = Dot(*source, *direction);
    CVector r(source->vx - int32_t(int64_t(k) * direction->vx >> 12),
              source->vy - int32_t(int64_t(k) * direction->vy >> 12),
              source->vz - int32_t(int64_t(k) * direction->vz >> 12));
    const int64_t len = int64_t(Physics_Speed(r));
    // If source runs straight along direction, nothing is left to stretch, and skipping the
    // scaling avoids a division by zero.
    if (len != 0) {
        const int64_t want = Physics_Speed(*source);
        r.Set(int32_t(r.vx * want / len), int32_t(r.vy * want / len), int32_t(r.vz * want / len));
    }
    *out = r;
}

// Moves value towards target by a step that shrinks as the gap closes and is never larger than the
// gap, so it cannot overshoot. From 0 to 20 it goes 5, 10, 13, 16, 19, 20.
int Physics_Spread(int value, int target)
{
    const int d = std::abs(target - value);
    if (d == 0)
        return value;
    const int step = d < 4 ? 1 : d < 13 ? 3 : 5;
    return value < target ? value + step : value - step;
}

// This is the cross product of a-b with a-p: the distance of p from the line multiplied by the
// length of a-b, so compare its sign or values for the same line. For a = (0,0), b = (10,0), p =
// (0,5) it is 50, which is 5 * 10. The 64-bit result is clamped to fit an int.
int Physics_SignedDistance(int ax, int az, int bx, int bz, int px, int pz)
{
    const int64_t v = int64_t(bx - ax) * (pz - az) - int64_t(bz - az) * (px - ax);
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v);
}

// Intersects the infinite lines through a-b and c-d; the point may lie outside both segments. On a
// return of 0 the outputs are left untouched.
int Physics_LineIntersect(int ax, int az, int bx, int bz, int cx, int cz, int dx, int dz, int* outX, int* outZ)
{
    const int64_t rx = bx - ax, rz = bz - az;
    const int64_t sx = dx - cx, sz = dz - cz;
    const int64_t den = rx * sz - rz * sx;
    if (den == 0) {
        // Parallel (or degenerate) lines meet nowhere: no division.
        DEBUG_printf("Zero\n");
        return 0;
    }
    // num / den is how far along a-b the crossing lies. For (0,0)-(10,0) and (5,-5)-(5,5), num is
    // 50 and den 100, giving x = 0 + 10 * 50 / 100 = 5. Multiplying before dividing keeps the
    // fraction.
    const int64_t num = int64_t(cx - ax) * sz - int64_t(cz - az) * sx;
    *outX = int(ax + rx * num / den);
    *outZ = int(az + rz * num / den);
    return 1;
}

// ---- The frame step -------------------------------------------------------

void CPelko::DoPhysics()
{
    mDust.Update(this);
    mBlood.Update(this);
    PhysicsWorldUp.Set(0, -4096, 0);

    // Gravity is rebuilt from its percentage each frame, 13000 at 100 percent, so a change made to
    // mGravity elsewhere does not last. On PHYSICS_ON_INVISIBLE each point of stat 1 takes off a
    // quarter of a percent: 10 points give 12675.
    mGravity.Set(0, mGravityPercent * 13000 / 100, 0);
    if (mPhysicsState == PHYSICS_ON_INVISIBLE)
        mGravity.vy = mGravity.vy * (10000 - GetStat(1) * 25) / 10000;
    mLandFactor = 1030 * (GetStat(5) * 50 + 10000) / 10000;

    mSnapBonus = mSnapBonus > 5 ? mSnapBonus - 5 : 0;
    mSpecialCharge = mSpecialCharge > 2 ? mSpecialCharge - 2 : 0;
    mSpecial = mSpecial > 2 ? mSpecial - 2 : 0;

    // Up counts as held only without left or right and with the stick near its middle.
    // mUpHeldSince keeps the tick at which the hold began, and a sideways press restarts it.
    const bool up = mpPad != nullptr && (mpPad->Up.IsDown || mStickY < -40);
    const bool side = mpPad != nullptr && (mpPad->Left.IsDown || mpPad->Right.IsDown);
    if (up && !side && std::abs(mStickX) < 50) {
        if (mUpHeldSince == 0)
            mUpHeldSince = GClock;
    } else {
        mUpHeldSince = 0;
    }

    mStartVel = mVel;
    CollidePhysicsStarted = 1;
    CollideSkaterLine = 0;

    SetPanelPlayer(0);
    CheckEndOfRun();
    UpdateFlip();
    // The vectors must be refreshed from the matrix before the steps below, because
    // SetPhysicsState copies them back and would otherwise write stale ones.
    MatrixToVectors();
    Steps().updateRotation(this);

    if (mPhysicsState != PHYSICS_IN_AIR)
        mpLastCarHit = nullptr;
    mAcc.Set(0, 0, 0);

    Steps().push(this);
    Steps().doJumps(this);
    // A wallride animation that has ended after the skater left the wall is replaced by one that
    // suits where he is now.
    if (mPhysicsState != PHYSICS_IN_WALLRIDE && mAnimFinished &&
        (mAnim == kAnimWallrideRight || mAnim == kAnimWallrideLeft))
        PlayAnim(mPhysicsState == PHYSICS_ON_GROUND ? kAnimRoll : kAnimAir, __LINE__);

    ProcessTrickInput();
    Brake();
    if (mAnimFinished && (mAnim == kAnimEndsLikeHitWall || mAnim == kAnimHitWall)) {
        if (mCrouching)
            PlayAnimPingPong(kAnimCrouch, 19, 26, 19, __LINE__);
        else
            PlayAnim(kAnimRoll, __LINE__);
    }

    // Taken after the jump step and before the state step, so LandCombo can tell which state the
    // skater landed from.
    mLastPhysicsState = mPhysicsState;
    mOldMatrix = mMatrix;
    mPrevOldPos = mOldPos;
    // From here the two positions must agree until the state step moves the skater. The asserts
    // check it, and Physics_ProbeGround moves both together when it corrects him.
    mOldPos = mPos;

    UpdateSounds();
    ASSERT_HERE(mPos == mOldPos, "mOldPos incorrect before main loop");

    const int stat3 = GetStat(3);
    // Crouching sets the higher push speed at once. After standing up it falls by one a frame
    // until it reaches the upright value: for a stat of 60, from 45 units down to about 37.
    if (mCrouching) {
        mPushSpeed = (stat3 + 220) * 4096 * 45 / 280;
    } else if (mPushSpeed > (stat3 + 170) * 4096 * 45 / 280) {
        mPushSpeed -= 1;
    }

    if (mBoostFrames != 0) {
        const int s = Physics_Speed(mVel);
        // Dividing the velocity by its speed in whole units gives a push of about 1.0 along the
        // direction of travel. Below 4096 that divisor would be 0.
        if (s >= 4096)
            mAcc += mVel / (s >> 12);
        mBoostFrames -= 1;
    }

    Physics_ProbeGround(this, mPos, "restart at start of main physics loop");
    // Recorded after the probe, since the probe itself falls back on the position saved the frame
    // before.
    mSafePos = mPos;
    ASSERT_HERE(mPos == mOldPos, "mOldPos incorrect after UberFrig");

    if (!mBailing) {
        BoardOn();
    } else {
        const int impact = BailImpactFrame(mSkater);
        if (impact >= 0 && mAnim == kAnimBailImpact && FrameReached(kAnimBailImpact, impact)) {
            StartBloodSplat(0, 50);
            mDust.Start(mTerrain, DUST_BAIL);
        }
    }

    mRailFrames += 1;

    if (!mFreeze) {
        DoStatePhysics();
        BailControls();
    }

    // The balance values are cleared on the ground outside a manual, so that the next manual
    // starts level.
    if (mPhysicsState != PHYSICS_ON_GROUND) {
        mManual = 0;
    } else if (!mManual) {
        mManualFrames = mBalanceSpeed = mBalance = mBalanceKick = 0;
    }

    if (GGame == GAME_TAG && WorldServices().tagRunning()) {
        WorldServices().tagUpdate();
    } else {
        CollideWithOtherPlayer();
    }

    if (mPhysicsState == PHYSICS_ON_GROUND || mPhysicsState == PHYSICS_STOPPED) {
        CollideSkaterLine = 1;
        // A skater tilted off the vertical may have his head in a wall or ceiling. A line of 60
        // units along his up vector finds that out, and on a hit he is stood upright and bounced
        // off.
        if (mUp.vx != 0 || mUp.vz != 0) {
            SCollisionLine l{};
            l.Start = mPos;
            l.End = mPos + mUp * 60;
            M3dColij_SetupLine(&l);
            M3dZone_CollideLine(&l, 1);
            if (HitSomething(l)) {
                mUp.Set(0, -4096, 0);
                M3dUtils_Normalize(&mForward);
                // Forward still follows the old tilt. Taking right from it and the new up, then
                // forward again from up and right, makes the three perpendicular before they go to
                // the matrix.
                mRight = Cross(mForward, mUp);
                M3dUtils_Normalize(&mRight);
                mForward = Cross(mUp, mRight);
                CopyMatrixFromVectors();
                Steps().bounceOffWall(this, CSVector(l.HitNormal[0], l.HitNormal[1], l.HitNormal[2]), 512);
                mSameNormalFrames = 0;
            }
        }
        int lean = 0;
        if (mAnim == kAnimLeanLeft || mAnim == kAnimLeanRight)
            lean = 22;
        else if (mAnim == kAnimCrouchLeanLeft || mAnim == kAnimCrouchLeanRight)
            lean = 12;
        if (mLean != 0 && lean != 0) {
            if (mLean < 0)
                lean = -lean;
            // The reach of the leaning body grows with the animation: frame 11 of 22 reaches 45
            // units. The sign of lean picks the side.
            const int reach = mFrame * 90 / lean;
            SCollisionLine l{};
            l.Start = mPos + mUp * 100;
            l.End = l.Start - mRight * reach;
            M3dColij_SetupLine(&l);
            M3dZone_CheckLine(&l, 1);
            if (HitSomething(l)) {
                // Holds the lean at the frame whose reach just touches the wall: a wall at 30
                // units gives frame 30 * 22 / 90 = 7. Closer than 60 units, the skater is also
                // moved 2 units along the wall's normal.
                mFrame = int16_t(std::abs(l.NearestDist * lean / 90));
                if (l.NearestDist < 60) {
                    mPos.vx += l.HitNormal[0] * 2;
                    mPos.vy += l.HitNormal[1] * 2;
                    mPos.vz += l.HitNormal[2] * 2;
                }
            }
        }
        CollideSkaterLine = 0;
    }

    if (!mGrinding && mPhysicsState != PHYSICS_IN_HANDPLANT) {
        // The state step has only proposed a position. Starting again from mOldPos lets MoveTo
        // cover the whole way there. Grinding and handplants keep the position their own step set.
        const CVector target = mPos;
        mPos = mOldPos;
        Steps().moveTo(this, target.vx, target.vy, target.vz);
    }
    if (mPhysicsState != PHYSICS_IN_HANDPLANT)
        CheckGrind();

    if (mPhysicsState == PHYSICS_IN_AIR) {
        const int dy = mPos.vy - mOldPos.vy;
        // Only downward movement adds up, so rising again in the same flight does not shorten the
        // fall. A frame in any state but PHYSICS_IN_AIR starts it over.
        if (dy > 0)
            mFallDistance += dy;
    } else {
        mFallDistance = 0;
    }

    TouchTriggers();

    if (Airborne(mPhysicsState)) {
        if (mTakeoffTime == 0)
            mTakeoffTime = GClock;
    } else {
        mTakeoffTime = 0;
        mGravityPercent = 100;
        mDisplayRot[0] = mDisplayRot[1] = mDisplayRot[2] = 0;
    }

    // Up within about 22 degrees of vertical counts as upright.
    if (mUp.vy < -3800) {
        mUprightTime = GameVblanks.load();
        mUprightY = mPos.vy;
    }
    if (mPhysicsState == PHYSICS_ON_GROUND)
        mGroundY = mPos.vy;

    if (!mFreeze) {
        // TimeScale is a fraction of 256, so 256 applies the full acceleration. The speed limits
        // follow at once, so the next frame starts from a limited velocity.
        mVel += (mAcc * TimeScale) >> 8;
        LimitSpeed();
    } else {
        mAcc.Set(0, 0, 0);
    }

    // Runs last, so that it sees the state in which the frame ended.
    NollieToggle();
    mMoveDone = 0;
}

// Runs the step of the current state, after cancelling open gaps the state rules out and scoring
// gaps that are due. A step may change mPhysicsState, so code after a step tests it again.
void CPelko::DoStatePhysics()
{
    // Open gaps the current state cancels.
    int mask = 0;
    // Bailing comes first because its mask cancels a gap with any of the low 16 flags set,
    // whatever the state. A manual has its own bit, so a gap may forbid plain rolling and still
    // allow a manual.
    if (mBailing)
        mask = 0xFFFF;
    else if (mPhysicsState == PHYSICS_ON_GROUND)
        mask = mManual ? 0x10 : 1;
    else if (Airborne(mPhysicsState))
        mask = 0x20;
    else if (mPhysicsState == PHYSICS_ON_RAIL)
        mask = 2;
    else if (mPhysicsState == PHYSICS_IN_WALLRIDE)
        mask = 4;
    for (int i = 0; i < kMaxOpenGaps; i++) {
        int flags, score;
        const char* name;
        if (mOpenGaps[i] != 0 && GapLookup(mOpenGapTypes[i], &flags, &score, &name) && (flags & mask) != 0)
            mOpenGaps[i] = 0;
    }

    // Gaps that complete in a manual or on a rail score now.
    auto scoreGap = [this](int gap, int node) {
        int flags, score;
        const char* name;
        // The score is passed as a negative number; ScoreTrick scores its absolute value and hands
        // the sign to the panel as a flag. The event, the links and the sound follow even when the
        // lookup finds no record.
        if (GapLookup(gap, &flags, &score, &name))
            ScoreTrick(name, -score, 2, -1);
        SWorldEvent e;
        e.type = EVENT_GAP_ACHIEVED;
        e.skater = this;
        e.gap = gap;
        Events_Post(e);
        if (const uint16_t* links = Trig_GetLinksPointer(node))
            Trig_PulseLinks(links);
        Play(kSfxGap);
    };
    if (mPhysicsState == PHYSICS_ON_GROUND) {
        if (mManual && mManualGap)
            scoreGap(mManualGap, mManualGapNode);
        // Touching the ground without a manual forfeits a waiting manual gap, and any touch of the
        // ground forfeits a waiting rail gap.
        mManualGap = 0;
        mRailGap = 0;
    }
    if (mPhysicsState == PHYSICS_ON_RAIL && mRailGap) {
        scoreGap(mRailGap, mRailGapNode);
        mRailGap = 0;
    }

    switch (mPhysicsState) {
    case PHYSICS_ON_GROUND:
        mGrindBalance = mGrindBalanceSpeed = mRailFrames = mLastRail = 0;
        if (mBrakeMode == 0 && !mBailing && !mManual && !mStanceTurn && mpPad != nullptr && mpPad->R2.Triggered) {
            // The press is used up here so that it cannot start a second turn.
            mpPad->R2.Triggered = 0;
            Play(Utils_Random(2) ? kSfxStanceTurn2 : kSfxStanceTurn1);
            PlayAnim(kAnimStanceTurn, __LINE__);
            mStanceTurn = 1;
            mManual = 0;
            mBoardOffset = 0;
        }
        Steps().doPhysicsOnGround(this);
        Steps().updateManualBalance(this);
        Unwedge();
        // Upside down on the ground for a while: fall over.
        if (mPhysicsState == PHYSICS_ON_GROUND && mUp.vy > 0 && mSameNormalFrames > 4) {
            // Any upward speed is removed before the bail, so he drops instead of rising.
            SetPhysicsState(PHYSICS_IN_AIR, __LINE__);
            if (mVel.vy < 0)
                mVel.vy = 0;
            Bail(17, 0);
        }
        break;
    case PHYSICS_IN_AIR: Steps().doPhysicsInAir(this); break;
    case PHYSICS_ON_INVISIBLE: Steps().doPhysicsOnGround(this); break;
    case PHYSICS_IN_AIR_STICK_TO:
        Steps().doPhysicsInAir(this);
        // The hold lasts 25 ticks. The state is tested again because the air step may already have
        // left it.
        if (mPhysicsState == PHYSICS_IN_AIR_STICK_TO && GClock - mStickToTime > 25)
            SetPhysicsState(PHYSICS_IN_AIR, __LINE__);
        break;
    case PHYSICS_ON_RAIL: DoPhysicsOnRail(); break;
    case PHYSICS_IN_WALLRIDE:
        mLastRail = 0;
        Steps().doPhysicsWallride(this);
        break;
    case PHYSICS_IN_FOOTPLANT:
        Steps().doPhysicsFootplant(this);
        Steps().doPhysicsInAir(this);
        break;
    case PHYSICS_STOPPED:
        Steps().doPhysicsOnGround(this);
        Steps().updateManualBalance(this);
        // The ground step still runs for its other effects, but whatever distance it covered is
        // undone, so a stopped skater does not creep. Unwedge comes after and may still shift him.
        mPos = mOldPos;
        Unwedge();
        break;
    case PHYSICS_IN_HANDPLANT: Steps().doPhysicsHandplant(this); break;
    case PHYSICS_MANUAL: break;
    }
}

// Besides storing the state, this writes the orientation vectors to the matrix, even when the
// state does not change.
void CPelko::SetPhysicsState(EPhysicsState state, int /*line*/)
{
    // Taken on entry only, so the slope's pull keeps the direction he faced when he arrived, even
    // if the state is set again.
    if (state == PHYSICS_ON_INVISIBLE && mPhysicsState != PHYSICS_ON_INVISIBLE)
        mSlopeGravity.Set(-(mForward.vx * 13000 / 4096), mForward.vy * 13000 / 4096, -(mForward.vz * 13000 / 4096));
    // On a wallride the up vector points away from the wall. Leaving it swaps up and right, a
    // quarter turn about the forward axis, so that he is upright in the air.
    if (mPhysicsState == PHYSICS_IN_WALLRIDE && state == PHYSICS_IN_AIR) {
        const CVector oldRight = mRight;
        const bool flip = (mExtraFlags & EXTRAFLAGS_FLIPANIM) != 0;
        // The wallride with the wall on the right leaves it the other way round.
        if ((mAnim == kAnimWallrideRight) != flip) {
            mRight = mUp;
            mUp = -oldRight;
        } else {
            mRight = -mUp;
            mUp = oldRight;
        }
    }
    CopyMatrixFromVectors();
    mPhysicsState = state;
}

// Ends whatever was going on, drops the combo, puts the skater in the air and starts the bail's
// script. A type without a script still leaves him bailing, just without an animation from here. A
// value of 0 makes BailControls cancel upward speed.
void CPelko::Bail(int bailType, int value)
{
    mBailValue = value;
    mFlipAngle = 0;
    mBailCount += 1;
    mGrindTrick = nullptr;
    mQueuedManual = nullptr;
    mTrickQueueCount = 0;
    mLastRail = 0;
    mGrinding = 0;
    mQueuedJumpTrick = nullptr;
    mQueuedLanding = nullptr;
    mBailType = 0;
    mGravityPercent = 100;
    mStanceTurn = 0;
    mManual = 0;
    mTrickScriptRunning = 0;
    DropCombo();
    mBailing = 1;
    mJumpPending = 0;
    mJumpCharge = 0;
    ClearSpins();
    mInTrick = 0;
    mGrindFound = 0;
    SetPhysicsState(PHYSICS_IN_AIR, __LINE__);
    // Type 0 below 45 units becomes type 1, the variant for slower falls.
    if (bailType == 0 && Physics_Speed(mVel) < 0x2D000)
        bailType = 1;
    // The type may come from a script: its list entry and script must lie in the file.
    if (const char* script = Trick_BailScript(bailType)) {
        BeginTrick(script);
        TrickScript_Run(this);
    }
    mInTrick = 0;
}

// Runs after the state step while bailing, so it overrides the sideways acceleration that step set
// before DoPhysics adds it to the velocity.
void CPelko::BailControls()
{
    if (!mBailing)
        return;
    mAcc.vx = 0;
    mAcc.vz = 0;
    mJumpPending = 0;
    mAirAnimStarted = 0;
    if ((mBailValue == 0 || mPhysicsState == PHYSICS_ON_INVISIBLE) && mVel.vy < 0)
        mVel.vy = 0;
    // Takes off one part in mHeavyFriction of the speed each frame, scaled by TimeScale; zero
    // means no friction and must be kept out of the division.
    if (mHeavyFriction != 0) {
        mVel.vx -= (mVel.vx / mHeavyFriction) * TimeScale >> 8;
        mVel.vy -= (mVel.vy / mHeavyFriction) * TimeScale >> 8;
        mVel.vz -= (mVel.vz / mHeavyFriction) * TimeScale >> 8;
    }
    // Mashing buttons speeds the bail up: distinct press times in the last 20 ticks.
    int times[kButtonEvents];
    int n = 0;
    for (const SButtonEvent& e : mButtonEvents) {
        if (e.button == 0 || GClock - e.time > 20)
            continue;
        // Buttons pressed on the same tick count once, so pressing several together gains nothing
        // over one.
        bool seen = false;
        for (int i = 0; i < n; i++)
            seen = seen || times[i] == e.time;
        if (!seen)
            times[n++] = e.time;
    }
    // Each distinct press adds a ninth of normal speed: three presses give 0x10000 + 0x5555, a
    // third faster.
    SetAnimSpeed(0x10000 + n * 0x5555 / 3);
}

// Slows the skater, stops him on gentle ground, and runs the braking animation as a small state
// machine in mBrakeMode. Where braking is not allowed, a stopped skater is set rolling again and
// the machine returns to 0.
void CPelko::Brake()
{
    if (mTrickScriptRunning || mStanceTurn || mManual || mBailing ||
        (mPhysicsState != PHYSICS_ON_GROUND && mPhysicsState != PHYSICS_STOPPED)) {
        if (mPhysicsState == PHYSICS_STOPPED)
            SetPhysicsState(PHYSICS_ON_GROUND, __LINE__);
        mBrakeMode = 0;
        return;
    }
    const bool down = mpPad != nullptr && mpPad->Down.IsDown && !mpPad->Left.IsDown && !mpPad->Right.IsDown;
    const bool braking = down || (mStickY > 0 && mStickX == 0);
    if (mPhysicsState == PHYSICS_STOPPED && !braking)
        SetPhysicsState(PHYSICS_ON_GROUND, __LINE__);

    int slope = -mGroundNormal.vy;
    if (slope < 768)
        slope = 768;
    // The speed braking can bring him down to, which rises with the slope: 10 units on flat
    // ground, up to 98304 or 24 units at the steepest value allowed above. Only where it sits at
    // its minimum of 40960 may he stop completely.
    int c = (4096 - slope) * 6144 / 208;
    if (c < 40960)
        c = 40960;
    const int s = Physics_Speed(mVel);

    if (mPhysicsState == PHYSICS_ON_GROUND && braking) {
        if (s > c) {
            int32_t* comp[3] = {&mVel.vx, &mVel.vy, &mVel.vz};
            for (int32_t* v : comp) {
                // The pad takes off a sixteenth of the speed a frame; the stick takes an amount
                // that grows with its deflection, for example a thirty-second at 64.
                if (mStickY > 0)
                    *v -= ((mStickY / 16) * *v / 128) * TimeScale >> 8;
                else
                    *v -= (*v >> 4) * TimeScale >> 8;
            }
        } else if (c == 40960) {
            SetPhysicsState(PHYSICS_STOPPED, __LINE__);
            mVel.Set(0, 0, 0);
        }
    }

    // Swaps the current and target frames and turns the direction round, so the braking animation
    // plays back to where it began.
    auto reverse = [this]() {
        mAnimFinished = 0;
        mAnimDir = int8_t(-mAnimDir);
        const int8_t t = mTargetFrame;
        mTargetFrame = int8_t(mFrame);
        mFrame = t;
    };
    // Mode 1 is the fast slide and 5 the slow brake; 3 and 6 play them back, and 4 waits until the
    // brake is released, so holding it does not start the animation again.
    switch (mBrakeMode) {
    case 0:
        if (braking && s > c) {
            if (!mCrouching && s < 0x30000) {
                PlayAnim(kAnimBrakeSlow, __LINE__);
                mBrakeMode = 5;
            } else {
                PlayAnim(kAnimBrakeSlide, __LINE__);
                mBrakeMode = 1;
            }
        }
        break;
    case 1:
        // Each animation frame raises the speed at which the slide ends by one unit: with c at 10
        // units, frame 10 ends it below 20. He is thus back up by the time he has slowed down.
        if (!(braking && s >= c + mFrame * 4096)) {
            reverse();
            mBrakeMode = 3;
            if (braking) {
                Play(Utils_Random(2) ? kSfxBrakeSlide2 : kSfxBrakeSlide1);
                mDust.Start(mTerrain, DUST_BRAKE);
            }
        }
        break;
    case 2: break;
    case 3:
        if (mAnimFinished) {
            if (mCrouching)
                PlayAnimPingPong(kAnimCrouch, 19, 26, 19, __LINE__);
            else
                PlayAnimRange(kAnimCrouch, 19, 0, __LINE__);
            mBrakeMode = 4;
        }
        break;
    case 4:
        if (!braking)
            mBrakeMode = 0;
        break;
    case 5:
        if (!(braking && s >= c + mFrame * 4096)) {
            const bool late = mFrame > 4;
            reverse();
            mBrakeMode = 6;
            if (braking && late)
                Play(kSfxBrakeSlowRelease);
        }
        break;
    case 6:
        if (mAnimFinished) {
            PlayAnim(kAnimRoll, __LINE__);
            mBrakeMode = 4;
        }
        break;
    default: ASSERT_HERE(false, "Illegal Brake mode %d", mBrakeMode); break;
    }
    if ((mBrakeMode == 0 && braking) || mBrakeMode == 1 || mBrakeMode == 3 || mBrakeMode == 5 || mBrakeMode == 6)
        mPushTimer = 2;
}

// ---- Combos ---------------------------------------------------------------

void CPelko::StartCombo()
{
    // A zero mEndTime refuses new combos. In GAME_HORSE scoring, landing a trick or dropping a
    // combo sets it to zero, which ends the attempt.
    if (mPhysicsState == PHYSICS_IN_WALLRIDE || mEndTime == 0)
        return;
    mWallTouched = mCleanLanding = mSketchyLanding = 0;
    mComboOpen = 1;
    mFallLineFrames = 15;
    if (mPhysicsState != PHYSICS_ON_INVISIBLE)
        ClearSpins();
    mScriptSpinLock = 0;
    Panel_StartCombo(this);
    if (GGame == GAME_PRACTICE)
        ClearHistory();
}

void CPelko::ScoreTrick(const char* name, int points, int kind, int gap)
{
    // Tricks done with no combo open are dropped without points or an event.
    if (!mComboOpen)
        return;
    if (GGame == GAME_HORSE)
        mEndTime = 0;
    mPanel.AddTrick(name, std::abs(points), kind, points >= 0, gap);
    SWorldEvent e;
    e.type = EVENT_TRICK_SCORED;
    e.skater = this;
    e.name = name;
    e.points = points;
    e.gap = gap;
    Events_Post(e);
}

void CPelko::TweakLip(int points)
{
    mTweakCount += 1;
    // Higher stat 8 allows more tweaks. With a limit of 20 and a stat of 10, 7270 * 20 / 10000
    // gives 14, so the fifteenth tweak bails. A limit of 0 means unlimited.
    if (mTweakLimit != 0 && mTweakCount > (GetStat(8) * 67 + 6600) * mTweakLimit / 10000) {
        mVel.vy = 0;
        Bail(mBailType, 0);
    } else {
        Panel_TweakTrick(this, points);
    }
}

void CPelko::LandIfManual()
{
    if (mManual) {
        mManual = 0;
        LandCombo();
    }
}

int CPelko::CountHalfTurns()
{
    int n = mHalfTurns;
    // A spin stopped short of a half turn is rounded up once past 1500. The angle is cleared as it
    // is counted, so the same spin is not counted twice.
    if (!mManual && std::abs(mSpinAngle) > 1500) {
        n += 1;
        mSpinAngle = 0;
    }
    return n;
}

void CPelko::ClearSpins() { mPendingSpins = 0; }

// Turns the open combo into points: finishes the spin count, lets the panel total it, hits the
// collected items, then feeds the special meter. The combo is closed last, because ScoreTrick
// ignores tricks once mComboOpen is zero.
void CPelko::LandCombo()
{
    mLandings += 1;
    mFlipTurns = 0;
    const bool fromInvisible = mLastPhysicsState == PHYSICS_ON_INVISIBLE;
    mHalfTurns = CountHalfTurns();
    // Coming off PHYSICS_ON_INVISIBLE, a single half turn is not counted as a spin.
    if (mHalfTurns == 1 && fromInvisible)
        mHalfTurns = 0;
    if (mHalfTurns == 0)
        mCleanLanding = mSketchyLanding = 0;
    if (mCleanLanding)
        Play(kSfxCleanLanding);
    if (mSketchyLanding)
        Play(kSfxSketchyLanding);
    mPanel.BuildTrickString();
    const int top = mPanel.mNumTricks;
    const bool groupClosed = top <= 0 || top > kMaxPanelTricks || mPanel.mTrickStack[top - 1].mKind == 1;
    // With no trick on the panel to carry the spin, it is scored as a trick of its own: two half
    // turns give 100 points.
    if (groupClosed && mHalfTurns > (fromInvisible ? 1 : 0)) {
        ScoreTrick("OLLIE", -50 * mHalfTurns, 0, -1);
        mComboHasTrick = 1;
    }
    Panel_LandCombo(this);
    mScriptSpinLock = 0;
    if (mComboHasTrick) {
        // The items receive the total from mLastCombo, so they must wait until Panel_LandCombo has
        // run.
        for (int i = 0; i < mNumTrickItems; i++)
            TrickOb_Hit(mTrickItems[i], this, int(mPanel.mLastCombo));
        mNumTrickItems = 0;
        if (GGame == GAME_HORSE)
            mEndTime = 0;
    }
    // The crowd reacts to the landing through the panel's event.
    const int landed = mPanel.mLandedTotal;
    if (mComboHasTrick) {
        // While the special is off, points charge it; reaching 3000 turns it on at 750, and
        // DoPhysics drains both by 2 a frame, so 750 lasts 375 frames. While it is on, a fifth of
        // each landing is added, up to 750: 1000 points give 200.
        if (mSpecial == 0) {
            mSpecialCharge += landed;
            if (mSpecialCharge >= 3000) {
                mSpecialCharge = 0;
                mSpecial = 750;
            }
        } else {
            mSpecial += landed / 5;
            if (mSpecial > 750)
                mSpecial = 750;
        }
    }
    mComboHasTrick = 0;
    mHalfTurns = 0;
    mSpinAngle = 0;
    mComboOpen = 0;
}

void CPelko::DropCombo()
{
    if (GGame == GAME_HORSE)
        mEndTime = 0;
    // The items are forgotten without being hit, since the combo did not land.
    mNumTrickItems = 0;
    mComboOpen = mHalfTurns = mSpinAngle = mRailGap = mManualGap = mFlipTurns = mScriptSpinLock = 0;
    mSpecialCharge = mSpecial = 0;
    // The crowd reacts to a combo thrown away, else to the fall, and the
    // replays mark it.
    SWorldEvent bail;
    bail.type = EVENT_BAIL;
    bail.skater = this;
    // The total must be read before Panel_DropCombo clears the combo away. The speed in the event
    // is in whole units.
    bail.value = mPanel.ComboTotal();
    bail.speed = Physics_Speed(mVel) >> 12;
    Events_Post(bail);
    mBlood.Clear();
    Panel_DropCombo(this);
    mComboHasTrick = 0;
    Vibrate(8, 1, 150);
}

// Remembers an item for LandCombo to hit. Null and repeated items are ignored, so each is hit once
// per combo, and items beyond the table's size are dropped.
void CPelko::AddTrickItem(CItem* item)
{
    ASSERT_HERE(item != nullptr, "Adding NULL pItem to trick item list");
    if (item == nullptr)
        return;
    for (int i = 0; i < mNumTrickItems; i++)
        if (mTrickItems[i] == item)
            return;
    ASSERT_HERE(mNumTrickItems < kMaxTrickItems, "Ran out of trick items %d", mNumTrickItems);
    if (mNumTrickItems >= kMaxTrickItems)
        return;
    mTrickItems[mNumTrickItems++] = item;
}

// ---- End of run, sounds, speed --------------------------------------------

void CPelko::CheckEndOfRun()
{
    if (GGame == GAME_PRACTICE)
        return;
    // The run ends when the time left falls below zero, not at zero. GEndOfRun keeps a finished
    // run from being ended again every frame.
    const int left = LiveForever ? mEndTime : NETGAME_GetLevelTime();
    if (left >= 0 || GEndOfRun)
        return;
    if (GAutoTest) {
        EndCode = ENDCODE_PLAYERQUIT;
        return;
    }
    if (GGame == GAME_CAREER && WorldServices().contestLevel())
        Play(kSfxContestBuzzer);
    WorldServices().endRun();
}

namespace {

// Rolling sound of a terrain: id, and the volume and pitch percentages.
struct SRollSound {
    int id;
    int volume;
    int pitch;
};

SRollSound RollSound(int terrain)
{
    switch (terrain) {
    case 1: return {GLevel == 8 ? kSfxRollTileLevel8 : kSfxRollTile2, 100, 100};
    case 2: return {kSfxRollWood, 100, 100};
    case 3: return {kSfxRollTerrain3, 100, 100};
    case 4: return {GLevel == 7 ? kSfxRollConcreteLevel7 : kSfxRollConcrete2, 100, 100};
    case 5: return {kSfxRollGrass, 40, 150};
    case 6: return {kSfxRollTerrain6, 100, 100};
    case 8: return {kSfxRollTile, 100, 100};
    case 10: return {kSfxRollCorrugatedMetal, 100, 100};
    case 12: return {GLevel == 8 ? kSfxRollMetalLevel8 : kSfxRollMetal, 100, 100};
    case 13: return {kSfxRollConcrete2, 100, 100};
    case 14: return {kSfxRollTerrain14, 100, 100};
    case 15: return {kSfxRollWood2, 100, 100};
    default: // 0, 7, 9, 11
        return {kSfxRollConcrete, 100, 100};
    }
}

// Sparks tell grinding from sliding on the same rail. An unknown type gives -1, which the caller
// must not play.
int GrindSoundId(int railType, bool sparks)
{
    switch (railType) {
    case 0: return sparks ? kSfxGrindConcrete : kSfxSlideConcrete;
    case 1: return sparks ? kSfxGrindMetal : kSfxSlideMetal;
    case 2: return sparks ? kSfxGrindConcrete2 : kSfxSlideConcrete2;
    case 3: return sparks ? kSfxGrindMetal2 : kSfxSlideMetal2;
    default: return -1;
    }
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

} // namespace

// Keeps one looping sound per kind, started when its state begins and stopped when it ends. Called
// before the state step, so it follows the state and speed the skater has at that point.
void CPelko::UpdateSounds()
{
    if (mPhysicsState == PHYSICS_IN_WALLRIDE) {
        if (mWallrideSound == 0)
            mWallrideSound = Play(kSfxWallrideRoll);
    } else {
        StopLoop(&mWallrideSound);
    }

    if (mPhysicsState == PHYSICS_ON_RAIL) {
        if (mGrindSound == 0) {
            const int id = GrindSoundId(mRailTypeFound, mGrindSparks != 0);
            ASSERT_HERE(id != -1, "Unknown rail type");
            if (id != -1)
                mGrindSound = Play(id);
        }
    } else {
        StopLoop(&mGrindSound);
    }

    const int s = Physics_Speed(mVel);
    const int top = TopSpeed(this);
    const bool ground = mPhysicsState == PHYSICS_ON_GROUND || mPhysicsState == PHYSICS_STOPPED;
    if (ground) {
        // Rolling onto another terrain stops the loop, and the next test starts the right one in
        // the same call.
        if (mRollSound != 0 && (mTerrain != mRollTerrain || mBailing))
            StopLoop(&mRollSound);
        if (mRollSound == 0 && !mBailing) {
            const SRollSound r = RollSound(mTerrain);
            mRollVolume = r.volume;
            mRollPitch = r.pitch;
            mRollSound = Play(r.id);
            mRollTerrain = mTerrain;
        }
    } else {
        StopLoop(&mRollSound);
    }

    const bool windy = Airborne(mPhysicsState) || mPhysicsState == PHYSICS_IN_HANDPLANT;
    if (windy) {
        if (mWindSound == 0) {
            // A handplant has little speed of its own, so a fixed value stands in to keep the wind
            // audible.
            const int v = mPhysicsState == PHYSICS_IN_HANDPLANT ? 300000 : s;
            const int g = int16_t(int64_t(v) * 200 / (top / 16));
            mWindSound = SFX_PlayX(kSfxWind, short(g * 2 / 3), 0);
            const int p = Clamp(int16_t(int64_t(v) * 2048 / top), 400, 1023);
            SFX_SetPitch(mWindSound, p);
            mSoundPitch = p;
            mSoundVolume = g;
        } else {
            // The wind is not recomputed from speed while it plays; it fades by a thirty-second
            // each call until the loop is restarted.
            mSoundVolume -= mSoundVolume / 32;
            SFX_SetVolume(mWindSound, mSoundVolume, mSoundVolume);
        }
    } else {
        StopLoop(&mWindSound);
    }

    if (mRollSound != 0) {
        // At top speed this gives 2024 * 16 = 32384, before the terrain's percentage.
        const int w = int(int64_t(s) * 2024 / (top / 16)) * mRollVolume / 100;
        SFX_SetVolume(mRollSound, w, w);
        // The terrain's percentage is applied after the clamp, so grass at 150 percent runs from
        // 1050 to 1534, beyond the clamp's limits.
        const int q = Clamp(int(int64_t(s) * 2048 / top), 700, 1023) * mRollPitch / 100;
        SFX_SetPitch(mRollSound, q);
        mSoundPitch = q;
        mSoundVolume = w;
    }
}

void CPelko::LimitSpeed()
{
    const int top = TopSpeed(this);
    int s = Physics_Speed(mVel);
    // A hard cap: the velocity is scaled by limit over speed in whole units, which keeps its
    // direction.
    if (s > top && (s >> 12) != 0) {
        mVel.Set(int32_t(int64_t(top >> 12) * mVel.vx / (s >> 12)), int32_t(int64_t(top >> 12) * mVel.vy / (s >> 12)),
                 int32_t(int64_t(top >> 12) * mVel.vz / (s >> 12)));
    }
    // A softer limit below the cap: above it, about 2.4 percent of the speed is lost each frame.
    // For a stat of 60 it starts near 72 units, with the cap at 90.
    if (s > (GetStat(3) + 390) * kTopSpeedUnit / 280) {
        mVel.vx -= mVel.vx * 100 >> 12;
        mVel.vy -= mVel.vy * 100 >> 12;
        mVel.vz -= mVel.vz * 100 >> 12;
    }
    // Without autokick, a skater slower than 16 units loses speed until he stands still, and much
    // faster below 2 units.
    if (!Physics_AutokickOn(this) && s < 0x10000) {
        mVel -= mVel / 32;
        if (s < 8192) {
            mVel -= mVel / 4;
            int32_t* comp[3] = {&mVel.vx, &mVel.vy, &mVel.vz};
            for (int32_t* v : comp)
                if (std::abs(*v) < 16)
                    *v = 0;
        }
    }
}

void CPelko::UpdateFlip()
{
    if (mFlipTurns == 0)
        return;
    const int before = mFlipAngle;
    mFlipAngle += mFlipSpeed * TimeScale >> 8;
    // The bit changes when the angle passes a multiple of 4096, which is one full turn: 4000 plus
    // 200 gives 4200 and counts. This holds as long as one step is smaller than 4096.
    if (((before ^ mFlipAngle) & 0x1000) != 0) {
        mFlipTurns -= 1;
        if (mFlipTurns == 0)
            mFlipAngle = mFlipSpeed = 0;
    }
}

// Probes both sides to push the skater off a wall, from further out when bailing. With walls on
// both sides the two pushes would work against each other, so the position is put back.
void CPelko::Unwedge()
{
    const CVector before = mPos;
    const int d = mBailing ? 70 : 10;
    const int a = Steps().sideProbe(this, -1, d, 1);
    const int b = Steps().sideProbe(this, 1, d, 1);
    if (a && b)
        mPos = before;
}

void CPelko::NollieToggle()
{
    if (mPhysicsState == PHYSICS_ON_GROUND || mPhysicsState == PHYSICS_STOPPED)
        mNollieTrick = 0;
    const bool l2 = mpPad != nullptr && mpPad->L2.Triggered;
    // The press is cleared even where the toggle is not allowed, so one made in the air does not
    // take effect on landing.
    if (mpPad != nullptr)
        mpPad->L2.Triggered = 0;
    if ((mPhysicsState != PHYSICS_ON_GROUND && mPhysicsState != PHYSICS_STOPPED) || mBailing || mManual ||
        mStanceTurn) {
        mNollie = 0;
        mBoardOffset = 0;
        return;
    }
    if (!l2)
        return;
    mNollie = !mNollie;
    PlayAnim(mCrouching ? kAnimNollieSwitchCrouched : kAnimNollieSwitch, __LINE__);
    // Switching back uses the same animation run backwards, by swapping its ends and its
    // direction.
    if (!mNollie) {
        const int8_t t = mTargetFrame;
        mTargetFrame = int8_t(mFrame);
        mFrame = t;
        mAnimDir = int8_t(-mAnimDir);
        mBoardOffset = 0;
    }
}

void CPelko::SetPanelPlayer(int num) { Panel_SetPlayerNum(num, this); }

// ---- Collision passes -----------------------------------------------------

void Physics_ProbeGround(CPelko* p, CVector point, const char* /*label*/)
{
    // While grinding the skater may hang over nothing, so he must not be moved back.
    if (p->mGrinding)
        return;
    auto cast = [](const CVector& from, const CVector& to, SCollisionLine* l) {
        *l = SCollisionLine{};
        l->Start = from;
        l->End = to;
        M3dColij_SetupLine(l);
        M3dZone_CollideLine(l, 1);
        return l->pHitItem != nullptr;
    };
    SCollisionLine l;
    if (cast(point, point + CVector(0, 8000 * 4096, 0), &l)) {
        // The skater rides 30 units above the ground, so ground 130 units below gives a height of
        // 100.
        p->mGroundHeight = l.HitPoint.vy - p->mPos.vy - 30 * 4096;
        p->GroundLighting(l.pHitFace, l.pHitItem, l.HitPoint.vx >> 12, l.HitPoint.vz >> 12);
        return;
    }
    // Nothing below may mean he has sunk through the ground, so this line starts 300 units above
    // him. He is set on what it hits, with mOldPos moved too so that the jump does not count as
    // movement.
    if (cast(point - CVector(0, 300 * 4096, 0), point + CVector(0, 100 * 4096, 0), &l)) {
        p->mPos = l.HitPoint - CVector(0, 30 * 4096, 0);
        p->mOldPos = p->mPos;
        return;
    }
    // Over nothing: try the safe x, then the safe z, then the safe position.
    // Put back on one axis, the skater keeps his speed along the edge, but
    // what carried him over it turns back at a quarter, as the last resort
    // below cuts it: kept, it would take him over again next frame and hold
    // him at the edge.
    const auto turnBack = [](int32_t& vel, int32_t over, int32_t safe) {
        // Only speed that carried him away from the safe side is turned: 8000 becomes -2000. Speed
        // already leading back is kept.
        if ((over > safe && vel > 0) || (over < safe && vel < 0))
            vel = -vel / 4;
    };
    const int x = p->mPos.vx;
    p->mPos.vx = p->mOldPos.vx = p->mSafePos.vx;
    if (cast(p->mPos, p->mPos + CVector(0, 400 * 4096, 0), &l)) {
        turnBack(p->mVel.vx, x, p->mSafePos.vx);
        return;
    }
    p->mPos.vx = p->mOldPos.vx = x;
    const int z = p->mPos.vz;
    p->mPos.vz = p->mOldPos.vz = p->mSafePos.vz;
    if (cast(p->mPos, p->mPos + CVector(0, 400 * 4096, 0), &l)) {
        turnBack(p->mVel.vz, z, p->mSafePos.vz);
        return;
    }
    p->mPos = p->mOldPos = p->mSafePos;
    p->mVel.vx = -p->mVel.vz / 2;
    p->mVel.vz = p->mVel.vx / 2;
}

// Turns the skater to the ground's normal over several frames. Once the normal has been the same
// for more than 24 frames he is aligned, and nothing is done.
void CPelko::AlignToGround()
{
    if (mSameNormalFrames > 24)
        return;
    CVector up;
    // The shift by 2 below rounds small differences to zero, so easing alone might never arrive.
    // Frame 24 takes the normal exactly.
    if (mSameNormalFrames == 24) {
        up.Set(mNormal.vx, mNormal.vy, mNormal.vz);
    } else {
        // Each frame covers a quarter of what is left: from 0 towards 400 this goes 100, then 175,
        // before normalizing.
        up.Set(mSmoothUp.vx + ((mNormal.vx - mSmoothUp.vx) >> 2), mSmoothUp.vy + ((mNormal.vy - mSmoothUp.vy) >> 2),
               mSmoothUp.vz + ((mNormal.vz - mSmoothUp.vz) >> 2));
    }
    M3dUtils_Normalize(&up);
    MatrixToVectors();
    mRight = Cross(mForward, up);
    M3dUtils_Normalize(&mRight);
    mForward = Cross(up, mRight);
    mUp = up;
    CopyMatrixFromVectors();
    mSmoothUp = up;
}

void CPelko::CollideWithOtherPlayer()
{
    if (Pelko_Count() < 2)
        return;
    ASSERT_HERE(mpOtherPelko != nullptr, "No other player to collide with");
    CPelko* o = mpOtherPelko;
    if (o == nullptr || mBailing || o->mBailing)
        return;
    if ((mPos - o->mPos).Length() >= 60)
        return;
    CVector n = o->mPos - mOldPos;
    M3dUtils_Normalize(&n);
    // Both speeds are measured along the line from this skater to the other. Positive a means he
    // is closing in; positive b means the other is moving away from him.
    const int a = Dot(mVel, n);
    const int b = Dot(o->mVel, n);
    // Both are heading the same way with the other in front, so the one hit from behind falls. In
    // the head-on case below the slower one falls, and on a tie the other.
    if (a > 0 && b > 0) {
        o->Bail(0, 0);
    } else if (a > 0) {
        if (mVel.Length() < o->mVel.Length())
            Bail(0, 0);
        else
            o->Bail(0, 0);
    } else if (b <= 0) {
        Bail(0, 0);
    }
}

// Fires the triggers crossed by this frame's movement. Without movement there is no direction to
// normalize, so it returns early.
void CPelko::TouchTriggers()
{
    const CVector d = mPos - mOldPos;
    if (d.vx == 0 && d.vy == 0 && d.vz == 0)
        return;
    CVector n;
    Utils_Normalize(&n, &d);
    SCollisionLine l{};
    // Starting 16 units behind the old position overlaps the previous frame's line, so a trigger
    // lying on the join is not missed.
    l.Start = mOldPos - n * 16;
    l.End = mPos;
    M3dColij_SetupLine(&l);
    l.ReportTriggers = 1;
    // The order matters: the touched flags are cleared, the line marks what it crosses, and then
    // the triggers left untouched are armed again. TriggerSkater tells the trigger code who is
    // moving and is valid only during the check.
    Trig_ClearTouchedFlags(mPadNumber + 1);
    TriggerSkater = this;
    M3dZone_CheckLine(&l, 1);
    Trig_RearmUntouched(mPadNumber + 1);
    TriggerSkater = nullptr;
}

const SRideSteps& Physics_RideSteps() { return gState.rideSteps; }

// Replaces the whole table, so a test must fill in every step it lets DoPhysics reach.
// Physics_ResetForTest brings the real steps back.
void Physics_SetRideStepsForTest(const SRideSteps& steps) { gState.rideSteps = steps; }

void Physics_ResetForTest()
{
    gPhysics = {};
    gState = {};
}
CORVEL_RESET("physics", 500, Physics_ResetForTest)
