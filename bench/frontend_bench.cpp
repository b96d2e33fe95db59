// One pass of a front-end screen (update, draw, flip) headless on the
// end-to-end folder's menu files, at two screen sizes: the main menu (0),
// the skater select with its 3D preview (1), the level select with its
// globe turning (2) and the options menu (3); later screens join them.
#include <benchmark/benchmark.h>

#include "base/fileio.h"
#include "bench_game.h"
#include "bench_support.h"
#include "game/front/levelsel.h"
#include "game/front/mainmenu.h"
#include "game/front/options.h"
#include "game/front/playsel.h"
#include "game/init.h"
#include "pc/d3dinit.h"
#include "pc/d3dpoly.h"
#include "pc/d3dscreen.h"
#include "pc/d3dtex.h"
#include "pc/pad.h"
#include "pc/pcinput.h"
#include "render/font.h"
#include "platform/display.h"
#include "platform/window.h"
#include "render/db.h"
#include "render/font.h"
#include "runtime/globals.h"
#include "world/spooler.h"
#include "support/endtoend.h"

namespace {

using bench::TempFolder;

// The display up as start-up brings it, the game systems started and the
// display buffers made as the shell makes them.
struct FrontEnd {
    TempFolder folder;
    FrontEnd(int width, int height)
    {
        WriteEndToEndFolder(folder.path());
        bench::StartGame(width, height);
        Db_Init(40000, 1);
    }
    ~FrontEnd()
    {
        bench::StopGame();
        plat::Display_ResetForTest();
    }
};

template <class Screen, class Draw>
void Pass(Screen& screen, Draw draw)
{
    Db_FlipClear();
    CalcPolyBufferEnd();
    Pad_Update();
    screen.update();
    draw(screen);
    D3D_BeginScene();
    Db_DisplayDraw();
    D3D_EndSceneAndFlip();
}

// The level select once its pictures have arrived, the globe always turning:
// a new level is asked for whenever it has come to rest.
void LevelSelPass(benchmark::State& state)
{
    const char* fonts[] = {"r7font1.fnt", "r7font2.fnt"};
    for (const char* name : fonts)
        FontManager::LoadFont(name);
    LevelSel_CurrentLevel = 0;
    auto* screen = new LevelSelectScreen;
    const auto draw = [](LevelSelectScreen& s) { s.drawScreen(); };
    for (int i = 0; i < 60; i++)
        Pass(*screen, draw);
    if (!pSpoolManager->IsDone())
        state.SkipWithError("the level select's pictures did not arrive");
    for (auto _ : state) {
        if (screen->mpGlobe->mAngle == screen->mpGlobe->mTargetAngle)
            screen->changeLevel(1);
        Pass(*screen, draw);
    }
    delete screen;
    for (const char* name : fonts)
        FontManager::UnloadFont(name);
}

void BM_FrontEndPass(benchmark::State& state)
{
    FrontEnd front(int(state.range(0)), int(state.range(1)));
    if (state.range(2) == 0) {
        auto* screen = new MainMenuScreen;
        for (auto _ : state)
            Pass(*screen, [](MainMenuScreen& s) { s.draw(); });
        delete screen;
        return;
    }
    if (state.range(2) == 3) {
        // The options menu loads the fonts its screen copies.
        for (const char* font : {"mainf.fnt", "r7font2.fnt", "r7tricks.fnt"})
            FontManager::LoadFont(font);
        auto* screen = new OptionsScreen;
        for (auto _ : state)
            Pass(*screen, [](OptionsScreen& s) { s.draw(0, 0); });
        delete screen;
        for (const char* font : {"mainf.fnt", "r7font2.fnt", "r7tricks.fnt"})
            FontManager::UnloadFont(font);
        return;
    }
    SpoolManager_Create();
    if (state.range(2) == 2) {
        LevelSelPass(state);
        SpoolManager_Delete();
        return;
    }
    // The skater select: the preview's model arrives in the first passes.
    auto* screen = new PlaySelScreen(GAME_SINGLE);
    for (int i = 0; i < 60; i++)
        Pass(*screen, [](PlaySelScreen& s) { s.drawScreen(); });
    if (!screen->mpChooser->mSpool.IsModelReady(0))
        state.SkipWithError("the preview's model did not arrive");
    for (auto _ : state)
        Pass(*screen, [](PlaySelScreen& s) { s.drawScreen(); });
    delete screen;
    SpoolManager_Delete();
}
BENCHMARK(BM_FrontEndPass)
    ->Args({640, 480, 0})
    ->Args({1024, 768, 0})
    ->Args({640, 480, 1})
    ->Args({1024, 768, 1})
    ->Args({640, 480, 2})
    ->Args({1024, 768, 2})
    ->Args({640, 480, 3})
    ->Args({1024, 768, 3})
    ->Unit(benchmark::kMicrosecond);

} // namespace
