// Rasteriser throughput on a 640 x 480 target: a full-screen textured quad
// with linear filtering and blending, and a field of small Gouraud triangles.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/raster.h"

using namespace plat;

namespace {

// Measures Raster_Draw directly on buffers in memory, with no device or window. Screen owns the
// colour and depth buffers and describes them to the rasteriser, gameState gives the blending and
// depth setup both benchmarks start from, and each benchmark redraws the same vertices every
// iteration. Nothing is cleared between draws: depth starts at zero and the test accepts equal
// values, so repeated draws keep passing.
struct Screen {
    std::vector<uint16_t> color = std::vector<uint16_t>(640 * 480);
    std::vector<uint16_t> depth = std::vector<uint16_t>(640 * 480);
    // Holds raw pointers into the two vectors, so a copied Screen would still draw into the
    // original's buffers.
    RasterTarget target;
    Screen()
    {
        target.color = color.data();
        // Pitches are in bytes: 640 pixels of 2 bytes.
        target.colorPitch = 1280;
        target.depth = depth.data();
        target.depthPitch = 1280;
        target.width = 640;
        target.height = 480;
        target.viewport = Viewport{0, 0, 640, 480, 0.0f, 1.0f};
    }
};

RasterState gameState()
{
    RasterState s;
    s.cullMode = CULL_NONE;
    s.zEnable = true;
    s.zFunc = CMP_GREATEREQUAL;
    s.alphaBlendEnable = true;
    s.srcBlend = BLEND_SRCALPHA;
    s.destBlend = BLEND_INVSRCALPHA;
    s.colorOp = TOP_MODULATE;
    s.colorArg1 = TA_TEXTURE;
    s.colorArg2 = TA_DIFFUSE;
    s.alphaOp = TOP_MODULATE;
    s.alphaArg1 = TA_TEXTURE;
    s.alphaArg2 = TA_DIFFUSE;
    s.magFilter = s.minFilter = TFILTER_LINEAR;
    return s;
}

// Argument avx512: 1 runs the spans built for AVX-512, 0 the AVX2 ones (the
// same where the processor lacks AVX-512).
void BM_FullScreenTexturedQuad(benchmark::State& st)
{
    const bool was512 = Raster_UseAvx512Spans(st.range(0) != 0);
    Screen screen;
    std::vector<uint16_t> texels(64 * 64);
    // Scatters the colours so neighbouring texels differ, with the top bit, alpha in ARGB1555,
    // always set: i = 1 gives 0x4F1B, stored as 0xCF1B.
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = uint16_t(0x8000 | (i * 2654435761u >> 17));
    RasterTexture tex{texels.data(), 128, 64, 64, PixelFormat::ARGB1555, false, 0};
    RasterState s = gameState();
    // The fourth number, rhw, halves towards the right, so u is not linear: midway across it is 1
    // / 0.75, about 1.33, instead of 2.
    TLVertex v[4] = {{0, 0, 0.5f, 1.0f, 0xFFA0A0A0, 0, 0, 0},
                     {640, 0, 0.5f, 0.5f, 0xFFA0A0A0, 0, 4, 0},
                     {640, 480, 0.5f, 0.5f, 0xFFA0A0A0, 0, 4, 4},
                     {0, 480, 0.5f, 1.0f, 0xFFA0A0A0, 0, 0, 4}};
    for (auto _ : st) {
        Raster_Draw(screen.target, s, &tex, PrimitiveType::TriangleFan, v, 4);
        benchmark::DoNotOptimize(screen.color.data());
    }
    st.SetItemsProcessed(st.iterations() * 640 * 480);
    // Puts back the earlier span choice, which outlives this run.
    Raster_UseAvx512Spans(was512);
}
BENCHMARK(BM_FullScreenTexturedQuad)->ArgName("avx512")->Arg(1)->Arg(0);

void BM_SmallGouraudTriangles(benchmark::State& st)
{
    Screen screen;
    RasterState s = gameState();
    // Takes colour and alpha from the vertices alone, which is why the draw can pass no texture.
    s.colorOp = TOP_SELECTARG2;
    s.alphaOp = TOP_SELECTARG2;
    std::vector<TLVertex> v;
    for (int y = 0; y < 480; y += 12)
        for (int x = 0; x < 640; x += 12) {
            // Each triangle covers about 55 pixels and stays inside its 12-pixel cell, reaching
            // 11.3 across and 11.2 down, so none overlap; the last column, at 636, crosses the
            // right edge.
            float fx = float(x) + 0.3f, fy = float(y) + 0.7f;
            v.push_back({fx, fy, 0.4f, 1.0f, 0xFFFF0000, 0, 0, 0});
            v.push_back({fx + 11.0f, fy + 2.0f, 0.4f, 1.0f, 0xFF00FF00, 0, 0, 0});
            v.push_back({fx + 3.0f, fy + 10.5f, 0.4f, 1.0f, 0xFF0000FF, 0, 0, 0});
        }
    for (auto _ : st) {
        Raster_Draw(screen.target, s, nullptr, PrimitiveType::TriangleList, v.data(), int(v.size()));
        benchmark::DoNotOptimize(screen.color.data());
    }
    // Counts triangles, not pixels: 54 columns by 40 rows make 2160 a pass.
    st.SetItemsProcessed(st.iterations() * int64_t(v.size() / 3));
}
BENCHMARK(BM_SmallGouraudTriangles);

} // namespace
