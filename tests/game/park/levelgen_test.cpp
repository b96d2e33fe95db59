/*
 * Checks a park generator from placing a piece to the zone chunk that sorts the park's instances
 * into cells. Placing and erasing change two tables side by side: GridTab holds piece ids,
 * OutModelMap the instances, which CreateModels can rebuild from the ids. The floor goes the same
 * way from FloorTab to FloorModels, so BuildFloorTab runs before CreateFloorModels, and both
 * before BuildZoneGrid where floor blocks are to appear in the zones. The map, the theme and size
 * numbers, the face budget and the heap counts are globals, so loops over cases reset the map or
 * start a new generator each time.
 */
#include "game/park/levelgen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/mem.h"
#include "runtime/globals.h"
#include "support/logfile.h"
#include "support/park_env.h"
#include "world/m3dzone.h"
#include "world/objects/ob.h"
#include "world/spool.h"

using namespace fixture;

namespace {

// Pieces of the fixture theme.
constexpr int kRamp = 3;       // quarter pipe "low single", 1x1
constexpr int kQuad = 6;       // quarter pipe "low quad", 2x2
constexpr int kRiser2 = 90;    // 1x1, two levels
constexpr int kRiser3 = 93;    // 1x1, three levels
constexpr int kRiserQuad = 87; // 2x2, one level
constexpr int kPoolFloor = 106;
constexpr int kPit = 99;
constexpr int kUnderConstruction = 114;

struct Step {
    char op; // 'P' place, 'E' erase (1x1 at x, z), 'G' a gap end on level `piece` at x, z
    int piece, x, z, rotation;
    bool ok;
};

struct PlacementCase {
    const char* name;
    std::vector<Step> steps;
    std::function<void(CLevelGen*, const std::vector<std::string>&)> check;
};

class LevelGenTest : public ParkTest {};

TEST_F(LevelGenTest, PlacingAndErasingFollowTheStackRules)
{
    const std::vector<PlacementCase> cases = {
        {"a 2x2 piece half on a riser",
         {{'P', kRiser1, 4, 4, 0, true}, {'P', kQuad, 4, 4, 0, false}, {'P', kQuad, 3, 3, 0, false}},
         [](CLevelGen*, const std::vector<std::string>&) {
             // The refused quad at (3, 3) would cover (3, 3) to (4, 4), of which only (4, 4) is
             // raised. No part of it may be written, not even its origin cell.
             EXPECT_EQ(GridTab[3][3].Piece[0], -1);
             // Count is one more than the levels raised by risers: 1 on bare ground, 2 with this
             // riser, 3 with a two-level one. A bench on top does not change it.
             EXPECT_EQ(GridTab[4][4].Count, 2);
         }},
        {"a riser reaching level 5; an ordinary piece on level 4",
         {{'P', kRiser3, 2, 2, 0, true},
          {'P', kRiser2, 2, 2, 0, false},
          {'P', kRiser1, 2, 2, 0, true},
          {'P', kRamp, 2, 2, 0, true}},
         [](CLevelGen* g, const std::vector<std::string>&) {
             // The three-level riser fills levels 0 to 2. A two-level one on it would reach past
             // level 4, the last, and is refused; the single riser fits on 3 and still leaves
             // level 4 for a piece that is no riser.
             EXPECT_EQ(GridTab[2][2].Piece[3], kRiser1);
             EXPECT_EQ(GridTab[2][2].Piece[4], kRamp);
             EXPECT_EQ(g->OutModelMap[2][2].Level[4]->Level, 4);
         }},
        {"a riser of height 2 on the ground",
         {{'P', kRiser2, 5, 5, 0, true}, {'P', kBench, 5, 5, 0, true}},
         [](CLevelGen* g, const std::vector<std::string>&) {
             EXPECT_EQ(GridTab[5][5].Piece[0], kRiser2);
             EXPECT_EQ(GridTab[5][5].Piece[2], kBench);
             EXPECT_EQ(GridTab[5][5].Count, 3);
             // One instance fills both of its levels, so code that walks the map must not count or
             // delete it per slot.
             EXPECT_EQ(g->OutModelMap[5][5].Level[1], g->OutModelMap[5][5].Level[0]);
             // Up is negative y at 170 units a level, so the bench on level 2 stands at -340.
             EXPECT_EQ(g->OutModelMap[5][5].Level[2]->Pos[1], -2 * 170);
         }},
        {"a second player-1 start piece moves the start point, removing it frees it",
         {{'P', kStart1, 1, 1, 0, true}, {'P', kStart1, 6, 7, 2, true}},
         [](CLevelGen* g, const std::vector<std::string>&) {
             EXPECT_EQ(GridTab[1][1].Piece[0], -1);
             EXPECT_EQ(g->OutModelMap[1][1].Level[0], nullptr);
             const SStartPoint& s = g->StartPoints[0];
             EXPECT_EQ(s.Used, 1);
             EXPECT_EQ(s.X, 6);
             EXPECT_EQ(s.Z, 7);
             // The direction is not the rotation: rotation 2 gives 1 here, and rotation 0 gives 3
             // in the CreateModels test.
             EXPECT_EQ(s.Direction, 1);
             EXPECT_EQ(g->StartPoints[1].Used, 0);
             EditorCursor c;
             c.Gen = g;
             c.X = 6;
             c.Z = 7;
             EXPECT_TRUE(c.Erase()); // the default cursor covers one cell
             EXPECT_EQ(g->StartPoints[0].Used, 0);
         }},
        {"a pool piece on a riser", {{'P', kRiserQuad, 8, 8, 0, true}, {'P', kPoolFloor, 8, 8, 0, false}}, nullptr},
        {"pool floor beside pool floor",
         {{'P', kPoolFloor, 10, 10, 0, true}, {'P', kPoolFloor, 12, 10, 0, true}},
         nullptr},
        {"pool floor beside a pungee pit",
         {{'P', kPoolFloor, 10, 10, 0, true}, {'P', kPit, 12, 10, 0, false}},
         nullptr},
        {"a pool edge of code 0 beside a pungee pit",
         {{'P', kPit, 10, 8, 0, true}, {'P', kPoolSide, 10, 10, 0, true}},
         nullptr},
        {"a pool piece beside a ramp", {{'P', kRamp, 9, 10, 0, true}, {'P', kPit, 10, 10, 0, true}}, nullptr},
        {"erasing over a riser with a bench",
         {{'P', kRiser1, 3, 3, 0, true},
          {'P', kBench, 3, 3, 0, true},
          {'E', 0, 3, 3, 0, true},
          {'E', 0, 3, 3, 0, true},
          {'E', 0, 3, 3, 0, false}},
         [](CLevelGen*, const std::vector<std::string>&) { EXPECT_EQ(GridTab[3][3].Count, 1); }},
        {"the under construction piece", {{'P', kUnderConstruction, 0, 0, 0, false}}, nullptr},
        {"removing a piece clears the gaps that end on it",
         {{'P', kRiser1, 7, 3, 0, true},
          {'P', kBench, 7, 3, 0, true},
          {'G', 1, 7, 3, 0, true},
          {'G', 0, 2, 2, 0, true},
          {'E', 0, 7, 3, 0, true}},
         [](CLevelGen*, const std::vector<std::string>&) {
             // Erase takes the bench, the top piece, and with it the gap that ends on level 1 of
             // that cell, whose state becomes 255. The other gap, ending at (2, 2), keeps its
             // state 2.
             EXPECT_EQ(GapTable[0].State, 255);
             EXPECT_EQ(GapTable[1].State, 2);
         }},
    };
    Start();
    ASSERT_TRUE(gen->ThemeLoaded());
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one generator, so the map and the instances of the case before go first;
        // otherwise its pieces would block the next steps. The call list is cleared so that check
        // sees its own case only.
        gen->InitMap(true);
        gen->FreeModels();
        calls.clear();
        for (const Step& s : c.steps) {
            SCOPED_TRACE(std::string(1, s.op) + " " + std::to_string(s.piece) + " at " + std::to_string(s.x) + "," +
                         std::to_string(s.z));
            const bool ok = s.op == 'P'   ? Place(s.piece, s.x, s.z, s.rotation)
                            : s.op == 'G' ? gen->AddGapEnd(s.x, s.piece, s.z, -1) >= 0
                                          : Erase(s.x, s.z);
            EXPECT_EQ(ok, s.ok);
        }
        if (c.check)
            c.check(gen, calls);
    }
}

TEST_F(LevelGenTest, EraseAfterTheBenchLeavesTheRiserAndItsCount)
{
    Start();
    ASSERT_TRUE(Place(kRiser1, 3, 3));
    ASSERT_TRUE(Place(kBench, 3, 3));
    ASSERT_TRUE(Erase(3, 3));
    EXPECT_EQ(GridTab[3][3].Piece[0], kRiser1);
    EXPECT_EQ(GridTab[3][3].Piece[1], -1);
    EXPECT_EQ(GridTab[3][3].Count, 2);
    EXPECT_EQ(gen->OutModelMap[3][3].Level[1], nullptr);
    // A piece can stand on the riser again.
    EXPECT_TRUE(Place(kRamp, 3, 3));
}

TEST_F(LevelGenTest, PlacedInstanceHasItsWorldPositionByRotation)
{
    Start();
    // A 2x1 piece (edges 340 in x, 170 in z) turned once covers 1 by 2 cells.
    ASSERT_TRUE(Place(116, 4, 6, 1));
    // Place takes x, then z, while the maps are indexed [z][x]: the piece at x 4, z 6 is found at
    // [6][4], and its second cell in z at [7][4].
    const EditorOutModel* m = gen->OutModelMap[6][4].Level[0];
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(gen->OutModelMap[7][4].Level[0], m);
    EXPECT_EQ(gen->OutModelMap[6][5].Level[0], nullptr);
    EXPECT_EQ(m->Width, 1);
    EXPECT_EQ(m->Depth, 2);
    // Rotation 1: x by the high-z edge, z by the high-x edge.
    EXPECT_EQ(m->Pos[0], (4 - 12) * 340 + 170);
    EXPECT_EQ(m->Pos[2], (12 - 6) * 340 - 340);
    EXPECT_EQ(gen->Placed, m);
}

TEST_F(LevelGenTest, RemovingAndPlacingAgainKeepsTheFaceBudget)
{
    Start();
    const int empty = GenObjs_FreeFaceCount();
    ASSERT_TRUE(Place(kRamp, 2, 2));
    const int placed = GenObjs_FreeFaceCount();
    // A ramp uses four face records. The count is compared again after the purge, by which time an
    // erased instance must have given them back, and a second ramp must cost the same.
    EXPECT_EQ(placed, empty - 4);
    ASSERT_TRUE(Erase(2, 2));
    gen->PurgeRemovedModels();
    EXPECT_EQ(GenObjs_FreeFaceCount(), empty);
    ASSERT_TRUE(Place(kRamp, 2, 2));
    EXPECT_EQ(GenObjs_FreeFaceCount(), placed);
}

TEST_F(LevelGenTest, FullFaceRecordsRefusePlacingAndWriteNothing)
{
    Start();
    // Room for three more records: the budget is spent, and a four-face piece
    // does not fit the buffer itself either.
    gGenObjs.FacesUsed = kFaceRecords - 3;
    EXPECT_FALSE(Place(kRamp, 2, 2));
    // PlacePiece, given x, z, level, rotation and piece, is called directly as well: it must find
    // out by itself that four records do not fit into three, before it touches the tables or the
    // list.
    EXPECT_FALSE(gen->PlacePiece(2, 2, 0, 0, kRamp));
    EXPECT_NE(TestLog().find("out of faces"), std::string::npos);
    EXPECT_EQ(GridTab[2][2].Piece[0], -1);
    EXPECT_EQ(gen->OutModelMap[2][2].Level[0], nullptr);
    EXPECT_EQ(gen->Placed, nullptr);
}

TEST_F(LevelGenTest, CreateModelsSkipsPiecesLeavingTheParkOrOverlapping)
{
    Start();
    // A map as a park file might hold it: a 2x2 piece, a piece inside it, and
    // one reaching past the right edge.
    GridTab[0][0].Piece[0] = kQuad;
    GridTab[1][1].Piece[0] = kRamp;
    GridTab[5][23].Piece[0] = kQuad;
    GridTab[9][9].Piece[0] = kStart1;
    GridTab[9][9].Rotation[0] = 0;
    gen->CreateModels();
    EditorOutModel* quad = gen->OutModelMap[0][0].Level[0];
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(quad->Source->PieceId, kQuad);
    EXPECT_EQ(gen->OutModelMap[1][1].Level[0], quad);
    EXPECT_EQ(gen->OutModelMap[5][23].Level[0], nullptr);
    const std::string log = TestLog();
    EXPECT_NE(log.find("overlapping models at (1,1,0)"), std::string::npos);
    EXPECT_NE(log.find("out of bounds!"), std::string::npos);
    EXPECT_EQ(gen->StartPoints[0].Used, 1);
    EXPECT_EQ(gen->StartPoints[0].Direction, 3);
    int count = 0;
    for (EditorOutModel* m = gen->Placed; m; m = m->Next)
        count++;
    EXPECT_EQ(count, 2);

    // Placing directly refuses the same way and writes nothing.
    EXPECT_FALSE(gen->PlacePiece(1, 0, 0, 0, kRamp));
    EXPECT_FALSE(gen->PlacePiece(23, 20, 0, 0, kQuad));
    EXPECT_FALSE(gen->PlacePiece(4, 4, 4, 0, kRiser2));
    // A piece's id stands in its origin cell only, so this cell still reads -1 although the quad
    // covers it, while OutModelMap names the instance in each covered cell.
    EXPECT_EQ(GridTab[0][1].Piece[0], -1);
    EXPECT_EQ(GridTab[20][23].Piece[0], -1);
    EXPECT_EQ(GridTab[4][4].Piece[4], -1);
    EXPECT_EQ(gen->OutModelMap[20][23].Level[0], nullptr);
}

TEST_F(LevelGenTest, AGeneratorGivesBackEveryByte)
{
    // Taken before Start, so the theme counts too. The erased quad is not purged before the
    // delete, which makes the generator answer for removed instances as well as standing ones.
    const int used0 = Used[SMALLHEAP], used1 = Used[BIGHEAP];
    Start();
    ASSERT_TRUE(Place(kRiser2, 3, 3));
    ASSERT_TRUE(Place(kBench, 3, 3));
    ASSERT_TRUE(Place(kQuad, 8, 8));
    ASSERT_TRUE(Erase(8, 8));
    delete gen;
    gen = nullptr;
    EXPECT_EQ(Used[SMALLHEAP], used0);
    EXPECT_EQ(Used[BIGHEAP], used1);
}

TEST_F(LevelGenTest, KeepingThemeAndSizeWhilePlayingTheParkStillFreesTheInstances)
{
    Start();
    ASSERT_TRUE(Place(kBench, 3, 3));
    // The flag is global, so it is set for this one call and put back at once. In SetThemeAndSize,
    // -1 keeps the current theme or size.
    PlayingEditedPark = 1;
    gen->SetThemeAndSize(-1, -1, false);
    PlayingEditedPark = 0;
    // The face records went with the buffer, so their instances went first.
    EXPECT_EQ(gen->Placed, nullptr);
    EXPECT_EQ(gen->OutModelMap[3][3].Level[0], nullptr);
    EXPECT_EQ(gGenObjs.FacesUsed, 0);
    EXPECT_EQ(GridTab[3][3].Piece[0], kBench);
    gen->CreateModels();
    EXPECT_NE(gen->OutModelMap[3][3].Level[0], nullptr);
}

TEST_F(LevelGenTest, TopModelIsTheHighestInTheCell)
{
    Start();
    EditorCursor c = Cursor(kBench, 3, 3);
    EXPECT_EQ(c.TopModel(), nullptr);
    ASSERT_TRUE(Place(kRiser2, 3, 3));
    ASSERT_TRUE(Place(kBench, 3, 3));
    ASSERT_NE(c.TopModel(), nullptr);
    EXPECT_EQ(c.TopModel()->Source->PieceId, kBench);
}

// ---------------------------------------------------------------------------
// Themes.

TEST_F(LevelGenTest, ThemeAndSizeNameTheThemeFiles)
{
    // Themes and sizes count from 0 but the file names from 1: theme 2 with size 4 asks for SkEd3
    // and its wall file SkEd3_W5.
    Start(2, 4);
    ASSERT_TRUE(gen->ThemeLoaded());
    for (const char* name : {"SkEd3", "SkEd3_L", "SkEd3_W5"})
        EXPECT_GE(Spool_FindRegion(name), 0) << name;
    // The node file of the theme's rails is read (and let go).
    EXPECT_TRUE(Called("Trig_LoadFile"));
    EXPECT_EQ(TestLog().find("SkEd3_T.trg"), std::string::npos);
    EXPECT_EQ(GridW, 60);
    EXPECT_EQ(GridH, 6);
    EXPECT_EQ(GenerateThemeNumber, 2);
    EXPECT_NE(TestLog().find("GenerateThemeNumber is 2, GridSizeIndex is 4\n"), std::string::npos);
}

TEST_F(LevelGenTest, ChangingOnlyTheSizeReloadsTheTheme)
{
    Start(0, 1);
    // WriteParkTheme takes the theme from 1 and the size from 0, so this adds SkEd1 with the wall
    // file SkEd1_W3; without it the change of size below would be refused.
    WriteParkTheme(dir, 1, 2);
    ASSERT_TRUE(Place(kBench, 3, 3));
    calls.clear();
    gen->SetThemeAndSize(-1, 2, false);
    EXPECT_TRUE(Called("Trig_LoadFile"));
    EXPECT_EQ(TestLog().find("SkEd1_T.trg"), std::string::npos);
    EXPECT_GE(Spool_FindRegion("SkEd1_W3"), 0);
    EXPECT_LT(Spool_FindRegion("SkEd1_W2"), 0);
    EXPECT_EQ(GridW, 30);
    // The map was kept (re-laid for the new width) and the models freed.
    EXPECT_EQ(gen->Placed, nullptr);
    EXPECT_EQ(GenObjs_FreeFaceCount(), kFaceRecords - kFaceRecordReserve);

    // Neither changing: nothing is loaded again.
    calls.clear();
    gen->SetThemeAndSize(0, 2, false);
    EXPECT_FALSE(Called("CLevelGen::LoadThemeRails(SkEd1_T)"));
    EXPECT_TRUE(gen->ThemeLoaded());
}

// change spoils a good theme file in one respect, and logged is the text that must then give the
// reason, so a refusal on other grounds does not pass.
struct BadTheme {
    const char* name;
    std::function<void(PsxFile&)> change;
    const char* logged;
};

TEST_F(LevelGenTest, AThemeThatDoesNotFitLeavesNoThemeAndRefusesPlacing)
{
    const std::vector<BadTheme> cases = {
        {"more than 250 items", [](PsxFile& f) { f.items.resize(251, f.items[0]); }, "too many items"},
        {"more than 250 models", [](PsxFile& f) { f.models.resize(251, f.models[0]); }, "too many source models"},
        {"a piece id without a model",
         [](PsxFile& f) {
             f.models.resize(160);
             f.items.resize(160);
         },
         "theme SkEd1 has no model for piece 165"},
    };
    for (const BadTheme& c : cases) {
        SCOPED_TRACE(c.name);
        PsxFile f = ParkThemeFile();
        c.change(f);
        WriteParkTheme(dir, 1, 1, f);
        Start(0, 1, false);
        EXPECT_FALSE(gen->ThemeLoaded());
        const std::string log = TestLog();
        EXPECT_NE(log.find(c.logged), std::string::npos);
        EXPECT_NE(log.find("theme SkEd1 not loaded"), std::string::npos);
        for (const char* name : {"SkEd1", "SkEd1_L", "SkEd1_W2"})
            EXPECT_LT(Spool_FindRegion(name), 0) << name;
        EXPECT_FALSE(Place(kBench, 3, 3));
        delete gen;
        gen = nullptr;
    }
}

TEST_F(LevelGenTest, AThemeFileTheLoaderRefusesLeavesNoTheme)
{
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"data/SkEd1.psx", "not a level file"},
        {"data/SkEd1_W2.psx", "xx"},
        {"data/SkEd1_L.psx", ""},
    };
    for (const auto& [file, bytes] : cases) {
        SCOPED_TRACE(file);
        // The whole theme is written afresh each time before one file is spoilt, so the damage of
        // the turn before is undone.
        WriteParkTheme(dir, 1, 1);
        dir.write(file, bytes);
        Start(0, 1, false);
        EXPECT_FALSE(gen->ThemeLoaded());
        EXPECT_NE(TestLog().find("theme SkEd1 not loaded"), std::string::npos);
        EXPECT_FALSE(Place(kBench, 3, 3));
        delete gen;
        gen = nullptr;
        EXPECT_EQ(Spool_FindRegion("SkEd1"), -1);
    }
}

// A theme or size whose files cannot be loaded is refused before anything
// is freed: the park keeps its theme, its size, its models and its level.
TEST_F(LevelGenTest, AThemeWithoutItsFilesIsRefusedAndNothingIsFreed)
{
    struct Case {
        const char* name;
        int theme, size;
        std::function<void(const TempDir&)> write; // theme 1's files at size 1 are there
        const char* what;
        const char* file;
    };
    const std::vector<Case> cases = {
        {"theme 2 missing", 1, -1, [](const TempDir&) {}, "missing", "data/SkEd2_L.psx"},
        {"its wall file missing", 1, -1,
         [](const TempDir& d) {
             WriteParkTheme(d, 2, 1);
             std::filesystem::remove(d.path() / "data/SkEd2_W2.psx");
         },
         "missing", "data/SkEd2_W2.psx"},
        {"its model file missing", 3, -1,
         [](const TempDir& d) {
             WriteParkTheme(d, 4, 1);
             std::filesystem::remove(d.path() / "data/SkEd4.psx");
         },
         "missing", "data/SkEd4.psx"},
        {"its node file missing", 2, -1,
         [](const TempDir& d) {
             WriteParkTheme(d, 3, 1);
             std::filesystem::remove(d.path() / "data/SkEd3_T.trg");
         },
         "missing", "data/SkEd3_T.trg"},
        {"its model file refused", 1, -1,
         [](const TempDir& d) {
             WriteParkTheme(d, 2, 1);
             d.write("data/SkEd2.psx", "not a level file");
         },
         "refused", "data/SkEd2.psx"},
        {"the size's wall file missing", -1, 2, [](const TempDir&) {}, "missing", "data/SkEd1_W3.psx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(0, 1);
        c.write(dir);
        ASSERT_TRUE(Place(kBench, 3, 3));
        int region = -1;
        ASSERT_NE(gen->GeneratePark(&region, true), nullptr);
        // Addresses and heap counts are taken after the park is built. Finding them equal after
        // the call shows that the models were left alone and not freed and built again.
        EditorOutModel* placed = gen->Placed;
        EditorOutModel* floor = gen->FloorModels;
        const int small = Used[SMALLHEAP], big = Used[BIGHEAP];
        SThemeFileFault fault;
        EXPECT_FALSE(gen->SetThemeAndSize(c.theme, c.size, false, &fault));
        EXPECT_STREQ(fault.What, c.what);
        EXPECT_EQ("data/" + fault.Name, c.file);
        EXPECT_TRUE(fault.File.ends_with(c.file)) << fault.File;
        EXPECT_EQ(Used[SMALLHEAP], small);
        EXPECT_EQ(Used[BIGHEAP], big);
        EXPECT_TRUE(gen->ThemeLoaded());
        EXPECT_EQ(GenerateThemeNumber, 0);
        EXPECT_EQ(gEditorPieces.Theme, 0);
        EXPECT_EQ(GridSizeIndex, 1);
        EXPECT_EQ(GridW, 24);
        EXPECT_EQ(gen->Placed, placed);
        EXPECT_EQ(gen->FloorModels, floor);
        EXPECT_EQ(gen->OutModelMap[3][3].Level[0], placed);
        EXPECT_EQ(ParkLevelRegion, region);
        EXPECT_STREQ(PSXRegions[region].Name, "edit");
        for (const char* name : {"SkEd1", "SkEd1_L", "SkEd1_W2"})
            EXPECT_GE(Spool_FindRegion(name), 0) << name;
        EXPECT_NE(TestLog().find(std::string(c.file) + " is " + c.what + "; the park keeps its theme"),
                  std::string::npos);
        delete gen;
        gen = nullptr;
        // The files go with the generator, because those written for one case, such as SkEd2,
        // would be found by another that counts on their absence.
        std::filesystem::remove_all(dir.path() / "data");
    }
}

// A theme whose files pass the check but which the loader refuses still
// brings the theme before back, with the park on it.
TEST_F(LevelGenTest, AThemeRefusedPastTheFileCheckBringsTheThemeBeforeBack)
{
    Start(0, 1);
    PsxFile f = ParkThemeFile();
    // 251 models make a file that can be read as a level but is over the loader's limit of 250, so
    // the refusal comes only once the old theme has been let go.
    f.models.resize(251, f.models[0]);
    WriteParkTheme(dir, 2, 1, f);
    ASSERT_TRUE(Place(kBench, 3, 3));
    SThemeFileFault fault;
    EXPECT_FALSE(gen->SetThemeAndSize(1, -1, false, &fault));
    EXPECT_STREQ(fault.What, "refused");
    EXPECT_EQ(fault.Name, "SkEd2.psx");
    EXPECT_NE(TestLog().find("theme SkEd2 not loaded: theme SkEd1 comes back"), std::string::npos);
    EXPECT_TRUE(gen->ThemeLoaded());
    EXPECT_EQ(GenerateThemeNumber, 0);
    EXPECT_GE(Spool_FindRegion("SkEd1"), 0);
    EXPECT_LT(Spool_FindRegion("SkEd2"), 0);
    EXPECT_EQ(GridTab[3][3].Piece[0], kBench);
    gen->CreateModels();
    EXPECT_NE(gen->OutModelMap[3][3].Level[0], nullptr);
}

// With no theme loaded there is nothing to keep: the one asked for is tried
// and, missing, leaves none; the generation that follows leaves an empty sort list.
TEST_F(LevelGenTest, WithoutALoadedThemeAMissingOneLeavesNoneAndAnEmptySortList)
{
    Start(0, 1);
    ASSERT_TRUE(Place(kBench, 3, 3));
    int region = -1;
    ASSERT_NE(gen->GeneratePark(&region, true), nullptr);
    // Sorted to the end, so that the list has entries and the zero at the close of the test means
    // something.
    while (!gen->SortFinished())
        gen->SortStep(1, 1);
    ASSERT_GT(gen->SortListEnd, 0);
    // Without a loaded theme there is none to fall back on: the number asked for stays in
    // GenerateThemeNumber, unlike in the tests above, and GeneratePark answers null and sets the
    // region to -1.
    gen->UnloadTheme();
    SThemeFileFault fault;
    EXPECT_FALSE(gen->SetThemeAndSize(1, -1, false, &fault));
    EXPECT_EQ(fault.Name, "SkEd2_L.psx");
    EXPECT_FALSE(gen->ThemeLoaded());
    EXPECT_EQ(GenerateThemeNumber, 1);
    EXPECT_EQ(gen->GeneratePark(&region, true), nullptr);
    EXPECT_EQ(region, -1);
    EXPECT_EQ(gen->SortListEnd, 0);
    EXPECT_TRUE(gen->SortUsable());
}

TEST_F(LevelGenTest, RethemingTheBuiltInTableChangesNoPiece)
{
    Start();
    // Every piece that can stand in a map, one per cell.
    std::vector<int> ids;
    for (int row = 0; row < kPieceRows; row++)
        if (!EditorPieces_IsFillerPiece(PieceMap[row].Id[0]))
            ids.push_back(PieceMap[row].Id[0]);
    ASSERT_LE(ids.size(), size_t(GridW * GridH));
    for (size_t i = 0; i < ids.size(); i++)
        GridTab[i / GridW][i % GridW].Piece[0] = int16_t(ids[i]);
    for (int theme : {1, 3, 0}) {
        LevelGen_RethemeMap(theme);
        for (size_t i = 0; i < ids.size(); i++)
            ASSERT_EQ(GridTab[i / GridW][i % GridW].Piece[0], ids[i]) << "theme " << theme;
    }
    EXPECT_EQ(TestLog().find("ASSERT"), std::string::npos);
}

} // namespace

// ---------------------------------------------------------------------------
// Park geometry: floor fill, neighbours and the zone grid.

namespace {

// The first 1x1 non-riser piece whose flags include `want` and none of `avoid`.
int PieceWith(CLevelGen* gen, int want, int avoid)
{
    // Ids are tried in rising order and -1 means none fits, so callers check the result before
    // placing. Every bit of want has to be set, but a single bit of avoid rules a piece out.
    for (int id = 0; id < gen->SourceCount; id++) {
        const SSourceModel& s = gen->Sources[id];
        if (s.Model && (s.Flags & want) == want && !(s.Flags & avoid) && s.Width == 1 && s.Depth == 1 &&
            !EditorPieces_IsFillerPiece(id))
            return id;
    }
    return -1;
}

// {0, 2, 0, 64} reads: on level 0, blocks of 2x2, unturned, 64 of them, which is all of a 16 by 16
// park, 256 / 4. kind is the first index of Fillers, the level the second.
struct FloorCount {
    int level, kind, rotation; // kind 0 1x1, 1 2x1, 2 2x2; rotation -1 any
    int count;
};

struct FloorCase {
    const char* name;
    int size;
    bool forPlay;
    std::function<void()> build;
    std::vector<FloorCount> counts; // every block of the park is one of these
    std::function<void(CLevelGen*)> check;
};

} // namespace

// In these cases the ground stays complete under the risers, and the raised cells get blocks on
// their own level. In the editor those stay single, four 1x1 for a 2x2 riser; for play they merge
// into one 2x2 block.
TEST_F(LevelGenTest, FloorFillMergesFreeCellsAndClearsUnderPieces)
{
    const std::vector<FloorCase> cases = {
        {"empty 16 by 16 in the editor", 0, false, [] {}, {{0, 2, 0, 64}}, nullptr},
        {"2x2 risers in the editor",
         0,
         false,
         [this] { ASSERT_TRUE(Place(kRiserQuad, 4, 4)); },
         {{0, 2, 0, 64}, {1, 0, 0, 4}},
         nullptr},
        {"2x2 risers for play",
         0,
         true,
         [this] { ASSERT_TRUE(Place(kRiserQuad, 4, 4)); },
         {{0, 2, 0, 64}, {1, 2, 0, 1}},
         nullptr},
        {"a row of three free cells",
         0,
         true,
         [this] {
             // Risers at (0,0)-(2,0) raise a row of three cells to level 1.
             for (int x = 0; x < 3; x++)
                 ASSERT_TRUE(Place(kRiser1, x, 0));
         },
         {{0, 2, 0, 64}, {1, 1, 0, 1}, {1, 0, 0, 1}},
         [](CLevelGen* g) {
             // Three cells in a row make a 2x1 block over columns 0 and 1 and a single one at
             // column 2; a block's id stands only at its first cell.
             EXPECT_EQ(g->FloorTab[0][0].Piece[1], gEditorPieces.Fillers[1][1]);
             EXPECT_EQ(g->FloorTab[0][2].Piece[1], gEditorPieces.Fillers[0][1]);
         }},
        {"a column of two free cells",
         0,
         true,
         [this] {
             ASSERT_TRUE(Place(kRiser1, 5, 3));
             ASSERT_TRUE(Place(kRiser1, 5, 4));
         },
         {{0, 2, 0, 64}, {1, 1, 3, 1}},
         [](CLevelGen* g) { EXPECT_EQ(g->FloorTab[3][5].Rotation[1], 3); }},
    };
    for (const FloorCase& c : cases) {
        SCOPED_TRACE(c.name);
        Start(0, c.size);
        c.build();
        gen->ForPlay = c.forPlay;
        gen->BuildFloorTab();
        std::vector<int> seen(c.counts.size());
        // Counts blocks that no entry describes. As it must end at 0, a case has to list every
        // block of its park.
        int other = 0;
        for (int z = 0; z < GridH; z++)
            for (int x = 0; x < GridW; x++)
                for (int a = 0; a < kParkLevels; a++) {
                    const int b = gen->FloorTab[z][x].Piece[a];
                    if (b == -1)
                        continue;
                    bool matched = false;
                    for (size_t i = 0; i < c.counts.size() && !matched; i++) {
                        const FloorCount& f = c.counts[i];
                        if (f.level == a && gEditorPieces.Fillers[f.kind][a] == b &&
                            (f.rotation < 0 || f.rotation == gen->FloorTab[z][x].Rotation[a])) {
                            seen[i]++;
                            matched = true;
                        }
                    }
                    other += !matched;
                }
        for (size_t i = 0; i < c.counts.size(); i++)
            EXPECT_EQ(seen[i], c.counts[i].count) << "entry " << i;
        EXPECT_EQ(other, 0);
        if (c.check)
            c.check(gen);
        delete gen;
        gen = nullptr;
    }
}

TEST_F(LevelGenTest, FloorFillLeavesOutBlocksThatPiecesReplaceOrCover)
{
    Start(0, 0);
    const int replaces = PieceWith(gen, PIECE_REPLACESFLOOR, PIECE_RISER | PIECE_COVERSFLOOR);
    const int covers = PieceWith(gen, PIECE_COVERSFLOOR, PIECE_RISER | PIECE_REPLACESFLOOR);
    ASSERT_GE(replaces, 0);
    ASSERT_GE(covers, 0);
    // Odd cells so that the ground there is not merged away first.
    ASSERT_TRUE(Place(replaces, 3, 3));
    ASSERT_TRUE(Place(kRiser1, 7, 7));
    ASSERT_TRUE(Place(covers, 7, 7));
    ASSERT_NE(gen->OutModelMap[7][7].Level[1], nullptr);
    for (bool forPlay : {false, true}) {
        SCOPED_TRACE(forPlay ? "play" : "editor");
        gen->ForPlay = forPlay;
        gen->BuildFloorTab();
        EXPECT_EQ(gen->FloorTab[3][3].Piece[0], -1);
        // A replaced block is missing in both modes, but a covered one only for play; in the
        // editor the 1x1 block on level 1 stays.
        EXPECT_EQ(gen->FloorTab[7][7].Piece[1], forPlay ? -1 : gEditorPieces.Fillers[0][1]);
        // The instances follow the table, one slot per footprint cell.
        gen->CreateFloorModels();
        // On the second turn the editor's instances were still there when the floor was built
        // again; the list must now hold the play blocks only, or it would be longer than the
        // table.
        int blocks = 0;
        for (EditorOutModel* m = gen->FloorModels; m; m = m->Next)
            blocks++;
        int slots = 0;
        for (int z = 0; z < GridH; z++)
            for (int x = 0; x < GridW; x++)
                for (int a = 0; a < kParkLevels; a++)
                    slots += gen->FloorTab[z][x].Piece[a] != -1;
        EXPECT_EQ(blocks, slots);
        EXPECT_EQ(gen->FloorModelMap[7][7].Level[1] != nullptr, !forPlay);
    }
}

TEST_F(LevelGenTest, NeighboursAreFoundBeyondTheLastRowAndColumnOnly)
{
    Start(0, 0);
    ASSERT_TRUE(gen->PlacePiece(4, 4, 0, 0, kBench));
    ASSERT_TRUE(gen->PlacePiece(5, 4, 0, 0, kBench)); // beside in x
    ASSERT_TRUE(gen->PlacePiece(4, 5, 0, 0, kBench)); // beside in z
    ASSERT_TRUE(gen->PlacePiece(6, 6, 0, 0, kBench)); // diagonal to (5,5)? only to (5,4)'s corner
    gen->FindNeighbours();
    // Neighbours are looked for beyond the high edges only, so a pair is entered once, on the
    // piece at the lower side: the bench at (5, 4) touches (4, 4) too but has none.
    const EditorOutModel* m = gen->OutModelMap[4][4].Level[0];
    ASSERT_EQ(m->NeighbourCount, 2);
    EXPECT_EQ(m->ZNeighbourCount, 1);
    // Indexed [z][x], this is the bench at x 4, z 5: those beyond the last row come first, and
    // ZNeighbourCount says how many they are. The one beyond the last column follows.
    EXPECT_EQ(m->Neighbours[0], gen->OutModelMap[5][4].Level[0]);
    EXPECT_EQ(m->Neighbours[1], gen->OutModelMap[4][5].Level[0]);
    EXPECT_EQ(gen->OutModelMap[4][5].Level[0]->NeighbourCount, 0); // (6,6) touches only at a corner
    EXPECT_EQ(gen->OutModelMap[6][6].Level[0]->NeighbourCount, 0);
}

TEST_F(LevelGenTest, ASeventeenthNeighbourIsReportedAndNotStored)
{
    Start(0, 2); // 30 by 30
    // A 2x2 piece has 20 slots beyond its last row and column: fill them all
    // with distinct instances.
    ASSERT_TRUE(gen->PlacePiece(0, 0, 0, 0, kRiserQuad));
    // Enter distinct instances straight into the slots beyond the piece.
    std::vector<EditorOutModel*> extra;
    for (int a = 0; a < kParkLevels; a++)
        for (int k = 0; k < 2; k++)
            for (auto [x, z] : {std::pair{k, 2}, std::pair{2, k}}) {
                // These instances go into the map but not into the generator's list, so
                // gen->Placed is still the riser and the test has to delete them itself. Five
                // levels of two cells on each of two sides make 20, more than kMaxNeighbours.
                auto* n = new EditorOutModel(&gen->Sources[kBench]);
                gen->OutModelMap[z][x].Level[a] = n;
                extra.push_back(n);
            }
    gen->FindNeighbours();
    EXPECT_EQ(gen->Placed->NeighbourCount, kMaxNeighbours);
    EXPECT_NE(TestLog().find("overflowed neighbor count"), std::string::npos);
    for (EditorOutModel* n : extra)
        delete n;
    // The map still points at the deleted instances, so the whole corner is emptied and the riser
    // put back in its origin cell before the generator is taken down.
    for (int z = 0; z < 3; z++)
        for (int x = 0; x < 3; x++)
            gen->OutModelMap[z][x] = {};
    gen->OutModelMap[0][0].Level[0] = gen->Placed;
}

namespace {

// The zone chunk as words, and one cell's items by zone row and column.
struct ParkZones {
    std::vector<int32_t> words;
    std::vector<std::vector<int>> cells; // [row * 20 + column]

    explicit ParkZones(CLevelGen* gen, bool empty)
    {
        // The first call only measures, with no buffer, and the second writes. The words start as
        // -7 so that one left unwritten does not pass for the zero that ends a cell.
        const int size = gen->BuildZoneGrid(nullptr, true, empty);
        words.assign(size_t(size) / 4, -7);
        EXPECT_EQ(gen->BuildZoneGrid(words.data(), false, empty), size);
        // Seven header words, then 20 by 20 cells of two words that are passed over, a count, that
        // many items and a closing 0. Ending exactly at size shows that nothing is left over.
        size_t at = 7;
        for (int c = 0; c < 400; c++) {
            at += 2;
            const int n = words[at++];
            cells.emplace_back(words.begin() + long(at), words.begin() + long(at) + n);
            at += size_t(n);
            EXPECT_EQ(words[at++], 0);
        }
        EXPECT_EQ(at * 4, size_t(size));
    }
    const std::vector<int>& Cell(int row, int column) const { return cells[size_t(row * 20 + column)]; }
    bool Holds(int row, int column, int item) const
    {
        for (int i : Cell(row, column))
            if (i == item)
                return true;
        return false;
    }
};

} // namespace

TEST_F(LevelGenTest, TheEditorsZoneChunkHasEveryCellEmpty)
{
    Start(0, 0);
    ASSERT_TRUE(Place(kBench, 3, 3));
    const ParkZones z(gen, true);
    // 7 + 400 * 4 = 1607 words, or 6428 bytes, with no items at all; the second word holds the
    // length without the first two words, 6420.
    EXPECT_EQ(z.words.size() * 4, 6428u);
    EXPECT_EQ(z.words[0], kZoneChunkId);
    EXPECT_EQ(z.words[1], 6428 - 8);
    for (const auto& cell : z.cells)
        EXPECT_TRUE(cell.empty());
}

TEST_F(LevelGenTest, ZoneCellsFollowTheParkSize)
{
    struct Case {
        int size, cell;
        int lowRow; // instances lie in zone rows lowRow..19
    };
    for (const Case c : {Case{4, 1020, 16}, Case{3, 510, 6}, Case{0, 272, 0}}) {
        SCOPED_TRACE(c.size);
        Start(0, c.size);
        gen->BuildFloorTab();
        gen->CreateFloorModels();
        const ParkZones z(gen, false);
        // Bounds are stored with 12 fraction bits. The zone grid is square and takes the longer
        // side: 60 cells of 340 units are 20400, a twentieth of which is 1020. A park only 6 cells
        // deep then fills just the last zone rows, which lie at its high z edge.
        EXPECT_EQ((z.words[4] - z.words[2]) >> 12, 20 * c.cell);
        EXPECT_EQ((z.words[5] - z.words[3]) >> 12, 20 * c.cell);
        EXPECT_EQ(z.words[2] >> 12, -(GridW / 2) * 340);
        EXPECT_EQ(z.words[5] >> 12, (GridH / 2) * 340);
        // Nothing is placed, so the floor instances are numbered from 0 to models - 1, and items
        // with higher numbers are passed over.
        int models = 0;
        for (EditorOutModel* m = gen->FloorModels; m; m = m->Next)
            models++;
        int lowest = 20;
        for (int row = 0; row < 20; row++)
            for (int col = 0; col < 20; col++)
                for (int item : z.Cell(row, col))
                    if (item < models)
                        lowest = std::min(lowest, row);
        EXPECT_EQ(lowest, c.lowRow);
        delete gen;
        gen = nullptr;
    }
}

TEST_F(LevelGenTest, AnInstanceIsEnteredOneCellToTheLowSideToo)
{
    Start(0, 0);                       // 16 by 16: 272-unit zone cells, 1.25 park cells each
    ASSERT_TRUE(Place(kBench, 0, 0));  // first column, first row
    ASSERT_TRUE(Place(kBench, 8, 15)); // last row
    // u is the distance from the park's first edge divided by 272 and rounded down: u(340) is 1,
    // u(2720) is 10 and u(3060) is 11. Zone rows run against park rows, so row 0 of the park lands
    // in the highest ones. No floor is built, so the benches are items 0 and 1.
    const ParkZones z(gen, false);
    // Park cell 0 spans 0..340: zone columns u(0) - 1 .. u(340) = -1 .. 1; rows
    // 18 - u(340) .. 19 - u(0) = 17 .. 19.
    for (int row = 0; row < 20; row++)
        for (int col = 0; col < 20; col++)
            EXPECT_EQ(z.Holds(row, col, 0), row >= 17 && col <= 1) << row << "," << col;
    // Park cell (8, 15): columns u(2720) - 1 .. u(3060) = 9 .. 11, rows
    // 18 - u(5440) .. 19 - u(5100) = 0 .. 1.
    for (int row = 0; row < 20; row++)
        for (int col = 0; col < 20; col++)
            EXPECT_EQ(z.Holds(row, col, 1), row <= 1 && col >= 9 && col <= 11) << row << "," << col;
}

TEST_F(LevelGenTest, TheZoneChunkReadsBackAsTheSameCells)
{
    Start(0, 1);
    ASSERT_TRUE(Place(kQuad, 4, 4));
    ASSERT_TRUE(Place(kBench, 10, 20));
    gen->BuildFloorTab();
    gen->CreateFloorModels();
    const ParkZones z(gen, false);
    std::vector<int32_t> words = z.words;
    EnviroRegion[0] = gen->ThemeRegion; // any region with items stands for the park level
    // The reader gets the chunk without its id and length words, hence + 2 and a size 8 bytes
    // smaller.
    M3dZone_BuildBounded(0, reinterpret_cast<uint32_t*>(words.data() + 2), uint32_t(words.size() * 4 - 8));
    ASSERT_EQ(ZoneGrid.Loaded, 1);
    EXPECT_EQ(ZoneGrid.CellSize >> 12, 24 * 340 / 20);
    for (int row = 0; row < 20; row++)
        for (int col = 0; col < 20; col++) {
            const auto& cell = z.Cell(row, col);
            ASSERT_EQ(M3dZone_CellCount(col, row), int(cell.size()));
            // Item numbers beyond the borrowed region's item count have no address to compare
            // with, so for those only the cell's count is checked.
            for (size_t k = 0; k < cell.size(); k++)
                if (cell[k] < ZoneGrid.NumItems) {
                    EXPECT_EQ(M3dZone_CellItem(col, row, int(k)), ZoneGrid.Items + cell[k]);
                }
        }
    // Both are globals, and the region number has to go back to -1 or later tests would take the
    // theme region for the level.
    M3dZone_Clear(0);
    EnviroRegion[0] = -1;
}
