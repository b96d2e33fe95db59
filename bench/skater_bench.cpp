// One frame step of a skater (CPelko::AI) on the fixture floor: standing,
// rolling, flying, flying through a kick trick's script, wallriding along a
// wall and grinding a rail. Each runs the frame around the
// state's step: the ground probe, the riding step itself, the wall and
// alignment tests, the collision move and the trigger pass. And the rail
// search of a skater holding Triangle over a level of 180 rails. And one
// frame of the replay stream, recorded or played back. Built with
// the tests, whose fixture writers make the level.
#include <benchmark/benchmark.h>

#include "base/fileio.h"
#include "pc/pad.h"
#include "world/objects/ob.h"
#include "world/objects/trig.h"
#include "render/pal.h"
#include "world/skater/pelko.h"
#include "world/skater/rail.h"
#include "support/trigfile.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/skater_env.h"
#include "support/tempdir.h"
#include "support/trickfile.h"
#include "world/skater/trick.h"
#include "world/skater/trickscript.h"
#include "world/spool.h"
#include "game/replay.h"
#include "runtime/globals.h"
#include "runtime/matrix.h"

namespace {

enum { STANDING, ROLLING, FLYING, KICKING, WALLRIDING, GRINDING };

// A wallridable wall along z = 300, facing -z, 200 units high.
fixture::PsxModel RideWall()
{
    fixture::ColFace f;
    f.c[0] = {-400, -200, 300, 0};
    f.c[1] = {400, -200, 300, 0};
    f.c[2] = {-400, 0, 300, 0};
    f.c[3] = {400, 0, 300, 0};
    f.n = {0, 0, -4096, 0};
    f.usage = 0x100;
    return fixture::CollisionModel({f});
}

// Puts the skater back where every frame of the case starts.
void Place(CPelko* p, int what)
{
    constexpr int U = 4096;
    p->mVel = CVector();
    p->mMatrix = MATRIX{};
    p->mMatrix.m[0][0] = p->mMatrix.m[1][1] = p->mMatrix.m[2][2] = -4096;
    p->mNormal = CSVector(0, -4096, 0);
    p->mSmoothUp = CVector(0, -4096, 0);
    p->mPhysicsState = PHYSICS_ON_GROUND;
    CVector at(20 * U, -30 * U, -10 * U);
    switch (what) {
    case ROLLING: p->mVel.Set(0, 0, 20 * U); break;
    case FLYING:
    case KICKING:
        at.vy = -200 * U;
        p->mVel.Set(0, -4 * U, 20 * U);
        p->mPhysicsState = PHYSICS_IN_AIR;
        break;
    case WALLRIDING:
        // Up is the wall's normal, travel along +x.
        at.Set(0, -100 * U, 270 * U);
        p->mMatrix = MATRIX{};
        p->mMatrix.m[2][1] = -4096; // up (0, 0, -1)
        p->mMatrix.m[0][2] = -4096; // forward (-1, 0, 0)
        p->mMatrix.m[1][0] = -4096; // right (0, -1, 0)
        p->mNormal = CSVector(0, 0, -4096);
        p->mSmoothUp = CVector(0, 0, -4096);
        p->mVel.Set(20 * U, 0, 0);
        p->mPhysicsState = PHYSICS_IN_WALLRIDE;
        break;
    case GRINDING:
        // 25 units over the middle of the rail from (-300, -50, -10) to
        // (300, -50, -10), travelling along +x.
        at.Set(0, -75 * U, -10 * U);
        p->mVel.Set(20 * U, 0, 0);
        p->mPhysicsState = PHYSICS_ON_RAIL;
        p->mGrinding = 1;
        p->mGrindRail = 1;
        p->mCurrentRailSegemnt = 1;
        p->mRailFacing = 1;
        p->mGrindBalance = 0;
        p->mGrindBalanceSpeed = 0;
        break;
    default: break;
    }
    p->MatrixToVectors();
    p->mPos = p->mOldPos = p->mSafePos = at;
    p->mGrindStartPos = p->mRailTweakPos = at;
}

// Loads the floor level (with `extra` models) and `triggers`, builds the
// rails, and hands `run` a skater on the first pad; clears it all after.
template <typename Run>
void OnFloorLevel(benchmark::State& state, const fixture::TrigFile& triggers,
                  const std::vector<fixture::PsxModel>& extra, Run run)
{
    TempDir dir;
    ResetScope reset;
    {
        GameHeapScope heap{dir};
        StartTestLog();
        FileIO_Init();
        Pal_Init();
        Spool_Init();
        dir.write("data/level.trg", triggers.bytes());
        if (LoadSkaterLevel(dir, "floor", SkaterFloorLevel(extra)) < 0) {
            state.SkipWithError("the fixture level did not load");
        } else {
            Trig_LoadFile("level");
            Rail_Build();
            CPelko* skater = new CPelko();
            skater->mpPad = &Pad[0];
            run(skater);
            delete skater;
            MechList = nullptr;
            Rail_Cleanup();
            Trig_UnloadFile();
        }
        Spool_ClearAll();
        Spool_FreeSequencerList();
        Pal_Cleanup();
    }
}

void BM_SkaterFrame(benchmark::State& state)
{
    fixture::TrigFile rail;
    rail.addRestart("start");
    rail.addRail({2}, {-300, -50, -10});
    rail.addRail({}, {300, -50, -10});
    OnFloorLevel(state, rail, {RideWall()}, [&](CPelko* skater) {
        const int what = int(state.range(0));
        // The case must stay in its state through its frame.
        const EPhysicsState keep[] = {PHYSICS_ON_GROUND, PHYSICS_ON_GROUND,   PHYSICS_IN_AIR,
                                      PHYSICS_IN_AIR,    PHYSICS_IN_WALLRIDE, PHYSICS_ON_RAIL};
        // A kick trick's script: its animation started, it waits for the end.
        fixture::TrickFile tricks;
        tricks.scripts(fixture::TrickAsm()
                           .label("kick")
                           .op(TRICK_SET_NAME, {std::string("Kickflip")})
                           .op(TRICK_SET_SCORE, {fixture::kFixtureKickPoints})
                           .op(TRICK_ANIM, {fixture::kFixtureKickAnim})
                           .op(TRICK_PLAY_FORWARDS)
                           .op(TRICK_WAIT_FRAME, {kTrickFrameRangeEnd})
                           .op(TRICK_EXIT));
        fixture::Bytes image = tricks.bytes();
        Trick_SetFileForTest(image.data(), int(image.size()));
        const char* kick = GTricks + tricks.layout().labels.at("kick");
        auto start = [&] {
            Place(skater, what);
            if (what == KICKING)
                skater->BeginTrick(kick);
        };
        start();
        skater->AI();
        if (skater->mPhysicsState != keep[what])
            state.SkipWithError("the skater left the case's state");
        for (auto _ : state) {
            start();
            skater->AI();
            benchmark::DoNotOptimize(skater->mPos);
        }
        Trick_ResetForTest();
    });
}
BENCHMARK(BM_SkaterFrame)
    ->ArgName("standing_rolling_flying_kicking_wallriding_grinding")
    ->Arg(STANDING)
    ->Arg(ROLLING)
    ->Arg(FLYING)
    ->Arg(KICKING)
    ->Arg(WALLRIDING)
    ->Arg(GRINDING)
    ->Unit(benchmark::kMicrosecond);

// One frame of a rolling, steering skater recorded into its replay stream,
// or played back from it (the matrix rebuilt, the path's collisions run).
void BM_ReplayFrame(benchmark::State& state)
{
    fixture::TrigFile none;
    none.addRestart("start");
    OnFloorLevel(state, none, {}, [&](CPelko* skater) {
        constexpr int U = 4096;
        GNumberOfPlayers = 1;
        Replay_Init();
        const auto roll = [&](int i) {
            skater->mPos = CVector((i % 600) * U, -30 * U, (i % 37) * U);
            skater->mPhysicsState = (i / 50) % 2 ? PHYSICS_IN_AIR : PHYSICS_ON_GROUND;
            skater->mFrame = int16_t(i % 40);
            skater->mMatrix = MATRIX{};
            RotMatrixY((i * 17) & 4095, &skater->mMatrix);
        };
        Replay_Start(skater, 1, 1, 0x7FFFFFFF);
        for (int i = 0; ReplayStates[0].VMode == 1; i++) {
            roll(i);
            Replay_RecordFrame(skater);
        }
        const bool record = state.range(0) == 0;
        int i = 0;
        Replay_Start(skater, record ? 1 : 2, 1, 0x7FFFFFFF);
        for (auto _ : state) {
            if (record) {
                roll(i++);
                Replay_RecordFrame(skater);
            } else if (!Replay_PlayFrame(skater, 1)) {
                state.SkipWithError("the stream ran out");
                break;
            }
            if (ReplayStates[0].VMode == 0 || ReplayStates[0].WordPos + 64 >= kReplayStreamBytes) {
                state.PauseTiming();
                Replay_Start(skater, record ? 1 : 2, 1, 0x7FFFFFFF);
                state.ResumeTiming();
            }
            benchmark::DoNotOptimize(skater->mPos);
        }
        Replay_Free();
    });
}
BENCHMARK(BM_ReplayFrame)->ArgName("recording_playing")->Arg(0)->Arg(1);

// 180 rails of 10 segments (1980 nodes: as many as the rail node table
// holds), in a grid over the floor 50 units up; the skater moves along one of
// them near the middle with Triangle held.
void BM_RailSearch(benchmark::State& state)
{
    constexpr int U = 4096;
    fixture::TrigFile f;
    f.addRestart("start");
    for (int r = 0; r < 180; r++) {
        const int x0 = -350 + (r % 10) * 70, z = -380 + (r / 10) * 40;
        for (int n = 0; n <= 10; n++) {
            const int node = f.nodeCount();
            f.addRail(n < 10 ? std::vector<uint16_t>{uint16_t(node + 1)} : std::vector<uint16_t>{},
                      {x0 + n * 6, -50, z});
        }
    }
    OnFloorLevel(state, f, {}, [&](CPelko* skater) {
        skater->mButtonState[12] = 1;
        skater->mPhysicsState = PHYSICS_IN_AIR;
        skater->mForward = CVector(-4096, 0, 0);
        const CVector from(10 * U, -55 * U, -2 * U - 20 * U), to(16 * U, -55 * U, 2 * U - 20 * U);
        for (auto _ : state) {
            skater->mOldPos = from;
            skater->mPos = to;
            skater->mVel = to - from;
            skater->mGrindFound = 0;
            Rail_Grind(skater);
            benchmark::DoNotOptimize(skater->mGrindCost);
        }
        if (!skater->mGrindFound)
            state.SkipWithError("no rail found");
    });
}
BENCHMARK(BM_RailSearch)->Unit(benchmark::kMicrosecond);

} // namespace
