// The park generator object: the theme it has loaded with its source models,
// the grids of model instances beside the park map, and the placing and
// removing of pieces; the level it generates from the park.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "game/park/genobjs.h"
#include "game/park/leveleditor.h"

constexpr int kMaxSourceModels = 250;
constexpr int kMaxNeighbours = 16;
constexpr int kZoneCells = 20;
constexpr int kZoneCellItems = 96;
constexpr int kZoneChunkId = 10;
constexpr int kZoneChunkEmpty = 6428; // header and 400 cells without items

struct SRailString;
// A model's rail strings, first to last.
struct SRailSet {
    SRailString* First;
    SRailString* Last;
};

struct SStartPoint {
    uint8_t Used;
    int32_t X, Z, Level;
    int32_t Direction; // the piece's rotation minus 1, modulo 4
};

// The instances on each of a cell's five levels.
struct SModelSlots {
    EditorOutModel* Level[kParkLevels];
};

class CLevelGen {
public:
    explicit CLevelGen(bool forPlay);
    ~CLevelGen();
    CLevelGen(const CLevelGen&) = delete;
    CLevelGen& operator=(const CLevelGen&) = delete;
    static void* operator new(std::size_t size);
    static void operator delete(void* p);

    void AllocGrids();
    void FreeGrids();
    void SetSize(int sizeIndex);
    void InitMap(bool clear);

    // Enters a piece whose minimum corner is (x, z) on `level`; refuses (logged)
    // a piece that would leave the park, overlap a filled slot or find no room
    // for its face records.
    bool PlacePiece(int x, int z, int level, int rotation, int piece);
    bool RemovePiece(int x, int z, int* minLevel, bool allowRiser);

    // Loads theme `name` with its companion files; false (logged, nothing
    // loaded) when a file is missing or refused or does not fit the park.
    bool LoadTheme(const char* name);
    void UnloadTheme();
    void UnloadThemeModels();
    void SetThemeAndSize(int theme, int sizeIndex, bool clear);
    bool ThemeLoaded() const { return themeReady; }

    void CreateModels();
    void FreeModels();
    void PurgeRemovedModels();

    // Floor fill: the filler block of every cell and level, merged, and one
    // instance per block.
    void BuildFloorTab();
    void CreateFloorModels();
    // The pieces touching each placed one beyond its last row and column.
    void FindNeighbours();
    // The zone chunk: its size, written at `out` unless `sizeOnly`; with
    // `empty` every cell is written without items.
    int BuildZoneGrid(void* out, bool sizeOnly, bool empty);

    // Editor switches on the written models.
    void MarkFacingFaces(EditorOutModel* m, bool on);
    void SetCoveredFloorFlags(EditorOutModel* m, bool clear);
    void MarkCoveredFloors();
    void ShowWallModels(bool hide);

    // Builds the park level into a spool region (stored through `region`) and
    // returns its image; `rebuildModels` makes every instance afresh.
    void* GeneratePark(int* region, bool rebuildModels);
    // Gaps, rails, floor blocks and gap pieces.
    void RemoveGapsAt(int x, int level, int z);
    void LoadThemeRails(const char* fileName);
    void FreeFloorModels();
    void FreeGapPieces();

    SParkCell** FloorTab = nullptr;
    SModelSlots** OutModelMap = nullptr;
    SModelSlots** FloorModelMap = nullptr;
    char ThemeName[16] = {};
    char WallName[16] = {};
    char LName[16] = {};
    int ThemeRegion = -1;
    int WallRegion = -1;
    int LRegion = -1;
    SSourceModel Sources[kMaxSourceModels] = {};
    int SourceCount = 0;
    EditorOutModel* Placed = nullptr;
    EditorOutModel* FloorModels = nullptr;
    GapPiece* GapPieces = nullptr;
    SStartPoint StartPoints[2] = {};
    bool ForPlay = false;
    int ModelCount = 0;    // placed plus floor instances of the last generation
    int WallItemCount = 0; // items of the wall file in the park level

private:
    bool Fits(int x, int z, int level, int rotation, int piece);
    void Settle(EditorOutModel* m, int x, int z, int level, int rotation, int w, int d);
    // Appends `item` to the zone cells of columns x0..x1 and rows z0..z1,
    // skipping cells outside the grid.
    void EnterZone(struct SZoneWork* grid, int x0, int x1, int z0, int z1, int item);
    // The gap pieces' lines, entered from item `firstItem` on; `u` turns a
    // distance from the grid's low corner into a zone cell.
    void EnterGapZones(struct SZoneWork* grid, int firstItem, const std::function<int(int)>& u, int minX, int minZ);
    // Checks and enters one instance of piece p as PlacePiece and CreateModels
    // do; null (logged) when it may not stand there.
    EditorOutModel* EnterModel(int x, int z, int level, int rotation, int piece);
    void RecordStart(int x, int z, int level, int rotation, int piece);
    bool themeReady = false;
};

// Turns every piece of the map into `theme`'s ids through the save ids.
void LevelGen_RethemeMap(int theme);
// Releases the generated park level (and its colour table).
void LevelGen_ReleaseLevel(bool freeColourTable);

struct SLevelGenState {
    // True while a theme loads for a level build (the palette loader may read it).
    bool BuildingForPlay = false;
};
extern SLevelGenState gLevelGen;

void LevelGen_ResetForTest();
