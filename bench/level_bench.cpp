// One pass of the level loop (update, draw, flip) headless on level 0, at two
// screen sizes. The level's files, the skaters and the panel join the pass as
// the modules that load and draw them land.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "base/debug.h"
#include "bench_support.h"
#include "base/fileio.h"
#include "base/pad.h"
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
#include "platform/headless/headless_backend.h"
#include "platform/input_events.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "render/db.h"

namespace {

using bench::TempFolder;

// Presses cross for the loading screen and lets it go once the game has read
// it, so the level load's wait ends by itself.
class CrossTap : public plat::HeadlessBackend {
public:
    CrossTap() { plat::InstallBackend(*this); }
    ~CrossTap() override { plat::UninstallBackend(); }
    void PumpEvents() override
    {
        HeadlessBackend::PumpEvents();
        if (step_ == 0) {
            key(true);
            step_ = 1;
        } else if (step_ == 1 && Pad[0].Cross.IsDown) {
            key(false);
            step_ = 2;
        }
    }

private:
    static void key(bool down)
    {
        plat::InputEvent e;
        e.kind = plat::InputEvent::Kind::Key;
        e.key = plat::KEY_Space;
        e.down = down;
        plat::DeliverInputEvent(e);
    }
    int step_ = 0;
};

// The display up as start-up brings it, the game systems started and level 0
// launched as far as the level start.
struct Level {
    TempFolder folder;
    CrossTap input;
    Level(int width, int height)
    {
        plat::Display_ResetForTest();
        ScreenWidth = width;
        ScreenHeight = height;
        InitDirectDraw7(plat::CreateMainWindow("Corvel"));
        Direct3D_Init(true);
        D3DPOLY_Startup();
        D3DTEX_Init();
        InitDirectInput(nullptr, nullptr);
        Pad_ResetForTest();
        Init_Startup();
        Init_Reset(0, 16);
        GLevel = 0;
        Init_PreLevel();
        Game_LoadLevel();
        Main_LevelStart();
    }
    ~Level()
    {
        Init_Reset(0, 16);
        D3DTEX_ClearTextureList();
        D3D_ShutDown(true);
        Init_ReleaseGameBlock();
        // The pass never ended through the level loop: forget what it held in
        // the released block (the TAG arrow) before the next run starts one.
        Main_ResetForTest();
        plat::Display_ResetForTest();
    }
};

void BM_LevelPass(benchmark::State& state)
{
    Level level(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        SimVblank();
        Main_ReadPads();
        Main_Update();
        Db_BeginFrame();
        Main_Draw();
        Main_Flip();
    }
}
BENCHMARK(BM_LevelPass)->Args({640, 480})->Args({1024, 768})->Unit(benchmark::kMicrosecond);

} // namespace
