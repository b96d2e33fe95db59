// The skater editor's cost per change of a model variant: one rebuild of the
// custom skater (the chosen parts copied and stitched), the widening by
// weight, and the recolouring of its nine texparts from their HSV buffers.
#include <benchmark/benchmark.h>

#include "base/fileio.h"
#include "game/career.h"
#include "game/custom/customskater.h"
#include "render/pal.h"
#include "support/createfiles.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/tempdir.h"
#include "world/objects/ob.h"
#include "world/spool.h"
#include "world/spooler.h"

namespace {

// Sets up a custom skater from generated data files and times what one edit costs. Editor brings
// up the file, palette and spool systems, loads the animations, creates the composite region and
// applies the texture sets, all outside the timed loop. Each pass then rebuilds the skater,
// attaches it to body and recolours its texparts, in that order.
struct Editor {
    ResetScope reset;
    TempDir dir;
    // Members are destroyed in reverse order after the destructor body, so the heap scope ends
    // before the folder it was given is removed.
    GameHeapScope heap{dir};
    CustomSkater* custom = nullptr;
    CSuper* body = nullptr;

    Editor()
    {
        StartTestLog();
        FileIO_Init();
        Pal_Init();
        Spool_Init();
        SpoolManager_Create();
        fixture::WriteCreateData(dir.path() / "data", fixture::TexturedCreateSkater(), fixture::TexturedCretex());
        fixture::WriteTexturedPictures(dir.path() / "data");
        const int anims = Spool_LoadSkaterPSX("anims_fe", 0);
        CustomSkater_SetDefaults();
        // Set after CustomSkater_SetDefaults, which would otherwise be free to replace the choice.
        gCustomSkater.info[0].textureSetId[0] = 0;
        Career_GetCustomRecord(0)->Weight = 120;
        gCustomSkater.textureSets = new CreateTextureSetDatabase;
        custom = new CustomSkater;
        custom->LoadFromSlot(0);
        custom->CreateRegion(anims, 0, "rq7def", "anims_fe");
        const SCustomInfo& info = gCustomSkater.info[0];
        custom->ApplyTextureSet(CRETEX_HEAD, info.textureSetId[0], 0);
        custom->ApplyTorsoAndLegs(info.textureSetId[2], info.textureSetId[4], info.textureSetId[5], 0);
        custom->ApplyTextureSet(CRETEX_SHOES, info.textureSetId[6], 0);
        body = new CSuper;
    }
    ~Editor()
    {
        // The objects go before the spool manager, regions and palettes they were built on, and
        // the global texture set pointer is cleared so that nothing later follows it to freed
        // memory.
        delete body;
        delete custom;
        delete gCustomSkater.textureSets;
        gCustomSkater.textureSets = nullptr;
        SpoolManager_Delete();
        Spool_ClearAll();
        Pal_Cleanup();
    }
};

void BM_CustomSkaterRebuild(benchmark::State& state)
{
    Editor e;
    for (auto _ : state) {
        e.custom->Rebuild();
        CustomSkater_Attach(e.custom, e.body);
        for (int t = 0; t < kTexparts; t++)
            e.custom->AdjustColor(t, 7, 0, 0, 0);
        benchmark::DoNotOptimize(PSXRegions[e.custom->compositeRegion].pBuiltModels);
    }
}
BENCHMARK(BM_CustomSkaterRebuild);

} // namespace
