// Library operations under their classic names: each counts a poll step,
// runs the library under its catch frame (MCA_guard) and maps precisions
// counted in 32-bit words to the library's own.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "arith/mca_pari.h"
#include "arith/mca_seam_internal.h"
#include "arith/mnt_ntt.h"
#include "base/mev_error.h"

// The library's header comes last (see mca_pari_lib.h).
#include "arith/mca_pari_lib.h"
#include "base/mbs_errcodes.h"

namespace {

// Largest magnitude (bits) an image can hold.
constexpr double MCA_MAX_BITS = 32.0 * double(MCA_MAX_WORDS - 2);

// Rounds the mantissa of a fresh real in place to the bits of p 32-bit
// words (the library keeps 64-bit words, so an odd p leaves half a word).
void round_to_words(GEN r, long p) {
    if (typ(r) != t_REAL || signe(r) == 0) return;
    const long l = lg(r);
    const long keep = p - 2;        // 32-bit words kept
    const long have = 2 * (l - 2);  // 32-bit words held
    if (keep <= 0 || have <= keep) return;
    // Only the case of one extra half word is produced here.
    if (have != keep + 1) return;
    ulong last = ulong(r[l - 1]);
    const bool up = (last & 0x80000000UL) != 0;
    last &= ~0xffffffffUL;
    r[l - 1] = long(last);
    if (!up) return;
    long i = l - 1;
    ulong add = 1UL << 32;
    while (i >= 2 && add) {
        const ulong old = ulong(r[i]);
        const ulong sum = old + add;
        r[i] = long(sum);
        add = sum < old ? 1 : 0;
        --i;
    }
    if (add) {
        r[2] = long(HIGHBIT);
        setexpo(r, expo(r) + 1);
    }
}

GEN tofp(GEN x, long p) {
    GEN r = gtofp(x, MCA_lib_prec(p));
    round_to_words(r, p);
    return r;
}

GEN set_words(GEN x, long p, long lp) {
    switch (typ(x)) {
    case t_REAL: {
        GEN r = rtor(x, lp);
        round_to_words(r, p);
        return r;
    }
    case t_COMPLEX:
        return mkcomplex(set_words(gel(x, 1), p, lp), set_words(gel(x, 2), p, lp));
    default:
        return gcopy(x);
    }
}

GEN rounded(GEN r, long p) {
    if (typ(r) == t_REAL) {
        r = rtor(r, MCA_lib_prec(p));
        round_to_words(r, p);
    }
    return r;
}

// Bits of the magnitude of an exact number (numerator or denominator,
// whichever is longer).
double exact_bits(GEN x) {
    switch (typ(x)) {
    case t_INT:
        return signe(x) ? double(expi(x) + 1) : 0.0;
    case t_FRAC: {
        const double a = exact_bits(gel(x, 1)), b = exact_bits(gel(x, 2));
        return a > b ? a : b;
    }
    default:
        return 0.0;
    }
}

[[noreturn]] void too_long() { MCA_raise_library_error(MCA_ERR_OVERFLOW); }

// An exact power whose result could never be a number cell is refused
// before the library spends its stack on it.
void check_power(GEN x, GEN n) {
    if ((typ(x) != t_INT && typ(x) != t_FRAC) || typ(n) != t_INT) return;
    if (typ(x) == t_INT && (signe(x) == 0 || is_pm1(x))) return;
    const double bits = exact_bits(x) - 1.0;
    if (bits <= 0.0) return;
    if (expi(n) > 40 || bits * std::fabs(double(itos(n))) > MCA_MAX_BITS) too_long();
}

// What a library call gives that is not a library object (a test, a
// machine number), run under the catch frame.
template <class T, class Call>
T value_of(Call call) {
    T r{};
    MCA_guard([&r, &call] {
        r = T(call());
        return gen_0;
    });
    return r;
}

// Which part of the argument a periodic routine reduces, and how: the
// tangents of a complex number reduce twice that part.
enum class reduces { nothing, real_part, real_part_tan, imag_part, imag_part_tanh };

void check_reduces(GEN x, long p, reduces k) {
    const bool cx = typ(x) == t_COMPLEX;
    switch (k) {
    case reduces::nothing:
        return;
    case reduces::real_part:
        return MCA_check_reduction(cx ? gel(x, 1) : x, p, 1);
    case reduces::real_part_tan:
        return MCA_check_reduction(cx ? gel(x, 1) : x, p, cx ? 2 : 1);
    case reduces::imag_part:
        if (cx) MCA_check_reduction(gel(x, 2), p, 1);
        return;
    case reduces::imag_part_tanh:
        if (cx) MCA_check_reduction(gel(x, 2), p, 2);
        return;
    }
}

}  // namespace

void MCA_check_reduction(MCAT_gen t, long p, int scale, bool always) {
    if (typ(t) != t_REAL || !signe(t) || MCA_gen_is_special(t)) return;
    const long bits = 32 * ((p < 3 ? 3 : p) - 2);
    // With as many bits as the float the library's own check holds.
    if (!always && prec2nbits(MCA_lib_prec(p)) == bits) return;
    const long e = expo(t);
    if (e < bits - 3) return;
    const double v =
        e > bits + 3 ? 4.0 : std::ldexp(double(ulong(t[2])), int(e - 63 - bits)) * double(scale);
    if (v >= M_PI_2) MCA_raise_library_error(MCA_ERR_PRECISION);
}

namespace MCAP {

// The library's constants exist once it has started.
MCAT_gen gzero() {
    MCA_start_library();
    return gen_0;
}
MCAT_gen gun() {
    MCA_start_library();
    return gen_1;
}
MCAT_gen gdeux() {
    MCA_start_library();
    return gen_2;
}
MCAT_gen ghalf() {
    MCA_start_library();
    return ::ghalf;
}
MCAT_gen gi() {
    MCA_start_library();
    return gen_I();
}
MCAT_gen geni() {
    MCA_start_library();
    return gen_I();
}
MCAT_gen gnil() {
    MCA_start_library();
    return gen_0;
}
MCAT_gen gzeror() {
    return MCA_guard([] { return dbltor(0.0); });
}
MCAT_gen gunr() {
    const long p = prec;
    return MCA_guard([p] { return tofp(gen_1, p); });
}

// What the library computes as it is, under the catch frame.
#define MCA_OF_ONE(name)                             \
    MCAT_gen name(MCAT_gen x) {                      \
        return MCA_guard([x] { return ::name(x); }); \
    }
#define MCA_OF_TWO(name)                                   \
    MCAT_gen name(MCAT_gen x, MCAT_gen y) {                \
        return MCA_guard([x, y] { return ::name(x, y); }); \
    }
#define MCA_AT_PRECISION(name)                               \
    MCAT_gen name(MCAT_gen x, long p) {                      \
        const long lp = MCA_lib_prec(p);                     \
        return MCA_guard([x, lp] { return ::name(x, lp); }); \
    }
MCAP_OF_ONE(MCA_OF_ONE)
MCAP_OF_TWO(MCA_OF_TWO)
MCA_AT_PRECISION(gsqrt)
#undef MCA_OF_ONE
#undef MCA_OF_TWO
#undef MCA_AT_PRECISION

// The modulus of a complex float with a zero part is the size of the other
// part: the library's float zero stands for anything below the precision of
// 1 and swallowed a smaller part (abs(0.0 + 1.0e-20*I) gave 0.0).
MCAT_gen gabs(MCAT_gen x, long p) {
    const long lp = MCA_lib_prec(p);
    return MCA_guard([x, lp] {
        if (typ(x) == t_COMPLEX) {
            GEN a = gel(x, 1), b = gel(x, 2);
            const auto zero = [](GEN r) {
                return typ(r) == t_REAL && !signe(r) && !MCA_gen_is_special(r);
            };
            if (zero(a) && typ(b) == t_REAL) return ::gabs(b, lp);
            if (zero(b) && typ(a) == t_REAL) return ::gabs(a, lp);
        }
        return ::gabs(x, lp);
    });
}

MCAT_gen gdiv(MCAT_gen x, MCAT_gen y) {
    // The library divides by an exact zero in its Euclidean division, whose
    // failure would read as one of div or mod.
    if (typ(y) == t_INT && signe(y) == 0) MCA_raise_library_error(MCA_ERR_DIVZERO);
    return MCA_guard([x, y] { return ::gdiv(x, y); });
}
MCAT_gen gdiventres(MCAT_gen x, MCAT_gen y, MCAT_gen* rest) {
    GEN v = MCA_guard([x, y] { return ::gdiventres(x, y); });
    if (rest) *rest = gel(v, 2);
    return gel(v, 1);
}
namespace {

// The library's integers of its GMP kernel: 64-bit limbs from x + 2, least
// significant first.
constexpr bool gmp_kernel(const char* s) {
    for (; *s; ++s)
        if (s[0] == 'G' && s[1] == 'M' && s[2] == 'P') return true;
    return false;
}
constexpr bool kLimbsInOrder = gmp_kernel(PARIINFO) && sizeof(ulong) == sizeof(uint64_t);

// x y by transforms for long integers x and y, null where the library's
// product is as fast.
GEN long_product(GEN x, GEN y) {
    if (!kLimbsInOrder || typ(x) != t_INT || typ(y) != t_INT) return nullptr;
    long xn = lgefint(x) - 2, yn = lgefint(y) - 2;
    if (xn < yn) {
        std::swap(x, y);
        std::swap(xn, yn);
    }
    if (yn <= 0 || !MNT_worth(size_t(xn), size_t(yn))) return nullptr;
    const long zn = xn + yn;
    const pari_sp av = avma;
    GEN z = MCA_guard([zn] { return cgeti(zn + 2); });
    const uint64_t* a = reinterpret_cast<const uint64_t*>(x + 2);
    const uint64_t* b = reinterpret_cast<const uint64_t*>(y + 2);
    // Equal operands square: one transform less.
    if (x != y && xn == yn && std::memcmp(a, b, size_t(xn) * sizeof(uint64_t)) == 0) b = a;
    if (!MNT_mul(reinterpret_cast<uint64_t*>(z + 2), a, size_t(xn), b, size_t(yn))) {
        set_avma(av);
        return nullptr;
    }
    z[1] = evalsigne(signe(x) * signe(y)) | evallgefint(zn + 2);
    if (z[zn + 1] == 0) setlgefint(z, zn + 1);
    return z;
}

// x^n of an integer x and an integer n >= 2 by squares and products, each
// by transforms where they win (the squares of a power dominate its cost),
// else by the library's; null when the power stays too short for the
// transforms, or for a base of one limb when the transforms do not run:
// the library's power of one limb is a fifth faster than its steps, with
// longer bases it is as fast (bench_kxkernel_bigmul, Power/*).
GEN long_power(GEN x, GEN n) {
    if (!kLimbsInOrder || typ(x) != t_INT || typ(n) != t_INT || signe(n) <= 0 || lgefint(n) != 3 ||
        (lgefint(x) <= 3 && !MNT_available()))
        return nullptr;
    const ulong e = ulong(n[2]);
    if (e < 2 || signe(x) == 0) return nullptr;
    // The last square has factors of half the result's limbs.
    const double limbs = double(expi(x) + 1) * double(e) / 64.0;
    if (limbs < 2 * MNT_LEAST_LIMBS) return nullptr;
    const pari_sp av = avma;
    GEN y = x;
    for (int b = 62 - __builtin_clzl(e); b >= 0; --b) {
        GEN z = long_product(y, y);
        if (!z) z = MCA_guard([y] { return ::sqri(y); });
        if ((e >> b) & 1) {
            GEN t = long_product(z, x);
            z = t ? t : MCA_guard([z, x] { return ::mulii(z, x); });
        }
        // Only the last result stays on the stack.
        y = MCA_guard_quiet([av, z] { return ::gerepileuptoint(av, z); });
    }
    return y;
}

}  // namespace

MCAT_gen gmul(MCAT_gen x, MCAT_gen y) {
    if (GEN z = long_product(x, y)) return z;
    return MCA_guard([x, y] { return ::gmul(x, y); });
}
MCAT_gen gsqr(MCAT_gen x) {
    if (GEN z = long_product(x, x)) return z;
    return MCA_guard([x] { return ::gsqr(x); });
}
MCAT_gen gpui(MCAT_gen x, MCAT_gen n, long p) {
    const long lp = MCA_lib_prec(p);
    check_power(x, n);
    if (GEN z = long_power(x, n)) return z;
    const bool is_long = typ(n) != t_INT && p > MCA_LONG_ELEMENTARY_WORDS;
    return MCA_guard_long(is_long, "_power", [x, n, lp] { return ::gpow(x, n, lp); });
}
MCAT_gen gpuigs(MCAT_gen x, long n) { return gpui(x, stoi(n), prec); }
MCAT_gen gmulsg(long s, MCAT_gen y) {
    return MCA_guard([s, y] { return ::gmulsg(s, y); });
}
MCAT_gen gaddsg(long s, MCAT_gen y) {
    return MCA_guard([s, y] { return ::gaddsg(s, y); });
}
MCAT_gen gdivgs(MCAT_gen x, long s) {
    return MCA_guard([x, s] { return ::gdivgs(x, s); });
}
MCAT_gen gshift(MCAT_gen x, long n) {
    return MCA_guard([x, n] { return ::gshift(x, n); });
}

bool gcmp0(MCAT_gen x) {
    return value_of<int32_t>([x] { return ::gequal0(x); }) != 0;
}
bool gcmp1(MCAT_gen x) {
    return value_of<int32_t>([x] { return ::gequal1(x); }) != 0;
}
bool gcmp_1(MCAT_gen x) {
    return value_of<int32_t>([x] { return ::gequalm1(x); }) != 0;
}
int gcmp(MCAT_gen x, MCAT_gen y) {
    return value_of<int32_t>([x, y] { return ::gcmp(x, y); });
}
bool gegal(MCAT_gen x, MCAT_gen y) {
    return value_of<int32_t>([x, y] { return ::gequal(x, y); }) != 0;
}
int gsigne(MCAT_gen x) {
    return value_of<int32_t>([x] { return ::gsigne(x); });
}

MCAT_gen stoi(long n) {
    return MCA_guard_quiet([n] { return ::stoi(n); });
}
MCAT_gen utoi(unsigned long n) {
    return MCA_guard_quiet([n] { return ::utoi(n); });
}
std::string itostr(MCAT_gen x) {
    std::string s;
    MCA_guard([x, &s] {
        const pari_sp av = avma;
        s = ::itostr(x);
        set_avma(av);
        return x;
    });
    return s;
}
MCAT_gen dbltor(double d) {
    return MCA_guard([d] { return ::dbltor(d); });
}
namespace {
// The library's conversion gives 0 or a wrong value below the smallest
// normal double; such a real is rounded to the nearest subnormal (ties to
// even) here.
double subnormal_of(MCAT_gen x) {
    const long e = expo(x);
    const unsigned long top = static_cast<unsigned long>(x[2]);
    // |x| = top * 2^(e - 63) (lower words below); subnormals count in 2^-1074.
    const long shift = -1074 - (e - 63);
    if (shift >= 65) return signe(x) < 0 ? -0.0 : 0.0;
    bool sticky = false;
    for (long i = 3; i < lg(x) && !sticky; ++i) sticky = x[i] != 0;
    unsigned long q = 0;
    if (shift == 64) {
        // top has its high bit set: at least half of the smallest subnormal.
        q = top != (1ul << 63) || sticky ? 1 : 0;
    } else {
        // shift >= 12 here: x lies below 2^-1022.
        q = top >> shift;
        const unsigned long dropped = top << (64 - shift);
        const bool half = dropped >> 63;
        const bool more = (dropped << 1) != 0 || sticky;
        if (half && (more || (q & 1))) ++q;
    }
    const double r = std::ldexp(static_cast<double>(q), -1074);
    return signe(x) < 0 ? -r : r;
}
}  // namespace

double rtodbl(MCAT_gen x) {
    return value_of<double>([x] {
        return typ(x) == t_REAL && signe(x) != 0 && expo(x) < -1022 ? subnormal_of(x)
                                                                    : ::gtodouble(x);
    });
}
double gtodouble(MCAT_gen x) { return rtodbl(x); }
long itos(MCAT_gen x) {
    return value_of<long>([x] { return ::itos(x); });
}
long gtolong(MCAT_gen x) {
    return value_of<long>([x] { return ::gtolong(x); });
}
MCAT_gen gtofp(MCAT_gen x, long p) {
    MCA_lib_prec(p);
    return MCA_guard([x, p] { return tofp(x, p); });
}
MCAT_gen gsetprec(MCAT_gen x, long p) {
    const long lp = MCA_lib_prec(p);
    return MCA_guard([x, p, lp] { return set_words(x, p, lp); });
}
MCAT_gen grndtoi(MCAT_gen x, long* e) {
    long ee = 0;
    GEN r = MCA_guard([x, &ee] { return ::grndtoi(x, &ee); });
    if (e) *e = ee;
    return r;
}
MCAT_gen gcvtoi(MCAT_gen x, long* e) {
    long ee = 0;
    GEN r = MCA_guard([x, &ee] { return ::gcvtoi(x, &ee); });
    if (e) *e = ee;
    return r;
}
MCAT_gen mkcomplex(MCAT_gen re, MCAT_gen im) {
    return MCA_guard_quiet([re, im] { return ::mkcomplex(re, im); });
}
MCAT_gen mkfrac(MCAT_gen num, MCAT_gen den) {
    return MCA_guard_quiet([num, den] { return ::mkfrac(num, den); });
}
MCAT_gen setsign(MCAT_gen x, int s) {
    return MCA_guard_quiet([x, s] {
        GEN r = ::gcopy(x);
        if ((typ(r) == t_INT || typ(r) == t_REAL) && signe(r)) setsigne(r, s < 0 ? -1 : 1);
        return r;
    });
}
MCAT_gen real2n(long n, long p) {
    const long lp = MCA_lib_prec(p);
    return MCA_guard([n, lp] { return ::real2n(n, lp); });
}

MCAT_gen mppi(long p) {
    const long lp = MCA_lib_prec(p);
    return MCA_guard([p, lp] { return rounded(::mppi(lp), p); });
}
MCAT_gen mpeuler(long p) {
    const long lp = MCA_lib_prec(p);
    return MCA_guard([p, lp] { return rounded(::mpeuler(lp), p); });
}
MCAT_gen mpcatalan(long p) {
    const long lp = MCA_lib_prec(p);
    return MCA_guard([p, lp] { return rounded(::mpcatalan(lp), p); });
}

// Elementary functions run long only at very high precision, the special
// ones (gamma, zeta ...) already at a few hundred digits or far out.
#define MCA_TRANSCENDENTAL(name, lib, kernel_name, reduced)               \
    MCAT_gen name(MCAT_gen x, long p) {                                   \
        const long lp = MCA_lib_prec(p);                                  \
        check_reduces(x, p, reduces::reduced);                            \
        return MCA_guard_long(p > MCA_LONG_ELEMENTARY_WORDS, kernel_name, \
                              [x, lp] { return ::lib(x, lp); });          \
    }
#define MCA_SPECIAL(name, lib, kernel_name)                        \
    MCAT_gen name(MCAT_gen x, long p) {                            \
        const long lp = MCA_lib_prec(p);                           \
        return MCA_guard_long(MCA_long_special(x, p), kernel_name, \
                              [x, lp] { return ::lib(x, lp); });   \
    }
MCA_TRANSCENDENTAL(gexp, gexp, "exp", imag_part)
MCA_TRANSCENDENTAL(glog, glog, "ln", nothing)
MCA_TRANSCENDENTAL(gsin, gsin, "sin", real_part)
MCA_TRANSCENDENTAL(gcos, gcos, "cos", real_part)
MCA_TRANSCENDENTAL(gtan, gtan, "tan", real_part_tan)
MCA_TRANSCENDENTAL(gatan, gatan, "arctan", nothing)

// The library's arcsin and arccos of a complex z add z (times I) to a root
// of 1 - z^2 that is nearly its negative on one side of the real axis, so
// that far from 0 the sum cancels to nothing there: arcsin(1e19 + I) and
// arccos(1e19 - I) raised "singularity". Off the real axis
// f(conj z) = conj f(z), and the other side has no cancellation.
#define MCA_CONJUGATE_SIDE(name, lib, side, kernel_name)                            \
    MCAT_gen name(MCAT_gen x, long p) {                                             \
        const long lp = MCA_lib_prec(p);                                            \
        return MCA_guard_long(p > MCA_LONG_ELEMENTARY_WORDS, kernel_name, [x, lp] { \
            if (typ(x) == t_COMPLEX && ::gsigne(gel(x, 2)) == (side))               \
                return ::gconj(::lib(::gconj(x), lp));                              \
            return ::lib(x, lp);                                                    \
        });                                                                         \
    }
MCA_CONJUGATE_SIDE(gasin, gasin, 1, "arcsin")
MCA_CONJUGATE_SIDE(gacos, gacos, -1, "arccos")
#undef MCA_CONJUGATE_SIDE

MCA_TRANSCENDENTAL(gsh, gsinh, "sinh", imag_part)
MCA_TRANSCENDENTAL(gch, gcosh, "cosh", imag_part)
MCA_SPECIAL(ggamma, ggamma, "gamma")

// zeta far from the real axis: the library's sum takes more than |Im s|
// terms (seconds at 10^5, days at 10^8) and its stack grows with them, up
// to many gigabytes at once from about 10^16 on, each overflow doubling
// the stack for the next try. From 2^40 on, where a float of 10 digits
// has no more than 24 bits below its point, the value is given up as a
// loss of precision; where 2^-s lies below the precision the library's
// answer 1 stays.
MCAT_gen gzeta(MCAT_gen x, long p) {
    const long lp = MCA_lib_prec(p);
    if (typ(x) == t_COMPLEX && !::gequal0(gel(x, 2)) && ::gexpo(gel(x, 2)) >= 40 &&
        ::gcmpsg(prec2nbits(lp), gel(x, 1)) > 0)
        MCA_raise_library_error(MCA_ERR_PRECISION);
    return MCA_guard_long(MCA_long_special(x, p), "zeta", [x, lp] { return ::gzeta(x, lp); });
}
#undef MCA_TRANSCENDENTAL
#undef MCA_SPECIAL

// tanh(x + I y) = (sinh 2x + I sin 2y) / (cosh 2x + cos 2y). Once
// e^(-2|x|) lies below the precision that is sign(x) + I 2 sin(2y) e^(-2|x|),
// and just sign(x) where the imaginary part lies below the smallest real of
// an image. The library's own quotient carries some |x| / 22 more words
// instead, more than an image holds from |x| = 10^6 on (tanh(1e6 + I) raised
// "Overflow/underflow"), and runs out of stack further out.
MCAT_gen gth(MCAT_gen x, long p) {
    const long lp = MCA_lib_prec(p);
    check_reduces(x, p, reduces::imag_part_tanh);
    return MCA_guard_long(p > MCA_LONG_ELEMENTARY_WORDS, "tanh", [x, lp] {
        if (typ(x) == t_COMPLEX) {
            GEN re = gel(x, 1), im = gel(x, 2);
            // from 2^30 on e^(-2|x|) is far below every image
            const bool huge = gexpo(re) >= 30;
            if (!gequal0(re) &&
                (huge || std::fabs(gtodouble(re)) > 0.35 * double(prec2nbits(lp) + 8))) {
                GEN one = real_1(lp);
                if (gsigne(re) < 0) togglesign(one);
                if (huge) return one;
                GEN e = ::gexp(gmulsg(-2, gabs(re, lp)), lp);
                if (expo(e) + 1 < MCA_IMAGE_EXPO_MIN) return one;
                GEN y = gmul(gmulsg(2, ::gsin(gmulsg(2, im), lp)), e);
                if (typ(y) == t_REAL && signe(y) && expo(y) < MCA_IMAGE_EXPO_MIN) return one;
                return mkcomplex(one, y);
            }
        }
        return ::gtanh(x, lp);
    });
}

// W near the branch point -1/e of the two real branches: with
// t = 1 + e x and p = +-sqrt(2t) (minus on branch -1),
// W = -1 + p - p^2/3 + 11/72 p^3 - 43/540 p^4 + 769/17280 p^5, whose error
// p^6 is below the precision once |t| < 2^(-bits/2). The library's Halley
// step divides by w + 1 there, or runs out of stack just below -1/e.
static GEN lambert_at_branch_point(GEN x, long branch, long lp) {
    GEN t = ::addsr(1, ::mulrr(::mpexp(::real_1(lp)), x));
    if (signe(t) && expo(t) >= -prec2nbits(lp) / 2) return nullptr;
    if (!signe(t)) return ::real_m1(lp);
    GEN p = ::gsqrt(::shiftr(t, 1), lp);
    if (branch == -1) p = ::gneg(p);
    static const long num[] = {769, -43, 11, -1, 1}, den[] = {17280, 540, 72, 3, 1};
    GEN w = ::gen_0;
    for (int k = 0; k < 5; ++k) w = ::gmul(p, ::gadd(w, ::gdivgs(::stoi(num[k]), den[k])));
    return ::gadd(::real_m1(lp), w);
}

MCAT_gen glambertW(MCAT_gen x, long branch, long p) {
    const long lp = MCA_lib_prec(p);
    // Off the principal branch a tiny x is as far out as a huge one: the
    // library's iteration runs out of bounds from about 2^(-2^17) on.
    const bool tiny = branch != 0 && !gequal0(x) && gexpo(x) <= -(1L << MCA_LONG_SPECIAL_EXPO);
    return MCA_guard_long(tiny || MCA_long_special(x, p), "lambertW", [x, branch, lp] {
        if ((branch == 0 || branch == -1) && typ(x) == t_REAL && signe(x) < 0) {
            const pari_sp av = avma;
            if (GEN w = lambert_at_branch_point(x, branch, lp)) return ::gerepilecopy(av, w);
            set_avma(av);
        }
        return ::glambertW(x, branch, lp);
    });
}

MCAT_gen racine(MCAT_gen x) {
    return MCA_guard([x] { return ::sqrtint(x); });
}
bool carreparfait(MCAT_gen x) {
    return value_of<int32_t>([x] { return typ(x) == t_INT ? ::Z_issquare(x) : 0; }) != 0;
}
bool isprime(MCAT_gen x) {
    const pari_sp av = avma;
    // Only a prime's proof may run long: a composite is told by the
    // pseudoprime test, in the kernel unless the number is huge.
    const bool is_long = MCA_long_integer(x, MCA_LONG_PROOF_BITS);
    if (is_long && signe(x) > 0 && !MCA_long_integer(x, MCA_LONG_PSP_BITS)) {
        GEN maybe = MCA_guard([x] { return ::BPSW_psp(x) ? gen_1 : gen_0; });
        set_avma(av);
        if (maybe == gen_0) return false;
    }
    GEN r = MCA_guard_long(is_long, "isprime", [x] { return ::isprime(x) ? gen_1 : gen_0; });
    const bool prime = signe(r) != 0;
    set_avma(av);
    return prime;
}
MCAT_gen mpfact(long n) {
    // log2(n!) by Stirling; a factorial that no image can hold is refused.
    if (n > 2 && std::lgamma(double(n) + 1.0) / std::log(2.0) > MCA_MAX_BITS) too_long();
    return MCA_guard([n] { return ::mpfact(n); });
}
MCAT_gen auxdecomp(MCAT_gen n) {
    return MCA_guard_long(MCA_long_integer(n, MCA_LONG_FACTOR_BITS), "ifactor",
                          [n] { return ::Z_factor(::absi(n)); });
}

MCAT_gen lisexpr(const char* text, long p) {
    if (!text) MEV_set_error(kErrIllegalArg, "number");
    const char* s = text;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    const char* digits = s;
    size_t count = 0;
    while (std::isdigit(static_cast<unsigned char>(*s))) ++s, ++count;
    bool real = false;
    if (*s == '.') {
        real = true;
        ++s;
        while (std::isdigit(static_cast<unsigned char>(*s))) ++s, ++count;
    }
    if (count == 0) MEV_set_error(kErrIllegalArg, "number");
    if (*s == 'e' || *s == 'E') {
        real = true;
        ++s;
        if (*s == '+' || *s == '-') ++s;
        if (!std::isdigit(static_cast<unsigned char>(*s))) MEV_set_error(kErrIllegalArg, "number");
        while (std::isdigit(static_cast<unsigned char>(*s))) ++s;
    }
    if (*s) MEV_set_error(kErrIllegalArg, "number");
    if (!real) {
        while (*digits == '0' && std::isdigit(static_cast<unsigned char>(digits[1]))) ++digits;
        // Decimal digits beyond what an image holds.
        if (double(std::strlen(digits)) * 3.3219280948873622 > MCA_MAX_BITS + 4) too_long();
        GEN v = MCA_guard([digits] { return ::strtoi(digits); });
        return negative ? gneg(v) : v;
    }
    const long lp = MCA_lib_prec(p);
    GEN v = MCA_guard([digits, lp, p] { return rounded(::strtor(digits, lp), p); });
    return negative ? gneg(v) : v;
}

MCAT_gen gerepile_copy(MCAT_sp av, MCAT_gen x) {
    return MCA_guard([av, x] { return ::gerepilecopy(av, x); });
}
void gerepilemany(MCAT_sp av, MCAT_gen* objects[], int n) {
    MCA_guard([av, objects, n] {
        ::gerepilemany(av, objects, n);
        return gen_0;
    });
}

}  // namespace MCAP
