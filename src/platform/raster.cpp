/*
 * Draws triangles and lines given in screen positions into a 16-bit colour buffer, with an
 * optional 16-bit depth buffer, one horizontal run of pixels at a time. A draw call first has
 * setupDraw boil states, texture and row range down to one Setup; drawPrimitive then splits the
 * vertices into triangles and lines. A triangle is culled, converted to attributes that are linear
 * on the screen, cut to the guard band if it reaches outside, and walked row by row with exact
 * integer edges. The pixels themselves are written by a span function or small-triangle path
 * picked from the states and the processor. A Setup lives for one call, so the state shared
 * between calls is the set of switches in gState.
 */
#include "platform/raster.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <utility>

#include "platform/raster_internal.h"
#include "platform/reset.h"

// Sixteen-pixel spans for processors with AVX2, chosen at run time; the build
// defines CORVEL_RASTER_WIDE where it compiles their files (raster_avx2*.cpp,
// raster_avx512*.cpp).
#if !defined(CORVEL_RASTER_WIDE) || !defined(__SSE2__)
#undef CORVEL_RASTER_WIDE
// Forced to 0 rather than left undefined, so that the later tests of the macro leave out the calls
// into the wide256 and wide512 files on builds that do not have them.
#define CORVEL_RASTER_WIDE 0
#endif

namespace plat {

namespace {

using namespace raster_detail;

// A vertex ready for interpolation: each entry of `at` is linear across the screen, which both the
// plane set-up and the guard-band cut rely on.
struct Vtx {
    float x, y;
    float at[A_COUNT]; // z, rhw, u*rhw, v*rhw, a, r, g, b (channels 0..255)
};

#if CORVEL_RASTER_WIDE
bool cpuHasAvx2()
{
    __builtin_cpu_init(); // may run before the constructors that would do it
    return __builtin_cpu_supports("avx2");
}
// All five features must be present. A processor with only some of the AVX-512 sets gets false
// here and stays on the AVX2 spans.
bool cpuHasAvx512()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq");
}
#endif

// The spans that draw: the widest the processor has; tests switch them off to
// run the narrower ones beside them.
struct State {
#if defined(__SSE2__)
    AssignableAtomic<bool> vectorSpans{true};
#else
    AssignableAtomic<bool> vectorSpans{false};
#endif
#if CORVEL_RASTER_WIDE
    // Both start from what the processor reports, so assigning a fresh State probes it again and
    // switches every supported width back on.
    AssignableAtomic<bool> wideSpans{cpuHasAvx2()};
    AssignableAtomic<bool> avx512Spans{cpuHasAvx512()};
#endif
};
State gState;

// Division rounding down, where C++ rounds towards zero. For -7 / 16 the plain quotient is 0 with
// remainder -7; the signs differ, so the result becomes -1. `b` must not be 0.
inline int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Rounds up by negating twice: 7 / 16 becomes -floorDiv(-7, 16) = 1.
inline int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }

Argb unpackArgb(uint32_t c) { return Argb{int(c >> 24), int((c >> 16) & 255), int((c >> 8) & 255), int(c & 255)}; }

// The comparison as three bits: 1 passes a new depth that is less, 2 an equal one, 4 a greater
// one. LESSEQUAL is therefore 1 + 2 = 3, and a value outside the listed ones passes everything
// (7).
inline unsigned depthPassMask(CmpFunc f)
{
    switch (f) {
    case CMP_NEVER: return 0;
    case CMP_LESS: return 1;
    case CMP_EQUAL: return 2;
    case CMP_LESSEQUAL: return 3;
    case CMP_GREATER: return 4;
    case CMP_NOTEQUAL: return 5;
    case CMP_GREATEREQUAL: return 6;
    default: return 7;
    }
}

// Names the five blend pairs that have a kind of their own; every other pair becomes BK_GENERAL,
// which pipeKindOf turns away from the specialised pipes.
BlendKind blendKindOf(Blend src, Blend dst)
{
    if (src == BLEND_SRCALPHA && dst == BLEND_INVSRCALPHA)
        return BK_SRCALPHA_INVSRCALPHA;
    if (src == BLEND_SRCALPHA && dst == BLEND_ONE)
        return BK_SRCALPHA_ONE;
    if (src == BLEND_ONE && dst == BLEND_ONE)
        return BK_ONE_ONE;
    if (src == BLEND_ONE && dst == BLEND_ZERO)
        return BK_ONE_ZERO;
    if (src == BLEND_ZERO && dst == BLEND_INVSRCCOLOR)
        return BK_ZERO_INVSRCCOLOR;
    return BK_GENERAL;
}

// An argument is reduced to one question, texture or not. Whatever is not TA_TEXTURE counts as the
// diffuse colour from here on.
Stage stageOf(TextureOp op, TextureArg a1, TextureArg a2) { return Stage{op, a1 == TA_TEXTURE, a2 == TA_TEXTURE}; }

// The pitch is in bytes, hence the step through char*. The product is taken in ptrdiff_t so that
// it is not limited to the range of int.
inline uint16_t* colorRow(const RasterTarget& t, int y)
{
    return reinterpret_cast<uint16_t*>(reinterpret_cast<char*>(t.color) + ptrdiff_t(y) * t.colorPitch);
}

// Null without a depth buffer; callers test the row before adding a column to it.
inline uint16_t* depthRow(const RasterTarget& t, int y)
{
    if (!t.depth)
        return nullptr;
    return reinterpret_cast<uint16_t*>(reinterpret_cast<char*>(t.depth) + ptrdiff_t(y) * t.depthPitch);
}

// Narrows the current row's xl..xr by one edge, then steps the edge on to
// the next row.
RASTER_INLINE void edgeRow(EdgeBound& b, int64_t& xl, int64_t& xr)
{
    // A left edge (kind < 0) keeps its bound negated, so one rounding-down division serves both
    // sides. A horizontal edge (kind 0) has no bound on x: it lets the whole row through or
    // empties it. Later edges can only narrow the range, so an emptied row stays empty.
    if (b.kind < 0) {
        xl = -b.q > xl ? -b.q : xl;
    } else if (b.kind > 0) {
        xr = b.q < xr ? b.q : xr;
    } else if (b.hk < b.hbias) {
        xr = xl - 1;
    }
    if (b.kind != 0) {
        // The carry without a branch: it comes and goes with the slope.
        b.q += b.qs;
        // Both r and rs lie in 0..den-1, so their sum carries once at most. With den 48, q 2, r 40
        // and a step of qs 1, rs 20, r reaches 60: it drops to 12 and q becomes 2 + 1 + 1 = 4,
        // just as 204 / 48 gives 4 remainder 12.
        b.r += b.rs;
        const int64_t carry = -int64_t(b.r >= b.den);
        b.r -= b.den & carry;
        b.q -= carry;
    } else {
        b.hk += b.hkStep;
    }
}

// The covered pixels xl..xr of the current row (none when xl > xr), then on
// to the next row.
RASTER_INLINE void nextRow(EdgeBound (&bound)[3], const Clip& clip, int64_t& xl, int64_t& xr)
{
    // Starts from the clip columns, with xr inclusive while clip.x1 is exclusive. The edges step
    // on even when the row turns out empty, so this must run exactly once for each row, in order.
    xl = clip.x0, xr = int64_t(clip.x1) - 1;
    for (EdgeBound& b : bound)
        edgeRow(b, xl, xr);
}

// Modulate counts as SM_MODULATE only with exactly one texture argument; texture times texture or
// diffuse times diffuse is SM_ANY. A select that picks the texture is SM_ANY too.
int stageMode(const Stage& c)
{
    if (c.op == TOP_MODULATE && c.arg1Tex != c.arg2Tex)
        return SM_MODULATE;
    if ((c.op == TOP_SELECTARG1 && !c.arg1Tex) || (c.op == TOP_SELECTARG2 && !c.arg2Tex))
        return SM_DIFFUSE;
    return SM_ANY;
}

// The blend pair of the game's pipe for the draw's stages and blending, or -1
// when they need the general span.
int pipeKindOf(const Setup& s)
{
    // Blending switched off is the same as ONE/ZERO: the source replaces the target.
    const int color = stageMode(s.colorStage), alpha = stageMode(s.alphaStage);
    const int kind = s.blend ? int(s.blendKind) : int(BK_ONE_ZERO);
    if (color == SM_ANY)
        return -1;
    // The alpha stage matters only where the blend factors read source alpha. For ONE/ZERO an
    // unusual alpha stage does not rule the pipe out.
    const bool byAlpha = kind == BK_SRCALPHA_INVSRCALPHA || kind == BK_SRCALPHA_ONE;
    if (byAlpha && alpha == SM_ANY)
        return -1;
    if (!byAlpha && kind != BK_ONE_ZERO)
        return -1;
    return kind;
}

// The draw's small-triangle paths (s.small, s.smallOpaque) for an untextured
// draw in the game's states where the processor has AVX2; else nullptr.
void chooseSmallTriangles(Setup& s)
{
    // Null pointers are the normal fallback: drawTriangle and rasterTriangle test them and go on
    // to the span path.
    s.small = s.smallOpaque = nullptr;
    s.smallFrom = nullptr;
#if CORVEL_RASTER_WIDE
    // Either switch being off disables these paths, so a test that turns off the vector spans does
    // not get wide triangles instead. The loads can be relaxed because no other data is published
    // through the flags.
    if (!gState.wideSpans.load(std::memory_order_relaxed) || !gState.vectorSpans.load(std::memory_order_relaxed) ||
        (s.needTexture && s.texture))
        return;
    if (gState.avx512Spans.load(std::memory_order_relaxed)) {
        s.small = wide512::smallTrianglePath(s.pipeKind, false);
        s.smallOpaque = wide512::smallTrianglePath(s.pipeKind, true);
        s.smallFrom = wide512::smallFromPath(s.pipeKind);
    } else {
        s.small = wide256::smallTrianglePath(s.pipeKind, false);
        s.smallOpaque = wide256::smallTrianglePath(s.pipeKind, true);
        s.smallFrom = wide256::smallFromPath(s.pipeKind);
    }
#endif
}

// The small-triangle path for one triangle of the draw: the opaque one where
// alpha is 255 everywhere, which leaves the source as it is.
RASTER_INLINE SmallTriangleFn smallTriangleFor(const Setup& s, const Planes& p)
{
    // Flat shading has one alpha to test; otherwise the alpha plane must be level at exactly 255.
    // Without blending setupDraw leaves alpha out of the planes, its base stays 0, and a smoothly
    // shaded triangle takes s.small.
    const bool opaque =
        s.flat ? s.flatColor.a == 255 : p.ddx[A_A] == 0.0f && p.ddyd[A_A] == 0.0 && p.base[A_A] == 255.0;
    return opaque ? s.smallOpaque : s.small;
}

// The game's pipe for the draw's states on a texture path, or kPipeAny for
// the general span.
int pipeFor(const Setup& s, int path)
{
    const int kind = s.pipeKind;
    if (kind < 0)
        return kPipeAny;
    if (path == PATH_NONE) {
        // The missing texture reads as white: texture times diffuse is the diffuse.
        switch (kind) {
        case BK_SRCALPHA_INVSRCALPHA: return pipeOf(SM_DIFFUSE, SM_DIFFUSE, BK_SRCALPHA_INVSRCALPHA);
        case BK_SRCALPHA_ONE: return pipeOf(SM_DIFFUSE, SM_DIFFUSE, BK_SRCALPHA_ONE);
        default: return pipeOf(SM_DIFFUSE, SM_DIFFUSE, BK_ONE_ZERO);
        }
    }
    // pipeKindOf has already turned away a colour stage of SM_ANY, so whatever is not modulate is
    // diffuse here.
    const int color = stageMode(s.colorStage) == SM_MODULATE ? SM_MODULATE : SM_DIFFUSE;
    const int alpha = stageMode(s.alphaStage) == SM_MODULATE ? SM_MODULATE : SM_DIFFUSE;
    switch (kind) {
    case BK_SRCALPHA_INVSRCALPHA: return pipeOf(color, alpha, BK_SRCALPHA_INVSRCALPHA);
    case BK_SRCALPHA_ONE: return pipeOf(color, alpha, BK_SRCALPHA_ONE);
    // The alpha stage may still be SM_ANY for ONE/ZERO, since pipeKindOf does not test it there.
    // Passing SM_DIFFUSE gives all such draws the same pipe.
    default: return pipeOf(color, SM_DIFFUSE, BK_ONE_ZERO);
    }
}

// The span of one pipe: sixteen pixels a block where the processor has AVX2,
// built for AVX-512 where it has that.
SpanFn pipeSpan(int path, int pipe)
{
#if CORVEL_RASTER_WIDE
    // The AVX-512 switch is looked at only inside the wide one, so turning wide spans off is
    // enough to reach the eight-pixel spans.
    if (gState.wideSpans.load(std::memory_order_relaxed)) {
        if (gState.avx512Spans.load(std::memory_order_relaxed))
            return wide512::pipeSpan16(path, pipe);
        return wide256::pipeSpan16(path, pipe);
    }
#endif
    return pipeSpan8(path, pipe);
}

// The span function for the primitive's texture path and the draw's states.
SpanFn spanFor(const Setup& s)
{
    // PATH_NONE stands both for a draw that reads no texture and for one whose texture setupDraw
    // found unusable.
    int path = PATH_NONE;
    if (s.needTexture && s.texture) {
        // usableTexture lets through three formats, so what is neither 1555 nor 4444 here is 565.
        const PixelFormat f = s.texture->format == PixelFormat::ARGB1555   ? PixelFormat::ARGB1555
                              : s.texture->format == PixelFormat::ARGB4444 ? PixelFormat::ARGB4444
                                                                           : PixelFormat::RGB565;
        // Perspective and filter can change from one triangle to the next, which is why the span
        // is chosen for each primitive after toVtx and not once for the draw.
        path = pathOf(s.filter == TFILTER_LINEAR ? TEX_LINEAR : TEX_POINT, s.perspective, f);
    }
#if defined(__SSE2__)
    if (gState.vectorSpans.load(std::memory_order_relaxed)) {
        // The game's textures are 1555 and filtered.
        if (path == PATH_NONE || path == PATH_LINEAR_1555 || path == PATH_LINEAR_PERSP_1555) {
            // States without a pipe of their own fall through to the general vector span of the
            // same path.
            if (const int pipe = pipeFor(s, path); pipe != kPipeAny)
                return pipeSpan(path, pipe);
        }
        return vectorSpan(path);
    }
#endif
    return scalarSpan(path);
}

// A select looks only at the argument it picks: SELECTARG1 with a texture in argument 2 reads no
// texture. Operations not listed here count as reading none, and the draw then interpolates no
// texture coordinates.
bool usesTexture(TextureOp op, TextureArg a1, TextureArg a2)
{
    switch (op) {
    case TOP_SELECTARG1: return a1 == TA_TEXTURE;
    case TOP_SELECTARG2: return a2 == TA_TEXTURE;
    case TOP_MODULATE:
    case TOP_MODULATE2X:
    case TOP_ADD: return a1 == TA_TEXTURE || a2 == TA_TEXTURE;
    default: return false;
    }
}

// The viewport cut to the target, x1 and y1 exclusive. The sums are made in 64 bits so that a
// large offset plus a large size cannot wrap. A viewport at -10 with width 100 on a 640 wide
// target gives columns 0..89.
Clip clipOf(const RasterTarget& t)
{
    int64_t x0 = t.viewport.x, y0 = t.viewport.y;
    int64_t x1 = x0 + t.viewport.width, y1 = y0 + t.viewport.height;
    Clip c;
    c.x0 = int(x0 < 0 ? 0 : (x0 > t.width ? t.width : x0));
    c.y0 = int(y0 < 0 ? 0 : (y0 > t.height ? t.height : y0));
    c.x1 = int(x1 > t.width ? t.width : x1);
    c.y1 = int(y1 > t.height ? t.height : y1);
    // A viewport wholly to the left, say x -100 with width 50, leaves x1 at -50 and x0 at 0.
    // Raising x1 to x0 makes it a plain empty range.
    if (c.x1 < c.x0)
        c.x1 = c.x0;
    if (c.y1 < c.y0)
        c.y1 = c.y0;
    return c;
}

// The pitch must hold at least a full row of two-byte texels. A texture that fails any test is
// treated by setupDraw as missing.
bool usableTexture(const RasterTexture* t)
{
    return t && t->pixels && t->width > 0 && t->height > 0 && t->pitch >= 2 * t->width &&
           (t->format == PixelFormat::RGB565 || t->format == PixelFormat::ARGB1555 ||
            t->format == PixelFormat::ARGB4444);
}

// Positions are turned into integers later, which is undefined for infinities and NaN. rhw is left
// out because toVtx has its own fallback for it.
bool finiteVertex(const TLVertex& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Converts the vertices of one primitive to screen-linear attributes.
// Perspective division is only used when the rhw values differ and are all
// positive and finite; otherwise u and v are interpolated as they stand.
void toVtx(const TLVertex* const* in, int n, Vtx* out, bool& perspective)
{
    bool valid = true, differ = false;
    for (int i = 0; i < n; ++i) {
        // One bad rhw switches the whole primitive to plain interpolation. Equal values do so too,
        // as dividing by a constant would change nothing.
        float r = in[i]->rhw;
        if (!(std::isfinite(r) && r > 0.0f))
            valid = false;
        if (r != in[0]->rhw)
            differ = true;
    }
    perspective = valid && differ;
    for (int i = 0; i < n; ++i) {
        const TLVertex& v = *in[i];
        Vtx& o = out[i];
        o.x = v.x;
        o.y = v.y;
        o.at[A_Z] = v.z;
        if (perspective) {
            // u / w is linear on the screen where u is not. With u 0.5 and rhw 0.25 the stored
            // value is 0.125, and dividing by the interpolated rhw gives u back.
            o.at[A_RHW] = v.rhw;
            o.at[A_S] = v.u * v.rhw;
            o.at[A_T] = v.v * v.rhw;
        } else {
            // An rhw of 1 lets the filter choice in rasterTriangle divide by it in both cases.
            o.at[A_RHW] = 1.0f;
            o.at[A_S] = v.u;
            o.at[A_T] = v.v;
        }
        Argb c = unpackArgb(v.diffuse);
        o.at[A_A] = float(c.a);
        o.at[A_R] = float(c.r);
        o.at[A_G] = float(c.g);
        o.at[A_B] = float(c.b);
    }
}

// ---- Triangles ----

// floor(x * 16 + 0.5) for a position inside the guard band; exact, and no
// library call on targets without a rounding instruction.
inline int64_t snapToSub(float x)
{
    const double d = double(x) * double(kSub) + 0.5;
    // The cast rounds towards zero, so a negative value with a fraction needs one step down. For x
    // = -0.1, d is -1.1, the cast gives -1, and the result is -2.
    const int64_t i = int64_t(d);
    return double(i) > d ? i - 1 : i;
}

// Fills one triangle whose vertices are already inside the guard band, which keeps the integer
// products below in range. Set-up, edge bounds and attribute planes all use the snapped positions,
// so coverage and colour agree.
void rasterTriangle(const Setup& s, const Vtx& v0, const Vtx& v1, const Vtx& v2)
{
    const Vtx* v[3] = {&v0, &v1, &v2};
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        X[i] = snapToSub(v[i]->x);
        Y[i] = snapToSub(v[i]->y);
    }
    // Twice the signed area in sub-pixel units. Snapping can collapse a thin triangle to zero; it
    // covers nothing and would make the plane division below divide by zero.
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (area == 0)
        return;
    if (area < 0) {
        // Exchanging two vertices turns the winding, so the edge code has one sign to deal with.
        // The vertex pointers move along with the positions to keep each attribute at its own
        // corner.
        std::swap(v[1], v[2]);
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
        area = -area;
    }

    // Nothing to set up for a triangle wholly outside the clip rectangle.
    int64_t minX = X[0], maxX = X[0], minY = Y[0], maxY = Y[0];
    for (int i = 1; i < 3; ++i) {
        minX = X[i] < minX ? X[i] : minX;
        maxX = X[i] > maxX ? X[i] : maxX;
        minY = Y[i] < minY ? Y[i] : minY;
        maxY = Y[i] > maxY ? Y[i] : maxY;
    }
    const int64_t half = kSub / 2;
    // Pixel c has its centre at c * 16 + 8 sub-units, so these are the first and last columns with
    // a centre within the extent. For minX 24 (1.5 pixels) the first is ceil(16 / 16) = 1, whose
    // centre is exactly 1.5.
    const int64_t colFirst = ceilDiv(minX - half, kSub), colLast = floorDiv(maxX - half, kSub);
    if (ceilDiv(minY - half, kSub) > s.clip.y1 - 1 || floorDiv(maxY - half, kSub) < s.clip.y0 ||
        colFirst > s.clip.x1 - 1 || colLast < s.clip.x0)
        return;

    // Attribute planes from the snapped positions, for the attributes the
    // spans read; the rest stay 0.
    Planes p{};
    // The planes start at vertex 0, in pixels: a value is base + ddx * (x - x0) + ddy * (y - y0).
    p.x0 = double(X[0]) / kSub, p.y0 = double(Y[0]) / kSub;
    const double ex1 = double(X[1] - X[0]) / kSub, ey1 = double(Y[1] - Y[0]) / kSub;
    const double ex2 = double(X[2] - X[0]) / kSub, ey2 = double(Y[2] - Y[0]) / kSub;
    const double inv = 1.0 / (ex1 * ey2 - ex2 * ey1);
    for (int i = 0; i < s.rowAttrCount; ++i) {
        const int k = s.rowAttrs[i];
        double a0 = v[0]->at[k];
        double d1 = double(v[1]->at[k]) - a0, d2 = double(v[2]->at[k]) - a0;
        p.base[k] = a0;
        // Solves for the slope that meets both other corners. With corners (0,0), (4,0), (0,2) and
        // values 10, 18, 14, d1 is 8, d2 is 4 and inv is 1/8, so ddx = 8 * 2 / 8 = 2 and ddyd = 4
        // * 4 / 8 = 2.
        p.ddx[k] = float((d1 * ey2 - d2 * ey1) * inv);
        // The double copy is taken from the rounded float, so the start of a row and the steps
        // inside the span use the very same slope.
        p.ddxd[k] = p.ddx[k];
        p.ddyd[k] = float((d2 * ex1 - d1 * ex2) * inv);
    }
    const double* base = p.base;
    const double* ddxd = p.ddxd;
    const double* ddyd = p.ddyd;

    // The draw's set-up, copied only where this triangle changes its filter.
    Setup filtered;
    const Setup* use = &s;
    if (s.needTexture && s.texture && s.state->magFilter != s.state->minFilter) {
        // Minifying when one pixel step covers more than one texel, judged at
        // the first vertex.
        double rhw = base[A_RHW] > 0.0 ? base[A_RHW] : 1.0;
        double u = base[A_S] / rhw, vv = base[A_T] / rhw;
        // Quotient rule for u = S / rhw, scaled to texels. Without perspective rhw is 1 with slope
        // 0, and this is simply the slope of u.
        double dudx = (ddxd[A_S] - u * ddxd[A_RHW]) / rhw * s.texture->width;
        double dvdx = (ddxd[A_T] - vv * ddxd[A_RHW]) / rhw * s.texture->height;
        double dudy = (ddyd[A_S] - u * ddyd[A_RHW]) / rhw * s.texture->width;
        double dvdy = (ddyd[A_T] - vv * ddyd[A_RHW]) / rhw * s.texture->height;
        // The squared length of the longer pixel step, so comparing with 1 needs no root. If u
        // grows by 1/64 a pixel on a 256 wide texture, the step is 4 texels, rho is at least 16,
        // and the minifying filter is used.
        double rho = std::fmax(dudx * dudx + dvdx * dvdx, dudy * dudy + dvdy * dvdy);
        // Changing a copy keeps this triangle's choice from leaking into the next one, which
        // shares `s`.
        filtered = s;
        filtered.filter = rho > 1.0 ? s.state->minFilter : s.state->magFilter;
        use = &filtered;
    }
    const Setup& local = *use;

    // Up to sixteen columns: rows side by side, where the processor has the
    // instructions for it.
    const SmallTriangleFn small =
        s.small &&
                (colLast < s.clip.x1 - 1 ? colLast : s.clip.x1 - 1) - (colFirst > s.clip.x0 ? colFirst : s.clip.x0) < 16
            ? smallTriangleFor(local, p)
            : nullptr;

    // Edges, as bounds on x stepped from row to row.
    EdgeBound bound[3];
    int64_t rowFirst = ceilDiv(minY - half, kSub);
    int64_t rowLast = floorDiv(maxY - half, kSub);
    if (rowFirst < s.clip.y0)
        rowFirst = s.clip.y0;
    if (rowLast > s.clip.y1 - 1)
        rowLast = s.clip.y1 - 1;
    // A triangle can lie between two rows of pixel centres, or its rows can all be clipped away.
    if (rowFirst > rowLast)
        return;

    const int64_t py0 = rowFirst * kSub + half;
    for (int k = 0; k < 3; ++k) {
        const int j = (k + 1) % 3;
        const int64_t dx = X[j] - X[k], dy = Y[j] - Y[k];
        // Vertices run clockwise on the screen here, so an edge going up is a left edge and a
        // level one going right is a top edge. Centres exactly on those belong to the triangle; on
        // the others the bias of 1 shuts them out. Two triangles sharing an edge thus draw each
        // pixel on it once.
        const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
        const int64_t bias = topLeft ? 0 : 1;
        // A pixel is inside when K - dy * (16 * x + 8) >= bias, with K moving by kStep from row to
        // row. The cases below solve this for x.
        const int64_t K = dx * (py0 - Y[k]) + dy * X[k];
        const int64_t kStep = dx * kSub;
        EdgeBound& b = bound[k];
        // Every field is set in turn: zeroing the record first costs more
        // than the rest of the edge.
        b.q = b.r = b.qs = b.rs = 0;
        if (dy == 0) {
            b.kind = 0;
            b.n = b.nStep = b.den = 0;
            b.hk = K;
            b.hkStep = kStep;
            b.hbias = bias;
            continue;
        }
        b.hk = b.hkStep = b.hbias = 0;
        int64_t n;
        if (dy < 0) {
            // ceil(a / d) = -floor(-a / d)
            b.kind = -1;
            b.den = -dy * kSub;
            // Lower bound, negated for edgeRow. An upright left edge at 72 sub-units with dy -160
            // has K -11520, den 2560 and n -10240, so q is -4 and the row starts at pixel 4, whose
            // centre 4.5 lies on the edge.
            n = -(bias - K + half * dy);
        } else {
            b.kind = 1;
            b.den = dy * kSub;
            // Upper bound. The same line as a right edge, dy 160, has K 11520 and n = 11520 - 1280
            // - 1 = 10239; divided by 2560 that is 3, so pixel 4 is left to the neighbour.
            n = K - half * dy - bias;
        }
        b.n = n;
        b.nStep = kStep;
        // The small-triangle path divides for all its rows at once.
        if (small)
            continue;
        // Rounding down, not towards zero, keeps r and rs in 0..den-1 even for negative values.
        // The single carry in edgeRow depends on that.
        b.q = floorDiv(n, b.den);
        b.r = n - b.q * b.den;
        b.qs = floorDiv(kStep, b.den);
        b.rs = kStep - b.qs * b.den;
    }

    if (small) {
        small(local, bound, rowFirst, rowLast, p);
        return;
    }
    // Chosen from `local`, not `s`, so that this triangle's own filter decides.
    const SpanFn span = spanFor(local);
    // Attributes no span of this draw reads stay 0.
    float at[A_COUNT] = {};
    for (int64_t y = rowFirst; y <= rowLast; ++y) {
        int64_t xl, xr;
        nextRow(bound, s.clip, xl, xr);
        if (xl > xr)
            continue;
        // Offset from vertex 0 to the centre of the first covered pixel.
        const double cx = double(xl) + 0.5 - p.x0, cy = double(y) + 0.5 - p.y0;
        for (int i = 0; i < s.rowAttrCount; ++i) {
            const int k = s.rowAttrs[i];
            // Each row is evaluated from the plane anew, so rounding does not build up downwards
            // and a row gets the same values whichever row the drawing started at.
            at[k] = float(base[k] + ddxd[k] * cx + ddyd[k] * cy);
        }
        uint16_t* cp = colorRow(*s.target, int(y)) + xl;
        uint16_t* dr = depthRow(*s.target, int(y));
        span(local, cp, dr ? dr + xl : nullptr, int(xr - xl + 1), at, p.ddx);
    }
}

// Cuts a polygon to the guard band; returns the vertex count left.
int clipToGuard(const Vtx* in, int n, Vtx* out)
{
    // A convex polygon gains at most one corner for each plane, so a triangle ends with seven at
    // most. The limits in the loop hold any input to the ten entries.
    Vtx bufA[10], bufB[10];
    const Vtx* src = in;
    int count = n;
    Vtx* dstBuf[2] = {bufA, bufB};
    int which = 0;
    for (int plane = 0; plane < 4; ++plane) {
        auto dist = [plane](const Vtx& v) -> float {
            switch (plane) {
            case 0: return v.x + kGuard;
            case 1: return kGuard - v.x;
            case 2: return v.y + kGuard;
            default: return kGuard - v.y;
            }
        };
        // The two buffers take turns, since a pass reads the polygon the previous one wrote. The
        // caller's input is never written to.
        Vtx* dst = dstBuf[which];
        int m = 0;
        for (int i = 0; i < count && m < 9; ++i) {
            const Vtx& a = src[i];
            const Vtx& b = src[(i + 1) % count];
            float da = dist(a), db = dist(b);
            if (da >= 0.0f)
                dst[m++] = a;
            // The edge crosses the plane when one end is inside and the other is not. The divisor
            // is then never 0: with da 3 and db -1, t is 0.75.
            if ((da >= 0.0f) != (db >= 0.0f) && m < 10) {
                float t = da / (da - db);
                Vtx c;
                c.x = a.x + (b.x - a.x) * t;
                c.y = a.y + (b.y - a.y) * t;
                // Straight interpolation is right here because toVtx has already multiplied the
                // texture coordinates by rhw.
                for (int k = 0; k < A_COUNT; ++k)
                    c.at[k] = a.at[k] + (b.at[k] - a.at[k]) * t;
                // Land exactly on the plane.
                if (plane == 0)
                    c.x = -kGuard;
                else if (plane == 1)
                    c.x = kGuard;
                else if (plane == 2)
                    c.y = -kGuard;
                else
                    c.y = kGuard;
                dst[m++] = c;
            }
        }
        count = m;
        // Nothing with an area is left; the caller's fan loop runs zero times for 0.
        if (count < 3)
            return 0;
        src = dst;
        which ^= 1;
    }
    for (int i = 0; i < count; ++i)
        out[i] = src[i];
    return count;
}

// The limits themselves count as inside, matching the cut, which places new corners exactly on
// them.
bool insideGuard(const Vtx& v) { return v.x >= -kGuard && v.x <= kGuard && v.y >= -kGuard && v.y <= kGuard; }

// Wholly above or below the rows being drawn, as most are for a worker
// drawing one band of the screen: a row is covered only where its centre is
// inside, and snapping moves a vertex by 1/32 pixel at most. Not a number
// compares false and is left to drawTriangle. Tested before the call, which
// costs more than the test.
RASTER_INLINE bool outsideRows(const Setup& s, const TLVertex& a, const TLVertex& b, const TLVertex& c)
{
    const float top = a.y < b.y ? (a.y < c.y ? a.y : c.y) : (b.y < c.y ? b.y : c.y);
    const float bottom = a.y > b.y ? (a.y > c.y ? a.y : c.y) : (b.y > c.y ? b.y : c.y);
    // The margin of a whole pixel is wider than the snapping needs, so the test may pass a
    // triangle that covers nothing but does not drop one that covers a row. For rows 100..199 a
    // lowest point of 98.9 is dropped and 99.5 is kept.
    return bottom < float(s.clip.y0) - 1.0f || top > float(s.clip.y1) + 1.0f;
}

// Takes one triangle from culling to pixels. `provoking` supplies the flat colour separately,
// since the order of the corners may have been changed for the winding.
void drawTriangle(Setup& s, const TLVertex& a, const TLVertex& b, const TLVertex& c, const TLVertex& provoking)
{
    if (!finiteVertex(a) || !finiteVertex(b) || !finiteVertex(c))
        return;
    // Winding as seen on the screen (y down): positive cross product is clockwise.
    double cross = (double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y);
    // A cross product of 0 passes both tests; rasterTriangle drops such a triangle if its snapped
    // area is 0 too.
    if (s.state->cullMode == CULL_CW && cross > 0.0)
        return;
    if (s.state->cullMode == CULL_CCW && cross < 0.0)
        return;
    // Must come before both drawing paths, which get the colour through the set-up.
    if (s.flat)
        s.flatColor = unpackArgb(provoking.diffuse);
    // Works from the raw vertices and skips the conversion. A false result means the triangle
    // still has to be drawn the ordinary way.
    if (s.smallFrom && s.smallFrom(s, a, b, c))
        return;
    const TLVertex* in[3] = {&a, &b, &c};
    Vtx v[3];
    toVtx(in, 3, v, s.perspective);
    if (insideGuard(v[0]) && insideGuard(v[1]) && insideGuard(v[2])) {
        rasterTriangle(s, v[0], v[1], v[2]);
        return;
    }
    Vtx poly[10];
    int n = clipToGuard(v, 3, poly);
    // Fans the convex polygon out from its first corner: five corners give (0,1,2), (0,2,3) and
    // (0,3,4).
    for (int i = 1; i + 1 < n; ++i)
        rasterTriangle(s, poly[0], poly[i], poly[i + 1]);
}

// ---- Lines ----

void drawLine(Setup& s, const TLVertex& a, const TLVertex& b)
{
    // Draws one pixel for each step along the longer axis. There is no guard-band cut: positions
    // stay in double until they have been limited to the clip rectangle.
    if (!finiteVertex(a) || !finiteVertex(b))
        return;
    const TLVertex* in[2] = {&a, &b};
    Vtx v[2];
    toVtx(in, 2, v, s.perspective);
    if (s.flat)
        s.flatColor = unpackArgb(a.diffuse);
    const double dx = double(v[1].x) - v[0].x, dy = double(v[1].y) - v[0].y;
    if (dx == 0.0 && dy == 0.0)
        return;
    // On a tie x leads. The longer axis is never 0 after the test above, so dividing by dp is
    // sound.
    const bool xMajor = std::fabs(dx) >= std::fabs(dy);
    // Major axis: pixel centres from the start (inclusive) to the end (exclusive).
    const double p0 = xMajor ? v[0].x : v[0].y, p1 = xMajor ? v[1].x : v[1].y;
    const double q0 = xMajor ? v[0].y : v[0].x, dq = xMajor ? dy : dx;
    const double dp = p1 - p0;
    const int lo = xMajor ? s.clip.x0 : s.clip.y0, hi = (xMajor ? s.clip.x1 : s.clip.y1) - 1;
    const int minorLo = xMajor ? s.clip.y0 : s.clip.x0, minorHi = (xMajor ? s.clip.y1 : s.clip.x1) - 1;
    if (hi < lo || minorHi < minorLo)
        return;
    auto clampIdx = [](double d, double l, double h) { return d < l ? l : (d > h ? h : d); };
    double first, last;
    int step;
    if (dp > 0.0) {
        // From 1.0 to 4.0 this gives first 1 and last 3. A following line that starts at 4.0
        // begins with pixel 4, so a strip does not draw its joints twice.
        first = std::ceil(p0 - 0.5);
        last = std::ceil(p1 - 0.5) - 1.0;
        step = 1;
        // Limited while still a double, since converting a value beyond the range of int is
        // undefined. One step past the edge is allowed so that a line wholly off to the right gets
        // first hi + 1 and last hi, which the test below sees as empty.
        first = clampIdx(first, lo, double(hi) + 1.0);
        last = clampIdx(last, double(lo) - 1.0, hi);
    } else {
        // The mirror image for a line running backwards: from 4.0 to 1.0 it visits 3, 2, 1.
        first = std::floor(p0 - 0.5);
        last = std::floor(p1 - 0.5) + 1.0;
        step = -1;
        first = clampIdx(first, double(lo) - 1.0, hi);
        last = clampIdx(last, lo, double(hi) + 1.0);
    }
    const int iFirst = int(first), iLast = int(last);
    // Needed because the loop ends only on meeting iLast exactly; an empty range would run past
    // it.
    if ((step > 0 && iFirst > iLast) || (step < 0 && iFirst < iLast))
        return;
    // A line samples with the magnifying filter that setupDraw stored; the choice between the two
    // filters is made for triangles alone.
    const SpanFn span = spanFor(s);
    const float noStep[A_COUNT] = {};
    float at[A_COUNT];
    for (int i = iFirst;; i += step) {
        const double t = (double(i) + 0.5 - p0) / dp;
        const double q = q0 + dq * t;
        const double minor = std::floor(q);
        // The clip on the shorter axis is tested pixel by pixel, and before the conversion to int.
        if (minor >= minorLo && minor <= minorHi) {
            for (int k = 0; k < A_COUNT; ++k)
                at[k] = float(double(v[0].at[k]) + (double(v[1].at[k]) - v[0].at[k]) * t);
            const int px = xMajor ? i : int(minor), py = xMajor ? int(minor) : i;
            uint16_t* dr = depthRow(*s.target, py);
            // A run of a single pixel, so the attribute steps are never needed and stay 0.
            span(s, colorRow(*s.target, py) + px, dr ? dr + px : nullptr, 1, at, noStep);
        }
        if (i == iLast)
            break;
    }
}

} // namespace

// Both arrays are indexed by the enum values, so they must reach the highest state read here. Enum
// values are taken over unchecked; the switches that use them have default cases.
RasterState Raster_StateFrom(const uint32_t* rs, const uint32_t* ts)
{
    auto r = [rs](RenderState k) { return rs[static_cast<uint32_t>(k)]; };
    auto t = [ts](TextureStageState k) { return ts[static_cast<uint32_t>(k)]; };
    RasterState s;
    s.cullMode = CullMode(r(RenderState::CullMode));
    s.shadeMode = ShadeMode(r(RenderState::ShadeMode));
    s.zEnable = r(RenderState::ZEnable) != 0;
    s.zWriteEnable = r(RenderState::ZWriteEnable) != 0;
    s.zFunc = CmpFunc(r(RenderState::ZFunc));
    s.alphaBlendEnable = r(RenderState::AlphaBlendEnable) != 0;
    s.srcBlend = Blend(r(RenderState::SrcBlend));
    s.destBlend = Blend(r(RenderState::DestBlend));
    s.colorKeyEnable = r(RenderState::ColorKeyEnable) != 0;
    s.colorOp = TextureOp(t(TextureStageState::ColorOp));
    s.colorArg1 = TextureArg(t(TextureStageState::ColorArg1));
    s.colorArg2 = TextureArg(t(TextureStageState::ColorArg2));
    s.alphaOp = TextureOp(t(TextureStageState::AlphaOp));
    s.alphaArg1 = TextureArg(t(TextureStageState::AlphaArg1));
    s.alphaArg2 = TextureArg(t(TextureStageState::AlphaArg2));
    s.addressMode = TextureAddress(t(TextureStageState::AddressMode));
    s.magFilter = TextureFilter(t(TextureStageState::MagFilter));
    s.minFilter = TextureFilter(t(TextureStageState::MinFilter));
    return s;
}

// The alpha byte is dropped, as the target format has no room for it.
uint16_t Raster_PackRGB565(uint32_t argb)
{
    return pack565(int((argb >> 16) & 255), int((argb >> 8) & 255), int(argb & 255));
}

// Returns the former setting so that a test can put it back. Off leads to the scalar spans
// whatever the wide switches say, because spanFor asks this one first.
bool Raster_UseVectorSpans(bool on)
{
#if defined(__SSE2__)
    return gState.vectorSpans.exchange(on);
#else
    (void)on;
    return false;
#endif
}

// A request for spans the processor lacks is stored as off, so that no unsupported instruction can
// be reached through this switch.
bool Raster_UseWideSpans(bool on)
{
#if CORVEL_RASTER_WIDE
    return gState.wideSpans.exchange(on && cpuHasAvx2());
#else
    (void)on;
    return false;
#endif
}

// Takes effect only while the vector and wide spans are on as well.
bool Raster_UseAvx512Spans(bool on)
{
#if CORVEL_RASTER_WIDE
    return gState.avx512Spans.exchange(on && cpuHasAvx512());
#else
    (void)on;
    return false;
#endif
}

void Raster_ResetForTest() { gState = {}; }
CORVEL_RESET("raster", 42, Raster_ResetForTest)

uint16_t Raster_DepthFromZ(float z) { return depthFromZ(z); }

void Raster_Draw(const RasterTarget& target, const RasterState& state, const RasterTexture* texture, PrimitiveType type,
                 const TLVertex* vertices, int count)
{
    Raster_DrawRows(target, state, texture, type, vertices, count, 0, target.height);
}

namespace {

// The per-draw set-up; false where nothing of the target is in the rows.
bool setupDraw(Setup& s, const RasterTarget& target, const RasterState& state, const RasterTexture* texture,
               int rowBegin, int rowEnd)
{
    // Fills every field the drawing code reads and must return true before drawPrimitive is
    // called. False is a normal outcome, for instance for a band of rows outside the viewport.
    if (!target.color || target.width <= 0 || target.height <= 0)
        return false;
    // Starts from a clean record; the list of row attributes below counts up from 0.
    s = Setup{};
    // The set-up keeps pointers, so target, state and texture must outlive the draw.
    s.target = &target;
    s.state = &state;
    s.texture = usableTexture(texture) ? texture : nullptr;
    s.clip = clipOf(target);
    // The clip becomes the overlap of the viewport and the rows asked for, rowEnd exclusive.
    // Everything later gets its row limits from here.
    s.clip.y0 = rowBegin > s.clip.y0 ? rowBegin : s.clip.y0;
    s.clip.y1 = rowEnd < s.clip.y1 ? rowEnd : s.clip.y1;
    if (s.clip.x0 >= s.clip.x1 || s.clip.y0 >= s.clip.y1)
        return false;
    s.needTexture = usesTexture(state.colorOp, state.colorArg1, state.colorArg2) ||
                    usesTexture(state.alphaOp, state.alphaArg1, state.alphaArg2);
    s.flat = state.shadeMode == SHADE_FLAT;
    s.depthTest = state.zEnable && target.depth != nullptr;
    // Depth is written only while the depth test is on and there is a buffer, whatever
    // zWriteEnable says.
    s.depthWrite = s.depthTest && state.zWriteEnable;
    s.filter = state.magFilter;
    s.zPass = depthPassMask(state.zFunc);
    s.keyDiscard = state.colorKeyEnable;
    s.keyTexel = state.colorKeyEnable && s.texture && s.texture->hasColorKey;
    s.keyValue = s.texture ? s.texture->colorKey : 0;
    s.blend = state.alphaBlendEnable;
    s.colorStage = stageOf(state.colorOp, state.colorArg1, state.colorArg2);
    s.alphaStage = stageOf(state.alphaOp, state.alphaArg1, state.alphaArg2);
    s.blendKind = blendKindOf(state.srcBlend, state.destBlend);
    s.srcBlend = state.srcBlend;
    s.destBlend = state.destBlend;
    s.address = state.addressMode;
    s.texW = s.texture ? float(s.texture->width) : 0.0f;
    s.texH = s.texture ? float(s.texture->height) : 0.0f;
    // Pitch in texels instead of bytes.
    s.texPitch16 = s.texture ? s.texture->pitch / 2 : 0;
    // Requires an even byte pitch, and a texel pitch and height that fit a signed 16-bit number.
    s.pairFetch = s.texture && s.texture->pitch % 2 == 0 && s.texPitch16 < 32768 && s.texture->height < 32768;
    s.wrapX = s.wrapY = -1;
    if (s.texture && state.addressMode == TADDRESS_WRAP) {
        // For a power of two, wrapping is a single AND: width 64 gives the mask 63. Other sizes
        // keep -1, meaning no mask. usableTexture has ruled out 0, which this test would accept.
        const auto pow2 = [](int n) { return (n & (n - 1)) == 0; };
        if (pow2(s.texture->width))
            s.wrapX = s.texture->width - 1;
        if (pow2(s.texture->height))
            s.wrapY = s.texture->height - 1;
    }

    // Lists the attributes a triangle needs planes for, which saves work for each triangle and
    // each row. Whatever is not listed reads as 0 in the span.
    const auto rowAttr = [&s](int k) { s.rowAttrs[s.rowAttrCount++] = k; };
    if (s.depthTest)
        rowAttr(A_Z);
    if (s.needTexture && s.texture)
        rowAttr(A_RHW), rowAttr(A_S), rowAttr(A_T);
    if (!s.flat) {
        // Diffuse alpha is interpolated only for blending; smallTriangleFor has to allow for its
        // absence.
        if (s.blend)
            rowAttr(A_A);
        rowAttr(A_R), rowAttr(A_G), rowAttr(A_B);
    }
    // The order matters: pipeKindOf reads the stages and blend kind set above, and
    // chooseSmallTriangles reads the pipe kind.
    s.pipeKind = pipeKindOf(s);
    chooseSmallTriangles(s);
    return true;
}

void drawPrimitive(Setup& s, PrimitiveType type, const TLVertex* v, int count)
{
    switch (type) {
    case PrimitiveType::TriangleList:
        // Left-over vertices at the end are ignored: seven make two triangles. The first vertex of
        // each gives the flat colour.
        for (int i = 0; i + 2 < count; i += 3)
            if (!outsideRows(s, v[i], v[i + 1], v[i + 2]))
                drawTriangle(s, v[i], v[i + 1], v[i + 2], v[i]);
        break;
    case PrimitiveType::TriangleStrip:
        // n vertices make n - 2 triangles. The flat colour stays with v[i] even where the first
        // two corners are exchanged.
        for (int i = 0; i + 2 < count; ++i) {
            if (outsideRows(s, v[i], v[i + 1], v[i + 2]))
                continue;
            // Every second triangle is taken in reverse so all keep the strip's winding.
            if (i & 1)
                drawTriangle(s, v[i + 1], v[i], v[i + 2], v[i]);
            else
                drawTriangle(s, v[i], v[i + 1], v[i + 2], v[i]);
        }
        break;
    case PrimitiveType::TriangleFan:
        // All triangles share v[0], so the flat colour comes from v[i + 1]; otherwise the whole
        // fan would have one colour.
        for (int i = 0; i + 2 < count; ++i)
            if (!outsideRows(s, v[0], v[i + 1], v[i + 2]))
                drawTriangle(s, v[0], v[i + 1], v[i + 2], v[i + 1]);
        break;
    case PrimitiveType::LineList:
        // Lines skip the row test, since drawLine limits itself to the clip rectangle.
        for (int i = 0; i + 1 < count; i += 2)
            drawLine(s, v[i], v[i + 1]);
        break;
    case PrimitiveType::LineStrip:
        for (int i = 0; i + 1 < count; ++i)
            drawLine(s, v[i], v[i + 1]);
        break;
    default: break;
    }
}

} // namespace

// Draws only the part within rowBegin..rowEnd-1, so that a target can be divided into bands. The
// full vertex list is passed for each band.
void Raster_DrawRows(const RasterTarget& target, const RasterState& state, const RasterTexture* texture,
                     PrimitiveType type, const TLVertex* vertices, int count, int rowBegin, int rowEnd)
{
    if (!vertices || count <= 0)
        return;
    Setup s;
    if (setupDraw(s, target, state, texture, rowBegin, rowEnd))
        drawPrimitive(s, type, vertices, count);
}

// One set-up serves all the primitives, which saves repeating it for each. What varies between
// them, flat colour and perspective, is set anew by drawTriangle and drawLine.
void Raster_DrawPrimitivesRows(const RasterTarget& target, const RasterState& state, const RasterTexture* texture,
                               const TLVertex* vertices, const RasterPrimitive* primitives, const uint32_t* order,
                               int count, int rowBegin, int rowEnd)
{
    if (!vertices || !primitives || count <= 0)
        return;
    Setup s;
    if (!setupDraw(s, target, state, texture, rowBegin, rowEnd))
        return;
    for (int i = 0; i < count; ++i) {
        // Without `order` the primitives are taken as they stand. With it, `count` is the number
        // of its entries used, and each entry must be a valid index into `primitives`.
        const RasterPrimitive& p = primitives[order ? order[i] : uint32_t(i)];
        // `first` counts from the start of the shared vertex array, and first + count must stay
        // within it.
        if (p.count > 0)
            drawPrimitive(s, p.type, vertices + p.first, p.count);
    }
}

void Raster_Clear(const RasterTarget& target, const RasterRect* rects, int count, uint32_t flags, uint32_t argb,
                  float z)
{
    if (target.width <= 0 || target.height <= 0)
        return;
    const Clip vp = clipOf(target);
    const uint16_t color = Raster_PackRGB565(argb);
    const uint16_t depth = Raster_DepthFromZ(z);
    // Without rectangles the loop runs once, over the whole viewport.
    const int n = (rects && count > 0) ? count : 1;
    for (int i = 0; i < n; ++i) {
        Clip c = vp;
        if (rects && count > 0) {
            // Each rectangle is cut to the viewport, right and bottom exclusive. One that lies
            // outside ends up with its end at or before its start, and the loops below do nothing.
            c.x0 = rects[i].x0 > vp.x0 ? rects[i].x0 : vp.x0;
            c.y0 = rects[i].y0 > vp.y0 ? rects[i].y0 : vp.y0;
            c.x1 = rects[i].x1 < vp.x1 ? rects[i].x1 : vp.x1;
            c.y1 = rects[i].y1 < vp.y1 ? rects[i].y1 : vp.y1;
        }
        for (int y = c.y0; y < c.y1; ++y) {
            // Colour and depth are independent: a flag whose buffer is missing is passed over and
            // the other is still cleared.
            if ((flags & RASTER_CLEAR_TARGET) && target.color) {
                uint16_t* p = colorRow(target, y);
                for (int x = c.x0; x < c.x1; ++x)
                    p[x] = color;
            }
            if ((flags & RASTER_CLEAR_ZBUFFER) && target.depth) {
                uint16_t* p = depthRow(target, y);
                for (int x = c.x0; x < c.x1; ++x)
                    p[x] = depth;
            }
        }
    }
}

} // namespace plat
