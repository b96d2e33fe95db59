/*
 * Creates items and bodies on a game heap and checks their default fields, the reading of
 * positions and angles from raw node bytes, and their links in the global object lists. The list
 * heads are globals that outlive a test, so the fixture nulls them afterwards and the next test
 * starts with empty lists.
 */
#include "objects/ob.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/tempdir.h"
#include "world/m3ddefs.h"

namespace {

class Objects : public ::testing::Test {
protected:
    TempDir dir;
    // Built from dir, so it must stay declared after it: members are constructed in this order and
    // destroyed in reverse, which ends the heap before its directory.
    GameHeapScope heap{dir};
    void SetUp() override { StartTestLog(); }
    void TearDown() override { BaddyList = EnvironmentalObjectList = SuspendedList = nullptr; }
};

} // namespace

TEST_F(Objects, ItemsComeZeroFilledAndAligned)
{
    CItem* item = new CItem;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(item) % 8, 0u);
    EXPECT_EQ(item->mFlags, 0);
    EXPECT_EQ(item->mNextItem, nullptr);
    EXPECT_EQ(item->mScale, CSVector(4096, 4096, 4096));
    EXPECT_EQ(item->mpLight, &M3d_DefaultLight);
    delete item;
    CItem* many = new CItem[5];
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(&many[i]) % alignof(CItem), 0u);
        EXPECT_EQ(many[i].mRegion, 0);
        EXPECT_EQ(many[i].mpLight, &M3d_DefaultLight);
    }
    delete[] many;
}

TEST_F(Objects, BodyAndSuperDefaults)
{
    CSuper* s = new CSuper;
    EXPECT_EQ(s->mFric.vx, 1);
    EXPECT_EQ(s->mAngFric.vz, 1);
    EXPECT_EQ(s->mPushVal, 10);
    EXPECT_EQ(s->mNode, 0xFFFF);
    EXPECT_EQ(s->mShadowScale, 50);
    EXPECT_EQ(s->mShadowThreshold, 300);
    EXPECT_EQ(s->mRMinor, 50);
    EXPECT_EQ(s->mCBodyFlags, CBODY_RADIALSUSPENSION | CBODY_TARGETTABLE);
    EXPECT_EQ(s->mFlags, ITEMFLAGS_ISSUPER);
    EXPECT_EQ(s->mAnimSpeed, 0x10000);
    EXPECT_EQ(s->mNumFrames, 1);
    EXPECT_EQ(s->mAnimFinished, 1);
    EXPECT_EQ(s->Hit(0, ZeroVector, 5), 1);
    EXPECT_FALSE(s->IsDead());
    s->Die();
    // The second call checks that dying twice is harmless and leaves the body dead.
    s->Die();
    EXPECT_TRUE(s->IsDead());
    delete s;
}

TEST_F(Objects, SquirtReadsTriggerNodeData)
{
    // Twelve bytes of position, six of angles and two spare; the alignment makes node + 2 below
    // reliably misaligned.
    alignas(4) uint8_t node[20] = {};
    const int32_t xyz[3] = {10, -2, 300};
    const int16_t angles[3] = {1024, -5, 4095};
    std::memcpy(node, xyz, 12);
    std::memcpy(node + 12, angles, 6);
    CBody* b = new CBody;
    const void* next = b->SquirtPos(node);
    EXPECT_EQ(next, node + 12);
    // Positions gain 12 fractional bits, so 10 becomes 40960 and -2 becomes -8192, while the
    // angles are taken unscaled.
    EXPECT_EQ(b->mPos, CVector(10 << 12, -2 * 4096, 300 << 12));
    EXPECT_EQ(b->mTweenPos, b->mPos);
    EXPECT_EQ(b->SquirtAngles(next), node + 18);
    EXPECT_EQ(b->mAngles, CSVector(1024, -5, 4095));
    b->SquirtPos(node + 2);
    EXPECT_NE(TestLog().find("Bad alignment"), std::string::npos);
    delete b;
}

TEST_F(Objects, ListsLinkBothWaysAndExplosionsSignalTheLiving)
{
    CBody* a = new CBody;
    CBody* b = new CBody;
    CBody* c = new CBody;
    a->AttachTo(&BaddyList);
    b->AttachTo(&BaddyList);
    c->AttachTo(&EnvironmentalObjectList);
    EXPECT_EQ(BaddyList, b);
    // Attaching puts a body at the head, so b, attached last, comes before a.
    EXPECT_EQ(b->mNextItem, a);
    EXPECT_EQ(a->mPreviousItem, b);
    b->Die();
    // Both lists are signalled. b is dead but still linked here, so it is its state that spares
    // it.
    Ob_SignalExplosion();
    EXPECT_EQ(a->mInputFlags, INPUT_EXPLOSION);
    EXPECT_EQ(b->mInputFlags, 0) << "a dying body is left alone";
    EXPECT_EQ(c->mInputFlags, INPUT_EXPLOSION);
    b->DeleteFrom(&BaddyList);
    EXPECT_EQ(BaddyList, a);
    EXPECT_EQ(a->mPreviousItem, nullptr);
    a->DeleteFrom(&BaddyList);
    EXPECT_EQ(BaddyList, nullptr);
    // A suspended body is woken back into its own list before it leaves another.
    c->DeleteFrom(&EnvironmentalObjectList);
    // The suspension is set up by hand: home list, link and flag.
    c->mppOriginalList = &EnvironmentalObjectList;
    c->AttachTo(&SuspendedList);
    c->mCBodyFlags |= CBODY_SUSPENDED;
    c->DeleteFrom(&BaddyList);
    EXPECT_EQ(SuspendedList, nullptr);
    EXPECT_EQ(c->mCBodyFlags & CBODY_SUSPENDED, 0);
    delete a;
    delete b;
    delete c;
}
