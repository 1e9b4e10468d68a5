// The normal form of a sum of 10^5 distinct terms (identifiers and products
// with numeric coefficients, a few constants, in scrambled order), of
// products with 10^4 factors (all distinct, and 10^3 bases in ten powers
// each), and sort of 10^6 integers. Reports operands per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "kernel_bench.h"
#include "arith/mca_number.h"
#include "arith/mca_pari.h"
#include "arith/mca_precision.h"
#include "main/msy_register.h"
#include "lang/mee_sort.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_flatten.h"
#include "lang/mfr_frame.h"
#include "lang/mgs_normal.h"
#include "lang/mid_ident.h"
#include "base/zel_env.h"
#include "store/mcm_compare.h"
#include "store/mmm_memory.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_code.h"
#include "store/mtr_constructors.h"

namespace {

// Inputs are built outside the timed loops from fixed seeds, and what is left after a round is
// checked by its operand count. Sums and products take the same path: constants are folded into
// one, that one is set aside, the other operands are sorted and combined, and the constant returns
// as the last operand. The sum keeps its constant in a local, while the product passes it through
// the global MGSV_const. The expected counts follow from the input builders, so the two must
// change together.
constexpr size_t kTerms = 100000;
constexpr size_t kFactors = 10000;
constexpr size_t kSortLength = 1000000;


void startKernel() { kxbench::startEvaluator(); }

MMMTheader* name(const char* prefix, size_t i) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%zu", prefix, i);
    return MTR_new_cat_ident(text);
}

// The operand cells go in without a copy and callers do not free them afterwards, so a cell that
// is used elsewhere must be copied before it is pushed.
MMMTheader* call(MMMTheader* op, const std::vector<MMMTheader*>& operands) {
    return MTR_build_cat_expr_array(op, operands.size(), operands.data());
}

// _plus of 10^5 distinct terms: every third x_i*c, the others x_i, and
// every thousandth position a constant.
MMMTheader* sumInput() {
    std::vector<MMMTheader*> ops;
    for (size_t i = 0; i < kTerms; ++i) {
        MMMTheader* x = name("x", i);
        if (i % 3 == 0) {
            // Coefficients run from 2 to 18, so no product has a coefficient of 0 or 1 that would
            // make it collapse.
            MMMTheader* c = MCA_new_int(static_cast<int32_t>(i % 17) + 2);
            ops.push_back(MTR_build_cat_expr(ID__mult, 2, x, c));
        } else {
            ops.push_back(x);
        }
        // Positions 0, 1000, ..., 99000 add 100 constants, so the sum starts with 100,100
        // operands.
        if (i % 1000 == 0) ops.push_back(MCA_new_int(static_cast<int32_t>(i)));
    }
    std::shuffle(ops.begin(), ops.end(), std::mt19937(7));
    return call(ID__plus, ops);
}

// _mult of 10^4 factors: distinct identifiers, or 10^3 bases each as
// b, b^2, ..., in a scrambled order.
MMMTheader* productInput(bool repeated) {
    std::vector<MMMTheader*> ops;
    for (size_t i = 0; i < kFactors; ++i) {
        if (!repeated) {
            ops.push_back(name("y", i));
            continue;
        }
        // Index 7, 1007, ..., 9007 all give z7, with exponents 1 to 10, so these ten factors can
        // merge into z7^55.
        MMMTheader* b = name("z", i % 1000);
        const int32_t e = static_cast<int32_t>(i / 1000) + 1;
        if (e == 1)
            ops.push_back(b);
        else
            ops.push_back(MTR_build_cat_expr(ID__power, 2, b, MCA_new_int(e)));
    }
    // A single constant other than 0 and 1, so it survives as one operand of the result.
    ops.push_back(MCA_new_int(3));
    std::shuffle(ops.begin(), ops.end(), std::mt19937(11));
    return call(ID__mult, ops);
}

// The steps of _plus on a copy of input; the number of operands left.
size_t normalSum(MMMTheader* input) {
    // The steps work through the address of this reference and may put another cell there; input
    // itself must stay unchanged, as the next round starts from it.
    MNST_ref cell(MMMcopy(input));
    size_t count = 0;
    MMMTheader* special = nullptr;
    const bool constant = MGS_combine_constants(cell.addr(), 1, 8, MGS_OP_PLUS, &count, &special);
    MMMfree(special);
    MNST_ref k;
    if (constant) {
        // The constant sits in the last operand slot. Its reference moves to k, and clearing the
        // slot leaves one owner.
        k.reset(*MMMgetPtrAdr(cell, count));
        *MMMgetPtrAdr(cell, count) = nullptr;
        // The sort must see only the summands: 100,001 operands become 100,000 here.
        --count;
    }
    MGS_sort_and_combine_summands(cell.addr(), &count, 15, 0, nullptr);
    // Combining may have lowered count, so the constant goes right behind the last summand left,
    // not back to its old slot.
    if (k) *MMMgetPtrAdr(cell, ++count) = k.release();
    // Slot 0 holds the operator, hence one more than the operands. The signature comes last, when
    // the cell has its final length and contents.
    MMMnewcounter(cell.addr(), count + 1);
    MSG_sig(cell);
    return count;
}

// The steps of _mult on a copy of input; the number of operands left.
size_t normalProduct(MMMTheader* input) {
    MNST_ref cell(MMMcopy(input));
    size_t count = 0;
    MMMTheader* special = nullptr;
    const bool constant = MGS_combine_constants(cell.addr(), 1, 8, MGS_OP_MULT, &count, &special);
    MMMfree(special);
    if (constant) {
        // The constant travels to the factor step in this global, which takes over the slot's
        // reference.
        MGSV_const = *MMMgetPtrAdr(cell, count);
        *MMMgetPtrAdr(cell, count) = nullptr;
        --count;
    }
    uint8_t sign = 0;
    MGS_sort_and_combine_factors(cell.addr(), &count, &sign, 16, 0, nullptr);
    // The global is tested, not the earlier flag, so what the factor step left there decides. It
    // is cleared once the operand is back in the cell, or the next round would find a stale
    // constant.
    if (MGSV_const) {
        *MMMgetPtrAdr(cell, ++count) = MGSV_const;
        MGSV_const = nullptr;
    }
    MMMnewcounter(cell.addr(), count + 1);
    MSG_sig(cell);
    return count;
}

void BM_NormalSum(benchmark::State& state) {
    startKernel();
    MNST_ref input(sumInput());
    const size_t operands = MMMcounter(input) - 1;
    for (auto _ : state) {
        const size_t left = normalSum(input);
        // The 100,000 x terms are distinct and cannot merge; the constants add up to 4,950,000,
        // which is not zero and stays as one operand.
        if (left != kTerms + 1) state.SkipWithError("terms lost");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * operands));
    state.SetLabel("items = operands of one sum");
}
BENCHMARK(BM_NormalSum)->Unit(benchmark::kMillisecond);

void BM_NormalProduct(benchmark::State& state) {
    startKernel();
    const bool repeated = state.range(0) != 0;
    MNST_ref input(productInput(repeated));
    const size_t operands = MMMcounter(input) - 1;
    const size_t expected = repeated ? 1000 + 1 : kFactors + 1;
    for (auto _ : state) {
        const size_t left = normalProduct(input);
        if (left != expected) state.SkipWithError("factors lost");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * operands));
    state.SetLabel(repeated ? "10^3 bases, ten powers each" : "distinct factors");
}
BENCHMARK(BM_NormalProduct)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// _plus of the 1771 terms of (x+y+z+1)^20 with x replaced by y+1: products
// of powers of y+1, y and z with integer coefficients, the powers shared
// between the terms (as substitution leaves them), in a scrambled order.
MMMTheader* sharedFactorSumInput() {
    MNST_ref y(MTR_new_cat_ident("y"));
    MNST_ref z(MTR_new_cat_ident("z"));
    MNST_ref one(MCA_new_int(1));
    MNST_ref y1(MTR_build_cat_expr(ID__plus, 2, MMMcopy(y), MMMcopy(one)));
    std::vector<MMMTheader*> powers[3];
    MMMTheader* bases[3] = {y1.get(), y.get(), z.get()};
    for (int b = 0; b < 3; ++b) {
        // The position in a row is the exponent: 0 is only a filler, since a factor with exponent
        // 0 is left out, and 1 is the base itself.
        powers[b].push_back(nullptr);
        powers[b].push_back(MMMcopy(bases[b]));
        for (int32_t e = 2; e <= 20; ++e)
            powers[b].push_back(
                MTR_build_cat_expr(ID__power, 2, MMMcopy(bases[b]), MCA_new_int(e)));
    }
    std::vector<MMMTheader*> ops;
    for (int i = 0; i <= 20; ++i)
        for (int j = 0; i + j <= 20; ++j)
            for (int k = 0; i + j + k <= 20; ++k) {
                std::vector<MMMTheader*> f;
                for (int b = 0; b < 3; ++b) {
                    const int e = b == 0 ? i : b == 1 ? j : k;
                    // Copies of the same power go into many terms, so the comparison meets the
                    // same pairs of sons again and again, which is what the memo saves.
                    if (e > 0) f.push_back(MMMcopy(powers[b][size_t(e)]));
                }
                // Only i = j = k = 0 gives no factor; leaving it out makes 1770 products of the
                // 1771 triples and leaves the sum without a constant.
                if (f.empty()) continue;
                // Not the binomial coefficient but a small stand-alone number from 3 (i = 1) to 62
                // (k = 20), so it is never 0 or 1.
                f.push_back(MCA_new_int(i + 2 * j + 3 * k + 2));
                ops.push_back(call(ID__mult, f));
            }
    for (auto& row : powers)
        for (MMMTheader* p : row) MMMfree(p);
    std::shuffle(ops.begin(), ops.end(), std::mt19937(5));
    return call(ID__plus, ops);
}

// Arg 1: son pairs remembered (the normal way); 0: walked every time.
void BM_NormalSumSharedFactors(benchmark::State& state) {
    startKernel();
    MNST_ref input(sharedFactorSumInput());
    const size_t operands = MMMcounter(input) - 1;
    // This switch is global, so it is set back after the loop; otherwise later sums in the same
    // process would run without the memo.
    MGSV_order_memo = state.range(0) != 0;
    for (auto _ : state) {
        const size_t left = normalSum(input);
        // The exponent triples all differ, so no two terms merge and the count must stay at 1770.
        if (left != operands) state.SkipWithError("terms lost");
    }
    MGSV_order_memo = true;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * operands));
    state.SetLabel(state.range(0) ? "1770 terms, memo" : "1770 terms, no memo");
}
BENCHMARK(BM_NormalSumSharedFactors)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_SortIntegers(benchmark::State& state) {
    startKernel();
    std::mt19937 rng(3);
    MNST_ref list(MTR_new_cat_stat_list(kSortLength));
    // The remainder stays below 2,000,000,000 and so fits a signed 32-bit integer. Values may
    // repeat, and sorting must keep the duplicates.
    for (size_t i = 0; i < kSortLength; ++i)
        *MMMgetPtrAdr(list, i) = MCA_new_int(static_cast<int32_t>(rng() % 2000000000u));
    MSG_sig(list);
    MNST_ref sortName(MTR_new_cat_ident("sort"));
    MNST_ref sortCall(MTR_new_cat_expr(sortName.get(), 1, list.get()));
    // The sort function is called directly with a hand-made exec and call, so looking up the name
    // and dispatching the call are not timed.
    MNST_ref exec(MTR_new_cat_exec(4));
    *MMMgetPtrAdr(exec, 0) = MTR_new_code(MTR_code_fn(MSY_eval_sort), 9900);
    *MMMgetPtrAdr(exec, 1) = MMMcopy(ZELV_CAT_NIL);
    *MMMgetPtrAdr(exec, 2) = MTR_new_cat_string("sort");
    *MMMgetPtrAdr(exec, 3) = MMMcopy(ZELV_CAT_NIL);
    MSG_sig(exec);
    for (auto _ : state) {
        MNST_ref sorted(MSY_eval_sort(sortCall, MEV_CTX_ARG, 0, exec));
        // A list has no operator slot, so its counter is the number of elements with nothing to
        // subtract.
        if (MMMcounter(sorted) != kSortLength) state.SkipWithError("elements lost");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSortLength));
    state.SetLabel("items = list elements");
}
BENCHMARK(BM_SortIntegers)->Unit(benchmark::kMillisecond);

}  // namespace
