// Perspective transform cost per vertex on the co-processor.
#include <benchmark/benchmark.h>

#include "runtime/gte.h"

namespace {

// Loads a fixed rotation, translation and projection into the co-processor registers, then times
// transforms of one vertex (gte_rtps) or three (gte_rtpt). The registers are global, so each
// benchmark calls setUpView before its loop, which rewrites only the input vectors.
void setUpView()
{
    GTE_ResetRegisters();
    // Fixed point with 4096 as one: 3784 is about 0.924 and 1567 about 0.383.
    const int16_t rt[3][3] = {{3784, 0, -1567}, {-600, 3784, -1448}, {1448, 1567, 3500}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            _gte_reg_rotm.m[r][c] = rt[r][c];
    _gte_reg_tr = VECTOR{-120, 40, 900, 0};
    _gte_reg_screen = 320;
    _gte_reg_off = VECTOR{256, 120, 0, 0};
}

void BM_RotTransPers(benchmark::State& state)
{
    setUpView();
    int16_t i = 0;
    for (auto _ : state) {
        // The masks keep x in 0 to 1023 and z in 300 to 555, even once i wraps negative.
        _gte_reg_v0 = SVECTOR{static_cast<int16_t>(i & 1023), -200, static_cast<int16_t>(300 + (i & 255)), 0};
        gte_rtps();
        benchmark::DoNotOptimize(_gte_reg_sxy2);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RotTransPers);

void BM_RotTransPers3(benchmark::State& state)
{
    setUpView();
    int16_t i = 0;
    for (auto _ : state) {
        _gte_reg_v0 = SVECTOR{static_cast<int16_t>(i & 1023), -200, 300, 0};
        _gte_reg_v1 = SVECTOR{-500, static_cast<int16_t>(i & 511), 700, 0};
        _gte_reg_v2 = SVECTOR{40, 90, static_cast<int16_t>(-100 + (i & 2047)), 0};
        gte_rtpt();
        benchmark::DoNotOptimize(_gte_reg_sxy0);
        benchmark::DoNotOptimize(_gte_reg_sxy2);
        ++i;
    }
    state.SetItemsProcessed(3 * state.iterations()); // vertices
}
BENCHMARK(BM_RotTransPers3);

} // namespace
