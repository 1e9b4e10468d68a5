/*
 * Tests the sign of a normal-form value and forms its negation, reciprocal, quotient, difference
 * or logical complement. Callers enter through the MGS_ functions, which look at the category of
 * the cell, take a direct path for numbers, polynomials, intervals, products and sums, and
 * otherwise build an operator call that mgs_finish may evaluate. Division and subtraction lean on
 * the reciprocal and the negation, and the sign test of an evenly split sum uses the negation too.
 * Slot 0 of an expression is its operator, so operands start at slot 1.
 */
#include "lang/mgs_sign.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_ops.h"
#include "arith/mca_pari.h"
#include "base/mbs_idents.h"
#include "store/mtr_code.h"
#include "lang/mee_sort.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mgs_normal.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"

namespace {
bool is_expr_of(MMMTheader* x, MMMTheader* op) {
    // The null test on op keeps an operator global that is not set from matching an empty slot 0,
    // and the count is checked before slot 0 is read.
    return op && MTR_category(x) == DOM_EXPR && MMMcounter(x) > 0 && MTR_son(x, 0) == op;
}

bool is_poly(MMMTheader* x) {
    const int16_t c = MTR_category(x);
    return c == DOM_POLY || c == DOM_RPOLY;
}

// One counted evaluation at (22, 2); NULL for no result.
MMMTheader* mgs_eval(MMMTheader* x) {
    MMMTheader* r = MEV_eval(x, MEV_CTX_ARG, MEV_FLAG_NORMALISE);
    // Callers use the result without a null test, so a missing value becomes a new reference to
    // NULL.
    return r ? r : MMMcopy(ZELV_CAT_NULL);
}

// The built call e, evaluated unless build_only (or x is an identifier);
// takes over e.
MMMTheader* mgs_finish(MMMTheader* e, bool build_only, bool keep) {
    if (build_only || keep) return e;
    MNST_ref built(e);
    return mgs_eval(built);
}

// The sign of one part of a complex image: a float part counts as negative
// unless its sign is zero, positive or plus infinity; other parts by their
// sign (a rational by its numerator).
int mgs_part_sign(const uint32_t* part) { return MCA_get_sign(part); }

bool mgs_complex_is_neg(MMMTheader* x) {
    const uint32_t* img = MCA_cat_image(x);
    // Words 1 and 2 of the image are offsets from its start, in 32-bit words, to the real and the
    // imaginary part. For -3i the real sign is 0 and the imaginary part gives true; for 2-3i the
    // real part gives false.
    const int re = mgs_part_sign(img + img[1]);
    if (re != 0) return re < 0;
    return mgs_part_sign(img + img[2]) < 0;
}

bool mgs_named(MMMTheader* x, const char* name) {
    if (MTR_category(x) != DOM_IDENT || MMMcounter(x) < 1) return false;
    MMMTheader* body = MTR_son(x, 0);
    return body && body->getType() == MMM_STRING && std::strcmp(MTR_get_string(body), name) == 0;
}

bool mgs_is_constant_ident(MMMTheader* x) {
    return mgs_named(x, "PI") || mgs_named(x, "EULER") || mgs_named(x, "CATALAN");
}

// A sum with as many negative as other terms: the terms, negative ones
// negated, in the system order; the first that is no number and no
// constant identifier (else the last) decides.
bool mgs_sum_tie_is_neg(MMMTheader* x, const uint8_t* negative) {
    const size_t n = MMMcounter(x) - 1;
    MNST_ref list(MTR_new_cat_stat_list(n));
    // Borrowed pointers: list owns the negated terms, so they can still be found by address after
    // the sort has moved them.
    std::vector<MMMTheader*> replaced;
    for (size_t i = 0; i < n; ++i) {
        MMMTheader* t = MTR_son(x, i + 1);
        MMMTheader* e = negative[i] ? MGS_negate_(t, true) : MMMcopy(t);
        *MMMgetPtrAdr(list, i) = e;
        if (negative[i]) replaced.push_back(e);
    }
    MSY_sort(list.addr(), 0, static_cast<long>(n), true, MSY_intern_less, nullptr);
    // The last term stands in when the loop meets nothing but numbers and constant identifiers; an
    // empty sum leaves null and ends in false.
    MMMTheader* chosen = n > 0 ? MTR_son(list, n - 1) : nullptr;
    for (size_t i = 0; i < n; ++i) {
        MMMTheader* e = MTR_son(list, i);
        if (!MCA_is_number(e) && !mgs_is_constant_ident(e)) {
            chosen = e;
            break;
        }
    }
    // Makes a difference and its opposite disagree. If the order puts a before b, a-b has b as its
    // negated term and a is chosen, giving false; b-a has a as its negated term and a is chosen,
    // giving true.
    for (MMMTheader* r : replaced)
        if (r == chosen) return true;
    return false;
}

bool mgs_sum_is_neg(MMMTheader* x) {
    const size_t n = MMMcounter(x) - 1;
    // Short sums, the usual ones, mark their signs without the heap.
    uint8_t local[32];
    std::vector<uint8_t> more;
    uint8_t* negative = local;
    if (n > sizeof local) {
        more.resize(n);
        negative = more.data();
    }
    size_t neg = 0;
    for (size_t i = 0; i < n; ++i) {
        negative[i] = MGS_is_neg(MTR_son(x, i + 1), true);
        if (negative[i]) ++neg;
    }
    // Doubling avoids halving an odd count: 2 negative terms of 3 give 4 > 3 and true, 1 of 3
    // gives 2 < 3 and false, and 2 of 4 go to the tie rule.
    if (2 * neg > n) return true;
    if (2 * neg < n) return false;
    return mgs_sum_tie_is_neg(x, negative);
}

bool mgs_real_or_complex(MMMTheader* x) {
    const int16_t c = MTR_category(x);
    // The range test rests on the order of the category codes: whatever lies from CAT_BIG_INT to
    // DOM_RAT counts as real here.
    return (c >= CAT_BIG_INT && c <= DOM_RAT) || c == DOM_COMPLEX;
}

bool mgs_product_is_neg(MMMTheader* x) {
    const size_t n = MMMcounter(x);
    if (n < 2) return false;
    MMMTheader* last = MTR_son(x, n - 1);
    // A numeric last factor decides alone, so x*(-3) is negative whatever x looks like.
    if (mgs_real_or_complex(last)) return MGS_is_neg(last, true);
    MMMTheader* first = MTR_son(x, 1);
    if (mgs_real_or_complex(first)) return MGS_is_neg(first, true);
    return false;
}

// The negation of a number cell; NaN stays NaN.
MMMTheader* mgs_negate_number(MMMTheader* x) {
    if (MTR_category(x) == DOM_FLOAT && MCA_get_sign(MCA_cat_image(x)) == -2) return MMMcopy(x);
    return MCA_init_cat_pari(MCAP::gneg(MCA_cat_to_pari_rd(x)), 1);
}

bool mgs_is_int(MMMTheader* x, int32_t v) {
    return MTR_category(x) == DOM_INT && MCA_int_value(x) == v;
}

// -x of a product: the numeric last operand negated (dropped when it
// becomes 1), else -1 appended.
MMMTheader* mgs_negate_product(MMMTheader* x) {
    MNST_ref c(MMMcopy(x));
    // c starts as a second reference to x, so MMMchange has to come before the first write to a
    // slot, or the caller's x would change too.
    MMMchange(c.addr());
    const size_t n = MMMcounter(c);
    MMMTheader* last = n >= 2 ? MTR_son(c, n - 1) : nullptr;
    if (!MCA_is_number(last)) {
        // x*y has three slots (operator, x, y) and grows to four with -1 in slot 3, where a second
        // negation finds it as the numeric last operand.
        MMMnewcounter(c.addr(), n + 1);
        *MMMgetPtrAdr(c, n) = MMMcopy(MCAC_one_);
        MSG_sig(c);
        return c.release();
    }
    // last points into c, so its negation is made before that slot is released.
    MMMTheader* neg = mgs_negate_number(last);
    if (mgs_is_int(neg, 1)) {
        MMMfree(neg);
        // For x*(-1) the negated number is 1 and one factor remains, so x itself is returned
        // instead of a one-operand product. x*y*(-1) has four slots and shrinks to x*y.
        if (n == 3) return MMMcopy(MTR_son(c, 1));
        MMMnewcounter(c.addr(), n - 1);
    } else {
        MMMTheader** slot = MMMgetPtrAdr(c, n - 1);
        MMMfree(*slot);
        *slot = neg;
    }
    MSG_sig(c);
    return c.release();
}

MMMTheader* mgs_negate_sum(MMMTheader* x, bool build_only) {
    MNST_ref c(MMMcopy(x));
    MMMchange(c.addr());
    const size_t n = MMMcounter(c);
    for (size_t i = 1; i < n; ++i) {
        // Works term by term, so a-3 becomes a*(-1)+3; the sum itself is not evaluated or sorted
        // again. The slot address is fetched after the recursive call, so it is not held across an
        // evaluation.
        MMMTheader* neg = MGS_negate_(MTR_son(c, i), build_only);
        MMMTheader** slot = MMMgetPtrAdr(c, i);
        MMMfree(*slot);
        *slot = neg;
    }
    MSG_sig(c);
    return c.release();
}

}  // namespace

// ---------------------------------------------------------------------------
// Sign test
// ---------------------------------------------------------------------------
bool MGS_is_neg(MMMTheader* x, bool /*strict*/) {
    switch (MTR_category(x)) {
    case CAT_BIG_INT:
    case DOM_FLOAT:
    case DOM_INT:
    case DOM_RAT:
        return MCA_is_neg(x);
    case DOM_COMPLEX:
        return mgs_complex_is_neg(x);
    case DOM_EXPR: {
        if (MMMcounter(x) == 0) return false;
        MMMTheader* op = MTR_son(x, 0);
        if (op == ID__plus && op) {
            MEV_check_stack();
            return mgs_sum_is_neg(x);
        }
        if (op == ID__mult && op) {
            MEV_check_stack();
            return mgs_product_is_neg(x);
        }
        return op && op == ID__negate;
    }
    case DOM_POLY:
    case DOM_RPOLY: {
        MEV_check_stack();
        // The leading coefficient comes from evaluating a call, so this sign test can run the
        // evaluator. The coefficient may be a sum, a product or a polynomial again and goes
        // through the same test.
        MNST_ref call(MTR_new_cat_expr(ID_lcoeff, 1, x));
        MNST_ref lc(mgs_eval(call));
        return MGS_is_neg(lc, true);
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Negation, reciprocal, quotient, difference
// ---------------------------------------------------------------------------
MMMTheader* MGS_negate_(MMMTheader* x, bool build_only) {
    const int16_t c = MTR_category(x);
    if (c == DOM_POLY) return ZELV_lang_services.negate_poly(x);
    if (c == DOM_RPOLY) return ZELV_lang_services.negate_rpoly(x);
    if (MCA_is_number(x)) return mgs_negate_number(x);
    if (c == DOM_EXPR && MMMcounter(x) > 0) {
        // The edited product is returned without evaluation even when build_only is false.
        if (is_expr_of(x, ID__mult)) return mgs_negate_product(x);
        if (is_expr_of(x, ID__negate) && MMMcounter(x) == 2) return MMMcopy(MTR_son(x, 1));
        if (is_expr_of(x, ID__plus)) {
            MEV_check_stack();
            return mgs_negate_sum(x, build_only);
        }
    }
    // MCAC_one_, with the trailing underscore, is -1, while MCAC_one is 1. An identifier a is
    // returned as the unevaluated call a*(-1).
    MMMTheader* e = MTR_new_cat_expr(ID__mult, 2, x, MCAC_one_);
    return mgs_finish(e, build_only, c == DOM_IDENT);
}

MMMTheader* MGS_reciprocal_(MMMTheader* x, bool build_only) {
    const int16_t c = MTR_category(x);
    if (c == DOM_INTERVAL) return ZELV_lang_services.iv_invert(x);
    if (MCA_is_number(x)) return MCA_calc_gen(MCAC_one, x, nullptr, MCA_OP_DIV);
    MMMTheader* e = MTR_new_cat_expr(ID__power, 2, x, MCAC_one_);
    return mgs_finish(e, build_only, c == DOM_IDENT);
}

MMMTheader* MGS_divide_(MMMTheader* a, MMMTheader* b, bool build_only) {
    const bool ia = MTR_category(a) == DOM_INTERVAL;
    const bool ib = MTR_category(b) == DOM_INTERVAL;
    const bool na = MCA_is_number(a);
    const bool nb = MCA_is_number(b);
    // An interval combined with anything but a number or another interval skips this step. A
    // DOM_FAIL answer is released and the general road a*(1/b) is tried.
    if ((ia && (nb || ib)) || (na && ib)) {
        MMMTheader* q = ZELV_lang_services.iv_divide(a, b);
        if (MTR_category(q) != DOM_FAIL) return q;
        MMMfree(q);
    }
    if (na && nb) return MCA_calc_gen(a, b, nullptr, MCA_OP_DIV);
    const int16_t ca = MTR_category(a);
    if (is_poly(a) && ca == MTR_category(b)) {
        MNST_ref exact(MTR_new_cat_ident("Exact"));
        MMMTheader* e = MTR_new_cat_expr(ID_divide, 3, a, b, exact.get());
        if (build_only) return e;
        MNST_ref call(e);
        MMMTheader* r = MEV_eval_expr(call, MEV_CTX_ARG, MEV_FLAG_FLAT_ONLY);
        return r ? r : MMMcopy(ZELV_CAT_NULL);
    }
    // x/2 becomes x*(1/2), since the reciprocal of a number is computed at once.
    MNST_ref inv(MGS_reciprocal_(b, build_only));
    MMMTheader* e = MTR_new_cat_expr(ID__mult, 2, a, inv.get());
    return mgs_finish(e, build_only, false);
}

MMMTheader* MGS_minus_(MMMTheader* a, MMMTheader* b, bool build_only) {
    if (MCA_is_number(a) && MCA_is_number(b)) return MCA_calc_gen(a, b, nullptr, MCA_OP_SUB);
    MNST_ref neg(MGS_negate_(b, build_only));
    MMMTheader* e = MTR_new_cat_expr(ID__plus, 2, a, neg.get());
    return mgs_finish(e, build_only, false);
}

// ---------------------------------------------------------------------------
// Logical negation
// ---------------------------------------------------------------------------
MMMTheader* MGS_normalize_not(MMMTheader* x) {
    if (!x) return nullptr;
    const int16_t c = MTR_category(x);
    if (c == DOM_BOOL && MMMcounter(x) > 0 && MTR_son(x, 0)) {
        switch (MTR_get_int(MTR_son(x, 0))) {
        case MTR_BOOL_TRUE:
            return MMMcopy(ZELV_CAT_BOOL_FALSE);
        case MTR_BOOL_FALSE:
            return MMMcopy(ZELV_CAT_BOOL_TRUE);
        default:
            return MMMcopy(ZELV_CAT_BOOL_UNKNOWN);
        }
    }
    if (c == DOM_EXPR && MMMcounter(x) > 0 && MTR_category(MTR_son(x, 0)) == DOM_IDENT) {
        MMMTheader* op = MTR_son(x, 0);
        MMMTheader* swapped = nullptr;
        bool inner = false;
        // The operands go through this same function, so nested calls are turned as well: not (a
        // and (b or c)) gives (not a) or ((not b) and (not c)).
        if (op == ID__or) {
            swapped = ID__and;
            inner = true;
        } else if (op == ID__and) {
            swapped = ID__or;
            inner = true;
        } else if (op == ID__equal) {
            // A comparison keeps its operands: not (a=b) is a<>b with a and b untouched.
            swapped = ID__unequal;
        } else if (op == ID__unequal) {
            swapped = ID__equal;
        } else if (op == ID__not && MMMcounter(x) == 2) {
            return MMMcopy(MTR_son(x, 1));
        }
        if (swapped) {
            if (inner) MEV_check_stack();
            MNST_ref r(MMMcopy(x));
            MMMchange(r.addr());
            MMMTheader** slot = MMMgetPtrAdr(r, 0);
            MMMfree(*slot);
            *slot = MMMcopy(swapped);
            if (inner) {
                // The unsigned index stops at 1, which spares the operator in slot 0 and skips the
                // loop for a call without operands.
                for (size_t i = MMMcounter(r) - 1; i >= 1; --i) {
                    MMMTheader* neg = MGS_normalize_not(MTR_son(r, i));
                    MMMTheader** s = MMMgetPtrAdr(r, i);
                    MMMfree(*s);
                    *s = neg;
                }
            }
            MSG_sig(r);
            return r.release();
        }
    }
    return MTR_new_cat_expr(ID__not, 1, x);
}
