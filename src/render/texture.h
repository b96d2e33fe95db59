// The texture hash: one record per distinct texture checksum in memory, found
// through a 512-bucket hash.
#pragma once

#include <cstdint>

#include "runtime/texref.h"

constexpr int kTextureHashSize = 512;

// What other modules read, as at program start: an empty hash.
struct STextureState {
    Texture* TextureHash[kTextureHashSize] = {};
};
extern STextureState gTexture;

extern Texture* (&TextureHash)[kTextureHashSize];

// Empties the hash (the nodes are not freed); the region set-up starts with it.
void Spool_InitTextureHash();
Texture* Spool_FindTexture(uint32_t checksum);
// A new zero-filled node with the checksum, at the head of its bucket.
Texture* Spool_NewTextureNode(uint32_t checksum);
// Unlinks the node and frees it; its table reference is dropped.
void Spool_DeleteTextureNode(Texture* node);
// Every node, bucket by bucket in chain order; the node returned may be deleted
// before the next call. Null after the last.
Texture* Spool_FirstTexture();
Texture* Spool_NextTexture();

// Tests: an empty hash and reference table, as at program start. The nodes lie in
// the game heap and go with it.
void Texture_ResetForTest();
