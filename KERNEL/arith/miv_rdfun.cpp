// Directed-rounding exp, exp - 1 and sinh by series with bounded remainders.
#include "arith/miv_rdfun.h"

#include <cmath>
#include <vector>

#include "arith/miv_const.h"
#include "base/zel_hooks.h"

namespace {

using Real = std::vector<uword>;

Real new_real(size_t n) {
    Real r(n < 3 ? 3 : n);
    rd_init_real(r.data(), r.size());
    return r;
}

Real small(size_t n, sword v) {
    Real r = new_real(n);
    copyrs(r.data(), v);
    return r;
}

bool finite_nonzero(signed char s) { return s == 1 || s == -1; }

// Unbiased binary exponent of a finite non-zero real.
long expo(const uword* x) { return long(rd_expfield(x)) - long(RD_EXP_BIAS); }

void set_special(uword* z, signed char s) {
    rd_set_sign(z, s);
    if (s == 0) z[1] &= 0xff000000u;
}

void saturate(uword* z, signed char d) {
    if (d < 0) {
        setmaxfin(z);
    } else {
        set_special(z, RD_SIGN_INF);
    }
}

signed char flip(signed char d) { return static_cast<signed char>(-d); }

// x / 2^k for a finite non-zero x (exact: the exponent is lowered).
void scale_down(uword* x, uword k) {
    if (finite_nonzero(rd_sign(x))) x[1] -= k;
}

// The bounds of an interval constant at n words.
void const_bounds(MMMTheader* (*c)(), size_t n, Real& lo, Real& hi) {
    lo = new_real(n);
    hi = new_real(n);
    MIV_const_bounds(c, lo.data(), hi.data());
}

// Divides t by the positive integer k (which may exceed a word) in d.
void div_int(uword* t, long k, Real& scratch, signed char d) {
    if (k <= 0x7fffffffL) {
        copyrs(scratch.data(), sword(k));
        rddivrr(t, t, scratch.data(), d);
        return;
    }
    copyrs(scratch.data(), sword(k / 65536 + 1));
    rddivrr(t, t, scratch.data(), d);
    copyrs(scratch.data(), 65536);
    rddivrr(t, t, scratch.data(), d);
}

// arctan(y) for 0 <= y <= 0.3 by Euler's series
// arctan y = e * sum T_i, e = y / (1 + y^2), T_{i+1} = T_i z (2i+2)/(2i+3)
// with z = y^2 / (1 + y^2) <= 0.09: all terms are positive and the
// remainder after T is below T.
void atan_small(uword* z, const uword* y, signed char d) {
    const size_t n = rd_len(z);
    if (rd_sign(y) == 0) return set_special(z, 0);
    const Real one = small(n, 1);
    Real y2 = new_real(n), den = new_real(n), e = new_real(n), q = new_real(n), k = new_real(n);
    // e = y / (1 + y^2) in d: the denominator in -d.
    rdmulrr(y2.data(), y, y, flip(d));
    rdaddsubrr(den.data(), one.data(), y2.data(), 0, flip(d));
    rddivrr(e.data(), y, den.data(), d);
    // z = 1 - 1 / (1 + y^2) in d.
    rdmulrr(y2.data(), y, y, d);
    rdaddsubrr(den.data(), one.data(), y2.data(), 0, d);
    rddivrr(q.data(), one.data(), den.data(), flip(d));
    rdaddsubrr(q.data(), one.data(), q.data(), 1, d);
    Real T = small(n, 1), S = small(n, 1);
    for (long i = 0;; ++i) {
        if (i % 255 == 254) ZELV_services.interrupt();
        rdmulrr(T.data(), T.data(), q.data(), d);
        copyrs(k.data(), sword(2 * i + 2));
        rdmulrr(T.data(), T.data(), k.data(), d);
        div_int(T.data(), 2 * i + 3, k, d);
        rdaddsubrr(S.data(), S.data(), T.data(), 0, d);
        if (i < 4) continue;
        if (rd_sign(T.data()) == 0 || expo(T.data()) < expo(S.data()) - 32 * long(n)) break;
    }
    if (d > 0) rdaddsubrr(S.data(), S.data(), T.data(), 0, d);
    rdmulrr(z, e.data(), S.data(), d);
}

// arctan(y) for 0 <= y <= 1 in d: below 1/4 directly, else
// pi/6 + arctan(sqrt3 - 4 / (y + sqrt3)), the argument in (-0.29, 0.27].
void atan_unit(uword* z, const uword* y, signed char d) {
    const size_t n = rd_len(z);
    if (rd_sign(y) == 0 || expo(y) < -2) return atan_small(z, y, d);
    Real s3lo, s3hi, plo, phi;
    const_bounds(MIV_sqrt3, n, s3lo, s3hi);
    const_bounds(MIV_PI, n, plo, phi);
    const Real& s3 = d > 0 ? s3hi : s3lo;
    const Real four = small(n, 4), six = small(n, 6);
    Real u = new_real(n), a = new_real(n);
    // u increases with y and with sqrt3.
    rdaddsubrr(u.data(), y, s3.data(), 0, d);
    rddivrr(u.data(), four.data(), u.data(), flip(d));
    rdaddsubrr(u.data(), s3.data(), u.data(), 1, d);
    if (rd_sign(u.data()) < 0) {
        rdcopyabsrr(u.data(), u.data(), flip(d));
        atan_small(a.data(), u.data(), flip(d));
        rdcopynegrr(a.data(), a.data(), d);
    } else {
        atan_small(a.data(), u.data(), d);
    }
    Real p6 = new_real(n);
    rddivrr(p6.data(), (d > 0 ? phi : plo).data(), six.data(), d);
    rdaddsubrr(z, p6.data(), a.data(), 0, d);
}

}  // namespace

void MIV_expm1_rd(uword* z, const uword* x, signed char d) {
    const signed char s = rd_sign(x);
    if (s == RD_SIGN_NAN) return set_special(z, RD_SIGN_NAN);
    if (s == 0) return set_special(z, 0);
    if (s == RD_SIGN_INF || (s == 1 && expo(x) > 31)) return saturate(z, d);
    const size_t n = rd_len(z);
    const Real one = small(n, 1);
    if (s < 0 || expo(x) >= 0) {
        // No cancellation for x < 0 or x >= 1: exp(x) and the difference
        // both rounded in d keep the bound.
        Real e = new_real(n);
        MIV_exp(e.data(), x, d);
        rdaddsubrr(z, e.data(), one.data(), 1, d);
        return;
    }
    // 2x exactly (x is finite, below 2^32), to test that the next term
    // ratio x / (i + 1) is at most 1/2.
    Real x2(x, x + rd_len(x));
    x2[1] += 1;
    Real t = small(n, 1), S = new_real(n), k = new_real(n);
    for (sword i = 1;; ++i) {
        if (i % 255 == 0) ZELV_services.interrupt();
        rdmulrr(t.data(), t.data(), x, d);
        copyrs(k.data(), i);
        rddivrr(t.data(), t.data(), k.data(), d);
        rdaddsubrr(S.data(), S.data(), t.data(), 0, d);
        const signed char ts = rd_sign(t.data());
        if (ts == RD_SIGN_INF) return saturate(z, d);
        if (i < 4) continue;
        if (ts == 0 || rd_expfield(t.data()) <= 8) break;
        // Once later terms shrink by half at least, t bounds the remainder.
        copyrs(k.data(), i + 1);
        if (expo(t.data()) < expo(S.data()) - 32 * long(n) && comparerr(x2.data(), k.data()) <= 0)
            break;
    }
    if (d > 0) rdaddsubrr(S.data(), S.data(), t.data(), 0, d);
    rdcopyrr(z, S.data(), d);
}

void MIV_exp(uword* z, const uword* x, signed char d) {
    const signed char s = rd_sign(x);
    if (s == RD_SIGN_NAN || s == RD_SIGN_INF) return set_special(z, s);
    if (s == 0) return copyrs(z, 1);
    if (s == RD_SIGN_NINF) return set_special(z, 0);
    const size_t n = rd_len(z);
    // exp(x) = 1 / exp(|x|): bound exp(|x|) in the opposite direction.
    const signed char dd = s < 0 ? flip(d) : d;
    Real y = new_real(n);
    rdcopyabsrr(y.data(), x, dd);
    long squares = 0;
    if (rd_sign(y.data()) == 1 && expo(y.data()) >= 0) {
        squares = expo(y.data()) + 1;
        y[1] = (y[1] & 0xff000000u) | (RD_EXP_BIAS - 1);
    }
    Real e = new_real(n);
    MIV_expm1_rd(e.data(), y.data(), dd);
    const Real one = small(n, 1);
    rdaddsubrr(e.data(), e.data(), one.data(), 0, dd);
    for (long i = 0; i < squares; ++i) {
        if (i % 255 == 254) ZELV_services.interrupt();
        // Saturated: squaring changes nothing more.
        if (rd_sign(e.data()) != 1 || rd_expfield(e.data()) == RD_EXP_MAX) break;
        rdmulrr(e.data(), e.data(), e.data(), dd);
    }
    if (s < 0) {
        rddivrr(z, one.data(), e.data(), d);
    } else {
        rdcopyrr(z, e.data(), d);
    }
}

void MIV_sinh_rd(uword* z, const uword* x, signed char d) {
    const signed char s = rd_sign(x);
    if (!finite_nonzero(s)) return set_special(z, s);
    const size_t n = rd_len(z);
    // sinh is odd: bound sinh(|x|) in the opposite direction for x < 0.
    const signed char dd = s < 0 ? flip(d) : d;
    Real ax = new_real(n > rd_len(x) ? n : rd_len(x));
    rdcopyabsrr(ax.data(), x, dd);
    Real y = new_real(n);
    if (expo(ax.data()) > 2) {
        Real e = new_real(n), r = new_real(n);
        const Real one = small(n, 1), two = small(n, 2);
        MIV_exp(e.data(), ax.data(), dd);
        rddivrr(r.data(), one.data(), e.data(), flip(dd));
        rdaddsubrr(y.data(), e.data(), r.data(), 1, dd);
        rddivrr(y.data(), y.data(), two.data(), dd);
    } else {
        // All terms are positive: the partial sum bounds from below, and
        // once the term ratio q / ((m+4)(m+5)) is at most 1/2 the last term
        // bounds the remainder from above.
        Real t = new_real(n), q = new_real(n), k = new_real(n);
        rdcopyrr(t.data(), ax.data(), dd);
        rdcopyrr(y.data(), ax.data(), dd);
        rdmulrr(q.data(), ax.data(), ax.data(), dd);
        Real q2 = q;
        q2[1] += 1;
        for (sword m = 0;; m += 2) {
            if (m % 510 == 508) ZELV_services.interrupt();
            rdmulrr(t.data(), t.data(), q.data(), dd);
            copyrs(k.data(), (m + 2) * (m + 3));
            rddivrr(t.data(), t.data(), k.data(), dd);
            rdaddsubrr(y.data(), y.data(), t.data(), 0, dd);
            if (m < 8) continue;
            if (rd_sign(t.data()) == 0) break;
            copyrs(k.data(), (m + 4) * (m + 5));
            if (expo(t.data()) < expo(y.data()) - 32 * long(n) &&
                comparerr(q2.data(), k.data()) <= 0)
                break;
        }
        if (dd > 0 && rd_sign(t.data()) != 0) rdaddsubrr(y.data(), y.data(), t.data(), 0, dd);
    }
    if (s < 0) {
        rdcopynegrr(z, y.data(), d);
    } else {
        rdcopyrr(z, y.data(), d);
    }
}

void MIV_atan_rd(uword* z, const uword* x, signed char d) {
    const signed char s = rd_sign(x);
    const size_t n = rd_len(z);
    if (s == RD_SIGN_NAN || s == 0) return set_special(z, s);
    if (s == RD_SIGN_INF || s == RD_SIGN_NINF) {
        // +-pi/2, the pi bound chosen by the direction of the magnitude.
        const signed char dm = s == RD_SIGN_INF ? d : flip(d);
        Real lo, hi;
        const_bounds(MIV_PI, n, lo, hi);
        Real& p = dm > 0 ? hi : lo;
        scale_down(p.data(), 1);
        if (s == RD_SIGN_INF) return rdcopyrr(z, p.data(), d);
        return rdcopynegrr(z, p.data(), d);
    }
    // arctan is odd: bound arctan |x| in the opposite direction for x < 0.
    const signed char dd = s < 0 ? flip(d) : d;
    Real ax = new_real(rd_len(x) > n ? rd_len(x) : n);
    rdcopyabsrr(ax.data(), x, dd);
    const Real one = small(n, 1);
    Real y = new_real(n);
    const signed char c = comparerr(ax.data(), one.data());
    if (c == 0) {
        Real lo, hi;
        const_bounds(MIV_PI, n, lo, hi);
        y = dd > 0 ? hi : lo;
        scale_down(y.data(), 2);
    } else if (c < 0) {
        atan_unit(y.data(), ax.data(), dd);
    } else {
        // arctan x = pi/2 - arctan(1/x).
        Real r = new_real(n), a = new_real(n), lo, hi;
        rddivrr(r.data(), one.data(), ax.data(), flip(dd));
        atan_unit(a.data(), r.data(), flip(dd));
        const_bounds(MIV_PI, n, lo, hi);
        Real& p = dd > 0 ? hi : lo;
        scale_down(p.data(), 1);
        rdaddsubrr(y.data(), p.data(), a.data(), 1, dd);
    }
    if (s < 0) {
        rdcopynegrr(z, y.data(), d);
    } else {
        rdcopyrr(z, y.data(), d);
    }
}

namespace {

// The sine series term by term, for very long series.
void sin_bounds_long(uword* lo, uword* hi, const uword* x, size_t n) {
    // sin x = P - N - R: P the positive terms t_0, t_2, ..., N the
    // negative ones, R the remainder after the last term, below the next
    // term for 0 < x <= 2 (the terms fall from the first on). Every term is
    // bounded from above only; each rounding moves a value by a factor
    // below 1 + u, u = 2^-(32(n-2)-1), and a term or a sum of K terms takes
    // at most 5K of them, so P and N exceed the true sums by less than the
    // factor 1 + 8Ku: the lower bounds follow by that relative margin.
    Real t = new_real(n), q = new_real(n), P = new_real(n), N = new_real(n), k = new_real(n);
    rdcopyrr(t.data(), x, 1);
    rdmulrr(q.data(), x, x, 1);
    rdcopyrr(P.data(), x, 1);
    const long bits = 32 * long(n - 2) + 8;
    long i = 1;
    for (;; ++i) {
        if (i % 255 == 0) ZELV_services.interrupt();
        rdmulrr(t.data(), t.data(), q.data(), 1);
        div_int(t.data(), 2 * i, k, 1);
        div_int(t.data(), 2 * i + 1, k, 1);
        Real& sum = i % 2 ? N : P;
        rdaddsubrr(sum.data(), sum.data(), t.data(), 0, 1);
        if (i < 4) continue;
        if (rd_sign(t.data()) == 0 || expo(t.data()) < expo(P.data()) - bits) break;
    }
    // the next term bounds the remainder
    rdmulrr(t.data(), t.data(), q.data(), 1);
    div_int(t.data(), 2 * i + 2, k, 1);
    div_int(t.data(), 2 * i + 3, k, 1);
    // margin 2^-g >= 8 (i + 2) u
    long g = 32 * long(n - 2) - 1;
    for (long m = 8 * (i + 2); m > 1; m = (m + 1) / 2) --g;
    Real dP = P, dN = N;
    if (rd_sign(dP.data()) == 1) dP[1] -= uword(g);
    if (rd_sign(dN.data()) == 1) dN[1] -= uword(g);
    Real Su = new_real(n), Sd = new_real(n), a = new_real(n);
    // upper: P - N (1 - 2^-g) + R
    rdaddsubrr(a.data(), N.data(), dN.data(), 1, -1);
    rdaddsubrr(Su.data(), P.data(), a.data(), 1, 1);
    rdaddsubrr(Su.data(), Su.data(), t.data(), 0, 1);
    // lower: P (1 - 2^-g) - N - R
    rdaddsubrr(a.data(), P.data(), dP.data(), 1, -1);
    rdaddsubrr(Sd.data(), a.data(), N.data(), 1, -1);
    rdaddsubrr(Sd.data(), Sd.data(), t.data(), 1, -1);
    // 0 <= sin x <= x on [0, 2].
    Real xu = new_real(n);
    rdcopyrr(xu.data(), x, 1);
    if (comparerr(Su.data(), xu.data()) > 0) Su = xu;
    if (rd_sign(Sd.data()) < 0) Sd = new_real(n);
    rdcopyrr(hi, Su.data(), 1);
    rdcopyrr(lo, Sd.data(), -1);
}

// Upper bounds of 1 / (2i + 1)! at n words (index i), kept between calls.
struct sin_coefficients {
    size_t words = 0;
    std::vector<Real> c;
    void fit(size_t n, size_t count) {
        if (words != n) {
            words = n;
            c.clear();
        }
        if (c.empty()) c.push_back(small(n, 1));
        while (c.size() < count) {
            const long i = long(c.size());
            Real a = c.back(), k = new_real(n);
            div_int(a.data(), 2 * i, k, 1);
            div_int(a.data(), 2 * i + 1, k, 1);
            c.push_back(a);
        }
    }
};

sin_coefficients sin_coef;

// A zero real of n words in r, kept between calls.
uword* scratch(Real& r, size_t n) {
    r.assign(n, 0u);
    rd_init_real(r.data(), n);
    return r.data();
}

// log2 of an upper bound of a finite positive x.
double log2_above(const uword* x) {
    double m = x[2] / 4294967296.0;
    if (rd_len(x) > 3) m += x[3] / 18446744073709551616.0;
    m += std::ldexp(1.0, -50);  // the words below and the rounding to a double
    return std::log2(m) * (1 + 1e-14) + double(expo(x) + 1);
}

}  // namespace

void MIV_sin_bounds(uword* lo, uword* hi, const uword* x) {
    const signed char s = rd_sign(x);
    if (s == 0 || s == RD_SIGN_NAN) {
        set_special(lo, s);
        return set_special(hi, s);
    }
    const size_t n = rd_len(lo) > rd_len(hi) ? rd_len(lo) : rd_len(hi);
    const long bits = 32 * long(n - 2) + 8;
    // sin x = P - N - R, P = x sum_k x^4k / (4k + 1)!, N = x^3 sum_k x^4k /
    // (4k + 3)!, over the terms t_i = x^(2i+1) / (2i+1)!, i <= M, and R
    // below t_(M+1) (the terms fall for 0 < x <= 2). M comes first from an
    // upper bound of log2 t_i in doubles, which also bounds t_(M+1) by a
    // power of two (one bit spare). Both sums run by Horner's rule in x^4
    // with upper bounds of the coefficients, every rounding upward; a term
    // takes at most 4i + 3 roundings, so P and N exceed the true sums by
    // less than the factor 1 + 8(M+2)u: the lower bounds follow by that
    // relative margin.
    const long ex = expo(x);
    if (2 * ex < -bits) {
        // |x| < 2^ex: the terms after x lie below x 2^-bits, less than a unit
        // of the last place (and x^2 may be too small for a real), so sin x
        // lies within one unit of x, on the side of zero.
        rdcopyrr(lo, x, -1);
        rdcopyrr(hi, x, 1);
        if (s > 0) rddecinc(lo, -1, -1);
        else rddecinc(hi, 1, 1);
        return;
    }
    const double lx = log2_above(x);
    if (ex < -(1L << 20)) return sin_bounds_long(lo, hi, x, n);
    // log2 (2i + 1)!, a little low, kept between calls
    static std::vector<double> lfact{0.0};
    long M = 0;
    double rexp = 0;
    for (long i = 1;; ++i) {
        if (lfact.size() <= size_t(i))
            lfact.push_back(lfact.back() +
                            (std::log2(double(2 * i)) + std::log2(double(2 * i + 1))) *
                                (1 - 1e-14));
        const double lt = double(2 * i + 1) * lx - lfact[size_t(i)];
        if (i > 4 && lt < double(ex - bits)) {
            M = i - 1;
            rexp = std::ceil(lt) + 1;
            break;
        }
        if (i > 2048) return sin_bounds_long(lo, hi, x, n);
    }
    if (sin_coef.words != n || sin_coef.c.size() < size_t(M + 1)) sin_coef.fit(n, size_t(M) + 16);
    static Real q, x3, y, Hp, Hn, a, P, N, R;
    rdmulrr(scratch(q, n), x, x, 1);
    rdmulrr(scratch(x3, n), q.data(), x, 1);
    rdmulrr(scratch(y, n), q.data(), q.data(), 1);
    const std::vector<Real>& c = sin_coef.c;
    const long topP = M % 2 ? M - 1 : M, topN = M % 2 ? M : M - 1;
    rdcopyrr(scratch(Hp, n), c[size_t(topP)].data(), 1);
    long steps = 0;
    for (long i = topP - 2; i >= 0; i -= 2) {
        if (++steps % 255 == 0) ZELV_services.interrupt();
        rdmulrr(Hp.data(), Hp.data(), y.data(), 1);
        rdaddsubrr(Hp.data(), Hp.data(), c[size_t(i)].data(), 0, 1);
    }
    rdcopyrr(scratch(Hn, n), c[size_t(topN)].data(), 1);
    for (long i = topN - 2; i >= 1; i -= 2) {
        if (++steps % 255 == 0) ZELV_services.interrupt();
        rdmulrr(Hn.data(), Hn.data(), y.data(), 1);
        rdaddsubrr(Hn.data(), Hn.data(), c[size_t(i)].data(), 0, 1);
    }
    rdmulrr(scratch(P, n), Hp.data(), x, 1);
    rdmulrr(scratch(N, n), Hn.data(), x3.data(), 1);
    uword* r = scratch(R, n);
    copyrs(r, 1);
    r[1] = (r[1] & 0xff000000u) | uword(long(RD_EXP_BIAS) + long(rexp));
    // margin 2^-g >= 8 (M + 2) u
    long g = 32 * long(n - 2) - 1;
    for (long m = 8 * (M + 2); m > 1; m = (m + 1) / 2) --g;
    static Real dP, dN, Su, Sd;
    rdcopyrr(scratch(dP, n), P.data(), 1);
    rdcopyrr(scratch(dN, n), N.data(), 1);
    if (rd_sign(dP.data()) == 1) dP[1] -= uword(g);
    if (rd_sign(dN.data()) == 1) dN[1] -= uword(g);
    // upper: P - N (1 - 2^-g) + R
    rdaddsubrr(scratch(a, n), N.data(), dN.data(), 1, -1);
    rdaddsubrr(scratch(Su, n), P.data(), a.data(), 1, 1);
    rdaddsubrr(Su.data(), Su.data(), r, 0, 1);
    // lower: P (1 - 2^-g) - N - R
    rdaddsubrr(a.data(), P.data(), dP.data(), 1, -1);
    rdaddsubrr(scratch(Sd, n), a.data(), N.data(), 1, -1);
    rdaddsubrr(Sd.data(), Sd.data(), r, 1, -1);
    // 0 <= sin x <= x on [0, 2].
    if (comparerr(Su.data(), x) > 0) {
        rdcopyrr(hi, x, 1);
    } else {
        rdcopyrr(hi, Su.data(), 1);
    }
    if (rd_sign(Sd.data()) < 0) {
        set_special(lo, 0);
    } else {
        rdcopyrr(lo, Sd.data(), -1);
    }
}

void MIV_sin_rd(uword* z, const uword* x, signed char d) {
    Real other = new_real(rd_len(z));
    if (d > 0) {
        MIV_sin_bounds(other.data(), z, x);
    } else {
        MIV_sin_bounds(z, other.data(), x);
    }
}

void MIV_ln_rd(uword* z, const uword* x, signed char d) {
    const signed char s = rd_sign(x);
    if (s == 0) return set_special(z, RD_SIGN_NINF);
    if (s == RD_SIGN_INF) return set_special(z, RD_SIGN_INF);
    if (s != 1) return set_special(z, RD_SIGN_NAN);
    const size_t n = rd_len(z);
    // x = m 2^e with m in [1/2, 1) for a lower bound (w <= 0) and in
    // [1, 2) for an upper one (w >= 0); ln m = 2 sum w^(2i+1)/(2i+1) with
    // w = (m - 1)/(m + 1), |w| <= 1/3. The magnitude A of the sum is
    // bounded from above, so ln m = d * 2A bounds in d.
    Real m(x, x + rd_len(x));
    long e = expo(x);
    bool power_of_two = x[2] == 0x80000000u;
    for (size_t i = 3; i < rd_len(x) && power_of_two; ++i) power_of_two = x[i] == 0;
    if (d < 0 && !power_of_two) {
        m[1] = (m[1] & 0xff000000u) | (RD_EXP_BIAS - 1);
        e += 1;
    } else {
        m[1] = (m[1] & 0xff000000u) | RD_EXP_BIAS;
    }
    const Real one = small(n, 1), two = small(n, 2);
    Real w = new_real(n), den = new_real(n), k = new_real(n);
    if (power_of_two) {
        // m = 1: w = 0
    } else if (d < 0) {
        // |w| = 2/(m + 1) - 1
        rdaddsubrr(den.data(), m.data(), one.data(), 0, -1);
        rddivrr(w.data(), two.data(), den.data(), 1);
        rdaddsubrr(w.data(), w.data(), one.data(), 1, 1);
    } else {
        // w = 1 - 2/(m + 1)
        rdaddsubrr(den.data(), m.data(), one.data(), 0, 1);
        rddivrr(w.data(), two.data(), den.data(), -1);
        rdaddsubrr(w.data(), one.data(), w.data(), 1, 1);
    }
    Real A = w;
    if (rd_sign(w.data()) != 0) {
        Real t = w, q = new_real(n);
        rdmulrr(q.data(), w.data(), w.data(), 1);
        for (long i = 0;; ++i) {
            if (i % 255 == 0) ZELV_services.interrupt();
            rdmulrr(t.data(), t.data(), q.data(), 1);
            copyrs(k.data(), sword(2 * i + 1));
            rdmulrr(t.data(), t.data(), k.data(), 1);
            div_int(t.data(), 2 * i + 3, k, 1);
            rdaddsubrr(A.data(), A.data(), t.data(), 0, 1);
            if (i < 4) continue;
            if (rd_sign(t.data()) == 0 || expo(t.data()) < expo(A.data()) - 32 * long(n)) break;
        }
        // remaining terms: at most t w^2 / (1 - w^2) <= t / 8
        rdaddsubrr(A.data(), A.data(), t.data(), 0, 1);
    }
    Real y = new_real(n);
    rdmulrr(y.data(), A.data(), two.data(), 1);
    if (d < 0 && rd_sign(y.data()) != 0) rdcopynegrr(y.data(), y.data(), -1);
    if (e != 0) {
        Real lo, hi, E = small(n, sword(e)), p = new_real(n);
        const_bounds(MIV_ln2, n, lo, hi);
        const bool use_hi = (e > 0) == (d > 0);
        rdmulrr(p.data(), E.data(), (use_hi ? hi : lo).data(), d);
        rdaddsubrr(y.data(), y.data(), p.data(), 0, d);
    }
    rdcopyrr(z, y.data(), d);
}
