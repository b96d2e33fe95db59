// The object classes in their least form (the displayable item, the moving
// body, the animated hierarchical object) and the object list heads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/gte.h"
#include "runtime/matrix.h"
#include "runtime/vector.h"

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

// mEventFlags bits of CBody (EventTriggered).
enum TFlag : uint8_t {
    FLAG0 = 0x01,
    FLAG1 = 0x02,
    FLAG2 = 0x04,
    FLAG3 = 0x08,
    FLAG4 = 0x10,
    FLAG5 = 0x20,
    FLAG6 = 0x40,
    FLAG7 = 0x80,
};

// mPredatorEffectType of CItem.
enum : uint8_t {
    PREDATOREFFECT_DUSTY = 0,
    PREDATOREFFECT_GLASSY = 1,
};

// mAnimMode of CSuper.
enum : uint8_t {
    ANIM_RUNSTOP = 0,
    CYCLE = 1,
    ANIM_PAUSED = 2,
    ANIM_PINGPONG = 3,
    ANIM_LOOP = 4,
};

// mAnimDir of CSuper.
constexpr int8_t FORWARDS = 1;
constexpr int8_t BACKWARDS = -1;

// Played when an animation index lies beyond the region's table.
constexpr int kFallbackAnim = 46;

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
    // Binds the item to model `model` of the file in `region`. Every bind of
    // an item to a file comes here, one to the region it already has too (the
    // file there may have been replaced): what a hierarchical object built for
    // the file it had is sized for that file, so it goes, to be built again
    // for this one.
    void BindFile(uint8_t region, uint16_t model);
    uint16_t Type() const { return mType; }

    // Hidden in both views / shown again in the first (the second view's bit stays).
    void DontDisplay() { mFlags |= ITEMFLAGS_INACTIVE | ITEMFLAGS_INACTIVE2; }
    void DoDisplay() { mFlags &= uint16_t(~ITEMFLAGS_INACTIVE); }

    // frames 0: tint for good; below 0: from neutral to the colour over
    // -frames steps; above 0: from the colour back to the saved one.
    void Flash(int frames, unsigned char r, unsigned char g, unsigned char b);
    // One step of a running flash.
    void FlashUpdate();

    // The look of the effect is the model renderer's; these only record it.
    void SwitchOnPredatorEffect(uint8_t type)
    {
        mPredatorEffectType = type;
        mPredatorEffectFade = 0;
    }
    void SwitchOffPredatorEffect() { mPredatorEffectFade = 0; }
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
    // The default physics step: velocity and spin from their accelerations,
    // with friction, into position and masked angles.
    void DoPhysics();

    bool IsDead() const { return (mCBodyFlags & CBODY_ZOMBIE) != 0; }
    // Pushes the body on the front of a list.
    void AttachTo(CBody** list);
    // Unlinks the body (waking it first when it is suspended elsewhere); its own
    // links are left as they were.
    void DeleteFrom(CBody** list);
    // Moves the body from `list` to SuspendedList after DeleteStuff.
    void Suspend(CBody** list);
    // Back to the front of its own list; nothing it released is rebuilt here.
    void UnSuspend();
    // Animation, EveryFrame and AI (every mAIFrequency-th frame, tweened between).
    void InterleaveAI();
    void BePushedBy(CBody* other);
    // Rising-edge detector on one mEventFlags bit: 1 only when active turns 1.
    int EventTriggered(unsigned char active, TFlag flag);
    void ShadowOn() { mCBodyFlags |= CBODY_HASSHADOW; }
    void KillShadow();
    void UpdateShadow();
    // Grey level (0..21) of a shadow `dist` above the ground that fades out at `threshold`.
    static int ShadowGrey(int dist, int threshold);
    void NotTargettable() { mCBodyFlags &= uint16_t(~CBODY_TARGETTABLE); }
    bool IsTargettable() const { return (mCBodyFlags & CBODY_TARGETTABLE) != 0; }
    // Three 32-bit whole-unit coordinates of trigger node data into mPos and
    // mTweenPos; returns the pointer past them.
    const void* SquirtPos(const void* data);
    // Three 16-bit angles into mAngles; returns the pointer past them.
    const void* SquirtAngles(const void* data);
};

// What a hierarchical object's packed-animation cache (mpDecompressedFrame
// and mpCalculationOrder) was built and filled for.
struct SAnimCacheKey {
    // The file: its region, and how many times that region's data had been
    // released (Decomp_RegionReleased) when the cache was built.
    uint32_t load;
    uint8_t region;
    // The parts the cache is sized for; 0: there is no cache.
    int32_t parts;
    // The animation in the channel block and the frame in the poses; -1: none.
    int32_t anim;
    int32_t frame;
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
    // The cache's own record: the two bytes above cannot tell animation 256
    // from 0 or frame 300 from 44, nor say which file the cache was built for.
    SAnimCacheKey mAnimCache;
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
    // The parts mpPoseBuffer holds poses for: the region's part count when it
    // was built.
    int32_t mPoseCount;
    void* mpJoints;
    // The links mpJoints holds joints for: the hierarchy's link count, held to
    // the hierarchy's length.
    int32_t mJointCount;
    void* mpLinks;
    void* mpHierarchy;
    uint32_t mSubObjectDisplayMask;
    int32_t mUseAnimOrder;
    uint8_t mAnimOrder[MAX_RENDER_ITEMS];

    CSuper();
    ~CSuper() override;
    void SetAnimSpeed(int speed) { mAnimSpeed = speed; }

    // Runs from startFrame to endFrame (-1: the last frame) and stops, first
    // bouncing back to secondTarget when it is above 0.
    void RunAnim(int anim, int startFrame, int endFrame, int secondTarget);
    // Plays the whole animation round and round from frame 0.
    void CycleAnim(int anim, signed char direction);
    // One frame's advance at the frame scale.
    void UpdateFrame();
    void StoreNewFrame() { mNewFrame = mFrame; }
    void StoreOldFrameAnim()
    {
        mOldFrame = mFrame;
        mOldAnim = mAnim;
        mOldAnimDir = mAnimDir;
    }
    // 1 when `anim` was playing and `frame` was passed in the last advance.
    int FrameReached(int anim, int frame) const;
    void SetAnimOrder(unsigned char partId, unsigned char animPart);
    // Frees the part order and the decoded-animation cache, which are sized
    // for the file its region held when they were built: the next pose
    // builds them again for the file there now.
    void DropAnimCaches();
    // Model part i is driven by the first animation part of the same name.
    void CalculateAnimOrder(const char* const* animPartNames, int animPartCount, const char* const* modelPartNames,
                            int modelPartCount);
    // `bytes`: the hierarchy's length; links its count puts past it are not read.
    void ApplyPose(short* hierarchy, uint32_t bytes);
};

// Animations in the table of a loaded region, and the frames of one (0 when
// it has none); both bounded by the table's bytes.
int Ob_AnimCount(int region);
int Ob_AnimFrames(int region, int anim);

// Bodies further than this (whole units) from every skater are suspended;
// a trigger command can change it.
constexpr uint32_t kDefaultSuspendDistance = 13000;

// The object lists' state as at program start. Other modules read it under
// the names below, which are its fields.
struct SObState {
    CBody* MechList = nullptr;
    CBody* BaddyList = nullptr;
    CBody* EnvironmentalObjectList = nullptr;
    CBody* PowerUpList = nullptr;
    CBody* CameraList = nullptr;
    CBody* BackgroundList = nullptr;
    CBody* SuspendedList = nullptr;
    uint32_t SuspendDistance = kDefaultSuspendDistance;
    // Statistics declared with the lists; nothing maintains them.
    int NumSuspended = 0;
    int NumAICalls = 0;
};
extern SObState gOb;

extern CBody*& MechList;
extern CBody*& BaddyList;
extern CBody*& EnvironmentalObjectList;
extern CBody*& PowerUpList;
extern CBody*& CameraList;
extern CBody*& BackgroundList;
extern CBody*& SuspendedList;
extern uint32_t& SuspendDistance;
extern int& NumSuspended;
extern int& NumAICalls;

extern const CVector ZeroVector;
extern const CSVector ZeroSVector;

// A light was stored: INPUT_EXPLOSION on every living body of BaddyList and
// EnvironmentalObjectList.
void Ob_SignalExplosion();

// The full object step of one list: flashes, deletion of the dead, distance,
// radial suspension, interleaved AI and shadows.
void Ob_AI(CBody** list);
// The quick step: deletion of the dead and AI only.
void Ob_QuickAI(CBody** list);
// Clears every body's input flags but INPUT_SIGNAL.
void Ob_ClearInputFlags(CBody* first);
// Wakes suspended bodies a skater has come near; deletes nothing.
void Ob_MaybeUnSuspendOrCull();

// Tests: the lists' state as at program start: every list empty (bodies are
// not freed: their blocks go with the memory manager's reset).
void Ob_ResetForTest();
