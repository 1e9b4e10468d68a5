// _union of range(0) two-element sets {i, i + 1} through the built-in: the
// result grows by one element per set. Reports sets per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "kernel_bench.h"
#include "lang/mee_ops.h"
#include "lang/mev_eval.h"
#include "store/mam_assoc.h"
#include "store/mmm_memory.h"
#include "store/mns_ref.h"
#include "store/mse_set.h"
#include "store/mtr_constructors.h"

namespace {

void BM_UnionOfManySets(benchmark::State& state) {
    kxbench::startEvaluator();
    const int32_t n = static_cast<int32_t>(state.range(0));
    std::vector<MMMTheader*> ops;
    for (int32_t i = 0; i < n; ++i) {
        MMMTheader* s = MSE_new_set();
        s = MSE_insert(s, kxbench::newInt(i));
        s = MSE_insert(s, kxbench::newInt(i + 1));
        ops.push_back(s);
    }
    MNST_ref call(MTR_build_cat_expr_array(ID__union, ops.size(), ops.data()));
    for (auto _ : state) {
        MNST_ref r(MEE_eval_union(call, MEV_CTX_ARG, MEV_FLAG_AS_IS, nullptr));
        if (MAM_count(*MMMgetPtrAdr(r, 0)) != n + 1) state.SkipWithError("wrong union");
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_UnionOfManySets)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
