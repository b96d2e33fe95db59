/*
 * Checks the editor functions that work on the shared park state: allocating and freeing the map,
 * switching the theme, toggling pool items and filling the module record. Most tests call Start,
 * place a piece and generate the level into ParkLevelRegion, then call the function and read the
 * globals and region items it changed. That state outlives a test, so globals such as
 * gParkMap.Editor and PlayingEditedPark are put back by hand.
 */
#include "game/park/leveleditor.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "base/mem.h"
#include "base/reloc.h"
#include "runtime/globals.h"
#include "world/objects/ob.h"
#include "support/logfile.h"
#include "support/park_env.h"
#include "world/spool.h"

using namespace fixture;

namespace {

class LevelEditorTest : public ParkTest {};

TEST_F(LevelEditorTest, TheMapIsAllocatedOnce)
{
    ASSERT_NE(GridTab, nullptr);
    EXPECT_TRUE(gParkMap.MapInitPending);
    const int used = Used[BIGHEAP];
    SParkCell** rows = GridTab;
    SGapEntry* gaps = GapTable;
    // The fixture has allocated the map already. A second call must keep the same tables and take
    // no more heap.
    LevelEditor_AllocMap();
    EXPECT_EQ(Used[BIGHEAP], used);
    EXPECT_EQ(GridTab, rows);
    EXPECT_EQ(GapTable, gaps);

    CLevelGen* g = new CLevelGen(false);
    g->InitMap(true);
    // The rows lie one after another in a single block, so row 1 starts 24 cells after row 0.
    EXPECT_EQ(GridTab[1], GridTab[0] + 24);
    EXPECT_EQ(GridTab[5][7].Count, 1);
    EXPECT_EQ(GridTab[5][7].Piece[4], -1);
    // State 255 marks a free gap entry. Default names count from 1, so entry 9 is called Gap 10.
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
    // Theme files count from 1 and theme numbers from 0, so theme 1 is loaded from SkEd2.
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
    EXPECT_EQ(panel.Theme, 1);
    // The park is generated again and its item list taken.
    ASSERT_GE(editor.ParkRegion, 0);
    EXPECT_STREQ(PSXRegions[editor.ParkRegion].Name, "edit");
    EXPECT_EQ(editor.ItemList, PSXRegions[editor.ParkRegion].pItems);
    EXPECT_EQ(TestLog().find("pItemList is NULL"), std::string::npos);

    // Theme 2 is out of range. The refusal must come before any work, so the call record stays
    // empty and theme 1 remains current.
    calls.clear();
    LevelEditor_SwitchTheme(2);
    EXPECT_NE(TestLog().find("incorrect theme 2"), std::string::npos);
    EXPECT_EQ(GenerateThemeNumber, 1);
    EXPECT_TRUE(calls.empty());
    // The editor is a local of this test, so the global pointer must not outlast it.
    gParkMap.Editor = nullptr;
}

TEST_F(LevelEditorTest, ThePoolsToggleOnlyWhilePlayingTheParkAndOncePerChange)
{
    constexpr int kPoolFloor = 106;
    Start(0, 1, true, true);
    ASSERT_TRUE(Place(kPoolFloor, 10, 10));
    ASSERT_NE(gen->GeneratePark(&ParkLevelRegion, true), nullptr);
    CItem* items = PSXRegions[ParkLevelRegion].pItems;
    // Flag 0x200 on the model marks the items that the toggle acts on. Item 1 is the control and
    // must keep its state throughout.
    ASSERT_TRUE(Spool_Model(ParkLevelRegion, 0)->Flags & 0x200);
    auto state = [&](int i) { return std::pair<int, int>(items[i].mFrame, items[i].mAnim); };
    const auto floor = state(1);
    struct Step {
        uint8_t playing;
        int hide;
        std::pair<int, int> pool;
    };
    // The steps share one remembered hide value, so their order matters. The third step moves the
    // pool from 0, 0 to -127, 129, the fourth repeats the value and changes nothing, and the fifth
    // restores 0, 0.
    const Step steps[] = {
        {0, 1, {0, 0}},      // not the park being played: nothing
        {1, 0, {0, 0}},      // the same as the last value: nothing
        {1, 1, {-127, 129}}, // below the park: hidden
        {1, 1, {-127, 129}}, // once
        {1, 0, {0, 0}},      // back
    };
    for (const Step& s : steps) {
        PlayingEditedPark = s.playing;
        LevelEditor_ToggleFlaggedItems(s.hide, ParkLevelRegion);
        EXPECT_EQ(state(0), s.pool) << int(s.playing) << " " << s.hide;
        EXPECT_EQ(state(1), floor);
    }
    // A new generation starts again from shown.
    LevelEditor_ToggleFlaggedItems(1, ParkLevelRegion);
    // The last value passed was 1. If it survived the new generation, the next call with 1 would
    // count as a repeat and the pool would stay shown.
    delete gen;
    gen = nullptr;
    Start(0, 1, false, true);
    ASSERT_TRUE(Place(kPoolFloor, 10, 10));
    ASSERT_NE(gen->GeneratePark(&ParkLevelRegion, true), nullptr);
    items = PSXRegions[ParkLevelRegion].pItems;
    LevelEditor_ToggleFlaggedItems(1, ParkLevelRegion);
    EXPECT_EQ(state(0), (std::pair<int, int>(-127, 129)));
    PlayingEditedPark = 0;
    LevelGen_ReleaseLevel(true);
}

// The module record: user function 2 releases the generated level; 3 on
// are absent.
TEST_F(LevelEditorTest, TheModuleRecordRunsTheEditorsFunctions)
{
    Start(0, 1, true, true);
    ASSERT_NE(gen->GeneratePark(&ParkLevelRegion, true), nullptr);
    ASSERT_GE(ParkLevelRegion, 0);
    reloc_mod hooks{};
    LevelEditor_RelocatableModuleInit(&hooks);
    ASSERT_NE(hooks.clear, nullptr);
    // The record starts zeroed, and its function slots are read after clear has run on it.
    hooks.clear(&hooks);
    for (int i = 0; i < 3; i++)
        EXPECT_NE(hooks.userFunctions[i], nullptr) << i;
    EXPECT_EQ(hooks.userFunctions[3], nullptr);
    EXPECT_EQ(hooks.userFunctions[2](0, 0), 0);
    EXPECT_EQ(ParkLevelRegion, -1);
}

} // namespace
