// The model renderer's fixture level (floor, textured wall, panels, a posed
// two-part model and the sky) drawn at 640 x 480 through the software
// renderer (-S) and, beside it, through the 3D device: the whole frame from
// the model renderer to the flip, in frames a second of wall-clock time (the
// device draws on its worker threads). Built with the tests, whose fixture
// writers make the level.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "objects/backgrnd.h"
#include "objects/trig.h"
#include "support/model_env.h"

namespace {

SMatrix gPoses[2] = {
    {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}},
    {{{3547, 0, 2048}, {0, 4096, 0}, {-2048, 0, 3547}}, {0, 0, 0}},
};

void BM_FixtureLevelFrame(benchmark::State& state)
{
    const bool software = state.range(0) != 0;
    ModelEnv env;
    env.Start(640, 480, software);
    const int level = env.Load("level", fixture::RenderFixtureLevel(), 1);
    const int skater = env.Load("skater", fixture::RenderFixtureSkater());
    const int sky = env.Load("sky", fixture::RenderFixtureSky());
    if (level < 0 || skater < 0 || sky < 0) {
        env.Stop();
        state.SkipWithError("the fixture level did not load");
        return;
    }
    CItem* items = PSXRegions[level].pItems;
    items[2].mFlags |= ITEMFLAGS_GOURAUD;
    items[2].mRGB = 0x00C0A060;
    items[6].mFlags |= ITEMFLAGS_LIT;
    auto* s = new CSuper;
    s->mRegion = uint8_t(skater);
    s->mFlags |= ITEMFLAGS_ISSUPER | ITEMFLAGS_POSED;
    s->mpPoseBuffer = gPoses;
    s->mpLight = &M3d_DefaultLight;
    s->mPos = CVector(60 * 4096, -10 * 4096, 250 * 4096);
    s->mAngles = CSVector(0, 200, 0);
    M3d_BuildTransform(s);
    std::snprintf(Trig_ObjectPSXName, sizeof Trig_ObjectPSXName, "sky");
    auto* bg = new CBackground(0x5C10001, CSVector());
    env.LookFrom(0, -20, -150, 0, 0);
    for (auto _ : state) {
        // The same frame every time: the clock that moves pulses and wibbles stands still.
        GameVblanks.store(37);
        M3d_RenderTime = M3d_PrevRenderTime = 0;
        env.DrawFrame(EnviroItemList, s, BackgroundList);
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    delete bg;
    // The poses are ours, not the heap's.
    s->mpPoseBuffer = nullptr;
    delete s;
    env.Stop();
}
BENCHMARK(BM_FixtureLevelFrame)->ArgName("software")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
