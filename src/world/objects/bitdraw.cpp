// The effect bits' draw pass: every display list walked in a fixed order, each
// bit projected through the co-processor, culled by depth, written as console
// primitives into the frame's primitive buffer and linked into the viewport's
// table. The pass takes nothing but primitive-buffer bytes; when they run out
// it ends with what it has linked.
#include "world/objects/bitdraw.h"

#include <algorithm>
#include <cstring>

#include "platform/reset.h"
#include "runtime/debug.h"
#include "runtime/gte.h"
#include "runtime/matrix.h"
#include "world/objects/bit.h"
#include "world/objects/ribbon.h"
#include "pc/d3dinit.h"
#include "world/zkstub.h"
#include "render/db.h"
#include "runtime/prim.h"
#include "render/m3ddefs.h"

namespace {

// Rings of a glow that fit the pass's fixed rows of screen points.
constexpr int kGlowRowPoints = 64;

// Values copied out of the co-processor, since the next projection overwrites its registers. The
// depth comes from MAC3, which is not clamped, so a point behind the viewer shows up as z below
// zero.
struct SView {
    int z;        // view depth (MAC3)
    int x, y;     // view x and y (MAC1, MAC2)
    uint32_t sxy; // packed screen point
};

// Kept in full ints so that offsets and clamps are worked out before the corners are narrowed to
// the primitive's 16 bits.
struct SPoint {
    int x, y;
};

// The signed cast matters: a point left of the screen packed as 0xFFFB must come back as -5, not
// 65531.
int16_t screenX(uint32_t xy) { return int16_t(xy & 0xFFFF); }
int16_t screenY(uint32_t xy) { return int16_t(xy >> 16); }

// Shared by the whole pass. Bit_DisplayAll fills the viewport values before the first list is
// walked, and the steps below rely on them.
struct State {
    // The pass's fixed scratch: the glow's two rows and the line buffer.
    SPoint rowA[kGlowRowPoints] = {}, rowB[kGlowRowPoints] = {};
    SClipLineBuf line;
    // The viewport's values for the pass.
    int nearZ = 0, farZ = 0, h = 0, halfH = 0, centreX = 0, centreY = 0;
};
State gState;

// Projects a vector already relative to the camera, in whole units.
SView projectRelative(int32_t x, int32_t y, int32_t z)
{
    // The co-processor takes 16-bit vectors, so a relative coordinate outside -32768 to 32767
    // wraps: 40000 becomes -25536. The rotation and the zero translation must already be loaded by
    // Bit_DisplayAll.
    const SVECTOR v{int16_t(x), int16_t(y), int16_t(z), 0};
    gte_ldv0(&v);
    gte_rtps();
    // The newest screen point sits in the last place of the three-point queue, hence sxy2.
    return SView{_gte_reg_lv.vz, _gte_reg_lv.vx, _gte_reg_lv.vy, _gte_reg_sxy2};
}

// The view point of a world position (12 fractional bits).
SView viewPoint(const CVector& p)
{
    const SCamera* cam = pCurrentCamera;
    // The camera position is in whole units, so the 12 fractional bits go first. The shift rounds
    // down, also for negative positions.
    return projectRelative(wrap::sub(p.vx >> 12, cam->PosX), wrap::sub(p.vy >> 12, cam->PosY),
                           wrap::sub(p.vz >> 12, cam->PosZ));
}

// Both limits count as inside.
bool inRange(int z) { return z >= gState.nearZ && z <= gState.farZ; }

// The entry of a depth less the bit's bias.
int biasedEntry(int z, const CBit* b) { return BitDraw_Entry(wrap::sub(z, int(b->mDepthBias))); }

// Moves the buffer's free pointer back to the record, so it is valid just for the record taken
// last and not yet linked. Anything taken after it would be lost too.
void giveBack(void* record) { PolyBufferNext = static_cast<char*>(record); }

template <class Record>
Record* take()
{
    // The bytes come back as the buffer left them, and null means the buffer is full. Callers fill
    // the record and turn null into false, which ends the pass.
    return static_cast<Record*>(Prim_TakeRecord(sizeof(Record)));
}

SBitModePacket* modePacket(void* at, float depth)
{
    // Builds the packet in bytes the caller has already reserved. Linking stays with the caller,
    // because its place relative to the polygons decides when the mode takes effect.
    auto* p = static_cast<SBitModePacket*>(at);
    *p = SBitModePacket{0, BitAdditiveMode, depth, 0};
    return p;
}

// Lowers a texture coordinate of a sprite's far column or row.
void lower(uint8_t& c)
{
    // A coordinate of 0 would wrap to 255 and stretch the sprite across the texture page.
    ASSERT_HERE(c != 0, "Sub on zero");
    --c;
}

void setColour(P_TAG* tag, uint32_t word) { Prim_SetCommandWord(tag, word); }

// Each colour byte of a vertex colour scaled by f / 256.
void fadeRGB(uint8_t& r, uint8_t& g, uint8_t& b, int f)
{
    // f is 1 to 255 here, as drawGlow skips the call for 0. With f = 128 a value of 200 becomes
    // 200 * 128 >> 8 = 100.
    r = uint8_t(r * f >> 8);
    g = uint8_t(g * f >> 8);
    b = uint8_t(b * f >> 8);
}

void setRGB(uint8_t& r, uint8_t& g, uint8_t& b, uint32_t word)
{
    // Red is the low byte. The top byte is dropped, since the primitive code belongs to the first
    // colour word alone.
    r = uint8_t(word);
    g = uint8_t(word >> 8);
    b = uint8_t(word >> 16);
}

// ---- 1. Bits that draw themselves ----

void drawSpecial()
{
    // The cast holds as long as nothing but CSpecialDisplay bits is put on this list. Display
    // returns nothing, so this stage cannot end the pass.
    for (CBit* b = SpecialDisplayList; b != nullptr; b = b->mpNext)
        static_cast<CSpecialDisplay*>(b)->Display();
}

// ---- 2. Glows ----

// A point of a glow at world radius r and angle a around the centre.
SPoint glowPoint(int cx, int cy, int z, int r, int a)
{
    // Caller guarantees z above 0. The sideways part is widened by 400 / 256. With r = 100 and z =
    // 1000, R is 40; at a quarter turn rsin gives 4096, S is 6400 and x lies 62 right of the
    // centre, while at angle 0 the point lies 40 above it.
    const int R = int(uint32_t(r) * 400u / uint32_t(z));
    const int S = rsin(a) * 400 / 256;
    const int C = rcos(a);
    const int x = cx + wrap::mul(R, S) / 4096;
    const int y = cy - wrap::mul(R, C) / 4096;
    // Limits far points to a margin around the picture, so that they fit the 16-bit vertices and a
    // huge radius gives no oversized polygon.
    return SPoint{std::clamp(x, -100, 612), std::clamp(y, -100, 340)};
}

bool drawGlow(CGlow* g)
{
    const SView v = viewPoint(g->mPos);
    auto* mode = static_cast<SBitModePacket*>(Prim_TakeRecord(sizeof(SBitModePacket)));
    if (mode == nullptr)
        return false;
    const int z = v.z;
    // z divides below and in glowPoint, so zero and negative depths must leave here. Glows use
    // their own far limit of 20000 in place of the viewport's.
    if (z <= 0 || z > 20000)
        return true;
    // Close glows are dimmed: z = 350 gives 127 + 1 = 128, half brightness. From 700 on f is 0,
    // which means no scaling at all, not black.
    const int f = z < 700 ? z * 255 / 700 + 1 : 0;
    int cx, cy;
    // Nearer than half the projection distance the co-processor's perspective division saturates,
    // so the centre is divided out by hand. It is then clamped to the same -1024 to 1023 the
    // hardware uses, which lets one test below serve both paths.
    if (z < gState.halfH) {
        cx = std::clamp(int(int16_t(wrap::mul(gState.h, v.x) / z + gState.centreX)), -1024, 1023);
        cy = std::clamp(int(int16_t(wrap::mul(gState.h, v.y) / z + gState.centreY)), -1024, 1023);
    } else {
        cx = screenX(v.sxy);
        cy = screenY(v.sxy);
    }
    // A centre sitting on a limit has been clamped and its true place is unknown, so the glow is
    // left out.
    if (cx == -1024 || cx == 1023 || cy == -1024 || cy == 1023)
        return true;
    // The centre's entry and depth serve for the whole glow, whatever its radius.
    const int e = BitDraw_Entry(z);
    const float depth = BitDraw_DepthValue(e);
    const int spokes = int(g->mNumSpokes);
    // Each row holds the spoke point plus one point per ring, so 63 rings fill its 64 places.
    // Further rings are left out.
    const int rings = std::min(int(g->mNumFringes), kGlowRowPoints - 1);
    if (spokes <= 0)
        return true;
    const SGlowPoint* spoke = g->mpSpokes;
    const SGlowPoint* fringe = g->mpFringes;
    auto ringAt = [&](int k, int j) -> const SGlowPoint& { return fringe[k * spokes + j]; };

    // rowA is the edge shared with the slice before, rowB the edge being worked out. Swapping the
    // pointers saves projecting each edge twice.
    SPoint* rowA = gState.rowA;
    SPoint* rowB = gState.rowB;
    const int last = spokes - 1;
    // The first edge is the last spoke, placed at the start angle. Ring widths add up outwards:
    // radius 100 with widths 20 and 10 gives points at 100, 120 and 130.
    int a = g->mStartAngle;
    int t = spoke[last].Radius;
    rowA[0] = glowPoint(cx, cy, z, t, a);
    for (int k = 0; k < rings; ++k) {
        t += ringAt(k, last).Radius;
        rowA[1 + k] = glowPoint(cx, cy, z, t, a);
    }
    a += g->mAngleStep;
    for (int j = 0; j < spokes; ++j) {
        // The last spoke returns to the exact start angle, so the circle closes even when the step
        // does not divide a full turn. Three spokes from 0 with step 1365 lie at 1365, 2730 and 0,
        // where adding on would give 4095 and leave a gap.
        if (j == last)
            a = g->mStartAngle;
        // Mask bit j stands for the slice ending at spoke j. The mask has 32 bits, so slices from
        // 32 on are not drawn, and the test on j also keeps the shift in range. A slice left out
        // still computes its points, as the next one starts from them.
        const bool drawn = j < 32 && (g->mSpokeMask >> j & 1u) != 0;
        t = spoke[j].Radius;
        rowB[0] = glowPoint(cx, cy, z, t, a);
        if (g->mNoCentre == 0 && drawn) {
            auto* p = take<POLY_G3>();
            if (p == nullptr)
                return false;
            std::memset(p, 0, sizeof *p);
            // The primitive code comes from the top byte of the centre colour. Both outer corners
            // take spoke j's colour, so colours change from slice to slice and do not blend around
            // the circle.
            setColour(&p->tag, g->mCentreColour);
            p->x0 = int16_t(cx), p->y0 = int16_t(cy);
            setRGB(p->r1, p->g1, p->b1, spoke[j].Colour);
            p->x1 = int16_t(rowA[0].x), p->y1 = int16_t(rowA[0].y);
            setRGB(p->r2, p->g2, p->b2, spoke[j].Colour);
            p->x2 = int16_t(rowB[0].x), p->y2 = int16_t(rowB[0].y);
            if (f != 0) {
                fadeRGB(p->tag.r0, p->tag.g0, p->tag.b0, f);
                fadeRGB(p->r1, p->g1, p->b1, f);
                fadeRGB(p->r2, p->g2, p->b2, f);
            }
            p->depth = depth;
            BitDraw_Link(e, p);
        }
        for (int k = 0; k < rings; ++k) {
            t += ringAt(k, j).Radius;
            rowB[1 + k] = glowPoint(cx, cy, z, t, a);
            if (!drawn)
                continue;
            auto* p = take<POLY_G4>();
            if (p == nullptr)
                return false;
            std::memset(p, 0, sizeof *p);
            const uint32_t outer = ringAt(k, j).Colour;
            // The innermost ring starts from the spoke's colour and later rings from the ring
            // inside them, so the colours meet without a seam.
            const uint32_t inner = k == 0 ? spoke[j].Colour : ringAt(k - 1, j).Colour;
            setColour(&p->tag, outer);
            // Corners go in the console's zigzag order: the two outer points, then the two inner
            // ones.
            p->x0 = int16_t(rowA[1 + k].x), p->y0 = int16_t(rowA[1 + k].y);
            setRGB(p->r1, p->g1, p->b1, outer);
            p->x1 = int16_t(rowB[1 + k].x), p->y1 = int16_t(rowB[1 + k].y);
            setRGB(p->r2, p->g2, p->b2, inner);
            p->x2 = int16_t(rowA[k].x), p->y2 = int16_t(rowA[k].y);
            setRGB(p->r3, p->g3, p->b3, inner);
            p->x3 = int16_t(rowB[k].x), p->y3 = int16_t(rowB[k].y);
            if (f != 0) {
                fadeRGB(p->tag.r0, p->tag.g0, p->tag.b0, f);
                fadeRGB(p->r1, p->g1, p->b1, f);
                fadeRGB(p->r2, p->g2, p->b2, f);
                fadeRGB(p->r3, p->g3, p->b3, f);
            }
            p->depth = depth;
            BitDraw_Link(e, p);
        }
        std::swap(rowA, rowB);
        a += g->mAngleStep;
    }
    // Linked last, so drawn first: the glow's polygons add to the picture.
    BitDraw_Link(e, modePacket(mode, depth));
    return true;
}

// ---- 3 and 4. Polylines ----

template <class Line, class Record>
bool drawPolyLine(Line* l, uint32_t startColour, bool gouraud)
{
    // Point 0 of the line buffer carries the end of the segment before, so a line of n points
    // after the start gives up to n segments.
    gState.line.Point[0] = l->mStart;
    uint32_t prev = startColour;
    for (int i = 0; i < l->mNumSegments; ++i) {
        const SPolyLinePoint& pt = l->mpPoints[i];
        gState.line.Point[1] = pt.mPos;
        const int w = ZKSTUB_ProjectLine(&gState.line, pCurrentCamera);
        // A negative result means that the segment is not to be drawn. Otherwise it is the table
        // entry.
        if (w >= 0) {
            // Mode packet and line are taken as one block, so a full buffer can't leave a line
            // without its mode.
            auto* block = static_cast<uint8_t*>(Prim_TakeRecord(sizeof(SBitModePacket) + sizeof(Record)));
            if (block == nullptr)
                return false;
            auto* line = reinterpret_cast<Record*>(block + sizeof(SBitModePacket));
            std::memset(line, 0, sizeof *line);
            // A non-zero entry set on the line overrides the projected one; 0 leaves it to the
            // depth.
            const int e = l->mOTEntry != 0 ? l->mOTEntry : w;
            const float depth = BitDraw_DepthValue(e);
            // A flat line's one colour is its point's; a gouraud line runs
            // from the colour before to the point's.
            const uint32_t colour = gouraud ? prev : pt.mColour;
            setColour(&line->tag, colour);
            line->x0 = screenX(gState.line.ScreenXY[0]), line->y0 = screenY(gState.line.ScreenXY[0]);
            line->x1 = screenX(gState.line.ScreenXY[1]), line->y1 = screenY(gState.line.ScreenXY[1]);
            // The record's size tells the gouraud line from the flat one, which has no second
            // colour. This stops working if the two records are ever given the same size.
            if constexpr (sizeof(Record) == sizeof(LINE_G2))
                setRGB(line->r1, line->g1, line->b1, pt.mColour);
            line->depth = depth;
            BitDraw_Link(e, line);
            // Linked after the line and therefore drawn before it. A gouraud line is judged by the
            // colour it starts from.
            if ((colour & 0x02000000u) != 0)
                BitDraw_Link(e, modePacket(block, depth));
        }
        // Colour and point move on for undrawn segments too, so the next segment starts at the
        // right place.
        prev = pt.mColour;
        gState.line.Point[0] = gState.line.Point[1];
    }
    return true;
}

// ---- 5. Screen sprites ----

bool drawFlat(CFlatBit* b)
{
    const SBitFrame* frame = b->mpFrame;
    Texture* tex = frame != nullptr ? Bit_FrameTexture(frame) : nullptr;
    // A sprite without an animation or a texture has nothing to show.
    if (tex == nullptr)
        return true;
    const SView v = viewPoint(b->mPos);
    auto* p = take<POLY_FT4>();
    if (p == nullptr)
        return false;
    const int z = v.z;
    // Sprites nearer than half the projection distance are dropped, since their projected point
    // would be saturated. The test for z <= 0 protects the division below when halfH is 0.
    if (z < gState.halfH || z > gState.farZ || z <= 0) {
        giveBack(p);
        return true;
    }
    // s is the scale in 128ths of a pixel per texel: size 1000 at depth 1000 gives 128, one pixel
    // per texel. The test below thus drops sprites enlarged more than four times unless they carry
    // the flag.
    const int s = int(uint32_t(uint16_t(b->mSize)) * 128u / uint32_t(z));
    if (s > 512 && (b->mFlags & BITFLAG_ANYSIZE) == 0) {
        giveBack(p);
        return true;
    }
    std::memset(p, 0, sizeof *p);
    setColour(&p->tag, b->mColour);
    Prim_SetTextureCorners(p, *tex);
    if (b->mClut != 0)
        p->clut = b->mClut;
    // Bits 5 and 6 of the page word select the semi-transparency mode. mBlend is put in unshifted,
    // so it must hold these bits in place.
    p->tpage = uint16_t((tex->tpage & ~0x60u) | b->mBlend);
    // Enlarged to twice or more, or turned, the far edge could sample the texel beyond the frame,
    // so the right and bottom coordinates step back by one.
    if (s >= 256 || b->mAngle != 0) {
        lower(p->u1);
        lower(p->v2);
        lower(p->u3);
        lower(p->v3);
    }
    const int xo = frame->XOffset, yo = frame->YOffset, w = frame->Width, h = frame->Height;
    int px = screenX(v.sxy), py = screenY(v.sxy);
    SPoint c[4];
    if (b->mAngle == 0) {
        px += (s * xo) >> 7;
        py += (s * yo) >> 7;
        int W = (s * w) >> 7, Hh = (s * h) >> 7;
        // Small sprites get a fixed size: widths up to 4 become 2 and heights up to 4 become 1, so
        // a distant sprite doesn't vanish.
        if (W < 5)
            W = 2;
        if (Hh < 5)
            Hh = 1;
        c[0] = {px, py}, c[1] = {px + W, py}, c[2] = {px, py + Hh}, c[3] = {px + W, py + Hh};
    } else {
        const int S = rsin(b->mAngle), C = rcos(b->mAngle);
        // A scale of 4096 means unchanged. The scales count just for turned sprites, and a scale
        // of 0 flattens the sprite along that axis.
        const int sx = (s * b->mScaleX) >> 12, sy = (s * b->mScaleY) >> 12;
        auto corner = [&](int ox, int oy) {
            // The shift by 19 removes 7 bits of s and 12 of the sine table. With s = 128, full
            // scale and a tiny angle, an offset of 10 texels gives 128 * 10 * 4096 >> 19 = 10
            // pixels.
            return SPoint{px + (wrap::mul(sx, wrap::sub(ox * C, oy * S)) >> 19),
                          py + (wrap::mul(sy, wrap::add(ox * S, oy * C)) >> 19)};
        };
        c[0] = corner(xo, yo), c[1] = corner(xo + w, yo), c[2] = corner(xo, yo + h), c[3] = corner(xo + w, yo + h);
    }
    // Swaps the left and right screen corners while the texture coordinates stay, which flips the
    // picture.
    if (b->mFlags & BITFLAG_MIRROR) {
        std::swap(c[0], c[1]);
        std::swap(c[2], c[3]);
    }
    p->x0 = int16_t(c[0].x), p->y0 = int16_t(c[0].y);
    p->x1 = int16_t(c[1].x), p->y1 = int16_t(c[1].y);
    p->x2 = int16_t(c[2].x), p->y2 = int16_t(c[2].y);
    p->x3 = int16_t(c[3].x), p->y3 = int16_t(c[3].y);
    Prim_SetTexture(p, tex);
    const int e = b->mOTEntry != 0 ? b->mOTEntry : biasedEntry(z, b);
    p->depth = BitDraw_DepthValue(e);
    BitDraw_Link(e, p);
    return true;
}

// ---- 6. Glass ----

bool drawGlass(CGlassShard* g)
{
    const SCamera* cam = pCurrentCamera;
    auto rel = [&](const CVector& p) {
        return SVECTOR{int16_t(wrap::sub(p.vx >> 12, cam->PosX)), int16_t(wrap::sub(p.vy >> 12, cam->PosY)),
                       int16_t(wrap::sub(p.vz >> 12, cam->PosZ)), 0};
    };
    const SVECTOR v0 = rel(g->mCorner0), v1 = rel(g->mCorner1), v2 = rel(g->mCorner2);
    gte_ldv0(&v0);
    gte_ldv1(&v1);
    gte_ldv2(&v2);
    gte_rtpt();
    // After the triple projection the registers hold the last vertex, so this one depth sorts the
    // whole shard.
    const int z = _gte_reg_lv.vz; // the third corner's depth
    auto* block = static_cast<uint8_t*>(Prim_TakeRecord(sizeof(POLY_F3) + sizeof(SBitModePacket)));
    if (block == nullptr)
        return false;
    auto* p = reinterpret_cast<POLY_F3*>(block);
    std::memset(p, 0, sizeof *p);
    setRGB0(p, g->mShownRGB[0], g->mShownRGB[1], g->mShownRGB[2]);
    // Flat triangle with the semi-transparent bit set, which is why a mode packet goes with it.
    setcode(p, 0x22);
    p->x0 = screenX(_gte_reg_sxy0), p->y0 = screenY(_gte_reg_sxy0);
    p->x1 = screenX(_gte_reg_sxy1), p->y1 = screenY(_gte_reg_sxy1);
    p->x2 = screenX(_gte_reg_sxy2), p->y2 = screenY(_gte_reg_sxy2);
    const int e = BitDraw_Entry(z);
    const float depth = BitDraw_DepthValue(e);
    p->depth = depth;
    BitDraw_Link(e, p);
    // Linked second so that the mode is set before the triangle is drawn.
    BitDraw_Link(e, modePacket(block + sizeof(POLY_F3), depth));
    return true;
}

// ---- 7. Lines ----

bool drawLine(CGLine* l)
{
    const SView a = viewPoint(l->mPointA);
    // Lines are not clipped in depth: one end out of range drops the whole line. Both ends are
    // tested before any buffer is taken, so nothing has to be given back.
    if (!inRange(a.z))
        return true;
    const SView b = viewPoint(l->mPointB);
    if (!inRange(b.z))
        return true;
    auto* p = take<LINE_G2>();
    if (p == nullptr)
        return false;
    std::memset(p, 0, sizeof *p);
    setColour(&p->tag, l->mColourA);
    p->x0 = screenX(a.sxy), p->y0 = screenY(a.sxy);
    setRGB(p->r1, p->g1, p->b1, l->mColourB);
    p->x1 = screenX(b.sxy), p->y1 = screenY(b.sxy);
    // Sorted by the nearer end, unlike quads and chunks, which go by their farthest corner.
    const int e = BitDraw_Entry(std::min(a.z, b.z));
    p->depth = BitDraw_DepthValue(e);
    BitDraw_Link(e, p);
    return true;
}

// ---- 8. Textured world quads ----

bool drawQuad(CQuadBit* q)
{
    Texture* tex = q->mpTexture;
    if (tex == nullptr)
        return true;
    viewPoint(q->mPos);
    auto* p = take<POLY_FT4>();
    if (p == nullptr)
        return false;
    const CVector* corners[4] = {&q->mPos, &q->mCorner1, &q->mCorner2, &q->mCorner3};
    SView v[4];
    int z = 0;
    for (int i = 0; i < 4; ++i) {
        v[i] = viewPoint(*corners[i]);
        // One corner out of range drops the quad. No other record has been taken since p, so it
        // can be given back.
        if (!inRange(v[i].z)) {
            giveBack(p);
            return true;
        }
        // The farthest corner sorts the quad, which puts a ground shadow behind things standing on
        // it.
        z = std::max(z, v[i].z);
    }
    std::memset(p, 0, sizeof *p);
    setColour(&p->tag, q->mColour);
    Prim_SetTextureCorners(p, *tex);
    // Replaces the page's blend bits with mode 2, background minus foreground, so the quad darkens
    // what is behind it.
    if (q->mQuadFlags & QUADFLAG_SUBTRACTIVE)
        p->tpage = uint16_t((p->tpage & ~0x60u) | 0x40u);
    p->x0 = screenX(v[0].sxy), p->y0 = screenY(v[0].sxy);
    p->x1 = screenX(v[1].sxy), p->y1 = screenY(v[1].sxy);
    p->x2 = screenX(v[2].sxy), p->y2 = screenY(v[2].sxy);
    p->x3 = screenX(v[3].sxy), p->y3 = screenY(v[3].sxy);
    Prim_SetTexture(p, tex);
    const int e = biasedEntry(z, q);
    p->depth = BitDraw_DepthValue(e);
    BitDraw_Link(e, p);
    return true;
}

// ---- 9. Chunks ----

bool drawChunk(CChunkBit* c)
{
    // Room for two window packets and four faces is checked once, before anything is taken. The
    // takes below therefore need no null tests, and a chunk is not cut off between its window
    // packets.
    constexpr unsigned kWorst = 2 * sizeof(SBitWindowPacket) + 4 * sizeof(POLY_FT3);
    if (PolyBufferNext == nullptr || PolyBufferEnd == nullptr || PolyBufferEnd - PolyBufferNext < long(kWorst))
        return false;
    const SCamera* cam = pCurrentCamera;
    SView v[4];
    int z = 0;
    for (int i = 0; i < 4; ++i) {
        v[i] = projectRelative(wrap::sub(c->mWorld[i].vx, cam->PosX), wrap::sub(c->mWorld[i].vy, cam->PosY),
                               wrap::sub(c->mWorld[i].vz, cam->PosZ));
        if (!inRange(v[i].z))
            return true;
        z = std::max(z, v[i].z);
    }
    const int e = BitDraw_Entry(z);
    const float depth = BitDraw_DepthValue(e);
    SBitWindowPacket* second = nullptr;
    if (c->mTexWindow != 0) {
        auto* first = static_cast<SBitWindowPacket*>(Prim_TakeRecord(sizeof(SBitWindowPacket)));
        second = static_cast<SBitWindowPacket*>(Prim_TakeRecord(sizeof(SBitWindowPacket)));
        *first = SBitWindowPacket{0, 0xE2000000u, 0, depth};
        *second = SBitWindowPacket{0, c->mTexWindow, 0, depth};
        // Links run backwards: this packet, linked before the faces, is drawn after them and
        // switches the texture window off again for whatever follows.
        BitDraw_Link(e, first);
    }
    // Vertex 3 is the tip. The first face is the base, and the others join one base edge to the
    // tip, running along that edge in the opposite direction so that all four wind the same way.
    static constexpr int kFaces[4][3] = {{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {2, 3, 0}};
    for (int f = 0; f < 4; ++f) {
        const SView& a = v[kFaces[f][0]];
        const SView& b = v[kFaces[f][1]];
        const SView& d = v[kFaces[f][2]];
        gte_ldsxy3(a.sxy, b.sxy, d.sxy);
        gte_nclip();
        // A positive area means the face is turned away. Edge-on faces, with area 0, still pass.
        if (_gte_reg_mac0 > 0)
            continue;
        auto* p = take<POLY_FT3>();
        std::memset(p, 0, sizeof *p);
        // The stored top byte is replaced by the code of an opaque textured triangle.
        setColour(&p->tag, (c->mFaceColours[f] & 0xFFFFFFu) | 0x24000000u);
        p->x0 = screenX(a.sxy), p->y0 = screenY(a.sxy);
        p->x1 = screenX(b.sxy), p->y1 = screenY(b.sxy);
        p->x2 = screenX(d.sxy), p->y2 = screenY(d.sxy);
        // All faces reuse the same three texture points. The palette travels in the first word and
        // the texture page in the second.
        p->u0 = uint8_t(c->mUV0), p->v0 = uint8_t(c->mUV0 >> 8), p->clut = uint16_t(c->mUV0 >> 16);
        p->u1 = uint8_t(c->mUV1), p->v1 = uint8_t(c->mUV1 >> 8), p->tpage = uint16_t(c->mUV1 >> 16);
        p->u2 = uint8_t(c->mUV2), p->v2 = uint8_t(c->mUV2 >> 8);
        Prim_SetTexture(p, c->mpTexture);
        p->depth = depth;
        BitDraw_Link(e, p);
    }
    // Linked last, drawn first: it sets the chunk's window before the faces are drawn.
    if (second != nullptr)
        BitDraw_Link(e, second);
    return true;
}

// ---- 10. Pixels and sparks ----

bool drawPixel(CPixel* px)
{
    const SView v = viewPoint(px->mPos);
    auto* p = take<TILE>();
    if (p == nullptr)
        return false;
    if (!inRange(v.z)) {
        giveBack(p);
        return true;
    }
    // A width whose low four bits are 1 asks for one pixel of the console's picture, scaled to the
    // real screen: at 1024 by 480 it becomes 2 by 2. A width of 17 matches as well.
    if ((px->mTileSize & 0xF) == 1) {
        p->w = int16_t(ScreenWidth >> 9);
        p->h = int16_t(ScreenHeight / 240);
    } else {
        p->w = int16_t(px->mTileSize & 0xFFFF);
        p->h = int16_t(px->mTileSize >> 16);
    }
    // Must come before BitDraw_Link, which chains the record through this same tag.
    p->tag.link = px->mTag;
    setColour(&p->tag, px->mColour);
    p->x0 = screenX(v.sxy), p->y0 = screenY(v.sxy);
    const int e = biasedEntry(v.z, px);
    p->depth = BitDraw_DepthValue(e);
    BitDraw_Link(e, p);
    return true;
}

// ---- 11. Stretched sprites in strips ----

struct SStrip {
    // Carried from one bit to the next, so the list order forms the strip. While broken is set,
    // the next bit starts afresh from its own first end.
    bool broken = true;
    SPoint b{}, b0{}, b1{}; // the previous bit's far end and its edge
    int zB = 0;
    // Written by bits flagged as strip start and read by those flagged to close the strip.
    SPoint start0{}, start1{}; // the strip's first edge
};

bool drawLinked(CLinked2EndedBit* s, SStrip& strip)
{
    const SBitFrame* frame = s->mpFrame;
    Texture* tex = frame != nullptr ? Bit_FrameTexture(frame) : nullptr;
    if (tex == nullptr) {
        // The next bit must not join on to an edge that was not drawn.
        strip.broken = true;
        return true;
    }
    const bool starts = (s->mFlags & BITFLAG_STRIPSTART) != 0 || strip.broken;
    SPoint A;
    int hA = 0;
    if (starts) {
        const SView a = viewPoint(s->mEnd0);
        if (!inRange(a.z) || a.z <= 0) {
            strip.broken = true;
            return true;
        }
        A = SPoint{screenX(a.sxy), screenY(a.sxy)};
        // Half the width in pixels, at least 2: size 100, frame width 32 and depth 400 give 8 >> 1
        // = 4.
        hA = std::max((s->mSize * frame->Width / a.z) >> 1, 2);
    } else {
        // A joined bit takes over the previous far end and ignores its own mEnd0.
        A = strip.b;
    }
    const SView bv = viewPoint(s->mEnd1);
    auto* p = take<POLY_FT4>();
    if (p == nullptr)
        return false;
    std::memset(p, 0, sizeof *p);
    setColour(&p->tag, s->mColour);
    Prim_SetTextureCorners(p, *tex);
    lower(p->u1);
    lower(p->v2);
    lower(p->u3);
    lower(p->v3);
    if (!inRange(bv.z) || bv.z <= 0) {
        giveBack(p);
        strip.broken = true;
        return true;
    }
    const int hB = std::max((s->mSize * frame->Width / bv.z) >> 1, 2);
    const SPoint B{screenX(bv.sxy), screenY(bv.sxy)};
    const int dx = B.x - A.x, dy = B.y - A.y;
    const int len = ZKSTUB_SquareRoot(dx * dx + dy * dy);
    // Both ends on the same pixel give no direction and would divide by zero below.
    if (len == 0) {
        giveBack(p);
        strip.broken = true;
        return true;
    }
    SPoint A0, A1;
    if (starts) {
        // Steps sideways from the end, at right angles to the segment. From (0, 0) to (10, 0) with
        // hA = 4 the edge runs from (0, -4) to (0, 4).
        A0 = SPoint{A.x + dy * hA / len, A.y - dx * hA / len};
        A1 = SPoint{A.x - dy * hA / len, A.y + dx * hA / len};
        // A start forced by a break is not remembered, so a closing bit goes back to the last
        // flagged start.
        if (s->mFlags & BITFLAG_STRIPSTART)
            strip.start0 = A0, strip.start1 = A1;
    } else {
        // Reusing the previous far edge keeps the joint free of gaps where the trail bends.
        A0 = strip.b0;
        A1 = strip.b1;
    }
    SPoint B0, B1;
    if (s->mFlags & BITFLAG_STRIPCLOSE) {
        // The last segment ends on the strip's first edge, which joins the loop.
        B0 = strip.start0;
        B1 = strip.start1;
    } else {
        B0 = SPoint{B.x + dy * hB / len, B.y - dx * hB / len};
        B1 = SPoint{B.x - dy * hB / len, B.y + dx * hB / len};
    }
    strip.b = B, strip.b0 = B0, strip.b1 = B1, strip.zB = bv.z;
    SPoint c[4];
    // Corners 0 to 3 carry the texture's top left, top right, bottom left and bottom right.
    // Unflagged, the picture's width runs along the segment; turned a quarter, its height does.
    switch (s->mFlags & (BITFLAG_MIRROR | BITFLAG_QUARTER)) {
    case 0: c[0] = A0, c[1] = B0, c[2] = A1, c[3] = B1; break;
    case BITFLAG_MIRROR: c[0] = A1, c[1] = B1, c[2] = A0, c[3] = B0; break;
    case BITFLAG_QUARTER: c[0] = B1, c[1] = B0, c[2] = A1, c[3] = A0; break;
    default: c[0] = B0, c[1] = B1, c[2] = A0, c[3] = A1; break;
    }
    p->x0 = int16_t(c[0].x), p->y0 = int16_t(c[0].y);
    p->x1 = int16_t(c[1].x), p->y1 = int16_t(c[1].y);
    p->x2 = int16_t(c[2].x), p->y2 = int16_t(c[2].y);
    p->x3 = int16_t(c[3].x), p->y3 = int16_t(c[3].y);
    Prim_SetTexture(p, tex);
    const int e = biasedEntry(bv.z, s);
    p->depth = BitDraw_DepthValue(e);
    BitDraw_Link(e, p);
    strip.broken = false;
    return true;
}

// Walks a list with a drawing step; false once the buffer has run out.
template <class Bit, class Step>
bool walk(CBit* head, Step step)
{
    // A step returns true for a bit it merely skips, so one hidden bit does not stop the list.
    for (CBit* b = head; b != nullptr; b = b->mpNext)
        if (!step(static_cast<Bit*>(b)))
            return false;
    return true;
}

} // namespace

float BitDraw_DepthValue(int entry)
{
    // -1 marks packets that carry no depth when the view uses the buffer's own table.
    if (pDoubleBuffer == nullptr || pDoubleBuffer->ViewOT == pDoubleBuffer->OT)
        return -1.0f;
    // Entry 0 lies at the near plane itself.
    return float(gState.nearZ) / float(4 * std::max(entry, 1));
}

// The mask keeps the index within 4096 entries, so one out of range wraps: 4101 lands on 5. A
// record goes in at the front of its entry, so the last one linked there is drawn first. The mode
// and window packets depend on this.
void BitDraw_Link(int entry, void* record) { addPrim(&pDoubleBuffer->ViewOT[entry & 0xFFF], record); }

// These hold the viewport limits of the latest pass, and 0 before the first.
int BitDraw_Near() { return gState.nearZ; }
int BitDraw_Far() { return gState.farZ; }

void Bit_DisplayAll()
{
    if (pDoubleBuffer == nullptr || pDoubleBuffer->ViewOT == nullptr || pCurrentCamera == nullptr ||
        pCurrentViewport == nullptr)
        return;
    const SViewport& vp = *pCurrentViewport;
    gState.nearZ = vp.Near;
    gState.farZ = vp.Far;
    gState.h = vp.ProjDistance;
    gState.halfH = gState.h / 2;
    gState.centreX = vp.CentreX;
    gState.centreY = vp.CentreY;
    // Only the rotation is loaded. Positions are made relative to the camera by subtraction, so
    // the translation must be zero. Nothing reloads either one later, so a Display called by
    // drawSpecial must leave both as it found them.
    gte_SetRotMatrix(&pCurrentCamera->ProjViewMatrix);
    const VECTOR zero{0, 0, 0, 0};
    gte_SetTransVector(&zero);

    drawSpecial();
    // A false result means a full buffer and ends the whole pass, so the lists walked late are the
    // first to go missing. Within one table entry, later lists are drawn beneath earlier ones.
    if (!walk<CGlow>(GlowList, drawGlow))
        return;
    if (!walk<CGPolyLine>(GPolyLineList,
                          [](CGPolyLine* l) { return drawPolyLine<CGPolyLine, LINE_G2>(l, l->mStartColour, true); }))
        return;
    if (!walk<CPolyLine>(PolyLineList, [](CPolyLine* l) { return drawPolyLine<CPolyLine, LINE_F2>(l, 0, false); }))
        return;
    if (!walk<CFlatBit>(FlatBitList, drawFlat))
        return;
    if (!walk<CGlassShard>(GlassList, drawGlass))
        return;
    if (!walk<CGLine>(GLineList, drawLine))
        return;
    if (!walk<CQuadBit>(QuadBitList, drawQuad))
        return;
    if (!walk<CChunkBit>(ChunkBitList, drawChunk))
        return;
    if (!walk<CPixel>(PixelList, drawPixel))
        return;
    // Made anew for each pass, so the first bit starts its own strip. Captured by reference
    // because the state must last from bit to bit.
    SStrip strip;
    walk<CLinked2EndedBit>(Linked2EndedBitList, [&strip](CLinked2EndedBit* s) { return drawLinked(s, strip); });
}

void BitDraw_ResetForTest() { gState = {}; }
CORVEL_RESET("bitdraw", 445, BitDraw_ResetForTest)
