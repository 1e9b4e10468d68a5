// The interpreted loop for i from 1 to 10^5 do s := s + i end_for through
// the evaluator: a loop step, an identifier read, a sum of two machine
// integers and an assignment per step. Reports steps per second.
#include <benchmark/benchmark.h>

#include "kernel_bench.h"
#include "arith/mca_number.h"
#include "lang/mev_eval.h"
#include "lang/mid_ident.h"
#include "lang/mpa_parser.h"
#include "store/mns_ref.h"
#include "store/mtr_constructors.h"

namespace {

constexpr int64_t kSteps = 100000;

void BM_SumLoop(benchmark::State& state) {
    kxbench::startEvaluator();
    MNST_ref text(MTR_new_cat_string("s := 0: for i from 1 to 100000 do s := s + i end_for: s"));
    MNST_ref program(MPA_parse_string(text, 1));
    if (!program) {
        state.SkipWithError("syntax error");
        return;
    }
    for (auto _ : state) {
        MNST_ref r(MEV_eval(program, MEV_CTX_STMT, 0));
        int64_t s = 0;
        if (!r || !MCA_int64_of(r, &s) || s != kSteps * (kSteps + 1) / 2)
            state.SkipWithError("wrong sum");
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
    state.SetLabel("items = loop steps");
}
BENCHMARK(BM_SumLoop)->Unit(benchmark::kMillisecond);

}  // namespace
