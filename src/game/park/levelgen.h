// The park generator object: the theme it has loaded with its source models,
// the grids of model instances beside the park map, and the placing and
// removing of pieces; the level it generates from the park.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "game/park/genobjs.h"
#include "game/park/leveleditor.h"

constexpr int kMaxSourceModels = 250;
constexpr int kMaxNeighbours = 16;
constexpr int kZoneCells = 20;
constexpr int kZoneCellItems = 96;
constexpr int kZoneChunkId = 10;
constexpr int kZoneChunkEmpty = 6428; // header and 400 cells without items

// Rails: points in whole units, strings of them (open or loops), and sets
// of strings.
constexpr int kRailNear = 6; // points this close in x, y and z are one point

struct SRailPoint {
    static void* operator new(std::size_t size);
    static void operator delete(void* p);
    int16_t X = 0, Y = 0, Z = 0;
    SRailPoint* Next = nullptr; // a loop's last point leads to its first
    int32_t ModelOrdinal = -1;  // index of the placed piece it came with
    uint16_t Flags = 0;         // the rail node's flags word
    uint8_t Split = 0;          // a copy made by a merge or split
};

bool RailPoint_Near(const SRailPoint* a, const SRailPoint* b);
// The turn at b from a-b to b-c is under about 45 degrees (y ignored).
bool RailPoint_SameDirection(const SRailPoint* a, const SRailPoint* b, const SRailPoint* c);

struct SRailString {
    static void* operator new(std::size_t size);
    static void operator delete(void* p);
    ~SRailString();
    int16_t Min[3] = {10000, 10000, 10000};
    int16_t Max[3] = {-10000, -10000, -10000};
    SRailPoint* PointList = nullptr;
    SRailString* Next = nullptr;
    uint8_t Loop = 0;
    int32_t Count = 0;

    void AddPoint(SRailPoint* p, bool makeLoop);
    void NormaliseLoop();
    void Reverse();
    void CopyTransformed(const SRailString* src, int x, int y, int z, int rotation, int ordinal);
    bool TryJoin(SRailString* other, int mode);
    bool JoinEnds(SRailString* other);
    bool MergeLoops(SRailString* other);
    SRailString* SplitLoop();
    SRailString* FindShared(SRailString* other);
    bool CutAlong(SRailString* kill, SRailString** fragment);
    bool KillShared(SRailString* other, SRailString** fragment);
    // Points in order (once around a loop); the last point.
    SRailPoint* Last() const;
    // Deletes every point; the string is left empty.
    void Clear();
};

int Countpoints(SRailString* s);

// A model's rail strings, first to last.
struct SRailSet {
    SRailString* First;
    SRailString* Last;
    SRailString* NewString();
    void Append(SRailString* s);
    SRailString* PopFront();
    // Deletes every string.
    void Clear();
    int StringCount() const;
    int PointCount() const;
};

void RailSet_Merge(SRailString** out, SRailSet* in, int mode);
int RailSet_TryMergeHead(SRailSet* in, SRailString* o, int mode);
class CLevelGen;
void CreateRails(CLevelGen* gen);

struct SStartPoint {
    uint8_t Used;
    int32_t X, Z, Level;
    int32_t Direction; // the piece's rotation minus 1, modulo 4
};

// The instances on each of a cell's five levels.
struct SModelSlots {
    EditorOutModel* Level[kParkLevels];
};

// The first file of a theme that cannot be loaded: what is wrong with it
// ("missing" or "refused"), its name in the data folder and where on disk the
// game looked for it; What is null when every file is there.
struct SThemeFileFault {
    const char* What = nullptr;
    std::string Name;
    std::string File;
};
// Checks the files theme `theme` at park size `sizeIndex` loads (the "_L"
// file, the wall file, the model file, the node file) without loading any:
// each is there, and the level files pass the loader's check.
SThemeFileFault LevelGen_CheckThemeFiles(int theme, int sizeIndex);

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
    // -1 keeps the theme or the size. While a theme is loaded, a change to a
    // theme or size whose files cannot be loaded is refused before anything
    // is freed; one the loader refuses past the file check brings the theme
    // before back. False (with the fault when `fault` is given) when the
    // requested theme is not the one loaded.
    bool SetThemeAndSize(int theme, int sizeIndex, bool clear, SThemeFileFault* fault = nullptr);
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
    // returns its image; `rebuildModels` makes every instance afresh. No
    // theme: no level (region -1), logged.
    void* GeneratePark(int* region, bool rebuildModels);
    // The park's trigger node file, installed in the trigger module.
    void GenerateTriggers();

    // Gaps: an end at a piece (entry -1 starts a gap; the entry or -1 when
    // all ten are in use), the gaps ending at a piece freed, an end's curtain
    // placed again, the per-frame tint of the pieces carrying ends.
    int AddGapEnd(int x, int level, int z, int entry);
    void RemoveGapsAt(int x, int level, int z);
    void RefreshGapEnd(int entry, int end);
    void ShowGapMode(bool on);
    void CreateGapPieces();
    void FreeGapPieces();
    void HighlightGapPieces(EditorOutModel* m);

    void LoadThemeRails(const char* fileName);
    void FreeFloorModels();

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
    int GapPieceCount = 0;
    GapPiece* PendingGapPiece = nullptr;
    CItem* FirstGapItem = nullptr;
    SRailSet WorldRails = {};
    int ItemCount = 0; // all items of the last generation
    int PulseLevel = 0, PulseStep = 16;
    SStartPoint StartPoints[2] = {};
    bool ForPlay = false;
    int ModelCount = 0;    // placed plus floor instances of the last generation
    int WallItemCount = 0; // items of the wall file in the park level

    // The editor's depth sort: SortList holds the placed and floor models
    // farthest first for the view signs (sx, sz), rebuilt after every
    // generation up to 16 models a step. A park of more models than the list
    // holds is left unsorted (logged).
    static constexpr int kMaxSortModels = 1200;
    static constexpr int kSortModelsPerStep = 16;
    void SortStep(int sx, int sz);
    void SortInsert(EditorOutModel* m);
    // 0 no order, 1 m before o, 2 m after o.
    int SortCompare(const EditorOutModel* m, const EditorOutModel* o) const;
    bool SortFinished() const { return !Resort && !CurrentSortModel; }
    bool SortUsable() const { return SortFinished() && !SortOverflow; }
    EditorOutModel* SortList[kMaxSortModels] = {};
    int SortListEnd = 0;
    bool Resort = false; // set by every generation
    bool SortOverflow = false;
    EditorOutModel* CurrentSortModel = nullptr;
    int SortListIndex = 2; // 0 placed models, 1 floor models, 2 done
    int8_t SortX = 0, SortZ = 0;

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
    // Gap pieces no longer point at a model about to be deleted.
    void ForgetGapModel(EditorOutModel* m);
    bool themeReady = false;
};

// Turns every piece of the map into `theme`'s ids through the save ids.
void LevelGen_RethemeMap(int theme);
// Releases the generated park level: its image, items and colour table go
// with its region, each once, and the region is -1 again.
void LevelGen_ReleaseLevel(bool freeColourTable);

struct SLevelGenState {
    // True while a theme loads for a level build (the palette loader may read it).
    bool BuildingForPlay = false;
    int ParkItemCount = 0;  // items of the generated park level
    int ParkModelCount = 0; // its model instances, the first items
};
extern SLevelGenState gLevelGen;
extern int& ParkItemCount;
extern int& ParkModelCount;

void LevelGen_ResetForTest();
