#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/park/editorpieces2.h"
#include "game/park/genobjs.h"
#include "game/park/leveleditor.h"
#include "game/park/levelgen.h"
#include "support/park_env.h"
#include "world/objects/ob.h"

namespace {

using fixture::kBench;
using fixture::kPoolSide;
constexpr int kLowDouble = 116; // 2 by 1

class EditorCursorTest : public ParkTest {
protected:
    EditorCursor& Make(int piece, int cx, int cz)
    {
        cursor.Gen = gen;
        cursor.SetPiece(piece);
        cursor.MoveTo(cx, 0, cz);
        return cursor;
    }
    EditorCursor cursor;
};

TEST_F(EditorCursorTest, ATwoByOnePieceTurnsWithinTheBlockEndingAtItsCentre)
{
    Start(0, 1);
    struct Case {
        int x, z, w, d; // covered cells from the centre (10, 10)
    };
    const Case cases[4] = {{9, 10, 2, 1}, {10, 9, 1, 2}, {9, 9, 2, 1}, {9, 9, 1, 2}};
    EditorCursor& c = Make(kLowDouble, 10, 10);
    for (int r = 0; r < 4; r++) {
        SCOPED_TRACE(r);
        EXPECT_EQ(c.Rotation, r);
        EXPECT_EQ(c.X, cases[r].x);
        EXPECT_EQ(c.Z, cases[r].z);
        EXPECT_EQ(c.W, cases[r].w);
        EXPECT_EQ(c.D, cases[r].d);
        EXPECT_EQ(c.CX, 10);
        EXPECT_EQ(c.CZ, 10);
        // The turn runs over four frames from a whole quarter to the next.
        EXPECT_EQ(c.EndAngle, 1024 * r + 4096);
        c.Turn(1);
        for (int f = 0; f < 4; f++)
            c.Animate();
        EXPECT_EQ(c.Angle, (1024 * (r + 1)) & 4095);
    }
}

TEST_F(EditorCursorTest, APoolPieceMovesTwoCellsAndRestsOnEvenCells)
{
    Start(0, 1);
    EditorCursor& c = Make(kPoolSide, 7, 9);
    EXPECT_EQ(c.X % 2, 0);
    EXPECT_EQ(c.Z % 2, 0);
    for (int dir : {0, 0, 3, 2, 1, 1, 1}) {
        const int x = c.X, z = c.Z;
        c.Move(dir);
        EXPECT_EQ(std::abs(c.X - x) + std::abs(c.Z - z), 2) << dir;
        EXPECT_EQ(c.X % 2, 0);
        EXPECT_EQ(c.Z % 2, 0);
    }
}

TEST_F(EditorCursorTest, TheCursorNeverLeavesThePark)
{
    Start(0, 0);
    struct Case {
        int piece, cx, cz, dir;
    };
    // Outward at each edge, for a single cell and a 2 by 2 piece.
    for (const Case k : {Case{kBench, 0, 5, 2},
                         {kBench, 15, 5, 0},
                         {kBench, 5, 0, 1},
                         {kBench, 5, 15, 3},
                         {kPoolSide, 0, 6, 2},
                         {kPoolSide, 15, 6, 0},
                         {kPoolSide, 6, 0, 1},
                         {kPoolSide, 6, 15, 3}}) {
        SCOPED_TRACE(testing::Message() << k.piece << " " << k.dir);
        EditorCursor& c = Make(k.piece, k.cx, k.cz);
        const int x = c.X, z = c.Z;
        ASSERT_GE(x, 0);
        ASSERT_LE(x + c.W, 16);
        for (int i = 0; i < 3; i++)
            c.Move(k.dir);
        EXPECT_EQ(c.X, x);
        EXPECT_EQ(c.Z, z);
    }
    // A centre far outside is brought back in.
    EditorCursor& c = Make(kLowDouble, 40, -3);
    EXPECT_EQ(c.X + c.W, 16);
    EXPECT_EQ(c.Z, 0);
}

TEST_F(EditorCursorTest, ARiserShowsItsTopBlockAtItsHeight)
{
    Start(0, 1);
    EditorCursor& c = Make(88, 10, 10); // 2 by 2, two levels
    EXPECT_EQ(c.Parts[0].Piece, 88);
    EXPECT_EQ(c.Parts[1].Piece, gEditorPieces.Fillers[2][4]);
    EXPECT_EQ(c.Parts[1].LevelOffset, 2);
    EXPECT_EQ(c.TotalH, 3);
    EXPECT_EQ(c.Parts[1].WorldY, -2 * kParkLevelHeight);
}

// The camera: a quarter turn started in a top view waits for a side view.
TEST_F(EditorCursorTest, AQuarterTurnFromATopViewFinishesOnlyInModeOne)
{
    Start(0, 1);
    EditorCamera cam;
    cam.NextMode();
    cam.NextMode();
    cam.NextMode(); // mode 0, straight above
    ASSERT_EQ(cam.Mode, 0);
    cam.StartTurn();
    const int to = cam.TurnTo;
    for (int i = 0; i < 20; i++)
        cam.Step();
    EXPECT_EQ(cam.Angle, 3072);
    EXPECT_EQ(cam.TurnStep, 128);
    cam.StartTurn(); // ignored while one runs
    EXPECT_EQ(cam.TurnTo, to);
    EXPECT_EQ(cam.Tripod[1], cam.Target[1] - 2000);
    cam.NextMode();
    for (int i = 0; i < 7; i++)
        cam.Step();
    EXPECT_EQ(cam.TurnStep, 128);
    cam.Step();
    EXPECT_EQ(cam.TurnStep, 0);
    EXPECT_EQ(cam.Angle, 0);
    EXPECT_EQ(cam.Tripod[1], cam.Target[1] - 1732);
}

TEST_F(EditorCursorTest, TheParkBudgetAndTheMeter)
{
    Start(0, 1);
    // "OUTDOOR" keeps no reserve for its size.
    const int reserve[kParkSizes] = {27000, 32000, 37000, 32000, 38000};
    for (int size = 0; size < kParkSizes; size++) {
        GridSizeIndex = size;
        GenerateThemeNumber = 0;
        const int other = LevelEditor_ParkMemoryLeft();
        GenerateThemeNumber = 2;
        EXPECT_EQ(LevelEditor_ParkMemoryLeft() - other, reserve[size]) << size;
    }
    GenerateThemeNumber = 0;
    GridSizeIndex = 1;
    EditorPanel panel;
    SetMaxAvailableMemory();
    panel.MaxMemory = LevelEditor_MaxAvailableMemory();
    EXPECT_GT(panel.MaxMemory, 0);
    EXPECT_LT(panel.MeterUsed(), 10); // next to nothing used yet
    // No face record free: full, though memory is left.
    gGenObjs.FacesUsed = 1 << 20;
    EXPECT_EQ(GenObjs_FreeFaceCount(), 0);
    EXPECT_EQ(panel.MeterUsed(), 159);
    gGenObjs.FacesUsed = 0;
    // No budget at all reads as full.
    panel.MaxMemory = 0;
    EXPECT_EQ(panel.MeterUsed(), 159);
}

TEST_F(EditorCursorTest, TheSixtyBySixParkSkipsTheLargePoolsBothWays)
{
    Start(0, 1);
    EditorPanel panel;
    auto settle = [&] {
        panel.Update();
        panel.Update();
    };
    panel.SelectSet(10);
    settle();
    ASSERT_STREQ(panel.SetText[1], "Pools");
    ASSERT_STREQ(panel.PieceText[1], "bowl");
    panel.StepPiece(1);
    settle();
    EXPECT_STREQ(panel.PieceText[1], "pool");
    panel.StepPiece(1);
    settle();
    EXPECT_STREQ(panel.PieceText[1], "clover pool");

    // The size switch moves the choice back to the next usable piece.
    panel.SetThemeAndSize(-1, 4);
    panel.StepPiece(0);
    settle();
    EXPECT_STREQ(panel.PieceText[1], "bowl");
    panel.StepPiece(1);
    settle();
    EXPECT_STREQ(panel.PieceText[1], "side");
    panel.StepPiece(-1);
    settle();
    EXPECT_STREQ(panel.PieceText[1], "bowl");
    // Back from the first wraps to the last.
    panel.StepPiece(-1);
    settle();
    EXPECT_STREQ(panel.PieceText[1], "pungee pit");
}

TEST_F(EditorCursorTest, ASecondChangeWithinTwoFramesIsIgnored)
{
    Start(0, 1);
    EditorPanel panel;
    ASSERT_STREQ(panel.PieceText[1], "Horse start point");
    panel.StepSet(1);
    const std::string set = panel.SetText[1];
    panel.StepSet(1); // the same frame
    EXPECT_EQ(panel.SetText[1], set);
    panel.Update();
    panel.StepPiece(1); // the next frame
    EXPECT_EQ(panel.SetText[1], set);
    EXPECT_STREQ(panel.PieceText[0], "Piece 1 of 2:");
    panel.Update();
    panel.StepPiece(1);
    EXPECT_STREQ(panel.PieceText[0], "Piece 2 of 2:");
}

} // namespace

TEST_F(EditorCursorTest, FacesHiddenBesideTheModelsUnderTheCursorShowWhileItStandsThere)
{
    Start(0, 1);
    int cube = -1;
    for (int id = 0; id < gen->SourceCount && cube < 0; id++) {
        const SSourceModel& s = gen->Sources[id];
        if (s.Model && s.Width == 1 && s.Depth == 1 && !(s.Flags & 0x3f) && !EditorPieces_IsFillerPiece(id))
            cube = id;
    }
    ASSERT_GE(cube, 0);
    ASSERT_TRUE(Place(cube, 4, 4));
    ASSERT_TRUE(Place(cube, 5, 4));
    int region = -1;
    ASSERT_NE(gen->GeneratePark(&region, true), nullptr);
    EditorOutModel* right = gen->OutModelMap[4][5].Level[0];
    ASSERT_NE(right, nullptr);
    ASSERT_NE(right->Written, nullptr);
    auto marked = [&] {
        int n = 0;
        SFace* f = Model_FirstFace(right->Written);
        for (int k = 0; k < right->Written->NumFaces; k++, f = Face_Next(f))
            n += (Face_Flags(f) & 0x80) != 0;
        return n;
    };
    // The cube's own see-through faces; the hidden one it turns to the left
    // comes on top while marked.
    const int unmarked = marked();
    struct Step {
        const char* what;
        int cx, cz, frames, marked; // marked: whether the right cube shows a face
    };
    for (const Step s : {Step{"arriving on the left cube", 4, 4, 1, 1},
                         {"resting there", 4, 4, 6, 1},
                         {"moved away", 10, 10, 0, 0},
                         {"arrived away", 10, 10, 6, 0},
                         {"back again", 4, 4, 5, 1}}) {
        SCOPED_TRACE(s.what);
        if (s.cx != cursor.CX || s.cz != cursor.CZ || !cursor.Gen)
            Make(kBench, s.cx, s.cz);
        for (int f = 0; f < s.frames; f++)
            cursor.Animate();
        EXPECT_EQ(marked(), unmarked + s.marked);
    }
    // The cursor on the right cube marks nothing on it.
    Make(kBench, 5, 4);
    for (int f = 0; f < 5; f++)
        cursor.Animate();
    EXPECT_EQ(marked(), unmarked);
    cursor.Unmark();
    LevelGen_ReleaseLevel(true);
}

TEST_F(EditorCursorTest, TheBaseGridMarksTheCellsAPieceWouldStandAbove)
{
    // "low quad" of the offset rails, which show the grid, made 2 by 1.
    constexpr int piece = 52;
    fixture::PsxFile theme = fixture::ParkThemeFile();
    theme.models[piece] = fixture::ParkBox(2, 1, 1);
    fixture::WriteParkTheme(dir, 1, 1, theme);
    Start(0, 1, false);
    ASSERT_NE(EditorPieces_GetFlags(piece) & PIECE_BASEGRID, 0);
    ASSERT_EQ(gen->Sources[piece].Width * gen->Sources[piece].Depth, 2);
    const int x0 = Make(piece, 10, 10).X, z0 = cursor.Z;
    // A one-level riser under the footprint's first cell: the piece would
    // rest there.
    ASSERT_TRUE(Place(39, x0, z0));
    EditorCursor& c = Make(piece, 10, 10);
    c.Animate();
    ASSERT_TRUE(c.BaseGridShown);
    EXPECT_EQ(c.Ground, 1) << "on the riser";
    const SSourceModel& filler = gen->Sources[gEditorPieces.Fillers[0][0]];
    CItem* it = c.BaseGridItems;
    for (int r = 0; r < c.D; r++)
        for (int col = 0; col < c.W; col++) {
            SCOPED_TRACE(r * 10 + col);
            ASSERT_NE(it, nullptr);
            // The renderer leaves out the cell the piece rests on.
            EXPECT_EQ((it->mFlags & ITEMFLAGS_INVISIBLE) != 0, r == 0 && col == 0);
            EXPECT_EQ(it->mPos.vx, ((x0 + col - 12) * kParkCellSize + filler.Edge[0]) << 12);
            EXPECT_EQ(it->mPos.vz, ((12 - z0 - r) * kParkCellSize - filler.Edge[2]) << 12);
            EXPECT_EQ(it->mPos.vy, -kParkLevelHeight << 12);
            it = it->mNextItem;
        }
    EXPECT_EQ(it, nullptr);
    // A piece without the grid hides it.
    ASSERT_EQ(EditorPieces_GetFlags(kLowDouble) & PIECE_BASEGRID, 0);
    Make(kLowDouble, 10, 10).Animate();
    EXPECT_FALSE(c.BaseGridShown);
    EXPECT_EQ(c.BaseGridItems, nullptr);
}
