// Shattering: the faces of a placed item burst into glass shards and
// textured shards; broken faces are no longer drawn nor breakable. The glass
// sound plays at most once a frame.
#pragma once

#include <cstdint>

#include "runtime/vector.h"
#include "world/objects/bit.h"

class CItem;
class CRibbonTrail;
struct SFace;
struct Texture;

// Second flag word of a face (its usage half-word).
enum : uint16_t {
    FACEUSAGE_BROKEN = 0x1,
    FACEUSAGE_BREAKABLE = 0x8,
};

// Results of Shatter_Face.
enum {
    SHATTER_KEPT = 0,    // not breakable
    SHATTER_BROKE = 1,   // broke into textured shards, or was only marked
    SHATTER_GLASSED = 2, // burst into glass
};

// One corner's texture coordinates.
struct SShatterUV {
    int u, v;
};

// Breaks the faces of an environment item; non-zero when any face broke.
int Shatter_AtPoint(CItem* item, int requireBreakable, int markBroken);
// Breaks one face of the item's model (see the SHATTER_ results). depth: how
// often a textured triangle is split before it becomes shards.
int Shatter_Face(CItem* item, SFace* face, int depth, int unused, int requireBreakable, int markBroken, int makeShards);
// Once a frame: the glass sound, when glass burst since the last call.
void Shatter_PlaySound();
// n glass shards spread over the triangle p0, p1, p2 (12 fractional bits).
void Shatter_GlassShards(int n, const CVector& p0, const CVector& p1, const CVector& p2, const CSVector& normal, int r,
                         int g, int b);
// Textured shards of one triangle, split depth times first.
void Shatter_Triangle(const CVector& p0, const CVector& p1, const CVector& p2, SShatterUV uv0, SShatterUV uv1,
                      SShatterUV uv2, int window, int depth, Texture* texture);
// The face's colour: its own, or the mean of its colour-table entries.
void Shatter_FaceColour(CItem* item, const SFace* face, uint8_t rgb[3]);

// A textured shard: spins, flies off the face, falls, sometimes trailing a ribbon.
class CShardBit : public CChunkBit {
public:
    CShardBit(const CSVector& p0, const CSVector& p1, const CSVector& p2, const CVector& centre);
    ~CShardBit() override;
    void Update() override;
    void Launch();

    // The window value and texture record are the chunk's own (mTexWindow, mpTexture).
    CSVector mSpin{};
    CRibbonTrail* mpTrail{};
};

// Tests: no glass sound pending, no face state.
void Shatter_ResetForTest();
