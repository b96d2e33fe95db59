/*
 * Runs the short-lived visual effects, from sprites and trails to quads, glows, sparks and glass
 * shards. The constructors shown here for concrete kinds put a bit at the head of its kind's list,
 * and the matching destructors take it off. Each frame Bit_UpdateAll steps the live bits; one that
 * is finished marks itself with Die, and Bit_DeleteDead frees it later, so no list changes under
 * the walk. Bit_Init must run before bits are made, because it empties the lists and looks up the
 * shared animations; Bit_KillAll clears a level. Positions carry 12 fractional bits, y grows
 * downwards and a full turn is 4096.
 */
#include "world/objects/bit.h"

#include <cstring>

#include "platform/reset.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "runtime/matrix.h"
#include "base/mem.h"
#include "base/utils.h"
#include "runtime/texref.h"
#include "render/m3ddefs.h"
#include "world/spool.h"
#include "render/texture.h"

// Holds the list heads, the count and the spark settings together, so assigning a fresh SBitState
// resets them in one step. The names below are references into it and stay valid across that
// assignment.
SBitState gBit;

CBit*& SpecialDisplayList = gBit.SpecialDisplayList;
CBit*& GlowList = gBit.GlowList;
CBit*& GPolyLineList = gBit.GPolyLineList;
CBit*& PolyLineList = gBit.PolyLineList;
CBit*& FlatBitList = gBit.FlatBitList;
CBit*& GlassList = gBit.GlassList;
CBit*& GLineList = gBit.GLineList;
CBit*& QuadBitList = gBit.QuadBitList;
CBit*& ChunkBitList = gBit.ChunkBitList;
CBit*& PixelList = gBit.PixelList;
CBit*& Linked2EndedBitList = gBit.Linked2EndedBitList;
CBit*& GenPolyList = gBit.GenPolyList;
CBit*& NonRenderedBitList = gBit.NonRenderedBitList;
int& BitCount = gBit.BitCount;
SBitFrame* (&BitAnims)[NUM_BITANIMS] = gBit.BitAnims;
uint32_t& BitAdditiveMode = gBit.BitAdditiveMode;
CSVector& SparkDirection = gBit.SparkDirection;
CSVector& SparkSpread = gBit.SparkSpread;
uint32_t& SparkSize = gBit.SparkSize;
uint8_t& SparkSemiTrans = gBit.SparkSemiTrans;
uint8_t (&SparkStartRGB)[3] = gBit.SparkStartRGB;
uint8_t (&SparkFadeRGB)[3] = gBit.SparkFadeRGB;

// The position in this table is the index that SetAnim and CQuadBit::SetTexture take, so a
// reordering changes the picture behind each index in use.
const char* const BitAnimNames[NUM_BITANIMS] = {"SHADOW", "SMOKE", "orbit", "ribbon", "smtile", "Buttons"};

namespace {

using wrap::add;
using wrap::mul;
using wrap::sub;

constexpr uint32_t kAdditiveMode = 0xE1000620;

// Holds the address of the list head, not its value, so the table stays right while the lists grow
// and shrink.
struct SListStep {
    CBit** head;
    const char* leftover;
};

// Kill order: trail owners go before the segments they delete.
const SListStep kKillOrder[] = {
    {&NonRenderedBitList, "NonRenderedBitList  Leftover protected bits!"},
    {&FlatBitList, "FlatBitList  Leftover protected bits!"},
    {&Linked2EndedBitList, "Linked2EndedBitListLeftover protected bits!"},
    {&PixelList, "PixelList  Leftover protected bits!"},
    {&PolyLineList, "PolyLineList  Leftover protected bits!"},
    {&GPolyLineList, "GPolyLineList  Leftover protected bits!"},
    {&QuadBitList, "QuadBitList  Leftover protected bits!"},
    {&GenPolyList, "GenPolyList  Leftover protected bits!"},
    {&ChunkBitList, "ChunkBitList  Leftover protected bits!"},
    {&GlowList, "GlowList  Leftover protected bits!"},
    {&GlassList, "GlassList  Leftover protected bits!"},
    {&GLineList, "GLineList  Leftover protected bits!"},
    {&SpecialDisplayList, "SpecialDisplayList  Leftover protected bits!"},
};

// A bit created during the update pass is stepped in that same pass only if its list comes later
// in this order.
CBit** const kUpdateOrder[] = {&PixelList,     &FlatBitList, &GlassList,          &GenPolyList,         &ChunkBitList,
                               &QuadBitList,   &GlowList,    &NonRenderedBitList, &Linked2EndedBitList, &PolyLineList,
                               &GPolyLineList, &GLineList,   &SpecialDisplayList};

// Red goes in the lowest byte: (0x10, 0x20, 0x30) packs to 0x302010. Each channel is masked, not
// clamped, so 256 becomes 0.
uint32_t PackRGB(int r, int g, int b)
{
    return uint32_t(r & 0xFF) | uint32_t(g & 0xFF) << 8 | uint32_t(b & 0xFF) << 16;
}

// The top byte of the word survives: 0x2C808080 set to (255, 0, 0) becomes 0x2C0000FF.
void SetColourBytes(uint32_t* colour, int r, int g, int b) { *colour = (*colour & 0xFF000000u) | PackRGB(r, g, b); }

// Deleting every bit of one list that the test picks; the next link is read
// before each deletion.
template <class Pred>
void DeleteWhere(CBit** head, Pred pick)
{
    for (CBit* b = *head; b;) {
        // The saved link stays good only if deleting b does not also delete its neighbour on this
        // list. A bit that owns others must therefore sit on a different list from them.
        CBit* next = b->mpNext;
        if (pick(b))
            delete b;
        b = next;
    }
}

// The block comes back zeroed and is released with Mem_DeleteAligned, not with delete.
void* NewHeapArray(std::size_t bytes)
{
    void* p = Mem_NewAligned(unsigned(bytes), SMALLHEAP, 1);
    std::memset(p, 0, bytes);
    return p;
}

// World point = R x model point (12 fractional bits) + t, through the co-processor.
void RotTransWhole(const MATRIX& m, const SVECTOR& v, CVector* out)
{
    uint32_t flag = 0;
    gte_SetRotMatrix(&m);
    gte_SetTransMatrix(&m);
    gte_RotTrans(&v, out, &flag);
}

// The position loses its 12 fractional bits here, so points turned by this matrix come out in
// whole units: 40960 becomes 10.
MATRIX RotationOf(const CSVector& angles, const CVector& pos)
{
    SVECTOR a{angles.vx, angles.vy, angles.vz, 0};
    MATRIX m{};
    RotMatrix(&a, &m);
    m.t[0] = pos.vx >> 12;
    m.t[1] = pos.vy >> 12;
    m.t[2] = pos.vz >> 12;
    return m;
}

// u is the low byte, v the next and id the upper half: (16, 32, 5) packs to 0x00052010.
uint32_t UV(int u, int v, int id) { return uint32_t(u & 0xFF) | uint32_t(v & 0xFF) << 8 | uint32_t(id & 0xFFFF) << 16; }

} // namespace

// ---------------------------------------------------------------------------
// Frames

SBitFrame* Bit_FindAnim(const char* name) { return reinterpret_cast<SBitFrame*>(Spool_FindSequencerAnim(name)); }

// The frame count is stored in the four bytes just before the first frame, so the pointer must be
// the start of an animation and not a frame inside it. Null counts as no frames.
uint32_t Bit_AnimCountWord(const SBitFrame* frames)
{
    if (!frames)
        return 0;
    return Psx_Read32(reinterpret_cast<const uint8_t*>(frames) - 4);
}

Texture* Bit_FrameTexture(const SBitFrame* frame) { return frame ? Texture_FromRef(frame->TexRef) : nullptr; }

// ---------------------------------------------------------------------------
// The base class and the lists

void* CBit::operator new(std::size_t size)
{
    // A bit must stay under 512 bytes. Larger data, such as a trail's history or a glow's points,
    // lives in a block of its own that the destructor frees.
    ASSERTER(size < 512, "Bit size rather big");
    void* p = Mem_NewAligned(unsigned(size), SMALLHEAP, 1);
    std::memset(p, 0, size);
    return p;
}

void CBit::operator delete(void* p) { Mem_DeleteAligned(p); }

// The count rises here and falls in the destructor whichever list the bit joins, which is what
// lets Bit_KillAll check that nothing is left.
CBit::CBit()
{
    mFric.Set(1, 1, 1);
    BitCount++;
}

CBit::~CBit() { BitCount--; }

// New bits go in front, so a list runs from newest to oldest. The old links are overwritten, so
// the bit must not be on a list already.
void CBit::AddToList(CBit** head)
{
    mpNext = *head;
    mpPrev = nullptr;
    if (*head)
        (*head)->mpPrev = this;
    *head = this;
}

// The head must be the one the bit was added to. When the bit is first, only the last test moves
// the list's start, and with another head the real one would keep pointing at freed memory.
void CBit::RemoveFromList(CBit** head)
{
    if (mpNext)
        mpNext->mpPrev = mpPrev;
    if (mpPrev)
        mpPrev->mpNext = mpNext;
    if (*head == this)
        *head = mpNext;
}

// Only marks the bit, so it can be called from the bit's own Update while the walk still needs its
// next link. A protected bit has an owner holding a pointer to it and must not end this way.
void CBit::Die()
{
    ASSERTER(mProtected == 0, "A protected bit died");
    mDead = 1;
}

// Drawing from 2n + 1 values and taking off n centres the range on zero: n = 3 gives whole speeds
// from -3 to 3 on each axis, then shifted to 12 fractional bits.
void CBit::SetRandomVel(int n)
{
    const int x = Utils_Random(2 * n + 1) - n;
    const int y = Utils_Random(2 * n + 1) - n;
    const int z = Utils_Random(2 * n + 1) - n;
    mVel.Set(x << 12, y << 12, z << 12);
}

// The position moves by the old velocity first, so an acceleration shows one frame later, and
// friction works on the velocity that already includes it.
void CBit::Move()
{
    mPos += mVel;
    mVel += mAcc;
    mVel %= mFric;
}

// Drops the lists without deleting what is on them. Bits of an earlier level must already be gone
// through Bit_KillAll, or they are lost to the lists.
void Bit_Init()
{
    BitCount = 0;
    for (const SListStep& s : kKillOrder)
        *s.head = nullptr;
    BitAdditiveMode = kAdditiveMode;
    // These and the live bits made from them point into their files until
    // the level ends: the files stay as long.
    for (int i = 0; i < NUM_BITANIMS; i++) {
        // Looked up by name, so the files holding these animations have to be loaded before this
        // runs.
        BitAnims[i] = Bit_FindAnim(BitAnimNames[i]);
        Spool_KeepForLevel(BitAnims[i]);
    }
    ButtonIconAnim = Spool_FindSequencerAnim("Buttons");
    Spool_KeepForLevel(ButtonIconAnim);
}

// Protected bits are passed over and go when their owners are deleted. The leftover checks wait
// until every list has been walked, since an owner may come later in the order than the bits it
// protects.
void Bit_KillAll()
{
    for (const SListStep& s : kKillOrder)
        DeleteWhere(s.head, [](CBit* b) { return b->mProtected == 0; });
    for (const SListStep& s : kKillOrder)
        ASSERTER(*s.head == nullptr, "%s", s.leftover);
    ASSERTER(BitCount == 0, "Still some bits left");
}

// Must not be called from inside an Update: the walk in Bit_UpdateAll still holds the current bit
// and reads its link afterwards.
void Bit_DeleteDead()
{
    for (const SListStep& s : kKillOrder)
        DeleteWhere(s.head, [](CBit* b) { return b->mDead != 0; });
}

// Dead bits stay linked but are skipped. A bit added to the list being walked goes in front of the
// current one, so its first step comes on the next call.
void Bit_UpdateAll()
{
    for (CBit** head : kUpdateOrder)
        for (CBit* b = *head; b; b = b->mpNext)
            if (!b->mDead)
                b->Update();
}

// The point is made relative to the camera in whole units, the unit the camera position is already
// in. No matrix is loaded here: the projection uses whatever the co-processor holds, and the
// Transform methods overwrite that, so the caller has to set the view first.
int Bit_ProjectPoint(const CVector* world, uint32_t* screenXY)
{
    const SCamera* cam = pCurrentCamera;
    const CVector v((world->vx >> 12) - cam->PosX, (world->vy >> 12) - cam->PosY, (world->vz >> 12) - cam->PosZ);
    gte_ldv0(&v);
    gte_rtps();
    gte_stsxy(screenXY);
    return _gte_reg_lv.vz;
}

// Each channel stops at zero instead of wrapping, and the top byte is kept: 0x2C08050A faded by 8
// becomes 0x2C000002.
void Bit_FadeColour(uint32_t* colour, int amount)
{
    uint32_t c = *colour;
    for (int shift = 0; shift < 24; shift += 8) {
        const int v = int(c >> shift & 0xFF);
        const int faded = v < amount ? 0 : v - amount;
        c = (c & ~(0xFFu << shift)) | uint32_t(faded & 0xFF) << shift;
    }
    *colour = c;
}

// Bits are not freed: their blocks go with the memory manager's reset.
void Bit_ResetForTest() { gBit = {}; }
CORVEL_RESET("bit", 450, Bit_ResetForTest)

// ---------------------------------------------------------------------------
// Sprites and trails

CSpecialDisplay::CSpecialDisplay() { AddToList(&SpecialDisplayList); }
CSpecialDisplay::~CSpecialDisplay() { RemoveFromList(&SpecialDisplayList); }

CNonRenderedBit::CNonRenderedBit() { AddToList(&NonRenderedBitList); }
CNonRenderedBit::~CNonRenderedBit() { RemoveFromList(&NonRenderedBitList); }

// At a TimeScale of 256 the default speed of 128 moves the animation half a frame per step. The
// colour's top byte set here is left alone by SetRGB, SetGrey and Fade.
CFT4Bit::CFT4Bit()
{
    mAnimSpeed = 128;
    mSize = 400;
    mColour = 0x2C808080;
}

void CFT4Bit::SetRGB(int r, int g, int b) { SetColourBytes(&mColour, r, g, b); }
void CFT4Bit::SetGrey(int v) { SetColourBytes(&mColour, v, v, v); }

// The frame pointer follows the index only while it lies inside the
// animation; a missing animation or a frame past its end is not drawn.
void CFT4Bit::PointAtFrame()
{
    mpFrame = (mpFrames && mFrame >= 0 && mFrame < mNumFrames) ? mpFrames + mFrame : nullptr;
}

// Restarts the animation at frame 0. With null the count is 0 and nothing is drawn. The frame
// index is a signed byte, so only frames 0 to 127 can be reached.
void CFT4Bit::SetAnimFrames(SBitFrame* frames)
{
    mpFrames = frames;
    mNumFrames = uint8_t(Bit_AnimCountWord(frames) & 0xFF);
    mFrame = 0;
    mFrameFrac = 0;
    PointAtFrame();
}

void CFT4Bit::SetAnimByName(const char* name) { SetAnimFrames(Bit_FindAnim(name)); }

// Swaps the pictures without restarting: on frame 5, an animation of 8 frames carries on at 5
// while one of 4 frames starts again at 0.
void CFT4Bit::ReplaceFrames(SBitFrame* frames)
{
    mpFrames = frames;
    mNumFrames = uint8_t(Bit_AnimCountWord(frames) & 0xFF);
    if (mFrame < 0 || mFrame >= mNumFrames) {
        mFrame = 0;
        mFrameFrac = 0;
    }
    PointAtFrame();
}

// A bad index leaves the bit with no frames at all, not with the animation it had before.
void CFT4Bit::SetAnim(int index)
{
    const bool good = index >= 0 && index < NUM_BITANIMS;
    ASSERTER(good, "Bad lookup value sent to SetAnim");
    SetAnimFrames(good ? BitAnims[index] : nullptr);
}

// Call it after the animation is set, since the range is checked against the current frame count.
// The fraction is cleared, so the frame gets its full time.
void CFT4Bit::SetFrame(int n)
{
    ASSERTER(n >= 0 && n < mNumFrames, "Bad frame sent to SetFrame");
    ASSERTER(mpFrames != nullptr, "SetFrame called before SetAnim");
    mFrame = int8_t(n);
    mFrameFrac = 0;
    PointAtFrame();
}

// Frame and fraction form one number with 8 fractional bits. From frame 2 with fraction 192, speed
// 128 at TimeScale 256 gives 704 + 128 = 832, which is frame 3, fraction 64. Nothing stops the
// index at the end: past it the bit has no picture, and the caller has to test mFrame.
void CFT4Bit::Animate()
{
    int16_t p = int16_t(mFrame * 256 + mFrameFrac);
    p = int16_t(p + ((mAnimSpeed * TimeScale) >> 8));
    mFrame = int8_t(p >> 8);
    mFrameFrac = uint8_t(p & 0xFF);
    PointAtFrame();
}

// Any overshoot goes back to frame 0, however far past the end it went, but the fraction is kept
// so that the pace stays even over the join.
void CFT4Bit::AnimateLoop()
{
    int16_t p = int16_t(mFrame * 256 + mFrameFrac);
    p = int16_t(p + ((mAnimSpeed * TimeScale) >> 8));
    mFrame = int8_t(p >> 8);
    mFrameFrac = uint8_t(p & 0xFF);
    if (mFrame >= int(mNumFrames))
        mFrame = 0;
    PointAtFrame();
}

// Going below zero lands on the last frame. With 4 frames, frame 0 and fraction 64, a step of 128
// gives -64: frame 3 with fraction 192, so the countdown goes on smoothly.
void CFT4Bit::AnimateBackLoop()
{
    int16_t p = int16_t(mFrame * 256 + mFrameFrac);
    p = int16_t(p - ((mAnimSpeed * TimeScale) >> 8));
    mFrame = int8_t(p >> 8);
    mFrameFrac = uint8_t(p & 0xFF);
    if (p < 0)
        mFrame = int8_t(mNumFrames - 1);
    PointAtFrame();
}

void CFT4Bit::RandomFrame()
{
    mFrame = int8_t(Utils_Random(mNumFrames));
    PointAtFrame();
}

// Returns 1 only when the size was already zero on entry. Size 10 with step 6 goes to 4, then 0,
// and the third call reports the end, so the bit outlives its last visible size by one call. With
// die 0 the caller decides what happens then.
int CFT4Bit::Shrink(int die)
{
    if (mSize == 0) {
        if (die)
            Die();
        return 1;
    }
    const int s = mSize - mSizeStep;
    mSize = int16_t(s < 0 ? 0 : s);
    return 0;
}

// Works like Shrink: the call that reaches black still returns 0 and the next one returns 1. A
// step of 0 never finishes unless the colour is black already.
int CFT4Bit::Fade(int die)
{
    if ((mColour & 0xFFFFFF) == 0) {
        if (die)
            Die();
        return 1;
    }
    Bit_FadeColour(&mColour, mFadeStep);
    return 0;
}

CFlatBit::CFlatBit()
{
    AddToList(&FlatBitList);
    mBlend = 0x20;
    mSpare2 = 1;
    mScaleX = 4096;
    mScaleY = 4096;
}

CFlatBit::~CFlatBit() { RemoveFromList(&FlatBitList); }

CAnimFlatBit::CAnimFlatBit(const CVector& pos, const char* anim, int16_t size, int semiTrans, int once, int lastFrame)
{
    mPos = pos;
    SetAnimByName(anim);
    Setup(size, semiTrans, once, lastFrame);
}

CAnimFlatBit::CAnimFlatBit(const CVector& pos, int anim, int16_t size, int semiTrans, int once, int lastFrame)
{
    mPos = pos;
    SetAnim(anim);
    Setup(size, semiTrans, once, lastFrame);
}

// Has to follow the choice of animation, because -1 is turned into the last index from mNumFrames.
// The value -2 is kept for Update and suits only a looping bit: with once set, any frame is past
// it and the bit dies on its first step.
void CAnimFlatBit::Setup(int16_t size, int semiTrans, int once, int lastFrame)
{
    mSize = size;
    if (semiTrans)
        SetSemiTrans();
    mOnce = once;
    mLastFrame = lastFrame == -1 ? mNumFrames - 1 : lastFrame;
}

// A once-only bit dies on reaching mLastFrame; if its animation is missing and -1 was asked for,
// that is on the first step. Otherwise the run past the end goes back to frame 0, or stays on the
// last frame when mLastFrame is -2.
void CAnimFlatBit::Update()
{
    Animate();
    if (mOnce) {
        if (mFrame >= mLastFrame)
            Die();
    } else if (mpFrames && mFrame >= int(mNumFrames)) {
        SetFrame(mLastFrame == -2 ? mNumFrames - 1 : 0);
    }
}

CSmokePuff::CSmokePuff(const CVector& pos, const CVector& vel, const char* anim, int16_t size, int16_t sizeStep,
                       int16_t fadeStep)
{
    mPos = pos;
    mVel = vel;
    SetAnimByName(anim);
    SetSemiTrans();
    mSize = size;
    mSizeStep = sizeStep;
    mFadeStep = fadeStep;
}

// Movement comes first and happens even when the puff has finished. The first of Shrink and Fade
// to report the end skips the rest. With die 0, as CPersistentPuff passes, the spent puff stays on
// its list and can be given a new size and colour.
void CSmokePuff::Step(int die)
{
    mPos += mVel;
    if (Shrink(die))
        return;
    if (Fade(die))
        return;
    AnimateLoop();
}

void CSmokePuff::Update() { Step(1); }
void CPersistentPuff::Update() { Step(0); }

CDebrisBit::CDebrisBit(const CVector& pos, int r, int g, int b, int animIndex, int16_t size, int semiTrans, int spread,
                       int gravity, int lifeRange)
{
    mPos = pos;
    SetAnim(animIndex);
    if (semiTrans)
        SetSemiTrans();
    SetRGB(r, g, b);
    mSize = size;
    const int vx = (Utils_Random(2 * spread + 1) - spread) << 12;
    // Negative is upwards, so the pieces start level or rising, and a positive gravity then pulls
    // them back down.
    const int vy = -(Utils_Random(spread) << 12);
    const int vz = (Utils_Random(2 * spread + 1) - spread) << 12;
    mVel.Set(vx, vy, vz);
    mAcc.vy = gravity;
    mFric.Set(3, 3, 3);
    // A life of 0 is possible; such a piece dies on its first Update, when its age becomes 1.
    mLife = uint16_t(Utils_Random(lifeRange));
}

// The friction values are shifts: 3 takes off an eighth, so 800 becomes 700. The shift rounds
// down, so a speed of -1 reaches 0 while speeds from 1 to 7 stay as they are. The animation moves
// one frame per call whatever TimeScale is, and holds its last frame.
void CDebrisBit::Update()
{
    mPos += mVel;
    mVel += mAcc;
    mVel.vx -= mVel.vx >> mFric.vx;
    mVel.vy -= mVel.vy >> mFric.vy;
    mVel.vz -= mVel.vz >> mFric.vz;
    if (mFrame + 1 < int(mNumFrames))
        mFrame++;
    else
        mFrame = int8_t(mNumFrames - 1);
    PointAtFrame();
    mAge++;
    if (mAge >= mLife)
        Die();
}

CLinked2EndedBit::CLinked2EndedBit() { AddToList(&Linked2EndedBitList); }
CLinked2EndedBit::~CLinked2EndedBit() { RemoveFromList(&Linked2EndedBitList); }

// Each segment spans mStep stored points and shares its end with the next, hence the one extra: 4
// segments with spacing 3 give a step of 2 and a history of 9. Spacing must be at least 2 for the
// segments to have any length.
CSpriteTrail::CSpriteTrail(const CVector& start, int numSegments, int spacing, const char* bodyAnim,
                           const char* headAnim, int16_t size, int semiTrans)
{
    mNumSegments = numSegments;
    mStep = spacing - 1;
    mHistoryLen = numSegments * mStep + 1;
    mpHistory = static_cast<CVector*>(NewHeapArray(sizeof(CVector) * unsigned(mHistoryLen)));
    // With every stored point at the start, the trail begins collapsed and grows out as points are
    // added.
    for (int i = 0; i < mHistoryLen; i++)
        mpHistory[i] = start;
    mppSegments = static_cast<CTrailSegment**>(NewHeapArray(sizeof(CTrailSegment*) * unsigned(numSegments)));
    // Lists take new bits at the front, so making the segments from the last index down puts
    // segment 0, the start of the strip, ahead of the others.
    for (int i = numSegments - 1; i >= 0; i--) {
        CTrailSegment* s = new CTrailSegment;
        mppSegments[i] = s;
        // Keeps Bit_KillAll from freeing a segment that mppSegments still points to; the trail's
        // destructor deletes it instead.
        s->mProtected = 1;
        s->SetAnimByName(bodyAnim);
        s->SetSize(size);
        if (semiTrans)
            s->SetSemiTrans();
    }
    if (numSegments > 0) {
        // Segment 0 is the oldest end of the trail: AddPoint gives the newest points to the
        // highest index.
        mppSegments[0]->mFlags |= BITFLAG_STRIPSTART;
        mppSegments[0]->SetAnimByName(headAnim);
    }
    mHead = 0;
}

// Deletes the segments directly, without Die, which would assert on their protection. The pointer
// array is needed for that loop and so is freed after it.
CSpriteTrail::~CSpriteTrail()
{
    for (int i = 0; i < mNumSegments; i++)
        delete mppSegments[i];
    Mem_DeleteAligned(mpHistory);
    Mem_DeleteAligned(mppSegments);
}

// Overwrites the oldest point of a ring, then walks back from the newest. With 2 segments, a step
// of 2 and 5 points, a head moving to 1 gives segment 1 the points 4 to 1 and segment 0 the points
// 2 to 4; point 2 is then the oldest and the next to be replaced. One wrap per step is enough
// because mStep is smaller than the ring.
void CSpriteTrail::AddPoint(const CVector& p)
{
    if (++mHead >= mHistoryLen)
        mHead = 0;
    mpHistory[mHead] = p;
    int j = mHead;
    for (int i = mNumSegments - 1; i >= 0; i--) {
        mppSegments[i]->mEnd1 = mpHistory[j];
        j -= mStep;
        if (j < 0)
            j += mHistoryLen;
        mppSegments[i]->mEnd0 = mpHistory[j];
    }
}

void CSpriteTrail::SetRGB(int r, int g, int b)
{
    for (int i = 0; i < mNumSegments; i++)
        mppSegments[i]->SetRGB(r, g, b);
}

void CSpriteTrail::SetSize(int16_t size)
{
    for (int i = 0; i < mNumSegments; i++)
        mppSegments[i]->SetSize(size);
}

// Darkens evenly towards the oldest end: red 200 over 4 segments gives 50, 100, 150 and 200 from
// segment 0 up. The division is whole, so a channel smaller than the segment count is not graded
// at all.
CRibbonTrail::CRibbonTrail(const CVector& start, int numSegments, int r, int g, int b)
    : CSpriteTrail(start, numSegments, 2, "Ribbon", "Ribbon", 400, 1)
{
    for (int i = 0; i < numSegments; i++) {
        const int k = numSegments - 1 - i;
        mppSegments[i]->SetRGB(r - k * (r / numSegments), g - k * (g / numSegments), b - k * (b / numSegments));
        mppSegments[i]->mFadeStep = 8;
    }
}

// Idle until mFading is set. The owner dies only once every segment reports black, and
// Bit_DeleteDead then frees the segments through its destructor.
void CRibbonTrail::Update()
{
    if (!mFading)
        return;
    int black = 1;
    for (int i = 0; i < mNumSegments; i++)
        black &= mppSegments[i]->Fade(0);
    if (black)
        Die();
}

// ---------------------------------------------------------------------------
// Shadows and polygon bits

CQuadBit::CQuadBit()
{
    mColour = 0x2C808080;
    AddToList(&QuadBitList);
}

CQuadBit::~CQuadBit() { RemoveFromList(&QuadBitList); }

// A frame outside the animation gives no texture (the quad is then not drawn)
// rather than a pointer read past the frames.
void CQuadBit::SetTextureFrom(SBitFrame* frames, int frame, const char* badFrame)
{
    const uint32_t count = Bit_AnimCountWord(frames);
    const bool good = frame >= 0 && uint32_t(frame) < count;
    ASSERTER(good, "%s", badFrame);
    mpTexture = good ? Bit_FrameTexture(frames + frame) : nullptr;
}

void CQuadBit::SetTexture(const char* anim, int frame)
{
    SetTextureFrom(Bit_FindAnim(anim), frame, "Bad frame sent to CQuadBit::SetTexture");
}

// A bad index is passed on as a null animation, whose count of 0 makes any frame bad, so the
// texture ends up null.
void CQuadBit::SetTexture(int animIndex, int frame)
{
    const bool good = animIndex >= 0 && animIndex < NUM_BITANIMS;
    ASSERTER(good, "Bad lookup value sent to CQuadBit::SetTexture");
    SetTextureFrom(good ? BitAnims[animIndex] : nullptr, frame, "Bad frame sent to CQuadBit::SetTexture");
}

// Spans the plane with a, the x axis crossed with the normal, and b, at right angles to both a and
// the normal. Both are scaled to the half sizes, so the normal need not be of unit length. Normal
// (0, -4096, 0) gives a = (0, 0, -4096), and a half width of 100 makes u = (0, 0, -100). A normal
// along x makes both vectors zero, the case turned away below.
void CQuadBit::OrientUsing(const CVector& centre, const CSVector& normal, int halfWidth, int halfHeight, int)
{
    const int32_t nx = normal.vx, ny = normal.vy, nz = normal.vz;
    const CVector a(0, -nz, ny);
    const CVector b(add(mul(ny, ny), mul(nz, nz)), mul(-nx, ny), mul(-nz, nx));
    const int la = a.Length();
    const int lb = b.Length();
    ASSERTER(la != 0 && lb != 0, "Divide by zero in CQuadBit::OrientUsing");
    // No plane to span: the corners stay where they were.
    if (la == 0 || lb == 0)
        return;
    const CVector u(wrap::div(mul(a.vx, halfWidth), la), wrap::div(mul(a.vy, halfWidth), la),
                    wrap::div(mul(a.vz, halfWidth), la));
    const CVector v(wrap::div(mul(b.vx, halfHeight), lb), wrap::div(mul(b.vy, halfHeight), lb),
                    wrap::div(mul(b.vz, halfHeight), lb));
    // The corners run in rows, not around the edge: corners 1 and 2 lie on opposite ends of a
    // diagonal. SetCorners stores its arguments in the same sequence.
    mPos.Set(sub(sub(centre.vx, u.vx), v.vx), sub(sub(centre.vy, u.vy), v.vy), sub(sub(centre.vz, u.vz), v.vz));
    mCorner1.Set(sub(add(centre.vx, u.vx), v.vx), sub(add(centre.vy, u.vy), v.vy), sub(add(centre.vz, u.vz), v.vz));
    mCorner2.Set(add(sub(centre.vx, u.vx), v.vx), add(sub(centre.vy, u.vy), v.vy), add(sub(centre.vz, u.vz), v.vz));
    mCorner3.Set(add(add(centre.vx, u.vx), v.vx), add(add(centre.vy, u.vy), v.vy), add(add(centre.vz, u.vz), v.vz));
}

void CQuadBit::SetGrey(int v) { SetColourBytes(&mColour, v, v, v); }
void CQuadBit::SetRGB(int r, int g, int b) { SetColourBytes(&mColour, r, g, b); }
void CQuadBit::SetTextureByChecksum(uint32_t checksum) { mpTexture = Spool_FindTexture(checksum); }

void CQuadBit::SetCorners(const CVector& c0, const CVector& c1, const CVector& c2, const CVector& c3)
{
    mPos = c0;
    mCorner1 = c1;
    mCorner2 = c2;
    mCorner3 = c3;
}

namespace {
SVECTOR Model(const CSVector& p) { return SVECTOR{p.vx, p.vy, p.vz, 0}; }
} // namespace

// Type 6 marks four corners and type 5 three. The colour, UV and Transform methods go by it, so it
// must match the number of points given.
CGenPoly::CGenPoly(const CSVector& p0, const CSVector& p1, const CSVector& p2, const CSVector& p3)
{
    mPolyType = 6;
    mModel[0] = Model(p0);
    mModel[1] = Model(p1);
    mModel[2] = Model(p2);
    mModel[3] = Model(p3);
    AddToList(&GenPolyList);
}

CGenPoly::CGenPoly(const CSVector& p0, const CSVector& p1, const CSVector& p2)
{
    mPolyType = 5;
    mModel[0] = Model(p0);
    mModel[1] = Model(p1);
    mModel[2] = Model(p2);
    AddToList(&GenPolyList);
}

CGenPoly::~CGenPoly() { RemoveFromList(&GenPolyList); }

// One colour for the whole polygon. The overloads with a colour per corner set mGouraud instead
// and take ready-packed words, top byte included.
void CGenPoly::SetRGB(int r, int g, int b)
{
    mColours[0] = PackRGB(r, g, b);
    mGouraud = 0;
}

void CGenPoly::SetRGB(uint32_t c0, uint32_t c1, uint32_t c2)
{
    ASSERTER(mPolyType == 5, "Bad call to triangle SetRGB");
    mColours[0] = c0;
    mColours[1] = c1;
    mColours[2] = c2;
    mGouraud = 1;
}

void CGenPoly::SetRGB(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3)
{
    ASSERTER(mPolyType == 6, "Bad call to quad SetRGB");
    mColours[0] = c0;
    mColours[1] = c1;
    mColours[2] = c2;
    mColours[3] = c3;
    mGouraud = 1;
}

// The clut travels above the first corner's u and v and the tpage above the second's; the
// remaining corners need only their low 16 bits.
void CGenPoly::SetUVs(int clut, int tpage, int u0, int v0, int u1, int v1, int u2, int v2)
{
    ASSERTER(mPolyType == 5, "Bad call to triangle SetUVs");
    mUV0 = UV(u0, v0, clut);
    mUV1 = UV(u1, v1, tpage);
    mUV2 = uint16_t(UV(u2, v2, 0));
}

void CGenPoly::SetUVs(int clut, int tpage, int u0, int v0, int u1, int v1, int u2, int v2, int u3, int v3)
{
    ASSERTER(mPolyType == 6, "Bad call to quad SetUVs");
    mUV0 = UV(u0, v0, clut);
    mUV1 = UV(u1, v1, tpage);
    mUV2 = uint16_t(UV(u2, v2, 0));
    mUV3 = uint16_t(UV(u3, v3, 0));
}

// mWorld is a result in whole units and does not follow mPos or mAngles by itself, so this must
// run again after either changes. A triangle has no fourth model point to turn.
void CGenPoly::Transform()
{
    const MATRIX m = RotationOf(mAngles, mPos);
    const int n = mPolyType == 6 ? 4 : 3;
    for (int i = 0; i < n; i++)
        RotTransWhole(m, mModel[i], &mWorld[i]);
}

// Turns a triangle into a four-faced solid by adding a point along its normal. That point is
// measured from the model's origin and not from the triangle, so the three points should lie
// around the origin. Swapping two of them flips the normal and puts the point on the other side.
CChunkBit::CChunkBit(const CSVector& p0, const CSVector& p1, const CSVector& p2)
{
    mPolyType = 6;
    mModel[0] = Model(p0);
    mModel[1] = Model(p1);
    mModel[2] = Model(p2);
    const CVector a(p2.vx - p0.vx, p2.vy - p0.vy, p2.vz - p0.vz);
    const CVector b(p1.vx - p0.vx, p1.vy - p0.vy, p1.vz - p0.vz);
    const CVector cross(sub(mul(a.vy, b.vz), mul(a.vz, b.vy)), sub(mul(a.vz, b.vx), mul(a.vx, b.vz)),
                        sub(mul(a.vx, b.vy), mul(a.vy, b.vx)));
    CVector n;
    Utils_Normalize(&n, &cross);
    const int k = 128 + Utils_Random(96);
    // The normal has 12 fractional bits, so k is the distance in whole units: normal (0, 4096, 0)
    // with k = 128 gives (0, 128, 0).
    mModel[3] = SVECTOR{int16_t(mul(n.vx, k) >> 12), int16_t(mul(n.vy, k) >> 12), int16_t(mul(n.vz, k) >> 12), 0};
    mpTexture = nullptr;
    AddToList(&ChunkBitList);
}

CChunkBit::~CChunkBit() { RemoveFromList(&ChunkBitList); }

// The first face gets the exact colour and the other three a random darker shade. One factor
// serves all three channels, which keeps the hue: k = 2048 halves (200, 100, 50) to (100, 50, 25).
void CChunkBit::SetRGB(int r, int g, int b)
{
    mFaceColours[0] = PackRGB(r, g, b);
    for (int f = 1; f < 4; f++) {
        const int k = Utils_Random(4096);
        mFaceColours[f] = PackRGB((r * k) >> 12, (g * k) >> 12, (b * k) >> 12);
    }
}

void CChunkBit::SetUVs(int clut, int tpage, int u0, int v0, int u1, int v1, int u2, int v2)
{
    mUV0 = UV(u0, v0, clut);
    mUV1 = UV(u1, v1, tpage);
    mUV2 = uint16_t(UV(u2, v2, 0));
}

void CChunkBit::Transform()
{
    const MATRIX m = RotationOf(mAngles, mPos);
    for (int i = 0; i < 4; i++)
        RotTransWhole(m, mModel[i], &mWorld[i]);
}

// ---------------------------------------------------------------------------
// Glows

void CGlow::Allocate(int numSpokes, int numFringes)
{
    mNumSpokes = uint32_t(numSpokes);
    mNumFringes = uint32_t(numFringes);
    // Spokes and rings share one block, spokes first: 8 spokes with 2 rings take 24 records. Ring
    // k of spoke i is mpFringes[k * mNumSpokes + i], and only mpSpokes is ever freed.
    const std::size_t records = std::size_t(mNumSpokes) * (1 + std::size_t(mNumFringes));
    mpSpokes = records ? static_cast<SGlowPoint*>(NewHeapArray(sizeof(SGlowPoint) * records)) : nullptr;
    mpFringes = mpSpokes ? mpSpokes + mNumSpokes : nullptr;
    for (std::size_t i = 0; i < std::size_t(mNumSpokes) * mNumFringes; i++)
        mpFringes[i].Colour = 0x3A000000;
    mCentreColour = 0x32000000;
    mSpokeMask = 0xFFFFFFFF;
}

// Two spokes per point let SetEvenRadius and SetOddRadius draw tips and notches of a star. The
// step is rounded down: 3 points give 6 spokes of 682, which is 4 short of the full 4096.
CGlow::CGlow(int numPoints, int numFringes)
{
    ASSERTER(numPoints != 0, "Bad NumPoints sent to CGlow");
    Allocate(2 * numPoints, numFringes);
    // No spokes, no step: a glow without points draws no sectors.
    mAngleStep = mNumSpokes ? int16_t(4096u / mNumSpokes) : 0;
    AddToList(&GlowList);
}

CGlow::CGlow(const CVector& pos, int radius, int fringeWidth, int r, int g, int b, int r2, int g2, int b2)
{
    Allocate(8, 1);
    // Eight spokes of 512 make the full turn of 4096, so this value has to change together with
    // the count passed to Allocate.
    mAngleStep = 512;
    AddToList(&GlowList);
    mPos = pos;
    for (uint32_t i = 0; i < mNumSpokes; i++) {
        mpSpokes[i].Radius = radius;
        mpSpokes[i].Colour = PackRGB(r2, g2, b2);
        mpFringes[i].Radius = fringeWidth;
    }
    mCentreColour = 0x32000000 | PackRGB(r, g, b);
}

CGlow::~CGlow()
{
    if (mpSpokes)
        Mem_DeleteAligned(mpSpokes);
    RemoveFromList(&GlowList);
}

void CGlow::SetRadius(int radius)
{
    for (uint32_t i = 0; i < mNumSpokes; i++)
        mpSpokes[i].Radius = radius;
}

void CGlow::SetOddRadius(int radius)
{
    for (uint32_t i = 1; i < mNumSpokes; i += 2)
        mpSpokes[i].Radius = radius;
}

void CGlow::SetEvenRadius(int radius)
{
    for (uint32_t i = 0; i < mNumSpokes; i += 2)
        mpSpokes[i].Radius = radius;
}

void CGlow::SetCentreRGB(int r, int g, int b) { mCentreColour = 0x32000000 | PackRGB(r, g, b); }

// Only the spokes change; the rings keep their colours, which Allocate starts at black.
void CGlow::SetSpokesRGB(int r, int g, int b)
{
    for (uint32_t i = 0; i < mNumSpokes; i++)
        mpSpokes[i].Colour = PackRGB(r, g, b);
}

// Out-of-range spokes and rings are reported and left alone: there is no
// record to write.
void CGlow::SetRadialRGB(int spoke, int r, int g, int b)
{
    const bool good = spoke >= 0 && uint32_t(spoke) < mNumSpokes;
    ASSERTER(good, "Bad spoke sent to SetRadialRGB");
    if (!good)
        return;
    const uint32_t c = 0x3A000000 | PackRGB(r, g, b);
    mpSpokes[spoke].Colour = c;
    // Carries the colour outwards through every ring on the same spoke: with 8 spokes, spoke 3 in
    // ring 1 is record 11.
    for (uint32_t k = 0; k < mNumFringes; k++)
        mpFringes[k * mNumSpokes + uint32_t(spoke)].Colour = c;
}

void CGlow::SetFringeWidth(int ring, int width)
{
    // The cast makes a negative ring a huge number, so one comparison rejects both ends.
    const bool good = uint32_t(ring) < mNumFringes;
    ASSERTER(good, "Bad Fringe sent to SetFringeWidth");
    if (!good)
        return;
    for (uint32_t i = 0; i < mNumSpokes; i++)
        mpFringes[uint32_t(ring) * mNumSpokes + i].Radius = width;
}

void CGlow::SetFringeRGB(int ring, int r, int g, int b)
{
    const bool good = uint32_t(ring) < mNumFringes;
    ASSERTER(good, "Bad Fringe sent to SetFringeRGB");
    if (!good)
        return;
    for (uint32_t i = 0; i < mNumSpokes; i++)
        mpFringes[uint32_t(ring) * mNumSpokes + i].Colour = 0x3A000000 | PackRGB(r, g, b);
}

// The centre and the rings are left as they are, so a glow faded this way alone does not go fully
// dark.
void CGlow::FadeSpokes(int amount)
{
    for (uint32_t i = 0; i < mNumSpokes; i++)
        Bit_FadeColour(&mpSpokes[i].Colour, amount);
}

// The wobble is in 256ths of the radius: radius 200 with wobble 64 swings by 50, between 150 and
// 250. Random phases and speeds keep the spokes out of step, and a speed of 50 to 99 takes about
// 82 down to 41 updates for a full wave.
CWobblyGlow::CWobblyGlow(const CVector& pos, int radius, int fringeWidth, int wobble, int r, int g, int b, int r2,
                         int g2, int b2)
    : CGlow(pos, radius, fringeWidth, r, g, b, r2, g2, b2)
{
    mBaseRadius = radius;
    mWobbleAmp = wrap::div(mul(radius, wobble), 256);
    for (int i = 0; i < 8; i++) {
        mWobblePhase[i] = Utils_Random(4096);
        mWobbleSpeed[i] = 50 + Utils_Random(50);
    }
}

void CWobblyGlow::Update()
{
    // The phase and speed arrays hold 8 entries, so the loop is bounded by that as well as by the
    // spoke count.
    for (uint32_t i = 0; i < mNumSpokes && i < 8; i++) {
        mWobblePhase[i] += mWobbleSpeed[i];
        mpSpokes[i].Radius = wrap::div(mul(rsin(mWobblePhase[i]), mWobbleAmp), 4096) + mBaseRadius;
    }
}

// ---------------------------------------------------------------------------
// Pixels and sparks

CPixel::CPixel() { AddToList(&PixelList); }
CPixel::~CPixel() { RemoveFromList(&PixelList); }

// Copies the shared spark settings as they stand now, so set direction, spread, size and colours
// before creating sparks; later changes do not reach those already alive.
CSpark::CSpark(const CVector& pos, int speed, int gravity, int lifeRange)
{
    uint32_t code;
    if ((SparkSize & 0xF) == 1) {
        code = 0x68;
        mTag = 0x02000000;
        mTileSize = 1;
    } else {
        code = 0x60;
        mTag = 0x03000000;
        mTileSize = SparkSize;
    }
    mColour = code << 24 | PackRGB(SparkStartRGB[0], SparkStartRGB[1], SparkStartRGB[2]);
    for (int i = 0; i < 3; i++)
        mFadeRGB[i] = SparkFadeRGB[i];
    mPos = pos;
    Spark_RandomVelocity(&mVel, speed);
    mAcc.vy = gravity;
    mFric.Set(3, 3, 3);
    mLife = uint16_t(Utils_Random(lifeRange));
    // Has to come after the colour is assigned above, which replaces the whole word and would lose
    // this bit.
    if (SparkSemiTrans)
        mColour |= 0x02000000;
}

void CSpark::Update()
{
    const CVector next = mPos + mVel;
    // A floor of 0 means there is none. A falling spark that meets the floor keeps its velocity
    // but no longer moves, so the test succeeds again each frame and it stays there until its life
    // ends.
    if (mFloorY != 0 && next.vy > mFloorY) {
        mPos.vy = mFloorY;
    } else {
        mPos = next;
        mVel += mAcc;
        mVel.vx -= mVel.vx >> 3;
        mVel.vy -= mVel.vy >> 3;
        mVel.vz -= mVel.vz >> 3;
    }
    mAge++;
    if (mAge >= mLife)
        Die();
    // 8-bit channels that wrap: a byte below its step comes round high.
    uint32_t c = mColour;
    for (int i = 0; i < 3; i++) {
        const int shift = 8 * i;
        // A byte of 5 with a step of 8 becomes 253. To avoid a flash, keep step times life within
        // the start colour: 128 with a step of 8 lasts 16 updates.
        const uint8_t v = uint8_t((c >> shift) - mFadeRGB[i]);
        c = (c & ~(0xFFu << shift)) | uint32_t(v) << shift;
    }
    mColour = c;
}

void Spark_SetDirection(const CSVector& dir) { SparkDirection = dir; }
void Spark_SetSpread(const CSVector& spread) { SparkSpread = spread; }

// The same size goes into both halves of the word: 2 becomes 0x00020002.
void Spark_SetSize(int n)
{
    ASSERTER(n < 16, "Daft spark size");
    SparkSize = uint32_t(n) | uint32_t(n) << 16;
}

void Spark_SetStartRGB(int r, int g, int b)
{
    SparkStartRGB[0] = uint8_t(r);
    SparkStartRGB[1] = uint8_t(g);
    SparkStartRGB[2] = uint8_t(b);
}

void Spark_SetFadeRGB(int r, int g, int b)
{
    SparkFadeRGB[0] = uint8_t(r);
    SparkFadeRGB[1] = uint8_t(g);
    SparkFadeRGB[2] = uint8_t(b);
}

// Works on a copy, so the shared direction does not drift from spark to spark. Each spread is a
// full width centred on the direction: 200 gives offsets from -100 to 99, and 0 leaves that angle
// exact.
void Spark_RandomVelocity(CVector* out, int speed)
{
    CSVector angles = SparkDirection;
    if (SparkSpread.vx)
        angles.vx = int16_t(angles.vx + Utils_Random(SparkSpread.vx) - (SparkSpread.vx >> 1));
    if (SparkSpread.vy)
        angles.vy = int16_t(angles.vy + Utils_Random(SparkSpread.vy) - (SparkSpread.vy >> 1));
    if (SparkSpread.vz)
        angles.vz = int16_t(angles.vz + Utils_Random(SparkSpread.vz) - (SparkSpread.vz >> 1));
    Utils_VectorFromAngles(out, speed, &angles);
}

void Spark_Burst(const CVector& pos)
{
    // Memory is tested again for every spark, so a burst may come out smaller than ten. No pointer
    // is kept: the sparks live on PixelList and are freed after they die.
    for (int i = 0; i < 10; i++)
        if (Mem_GetFree(BIGHEAP) > 10000)
            new CSpark(pos, 10, 0, 10);
}

// ---------------------------------------------------------------------------
// Glass

CGlassShard::CGlassShard(const CVector& pos, const CVector& vel, int floorY, int r, int g, int b, int dx, int dy,
                         int dz)
{
    AddToList(&GlassList);
    mPos = pos;
    CVector* corners[3] = {&mCorner0, &mCorner1, &mCorner2};
    for (CVector* c : corners) {
        // The offsets are whole units up to dx, dy and dz either way. The corners are stored as
        // world positions, so Update has to move all three.
        const int x = (Utils_Random(2 * dx + 1) - dx) << 12;
        const int y = (Utils_Random(2 * dy + 1) - dy) << 12;
        const int z = (Utils_Random(2 * dz + 1) - dz) << 12;
        *c = pos + CVector(x, y, z);
    }
    mVel = vel;
    mFloorY = floorY;
    // The colour is cut to a quarter, 200 to 50. At a step of 4 that takes 13 updates to fade once
    // the life is over.
    const uint8_t rgb[3] = {uint8_t((r & 0xFF) >> 2), uint8_t((g & 0xFF) >> 2), uint8_t((b & 0xFF) >> 2)};
    for (int i = 0; i < 3; i++)
        mBaseRGB[i] = mShownRGB[i] = rgb[i];
    mLife = uint16_t(30 + Utils_Random(30));
    mFadeStep = 4;
}

CGlassShard::~CGlassShard() { RemoveFromList(&GlassList); }

// Only the first corner is tested against the floor. The first two contacts throw the corners to
// random heights up to 49 units above it and send the shard up at a quarter of its speed: 40000
// becomes -10000. After that it lies still vertically and its slide halves each update. mAge
// counts these contacts, not frames.
void CGlassShard::Update()
{
    mCorner0 += mVel;
    mCorner1 += mVel;
    mCorner2 += mVel;
    int vx = mVel.vx;
    int vy = add(mVel.vy, 10000);
    int vz = mVel.vz;
    if (mCorner0.vy > mFloorY) {
        if (mAge < 2) {
            mCorner0.vy = mFloorY - (Utils_Random(50) << 12);
            mCorner1.vy = mFloorY - (Utils_Random(50) << 12);
            mCorner2.vy = mFloorY - (Utils_Random(50) << 12);
            vy = (-vy) >> 2;
            mAge++;
        } else {
            vy = 0;
        }
        vx >>= 1;
        vz >>= 1;
    }
    mVel.Set(vx, vy, vz);
    static const uint8_t kGlint[3] = {48, 48, 64};
    // The glint goes only into the shown colour, so the base colour that fades below is not
    // disturbed. It stops after the second contact.
    const uint8_t* shown = (mAge < 2 && Utils_Random(5) == 0) ? kGlint : mBaseRGB;
    for (int i = 0; i < 3; i++)
        mShownRGB[i] = shown[i];
    if (mLife > 0)
        mLife--;
    // Comparing before subtracting keeps the unsigned bytes from wrapping, so each channel ends at
    // exactly 0.
    if (mLife == 0)
        for (uint8_t& c : mBaseRGB)
            c = uint8_t(c > mFadeStep ? c - mFadeStep : 0);
    // Black is the only end of a shard, whatever its life says. One made with all channels below 4
    // is black from the start and dies on its first Update.
    if (mBaseRGB[0] == 0 && mBaseRGB[1] == 0 && mBaseRGB[2] == 0)
        Die();
}
