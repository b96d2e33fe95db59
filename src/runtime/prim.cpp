/*
 * Turns record addresses into 32-bit links and back through a table of registered memory blocks,
 * and builds and walks linked lists on top of that. A block must be registered before its records
 * can be linked, since addPrim, the table clearing and the walk all go through Prim_LinkOf or
 * Prim_Resolve. Prim_TakeRecord only carves bytes from the current buffer; the caller fills the
 * record and links it.
 */
#include "runtime/prim.h"

#include "runtime/debug.h"
#include "platform/reset.h"

SPrimState gPrim;

char*& PolyBufferNext = gPrim.PolyBufferNext;
char*& PolyBufferEnd = gPrim.PolyBufferEnd;

namespace {

// A link is the block number in the top 6 bits and the byte offset inside the
// block in the low 26.
constexpr int kBlockBits = 6;
constexpr int kOffsetBits = 32 - kBlockBits;
constexpr uint32_t kOffsetMask = (1u << kOffsetBits) - 1;
// Gives 63, the highest block number that fits in 6 bits.
constexpr int kMaxBlocks = (1 << kBlockBits) - 1;

struct Block {
    uintptr_t base;
    uint32_t size; // 0 = free
};

struct State {
    Block blocks[kMaxBlocks + 1] = {}; // [0] unused: link 0 is the list end
    int lastHit = 0;
};
State gState;

bool holds(const Block& b, uintptr_t p)
{
    // Testing p >= b.base first keeps the subtraction from wrapping. Registration refuses sizes
    // below 8, so size - 8 cannot wrap either, and a whole P_TAG fits at p.
    return b.size != 0 && p >= b.base && p - b.base <= uintptr_t(b.size) - sizeof(P_TAG);
}

} // namespace

int Prim_RegisterBlock(void* base, uint32_t size)
{
    const uintptr_t b = reinterpret_cast<uintptr_t>(base);
    if (!base || size < sizeof(P_TAG) || size > (1u << kOffsetBits)) {
        ASSERT_HERE(false, "Bad primitive link block %p size %u", base, size);
        return 0;
    }
    int freeId = 0;
    // The scan continues past the first free slot, because a later slot may already hold this base
    // and must be updated in place.
    for (int id = 1; id <= kMaxBlocks; ++id) {
        if (gState.blocks[id].size != 0 && gState.blocks[id].base == b) {
            gState.blocks[id].size = size;
            return id;
        }
        if (gState.blocks[id].size == 0 && freeId == 0)
            freeId = id;
    }
    if (freeId == 0) {
        ASSERT_HERE(false, "Too many primitive link blocks");
        return 0;
    }
    gState.blocks[freeId] = Block{b, size};
    return freeId;
}

void Prim_UnregisterBlock(void* base)
{
    const uintptr_t b = reinterpret_cast<uintptr_t>(base);
    for (int id = 1; id <= kMaxBlocks; ++id)
        if (gState.blocks[id].size != 0 && gState.blocks[id].base == b)
            gState.blocks[id] = Block{0, 0};
}

uint32_t Prim_LinkOf(const void* record)
{
    if (!record)
        return 0;
    const uintptr_t p = reinterpret_cast<uintptr_t>(record);
    // Tries the block of the previous hit before searching. At start this is block 0, whose size
    // stays 0, so it never matches; an unregistered block fails the same way.
    if (!holds(gState.blocks[gState.lastHit], p)) {
        int found = 0;
        for (int id = 1; id <= kMaxBlocks && !found; ++id)
            if (holds(gState.blocks[id], p))
                found = id;
        if (!found)
            return 0;
        gState.lastHit = found;
    }
    // Offset 0x100 in block 2 gives 2 << 26 | 0x100 = 0x08000100.
    return uint32_t(gState.lastHit) << kOffsetBits | uint32_t(p - gState.blocks[gState.lastHit].base);
}

P_TAG* Prim_Resolve(uint32_t link)
{
    const uint32_t id = link >> kOffsetBits;
    const uint32_t offset = link & kOffsetMask;
    if (id == 0)
        return nullptr;
    const Block& b = gState.blocks[id];
    if (b.size == 0 || offset > b.size - sizeof(P_TAG))
        return nullptr;
    return reinterpret_cast<P_TAG*>(b.base + offset);
}

bool addPrim(void* entry, void* record)
{
    const uint32_t link = Prim_LinkOf(record);
    if (link == 0) {
        ASSERT_HERE(false, "Primitive outside the link blocks");
        return false;
    }
    auto* e = static_cast<P_TAG*>(entry);
    // The record must take over the old head before the entry points to it, or the rest of the
    // list is lost.
    static_cast<P_TAG*>(record)->link = e->link;
    e->link = link;
    return true;
}

namespace {

// Zeroes the table and returns the link of entry 0, or 0 when the table does
// not lie in one block.
uint32_t prepareTable(P_TAG* ot, int n)
{
    if (!ot || n <= 0)
        return 0;
    std::memset(ot, 0, sizeof(P_TAG) * size_t(n));
    const uint32_t first = Prim_LinkOf(ot);
    // With n = 4 the last entry's link must be first + 24; a different block number or offset
    // breaks the equality.
    if (first == 0 || Prim_LinkOf(ot + (n - 1)) != first + uint32_t(n - 1) * sizeof(P_TAG)) {
        ASSERT_HERE(false, "Ordering table outside the link blocks");
        return 0;
    }
    return first;
}

} // namespace

void D3DPOLY_ClearOTag(P_TAG* ot, int n)
{
    const uint32_t first = prepareTable(ot, n);
    if (first == 0)
        return;
    // For n = 3 the links become first + 8, first + 16 and 0, the last left by the zeroing.
    for (int i = 0; i + 1 < n; ++i)
        ot[i].link = first + uint32_t(i + 1) * sizeof(P_TAG);
}

void D3DPOLY_ClearOTagR(P_TAG* ot, int n)
{
    const uint32_t first = prepareTable(ot, n);
    if (first == 0)
        return;
    for (int i = 1; i < n; ++i)
        ot[i].link = first + uint32_t(i - 1) * sizeof(P_TAG);
}

void Prim_WalkOT(P_TAG* start, void (*visit)(void* record, void* context), void* context)
{
    // The link is read after visit returns, so a visitor that changes it redirects the walk.
    for (P_TAG* p = start; p; p = Prim_Resolve(p->link))
        if (Prim_CommandWord(p) != 0)
            visit(p, context);
}

void* Prim_TakeRecord(unsigned size)
{
    if (!PolyBufferNext || !PolyBufferEnd || PolyBufferEnd < PolyBufferNext ||
        size > size_t(PolyBufferEnd - PolyBufferNext))
        return nullptr;
    void* p = PolyBufferNext;
    PolyBufferNext += size;
    return p;
}

void Prim_ResetForTest()
{
    gPrim = {};
    gState = {};
}
CORVEL_RESET("prim", 300, Prim_ResetForTest)
