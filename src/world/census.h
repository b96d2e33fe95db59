// The census: what live thing points into a loaded file's block, or at a
// texture node. Every pool the game makes live things in (the bits' display
// lists, the level start's lookups and fonts, the sequencer list, the regions'
// lent pointers, the objects' lists, and the game's own through the world's
// services table) is one row of the census's pool table, whose walker reports
// each pointer its live things hold. A new kind of bit that keeps a picture is
// one row of the bits' holder table; a new pool, one row of the pool table.
//
// Two users:
// - the clear of a region: before a file's block is freed, each holder of a
//   pointer into it forgets or re-finds its picture (Census_BlockGoing); a
//   texture node a live thing holds is not removed while it holds it
//   (CensusHeldTextures);
// - a check, in tests and harnesses: Census_Dangling() over everything live
//   at any moment between frames lists every held pointer into no loaded
//   file or at no texture node of the hash. It never reads through a held
//   pointer, so it may be run after a faulty clear:
//       for (const SCensusHold& h : Census_Dangling())
//           report(Census_Describe(h));
// Nothing here runs per frame in the game: only when a file's block is freed
// or rewritten, at a removal of unused textures that finds a node without a
// use, and in checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Texture;

enum class CensusKind : uint8_t {
    File,    // an address inside a loaded file's block (frames, fonts, chunks, tables)
    Texture, // a texture node of the hash
};

// What the clear does about a hold into the block it frees.
enum class CensusMend : uint8_t {
    ReFind,    // the holder takes the same-named frames of another file, or forgets them
    Forget,    // the holder forgets the pointer
    Elsewhere, // forgotten by another's mend: the region code's release (sequencers,
               // lent pointers), or the same owner's first hold
    Kept,      // a texture hold: the node is kept while it is held
};

struct SCensusHold {
    const char* holder = "";  // what holds it, e.g. "CQuadBit::mpTexture"
    void* owner = nullptr;    // the live thing holding it (a bit, an object), null for a module's own
    const void* at = nullptr; // the pointer held; the census never reads through it
    CensusKind kind = CensusKind::File;
    CensusMend mend = CensusMend::Forget;
    // Called by the clear with the re-found frames (ReFind) or null (ReFind
    // with none found, Forget). Unused for Elsewhere and Kept.
    void (*set)(const SCensusHold& hold, const void* value) = nullptr;
    int index = 0; // which of the owner's pointers, for owners of several
};

// A pool's walker reports each pointer its live things hold through `report`.
using CensusReport = void (*)(const SCensusHold& hold, void* context);
using CensusWalker = void (*)(CensusReport report, void* context);

// The pools walked, in order: their count and names.
int Census_PoolCount();
const char* Census_PoolName(int index);

// Every hold of every pool, pool by pool.
void Census_Walk(CensusReport report, void* context);

// The holds that point into [block, block + bytes).
std::vector<SCensusHold> Census_HoldsInto(const void* block, size_t bytes);

// A file's block is about to be freed (its sequencers are still listed): each
// hold into it is mended as its hold says (ReFind, Forget); Elsewhere holds
// are left to their own mend.
void Census_BlockGoing(const uint8_t* block, size_t bytes);

// The texture nodes live things hold, walked once on the first question: one
// removal pass of unused textures keeps each node a live thing holds.
class CensusHeldTextures {
public:
    bool Holds(const Texture* node);

private:
    bool walked_ = false;
    std::vector<const void*> nodes_;
};

// The check: every hold whose pointer lies in no loaded region's file or is
// no node of the texture hash; and, when the bits the census walks are fewer
// than the bits alive, one hold naming "a bit in no list the census walks".
// Empty when nothing dangles.
std::vector<SCensusHold> Census_Dangling();
// One line naming the hold: holder, what it points at, the live thing.
std::string Census_Describe(const SCensusHold& hold);
