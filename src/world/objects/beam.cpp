#include "world/objects/beam.h"

#include <algorithm>
#include <cstdlib>

#include "base/utils.h"
#include "runtime/globals.h"
#include "runtime/gte.h"
#include "runtime/matrix.h"
#include "world/m3dcolij.h"
#include "world/objects/ob.h"

namespace {

constexpr uint16_t kPermanent = 0xFFFF;
// Past this distance from the first skater a permanent beam is not shown.
constexpr int kBeamShowDistance = 10000;
constexpr uint16_t kHitDelay = 15;
constexpr int kHitAmount = 31;

// The cheap distance in x and z, in whole units, from a point to the first
// skater; false when there is no skater. Only the first skater decides what
// shows, also in a two-player game.
bool FirstSkaterDistance(const CVector& at, int* d)
{
    if (MechList == nullptr)
        return false;
    const int a = std::abs(wrap::sub(MechList->mPos.vx, at.vx) >> 12);
    const int b = std::abs(wrap::sub(MechList->mPos.vz, at.vz) >> 12);
    *d = std::max(a, b) + std::min(a, b) / 2;
    return true;
}

int NextTarget(int before) { return before * 148 / 128; }
int FirstTarget() { return 20 + Utils_Random(60); }

} // namespace

// ---------------------------------------------------------------------------
// The beam

CBeamRibbon::CBeamRibbon(const CVector& start, const CSVector& direction, int length, uint16_t life, uint16_t hitKind,
                         int r, int g, int b, uint8_t scrollSpeed, uint32_t texture)
    : CTexturedRibbon(kPoints, 0)
{
    mDirection = direction;
    mLength = length;
    mLife = life;
    if (hitKind >= 1000) {
        mHitsScripted = 1;
        hitKind = uint16_t(hitKind - 1000);
    }
    mHitKind = hitKind;
    mScrollSpeed = scrollSpeed;
    SetTexture(texture);

    CVector step;
    Utils_VectorFromAngles(&step, length, &direction);
    step /= kPoints - 1;
    for (int i = 0; i < kPoints; i++) {
        SRibbonPoint& p = mpPoints[i];
        p.mPos = start + step * i;
        mBaseX[i] = p.mPos.vx;
        mPhase[i] = Utils_Random(4096);
        mSpeed[i] = 80;
        mAmplitude[i] = i == 0 ? 0 : length / 80;
        mChange[i].mTick = Utils_Random(16);
        mChange[i].mTarget = i == 0 ? FirstTarget() : NextTarget(mChange[i - 1].mTarget);
        p.mWidth = uint16_t(mChange[i].mTarget);
        p.mEdgeWidth = uint16_t(p.mWidth + 40);
        const int shade = kPoints - 1 - i;
        const int rgb[3] = {shade * r / 9, shade * g / 9, shade * b / 9};
        for (int k = 0; k < 3; k++) {
            p.mRGB[k] = uint8_t(rgb[k]);
            p.mEdgeRGB[k] = uint8_t(rgb[k] * 48 / 256);
        }
    }
}

void CBeamRibbon::Display()
{
    if (mpTexture)
        CTexturedRibbon::Display();
}

void CBeamRibbon::Update()
{
    if (mLife == kPermanent) {
        int d = 0;
        if (!FirstSkaterDistance(mpPoints[0].mPos, &d) || d > kBeamShowDistance) {
            mHidden = 1;
            return;
        }
    } else {
        if (mLife != 0)
            mLife--;
        if (mLife == 0)
            Die();
    }
    mHidden = 0;

    mUScroll = rsin(wrap::mul(GFrameCount, 16)) * 32 / 4096;
    mVScroll = wrap::add(mVScroll, mScrollSpeed);

    for (int i = 0; i < kPoints; i++) {
        const int wave = rsin(wrap::add(wrap::mul(mSpeed[i], GFrameCount), mPhase[i])) * mAmplitude[i] / 4096;
        mpPoints[i].mPos.vx = wrap::add(mBaseX[i], wrap::shl(wave, 12));
    }

    mpPoints[0].mWidth = 20;
    mpPoints[0].mEdgeWidth = 60;
    mChange[0].mTarget = FirstTarget();
    for (int i = 1; i < kPoints; i++) {
        SRibbonPoint& p = mpPoints[i];
        p.mWidth = uint16_t(p.mWidth + (mChange[i].mTarget - p.mWidth) / 8);
        p.mEdgeWidth = uint16_t(p.mWidth + 40);
        if ((GFrameCount & 15) == mChange[i].mTick) {
            mChange[i].mTick = Utils_Random(16);
            mChange[i].mTarget = NextTarget(mChange[i - 1].mTarget);
        }
    }

    // After a hit the beam rests for kHitDelay frames.
    if (mHitDelay != 0) {
        mHitDelay--;
        return;
    }
    if (mHitKind == 0)
        return;
    const CVector& from = mpPoints[0].mPos;
    const CVector& to = mpPoints[kPoints - 1].mPos;
    CVector along = to;
    along -= from;
    CVector direction;
    Utils_Normalize(&direction, &along);
    CBody* lists[2] = {MechList, mHitsScripted ? BaddyList : nullptr};
    for (CBody* list : lists) {
        if (list == nullptr)
            continue;
        CVector hitPoint;
        if (CBody* hit = M3dColij_NearestObjectHit(&from, &to, &hitPoint, list, nullptr, 4096)) {
            hit->Hit(mHitKind, direction, kHitAmount);
            mHitDelay = kHitDelay;
        }
    }
}

// ---------------------------------------------------------------------------
// The proximity emitter

CProximityBit::CProximityBit(const CVector& position, uint16_t node, uint16_t range, uint16_t glowSize,
                             uint16_t fringeWidth, uint16_t wobble, uint8_t centreR, uint8_t centreG, uint8_t centreB,
                             uint8_t spokeR, uint8_t spokeG, uint8_t spokeB)
{
    mPos = position;
    mNode = node;
    mRange = range;
    mGlowSize = glowSize;
    mFringeWidth = fringeWidth;
    mWobble = wobble;
    mCentreRGB[0] = centreR, mCentreRGB[1] = centreG, mCentreRGB[2] = centreB;
    mSpokeRGB[0] = spokeR, mSpokeRGB[1] = spokeG, mSpokeRGB[2] = spokeB;
}

CProximityBit::~CProximityBit() { DeleteGlow(); }

void CProximityBit::DeleteGlow()
{
    delete mpGlow;
    mpGlow = nullptr;
}

void CProximityBit::Update()
{
    int d = 0;
    if (!mSwitchedOn || !FirstSkaterDistance(mPos, &d) || d >= mRange) {
        DeleteGlow();
        return;
    }
    if (mpGlow == nullptr) {
        mpGlow = new CWobblyGlow(mPos, mGlowSize, mFringeWidth, mWobble, mCentreRGB[0], mCentreRGB[1], mCentreRGB[2],
                                 mSpokeRGB[0], mSpokeRGB[1], mSpokeRGB[2]);
        // It goes only with its emitter.
        mpGlow->mProtected = 1;
    }
    mpGlow->mDistance = uint16_t(d * 10 / 16);
}

void CProximityBit::SwitchOn() { mSwitchedOn = 1; }
void CProximityBit::SwitchOff() { mSwitchedOn = 0; }

int Proximity_LiveEmitters(CProximityBit** out, int max)
{
    int n = 0;
    for (CBit* b = NonRenderedBitList; b && n < max; b = b->mpNext)
        if (auto* p = dynamic_cast<CProximityBit*>(b); p && !p->mDead)
            out[n++] = p;
    return n;
}

CProximityBit* Proximity_FindForNode(uint16_t node)
{
    for (CBit* b = NonRenderedBitList; b; b = b->mpNext)
        if (auto* p = dynamic_cast<CProximityBit*>(b); p && !p->mDead && p->mNode == node)
            return p;
    return nullptr;
}
