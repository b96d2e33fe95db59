/*
 * Holds the fixed table of park pieces and answers lookups on it: flags, pool edge codes, and
 * conversion between a theme's piece ids, the base ids and the numbers kept in park files. Column
 * 0 of a row is the base id, and the other tables here are written in base ids, so a lookup goes
 * from a theme id to its row and then to that row's base id, or the other way round.
 * EditorPieces_SetTheme has to run first: it picks the column that the lookups read and fills the
 * special pieces and the sets in gEditorPieces. Failed lookups give -1, except that flags and pool
 * edges have fallback values of their own.
 */
#include "game/park/editorpieces2.h"

#include <cstddef>
#include <cstdio>

#include "platform/reset.h"
#include "runtime/debug.h"

namespace {

// A row with the same id in every theme, as the table is built.
constexpr SPieceRow Row(int id, const char* name, int icon, int flags)
{
    // Zeroing the row first is what terminates Name, since the copy below moves characters only
    // and stops at 31 of them.
    SPieceRow r{};
    for (uint8_t& c : r.Id)
        c = uint8_t(id);
    // Twelve characters and the terminating zero fill Icon exactly, so a longer pattern would
    // overrun it.
    const char icon0[] = "EdIc1_00.bmp";
    for (size_t i = 0; i < sizeof icon0; i++)
        r.Icon[i] = icon0[i];
    // Positions 6 and 7 are the two digits: icon 34 gives "EdIc1_34.bmp". An icon number has to
    // stay within 0..99, or these would not be digits.
    r.Icon[6] = char('0' + icon / 10);
    r.Icon[7] = char('0' + icon % 10);
    for (size_t i = 0; name[i] != 0 && i < sizeof r.Name - 1; i++)
        r.Name[i] = name[i];
    r.Flags = uint8_t(flags);
    return r;
}

// The terminator has 255 in each column because the scans test different ones:
// EditorPieces_FindPiece stops on column 0, the row count in EditorPieces_SetTheme on the theme's
// own column. No real piece may therefore use id 255.
constexpr SPieceRow End()
{
    SPieceRow r{};
    for (uint8_t& c : r.Id)
        c = 255;
    return r;
}

// First is a base id, and in PieceMap it is the first row of the set's group. Moving another row
// to the head of a group means changing First here as well.
struct SSetName {
    uint8_t First;
    const char* Name;
};
// The order follows the groups in PieceMap, and an entry's position is its index in
// gEditorPieces.Sets. The array is sized by kPieceSets, so a new set needs that constant raised
// too.
constexpr SSetName kSets[kPieceSets] = {
    {140, "Not in cd burn"}, {138, "Restarts"},    {87, "Risers"},  {6, "Quarter pipes"}, {124, "Quarter pipes 2"},
    {28, "Rails"},           {52, "Offset Rails"}, {32, "Walls"},   {18, "Slopes"},       {63, "Stairs"},
    {98, "Pools"},           {26, "Funboxes"},     {24, "Kickers"}, {103, "Benches"},     {144, "Signs"},
    {45, "Floor"},           {37, "Misc"},
};

// Pool pieces' edge codes on sides 0..3 at rotation 0; ended by 255.
constexpr uint8_t kPoolEdges[][5] = {
    {105, 0x21, 0x00, 0x12, 0x33}, // side
    {107, 0x00, 0x00, 0x12, 0x21}, // corner
    {108, 0x33, 0x21, 0x12, 0x33}, // outside corner
    {106, 0x33, 0x33, 0x33, 0x33}, // floor
    {99, 0x44, 0x44, 0x44, 0x44},  // pungee pit
    {255, 0, 0, 0, 0},
};

// Entry i is the base id that park files store as save id i; 255 unused,
// 254 ends the table.
constexpr uint8_t N = 255;
// The position of an entry is the number stored in park files, so existing entries must keep their
// places; a new piece goes in just before the 254, with kSaveIds raised by one. Base id 21 stands
// at both 4 and 149: either number loads as 21, but saving finds 4 first. The six filler base ids
// have no entry and so cannot be saved.
constexpr uint8_t kSaveIdTable[kSaveIds + 1] = {
    116, 0,   1,   4,   21,  48,  22,  N,   24,  N,   // 0
    N,   N,   26,  27,  28,  5,   6,   7,   8,   9,   // 10
    10,  117, 11,  12,  13,  15,  17,  18,  29,  30,  // 20
    31,  32,  33,  34,  164, N,   35,  N,   36,  37,  // 30
    38,  19,  20,  39,  46,  3,   2,   42,  45,  44,  // 40
    N,   43,  121, 133, 124, 129, 130, 125, 120, 127, // 50
    123, 119, 122, 134, 126, 118, 128, 131, 132, N,   // 60
    51,  47,  54,  53,  52,  63,  57,  56,  64,  59,  // 70
    58,  60,  65,  62,  61,  68,  66,  67,  98,  69,  // 80
    71,  70,  72,  78,  77,  74,  75,  76,  73,  81,  // 90
    80,  79,  82,  84,  83,  85,  55,  N,   94,  95,  // 100
    96,  97,  99,  105, 107, 108, 106, 100, 101, 102, // 110
    109, 103, 110, 104, 112, 111, 113, 86,  87,  90,  // 120
    89,  88,  93,  92,  91,  114, 115, N,   N,   136, // 130
    137, 135, N,   N,   138, 139, 140, 141, 143, 21,  // 140
    144, 145, 146, 149, 147, 148, 152, 150, 151, 153, // 150
    154, 155, 157, 159, 156, 158, 161, 163, 160, 162, // 160
    40,  14,  16,  165, 166, 254,                     // 170
};

// Base ids of the filler blocks: the ground block, then the raised block.
constexpr int kFillerBase[3][2] = {{23, 41}, {25, 50}, {142, 49}};

// Falls back to the base column when the theme is out of range, so the lookups can index a row's
// ids without checking again.
int Column() { return gEditorPieces.Theme >= 0 && gEditorPieces.Theme < kThemeCount ? gEditorPieces.Theme : 0; }

} // namespace

// Rows of one set stand together, starting with the set's First from kSets; the seven rows ahead
// of "Horse start point" belong to none. The flags combine the PIECE_ bits: 0x8b on "pool" is
// PIECE_LARGEPOOL, PIECE_POOL, PIECE_REPLACESFLOOR and PIECE_NOFACES, and 0x21 on the start points
// is PIECE_MARKER with PIECE_NOFACES. Adding or removing a row means changing kPieceRows, which
// counts the rows without the terminator.
const SPieceRow PieceMap[kPieceRows + 1] = {
    // In no set.
    Row(114, "under construction", 0, 0x00),
    Row(142, "pillar", 14, 0x01),
    Row(50, "beat up car", 14, 0x11),
    Row(23, "crate", 10, 0x01),
    Row(25, "trashcan", 10, 0x01),
    Row(49, "table", 14, 0x11),
    Row(41, "sawhorse", 14, 0x11),
    // Not in cd burn.
    Row(140, "Horse start point", 0, 0x21),
    Row(165, "Gap placement piece", 0, 0x21),
    // Restarts.
    Row(138, "Player 1 start point", 0, 0x21),
    Row(139, "Player 2 start point", 0, 0x21),
    // Risers.
    Row(87, "low quad", 15, 0x10),
    Row(86, "low double", 15, 0x10),
    Row(39, "low single", 15, 0x10),
    Row(88, "medium quad", 15, 0x10),
    Row(89, "medium double", 15, 0x10),
    Row(90, "medium single", 15, 0x10),
    Row(91, "high quad", 15, 0x10),
    Row(92, "high double", 15, 0x10),
    Row(93, "high single", 15, 0x10),
    // Quarter pipes.
    Row(6, "low quad", 19, 0x04),
    Row(116, "low double", 0, 0x04),
    Row(3, "low single", 0, 0x04),
    Row(19, "low corner", 2, 0x04),
    Row(20, "low outside corner", 4, 0x00),
    Row(5, "high quad", 18, 0x04),
    Row(0, "high double", 1, 0x04),
    Row(2, "high single", 1, 0x04),
    Row(1, "high corner", 3, 0x04),
    Row(4, "high outside corner", 5, 0x00),
    Row(117, "low to high", 20, 0x04),
    Row(7, "high to low", 24, 0x04),
    Row(8, "low spine", 21, 0x04),
    Row(9, "low hump", 22, 0x04),
    Row(10, "high spine", 23, 0x04),
    // Quarter pipes 2.
    Row(124, "low quad", 19, 0x04),
    Row(133, "low double", 0, 0x04),
    Row(121, "low single", 0, 0x04),
    Row(129, "low corner", 2, 0x04),
    Row(130, "low outside corner", 4, 0x00),
    Row(123, "high quad", 18, 0x04),
    Row(127, "high double", 1, 0x04),
    Row(120, "high single", 1, 0x04),
    Row(119, "high corner", 3, 0x04),
    Row(122, "high outside corner", 5, 0x00),
    Row(134, "low to high", 20, 0x04),
    Row(125, "high to low", 24, 0x04),
    Row(126, "low spine", 21, 0x04),
    Row(118, "low hump", 22, 0x04),
    Row(128, "high spine", 23, 0x04),
    // Rails.
    Row(28, "low quad", 34, 0x41),
    Row(47, "low double", 34, 0x41),
    Row(51, "low single", 34, 0x41),
    Row(46, "low angle", 34, 0x41),
    Row(30, "low corner", 34, 0x41),
    Row(60, "low junction", 34, 0x41),
    Row(157, "low double slope", 34, 0x41),
    Row(158, "high double slope", 34, 0x41),
    Row(159, "low single slope", 34, 0x41),
    Row(156, "high single slope", 34, 0x41),
    Row(74, "high quad", 34, 0x41),
    Row(77, "high double", 34, 0x41),
    Row(78, "high single", 34, 0x41),
    Row(76, "high angle", 34, 0x41),
    Row(75, "high corner", 34, 0x41),
    Row(73, "high junction", 34, 0x41),
    Row(161, "low double slope", 34, 0x41),
    Row(162, "high double slope", 34, 0x41),
    Row(163, "low single slope", 34, 0x41),
    Row(160, "high single slope", 34, 0x41),
    // Offset Rails.
    Row(52, "low quad", 34, 0x40),
    Row(53, "low double", 34, 0x40),
    Row(54, "low single", 34, 0x40),
    Row(94, "low angle", 34, 0x40),
    Row(96, "low corner", 34, 0x40),
    Row(79, "high quad", 34, 0x40),
    Row(80, "high double", 34, 0x40),
    Row(81, "high single", 34, 0x40),
    Row(95, "high angle", 34, 0x40),
    Row(97, "high corner", 34, 0x40),
    // Walls.
    Row(32, "low double", 32, 0x40),
    Row(31, "low single", 32, 0x40),
    Row(33, "medium double", 32, 0x40),
    Row(34, "medium single", 32, 0x40),
    // Slopes.
    Row(18, "low single", 32, 0x04),
    Row(69, "low single low rail", 34, 0x04),
    Row(82, "low single high rail", 34, 0x04),
    Row(14, "low single corner", 28, 0x00),
    Row(11, "low double", 25, 0x04),
    Row(71, "low double low rail", 34, 0x04),
    Row(84, "low double high rail", 34, 0x04),
    Row(16, "low double corner", 30, 0x00),
    Row(13, "high single", 27, 0x04),
    Row(70, "high single low rail", 34, 0x04),
    Row(83, "high single high rail", 34, 0x04),
    Row(15, "high single corner", 29, 0x00),
    Row(12, "high double", 26, 0x04),
    Row(72, "high double low rail", 34, 0x04),
    Row(85, "high double high rail", 34, 0x04),
    Row(17, "high double corner", 31, 0x00),
    // Stairs.
    Row(63, "Double set", 15, 0x04),
    Row(64, "double set low rail", 15, 0x04),
    Row(102, "double set high rail", 15, 0x04),
    Row(65, "double set corner", 15, 0x00),
    Row(68, "double set inside corner", 15, 0x00),
    Row(57, "triple set", 15, 0x04),
    Row(59, "triple set low rail", 15, 0x04),
    Row(101, "triple set high rail", 15, 0x04),
    Row(62, "triple set corner", 15, 0x00),
    Row(66, "triple set inside corner", 15, 0x00),
    Row(56, "quad set", 15, 0x04),
    Row(58, "quad set low rail", 15, 0x04),
    Row(100, "quad set high rail", 15, 0x04),
    Row(61, "quad set corner", 15, 0x00),
    Row(67, "quad set inside corner", 15, 0x00),
    // Pools.
    Row(98, "bowl", 16, 0x0b),
    Row(115, "pool", 16, 0x8b),
    Row(141, "clover pool", 16, 0x8b),
    Row(143, "roman pool", 16, 0x8b),
    Row(105, "side", 16, 0x0a),
    Row(107, "corner", 16, 0x0a),
    Row(108, "outside corner", 16, 0x0a),
    Row(106, "floor", 16, 0x0a),
    Row(99, "pungee pit", 16, 0x0a),
    // Funboxes.
    Row(26, "small", 16, 0x05),
    Row(22, "large", 9, 0x05),
    Row(27, "octagonal", 17, 0x01),
    Row(135, "long oct", 17, 0x01),
    Row(136, "pyramid", 17, 0x01),
    Row(137, "med pyramid", 17, 0x01),
    Row(29, "spine box", 33, 0x05),
    Row(166, "Wall box", 33, 0x04),
    Row(36, "Taxi", 6, 0x01),
    Row(35, "Pyramid hip", 11, 0x05),
    Row(48, "tarvex ramp", 8, 0x05),
    // Kickers.
    Row(24, "small kicker", 11, 0x04),
    Row(21, "large kicker", 7, 0x04),
    // Benches.
    Row(103, "park bench", 23, 0x40),
    Row(104, "angle park bench", 23, 0x41),
    Row(110, "bench", 23, 0x40),
    Row(112, "angle bench", 23, 0x41),
    Row(109, "lunch table", 23, 0x40),
    Row(111, "angle lunch table", 23, 0x41),
    Row(113, "slope lunch table", 23, 0x40),
    // Signs.
    Row(144, "tiny sign 1", 15, 0x41),
    Row(145, "tiny sign 2", 15, 0x41),
    Row(146, "tiny sign 3", 15, 0x41),
    Row(149, "small sign 1", 15, 0x41),
    Row(147, "small sign 2", 15, 0x41),
    Row(148, "small sign 3", 15, 0x41),
    Row(152, "med sign 1", 15, 0x40),
    Row(150, "med sign 2", 15, 0x40),
    Row(151, "med sign 3", 15, 0x40),
    Row(153, "large sign 1", 15, 0x40),
    Row(154, "large sign 2", 15, 0x40),
    Row(155, "large sign 3", 15, 0x40),
    // Floor.
    Row(45, "Quillmark", 14, 0x0b),
    Row(42, "rough", 14, 0x0b),
    Row(44, "plate", 14, 0x0b),
    Row(43, "wood", 14, 0x0b),
    // Misc.
    Row(37, "low rollin", 23, 0x04),
    Row(38, "high rollin", 23, 0x04),
    Row(131, "low rollin wood", 23, 0x04),
    Row(132, "high rollin wood", 23, 0x04),
    Row(164, "Wall piece", 10, 0x00),
    Row(40, "Pillar", 23, 0x01),
    Row(55, "10ft low Gap", 0, 0x00),
    End(),
};

SEditorPiecesState gEditorPieces;
// Another name for the member, not a copy: a write through either is seen by both, and the binding
// survives a reset because that assigns to the same object.
int& GenerateThemeNumber = gEditorPieces.GenerateThemeNumber;

// Scans from the top, so the first row holding the id would win if a column held it twice. An id
// of -1, as the special pieces have before a theme is set, matches no row because the stored ids
// are unsigned bytes.
int EditorPieces_FindPiece(int id, int column)
{
    if (column < 0 || column >= kThemeCount)
        return -1;
    for (int row = 0; PieceMap[row].Id[0] != 255; row++)
        if (PieceMap[row].Id[column] == id)
            return row;
    return -1;
}

// Finds the row by its base id in column 0 and reads the same row's id for the theme. Row writes
// one id to all columns, so at present a known base id comes back unchanged; callers should still
// map, as the columns are free to differ.
int MapBasePieceToTheme(int baseId, int theme)
{
    const int row = EditorPieces_FindPiece(baseId, 0);
    ASSERT_HERE(row >= 0, "couldn't map piece %d in MapBasePieceToTheme", baseId);
    if (row < 0 || theme < 0 || theme >= kThemeCount)
        return -1;
    // The theme was checked above, before it is used as an index here.
    return PieceMap[row].Id[theme];
}

void EditorPieces_ResetToggle() { gEditorPieces.PoolsHidden = false; }

// Rebuilds what depends on the theme from the constant tables. A bad theme returns before anything
// is written, leaving the former theme whole.
void EditorPieces_SetTheme(int theme)
{
    ASSERT_HERE(theme >= 0 && theme < kThemeCount, "incorrect theme %d", theme);
    if (theme < 0 || theme >= kThemeCount)
        return;
    SEditorPiecesState& s = gEditorPieces;
    s.Theme = theme;
    // Each filler list has the ground block in entry 0 and the same raised block in entries 1 to
    // 4; the first list becomes 23, 41, 41, 41, 41.
    for (int f = 0; f < 3; f++) {
        s.Fillers[f][0] = int16_t(MapBasePieceToTheme(kFillerBase[f][0], theme));
        for (int level = 1; level < 5; level++)
            s.Fillers[f][level] = int16_t(MapBasePieceToTheme(kFillerBase[f][1], theme));
    }
    s.UnderConstruction = MapBasePieceToTheme(114, theme);
    s.StartPiece[0] = MapBasePieceToTheme(138, theme);
    s.StartPiece[1] = MapBasePieceToTheme(139, theme);
    s.GapPiece = MapBasePieceToTheme(165, theme);
    // First is copied without mapping, which holds only while a piece has the same id in each
    // theme. LastUsed goes back to First, so the choice made in a set before the change is
    // dropped.
    for (int i = 0; i < kPieceSets; i++) {
        s.Sets[i].First = kSets[i].First;
        std::snprintf(s.Sets[i].Name, sizeof s.Sets[i].Name, "%s", kSets[i].Name);
        s.Sets[i].LastUsed = kSets[i].First;
    }
    // The extra record past the last set ends the list for a reader that walks it until First is
    // 255.
    s.Sets[kPieceSets] = {};
    s.Sets[kPieceSets].First = 255;
    s.RowCount = 0;
    // Counts up to the terminator without including it, so the 167 pieces give 167.
    while (PieceMap[s.RowCount].Id[theme] != 255)
        s.RowCount++;
}

// Turns a current-theme id into the number for a park file: the id gives the row, the row's base
// id is then searched for in kSaveIdTable, and its position is the answer. Base id 6, for example,
// is stored as 16. It reads the current theme, so that must be the one the id came from.
int TranslatePieceOut(int id)
{
    const int row = EditorPieces_FindPiece(id, Column());
    ASSERT_HERE(row >= 0, "couldn't map piece %d in TranslatePieceOut", id);
    if (row < 0)
        return -1;
    // Unused slots cannot match by accident: they hold 255, and a row that was found never has
    // that as its base id.
    for (int saveId = 0; kSaveIdTable[saveId] != 254; saveId++)
        if (kSaveIdTable[saveId] == PieceMap[row].Id[0])
            return saveId;
    ASSERT_HERE(false, "could not translate piece");
    return -1;
}

// The reverse of TranslatePieceOut: the stored number indexes the table directly, and the base id
// found there is mapped to the current theme. Set the theme before loading, or the ids come from
// the wrong column. A result of -1 means there is no piece to place.
int TranslatePieceIn(int saveId)
{
    // Save ids come from park files: anything outside the table is unused.
    if (saveId < 0 || saveId >= kSaveIds || kSaveIdTable[saveId] == N)
        return -1;
    const int row = EditorPieces_FindPiece(kSaveIdTable[saveId], 0);
    ASSERT_HERE(row >= 0, "couldn't map piece %d in TranslatePieceIn", kSaveIdTable[saveId]);
    if (row < 0)
        return -1;
    return PieceMap[row].Id[Column()];
}

// The table describes unturned pieces, so the rotation is taken off the side to find which
// original edge now faces that way.
int GetPoolLink(int id, int side, int rotation)
{
    const int row = EditorPieces_FindPiece(id, Column());
    ASSERT_HERE(row >= 0, "couldn't map piece %d in GetPoolLink", id);
    if (row < 0)
        return 0;
    // The masks keep the index within 1..4, past the id in byte 0. For piece 105, side 0 at
    // rotation 1 gives (0 + 4 - 1) & 3 = 3, the edge with code 0x33.
    for (int i = 0; kPoolEdges[i][0] != 255; i++)
        if (kPoolEdges[i][0] == PieceMap[row].Id[0])
            return kPoolEdges[i][1 + ((side + 4 - (rotation & 3)) & 3)];
    // Zero also appears in the table for some pool edges, and EditorPieces_PoolLinksMatch lets it
    // meet anything, so a piece without pool edges never blocks a neighbour.
    return 0;
}

// Two facing edges fit when the high digit of each equals the low digit of the other, as they are
// seen from opposite sides. So 0x21 fits 0x12 but not another 0x21, while 0x33 and 0x44 fit
// themselves. The order of the arguments makes no difference.
bool EditorPieces_PoolLinksMatch(int a, int b)
{
    if (a == 0 || b == 0)
        return true;
    return (a >> 4) == (b & 0xF) && (b >> 4) == (a & 0xF);
}

int EditorPieces_GetFlags(int id)
{
    const int row = EditorPieces_FindPiece(id, Column());
    if (row < 0) {
        DEBUG_printf("couldn't find piece %d in EditorPieces.cpp\n", id);
        // An unknown id is reported and then treated as PIECE_NOFACES with PIECE_REPLACESFLOOR, so
        // the caller gets a usable flag set and no error value.
        return 3;
    }
    return PieceMap[row].Flags;
}

// Compares with the current theme's ids, so the answer is only meaningful once
// EditorPieces_SetTheme has filled the lists; until then they hold -1.
bool EditorPieces_IsFillerPiece(int id)
{
    for (const auto& list : gEditorPieces.Fillers)
        for (int16_t f : list)
            if (f == id)
                return true;
    return false;
}

// Gives out the live array, so a change to LastUsed through it lasts until the next
// EditorPieces_SetTheme. Before the first such call the records are all zero and the 255 that ends
// the list is not there yet.
SPieceSet* EditorPieces_Sets() { return gEditorPieces.Sets; }

void EditorPieces_ResetForTest() { gEditorPieces = {}; }
CORVEL_RESET("editorpieces2", 570, EditorPieces_ResetForTest)
