/*
 * Hands out table slots as 32-bit references, with each texture remembering its own slot in
 * TableRef. New references come first from the chain of dropped slots, then from the never-used
 * range, so a dropped number can later name another texture.
 */
#include "runtime/texref.h"

#include "runtime/debug.h"
#include "platform/reset.h"

namespace {

struct State {
    Texture* table[kTextureTableSize] = {};
    uint32_t freeNext[kTextureTableSize] = {}; // free-slot chain, 0 ends it
    uint32_t freeHead = 0;
    uint32_t unused = 1; // slots from here on were never handed out
};
State gState;

} // namespace

uint32_t Texture_Ref(Texture* texture)
{
    if (!texture)
        return 0;
    uint32_t ref = texture->TableRef;
    // The stored number counts only if the slot points back to this texture; a copied record
    // therefore gets a slot of its own.
    if (ref != 0 && ref < kTextureTableSize && gState.table[ref] == texture)
        return ref;
    if (gState.freeHead != 0) {
        ref = gState.freeHead;
        gState.freeHead = gState.freeNext[ref];
    } else if (gState.unused < kTextureTableSize) {
        ref = gState.unused++;
    } else {
        ASSERT_HERE(false, "Texture table full");
        return 0;
    }
    gState.table[ref] = texture;
    texture->TableRef = ref;
    return ref;
}

Texture* Texture_FromRef(uint32_t ref) { return ref < kTextureTableSize ? gState.table[ref] : nullptr; }

void Texture_DropRef(Texture* texture)
{
    if (!texture)
        return;
    uint32_t ref = texture->TableRef;
    texture->TableRef = 0;
    if (ref == 0 || ref >= kTextureTableSize || gState.table[ref] != texture)
        return;
    gState.table[ref] = nullptr;
    // Freed slots are reused last in, first out: after dropping 3 and then 5, the next new
    // references are 5 and 3.
    gState.freeNext[ref] = gState.freeHead;
    gState.freeHead = ref;
}

void TexRef_ResetForTest() { gState = {}; }
// Below the texture module, whose records hold the slots.
CORVEL_RESET("texref", 305, TexRef_ResetForTest)
