// Cost of the memory manager's linear free-list walks.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/debug.h"
#include "bench_support.h"
#include "base/mem.h"
#include "game/init.h"

namespace {

using bench::TempFolder;

struct GameHeaps {
    GameHeaps()
    {
        Init_TakeGameBlock();
        Init_SetupHeaps(16);
    }
    ~GameHeaps() { Init_ReleaseGameBlock(); }
    TempFolder folder; // made before the constructor body logs, gone after the heaps
};

// Leaves `blocks` live blocks in heap 1 with a hole after each, so the
// free-list walks have a list to cross.
void fragment(int blocks)
{
    std::vector<void*> keep;
    for (int i = 0; i < blocks; i++) {
        void* hole = Mem_New(64, BIGHEAP, 1, nullptr);
        keep.push_back(Mem_New(32, BIGHEAP, 1, nullptr));
        keep.push_back(hole);
    }
    for (size_t i = 1; i < keep.size(); i += 2)
        Mem_Delete(keep[i]);
}

// A heap-1 request and its free on a heap already holding `range(0)` live blocks
// with holes between them, so the walks have a list to cross.
void BM_MemNewDeleteBig(benchmark::State& state)
{
    GameHeaps heaps;
    fragment(int(state.range(0)));
    for (auto _ : state) {
        void* p = Mem_New(128, BIGHEAP, 1, nullptr);
        benchmark::DoNotOptimize(p);
        Mem_Delete(p);
    }
}
BENCHMARK(BM_MemNewDeleteBig)->Arg(0)->Arg(64)->Arg(1024);

// Small-heap requests walk the whole list to find the highest fit.
void BM_MemNewDeleteSmall(benchmark::State& state)
{
    GameHeaps heaps;
    fragment(int(state.range(0)));
    for (auto _ : state) {
        void* p = Mem_New(48, SMALLHEAP, 1, nullptr);
        benchmark::DoNotOptimize(p);
        Mem_Delete(p);
    }
}
BENCHMARK(BM_MemNewDeleteSmall)->Arg(0)->Arg(64)->Arg(1024);

} // namespace
