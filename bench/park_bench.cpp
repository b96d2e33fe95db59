// The park editor's cost per placement: one piece placed and removed again in
// a 30 by 30 park filled as far as the face budget allows, with what each
// edit brings (neighbours, hidden faces of the new pairs, the instance written).
#include <benchmark/benchmark.h>

#include <vector>

#include "base/fileio.h"
#include "game/park/editorpieces2.h"
#include "game/park/faceremoval.h"
#include "game/park/genobjs.h"
#include "game/park/leveleditor.h"
#include "game/park/levelgen.h"
#include "render/pal.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/parktheme.h"
#include "support/reset.h"
#include "support/tempdir.h"
#include "world/spool.h"

namespace {

constexpr int kCube = 110; // a 1x1 piece of the fixture theme

struct Park {
    ResetScope reset;
    TempDir dir;
    GameHeapScope heap{dir};
    CLevelGen* gen = nullptr;

    Park()
    {
        StartTestLog();
        FileIO_Init();
        Pal_Init();
        Spool_Init();
        LevelEditor_AllocMap();
        EditorPieces_SetTheme(0);
        fixture::WriteParkTheme(dir, 1, 2);
        gen = new CLevelGen(false);
        GenerateThemeNumber = -1;
        gen->SetThemeAndSize(0, 2, true);
        for (int z = 0; z < GridH; z++)
            for (int x = 0; x < GridW; x++)
                if (GenObjs_FreeFaceCount() > 8)
                    gen->PlacePiece(x, z, 0, 0, kCube);
        Pass();
    }
    ~Park()
    {
        delete gen;
        Spool_ClearAll();
        Spool_FreeSequencerList();
        Pal_Cleanup();
    }
    // What the editor runs after an edit.
    void Pass()
    {
        gen->PurgeRemovedModels();
        gen->FindNeighbours();
        FaceRemoval_AllocPoints();
        for (EditorOutModel* m = gen->Placed; m; m = m->Next)
            GenObjs_RemoveHiddenFaces(m);
        FaceRemoval_FreePoints();
        for (EditorOutModel* m = gen->Placed; m; m = m->Next)
            m->State = 0;
    }
};

void BM_PlacePiece(benchmark::State& state)
{
    Park park;
    CLevelGen* gen = park.gen;
    // A cell in the middle of the filled rows.
    const int x = 10, z = 5;
    int minLevel = 0;
    gen->RemovePiece(x, z, &minLevel, true);
    park.Pass();
    std::vector<uint8_t> out(64 * 1024);
    for (auto _ : state) {
        gen->PlacePiece(x, z, 0, 0, kCube);
        park.Pass();
        EditorOutModel* m = gen->OutModelMap[z][x].Level[0];
        GenObjs_MeasureModel(m, false);
        benchmark::DoNotOptimize(GenObjs_WriteModel(m, out.data(), false));
        minLevel = 0;
        gen->RemovePiece(x, z, &minLevel, true);
        park.Pass();
    }
}
BENCHMARK(BM_PlacePiece);

} // namespace
