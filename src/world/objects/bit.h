// Effect bits: the small particles, sprites, glows, sparks, shadows and
// polygons that effects put into the world. Every bit lives in one of thirteen
// intrusive display lists chosen by its class, is updated once per game frame,
// drawn once per viewport and deleted at the end of the update in which it dies.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/gte.h"
#include "runtime/vector.h"

struct Texture;

// One frame of a sequencer animation as the loader leaves it: hot spot and
// size in texels, then the 32-bit texture reference. The word just before the
// first frame holds the frame count (its low byte is what the sprites read).
struct SBitFrame {
    int8_t XOffset;
    int8_t YOffset;
    uint8_t Width;
    uint8_t Height;
    uint32_t TexRef;
};
static_assert(sizeof(SBitFrame) == 8);

// The frame's texture (null for an unknown reference).
Texture* Bit_FrameTexture(const SBitFrame* frame);
// The whole count word before the first frame; 0 for a null animation.
uint32_t Bit_AnimCountWord(const SBitFrame* frames);
// The first frame of the named sequencer animation, or null when none is loaded.
SBitFrame* Bit_FindAnim(const char* name);

class CBit {
public:
    // Heap-0 blocks, zero-filled: a new bit starts with every field 0.
    static void* operator new(std::size_t size);
    static void operator delete(void* p);

    CBit();
    virtual ~CBit();
    virtual void Update() {}

    void AddToList(CBit** head);
    void RemoveFromList(CBit** head);
    void Die();
    void SetPos(const CVector& pos) { mPos = pos; }
    void SetDepthBias(int16_t bias) { mDepthBias = static_cast<uint16_t>(bias); }
    void SetRandomVel(int n);
    void Move();

    CBit* mpPrev{};
    CBit* mpNext{};
    int16_t mAge{};
    uint16_t mLife{};
    CVector mSpare{};
    CVector mPos{};
    CVector mVel{};
    CVector mAcc{};
    CFriction mFric{};
    uint8_t mDead{};
    uint16_t mDepthBias{};
    uint8_t mProtected{};
    uint8_t mPolyType{}; // 5 triangle, 6 four-point, 0 otherwise
};

enum { BITANIM_SHADOW, BITANIM_SMOKE, BITANIM_ORBIT, BITANIM_RIBBON, BITANIM_SMTILE, BITANIM_BUTTONS, NUM_BITANIMS };

// The bits' state as at program start. Other modules read it under the names
// below, which are its fields.
struct SBitState {
    // The thirteen display lists (null when empty). Walks start at the head, so
    // the newest bit is met first.
    CBit* SpecialDisplayList = nullptr;
    CBit* GlowList = nullptr;
    CBit* GPolyLineList = nullptr;
    CBit* PolyLineList = nullptr;
    CBit* FlatBitList = nullptr;
    CBit* GlassList = nullptr;
    CBit* GLineList = nullptr;
    CBit* QuadBitList = nullptr;
    CBit* ChunkBitList = nullptr;
    CBit* PixelList = nullptr;
    CBit* Linked2EndedBitList = nullptr;
    CBit* GenPolyList = nullptr;
    CBit* NonRenderedBitList = nullptr;
    // Bits alive; bursts create nothing while it is 200 or more.
    int BitCount = 0;
    // First frames of the shared animations, looked up at level start (null when missing).
    SBitFrame* BitAnims[NUM_BITANIMS] = {};
    // Draw-mode command word (semi-transparency mode 1, B + F) of the additive
    // packets drawn ahead of glows, glass and semi-transparent lines.
    uint32_t BitAdditiveMode = 0;
    // Spark settings, read by every CSpark constructor.
    CSVector SparkDirection;
    CSVector SparkSpread;
    uint32_t SparkSize = 1;
    uint8_t SparkSemiTrans = 1;
    uint8_t SparkStartRGB[3] = {128, 128, 128};
    uint8_t SparkFadeRGB[3] = {4, 4, 4};
};
extern SBitState gBit;

extern CBit*& SpecialDisplayList;
extern CBit*& GlowList;
extern CBit*& GPolyLineList;
extern CBit*& PolyLineList;
extern CBit*& FlatBitList;
extern CBit*& GlassList;
extern CBit*& GLineList;
extern CBit*& QuadBitList;
extern CBit*& ChunkBitList;
extern CBit*& PixelList;
extern CBit*& Linked2EndedBitList;
extern CBit*& GenPolyList;
extern CBit*& NonRenderedBitList;
extern int& BitCount;
extern SBitFrame* (&BitAnims)[NUM_BITANIMS];
extern uint32_t& BitAdditiveMode;
extern const char* const BitAnimNames[NUM_BITANIMS];

// Level start: counts and lists forgotten, shared animations looked up.
void Bit_Init();
// Level end: every unprotected bit deleted; leftovers reported.
void Bit_KillAll();
// End of a game update: every dead bit deleted.
void Bit_DeleteDead();
// One game frame: Update of every live bit.
void Bit_UpdateAll();
// The draw pass into the current viewport's ordering table.
void Bit_DisplayAll();

// Projects a world point (12 fractional bits) with the rotation already loaded:
// packed screen x, y into *screenXY; returns the unclamped view depth.
int Bit_ProjectPoint(const CVector* world, uint32_t* screenXY);
// Lowers red, green and blue of a packed colour word by amount, stopping at 0;
// the code byte stays.
void Bit_FadeColour(uint32_t* colour, int amount);

// ---------------------------------------------------------------------------
// Sprites and trails

// Bits that draw themselves.
class CSpecialDisplay : public CBit {
public:
    CSpecialDisplay();
    ~CSpecialDisplay() override;
    virtual void Display() {}
};

// Bits with no picture of their own (trail owners, emitters).
class CNonRenderedBit : public CBit {
public:
    CNonRenderedBit();
    ~CNonRenderedBit() override;
};

enum {
    BITFLAG_MIRROR = 0x01,
    BITFLAG_QUARTER = 0x02, // texture turned a quarter (trail segments)
    BITFLAG_ANYSIZE = 0x08, // screen sprite drawn even above 512 pixels
    BITFLAG_STRIPSTART = 0x10,
    BITFLAG_STRIPCLOSE = 0x20 // strip closes on its start
};

// Animated textured sprite base. With no animation (a name not loaded) the
// sprite has no frames and mpFrame stays null: nothing to draw.
class CFT4Bit : public CBit {
public:
    CFT4Bit();

    void SetRGB(int r, int g, int b);
    void SetGrey(int v);
    uint32_t GetRGB() const { return mColour & 0xFFFFFF; }
    void SetSemiTrans() { mColour |= 0x02000000; }
    void ClearSemiTrans() { mColour &= ~0x02000000u; }
    void SetFlags(int mask) { mFlags |= mask; }
    void ClearFlags(int mask) { mFlags &= ~mask; }
    void ToggleFlags(int mask) { mFlags ^= mask; }
    int TestFlags(int mask) const { return mFlags & mask; }
    void SetAnimSpeed(int16_t speed) { mAnimSpeed = speed; }
    void SetSize(int16_t size) { mSize = size; }
    int16_t GetSize() const { return mSize; }
    int GetFrame() const { return mFrame; }
    void SetFadeStep(int16_t step) { mFadeStep = step; }
    void SetSizeStep(int16_t step) { mSizeStep = step; }
    void SetAnimByName(const char* name);
    void SetAnim(int index);
    // The frames' file goes: the same-named frames of another file (null:
    // none) take their place, at the same frame while it lies inside them.
    void ReplaceFrames(SBitFrame* frames);
    void SetFrame(int n);
    void Animate();
    void AnimateLoop();
    void AnimateBackLoop();
    void RandomFrame();
    int Shrink(int die);
    int Fade(int die);

    int16_t mFadeStep{};
    int16_t mSizeStep{};
    uint32_t mColour{}; // red, green, blue, primitive code (0x02 = semi-transparent)
    SBitFrame* mpFrames{};
    SBitFrame* mpFrame{};
    uint8_t mFlags{};
    uint8_t mNumFrames{};
    int8_t mFrame{};
    uint8_t mFrameFrac{};
    int16_t mAnimSpeed{};
    int16_t mSize{};

protected:
    void SetAnimFrames(SBitFrame* frames);
    void PointAtFrame();
};

// Screen-facing sprite.
class CFlatBit : public CFT4Bit {
public:
    CFlatBit();
    ~CFlatBit() override;
    void SetAngle(int16_t a) { mAngle = a; }

    int16_t mAngle{};
    int16_t mSpin{};
    int16_t mSpare1{};
    int16_t mSpare2{};
    uint16_t mScaleX{};
    uint16_t mScaleY{};
    uint8_t mOTEntry{}; // 0 = entry from the depth
    uint8_t mBlend{};   // semi-transparency bits of the texture page
    uint16_t mClut{};   // 0 = the texture's own palette
};

class CAnimFlatBit : public CFlatBit {
public:
    CAnimFlatBit(const CVector& pos, const char* anim, int16_t size, int semiTrans, int once, int lastFrame);
    CAnimFlatBit(const CVector& pos, int anim, int16_t size, int semiTrans, int once, int lastFrame);
    void Update() override;

    int mOnce{};
    int mLastFrame{};

private:
    void Setup(int16_t size, int semiTrans, int once, int lastFrame);
};

class CSmokePuff : public CFlatBit {
public:
    CSmokePuff(const CVector& pos, const CVector& vel, const char* anim, int16_t size, int16_t sizeStep,
               int16_t fadeStep);
    void Update() override;

protected:
    void Step(int die);
};

class CPersistentPuff : public CSmokePuff {
public:
    using CSmokePuff::CSmokePuff;
    void Update() override;
};

class CDebrisBit : public CFlatBit {
public:
    CDebrisBit(const CVector& pos, int r, int g, int b, int animIndex, int16_t size, int semiTrans, int spread,
               int gravity, int lifeRange);
    void Update() override;
};

// Sprite stretched between two world points.
class CLinked2EndedBit : public CFT4Bit {
public:
    CLinked2EndedBit();
    ~CLinked2EndedBit() override;

    CVector mEnd0{};
    CVector mEnd1{};
};

class CTrailSegment : public CLinked2EndedBit {
public:
    void Update() override { AnimateLoop(); }
};

// A chain of protected segments following the points its owner adds.
class CSpriteTrail : public CNonRenderedBit {
public:
    CSpriteTrail(const CVector& start, int numSegments, int spacing, const char* bodyAnim, const char* headAnim,
                 int16_t size, int semiTrans);
    ~CSpriteTrail() override;
    void AddPoint(const CVector& p);
    void SetRGB(int r, int g, int b);
    void SetSize(int16_t size);

    int mNumSegments{};
    int mStep{};
    int mHistoryLen{};
    int mHead{};
    CVector* mpHistory{};
    CTrailSegment** mppSegments{};
};

class CRibbonTrail : public CSpriteTrail {
public:
    CRibbonTrail(const CVector& start, int numSegments, int r, int g, int b);
    void Update() override;

    int mFading{};
};

// ---------------------------------------------------------------------------
// Glows, sparks, shadows and polygon bits

enum { QUADFLAG_SUBTRACTIVE = 0x04 };

// Textured quad in world space (ground shadows). Corner 0 is mPos; the
// corners are the quad's vertices 0 to 3 in order.
class CQuadBit : public CBit {
public:
    CQuadBit();
    ~CQuadBit() override;
    void SetTexture(const char* anim, int frame);
    void SetTexture(int animIndex, int frame);
    void OrientUsing(const CVector& centre, const CSVector& normal, int halfWidth, int halfHeight, int unused);
    void SetQuadFlags(int mask) { mQuadFlags |= mask; }
    void ClearQuadFlags(int mask) { mQuadFlags &= ~mask; }
    void SetSemiTrans() { mColour |= 0x02000000; }
    void ClearSemiTrans() { mColour &= ~0x02000000u; }
    void SetGrey(int v);
    void SetRGB(int r, int g, int b);
    void SetTexturePointer(Texture* t) { mpTexture = t; }
    void SetTextureByChecksum(uint32_t checksum);
    void SetCorners(const CVector& c0, const CVector& c1, const CVector& c2, const CVector& c3);

    CVector mCorner1{};
    CVector mCorner2{};
    CVector mCorner3{};
    CVector mSpareCorners[3]{};
    uint32_t mColour{};
    Texture* mpTexture{}; // null = not drawn
    uint8_t mQuadFlags{};

private:
    void SetTextureFrom(SBitFrame* frames, int frame, const char* badFrame);
};

// General triangle or four-point polygon (kept up to date, not drawn).
class CGenPoly : public CBit {
public:
    CGenPoly(const CSVector& p0, const CSVector& p1, const CSVector& p2, const CSVector& p3);
    CGenPoly(const CSVector& p0, const CSVector& p1, const CSVector& p2);
    ~CGenPoly() override;
    void SetRGB(int r, int g, int b);
    void SetRGB(uint32_t c0, uint32_t c1, uint32_t c2);
    void SetRGB(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3);
    void SetUVs(int clut, int tpage, int u0, int v0, int u1, int v1, int u2, int v2);
    void SetUVs(int clut, int tpage, int u0, int v0, int u1, int v1, int u2, int v2, int u3, int v3);
    void Transform();

    int16_t mGouraud{};
    SVECTOR mModel[4]{};
    CVector mWorld[4]{}; // whole units
    CSVector mAngles{};
    uint32_t mUV0{}; // u, v, palette id
    uint32_t mUV1{}; // u, v, texture page
    uint16_t mUV2{};
    uint16_t mUV3{};
    uint32_t mColours[4]{};
};

// Self-shaded chunk: a textured triangle with a tip, drawn as up to four faces.
class CChunkBit : public CBit {
public:
    CChunkBit(const CSVector& p0, const CSVector& p1, const CSVector& p2);
    ~CChunkBit() override;
    void SetRGB(int r, int g, int b);
    void SetUVs(int clut, int tpage, int u0, int v0, int u1, int v1, int u2, int v2);
    void Transform();

    SVECTOR mModel[4]{}; // three vertices, then the tip
    CVector mWorld[4]{}; // whole units
    CSVector mAngles{};
    uint32_t mUV0{}; // u, v, palette id
    uint32_t mUV1{}; // u, v, texture page
    uint16_t mUV2{};
    uint32_t mFaceColours[4]{};
    uint32_t mTexWindow{}; // 0 = none
    Texture* mpTexture{};
};

// A spoke or fringe record of a glow: radius or ring width in world units, colour.
struct SGlowPoint {
    int32_t Radius;
    uint32_t Colour;
};
static_assert(sizeof(SGlowPoint) == 8);

class CGlow : public CBit {
public:
    CGlow(int numPoints, int numFringes);
    CGlow(const CVector& pos, int radius, int fringeWidth, int r, int g, int b, int r2, int g2, int b2);
    ~CGlow() override;

    void SetRadius(int radius);
    void SetOddRadius(int radius);
    void SetEvenRadius(int radius);
    void SetCentreRGB(int r, int g, int b);
    void SetSpokesRGB(int r, int g, int b);
    void SetRadialRGB(int spoke, int r, int g, int b);
    void SetFringeWidth(int ring, int width);
    void SetFringeRGB(int ring, int r, int g, int b);
    void FadeCentre(int amount) { Bit_FadeColour(&mCentreColour, amount); }
    void FadeSpokes(int amount);

    SGlowPoint* mpSpokes{};
    SGlowPoint* mpFringes{}; // ring by ring, mNumSpokes records each
    uint32_t mNumSpokes{};
    uint32_t mNumFringes{};
    uint32_t mCentreColour{};
    int16_t mAngleStep{};
    uint8_t mNoCentre{};
    int16_t mStartAngle{};
    uint32_t mSpokeMask{};

private:
    void Allocate(int numSpokes, int numFringes);
};

class CWobblyGlow : public CGlow {
public:
    CWobblyGlow(const CVector& pos, int radius, int fringeWidth, int wobble, int r, int g, int b, int r2, int g2,
                int b2);
    void Update() override;

    int mWobbleSpeed[8]{};
    int mWobblePhase[8]{};
    int mWobbleAmp{};
    int mBaseRadius{};
    uint16_t mDistance{}; // set by its owner: how far the viewer is
};

class CPixel : public CBit {
public:
    CPixel();
    ~CPixel() override;

    uint32_t mTag{};      // console word count in the top byte
    uint32_t mColour{};   // red, green, blue, code
    uint32_t mTileSize{}; // width low, height high; 1 = single pixel
};

class CSpark : public CPixel {
public:
    CSpark(const CVector& pos, int speed, int gravity, int lifeRange);
    void Update() override;

    uint8_t mFadeRGB[4]{};
    int32_t mFloorY{}; // 0 = no floor
};

// Spark settings (gBit's), read by every CSpark constructor.
extern CSVector& SparkDirection;
extern CSVector& SparkSpread;
extern uint32_t& SparkSize;
extern uint8_t& SparkSemiTrans;
extern uint8_t (&SparkStartRGB)[3];
extern uint8_t (&SparkFadeRGB)[3];

void Spark_SetDirection(const CSVector& dir);
void Spark_SetSpread(const CSVector& spread);
void Spark_SetSize(int n);
void Spark_SetStartRGB(int r, int g, int b);
void Spark_SetFadeRGB(int r, int g, int b);
void Spark_RandomVelocity(CVector* out, int speed);
void Spark_Burst(const CVector& pos);

class CGlassShard : public CBit {
public:
    CGlassShard(const CVector& pos, const CVector& vel, int floorY, int r, int g, int b, int dx, int dy, int dz);
    ~CGlassShard() override;
    void Update() override;

    CVector mCorner0{};
    CVector mCorner1{};
    CVector mCorner2{};
    int32_t mFloorY{};
    uint8_t mBaseRGB[3]{};
    uint8_t mShownRGB[3]{}; // the colour drawn this frame
    uint8_t mFadeStep{};
};

// Tests: every list forgotten, counts and settings as at program start.
void Bit_ResetForTest();
