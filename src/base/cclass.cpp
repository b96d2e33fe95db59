// Placeholder until the memory manager lands.
#include "base/cclass.h"

#include <cstdlib>

void* CClass::operator new(std::size_t size) { return std::calloc(1, size ? size : 1); }
void CClass::operator delete(void* p) { std::free(p); }
