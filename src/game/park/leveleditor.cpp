/*
 * Runs the park editor from entry to exit, and also converts saved parks and builds a finished
 * park for play. LevelEditor_Main opens one LevelEditor and alternates its Draw and Update until
 * Update reports that the user leaves. Update takes pad input or steps a menu, then carries out
 * the theme, size or load request the menus recorded. The cursor, the panel, the generator and the
 * save code share the park through gParkMap, whose GridTab, GapTable and sizes are reached by
 * file-level references. Edits change that map first, and GeneratePark then turns it into models,
 * so Regenerate has to follow a successful edit.
 */
#include "game/park/leveleditor.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/fileio.h"
#include "base/mem.h"
#include "base/reloc.h"
#include "base/sfx.h"
#include "game/front/frontend2.h"
#include "game/front/frontloop.h"
#include "game/front/menu.h"
#include "game/front/mmu.h"
#include "game/front/namecontrol.h"
#include "game/main.h"
#include "game/park/editorpieces2.h"
#include "game/park/genobjs.h"
#include "game/park/levelgen.h"
#include "game/player_ui.h"
#include "pc/d3dscreen.h"
#include "pc/d3dtimer.h"
#include "pc/pad.h"
#include "pc/pchost.h"
#include "pc/winmain.h"
#include "platform/reset.h"
#include "render/db.h"
#include "render/font.h"
#include "render/image.h"
#include "render/m3ddefs.h"
#include "render/pack.h"
#include "render/pal.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "runtime/matrix.h"
#include "world/m3d.h"
#include "world/objects/camera.h"
#include "world/objects/ob.h"
#include "world/spool.h"

// The position in this table is the size index kept in GridSizeIndex and in park images. The size
// menu's ids, the reserves in LevelEditor_ParkMemoryLeft and the index 4 test in
// EditorPanel::Usable follow the same order, so entries cannot be moved without changing those and
// the meaning of saved parks.
const SParkSize kParkSizeTable[kParkSizes] = {
    {"16 BY 16", 16, 16}, {"24 BY 24", 24, 24}, {"30 BY 30", 30, 30}, {"30 BY 18", 30, 18}, {"60 BY 6", 60, 6},
};

SLevelEditorState gLevelEditor;
// An alias bound to the member, not a copy. The reset below assigns into gLevelEditor in place, so
// the reference keeps naming the live value.
int& ParkLevelRegion = gLevelEditor.ParkLevelRegion;

void LevelEditor_ResetForTest() { gLevelEditor = {}; }
CORVEL_RESET("leveleditor", 575, LevelEditor_ResetForTest)

void LevelEditor_LoadModule() {}
void LevelEditor_UnloadModule() {}

// The numbers follow the order of the hooks in LevelEditor_RelocatableModuleInit: 0 runs the
// editor, 1 generates the level, 2 releases it. An unknown number does nothing. Both tables have
// to change together.
void LevelEditor_CallModule(int call)
{
    switch (call) {
    case 0: LevelEditor_Main(); break;
    case 1: LevelEditor_GenerateLevel(); break;
    case 2: LevelGen_ReleaseLevel(false); break;
    default: break;
    }
}

namespace {

void ClearEditorModule(reloc_mod*) {}
// The hook table wants functions taking two ints and returning one. The arguments are ignored and
// the result is 0 for each of the three wrappers.
int RunEditor(int, int)
{
    LevelEditor_Main();
    return 0;
}
int RunGenerate(int, int)
{
    LevelEditor_GenerateLevel();
    return 0;
}
int RunRelease(int, int)
{
    LevelGen_ReleaseLevel(false);
    return 0;
}

} // namespace

void LevelEditor_RelocatableModuleInit(reloc_mod* hooks)
{
    hooks->clear = ClearEditorModule;
    hooks->userFunctions[0] = RunEditor;
    hooks->userFunctions[1] = RunGenerate;
    hooks->userFunctions[2] = RunRelease;
}

// Prints a report on a level image and changes nothing. The layout it walks is a 12-byte start,
// the item records, a model count, a table of model positions, the models themselves, a zone
// packet and an end marker. It stops at the first part that does not fit in `bytes`, because later
// positions are found from earlier lengths.
void LevelEditor_VerifyLevelImage(const void* image, uint32_t bytes)
{
    const auto* base = static_cast<const uint8_t*>(image);
    // Positions and lengths are 64-bit so that a huge count read from the image cannot wrap the
    // sum round to a small number and pass the test.
    auto has = [bytes](uint64_t at, uint64_t n) { return at + n <= bytes; };
    auto word = [base](uint64_t at) { return Psx_Read32(base + at); };
    DEBUG_printf("\nVERIFYING PSX\n\n");
    // The three words at 0, 4 and 8 must exist before the version and the item count are read. An
    // image pointer of null ends here too, before `word` is called.
    if (!base || !has(0, 12)) {
        DEBUG_printf("level image too short: %u bytes\n", unsigned(bytes));
        return;
    }
    DEBUG_printf("version: %x\n", unsigned(word(0)));
    const uint32_t n = word(8);
    DEBUG_printf("number of items: %d\n", int(n));
    // The item area keeps the level file's record size.
    const uint64_t countAt = 12 + uint64_t(kPsxItemBytes) * n;
    // Covers the model count word as well as four bytes per item, so the count can be read next.
    // The table for the real number of models is tested again once that number is known.
    if (!has(countAt, 4 + 4 * uint64_t(n))) {
        DEBUG_printf("item area runs past the image\n");
        return;
    }
    for (uint32_t i = 0; i < n; i++) {
        const uint64_t at = 12 + uint64_t(kPsxItemBytes) * i;
        DEBUG_printf("Item %d at: %x, next at %x, diff is %d\n", int(i), unsigned(at), unsigned(at + kPsxItemBytes),
                     kPsxItemBytes);
    }
    const uint32_t models = word(countAt);
    DEBUG_printf("\nnumber of models: %d\n", int(models));
    const uint64_t tableAt = countAt + 4;
    if (!has(tableAt, 4 * uint64_t(models))) {
        DEBUG_printf("model table runs past the image\n");
        return;
    }
    // Each model is found by walking the previous ones, faces by their own
    // length, and compared with where the table says it is.
    uint64_t at = tableAt + 4 * uint64_t(models);
    for (uint32_t k = 0; k < models; k++) {
        if (!has(at, sizeof(SModel))) {
            DEBUG_printf("model %d runs past the image\n", int(k));
            return;
        }
        SModel head;
        std::memcpy(&head, base + at, sizeof head);
        // Details are printed for the first 16 models and their first 16 faces. Later ones are
        // still walked, since the zone packet is found just behind the last model.
        const bool shown = k < 16;
        if (shown) {
            DEBUG_printf("model %d: supposedly at %x, actually at %x\n", int(k), unsigned(word(tableAt + 4 * k)),
                         unsigned(at));
            DEBUG_printf("   NumVertices %d, NumNormals %d, NumFaces %d\n", head.NumVerts, head.NumNormals,
                         head.NumFaces);
            DEBUG_printf("   Box: [%d,%d],[%d,%d],[%d,%d]\n", head.Box[0], head.Box[1], head.Box[2], head.Box[3],
                         head.Box[4], head.Box[5]);
        }
        // Vertices and normals take eight bytes each and lie between the model head and its faces.
        // With 4 vertices and 2 normals the first face is 48 bytes behind the head.
        uint64_t face = at + sizeof(SModel) + 8 * (uint64_t(head.NumVerts) + head.NumNormals);
        for (int f = 0; f < head.NumFaces; f++) {
            // A face starts with its flags in the low 16 bits and its length in bytes in the high
            // 16. A word of 0x00180003 gives flags 3 and length 24. If the word itself does not
            // fit, 0 stands in and the length test below reports it.
            const uint32_t flagsLength = has(face, 4) ? word(face) : 0;
            const uint32_t length = flagsLength >> 16;
            // A length under 8 is refused along with one that leaves the image. With length 0 the
            // walk would stay on the same face and every later position would be wrong.
            if (length < 8 || !has(face, length)) {
                DEBUG_printf("face %d of model %d runs past the image\n", f, int(k));
                return;
            }
            if (shown && f < 16)
                DEBUG_printf("      face %d: %s%s%s\n", f, (flagsLength & FACEFLAGS_TEXTURED) ? "textured " : "",
                             (flagsLength & 0xC) == 0xC ? "lit " : "", (flagsLength & FACEFLAGS_TILED) ? "tiled " : "");
            face += length;
        }
        at = face;
    }
    // The zone packet is an id, a length and that many bytes, so the end marker is looked for at
    // `at + 8 + length`. Without a good zone packet its length means nothing, and the end marker
    // is reported as incorrect too.
    const bool zones = has(at, 8) && int32_t(word(at)) == kZoneChunkId;
    DEBUG_printf(zones ? "Zones packet seems OK\n" : "Zones packet incorrect\n");
    const uint64_t next = zones ? at + 8 + word(at + 4) : at;
    const bool end = zones && has(next, 4) && int32_t(word(next)) == CHUNK_END;
    DEBUG_printf(end ? "Terminator packet seems OK\n" : "Terminator packet incorrect\n");
}

// Builds the park for play without opening the editor. The pending map setup has to come before
// the generation that reads the map, and the piece tables are switched to the theme before its
// files are loaded. The generator is temporary and is deleted at the end, while the region it
// fills is kept in ParkLevelRegion.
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
    // Theme numbers count from 0 and the file names from 1, so theme 0 loads "SkEd1".
    std::snprintf(name, sizeof name, "SkEd%d", GenerateThemeNumber + 1);
    gen->LoadTheme(name);
    gen->GeneratePark(&ParkLevelRegion, true);
    gen->GenerateTriggers();
    delete gen;
}

void LevelEditor_ToggleFlaggedItems(int hide, int region)
{
    // Works during play of an edited park and only on a real change of state. The shift below is
    // relative, so applying the same direction twice would move the values by 254 instead of
    // restoring them.
    if (!PlayingEditedPark || (hide != 0) == gEditorPieces.PoolsHidden)
        return;
    gEditorPieces.PoolsHidden = hide != 0;
    if (region < 0 || region >= MAXPSXS || !PSXRegions[region].pItems)
        return;
    CItem* items = PSXRegions[region].pItems;
    const int count = std::min(ParkModelCount, Spool_ItemCount(region));
    // Hiding subtracts 127 and showing adds it back, both modulo 256. An mAnim of 129 becomes 2
    // and returns to 129. An mFrame of -127 becomes -254, which is 2 in a byte, and adding 127
    // gives byte 129, which is -127 again.
    const int step = hide ? -127 : 127;
    for (int i = 0; i < count; i++) {
        // The test is on flag 0x200 of the model, not on the item, so items sharing a flagged
        // model are shifted alike. An item without a model is skipped.
        const SModel* m = Spool_Model(region, items[i].mModel);
        if (!m || !(m->Flags & 0x200))
            continue;
        items[i].mFrame = int8_t(uint8_t(items[i].mFrame + step));
        items[i].mAnim = uint8_t(items[i].mAnim + step);
    }
}

SParkMapState gParkMap;
// These names refer to the members of gParkMap, so an assignment through either spelling is seen
// by both. GridTab holds row pointers and is indexed z first, then x.
SParkCell**& GridTab = gParkMap.GridTab;
SGapEntry*& GapTable = gParkMap.GapTable;
int& GridSizeIndex = gParkMap.GridSizeIndex;
int& GridW = gParkMap.GridW;
int& GridH = gParkMap.GridH;

// Takes only the blocks that are still null, so a repeated call does not lose memory. The pending
// flag is raised on each call even so, which makes the next GenerateLevel or Open run
// InitMap(true) before it uses the map.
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

// GridTab comes from the aligned allocator and must go back through the matching aligned delete,
// unlike the other two blocks. The pointers are cleared so that a later LevelEditor_AllocMap takes
// new ones and so that tests for a missing map work.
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

// Works with the size in force, so the answer for a cell changes when GridW and GridH do. Callers
// use it before indexing GridTab or OutModelMap.
bool InPark(int x, int z) { return x >= 0 && z >= 0 && x < GridW && z < GridH; }

} // namespace

// Puts the chosen piece at the cursor's footprint and returns false, with the park unchanged, when
// one of the tests refuses it. The tests need X, Z, W and D as Recompute left them. Only the map
// and the generator's records are updated here; the caller regenerates the park.
bool EditorCursor::Place()
{
    CLevelGen* gen = Gen;
    const int p = Piece;
    if (!gen || !gen->ThemeLoaded() || !GridTab || !gen->OutModelMap || p < 0)
        return false;
    if (p == gEditorPieces.UnderConstruction)
        return false;
    // Either budget refuses the piece when it reaches zero: heap left for the park, or boundary
    // face records left to hand out. EditorPanel::MeterUsed shows the same two budgets.
    if (LevelEditor_ParkMemoryLeft() == 0 || GenObjs_FreeFaceCount() == 0)
        return false;
    if (!InPark(X, Z) || W < 1 || D < 1 || X + W > GridW || Z + D > GridH)
        return false;
    const int flags = EditorPieces_GetFlags(p);
    // Count - 1 is the level a new piece stands on. A riser lifts the floor by H, so its new floor
    // level must exist as well: with Count 2 and H 2, base is 1 and top is 3, and 3 must be below
    // kParkLevels. Other pieces need just the base level.
    const int base = GridTab[Z][X].Count - 1;
    const int top = (flags & PIECE_RISER) ? base + H : base;
    if (base < 0 || top >= kParkLevels)
        return false;
    // Only a flat area of equal stack height, with no taller piece in the way.
    for (int z = Z; z < Z + D; z++)
        for (int x = X; x < X + W; x++)
            if (GridTab[z][x].Count - 1 != base || gen->OutModelMap[z][x].Level[base])
                return false;
    // Pool pieces go on the ground level and not on top of risers.
    if ((flags & PIECE_POOL) && base > 0)
        return false;
    // Pool edges against the neighbour beside the minimum corner's row or
    // column on each side: left, right, up, down.
    struct Side {
        int x, z, mine, theirs;
    };
    // The last two numbers are the link asked of this piece and the link asked of the neighbour.
    // They lie on facing sides and so differ by two, as in 2 here against 0 there. The rule holds
    // for other pieces too, since a pool next door may need a matching edge.
    const Side sides[4] = {{X - 1, Z, 2, 0}, {X + W, Z, 0, 2}, {X, Z - 1, 1, 3}, {X, Z + D, 3, 1}};
    for (const Side& s : sides) {
        if (!InPark(s.x, s.z))
            continue;
        // The neighbour is taken at the level the new piece would stand on. An empty place there
        // puts no demand on the edge.
        const EditorOutModel* n = gen->OutModelMap[s.z][s.x].Level[base];
        if (n && !EditorPieces_PoolLinksMatch(GetPoolLink(p, s.mine, Rotation),
                                              GetPoolLink(n->Source->PieceId, s.theirs, n->Rotation)))
            return false;
    }
    if (!gen->PlacePiece(X, Z, base, Rotation, p))
        return false;
    // A riser raises the stack of its whole footprint. With base 0 and H 2 the Count becomes 3,
    // and levels 1 and 2 are marked empty with -1, so the next piece on these cells stands on
    // level 2.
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

// Tries the footprint twice: the second pass, with the last argument true, runs only if the first
// removed nothing. The lowest-level variable is shared by the calls of both passes. RemovePiece is
// called for each cell even after a success, because |= does not stop early.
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
    // Removing a piece can lower the stack, so the cursor's ground height and its gap highlight
    // are worked out again, even when nothing went.
    Recompute();
    return removed;
}

// Searches downwards from the top of the stack and returns the first model found. It looks at the
// cell of the minimum corner alone, not at the whole footprint. The stack height is capped at
// kParkLevels so that the index stays inside Level.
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

// Changes the theme of the park in the open editor and keeps its layout. The map's pieces are
// converted first, then the old level is released and the new files loaded. Asking for the current
// theme skips all that and just regenerates. Without an open editor, or with a theme other than 0
// and 1, it returns early.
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

// An image is a 12-byte header (version, size index, theme), then 8 bytes a cell in row order,
// then 44 bytes a gap. Changing one of these sizes makes existing images unreadable unless the
// version changes too.
constexpr int kImageHeader = 12;
constexpr int kImageCell = 8;
constexpr int kImageGap = 44;

// For the 16 by 16 park this is 8 * 16 * 16, or 2048 bytes. The index must already have been
// checked.
int CellBytes(int sizeIndex) { return kImageCell * kParkSizeTable[sizeIndex].W * kParkSizeTable[sizeIndex].H; }

// Writes the lowest byte first by shifting, so the image does not depend on the machine's byte
// order or on the pointer's alignment. Get32 is the reverse.
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = uint8_t(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The two ends are interleaved field by field in bytes 0 to 11. The state is byte 12, the 27-byte
// name fills 13 to 39 and the score starts at 40, which makes up the 44 bytes of kImageGap. GetGap
// must mirror these offsets exactly.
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

// State 255 marks a free entry. The default names count from 1, and the other fields keep what
// they held, since a free entry's ends are not looked at by the image check.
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
    // Works on raw bytes and writes nothing, so a refused image costs the map nothing. The words
    // are read as signed, which turns huge values negative and lets the lower bound catch them.
    // Size and theme come first because the length and the tables below depend on them.
    const int sizeIndex = int(Get32(p + 4));
    const int theme = int(Get32(p + 8));
    if (sizeIndex < 0 || sizeIndex >= kParkSizes)
        return "size index";
    if (theme < 0 || theme >= kThemeCount)
        return "theme";
    // The current version must have its full padded length, gaps included. The old version ends
    // after the cells, so less is asked of it.
    const int need =
        version == kParkImageVersion ? LevelGen_ParkImageLength(sizeIndex) : kImageHeader + CellBytes(sizeIndex);
    if (length < need)
        return "length";
    const int W = kParkSizeTable[sizeIndex].W, H = kParkSizeTable[sizeIndex].H;
    for (int i = 0; i < W * H; i++) {
        const uint8_t* c = p + kImageHeader + kImageCell * i;
        // The stack height is in the low three bits of the cell's word. Zero is refused because
        // code elsewhere uses Count - 1 as a level.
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
        // A free entry is passed over without a look at its other bytes. For a used one, the name
        // must end within its own bytes, as it is later printed as a string, and both ends are
        // checked whatever the state is.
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

// Rounds up to whole 128-byte units. 2060 bytes would become 2176: 2187 / 128 is 17, and 17 * 128
// is 2176. An unknown size index gives 0, which the caller has to treat as no image.
int LevelGen_ParkImageLength(int sizeIndex)
{
    if (sizeIndex < 0 || sizeIndex >= kParkSizes)
        return 0;
    const int bytes = kImageHeader + CellBytes(sizeIndex) + kImageGap * kGapEntries;
    return (bytes + 127) / 128 * 128;
}

// Returns the length and hands the block to the caller, who frees it with Mem_Delete. The cells
// are read through GridTab at the current size, so the rows must have been laid out for GridW and
// GridH. The block is cleared first, which leaves the padding at the end zero.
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
                // Pieces are stored under save ids rather than their editor numbers, and an empty
                // level is 255. The level bytes sit in front of the word at bytes 6 and 7, which
                // leaves room for at most six of them.
                c[l] = cell.Piece[l] < 0 ? 255 : uint8_t(TranslatePieceOut(cell.Piece[l]));
                word |= unsigned(cell.Rotation[l] & 3) << (2 * l);
            }
            // Two bits of rotation per level lie above the three bits of the count. With rotation
            // 1 on level 0, rotation 2 on level 1 and a count of 2, the rotations make 9, and 9 *
            // 8 + 2 is 74. Six levels would use 15 of the 16 bits.
            word = word << 3 | (cell.Count & 7u);
            c[6] = uint8_t(word);
            c[7] = uint8_t(word >> 8);
        }
    for (int i = 0; i < kGapEntries; i++, c += kImageGap)
        PutGap(c, GapTable[i]);
    *image = p;
    return length;
}

// Reads an image into the map block and the gap table, and reports its size and theme in
// sizeAndTheme[0] and [1]. It leaves GridSizeIndex and GenerateThemeNumber alone: the caller
// switches to the reported values afterwards. On failure the two numbers are the current ones and
// the map is untouched.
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
    // The full check runs before the first cell is written, which is what lets a refused image
    // leave the old park in place.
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
        // Undoes the packing of the writer. For a word of 74 the count is 74 & 7 = 2, level 0 gets
        // (74 >> 3) & 3 = 1 and level 1 gets (74 >> 5) & 3 = 2.
        const unsigned word = unsigned(c[6] | c[7] << 8);
        for (int l = 0; l < kParkLevels; l++) {
            cell.Piece[l] = int16_t(c[l] == 255 ? -1 : TranslatePieceIn(c[l]));
            cell.Rotation[l] = uint8_t(word >> (3 + 2 * l) & 3);
        }
        cell.Count = uint8_t(word & 7);
    }
    // An old image has no gap records. The table is emptied, otherwise the gaps of the previous
    // park would stay and name cells of the new one.
    if (version == kParkImageOldVersion) {
        EmptyGaps();
        return true;
    }
    for (int i = 0; i < kGapEntries; i++, c += kImageGap)
        GapTable[i] = GetGap(c);
    return true;
}

// Writes the current park to the slot's file and returns true only if the file was created,
// written in full and closed without error. The image block is freed on both outcomes.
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
    // The close is called before `ok` is looked at, so a file whose write failed is still closed.
    // Its own result counts as well.
    if (file >= 0)
        ok = PCclose(file) == 0 && ok;
    Mem_Delete(image);
    if (!ok)
        DEBUG_printf("Could not save the park to %s\n", name);
    return ok;
}

// Reads a slot into the map. Like LevelGen_ReadParkImage it reports size and theme but does not
// switch to them. A slot without a file, or with an empty one, returns false with the current
// values in sizeAndTheme.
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
    // The buffer is parsed only after the sync, and freed after the parse. LevelGen_ReadParkImage
    // copies what it needs into the map, so nothing points into the buffer afterwards.
    FileIO_Sync();
    const bool ok = LevelGen_ReadParkImage(buffer, length, sizeAndTheme);
    Mem_Delete(buffer);
    return ok;
}

// Loads and saves the slots in turn, which rewrites images of the old version in the current one.
// The shared map serves as the work area, and a slot that loads also replaces the global size and
// theme, so a park being edited would not survive this. Slots that cannot be read are passed over
// and not written.
void LevelEditor_UpdateSavedParks()
{
    DEBUG_printf("\nUpdating saved parks...\n");
    auto* gen = new CLevelGen(false);
    gen->InitMap(true);
    for (int slot = 0; slot < kParkSlots; slot++) {
        int sizeAndTheme[2];
        if (!LevelEditor_LoadParkSlot(slot, sizeAndTheme))
            continue;
        // The size has to be in force before InitMap(false) and the save, because the writer walks
        // GridTab by GridW and GridH while the reader just packed the rows from the start of the
        // block.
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

// Spreads the sort over several calls, inserting at most kSortModelsPerStep models in each.
// SortListIndex tells how far it is: 0 for the placed pieces, 1 for the floor blocks, 2 when done.
// The two signs are stored even with nothing left to sort, because EditorCursor::Relate reads
// them.
void CLevelGen::SortStep(int sx, int sz)
{
    SortX = Sign(sx);
    SortZ = Sign(sz);
    if (!Resort && !CurrentSortModel)
        return;
    if (Resort) {
        ASSERT_HERE(SortListEnd <= kMaxSortModels, "out of models in sort list");
        ASSERT_HERE(SortListEnd >= 0, "SortListEnd is fucked up");
        // Draw leaves out half of the park by setting flag 0x20. A new sort clears it on the
        // models that Draw may have marked, except those with flag 0x02, which Draw does not touch
        // either.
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
        // After an overflow the walk ends at once, as no later model could be inserted. Otherwise
        // the end of the placed list leads on to the floor blocks, within the same call if its
        // budget allows.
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
    // An insertion sort: the new model goes in front of the first entry it must precede, or at the
    // end if there is none. Entries that compare as unrelated (0) are passed over.
    int at = 0;
    for (; at < SortListEnd; at++) {
        ASSERT_HERE(SortList[at] != nullptr, "Sortlist entry %d is null", at);
        if (SortList[at] && SortCompare(m, SortList[at]) == 1)
            break;
    }
    // Moves the tail up by one place. With 5 entries and a place at 2, three pointers move to 3, 4
    // and 5, so one free entry is needed, as the test at the top ensures. At the end of the list
    // it moves nothing.
    std::memmove(&SortList[at + 1], &SortList[at], sizeof(SortList[0]) * size_t(SortListEnd - at));
    SortList[at] = m;
    SortListEnd++;
}

// Returns 1 when m comes earlier in the list than o, 2 when it comes later, and 0 when neither has
// to. Earlier means further from the viewer. With SortX 1, a one-cell m at x 0 and a one-cell o at
// x 3, m is wholly on the low side, so a is false, b is true and the result is 2.
int CLevelGen::SortCompare(const EditorOutModel* m, const EditorOutModel* o) const
{
    auto notAhead = [this](const EditorOutModel* p, const EditorOutModel* q) {
        return (SortX < 0 && p->X >= q->X + q->Width) || (SortX > 0 && p->X + p->Width <= q->X) ||
               (SortZ < 0 && p->Z >= q->Z + q->Depth) || (SortZ > 0 && p->Z + p->Depth <= q->Z);
    };
    const bool a = !notAhead(m, o);
    const bool b = !notAhead(o, m);
    // Both false means that each model lies clear of the other on a different axis, so no order is
    // imposed. Both true means that no axis separates them, and height decides below.
    if (!a && !b)
        return 0;
    if (a != b)
        return a ? 1 : 2;
    // The model whose top is higher comes later, and with equal tops the one that stands higher. A
    // full tie puts m first. Looking straight down, both signs are 0 and this part decides each
    // pair.
    const int mTop = m->Level + m->RealHCell, oTop = o->Level + o->RealHCell;
    if (mTop != oTop)
        return mTop > oTop ? 2 : 1;
    return m->Level > o->Level ? 2 : 1;
}

// ---------------------------------------------------------------------------
// The cursor.

namespace {

constexpr int kCell = kParkCellSize;
constexpr int kLevel = kParkLevelHeight;

// Outline colours (0xBBGGRR) of the park, the gap pieces and the base grid,
// and the table entries between the park's halves and the cursor.
constexpr uint32_t kParkOutline = 0x8000, kGapOutline = 0xff8080, kBaseGridOutline = 128;
constexpr int kCursorDepthStep = 100;

// The two halves of a footprint side, used by Recompute. They differ for odd sides: 3 gives 1 and
// 2, while 2 gives 1 and 1.
int FloorDiv2(int v) { return v / 2; }
int CeilDiv2(int v) { return (v + 1) / 2; }

// Gives null for a missing generator or a piece number outside the table, so callers can pass -1
// for no piece and test the result once.
const SSourceModel* SourceOf(const CLevelGen* gen, int piece)
{
    if (!gen || piece < 0 || piece >= kMaxSourceModels)
        return nullptr;
    return &gen->Sources[piece];
}

} // namespace

SCursorItems::~SCursorItems()
{
    for (CItem*& i : Part)
        delete i;
    for (CItem*& i : Grid)
        delete i;
}

// Takes a new piece into the cursor without a glide. Its parts are rebuilt from the source
// records, the footprint is turned to the present rotation, and the items are placed at once. With
// no valid piece the parts stay empty and the footprint is one cell.
void EditorCursor::SetPiece(int piece)
{
    Unmark();
    Piece = piece;
    for (SCursorPart& p : Parts)
        p = SCursorPart{};
    const SSourceModel* s = SourceOf(Gen, piece);
    if (s) {
        SCursorPart& p0 = Parts[0];
        p0.Piece = piece;
        p0.UW = std::max<int>(1, s->Width);
        p0.UH = std::max<int>(1, s->Height);
        p0.UD = std::max<int>(1, s->Depth);
        p0.RealH = s->RealHCell;
        // A riser gets a second part, so that the cursor shows the block that will cover it. The
        // filler list goes by footprint: 1 by 1 uses list 0, 2 by 2 uses list 2, and other shapes
        // use list 1.
        if (EditorPieces_GetFlags(piece) & PIECE_RISER) {
            // The block shown on top: entry 4 of the filler list of the footprint.
            const int list = p0.UW == 1 && p0.UD == 1 ? 0 : (p0.UW == 2 && p0.UD == 2 ? 2 : 1);
            const int top = gEditorPieces.Fillers[list][4];
            if (const SSourceModel* t = SourceOf(Gen, top)) {
                SCursorPart& p1 = Parts[1];
                p1.Piece = top;
                p1.OLevel = p0.UH;
                p1.UW = std::max<int>(1, t->Width);
                p1.UH = std::max<int>(1, t->Height);
                p1.UD = std::max<int>(1, t->Depth);
                p1.RealH = t->RealHCell;
            }
        }
    }
    TotalW = TotalH = TotalD = 1;
    TotalRealH = 0;
    for (const SCursorPart& p : Parts) {
        if (p.Piece < 0)
            continue;
        TotalW = std::max(TotalW, p.OX + p.UW);
        TotalD = std::max(TotalD, p.OZ + p.UD);
        TotalH = std::max(TotalH, p.OLevel + p.UH);
        TotalRealH = std::max(TotalRealH, p.OLevel + p.RealH);
    }
    // H is the height of the piece alone, since Place raises the stack by it. TotalH counts the
    // covering block too: a riser of 2 under a block of 1 has H 2 and TotalH 3. Odd rotations swap
    // the sides of the footprint.
    H = s ? std::max<int>(1, s->Height) : 1;
    W = Rotation & 1 ? TotalD : TotalW;
    D = Rotation & 1 ? TotalW : TotalD;
    // Step 4 means at rest, and it must be set before Recompute, which then moves the drawn
    // position straight to the end.
    Step = 4;
    Recompute();
    std::copy(std::begin(EndPos), std::end(EndPos), Pos);
    std::copy(std::begin(EndCentre), std::end(EndCentre), Centre);
    Angle = EndAngle = StartAngle = 1024 * Rotation + 4096;
    PlaceItems();
}

// Starts a turn of four animation steps and already uses the final rotation for the footprint.
// Angles carry an extra 4096, so a turn back from 0 runs from 4096 to 3072 and stays positive, and
// a turn on from 3 runs from 7168 to 8192 without jumping back.
void EditorCursor::Turn(int quarterTurns)
{
    Unmark();
    StartAngle = 1024 * Rotation + 4096;
    EndAngle = 1024 * (Rotation + quarterTurns) + 4096;
    Rotation = (Rotation + quarterTurns) & 3;
    W = Rotation & 1 ? TotalD : TotalW;
    D = Rotation & 1 ? TotalW : TotalD;
    Step = 0;
    Recompute();
}

// Takes the centre cell, not the corner, and starts a new glide from wherever the cursor is drawn
// now. Recompute may pull the centre back inside the park. The marks are removed first because the
// footprint changes.
void EditorCursor::MoveTo(int x, int level, int z)
{
    Unmark();
    CX = x;
    CLevel = level;
    CZ = z;
    StartAngle = EndAngle = Angle;
    Step = 0;
    Recompute();
}

void EditorCursor::Move(int direction)
{
    // Pools move two cells at a time. Recompute rounds their corner down to an even cell, so a
    // single step towards higher cells would be undone.
    const int step = Piece >= 0 && (EditorPieces_GetFlags(Piece) & PIECE_POOL) ? 2 : 1;
    static constexpr int kDX[4] = {1, 0, -1, 0}, kDZ[4] = {0, -1, 0, 1};
    MoveTo(CX + kDX[direction & 3] * step, CLevel, CZ + kDZ[direction & 3] * step);
}

void EditorCursor::SetViewDir(const int dir[3]) { std::copy(dir, dir + 3, ViewDir); }

// Derives what depends on the centre cell, footprint and rotation: the corner, the end of the
// glide, the ground height, the turned parts, the base grid and the gap highlight. It has to run
// after a change of the map as well, because the ground height is read from GridTab.
void EditorCursor::Recompute()
{
    // The minimum corner from the centre cell: a footprint of odd against
    // even sides turns within the 2 by 2 block that ends at the centre.
    if ((W & 1) == (D & 1) || Rotation == 0) {
        X = CX - FloorDiv2(W);
        Z = CZ - FloorDiv2(D);
    } else if (Rotation == 1) {
        // Take a 1 by 2 piece with its centre at 5,5. Rotation 0 covers 5,4 and 5,5; rotation 1
        // covers 4,4 and 5,4; rotation 2 covers 4,4 and 4,5; rotation 3 covers 4,5 and 5,5. The
        // piece thus stays within cells 4 and 5 on both axes.
        X = CX - FloorDiv2(W);
        Z = CZ - CeilDiv2(D);
    } else if (Rotation == 2) {
        X = CX - CeilDiv2(W);
        Z = CZ - CeilDiv2(D);
    } else {
        X = CX - CeilDiv2(W);
        Z = CZ - FloorDiv2(D);
    }
    // The centre moves along with the corner, so the next move starts from where the cursor really
    // is. The tests for a corner above 0 end the loops when a footprint is larger than the park.
    for (; X < 0; X++, CX++) {
    }
    for (; X + W > GridW && X > 0; X--, CX--) {
    }
    for (; Z < 0; Z++, CZ++) {
    }
    for (; Z + D > GridH && Z > 0; Z--, CZ--) {
    }
    if (Piece >= 0 && (EditorPieces_GetFlags(Piece) & PIECE_POOL)) {
        // Pool corners go on even cells. An odd corner is at least 1, so stepping down cannot
        // leave the park.
        if (X & 1)
            X--, CX--;
        if (Z & 1)
            Z--, CZ--;
    }
    // A glide starts from the position drawn now, so a move given during another one goes on
    // without a jump.
    std::copy(std::begin(Pos), std::end(Pos), StartPos);
    std::copy(std::begin(Centre), std::end(Centre), StartCentre);
    // World positions have 12 fraction bits and start at the park's middle. With GridW 16, X 8 and
    // W 2 the x is one cell right of the middle. Grid z runs against world z, hence the reversed
    // difference, and up is negative y.
    EndPos[0] = ((X - GridW / 2) * kCell + W * kCell / 2) << 12;
    EndPos[2] = ((GridH / 2 - Z) * kCell - D * kCell / 2) << 12;
    EndPos[1] = -(TotalH * kLevel / 2) << 12;
    EndCentre[0] = ((CX - GridW / 2) * kCell) << 12;
    EndCentre[1] = 0;
    EndCentre[2] = ((GridH / 2 - CZ) * kCell) << 12;

    // The cursor rests on the highest stack under its footprint, even where the ground is uneven
    // and Place would refuse the piece.
    Ground = 0;
    if (GridTab)
        for (int z = Z; z < Z + D; z++)
            for (int x = X; x < X + W; x++)
                if (InPark(x, z))
                    Ground = std::max(Ground, GridTab[z][x].Count - 1);

    for (SCursorPart& p : Parts) {
        if (p.Piece < 0)
            continue;
        // Turns the part's offset inside the footprint in quarter steps, swapping its sides on odd
        // ones. In a 2 by 1 footprint, a one-cell part at offset 1 goes to Z + 2 - 1 - 1 = Z under
        // rotation 1, so what was the high-x end becomes the low-z end.
        p.Rotation = Rotation;
        switch (Rotation) {
        case 0: p.X = X + p.OX, p.Z = Z + p.OZ, p.W = p.UW, p.D = p.UD; break;
        case 1: p.X = X + p.OZ, p.Z = Z + D - p.OX - p.UW, p.W = p.UD, p.D = p.UW; break;
        case 2: p.X = X + W - p.OX - p.UW, p.Z = Z + D - p.OZ - p.UD, p.W = p.UW, p.D = p.UD; break;
        default: p.X = X + W - p.OZ - p.UD, p.Z = Z + p.OX, p.W = p.UD, p.D = p.UW; break;
        }
        p.LevelOffset = p.OLevel;
        p.WorldY = -(Ground + p.OLevel) * kLevel;
    }

    BaseGridShown = Piece >= 0 && (EditorPieces_GetFlags(Piece) & PIECE_BASEGRID);
    if (BaseGridShown) {
        ASSERT_HERE(W <= kBaseGrid && D <= kBaseGrid, "base indicator grid too small");
        BaseW = std::min(W, kBaseGrid);
        BaseD = std::min(D, kBaseGrid);
        for (int r = 0; r < BaseD; r++)
            for (int c = 0; c < BaseW; c++) {
                const int x = X + c, z = Z + r;
                // True for cells as high as the ground level, where the piece really rests.
                // PlaceBaseGrid hides those and shows the lower ones. The row stride is kBaseGrid,
                // whatever the footprint's width.
                BaseGridTop[r * kBaseGrid + c] = GridTab && InPark(x, z) && GridTab[z][x].Count - 1 == Ground;
            }
    }

    // With the gap piece chosen, the gaps of the model under the cursor light up. For other pieces
    // the null argument takes the highlight away.
    if (Gen && Piece >= 0 && Piece == gEditorPieces.GapPiece)
        Gen->HighlightGapPieces(TopModel());
    else if (Gen)
        Gen->HighlightGapPieces(nullptr);
    if (Step >= 4) {
        std::copy(std::begin(EndPos), std::end(EndPos), Pos);
        std::copy(std::begin(EndCentre), std::end(EndCentre), Centre);
    }
}

// Called once per Update. It advances the glide, refreshes the marks under the cursor, places the
// items and gives the depth sort its share of work for this frame.
void EditorCursor::Animate()
{
    if (Step < 4) {
        // The step rises first, so the fourth frame stands at the end.
        Step++;
        // Products are 64-bit because positions with 12 fraction bits times the step could
        // overflow an int. The four frames stand at 1/4, 2/4, 3/4 and the exact end.
        auto lerp = [this](int a, int b) { return a + int((int64_t(b) - a) * Step / 4); };
        Angle = lerp(StartAngle, EndAngle) & 4095;
        for (int i = 0; i < 3; i++) {
            Pos[i] = lerp(StartPos[i], EndPos[i]);
            Centre[i] = lerp(StartCentre[i], EndCentre[i]);
        }
        LastRefresh = true;
        MarkUnder();
    } else if (LastRefresh) {
        // The marks are refreshed once more on the first frame at rest, and then left alone until
        // the next movement.
        LastRefresh = false;
        MarkUnder();
    }
    PlaceItems();
    SortX = ViewDir[0] > 0 ? 1 : ViewDir[0] < 0 ? -1 : 0;
    // The sign is turned round because grid z runs against world z, while SortCompare works in
    // grid cells.
    SortZ = ViewDir[2] > 0 ? -1 : ViewDir[2] < 0 ? 1 : 0;
    if (Gen)
        Gen->SortStep(SortX, SortZ);
}

// Clears the marks on the models noted by MarkUnder. The list holds bare pointers, so this has to
// run before something deletes those models, as Regenerate and Update take care to do.
void EditorCursor::Unmark()
{
    for (int i = 0; i < MarkedCount && Gen; i++)
        Gen->MarkFacingFaces(Marked[i], false);
    MarkedCount = 0;
}

// Marks the models at all levels of the footprint's cells. A large model occupies several cells
// and is found more than once, so the list is searched before it is added. The scan ends when the
// list is full.
void EditorCursor::MarkUnder()
{
    Unmark();
    if (!Gen || !Gen->OutModelMap)
        return;
    for (int z = Z; z < Z + D; z++)
        for (int x = X; x < X + W; x++) {
            if (!InPark(x, z))
                continue;
            for (EditorOutModel* m : Gen->OutModelMap[z][x].Level) {
                if (!m || std::find(Marked, Marked + MarkedCount, m) != Marked + MarkedCount)
                    continue;
                if (MarkedCount == kMaxMarked)
                    return;
                Marked[MarkedCount++] = m;
                Gen->MarkFacingFaces(m, true);
            }
        }
}

// Sets up the items that draw the piece. They are created on first use, kept in Items and reused,
// and linked in part order so that one render call draws them together. It does nothing until a
// theme region exists.
void EditorCursor::PlaceItems()
{
    if (!Gen || Gen->ThemeRegion < 0 || Gen->ThemeRegion >= MAXPSXS)
        return;
    const int region = Gen->ThemeRegion;
    const CItem* themeItems = PSXRegions[region].pItems;
    const int themeCount = Spool_ItemCount(region);
    CItem* prev = nullptr;
    for (int i = 0; i < kCursorParts; i++) {
        const SCursorPart& p = Parts[i];
        if (p.Piece < 0) {
            // A part no longer in use keeps its item but loses its link, otherwise the old chain
            // would draw it again.
            if (Items.Part[i])
                Items.Part[i]->mNextItem = nullptr;
            continue;
        }
        if (!Items.Part[i])
            Items.Part[i] = new CItem;
        CItem& it = *Items.Part[i];
        it.BindFile(uint8_t(region),
                    themeItems && p.Piece < themeCount ? themeItems[p.Piece].mModel : uint16_t(p.Piece));
        const bool pool = EditorPieces_GetFlags(p.Piece) & PIECE_POOL;
        if (pool) {
            // 129 does not fit in a signed byte, so the frame holds -127, which is the same bit
            // pattern. The animation field is unsigned and takes 129 directly.
            it.mFrame = int8_t(129 - 256);
            it.mAnim = 129;
        } else if (themeItems && p.Piece < themeCount) {
            it.mFrame = themeItems[p.Piece].mFrame;
            it.mAnim = themeItems[p.Piece].mAnim;
        }
        // The part's offset from the footprint's centre, turned with the piece.
        const int ox = (p.OX * 2 + p.UW - TotalW) * kCell / 2;
        // Doubled cell counts keep the half cells exact. On x, a one-cell part at offset 1 in a
        // footprint of 2 gives (2 + 1 - 2) * kCell / 2, half a cell to the right. A part that
        // fills the footprint has offset 0.
        const int oz = (p.OZ * 2 + p.UD - TotalD) * kCell / 2;
        const int a = Angle - 4096;
        const int tx = (ox * rcos(a) + oz * rsin(a)) >> 12;
        const int tz = (-ox * rsin(a) + oz * rcos(a)) >> 12;
        it.mPos = CVector(Pos[0] + (tx << 12), p.WorldY << 12, Pos[2] - (tz << 12));
        // The item turns against the cursor's angle: rotation 1 is angle 5120, which gives -1024 &
        // 4095 = 3072.
        it.mAngles = CSVector(0, int16_t((4096 - Angle) & 4095), 0);
        it.mNextItem = nullptr;
        if (prev)
            prev->mNextItem = &it;
        prev = &it;
    }
    PlaceBaseGrid(region, themeItems, themeCount);
}

void EditorCursor::PlaceBaseGrid(int region, const CItem* themeItems, int themeCount)
{
    const int filler = gEditorPieces.Fillers[0][0];
    const SSourceModel* s = SourceOf(Gen, filler);
    // Without a grid to show, the list head is cleared so that Draw skips it. The items themselves
    // stay for later use.
    if (!BaseGridShown || !s || !s->Model) {
        BaseGridItems = nullptr;
        return;
    }
    CItem* prev = nullptr;
    BaseGridItems = nullptr;
    for (int r = 0; r < BaseD; r++)
        for (int c = 0; c < BaseW; c++) {
            CItem*& slot = Items.Grid[r * kBaseGrid + c];
            if (!slot)
                slot = new CItem;
            CItem& it = *slot;
            it.BindFile(uint8_t(region),
                        themeItems && filler < themeCount ? themeItems[filler].mModel : uint16_t(filler));
            // The renderer leaves out the highest cells, where the piece rests:
            // the grid shows the cells it would stand above.
            it.mFlags = BaseGridTop[r * kBaseGrid + c] ? ITEMFLAGS_INVISIBLE : 0;
            // The filler model is shifted by its own edges, so that its low-x side and its high-z
            // side lie on the borders of the cell, wherever the model's origin is.
            const int wx = (X - GridW / 2 + c) * kCell + s->Edge[0];
            const int wz = (GridH / 2 - Z - r) * kCell - s->Edge[2];
            it.mPos = CVector(wx << 12, (-Ground * kLevel) << 12, wz << 12);
            it.mAngles = CSVector(0, 0, 0);
            it.mNextItem = nullptr;
            if (prev)
                prev->mNextItem = &it;
            else
                BaseGridItems = &it;
            prev = &it;
        }
}

// Answers for a model and the cursor what SortCompare answers for two models: 1 for a model behind
// the cursor, 2 for one in front, 0 for neither. It uses the generator's signs, so that both
// follow the same view. On a full tie the model counts as in front.
int EditorCursor::Relate(const EditorOutModel* m) const
{
    const int sx = Gen ? Gen->SortX : SortX, sz = Gen ? Gen->SortZ : SortZ;
    bool a = !(sx < 0 && m->X >= X + W) && !(sx > 0 && X >= m->X + m->Width);
    if (sz < 0)
        a = a && !(m->Z >= Z + D);
    if (sz > 0)
        a = a && Z < m->Z + m->Depth;
    bool b = !(sx < 0 && X >= m->X + m->Width) && !(sx > 0 && m->X >= X + W);
    if (sz < 0)
        b = b && !(Z >= m->Z + m->Depth);
    if (sz > 0)
        b = b && m->Z < Z + D;
    if (!a && !b)
        return 0;
    if (a != b)
        return a ? 1 : 2;
    // The cursor's top is its ground level plus the real height of its parts. A lower model goes
    // behind, and with equal tops the one that stands lower than the cursor.
    const int mTop = m->Level + m->RealHCell, cTop = Ground + TotalRealH;
    return mTop < cTop || (mTop == cTop && m->Level < Ground) ? 1 : 2;
}

// Rearranges SortList so that models behind the cursor come before those in front, and returns the
// last index of the first group, or -1 if it is empty. For relations 1, 2, 1, 2 the middle two are
// swapped and the result is 1. Unrelated models stay where they are and go with the half they lie
// in.
int EditorCursor::Split()
{
    if (!Gen)
        return -1;
    EditorOutModel** list = Gen->SortList;
    int i = 0, j = Gen->SortListEnd - 1;
    for (;;) {
        while (i <= j && Relate(list[i]) != 2)
            i++;
        while (j >= i && Relate(list[j]) != 1)
            j--;
        if (i >= j)
            break;
        std::swap(list[i], list[j]);
        i++;
        j--;
    }
    return i - 1;
}

void EditorCursor::Draw()
{
    const SSourceModel* s = SourceOf(Gen, Piece);
    const bool pool = s && (EditorPieces_GetFlags(Piece) & PIECE_POOL);
    // The cursor draws with the theme's own model, not a copy, so the transparency is switched on
    // for this draw and off again straight after.
    if (pool)
        GenObjs_SetPoolTransparency(const_cast<SSourceModel*>(s), true);
    // The cursor's faces do not pulse.
    const int16_t low = M3d_FacePulseLow, high = M3d_FacePulseHigh;
    M3d_FacePulseLow = M3d_FacePulseHigh = 0;
    M3d_Render(Items.Part[0] ? Items.Part[0] : Items.Part[1]);
    M3d_FacePulseLow = low;
    M3d_FacePulseHigh = high;
    if (pool)
        GenObjs_SetPoolTransparency(const_cast<SSourceModel*>(s), false);
    // The base indicator grid is drawn as outlines.
    const SSourceModel* filler = SourceOf(Gen, gEditorPieces.Fillers[0][0]);
    if (BaseGridShown && BaseGridItems && filler && filler->Model) {
        const uint32_t outline = M3d_OutlineColour;
        M3d_OutlineColour = kBaseGridOutline;
        // The outline flag sits on the shared filler model. It is set around this one render call
        // and then cleared, and the outline colour is put back for the park drawn after it.
        filler->Model->Flags |= MODELFLAGS_OUTLINE;
        M3d_Render(BaseGridItems);
        filler->Model->Flags &= uint16_t(~MODELFLAGS_OUTLINE);
        M3d_OutlineColour = outline;
    }
}

// ---------------------------------------------------------------------------
// The camera.

EditorCamera::EditorCamera()
{
    // The camera is given pointers to these two bodies, so they are created before it is used and
    // deleted after it. The starting tripod is 2000 above the origin, since up is negative.
    TargetBody = new CBody;
    // The camera stands on a plain body; its tripod is then fixed each step.
    Tripod[1] = -2000;
    TripodBody = new CBody;
    TripodBody->mPos = CVector(0, Tripod[1] << 12, 0);
    Camera = new CCamera(TripodBody, 0);
    Camera->SetMode(CAMERAMODE_NO_BIG_AIR);
    Camera->SetTripodPoint(TripodBody->mPos);
    Camera->SetTarget(TargetBody);
}

EditorCamera::~EditorCamera()
{
    delete Camera;
    delete TripodBody;
    delete TargetBody;
}

void EditorCamera::NextMode() { Mode = (Mode + 1) & 3; }

// Starts a quarter turn, ignored while another runs. Step adds 128 each time, so 1024 takes eight
// steps. TurnTo holds the final angle from the first moment.
void EditorCamera::StartTurn()
{
    if (TurnStep)
        return;
    TurnTo = (TurnTo + 1024) & 4095;
    TurnStep = 128;
}

void EditorCamera::SetTarget(int x, int y, int z)
{
    if (x == Target[0] && y == Target[1] && z == Target[2])
        return;
    Target[0] = x, Target[1] = y, Target[2] = z;
    TargetBody->mPos = CVector(x << 12, y << 12, z << 12);
    Camera->SetTarget(TargetBody);
}

// Modes 0 and 3 look straight down from 2000 and 4000 above the target. Modes 1 and 2 stand 1732
// above it on a circle of radius 2000, with mode 1 a further 340 of 4096 round. At angle 3072 in
// mode 2 the tripod is 2000 towards low z.
void EditorCamera::TripodFor(int angle, int out[3]) const
{
    switch (Mode) {
    case 0:
    case 3:
        out[0] = Target[0];
        out[1] = Target[1] - (Mode == 0 ? 2000 : 4000);
        out[2] = Target[2];
        break;
    default: {
        const int a = (Mode == 1 ? angle + 340 : angle) & 4095;
        out[0] = Target[0] + (2000 * rcos(a) >> 12);
        out[1] = Target[1] - 1732;
        out[2] = Target[2] + (2000 * rsin(a) >> 12);
        break;
    }
    }
}

void EditorCamera::Step()
{
    if (TurnStep) {
        // The turn ends when it reaches the next quarter. From 896 the next value is 1024, whose
        // quotient changes from 0 to 1, so the angle is set to exactly 1024 and the turn stops.
        // From 3968 it reaches 4096, which the mask brings to 0.
        const int next = Angle + TurnStep;
        if (next / 1024 != Angle / 1024) {
            Angle = next / 1024 * 1024;
            TurnStep = 0;
        } else {
            Angle = next;
        }
        Angle &= 4095;
    }
    // The overhead modes use a fixed angle. For 3072, LevelEditor::Controls leaves the pad
    // directions unturned.
    if (Mode == 0 || Mode == 3)
        Angle = 3072;
    TripodFor(Angle, Tripod);
    // Keep the tripod out of the park's side walls.
    const int ex = GridW * kCell / 2, ez = GridH * kCell / 2;
    // A tripod in the last 30 units inside a wall, or exactly on it, is moved 2 units outside. The
    // same is done on each of the four sides.
    if (Tripod[0] <= ex && Tripod[0] >= ex - 30)
        Tripod[0] = ex + 2;
    if (Tripod[0] >= -ex && Tripod[0] <= -ex + 30)
        Tripod[0] = -ex - 2;
    if (Tripod[2] <= ez && Tripod[2] >= ez - 30)
        Tripod[2] = ez + 2;
    if (Tripod[2] >= -ez && Tripod[2] <= -ez + 30)
        Tripod[2] = -ez - 2;
    Camera->SetTripodPoint(CVector(Tripod[0] << 12, Tripod[1] << 12, Tripod[2] << 12));
    Camera->mPos = Camera->mTripodPos;
    Camera->AI();
    Camera->UpdateSCamera();
}

// Uses TurnTo, so the cursor and the sort get the direction the camera will have after the turn.
// Overhead, the result has no x or z part, which makes both sort signs 0 and leaves the order to
// height.
void EditorCamera::ViewDir(int out[3]) const
{
    int from[3];
    if (Mode == 0 || Mode == 3) {
        from[0] = Target[0], from[1] = Target[1] - 4000, from[2] = Target[2];
    } else {
        TripodFor(TurnTo, from);
    }
    for (int i = 0; i < 3; i++)
        out[i] = Target[i] - from[i];
}

// ---------------------------------------------------------------------------
// The panel and the park's memory budget.

namespace {

constexpr int kPanelHeight = 43;
constexpr int kPanelBase = 28;
constexpr int kMeterHeight = 159;

struct SPanelState {
    int MaxMemory = 0;
};
SPanelState gPanel;
void Panel_ResetForTest() { gPanel = {}; }
CORVEL_RESET("editorpanel", 577, Panel_ResetForTest)

struct SPromptDef {
    const char* Bitmap;
    const char* Label;
    int HomeX, HomeY, StartY;
};
// The order matters: the first four are the button prompts along the bottom and the last two
// belong to gap adjusting at the top. SetPromptMode relies on this split and relabels entries 1 to
// 3.
constexpr SPromptDef kPromptDefs[6] = {
    {"r7EDsqua.bmp", "view ", 60, 221, 260},
    {"r7EDcirc.bmp", "piece ", 144, 221, 260},
    {"r7EDcros.bmp", "place ", 264, 221, 260},
    {"r7EDtria.bmp", "erase ", 358, 221, 260},
    {"r7prmpt4.bmp", "adjust left edge ", 44, 30, -20},
    {"r7prmpt5.bmp", "adjust right edge ", 262, 30, -20},
};

// The rows end at an id of 255 in the first column. SelectSet reads that closing row too, to find
// the end of the last set.
int PieceRowCount()
{
    int n = 0;
    while (n < kPieceRows && PieceMap[n].Id[0] != 255)
        n++;
    return n;
}

} // namespace

// Heap left for park models after fixed reserves, never below 0. With 100000 bytes free on the
// smallest park, 18000, 7000 and 27000 go off and 48000 remain. Theme number 2 has no reserve by
// size.
int LevelEditor_ParkMemoryLeft()
{
    static constexpr int kSizeReserve[kParkSizes] = {27000, 32000, 37000, 32000, 38000};
    const int size = GridSizeIndex >= 0 && GridSizeIndex < kParkSizes ? GridSizeIndex : 0;
    const int reserve = GenerateThemeNumber == 2 ? 0 : kSizeReserve[size];
    const int left = Mem_GetFree(BIGHEAP) - 18000 - 7000 - reserve;
    return left < 0 ? 0 : left;
}

// Takes the present free memory as the full budget of the meter. It is called once the theme is
// loaded and before the park is regenerated with its models rebuilt. The value is also kept
// outside the panel, so a panel created later starts with it.
void SetMaxAvailableMemory()
{
    DEBUG_printf("In SetMaxAvailableMemory()\n\n");
    gPanel.MaxMemory = LevelEditor_ParkMemoryLeft();
    if (gParkMap.Editor && gParkMap.Editor->Panel)
        gParkMap.Editor->Panel->MaxMemory = gPanel.MaxMemory;
}

int LevelEditor_MaxAvailableMemory() { return gPanel.MaxMemory; }

EditorPanel::EditorPanel()
{
    // The row and set counts must be known before SelectSet, which checks against them, and the
    // prompts must exist before SetPromptMode gives them their places. The panel starts above the
    // screen and slides in.
    RowCount = PieceRowCount();
    for (const SPieceSet* s = EditorPieces_Sets(); s->First != 255 && SetCount < kPieceSets; s++)
        SetCount++;
    Theme = gEditorPieces.Theme;
    MaxMemory = gPanel.MaxMemory;
    PanelFont = FontManager::LoadFont("r7park1.fnt");
    if (PanelFont) {
        PanelFont->mHAlign = 0;
        PanelFont->mVAlign = 0;
        // The prompts get a copy of the font, so that their alignment is not disturbed by Draw,
        // which keeps changing the panel font's.
        PromptFont = new Font(*PanelFont);
        PromptFont->mVAlign = 2;
    }
    L1L2 = new Sprite2(const_cast<char*>("r7l1l2.bmp"), 1, 64, 64);
    R1R2 = new Sprite2(const_cast<char*>("r7r1r2.bmp"), 1, 64, 64);
    Y = TargetY = -kPanelHeight;
    SelectSet(0);
    for (int i = 0; i < 6 && PromptFont; i++) {
        const SPromptDef& d = kPromptDefs[i];
        Prompts[i] = new PromptScreenElement(d.Bitmap, d.Label, PromptFont, d.HomeX, d.HomeY, d.HomeX - 1, d.StartY);
    }
    SetPromptMode(1);
    MeterX = 545;
}

EditorPanel::~EditorPanel()
{
    for (PromptScreenElement*& p : Prompts)
        delete p;
    delete L1L2;
    delete R1R2;
    delete PromptFont;
    if (PanelFont)
        FontManager::UnloadFont("r7park1.fnt");
}

void EditorPanel::SetThemeAndSize(int theme, int sizeIndex)
{
    if (theme != -1)
        Theme = theme;
    if (sizeIndex != -1)
        SizeIndex = sizeIndex;
}

bool EditorPanel::Usable(int row) const
{
    if (row < 0 || row >= RowCount)
        return false;
    // Large pools are not offered on the 60 by 6 park, which is size index 4.
    return !((PieceMap[row].Flags & PIECE_LARGEPOOL) && SizeIndex == 4);
}

int EditorPanel::CurrentPiece() const
{
    if (Row < 0 || Row >= RowCount)
        return -1;
    const int id = PieceMap[Row].Id[std::clamp(Theme, 0, kThemeCount - 1)];
    return id == 255 ? -1 : id;
}

// Finds the rows of a set and selects the piece last used in it. The rows run from the set's first
// id to the first id of the next set. The loop includes the closing row, whose 255 matches the 255
// that ends the set list, so the last set is bounded the same way.
void EditorPanel::SelectSet(int set)
{
    if (ChangeDelay > 0 || set < 0 || set >= SetCount)
        return;
    SPieceSet* sets = EditorPieces_Sets();
    const int column = std::clamp(Theme, 0, kThemeCount - 1);
    int last = -1, first = -1, end = RowCount;
    for (int r = 0; r <= RowCount; r++) {
        if (PieceMap[r].Id[column] == sets[set].LastUsed)
            last = r;
        if (first < 0 && PieceMap[r].Id[0] == sets[set].First)
            first = r;
        if (first >= 0 && r > first && PieceMap[r].Id[0] == sets[set + 1].First) {
            end = r;
            break;
        }
    }
    ASSERT_HERE(last >= 0, "last used piece %d not in PieceMap array", sets[set].LastUsed);
    if (first < 0)
        return;
    Set = set;
    FirstRow = first;
    PieceCount = end - first;
    // The remembered piece may be missing, or may have been found in a row before this set. The
    // first row is taken then.
    if (last < first || last >= end)
        last = first;
    SelectPiece(last);
    std::snprintf(SetText[0], sizeof SetText[0], "Set %d of %d:", set + 1, SetCount);
    std::snprintf(SetText[1], sizeof SetText[1], "%s", sets[set].Name);
}

void EditorPanel::StepSet(int delta)
{
    int set = Set + delta;
    if (set < 0)
        set = SetCount - 1;
    if (set >= SetCount)
        set = 0;
    SelectSet(set);
}

void EditorPanel::SelectPiece(int row)
{
    if (ChangeDelay > 0)
        return;
    // A change blocks further ones until Update has counted two frames down. The very first
    // selection, with no row chosen yet, sets no delay.
    if (Row != -1)
        ChangeDelay = 2;
    if (!Usable(row)) {
        ASSERT_HERE(Usable(FirstRow), "first piece in category not usable");
        row = FirstRow;
    }
    Row = row;
    // The remembered piece is the id for the current theme, which is the column SelectSet
    // searches.
    if (Set >= 0)
        EditorPieces_Sets()[Set].LastUsed = uint8_t(PieceMap[row].Id[std::clamp(Theme, 0, kThemeCount - 1)]);
    std::snprintf(PieceText[0], sizeof PieceText[0], "Piece %d of %d:", row - FirstRow + 1, PieceCount);
    std::snprintf(PieceText[1], sizeof PieceText[1], "%s", PieceMap[row].Name);
}

// Steps round within the set to the next usable row, trying each at most once. A delta of 0 is for
// use after a theme or size change: it keeps a usable row, and otherwise searches backwards.
void EditorPanel::StepPiece(int delta)
{
    if (PieceCount <= 0)
        return;
    if (delta == 0) {
        if (Usable(Row))
            return;
        delta = -1;
    }
    int r = Row;
    for (int i = 0; i < PieceCount; i++) {
        r += delta;
        if (r < FirstRow)
            r = FirstRow + PieceCount - 1;
        if (r >= FirstRow + PieceCount)
            r = FirstRow;
        if (Usable(r)) {
            SelectPiece(r);
            return;
        }
    }
}

// Mode 0 clears the screen edges for a menu, 1 is for editing and 2 for adjusting a gap. Only
// target positions are set; Update moves things there. The button prompts are visible in modes 1
// and 2, the panel and the meter in mode 1 alone, and the two edge prompts in mode 2.
void EditorPanel::SetPromptMode(int mode)
{
    if (mode == PromptMode)
        return;
    PromptMode = mode;
    const int buttonsY = mode == 0 ? SCREENHEIGHT + 11 : SCREENHEIGHT - 25;
    const int edgesY = mode == 2 ? 25 : -21;
    TargetY = mode == 1 ? 0 : -kPanelHeight;
    MeterTargetX = mode == 1 ? 485 : 545;
    for (int i = 0; i < 6; i++)
        if (Prompts[i])
            Prompts[i]->mHomeY = i < 4 ? buttonsY : edgesY;
    static constexpr const char* kEditLabels[3] = {"piece", "place", "erase"};
    static constexpr const char* kAdjustLabels[3] = {"gap", "okay", "back"};
    if (mode == 1 || mode == 2)
        for (int i = 0; i < 3; i++)
            if (Prompts[i + 1])
                Prompts[i + 1]->SetText(mode == 1 ? kEditLabels[i] : kAdjustLabels[i]);
}

void EditorPanel::Update()
{
    const int d = TargetY - Y;
    if (d >= -1 && d <= 1) {
        Y = TargetY;
    } else {
        // Covers about a quarter of the distance each frame, so the movement slows down. From -43
        // to 0 the first step is 43 / 4 = 10. For a distance of 2 or 3 the quarter is 0 and half
        // is used instead, and within 1 it snaps to the target.
        int step = d >= 0 ? d / 4 : -((-d + 3) / 4);
        if (step == 0)
            step = d / 2;
        Y += step;
    }
    if (std::abs(MeterTargetX - MeterX) <= 1)
        MeterX = MeterTargetX;
    else
        MeterX += (MeterTargetX - MeterX) / 2;
    if (ChangeDelay > 0)
        ChangeDelay--;
    for (PromptScreenElement* p : Prompts)
        if (p)
            p->update();
}

int EditorPanel::MeterUsed() const
{
    // No budget at all reads as full: placing is refused then.
    int used = kMeterHeight;
    if (MaxMemory > 0)
        used = int(int64_t(MaxMemory - LevelEditor_ParkMemoryLeft()) * kMeterHeight / MaxMemory);
    // The meter shows whichever budget is nearer its end. With 500 of the 2000 face records free,
    // 1500 * 159 / 2000 gives 119, whatever the memory says.
    used = std::max(used, (2000 - GenObjs_FreeFaceCount()) * kMeterHeight / 2000);
    used = std::clamp(used, 0, kMeterHeight);
    // A nearly full bar is drawn a little shorter, so that the full height of 159 stands for a
    // budget that is really used up.
    if (used == 157 || used == 158)
        used = 156;
    return used;
}

void EditorPanel::Draw()
{
    if (L1L2)
        L1L2->draw(L1L2->getWidth() + 12, Y + kPanelBase, 0);
    if (R1R2)
        R1R2->draw(498 - R1R2->getWidth(), Y + kPanelBase, 0);
    if (PanelFont) {
        const int lx = (L1L2 ? L1L2->getWidth() + 12 : 12) + 6;
        const int rx = (R1R2 ? 498 - R1R2->getWidth() : 498) - 6;
        // The alignment fields are switched between prints on one shared font object, so the order
        // of these lines matters. Both are back at 0 before the meter's labels set them again.
        PanelFont->mVAlign = 2;
        PanelFont->print(lx, Y + kPanelBase - 1, SetText[0], 0);
        PanelFont->mHAlign = 2;
        PanelFont->print(rx, Y + kPanelBase - 1, PieceText[0], 0);
        PanelFont->mVAlign = 0;
        PanelFont->print(rx, Y + kPanelBase + 1, PieceText[1], 0);
        PanelFont->mHAlign = 0;
        PanelFont->print(lx, Y + kPanelBase + 1, SetText[1], 0);
    }
    Draw_TransRect(0, Y, 512, kPanelHeight, 60, 60, 60);
    for (PromptScreenElement* p : Prompts)
        if (p)
            p->draw(0, 0);
    if (PanelFont) {
        PanelFont->mHAlign = 2;
        PanelFont->mVAlign = 2;
        PanelFont->print(MeterX + 6, 54, "100%", 0);
        PanelFont->mVAlign = 0;
        PanelFont->print(MeterX + 6, 215, "0%", 0);
        PanelFont->mHAlign = 0;
    }
    const int used = MeterUsed();
    // The black part and the coloured part together fill the 159 lines from 55 to 214, the
    // coloured one growing from the bottom. The colour changes at 119, about three quarters, and
    // at 143, about nine tenths.
    Draw_Rect(MeterX, 55, 6, kMeterHeight - used, 0, 0, 0);
    if (used >= 143)
        Draw_Rect(MeterX, 214 - used, 6, used, 255, 0, 0);
    else if (used >= 119)
        Draw_Rect(MeterX, 214 - used, 6, used, 192, 192, 0);
    else
        Draw_Rect(MeterX, 214 - used, 6, used, 0, 255, 0);
}

// ---------------------------------------------------------------------------
// The editor screen.

namespace {

constexpr int kCardBufferBytes = kParkImageMaxBytes;

// A menu of texts with their ids in the editor's font.
TextMenuWrapper* NewMenu(std::initializer_list<const char*> texts, std::initializer_list<int> ids, bool scrolling)
{
    // The arrays hold kWrapperItems entries, and the lists must not be longer. Texts and ids are
    // matched by position and need the same count, since the ids' count is the one passed on.
    char* t[kWrapperItems];
    int id[kWrapperItems];
    int n = 0;
    for (const char* s : texts)
        t[n++] = const_cast<char*>(s);
    n = 0;
    for (int i : ids)
        id[n++] = i;
    char font[] = "ingame1.fnt";
    return new TextMenuWrapper(t, id, n, font, scrolling);
}

const char* const kSlotTexts[kParkSlots] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};

// The map and the gap table as they were before a park was read over them,
// put back when that park is refused.
struct SMapCopy {
    std::vector<SParkCell> Cells;
    std::vector<SGapEntry> Gaps;
};

// Copies the whole block and not just the current park, because an image of a larger size writes
// further into it.
SMapCopy CopyMap()
{
    SMapCopy c;
    if (gParkMap.MapBlock)
        c.Cells.assign(gParkMap.MapBlock, gParkMap.MapBlock + kParkMapBytes / sizeof(SParkCell));
    if (GapTable)
        c.Gaps.assign(GapTable, GapTable + kGapEntries);
    return c;
}

// Writes the cells back in place, so the row pointers in GridTab stay valid. The size and theme
// need no restoring, as reading an image does not change them.
void RestoreMap(const SMapCopy& c)
{
    if (gParkMap.MapBlock)
        std::copy(c.Cells.begin(), c.Cells.end(), gParkMap.MapBlock);
    if (GapTable)
        std::copy(c.Gaps.begin(), c.Gaps.end(), GapTable);
}

} // namespace

// Creates the parts of the editor in the order they need each other, loads the theme and builds
// the first park. Opened is set at the very start, because the destructor releases nothing without
// it.
void LevelEditor::Open()
{
    Opened = true;
    Pal_RemoveUnusedPalettes();
    Pack_DefragmentFully();
    DEBUG_printf("Welcome to the Level Editor\n");
    gParkMap.Editor = this;
    Db_Init(0, 0);
    const Font* ingame = FontManager::LoadFont("ingame1.fnt");
    FontManager::LoadFont("r7tricks.fnt");
    FontManager::LoadFont("r7font2.fnt");
    // A copy of the load above, not a second load: the destructor unloads
    // each font once, and a load left behind outlives the level's cleanup of
    // its glyphs while the menus, which take the first load of a name, draw
    // with it.
    EdFont = new Font(ingame != nullptr ? *ingame : Font());
    EdFont->mHAlign = 1;
    EdFont->mVAlign = 3;
    EdFont->setRGB(128, 128, 128);
    EdFont->mScale = 4096;

    Gen = new CLevelGen(false);
    if (gParkMap.MapInitPending) {
        Gen->InitMap(true);
        gParkMap.MapInitPending = false;
    }
    EditorPieces_SetTheme(GenerateThemeNumber);
    Panel = new EditorPanel;
    Panel->SetThemeAndSize(GenerateThemeNumber, GridSizeIndex);
    Camera = new EditorCamera;
    Cursor = new EditorCursor;
    Cursor->Gen = Gen;
    Cursor->CX = GridW / 2;
    Cursor->CZ = GridH / 2;
    // A full theme load: the map is kept.
    const int theme = GenerateThemeNumber;
    GenerateThemeNumber = -1;
    SThemeFileFault fault;
    if (!Gen->SetThemeAndSize(theme, -1, false, &fault))
        TellFault(fault);
    PlayingEditedPark = 0;
    // The budget is measured here, with the theme loaded and before the park's models are built,
    // so that the meter counts those models as used.
    SetMaxAvailableMemory();
    Regenerate(true);
    DEBUG_printf("mRegion is %d\n", ParkRegion);
    Panel->SetThemeAndSize(GenerateThemeNumber, GridSizeIndex);
    Cursor->SetPiece(Panel->CurrentPiece());
    Cursor->MoveTo(GridW / 2, 0, GridH / 2);
    int dir[3];
    Camera->ViewDir(dir);
    Cursor->SetViewDir(dir);
    long w = 0, h = 0;
    WINMAIN_ScreenDimensions(&w, &h);
    Viewport = new SViewport{uint16_t(512 * w / 512), uint16_t(SCREENHEIGHT * h / 240), 0, 0, 10, 30000, 3413, 0, 0, 0};
    Pad_ClearTriggers(&Pad[0]);
}

LevelEditor::~LevelEditor()
{
    if (gParkMap.Editor == this)
        gParkMap.Editor = nullptr;
    // An editor that was never opened owns nothing yet. For an opened one the order below matters:
    // the generator is deleted after the level release.
    if (!Opened)
        return;
    CloseMenu();
    delete Camera;
    delete Cursor;
    LevelGen_ReleaseLevel(true);
    // The editor's own region is cleared unless it is the one used for play, ParkLevelRegion.
    if (ParkRegion >= 0 && ParkRegion != ParkLevelRegion)
        ClearRegion(ParkRegion, false, false);
    ParkRegion = -1;
    delete Gen;
    delete Panel;
    delete EdFont;
    FontManager::UnloadFont("ingame1.fnt");
    FontManager::UnloadFont("r7tricks.fnt");
    FontManager::UnloadFont("r7font2.fnt");
    // A card buffer is still set here only if the editor closes while its card screen is up.
    // MenuStep otherwise frees it and clears the pointer.
    if (CardLoadBuffer)
        Mem_Delete(CardLoadBuffer);
    if (CardSaveBuffer)
        Mem_Delete(CardSaveBuffer);
    // The editor's viewport goes with it: the level's first is current again.
    pCurrentViewport = &LevelViewports[0];
    delete Viewport;
    gParkMap.Editor = nullptr;
}

void LevelEditor::Regenerate(bool rebuildModels)
{
    // The marks name models the generation may delete.
    Cursor->Unmark();
    Gen->GeneratePark(&ParkRegion, rebuildModels);
    // The generator may put the park in another region, which it reports through ParkRegion, so
    // the item pointer is fetched again after each generation.
    ItemList = ParkRegion >= 0 && ParkRegion < MAXPSXS ? PSXRegions[ParkRegion].pItems : nullptr;
    ASSERT_HERE(ItemList != nullptr, "pItemList is NULL");
}

void LevelEditor::Tell(const char* text)
{
    std::snprintf(Message, sizeof Message, "%s", text);
    MessageFrames = 120;
}

// Checks the files of a requested theme or size before the present ones are given up, and returns
// true after telling the user what is wrong. An argument of -1 keeps that setting. When nothing
// changes there is nothing to check.
bool LevelEditor::Refuses(int theme, int sizeIndex)
{
    const bool themeChanges = theme != -1 && theme != GenerateThemeNumber;
    const bool sizeChanges = sizeIndex != -1 && sizeIndex != GridSizeIndex;
    // Without a loaded theme there is nothing to keep: the load is tried.
    if ((!themeChanges && !sizeChanges) || !Gen->ThemeLoaded())
        return false;
    const SThemeFileFault f =
        LevelGen_CheckThemeFiles(themeChanges ? theme : GenerateThemeNumber, sizeChanges ? sizeIndex : GridSizeIndex);
    if (!f.What)
        return false;
    DEBUG_printf("theme SkEd%d not loaded: %s is %s; the park keeps its theme\n",
                 (themeChanges ? theme : GenerateThemeNumber) + 1, f.File.c_str(), f.What);
    TellFault(f);
    return true;
}

void LevelEditor::TellFault(const SThemeFileFault& fault)
{
    if (!fault.What)
        return;
    char text[sizeof Message];
    std::snprintf(text, sizeof text, "theme file %s: data/%s", fault.What, fault.Name.c_str());
    Tell(text);
}

// Turns a park just read into a request that Update carries out later. On false the caller must
// put the old map back, because the read has already replaced it. Note the order: sizeAndTheme
// holds the size first, while Refuses takes the theme first.
bool LevelEditor::Adopt(bool loaded, const int* sizeAndTheme)
{
    if (!loaded) {
        Tell("park not loaded");
        return false;
    }
    if (Refuses(sizeAndTheme[1], sizeAndTheme[0]))
        return false;
    LoadedSize = sizeAndTheme[0];
    LoadedTheme = sizeAndTheme[1];
    ThemeRequest = LoadedTheme;
    SizeRequest = LoadedSize;
    ParkLoaded = true;
    return true;
}

void LevelEditor::OpenMenu(int state)
{
    // Just the two editing modes are remembered. Opening a menu from another menu therefore keeps
    // the mode to return to.
    if (EditMode < 2)
        PreviousMode = EditMode;
    EditMode = state >= EDMENU_GAP ? 3 : 2;
    MenuState = state;
    Panel->SetPromptMode(0);
}

void LevelEditor::CloseMenu()
{
    delete Menu;
    Menu = nullptr;
    delete Name;
    Name = nullptr;
}

// Handles one frame of editing input. The generator runs again after a successful edit, and the
// cursor is recomputed after that, since stack heights and models may have changed.
void LevelEditor::Controls()
{
    SControl& p = Pad[0];
    if (FrontLoop_Take(p.Start)) {
        Confirm = 0;
        OpenMenu(EDMENU_MAIN);
        return;
    }
    int dir[3];
    if (FrontLoop_Take(p.Square)) {
        Camera->StartTurn();
        Camera->ViewDir(dir);
        Cursor->SetViewDir(dir);
    }
    if (FrontLoop_Take(p.Select)) {
        Camera->NextMode();
        Camera->ViewDir(dir);
        Cursor->SetViewDir(dir);
    }
    if (FrontLoop_Take(p.Circle))
        Cursor->Turn(1);
    if (FrontLoop_Take(p.Cross)) {
        if (EditMode == 0) {
            if (Cursor->Place()) {
                FrontLoop_Sound(234);
                Regenerate(false);
                Cursor->Recompute();
            } else {
                FrontLoop_Sound(146);
            }
        } else {
            int end = 0;
            // The gap under the cursor is looked up before a new end is tried, so that its menu
            // can open if no end can be added.
            CurrentGap = Cursor->FindGap(&end);
            GapEnd = end;
            // A pending gap whose first end has gone is not completed.
            if (PendingGap >= 0 && GapTable[PendingGap].State != 2)
                PendingGap = -1;
            int entry = -1;
            // A gap takes two presses. The first adds one end and keeps its entry in PendingGap;
            // the second completes that entry and opens its menu, with the second end chosen for
            // adjusting.
            if (Cursor->AddGapEnd(PendingGap, &entry)) {
                FrontLoop_Sound(234);
                Regenerate(false);
                Cursor->Recompute();
                if (PendingGap < 0) {
                    PendingGap = entry;
                } else {
                    CurrentGap = PendingGap;
                    GapEnd = 1;
                    PendingGap = -1;
                    OpenMenu(EDMENU_GAP);
                }
            } else if (CurrentGap >= 0) {
                OpenMenu(EDMENU_GAP);
            } else {
                FrontLoop_Sound(146);
            }
        }
    }
    if (FrontLoop_Take(p.Triangle)) {
        const bool done = EditMode == 0 ? Cursor->Erase() : Cursor->RemoveGaps();
        if (done) {
            FrontLoop_Sound(147);
            Regenerate(false);
            Cursor->Recompute();
        } else {
            FrontLoop_Sound(146);
        }
    }
    struct Browse {
        SButton& b;
        bool set;
        int delta;
    };
    // Browsing fetches the panel's piece again even if the panel refused the change during its
    // delay, so cursor and panel agree.
    for (const Browse& b : {Browse{p.L1, true, 1}, {p.L2, true, -1}, {p.R1, false, 1}, {p.R2, false, -1}})
        if (FrontLoop_Take(b.b)) {
            if (b.set)
                Panel->StepSet(b.delta);
            else
                Panel->StepPiece(b.delta);
            Cursor->SetPiece(Panel->CurrentPiece());
        }
    // The gap code above may have opened a menu and set EditMode for it. Going on would overwrite
    // that mode.
    if (MenuState != EDMENU_NONE)
        return;
    EditMode = Panel->CurrentPiece() >= 0 && Panel->CurrentPiece() == gEditorPieces.GapPiece ? 1 : 0;
    // The pad's left, right, up and down as cursor directions, turned to the view.
    struct Dir {
        SButton& b;
        int d;
    };
    const int a = Camera->Angle;
    // Rounds the camera angle to the nearest quarter: about 0 gives 1, 1024 gives 2, 2048 gives 3
    // and 3072 gives 0. Pressing right at angle 0 thus becomes cursor direction 1, towards lower
    // grid z.
    const int turn = a < 512 || a >= 3584 ? 1 : a < 1536 ? 2 : a < 2560 ? 3 : 0;
    for (const Dir& d : {Dir{p.Left, 2}, {p.Right, 0}, {p.Up, 1}, {p.Down, 3}})
        if (d.b.Triggered || (d.b.IsDown && RepeatCounter == 0)) {
            // A held direction repeats every fourth frame: the counter is set to 4 here and Update
            // lowers it once a frame. A new press moves at once.
            d.b.Triggered = 0;
            RepeatCounter = 4;
            Cursor->Move((d.d + turn) & 3);
        }
    // The second pad tunes the shading of the models written next.
    SControl& q = Pad[1];
    if (FrontLoop_Take(q.Left))
        gGenObjs.Contrast = std::max(0, gGenObjs.Contrast - 10);
    if (FrontLoop_Take(q.Right))
        gGenObjs.Contrast = std::min(100, gGenObjs.Contrast + 10);
    if (FrontLoop_Take(q.Up))
        gGenObjs.Intensity += 51200;
    if (FrontLoop_Take(q.Down))
        gGenObjs.Intensity = std::max(0, gGenObjs.Intensity - 51200);
    if (FrontLoop_Take(q.Square))
        gGenObjs.Falloff = std::max(0, gGenObjs.Falloff - 1);
    if (FrontLoop_Take(q.Circle))
        gGenObjs.Falloff++;
}

// Moves the edges of one gap end or turns it to another side of its piece. The end is found
// through the map, and if its model is gone the editor drops back to gap placing.
void LevelEditor::AdjustStep()
{
    ASSERT_HERE(CurrentGap >= 0, "do not have a gap piece to adjust");
    if (CurrentGap < 0 || CurrentGap >= kGapEntries) {
        EditMode = 1;
        return;
    }
    SControl& p = Pad[0];
    SGapEntry& g = GapTable[CurrentGap];
    const int e = GapEnd & 1;
    const int x = g.X[e], level = g.Level[e], z = g.Z[e];
    const EditorOutModel* m =
        Gen->OutModelMap && InPark(x, z) && level < kParkLevels ? Gen->OutModelMap[z][x].Level[level] : nullptr;
    ASSERT_HERE(m != nullptr, "could not obtain pointer to EditorOutModel");
    if (!m) {
        EditMode = 1;
        return;
    }
    const int w = m->Width, dp = m->Depth;
    int dir[3];
    if (FrontLoop_Take(p.Square)) {
        Camera->StartTurn();
        Camera->ViewDir(dir);
        Cursor->SetViewDir(dir);
        // The view direction has changed, so the depth order built for the old one is started
        // afresh.
        Gen->Resort = true;
    }
    bool changed = false;
    int A = g.LeftAdjust[e], B = g.RightAdjust[e];
    if (FrontLoop_Take(p.Circle)) {
        g.Direction[e] = uint8_t((g.Direction[e] + 1) & 3);
        // A newly chosen side starts without extra cells, as the old numbers were tested against
        // the park border along another side.
        A = B = 0;
        changed = true;
    }
    switch (Menu_GetPadDirection(0)) {
    case 0: A++, changed = true; break;
    case 1: A--, changed = true; break;
    case 2: B++, changed = true; break;
    case 3: B--, changed = true; break;
    default: break;
    }
    if (changed) {
        bool aBad = false, bBad = false;
        // Which way the left and right extensions run depends on the side. For direction 0 the
        // left one grows towards high z: with GridH 16, z 14 and depth 1, one extra cell reaches
        // 16 and fits, and two reach 17 and do not. A refused value leaves the stored one as it
        // was.
        switch (g.Direction[e]) {
        case 0: aBad = z + dp + A > GridH, bBad = z - B < 0; break;
        case 1: aBad = x + w + A > GridW, bBad = x - B < 0; break;
        case 2: aBad = z - A<0, bBad = z + dp + B> GridH; break;
        default: aBad = x - A<0, bBad = x + w + B> GridW; break;
        }
        if (!aBad && A >= 0 && A <= 3)
            g.LeftAdjust[e] = uint8_t(A);
        if (!bBad && B >= 0 && B <= 3)
            g.RightAdjust[e] = uint8_t(B);
        Gen->RefreshGapEnd(CurrentGap, e);
    }
    if (FrontLoop_Take(p.Cross) || FrontLoop_Take(p.Triangle)) {
        // If Cross was taken, Triangle was not looked at. Clearing the triggers keeps a press from
        // this frame from acting in gap placing on the next one.
        Pad_ClearTriggers(&p);
        EditMode = 1;
        Panel->SetPromptMode(1);
    }
}

void LevelEditor::MenuStep()
{
    // Closes the present menu and names the next state. The new menu is built on the next call,
    // which is why each state first tests for a missing Menu. The selection has to be read before
    // this, since it deletes the menu.
    auto to = [this](int state) {
        CloseMenu();
        MenuState = state;
    };
    switch (MenuState) {
    case EDMENU_MAIN:
        if (!Menu)
            Menu = NewMenu(
                {"CONTINUE", "TEST PLAY", "NEW PARK", "SET THEME", "SAVE", "LOAD", "ACCESS DISK", "EXIT EDITOR"},
                {2, 4, 7, 6, 1, 3, 8, 0}, false);
        if (Menu->isDone()) {
            const int sel = Menu->getSelection();
            // Confirm tells the question screen both where to return on cancel and what YES means:
            // 1 leaves the editor, 6 starts a new park and 9 saves over a slot. The states that
            // lead there set it to their own number.
            Confirm = 1;
            switch (sel) {
            case 0: FrontEnd2_PlayPark = false, to(EDMENU_QUESTION); break;
            case 1:
                to(EDMENU_CARDSAVE);
                // The image belongs to the editor while the card screen uses it. It is freed when
                // that screen reports a result.
                LevelGen_WriteParkImage(&CardSaveBuffer);
                MMU_InitSaveParkScreen(CardSaveBuffer, LevelGen_ParkImageLength(GridSizeIndex), 1);
                break;
            case 3:
                to(EDMENU_CARDLOAD);
                CardLoadBuffer = Mem_New(kCardBufferBytes, SMALLHEAP, 1, nullptr);
                MMU_InitLoadParkScreen(CardLoadBuffer, kCardBufferBytes);
                break;
            case 4:
                FrontEnd2_PlayPark = true;
                FrontEnd2_NetworkGame = false;
                to(EDMENU_LEAVE);
                break;
            case 6: to(EDMENU_THEME); break;
            case 7: to(EDMENU_SIZE); break;
            case 8: to(EDMENU_DISK); break;
            default: to(EDMENU_NONE); break;
            }
        }
        break;
    case EDMENU_CARDSAVE:
    case EDMENU_CARDLOAD: {
        const int r = MMU_UpdateIngameScreen();
        if (r == 1 && MenuState == EDMENU_CARDLOAD) {
            // The copy is taken before reading, because the read writes straight into the map and
            // Adopt may still refuse the park for its theme files.
            const SMapCopy before = CopyMap();
            int st[2];
            if (!Adopt(LevelGen_ReadParkImage(CardLoadBuffer, kCardBufferBytes, st), st))
                RestoreMap(before);
        }
        if (r == 1 || r == 2) {
            // The buffer is chosen by the state that opened the screen, so this must come before
            // the state changes.
            void*& buffer = MenuState == EDMENU_CARDLOAD ? CardLoadBuffer : CardSaveBuffer;
            Mem_Delete(buffer);
            buffer = nullptr;
            MMU_FreeIngameScreen(r);
            to(EDMENU_NONE);
        }
        break;
    }
    case EDMENU_THEME:
        Confirm = 5;
        if (!Menu)
            Menu = NewMenu({"POWER PLANT", "INDUSTRIAL", "OUTDOOR", "BONUS THEME"}, {0, 1, 2, 3}, false);
        if (Menu->isDone()) {
            const int sel = Menu->getSelection();
            if (sel < 0) {
                to(EDMENU_MAIN);
            } else {
                // Nothing is loaded here. The request is recorded, and Update acts on it after the
                // menu has closed.
                ThemeRequest = sel;
                ThemeChange = true;
                to(EDMENU_NONE);
            }
        }
        break;
    case EDMENU_SIZE:
        Confirm = 6;
        if (!Menu)
            Menu = NewMenu({"16 BY 16", "24 BY 24", "30 BY 30", "30 BY 18", "60 BY 6"}, {0, 1, 2, 3, 4}, false);
        if (Menu->isDone()) {
            const int sel = Menu->getSelection();
            if (sel < 0) {
                to(EDMENU_MAIN);
            } else {
                SizeRequest = sel;
                to(EDMENU_QUESTION);
            }
        }
        break;
    case EDMENU_QUESTION:
        if (!Menu) {
            const char* q = Confirm == 6   ? "erase current park?"
                            : Confirm == 9 ? "save over this file?"
                                           : "are you sure?";
            Menu = NewMenu({q, "YES", "NO"}, {-1, 0, 1}, false);
            if (Menu->menu) {
                // The question itself is entry 0 and cannot be a choice, so the highlight is put
                // on YES by hand.
                Menu->menu->setHighlighted(1);
                Menu->menu->arrange();
            }
        }
        if (Menu->isDone()) {
            const int sel = Menu->getSelection();
            if (sel < 0) {
                to(Confirm);
            } else if (sel == 1) {
                to(EDMENU_NONE);
            } else if (Confirm == 1) {
                to(EDMENU_LEAVE);
            } else if (Confirm == 6) {
                NewPark = true;
                to(EDMENU_NONE);
            } else if (Confirm == 9) {
                Tell(LevelEditor_SaveParkSlot(Slot) ? "park saved" : "save failed");
                to(EDMENU_NONE);
            } else {
                to(EDMENU_NONE);
            }
        }
        break;
    case EDMENU_DISK:
        Confirm = 8;
        if (!Menu)
            Menu = NewMenu({"SAVE", "LOAD"}, {0, 1}, false);
        if (Menu->isDone()) {
            const int sel = Menu->getSelection();
            to(sel == 0 ? EDMENU_DISKSAVE : sel == 1 ? EDMENU_DISKLOAD : EDMENU_MAIN);
        }
        break;
    case EDMENU_DISKSAVE:
    case EDMENU_DISKLOAD:
        Confirm = MenuState;
        if (!Menu)
            Menu = NewMenu({kSlotTexts[0], kSlotTexts[1], kSlotTexts[2], kSlotTexts[3], kSlotTexts[4], kSlotTexts[5],
                            kSlotTexts[6], kSlotTexts[7], kSlotTexts[8], kSlotTexts[9]},
                           {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, true);
        if (Menu->isDone()) {
            const int sel = Menu->getSelection();
            if (sel < 0 || sel >= kParkSlots) {
                to(EDMENU_DISK);
            } else if (MenuState == EDMENU_DISKSAVE) {
                Slot = sel;
                std::snprintf(SlotName, sizeof SlotName, "park%d.prk", sel);
                to(EDMENU_QUESTION);
            } else {
                const SMapCopy before = CopyMap();
                int st[2];
                if (!Adopt(LevelEditor_LoadParkSlot(sel, st), st))
                    RestoreMap(before);
                to(EDMENU_NONE);
            }
        }
        break;
    case EDMENU_GAP:
        if (!Menu) {
            char* texts[5] = {const_cast<char*>("GAP MENU"), GapTable[CurrentGap].Name, const_cast<char*>("NAME GAP"),
                              const_cast<char*>("SET POINTS"), const_cast<char*>("ADJUST")};
            int ids[5] = {-1, -1, 0, 1, 2};
            char font[] = "ingame1.fnt";
            Menu = new TextMenuWrapper(texts, ids, 5, font, false);
            // Two headings lead: the first choice is highlighted by hand.
            if (Menu->menu) {
                Menu->menu->setHighlighted(0);
                Menu->menu->arrange();
            }
        }
        if (Menu->isDone()) {
            const int sel = Menu->getSelection();
            to(sel == 0 ? EDMENU_GAPNAME : sel == 1 ? EDMENU_GAPPOINTS : sel == 2 ? EDMENU_GAPADJUST : EDMENU_NONE);
        }
        break;
    case EDMENU_GAPNAME: {
        if (!Name) {
            Name = new NameControl(EdFont, 24, 256, 65, 256, 160);
            Name->setTitle("Enter gap name", 256, 35);
            Name->setName(GapTable[CurrentGap].Name);
        }
        const int r = Name->update(Menu_GetPadDirection(0));
        if (r == 1) {
            // At most 24 characters: the entry's 27 bytes hold them with the end.
            char* name = GapTable[CurrentGap].Name;
            const size_t n = std::min(std::strlen(Name->getName()), sizeof GapTable[CurrentGap].Name - 1);
            std::memcpy(name, Name->getName(), n);
            name[n] = '\0';
            to(EDMENU_NONE);
        } else if (r == 2) {
            to(EDMENU_GAP);
        }
        break;
    }
    case EDMENU_GAPPOINTS:
        if (!Menu) {
            static const char* const kPoints[16] = {"1000",  "2000",  "3000",  "4000",  "5000",  "6000",
                                                    "7000",  "8000",  "9000",  "10000", "11000", "12000",
                                                    "13000", "14000", "15000", "16000"};
            char* texts[16];
            int ids[16];
            // The id of an entry is its score, from 1000 to 16000, so the selection can be stored
            // in the gap as it is.
            for (int i = 0; i < 16; i++)
                texts[i] = const_cast<char*>(kPoints[i]), ids[i] = 1000 * (i + 1);
            char font[] = "ingame1.fnt";
            Menu = new TextMenuWrapper(texts, ids, 16, font, true);
        }
        if (Menu->isDone()) {
            const int sel = Menu->getSelection();
            if (sel < 0) {
                to(EDMENU_GAP);
            } else {
                GapTable[CurrentGap].Score = sel;
                to(EDMENU_NONE);
            }
        }
        break;
    default: break;
    }
    // A state change above has deleted the menu and cleared the pointer. In that case the step
    // ends without an update.
    if (Menu)
        Menu->update();
}

// Runs one frame and returns true when the editor should close. Input comes first, then the
// requests recorded by the menus, then the movement of cursor, camera and panel. On leaving, it
// returns before the requests are looked at.
bool LevelEditor::Update()
{
    if (MenuState == EDMENU_NONE) {
        if (EditMode == 4)
            AdjustStep();
        else
            Controls();
    }
    if (MenuState != EDMENU_NONE && MenuState != EDMENU_LEAVE && MenuState != EDMENU_GAPADJUST)
        MenuStep();
    if (MenuState == EDMENU_GAPADJUST) {
        // Adjusting is a mode, not a menu: the menu state is cleared at once and mode 4 makes the
        // next frame call AdjustStep. The depth sort starts again.
        Gen->Resort = true;
        MenuState = EDMENU_NONE;
        EditMode = 4;
        Panel->SetPromptMode(2);
    } else if (MenuState == EDMENU_NONE && EditMode >= 2 && EditMode <= 3) {
        // The menu has closed without going elsewhere, so the editing mode from before it and the
        // panel come back.
        EditMode = PreviousMode;
        Panel->SetPromptMode(1);
    }
    if (MenuState == EDMENU_LEAVE)
        return true;

    // A change to a theme or size whose files cannot be loaded is refused
    // before anything is freed: the park, its theme and the cursor stay.
    if (ThemeChange && Refuses(ThemeRequest, -1)) {
        ThemeChange = false;
        ThemeRequest = -1;
    }
    if (NewPark && Refuses(-1, SizeRequest))
        NewPark = false;
    // A theme or size change frees the models the marks name.
    if (ParkLoaded || NewPark || ThemeChange)
        Cursor->Unmark();
    SThemeFileFault fault;
    if (ParkLoaded) {
        // The map already holds the new park's rows, so the size and theme are switched with the
        // map kept. Panel, budget, models and cursor follow in that order, each using what the one
        // before it set.
        ParkLoaded = false;
        Cursor->MoveTo(0, 0, 0);
        if (!Gen->SetThemeAndSize(ThemeRequest, SizeRequest, false, &fault))
            TellFault(fault);
        Panel->SetThemeAndSize(GenerateThemeNumber, GridSizeIndex);
        // The chosen piece may not be offered at the new size, such as a large pool on the 60 by 6
        // park. A step of 0 moves on to a usable one if so.
        Panel->StepPiece(0);
        SetMaxAvailableMemory();
        Regenerate(true);
        Cursor->SetPiece(Panel->CurrentPiece());
        Cursor->MoveTo(GridW / 2, 0, GridH / 2);
        ThemeRequest = -1;
    }
    if (NewPark) {
        NewPark = false;
        Panel->SetThemeAndSize(-1, SizeRequest);
        Panel->StepPiece(0);
        Cursor->SetPiece(Panel->CurrentPiece());
        Cursor->MoveTo(0, 0, 0);
        // Here the third argument is true, unlike in the other two changes, because this one
        // starts an empty park.
        if (!Gen->SetThemeAndSize(-1, SizeRequest, true, &fault))
            TellFault(fault);
        SetMaxAvailableMemory();
        Regenerate(true);
        DEBUG_printf("got here\n");
        Cursor->MoveTo(GridW / 2, 0, GridH / 2);
    }
    if (ThemeChange) {
        ThemeChange = false;
        if (!Gen->SetThemeAndSize(ThemeRequest, -1, false, &fault))
            TellFault(fault);
        Panel->SetThemeAndSize(GenerateThemeNumber, -1);
        Cursor->SetPiece(Panel->CurrentPiece());
        SetMaxAvailableMemory();
        Regenerate(true);
        // Moves to the same cell, which recomputes the footprint and ground against the
        // regenerated park.
        Cursor->MoveTo(Cursor->CX, Cursor->CLevel, Cursor->CZ);
        ThemeRequest = -1;
    }
    Gen->ShowGapMode(EditMode == 1);
    Cursor->Animate();
    // The camera follows the gliding centre and not the target cell, so Animate must run first.
    // The shift removes the 12 fraction bits.
    Camera->SetTarget(Cursor->Centre[0] >> 12, 0, Cursor->Centre[2] >> 12);
    Camera->Step();
    Panel->Update();
    if (RepeatCounter > 0)
        RepeatCounter--;
    if (MessageFrames > 0)
        MessageFrames--;
    Pad_Update();
    PollHost();
    return false;
}

void LevelEditor::Draw()
{
    D3D_BeginScene();
    Db_DisplayDraw();
    D3D_EndSceneAndFlip();
    Db_FlipClear();

    Panel->Draw();
    if (MenuState == EDMENU_CARDSAVE || MenuState == EDMENU_CARDLOAD)
        MMU_DrawIngameScreen();
    if (Menu && Menu->menu)
        Menu->menu->draw();
    if (Name)
        Name->draw();
    if (MenuState == EDMENU_GAPPOINTS && CurrentGap >= 0) {
        EdFont->print(256, 50, "choose point value for gap", 0);
        char text[40];
        std::snprintf(text, sizeof text, "current value: %d", GapTable[CurrentGap].Score);
        EdFont->print(256, 70, text, 0);
    }
    if (MessageFrames > 0)
        EdFont->print(256, 120, Message, 0);

    // The shared viewport pointer is switched to the editor's for the 3D part. The destructor sets
    // it back to the level's.
    pCurrentViewport = Viewport;
    pDoubleBuffer->ViewOT = pDoubleBuffer->OT3D;
    M3d_RenderSetup(&PlayerCamera[0], Viewport, pDoubleBuffer->ViewOT);
    M3d_OutlineColour = kParkOutline;
    // Without a usable sort, and while a gap is being adjusted, the park is drawn in one pass and
    // the cursor after it.
    if (!Gen->SortUsable() || EditMode == 4) {
        M3d_Render(ItemList);
        Cursor->Draw();
    } else {
        // The park in two halves around the cursor: the models behind it,
        // the cursor, then the models in front.
        const int split = Cursor->Split();
        auto show = [this, split](bool first) {
            for (int i = 0; i < Gen->SortListEnd; i++) {
                SModel* w = Gen->SortList[i]->Written;
                if (!w || (w->Flags & 0x02))
                    continue;
                // Hides one half by flag 0x20 and shows the other. Models up to the split index
                // belong to the first half, and a split of -1 leaves that half empty.
                if ((i <= split) == first)
                    w->Flags &= uint16_t(~0x20);
                else
                    w->Flags |= 0x20;
            }
        };
        // The halves sort deeper than the cursor, which sorts deeper than
        // the models in front.
        M3d_OTBase += 2 * kCursorDepthStep;
        // The depth base was raised by 200 for the models behind. It falls by 100 for the cursor
        // and by 100 again for those in front, so it ends at its old value.
        show(true);
        Gen->ShowWallModels(false);
        M3d_Render(ItemList);
        M3d_OTBase -= kCursorDepthStep;
        Cursor->Draw();
        M3d_OTBase -= kCursorDepthStep;
        show(false);
        // Wall models are left out of the pass behind the cursor and drawn with the front half.
        // They are switched off again at the end.
        Gen->ShowWallModels(true);
        M3d_Render(ItemList);
        show(true);
        Gen->ShowWallModels(false);
    }
    // Gap pieces form an item list of their own and are drawn in another outline colour. The
    // colour is set to 0 at the end, so it does not carry over to later rendering.
    M3d_OutlineColour = kGapOutline;
    M3d_Render(Gen->FirstGapItem);
    M3d_RenderCleanup();
    M3d_OutlineColour = 0;
}

// Draw comes before Update, so Open must leave a complete park, cursor and camera. After Update
// returns true nothing more is drawn, and deleting the editor releases what Open took.
void LevelEditor_Main()
{
    auto* editor = new LevelEditor;
    editor->Open();
    for (;;) {
        WinYield();
        SimVblank();
        D3DTIMER_CalcSystemSpeed();
        FrontEnd2_UpdateMusicLoop();
        editor->Draw();
        if (editor->Update())
            break;
    }
    delete editor;
}
