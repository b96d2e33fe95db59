// Root of the game's data, manager and screen classes: objects live in the
// memory manager's heap and start zero-filled.
#pragma once

#include <cstddef>

class CClass {
public:
    CClass() = default;
    CClass(const CClass&) {}
    CClass& operator=(const CClass&) { return *this; }
    virtual ~CClass() = default;

    static void* operator new(std::size_t size);
    static void operator delete(void* p);
};
