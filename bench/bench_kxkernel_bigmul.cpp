// Products of long integers: the transform product against GMP's, balanced
// (n x n limbs) and unbalanced (8n x n), and squares. The kernel takes the
// transform where MNT_worth says it wins; these show by how much.
//
// Powers of long integers: the kernel's (squares and products, each by the
// transforms where they win) against the library's own power, called
// directly. KALIX_NO_TRANSFORMS=1 shows the kernel's power with the
// library's products alone.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "arith/mca_pari.h"
#include "arith/mca_precision.h"
#include "arith/mnt_ntt.h"
#include "base/zel_env.h"
#include "test_kernel.h"

// The library's power, declared by hand so that its header (and its
// macros) stays inside the seam.
extern "C" {
extern __thread unsigned long avma;
long* gpow(long* x, long* n, long prec);
}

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

void startKernel() {
    static bool started = false;
    if (!started) {
        ZELV_env.arithStackSize = 256L << 20;
        ZELV_env.primeLimit = 100000;
        MCA_set_digits(10);
        kxtest::boot("MCA");
        MCAV_poll_hook = [] {};
        started = true;
    }
    MCA_reset_avma();
}

// The powers b^k + add to the n: 3^628000 (15,560 limbs), the square and
// fifth power of 7^50000 (2,200 limbs), and the cube of 3^400000 + 1
// (9,900 limbs).
struct PowerCase {
    long b, k, add, n;
};
const PowerCase kPowers[] = {
    {3, 1, 0, 628000}, {7, 50000, 0, 2}, {7, 50000, 0, 5}, {3, 400000, 1, 3}};

template <bool Kernel>
void Power(benchmark::State& state) {
    startKernel();
    const PowerCase& c = kPowers[state.range(0)];
    MCAT_gen base = MCAP::gaddsg(c.add, MCAP::gpuigs(MCAP::stoi(c.b), c.k));
    MCAT_gen n = MCAP::stoi(c.n);
    state.SetLabel(std::to_string(c.b) + "^" + std::to_string(c.k) + "+" + std::to_string(c.add) +
                   " to the " + std::to_string(c.n));
    const unsigned long av = avma;
    for (auto _ : state) {
        if (Kernel) benchmark::DoNotOptimize(MCAP::gpui(base, n, prec));
        else benchmark::DoNotOptimize(gpow(base, n, prec));
        avma = av;
    }
    MCA_reset_avma();
}
BENCHMARK_TEMPLATE(Power, true)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(Power, false)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
