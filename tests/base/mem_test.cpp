#include "base/mem.h"

#include <gtest/gtest.h>

#include "support/exit_trap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/cclass.h"
#include "runtime/debug.h"
#include "runtime/sysexit.h"
#include "game/init.h"
#include "world/objects/ob.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/tempdir.h"

namespace {

struct FreeBlock {
    uint32_t offset; // from HBOT of the heap
    uint32_t size;
    bool operator==(const FreeBlock&) const = default;
};

std::ostream& operator<<(std::ostream& os, const FreeBlock& b)
{
    return os << "{" << b.offset << ", " << b.size << "}";
}

// Heaps laid out as the game lays them out (16 bytes of heap 0, heap 1 right
// after it) in a buffer of our own, so the expected offsets below stay small.
// Offsets in the comments are from heap 1's HBOT; a block at offset o of size c
// occupies [o, o + c + 8) and hands out data at o + 4.
class MemTest : public ::testing::Test {
protected:
    void SetUp() override { previousHook_ = Sys_SetExitHook(ThrowExitCalled); }

    void TearDown() override
    {
        Sys_SetExitHook(std::move(previousHook_));
        Mem_ResetForTest();
        std::free(buffer_);
    }

    // The layout tests read the arena's own addresses, which the sanitizer build
    // hands out only when asked (`arena`).
    void makeHeaps(int bigSize, bool arena = true)
    {
        Mem_ServeFromArenaForTest(arena);
        std::free(buffer_);
        // calloc gives 16-byte alignment, like the game's own block.
        buffer_ = static_cast<char*>(std::calloc(1, size_t(16 + bigSize)));
        HeapDefs[SMALLHEAP] = {buffer_, buffer_ + 16};
        HeapDefs[BIGHEAP] = {buffer_ + 16, buffer_ + 16 + bigSize};
        Mem_Init();
    }

    static char* big() { return HeapDefs[BIGHEAP].HBOT; }
    static uint32_t off(const void* p) { return uint32_t(static_cast<const char*>(p) - big()); }
    static void* at(uint32_t offset) { return big() + offset; }
    static uint32_t word(const void* p)
    {
        uint32_t w;
        std::memcpy(&w, p, 4);
        return w;
    }

    static std::vector<FreeBlock> freeList(int heap = BIGHEAP)
    {
        std::vector<FreeBlock> list;
        for (SBlockHeader* b = FirstFreeBlock[heap]; b && list.size() < 100000; b = Mem_NextFreeBlock(heap, b))
            list.push_back({uint32_t(reinterpret_cast<char*>(b) - HeapDefs[heap].HBOT), b->Size()});
        return list;
    }

    // The list is sorted, no two free blocks touch, every block lies inside its
    // heap, and free plus used bytes account for the whole heap.
    static void expectSound(int heap)
    {
        const uint32_t heapSize = uint32_t(HeapDefs[heap].HTOP - HeapDefs[heap].HBOT);
        uint64_t freeBytes = 0;
        uint64_t lastEnd = 0;
        bool first = true;
        for (const FreeBlock& b : freeList(heap)) {
            if (!first) {
                ASSERT_GT(b.offset, lastEnd) << "free blocks out of order or touching";
            }
            first = false;
            ASSERT_EQ(b.offset % 4, 0u);
            ASSERT_EQ(b.size % 4, 0u);
            lastEnd = uint64_t(b.offset) + b.size + 8;
            ASSERT_LE(lastEnd, heapSize);
            freeBytes += b.size + 8;
        }
        EXPECT_EQ(freeBytes + uint64_t(Used[heap]), heapSize);
    }

    static std::string log() { return ReadTestLog(); }

    static bool logHas(const std::string& text) { return log().find(text) != std::string::npos; }

    TempDir dir_;
    ResetScope reset_;
    char* buffer_ = nullptr;
    SysExitHook previousHook_;
};

TEST_F(MemTest, InitBuildsOneFreeBlockPerHeapAndLogsTheirSizes)
{
    makeHeaps(1024);
    EXPECT_EQ(freeList(SMALLHEAP), (std::vector<FreeBlock>{{0, 8}}));
    EXPECT_EQ(freeList(BIGHEAP), (std::vector<FreeBlock>{{0, 1016}}));
    EXPECT_EQ(Mem_GetFree(SMALLHEAP), 16);
    EXPECT_EQ(Mem_GetFree(BIGHEAP), 1024);
    EXPECT_EQ(Mem_GetFree(2), 0);
    EXPECT_EQ(Mem_GetFree(-1), 0);
    EXPECT_FALSE(LowMemory);
    EXPECT_TRUE(logHas("Heap sizes: Heap 0: 16 bytes, Heap 1: 1024 bytes, \n"));
}

TEST_F(MemTest, BadHeapBoundsAreReportedAndLeaveThatHeapEmpty)
{
    makeHeaps(1024);
    HeapDefs[SMALLHEAP].HTOP = HeapDefs[SMALLHEAP].HBOT + 8; // HBOT + 8 not below HTOP
    Mem_Init();
    EXPECT_TRUE(logHas("Bad values for HEAPBOT and HEAPTOP"));
    EXPECT_EQ(FirstFreeBlock[SMALLHEAP], nullptr);
    EXPECT_EQ(freeList(BIGHEAP), (std::vector<FreeBlock>{{0, 1016}}));
}

TEST_F(MemTest, BlockSizesAndFill)
{
    struct Case {
        unsigned request;
        int blockSize; // Mem_GetBlockSize: Size + 4
        int used;      // Size + 8
    };
    const Case cases[] = {
        {0, 8, 12},  {1, 8, 12},   {4, 8, 12},      {5, 8, 12},      {8, 8, 12},
        {9, 12, 16}, {13, 16, 20}, {100, 100, 104}, {101, 104, 108},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        makeHeaps(1024);
        void* p = Mem_New(c.request, BIGHEAP, 1, nullptr);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(off(p), 4u);
        EXPECT_EQ(Mem_GetBlockSize(p), c.blockSize);
        EXPECT_EQ(Used[BIGHEAP], c.used);
        EXPECT_EQ(word(static_cast<char*>(p) - 4) & 0xF, 1u) << "parent heap";
        // The first word is where the free block's Next was (0: end of list).
        EXPECT_EQ(word(p), 0u);
        for (int w = 1; w < c.blockSize / 4; w++)
            EXPECT_EQ(word(static_cast<char*>(p) + 4 * w), 0x33333333u) << "word " << w;
        expectSound(BIGHEAP);
    }
    EXPECT_TRUE(logHas("Zero size sent to Mem_New"));
}

TEST_F(MemTest, LargeHeapFillsFromTheBottomSmallHeapFromTheTop)
{
    makeHeaps(1024);
    void* a = Mem_New(13, BIGHEAP, 1, nullptr);
    void* b = Mem_New(13, BIGHEAP, 1, nullptr);
    EXPECT_EQ(off(a), 4u);  // block [0, 20)
    EXPECT_EQ(off(b), 24u); // block [20, 40)

    void* s1 = Mem_New(13, SMALLHEAP, 1, nullptr);
    void* s2 = Mem_New(13, SMALLHEAP, 1, nullptr);
    EXPECT_EQ(off(s1), 1008u); // block [1004, 1024)
    EXPECT_EQ(off(s2), 988u);  // block [984, 1004), just below
    // Small-heap blocks belong to heap 1 and are counted there.
    EXPECT_EQ(word(static_cast<char*>(s1) - 4) & 0xF, 1u);
    EXPECT_EQ(Used[BIGHEAP], 80);
    EXPECT_EQ(Used[SMALLHEAP], 0);
    EXPECT_EQ(freeList(), (std::vector<FreeBlock>{{40, 936}}));
    EXPECT_EQ(freeList(SMALLHEAP), (std::vector<FreeBlock>{{0, 8}}));
    expectSound(BIGHEAP);
}

TEST_F(MemTest, FirstFitFromTheBottomHighestFitForTheSmallHeap)
{
    makeHeaps(1024);
    void* a = Mem_New(60, BIGHEAP, 1, nullptr); // [0, 64)
    Mem_New(4, BIGHEAP, 1, nullptr);            // [64, 76)
    void* b = Mem_New(60, BIGHEAP, 1, nullptr); // [76, 140)
    Mem_New(4, BIGHEAP, 1, nullptr);            // [140, 152)
    Mem_New(820, BIGHEAP, 1, nullptr);          // [152, 976)
    EXPECT_EQ(off(b), 80u);
    EXPECT_EQ(freeList(), (std::vector<FreeBlock>{{976, 40}}));
    Mem_Delete(a);
    Mem_Delete(b);
    EXPECT_EQ(freeList(), (std::vector<FreeBlock>{{0, 56}, {76, 56}, {976, 40}}));

    // Highest block that fits, given whole (56 is not more than 56 + 8).
    EXPECT_EQ(off(Mem_New(60, SMALLHEAP, 1, nullptr)), 80u);
    EXPECT_EQ(freeList(), (std::vector<FreeBlock>{{0, 56}, {976, 40}}));
    // Lowest block that fits, split; the remainder stays where the block was.
    EXPECT_EQ(off(Mem_New(20, BIGHEAP, 1, nullptr)), 4u);
    EXPECT_EQ(freeList(), (std::vector<FreeBlock>{{24, 32}, {976, 40}}));
    EXPECT_EQ(off(Mem_New(33, SMALLHEAP, 1, nullptr)), 980u);
    EXPECT_EQ(off(Mem_New(36, SMALLHEAP, 1, nullptr)), 28u);
    EXPECT_TRUE(freeList().empty());
    expectSound(BIGHEAP);

    // Out of memory: without `fatal` null and no log line; with it the failed
    // check and the stop; a small-heap request stops even without `fatal`, silently.
    const std::string before = log();
    EXPECT_EQ(Mem_New(4, BIGHEAP, 0, nullptr), nullptr);
    EXPECT_EQ(log(), before);
    try {
        Mem_New(4, SMALLHEAP, 0, nullptr);
        FAIL() << "small-heap request did not stop";
    } catch (const ExitCalled& e) {
        EXPECT_EQ(e.code, kMemOutOfMemoryExitCode);
    }
    EXPECT_EQ(log(), before);
    try {
        Mem_New(4, BIGHEAP, 1, nullptr);
        FAIL() << "fatal request did not stop";
    } catch (const ExitCalled& e) {
        EXPECT_NE(e.code, 0);
    }
    EXPECT_TRUE(logHas("\t\n  Failed trying to allocate\n"));
}

TEST_F(MemTest, FirstFitTakesAFreeBlockOfExactlyTheRequestedSize)
{
    makeHeaps(1024);
    void* a = Mem_New(60, BIGHEAP, 1, nullptr); // [0, 64)
    Mem_New(4, BIGHEAP, 1, nullptr);            // [64, 76)
    Mem_Delete(a);
    EXPECT_EQ(freeList(), (std::vector<FreeBlock>{{0, 56}, {76, 940}}));
    // 56 data bytes: the first block fits exactly and is given whole.
    EXPECT_EQ(off(Mem_New(60, BIGHEAP, 1, nullptr)), 4u);
    EXPECT_EQ(freeList(), (std::vector<FreeBlock>{{76, 940}}));
}

TEST_F(MemTest, OtherHeapIndicesAreServedFromHeapOne)
{
    makeHeaps(1024);
    void* p = Mem_New(13, 2, 1, nullptr);
    EXPECT_EQ(off(p), 4u);
    EXPECT_EQ(word(static_cast<char*>(p) - 4) & 0xF, 1u);
    Mem_Delete(p);
    EXPECT_EQ(freeList(), (std::vector<FreeBlock>{{0, 1016}}));
}

TEST_F(MemTest, FreeingThreeAdjacentBlocksInAnyOrderLeavesOneBlock)
{
    std::vector<int> order = {0, 1, 2};
    do {
        SCOPED_TRACE(::testing::PrintToString(order));
        makeHeaps(1024);
        void* blocks[3];
        for (void*& p : blocks)
            p = Mem_New(13, BIGHEAP, 1, nullptr);       // [0,20) [20,40) [40,60)
        void* guard = Mem_New(13, BIGHEAP, 1, nullptr); // [60,80)
        for (int i : order) {
            Mem_Delete(blocks[i]);
            expectSound(BIGHEAP);
        }
        EXPECT_EQ(freeList(), (std::vector<FreeBlock>{{0, 52}, {80, 936}}));
        Mem_Delete(guard);
        EXPECT_EQ(freeList(), (std::vector<FreeBlock>{{0, 1016}}));
        EXPECT_EQ(Used[BIGHEAP], 0);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(MemTest, RandomWorkloadKeepsBlocksApartAndEndsWithOneBlock)
{
    makeHeaps(64 * 1024);
    struct Live {
        char* p;
        unsigned size;
        uint8_t seed;
    };
    std::vector<Live> live;
    std::mt19937 rng(20240611);
    auto pattern = [](const Live& l, unsigned i) { return uint8_t(l.seed + i * 7); };
    auto write = [&](const Live& l) {
        for (unsigned i = 0; i < l.size; i++)
            l.p[i] = char(pattern(l, i));
    };
    auto intact = [&](const Live& l) {
        for (unsigned i = 0; i < l.size; i++)
            if (uint8_t(l.p[i]) != pattern(l, i))
                return false;
        return true;
    };
    for (int step = 0; step < 3000; step++) {
        const int op = int(rng() % 10);
        if (op < 5 && live.size() < 150) {
            const bool small = op < 2;
            const unsigned size = 1 + rng() % (small ? 64 : 600);
            char* p = static_cast<char*>(Mem_New(size, small ? SMALLHEAP : BIGHEAP, 0, nullptr));
            if (p) {
                ASSERT_GE(Mem_GetBlockSize(p), int(size));
                live.push_back({p, size, uint8_t(rng())});
                write(live.back());
            }
        } else if (op < 8 && !live.empty()) {
            const size_t i = rng() % live.size();
            ASSERT_TRUE(intact(live[i])) << "step " << step;
            Mem_Delete(live[i].p);
            live.erase(live.begin() + long(i));
        } else if (!live.empty()) {
            Live& l = live[rng() % live.size()];
            const unsigned newSize = std::max(4u, (l.size / 2) & ~3u);
            Mem_Shrink(l.p, newSize);
            ASSERT_GE(Mem_GetBlockSize(l.p), int(newSize));
            l.size = std::min(l.size, newSize);
        }
        expectSound(BIGHEAP);
    }
    for (const Live& l : live) {
        ASSERT_TRUE(intact(l));
        Mem_Delete(l.p);
    }
    EXPECT_EQ(freeList(), (std::vector<FreeBlock>{{0, 64 * 1024 - 8}}));
    EXPECT_EQ(Used[BIGHEAP], 0);
    EXPECT_EQ(freeList(SMALLHEAP), (std::vector<FreeBlock>{{0, 8}}));
}

TEST_F(MemTest, ShrinkGivesTheTailBack)
{
    struct Case {
        unsigned newSize;
        int blockSize;               // afterwards
        std::vector<FreeBlock> list; // afterwards
    };
    // A 100-byte block [0, 104) with a guard [104, 116) after it; the rest is
    // [116, 1024), Size 900.
    const Case cases[] = {
        {100, 100, {{116, 900}}},         {92, 100, {{116, 900}}},        // only 8 bytes smaller: nothing changes
        {88, 88, {{92, 4}, {116, 900}}},                                  // tail [92, 104)
        {52, 52, {{56, 40}, {116, 900}}}, {4, 8, {{12, 84}, {116, 900}}}, // 4 or less counts as 8
        {0, 8, {{12, 84}, {116, 900}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newSize);
        makeHeaps(1024);
        void* p = Mem_New(100, BIGHEAP, 1, nullptr);
        Mem_New(4, BIGHEAP, 1, nullptr);
        Mem_Shrink(p, c.newSize);
        EXPECT_EQ(Mem_GetBlockSize(p), c.blockSize);
        EXPECT_EQ(freeList(), c.list);
        EXPECT_EQ(Used[BIGHEAP], c.blockSize + 4 + 12);
        expectSound(BIGHEAP);
    }

    // The tail merges with a free block right after it.
    makeHeaps(1024);
    void* p = Mem_New(100, BIGHEAP, 1, nullptr);
    Mem_Shrink(p, 20);
    EXPECT_EQ(freeList(), (std::vector<FreeBlock>{{24, 992}}));
    EXPECT_EQ(Used[BIGHEAP], 24);
}

TEST_F(MemTest, ShrinkRefusesBadRequests)
{
    makeHeaps(1024);
    void* p = Mem_New(100, BIGHEAP, 1, nullptr);
    const std::vector<FreeBlock> before = freeList();
    Mem_Shrink(p, 104);
    EXPECT_TRUE(logHas("Illegal newsize 104 sent to Mem_Shrink"));
    Mem_Shrink(p, 50);
    EXPECT_TRUE(logHas("newsize 50 not lword aligned"));
    int local = 0;
    Mem_Shrink(&local, 8);
    EXPECT_TRUE(logHas("Corrupt block header, parent heap (-1) out of range"));
    EXPECT_EQ(Mem_GetBlockSize(p), 100);
    EXPECT_EQ(freeList(), before);
    EXPECT_EQ(Used[BIGHEAP], 104);
}

TEST_F(MemTest, LowMemoryFromNinetyEightPercentOfHeapOne)
{
    // 10000 bytes: the threshold is 10000 * 98 / 100 = 9800 used bytes.
    struct Case {
        unsigned size;
        int heap;
        int used;
        bool low;
    };
    const Case cases[] = {
        {9792, BIGHEAP, 9796, false},
        {9796, BIGHEAP, 9800, true},
        {9796, SMALLHEAP, 9800, true},
        {9800, BIGHEAP, 9804, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        makeHeaps(10000);
        void* p = Mem_New(c.size, c.heap, 1, nullptr);
        EXPECT_EQ(Used[BIGHEAP], c.used);
        EXPECT_EQ(LowMemory, c.low);
        EXPECT_EQ(Mem_GetFree(BIGHEAP), 10000 - c.used);
        Mem_Delete(p);
        EXPECT_FALSE(LowMemory);
    }

    makeHeaps(10000);
    void* p = Mem_New(9792, BIGHEAP, 1, nullptr);
    EXPECT_FALSE(LowMemory);
    void* q = Mem_New(4, BIGHEAP, 1, nullptr); // 9796 + 12
    EXPECT_TRUE(LowMemory);
    Mem_Shrink(p, 9700); // gives 92 bytes back: 9716
    EXPECT_FALSE(LowMemory);
    Mem_Delete(q);
    Mem_Delete(p);
    EXPECT_EQ(Used[BIGHEAP], 0);
}

TEST_F(MemTest, PlacementCutsTheFreeBlockInThree)
{
    struct Case {
        uint32_t at;   // data offset asked for
        unsigned size; // 100: Size 96, the block takes 104 bytes
        bool valid;
        std::vector<FreeBlock> list;
    };
    const std::vector<FreeBlock> untouched = {{0, 1016}};
    const Case cases[] = {
        {4, 100, false, untouched}, // no room for the part before
        {8, 100, false, untouched}, // 4 bytes before: not a block
        {12, 100, true, {{0, 0}, {112, 904}}},
        {20, 100, true, {{0, 8}, {120, 896}}},
        {22, 100, false, untouched}, // off the 4-byte grid
        {912, 100, true, {{0, 900}, {1012, 4}}},
        {916, 100, false, untouched},  // only 8 bytes after
        {2000, 100, false, untouched}, // beyond the heap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        makeHeaps(1024);
        void* p = Mem_New(c.size, BIGHEAP, 0, at(c.at));
        if (c.valid) {
            EXPECT_EQ(p, at(c.at));
            EXPECT_EQ(Mem_GetBlockSize(p), 100);
            EXPECT_EQ(Used[BIGHEAP], 104);
        } else {
            EXPECT_EQ(p, nullptr);
            EXPECT_EQ(Used[BIGHEAP], 0);
            EXPECT_TRUE(logHas("unhandled placement new case"));
        }
        EXPECT_EQ(freeList(), c.list);
        expectSound(BIGHEAP);
    }
}

TEST_F(MemTest, PlacementLogsTheCutAndRebuildsAFreedBlockKeepingItsFirstWord)
{
    makeHeaps(1024);
    void* a = Mem_New(13, BIGHEAP, 1, nullptr);                     // [0, 20)
    char* b = static_cast<char*>(Mem_New(13, BIGHEAP, 1, nullptr)); // [20, 40), data 24
    void* c = Mem_New(13, BIGHEAP, 1, nullptr);                     // [40, 60)
    std::memset(b, 0x5A, 16);
    Mem_Delete(a);
    Mem_Delete(b); // merges into a's block: its words are not touched
    Mem_Delete(c);
    ASSERT_EQ(freeList(), (std::vector<FreeBlock>{{0, 1016}}));

    DEBUG_ResetForTest();
    EXPECT_EQ(Mem_New(13, BIGHEAP, 1, b), b);
    EXPECT_EQ(word(b), 0x5A5A5A5Au);
    for (int w = 1; w < 4; w++)
        EXPECT_EQ(word(b + 4 * w), 0x33333333u);
    EXPECT_EQ(freeList(), (std::vector<FreeBlock>{{0, 12}, {40, 976}}));
    // Addresses are offsets in the game's block: heap 1 starts 16 bytes in.
    const std::string log = MemTest::log();
    const std::string expected = "Placement Mem_New: found pblock for placement new @ 40.  blockaddr 16, size 1016 \n"
                                 "Placement Mem_New: pblock valid \n"
                                 "Placement Mem_New: - \n"
                                 "    pBlock    16  8  1016\n"
                                 "    BlockA    16  8  12\n"
                                 "    BlockNew  36  8  12  13\n"
                                 "    BlockB    56  8  976\n";
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(log.substr(log.size() - expected.size()), expected);
}

TEST_F(MemTest, BadPointersAreLoggedAndIgnored)
{
    makeHeaps(1024);
    char* p = static_cast<char*>(Mem_New(13, BIGHEAP, 1, nullptr));
    int local = 0;

    Mem_Delete(nullptr);
    EXPECT_TRUE(logHas("NULL pointer sent to Mem_Delete"));

    struct Bad {
        const char* what;
        void* p;
    };
    const Bad bad[] = {
        {"outside the heaps", &local},
        {"off the word grid", p + 2},
        {"below heap 1's first data word", big()},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        DEBUG_ResetForTest();
        Mem_Delete(b.p);
        EXPECT_TRUE(logHas("Invalid pointer sent to Mem_Delete"));
        EXPECT_EQ(Mem_GetBlockSize(b.p), 0);
        EXPECT_TRUE(logHas("Invalid pointer sent to Mem_GetBlockSize"));
        EXPECT_EQ(Used[BIGHEAP], 20);
    }

    // A header whose heap bits read as another heap (5), as -1, or as the
    // small heap although the block lies in heap 1.
    for (uint32_t heapBits : {5u, 0xFu, uint32_t(SMALLHEAP)}) {
        DEBUG_ResetForTest();
        uint32_t header = word(p - 4);
        const uint32_t saved = header;
        header = (header & ~0xFu) | heapBits;
        std::memcpy(p - 4, &header, 4);
        Mem_Delete(p);
        EXPECT_TRUE(logHas("Invalid pointer sent to Mem_Delete")) << heapBits;
        EXPECT_EQ(Used[BIGHEAP], 20);
        EXPECT_EQ(Used[SMALLHEAP], 0);
        std::memcpy(p - 4, &saved, 4);
    }
    // A size that runs past heap 1's end.
    {
        DEBUG_ResetForTest();
        const uint32_t saved = word(p - 4);
        const uint32_t header = (1024u << 4) | (saved & 0xFu);
        std::memcpy(p - 4, &header, 4);
        Mem_Delete(p);
        EXPECT_TRUE(logHas("Invalid pointer sent to Mem_Delete"));
        EXPECT_EQ(Used[BIGHEAP], 20);
        EXPECT_EQ(Used[SMALLHEAP], 0);
        std::memcpy(p - 4, &saved, 4);
    }
    Mem_Delete(p);
    EXPECT_EQ(Used[BIGHEAP], 0);
}

// A block given back is refused when it comes back to Mem_Delete, whether it lies
// alone in the free list, heads a free block it merged with, or lies inside the
// free block its lower neighbour grew into; the list and the counts stay as they
// were. (The sanitizer build's own blocks are reported instead, below.)
TEST_F(MemTest, ASecondDeleteOfABlockGivenBackIsRefused)
{
    struct Case {
        const char* what;
        int heap;
        // Given back before the block (-1, 1: the block below or above it), or none.
        int neighbour;
    };
    const Case cases[] = {
        {"alone", BIGHEAP, 0},
        {"merged into the free block below", BIGHEAP, -1},
        {"heading the free block above", BIGHEAP, 1},
        {"alone, small heap", SMALLHEAP, 0},
        {"merged into the free block below, small heap", SMALLHEAP, -1},
        {"heading the free block above, small heap", SMALLHEAP, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeHeaps(1024);
        char* blocks[4];
        for (char*& b : blocks)
            b = static_cast<char*>(Mem_New(20, c.heap, 1, nullptr));
        // The small heap hands its blocks out from the top down.
        const int below = c.heap == SMALLHEAP ? 2 : 0, above = c.heap == SMALLHEAP ? 0 : 2;
        char* p = blocks[1];
        if (c.neighbour != 0)
            Mem_Delete(blocks[c.neighbour < 0 ? below : above]);
        Mem_Delete(p);
        const std::vector<FreeBlock> list = freeList();
        const int used = Used[BIGHEAP];
        DEBUG_ResetForTest();

        Mem_Delete(p);
        EXPECT_TRUE(logHas("Invalid pointer sent to Mem_Delete"));
        EXPECT_EQ(freeList(), list);
        EXPECT_EQ(Used[BIGHEAP], used);
        expectSound(BIGHEAP);
        // The heap serves on as before.
        char* again = static_cast<char*>(Mem_New(20, c.heap, 1, nullptr));
        EXPECT_EQ(Used[BIGHEAP], used + 24);
        Mem_Delete(again);
        for (int i : {0, 2, 3})
            if (!(c.neighbour < 0 && i == below) && !(c.neighbour > 0 && i == above))
                Mem_Delete(blocks[i]);
        EXPECT_EQ(Used[BIGHEAP], 0);
        EXPECT_EQ(freeList(), (std::vector<FreeBlock>{{0, 1016}}));
    }
}

TEST_F(MemTest, SizesBeyondTwentyEightBitsFailAsOutOfMemory)
{
    makeHeaps(1024);
    for (unsigned size : {0x0FFFFFFFu, 0x10000000u, 0xFFFFFFFDu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(size);
        DEBUG_ResetForTest();
        EXPECT_EQ(Mem_New(size, BIGHEAP, 0, nullptr), nullptr);
        EXPECT_TRUE(logHas("size exceeds 28 bit range"));
        EXPECT_EQ(Used[BIGHEAP], 0);
        EXPECT_THROW(Mem_New(size, SMALLHEAP, 0, nullptr), ExitCalled);
        EXPECT_EQ(freeList(), (std::vector<FreeBlock>{{0, 1016}}));
    }
}

TEST_F(MemTest, CopyWordsThenBytesFromLowToHigh)
{
    for (int n : {-4, 0, 1, 3, 4, 7, 9, 16}) {
        SCOPED_TRACE(n);
        unsigned char src[24], dst[24];
        for (int i = 0; i < 24; i++) {
            src[i] = uint8_t(i + 1);
            dst[i] = 0xEE;
        }
        Mem_Copy(dst, src, n);
        for (int i = 0; i < 24; i++)
            EXPECT_EQ(dst[i], i < n ? src[i] : 0xEE) << i;
    }
    // A destination below an overlapping source reads each word before writing it,
    // so the result is the plain moved copy.
    for (int shift : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(shift);
        unsigned char buf[32], expected[32];
        for (int i = 0; i < 32; i++)
            buf[i] = expected[i] = uint8_t(i * 3 + 1);
        std::memmove(expected, expected + shift, 19);
        Mem_Copy(buf, buf + shift, 19);
        EXPECT_EQ(0, std::memcmp(buf, expected, 32));
    }
}

TEST_F(MemTest, GameBlockTakenDividedAndGivenBack)
{
    ASSERT_TRUE(Init_TakeGameBlock());
    char* block = GameMemoryBlock;
    EXPECT_TRUE(Init_TakeGameBlock());
    EXPECT_EQ(GameMemoryBlock, block) << "a second take keeps the block";
    NumSuspended = 3;
    NumAICalls = 7;
    Init_SetupHeaps(16);
    EXPECT_EQ(NumSuspended, 0);
    EXPECT_EQ(NumAICalls, 0);
    EXPECT_EQ(HeapDefs[SMALLHEAP].HBOT, block);
    EXPECT_EQ(HeapDefs[SMALLHEAP].HTOP, block + 16);
    EXPECT_EQ(HeapDefs[BIGHEAP].HBOT, block + 16);
    EXPECT_EQ(HeapDefs[BIGHEAP].HTOP, block + 4 * 1024 * 1024);
    EXPECT_EQ(Mem_GetFree(SMALLHEAP), 16);
    EXPECT_EQ(Mem_GetFree(BIGHEAP), 4194288);
    EXPECT_TRUE(logHas("Heap sizes: Heap 0: 16 bytes, Heap 1: 4194288 bytes, \n"));

    // Threshold 4194288 * 98 / 100 = 4110402; used bytes move in steps of 4.
    void* p = Mem_New(4110396, BIGHEAP, 1, nullptr); // uses 4110400
    EXPECT_FALSE(LowMemory);
    void* q = Mem_New(1, SMALLHEAP, 1, nullptr); // + 12
    EXPECT_TRUE(LowMemory);
    Mem_Delete(q);
    Mem_Delete(p);
    EXPECT_FALSE(LowMemory);

    void* stale = Mem_New(13, BIGHEAP, 1, nullptr);
    Init_ReleaseGameBlock();
    EXPECT_EQ(GameMemoryBlock, nullptr);
    EXPECT_EQ(HeapDefs[BIGHEAP].HBOT, nullptr);
    DEBUG_ResetForTest();
    Mem_Delete(stale); // refused without reading the freed block
    EXPECT_TRUE(logHas("Invalid pointer sent to Mem_Delete"));
    Init_ReleaseGameBlock(); // a second release (close request after the end) is harmless
}

TEST_F(MemTest, InspectorShowsNothingWithoutItsButtons)
{
    makeHeaps(1024);
    Mem_InspectorSample(10000);
    EXPECT_EQ(Mem_InspectorShow(), 0);
    EXPECT_EQ(Mem_SuperDebugUsage(), 0);
}

// ---- Class allocation ----

int gDestroyed;

struct Probe : CClass {
    int a;
    void* pointer;
    short b[5];
    Probe() {} // leaves every member as the allocator gave it
    ~Probe() override { gDestroyed++; }
};

template <int N>
struct Sized : CClass {
    void* pointer;
    char pad[N];
};

TEST_F(MemTest, ClassObjectsStartZeroedAtTheTopOfHeapOne)
{
    makeHeaps(1024);
    // Leave dirty memory where the object will go.
    void* dirt = Mem_New(200, SMALLHEAP, 1, nullptr);
    std::memset(dirt, 0xAB, 200);
    Mem_Delete(dirt);

    gDestroyed = 0;
    Probe* probe = new Probe;
    EXPECT_EQ(probe->a, 0);
    EXPECT_EQ(probe->pointer, nullptr);
    for (short s : probe->b)
        EXPECT_EQ(s, 0);
    EXPECT_GT(off(probe), 900u) << "class objects come from the top";
    // Asked for 4 bytes more than the object; the block takes its data size + 4.
    EXPECT_EQ(Used[BIGHEAP], int(sizeof(Probe) + 4 + 3) / 4 * 4 + 4);
    CClass* base = probe;
    delete base;
    EXPECT_EQ(gDestroyed, 1);
    EXPECT_EQ(Used[BIGHEAP], 0);
    EXPECT_EQ(freeList(), (std::vector<FreeBlock>{{0, 1016}}));
}

TEST_F(MemTest, ClassObjectsAreEightByteAlignedWhateverTheBlockParity)
{
    makeHeaps(4096);
    std::vector<CClass*> objects;
    // Sizes that alternate the parity of the block addresses below them.
    for (int round = 0; round < 3; round++) {
        objects.push_back(new Sized<1>);
        objects.push_back(new Sized<4>);
        objects.push_back(new Sized<12>);
        objects.push_back(new Sized<20>);
        Mem_New(round * 4 + 1, SMALLHEAP, 1, nullptr); // moves the top down by 12, 12, 16
    }
    int padded = 0;
    for (CClass* o : objects) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(o) % 8, 0u);
        // The word before is the block header (heap 1) or the skipped word, whose
        // heap bits read as invalid.
        padded += (word(reinterpret_cast<char*>(o) - 4) & 0xF) == 0xF;
    }
    EXPECT_GT(padded, 0);
    EXPECT_LT(padded, int(objects.size()));
    // Freed in a mixed order, every object gives its whole block back.
    const int usedBefore = Used[BIGHEAP];
    for (size_t i = 0; i < objects.size(); i += 2)
        delete objects[i];
    for (size_t i = 1; i < objects.size(); i += 2)
        delete objects[i];
    EXPECT_EQ(Used[BIGHEAP], 12 + 12 + 16);
    EXPECT_LT(Used[BIGHEAP], usedBefore);
    expectSound(BIGHEAP);
}

TEST_F(MemTest, ClassAllocationFailureStops)
{
    makeHeaps(64);
    EXPECT_THROW(new Sized<200>, ExitCalled);
}

// ---- What the sanitizer build sees ----

// Under the sanitizers every block the heaps hand out from their free lists is
// the system allocator's, of the block's data length, so an access just past or
// before one, or after its delete, is reported where it happens. Not covered
// here nor seen: the bytes the arena adds when it rounds a request up (13 bytes
// give a block of 16), and blocks placed at an address of the arena.
TEST_F(MemTest, TheSanitizerReportsAccessesPastBeforeAndAfterEveryBlock)
{
    if (!kMemHeapVisible)
        GTEST_SKIP() << "only the sanitizer build hands out guarded blocks";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Access {
        const char* name;
        const char* report;
        void (*run)(volatile char* p, int bytes);
    };
    const Access accesses[] = {
        {"read just past", "heap-buffer-overflow", [](volatile char* p, int bytes) { (void)p[bytes]; }},
        {"write just past", "heap-buffer-overflow", [](volatile char* p, int bytes) { p[bytes] = 1; }},
        {"read just before", "heap-buffer-overflow", [](volatile char* p, int) { (void)p[-1]; }},
        {"write just before", "heap-buffer-overflow", [](volatile char* p, int) { p[-1] = 1; }},
        {"read after the delete", "heap-use-after-free",
         [](volatile char* p, int) {
             Mem_Delete(const_cast<char*>(p));
             (void)p[0];
         }},
        {"write after the delete", "heap-use-after-free",
         [](volatile char* p, int bytes) {
             Mem_Delete(const_cast<char*>(p));
             p[bytes - 1] = 1;
         }},
        // A tail of 8 bytes or less stays with the block (13 bytes); a longer
        // one is past it now.
        {"read past a shrunk block", "use-after-poison|heap-buffer-overflow",
         [](volatile char* p, int) {
             Mem_Shrink(const_cast<char*>(p), 8);
             (void)p[Mem_GetBlockSize(const_cast<char*>(p))];
         }},
    };
    for (int heap : {SMALLHEAP, BIGHEAP}) {
        for (unsigned size : {100u, 13u}) {
            for (const Access& a : accesses) {
                SCOPED_TRACE(::testing::Message() << a.name << ", heap " << heap << ", " << size << " bytes");
                EXPECT_DEATH(
                    {
                        makeHeaps(1024, false);
                        auto* p = static_cast<char*>(Mem_New(size, heap, 1, nullptr));
                        const int bytes = Mem_GetBlockSize(p);
                        // The whole data area is the block's own.
                        for (int i = 0; i < bytes; i++)
                            p[i] = char(i);
                        a.run(p, bytes);
                    },
                    a.report);
            }
        }
    }
}

// The heap's own calls on a block given back go to the sanitizer too: a second
// delete stops with its double-free report, the size or a shrink of the block with
// its use-after-free report, in either heap. (A block placed at an address of the
// arena is not the sanitizer's: a second delete of one is refused as in the arena.)
TEST_F(MemTest, TheSanitizerReportsTheHeapsOwnCallsOnABlockGivenBack)
{
    if (!kMemHeapVisible)
        GTEST_SKIP() << "only the sanitizer build hands out guarded blocks";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Call {
        const char* name;
        const char* report;
        void (*run)(void* p);
    };
    const Call calls[] = {
        {"a second delete", "attempting double-free", [](void* p) { Mem_Delete(p); }},
        {"the block's size", "heap-use-after-free", [](void* p) { (void)Mem_GetBlockSize(p); }},
        {"a shrink", "heap-use-after-free", [](void* p) { Mem_Shrink(p, 8); }},
    };
    for (int heap : {SMALLHEAP, BIGHEAP}) {
        for (const Call& c : calls) {
            SCOPED_TRACE(::testing::Message() << c.name << ", heap " << heap);
            EXPECT_DEATH(
                {
                    makeHeaps(1024, false);
                    void* p = Mem_New(100, heap, 1, nullptr);
                    Mem_Delete(p);
                    c.run(p);
                },
                c.report);
        }
    }
    makeHeaps(1024, false);
    void* placed = Mem_New(20, BIGHEAP, 1, HeapDefs[BIGHEAP].HBOT + 32);
    Mem_Delete(placed);
    DEBUG_ResetForTest();
    Mem_Delete(placed);
    EXPECT_TRUE(logHas("Invalid pointer sent to Mem_Delete"));
    EXPECT_EQ(Used[BIGHEAP], 0);
    EXPECT_EQ(freeList(), (std::vector<FreeBlock>{{0, 1016}}));
}

// The same requests, served from the arena and handed out from the system
// allocator, count, place, refuse and stop alike: the arena still decides.
TEST_F(MemTest, GuardedBlocksAreCountedAndPlacedAsTheArenaPlacesThem)
{
    if (!kMemHeapVisible)
        GTEST_SKIP() << "only the sanitizer build hands out guarded blocks";
    struct Step {
        uint32_t offset;
        int blockSize, used, free;
        bool low;
        bool operator==(const Step&) const = default;
    };
    auto run = [&](bool arena) {
        makeHeaps(4096, arena);
        std::vector<Step> steps;
        std::vector<char*> live;
        auto note = [&](char* p) {
            steps.push_back({p ? Mem_ArenaOffset(p) : ~0u, p ? Mem_GetBlockSize(p) : -1, Used[BIGHEAP],
                             Mem_GetFree(BIGHEAP), LowMemory});
        };
        std::mt19937 rng(7);
        for (int step = 0; step < 400; step++) {
            const int op = int(rng() % 8);
            if (op < 5) {
                const unsigned size = 1 + rng() % (op == 0 ? 64 : 300);
                char* p = nullptr;
                try {
                    p = static_cast<char*>(Mem_New(size, op == 0 ? SMALLHEAP : BIGHEAP, 0, nullptr));
                } catch (const ExitCalled&) {
                    // A small-heap request that does not fit stops the game.
                }
                note(p);
                if (p) {
                    // Every data word but the first is filled.
                    for (int w = 1; w < Mem_GetBlockSize(p) / 4; w++)
                        EXPECT_EQ(word(p + 4 * w), 0x33333333u) << step;
                    live.push_back(p);
                }
            } else if (op < 7 && !live.empty()) {
                const size_t i = rng() % live.size();
                Mem_Delete(live[i]);
                live.erase(live.begin() + long(i));
                note(nullptr);
            } else if (!live.empty()) {
                char* p = live[rng() % live.size()];
                Mem_Shrink(p, unsigned(Mem_GetBlockSize(p) / 2) & ~3u);
                note(p);
            }
        }
        for (char* p : live)
            Mem_Delete(p);
        // Low memory: one block of nearly the whole heap.
        char* most = static_cast<char*>(Mem_New(4096 - 48, BIGHEAP, 1, nullptr));
        note(most);
        EXPECT_TRUE(LowMemory);
        Mem_Delete(most);
        note(nullptr);
        // A block placed at an address of the arena, then the stop of a request
        // that cannot fit.
        char* placed = static_cast<char*>(Mem_New(20, BIGHEAP, 1, HeapDefs[BIGHEAP].HBOT + 32));
        EXPECT_EQ(placed, HeapDefs[BIGHEAP].HBOT + 32);
        note(placed);
        Mem_Delete(placed);
        note(nullptr);
        EXPECT_THROW(Mem_New(5000, BIGHEAP, 1, nullptr), ExitCalled);
        EXPECT_EQ(Mem_New(5000, BIGHEAP, 0, nullptr), nullptr);
        EXPECT_EQ(freeList(), (std::vector<FreeBlock>{{0, 4096 - 8}}));
        return steps;
    };
    const std::vector<Step> arena = run(true);
    const std::vector<Step> guarded = run(false);
    ASSERT_EQ(arena.size(), guarded.size());
    for (size_t i = 0; i < arena.size(); i++)
        EXPECT_TRUE(arena[i] == guarded[i])
            << "step " << i << ": offset " << arena[i].offset << " / " << guarded[i].offset << ", used "
            << arena[i].used << " / " << guarded[i].used;
    EXPECT_TRUE(std::any_of(arena.begin(), arena.end(), [](const Step& s) { return s.offset == ~0u; }))
        << "the workload should meet a refusal";

    // The blocks handed out lie outside the arena, where the sanitizer guards them.
    makeHeaps(1024, false);
    auto* p = static_cast<char*>(Mem_New(13, BIGHEAP, 1, nullptr));
    EXPECT_TRUE(p < HeapDefs[SMALLHEAP].HBOT || p >= HeapDefs[BIGHEAP].HTOP);
    EXPECT_EQ(Mem_ArenaOffset(p), 16u + 4u);
}

} // namespace
