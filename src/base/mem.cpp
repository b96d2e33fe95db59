// Placeholder until the memory manager lands: plain heap blocks so callers link.
#include "base/mem.h"

#include <cstdlib>
#include <cstring>

void* Mem_New(unsigned size, int, int, void*) { return std::calloc(1, size ? size : 1); }
void Mem_Delete(void* p) { std::free(p); }
void Mem_Shrink(void*, unsigned) {}
int Mem_GetBlockSize(void*) { return 0; }
int Mem_GetFree(char) { return 0; }
void Mem_Copy(void* dst, void* src, int n)
{
    if (n > 0)
        std::memcpy(dst, src, size_t(n));
}
void Mem_Init() {}
