// Number operations through the kernel (cells, image <-> library
// conversion, the guarded library call) next to the same operation done by
// calling the arithmetic library directly, in the same binary.
//
// Pairs: <op>/kernel and <op>/direct; Product/karatsuba is the kernel's own
// product of two images, which the library's is not replaced by. Integers
// of 10^6 digits have no cell image (an image holds at most 65535 words,
// about 631000 digits): at that size the kernel side is the guarded library
// call alone, and the largest product through cells uses factors of
// 3 * 10^5 digits.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_ops.h"
#include "arith/mca_pari.h"
#include "arith/mca_pi.h"
#include "arith/mca_precision.h"
#include "arith/mka_karatsuba.h"
#include "base/mev_error.h"
#include "base/zel_env.h"
#include "store/mcm_compare.h"
#include "store/mmm_memory.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "test_kernel.h"

// The few library entry points the direct side calls, declared by hand so
// that the library's header (and its macros) stays inside the seam.
extern "C" {
extern __thread unsigned long avma;
long* gmul(long* x, long* y);
long* gadd(long* x, long* y);
long* gdiv(long* x, long* y);
long* gexp(long* x, long prec);
long* mpfact(long n);
long* stoi(long n);
long* real_1(long prec);
long* gerepilecopy(unsigned long av, long* x);
}

namespace {

struct Kernel {
    Kernel() {
        ZELV_env.arithStackSize = 256L << 20;
        ZELV_env.primeLimit = 100000;
        MCA_set_digits(10);
        kxtest::boot("MCA");
        MCAV_poll_hook = [] {};
    }
};

void start() {
    static Kernel kernel;
    MCA_reset_avma();
}

// A number cell of n decimal digits (a deterministic pattern).
MMMTheader* digits(size_t n, char first) {
    std::string s(n, '0');
    for (size_t i = 0; i < n; ++i) s[i] = char('1' + (i * 7 + size_t(first)) % 9);
    return MCA_init_cat_pari(MCAP::lisexpr(s.c_str(), prec), 1);
}

void ProductKernel(benchmark::State& state) {
    start();
    MMMTheader* a = digits(size_t(state.range(0)), 3);
    MMMTheader* b = digits(size_t(state.range(0)), 5);
    for (auto _ : state) {
        MMMTheader* p = MCA_calc_gen(a, b, nullptr, MCA_OP_MUL);
        benchmark::DoNotOptimize(p);
        MMMfree(p);
    }
    MMMfree(a);
    MMMfree(b);
}

void ProductDirect(benchmark::State& state) {
    start();
    MMMTheader* a = digits(size_t(state.range(0)), 3);
    MMMTheader* b = digits(size_t(state.range(0)), 5);
    long* x = MCA_cat_to_pari(a);
    long* y = MCA_cat_to_pari(b);
    const unsigned long av = avma;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gmul(x, y));
        avma = av;
    }
    MCA_reset_avma();
    MMMfree(a);
    MMMfree(b);
}

// The kernel side's extra work alone: both factors converted to library
// objects and the product converted back into a cell.
void ProductConversion(benchmark::State& state) {
    start();
    MMMTheader* a = digits(size_t(state.range(0)), 3);
    MMMTheader* b = digits(size_t(state.range(0)), 5);
    long* p = gmul(MCA_cat_to_pari(a), MCA_cat_to_pari(b));
    const unsigned long av = avma;
    for (auto _ : state) {
        benchmark::DoNotOptimize(MCA_cat_to_pari(a));
        benchmark::DoNotOptimize(MCA_cat_to_pari(b));
        MMMTheader* c = MCA_make_cat_pari(p, 0);
        benchmark::DoNotOptimize(c);
        MMMfree(c);
        avma = av;
    }
    MCA_reset_avma();
    MMMfree(a);
    MMMfree(b);
}

// The kernel's own Karatsuba product on the two images, which the
// library's product (through GMP) is not replaced by.
void ProductKaratsuba(benchmark::State& state) {
    start();
    MMMTheader* a = digits(size_t(state.range(0)), 3);
    MMMTheader* b = digits(size_t(state.range(0)), 5);
    std::vector<uword> z;
    for (auto _ : state) {
        mulii(z, MCA_cat_image(a), MCA_cat_image(b));
        benchmark::DoNotOptimize(z.data());
    }
    MMMfree(a);
    MMMfree(b);
}

// 10^6 digits: factors made on the library stack (no cell can hold them).
long* bigFactor(size_t n, char first) {
    std::string s(n, '0');
    for (size_t i = 0; i < n; ++i) s[i] = char('1' + (i * 7 + size_t(first)) % 9);
    // The reader refuses what no image holds; build from two halves.
    const std::string hi = s.substr(0, n / 2), lo = s.substr(n / 2);
    long* h = MCAP::lisexpr(hi.c_str(), prec);
    long* l = MCAP::lisexpr(lo.c_str(), prec);
    return MCAP::gadd(MCAP::gmul(h, MCAP::gpuigs(MCAP::stoi(10), long(lo.size()))), l);
}

void ProductWrapperHuge(benchmark::State& state) {
    start();
    long* x = bigFactor(size_t(state.range(0)), 3);
    long* y = bigFactor(size_t(state.range(0)), 5);
    const unsigned long av = MCA_avma();
    for (auto _ : state) {
        benchmark::DoNotOptimize(MCAP::gmul(x, y));
        MCA_set_avma(av);
    }
    MCA_reset_avma();
}

void ProductDirectHuge(benchmark::State& state) {
    start();
    long* x = bigFactor(size_t(state.range(0)), 3);
    long* y = bigFactor(size_t(state.range(0)), 5);
    const unsigned long av = avma;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gmul(x, y));
        avma = av;
    }
    MCA_reset_avma();
}

void FactorialKernel(benchmark::State& state) {
    start();
    for (auto _ : state) {
        MMMTheader* f = MCA_init_cat_pari(MCAP::mpfact(10000), 1);
        benchmark::DoNotOptimize(f);
        MMMfree(f);
    }
}

void FactorialDirect(benchmark::State& state) {
    start();
    const unsigned long av = avma;
    for (auto _ : state) {
        benchmark::DoNotOptimize(mpfact(10000));
        avma = av;
    }
}

// Harmonic sum as the evaluator would run it: one cell operation a term.
void HarmonicKernel(benchmark::State& state) {
    start();
    for (auto _ : state) {
        MMMTheader* s = MMMcopy(MCAC_zero);
        for (long k = 1; k <= 10000; ++k) {
            MMMTheader* t = MCA_init_cat_pari(MCAP::gdiv(MCAP::gun(), MCAP::stoi(k)), 1);
            MCA_calc_gen(s, t, &s, MCA_OP_ADD);
            MMMfree(t);
        }
        benchmark::DoNotOptimize(s);
        MMMfree(s);
    }
}

void HarmonicDirect(benchmark::State& state) {
    start();
    const unsigned long av = avma;
    for (auto _ : state) {
        long* s = stoi(0);
        for (long k = 1; k <= 10000; ++k) {
            s = gadd(s, gdiv(stoi(1), stoi(k)));
            if ((k & 63) == 0) s = gerepilecopy(av, s);
        }
        benchmark::DoNotOptimize(s);
        avma = av;
    }
}

void ExpKernel(benchmark::State& state) {
    start();
    MCA_set_digits(10000);
    MMMTheader* one = MCA_float(MCAC_one);
    for (auto _ : state) {
        MMMTheader* e = MCA_init_cat_pari(MCAP::gexp(MCA_cat_to_pari(one), prec), 1);
        benchmark::DoNotOptimize(e);
        MMMfree(e);
    }
    MMMfree(one);
    MCA_set_digits(10);
}

void ExpDirect(benchmark::State& state) {
    start();
    MCA_set_digits(10000);
    const long lp = MCA_lib_prec(prec);
    const unsigned long av = avma;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gexp(real_1(lp), lp));
        avma = av;
    }
    MCA_set_digits(10);
}

// pi by the series at n decimal digits, computed afresh every time (the
// library's own pi is cached, so it has no pair here; compare-gp's "pi"
// task sets it against gp).
void PiSeries(benchmark::State& state) {
    start();
    const long p = MCA_digits_to_prec(int32_t(state.range(0)));
    const unsigned long av = avma;
    for (auto _ : state) {
        benchmark::DoNotOptimize(MCA_series_pi(p));
        avma = av;
    }
}

}  // namespace

BENCHMARK(ProductKernel)->Name("Product/kernel")->Arg(100000)->Arg(300000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ProductDirect)->Name("Product/direct")->Arg(100000)->Arg(300000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ProductKaratsuba)->Name("Product/karatsuba")->Arg(100000)->Arg(300000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ProductConversion)->Name("Product/conversion")->Arg(100000)->Arg(300000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ProductWrapperHuge)->Name("Product/kernel")->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ProductDirectHuge)->Name("Product/direct")->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(FactorialKernel)->Name("Factorial10000/kernel")->Unit(benchmark::kMicrosecond);
BENCHMARK(FactorialDirect)->Name("Factorial10000/direct")->Unit(benchmark::kMicrosecond);
BENCHMARK(HarmonicKernel)->Name("HarmonicSum10000/kernel")->Unit(benchmark::kMillisecond);
BENCHMARK(HarmonicDirect)->Name("HarmonicSum10000/direct")->Unit(benchmark::kMillisecond);
BENCHMARK(ExpKernel)->Name("Exp1Digits10000/kernel")->Unit(benchmark::kMicrosecond);
BENCHMARK(ExpDirect)->Name("Exp1Digits10000/direct")->Unit(benchmark::kMicrosecond);
BENCHMARK(PiSeries)->Name("Pi/series")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
