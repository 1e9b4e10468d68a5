// Number text of many digits: decimal digits of integers (2^1000000 has
// 31251 words) and directed float text at up to 200000 significant digits.
// Both run below quadratic time in the digits for integers and in a few
// multiplications for floats, on the heap.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "arith/mdc_decimal.h"
#include "arith/miv_brute.h"

namespace {

std::vector<uword> randomWords(size_t n) {
    std::mt19937 rng(53);
    std::vector<uword> w(n);
    for (auto& x : w) x = rng();
    w[0] |= 0x80000000u;
    return w;
}

void IntegerDigits(benchmark::State& state) {
    const std::vector<uword> mag = randomWords(size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(dec_magnitude_digits(mag.data(), mag.size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(IntegerDigits)->Arg(1000)->Arg(10000)->Arg(31251)->Unit(benchmark::kMillisecond);

// A real of the words DIGITS digits take, near pi, printed to nearest.
void FloatText(benchmark::State& state) {
    const long digits = long(state.range(0));
    const size_t n = decdigitstolen(size_t(digits));
    std::vector<uword> x = randomWords(n);
    x[0] = rd_real_code(n);
    x[1] = (1u << 24) | (RD_EXP_BIAS + 1);
    x[2] = 0xC90FDAA2u;
    for (auto _ : state) {
        char* t = MIV_brute_rd_char(x.data(), 0, 'g', digits, false);
        benchmark::DoNotOptimize(t);
        free(t);
    }
}
BENCHMARK(FloatText)->Arg(10)->Arg(1000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
