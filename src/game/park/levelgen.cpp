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
    m->Width = int8_t(w);
    m->Depth = int8_t(d);
    m->Height = int8_t(h);
    static constexpr int kEdgeX[4] = {0, 2, 1, 3}, kEdgeZ[4] = {2, 1, 3, 0};
    const int r = rotation & 3;
    m->Pos[0] = int16_t((x - GridW / 2) * kParkCellSize + s.Edge[kEdgeX[r]]);
    m->Pos[1] = int16_t(-level * kParkLevelHeight);
    m->Pos[2] = int16_t((GridH / 2 - z) * kParkCellSize - s.Edge[kEdgeZ[r]]);
    m->X = uint8_t(x);
    m->Level = uint8_t(level);
    m->Z = uint8_t(z);
    m->Rotation = uint8_t(r);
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
