// Quotients and reciprocals of intervals with outward rounding.
#include "arith/miv_divide.h"

#include "arith/mca_number.h"
#include "arith/miv_internal.h"
#include "arith/miv_interval.h"
#include "base/mev_error.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"

namespace {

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

// |bound| rounded up (a new real of the working precision).
miv_real magnitude_up(MMMTheader* bound) {
    miv_real m;
    rdcopyabsrr(m.p(), miv_img(bound), 1);
    return m;
}

// Clips box slot k of the work interval to the half-plane where the
// bound slot side keeps the sign of keep (the bound is set to 0 when it
// lies on the wrong side; the box is dropped when all of it does).
void clip(MMMTheader* work, size_t k, int lower_slot, int upper_slot, bool keep_positive) {
    MMMTheader*& box = *MMMgetPtrAdr(work, k);
    if (!box) return;
    const signed char lo = miv_sign(miv_bound(box, lower_slot));
    const signed char hi = miv_sign(miv_bound(box, upper_slot));
    if (keep_positive ? below_zero(hi) : above_zero(lo)) {
        MMMfree(box);
        box = nullptr;
        return;
    }
    const int slot = keep_positive ? lower_slot : upper_slot;
    const signed char s = keep_positive ? lo : hi;
    if (keep_positive ? !below_zero(s) : !above_zero(s)) return;
    MMMchange(MMMgetPtrAdr(work, k));
    miv_set_bound(*MMMgetPtrAdr(work, k), slot, MMMcopy(MCAC_r_zero));
    MSG_sig(*MMMgetPtrAdr(work, k));
}

// 1 / b for a complex box b containing 0 (not consumed): 1/b avoids the
// disc of radius 1/max|b| and so the open square of half side
// s = 1 / (2 (max|Re b| + max|Im b|)); the cover is the four boxes
// around that square, cut to the half-planes the signs of b's parts
// decide. Normal form.
MMMTheader* invert_complex0(MMMTheader* b) {
    MMMTheader* p1 = miv_bound(b, MIV_LEFT);
    MMMTheader* p2 = miv_bound(b, MIV_RIGHT);
    MMMTheader* q1 = miv_bound(b, MIV_BOTTOM);
    MMMTheader* q2 = miv_bound(b, MIV_TOP);
    miv_real a = magnitude_up(p1), t = magnitude_up(p2);
    if (comparerr(t.p(), a.p()) > 0) a = t;
    miv_real c = magnitude_up(q1);
    t = magnitude_up(q2);
    if (comparerr(t.p(), c.p()) > 0) c = t;
    miv_real sum, two, half_side;
    rdaddsubrr(sum.p(), a.p(), c.p(), 0, 1);
    copyrs(two.p(), 2);
    rdmulrr(sum.p(), sum.p(), two.p(), 1);
    rddivrr(half_side.p(), miv_img(MCAC_r_one), sum.p(), -1);
    const signed char hs = rd_sign(half_side.p());
    if (hs != 1) {
        // the whole plane (all-zero or unbounded box)
        return MIV_4nums2iv(MMMcopy(MCAC_rd_ninf), MMMcopy(MCAC_rd_ninf), MMMcopy(MCAC_rd_inf),
                            MMMcopy(MCAC_rd_inf));
    }
    MNST_ref S(miv_wrap(half_side.p()));
    MNST_ref N(negated_cell(S));
    auto cell = [](MMMTheader* c) { return MMMcopy(c); };
    MNST_ref work(MTR_new_cat_interval(4));
    // left, right, upper, lower
    *MMMgetPtrAdr(work, 0) = MIV_4nums2mmm_iv(cell(MCAC_rd_ninf), cell(N), cell(N), cell(S));
    *MMMgetPtrAdr(work, 1) = MIV_4nums2mmm_iv(cell(S), cell(N), cell(MCAC_rd_inf), cell(S));
    *MMMgetPtrAdr(work, 2) =
        MIV_4nums2mmm_iv(cell(MCAC_rd_ninf), cell(S), cell(MCAC_rd_inf), cell(MCAC_rd_inf));
    *MMMgetPtrAdr(work, 3) =
        MIV_4nums2mmm_iv(cell(MCAC_rd_ninf), cell(MCAC_rd_ninf), cell(MCAC_rd_inf), cell(N));
    // Re(1/y) has the sign of Re y, Im(1/y) the opposite sign of Im y.
    for (size_t k = 0; k < 4; ++k) {
        if (!below_zero(miv_sign(p1))) clip(work, k, MIV_LEFT, MIV_RIGHT, true);
        if (!above_zero(miv_sign(p2))) clip(work, k, MIV_LEFT, MIV_RIGHT, false);
        if (!below_zero(miv_sign(q1))) clip(work, k, MIV_BOTTOM, MIV_TOP, false);
        if (!above_zero(miv_sign(q2))) clip(work, k, MIV_BOTTOM, MIV_TOP, true);
    }
    MMMTheader* all = work.release();
    return MIV_simplify_interval(all);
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
        MNST_ref r(MIV_is_real(b)        ? MIV_invert_real(b, split)
                   : MIV_MMM_in(zero, b) ? invert_complex0(b)
                                         : invert_complex(b));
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
        if (!MIV_is_real(b)) {
            MMMTheader* r = MIV_MMM_in(zero, b) ? invert_complex0(b) : invert_complex(b);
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
