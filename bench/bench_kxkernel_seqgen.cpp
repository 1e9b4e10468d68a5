// The sequence operator through the evaluator: $ 1..1000000 (10^6
// integers), and [i] $ i = 1..100000 (a loop variable and a body per
// value). Reports values per second.
#include <benchmark/benchmark.h>

#include "kernel_bench.h"
#include "arith/mca_number.h"
#include "arith/mca_pari.h"
#include "main/msy_register.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mfr_frame.h"
#include "lang/mgs_normal.h"
#include "lang/mid_ident.h"
#include "base/zel_env.h"
#include "store/mcm_compare.h"
#include "store/mmm_memory.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"

namespace {

// Each benchmark builds one call to ID__seqgen before timing starts and evaluates that same cell
// in every iteration. The bounds come from range, and operands counts the values in the result, so
// a short or missing sequence is reported as an error. These constants serve as the upper bound,
// the expected count and the item total at once.
constexpr int32_t kIntegers = 1000000;
constexpr int32_t kLoopValues = 100000;


void startKernel() { kxbench::startEvaluator(); }

MMMTheader* range(int32_t a, int32_t b) {
    return MTR_build_cat_expr(ID__range, 2, MCA_new_int(a), MCA_new_int(b));
}

// The number of operands of a sequence (1 for any other value).
size_t operands(MMMTheader* x) {
    // The counter of a sequence includes one entry that is not an operand: 1000001 entries mean
    // 1000000 values.
    return MTR_is_expr(x, ID__exprseq) ? MMMcounter(x) - 1 : 1;
}

void BM_SequenceOfIntegers(benchmark::State& state) {
    startKernel();
    MNST_ref call(MTR_build_cat_expr(ID__seqgen, 1, range(1, kIntegers)));
    for (auto _ : state) {
        MNST_ref r(MEV_eval(call, MEV_CTX_STMT, 0));
        // The null test must come first, because operands inspects the cell.
        if (!r || operands(r) != static_cast<size_t>(kIntegers))
            state.SkipWithError("wrong sequence");
    }
    state.SetItemsProcessed(state.iterations() * kIntegers);
    state.SetLabel("items = integers");
}
BENCHMARK(BM_SequenceOfIntegers)->Unit(benchmark::kMillisecond);

void BM_LoopWithBody(benchmark::State& state) {
    startKernel();
    MNST_ref i(MTR_new_cat_ident("i"));
    MNST_ref f(MTR_new_cat_ident("f"));
    // The body is the call f(i), with f a plain identifier that is given no value here.
    MNST_ref body(MTR_build_cat_expr(f, 1, MMMcopy(i)));
    // Three operands select the form with body, variable and range, where the call above passes a
    // range alone.
    MNST_ref call(MTR_build_cat_expr(ID__seqgen, 3, MMMcopy(body), MMMcopy(i),
                                     range(1, kLoopValues)));
    for (auto _ : state) {
        MNST_ref r(MEV_eval(call, MEV_CTX_STMT, 0));
        if (!r || operands(r) != static_cast<size_t>(kLoopValues))
            state.SkipWithError("wrong sequence");
    }
    state.SetItemsProcessed(state.iterations() * kLoopValues);
    state.SetLabel("items = values");
}
BENCHMARK(BM_LoopWithBody)->Unit(benchmark::kMillisecond);

}  // namespace
