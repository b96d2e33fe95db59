/*
 * Checks the texture hash, its iteration and the table that turns texture pointers into small
 * numbers. A checksum's low nine bits choose one of 512 buckets, and nodes sharing a bucket form a
 * doubly linked chain with the newest at its head. First and Next walk the buckets upwards through
 * shared iteration state, which deletion has to keep valid. The reference table is separate, but
 * deleting a node also gives up its slot there.
 */
#include "render/texture.h"

#include <gtest/gtest.h>

#include "support/gameheap.h"
#include "support/reset.h"
#include "support/tempdir.h"

#include <set>
#include <vector>

namespace {

class TextureHashTest : public ::testing::Test {
protected:
    // The heap is built from the directory, so the directory is declared first and destroyed last.
    // TearDown runs before either goes, so nodes are deleted while the heap still exists.
    TempDir dir;
    ResetScope reset;
    GameHeapScope heap{dir};
    void SetUp() override { Spool_InitTextureHash(); }
    void TearDown() override
    {
        // The nodes are gathered before the first delete, so the clean-up does not depend on the
        // iteration surviving deletions, which is itself under test.
        std::vector<Texture*> all;
        for (Texture* t = Spool_FirstTexture(); t; t = Spool_NextTexture())
            all.push_back(t);
        for (Texture* t : all)
            Spool_DeleteTextureNode(t);
    }
};

} // namespace

TEST_F(TextureHashTest, ChecksumsSharingABucketAreAllFound)
{
    // 0x0000_0123, 0x0001_0123 and 0xABCD_E123 differ only above bit 8: bucket 0x123.
    const uint32_t sums[] = {0x00000123u, 0x00010123u, 0xABCDE123u, 0x00000124u};
    std::vector<Texture*> made;
    for (uint32_t s : sums)
        made.push_back(Spool_NewTextureNode(s));
    for (size_t i = 0; i < made.size(); ++i) {
        ASSERT_NE(made[i], nullptr);
        EXPECT_EQ(made[i]->Checksum, sums[i]);
        EXPECT_EQ(made[i]->Usage, 0);
        EXPECT_EQ(made[i]->InVRAM, 0);
        EXPECT_EQ(made[i]->d3dTexture, nullptr);
        EXPECT_EQ(made[i]->pPalette, nullptr);
        EXPECT_EQ(Spool_FindTexture(sums[i]), made[i]);
    }
    // Newest first in the shared chain.
    EXPECT_EQ(TextureHash[0x123], made[2]);
    EXPECT_EQ(made[2]->pNext, made[1]);
    EXPECT_EQ(made[1]->pNext, made[0]);
    EXPECT_EQ(made[0]->pPrevious, made[1]);
    // 0x00020123 falls in the occupied bucket 0x123 but matches no node, so the lookup must
    // compare the whole checksum. 0x99999999 leads to bucket 0x199, which is empty.
    EXPECT_EQ(Spool_FindTexture(0x00020123u), nullptr);
    EXPECT_EQ(Spool_FindTexture(0x99999999u), nullptr);
}

TEST_F(TextureHashTest, DeletingHeadMiddleAndTailKeepsTheChainWhole)
{
    const uint32_t a = 0x1000, b = 0x2000, c = 0x3000; // all bucket 0
    Texture* ta = Spool_NewTextureNode(a);
    Texture* tb = Spool_NewTextureNode(b);
    Texture* tc = Spool_NewTextureNode(c); // chain: c, b, a
    // Each delete takes a different relinking path: the middle joins its two neighbours, the head
    // moves the bucket pointer to ta, and the last node leaves the bucket null.
    Spool_DeleteTextureNode(tb);           // middle
    EXPECT_EQ(tc->pNext, ta);
    EXPECT_EQ(ta->pPrevious, tc);
    Spool_DeleteTextureNode(tc); // head
    EXPECT_EQ(TextureHash[0], ta);
    EXPECT_EQ(ta->pPrevious, nullptr);
    EXPECT_EQ(Spool_FindTexture(b), nullptr);
    EXPECT_EQ(Spool_FindTexture(c), nullptr);
    EXPECT_EQ(Spool_FindTexture(a), ta);
    Spool_DeleteTextureNode(ta); // last one
    EXPECT_EQ(TextureHash[0], nullptr);
}

TEST_F(TextureHashTest, IterationVisitsAllInBucketOrderAndSurvivesDeletingTheCurrentNode)
{
    // Buckets 511, 0 (two nodes), 7.
    Texture* last = Spool_NewTextureNode(0x1FF);
    Texture* zeroOld = Spool_NewTextureNode(0x200);
    Texture* zeroNew = Spool_NewTextureNode(0x400);
    Texture* seven = Spool_NewTextureNode(0x7);
    std::vector<Texture*> order;
    // The current node is gone before Next is called, so the iteration must have noted its
    // successor beforehand. The nodes were created in another order than the one expected, so
    // creation order cannot pass by chance.
    for (Texture* t = Spool_FirstTexture(); t; t = Spool_NextTexture()) {
        order.push_back(t);
        Spool_DeleteTextureNode(t);
    }
    EXPECT_EQ(order, (std::vector<Texture*>{zeroNew, zeroOld, seven, last}));
    EXPECT_EQ(Spool_FirstTexture(), nullptr);
    EXPECT_EQ(Spool_NextTexture(), nullptr);
}

TEST_F(TextureHashTest, DeletingTheNodeTheIterationWouldReturnNextSkipsIt)
{
    Texture* older = Spool_NewTextureNode(0x200);
    Texture* newer = Spool_NewTextureNode(0x400); // chain: newer, older
    Texture* other = Spool_NewTextureNode(0x3);
    EXPECT_EQ(Spool_FirstTexture(), newer);
    // The iteration already holds older as its next node, so the delete must move it on. Nothing
    // follows older in bucket 0, and the walk goes on to bucket 3.
    Spool_DeleteTextureNode(older); // the one waiting to be returned
    EXPECT_EQ(Spool_NextTexture(), other);
    EXPECT_EQ(Spool_NextTexture(), nullptr);
}

TEST(TextureTable, ReferencesRoundTripAndSlotsAreReused)
{
    // Reference 0 stands for no texture in both directions, and a number beyond the table gives
    // null instead of reading outside it.
    EXPECT_EQ(Texture_Ref(nullptr), 0u);
    EXPECT_EQ(Texture_FromRef(0), nullptr);
    EXPECT_EQ(Texture_FromRef(kTextureTableSize + 5), nullptr);

    Texture a{}, b{};
    uint32_t ra = Texture_Ref(&a), rb = Texture_Ref(&b);
    EXPECT_NE(ra, 0u);
    EXPECT_NE(rb, 0u);
    EXPECT_NE(ra, rb);
    EXPECT_EQ(Texture_Ref(&a), ra); // stable
    EXPECT_EQ(Texture_FromRef(ra), &a);
    EXPECT_EQ(Texture_FromRef(rb), &b);

    // A copy carries the original's slot number but gets a slot of its own.
    Texture copy = a;
    uint32_t rc = Texture_Ref(&copy);
    EXPECT_NE(rc, ra);
    EXPECT_EQ(Texture_FromRef(ra), &a);

    Texture_DropRef(&a);
    EXPECT_EQ(Texture_FromRef(ra), nullptr);
    EXPECT_EQ(a.TableRef, 0u);
    Texture d{};
    EXPECT_EQ(Texture_Ref(&d), ra); // freed slot reused
    // These textures live on the stack, so their slots are released before the addresses become
    // invalid.
    Texture_DropRef(&b);
    Texture_DropRef(&copy);
    Texture_DropRef(&d);
    Texture_DropRef(&d); // twice is harmless
}

TEST_F(TextureHashTest, DeletedNodeGivesUpItsReference)
{
    Texture* t = Spool_NewTextureNode(0x42);
    uint32_t ref = Texture_Ref(t);
    ASSERT_NE(ref, 0u);
    // Without this release the old number would still lead to the freed node.
    Spool_DeleteTextureNode(t);
    EXPECT_EQ(Texture_FromRef(ref), nullptr);
}
