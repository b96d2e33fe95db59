// The 3D device's software rasteriser: draws pre-transformed vertices into a
// 16-bit colour target with an optional 16-bit depth buffer.
//
// Pure computation on plain data. Same input gives the same pixels on every
// machine: positions are snapped to 1/16 pixel, coverage is decided in exact
// integer arithmetic with the top-left fill rule at pixel centres (+0.5), and
// the remaining float work is built without contraction or fast-math.
// Nothing is allocated while drawing.
#pragma once

#include <cstdint>

#include "platform/device3d_types.h"

namespace plat {

// Where to draw. The viewport rectangle (x, y, width, height) is the clip
// rectangle, itself limited to the target. Pitches are in bytes.
struct RasterTarget {
    uint16_t* color = nullptr; // RGB565 pixels
    int colorPitch = 0;
    uint16_t* depth = nullptr; // 16-bit depth, 0 = z 0.0, 65535 = z 1.0; nullptr = none
    int depthPitch = 0;
    int width = 0;
    int height = 0;
    Viewport viewport{};
    bool operator==(const RasterTarget&) const = default;
};

// A 16-bit texture (RGB565, ARGB1555 or ARGB4444). Pitch in bytes.
struct RasterTexture {
    const uint16_t* pixels = nullptr;
    int pitch = 0;
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::ARGB1555;
    bool hasColorKey = false; // the surface's source colour key
    uint16_t colorKey = 0;    // raw texel value that is keyed out
    bool operator==(const RasterTexture&) const = default;
};

// The device states the rasteriser honours, with the device's defaults.
struct RasterState {
    CullMode cullMode = CULL_CCW;
    ShadeMode shadeMode = SHADE_GOURAUD;
    bool zEnable = true;
    bool zWriteEnable = true;
    CmpFunc zFunc = CMP_LESSEQUAL;
    bool alphaBlendEnable = false;
    Blend srcBlend = BLEND_ONE;
    Blend destBlend = BLEND_ZERO;
    // Texels with alpha 0, and texels equal to the texture's key colour, are
    // discarded (no colour or depth write).
    bool colorKeyEnable = false;
    TextureOp colorOp = TOP_MODULATE;
    TextureArg colorArg1 = TA_TEXTURE;
    TextureArg colorArg2 = TA_CURRENT;
    TextureOp alphaOp = TOP_SELECTARG1;
    TextureArg alphaArg1 = TA_TEXTURE;
    TextureArg alphaArg2 = TA_CURRENT;
    TextureAddress addressMode = TADDRESS_WRAP;
    TextureFilter magFilter = TFILTER_POINT;
    TextureFilter minFilter = TFILTER_POINT;
    bool operator==(const RasterState&) const = default;
};

// Builds the state block from the device's state arrays, indexed by
// RenderState and TextureStageState (stage 0) and holding the enum values;
// booleans are 0 or non-zero.
RasterState Raster_StateFrom(const uint32_t* renderStates, const uint32_t* stage0States);

// Draws count vertices as the given primitive type:
//   TriangleList (count / 3 triangles), TriangleStrip, TriangleFan,
//   LineList (count / 2 segments), LineStrip (count - 1 segments).
// PointList draws nothing. Left-over vertices are ignored.
// texture may be nullptr: the TEXTURE argument then reads as opaque white.
// Flat shading takes the colour of each triangle's first vertex (list: 3i,
// strip: i, fan: i + 1) and of each segment's first vertex.
// Colour and z are interpolated linearly in screen space, texture
// coordinates perspective-correct through rhw. Lines cover one pixel per step
// of their major axis, their last pixel excluded.
void Raster_Draw(const RasterTarget& target, const RasterState& state, const RasterTexture* texture, PrimitiveType type,
                 const TLVertex* vertices, int count);

// Raster_Draw limited to the rows rowBegin (inclusive) to rowEnd (exclusive):
// those rows get exactly the pixels Raster_Draw gives them, others none.
// Workers drawing disjoint rows of one target may run it at the same time.
void Raster_DrawRows(const RasterTarget& target, const RasterState& state, const RasterTexture* texture,
                     PrimitiveType type, const TLVertex* vertices, int count, int rowBegin, int rowEnd);

// One primitive of a run drawn with one target, state and texture: count
// vertices from first on, of the given type.
struct RasterPrimitive {
    PrimitiveType type;
    int first;
    int count;
};

// Raster_DrawRows for a run of primitives sharing target, state and texture,
// the states set up once: primitives[order[0]] to primitives[order[count - 1]]
// (order nullptr: the first count primitives), each exactly as its own
// Raster_DrawRows would draw it, in that order.
void Raster_DrawPrimitivesRows(const RasterTarget& target, const RasterState& state, const RasterTexture* texture,
                               const TLVertex* vertices, const RasterPrimitive* primitives, const uint32_t* order,
                               int count, int rowBegin, int rowEnd);

// A rectangle in pixels, right and bottom exclusive.
struct RasterRect {
    int x0, y0, x1, y1;
};
constexpr uint32_t RASTER_CLEAR_TARGET = 1;
constexpr uint32_t RASTER_CLEAR_ZBUFFER = 2;

// Clears the rectangles (or, with count 0, the whole viewport), each limited
// to the viewport: the colour to argb packed to RGB565, the depth to z.
void Raster_Clear(const RasterTarget& target, const RasterRect* rects, int count, uint32_t flags, uint32_t argb,
                  float z);

// Switches the vector spans on or off (where the processor has none they
// stay off); returns the previous setting. Both give the same pixels: tests
// and benchmarks run one beside the other.
bool Raster_UseVectorSpans(bool on);
// Within the vector spans, sixteen pixels a block where the processor has
// AVX2 (on by default there); off keeps eight. Returns the previous setting.
bool Raster_UseWideSpans(bool on);
// The sixteen-pixel spans and the small-triangle path built for AVX-512 (F,
// VL, BW and DQ) where the processor has it (on by default there); off keeps
// their AVX2 build. Returns the previous setting.
bool Raster_UseAvx512Spans(bool on);
// Tests: the widest spans the processor has, as at program start.
void Raster_ResetForTest();

// 0xAARRGGBB to RGB565 (each channel truncated).
uint16_t Raster_PackRGB565(uint32_t argb);
// Depth value stored for z: z limited to 0..1, times 65535, rounded.
uint16_t Raster_DepthFromZ(float z);

} // namespace plat
