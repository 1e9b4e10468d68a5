// Interval arithmetic: sums, products and integer powers with outward
// rounding.
#include <vector>

#include "arith/mca_number.h"
#include "arith/miv_divide.h"
#include "arith/miv_internal.h"
#include "arith/miv_interval.h"
#include "base/mev_error.h"
#include "store/mcm_compare.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

namespace {

// A new box of four bound cells (references taken over), no signature.
MMMTheader* raw_box(MMMTheader* left, MMMTheader* bottom, MMMTheader* right, MMMTheader* top) {
    // The arguments run lower corner first, then upper corner: left, bottom, right, top.
    MMMTheader* box = MTR_new_mmm_interval();
    *MMMgetPtrAdr(box, MIV_LEFT) = left;
    *MMMgetPtrAdr(box, MIV_TOP) = top;
    *MMMgetPtrAdr(box, MIV_RIGHT) = right;
    *MMMgetPtrAdr(box, MIV_BOTTOM) = bottom;
    return box;
}

MMMTheader* zero_box() {
    return raw_box(MMMcopy(MCAC_r_zero), MMMcopy(MCAC_r_zero), MMMcopy(MCAC_r_zero),
                   MMMcopy(MCAC_r_zero));
}

bool box_all_zero(MMMTheader* box) {
    for (int i = 0; i < 4; ++i)
        if (miv_sign(miv_bound(box, i)) != 0) return false;
    return true;
}

// The ends of one part of a box: the real part (left, right) or the
// imaginary part (bottom, top).
struct box_part {
    // lo and hi are slot numbers of bounds. Passing parts as values lets one routine read real
    // ranges and write their sum to an imaginary part, as complex_box_product does.
    int lo, hi;
};
constexpr box_part kRe{MIV_LEFT, MIV_RIGHT}, kIm{MIV_BOTTOM, MIV_TOP};

// Part c of box set to part ca of a plus part cb of b (minus when sub),
// rounded outward; a NaN widens it to the whole line. The ends are new
// bound cells.
void add_component(MMMTheader* a, box_part ca, MMMTheader* b, box_part cb, bool sub,
                   MMMTheader* box, box_part c) {
    MMMTheader** lo = MMMgetPtrAdr(box, c.lo);
    MMMTheader** hi = MMMgetPtrAdr(box, c.hi);
    miv_real L, U;
    // For a difference the ends of b cross over: [1, 2] - [3, 5] has the lower end 1 - 5 = -4 and
    // the upper end 2 - 3 = -1.
    rdaddsubrr(L.p(), miv_img(miv_bound(a, ca.lo)), miv_img(miv_bound(b, sub ? cb.hi : cb.lo)), sub,
               -1);
    rdaddsubrr(U.p(), miv_img(miv_bound(a, ca.hi)), miv_img(miv_bound(b, sub ? cb.lo : cb.hi)), sub,
               1);
    if (rd_sign(L.p()) == RD_SIGN_NAN || rd_sign(U.p()) == RD_SIGN_NAN) {
        *lo = MMMcopy(MCAC_rd_ninf);
        *hi = MMMcopy(MCAC_rd_inf);
        return;
    }
    *lo = miv_wrap(L.p());
    MNST_ref keep(*lo);
    *hi = miv_wrap(U.p());
    keep.release();
}

// The endpoint product a * b rounded with dir: a zero factor gives exactly
// zero, an infinite one the infinity of the product's sign.
void end_product(uword* z, MMMTheader* a, MMMTheader* b, signed char dir) {
    const signed char sa = miv_sign(a), sb = miv_sign(b);
    // The zero test comes before the infinity test, so zero times infinity counts as zero at an
    // endpoint.
    if (sa == 0 || sb == 0) {
        rd_set_sign(z, 0);
        z[2] = 0;
        return;
    }
    const bool neg = (sa < 0) != (sb < 0);
    if (sa == RD_SIGN_INF || sa == RD_SIGN_NINF || sb == RD_SIGN_INF || sb == RD_SIGN_NINF) {
        rd_set_sign(z, neg ? RD_SIGN_NINF : RD_SIGN_INF);
        return;
    }
    rdmulrr(z, miv_img(a), miv_img(b), dir);
}

signed char negated(signed char s) {
    // The infinities have codes of their own, so they are swapped by name and the minus sign is
    // left to the other codes.
    if (s == RD_SIGN_INF) return RD_SIGN_NINF;
    if (s == RD_SIGN_NINF) return RD_SIGN_INF;
    return static_cast<signed char>(-s);
}

bool is_inf_sign(signed char s) { return s == RD_SIGN_INF || s == RD_SIGN_NINF; }

// Binary powering of a non-negative bound magnitude m by the magnitude
// words of the integer image n, rounded with dir.
void power_magnitude(uword* P, const uword* m, const uint32_t* n, signed char dir) {
    // P is squared for each bit from the top and multiplied by m where the bit is set: for n = 5,
    // bits 101, P goes from 1 to m, m^2 and m^5, and the zero bits before that just square 1.
    // Neither P nor m is negative, so rounding each step with dir keeps P a bound on that side.
    copyrs(P, 1);
    const size_t e = n[1] & 0xffffu;
    for (size_t w = 2; w < e; ++w) {
        for (int b = 31; b >= 0; --b) {
            rdmulrr(P, P, P, dir);
            if ((n[w] >> b) & 1u) rdmulrr(P, P, m, dir);
        }
        const signed char s = rd_sign(P);
        // Once P is 0 or infinite, more squaring leaves it so, and the remaining words can be
        // skipped.
        if (w + 1 < e && s != 1 && s != -1) break;
    }
}

// Lower and upper bound of t^k for the bound t (k the integer image).
void bound_power(MMMTheader* t, const uint32_t* k, uword* lo, uword* hi) {
    // The magnitude is taken rounded both up and down, so that the pair still encloses it if the
    // copy has to round.
    miv_real up, down;
    rdcopyabsrr(up.p(), miv_img(t), 1);
    rdcopyabsrr(down.p(), miv_img(t), -1);
    // The last magnitude word gives the parity. k must not be zero, as this would then read the
    // header word; MIV_power answers that exponent before it gets here.
    const bool odd = ((k[(k[1] & 0xffffu) - 1]) & 1u) != 0;
    const signed char s = miv_sign(t);
    // For t = -2 and k = 3, lo is 2^3 rounded up and then negated, -8. Even powers take the other
    // branch, since (-2)^2 = 2^2.
    if ((s == -1 || s == RD_SIGN_NINF) && odd) {
        // t^k = -|t|^k: the lower bound from the larger magnitude.
        power_magnitude(lo, up.p(), k, 1);
        rd_set_sign(lo, negated(rd_sign(lo)));
        power_magnitude(hi, down.p(), k, -1);
        rd_set_sign(hi, negated(rd_sign(hi)));
    } else {
        power_magnitude(lo, down.p(), k, -1);
        power_magnitude(hi, up.p(), k, 1);
    }
}

// x^n = exp(n ln x) (both consumed). Exponents in [-1/2, 1/2] keep the
// result in the closed right half-plane (principal roots).
MMMTheader* general_power(MMMTheader* x, MMMTheader* n) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_power);
    MNST_ref xr(x), nr(n);
    if (MIV_is_zero(x)) return xr.release();
    MNST_ref e(MIV_convert(n, false));
    if (!MTR_is_cat(e, DOM_INTERVAL)) MEV_set_error(kErrIllegalArg, fn);
    // The principal ln x has an imaginary part within [-pi, pi]. A real factor of size at most 1/2
    // brings it within [-pi/2, pi/2], where exp has no negative real part, so whatever lies left
    // of zero in the result comes from outward rounding and may be cut off.
    bool restrict_half = true;
    for (size_t i = 0; i < MMMcounter(e); ++i)
        if (!MIV_is_real(miv_box(e, i))) restrict_half = false;
    if (restrict_half) {
        miv_real h, mh;
        copyrs(h.p(), 1);
        // Taking one off word 1 lowers the exponent by one and halves the value, so h is 1/2 and
        // mh is -1/2.
        h.w[1] -= 1;
        copyrs(mh.p(), -1);
        mh.w[1] -= 1;
        // One right end and one left end stand for the whole exponent, which counts on its boxes
        // being ordered from left to right.
        MMMTheader* last = miv_box(e, MMMcounter(e) - 1);
        const signed char c1 = comparerr(miv_img(miv_bound(last, MIV_RIGHT)), h.p());
        const signed char c2 = comparerr(mh.p(), miv_img(miv_bound(miv_box(e, 0), MIV_LEFT)));
        restrict_half = (c1 == -1 || c1 == 0) && (c2 == -1 || c2 == 0);
    }
    MNST_ref l(MIV_ln(xr.release()));
    // When a step gives something other than an interval, that value is returned as the result.
    if (!MTR_is_cat(l, DOM_INTERVAL)) return l.release();
    MNST_ref p(MIV_internal_mult(l.release(), e.release()));
    if (!MTR_is_cat(p, DOM_INTERVAL)) return p.release();
    MNST_ref r(MIV_exp(p.release()));
    if (!restrict_half || !MTR_is_cat(r, DOM_INTERVAL)) return r.release();
    // intersect with [0, +inf] x [-inf, +inf]
    const size_t k = MMMcounter(r);
    MNST_ref w(MTR_new_cat_interval(k));
    for (size_t i = 0; i < k; ++i) {
        MMMTheader* b = miv_box(r, i);
        const signed char sr = miv_sign(miv_bound(b, MIV_RIGHT));
        // A box wholly left of zero is dropped, and its slot in w stays empty for
        // MIV_simplify_interval.
        if (sr == -1 || sr == RD_SIGN_NINF) continue;
        MMMTheader* c = MMMcopy(b);
        *MMMgetPtrAdr(w, i) = c;
        const signed char sl = miv_sign(miv_bound(c, MIV_LEFT));
        if (sl == -1 || sl == RD_SIGN_NINF) {
            // The box is still shared with r, so MMMchange must come before the write; it may
            // replace the cell, which is why c is read again. The signature is renewed after the
            // change. Example: [-0.1, 2] becomes [0, 2].
            MMMchange(MMMgetPtrAdr(w, i));
            c = miv_box(w, i);
            miv_set_bound(c, MIV_LEFT, MMMcopy(MCAC_r_zero));
            MSG_sig(c);
        }
    }
    MMMTheader* all = w.release();
    return MIV_simplify_interval(all);
}

}  // namespace

// ---------------------------------------------------------------------------
// Parts of boxes
// ---------------------------------------------------------------------------
MMMTheader* MIV_re(MMMTheader* box) {
    return raw_box(MMMcopy(miv_bound(box, MIV_LEFT)), MMMcopy(MCAC_r_zero),
                   MMMcopy(miv_bound(box, MIV_RIGHT)), MMMcopy(MCAC_r_zero));
}

MMMTheader* MIV_im(MMMTheader* box) {
    // The imaginary range is moved to the real axis so that the routines for real boxes can work
    // on it.
    return raw_box(MMMcopy(miv_bound(box, MIV_BOTTOM)), MMMcopy(MCAC_r_zero),
                   MMMcopy(miv_bound(box, MIV_TOP)), MMMcopy(MCAC_r_zero));
}

// Bounds a^2 + b^2 from the real ranges of both boxes. A range at or above zero squares to [u1^2,
// u2^2], one at or below zero to [u2^2, u1^2]. Across zero the larger square is the upper end, 9
// for [-2, 3], and lo[i] is left as constructed.
MMMTheader* MIV_square_sum(MMMTheader* a, MMMTheader* b) {
    miv_real lo[2], hi[2];
    MMMTheader* boxes[2] = {a, b};
    for (int i = 0; i < 2; ++i) {
        MMMTheader* u1 = miv_bound(boxes[i], MIV_LEFT);
        MMMTheader* u2 = miv_bound(boxes[i], MIV_RIGHT);
        miv_real s1lo, s1hi, s2lo, s2hi;
        end_product(s1lo.p(), u1, u1, -1);
        end_product(s1hi.p(), u1, u1, 1);
        end_product(s2lo.p(), u2, u2, -1);
        end_product(s2hi.p(), u2, u2, 1);
        const signed char c1 = miv_sign(u1), c2 = miv_sign(u2);
        if (c1 >= 0 && c1 != RD_SIGN_NAN) {
            lo[i].w = s1lo.w;
            hi[i].w = s2hi.w;
        } else if (c2 <= 0 || c2 == RD_SIGN_NINF) {
            lo[i].w = s2lo.w;
            hi[i].w = s1hi.w;
        } else {
            hi[i].w = comparerr(s1hi.p(), s2hi.p()) == 1 ? s1hi.w : s2hi.w;
        }
    }
    MMMTheader *l = nullptr, *u = nullptr;
    miv_real L, U;
    rdaddsubrr(L.p(), lo[0].p(), lo[1].p(), 0, -1);
    rdaddsubrr(U.p(), hi[0].p(), hi[1].p(), 0, 1);
    l = miv_wrap(L.p());
    // keep owns l while the second miv_wrap runs, in case that call fails.
    MNST_ref keep(l);
    u = miv_wrap(U.p());
    keep.release();
    return raw_box(l, MMMcopy(MCAC_r_zero), u, MMMcopy(MCAC_r_zero));
}

// ---------------------------------------------------------------------------
// Sum
// ---------------------------------------------------------------------------
MMMTheader* MIV_internal_add(MMMTheader* x, MMMTheader* y) {
    // Both arguments are consumed: the two holders free them on the way out.
    MNST_ref xr(x), yr(y);
    // Each box of x is added to each box of y. With a = 2 and b = 3, the pair i = 1, j = 2 fills
    // slot 1 * 3 + 2 = 5, the last one.
    const size_t a = MMMcounter(x), b = MMMcounter(y);
    MMMTheader* w = MTR_new_cat_interval(a * b);
    MNST_ref wr(w);
    for (size_t i = 0; i < a; ++i) {
        for (size_t j = 0; j < b; ++j) {
            MMMTheader* p = miv_box(x, i);
            MMMTheader* q = miv_box(y, j);
            // The new box goes into w before its ends are computed, so wr owns it from the start.
            MMMTheader* box = MTR_new_mmm_interval();
            *MMMgetPtrAdr(w, i * b + j) = box;
            add_component(p, kRe, q, kRe, false, box, kRe);
            add_component(p, kIm, q, kIm, false, box, kIm);
            MSG_sig(box);
        }
    }
    MMMTheader* all = wr.release();
    return MIV_simplify_interval(all);
}

// ---------------------------------------------------------------------------
// Products
// ---------------------------------------------------------------------------
MMMTheader* MIV_internal_mult_reals(MMMTheader* a, MMMTheader* b) {
    // Works on the left and right ends alone. Both arguments are consumed, and the product is
    // written into the cell of a, whose imaginary bounds stay as they were.
    MNST_ref ar(a), br(b);
    MMMTheader* a1 = miv_bound(a, MIV_LEFT);
    MMMTheader* a2 = miv_bound(a, MIV_RIGHT);
    MMMTheader* b1 = miv_bound(b, MIV_LEFT);
    MMMTheader* b2 = miv_bound(b, MIV_RIGHT);
    const signed char s[4] = {miv_sign(a1), miv_sign(a2), miv_sign(b1), miv_sign(b2)};
    for (signed char c : s)
        if (c == RD_SIGN_NAN) MEV_set_error(kErrInternal, "interval arithmetics");
    // This compares sign codes, not values: it stops a box such as [1, -1].
    if (s[0] > s[1] || s[2] > s[3]) MEV_set_error(kErrInternal, "interval arithmetics");

    miv_real L, U;
    const bool a_zero = s[0] == 0 && s[1] == 0, b_zero = s[2] == 0 && s[3] == 0;
    const bool a_inf = is_inf_sign(s[0]) || is_inf_sign(s[1]);
    const bool b_inf = is_inf_sign(s[2]) || is_inf_sign(s[3]);
    // Zero times infinity is undefined, so a zero factor against an unbounded one gives the whole
    // line. The exception is a = [0, +inf] with b = 0, where just the upper end is set to
    // infinity; with the factors swapped the whole line results.
    bool whole = false;
    if (a_zero && b_inf) whole = true;
    if (b_zero && a_inf && !(s[0] == 0 && s[1] == RD_SIGN_INF)) whole = true;
    if (s[0] == RD_SIGN_INF && s[1] == RD_SIGN_INF && s[2] == -1 && s[3] == 0) whole = true;
    const bool half_line_by_zero = b_zero && s[0] == 0 && s[1] == RD_SIGN_INF;
    if (whole) {
        rd_set_sign(L.p(), RD_SIGN_NINF);
        rd_set_sign(U.p(), RD_SIGN_INF);
    } else if (half_line_by_zero) {
        rd_set_sign(U.p(), RD_SIGN_INF);
    } else {
        // The extremes of a product lie at the ends: [-2, 3] * [4, 5] has the end products -8,
        // -10, 12 and 15, hence [-10, 15]. Each is formed twice, rounded down for L and up for U.
        MMMTheader* f[4][2] = {{a1, b1}, {a1, b2}, {a2, b1}, {a2, b2}};
        miv_real t;
        for (int k = 0; k < 4; ++k) {
            end_product(t.p(), f[k][0], f[k][1], -1);
            if (k == 0 || comparerr(t.p(), L.p()) == -1) L.w = t.w;
            end_product(t.p(), f[k][0], f[k][1], 1);
            if (k == 0 || comparerr(t.p(), U.p()) == 1) U.w = t.w;
        }
    }
    // MMMchange may replace the cell, so box is fetched afterwards and a1 and a2 must not be used
    // from here on.
    MMMchange(ar.addr());
    MMMTheader* box = ar.get();
    miv_set_bound(box, MIV_LEFT, miv_wrap(L.p()));
    miv_set_bound(box, MIV_RIGHT, miv_wrap(U.p()));
    MSG_sig(box);
    return ar.release();
}

namespace {

// A partial product of two real boxes (borrowed); a zero factor gives the
// zero box without multiplying.
MMMTheader* partial(MMMTheader* p, MMMTheader* q) {
    // Without this test a zero part times an unbounded one would become the whole line in
    // MIV_internal_mult_reals; a real number's imaginary part must count as exact zero here.
    if (box_all_zero(p) || box_all_zero(q)) return zero_box();
    return MIV_internal_mult_reals(MMMcopy(p), MMMcopy(q));
}

MMMTheader* complex_box_product(MMMTheader* x, MMMTheader* y) {
    // The real part is xr yr - xi yi and the imaginary part xr yi + xi yr. The four products are
    // real boxes, so their ranges are read from kRe even for the sum that goes to kIm.
    MNST_ref xr(MIV_re(x)), xi(MIV_im(x)), yr(MIV_re(y)), yi(MIV_im(y));
    MNST_ref p1(partial(xr, yr)), p2(partial(xi, yi)), p3(partial(xr, yi)), p4(partial(xi, yr));
    MNST_ref box(MTR_new_mmm_interval());
    add_component(p1, kRe, p2, kRe, true, box, kRe);
    add_component(p3, kRe, p4, kRe, false, box, kIm);
    MSG_sig(box);
    return box.release();
}

}  // namespace

MMMTheader* MIV_internal_mult(MMMTheader* x, MMMTheader* y) {
    MNST_ref xr(x), yr(y);
    const size_t a = MMMcounter(x), b = MMMcounter(y);
    MNST_ref w(MTR_new_cat_interval(a * b));
    for (size_t i = 0; i < a; ++i) {
        for (size_t j = 0; j < b; ++j) {
            // p and q are needed again for other pairs, so MIV_internal_mult_reals, which consumes
            // its arguments, gets copies.
            MMMTheader* p = miv_box(x, i);
            MMMTheader* q = miv_box(y, j);
            *MMMgetPtrAdr(w, i * b + j) = MIV_is_real(p) && MIV_is_real(q)
                                              ? MIV_internal_mult_reals(MMMcopy(p), MMMcopy(q))
                                              : complex_box_product(p, q);
        }
    }
    MMMTheader* all = w.release();
    return MIV_simplify_interval(all);
}

// ---------------------------------------------------------------------------
// Powers
// ---------------------------------------------------------------------------
MMMTheader* MIV_power(MMMTheader* x, MMMTheader* n) {
    MNST_ref xr(x), nr(n);
    // An undefined base or exponent leaves the power undefined, as it
    // leaves sums and products.
    if (MIV_has_nan(x) || MIV_has_nan(n)) return MMMcopy(MCAC_rd_nan);
    // This gives 1 for a zero base too, since the exponent is looked at before the base.
    if (MCM_equal_intern(n, MCAC_zero))
        return MIV_4nums2iv(MMMcopy(MCAC_r_one), MMMcopy(MCAC_r_zero), MMMcopy(MCAC_r_one),
                            MMMcopy(MCAC_r_zero));
    if (MCM_equal_intern(n, MCAC_one)) return xr.release();
    const int16_t cn = MTR_cat(n);
    bool complex_base = false;
    if (cn == CAT_BIG_INT || cn == DOM_INT) {
        for (size_t i = 0; i < MMMcounter(x); ++i)
            if (!MIV_is_real(miv_box(x, i))) complex_base = true;
    }
    // Integer exponents with real boxes are powered end by end below; the rest goes through the
    // logarithm.
    if ((cn != CAT_BIG_INT && cn != DOM_INT) || complex_base) {
        // general_power takes over both references, so the holders here must let go first.
        xr.release();
        nr.release();
        return general_power(x, n);
    }
    const uint32_t* k = MCA_cat_image(n);
    const bool negative = int8_t(k[1] >> 24) < 0;

    // A negative power is the reciprocal of the positive one; a box
    // straddling 0 splits into two half-lines, hence two slots per box.
    const size_t a = MMMcounter(x);
    MNST_ref w(MTR_new_cat_interval(2 * a));
    for (size_t i = 0; i < a; ++i) {
        MMMTheader* X = miv_box(x, i);
        MMMTheader* l = miv_bound(X, MIV_LEFT);
        MMMTheader* r = miv_bound(X, MIV_RIGHT);
        const bool z = miv_le(l, MCAC_r_zero) && miv_le(MCAC_r_zero, r);
        miv_real llo, lhi, rlo, rhi;
        // Sign and parity decide which end gives the smaller power, so both are worked out: [-3,
        // -2]^2 takes its lower end 4 from -2.
        bound_power(l, k, llo.p(), lhi.p());
        bound_power(r, k, rlo.p(), rhi.p());
        uword* P = comparerr(llo.p(), rlo.p()) == 1 ? rlo.p() : llo.p();
        uword* Q = comparerr(lhi.p(), rhi.p()) == -1 ? rhi.p() : lhi.p();
        // A box that contains 0 must have 0 in its power. [-2, 3]^2 has the end powers 4 and 9, so
        // P = 4 is replaced by 0 and the result is [0, 9].
        if (z) {
            const signed char sp = rd_sign(P), sq = rd_sign(Q);
            if (sp == 1 || sp == RD_SIGN_INF) {
                rd_set_sign(P, 0);
                P[2] = 0;
            }
            if (sq == -1 || sq == RD_SIGN_NINF) {
                rd_set_sign(Q, 0);
                Q[2] = 0;
            }
        }
        MNST_ref left(miv_wrap(P));
        MMMTheader* right = miv_wrap(Q);
        MMMTheader* box =
            MIV_4nums2mmm_iv(left.release(), MMMcopy(MCAC_r_zero), right, MMMcopy(MCAC_r_zero));
        // A positive power fills slot 2i and leaves slot 2i + 1 empty.
        if (!negative) {
            *MMMgetPtrAdr(w, 2 * i) = box;
            continue;
        }
        MNST_ref positive(box);
        // [2, 4]^-2 comes from inverting [4, 16]. When no reciprocal comes back, both slots stay
        // empty.
        MNST_ref inv(MIV_invert_real(positive, true));
        if (!inv.get()) continue;
        for (size_t j = 0; j < MMMcounter(inv) && j < 2; ++j)
            *MMMgetPtrAdr(w, 2 * i + j) = MMMcopy(miv_box(inv, j));
    }
    MMMTheader* all = w.release();
    return MIV_simplify_interval(all);
}

// ---------------------------------------------------------------------------
// Dispatch
// ---------------------------------------------------------------------------
MMMTheader* MIV_calc_gen(MMMTheader* x, MMMTheader* y, MMMTheader** out, unsigned long op) {
    MMMTheader* result = nullptr;
    // This is tested before NaN, so an exact zero times an undefined value gives exact zero.
    if (op == MIV_OP_MULT && (MCM_equal_intern(x, MCAC_zero) || MCM_equal_intern(y, MCAC_zero))) {
        result = MMMcopy(MCAC_zero);
    } else if (MIV_has_nan(x) || MIV_has_nan(y)) {
        result = MMMcopy(MCAC_rd_nan);
    } else {
        // x and y stay with the caller; the converted cells are released to the operation, which
        // consumes them.
        MNST_ref cx(MIV_convert(x, false)), cy(MIV_convert(y, false));
        if (MTR_is_cat(cx, DOM_FAIL) || MTR_is_cat(cy, DOM_FAIL))
            MEV_set_error(kErrIllegalOperand, "interval operation");
        if (!MTR_is_cat(cx, DOM_INTERVAL) || !MTR_is_cat(cy, DOM_INTERVAL))
            MEV_set_error(kErrIllegalOperand, "interval operation");
        switch (op) {
        case MIV_OP_ADD:
            result = MIV_internal_add(cx.release(), cy.release());
            break;
        case MIV_OP_MULT:
            result = MIV_internal_mult(cx.release(), cy.release());
            break;
        case MIV_OP_POWER:
            result = MIV_power(cx.release(), cy.release());
            break;
        default:
            // An unknown op sets MEVV_ERROR instead of raising an error here, and *out keeps its
            // old value.
            MEVV_ERROR = kErrUnknownOperator;
            return nullptr;
        }
    }
    // The old *out is freed after the result exists, so it may be one of the operands. *out and
    // the return value then stand for a single reference, which must be freed once, not twice.
    if (out) {
        MMMfree(*out);
        *out = result;
    }
    return result;
}
