// The model renderer's fixture level (floor, textured wall, panels, a posed
// two-part model and the sky) drawn at 640 x 480 through the software
// renderer (-S) and, beside it, through the 3D device: the whole frame from
// the model renderer to the flip, in frames a second of wall-clock time (the
// device draws on its worker threads). Built with the tests, whose fixture
// writers make the level.
#include <benchmark/benchmark.h>

#include "support/model_env.h"

namespace {

void BM_FixtureLevelFrame(benchmark::State& state)
{
    const bool software = state.range(0) != 0;
    ModelEnv env;
    env.Start(640, 480, software);
    {
        FixtureScene scene(env);
        if (!scene.Loaded()) {
            state.SkipWithError("the fixture level did not load");
        } else {
            env.LookFrom(0, -20, -150, 0, 0);
            for (auto _ : state) {
                // The same frame every time: the clock that moves pulses and wibbles stands still.
                GameVblanks.store(37);
                M3d_RenderTime = M3d_PrevRenderTime = 0;
                env.DrawFrame(EnviroItemList, scene.skater, BackgroundList);
            }
            state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        }
    }
    env.Stop();
}
BENCHMARK(BM_FixtureLevelFrame)->ArgName("software")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
