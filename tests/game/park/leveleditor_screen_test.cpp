#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/mem.h"
#include "game/front/frontend2.h"
#include "game/front/menu.h"
#include "game/front/mmu.h"
#include "game/front/namecontrol.h"
#include "game/park/editorpieces2.h"
#include "game/park/genobjs.h"
#include "game/park/leveleditor.h"
#include "game/park/levelgen.h"
#include "pc/pad.h"
#include "pc/winmain.h"
#include "render/font.h"
#include "runtime/globals.h"
#include "support/exit_trap.h"
#include "support/front_env.h"
#include "support/parkeditorfiles.h"
#include "support/parktheme.h"
#include "world/m3d.h"
#include "world/spool.h"

namespace {

// The editor screen driven frame by frame through the keyboard: Return and
// Space accept (cross), Escape backs out (triangle), P is start, C square,
// B circle, the arrows the pad's directions.
class EditorScreenTest : public FrontScreenTest {
protected:
    void SetUp() override
    {
        FrontScreenTest::SetUp();
        fixture::WriteParkEditorFiles(dir_.path() / "data");
        Spool_Init();
        LevelEditor_AllocMap();
    }
    void TearDown() override
    {
        delete ed;
        ed = nullptr;
        Spool_ClearAll();
        FrontScreenTest::TearDown();
    }
    void Open()
    {
        ed = new LevelEditor;
        ed->Open();
        Frames(2);
    }
    // One pass of the editor's loop; true when it would leave.
    bool Frame()
    {
        WinYield();
        ed->Draw();
        return ed->Update();
    }
    bool Frames(int n)
    {
        for (int i = 0; i < n; i++)
            if (Frame())
                return true;
        return false;
    }
    // A key pressed for a frame, then a few frames to take it.
    bool Tap(plat::Key key, int times = 1)
    {
        for (int i = 0; i < times; i++) {
            keys_.tap(1, key);
            if (Frames(4))
                return true;
        }
        return false;
    }
    // From the main menu's first item, the item `steps` below it chosen.
    bool MainMenu(int steps)
    {
        Tap(plat::KEY_P);
        EXPECT_EQ(ed->MenuState, EDMENU_MAIN);
        Tap(plat::KEY_Down, steps);
        return Tap(plat::KEY_Return);
    }
    // The editor open with benches at (5, 5) and (9, 5) and the gap
    // placement piece chosen (R1).
    void BenchesAndTheGapPiece()
    {
        Open();
        ed->Cursor->SetPiece(110);
        for (int x : {5, 9}) {
            ed->Cursor->MoveTo(x, 0, 5);
            ASSERT_TRUE(ed->Cursor->Place());
        }
        ed->Regenerate(false);
        Tap(plat::KEY_KP9);
    }
    LevelEditor* ed = nullptr;
};

TEST_F(EditorScreenTest, TheFirstVisitShowsAnEmptyPowerPlantParkStartingOnTheHorseStartPoint)
{
    Open();
    EXPECT_EQ(GridSizeIndex, 1);
    EXPECT_EQ(GenerateThemeNumber, 0);
    EXPECT_EQ(PlayingEditedPark, 0);
    for (int z = 0; z < GridH; z++)
        for (int x = 0; x < GridW; x++)
            ASSERT_EQ(GridTab[z][x].Piece[0], -1);
    EXPECT_STREQ(ed->Panel->SetText[1], "Not in cd burn");
    EXPECT_STREQ(ed->Panel->SetText[0], "Set 1 of 17:");
    EXPECT_STREQ(ed->Panel->PieceText[1], "Horse start point");
    EXPECT_EQ(ed->Cursor->CX, 12);
    EXPECT_EQ(ed->Cursor->CZ, 12);
    ASSERT_GE(ed->ParkRegion, 0);
    EXPECT_EQ(ed->ItemList, PSXRegions[ed->ParkRegion].pItems);
}

TEST_F(EditorScreenTest, NewParkBackNoAndYes)
{
    Open();
    ASSERT_TRUE(ed->Panel->CurrentPiece() >= 0);
    // A bench placed first, from the benches set.
    ed->Cursor->SetPiece(110);
    ed->EditMode = 0;
    ASSERT_TRUE(ed->Cursor->Place());
    ed->Regenerate(false);

    // Back on the size menu: the main menu again.
    MainMenu(2);
    EXPECT_EQ(ed->MenuState, EDMENU_SIZE);
    Tap(plat::KEY_Escape);
    EXPECT_EQ(ed->MenuState, EDMENU_MAIN);
    Tap(plat::KEY_Escape);
    EXPECT_EQ(ed->MenuState, EDMENU_NONE);

    // A size, then "NO": the park stays.
    MainMenu(2);
    Tap(plat::KEY_Return); // "16 BY 16"
    EXPECT_EQ(ed->MenuState, EDMENU_QUESTION);
    Tap(plat::KEY_Return); // "NO" is highlighted
    EXPECT_EQ(ed->MenuState, EDMENU_NONE);
    EXPECT_EQ(GridSizeIndex, 1);
    EXPECT_NE(GridTab[12][12].Piece[0], -1);

    // "YES": cleared and resized.
    MainMenu(2);
    Tap(plat::KEY_Return);
    Tap(plat::KEY_Up);
    Tap(plat::KEY_Return);
    EXPECT_EQ(ed->MenuState, EDMENU_NONE);
    EXPECT_EQ(GridSizeIndex, 0);
    EXPECT_EQ(GridW, 16);
    for (int z = 0; z < GridH; z++)
        for (int x = 0; x < GridW; x++)
            ASSERT_EQ(GridTab[z][x].Piece[0], -1);
    EXPECT_EQ(ed->Cursor->CX, 8);
}

TEST_F(EditorScreenTest, ExitEditorYesLeavesWithTestPlayCleared)
{
    Open();
    FrontEnd2_PlayPark = true;
    MainMenu(7);
    EXPECT_FALSE(FrontEnd2_PlayPark);
    EXPECT_EQ(ed->MenuState, EDMENU_QUESTION);
    // Back on the question: the main menu.
    Tap(plat::KEY_Escape);
    EXPECT_EQ(ed->MenuState, EDMENU_MAIN);
    Tap(plat::KEY_Up);
    Tap(plat::KEY_Return);
    EXPECT_EQ(ed->MenuState, EDMENU_QUESTION);
    Tap(plat::KEY_Up);
    EXPECT_TRUE(Tap(plat::KEY_Return));
    EXPECT_FALSE(FrontEnd2_PlayPark);
}

// Each visit loads the editor's font once and unloads it on leaving. A load
// left behind outlives the game's cleanup of its glyphs, and the menus, which
// take the first load of a name, drew nothing after a test play.
TEST_F(EditorScreenTest, EveryVisitsMenusDrawWithTheFontItLoadedAndLeavingUnloadsIt)
{
    for (int visit = 0; visit < 2; visit++) {
        SCOPED_TRACE(visit);
        Open();
        Tap(plat::KEY_P);
        ASSERT_NE(ed->Menu, nullptr);
        ASSERT_NE(ed->EdFont->mpGlyphs, nullptr);
        EXPECT_EQ(ed->Menu->properties.font.mpGlyphs, ed->EdFont->mpGlyphs);
        delete ed;
        ed = nullptr;
        EXPECT_EQ(FontManager::GetFont("ingame1.fnt"), nullptr);
    }
}

TEST_F(EditorScreenTest, BackOnTheSaveQuestionReturnsToTheSlots)
{
    Open();
    MainMenu(6); // "ACCESS DISK"
    EXPECT_EQ(ed->MenuState, EDMENU_DISK);
    Tap(plat::KEY_Return); // "SAVE"
    EXPECT_EQ(ed->MenuState, EDMENU_DISKSAVE);
    Tap(plat::KEY_Down, 3);
    Tap(plat::KEY_Return);
    EXPECT_EQ(ed->MenuState, EDMENU_QUESTION);
    EXPECT_STREQ(ed->SlotName, "park3.prk");
    Tap(plat::KEY_Escape);
    EXPECT_EQ(ed->MenuState, EDMENU_DISKSAVE);
}

} // namespace

namespace {

TEST_F(EditorScreenTest, AHeldDirectionRepeatsEveryFourthFrame)
{
    Open();
    std::vector<int> moves;
    keys_.at(1, plat::KEY_Right, true);
    int cx = ed->Cursor->CX;
    for (int f = 0; f < 14; f++) {
        Frame();
        if (ed->Cursor->CX != cx || ed->Cursor->CZ != 12) {
            moves.push_back(f);
            cx = ed->Cursor->CX;
        }
    }
    ASSERT_GE(moves.size(), 3u);
    for (size_t i = 1; i < moves.size(); i++)
        EXPECT_EQ(moves[i] - moves[i - 1], 4);
    // A single press moves once.
    keys_.at(1, plat::KEY_Right, false);
    Frames(3);
    cx = ed->Cursor->CX;
    const int cz = ed->Cursor->CZ;
    Tap(plat::KEY_Up);
    EXPECT_EQ(std::abs(ed->Cursor->CX - cx) + std::abs(ed->Cursor->CZ - cz), 1);
}

// Whatever the view, right moves the cursor to the same side of the screen:
// across the view, on the same hand.
TEST_F(EditorScreenTest, AfterAQuarterTurnTheSameButtonMovesTheSameWayOnScreen)
{
    Open();
    int hand = 0;
    for (int turn = 0; turn < 4; turn++) {
        SCOPED_TRACE(turn);
        int view[3];
        ed->Camera->ViewDir(view);
        const int cx = ed->Cursor->CX, cz = ed->Cursor->CZ;
        Tap(plat::KEY_Right);
        // World x grows with the column; world z falls with the row.
        const int wx = (ed->Cursor->CX - cx) * kParkCellSize, wz = -(ed->Cursor->CZ - cz) * kParkCellSize;
        ASSERT_NE(wx | wz, 0);
        const long cross = long(view[0]) * wz - long(view[2]) * wx;
        const long dot = long(view[0]) * wx + long(view[2]) * wz;
        EXPECT_GT(std::labs(cross), std::labs(dot));
        const int h = cross > 0 ? 1 : -1;
        if (turn == 0)
            hand = h;
        EXPECT_EQ(h, hand);
        Tap(plat::KEY_C); // square: a quarter turn
        Frames(10);
        EXPECT_EQ(ed->Camera->TurnStep, 0);
    }
    EXPECT_EQ(ed->Camera->Angle, 3072);
}

TEST_F(EditorScreenTest, EveryVisitStartsOnTheHorseStartPoint)
{
    Open();
    Tap(plat::KEY_KP7); // L1: the next set
    EXPECT_STRNE(ed->Panel->PieceText[1], "Horse start point");
    EXPECT_EQ(ed->Cursor->Piece, ed->Panel->CurrentPiece());
    delete ed;
    ed = nullptr;
    Open();
    EXPECT_STREQ(ed->Panel->SetText[1], "Not in cd burn");
    EXPECT_STREQ(ed->Panel->PieceText[1], "Horse start point");
}

} // namespace

namespace {

// On this platform the card screens only scan; back leaves them, and the
// park and the editor's buffers are as before.
TEST_F(EditorScreenTest, TheCardEntriesOpenTheScanningScreenWhichBackLeaves)
{
    Open();
    ed->Cursor->SetPiece(110);
    ASSERT_TRUE(ed->Cursor->Place());
    const int used0 = Used[SMALLHEAP], used1 = Used[BIGHEAP];
    struct Case {
        int steps, state;
    };
    for (const Case c : {Case{4, EDMENU_CARDSAVE}, {5, EDMENU_CARDLOAD}}) {
        SCOPED_TRACE(c.state);
        MainMenu(c.steps);
        EXPECT_EQ(ed->MenuState, c.state);
        ASSERT_NE(MMU_CurrentScreen(), nullptr);
        Frames(10);
        EXPECT_STREQ(MMU_CurrentScreen()->banner->mpText, "Scanning card in slot 1");
        Tap(plat::KEY_Escape);
        EXPECT_EQ(ed->MenuState, EDMENU_NONE);
        EXPECT_EQ(MMU_CurrentScreen(), nullptr);
        EXPECT_EQ(ed->CardSaveBuffer, nullptr);
        EXPECT_EQ(ed->CardLoadBuffer, nullptr);
        EXPECT_EQ(Used[SMALLHEAP], used0);
        EXPECT_EQ(Used[BIGHEAP], used1);
        EXPECT_EQ(GridTab[12][12].Piece[0], 110);
    }
}

} // namespace

namespace {

// Disk slots through the menus: a save, "NEW PARK", the load brings the park
// back at its size; an empty slot loads nothing and tells the player.
TEST_F(EditorScreenTest, ASavedSlotLoadsBackThroughTheDiskMenuAndAnEmptyOneIsTold)
{
    Open();
    ed->Cursor->SetPiece(110);
    ed->Cursor->MoveTo(3, 0, 4);
    ASSERT_TRUE(ed->Cursor->Place());
    auto disk = [&](bool save, int slot) {
        MainMenu(6);
        Tap(save ? plat::KEY_Return : plat::KEY_Down);
        if (!save)
            Tap(plat::KEY_Return);
        Tap(plat::KEY_Down, slot);
        Tap(plat::KEY_Return);
        if (save) {
            Tap(plat::KEY_Up);
            Tap(plat::KEY_Return);
        }
    };
    disk(true, 3);
    EXPECT_EQ(ed->MenuState, EDMENU_NONE);
    EXPECT_STREQ(ed->Message, "park saved");
    EXPECT_EQ(dir_.read("data/park3.prk").size(), 5120u);

    // "NEW PARK" at 16 by 16: cleared.
    MainMenu(2);
    Tap(plat::KEY_Return);
    Tap(plat::KEY_Up);
    Tap(plat::KEY_Return);
    ASSERT_EQ(GridW, 16);
    ASSERT_EQ(GridTab[4][3].Piece[0], -1);

    disk(false, 3);
    EXPECT_EQ(ed->MenuState, EDMENU_NONE);
    EXPECT_EQ(GridSizeIndex, 1);
    EXPECT_EQ(GridW, 24);
    EXPECT_EQ(GridTab[4][3].Piece[0], 110);
    EXPECT_EQ(ed->Cursor->CX, 12);

    disk(false, 5);
    EXPECT_STREQ(ed->Message, "park not loaded");
    EXPECT_EQ(GridTab[4][3].Piece[0], 110);
}

// "SET THEME" with a theme whose files the folder lacks: the editor says
// which file, keeps its theme, its park, its level and its cursor, and goes
// on; "TEST PLAY" then plays the theme that is loaded. A theme whose files
// are there is taken.
TEST_F(EditorScreenTest, AThemeWithoutItsFilesIsRefusedAndTestPlayPlaysTheLoadedOne)
{
    Open();
    ed->Cursor->SetPiece(110);
    for (int x : {5, 9}) {
        ed->Cursor->MoveTo(x, 0, 5);
        ASSERT_TRUE(ed->Cursor->Place());
    }
    ed->Regenerate(true);
    ed->Cursor->MoveTo(7, 0, 5);
    Frames(12);
    // The park is drawn in two halves round the cursor from its sort list.
    ASSERT_TRUE(ed->Gen->SortUsable());
    ASSERT_GT(ed->Gen->SortListEnd, 0);
    EditorOutModel* placed = ed->Gen->Placed;
    CItem* items = ed->ItemList;
    const int region = ed->ParkRegion, cx = ed->Cursor->CX, piece = ed->Cursor->Piece;
    const size_t logged = log().size();
    auto theme = [&](int steps) {
        MainMenu(3);
        EXPECT_EQ(ed->MenuState, EDMENU_THEME);
        Tap(plat::KEY_Down, steps);
        Tap(plat::KEY_Return);
        Frames(12);
    };

    for (int steps : {1, 3}) { // "INDUSTRIAL", "BONUS THEME"
        SCOPED_TRACE(steps);
        theme(steps);
        EXPECT_EQ(ed->MenuState, EDMENU_NONE);
        const std::string file = "data/SkEd" + std::to_string(steps + 1) + "_L.psx";
        EXPECT_EQ(std::string(ed->Message), "theme file missing: " + file);
        EXPECT_GT(ed->MessageFrames, 0);
        EXPECT_EQ(GenerateThemeNumber, 0);
        EXPECT_EQ(ed->Panel->Theme, 0);
        EXPECT_TRUE(ed->Gen->ThemeLoaded());
        EXPECT_EQ(ed->Gen->Placed, placed);
        EXPECT_EQ(ed->ItemList, items);
        EXPECT_EQ(ed->ParkRegion, region);
        EXPECT_EQ(ed->Cursor->CX, cx);
        EXPECT_EQ(ed->Cursor->Piece, piece);
        EXPECT_EQ(GridTab[5][9].Piece[0], 110);
        EXPECT_TRUE(ed->Gen->SortUsable());
    }
    EXPECT_EQ(log().find("ASSERT", logged), std::string::npos) << log().substr(logged);

    // "TEST PLAY": the park built for play from the theme that is loaded.
    Tap(plat::KEY_P);
    Tap(plat::KEY_Down);
    ASSERT_TRUE(Tap(plat::KEY_Return));
    ASSERT_TRUE(FrontEnd2_PlayPark);
    delete ed;
    ed = nullptr;
    EXPECT_EQ(ExitCodeOf([] { LevelEditor_GenerateLevel(); }), -1);
    ASSERT_GE(ParkLevelRegion, 0);
    EXPECT_STREQ(PSXRegions[ParkLevelRegion].Name, "edit");
    EXPECT_EQ(GenerateThemeNumber, 0);
    LevelGen_ReleaseLevel(true);
    FrontEnd2_PlayPark = false;

    // Back in the editor, a theme whose files are there is taken.
    fixture::WriteParkThemeTo(dir_.path() / "data", 3, 1);
    Open();
    ed->Message[0] = 0;
    theme(2); // "OUTDOOR"
    EXPECT_EQ(GenerateThemeNumber, 2);
    EXPECT_EQ(ed->Panel->Theme, 2);
    EXPECT_TRUE(ed->Gen->ThemeLoaded());
    EXPECT_GE(Spool_FindRegion("SkEd3"), 0);
    EXPECT_LT(Spool_FindRegion("SkEd1"), 0);
    EXPECT_EQ(GridTab[5][9].Piece[0], 110);
    EXPECT_STREQ(ed->Message, "");
}

// A saved park whose theme's files the folder lacks is refused as that
// theme is: the park in the editor stays as it was, the player is told.
TEST_F(EditorScreenTest, AParkLoadedInAThemeWithoutItsFilesIsRefusedAndTheParkStays)
{
    Open();
    ed->Cursor->SetPiece(110);
    ed->Cursor->MoveTo(3, 0, 4);
    ASSERT_TRUE(ed->Cursor->Place());
    GenerateThemeNumber = 1; // saved as an INDUSTRIAL park
    ASSERT_TRUE(LevelEditor_SaveParkSlot(3));
    GenerateThemeNumber = 0;
    ASSERT_TRUE(ed->Cursor->Erase());
    ed->Cursor->MoveTo(7, 0, 7);
    ASSERT_TRUE(ed->Cursor->Place());
    ed->Regenerate(true);
    Frames(12);
    EditorOutModel* placed = ed->Gen->Placed;

    MainMenu(6);
    Tap(plat::KEY_Down);
    Tap(plat::KEY_Return);
    Tap(plat::KEY_Down, 3);
    Tap(plat::KEY_Return);
    Frames(8);
    EXPECT_EQ(ed->MenuState, EDMENU_NONE);
    EXPECT_STREQ(ed->Message, "theme file missing: data/SkEd2_L.psx");
    EXPECT_EQ(GenerateThemeNumber, 0);
    EXPECT_EQ(GridTab[4][3].Piece[0], -1);
    EXPECT_EQ(GridTab[7][7].Piece[0], 110);
    EXPECT_EQ(ed->Gen->Placed, placed);
    EXPECT_TRUE(ed->Gen->ThemeLoaded());
}

} // namespace

namespace {

// Gap mode: two ends make a gap facing along x; its menu sets the points,
// and the adjust mode moves an edge; "TEST PLAY" leaves with the park to play.
TEST_F(EditorScreenTest, AGapIsMadeScoredAndAdjustedThenTestPlayLeaves)
{
    ASSERT_NO_FATAL_FAILURE(BenchesAndTheGapPiece());
    ASSERT_STREQ(ed->Panel->PieceText[1], "Gap placement piece");
    EXPECT_EQ(ed->EditMode, 1);
    ed->Cursor->MoveTo(5, 0, 5);
    Tap(plat::KEY_Space);
    EXPECT_EQ(ed->PendingGap, 0);
    EXPECT_EQ(GapTable[0].State, 2);
    ed->Cursor->MoveTo(9, 0, 5);
    Tap(plat::KEY_Space);
    EXPECT_EQ(ed->MenuState, EDMENU_GAP);
    EXPECT_EQ(ed->EditMode, 3);
    EXPECT_EQ(ed->PendingGap, -1);
    EXPECT_EQ(ed->CurrentGap, 0);
    EXPECT_EQ(GapTable[0].State, 1);
    EXPECT_EQ(GapTable[0].Direction[0], 0);
    EXPECT_EQ(GapTable[0].Direction[1], 2);

    // "SET POINTS": 3000.
    ASSERT_NE(ed->Menu, nullptr);
    EXPECT_EQ(ed->Menu->menu->getHighlighted(), 0) << "NAME GAP";
    Tap(plat::KEY_Down);
    Tap(plat::KEY_Return);
    EXPECT_EQ(ed->MenuState, EDMENU_GAPPOINTS);
    Tap(plat::KEY_Down, 2);
    Tap(plat::KEY_Return);
    EXPECT_EQ(GapTable[0].Score, 3000);
    EXPECT_EQ(ed->MenuState, EDMENU_NONE);
    EXPECT_EQ(ed->EditMode, 1);

    // Cross on a finished end opens its menu again; "ADJUST", Left widens
    // the end's left edge, cross goes back to gap mode.
    Tap(plat::KEY_Space);
    EXPECT_EQ(ed->MenuState, EDMENU_GAP);
    Tap(plat::KEY_Down, 2);
    Tap(plat::KEY_Return);
    EXPECT_EQ(ed->EditMode, 4);
    EXPECT_EQ(ed->Panel->PromptMode, 2);
    Tap(plat::KEY_Left);
    EXPECT_EQ(GapTable[0].LeftAdjust[1], 1);
    Tap(plat::KEY_Return);
    EXPECT_EQ(ed->EditMode, 1);

    // "TEST PLAY".
    FrontEnd2_NetworkGame = true;
    Tap(plat::KEY_P);
    Tap(plat::KEY_Down);
    EXPECT_TRUE(Tap(plat::KEY_Return));
    EXPECT_TRUE(FrontEnd2_PlayPark);
    EXPECT_FALSE(FrontEnd2_NetworkGame);
}

TEST_F(EditorScreenTest, AGapIsNamedThroughTheNameEntryAndBackKeepsItsName)
{
    ASSERT_NO_FATAL_FAILURE(BenchesAndTheGapPiece());
    ASSERT_EQ(ed->EditMode, 1);
    for (int x : {5, 9}) {
        ed->Cursor->MoveTo(x, 0, 5);
        Tap(plat::KEY_Space);
    }
    ASSERT_EQ(ed->MenuState, EDMENU_GAP);
    ASSERT_EQ(ed->CurrentGap, 0);

    // "NAME GAP": the entry starts with the gap's name.
    Tap(plat::KEY_Return);
    EXPECT_EQ(ed->MenuState, EDMENU_GAPNAME);
    ASSERT_NE(ed->Name, nullptr);
    EXPECT_STREQ(ed->Name->getName(), "Gap 1");
    EXPECT_EQ(ed->Name->limit, 25) << "24 characters";
    EXPECT_STREQ(ed->Name->title, "Enter gap name");
    // The grid's cells pressed in turn: the old name deleted, a new one typed.
    const auto press = [&](int cell) {
        ed->Name->grid->setHighlighted(cell);
        Tap(plat::KEY_Return);
    };
    for (int i = 0; i < 5; i++)
        press(kNameCellDelete);
    for (char c : std::string("KICKER 2"))
        press(c == ' ' ? kNameCellSpace : c);
    EXPECT_STREQ(ed->Name->getName(), "KICKER 2");
    press(kNameCellEnd);
    EXPECT_EQ(ed->Name, nullptr);
    EXPECT_STREQ(GapTable[0].Name, "KICKER 2");
    EXPECT_EQ(ed->MenuState, EDMENU_NONE);
    EXPECT_EQ(ed->EditMode, 1);

    // Again from the gap's end: a change then back returns to the gap menu,
    // whose heading is the name, and keeps the name.
    Tap(plat::KEY_Space);
    ASSERT_EQ(ed->MenuState, EDMENU_GAP);
    Tap(plat::KEY_Return);
    ASSERT_NE(ed->Name, nullptr);
    press(kNameCellDelete);
    Tap(plat::KEY_Escape);
    EXPECT_EQ(ed->Name, nullptr);
    EXPECT_EQ(ed->MenuState, EDMENU_GAP);
    EXPECT_STREQ(GapTable[0].Name, "KICKER 2");
}

TEST_F(EditorScreenTest, AFrameLeavesTheRenderersOutlineColourTableBaseAndPulseAsItFoundThem)
{
    Open();
    ed->Cursor->SetPiece(110);
    ed->Cursor->MoveTo(5, 0, 5);
    ASSERT_TRUE(ed->Cursor->Place());
    ed->Regenerate(false);
    // Both ways of drawing: the park whole while the sort runs, then in
    // halves around the cursor.
    for (int frame = 0; frame < 20; frame++) {
        SCOPED_TRACE(frame);
        Frame();
        EXPECT_EQ(M3d_OutlineColour, 0u);
        EXPECT_EQ(M3d_OTBase, 0);
        EXPECT_EQ(M3d_FacePulseLow, 1024);
        EXPECT_EQ(M3d_FacePulseHigh, 1024);
    }
    EXPECT_TRUE(ed->Gen->SortUsable());
}

} // namespace
