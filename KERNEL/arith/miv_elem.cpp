// Interval modulus, argument and logarithm: each box mapped on its own,
// split by quadrants where the function needs it, bounds rounded outward.
#include <vector>

#include "arith/mca_number.h"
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

// An exact copy of a bound image.
Real real_of(const uword* x) { return Real(x, x + rd_len(x)); }

// The buffer has the working precision length, so the rounding routines can write their result
// straight into it; its value is 0 until they do.
Real zero_real() { return miv_real().w; }

// Clips a bound to the closed half-line from 0, so a quadrant sees just its own part of a box: -3
// and minus infinity become 0, while 2 and plus infinity are copied unchanged.
Real max0(const uword* x) {
    const signed char s = rd_sign(x);
    return (s == -1 || s == RD_SIGN_NINF) ? zero_real() : real_of(x);
}

bool is_pinf(const uword* x) { return rd_sign(x) == RD_SIGN_INF; }

// A one-box interval [lo, hi] x [b, t] of bound cells (references taken).
MMMTheader* box_of(MMMTheader* lo, MMMTheader* b, MMMTheader* hi, MMMTheader* t) {
    return MIV_4nums2mmm_iv(lo, b, hi, t);
}

// Four zero signs mean the box is the single point 0; a NaN or infinite bound has a non-zero sign
// byte and fails the test.
bool box_zero(MMMTheader* box) {
    for (int i = 0; i < 4; ++i)
        if (miv_sign(miv_bound(box, i)) != 0) return false;
    return true;
}

// Divides x by 2^k exactly by lowering the exponent kept in word 1, so no rounding direction is
// needed. Zero, infinities and NaN are skipped because they have no exponent to lower.
void halve(Real& x, uword k) {
    const signed char s = rd_sign(x.data());
    if (s == 1 || s == -1) x[1] -= k;
}

// pi bounds at the working precision.
void pi(Real& lo, Real& hi) {
    lo = zero_real();
    hi = zero_real();
    MIV_const_bounds(MIV_PI, lo.data(), hi.data());
}

// Angles of the part of the box (L, R, B, T) in the closed first quadrant.
void arg_q1(const Real& L, const Real& R, const Real& B, const Real& T, Real& lo, Real& hi) {
    // The angle grows with the imaginary part and falls with the real part, so the extremes lie at
    // two opposite corners. For [1, 2] x [1, 3] the lower angle is atan(1/2) and the upper one is
    // atan(3/1). Callers reflect the other quadrants into this one first, and max0 clips whatever
    // still sticks out of it.
    lo = zero_real();
    hi = zero_real();
    // With top bound 0 the part lies on the real axis, so both angles stay at the 0 set above.
    if (rd_sign(T.data()) == 0) return;
    const Real l = max0(L.data()), b = max0(B.data());
    Real plo, phi;
    pi(plo, phi);
    Real q = zero_real();
    // lower angle at the corner (R, b)
    if (is_pinf(R.data())) {
        // If R is infinite and b finite, the ratio b/R tends to 0 and lo keeps its 0. If both are
        // infinite, lo becomes the lower bound of pi divided by 4.
        if (is_pinf(b.data())) {
            lo = plo;
            halve(lo, 2);
        }
    } else if (rd_sign(R.data()) != 0 && !is_pinf(b.data())) {
        // Quotient and arctangent are both rounded down, so the two errors cannot lift lo above
        // the true angle.
        rddivrr(q.data(), b.data(), R.data(), -1);
        MIV_atan_rd(lo.data(), q.data(), -1);
    } else {
        // Reached when R is 0 or b alone is infinite: the direction is vertical, the angle is
        // pi/2, and no division by zero takes place.
        lo = plo;
        halve(lo, 1);
    }
    // upper angle at the corner (l, T)
    if (is_pinf(l.data())) {
        if (is_pinf(T.data())) {
            hi = phi;
            halve(hi, 2);
        }
    } else if (rd_sign(l.data()) != 0 && !is_pinf(T.data())) {
        // The mirror of the lower corner, rounded up twice. A box reaching left of the imaginary
        // axis has l clipped to 0 and takes the pi/2 branch below instead.
        rddivrr(q.data(), T.data(), l.data(), 1);
        MIV_atan_rd(hi.data(), q.data(), 1);
    } else {
        hi = phi;
        halve(hi, 1);
    }
    // Non-zero bounds are moved outward once more; a bound of exactly 0 is kept exact, so a box
    // touching the positive real axis does not gain angles of the other sign.
    const signed char sl = rd_sign(lo.data()), sh = rd_sign(hi.data());
    if (sl == 1 || sl == -1) rddecinc(lo.data(), -1, -1);
    if (sh == 1 || sh == -1) rddecinc(hi.data(), 1, 1);
}

}  // namespace

// ---------------------------------------------------------------------------
// Modulus
// ---------------------------------------------------------------------------
MMMTheader* MIV_abs_sqr(MMMTheader* box) {
    // MIV_re and MIV_im return new boxes, released here by the two references. MIV_square_sum
    // leaves its box without a signature, so it is computed before the box is handed on.
    MNST_ref re(MIV_re(box)), im(MIV_im(box));
    MMMTheader* s = MIV_square_sum(re, im);
    MSG_sig(s);
    return s;
}

// An undefined value has no modulus and no argument.
static MMMTheader* iv_nan() { return MIV_convert(MCAC_rd_nan, false); }

// Maps each box to |z|^2, merges the results, then takes the power 1/2 of the whole union. The
// point box 3 + 4i gives [25, 25] and then an enclosure of 5. The argument is consumed: x releases
// it on each path except for the zero interval, which is returned itself.
MMMTheader* MIV_abs(MMMTheader* iv) {
    MNST_ref x(iv);
    if (MIV_is_zero(iv)) return x.release();
    if (MIV_has_nan(iv)) return iv_nan();
    miv_box_list boxes;
    for (size_t i = 0; i < MMMcounter(iv); ++i) boxes.add(MIV_abs_sqr(miv_box(iv, i)));
    MNST_ref sq(boxes.done());
    // Without boxes the merge yields the empty set, which MIV_power does not take, so it is
    // returned as it is.
    if (!MTR_is_cat(sq, DOM_INTERVAL)) return sq.release();
    return MIV_power(sq.release(), MMMcopy(MCAC_half));
}

// ---------------------------------------------------------------------------
// Argument
// ---------------------------------------------------------------------------
MMMTheader* MIV_mmm_arg(MMMTheader* box) {
    // Cuts the box along the axes, reflects each piece into the first quadrant for arg_q1 and maps
    // the angles back to the range from -pi to pi. The origin alone is given the argument 0.
    if (box_zero(box)) return MIV_iv_zero();
    const Real L = real_of(miv_img(miv_bound(box, MIV_LEFT)));
    const Real R = real_of(miv_img(miv_bound(box, MIV_RIGHT)));
    const Real B = real_of(miv_img(miv_bound(box, MIV_BOTTOM)));
    const Real T = real_of(miv_img(miv_bound(box, MIV_TOP)));
    const signed char sl = rd_sign(L.data()), sr = rd_sign(R.data()), sb = rd_sign(B.data()),
                      st = rd_sign(T.data());
    auto neg_sign = [](signed char s) { return s == -1 || s == RD_SIGN_NINF; };
    // The four tests choose the quadrants the box reaches; several may hold at once. Zero counts
    // as non-negative, so the negative real axis belongs to the upper half and gets +pi, not -pi.
    const bool r_nonneg = !neg_sign(sr), t_nonneg = !neg_sign(st);
    const bool l_neg = neg_sign(sl), b_neg = neg_sign(sb);
    Real plo, phi;
    pi(plo, phi);
    miv_box_list boxes;
    Real lo, hi, a = zero_real(), b = zero_real();
    if (r_nonneg && t_nonneg) {
        arg_q1(L, R, B, T, lo, hi);
        boxes.add(miv_real_box(lo.data(), hi.data()));
    }
    if (l_neg && t_nonneg) {
        // The upper part is just the negative real axis here, so its only argument is pi, enclosed
        // by the two bounds.
        if (st == 0) {
            boxes.add(miv_real_box(plo.data(), phi.data()));
        } else {
            // Reflection at the imaginary axis turns an angle t into pi - t, so the bounds swap:
            // the new lower bound is pi rounded down minus hi, the new upper one pi rounded up
            // minus lo.
            arg_q1(miv_neg(R), miv_neg(L), B, T, lo, hi);
            rdaddsubrr(a.data(), plo.data(), hi.data(), 1, -1);
            rdaddsubrr(b.data(), phi.data(), lo.data(), 1, 1);
            boxes.add(miv_real_box(a.data(), b.data()));
        }
    }
    if (l_neg && b_neg) {
        // Reflection through the origin; the true angle is t - pi. To stay outward, the lower
        // bound subtracts the larger value of pi and the upper bound the smaller one.
        arg_q1(miv_neg(R), miv_neg(L), miv_neg(T), miv_neg(B), lo, hi);
        rdaddsubrr(a.data(), lo.data(), phi.data(), 1, -1);
        rdaddsubrr(b.data(), hi.data(), plo.data(), 1, 1);
        boxes.add(miv_real_box(a.data(), b.data()));
    }
    if (r_nonneg && b_neg) {
        // Reflection at the real axis negates the angle, so the bounds change places: [1, 2] x
        // [-3, -1] gives -atan(3) to -atan(1/2).
        arg_q1(L, R, miv_neg(T), miv_neg(B), lo, hi);
        boxes.add(miv_real_box(miv_neg(hi).data(), miv_neg(lo).data()));
    }
    return boxes.done();
}

// The box holds the origin, whose argument is 0; the quadrant pieces miss
// it when the origin lies on an edge of the box (the box [-1, 0] x [0, 1]).
static bool holds_origin(MMMTheader* box) {
    auto at_most_0 = [](signed char s) { return s == 0 || s == -1 || s == RD_SIGN_NINF; };
    auto at_least_0 = [](signed char s) { return s == 0 || s == 1 || s == RD_SIGN_INF; };
    return at_most_0(miv_sign(miv_bound(box, MIV_LEFT))) &&
           at_least_0(miv_sign(miv_bound(box, MIV_RIGHT))) &&
           at_most_0(miv_sign(miv_bound(box, MIV_BOTTOM))) &&
           at_least_0(miv_sign(miv_bound(box, MIV_TOP)));
}

// Collects the argument boxes of each box and merges them at the end. The value 0 for the origin
// is added here and not in MIV_mmm_arg, because MIV_ln uses that function too and must not get an
// extra angle.
MMMTheader* MIV_arg(MMMTheader* iv) {
    MNST_ref x(iv);
    if (MIV_has_nan(iv)) return iv_nan();
    miv_box_list boxes;
    for (size_t i = 0; i < MMMcounter(iv); ++i) {
        MNST_ref a(MIV_mmm_arg(miv_box(iv, i)));
        // The list takes over references, so the boxes are copied before a releases its interval.
        if (MTR_is_cat(a, DOM_INTERVAL))
            for (size_t k = 0; k < MMMcounter(a); ++k) boxes.add(MMMcopy(miv_box(a, k)));
        if (holds_origin(miv_box(iv, i))) {
            MNST_ref zero(MIV_iv_zero());
            boxes.add(MMMcopy(miv_box(zero, 0)));
        }
    }
    return boxes.done();
}

// ---------------------------------------------------------------------------
// Logarithm
// ---------------------------------------------------------------------------
MMMTheader* MIV_ln_real(MMMTheader* box) {
    // The logarithm is increasing, so each bound of the result comes from the same end of the box.
    miv_real lo, hi;
    MIV_ln_rd(lo.p(), miv_img(miv_bound(box, MIV_LEFT)), -1);
    MIV_ln_rd(hi.p(), miv_img(miv_bound(box, MIV_RIGHT)), 1);
    return miv_real_box(lo.p(), hi.p());
}

namespace {

// The box ln of [lo, hi] (images, 0 <= lo <= hi) with imaginary bounds
// [b, t] (cells, references taken).
MMMTheader* ln_box(const uword* lo, const uword* hi, MMMTheader* b, MMMTheader* t) {
    // The imaginary cells are put under a reference at once, so they are released if the logarithm
    // raises an error.
    MNST_ref kb(b), kt(t);
    MNST_ref r(miv_real_box(lo, hi));
    MNST_ref l(MIV_ln_real(r));
    return box_of(MMMcopy(miv_bound(l, MIV_LEFT)), kb.release(), MMMcopy(miv_bound(l, MIV_RIGHT)),
                  kt.release());
}

}  // namespace

// A real box is split by sign and gets an exact imaginary part or the pi bounds; other boxes go
// through the squared modulus and the argument.
MMMTheader* MIV_ln(MMMTheader* iv) {
    MNST_ref x(iv);
    Real plo, phi;
    pi(plo, phi);
    miv_box_list boxes;
    const Real zero = zero_real();
    for (size_t i = 0; i < MMMcounter(iv); ++i) {
        MMMTheader* box = miv_box(iv, i);
        // The logarithm has no value at 0, so a point box at the origin adds nothing; an interval
        // with no other box yields the empty set.
        if (box_zero(box)) continue;
        const uword* L = miv_img(miv_bound(box, MIV_LEFT));
        const uword* R = miv_img(miv_bound(box, MIV_RIGHT));
        const signed char sl = rd_sign(L), sr = rd_sign(R);
        const bool l_neg = sl == -1 || sl == RD_SIGN_NINF;
        const bool r_pos = sr == 1 || sr == RD_SIGN_INF;
        if (MIV_is_real(box)) {
            if (!l_neg) {
                boxes.add(ln_box(L, R, MMMcopy(MCAC_r_zero), MMMcopy(MCAC_r_zero)));
                continue;
            }
            const Real nl = miv_neg(real_of(L));
            // A real box on both sides of 0 is cut there. [-2, 3] gives ln of [0, 3] with
            // imaginary part 0 and ln of [0, 2] with imaginary part pi.
            if (r_pos) {
                boxes.add(ln_box(zero.data(), R, MMMcopy(MCAC_r_zero), MMMcopy(MCAC_r_zero)));
                boxes.add(
                    ln_box(zero.data(), nl.data(), miv_wrap(plo.data()), miv_wrap(phi.data())));
            } else {
                // Negation reverses the order, so the right bound becomes the lower one: [-4, -2]
                // is handled as [2, 4] with imaginary part pi.
                const Real nr = miv_neg(real_of(R));
                boxes.add(ln_box(nr.data(), nl.data(), miv_wrap(plo.data()), miv_wrap(phi.data())));
            }
            continue;
        }
        // ln z = ln |z|^2 / 2 + i arg z
        MNST_ref sq(MIV_abs_sqr(box));
        MNST_ref m(MIV_ln_real(sq));
        // Private copies, because halve edits the words in place and the cells of m may be shared.
        // Halving ln |z|^2 avoids a square root and keeps the outward rounding.
        Real mlo = real_of(miv_img(miv_bound(m, MIV_LEFT)));
        Real mhi = real_of(miv_img(miv_bound(m, MIV_RIGHT)));
        halve(mlo, 1);
        halve(mhi, 1);
        MNST_ref a(MIV_mmm_arg(box));
        if (!MTR_is_cat(a, DOM_INTERVAL)) continue;
        // A box across the negative real axis has separate argument boxes near pi and near -pi;
        // each one is paired with the same real part.
        for (size_t k = 0; k < MMMcounter(a); ++k) {
            MMMTheader* ab = miv_box(a, k);
            MNST_ref l(miv_wrap(mlo.data()));
            MMMTheader* h = miv_wrap(mhi.data());
            boxes.add(box_of(l.release(), MMMcopy(miv_bound(ab, MIV_LEFT)), h,
                             MMMcopy(miv_bound(ab, MIV_RIGHT))));
        }
    }
    return boxes.done();
}
