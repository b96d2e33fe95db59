/*
 * Turns one model at a time from fixed-point vertices into screen polygons linked into the current
 * ordering table, and works out a colour for each normal. A draw loads the viewport and matrices
 * into one shared state, fills the vertex table, then takes the faces through colouring, near
 * clipping, culling and the choice of a bucket. Lit faces read the colours the last lighting call
 * left, so lighting comes before the draw it is meant for. Stitched vertices and colours outlive a
 * call so that later parts can borrow them, which makes the order of parts matter.
 */
#include "world/d3dmodel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/reset.h"
#include "runtime/debug.h"
#include "runtime/matrix.h"
#include "pc/d3dinit.h"
#include "pc/d3dpoly.h"
#include "pc/d3dtex.h"
#include "runtime/prim.h"
#include "world/m3d.h"
#include "render/m3ddefs.h"
#include "world/spool.h"

namespace {

// The polygon viewer's own ordering table: one entry per bucket the face emitter uses.
constexpr int kDbgOTEntries = 4096;

// Everything here outlives a call. The vertex table belongs to the last model transformed; the
// stitched lists grow from part to part until their count is set back to 0, and what lies past the
// count is left over from earlier models.
struct State {
    D3DTransformedVert verts[kD3DModelMaxVerts] = {};
    D3DTransformedVert stitched[MAX_MODELVERTS] = {};
    int stitchedCount = 0;
    uint32_t normalColours[MAX_MODELVERTS] = {};
    uint32_t stitchedColours[MAX_MODELVERTS] = {};
    int stitchedColourCount = 0;

    // Transform state of the model being drawn.
    float obj[3][3] = {}, objT[3] = {};
    float part[3][3] = {}, partT[3] = {};
    float h = 0, cx = 0, cy = 0, nearZ = 0, farZ = 0;
    float left = 0, right = 0, top = 0, bottom = 0;
    int renderFlags = 0;

    P_TAG dbgOT[kDbgOTEntries] = {};
};
State gState;

// One bit per viewport side and one for nearer than the near plane. Left and top count as inside,
// right and bottom as outside: between 0 and 640, sx 0 sets nothing and sx 640 sets 0x02. The face
// code ANDs and ORs these over the corners.
int outcodeOf(float sx, float sy, float z)
{
    int c = 0;
    if (sx < gState.left)
        c |= 0x01;
    if (sx >= gState.right)
        c |= 0x02;
    if (sy < gState.top)
        c |= 0x04;
    if (sy >= gState.bottom)
        c |= 0x08;
    if (z < gState.nearZ)
        c |= 0x10;
    return c;
}

// A depth of exactly 0 has no projection; it is taken as just behind the eye.
float safeDepth(float z) { return z == 0.0f ? -1e-4f : z; }

// One hop is enough, since a record has its own index set to -1 before it is copied to the
// stitched heap. A ghost's table entry holds fresh flags and an index but stale positions, so
// positions must be read through here.
const D3DTransformedVert& resolved(const D3DTransformedVert& r)
{
    return r.stitched >= 0 ? gState.stitched[r.stitched] : r;
}

// Console colour word (red in the low byte) to 0xFFRRGGBB.
uint32_t fromConsole(uint32_t c) { return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// Scaled so that 255 leaves the other colour unchanged: 128 by 128 gives 16384 / 255 = 64. Alpha
// comes from a alone, so the light colours can be stored with a zero top byte.
uint32_t modulate(uint32_t a, uint32_t b)
{
    const uint32_t r = ((a >> 16 & 0xFF) * (b >> 16 & 0xFF)) / 255;
    const uint32_t g = ((a >> 8 & 0xFF) * (b >> 8 & 0xFF)) / 255;
    const uint32_t bl = ((a & 0xFF) * (b & 0xFF)) / 255;
    return (a & 0xFF000000u) | r << 16 | g << 8 | bl;
}

// A ghost's stitched index, or -1 (reported) when it lies outside what the
// earlier parts filled.
int ghostIndex(const SVertex& v, int filled, const char* what)
{
    // x and y together hold a byte offset into 8-byte records, low half in x. Offset 24 is record
    // 3, accepted once four are filled; 20 is no multiple of 8 and is refused.
    const int32_t offset = int32_t(uint32_t(uint16_t(v.x)) | uint32_t(uint16_t(v.y)) << 16);
    if (offset < 0 || (offset & 7) != 0 || (offset >> 3) >= filled) {
        DEBUG_printf("D3DMODEL: %s ghost offset %d outside the %d stitched records\n", what, offset, filled);
        return -1;
    }
    return offset >> 3;
}

// Fills the vertex table in model order. False means a reference could not be followed or the
// stitched heap is full; the caller then draws nothing of this model, but records already stitched
// stay in the heap.
bool transformVertices(SModel* model)
{
    SVertex* v = Model_Verts(model);
    const bool hier = (gState.renderFlags & D3DMODEL_HIERARCHICAL) != 0;
    for (int i = 0; i < model->NumVerts; i++) {
        D3DTransformedVert& r = gState.verts[i];
        r.flags = v[i].flags;
        // Facing is tested before ghost, so it wins when both flags are set. Here x and y are byte
        // offsets of two other vertices, 8 bytes each, and z is the distance to stand off from the
        // line between them.
        if (v[i].flags & VERTFLAGS_FACING) {
            const int ia = uint16_t(v[i].x) / 8, ib = uint16_t(v[i].y) / 8;
            // Both must come earlier in the model, since a later record would still hold an older
            // model's values.
            if (ia >= i || ib >= i) {
                DEBUG_printf("D3DMODEL: facing vertex %d names a later vertex\n", i);
                return false;
            }
            const D3DTransformedVert& a = resolved(gState.verts[ia]);
            const D3DTransformedVert& b = resolved(gState.verts[ib]);
            // (e, f) is the screen line from a to b turned by a quarter, and a's scale takes the
            // distance from model units to pixels. With a at (100, 100), b at (100, 200), z 5 and
            // scale 2, e is -100 and f is 0, so the vertex lands at (90, 100). When a and b
            // coincide it falls on a.
            const float e = -(b.sy - a.sy), f = b.sx - a.sx;
            const float len = std::sqrt(e * e + f * f);
            const float d = float(v[i].z);
            const float ox = len > 0.0f ? d * e / len : 0.0f, oy = len > 0.0f ? d * f / len : 0.0f;
            r.sx = a.sx + ox * a.scale;
            r.sy = a.sy + a.scale * oy;
            r.z = a.z;
            r.scale = a.scale;
            r.depth = a.depth;
            r.stitched = -1;
            r.outcode = outcodeOf(r.sx, r.sy, r.z);
            continue;
        }
        if (v[i].flags & VERTFLAGS_GHOST) {
            const int k = ghostIndex(v[i], gState.stitchedCount, "vertex");
            if (k < 0)
                return false;
            r.stitched = k;
            continue;
        }
        float x = v[i].x, y = v[i].y, z = v[i].z;
        if (hier) {
            const float px = gState.part[0][0] * x + gState.part[0][1] * y + gState.part[0][2] * z + gState.partT[0];
            const float py = gState.part[1][0] * x + gState.part[1][1] * y + gState.part[1][2] * z + gState.partT[1];
            const float pz = gState.part[2][0] * x + gState.part[2][1] * y + gState.part[2][2] * z + gState.partT[2];
            x = px, y = py, z = pz;
        }
        const float X = gState.obj[0][0] * x + gState.obj[0][1] * y + gState.obj[0][2] * z + gState.objT[0];
        const float Y = gState.obj[1][0] * x + gState.obj[1][1] * y + gState.obj[1][2] * z + gState.objT[1];
        // A negative Z gives a negative scale and a mirrored screen position. It is kept as it is,
        // because the near clip divides by the same scale and so gets the camera-space point back.
        const float Z = safeDepth(gState.obj[2][0] * x + gState.obj[2][1] * y + gState.obj[2][2] * z + gState.objT[2]);
        r.scale = gState.h / Z;
        r.sx = r.scale * X + gState.cx;
        r.sy = r.scale * Y + gState.cy;
        r.z = Z;
        r.depth = gState.nearZ / Z;
        r.stitched = -1;
        r.outcode = outcodeOf(r.sx, r.sy, Z);
        // A ghost's offset counts the sources in the order they are pushed here. The whole record
        // is copied, so source and ghost share one projected position and the seam stays closed.
        if (v[i].flags & VERTFLAGS_STITCHSOURCE) {
            if (gState.stitchedCount >= MAX_MODELVERTS) {
                DEBUG_printf("D3DMODEL: stitched heap full at %d records\n", gState.stitchedCount);
                return false;
            }
            gState.stitched[gState.stitchedCount++] = r;
        }
    }
    return true;
}

// A clip vertex in camera space.
struct ClipVert {
    float X, Y, Z;
    uint32_t rgba;
    float u, v;
};

uint8_t lerpByte(uint32_t a, uint32_t b, int shift, float t)
{
    const float ca = float(a >> shift & 0xFF), cb = float(b >> shift & 0xFF);
    return uint8_t(int(ca + (cb - ca) * t));
}

// Clips the polygon against the near plane in place; returns the new count.
int clipNear(DXTEXVERTEX* tv, DXVERTEX* pv, int n, bool textured)
{
    // The projection is undone from screen position and scale alone: with H 320 and scale 2, Z is
    // 160. In camera space, colours and texture coordinates run linearly along an edge; on the
    // screen they do not.
    ClipVert in[MAXDXPOLYVERTS];
    for (int i = 0; i < n; i++) {
        const float x = textured ? tv[i].x : pv[i].x, y = textured ? tv[i].y : pv[i].y;
        const float scale = textured ? tv[i].rhw : pv[i].rhw;
        in[i].X = (x - gState.cx) / scale;
        in[i].Y = (y - gState.cy) / scale;
        in[i].Z = gState.h / scale;
        in[i].rgba = textured ? tv[i].rgba : pv[i].rgba;
        in[i].u = textured ? tv[i].u : 0.0f;
        in[i].v = textured ? tv[i].v : 0.0f;
    }
    ClipVert out[MAXDXPOLYVERTS * 2];
    int m = 0;
    for (int i = 0; i < n; i++) {
        const ClipVert& s = in[i];
        const ClipVert& r = in[(i + 1) % n];
        auto crossing = [&]() {
            // s and r lie on opposite sides of the plane here, so the divisor is not 0. With near
            // 10, s at 30 and r at 5, t is -20 / -25 = 0.8.
            const float t = (gState.nearZ - s.Z) / (r.Z - s.Z);
            ClipVert c;
            c.X = s.X + (r.X - s.X) * t;
            c.Y = s.Y + (r.Y - s.Y) * t;
            c.Z = gState.nearZ;
            c.rgba = uint32_t(lerpByte(s.rgba, r.rgba, 24, t)) << 24 | uint32_t(lerpByte(s.rgba, r.rgba, 16, t)) << 16 |
                     uint32_t(lerpByte(s.rgba, r.rgba, 8, t)) << 8 | lerpByte(s.rgba, r.rgba, 0, t);
            c.u = s.u + (r.u - s.u) * t;
            c.v = s.v + (r.v - s.v) * t;
            out[m++] = c;
        };
        // An edge puts out its start if that is in front, then the crossing if it changes side;
        // its end is left to the next edge, so the winding is kept. A triangle with one corner
        // behind the plane becomes four vertices, with two behind it stays at three.
        if (s.Z >= gState.nearZ) {
            out[m++] = s;
            if (r.Z < gState.nearZ)
                crossing();
        } else if (r.Z >= gState.nearZ) {
            crossing();
        }
    }
    // These counts are returned before anything is written back, so the caller has to test the
    // range and drop the face.
    if (m < 3 || m > MAXDXPOLYVERTS)
        return m;
    for (int i = 0; i < m; i++) {
        const float scale = gState.h / out[i].Z;
        const float sx = out[i].X * scale + gState.cx, sy = out[i].Y * scale + gState.cy,
                    depth = gState.nearZ / out[i].Z;
        if (textured)
            tv[i] = DXTEXVERTEX{sx, sy, depth, scale, out[i].rgba, out[i].u, out[i].v};
        else
            pv[i] = DXVERTEX{sx, sy, depth, scale, out[i].rgba};
    }
    return m;
}

void emitFace(SFace* face, uint32_t flags, const uint32_t colours[4])
{
    auto* poly = static_cast<DXPOLY*>(Prim_TakeRecord(sizeof(DXPOLY)));
    if (!poly)
        return;
    // Stepping the buffer back is right only while this record is the last one taken, so take
    // nothing else before the face is linked or given back.
    const auto giveBack = [&]() { PolyBufferNext -= sizeof(DXPOLY); };
    const int n = (flags & FACEFLAGS_TRIANGLE) ? 3 : 4;
    // A quad's corners are stored in zigzag order. Swapping the last two walks its outline, which
    // the clip's edge loop and the winding test rely on. Colours and texture coordinates are
    // picked by corner and follow the swap.
    static constexpr int kOrder[4] = {0, 1, 3, 2};
    uint32_t col[4] = {colours[0], colours[1], colours[2], colours[3]};
    if (gState.renderFlags & D3DMODEL_SHADOW) {
        flags &= ~FACEFLAGS_TEXTURED;
        for (uint32_t& c : col)
            c = 0xFF010101u;
    }
    Texture* texture = (flags & FACEFLAGS_TEXTURED) ? Face_Texture(face) : nullptr;
    const bool textured = texture != nullptr;
    poly->tag.link = 0;
    poly->tag.r0 = poly->tag.g0 = poly->tag.b0 = 0;
    poly->tag.code = DXPOLY_CODE;
    poly->flags = flags;
    poly->depth = 0.0f;
    poly->texture = textured ? face->Texture : 0;
    float du = 0.0f, dv = 0.0f;
    if (textured && texture->d3dTexture) {
        // u = texel / (width - 1); a one-texel side stays at 0.
        du = texture->d3dTexture->orgWidth > 1 ? float(texture->d3dTexture->orgWidth - 1) : 0.0f;
        dv = texture->d3dTexture->orgHeight > 1 ? float(texture->d3dTexture->orgHeight - 1) : 0.0f;
    }
    float largestZ = -1e30f;
    int andCode = 0x1F, orCode = 0;
    for (int k = 0; k < n; k++) {
        const int corner = n == 4 ? kOrder[k] : k;
        const D3DTransformedVert& r = resolved(gState.verts[face->Vert[corner]]);
        if (textured)
            poly->v.textured[k] = DXTEXVERTEX{r.sx,
                                              r.sy,
                                              r.depth,
                                              r.scale,
                                              col[corner],
                                              du > 0.0f ? float(face->UV[2 * corner]) / du : 0.0f,
                                              dv > 0.0f ? float(face->UV[2 * corner + 1]) / dv : 0.0f};
        else
            poly->v.plain[k] = DXVERTEX{r.sx, r.sy, r.depth, r.scale, col[corner]};
        largestZ = std::max(largestZ, r.z);
        andCode &= r.outcode;
        orCode |= r.outcode;
    }
    // A bit left in andCode is shared by all corners. A face whose corners lie past different
    // sides has none and goes on.
    if (andCode & 0x1F) {
        giveBack();
        return;
    }
    int count = n;
    // The cut comes before the winding test, because corners behind the eye are projected
    // mirrored. A quad can leave here with five corners, so the count is stored afterwards.
    if (orCode & 0x10) {
        count = clipNear(poly->v.textured, poly->v.plain, n, textured);
        if (count < 3 || count > MAXDXPOLYVERTS) {
            giveBack();
            return;
        }
    }
    poly->count = count;
    float x0, y0, x1, y1, xn, yn;
    if (textured) {
        x0 = poly->v.textured[0].x, y0 = poly->v.textured[0].y;
        x1 = poly->v.textured[1].x, y1 = poly->v.textured[1].y;
        xn = poly->v.textured[count - 1].x, yn = poly->v.textured[count - 1].y;
    } else {
        x0 = poly->v.plain[0].x, y0 = poly->v.plain[0].y;
        x1 = poly->v.plain[1].x, y1 = poly->v.plain[1].y;
        xn = poly->v.plain[count - 1].x, yn = poly->v.plain[count - 1].y;
    }
    // Twice the signed area of the first, second and last vertices. (0, 0), (10, 0), (0, 10) gives
    // 100 and is kept; the opposite winding gives -100 and is dropped. A reflection turns the
    // winding round, so the test turns with it.
    const float cross = (x1 - x0) * (yn - y0) - (y1 - y0) * (xn - x0);
    if (SCRATCH_REFLECTED ? cross > 0.0f : cross <= 0.0f) {
        giveBack();
        return;
    }
    // Depths beyond any bucket all land in the last one.
    int a = largestZ >= 65536.0f ? 65536 : largestZ > 0.0f ? int(largestZ) : 0;
    // The push is read as an unsigned 16-bit number, so it moves a face away from the eye, not
    // towards it. With both flags set the first push counts alone.
    if (flags & FACEFLAGS_PRIORITYPUSH)
        a += uint16_t(SCRATCH_OTPUSHBACK);
    else if (flags & FACEFLAGS_PRIORITYPUSH2)
        a += uint16_t(SCRATCH_OTPUSHBACK2);
    // Four depth units share a bucket: a = 1000 gives 250 + 1 + M3d_OTBase. The final clamp holds
    // for a negative or large base too, so a table set as M3d_CurrentOT needs 4096 entries.
    const int bucket = std::clamp(std::min(a >> 2, 4095) + 1 + M3d_OTBase, 0, 4095);
    if (!M3d_CurrentOT) {
        giveBack();
        return;
    }
    addPrim(&M3d_CurrentOT[bucket], poly);
}

void faceColours(SFace* face, uint32_t flags, uint32_t out[4], int numNormals)
{
    if (flags & FACEFLAGS_VERTEXCOLOURS) {
        // The colour word is a set of one-byte table indices here, lowest byte first: 0x0302 gives
        // corner 0 entry 2 and corner 1 entry 3.
        const int count = (flags & FACEFLAGS_TRIANGLE) ? 3 : 4;
        for (int k = 0; k < count; k++) {
            const int index = int(face->Colour >> (8 * k) & 0xFF);
            // An index past the region's table reads nothing.
            out[k] = fromConsole(pColourTable && index < pColourTableCount ? pColourTable[index] : 0);
        }
        if (count == 3)
            out[3] = out[2];
    } else {
        out[0] = out[1] = out[2] = out[3] = fromConsole(face->Colour);
    }
    const auto light = [&](int index) -> uint32_t {
        return index >= 0 && index < numNormals && index < MAX_MODELVERTS ? gState.normalColours[index] : 0;
    };
    // With both flags each corner takes the light whose number equals its vertex number, so such a
    // model needs its normals laid out like its vertices. Lit alone uses the face's own normal,
    // held as a byte offset: 40 is normal 5. Gouraud alone takes the tint and no light.
    if ((flags & FACEFLAGS_LIT) && (flags & FACEFLAGS_GOURAUD)) {
        for (int k = 0; k < 4; k++)
            out[k] = modulate(out[k], light(face->Vert[k]));
    } else if (flags & FACEFLAGS_LIT) {
        const uint32_t c = light(face->Normal / 8);
        for (int k = 0; k < 4; k++)
            out[k] = modulate(out[k], c);
    } else if (flags & FACEFLAGS_GOURAUD) {
        const uint32_t tint = fromConsole(SCRATCH_TINT);
        for (int k = 0; k < 4; k++)
            out[k] = modulate(out[k], tint);
    }
}

} // namespace

void D3DMODEL_Render(SModel* model, int flags)
{
    if (!model || !pCurrentViewport || !pCurrentCamera)
        return;
    if (model->NumVerts > kD3DModelMaxVerts || model->NumNormals > MAX_MODELVERTS) {
        DEBUG_printf("D3DMODEL: model of %d vertices and %d normals refused\n", model->NumVerts, model->NumNormals);
        return;
    }
    gState.renderFlags = flags;
    const SViewport& vp = *pCurrentViewport;
    gState.h = float(vp.ProjDistance);
    gState.cx = float(vp.CentreX);
    gState.cy = float(vp.CentreY);
    gState.nearZ = float(vp.Near);
    gState.farZ = float(vp.Far);
    gState.left = float(vp.Left);
    gState.right = float(vp.Right);
    gState.top = float(vp.Top);
    gState.bottom = float(vp.Bottom);
    // 4096 stands for 1.0 in the object matrix and 65536 in the part pose. The pose's translation
    // drops the same four extra bits, so 160 becomes 10.
    if (flags & D3DMODEL_HIERARCHICAL) {
        for (int r = 0; r < 3; r++) {
            for (int c = 0; c < 3; c++) {
                gState.obj[r][c] = float(M3d_SuperMatrix.m[r][c]) / 4096.0f;
                gState.part[r][c] = float(M3d_PartPose.m[r][c]) / 65536.0f;
            }
            gState.objT[r] = float(M3d_SuperMatrix.t[r]);
            gState.partT[r] = float(M3d_PartPose.t[r] >> 4);
        }
        // A later part keeps the heap, because its ghosts name vertices that earlier parts put
        // there.
        if (flags & D3DMODEL_FIRSTPART)
            gState.stitchedCount = 0;
    } else {
        // The view's own translation is not added, so M3d_ObjectOffset must already be measured
        // from the camera.
        const MATRIX& pv = pCurrentCamera->ProjViewMatrix;
        for (int r = 0; r < 3; r++) {
            for (int c = 0; c < 3; c++)
                gState.obj[r][c] = float(M3d_ObjectMatrix.m[r][c]) / 4096.0f;
            gState.objT[r] = 0.0f;
            for (int c = 0; c < 3; c++)
                gState.objT[r] += float(pv.m[r][c]) / 4096.0f * float(M3d_ObjectOffset[c]);
        }
        gState.stitchedCount = 0;
    }
    if (!transformVertices(model))
        return;
    if (flags & D3DMODEL_TRANSFORMONLY)
        return;
    // The upper half clears flags, then the lower half sets them, so a bit set below wins over the
    // same bit cleared above. The visibility test uses the result, which lets the override hide a
    // face or bring one back.
    const uint32_t andMask = SCRATCH_GLOBALFACEFLAGS >> 16, orMask = SCRATCH_GLOBALFACEFLAGS & 0xFFFF;
    SFace* face = Model_FirstFace(model);
    for (int i = 0; i < model->NumFaces; i++, face = Face_Next(face)) {
        const uint32_t faceFlags = (Face_Flags(face) & andMask) | orMask;
        if (!(faceFlags & 0xC0))
            continue;
        uint32_t colours[4];
        faceColours(face, faceFlags, colours, model->NumNormals);
        emitFace(face, faceFlags, colours);
    }
}

// Each normal goes through the light matrix to three light strengths, then through the colour
// matrix to red, green and blue. A refused count leaves the old colours in place, though the
// stitched list may already have been emptied.
void D3DMODEL_LightVertices(SVertex* normals, int count, const MATRIX* lightMatrix, bool firstPart)
{
    if (!lightMatrix || firstPart)
        gState.stitchedColourCount = 0;
    if (count > MAX_MODELVERTS) {
        DEBUG_printf("D3DMODEL: %d normals refused\n", count);
        return;
    }
    MATRIX lm;
    if (lightMatrix)
        lm = *lightMatrix;
    else
        gte_ReadLightMatrix(&lm);
    MATRIX cm;
    gte_ReadColorMatrix(&cm);
    float L[3][3], C[3][3];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            L[r][c] = float(lm.m[r][c]) / 4096.0f;
            C[r][c] = float(cm.m[r][c]) / 4096.0f;
        }
    const float back[3] = {float(_gte_reg_bk.vx) / 4096.0f, float(_gte_reg_bk.vy) / 4096.0f,
                           float(_gte_reg_bk.vz) / 4096.0f};
    for (int i = 0; i < count; i++) {
        const SVertex& n = normals[i];
        // The colour itself is copied, so readers need no redirection as they do for vertices. A
        // bad reference makes this one normal black and the loop goes on.
        if (n.flags & VERTFLAGS_GHOST) {
            const int k = ghostIndex(n, gState.stitchedColourCount, "normal");
            gState.normalColours[i] = k < 0 ? 0 : gState.stitchedColours[k];
            continue;
        }
        const float v[3] = {float(n.x) / 4096.0f, float(n.y) / 4096.0f, float(n.z) / 4096.0f};
        float l[3];
        // A light behind the surface is cut to 0 before the colours are mixed; a negative strength
        // would take away from the other lights.
        for (int r = 0; r < 3; r++)
            l[r] = std::max(0.0f, L[r][0] * v[0] + L[r][1] * v[1] + L[r][2] * v[2]);
        uint32_t channel[3];
        for (int r = 0; r < 3; r++) {
            const float c = std::clamp(C[r][0] * l[0] + C[r][1] * l[1] + C[r][2] * l[2] + back[r], 0.0f, 1.0f);
            channel[r] = uint32_t(c * 255.0f);
        }
        gState.normalColours[i] = channel[0] << 16 | channel[1] << 8 | channel[2];
        if (n.flags & VERTFLAGS_STITCHSOURCE) {
            if (gState.stitchedColourCount >= MAX_MODELVERTS)
                DEBUG_printf("D3DMODEL: stitched colour list full at %d colours\n", gState.stitchedColourCount);
            else
                gState.stitchedColours[gState.stitchedColourCount++] = gState.normalColours[i];
        }
    }
}

void D3DMODEL_GetModelPointers(D3DModelPointers* out, SModel* model)
{
    out->model = model;
    out->vertices = Model_Verts(model);
    out->normals = Model_Normals(model);
    out->faces = Model_FirstFace(model);
}

// The count is held to the table's size, not to the last model's vertex count; entries past that
// model are left from earlier ones. dest needs room for count entries.
void D3DMODEL_CopyScreenVerts(int count, D3DScreenVert* dest)
{
    const auto toShort = [](float f) {
        const float c = std::clamp(f, -32768.0f, 32767.0f);
        // A NaN passes through the clamp and is the one value unequal to itself. Converting it to
        // an integer is undefined, so it becomes 0.
        return int16_t(c == c ? int(c) : 0);
    };
    count = std::clamp(count, 0, kD3DModelMaxVerts);
    for (int i = 0; i < count; i++) {
        const D3DTransformedVert& r = resolved(gState.verts[i]);
        dest[i] = D3DScreenVert{toShort(r.sx), toShort(r.sy), toShort(r.z), 0};
    }
}

const D3DTransformedVert* D3DMODEL_TransformedVerts() { return gState.verts; }
const D3DTransformedVert* D3DMODEL_StitchedVerts() { return gState.stitched; }
int D3DMODEL_StitchedCount() { return gState.stitchedCount; }
uint32_t D3DMODEL_NormalColour(int index)
{
    return index >= 0 && index < MAX_MODELVERTS ? gState.normalColours[index] : 0;
}

void D3DMODEL_Startup() {}

// Runs the ordinary draw with the renderer's globals pointed at a local camera and viewport. That
// draw replaces the vertex table and empties the stitched heap, so it must not come between the
// parts of a hierarchical model.
void D3DPOLY_DbgDrawModel(SModel* model)
{
    if (!model)
        return;
    const int width = ScreenWidth > 0 ? ScreenWidth : 640, height = ScreenHeight > 0 ? ScreenHeight : 480;
    const float tanHalfView = std::tan(25.0f * 3.14159265f / 180.0f);
    const float h = float(width / 2) / tanHalfView;
    SViewport viewport{uint16_t(width),
                       uint16_t(height),
                       0,
                       0,
                       10,
                       30000,
                       uint16_t(std::lround(4096.0f * tanHalfView)),
                       uint16_t(std::lround(h)),
                       uint16_t(width / 2),
                       uint16_t(height / 2)};
    // Filled here rather than by the renderer's set-up, which would also move
    // its frame clock and redo the frame's colour and texture animation.
    // Square pixels and no camera turn: camera space is world space.
    SCamera camera{};
    for (int i = 0; i < 3; i++)
        camera.ProjViewMatrix.m[i][i] = camera.ViewMatrix.m[i][i] = camera.CameraMatrix.m[i][i] = 4096;
    SVECTOR angles{int16_t(std::lround(D3DPOLY_DbgRotValue(D3DPOLY_DBGROT_AXIS_X) * 4096.0f)),
                   int16_t(std::lround(D3DPOLY_DbgRotValue(D3DPOLY_DBGROT_AXIS_Y) * 4096.0f)),
                   int16_t(std::lround(D3DPOLY_DbgRotValue(D3DPOLY_DBGROT_AXIS_Z) * 4096.0f)), 0};
    // The zoom control's last step can pass 1.0; beyond it the model would sit
    // behind the eye, so the distance stops at H.
    const float zoom = std::clamp(D3DPOLY_DbgZoomValue(), 0.0f, 1.0f);
    // At a width of 640, H is 686, so zoom 0.5 gives 0.5 x 29314 + 686 = 15343.
    const float distance = (1.0f - zoom) * (30000.0f - float(viewport.ProjDistance)) + float(viewport.ProjDistance);

    // The renderer's state this borrows, put back afterwards.
    SCamera* const savedCamera = pCurrentCamera;
    SViewport* const savedViewport = pCurrentViewport;
    P_TAG* const savedOT = M3d_CurrentOT;
    const MATRIX savedMatrix = M3d_ObjectMatrix;
    int32_t savedOffset[3];
    std::memcpy(savedOffset, M3d_ObjectOffset, sizeof savedOffset);
    const uint32_t savedFaceFlags = SCRATCH_GLOBALFACEFLAGS;
    const uint16_t savedReflected = SCRATCH_REFLECTED;
    const int16_t savedPush = SCRATCH_OTPUSHBACK, savedPush2 = SCRATCH_OTPUSHBACK2;

    // The table is a link block only while it is in use.
    if (Prim_RegisterBlock(gState.dbgOT, sizeof gState.dbgOT) != 0) {
        // The same table direction and start as the frame's own table.
        if (SoftwareRenderer)
            D3DPOLY_ClearOTag(gState.dbgOT, kDbgOTEntries);
        else
            D3DPOLY_ClearOTagR(gState.dbgOT, kDbgOTEntries);
        pCurrentCamera = &camera;
        pCurrentViewport = &viewport;
        M3d_CurrentOT = gState.dbgOT;
        RotMatrix(&angles, &M3d_ObjectMatrix);
        M3d_ObjectOffset[0] = M3d_ObjectOffset[1] = 0;
        M3d_ObjectOffset[2] = int32_t(std::lround(distance));
        SCRATCH_GLOBALFACEFLAGS = 0xFFFF0000u; // every face as the model gives it
        SCRATCH_REFLECTED = 0;
        SCRATCH_OTPUSHBACK = SCRATCH_OTPUSHBACK2 = 0;
        D3DMODEL_Render(model, 0);
        // The two clears chain the table in opposite directions, so the walk starts at entry 0 for
        // one and at the last entry for the other. It comes before the unregistering because the
        // links run through this block.
        D3DPOLY_DrawOTag(SoftwareRenderer ? &gState.dbgOT[0] : &gState.dbgOT[kDbgOTEntries - 1]);
        Prim_UnregisterBlock(gState.dbgOT);
    }

    // Reached whether or not the table could be registered. The camera and viewport were locals,
    // so leaving the globals on them would leave pointers to ended objects.
    pCurrentCamera = savedCamera;
    pCurrentViewport = savedViewport;
    M3d_CurrentOT = savedOT;
    M3d_ObjectMatrix = savedMatrix;
    std::memcpy(M3d_ObjectOffset, savedOffset, sizeof savedOffset);
    SCRATCH_GLOBALFACEFLAGS = savedFaceFlags;
    SCRATCH_REFLECTED = savedReflected;
    SCRATCH_OTPUSHBACK = savedPush;
    SCRATCH_OTPUSHBACK2 = savedPush2;
}

void D3DMODEL_ResetForTest() { gState = {}; }
CORVEL_RESET("d3dmodel", 180, D3DMODEL_ResetForTest)
