/*
 * Runs a skater's frame and the services it leans on: stats, trick history, model edits,
 * orientation, shadow, lighting and trick input. AI steps the local skater's physics or mirrors
 * the remote one, then deals with water, hits and the shadow. Orientation is kept both as mMatrix
 * and as three axis vectors, so a change to one has to be copied to the other. Trick input turns
 * pad changes into a ring of timed events, which MatchTricks searches backwards and consumes;
 * found scripts wait in a queue until RunQueuedTrick can start them.
 */
#include "world/skater/pelko.h"
#include "world/skater/trick.h"
#include "world/skater/trickscript.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "platform/reset.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "runtime/matrix.h"
#include "base/mem.h"
#include "pc/pad.h"
#include "base/sfx.h"
#include "base/utils.h"
#include "world/objects/bit.h"
#include "world/objects/camera.h"
#include "world/objects/exp.h"
#include "world/objects/powerup.h"
#include "pc/netgame.h"
#include "world/skater/physics.h"
#include "world/skater/skateranims.h"
#include "world/skater/skatersounds.h"
#include "world/m3d.h"
#include "world/m3dcolij.h"
#include "world/m3dutils.h"
#include "world/m3dzone.h"
#include "world/spool.h"
#include "world/services.h"
#include "world/skater/netskater.h"

SPelkoState gPelko;
// The old global name is a reference to the field, so it stays valid when the whole of gPelko is
// assigned anew.
CPelko*& pCurrentPelko = gPelko.pCurrentPelko;

namespace {

struct State {
    // Skaters constructed and not yet destroyed.
    int pelkoCount = 0;
    // Tests: takes the animation calls in place of playing them.
    PelkoAnimRecorder animRecorder = nullptr;
};
State gState;

// Stat tables by index: special bonus, cap while the special is on, weight
// of the switch-stance penalty in percent.
constexpr int kStatSpecialBonus[10] = {30, 10, 100, 50, 10, 100, 100, 100, 100, 100};
// GetStat adds 30 percent of the bonus above and then applies this cap. At index 2 a value of 90
// becomes 120, and one of 110 stops at 130.
constexpr int kStatSpecialCap[10] = {100, 100, 130, 110, 100, 130, 100, 130, 130, 130};
constexpr int kStatSwitchWeight[10] = {50, 50, 100, 20, 50, 100, 100, 100, 100, 100};

// How much of a model scale each part takes, by part id.
constexpr int kScaleWeight[16] = {100, 100, 20, 100, 100, 20, 100, 100, 100, 20, 100, 100, 20, 100, 100, 10};

// Vertices flagged so keep their place when the model is scaled or the board moves.
constexpr int kFixedVertex = 0x02 | 0x10;

// The built-in hook rows: a count, then the dynamic hooks the blood splat
// emits from (the head, part 15, and the hips, part 0).
struct SHookRow {
    int32_t Count;
    SHook Hooks[2];
};
// M3dUtils_SetHookTable is handed the address of a row, so the count must be followed directly by
// the two 8-byte hooks.
static_assert(sizeof(SHookRow) == 20);
const SHookRow HookTable[14] = {
    {2, {{0, 0, 0, 15}, {0, 0, 0, 0}}}, {2, {{0, 0, 0, 15}, {0, 0, 0, 0}}}, {2, {{0, 0, 0, 15}, {0, 0, 0, 0}}},
    {2, {{0, 0, 0, 15}, {0, 0, 0, 0}}}, {2, {{0, 0, 0, 15}, {0, 0, 0, 0}}}, {2, {{0, 0, 0, 15}, {0, 0, 0, 0}}},
    {2, {{0, 0, 0, 15}, {0, 0, 0, 0}}}, {2, {{0, 0, 0, 15}, {0, 0, 0, 0}}}, {2, {{0, 0, 0, 15}, {0, 0, 0, 0}}},
    {2, {{0, 0, 0, 15}, {0, 0, 0, 0}}}, {2, {{0, 0, 0, 15}, {0, 0, 0, 0}}}, {2, {{0, 0, 0, 15}, {0, 0, 0, 0}}},
    {2, {{0, 0, 0, 15}, {0, 0, 0, 0}}}, {2, {{0, 0, 0, 15}, {0, 0, 0, 0}}},
};

// Direction from the 4-bit up, down, left, right index: down wins over up,
// right over left.
constexpr int kDirectionTable[16] = {0, 1, 2, 2, 3, 5, 7, 7, 4, 6, 8, 8, 4, 6, 8, 8};

// The row is cleared first, so a caller that ignores the result still reads zeros if the service
// fills nothing in.
bool SkaterRow(int skater, SPelkoSkaterInfo* out)
{
    *out = {};
    return WorldServices().skaterInfo(skater, out);
}

// The level's own light record. Every level uses the renderer's default
// light, the custom park included.
const SLight* LevelLight() { return &M3d_DefaultLight; }

// The plain average of the three low bytes, 0 to 255; the top byte is ignored.
int Brightness(uint32_t rgb) { return (int(rgb & 0xFF) + int((rgb >> 8) & 0xFF) + int((rgb >> 16) & 0xFF)) / 3; }

// a + (b - a) * t / span along the larger of two extents; a when the span is 0.
int Lerp(int a, int b, int dx, int dz, int tx, int tz)
{
    // Dividing by the larger extent keeps the rounding small and leaves only the zero-length case
    // to guard. From 40 to 80 over dx 100 and dz 10, a tx of 25 gives 50.
    if (std::abs(dx) >= std::abs(dz))
        return dx == 0 ? a : a + (b - a) * tx / dx;
    return a + (b - a) * tz / dz;
}

} // namespace

int Pelko_Count() { return gState.pelkoCount; }

void Pelko_SetAnimRecorderForTest(PelkoAnimRecorder recorder) { gState.animRecorder = recorder; }

void Pelko_ResetForTest()
{
    gPelko = {};
    gState = {};
}
CORVEL_RESET("pelko", 520, Pelko_ResetForTest)

// ---------------------------------------------------------------------------
// Life.

CPelko::CPelko()
{
    mGravityPercent = 100;
    SetAnimSpeed(0x10000);
    if (GGame == GAME_CAREER && WorldServices().contestLevel())
        mEndTime = 3630;
    else if (GGame == GAME_HORSE)
        mEndTime = 630;
    else
        mEndTime = 7230;

    mPushSpeed = 190902;
    mExtraFlags |= EXTRAFLAGS_USEMATRIX;
    mLastRail = -1;
    mPhysicsState = mLastPhysicsState = PHYSICS_ON_GROUND;
    ClearHistory();

    mMatrix = {};
    // 4096 stands for 1.0 and y grows downward, so the second column (0, -4096, 0) points up, like
    // the two normals set below.
    mMatrix.m[0][0] = mMatrix.m[1][1] = mMatrix.m[2][2] = -4096;
    // The vectors have to be derived before mSmoothUp copies mUp.
    MatrixToVectors();
    mOldMatrix = mMatrix;
    mSmoothUp = mUp;
    mNormal = CSVector(0, -4096, 0);
    mGroundNormal = CSVector(0, -4096, 0);
    mSameNormalFrames = 0;

    AttachTo(&MechList);
    gState.pelkoCount++;
    ASSERT_HERE(gState.pelkoCount < 3, "3 or more CPelkos");
    mCBodyFlags &= uint16_t(~CBODY_RADIALSUSPENSION);
    // The count already includes this skater, so the first one alive takes pad 0 and the next
    // takes pad 1.
    mpPad = gState.pelkoCount == 1 ? &Pad[0] : &Pad[1];
    mAngFric.Set(5, 1, 5);

    mpLevelLight = LevelLight();
    // The skater lights itself from its own copy, which DoLightingSetup scales without touching
    // the level's record.
    mLight = *mpLevelLight;
    mpLight = &mLight;

    // With one player the skater owns a shadow direction and a colour, both freed in the
    // destructor; UpdateShadowPosition writes the colour as the height changes.
    if (GNumberOfPlayers < 2) {
        mShadowLights = 1;
        auto* dir = static_cast<CSVector*>(Mem_New(sizeof(CSVector), SMALLHEAP, 1, nullptr));
        *dir = CSVector(0, -4096, 0);
        mpShadowSource = dir;
        auto* rgb = static_cast<CVECTOR*>(Mem_New(sizeof(CVECTOR), SMALLHEAP, 1, nullptr));
        *rgb = {128, 128, 128, 0};
        mpShadowRGB = rgb;
    } else {
        ShadowOn();
        UpdateShadow();
    }

    if (CameraList)
        static_cast<CCamera*>(CameraList)->SetMode(CAMERAMODE_NORMAL);
}

CPelko::~CPelko()
{
    // The network layer keeps pointers to the paired skaters, so it has to let go before this one
    // is gone.
    NetSkater_Forget(this);
    if (mGrindSound)
        SFX_Stop(mGrindSound);
    if (mRollSound)
        SFX_Stop(mRollSound);
    mGrindSound = mRollSound = 0;
    if (mpShadowSource)
        Mem_Delete(mpShadowSource);
    if (mpShadowRGB)
        Mem_Delete(mpShadowRGB);
    mpShadowSource = mpShadowRGB = nullptr;
    DeleteFrom(&MechList);
    gState.pelkoCount--;
    if (pCurrentPelko == this)
        pCurrentPelko = nullptr;
    // The skater table names no skater that is gone: what runs between
    // levels (the park editor's camera among them) reads it.
    for (CPelko*& entry : GSkater)
        if (entry == this)
            entry = nullptr;
    DeleteStuff();
}

void CPelko::Die()
{
    if (IsDead())
        return;
    // The skater is only flagged and hidden here; its memory and its place in MechList stay until
    // the destructor runs.
    mCBodyFlags |= CBODY_ZOMBIE;
    DontDisplay();
}

int CPelko::Hit(int, const CVector&, int) { return 1; }

void CPelko::DeleteStuff() {}

void CPelko::HitBaddy(CBody*) {}

// ---------------------------------------------------------------------------
// The frame step.

namespace {
// pCurrentPelko names the skater for the length of its step.
struct CurrentSkater {
    // The previous skater is put back by the destructor, which covers every early return in AI as
    // well as a step started inside another one.
    CPelko* outer;
    explicit CurrentSkater(CPelko* p) : outer(pCurrentPelko) { pCurrentPelko = p; }
    ~CurrentSkater() { pCurrentPelko = outer; }
    CurrentSkater(const CurrentSkater&) = delete;
    CurrentSkater& operator=(const CurrentSkater&) = delete;
};
} // namespace

void CPelko::AI()
{
    if (GPaused)
        return;
    const CurrentSkater current(this);
    const bool remote = NETGAME_IsRemoteSkater(this);
    // Set before the returns below, so the network layer knows whose step this is in each case.
    NETGAME_SetRemoteAIRunning(remote);
    if (mpCamera && mpCamera->IsCompetitionIntro()) {
        // The run's clock starts when the intro ends.
        mEndTime = GClock + 3630;
        return;
    }
    // Both block times run out by themselves once more than 10 clock ticks have passed.
    if (mJumpBlockTime && GClock - mJumpBlockTime > 10)
        mJumpBlockTime = 0;
    if (mGrindBlockTime && GClock - mGrindBlockTime > 10)
        mGrindBlockTime = 0;

    const int replay = WorldServices().replayMode(this);
    // While recording, the displayed pose is built, recorded and taken back, so that physics goes
    // on from the unturned matrix and position.
    if (replay == 1) {
        UpdateMatrix();
        WorldServices().replayUpdateRecord(this);
        RestoreMatrix();
    } else if (replay == 2) {
        WorldServices().replayUpdatePlayback(this);
        return;
    }

    mRGB = 0x404040;
    ReadStick();
    if (remote)
        NETGAME_UpdateRemoteSkater();
    else
        DoPhysics();
    DoWaterEffects();
    // Counts the frames since the collision bit was last set; a frame with the bit starts it again
    // at zero.
    mContactFrames = (mCollision & 2) ? 0 : uint16_t(mContactFrames + 1);
    if (mTrickCountdown != 0)
        mTrickCountdown--;

    CVector hit;
    // The test runs along the whole path of this frame, from the old position to the new, so a
    // fast skater does not step over a small object.
    if (CBody* baddy = M3dColij_NearestObjectHit(&mOldPos, &mPos, &hit, BaddyList, nullptr, 4096)) {
        HitBaddy(baddy);
        NETGAME_ReportObjectHit(this);
    }
    if (CBody* powerUp = M3dColij_NearestObjectHit(&mOldPos, &mPos, &hit, PowerUpList, nullptr, 4096)) {
        NETGAME_ReportObjectHit(this);
        PowerUp_Collect(static_cast<CPowerUp*>(powerUp), this);
    }

    // On the ground the shadow is probed again only when the height has changed by more than 64, a
    // 64th of a unit, since the last probe. Otherwise it just follows in x and z, which saves the
    // line test.
    if (mPhysicsState != PHYSICS_ON_GROUND || std::abs(mPos.vy - mShadowProbeY) > 64) {
        mShadowProbeY = mPos.vy;
        UpdateShadowPosition();
    } else {
        mShadowPos.vx = mPos.vx;
        mShadowPos.vz = mPos.vz;
    }
    if (mHealth < 0)
        mHealth = 0;
}

void CPelko::ReadStick()
{
    if (!mpPad)
        return;
    mStickY = mpPad->LeftY;
    mStickX = mpPad->LeftX;
}

// ---------------------------------------------------------------------------
// Trick history.

int History_Hash(const char* name, int flag)
{
    // Only the lowest bit of the flag counts, so a switch trick and a regular one get separate
    // entries while the spin makes no difference. The name "A" gives 65 for flag 0 and 67 for flag
    // 1. The rotation makes the order of the letters matter.
    uint32_t hash = uint32_t(flag) & 1;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); p && *p; p++) {
        hash = (hash << 1) | (hash >> 31);
        hash ^= *p;
    }
    return int32_t(hash);
}

int CPelko::FindInHistory(const char* name, int flag)
{
    const int hash = History_Hash(name, flag);
    for (int i = 0; i < mNumHistory; i++)
        if (mHistory[i].hash == hash)
            return i;
    return -1;
}

// Answers the use count including this one, which the panel turns into the trick's percentage.
int CPelko::AddToHistory(const char* name, int flag)
{
    int slot = FindInHistory(name, flag);
    if (slot < 0) {
        if (mNumHistory < kHistorySize) {
            slot = mNumHistory++;
        } else {
            ASSERT_HERE(false, "History buffer overflow");
            // A full table gives up slot 0 to the new trick, and the count held there is lost.
            slot = 0;
        }
        mHistory[slot].hash = History_Hash(name, flag);
        mHistory[slot].count = 0;
    }
    return ++mHistory[slot].count;
}

void CPelko::RemoveFromHistory(const char* name, int flag)
{
    const int slot = FindInHistory(name, flag);
    if (slot < 0) {
        ASSERT_HERE(false, "Error removing %s, not in history", name ? name : "");
        return;
    }
    if (mHistory[slot].count == 0) {
        ASSERT_HERE(false, "Error removing %s, count already 0", name ? name : "");
        return;
    }
    // The slot stays in the table even at a count of 0, so the next use finds it and counts from 1
    // again.
    mHistory[slot].count--;
}

void CPelko::ClearHistory() { mNumHistory = 0; }

// ---------------------------------------------------------------------------
// Stats.

int CPelko::GetStat(int index)
{
    if (index < 0 || index > 9) {
        // The tables end at 9: an outside index answers 0.
        ASSERT_HERE(false, "Illegal Stat index %d\n", index);
        return 0;
    }
    const int8_t* points = WorldServices().statPoints(mSkater, mCustomSlot);
    int value = points ? points[index] * 10 : 0;
    // The bonus applies before the switch penalty, so the cap limits the value that the penalty
    // then reduces.
    if (mSpecial != 0)
        value = std::min(value + kStatSpecialBonus[index] * 30 / 100, kStatSpecialCap[index]);
    // Stat 6 is the one the penalty below asks for, so it has to skip that part; otherwise GetStat
    // would call itself without end while riding switch.
    if (index == 6) {
        value = std::min(value, 100);
    } else {
        SPelkoSkaterInfo row;
        SkaterRow(mSkater, &row);
        const bool flipped = (mExtraFlags & EXTRAFLAGS_FLIPANIM) != 0;
        if (flipped == (row.Stance != 0)) {
            const int switchStat = GetStat(6);
            // A switch stat of 100 takes nothing away, and 0 takes half before weighting. With a
            // value of 80, a switch stat of 40 and weight 50, 7000 * 80 / 10000 is 56, the loss of
            // 24 is halved to 12, and 68 remains.
            value += ((switchStat * 50 + 5000) * value / 10000 - value) * kStatSwitchWeight[index] / 100;
        }
    }
    if (GGame == GAME_TAG)
        value = WorldServices().tagStatMod(this, index, value);
    return value;
}

// ---------------------------------------------------------------------------
// Board parts and the model.

void CPelko::BoardOff()
{
    SPelkoSkaterInfo row;
    SkaterRow(mSkater, &row);
    // A set bit hides a part, so BoardOn clears the same bits; the mask of 31 keeps the shift
    // inside the word.
    for (uint8_t id : row.BoardParts)
        mSubObjectDisplayMask |= 1u << (id & 31);
}

void CPelko::BoardOn()
{
    SPelkoSkaterInfo row;
    SkaterRow(mSkater, &row);
    for (uint8_t id : row.BoardParts)
        mSubObjectDisplayMask &= ~(1u << (id & 31));
}

// Turns a part id into its place in the model list, since the models lie in animation order. The
// answer of 0 for a missing part is also a valid place, so callers cannot tell the two apart.
int CPelko::FindPart(int partId)
{
    ASSERT_HERE(mUseAnimOrder != 0, "mUseAnimOrder is not true");
    for (int i = 0; i < MAX_RENDER_ITEMS; i++)
        if (mAnimOrder[i] == partId)
            return i;
    ASSERT_HERE(false, "Part %d not found", partId);
    return 0;
}

void CPelko::SetBoardOffset(int offset)
{
    if (mRegion >= MAXPSXS)
        return;
    SPSXRegion& region = PSXRegions[mRegion];
    // The vertices already carry the offset stored for their region, so they move only by the
    // difference: going from 5 to 8 adds 3, and asking for 8 again does nothing.
    const int delta = offset - region.BoardOffset;
    if (delta == 0)
        return;
    SPelkoSkaterInfo row;
    SkaterRow(mSkater, &row);
    for (uint8_t id : row.BoardParts) {
        SModel* model = Spool_Model(mRegion, FindPart(id));
        if (!model)
            continue;
        SVertex* v = Model_Verts(model);
        for (int i = 0; i < model->NumVerts; i++)
            if (!(v[i].flags & kFixedVertex))
                v[i].z = int16_t(v[i].z + delta);
    }
    region.BoardOffset = int16_t(offset);
}

void CPelko::InitModel(const char* name)
{
    InitItem(name);
    // An index outside the rows of HookTable sets no table here.
    if (mSkater >= 0 && mSkater < int(sizeof(HookTable) / sizeof(HookTable[0])))
        M3dUtils_SetHookTable(this, &HookTable[mSkater]);
}

void CPelko::ScaleModel(int percent)
{
    const int models = Spool_ModelCount(mRegion);
    for (int j = 0; j < models && j < MAX_RENDER_ITEMS; j++) {
        const int part = mAnimOrder[j];
        // The weights cover the body parts 0..15; the board parts above stay as they are.
        if (part >= 16)
            continue;
        SModel* model = Spool_Model(mRegion, j);
        if (!model)
            continue;
        // The factor is in thousandths and the weight softens the change: 110 percent on a part
        // with weight 20 gives 100 * 20 / 100 + 1000 = 1020.
        const int f = (percent * 10 - 1000) * kScaleWeight[part] / 100 + 1000;
        SVertex* v = Model_Verts(model);
        for (int i = 0; i < model->NumVerts; i++) {
            if (v[i].flags & kFixedVertex)
                continue;
            // Only width and depth are scaled, so the height stays. The stored vertices themselves
            // are changed, so a second call works on the scaled model and the factors multiply.
            v[i].x = int16_t(f * v[i].x / 1000);
            v[i].z = int16_t(f * v[i].z / 1000);
        }
    }
}

// ---------------------------------------------------------------------------
// Orientation.

void CPelko::UpdateMatrix()
{
    // RestoreMatrix brings this pose back. A second UpdateMatrix before that would save the turned
    // pose and lose the real one.
    mSavedMatrix = mMatrix;
    mSavedPos = mPos;
    // Matrix entries hold 1.0 as 4096 and positions have 12 fraction bits, so an entry times 70 is
    // directly an offset of 70 units along the up axis.
    if (mFlipTurns || mDisplayRot[0] || mDisplayRot[2]) {
        // Turn about a pivot 70 units above the feet, which stays in place.
        const CVector pivot(mPos.vx + mMatrix.m[0][1] * 70, mPos.vy + mMatrix.m[1][1] * 70,
                            mPos.vz + mMatrix.m[2][1] * 70);
        RotMatrixZ(mDisplayRot[2] & 0xFFF, &mMatrix);
        RotMatrixY(0, &mMatrix);
        // A running flip takes the place of the display rotation about x; the two are not added.
        RotMatrixX((mFlipTurns ? mFlipAngle : mDisplayRot[0]) & 0xFFF, &mMatrix);
        mPos =
            CVector(pivot.vx - mMatrix.m[0][1] * 70, pivot.vy - mMatrix.m[1][1] * 70, pivot.vz - mMatrix.m[2][1] * 70);
    }
    if (mBalance != 0) {
        RotMatrixX(mBalance / 10, &mMatrix);
        MatrixToVectors();
    }
    // Built from the turned matrix and position, so it has to come before they are restored.
    M3d_BuildTransform(this);
}

void CPelko::RestoreMatrix()
{
    mMatrix = mSavedMatrix;
    mPos = mSavedPos;
    MatrixToVectors();
}

// The columns of the matrix are the right, up and forward axes; CopyMatrixFromVectors is the way
// back.
void CPelko::MatrixToVectors()
{
    mRight = CVector(mMatrix.m[0][0], mMatrix.m[1][0], mMatrix.m[2][0]);
    mUp = CVector(mMatrix.m[0][1], mMatrix.m[1][1], mMatrix.m[2][1]);
    mForward = CVector(mMatrix.m[0][2], mMatrix.m[1][2], mMatrix.m[2][2]);
}

void CPelko::CopyMatrixFromVectors()
{
    const CVector* cols[3] = {&mRight, &mUp, &mForward};
    for (int c = 0; c < 3; c++) {
        mMatrix.m[0][c] = int16_t(cols[c]->vx);
        mMatrix.m[1][c] = int16_t(cols[c]->vy);
        mMatrix.m[2][c] = int16_t(cols[c]->vz);
    }
}

void CPelko::MatrixToAngles() { M3dUtils_MatrixToAngles(&mAngles, &mMatrix); }

namespace {
void TurnVectors(CPelko* p)
{
    // Turning two axes around is a half turn about the up axis. Negating forward alone would
    // mirror the skater.
    p->mForward = -p->mForward;
    p->mRight = -p->mRight;
    p->CopyMatrixFromVectors();
}
} // namespace

int CPelko::TurnAround()
{
    if (mAnim == kAnimNoTurnAround || mFlipAnimRequest || mTurnRequest)
        return 0;
    // Forward has length 4096, so the shift leaves the speed along it in velocity units. The sum
    // is done in 64 bits because a speed of a few hundred units times 4096 does not fit in 32.
    const int64_t dot =
        (int64_t(mForward.vx) * mVel.vx + int64_t(mForward.vy) * mVel.vy + int64_t(mForward.vz) * mVel.vz) >> 12;
    // The turn is made only when the skater moves along mForward by more than 20480, which is 5
    // units with 12 fraction bits; slower or opposite movement leaves it alone.
    if (dot <= 20480)
        return 0;
    TurnVectors(this);
    // The mirrored animation flag changes along with the half turn, as the stance test in GetStat
    // depends on it.
    mExtraFlags ^= EXTRAFLAGS_FLIPANIM;
    return 1;
}

void CPelko::ApplyFlipRequests()
{
    // The flag of a stance turn changes only once its animation has reached frame 16.
    if (mAnim == kAnimStanceTurn && mFrame >= 16 && mStanceTurn) {
        mExtraFlags ^= EXTRAFLAGS_FLIPANIM;
        mStanceTurn = 0;
    }
    // Each toggle is separate, so a flip request that meets a finished stance turn cancels it out.
    if (mFlipAnimRequest)
        mExtraFlags ^= EXTRAFLAGS_FLIPANIM;
    if (mTurnRequest)
        TurnVectors(this);
    mFlipAnimRequest = mTurnRequest = 0;
}

// With no start frame an animation plays from its first frame: a start of -1
// (the last frame) would finish it where it starts, and no trick or bail would
// last any time at all.
void CPelko::PlayAnim(int anim, int) { PlayAnimRange(anim, 0, -1, 0); }
void CPelko::PlayAnimFrom(int anim, int start, int) { PlayAnimRange(anim, start, -1, 0); }
void CPelko::PlayAnimRange(int anim, int start, int end, int) { PlayAnimPingPong(anim, start, end, -1, 0); }
void CPelko::PlayAnimPingPong(int anim, int start, int end, int second, int)
{
    // Every PlayAnim form ends here, so one check hands a test all of them.
    if (gState.animRecorder != nullptr) {
        // With a recorder the pending flip requests are left untouched and no animation starts.
        gState.animRecorder(this, anim, start, end, second);
        return;
    }
    // This comes before RunAnim, because the stance test reads mAnim and mFrame, which must still
    // describe the animation being left.
    ApplyFlipRequests();
    SetAnimSpeed(0x10000);
    RunAnim(anim, start, end, second);
}

// ---------------------------------------------------------------------------
// Shadow and ground lighting.

void CPelko::UpdateShadowPosition()
{
    MatrixToVectors();
    SCollisionLine line{};
    line.Start = mPos;
    line.End = mPos;
    // The probe goes straight down for 4000 units, as y grows downward.
    line.End.vy += 4000 << 12;
    M3dColij_SetupLine(&line);
    M3dZone_CollideLine(&line, 1);

    // A flat floor has a normal of -4096 in y, so a lower threshold asks for flatter ground. In
    // the air a normal within 1000 of the last shadow's must pass -1500. A larger jump sets -4096,
    // which no unit normal gets below, and the shadow goes out.
    int threshold = -1000;
    if (mPhysicsState == PHYSICS_ON_INVISIBLE)
        threshold = -500;
    else if (mPhysicsState == PHYSICS_IN_AIR)
        threshold = std::abs(line.HitNormal[1] - mShadowNormal.vy) <= 1000 ? -1500 : -4096;

    const bool hit = line.NearestDist != INT_MAX;
    if (hit && line.HitNormal[1] < threshold && mPhysicsState != PHYSICS_ON_RAIL &&
        mPhysicsState != PHYSICS_IN_HANDPLANT) {
        // For the first 6 ticks after leaving a rail the shadow stays off, and its last position
        // and normal are kept.
        if (mPhysicsState == PHYSICS_IN_AIR && mLeftRailTime != 0 && GClock - mLeftRailTime <= 6) {
            mShadowLights = 0;
            return;
        }
        mShadowPos = line.HitPoint;
        mShadowNormal = CSVector(line.HitNormal[0], line.HitNormal[1], line.HitNormal[2]);
        if (GNumberOfPlayers < 2) {
            mShadowLights = 1;
            // The shadow fades with the distance to the ground: 300 units give 128, 4000 units
            // give 9.
            const int grey = std::clamp(((4300 - line.NearestDist) << 7) / 4000, 0, 255);
            if (auto* rgb = static_cast<CVECTOR*>(mpShadowRGB))
                rgb->r = rgb->g = rgb->b = uint8_t(grey);
        }
        return;
    }
    // Reached when nothing was hit, the ground was too steep, or the skater is on a rail or in a
    // handplant.
    mShadowLights = 0;
}

// Finds how bright the ground is under the point x, z, moves the skater's own brightness towards
// it and rebuilds its light. With no face the target is 0, so the skater darkens.
void CPelko::GroundLighting(const SFace* face, CItem* hitItem, int x, int z)
{
    int brightness = 0;
    if (face)
        brightness = Brightness(face->Colour);
    SModel* model = (face && hitItem) ? Spool_Model(hitItem->mRegion, hitItem->mModel) : nullptr;
    // With this flag the bytes of Colour are not a colour but one index per corner into the
    // region's colour table, so the brightness is blended between the corners.
    if (face && model && (Face_Flags(face) & 0x800)) {
        const int n = (Face_Flags(face) & 0x10) ? 3 : 4;
        const uint32_t* table = reinterpret_cast<const uint32_t*>(PSXRegions[hitItem->mRegion].pRGBs);
        const int colours = Spool_RGBCount(hitItem->mRegion);
        int vx[4], vz[4], vb[4];
        bool ok = true;
        // The face's vertices are in the item's own frame: turn them as the item is placed.
        const bool turned = hitItem->mAngles.vx || hitItem->mAngles.vy || hitItem->mAngles.vz;
        MATRIX turn{};
        if (turned) {
            SVECTOR a{hitItem->mAngles.vx, hitItem->mAngles.vy, hitItem->mAngles.vz, 0};
            RotMatrix(&a, &turn);
        }
        for (int k = 0; k < n; k++) {
            const int vi = face->Vert[k];
            const int ci = int((face->Colour >> (8 * k)) & 0xFF);
            // One bad index ends the blending for the whole face, before anything is read through
            // it.
            if (vi >= model->NumVerts || ci >= colours || !table) {
                ok = false;
                break;
            }
            const SVertex& v = Model_Verts(model)[vi];
            int ox = v.x, oz = v.z;
            if (turned) {
                const SVECTOR in{v.x, v.y, v.z, 0};
                VECTOR out{};
                gte_ApplyMatrix(&turn, &in, &out);
                ox = out.vx;
                oz = out.vz;
            }
            vx[k] = (hitItem->mPos.vx >> 12) + ox;
            vz[k] = (hitItem->mPos.vz >> 12) + oz;
            vb[k] = Brightness(Psx_Read32(&table[ci]));
        }
        if (ok) {
            // First vertex and the opposite edge.
            int f = 0, e1 = 1, e2 = 2;
            // A four-sided face is cut along the edge between corners 1 and 2. A point on the far
            // side uses corner 1 with the edge from 3 to 2 instead of corner 0 with the edge from
            // 1 to 2.
            if (n == 4 && Physics_SignedDistance(vx[1], vz[1], vx[2], vz[2], x, z) < 0) {
                f = 1;
                e1 = 3;
                e2 = 2;
            }
            brightness = vb[f];
            int qx, qz;
            // A line from the first corner through the point meets the opposite edge at q. The
            // brightness is blended along that edge to q, and then from the corner towards q at
            // the point itself.
            if (Physics_LineIntersect(vx[f], vz[f], x, z, vx[e1], vz[e1], vx[e2], vz[e2], &qx, &qz)) {
                const int bq = Lerp(vb[e1], vb[e2], vx[e2] - vx[e1], vz[e2] - vz[e1], qx - vx[e1], qz - vz[e1]);
                brightness = Lerp(vb[f], bq, qx - vx[f], qz - vz[f], x - vx[f], z - vz[f]);
            }
        }
    }

    // Doubled so that a ground brightness of 128 gives 256, the value at which the light scales
    // below leave the light unchanged.
    mTargetBrightness = brightness * 2;
    // At most 40 per call, so crossing a hard edge does not make the skater flash: from 100 to 256
    // it goes through 140, 180 and 220.
    if (mBrightness < mTargetBrightness)
        mBrightness = std::min(mBrightness + 40, mTargetBrightness);
    else
        mBrightness = std::max(mBrightness - 40, mTargetBrightness);

    int p1 = 100, p2 = 25;
    if (!PlayingEditedPark && GLevel == 2)
        p1 = p2 = 0;
    // The distance from 256 is weighted, fully for the main light and by a quarter for the back
    // colour. A brightness of 160 gives scales of 160 and 232; with both weights at 0 the light
    // stays as the level has it.
    mLightScale = (mBrightness - 256) * p1 / 100 + 256;
    mBackScale = (mBrightness - 256) * p2 / 100 + 256;
    DoLightingSetup();
}

void CPelko::DoLightingSetup()
{
    // Each setup starts from the level's record, or the scales would multiply up from one call to
    // the next.
    if (mpLevelLight)
        mLight = *mpLevelLight;
    for (auto& row : mLight.ColourMatrix)
        for (int16_t& c : row)
            c = int16_t(c * mLightScale / 256);
    mLight.BackR = mLight.BackR * mBackScale / 256;
    mLight.BackG = mLight.BackG * mBackScale / 256;
    mLight.BackB = mLight.BackB * mBackScale / 256;
}

// ---------------------------------------------------------------------------
// Blood, water, sounds, vibration.

void CPelko::StartBloodSplat(int type, int amount)
{
    // The splat is only noted here and made by UpdateBloodSplat; a second call before that
    // replaces the first.
    mSplatPending = 1;
    mSplatType = type;
    mSplatAmount = amount;
}

void CPelko::UpdateBloodSplat()
{
    if (!mSplatPending)
        return;
    // Cleared before the checks, so a splat that cannot be shown now is dropped and does not
    // appear later.
    mSplatPending = 0;
    if (!WorldServices().bloodOn())
        return;
    // Recorded ahead of the limit on bits, so the replay gets the splat even when none is drawn
    // now.
    WorldServices().replayRecordBodyPart(this, mSplatType);
    if (BitCount >= 200)
        return;

    Spark_SetDirection(CSVector(-1024, 0, 0));
    Spark_SetSpread(mSplatType == 1 ? CSVector(1600, 1600, 0) : CSVector(1200, 800, 0));
    Spark_SetStartRGB(72, 0, 0);
    Spark_SetFadeRGB(0, 0, 0);
    const SHook hook = {0, 0, 0, uint16_t(mSplatType == 1 ? 0 : 15)};
    CVector point;
    M3dUtils_GetDynamicHookPosition(&point, this, &hook);

    SCollisionLine line{};
    line.Start = point;
    // Starting 40 units higher lets the line find the ground even when the hook point has sunk
    // into it.
    line.Start.vy -= 40 << 12;
    line.End = point;
    line.End.vy += 800 << 12;
    M3dColij_SetupLine(&line);
    M3dZone_CollideLine(&line, 1);
    // Without a hit the hook point's own height serves as the floor; either way the sparks stop 4
    // units above it.
    const int floor = (line.NearestDist != INT_MAX ? line.HitPoint.vy : point.vy) - (4 << 12);
    point.vy -= 30 << 12;

    // Never more sparks than would bring the bits to 200, and the loop ends early when the heap
    // runs low.
    const int count = std::min(mSplatAmount, 200 - BitCount);
    for (int i = 0; i < count; i++) {
        if (Mem_GetFree(BIGHEAP) < 10000)
            break;
        Spark_SetSize((i & 1) + 1);
        CSpark* spark = new CSpark(point, (i >> 2) + 14, (i + 40) << 8, (i & 7) + 50);
        spark->mVel += mVel;
        spark->mFloorY = floor;
    }
}

void CPelko::DoWaterEffects()
{
    if (GNumberOfPlayers >= 2)
        return;
    const int water = (MechList == this) ? CurrentWaterLevel : CurrentWaterLevel2;
    // y grows downward: in water while the feet are less than 25 units above the surface.
    if (water == kNoWater || int64_t(mPos.vy) + (25 << 12) <= int64_t(water)) {
        mFlags &= uint16_t(~ITEMFLAGS_INWATER);
        return;
    }
    // The flag still tells of the last frame, so the splash sounds only on the way in.
    if (!(mFlags & ITEMFLAGS_INWATER))
        SFX_PlayX(kSfxEnterWater, 0x2000, 0);
    mFlags |= ITEMFLAGS_INWATER;
    // Rings appear on every fourth frame only.
    if ((GFrameCount & 3) != 0)
        return;
    const int angle = Utils_Random(4096);
    const int dist = 16 + Utils_Random(24);
    // Sine and cosine have 1.0 as 4096, so multiplied by a distance in whole units they give a
    // position offset directly; the ring lies on the water surface and not at the feet.
    const CVector centre(mPos.vx + rsin(angle) * dist, water, mPos.vz + rcos(angle) * dist);
    new CRingBit(centre, 40 + Utils_Random(24), 221, 238, 255, 12, 4 + Utils_Random(3));
}

void Mech_PlayHurtSound(CPelko* skater)
{
    if (!skater)
        return;
    // The sound of the surface, if it has one, plays in addition to the skater's grunt below.
    if (skater->mTerrain == 7)
        SFX_PlayX(kSfxHitFence, 0x2000, 0);
    else if (skater->mTerrain == 9)
        SFX_PlayX(GLevel == 8 ? kSfxHitMetalWallLevel8 : kSfxHitMetalWall, 0x2000, 0);
    SPelkoSkaterInfo row;
    SkaterRow(skater->mSkater, &row);
    if (row.Voice == 0xA000 || row.Voice == 0xC000)
        SFX_PlayX(kSfxGruntOtherVoice, 0x2000, 0);
    else
        SFX_PlayX(kSfxGrunt + Utils_Random(3), 0x2000, 0);
}

void CPelko::Vibrate(int frames, int motor, int power)
{
    int pad = mPadNumber;
    // In this game the player whose turn it is decides the pad, so the number is flipped by
    // GHorsePlayer.
    if (GGame == GAME_HORSE)
        pad ^= GHorsePlayer;
    if (!WorldServices().vibrationOn(pad))
        return;
    // One skater in playback is enough to keep the pad still, since the moves on screen are then
    // recorded ones.
    for (CPelko* s : GSkater)
        if (s && WorldServices().replayMode(s) == 2)
            return;
    Pad_ActuatorOn(uint8_t(pad), uint16_t(frames), uint8_t(motor), uint8_t(power));
}

// The bytes are the current colour (0 to 2), the target (3 to 5), the step per call (6) and the
// step for fading out afterwards (7). Each channel moves by the step and stops exactly on its
// target.
void CPelko::UpdateGlow()
{
    bool reached = true;
    for (int c = 0; c < 3; c++) {
        int cur = mGlow[c];
        const int target = mGlow[3 + c];
        if (cur < target)
            cur = std::min(cur + mGlow[6], target);
        else if (cur > target)
            cur = std::max(cur - mGlow[6], target);
        mGlow[c] = uint8_t(cur);
        reached = reached && cur == target;
    }
    // Once all three channels have arrived, the target becomes black with the fade step. Clearing
    // byte 7 makes this happen once per glow.
    if (reached && mGlow[7]) {
        mGlow[3] = mGlow[4] = mGlow[5] = 0;
        mGlow[6] = mGlow[7];
        mGlow[7] = 0;
    }
    const uint32_t colour = mGlow[0] | mGlow[1] << 8 | mGlow[2] << 16;
    if (colour) {
        mEllipsoidRGB = colour | 0x2000000;
        mEllipsoidScale = 8192;
        mEllipsoidOTPushback = 10;
    } else {
        mEllipsoidRGB = 0;
    }
}

// ---------------------------------------------------------------------------
// Trick input: buttons and the event ring. Matching, the queue and the
// scripts come with the trick file.

int CPelko::GetDirection()
{
    // Pad and stick are merged, the stick counting beyond 40 either way. Up and left give bits 5
    // and direction 5; up and down together give bits 3, where down wins with direction 2.
    if (!mpPad)
        return 0;
    int bits = 0;
    if (mpPad->Up.IsDown || mStickY < -40)
        bits |= 1;
    if (mpPad->Down.IsDown || mStickY > 40)
        bits |= 2;
    if (mpPad->Left.IsDown || mStickX < -40)
        bits |= 4;
    if (mpPad->Right.IsDown || mStickX > 40)
        bits |= 8;
    return kDirectionTable[bits];
}

void CPelko::SetButton(int button, int pressed)
{
    ASSERT_HERE(pressed == 0 || pressed == 1, "Illegal Pressed Value");
    ASSERT_HERE(button >= 0 && button <= 16, "Illegal Pad button number");
    if (button < 0 || button > 16)
        return;
    pressed = pressed ? 1 : 0;
    // Only changes enter the ring, so a held button makes one press event and not one per frame.
    if (mButtonState[button] == pressed)
        return;
    mButtonState[button] = uint8_t(pressed);
    mButtonEvents[mButtonEventPos] = {uint8_t(button), uint8_t(pressed), GClock};
    // The position names the next slot to write, so the newest event lies one before it and the
    // oldest is overwritten.
    mButtonEventPos = (mButtonEventPos + 1) % kButtonEvents;
}

void CPelko::ReadButtons()
{
    const int dir = GetDirection();
    // The eight directions are handled as buttons of which at most one is down. Rolling from up to
    // up-left releases button 1 and presses button 5.
    for (int i = 1; i <= 8; i++)
        SetButton(i, dir == i ? 1 : 0);
    if (!mpPad)
        return;
    SetButton(9, mpPad->Circle.IsDown ? 1 : 0);
    SetButton(10, mpPad->Square.IsDown ? 1 : 0);
    SetButton(11, mpPad->Cross.IsDown ? 1 : 0);
    SetButton(12, mpPad->Triangle.IsDown ? 1 : 0);
    SetButton(14, mpPad->L2.IsDown ? 1 : 0);
    SetButton(16, mpPad->R2.IsDown ? 1 : 0);
}

// Walks backwards through the ring from skip events before start and answers the index of the
// first press it meets, or -1. Releases and consumed events are passed over, but the first
// unconsumed event older than the window ends the search.
int CPelko::FindPressSince(int start, int skip, int window, int stop)
{
    // Adding the ring size after the first remainder keeps the index positive when start less skip
    // falls below 0.
    int i = ((start - skip) % kButtonEvents + kButtonEvents) % kButtonEvents;
    stop = ((stop % kButtonEvents) + kButtonEvents) % kButtonEvents;
    // At most the 31 events before the write position are seen.
    for (int seen = 0; seen < kButtonEvents - 1; seen++) {
        if (i == mButtonEventPos)
            return -1;
        const SButtonEvent& e = mButtonEvents[i];
        if (e.button != 0) {
            // Compared without sign, so an event timed after GClock has a huge age and ends the
            // search as well.
            if (uint32_t(GClock - e.time) > uint32_t(window))
                return -1;
            if (e.pressed)
                return i;
        }
        i = (i + kButtonEvents - 1) % kButtonEvents;
        // Checked only after a step back, so a search may begin on the stop slot itself and ends
        // when it has come round to it.
        if (i == stop)
            return -1;
    }
    return -1;
}

void CPelko::ConsumeEvent(int button, int pressed)
{
    ASSERT_HERE(pressed == 0 || pressed == 1, "Illegal Pressed Value");
    ASSERT_HERE(button >= 0 && button <= 16, "Illegal Pad button number");
    int i = mButtonEventPos;
    for (int seen = 0; seen < kButtonEvents - 1; seen++) {
        i = (i + kButtonEvents - 1) % kButtonEvents;
        SButtonEvent& e = mButtonEvents[i];
        if (e.button == button && e.pressed == pressed) {
            // The event stays in the ring with button 0, which searches skip, so the other indices
            // keep their meaning and the same press cannot serve two tricks.
            e.button = 0;
            return;
        }
    }
}

void CPelko::ProcessTrickInput()
{
    // The order lets a press be read, matched and started as a trick within one call.
    ReadButtons();
    MatchTricks();
    RunQueuedTrick();
    if (mTrickScriptRunning)
        TrickScript_Run(this);
}

namespace {

bool IsDirection(int button) { return button >= 1 && button <= 8; }
bool Airborne(EPhysicsState s)
{
    return s == PHYSICS_IN_AIR || s == PHYSICS_ON_INVISIBLE || s == PHYSICS_IN_AIR_STICK_TO;
}

} // namespace

// Goes through the skater's key table and queues the scripts whose buttons were pressed in time.
// An entry is a run of 16-bit words: the count n, n buttons, the script and the flags, so two
// buttons take 5 words or 10 bytes. Earlier entries win, because a match consumes its presses.
void CPelko::MatchTricks()
{
    if (mBailing)
        return;
    const int newest = (mButtonEventPos + kButtonEvents - 1) % kButtonEvents;
    auto button = [this](int e) { return int(mButtonEvents[e].button); };
    auto when = [this](int e) { return mButtonEvents[e].time; };
    const char* entry = Trick_KeyTable(mSkater);
    while (Trick_Inside(entry, 2)) {
        const int n = Trick_Read16(entry);
        // The run-time tables are built in place: a table read past its end
        // or a count outside 1..4 ends the scan.
        if (n < 1 || n > 4 || !Trick_Inside(entry, 2 * (n + 3)))
            return;
        int buttons[4];
        for (int j = 0; j < n; j++)
            buttons[j] = Trick_Read16(entry + 2 * (1 + j));
        const char* script = Trick_ScriptAt(Trick_Read16(entry + 2 * (n + 1)));
        const int flags = Trick_Read16(entry + 2 * (n + 2)) & 0xFFFF;
        entry += 2 * (n + 3);
        // The low 11 bits are the time window in clock ticks. Of the high bits, 0x2000 allows the
        // trick on the ground, 0x8000 asks for the special and 0x4000 goes to QueueTrick as hold.
        const int window = flags & 0x7FF;
        const int r = buttons[n - 1];
        // One button: the word before it is the count itself.
        const int s = n >= 2 ? buttons[n - 2] : n;
        if (!(flags & 0x2000) && !Airborne(mPhysicsState))
            continue;
        if ((flags & 0x8000) && mSpecial == 0)
            continue;
        // A direction with a button is matched loosely: pressed in either order, or with the
        // direction simply still held.
        if (n == 2 && IsDirection(s) && !IsDirection(r)) {
            const int e1 = FindPressSince(newest, 0, window, newest);
            if (e1 < 0)
                continue;
            const int e2 = FindPressSince(e1, 1, window, newest);
            const int d = GetDirection();
            if (d == 0 && e2 < 0)
                continue;
            bool match = false, consumeS = false;
            int time = 0;
            // In all four cases the time kept is that of the button r and not of the direction,
            // because TrickButtonHeld later looks for releases after it.
            if (e2 >= 0 && button(e1) == s && button(e2) == r) {
                match = consumeS = true;
                time = when(e2);
            } else if (e2 >= 0 && button(e2) == s && button(e1) == r) {
                match = consumeS = true;
                time = when(e1);
            } else if (d == s && button(e1) == r) {
                match = true;
                time = when(e1);
            } else if (e2 >= 0 && d == s && button(e2) == r) {
                match = true;
                time = when(e2);
            }
            if (!match || script == nullptr)
                continue;
            // A direction that was only held has no press of its own in this match, so none is
            // taken and it can serve the next button too.
            if (consumeS)
                ConsumeEvent(s, 1);
            ConsumeEvent(r, 1);
            QueueTrick(script, r, time, flags & 0x4000, flags & 0x2000);
            continue;
        }
        const int e1 = FindPressSince(newest, 0, window, newest);
        if (e1 < 0)
            return;
        const int e2 = FindPressSince(e1, 1, window, newest);
        if (e2 < 0)
            continue;
        // The last two presses may come in the wrong order only if exactly one of them is a
        // direction; two buttons or two directions must be exact.
        int held = -1;
        if (button(e2) == s && button(e1) == r)
            held = e1;
        else if (IsDirection(r) != IsDirection(s) && button(e1) == s && button(e2) == r)
            held = e2;
        if (held < 0)
            continue;
        int remembered[10];
        int count = 0;
        bool all = true;
        // The earlier buttons are compared backwards from the older of the last two presses, with
        // no other press in between. For n = 4 these are places 1 and then 0.
        for (int k = n - 3, prev = e2; k >= 0; k--) {
            const int e = FindPressSince(prev, 1, window, newest);
            if (e < 0 || button(e) != buttons[k]) {
                all = false;
                break;
            }
            if (count < 10)
                remembered[count++] = buttons[k];
            prev = e;
        }
        if (!all || script == nullptr)
            continue;
        const int time = when(held);
        ConsumeEvent(s, 1);
        ConsumeEvent(r, 1);
        // The earlier presses are taken as well, or a shorter entry could match them on the next
        // call.
        for (int k = 0; k < count; k++)
            ConsumeEvent(remembered[k], 1);
        QueueTrick(script, r, time, flags & 0x4000, flags & 0x2000);
        return;
    }
}

void CPelko::QueueTrick(const char* script, int button, int time, int hold, int groundOk)
{
    if (mTrickQueueCount >= kTrickQueueSize) {
        ASSERT_HERE(false, "too many tricks queued");
        return;
    }
    // Button 12 is Triangle, as set in ReadButtons. Grind tricks do not queue: one slot holds the
    // latest.
    if (button == 12) {
        mGrindTrick = script;
        mGrindTrickTime = time;
        mGrindTrickHeld = hold;
        if (hold) {
            // Later, but never now or in the future.
            mGrindTrickTime = time + 60 < GClock - 1 ? time + 60 : GClock - 1;
        }
        return;
    }
    if (groundOk) {
        if (mPhysicsState == PHYSICS_ON_INVISIBLE || mManual)
            return;
        // A single slot again, so a later manual replaces one that has not started.
        mQueuedManual = script;
        mQueuedManualTime = time;
        if (mPhysicsState == PHYSICS_ON_GROUND || mPhysicsState == PHYSICS_STOPPED)
            StartQueuedManual(1);
        return;
    }
    STrickQueueEntry& e = mTrickQueue[(mTrickQueueNext + mTrickQueueCount) % kTrickQueueSize];
    // Two times are kept: the clock now, from which the entry goes stale, and the press itself,
    // for the test of whether the button is still held.
    e = {script, GClock, button, time};
    mTrickQueueCount++;
}

void CPelko::RunQueuedTrick()
{
    if (mInTrick || mBailing || mTrickQueueCount == 0)
        return;
    if (!Airborne(mPhysicsState)) {
        // Setting the count to 0 is enough to empty the queue, since the next free slot is worked
        // out from mTrickQueueNext and the count.
        mTrickQueueCount = 0;
        return;
    }
    const STrickQueueEntry e = mTrickQueue[mTrickQueueNext];
    mTrickQueueNext = (mTrickQueueNext + 1) % kTrickQueueSize;
    mTrickQueueCount--;
    // An entry that waited 180 ticks or more is taken out without being run; each call deals with
    // one entry.
    if (GClock - e.time < 180) {
        mTrickButton = e.button;
        mTrickStartTime = e.pressTime;
        BeginTrick(e.script);
    }
}

// The button counts as held until the ring shows a release later than the start of the trick.
// MatchTricks consumes presses only, so the releases are still there to be found.
int CPelko::TrickButtonHeld()
{
    int i = mButtonEventPos;
    for (int seen = 0; seen < kButtonEvents - 1; seen++) {
        i = (i + kButtonEvents - 1) % kButtonEvents;
        const SButtonEvent& e = mButtonEvents[i];
        if (e.button == mTrickButton && !e.pressed && e.time - mTrickStartTime > 0)
            return 0;
    }
    return 1;
}
