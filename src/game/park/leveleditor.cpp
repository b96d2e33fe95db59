#include "game/park/leveleditor.h"

#include <algorithm>
#include <cstdio>

#include "base/mem.h"
#include "game/park/editorpieces2.h"
#include "game/park/genobjs.h"
#include "game/park/levelgen.h"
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
