#include "game/park/levelgen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/mem.h"
#include "game/park/editorpieces2.h"
#include "platform/reset.h"
#include "render/pack.h"
#include "render/pal.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "world/m3d.h"
#include "world/objects/ob.h"
#include "world/spool.h"

SLevelGenState gLevelGen;

namespace {

constexpr int kMaxThemeItems = 250;

// Footprint of a source turned by `rotation`: odd turns swap width and depth.
void Footprint(const SSourceModel& s, int rotation, int* w, int* d)
{
    const bool odd = rotation & 1;
    *w = odd ? s.Depth : s.Width;
    *d = odd ? s.Width : s.Depth;
}

// One grid: its row pointers and its cells in one zero-filled block.
template <class Cell>
Cell** NewGrid(int w, int h)
{
    auto* block = static_cast<uint8_t*>(Editor_New(unsigned(sizeof(Cell*) * h + sizeof(Cell) * w * h)));
    Cell** rows = reinterpret_cast<Cell**>(block);
    Cell* cells = reinterpret_cast<Cell*>(block + sizeof(Cell*) * h);
    for (int z = 0; z < h; z++)
        rows[z] = cells + z * w;
    return rows;
}

bool InPark(int x, int z) { return x >= 0 && z >= 0 && x < GridW && z < GridH; }

int StartIndex(int piece)
{
    for (int i = 0; i < 2; i++)
        if (piece >= 0 && piece == gEditorPieces.StartPiece[i])
            return i;
    return -1;
}

// Loads one level file and waits; the region, or -1 when it is missing or
// the loader refused it.
int LoadFile(const char* name, int heap)
{
    const int region = Spool_PSX(name, 0, 0, heap);
    SpoolSync();
    if (region < 0 || Spool_FindRegion(name) != region || PSXRegions[region].State != 1) {
        DEBUG_printf("theme file %s could not be loaded\n", name);
        return -1;
    }
    return region;
}

} // namespace

void* CLevelGen::operator new(std::size_t size) { return Editor_New(unsigned(size)); }
void CLevelGen::operator delete(void* p) { Editor_Delete(p); }

CLevelGen::CLevelGen(bool forPlay) : ForPlay(forPlay)
{
    GenObjs_ResetFaceBlocks(true);
    AllocGrids();
    M3d_SetFog(0, 6000, 2048);
    GenObjs_InitThemeShading();
}

CLevelGen::~CLevelGen()
{
    UnloadTheme();
    FreeModels();
    FreeFloorModels();
    FreeGapPieces();
    FreeGrids();
    // The face records go with the generator that set them up.
    GenObjs_FreeShadeTables();
}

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

void CLevelGen::InitMap(bool clear)
{
    SParkMapState& m = gParkMap;
    ASSERT_HERE(m.MapBlock != nullptr && m.GridTab != nullptr, "level map memory has not been allocated");
    ASSERT_HERE(m.GapTable != nullptr, "gap table has not been allocated");
    if (!m.MapBlock || !m.GridTab || !m.GapTable)
        return;
    for (int z = 0; z < GridH; z++)
        m.GridTab[z] = m.MapBlock + z * GridW;
    m.CellSize = kParkCellSize;
    m.LevelHeight = kParkLevelHeight;
    if (clear) {
        for (int i = 0; i < GridW * GridH; i++) {
            SParkCell& c = m.MapBlock[i];
            std::fill(std::begin(c.Piece), std::end(c.Piece), int16_t(-1));
            std::fill(std::begin(c.Rotation), std::end(c.Rotation), uint8_t(0));
            c.Count = 1;
        }
        for (int i = 0; i < kGapEntries; i++) {
            SGapEntry& g = m.GapTable[i];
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
    static constexpr int kEdgeX[4] = {0, 2, 1, 3}, kEdgeZ[4] = {2, 1, 3, 0};
    const int r = rotation & 3;
    m->Pos[0] = int16_t((x - GridW / 2) * kParkCellSize + s.Edge[kEdgeX[r]]);
    m->Pos[1] = int16_t(-level * kParkLevelHeight);
    m->Pos[2] = int16_t((GridH / 2 - z) * kParkCellSize - s.Edge[kEdgeZ[r]]);
    m->X = uint8_t(x);
    m->Level = uint8_t(level);
    m->Z = uint8_t(z);
    m->Rotation = uint8_t(r);
}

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
    const int needed = s.FaceCount();
    if (needed > kFaceRecords - gGenObjs.FacesUsed) {
        DEBUG_printf("out of faces: piece %d needs %d face records\n", piece, needed);
        return false;
    }
    return true;
}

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
    EditorOutModel** tail = &Placed;
    while (*tail)
        tail = &(*tail)->Next;
    *tail = m;
    return m;
}

void CLevelGen::RecordStart(int x, int z, int level, int rotation, int piece)
{
    const int i = StartIndex(piece);
    if (i >= 0)
        StartPoints[i] = {1, x, z, level, (rotation - 1) & 3};
}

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
    GridTab[z][x].Piece[level] = int16_t(piece);
    GridTab[z][x].Rotation[level] = uint8_t(rotation & 3);
    RecordStart(x, z, level, rotation, piece);
    return true;
}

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
                slot->Dead = 1;
                slot = nullptr;
                GridTab[zz][xx].Piece[l] = -1;
                GridTab[zz][xx].Count = uint8_t(b + 1);
            }
    // The neighbours see faces the piece hid: compare them all again.
    for (int zz = std::max(z0 - 1, 0); zz < std::min(z0 + d + 1, GridH); zz++)
        for (int xx = std::max(x0 - 1, 0); xx < std::min(x0 + w + 1, GridW); xx++)
            for (EditorOutModel* n : OutModelMap[zz][xx].Level)
                if (n) {
                    n->State = 2;
                    n->FaceReset = 1;
                }
    const int start = StartIndex(m->Source->PieceId);
    if (start >= 0)
        StartPoints[start].Used = 0;
    RemoveGapsAt(x0, b, z0);
    return true;
}

void CLevelGen::CreateModels()
{
    FreeModels();
    if (!GridTab)
        return;
    for (int z = 0; z < GridH; z++)
        for (int x = 0; x < GridW; x++)
            for (int a = 0; a < kParkLevels; a++) {
                const SParkCell& c = GridTab[z][x];
                if (a >= c.Count || c.Piece[a] == -1)
                    continue;
                if (EnterModel(x, z, a, c.Rotation[a], c.Piece[a]))
                    RecordStart(x, z, a, c.Rotation[a], c.Piece[a]);
            }
}

void CLevelGen::FreeModels()
{
    while (Placed) {
        EditorOutModel* next = Placed->Next;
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

void CLevelGen::PurgeRemovedModels()
{
    EditorOutModel** link = &Placed;
    while (*link) {
        EditorOutModel* m = *link;
        if (m->Dead) {
            *link = m->Next;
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
    if (ForPlay)
        gLevelGen.BuildingForPlay = true;
    UnloadTheme();
    GenObjs_ResetFaceBlocks(false);
    ASSERT_HERE(ThemeRegion < 0, "source PSX already loaded");

    char file[16];
    std::snprintf(file, sizeof file, "%s_L", name);
    LRegion = LoadFile(file, BIGHEAP);
    if (LRegion >= 0)
        std::snprintf(LName, sizeof LName, "%s", file);
    std::snprintf(file, sizeof file, "%s_W%d", name, GridSizeIndex + 1);
    WallRegion = LRegion >= 0 ? LoadFile(file, SMALLHEAP) : -1;
    if (WallRegion >= 0)
        std::snprintf(WallName, sizeof WallName, "%s", file);
    ThemeRegion = WallRegion >= 0 ? LoadFile(name, SMALLHEAP) : -1;
    bool ok = ThemeRegion >= 0;
    if (ok)
        std::snprintf(ThemeName, sizeof ThemeName, "%s", name);

    if (ok) {
        const int items = Spool_ItemCount(ThemeRegion);
        const int models = Spool_ModelCount(ThemeRegion);
        ASSERT_HERE(items <= kMaxThemeItems, "too many items");
        ASSERT_HERE(models <= kMaxSourceModels, "too many source models");
        ok = items <= kMaxThemeItems && models <= kMaxSourceModels;
        // Every piece of the table needs its model.
        for (int row = 0; ok && row < kPieceRows; row++) {
            const int id =
                PieceMap[row]
                    .Id[GenerateThemeNumber >= 0 && GenerateThemeNumber < kThemeCount ? GenerateThemeNumber : 0];
            if (id >= models) {
                DEBUG_printf("theme %s has no model for piece %d\n", name, id);
                ok = false;
            }
        }
        if (ok) {
            SourceCount = models;
            const CItem* list = PSXRegions[ThemeRegion].pItems;
            for (int i = 0; i < items && list; i++) {
                Sources[i].ItemPos[0] = list[i].mPos.vx >> 12;
                Sources[i].ItemPos[1] = list[i].mPos.vy >> 12;
                Sources[i].ItemPos[2] = list[i].mPos.vz >> 12;
            }
            for (int i = 0; i < models && ok; i++) {
                ok = GenObjs_PrepareSourceModel(&Sources[i], Spool_Model(ThemeRegion, i), i);
                if (!ok)
                    DEBUG_printf("theme %s has more boundary faces than the park can hold\n", name);
            }
        }
    }
    if (ok) {
        std::snprintf(file, sizeof file, "%s_T", name);
        LoadThemeRails(file);
        themeReady = true;
    } else {
        DEBUG_printf("theme %s not loaded\n", name);
        UnloadTheme();
    }
    gLevelGen.BuildingForPlay = false;
    return ok;
}

void CLevelGen::UnloadThemeModels()
{
    if (ThemeRegion >= 0 && ThemeName[0])
        Spool_ClearRegionByName(ThemeName);
    ThemeRegion = -1;
    ThemeName[0] = 0;
}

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
    Spool_RemoveUnusedTextures();
    Pal_RemoveUnusedPalettes();
    Pack_DefragmentFully();
}

void CLevelGen::SetThemeAndSize(int theme, int sizeIndex, bool clear)
{
    if (theme >= kThemeCount || theme < -1)
        theme = -1;
    if (sizeIndex >= kParkSizes || sizeIndex < -1)
        sizeIndex = -1;
    const bool themeChanges = theme != -1 && theme != GenerateThemeNumber;
    const bool sizeChanges = sizeIndex != -1 && sizeIndex != GridSizeIndex;
    if (!PlayingEditedPark)
        LevelGen_ReleaseLevel(false);
    // The instances hold face records of the buffer freed below: they go
    // first even while the edited park is being played.
    FreeModels();
    FreeFloorModels();
    FreeGapPieces();
    GenObjs_FreeShadeTables();
    if (!themeChanges && !sizeChanges) {
        GenObjs_InitThemeShading();
        InitMap(clear);
        return;
    }
    FreeGrids();
    if (sizeIndex != -1) {
        GridSizeIndex = sizeIndex;
        GridW = kParkSizeTable[sizeIndex].W;
        GridH = kParkSizeTable[sizeIndex].H;
    }
    DEBUG_printf("\nLoading up models, please wait...\n");
    if (theme != -1)
        GenerateThemeNumber = theme;
    char name[16];
    std::snprintf(name, sizeof name, "SkEd%d", GenerateThemeNumber + 1);
    LoadTheme(name);
    GenObjs_InitThemeShading();
    AllocGrids();
    InitMap(clear);
    LevelGen_RethemeMap(GenerateThemeNumber);
}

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
    const auto& fill = gEditorPieces.Fillers;
    for (int z = 0; z < GridH; z++)
        for (int x = 0; x < GridW; x++) {
            SParkCell& f = FloorTab[z][x];
            for (int a = 0; a < kParkLevels; a++) {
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
                        if (s.Flags & PIECE_RISER)
                            for (int m = a == 0 ? 1 : 0; m < h && a + m < kParkLevels; m++)
                                f.Piece[a + m] = -1;
                        if (s.Flags & PIECE_REPLACESFLOOR)
                            f.Piece[a] = -1;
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
                if (c < GridW - 1 && FloorTab[r][c + 1].Piece[a] == one) {
                    f.Piece[a] = fill[1][a];
                    f.Rotation[a] = 0;
                    FloorTab[r][c + 1].Piece[a] = -1;
                } else if (r < GridH - 1 && FloorTab[r + 1][c].Piece[a] == one) {
                    f.Piece[a] = fill[1][a];
                    f.Rotation[a] = 3;
                    FloorTab[r + 1][c].Piece[a] = -1;
                }
            }
    }
}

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
    if (!OutModelMap)
        return;
    for (EditorOutModel* m = Placed; m; m = m->Next) {
        m->NeighbourCount = 0;
        m->ZNeighbourCount = 0;
        auto add = [m](EditorOutModel* n) {
            if (!n || n == m)
                return;
            for (int i = 0; i < m->NeighbourCount; i++)
                if (m->Neighbours[i] == n)
                    return;
            // A 17th neighbour is reported and left out.
            ASSERT_HERE(m->NeighbourCount < kMaxNeighbours, "overflowed neighbor count");
            if (m->NeighbourCount < kMaxNeighbours)
                m->Neighbours[m->NeighbourCount++] = n;
        };
        const int x = m->X, z = m->Z, w = m->Width, d = m->Depth;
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
    struct Cell {
        uint8_t Count;
        int16_t Items[kZoneCellItems];
    } Cells[kZoneCells][kZoneCells]; // [zone row][zone column]
};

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

int CLevelGen::BuildZoneGrid(void* out, bool sizeOnly, bool empty)
{
    const int S = std::max(GridW, GridH) * kParkCellSize;
    const int minX = -(GridW / 2) * kParkCellSize;
    const int maxZ = (GridH / 2) * kParkCellSize;
    const int minZ = maxZ - S, maxX = minX + S;
    auto u = [S](int v) { return v * kZoneCells / S; };
    SZoneWork* grid = nullptr;
    int entries = 0;
    if (!empty) {
        grid = static_cast<SZoneWork*>(Editor_New(sizeof(SZoneWork)));
        int item = 0;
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
    const int size = kZoneChunkEmpty + 4 * entries;
    if (!sizeOnly && out) {
        auto* w = static_cast<int32_t*>(out);
        w[0] = kZoneChunkId;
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
