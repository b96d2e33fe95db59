// The object classes in their least form (the displayable item, the moving
// body, the animated hierarchical object) and the object list heads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/gte.h"
#include "base/matrix.h"
#include "base/vector.h"

struct SLight;
class CQuadBit;

// mFlags of CItem.
enum : uint16_t {
    ITEMFLAGS_INACTIVE = 0x0001,
    ITEMFLAGS_ISSUPER = 0x0002,
    ITEMFLAGS_POSED = 0x0004,
    ITEMFLAGS_INWATER = 0x0008,
    ITEMFLAGS_ENVOBJ = 0x0010,
    ITEMFLAGS_NONCOLLIDABLE = 0x0020,
    ITEMFLAGS_INACTIVE2 = 0x0040,
    ITEMFLAGS_LIT = 0x0080,
    ITEMFLAGS_ISPLATFORM = 0x0100,
    ITEMFLAGS_SCALED = 0x0200,
    ITEMFLAGS_RGB = 0x0400,
    ITEMFLAGS_GOURAUD = 0x0400,
    ITEMFLAGS_TRN = 0x0800,
    ITEMFLAGS_INVISIBLE = 0x1000,
    ITEMFLAGS_IGNOREDPQ = 0x2000,
    ITEMFLAGS_REFLECTIONMAPPED = 0x4000,
    ITEMFLAGS_CULL = 0x8000,
};

// mInputFlags of CBody.
enum : uint16_t {
    INPUT_SIGNAL = 0x01,
    INPUT_CAMERASHAKE = 0x02,
    INPUT_EXPLOSION = 0x04,
    INPUT_STUN = 0x08,
    INPUT_TARGETTEDBYELECTRO = 0x10,
    INPUT_TARGETTEDBYSOMETHING = 0x20,
};

// mCBodyFlags of CBody.
enum : uint16_t {
    CBODY_SUSPENDED = 0x1,
    CBODY_RADIALSUSPENSION = 0x2,
    CBODY_CANBESEEDED = 0x4,
    CBODY_HASSHADOW = 0x8,
    CBODY_TARGETTABLE = 0x10,
    CBODY_PROTECTED = 0x20,
    CBODY_ZOMBIE = 0x40,
    CBODY_TIMETODIE = 0x80,
    CBODY_HITBYSMARTBOMB = 0x100,
};

// mExtraFlags of CSuper.
enum : uint32_t {
    EXTRAFLAGS_USEMATRIX = 1,
    EXTRAFLAGS_FLIPANIM = 2,
    EXTRAFLAGS_DRAWOUTLINE = 4,
    EXTRAFLAGS_OVERRIDEWATERLEVEL = 8,
};

constexpr uint16_t NO_NODE = 0xFFFF;
constexpr int DEFAULT_PUSHVAL = 10;
constexpr int MAX_RENDER_ITEMS = 19;

// A model instance the renderer can draw. Every object of the family comes
// zero-filled from the memory manager, so constructors set only non-zero values.
class CItem {
public:
    uint16_t mFlags;
    uint16_t mInquiry;
    CVector mPos;
    CSVector mAngles;
    uint16_t mModel;
    int8_t mFrame;
    uint8_t mTintIndex;
    uint8_t mAnim;
    uint8_t mRegion;
    CItem* mNextItem;
    uint32_t mRGB;
    CSVector mScale;
    uint32_t mTRN;
    CItem* mPreviousItem;
    uint32_t mStoredRGB;
    uint8_t mPredatorEffectType;
    uint8_t mPredatorEffectFade;
    uint16_t mType;
    SLight* mpLight;
    uint16_t mFlashTimer;
    int16_t mFlash_dR, mFlash_dG, mFlash_dB;

    CItem();
    virtual ~CItem();

    // Blocks from the memory manager's heap 0, zero-filled, on an 8-byte
    // boundary; failure stops the program.
    static void* operator new(std::size_t size);
    static void operator delete(void* p);
    // The array forms: the compiler's element-count word sits before the
    // elements and keeps them on their 8-byte boundary.
    static void* operator new[](std::size_t size);
    static void operator delete[](void* p);

    // Binds the item to the loaded region of that file: mRegion, mModel 0.
    void InitItem(const char* psxName);
    uint16_t Type() const { return mType; }
};


// A moving object that lives in an object list.
class CBody : public CItem {
public:
    CBody** mppOriginalList;
    uint16_t mInputFlags;
    uint16_t mCBodyFlags;
    CVector mVel;
    CVector mAcc;
    CFriction mFric;
    CSVector mAngVel;
    CSVector mAngAcc;
    CFriction mAngFric;
    CSVector mNormal;
    uint8_t mEventFlags;
    uint32_t mEllipsoidRGB;
    int16_t mEllipsoidScale;
    int16_t mEllipsoidOTPushback;
    CVector mShadowPos;
    CSVector mShadowNormal;
    CQuadBit* mpShadow;
    uint16_t mShadowScale;
    int16_t mShadowDist;
    int16_t mShadowThreshold;
    int32_t mPushVal;
    int16_t mRMinor;
    uint16_t mNode;
    uint16_t mCollision;
    int16_t mHealth;
    uint32_t mPlayerDist;
    uint8_t mAIFrequency;
    uint8_t mAICount;
    CVector mOldPos;
    CVector mTweenPos;
    CVector mNewPos;
    CVector mDPos;
    CSVector mOldAngles;
    CSVector mNewAngles;
    CSVector mDAngles;

    CBody();
    ~CBody() override;
    virtual void Die();
    virtual void AI() {}
    virtual void EveryFrame() {}
    virtual void DoLightingSetup() {}
    virtual int Hit(int kind, const CVector& where, int amount);
    virtual void DeleteStuff() {}

    bool IsDead() const { return (mCBodyFlags & CBODY_ZOMBIE) != 0; }
    // Pushes the body on the front of a list.
    void AttachTo(CBody** list);
    // Unlinks the body (waking it first when it is suspended elsewhere); its own
    // links are left as they were.
    void DeleteFrom(CBody** list);
    void UnSuspend();
    // Three 32-bit whole-unit coordinates of trigger node data into mPos and
    // mTweenPos; returns the pointer past them.
    const void* SquirtPos(const void* data);
    // Three 16-bit angles into mAngles; returns the pointer past them.
    const void* SquirtAngles(const void* data);
};

// A body with a hierarchical, animated model.
class CSuper : public CBody {
public:
    uint32_t mExtraFlags;
    uint16_t* mpCalculationOrder;
    void* mpDecompressedFrame;
    uint16_t mRoot;
    uint8_t mDecompressedAnim;
    int8_t mDecompressedFrame;
    int16_t mFrame;
    uint16_t mAnim;
    uint8_t mAnimMode;
    int16_t mPingPongStart, mPingPongEnd;
    int16_t mPingPongFrame;
    int8_t mAnimDir;
    int8_t mTargetFrame;
    int8_t mTargetFrame2;
    uint16_t mFrameFrac;
    uint8_t mNumFrames;
    uint8_t mAnimFinished;
    int32_t mAnimSpeed;
    int16_t mOldFrame, mNewFrame;
    uint16_t mOldAnim;
    int8_t mOldAnimDir;
    int16_t mStartFrame;
    uint8_t mShadowLights;
    void* mpShadowSource;
    void* mpShadowRGB;
    MATRIX mTransform;
    SMatrix* mpPoseBuffer;
    void* mpJoints;
    void* mpLinks;
    void* mpHierarchy;
    uint32_t mSubObjectDisplayMask;
    int32_t mUseAnimOrder;
    uint8_t mAnimOrder[MAX_RENDER_ITEMS];

    CSuper();
    ~CSuper() override;
    void SetAnimSpeed(int speed) { mAnimSpeed = speed; }
};

extern CBody* MechList;
extern CBody* BaddyList;
extern CBody* EnvironmentalObjectList;
extern CBody* PowerUpList;
extern CBody* CameraList;
extern CBody* BackgroundList;
extern CBody* SuspendedList;

extern CVector ZeroVector;
extern CSVector ZeroSVector;

// A light was stored: INPUT_EXPLOSION on every living body of BaddyList and
// EnvironmentalObjectList.
void Ob_SignalExplosion();
