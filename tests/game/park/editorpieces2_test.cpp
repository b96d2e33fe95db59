/*
 * Tests the park editor's table of building pieces and the lookups built on it: finding rows,
 * translating ids for saves, pool edge codes, flags and the pieces tied to a theme. The tables are
 * globals that setting a theme rewrites in part, so the fixture starts the log and sets theme 0
 * before each test. Failures inside the lookups are checked through their return value and the
 * text they leave in the log.
 */
#include "game/park/editorpieces2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/logfile.h"
#include "support/reset.h"
#include "support/tempdir.h"

namespace {

class EditorPiecesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartTestLog();
        EditorPieces_SetTheme(0);
    }
    TempDir dir;
    // Declared after dir, so it is destroyed first, while the temporary directory still exists.
    ResetScope reset;
};

TEST_F(EditorPiecesTest, TheTableHoldsItsRowsAndSetsInOrder)
{
    EXPECT_EQ(gEditorPieces.RowCount, kPieceRows);
    // The row just past the counted ones must exist and hold 255 as its end mark.
    EXPECT_EQ(PieceMap[kPieceRows].Id[0], 255);
    // Each set's first piece and the row it starts at.
    const int firstRow[kPieceSets] = {7, 9, 11, 20, 35, 50, 70, 80, 84, 100, 115, 124, 135, 137, 144, 156, 160};
    const SPieceSet* sets = EditorPieces_Sets();
    for (int s = 0; s < kPieceSets; s++) {
        SCOPED_TRACE(sets[s].Name);
        EXPECT_EQ(EditorPieces_FindPiece(sets[s].First, 0), firstRow[s]);
        // Holds only because SetUp has just set a theme.
        EXPECT_EQ(sets[s].LastUsed, sets[s].First);
    }
    EXPECT_EQ(sets[kPieceSets].First, 255);
    EXPECT_STREQ(sets[10].Name, "Pools");
    const SPieceRow& side = PieceMap[EditorPieces_FindPiece(105, 0)];
    EXPECT_STREQ(side.Name, "side");
    EXPECT_STREQ(side.Icon, "EdIc1_16.bmp");
    EXPECT_EQ(side.Flags, 0x0a);
    EXPECT_STREQ(PieceMap[EditorPieces_FindPiece(166, 2)].Name, "Wall box");
    EXPECT_STREQ(PieceMap[EditorPieces_FindPiece(166, 2)].Icon, "EdIc1_33.bmp");
}

TEST_F(EditorPiecesTest, SaveIdsTranslateBothWays)
{
    EXPECT_EQ(TranslatePieceOut(21), 4);
    EXPECT_EQ(TranslatePieceIn(149), 21);
    // Loading is many to one: 149 and 4 both give piece 21, which is saved as 4. The round trip
    // below therefore starts from piece ids, not save ids.
    EXPECT_EQ(TranslatePieceIn(4), 21);
    for (int unused : {7, 9, 10, 11, 35, 37, 50, 69, 107, 137, 138, 142, 143, -1, 175, 1000})
        EXPECT_EQ(TranslatePieceIn(unused), -1) << unused;
    // Every piece but the filler blocks has a save id that comes back to it.
    for (int row = 0; row < kPieceRows; row++) {
        const int id = PieceMap[row].Id[0];
        if (EditorPieces_IsFillerPiece(id))
            continue;
        const int saveId = TranslatePieceOut(id);
        ASSERT_GE(saveId, 0) << id;
        EXPECT_EQ(TranslatePieceIn(saveId), id);
    }
    // Must come before the failing lookup of 23, so that it judges the round trips alone.
    EXPECT_EQ(TestLog().find("ASSERT"), std::string::npos);
    EXPECT_EQ(TranslatePieceOut(23), -1);
    EXPECT_NE(TestLog().find("could not translate piece"), std::string::npos);
}

TEST_F(EditorPiecesTest, PoolLinksTurnWithThePiece)
{
    struct Case {
        int id, side, rotation, code;
    };
    // For piece 105, side 0 at turn 1 and side 2 at turn 3 share 0x33, since both pairs differ by
    // the same amount modulo 4.
    const Case cases[] = {
        {105, 0, 1, 0x33}, {105, 0, 0, 0x21}, {105, 2, 3, 0x33}, {107, 3, 2, 0x00},
        {108, 1, 0, 0x21}, {106, 2, 1, 0x33}, {99, 3, 3, 0x44},  {3, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPoolLink(c.id, c.side, c.rotation), c.code)
            << c.id << " side " << c.side << " turn " << c.rotation;

    struct Match {
        int a, b;
        bool match;
    };
    // 0 matches any code here. Otherwise one code must be the other with its hex digits swapped:
    // 0x21 fits 0x12 but not itself, while 0x33 fits itself.
    const Match matches[] = {{0x33, 0x33, true}, {0x33, 0x44, false}, {0, 0x44, true},
                             {0x21, 0, true},    {0x21, 0x12, true},  {0x21, 0x21, false}};
    for (const Match& m : matches)
        EXPECT_EQ(EditorPieces_PoolLinksMatch(m.a, m.b), m.match) << std::hex << m.a << " " << m.b;
}

TEST_F(EditorPiecesTest, UnknownPieceFlagsAreLoggedAsThree)
{
    EXPECT_EQ(EditorPieces_GetFlags(200), 3);
    EXPECT_NE(TestLog().find("couldn't find piece 200 in EditorPieces.cpp\n"), std::string::npos);
    EXPECT_EQ(EditorPieces_GetFlags(115), 0x8b);
}

TEST_F(EditorPiecesTest, SpecialPiecesOfTheTheme)
{
    EditorPieces_SetTheme(3);
    // Compared as raw bytes, so the element type and the 3 by 5 shape must equal those of Fillers.
    const int16_t fillers[3][5] = {{23, 41, 41, 41, 41}, {25, 50, 50, 50, 50}, {142, 49, 49, 49, 49}};
    EXPECT_EQ(std::memcmp(gEditorPieces.Fillers, fillers, sizeof fillers), 0);
    for (int id : {23, 41, 25, 50, 142, 49})
        EXPECT_TRUE(EditorPieces_IsFillerPiece(id)) << id;
    EXPECT_FALSE(EditorPieces_IsFillerPiece(114));
    EXPECT_EQ(gEditorPieces.UnderConstruction, 114);
    EXPECT_EQ(gEditorPieces.StartPiece[0], 138);
    EXPECT_EQ(gEditorPieces.StartPiece[1], 139);
    EXPECT_EQ(gEditorPieces.GapPiece, 165);
    EXPECT_EQ(MapBasePieceToTheme(99, 2), 99);
    // A set's last piece goes back to its first whenever a theme is set.
    EditorPieces_Sets()[3].LastUsed = 2;
    EditorPieces_SetTheme(1);
    EXPECT_EQ(EditorPieces_Sets()[3].LastUsed, 6);
}

} // namespace
