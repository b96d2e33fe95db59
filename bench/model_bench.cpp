// A level of 20,000 faces drawn through the model renderer and the model path
// (set-up, cull, transform, clip, back-face test, ordering table) and then the
// primitive renderer and the 3D device, at 640 x 480 and 1024 x 768 on 1, 2, 4
// and 8 workers, in frames a second. Compare with render_bench's BM_LevelFrame
// (the device alone).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "world/objects/ob.h"
#include "bench_device.h"
#include "pc/d3dinit.h"
#include "pc/d3dpoly.h"
#include "platform/display.h"
#include "platform/raster_queue.h"
#include "runtime/prim.h"
#include "world/m3d.h"
#include "render/m3ddefs.h"
#include "world/spool.h"

namespace {

constexpr int kFaces = 20000, kFacesPerModel = 50, kItems = kFaces / kFacesPerModel;
// The faces in view (the rest fall outside the screen or the far plane); a
// frame that reaches the renderer with fewer has lost some.
constexpr int kFacesInView = 17900;

struct Display {
    Display(int width, int height, int workers)
    {
        bench::OpenDevice(width, height, workers);
        D3DPOLY_Startup();
        lpDirect3DDevice7->BeginScene();
        D3DPOLY_StartScene();
    }
    ~Display()
    {
        lpDirect3DDevice7->EndScene();
        D3DPOLY_ShutDown();
        bench::CloseDevice();
    }
};

// Items as the game makes them: their own allocator hands out zero-filled
// memory and the constructor sets only what is not zero.
class ZeroedItems {
public:
    explicit ZeroedItems(int n) : count_(n), bytes_(new std::byte[sizeof(CItem) * size_t(n)]())
    {
        for (int i = 0; i < n; i++)
            ::new (bytes_.get() + sizeof(CItem) * size_t(i)) CItem;
    }
    ~ZeroedItems()
    {
        for (int i = 0; i < count_; i++)
            data()[i].~CItem();
    }
    ZeroedItems(const ZeroedItems&) = delete;
    ZeroedItems& operator=(const ZeroedItems&) = delete;
    CItem* data() { return std::launder(reinterpret_cast<CItem*>(bytes_.get())); }
    CItem& operator[](size_t i) { return data()[i]; }

private:
    int count_;
    std::unique_ptr<std::byte[]> bytes_;
};

// One region in memory: a model of 50 quads in a 10 x 5 grid, placed 400 times
// in a 20 x 20 grid of items at depths 600 to 1550, all facing the camera.
struct Level {
    std::vector<uint32_t> file;
    ZeroedItems items{kItems};

    Level()
    {
        constexpr int verts = 4 * kFacesPerModel;
        const size_t modelBytes = sizeof(SModel) + 8 * verts + 8 + 16 * kFacesPerModel;
        file.assign(5 + modelBytes / 4 + 1, 0);
        file[2] = kItems;
        file[3] = 1;
        file[4] = 20;
        auto* bytes = reinterpret_cast<uint8_t*>(file.data());
        auto* m = reinterpret_cast<SModel*>(bytes + 20);
        m->Flags = MODELFLAGS_NEWBOX;
        m->NumVerts = verts;
        m->NumNormals = 1;
        m->NumFaces = kFacesPerModel;
        m->Radius = 40 << 12;
        m->LODDistance = 6000;
        m->NextLOD = 0xFFFF;
        SVertex* v = Model_Verts(m);
        for (int q = 0; q < kFacesPerModel; q++) {
            const int16_t x = int16_t(-30 + (q % 10) * 6), y = int16_t(-15 + (q / 10) * 6);
            v[4 * q + 0] = SVertex{x, y, 0, 0};
            v[4 * q + 1] = SVertex{int16_t(x + 5), y, 0, 0};
            v[4 * q + 2] = SVertex{x, int16_t(y + 5), 0, 0};
            v[4 * q + 3] = SVertex{int16_t(x + 5), int16_t(y + 5), 0, 0};
        }
        Model_Normals(m)[0] = SVertex{0, 0, -4096, 0};
        auto* f = reinterpret_cast<uint8_t*>(Model_FirstFace(m));
        for (int q = 0; q < kFacesPerModel; q++, f += 16) {
            const uint32_t flagsLength = (16u << 16) | FACEFLAGS_VISIBLE;
            std::memcpy(f, &flagsLength, 4);
            for (int k = 0; k < 4; k++)
                f[4 + k] = uint8_t(4 * q + k);
            const uint32_t colour = 0x00404040u + uint32_t(q) * 0x00030201u;
            std::memcpy(f + 8, &colour, 4);
        }
        SPSXRegion& r = PSXRegions[0];
        r = SPSXRegion{};
        std::strcpy(r.Name, "bench");
        r.State = 1;
        r.pFile = bytes;
        r.FileSize = uint32_t(file.size() * 4);
        r.pModelTable = &file[4];
        r.pItems = items.data();
        for (int i = 0; i < kItems; i++) {
            CItem& it = items[size_t(i)];
            it.mRegion = 0;
            it.mModel = 0;
            it.mPos = CVector((-700 + (i % 20) * 70) << 12, (-400 + (i / 20) * 40) << 12, (600 + i % 20 * 50) << 12);
            it.mNextItem = i + 1 < kItems ? &items[size_t(i) + 1] : nullptr;
        }
    }
    ~Level() { PSXRegions[0] = SPSXRegion{}; }
};

void BM_ModelLevelFrame(benchmark::State& st)
{
    const int width = int(st.range(0)), height = int(st.range(1));
    Display display(width, height, int(st.range(2)));
    Level level;
    M3d_Init();
    M3d_SetPixelAspect(0, 0);
    std::vector<P_TAG> ot(4098);
    std::vector<char> prims(size_t(kFaces) * sizeof(DXPOLY) + 4096);
    Prim_RegisterBlock(ot.data(), uint32_t(ot.size() * sizeof(P_TAG)));
    Prim_RegisterBlock(prims.data(), uint32_t(prims.size()));
    SCamera camera{};
    camera.CameraMatrix.m[0][0] = camera.CameraMatrix.m[1][1] = camera.CameraMatrix.m[2][2] = 4096;
    SViewport viewport{uint16_t(width), uint16_t(height), 0, 0, 10, 30000, 3413, 0, 0, 0};
    int64_t drawn = 0;
    // The calling thread's own part: up to the wait for the queue (with one
    // worker the drawing is in the wait).
    using Clock = std::chrono::steady_clock;
    Clock::duration queueing{}, whole{};
    for (auto _ : st) {
        const Clock::time_point start = Clock::now();
        lpDirect3DDevice7->Clear(0, nullptr, plat::CLEAR_ZBUFFER, 0, 0.0f, 0);
        PolyBufferNext = prims.data();
        PolyBufferEnd = prims.data() + prims.size();
        D3DPOLY_ClearOTagR(ot.data(), int(ot.size()));
        M3d_RenderSetup(&camera, &viewport, ot.data() + 2);
        M3d_Render(level.items.data());
        M3d_RenderCleanup();
        drawn = (PolyBufferNext - prims.data()) / int64_t(sizeof(DXPOLY));
        D3DPOLY_DrawOTag(&ot[ot.size() - 1]);
        const Clock::time_point queued = Clock::now();
        plat::FinishQueuedDraws();
        benchmark::ClobberMemory();
        queueing += queued - start;
        whole += Clock::now() - start;
        if (drawn != kFacesInView) {
            st.SkipWithError("not every face in view reached the renderer");
            break;
        }
    }
    st.counters["fps"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
    st.counters["faces_drawn"] = double(drawn);
    st.counters["caller_share"] = whole.count() > 0 ? double(queueing.count()) / double(whole.count()) : 0.0;
    st.SetItemsProcessed(int64_t(st.iterations()) * kFaces);
    Prim_UnregisterBlock(ot.data());
    Prim_UnregisterBlock(prims.data());
}
BENCHMARK(BM_ModelLevelFrame)
    ->ArgNames({"width", "height", "workers"})
    ->ArgsProduct({{640}, {480}, {1, 2, 4, 8}})
    ->ArgsProduct({{1024}, {768}, {1, 2, 4, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
