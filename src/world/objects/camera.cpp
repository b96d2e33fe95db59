/*
 * Runs the chase camera of up to two players and writes each one's view into PlayerCamera. An
 * update in AI eases the tripod and target positions, builds a wanted orientation from the
 * skater's motion, bends it with collision lines in AvoidWalls, turns part of the way toward it in
 * Solve and hangs the camera on an arm behind the tripod; UpdateSCamera then publishes the result.
 * Two scripted shots replace Solve while they run and hand over to the chase view at the end. The
 * tuning values in gCamera are shared by all cameras, and AI reloads the solver's working copies
 * on each update. Positions carry 12 fractional bits, matrices and quaternions use 4096 as 1.0,
 * and 4096 angle units make a full turn.
 */
#include "world/objects/camera.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/reset.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "runtime/matrix.h"
#include "pc/pad.h"
#include "render/screenelement.h"
#include "world/spritetext.h"
#include "world/skater/pelko.h"
#include "world/m3d.h"
#include "world/m3dcolij.h"
#include "world/m3dzone.h"
#include "world/services.h"

// Entry 2 is the one the CCamera constructor loads into the shared distance, pitch and height.
const CCameraProfile CameraProfiles[5] = {
    {-2000, 654, 6786, "Very Far"}, {-268, 0, 946, "Far"},    {-140, 118, 386, "Default"},
    {-60, 80, 202, "Close"},        {-124, 0, 0, "Headshot"},
};

SCameraState gCamera;

// These names are references into gCamera, so assigning a fresh SCameraState to gCamera resets
// them in place and the bindings stay valid.
int32_t& CameraProfileIndex = gCamera.CameraProfileIndex;
int32_t& CameraDistance = gCamera.CameraDistance;
int32_t& CameraPitch = gCamera.CameraPitch;
int32_t& CameraHeight = gCamera.CameraHeight;
int32_t& CameraSolveDistance = gCamera.CameraSolveDistance;
int32_t& CameraSolvePitch = gCamera.CameraSolvePitch;
CVector& CameraOffset = gCamera.CameraOffset;
int32_t& CameraTweak = gCamera.CameraTweak;
int32_t& CameraCount = gCamera.CameraCount;
int32_t& CurrentCameraPlayer = gCamera.CurrentCameraPlayer;
SCamera (&PlayerCamera)[2] = gCamera.PlayerCamera;

namespace {

struct State {
    // When set, this replaces the world query in CastLine, so the solver can run against made-up
    // collisions.
    CameraLineQuery lineQuery = nullptr;
    // The values saved when the tweak mode is switched on.
    int32_t tweakSaved[5] = {};
};
State gState;

// Shake presets: amplitude by type; decay and frequency for all.
struct SShakeValues {
    int16_t x, y, z;
};
// Indexed by EShakeType, so the row order must match the enum; Shake checks the range first.
// Values are angles: 50 in z is a roll of about 4.4 degrees.
constexpr SShakeValues kShakeAmp[3] = {{25, 0, 50}, {0, 0, 30}, {0, 0, 25}};
constexpr uint8_t kShakeFric[3] = {3, 0, 3};
// The phase advances by this much per frame: at 600 a swing repeats about every 6.8 frames.
constexpr SShakeValues kShakeFreq = {600, 0, 600};

constexpr int kUnit = 4096;

CQuat Identity() { return CQuat(0, 0, 0, kUnit); }

// Keeps the low 32 bits, so a result that is too large wraps in a defined way instead of
// overflowing a signed type. The arithmetic before it has to be done in 64 bits.
int32_t Trunc(int64_t v) { return static_cast<int32_t>(static_cast<uint64_t>(v)); }

// m x v, 4096 = 1.0; positions keep their 12 fractional bits.
CVector MulMatrix(const MATRIX& m, const CVector& v)
{
    CVector r;
    int32_t* out[3] = {&r.vx, &r.vy, &r.vz};
    for (int i = 0; i < 3; i++) {
        const int64_t s = int64_t(m.m[i][0]) * v.vx + int64_t(m.m[i][1]) * v.vy + int64_t(m.m[i][2]) * v.vz;
        *out[i] = Trunc(s >> 12);
    }
    return r;
}

// The shift removes one factor of 4096: two unit vectors give a unit-scale result, and a unit
// vector with a position-scale vector keeps the position scale.
CVector Cross12(const CVector& a, const CVector& b)
{
    return CVector(Trunc((int64_t(a.vy) * b.vz - int64_t(a.vz) * b.vy) >> 12),
                   Trunc((int64_t(a.vz) * b.vx - int64_t(a.vx) * b.vz) >> 12),
                   Trunc((int64_t(a.vx) * b.vy - int64_t(a.vy) * b.vx) >> 12));
}

// The result is not shifted, so it carries the product of both operands' scales and each caller
// must divide to suit.
int64_t Dot(const CVector& a, const CVector& b)
{
    return int64_t(a.vx) * b.vx + int64_t(a.vy) * b.vy + int64_t(a.vz) * b.vz;
}

int64_t ISqrt(int64_t v)
{
    if (v <= 0)
        return 0;
    // A double cannot hold every 64-bit value exactly, so the estimate may be off by a little; the
    // two loops settle it on the largest r whose square does not exceed v. For 24 that is 4.
    int64_t r = static_cast<int64_t>(__builtin_sqrt(static_cast<double>(v)));
    while (r * r > v)
        r--;
    while ((r + 1) * (r + 1) <= v)
        r++;
    return r;
}

// v scaled to length `length` (v itself when it is zero).
CVector Scaled(const CVector& v, int64_t length)
{
    const int64_t l = ISqrt(Dot(v, v));
    if (l == 0)
        return v;
    // Multiplying before dividing keeps the precision: (3, 0, 4) scaled to 10 has length 5 and
    // becomes (6, 0, 8).
    return CVector(Trunc(v.vx * length / l), Trunc(v.vy * length / l), Trunc(v.vz * length / l));
}

CVector Add(const CVector& a, const CVector& b)
{
    return CVector(Trunc(int64_t(a.vx) + b.vx), Trunc(int64_t(a.vy) + b.vy), Trunc(int64_t(a.vz) + b.vz));
}

CVector Sub(const CVector& a, const CVector& b)
{
    return CVector(Trunc(int64_t(a.vx) - b.vx), Trunc(int64_t(a.vy) - b.vy), Trunc(int64_t(a.vz) - b.vz));
}

CVector Shr(const CVector& a, int n) { return CVector(a.vx >> n, a.vy >> n, a.vz >> n); }

// Multiplies rather than shifts, which is defined for negative components too; bits above 32 are
// dropped.
CVector Shl(const CVector& a, int n)
{
    return CVector(Trunc(int64_t(a.vx) * (1 << n)), Trunc(int64_t(a.vy) * (1 << n)), Trunc(int64_t(a.vz) * (1 << n)));
}

// The elements are 16 bits wide, so the columns must already be at the 4096 scale; a
// position-scale vector would lose its high bits here.
MATRIX FromColumns(const CVector& c0, const CVector& c1, const CVector& c2)
{
    MATRIX m{};
    const CVector* cols[3] = {&c0, &c1, &c2};
    for (int c = 0; c < 3; c++) {
        m.m[0][c] = int16_t(cols[c]->vx);
        m.m[1][c] = int16_t(cols[c]->vy);
        m.m[2][c] = int16_t(cols[c]->vz);
    }
    return m;
}

MATRIX ToMatrix(const CQuat& q)
{
    MATRIX m{};
    Quat_ToMatrix(q, &m);
    return m;
}

CQuat FromMatrix(const MATRIX& m)
{
    CQuat q;
    Quat_FromMatrix(&m, &q);
    return q;
}

CQuat Slerp(const CQuat& a, const CQuat& b, int t)
{
    CQuat r;
    Quat_Slerp(a, b, t, &r);
    return r;
}

// What one collision line of the camera found.
struct LineResult {
    bool hit = false;
    int32_t dist = 0;
    // Squaring makes the reaction gentle for distant walls and steep for near ones.
    int32_t closeness2 = 0; // ((L - d) << 12) / L, squared >> 12; 0 without a hit
};

// Every camera line tests the environment objects too; all but the floor line
// see only the faces meant to stop cameras.
LineResult CastLine(const CVector& start, const CVector& end, bool cameraLine)
{
    SCollisionLine line{};
    line.Start = start;
    line.End = end;
    M3dColij_SetupLine(&line);
    // The flag is global, so it is raised just for this query and cleared right after; left set,
    // it would change which faces later collision lines see.
    CollideCameraLine = cameraLine ? 1 : 0;
    if (gState.lineQuery)
        gState.lineQuery(&line);
    else
        M3dZone_CollideLine(&line, 1);
    CollideCameraLine = 0;
    LineResult r;
    if (!line.pHitItem)
        return r;
    r.hit = true;
    r.dist = line.NearestDist;
    // A zero length would divide by zero below. As an example, length 1000 with a hit at 250 gives
    // 3072, and squaring leaves closeness2 at 2304.
    const int64_t length = line.Length ? line.Length : 1;
    // A hit lies on the line: closeness runs from 0 at its end to 1.0 at its start.
    const int64_t f = std::clamp<int64_t>(((length - r.dist) * kUnit) / length, 0, kUnit);
    r.closeness2 = Trunc((f * f) >> 12);
    return r;
}

bool AnyButtonDown(const SControl& p)
{
    const SButton* buttons[] = {&p.Triangle, &p.Square, &p.Circle, &p.Cross, &p.L1, &p.L2, &p.R1,    &p.R2,
                                &p.Left,     &p.Right,  &p.Up,     &p.Down,  &p.L3, &p.R3, &p.Start, &p.Select};
    for (const SButton* b : buttons)
        if (b->IsDown)
            return true;
    return false;
}

// The result is null when both the slot and the fallback are null, so it has to be tested before
// it is dereferenced.
CPelko* FirstSkater(CPelko* fallback) { return GSkater[0] ? GSkater[0] : fallback; }

// The solver's state labels go to a display that shows nothing.
void CamLabel(const char*) {}

} // namespace

void Camera_SetLineQueryForTest(CameraLineQuery query) { gState.lineQuery = query; }

// Turns a horizontal reach a and a vertical reach b into the solver's distance and pitch: 300 and
// 400 give a distance of 500. AI reloads both values from CameraDistance and CameraPitch, so what
// is set here lasts until the next camera update.
void Camera_SetSolveFromOffset(int a, int b)
{
    CameraSolveDistance = SquareRoot0(Trunc(int64_t(a) * a + int64_t(b) * b));
    CameraSolvePitch = ratan2(b, a);
}

// ---------------------------------------------------------------------------
// Camera keys.

CamPos::CamPos()
    : mFollow(0), mpObject(nullptr), mOriented(0), mStick(Identity()), mStickLength(0), mWork(Identity()),
      mpTarget(nullptr), mResult(Identity()), mResultPos{0, 0, 0}, mResultMatrix{}
{}

// Delegates to the default constructor so that the members the struct does not supply start
// defined. The offset arrives in whole units and is scaled to 12 fractional bits; the stick length
// stays in whole units.
CamPos::CamPos(const CamPosStruct& s) : CamPos()
{
    mStick = CQuat(s.qx, s.qy, s.qz, s.qw);
    mStick.Normalize();
    mStickLength = s.mStickLength;
    mStickOffset = CVector(s.x * kUnit, s.y * kUnit, s.z * kUnit);
}

CamPos::~CamPos() = default;

// Places the camera at the end of the stick, which points along negative z after rotation. With an
// unrotated stick of 200 and the tripod at z 1000, the result is z 800. The result is in whole
// units, unlike mTripod.
void CamPos::Compute()
{
    // Without an object to follow, the tripod position set earlier stays in use.
    if (mFollow && mpObject)
        mTripod = mpObject->mPos;
    CQuat stick = mStick;
    if (mOriented && mpObject) {
        MATRIX m{};
        SVECTOR a{mpObject->mAngles.vx, mpObject->mAngles.vy, mpObject->mAngles.vz, 0};
        RotMatrix(&a, &m);
        // The object's rotation goes on the left, so the stick is read in the object's own space
        // and swings with it.
        stick = Quat_Product(FromMatrix(m), mStick);
    }
    const CVector arm = MulMatrix(ToMatrix(stick), CVector(0, 0, -int32_t(mStickLength) * kUnit));
    const CVector pos = Shr(Add(mTripod, arm), 12);
    mResultPos[0] = pos.vx;
    mResultPos[1] = pos.vy;
    mResultPos[2] = pos.vz;
    // The stick's rotation becomes the view when the camera looks at the object it is tied to; any
    // other target, or none, yields an unturned view.
    mResult = (mpTarget && mpTarget == mpObject) ? stick : Identity();
}

// Reads mResult and mResultPos, so Compute must have run since the key last changed.
void CamPos::ComputeMatrix()
{
    Quat_ToMatrix(mResult, &mResultMatrix);
    VECTOR t{mResultPos[0], mResultPos[1], mResultPos[2], 0};
    TransMatrix(&mResultMatrix, &t);
}

void CamPos::Print() const
{
    DEBUG_printf("%s\n", mFollow ? "Follow" : "Fixed");
    DEBUG_printf("quaternion %d %d %d %d\n", int(mStick.x), int(mStick.y), int(mStick.z), int(mStick.w));
    DEBUG_printf("Tripod %d %d %d\n", int(mTripod.vx), int(mTripod.vy), int(mTripod.vz));
    DEBUG_printf("Stick O %d\n", int(mOriented));
    DEBUG_printf("Stick Length %d\n", int(mStickLength));
    DEBUG_printf("Stick Offset %d %d %d\n", int(mStickOffset.vx), int(mStickOffset.vy), int(mStickOffset.vz));
}

// Blends two keys with t from 0 to 4095. The computed results are not blended, so the returned key
// needs its own Compute before its position or matrix is used.
CamPos CamPos_Interpolate(const CamPos& a, const CamPos& b, int t)
{
    CamPos r;
    if (t >= kUnit || t < 0) {
        DEBUG_SetAssertSite(__FILE__, __LINE__);
        ASSERTER(false, "CamPos::Interpolate delta out of bounds!");
        // After the assertion the value is still brought into range, so 4096 becomes 4095 and a
        // negative t becomes 0.
        t = t < 0 ? 0 : kUnit - 1;
    }
    const auto blend = [t](const CVector& x, const CVector& y) {
        const CVector d = Sub(y, x);
        return Add(x, CVector(Trunc((int64_t(d.vx) * t) >> 12), Trunc((int64_t(d.vy) * t) >> 12),
                              Trunc((int64_t(d.vz) * t) >> 12)));
    };
    r.mTripod = blend(a.mTripod, b.mTripod);
    r.mStickOffset = blend(a.mStickOffset, b.mStickOffset);
    r.mStick = Slerp(a.mStick, b.mStick, t);
    // For lengths 100 and 200 with t at 1024 this gives 125.
    r.mStickLength = int16_t(a.mStickLength + t * (b.mStickLength - a.mStickLength) / kUnit);
    // Flags and pointers cannot be blended and are taken from b for every t, so following and
    // targeting switch over at the start of the blend, even at t 0.
    r.mFollow = b.mFollow;
    r.mpObject = b.mpObject;
    r.mOriented = b.mOriented;
    r.mpTarget = b.mpTarget;
    return r;
}

// ---------------------------------------------------------------------------
// Construction.

CCamera::CCamera(CBody* tripod, int player) : mPoint(&mFrames)
{
    mPlayer = uint16_t(player);
    // Only a skater drives the modes that follow a tripod's riding; a plain
    // body (the park editor's) only gives the camera its place.
    mpTripod = dynamic_cast<CPelko*>(tripod);
    // The target takes any body, while mpTripod is null for one that is not a skater; later code
    // therefore tests mpTripod separately.
    mpTarget = tripod;
    mTripodFollows = mTargetFollows = 1;
    mCut = 0;
    mZoom = 192;
    mZoomRampFrames = 0;
    mZoomRampStep = 0;
    mVertLock = 0;
    mAirPitch = 0;
    mHeightFollow = 0;
    mOrientation = mWantedOrientation = mPrevOrientation = Identity();
    mWork[0] = mWork[1] = mWork[2] = Identity();
    // Nonzero switches the side lines in AvoidWalls on.
    mSideChecks = -1;
    mColCheckAux = -1;
    // The largest turn a side hit can cause, 45 degrees.
    mSideAngle = 512;
    mColAngleAux = 784;
    // AvoidWalls tests this just for nonzero; the size of the front turn is written out there as
    // its own constant.
    mFrontChecks = 1384;
    mMode = CAMERAMODE_NORMAL;
    mUnused0 = 0;
    mUnused1 = 15;
    mFrames = 0;
    mLookYaw = 0;
    mSavedOrientation = Identity();
    mLooseFrames = 0;
    mIntroFrames = 0;
    mIntroSkip = 0;
    mDeathFrames = 0;
    mShotFrom = mShotTo = Identity();
    for (int i = 0; i < 8; i++)
        mColCheck[i] = mColCheckPrev[i] = 0;
    mColPhase = 0;
    mColCycle = 0;
    mGroundDist = 0;
    mStuck = mStuckReset = 0;
    mSafeOrientation = Identity();
    // Starts far above the window of 2 to 19 in which Solve turns quickly after a vert, so a new
    // camera does not take that path.
    mVertFrames = 1000;
    mWasVert = 0;
    mVertCount = 0;
    for (int32_t& s : mSpeedHistory)
        s = 0;
    mSpeed = mDistance = 0;
    mAirFrames = mAirCount = mAirPeak = mAirResets = 0;
    mLagCount = mLagOffset = 0;
    for (int32_t& s : mSavedCol)
        s = 0;

    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(tripod != nullptr, "Bad tripod passed to camera");
    if (tripod) {
        // The tripod's pad overrides the player argument. When there is no skater or the pad is
        // neither of the two, the argument stays in force.
        const auto* pad = mpTripod ? mpTripod->mpPad : nullptr;
        if (pad == &Pad[0])
            mPlayer = 0;
        else if (pad == &Pad[1])
            mPlayer = 1;
        else
            DEBUG_printf("camera can't find pad number!, CCamera constructor\n");
        mTripodPos = tripod->mPos;
        mTargetPos = tripod->mPos;
    }
    // Equal old and new positions mean zero motion, so the first update does not see a jump from
    // the origin.
    mOldTripodPos = mTripodPos;
    mOldTargetPos = mTargetPos;

    mType = 99;
    // These values are shared, so constructing a second camera also puts the first one back on the
    // default profile.
    CameraProfileIndex = 2;
    CameraDistance = CameraProfiles[2].distance;
    CameraPitch = CameraProfiles[2].pitch;
    CameraHeight = CameraProfiles[2].height;
    mFlags = 1;

    // Publishes a first view before any AI call; mPlayer must be settled by now because it selects
    // the slot.
    UpdateSCamera();
    AttachTo(&CameraList);
    CameraCount++;
    mRMinor = 0;
    mCBodyFlags &= uint16_t(~CBODY_RADIALSUSPENSION);
}

CCamera::~CCamera()
{
    DeleteFrom(&CameraList);
    CameraCount--;
}

// ---------------------------------------------------------------------------
// Operations.

void CCamera::SetZoomRamp(uint16_t zoom, uint16_t frames)
{
    // With zero frames the zoom changes at once, which also avoids dividing by zero below and
    // cancels a ramp in progress.
    if (frames == 0) {
        mZoom = zoom;
        mZoomRampFrames = 0;
        return;
    }
    // The division truncates, so a ramp can stop short by less than its number of frames: 192 to
    // 256 over 10 frames steps by 6 and ends at 252.
    mZoomRampStep = (int32_t(zoom) - mZoom) / int32_t(frames);
    mZoomRampFrames = frames;
}

void CCamera::Shake(const CVector*, EShakeType type)
{
    // The type indexes kShakeAmp, so an unknown one must leave before the tables are read.
    if (type < CAMERASHAKE_BIG || type > CAMERASHAKE_SMALL) {
        DEBUG_SetAssertSite(__FILE__, __LINE__);
        ASSERTER(false, "Unknown EShakeType!");
        return;
    }
    mShakeAmp.Set(kShakeAmp[type].x, kShakeAmp[type].y, kShakeAmp[type].z);
    mShakeFric.Set(kShakeFric[0], kShakeFric[1], kShakeFric[2]);
    mShakeFreq.Set(kShakeFreq.x, kShakeFreq.y, kShakeFreq.z);
    // The casts are unchecked: items on both lists have to be CBody objects.
    for (CItem* it = BaddyList; it; it = it->mNextItem)
        static_cast<CBody*>(it)->mInputFlags |= INPUT_CAMERASHAKE;
    for (CItem* it = EnvironmentalObjectList; it; it = it->mNextItem)
        static_cast<CBody*>(it)->mInputFlags |= INPUT_CAMERASHAKE;
}

void CCamera::Snap()
{
    if (!mpTripod)
        return;
    // Making both positions equal gives AimAtTripod zero motion, so it skips its smoothing and
    // keeps the look direction seeded below.
    mTripodPos = mOldTripodPos = mpTripod->mPos;
    const CVector look = MulMatrix(mpTripod->mMatrix, CVector(0, 0, -kUnit));
    mLook = mLookSmooth = mLookPrev = Shl(look, 12);
    AimAtTripod();
    // Setting the previous orientation as well leaves no turn to ease. mPos is not moved here; the
    // next Solve puts the camera at the end of its arm.
    mOrientation = mPrevOrientation = mWantedOrientation;
    mStuck = mStuckReset = 0;
    UpdateSCamera();
}

void CCamera::StartDeathShot()
{
    // The start position and orientation must be saved before Snap, which overwrites mOrientation
    // with the view the shot should end on.
    mDeathStart = mPos;
    mShotFrom = mOrientation;
    Snap();
    mShotTo = mOrientation;
    mDeathFrames = 0;
    mMode = CAMERAMODE_DEATH;
}

void CCamera::SetMode(int mode)
{
    // The bail shot needs its start: entered any other way it would sweep from
    // the world's origin with no turn.
    if (mode == CAMERAMODE_DEATH && mMode != CAMERAMODE_DEATH) {
        StartDeathShot();
        return;
    }
    // Asking for the death mode while it is already running lands here, so the shot continues
    // without restarting.
    mMode = mode;
}

void CCamera::StartCompetitionIntro()
{
    // A count of zero makes the next IntroShot do its one-time setup.
    mIntroFrames = 0;
    mIntroSkip = 0;
    mMode = CAMERAMODE_COMPETITIONINTRO;
    WorldServices().startHeatIntro();
}

void CCamera::SetTripod(CPelko* tripod)
{
    // No cut is requested, so the eased position glides from the old tripod to the new one.
    mpTripod = tripod;
    mTripodFollows = 1;
}

void CCamera::SetTripodPoint(const CVector& point)
{
    mTripodPos = point;
    mOldTripodPos = point;
    // Without a skater, Solve takes its fixed-camera branch: the camera stands on the point itself
    // and looks at the target.
    mpTripod = nullptr;
    mTripodFollows = 0;
    mCut = 1;
}

void CCamera::SetTarget(CBody* target)
{
    mpTarget = target;
    mTargetFollows = 1;
    // The next AI takes the target's position directly instead of easing toward it. Solve clears
    // the flag in its branch without a skater.
    mCut = 1;
}

void CCamera::UpdateSCamera()
{
    // The mask keeps the index inside the two-entry array whatever mPlayer holds.
    SCamera& c = PlayerCamera[mPlayer & 1];
    CVector pos;
    // During a wallride the camera keeps the offset and orientation from the last update before
    // it, so it travels with the skater without turning. Writing mOrientation back also makes the
    // next Solve start from the frozen view.
    if (mpTripod && mpTripod->mPhysicsState == PHYSICS_IN_WALLRIDE) {
        pos = Shr(Add(mTripodPos, mWallOffset), 12);
        mOrientation = mSavedOrientation;
    } else {
        pos = Shr(Add(mPos, mPosOffset), 12);
        mSavedOrientation = mOrientation;
        // Refreshed on each update outside a wallride, so a usable offset is ready when one
        // begins. It includes mPosOffset, which is why the wallride branch does not add that
        // again.
        mWallOffset = Sub(Shl(pos, 12), mTripodPos);
    }
    const CVector focus = Shr(Add(mTargetPos, CameraOffset), 12);
    c.PosX = pos.vx;
    c.PosY = pos.vy;
    c.PosZ = pos.vz;
    c.FocusX = focus.vx;
    c.FocusY = focus.vy;
    c.FocusZ = focus.vz;
    c.AngX = mAngles.vx;
    c.AngY = mAngles.vy;
    c.AngZ = mAngles.vz;
    Quat_ToMatrix(mOrientation, &c.CameraMatrix);
    VECTOR t{pos.vx, pos.vy, pos.vz, 0};
    TransMatrix(&c.CameraMatrix, &t);
}

// The camera's angles from its position toward the target point.
void CCamera::Aim()
{
    const CVector d = Shr(Sub(mTargetPos, mPos), 12);
    const int horizontal = int(ISqrt(int64_t(d.vx) * d.vx + int64_t(d.vz) * d.vz));
    mAngles.vy = int16_t(ratan2(d.vx, d.vz) & 4095);
    // Y grows downward, so the height is negated to make a target above the camera a positive
    // pitch. The mask wraps negative angles: -1024 becomes 3072.
    mAngles.vx = int16_t(ratan2(-d.vy, horizontal) & 4095);
    mAngles.vz = 0;
}

void CCamera::Tweak()
{
    SControl& one = Pad[0];
    SControl& two = Pad[1];
    // The first pad switches the mode on and off, while the second pad moves the camera.
    if (one.Select.Triggered) {
        CameraTweak = !CameraTweak;
        if (CameraTweak) {
            gState.tweakSaved[0] = CameraDistance;
            gState.tweakSaved[1] = CameraPitch;
            gState.tweakSaved[2] = CameraHeight;
            gState.tweakSaved[3] = mZoom;
            gState.tweakSaved[4] = mLookYaw;
        }
    }
    if (!CameraTweak)
        return;
    const int step = two.R1.IsDown ? 32 : 8;
    if (two.Up.IsDown)
        CameraDistance -= step;
    if (two.Down.IsDown)
        CameraDistance += step;
    if (two.Left.IsDown)
        CameraPitch -= step;
    if (two.Right.IsDown)
        CameraPitch += step;
    if (CameraPitch < 0)
        CameraPitch = 0;
    if (CameraPitch > 4095)
        CameraPitch = 4095;
    if (two.Triangle.IsDown)
        CameraHeight -= step;
    if (two.Cross.IsDown)
        CameraHeight += step;
    if (two.L1.IsDown)
        mZoom += 1;
    if (two.L2.IsDown)
        mZoom -= 1;
    if (two.R2.IsDown)
        mZoom = 256;
    if (two.Circle.IsDown)
        mLookYaw += 10;
    if (two.Square.IsDown)
        mLookYaw -= 10;
    if (two.Start.Triggered)
        ScreenGrab_GrabScreen();
    // Goes back to the values saved when the mode was switched on; the mode itself stays on.
    if (two.Select.Triggered) {
        CameraDistance = gState.tweakSaved[0];
        CameraPitch = gState.tweakSaved[1];
        CameraHeight = gState.tweakSaved[2];
        mZoom = gState.tweakSaved[3];
        mLookYaw = gState.tweakSaved[4];
    }
    const char* labels[5] = {"FY", "P", "D", "Z", "YROT"};
    const int values[5] = {CameraHeight, CameraPitch, CameraDistance, mZoom, mLookYaw};
    for (int i = 0; i < 5; i++) {
        Font_Print(40 + i * 90, 200, labels[i], 128, 128, 128, false);
        Font_PrintNumber(40 + i * 90, 212, values[i], 128, 128, 128, false);
    }
}

void CCamera::AI()
{
    CurrentCameraPlayer = mPlayer;

    // The new position is two thirds object and one third previous value: from 0 toward an object
    // at 300 it moves to 200, then to about 266. The old value is kept because the solver derives
    // motion from the difference.
    if (mTripodFollows && mpTripod) {
        mOldTripodPos = mTripodPos;
        if (mCut)
            mTripodPos = mpTripod->mPos;
        else
            mTripodPos = Add(Add(mpTripod->mPos, mpTripod->mPos), mOldTripodPos) / 3;
    }
    if (mTargetFollows && mpTarget) {
        mOldTargetPos = mTargetPos;
        if (mCut)
            mTargetPos = mpTarget->mPos;
        else
            mTargetPos = Add(Add(mpTarget->mPos, mpTarget->mPos), mOldTargetPos) / 3;
    }

    if (GameDebugSwitch)
        Tweak();

    // Reloading these on each update keeps the changes made further down, such as air pitch and
    // the big-air lift, from piling up.
    CameraSolveDistance = CameraDistance;
    CameraSolvePitch = CameraPitch;
    CameraOffset = CVector(0, Trunc(int64_t(CameraHeight) * kUnit), 0);

    // With the menus open, the frame count, zoom ramp and camera mode stand still; in tweak mode
    // the solver still runs so that changed values take effect on mPos.
    if (InGameFrontEndOn) {
        if (CameraTweak) {
            AimAtTripod();
            Solve(311);
        }
        return;
    }

    mFrames++;
    if (mZoomRampFrames) {
        mZoom += mZoomRampStep;
        mZoomRampFrames--;
    }
    if (pCurrentViewport)
        pCurrentViewport->ProjDistance = uint16_t(mZoom);
    // The scripted modes return before the second Aim further down, so this call serves them.
    Aim();

    // Lets the camera trail below a rising skater. Upward speed is negative, so it raises both the
    // count and the offset; falling lowers them, and the offset is applied while the count is
    // positive.
    if (mpTripod && mpTripod->mCameraVertLag && mHeightFollow) {
        const int32_t vy = mpTripod->mVel.vy;
        mLagCount += vy < 0 ? 1 : -1;
        mLagOffset = Trunc(int64_t(mLagOffset) - int64_t(vy >> 12) * mHeightFollow);
        if (mLagCount > 0)
            mTripodPos.vy = Trunc(int64_t(mTripodPos.vy) + mLagOffset);
    } else {
        mLagCount = 0;
        mLagOffset = 0;
    }

    // Lowers the pitch by the full amount while rising and by half while falling. With mAirPitch
    // 60, a pitch of 100 becomes 40 going up and 70 coming down.
    if (mAirPitch && mpTripod) {
        if (mpTripod->mVel.vy < 0)
            CameraSolvePitch -= mAirPitch;
        else if (mpTripod->mVel.vy > 0)
            CameraSolvePitch -= mAirPitch / 2;
        if (CameraSolvePitch < 0)
            CameraSolvePitch = 0;
        if (CameraSolvePitch > 4095)
            CameraSolvePitch = 4095;
    }

    switch (mMode) {
    case CAMERAMODE_NORMAL:
        // AvoidWalls raised this flag in the previous update. The look is seeded again from the
        // skater's matrix, and AimAtTripod then skips its averaging, so the old heading does not
        // leak in.
        if (mStuckReset && mpTripod) {
            mLook = MulMatrix(mpTripod->mMatrix, CVector(0, 0, -kUnit));
            mLookSmooth = mLookPrev = Shl(mLook, 12);
        }
        AimAtTripod();
        break;
    case CAMERAMODE_NO_BIG_AIR: AimAtTripodNoAir(); break;
    case CAMERAMODE_COMPETITIONINTRO:
        IntroShot();
        UpdateSCamera();
        // Returning here skips Solve, which would overwrite the position and orientation the shot
        // has just set.
        return;
    case CAMERAMODE_DEATH:
        DeathShot();
        UpdateSCamera();
        return;
    default:
        DEBUG_SetAssertSite(__FILE__, __LINE__);
        ASSERTER(false, "Unknown camera mode in switch!");
        break;
    }

    int rate;
    const bool moved = mTripodPos != mOldTripodPos;
    // The rate is the share of the remaining turn taken in one update, out of 4096: 151 is about 4
    // percent, 311 about 8 and 711 about 17.
    if (mpTripod && mpTripod->mCameraSnap) {
        rate = 311;
    } else if (mStuckReset) {
        rate = 711;
        mStuckReset = 0;
    } else {
        rate = 151;
        // The faster rate needs real movement, and after frame 17 an airborne skater keeps the
        // slow one so that the view does not swing during a jump.
        if (moved && mSpeed >= 4 && !(mpTripod && mpTripod->mPhysicsState == PHYSICS_IN_AIR && mFrames > 17))
            rate = 311;
    }
    Solve(rate);
    Aim();

    // Runs after Solve so that easing does not soften the shake in the same update.
    if (mShakeAmp.vx || mShakeAmp.vy || mShakeAmp.vz) {
        const int n = GFrameCount;
        const auto angle = [n](int amp, int freq) { return short(amp * rsin((freq * n) & 4095) / 4096); };
        const CQuat qz = Quat_RotZ(angle(mShakeAmp.vz, mShakeFreq.vz));
        const CQuat qx = Quat_RotX(angle(mShakeAmp.vx, mShakeFreq.vx));
        const CQuat qy = Quat_RotY(angle(mShakeAmp.vy, mShakeFreq.vy));
        // Yaw is multiplied on the left and so turns about the world's axis; pitch and roll on the
        // right act on the camera's own axes.
        mOrientation = Quat_Product(Quat_Product(Quat_Product(qy, mOrientation), qx), qz);
        int16_t* amp[3] = {&mShakeAmp.vx, &mShakeAmp.vy, &mShakeAmp.vz};
        const uint8_t fric[3] = {mShakeFric.vx, mShakeFric.vy, mShakeFric.vz};
        for (int i = 0; i < 3; i++) {
            const int before = *amp[i];
            // Friction moves the amplitude toward zero, and a change of sign means it has passed
            // zero and stops there. An amplitude of 25 with friction 3 reaches 1 after eight
            // updates and 0 after the ninth.
            const int after = before >= 0 ? before - fric[i] : before + fric[i];
            *amp[i] = int16_t(((before >= 0) != (after >= 0)) ? 0 : after);
        }
    }

    UpdateSCamera();
}

// ---------------------------------------------------------------------------
// Solver.

void CCamera::AimAtTripod()
{
    // Builds the wanted orientation from the direction of travel and the surface under the skater.
    // Look vectors here hold a unit direction with 12 extra fractional bits, so their length is
    // 4096 shifted left by 12.
    const CVector motion = Sub(mTripodPos, mOldTripodPos);
    const CVector n = mpTripod ? mpTripod->mUp : CVector(0, -kUnit, 0);
    const int32_t upDot = std::abs(n.vy);
    CVector dir = Scaled(motion, int64_t(kUnit) << 12);
    // Scaled returns a zero vector unchanged, so a standing tripod needs a substitute direction.
    if (dir == CVector())
        dir = CVector(0, 0, kUnit << 12);
    const int64_t dirDot = std::llabs(Dot(dir, n)) / kUnit;
    const int64_t motionLength = ISqrt(Dot(motion, motion));

    // Counts updates since the last vert; Solve uses it to pick a quick turn just after landing.
    mVertFrames++;
    const EPhysicsState state = mpTripod ? mpTripod->mPhysicsState : PHYSICS_ON_GROUND;
    if (!mpTripod || (state != PHYSICS_IN_AIR && state != PHYSICS_IN_AIR_STICK_TO && state != PHYSICS_ON_INVISIBLE))
        mVertLock = 0;

    // An up component below 3572 means a surface tilted by more than about 29 degrees. The lock,
    // once set, keeps this branch active through the plain air states, and the test above drops it
    // when the skater leaves them.
    if (mpTripod && upDot < 3572 && (state == PHYSICS_ON_INVISIBLE || state == PHYSICS_IN_HANDPLANT || mVertLock)) {
        mVertLock = 1;
        // mWasVert is still clear on the first update of a vert, so each one is counted once.
        if (!mWasVert && mpTripod->mCameraJump)
            mpTripod->mCameraVertAirs++;
        mVertCount++;
        // The first three updates follow the motion; from the fourth on the camera looks straight
        // down.
        mLook = mVertCount >= 4 ? CVector(0, kUnit << 12, 0) : dir;
        mWasVert = 1;
        mVertFrames = 0;
    } else {
        mVertCount = 0;
        // Keeps the old look when the motion is mostly along the surface normal or shorter than 5
        // units, since neither gives a dependable heading.
        if (!((dirDot >> 12) > 2000 || motionLength < (5 << 12)))
            mLook = dir;
        if (upDot < 3572 && mWasVert)
            mVertFrames = 0;
        mWasVert = 0;
    }

    mLookPrev = mLookSmooth;
    // Averaging with the previous value halves the remaining change on each update. Without motion
    // the smoothed look stays as it is.
    if (motion != CVector() && !mStuckReset)
        mLookSmooth = Add(mLook, mLookPrev) / 2;
    CPelko* first = FirstSkater(mpTripod);
    // During the first updates there is no motion history yet, so the skater's facing sets the
    // look.
    if (mFrames < 12 && first)
        mLook = mLookSmooth = mLookPrev = Shl(-first->mForward, 12);

    mLook = mLookSmooth;
    const CVector forward = Shr(mLook, 12);
    const CVector up = -n;
    const CVector side = Cross12(up, forward);
    // Crossing twice removes the part of the look that lies along up, leaving a direction within
    // the surface. With up on y and the look on z, side comes out as x and fwd as z.
    const CVector fwd = Cross12(side, up);
    mWantedOrientation = Quat_Product(FromMatrix(FromColumns(side, up, fwd)), Quat_RotY(short(mLookYaw)));
}

void CCamera::AimAtTripodNoAir()
{
    // Follows the motion as AimAtTripod does but without the vert handling. Clearing mWasVert
    // keeps Solve from starting the big-air view; mVertLock, mVertCount and mVertFrames are left
    // as they were.
    const CVector motion = Sub(mTripodPos, mOldTripodPos);
    const CVector n = mpTripod ? mpTripod->mUp : CVector(0, -kUnit, 0);
    CVector dir = Scaled(motion, int64_t(kUnit) << 12);
    if (dir == CVector())
        dir = CVector(0, 0, kUnit << 12);
    const int64_t dirDot = std::llabs(Dot(dir, n)) / kUnit;
    if (!((dirDot >> 12) > 2000 || ISqrt(Dot(motion, motion)) < (5 << 12)))
        mLook = dir;
    mWasVert = 0;

    mLookPrev = mLookSmooth;
    if (motion != CVector() && !mStuckReset)
        mLookSmooth = Add(mLook, mLookPrev) / 2;
    CPelko* first = FirstSkater(mpTripod);
    if (mFrames < 12 && first)
        mLook = mLookSmooth = mLookPrev = Shl(-first->mForward, 12);

    mLook = mLookSmooth;
    const CVector forward = Shr(mLook, 12);
    const CVector up = -n;
    const CVector side = Cross12(up, forward);
    const CVector fwd = Cross12(side, up);
    mWantedOrientation = Quat_Product(FromMatrix(FromColumns(side, up, fwd)), Quat_RotY(short(mLookYaw)));
}

void CCamera::AimAtTripodFacing()
{
    if (!mpTripod)
        return;
    // All three look vectors are set together so that later averaging starts from this facing.
    mLook = mLookSmooth = mLookPrev = Shl(-mpTripod->mForward, 12);
    mWantedOrientation = FromMatrix(mpTripod->mMatrix);
}

// Gives the shortest signed turn from a to b, between -2048 and 2048. From 4000 to 100 the raw
// difference is -3900, which becomes 196.
int CCamera::AngleDiff(int a, int b)
{
    int d = (b & 4095) - (a & 4095);
    if (d > 2048)
        d -= 4096;
    if (d < -2048)
        d += 4096;
    return d;
}

// There is one set of saved values, so a second save replaces the first. Restoring before any save
// loads zeros, which switches the side and front lines off.
void CCamera::SaveColParams()
{
    mSavedCol[0] = mSideChecks;
    mSavedCol[1] = mColCheckAux;
    mSavedCol[2] = mSideAngle;
    mSavedCol[3] = mColAngleAux;
    mSavedCol[4] = mFrontChecks;
}

void CCamera::RestoreColParams()
{
    mSideChecks = mSavedCol[0];
    mColCheckAux = mSavedCol[1];
    mSideAngle = int16_t(mSavedCol[2]);
    mColAngleAux = int16_t(mSavedCol[3]);
    mFrontChecks = int16_t(mSavedCol[4]);
}

// Turns toward the wanted orientation by rate out of 4096 and places the camera from the eased
// result. With a skater, one of the AimAt methods must have set mWantedOrientation first.
void CCamera::Solve(int rate)
{
    mPrevOrientation = mOrientation;

    if (!mpTripod) {
        const CVector f = Scaled(Sub(mTargetPos, mTripodPos), kUnit);
        CVector side, up;
        // Within about 7 degrees of vertical the cross product with the y axis nearly vanishes, so
        // the other branch builds the axes from x instead.
        if (std::abs(f.vy) < 4064) {
            side = Cross12(CVector(0, kUnit, 0), f);
            up = Cross12(f, side);
        } else {
            const CVector u = Cross12(f, CVector(kUnit, 0, 0));
            side = Cross12(u, f);
            up = u;
        }
        CQuat q = FromMatrix(FromColumns(side, up, f));
        q.Normalize();
        // A cut takes the new view at once; otherwise about half of the turn is made per update.
        if (mCut) {
            mOrientation = q;
            mCut = 0;
        } else {
            mOrientation = Slerp(mPrevOrientation, q, 2047);
        }
        mOrientation.Normalize();
        mPos = mTripodPos;
        return;
    }

    const CVector oldPos = mPos;
    const EPhysicsState state = mpTripod->mPhysicsState;

    // Speed is sampled on the ground and on rails alone, so in the air the camera distance keeps
    // the speed of the take-off.
    if (state == PHYSICS_ON_GROUND || state == PHYSICS_ON_RAIL) {
        for (int i = 5; i > 0; i--)
            mSpeedHistory[i] = mSpeedHistory[i - 1];
        CVector v = mpTripod->mVel;
        constexpr int64_t kMax = int64_t(100) << 12;
        // A velocity above 100 units per axis length counts as exactly 100, which limits how far a
        // sudden jump in speed can push the camera back.
        if (Dot(v, v) > kMax * kMax)
            v = CVector(100 << 12, 0, 0);
        mSpeedHistory[0] = Trunc(ISqrt(Dot(v, v) / 4096) << 6);
    }
    int64_t sum = 0;
    for (int32_t s : mSpeedHistory)
        sum += s;
    // Averages six samples and rescales them: a steady velocity of 20 units gives 12, and the cap
    // of 100 gives 60.
    mSpeed = Trunc(((sum / 6 / 34) * 60 / 2 * 3600 / 5278) >> 12);

    // Moves halfway toward the solve distance plus four times the speed. With 400 and a speed of
    // 12, a distance of 400 goes to 424 and on toward 448.
    mDistance = Trunc((int64_t(CameraSolveDistance) + 4 * int64_t(mSpeed) + mDistance) / 2);
    CVector offset(0, 0, Trunc(-int64_t(mDistance) * kUnit));

    // Tilts the view by about 40 degrees in a long vert, but just when the line to the resulting
    // camera place is clear.
    if (mVertCount >= 4) {
        const CQuat lifted = Quat_Product(mWantedOrientation, Quat_RotX(-450));
        const CVector arm = MulMatrix(ToMatrix(lifted), CVector(0, 0, Trunc(-int64_t(CameraSolveDistance) * kUnit)));
        if (!CastLine(mTripodPos, Add(mTripodPos, arm), true).hit)
            mWantedOrientation = lifted;
    }

    // The second condition keeps this branch running after the vert has ended, until the lift has
    // been wound back to zero.
    if (!CameraTweak && ((mWasVert && mpTripod->mCameraBigAir) || mAirFrames > 0)) {
        AvoidWalls();
        // The speed is captured on entry and capped at 30, so the strength of the effect stays
        // fixed for the whole air.
        if (mAirFrames == 0)
            mAirPeak = mSpeed;
        if (mAirPeak > 30)
            mAirPeak = 30;
        int k = -1;
        if (!mWasVert || (mVertLock && state == PHYSICS_IN_AIR)) {
            if (mAirFrames < 1) {
                k = 0;
            } else if (mAirCount == 0) {
                // Winding back starts from the step reached, at most 7, and mAirCount leads it
                // down one step per update. After 10 frames in the air, k runs 7, 6 and so on to
                // 0.
                k = mAirFrames > 7 ? 7 : mAirFrames;
                mAirCount = k + 1;
            } else {
                k = mAirCount - 1;
            }
            if (k == 0) {
                mAirCount = 1;
                // The increment at the end of this branch turns -1 into 0, which lets the next
                // update return to the normal path.
                mAirFrames = -1;
                mAirResets = 0;
            }
            mAirCount--;
        } else {
            CamLabel("big air");
            mAirCount = 0;
            // The ramp holds at step 7 for as long as the vert lasts.
            if (mAirFrames >= 7) {
                CamLabel("reseting");
                k = 7;
                mAirResets++;
            } else if (mAirFrames >= 0) {
                CamLabel("ramping");
                mAirResets = 0;
                k = mAirFrames;
            }
        }
        if (k >= 0) {
            // Squaring eases the ramp in. At step 7 with a peak of 30, the arm becomes about 215
            // units shorter and the vertical offset grows by about 96.
            const int64_t k2 = int64_t(k) * k;
            CameraOffset.vy = Trunc(CameraOffset.vy + k2 * 8000 * mAirPeak / 30);
            offset.vz = Trunc(offset.vz + k2 * 18000 * mAirPeak / 30);
        }
        mOrientation = Slerp(mPrevOrientation, mWantedOrientation, 222);
        mAirFrames++;
    } else {
        CamLabel("normal");
        int loose = 0;
        if (mLooseFrames > 0) {
            loose = 1;
            mLooseFrames--;
        }
        // The pitch goes in before AvoidWalls so that the collision lines are cast from the view
        // the player would really get.
        mWantedOrientation = Quat_Product(mWantedOrientation, Quat_RotX(short(CameraSolvePitch)));
        AvoidWalls();
        if (mpTripod->mCameraJump) {
            if (state == PHYSICS_IN_AIR_STICK_TO) {
                loose = 1;
                mLooseFrames = 20;
            } else if (state == PHYSICS_IN_AIR) {
                CamLabel("jump compensation");
                mWantedOrientation = Quat_Product(mWantedOrientation, Quat_RotX(200));
            }
        }
        // This window follows a vert and takes priority over the loose rate, so the camera swings
        // round quickly after landing.
        if (mVertFrames > 1 && mVertFrames < 20) {
            CamLabel("pool cam");
            rate = 711;
        } else if (loose) {
            CamLabel("loose cam");
            // The rate recovers as the count runs out: 51 with 20 frames left, 181 with 10 and 311
            // with none.
            rate = (20 - mLooseFrames) * 260 / 20 + 51;
        }
        mOrientation = Slerp(mPrevOrientation, mWantedOrientation, rate);
    }

    // The first updates skip easing, so the view does not swing in from the identity orientation.
    if (mFrames < 12)
        mOrientation = mPrevOrientation = mWantedOrientation;

    const MATRIX m = ToMatrix(mOrientation);
    // The arm uses the eased orientation, not the wanted one, so that the tripod stays in line
    // with the view during a turn. mPosOffset is kept apart because the collision lines start from
    // mPos without it.
    mPos = Add(mTripodPos, MulMatrix(m, offset));
    mPosOffset = MulMatrix(m, CameraOffset);
    mVel = Sub(mPos, oldPos);
}

void CCamera::ColCheckStore(int slot)
{
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(slot >= 0 && slot < 8, "bad colcheck index");
    if (slot >= 0 && slot < 8)
        mColCheckPrev[slot] = mColCheck[slot];
}

// Averaging the last two results softens a sudden hit: a first value of 512 after 0 is applied as
// 256 until the slot is checked again.
int CCamera::ColCheckGet(int slot)
{
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(slot >= 0 && slot < 8, "bad colcheck index");
    if (slot < 0 || slot >= 8)
        return 0;
    return (mColCheck[slot] + mColCheckPrev[slot]) / 2;
}

// Casts lines around the camera and turns mWantedOrientation away from what they hit. It also
// holds the view while the skater stands still. Solve must call it before easing.
void CCamera::AvoidWalls()
{
    if (InGameFrontEndOn || CameraTweak || mFrames <= 12)
        return;
    const EPhysicsState state = mpTripod ? mpTripod->mPhysicsState : PHYSICS_ON_GROUND;
    const MATRIX m = ToMatrix(mWantedOrientation);
    const int32_t solve = CameraSolveDistance;

    // The work is spread over three updates: one side line, then the other, then the floor. The
    // cycle count alternates where the side lines start.
    if (++mColPhase > 2) {
        mColPhase = 0;
        mColCycle++;
    }

    if (mColPhase == 2) {
        ColCheckStore(2);
        const LineResult floor = CastLine(mPos, Add(mPos, CVector(0, 3000 << 12, 0)), false);
        if (floor.hit) {
            mGroundDist = floor.dist;
            // Closer than 120 units the view pitches up with the square of the closeness: at 60
            // units the value is 128 out of a possible 512.
            if (floor.dist < 120) {
                const int64_t q = (int64_t(120 - floor.dist) << 12) / 120;
                const int64_t g = (q * q) >> 12;
                mColCheck[2] = int16_t((512 * g) >> 12);
            } else {
                mColCheck[2] = 0;
            }
        } else {
            if (state == PHYSICS_IN_AIR)
                mColCheck[2] = 512;
            // A negative distance marks that no floor was found, which the standing-still logic
            // below relies on.
            mGroundDist = -1;
        }
        // Here the view's own y axis takes the place of straight down, and this result replaces
        // the floor line's.
        if (state == PHYSICS_ON_INVISIBLE) {
            const CVector along = MulMatrix(m, CVector(0, Trunc(int64_t(2) * solve * kUnit), 0));
            const LineResult r = CastLine(mPos, Add(mPos, along), true);
            mColCheck[2] = 0;
            if (r.hit) {
                mColCheck[2] = int16_t(mColCheck[2] + ((300 * r.closeness2) >> 12));
                mGroundDist = r.dist;
            } else {
                mGroundDist = solve;
            }
        }
    }

    if (mSideChecks && mColPhase < 2) {
        CVector side = MulMatrix(m, CVector(Trunc(int64_t(-2) * solve * kUnit), 0, 0));
        const int slot = mColPhase;
        ColCheckStore(slot);
        if (slot == 1)
            side = -side;
        CVector from, to;
        // Odd cycles test outward from the camera; even ones run from the tripod toward a point
        // beside the middle of the arm, which finds walls between the two.
        if (mColCycle & 1) {
            from = mPos;
            to = Add(mPos, side);
        } else {
            from = mTripodPos;
            to = Add(Add(mPos, mTripodPos) / 2, side);
        }
        const LineResult r = CastLine(from, to, true);
        const int value = r.hit ? int((int64_t(mSideAngle) * r.closeness2) >> 12) : 0;
        // The signs differ so that the two sides turn the view in opposite directions. With
        // closeness2 at 2304 and a side angle of 512, the turn is 288.
        mColCheck[slot] = int16_t(slot == 0 ? value : -value);
    }

    if (mAirFrames <= 0 && state != PHYSICS_ON_INVISIBLE && mFrontChecks) {
        ColCheckStore(3);
        const CVector v = MulMatrix(m, CVector(100 << 12, 0, 0));
        const CVector back = MulMatrix(m, CVector(0, 0, Trunc(-int64_t(solve) * kUnit)));
        const CVector back2 = Add(back, back);
        const CVector halfV = v / 2;
        int32_t a = 0, b = 0;
        if (state != PHYSICS_ON_RAIL) {
            // The two lines start 50 units to either side of the tripod, cross behind it and end
            // two arm lengths back, so they find walls in the camera's path.
            a = CastLine(Add(mTripodPos, halfV), Add(Sub(mTripodPos, v), back2), true).closeness2;
            b = CastLine(Sub(mTripodPos, halfV), Add(Add(mTripodPos, v), back2), true).closeness2;
        }
        mColCheck[3] = 0;
        if (a || b) {
            const int s0 = ColCheckGet(0);
            const int s1 = ColCheckGet(1);
            // The stronger side decides the direction, so the front turn adds to the side turn
            // instead of fighting it; equal sides give none.
            if (s1 != 0 && -s1 > s0)
                mColCheck[3] = int16_t(-((1384 * int64_t(b)) >> 12));
            if (s0 != 0 && s0 > -s1)
                mColCheck[3] = int16_t((1384 * int64_t(a)) >> 12);
        }
    }
    // Clearing both values stops the average from carrying an old turn into the air.
    if (mAirFrames >= 1 || state == PHYSICS_ON_INVISIBLE)
        mColCheck[3] = mColCheckPrev[3] = 0;

    // The turns multiply on the right and so act on the view's own axes: pitch first, then the
    // yaws.
    if (const int s = ColCheckGet(2))
        mWantedOrientation = Quat_Product(mWantedOrientation, Quat_RotX(short(s)));
    if (const int s = ColCheckGet(0))
        mWantedOrientation = Quat_Product(mWantedOrientation, Quat_RotY(short(s)));
    if (const int s = ColCheckGet(1))
        mWantedOrientation = Quat_Product(mWantedOrientation, Quat_RotY(short(s)));
    if (const int s = ColCheckGet(3))
        mWantedOrientation.Multiply(Quat_RotY(short(s)));

    if (mStuck) {
        const CVector up = MulMatrix(m, CVector(0, kUnit, 0));
        const MATRIX safe = ToMatrix(mSafeOrientation);
        const CVector forward(safe.m[0][2], safe.m[1][2], safe.m[2][2]);
        // Lets go of the held view when the floor is gone or when the view's up axis has swung to
        // within about 62 degrees of the held forward direction.
        if (mGroundDist < 0 || std::llabs(Dot(up, forward)) / kUnit > 1900)
            mStuck = 0;
    }
    mStuckReset = 0;
    const bool moved = mTripodPos != mOldTripodPos;
    if (mSpeed < 4 || !moved || (mpTripod && mpTripod->mCameraSnap)) {
        // Holding starts just over known ground, with a view a little over a third of the way from
        // the current to the wanted one.
        if (!mStuck && mGroundDist >= 0) {
            mSafeOrientation = Slerp(mOrientation, mWantedOrientation, 1536);
            mStuck = 1;
        }
        if (mStuck && !GEndOfRun) {
            const int s0 = ColCheckGet(0), s1 = ColCheckGet(1), s3 = ColCheckGet(3);
            // With no wall pushing, the flag asks the next AI to seed the look from the skater's
            // facing and to turn at the quick rate.
            if (s0 == 0 && s1 == 0 && s3 == 0) {
                if (!(mpTripod && (mpTripod->mPhysicsState == PHYSICS_IN_HANDPLANT || mpTripod->mCameraSnap)))
                    mStuckReset = 1;
                if (!PlayingEditedPark)
                    mSafeOrientation = Slerp(mOrientation, mWantedOrientation, 1511);
            }
            mWantedOrientation = mSafeOrientation;
            // When exactly one side is blocked, its turn is applied on top of the held view,
            // because replacing the orientation above discarded it.
            if (s3 == 0 && ((s0 != 0) != (s1 != 0)))
                mWantedOrientation = Quat_Product(mWantedOrientation, Quat_RotY(short(s0 != 0 ? s0 : s1)));
        }
    } else {
        mStuck = 0;
    }
}

// ---------------------------------------------------------------------------
// Scripted shots.

void CCamera::IntroShot()
{
    CPelko* first = FirstSkater(mpTripod);
    if (mIntroFrames == 0) {
        // Normal mode must be set before the nested updates; with the intro mode still active and
        // the count at zero, they would enter this setup again.
        mMode = CAMERAMODE_NORMAL;
        // The borrowed velocity gives the chase camera a moving skater to settle behind; it is
        // zeroed again afterwards.
        if (first)
            first->mVel = first->mForward * 20;
        for (int i = 0; i < 10; i++)
            Ob_AI(&CameraList);
        if (first)
            first->mVel = CVector();
        mMode = CAMERAMODE_COMPETITIONINTRO;
        mDistance = CameraSolveDistance / 2;
        const MATRIX m = ToMatrix(mOrientation);
        mPosOffset = MulMatrix(m, CameraOffset);
        mPos = Add(mTripodPos, MulMatrix(m, CVector(0, 0, Trunc(-int64_t(mDistance) * kUnit))));
        // This is the place where the sweep ends, since the remaining share below counts down to
        // zero.
        mIntroStart = mPos;
    }

    // Without a supplied view the point stays at mIntroStart, so the camera does not travel.
    CVector point = mIntroStart;
    CSVector angles;
    const bool hasView = WorldServices().introView(&point, &angles);
    const CQuat view =
        hasView ? Quat_Product(Quat_Product(Quat_RotY(angles.vy), Quat_RotX(angles.vx)), Quat_RotZ(angles.vz))
                : mWantedOrientation;
    // The last update passes 130; the turn stops at the chase view instead of overshooting it.
    mOrientation = Slerp(view, mWantedOrientation, int(std::min<int64_t>(int64_t(mIntroFrames) * kUnit / 130, kUnit)));

    if (mIntroFrames > 130) {
        WorldServices().replayStart(first, 1, 1, 0x7FFFFFFF);
        mMode = CAMERAMODE_NORMAL;
        return;
    }
    WorldServices().drawGetReady();
    const CVector step = Sub(point, mIntroStart) / 130;
    // At frame 0 the full offset puts the camera close to the given point; at frame 130 nothing is
    // left and it stands at mIntroStart.
    const int left = int(130 - mIntroFrames);
    mPos = Add(mIntroStart,
               CVector(Trunc(int64_t(step.vx) * left), Trunc(int64_t(step.vy) * left), Trunc(int64_t(step.vz) * left)));
    if (AnyButtonDown(Pad[0]) || AnyButtonDown(Pad[1]))
        mIntroSkip = 1;
    // One button press is remembered and speeds up the rest of the shot sixfold, without needing
    // to be held.
    mIntroFrames += mIntroSkip ? 6 : 1;
}

void CCamera::DeathShot()
{
    CPelko* first = FirstSkater(mpTripod);
    if (mDeathFrames == 0) {
        // Four updates of the chase camera find where the shot ends; the shot
        // itself starts from where the camera was.
        const CVector pos = mPos;
        const CQuat orientation = mOrientation;
        // The mode is changed for the nested updates because the death count is still zero and
        // they would otherwise run this setup again.
        mMode = CAMERAMODE_NORMAL;
        for (int i = 0; i < 4; i++)
            Ob_AI(&CameraList);
        mMode = CAMERAMODE_DEATH;
        mDeathEnd = mPos;
        // The nested updates moved the camera, so its place and turn are put back before the sweep
        // begins.
        mPos = pos;
        mOrientation = orientation;
    }
    mOrientation = Slerp(mShotFrom, mShotTo, int(std::min<int64_t>(int64_t(mDeathFrames) * kUnit / 30, kUnit)));
    if (mDeathFrames > 30) {
        WorldServices().replayStart(first, 1, 1, 0x7FFFFFFF);
        mMode = CAMERAMODE_NORMAL;
        return;
    }
    const CVector step = Sub(mDeathStart, mDeathEnd) / 30;
    // The share counts down from 30, so the camera leaves mDeathStart, is halfway at frame 15 and
    // reaches mDeathEnd at frame 30.
    const int left = int(30 - mDeathFrames);
    mPos = Add(mDeathEnd,
               CVector(Trunc(int64_t(step.vx) * left), Trunc(int64_t(step.vy) * left), Trunc(int64_t(step.vz) * left)));
    mDeathFrames++;
}

void Camera_ResetForTest()
{
    // Also removes a line query set for a test. Cameras still linked into CameraList are not
    // touched.
    gCamera = {};
    gState = {};
}
CORVEL_RESET("camera", 550, Camera_ResetForTest)
