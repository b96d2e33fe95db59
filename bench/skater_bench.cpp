// One frame step of a skater (CPelko::AI) standing on the fixture floor: the
// ground probe, the alignment and wall tests of a skater on the ground, the
// collision move, the trigger pass and the rest of the frame around them.
// Built with the tests, whose fixture writers make the level.
#include <benchmark/benchmark.h>

#include "base/fileio.h"
#include "base/pad.h"
#include "objects/ob.h"
#include "render/pal.h"
#include "skater/pelko.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/skater_env.h"
#include "support/tempdir.h"
#include "world/spool.h"

namespace {

void BM_SkaterFrame(benchmark::State& state)
{
    TempDir dir;
    ResetScope reset;
    {
        GameHeapScope heap{dir};
        StartTestLog();
        FileIO_Init();
        Pal_Init();
        Spool_Init();
        if (LoadSkaterLevel(dir, "floor", SkaterFloorLevel()) < 0) {
            state.SkipWithError("the fixture level did not load");
        } else {
            CPelko* skater = new CPelko();
            skater->mpPad = &Pad[0];
            constexpr int U = 4096;
            const CVector stand(20 * U, -30 * U, -10 * U);
            for (auto _ : state) {
                // Standing still at the same place every frame.
                skater->mPos = skater->mOldPos = skater->mSafePos = stand;
                skater->mVel = CVector();
                skater->mPhysicsState = PHYSICS_ON_GROUND;
                skater->AI();
                benchmark::DoNotOptimize(skater->mGroundHeight);
            }
            delete skater;
            MechList = nullptr;
        }
        Spool_ClearAll();
        Spool_FreeSequencerList();
        Pal_Cleanup();
    }
}
BENCHMARK(BM_SkaterFrame)->Unit(benchmark::kMicrosecond);

} // namespace
