// How soon a stop ends a long library call, and what running a call in a
// child process costs.
//
// stop_latency: factoring 2^251 - 1 (tens of seconds) runs in a child; the
// poll raises the interrupt once the stop is wanted, 50 ms into the call.
// The time is from the stop to the kernel holding the error (the goal: well
// within a second). factor/inline and factor/child: a 160-bit number that is
// quick to factor (above the size that runs in a child), factored in the
// kernel and in a child: the difference is what a child costs. The loop of
// everyday calls that stay in the kernel is bench_kxkernel_stop_loop.sh.
#include <benchmark/benchmark.h>

#include <chrono>

#include "arith/mca_pari.h"
#include "arith/mca_precision.h"
#include "base/mev_error.h"
#include "base/zel_env.h"
#include "test_kernel.h"

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point stop_at;
bool stop_wanted = false;

void start() {
    static const bool started = [] {
        ZELV_env.arithStackSize = 64L << 20;
        ZELV_env.primeLimit = 100000;
        MCA_set_digits(10);
        kxtest::boot("MCA");
        return true;
    }();
    (void)started;
    MCAV_poll_hook = [] {
        if (!stop_wanted && Clock::now() >= stop_at) stop_wanted = true;
        if (stop_wanted) MEV_set_error(1102, "");
    };
    MCA_reset_avma();
}

void stop_latency(benchmark::State& state) {
    start();
    MCA_set_detached_calls(true);
    MCAT_gen m = MCAP::lisexpr(
        "3618502788666131106986593281521497120414687020801267626233049500247285301247", prec);
    for (auto _ : state) {
        stop_wanted = false;
        stop_at = Clock::now() + std::chrono::milliseconds(50);
        try {
            MCAP::auxdecomp(m);
        } catch (const MEVT_error&) {
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - stop_at).count());
    }
    MCA_set_detached_calls(false);
}
BENCHMARK(stop_latency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void factor(benchmark::State& state, bool child) {
    start();
    stop_wanted = false;
    stop_at = Clock::time_point::max();
    MCA_set_detached_calls(child);
    // 2^13 3^7 5^3 (2^127 - 1).
    MCAT_gen n = MCAP::lisexpr("381029138665519318832332936424077864166347776000", prec);
    for (auto _ : state) {
        MCAT_stack_mark mark;
        benchmark::DoNotOptimize(MCAP::auxdecomp(n));
    }
    MCA_set_detached_calls(false);
}
BENCHMARK_CAPTURE(factor, inline, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(factor, child, true)->Unit(benchmark::kMicrosecond);

}  // namespace
