// subs on an expression of 10^5 nodes: f(g(x, 1), g(x, 2), ...) with
// 25000 operands of four cells each. Replacing the one operand g(x, 12500)
// (the rest shared), every x (every level changed and evaluated once), and
// nothing (no match, no copy). Reports nodes per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "kernel_bench.h"
#include "arith/mca_number.h"
#include "arith/mca_pari.h"
#include "lang/msu_subs.h"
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

// Each operand g(x, k) counts as four nodes: the call itself, g, x and the integer k. The outer
// call and f add two, so 4 * 25000 + 2 = 100002.
constexpr int32_t kOperands = 25000;
constexpr int64_t kNodes = 4 * static_cast<int64_t>(kOperands) + 2;


void startKernel() { kxbench::startEvaluator(); }

// The call gets its own reference to x through MMMcopy, so the caller's x stays usable for the
// next operand.
MMMTheader* operand(MMMTheader* g, MMMTheader* x, int32_t k) {
    return MTR_build_cat_expr(g, 2, MMMcopy(x), MCA_new_int(k));
}

// f(g(x, 1), ..., g(x, kOperands)).
MMMTheader* bigExpression() {
    MNST_ref f(MTR_new_cat_ident("f"));
    MNST_ref g(MTR_new_cat_ident("g"));
    MNST_ref x(MTR_new_cat_ident("x"));
    std::vector<MMMTheader*> ops;
    ops.reserve(kOperands);
    // The operands go straight to the array constructor and are not freed here; only the
    // references to f, g and x end with this function.
    for (int32_t k = 1; k <= kOperands; ++k) ops.push_back(operand(g, x, k));
    return MTR_build_cat_expr_array(f, ops.size(), ops.data());
}

// The source y is built once, outside the timed loop, and must survive each round unchanged.
// Callers start the kernel themselves as well, since they create identifiers for lhs and rhs
// before they get here.
void run(benchmark::State& state, MMMTheader* lhs, MMMTheader* rhs, uint16_t evalFlag,
         bool expectChange) {
    startKernel();
    MNST_ref y(bigExpression());
    for (auto _ : state) {
        // The flag goes in by address, so each round starts from a fresh copy of evalFlag.
        uint16_t flag = evalFlag;
        const int changed = MSU_eval_subs_intern(y, lhs, rhs, MEV_CTX_ARG, 0, &flag);
        // A nonzero answer means the new expression is waiting in the global MSUV_TMP. It is freed
        // and the global cleared before the next round; this release is part of the measured time.
        if (changed) {
            MMMfree(MSUV_TMP);
            MSUV_TMP = nullptr;
        }
        if ((changed != 0) != expectChange) state.SkipWithError("wrong answer");
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
    state.SetLabel("items = nodes");
}

void BM_SubsOneOperand(benchmark::State& state) {
    startKernel();
    MNST_ref g(MTR_new_cat_ident("g"));
    MNST_ref x(MTR_new_cat_ident("x"));
    // This is a second g(x, 12500), built apart from the one inside the expression, so the match
    // has to come from equal content and not from the same address.
    MNST_ref lhs(operand(g, x, kOperands / 2));
    MNST_ref rhs(MTR_new_cat_ident("y"));
    run(state, lhs, rhs, 0, true);
}
BENCHMARK(BM_SubsOneOperand)->Unit(benchmark::kMillisecond);

void BM_SubsEveryLeafEvaluated(benchmark::State& state) {
    startKernel();
    MNST_ref lhs(MTR_new_cat_ident("x"));
    MNST_ref rhs(MTR_new_cat_ident("y"));
    run(state, lhs, rhs, 0, true);
}
BENCHMARK(BM_SubsEveryLeafEvaluated)->Unit(benchmark::kMillisecond);

void BM_SubsEveryLeafUnsimplified(benchmark::State& state) {
    startKernel();
    MNST_ref lhs(MTR_new_cat_ident("x"));
    MNST_ref rhs(MTR_new_cat_ident("y"));
    // Flag 1 is the only difference from BM_SubsEveryLeafEvaluated, so the two timings can be
    // compared directly.
    run(state, lhs, rhs, 1, true);
}
BENCHMARK(BM_SubsEveryLeafUnsimplified)->Unit(benchmark::kMillisecond);

void BM_SubsNoMatch(benchmark::State& state) {
    startKernel();
    // The expression contains only f, g, x and integers, so z is never found and the expected
    // answer is 0.
    MNST_ref lhs(MTR_new_cat_ident("z"));
    MNST_ref rhs(MTR_new_cat_ident("y"));
    run(state, lhs, rhs, 0, false);
}
BENCHMARK(BM_SubsNoMatch)->Unit(benchmark::kMillisecond);

}  // namespace
