// Park theme harness: every input is a theme model file. It is loaded as the
// park loads its themes, and every model is prepared into a source record.
// Footprints stay small positive counts, every boundary face lies in its
// plane and points at a face of its own model, and freeing the records and
// the file gives every game-heap byte back.
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "base/mem.h"
#include "game/park/editorpieces2.h"
#include "game/park/genobjs.h"
#include "game/park/levelgen.h"
#include "render/pal.h"
#include "support.h"
#include "support/gameheap.h"
#include "world/spool.h"

namespace {

void CheckSource(const SSourceModel& s, const SModel* model, const uint8_t* fileEnd)
{
    FUZZ_CHECK(s.Model == model, "model not kept");
    FUZZ_CHECK(s.Width >= 1 && s.Width <= 60 && s.Depth >= 1 && s.Depth <= 60, "footprint %d x %d", s.Width, s.Depth);
    FUZZ_CHECK(s.Height >= 1 && s.Height <= 6 && s.RealHCell >= 0, "height %d, real %d", s.Height, s.RealHCell);
    FUZZ_CHECK((s.Flags & PIECE_RISER) || s.Height == 1, "a piece that is no riser is %d levels high", s.Height);
    FUZZ_CHECK(s.Rails != nullptr, "no rail set");
    const auto* first = reinterpret_cast<const uint8_t*>(model) + sizeof(SModel);
    int count = 0;
    for (const ModelFace* f = s.Faces; f; f = f->Next, count++) {
        FUZZ_CHECK(f->PointCount == 3 || f->PointCount == 4, "%d points", f->PointCount);
        FUZZ_CHECK(f->Kind < 4, "kind %d", f->Kind);
        const auto* face = reinterpret_cast<const uint8_t*>(f->SourceFace);
        FUZZ_CHECK(face >= first && face < fileEnd, "source face outside its model");
        // Every point lies within a unit of the plane of the first.
        for (int p = 1; p < f->PointCount; p++)
            FUZZ_CHECK(std::abs(f->Points[p].Depth - f->Points[0].Depth) <= 1, "point %d off the plane", p);
    }
    FUZZ_CHECK(count <= model->NumFaces, "%d boundary faces of %d faces", count, model->NumFaces);
    FUZZ_CHECK(!(s.Flags & PIECE_NOFACES) || count == 0, "an object has boundary faces");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Run run;
    static GameHeapScope heap{GameHeapScope::InCurrentFolder{}};
    static bool started = [] {
        FileIO_Init();
        Pal_Init();
        Spool_Init();
        return true;
    }();
    (void)started;
    if (size > 1 << 20)
        return 0;
    EditorPieces_SetTheme(0);
    fuzz::WriteFile("data/fuzz.psx", std::string(reinterpret_cast<const char*>(data), size));
    const int used0 = Used[0], used1 = Used[1];

    const int region = Spool_PSX("fuzz", 0, 0, SMALLHEAP);
    SpoolSync();
    std::vector<SSourceModel> sources;
    if (region >= 0 && Spool_FindRegion("fuzz") == region && PSXRegions[region].State == 1) {
        const SPSXRegion& r = PSXRegions[region];
        const int models = std::min(Spool_ModelCount(region), kMaxSourceModels);
        sources.resize(size_t(models));
        for (int i = 0; i < models; i++) {
            SModel* model = Spool_Model(region, i);
            FUZZ_CHECK(model != nullptr, "model %d missing", i);
            const bool room = GenObjs_PrepareSourceModel(&sources[size_t(i)], model, i);
            CheckSource(sources[size_t(i)], model, r.pFile + r.FileSize);
            if (!room)
                break;
        }
    }
    for (SSourceModel& s : sources)
        if (s.Rails)
            s.FreeRails();
    GenObjs_FreeFaceBlocks();
    Spool_ClearAll();
    Pal_RemoveUnusedPalettes();
    FUZZ_CHECK(Used[0] == used0 && Used[1] == used1, "game-heap bytes left behind");
    return 0;
}
