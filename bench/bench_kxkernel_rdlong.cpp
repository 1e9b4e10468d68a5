// Directed products, quotients and sine bounds of long reals (1000 words
// are about 9600 digits): the products go below quadratic time, the
// quotients and the long sine series stay near it.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "arith/miv_rdfun.h"
#include "arith/mrd_float.h"
#include "base/zel_hooks.h"
#include "test_kernel.h"

namespace {

// The sine series polls for interrupts through the kernel's services.
void start() {
    static const bool booted = [] {
        kxtest::boot("MCA");
        ZELV_services.interrupt = [] {};
        return true;
    }();
    (void)booted;
}

// A positive real of n words with random mantissa words, near 1.
std::vector<uword> randomReal(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uword> x(n);
    rd_init_real(x.data(), n);
    x[1] = (1u << 24) | RD_EXP_BIAS;
    for (size_t i = 2; i < n; ++i) x[i] = rng();
    x[2] |= 0x80000000u;
    return x;
}

void Product(benchmark::State& state) {
    const size_t n = size_t(state.range(0));
    const std::vector<uword> x = randomReal(n, 1), y = randomReal(n, 2);
    std::vector<uword> z(n);
    rd_init_real(z.data(), n);
    for (auto _ : state) rdmulrr(z.data(), x.data(), y.data(), 1);
}
BENCHMARK(Product)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void Quotient(benchmark::State& state) {
    const size_t n = size_t(state.range(0));
    const std::vector<uword> x = randomReal(n, 3), y = randomReal(n, 4);
    std::vector<uword> z(n);
    rd_init_real(z.data(), n);
    for (auto _ : state) rddivrr(z.data(), x.data(), y.data(), 1);
}
BENCHMARK(Quotient)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Bounds of sin 1: past 2048 terms the series runs term by term.
void SineOfOne(benchmark::State& state) {
    start();
    const size_t n = size_t(state.range(0));
    std::vector<uword> x(n), lo(n), hi(n);
    for (auto* r : {&x, &lo, &hi}) rd_init_real(r->data(), n);
    copyrs(x.data(), 1);
    for (auto _ : state) MIV_sin_bounds(lo.data(), hi.data(), x.data());
}
BENCHMARK(SineOfOne)->Arg(1000)->Arg(3200)->Unit(benchmark::kMillisecond);

}  // namespace
