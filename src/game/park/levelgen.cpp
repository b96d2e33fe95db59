/*
 * Builds a skate park level in memory from a grid of pieces and a theme's model files, and keeps
 * that grid and its gaps up to date while a park is edited. GridTab holds the saved map; placed
 * instances, floor blocks and gap curtains are derived from it into linked lists and per-cell
 * lookup grids. GeneratePark then hides covered faces, measures everything, writes one level image
 * and hands it to the spooler as the region named "edit". A theme must be loaded first, and list
 * order fixes item numbers throughout. For play, the rails of the placed pieces are also moved
 * into the park and joined into longer strings.
 */
#include "game/park/levelgen.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/fileio.h"
#include "base/mem.h"
#include "base/pre.h"
#include "game/park/editorpieces2.h"
#include "game/park/faceremoval.h"
#include "platform/reset.h"
#include "render/pack.h"
#include "render/pal.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "runtime/matrix.h"
#include "runtime/sysexit.h"
#include "world/m3d.h"
#include "world/m3dzone.h"
#include "world/objects/ob.h"
#include "world/objects/trig.h"
#include "world/skater/rail.h"
#include "world/spool.h"

SLevelGenState gLevelGen;
// Both names are references into gLevelGen, so LevelGen_ResetForTest, which assigns a fresh state
// in place, resets them as well and leaves them bound.
int& ParkItemCount = gLevelGen.ParkItemCount;
int& ParkModelCount = gLevelGen.ParkModelCount;

namespace {

// A theme a park to play cannot be built from ends the program as a missing file does.
constexpr int kThemeExitCode = 1;
constexpr int kMaxThemeItems = 250;

// Footprint of a source turned by `rotation`: odd turns swap width and depth.
void Footprint(const SSourceModel& s, int rotation, int* w, int* d)
{
    // A piece 3 wide and 1 deep covers 1 by 3 cells at rotation 1 or 3, and 3 by 1 at 0 or 2. Edge
    // distances are not turned here; Settle picks those.
    const bool odd = rotation & 1;
    *w = odd ? s.Depth : s.Width;
    *d = odd ? s.Width : s.Depth;
}

// One grid: its row pointers and its cells in one zero-filled block.
template <class Cell>
Cell** NewGrid(int w, int h)
{
    // The block starts with h row pointers and the w * h cells follow. Freeing the row table
    // therefore frees the cells with it, which is why FreeGrids makes a single Editor_Delete call
    // per grid.
    auto* block = static_cast<uint8_t*>(Editor_New(unsigned(sizeof(Cell*) * h + sizeof(Cell) * w * h)));
    Cell** rows = reinterpret_cast<Cell**>(block);
    Cell* cells = reinterpret_cast<Cell*>(block + sizeof(Cell*) * h);
    for (int z = 0; z < h; z++)
        rows[z] = cells + z * w;
    return rows;
}

bool InPark(int x, int z) { return x >= 0 && z >= 0 && x < GridW && z < GridH; }

// Tells which of the two start pieces `piece` is, or -1. The test for piece >= 0 keeps an empty
// cell's -1 from matching a StartPiece entry that is itself negative.
int StartIndex(int piece)
{
    for (int i = 0; i < 2; i++)
        if (piece >= 0 && piece == gEditorPieces.StartPiece[i])
            return i;
    return -1;
}

// Loads one level file and waits; the region, or -1 when it is missing or
// the loader refused it. A park generated for play has no floor without it:
// then the game stops.
int LoadFile(const char* name, int heap, bool forPlay)
{
    // The wait has to come before the checks, since the region's state is read right after it. The
    // region must be found again under its own name and be in state 1, so an index whose load was
    // refused is not handed on.
    const int region = Spool_PSX(name, 0, 0, heap);
    SpoolSync();
    if (region < 0 || Spool_FindRegion(name) != region || PSXRegions[region].State != 1) {
        DEBUG_printf("theme file %s could not be loaded\n", name);
        if (forPlay)
            Spool_StopOnLevelFile(name);
        return -1;
    }
    return region;
}

// The park a player is to play has nothing to be built from: the game stops
// over the theme file the generator refused.
[[noreturn]] void StopOnTheme(const char* name, const char* why)
{
    const std::string file = std::string(name) + ".psx";
    const std::string reason = std::string("the park theme was refused (") + why + ")";
    Sys_Fatal(kThemeExitCode, reason.c_str(), FileIO_HostPath(file.c_str()).c_str());
}

} // namespace

void* CLevelGen::operator new(std::size_t size) { return Editor_New(unsigned(size)); }
void CLevelGen::operator delete(void* p) { Editor_Delete(p); }

// The grids are sized from the current GridW and GridH, so the park size has to be set beforehand
// or changed later through SetSize or SetThemeAndSize, which allocate them anew.
CLevelGen::CLevelGen(bool forPlay) : ForPlay(forPlay)
{
    GenObjs_ResetFaceBlocks(true);
    AllocGrids();
    M3d_SetFog(0, 6000, 2048);
    GenObjs_InitThemeShading();
}

// UnloadTheme already empties the model, floor and gap lists, so the three calls after it find
// nothing left in them. The grids go after the models because FreeModels clears OutModelMap cell
// by cell.
CLevelGen::~CLevelGen()
{
    UnloadTheme();
    FreeModels();
    FreeFloorModels();
    FreeGapPieces();
    FreeGrids();
    // The joined rails too: a played park's build deletes its generator once
    // the node file is written from them.
    WorldRails.Clear();
    // The face records go with the generator that set them up.
    GenObjs_FreeShadeTables();
}

// Allocates the three per-cell tables for the current size: floor piece ids, placed instances and
// floor instances. A grid that already exists is reported and kept, so FreeGrids must run before
// the size changes.
void CLevelGen::AllocGrids()
{
    ASSERT_HERE(FloorTab == nullptr, "FloorTab already allocated");
    if (!FloorTab)
        FloorTab = NewGrid<SParkCell>(GridW, GridH);
    ASSERT_HERE(OutModelMap == nullptr, "OutModelMap already allocated");
    if (!OutModelMap)
        OutModelMap = NewGrid<SModelSlots>(GridW, GridH);
    ASSERT_HERE(FloorModelMap == nullptr, "FloorModelMap already allocated");
    if (!FloorModelMap)
        FloorModelMap = NewGrid<SModelSlots>(GridW, GridH);
}

void CLevelGen::FreeGrids()
{
    ASSERT_HERE(FloorTab != nullptr, "FloorTab not allocated");
    ASSERT_HERE(OutModelMap != nullptr, "OutModelMap not allocated");
    ASSERT_HERE(FloorModelMap != nullptr, "FloorModelMap not allocated");
    Editor_Delete(FloorTab);
    Editor_Delete(OutModelMap);
    Editor_Delete(FloorModelMap);
    FloorTab = nullptr;
    OutModelMap = nullptr;
    FloorModelMap = nullptr;
}

// An index out of range changes nothing. The models and grids are released while GridW and GridH
// still describe them, because FreeModels walks OutModelMap by those numbers; only then does the
// new size take effect, and the map is wiped.
void CLevelGen::SetSize(int sizeIndex)
{
    if (sizeIndex < 0 || sizeIndex >= kParkSizes)
        return;
    FreeModels();
    FreeGrids();
    GridSizeIndex = sizeIndex;
    GridW = kParkSizeTable[sizeIndex].W;
    GridH = kParkSizeTable[sizeIndex].H;
    AllocGrids();
    InitMap(true);
}

// Lays the fixed map block out for the current size and, with `clear`, empties cells and gaps.
// Without `clear` the cell contents stay where they are in the block.
void CLevelGen::InitMap(bool clear)
{
    SParkMapState& m = gParkMap;
    ASSERT_HERE(m.MapBlock != nullptr && m.GridTab != nullptr, "level map memory has not been allocated");
    ASSERT_HERE(m.GapTable != nullptr, "gap table has not been allocated");
    if (!m.MapBlock || !m.GridTab || !m.GapTable)
        return;
    // Rows are packed without padding at the current width: with GridW 20, row 2 starts at cell
    // 40. The row pointers must be set again whenever the width changes.
    for (int z = 0; z < GridH; z++)
        m.GridTab[z] = m.MapBlock + z * GridW;
    m.CellSize = kParkCellSize;
    m.LevelHeight = kParkLevelHeight;
    if (clear) {
        for (int i = 0; i < GridW * GridH; i++) {
            SParkCell& c = m.MapBlock[i];
            std::fill(std::begin(c.Piece), std::end(c.Piece), int16_t(-1));
            std::fill(std::begin(c.Rotation), std::end(c.Rotation), uint8_t(0));
            // Count is the number of levels the cell's column has. One level means bare ground,
            // for which BuildFloorTab puts down a single filler block at level 0.
            c.Count = 1;
        }
        for (int i = 0; i < kGapEntries; i++) {
            SGapEntry& g = m.GapTable[i];
            // State 255 marks a free entry, 2 a gap whose second end is still to be chosen, and 1
            // a finished gap.
            g.State = 255;
            std::snprintf(g.Name, sizeof g.Name, "Gap %d", i + 1);
            g.Score = 1000;
        }
    }
    // The generated level is forgotten, not released.
    ParkLevelRegion = -1;
}

// ---------------------------------------------------------------------------
// Instances on the grid.

// Cell, level, footprint, rotation and world position of a new instance.
void CLevelGen::Settle(EditorOutModel* m, int x, int z, int level, int rotation, int w, int d)
{
    const SSourceModel& s = *m->Source;
    m->Width = int8_t(w);
    m->Depth = int8_t(d);
    m->Height = s.Height;
    // After a quarter turn another side of the source faces each axis, so these tables pick which
    // of its four edge distances applies. Rotation 1, for example, takes Edge[2] for x and Edge[1]
    // for z.
    static constexpr int kEdgeX[4] = {0, 2, 1, 3}, kEdgeZ[4] = {2, 1, 3, 0};
    const int r = rotation & 3;
    // The middle of the grid lies at world x and z 0. With GridW 20, column 0 starts 10 cells to
    // the negative side, and map rows run towards smaller world z, which is why z is subtracted
    // from GridH / 2.
    m->Pos[0] = int16_t((x - GridW / 2) * kParkCellSize + s.Edge[kEdgeX[r]]);
    // Up is negative y, so level 2 lies at minus two level heights.
    m->Pos[1] = int16_t(-level * kParkLevelHeight);
    m->Pos[2] = int16_t((GridH / 2 - z) * kParkCellSize - s.Edge[kEdgeZ[r]]);
    m->X = uint8_t(x);
    m->Level = uint8_t(level);
    m->Z = uint8_t(z);
    m->Rotation = uint8_t(r);
}

// Tells whether a piece can stand here without changing anything: the theme must have its model,
// its turned footprint and height must lie in the park, its cells must be free, and enough face
// records must be left. PlacePiece relies on this check before it touches the old start point.
bool CLevelGen::Fits(int x, int z, int level, int rotation, int piece)
{
    if (piece < 0 || piece >= SourceCount || !Sources[piece].Model) {
        DEBUG_printf("piece %d has no model in the theme\n", piece);
        return false;
    }
    SSourceModel& s = Sources[piece];
    int w, d;
    Footprint(s, rotation, &w, &d);
    const int h = s.Height;
    // The end of the footprint may equal the grid size: in a park 20 wide, a piece 3 wide fits at
    // x 17, covering 17 to 19, but not at x 18. The same holds for height against kParkLevels.
    const bool inside =
        OutModelMap && InPark(x, z) && x + w <= GridW && z + d <= GridH && level >= 0 && level + h <= kParkLevels;
    ASSERT_HERE(inside, "out of bounds!");
    if (!inside)
        return false;
    for (int zz = z; zz < z + d; zz++)
        for (int xx = x; xx < x + w; xx++)
            for (int l = level; l < level + h; l++)
                if (OutModelMap[zz][xx].Level[l]) {
                    ASSERT_HERE(false, "overlapping models at (%d,%d,%d)", xx, zz, l);
                    return false;
                }
    // Face records come from one shared budget of kFaceRecords, so a piece can be refused for lack
    // of them although its cells are free.
    const int needed = s.FaceCount();
    if (needed > kFaceRecords - gGenObjs.FacesUsed) {
        DEBUG_printf("out of faces: piece %d needs %d face records\n", piece, needed);
        return false;
    }
    return true;
}

// Creates the instance and enters it in OutModelMap at each cell and level it covers, so a lookup
// anywhere on the piece finds the same object. The map in GridTab is not written here, which lets
// CreateModels use this method while reading that map.
EditorOutModel* CLevelGen::EnterModel(int x, int z, int level, int rotation, int piece)
{
    if (!Fits(x, z, level, rotation, piece))
        return nullptr;
    SSourceModel& s = Sources[piece];
    int w, d;
    Footprint(s, rotation, &w, &d);
    const int h = s.Height;
    auto* m = new EditorOutModel(&s);
    Settle(m, x, z, level, rotation, w, d);
    for (int zz = z; zz < z + d; zz++)
        for (int xx = x; xx < x + w; xx++)
            for (int l = level; l < level + h; l++)
                OutModelMap[zz][xx].Level[l] = m;
    // New instances go to the end of the list. Their position there becomes the item number in
    // GeneratePark and the ModelOrdinal of their rails in CreateRails, so the order must not be
    // changed between those steps.
    EditorOutModel** tail = &Placed;
    while (*tail)
        tail = &(*tail)->Next;
    *tail = m;
    return m;
}

// Notes where a player starts when the piece is a start piece, and does nothing for others. The
// facing is one quarter turn behind the piece: rotation 0 is stored as 3, rotation 1 as 0.
void CLevelGen::RecordStart(int x, int z, int level, int rotation, int piece)
{
    const int i = StartIndex(piece);
    if (i >= 0)
        StartPoints[i] = {1, x, z, level, (rotation - 1) & 3};
}

// Puts a piece into both the map and the instance list. The fit is checked before an old start
// point is taken away, so a refused start piece leaves the earlier one standing.
bool CLevelGen::PlacePiece(int x, int z, int level, int rotation, int piece)
{
    if (!GridTab || !Fits(x, z, level, rotation, piece))
        return false;
    const int start = StartIndex(piece);
    const SStartPoint old = start >= 0 ? StartPoints[start] : SStartPoint{};
    if (old.Used) // one start point per player: placing a new one moves it
        RemovePiece(old.X, old.Z, nullptr, true);
    EditorOutModel* m = EnterModel(x, z, level, rotation, piece);
    if (!m)
        return false;
    // Only the anchor cell, the one with the lowest x and z, records the id. The other covered
    // cells are known through OutModelMap, and CreateModels rebuilds the whole footprint from this
    // one entry.
    GridTab[z][x].Piece[level] = int16_t(piece);
    GridTab[z][x].Rotation[level] = uint8_t(rotation & 3);
    RecordStart(x, z, level, rotation, piece);
    return true;
}

// Takes away the topmost instance over a cell, whichever part of it covers that cell. `minLevel`
// gives the lowest base level that may be removed and receives the base level found. Risers go
// only with `allowRiser`, and not while something stands on them.
bool CLevelGen::RemovePiece(int x, int z, int* minLevel, bool allowRiser)
{
    ASSERT_HERE(InPark(x, z), "invalid z index into GridTab");
    if (!InPark(x, z) || !OutModelMap || !GridTab)
        return false;
    EditorOutModel* m = nullptr;
    for (int l = kParkLevels - 1; l >= 0 && !m; l--)
        m = OutModelMap[z][x].Level[l];
    if (!m)
        return false;
    const int b = m->Level;
    if (b < (minLevel ? *minLevel : 0))
        return false;
    const bool riser = m->Source->Flags & PIECE_RISER;
    if (riser && !allowRiser)
        return false;
    if (minLevel)
        *minLevel = b;
    const int x0 = m->X, z0 = m->Z, w = m->Width, d = m->Depth, h = m->Height;
    // The level directly above the riser is checked over its whole footprint, as a piece may rest
    // on a single corner of it.
    if (riser && b + h < kParkLevels)
        for (int zz = z0; zz < z0 + d; zz++)
            for (int xx = x0; xx < x0 + w; xx++)
                if (OutModelMap[zz][xx].Level[b + h])
                    return false; // nothing may be left floating
    for (int zz = z0; zz < z0 + d; zz++)
        for (int xx = x0; xx < x0 + w; xx++)
            for (int l = b; l < b + h && l < kParkLevels; l++) {
                EditorOutModel*& slot = OutModelMap[zz][xx].Level[l];
                if (!slot)
                    continue;
                // The instance is only marked here and deleted later by PurgeRemovedModels. That
                // keeps it in the Placed list for now and lets the code below still read its
                // source.
                slot->Dead = 1;
                slot = nullptr;
                GridTab[zz][xx].Piece[l] = -1;
                // The column ends at the level the piece stood on. After a piece based at level 2
                // goes, Count is 3, so BuildFloorTab offers a filler block at level 2 again.
                GridTab[zz][xx].Count = uint8_t(b + 1);
            }
    // The neighbours see faces the piece hid: compare them all again.
    for (int zz = std::max(z0 - 1, 0); zz < std::min(z0 + d + 1, GridH); zz++)
        for (int xx = std::max(x0 - 1, 0); xx < std::min(x0 + w + 1, GridW); xx++)
            for (EditorOutModel* n : OutModelMap[zz][xx].Level)
                if (n) {
                    // PurgeRemovedModels acts on FaceReset and restores the faces; GeneratePark
                    // sets State back to 0 once hidden faces have been worked out anew.
                    n->State = 2;
                    n->FaceReset = 1;
                }
    const int start = StartIndex(m->Source->PieceId);
    if (start >= 0)
        StartPoints[start].Used = 0;
    // Gaps are stored by the anchor cell and base level of their piece, so those are passed rather
    // than the cell the caller pointed at.
    RemoveGapsAt(x0, b, z0);
    return true;
}

// Throws away the instances and makes them again from GridTab, in order of row, column and level.
// A piece that does not fit is left out, but its map entry stays.
void CLevelGen::CreateModels()
{
    FreeModels();
    if (!GridTab)
        return;
    for (int z = 0; z < GridH; z++)
        for (int x = 0; x < GridW; x++)
            for (int a = 0; a < kParkLevels; a++) {
                const SParkCell& c = GridTab[z][x];
                // Levels at or above the cell's Count are ignored even when Piece still holds an
                // id there.
                if (a >= c.Count || c.Piece[a] == -1)
                    continue;
                if (EnterModel(x, z, a, c.Rotation[a], c.Piece[a]))
                    RecordStart(x, z, a, c.Rotation[a], c.Piece[a]);
            }
}

// Deletes the placed instances, clears their lookup grid and forgets both start points. GridTab is
// untouched, so CreateModels can bring them back.
void CLevelGen::FreeModels()
{
    while (Placed) {
        EditorOutModel* next = Placed->Next;
        // Gap pieces point at the instance they hang on, and this clears those pointers before it
        // is deleted.
        ForgetGapModel(Placed);
        delete Placed;
        Placed = next;
    }
    if (OutModelMap)
        for (int z = 0; z < GridH; z++)
            for (int x = 0; x < GridW; x++)
                OutModelMap[z][x] = {};
    StartPoints[0].Used = 0;
    StartPoints[1].Used = 0;
}

// Deletes the instances RemovePiece marked and restores the faces of their former neighbours. It
// has to run before hidden faces are worked out again, which starts from complete models.
void CLevelGen::PurgeRemovedModels()
{
    EditorOutModel** link = &Placed;
    while (*link) {
        EditorOutModel* m = *link;
        // `link` is the pointer that leads to the current instance. After an unlink it already
        // leads to the next one, so it must not be advanced; this also handles a dead first or
        // last entry.
        if (m->Dead) {
            *link = m->Next;
            ForgetGapModel(m);
            delete m;
            continue;
        }
        if (m->FaceReset) {
            m->ResetFaces();
            m->FaceReset = 0;
        }
        link = &m->Next;
    }
}

// ---------------------------------------------------------------------------
// Themes.

bool CLevelGen::LoadTheme(const char* name)
{
    // Set for the length of the load and cleared again at the end, on success and on an ordinary
    // failure alike.
    if (ForPlay)
        gLevelGen.BuildingForPlay = true;
    UnloadTheme();
    GenObjs_ResetFaceBlocks(false);
    ASSERT_HERE(ThemeRegion < 0, "source PSX already loaded");

    char file[16];
    std::snprintf(file, sizeof file, "%s_L", name);
    // The three level files load one after the other, and a failure skips the ones after it. Each
    // name is stored only once its file is in, because UnloadTheme clears the regions by these
    // names.
    LRegion = LoadFile(file, BIGHEAP, ForPlay);
    if (LRegion >= 0)
        std::snprintf(LName, sizeof LName, "%s", file);
    // The wall file depends on the park size: size index 0 takes the name ending in _W1.
    // GridSizeIndex must therefore be set before a theme is loaded.
    std::snprintf(file, sizeof file, "%s_W%d", name, GridSizeIndex + 1);
    WallRegion = LRegion >= 0 ? LoadFile(file, SMALLHEAP, ForPlay) : -1;
    if (WallRegion >= 0)
        std::snprintf(WallName, sizeof WallName, "%s", file);
    ThemeRegion = WallRegion >= 0 ? LoadFile(name, SMALLHEAP, ForPlay) : -1;
    bool ok = ThemeRegion >= 0;
    const char* fault = nullptr;
    if (ok)
        std::snprintf(ThemeName, sizeof ThemeName, "%s", name);

    if (ok) {
        const int items = Spool_ItemCount(ThemeRegion);
        const int models = Spool_ModelCount(ThemeRegion);
        ASSERT_HERE(items <= kMaxThemeItems, "too many items");
        ASSERT_HERE(models <= kMaxSourceModels, "too many source models");
        ok = items <= kMaxThemeItems && models <= kMaxSourceModels;
        if (!ok)
            fault = "too many items or models";
        // Every piece of the table needs its model.
        for (int row = 0; ok && row < kPieceRows; row++) {
            // A theme number out of range reads column 0 of the piece table. GenerateThemeNumber
            // has to name the new theme by now, or the ids of another theme would be checked
            // against these models.
            const int id =
                PieceMap[row]
                    .Id[GenerateThemeNumber >= 0 && GenerateThemeNumber < kThemeCount ? GenerateThemeNumber : 0];
            if (id >= models) {
                DEBUG_printf("theme %s has no model for piece %d\n", name, id);
                ok = false;
                fault = "a piece has no model";
            }
        }
        if (ok) {
            SourceCount = models;
            const CItem* list = PSXRegions[ThemeRegion].pItems;
            for (int i = 0; i < items && list; i++) {
                // Item positions carry 12 fractional bits, so 8192 becomes 2. LoadThemeRails
                // subtracts these whole units to make rail points relative to their model.
                Sources[i].ItemPos[0] = list[i].mPos.vx >> 12;
                Sources[i].ItemPos[1] = list[i].mPos.vy >> 12;
                Sources[i].ItemPos[2] = list[i].mPos.vz >> 12;
            }
            for (int i = 0; i < models && ok; i++) {
                // Stops at the first model whose boundary faces no longer fit. The models before
                // it are already prepared by then, and UnloadTheme below releases them.
                ok = GenObjs_PrepareSourceModel(&Sources[i], Spool_Model(ThemeRegion, i), i);
                if (!ok) {
                    DEBUG_printf("theme %s has more boundary faces than the park can hold\n", name);
                    fault = "more boundary faces than the park can hold";
                }
            }
        }
    }
    if (ok) {
        // Rails come last because LoadThemeRails needs SourceCount, the item positions and the
        // theme region's checksums, all filled in above.
        std::snprintf(file, sizeof file, "%s_T", name);
        LoadThemeRails(file);
        themeReady = true;
    } else {
        DEBUG_printf("theme %s not loaded\n", name);
        // For play, a refused theme ends the program here and does not return. In the editor the
        // partly loaded theme is released and the caller gets false.
        if (ForPlay && fault != nullptr)
            StopOnTheme(name, fault);
        UnloadTheme();
    }
    gLevelGen.BuildingForPlay = false;
    return ok;
}

// Drops only the theme's own model file. GeneratePark does this for play once the models are
// copied into the level image; the sources, with their rails, stay for CreateRails.
void CLevelGen::UnloadThemeModels()
{
    if (ThemeRegion >= 0 && ThemeName[0])
        Spool_ClearRegionByName(ThemeName);
    ThemeRegion = -1;
    ThemeName[0] = 0;
}

// Releases everything a theme brought in. Instances, floors and gap pieces go first because they
// refer to the sources and face blocks freed after them. Calling it with no theme loaded is
// allowed, as LoadTheme does at its start.
void CLevelGen::UnloadTheme()
{
    FreeModels();
    FreeFloorModels();
    FreeGapPieces();
    GenObjs_FreeFaceBlocks();
    for (SSourceModel& s : Sources) {
        if (s.Rails)
            s.FreeRails();
        s = {};
    }
    SourceCount = 0;
    themeReady = false;
    UnloadThemeModels();
    if (WallRegion >= 0)
        Spool_ClearRegionByName(WallName);
    if (LRegion >= 0)
        Spool_ClearRegionByName(LName);
    WallRegion = LRegion = -1;
    WallName[0] = LName[0] = 0;
    // Textures and palettes are swept after the regions are cleared, so that those used by nothing
    // else can go, and the texture space is packed together last.
    Spool_RemoveUnusedTextures();
    Pal_RemoveUnusedPalettes();
    Pack_DefragmentFully();
}

// Checks the four files of a theme and size without loading a region, and returns the first fault,
// or an empty result whose What is null. Theme 0 with size index 1 looks for SkEd1_L, SkEd1_W2,
// SkEd1 and SkEd1_T.
SThemeFileFault LevelGen_CheckThemeFiles(int theme, int sizeIndex)
{
    char base[16];
    std::snprintf(base, sizeof base, "SkEd%d", theme + 1);
    char names[4][40];
    std::snprintf(names[0], sizeof names[0], "%s_L", base);
    std::snprintf(names[1], sizeof names[1], "%s_W%d", base, sizeIndex + 1);
    std::snprintf(names[2], sizeof names[2], "%s", base);
    std::snprintf(names[3], sizeof names[3], "%s_T", base);
    // The file channel is the spooler's while it loads.
    SpoolSync();
    for (int i = 0; i < 4; i++) {
        const bool level = i < 3;
        const std::string file = std::string(names[i]) + (level ? ".psx" : ".trg");
        // Looked for first: the channel's open asserts over a missing file.
        int packed = 0;
        // A file counts as present when it exists on its own or inside a pack held by the PRE
        // manager.
        if (!FileIO_Exists(file.c_str()) && !(gPREManager && gPREManager->FindFile(file.c_str(), &packed)))
            return {"missing", file, FileIO_HostPath(file.c_str())};
        const int size = FileIO_Open(file.c_str());
        bool ok = size > 0;
        if (ok && level) {
            // The buffer is made of 32-bit words so the level checker can read it aligned. The
            // size is rounded up: a file of 10 bytes gets 3 words.
            std::vector<uint32_t> bytes((size_t(size) + 3) / 4);
            FileIO_Load(bytes.data());
            FileIO_Sync();
            ok = Spool_CheckPSX(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(size), names[i]);
        } else {
            // A trigger file is opened only for its size. Closing here also covers an open that
            // gave no bytes, so the file channel is released on this path too.
            FileIO_Close();
        }
        if (!ok)
            return {"refused", file, FileIO_HostPath(file.c_str())};
    }
    return {};
}

// Changes the theme, the size or both; -1, or a value out of range, means keep the current one.
// Returns whether the wanted theme is in use: false is also the answer when the old theme had to
// be brought back, and `fault` then names the file.
bool CLevelGen::SetThemeAndSize(int theme, int sizeIndex, bool clear, SThemeFileFault* fault)
{
    if (theme >= kThemeCount || theme < -1)
        theme = -1;
    if (sizeIndex >= kParkSizes || sizeIndex < -1)
        sizeIndex = -1;
    const bool themeChanges = theme != -1 && theme != GenerateThemeNumber;
    const bool sizeChanges = sizeIndex != -1 && sizeIndex != GridSizeIndex;
    // The park's models, the sort list and the cursor name the loaded
    // theme's models: it stays until the theme that replaces it can load.
    const bool hadTheme = themeReady;
    if ((themeChanges || sizeChanges) && hadTheme) {
        const SThemeFileFault f = LevelGen_CheckThemeFiles(themeChanges ? theme : GenerateThemeNumber,
                                                           sizeChanges ? sizeIndex : GridSizeIndex);
        if (f.What) {
            DEBUG_printf("theme SkEd%d not loaded: %s is %s; the park keeps its theme\n",
                         (themeChanges ? theme : GenerateThemeNumber) + 1, f.File.c_str(), f.What);
            if (fault)
                *fault = f;
            return false;
        }
    }
    if (!PlayingEditedPark)
        LevelGen_ReleaseLevel(false);
    // The instances hold face records of the buffer freed below: they go
    // first even while the edited park is being played.
    FreeModels();
    FreeFloorModels();
    FreeGapPieces();
    // Both paths below call GenObjs_InitThemeShading, so the tables of the previous setup are
    // released first.
    GenObjs_FreeShadeTables();
    if (!themeChanges && !sizeChanges) {
        GenObjs_InitThemeShading();
        InitMap(clear);
        return themeReady;
    }
    FreeGrids();
    // Kept for the way back, since both numbers are overwritten before the load that needs them is
    // tried.
    const int oldTheme = GenerateThemeNumber, oldSize = GridSizeIndex;
    // The index, width and height have to change together, because the grids, the map rows and the
    // wall file name are all derived from them.
    auto takeSize = [](int size) {
        GridSizeIndex = size;
        GridW = kParkSizeTable[size].W;
        GridH = kParkSizeTable[size].H;
    };
    if (sizeIndex != -1)
        takeSize(sizeIndex);
    DEBUG_printf("\nLoading up models, please wait...\n");
    if (theme != -1)
        GenerateThemeNumber = theme;
    char name[16];
    std::snprintf(name, sizeof name, "SkEd%d", GenerateThemeNumber + 1);
    const bool loaded = LoadTheme(name);
    bool keep = false;
    if (!loaded) {
        // Asks the file check for a more exact reason. When the files themselves pass, the theme
        // was refused for its contents, and the model file is named instead.
        SThemeFileFault f = LevelGen_CheckThemeFiles(GenerateThemeNumber, GridSizeIndex);
        if (!f.What) {
            const std::string file = std::string(name) + ".psx";
            f = {"refused", file, FileIO_HostPath(file.c_str())};
        }
        if (fault)
            *fault = f;
        // Refused past the file check (its counts, its faces): the theme
        // before comes back with its size, and the map is kept.
        if (hadTheme) {
            DEBUG_printf("theme %s not loaded: theme SkEd%d comes back\n", name, oldTheme + 1);
            GenerateThemeNumber = oldTheme;
            takeSize(oldSize);
            std::snprintf(name, sizeof name, "SkEd%d", GenerateThemeNumber + 1);
            keep = LoadTheme(name);
        }
    }
    GenObjs_InitThemeShading();
    AllocGrids();
    // The grids are allocated only now, when the final size is known. If the old theme came back,
    // the map is kept even though the caller asked for a clear.
    InitMap(clear && !keep);
    LevelGen_RethemeMap(GenerateThemeNumber);
    return loaded;
}

// Renumbers the pieces in the map for another theme. Levels at or above a cell's Count are left
// alone, as are empty ones.
void LevelGen_RethemeMap(int theme)
{
    if (!GridTab)
        return;
    auto each = [](auto fn) {
        for (int z = 0; z < GridH; z++)
            for (int x = 0; x < GridW; x++) {
                SParkCell& c = GridTab[z][x];
                for (int a = 0; a < std::min<int>(c.Count, kParkLevels); a++)
                    if (c.Piece[a] != -1)
                        c.Piece[a] = int16_t(fn(c.Piece[a]));
            }
    };
    // The order matters: ids are taken out of the old numbering while its table is still set, the
    // table is switched, and then they are brought into the new one.
    each(TranslatePieceOut);
    EditorPieces_SetTheme(theme);
    each(TranslatePieceIn);
}

void LevelGen_ResetForTest() { gLevelGen = {}; }
CORVEL_RESET("levelgen", 566, LevelGen_ResetForTest)

// ---------------------------------------------------------------------------
// Floor fill.

void CLevelGen::BuildFloorTab()
{
    if (!FloorTab || !GridTab)
        return;
    // Row 0 of the fillers is the block for one cell, row 1 covers two cells and row 2 a square of
    // two by two, each with an id per level.
    const auto& fill = gEditorPieces.Fillers;
    for (int z = 0; z < GridH; z++)
        for (int x = 0; x < GridW; x++) {
            SParkCell& f = FloorTab[z][x];
            for (int a = 0; a < kParkLevels; a++) {
                // A cell with Count 3 starts with blocks at levels 0, 1 and 2 and nothing above.
                // The passes below take out or merge some of them.
                f.Piece[a] = a < GridTab[z][x].Count ? fill[0][a] : int16_t(-1);
                f.Rotation[a] = 0;
            }
        }
    // Pieces take out the blocks they stand in or replace.
    for (int a = 0; a < kParkLevels; a++)
        for (int z = 0; z < GridH; z++)
            for (int x = 0; x < GridW; x++) {
                const SParkCell& c = GridTab[z][x];
                const int p = c.Piece[a];
                if (a >= c.Count || p == -1 || p < 0 || p >= SourceCount)
                    continue;
                const SSourceModel& s = Sources[p];
                int w, d;
                Footprint(s, c.Rotation[a], &w, &d);
                const int h = s.Height;
                const bool rows = z + d <= GridH;
                ASSERT_HERE(rows, "incorrect z index into FloorTab");
                if (!rows)
                    continue;
                for (int zz = z; zz < z + d; zz++)
                    for (int xx = x; xx < x + w && xx < GridW; xx++) {
                        SParkCell& f = FloorTab[zz][xx];
                        // A riser brings its own body, so the blocks inside it go. At ground level
                        // the block at level 0 stays: a riser 2 high there clears level 1 only,
                        // while at level 1 it clears levels 1 and 2.
                        if (s.Flags & PIECE_RISER)
                            for (int m = a == 0 ? 1 : 0; m < h && a + m < kParkLevels; m++)
                                f.Piece[a + m] = -1;
                        if (s.Flags & PIECE_REPLACESFLOOR)
                            f.Piece[a] = -1;
                        // For play a raised floor under a covering piece is left out for good. In
                        // the editor its block stays, and MarkCoveredFloors hides the model
                        // instead, so it can be shown again when the piece moves.
                        if ((s.Flags & PIECE_COVERSFLOOR) && ForPlay && a > 0)
                            f.Piece[a] = -1;
                    }
            }
    // Neighbouring blocks merge: raised levels only for play.
    const int levels = ForPlay ? kParkLevels : 1;
    for (int a = 0; a < levels; a++) {
        const int16_t one = fill[0][a];
        if (one == -1)
            continue;
        // Squares are tried at even rows and columns only. In a park 5 cells wide, columns 0 to 3
        // can form squares, and column 4 is left to the pair pass below.
        for (int r = 0; r + 1 < GridH; r += 2)
            for (int c = 0; c + 1 < GridW; c += 2)
                if (FloorTab[r][c].Piece[a] == one && FloorTab[r][c + 1].Piece[a] == one &&
                    FloorTab[r + 1][c].Piece[a] == one && FloorTab[r + 1][c + 1].Piece[a] == one) {
                    FloorTab[r][c].Piece[a] = fill[2][a];
                    FloorTab[r][c + 1].Piece[a] = -1;
                    FloorTab[r + 1][c].Piece[a] = -1;
                    FloorTab[r + 1][c + 1].Piece[a] = -1;
                }
        for (int r = 0; r < GridH; r++)
            for (int c = 0; c < GridW; c++) {
                SParkCell& f = FloorTab[r][c];
                if (f.Piece[a] != one)
                    continue;
                // Left-over single blocks pair with the cell to the right if possible, otherwise
                // with the one in the next row. A row of five singles gives pairs at 0 and 2, and
                // the fifth looks to the next row.
                if (c < GridW - 1 && FloorTab[r][c + 1].Piece[a] == one) {
                    f.Piece[a] = fill[1][a];
                    f.Rotation[a] = 0;
                    FloorTab[r][c + 1].Piece[a] = -1;
                } else if (r < GridH - 1 && FloorTab[r + 1][c].Piece[a] == one) {
                    // An odd turn swaps the footprint of the two-cell block, so it reaches along z
                    // instead of x.
                    f.Piece[a] = fill[1][a];
                    f.Rotation[a] = 3;
                    FloorTab[r + 1][c].Piece[a] = -1;
                }
            }
    }
}

// Turns FloorTab into instances, so BuildFloorTab must have run. They form a list of their own,
// which GeneratePark numbers after the placed pieces.
void CLevelGen::CreateFloorModels()
{
    FreeFloorModels();
    if (!FloorTab || !FloorModelMap)
        return;
    for (int z = 0; z < GridH; z++)
        for (int x = 0; x < GridW; x++)
            FloorModelMap[z][x] = {};
    EditorOutModel** tail = &FloorModels;
    for (int r = 0; r < GridH; r++)
        for (int c = 0; c < GridW; c++)
            for (int a = 0; a < kParkLevels; a++) {
                const int b = FloorTab[r][c].Piece[a];
                if (b < 0 || b >= SourceCount || !Sources[b].Model)
                    continue;
                const int rot = FloorTab[r][c].Rotation[a] & 3;
                SSourceModel& s = Sources[b];
                int w, d;
                Footprint(s, rot, &w, &d);
                const bool inside = c + w <= GridW && r + d <= GridH;
                ASSERT_HERE(inside, "out of bounds!");
                if (!inside)
                    continue;
                auto* m = new EditorOutModel(&s);
                Settle(m, c, r, a, rot, w, d);
                for (int zz = r; zz < r + d; zz++)
                    for (int xx = c; xx < c + w; xx++) {
                        // A floor block is entered at its own level only, whatever its height. The
                        // map was emptied above, so a filled slot here means two blocks claim one
                        // cell.
                        EditorOutModel*& slot = FloorModelMap[zz][xx].Level[a];
                        ASSERT_HERE(slot == nullptr, "overlapping models");
                        slot = m;
                    }
                *tail = m;
                tail = &m->Next;
            }
}

void CLevelGen::FreeFloorModels()
{
    while (FloorModels) {
        EditorOutModel* next = FloorModels->Next;
        delete FloorModels;
        FloorModels = next;
    }
}

// ---------------------------------------------------------------------------
// Neighbours.

void CLevelGen::FindNeighbours()
{
    // Lists for each placed instance the ones touching it on the high z and high x sides, at any
    // level. A pair is thus found from its lower side, not from both.
    if (!OutModelMap)
        return;
    for (EditorOutModel* m = Placed; m; m = m->Next) {
        m->NeighbourCount = 0;
        m->ZNeighbourCount = 0;
        auto add = [m](EditorOutModel* n) {
            if (!n || n == m)
                return;
            // A neighbour that touches along several cells or levels is entered once.
            for (int i = 0; i < m->NeighbourCount; i++)
                if (m->Neighbours[i] == n)
                    return;
            // A 17th neighbour is reported and left out.
            ASSERT_HERE(m->NeighbourCount < kMaxNeighbours, "overflowed neighbor count");
            if (m->NeighbourCount < kMaxNeighbours)
                m->Neighbours[m->NeighbourCount++] = n;
        };
        const int x = m->X, z = m->Z, w = m->Width, d = m->Depth;
        // The z side goes first, so the first ZNeighbourCount entries are the z neighbours and the
        // rest lie on the x side. A piece 2 wide at (3,4) looks at row 5, columns 3 and 4, then at
        // column 5, row 4.
        if (z + d < GridH) {
            for (int c = x; c < x + w && c < GridW; c++)
                for (EditorOutModel* n : OutModelMap[z + d][c].Level)
                    add(n);
            m->ZNeighbourCount = m->NeighbourCount;
        }
        if (x + w < GridW)
            for (int r = z; r < z + d && r < GridH; r++)
                for (EditorOutModel* n : OutModelMap[r][x + w].Level)
                    add(n);
    }
}

// ---------------------------------------------------------------------------
// Zone grid.

struct SZoneWork {
    // Collects the item numbers per zone before they are written out in their packed form.
    struct Cell {
        uint8_t Count;
        int16_t Items[kZoneCellItems];
    } Cells[kZoneCells][kZoneCells]; // [zone row][zone column]
};

// Enters an item into a range of zones, both ends included. The range is clipped to the grid, so
// one lying wholly outside enters nothing.
void CLevelGen::EnterZone(SZoneWork* grid, int x0, int x1, int z0, int z1, int item)
{
    for (int zr = std::max(z0, 0); zr <= std::min(z1, kZoneCells - 1); zr++)
        for (int zc = std::max(x0, 0); zc <= std::min(x1, kZoneCells - 1); zc++) {
            SZoneWork::Cell& cell = grid->Cells[zr][zc];
            // A 97th entry is reported and not stored.
            ASSERT_HERE(cell.Count < kZoneCellItems, "overflowed zone cell item list");
            if (cell.Count < kZoneCellItems)
                cell.Items[cell.Count++] = int16_t(item);
        }
}

// Gap curtains are numbered on from `firstItem` in list order, which is the order GeneratePark
// builds their items in. The range begins one zone early on the low sides.
void CLevelGen::EnterGapZones(SZoneWork* grid, int firstItem, const std::function<int(int)>& u, int minX, int minZ)
{
    int item = firstItem;
    for (GapPiece* p = GapPieces; p; p = p->Next, item++) {
        const int x1 = p->Line[0], z1 = p->Line[1];
        EnterZone(grid, u(x1 - minX) - 1, u(x1 + p->Extent[0] - minX), u(z1 - minZ) - 1, u(z1 + p->Extent[1] - minZ),
                  item);
    }
}

// Writes the zone chunk, or with `sizeOnly` just tells its size. GeneratePark calls it both ways,
// so the lists, the walls and `empty` must be the same both times, or the chunk would not fill the
// space reserved for it.
int CLevelGen::BuildZoneGrid(void* out, bool sizeOnly, bool empty)
{
    // The zones cover a square as long as the park's longer side. For 20 by 10 cells it runs from
    // -10 to 10 cells in x and from -15 to 5 in z, because it is measured down from the park's
    // high z edge.
    const int S = std::max(GridW, GridH) * kParkCellSize;
    const int minX = -(GridW / 2) * kParkCellSize;
    const int maxZ = (GridH / 2) * kParkCellSize;
    const int minZ = maxZ - S, maxX = minX + S;
    // Turns a distance from the square's low edge into a zone number; a distance of S / 2 gives
    // kZoneCells / 2.
    auto u = [S](int v) { return v * kZoneCells / S; };
    SZoneWork* grid = nullptr;
    int entries = 0;
    if (!empty) {
        grid = static_cast<SZoneWork*>(Editor_New(sizeof(SZoneWork)));
        int item = 0;
        // Numbers the items as GeneratePark does, pieces before floors. Zone rows count up with
        // world z while map rows count down, so the row range is mirrored. The ranges reach beyond
        // the piece's own zones, so items near a border are found from next door.
        for (EditorOutModel* list : {Placed, FloorModels})
            for (EditorOutModel* m = list; m; m = m->Next, item++)
                EnterZone(grid, u(m->X * kParkCellSize) - 1, u((m->X + m->Width) * kParkCellSize),
                          kZoneCells - 2 - u((m->Z + m->Depth) * kParkCellSize),
                          kZoneCells - 1 - u(m->Z * kParkCellSize), item);
        const int models = item;
        if (WallRegion >= 0) {
            const int walls = std::min(Spool_ItemCount(WallRegion), Spool_ModelCount(WallRegion));
            const CItem* items = PSXRegions[WallRegion].pItems;
            for (int i = 0; i < walls && items; i++) {
                int16_t mn[3], mx[3];
                Model_GetBox(Spool_Model(WallRegion, i), mn, mx);
                const int X = items[i].mPos.vx >> 12, Z = items[i].mPos.vz >> 12;
                // Unlike pieces, walls may lie outside the square. Clamping puts them into the
                // border zones, where EnterZone's clipping alone would drop them.
                auto cl = [&](int v) { return std::clamp(u(v), 0, kZoneCells - 1); };
                EnterZone(grid, cl(X + mn[0] - minX), cl(X + mx[0] - minX), cl(Z + mn[2] - minZ), cl(Z + mx[2] - minZ),
                          models + i);
            }
            item = models + walls;
        }
        EnterGapZones(grid, item, u, minX, minZ);
        for (const auto& row : grid->Cells)
            for (const auto& cell : row)
                entries += cell.Count;
    }
    // Each entry adds one 32-bit word to the size of a chunk with empty lists.
    const int size = kZoneChunkEmpty + 4 * entries;
    if (!sizeOnly && out) {
        auto* w = static_cast<int32_t*>(out);
        w[0] = kZoneChunkId;
        // The length leaves out the id and the length word itself. The corners after it are stored
        // with 12 fractional bits, like item positions.
        w[1] = size - 8;
        w[2] = minX << 12;
        w[3] = minZ << 12;
        w[4] = maxX << 12;
        w[5] = maxZ << 12;
        auto* cells = reinterpret_cast<int16_t*>(w + 6);
        cells[0] = kZoneCells;
        cells[1] = kZoneCells;
        int32_t* p = w + 7;
        for (int zr = 0; zr < kZoneCells; zr++)
            for (int zc = 0; zc < kZoneCells; zc++) {
                p += 2; // reserved for the loader
                // Each zone holds two reserved words, the count, the item numbers and a closing 0.
                // With no grid the counts are 0, but the frame is still written in full.
                const int n = grid ? grid->Cells[zr][zc].Count : 0;
                *p++ = n;
                for (int k = 0; k < n; k++)
                    *p++ = grid->Cells[zr][zc].Items[k];
                *p++ = 0;
            }
    }
    Editor_Delete(grid);
    return size;
}

// ---------------------------------------------------------------------------
// Editor switches on the written models.

void CLevelGen::MarkFacingFaces(EditorOutModel* m, bool on)
{
    // Switches the faces of neighbouring pieces that look at this one. Pieces flagged as having no
    // faces of interest switch nothing, and pool pieces are not touched as neighbours.
    if (!m || !OutModelMap || (m->Source->Flags & PIECE_NOFACES))
        return;
    const int x = m->X, z = m->Z, w = m->Width, d = m->Depth;
    auto mark = [&](int cx, int cz, int level, int code) {
        if (!InPark(cx, cz))
            return;
        EditorOutModel* n = OutModelMap[cz][cx].Level[level];
        if (n && !(n->Source->Flags & PIECE_POOL))
            GenObjs_MarkFacingFaces(n, on, m, code);
    };
    // The last argument names the side: a one-cell piece at (5,5) marks (4,5) with 0, (5,4) with
    // 1, (6,5) with 2 and (5,6) with 3. This goes from its own level to the top, so taller stacks
    // next to it are reached too.
    for (int a = m->Level; a < kParkLevels; a++) {
        for (int r = z; r < z + d; r++) {
            mark(x - 1, r, a, 0);
            mark(x + w, r, a, 2);
        }
        for (int c = x; c < x + w; c++) {
            mark(c, z - 1, a, 1);
            mark(c, z + d, a, 3);
        }
    }
}

void CLevelGen::SetCoveredFloorFlags(EditorOutModel* m, bool clear)
{
    // Hides or shows the floor blocks under a covering piece. Ground level is left alone, as it is
    // in BuildFloorTab. A block without a written model is skipped, so this has an effect only
    // after GeneratePark has written the models.
    if (!m || !FloorModelMap || !(m->Source->Flags & PIECE_COVERSFLOOR) || m->Level == 0)
        return;
    for (int r = m->Z; r < m->Z + m->Depth; r++) {
        ASSERT_HERE(r >= 0 && r < GridH, "incorrect z index into FloorModelTab");
        if (r < 0 || r >= GridH)
            continue;
        for (int c = m->X; c < m->X + m->Width && c < GridW; c++) {
            EditorOutModel* f = FloorModelMap[r][c].Level[m->Level];
            if (!f || !f->Written)
                continue;
            if (clear)
                f->Written->Flags &= uint16_t(~0x22);
            else
                f->Written->Flags |= 0x22;
        }
    }
}

void CLevelGen::MarkCoveredFloors()
{
    // For play BuildFloorTab has already removed these blocks, so there is nothing to hide.
    if (ForPlay)
        return;
    for (EditorOutModel* m = Placed; m; m = m->Next)
        SetCoveredFloorFlags(m, false);
}

void CLevelGen::ShowWallModels(bool hide)
{
    if (ParkLevelRegion < 0)
        return;
    const SPSXRegion& region = PSXRegions[ParkLevelRegion];
    // GeneratePark writes the walls right behind the pieces and floors. With 120 models and 4
    // walls, the walls are models 120 to 123 of the park level.
    for (int i = ModelCount; i < ModelCount + WallItemCount; i++) {
        SModel* model = Spool_Model(ParkLevelRegion, i);
        if (!model || !region.pItems)
            continue;
        if (hide)
            model->Flags |= 0x20;
        else
            model->Flags &= uint16_t(~0x20);
    }
}

// ---------------------------------------------------------------------------
// Gaps.

int CLevelGen::AddGapEnd(int x, int level, int z, int entry)
{
    // Called once for each end of a gap. The first call, with a negative `entry`, takes a free
    // entry and returns its number; the second passes that number back to finish it. The result is
    // -1 when the table is full or absent.
    if (!GapTable)
        return -1;
    // A pending entry freed meanwhile is not completed: a new gap starts.
    if (entry >= 0 && (entry >= kGapEntries || GapTable[entry].State != 2))
        entry = -1;
    if (entry < 0) {
        for (int i = 0; i < kGapEntries; i++)
            if (GapTable[i].State == 255) {
                DEBUG_printf("adding new gap table entry at %d\n", i);
                SGapEntry& g = GapTable[i];
                g.State = 2;
                // Both ends start at the same place, so a half-made gap already has valid
                // coordinates for CreateGapPieces and RemoveGapsAt.
                for (int e = 0; e < 2; e++) {
                    g.X[e] = uint8_t(x);
                    g.Level[e] = uint8_t(level);
                    g.Z[e] = uint8_t(z);
                    g.LeftAdjust[e] = g.RightAdjust[e] = 0;
                }
                return i;
            }
        return -1;
    }
    DEBUG_printf("second half of gap table entry at %d\n", entry);
    SGapEntry& g = GapTable[entry];
    g.State = 1;
    g.X[1] = uint8_t(x);
    g.Level[1] = uint8_t(level);
    g.Z[1] = uint8_t(z);
    g.LeftAdjust[1] = g.RightAdjust[1] = 0;
    // The longer distance decides the axis, and a tie goes to z. From (2,5) to (8,6) dx is 6 and
    // dz is 1, so the first end faces 0 and the second the opposite way, 2.
    const int dx = g.X[1] - g.X[0], dz = g.Z[1] - g.Z[0];
    const bool alongX = std::abs(dx) > std::abs(dz);
    const int first = alongX ? (dx < 0 ? 2 : 0) : (dz < 0 ? 1 : 3);
    g.Direction[0] = uint8_t(first);
    g.Direction[1] = uint8_t((first + 2) & 3);
    return entry;
}

// Frees each gap that has an end at this position. One matching end is enough, since a gap with a
// single end left would be of no use.
void CLevelGen::RemoveGapsAt(int x, int level, int z)
{
    if (!GapTable)
        return;
    for (int i = 0; i < kGapEntries; i++) {
        SGapEntry& g = GapTable[i];
        for (int e = 0; e < 2; e++)
            if (g.X[e] == x && g.Level[e] == level && g.Z[e] == z)
                g.State = 255;
    }
}

// Applies a changed adjustment from the table to the existing curtain, without building all gap
// pieces again. FirstEnd is 1 for end 0, hence the swapped comparison.
void CLevelGen::RefreshGapEnd(int entry, int end)
{
    if (!GapTable || entry < 0 || entry >= kGapEntries || (end != 0 && end != 1))
        return;
    const SGapEntry& g = GapTable[entry];
    for (GapPiece* p = GapPieces; p; p = p->Next)
        if (p->GapIndex == entry && p->FirstEnd == (end == 0 ? 1 : 0)) {
            p->Place(g.Direction[end], g.LeftAdjust[end], g.RightAdjust[end]);
            p->BuildVertices();
            return;
        }
}

void CLevelGen::ShowGapMode(bool on)
{
    for (EditorOutModel* m = Placed; m; m = m->Next)
        if (m->Gap)
            GenObjs_SetModelTint(m, on, 128);
    if (!on || !PendingGapPiece)
        return;
    // The tint of the waiting end swings between 0 and 127 in steps of 16. From 112 it would reach
    // 128, is held at 127 and turns round; later 15 would become -1, is held at 0 and rises again.
    PulseLevel += PulseStep;
    if (PulseLevel < 0) {
        PulseLevel = 0;
        PulseStep = 16;
    } else if (PulseLevel >= 128) {
        PulseLevel = 127;
        PulseStep = -16;
    }
    GenObjs_SetModelTint(PendingGapPiece->Model, true, PulseLevel);
}

// Makes two linked curtains for each used table entry and hangs them on the pieces at its ends.
// OutModelMap must be up to date, because the pieces are looked up there.
void CLevelGen::CreateGapPieces()
{
    FreeGapPieces();
    PendingGapPiece = nullptr;
    if (!GapTable || !OutModelMap)
        return;
    GapPiece** tail = &GapPieces;
    for (int g = 0; g < kGapEntries; g++) {
        const SGapEntry& entry = GapTable[g];
        if (entry.State == 255)
            continue;
        GapPiece* ends[2] = {};
        for (int e = 0; e < 2; e++) {
            const int x = entry.X[e], level = entry.Level[e], z = entry.Z[e];
            ASSERT_HERE(x < GridW, "incorrect x index %d", x);
            ASSERT_HERE(z < GridH, "incorrect z index %d", z);
            EditorOutModel* m =
                x < GridW && z < GridH && level < kParkLevels ? OutModelMap[z][x].Level[level] : nullptr;
            ASSERT_HERE(m != nullptr, "gap model doesn't exist");
            if (!m)
                break;
            auto* p = new GapPiece;
            p->Model = m;
            m->Gap = p;
            p->Place(entry.Direction[e], entry.LeftAdjust[e], entry.RightAdjust[e]);
            p->FirstEnd = e == 0 ? 1 : 0;
            p->GapIndex = g;
            p->SetComplete(entry.State != 2);
            // Both ends of an unfinished gap sit on the same piece, and the one made last, for end
            // 1, is remembered as the pending one.
            if (entry.State == 2)
                PendingGapPiece = p;
            ends[e] = p;
        }
        if (!ends[0] || !ends[1]) {
            // An end without its piece: the gap gets no curtains.
            for (GapPiece* p : ends)
                if (p) {
                    // Gap is cleared only if it still names this curtain, since a piece may by now
                    // carry the end of another gap.
                    if (p->Model->Gap == p)
                        p->Model->Gap = nullptr;
                    if (PendingGapPiece == p)
                        PendingGapPiece = nullptr;
                    delete p;
                }
            continue;
        }
        ends[0]->Partner = ends[1];
        ends[1]->Partner = ends[0];
        *tail = ends[0];
        ends[0]->Next = ends[1];
        // The two ends stay next to each other in the list, the first end before the second. Item
        // numbers and the image follow this order.
        tail = &ends[1]->Next;
        GapPieceCount += 2;
    }
}

// Clears the back pointer of each piece before its curtain goes. Model can be null here when
// FreeModels or PurgeRemovedModels deleted the piece earlier.
void CLevelGen::FreeGapPieces()
{
    while (GapPieces) {
        GapPiece* next = GapPieces->Next;
        if (GapPieces->Model)
            GapPieces->Model->Gap = nullptr;
        delete GapPieces;
        GapPieces = next;
    }
    GapPieceCount = 0;
    PendingGapPiece = nullptr;
}

void CLevelGen::ForgetGapModel(EditorOutModel* m)
{
    for (GapPiece* p = GapPieces; p; p = p->Next)
        if (p->Model == m)
            p->Model = nullptr;
    // ShowGapMode uses the pending curtain's model without a test, so a pending curtain that lost
    // its model must not stay set.
    if (PendingGapPiece && !PendingGapPiece->Model)
        PendingGapPiece = nullptr;
}

void CLevelGen::HighlightGapPieces(EditorOutModel* m)
{
    // Lights up both ends of a gap when either one hangs on `m`. A null `m` turns the highlight
    // off everywhere.
    for (GapPiece* p = GapPieces; p; p = p->Next)
        p->SetHighlight(m && (p->Model == m || (p->Partner && p->Partner->Model == m)));
}

bool EditorCursor::AddGapEnd(int entry, int* newEntry)
{
    // Offers the top piece under the cursor as a gap end; a piece that already carries one is
    // refused. True only means the piece was accepted: *newEntry is -1 when the table had no room.
    EditorOutModel* m = TopModel();
    if (!m || m->Gap)
        return false;
    *newEntry = Gen->AddGapEnd(m->X, m->Level, m->Z, entry);
    return true;
}

int EditorCursor::FindGap(int* end)
{
    // Finds the finished gap that ends on the top piece under the cursor and which end it is. Gaps
    // still waiting for their second end are passed over.
    EditorOutModel* m = TopModel();
    if (!m || !GapTable)
        return -1;
    for (int i = 0; i < kGapEntries; i++) {
        const SGapEntry& g = GapTable[i];
        if (g.State != 1)
            continue;
        for (int e = 0; e < 2; e++)
            if (g.X[e] == m->X && g.Level[e] == m->Level && g.Z[e] == m->Z) {
                if (end)
                    *end = e;
                return i;
            }
    }
    return -1;
}

bool EditorCursor::RemoveGaps()
{
    EditorOutModel* m = TopModel();
    if (!m || !m->Gap)
        return false;
    Gen->RemoveGapsAt(m->X, m->Level, m->Z);
    return true;
}

// ---------------------------------------------------------------------------
// The park level.

namespace {

constexpr int kGreyColours = 256;

// Bytes of a model record from its header to the end of its faces.
int ModelRecordBytes(SModel* m)
{
    // Faces vary in length, so they have to be walked one by one; vertices and normals share one
    // record size.
    int bytes = int(sizeof(SModel)) + int(sizeof(SVertex)) * (m->NumVerts + m->NumNormals);
    SFace* f = Model_FirstFace(m);
    for (int k = 0; k < m->NumFaces; k++, f = Face_Next(f))
        bytes += int(Face_Bytes(f));
    return bytes;
}

// The wall file's models as one span: its first byte and its length.
struct SWallSpan {
    const uint8_t* First = nullptr;
    int Bytes = 0;
};
SWallSpan WallModels(int region, int models)
{
    SWallSpan span;
    if (region < 0 || models <= 0)
        return span;
    // The span runs from the lowest record to the end of the highest, whatever order the models
    // are listed in. It is copied as one block, so each model keeps its distance from the first.
    const uint8_t* lo = nullptr;
    const uint8_t* hi = nullptr;
    for (int i = 0; i < Spool_ModelCount(region); i++) {
        SModel* m = Spool_Model(region, i);
        const auto* at = reinterpret_cast<const uint8_t*>(m);
        lo = lo && lo < at ? lo : at;
        hi = std::max(hi, at + ModelRecordBytes(m));
    }
    span.First = lo;
    span.Bytes = lo ? int(hi - lo) : 0;
    return span;
}

// The texture references a loaded file lists after its model checksums.
const uint32_t* TextureRefs(int region, int* count)
{
    *count = Spool_TextureCount(region);
    // The extra 1 steps over the count word between the checksums and the references, the same
    // layout GeneratePark writes.
    return *count > 0 ? PSXRegions[region].pModelChecksums + Spool_ModelCount(region) + 1 : nullptr;
}

// Copies the fields that describe a wall's look and place. The link to the next item and the file
// binding are left out, because they must refer to the new level and are set afterwards.
void CopyItem(CItem& to, const CItem& from)
{
    to.mFlags = from.mFlags;
    to.mInquiry = from.mInquiry;
    to.mPos = from.mPos;
    to.mAngles = from.mAngles;
    to.mFrame = from.mFrame;
    to.mTintIndex = from.mTintIndex;
    to.mAnim = from.mAnim;
    to.mRGB = from.mRGB;
    to.mScale = from.mScale;
    to.mTRN = from.mTRN;
    to.mStoredRGB = from.mStoredRGB;
    to.mType = from.mType;
}

} // namespace

// Builds the level in passes: derive instances, remove hidden faces, measure, write, then hand the
// image to the spooler. Returns the image, or null with the region set to -1 when no theme is
// ready or the image is refused. `rebuildModels` makes the instances from the map again instead of
// using the ones already placed.
void* CLevelGen::GeneratePark(int* region, bool rebuildModels)
{
    ASSERT_HERE(GridTab != nullptr, "park map not in memory");
    if (!GridTab || !themeReady) {
        DEBUG_printf("no park theme loaded: no park level generated\n");
        // The sort list named the models of the theme that went: it is
        // empty, as the park is.
        SortListEnd = 0;
        CurrentSortModel = nullptr;
        SortListIndex = 2;
        SortOverflow = false;
        Resort = false;
        LevelGen_ReleaseLevel(true);
        if (region)
            *region = -1;
        return nullptr;
    }
    BuildFloorTab();
    EditorPieces_ResetToggle();
    Resort = true;
    // A region index kept across a cleanup may name another file by now.
    if (ParkLevelRegion >= 0 && PSXRegions[ParkLevelRegion].Name[0] != 0 &&
        std::strcmp(PSXRegions[ParkLevelRegion].Name, "edit") != 0)
        ParkLevelRegion = -1;
    // The region is kept from one build to the next while it still holds the park, and a free one
    // is looked for otherwise.
    if (ParkLevelRegion == -1) {
        ParkLevelRegion = Spool_FindFreeRegion();
        ASSERT_HERE(ParkLevelRegion >= 0, "Too many PSX files loaded, increase MAXPSXS in spool.h");
        if (ParkLevelRegion < 0)
            return nullptr;
        PSXRegions[ParkLevelRegion].pRGBs = nullptr;
    }
    const int r = ParkLevelRegion;
    // The region's own grey table goes with the clear, once.
    ClearRegion(r, 0, 0);
    uint32_t* grey = Spool_NewColourTable(r, kGreyColours);
    // Repeats the value in the three low bytes: 128 is 0x80 and gives 0x808080. Entry i is thus
    // the grey of brightness i.
    for (int i = 0; i < kGreyColours; i++)
        grey[i] = uint32_t(i) * 0x10101u;
    pColourTable = grey;
    pColourTableCount = kGreyColours;
    if (region)
        *region = r;

    if (rebuildModels)
        CreateModels();
    // Dead instances must go before neighbours are searched and items counted, or they would be
    // written into the level. Floors and gaps are made afterwards from the same settled state.
    PurgeRemovedModels();
    FindNeighbours();
    CreateFloorModels();
    CreateGapPieces();

    FaceRemoval_AllocPoints();
    // Faces are removed before anything is measured. Between measuring and writing no face may
    // change, since the image is sized by the first and filled by the second.
    for (EditorOutModel* m = Placed; m; m = m->Next)
        GenObjs_RemoveHiddenFaces(m);
    FaceRemoval_FreePoints();
    for (EditorOutModel* m = Placed; m; m = m->Next)
        m->State = 0;

    ModelCount = 0;
    int modelBytes = 0;
    for (EditorOutModel* list : {Placed, FloorModels})
        for (EditorOutModel* m = list; m; m = m->Next) {
            ModelCount++;
            modelBytes += GenObjs_MeasureModel(m, ForPlay);
        }
    // Walls are counted as BuildZoneGrid counts them, by the smaller of items and models, so both
    // arrive at the same item numbers.
    WallItemCount = WallRegion >= 0 ? std::min(Spool_ItemCount(WallRegion), Spool_ModelCount(WallRegion)) : 0;
    const SWallSpan walls = WallModels(WallRegion, WallItemCount);
    modelBytes += walls.Bytes;
    for (GapPiece* p = GapPieces; p; p = p->Next)
        modelBytes += p->SetSizes();
    ItemCount = ModelCount + WallItemCount + GapPieceCount;
    ParkItemCount = ItemCount;
    ParkModelCount = ModelCount;

    const int zoneBytes = BuildZoneGrid(nullptr, true, !ForPlay);
    int themeTextures = 0, wallTextures = 0;
    const uint32_t* themeRefs = TextureRefs(ThemeRegion, &themeTextures);
    const uint32_t* wallRefs = WallRegion >= 0 ? TextureRefs(WallRegion, &wallTextures) : nullptr;
    const int N = ItemCount, T = themeTextures + wallTextures;
    // The header takes 12 bytes, each item 36, the model count 4 and each model offset 4, which
    // makes 16 + 40 * N; for 10 items the models start at byte 416. Behind the zone chunk come the
    // end mark, N checksums, the texture count and T references.
    const int chunkOff = 16 + 40 * N + modelBytes;
    const int size = chunkOff + zoneBytes + 4 + 4 * N + 4 + 4 * T;

    auto* image = static_cast<uint8_t*>(LevelEditor_Alloc(size));
    Psx_Write32(image, PSXVERSION);
    Psx_Write32(image + 4, uint32_t(chunkOff));
    Psx_Write32(image + 8, uint32_t(N));
    // The item area keeps the level file's record size; the items are built
    // as objects below instead.
    static_assert(kPsxItemBytes == 36, "unexpected item size");
    CItem* items = new CItem[N];
    auto link = [&](int i) {
        CItem& it = items[i];
        it.BindFile(uint8_t(r), uint16_t(i));
        it.mNextItem = i + 1 < N ? &items[i + 1] : nullptr;
    };
    const CItem* themeItems = PSXRegions[ThemeRegion].pItems;
    const int themeItemCount = Spool_ItemCount(ThemeRegion);
    int item = 0;
    int listNumber = 0;
    for (EditorOutModel* list : {Placed, FloorModels}) {
        for (EditorOutModel* m = list; m; m = m->Next, item++) {
            ASSERT_HERE(item < ModelCount, "overflowed model list, current list = %d", listNumber);
            CItem& it = items[item];
            // Positions in items carry 12 fractional bits, while instances hold whole units.
            it.mPos.vx = m->Pos[0] << 12;
            it.mPos.vy = m->Pos[1] << 12;
            it.mPos.vz = m->Pos[2] << 12;
            const int piece = m->Source->PieceId;
            // For play, pieces keep the frame and animation of the theme item with the same
            // number, so animated pieces move as the theme file says.
            if (ForPlay && themeItems && piece < themeItemCount) {
                it.mFrame = themeItems[piece].mFrame;
                it.mAnim = themeItems[piece].mAnim;
            }
            link(item);
            m->Item = &it;
        }
        listNumber++;
    }
    const CItem* wallItems = WallRegion >= 0 ? PSXRegions[WallRegion].pItems : nullptr;
    for (int i = 0; i < WallItemCount && wallItems; i++, item++) {
        CopyItem(items[item], wallItems[i]);
        link(item);
    }
    if (item > 0)
        items[item - 1].mNextItem = nullptr; // the chain from item 0 ends at the walls
    // The curtains form a chain of their own, starting here. The cut above keeps them out of the
    // walk over the park's items.
    FirstGapItem = GapPieces ? &items[item] : nullptr;
    for (GapPiece* p = GapPieces; p; p = p->Next, item++) {
        link(item);
        p->Item = &items[item];
        // Equals the checksum written for this model further down, where model i gets i + 1.
        p->ModelNumber = item + 1;
    }

    // With 10 items the count lies at byte 372, the offset table at 376 and the first model at
    // 416. The models are written in the order of the items, so item i uses model i.
    const int tableOff = 16 + 36 * N;
    Psx_Write32(image + 12 + 36 * N, uint32_t(N));
    int at = 16 + 40 * N;
    int index = 0;
    for (EditorOutModel* list : {Placed, FloorModels})
        for (EditorOutModel* m = list; m; m = m->Next) {
            Psx_Write32(image + tableOff + 4 * index++, uint32_t(at));
            at += GenObjs_WriteModel(m, image + at, ForPlay);
        }
    if (walls.Bytes > 0) {
        std::memcpy(image + at, walls.First, size_t(walls.Bytes));
        for (int i = 0; i < WallItemCount; i++) {
            const auto* m = reinterpret_cast<const uint8_t*>(Spool_Model(WallRegion, i));
            // The offset inside the copied block is the same as in the wall file, so only the
            // start of the block changes.
            Psx_Write32(image + tableOff + 4 * index++, uint32_t(at + (m - walls.First)));
        }
        at += walls.Bytes;
    }
    for (GapPiece* p = GapPieces; p; p = p->Next) {
        Psx_Write32(image + tableOff + 4 * index++, uint32_t(at));
        at += p->WriteModel(image + at);
    }
    // A difference means the measuring and writing of a model disagree, and everything behind the
    // models would lie in the wrong place.
    ASSERT_HERE(at == chunkOff, "model bytes %d, measured %d", at, chunkOff);

    int tail = chunkOff + zoneBytes;
    Psx_Write32(image + tail, uint32_t(CHUNK_END));
    tail += 4;
    // The checksums are simply 1 to N, which keeps them distinct within the park.
    for (int i = 0; i < N; i++)
        Psx_Write32(image + tail + 4 * i, uint32_t(i + 1));
    uint8_t* textures = image + tail + 4 * N;
    Psx_Write32(textures, uint32_t(T));
    for (int i = 0; i < T; i++) {
        const uint32_t ref = i < themeTextures ? themeRefs[i] : wallRefs[i - themeTextures];
        Psx_Write32(textures + 4 + 4 * i, ref);
        // The park counts as a user of each texture. This has to happen before the theme's models
        // are unloaded below, or textures the park still needs could go with them.
        if (Texture* t = Texture_FromRef(ref))
            t->Usage++;
    }

    // The zone chunk's space is written below; the image checks it first.
    Psx_Write32(image + chunkOff, uint32_t(kZoneChunkId));
    Psx_Write32(image + chunkOff + 4, uint32_t(zoneBytes - 8));
    // On refusal the image and the items are still owned here and are released. Once accepted, the
    // level region and the global item list use them.
    if (!Spool_AdoptLevelImage(r, "edit", image, uint32_t(size), items)) {
        delete[] items;
        Mem_Delete(image);
        ParkLevelRegion = -1;
        if (region)
            *region = -1;
        return nullptr;
    }
    EnviroRegion[0] = r;
    EnviroRegion[1] = -1;
    EnviroItemList = items;
    EnviroChecksums[0] = PSXRegions[r].pModelChecksums;

    // The image holds its own copies by now, so the theme file can go. The wall file stays,
    // because BuildZoneGrid reads the walls' boxes from it next.
    if (ForPlay)
        UnloadThemeModels();
    BuildZoneGrid(image + chunkOff, false, !ForPlay);
    // The zone data starts behind the chunk's id and length, hence 8 bytes further on and 8 fewer.
    M3dZone_BuildBounded(0, reinterpret_cast<uint32_t*>(image + chunkOff + 8), uint32_t(zoneBytes - 8));
    if (ForPlay)
        CreateRails(this);
    else
        MarkCoveredFloors();
    return image;
}

void* LevelEditor_Alloc(int size) { return Mem_New(unsigned(size), 1, 1, nullptr); }

// Lets go of the generated level and forgets its region number. With no level present it does
// nothing; `freeColourTable` only adds a check, as the clear is the same either way.
void LevelGen_ReleaseLevel(bool freeColourTable)
{
    const int r = ParkLevelRegion;
    if (r == -1)
        return;
    // Only the park's own region: after a cleanup another file may hold it.
    if (r >= 0 && r < MAXPSXS && std::strcmp(PSXRegions[r].Name, "edit") == 0) {
        if (freeColourTable)
            ASSERT_HERE(PSXRegions[r].pRGBs != nullptr, "dammit, pColourTable not set");
        // The region owns its grey table: the clear frees it once and leaves
        // no current colour table pointing at it.
        ClearRegion(r, 0, 0);
    }
    ParkLevelRegion = -1;
}

// ---------------------------------------------------------------------------
// Rails.

namespace {

// No string of a park holds more points than this; walks stop there.
constexpr int kMaxRailWalk = 1 << 16;

// The segment's length in x and z; a length past 31 bits squared is taken at
// the largest the root reads.
int FlatLength(int dx, int dz)
{
    // The squares are formed in 64 bits, since 50000 squared is already past 31 bits. Such lengths
    // are held at the root of INT32_MAX, about 46340.
    const int64_t sq = int64_t(dx) * dx + int64_t(dz) * dz;
    return SquareRoot0(int(std::min<int64_t>(sq, INT32_MAX)));
}

// Copies a point without its Next, so the caller has to link it.
SRailPoint* CopyPoint(const SRailPoint* p)
{
    auto* c = new SRailPoint;
    c->X = p->X, c->Y = p->Y, c->Z = p->Z;
    c->ModelOrdinal = p->ModelOrdinal;
    c->Flags = p->Flags;
    c->Split = p->Split;
    return c;
}

// The point before `p` in the string (a loop's first point follows its last);
// null for an open string's first point.
SRailPoint* Before(const SRailString* s, const SRailPoint* p)
{
    // The link is compared before the end of the loop is tested; that way the last point is found
    // as the one before a loop's first.
    SRailPoint* q = s->PointList;
    for (int n = 0; q && n < kMaxRailWalk; n++, q = q->Next) {
        if (q->Next == p)
            return q;
        if (q->Next == s->PointList)
            break;
    }
    return nullptr;
}

// The points of a string in order, once around a loop.
std::vector<SRailPoint*> Points(const SRailString* s)
{
    // Gives a snapshot of the string, so callers can relink or delete points while they walk the
    // result.
    std::vector<SRailPoint*> out;
    for (SRailPoint* p = s->PointList; p && int(out.size()) < kMaxRailWalk; p = p->Next) {
        out.push_back(p);
        if (p->Next == s->PointList)
            break;
    }
    return out;
}

// A cheap test before the costly comparisons. It reads the stored boxes, so Countpoints must have
// run since a string last changed.
bool BoxesMeet(const SRailString* a, const SRailString* b)
{
    for (int k = 0; k < 3; k++)
        if (a->Min[k] - kRailNear > b->Max[k] || b->Min[k] - kRailNear > a->Max[k])
            return false;
    return true;
}

// First and last point of the first run of points for which `shared` holds
// that starts after one for which it does not, walking the loop twice round.
template <class Shared>
bool FirstArmedRun(const std::vector<SRailPoint*>& loop, Shared shared, SRailPoint** first, SRailPoint** last)
{
    *first = *last = nullptr;
    // The walk may start in the middle of a run, which is then skipped and met again on the second
    // round. With points 0 to 5 of which 5, 0 and 1 are shared, it arms at 2, starts at 5 and ends
    // at 1.
    bool armed = false;
    const size_t n = loop.size();
    for (size_t step = 0; step < 2 * n; step++) {
        SRailPoint* p = loop[step % n];
        if (!shared(p))
            armed = *first == nullptr;
        else if (armed) {
            if (!*first)
                *first = p;
            *last = p;
        }
    }
    // A run of a single point does not count, nor does a loop whose points are all shared, because
    // that never arms.
    return *first != nullptr && *first != *last;
}

SRailPoint* NearIn(const std::vector<SRailPoint*>& points, const SRailPoint* p, const SRailPoint* skip = nullptr)
{
    for (SRailPoint* q : points)
        if (q != skip && RailPoint_Near(q, p))
            return q;
    return nullptr;
}

// Deletes the points strictly between `from` and `to`, walking on from `from`.
void DeleteBetween(SRailPoint* from, SRailPoint* to)
{
    // `to` has to be a different point reachable from `from`. If both were the same point of a
    // loop, the rest of the loop would be deleted, so the callers insert a copy first in that
    // case.
    SRailPoint* p = from->Next;
    for (int n = 0; p && p != to && n < kMaxRailWalk; n++) {
        SRailPoint* next = p->Next;
        delete p;
        p = next;
    }
    from->Next = to;
}

} // namespace

void* SRailPoint::operator new(std::size_t size) { return Editor_New(unsigned(size)); }
void SRailPoint::operator delete(void* p) { Editor_Delete(p); }
void* SRailString::operator new(std::size_t size) { return Editor_New(unsigned(size)); }
void SRailString::operator delete(void* p) { Editor_Delete(p); }

SRailString::~SRailString() { Clear(); }

// Compares each axis on its own, the limit included. Being near does not carry over: a may be near
// b and b near c while a and c are not.
bool RailPoint_Near(const SRailPoint* a, const SRailPoint* b)
{
    return std::abs(a->X - b->X) <= kRailNear && std::abs(a->Y - b->Y) <= kRailNear &&
           std::abs(a->Z - b->Z) <= kRailNear;
}

bool RailPoint_SameDirection(const SRailPoint* a, const SRailPoint* b, const SRailPoint* c)
{
    // Only x and z count, so a rail that climbs or drops without turning still keeps its
    // direction.
    const int dx1 = b->X - a->X, dz1 = b->Z - a->Z, dx2 = c->X - b->X, dz2 = c->Z - b->Z;
    const int l1 = FlatLength(dx1, dz1), l2 = FlatLength(dx2, dz2);
    // A segment of no length has no direction to continue.
    if (l1 == 0 || l2 == 0)
        return false;
    // Both directions are brought to length 4096, so the shifted product is 4096 times the cosine
    // of the turn. A straight line gives about 4096, a right angle 0, and 2896 stands for about 45
    // degrees; sharper turns are refused.
    const int64_t x1 = int64_t(dx1) * 4096 / l1, z1 = int64_t(dz1) * 4096 / l1;
    const int64_t x2 = int64_t(dx2) * 4096 / l2, z2 = int64_t(dz2) * 4096 / l2;
    return ((x1 * x2 + z1 * z2) >> 12) > 2896;
}

SRailPoint* SRailString::Last() const
{
    const std::vector<SRailPoint*> p = Points(this);
    return p.empty() ? nullptr : p.back();
}

// Deletes the points but leaves Next alone, so the string keeps its place in a list.
void SRailString::Clear()
{
    for (SRailPoint* p : Points(this))
        delete p;
    PointList = nullptr;
    Count = 0;
    Loop = 0;
}

// Recounts the points and rebuilds the bounding box. It must run after each change to a string,
// because TryJoin rejects pairs by these boxes.
int Countpoints(SRailString* s)
{
    ASSERT_HERE(s && s->PointList, "point list undefined in Countpoints()");
    if (!s || !s->PointList)
        return 0;
    ASSERT_HERE(s->PointList->Next != nullptr, "In Countpoints(), not enough points in list");
    const std::vector<SRailPoint*> points = Points(s);
    for (int k = 0; k < 3; k++) {
        s->Min[k] = 10000;
        s->Max[k] = -10000;
    }
    for (const SRailPoint* p : points) {
        const int16_t v[3] = {p->X, p->Y, p->Z};
        for (int k = 0; k < 3; k++) {
            s->Min[k] = std::min(s->Min[k], v[k]);
            s->Max[k] = std::max(s->Max[k], v[k]);
        }
    }
    s->Count = int(points.size());
    ASSERT_HERE(s->Count > 1, "not enough points in rail string, only %d", s->Count);
    return s->Count;
}

// Appends a point and takes it over. With `makeLoop` the new point is the last one and leads back
// to the first, after which no more can be added. The box is not updated here.
void SRailString::AddPoint(SRailPoint* p, bool makeLoop)
{
    ASSERT_HERE(p != nullptr, "new point is NULL");
    ASSERT_HERE(!(makeLoop && !PointList), "cannot make a loop");
    ASSERT_HERE(!Loop, "can't add new points to a loop");
    if (!p || (makeLoop && !PointList) || Loop)
        return;
    Loop = makeLoop ? 1 : 0;
    if (PointList)
        Last()->Next = p;
    else
        PointList = p;
    p->Next = makeLoop ? PointList : nullptr;
    Count++;
}

// Brings loops to one common winding. Two loops lying side by side then run along their shared
// edge in opposite directions, which MergeLoops depends on.
void SRailString::NormaliseLoop()
{
    if (!Loop || !PointList)
        return;
    const std::vector<SRailPoint*> points = Points(this);
    int16_t sx = 0, sz = 0;
    for (const SRailPoint* p : points) {
        sx = int16_t(sx + p->X);
        sz = int16_t(sz + p->Z);
    }
    const int n = int(points.size());
    const int cx = sx / n, cz = sz / n;
    // One pass at most: a loop whose every point gives 0 keeps its winding.
    for (const SRailPoint* p : points) {
        // Compares an edge with the direction from the centre to its start. For (x,z) corners
        // (0,0), (10,0), (10,10), (0,10) the centre is (5,5) and the first edge gives 50, so the
        // loop is kept; the opposite order gives -50 and is reversed.
        const int64_t a = int64_t(p->X - cx) * (p->Next->Z - p->Z) - int64_t(p->Z - cz) * (p->Next->X - p->X);
        if (a > 0)
            return;
        if (a < 0) {
            Reverse();
            return;
        }
    }
    ASSERT_HERE(false, "messed up rail loop");
}

// Turns the order of the points round and closes a loop again. The former last point becomes the
// first.
void SRailString::Reverse()
{
    std::vector<SRailPoint*> points = Points(this);
    if (points.size() < 2)
        return;
    std::reverse(points.begin(), points.end());
    for (size_t i = 0; i + 1 < points.size(); i++)
        points[i]->Next = points[i + 1];
    points.back()->Next = Loop ? points.front() : nullptr;
    PointList = points.front();
}

// Replaces this string with a copy of `src`, turned by quarter turns and then moved to a piece's
// position. `src` must be another string, because this one is cleared first.
void SRailString::CopyTransformed(const SRailString* src, int x, int y, int z, int rotation, int ordinal)
{
    ASSERT_HERE(src != nullptr, "NULL rail string");
    ASSERT_HERE(src && src->PointList, "Empty rail string");
    ASSERT_HERE(rotation >= 0 && rotation <= 3, "weird rotation");
    if (!src || !src->PointList || rotation < 0 || rotation > 3)
        return;
    Clear();
    const std::vector<SRailPoint*> from = Points(src);
    SRailPoint* tail = nullptr;
    for (const SRailPoint* s : from) {
        SRailPoint* p = CopyPoint(s);
        p->Split = 0;
        // The turn is made about the model's own origin before the shift. At rotation 1, point
        // (10,0) becomes (0,10), and with the piece at x 100, z 200 it ends at (100,210).
        int px = s->X, pz = s->Z;
        switch (rotation) {
        case 1: px = -s->Z, pz = s->X; break;
        case 2: px = -s->X, pz = -s->Z; break;
        case 3: px = s->Z, pz = -s->X; break;
        default: break;
        }
        p->X = int16_t(px + x);
        p->Y = int16_t(s->Y + y);
        p->Z = int16_t(pz + z);
        p->ModelOrdinal = ordinal;
        (tail ? tail->Next : PointList) = p;
        tail = p;
    }
    Loop = src->Loop;
    if (Loop && tail)
        tail->Next = PointList;
    Countpoints(this);
}

// Mode 0 merges two loops and mode 1 joins two open strings; other pairs are left alone. On
// success `other` is empty but not deleted, which is left to the caller.
bool SRailString::TryJoin(SRailString* other, int mode)
{
    if (!PointList || !other || !other->PointList || !BoxesMeet(this, other))
        return false;
    if (mode == 0)
        return Loop && other->Loop && MergeLoops(other);
    if (mode == 1)
        return !Loop && !other->Loop && JoinEnds(other);
    return false;
}

// Joins two open strings whose ends meet, dropping one of the two points that coincide. B may come
// out reversed even when the answer is false.
bool SRailString::JoinEnds(SRailString* other)
{
    SRailString& A = *this;
    SRailString& B = *other;
    if (!A.PointList || !B.PointList || A.Loop || B.Loop)
        return false;
    // When both start or both end at the same place, B is turned round, so that one string's end
    // meets the other's start.
    if (RailPoint_Near(B.PointList, A.PointList) || RailPoint_Near(B.Last(), A.Last()))
        B.Reverse();
    SRailPoint* aFirst = A.PointList;
    SRailPoint* aLast = A.Last();
    SRailPoint* bFirst = B.PointList;
    SRailPoint* bLast = B.Last();
    if (RailPoint_Near(aFirst, bLast)) {
        SRailPoint* aSecond = aFirst->Next;
        SRailPoint* bBeforeLast = Before(&B, bLast);
        ASSERT_HERE(aSecond != nullptr, "to next not defined");
        ASSERT_HERE(bBeforeLast != nullptr, "from last prev not defined");
        // If the points next to the joint are near each other too, both strings run along the same
        // line, and joining them would fold the rail back on itself.
        if (!aSecond || !bBeforeLast || RailPoint_Near(bBeforeLast, aSecond))
            return false;
        bLast->Next = aSecond;
        delete aFirst;
        A.PointList = bFirst;
        // With A as P1 P2 P3 and B as Q1 Q2, Q2 near P1, the result is Q1 Q2 P2 P3. If Q1 is near
        // P3 as well, Q1 is dropped, P3 leads back to Q2, and the string becomes a loop.
        if (RailPoint_Near(bFirst, aLast) && bFirst->Next) {
            aLast->Next = bFirst->Next;
            A.PointList = bFirst->Next;
            delete bFirst;
            A.Loop = 1;
        }
    } else if (RailPoint_Near(bFirst, aLast)) {
        SRailPoint* bSecond = bFirst->Next;
        SRailPoint* aBeforeLast = Before(&A, aLast);
        ASSERT_HERE(bSecond != nullptr, "to next not defined");
        ASSERT_HERE(aBeforeLast != nullptr, "to last prev not defined");
        if (!bSecond || !aBeforeLast || RailPoint_Near(aBeforeLast, bSecond))
            return false;
        aLast->Next = bSecond;
        delete bFirst;
        if (RailPoint_Near(aFirst, bLast) && aFirst->Next) {
            bLast->Next = aFirst->Next;
            A.PointList = aFirst->Next;
            delete aFirst;
            A.Loop = 1;
        }
    } else {
        return false;
    }
    B.PointList = nullptr;
    B.Count = 0;
    Countpoints(&A);
    return true;
}

// Joins two loops along a shared stretch and removes that stretch. For A B C D and C' B' E F,
// sharing the edge between B and C, the result is the loop B E F C' D A. `other` is left empty.
bool SRailString::MergeLoops(SRailString* other)
{
    ASSERT_HERE(other && Loop && other->Loop, "both strings must be loops");
    if (!other || !Loop || !other->Loop || !PointList || !other->PointList)
        return false;
    ASSERT_HERE(PointList->Next != PointList, "Dest is loop of one");
    ASSERT_HERE(other->PointList->Next != other->PointList, "Source is loop of one");
    const std::vector<SRailPoint*> a = Points(this), b = Points(other);
    if (a.size() < 2 || b.size() < 2)
        return false;
    SRailPoint *runFirst, *runLast;
    if (!FirstArmedRun(
            a, [&](SRailPoint* p) { return NearIn(b, p) != nullptr; }, &runFirst, &runLast))
        return false;
    SRailPoint *bFirst, *bLast;
    if (!FirstArmedRun(
            b, [&](SRailPoint* p) { return NearIn(a, p) != nullptr; }, &bFirst, &bLast))
        return false;
    SRailPoint* aFirst = NearIn(a, bFirst);
    SRailPoint* aLast = NearIn(a, bLast);
    ASSERT_HERE(aFirst != nullptr, "No first to point found");
    ASSERT_HERE(aLast != nullptr, "No first from point found");
    if (!aFirst || !aLast)
        return false;
    // Both ends of the shared run lie at one point of this loop. A copy gives the cut two distinct
    // ends; Split makes SplitLoop pass over the point.
    if (aLast == aFirst) {
        SRailPoint* copy = CopyPoint(aFirst);
        copy->Next = aFirst->Next;
        aFirst->Next = copy;
        aFirst->Split = copy->Split = 1;
        aFirst = copy;
    }
    DeleteBetween(aLast, aFirst);
    DeleteBetween(bFirst, bLast);
    aLast->Next = bLast->Next;
    bFirst->Next = aFirst->Next;
    delete bLast;
    delete aFirst;
    PointList = aLast;
    other->PointList = nullptr;
    other->Count = 0;
    other->Loop = 0;
    Countpoints(this);
    return true;
}

// Cuts a loop that touches itself into two and drops the doubled stretch. From f l x1 x2 lp fp y1
// y2, where f is near fp and l near lp, this loop keeps f y1 y2 and the returned one is lp x1 x2.
// Null means there was nothing to split.
SRailString* SRailString::SplitLoop()
{
    if (!Loop || !PointList)
        return nullptr;
    const std::vector<SRailPoint*> loop = Points(this);
    SRailPoint* partner = nullptr;
    SRailPoint *f = nullptr, *l = nullptr, *fp = nullptr, *lp = nullptr;
    bool armed = false;
    // Two rounds, as in FirstArmedRun, so that a run across the list's start is seen whole. Unlike
    // there, a run of a single point is accepted.
    for (size_t step = 0; step < 2 * loop.size(); step++) {
        SRailPoint* p = loop[step % loop.size()];
        partner = p->Split ? nullptr : NearIn(loop, p, p);
        if (!partner)
            armed = f == nullptr;
        else if (armed) {
            if (!f)
                f = p, fp = partner;
            l = p, lp = partner;
        }
    }
    if (!f)
        return nullptr;
    // Copies keep the ends of each cut distinct, as DeleteBetween needs, when the loop touches
    // itself at a single point.
    if (l == f) {
        SRailPoint* copy = CopyPoint(f);
        copy->Next = f->Next;
        f->Next = copy;
        l = copy;
    }
    if (fp == lp) {
        SRailPoint* copy = CopyPoint(lp);
        copy->Next = lp->Next;
        lp->Next = copy;
        fp = copy;
    }
    DeleteBetween(f, l);
    DeleteBetween(lp, fp);
    auto* split = new SRailString;
    split->Loop = 1;
    split->PointList = lp;
    lp->Next = l->Next;
    delete l;
    PointList = f;
    f->Next = fp->Next;
    delete fp;
    Countpoints(this);
    Countpoints(split);
    return split;
}

// Looks for a stretch of `other` that carries on straight from an open end of this string, and
// returns it as a new string of copies owned by the caller. With a loop P Q R S and a string
// ending X P, where X, P and Q are in line, it returns P Q. `other` is not changed.
SRailString* SRailString::FindShared(SRailString* other)
{
    ASSERT_HERE(PointList && PointList->Next, "not enough points in string");
    if (!PointList || !PointList->Next || Loop || !other || !other->PointList)
        return nullptr;
    const std::vector<SRailPoint*> b = Points(other);
    SRailPoint *a3 = nullptr, *a4 = nullptr, *at = nullptr;
    for (SRailPoint* q : b) {
        if (RailPoint_Near(q, PointList)) {
            a3 = PointList, a4 = PointList->Next, at = q;
            break;
        }
        if (RailPoint_Near(q, Last())) {
            a3 = Last(), a4 = Before(this, a3), at = q;
            break;
        }
    }
    if (!at)
        return nullptr;
    auto* k = new SRailString;
    k->AddPoint(CopyPoint(at), false);
    for (size_t steps = 0; steps < b.size(); steps++) {
        SRailPoint* b0 = Before(other, at);
        SRailPoint* b1 = at->Next;
        // Where `other` itself runs straight through the point, the stretch ends. At the very
        // first point this leaves one copy, which is too short, so the result is null.
        if (b0 && b1 && RailPoint_SameDirection(b0, at, b1))
            break;
        SRailPoint* next = nullptr;
        for (SRailPoint* c : {b0, b1})
            if (c && !next && RailPoint_SameDirection(a4, a3, c))
                next = c;
        if (!next)
            break;
        SRailPoint* copy = CopyPoint(next);
        k->AddPoint(copy, false);
        a4 = a3;
        a3 = copy;
        at = next;
    }
    if (k->Count >= 2 && Countpoints(k) >= 2)
        return k;
    delete k;
    return nullptr;
}

// Removes from this string the stretch that `kill` describes, keeping its two end points where
// they are still needed. It can leave the string open, shortened or empty, and the part behind the
// cut is handed over in *fragment. `kill` may come out reversed.
bool SRailString::CutAlong(SRailString* kill, SRailString** fragment)
{
    ASSERT_HERE(PointList != nullptr, "PointList not specified");
    ASSERT_HERE(kill && kill->PointList, "kill string PointList not specified");
    ASSERT_HERE(kill && !kill->Loop, "kill string cannot be a loop");
    if (!PointList || !kill || !kill->PointList || kill->Loop)
        return false;
    const std::vector<SRailPoint*> b = Points(this);
    SRailPoint* p = nullptr;
    SRailPoint* match = nullptr;
    for (SRailPoint* q : b) {
        std::vector<SRailPoint*> k = Points(kill);
        match = NearIn(k, q);
        if (match) {
            p = q;
            break;
        }
    }
    if (!p)
        return false;
    // The walk below goes forward through both strings, so `kill` must start at the matching
    // point.
    if (match == kill->Last())
        kill->Reverse();
    std::vector<SRailPoint*> k = Points(kill);
    if (k.size() < 2 || !p->Next || !RailPoint_Near(p->Next, k[1]))
        return false;
    const bool wasFirst = p == PointList;
    SRailPoint* q = p->Next;
    for (size_t i = 1; i + 1 < k.size(); i++) {
        ASSERT_HERE(q != nullptr, "kill test is undefined");
        if (!q)
            return false;
        ASSERT_HERE(RailPoint_Near(q, k[i]), "point doesn't match delete string");
        SRailPoint* next = q->Next;
        if (q == PointList) // a loop cut through its first point starts after the cut
            PointList = next;
        delete q;
        q = next;
    }
    // An opened loop now runs from the point behind the cut round to the one before it: P Q R S
    // without P Q becomes Q R S P. In an open string cut at its start, p would be left without a
    // line and goes.
    p->Next = nullptr;
    if (Loop) {
        Loop = 0;
        PointList = q;
    } else if (wasFirst) {
        delete p;
        PointList = q;
    } else if (q) {
        // The points after the cut become their own string.
        auto* rest = new SRailString;
        rest->PointList = q;
        if (q->Next && fragment) {
            Countpoints(rest);
            *fragment = rest;
        } else {
            delete rest;
        }
    }
    // A string cut down to fewer than two points is deleted.
    if (!PointList || !PointList->Next) {
        Clear();
        return true;
    }
    Countpoints(this);
    return true;
}

// Moves a stretch both strings run along from `other` to this one, so that it exists once. `other`
// may be left empty, and *fragment then belongs to the caller. The answer tells whether the
// stretch was attached here.
bool SRailString::KillShared(SRailString* other, SRailString** fragment)
{
    ASSERT_HERE(!(Loop && other && other->Loop), "at least one string must be non-loop");
    if (!other || (Loop && other->Loop))
        return false;
    SRailString* k = FindShared(other);
    if (!k)
        return false;
    other->CutAlong(k, fragment);
    Countpoints(this);
    const bool joined = JoinEnds(k);
    delete k;
    return joined;
}

SRailString* SRailSet::NewString()
{
    auto* s = new SRailString;
    if (Last)
        Last->Next = s;
    else
        First = s;
    Last = s;
    return s;
}

// Takes over the string and overwrites its Next. Callers moving strings out of another list must
// therefore read Next beforehand.
void SRailSet::Append(SRailString* s)
{
    ASSERT_HERE(s != nullptr, "string not defined");
    ASSERT_HERE(s && s->PointList, "string point list not defined");
    if (!s)
        return;
    s->Next = nullptr;
    if (Last)
        Last->Next = s;
    else
        First = s;
    Last = s;
}

// Hands the first string to the caller, who then owns it; null when the set is empty.
SRailString* SRailSet::PopFront()
{
    ASSERT_HERE(First != nullptr, "string list is empty");
    SRailString* s = First;
    if (!s)
        return nullptr;
    First = s->Next;
    if (!First)
        Last = nullptr;
    s->Next = nullptr;
    return s;
}

void SRailSet::Clear()
{
    while (First) {
        SRailString* next = First->Next;
        delete First;
        First = next;
    }
    Last = nullptr;
}

int SRailSet::StringCount() const
{
    int n = 0;
    for (SRailString* s = First; s; s = s->Next)
        n++;
    return n;
}

int SRailSet::PointCount() const
{
    int n = 0;
    for (SRailString* s = First; s; s = s->Next)
        n += Countpoints(s);
    return n;
}

// Tries the first waiting string against `o` from the finished list. The result is 0 for nothing
// joined, 1 when `o` went into the head, 2 when `o` took a stretch from the head, and 3 the other
// way round. Parts cut loose go to the end of `in` and are tried later.
int RailSet_TryMergeHead(SRailSet* in, SRailString* o, int mode)
{
    SRailString* head = in->First;
    if (head->TryJoin(o, mode)) {
        // Two merged loops can touch at further places, so the result is split at once.
        if (SRailString* split = head->SplitLoop())
            in->Append(split);
        return 1;
    }
    if (mode != 1 || (head->Loop && o->Loop))
        return 0;
    SRailString* fragment = nullptr;
    const bool headTook = head->KillShared(o, &fragment);
    if (fragment)
        in->Append(fragment);
    if (headTook)
        return 3;
    fragment = nullptr;
    const bool otherTook = o->KillShared(head, &fragment);
    if (fragment)
        in->Append(fragment);
    return otherTook ? 2 : 0;
}

// Works through `in` until it is empty. A string that changes nothing moves to `out`; after a
// change the first waiting string is tried again from the start of `out`, since its new shape may
// fit strings it was already compared with.
void RailSet_Merge(SRailString** out, SRailSet* in, int mode)
{
    ASSERT_HERE(in != nullptr, "null pointer");
    if (!in)
        return;
    ASSERT_HERE(in->First != nullptr, "empty rail set");
    ASSERT_HERE(!in->First || in->First->PointList, "empty rail string");
    auto unlink = [out](SRailString* o) {
        for (SRailString** l = out; *l; l = &(*l)->Next)
            if (*l == o) {
                *l = o->Next;
                o->Next = nullptr;
                return;
            }
    };
    auto append = [out](SRailString* s) {
        SRailString** l = out;
        while (*l)
            l = &(*l)->Next;
        s->Next = nullptr;
        *l = s;
    };
    // Every result shortens or joins strings; the bound only guards a set
    // whose operations would undo each other.
    for (int passes = 0; in->First && passes < kMaxRailWalk; passes++) {
        if (!in->First->PointList) { // emptied by a cut
            delete in->PopFront();
            continue;
        }
        if (!*out) {
            append(in->PopFront());
            continue;
        }
        bool changed = false;
        for (SRailString* o = *out; o; o = o->Next) {
            const int result = RailSet_TryMergeHead(in, o, mode);
            if (result == 0)
                continue;
            changed = true;
            // An `o` that was joined or emptied is deleted. One that grew goes back to the waiting
            // set, because it may now meet other finished strings. After result 3 a shortened `o`
            // simply stays in `out`.
            if (result == 1 || !o->PointList) {
                unlink(o);
                delete o;
            } else if (result == 2) {
                unlink(o);
                in->Append(o);
            }
            // o may be gone or moved to the other set: its Next is not this list's.
            break;
        }
        if (!changed)
            append(in->PopFront());
    }
    in->Clear();
}

// Gathers the rails of the placed pieces in park coordinates and joins them. Loops are merged
// first, so edges between adjoining pieces vanish, and the open strings are then fitted to what
// remains.
void CreateRails(CLevelGen* gen)
{
    gen->WorldRails.Clear();
    SRailSet work = {};
    int ordinal = 0;
    // The ordinal also counts pieces without rails, so it equals the piece's item number in the
    // level.
    for (EditorOutModel* m = gen->Placed; m; m = m->Next, ordinal++) {
        if (!m->Source->Rails)
            continue;
        for (SRailString* r = m->Source->Rails->First; r; r = r->Next) {
            auto* s = new SRailString;
            s->CopyTransformed(r, m->Pos[0], m->Pos[1], m->Pos[2], m->Rotation, ordinal);
            if (s->PointList)
                work.Append(s);
            else
                delete s;
        }
    }
    if (work.First) {
        SRailString* loops = nullptr;
        RailSet_Merge(&loops, &work, 0);
        work = {};
        for (SRailString* s = loops; s;) {
            // Append clears Next, so the following string is remembered first.
            SRailString* next = s->Next;
            work.Append(s);
            s = next;
        }
        SRailString* merged = nullptr;
        RailSet_Merge(&merged, &work, 1);
        for (SRailString* s = merged; s;) {
            SRailString* next = s->Next;
            gen->WorldRails.Append(s);
            s = next;
        }
    }
    DEBUG_printf("Leaving CreateRails\n");
}

// Reads the theme's trigger file and gives each source model the rail strings that belong to it,
// in coordinates relative to the model. The file is unloaded again at the end, so everything
// needed is copied.
void CLevelGen::LoadThemeRails(const char* fileName)
{
    if (ThemeRegion < 0)
        return;
    const uint32_t* checksums = PSXRegions[ThemeRegion].pModelChecksums;
    // The park's rails come from this file.
    if (!Trig_LoadFile(fileName) && ForPlay)
        Trig_StopOnFile();
    const int nodes = Trig_NodeCount();
    for (int n = 1; n < nodes; n++) {
        if (!Rail_IsActiveNode(n))
            continue;
        int trick = -1;
        // A rail belongs to a model through a linked trick object; a rail without one is skipped.
        // Should several be linked, the last one is used.
        for (int k = 0; k < Rail_GetNumLinks(n); k++)
            if (Trig_NodeType(Rail_GetLink(n, k)) == NODE_TRICKOB)
                trick = Rail_GetLink(n, k);
        if (trick < 0)
            continue;
        STrigNodeSpan span;
        if (!Trig_GetNodeSpan(trick, &span))
            continue;
        // The checksum: after the type, the link count and the links, at the
        // next 4-byte boundary counting from the file's start.
        const int links = Psx_Read16(span.start + 2);
        // A node at file offset 100 with 3 links has them end at 110, so the checksum is read at
        // 112. The bounds test after this skips a node too short to hold it.
        size_t off = size_t(span.start - span.data) + 4 + 2 * size_t(links);
        off = (off + 3) & ~size_t(3);
        if (span.data + off + 4 > span.end)
            continue;
        const uint32_t checksum = Psx_Read32(span.data + off);
        int source = -1;
        for (int i = 0; i < SourceCount && checksums && source < 0; i++)
            if (checksums[i] == checksum)
                source = i;
        ASSERT_HERE(source >= 0, "no model found matching trickob");
        if (source < 0)
            continue;
        SSourceModel& src = Sources[source];
        if (!src.Rails)
            src.Rails = static_cast<SRailSet*>(Editor_New(sizeof(SRailSet)));
        SRailString* s = src.Rails->NewString();
        int current = n;
        // Follows the rail until it ends at node 0 or returns to its first node. The limit of one
        // step per node stops a chain that circles without passing that node.
        for (int steps = 0; steps < nodes && current != 0 && !s->Loop; steps++) {
            CVector pos;
            const auto* after = static_cast<const uint8_t*>(Trig_GetPosition(&pos, uint16_t(current)));
            STrigNodeSpan at;
            auto* p = new SRailPoint;
            // Taking off the model's own position lets CopyTransformed turn and place the rail
            // with any instance: a node at 5000 with the model at 4800 is stored as 200.
            p->X = int16_t((pos.vx >> 12) - src.ItemPos[0]);
            p->Y = int16_t((pos.vy >> 12) - src.ItemPos[1]);
            p->Z = int16_t((pos.vz >> 12) - src.ItemPos[2]);
            // The flags lie 6 bytes behind the position and are read only if they are still inside
            // the node.
            if (after && Trig_GetNodeSpan(current, &at) && after + 8 <= at.end)
                p->Flags = Psx_Read16(after + 6);
            const int next = Rail_GetNextNode(current);
            ASSERT_HERE(s != nullptr, "string is NULL");
            // If the next node is the one the rail began with, this is the last point and closes
            // the loop.
            s->AddPoint(p, next == n);
            current = next;
        }
        if (s->PointList && s->PointList->Next)
            Countpoints(s);
        s->NormaliseLoop();
    }
    Trig_UnloadFile();
}
