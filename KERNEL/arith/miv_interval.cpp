// Interval values: boxes, tests and the normal form of a union of boxes.
#include "arith/miv_interval.h"

#include <algorithm>
#include <vector>

#include "arith/miv_internal.h"
#include "arith/mca_number.h"
#include "arith/mca_pari.h"
#include "arith/mrd_float.h"
#include "base/mev_error.h"
#include "store/mns_ref.h"
#include "store/mse_set.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"

// ---------------------------------------------------------------------------
// Internal helpers shared by the interval files
// ---------------------------------------------------------------------------
const uword* miv_img(MMMTheader* bound) { return MCA_cat_image(bound); }

// Ordered bounds give -1, 0 or 1. The callers test for the exact values they want, since a NaN
// gives no usable order.
signed char miv_cmp(MMMTheader* a, MMMTheader* b) { return comparerr(miv_img(a), miv_img(b)); }

// Written as two equality tests rather than c <= 0 or !(b < a), so that a NaN on either side makes
// the answer false.
bool miv_le(MMMTheader* a, MMMTheader* b) {
    const signed char c = miv_cmp(a, b);
    return c == -1 || c == 0;
}

bool miv_lt(MMMTheader* a, MMMTheader* b) { return miv_cmp(a, b) == -1; }

signed char miv_sign(MMMTheader* bound) { return rd_sign(miv_img(bound)); }

// The caller owns one reference in every case, whether the cell is a shared constant or a new one,
// and may release it the same way.
MMMTheader* miv_wrap(const uword* z) {
    switch (rd_sign(z)) {
    case 0:
        return MMMcopy(MCAC_r_zero);
    case RD_SIGN_INF:
        return MMMcopy(MCAC_rd_inf);
    case RD_SIGN_NINF:
        return MMMcopy(MCAC_rd_ninf);
    case RD_SIGN_NAN:
        return MMMcopy(MCAC_rd_nan);
    default:
        return MCA_init_cat_image(z, rd_len(z));
    }
}

// At least three words are taken whatever prec says: the two leading words of a real and one word
// of mantissa.
miv_real::miv_real() : w(size_t(prec < 3 ? 3 : prec)) { rd_init_real(w.data(), w.size()); }

MMMTheader* miv_box(MMMTheader* iv, size_t i) { return *MMMgetPtrAdr(iv, i); }

// Gives the slot itself, so a plain assignment through it would leak the old cell; miv_set_bound
// is the way to replace a bound.
MMMTheader*& miv_bound(MMMTheader* box, int slot) { return *MMMgetPtrAdr(box, size_t(slot)); }

// The old cell is released before the new one is stored, so cell must carry its own reference,
// even if it comes from the same box.
void miv_set_bound(MMMTheader* box, int slot, MMMTheader* cell) {
    MMMTheader** s = MMMgetPtrAdr(box, size_t(slot));
    MMMfree(*s);
    *s = cell;
}

// ---------------------------------------------------------------------------
// Boxes and values
// ---------------------------------------------------------------------------
MMMTheader** MIV_MMM_left(MMMTheader*& box) { return MMMgetPtrAdr(box, MIV_LEFT); }
MMMTheader** MIV_MMM_top(MMMTheader*& box) { return MMMgetPtrAdr(box, MIV_TOP); }
MMMTheader** MIV_MMM_right(MMMTheader*& box) { return MMMgetPtrAdr(box, MIV_RIGHT); }
MMMTheader** MIV_MMM_bottom(MMMTheader*& box) { return MMMgetPtrAdr(box, MIV_BOTTOM); }

// The parameters run left, bottom, right, top, but the slots run left, top, right, bottom; mixing
// the two swaps the imaginary bounds. The references are guarded first, so that a failing
// allocation releases all four cells.
MMMTheader* MIV_4nums2mmm_iv(MMMTheader* left, MMMTheader* bottom, MMMTheader* right,
                             MMMTheader* top) {
    MNST_ref l(left), b(bottom), r(right), t(top);
    MMMTheader* box = MTR_new_mmm_interval();
    *MMMgetPtrAdr(box, MIV_LEFT) = l.release();
    *MMMgetPtrAdr(box, MIV_TOP) = t.release();
    *MMMgetPtrAdr(box, MIV_RIGHT) = r.release();
    *MMMgetPtrAdr(box, MIV_BOTTOM) = b.release();
    // The signature depends on the contents, so it is computed after all slots are filled.
    MSG_sig(box);
    return box;
}

// Built from the inside out: the box has its signature before the interval around it is signed.
MMMTheader* MIV_4nums2iv(MMMTheader* left, MMMTheader* bottom, MMMTheader* right, MMMTheader* top) {
    MNST_ref box(MIV_4nums2mmm_iv(left, bottom, right, top));
    MMMTheader* iv = MTR_new_cat_interval(1);
    *MMMgetPtrAdr(iv, 0) = box.release();
    MSG_sig(iv);
    return iv;
}

// Builds a new interval on each call around the shared zero cell; the caller owns the result and
// must release it.
MMMTheader* MIV_iv_zero() {
    return MIV_4nums2iv(MMMcopy(MCAC_r_zero), MMMcopy(MCAC_r_zero), MMMcopy(MCAC_r_zero),
                        MMMcopy(MCAC_r_zero));
}

MMMTheader* MIV_iv_C_() {
    return MIV_4nums2iv(MMMcopy(MCAC_rd_ninf), MMMcopy(MCAC_rd_ninf), MMMcopy(MCAC_rd_inf),
                        MMMcopy(MCAC_rd_inf));
}

bool MIV_is_real(MMMTheader* box) {
    return miv_sign(miv_bound(box, MIV_BOTTOM)) == 0 && miv_sign(miv_bound(box, MIV_TOP)) == 0;
}

namespace {

bool box_is_zero(MMMTheader* box) {
    for (int i = 0; i < 4; ++i)
        if (miv_sign(miv_bound(box, i)) != 0) return false;
    return true;
}

bool float_is_nan(MMMTheader* x) { return miv_sign(x) == RD_SIGN_NAN; }

}  // namespace

// Accepts a box or an interval. Null, other kinds of value and intervals with more or fewer than
// one box give false, so callers need not check first.
bool MIV_is_zero(MMMTheader* x) {
    if (!x) return false;
    if (x->getType() == MMM_IV_BOX) return box_is_zero(x);
    if (!MTR_is_cat(x, DOM_INTERVAL) || MMMcounter(x) != 1) return false;
    return box_is_zero(miv_box(x, 0));
}

// Works down the structure by recursion: interval to boxes, box to bounds, bound to the float
// test. Null and cells without a category count as free of NaN.
bool MIV_has_nan(MMMTheader* x) {
    if (!x) return false;
    if (x->getType() == MMM_IV_BOX) {
        for (int i = 0; i < 4; ++i)
            if (MIV_has_nan(miv_bound(x, i))) return true;
        return false;
    }
    if (x->getType() != MMM_CAT || x->getSize() < 4) return false;
    switch (MTR_cat(x)) {
    case DOM_FLOAT:
        return float_is_nan(x);
    case DOM_COMPLEX: {
        const uint32_t* img = MCA_cat_image(x);
        // img[1] and img[2] are word offsets from the start of the image to the two parts. The
        // sign byte is read only when the leading byte of the part is 2, since other kinds of part
        // have no such NaN mark.
        for (int k = 1; k <= 2; ++k) {
            const uint32_t* part = img + img[k];
            if ((part[0] >> 24) == 2 && uint8_t(part[1] >> 24) == MCA_SIGN_NAN) return true;
        }
        return false;
    }
    case DOM_INTERVAL:
        for (size_t i = 0; i < MMMcounter(x); ++i)
            if (MIV_has_nan(miv_box(x, i))) return true;
        return false;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Normal form
// ---------------------------------------------------------------------------
namespace {

// -1, 0, 1 by left bounds, then bottom bounds; NaN compares equal.
int compare_boxes(MMMTheader* a, MMMTheader* b) {
    // Right and top bounds are not compared, so boxes sharing their lower left corner rank as
    // equal and keep their input order in the stable sort.
    if (miv_lt(miv_bound(a, MIV_LEFT), miv_bound(b, MIV_LEFT))) return -1;
    if (miv_lt(miv_bound(b, MIV_LEFT), miv_bound(a, MIV_LEFT))) return 1;
    if (miv_lt(miv_bound(a, MIV_BOTTOM), miv_bound(b, MIV_BOTTOM))) return -1;
    if (miv_lt(miv_bound(b, MIV_BOTTOM), miv_bound(a, MIV_BOTTOM))) return 1;
    return 0;
}

// Bound slot of box takes the cell of another box (new reference).
void take_bound(MMMTheader* box, int slot, MMMTheader* from) {
    miv_set_bound(box, slot, MMMcopy(from));
}

// Box references of the normal form: released when the scope is left.
struct box_array {
    std::vector<MMMTheader*> v;
    ~box_array() {
        for (MMMTheader* b : v) MMMfree(b);
    }
};

}  // namespace

MMMTheader* MIV_simplify_interval(MMMTheader*& x) {
    box_array a;
    const size_t total = MMMcounter(x);
    a.v.reserve(total);
    for (size_t i = 0; i < total; ++i) {
        MMMTheader* b = miv_box(x, i);
        if (!b) continue;
        a.v.push_back(MMMcopy(b));
        // Bounds are replaced in place below, so each box must be made private first, or other
        // holders of it would see the change.
        MMMchange(&a.v.back());
    }
    MMMfree(x);
    x = nullptr;
    std::stable_sort(a.v.begin(), a.v.end(),
                     [](MMMTheader* p, MMMTheader* q) { return compare_boxes(p, q) < 0; });
    size_t left = a.v.size();
    const size_t n = a.v.size();
    for (size_t p = 0; p < n; ++p) {
        MMMTheader* I = a.v[p];
        if (!I) continue;
        for (size_t j = p + 1; j < n; ++j) {
            MMMTheader* F = a.v[j];
            if (!F) continue;
            if (!miv_le(miv_bound(F, MIV_LEFT), miv_bound(I, MIV_RIGHT))) break;
            const bool remove_f = [&]() {
                if (miv_lt(miv_bound(I, MIV_RIGHT), miv_bound(F, MIV_RIGHT))) {
                    if (miv_cmp(miv_bound(F, MIV_BOTTOM), miv_bound(I, MIV_BOTTOM)) == 0 &&
                        miv_cmp(miv_bound(F, MIV_TOP), miv_bound(I, MIV_TOP)) == 0) {
                        take_bound(I, MIV_RIGHT, miv_bound(F, MIV_RIGHT));
                        return true;
                    }
                    return false;
                }
                // False here means a NaN, as neither order held; both boxes are kept.
                if (!miv_le(miv_bound(F, MIV_RIGHT), miv_bound(I, MIV_RIGHT))) return false;
                // From here on F lies within the left and right bounds of I, so only the imaginary
                // ranges decide. In this case F starts inside the height of I.
                if (miv_le(miv_bound(I, MIV_BOTTOM), miv_bound(F, MIV_BOTTOM)) &&
                    miv_le(miv_bound(F, MIV_BOTTOM), miv_bound(I, MIV_TOP))) {
                    if (miv_le(miv_bound(F, MIV_TOP), miv_bound(I, MIV_TOP))) return true;
                    // F sticks out at the top, so only that part is kept: with I = [0, 4] x [0,
                    // 4], F = [1, 2] x [3, 6] becomes [1, 2] x [4, 6].
                    take_bound(F, MIV_BOTTOM, miv_bound(I, MIV_TOP));
                    return false;
                }
                // F ends at or below the bottom of I, so there is no area to trim.
                if (!miv_lt(miv_bound(I, MIV_BOTTOM), miv_bound(F, MIV_TOP))) return false;
                if (miv_le(miv_bound(F, MIV_TOP), miv_bound(I, MIV_TOP))) {
                    // F sticks out at the bottom: with I = [0, 4] x [0, 4], F = [1, 2] x [-2, 1]
                    // becomes [1, 2] x [-2, 0].
                    take_bound(F, MIV_TOP, miv_bound(I, MIV_BOTTOM));
                } else if (miv_le(miv_bound(F, MIV_BOTTOM), miv_bound(I, MIV_BOTTOM)) &&
                           miv_lt(miv_bound(I, MIV_LEFT), miv_bound(F, MIV_LEFT)) &&
                           miv_le(miv_bound(I, MIV_RIGHT), miv_bound(F, MIV_RIGHT))) {
                    take_bound(I, MIV_RIGHT, miv_bound(F, MIV_LEFT));
                }
                return false;
            }();
            if (remove_f) {
                MMMfree(F);
                // The slot is cleared rather than erased, so the indexes of both loops stay valid;
                // left counts the boxes still present.
                a.v[j] = nullptr;
                --left;
            }
        }
    }
    if (left == 0) return MSE_new_set();
    MMMTheader* iv = MTR_new_cat_interval(left);
    size_t k = 0;
    for (MMMTheader*& b : a.v) {
        if (!b) continue;
        // Trimming may have changed the bounds, so the signature is renewed before the box moves
        // into the interval. Clearing b afterwards hands over the reference and keeps the
        // destructor from releasing it.
        MSG_sig(b);
        *MMMgetPtrAdr(iv, k++) = b;
        b = nullptr;
    }
    MSG_sig(iv);
    return iv;
}

// ---------------------------------------------------------------------------
// Union and intersection inside _union / _intersect calls
// ---------------------------------------------------------------------------
namespace {

// Moves the non-null operands 1..*count of call down over cleared slots.
void close_gaps(MMMTheader* call, size_t* count) {
    // Operand 0 is left alone. The order of the rest is kept: A, null, B, null becomes A, B and
    // the count drops from 4 to 2.
    size_t w = 1;
    for (size_t i = 1; i <= *count; ++i) {
        MMMTheader*& s = *MMMgetPtrAdr(call, i);
        if (!s) continue;
        if (i != w) {
            *MMMgetPtrAdr(call, w) = s;
            s = nullptr;
        }
        ++w;
    }
    *count = w - 1;
}

// Equal bounds pass, since boxes are closed: [1, 2] and [2, 3] meet in the point [2, 2].
bool well_formed(MMMTheader* b) {
    return miv_cmp(miv_bound(b, MIV_LEFT), miv_bound(b, MIV_RIGHT)) != 1 &&
           miv_cmp(miv_bound(b, MIV_BOTTOM), miv_bound(b, MIV_TOP)) != 1;
}

// The larger (smaller) of two bounds; b's cell on ties.
MMMTheader* larger(MMMTheader* b, MMMTheader* e) { return miv_lt(b, e) ? e : b; }
// Like larger, this returns one of its arguments without a new reference; the caller copies it
// before storing it.
MMMTheader* smaller(MMMTheader* b, MMMTheader* e) { return miv_lt(e, b) ? e : b; }

}  // namespace

// Pools the boxes of all interval operands into one interval, normalises that, and puts it where
// the first of them stood. Other operands keep their order.
void MIV_simplify_union(MMMTheader** call, size_t* count, size_t) {
    // Slot numbers are stored instead of cell pointers, because the call cell may be replaced by
    // MMMchange before the slots are used.
    std::vector<size_t> at;
    size_t total = 0;
    for (size_t i = 1; i <= *count; ++i) {
        MMMTheader* s = *MMMgetPtrAdr(*call, i);
        if (!MTR_is_cat(s, DOM_INTERVAL)) continue;
        at.push_back(i);
        total += MMMcounter(s);
    }
    if (at.empty()) return;
    MMMchange(call);
    MMMTheader* all = MTR_new_cat_interval(total);
    size_t k = 0;
    for (size_t i : at) {
        MMMTheader*& s = *MMMgetPtrAdr(*call, i);
        // The boxes are copied, not moved, because the operand may be shared with other holders.
        for (size_t j = 0; j < MMMcounter(s); ++j) *MMMgetPtrAdr(all, k++) = MMMcopy(miv_box(s, j));
        MMMfree(s);
        s = nullptr;
    }
    *MMMgetPtrAdr(*call, at.front()) = MIV_simplify_interval(all);
    close_gaps(*call, count);
    MSG_sig(*call);
}

// Keeps in work the intersection of the interval operands seen so far and narrows it with each
// further one. {[0, 2], [4, 6]} with [1, 5] gives [1, 2] and [4, 5].
void MIV_simplify_intersect(MMMTheader** call, size_t* count, size_t) {
    if (*count <= 1) return;
    std::vector<size_t> at;
    for (size_t i = 1; i <= *count; ++i)
        if (MTR_is_cat(*MMMgetPtrAdr(*call, i), DOM_INTERVAL)) at.push_back(i);
    if (at.empty()) return;
    MMMchange(call);
    box_array work;
    for (size_t idx = 0; idx < at.size(); ++idx) {
        MMMTheader*& s = *MMMgetPtrAdr(*call, at[idx]);
        const size_t a = MMMcounter(s);
        if (idx == 0) {
            for (size_t j = 0; j < a; ++j) work.v.push_back(MMMcopy(miv_box(s, j)));
        } else {
            box_array next;
            // Intersection distributes over union, so each box so far is met with each box of the
            // operand: the larger lower bounds and the smaller upper bounds. Disjoint pairs come
            // out with crossed bounds and are removed below.
            for (MMMTheader* B : work.v) {
                for (size_t j = 0; j < a; ++j) {
                    MMMTheader* E = miv_box(s, j);
                    next.v.push_back(MIV_4nums2mmm_iv(
                        MMMcopy(larger(miv_bound(B, MIV_LEFT), miv_bound(E, MIV_LEFT))),
                        MMMcopy(larger(miv_bound(B, MIV_BOTTOM), miv_bound(E, MIV_BOTTOM))),
                        MMMcopy(smaller(miv_bound(B, MIV_RIGHT), miv_bound(E, MIV_RIGHT))),
                        MMMcopy(smaller(miv_bound(B, MIV_TOP), miv_bound(E, MIV_TOP)))));
                }
            }
            // The old boxes move into next, whose destructor releases them at the end of the
            // block.
            std::swap(work.v, next.v);
        }
        size_t w = 0;
        for (MMMTheader*& b : work.v) {
            if (well_formed(b)) {
                work.v[w++] = b;
            } else {
                MMMfree(b);
            }
        }
        // Pointers past w are already moved or released; they must be cut off, or the destructor
        // would release them a second time.
        work.v.resize(w);
        MMMfree(s);
        s = nullptr;
    }
    MMMTheader* result;
    if (work.v.empty()) {
        result = MSE_new_set();
    } else {
        MMMTheader* iv = MTR_new_cat_interval(work.v.size());
        for (size_t i = 0; i < work.v.size(); ++i) {
            *MMMgetPtrAdr(iv, i) = work.v[i];
            work.v[i] = nullptr;
        }
        // Pieces from different pairs may touch, overlap or coincide, so the result is brought to
        // normal form again. Clearing each work slot above left the interval as the only owner.
        result = MIV_simplify_interval(iv);
    }
    *MMMgetPtrAdr(*call, at.front()) = result;
    close_gaps(*call, count);
    if (*count == 0) {
        *count = 1;
        *MMMgetPtrAdr(*call, 1) = MSE_new_set();
    }
    MSG_sig(*call);
}

// ---------------------------------------------------------------------------
// Membership
// ---------------------------------------------------------------------------
namespace {

// The box s lies in the box b.
bool box_in_box(MMMTheader* s, MMMTheader* b) {
    // Bounds are closed, so a box lies in itself; a NaN bound makes the answer false.
    return miv_le(miv_bound(b, MIV_BOTTOM), miv_bound(s, MIV_BOTTOM)) &&
           miv_le(miv_bound(s, MIV_TOP), miv_bound(b, MIV_TOP)) &&
           miv_le(miv_bound(b, MIV_LEFT), miv_bound(s, MIV_LEFT)) &&
           miv_le(miv_bound(s, MIV_RIGHT), miv_bound(b, MIV_RIGHT));
}

}  // namespace

bool MIV_MMM_in(MMMTheader* x, MMMTheader* box) {
    if (!x || x->getType() != MMM_CAT || x->getSize() < 4) return false;
    switch (MTR_cat(x)) {
    case DOM_FLOAT:
        // A real number has imaginary part 0, so 0 must lie between bottom and top besides the
        // test on the real bounds.
        return miv_le(miv_bound(box, MIV_BOTTOM), MCAC_r_zero) &&
               miv_le(MCAC_r_zero, miv_bound(box, MIV_TOP)) &&
               miv_le(miv_bound(box, MIV_LEFT), x) && miv_le(x, miv_bound(box, MIV_RIGHT));
    case CAT_BIG_INT:
    case DOM_INT:
    case DOM_RAT:
    case DOM_INTERVAL: {
        // These are tested through their enclosure, and every box of it must fit. A fraction whose
        // rounded enclosure crosses the edge of the box is therefore not counted as inside.
        MNST_ref c(MIV_convert(x, false));
        if (!MTR_is_cat(c, DOM_INTERVAL)) return false;
        for (size_t i = 0; i < MMMcounter(c); ++i)
            if (!box_in_box(miv_box(c, i), box)) return false;
        return true;
    }
    case DOM_COMPLEX: {
        const MCAT_stack_mark mark;
        MCAT_gen g = MCA_cat_to_pari_rd(x);
        // Each part is tested as a number of its own against the matching side of the box, made a
        // real box by MIV_re or MIV_im. The recursion picks the right case whether a part is an
        // integer, a fraction or a float.
        MNST_ref re(MCA_init_cat_pari(MCAP::greal(g), 0));
        MNST_ref im(MCA_init_cat_pari(MCAP::gimag(g), 0));
        MNST_ref rb(MIV_re(box)), ib(MIV_im(box));
        return MIV_MMM_in(re, rb) && MIV_MMM_in(im, ib);
    }
    default:
        return false;
    }
}

bool MIV_in(MMMTheader* x, MMMTheader* iv) {
    // The value -1 stands for null and for cells without a category, so the tests below need no
    // null check.
    const int16_t c = x && x->getType() == MMM_CAT && x->getSize() >= 4 ? MTR_cat(x) : -1;
    if (c == DOM_FLOAT || c == DOM_COMPLEX) {
        for (size_t i = 0; i < MMMcounter(iv); ++i)
            if (MIV_MMM_in(x, miv_box(iv, i))) return true;
        return false;
    }
    if (c == DOM_INTERVAL) {
        // Each box of x must fit in one single box of iv; being covered by two of them together is
        // not enough. An interval x without boxes gives true.
        for (size_t j = 0; j < MMMcounter(x); ++j) {
            bool inside = false;
            for (size_t i = 0; i < MMMcounter(iv) && !inside; ++i)
                inside = box_in_box(miv_box(x, j), miv_box(iv, i));
            if (!inside) return false;
        }
        return true;
    }
    if (c == DOM_FAIL) return false;
    // Other values are converted once; v is then an interval, so the second call takes the branch
    // above and the recursion ends there.
    MNST_ref v(MIV_convert(x, false));
    if (!MTR_is_cat(v, DOM_INTERVAL)) return false;
    return MIV_in(v, iv);
}

// Only the sign byte changes, so there is no rounding; 0 and NaN come back unchanged. The sign is
// read once before the tests, so the second infinity test does not undo the first.
std::vector<uword> miv_neg(const std::vector<uword>& x) {
    std::vector<uword> r = x;
    const signed char s = rd_sign(r.data());
    if (s == 1 || s == -1) rd_set_sign(r.data(), static_cast<signed char>(-s));
    if (s == RD_SIGN_INF) rd_set_sign(r.data(), RD_SIGN_NINF);
    if (s == RD_SIGN_NINF) rd_set_sign(r.data(), RD_SIGN_INF);
    return r;
}

// Both imaginary slots hold the shared zero cell, with one reference each; this is what
// MIV_is_real looks for.
MMMTheader* miv_real_box(const uword* lo, const uword* hi) {
    MNST_ref l(miv_wrap(lo));
    MMMTheader* h = miv_wrap(hi);
    return MIV_4nums2mmm_iv(l.release(), MMMcopy(MCAC_r_zero), h, MMMcopy(MCAC_r_zero));
}

miv_box_list::~miv_box_list() {
    for (MMMTheader* b : v) MMMfree(b);
}

// The interval is allocated while the list still owns the boxes, so a failure there loses nothing.
// Once the slots are filled the list is cleared, which passes ownership on. An empty list gives
// the empty set.
MMMTheader* miv_box_list::done() {
    MNST_ref iv(MTR_new_cat_interval(v.size()));
    for (size_t i = 0; i < v.size(); ++i) *MMMgetPtrAdr(iv, i) = v[i];
    v.clear();
    MMMTheader* all = iv.release();
    return MIV_simplify_interval(all);
}
