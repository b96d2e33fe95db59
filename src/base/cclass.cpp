#include "base/cclass.h"

#include <cstring>

#include "base/mem.h"

// A small-heap request: class instances live at the top of heap 1. The block is
// taken 8-byte aligned (see Mem_NewAligned) because every instance holds a
// dispatch table pointer; the object's words are zeroed so members a constructor
// leaves alone start at 0.
void* CClass::operator new(std::size_t size)
{
    const unsigned request = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : unsigned(size);
    void* p = Mem_NewAligned(request, SMALLHEAP, 1);
    std::memset(p, 0, (size + 3) / 4 * 4);
    return p;
}

void CClass::operator delete(void* p) { Mem_DeleteAligned(p); }
