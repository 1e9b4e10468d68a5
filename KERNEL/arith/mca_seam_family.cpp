// Library routines of the arithmetic built-ins (arith/mca_pari_family.h).
#include "arith/mca_pari_family.h"

#include <cmath>

#include "arith/mca_seam_internal.h"

// The library's header comes last (see mca_pari_lib.h).
#include "arith/mca_pari_lib.h"
#undef gach
#undef gash
#undef gath
#undef mpexp1

namespace MCAP {

// Elementary routines run long only at very high precision, the special
// ones already at a few hundred digits or far out.
#define MCA_FAMILY_ROUTINE(name, lib, is_long, kernel_name)                            \
    MCAT_gen name(MCAT_gen x, long p) {                                                \
        const long lp = MCA_lib_prec(p);                                               \
        return MCA_guard_long(is_long, kernel_name, [x, lp] { return ::lib(x, lp); }); \
    }
MCA_FAMILY_ROUTINE(gath, gatanh, p > MCA_LONG_ELEMENTARY_WORDS, "arctanh")
MCA_FAMILY_ROUTINE(lib_erfc, gerfc, MCA_long_special(x, p), "erfc")
#undef MCA_FAMILY_ROUTINE

namespace {

// exp(x) - 1 of a real x with |x| >= 1, where the difference loses
// nothing, from exp with a guard word: the library's own routine raises
// its precision with the size of x and runs out of stack far out
// (exp1(1e20), exp1(-1e20)). Below -(bits + 2) ln 2 the value rounds to -1.
GEN expm1_far(GEN x, long lp) {
    if (signe(x) < 0 && (expo(x) > 30 || -::rtodbl(x) > double(prec2nbits(lp) + 2) * M_LN2))
        return ::real_m1(lp);
    const pari_sp av = avma;
    GEN e = ::mpexp(::rtor(x, lp + 1));
    return ::gerepileuptoleaf(av, ::rtor(::subrs(e, 1), lp));
}

// The same for a complex x whose real part a has |a| >= 1: exp(x) - 1 then
// stays away from 0, so it is computed as it reads; where exp(a) is below
// the precision of 1 the result is -1. The library's own routine asked for
// a stack of gigabytes far from 0 (exp1(1e15 + I)).
GEN cxexpm1_far(GEN x, long lp) {
    GEN a = gel(x, 1);
    if (::gsigne(a) < 0 &&
        (::gexpo(a) > 30 || -::gtodouble(a) > double(prec2nbits(lp) + 2) * M_LN2))
        return ::real_m1(lp);
    const pari_sp av = avma;
    GEN e = ::gexp(::gtofp(x, lp + 1), lp + 1);
    return ::gerepileupto(av, ::gtofp(::gsubgs(e, 1), lp));
}

bool farComplex(GEN x) {
    return typ(x) == t_COMPLEX && !::gequal0(gel(x, 1)) && ::gexpo(gel(x, 1)) >= 0;
}

// psi of a real x < 0 by the reflection psi(x) = psi(1 - x) - pi cot(pi t)
// with t = x - round(x), which is exact: the library's own routine loses t
// near the poles (psi(-1e-39) gave -1.67e39, psi(-1e-30) 1.000000001e30).
// At a pole (t = 0), and where the float holds no fraction, the library
// raises its error.
GEN psi_negative(GEN x, long lp) {
    if (expo(x) >= bit_prec(x) - 1) return nullptr;
    const pari_sp av = avma;
    GEN t = ::subri(x, ::roundr(x));
    if (!signe(t)) return nullptr;
    const long q = lp + 1;
    GEN a = ::gpsi(::subsr(1, x), q);
    GEN pi = ::mppi(q);
    GEN c = ::divrr(pi, ::gtan(::mulrr(pi, ::rtor(t, q)), q));
    return ::gerepileuptoleaf(av, ::rtor(::subrr(a, c), lp));
}

}  // namespace

MCAT_gen gpsi(MCAT_gen x, long p) {
    const long lp = MCA_lib_prec(p);
    return MCA_guard_long(MCA_long_special(x, p), "psi", [x, lp] {
        if (typ(x) == t_REAL && signe(x) < 0) {
            const pari_sp av = avma;
            if (GEN r = psi_negative(x, lp)) return r;
            set_avma(av);
        }
        return ::gpsi(x, lp);
    });
}

MCAT_gen mpexp1(MCAT_gen x, long p) {
    const long lp = MCA_lib_prec(p);
    if (typ(x) == t_COMPLEX) MCA_check_reduction(gel(x, 2), p, 1);
    return MCA_guard_long(p > MCA_LONG_ELEMENTARY_WORDS, "exp1", [x, lp] {
        if (typ(x) == t_REAL && signe(x) && expo(x) >= 0) return expm1_far(x, lp);
        if (farComplex(x)) return cxexpm1_far(x, lp);
        return ::gexpm1(x, lp);
    });
}

// The library's arcsinh and arccosh of a complex z with Re z < 0 add z to
// a root of z^2 + 1 or z^2 - 1 that is nearly -z, and far from 0 the sum
// cancels to nothing: arcsinh(-1e19 + I) raised "singularity". There the
// right half-plane serves: arcsinh z = -arcsinh(-z), and off the real axis
// arccosh z = arccosh(-z) + I pi sign(Im z).
MCAT_gen gash(MCAT_gen x, long p) {
    const long lp = MCA_lib_prec(p);
    return MCA_guard_long(p > MCA_LONG_ELEMENTARY_WORDS, "arcsinh", [x, lp] {
        if (typ(x) == t_COMPLEX && ::gsigne(gel(x, 1)) < 0) return ::gneg(::gasinh(::gneg(x), lp));
        return ::gasinh(x, lp);
    });
}

MCAT_gen gach(MCAT_gen x, long p) {
    const long lp = MCA_lib_prec(p);
    return MCA_guard_long(p > MCA_LONG_ELEMENTARY_WORDS, "arccosh", [x, lp] {
        if (typ(x) == t_COMPLEX && ::gsigne(gel(x, 1)) < 0) {
            const int side = ::gsigne(gel(x, 2));
            if (side != 0) {
                GEN pi = ::mppi(lp);
                return ::gadd(::gacosh(::gneg(x), lp),
                              ::mkcomplex(gen_0, side > 0 ? pi : ::negr(pi)));
            }
        }
        return ::gacosh(x, lp);
    });
}

namespace {

// E1 of a real 0 < x < 1 by its power series -gamma - ln x + sum over k >= 1
// of (-1)^(k-1) x^k / (k k!): the library's own routine runs out of stack
// for tiny positive arguments (1e-25 at 10 digits).
GEN eint1_below_one(GEN x, long lp) {
    const pari_sp av = avma;
    GEN y = ::gtofp(x, lp);
    const long bits = prec2nbits(lp);
    GEN t = y, sum = y;
    for (ulong k = 2;; ++k) {
        t = ::divru(::mulrr(t, y), k);
        GEN term = ::divru(t, k);
        sum = (k & 1) ? ::addrr(sum, term) : ::subrr(sum, term);
        if (!signe(term) || expo(sum) - expo(term) > bits) break;
    }
    return ::gerepileuptoleaf(av, ::subrr(sum, ::addrr(::mpeuler(lp), ::mplog(y))));
}

}  // namespace

MCAT_gen eint1(MCAT_gen x, long p) {
    const long lp = MCA_lib_prec(p);
    // E1(x) of a large imaginary part turns with e^(-x); the library does
    // not check that the float holds a digit of it.
    if (typ(x) == t_COMPLEX) MCA_check_reduction(gel(x, 2), p, 1, true);
    return MCA_guard_long(MCA_long_special(x, p), "eint", [x, lp] {
        if (typ(x) == t_REAL && signe(x) > 0 && expo(x) < 0) return eint1_below_one(x, lp);
        return ::eint1(x, lp);
    });
}

MCAT_gen lib_incgam(MCAT_gen a, MCAT_gen x, long p) {
    const long lp = MCA_lib_prec(p);
    return MCA_guard_long(MCA_long_special(a, p) || MCA_long_special(x, p), "igamma",
                          [a, x, lp] { return ::incgam(a, x, lp); });
}

MCAT_gen bigprem(MCAT_gen x, long) {
    return MCA_guard_long(MCA_long_integer(x, MCA_LONG_NEXTPRIME_BITS), "nextprime",
                          [x] { return ::nextprime(x); });
}

}  // namespace MCAP
