// Eight 20-part skaters, loaded as the game loads one (an animation file, then
// the model file that joins it), posed and drawn by the model renderer each
// frame as the level loop draws the skater list: plain, tweened and packed
// animations, a new frame of the animation every pass. Only the model path is
// timed (the set-up and the skaters' draws); the frame's rasterising and flip
// are not. Built with the tests, whose fixture writers make the files.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "support/model_env.h"
#include "world/m3d.h"

namespace {

constexpr int kParts = 20;
constexpr int kFrames = 30;
constexpr int kSkaters = 8;

enum Kind { kPlain, kTweened, kPacked };

int16_t Swing(int frame, int part) { return int16_t(((frame * 37 + part * 101) % 512) - 256); }

fixture::PsxFile AnimFile(Kind kind)
{
    fixture::PsxFile f;
    if (kind == kPacked) {
        fixture::PackedAnim a;
        a.frames = kFrames;
        for (int p = 0; p < kParts; p++)
            for (int c = 0; c < 6; c++) {
                std::vector<int16_t> values;
                for (int k = 0; k < kFrames; k++)
                    values.push_back(c < 3 ? Swing(k, p + c) : int16_t(c == 4 && p > 0 ? -160 : 0));
                a.channels.push_back(fixture::EncodeChannel(values, c < 3 ? 0 : 14, 1));
            }
        f.chunks.push_back(fixture::PackedAnimChunk({a}));
    } else {
        fixture::RawAnim a;
        a.frames = kFrames;
        a.keyStep = kind == kTweened ? 3 : 1;
        for (int k = 0; k < kFrames; k += a.keyStep)
            for (int p = 0; p < kParts; p++) {
                fixture::Pose pose;
                pose.m[0][2] = Swing(k, p);
                pose.m[2][0] = int16_t(-pose.m[0][2]);
                pose.t[1] = int16_t(-160 * p);
                a.poses.push_back(pose);
            }
        f.chunks.push_back(fixture::RawAnimChunk({a}));
    }
    std::vector<uint16_t> parents;
    for (int p = 0; p < kParts; p++)
        parents.push_back(uint16_t(p == 0 ? 0 : p - 1));
    f.chunks.push_back(fixture::HierChunk(parents));
    return f;
}

// A part a model of its own: an upright square, two faces turned each way,
// so that whichever way a part turns, two of its faces are drawn; one item a part.
fixture::PsxFile ModelFile()
{
    fixture::PsxFile f;
    for (int p = 0; p < kParts; p++) {
        fixture::PsxModel m;
        m.verts = {{-320, -320, 0, 0}, {320, -320, 0, 0}, {-320, 320, 0, 0}, {320, 320, 0, 0}};
        m.normals = {{0, 0, -4096, 0}};
        m.faces = {fixture::Quad(0, 1, 2, 3), fixture::Quad(1, 0, 3, 2), fixture::Quad(0, 1, 2, 3),
                   fixture::Quad(1, 0, 3, 2)};
        f.models.push_back(m);
        f.items.push_back({0, 0, 0, 0, uint16_t(p)});
    }
    return f;
}

void BM_SkaterDraw(benchmark::State& state)
{
    const Kind kind = Kind(state.range(0));
    ModelEnv env;
    env.Start(640, 480, false);
    {
        env.dir.write("data/skanims.psx", fixture::BuildPsx(AnimFile(kind)).bytes);
        env.dir.write("data/skmodel.psx", fixture::BuildPsx(ModelFile()).bytes);
        const int anims = Spool_LoadSkaterPSX("skanims", 0);
        const int model = anims >= 0 ? Spool_LoadModelWithAnims("skmodel", anims) : -1;
        std::array<CSuper*, kSkaters> skaters{};
        if (model < 0) {
            state.SkipWithError("the skater's files did not load");
        } else {
            for (int i = 0; i < kSkaters; i++) {
                CSuper* s = skaters[size_t(i)] = new CSuper;
                s->mRegion = uint8_t(model);
                s->mFlags |= ITEMFLAGS_ISSUPER;
                s->mpLight = &M3d_DefaultLight;
                s->mPos = CVector((i % 4 * 300 - 450) * 4096, (i / 4 * 400 - 100) * 4096, 1500 * 4096);
                s->mAngles = CSVector(0, int16_t(i * 300), 0);
                M3d_BuildTransform(s);
                if (i > 0)
                    skaters[size_t(i) - 1]->mNextItem = s;
            }
            int frame = 0;
            int64_t faces = 0;
            for (auto _ : state) {
                frame = (frame + 1) % kFrames;
                for (CSuper* s : skaters)
                    s->mFrame = int16_t(frame);
                env.BeginView();
                M3d_Render(skaters[0]);
                state.PauseTiming();
                faces = int64_t(ModelEnv::Polys().size());
                ModelEnv::EndView();
                state.ResumeTiming();
            }
            if (faces != int64_t(kSkaters) * kParts * 2)
                state.SkipWithError("not every face of every skater was drawn");
            state.counters["faces"] = double(faces);
        }
        for (CSuper* s : skaters)
            delete s;
    }
    env.Stop();
}
BENCHMARK(BM_SkaterDraw)
    ->ArgName("plain_tweened_packed")
    ->Arg(kPlain)
    ->Arg(kTweened)
    ->Arg(kPacked)
    ->Unit(benchmark::kMicrosecond);

} // namespace
