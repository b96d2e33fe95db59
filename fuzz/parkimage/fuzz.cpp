// Park save image harness: every input is a park image. It is read straight
// into the map, then loaded again from a slot file. A refused image leaves
// the map and the gap table as they were; an accepted one leaves cells with
// counts 1..5 and pieces of the theme, and gap names that end inside their
// entry. Writing the loaded park, reading and writing again gives the same
// bytes. An accepted park is then played as the level start plays an edited
// park: the level generator loads its theme and builds it into the spool
// region "edit" with its node file, and the level's end releases both. No
// region, node file or game-heap byte is left behind.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "base/mem.h"
#include "game/park/editorpieces2.h"
#include "game/park/leveleditor.h"
#include "game/park/levelgen.h"
#include "render/pal.h"
#include "runtime/globals.h"
#include "support.h"
#include "support/gameheap.h"
#include "support/parktheme.h"
#include "world/objects/trig.h"
#include "world/spool.h"

namespace {

std::string Snapshot()
{
    return std::string(reinterpret_cast<const char*>(gParkMap.MapBlock), kParkMapBytes) +
           std::string(reinterpret_cast<const char*>(GapTable), sizeof(SGapEntry) * kGapEntries);
}

// An empty 24 by 24 park with one piece and one named gap.
void KnownPark()
{
    GridSizeIndex = 1;
    GridW = GridH = 24;
    GenerateThemeNumber = 0;
    for (int z = 0; z < GridH; z++)
        GridTab[z] = gParkMap.MapBlock + z * GridW;
    for (int i = 0; i < 900; i++) {
        SParkCell& c = gParkMap.MapBlock[i];
        for (int l = 0; l < kParkLevels; l++) {
            c.Piece[l] = -1;
            c.Rotation[l] = 0;
        }
        c.Count = 1;
    }
    std::memset(GapTable, 0, sizeof(SGapEntry) * kGapEntries);
    for (int i = 0; i < kGapEntries; i++)
        GapTable[i].State = 255;
    GapTable[0].State = 1;
    std::strcpy(GapTable[0].Name, "known");
}

void Adopt(const int* sizeAndTheme)
{
    GridSizeIndex = sizeAndTheme[0];
    GridW = kParkSizeTable[GridSizeIndex].W;
    GridH = kParkSizeTable[GridSizeIndex].H;
    GenerateThemeNumber = sizeAndTheme[1];
    for (int z = 0; z < GridH; z++)
        GridTab[z] = gParkMap.MapBlock + z * GridW;
}

void CheckLoaded(bool ok, const int* sizeAndTheme, const std::string& before)
{
    if (!ok) {
        FUZZ_CHECK(Snapshot() == before, "a refused image changed the park");
        FUZZ_CHECK(sizeAndTheme[0] == 1 && sizeAndTheme[1] == 0, "a refused image reported %d, %d", sizeAndTheme[0],
                   sizeAndTheme[1]);
        return;
    }
    FUZZ_CHECK(sizeAndTheme[0] >= 0 && sizeAndTheme[0] < kParkSizes, "size %d", sizeAndTheme[0]);
    FUZZ_CHECK(sizeAndTheme[1] >= 0 && sizeAndTheme[1] < kThemeCount, "theme %d", sizeAndTheme[1]);
    const int cells = kParkSizeTable[sizeAndTheme[0]].W * kParkSizeTable[sizeAndTheme[0]].H;
    for (int i = 0; i < cells; i++) {
        const SParkCell& c = gParkMap.MapBlock[i];
        FUZZ_CHECK(c.Count >= 1 && c.Count <= kParkLevels, "cell %d count %d", i, c.Count);
        for (int l = 0; l < kParkLevels; l++)
            FUZZ_CHECK(c.Piece[l] == -1 || EditorPieces_FindPiece(c.Piece[l], 0) >= 0, "cell %d piece %d", i,
                       c.Piece[l]);
    }
    for (int i = 0; i < kGapEntries; i++) {
        const SGapEntry& g = GapTable[i];
        FUZZ_CHECK(g.State == 255 || g.State == 1 || g.State == 2, "gap %d state %d", i, g.State);
        FUZZ_CHECK(g.State == 255 || std::memchr(g.Name, 0, sizeof g.Name), "gap %d name unterminated", i);
    }
}

bool AnyRegionLoaded()
{
    for (const SPSXRegion& r : PSXRegions)
        if (r.Name[0] != 0)
            return true;
    return false;
}

// The park in the map played: built with its theme into the region "edit"
// and its node file, as the level start builds an edited park, then
// released as the level's end releases it.
void PlayPark()
{
    PlayingEditedPark = 1;
    // The map holds the loaded park: the build must not start a fresh one.
    gParkMap.MapInitPending = false;
    LevelEditor_GenerateLevel();
    const int r = ParkLevelRegion;
    FUZZ_CHECK(r >= 0 && r < MAXPSXS && std::strcmp(PSXRegions[r].Name, "edit") == 0, "no park level built");
    FUZZ_CHECK(PSXRegions[r].State == 1 && Spool_ItemCount(r) == ParkItemCount && ParkModelCount <= ParkItemCount,
               "a park level of %d items, %d counted, %d models", Spool_ItemCount(r), ParkItemCount, ParkModelCount);
    // Each player's restart and the terminator at least.
    FUZZ_CHECK(Trig_NodeCount() >= 3, "a node file of %d nodes", Trig_NodeCount());
    LevelGen_ReleaseLevel(true);
    Trig_UnloadFile();
    PlayingEditedPark = 0;
    FUZZ_CHECK(ParkLevelRegion == -1 && !AnyRegionLoaded(), "a region left after the park's release");
}

std::string WriteImage()
{
    void* image = nullptr;
    const int length = LevelGen_WriteParkImage(&image);
    std::string b(static_cast<const char*>(image), size_t(length));
    Mem_Delete(image);
    return b;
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
        LevelEditor_AllocMap();
        // Every theme's files, with a wall file for every park size.
        for (int theme = 1; theme <= kThemeCount; theme++)
            for (int size = 0; size < kParkSizes; size++)
                fixture::WriteParkThemeTo(fuzz::WorkDir() / "data", theme, size);
        return true;
    }();
    (void)started;
    if (size > 1 << 16)
        return 0;
    EditorPieces_SetTheme(0);
    const int used0 = Used[0], used1 = Used[1];

    KnownPark();
    std::string before = Snapshot();
    int st[2] = {-1, -1};
    bool ok = LevelGen_ReadParkImage(data, int(size), st);
    CheckLoaded(ok, st, before);
    if (ok) {
        Adopt(st);
        const std::string first = WriteImage();
        int again[2] = {-1, -1};
        FUZZ_CHECK(LevelGen_ReadParkImage(first.data(), int(first.size()), again), "a written image was refused");
        FUZZ_CHECK(again[0] == st[0] && again[1] == st[1], "size and theme changed");
        FUZZ_CHECK(WriteImage() == first, "write, read, write differs");
        PlayPark();
    }

    KnownPark();
    before = Snapshot();
    fuzz::WriteFile("data/park0.prk", std::string(reinterpret_cast<const char*>(data), size));
    ok = LevelEditor_LoadParkSlot(0, st);
    CheckLoaded(ok, st, before);
    FUZZ_CHECK(Used[0] == used0 && Used[1] == used1, "game-heap bytes left behind");
    return 0;
}
