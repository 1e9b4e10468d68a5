// Set union, difference and intersection of a large set (range(0)
// elements) with a one-element set, both ways round; the one element lies
// inside the large set or outside it.
#include <benchmark/benchmark.h>

#include <cstring>

#include "store/mmm_memory.h"
#include "store/mse_set.h"
#include "store/msg_signature.h"
#include "kernel_bench.h"

namespace {

using kxbench::newInt;
using kxbench::startStore;

MMMTheader* mkSet(int32_t from, int32_t to) {
    MMMTheader* s = MSE_new_set();
    for (int32_t v = from; v < to; ++v) s = MSE_insert(s, newInt(v));
    return s;
}

template <MMMTheader* (*Op)(MMMTheader*, MMMTheader*), bool LargeFirst, bool Inside>
void BM_SetOp(benchmark::State& state) {
    startStore();
    const int32_t n = static_cast<int32_t>(state.range(0));
    MMMTheader* large = mkSet(0, n);
    const int32_t x = Inside ? n / 2 : n;
    MMMTheader* one = mkSet(x, x + 1);
    for (auto _ : state) {
        MMMTheader* r = LargeFirst ? Op(large, one) : Op(one, large);
        benchmark::DoNotOptimize(r);
        MMMfree(r);
    }
    MMMfree(large);
    MMMfree(one);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_SetOp, MSE_minus, true, true)->Arg(1000)->Arg(20000)->Arg(100000);
BENCHMARK_TEMPLATE(BM_SetOp, MSE_minus, false, true)->Arg(1000)->Arg(20000)->Arg(100000);
BENCHMARK_TEMPLATE(BM_SetOp, MSE_minus, false, false)->Arg(1000)->Arg(20000)->Arg(100000);
BENCHMARK_TEMPLATE(BM_SetOp, MSE_union, true, false)->Arg(1000)->Arg(20000)->Arg(100000);
BENCHMARK_TEMPLATE(BM_SetOp, MSE_intersect, false, true)->Arg(1000)->Arg(20000)->Arg(100000);
