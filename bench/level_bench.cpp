// One pass of the level loop (update, draw, flip) headless on level 0 of the
// end-to-end folder (its level, skater and panel files), at two screen sizes,
// on 1, 2, 4 and 8 raster workers.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "runtime/debug.h"
#include "bench_game.h"
#include "bench_support.h"
#include "base/fileio.h"
#include "pc/pad.h"
#include "game/game.h"
#include "game/init.h"
#include "game/main.h"
#include "pc/d3dinit.h"
#include "pc/d3dpoly.h"
#include "pc/d3dscreen.h"
#include "pc/d3dtex.h"
#include "pc/d3dtimer.h"
#include "pc/pcinput.h"
#include "platform/display.h"
#include "platform/platform.h"
#include "platform/raster_queue.h"
#include "platform/window.h"
#include "render/db.h"
#include "game/hud.h"
#include "world/skater/panel.h"
#include "support/crosstap.h"
#include "support/endtoend.h"

namespace {

using bench::TempFolder;

// The display up as start-up brings it, the game systems started and level 0
// launched as far as the level start.
struct Level {
    TempFolder folder;
    CrossTapBackend input;
    Level(int width, int height, int workers)
    {
        plat::SetRasterWorkers(workers);
        WriteEndToEndFolder(folder.path());
        bench::StartGame(width, height);
        GLevel = 0;
        Init_PreLevel();
        // Cross held and let go for the loading screen's wait.
        input.Arm();
        Game_LoadLevel();
        Main_LevelStart();
    }
    ~Level()
    {
        // The pass never ended through the level loop, whose end lets the
        // panel's fonts and sprites go.
        Panel_Uninit();
        bench::StopGame();
        // The pass never ended through the level loop: forget what it held in
        // the released block (the TAG arrow) before the next run starts one.
        Main_ResetForTest();
        plat::Display_ResetForTest();
        plat::SetRasterWorkers(0);
    }
};

void BM_LevelPass(benchmark::State& state)
{
    Level level(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    for (auto _ : state) {
        SimVblank();
        Main_ReadPads();
        Main_Update();
        Db_BeginFrame();
        Main_Draw();
        Main_Flip();
    }
}
BENCHMARK(BM_LevelPass)
    ->ArgNames({"width", "height", "workers"})
    ->ArgsProduct({{640}, {480}, {1, 2, 4, 8}})
    ->ArgsProduct({{1024}, {768}, {1, 2, 4, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
