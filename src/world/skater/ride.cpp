/*
 * Moves a skater through a frame of rolling, flying, wallriding, jumping or landing and decides
 * which physics state follows. The ground, air and wallride handlers start with mPos equal to
 * mOldPos, advance it with Ride_Integrate, trace the move with Collide and choose the next state
 * from the Face globals a hit fills in. Turns and impacts change mVel, while gravity and friction
 * gather in mAcc. DoJumps finds a touchdown by comparing mLastPhysicsState with mPhysicsState.
 * Throughout, y grows downward and mForward points against the direction of travel, so a push is
 * -mForward and a jump is negative y.
 */
#include "world/skater/ride.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "runtime/debug.h"
#include "runtime/globals.h"
#include "runtime/matrix.h"
#include "base/mem.h"
#include "pc/pad.h"
#include "base/sfx.h"
#include "base/utils.h"
#include "world/objects/bit.h"
#include "world/objects/camera.h"
#include "world/objects/platform.h"
#include "world/skater/panel.h"
#include "world/skater/pelko.h"
#include "world/skater/physics.h"
#include "world/skater/skateranims.h"
#include "world/skater/skatersounds.h"
#include "world/skater/trickscript.h"
#include "world/m3dcolij.h"
#include "world/m3dutils.h"
#include "world/m3dzone.h"

namespace {

// Unit vectors use the same scale, 4096 = 1.0. That is why adding n * 30 to a position moves it 30
// world units along the normal n.
constexpr int U = 4096;                  // one world unit
constexpr int kTopSpeedUnit = 45 * 4096; // top speeds per stat point, scaled by / 280
// Gravity along the ground, straight down.
CVector GroundGravity() { return CVector(0, 6500, 0); }

int Dot(const CVector& a, const CVector& b) { return ZKSTUB_DotProduct(&a.vx, &b.vx); }

CVector Vec(const CSVector& v) { return CVector(v.vx, v.vy, v.vz); }
CSVector SVec(const CVector& v) { return CSVector(int16_t(v.vx), int16_t(v.vy), int16_t(v.vz)); }

// a x b through the co-processor's outer product (4096 = 1.0).
CVector Cross(const CVector& a, const CVector& b)
{
    CVector out;
    gte_OuterProduct12(&a, &b, &out);
    return out;
}

CVector Normalized(CVector v)
{
    M3dUtils_Normalize(&v);
    return v;
}

// v without its part along the unit vector n.
void RemoveAlong(CVector* v, const CVector& n)
{
    // k comes out in v's own units, since n is 4096 long, so n must be a unit vector. The products
    // are widened to 64 bits because a fast velocity times 4096 would not fit in 32.
    const int k = Dot(*v, n);
    v->vx -= int32_t(int64_t(k) * n.vx >> 12);
    v->vy -= int32_t(int64_t(k) * n.vy >> 12);
    v->vz -= int32_t(int64_t(k) * n.vz >> 12);
}

CVector HitNormal(const SCollisionLine& l) { return CVector(l.HitNormal[0], l.HitNormal[1], l.HitNormal[2]); }

// The end of the line the frame's move is checked along: the move itself, or
// when shorter than the reach (100 units while bailing, else 30) the move's
// direction out to the reach, so a slow skater still meets what is just ahead.
CVector MoveProbeEnd(const CPelko* s)
{
    // A move of (3, 0, 4) units is 5 long, so with a reach of 30 the probe ends at (18, 0, 24)
    // units from mOldPos. The floor of 2048 on the divisor keeps a skater that did not move from
    // dividing by zero; the probe then has no length. The quotient is cut to whole units before it
    // is scaled back up.
    const CVector d = s->mPos - s->mOldPos;
    const int reach = s->mBailing ? 100 : 30;
    if (d.Length() >= reach)
        return s->mPos;
    const int64_t fixedLength = std::max(Physics_Speed(d), 2048);
    return s->mOldPos + CVector(int32_t(reach * int64_t(d.vx) / fixedLength) * U,
                                int32_t(reach * int64_t(d.vy) / fixedLength) * U,
                                int32_t(reach * int64_t(d.vz) / fixedLength) * U);
}

// A line query against the level and the environment objects; the face
// properties of a hit land in the Face globals. With `noVert` the vert faces
// are passed through.
bool Collide(SCollisionLine* l, const CVector& from, const CVector& to, bool noVert = false)
{
    *l = SCollisionLine{};
    // Physics_ReadFaceFlags runs on a hit only, so after a miss the Face globals can still
    // describe an earlier face. Read them after a true result, and before the next query: MoveTo
    // runs queries of its own, so callers that need a flag later copy it first.
    l->Start = from;
    l->End = to;
    M3dColij_SetupLine(l);
    // The global is put back right after the query, so the setting for passing through vert faces
    // does not leak into later queries.
    const int32_t saved = CollideSkaterLine;
    if (noVert)
        CollideSkaterLine = 1;
    M3dZone_CollideLine(l, 1);
    CollideSkaterLine = saved;
    if (l->pHitItem == nullptr)
        return false;
    Physics_ReadFaceFlags(l);
    return true;
}

// Bit 0x200000 of the hit face's flag word: a jump from it may return onto
// the vert plane.
int StickFlag(const SCollisionLine& l) { return l.pHitFace ? int(Face_Word3(l.pHitFace) & 0x200000) : 0; }

// FaceNotWall marks ground to roll on. A hard wall is a face that is neither ground, nor
// wallridable, nor vert, so bouncing is all that is left.
bool HardWall() { return !FaceNotWall && !FaceWallridable && !FaceIsVert; }
bool SolidVert() { return FaceIsVert && FaceSolidVert; }

int Play(int id) { return SFX_PlayX(id, 0x2000, 0); }

bool Held(const SButton& b) { return b.IsDown != 0; }

int Sign(int v) { return v < 0 ? -1 : 1; }

// The spin of the air and of invisible ground: slower with the spin stat low
// and with every half turn done.
int SpinScale(CPelko* p, int turn)
{
    // With stat 0 a turn of 160 becomes 7500 * 160 / 10000 = 120, and after two half turns 120 *
    // 82 / 100 = 98. With stat 100 and no half turns done the turn passes unchanged.
    return ((p->GetStat(4) * 25 + 7500) * turn / 10000) * (100 - 9 * p->mHalfTurns) / 100;
}

// Adds a turn to the spin, counting a half turn at every wrap.
void AddSpin(CPelko* p, int turn)
{
    // A full turn is 4096, so 2048 is half of one. A spin at 2000 that gains 100 wraps to 52 and
    // counts one half turn. Both directions raise the same counter, and the loops cope with a step
    // of more than one half turn.
    p->mSpinAngle += turn;
    while (p->mSpinAngle > 2047) {
        p->mSpinAngle -= 2048;
        p->mHalfTurns += 1;
    }
    while (p->mSpinAngle < -2047) {
        p->mSpinAngle += 2048;
        p->mHalfTurns += 1;
    }
}

void ClearSpinCounts(CPelko* p) { p->mSpinAngle = p->mHalfTurns = 0; }

// The point 70 units up the skater's body, as the matrix places it.
CVector BodyPoint(MATRIX* m)
{
    // The result is an offset from the skater's position, not a world point. Callers take it
    // before and after a rotation and add the difference to mPos, which keeps this point of the
    // body still while the rest turns around it.
    VECTOR in{0, 70 * U, 0, 0};
    VECTOR out{};
    ApplyMatrixLV(m, &in, &out);
    return CVector(out.vx, out.vy, out.vz);
}

// a x b with every product through the co-processor's rtir: rows of a with
// columns of b, shifted right by 12 and saturated to 16 bits.
MATRIX MulRight(const MATRIX& a, const MATRIX& b)
{
    // Starting from a copy of a keeps its translation; only the nine rotation entries are
    // replaced.
    MATRIX out = a;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            const int64_t s =
                (int64_t(a.m[r][0]) * b.m[0][c] + int64_t(a.m[r][1]) * b.m[1][c] + int64_t(a.m[r][2]) * b.m[2][c]) >>
                12;
            out.m[r][c] = int16_t(std::clamp<int64_t>(s, -32768, 32767));
        }
    return out;
}

// With a stat of 100 this gives 490 * 184320 / 280 = 322560, or 78.75 units a frame; with 0 it is
// about 62.7.
int TopSpeedThreshold(CPelko* p) { return (p->GetStat(3) + 390) * kTopSpeedUnit / 280; }

bool UpHeld(const CPelko* p) { return p->mpPad != nullptr && (Held(p->mpPad->Up) || p->mStickY < -40); }
bool DownHeld(const CPelko* p) { return p->mpPad != nullptr && (Held(p->mpPad->Down) || p->mStickY > 40); }
// How many ticks Up has been held. A start time of 0 means it is not held and gives 0 ticks.
int UpTicks(const CPelko* p) { return p->mUpHeldSince != 0 ? GClock - p->mUpHeldSince : 0; }

// Takes the ground normal into the smoothing: one more frame of the same
// normal, or a fresh one; then the skater leans toward it.
void TakeNormal(CPelko* p, const CVector& n)
{
    // The comparison is made on the 16-bit form, the form mNormal is stored in, so the same face
    // seen again counts as the same normal.
    const CSVector sn = SVec(n);
    if (sn == p->mNormal) {
        p->mSameNormalFrames += 1;
    } else {
        p->mSameNormalFrames = 0;
        p->mNormal = sn;
    }
    p->AlignToGround();
}

// Stands the skater on a face at once: forward kept in the face's plane.
void StandOn(CPelko* p, const CVector& n)
{
    // Forward is flattened into the face and brought back to unit length before the cross product,
    // so that mRight comes out at right angles to both. The matrix is written last, from the
    // finished vectors; n must be a unit vector.
    RemoveAlong(&p->mForward, n);
    M3dUtils_Normalize(&p->mForward);
    p->mUp = n;
    p->mRight = Cross(p->mForward, p->mUp);
    p->CopyMatrixFromVectors();
}

// The rolling and wallriding landings onto ordinary ground.
void LandFlat(CPelko* p, const CVector& n)
{
    p->SetPhysicsState(PHYSICS_ON_GROUND, __LINE__);
    StandOn(p, n);
    // mNormal and mSmoothUp both take the new face and the frame count restarts, so the smoothing
    // goes on from this face and not from the wall or plane the skater came off. Speed into the
    // face is dropped.
    p->mSameNormalFrames = 0;
    p->mNormal = SVec(n);
    p->mSmoothUp = n;
    RemoveAlong(&p->mVel, n);
}

// The full charge of the skater's jump stats.
int FullCharge(CPelko* p) { return Ride_FullCharge(p->GetStat(0), p->GetStat(2)); }

// Mirrors a rotation left by the stance.
bool Flipped(const CPelko* p) { return (p->mExtraFlags & EXTRAFLAGS_FLIPANIM) != 0; }

// A wall met while rolling: undo the move and bounce, hard (the wall-hit
// animation, the hurt sound, 200 units off the wall) when heading into it
// within 45 degrees and, where asked, faster than 6 units a frame.
void HitWall(CPelko* p, const CVector& n, bool needSpeed)
{
    // The dot product is positive when heading into the wall, because mForward points against the
    // travel and n points out of the wall; 2896 is 0.707, the cosine of 45 degrees. Already
    // playing the wall-hit animation rules out a second hard hit. The angle stays 0 for a soft
    // hit, which BounceOffWall replaces by its own small one.
    p->mPos = p->mOldPos;
    int angle = 0;
    if (p->mAnim != kAnimHitWall && !p->mBailing && Dot(n, p->mForward) > 2896 &&
        (!needSpeed || p->mVel.Length() > 6)) {
        p->LandIfManual();
        p->PlayAnim(kAnimHitWall, __LINE__);
        Mech_PlayHurtSound(p);
        angle = 200;
    }
    p->BounceOffWall(SVec(n), angle);
}

} // namespace

void Ride_Integrate(CPelko* p)
{
    // Adds a * t * t / 2 + v * t, with 256 standing for a time scale of 1.0. With both scales at
    // 256, an acceleration of 6500 adds 3250 and a velocity of 4096 adds 4096. Neither mVel nor
    // mAcc is changed here, and the products are 64-bit so that high speeds do not overflow.
    auto step = [](int32_t acc, int32_t vel) {
        return int32_t(((int64_t(acc) * TimeScaleSquared) >> 8) / 2 + ((int64_t(vel) * TimeScale) >> 8));
    };
    p->mPos.vx += step(p->mAcc.vx, p->mVel.vx);
    p->mPos.vy += step(p->mAcc.vy, p->mVel.vy);
    p->mPos.vz += step(p->mAcc.vz, p->mVel.vz);
}

// The number of frames Cross must be held for the strongest jump. Stats that sum to 0 need 15, a
// sum of 200 needs 5, and from 280 upward it is 1. It never reaches 0, because Ride_JumpImpulse
// divides by it.
int Ride_FullCharge(int stat0, int stat2) { return std::max(1, 15 - (stat2 + stat0) / 20); }

int Ride_JumpImpulse(int stat, int factor, int charge, int full)
{
    // a sets the jump made with no charge, and the difference a - b is what a full charge adds.
    // For stat 100 and factor 50, a is 320 and b is 180: no charge gives -3 * 32768 = -98304, or
    // 24 units a frame upward, and a full charge gives -3 * (14336 + 32768) = -141312, or 34.5.
    // full must not be 0.
    const int a = (stat * factor + 27000) / 100;
    const int b = (stat * 33 + 14700) / 100;
    return -3 * (charge * ((a - b) << 10) / 10 / full + a * 1024 / 10);
}

int Ride_ClimbBoost(int impulse, int climb)
{
    // Up to a climb of 500 the impulse is unchanged. Past that the factor starts near 3 and
    // shrinks with height: an impulse of -1000 becomes -2250 at a climb of 600 and -1500 from 700
    // upward, where the climb is capped.
    if (climb <= 500)
        return impulse;
    return int(int64_t(impulse) * (900 - std::min(climb, 700)) / 200 * 150 / 100);
}

// ---- Steering, spin and lean -----------------------------------------------

void CPelko::UpdateRotation()
{
    // A trick script's rotation: the yaw turns the skater about the point 70
    // units up its body, the other axes only the display.
    if (mScriptTurnLeft[0] || mScriptTurnLeft[1] || mScriptTurnLeft[2]) {
        // mScriptTurnLeft counts down as a positive amount, while the sign of the rate gives the
        // direction. With 100 left and a rate of -60 at normal time scale, the first frame turns
        // -60 and the next turns the remaining -40.
        int turn[3] = {0, 0, 0};
        for (int i = 0; i < 3; i++) {
            if (mScriptTurnLeft[i] == 0)
                continue;
            const int step = std::abs(mScriptTurnRate[i]) * TimeScale >> 8;
            if (mScriptTurnLeft[i] < step) {
                turn[i] = mScriptTurnRate[i] < 0 ? -mScriptTurnLeft[i] : mScriptTurnLeft[i];
                mScriptTurnLeft[i] = 0;
            } else {
                mScriptTurnLeft[i] -= step;
                turn[i] = mScriptTurnRate[i] * TimeScale >> 8;
            }
            // The last part counts as well, so the rotation ends on its angle.
            mDisplayRot[i] += turn[i];
        }
        if (turn[1] != 0) {
            // Rotating the matrix swings the body point away; moving mPos by p1 - p2 brings it
            // back. MatrixToVectors then has to refresh the direction vectors, since the matrix
            // was changed directly.
            const CVector p1 = BodyPoint(&mMatrix);
            RotMatrixY(turn[1] & 4095, &mMatrix);
            const CVector p2 = BodyPoint(&mMatrix);
            mPos += p1 - p2;
            MatrixToVectors();
        }
    }

    // Automatic half-turn spins, only while airborne or on invisible ground.
    if (mPhysicsState == PHYSICS_IN_AIR || mPhysicsState == PHYSICS_ON_INVISIBLE) {
        // The sign of mPendingSpins is the direction and its size the number of half turns still
        // to do. At normal time scale a step is 150, so a half turn of 2048 takes 14 frames. What
        // goes past 2048 stays in mSpinAngle for the next one.
        const int s = 150 * TimeScale >> 8;
        if (mPendingSpins > 0) {
            Turn(s, 0, 0);
            mSpinAngle += s;
            if (mSpinAngle >= 2048) {
                mSpinAngle -= 2048;
                mPendingSpins -= 1;
                mHalfTurns += 1;
            }
        } else if (mPendingSpins < 0) {
            Turn(-s, 0, 0);
            mSpinAngle -= s;
            if (mSpinAngle < -2047) {
                mSpinAngle += 2048;
                mPendingSpins += 1;
                mHalfTurns += 1;
            }
        }
    } else {
        mPendingSpins = 0;
    }
    // An automatic spin takes over from steering: the stick and buttons are not read until it is
    // done, and mTurnSpeed is cleared so that no old turn resumes afterwards.
    if (mPendingSpins != 0) {
        mTurnSpeed = 0;
        return;
    }

    mTurnInput = 0;
    const SControl* pad = mpPad;
    const bool padLeft = pad && Held(pad->Left);
    const bool padRight = pad && Held(pad->Right);
    int a, limit;
    bool left, right;
    if (mPhysicsState == PHYSICS_ON_GROUND || mPhysicsState == PHYSICS_STOPPED) {
        // Turn speeds carry 12 fraction bits: the limit of 184320 is an angle of 45 a frame, about
        // 4 degrees, and a builds up to it in 6 frames at normal time scale.
        a = 30720 * TimeScale >> 8;
        limit = 184320;
        left = padLeft;
        right = padRight;
        // Zero here lets a direction already held at takeoff spin at once, because in the air the
        // time since this stamp is then far above 8 ticks.
        mNoSpinInputTime = 0;
        if (!left && !right)
            mTurnSoundPlayed = 0;
        // Pulling back doubles both the turning force and its limit, and brakes. Dividing mVel by
        // its speed in whole units leaves a vector about one unit long: a velocity of 40960 along
        // x gives 40960 / 10 = 4096 of braking. The speed test keeps the divisor from being 0.
        if (mStickY > 30 || (pad && Held(pad->Down))) {
            mSharpTurn = 1;
            a *= 2;
            limit *= 2;
            const int s = Physics_Speed(mVel);
            if (s >= 4096)
                mAcc -= mVel / (s >> 12);
        } else {
            mSharpTurn = 0;
        }
    } else {
        const bool l1 = pad && Held(pad->L1);
        const bool r1 = pad && Held(pad->R1);
        a = (l1 || r1 ? 409600 : 40960) * TimeScale >> 8;
        limit = 655360;
        left = padLeft || l1;
        right = padRight || r1;
        // The stamp is the last tick without a turn button, so the difference is how long one has
        // been held. This hides a d-pad press during its first 8 ticks.
        if (!left && !right) {
            mNoSpinInputTime = GClock;
        } else if (GClock - mNoSpinInputTime < 8) {
            left = right = false;
        }
        // The shoulder buttons spin at once, the d-pad only after 8 ticks.
        left = left || l1;
        right = right || r1;
        if (mScriptSpinLock)
            left = right = false;
        // In the air, letting go stops the spin at once; on the ground it fades out further down.
        if (!left && !right && std::abs(mStickX) < 20)
            mTurnSpeed = 0;
        mSharpTurn = 0;
    }

    // A button wins over the stick, whose dead zone is below 26. Left is negative. With no input
    // the speed loses a quarter a frame, or half in a sharp turn, and is then set to 0 when small,
    // since integer division could never remove the last few counts.
    if (std::abs(mStickX) < 26 || left || right) {
        if (left) {
            mTurnSpeed = std::max(mTurnSpeed - a, -limit);
            mTurnInput = 1;
        } else if (right) {
            mTurnSpeed = std::min(mTurnSpeed + a, limit);
            mTurnInput = 1;
        } else {
            mTurnSpeed -= mSharpTurn ? mTurnSpeed / 2 : mTurnSpeed / 4;
            if (mTurnSpeed >= -2048 && mTurnSpeed <= 2047)
                mTurnSpeed = 0;
        }
    } else {
        // The step grows with the distance to the target, so large changes start fast and end
        // softly. At stick 127 on the ground the target is 182880; from rest, with a at 30720, the
        // speed goes 92160, 153600, 182880. The min and max stop it from overshooting.
        const int target = std::clamp(mStickX * limit / 128, -limit, limit);
        const int step = a + a * (std::abs(target - mTurnSpeed) >> 12) / ((limit >> 12) / 2);
        if (mTurnSpeed < target)
            mTurnSpeed = std::min(mTurnSpeed + step, target);
        else
            mTurnSpeed = std::max(mTurnSpeed - step, target);
        mTurnInput = 1;
    }

    mLean = mTurnSpeed;
    UpdateLeanAnim();

    // Board pitch in the air: Up always pitches the same way on screen.
    mFlipRate = 0;
    if (mPhysicsState == PHYSICS_IN_AIR && pad && !Held(pad->Square) && !Held(pad->Circle)) {
        const int r = 20 * TimeScale >> 8;
        if (Held(pad->Down) || mStickY > 40)
            mFlipRate = r;
        else if (Held(pad->Up) || mStickY < -40)
            mFlipRate = -r;
        // When mForward points away from the camera the skater is moving toward it, so the sign is
        // swapped to keep the direction seen on screen.
        if (mpCamera != nullptr && Dot(mForward, mPos - mpCamera->mPos) > 0)
            mFlipRate = -mFlipRate;
    }
}

void CPelko::Turn(int angle, int turnVelocity, int velocityOffset)
{
    // Turns the body and, when turnVelocity is set, the velocity by the angle less velocityOffset.
    // Without it a spin leaves the path alone, which is how turns on the invisible plane work. A
    // bailing skater is not turned.
    if (angle == 0 || mBailing)
        return;
    RotMatrixY(angle & 4095, &mMatrix);
    MatrixToVectors();
    if (!turnVelocity)
        return;
    int s0 = Physics_Speed(mVel);
    MATRIX t{};
    // The transpose of a rotation undoes it, so the old matrix times its turned transpose leaves
    // the turn itself, which is then applied to the velocity. The old matrix is used because
    // mMatrix has already been turned above.
    TransposeMatrix(&mOldMatrix, &t);
    RotMatrixY((angle - velocityOffset) & 4095, &t);
    const MATRIX v = MulRight(mOldMatrix, t);
    const int r0[3] = {v.m[0][0], v.m[0][1], v.m[0][2]};
    const int r1[3] = {v.m[1][0], v.m[1][1], v.m[1][2]};
    const int r2[3] = {v.m[2][0], v.m[2][1], v.m[2][2]};
    const CVector old = mVel;
    mVel.Set(ZKSTUB_DotProduct(r0, &old.vx), ZKSTUB_DotProduct(r1, &old.vx), ZKSTUB_DotProduct(r2, &old.vx));
    int s1 = Physics_Speed(mVel);
    // Rounding in the 16-bit matrix product changes the speed a little, so the velocity is scaled
    // back to its old length. A speed of 40960 that came out as 40704 is multiplied by 160 / 159.
    // Below 256 the divisor would be 0 and the correction is skipped.
    s0 >>= 8;
    s1 >>= 8;
    if (s1 > 0)
        mVel.Set(int32_t(int64_t(mVel.vx) * s0 / s1), int32_t(int64_t(mVel.vy) * s0 / s1),
                 int32_t(int64_t(mVel.vz) * s0 / s1));
}

void CPelko::UpdateLeanAnim()
{
    const bool down = mStickY > 30 || (mpPad && Held(mpPad->Down));
    // c matches the ground turn limit of UpdateRotation, doubled when pulling back, so a full turn
    // gives the deepest lean frame. Half the limit, 92160 of 184320, gives frame 22 * 92160 /
    // 184320 = 11 while standing.
    const int c = down ? 368640 : 184320;
    const int d = mLean;
    // Only rolling, crouching and leaning animations may be replaced; this keeps a lean from
    // cutting off a trick or landing, as the method also runs in the air.
    const bool leanable = mAnim == kAnimRoll || mAnim == kAnimLeanLeft || mAnim == kAnimLeanRight ||
                          mAnim == kAnimCrouch || mAnim == kAnimCrouchLeanLeft || mAnim == kAnimCrouchLeanRight;
    const bool flipped = Flipped(this);
    if (d != 0 && !mCrouching && leanable) {
        int anim, f;
        const bool left = (d < 0) != flipped;
        anim = left ? kAnimLeanLeft : kAnimLeanRight;
        f = std::min(22 * std::abs(d) / c, 22);
        int frame = mAnim == anim ? mFrame : 0;
        if (flipped && d > 0 && frame < f)
            frame += 1;
        frame = Physics_Spread(frame, f);
        PlayAnimRange(anim, frame, frame, __LINE__);
    } else if (d != 0 && leanable) {
        int anim, f;
        // The crouched lean to the left has 15 steps and the one to the right 12. A flipped stance
        // swaps the animations, so the step counts swap with them.
        if (!flipped) {
            anim = d < 0 ? kAnimCrouchLeanLeft : kAnimCrouchLeanRight;
            f = d < 0 ? std::min(-15 * d / c, 15) : std::min(12 * d / c, 12);
        } else {
            anim = d < 0 ? kAnimCrouchLeanRight : kAnimCrouchLeanLeft;
            f = d < 0 ? std::min(-12 * d / c, 12) : std::min(15 * d / c, 15);
        }
        int frame = 0;
        // Going from a standing lean to the crouched lean of the same side starts at the wanted
        // depth, so the skater does not straighten up first.
        if (mAnim == anim)
            frame = mFrame;
        else if ((mAnim == kAnimLeanLeft && anim == kAnimCrouchLeanLeft) ||
                 (mAnim == kAnimLeanRight && anim == kAnimCrouchLeanRight))
            frame = f;
        frame = Physics_Spread(frame, f);
        PlayAnimRange(anim, frame, frame, __LINE__);
        if (frame == (anim == kAnimCrouchLeanLeft ? 15 : 12))
            TurnSound();
    } else if (d == 0) {
        if (mAnim == kAnimLeanLeft || mAnim == kAnimLeanRight)
            PlayAnim(kAnimRoll, __LINE__);
        else if (mAnim == kAnimCrouchLeanLeft || mAnim == kAnimCrouchLeanRight)
            PlayAnimPingPong(kAnimCrouch, 19, 26, 19, __LINE__);
    }
}

void CPelko::TurnSound()
{
    // A skater within one unit a frame on both x and z counts as stopped and makes no sound.
    // mTurnSoundPlayed holds the sound to one per turn; UpdateRotation clears it on the ground
    // once neither Left nor Right is held.
    const int x = mVel.vx >> 12, z = mVel.vz >> 12;
    const bool stopped = x >= -1 && x <= 1 && z >= -1 && z <= 1;
    if (!stopped && !mTurnSoundPlayed) {
        Play(kSfxCarve);
        mTurnSoundPlayed = 1;
    }
}

void CPelko::RebuildFromForward()
{
    // World up serves only to find the right vector; up is then worked out again from right and
    // forward, so all three are at right angles while mForward stays exactly as given.
    mUp.Set(0, -4096, 0);
    mRight = Normalized(Cross(mForward, mUp));
    mUp = Cross(mRight, mForward);
    CopyMatrixFromVectors();
}

// ---- Ground and manual -----------------------------------------------------

void CPelko::DoPhysicsOnGround()
{
    // Read once on entry. The state can change several times below, and the later branches still
    // need to know where the frame began.
    const bool invisible = mPhysicsState == PHYSICS_ON_INVISIBLE;
    if (GClock - mLandTime > 20 && !GEndOfRun)
        StartQueuedManual(1);
    mGroundStartPos = mPos;
    const bool autokick = Physics_AutokickOn(this) != 0;
    if (mPhysicsState == PHYSICS_ON_GROUND)
        mFlipAngle = mVertAngle = 0;
    GroundSparks();
    // Ride_Integrate moves mPos on from here and the collision line starts at mOldPos, so a gap
    // between the two would leave part of the path unchecked.
    ASSERT_HERE(mPos == mOldPos, "mOldPos incorrect?");

    Ride_Integrate(this);
    Platform_CheckBouncy(this);

    if (!invisible && !mBailing && TurnAround()) {
        if (mPhysicsState == PHYSICS_ON_GROUND && GClock - mLandTime > 5 && mManual) {
            LandIfManual();
            PlayAnim(kAnimLand, __LINE__);
        }
    }
    if (mFlipTurns || mPendingSpins || mScriptSpinLock)
        mFallLineFrames = 0;

    // Turn: the steering, and toward the fall line for a while after a combo
    // opens.
    int turn = mTurnSpeed >> 12;
    if (invisible)
        turn = SpinScale(this, turn);
    mFallLineTurn = 0;
    // While the player does not steer, the slope turns the skater downhill and the count stays.
    // Steering uses it up by 3 a frame, or by 1 with Square or Circle held, so the pull fades
    // sooner for a player who takes control.
    if (mFallLineFrames != 0) {
        if (turn == 0) {
            FallLineTurn(40);
        } else {
            const bool slow = mpPad && (Held(mpPad->Square) || Held(mpPad->Circle));
            mFallLineFrames = std::max(0, mFallLineFrames - (slow ? 1 : 3));
        }
        turn += mFallLineTurn;
    } else {
        mFallLineFrames = 0;
    }
    const int scaled = turn * TimeScale >> 8;
    // On the invisible plane the body spins without bending its path; on the ground the velocity
    // turns with it. Spin is not counted during a manual.
    Turn(scaled, invisible ? 0 : 1, 0);
    if (!mManual)
        AddSpin(this, scaled);

    // The move: walls bounce, kerbs are stepped onto, faces along the way are
    // followed.
    SCollisionLine l;
    if (mPos != mOldPos) {
        const CVector end = MoveProbeEnd(this);
        if (Collide(&l, mOldPos, end)) {
            const CVector n = HitNormal(l);
            if (HardWall()) {
                HitWall(this, n, false);
                // Tells CheckLanding not to grade the landing as clean or sketchy.
                mWallTouched = 1;
            } else if (!FaceIsVert || FaceSolidVert) {
                // Below 2048 the face is more than 60 degrees away from the skater's own up. If
                // its normal still points mainly upward (-n.vy larger than both sideways parts) it
                // is a step to climb; otherwise it is a wall.
                if (std::abs(Dot(n, mUp)) < 2048) {
                    if (std::abs(n.vx) < -n.vy && std::abs(n.vz) < -n.vy) {
                        // A kerb: step onto it.
                        MoveTo(l.HitPoint.vx + n.vx * 30, l.HitPoint.vy + n.vy * 30, l.HitPoint.vz + n.vz * 30);
                        mSameNormalFrames = 0;
                        mNormal = SVec(n);
                        AlignToGround();
                        // Coming off the invisible plane, the skater is stood on the face at once
                        // and the smoothing values are set to match, where a kerb met while
                        // rolling is leaned into by AlignToGround.
                        if (invisible) {
                            mSmoothUp = n;
                            mSameNormalFrames = 25;
                            StandOn(this, n);
                        }
                        SetPhysicsState(PHYSICS_ON_GROUND, __LINE__);
                    } else {
                        HitWall(this, n, true);
                    }
                } else if (l.NearestDist <= (mPos - mOldPos).Length()) {
                    MoveTo(l.HitPoint.vx + n.vx * 30, l.HitPoint.vy + n.vy * 30, l.HitPoint.vz + n.vz * 30);
                    TakeNormal(this, n);
                }
            }
        }
    }

    // The ground probe along the skater's up.
    mAtTopSpeed = Physics_Speed(mVel) > TopSpeedThreshold(this) ? 1 : 0;
    MatrixToVectors();
    SCollisionLine g;
    // The line starts 70 units above the skater and is 256 long. A skater at rest rides 30 units
    // off the surface, so the usual distance is 100 and the limit of 116 allows a gap of 16 before
    // the ground counts as lost. mSnapBonus widens that.
    const bool probeHit = Collide(&g, mPos + mUp * 70, mPos - mUp * 186);
    const CVector n = probeHit ? HitNormal(g) : CVector();
    if (!probeHit || HardWall()) {
        if (probeHit)
            mTerrain = FaceTerrain;
        LeaveGround();
    } else {
        mTerrain = FaceTerrain;
        int limit;
        if (invisible) {
            limit = 160;
            mSnapBonus = 20;
        } else {
            limit = mSnapBonus + 116;
        }
        // bend is the cosine between the last normal and the new one, and 3800 is about 22
        // degrees. Holding Up over a sharper bend doubles the limit, so the skater keeps to the
        // surface there.
        const int bend = Dot(Vec(mNormal), n);
        if (UpHeld(this) && bend > 0 && bend < 3800)
            limit *= 2;
        mLastFaceFlag = StickFlag(g);
        if (g.NearestDist > limit) {
            LeaveGround();
        } else {
            const CVector before = mPos;
            MoveTo(g.HitPoint.vx + mUp.vx * 30, g.HitPoint.vy + mUp.vy * 30, g.HitPoint.vz + mUp.vz * 30);
            // Corrections of less than one unit are dropped, so a skater on level ground does not
            // jitter.
            if ((mPos - before).Length() < 1)
                mPos = before;
            if (!FaceNotWall && !FaceIsVert) {
                LeaveGround();
            } else if (FaceNotWall && !FaceIsVert) {
                if (mPhysicsState == PHYSICS_ON_GROUND) {
                    // Over a sharp crest, not moving down: off into the air.
                    if (Dot(mForward, n) < 0 && mVel.vy < 1 && bend > 0 && bend < 3000)
                        LeaveGround();
                } else if (mPhysicsState == PHYSICS_STOPPED) {
                    mVel.Set(0, 0, 0);
                } else if (invisible) {
                    // Leaving the plane for ordinary ground counts as a landing, so it is judged
                    // like one and stamps mLandTime.
                    CheckLanding(SVec(n));
                    SetPhysicsState(PHYSICS_ON_GROUND, __LINE__);
                    mLandTime = GClock;
                }
                if (!invisible) {
                    if (!mManual)
                        mNumTrickItems = 0;
                    AddTrickItem(g.pHitItem);
                }
            } else if (invisible) {
                // Measures how far the velocity is from lying in the face, where a right angle is
                // 1024. Frames bending the same way add up, and a change of direction starts the
                // sum again. Past a quarter turn the skater is let go into the air.
                const int a = Utils_ArcCos(Dot(n, Normalized(mVel))) - 1023;
                if (std::abs(a) < 3 || (a < 0) == (mVertAngle < 0))
                    mVertAngle += a;
                else
                    mVertAngle = a;
                if (mVertAngle < -1024)
                    SetPhysicsState(PHYSICS_IN_AIR, __LINE__);
            } else if (UpTicks(this) < 5 || FaceSolidVert || mBailing) {
                // Up the ramp onto its invisible plane.
                if (!mAirAnimStarted && !mBailing) {
                    PlayAnim(kAnimAir, __LINE__);
                    mAirAnimStarted = 1;
                }
                StartCombo();
                ClearSpinCounts(this);
                SetPhysicsState(PHYSICS_ON_INVISIBLE, __LINE__);
            } else {
                // A transfer: a quarter of the speed away from the ramp.
                const int s = Physics_Speed(mVel);
                // MulFixed by s / 4 gives the normal a length of a quarter of the speed.
                // Subtracting it carries the skater over the face to the far side, while halving
                // vy lowers the flight.
                mVel.vx -= ZKSTUB_MulFixed(n.vx, s / 4);
                mVel.vz -= ZKSTUB_MulFixed(n.vz, s / 4);
                mVel.vy /= 2;
                if (mPhysicsState == PHYSICS_ON_GROUND)
                    ClearSpinCounts(this);
                SetPhysicsState(PHYSICS_IN_AIR, __LINE__);
                StartCombo();
                mLastFaceFlag = 0;
                PlayAnim(kAnimAir, __LINE__);
                mAirAnimStarted = 1;
            }
            if (mPhysicsState != PHYSICS_IN_AIR)
                TakeNormal(this, n);
        }
    }

    // Gravity along the ground.
    if (mPhysicsState == PHYSICS_IN_AIR || !probeHit) {
        mAcc += GroundGravity();
    } else {
        // Only the part of gravity along the surface pulls a rolling skater. On a 45 degree slope,
        // 6500 straight down becomes about 3250 down and 3250 sideways. mSlopeGravity and
        // mGroundNormal are kept for Push and FallLineTurn.
        CVector gravity = invisible ? mGravity : GroundGravity();
        RemoveAlong(&gravity, n);
        mAcc += gravity;
        if (!invisible)
            mSlopeGravity = gravity;
        mGroundNormal = SVec(n);
        Physics_ProjectKeepLength(&mVel, &n, &mVel);
    }

    // Grip and rolling friction.
    if (!invisible && !mBailing) {
        // Grip: the wheels do not slide sideways, so speed along mRight is removed and the rest
        // runs along the board.
        RemoveAlong(&mVel, mRight);
        const int along = Dot(mVel, mForward);
        const CVector f(int32_t(int64_t(along) * mForward.vx >> 12), int32_t(int64_t(along) * mForward.vy >> 12),
                        int32_t(int64_t(along) * mForward.vz >> 12));
        // Friction takes k / 4096 of the forward velocity each frame, so it grows with speed: 120
        // is about 3 percent and 180 about 4.4. The cases below add up, so a manual on rough
        // terrain is slowed by both.
        auto friction = [this, &f](int k) {
            mAcc -= CVector(ZKSTUB_MulFixed(k, f.vx), ZKSTUB_MulFixed(k, f.vy), ZKSTUB_MulFixed(k, f.vz));
        };
        if (!mAtTopSpeed && autokick)
            friction(8);
        if (mTerrain == 5 || mTerrain == 6)
            friction(120);
        if (mTerrain == 3)
            friction(180);
        if (mManual)
            friction(mManualFriction);
    }
}

void CPelko::LeaveGround()
{
    // The combo, the spin counts and the air animation were already started on the way up to the
    // invisible plane. Doing it again here would wipe the spin made so far.
    if (mPhysicsState == PHYSICS_ON_INVISIBLE) {
        SetPhysicsState(PHYSICS_IN_AIR, __LINE__);
        return;
    }
    SetPhysicsState(PHYSICS_IN_AIR, __LINE__);
    StartCombo();
    ClearSpinCounts(this);
    mInTrick = 0;
    mAirAnimStarted = 1;
    mStanceTurn = 0;
    if (!mBailing) {
        // A landing trick queued in a manual plays in place of the roll-off animation. mManual is
        // tested here, so it must not be cleared before the end of the method.
        if (mQueuedLanding != nullptr && mManual) {
            const char* script = mQueuedLanding;
            BeginTrick(script);
            mQueuedLanding = nullptr;
        } else {
            mTrickScriptRunning = 0;
            PlayAnim(mCrouching ? kAnimRollOffCrouched : kAnimRollOff, __LINE__);
        }
    }
    mManual = 0;
}

void CPelko::MoveTo(int x, int y, int z)
{
    // SideProbe has already found a free position when this is set, so the new one is taken
    // without a check.
    if (mMoveDone) {
        mPos.Set(x, y, z);
        return;
    }
    const CVector p = mPos;
    // The full move is tried first, then the move with one axis held back, then a single axis
    // alone. The first free path wins, so a skater blocked along x still slides on in y and z.
    // Vert planes do not block.
    const CVector candidates[7] = {{x, y, z},       {p.vx, y, z},    {x, y, p.vz},   {x, p.vy, z},
                                   {x, p.vy, p.vz}, {p.vx, p.vy, z}, {p.vx, y, p.vz}};
    SCollisionLine l;
    for (const CVector& c : candidates) {
        if (!Collide(&l, p, c, true)) {
            mPos = c;
            return;
        }
    }
    // Every way is blocked: the skater stays where it was.
    mPos = p;
}

void CPelko::BounceOffWall(CSVector normal, int angle)
{
    // Angles are 4096 to a turn: the default of 25 is about 2 degrees off the wall and the 200 of
    // a hard hit about 18.
    if (angle == 0)
        angle = 25;
    const CVector n = Vec(normal);
    const int into = Dot(mVel, n);
    // Speed into the wall is removed and replaced by a push of 205, a twentieth of a unit a frame,
    // so the skater does not stay pressed against it.
    if (into < 0) {
        RemoveAlong(&mVel, n);
        mVel += n * 205 / 4096;
    }
    if (Dot(mForward, -n) >= 0)
        return;
    // Travelling into the wall: turn to run along it, `angle` away from it,
    // keeping the way the skater was going along it.
    CVector travel = -mForward;
    CVector along = travel;
    RemoveAlong(&along, n);
    if (along.vx == 0 && along.vy == 0 && along.vz == 0) {
        // Head-on: the side of the skater's right.
        along = Dot(mRight, -n) > 0 ? -mRight : mRight;
        RemoveAlong(&along, n);
    }
    M3dUtils_Normalize(&along);
    const int c = rcos(angle), s = rsin(angle);
    // Mixes the direction along the wall with the wall's normal by cosine and sine. For an angle
    // of 200 that is about 3905 parts along to 1237 parts outward, so the new heading always leads
    // away from the wall. Both inputs must be unit vectors at right angles to each other.
    travel.Set((along.vx * c + n.vx * s) >> 12, (along.vy * c + n.vy * s) >> 12, (along.vz * c + n.vz * s) >> 12);
    mForward = -travel;
    mRight = Normalized(Cross(mForward, mUp));
    mForward = Normalized(Cross(mUp, mRight));
    CopyMatrixFromVectors();
}

int CPelko::SideProbe(int side, int distance, int bounce)
{
    // side is the sign of the direction along mRight. The line starts 30 units up the body, and a
    // face counts as a wall only when it stands within about 15 degrees of the skater's upright.
    const CVector from = mPos + mUp * 30;
    SCollisionLine l;
    if (!Collide(&l, from, from + mRight * (side * distance)))
        return 0;
    const CVector n = HitNormal(l);
    if (std::abs(Dot(n, mUp)) >= 1024)
        return 0;
    mPos = mOldPos;
    if (bounce)
        HitWall(this, n, true);
    const CVector out = mPos + n * distance;
    // The check starts one unit off the wall so that it does not hit the same face again. If the
    // space is blocked the method returns 0, but mPos has by then been put back to mOldPos.
    if (Collide(&l, mPos + n, out))
        return 0;
    mPos = out;
    mMoveDone = 1;
    return 1;
}

void CPelko::Push()
{
    if (mManual)
        return;
    // Runs before the state test below, so a push animation already started still finishes after
    // the skater leaves the ground.
    if (mAnimFinished) {
        if (mAnim == kAnimPush) {
            PlayAnim(kAnimPushKick, __LINE__);
            SetAnimSpeed(0x14000);
        } else if (mAnim == kAnimPushKick) {
            PlayAnim(kAnimRoll, __LINE__);
        }
    }
    if (mPhysicsState != PHYSICS_ON_GROUND)
        return;
    if (mPushTimer > 0)
        mPushTimer -= 1;
    CVector v = mVel;
    RemoveAlong(&v, Vec(mGroundNormal));
    // Positive when rolling downhill and negative when climbing. The limit of -1228 used below
    // lets a very slight climb pass as level.
    const int slope = Dot(mSlopeGravity, v);
    const bool square = mpPad && Held(mpPad->Square);
    const bool autokick = Physics_AutokickOn(this) != 0;
    const int speed = Physics_Speed(mVel);
    const bool restful = mAnim == kAnimRoll || mAnim == kAnimLand || mAnim == kAnimLeanLeft || mAnim == kAnimLeanRight;
    const bool pushing = mAnim == kAnimPushKick2 || mAnim == kAnimPushKick;
    // This replaces mAcc and does not add to it, so gravity and friction gathered earlier in it
    // are dropped for the kick. It also means that two kicks in one frame do not add up.
    auto kick = [this](int k) { mAcc = -mForward * k; };
    auto startPush = [this](int base) {
        // The speed the push works up to. For stat 100, base 170 gives 270 * 184320 / 280 =
        // 177737, about 43 units a frame, and base 220 gives about 51.
        mPushSpeed = (GetStat(3) + base) * kTopSpeedUnit / 280;
        mPushTimer = 20;
        mPushSoundDue = 1;
        PlayAnim(kAnimPush, __LINE__);
        SetAnimSpeed(0x14000);
    };

    if ((square || autokick) && !(mSharpTurn && mTurnInput)) {
        if (mPushTimer == 0) {
            // A skater already rolling at half the push speed or more on level or falling ground,
            // or crouching, waits another 20 frames. The speed is compared with the target of the
            // last push.
            if ((slope >= -1228 && speed > mPushSpeed / 2) || mCrouching)
                mPushTimer = 20;
            else if (restful)
                startPush(170);
        }
        if (pushing) {
            if (mFrame >= 11 && mPushSoundDue) {
                mPushSound = Play(kSfxPush);
                mPushSoundDue = 0;
            }
            // The foot is on the ground from frame 11 to 15, so only those frames speed the skater
            // up. The timer branch below gives the same five frames of weaker thrust when no push
            // animation is playing.
            if (mFrame >= 11 && mFrame <= 15 && speed < mPushSpeed)
                kick(square ? 8 : 4);
        } else if (mPushTimer >= 11 && mPushTimer <= 15 && speed < mPushSpeed) {
            kick(4);
        }
    }
    if (!autokick) {
        // restful was read before the block above, so a push begun there with base 170 is started
        // again here with 220 when Square is held without autokick.
        if (square && slope >= -1228 && !mCrouching && restful)
            startPush(220);
        if ((mAnim == kAnimPushKick2 || mAnim == kAnimPushKick) && mFrame >= 11 && mFrame <= 15 && speed < mPushSpeed)
            kick(square ? 8 : 4);
    }
}

void CPelko::FallLineTurn(int margin)
{
    mFallLineTurn = 0;
    if (mBailing)
        return;
    const int top = TopSpeedThreshold(this);
    const int s = std::min(Physics_Speed(mVel), top);
    // Dot divides by 4096, so g is the slope's pull divided by 64. The rate grows with the square
    // of that pull and falls with speed. A pull of 6400 gives g = 100 and a rate of 11; with
    // margin 40 and a top speed of 322560 it becomes 16 at rest and 5 at top speed.
    const int g = ZKSTUB_SquareRoot(Dot(mSlopeGravity, mSlopeGravity));
    int rate = ((g * 3200) / 13000) * (g * 64) / 13000;
    rate = int(int64_t(rate) * (int64_t(margin) * 4096 + top - s) / top);
    if (rate == 0)
        return;
    if (GClock - mFallLineTime > 10)
        mFallLineSide = 0;
    mFallLineTime = GClock;
    // across runs level over the slope, so d is 0 when the skater points straight up or down it.
    // Values within 41, about half a degree, need no turn.
    const CVector across = Cross(Vec(mGroundNormal), Normalized(mSlopeGravity));
    const int d = Dot(mForward, across);
    // mFallLineSide remembers which way the last turn went. A skater that swings past the fall
    // line is not turned straight back, which would make it wobble; the side is forgotten once d
    // is near 0 or after 10 ticks without a turn.
    if (d >= 42 && mFallLineSide != 2) {
        mFallLineTurn = -rate;
        mFallLineSide = 1;
    } else if (d < -41 && mFallLineSide != 1) {
        mFallLineTurn = rate;
        mFallLineSide = 2;
    } else if (d >= -41 && d < 42) {
        mFallLineSide = 0;
    }
}

void CPelko::GroundSparks()
{
    if ((mTerrain != 3 && mTerrain != 5 && mTerrain != 6) || BitCount >= 200)
        return;
    CSVector dir;
    const CVector ahead = mPos - mForward;
    Utils_AnglesTo(&dir, &mPos, &ahead);
    Spark_SetDirection(dir);
    Spark_SetSpread(CSVector(512, 4096, 0));
    Spark_SetSize(1);
    const int speed = Physics_Speed(mVel);
    if (speed <= 65536)
        return;
    if (mTerrain == 3)
        Spark_SetStartRGB(128, 64, 32);
    else if (mTerrain == 5)
        Spark_SetStartRGB(2, 160, 32);
    else
        Spark_SetStartRGB(160, 160, 160);
    Spark_SetFadeRGB(0, 0, 0);
    for (int i = 0; i < 6; i++) {
        // Checked before each spark, since every one allocated leaves less of the heap for the
        // next.
        if (Mem_GetFree(BIGHEAP) <= 10000)
            continue;
        CSpark* spark = new CSpark(mPos, 20, speed >> 16, 20);
        spark->mVel += mVel;
        // The skater rides 30 units above the surface, so this is the height of the ground beneath
        // it.
        spark->mFloorY = mPos.vy + 30 * U;
    }
    // Speeds up to 65536 have already returned, so s lies between 16 and 64 and the division is in
    // no danger from 0. On terrain 3 at 64 units a frame the value is 16320 / 64 = 255.
    const int s = std::min(speed >> 12, 64);
    const int k = mTerrain == 3 ? 16320 : mTerrain == 5 ? 9600 : 4480;
    Vibrate(8, 1, k / s);
}

void CPelko::StartQueuedManual(int ground)
{
    if (mBailing || mAnim == kAnimStanceTurn || mManual || mPhysicsState == PHYSICS_ON_INVISIBLE)
        return;
    if (mQueuedManual != nullptr) {
        DEBUG_printf("Doing manual ground = %d\n", ground);
        if (ground)
            ClearSpinCounts(this);
        mManualFromGround = ground;
        mManualFriction = 20;
        const char* script = mQueuedManual;
        BeginTrick(script);
        // The script is run at once because mManual was 0 on entry: the test below passes only if
        // starting or running the script has set it.
        TrickScript_Run(this);
        mQueuedManual = nullptr;
    }
    if (!mManual)
        return;
    mManualStart = mPos;
    mBalanceArmed = 0;
    const int s9 = GetStat(9);
    // Gives the drift a minimum size, pointing to the positive side for manual 1 and to the
    // negative side otherwise. With stat 40 it is 12.
    const int m = s9 * 3000 / 10000;
    if (mManual == 1)
        mBalanceSpeed = std::max(mBalanceSpeed, m);
    else
        mBalanceSpeed = std::min(mBalanceSpeed, -m);
    // A higher stat slows the drift and earlier manual frames speed it up. A drift of 50 with no
    // frames yet becomes 50 * 60 / 20 = 150 at stat 0, but 20 * 60 / 44 = 27 at stat 40.
    mBalanceSpeed = ((10000 - 150 * s9) * 100 / 10000 * mBalanceSpeed / 100) * (mManualFrames + 60) /
                    ((s9 * 60 + 2000) * 100 / 10000);
    // The kick starts a manual further off balance when it follows closely on another. It is set
    // to 4000 here and UpdateManualBalance takes 200 off in each frame of a manual, so after 20
    // frames it is gone. The balance is then put on the side the drift points to.
    mBalance += mBalanceKick * Sign(mBalance);
    mBalance = std::abs(mBalance) * Sign(mBalanceSpeed);
    mBalanceKick = 4000;
}

void CPelko::UpdateManualBalance()
{
    if (!mManual || mPhysicsState != PHYSICS_ON_GROUND)
        return;
    mBalanceKick = std::max(0, mBalanceKick - 200);
    TweakLip(mGrindTweak);
    mManualFrames += 1;
    const int s9 = GetStat(9);
    const int k1 = (s9 * 33 + 2800) * 100 / 10000;
    const int k2 = (s9 * 60 + 2000) * 100 / 10000;
    // The further off balance and the longer the manual, the faster it tips. At stat 0, an offset
    // of 560 after 10 frames adds 560 / 28 * 40 / 20 = 40. The drift grows by the same time factor
    // in the next line.
    mBalance += (mBalance / k1) * (mManualFrames + 30) / k2;
    mBalance += mBalanceSpeed * (mManualFrames + 30) / k2;
    if (CheatPerfectBalance)
        mBalance = 0;

    const bool up = UpHeld(this), down = DownHeld(this);
    // Input counts only after Up and Down have both been let go once, so a direction still held
    // from before the manual does not tip it.
    if (!up && !down)
        mBalanceArmed = 1;
    if (mBalanceArmed && up) {
        mBalanceSpeed -= 20;
    } else if (mBalanceArmed && down) {
        mBalanceSpeed += 20;
    } else if (std::abs(mBalanceSpeed) < (2000 - 10 * s9) * 100 / 10000) {
        const int w = (8000 - 33 * s9) * 100 / 10000;
        mBalanceSpeed = Utils_Random(w) - (8000 - 33 * s9) * 100 / 20000;
    } else {
        mBalanceSpeed += Utils_Random(4) - 2;
    }

    if (std::abs(mBalance) <= 4000)
        return;
    const int fell = mBalance;
    // Cleared before the outcome is decided; the side it fell to is kept in fell. Manual 1 bails
    // on the positive side and manual 2 on the negative, and the opposite side sets the wheels
    // down.
    mBalance = 0;
    if (mManual == 1 && fell > 0) {
        Bail(mBailType != 0 ? mBailType : 6, 0);
    } else if (mManual == 2 && fell < 0) {
        Bail(mBailType, 0);
    } else {
        // Back onto the wheels: the manual ends cleanly.
        LandIfManual();
        if (mQueuedLanding != nullptr) {
            const char* script = mQueuedLanding;
            BeginTrick(script);
            mQueuedLanding = nullptr;
        } else {
            PlayAnim(kAnimLand, __LINE__);
        }
    }
}

// ---- Air, landing and bails ------------------------------------------------

void CPelko::DoPhysicsInAir()
{
    ASSERT_HERE(mPhysicsState != PHYSICS_ON_INVISIBLE, "P_O_I in DoPhysicsInAir");
    ASSERT_HERE(mPos == mOldPos, "mOldPos wrong at start of DoInAirPhysics");
    Ride_Integrate(this);
    Platform_CheckBouncy(this);

    if (mFlipRate != 0) {
        // Pitches about the body point and not the feet, with the same correction of mPos as the
        // script turn in UpdateRotation.
        const CVector p1 = BodyPoint(&mMatrix);
        RotMatrixX(mFlipRate & 4095, &mMatrix);
        const CVector p2 = BodyPoint(&mMatrix);
        mPos += p1 - p2;
        MatrixToVectors();
    }
    // Spin in the air turns the body alone and leaves mVel untouched, so the flight path does not
    // bend.
    const int turn = SpinScale(this, mTurnSpeed >> 12);
    if (turn != 0) {
        RotMatrixY(turn & 4095, &mMatrix);
        MatrixToVectors();
        AddSpin(this, turn);
    }
    SelfRightInAir();

    SCollisionLine l;
    bool hit = Collide(&l, mOldPos, mPos);
    if (hit && FaceIsVert && !FaceSolidVert && mPhysicsState != PHYSICS_IN_AIR_STICK_TO)
        hit = Collide(&l, mOldPos, mPos, true); // the invisible vert planes are passed through
    if (!hit) {
        mAcc += mGravity;
    } else {
        const CVector n = HitNormal(l);
        const CVector hitAt = l.HitPoint;
        const SButton* tri = mpPad ? &mpPad->Triangle : nullptr;
        // Triangle still counts for 20 frames after its release, so pressing it a little early
        // works.
        const bool triangle = tri && (Held(*tri) || tri->ReleasedFrames < 20);
        if ((!FaceNotWall || SolidVert()) && FaceWallridable && !mBailing && triangle) {
            CVector hv(mVel.vx, 0, mVel.vz), hn(n.vx, 0, n.vz);
            M3dUtils_Normalize(&hv);
            M3dUtils_Normalize(&hn);
            // A wallride fails on an overhang (3277 is 0.8, and a positive y points down), when
            // heading within 30 degrees of straight at the wall (3546 is 0.866), or less than 41
            // ticks after the last one began.
            if (n.vy > 3277 || std::abs(Dot(hn, hv)) > 3546 || GClock - mLastWallrideTime < 41) {
                mPos = mOldPos;
                DEBUG_printf("...............New Bail..............\n");
                Bail(0, 0);
            } else {
                if (mInTrick && !mTrickMayLand)
                    Bail(0, 0);
                else
                    mTrickMayLand = 1;
                if (mBailing) {
                    mPos = mOldPos;
                } else {
                    ASSERT_HERE(mPhysicsState != PHYSICS_IN_WALLRIDE, "Entering wallride, when already in it");
                    SetPhysicsState(PHYSICS_IN_WALLRIDE, __LINE__);
                    ScoreTrick("WALL RIDE", 500, 1, -1);
                    Play(kSfxWallrideStart);
                    mLastWallrideTime = GClock;
                    MoveTo(hitAt.vx + n.vx * 30, hitAt.vy + n.vy * 30, hitAt.vz + n.vz * 30);
                    TurnAround();
                    StandOn(this, n);
                    TurnAround();
                    mSameNormalFrames = 0;
                    mNormal = SVec(n);
                    mSmoothUp = n;
                    RemoveAlong(&mVel, n);
                    // Gives the level direction along the wall. The side the skater moves to picks
                    // the animation, and a flipped stance swaps the two.
                    const CVector along = Cross(PhysicsWorldUp, mUp);
                    mTrickScriptRunning = 0;
                    const bool first = (Dot(along, mVel) < 0) != Flipped(this);
                    PlayAnim(first ? kAnimWallrideRight : kAnimWallrideLeft, __LINE__);
                }
            }
        } else if (FaceNotWall || (FaceIsVert && mPhysicsState == PHYSICS_IN_AIR_STICK_TO)) {
            // Copied before MoveTo, whose own queries can overwrite the Face globals.
            const int terrain = FaceTerrain;
            const bool vert = FaceIsVert != 0;
            const int stick = StickFlag(l);
            MoveTo(hitAt.vx + n.vx * 30, hitAt.vy + n.vy * 30, hitAt.vz + n.vz * 30);
            if (mBailing || !vert) {
                mTurnSpeed = 0;
                mGrindTrick = nullptr;
                // Within 31 ticks of a jump off a vert ramp a touch of the ground is not yet a
                // landing, so the skater keeps its state and flies on.
                if (!(mPhysicsState == PHYSICS_IN_AIR_STICK_TO && GClock - mJumpTime < 31)) {
                    mTerrain = terrain;
                    SetPhysicsState(PHYSICS_ON_GROUND, __LINE__);
                    if (!mBailing) {
                        // The state is already on the ground for these checks. Their order
                        // matters: the later ones return early for a bailing skater, so one
                        // landing causes one bail and no manual starts from it.
                        CheckLanding(SVec(n));
                        CheckLandingUpright(SVec(n));
                        CheckTrickLanding();
                        StartQueuedManual(0);
                    }
                    mLandTime = GClock;
                }
            } else {
                LandOnVert(&l);
            }
            mLastFaceFlag = stick;
            if (mPhysicsState != PHYSICS_IN_AIR) {
                RemoveAlong(&mVel, n);
                mNormal = SVec(n);
                mSmoothUp = n;
                mSameNormalFrames = 0;
                AlignToGround();
            }
        } else {
            // A wall that cannot be ridden now: bounce back off it.
            if (FaceTerrain == 7)
                Play(kSfxHitFence);
            else if (FaceTerrain == 9)
                Play(GLevel == 8 ? kSfxHitMetalWallLevel8 : kSfxHitMetalWall);
            if (mGrindCooldown) {
                // Turns the skater 256 to one side or the other at random, 22.5 degrees, and
                // renews the wait.
                mGrindCooldown = 10;
                Turn(Utils_Random(2) * 512 - 256, 1, 0);
            }
            mNormal = SVec(PhysicsWorldUp);
            mSmoothUp = PhysicsWorldUp;
            mSameNormalFrames = 0;
            AlignToGround();
            MoveTo(hitAt.vx + n.vx, hitAt.vy + n.vy, hitAt.vz + n.vz);
            SetPhysicsState(PHYSICS_IN_AIR, __LINE__);
            mAirAnimStarted = 1;
            BounceOffWall(SVec(n), 0);
            // A quarter of a unit a frame outward, on top of the bounce, helps the skater come
            // clear of the wall.
            mVel += n / 4;
            // One time in three a random sideways kick.
            if (Utils_Random(3) == 0) {
                mVel.vx += Utils_Random(16384) - 8192;
                mVel.vz += Utils_Random(16384) - 8192;
            }
            return;
        }
    }

    // Shortly after a jump off a vert ramp, moving up: back onto its plane.
    if (mVel.vy < 0 && mPhysicsState == PHYSICS_IN_AIR_STICK_TO && GClock - mJumpTime < 30 && !mBailing) {
        SCollisionLine back;
        if (Collide(&back, mPos, mPos - mUp * 128) && FaceIsVert)
            LandOnVert(&back);
    }
}

void CPelko::SelfRightInAir()
{
    ASSERT_HERE(mPhysicsState != PHYSICS_ON_INVISIBLE, "Upright on invis!");
    ASSERT_HERE(mPhysicsState != PHYSICS_ON_GROUND, "Upright on ground!");
    const CVector s = Cross(mForward, PhysicsWorldUp);
    const int d = Dot(mUp, s);
    if (d >= -41 && d < 42)
        return;
    // 4085 is -11 in a turn of 4096, so the skater rolls upright by about 1 degree a frame. Within
    // 41 of level it is left alone, so it does not rock back and forth.
    RotMatrixZ(d < 42 ? 4085 : 11, &mMatrix);
    MatrixToVectors();
}

void CPelko::CheckLanding(CSVector normal)
{
    mCleanLanding = mSketchyLanding = 0;
    const CVector n = Vec(normal);
    CVector v = mVel;
    RemoveAlong(&v, n);
    // Landings at 30 units a frame or less along the surface are not graded. The absolute value of
    // c makes rolling backward as good as forward: above 4033, within about 10 degrees, is clean;
    // below 2896, over 45 degrees, is sketchy; below 1638, over 66 degrees, is a bail.
    if (Physics_Speed(v) > 122880) {
        CVector f = mForward;
        RemoveAlong(&f, n);
        const int c = Dot(Normalized(v), Normalized(f));
        if (!mWallTouched) {
            if (std::abs(c) > 4033)
                mCleanLanding = 1;
            if (std::abs(c) < 2896)
                mSketchyLanding = 1;
        }
        if (std::abs(c) < 1638) {
            // Across the board: face the way the skater moved and fall to the
            // side its right vector gives.
            TurnAround();
            int side = Dot(v, mRight);
            CVector move = mOldPos - mPrevOldPos;
            // A standing landing has no last move to face: mForward is kept.
            if (move.vx != 0 || move.vy != 0 || move.vz != 0) {
                // Shrinks a long move so that its squares stay within 32 bits in VectorNormal. A
                // sum of 409600 becomes 25600 after one division; the direction is all that is
                // needed.
                while (std::abs(move.vx) + std::abs(move.vy) + std::abs(move.vz) > 32768)
                    move /= 16;
                VECTOR in{move.vx, move.vy, move.vz, 0};
                VECTOR out{};
                VectorNormal(&in, &out);
                mForward.Set(-out.vx, -out.vy, -out.vz);
            }
            mUp = n;
            mRight = Normalized(Cross(mForward, mUp));
            mForward = Normalized(Cross(mUp, mRight));
            CopyMatrixFromVectors();
            if (Flipped(this))
                side = -side;
            Bail(side > 0 ? 0 : 2, 0);
        }
    }
    if (!mBailing) {
        // The longest fall, in units, that the skater can land. Holding Cross late raises it: a
        // charge of 3 frames adds 480 and one of 10 adds 60, while more than 11 lowers it.
        int allowed = mLandFactor;
        if (mJumpCharge != 0)
            allowed += (11 - mJumpCharge) * 60;
        if (allowed < mFallDistance >> 12)
            Bail(0, 0);
    }
}

void CPelko::CheckLandingUpright(CSVector normal)
{
    if (mBailing || mPhysicsState == PHYSICS_ON_INVISIBLE)
        return;
    const int d = Dot(mUp, Vec(normal));
    // The skater must be over 60 degrees off the ground's normal and well off the world's upright
    // too, and either falling faster than about 36 units a frame or lying nearly flat.
    if (d < 2000 && mUp.vy > -2000 && (mVel.vy > 150000 || d < 200)) {
        // Kept from before the bail to lay the skater down: its old up becomes the direction of
        // travel and it slides that way at 10 units a frame, without the vertical part. mRight
        // needs no change, since the new forward and up still cross to the same vector.
        const CVector oldUp = mUp, oldForward = mForward;
        Bail(3, 0);
        mForward = -oldUp;
        mUp = oldForward;
        CopyMatrixFromVectors();
        mVel = oldUp * 10;
        mVel.vy = 0;
    }
}

void CPelko::CheckTrickLanding()
{
    if (mBailing || (!mInTrick && !mFlipTurns))
        return;
    bool bail = mTrickMayLand == 0;
    if (mFlipTurns) {
        // A flip lands only within about 26 degrees of a whole turn.
        const int a = mFlipAngle & 4095;
        // For a positive flip speed 3900 lands and 2000 bails; for a negative one 100 lands and
        // 2000 bails.
        if (mFlipSpeed < 1 ? a > 300 : a < 3796)
            bail = true;
    }
    if (bail) {
        // The type is cleared before Bail gets it, so it does not carry over to a later bail.
        const int type = mBailType;
        mBailType = 0;
        Bail(type, 0);
    }
}

void CPelko::LandOnVert(const SCollisionLine* line)
{
    // The flags are read again from the line handed in, because a query made since then, such as
    // those in MoveTo, may have replaced them.
    Physics_ReadFaceFlags(line);
    // The skater returns to the plane only after a takeoff from a flagged face. Holding Up for
    // more than 4 ticks also refuses a plane that is not solid and sends the skater over the ramp,
    // as in the transfer of DoPhysicsOnGround.
    if (mTakeoffFaceFlag == 0 || (UpTicks(this) > 4 && !FaceSolidVert)) {
        SetPhysicsState(PHYSICS_IN_AIR, __LINE__);
        if (UpHeld(this)) {
            const int s = Physics_Speed(mVel);
            mVel.vx -= ZKSTUB_MulFixed(line->HitNormal[0], s / 4);
            mVel.vz -= ZKSTUB_MulFixed(line->HitNormal[2], s / 4);
        }
        mLastFaceFlag = 0;
        if (!mAirAnimStarted || !mInTrick) {
            StartCombo();
            PlayAnim(kAnimAir, __LINE__);
            mAirAnimStarted = 1;
        }
    } else {
        SetPhysicsState(PHYSICS_ON_INVISIBLE, __LINE__);
    }
}

// ---- Jumps, wallrides and plants -------------------------------------------

int CPelko::JumpImpulse()
{
    const int full = FullCharge(this);
    // With up within about 52 degrees of vertical this is a jump from the flat and uses stat 2. On
    // steeper ground stat 0 counts, and the height climbed, positive because y grows downward,
    // boosts it.
    if (std::abs(mUp.vy) >= 2500)
        return Ride_JumpImpulse(GetStat(2), 50, mJumpCharge, full);
    const int impulse = Ride_JumpImpulse(GetStat(0), 30, mJumpCharge, full);
    return Ride_ClimbBoost(impulse, (mUprightY - mGroundY) >> 12);
}

namespace {

// The Up presses of the button history: the newest within 20 ticks, then the
// one before it within 35.
void FindUpPresses(const CPelko* p, int* first, int* second)
{
    *first = *second = -1;
    // Walks the ring backward from the entry before the current position, newest first, so the
    // first event that is too old ends the search. Empty slots are skipped. A result of -1 means
    // no such press.
    int i = p->mButtonEventPos;
    for (int seen = 0; seen < kButtonEvents - 1; seen++) {
        i = (i + kButtonEvents - 1) % kButtonEvents;
        const SButtonEvent& e = p->mButtonEvents[i];
        if (e.button == 0)
            continue;
        const int age = GClock - e.time;
        if (age > (*first < 0 ? 20 : 35))
            return;
        if (e.button == 1 && e.pressed) {
            if (*first < 0) {
                *first = i;
            } else {
                *second = i;
                return;
            }
        }
    }
}

} // namespace

void CPelko::DoJumps()
{
    if (mBailing)
        return;
    const int full = FullCharge(this);

    // The crouch pose follows the jump button.
    if (!mCrouching && mAnim == kAnimCrouch) {
        if (mTargetFrame2 <= 0) {
            if (mFrame == 0)
                PlayAnim(kAnimRoll, __LINE__);
        } else {
            PlayAnimRange(kAnimCrouch, 19, 0, __LINE__);
        }
    } else if (mCrouching && mAnim == kAnimRoll) {
        PlayAnimPingPong(kAnimCrouch, 0, 26, 19, __LINE__);
    }

    // What follows a finished animation.
    if (mAnimFinished) {
        auto settle = [this](int from) {
            if (mCrouching)
                PlayAnimPingPong(kAnimCrouch, from, 26, 19, __LINE__);
            else
                PlayAnim(kAnimRoll, __LINE__);
        };
        if (!mManual || mTrickScriptRunning) {
            switch (mAnim) {
            case kAnimOllie:
            case kAnimNollie:
                if (!mCrouching)
                    PlayAnim(kAnimAir, __LINE__);
                break;
            case kAnimLand:
            case kAnimLandCrouched:
            case kAnimRoll: settle(19); break;
            case kAnimCrouch:
                if (mFrame == 0)
                    PlayAnim(kAnimRoll, __LINE__);
                DEBUG_printf("Crouch anim should never end\n");
                break;
            case kAnimAir: PlayAnim(kAnimAir, __LINE__); break;
            case kAnimNoTurnAround:
            case kAnimScriptRise48:
            case kAnimScriptRise123:
            case kAnimScriptRise124:
            case kAnimScriptRise125:
            case kAnimScriptRise126:
            case kAnimScriptRise147:
            case kAnimScriptRise148:
            case kAnimScriptRise149:
            case kAnimScriptRise151:
            case kAnimScriptRise152:
                if (mCrouching)
                    PlayAnimPingPong(kAnimCrouch, 19, 26, 19, __LINE__);
                else
                    PlayAnimRange(kAnimCrouch, 19, 0, __LINE__);
                break;
            case kAnimStanceTurn:
                mStanceTurn = 0;
                settle(0);
                break;
            case kAnimNollieSwitch:
            case kAnimNollieSwitchCrouched:
                mBoardOffset = mFrame != 0 ? 250 : 0;
                settle(19);
                break;
            default:
                if ((mPhysicsState == PHYSICS_IN_AIR || mPhysicsState == PHYSICS_ON_INVISIBLE) && !mTrickScriptRunning)
                    PlayAnim(kAnimAir, __LINE__);
                break;
            }
        } else {
            // The manual's own animation ended: it scores and rocks on.
            ASSERT_HERE(mPhysicsState == PHYSICS_ON_GROUND, "not on ground whilst doing manual anim");
            StartCombo();
            ScoreTrick(mManual == 1 ? "MANUAL" : "NOSE MANUAL", 100, 1, -1);
            // Back from the current frame to frame 5 and forth, on the clock.
            mAnimMode = ANIM_PINGPONG;
            mPingPongStart = mFrame;
            mPingPongEnd = 5;
            mPingPongFrame = int16_t(GClock);
            mAnimDir = BACKWARDS;
            mAnimFinished = 0;
        }
    }

    // Touchdown after a jump.
    if (mAirAnimStarted && mLastPhysicsState != PHYSICS_ON_GROUND &&
        (mPhysicsState == PHYSICS_ON_GROUND || mPhysicsState == PHYSICS_STOPPED)) {
        if (!mManual)
            mTrickScriptRunning = 0;
        mAirAnimStarted = 0;
        mTakeoffFaceFlag = 0;
        switch (mTerrain) {
        case 1:
        case 3:
        case 5:
        case 8:
        case 11: Play(kSfxLandDirt); break;
        case 2:
        case 14: Play(kSfxLandWood); break;
        case 6: break;
        case 10:
        case 12: Play(kSfxLandMetal); break;
        default: Play(kSfxLandConcrete); break;
        }
        Vibrate(2, 1, 255);
        if (!mManual) {
            if (mCrouching)
                PlayAnimFrom(kAnimLandCrouched, 3, __LINE__);
            else
                PlayAnimFrom(kAnimLand, 0, __LINE__);
            // Must come before mInTrick is cleared below, as CheckTrickLanding ignores a skater
            // that is neither in a trick nor flipping.
            CheckTrickLanding();
        }
        // The total is read before LandCombo closes the combo. 1500 points give 15 boost frames,
        // and 2000 or more give the cap of 20.
        mBoostFrames += std::min(mPanel.ComboTotal() / 100, 20);
        if (!mManual) {
            LandCombo();
            mDust.Start(mTerrain, DUST_LAND);
        }
        mInTrick = 0;
    }

    const bool cross = mpPad && Held(mpPad->Cross);
    // Holding Cross only charges and crouches; the jump itself happens on release, in the code
    // after this block. While mJumpBlockTime is set, holding it neither crouches nor readies a
    // jump, and letting go clears the block.
    if (cross) {
        mJumpCharge = std::min(mJumpCharge + 1, full);
        if (!mJumpBlockTime) {
            if (mPhysicsState == PHYSICS_ON_GROUND || mPhysicsState == PHYSICS_STOPPED) {
                mJumpPending = 1;
                if (!mCrouching && std::abs(mTurnSpeed) < 40960) {
                    mTurnSpeed = 0;
                    if (!mManual)
                        PlayAnimPingPong(kAnimCrouch, 0, 26, 19, __LINE__);
                }
            }
            if (mPhysicsState == PHYSICS_ON_RAIL || mPhysicsState == PHYSICS_IN_WALLRIDE)
                mJumpPending = 1;
            mCrouching = 1;
        }
        return;
    }

    mJumpBlockTime = 0;
    mCrouching = 0;
    // A jump readied on the ground survives for 20 ticks after the takeoff stamp, so a release
    // just past an edge still jumps.
    if (mTakeoffTime != 0 && GClock - mTakeoffTime > 20)
        mJumpPending = 0;
    if (mJumpPending) {
        const bool offSurface =
            mGrinding || mPhysicsState == PHYSICS_ON_RAIL || mPhysicsState == PHYSICS_IN_WALLRIDE || mManual;
        if (GEndOfRun && !offSurface) {
            // The run is over: no more jumps from the ground.
            mJumpPending = 0;
            PlayAnim(kAnimRoll, __LINE__);
        } else {
            // These are taken now because the code below changes mGrinding, mJumpCharge and the
            // physics state before they are last used.
            const int charge = mJumpCharge;
            const EPhysicsState from = mPhysicsState;
            const bool fromRail = mGrinding || from == PHYSICS_ON_RAIL;
            const bool fromManual = mManual != 0;
            const bool wallie = from == PHYSICS_IN_WALLRIDE;
            bool jumpSound = true;
            mJumpPending = 0;
            mAirAnimStarted = 1;
            mTakeoffSpeed = Physics_Speed(mVel);
            if (mGrinding) {
                mTrickScriptRunning = 0;
                mGrindCooldown = mSameRailBlock = 5;
                mGrinding = mGrindFound = 0;
                mInTrick = 0;
                mForward = mGrindDir;
                RebuildFromForward();
                // Keeps only the speed along the rail, so sideways motion does not carry into the
                // jump. Left or Right then turns the skater by 200, about 18 degrees, velocity
                // included.
                const int k = Dot(mGrindDir, mVel);
                mVel.Set(int32_t(int64_t(k) * mGrindDir.vx >> 12), int32_t(int64_t(k) * mGrindDir.vy >> 12),
                         int32_t(int64_t(k) * mGrindDir.vz >> 12));
                const int t = mpPad && Held(mpPad->Right) ? 200 : mpPad && Held(mpPad->Left) ? -200 : 0;
                Turn(t, 1, 0);
            }
            mTakeoffFaceFlag = mLastFaceFlag;
            if (wallie) {
                ScoreTrick("WALLIE", 200, 1, -1);
                // A jump off a wall always gets the full charge, plus a push outward and 15 units
                // a frame upward. charge keeps the player's own value, so the jump can still count
                // as weak.
                mJumpCharge = full;
                mAcc += Vec(mGroundNormal) * 2;
                mVel.vy -= 61440;
            }
            if (fromRail && mQueuedJumpTrick != nullptr) {
                if (mTrickTrace)
                    DEBUG_printf("Executing JumpTrick %lx\n", long(reinterpret_cast<uintptr_t>(mQueuedJumpTrick)));
                const char* script = mQueuedJumpTrick;
                BeginTrick(script);
                mQueuedJumpTrick = nullptr;
                RailExitSound();
                jumpSound = false;
            }
            mVel.vy += JumpImpulse();
            mJumpCount += 1;
            if (charge < full)
                mWeakJumpCount += 1;
            ClearSpinCounts(this);
            // A jump on the invisible plane stays on it. One from a flagged face enters the state
            // in which DoPhysicsInAir can bring the skater back to the ramp's plane.
            if (from != PHYSICS_ON_INVISIBLE) {
                if (from == PHYSICS_ON_GROUND && (mLastFaceFlag & 0x200000)) {
                    SetPhysicsState(PHYSICS_IN_AIR_STICK_TO, __LINE__);
                    mStickToTime = GClock;
                } else {
                    SetPhysicsState(PHYSICS_IN_AIR, __LINE__);
                }
            }
            if (fromManual) {
                mInTrick = 0;
                mTrickScriptRunning = 0;
                if (mQueuedJumpTrick != nullptr) {
                    if (mTrickTrace)
                        DEBUG_printf("Executing JumpTrick %lx\n", long(reinterpret_cast<uintptr_t>(mQueuedJumpTrick)));
                    const char* script = mQueuedJumpTrick;
                    BeginTrick(script);
                    mQueuedJumpTrick = nullptr;
                }
            }
            mNollieTrick = 0;
            // A jump trick started above has its own animation, so the boneless, nollie and ollie
            // apply only without one. One recent Up press makes a nollie and two make a boneless,
            // which rises 5 units a frame faster; ConsumeEvent is called once for each press used.
            if (!mTrickScriptRunning) {
                int first, second;
                FindUpPresses(this, &first, &second);
                if (mNollie || (!fromManual && first >= 0 && !wallie)) {
                    ClearSpinCounts(this);
                    StartCombo();
                    if (second >= 0) {
                        mVel.vy -= 20480;
                        ScoreTrick("BONELESS", 250, 0, -1);
                        PlayAnimFrom(kAnimBoneless, 5, __LINE__);
                        Play(kSfxBoneless);
                        ConsumeEvent(1, 1);
                        ConsumeEvent(1, 1);
                    } else {
                        ScoreTrick("NOLLIE", 200, 0, -1);
                        PlayAnim(kAnimNollie, __LINE__);
                        ConsumeEvent(1, 1);
                        mNollieTrick = 1;
                    }
                    mComboHasTrick = 1;
                } else {
                    StartCombo();
                    PlayAnim(kAnimOllie, __LINE__);
                }
            }
            if (jumpSound)
                Play(mTerrain == 12 ? kSfxOllieMetal : kSfxOllieConcrete);
            mJumpTime = GClock;
        }
    }
    // Reached in frames without Cross, so a nonzero charge also tells CheckLanding that the button
    // is being held.
    mJumpCharge = 0;
}

void CPelko::DoPhysicsWallride()
{
    // A stronger pull than the 6500 of the ground, so a wallride sinks sooner.
    CVector g(0, 9000, 0);
    TweakLip(10);
    if (mAnimFinished && (mAnim == kAnimWallrideRight || mAnim == kAnimWallrideLeft))
        mFrame = int16_t(Physics_PingPong(7, 9, 15));
    ASSERT_HERE(mPos == mOldPos, "mOldPos incorrect?");
    Ride_Integrate(this);
    if (!mFlipTurns && !mPendingSpins) {
        // The small margin makes the pull toward the fall line depend on speed: at a top speed of
        // 322560 about 5 percent of the rate is left, against about half with the ground's margin
        // of 40.
        FallLineTurn(4);
        Turn(mFallLineTurn * TimeScale >> 8, 1, 0);
    }

    // The move along the wall: a face in the way that is no wall ends it.
    if (mPos != mOldPos) {
        const CVector end = MoveProbeEnd(this);
        SCollisionLine l;
        if (Collide(&l, mOldPos, end) && (SolidVert() || !FaceIsVert)) {
            const CVector n = HitNormal(l);
            // Copied before MoveTo, which can overwrite the Face globals.
            const bool wall = !FaceNotWall;
            MoveTo(l.HitPoint.vx + mUp.vx * 30, l.HitPoint.vy + mUp.vy * 30, l.HitPoint.vz + mUp.vz * 30);
            AddTrickItem(l.pHitItem);
            TakeNormal(this, n);
            if (!wall)
                LandFlat(this, n);
        }
    }

    // The wall beside the skater.
    SCollisionLine w;
    // On a wall the skater's up is the wall's normal, so a line against it looks into the wall. If
    // no wallridable face lies within it, the ride ends as a roll-off with the full pull of
    // gravity.
    const CVector from = mPos + mUp * 70;
    if (!Collide(&w, from, from - mUp * 128) || !FaceWallridable) {
        SetPhysicsState(PHYSICS_IN_AIR, __LINE__);
        StartCombo();
        ClearSpinCounts(this);
        mInTrick = 0;
        mAirAnimStarted = 1;
        mManual = 0;
        if (!mBailing)
            PlayAnim(mCrouching ? kAnimRollOffCrouched : kAnimRollOff, __LINE__);
        mAcc += g;
        return;
    }
    const CVector n = HitNormal(w);
    // The line is 128 long but the skater is only placed on the wall up to 116. A wall in between
    // keeps the ride going without pulling the skater in.
    if (w.NearestDist <= 116) {
        const bool wall = !FaceNotWall;
        mLastFaceFlag = StickFlag(w);
        MoveTo(w.HitPoint.vx + mUp.vx * 30, w.HitPoint.vy + mUp.vy * 30, w.HitPoint.vz + mUp.vz * 30);
        AddTrickItem(w.pHitItem);
        TakeNormal(this, n);
        if (!wall) {
            LandFlat(this, n);
        } else if (n.vy > 3277) {
            // An overhang: off the wall.
            mPos = mOldPos;
            SetPhysicsState(PHYSICS_IN_AIR, __LINE__);
            mAirAnimStarted = 1;
            mAcc += g;
            BounceOffWall(SVec(n), 200);
            Mech_PlayHurtSound(this);
        }
    }
    RemoveAlong(&g, n);
    mAcc += g;
    // FallLineTurn reads this in the next frame to turn the skater down the wall.
    mSlopeGravity = g;
    mGroundNormal = SVec(n);
    Physics_ProjectKeepLength(&mVel, &n, &mVel);
}

void CPelko::DoPhysicsFootplant()
{
    ScoreTrick("FOOTPLANT", 100, 0, -1);
    mJumpCharge = FullCharge(this);
    SetPhysicsState(PHYSICS_IN_AIR, __LINE__);
    mAirAnimStarted = 1;
    // The speed is read before mVel is replaced. The skater leaves along its facing at that speed
    // in whole units, less 5 on x and z, since adding mForward works against the travel.
    const int units = Physics_Speed(mVel) >> 12;
    mVel = -mForward * units;
    mVel.vx += mForward.vx * 5;
    mVel.vz += mForward.vz * 5;
    // Passing the charge as its own maximum gives the strongest jump the stat allows.
    mVel.vy += Ride_JumpImpulse(GetStat(2), 50, mJumpCharge, mJumpCharge);
}

// The position and velocity are left alone here; only the grind wait is set, to 5.
void CPelko::DoPhysicsHandplant() { mGrindCooldown = 5; }
