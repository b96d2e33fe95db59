// The software rasteriser drawing a fixed scene at 640 x 480: overlapping
// gouraud and textured polygons (flat, affine and perspective, some
// semi-transparent), from a fixed seed so every run draws the same frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "pc/d3dtex.h"
#include "pc/softrend.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

// A small generator of our own, so the scene is the same on every library.
struct Lcg {
    uint32_t state;
    uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    float range(float lo, float hi) { return lo + (hi - lo) * float(next() & 0xFFFF) / 65535.0f; }
};

enum class Kind { Gouraud, TexturedFlat, TexturedGouraud, Perspective };

struct Poly {
    Kind kind;
    int n;
    long flags;
    VERTEXUV v[4];
};

struct Scene {
    std::vector<uint16_t> surface = std::vector<uint16_t>(size_t(kWidth) * kHeight);
    std::vector<uint16_t> texels = std::vector<uint16_t>(64 * 64);
    D3DTextureListEntry texture{};
    std::vector<Poly> polys;

    Scene(int count, bool mixed, Kind only)
    {
        SOFTREND_Startup();
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                texels[size_t(y * 64 + x)] = uint16_t(0x8000 | ((uint32_t(y * 64 + x) * 2654435761u) >> 17));
        texture.width = texture.height = texture.orgWidth = texture.orgHeight = 64;
        texture.isOpaque = 1;
        texture.texData = texels.data();

        Lcg rng{20261214u};
        for (int i = 0; i < count; ++i) {
            Poly p{};
            p.kind = mixed ? Kind(rng.next() % 4) : only;
            p.n = (rng.next() & 1) ? 4 : 3;
            // Polygons of 20 to 160 pixels, some hanging over the screen's edges.
            const float cx = rng.range(-40.0f, kWidth + 40.0f), cy = rng.range(-40.0f, kHeight + 40.0f);
            const float rx = rng.range(10.0f, 80.0f), ry = rng.range(10.0f, 80.0f);
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (int k = 0; k < p.n; ++k) {
                const float rhw = rng.range(0.5f, 1.0f);
                const uint32_t colour = 0xFF000000u | (rng.next() & 0xFFFFFFu);
                const float u = corners[k][0] > 0 ? 1.0f : 0.0f, v = corners[k][1] > 0 ? 1.0f : 0.0f;
                const bool persp = p.kind == Kind::Perspective;
                p.v[k] = VERTEXUV{cx + corners[k][0] * rx, cy + corners[k][1] * ry, 0.5f, rhw, colour,
                                  persp ? u * rhw : u,     persp ? v * rhw : v};
            }
            p.flags = (rng.next() % 8 == 0) ? (SOFT_SEMITRANS | long(rng.next() % 4) << 4) : 0;
            if (p.kind == Kind::Perspective)
                p.flags |= SOFT_PERSPECTIVE;
            polys.push_back(p);
        }
    }

    void draw()
    {
        SOFTREND_BeginScene(surface.data(), kWidth, kHeight, kWidth * 2);
        for (Poly& p : polys) {
            switch (p.kind) {
            case Kind::Gouraud: {
                VERTEX v[4];
                for (int k = 0; k < p.n; ++k)
                    v[k] = VERTEX{p.v[k].x, p.v[k].y, p.v[k].z, p.v[k].rhw, p.v[k].rgba};
                SOFTREND_DrawGouraudPoly(v, p.n, 0.5f, p.flags);
                break;
            }
            case Kind::TexturedFlat: SOFTREND_DrawTexturedFlatPoly(p.v, p.n, 0.5f, p.flags, &texture); break;
            case Kind::TexturedGouraud:
            case Kind::Perspective: SOFTREND_DrawTexturedGouraudPoly(p.v, p.n, 0.5f, p.flags, &texture); break;
            }
        }
        SOFTREND_EndScene();
    }
};

void run(benchmark::State& state, Scene& scene)
{
    for (auto _ : state) {
        scene.draw();
        benchmark::DoNotOptimize(scene.surface.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The mixed scene: the frame to watch.
void BM_SoftrendMixedScene(benchmark::State& state)
{
    Scene scene(int(state.range(0)), true, Kind::Gouraud);
    run(state, scene);
}
BENCHMARK(BM_SoftrendMixedScene)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

// One kind of polygon at a time, to see which fill costs most.
void BM_SoftrendOneKind(benchmark::State& state)
{
    Scene scene(1000, false, Kind(state.range(0)));
    run(state, scene);
}
BENCHMARK(BM_SoftrendOneKind)
    ->ArgName("kind") // 0 gouraud, 1 textured flat, 2 textured gouraud, 3 perspective
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond);

} // namespace
