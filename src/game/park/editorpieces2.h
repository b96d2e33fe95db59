// The park's piece table: one row per piece with its id in each theme, icon,
// name and flags; the piece sets the panel offers; the current theme's special
// pieces; the pool edge codes; and the ids that park files store.
#pragma once

#include <cstdint>

// Piece flags.
enum : uint8_t {
    PIECE_NOFACES = 0x01, // no boundary faces, no hidden-face removal
    PIECE_REPLACESFLOOR = 0x02,
    PIECE_COVERSFLOOR = 0x04,
    PIECE_POOL = 0x08,
    PIECE_RISER = 0x10,
    PIECE_MARKER = 0x20, // start points, the gap piece: written, not drawn
    PIECE_BASEGRID = 0x40,
    PIECE_LARGEPOOL = 0x80, // not usable in the 60 by 6 park
};

constexpr int kThemeCount = 4;
constexpr int kPieceRows = 167;
constexpr int kPieceSets = 17;
constexpr int kSaveIds = 175;

// One row of the piece table as built in (50 bytes).
struct SPieceRow {
    uint8_t Id[kThemeCount]; // column 0 is also the piece's base id
    char Icon[13];           // "EdIc1_NN.bmp"
    char Name[32];
    uint8_t Flags;
};
static_assert(sizeof(SPieceRow) == 50);

// One piece set (34 bytes); LastUsed is a piece id of the current theme.
struct SPieceSet {
    uint8_t First;
    char Name[32];
    uint8_t LastUsed;
};
static_assert(sizeof(SPieceSet) == 34);

// The table's rows; row kPieceRows is the terminator (first byte 255).
extern const SPieceRow PieceMap[kPieceRows + 1];

// The state as at program start; GenerateThemeNumber is the park's theme.
struct SEditorPiecesState {
    int GenerateThemeNumber = 0;
    int Theme = 0; // the column the lookups read
    int RowCount = 0;
    SPieceSet Sets[kPieceSets + 1] = {};
    int16_t Fillers[3][5] = {
        {-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}}; // 1x1, 2x1, 2x2; entry 0 the ground block
    int UnderConstruction = -1;
    int StartPiece[2] = {-1, -1};
    int GapPiece = -1;
    // The pool models' last toggle: hidden while the skater is below the park.
    bool PoolsHidden = false;
};
extern SEditorPiecesState gEditorPieces;
// The pool toggle starts again from shown (every park generation).
void EditorPieces_ResetToggle();
extern int& GenerateThemeNumber;

// Makes `theme` the lookups' theme: its special pieces, every set back to its
// first piece, and its row count.
void EditorPieces_SetTheme(int theme);
// The row whose `column` holds `id`, or -1.
int EditorPieces_FindPiece(int id, int column);
int MapBasePieceToTheme(int baseId, int theme);
int TranslatePieceOut(int id);
int TranslatePieceIn(int saveId);
// The edge code of piece `id` on `side` (0 +x, 1 -z, 2 -x, 3 +z) turned by
// `rotation` quarter turns; 0 for a piece without pool edges.
int GetPoolLink(int id, int side, int rotation);
bool EditorPieces_PoolLinksMatch(int a, int b);
int EditorPieces_GetFlags(int id);
bool EditorPieces_IsFillerPiece(int id);
// The sets as the panel reads them; the terminator record follows the last.
SPieceSet* EditorPieces_Sets();

void EditorPieces_ResetForTest();
