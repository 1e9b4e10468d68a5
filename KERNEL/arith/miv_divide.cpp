// Quotients and reciprocals of intervals with outward rounding.
#include "arith/miv_divide.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "arith/mrd_split.h"

#include "arith/mca_number.h"
#include "arith/miv_internal.h"
#include "arith/miv_interval.h"
#include "base/mev_error.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"

namespace {

typedef std::vector<uword> real_t;

bool below_zero(signed char s) { return s == -1 || s == RD_SIGN_NINF; }
bool above_zero(signed char s) { return s == 1 || s == RD_SIGN_INF; }
bool infinite(signed char s) { return s == RD_SIGN_INF || s == RD_SIGN_NINF; }

// 1 / bound rounded with dir; the bound is neither zero nor NaN.
MMMTheader* recip_bound(MMMTheader* bound, signed char dir) {
    if (infinite(miv_sign(bound))) return MMMcopy(MCAC_r_zero);
    miv_real q;
    rddivrr(q.p(), miv_img(MCAC_r_one), miv_img(bound), dir);
    if (rd_sign(q.p()) == RD_SIGN_NAN) return MMMcopy(dir > 0 ? MCAC_rd_inf : MCAC_rd_ninf);
    return miv_wrap(q.p());
}

MMMTheader* real_box(MMMTheader* lo, MMMTheader* hi) {
    return MIV_4nums2mmm_iv(lo, MMMcopy(MCAC_r_zero), hi, MMMcopy(MCAC_r_zero));
}

// Appends the boxes of iv (borrowed) to the work interval at *k.
void add_boxes(MMMTheader* work, size_t* k, MMMTheader* iv) {
    for (size_t i = 0; i < MMMcounter(iv); ++i) {
        if (*k >= MMMcounter(work)) MEV_set_error(kErrInternal, "MIV_divide");
        *MMMgetPtrAdr(work, (*k)++) = MMMcopy(miv_box(iv, i));
    }
}

// Bounds of [a1, a2] / [p1, p2], the divisor real and free of 0: the
// extremes lie at the corners. A NaN quotient widens to the whole line.
void divide_component(MMMTheader* a1, MMMTheader* a2, MMMTheader* p1, MMMTheader* p2,
                      MMMTheader** lo, MMMTheader** hi) {
    miv_real L, U, q;
    bool first = true, nan = false;
    for (MMMTheader* a : {a1, a2})
        for (MMMTheader* p : {p1, p2}) {
            rddivrr(q.p(), miv_img(a), miv_img(p), -1);
            if (rd_sign(q.p()) == RD_SIGN_NAN) nan = true;
            else if (first || comparerr(q.p(), L.p()) == -1) rdcopyrr(L.p(), q.p(), -1);
            rddivrr(q.p(), miv_img(a), miv_img(p), 1);
            if (rd_sign(q.p()) == RD_SIGN_NAN) nan = true;
            else if (first || comparerr(q.p(), U.p()) == 1) rdcopyrr(U.p(), q.p(), 1);
            first = false;
        }
    if (nan) {
        *lo = MMMcopy(MCAC_rd_ninf);
        *hi = MMMcopy(MCAC_rd_inf);
        return;
    }
    MNST_ref keep(miv_wrap(L.p()));
    *hi = miv_wrap(U.p());
    *lo = keep.release();
}

// a / b for a box a and a real box b free of 0 (neither consumed).
MMMTheader* divide_by_real(MMMTheader* a, MMMTheader* b) {
    MMMTheader* p1 = miv_bound(b, MIV_LEFT);
    MMMTheader* p2 = miv_bound(b, MIV_RIGHT);
    MMMTheader *rl, *rh, *il, *ih;
    divide_component(miv_bound(a, MIV_LEFT), miv_bound(a, MIV_RIGHT), p1, p2, &rl, &rh);
    MNST_ref krl(rl), krh(rh);
    divide_component(miv_bound(a, MIV_BOTTOM), miv_bound(a, MIV_TOP), p1, p2, &il, &ih);
    return MIV_4nums2mmm_iv(krl.release(), il, krh.release(), ih);
}

// -bound as a new cell (exact).
MMMTheader* negated_cell(MMMTheader* bound) {
    miv_real q;
    rdcopyrr(q.p(), miv_img(bound), 1);
    const signed char s = rd_sign(q.p());
    if (s == RD_SIGN_INF) rd_set_sign(q.p(), RD_SIGN_NINF);
    else if (s == RD_SIGN_NINF) rd_set_sign(q.p(), RD_SIGN_INF);
    else if (s == 1 || s == -1) rd_set_sign(q.p(), static_cast<signed char>(-s));
    return miv_wrap(q.p());
}

// v / (a^2 + b^2) for bound cells v, a, b: the squares and their sum
// rounded up, the quotient rounded with dir.
miv_real over_square_sum(MMMTheader* v, MMMTheader* a, MMMTheader* b, signed char dir) {
    miv_real a2, b2, q;
    rdmulrr(a2.p(), miv_img(a), miv_img(a), 1);
    rdmulrr(b2.p(), miv_img(b), miv_img(b), 1);
    rdaddsubrr(a2.p(), a2.p(), b2.p(), 0, 1);
    rddivrr(q.p(), miv_img(v), a2.p(), dir);
    return q;
}

// The larger (pick > 0) or smaller of two reals; NaN when either is.
miv_real pick_of(miv_real a, miv_real b, int pick) {
    if (rd_sign(a.p()) == RD_SIGN_NAN) return a;
    if (rd_sign(b.p()) == RD_SIGN_NAN) return b;
    const signed char c = comparerr(a.p(), b.p());
    return (pick > 0 ? c >= 0 : c <= 0) ? a : b;
}

// -x exactly, as a real of the working precision.
miv_real negated(miv_real x) {
    miv_real n;
    rdcopynegrr(n.p(), x.p(), 0);
    return n;
}

// 1 / b for a complex box b = [p1, p2] x [q1, q2] containing 0 (not
// consumed): 1/(p + iq) = (p - iq) / (p^2 + q^2) avoids the rectangle
// (SL, SR) x (SB, ST) whose sides come from the corners of b, each rounded
// towards 0; the cover is the four boxes around it, cut to the half-planes
// that the position of b allows. Normal form.
MMMTheader* invert_complex0(MMMTheader* b) {
    MMMTheader* p1 = miv_bound(b, MIV_LEFT);
    MMMTheader* p2 = miv_bound(b, MIV_RIGHT);
    MMMTheader* q1 = miv_bound(b, MIV_BOTTOM);
    MMMTheader* q2 = miv_bound(b, MIV_TOP);
    auto whole_plane = [] {
        return MIV_4nums2iv(MMMcopy(MCAC_rd_ninf), MMMcopy(MCAC_rd_ninf), MMMcopy(MCAC_rd_inf),
                            MMMcopy(MCAC_rd_inf));
    };
    if (miv_sign(p1) == 0 && miv_sign(p2) == 0 && miv_sign(q1) == 0 && miv_sign(q2) == 0)
        return whole_plane();
    const bool left = below_zero(miv_sign(p1)), right = above_zero(miv_sign(p2));
    const bool lower = below_zero(miv_sign(q1)), upper = above_zero(miv_sign(q2));
    // Only the sides of the boxes kept are formed: a side at a bound 0 of b
    // would be 0/0.
    miv_real SL, SR, ST, SB;
    if (left) SL = pick_of(over_square_sum(p1, p1, q1, 1), over_square_sum(p1, p1, q2, 1), 1);
    if (right) SR = pick_of(over_square_sum(p2, p2, q1, -1), over_square_sum(p2, p2, q2, -1), -1);
    if (lower)
        ST = pick_of(negated(over_square_sum(q1, p1, q1, 1)),
                     negated(over_square_sum(q1, p2, q1, 1)), -1);
    if (upper)
        SB = pick_of(negated(over_square_sum(q2, p2, q2, -1)),
                     negated(over_square_sum(q2, p1, q2, -1)), 1);
    for (miv_real* side : {&SL, &SR, &ST, &SB}) {
        const signed char sg = rd_sign(side->p());
        if (sg == RD_SIGN_NAN || infinite(sg)) return whole_plane();
    }
    auto cell = [](miv_real& x) { return miv_wrap(x.p()); };
    auto copy = [](MMMTheader* c) { return MMMcopy(c); };
    // 1/b lies in Re >= 0 when b does, and in Im >= 0 when b lies in Im <= 0.
    MNST_ref relo(left ? copy(MCAC_rd_ninf) : copy(MCAC_r_zero));
    MNST_ref rehi(right ? copy(MCAC_rd_inf) : copy(MCAC_r_zero));
    MNST_ref mlo(upper ? cell(SB) : copy(MCAC_r_zero));
    MNST_ref mhi(lower ? cell(ST) : copy(MCAC_r_zero));
    miv_box_list boxes;
    // left and right of the rectangle, between its lower and upper sides
    if (left) boxes.add(MIV_4nums2mmm_iv(copy(MCAC_rd_ninf), copy(mlo), cell(SL), copy(mhi)));
    if (right) boxes.add(MIV_4nums2mmm_iv(cell(SR), copy(mlo), copy(MCAC_rd_inf), copy(mhi)));
    // above and below it, as wide as the half-planes allow
    if (lower) boxes.add(MIV_4nums2mmm_iv(copy(relo), cell(ST), copy(rehi), copy(MCAC_rd_inf)));
    if (upper) boxes.add(MIV_4nums2mmm_iv(copy(relo), copy(MCAC_rd_ninf), copy(rehi), cell(SB)));
    return boxes.done();
}

// 1 / b for a complex box b free of 0 (not consumed), as conj(b) / |b|^2:
// a new one-box interval.
MMMTheader* invert_complex(MMMTheader* b) {
    MNST_ref re(MIV_re(b)), im(MIV_im(b));
    MNST_ref s(MIV_square_sum(re, im));
    MMMTheader* s1 = miv_bound(s, MIV_LEFT);
    MMMTheader* s2 = miv_bound(s, MIV_RIGHT);
    MMMTheader *rl, *rh, *il, *ih;
    divide_component(miv_bound(b, MIV_LEFT), miv_bound(b, MIV_RIGHT), s1, s2, &rl, &rh);
    MNST_ref krl(rl), krh(rh);
    MNST_ref n1(negated_cell(s2)), n2(negated_cell(s1));
    divide_component(miv_bound(b, MIV_BOTTOM), miv_bound(b, MIV_TOP), n1, n2, &il, &ih);
    return MIV_4nums2iv(krl.release(), il, krh.release(), ih);
}

// ----- quotients by complex boxes free of 0 ----------------------------------
//
// Re(a/b) = (x p + y q) / (p^2 + q^2) and Im(a/b) = (y p - x q) / (p^2 + q^2)
// are linear in (x, y) for fixed b, so their extremes over a lie at its
// corners; for fixed (x, y) they are harmonic in p + iq, so over b they lie
// on its edges. On an edge each is g(c) = (h c + r w) / (c^2 + w^2) with w
// the fixed coordinate, whose extremes on the whole line are (r +- s)/(2w),
// s = sqrt(h^2 + r^2), reached at c = w (-r +- s) / h.

typedef signed char dir_t;

// Reals of one precision, wide enough for every bound of the two boxes
// plus a guard word, so that the bounds are taken exactly.
struct edge_math {
    size_t W;

    real_t make() const {
        real_t r(W);
        rd_init_real(r.data(), W);
        return r;
    }
    real_t of(const uword* x) const {
        real_t r = make();
        rdcopyrr(r.data(), x, 0);
        return r;
    }
    real_t small(sword k) const {
        real_t r = make();
        copyrs(r.data(), k);
        return r;
    }
    real_t mul(const real_t& a, const real_t& b, dir_t d) const {
        real_t r = make();
        rdmulrr(r.data(), a.data(), b.data(), d);
        return r;
    }
    real_t add(const real_t& a, const real_t& b, dir_t d, bool sub = false) const {
        real_t r = make();
        rdaddsubrr(r.data(), a.data(), b.data(), sub ? 1 : 0, d);
        return r;
    }
    real_t div(const real_t& a, const real_t& b, dir_t d) const {
        real_t r = make();
        rddivrr(r.data(), a.data(), b.data(), d);
        return r;
    }
    real_t neg(const real_t& a) const {
        real_t r = make();
        rdcopynegrr(r.data(), a.data(), 0);
        return r;
    }

    // A bound of sqrt(x) for a positive finite x: Newton's steps from a
    // double guess, then moved by units until its square passes x.
    real_t sqrt_bound(const real_t& x, dir_t d) const {
        real_t m = make();
        sword k = rdfission(m.data(), x.data(), 0);
        if (k % 2 != 0) {
            rdfusion(m.data(), m.data(), 1, 0);
            --k;
        }
        real_t y = make();
        rdcopyrealdouble(y.data(), std::sqrt(rdcopydoublereal(m.data(), 0)), 0);
        rdfusion(y.data(), y.data(), k / 2, 0);
        const real_t half = div(small(1), small(2), 0);
        for (size_t bits = 50; bits < 32 * W + 64; bits *= 2)
            y = mul(add(y, div(x, y, 0), 0), half, 0);
        for (int i = 0; i < 64; ++i) {
            const signed char c = comparerr(mul(y, y, static_cast<dir_t>(-d)).data(), x.data());
            if (d > 0 ? c >= 0 : c <= 0) return y;
            rddecinc(y.data(), d, d);
        }
        // sqrt(x) <= (x + 1) / 2 and sqrt(x) >= 2x / (x + 1)
        const real_t one = small(1);
        if (d > 0) return div(add(x, one, 1), small(2), 1);
        return div(mul(x, small(2), -1), add(x, one, 1), -1);
    }

    // g(c) rounded in direction d.
    real_t g_at(const real_t& h, const real_t& r, const real_t& w, const real_t& c, dir_t d) const {
        const real_t n = add(mul(h, c, d), mul(r, w, d), d);
        const signed char sn = rd_sign(n.data());
        // A smaller denominator moves the quotient in direction d when the
        // numerator has the sign of d.
        const dir_t dd = (sn == 0 || (sn > 0) == (d > 0)) ? -1 : 1;
        return div(n, add(mul(c, c, dd), mul(w, w, dd), dd), d);
    }

    // False when, in double arithmetic with a wide margin, neither critical
    // point c = w (-r +- s) / h lies near [lo, hi]: the end points then hold
    // the extremes, and the square roots are spared.
    static bool near_critical_point(const real_t& h, const real_t& r, const real_t& w,
                                    const real_t& lo, const real_t& hi) {
        double v[5];
        const real_t* xs[5] = {&h, &r, &w, &lo, &hi};
        for (int i = 0; i < 5; ++i) {
            const uword* x = xs[i]->data();
            if (rd_sign(x) != 0) {
                const int64_t e = int64_t(rd_expfield(x)) - int64_t(RD_EXP_BIAS);
                if (e < -400 || e > 400) return true;
            }
            v[i] = rdcopydoublereal(x, 0);
        }
        const double hd = v[0], rd = v[1], wd = v[2], lod = v[3], hid = v[4];
        const double s = std::sqrt(hd * hd + rd * rd);
        // -r + s and -r - s without cancellation ((s - r)(s + r) = h^2).
        const double mplus = rd <= 0 ? s - rd : hd * hd / (s + rd);
        const double mminus = rd >= 0 ? -(rd + s) : -hd * hd / (s - rd);
        const double margin =
            1e-9 * (std::fabs(lod) + std::fabs(hid) + std::fabs(wd) + std::fabs(rd)) + 1e-200;
        for (const double m : {mplus, mminus}) {
            const double c = wd * m / hd;
            if (!std::isfinite(c)) return true;
            if (c >= lod - margin - 1e-9 * std::fabs(c) && c <= hid + margin + 1e-9 * std::fabs(c))
                return true;
        }
        return false;
    }

    // An upper (d = +1) or lower (d = -1) bound of g over lo <= c <= hi.
    real_t edge_extremum(const real_t& h, const real_t& r, const real_t& w, const real_t& lo,
                         const real_t& hi, dir_t d) const {
        real_t best = g_at(h, r, w, lo, d);
        // A NaN candidate stands for an unknown bound and stays.
        auto take = [&](const real_t& v) {
            if (rd_sign(best.data()) == RD_SIGN_NAN) return;
            const signed char c = comparerr(v.data(), best.data());
            if (rd_sign(v.data()) == RD_SIGN_NAN || (d > 0 ? c > 0 : c < 0)) best = v;
        };
        if (comparerr(lo.data(), hi.data()) == 0 || rd_sign(best.data()) == RD_SIGN_NAN) return best;
        take(g_at(h, r, w, hi, d));
        const signed char sh = rd_sign(h.data()), sw = rd_sign(w.data());
        if (sw == 0) return best;  // h / c is monotone on an edge free of 0
        if (sh == 0) {
            // r w / (c^2 + w^2) is extreme at c = 0, where it is r / w.
            if (rd_sign(lo.data()) <= 0 && rd_sign(hi.data()) >= 0) take(div(r, w, d));
            return best;
        }
        if (!near_critical_point(h, r, w, lo, hi)) return best;
        const real_t S2lo = add(mul(h, h, -1), mul(r, r, -1), -1);
        const real_t S2hi = add(mul(h, h, 1), mul(r, r, 1), 1);
        const real_t slo = sqrt_bound(S2lo, -1), shi = sqrt_bound(S2hi, 1);
        const real_t minus_r = neg(r);
        const real_t klo = div(w, h, -1), khi = div(w, h, 1);
        const real_t two_w = mul(w, small(2), 0);
        for (const int sigma : {1, -1}) {
            // Where the critical point lies: c = (w / h) (-r + sigma s).
            const real_t mlo = add(minus_r, sigma > 0 ? slo : shi, -1, sigma < 0);
            const real_t mhi = add(minus_r, sigma > 0 ? shi : slo, 1, sigma < 0);
            real_t clo, chi;
            bool first = true;
            for (const real_t* k : {&klo, &khi})
                for (const real_t* m : {&mlo, &mhi}) {
                    const real_t a = mul(*k, *m, -1), b = mul(*k, *m, 1);
                    if (first || comparerr(a.data(), clo.data()) < 0) clo = a;
                    if (first || comparerr(b.data(), chi.data()) > 0) chi = b;
                    first = false;
                }
            if (comparerr(chi.data(), lo.data()) < 0 || comparerr(clo.data(), hi.data()) > 0)
                continue;
            // The value there, (r + sigma s) / (2 w), rounded outward.
            const dir_t nd = static_cast<dir_t>(sw > 0 ? d : -d);
            const real_t& sv = sigma * nd > 0 ? shi : slo;
            take(div(add(r, sv, nd, sigma < 0), two_w, d));
        }
        return best;
    }
};

bool finite_box(MMMTheader* b) {
    for (int slot : {MIV_LEFT, MIV_TOP, MIV_RIGHT, MIV_BOTTOM}) {
        const signed char s = miv_sign(miv_bound(b, slot));
        if (infinite(s) || s == RD_SIGN_NAN) return false;
    }
    return true;
}

// a / b for finite boxes, b free of 0 (neither consumed): a new box whose
// bounds are the extremes of the 16 corner-edge candidates of each part.
MMMTheader* mmm_divide(MMMTheader* a, MMMTheader* b) {
    size_t W = size_t(prec < 3 ? 3 : prec) + 1;
    for (MMMTheader* box : {a, b})
        for (int slot : {MIV_LEFT, MIV_TOP, MIV_RIGHT, MIV_BOTTOM})
            W = std::max(W, rd_len(miv_img(miv_bound(box, slot))) + 1);
    const edge_math m{W};
    auto bound = [&](MMMTheader* box, int slot) { return m.of(miv_img(miv_bound(box, slot))); };
    const real_t x1 = bound(a, MIV_LEFT), x2 = bound(a, MIV_RIGHT);
    const real_t y1 = bound(a, MIV_BOTTOM), y2 = bound(a, MIV_TOP);
    const real_t p1 = bound(b, MIV_LEFT), p2 = bound(b, MIV_RIGHT);
    const real_t q1 = bound(b, MIV_BOTTOM), q2 = bound(b, MIV_TOP);
    // One part: the extreme in direction d of g over the corners (u, v) of
    // a, u and v standing for (x, y) in the real part and (y, -x) in the
    // imaginary part.
    auto part = [&](const real_t* us, const real_t* vs, dir_t d) {
        real_t best;
        bool first = true, nan = false;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                const real_t& u = us[i];
                const real_t& v = vs[j];
                for (const real_t* q : {&q1, &q2})
                    for (const real_t& c : {m.edge_extremum(u, v, *q, p1, p2, d),
                                            m.edge_extremum(v, u, *(q == &q1 ? &p1 : &p2), q1, q2, d)}) {
                        if (rd_sign(c.data()) == RD_SIGN_NAN) {
                            nan = true;
                        } else if (first || (d > 0 ? comparerr(c.data(), best.data()) > 0
                                                   : comparerr(c.data(), best.data()) < 0)) {
                            best = c;
                            first = false;
                        }
                    }
            }
        miv_real out;
        if (nan) {
            rd_set_sign(out.p(), d > 0 ? RD_SIGN_INF : RD_SIGN_NINF);
            return miv_wrap(out.p());
        }
        rdcopyrr(out.p(), best.data(), d);
        return miv_wrap(out.p());
    };
    const real_t re_u[2] = {x1, x2}, re_v[2] = {y1, y2};
    const real_t im_u[2] = {y1, y2}, im_v[2] = {m.neg(x1), m.neg(x2)};
    MNST_ref rl(part(re_u, re_v, -1)), rh(part(re_u, re_v, 1));
    MNST_ref il(part(im_u, im_v, -1));
    MMMTheader* ih = part(im_u, im_v, 1);
    return MIV_4nums2mmm_iv(rl.release(), il.release(), rh.release(), ih);
}

// a / b for a box a and a complex box b free of 0 (neither consumed): the
// boxes of the quotient, added to the work interval.
void add_complex_quotient(MMMTheader* work, size_t* k, MMMTheader* a, MMMTheader* b) {
    if (finite_box(a) && finite_box(b)) {
        if (*k >= MMMcounter(work)) MEV_set_error(kErrInternal, "MIV_divide");
        *MMMgetPtrAdr(work, (*k)++) = mmm_divide(a, b);
        return;
    }
    // Unbounded boxes: a times the enclosure of 1/b.
    MNST_ref one(MTR_new_cat_interval(1));
    *MMMgetPtrAdr(one, 0) = MMMcopy(a);
    MSG_sig(one);
    MMMTheader* r = invert_complex(b);
    if (!MTR_is_cat(r, DOM_INTERVAL)) {
        MMMfree(r);
        return;
    }
    MNST_ref p(MIV_internal_mult(one.release(), r));
    if (MTR_is_cat(p, DOM_INTERVAL)) add_boxes(work, k, p);
}

}  // namespace

MMMTheader* MIV_invert_real(MMMTheader* b, bool split) {
    MMMTheader* l = miv_bound(b, MIV_LEFT);
    MMMTheader* r = miv_bound(b, MIV_RIGHT);
    const signed char sl = miv_sign(l), sr = miv_sign(r);
    if (below_zero(sl) && above_zero(sr)) {
        if (!split)
            return MIV_4nums2iv(MMMcopy(MCAC_rd_ninf), MMMcopy(MCAC_r_zero), MMMcopy(MCAC_rd_inf),
                                MMMcopy(MCAC_r_zero));
        MNST_ref neg(real_box(MMMcopy(MCAC_rd_ninf), recip_bound(l, 1)));
        MNST_ref pos(real_box(recip_bound(r, -1), MMMcopy(MCAC_rd_inf)));
        MMMTheader* iv = MTR_new_cat_interval(2);
        *MMMgetPtrAdr(iv, 0) = neg.release();
        *MMMgetPtrAdr(iv, 1) = pos.release();
        MSG_sig(iv);
        return iv;
    }
    if (sl == 0 && sr == 0) return nullptr;
    MNST_ref upper(sl == 0 ? MMMcopy(MCAC_rd_inf) : recip_bound(l, 1));
    MMMTheader* lower = sr == 0 ? MMMcopy(MCAC_rd_ninf) : recip_bound(r, -1);
    return MIV_4nums2iv(lower, MMMcopy(MCAC_r_zero), upper.release(), MMMcopy(MCAC_r_zero));
}

MMMTheader* MIV_invert(MMMTheader* x, bool split) {
    MNST_ref xr(x);
    const size_t n = MMMcounter(x);
    MNST_ref work(MTR_new_cat_interval(4 * n));
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) {
        MMMTheader* b = miv_box(x, i);
        MNST_ref zero(MMMcopy(MCAC_zero));
        if (!MIV_is_real(b) && !MIV_MMM_in(zero, b)) {
            MNST_ref one(MIV_4nums2mmm_iv(MMMcopy(MCAC_r_one), MMMcopy(MCAC_r_zero),
                                          MMMcopy(MCAC_r_one), MMMcopy(MCAC_r_zero)));
            add_complex_quotient(work, &k, one, b);
            continue;
        }
        MNST_ref r(MIV_is_real(b) ? MIV_invert_real(b, split) : invert_complex0(b));
        if (r.get() && MTR_is_cat(r, DOM_INTERVAL)) add_boxes(work, &k, r);
    }
    MMMTheader* all = work.release();
    return MIV_simplify_interval(all);
}

MMMTheader* MIV_divide(MMMTheader* x, MMMTheader* y) {
    MNST_ref X(MIV_convert(x, false)), Y(MIV_convert(y, false));
    if (MTR_is_cat(X, DOM_FAIL)) return X.release();
    if (MTR_is_cat(Y, DOM_FAIL)) return Y.release();
    const size_t nx = MMMcounter(X), ny = MMMcounter(Y);
    MNST_ref work(MTR_new_cat_interval(4 * nx * ny));
    size_t k = 0;
    for (size_t j = 0; j < ny; ++j) {
        MMMTheader* b = miv_box(Y, j);
        MNST_ref zero(MMMcopy(MCAC_zero));
        if (!MIV_is_real(b) && !MIV_MMM_in(zero, b)) {
            for (size_t i = 0; i < nx; ++i) add_complex_quotient(work, &k, miv_box(X, i), b);
            continue;
        }
        if (!MIV_is_real(b)) {
            MMMTheader* r = invert_complex0(b);
            if (!MTR_is_cat(r, DOM_INTERVAL)) {
                MMMfree(r);
                continue;
            }
            MNST_ref p(MIV_internal_mult(MMMcopy(X), r));
            if (MTR_is_cat(p, DOM_INTERVAL)) add_boxes(work, &k, p);
            continue;
        }
        if (!MIV_MMM_in(zero, b)) {
            for (size_t i = 0; i < nx; ++i) {
                if (k >= MMMcounter(work)) MEV_set_error(kErrInternal, "MIV_divide");
                *MMMgetPtrAdr(work, k++) = divide_by_real(miv_box(X, i), b);
            }
            continue;
        }
        MMMTheader* r = MIV_invert_real(b, true);
        if (!r) continue;
        MNST_ref p(MIV_internal_mult(MMMcopy(X), r));
        if (MTR_is_cat(p, DOM_INTERVAL)) add_boxes(work, &k, p);
    }
    MMMTheader* all = work.release();
    return MIV_simplify_interval(all);
}
