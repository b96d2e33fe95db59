// One frame's object step over 2000 bodies, half of them asleep beyond the
// suspension distance.
#include <benchmark/benchmark.h>

#include <vector>

#include "runtime/globals.h"
#include "game/init.h"
#include "world/objects/ob.h"
#include "world/skater/pelko.h"

namespace {

class Walker : public CBody {
public:
    void AI() override { mPos.vx += 1; }
};

void BM_ObjectStep(benchmark::State& state)
{
    Init_TakeGameBlock();
    Init_SetupHeaps(16);
    CPelko* skater = new CPelko;
    GSkater[0] = skater;
    std::vector<Walker*> bodies;
    for (int i = 0; i < 2000; i++) {
        Walker* w = new Walker;
        const int units = i % 2 ? 20000 + i : 100 + i;
        w->mPos.Set(units << 12, 0, (i % 7) << 12);
        w->mAIFrequency = uint8_t(i % 3);
        w->AttachTo(&BaddyList);
        bodies.push_back(w);
    }
    Ob_AI(&BaddyList); // the far half goes to sleep
    for (auto _ : state) {
        Ob_AI(&BaddyList);
        Ob_MaybeUnSuspendOrCull();
    }
    for (Walker* w : bodies) {
        w->DeleteFrom((w->mCBodyFlags & CBODY_SUSPENDED) ? &SuspendedList : &BaddyList);
        delete w;
    }
    delete skater;
    Ob_ResetForTest();
    GSkater[0] = nullptr;
    Init_ReleaseGameBlock();
}
BENCHMARK(BM_ObjectStep);

} // namespace
