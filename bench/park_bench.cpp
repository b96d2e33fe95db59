// The park editor's cost per placement: one piece placed and removed again in
// a 30 by 30 park filled as far as the face budget allows, with what each
// edit brings (neighbours, hidden faces of the new pairs, the instance written);
// the level build of such a park; and one frame of the editor screen over it.
#include <benchmark/benchmark.h>

#include <vector>

#include "base/fileio.h"
#include "bench_game.h"
#include "bench_support.h"
#include "game/park/editorpieces2.h"
#include "game/park/faceremoval.h"
#include "game/park/genobjs.h"
#include "game/park/leveleditor.h"
#include "game/park/levelgen.h"
#include "render/db.h"
#include "render/pal.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/parkeditorfiles.h"
#include "support/parktheme.h"
#include "support/reset.h"
#include "support/tempdir.h"
#include "world/objects/trig.h"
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

// The level build of a full 30 by 30 park: ledges and rails on every piece the
// face budget allows, ten gaps; the park level, its rails joined and its node
// file written and installed.
void BM_GeneratePark(benchmark::State& state)
{
    Park park;
    CLevelGen* editor = park.gen;
    editor->InitMap(true);
    editor->FreeModels();
    for (int z = 0; z < GridH; z++)
        for (int x = 0; x < GridW; x++)
            if (GenObjs_FreeFaceCount() > 8)
                editor->PlacePiece(x, z, 0, 0, (x + z) % 3 == 0 ? fixture::kParkRailPiece : kCube);
    for (int g = 0; g < kGapEntries; g++) {
        const int entry = editor->AddGapEnd(2 * g, 0, 0, -1);
        editor->AddGapEnd(2 * g + 1, 0, 3, entry);
    }
    delete editor;
    park.gen = nullptr;
    for (auto _ : state) {
        state.PauseTiming();
        auto* gen = new CLevelGen(true);
        gen->LoadTheme("SkEd1");
        state.ResumeTiming();
        benchmark::DoNotOptimize(gen->GeneratePark(&ParkLevelRegion, true));
        gen->GenerateTriggers();
        state.PauseTiming();
        delete gen;
        Trig_UnloadFile();
        LevelGen_ReleaseLevel(true);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GeneratePark);

// One editor frame of a full 30 by 30 park, headless at 640 by 480, its depth
// sort complete: the sort step, the park drawn in two halves around the
// cursor, the panel and its meter, the update.
void BM_EditorFrame(benchmark::State& state)
{
    bench::TempFolder folder;
    fixture::WriteParkEditorFiles(folder.path() / "data");
    bench::StartGame(640, 480);
    Db_Init(40000, 1);
    // The map of an earlier run went with the heaps the game's start made again.
    LevelEditor_ParkMapResetForTest();
    LevelEditor_AllocMap();
    GridSizeIndex = 2;
    GridW = GridH = 30;
    {
        LevelEditor editor;
        editor.Open();
        for (int z = 0; z < GridH; z++)
            for (int x = 0; x < GridW; x++)
                if (GenObjs_FreeFaceCount() > 8)
                    editor.Gen->PlacePiece(x, z, 0, (x + z) & 3, kCube);
        editor.Regenerate(true);
        for (int i = 0; i < 200 && !editor.Gen->SortFinished(); i++) {
            editor.Draw();
            editor.Update();
        }
        for (auto _ : state) {
            editor.Draw();
            benchmark::DoNotOptimize(editor.Update());
        }
        state.counters["models"] = editor.Gen->SortListEnd;
    }
    bench::StopGame();
    plat::Display_ResetForTest();
}
BENCHMARK(BM_EditorFrame);

} // namespace
