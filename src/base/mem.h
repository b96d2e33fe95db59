// The game's memory manager: two heaps inside one 4 MB block.
#pragma once

#include <cstdint>

void* Mem_New(unsigned size, int heap, int fatal, void* placement);
void Mem_Delete(void* p);
void Mem_Shrink(void* p, unsigned newSize);
int Mem_GetBlockSize(void* p);
int Mem_GetFree(char heap);
void Mem_Copy(void* dst, void* src, int n);
void Mem_Init();
