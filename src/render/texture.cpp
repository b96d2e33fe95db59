#include "render/texture.h"

#include <cstring>

#include "runtime/debug.h"
#include "base/mem.h"

Texture* TextureHash[kTextureHashSize];

namespace {

int gIterBucket = kTextureHashSize;
Texture* gIterNext;

} // namespace

void Spool_InitTextureHash()
{
    for (Texture*& head : TextureHash)
        head = nullptr;
    gIterBucket = kTextureHashSize;
    gIterNext = nullptr;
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
    if (gIterNext == node)
        gIterNext = node->pNext;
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
    gIterBucket = 0;
    gIterNext = TextureHash[0];
    return Spool_NextTexture();
}

Texture* Spool_NextTexture()
{
    while (!gIterNext) {
        if (gIterBucket >= kTextureHashSize - 1) {
            gIterBucket = kTextureHashSize;
            return nullptr;
        }
        gIterNext = TextureHash[++gIterBucket];
    }
    Texture* current = gIterNext;
    gIterNext = current->pNext;
    return current;
}

void Texture_ResetForTest()
{
    Spool_InitTextureHash();
    TexRef_ResetForTest();
}
