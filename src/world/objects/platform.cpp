/*
 * Runs scripted platforms and the props a skater can kick about. For an ordinary platform AI runs
 * the script, StepMotion steers towards mTarget and Integrate applies the result. Once the script
 * sets PLATFORM_KICKABLE, AI hands over to KickedStep and leaves the script and the steering
 * alone. Platform_CheckBouncy finds kickable platforms in the skater's path, Platform_Bounce gives
 * them a velocity and target angles, and KickedStep flies, bounces and settles them until they
 * die. Positions and velocities have 12 fractional bits, y grows downwards, and angles count 4096
 * to the turn.
 */
#include "world/objects/platform.h"

#include <algorithm>
#include <cstdlib>

#include "base/sfx.h"
#include "base/utils.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "runtime/matrix.h"
#include "world/m3dcolij.h"
#include "world/m3dzone.h"
#include "world/objects/shatter.h"
#include "world/objects/trig.h"
#include "world/skater/pelko.h"
#include "world/spool.h"

namespace {

// Each caller carries on with its own fallback afterwards, so bad level data is still handled if
// the assert lets execution continue.
void report(int line, const char* message)
{
    DEBUG_SetAssertSite(__FILE__, line);
    ASSERTER(false, "%s", message);
}

// Gives -2048..2047, so the sign tells the shorter way to turn: 3000 becomes -1096.
int wrapAngle(int a)
{
    a &= 0xFFF;
    return a >= 2048 ? a - 4096 : a;
}

// The result is not folded back into one turn: 3584 with 1024 gives 4608 or 2560.
int16_t plusOrMinus(int value, int amount) { return int16_t(Utils_Random(2) ? value + amount : value - amount); }

// A quarter-turn resting angle near a.
int16_t quarterTurn(int a) { return int16_t((a + 512) & 0xC00); }

// The shift is done unsigned so that negative values stay well defined: -1 becomes -4096.
int32_t whole(int v) { return int32_t(uint32_t(v) << 12); }

// The model's box placed at pos without rotation, 12 fractional bits.
bool placedBox(const CPlatform* p, int64_t lo[3], int64_t hi[3])
{
    // Without a model the result is false and lo and hi are left unset, so callers must test it
    // first.
    const SModel* m = Spool_Model(p->mRegion, p->mModel);
    if (!m)
        return false;
    int16_t mn[3], mx[3];
    Model_GetBox(m, mn, mx);
    const int32_t pos[3] = {p->mPos.vx, p->mPos.vy, p->mPos.vz};
    for (int a = 0; a < 3; a++) {
        // Box corners are whole units, hence the 4096; the 64-bit sum cannot wrap near the ends of
        // the position range.
        lo[a] = int64_t(pos[a]) + int64_t(mn[a]) * 4096;
        hi[a] = int64_t(pos[a]) + int64_t(mx[a]) * 4096;
    }
    return true;
}

// The bounce sound of a prop type, -1 none.
int bounceSound(int type)
{
    switch (type) {
    case 1: return 102 + Utils_Random(2);
    case 2: return 106 + Utils_Random(2);
    case 3: return 69;
    case 4: return 80 + Utils_Random(2);
    case 5: return 83 + Utils_Random(2);
    default: return -1;
    }
}

// Types whose targets are kept off the pairs with one of pitch and roll at a half turn and the
// other at 0.
bool isFlatType(int type) { return type == 2 || type == 4; }

struct SLineHit {
    CVector point;
    CVector normal; // 4096 = 1.0
};

// Writes hit only when it returns true. The line starts zeroed, so a null pHitItem afterwards
// means nothing was struck.
bool lineHits(const CVector& from, const CVector& to, SLineHit* hit)
{
    SCollisionLine line{};
    line.Start = from;
    line.End = to;
    M3dColij_SetupLine(&line);
    M3dZone_CollideLine(&line, 0);
    if (!line.pHitItem)
        return false;
    hit->point = line.HitPoint;
    hit->normal = CVector(line.HitNormal[0], line.HitNormal[1], line.HitNormal[2]);
    return true;
}

} // namespace

// The order matters: SetScriptNode supplies the bounds that data is checked against, and mpScript
// must be set before StartScript.
CPlatform::CPlatform(const void* data, uint16_t node)
{
    mpCreator = TriggerSkater;
    InitItem(Trig_ObjectPSXName);
    AttachTo(&EnvironmentalObjectList);
    // ITEMFLAGS_INACTIVE stays on until the script picks a model through V_MODEL.
    mFlags = uint16_t((mFlags | ITEMFLAGS_INACTIVE | ITEMFLAGS_ENVOBJ | ITEMFLAGS_ISPLATFORM) & ~ITEMFLAGS_ISSUPER);
    mBouncyType = kPlatformNotBouncy;
    mType = 402;
    // Position, angles and script are read only inside the node.
    const auto* bytes = static_cast<const uint8_t*>(data);
    SetScriptNode(node);
    // Position and angles take 18 bytes, so at least that many must remain before the node's end;
    // the script begins right after them.
    if (mpScriptStart && bytes >= mpScriptStart && bytes <= mpScriptEnd && mpScriptEnd - bytes >= 18) {
        SquirtAngles(SquirtPos(bytes));
        mpScript = reinterpret_cast<const uint16_t*>(bytes + 18);
    } else {
        DEBUG_printf("Platform of node %d has no data in its node\n", int(node));
        SetScriptBounds(nullptr, nullptr, nullptr);
        mpScript = nullptr;
    }
    mNode = node;
    // Only a period above 0 makes AI refresh a sound's position.
    mSoundPeriod = -1;
    mAttributes[0] = 32;
    StartScript();
}

// The sound has to stop here because its handle is lost with the object.
CPlatform::~CPlatform()
{
    DeleteFrom(&EnvironmentalObjectList);
    StopSound();
}

// A handle of 0 means no sound. Clearing it makes repeated calls harmless.
void CPlatform::StopSound()
{
    if (mSoundHandle != 0)
        SFX_Stop(mSoundHandle);
    mSoundHandle = 0;
}

// Every hit is counted, but damage needs a nonzero mAttributes[1] and health above 0, so a
// platform whose health has run out does not shatter twice. With health 30, a hit of 20 leaves 10
// and flashes; a second one leaves -10 and shatters it.
int CPlatform::Hit(int, const CVector&, int amount)
{
    mHitCount++;
    if (mAttributes[1] != 0 && mHealth > 0) {
        mHealth = int16_t(mHealth - amount);
        if (mHealth > 0) {
            Flash(3, 255, 255, 255);
        } else {
            Die();
            Shatter_AtPoint(this, 0, 1);
        }
    }
    return 1;
}

void CPlatform::MoveTo(const CVector& target)
{
    // The comparison is with the last target, not with mPos, so a script that repeats one move
    // does not set PLATFORM_MOVING again.
    if (target == mTarget)
        return;
    mTarget = target;
    SetScriptFlags(PLATFORM_MOVING);
}

// An axis below 0 means all three. One step is applied at once, and AI adds the same step while
// mScaleCount runs down.
void CPlatform::Scale(int axis, int percent, int frames)
{
    // The first scaling starts from 4096, which is 1.0; later ones build on the current scale.
    if (!(mFlags & ITEMFLAGS_SCALED)) {
        mFlags |= ITEMFLAGS_SCALED;
        mScale.Set(4096, 4096, 4096);
    }
    // 50 percent over 10 frames gives 50 * 4096 / 1000 = 204 per step. With 0 frames the whole
    // change is a single step.
    const int step = percent * 4096 / (frames != 0 ? frames * 100 : 100);
    int16_t* scale[3] = {&mScale.vx, &mScale.vy, &mScale.vz};
    for (int a = 0; a < 3; a++) {
        if (axis >= 0 && a != axis)
            continue;
        mScaleStep[a] = int16_t(step);
        mScaleCount[a] = uint16_t(frames);
        *scale[a] = int16_t(*scale[a] + step);
    }
}

// The cases that die, hold or shatter return 0 and the others handled here return 1. Words not
// known here go on to CBaddy.
int CPlatform::ExecuteCommand(uint16_t word)
{
    switch (word) {
    case C_DIE: Die(); return 0;
    case C_PLATFORM_MOVE_TO_POINT:
    case C_PLATFORM_MOVE_BY: {
        // Separate declarations fix the reading order as x, y, z; reads placed in an argument list
        // could run in any order.
        const int32_t x = int32_t(ReadLong()), y = int32_t(ReadLong()), z = int32_t(ReadLong());
        // Values read past the script's end must not become a target.
        if (mScriptOverrun)
            return 1;
        const CVector p(whole(x), whole(y), whole(z));
        MoveTo(word == C_PLATFORM_MOVE_BY ? mPos + p : p);
        return 1;
    }
    case C_PLATFORM_MOVE_TO_NODE: {
        const uint16_t node = uint16_t(ReadValue());
        CVector p;
        // Level data: a node the file does not hold, or one without a position, moves nothing.
        if (node >= Trig_NodeCount() || !Trig_GetPosition(&p, node)) {
            report(__LINE__, "Platform moved to a node without a position");
            return 1;
        }
        MoveTo(p);
        return 1;
    }
    case C_PLATFORM_HOLD:
        // Until something sets mReleased, the pointer steps back one word, so the next run meets
        // this same command again.
        if (!mReleased) {
            mpScript -= 1;
            return 0;
        }
        return 1;
    case C_PLATFORM_SHATTER:
        mFlags |= ITEMFLAGS_INACTIVE;
        Die();
        Shatter_AtPoint(this, 0, 0);
        StopScript();
        return 0;
    case C_PLATFORM_VECTOR: {
        const uint32_t x = ReadWord(), y = ReadWord(), z = ReadWord();
        mUnreadVector.Set(int(x * 2048), int(y * 2048), int(z * 2048));
        SetScriptFlags(PLATFORM_VECTOR);
        return 1;
    }
    case C_PLATFORM_VALUE: mUnreadValue = ReadWord(); return 1;
    case C_PLATFORM_SCALE:
    case C_PLATFORM_SCALE_X:
    case C_PLATFORM_SCALE_Y:
    case C_PLATFORM_SCALE_Z: {
        // The cast makes the percentage signed, so a script can shrink: 0xFFCE is -50.
        const int percent = int16_t(ReadWord());
        const int frames = ReadWord();
        if (!mScriptOverrun)
            Scale(word == C_PLATFORM_SCALE ? -1 : word - C_PLATFORM_SCALE_X, percent, frames);
        return 1;
    }
    case C_PLATFORM_WATER:
        if (ReadWord() != 0)
            mFlags |= ITEMFLAGS_INWATER;
        else
            mFlags &= uint16_t(~ITEMFLAGS_INWATER);
        return 1;
    case C_PLATFORM_BOUNCY: {
        mBouncyType = ReadWord();
        if (mBouncyType != 0)
            SetScriptFlags(PLATFORM_KICKABLE);
        else
            ClearScriptFlags(PLATFORM_KICKABLE);
        // KickedStep works out the prop's height from this size. It is taken from the model in use
        // now, so a script should choose its model before this command; later model changes leave
        // mExtent alone.
        if (const SModel* m = Spool_Model(mRegion, mModel)) {
            int16_t mn[3], mx[3];
            Model_GetBox(m, mn, mx);
            for (int a = 0; a < 3; a++)
                mExtent[a] = int16_t(mx[a] - mn[a]);
        }
        return 1;
    }
    case C_SOUND_ON: {
        const int sound = int16_t(ReadWord());
        // The old sound must stop before its handle is overwritten, or nothing could stop it
        // later.
        StopSound();
        mSoundHandle = SFX_PlayX(sound, 8192, 0);
        mSoundPeriod = -1;
        return 1;
    }
    case C_POSITIONAL_SOUND_ON: {
        const int sound = int16_t(ReadWord());
        const int period = int16_t(ReadWord());
        // Both words are read before the old sound is stopped, and StopSound leaves mSoundPeriod
        // alone, so the new period is set here.
        StopSound();
        mSoundPeriod = period;
        mSoundHandle = SFX_PlayPositional(sound, &mPos, 0);
        return 1;
    }
    case C_SOUND_OFF: StopSound(); return 1;
    default: return CBaddy::ExecuteCommand(word);
    }
}

void CPlatform::SetVariable(uint16_t code)
{
    switch (code) {
    // Only the low byte counts, and AI merely tests it for nonzero: 1 and 255 act alike, while 256
    // turns gravity off.
    case V_PLATFORM_GRAVITY: mGravity = uint8_t(ReadWord() & 0xFF); return;
    case V_PLATFORM_MODEL_INDEX: {
        const uint16_t model = ReadWord();
        // Level data: an index past the region's table keeps the model it had.
        if (model >= Spool_ModelCount(mRegion)) {
            report(__LINE__, "Platform model index outside its region");
            return;
        }
        mModel = model;
        return;
    }
    case V_PLATFORM_ANGVEL:
    case V_PLATFORM_ANGACC:
    case V_PLATFORM_ANGLES: {
        const int16_t x = GetScriptValue(), y = GetScriptValue(), z = GetScriptValue();
        (code == V_PLATFORM_ANGVEL ? mAngVel : code == V_PLATFORM_ANGACC ? mAngAcc : mAngles).Set(x, y, z);
        return;
    }
    case V_PLATFORM_VELOCITY: {
        const int16_t x = GetScriptValue(), y = GetScriptValue(), z = GetScriptValue();
        mVel.Set(whole(x), whole(y), whole(z));
        return;
    }
    case V_MODEL: {
        const uint32_t checksum = ReadLong();
        if (mScriptOverrun)
            return;
        // A checksum the region does not hold keeps the platform as it was.
        const int model = Spool_GetModel(checksum, mRegion);
        if (model < 0)
            return;
        mModel = uint16_t(model);
        // Undoes the ITEMFLAGS_INACTIVE set by the constructor; V_PLATFORM_MODEL_INDEX changes the
        // model without doing so.
        mFlags &= uint16_t(~ITEMFLAGS_INACTIVE);
        return;
    }
    default: CBaddy::SetVariable(code); return;
    }
}

int16_t CPlatform::GetVariable(uint16_t code)
{
    if (code == V_PLATFORM_FRAMES)
        return int16_t(mFrameCounter);
    return CBaddy::GetVariable(code);
}

void CPlatform::AI()
{
    int16_t* scale[3] = {&mScale.vx, &mScale.vy, &mScale.vz};
    for (int a = 0; a < 3; a++)
        if (mScaleCount[a] != 0) {
            mScaleCount[a]--;
            *scale[a] = int16_t(*scale[a] + mScaleStep[a]);
        }
    // Acceleration is built afresh each frame by StepMotion and gravity; without the reset it
    // would pile up.
    mAcc = CVector();
    // Scripts read this count through V_PLATFORM_FRAMES; it stands still on frames where the
    // platform is released.
    if (!mReleased)
        mFrameCounter++;
    // Copied before the signal bit is cleared below, so the snapshot still shows a signal that
    // arrived for this frame.
    mInputSnapshot = mInputFlags;
    if (mInputFlags & INPUT_SIGNAL) {
        mSignalCount++;
        mInputFlags &= uint16_t(~INPUT_SIGNAL);
    }
    // The early return also skips the positional sound refresh and the reset of mReleased.
    if (mScriptFlags & PLATFORM_KICKABLE) {
        KickedStep();
        return;
    }
    // A wait of 2 is counted down over two frames, and the script goes on in the third.
    if (mScriptRunning) {
        if (mWait != 0)
            mWait--;
        else
            RunScript(mpScript);
    }
    // Runs after the script, so a target set this frame is acted on at once.
    StepMotion();
    // Added after StepMotion, which writes mAcc directly for types 1 and 2 and would wipe out
    // gravity added earlier.
    if (mGravity)
        mAcc += CVector(0, kPropGravity, 0);
    Integrate();
    // The test for a period above 0 comes first and protects the modulo from a zero period.
    if (mSoundPeriod > 0 && mSoundHandle != 0 && GFrameCount % mSoundPeriod == 0)
        SFX_UpdatePositional(mSoundHandle, &mPos, 0);
    // A release lasts for one pass only: a script that is not at its hold command by now misses
    // it.
    mReleased = 0;
}

// Rolls towards half the given bank in the opposite direction, so 1024 aims for -512. The
// acceleration is an eighth of the remaining angle: a gap of 800 gives 100. Once the angle
// matches, the spin is stopped so the platform does not roll past it.
void CPlatform::Bank(int bank)
{
    const int diff = wrapAngle(-bank / 2 - mAngles.vz);
    if (diff != 0)
        mAngAcc.vz = int16_t(diff * 32 / 256);
    else
        mAngVel.vz = 0;
}

// mAttributes[2] picks the style: type 0 flies straight at constant speed, types 1 and 2 turn and
// accelerate towards the target, and type 1 also controls its roll. Without a target under way,
// type 1 still levels itself.
void CPlatform::StepMotion()
{
    const int type = mAttributes[2];
    const int speed = mAttributes[0];
    if (!(mScriptFlags & PLATFORM_MOVING)) {
        if (type == 1)
            Bank(0);
        return;
    }
    const int distance = (mTarget - mPos).Length();
    // At the target (also when a speed of 0 or less could never get there).
    if (distance <= speed || distance == 0) {
        // Landing exactly on the target when it is within one step avoids overshooting and turning
        // back. Type 2 keeps its velocity and glides on.
        mPos = mTarget;
        if (type == 0 || type == 1)
            mVel = CVector();
        ClearScriptFlags(PLATFORM_MOVING);
        return;
    }
    CSVector to;
    Utils_AnglesTo(&to, &mPos, &mTarget);
    if (type == 0) {
        Utils_VectorFromAngles(&mVel, speed, &to);
        return;
    }
    if (type != 1 && type != 2)
        return;
    // Turning sharpens as the target nears: distance 100 gives 81, distance 10 is capped at 256,
    // and distance 4000 gives 2, raised to 4 so that turning never stalls. Distance cannot be 0
    // here, since that case returned above.
    int rate = std::clamp(8160 / distance, -256, 256);
    if (std::abs(rate) < 4)
        rate = rate < 0 ? -4 : 4;
    Utils_TurnTowards(mAngles, &mAngVel, &mAngAcc, to, rate);
    mAngles.vx = 0;
    // The pull is along the direction to the target, not along the platform's present facing.
    Utils_VectorFromAngles(&mAcc, speed, &to);
    if (type == 1)
        Bank((mScriptFlags & PLATFORM_KICKED) ? std::clamp(wrapAngle(to.vy - mAngles.vy), -1024, 1024) : 0);
}

// Type 0 is stepped here: its position uses the velocity already changed this frame, while its
// angles use the spin from before mAngAcc is added. Types 1 and 2 go through DoPhysics, and an
// unknown type does not move.
void CPlatform::Integrate()
{
    switch (mAttributes[2]) {
    case 0:
        mVel += mAcc;
        mVel.KillSmall();
        mPos += mVel;
        mAngles += mAngVel;
        mAngles.Mask();
        mAngVel += mAngAcc;
        mAngVel.KillSmall();
        return;
    case 1:
    case 2: DoPhysics(); return;
    default: report(__LINE__, "unknown type in platform physics"); return;
    }
}

// Aims for the nearest quarter turns, so a slow prop tips onto its closest side: a pitch of 600
// goes to 1024. The heading changes by at most an eighth of a turn.
void CPlatform::Topple()
{
    mTargetAngles.vy = int16_t(mAngles.vy + Utils_Random(1024) - 512);
    mTargetAngles.vx = quarterTurn(mAngles.vx);
    mTargetAngles.vz = quarterTurn(mAngles.vz);
}

// Pitch and roll jump to their resting angles, but the heading stays as it is because the prop
// lies flat at any yaw. Clearing PLATFORM_KICKED leaves KickedStep with only the mSettle
// countdown.
void CPlatform::Settle()
{
    mAngles.vx = mTargetAngles.vx;
    mAngles.vz = mTargetAngles.vz;
    mVel = CVector();
    ClearScriptFlags(PLATFORM_KICKED);
    mSettle = kPropSettleFrames;
}

// Advances a kicked prop by one frame: tumble, fall, then move or bounce. Before a kick it does
// nothing, and after Settle it counts mSettle down and calls Die at zero.
void CPlatform::KickedStep()
{
    if (mSettle != 0) {
        if (--mSettle == 0) {
            Die();
            return;
        }
    }
    if (!(mScriptFlags & PLATFORM_KICKED))
        return;

    // Tumble towards the target angles.
    int16_t* vel[3] = {&mAngVel.vx, &mAngVel.vy, &mAngVel.vz};
    const int16_t angle[3] = {mAngles.vx, mAngles.vy, mAngles.vz};
    const int16_t target[3] = {mTargetAngles.vx, mTargetAngles.vy, mTargetAngles.vz};
    for (int a = 0; a < 3; a++) {
        const int left = wrapAngle(target[a] - angle[a]);
        // Each axis covers 1/32 of the remaining angle, so the spin eases off near the target.
        int v = left / 32;
        if (v >= -1 && v <= 1)
            v = 0;
        // A minimum of 40 keeps the tumble from crawling: 1024 left gives 32, raised to 40. With
        // 40 or less left it is not applied, since such a step could swing back and forth over the
        // target.
        if (std::abs(v) < 40 && std::abs(left) > 40)
            v = left < 0 ? -40 : 40;
        *vel[a] = int16_t(v);
    }
    mAngles += mAngVel;
    mAngles.Mask();
    MATRIX m{};
    SVECTOR r{mAngles.vx, mAngles.vy, mAngles.vz, 0};
    ZKSTUB_RotMatrix(&r, &m);
    // Half the height of the rotated box: each extent is weighted by how far its axis leans along
    // world y. An upright prop 100 units tall gives 100 * 4096 / 2 = 204800, or 50 units.
    const int32_t half = (mExtent[0] * std::abs(int(m.m[1][0])) + mExtent[1] * std::abs(int(m.m[1][1])) +
                          mExtent[2] * std::abs(int(m.m[1][2]))) /
                         2;

    // Fly.
    mVel += CVector(0, kPropGravity, 0);
    mVel %= CFriction(6, 6, 6);
    mVel.KillSmall();
    CVector goal = mPos + mVel;
    // Taken before any bounce changes mVel; the first bounce uses it to tell slow props apart.
    const int horizontal = CVector(mVel.vx, 0, mVel.vz).Length();
    // A bounce yields a new goal that may itself be blocked, as in a corner, so up to three paths
    // are tried. mPos changes only when a path is clear; after three hits the prop stays put this
    // frame.
    for (int test = 0; test < 3; test++) {
        SLineHit hit;
        bool hitSomething = lineHits(mPos, goal, &hit);
        // The first line follows only the centre. While falling, this upright line through the
        // goal spans the prop's height, so its underside meets the floor before the centre does.
        if (!hitSomething && mVel.vy > 0)
            hitSomething = lineHits(goal - CVector(0, half, 0), goal + CVector(0, half, 0), &hit);
        if (!hitSomething) {
            mPos = goal;
            break;
        }
        // Tested before the count goes up, so the first five bounces are heard.
        if (mBounceCount < 5) {
            const int sound = bounceSound(mBouncyType);
            if (sound >= 0)
                SFX_PlayX(sound, 8192, 0);
        }
        mBounceCount++;
        const CVector& n = hit.normal;
        // dot is the speed along the normal, and taking it away twice mirrors the velocity.
        // Falling at 81920 onto a normal of (0, -4096, 0) gives a dot of -81920 and a new vy of
        // -81920.
        const int32_t dot =
            int32_t((int64_t(mVel.vx) * n.vx + int64_t(mVel.vy) * n.vy + int64_t(mVel.vz) * n.vz) / 4096);
        mVel -= CVector(int32_t(int64_t(2) * dot * n.vx / 4096), int32_t(int64_t(2) * dot * n.vy / 4096),
                        int32_t(int64_t(2) * dot * n.vz / 4096));
        CFriction friction(2, 0, 2);
        // That is 12 units a frame or more, measured after the reflection. Such a bounce picks a
        // new heading, and the first one new pitch and roll too; gentler contacts keep the targets
        // they have.
        if (std::abs(mVel.vy) > 49151) {
            const bool first = mBounceCount == 1;
            const bool flat = isFlatType(mBouncyType);
            mTargetAngles.vy = int16_t(Utils_Random(4096));
            if (first) {
                mTargetAngles.vx = plusOrMinus(mTargetAngles.vx, 1024);
                if (flat && ((mTargetAngles.vx == 2048 && mTargetAngles.vz == 0) ||
                             (mTargetAngles.vx == 0 && mTargetAngles.vz == 2048)))
                    mTargetAngles.vx = plusOrMinus(0, 1024);
                // Turns the roll target one quarter back, not at all or one quarter forward. The
                // flat-type test is repeated below because this change can create a pair the
                // earlier test had excluded.
                mTargetAngles.vz = int16_t(mTargetAngles.vz + (Utils_Random(3) - 1) * 1024);
                if (flat && ((mTargetAngles.vx == 2048 && mTargetAngles.vz == 0) ||
                             (mTargetAngles.vx == 0 && mTargetAngles.vz == 2048)))
                    mTargetAngles.vz = plusOrMinus(0, 1024);
                // A prop with little sideways speed drops the random targets just chosen and tips
                // onto its nearest side.
                if (!flat && horizontal < 18)
                    Topple();
            }
            friction = CFriction(3, 2, 3);
        }
        mVel %= friction;
        mVel.KillSmall();
        // Returns before the new goal is used, so the prop rests at the last position it reached
        // freely.
        if (mBounceCount > kPropSettleBounces) {
            Settle();
            return;
        }
        // Backs the centre off the surface by half the height along the normal, so the next test
        // does not start its goal inside the surface. Over a level floor this is the hit height
        // minus half.
        goal = hit.point + CVector(int32_t(int64_t(half) * n.vx / 4096), int32_t(int64_t(half) * n.vy / 4096),
                                   int32_t(int64_t(half) * n.vz / 4096));
    }
    if (mBounceCount > kPropSettleBounces)
        Settle();
}

// Starts a kick, and ignores platforms that are not kickable or already in flight, so contact over
// several frames does not relaunch them.
void Platform_Bounce(CPlatform* platform, CPelko* skater, const CVector& velocity)
{
    if (!(platform->mScriptFlags & PLATFORM_KICKABLE) || (platform->mScriptFlags & PLATFORM_KICKED))
        return;
    const int speed = CVector(velocity.vx, 0, velocity.vz).Length();
    platform->SetScriptFlags(PLATFORM_KICKED);
    // KickedStep recognises the first bounce and the time to settle by this count, so each kick
    // must start from 0.
    platform->mBounceCount = 0;
    platform->mFlags |= ITEMFLAGS_NONCOLLIDABLE;
    CSVector& target = platform->mTargetAngles;
    target.vy = int16_t(Utils_Random(4096));
    target.vx = plusOrMinus(platform->mAngles.vx, 1024);
    target.vz = plusOrMinus(platform->mAngles.vz, 1024);
    switch (platform->mBouncyType) {
    case 1:
    case 3: {
        SFX_PlayX(platform->mBouncyType == 1 ? 104 : 60, 8192, 0);
        Mech_PlayHurtSound(skater);
        skater->Vibrate(6, 1, 120);
        // This is 64 units a frame upwards, halved to 32 below speed 40. Below 18 the random
        // angles are also replaced by the nearest quarter turns, so a slow nudge tips the prop
        // over.
        int up = 262144;
        if (speed < 40)
            up /= 2;
        if (speed < 18) {
            target.vy = int16_t(platform->mAngles.vy + Utils_Random(1024) - 512);
            target.vx = quarterTurn(platform->mAngles.vx);
            target.vz = quarterTurn(platform->mAngles.vz);
        }
        platform->mVel.Set(velocity.vx, -up, velocity.vz);
        break;
    }
    case 2:
    case 4:
    case 5:
        if (platform->mBouncyType == 2) {
            SFX_PlayX(106, 8192, 0);
        } else if (platform->mBouncyType == 4) {
            Mech_PlayHurtSound(skater);
            SFX_PlayX(82, 8192, 0);
        }
        skater->Vibrate(2, 1, 180);
        // Sideways speed is one and a half times the skater's, with 80 units a frame upwards: a vx
        // of 40960 becomes 61440. The product is taken in 64 bits so that tripling cannot
        // overflow.
        platform->mVel.Set(int32_t(int64_t(velocity.vx) * 3 / 2), -327680, int32_t(int64_t(velocity.vz) * 3 / 2));
        // When one axis aims for a half turn and the other for 0, the axis at 0 goes back to its
        // present angle.
        if (std::abs(target.vx) == 2048 && target.vz == 0)
            target.vz = platform->mAngles.vz;
        if (target.vx == 0 && std::abs(target.vz) == 2048)
            target.vx = platform->mAngles.vx;
        break;
    default:
        report(__LINE__, "unknown bouncy platform type");
        // PLATFORM_KICKED is already set, so even an unknown type gets a velocity to fly with.
        platform->mVel.Set(velocity.vx, -262144, velocity.vz);
        break;
    }
}

// Boxes in the skater's path from mOldPos to mPos with 20 units to spare, so a fast skater cannot
// skip past a prop between frames. Moving in x from 0 to 100 covers -20..120. Every prop touched
// is kicked, not just the first.
void Platform_CheckBouncy(CPelko* skater)
{
    // Boxes compare in 64 bits: positions near the ends of the range stay ordered.
    const int64_t margin = whole(20);
    const CVector &a = skater->mOldPos, &b = skater->mPos;
    const int64_t lo[3] = {int64_t(std::min(a.vx, b.vx)) - margin, int64_t(std::min(a.vy, b.vy)) - margin,
                           int64_t(std::min(a.vz, b.vz)) - margin};
    const int64_t hi[3] = {int64_t(std::max(a.vx, b.vx)) + margin, int64_t(std::max(a.vy, b.vy)) + margin,
                           int64_t(std::max(a.vz, b.vz)) + margin};
    for (CBody* b = EnvironmentalObjectList; b; b = static_cast<CBody*>(b->mNextItem)) {
        // The list holds other bodies too; this flag, set by the constructor, is what makes the
        // cast below valid.
        if (!(b->mFlags & ITEMFLAGS_ISPLATFORM))
            continue;
        auto* p = static_cast<CPlatform*>(b);
        if (!(p->mScriptFlags & PLATFORM_KICKABLE))
            continue;
        // Set on kickable platforms whether or not they are touched, as contact with them is
        // decided by the box test here.
        p->mFlags |= ITEMFLAGS_NONCOLLIDABLE;
        if (p->mScriptFlags & PLATFORM_KICKED)
            continue;
        int64_t plo[3], phi[3];
        if (!placedBox(p, plo, phi))
            continue;
        bool overlap = true;
        // Boxes that merely touch count as overlapping.
        for (int i = 0; i < 3; i++)
            overlap = overlap && hi[i] >= plo[i] && lo[i] <= phi[i];
        if (!overlap)
            continue;
        Platform_Bounce(p, skater, skater->mVel);
    }
}
