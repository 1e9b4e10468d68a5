// Negacyclic transforms of length N (a power of two at least as long as the
// product, so nothing wraps) with lazy butterflies: forward values stay
// below 4p, inverse values below 2p, all under 2^52 for the vector
// multiply-add. Products by a fixed twiddle w use its quotient
// floor(w 2^52 / p) and land in [0, 2p); pointwise products are Montgomery
// products (a factor 2^-52 that the final scaling takes back).
#include "arith/mnt_ntt.h"

#include <cpuid.h>
#include <immintrin.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

using u128 = unsigned __int128;

constexpr int kPrimes = 3;
// c 2^22 + 1 below 2^50, product above 2^149: a coefficient of a product
// of length N <= 2^20 is below N/2 (2^64)^2 <= 2^147.
constexpr uint64_t kP[kPrimes] = {0x3fffffb800001ULL, 0x3fffffac00001ULL, 0x3fffff5400001ULL};
constexpr uint64_t kRoot[kPrimes] = {3, 3, 5};  // primitive roots
constexpr int kMaxLog = 19;
static_assert((size_t(1) << kMaxLog) == MNT_MAX_LIMBS, "transform limit");
constexpr uint64_t kMask52 = (uint64_t(1) << 52) - 1;

uint64_t mul_mod(uint64_t a, uint64_t b, uint64_t p) { return uint64_t(u128(a) * b % p); }
uint64_t pow_mod(uint64_t a, uint64_t e, uint64_t p) {
    uint64_t r = 1;
    for (; e; e >>= 1, a = mul_mod(a, a, p))
        if (e & 1) r = mul_mod(r, a, p);
    return r;
}
uint64_t inv_mod(uint64_t a, uint64_t p) { return pow_mod(a, p - 2, p); }
uint64_t quot(uint64_t w, uint64_t p) { return uint64_t((u128(w) << 52) / p); }

// Twiddles of one prime for lengths up to 2^log: w[k] = psi^bitrev(k) for a
// primitive 2^(log+1)-th root psi; the first N entries serve length N.
struct Twiddles {
    int log = 0;
    std::vector<uint64_t> w, wq, iw, iwq;
};

Twiddles& twiddles(int prime, int log) {
    static Twiddles t[kPrimes];
    Twiddles& tw = t[prime];
    if (tw.log >= log) return tw;
    // Built aside: a table cut short by a failed allocation is never kept.
    Twiddles fresh;
    const uint64_t p = kP[prime];
    const size_t n = size_t(1) << log;
    const uint64_t psi = pow_mod(kRoot[prime], (p - 1) >> (log + 1), p);
    const uint64_t ipsi = inv_mod(psi, p);
    // Eight entries of slack: the short stages read eight at a time.
    fresh.w.assign(n + 8, 0);
    fresh.wq.assign(n + 8, 0);
    fresh.iw.assign(n + 8, 0);
    fresh.iwq.assign(n + 8, 0);
    std::vector<uint64_t> pw(n), ipw(n);
    pw[0] = ipw[0] = 1;
    for (size_t k = 1; k < n; ++k) {
        pw[k] = mul_mod(pw[k - 1], psi, p);
        ipw[k] = mul_mod(ipw[k - 1], ipsi, p);
    }
    for (size_t k = 0; k < n; ++k) {
        size_t r = 0;
        for (int b = 0; b < log; ++b) r |= ((k >> b) & 1) << (log - 1 - b);
        fresh.w[k] = pw[r];
        fresh.wq[k] = quot(pw[r], p);
        fresh.iw[k] = ipw[r];
        fresh.iwq[k] = quot(ipw[r], p);
    }
    fresh.log = log;
    tw = std::move(fresh);
    return tw;
}

#define MNT_TARGET __attribute__((target("avx512f,avx512ifma")))

// x in every lane.
MNT_TARGET inline __m512i splat(uint64_t x) { return _mm512_set1_epi64(int64_t(x)); }
// 2^52 - p in every lane: adding it subtracts p in the 52-bit products.
MNT_TARGET inline __m512i neg52(uint64_t p) { return splat((uint64_t(1) << 52) - p); }

// a w mod p in [0, 2p) for a < 2^52, w < p, wq its quotient.
MNT_TARGET inline __m512i shoup(__m512i a, __m512i w, __m512i wq, __m512i negp) {
    const __m512i z = _mm512_setzero_si512();
    const __m512i q = _mm512_madd52hi_epu64(z, a, wq);
    const __m512i r = _mm512_madd52lo_epu64(_mm512_madd52lo_epu64(z, a, w), q, negp);
    return _mm512_and_si512(r, splat(kMask52));
}

// x - m when x >= m.
MNT_TARGET inline __m512i reduce(__m512i x, __m512i m) {
    return _mm512_maskz_min_epu64(0xff, x, _mm512_sub_epi64(x, m));
}

// Lane orders of a block of 16 values at butterfly distance t < 8: the
// first operands, the second operands, and the way back.
struct Shuffle {
    int64_t x[8], y[8], g[8], back0[8], back1[8];
};
constexpr Shuffle make_shuffle(int t) {
    Shuffle s{};
    int nx = 0, ny = 0;
    int64_t pos[16] = {};
    for (int i = 0; i < 16; ++i) {
        if (i & t) {
            s.y[ny] = i;
            pos[i] = 8 + ny++;
        } else {
            s.x[nx] = i;
            pos[i] = nx++;
        }
    }
    for (int l = 0; l < 8; ++l) {
        s.g[l] = l / t;
        s.back0[l] = pos[l];
        s.back1[l] = pos[8 + l];
    }
    return s;
}
constexpr Shuffle kShuffle[3] = {make_shuffle(1), make_shuffle(2), make_shuffle(4)};
const Shuffle& shuffle_for(size_t t) { return kShuffle[t == 1 ? 0 : t == 2 ? 1 : 2]; }

// The butterflies on operands u, v with twiddle w (quotient wq).
// Forward (values below 4p): u + w v, u - w v.
struct Forward {
    __m512i p2, negp;
    MNT_TARGET void operator()(__m512i& u, __m512i& v, __m512i w, __m512i wq) const {
        const __m512i x = reduce(u, p2), y = shoup(v, w, wq, negp);
        u = _mm512_add_epi64(x, y);
        v = _mm512_add_epi64(_mm512_sub_epi64(x, y), p2);
    }
};
// Inverse (values below 2p): u + v, w (u - v).
struct Inverse {
    __m512i p2, negp;
    MNT_TARGET void operator()(__m512i& u, __m512i& v, __m512i w, __m512i wq) const {
        const __m512i d = _mm512_sub_epi64(_mm512_add_epi64(u, p2), v);
        u = reduce(_mm512_add_epi64(u, v), p2);
        v = shoup(d, w, wq, negp);
    }
};

// One stage at butterfly distance t: the pairs (j, j + t) of group i, the
// block a[2 i t, 2 i t + 2 t), take twiddle w[first + i].
template <class Butterfly>
MNT_TARGET void stage(uint64_t* a, size_t n, size_t t, const uint64_t* w, const uint64_t* wq,
                      Butterfly bf) {
    if (t >= 8) {
        for (size_t i = 0; i < n / (2 * t); ++i) {
            const __m512i vw = splat(w[i]), vq = splat(wq[i]);
            uint64_t* x = a + 2 * i * t;
            uint64_t* y = x + t;
            for (size_t j = 0; j < t; j += 8) {
                __m512i u = _mm512_loadu_si512(x + j), v = _mm512_loadu_si512(y + j);
                bf(u, v, vw, vq);
                _mm512_storeu_si512(x + j, u);
                _mm512_storeu_si512(y + j, v);
            }
        }
        return;
    }
    // Blocks of 16 values hold 16 / (2 t) groups: their operands are
    // gathered into whole vectors and scattered back.
    const Shuffle& s = shuffle_for(t);
    const __m512i ix = _mm512_loadu_si512(s.x), iy = _mm512_loadu_si512(s.y);
    const __m512i ig = _mm512_loadu_si512(s.g);
    const __m512i b0 = _mm512_loadu_si512(s.back0), b1 = _mm512_loadu_si512(s.back1);
    for (size_t k = 0; k < n; k += 16) {
        const size_t i = k / (2 * t);
        const __m512i v0 = _mm512_loadu_si512(a + k), v1 = _mm512_loadu_si512(a + k + 8);
        const __m512i vw = _mm512_maskz_permutexvar_epi64(0xff, ig, _mm512_loadu_si512(w + i));
        const __m512i vq = _mm512_maskz_permutexvar_epi64(0xff, ig, _mm512_loadu_si512(wq + i));
        __m512i u = _mm512_permutex2var_epi64(v0, ix, v1),
                v = _mm512_permutex2var_epi64(v0, iy, v1);
        bf(u, v, vw, vq);
        _mm512_storeu_si512(a + k, _mm512_permutex2var_epi64(u, b0, v));
        _mm512_storeu_si512(a + k + 8, _mm512_permutex2var_epi64(u, b1, v));
    }
}

// Forward: natural order in (values < 4p), bit-reversed order out (< 4p).
MNT_TARGET void forward(uint64_t* a, size_t n, const Twiddles& tw, uint64_t p) {
    const Forward bf{splat(2 * p), neg52(p)};
    for (size_t m = 1, t = n / 2; m < n; m <<= 1, t >>= 1)
        stage(a, n, t, tw.w.data() + m, tw.wq.data() + m, bf);
}

// Inverse without the scaling: bit-reversed order in (values < 2p),
// natural order out (< 2p).
MNT_TARGET void inverse(uint64_t* a, size_t n, const Twiddles& tw, uint64_t p) {
    const Inverse bf{splat(2 * p), neg52(p)};
    for (size_t h = n / 2, t = 1; h >= 1; h >>= 1, t <<= 1)
        stage(a, n, t, tw.iw.data() + h, tw.iwq.data() + h, bf);
}

// f[0, n) = the limbs of x (xn of them) mod p, below 4p, then zeros.
MNT_TARGET void load(uint64_t* f, size_t n, const uint64_t* x, size_t xn, uint64_t p) {
    const uint64_t c = (uint64_t(1) << 32) % p;
    const __m512i w = splat(c), wq = splat(quot(c, p));
    const __m512i negp = neg52(p);
    const __m512i low = _mm512_set1_epi64(0xffffffffLL);
    size_t k = 0;
    for (; k + 8 <= xn; k += 8) {
        const __m512i v = _mm512_loadu_si512(x + k);
        const __m512i hi = shoup(_mm512_maskz_srli_epi64(0xff, v, 32), w, wq, negp);
        _mm512_storeu_si512(f + k, _mm512_add_epi64(hi, _mm512_and_si512(v, low)));
    }
    for (; k < xn; ++k) f[k] = x[k] % p;
    std::memset(f + xn, 0, (n - xn) * sizeof(uint64_t));
}

// f = f g 2^-52 mod p in [0, 2p), f and g below 4p on entry.
MNT_TARGET void pointwise(uint64_t* f, const uint64_t* g, size_t n, uint64_t p) {
    const __m512i vp = splat(p), p2 = splat(2 * p);
    // -1/p mod 2^52.
    uint64_t inv = 1;
    for (int i = 0; i < 6; ++i) inv *= 2 - p * inv;
    const __m512i ninv = splat((0 - inv) & kMask52);
    const __m512i z = _mm512_setzero_si512(), one = _mm512_set1_epi64(1);
    for (size_t k = 0; k < n; k += 8) {
        const __m512i a = reduce(reduce(_mm512_loadu_si512(f + k), p2), vp);
        const __m512i b = reduce(reduce(_mm512_loadu_si512(g + k), p2), vp);
        const __m512i lo = _mm512_madd52lo_epu64(z, a, b);
        const __m512i hi = _mm512_madd52hi_epu64(z, a, b);
        const __m512i m = _mm512_madd52lo_epu64(z, lo, ninv);
        const __m512i r = _mm512_madd52hi_epu64(hi, m, vp);
        const __mmask8 c = _mm512_test_epi64_mask(lo, lo);
        _mm512_storeu_si512(f + k, _mm512_mask_add_epi64(r, c, r, one));
    }
}

// f = f c mod p in [0, p) for f below 4p (the inverse's 1/N and 2^52).
MNT_TARGET void scale(uint64_t* f, size_t n, uint64_t c, uint64_t p) {
    const __m512i w = splat(c), wq = splat(quot(c, p));
    const __m512i vp = splat(p);
    const __m512i negp = neg52(p);
    for (size_t k = 0; k < n; k += 8)
        _mm512_storeu_si512(f + k, reduce(shoup(_mm512_loadu_si512(f + k), w, wq, negp), vp));
}

// Garner's mixed radix digits: on entry r0, r1, r2 hold the residues (each
// in [0, p_i)), on exit the digits v0, v1, v2 with the coefficient
// v0 + p0 v1 + p0 p1 v2.
MNT_TARGET void garner(uint64_t* r0, uint64_t* r1, uint64_t* r2, size_t n) {
    const uint64_t p0 = kP[0], p1 = kP[1], p2 = kP[2];
    const uint64_t c01 = inv_mod(p0 % p1, p1);
    const uint64_t c2 = inv_mod(mul_mod(p0 % p2, p1 % p2, p2), p2);
    const uint64_t p0m2 = p0 % p2;
    const __m512i vp1 = splat(p1), vp2 = splat(p2);
    const __m512i n1 = neg52(p1);
    const __m512i n2 = neg52(p2);
    const __m512i w01 = splat(c01), q01 = splat(quot(c01, p1));
    const __m512i w2 = splat(c2), q2 = splat(quot(c2, p2));
    const __m512i wp0 = splat(p0m2), qp0 = splat(quot(p0m2, p2));
    const __m512i pp2 = splat(2 * p2);
    for (size_t k = 0; k < n; k += 8) {
        const __m512i v0 = _mm512_loadu_si512(r0 + k);
        const __m512i x1 = _mm512_loadu_si512(r1 + k), x2 = _mm512_loadu_si512(r2 + k);
        // v1 = (x1 - v0) / p0 mod p1 (v0 < p0 < 2 p1).
        const __m512i d1 = _mm512_sub_epi64(_mm512_add_epi64(x1, vp1), reduce(v0, vp1));
        const __m512i v1 = reduce(shoup(d1, w01, q01, n1), vp1);
        // v2 = (x2 - v0 - p0 v1) / (p0 p1) mod p2.
        const __m512i s = reduce(shoup(v1, wp0, qp0, n2), vp2);
        const __m512i d2 =
            _mm512_sub_epi64(_mm512_sub_epi64(_mm512_add_epi64(x2, pp2), reduce(v0, vp2)), s);
        const __m512i v2 = reduce(shoup(d2, w2, q2, n2), vp2);
        _mm512_storeu_si512(r1 + k, v1);
        _mm512_storeu_si512(r2 + k, v2);
    }
}

// The processor has the instructions and the system saves the vector
// registers (checked here, not by a start-up routine of the runtime).
bool has_ifma() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE)) return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    if (!(b & bit_AVX512F) || !(b & bit_AVX512IFMA)) return false;
    unsigned lo, hi;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (lo & 0xe6) == 0xe6;  // SSE, AVX and the three AVX-512 states
}

}  // namespace

bool MNT_supported() {
    static const bool yes = has_ifma();
    return yes;
}

bool MNT_available() {
    static const bool yes = [] {
        const char* off = std::getenv("KALIX_NO_TRANSFORMS");
        return MNT_supported() && (!off || !*off || std::strcmp(off, "0") == 0);
    }();
    return yes;
}

bool MNT_worth(size_t an, size_t bn) {
    // Measured against GMP 6.2's product: the transform wins from 300-400
    // limbs on (by half from 2000, by two thirds from 8000), but a length
    // just past a power of two doubles its work: below 1500 limbs it needs
    // a length filled to three quarters. Short factors of long operands
    // (below 400 limbs) are faster by GMP's linear pieces.
    if (bn < MNT_LEAST_LIMBS || an + bn > MNT_MAX_LIMBS || !MNT_available()) return false;
    if (bn >= 1500) return true;
    size_t n = 16;
    while (n < an + bn) n <<= 1;
    return 4 * (an + bn) <= 3 * n;
}

namespace {

void mul_by_transforms(uint64_t* r, const uint64_t* a, size_t an, const uint64_t* b, size_t bn) {
    const size_t rn = an + bn;
    int log = 4;
    while ((size_t(1) << log) < rn) ++log;
    const size_t n = size_t(1) << log;
    const bool square = a == b && an == bn;
    std::unique_ptr<uint64_t[]> mem(new uint64_t[(kPrimes + 1) * n]);
    uint64_t* res[kPrimes] = {mem.get(), mem.get() + n, mem.get() + 2 * n};
    uint64_t* g = mem.get() + kPrimes * n;
    for (int i = 0; i < kPrimes; ++i) {
        const uint64_t p = kP[i];
        const Twiddles& tw = twiddles(i, log);
        uint64_t* f = res[i];
        load(f, n, a, an, p);
        forward(f, n, tw, p);
        if (square) {
            pointwise(f, f, n, p);
        } else {
            load(g, n, b, bn, p);
            forward(g, n, tw, p);
            pointwise(f, g, n, p);
        }
        inverse(f, n, tw, p);
        // 2^52 / n: the Montgomery factor and the length.
        scale(f, n, mul_mod(pow_mod(2, 52, p), inv_mod(n, p), p), p);
    }
    garner(res[0], res[1], res[2], n);
    // Coefficient k is v0 + p0 v1 + p0 p1 v2 (below 2^150): added into the
    // result at limb k with a carry of two limbs.
    const u128 p01 = u128(kP[0]) * kP[1];
    const uint64_t p01lo = uint64_t(p01), p01hi = uint64_t(p01 >> 64);
    uint64_t c0 = 0, c1 = 0;
    for (size_t k = 0; k < rn; ++k) {
        const uint64_t v0 = res[0][k], v1 = res[1][k], v2 = res[2][k];
        // x = v0 + p0 v1 + p01 v2 in three limbs.
        u128 s = u128(kP[0]) * v1 + v0;
        const u128 lo = u128(p01lo) * v2;
        s += uint64_t(lo);
        const uint64_t x0 = uint64_t(s);
        u128 hi = (s >> 64) + (lo >> 64) + u128(p01hi) * v2;
        // Add the carry.
        u128 t = u128(x0) + c0;
        r[k] = uint64_t(t);
        hi += (t >> 64) + c1;
        c0 = uint64_t(hi);
        c1 = uint64_t(hi >> 64);
    }
}

}  // namespace

bool MNT_mul(uint64_t* r, const uint64_t* a, size_t an, const uint64_t* b, size_t bn) {
    if (!MNT_supported() || an == 0 || bn == 0 || an + bn > MNT_MAX_LIMBS) return false;
    // Without memory for the transforms the caller's own product runs.
    try {
        mul_by_transforms(r, a, an, b, bn);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
