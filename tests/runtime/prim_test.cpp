/*
 * Checks the ordering tables and the links that chain primitive records together. Memory must be
 * registered as a block before a record in it can be linked, because a link is a 32-bit value made
 * of a block number and a place in that block. Records are taken from the buffer between
 * PolyBufferNext and PolyBufferEnd, hung on a table entry with addPrim, and visited by Prim_WalkOT
 * in link order. The later tests cover the block table itself and the layout of codes, command
 * words and textures in a record.
 */
#include "runtime/prim.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/tempdir.h"

namespace {

void collect(void* record, void* context) { static_cast<std::vector<void*>*>(context)->push_back(record); }

// Returns the visited records in order, so a test can compare the whole walk with one expected
// list.
std::vector<void*> walk(P_TAG* start)
{
    std::vector<void*> seen;
    Prim_WalkOT(start, collect, &seen);
    return seen;
}

// An ordering table and a primitive buffer in separate link blocks, as the
// display buffers hold them.
class OrderingTable : public ::testing::Test {
protected:
    static constexpr int kEntries = 8;
    P_TAG ot[kEntries];
    alignas(8) char buffer[1024];

    void SetUp() override
    {
        ASSERT_NE(Prim_RegisterBlock(ot, sizeof ot), 0);
        ASSERT_NE(Prim_RegisterBlock(buffer, sizeof buffer), 0);
        PolyBufferNext = buffer;
        PolyBufferEnd = buffer + sizeof buffer;
    }
    // The blocks are members of the fixture and die with it, so they must be unregistered here. A
    // leftover block would also keep its number and lower the count that
    // TableOfBlocksFillsUpAndFreesAgain expects.
    void TearDown() override
    {
        Prim_UnregisterBlock(ot);
        Prim_UnregisterBlock(buffer);
        PolyBufferNext = PolyBufferEnd = nullptr;
    }
    // setPolyF4 gives the record a non-zero code, without which the walk would pass over it. There
    // is no null check: the tests here take only a few records from the 1024 bytes.
    POLY_F4* newF4(uint8_t r)
    {
        auto* p = static_cast<POLY_F4*>(Prim_TakeRecord(sizeof(POLY_F4)));
        setPolyF4(p);
        setRGB0(p, r, 0, 0);
        p->depth = -1.0f;
        return p;
    }
};

} // namespace

TEST_F(OrderingTable, ClearedTablesLinkEveryEntryAndDrawNothing)
{
    D3DPOLY_ClearOTag(ot, kEntries);
    for (int i = 0; i + 1 < kEntries; ++i)
        EXPECT_EQ(nextPrim(&ot[i]), &ot[i + 1]) << i;
    EXPECT_TRUE(isendprim(&ot[kEntries - 1]));
    EXPECT_TRUE(walk(&ot[0]).empty());

    D3DPOLY_ClearOTagR(ot, kEntries);
    for (int i = 1; i < kEntries; ++i)
        EXPECT_EQ(nextPrim(&ot[i]), &ot[i - 1]) << i;
    EXPECT_TRUE(isendprim(&ot[0]));
    EXPECT_TRUE(walk(&ot[kEntries - 1]).empty());
    // The zero command word is what makes a walk pass over the table's own entries without
    // reporting them.
    for (const P_TAG& e : ot)
        EXPECT_EQ(Prim_CommandWord(&e), 0u);
}

TEST_F(OrderingTable, WalkOrderInBothDirections)
{
    // Within an entry the record added last comes first.
    for (bool reversed : {false, true}) {
        // Both passes use the same memory again. Clearing the table drops the chains of the first
        // pass, so its old records cannot turn up in the second.
        PolyBufferNext = buffer;
        if (reversed)
            D3DPOLY_ClearOTagR(ot, kEntries);
        else
            D3DPOLY_ClearOTag(ot, kEntries);
        POLY_F4* a = newF4(1);
        POLY_F4* b = newF4(2);
        POLY_F4* c = newF4(3);
        POLY_F4* d = newF4(4);
        // Entry 5 gets a and then c, so it reads c, a. The reversed table is walked from entry 7
        // down, giving 5, 2, 0 and so c, a, b, d; the forward one gives 0, 2, 5 and so d, b, c, a.
        ASSERT_TRUE(addPrim(&ot[5], a));
        ASSERT_TRUE(addPrim(&ot[2], b));
        ASSERT_TRUE(addPrim(&ot[5], c));
        ASSERT_TRUE(addPrim(&ot[0], d));
        if (reversed)
            EXPECT_EQ(walk(&ot[kEntries - 1]), (std::vector<void*>{c, a, b, d}));
        else
            EXPECT_EQ(walk(&ot[0]), (std::vector<void*>{d, b, c, a}));
    }
}

TEST_F(OrderingTable, RecordsWithAZeroCommandWordAreSkippedButKeepTheChain)
{
    D3DPOLY_ClearOTag(ot, kEntries);
    POLY_F4* first = newF4(9);
    auto* blank = static_cast<DR_MODE*>(Prim_TakeRecord(sizeof(DR_MODE)));
    Prim_SetCommandWord(blank, 0);
    POLY_F4* last = newF4(7);
    // Added in reverse, since each addition goes to the front: the chain reads first, blank, last.
    // If the walk stopped at the blank record instead of stepping over it, last would be missing.
    ASSERT_TRUE(addPrim(&ot[3], last));
    ASSERT_TRUE(addPrim(&ot[3], blank));
    ASSERT_TRUE(addPrim(&ot[3], first));
    // A draw-mode packet and a record with code 0 but a colour are not blank.
    auto* mode = static_cast<DR_MODE*>(Prim_TakeRecord(sizeof(DR_MODE)));
    Prim_SetCommandWord(mode, 0xE1000640u);
    ASSERT_TRUE(addPrim(&ot[6], mode));
    auto* tinted = static_cast<POLY_F3*>(Prim_TakeRecord(sizeof(POLY_F3)));
    // Blue sits in bits 16 to 23 of the command word, so this record's word is 0x00050000. The
    // walk tests the whole word, not just the code byte.
    setRGB0(tinted, 0, 0, 5);
    setcode(tinted, 0);
    ASSERT_TRUE(addPrim(&ot[6], tinted));
    EXPECT_EQ(walk(&ot[0]), (std::vector<void*>{first, last, tinted, mode}));
}

TEST_F(OrderingTable, RecordOutsideEveryBlockIsNotAdded)
{
    TempDir dir; // the refusal is logged
    D3DPOLY_ClearOTag(ot, kEntries);
    POLY_F4* inside = newF4(1);
    ASSERT_TRUE(addPrim(&ot[4], inside));
    // On the stack and in no registered block, so no link can name it. The refusal must also leave
    // entry 4 as it was, with the earlier record still on it.
    POLY_F4 stray{};
    setPolyF4(&stray);
    EXPECT_FALSE(addPrim(&ot[4], &stray));
    EXPECT_EQ(walk(&ot[0]), (std::vector<void*>{inside}));
}

TEST_F(OrderingTable, LinkingOverwritesTheCountByte)
{
    D3DPOLY_ClearOTag(ot, kEntries);
    POLY_F4* p = newF4(1);
    // The count shares the top byte of the link with the block number. Left in place after
    // linking, the 5 would be read as part of a link; here p takes over the end mark of the last
    // entry.
    setlen(p, 5);
    EXPECT_EQ(p->tag.link >> 24, 5u);
    ASSERT_TRUE(addPrim(&ot[kEntries - 1], p));
    EXPECT_TRUE(isendprim(p));
    EXPECT_EQ(walk(&ot[0]), (std::vector<void*>{p}));
}

TEST_F(OrderingTable, PrimitiveBufferTakesOnlyWholeRecords)
{
    // With 60 bytes, 48 fit, 48 + 24 = 72 do not, and 48 + 12 = 60 fill the buffer exactly. The
    // refused request must not move PolyBufferNext, or the 12 bytes would no longer fit.
    PolyBufferEnd = buffer + 60;
    char* start = PolyBufferNext;
    EXPECT_EQ(Prim_TakeRecord(sizeof(POLY_FT4)), start);  // 48
    EXPECT_EQ(Prim_TakeRecord(sizeof(POLY_F3)), nullptr); // 24 more would pass the end
    EXPECT_EQ(PolyBufferNext, start + 48);
    EXPECT_EQ(Prim_TakeRecord(12), start + 48); // exactly to the end
    EXPECT_EQ(Prim_TakeRecord(1), nullptr);
    EXPECT_EQ(PolyBufferNext, PolyBufferEnd);
    // A new frame starts from the buffer start with room again.
    PolyBufferNext = buffer;
    EXPECT_EQ(Prim_TakeRecord(sizeof(POLY_F3)), buffer);
    PolyBufferNext = PolyBufferEnd = nullptr;
    EXPECT_EQ(Prim_TakeRecord(4), nullptr);
}

TEST(PrimLinks, BlocksResolveOnlyTheirOwnMemory)
{
    TempDir dir;
    alignas(8) char a[64], b[64];
    ASSERT_NE(Prim_RegisterBlock(a, sizeof a), 0);
    ASSERT_NE(Prim_RegisterBlock(b, sizeof b), 0);
    uint32_t la = Prim_LinkOf(a + 16), lb = Prim_LinkOf(b + 8);
    EXPECT_NE(la, 0u);
    // The top six bits are the block number, which must differ between two blocks registered at
    // the same time.
    EXPECT_NE(lb >> 26, la >> 26);
    EXPECT_EQ(static_cast<void*>(Prim_Resolve(la)), a + 16);
    EXPECT_EQ(static_cast<void*>(Prim_Resolve(lb)), b + 8);
    EXPECT_EQ(Prim_LinkOf(nullptr), 0u);
    EXPECT_EQ(Prim_Resolve(0), nullptr);
    // A record must fit its header inside the block.
    EXPECT_NE(Prim_LinkOf(a + 56), 0u);
    EXPECT_EQ(Prim_LinkOf(a + 57), 0u);
    // Past the block's size, or a block number never given: null.
    EXPECT_EQ(Prim_Resolve((la & 0xFC000000u) | 60u), nullptr);
    EXPECT_EQ(Prim_Resolve(0xFC000000u), nullptr);
    // Only links into a go dead; b keeps its number and its links still resolve.
    Prim_UnregisterBlock(a);
    EXPECT_EQ(Prim_Resolve(la), nullptr);
    EXPECT_EQ(Prim_LinkOf(a + 16), 0u);
    EXPECT_EQ(static_cast<void*>(Prim_Resolve(lb)), b + 8);
    Prim_UnregisterBlock(b);

    // Refused in turn: no memory, a block too small for one header, and one larger than the 26
    // bits below the block number can address.
    EXPECT_EQ(Prim_RegisterBlock(nullptr, 64), 0);
    EXPECT_EQ(Prim_RegisterBlock(a, 4), 0);
    EXPECT_EQ(Prim_RegisterBlock(a, (1u << 26) + 8), 0);
}

TEST(PrimLinks, TableOfBlocksFillsUpAndFreesAgain)
{
    TempDir dir;
    std::vector<std::unique_ptr<char[]>> mem;
    int registered = 0;
    for (int i = 0; i < 70; ++i) {
        mem.emplace_back(new char[16]);
        if (Prim_RegisterBlock(mem.back().get(), 16) != 0)
            ++registered;
    }
    // Six bits give 64 numbers, and 0 is kept for "no block", which leaves 63. The other seven of
    // the 70 calls return 0.
    EXPECT_EQ(registered, 63);
    for (auto& m : mem)
        Prim_UnregisterBlock(m.get());
    char again[16];
    EXPECT_NE(Prim_RegisterBlock(again, sizeof again), 0);
    Prim_UnregisterBlock(again);
}

TEST(PrimRecords, CodeFlagsCommandWordAndTexture)
{
    POLY_FT4 p{};
    setPolyFT4(&p);
    setRGB0(&p, 0x11, 0x22, 0x33);
    setSemiTrans(&p, true);
    setShadeTex(&p, true);
    // The plain code is 0x2C; semi-transparency adds 2 and the unshaded texture flag adds 1,
    // giving 0x2F. Taking semi-transparency off again leaves 0x2D.
    EXPECT_EQ(getcode(&p), 0x2F);
    EXPECT_EQ(Prim_CommandWord(&p), 0x2F332211u);
    setSemiTrans(&p, false);
    EXPECT_EQ(getcode(&p), 0x2D);

    DR_MODE m{};
    Prim_SetCommandWord(&m, 0xE1000620u);
    EXPECT_EQ(getcode(&m), PRIM_CODE_DR_TPAGE);
    // The command word follows the four-byte link and is stored low byte first, so 0xE1000620 lies
    // as 20 06 00 E1 and the code is the last byte.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&m);
    EXPECT_EQ(bytes[4], 0x20);
    EXPECT_EQ(bytes[5], 0x06);
    EXPECT_EQ(bytes[6], 0x00);

    Texture t{};
    Prim_SetTexture(&p, &t);
    EXPECT_NE(p.texture, 0u);
    EXPECT_EQ(Prim_GetTexture(&p), &t);
    Prim_SetTexture(&p, nullptr);
    EXPECT_EQ(p.texture, 0u);
    EXPECT_EQ(Prim_GetTexture(&p), nullptr);
    // The table entry is dropped by hand while t still exists, since t is a local and the table
    // outlives it.
    Texture_DropRef(&t);
}
