#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/front/frontend2.h"
#include "game/park/editorpieces2.h"
#include "game/park/leveleditor.h"
#include "game/park/levelgen.h"
#include "pc/pad.h"
#include "pc/winmain.h"
#include "runtime/globals.h"
#include "support/front_env.h"
#include "support/parkeditorfiles.h"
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
