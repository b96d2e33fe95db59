#include "render/texture.h"

#include <cstring>

#include "runtime/debug.h"
#include "base/mem.h"
#include "platform/reset.h"

STextureState gTexture;

Texture* (&TextureHash)[kTextureHashSize] = gTexture.TextureHash;

namespace {

// What only this file reads: where the walk over every node stands.
struct State {
    int iterBucket = kTextureHashSize;
    Texture* iterNext = nullptr;
};
State gState;

} // namespace

void Spool_InitTextureHash()
{
    gTexture = {};
    gState = {};
}

Texture* Spool_FindTexture(uint32_t checksum)
{
    for (Texture* t = TextureHash[checksum & 0x1FF]; t; t = t->pNext)
        if (t->Checksum == checksum)
            return t;
    return nullptr;
}

Texture* Spool_NewTextureNode(uint32_t checksum)
{
    auto* t = static_cast<Texture*>(Mem_NewAligned(sizeof(Texture), 0, 1));
    if (!t)
        return nullptr;
    std::memset(t, 0, sizeof(Texture));
    t->Checksum = checksum;
    Texture*& head = TextureHash[checksum & 0x1FF];
    t->pNext = head;
    if (head)
        head->pPrevious = t;
    head = t;
    return t;
}

void Spool_DeleteTextureNode(Texture* node)
{
    if (!node)
        return;
    // An iteration waiting on this node moves past it rather than read freed memory.
    if (gState.iterNext == node)
        gState.iterNext = node->pNext;
    if (node->pPrevious)
        node->pPrevious->pNext = node->pNext;
    else if (TextureHash[node->Checksum & 0x1FF] == node)
        TextureHash[node->Checksum & 0x1FF] = node->pNext;
    if (node->pNext)
        node->pNext->pPrevious = node->pPrevious;
    Texture_DropRef(node);
    Mem_DeleteAligned(node);
}

Texture* Spool_FirstTexture()
{
    gState.iterBucket = 0;
    gState.iterNext = TextureHash[0];
    return Spool_NextTexture();
}

Texture* Spool_NextTexture()
{
    while (!gState.iterNext) {
        if (gState.iterBucket >= kTextureHashSize - 1) {
            gState.iterBucket = kTextureHashSize;
            return nullptr;
        }
        gState.iterNext = TextureHash[++gState.iterBucket];
    }
    Texture* current = gState.iterNext;
    gState.iterNext = current->pNext;
    return current;
}

void Texture_ResetForTest()
{
    gTexture = {};
    gState = {};
    // The nodes' table slots go with them. The nodes themselves may lie in a
    // game heap already given back, so the whole table is emptied rather than
    // each node's slot dropped.
    TexRef_ResetForTest();
}
CORVEL_RESET("texture", 370, Texture_ResetForTest)
