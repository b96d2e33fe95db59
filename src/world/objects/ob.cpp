/*
 * Keeps the game's objects in linked lists and steps them frame by frame. Ob_AI walks one list: it
 * runs colour flashes, deletes the dead in two stages, moves bodies far from the skaters to
 * SuspendedList, and lets InterleaveAI advance the animation and run AI before the shadow is laid.
 * Ob_MaybeUnSuspendOrCull is the way back, returning a suspended body to the list it came from.
 * Because a body may delete itself while it is stepped, gState holds the current one and the CBody
 * destructor clears it, so callers test it before touching the body again. Hierarchical bodies
 * take their frame counts from the animation table of the region they are bound to.
 */
#include "world/objects/ob.h"

#include <cstring>
#include <initializer_list>

#include "platform/reset.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "base/mem.h"
#include "base/utils.h"
#include "world/objects/bit.h"
#include "world/skater/pelko.h"
#include "world/m3d.h"
#include "render/m3ddefs.h"
#include "world/m3dutils.h"
#include "world/spool.h"

SObState gOb;

// These names are references to fields of gOb, so assigning a fresh SObState resets them all at
// once, and &SuspendedList is the address of the field itself, which DeleteFrom relies on when it
// compares list heads.
CBody*& MechList = gOb.MechList;
CBody*& BaddyList = gOb.BaddyList;
CBody*& EnvironmentalObjectList = gOb.EnvironmentalObjectList;
CBody*& PowerUpList = gOb.PowerUpList;
CBody*& CameraList = gOb.CameraList;
CBody*& BackgroundList = gOb.BackgroundList;
CBody*& SuspendedList = gOb.SuspendedList;
uint32_t& SuspendDistance = gOb.SuspendDistance;
int& NumSuspended = gOb.NumSuspended;
int& NumAICalls = gOb.NumAICalls;

const CVector ZeroVector;
const CSVector ZeroSVector;

namespace {

// Two markers are needed because they cover different spans: inAI only the AI call, stepping the
// whole of InterleaveAI, including EveryFrame.
struct State {
    // The body whose AI runs; its destructor clears this, so a body that deletes
    // itself in AI is not touched afterwards.
    CBody* inAI = nullptr;
    // The body Ob_AI is stepping, cleared the same way.
    CBody* stepping = nullptr;
};
State gState;

void* NewZeroed(std::size_t size)
{
    void* p = Mem_NewAligned(unsigned(size), SMALLHEAP, 1);
    // The fill happens before the constructor runs, which is why constructors may leave out every
    // field that starts at 0. An object not made with new does not get it.
    std::memset(p, 0, size);
    return p;
}

} // namespace

void* CItem::operator new(std::size_t size) { return NewZeroed(size); }
void CItem::operator delete(void* p)
{
    if (p)
        Mem_DeleteAligned(p);
}
void* CItem::operator new[](std::size_t size) { return NewZeroed(size); }
void CItem::operator delete[](void* p)
{
    if (p)
        Mem_DeleteAligned(p);
}

CItem::CItem()
{
    mPos.Zero();
    mAngles.Zero();
    mScale.Set(4096, 4096, 4096);
    mpLight = &M3d_DefaultLight;
}

CItem::~CItem() = default;

// Velocity takes its acceleration and friction before it moves the body, but the angles turn by
// the spin of the previous step, which is only then updated. A new mAcc therefore shows in this
// step and a new mAngAcc in the next.
void CBody::DoPhysics()
{
    mNormal = ZeroSVector;
    mCollision = 0;
    mVel += mAcc;
    mVel %= mFric;
    mVel.KillSmall();
    mPos += mVel;
    mAngles += mAngVel;
    mAngles.Mask();
    mAngVel += mAngAcc;
    mAngVel %= mAngFric;
    mAngVel.KillSmall();
}

// A null name or a file that is not loaded still sets mModel to 0, while mRegion keeps its old
// value.
void CItem::InitItem(const char* psxName)
{
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(psxName != nullptr, " a PSX file is NULL\n    (maybe the object file not loaded?]");
    mModel = 0;
    if (!psxName)
        return;
    // A name no loaded region holds leaves the item unbound rather than
    // taking region -1 as an index.
    int region = Spool_FindRegion(psxName);
    if (region >= 0)
        BindFile(uint8_t(region), 0);
}

// The animation fields are not touched, so they go on describing the old file's animation until
// RunAnim or CycleAnim picks one from the new file.
void CItem::BindFile(uint8_t region, uint16_t model)
{
    // The poses, part order, pose buffer and joints hold as many entries as
    // the old file has parts and links; a cache kept across a bind would be
    // filled for the new file's count.
    if (auto* s = dynamic_cast<CSuper*>(this)) {
        s->DropAnimCaches();
        M3dUtils_FreeLinks(s);
    }
    mRegion = region;
    mModel = model;
}

void CItem::Flash(int frames, unsigned char r, unsigned char g, unsigned char b)
{
    const uint32_t c = uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
    // A timer of 0 keeps Ob_AI from calling FlashUpdate, so the tint stays.
    if (frames == 0) {
        mFlashTimer = 0;
        mRGB = c;
    } else if (frames < 0) {
        // Steps are whole numbers counted from neutral 128: red 255 over 8 frames gives (255 -
        // 128) / 8 = 15 a step.
        mFlashTimer = uint16_t(-frames);
        mFlash_dR = int16_t((int(r) - 128) / -frames);
        mFlash_dG = int16_t((int(g) - 128) / -frames);
        mFlash_dB = int16_t((int(b) - 128) / -frames);
        mRGB = 0x808080;
    } else {
        // The extra count leaves one step after the fade to put the saved colour back. With 4
        // frames and red 255 the step is (128 - 255) / 4 = -31, so red runs 224, 193, 162, 131,
        // and the fifth update restores.
        mFlashTimer = uint16_t(frames + 1);
        mFlash_dR = int16_t((128 - int(r)) / frames);
        mFlash_dG = int16_t((128 - int(g)) / frames);
        mFlash_dB = int16_t((128 - int(b)) / frames);
        // A flash over a flash keeps the colour from before the first.
        if (!(mStoredRGB & 0x1000000))
            mStoredRGB = (mRGB & 0xFFFFFF) | 0x1000000 | ((mFlags & ITEMFLAGS_RGB) ? 0x2000000 : 0);
        mRGB = c;
    }
    mFlags |= ITEMFLAGS_RGB;
}

// Needs a running timer: from 0 the decrement would wrap to 65535. Each channel is masked to 8
// bits after the addition, so a negative step works through unsigned wraparound and nothing
// carries into the neighbouring channel: 0xFF with a step of -31 gives 0xE0.
void CItem::FlashUpdate()
{
    mFlags |= ITEMFLAGS_RGB;
    const uint32_t r = (mRGB + uint32_t(mFlash_dR)) & 0xFF;
    const uint32_t g = ((mRGB >> 8) + uint32_t(mFlash_dG)) & 0xFF;
    const uint32_t b = ((mRGB >> 16) + uint32_t(mFlash_dB)) & 0xFF;
    mRGB = r | g << 8 | b << 16;
    // Bit 0x2000000 records that the item was already tinted before the flash, so the RGB flag
    // goes back to what it was then.
    if (--mFlashTimer == 0) {
        if (mStoredRGB & 0x2000000)
            mFlags |= ITEMFLAGS_RGB;
        else
            mFlags &= uint16_t(~ITEMFLAGS_RGB);
        // The saved-colour bits are bookkeeping, not part of the colour.
        mRGB = mStoredRGB & 0xFFFFFF;
        // This also drops the 0x1000000 mark, so the next flash saves the colour afresh.
        mStoredRGB = 0;
    }
}

// mAIFrequency stays 0, which InterleaveAI treats as AI on every frame.
CBody::CBody()
{
    mFric.Set(1, 1, 1);
    mAngFric.Set(1, 1, 1);
    mPushVal = DEFAULT_PUSHVAL;
    mNode = NO_NODE;
    mShadowScale = 50;
    mShadowThreshold = 300;
    mRMinor = 50;
    mCBodyFlags = CBODY_RADIALSUSPENSION | CBODY_TARGETTABLE;
}

// The body is not unlinked here. Whoever destroys it must have called DeleteFrom first, or its
// list keeps a pointer to freed memory.
CBody::~CBody()
{
    // The quad is protected, so the effect bits never delete it: its body does.
    delete mpShadow;
    if (gState.inAI == this)
        gState.inAI = nullptr;
    if (gState.stepping == this)
        gState.stepping = nullptr;
}

// Only marks the body. The next list step adds CBODY_TIMETODIE and the one after deletes it, which
// gives other objects a step in which to see IsDead and let go of their pointers.
void CBody::Die()
{
    if (!(mCBodyFlags & CBODY_ZOMBIE))
        mCBodyFlags |= CBODY_ZOMBIE;
}

int CBody::Hit(int, const CVector&, int) { return 1; }

// The body must not be in a list already: both links are overwritten without telling the old
// neighbours.
void CBody::AttachTo(CBody** list)
{
    CBody* head = *list;
    mNextItem = head;
    mPreviousItem = nullptr;
    *list = this;
    if (head)
        head->mPreviousItem = this;
}

void CBody::DeleteFrom(CBody** list)
{
    // A suspended body sits in SuspendedList, not in the list named by the caller, so it is first
    // put back. UnSuspend calls this method again with &SuspendedList, which fails the test and
    // ends the recursion.
    if ((mCBodyFlags & CBODY_SUSPENDED) && list != &SuspendedList)
        UnSuspend();
    if (mNextItem)
        mNextItem->mPreviousItem = mPreviousItem;
    if (mPreviousItem)
        mPreviousItem->mNextItem = mNextItem;
    if (*list == this)
        *list = static_cast<CBody*>(mNextItem);
}

void CBody::Suspend(CBody** list)
{
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(!(mCBodyFlags & CBODY_SUSPENDED), "Suspended flag illegally set");
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(list != nullptr, "woops");
    // Without its list the body could never be woken into it.
    if (!list)
        return;
    // DeleteStuff runs while the body is still linked into its own list.
    DeleteStuff();
    mppOriginalList = list;
    DeleteFrom(list);
    AttachTo(&SuspendedList);
    // Set only after DeleteFrom: with the flag already on, that call would take the body for a
    // suspended one and try to wake it.
    mCBodyFlags |= CBODY_SUSPENDED;
}

void CBody::UnSuspend()
{
    if (!(mCBodyFlags & CBODY_SUSPENDED))
        return;
    DeleteFrom(&SuspendedList);
    if (mppOriginalList)
        AttachTo(mppOriginalList);
    mCBodyFlags &= uint16_t(~CBODY_SUSPENDED);
}

namespace {

// Angle difference brought into -2048..2048 the short way round.
int ShortTurn(int d)
{
    // A full turn is 4096. Going from 4000 to 100 is a difference of -3900, which becomes 196, a
    // short turn forwards. One correction is enough for differences up to 6144 either way.
    if (d > 2048)
        d -= 4096;
    else if (d < -2048)
        d += 4096;
    return d;
}

// Returns false when the body deleted itself.
bool RunAI(CBody* b)
{
    // Kept so that an AI which steps another body in turn gets its own marker back.
    CBody* const outer = gState.inAI;
    gState.inAI = b;
    // Read before AI runs, since b may be freed afterwards; until the marker has been compared,
    // only its address may be used.
    const bool super = (b->mFlags & ITEMFLAGS_ISSUPER) != 0;
    if (super)
        static_cast<CSuper*>(b)->StoreNewFrame();
    b->AI();
    const bool alive = gState.inAI == b;
    gState.inAI = outer;
    if (alive && super)
        static_cast<CSuper*>(b)->StoreOldFrameAnim();
    return alive;
}

} // namespace

// With mAIFrequency above 1 the body trails its AI by one interval. On an AI frame it jumps to the
// last result, runs AI from there, then goes back and covers the new distance in equal steps. At
// frequency 4, an AI move of 4000 gives steps of 1000 on three frames, and the fourth lands on
// mNewPos exactly, which also makes up what the division dropped. A body that raises its frequency
// must fill mNewPos and mNewAngles too, since the first AI frame copies them over its place.
void CBody::InterleaveAI()
{
    if (mFlags & ITEMFLAGS_ISSUPER)
        static_cast<CSuper*>(this)->UpdateFrame();
    EveryFrame();
    if (mAIFrequency < 2) {
        RunAI(this);
        return;
    }
    mAICount++;
    if (mAICount < mAIFrequency) {
        mPos += mDPos;
        mAngles += mDAngles;
        mAngles.Mask();
        return;
    }
    mAICount = 0;
    mPos = mNewPos;
    mOldPos = mPos;
    mAngles = mNewAngles;
    mOldAngles = mAngles;
    // The body no longer exists, so none of its fields may be written.
    if (!RunAI(this))
        return;
    mNewPos = mPos;
    mPos = mOldPos;
    mDPos.vx = (mNewPos.vx - mOldPos.vx) / mAIFrequency;
    mDPos.vy = (mNewPos.vy - mOldPos.vy) / mAIFrequency;
    mDPos.vz = (mNewPos.vz - mOldPos.vz) / mAIFrequency;
    mNewAngles = mAngles;
    mAngles = mOldAngles;
    mDAngles.vx = short(ShortTurn(mNewAngles.vx - mOldAngles.vx) / mAIFrequency);
    mDAngles.vy = short(ShortTurn(mNewAngles.vy - mOldAngles.vy) / mAIFrequency);
    mDAngles.vz = short(ShortTurn(mNewAngles.vz - mOldAngles.vz) / mAIFrequency);
}

// Only this body's velocity changes, away from the other and by the other's mPushVal; a mutual
// push takes a call on each. Two bodies at the same spot have a zero difference, so the length of
// 1 merely avoids the division by zero and no push results.
void CBody::BePushedBy(CBody* other)
{
    const CVector full = mPos - other->mPos;
    const CVector diff = full >> 12;
    int len = full.Length();
    if (len == 0)
        len = 1;
    CVector push;
    push.vx = int32_t(uint32_t(int32_t((int64_t(other->mPushVal) * diff.vx) / len)) << 12);
    push.vy = int32_t(uint32_t(int32_t((int64_t(other->mPushVal) * diff.vy) / len)) << 12);
    push.vz = int32_t(uint32_t(int32_t((int64_t(other->mPushVal) * diff.vz) / len)) << 12);
    mVel += push;
}

// Anything but exactly 1 counts as off and arms the bit again. Calls with 1, 1, 0, 1 return 1, 0,
// 0, 1.
int CBody::EventTriggered(unsigned char active, TFlag flag)
{
    if (active != 1) {
        mEventFlags &= uint8_t(~flag);
        return 0;
    }
    if (mEventFlags & flag)
        return 0;
    mEventFlags |= flag;
    return 1;
}

// Clearing the flag stops Ob_AI from calling UpdateShadow, and the null pointer makes UpdateShadow
// build a new quad if the shadow is switched on again.
void CBody::KillShadow()
{
    mCBodyFlags &= uint16_t(~CBODY_HASSHADOW);
    delete mpShadow;
    mpShadow = nullptr;
}

int CBody::ShadowGrey(int dist, int threshold)
{
    // A threshold of 0 means no fade height: no shadow rather than a division by zero.
    if (threshold <= 0)
        return 0;
    // With a threshold of 300, a distance of 0 gives 128 / 6 = 21, 150 gives 64 / 6 = 10, and 300
    // or more gives 0.
    int level = ((threshold - dist) * 128) / threshold;
    if (level < 0)
        level = 0;
    return level / 6;
}

void CBody::UpdateShadow()
{
    if (!(mCBodyFlags & CBODY_HASSHADOW)) {
        KillShadow();
        return;
    }
    if (!mpShadow) {
        CQuadBit* q = new CQuadBit;
        mpShadow = q;
        q->SetTexture("Shadow", 0);
        // Subtractive, so the grey level is how much the ground darkens.
        q->SetQuadFlags(QUADFLAG_SUBTRACTIVE);
        q->SetSemiTrans();
        // Drawn in front of where it lies, so the ground does not hide it.
        q->SetDepthBias(32);
        q->mProtected = 1;
    }
    // Only ground that faces upward enough carries the shadow; elsewhere it
    // stays where it was last laid.
    if (mShadowNormal.vy < -128)
        mpShadow->OrientUsing(mShadowPos, mShadowNormal, mShadowScale, mShadowScale, 0);
    // Set even when the quad was not laid anew, so a shadow left in its old place still fades with
    // height.
    mpShadow->SetGrey(ShadowGrey(mShadowDist, mShadowThreshold));
}

namespace {

// Built byte by byte, lowest first, so the result depends on neither the machine's byte order nor
// the alignment of p.
int32_t Read32(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
int16_t Read16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

} // namespace

const void* CBody::SquirtPos(const void* data)
{
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER((reinterpret_cast<uintptr_t>(data) & 3) == 0, "Bad alignment");
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Whole units in the node, 12 fractional bits in the object.
    mPos.vx = int32_t(uint32_t(Read32(p)) << 12);
    // The shift is done unsigned because coordinates can be negative: 5 becomes 20480 and -1
    // becomes -4096.
    mPos.vy = int32_t(uint32_t(Read32(p + 4)) << 12);
    mPos.vz = int32_t(uint32_t(Read32(p + 8)) << 12);
    mTweenPos = mPos;
    return p + 12;
}

// Six bytes on from a 4-byte boundary is not another one, so a caller has to align the pointer
// before handing it to SquirtPos.
const void* CBody::SquirtAngles(const void* data)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    mAngles.vx = Read16(p);
    mAngles.vy = Read16(p + 2);
    mAngles.vz = Read16(p + 4);
    return p + 6;
}

CSuper::CSuper()
{
    mFlags |= ITEMFLAGS_ISSUPER;
    mExtraFlags = 0;
    // One animation frame per update in 16.16 fixed point, when TimeScale is 256.
    mAnimSpeed = 0x10000;
    mNumFrames = 1;
    mAnimFinished = 1;
    mUseAnimOrder = 0;
}

// mpHierarchy is the pointer a caller gave ApplyPose, so it is not freed here.
CSuper::~CSuper()
{
    if (mpPoseBuffer)
        Mem_Delete(mpPoseBuffer);
    if (mpJoints)
        Mem_Delete(mpJoints);
    DropAnimCaches();
}

namespace {

// Frames per animation entry: the table is a 32-bit count, then per animation
// a 32-bit offset and a 32-bit word whose low half is the frame count.
bool AnimTable(int region, uint32_t* count)
{
    if (region < 0 || region >= MAXPSXS)
        return false;
    // A chunk of 20 bytes holds (20 - 4) / 8 = 2 entries, so a count of 5 is cut to 2.
    // Ob_AnimFrames depends on this to stay inside the chunk.
    const SPSXRegion& r = PSXRegions[region];
    if (!r.pAnims || r.AnimBytes < 4)
        return false;
    *count = Psx_Read32(r.pAnims);
    // A count the chunk cannot hold is clipped to the entries it does hold.
    if (*count > (r.AnimBytes - 4) / 8)
        *count = (r.AnimBytes - 4) / 8;
    return true;
}

} // namespace

int Ob_AnimCount(int region)
{
    uint32_t count;
    return AnimTable(region, &count) ? int(count) : 0;
}

int Ob_AnimFrames(int region, int anim)
{
    uint32_t count;
    if (!AnimTable(region, &count) || anim < 0 || uint32_t(anim) >= count)
        return 0;
    // The offset skips the 4-byte count and the entry's own first word: animation 2 has its frame
    // count at byte 4 + 16 + 4 = 24.
    return int(Psx_Read32(PSXRegions[region].pAnims + 8 + 8 * anim) & 0xFFFF);
}

void CSuper::RunAnim(int anim, int start, int end, int second)
{
    const int count = Ob_AnimCount(mRegion);
    if (anim < 0 || anim >= count)
        anim = kFallbackAnim;
    // Only frame counts the table holds are read: a table without the
    // fallback plays its last animation.
    if (anim >= count && count > 0)
        anim = count - 1;
    mAnim = uint16_t(anim);
    const int frames = Ob_AnimFrames(mRegion, mAnim);
    mNumFrames = uint8_t(frames);
    const int last = frames > 0 ? frames - 1 : 0;
    // With 10 frames, -1 gives 9, -5 gives 0 and 12 gives 9. Without frames everything becomes 0.
    auto clamp = [last](int f) {
        if (f == -1)
            return last;
        if (f < 0)
            return 0;
        return f > last ? last : f;
    };
    start = clamp(start);
    end = clamp(end);
    mAnimMode = ANIM_RUNSTOP;
    mAnimDir = int8_t(end > start ? 1 : end < start ? -1 : 0);
    mStartFrame = int16_t(start);
    mFrame = int16_t(start);
    mTargetFrame = int8_t(end);
    mTargetFrame2 = int8_t(second);
    mFrameFrac = 0;
    // A run that starts on its target has direction 0, which TargetReached never accepts, so
    // UpdateFrame could not finish it later.
    mAnimFinished = mFrame == mTargetFrame ? 1 : 0;
}

void CSuper::CycleAnim(int anim, signed char direction)
{
    const int count = Ob_AnimCount(mRegion);
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(anim >= 0 && anim < count, "Bad anim sent to CycleAnim");
    // An index the table does not hold has no frame count: keep playing the
    // current animation.
    if (anim >= 0 && anim < count) {
        mAnim = uint16_t(anim);
        mNumFrames = uint8_t(Ob_AnimFrames(mRegion, anim));
    }
    mAnimMode = CYCLE;
    mAnimDir = direction;
    // Backwards play also starts here; its first step below 0 wraps to the last frame.
    mFrame = 0;
    mFrameFrac = 0;
    mAnimFinished = 0;
}

namespace {

// Compares at or past the target, since a fast animation can skip over it. Direction 0 never
// reaches one.
bool TargetReached(const CSuper* s)
{
    return (s->mAnimDir == 1 && s->mFrame >= s->mTargetFrame) || (s->mAnimDir == -1 && s->mFrame <= s->mTargetFrame);
}

} // namespace

// The end of a run is noticed at the start of the following update, so the target frame is held
// for one update before mAnimFinished is set or the bounce begins.
void CSuper::UpdateFrame()
{
    if ((mAnimMode == ANIM_RUNSTOP || mAnimMode == ANIM_PAUSED) && TargetReached(this)) {
        if (mTargetFrame2 > 0) {
            // One bounce: the first target is not kept as a second one, or
            // the run would bounce between the two for good.
            mTargetFrame = mTargetFrame2;
            mTargetFrame2 = 0;
            mAnimDir = int8_t(-mAnimDir);
        } else {
            mAnimFinished = 1;
        }
    }
    int32_t step = 0;
    if (mAnimMode != ANIM_PAUSED && mAnimMode != ANIM_PINGPONG)
        step = int32_t((int64_t(mAnimSpeed) * TimeScale) >> 8);
    // Frame and fraction form one 16.16 number. At speed 0x8000 and TimeScale 256 the step is half
    // a frame, so the frame changes on every second update.
    int32_t pos = int32_t(uint32_t(int32_t(mFrame)) << 16 | mFrameFrac);
    if (mAnimDir == 1)
        pos = int32_t(uint32_t(pos) + uint32_t(step));
    else if (mAnimDir == -1)
        pos = int32_t(uint32_t(pos) - uint32_t(step));
    // The shift rounds down, so half a step back from frame 0 is frame -1 with fraction 0x8000,
    // and a backwards cycle wraps at once.
    mFrame = int16_t(pos >> 16);
    mFrameFrac = uint16_t(pos & 0xFFFF);
    switch (mAnimMode) {
    case ANIM_RUNSTOP:
        if (TargetReached(this))
            mFrame = mTargetFrame;
        break;
    case ANIM_LOOP:
        // The two ends change places: a run from 2 to 6 continues from 6 to 2, and so on without
        // finishing.
        if (TargetReached(this)) {
            mFrame = mTargetFrame;
            mAnimDir = int8_t(-mAnimDir);
            mTargetFrame = int8_t(mStartFrame & 0xFF);
            mStartFrame = mFrame;
        }
        break;
    case ANIM_PINGPONG: {
        const int span = mPingPongEnd - mPingPongStart;
        DEBUG_SetAssertSite(__FILE__, __LINE__);
        ASSERTER(span != 0, "Pingpong on same frame in anim %d, frame %d", int(mAnim), int(mFrame));
        // The frame comes from GClock rather than from accumulated steps. Speed 0x10000 gives 2
        // ticks a frame; above 0x20000 the division gives 0 and the first frame is held.
        const int ticksPerFrame = mAnimSpeed > 0 ? 0x20000 / mAnimSpeed : 0;
        // No rate or no range to run over: hold the first frame.
        if (span == 0 || ticksPerFrame == 0) {
            mFrame = mPingPongStart;
            break;
        }
        // One round trip is twice the width, and its second half is mirrored. From 2 to 6 the
        // width is 4, so t = 5 becomes 3 and shows frame 5. The remainder is negative when
        // mPingPongFrame lies ahead of the clock, hence the correction.
        const int width = span < 0 ? -span : span;
        int t = ((GClock - mPingPongFrame) / ticksPerFrame) % (2 * width);
        if (t < 0)
            t += 2 * width;
        if (t > width)
            t = 2 * width - t;
        mFrame = int16_t(span > 0 ? mPingPongStart + t : mPingPongStart - t);
        break;
    }
    case CYCLE:
        if (mFrame >= mNumFrames)
            mFrame = 0;
        if (mFrame < 0)
            mFrame = int16_t(mNumFrames - 1);
        break;
    default: break;
    }
}

// Meant to be called from AI: RunAI sets mNewFrame just before it and mOldFrame just after, so the
// two bracket the last advance. A change that runs against the play direction is read as a wrap:
// forwards from 8 to 1 passes frames from 8 up and frames up to 1. Both ends count.
int CSuper::FrameReached(int anim, int f) const
{
    if (mOldAnim != anim)
        return 0;
    const int o = mOldFrame, n = mNewFrame, d = mOldAnimDir;
    if (o <= n) {
        if (d >= 0)
            return o <= f && f <= n;
        return f <= o || f >= n;
    }
    if (d >= 0)
        return f <= n || f >= o;
    return n <= f && f <= o;
}

void CSuper::SetAnimOrder(unsigned char id, unsigned char order)
{
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(id < MAX_RENDER_ITEMS, "Invalid render id");
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(order < MAX_RENDER_ITEMS, "Invalid render order");
    // The table has MAX_RENDER_ITEMS entries; a larger id would write past it.
    if (id >= MAX_RENDER_ITEMS)
        return;
    mAnimOrder[id] = order;
    mUseAnimOrder = 1;
}

// Clearing the pointers makes a second call harmless, and a part count of 0 in mAnimCache marks
// the cache as absent. The order set through SetAnimOrder is kept.
void CSuper::DropAnimCaches()
{
    if (mpDecompressedFrame)
        Mem_Delete(mpDecompressedFrame);
    if (mpCalculationOrder)
        Mem_Delete(mpCalculationOrder);
    mpDecompressedFrame = nullptr;
    mpCalculationOrder = nullptr;
    mRoot = 0;
    mDecompressedAnim = 0;
    mDecompressedFrame = 0;
    mAnimCache = {};
}

void CSuper::CalculateAnimOrder(const char* const* animNames, int animCount, const char* const* modelNames,
                                int modelCount)
{
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(animNames != nullptr, "No list of animation part names");
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(modelNames != nullptr, "No list of model part names");
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(animCount != 0, "No anim parts");
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(modelCount != 0, "No model parts");
    if (!animNames || !modelNames)
        return;
    // A model part whose name has no match keeps its earlier entry, which is 0 in a new object.
    for (int i = 0; i < modelCount; i++) {
        if (!modelNames[i])
            continue;
        for (int j = 0; j < animCount; j++)
            if (animNames[j] && std::strcmp(animNames[j], modelNames[i]) == 0) {
                SetAnimOrder(uint8_t(i), uint8_t(j));
                break;
            }
    }
}

void CSuper::ApplyPose(short* hierarchy, uint32_t bytes)
{
    // Links are built once. While mpJoints is set, the hierarchy and length passed in are ignored,
    // and mpHierarchy keeps the first pointer, so that data must outlive its use here.
    if (!mpJoints) {
        M3dUtils_BuildLinks(this, hierarchy, bytes);
        mpHierarchy = hierarchy;
    }
    M3dUtils_FillTweenBuffer(this);
    if (mFlags & ITEMFLAGS_POSED) {
        M3d_BuildTransform(this);
        M3dUtils_WalkHierarchy(this);
    }
}

// Suspended bodies are in neither list and miss the signal. The bit stays on until
// Ob_ClearInputFlags runs over the list.
void Ob_SignalExplosion()
{
    for (CBody** list : {&BaddyList, &EnvironmentalObjectList})
        for (CItem* it = *list; it; it = it->mNextItem) {
            CBody* body = static_cast<CBody*>(it);
            if (!(body->mCBodyFlags & CBODY_ZOMBIE))
                body->mInputFlags |= INPUT_EXPLOSION;
        }
}

namespace {

uint32_t SkaterDistance(const CVector& pos)
{
    // A frame with no skater yet suspends nothing.
    if (!GSkater[0])
        return 0;
    uint32_t d = uint32_t(Utils_ApproxDist(&GSkater[0]->mPos, &pos));
    if (GNumberOfPlayers == 2 && GSkater[1]) {
        const uint32_t d2 = uint32_t(Utils_ApproxDist(&GSkater[1]->mPos, &pos));
        if (d2 < d)
            d = d2;
    }
    return d;
}

// Step 3 of both steps: true when the body is dead (and now maybe deleted).
bool Zombie(CBody* b)
{
    // First call on a dead body marks it, the second deletes it. After a return of true the body
    // must not be touched.
    if (!(b->mCBodyFlags & CBODY_ZOMBIE))
        return false;
    if (b->mCBodyFlags & CBODY_TIMETODIE)
        delete b;
    else
        b->mCBodyFlags |= CBODY_TIMETODIE;
    return true;
}

} // namespace

void Ob_AI(CBody** list)
{
    CBody* next;
    for (CBody* b = *list; b; b = next) {
        // Read before anything else, because the body may be deleted or moved to SuspendedList,
        // which rewrites its link. For the same reason an AI must not delete the following body
        // directly; Die is the way. A body attached to the front meanwhile waits for the next
        // walk.
        next = static_cast<CBody*>(b->mNextItem);
        if (b->mFlashTimer)
            b->FlashUpdate();
        DEBUG_SetAssertSite(__FILE__, __LINE__);
        ASSERTER(!(b->mCBodyFlags & CBODY_SUSPENDED), "Suspended flag illegally set");
        if (Zombie(b))
            continue;
        const uint32_t d = SkaterDistance(b->mPos);
        // Stored before AI runs, so AI sees this frame's distance.
        b->mPlayerDist = d;
        if ((b->mCBodyFlags & CBODY_RADIALSUSPENSION) && d > SuspendDistance) {
            b->Suspend(list);
            continue;
        }
        gState.stepping = b;
        b->InterleaveAI();
        const bool alive = gState.stepping == b;
        gState.stepping = nullptr;
        if (alive && (b->mCBodyFlags & CBODY_HASSHADOW))
            b->UpdateShadow();
    }
}

// AI is called directly: mAIFrequency is ignored, animations do not advance, and the frames
// FrameReached compares are not refreshed.
void Ob_QuickAI(CBody** list)
{
    CBody* next;
    for (CBody* b = *list; b; b = next) {
        next = static_cast<CBody*>(b->mNextItem);
        if (!Zombie(b))
            b->AI();
    }
}

void Ob_ClearInputFlags(CBody* first)
{
    for (CItem* it = first; it; it = it->mNextItem)
        static_cast<CBody*>(it)->mInputFlags &= INPUT_SIGNAL;
}

// Takes the first two bodies of MechList as the skaters, where Ob_AI uses GSkater. A suspended
// body without CBODY_RADIALSUSPENSION is passed over and has to be woken by its own UnSuspend
// call.
void Ob_MaybeUnSuspendOrCull()
{
    CBody* first = MechList;
    if (!first)
        return;
    CBody* second = static_cast<CBody*>(first->mNextItem);
    CBody* next;
    for (CBody* b = SuspendedList; b; b = next) {
        next = static_cast<CBody*>(b->mNextItem);
        if (!(b->mCBodyFlags & CBODY_RADIALSUSPENSION))
            continue;
        uint32_t d = uint32_t(Utils_ApproxDist(&first->mPos, &b->mPos));
        if (GNumberOfPlayers == 2 && second) {
            const uint32_t d2 = uint32_t(Utils_ApproxDist(&second->mPos, &b->mPos));
            if (d2 < d)
                d = d2;
        }
        // The exact opposite of the test in Ob_AI, so a body at just SuspendDistance stays awake.
        if (d <= SuspendDistance)
            b->UnSuspend();
    }
}

void Ob_ResetForTest()
{
    gOb = {};
    gState = {};
}
CORVEL_RESET("ob", 460, Ob_ResetForTest)
