#include "game/gamestate.h"

#include "base/utils.h"
#include "pc/d3dtimer.h"
#include "runtime/digest.h"
#include "runtime/globals.h"
#include "world/objects/ob.h"
#include "world/skater/pelko.h"

namespace {

// What of a body the digest leaves out: the item's and body's pointers, the
// virtual-table pointer, and the pointers of the parts the body has.
struct Cuts {
    SDigest::Span spans[64];
    size_t count = 0;
    void Add(SDigest::Span s)
    {
        if (count < 64)
            spans[count++] = s;
    }
    template <typename M>
    void Member(const M& m)
    {
        Add(DigestSpan(m));
    }
};

void BodyCuts(Cuts& c, const CBody& b)
{
    c.Add(SDigest::Span{&b, sizeof(void*)}); // the virtual-table pointer
    c.Member(b.mNextItem);
    c.Member(b.mPreviousItem);
    c.Member(b.mpLight);
    c.Member(b.mppOriginalList);
    c.Member(b.mpShadow);
}

void SuperCuts(Cuts& c, const CSuper& s)
{
    // The animation cache's record of its file counts the region loads
    // before it: no state of the game.
    c.Member(s.mAnimCache);
    c.Member(s.mpCalculationOrder);
    c.Member(s.mpDecompressedFrame);
    c.Member(s.mpShadowSource);
    c.Member(s.mpShadowRGB);
    c.Member(s.mpPoseBuffer);
    c.Member(s.mpJoints);
    c.Member(s.mpLinks);
    c.Member(s.mpHierarchy);
}

void SkaterCuts(Cuts& c, const CPelko& p)
{
    c.Member(p.mpCamera);
    c.Member(p.mpLastCarHit);
    c.Member(p.mpOtherPelko);
    c.Member(p.mpTrickName);
    c.Member(p.mpTrickScript);
    c.Member(p.mQueuedLanding);
    c.Member(p.mQueuedJumpTrick);
    c.Member(p.mpTrickReturn);
    c.Member(p.mGrindTrick);
    c.Member(p.mQueuedManual);
    c.Member(p.mpPad);
    c.Member(p.mTrickItems);
    c.Member(p.mpLevelLight);
    // What only draws, and the panel, whose run values come below.
    c.Member(p.mPanel);
    c.Member(p.mDust);
    c.Member(p.mBlood);
}

// The score panel's run totals and its open combo, names left out.
void Panel(SDigest& d, const CPanelData& p)
{
    d.Value(p.mScore);
    d.Value(p.mTricksLanded);
    d.Value(p.mNumBails);
    d.Value(p.mBestCombo);
    d.Value(p.mBestComboTricks);
    d.Value(p.mLandedTotal);
    d.Value(p.mLastCombo);
    d.Value(p.mLandedFlash);
    d.Value(p.mNumTricks);
    for (int i = 0; i < kMaxPanelTricks; i++) {
        const STrickEntry& e = p.mTrickStack[i];
        d.Value(e.mPoints);
        d.Value(e.mSpin);
        d.Value(e.mKind);
        d.Value(e.mDecays);
        d.Value(e.mRepeats);
        d.Value(e.mSwitch);
    }
    d.Bytes(p.mLetters, sizeof p.mLetters);
    d.Value(p.mGoalObjects);
}

void Body(SDigest& d, const CBody& b)
{
    Cuts c;
    BodyCuts(c, b);
    size_t size = sizeof(CBody);
    if (const auto* s = dynamic_cast<const CSuper*>(&b)) {
        SuperCuts(c, *s);
        size = sizeof(CSuper);
        if (const auto* p = dynamic_cast<const CPelko*>(&b)) {
            SkaterCuts(c, *p);
            size = sizeof(CPelko);
            d.Region(&b, size, c.spans, c.count);
            Panel(d, p->mPanel);
            return;
        }
    }
    // The parts other kinds of body add are left out.
    d.Region(&b, size, c.spans, c.count);
}

} // namespace

uint64_t GameState_Digest()
{
    SDigest d;
    for (const int32_t v : {GGame, GNumberOfPlayers, GLevel, EndCode, GClock, TimeScale, TimeScaleSquared, GFrameCount,
                            GEndOfRun, GHorsePlayer, GPaused.load(), GFrozen.load()})
        d.Value(v);
    d.Value(Vblanks.load());
    d.Value(GameVblanks.load());
    const SUtilsGenerator generators[2] = {Utils_RandomState(), Utils_Random2State()};
    d.Bytes(generators, sizeof generators);
    for (CBody* const* list : {&MechList, &BaddyList, &EnvironmentalObjectList, &PowerUpList, &BackgroundList,
                               &CameraList, &SuspendedList}) {
        int count = 0;
        for (const CBody* b = *list; b != nullptr; b = static_cast<const CBody*>(b->mNextItem)) {
            Body(d, *b);
            count++;
        }
        d.Value(count);
    }
    return d.Result();
}
