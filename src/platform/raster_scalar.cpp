// The scalar spans: a pixel at a time, the arithmetic every other span
// matches lane by lane. They draw where the processor has no vector spans or
// they are switched off, and the last few pixels of a short vector span.
// One instance per texture path: depth, shading and blending are read per
// span, and each is one well-predicted branch a pixel.
#include "platform/raster_internal.h"

namespace plat::raster_detail {

namespace {

// Texel coordinate limited to a range where floor fits an int.
RASTER_INLINE float safeCoord(float c)
{
    // Written as a negation so that NaN, which fails each comparison, also ends up at -1e9. Both
    // limits lie inside the int range (about 2.1e9), so the conversion in floorToInt is always
    // defined.
    if (!(c > -1.0e9f))
        return -1.0e9f;
    if (c > 1.0e9f)
        return 1.0e9f;
    return c;
}

// floor for values already limited by safeCoord; exact, and cheaper than a
// library call on targets without a rounding instruction.
RASTER_INLINE int floorToInt(float c)
{
    int i = int(c);
    // The cast cuts towards zero, which is one too high for negative fractions: -1.25 gives -1,
    // and -1 > -1.25 makes it -2. Whole numbers such as -3.0 stay as they are.
    return float(i) > c ? i - 1 : i;
}

template <PixelFormat F>
RASTER_INLINE Argb decodeTexel(uint16_t t)
{
    // The format is picked at compile time. Anything other than the two formats named here is read
    // as 5-6-5 with full alpha, so a new format needs its own branch.
    if constexpr (F == PixelFormat::ARGB1555) {
        int r = (t >> 10) & 31, g = (t >> 5) & 31, b = t & 31;
        // Repeating the top bits in the low ones spreads 0..31 over the full 0..255: 31 gives 248
        // | 7 = 255, and 16 gives 128 | 4 = 132.
        return Argb{(t & 0x8000) ? 255 : 0, (r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2)};
    } else if constexpr (F == PixelFormat::ARGB4444) {
        return Argb{((t >> 12) & 15) * 17, ((t >> 8) & 15) * 17, ((t >> 4) & 15) * 17, (t & 15) * 17};
    } else {
        int r = (t >> 11) & 31, g = (t >> 5) & 63, b = t & 31;
        return Argb{255, (r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
    }
}

RASTER_INLINE int blendFactor(Blend f, int srcChannel, int srcAlpha, int dstChannel, int value)
{
    // The result is value already multiplied by the factor, not the factor itself. The caller
    // passes the source or the target channel as value, so one function serves both sides of the
    // blend.
    switch (f) {
    case BLEND_ZERO: return 0;
    case BLEND_ONE: return value;
    case BLEND_SRCCOLOR: return mul8(value, srcChannel);
    case BLEND_INVSRCCOLOR: return mul8(value, 255 - srcChannel);
    case BLEND_SRCALPHA: return mul8(value, srcAlpha);
    case BLEND_INVSRCALPHA: return mul8(value, 255 - srcAlpha);
    case BLEND_DESTALPHA: return value; // the target has no alpha: reads as 1
    case BLEND_INVDESTALPHA: return 0;
    case BLEND_DESTCOLOR: return mul8(value, dstChannel);
    case BLEND_INVDESTCOLOR: return mul8(value, 255 - dstChannel);
    default: return value;
    }
}

// Source colour over the target pixel; channels are 0..255.
RASTER_INLINE void blendPixel(const Setup& s, const Argb& d, int a, int& r, int& g, int& b)
{
    switch (s.blendKind) {
    case BK_SRCALPHA_INVSRCALPHA:
        r = sat255(mul8(r, a) + mul8(d.r, 255 - a));
        g = sat255(mul8(g, a) + mul8(d.g, 255 - a));
        b = sat255(mul8(b, a) + mul8(d.b, 255 - a));
        return;
    case BK_SRCALPHA_ONE:
        r = sat255(mul8(r, a) + d.r), g = sat255(mul8(g, a) + d.g), b = sat255(mul8(b, a) + d.b);
        return;
    case BK_ONE_ONE: r = sat255(r + d.r), g = sat255(g + d.g), b = sat255(b + d.b); return;
    case BK_ONE_ZERO: return;
    case BK_ZERO_INVSRCCOLOR:
        r = sat255(mul8(d.r, 255 - r)), g = sat255(mul8(d.g, 255 - g)), b = sat255(mul8(d.b, 255 - b));
        return;
    default: {
        const Blend sb = s.srcBlend, db = s.destBlend;
        // r, g and b still hold the source here. The two terms can add up to 510, so they are
        // summed as ints and limited only when stored.
        const int rr = blendFactor(sb, r, a, d.r, r) + blendFactor(db, r, a, d.r, d.r);
        const int gg = blendFactor(sb, g, a, d.g, g) + blendFactor(db, g, a, d.g, d.g);
        const int bb = blendFactor(sb, b, a, d.b, b) + blendFactor(db, b, a, d.b, d.b);
        r = sat255(rr), g = sat255(gg), b = sat255(bb);
        return;
    }
    }
}

// The colour stage on all three channels with one decision on the operation.
RASTER_INLINE void combineColor(const Stage& c, const Argb& tex, const Argb& diffuse, int& r, int& g, int& b)
{
    const Argb x = c.arg1Tex ? tex : diffuse, y = c.arg2Tex ? tex : diffuse;
    switch (c.op) {
    case TOP_SELECTARG1: r = x.r, g = x.g, b = x.b; return;
    case TOP_SELECTARG2: r = y.r, g = y.g, b = y.b; return;
    case TOP_MODULATE: r = mul8(x.r, y.r), g = mul8(x.g, y.g), b = mul8(x.b, y.b); return;
    case TOP_MODULATE2X:
        r = sat255(mul8(x.r, y.r) * 2), g = sat255(mul8(x.g, y.g) * 2), b = sat255(mul8(x.b, y.b) * 2);
        return;
    case TOP_ADD: r = sat255(x.r + y.r), g = sat255(x.g + y.g), b = sat255(x.b + y.b); return;
    default: r = diffuse.r, g = diffuse.g, b = diffuse.b; return; // disabled stage passes the diffuse colour on
    }
}

RASTER_INLINE int combine(const Stage& c, int tex, int diffuse)
{
    const int x = c.arg1Tex ? tex : diffuse, y = c.arg2Tex ? tex : diffuse;
    switch (c.op) {
    case TOP_SELECTARG1: return x;
    case TOP_SELECTARG2: return y;
    case TOP_MODULATE: return mul8(x, y);
    case TOP_MODULATE2X: {
        // The doubling comes after mul8 has returned a whole number, so results are even until
        // limited: 127 gives 254, 128 gives 256 and is cut to 255.
        int m = mul8(x, y) * 2;
        return m > 255 ? 255 : m;
    }
    case TOP_ADD: {
        int m = x + y;
        return m > 255 ? 255 : m;
    }
    default: return diffuse; // disabled stage passes the diffuse colour on
    }
}

template <PixelFormat F>
RASTER_INLINE Argb fetch(const Setup& s, const uint16_t* row, int x)
{
    const uint16_t t = row[x];
    // The key is compared with the raw 16 bits, alpha bits included, before decoding. A match
    // becomes transparent black, so the key colour itself never enters the mix in sampleLinear.
    if (s.keyTexel && t == s.keyValue)
        return Argb{0, 0, 0, 0};
    return decodeTexel<F>(t);
}

template <PixelFormat F>
RASTER_INLINE Argb samplePoint(const Setup& s, float u, float v)
{
    const RasterTexture& tex = *s.texture;
    int x = floorToInt(safeCoord(u * s.texW));
    int y = floorToInt(safeCoord(v * s.texH));
    return fetch<F>(s, texRow(tex, addressTexel(y, tex.height, s.address)), addressTexel(x, tex.width, s.address));
}

template <PixelFormat F>
RASTER_INLINE Argb sampleLinear(const Setup& s, float u, float v)
{
    const RasterTexture& tex = *s.texture;
    // Texel centres sit at (i + 0.5) / size; weights in 1/256 steps.
    float fu = safeCoord(u * s.texW - 0.5f);
    float fv = safeCoord(v * s.texH - 0.5f);
    // With u = 0.3 and a width of 64, fu is 18.7: x0 is 18 and wx is int(179.2) = 179. A tiny
    // negative fu can round up to a weight of 256, which is harmless because 256 - wx is then 0.
    int x0 = floorToInt(fu), y0 = floorToInt(fv);
    int wx = int((fu - float(x0)) * 256.0f);
    int wy = int((fv - float(y0)) * 256.0f);
    int ax, ay, bx, by;
    // As unsigned, a negative index becomes huge, so one comparison checks both ends. The limit is
    // size - 1 because x0 + 1 is read too; a texture one texel wide or high always takes the other
    // branch.
    if (unsigned(x0) < unsigned(tex.width - 1) && unsigned(y0) < unsigned(tex.height - 1)) {
        // All four texels inside: every address mode leaves them as they are.
        ax = x0, bx = x0 + 1, ay = y0, by = y0 + 1;
    } else {
        const TextureAddress mode = s.address;
        ax = addressTexel(x0, tex.width, mode), ay = addressTexel(y0, tex.height, mode);
        if (mode == TADDRESS_WRAP) {
            // Once ax is wrapped, its neighbour is the next column, or column 0 after the last: x0
            // = -1 at width 64 gives ax = 63 and bx = 0.
            bx = ax + 1 == tex.width ? 0 : ax + 1;
            by = ay + 1 == tex.height ? 0 : ay + 1;
        } else {
            // Other modes must address x0 + 1 by itself. When clamping, x0 = -1 puts both texels
            // in column 0, where ax + 1 would wrongly give column 1.
            bx = addressTexel(x0 + 1, tex.width, mode);
            by = addressTexel(y0 + 1, tex.height, mode);
        }
    }
    const uint16_t* ra = texRow(tex, ay);
    const uint16_t* rb = texRow(tex, by);
    Argb t00 = fetch<F>(s, ra, ax), t10 = fetch<F>(s, ra, bx);
    Argb t01 = fetch<F>(s, rb, ax), t11 = fetch<F>(s, rb, bx);
    auto mix = [&](int c00, int c10, int c01, int c11) {
        int top = c00 * (256 - wx) + c10 * wx;
        int bottom = c01 * (256 - wx) + c11 * wx;
        // The four weights add up to 65536, and adding half of that rounds to nearest. Halfway
        // between 0 and 255 (wx = 128) gives 8388608 >> 16 = 128. The largest sum is below 2^24,
        // so int is enough.
        return (top * (256 - wy) + bottom * wy + 32768) >> 16;
    };
    return Argb{mix(t00.a, t10.a, t01.a, t11.a), mix(t00.r, t10.r, t01.r, t11.r), mix(t00.g, t10.g, t01.g, t11.g),
                mix(t00.b, t10.b, t01.b, t11.b)};
}

template <int Tex, bool Persp, PixelFormat F>
void shadeSpan(const Setup& s, uint16_t* cp, uint16_t* dp, int n, const float* start, const float* step)
{
    float at[A_COUNT];
    for (int k = 0; k < A_COUNT; ++k)
        at[k] = start[k];
    // Writing depth implies testing it.
    const bool depthTest = s.depthTest, depthWrite = s.depthWrite;
    const unsigned zPass = s.zPass;
    const bool flat = s.flat, blend = s.blend;
    const bool keyDiscard = s.keyDiscard;
    const Argb flatColor = s.flatColor;
    const Stage colorStage = s.colorStage, alphaStage = s.alphaStage;

    for (int i = 0; i < n; ++i) {
        // A break leaves this one-pass loop but still reaches the stepping below. A continue of
        // the outer loop would skip it and shift the attributes of the pixels that follow.
        do {
            uint16_t depthValue = 0;
            if (depthTest) {
                depthValue = depthFromZ(at[A_Z]);
                const uint16_t stored = dp[i];
                // One bit per outcome: 1 nearer, 2 equal, 4 farther. zPass holds the outcomes that
                // pass, so a mask of 3 means less or equal, and a pixel at the stored depth gets 2
                // and is drawn.
                const unsigned rel = depthValue < stored ? 1u : (depthValue == stored ? 2u : 4u);
                if (!(zPass & rel))
                    break;
            }
            Argb diffuse;
            if (flat)
                diffuse = flatColor;
            else
                diffuse = Argb{clamp255(at[A_A]), clamp255(at[A_R]), clamp255(at[A_G]), clamp255(at[A_B])};

            Argb tex{255, 255, 255, 255};
            if constexpr (Tex != TEX_NONE) {
                float u, v;
                if constexpr (Persp) {
                    float rhw = at[A_RHW];
                    // S and T were multiplied by rhw to be linear on screen, so dividing restores
                    // them: rhw 0.5 and S 0.2 give u = 0.4. A zero, negative or NaN rhw takes the
                    // large constant, and safeCoord later limits the coordinate.
                    float w = rhw > 1.0e-30f ? 1.0f / rhw : 1.0e30f;
                    u = at[A_S] * w;
                    v = at[A_T] * w;
                } else {
                    u = at[A_S];
                    v = at[A_T];
                }
                if constexpr (Tex == TEX_LINEAR)
                    tex = sampleLinear<F>(s, u, v);
                else
                    tex = samplePoint<F>(s, u, v);
                // Tested before the stages, so a rejected pixel changes neither colour nor depth.
                // Under linear filtering only a mixed alpha of 0 is dropped; a partly keyed pixel
                // is still drawn.
                if (keyDiscard && tex.a == 0)
                    break;
            }

            // Alpha is used only for blending, since the 5-6-5 target stores none. Without a
            // texture, tex is opaque white.
            const int a = combine(alphaStage, tex.a, diffuse.a);
            int r, g, b;
            combineColor(colorStage, tex, diffuse, r, g, b);
            if (blend)
                blendPixel(s, unpack565(cp[i]), a, r, g, b);
            cp[i] = pack565(r, g, b);
            if (depthWrite)
                dp[i] = depthValue;
        } while (false);
        // Attributes are accumulated, not computed as start + i * step. The two round differently,
        // so changing this could alter pixels and break the match with the other spans.
        for (int k = 0; k < A_COUNT; ++k)
            at[k] += step[k];
    }
}

#define CORVEL_SPAN(P) shadeSpan<pathTex(P), pathPersp(P), pathFormat(P)>
// Entry P must be the instance for path P, as the path number is the index. If PATH_COUNT grows
// without new entries here, the rest are silently null.
constexpr SpanFn kSpans[PATH_COUNT] = {CORVEL_SPAN(0),  CORVEL_SPAN(1),  CORVEL_SPAN(2), CORVEL_SPAN(3), CORVEL_SPAN(4),
                                       CORVEL_SPAN(5),  CORVEL_SPAN(6),  CORVEL_SPAN(7), CORVEL_SPAN(8), CORVEL_SPAN(9),
                                       CORVEL_SPAN(10), CORVEL_SPAN(11), CORVEL_SPAN(12)};
#undef CORVEL_SPAN

} // namespace

// The index is used as given, so path must be from 0 to PATH_COUNT - 1.
SpanFn scalarSpan(int path) { return kSpans[path]; }

} // namespace plat::raster_detail
