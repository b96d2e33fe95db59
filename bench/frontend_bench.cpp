// One pass of a front-end screen (update, draw, flip) headless on the
// end-to-end folder's menu files, at two screen sizes: the main menu; later
// screens join it.
#include <benchmark/benchmark.h>

#include "base/fileio.h"
#include "bench_game.h"
#include "bench_support.h"
#include "game/front/mainmenu.h"
#include "game/init.h"
#include "pc/d3dinit.h"
#include "pc/d3dpoly.h"
#include "pc/d3dscreen.h"
#include "pc/d3dtex.h"
#include "pc/pad.h"
#include "pc/pcinput.h"
#include "platform/display.h"
#include "platform/window.h"
#include "render/db.h"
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

void BM_FrontEndPass(benchmark::State& state)
{
    FrontEnd front(int(state.range(0)), int(state.range(1)));
    auto* screen = new MainMenuScreen;
    for (auto _ : state) {
        Db_FlipClear();
        CalcPolyBufferEnd();
        Pad_Update();
        screen->update();
        screen->draw();
        D3D_BeginScene();
        Db_DisplayDraw();
        D3D_EndSceneAndFlip();
    }
    delete screen;
}
BENCHMARK(BM_FrontEndPass)->Args({640, 480})->Args({1024, 768})->Unit(benchmark::kMicrosecond);

} // namespace
