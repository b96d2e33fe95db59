/*
 * Gives displayable items their memory and start values and keeps bodies on doubly linked lists
 * whose heads are the globals below. A new object is zero-filled before its constructors run, from
 * CItem down to CSuper, and each adds its own defaults. AttachTo and DeleteFrom do the list work,
 * and UnSuspend uses both to move a body from SuspendedList back to its original list. Die only
 * marks a body; unlinking and deleting it are separate steps.
 */
#include "objects/ob.h"

#include <cstring>
#include <initializer_list>

#include "base/debug.h"
#include "base/mem.h"
#include "world/m3ddefs.h"
#include "world/spool.h"

CBody* MechList = nullptr;
CBody* BaddyList = nullptr;
CBody* EnvironmentalObjectList = nullptr;
CBody* PowerUpList = nullptr;
CBody* CameraList = nullptr;
CBody* BackgroundList = nullptr;
CBody* SuspendedList = nullptr;

CVector ZeroVector;
CSVector ZeroSVector;

namespace {

// The fill has to come before construction, since the constructors leave many fields unset and
// count on them being zero.
void* NewZeroed(std::size_t size)
{
    void* p = Mem_NewAligned(unsigned(size), SMALLHEAP, 1);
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
        mRegion = uint8_t(region);
}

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

// The shadow quad belongs to the effect bits, which create none yet.
CBody::~CBody() = default;

void CBody::Die()
{
    if (!(mCBodyFlags & CBODY_ZOMBIE))
        mCBodyFlags |= CBODY_ZOMBIE;
}

int CBody::Hit(int, const CVector&, int) { return 1; }

void CBody::AttachTo(CBody** list)
{
    CBody* head = *list;
    mNextItem = head;
    mPreviousItem = nullptr;
    *list = this;
    if (head)
        head->mPreviousItem = this;
}

// The body must be on the list given, or be suspended with that list as its original. Do not call
// it twice for one attachment: the body's links still name its old neighbours and would overwrite
// theirs.
void CBody::DeleteFrom(CBody** list)
{
    // Waking puts the body back on its original list first, so the unlinking below works on that
    // list. The test for SuspendedList stops UnSuspend and DeleteFrom from calling each other
    // without end.
    if ((mCBodyFlags & CBODY_SUSPENDED) && list != &SuspendedList)
        UnSuspend();
    if (mNextItem)
        mNextItem->mPreviousItem = mPreviousItem;
    if (mPreviousItem)
        mPreviousItem->mNextItem = mNextItem;
    if (*list == this)
        *list = static_cast<CBody*>(mNextItem);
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

int32_t Read32(const uint8_t* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }
int16_t Read16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

} // namespace

const void* CBody::SquirtPos(const void* data)
{
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER((reinterpret_cast<uintptr_t>(data) & 3) == 0, "Bad alignment");
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Whole units in the node, 12 fractional bits in the object.
    mPos.vx = int32_t(uint32_t(Read32(p)) << 12);
    // Shifting as unsigned keeps negative coordinates well defined: -2 becomes 0xFFFFE000, which
    // is -8192, or -2 times 4096.
    mPos.vy = int32_t(uint32_t(Read32(p + 4)) << 12);
    mPos.vz = int32_t(uint32_t(Read32(p + 8)) << 12);
    mTweenPos = mPos;
    return p + 12;
}

// Six bytes are read, so from a 4-byte boundary the result lands 2 past one and needs padding
// before SquirtPos can take it.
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
    mAnimSpeed = 0x10000;
    mNumFrames = 1;
    mAnimFinished = 1;
    mUseAnimOrder = 0;
}

CSuper::~CSuper()
{
    // These four buffers belong to the object; mpLinks, mpHierarchy and the shadow pointers are
    // not freed here.
    if (mpPoseBuffer)
        Mem_Delete(mpPoseBuffer);
    if (mpJoints)
        Mem_Delete(mpJoints);
    if (mpDecompressedFrame)
        Mem_Delete(mpDecompressedFrame);
    if (mpCalculationOrder)
        Mem_Delete(mpCalculationOrder);
}

void Ob_SignalExplosion()
{
    for (CBody** list : {&BaddyList, &EnvironmentalObjectList})
        for (CItem* it = *list; it; it = it->mNextItem) {
            CBody* body = static_cast<CBody*>(it);
            if (!(body->mCBodyFlags & CBODY_ZOMBIE))
                body->mInputFlags |= INPUT_EXPLOSION;
        }
}
