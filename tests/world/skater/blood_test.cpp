/*
 * Checks how a blood holder owns the bits in its slots, and how far its jitter moves a point. The
 * global bit count and pixel list show what was freed, both by a direct clear and by deleting the
 * skater that contains the holder. The fixture gives each test its own log and game heap.
 */
#include "world/skater/blood.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utils.h"
#include "runtime/vector.h"
#include "world/objects/bit.h"
#include "world/skater/pelko.h"

#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/tempdir.h"

namespace {

class BloodHolder : public ::testing::Test {
protected:
    TempDir dir;
    ResetScope reset;
    // Takes the directory, so it must be declared after it; destruction then runs in reverse.
    GameHeapScope heap{dir};
    void SetUp() override { StartTestLog(); }
};

} // namespace

TEST_F(BloodHolder, StartsEmptyAndClearsWhatItHolds)
{
    Blood blood;
    EXPECT_EQ(blood.mNumBits, 0);
    EXPECT_EQ(blood.mLevel, 128);
    blood.Clear();
    EXPECT_EQ(blood.mNumBits, 0);
    // Clearing leaves the level at 0, not at the 128 a new holder starts with.
    EXPECT_EQ(blood.mLevel, 0);
    for (CBit* b : blood.mpBits)
        EXPECT_EQ(b, nullptr);

    // Held bits belong to the holder: Clear deletes them, an empty slot is skipped.
    blood.mpBits[0] = new CPixel;
    blood.mpBits[2] = new CSpark(CVector(), 4, 0, 5);
    // The count spans slots 0 to 2, including the gap at slot 1.
    blood.mNumBits = 3;
    EXPECT_EQ(BitCount, 2);
    blood.Clear();
    EXPECT_EQ(BitCount, 0);
    EXPECT_EQ(PixelList, nullptr);
    EXPECT_EQ(blood.mpBits[0], nullptr);
    EXPECT_EQ(blood.mpBits[2], nullptr);
    EXPECT_EQ(blood.mNumBits, 0);
}

TEST_F(BloodHolder, UpdateOnlyChecksItsSkater)
{
    CPelko* skater = new CPelko;
    EXPECT_EQ(skater->mBlood.mNumBits, 0);
    EXPECT_EQ(skater->mBlood.mLevel, 128);
    // No holder has this pixel, so it must outlive both updates and the skater.
    CPixel* lone = new CPixel;
    StartTestLog(); // after the skater's own line
    skater->mBlood.Update(skater);
    EXPECT_EQ(TestLog(), "");
    EXPECT_EQ(skater->mBlood.mLevel, 128);
    EXPECT_EQ(PixelList, lone);
    EXPECT_EQ(BitCount, 1);

    skater->mBlood.Update(nullptr);
    EXPECT_NE(TestLog().find("No Pelko"), std::string::npos);
    EXPECT_EQ(skater->mBlood.mNumBits, 0);
    EXPECT_EQ(BitCount, 1);

    // The skater's going frees what its holder held.
    skater->mBlood.mpBits[0] = new CPixel;
    skater->mBlood.mNumBits = 1;
    EXPECT_EQ(BitCount, 2);
    delete skater;
    EXPECT_EQ(BitCount, 1);
    EXPECT_EQ(PixelList, lone);
    delete lone;
}

TEST_F(BloodHolder, JitterStaysWithinTheSpread)
{
    Utils_SeedRandom(99);
    for (int i = 0; i < 200; i++) {
        CVector v(1000, 1000, 1000);
        Blood::Jitter(&v, 64);
        // A spread of 64 gives steps of -32 to 31; times four, x stays within 872 to 1127.
        EXPECT_GE(v.vx, 1000 - 32 * 4);
        EXPECT_LT(v.vx, 1000 + 32 * 4);
        // Height moves half as far, from 936 up to but not including 1064.
        EXPECT_GE(v.vy, 1000 - 32 * 2);
        EXPECT_LT(v.vy, 1000 + 32 * 2);
        EXPECT_EQ((v.vx - 1000) % 4, 0);
        EXPECT_EQ((v.vz - 1000) % 4, 0);
    }
}
