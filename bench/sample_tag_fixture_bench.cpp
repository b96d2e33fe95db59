// One pass of the level loop (update, draw, flip) headless in the sample's
// TAG game, with the two skaters kept within reach of each other once the
// chase runs: the tags, the bails and the role messages they bring are all
// in the measured passes. Counters: the messages alive on average and the
// tags per measured pass.
#include <benchmark/benchmark.h>

#include "bench_game.h"
#include "bench_support.h"
#include "game/career.h"
#include "game/game.h"
#include "game/hud.h"
#include "game/init.h"
#include "game/main.h"
#include "game/player.h"
#include "game/tag.h"
#include "pc/d3dtimer.h"
#include "platform/display.h"
#include "platform/raster_queue.h"
#include "render/db.h"
#include "render/message.h"
#include "runtime/globals.h"
#include "world/services.h"
#include "world/skater/pelko.h"
#include "support/crosstap.h"
#include "support/sample.h"
#include "support/tag_game.h"

namespace {

using bench::TempFolder;

// Whole units between the skaters: within the least reach of a tag (150).
constexpr int kBeside = 60;
// Passes run once the chase has started before measuring, so the role
// messages have come to as many as the tags keep alive.
constexpr int kSettlePasses = 300;

void Pass()
{
    SimVblank();
    Main_ReadPads();
    Main_Update();
    if (Tag_Running())
        gTag.Runner->mPos = gTag.It->mPos + CVector(kBeside * 4096, 0, 0);
    Db_BeginFrame();
    Main_Draw();
    Main_Flip();
}

int MessagesAlive()
{
    int n = 0;
    for (const Message* m = pMessageList; m != nullptr; m = m->pNext)
        n++;
    return n;
}

// The sample folder's level 0 launched as a two-player TAG game, run through
// the ten-second start and a while of the chase.
struct SampleTag {
    TempFolder folder;
    CrossTapBackend input;
    SampleTag(int width, int height)
    {
        plat::SetRasterWorkers(1);
        fixture::WriteSampleFolder(folder.path());
        bench::StartGame(width, height);
        fixture::ChooseTagGame(0, 1);
        Init_PreLevel();
        input.Arm();
        Game_LoadLevel();
        Main_LevelStart();
        while (!Tag_Running())
            Pass();
        for (int i = 0; i < kSettlePasses; i++)
            Pass();
    }
    ~SampleTag()
    {
        Panel_Uninit();
        bench::StopGame();
        World_InstallServices(SWorldServices{});
        Main_ResetForTest();
        plat::Display_ResetForTest();
        plat::SetRasterWorkers(0);
    }
};

void BM_SampleTagPass(benchmark::State& state)
{
    SampleTag game(int(state.range(0)), int(state.range(1)));
    long alive = 0, tags = 0;
    for (auto _ : state) {
        const CPelko* it = gTag.It;
        Pass();
        tags += gTag.It != it;
        alive += MessagesAlive();
    }
    state.counters["messages"] = benchmark::Counter(double(alive), benchmark::Counter::kAvgIterations);
    state.counters["tags"] = benchmark::Counter(double(tags), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SampleTagPass)
    ->ArgNames({"width", "height"})
    ->Args({640, 480})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
