// Plain types of the 3D device: render states, texture-stage states and the
// pre-transformed vertex. Shared by the device object and the rasteriser.
#pragma once

#include <cstdint>

namespace plat {

enum class RenderState : uint32_t {
    CullMode,
    Clipping,
    ColorKeyEnable,
    AlphaBlendEnable,
    ZEnable,
    ZWriteEnable,
    ZFunc,
    SrcBlend,
    DestBlend,
    ShadeMode,
    DitherEnable,
    FogEnable,
    Count
};

enum class TextureStageState : uint32_t {
    ColorOp,
    ColorArg1,
    ColorArg2,
    AlphaOp,
    AlphaArg1,
    AlphaArg2,
    AddressMode,
    MagFilter,
    MinFilter,
    Count
};

enum CullMode : uint32_t { CULL_NONE = 1, CULL_CW = 2, CULL_CCW = 3 };
enum ShadeMode : uint32_t { SHADE_FLAT = 1, SHADE_GOURAUD = 2 };
enum CmpFunc : uint32_t {
    CMP_NEVER = 1,
    CMP_LESS,
    CMP_EQUAL,
    CMP_LESSEQUAL,
    CMP_GREATER,
    CMP_NOTEQUAL,
    CMP_GREATEREQUAL,
    CMP_ALWAYS
};
enum Blend : uint32_t {
    BLEND_ZERO = 1,
    BLEND_ONE,
    BLEND_SRCCOLOR,
    BLEND_INVSRCCOLOR,
    BLEND_SRCALPHA,
    BLEND_INVSRCALPHA,
    BLEND_DESTALPHA,
    BLEND_INVDESTALPHA,
    BLEND_DESTCOLOR,
    BLEND_INVDESTCOLOR
};
enum TextureOp : uint32_t { TOP_DISABLE = 1, TOP_SELECTARG1, TOP_SELECTARG2, TOP_MODULATE, TOP_MODULATE2X, TOP_ADD };
enum TextureArg : uint32_t { TA_DIFFUSE = 0, TA_CURRENT = 1, TA_TEXTURE = 2 };
enum TextureAddress : uint32_t { TADDRESS_WRAP = 1, TADDRESS_MIRROR, TADDRESS_CLAMP };
enum TextureFilter : uint32_t { TFILTER_POINT = 1, TFILTER_LINEAR = 2 };

enum class PrimitiveType : uint32_t { PointList = 1, LineList, LineStrip, TriangleList, TriangleStrip, TriangleFan };

// A pre-transformed, lit vertex: screen x and y in pixels, depth z in 0..1,
// reciprocal of w, ARGB diffuse colour, one texture coordinate pair.
struct TLVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    uint32_t specular;
    float u, v;
};

enum class PixelFormat : uint32_t { RGB565, ARGB1555, ARGB4444, Depth16, Depth24, Depth32 };

struct Viewport {
    uint32_t x, y, width, height;
    float minZ, maxZ;
    bool operator==(const Viewport&) const = default;
};

} // namespace plat
