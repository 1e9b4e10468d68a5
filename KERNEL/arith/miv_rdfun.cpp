// Directed-rounding exp, exp - 1 and sinh by series with bounded remainders.
#include "arith/miv_rdfun.h"

#include <vector>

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
        if (expo(t.data()) < expo(S.data()) - 32 * long(n) && comparerr(x2.data(), k.data()) <= 0) break;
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
            if (expo(t.data()) < expo(y.data()) - 32 * long(n) && comparerr(q2.data(), k.data()) <= 0) break;
        }
        if (dd > 0 && rd_sign(t.data()) != 0) rdaddsubrr(y.data(), y.data(), t.data(), 0, dd);
    }
    if (s < 0) {
        rdcopynegrr(z, y.data(), d);
    } else {
        rdcopyrr(z, y.data(), d);
    }
}
