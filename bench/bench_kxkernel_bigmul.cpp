// Products of long integers: the transform product against GMP's, balanced
// (n x n limbs) and unbalanced (8n x n), and squares. The kernel takes the
// transform where MNT_worth says it wins; these show by how much.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <cstdint>
#include <random>
#include <vector>

#include "arith/mnt_ntt.h"

namespace {

std::vector<uint64_t> randomLimbs(size_t n, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::vector<uint64_t> x(n);
    for (auto& v : x) v = rng();
    return x;
}

// Arguments: the shorter operand's limbs, the longer one's as a multiple,
// and 1 for the square.
void args(benchmark::internal::Benchmark* b) {
    for (long n : {500, 2000, 15560, 100000}) b->Args({n, 1, 0});
    for (long n : {2000, 15560}) b->Args({n, 8, 0});
    for (long n : {2000, 15560}) b->Args({n, 1, 1});
}

template <bool Transform>
void Product(benchmark::State& state) {
    const size_t bn = size_t(state.range(0)), an = bn * size_t(state.range(1));
    const bool square = state.range(2) != 0;
    const std::vector<uint64_t> a = randomLimbs(an, 1), b = randomLimbs(bn, 2);
    const uint64_t* y = square ? a.data() : b.data();
    std::vector<uint64_t> r(an + (square ? an : bn));
    if (Transform && !MNT_supported()) {
        state.SkipWithError("no 52-bit vector multiply-add on this processor");
        return;
    }
    for (auto _ : state) {
        if (Transform) MNT_mul(r.data(), a.data(), an, y, square ? an : bn);
        else if (square)
            mpn_sqr(reinterpret_cast<mp_limb_t*>(r.data()),
                    reinterpret_cast<const mp_limb_t*>(a.data()), mp_size_t(an));
        else
            mpn_mul(reinterpret_cast<mp_limb_t*>(r.data()),
                    reinterpret_cast<const mp_limb_t*>(a.data()), mp_size_t(an),
                    reinterpret_cast<const mp_limb_t*>(y), mp_size_t(bn));
        benchmark::DoNotOptimize(r.data());
    }
}
BENCHMARK_TEMPLATE(Product, true)->Apply(args)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(Product, false)->Apply(args)->Unit(benchmark::kMicrosecond);

}  // namespace
