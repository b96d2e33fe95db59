// The game's memory manager: two heaps inside one 4 MB block.
//
// Heap 1 is served first fit from the bottom; heap-0 (small-heap) requests are
// carved from the top of heap 1, which keeps long-lived class instances away from
// the level files loaded from the bottom. Each heap keeps one address-ordered,
// coalescing free list.
//
// Under AddressSanitizer the block would hide every fault inside it: a read past
// one file lands in the next, a freed file stays readable. There the heaps still
// lay out, count and refuse every request exactly as they do in the arena, but
// the data of each block they grant is a block of the system allocator of the
// same length, which the sanitizer guards and quarantines; a block placed at an
// address of the arena stays in the arena. A pointer given back that comes to
// Mem_Delete, Mem_Shrink or Mem_GetBlockSize again goes to the sanitizer, which
// reports a double free or a use after the free, while the heaps are there.
#pragma once

#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define CORVEL_HEAP_VISIBLE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVEL_HEAP_VISIBLE 1
#endif
#endif
#ifndef CORVEL_HEAP_VISIBLE
#define CORVEL_HEAP_VISIBLE 0
#endif

// Whether this build hands out the system allocator's blocks (see above).
constexpr bool kMemHeapVisible = CORVEL_HEAP_VISIBLE != 0;

enum { SMALLHEAP = 0, BIGHEAP = 1 };
constexpr int kMemHeapCount = 2;

// Bounds of one heap: [HBOT, HTOP).
struct SHeapDef {
    char* HBOT;
    char* HTOP;
};

// The one-word header at the start of every block (heap index in bits 0..3,
// Size in bits 4..31), followed on free blocks by Next. Next is the byte offset of
// the next free block of the same heap from that heap's HBOT; 0 ends the list (the
// block at HBOT can only ever be the head, so 0 is never a real successor).
// A block occupies Size + 8 bytes; its data area starts at Next's word.
struct SBlockHeader {
    uint32_t Word;
    uint32_t Next;

    // Bits 0..3 read as a signed 4-bit number, so a stray value reads as invalid.
    int ParentHeap() const { return int32_t(Word << 28) >> 28; }
    uint32_t Size() const { return Word >> 4; }
    void SetSize(uint32_t size) { Word = (size << 4) | (Word & 0xFu); }
    void SetParentHeap(int heap) { Word = (Word & ~0xFu) | (uint32_t(heap) & 0xFu); }
    void Set(uint32_t size, int heap) { Word = (size << 4) | (uint32_t(heap) & 0xFu); }
};
static_assert(sizeof(SBlockHeader) == 8);
static_assert(alignof(SBlockHeader) == 4);

// The heaps as other modules read them, as at program start: no heaps.
struct SMemState {
    SHeapDef HeapDefs[kMemHeapCount] = {};
    // Head of each heap's free list (its lowest free block), null when empty.
    SBlockHeader* FirstFreeBlock[kMemHeapCount] = {};
    // Bytes in use per heap, counted as Size + 8 per allocated block.
    int Used[kMemHeapCount] = {};
    // True while heap 1's Used is at least 98% of heap 1.
    bool LowMemory = false;
};
extern SMemState gMem;

extern SHeapDef (&HeapDefs)[kMemHeapCount];
extern SBlockHeader* (&FirstFreeBlock)[kMemHeapCount];
extern int (&Used)[kMemHeapCount];
extern bool& LowMemory;

// The free block after `block` in heap `heap`'s list, or null.
SBlockHeader* Mem_NextFreeBlock(int heap, const SBlockHeader* block);

// Allocates at least `size` data bytes (4 or less give 8, else rounded up to a
// multiple of 4). Heap 0 requests come from the top of heap 1 and always stop the
// program when nothing fits; other heaps stop only with `fatal`, else return null.
// A non-null `placement` rebuilds a block whose data starts exactly there. Every data
// word but the first is filled with 0x33333333.
void* Mem_New(unsigned size, int heap, int fatal, void* placement);
// A pointer whose header is not a block of either heap, or whose block overlaps a
// free block (given back already), is logged as invalid and nothing is freed.
void Mem_Delete(void* p);
void Mem_Shrink(void* p, unsigned newSize);
int Mem_GetBlockSize(void* p);
int Mem_GetFree(char heap);
// n / 4 words then n % 4 bytes, low to high addresses.
void Mem_Copy(void* dst, void* src, int n);
// Sets the heaps up afresh in HeapDefs; every block granted before is gone.
void Mem_Init();
// Gives every block back and leaves no heaps (the game block is going).
void Mem_ReleaseHeaps();
// Where a block's data lies in the game's block, as a byte offset from heap 0's
// HBOT: the same number in either build, for what stands a block's address in
// for a console address.
uint32_t Mem_ArenaOffset(const void* p);

// Blocks land on 4-byte boundaries, which is too little for objects holding
// pointers or a dispatch table on a 64-bit build. These ask for 4 bytes more and
// return data on an 8-byte boundary; when the block's data was not already aligned,
// the skipped word holds a marker whose heap bits read as invalid, so Mem_Delete
// refuses such a pointer and Mem_DeleteAligned finds the block either way.
void* Mem_NewAligned(unsigned size, int heap, int fatal);
void Mem_DeleteAligned(void* p);

// Hooks of the leak checker: inert on this platform.
int Mem_SuperDebugUsage();
void Mem_NoCheck(void* p);
void SuperMem_CheckForLeaks();

// The memory picture (a debug aid, sampled only while pad 0 holds R1 and R2).
constexpr int kMemPictureWidth = 300;
constexpr int kMemPictureHeight = 180;
constexpr int kMemPictureBytes = kMemPictureWidth * kMemPictureHeight * 2;
void Mem_InspectorSample(int n);
void Mem_InspectorDraw();
int Mem_InspectorShow();

// The exit code of the out-of-memory stop.
constexpr int kMemOutOfMemoryExitCode = 1;

// Tests: no heaps and nothing used; the memory the heaps lay in is not touched.
void Mem_ResetForTest();
// Tests of the heaps' own layout, in the sanitizer build: hand out the arena's
// addresses themselves (or, with false, the system allocator's blocks again)
// until the next reset; set before the heaps are made, as it gives every block
// back. Nothing in the other builds, which always hand out the arena's.
void Mem_ServeFromArenaForTest(bool fromArena);
