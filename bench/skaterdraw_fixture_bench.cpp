// Eight 20-part skaters, loaded as the game loads one (an animation file, then
// the model file that joins it), posed and drawn by the model renderer each
// frame as the level loop draws the skater list: plain, packed and tweened
// animations, the next frame of the animation every pass. Only the model path is
// timed (the set-up and the skaters' draws); the frame's rasterising and flip
// are not. Built with the tests, whose fixture writers make the files.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "support/model_env.h"
#include "support/skaterpair.h"
#include "world/m3d.h"

namespace {

constexpr int kParts = 20;
constexpr int kSkaters = 8;

void BM_SkaterDraw(benchmark::State& state)
{
    const auto kind = fixture::SkaterAnim(state.range(0));
    ModelEnv env;
    env.Start(640, 480, false);
    {
        const fixture::SkaterPair pair = fixture::MakeSkaterPair(kind, kParts, kParts);
        env.dir.write("data/skanims.psx", fixture::BuildPsx(pair.anims).bytes);
        env.dir.write("data/skmodel.psx", fixture::BuildPsx(pair.model).bytes);
        const int anims = Spool_LoadSkaterPSX("skanims", 0);
        const int model = anims >= 0 ? Spool_LoadModelWithAnims("skmodel", anims) : -1;
        std::array<CSuper*, kSkaters> skaters{};
        if (model < 0) {
            state.SkipWithError("the skater's files did not load");
        } else {
            for (int i = 0; i < kSkaters; i++) {
                CSuper* s = skaters[size_t(i)] =
                    fixture::NewPairSkater(model, i % 4 * 300 - 450, i / 4 * 400 - 100, 1500);
                if (i > 0)
                    skaters[size_t(i) - 1]->mNextItem = s;
            }
            int frame = 0;
            int64_t faces = 0;
            for (auto _ : state) {
                frame = (frame + 1) % fixture::kSkaterPairFrames;
                for (CSuper* s : skaters)
                    s->mFrame = int16_t(frame);
                env.BeginView();
                M3d_Render(skaters[0]);
                state.PauseTiming();
                faces = int64_t(ModelEnv::Polys().size());
                ModelEnv::EndView();
                state.ResumeTiming();
            }
            if (faces != int64_t(kSkaters) * kParts)
                state.SkipWithError("not every face of every skater was drawn");
            state.counters["faces"] = double(faces);
        }
        for (CSuper* s : skaters)
            delete s;
    }
    env.Stop();
}
BENCHMARK(BM_SkaterDraw)
    ->ArgName("plain_packed_tweened")
    ->Arg(int(fixture::SkaterAnim::Plain))
    ->Arg(int(fixture::SkaterAnim::Packed))
    ->Arg(int(fixture::SkaterAnim::Tween))
    ->Unit(benchmark::kMicrosecond);

} // namespace
