// Interval exponential, sine, hyperbolic sine and arctangent. The sine
// reduces a box by multiples of pi taken from the pi enclosure and splits
// it where the sine turns; the exponential of a complex box uses the sine
// for the sine and cosine of its imaginary range.
#include <cmath>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_pari.h"
#include "arith/miv_const.h"
#include "arith/miv_internal.h"
#include "arith/miv_interval.h"
#include "arith/miv_rdfun.h"
#include "base/mbs_errcodes.h"
#include "base/mev_error.h"
#include "store/mns_ref.h"
#include "store/mse_set.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"

namespace {

using Real = std::vector<uword>;

Real zero_real() { return miv_real().w; }
Real exact(const uword* x) { return Real(x, x + rd_len(x)); }
Real bound_of(MMMTheader* box, int slot) { return exact(miv_img(miv_bound(box, slot))); }

long expo(const uword* x) { return long(rd_expfield(x)) - long(RD_EXP_BIAS); }
bool finite_nonzero(const uword* x) {
    const signed char s = rd_sign(x);
    return s == 1 || s == -1;
}

Real add(const Real& x, const Real& y, int sub, signed char d) {
    Real r = zero_real();
    rdaddsubrr(r.data(), x.data(), y.data(), sub, d);
    return r;
}

const Real& lesser(const Real& a, const Real& b) {
    return comparerr(a.data(), b.data()) > 0 ? b : a;
}
const Real& greater(const Real& a, const Real& b) {
    return comparerr(a.data(), b.data()) < 0 ? b : a;
}

MMMTheader* unit_box() {
    MNST_ref one(MMMcopy(MCAC_r_one));
    miv_real m;
    copyrs(m.p(), -1);
    MMMTheader* lo = miv_wrap(m.p());
    return MIV_4nums2mmm_iv(lo, MMMcopy(MCAC_r_zero), one.release(), MMMcopy(MCAC_r_zero));
}

// A double near x (for choosing a reduction only).
double approx(const uword* x) {
    const signed char s = rd_sign(x);
    if (s == 0) return 0;
    if (s == RD_SIGN_INF) return HUGE_VAL;
    if (s == RD_SIGN_NINF) return -HUGE_VAL;
    double m = x[2] / 4294967296.0;
    if (rd_len(x) > 3) m += x[3] / 18446744073709551616.0;
    const long e = expo(x) + 1;
    const double v = e > 2000 ? HUGE_VAL : (e < -2000 ? 0.0 : std::ldexp(m, int(e)));
    return s < 0 ? -v : v;
}

// The exact real of a 64-bit integer.
Real of_int(int64_t k) {
    Real r(4);
    rd_init_real(r.data(), 4);
    if (k == 0) return r;
    uint64_t u = k < 0 ? uint64_t(-(k + 1)) + 1 : uint64_t(k);
    const int lz = __builtin_clzll(u);
    u <<= lz;
    r[2] = uword(u >> 32);
    r[3] = uword(u & 0xffffffffu);
    rd_set_sign(r.data(), k < 0 ? -1 : 1);
    r[1] = (r[1] & 0xff000000u) | (RD_EXP_BIAS + uword(63 - lz));
    return r;
}

struct Range {
    Real lo, hi;
};

// The pi bounds, pi_lo / 2 and 1 at the working precision, kept between
// calls.
struct PiBounds {
    int32_t words = 0;
    Real plo, phi, plo2, one;
};

const PiBounds& pi_bounds() {
    static PiBounds b;
    if (b.words != prec) {
        b.words = 0;
        b.plo = zero_real();
        b.phi = zero_real();
        MIV_const_bounds(MIV_PI, b.plo.data(), b.phi.data());
        b.plo2 = b.plo;
        b.plo2[1] -= 1;
        b.one = zero_real();
        copyrs(b.one.data(), 1);
        b.words = prec;
    }
    return b;
}

// The sine of reduced boxes, with the pi bounds of the call.
class Sine {
public:
    Sine()
        : plo(pi_bounds().plo),
          phi(pi_bounds().phi),
          plo2(pi_bounds().plo2),
          one(pi_bounds().one) {}

    // sin over [L, R] (finite, R - L < 2 pi).
    bool box(Real L, Real R, Range& out) {
        // Subtract an even multiple k pi of the right end: k pi lies in
        // [kpi_lo, kpi_hi].
        Real kpi_lo = zero_real(), kpi_hi = zero_real();
        const double r = approx(R.data());
        if (std::fabs(r) < 1125899906842624.0) {  // 2^50
            const int64_t k = 2 * int64_t(std::floor(r / (2 * M_PI)));
            if (k != 0) {
                const Real K = of_int(k);
                rdmulrr(kpi_lo.data(), K.data(), (k > 0 ? plo : phi).data(), -1);
                rdmulrr(kpi_hi.data(), K.data(), (k > 0 ? phi : plo).data(), 1);
            }
        } else {
            // Beyond the bits of the pi bounds, k pi_hi - k pi_lo exceeds
            // 2 pi: no reduction narrows the box.
            if (expo(R.data()) > 32 * long(rd_len(phi.data()) - 2) + 3) return false;
            std::vector<uint32_t> K = even_multiple(R);
            const bool kneg = int8_t(K[1] >> 24) < 0;
            rdmulri(kpi_lo.data(), (kneg ? phi : plo).data(), K.data(), -1);
            rdmulri(kpi_hi.data(), (kneg ? plo : phi).data(), K.data(), 1);
        }
        R = add(R, kpi_lo, 1, 1);
        L = add(L, kpi_hi, 1, -1);
        // sin(x - pi) = -sin x
        bool negate = false;
        for (int i = 0; comparerr(phi.data(), R.data()) < 0; ++i) {
            if (i == 4) return false;
            R = add(R, plo, 1, 1);
            L = add(L, phi, 1, -1);
            negate = !negate;
        }
        const Real mphi = miv_neg(phi);
        for (int i = 0; comparerr(L.data(), mphi.data()) < 0; ++i) {
            if (i == 4) return false;
            R = add(R, phi, 0, 1);
            L = add(L, plo, 0, -1);
            negate = !negate;
        }
        if (!reduced(L, R, 0, out)) return false;
        if (negate) out = Range{miv_neg(out.hi), miv_neg(out.lo)};
        return true;
    }

private:
    const Real &plo, &phi, &plo2, &one;

    // An even integer near R / pi, as an integer image.
    std::vector<uint32_t> even_multiple(const Real& R) {
        MCAT_stack_mark mark;
        // Both at two words more than pi, so that the quotient holds its
        // integer part even when R is a short exact power of two.
        const long words = long(rd_len(phi.data())) + 2;
        MCAT_gen g = MCAP::gsetprec(MCA_image_to_gen(R.data()), words);
        MCAT_gen p = MCAP::gsetprec(MCA_image_to_gen(phi.data()), words);
        MCAT_gen q = MCAP::gfloor(MCAP::gdiv(g, MCAP::gmulsg(2, p)));
        MCAT_gen k = MCAP::gmulsg(2, q);
        std::vector<uint32_t> img(MCA_gen_image_words(k));
        MCA_gen_to_image(k, img.data());
        return img;
    }

    Real sin_at(const Real& x, signed char d) {
        Real z = zero_real();
        MIV_sin_rd(z.data(), x.data(), d);
        return z;
    }

    // sin over [a, b] with -pi_hi <= a.
    bool reduced(const Real& a, const Real& b, int depth, Range& out) {
        if (depth > 8) return false;
        if (rd_sign(a.data()) >= 0) return nonneg(a, b, depth + 1, out);
        if (rd_sign(b.data()) <= 0) {
            Range r;
            if (!nonneg(miv_neg(b), miv_neg(a), depth + 1, r)) return false;
            out = Range{miv_neg(r.hi), miv_neg(r.lo)};
            return true;
        }
        Range p, n;
        if (!nonneg(zero_real(), b, depth + 1, p) || !nonneg(zero_real(), miv_neg(a), depth + 1, n))
            return false;
        const Real nh = miv_neg(n.hi), nl = miv_neg(n.lo);
        out = Range{lesser(p.lo, nh), greater(p.hi, nl)};
        return true;
    }

    // sin over [a, b] with 0 <= a <= b.
    bool nonneg(const Real& a, const Real& b, int depth, Range& out) {
        if (depth > 8) return false;
        const bool b_le_pi = comparerr(b.data(), plo.data()) <= 0;
        const bool a_above_half = comparerr(a.data(), plo2.data()) > 0;
        if (b_le_pi && a_above_half) {
            // sin x = sin(pi - x), pi - x in [pi_lo - b, pi_hi - a]
            Real lo = add(plo, b, 1, -1), hi = add(phi, a, 1, 1);
            if (comparerr(a.data(), b.data()) == 0 && comparerr(hi.data(), plo2.data()) <= 0) {
                // A point: one pass at the lower end; |sin'| <= 1 bounds
                // the rest of the short range.
                out = Range{zero_real(), zero_real()};
                MIV_sin_bounds(out.lo.data(), out.hi.data(), lo.data());
                out.hi = add(out.hi, add(hi, lo, 1, 1), 0, 1);
                return true;
            }
            return reduced(lo, hi, depth + 1, out);
        }
        if (comparerr(b.data(), plo2.data()) <= 0) {
            if (comparerr(a.data(), b.data()) == 0) {
                out = Range{zero_real(), zero_real()};
                MIV_sin_bounds(out.lo.data(), out.hi.data(), a.data());
                return true;
            }
            out = Range{sin_at(a, -1), sin_at(b, 1)};
            return true;
        }
        if (b_le_pi) {
            // the maximum at pi/2 lies inside; past it sin x >= sin(pi_lo - b)
            const Real s1 = sin_at(a, -1), s2 = sin_at(add(plo, b, 1, -1), -1);
            out = Range{lesser(s1, s2), one};
            return true;
        }
        if (comparerr(a.data(), plo.data()) >= 0) {
            // sin x = -sin(x - pi)
            Range r;
            if (!reduced(add(a, phi, 1, -1), add(b, plo, 1, 1), depth + 1, r)) return false;
            out = Range{miv_neg(r.hi), miv_neg(r.lo)};
            return true;
        }
        Range p, q;
        if (!reduced(add(plo, phi, 1, -1), add(b, plo, 1, 1), depth + 1, p)) return false;
        if (!nonneg(a, plo, depth + 1, q)) return false;
        const Real ph = miv_neg(p.hi), pl = miv_neg(p.lo);
        out = Range{lesser(ph, q.lo), greater(pl, q.hi)};
        return true;
    }
};

[[noreturn]] void complex_box(const char* fname) { MEV_set_error(kErrIllegalArg, fname); }

void require_real(MMMTheader* iv, const char* fname) {
    for (size_t i = 0; i < MMMcounter(iv); ++i)
        if (!MIV_is_real(miv_box(iv, i))) complex_box(fname);
}

// [f(L) rounded down, f(R) rounded up] of a real box, f increasing.
MMMTheader* increasing_image(MMMTheader* box, void (*f)(uword*, const uword*, signed char)) {
    miv_real lo, hi;
    f(lo.p(), miv_img(miv_bound(box, MIV_LEFT)), -1);
    f(hi.p(), miv_img(miv_bound(box, MIV_RIGHT)), 1);
    return miv_real_box(lo.p(), hi.p());
}

void exp_real(uword* z, const uword* x, signed char d) { MIV_exp(z, x, d); }

// The image of a real interval (owned) under an increasing function.
MMMTheader* increasing_real(MMMTheader* iv, const char* fname,
                            void (*f)(uword*, const uword*, signed char)) {
    MNST_ref x(iv);
    require_real(iv, fname);
    miv_box_list boxes;
    for (size_t i = 0; i < MMMcounter(iv); ++i) boxes.add(increasing_image(miv_box(iv, i), f));
    return boxes.done();
}

}  // namespace

MMMTheader* MIV_mmm_sin(MMMTheader* box) {
    const Real L = bound_of(box, MIV_LEFT), R = bound_of(box, MIV_RIGHT);
    if (!finite_nonzero(L.data()) && rd_sign(L.data()) != 0) return unit_box();
    if (!finite_nonzero(R.data()) && rd_sign(R.data()) != 0) return unit_box();
    Sine sine;
    // wider than 2 pi: the whole range
    Real h = add(R, L, 1, 1);
    if (finite_nonzero(h.data())) h[1] -= 1;
    if (comparerr(pi_bounds().plo.data(), h.data()) < 0) return unit_box();
    Range r;
    if (!sine.box(L, R, r)) return unit_box();
    Real one = zero_real(), mone = zero_real();
    copyrs(one.data(), 1);
    copyrs(mone.data(), -1);
    if (comparerr(r.lo.data(), mone.data()) < 0) r.lo = mone;
    if (comparerr(r.hi.data(), one.data()) >= 0)
        return MIV_4nums2mmm_iv(miv_wrap(r.lo.data()), MMMcopy(MCAC_r_zero), MMMcopy(MCAC_r_one),
                                MMMcopy(MCAC_r_zero));
    return miv_real_box(r.lo.data(), r.hi.data());
}

MMMTheader* MIV_sin(MMMTheader* iv, const char* fname) {
    MNST_ref x(iv);
    require_real(iv, fname);
    miv_box_list boxes;
    for (size_t i = 0; i < MMMcounter(iv); ++i) boxes.add(MIV_mmm_sin(miv_box(iv, i)));
    return boxes.done();
}

MMMTheader* MIV_sinh(MMMTheader* iv, const char* fname) {
    return increasing_real(iv, fname, MIV_sinh_rd);
}

MMMTheader* MIV_atan(MMMTheader* iv, const char* fname) {
    return increasing_real(iv, fname, MIV_atan_rd);
}

MMMTheader* MIV_exp(MMMTheader* iv) {
    MNST_ref x(iv);
    miv_box_list boxes;
    for (size_t i = 0; i < MMMcounter(iv); ++i) {
        MMMTheader* box = miv_box(iv, i);
        MNST_ref E(increasing_image(box, exp_real));
        if (MIV_is_real(box)) {
            boxes.add(E.release());
            continue;
        }
        // exp(x + iy) = e^x (cos y + i sin y), cos y = sin(y + pi/2)
        MNST_ref im(MIV_im(box));
        MNST_ref S(MIV_mmm_sin(im));
        Real plo = zero_real(), phi = zero_real();
        MIV_const_bounds(MIV_PI, plo.data(), phi.data());
        plo[1] -= 1;
        phi[1] -= 1;
        const Real c_lo = add(bound_of(box, MIV_BOTTOM), plo, 0, -1);
        const Real c_hi = add(bound_of(box, MIV_TOP), phi, 0, 1);
        MNST_ref shifted(miv_real_box(c_lo.data(), c_hi.data()));
        MNST_ref K(MIV_mmm_sin(shifted));
        MNST_ref re(MIV_internal_mult_reals(MMMcopy(E), K.release()));
        MNST_ref imag(MIV_internal_mult_reals(E.release(), S.release()));
        boxes.add(MIV_4nums2mmm_iv(
            MMMcopy(miv_bound(re, MIV_LEFT)), MMMcopy(miv_bound(imag, MIV_LEFT)),
            MMMcopy(miv_bound(re, MIV_RIGHT)), MMMcopy(miv_bound(imag, MIV_RIGHT))));
    }
    return boxes.done();
}
