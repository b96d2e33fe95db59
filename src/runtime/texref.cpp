#include "runtime/texref.h"

#include "runtime/debug.h"

namespace {

Texture* gTable[kTextureTableSize];
uint32_t gFreeNext[kTextureTableSize]; // free-slot chain, 0 ends it
uint32_t gFreeHead;
uint32_t gUnused = 1; // slots from here on were never handed out

} // namespace

uint32_t Texture_Ref(Texture* texture)
{
    if (!texture)
        return 0;
    uint32_t ref = texture->TableRef;
    if (ref != 0 && ref < kTextureTableSize && gTable[ref] == texture)
        return ref;
    if (gFreeHead != 0) {
        ref = gFreeHead;
        gFreeHead = gFreeNext[ref];
    } else if (gUnused < kTextureTableSize) {
        ref = gUnused++;
    } else {
        ASSERT_HERE(false, "Texture table full");
        return 0;
    }
    gTable[ref] = texture;
    texture->TableRef = ref;
    return ref;
}

Texture* Texture_FromRef(uint32_t ref) { return ref < kTextureTableSize ? gTable[ref] : nullptr; }

void Texture_DropRef(Texture* texture)
{
    if (!texture)
        return;
    uint32_t ref = texture->TableRef;
    texture->TableRef = 0;
    if (ref == 0 || ref >= kTextureTableSize || gTable[ref] != texture)
        return;
    gTable[ref] = nullptr;
    gFreeNext[ref] = gFreeHead;
    gFreeHead = ref;
}

void TexRef_ResetForTest()
{
    for (Texture*& t : gTable)
        t = nullptr;
    for (uint32_t& n : gFreeNext)
        n = 0;
    gFreeHead = 0;
    gUnused = 1;
}
