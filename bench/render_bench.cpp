// Full-screen quads at 640 x 480 drawn through the primitive renderer and the
// 3D device, beside a plain 16-bit fill of the same area. The ratio of each
// quad to the fill is the figure to watch. One worker draws, except where a
// benchmark takes a worker count (1, 2, 4 and 8).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "bench_device.h"
#include "pc/d3dinit.h"
#include "pc/d3dpoly.h"
#include "pc/d3dtex.h"
#include "platform/display.h"
#include "platform/raster_queue.h"
#include "platform/window.h"
#include "runtime/prim.h"
#include "render/texture.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

// The display, device and one texture, set up without the start-up's logging.
struct Scene {
    int width, height;
    plat::Surface* texture = nullptr;
    D3DTextureListEntry entry{};
    Texture record{};
    alignas(8) uint8_t arena[1024]{};
    P_TAG ot[2]{};

    explicit Scene(int w = kWidth, int h = kHeight, int workers = 1) : width(w), height(h)
    {
        bench::OpenDevice(width, height, workers);

        plat::SurfaceDesc td{plat::SurfaceKind::Texture, 64, 64, plat::PixelFormat::ARGB1555, false};
        lpDirectDraw7->CreateSurface(td, &texture);
        for (int y = 0; y < 64; ++y) {
            auto* row = reinterpret_cast<uint16_t*>(texture->Pixels() + y * texture->Pitch());
            for (int x = 0; x < 64; ++x)
                row[x] = uint16_t(0x8000 | ((uint32_t(y * 64 + x) * 2654435761u) >> 17));
        }
        entry.lpddsTexture = texture;
        entry.sTexture = &record;
        entry.orgWidth = entry.orgHeight = entry.width = entry.height = 64;
        entry.isOpaque = 1;
        record.d3dTexture = &entry;

        D3DPOLY_Startup();
        Prim_RegisterBlock(arena, sizeof arena);
        Prim_RegisterBlock(ot, sizeof ot);
        lpDirect3DDevice7->BeginScene();
        D3DPOLY_StartScene();
    }
    ~Scene()
    {
        lpDirect3DDevice7->EndScene();
        D3DPOLY_ShutDown();
        Prim_UnregisterBlock(arena);
        Prim_UnregisterBlock(ot);
        Texture_DropRef(&record);
        texture->Release();
        bench::CloseDevice();
    }

    template <class Quad>
    Quad* quad(uint8_t code)
    {
        auto* p = reinterpret_cast<Quad*>(arena);
        std::memset(p, 0, sizeof *p);
        setcode(p, code);
        p->x0 = 0, p->y0 = 0, p->x1 = kWidth, p->y1 = 0;
        p->x2 = 0, p->y2 = kHeight, p->x3 = kWidth, p->y3 = kHeight;
        p->depth = 0.5f;
        D3DPOLY_ClearOTagR(ot, 2);
        addPrim(&ot[1], p);
        return p;
    }
    void run(benchmark::State& st)
    {
        for (auto _ : st) {
            D3DPOLY_DrawOTag(&ot[1]);
            plat::FinishQueuedDraws();
            benchmark::ClobberMemory();
        }
        st.SetItemsProcessed(int64_t(st.iterations()) * kWidth * kHeight);
    }
};

void BM_PlainFill16(benchmark::State& st)
{
    Scene s;
    uint16_t value = 0;
    for (auto _ : st) {
        lpBackBuffer->Fill(value++);
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_PlainFill16);

// Bilinear and perspective: rhw 1 on the left edge, 0.5 on the right.
void BM_TexturedQuad(benchmark::State& st)
{
    Scene s(kWidth, kHeight, int(st.range(0)));
    auto* p = reinterpret_cast<DXPOLY*>(s.arena);
    std::memset(p, 0, sizeof *p);
    setcode(p, DXPOLY_CODE);
    p->depth = 0.5f;
    p->count = 4;
    const float w = kWidth, h = kHeight;
    const DXTEXVERTEX corners[4] = {{0, 0, 0.5f, 1.0f, 0xFF808080, 0, 0},
                                    {w, 0, 0.5f, 0.5f, 0xFF808080, 1, 0},
                                    {w, h, 0.5f, 0.5f, 0xFF808080, 1, 1},
                                    {0, h, 0.5f, 1.0f, 0xFF808080, 0, 1}};
    Prim_SetTexture(p, &s.record);
    D3DPOLY_ClearOTagR(s.ot, 2);
    addPrim(&s.ot[1], p);
    for (auto _ : st) {
        // The renderer writes its colour curve back into the record: start afresh.
        for (int i = 0; i < 4; ++i)
            p->v.textured[i] = corners[i];
        D3DPOLY_DrawOTag(&s.ot[1]);
        plat::FinishQueuedDraws();
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_TexturedQuad)->ArgName("workers")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

void BM_GouraudQuad(benchmark::State& st)
{
    Scene s;
    auto* p = s.quad<POLY_G4>(0x38);
    setRGB0(p, 255, 0, 0);
    p->g1 = 255, p->b2 = 255, p->r3 = p->g3 = p->b3 = 128;
    s.run(st);
}
BENCHMARK(BM_GouraudQuad);

void BM_SemiTransparentQuad(benchmark::State& st)
{
    Scene s;
    auto* p = s.quad<POLY_F4>(0x2A); // mode 0: half and half
    setRGB0(p, 128, 64, 32);
    s.run(st);
}
BENCHMARK(BM_SemiTransparentQuad);

void BM_SemiTransparentTexturedGouraudQuad(benchmark::State& st)
{
    Scene s(kWidth, kHeight, int(st.range(0)));
    auto* p = s.quad<POLY_GT4>(0x3E);
    setRGB0(p, 128, 128, 128);
    p->r1 = p->g1 = p->b1 = p->r2 = p->g2 = p->b2 = p->r3 = p->g3 = p->b3 = 200;
    p->u1 = p->u3 = 63, p->v2 = p->v3 = 63;
    p->tpage = 1 << 5; // adds
    Prim_SetTexture(p, &s.record);
    s.run(st);
}
BENCHMARK(BM_SemiTransparentTexturedGouraudQuad)->ArgName("workers")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

// A level frame at 1024 x 768: about 4,000 textured, Gouraud, depth-tested
// triangles of 20 to 2,000 pixels (skewed log-uniform) covering the screen about 2.5
// times, one in ten semi-transparent, drawn through the primitive renderer on
// `workers` workers, depth cleared each frame.
void BM_LevelFrame(benchmark::State& st)
{
    constexpr int kW = 1024, kH = 768, kTriangles = 4000;
    Scene s(kW, kH, int(st.range(0)));
    std::vector<POLY_GT3> records(kTriangles);
    Prim_RegisterBlock(records.data(), records.size() * sizeof(POLY_GT3));
    std::mt19937 gen(19);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int64_t covered = 0;
    D3DPOLY_ClearOTagR(s.ot, 2);
    for (POLY_GT3& p : records) {
        std::memset(&p, 0, sizeof p);
        const bool semi = unit(gen) < 0.1f;
        setcode(&p, semi ? 0x36 : 0x34);
        const float area = 20.0f * std::pow(100.0f, std::pow(unit(gen), 0.8f));
        const float leg = std::sqrt(2.0f * area);
        const float angle = unit(gen) * 6.2831853f;
        // Whole triangles on the screen, so the coverage counter is what is drawn.
        const float cx = leg + unit(gen) * (kW - 2.0f * leg), cy = leg + unit(gen) * (kH - 2.0f * leg);
        const float ax = std::cos(angle) * leg, ay = std::sin(angle) * leg;
        p.x0 = int16_t(cx), p.y0 = int16_t(cy);
        p.x1 = int16_t(cx + ax), p.y1 = int16_t(cy + ay);
        p.x2 = int16_t(cx - ay), p.y2 = int16_t(cy + ax);
        p.u0 = 0, p.v0 = 0, p.u1 = 63, p.v1 = 0, p.u2 = 0, p.v2 = 63;
        setRGB0(&p, uint8_t(gen()), uint8_t(gen()), uint8_t(gen()));
        p.r1 = uint8_t(gen()), p.g1 = uint8_t(gen()), p.b1 = uint8_t(gen());
        p.r2 = uint8_t(gen()), p.g2 = uint8_t(gen()), p.b2 = uint8_t(gen());
        p.depth = 0.1f + 0.8f * unit(gen);
        Prim_SetTexture(&p, &s.record);
        addPrim(&s.ot[1], &p);
        covered += int64_t(area);
    }
    // The calling thread's own part: the clear and the primitive renderer up to
    // the wait for the queue (with one worker the drawing is in the wait).
    using Clock = std::chrono::steady_clock;
    Clock::duration queueing{}, whole{};
    for (auto _ : st) {
        const Clock::time_point start = Clock::now();
        lpDirect3DDevice7->Clear(0, nullptr, plat::CLEAR_ZBUFFER, 0, 0.0f, 0);
        D3DPOLY_DrawOTag(&s.ot[1]);
        const Clock::time_point queued = Clock::now();
        plat::FinishQueuedDraws();
        benchmark::ClobberMemory();
        queueing += queued - start;
        whole += Clock::now() - start;
    }
    st.counters["caller_share"] = whole.count() > 0 ? double(queueing.count()) / double(whole.count()) : 0.0;
    st.counters["caller_us"] =
        double(std::chrono::duration_cast<std::chrono::nanoseconds>(queueing).count()) / 1e3 / double(st.iterations());
    st.counters["screens_covered"] = double(covered) / (kW * kH);
    st.SetItemsProcessed(int64_t(st.iterations()) * kTriangles);
    Prim_UnregisterBlock(records.data());
}
BENCHMARK(BM_LevelFrame)->ArgName("workers")->Arg(1)->Arg(2)->Arg(4)->Arg(6)->Arg(8)->UseRealTime();

} // namespace
