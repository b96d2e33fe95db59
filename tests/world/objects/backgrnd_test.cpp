/*
 * Loads a small sky file with two models and drives CBackground objects through creation, hiding
 * by number, spin, motion and deletion. Each constructor call takes a model checksum and a
 * position, gives the object the next number and puts it at the head of BackgroundList.
 * NumBackgrounds supplies that number and goes down again on delete, so a test must delete what it
 * creates before it can expect numbering from 0. The file has to be loaded and named in
 * Trig_ObjectPSXName before the first object is made.
 */
#include "world/objects/backgrnd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "world/objects/trig.h"
#include "support/logfile.h"
#include "support/psxfile.h"
#include "support/spool_env.h"

using namespace fixture;

namespace {

class Backgrounds : public SpoolTest {
protected:
    void SetUp() override
    {
        SpoolTest::SetUp();
        PsxFile sky = RenderFixtureSky();
        sky.models.push_back(FlatModel());
        sky.modelChecksums = {0x5C10001, 0x5C10002};
        dir.write("data/sky.psx", BuildPsx(sky).bytes);
        region = Spool_PSX("sky", 0, 0, 1);
        SpoolSync();
        std::snprintf(Trig_ObjectPSXName, sizeof Trig_ObjectPSXName, "sky");
    }
    void TearDown() override
    {
        // Only the head pointer is cleared, nothing is deleted, so objects left by a test that
        // stopped early cannot be reached from the next one.
        BackgroundList = nullptr;
        SpoolTest::TearDown();
    }
    int region = -1;
};

TEST_F(Backgrounds, NumberedInCreationOrderAndShownOrHiddenByNumber)
{
    ASSERT_GE(region, 0);
    auto* b0 = new CBackground(0x5C10001, CSVector());
    auto* b1 = new CBackground(0x5C10002, CSVector(1, 2, 3));
    auto* b2 = new CBackground(0x5C10001, CSVector());
    EXPECT_EQ(b0->mIndex, 0);
    EXPECT_EQ(b1->mIndex, 1);
    EXPECT_EQ(b2->mIndex, 2);
    EXPECT_EQ(NumBackgrounds, 3);
    EXPECT_EQ(b1->mModel, 1);
    EXPECT_EQ(b1->mRegion, region);
    // Newest first in the list; shown, plain, never suspended by distance.
    EXPECT_EQ(BackgroundList, b2);
    for (CBackground* b : {b0, b1, b2}) {
        EXPECT_EQ(b->mFlags & (ITEMFLAGS_INACTIVE | ITEMFLAGS_ISSUPER), 0);
        EXPECT_EQ(b->mCBodyFlags & (CBODY_RADIALSUSPENSION | CBODY_CANBESEEDED), 0);
    }
    // The whole flag word is kept, so the later comparison also catches a change to a bit other
    // than ITEMFLAGS_INACTIVE.
    const uint16_t others = b0->mFlags;
    Background_SetFlag(1);
    EXPECT_NE(b1->mFlags & ITEMFLAGS_INACTIVE, 0);
    EXPECT_EQ(b0->mFlags, others);
    EXPECT_EQ(b2->mFlags & ITEMFLAGS_INACTIVE, 0);
    // No background has number 7, so this call must leave the others shown.
    Background_SetFlag(7);
    EXPECT_EQ(b0->mFlags & ITEMFLAGS_INACTIVE, 0);
    EXPECT_EQ(b2->mFlags & ITEMFLAGS_INACTIVE, 0);
    Background_ClearFlag(1);
    EXPECT_EQ(b1->mFlags & ITEMFLAGS_INACTIVE, 0);

    // The list runs b2, b1, b0, so this order unlinks from the middle, then the head, then the
    // last one left.
    delete b1;
    delete b2;
    delete b0;
    EXPECT_EQ(NumBackgrounds, 0);
    EXPECT_EQ(BackgroundList, nullptr);
    // The next level's first background is number 0 again.
    auto* again = new CBackground(0x5C10001, CSVector());
    EXPECT_EQ(again->mIndex, 0);
    delete again;
}

TEST_F(Backgrounds, SpinStepDoesNotMaskButPhysicsDoes)
{
    auto* b = new CBackground(0x5C10001, CSVector());
    // 4090 + 10 = 4100 passes the full turn of 4096: AI() leaves 4100, DoPhysics() wraps it to 4.
    b->mAngles = CSVector(4090, 0, 0);
    b->mAngVel = CSVector(10, 0, 0);
    b->AI();
    EXPECT_EQ(b->mAngles.vx, 4100);
    b->mAngles = CSVector(4090, 0, 0);
    b->DoPhysics();
    EXPECT_EQ(b->mAngles.vx, 4);
    delete b;
}

TEST_F(Backgrounds, DoPhysicsMovesByVelocityAfterAccelerationAndFriction)
{
    auto* b = new CBackground(0x5C10001, CSVector());
    b->mPos = CVector(100, 200, 300);
    b->mVel = CVector(4096, 0, -4096);
    b->mAcc = CVector(4096, 8192, 0);
    // Nonzero values, so the zeros expected below can only come from DoPhysics().
    b->mNormal = CSVector(1, 2, 3);
    b->mCollision = 5;
    b->mFric = CFriction(1, 1, 2);
    b->mAngles = CSVector(10, 0, 0);
    b->mAngVel = CSVector(100, 0, 0);
    b->mAngAcc = CSVector(20, 0, 0);
    b->mAngFric = CFriction(2, 2, 2);
    b->DoPhysics();
    EXPECT_EQ(b->mNormal.vx, 0);
    EXPECT_EQ(b->mNormal.vz, 0);
    EXPECT_EQ(b->mCollision, 0);
    // (8192, 8192, -4096) less v >> (1, 1, 2): (4096, 4096, -3072); nothing small enough to drop.
    EXPECT_EQ(b->mVel.vx, 4096);
    EXPECT_EQ(b->mVel.vy, 4096);
    EXPECT_EQ(b->mVel.vz, -3072);
    EXPECT_EQ(b->mPos.vx, 4196);
    EXPECT_EQ(b->mPos.vy, 4296);
    EXPECT_EQ(b->mPos.vz, -2772);
    // Angles move by the old spin; the spin then gains 20 and loses a quarter.
    EXPECT_EQ(b->mAngles.vx, 110);
    EXPECT_EQ(b->mAngVel.vx, 120 - 30);
    delete b;
}

TEST_F(Backgrounds, DestroyingAtZeroIsReportedAndWraps)
{
    auto* b = new CBackground(0x5C10001, CSVector());
    // Forces the count out of step with the one live object; the unsigned 16-bit counter then goes
    // from 0 to 65535.
    NumBackgrounds = 0;
    StartTestLog();
    delete b;
    EXPECT_NE(TestLog().find("Background index error"), std::string::npos) << TestLog();
    EXPECT_EQ(NumBackgrounds, 65535);
}

} // namespace
