/*
 * Breaks the faces of an item's model into flying pieces. Shatter_AtPoint walks the faces and
 * hands each one to Shatter_Face, which decides whether it breaks, marks it, and then either
 * scatters CGlassShard objects or cuts it into CShardBit triangles. The normal, mean corner,
 * colour and texture of the current face sit in gState; the CShardBit constructor reads them
 * through Launch, so they must be filled in before a shard is made. A glass burst only raises a
 * flag there, which Shatter_PlaySound later turns into a sound.
 */
#include "world/objects/shatter.h"

#include <climits>
#include <cstdint>

#include "base/mem.h"
#include "base/sfx.h"
#include "base/utils.h"
#include "platform/reset.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "runtime/matrix.h"
#include "runtime/texref.h"
#include "world/m3dcolij.h"
#include "world/m3dzone.h"
#include "world/objects/ob.h"
#include "world/spool.h"

namespace {

constexpr int kGlassSound = 42;
// Faces of one item that make pieces without bursting into glass; later faces only break.
constexpr int kMaxShardFaces = 6;

// The face being broken, which its shards read.
struct SShatterState {
    CSVector normal;
    // Mean of the face's corners, the point its textured shards fly away from.
    CVector centre;
    uint8_t rgb[3] = {};
    // An untextured face leaves the previous record here; that does not matter, because such a
    // face takes the glass path, which reads no texture.
    Texture* texture = nullptr;
    bool glassPending = false;
};
SShatterState gState;

// Whole units to 12 fractional bits. The shift is done unsigned so that negative values shift
// cleanly; 3 becomes 12288.
int32_t whole(int v) { return int32_t(uint32_t(v) << 12); }

// With 4096 as one, a component of 4096 and a k of 500 give 2048000, which is 500 whole units in
// 12 fractional bits.
CVector scaledBy(const CSVector& n, int k) { return CVector(n.vx * k, n.vy * k, n.vz * k); }

SModel* modelOf(CItem* item) { return Spool_GetItemModel(item); }

int cornersOf(const SFace* f) { return (Face_Flags(f) & FACEFLAGS_TRIANGLE) ? 3 : 4; }

// The face's corners are vertices of its model.
bool cornersInside(const SModel* m, const SFace* f)
{
    for (int i = 0; i < cornersOf(f); i++)
        if (f->Vert[i] >= m->NumVerts)
            return false;
    return true;
}

CSVector faceNormal(SModel* m, const SFace* f)
{
    // Normal counts in steps of 8, so a value of 24 picks entry 3. An index past the table yields
    // a default vector instead of a read beyond it.
    const uint32_t index = f->Normal / 8u;
    if (index >= m->NumNormals)
        return CSVector();
    const SVertex& n = Model_Normals(m)[index];
    return CSVector(n.x, n.y, n.z);
}

// A vertex of the item's model in the world, 12 fractional bits.
CVector worldVertex(const MATRIX& r, const CItem* item, const SVertex& v)
{
    // The products are summed in 64 bits and only then shifted down. The item's position loses its
    // fraction, so vertices land on whole units: an x of 100 under a matrix entry of 4096, with
    // the item at 200, gives whole(300).
    int32_t out[3];
    for (int row = 0; row < 3; row++)
        out[row] =
            int32_t((int64_t(r.m[row][0]) * v.x + int64_t(r.m[row][1]) * v.y + int64_t(r.m[row][2]) * v.z) >> 12);
    return CVector(whole(out[0] + (item->mPos.vx >> 12)), whole(out[1] + (item->mPos.vy >> 12)),
                   whole(out[2] + (item->mPos.vz >> 12)));
}

// Drops the fraction before squaring in 64 bits. The values are only compared with each other, so
// no square root is needed.
int64_t squaredWhole(const CVector& a, const CVector& b)
{
    const int64_t x = (a.vx - b.vx) >> 12, y = (a.vy - b.vy) >> 12, z = (a.vz - b.vz) >> 12;
    return x * x + y * y + z * z;
}

// Goes k eighths of the way from a to b: 0 gives a, 8 gives b, and 3 between 0 and 4096 gives
// 1536. The 64-bit product keeps long edges from overflowing.
CVector splitPoint(const CVector& a, const CVector& b, int k)
{
    return CVector(a.vx + int32_t((int64_t(b.vx - a.vx) * k) >> 3), a.vy + int32_t((int64_t(b.vy - a.vy) * k) >> 3),
                   a.vz + int32_t((int64_t(b.vz - a.vz) * k) >> 3));
}

// Must be given the same k as splitPoint, or the texture would slide on the split triangles. From
// 10 to 50 with k 3 this gives 25.
SShatterUV splitUV(SShatterUV a, SShatterUV b, int k)
{
    return SShatterUV{a.u + (((b.u - a.u) * k) >> 3), a.v + (((b.v - a.v) * k) >> 3)};
}

} // namespace

void Shatter_PlaySound()
{
    if (!gState.glassPending)
        return;
    // Lowered before the replay test, so a burst whose sound is skipped is not heard later.
    gState.glassPending = false;
    // Frames skipped in a replay stay silent.
    if (!GReplaySkipping)
        SFX_PlayX(kGlassSound, 8192, 0);
}

void Shatter_FaceColour(CItem* item, const SFace* face, uint8_t rgb[3])
{
    const uint32_t c = face->Colour;
    // Without vertex colours the word itself holds the channels, lowest byte first: 0x332211 gives
    // 0x11, 0x22, 0x33.
    if (!(Face_Flags(face) & FACEFLAGS_VERTEXCOLOURS)) {
        rgb[0] = uint8_t(c), rgb[1] = uint8_t(c >> 8), rgb[2] = uint8_t(c >> 16);
        return;
    }
    const int n = cornersOf(face);
    const int colours = Spool_RGBCount(item->mRegion);
    const uint8_t* table = colours > 0 ? PSXRegions[item->mRegion].pRGBs : nullptr;
    int sum[3] = {};
    // Each byte of the word is a table index for one corner. A corner that is skipped still counts
    // in the divisor: two entries of 200 and two bad indices in a quad give 100.
    for (int i = 0; i < n; i++) {
        const uint32_t index = (c >> (8 * i)) & 0xFF;
        // An index past the table counts as black.
        if (!table || index >= uint32_t(colours))
            continue;
        const uint32_t entry = Psx_Read32(table + 4 * index);
        for (int ch = 0; ch < 3; ch++)
            sum[ch] += int((entry >> (8 * ch)) & 0xFF);
    }
    for (int ch = 0; ch < 3; ch++)
        rgb[ch] = uint8_t(n == 3 ? sum[ch] / 3 : sum[ch] >> 2);
}

void Shatter_GlassShards(int n, const CVector& p0, const CVector& p1, const CVector& p2, const CSVector& normal, int r,
                         int g, int b)
{
    // Midpoint of the edge p1-p2, each half taken before adding so the sum cannot overflow. For a
    // quad this edge is the diagonal.
    const CVector centre((p1.vx >> 1) + (p2.vx >> 1), (p1.vy >> 1) + (p2.vy >> 1), (p1.vz >> 1) + (p2.vz >> 1));
    SCollisionLine line{};
    // The floor probe starts 500 units out along the normal, clear of the face itself, and runs
    // 3000 units along positive y, which is down.
    line.Start = centre + scaledBy(normal, 500);
    line.End = line.Start + CVector(0, whole(3000), 0);
    M3dColij_SetupLine(&line);
    M3dZone_CollideLine(&line, 1);
    // With nothing below, the floor is put at the largest y, beyond where a shard would reach.
    const int floorY = line.pHitItem ? line.HitPoint.vy : INT_MAX;
    const CVector e1 = (p2 - p0) >> 12, e2 = (p1 - p0) >> 12;
    for (int i = 0; i < n; i++) {
        // s and t are drawn independently, so the positions fill the parallelogram on the two
        // edges. That is how one call also covers a quad whose fourth corner is p1 + p2 - p0.
        const int s = Utils_Random(4096), t = Utils_Random(4096);
        const CVector at = p0 + CVector(whole((s * e1.vx + t * e2.vx) >> 12), whole((s * e1.vy + t * e2.vy) >> 12),
                                        whole((s * e1.vz + t * e2.vz) >> 12));
        CVector direction;
        const CVector out = at - centre;
        Utils_Normalize(&direction, &out);
        const CVector speed = scaledBy(normal, Utils_Random(40)) + direction * Utils_Random(40);
        // The random draws above are made whether or not a replay is skipping; only the shard
        // itself is left out.
        if (!GReplaySkipping)
            new CGlassShard(at, speed, floorY, r, g, b, 100, 100, 100);
    }
    if (!GReplaySkipping)
        gState.glassPending = true;
}

void Shatter_Triangle(const CVector& p0, const CVector& p1, const CVector& p2, SShatterUV uv0, SShatterUV uv1,
                      SShatterUV uv2, int window, int depth, Texture* texture)
{
    if (LowMemory)
        return;
    // Each level cuts the triangle in two, so depth 1 ends in two shards and depth 2 in four.
    if (depth > 0) {
        // The longest edge: p1-p2, then p0-p2, then p0-p1, a later one only when strictly longer.
        int edge = 0;
        int64_t longest = squaredWhole(p1, p2);
        if (squaredWhole(p0, p2) > longest) {
            edge = 1;
            longest = squaredWhole(p0, p2);
        }
        if (squaredWhole(p0, p1) > longest)
            edge = 2;
        const int k = Utils_Random(9);
        // In every branch the split point takes the place of one end of the cut edge, so both
        // halves keep the corner order of the whole.
        if (edge == 0) {
            const CVector m = splitPoint(p1, p2, k);
            const SShatterUV mu = splitUV(uv1, uv2, k);
            Shatter_Triangle(p0, p1, m, uv0, uv1, mu, window, depth - 1, texture);
            Shatter_Triangle(p0, m, p2, uv0, mu, uv2, window, depth - 1, texture);
        } else if (edge == 1) {
            const CVector m = splitPoint(p0, p2, k);
            const SShatterUV mu = splitUV(uv0, uv2, k);
            Shatter_Triangle(p0, p1, m, uv0, uv1, mu, window, depth - 1, texture);
            Shatter_Triangle(m, p1, p2, mu, uv1, uv2, window, depth - 1, texture);
        } else {
            const CVector m = splitPoint(p0, p1, k);
            const SShatterUV mu = splitUV(uv0, uv1, k);
            Shatter_Triangle(p0, m, p2, uv0, mu, uv2, window, depth - 1, texture);
            Shatter_Triangle(m, p1, p2, mu, uv1, uv2, window, depth - 1, texture);
        }
        return;
    }
    const CVector q[3] = {p0 >> 12, p1 >> 12, p2 >> 12};
    const CVector centre((q[0].vx + q[1].vx + q[2].vx) / 3, (q[0].vy + q[1].vy + q[2].vy) / 3,
                         (q[0].vz + q[1].vz + q[2].vz) / 3);
    // Corners are stored relative to the centre and in whole units because they must fit 16 bits.
    // Each gets its own random push along the normal, which tilts the shard out of the face's
    // plane.
    CSVector corner[3];
    for (int i = 0; i < 3; i++) {
        const CVector push = scaledBy(gState.normal, Utils_Random(100)) >> 12;
        const CVector o = q[i] - centre + push;
        corner[i] = CSVector(int16_t(o.vx), int16_t(o.vy), int16_t(o.vz));
    }
    auto* shard = new CShardBit(corner[0], corner[1], corner[2], centre << 12);
    shard->SetRGB(gState.rgb[0], gState.rgb[1], gState.rgb[2]);
    const int clut = gState.texture ? gState.texture->clut : 0;
    const int tpage = gState.texture ? gState.texture->tpage : 0;
    shard->SetUVs(clut, tpage, uv0.u, uv0.v, uv1.u, uv1.v, uv2.u, uv2.v);
    shard->mTexWindow = uint32_t(window);
    shard->mpTexture = texture;
}

int Shatter_Face(CItem* item, SFace* face, int depth, int, int requireBreakable, int markBroken, int makeShards)
{
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(item != nullptr, "NULL pItem");
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(face != nullptr, "NULL pFace");
    if (!item || !face)
        return SHATTER_KEPT;
    // Read once, before marking clears bits in the face, so the glass and tiling choices below
    // follow the face as it was.
    uint32_t flags = Face_Flags(face);
    const bool textured = (flags & FACEFLAGS_TEXTURED) != 0;
    const bool glass = (flags & FACEFLAGS_TRANSPARENT) != 0 || !textured;
    if (requireBreakable) {
        if (!(face->Usage & FACEUSAGE_BREAKABLE))
            return SHATTER_KEPT;
        if (markBroken) {
            // Usage 0x8 becomes 0x1, so a later call that requires a breakable face returns
            // SHATTER_KEPT.
            face->Usage = uint16_t((face->Usage | FACEUSAGE_BROKEN) & ~FACEUSAGE_BREAKABLE);
            face->FlagsLength &= ~uint32_t(FACEFLAGS_TRANSRATELO | FACEFLAGS_TRANSRATEHI);
            // The glass branch at the end clears this bit after the burst, but it is not reached
            // when no shards are wanted.
            if (!makeShards && glass)
                face->FlagsLength &= ~uint32_t(FACEFLAGS_TRANSPARENT);
        }
    }
    if (!makeShards)
        return SHATTER_BROKE;

    SModel* model = modelOf(item);
    // Corners that are not vertices of the model make no pieces.
    if (!model || !cornersInside(model, face))
        return SHATTER_BROKE;
    if (textured)
        gState.texture = Face_Texture(face);
    gState.normal = faceNormal(model, face);
    MATRIX r{};
    SVECTOR angles{item->mAngles.vx, item->mAngles.vy, item->mAngles.vz, 0};
    ZKSTUB_RotMatrix(&angles, &r);
    const int n = cornersOf(face);
    CVector p[4];
    for (int i = 0; i < n; i++)
        p[i] = worldVertex(r, item, Model_Verts(model)[face->Vert[i]]);
    Shatter_FaceColour(item, face, gState.rgb);
    CVector sum;
    // Fractions are dropped before summing, since four full positions could overflow 32 bits.
    for (int i = 0; i < n; i++)
        sum += p[i] >> 12;
    gState.centre = (n == 3 ? sum / 3 : sum >> 2) << 12;

    if (glass) {
        if (!LowMemory)
            Shatter_GlassShards(n == 3 ? 15 : 30, p[0], p[1], p[2], gState.normal, gState.rgb[0], gState.rgb[1],
                                gState.rgb[2]);
        if (markBroken)
            face->FlagsLength &= ~uint32_t(FACEFLAGS_TRANSPARENT);
        return SHATTER_GLASSED;
    }
    if (!LowMemory) {
        Texture* texture = gState.texture;
        const int window = (flags & FACEFLAGS_TILED) && texture ? int(texture->TexWin) : 0;
        const SShatterUV uv[4] = {{face->UV[0], face->UV[1]},
                                  {face->UV[2], face->UV[3]},
                                  {face->UV[4], face->UV[5]},
                                  {face->UV[6], face->UV[7]}};
        Shatter_Triangle(p[0], p[1], p[2], uv[0], uv[1], uv[2], window, depth, texture);
        // The second half shares the diagonal p1-p2 with the first; each half is split on its own.
        if (n == 4)
            Shatter_Triangle(p[1], p[2], p[3], uv[1], uv[2], uv[3], window, depth, texture);
    }
    return SHATTER_BROKE;
}

int Shatter_AtPoint(CItem* item, int requireBreakable, int markBroken)
{
    SModel* model = item ? modelOf(item) : nullptr;
    if (!model)
        return 0;
    // Only SHATTER_BROKE results count towards the limit. After six of them the remaining faces
    // are still marked but make no pieces.
    int plainBreaks = 0;
    bool anyBroke = false;
    SFace* face = Model_FirstFace(model);
    for (int i = 0; i < model->NumFaces; i++) {
        // A face of no length would be met again for ever.
        if (Face_Bytes(face) == 0)
            break;
        const int depth = Utils_Random(5) == 0 ? 1 : 0;
        const int result =
            Shatter_Face(item, face, depth, 0, requireBreakable, markBroken, plainBreaks < kMaxShardFaces);
        if (result == SHATTER_BROKE)
            plainBreaks++;
        if (result != SHATTER_KEPT)
            anyBroke = true;
        face = Face_Next(face);
    }
    if (markBroken && anyBroke)
        item->mFlags |= ITEMFLAGS_INACTIVE;
    return anyBroke ? 1 : 0;
}

CShardBit::CShardBit(const CSVector& p0, const CSVector& p1, const CSVector& p2, const CVector& centre)
    : CChunkBit(p0, p1, p2)
{
    // Launch measures from mPos, so the position must be set first. mpTrail is still null at that
    // point, and a shard that died in Launch gets no trail.
    mPos = centre;
    if (Utils_Random(2) == 0)
        mSpin = CSVector(int16_t(80 + Utils_Random(160)), 0, 0);
    else
        mSpin = CSVector(0, int16_t(80 + Utils_Random(160)), 0);
    mLife = uint16_t(45 + Utils_Random(30));
    Launch();
    Transform();
    if (!mDead && Utils_Random(2) == 0) {
        mpTrail = new CRibbonTrail(mPos, 4, 128, 128, 128);
        mpTrail->mProtected = 1;
        mpTrail->SetSize(1200);
        mpTrail->SetRGB(32, 32, 32);
    }
}

// The shard owns its trail; deleting null does nothing for shards without one.
CShardBit::~CShardBit() { delete mpTrail; }

void CShardBit::Launch()
{
    const CVector d = mPos - gState.centre;
    const int length = d.Length();
    // A shard lying exactly on the face's centre has no direction to fly in, and the length is a
    // divisor below.
    if (length == 0) {
        Die();
        return;
    }
    const int k = Utils_Random(48);
    mVel = CVector(int32_t(int64_t(d.vx) * k / length), int32_t(int64_t(d.vy) * k / length),
                   int32_t(int64_t(d.vz) * k / length));
    mVel += scaledBy(gState.normal, Utils_Random(45));
    mVel -= CVector(0, whole(Utils_Random(175)), 0);
    if (Utils_Random(20) == 0)
        mVel <<= 1;
    // Positive y is down, so every shard starts out level or rising and only falls once Update has
    // added gravity.
    if (mVel.vy > 0)
        mVel.vy = 0;
    if (mpTrail)
        mpTrail->AddPoint(mPos);
}

void CShardBit::Update()
{
    mPos += mVel;
    // About 5 units more downward speed per update (20500 / 4096), added after the move so it
    // first counts in the next one.
    mVel += CVector(0, 20500, 0);
    mAngles += mSpin;
    if (mpTrail)
        mpTrail->AddPoint(mPos);
    Transform();
    // Tested before counting down, so a life of 45 lasts 45 updates and the shard dies on the
    // next.
    if (mLife == 0)
        Die();
    else
        mLife--;
}

void Shatter_ResetForTest() { gState = {}; }
CORVEL_RESET("shatter", 440, Shatter_ResetForTest)
