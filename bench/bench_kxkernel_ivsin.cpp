// Sum of sin(k) for k = 1 .. n at 128 bits: over intervals (outward
// rounded, every term a one-box interval) next to the same loop over the
// library's floats and over doubles.
#include <benchmark/benchmark.h>

#include <cmath>

#include "arith/mca_number.h"
#include "arith/mca_pari.h"
#include "arith/mca_precision.h"
#include "arith/miv_internal.h"
#include "arith/miv_interval.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "store/mmm_memory.h"
#include "test_kernel.h"

namespace {

// Three loops add the same sines and differ only in how numbers are held, so their rates per item
// compare directly. Setup happens once, with the stack size and prime limit set before the boot
// and empty poll and interrupt hooks installed after it. The interval and library-float runs go
// through start first, which also sets the precision and resets the arithmetic stack; the double
// run needs no kernel.
struct Kernel {
    Kernel() {
        ZELV_env.arithStackSize = 64L << 20;
        ZELV_env.primeLimit = 1000;
        MCA_set_digits(10);
        kxtest::boot("MCA");
        MCAV_poll_hook = [] {};
        ZELV_services.interrupt = [] {};
    }
};

// 128 mantissa bits: four words after the code and exponent words.
constexpr int32_t kWords = 6;

void start() {
    static Kernel kernel;
    prec = kWords;
    MCA_reset_avma();
}

void BM_SumSinIntervals(benchmark::State& state) {
    start();
    const int n = int(state.range(0));
    for (auto _ : state) {
        MMMTheader* sum = MIV_iv_zero();
        for (int k = 1; k <= n; ++k) {
            miv_real x;
            copyrs(x.p(), k);
            // The first and third numbers are both k and the other two zero, so the box is a
            // single point.
            MMMTheader* iv = MIV_4nums2iv(miv_wrap(x.p()), MMMcopy(MCAC_r_zero), miv_wrap(x.p()),
                                          MMMcopy(MCAC_r_zero));
            sum = MIV_internal_add(sum, MIV_sin(iv));
        }
        benchmark::DoNotOptimize(sum);
        MMMfree(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
// One fixed round: the figure is a single pass, not an average.
BENCHMARK(BM_SumSinIntervals)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SumSinLibraryFloats(benchmark::State& state) {
    start();
    const int n = int(state.range(0));
    for (auto _ : state) {
        MCAT_stack_mark mark;
        MCAT_gen sum = MCAP::gtofp(MCAP::gzero(), kWords);
        for (int k = 1; k <= n; ++k) {
            // The mark is taken while the current sum already exists, so gerepile_copy drops only
            // this step's integer, float and sine and keeps the new total. Without it those
            // temporaries would pile up over 100,000 steps.
            const MCAT_sp av = MCA_avma();
            MCAT_gen t = MCAP::gadd(sum, MCAP::gsin(MCAP::gtofp(MCAP::stoi(k), kWords), kWords));
            sum = MCAP::gerepile_copy(av, t);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SumSinLibraryFloats)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SumSinDoubles(benchmark::State& state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        double sum = 0;
        for (int k = 1; k <= n; ++k) sum += std::sin(double(k));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SumSinDoubles)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
