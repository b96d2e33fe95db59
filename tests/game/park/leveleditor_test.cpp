#include "game/park/leveleditor.h"

#include <gtest/gtest.h>

#include <string>

#include "base/mem.h"
#include "support/logfile.h"
#include "support/park_env.h"
#include "world/spool.h"

using namespace fixture;

namespace {

constexpr int kBench = 110; // 1x1 in the fixture theme

class LevelEditorTest : public ParkTest {};

TEST_F(LevelEditorTest, TheMapIsAllocatedOnce)
{
    ASSERT_NE(GridTab, nullptr);
    EXPECT_TRUE(gParkMap.MapInitPending);
    const int used = Used[BIGHEAP];
    SParkCell** rows = GridTab;
    SGapEntry* gaps = GapTable;
    LevelEditor_AllocMap();
    EXPECT_EQ(Used[BIGHEAP], used);
    EXPECT_EQ(GridTab, rows);
    EXPECT_EQ(GapTable, gaps);

    CLevelGen* g = new CLevelGen(false);
    g->InitMap(true);
    EXPECT_EQ(GridTab[1], GridTab[0] + 24);
    EXPECT_EQ(GridTab[5][7].Count, 1);
    EXPECT_EQ(GridTab[5][7].Piece[4], -1);
    EXPECT_EQ(GapTable[9].State, 255);
    EXPECT_STREQ(GapTable[9].Name, "Gap 10");
    EXPECT_EQ(GapTable[9].Score, 1000);
    EXPECT_EQ(ParkLevelRegion, -1);
    delete g;

    LevelEditor_FreeMap();
    EXPECT_EQ(GridTab, nullptr);
    EXPECT_LT(Used[BIGHEAP], used);
}

TEST_F(LevelEditorTest, SwitchingThemeReloadsTheEditorsThemeAndKeepsThePark)
{
    Start(0, 1);
    WriteParkTheme(dir, 2, 1);
    ASSERT_TRUE(Place(kBench, 3, 3));
    EditorPanel panel;
    LevelEditor editor;
    editor.Gen = gen;
    editor.Panel = &panel;
    gParkMap.Editor = &editor;

    LevelEditor_SwitchTheme(1);
    EXPECT_EQ(GenerateThemeNumber, 1);
    EXPECT_EQ(gEditorPieces.Theme, 1);
    EXPECT_TRUE(gen->ThemeLoaded());
    EXPECT_GE(Spool_FindRegion("SkEd2"), 0);
    EXPECT_LT(Spool_FindRegion("SkEd1"), 0);
    EXPECT_EQ(GridTab[3][3].Piece[0], kBench);
    EXPECT_TRUE(Called("EditorPanel::SetThemeAndSize"));
    // The park is generated again and its item list taken.
    ASSERT_GE(editor.ParkRegion, 0);
    EXPECT_STREQ(PSXRegions[editor.ParkRegion].Name, "edit");
    EXPECT_EQ(editor.ItemList, PSXRegions[editor.ParkRegion].pItems);
    EXPECT_EQ(TestLog().find("pItemList is NULL"), std::string::npos);

    calls.clear();
    LevelEditor_SwitchTheme(2);
    EXPECT_NE(TestLog().find("incorrect theme 2"), std::string::npos);
    EXPECT_EQ(GenerateThemeNumber, 1);
    EXPECT_TRUE(calls.empty());
    gParkMap.Editor = nullptr;
}

} // namespace
