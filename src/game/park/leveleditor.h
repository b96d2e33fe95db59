// The park editor and the level it generates.
#pragma once

#include <cstdint>

class CItem;
class CLevelGen;
class EditorOutModel;
class LevelEditor;
struct SThemeFileFault;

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
// The module record as the front-end modules fill theirs: an empty clear hook
// and user functions 0 (the editor screen), 1 (the level build) and 2 (its
// release).
struct reloc_mod;
void LevelEditor_RelocatableModuleInit(reloc_mod* hooks);
// The play build of the park level from the map and the current theme.
void LevelEditor_GenerateLevel();
// Logs a description of a generated level image of `bytes` bytes: its items,
// its first models and faces, and whether its zone and end chunks follow the
// models. A diagnostic; the walk stops where the image would be overrun.
void LevelEditor_VerifyLevelImage(const void* image, uint32_t bytes);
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

// ---------------------------------------------------------------------------
// The editor's cursor: the selected piece shown where it would be placed.

constexpr int kCursorParts = 4;
constexpr int kBaseGrid = 8;

// One displayed part of the cursor's piece (part 0 the piece, part 1 the
// block shown on top of a riser).
struct SCursorPart {
    int Piece = -1;
    int Rotation = 0;
    int X = 0, LevelOffset = 0, Z = 0; // cells covered, from the minimum corner
    int W = 1, D = 1;                  // rotated size
    int OX = 0, OLevel = 0, OZ = 0;    // offset inside the unrotated footprint
    int UW = 1, UH = 1, UD = 1, RealH = 0;
    int WorldY = 0;
};

// The cursor's display items, made when first drawn; a copy of a cursor has
// none of its own yet.
struct SCursorItems {
    SCursorItems() = default;
    SCursorItems(const SCursorItems&) {}
    SCursorItems& operator=(const SCursorItems&) = delete;
    ~SCursorItems();
    CItem* Part[kCursorParts] = {};
    CItem* Grid[kBaseGrid * kBaseGrid] = {};
};

class EditorCursor {
public:
    int Piece = -1;
    int Rotation = 0;
    int X = 0, Z = 0; // minimum corner of the footprint
    int W = 1, D = 1; // rotated footprint
    int H = 1;        // the piece's height in levels
    CLevelGen* Gen = nullptr;

    // The centre cell the player moves; the ground level under the footprint;
    // the piece's totals over its parts (unrotated).
    int CX = 0, CLevel = 0, CZ = 0;
    int Ground = 0;
    int TotalW = 1, TotalH = 1, TotalD = 1, TotalRealH = 0;
    SCursorPart Parts[kCursorParts];
    // Animation: angles and positions from start to end over 4 steps (4 rests).
    int Step = 4;
    int StartAngle = 4096, EndAngle = 4096, Angle = 4096;
    int StartPos[3] = {}, EndPos[3] = {}, Pos[3] = {};          // footprint centre, 12 fraction bits
    int StartCentre[3] = {}, EndCentre[3] = {}, Centre[3] = {}; // centre cell
    bool LastRefresh = false;
    int ViewDir[3] = {0, 0, 1};
    int SortX = 0, SortZ = 0;
    SCursorItems Items;
    int BaseW = 0, BaseD = 0; // the base indicator grid shown
    bool BaseGridShown = false;
    bool BaseGridTop[kBaseGrid * kBaseGrid] = {};
    CItem* BaseGridItems = nullptr; // the chain of the grid's items, none when hidden
    // The models under the footprint whose neighbours' hidden faces show.
    static constexpr int kMaxMarked = kBaseGrid * kBaseGrid * kParkLevels;
    EditorOutModel* Marked[kMaxMarked] = {};
    int MarkedCount = 0;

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

    void SetPiece(int piece);
    void Turn(int quarterTurns);
    void MoveTo(int x, int level, int z);
    // 0 +x, 1 -z, 2 -x, 3 +z by one cell (two for a pool piece).
    void Move(int direction);
    void SetViewDir(const int dir[3]);
    // One frame of the turn and move animation; the sort step of the park.
    void Animate();
    // Which side of the cursor a model of the sorted park lies on: 0
    // unrelated, 1 behind, 2 in front.
    int Relate(const EditorOutModel* m) const;
    // Puts the models behind the cursor first in the park's sort list and
    // returns the index of the last of them (-1 none).
    int Split();
    void Draw();

    // Clears the marks the cursor left on the models under it.
    void Unmark();

private:
    void MarkUnder();
    void PlaceItems();
    void PlaceBaseGrid(int region, const CItem* themeItems, int themeCount);
};

// ---------------------------------------------------------------------------
// The editor's camera: four views of the cursor, turned in quarter turns.

class CBody;
class CCamera;

class EditorCamera {
public:
    EditorCamera();
    ~EditorCamera();
    EditorCamera(const EditorCamera&) = delete;
    EditorCamera& operator=(const EditorCamera&) = delete;

    int Mode = 1;       // 0 above, 1 and 2 at an angle, 3 high above
    int Angle = 3072;   // 0..4095
    int TurnTo = 3072;  // the angle after the running quarter turn
    int TurnStep = 0;   // 128 while turning
    int Target[3] = {}; // world units
    int Tripod[3] = {}; // world units
    CBody* TripodBody = nullptr;
    CBody* TargetBody = nullptr;
    CCamera* Camera = nullptr;

    void NextMode();
    void StartTurn();
    void SetTarget(int x, int y, int z);
    void Step();
    // From the camera to its target, as the mode puts it at the angle turned to.
    void ViewDir(int out[3]) const;
    // The tripod point of the mode at `angle`, from the target.
    void TripodFor(int angle, int out[3]) const;
};

// ---------------------------------------------------------------------------
// The piece panel: piece sets and pieces at the top, the button prompts at
// the bottom, the memory meter at the right edge.

class Font;
class Sprite2;
class PromptScreenElement;

class EditorPanel {
public:
    EditorPanel();
    ~EditorPanel();
    EditorPanel(const EditorPanel&) = delete;
    EditorPanel& operator=(const EditorPanel&) = delete;

    // -1 keeps the theme or the size.
    void SetThemeAndSize(int theme, int sizeIndex);
    int CurrentPiece() const;
    void StepSet(int delta);
    void SelectSet(int set);
    void StepPiece(int delta);
    void SelectPiece(int row);
    bool Usable(int row) const;
    void SetPromptMode(int mode);
    void Update();
    void Draw();
    // The meter's filled height, 0..159.
    int MeterUsed() const;

    Font* PanelFont = nullptr;
    Font* PromptFont = nullptr;
    Sprite2* L1L2 = nullptr;
    Sprite2* R1R2 = nullptr;
    PromptScreenElement* Prompts[6] = {};
    int Y = -43, TargetY = -43;
    int PromptMode = -1;
    int Theme = 0, SizeIndex = 0;
    int Set = -1, Row = -1;
    int RowCount = 0, SetCount = 0;
    int FirstRow = 0, PieceCount = 0;
    int ChangeDelay = 0;
    int MeterX = 545, MeterTargetX = 545;
    int MaxMemory = 0;
    char SetText[2][40] = {};
    char PieceText[2][40] = {};
};

// Records the park's memory budget as the meter's maximum.
void SetMaxAvailableMemory();
int LevelEditor_MaxAvailableMemory();

// ---------------------------------------------------------------------------
// The editor screen.

class NameControl;
class TextMenuWrapper;
struct SViewport;

// Menu states: 0 editing, else the open menu.
enum {
    EDMENU_NONE = 0,
    EDMENU_MAIN = 1,
    EDMENU_CARDSAVE = 2,
    EDMENU_CARDLOAD = 3,
    EDMENU_LEAVE = 4,
    EDMENU_THEME = 5,
    EDMENU_SIZE = 6,
    EDMENU_QUESTION = 7,
    EDMENU_DISK = 8,
    EDMENU_DISKSAVE = 9,
    EDMENU_DISKLOAD = 10,
    EDMENU_GAP = 11,
    EDMENU_GAPNAME = 12,
    EDMENU_GAPPOINTS = 13,
    EDMENU_GAPADJUST = 15,
};

class LevelEditor {
public:
    LevelEditor() = default;
    ~LevelEditor();
    LevelEditor(const LevelEditor&) = delete;
    LevelEditor& operator=(const LevelEditor&) = delete;

    EditorPanel* Panel = nullptr;
    CLevelGen* Gen = nullptr;
    EditorCursor* Cursor = nullptr;
    EditorCamera* Camera = nullptr;
    CItem* ItemList = nullptr; // the generated park's items
    int ParkRegion = -1;

    int ThemeRequest = -1, SizeRequest = -1;
    bool ParkLoaded = false, NewPark = false, ThemeChange = false;
    int LoadedSize = 0, LoadedTheme = 0;
    void* CardLoadBuffer = nullptr;
    void* CardSaveBuffer = nullptr;
    char SlotName[16] = {};
    int Slot = -1;
    TextMenuWrapper* Menu = nullptr;
    NameControl* Name = nullptr;
    Font* EdFont = nullptr;
    int MenuState = 0;
    int Confirm = 0;
    int EditMode = 0, PreviousMode = 0;
    int PendingGap = -1, CurrentGap = -1, GapEnd = 0;
    int RepeatCounter = 0;
    // What the last save or load told the player, shown until the next edit.
    char Message[48] = {};
    int MessageFrames = 0;
    SViewport* Viewport = nullptr;

    bool Opened = false;

    // Sets the screen up: fonts, generator, panel, camera, cursor, the park
    // generated and the viewport.
    void Open();
    // One frame's input and requests; true when the editor is left.
    bool Update();
    void Draw();
    // The park generated again for the editor and its item list taken.
    void Regenerate(bool rebuildModels);
    void Controls();
    void MenuStep();
    void AdjustStep();
    void OpenMenu(int state);
    void CloseMenu();
    void Tell(const char* text);
    // A decoded park becomes the load request, served by the next update; a
    // park that did not load is told to the player. False when the park may
    // not be adopted: it did not load, or its theme's files cannot be loaded.
    bool Adopt(bool loaded, const int* sizeAndTheme);
    // True (the player told which file) when a change to `theme` and
    // `sizeIndex` (-1 keeps either) needs a theme whose files cannot be loaded.
    bool Refuses(int theme, int sizeIndex);
    // Tells the player which theme file is missing or refused, if any.
    void TellFault(const SThemeFileFault& fault);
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
