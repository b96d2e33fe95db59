// The park editor and the level it generates.
#pragma once

#include <cstdint>

class CItem;
class CLevelGen;
class EditorOutModel;
class LevelEditor;

// Shows or hides the generated park's flagged items (`hide` 1: the skater is
// below the park) in that region.
void LevelEditor_ToggleFlaggedItems(int hide, int region);
// The park editor's state as at program start; ParkLevelRegion is its field.
struct SLevelEditorState {
    // The spool region of the generated park level, -1 when there is none.
    int ParkLevelRegion = -1;
};
extern SLevelEditorState gLevelEditor;
extern int& ParkLevelRegion;

// The editor module: loaded, called (0 the editor screen, 1 build the park
// level with its trigger nodes and rails in memory, 2 release it; anything
// else nothing) and unloaded. Loading and unloading have nothing to do here.
void LevelEditor_LoadModule();
void LevelEditor_CallModule(int call);
void LevelEditor_UnloadModule();
void LevelEditor_Main();
// The play build of the park level from the map and the current theme.
void LevelEditor_GenerateLevel();
// A fatal heap-1 block: the level image and the node file.
void* LevelEditor_Alloc(int size);

// Tests: the park editor's state as at program start (no park).
void LevelEditor_ResetForTest();

// ---------------------------------------------------------------------------
// The park map: a grid of cells, each a stack of up to five pieces.

constexpr int kParkLevels = 5;
constexpr int kParkSizes = 5;
constexpr int kMaxGridRows = 60;
constexpr int kParkMapBytes = 14400; // 900 cells, the largest park
constexpr int kGapEntries = 10;
constexpr int kParkCellSize = 340; // world units square
constexpr int kParkLevelHeight = 170;

struct SParkSize {
    const char* Text;
    int W, H;
};
extern const SParkSize kParkSizeTable[kParkSizes];

struct SParkCell {
    int16_t Piece[kParkLevels]; // piece id on each level, -1 empty
    uint8_t Rotation[kParkLevels];
    uint8_t Count; // 1 + the level the next piece of this cell would stand on
};
static_assert(sizeof(SParkCell) == 16);
static_assert(sizeof(SParkCell) * 900 == kParkMapBytes);

// One gap between two placed pieces (44 bytes, as park saves store it).
struct SGapEntry {
    uint8_t X[2], Level[2], Z[2];
    uint8_t Direction[2]; // 0 +x, 1 -z, 2 -x, 3 +z
    uint8_t LeftAdjust[2], RightAdjust[2];
    uint8_t State; // 255 free, 2 one end placed, 1 complete
    char Name[27];
    int32_t Score;
};
static_assert(sizeof(SGapEntry) == 44);

// The map as at program start: not allocated, a 24 by 24 park.
struct SParkMapState {
    SParkCell** GridTab = nullptr; // GridH row pointers into MapBlock
    SParkCell* MapBlock = nullptr;
    SGapEntry* GapTable = nullptr;
    bool MapInitPending = false; // the first user of the map clears it
    int GridSizeIndex = 1;
    int GridW = 24, GridH = 24;
    int CellSize = 0, LevelHeight = 0; // set by CLevelGen::InitMap
    LevelEditor* Editor = nullptr;     // the running editor screen, none outside it
};
extern SParkMapState gParkMap;
extern SParkCell**& GridTab;
extern SGapEntry*& GapTable;
extern int& GridSizeIndex;
extern int& GridW;
extern int& GridH;

// Allocates the map, its row table and the gap table once (heap 1) and marks
// the map for clearing by its first user; a second call allocates nothing.
void LevelEditor_AllocMap();
void LevelEditor_FreeMap();

// The park's memory budget left for pieces; 0 refuses placing.
int LevelEditor_ParkMemoryLeft();

// The editor's cursor, as far as placing and erasing read it.
class EditorCursor {
public:
    int Piece = -1;
    int Rotation = 0;
    int X = 0, Z = 0; // minimum corner of the footprint
    int W = 1, D = 1; // rotated footprint
    int H = 1;        // the piece's height in levels
    CLevelGen* Gen = nullptr;

    bool Place();
    bool Erase();
    EditorOutModel* TopModel();
    // Gaps at the top model: the complete gap ending there (and which end),
    // -1 none; a new end (false when there is no model or it carries one
    // already); the gaps ending there removed (false when none).
    int FindGap(int* end);
    bool AddGapEnd(int entry, int* newEntry);
    bool RemoveGaps();
    // Recomputes where the cursor's parts stand after a change.
    void Recompute();
};

// The piece panel, as far as a theme switch tells it.
class EditorPanel {
public:
    // -1 keeps the theme or the size.
    void SetThemeAndSize(int theme, int sizeIndex);
};

// The editor screen, as far as its theme switch reads it.
class LevelEditor {
public:
    EditorPanel* Panel = nullptr;
    CLevelGen* Gen = nullptr;
    EditorCursor* Cursor = nullptr;
    CItem* ItemList = nullptr; // the generated park's items
    int ParkRegion = -1;
};

// Switches the running editor's park to theme 0 or 1 and generates it again.
void LevelEditor_SwitchTheme(int theme);

void LevelEditor_ParkMapResetForTest();

// ---------------------------------------------------------------------------
// Park saves: a little-endian image of the park: version, size index and
// theme, 8-byte cells in row order, the ten gap entries, padding up to a
// multiple of 128 bytes.

constexpr int kParkImageVersion = 20003;
constexpr int kParkImageOldVersion = 20002; // cells only: its gaps load empty
constexpr int kParkImageMaxBytes = 7680;    // the 30 by 30 park's image
constexpr int kParkSlots = 10;

// The image length of park size `sizeIndex`, 0 for no size.
int LevelGen_ParkImageLength(int sizeIndex);
// Builds the current park's image in a new heap-1 block owned by the caller;
// returns its length.
int LevelGen_WriteParkImage(void** image);
// Decodes an image of `length` bytes into the map and the gap table and
// reports its size index and theme; nothing is resized or re-themed. An image
// of another version, or one that does not hold together, is refused (logged,
// false): the park stays as it was and the current size and theme are
// reported.
bool LevelGen_ReadParkImage(const void* image, int length, int* sizeAndTheme);
// The slot files "park%d.prk" in the data folder: a save (false, logged, when
// the file could not be created, written or closed) and a load into the map
// (false when the file is missing, short or refused).
bool LevelEditor_SaveParkSlot(int slot);
bool LevelEditor_LoadParkSlot(int slot, int* sizeAndTheme);
// Rewrites every slot file in the current version; the map is left cleared.
void LevelEditor_UpdateSavedParks();
