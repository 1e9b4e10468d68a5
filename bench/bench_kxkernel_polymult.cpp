// Products of distributed polynomials with integer coefficients: the
// machine-integer product (packed exponents, 128-bit accumulators) next to
// the term-by-term product through the ring's operations, on Fateman's
// f * (f + 1) with f = (1 + x + y + z)^k.
#include <benchmark/benchmark.h>

#include "arith/mca_number.h"
#include "kernel_bench.h"
#include "poly/mpo_poly.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"

namespace {

// Both benchmarks multiply the same operands and differ only in the call they time, MPO_dist_mult
// or MPO_dist_mult_terms. The operands come from fateman, which builds them from term lists on
// first use and keeps them in a static table indexed by k. The type record is stored beside the
// polynomials because every construction and product call takes a pointer to it.
struct Poly {
    MPOT_poly_type type;
    MNST_ref f, g;  // f and f + 1
};

// [coefficient, [exponents]]
MMMTheader* term(int32_t c, std::initializer_list<int32_t> e) {
    MMMTheader* ex = MTR_new_cat_stat_list(e.size());
    size_t i = 0;
    for (int32_t v : e) *MMMgetPtrAdr(ex, i++) = MCA_new_int(v);
    MSG_sig(ex);
    MMMTheader* p = MTR_new_cat_stat_list(2);
    *MMMgetPtrAdr(p, 0) = MCA_new_int(c);
    *MMMgetPtrAdr(p, 1) = ex;
    MSG_sig(p);
    return p;
}

// k indexes the table unchecked, so it must lie in 0..31.
Poly& fateman(int k) {
    static Poly polys[32];
    static bool made[32] = {};
    Poly& p = polys[k];
    if (made[k]) return p;
    kxbench::startEvaluator();
    static bool init = false;
    if (!init) {
        MPO_init();
        init = true;
    }
    made[k] = true;
    p.type.init_expr(3);
    // The four terms are 1, x, y and z. Their k-th power has (k+1)(k+2)(k+3)/6 terms: 165 for k =
    // 8 and 1771 for k = 20.
    MNST_ref l(MTR_new_cat_stat_list(4));
    *MMMgetPtrAdr(l.get(), 0) = term(1, {0, 0, 0});
    *MMMgetPtrAdr(l.get(), 1) = term(1, {1, 0, 0});
    *MMMgetPtrAdr(l.get(), 2) = term(1, {0, 1, 0});
    *MMMgetPtrAdr(l.get(), 3) = term(1, {0, 0, 1});
    MSG_sig(l.get());
    MNST_ref base(MPO_list2poly(l.get(), 0, 4, &p.type));
    p.f.reset(MPO_dist_power(base.get(), k, &p.type));
    MNST_ref one(MTR_new_cat_stat_list(1));
    *MMMgetPtrAdr(one.get(), 0) = term(1, {0, 0, 0});
    MSG_sig(one.get());
    MNST_ref c(MPO_list2poly(one.get(), 0, 1, &p.type));
    // Adding 1 only raises the constant coefficient from 1 to 2, so g has as many terms as f and k
    // = 8 means 165 * 165 = 27225 term pairs.
    p.g.reset(MPO_dist_plus(p.f.get(), c.get(), &p.type));
    return p;
}

void BM_FatemanInts(benchmark::State& state) {
    Poly& p = fateman(int(state.range(0)));
    for (auto _ : state) {
        MNST_ref r(MPO_dist_mult(p.f.get(), p.g.get(), &p.type));
        benchmark::DoNotOptimize(r.get());
    }
}
BENCHMARK(BM_FatemanInts)->Arg(8)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_FatemanTermByTerm(benchmark::State& state) {
    Poly& p = fateman(int(state.range(0)));
    for (auto _ : state) {
        MNST_ref r(MPO_dist_mult_terms(p.f.get(), p.g.get(), &p.type));
        benchmark::DoNotOptimize(r.get());
    }
}
BENCHMARK(BM_FatemanTermByTerm)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
