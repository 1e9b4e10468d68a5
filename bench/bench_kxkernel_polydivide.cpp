// Division with remainder of distributed polynomials whose quotient is
// long and whose remainder stays short: (x^n - 1) / (x - 1), quotient and
// pseudo-quotient of n terms. The quotient is built once, so the cost grows
// with n, not with n^2.
#include <benchmark/benchmark.h>

#include "arith/mca_number.h"
#include "kernel_bench.h"
#include "poly/mpo_divide.h"
#include "poly/mpo_poly.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"

namespace {

// c1 x^e1 + c2 x^e2 over Expr in one indeterminate, e1 > e2.
MMMTheader* binomial(int32_t c1, int32_t e1, int32_t c2, int32_t e2) {
    MMMTheader* t = MPO_new_term_cell(2, 1);
    MPO_expos(t, 0, 1)[0] = e1;
    MPO_coeff(t, 0) = MCA_new_int(c1);
    MPO_expos(t, 1, 1)[0] = e2;
    MPO_coeff(t, 1) = MCA_new_int(c2);
    MSG_sig(t);
    return t;
}

struct Operands {
    MPOT_poly_type type;
    MNST_ref a, b;
};

// The operands for n, made once per size.
Operands& operands(int32_t n) {
    static Operands ops[2];
    static int32_t made[2] = {0, 0};
    const int slot = n > 5000 ? 1 : 0;
    Operands& o = ops[slot];
    if (made[slot] == n) return o;
    kxbench::startEvaluator();
    static bool init = false;
    if (!init) {
        MPO_init();
        init = true;
    }
    made[slot] = n;
    o.type.init_expr(1);
    o.a.reset(binomial(1, n, -1, 0));
    o.b.reset(binomial(1, 1, -1, 0));
    return o;
}

void BM_DivideQuotient(benchmark::State& state) {
    Operands& o = operands(int32_t(state.range(0)));
    for (auto _ : state) {
        MMMTheader* q = nullptr;
        MNST_ref r(MPO_divide_univar(o.a.get(), o.b.get(), &q, true, &o.type));
        MNST_ref hq(q);
        benchmark::DoNotOptimize(q);
    }
}
BENCHMARK(BM_DivideQuotient)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_PdivideQuotient(benchmark::State& state) {
    Operands& o = operands(int32_t(state.range(0)));
    for (auto _ : state) {
        MMMTheader* q = nullptr;
        long k = 0;
        MNST_ref r(MPO_pdivide_univar(o.a.get(), o.b.get(), &k, &q, true, &o.type));
        MNST_ref hq(q);
        benchmark::DoNotOptimize(q);
    }
}
BENCHMARK(BM_PdivideQuotient)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
