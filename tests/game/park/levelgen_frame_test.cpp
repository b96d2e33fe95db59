// A small generated park drawn through the model renderer, as the editor
// shows it and as it is played; the frames were looked at before their
// hashes were fixed.
#include <gtest/gtest.h>

#include <string>

#include "game/park/editorpieces2.h"
#include "game/park/leveleditor.h"
#include "game/park/levelgen.h"
#include "support/model_env.h"
#include "support/parktheme.h"

namespace {

class ParkFrameTest : public ::testing::Test, public ModelEnv {
protected:
    void SetUp() override
    {
        Start(320, 240, false);
        LevelEditor_AllocMap();
        EditorPieces_SetTheme(0);
        fixture::WriteParkTheme(dir, 1, 0);
    }
    void TearDown() override
    {
        delete gen;
        LevelGen_ReleaseLevel(true);
        Stop();
    }
    // A 16 by 16 park with a few pieces, generated for the editor or for play.
    void Build(bool forPlay)
    {
        gen = new CLevelGen(forPlay);
        GenerateThemeNumber = -1;
        gen->SetThemeAndSize(0, 0, true);
        ASSERT_TRUE(gen->ThemeLoaded());
        ASSERT_TRUE(gen->PlacePiece(4, 9, 0, 0, 6));    // a 2x2 quarter pipe
        ASSERT_TRUE(gen->PlacePiece(6, 9, 0, 0, 110));  // a box beside it
        ASSERT_TRUE(gen->PlacePiece(9, 8, 0, 0, 88));   // a 2x2 riser two levels tall
        ASSERT_TRUE(gen->PlacePiece(9, 8, 2, 1, 116));  // a 2x1 piece on it, turned
        ASSERT_TRUE(gen->PlacePiece(12, 11, 0, 0, 93)); // a tall single riser
        // A gap from the box to the tall riser.
        const int entry = gen->AddGapEnd(6, 0, 9, -1);
        ASSERT_EQ(gen->AddGapEnd(12, 0, 11, entry), entry);
        ASSERT_NE(gen->GeneratePark(&ParkLevelRegion, false), nullptr);
    }
    CLevelGen* gen = nullptr;
};

TEST_F(ParkFrameTest, GoldenFramesOfASmallParkInTheEditorAndForPlay)
{
    struct Shot {
        const char* name;
        bool forPlay;
        uint32_t hash;
    };
    const Shot shots[] = {
        {"park_editor", false, 4005203899u},
        {"park_play", true, 589588954u},
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.name);
        Build(shot.forPlay);
        GameVblanks.store(37);
        M3d_RenderTime = M3d_PrevRenderTime = 0;
        // The editor shows the curtains of the gap on the box under its
        // cursor; they are drawn after the park, from their own items.
        if (!shot.forPlay)
            gen->HighlightGapPieces(gen->OutModelMap[9][6].Level[0]);
        LookFrom(200, -1300, -2400, -200, -450);
        DrawFrame(EnviroItemList, gen->FirstGapItem);
        Dump(shot.name);
        // Probes: the corner beyond the park is the clear colour, the park's
        // grey floor fills the middle, and only the editor shows the curtain's
        // red.
        EXPECT_EQ(Shown(5, 5), 0);
        const uint16_t floor = Shown(160, 160);
        EXPECT_NE(floor, 0);
        EXPECT_EQ(floor >> 11, (floor >> 6) & 31); // grey: red and green alike
        int red = 0;
        for (int y = 0; y < 120; y++)
            for (int x = 100; x < 220; x++) {
                const uint16_t p = Shown(x, y);
                red += (p >> 11) > 16 && ((p >> 5) & 63) < 16;
            }
        EXPECT_EQ(red > 0, !shot.forPlay) << red;
        EXPECT_EQ(FrameHash(), shot.hash);
        delete gen;
        gen = nullptr;
        LevelGen_ReleaseLevel(true);
    }
}

} // namespace
