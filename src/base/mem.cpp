#include "base/mem.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>
#if CORVEL_HEAP_VISIBLE
#include <sanitizer/asan_interface.h>
#endif

#include "runtime/debug.h"
#include "runtime/sysexit.h"
#include "pc/d3dscreen.h"
#include "pc/pad.h"
#include "platform/reset.h"

SMemState gMem;

SHeapDef (&HeapDefs)[kMemHeapCount] = gMem.HeapDefs;
SBlockHeader* (&FirstFreeBlock)[kMemHeapCount] = gMem.FirstFreeBlock;
int (&Used)[kMemHeapCount] = gMem.Used;
bool& LowMemory = gMem.LowMemory;

// Records the check's site only when it fails: the checks sit on every
// allocation, and a failed check logs the same either way.
#define MEM_CHECK(cond, ...)                 \
    do {                                     \
        if (!(cond))                         \
            ASSERT_HERE(false, __VA_ARGS__); \
    } while (0)

namespace {

constexpr uint32_t kFillWord = 0x33333333u;
// The largest Size the 28-bit field holds; requests of this many bytes never fit.
constexpr uint64_t kSizeFieldLimit = 0x0FFFFFFFu;
// Any word whose low four bits read as heap -1.
constexpr uint32_t kAlignPadMarker = 0xA1A1A1AFu;

// What only this file reads.
struct State {
    int64_t lowMemoryThreshold = 0;
    // The memory picture being sampled.
    uint8_t picture[kMemPictureBytes] = {};
    int pictureCursor = 0;
    uint32_t samplePosition = 0; // 8.8 fixed-point offset into heap 1
    // The sanitizer build's blocks: each pointer handed out, to the data of the
    // arena block that counts for it (itself for a block placed in the arena).
    std::unordered_map<const void*, char*> granted;
    bool fromArena = !kMemHeapVisible;
};
State gState;

char* at(const SBlockHeader* b) { return reinterpret_cast<char*>(const_cast<SBlockHeader*>(b)); }
SBlockHeader* blockAt(char* p) { return reinterpret_cast<SBlockHeader*>(p); }
uintptr_t addrOf(const void* p) { return reinterpret_cast<uintptr_t>(p); }
char* endOf(const SBlockHeader* b) { return at(b) + b->Size() + 8; }

// Game-side heap index: 0 stays 0, every other index means heap 1.
int listOf(int heap) { return heap == SMALLHEAP ? SMALLHEAP : BIGHEAP; }

void setNext(int heap, SBlockHeader* b, const SBlockHeader* next)
{
    b->Next = next ? uint32_t(at(next) - HeapDefs[heap].HBOT) : 0u;
}

// Offsets within the game's block, as the placement log shows them.
uint32_t logAddr(const void* p)
{
    uintptr_t base = addrOf(HeapDefs[0].HBOT);
    if (HeapDefs[1].HBOT && (base == 0 || addrOf(HeapDefs[1].HBOT) < base))
        base = addrOf(HeapDefs[1].HBOT);
    return uint32_t(addrOf(p) - base);
}

void updateLowMemory() { LowMemory = Used[BIGHEAP] >= gState.lowMemoryThreshold; }

void fillData(SBlockHeader* b, uint64_t c)
{
    // The first data word (where Next lived) is left as it was.
    std::memset(at(b) + 8, 0x33, size_t(c));
    static_assert(kFillWord == 0x33333333u);
}

// Where a block goes in its heap's address-ordered free list: after `prev`
// (null: at the head) and before `next`. False when the block overlaps a free
// block, as one given back already does (freed alone or merged into a neighbour).
bool findSlot(int heap, const SBlockHeader* b, SBlockHeader*& prev, SBlockHeader*& next)
{
    prev = nullptr;
    next = FirstFreeBlock[heap];
    while (next && at(next) < at(b)) {
        prev = next;
        next = Mem_NextFreeBlock(heap, next);
    }
    return !(prev && endOf(prev) > at(b)) && !(next && endOf(b) > at(next));
}

// Links a free block between `prev` and `next` (its place from findSlot), merging
// it with a free neighbour on either side.
void linkFree(int heap, SBlockHeader* b, SBlockHeader* prev, SBlockHeader* next)
{
    if (prev && endOf(prev) == at(b)) {
        if (next && endOf(b) == at(next)) {
            prev->Next = next->Next;
            prev->SetSize(prev->Size() + b->Size() + next->Size() + 16);
        } else {
            prev->SetSize(prev->Size() + b->Size() + 8);
        }
        return;
    }
    if (prev)
        setNext(heap, prev, b);
    else
        FirstFreeBlock[heap] = b;
    if (next && endOf(b) == at(next)) {
        b->Next = next->Next;
        b->SetSize(b->Size() + next->Size() + 8);
    } else {
        setNext(heap, b, next);
    }
}

// Inserts a block just cut from a free or allocated one into its heap's list.
void insertFree(int heap, SBlockHeader* b)
{
    SBlockHeader* prev;
    SBlockHeader* next;
    findSlot(heap, b, prev, next);
    linkFree(heap, b, prev, next);
}

void unlink(int heap, SBlockHeader* prev, SBlockHeader* b)
{
    if (prev)
        prev->Next = b->Next;
    else
        FirstFreeBlock[heap] = Mem_NextFreeBlock(heap, b);
}

[[noreturn]] void outOfMemoryStop()
{
    D3D_ShutDown(true);
    Sys_Fatal(kMemOutOfMemoryExitCode, "the game ran out of memory", nullptr);
}

void* failAllocation(bool fatal, bool logFailure)
{
    if (fatal) {
        if (logFailure)
            MEM_CHECK(false, "\n  Failed trying to allocate\n");
        outOfMemoryStop();
    }
    return nullptr;
}

void* allocBottom(uint64_t c, bool fatal)
{
    SBlockHeader* prev = nullptr;
    SBlockHeader* f = FirstFreeBlock[BIGHEAP];
    while (f && f->Size() < c) {
        prev = f;
        f = Mem_NextFreeBlock(BIGHEAP, f);
    }
    if (!f)
        return failAllocation(fatal, true);
    unlink(BIGHEAP, prev, f);
    if (f->Size() > c + 8) {
        SBlockHeader* rest = blockAt(at(f) + c + 8);
        rest->Set(uint32_t(f->Size() - c - 8), BIGHEAP);
        f->SetSize(uint32_t(c));
        insertFree(BIGHEAP, rest);
    }
    f->SetParentHeap(BIGHEAP);
    Used[BIGHEAP] += int(f->Size() + 8);
    fillData(f, c);
    updateLowMemory();
    return at(f) + 4;
}

void* allocTop(uint64_t c)
{
    SBlockHeader* best = nullptr;
    SBlockHeader* bestPrev = nullptr;
    SBlockHeader* prev = nullptr;
    for (SBlockHeader* f = FirstFreeBlock[BIGHEAP]; f; prev = f, f = Mem_NextFreeBlock(BIGHEAP, f)) {
        if (f->Size() >= c) {
            best = f;
            bestPrev = prev;
        }
    }
    if (!best)
        outOfMemoryStop();
    SBlockHeader* b;
    if (best->Size() > c + 8) {
        best->SetSize(uint32_t(best->Size() - c - 8));
        b = blockAt(endOf(best));
        b->Set(uint32_t(c), BIGHEAP);
    } else {
        unlink(BIGHEAP, bestPrev, best);
        b = best;
        b->SetParentHeap(BIGHEAP);
    }
    Used[BIGHEAP] += int(b->Size() + 8);
    updateLowMemory();
    fillData(b, c);
    return at(b) + 4;
}

void* allocPlaced(int heap, uint64_t c, unsigned size, void* placement, bool fatal)
{
    const uintptr_t header = addrOf(placement) - 4;
    const uintptr_t newEnd = header + uintptr_t(c) + 8;
    SBlockHeader* f = FirstFreeBlock[heap];
    while (f && addrOf(endOf(f)) <= newEnd)
        f = Mem_NextFreeBlock(heap, f);
    if (f) {
        DEBUG_printf("Placement Mem_New: found pblock for placement new @ %u.  blockaddr %u, size %u \n",
                     logAddr(placement), logAddr(f), unsigned(f->Size()));
    }
    // Blocks stay on 4-byte boundaries; a placement off them would break every
    // size rule after it.
    const bool valid = f && header % 4 == 0 && header >= addrOf(f) + 8 && addrOf(endOf(f)) - newEnd > 8;
    if (!valid) {
        MEM_CHECK(false, "unhandled placement new case");
        return failAllocation(fatal, heap == BIGHEAP);
    }
    DEBUG_printf("Placement Mem_New: pblock valid \n");
    DEBUG_printf("Placement Mem_New: - \n");
    DEBUG_printf("    pBlock    %u  %d  %d\n", logAddr(f), 8, int(f->Size()));

    char* fEnd = endOf(f);
    SBlockHeader* b = blockAt(reinterpret_cast<char*>(header));
    SBlockHeader* after = blockAt(reinterpret_cast<char*>(newEnd));
    f->Set(uint32_t(header - addrOf(f) - 8), heap);
    b->Set(uint32_t(c), heap);
    after->Set(uint32_t(addrOf(fEnd) - newEnd - 8), heap);
    DEBUG_printf("    BlockA    %u  %d  %d\n", logAddr(f), 8, int(f->Size()));
    DEBUG_printf("    BlockNew  %u  %d  %d  %d\n", logAddr(b), 8, int(b->Size()), int(size));
    DEBUG_printf("    BlockB    %u  %d  %d\n", logAddr(after), 8, int(after->Size()));
    insertFree(heap, after);
    Used[heap] += int(c + 8);
    fillData(b, c);
    if (heap == BIGHEAP)
        updateLowMemory();
    return placement;
}

// The block of a pointer handed out by Mem_New, or null when the pointer does not
// lie on a block boundary inside either heap (its header would be foreign memory).
SBlockHeader* blockOf(const void* p)
{
    const uintptr_t a = addrOf(p);
    if (a % 4 != 0)
        return nullptr;
    for (const SHeapDef& h : HeapDefs) {
        if (h.HBOT && a >= addrOf(h.HBOT) + 4 && a < addrOf(h.HTOP))
            return blockAt(reinterpret_cast<char*>(a - 4));
    }
    return nullptr;
}

bool insideHeap(int heap, const SBlockHeader* b)
{
    const SHeapDef& h = HeapDefs[heap];
    return h.HBOT && at(b) >= h.HBOT && endOf(b) <= h.HTOP;
}

// Whether the blocks handed out are the system allocator's (see mem.h).
bool visible()
{
    if constexpr (kMemHeapVisible)
        return !gState.fromArena;
    else
        return false;
}

// The arena data standing for a pointer handed out: the pointer itself where the
// arena's addresses are handed out; else its record, null for a pointer never
// handed out or already given back.
char* arenaData(const void* p)
{
    if (!visible())
        return static_cast<char*>(const_cast<void*>(p));
    const auto it = gState.granted.find(p);
    return it == gState.granted.end() ? nullptr : it->second;
}

// Hands a block the arena just laid out to its caller. The system block is as
// long as the arena block's data and starts with the same bytes (the fill, and
// the first word as the arena left it).
void* grant(char* data)
{
    if (!data || !visible())
        return data;
    const size_t bytes = size_t(blockAt(data - 4)->Size()) + 4;
    void* s = std::malloc(bytes);
    if (!s)
        outOfMemoryStop();
    std::memcpy(s, data, bytes);
    gState.granted.emplace(s, data);
    return s;
}

// A block placed at an address of the arena is handed out there.
void* grantInPlace(char* data)
{
    if (data && visible())
        gState.granted.emplace(data, data);
    return data;
}

void giveBack(void* p, const char* data)
{
    if (!visible())
        return;
    gState.granted.erase(p);
    if (p != data)
        std::free(p);
}

void giveAllBack()
{
    for (const auto& [p, data] : gState.granted)
        if (p != data)
            std::free(const_cast<void*>(p));
    gState.granted.clear();
}

void poisonTail([[maybe_unused]] char* p, [[maybe_unused]] const char* data, [[maybe_unused]] size_t from,
                [[maybe_unused]] size_t to)
{
#if CORVEL_HEAP_VISIBLE
    if (visible() && p != data)
        ASAN_POISON_MEMORY_REGION(p + from, to - from);
#endif
}

// A pointer the sanitizer build's map does not know is handed to the sanitizer's
// own check when the sanitizer holds its first byte poisoned, as it holds a block
// given back (or a guard zone): a delete frees it again, which it reports as a
// double free; the other calls read it, which it reports as a use after the
// free. A pointer it does not hold poisoned (foreign memory, the inside of a live
// block, an arena address) is left to the heap's own checks. With no heaps, what
// they handed out went with them, and the call is refused as in the arena.
void reportIfGivenBack([[maybe_unused]] void* p, [[maybe_unused]] bool deleting)
{
#if CORVEL_HEAP_VISIBLE
    if (!visible() || !p || !HeapDefs[BIGHEAP].HBOT || !__asan_address_is_poisoned(p))
        return;
    if (deleting)
        std::free(p);
    else
        (void)*static_cast<volatile char*>(p);
#endif
}

} // namespace

SBlockHeader* Mem_NextFreeBlock(int heap, const SBlockHeader* block)
{
    return block->Next ? blockAt(HeapDefs[heap].HBOT + block->Next) : nullptr;
}

void Mem_Init()
{
    giveAllBack();
    DEBUG_printf("Heap sizes: ");
    for (int h = 0; h < kMemHeapCount; h++) {
        SHeapDef& def = HeapDefs[h];
        FirstFreeBlock[h] = nullptr;
        Used[h] = 0;
        // The Size field holds 28 bits; a heap beyond that cannot be described.
        const bool good =
            def.HBOT && def.HTOP && def.HBOT + 8 < def.HTOP && uint64_t(def.HTOP - def.HBOT - 8) <= kSizeFieldLimit;
        MEM_CHECK(good, "Bad values for HEAPBOT and HEAPTOP");
        if (!good)
            continue;
        SBlockHeader* b = blockAt(def.HBOT);
        b->Set(uint32_t(def.HTOP - def.HBOT - 8), h);
        b->Next = 0;
        FirstFreeBlock[h] = b;
        DEBUG_printf("Heap %d: %ld bytes, ", h, long(def.HTOP - def.HBOT));
    }
    DEBUG_printf("\n");
    const SHeapDef& big = HeapDefs[BIGHEAP];
    gState.lowMemoryThreshold = big.HBOT ? int64_t(big.HTOP - big.HBOT) * 98 / 100 : 0;
    updateLowMemory();
}

void* Mem_New(unsigned size, int heap, int fatal, void* placement)
{
    MEM_CHECK(size != 0, "Zero size sent to Mem_New");
    MEM_CHECK(size < kSizeFieldLimit, "size exceeds 28 bit range");
    // In 64 bits so that sizes near 4 GB cannot wrap to a small request.
    const uint64_t data = size <= 4 ? 8 : (uint64_t(size) + 3) & ~uint64_t(3);
    const uint64_t c = data - 4;
    if (placement)
        return grantInPlace(static_cast<char*>(allocPlaced(listOf(heap), c, size, placement, fatal != 0)));
    if (heap == SMALLHEAP)
        return grant(static_cast<char*>(allocTop(c)));
    return grant(static_cast<char*>(allocBottom(c, fatal != 0)));
}

void Mem_Delete(void* p)
{
    MEM_CHECK(p != nullptr, "NULL pointer sent to Mem_Delete");
    if (!p)
        return;
    char* data = arenaData(p);
    if (!data)
        reportIfGivenBack(p, true);
    SBlockHeader* b = blockOf(data);
    const int heap = b ? b->ParentHeap() : -1;
    // A block that overlaps a free block was given back already: linking it
    // again would tie the free list into a loop and count its bytes twice.
    SBlockHeader* prev = nullptr;
    SBlockHeader* next = nullptr;
    if ((heap != SMALLHEAP && heap != BIGHEAP) || !insideHeap(heap, b) || !findSlot(heap, b, prev, next)) {
        MEM_CHECK(false, "Invalid pointer sent to Mem_Delete");
        return;
    }
    Used[heap] -= int(b->Size() + 8);
    linkFree(heap, b, prev, next);
    if (heap == BIGHEAP)
        updateLowMemory();
    giveBack(p, data);
}

void Mem_Shrink(void* p, unsigned newSize)
{
    char* data = arenaData(p);
    if (!data)
        reportIfGivenBack(p, false);
    SBlockHeader* b = blockOf(data);
    const int64_t c = int64_t(newSize <= 4 ? 8 : newSize) - 4;
    const int64_t size = b ? int64_t(b->Size()) : 0;
    const int heap = b ? b->ParentHeap() : -1;
    const bool heapOk = (heap == SMALLHEAP || heap == BIGHEAP) && insideHeap(heap, b);
    MEM_CHECK(c <= size, "Illegal newsize %d sent to Mem_Shrink", int(newSize));
    MEM_CHECK(c % 4 == 0, "newsize %d not lword aligned", int(newSize));
    MEM_CHECK(heapOk, "Corrupt block header, parent heap (%d) out of range", heap);
    // After a failed check the block is left alone: cutting it would put a free
    // block off the 4-byte grid, beyond the block, or into a list that is not there.
    if (c > size || c % 4 != 0 || !heapOk)
        return;
    if (c < size - 8) {
        SBlockHeader* tail = blockAt(at(b) + 8 + c);
        tail->Set(uint32_t(size - 8 - c), heap);
        Used[heap] -= int(size - c);
        b->SetSize(uint32_t(c));
        insertFree(heap, tail);
        if (heap == BIGHEAP)
            updateLowMemory();
        // The tail is past the block now, as it is in the arena.
        poisonTail(static_cast<char*>(p), data, size_t(c) + 4, size_t(size) + 4);
    }
}

int Mem_GetBlockSize(void* p)
{
    char* data = arenaData(p);
    if (!data)
        reportIfGivenBack(p, false);
    SBlockHeader* b = blockOf(data);
    const int heap = b ? b->ParentHeap() : -1;
    MEM_CHECK(heap == SMALLHEAP || heap == BIGHEAP, "Invalid pointer sent to Mem_GetBlockSize");
    return b ? int(b->Size() + 4) : 0;
}

int Mem_GetFree(char heap)
{
    if (heap != SMALLHEAP && heap != BIGHEAP)
        return 0;
    const SHeapDef& def = HeapDefs[int(heap)];
    return int(def.HTOP - def.HBOT) - Used[int(heap)];
}

void Mem_Copy(void* dst, void* src, int n)
{
    if (n <= 0)
        return;
    auto* d = static_cast<unsigned char*>(dst);
    auto* s = static_cast<const unsigned char*>(src);
    // Word by word, each read before it is written, so a destination below the
    // source may overlap it.
    for (int i = 0; i < n / 4; i++, d += 4, s += 4) {
        uint32_t w;
        std::memcpy(&w, s, 4);
        std::memcpy(d, &w, 4);
    }
    for (int i = 0; i < n % 4; i++)
        *d++ = *s++;
}

void* Mem_NewAligned(unsigned size, int heap, int fatal)
{
    // A request already out of range fails as it stands rather than wrapping.
    const unsigned padded = size < kSizeFieldLimit ? size + 4 : size;
    auto* data = static_cast<char*>(Mem_New(padded, heap, fatal, nullptr));
    if (!data || addrOf(data) % 8 == 0)
        return data;
    std::memcpy(data, &kAlignPadMarker, 4);
    return data + 4;
}

void Mem_DeleteAligned(void* p)
{
    // The system allocator's blocks are aligned already: nothing was skipped.
    auto* q = static_cast<char*>(p);
    if (q && !visible() && blockOf(q)) {
        uint32_t word;
        std::memcpy(&word, q - 4, 4);
        if (word == kAlignPadMarker && blockOf(q - 4))
            q -= 4;
    }
    Mem_Delete(q);
}

int Mem_SuperDebugUsage() { return 0; }
void Mem_NoCheck(void*) {}
void SuperMem_CheckForLeaks() {}

void Mem_InspectorSample(int n)
{
    if (!(Pad[0].R1.IsDown && Pad[0].R2.IsDown))
        return;
    const SHeapDef& big = HeapDefs[BIGHEAP];
    if (!big.HBOT)
        return;
    const uint32_t step = uint32_t(uint64_t(big.HTOP - big.HBOT) * 256 / kMemPictureBytes);
    for (int i = 0; i < n && gState.pictureCursor < kMemPictureBytes; i++) {
        gState.picture[gState.pictureCursor++] = uint8_t(big.HBOT[gState.samplePosition >> 8]);
        gState.samplePosition += step;
    }
    if (gState.pictureCursor >= kMemPictureBytes) {
        gState.pictureCursor = 0;
        gState.samplePosition = 0;
    }
}

// The rectangle upload draws nothing on this platform, so there is nothing to wait for.
void Mem_InspectorDraw() {}

int Mem_InspectorShow()
{
    if (!(Pad[0].R1.IsDown && Pad[0].R2.IsDown))
        return 0;
    Mem_InspectorDraw();
    return 1;
}

void Mem_ReleaseHeaps()
{
    giveAllBack();
    for (int h = 0; h < kMemHeapCount; h++) {
        HeapDefs[h] = {};
        FirstFreeBlock[h] = nullptr;
        Used[h] = 0;
    }
    LowMemory = false;
}

uint32_t Mem_ArenaOffset(const void* p)
{
    const char* data = arenaData(p);
    return uint32_t(addrOf(data ? data : p) - addrOf(HeapDefs[SMALLHEAP].HBOT));
}

void Mem_ResetForTest()
{
    giveAllBack();
    gMem = {};
    gState = {};
}

void Mem_ServeFromArenaForTest(bool fromArena)
{
    giveAllBack();
    gState.fromArena = fromArena || !kMemHeapVisible;
}
CORVEL_RESET("mem", 210, Mem_ResetForTest)
