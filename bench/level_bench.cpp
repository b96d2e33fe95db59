// One pass of the level loop (update, draw, flip) headless on level 0 of the
// end-to-end folder (its level, skater and panel files), at two screen sizes,
// on 1, 2, 4 and 8 raster workers; and the load of a well-made level file with
// textures whose palettes move their key colour.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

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
#include "support/psxfile.h"
#include "world/spool.h"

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

// 20,000 faces in 400 models, 48 textures of 64 x 64 at 256 colours and 16 at
// 16 colours, every palette with its key colour away from index 0.
fixture::PsxFile TexturedLevel()
{
    fixture::PsxFile f = fixture::RenderBenchLevel(20000);
    std::vector<std::uint16_t> c256(256, 0x0421), c16(16, 0x0421);
    c256[5] = 0x7C1F;
    c16[5] = 0x7C1F;
    f.palettes256.push_back(fixture::PaletteRecord(0xB256, c256));
    f.palettes16.push_back(fixture::PaletteRecord(0xB016, c16));
    for (int t = 0; t < 64; t++) {
        fixture::TextureRecordLayout r;
        r.colours = t < 48 ? 256 : 16;
        r.paletteChecksum = t < 48 ? 0xB256 : 0xB016;
        r.index = std::uint32_t(f.textureChecksums.size());
        r.width = r.height = 64;
        r.pixels.resize(64 * 64);
        for (size_t k = 0; k < r.pixels.size(); k++)
            r.pixels[k] = std::uint8_t((k * 7 + size_t(t)) % size_t(r.colours));
        f.textureChecksums.push_back(0xE000u + std::uint32_t(t));
        f.textures.push_back(r);
    }
    return f;
}

void BM_LevelFileLoad(benchmark::State& state)
{
    TempFolder folder;
    std::filesystem::create_directories("data");
    const fixture::Bytes bytes = fixture::BuildPsx(TexturedLevel()).bytes;
    if (FILE* out = std::fopen("data/bench.psx", "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    bench::StartGame(640, 480);
    for (auto _ : state) {
        const int region = Spool_PSX("bench", 0, 0, 1);
        SpoolSync();
        if (region < 0 || PSXRegions[region].State != 1) {
            state.SkipWithError("the level file did not load");
            break;
        }
        Spool_ClearAll();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    bench::StopGame();
    plat::Display_ResetForTest();
}
BENCHMARK(BM_LevelFileLoad)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
