#include "game/park/leveleditor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/fileio.h"
#include "base/mem.h"
#include "game/park/editorpieces2.h"
#include "game/park/genobjs.h"
#include "game/park/levelgen.h"
#include "pc/pchost.h"
#include "platform/reset.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "world/objects/ob.h"
#include "world/spool.h"

const SParkSize kParkSizeTable[kParkSizes] = {
    {"16 BY 16", 16, 16}, {"24 BY 24", 24, 24}, {"30 BY 30", 30, 30}, {"30 BY 18", 30, 18}, {"60 BY 6", 60, 6},
};

SLevelEditorState gLevelEditor;
int& ParkLevelRegion = gLevelEditor.ParkLevelRegion;

void LevelEditor_ResetForTest() { gLevelEditor = {}; }
CORVEL_RESET("leveleditor", 575, LevelEditor_ResetForTest)

void LevelEditor_LoadModule() {}
void LevelEditor_UnloadModule() {}

void LevelEditor_CallModule(int call)
{
    switch (call) {
    case 0: LevelEditor_Main(); break;
    case 1: LevelEditor_GenerateLevel(); break;
    case 2: LevelGen_ReleaseLevel(false); break;
    default: break;
    }
}

void LevelEditor_GenerateLevel()
{
    auto* gen = new CLevelGen(true);
    if (gParkMap.MapInitPending) {
        DEBUG_printf("Doing Map Init, GenerateThemeNumber = %d\n", GenerateThemeNumber);
        gen->InitMap(true);
        gParkMap.MapInitPending = false;
    }
    EditorPieces_SetTheme(GenerateThemeNumber);
    char name[16];
    std::snprintf(name, sizeof name, "SkEd%d", GenerateThemeNumber + 1);
    gen->LoadTheme(name);
    gen->GeneratePark(&ParkLevelRegion, true);
    gen->GenerateTriggers();
    delete gen;
}

void LevelEditor_ToggleFlaggedItems(int hide, int region)
{
    if (!PlayingEditedPark || (hide != 0) == gEditorPieces.PoolsHidden)
        return;
    gEditorPieces.PoolsHidden = hide != 0;
    if (region < 0 || region >= MAXPSXS || !PSXRegions[region].pItems)
        return;
    CItem* items = PSXRegions[region].pItems;
    const int count = std::min(ParkModelCount, Spool_ItemCount(region));
    const int step = hide ? -127 : 127;
    for (int i = 0; i < count; i++) {
        const SModel* m = Spool_Model(region, items[i].mModel);
        if (!m || !(m->Flags & 0x200))
            continue;
        items[i].mFrame = int8_t(uint8_t(items[i].mFrame + step));
        items[i].mAnim = uint8_t(items[i].mAnim + step);
    }
}

SParkMapState gParkMap;
SParkCell**& GridTab = gParkMap.GridTab;
SGapEntry*& GapTable = gParkMap.GapTable;
int& GridSizeIndex = gParkMap.GridSizeIndex;
int& GridW = gParkMap.GridW;
int& GridH = gParkMap.GridH;

void LevelEditor_AllocMap()
{
    SParkMapState& m = gParkMap;
    if (!m.GridTab)
        m.GridTab = static_cast<SParkCell**>(Mem_NewAligned(sizeof(SParkCell*) * kMaxGridRows, BIGHEAP, 1));
    if (!m.MapBlock)
        m.MapBlock = static_cast<SParkCell*>(Mem_New(kParkMapBytes, BIGHEAP, 1, nullptr));
    if (!m.GapTable)
        m.GapTable = static_cast<SGapEntry*>(Mem_New(sizeof(SGapEntry) * kGapEntries, BIGHEAP, 1, nullptr));
    m.MapInitPending = true;
}

void LevelEditor_FreeMap()
{
    SParkMapState& m = gParkMap;
    if (m.GridTab)
        Mem_DeleteAligned(m.GridTab);
    if (m.MapBlock)
        Mem_Delete(m.MapBlock);
    if (m.GapTable)
        Mem_Delete(m.GapTable);
    m.GridTab = nullptr;
    m.MapBlock = nullptr;
    m.GapTable = nullptr;
}

// ---------------------------------------------------------------------------
// Placing and erasing at the cursor.

namespace {

bool InPark(int x, int z) { return x >= 0 && z >= 0 && x < GridW && z < GridH; }

} // namespace

bool EditorCursor::Place()
{
    CLevelGen* gen = Gen;
    const int p = Piece;
    if (!gen || !gen->ThemeLoaded() || !GridTab || !gen->OutModelMap || p < 0)
        return false;
    if (p == gEditorPieces.UnderConstruction)
        return false;
    if (LevelEditor_ParkMemoryLeft() == 0 || GenObjs_FreeFaceCount() == 0)
        return false;
    if (!InPark(X, Z) || W < 1 || D < 1 || X + W > GridW || Z + D > GridH)
        return false;
    const int flags = EditorPieces_GetFlags(p);
    const int base = GridTab[Z][X].Count - 1;
    const int top = (flags & PIECE_RISER) ? base + H : base;
    if (base < 0 || top >= kParkLevels)
        return false;
    // Only a flat area of equal stack height, with no taller piece in the way.
    for (int z = Z; z < Z + D; z++)
        for (int x = X; x < X + W; x++)
            if (GridTab[z][x].Count - 1 != base || gen->OutModelMap[z][x].Level[base])
                return false;
    if ((flags & PIECE_POOL) && base > 0)
        return false;
    // Pool edges against the neighbour beside the minimum corner's row or
    // column on each side: left, right, up, down.
    struct Side {
        int x, z, mine, theirs;
    };
    const Side sides[4] = {{X - 1, Z, 2, 0}, {X + W, Z, 0, 2}, {X, Z - 1, 1, 3}, {X, Z + D, 3, 1}};
    for (const Side& s : sides) {
        if (!InPark(s.x, s.z))
            continue;
        const EditorOutModel* n = gen->OutModelMap[s.z][s.x].Level[base];
        if (n && !EditorPieces_PoolLinksMatch(GetPoolLink(p, s.mine, Rotation),
                                              GetPoolLink(n->Source->PieceId, s.theirs, n->Rotation)))
            return false;
    }
    if (!gen->PlacePiece(X, Z, base, Rotation, p))
        return false;
    if (flags & PIECE_RISER)
        for (int z = Z; z < Z + D; z++)
            for (int x = X; x < X + W; x++) {
                SParkCell& c = GridTab[z][x];
                c.Count = uint8_t(base + H + 1);
                for (int l = base + 1; l <= base + H && l < kParkLevels; l++)
                    c.Piece[l] = -1;
            }
    return true;
}

bool EditorCursor::Erase()
{
    if (!Gen)
        return false;
    int minLevel = 0;
    bool removed = false;
    for (int pass = 0; pass < 2 && !removed; pass++)
        for (int z = Z; z < Z + D; z++)
            for (int x = X; x < X + W; x++)
                removed |= Gen->RemovePiece(x, z, &minLevel, pass == 1);
    Recompute();
    return removed;
}

EditorOutModel* EditorCursor::TopModel()
{
    if (!Gen || !Gen->OutModelMap || !GridTab || !InPark(X, Z))
        return nullptr;
    const int count = std::min<int>(GridTab[Z][X].Count, kParkLevels);
    for (int l = count - 1; l >= 0; l--)
        if (EditorOutModel* m = Gen->OutModelMap[Z][X].Level[l])
            return m;
    return nullptr;
}

void LevelEditor_SwitchTheme(int theme)
{
    ASSERT_HERE(theme == 0 || theme == 1, "incorrect theme %d", theme);
    LevelEditor* ed = gParkMap.Editor;
    if ((theme != 0 && theme != 1) || !ed || !ed->Gen)
        return;
    if (theme != GenerateThemeNumber) {
        GenerateThemeNumber = theme;
        LevelGen_RethemeMap(theme);
        if (ed->Panel)
            ed->Panel->SetThemeAndSize(theme, -1);
        LevelGen_ReleaseLevel(true);
        char name[16];
        std::snprintf(name, sizeof name, "SkEd%d", theme + 1);
        ed->Gen->LoadTheme(name);
    }
    ed->Gen->GeneratePark(&ed->ParkRegion, true);
    const int r = ed->ParkRegion;
    ed->ItemList = r >= 0 && r < MAXPSXS ? PSXRegions[r].pItems : nullptr;
    ASSERT_HERE(ed->ItemList != nullptr, "pItemList is NULL");
    if (ed->Cursor)
        ed->Cursor->Recompute();
}

// The blocks live in heap 1, which the memory manager's own reset takes back.
void LevelEditor_ParkMapResetForTest() { gParkMap = {}; }
CORVEL_RESET("parkmap", 576, LevelEditor_ParkMapResetForTest)

// ---------------------------------------------------------------------------
// Park saves.

namespace {

constexpr int kImageHeader = 12;
constexpr int kImageCell = 8;
constexpr int kImageGap = 44;

int CellBytes(int sizeIndex) { return kImageCell * kParkSizeTable[sizeIndex].W * kParkSizeTable[sizeIndex].H; }

void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = uint8_t(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutGap(uint8_t* p, const SGapEntry& g)
{
    for (int e = 0; e < 2; e++) {
        p[0 + e] = g.X[e];
        p[2 + e] = g.Level[e];
        p[4 + e] = g.Z[e];
        p[6 + e] = g.Direction[e];
        p[8 + e] = g.LeftAdjust[e];
        p[10 + e] = g.RightAdjust[e];
    }
    p[12] = g.State;
    std::memcpy(p + 13, g.Name, sizeof g.Name);
    Put32(p + 40, uint32_t(g.Score));
}

SGapEntry GetGap(const uint8_t* p)
{
    SGapEntry g{};
    for (int e = 0; e < 2; e++) {
        g.X[e] = p[0 + e];
        g.Level[e] = p[2 + e];
        g.Z[e] = p[4 + e];
        g.Direction[e] = p[6 + e];
        g.LeftAdjust[e] = p[8 + e];
        g.RightAdjust[e] = p[10 + e];
    }
    g.State = p[12];
    std::memcpy(g.Name, p + 13, sizeof g.Name);
    g.Score = int32_t(Get32(p + 40));
    return g;
}

void EmptyGaps()
{
    for (int i = 0; i < kGapEntries; i++) {
        SGapEntry& g = GapTable[i];
        g.State = 255;
        std::snprintf(g.Name, sizeof g.Name, "Gap %d", i + 1);
        g.Score = 1000;
    }
}

// Why an image cannot be loaded, or null when it holds together. A park
// image comes from a file or a card: every field that indexes is checked.
const char* ImageFault(const uint8_t* p, int length, int version)
{
    const int sizeIndex = int(Get32(p + 4));
    const int theme = int(Get32(p + 8));
    if (sizeIndex < 0 || sizeIndex >= kParkSizes)
        return "size index";
    if (theme < 0 || theme >= kThemeCount)
        return "theme";
    const int need =
        version == kParkImageVersion ? LevelGen_ParkImageLength(sizeIndex) : kImageHeader + CellBytes(sizeIndex);
    if (length < need)
        return "length";
    const int W = kParkSizeTable[sizeIndex].W, H = kParkSizeTable[sizeIndex].H;
    for (int i = 0; i < W * H; i++) {
        const uint8_t* c = p + kImageHeader + kImageCell * i;
        const int count = (c[6] | c[7] << 8) & 7;
        if (count < 1 || count > kParkLevels)
            return "level count";
        for (int l = 0; l < kParkLevels; l++)
            if (c[l] != 255 && c[l] >= kSaveIds)
                return "save id";
    }
    if (version != kParkImageVersion)
        return nullptr;
    for (int i = 0; i < kGapEntries; i++) {
        const SGapEntry g = GetGap(p + kImageHeader + CellBytes(sizeIndex) + kImageGap * i);
        if (g.State == 255)
            continue;
        if (g.State != 1 && g.State != 2)
            return "gap state";
        if (std::memchr(g.Name, 0, sizeof g.Name) == nullptr)
            return "gap name";
        for (int e = 0; e < 2; e++)
            if (g.X[e] >= W || g.Z[e] >= H || g.Level[e] >= kParkLevels || g.Direction[e] > 3 || g.LeftAdjust[e] > 3 ||
                g.RightAdjust[e] > 3)
                return "gap end";
    }
    return nullptr;
}

void SlotName(char* name, int size, int slot) { std::snprintf(name, size_t(size), "park%d.prk", slot); }

} // namespace

int LevelGen_ParkImageLength(int sizeIndex)
{
    if (sizeIndex < 0 || sizeIndex >= kParkSizes)
        return 0;
    const int bytes = kImageHeader + CellBytes(sizeIndex) + kImageGap * kGapEntries;
    return (bytes + 127) / 128 * 128;
}

int LevelGen_WriteParkImage(void** image)
{
    const int length = LevelGen_ParkImageLength(GridSizeIndex);
    auto* p = static_cast<uint8_t*>(Mem_New(unsigned(length), BIGHEAP, 1, nullptr));
    std::memset(p, 0, size_t(length));
    Put32(p, kParkImageVersion);
    Put32(p + 4, uint32_t(GridSizeIndex));
    Put32(p + 8, uint32_t(GenerateThemeNumber));
    uint8_t* c = p + kImageHeader;
    for (int z = 0; z < GridH; z++)
        for (int x = 0; x < GridW; x++, c += kImageCell) {
            const SParkCell& cell = GridTab[z][x];
            unsigned word = 0;
            for (int l = 0; l < kParkLevels; l++) {
                c[l] = cell.Piece[l] < 0 ? 255 : uint8_t(TranslatePieceOut(cell.Piece[l]));
                word |= unsigned(cell.Rotation[l] & 3) << (2 * l);
            }
            word = word << 3 | (cell.Count & 7u);
            c[6] = uint8_t(word);
            c[7] = uint8_t(word >> 8);
        }
    for (int i = 0; i < kGapEntries; i++, c += kImageGap)
        PutGap(c, GapTable[i]);
    *image = p;
    return length;
}

bool LevelGen_ReadParkImage(const void* image, int length, int* sizeAndTheme)
{
    sizeAndTheme[0] = GridSizeIndex;
    sizeAndTheme[1] = GenerateThemeNumber;
    const auto* p = static_cast<const uint8_t*>(image);
    if (!p || length < kImageHeader || !gParkMap.MapBlock || !GapTable) {
        DEBUG_printf("\nPark save image unreadable: %d bytes\n", length);
        return false;
    }
    const int version = int(Get32(p));
    if (version != kParkImageVersion && version != kParkImageOldVersion) {
        DEBUG_printf("\nINCORRECT SKATE PARK SAVE FILE VERSION!!!\n");
        DEBUG_printf("Current version is: %d\n", kParkImageVersion);
        DEBUG_printf("Version in file is: %d\n\n", version);
        return false;
    }
    if (const char* fault = ImageFault(p, length, version)) {
        DEBUG_printf("\nPark save image refused: bad %s\n", fault);
        return false;
    }
    if (version == kParkImageOldVersion) {
        DEBUG_printf("\nOUTDATED SKATE PARK SAVE FILE VERSION!!!\n");
        DEBUG_printf("You must save the file to update it to the current version\n");
        DEBUG_printf("Current version is: %d\n", kParkImageVersion);
        DEBUG_printf("Version in file is: %d\n\n", version);
    }
    const int sizeIndex = int(Get32(p + 4));
    sizeAndTheme[0] = sizeIndex;
    sizeAndTheme[1] = int(Get32(p + 8));
    // Row order of the image's own size from the block's start: the size
    // switch that follows lays the rows over it.
    const int cells = kParkSizeTable[sizeIndex].W * kParkSizeTable[sizeIndex].H;
    const uint8_t* c = p + kImageHeader;
    for (int i = 0; i < cells; i++, c += kImageCell) {
        SParkCell& cell = gParkMap.MapBlock[i];
        const unsigned word = unsigned(c[6] | c[7] << 8);
        for (int l = 0; l < kParkLevels; l++) {
            cell.Piece[l] = int16_t(c[l] == 255 ? -1 : TranslatePieceIn(c[l]));
            cell.Rotation[l] = uint8_t(word >> (3 + 2 * l) & 3);
        }
        cell.Count = uint8_t(word & 7);
    }
    if (version == kParkImageOldVersion) {
        EmptyGaps();
        return true;
    }
    for (int i = 0; i < kGapEntries; i++, c += kImageGap)
        GapTable[i] = GetGap(c);
    return true;
}

bool LevelEditor_SaveParkSlot(int slot)
{
    if (slot < 0 || slot >= kParkSlots)
        return false;
    void* image = nullptr;
    const int length = LevelGen_WriteParkImage(&image);
    char name[24];
    SlotName(name, sizeof name, slot);
    char path[32];
    std::snprintf(path, sizeof path, "data\\%s", name);
    PCinit();
    const int file = PCcreat(path, 0);
    bool ok = file >= 0 && PClseek(file, 0, 0) == 0 && PCwrite(file, image, length) == length;
    if (file >= 0)
        ok = PCclose(file) == 0 && ok;
    Mem_Delete(image);
    if (!ok)
        DEBUG_printf("Could not save the park to %s\n", name);
    return ok;
}

bool LevelEditor_LoadParkSlot(int slot, int* sizeAndTheme)
{
    sizeAndTheme[0] = GridSizeIndex;
    sizeAndTheme[1] = GenerateThemeNumber;
    if (slot < 0 || slot >= kParkSlots)
        return false;
    char name[24];
    SlotName(name, sizeof name, slot);
    const int length = FileIO_Open(name);
    if (length <= 0) {
        DEBUG_printf("No park in %s\n", name);
        return false;
    }
    void* buffer = Mem_New(unsigned(length), BIGHEAP, 1, nullptr);
    FileIO_Load(buffer);
    FileIO_Sync();
    const bool ok = LevelGen_ReadParkImage(buffer, length, sizeAndTheme);
    Mem_Delete(buffer);
    return ok;
}

void LevelEditor_UpdateSavedParks()
{
    DEBUG_printf("\nUpdating saved parks...\n");
    auto* gen = new CLevelGen(false);
    gen->InitMap(true);
    for (int slot = 0; slot < kParkSlots; slot++) {
        int sizeAndTheme[2];
        if (!LevelEditor_LoadParkSlot(slot, sizeAndTheme))
            continue;
        GridSizeIndex = sizeAndTheme[0];
        GridW = kParkSizeTable[GridSizeIndex].W;
        GridH = kParkSizeTable[GridSizeIndex].H;
        GenerateThemeNumber = sizeAndTheme[1];
        gen->InitMap(false);
        LevelEditor_SaveParkSlot(slot);
    }
    gen->InitMap(true);
    delete gen;
}

// ---------------------------------------------------------------------------
// The editor's depth sort.

namespace {

int8_t Sign(int v) { return int8_t(v > 0 ? 1 : v < 0 ? -1 : 0); }

} // namespace

void CLevelGen::SortStep(int sx, int sz)
{
    SortX = Sign(sx);
    SortZ = Sign(sz);
    if (!Resort && !CurrentSortModel)
        return;
    if (Resort) {
        ASSERT_HERE(SortListEnd <= kMaxSortModels, "out of models in sort list");
        ASSERT_HERE(SortListEnd >= 0, "SortListEnd is fucked up");
        for (EditorOutModel* list : {Placed, FloorModels})
            for (EditorOutModel* m = list; m; m = m->Next)
                if (m->Written && !(m->Written->Flags & 0x02))
                    m->Written->Flags &= uint16_t(~0x20);
        ShowWallModels(false);
        SortListIndex = Placed ? 0 : 1;
        CurrentSortModel = Placed ? Placed : FloorModels;
        SortListEnd = 0;
        SortOverflow = false;
        Resort = false;
    }
    for (int i = 0; i < kSortModelsPerStep && CurrentSortModel; i++) {
        SortInsert(CurrentSortModel);
        CurrentSortModel = SortOverflow ? nullptr : CurrentSortModel->Next;
        if (!CurrentSortModel && SortListIndex == 0 && !SortOverflow) {
            SortListIndex = 1;
            CurrentSortModel = FloorModels;
        }
    }
    if (!CurrentSortModel)
        SortListIndex = 2;
}

void CLevelGen::SortInsert(EditorOutModel* m)
{
    // The list is fixed: a park of more models is drawn unsorted instead.
    if (SortListEnd >= kMaxSortModels) {
        ASSERT_HERE(false, "out of models in sort list");
        SortOverflow = true;
        return;
    }
    ASSERT_HERE(SortListEnd >= 0, "SortListEnd is fucked up");
    int at = 0;
    for (; at < SortListEnd; at++) {
        ASSERT_HERE(SortList[at] != nullptr, "Sortlist entry %d is null", at);
        if (SortList[at] && SortCompare(m, SortList[at]) == 1)
            break;
    }
    std::memmove(&SortList[at + 1], &SortList[at], sizeof(SortList[0]) * size_t(SortListEnd - at));
    SortList[at] = m;
    SortListEnd++;
}

int CLevelGen::SortCompare(const EditorOutModel* m, const EditorOutModel* o) const
{
    auto notAhead = [this](const EditorOutModel* p, const EditorOutModel* q) {
        return (SortX < 0 && p->X >= q->X + q->Width) || (SortX > 0 && p->X + p->Width <= q->X) ||
               (SortZ < 0 && p->Z >= q->Z + q->Depth) || (SortZ > 0 && p->Z + p->Depth <= q->Z);
    };
    const bool a = !notAhead(m, o);
    const bool b = !notAhead(o, m);
    if (!a && !b)
        return 0;
    if (a != b)
        return a ? 1 : 2;
    const int mTop = m->Level + m->RealHCell, oTop = o->Level + o->RealHCell;
    if (mTop != oTop)
        return mTop > oTop ? 2 : 1;
    return m->Level > o->Level ? 2 : 1;
}
