// Sine and cosine integrals by their power series (with enough guard words
// for the cancellation of the alternating terms) or asymptotic expansions,
// and the modified Lentz evaluation of the continued fractions of the
// incomplete beta and gamma functions and of erfc.
#include "arith/mca_transcf.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "arith/mca_pari_family.h"
#include "arith/mca_seam_internal.h"
#include "base/mbs_errcodes.h"
#include "base/mev_error.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

namespace MCAP {
namespace {

long bits(long p) { return 32 * (p - 2); }

bool is_complex(MCAT_gen x) { return MCA_gen_type(x) == MCA_T_COMPLEX; }

// Exponent of |x| (of |x|^2 for a complex x, halved), LONG_MIN / 4 for 0.
long mag(MCAT_gen x) {
    if (gcmp0(x)) return LONG_MIN / 4;
    if (!is_complex(x)) return MCA_gen_exponent(x);
    return MCA_gen_exponent(gnorm(x)) / 2;
}

// x at q words (the parts of a complex x).
MCAT_gen at(MCAT_gen x, long q) {
    if (is_complex(x))
        return mkcomplex(gtofp(MCA_gen_component(x, 1), q), gtofp(MCA_gen_component(x, 2), q));
    return gtofp(x, q);
}

// Rounds the result back to p words.
MCAT_gen back(MCAT_gen x, long p) { return at(x, p); }

void check_type(MCAT_gen x) {
    const int t = MCA_gen_type(x);
    if (t != MCA_T_INT && t != MCA_T_REAL && t != MCA_T_COMPLEX && t != MCA_T_FRAC)
        MCA_raise_library_error(MCA_ERR_LIBRARY);
}

// |x| as a double (for choosing a method).
double approx_abs(MCAT_gen x) {
    const long e = mag(x);
    if (e > 1000) return 1e300;
    if (e < -1000) return 0;
    return std::ldexp(1.0, int(e));
}

// The power series of Si (si true) or of Ci - gamma - ln z.
MCAT_gen series(MCAT_gen z, bool si, long q) {
    const long B = bits(q);
    MCAT_gen z2 = gneg(gsqr(z));
    MCAT_gen term = si ? z : gun();
    MCAT_gen sum = si ? z : gzero();
    for (long k = si ? 2 : 1; k < 1000000; ++k) {
        MCA_count_step();
        const long d1 = si ? 2 * k - 2 : 2 * k - 1;
        term = gdivgs(gmul(term, z2), d1 * (d1 + 1));
        MCAT_gen t = gdivgs(term, si ? 2 * k - 1 : 2 * k);
        if (gcmp0(t)) break;
        sum = gadd(sum, t);
        if (mag(sum) - mag(t) >= B) break;
    }
    return sum;
}

// F = x f(x) and G = x g(x) of the asymptotic expansions.
void asymptotic(MCAT_gen z, long q, MCAT_gen* F, MCAT_gen* G) {
    const long B = bits(q);
    MCAT_gen z2 = gsqr(z);
    for (int which = 0; which < 2; ++which) {
        MCAT_gen term = which == 0 ? gtofp(gun(), q) : ginv(z);
        MCAT_gen sum = term;
        long last = mag(term);
        for (long m = which == 0 ? 1 : 2; m < 2000000; m += 2) {
            MCA_count_step();
            MCAT_gen t = gdiv(gmulsg(-m * (m + 1), term), z2);
            if (gcmp0(t)) break;
            const long e = mag(t);
            if (e >= last) break;  // the expansion starts to diverge
            sum = gadd(sum, t);
            term = t;
            last = e;
            if (mag(sum) - e >= B) break;
        }
        *(which == 0 ? F : G) = sum;
    }
}

// The words for the series of z at p: the alternating terms grow to about
// e^|z| before they fall.
long series_words(MCAT_gen z, long p) {
    return p + 2 + long(approx_abs(z) * 1.4426950408889634 / 32.0) + 1;
}

bool use_series(MCAT_gen z, long p) { return approx_abs(z) < double(2 * bits(p + 1) / 3); }

// The sine and cosine of the expansions take z at more words than it
// holds: their loss of precision is checked at its own. Si needs no such
// check: far out its oscillating part lies below the precision of pi/2.
void check_far(MCAT_gen z, long p) {
    MCA_check_reduction(is_complex(z) ? MCA_gen_component(z, 1) : z, p, 1, true);
}

MCAT_gen sinint_nonneg(MCAT_gen z, long p) {
    if (use_series(z, p)) {
        const long q = series_words(z, p);
        return series(at(z, q), true, q);
    }
    // An even count of words, all of which the library's words hold: its
    // check of the sine and cosine stays at the library's bits.
    const long q = (p + 2) & ~1L;
    MCAT_gen w = at(z, q), F, G;
    asymptotic(w, q, &F, &G);
    MCAT_gen r = gdiv(gadd(gmul(F, gcos(w, q)), gmul(G, gsin(w, q))), w);
    return gsub(gshift(mppi(q), -1), r);
}

MCAT_gen cosint_right(MCAT_gen z, long p) {
    if (use_series(z, p)) {
        const long q = series_words(z, p);
        MCAT_gen w = at(z, q);
        return gadd(gadd(mpeuler(q), glog(w, q)), series(w, false, q));
    }
    const long q = p + 1;
    check_far(z, p);
    MCAT_gen w = at(z, q), F, G;
    asymptotic(w, q, &F, &G);
    return gdiv(gsub(gmul(F, gsin(w, q)), gmul(G, gcos(w, q))), w);
}

bool negative_real_part(MCAT_gen z) {
    return gsigne(is_complex(z) ? MCA_gen_component(z, 1) : z) < 0;
}

// Modified Lentz evaluation of b0 + a1/(b1 + a2/(b2 + ...)) at q words.
MCAT_gen lentz(long q, MCAT_gen b0, const std::function<void(long, MCAT_gen*, MCAT_gen*)>& rule) {
    const long B = bits(q - 1);
    MCAT_gen tiny = real2n(-B, q);
    MCAT_gen f = gtofp(b0, q);
    if (gcmp0(f) || MCA_gen_exponent(f) < -B) f = tiny;
    MCAT_gen P = f, Q = gtofp(gzero(), q);
    for (long j = 1; j <= 99999; ++j) {
        MCA_count_step();
        MCAT_gen a, b;
        rule(j, &a, &b);
        if (gcmp0(a)) break;
        a = gtofp(a, q);
        b = gtofp(b, q);
        Q = gadd(b, gmul(a, Q));
        P = gadd(b, gdiv(a, P));
        const long eb = gcmp0(b) ? 0 : MCA_gen_exponent(b);
        if (gcmp0(Q) || MCA_gen_exponent(Q) < -B) Q = real2n(eb - B, q);
        if (gcmp0(P) || MCA_gen_exponent(P) < -B) P = real2n(eb - B, q);
        Q = ginv(Q);
        MCAT_gen delta = gmul(P, Q);
        f = gmul(f, delta);
        MCAT_gen e = gsub(delta, gun());
        if (gcmp0(e) || MCA_gen_exponent(e) < 5 - B) break;
    }
    return f;
}

// I_x(a, b) by the continued fraction (x below (a + 1)/(a + b + 2)).
MCAT_gen ibetacf(long q, MCAT_gen a, MCAT_gen b, MCAT_gen x) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_ibeta);
    if (gcmp0(a) || gcmp0(b)) MEV_set_error(kErrText, fn, "singularity");
    MCAT_gen ab = gadd(a, b);
    MCAT_gen beta;
    if (gcmp1(a)) {
        beta = ginv(b);
    } else if (gcmp1(b)) {
        beta = ginv(a);
    } else {
        beta = gdiv(gmul(ggamma(a, q), ggamma(b, q)), ggamma(ab, q));
    }
    auto rule = [a, b, x, ab](long j, MCAT_gen* aj, MCAT_gen* bj) {
        *bj = gun();
        if (j == 1) {
            *aj = gun();
        } else if (j % 2 == 0) {
            const long m = (j - 2) / 2;
            MCAT_gen am = gaddsg(m, a), a2m = gaddsg(2 * m, a);
            *aj = gneg(gdiv(gmul(gmul(am, gaddsg(m, ab)), x), gmul(a2m, gaddsg(1, a2m))));
        } else {
            const long m = (j - 1) / 2;
            MCAT_gen a2m = gaddsg(2 * m, a);
            *aj = gdiv(gmul(gmulsg(m, gaddsg(-m, b)), x), gmul(gaddsg(-1, a2m), a2m));
        }
    };
    MCAT_gen L = lentz(q, gzero(), rule);
    MCAT_gen pre = gdiv(gmul(gpui(x, a, q), gpui(gsub(gun(), x), b, q)), gmul(a, beta));
    return gmul(pre, L);
}

// The Wallis recurrence for b0 + a1/(b1 + a2/(b2 + ...)) in complex
// arithmetic at q words, two steps a round; numerators and denominators
// are divided by the older denominator after each round so that they
// stay in range.
// Convergence is not tested before min_terms terms.
MCAT_gen wallis_cx(long q, MCAT_gen b0, const std::function<void(long, MCAT_gen*, MCAT_gen*)>& rule,
                   long min_terms = 0) {
    const long B = bits(q - 1);
    MCAT_gen A1 = at(b0, q), A2 = gtofp(gun(), q);
    MCAT_gen B1 = gtofp(gun(), q), B2 = gtofp(gzero(), q);
    MCAT_gen e = A1;
    const MCAT_sp av = MCA_avma();
    // One step: false when the fraction ends with a zero numerator.
    auto step = [&](long j) {
        MCAT_gen a, b;
        rule(j, &a, &b);
        if (gcmp0(a)) return false;
        MCAT_gen A = gadd(gmul(b, A1), gmul(a, A2));
        MCAT_gen Bn = gadd(gmul(b, B1), gmul(a, B2));
        A2 = A1;
        B2 = B1;
        A1 = A;
        B1 = Bn;
        return true;
    };
    for (long j = 1; j <= 99999; j += 2) {
        MCA_count_step();
        if (!step(j)) break;
        MCAT_gen X = gdiv(A1, B1);
        e = X;
        if (!step(j + 1)) break;
        e = gdiv(A1, B1);
        MCAT_gen d = gsub(X, e);
        if (j >= min_terms && (gcmp0(d) || mag(d) < mag(e) - B)) break;
        A2 = gdiv(A2, B2);
        A1 = gdiv(A1, B2);
        B1 = gdiv(B1, B2);
        B2 = gtofp(gun(), q);
        MCAT_gen* keep[] = {&A1, &A2, &B1, &B2, &e};
        gerepilemany(av, keep, 5);
    }
    return e;
}

}  // namespace

// erfc(z) for Re z >= 0 by its continued fraction.
MCAT_gen erfccf_cx(long p, MCAT_gen z) {
    const long q = p + 1;
    z = at(z, q);
    MCAT_gen z2 = gsqr(z);
    MCAT_gen v = gmulsg(2, z2);
    // Near the imaginary axis the fraction of erfc converges too slowly to
    // catch the 1 of erfc z = 1 - erf z. There the Taylor series of erf
    // serves: with |Re z| < 1 its terms z^(2n+1) (-1)^n / (n! (2n+1)) keep
    // nearly one direction (on the axis all of them), so the sum loses only
    // a few bits, where the fraction of erf cancelled its denominators to 0
    // (erfc(14.0*I) raised "Division by zero").
    if (is_complex(z) && gcmp(MCA_gen_component(z, 1), gun()) < 0) {
        const long r = q + 1;
        // on the axis erf(I y) = I erfi(y), a real sum, and the 1 is kept
        const bool axis = gcmp0(MCA_gen_component(z, 1));
        MCAT_gen zr = axis ? gtofp(MCA_gen_component(z, 2), r) : at(z, r);
        MCAT_gen w = axis ? gsqr(zr) : gneg(gsqr(zr));
        // terms grow while n < |z|^2
        const long peak = long(std::min(std::ldexp(1.0, int(std::min(mag(w), 60L) + 1)), 1e15));
        MCAT_gen t = zr, sum = zr;
        const long Br = bits(r);
        const MCAT_sp av = MCA_avma();
        for (long n = 1; n < 100000000; ++n) {
            MCA_count_step();
            t = gdivgs(gmul(t, w), n);
            MCAT_gen term = gdivgs(t, 2 * n + 1);
            if (gcmp0(term)) break;
            sum = gadd(sum, term);
            if (n > peak && mag(sum) - mag(term) >= Br) break;
            if (n % 64 == 0) {
                MCAT_gen* keep[] = {&t, &sum};
                gerepilemany(av, keep, 2);
            }
        }
        MCAT_gen e = gdiv(gmulsg(2, sum), gsqrt(mppi(r), r));
        return axis ? mkcomplex(gtofp(gun(), r), gneg(e)) : gsub(gun(), e);
    }
    MCAT_gen pre = gdiv(gmulsg(2, gmul(z, gexp(gneg(z2), q))), gsqrt(mppi(q), q));
    auto rule = [v](long j, MCAT_gen* aj, MCAT_gen* bj) {
        *aj = stoi(-2 * j * (2 * j - 1));
        *bj = gaddsg(4 * j + 1, v);
    };
    return gdiv(pre, wallis_cx(q, gaddsg(1, v), rule));
}

namespace {

// erf(z) = 2z e^(-z^2) / sqrt(pi) * sum (2z^2)^n / (1 3 5 ... (2n + 1)),
// summed at q words.
MCAT_gen erf_series(MCAT_gen z, long q) {
    const long B = bits(q);
    MCAT_gen v = gmulsg(2, gsqr(z));
    MCAT_gen term = gtofp(gun(), q), sum = term;
    for (long n = 1; n < 1000000; ++n) {
        MCA_count_step();
        term = gdivgs(gmul(term, v), 2 * n + 1);
        if (gcmp0(term)) break;
        sum = gadd(sum, term);
        if (mag(sum) - mag(term) >= B) break;
    }
    return gdiv(gmulsg(2, gmul(z, sum)), gmul(gsqrt(mppi(q), q), gexp(gsqr(z), q)));
}

// The asymptotic expansion of erfc(z), Re z > 0.
MCAT_gen erfc_asymptotic(MCAT_gen z, long q) {
    const long B = bits(q);
    MCAT_gen v = gmulsg(2, gsqr(z));
    MCAT_gen term = ginv(z), sum = term;
    long last = mag(term);
    for (long m = 1; m < 2000000; m += 2) {
        MCA_count_step();
        MCAT_gen t = gdiv(gmulsg(-m, term), v);
        if (gcmp0(t)) break;
        const long e = mag(t);
        if (e >= last) break;
        sum = gadd(sum, t);
        term = t;
        last = e;
        if (mag(sum) - e >= B) break;
    }
    return gdiv(sum, gmul(gsqrt(mppi(q), q), gexp(gsqr(z), q)));
}

}  // namespace

MCAT_gen gerfc(MCAT_gen x, long p) {
    check_type(x);
    const long B = bits(p);
    const bool cx = is_complex(x);
    MCAT_gen z = at(x, p + 1);
    if (gcmp0(z)) return gtofp(gun(), p);
    MCAT_gen n2 = cx ? gnorm(z) : gsqr(z);
    if (gcmp(n2, stoi(B / 3)) < 0) {
        // 1 - erf loses about |z|^2 / ln 2 bits where erfc is small or the
        // terms of the sum cancel
        const double bound = std::ldexp(1.0, int(MCA_gen_exponent(n2) + 1));
        const long q = p + 2 + long(bound * 1.4426950408889634 / 32.0);
        return back(gsub(gun(), erf_series(at(x, q), q)), p);
    }
    const bool reflect = negative_real_part(z);
    const bool asymptotic = gcmp(n2, stoi(cx ? 30 * B : 3 * B)) >= 0;
    if (reflect && asymptotic) {
        // erfc(-z) < e^(-Re z^2) is far below a unit of the last place of 2;
        // past 2^22 the e^(z^2) of the expansion is no real any more
        if (!cx || gcmp(greal(gsqr(z)), stoi(1L << 22)) >= 0) return gtofp(gdeux(), p);
    }
    MCAT_gen w = reflect ? gneg(z) : z;
    MCAT_gen r;
    if (!asymptotic) r = cx ? erfccf_cx(p, w) : erfccf(p, w);
    else r = erfc_asymptotic(w, p + 1);
    if (reflect) r = gsub(gdeux(), r);
    return back(r, p);
}

MCAT_gen gsinint(MCAT_gen x, long p) {
    check_type(x);
    if (gcmp0(x)) return gtofp(gzero(), p);
    if (negative_real_part(x)) return back(gneg(sinint_nonneg(gneg(x), p)), p);
    return back(sinint_nonneg(x, p), p);
}

MCAT_gen gcosint(MCAT_gen x, long p) {
    check_type(x);
    if (gcmp0(x)) MCA_raise_library_error(MCA_ERR_SINGULARITY);
    if (!is_complex(x)) {
        if (gsigne(x) > 0) return back(cosint_right(x, p), p);
        // Ci(x) = Ci(|x|) + i pi for x < 0
        return mkcomplex(back(cosint_right(gneg(x), p), p), mppi(p));
    }
    if (!negative_real_part(x) || use_series(x, p)) return back(cosint_right(x, p), p);
    // Re z < 0: Ci(z) = Ci(-z) + i pi for Im z > 0, - i pi for Im z < 0
    MCAT_gen w = gneg(x);
    MCAT_gen r = cosint_right(w, p);
    const int s = gsigne(MCA_gen_component(w, 2));
    if (s != 0) r = gadd(r, mkcomplex(gzero(), s < 0 ? mppi(p + 1) : gneg(mppi(p + 1))));
    return back(r, p);
}

MCAT_gen ibeta(MCAT_gen a, MCAT_gen b, MCAT_gen x, long p) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_ibeta);
    const long q = p + 1;
    a = gtofp(a, q);
    b = gtofp(b, q);
    x = gtofp(x, q);
    if (gsigne(x) < 0 || gcmp(x, gun()) > 0) MEV_set_error(kErrOutOfRange, fn);
    if (gcmp1(x)) return gtofp(gun(), p);
    if (gcmp0(x)) return gtofp(gzero(), p);
    MCAT_gen t = gdiv(gaddsg(1, a), gaddsg(2, gadd(a, b)));
    if (gcmp(x, t) < 0) return gtofp(ibetacf(q, a, b, x), p);
    return gtofp(gsub(gun(), ibetacf(q, b, a, gsub(gun(), x))), p);
}

MCAT_gen igammacf(long p, MCAT_gen a, MCAT_gen x) {
    const long q = p + 1;
    a = gtofp(a, q);
    x = gtofp(x, q);
    MCAT_gen b1 = gsub(gaddsg(1, x), a);
    auto rule = [a, b1](long j, MCAT_gen* aj, MCAT_gen* bj) {
        *aj = j == 1 ? gun() : gmulsg(j - 1, gaddsg(-(j - 1), a));
        *bj = gaddsg(2 * (j - 1), b1);
    };
    MCAT_gen L = lentz(q, gzero(), rule);
    return gtofp(gmul(gmul(gexp(gneg(x), q), gpui(x, a, q)), L), p);
}

MCAT_gen erfccf(long p, MCAT_gen x) {
    const long q = p + 1;
    x = gtofp(x, q);
    MCAT_gen v = gmulsg(2, gsqr(x));
    auto rule = [v](long j, MCAT_gen* aj, MCAT_gen* bj) {
        *aj = gmulsg(-2 * j * (2 * j - 1), gun());
        *bj = gaddsg(4 * j + 1, v);
    };
    MCAT_gen K = lentz(q, gaddsg(1, v), rule);
    MCAT_gen pre = gdiv(gmulsg(2, gmul(x, gexp(gneg(gsqr(x)), q))), gsqrt(mppi(q), q));
    return gtofp(gdiv(pre, K), p);
}

MCAT_gen incgam(MCAT_gen a, MCAT_gen x, long p) {
    for (MCAT_gen v : {a, x}) {
        const int t = MCA_gen_type(v);
        if (t != MCA_T_INT && t != MCA_T_REAL && t != MCA_T_FRAC)
            MCA_raise_library_error(MCA_ERR_LIBRARY);
    }
    if (gsigne(x) < 0) MCA_raise_library_error(MCA_ERR_SINGULARITY);
    if (gcmp0(x)) {
        if (gsigne(a) <= 0) MCA_raise_library_error(MCA_ERR_SINGULARITY);
        return ggamma(gtofp(a, p), p);
    }
    // Gamma(0, x) is E1(x): near x = 0 the continued fraction below needs
    // more terms than it may take and ends far from the value.
    if (gcmp0(a)) return gtofp(eint1(x, p), p);
    // a = 0, -1, -2, ... leaves only the continued fraction
    const bool pole = gsigne(a) <= 0 && gcmp(gfloor(a), a) == 0;
    if (pole || gcmp(gaddsg(-1, x), a) > 0) return igammacf(p, a, x);
    // Near a = 0 Gamma(a, x) = E1(x) + a c(x) with |c(x)| < (ln x)^2 / 2 + 1/3
    // for x <= 1 + a, while E1(x) > 1/5 there: an a below that bound's
    // share of the precision does not show in the value.
    const double lnx = double(std::labs(MCA_gen_exponent(gtofp(x, p + 1))) + 1) * M_LN2;
    const long spread = long(std::log2(5 * (lnx * lnx / 2 + 1.0 / 3))) + 2;
    if (MCA_gen_exponent(gtofp(a, p + 1)) + spread < -bits(p + 1)) return gtofp(eint1(x, p), p);
    // Gamma(a) - gamma(a, x) with gamma(a, x) = x^a e^-x sum x^n / (a (a+1) ... (a+n));
    // more words when the difference cancels (about -log2 |a| bits for a
    // small a), until the bits left cover p words
    for (long q = p + 1;;) {
        const long B = bits(q);
        MCAT_gen aq = gtofp(a, q), xq = gtofp(x, q);
        MCAT_gen term = ginv(aq), sum = term;
        for (long n = 1; n < 1000000; ++n) {
            MCA_count_step();
            term = gdiv(gmul(term, xq), gaddsg(n, aq));
            if (gcmp0(term)) break;
            sum = gadd(sum, term);
            if (MCA_gen_exponent(sum) - MCA_gen_exponent(term) >= B) break;
        }
        MCAT_gen G = ggamma(aq, q);
        MCAT_gen g = gmul(gmul(gpui(xq, aq, q), gexp(gneg(xq), q)), sum);
        MCAT_gen r = gsub(G, g);
        const long big = std::max(MCA_gen_exponent(G), MCA_gen_exponent(g));
        const long lost = gcmp0(r) ? B : big - MCA_gen_exponent(r);
        if (B - lost >= bits(p) + 16) return gtofp(r, p);
        q = std::max(q + 1, p + 2 + (lost + 31) / 32);
    }
}

}  // namespace MCAP
