// The arithmetic operators.
#include "lang/mee_arith.h"

#include <cstddef>

#include "arith/mca_number.h"
#include "arith/mca_ops.h"
#include "arith/mca_pari.h"
#include "arith/mca_precision.h"
#include "base/mbs_idents.h"
#include "store/mtr_code.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_flatten.h"
#include "lang/mev_frame.h"
#include "lang/mev_index.h"
#include "lang/mgs_normal.h"
#include "lang/mgs_sign.h"
#include "lang/mid_envvars.h"
#include "lang/mid_ident.h"
#include "store/mam_assoc.h"
#include "store/mcm_compare.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

namespace {

// System property bits of an identifier, as _power reads them.
constexpr uint32_t kPropNumber = 0x1;
constexpr uint32_t kPropReal = 0x2;
constexpr uint32_t kPropPositive = 0x8;
constexpr uint32_t kPropNegative = 0x10;
constexpr uint32_t kPropInteger = 0x20;
constexpr uint32_t kPropZero = 0x40;
constexpr uint32_t kPropOne = 0x100;

// Prologue of the operators: a FAIL argument makes the result FAIL, a
// domain element without the operator's slot lets the operator go on.
constexpr int32_t kOptions = MEV_OPT_STOP_FAIL;
constexpr int32_t kOverload = MEV_OVL_NO_ERROR;
constexpr int32_t kFlattenSum = MGS_FLAT_SAME_OP | MGS_FLAT_EXPRSEQ;

// ----- small helpers -----------------------------------------------------------
MMMTheader*& slot(MMMTheader* x, size_t i) { return *MMMgetPtrAdr(x, i); }

bool is_expr_of(MMMTheader* x, MMMTheader* op) {
    return op && MTR_category(x) == DOM_EXPR && MMMcounter(x) > 0 && MTR_son(x, 0) == op;
}

bool is_integer(MMMTheader* x) {
    const int16_t c = MTR_category(x);
    return c == CAT_BIG_INT || c == DOM_INT;
}

// Integers, floats and rationals.
bool is_real(MMMTheader* x) {
    const int16_t c = MTR_category(x);
    return c >= CAT_BIG_INT && c <= DOM_RAT;
}

bool is_int(MMMTheader* x, int32_t v) {
    return MTR_category(x) == DOM_INT && MCA_int_value(x) == v;
}

bool is_float_zero(MMMTheader* x) {
    return MTR_category(x) == DOM_FLOAT && MCA_get_sign(MCA_cat_image(x)) == 0;
}

// The type of the image part at word offset off of a complex image.
int part_type(const uint32_t* img, uint32_t off) { return static_cast<int>(img[off] >> 24); }

// A float, or a complex number with a float part.
bool has_float_part(MMMTheader* x) {
    const int16_t c = MTR_category(x);
    if (c == DOM_FLOAT) return true;
    if (c != DOM_COMPLEX) return false;
    const uint32_t* img = MCA_cat_image(x);
    return part_type(img, img[1]) == MCA_T_REAL || part_type(img, img[2]) == MCA_T_REAL;
}

// The real part of a complex number is negative.
bool complex_real_is_neg(MMMTheader* x) {
    const uint32_t* img = MCA_cat_image(x);
    return MCA_get_sign(img + img[1]) == -1;
}

bool is_odd(MMMTheader* n) {
    if (MTR_category(n) == DOM_INT) return (MCA_int_value(n) & 1) != 0;
    MNST_ref r(MCA_calc_gen(n, MCAC_two, nullptr, MCA_OP_MOD));
    return is_int(r, 1);
}

bool counts_as_number(MMMTheader* x) {
    return MCA_is_number(x) || (MID_sys_props(x) & (kPropNumber | kPropReal)) != 0;
}

bool counts_as_integer(MMMTheader* x) {
    return is_integer(x) || (MID_sys_props(x) & kPropInteger) != 0;
}

// An even integer (0 included), or a product of two factors whose second
// is an even integer and whose first an integer or an integer identifier.
bool is_even(MMMTheader* e) {
    if (is_integer(e)) return !is_odd(e);
    if (!MTR_is_mult(e) || MMMcounter(e) != 3) return false;
    MMMTheader* f = MTR_son(e, 1);
    MMMTheader* k = MTR_son(e, 2);
    return is_integer(k) && !is_odd(k) && (is_integer(f) || (MID_sys_props(f) & kPropInteger));
}

// A real number above zero.
bool is_positive_real(MMMTheader* x) {
    if (!is_real(x)) return false;
    const int s = MCA_get_sign(MCA_cat_image(x));
    return s == 1;
}

// -1 < a <= 1 for a real number a.
bool in_unit_range(MMMTheader* a) {
    if (!is_real(a)) return false;
    MCAT_stack_mark mark;
    MCAT_gen g = MCA_cat_to_pari_nn(a);
    return MCAP::gcmp(g, MCAP::gun()) <= 0 && MCAP::gcmp(g, MCAP::stoi(-1)) > 0;
}

bool is_named_constant(MMMTheader* x) {
    return MTR_category(x) == DOM_IDENT && ((ID_PI && x == ID_PI) || (ID_EULER && x == ID_EULER) ||
                                            (ID_CATALAN && x == ID_CATALAN));
}

// Evaluates a built call whose operands are values already (by default they
// are only flattened, not evaluated again); NULL for no result.
MMMTheader* eval_built(MMMTheader* x, int32_t context, int32_t flags = MEV_FLAG_FLAT_ONLY) {
    MMMTheader* r = MEV_eval(x, context, flags);
    return r ? r : MMMcopy(ZELV_CAT_NULL);
}

// op(a, b) built and evaluated.
MMMTheader* eval_op(MMMTheader* op, MMMTheader* a, MMMTheader* b, int32_t context) {
    MNST_ref call(MTR_new_cat_expr(op, 2, a, b));
    return eval_built(call, context);
}

MMMTheader* power_call(MMMTheader* b, MMMTheader* e) {
    return MTR_new_cat_expr(ID__power, 2, b, e);
}

// Shrinks the call to its operands 1..count (the slots behind are empty or
// released with the old cell) and recomputes its signature.
void shrink(MNST_ref& call, size_t count) {
    MMMnewcounter(call.addr(), count + 1);
    MSG_sig(call);
}

// The slot op of the owner of a special operand (DOM_SET for a set, else
// the operator's function environment) applied to (special, result); both
// references taken over.
MMMTheader* with_special(MMMTheader* special, MMMTheader* result, MMMTheader* op) {
    MNST_ref owner(
        MMMcopy(MTR_category(special) == DOM_SET ? ID_DOM_SET : MGS_special_expr(special)));
    return MGS_call_dom_slot(owner, op, 2, special, result);
}

// Saves the product's constant of an enclosing _mult and gives it back on
// every way out.
class const_scope {
public:
    const_scope() : saved_(MGSV_const) { MGSV_const = nullptr; }
    ~const_scope() {
        MMMTheader* mine = MGSV_const;
        MGSV_const = saved_;
        MMMfree(mine);
    }
    const_scope(const const_scope&) = delete;
    const_scope& operator=(const const_scope&) = delete;

private:
    MMMTheader* saved_;
};

// ----- sum and product -------------------------------------------------------------
// Both operands of a two-operand call are numbers the constants are folded
// from (no interval): the sum or product is computed directly, as folding
// them would.
bool two_plain_numbers(MMMTheader* s) {
    if (MMMcounter(s) != 3) return false;
    auto plain = [](int16_t c) {
        return c == DOM_INT || c == CAT_BIG_INT || c == DOM_RAT || c == DOM_FLOAT ||
               c == DOM_COMPLEX;
    };
    return plain(MTR_category(MTR_son(s, 1))) && plain(MTR_category(MTR_son(s, 2)));
}

// plain: the operands are likely exact numbers, identifiers and calls of
// _plus, _mult and _power, whose constants and terms are then taken in one
// pass (else as any others); nested: the nested sums among them are still
// to be spliced (of three operands or more).
MMMTheader* plus_work(MNST_ref& s, int32_t context, int32_t flags, MMMTheader* fenv,
                      bool plain = false, bool nested = false) {
    const size_t n = MMMcounter(s) - 1;
    if (n == 0) return MMMcopy(MCAC_zero);
    if (n == 1) {
        MMMTheader* x = MTR_son(s, 1);
        return MMMcopy(MTR_category(x) == DOM_NULL ? MCAC_zero : x);
    }
    if (two_plain_numbers(s))
        return MCA_calc_gen(MTR_son(s, 1), MTR_son(s, 2), nullptr, MGS_OP_PLUS);
    if (plain) {
        size_t m = n;
        MMMTheader* k = nullptr;
        if (MGS_sort_and_combine_plain_summands(s.addr(), &m, &k, nested, context, flags, fenv)) {
            if (k) {
                MMMchange(s.addr());
                if (m + 1 >= MMMcounter(s)) MMMnewcounter(s.addr(), m + 2);
                slot(s, ++m) = k;
            }
            if (m == 0) return MMMcopy(MCAC_zero);
            if (m == 1) return MMMcopy(MTR_son(s, 1));
            shrink(s, m);
            return MMMcopy(s);
        }
        if (nested) MGS_flat(s.addr(), kFlattenSum);
    }
    size_t count = 0;
    MMMTheader* sp = nullptr;
    const bool hasConst =
        MGS_combine_constants(s.addr(), CAT_BIG_INT, DOM_INTERVAL, MGS_OP_PLUS, &count, &sp);
    MNST_ref special(sp);
    if (count > 0 && MTR_category(MTR_son(s, 1)) == DOM_FAIL) return MMMcopy(ZELV_CAT_FAILED);

    MNST_ref result;
    const size_t terms = hasConst ? count - 1 : count;
    if (terms <= 1) {
        if (count == 0) result.reset(MMMcopy(MCAC_zero));
        else if (count == 1) result.reset(MMMcopy(MTR_son(s, 1)));
        else {
            shrink(s, count);
            result.reset(MMMcopy(s));
        }
    } else {
        MMMchange(s.addr());
        MNST_ref constant;
        if (hasConst) {
            constant.reset(slot(s, count));
            slot(s, count) = nullptr;
        }
        size_t m = terms;
        MGS_sort_and_combine_summands(s.addr(), &m, context, flags, fenv);
        if (constant) {
            MMMchange(s.addr());
            slot(s, ++m) = constant.release();
        }
        if (m == 0) {
            result.reset(MMMcopy(MCAC_zero));
        } else if (m == 1) {
            result.reset(MMMcopy(MTR_son(s, 1)));
        } else {
            shrink(s, m);
            result.reset(MMMcopy(s));
        }
    }
    if (!special) return result.release();
    if (is_int(result, 0)) return special.release();
    return with_special(special.release(), result.release(), ID__plus);
}

MMMTheader* mult_work(MNST_ref& s, int32_t context, int32_t flags, MMMTheader* fenv) {
    const size_t n = MMMcounter(s) - 1;
    if (n == 0) return MMMcopy(MCAC_one);
    if (n == 1) return MMMcopy(MTR_son(s, 1));
    if (two_plain_numbers(s))
        return MCA_calc_gen(MTR_son(s, 1), MTR_son(s, 2), nullptr, MGS_OP_MULT);
    size_t count = 0;
    MMMTheader* sp = nullptr;
    const bool hasConst =
        MGS_combine_constants(s.addr(), CAT_BIG_INT, DOM_INTERVAL, MGS_OP_MULT, &count, &sp);
    MNST_ref special(sp);
    if (count > 0 && MTR_category(MTR_son(s, 1)) == DOM_FAIL) return MMMcopy(ZELV_CAT_FAILED);

    const_scope scope;
    MMMchange(s.addr());
    if (hasConst) {
        MGSV_const = slot(s, count);
        slot(s, count--) = nullptr;
    }
    uint8_t sign = 0;
    for (size_t i = 1; i <= count; ++i) {
        MMMTheader* f = MTR_son(s, i);
        if (!MGS_is_neg(f, true)) continue;
        MMMTheader* neg = MGS_negate_(f, true);
        MMMfree(slot(s, i));
        slot(s, i) = neg;
        sign ^= 1;
    }
    if (count > 0) MGS_sort_and_combine_factors(s.addr(), &count, &sign, context, flags, fenv);
    if (sign & 1) {
        MMMTheader* c;
        if (!MGSV_const) c = MMMcopy(MCAC_one_);
        else if (MTR_category(MGSV_const) == DOM_INTERVAL)
            c = ZELV_lang_services.iv_calc_gen(MGSV_const, MCAC_one_, nullptr, MGS_OP_MULT);
        else c = MGS_negate_(MGSV_const, true);
        MMMfree(MGSV_const);
        MGSV_const = c;
    }
    if (MGSV_const && is_int(MGSV_const, 1)) {
        MMMfree(MGSV_const);
        MGSV_const = nullptr;
    }
    if (MGSV_const) {
        MMMchange(s.addr());
        // A sign made the constant -1 where the product had none: it
        // needs a slot of its own behind the factors.
        if (count + 1 >= MMMcounter(s)) MMMnewcounter(s.addr(), count + 2);
        slot(s, ++count) = MGSV_const;
        MGSV_const = nullptr;
    }

    MNST_ref result;
    if (count == 0) {
        result.reset(MMMcopy(MCAC_one));
    } else if (count == 1) {
        result.reset(MMMcopy(MTR_son(s, 1)));
    } else {
        shrink(s, count);
        if (count == 2 && MCA_is_number(MTR_son(s, 2))) result.reset(MEE_mult_const(s, context));
        else result.reset(MMMcopy(s));
    }
    if (!special) return result.release();
    return with_special(special.release(), result.release(), ID__mult);
}

// ----- powers --------------------------------------------------------------------
// (-1)^e for a rational e = p/q: the whole turns of p/q taken out (the
// quotient truncated), (-1)^(1/2) the imaginary unit, (-1)^(-1/2) its
// negation, any other rest the call.
MMMTheader* minus_one_power(MMMTheader* e) {
    MNST_ref rest;
    bool odd = false;
    {
        MCAT_stack_mark mark;
        MCAT_gen g = MCA_cat_to_pari(e);
        MCAT_gen p = MCAP::numer(g);
        MCAT_gen q = MCAP::denom(g);
        MCAT_gen r = p;
        if (MCAP::gcmp(MCAP::gabs(p, prec), q) >= 0) {
            MCAT_gen k = MCAP::gtrunc(MCAP::gdiv(p, q));
            r = MCAP::gsub(p, MCAP::gmul(k, q));
            odd = !MCAP::gcmp0(MCAP::gmod(k, MCAP::gdeux()));
        }
        rest.reset(MCA_init_cat_pari(MCAP::gdiv(r, q), 0));
    }
    MNST_ref value;
    switch (MCA_is_abs_half(rest)) {
    case 1:
        value.reset(MMMcopy(MCAC_ci));
        break;
    case -1:
        value.reset(MGS_negate_(MCAC_ci, true));
        break;
    default:
        value.reset(power_call(MCAC_one_, rest));
    }
    return odd ? MGS_negate_(value, true) : value.release();
}

// The factor c and the power base^rest split off an integer (a copy on the
// library stack) by MCA_normal_rational; false when nothing splits.
struct split_power {
    MNST_ref base;
    MNST_ref rest;
    MNST_ref factor;
    bool rest_zero = false;
};

bool split_integer(MCAT_gen x, MCAT_gen e, split_power* out) {
    MCAT_gen rest = nullptr;
    MCAT_gen factor = nullptr;
    if (!MCA_normal_rational(x, e, &rest, &factor)) return false;
    out->rest_zero = MCAP::gcmp0(rest);
    out->factor.reset(MCA_init_cat_pari(factor, 0));
    out->base.reset(MCA_init_cat_pari(x, 0));
    out->rest.reset(MCA_init_cat_pari(rest, 0));
    return true;
}

// p alone when c is 1, else the product p * c (built).
MMMTheader* with_factor(MMMTheader* p, MMMTheader* c) {
    if (is_int(c, 1)) return MMMcopy(p);
    return MTR_new_cat_expr(ID__mult, 2, p, c);
}

// b^e for an exact b and a rational e: exact powers (remembered), else the
// integer part of the exponent and square factors taken out.
MMMTheader* normal_rational_power(MNST_ref& s, MMMTheader* b, MMMTheader* e, int32_t context) {
    MNST_ref key(MTR_new_cat_expr(ID__exprseq, 2, b, e));
    if (MSYV_rem_tab_norm_rat) {
        MMMTheader* hit = nullptr;
        if (MAM_in(MSYV_rem_tab_norm_rat, key, &hit)) return hit;
        if (MAM_count(MSYV_rem_tab_norm_rat) > MEE_NORM_RAT_MEMO_MAX)
            MAM_free(&MSYV_rem_tab_norm_rat);
    }
    split_power num;
    split_power den;
    {
        MCAT_stack_mark mark;
        MCAT_gen bg = MCA_cat_to_pari(b);
        MCAT_gen eg = MCA_cat_to_pari(e);
        MCAT_gen exact = nullptr;
        if (MCA_perfect_powers(MCAP::gcopy(bg), eg, &exact)) {
            MMMTheader* v = MCA_init_cat_pari(exact, 0);
            if (MSYV_rem_tab_norm_rat) MAM_insert(&MSYV_rem_tab_norm_rat, key, v);
            return v;
        }
        if (is_integer(b)) {
            if (!split_integer(MCAP::gcopy(bg), eg, &num)) return MMMcopy(s);
            if (num.rest_zero) return num.factor.release();
            MNST_ref p(power_call(num.base, num.rest));
            return with_factor(p, num.factor);
        }
        // n/d: the numerator split with e, the denominator with -e.
        MCAT_gen neg = MCAP::gneg(eg);
        if (!split_integer(MCAP::gcopy(MCAP::numer(bg)), eg, &num)) {
            num.base.reset(MCA_init_cat_pari(MCAP::numer(bg), 0));
            num.rest.reset(MMMcopy(e));
            num.factor.reset(MMMcopy(MCAC_one));
        }
        if (!split_integer(MCAP::gcopy(MCAP::denom(bg)), neg, &den)) {
            den.base.reset(MCA_init_cat_pari(MCAP::denom(bg), 0));
            den.rest.reset(MCA_init_cat_pari(neg, 0));
            den.factor.reset(MMMcopy(MCAC_one));
        }
    }
    MNST_ref c(MCA_calc_gen(num.factor, den.factor, nullptr, MCA_OP_MUL));
    const bool numOne = is_int(num.base, 1);
    if (num.rest_zero && den.rest_zero) return c.release();
    if (den.rest_zero) {
        if (numOne) return c.release();
        MNST_ref p(power_call(num.base, num.rest));
        return with_factor(p, c);
    }
    if (num.rest_zero || numOne) {
        MNST_ref p(power_call(den.base, den.rest));
        return with_factor(p, c);
    }
    MNST_ref pn(power_call(num.base, num.rest));
    MNST_ref pd(power_call(den.base, den.rest));
    MNST_ref product(is_int(c, 1) ? MTR_new_cat_expr(ID__mult, 2, pn.get(), pd.get())
                                  : MTR_new_cat_expr(ID__mult, 3, pn.get(), pd.get(), c.get()));
    // The powers are evaluated too: 8^(2/3) of (3/8)^(1/3) is 4.
    return eval_built(product, context, 0);
}

MMMTheader* float_or_exact(bool is_float, MMMTheader* exact, MMMTheader* flt) {
    return MMMcopy(is_float ? flt : exact);
}

// Both b and e count as numbers.
MMMTheader* numeric_power(MNST_ref& s, MMMTheader* b, MMMTheader* e, int32_t context) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_power);
    const bool bIdent = MTR_category(b) == DOM_IDENT;
    const bool eIdent = MTR_category(e) == DOM_IDENT;
    const uint32_t pb = MID_sys_props(b);
    const uint32_t pe = MID_sys_props(e);
    if (is_float_zero(e)) return MMMcopy(MCAC_r_one);
    if (is_int(e, 0) || (pe & kPropZero))
        return float_or_exact(has_float_part(b), MCAC_one, MCAC_r_one);
    if (bIdent && (is_int(e, 1) || (pe & kPropOne))) return MMMcopy(b);
    if (is_int(b, 1) || (pb & kPropOne))
        return float_or_exact(has_float_part(e), MCAC_one, MCAC_r_one);

    const bool bFloatZero = is_float_zero(b);
    if (is_int(b, 0) || bFloatZero || (pb & kPropZero)) {
        if (MTR_category(e) == DOM_COMPLEX || (is_real(e) && MCA_is_neg(e)))
            MEV_set_error(kErrDivZero, fn);
        if (eIdent && !(pe & kPropPositive)) {
            if (pe & kPropNegative) MEV_set_error(kErrDivZero, fn);
            return MMMcopy(s);
        }
        return float_or_exact(bFloatZero || MTR_category(e) == DOM_FLOAT, MCAC_zero, MCAC_r_zero);
    }

    if (is_int(b, -1) && MTR_category(e) == DOM_RAT) return minus_one_power(e);

    if (!bIdent && !eIdent && (is_integer(e) || has_float_part(b) || has_float_part(e))) {
        // The square root's shortcut takes no undefined float; the general
        // power answers it with RD_NAN.
        if (MCA_is_abs_half(e) == 1 &&
            !(MTR_category(b) == DOM_FLOAT && MCA_get_sign(MCA_cat_image(b)) == -2)) {
            MCAT_stack_mark mark;
            return MCA_init_cat_pari(MCAP::gsqrt(MCA_set_prec(MCA_cat_to_pari(b)), prec), 0);
        }
        return MCA_calc_gen(b, e, nullptr, MCA_OP_POW);
    }
    if ((is_integer(b) || MTR_category(b) == DOM_RAT) && MTR_category(e) == DOM_RAT)
        return normal_rational_power(s, b, e, context);
    return MMMcopy(s);
}

// A zero base and an exponent that is no number.
MMMTheader* zero_base_power(MNST_ref& s, MMMTheader* b, MMMTheader* e) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_power);
    const bool bFloat = is_float_zero(b);
    MNST_ref f(MEV_float(e));
    if (MCA_is_number(f)) {
        if ((is_real(f) && MCA_is_neg(f)) ||
            (MTR_category(f) == DOM_COMPLEX && complex_real_is_neg(f)))
            MEV_set_error(kErrDivZero, fn);
        const bool zero = is_real(f) && MCA_get_sign(MCA_cat_image(f)) == 0;
        if (zero) return float_or_exact(bFloat, MCAC_one, MCAC_r_one);
        return float_or_exact(bFloat, MCAC_zero, MCAC_r_zero);
    }
    MNST_ref x(MMMcopy(s));
    if (is_expr_of(e, ID__plus)) {
        if (ZELV_lang_services.zero_power_plus(x.addr(), b, e)) return x.release();
    } else if (is_expr_of(e, ID__mult)) {
        if (ZELV_lang_services.zero_power_mult(x.addr(), b, e)) return x.release();
    }
    return MMMcopy(s);
}

// A base that counts as a number and an exponent that does not.
MMMTheader* numeric_base_power(MNST_ref& s, MMMTheader* b, MMMTheader* e) {
    const uint32_t pb = MID_sys_props(b);
    if (is_int(b, 1) || (pb & kPropOne)) return MMMcopy(b);
    if (is_int(b, 0) || is_float_zero(b) || (pb & kPropZero)) return zero_base_power(s, b, e);
    if (is_int(b, -1)) return MMMcopy(is_even(e) ? MCAC_one : s.get());
    if (is_even(e) && MGS_is_neg(b, true)) {
        MNST_ref nb(MGS_negate_(b, true));
        return power_call(nb, e);
    }
    return MMMcopy(s);
}

// A symbolic base and an exponent that counts as a number.
MMMTheader* symbolic_base_power(MNST_ref& s, MMMTheader* b, MMMTheader* e, int32_t context) {
    const uint32_t pe = MID_sys_props(e);
    if (is_float_zero(e)) return MMMcopy(MCAC_r_one);
    if (is_int(e, 0) || (pe & kPropZero)) return MMMcopy(MCAC_one);
    if (is_int(e, 1) || (pe & kPropOne)) return MMMcopy(b);
    if (is_integer(e) && MGS_is_neg(b, true)) {
        MNST_ref nb(MGS_negate_(b, true));
        MNST_ref r(eval_op(ID__power, nb, e, MEV_CTX_ARG));
        return is_odd(e) ? MGS_negate_(r, false) : r.release();
    }
    if (MTR_is_power(b) && MMMcounter(b) == 3) {
        MMMTheader* x = MTR_son(b, 1);
        MMMTheader* a = MTR_son(b, 2);
        const bool aReal = is_real(a) || (MID_sys_props(a) & kPropReal);
        if (aReal && (is_integer(e) || is_positive_real(x) || (MID_sys_props(x) & kPropPositive) ||
                      is_named_constant(x) || in_unit_range(a))) {
            MNST_ref exponent;
            if (MTR_category(a) == DOM_IDENT || MTR_category(e) == DOM_IDENT)
                exponent.reset(eval_op(ID__mult, a, e, context));
            else exponent.reset(MCA_calc_gen(a, e, nullptr, MCA_OP_MUL));
            if (is_int(exponent, 1)) return MMMcopy(x);
            return eval_op(ID__power, x, exponent, context);
        }
    }
    return MMMcopy(s);
}

// Each operand u of the union call in position `at` of _power(b, e)
// replaced by the power with u, and the union evaluated again.
MMMTheader* power_over_union(MMMTheader* b, MMMTheader* e, bool over_base, int32_t context) {
    MMMTheader* u = over_base ? b : e;
    MNST_ref c(MMMcopy(u));
    MMMchange(c.addr());
    for (size_t i = 1; i < MMMcounter(c); ++i) {
        MMMTheader* x = MTR_son(c, i);
        MNST_ref p(over_base ? eval_op(ID__power, x, e, context)
                             : eval_op(ID__power, b, x, context));
        MMMfree(slot(c, i));
        slot(c, i) = p.release();
    }
    MSG_sig(c);
    return eval_built(c, context);
}

MMMTheader* power_work(MNST_ref& s, int32_t context) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_power);
    if (MMMcounter(s) != 3) MEV_set_error(kErrArgCount, fn);
    MMMTheader* b = MTR_son(s, 1);
    MMMTheader* e = MTR_son(s, 2);
    const int16_t cb = MTR_category(b);
    const int16_t ce = MTR_category(e);

    if (cb == DOM_POLY || cb == DOM_RPOLY) {
        if (ce != DOM_INT) MEV_set_error(kErrIntExpected, fn);
        auto power =
            cb == DOM_POLY ? ZELV_lang_services.power_poly : ZELV_lang_services.power_rpoly;
        const long k = MCA_int_value(e);
        if (k >= 0) return power(b, k);
        MNST_ref p(power(b, -k));
        return power_call(p, MCAC_one_);
    }

    MMMTheader* special = MGS_special_expr(b);
    if (special && special != ID__union) {
        MNST_ref owner(MMMcopy(special));
        return MGS_call_dom_slot(owner, ID__power, 2, MMMcopy(b), MMMcopy(e));
    }
    if (cb == DOM_SET || ce == DOM_SET)
        return MGS_call_dom_slot(ID_DOM_SET, ID__power, 2, MMMcopy(b), MMMcopy(e));

    for (int16_t c : {cb, ce})
        if (c == DOM_NULL || c == DOM_NIL || c == DOM_FAIL) MEV_set_error(kErrIllegalOperand, fn);

    if (is_expr_of(b, ID__union)) return power_over_union(b, e, true, context);
    if (is_expr_of(e, ID__union)) return power_over_union(b, e, false, context);

    if (counts_as_integer(e)) {
        if (MTR_is_mult(b)) {
            MNST_ref c(MMMcopy(b));
            MMMchange(c.addr());
            for (size_t i = 1; i < MMMcounter(c); ++i) {
                MNST_ref p(eval_op(ID__power, MTR_son(c, i), e, context));
                MMMfree(slot(c, i));
                slot(c, i) = p.release();
            }
            MSG_sig(c);
            return eval_built(c, context);
        }
        if (MTR_is_power(b) && MMMcounter(b) == 3) {
            MNST_ref exponent(eval_op(ID__mult, MTR_son(b, 2), e, context));
            return eval_op(ID__power, MTR_son(b, 1), exponent, context);
        }
    }

    if ((cb == DOM_INTERVAL && (ce == DOM_INTERVAL || is_real(e))) ||
        (is_real(b) && ce == DOM_INTERVAL))
        return ZELV_lang_services.iv_power(b, e);

    MNST_ref r;
    if (counts_as_number(b)) {
        if (counts_as_number(e)) r.reset(numeric_power(s, b, e, context));
        else r.reset(numeric_base_power(s, b, e));
    } else if (counts_as_number(e)) {
        r.reset(symbolic_base_power(s, b, e, context));
    } else if (is_even(e) && MGS_is_neg(b, true)) {
        MNST_ref nb(MGS_negate_(b, true));
        r.reset(power_call(nb, e));
    } else {
        return MMMcopy(s);
    }
    if (r.get() != s.get() && MCM_equal_intern(r, s)) return MMMcopy(s);
    return r.release();
}

// ----- prologue ------------------------------------------------------------------
// The operators' frame: own kind and argument row are the operator; domain
// elements among arguments 1 to `to` overload.
MEVT_frame op_frame(int32_t flatten, int32_t op, int32_t to) {
    return MEVT_frame()
        .as_operator()
        .with_options(kOptions)
        .flattened(flatten)
        .checked_in(op)
        .of_kind(op)
        .overloading(1, to, kOverload);
}

// The evaluated call with operator op and its arguments converted to
// floats (the exponent of a power kept when it is a real number),
// evaluated again.
MMMTheader* float_variant(MNST_ref& s, MMMTheader* op, bool power, int32_t context) {
    MMMchange(s.addr());
    MMMfree(slot(s, 0));
    slot(s, 0) = MMMcopy(op);
    const size_t n = MMMcounter(s);
    for (size_t i = 1; i < n; ++i) {
        MMMTheader* x = MTR_son(s, i);
        if (power && i == 2 && MTR_category(x) >= 0 && MTR_category(x) <= 5) continue;
        MMMTheader* f = MEV_float(x);
        MMMfree(slot(s, i));
        slot(s, i) = f ? f : MMMcopy(ZELV_CAT_NULL);
    }
    MSG_sig(s);
    return eval_built(s, context);
}

// An operator's entry: its prologue under frame, then work on the
// treated call unless the prologue settled it.
template <class Work>
MMMTheader* op_entry(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv,
                     const MEVT_frame& frame, Work work) {
    MMMTheader* out = nullptr;
    if (MEV_prologue(call, context, flags, fenv, &out, frame)) return out;
    MNST_ref s(out);
    return work(s);
}

using unary_fn = MMMTheader* (*)(MMMTheader*, bool);
using binary_fn = MMMTheader* (*)(MMMTheader*, MMMTheader*, bool);

MMMTheader* sign_op(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv, int32_t op,
                    const char* name, unary_fn f1, binary_fn f2) {
    return op_entry(call, context, flags, fenv, op_frame(MEV_FLATTEN_NORMAL, op, f1 ? 1 : 2),
                    [&](MNST_ref& s) {
                        const size_t want = f1 ? 2 : 3;
                        if (MMMcounter(s) != want) MEV_set_error(kErrArgCount, name);
                        if (f1) return f1(MTR_son(s, 1), false);
                        return f2(MTR_son(s, 1), MTR_son(s, 2), false);
                    });
}

}  // namespace

// ---------------------------------------------------------------------------
// Workers
// ---------------------------------------------------------------------------
MMMTheader* MEE_mult_const(MMMTheader* p, int32_t context) {
    MMMTheader* f = MTR_son(p, 1);
    MMMTheader* c = MTR_son(p, 2);
    if (is_expr_of(f, ID__plus)) {
        MNST_ref sum(MMMcopy(f));
        MMMchange(sum.addr());
        for (size_t i = 1; i < MMMcounter(sum); ++i) {
            MMMTheader* t = MTR_son(sum, i);
            MMMTheader* r = MCA_is_number(t) ? MCA_calc_gen(t, c, nullptr, MCA_OP_MUL)
                                             : eval_op(ID__mult, t, c, context);
            MMMfree(slot(sum, i));
            slot(sum, i) = r;
        }
        MSG_sig(sum);
        return sum.release();
    }
    if (is_int(c, 1)) return MMMcopy(f);
    if (MTR_category(f) == DOM_POLY && is_int(c, -1)) return MGS_negate_(f, false);
    return MMMcopy(p);
}

MMMTheader* MEE_copy(MMMTheader* call, int32_t, MMMTheader* old_base, MMMTheader* old_exp,
                     MMMTheader* new_base, MMMTheader* new_exp, bool take_ref, bool reuse) {
    if (!reuse) return power_call(new_base, new_exp);
    MNST_ref c(take_ref ? MMMcopy(call) : call);
    MMMchange(c.addr());
    if (new_base != old_base) MMMreplace(&slot(c, 1), new_base);
    if (new_exp != old_exp) MMMreplace(&slot(c, 2), new_exp);
    MSG_sig(c);
    return c.release();
}

// ---------------------------------------------------------------------------
// Built-ins
// ---------------------------------------------------------------------------
namespace {

// Exact numbers that evaluate to themselves (checked in their own column).
bool is_exact_number(MMMTheader* x) {
    const int16_t c = MTR_category(x);
    return c == DOM_INT || c == CAT_BIG_INT || c == DOM_RAT || c == DOM_COMPLEX;
}

// How an operand of a sum was read: as a number, from an identifier's
// value, or from a local variable.
enum OperandKind { kNumber, kIdentValue, kLocal };

// The exact number an operand of a sum stands for when reading it has no
// effect: a number, an identifier without read hook that holds one and that
// the evaluator would replace by its value, or a local variable that holds
// one. Null when the operand takes the general way.
[[gnu::always_inline]] inline MMMTheader* plain_number_operand(MMMTheader* a, OperandKind* kind) {
    *kind = kNumber;
    if (is_exact_number(a)) return MMMcopy(a);
    const int16_t c = MTR_category(a);
    if (c == DOM_VAR) {
        // What MEV_eval_var reads; an empty or missing one takes the
        // general way (which warns or fails).
        if (!MEVV_ACT_ENV) return nullptr;
        bool missing = false;
        MMMTheader* v = MPE_var_get_val_nowarn(a, &missing, MEVV_ACT_ENV);
        if (!is_exact_number(v)) {
            MMMfree(v);
            return nullptr;
        }
        *kind = kLocal;
        return v;
    }
    if (c != DOM_IDENT || !MEV_deeper_level_open()) return nullptr;
    if (MMMTheader* cached = MID_cached_ident_val(a)) {
        if (!is_exact_number(cached)) return nullptr;
        *kind = kIdentValue;
        return MMMcopy(cached);
    }
    if (MID_has_read_hook(a)) return nullptr;
    MMMTheader* v = MID_read_ident_val(a);
    if (!is_exact_number(v)) {
        MMMfree(v);
        return nullptr;
    }
    *kind = kIdentValue;
    return v;
}

// The shortcuts below take a call of the given number of sons evaluated
// plainly, outside a procedure that remembers its results.
bool plain_call(MMMTheader* call, size_t sons, int32_t flags, MMMTheader* fenv) {
    if (flags != 0 || MMMcounter(call) != sons) return false;
    return !(MTR_is_cat(fenv, DOM_EXEC) && MMMcounter(fenv) >= 4 &&
             MTR_is_cat(MTR_son(fenv, 3), DOM_TABLE));
}

// The evaluation counts and the argument check of one operand, as the
// general way makes them: an identifier's value is evaluated once more, a
// local variable's value is not (its own column is checked).
[[gnu::always_inline]] inline void count_operand(OperandKind kind, int32_t column) {
    MEV_count();
    if (kind == kIdentValue) MEV_count();
    if (MEVV_ERROR == 0) MEV_legal_check(MEV_CTX_ARG, kind == kLocal ? MEV_COL_CAT + DOM_VAR : column);
}

// a + b, a * b or a - b (op MGS_OP_PLUS with MEE_OP_PLUS, MGS_OP_MULT with
// MEE_OP_MULT, MCA_OP_SUB with MEE_OP_SUBTRACT) for two operands that are
// exact numbers or identifiers holding them, without building the argument
// list: the same counts, checks and result as the general way. Null when it
// does not apply (nothing was done). With target (the identifier the
// result is assigned to next, or null), a first operand read from target
// whose cell only target's record, the last result and this call hold
// takes the result in place: target then holds it already (*stored).
static_assert(MGS_OP_PLUS == MCA_OP_ADD && MGS_OP_MULT == MCA_OP_MUL, "shared operation codes");
MMMTheader* op_of_two_numbers(MMMTheader* call, int32_t flags, MMMTheader* fenv, int op,
                              int meeOp, MMMTheader* target = nullptr, bool* stored = nullptr) {
    if (!plain_call(call, 3, flags, fenv)) return nullptr;
    OperandKind kind1 = kNumber, kind2 = kNumber;
    MNST_ref a(plain_number_operand(MTR_son(call, 1), &kind1));
    if (!a) return nullptr;
    MNST_ref b(plain_number_operand(MTR_son(call, 2), &kind2));
    if (!b) return nullptr;
    // (Both are category cells: an exact number's column is 30 + its category.)
    const int32_t columnA = MEV_COL_CAT + MTR_cat(a), columnB = MEV_COL_CAT + MTR_cat(b);
    count_operand(kind1, columnA);
    count_operand(kind2, columnB);
    const int32_t row = op_frame(kFlattenSum, meeOp, -1).row;
    if (MEVV_ERROR == 0) MEV_legal_check(row, columnA);
    if (MEVV_ERROR == 0) MEV_legal_check(row, columnB);
    int64_t p = 0, q = 0;
    if (MCA_int64_of(a, &p) && MCA_int64_of(b, &q)) {
        // What MCA_calc_gen does for two machine integers.
        const __int128 x = p, y = q;
        const __int128 v = op == MCA_OP_ADD ? x + y : op == MCA_OP_SUB ? x - y : x * y;
        if (target && kind1 == kIdentValue && MTR_son(call, 1) == target && v >= INT64_MIN && v <= INT64_MAX &&
            a->getRef() == 2 + (MEVV_EVAL_LAST == a.get() ? 1 : 0)) {
            MMMTheader* record = MID_plain_own_record_of(target, a.get());
            if (record && MCA_set_int_in_place(a, a->getRef(), int64_t(v))) {
                MID_record_value_changed(record);
                *stored = true;
                return a.release();
            }
        }
        MCA_count_step();  // the poll comes as often as with the library
        return MCA_new_int128(v);
    }
    return MCA_calc_gen(a, b, nullptr, op);
}

// 1/a for an operand that is an exact number or an identifier holding one,
// without building the argument list: the same counts, checks and
// reciprocal as the general way. Null when it does not apply.
MMMTheader* invert_of_number(MMMTheader* call, int32_t flags, MMMTheader* fenv) {
    if (!plain_call(call, 2, flags, fenv)) return nullptr;
    OperandKind kind = kNumber;
    MNST_ref a(plain_number_operand(MTR_son(call, 1), &kind));
    if (!a) return nullptr;
    const int32_t column = MEV_legal_column(a);
    count_operand(kind, column);
    const int32_t row = op_frame(MEV_FLATTEN_NORMAL, MEE_OP_INVERT, 1).row;
    if (MEVV_ERROR == 0) MEV_legal_check(row, column);
    return MGS_reciprocal_(a, false);
}

}  // namespace

MMMTheader* MEE_eval_plus(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv) {
    return MEE_eval_plus_into(call, context, flags, fenv, nullptr, nullptr);
}

MMMTheader* MEE_eval_plus_into(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv,
                               MMMTheader* target, bool* stored) {
    if (MMMTheader* sum =
            op_of_two_numbers(call, flags, fenv, MGS_OP_PLUS, MEE_OP_PLUS, target, stored))
        return sum;
    return op_entry(call, context, flags, fenv, op_frame(kFlattenSum, MEE_OP_PLUS, -1),
                    [&](MNST_ref& s) { return plus_work(s, context, flags, fenv); });
}

MMMTheader* MEE_plus_of_plain_terms(MMMTheader* call, bool nested, int32_t context, int32_t flags,
                                    MMMTheader* fenv) {
    MNST_ref s(call);
    // The shortcuts of plus_work for fewer than three operands read the
    // flattened call; otherwise plus_work splices while it takes the terms.
    if (nested && MMMcounter(s) < 4) {
        MGS_flat(s.addr(), kFlattenSum);
        nested = false;
    }
    return plus_work(s, context, flags, fenv, true, nested);
}

namespace {
// One operand of MEE_int_operands.
[[gnu::always_inline]] inline bool int_operand(MMMTheader* x, MMMTheader** cell, int64_t* v,
                                               bool* read) {
    int16_t c = MTR_category(x);
    *read = c == DOM_IDENT;
    if (*read) {
        x = MID_cached_ident_val(x);
        c = MTR_category(x);
    }
    *cell = x;
    return (c == DOM_INT || c == CAT_BIG_INT) && MCA_int64_of_int(x, v);
}
}  // namespace

bool MEE_int_operands(MMMTheader* call, MEET_int_operands* o) {
    if (!MEV_deeper_level_open() || MMMcounter(call) != 3) return false;
    return int_operand(MTR_son(call, 1), &o->a, &o->p, &o->read1) &&
           int_operand(MTR_son(call, 2), &o->b, &o->q, &o->read2);
}

bool MEE_int_ops_pass_checks(int32_t op) {
    for (const int16_t c : {DOM_INT, CAT_BIG_INT}) {
        if (MEV_legal_entry(MEV_CTX_ARG, MEV_COL_CAT + c) != 0 ||
            MEV_legal_entry(op, MEV_COL_CAT + c) != 0)
            return false;
    }
    return true;
}

MMMTheader* MEE_op_of_ints_into(MMMTheader* call, const MEET_int_operands& o, int32_t op,
                                MMMTheader* target, MEVT_plain_record* record, bool* stored) {
    // What count_operand counts for both (their checks pass).
    MEVV_interrupt += 2 + (o.read1 ? 1 : 0) + (o.read2 ? 1 : 0);
    if (op != MEE_OP_PLUS) {
        // As op_of_two_numbers computes them.
        const __int128 x = o.p, y = o.q;
        MCA_count_step();  // the poll comes as often as with the library
        return MCA_new_int128(op == MEE_OP_MULT ? x * y : x - y);
    }
    const __int128 v = __int128(o.p) + o.q;
    // In target's cell when only target's record (and the last result)
    // holds it, as op_of_two_numbers decides it.
    MMMTheader* a = o.a;
    if (o.read1 && MTR_son(call, 1) == target && a != o.b && v >= INT64_MIN && v <= INT64_MAX &&
        a->getRef() == 1 + (MEVV_EVAL_LAST == a ? 1 : 0)) {
        MMMTheader* r = record->of(target, a);
        if (r && MCA_set_int_in_place(a, a->getRef(), int64_t(v))) {
            MID_record_value_changed(r);
            *stored = true;
            return MMMcopy(a);
        }
    }
    MCA_count_step();  // the poll comes as often as with the library
    return MCA_new_int128(v);
}

MMMTheader* MEE_eval_mult(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv) {
    if (MMMTheader* product = op_of_two_numbers(call, flags, fenv, MGS_OP_MULT, MEE_OP_MULT))
        return product;
    return op_entry(call, context, flags, fenv, op_frame(kFlattenSum, MEE_OP_MULT, -1),
                    [&](MNST_ref& s) { return mult_work(s, context, flags, fenv); });
}

MMMTheader* MEE_eval_power(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv) {
    return op_entry(call, context, flags, fenv, op_frame(MEV_FLATTEN_NORMAL, MEE_OP_POWER, -1),
                    [&](MNST_ref& s) { return power_work(s, context); });
}

MMMTheader* MEE_eval_float_plus(MMMTheader* call, int32_t context, int32_t flags,
                                MMMTheader* fenv) {
    return op_entry(call, context, flags, fenv, op_frame(kFlattenSum, MEE_OP_PLUS, -1),
                    [&](MNST_ref& s) { return float_variant(s, ID__plus, false, context); });
}

MMMTheader* MEE_eval_float_mult(MMMTheader* call, int32_t context, int32_t flags,
                                MMMTheader* fenv) {
    return op_entry(call, context, flags, fenv, op_frame(kFlattenSum, MEE_OP_MULT, -1),
                    [&](MNST_ref& s) { return float_variant(s, ID__mult, false, context); });
}

MMMTheader* MEE_eval_float_power(MMMTheader* call, int32_t context, int32_t flags,
                                 MMMTheader* fenv) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_power);
    return op_entry(call, context, flags, fenv, op_frame(MEV_FLATTEN_NORMAL, MEE_OP_POWER, -1),
                    [&](MNST_ref& s) {
                        if (MMMcounter(s) != 3) MEV_set_error(kErrArgCount, fn);
                        return float_variant(s, ID__power, true, context);
                    });
}

MMMTheader* MEE_eval_negate(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_negate);
    return sign_op(call, context, flags, fenv, MEE_OP_NEGATE, fn, MGS_negate_, nullptr);
}

MMMTheader* MEE_eval_invert(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv) {
    if (MMMTheader* r = invert_of_number(call, flags, fenv)) return r;
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_invert);
    return sign_op(call, context, flags, fenv, MEE_OP_INVERT, fn, MGS_reciprocal_, nullptr);
}

MMMTheader* MEE_eval_divex(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_divex);
    return sign_op(call, context, flags, fenv, MEE_OP_DIVIDE, fn, nullptr, MGS_divide_);
}

MMMTheader* MEE_eval_subtract(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv) {
    if (MMMTheader* difference =
            op_of_two_numbers(call, flags, fenv, MCA_OP_SUB, MEE_OP_SUBTRACT))
        return difference;
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_subtract);
    return sign_op(call, context, flags, fenv, MEE_OP_SUBTRACT, fn, nullptr, MGS_minus_);
}
