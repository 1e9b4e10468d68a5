/*
 * Rewrites an expression tree into multiplied-out form. MXP_eval_expand hides the operands to be
 * kept behind placeholder identifiers, runs MXP_expand_value and then puts them back.
 * MXP_expand_value works through the operands first and hands the rebuilt call to
 * MXP_expand_operator, which picks the product, distribution or power worker; these call back into
 * the first two for the new products and powers they create. One MXP_context travels through the
 * whole recursion and collects in reevaluate whether the result needs a last evaluation, while the
 * flags argument tells the direct caller that a sum or product has appeared. A value with nothing
 * to expand comes back as the same object with one more reference, and callers compare pointers to
 * see whether anything changed.
 */
#include "builtins/mxp_expand.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_ops.h"
#include "lang/msu_subs.h"
#include "base/mbs_idents.h"
#include "store/mtr_code.h"
#include "lang/mee_domain.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_header.h"
#include "lang/mgs_sign.h"
#include "lang/mid_ident.h"
#include "store/mam_assoc.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/mse_set.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mmm_gc.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"
#include "lang/mev_frame.h"

MMMTheader* MXPV_str_expand = nullptr;

namespace {
constexpr int32_t kFlagsNormal = MEV_FLAG_FLAT_ONLY | MEV_FLAG_NORMALISE;  // 130

// System property bits of an identifier.
constexpr uint32_t kPropReal = 0x2;
constexpr uint32_t kPropPositive = 0x8;
constexpr uint32_t kPropNegative = 0x10;
constexpr uint32_t kPropZero = 0x40;

// Sign classes.
constexpr int kZero = 0;
constexpr int kPositive = 1;
constexpr int kNegative = -1;
// Not a sign but larger than kPositive, so callers must compare with the exact class and not test
// for > 0.
constexpr int kUnknown = 2;

// Operators are compared by address, not by name; op may be null, and then nothing matches.
bool is_call_of(MMMTheader* x, MMMTheader* op) {
    return op && MTR_category(x) == DOM_EXPR && MMMcounter(x) > 0 && MTR_son(x, 0) == op;
}

// Relies on the real number categories lying next to each other from CAT_BIG_INT to DOM_RAT.
bool is_real_number(MMMTheader* x) {
    const int16_t c = MTR_category(x);
    return c >= CAT_BIG_INT && c <= DOM_RAT;
}

bool is_float_zero(MMMTheader* x) {
    return MTR_category(x) == DOM_FLOAT && MCA_get_sign(MCA_cat_image(x)) == 0;
}

// Compares the address of the current frame with the lowest one allowed, as the stack grows
// downwards. A floor of 0 switches the check off. The recursive workers call it on entry so that
// deep nesting ends in an error message and not in a crash.
void check_stack() {
    const uintptr_t floor = MEV_stack_floor();
    if (floor != 0 && reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < floor)
        MEV_set_error(kErrRecursive, "See ?MAXLEVEL");
}

bool is_named(MMMTheader* ident, const char* name) {
    return MTR_category(ident) == DOM_IDENT &&
           std::strcmp(MTR_get_string(MTR_son(ident, 0)), name) == 0;
}

// Numbers are classed by their value, identifiers by their properties or as one of three known
// constants. Anything else, such as a sum or a power, is kUnknown even if its value could be
// worked out.
int sign_class(MMMTheader* v) {
    if (is_real_number(v)) {
        const int s = MCA_get_sign(MCA_cat_image(v));
        return s == 0 ? kZero : s > 0 ? kPositive : s == -1 ? kNegative : kUnknown;
    }
    if (MTR_category(v) != DOM_IDENT) return kUnknown;
    const uint32_t p = MID_sys_props(v);
    // Zero is tested before the signs, so an identifier that carries the zero bit together with a
    // sign bit counts as zero.
    if (p & kPropZero) return kZero;
    if (is_named(v, "PI") || is_named(v, "EULER") || is_named(v, "CATALAN") || (p & kPropPositive))
        return kPositive;
    if (p & kPropNegative) return kNegative;
    return kUnknown;
}

bool is_real(MMMTheader* v) { return is_real_number(v) || (MID_sys_props(v) & kPropReal); }

// The condition under which (c^d)^e may be written as c^(d*e) for real d; an unknown sign counts
// as no.
bool positive_or_zero(MMMTheader* v) {
    const int s = sign_class(v);
    return s == kZero || s == kPositive;
}

// op(args) with the parts gaining a reference, signature computed.
MMMTheader* build(MMMTheader* op, const std::vector<MMMTheader*>& args) {
    return MTR_new_cat_expr_array(op, args.size(), args.data());
}

MMMTheader* eval_as(MMMTheader* x, int32_t flags) { return MEV_eval(x, MEV_CTX_ARG, flags); }

// op(args) built and evaluated (22, 130).
MMMTheader* eval_call(MMMTheader* op, const std::vector<MMMTheader*>& args) {
    // The call is held in c for the length of the evaluation and released afterwards; the caller
    // gets the result's own reference.
    MNST_ref c(build(op, args));
    return eval_as(c, kFlagsNormal);
}

// Releases every reference of a vector of cells when it goes.
struct cells {
    std::vector<MMMTheader*> v;
    ~cells() {
        for (MMMTheader* c : v) MMMfree(c);
    }
};

// Declared ahead because MXP_expand_operator calls it and it calls MXP_expand_operator in turn.
MMMTheader* expand_power(MMMTheader* x, MXP_context& ctx, uint32_t* flags);

}  // namespace

// The context holds its own references to the operators, so the pointer comparisons made during
// the run stay meaningful. The four logical and set operators are fetched when first needed.
MXP_context::MXP_context()
    : plus_op(MMMcopy(ID__plus)),
      mult_op(MMMcopy(ID__mult)),
      power_op(MMMcopy(ID__power)) {}

MXP_context::~MXP_context() {
    MMMfree(plus_op);
    MMMfree(mult_op);
    MMMfree(power_op);
    MMMfree(and_op);
    MMMfree(or_op);
    MMMfree(intersect_op);
    MMMfree(union_op);
    MMMfree(settled);
}

void MXP_init() {
    // The string is created once, however often this runs, since MXP_eval_expand also calls it
    // when the pointer is still null.
    if (!MXPV_str_expand) MXPV_str_expand = MTR_new_cat_string("expand");
    MMMinsert_root(&MXPV_str_expand);
}

void MXP_exit() {
    MMMfree(MXPV_str_expand);
    // Cleared so that a later MXP_init creates the string again and does not use the released one.
    MXPV_str_expand = nullptr;
}

// ---------------------------------------------------------------------------
// The built-in
// ---------------------------------------------------------------------------
namespace {

// Simultaneous substitution of the sons of from by those of to in *v;
// true when anything was replaced (*v is then the new object).
bool substitute(MNST_ref& v, MMMTheader* from, MMMTheader* to) {
    // The pair is [from, to], both lists of the same length; the signature can be computed once
    // both slots are filled.
    MNST_ref pair(MTR_new_cat_stat_list(2));
    *MMMgetPtrAdr(pair, 0) = MMMcopy(from);
    *MMMgetPtrAdr(pair, 1) = MMMcopy(to);
    MSG_sig(pair);
    uint16_t flag = 0;
    if (!MSU_eval_subs_intern(v, nullptr, pair, MEV_CTX_ARG, 0, &flag)) return false;
    // The new object arrives in the global MSUV_TMP. Its reference moves to v, and the global is
    // cleared so that the reference has one owner.
    v.reset(MSUV_TMP);
    MSUV_TMP = nullptr;
    return true;
}

}  // namespace

MMMTheader* MXP_eval_expand(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MXP_eval_expand);
    if (!MXPV_str_expand) MXP_init();
    MEVT_call args(call, context, flags, exec);
    if (args.answered()) return args.release();
    // Operand 0 is the function itself, so expand(e, s1, s2) has four entries less one: n = 3,
    // with e at 1 and s1 at 2.
    const size_t n = MMMcounter(args) - 1;
    if (n == 0) {
        args.reset();
        // The code below reads args again, so it depends on this call not returning.
        MEV_set_error(kErrArgCount, fn);
    }
    MNST_ref e(MMMcopy(MTR_son(args, 1)));
    MNST_ref kept;
    MNST_ref temps;
    bool replaced = false;
    // The kept expressions are swapped for fresh-looking identifiers, which the workers cannot
    // take apart. In expand(x*(a + b), a + b) the first operand becomes x*__EXPAND__VAR__0, which
    // holds no sum to distribute over, and the swap back gives x*(a + b).
    if (n > 1) {
        kept.reset(MTR_new_cat_stat_list(n - 1));
        temps.reset(MTR_new_cat_stat_list(n - 1));
        for (size_t i = 0; i + 1 < n; ++i) {
            // Large enough: the prefix has 15 characters and a non-negative 64-bit number at most
            // 19 digits, which with the final zero makes 35.
            char name[40];
            std::snprintf(name, sizeof name, "__EXPAND__VAR__%ld", static_cast<long>(i));
            *MMMgetPtrAdr(kept, i) = MMMcopy(MTR_son(args, i + 2));
            *MMMgetPtrAdr(temps, i) = MTR_new_cat_ident(name);
        }
        MSG_sig(kept);
        MSG_sig(temps);
        if (substitute(e, kept, temps)) {
            replaced = true;
            // The identifiers now stand where larger expressions were, so the new tree is
            // evaluated again before it is expanded.
            e.reset(eval_as(e, MEV_FLAG_NORMALISE));
        }
    }
    MXP_context ctx;
    ctx.control = flags;
    ctx.env = exec;
    uint32_t rflags = 0;
    MNST_ref r(MXP_expand_value(e, ctx, &rflags));
    // The evaluation is left out when the result is the very object in ctx.settled. The context
    // holds a reference to that object, so no other object can have its address.
    if (ctx.reevaluate && r.get() != ctx.settled) r.reset(eval_as(r, MEV_FLAG_NORMALISE));
    // The swap back comes after the last evaluation of the expanded form and is followed by its
    // own, since the kept expressions may combine with their new surroundings.
    if (replaced && substitute(r, temps, kept)) r.reset(eval_as(r, MEV_FLAG_NORMALISE));
    return r.release();
}

// ---------------------------------------------------------------------------
// By category and by operator
// ---------------------------------------------------------------------------
MMMTheader* MXP_expand_value(MMMTheader* x, MXP_context& ctx, uint32_t* flags) {
    check_stack();
    switch (MTR_category(x)) {
    case DOM_SET: {
        MNST_ref s(MSE_new_set());
        // The set is built anew, because expanded elements may become equal and must then be
        // inserted as one.
        for (MAMT_iterator it(MTR_son(x, 0)); !it.at_end(); it.next()) {
            uint32_t f = 0;
            s.reset(MSE_insert(s.release(), MXP_expand_value(it.key(), ctx, &f)));
        }
        return s.release();
    }
    case DOM_LIST: {
        // Copy on write: l starts as x itself and becomes a separate object at the first operand
        // that changes. If none changes, x is returned and its signature stays as it is.
        MNST_ref l(MMMcopy(x));
        for (size_t i = 0; i < MMMcounter(x); ++i) {
            // The flags of an entry stop here: a list is neither a sum nor a product, so the
            // caller has nothing to flatten.
            uint32_t f = 0;
            MNST_ref y(MXP_expand_value(MTR_son(x, i), ctx, &f));
            if (y.get() == MTR_son(l, i)) continue;
            MMMchange(l.addr());
            MMMreplace(MMMgetPtrAdr(l, i), y);
        }
        if (l.get() != x) MSG_sig(l);
        return l.release();
    }
    case CAT_DOM_ELEMENT: {
        // A null answer means that the domain has not expanded the element, which is then returned
        // unchanged.
        MMMTheader* a = MEE_domain_ass_call1(0, ctx.env, x, MEV_CTX_ARG, 0);
        if (!a) return MMMcopy(x);
        *flags |= MXP_FLAG_SUM | MXP_FLAG_PRODUCT;
        // The form of the method's answer is not known, so both flags are raised and a sum or
        // product around it is evaluated again.
        ctx.reevaluate = true;
        return a;
    }
    case DOM_EXPR:
        break;
    default:
        return MMMcopy(x);
    }
    const size_t n = MMMcounter(x);
    // The operator is evaluated to find out whether it stands for a function environment with its
    // own "expand" entry. That entry receives the call x with its operands not yet expanded;
    // without an answer the general way below is taken.
    MNST_ref fenv(MEV_eval(MTR_son(x, 0), MEV_CTX_ARG, 0));
    if (MTR_category(fenv) == DOM_FUNC_ENV) {
        MMMTheader* a = MEE_func_env_ass_callm(MXPV_str_expand, fenv, x, MEV_CTX_ARG, 0, 1,
                                               static_cast<int32_t>(n) - 1);
        if (a) {
            *flags |= MXP_FLAG_SUM | MXP_FLAG_PRODUCT;
            ctx.reevaluate = true;
            return a;
        }
    }
    MNST_ref y(MMMcopy(x));
    // One word collects the flags of all operands, as a single new sum or product among them is
    // enough to require the evaluation below.
    uint32_t sub = 0;
    for (size_t i = n - 1; i >= 1; --i) {
        MNST_ref o(MXP_expand_value(MTR_son(x, i), ctx, &sub));
        if (o.get() == MTR_son(y, i)) continue;
        // y still shares its object with x at the first change, so it must be made separate before
        // an operand is replaced.
        MMMchange(y.addr());
        MMMreplace(MMMgetPtrAdr(y, i), o);
    }
    if (y.get() != x) MSG_sig(y);
    // Evaluation flattens nesting that expansion has created: in a + b*(c + d) the second operand
    // becomes a sum, and the outer sum would otherwise hold a sum as operand.
    MMMTheader* op = MTR_son(x, 0);
    if (((sub & MXP_FLAG_PRODUCT) && op == ID__mult) || ((sub & MXP_FLAG_SUM) && op == ID__plus))
        y.reset(eval_as(y, MEV_FLAG_NORMALISE));
    // The evaluation above may have turned y into something other than a call; MXP_expand_operator
    // returns such a value as it is.
    return MXP_expand_operator(y, ctx, flags);
}

MMMTheader* MXP_expand_operator(MMMTheader* x, MXP_context& ctx, uint32_t* flags) {
    if (MTR_category(x) != DOM_EXPR || MMMcounter(x) == 0) return MMMcopy(x);
    check_stack();
    MMMTheader* op = MTR_son(x, 0);
    if (op == ctx.mult_op) return MXP_expand_product(x, ctx, flags);
    // The logical case follows the same scheme as products: (a or b) and c becomes (a and c) or (b
    // and c), with _and as inner and _or as outer operator.
    if (op == ID__and) {
        if (!ctx.and_op) ctx.and_op = MMMcopy(ID__and);
        if (!ctx.or_op) ctx.or_op = MMMcopy(ID__or);
        return MXP_distribute(x, ctx.and_op, ctx.or_op, ctx, flags);
    }
    if (op == ID__intersect) {
        if (!ctx.intersect_op) ctx.intersect_op = MMMcopy(ID__intersect);
        if (!ctx.union_op) ctx.union_op = MMMcopy(ID__union);
        return MXP_distribute(x, ctx.intersect_op, ctx.union_op, ctx, flags);
    }
    if (op == ID__negate || op == ID__invert) {
        // A call built with another operand count (hold(_negate)(x, y)) is
        // the user's input, not the kernel's fault: the operator's own error.
        if (MMMcounter(x) != 2)
            MEV_set_error(kErrArgCount, op == ID__negate ? "_negate" : "_invert");
        // Negation and inversion are first rewritten by the sign routines, and the result goes
        // round again, so a sum or power that appears there meets its own branch.
        MNST_ref y(op == ID__negate ? MGS_negate_(MTR_son(x, 1), false)
                                    : MGS_reciprocal_(MTR_son(x, 1), false));
        return MXP_expand_operator(y, ctx, flags);
    }
    if (op == ctx.power_op && MMMcounter(x) == 3) return expand_power(x, ctx, flags);
    return MMMcopy(x);
}

namespace {

MMMTheader* expand_power(MMMTheader* x, MXP_context& ctx, uint32_t* flags) {
    MMMTheader* b = MTR_son(x, 1);
    MMMTheader* e = MTR_son(x, 2);
    const int16_t ce = MTR_category(e);
    // An integer power of a sum. Exponent 0 is left to the evaluator; for a negative one the
    // positive power is multiplied out first and then inverted, so (a + b)^(-2) gets the expanded
    // square as its denominator.
    if (ce == DOM_INT && is_call_of(b, ctx.plus_op)) {
        const long k = MCA_int_value(e);
        if (k >= 1) return MXP_power_of_sum(b, k, ctx, flags);
        if (k == 0) return MMMcopy(x);
        // The reciprocal evaluated with its operands taken as they are need
        // not be in normal form ((2*x - y)^(-3) came back as
        // (-1/(...))*(-1)): the final evaluation that the power of the sum
        // asks for settles it.
        MNST_ref p(MXP_power_of_sum(b, -k, ctx, flags));
        // If the positive power is still a power, its exponent is negated in place, so that z^3
        // becomes z^(-3) and not a power of a power.
        if (is_call_of(p, ctx.power_op) && MMMcounter(p) == 3) {
            MNST_ref ne(MGS_negate_(MTR_son(p, 2), false));
            MMMchange(p.addr());
            MMMreplace(MMMgetPtrAdr(p, 2), ne);
            MSG_sig(p);
            return p.release();
        }
        return eval_call(ctx.power_op, {p.get(), MCAC_one_});
    }
    // With any other numeric exponent there is nothing to split: the base is no sum, or the
    // exponent is not a word integer.
    if (ce == CAT_BIG_INT || ce == DOM_INT || ce == DOM_RAT) return MMMcopy(x);
    if (is_call_of(e, ctx.plus_op)) {
        // A zero base is dealt with before the split, since 0^(x + y) must be judged by the signs
        // of all summands together and not one by one.
        MNST_ref settled(MMMcopy(x));
        if (MXP_zero_power_plus(settled.addr(), b, e)) return settled.release();
        // b^(x + y) becomes b^x * b^y. Each factor is expanded first and then the product, because
        // a factor may itself turn into a sum to distribute over.
        cells powers;
        for (size_t i = 1; i < MMMcounter(e); ++i) {
            MNST_ref p(build(ctx.power_op, {b, MTR_son(e, i)}));
            powers.v.push_back(MXP_expand_operator(p, ctx, flags));
        }
        MNST_ref m(build(ctx.mult_op, powers.v));
        ctx.reevaluate = true;
        *flags |= MXP_FLAG_PRODUCT;
        return MXP_expand_operator(m, ctx, flags);
    }
    if (is_call_of(e, ctx.mult_op)) {
        MNST_ref settled(MMMcopy(x));
        if (MXP_zero_power_mult(settled.addr(), b, e)) return settled.release();
        const size_t ne = MMMcounter(e);
        // The numeric coefficient is looked for in the last place of the product, where b^(x*y*2)
        // has its 2; the result is then (b^(x*y))^2.
        MMMTheader* k = MTR_son(e, ne - 1);
        const int16_t ck = MTR_category(k);
        const bool integer = ck == CAT_BIG_INT || ck == DOM_INT;
        // An integer can be moved outside for any base. A fraction needs a base that is not
        // negative and a single real factor beside it, as (b^x)^(1/2) equals b^(x/2) only under
        // such conditions.
        if (ne >= 3 && (integer || (ck == DOM_RAT && ne == 3 && positive_or_zero(b) &&
                                    is_real(MTR_son(e, 1))))) {
            MNST_ref y;
            if (ne == 3) {
                y.reset(MMMcopy(MTR_son(e, 1)));
            } else {
                std::vector<MMMTheader*> rest(MMMgetPtrAdr(e, 1), MMMgetPtrAdr(e, ne - 1));
                y.reset(build(ctx.mult_op, rest));
            }
            MNST_ref p(build(ctx.power_op, {b, y.get()}));
            MNST_ref r(MXP_expand_operator(p, ctx, flags));
            // The outer power is built without evaluation, so the final evaluation has to bring it
            // into normal form.
            ctx.reevaluate = true;
            return build(ctx.power_op, {r.get(), k});
        }
    }
    // (c^d)^e is merged into c^(d*e), which holds for c >= 0 and real d. Without the test
    // ((-1)^2)^(1/2), which is 1, would become (-1)^1.
    if (is_call_of(b, ctx.power_op) && MMMcounter(b) == 3) {
        ctx.reevaluate = true;
        MMMTheader* c = MTR_son(b, 1);
        MMMTheader* d = MTR_son(b, 2);
        if (!positive_or_zero(c) || !is_real(d)) return MMMcopy(x);
        MNST_ref m(build(ctx.mult_op, {d, e}));
        MNST_ref de(eval_as(m, MEV_FLAG_NORMALISE));
        uint32_t f = 0;
        MNST_ref dx(MXP_expand_operator(de, ctx, &f));
        // The new exponent is evaluated again if its expansion left a product or sum, so that the
        // power below is built on a normalised exponent.
        if (((f & MXP_FLAG_PRODUCT) && is_call_of(dx, ctx.mult_op)) ||
            ((f & MXP_FLAG_SUM) && is_call_of(dx, ctx.plus_op)))
            dx.reset(eval_as(dx, MEV_FLAG_NORMALISE));
        MNST_ref p(build(ctx.power_op, {c, dx.get()}));
        // Goes round once more, because the merged exponent may now be a sum or product that can
        // be split.
        return MXP_expand_operator(p, ctx, flags);
    }
    return MMMcopy(x);
}

// Matches the exponent -1 exactly; (a + b)^(-2) does not count as a reciprocal here.
bool is_reciprocal(MMMTheader* f, MXP_context& ctx) {
    return is_call_of(f, ctx.power_op) && MMMcounter(f) == 3 &&
           MTR_category(MTR_son(f, 2)) == DOM_INT && MCA_int_value(MTR_son(f, 2)) == -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Products and distribution
// ---------------------------------------------------------------------------
MMMTheader* MXP_expand_product(MMMTheader* x, MXP_context& ctx, uint32_t* flags) {
    // Distribution takes a reciprocal as one whole factor and would leave two of them side by
    // side. From two on, with a sum under at least one, the bases are gathered: x/(a + b)/(c + d)
    // gives num = [x] and den = [a + b, c + d], so the denominator becomes a*c + a*d + b*c + b*d.
    size_t reciprocals = 0;
    bool sum_base = false;
    for (size_t i = 1; i < MMMcounter(x); ++i) {
        if (!is_reciprocal(MTR_son(x, i), ctx)) continue;
        ++reciprocals;
        if (is_call_of(MTR_son(MTR_son(x, i), 1), ctx.plus_op)) sum_base = true;
    }
    if (reciprocals < 2 || !sum_base)
        return MXP_distribute(x, ctx.mult_op, ctx.plus_op, ctx, flags);
    std::vector<MMMTheader*> num;
    std::vector<MMMTheader*> den;
    for (size_t i = 1; i < MMMcounter(x); ++i) {
        MMMTheader* f = MTR_son(x, i);
        if (is_reciprocal(f, ctx)) den.push_back(MTR_son(f, 1));
        else num.push_back(f);
    }
    MNST_ref N(build(ctx.mult_op, num));
    MNST_ref D(build(ctx.mult_op, den));
    // Numerator and denominator are multiplied out separately and joined by one evaluated
    // quotient.
    MNST_ref N1(MXP_distribute(N, ctx.mult_op, ctx.plus_op, ctx, flags));
    MNST_ref D1(MXP_distribute(D, ctx.mult_op, ctx.plus_op, ctx, flags));
    MNST_ref inv(build(ctx.power_op, {D1.get(), MCAC_one_}));
    MNST_ref q(build(ctx.mult_op, {N1.get(), inv.get()}));
    return eval_as(q, MEV_FLAG_NORMALISE);
}

MMMTheader* MXP_distribute(MMMTheader* x, MMMTheader* inner, MMMTheader* outer, MXP_context& ctx,
                           uint32_t* flags) {
    // acc gathers the product of the outer operands met so far, while the rest wait in others and
    // are multiplied in once at the end. For x*(a + b)*(c + d), acc becomes the four-term sum and
    // others is [x].
    MNST_ref acc;
    std::vector<MMMTheader*> others;
    for (size_t i = 1; i < MMMcounter(x); ++i) {
        MMMTheader* o = MTR_son(x, i);
        if (!is_call_of(o, outer)) {
            others.push_back(o);
            continue;
        }
        if (!acc) {
            acc.reset(MMMcopy(o));
            continue;
        }
        // Tested afresh on each round: an evaluated product of sums may have collapsed to a single
        // value, which then goes in as a whole with the range 0..0.
        const bool accOuter = is_call_of(acc, outer);
        const long na = accOuter ? static_cast<long>(MMMcounter(acc)) - 1 : 0;
        acc.reset(MXP_distribute_ranges(acc, accOuter ? 1 : 0, na, o, 1,
                                        static_cast<long>(MMMcounter(o)) - 1, inner, outer, ctx));
    }
    // No operand to distribute over, so x itself is returned and the caller sees the same pointer.
    if (!acc) return MMMcopy(x);
    ctx.reevaluate = true;
    const bool accOuter = is_call_of(acc, outer);
    if (accOuter) *flags |= MXP_FLAG_SUM;
    if (others.empty()) return acc.release();
    // With acc no longer an outer call, one evaluated inner call finishes the work. The vector
    // borrows acc, which lives until the function returns.
    if (!accOuter) others.push_back(acc);
    MNST_ref v(eval_call(inner, others));
    if (!accOuter) return v.release();
    return MXP_distribute_ranges(v, 0, 0, acc, 1, static_cast<long>(MMMcounter(acc)) - 1, inner,
                                 outer, ctx);
}

namespace {

// The result is borrowed from A and must not be released.
MMMTheader* element(MMMTheader* A, long i) {
    return i == 0 ? A : MTR_son(A, static_cast<size_t>(i));
}

// inner(a, b) evaluated (22, 130) and expanded by category.
MMMTheader* inner_product(MMMTheader* a, MMMTheader* b, MMMTheader* inner, MXP_context& ctx) {
    MNST_ref p(eval_call(inner, {a, b}));
    uint32_t f = 0;
    // The evaluated product may be expandable again: two equal square roots of a sum give the sum
    // itself, for example.
    return MXP_expand_value(p, ctx, &f);
}

}  // namespace

MMMTheader* MXP_distribute_ranges(MMMTheader* A, long ia, long na, MMMTheader* B, long ib, long nb,
                                  MMMTheader* inner, MMMTheader* outer, MXP_context& ctx) {
    check_stack();
    // An empty range (an outer call without operands) gives the empty outer
    // call: halving it against the other range made n^2 empty calls.
    if (ia > na || ib > nb) return eval_call(outer, {});
    // The base case of the recursion: one element against one element, without an outer call
    // around it.
    if (ia == na && ib == nb) return inner_product(element(A, ia), element(B, ib), inner, ctx);
    cells parts;
    if (ia == na) {
        for (long j = ib; j <= nb; ++j)
            parts.v.push_back(inner_product(element(B, j), element(A, ia), inner, ctx));
    } else if (ib == nb) {
        for (long j = ia; j <= na; ++j)
            parts.v.push_back(inner_product(element(A, j), element(B, ib), inner, ctx));
    } else {
        // Both ranges have at least two elements here, so both halves are non-empty and the
        // recursion ends. With 1..3 and 1..2, ma is 2 and mb is 1, giving the blocks 1..2 by 1, 3
        // by 1, 1..2 by 2 and 3 by 2. Like terms are combined block by block, which keeps the sums
        // short on the way up.
        const long ma = (ia + na) / 2;
        const long mb = (ib + nb) / 2;
        parts.v.push_back(MXP_distribute_ranges(A, ia, ma, B, ib, mb, inner, outer, ctx));
        parts.v.push_back(MXP_distribute_ranges(A, ma + 1, na, B, ib, mb, inner, outer, ctx));
        parts.v.push_back(MXP_distribute_ranges(A, ia, ma, B, mb + 1, nb, inner, outer, ctx));
        parts.v.push_back(MXP_distribute_ranges(A, ma + 1, na, B, mb + 1, nb, inner, outer, ctx));
    }
    return eval_call(outer, parts.v);
}

MMMTheader* MXP_power_of_sum(MMMTheader* s, long k, MXP_context& ctx, uint32_t* flags) {
    *flags |= MXP_FLAG_SUM;
    const size_t n = MMMcounter(s) - 1;
    // h is 0 for a sum with fewer than two operands, which cannot be halved; its power is simply
    // evaluated.
    const size_t h = n / 2;
    // A power of a monomial sum comes back in normal form; a call or an
    // operator around it may still need the final evaluation (f(p^2) - f(q)
    // with q the expanded p^2 is 0 only then).
    ctx.reevaluate = true;
    if (k >= 1 && h != 0)
        if (MMMTheader* r = MXP_power_of_monomial_sum(s, k, ctx)) {
            // The reference held for an earlier power goes first, as only the latest one is
            // remembered.
            MMMfree(ctx.settled);
            ctx.settled = MMMcopy(r);
            return r;
        }
    if (k < 1 || h == 0) {
        MNST_ref e(MCA_new_int(static_cast<int32_t>(k)));
        return eval_call(ctx.power_op, {s, e.get()});
    }
    // The sum is split as s = A + B and the power follows from the binomial theorem. Five operands
    // give h = 2, so A takes the first two and B the other three.
    std::vector<MMMTheader*> low(MMMgetPtrAdr(s, 1), MMMgetPtrAdr(s, 1 + h));
    std::vector<MMMTheader*> high(MMMgetPtrAdr(s, 1 + h), MMMgetPtrAdr(s, 1 + n));
    MNST_ref A(eval_call(ctx.plus_op, low));
    MNST_ref B(eval_call(ctx.plus_op, high));
    // powers.v[j] = A^j, j = 0 ... k
    cells powers;
    powers.v.push_back(MMMcopy(MCAC_one));
    powers.v.push_back(MMMcopy(A));
    for (long j = 1; j < k; ++j) {
        MNST_ref m(eval_call(ctx.mult_op, {powers.v.back(), A.get()}));
        uint32_t f = 0;
        // Every power is multiplied out before the next builds on it, and the loop stops at A^k.
        powers.v.push_back(MXP_expand_operator(m, ctx, &f));
    }
    cells terms;
    terms.v.push_back(MMMcopy(powers.v[static_cast<size_t>(k)]));
    MNST_ref T(MMMcopy(MCAC_one));
    // T holds binomial(k, i)*B^i and grows from its predecessor by the factor B*(k - i + 1)/i. For
    // k = 3 it runs through 3*B, 3*B^2 and B^3, and these are multiplied by A^2, A and 1.
    for (long i = 1; i <= k; ++i) {
        MNST_ref c(MCA_new_int(static_cast<int32_t>(k - i + 1)));
        MNST_ref ii(MCA_new_int(static_cast<int32_t>(i)));
        // 1/i is an exact fraction, so no rounding enters; the coefficient is an integer again
        // after each step.
        MNST_ref inv(MCA_calc_gen(MCAC_one, ii, nullptr, MCA_OP_DIV));
        MNST_ref m(eval_call(ctx.mult_op, {T.get(), B.get(), c.get(), inv.get()}));
        uint32_t f = 0;
        T.reset(MXP_expand_operator(m, ctx, &f));
        MNST_ref t(eval_call(ctx.mult_op, {T.get(), powers.v[static_cast<size_t>(k - i)]}));
        terms.v.push_back(MXP_expand_operator(t, ctx, &f));
    }
    return eval_call(ctx.plus_op, terms.v);
}

// ---------------------------------------------------------------------------
// Zero bases
// ---------------------------------------------------------------------------
int MXP_sign_of_product(MMMTheader* p, bool* zero_is_float) {
    size_t positive = 0;
    size_t negative = 0;
    const size_t n = MMMcounter(p) > 0 ? MMMcounter(p) - 1 : 0;
    // An unknown factor does not end the loop, because a zero further on still decides the sign of
    // the whole product.
    for (size_t i = n; i >= 1; --i) {
        MMMTheader* f = MTR_son(p, i);
        const int s = sign_class(f);
        if (s == kZero) {
            if (zero_is_float) *zero_is_float = is_float_zero(f);
            return kZero;
        }
        if (s == kPositive) ++positive;
        if (s == kNegative) ++negative;
    }
    // One factor of unknown sign makes the product unknown. Otherwise the parity of the negative
    // ones decides: PI*(-2) has one and is negative. A product without factors counts as positive,
    // like 1.
    if (positive + negative != n) return kUnknown;
    return (negative % 2) ? kNegative : kPositive;
}

namespace {

void settle(MMMTheader** x, MMMTheader* value) {
    // The new reference is taken before the old one goes, so value may be the object that *x
    // already holds.
    MMMTheader* v = MMMcopy(value);
    MMMfree(*x);
    *x = v;
}

}  // namespace

bool MXP_zero_power_plus(MMMTheader** x, MMMTheader* b, MMMTheader* e) {
    // False tells expand_power to go on splitting; from here on the answer is true even if the
    // signs settle nothing. 0^(x + 1) with unknown x therefore stays whole.
    if (sign_class(b) != kZero) return false;
    bool isFloat = is_float_zero(b);
    bool allZero = true;
    bool allPosZero = true;
    bool allNegZero = true;
    for (size_t i = 1; i < MMMcounter(e); ++i) {
        MMMTheader* s = MTR_son(e, i);
        bool zf = false;
        const int c = MTR_is_mult(s) ? MXP_sign_of_product(s, &zf) : sign_class(s);
        // A float zero in the exponent makes the result a float as well, whether it is a summand
        // itself or a factor of one.
        if (c == kZero && (zf || is_float_zero(s))) isFloat = true;
        if (c != kZero) allZero = false;
        if (c != kZero && c != kPositive) allPosZero = false;
        if (c != kZero && c != kNegative) allNegZero = false;
    }
    // The order matters: if every summand is zero, all three marks are set, and the answer has to
    // be 1. Zeros mixed with positive summands give 0, and zeros mixed with negative ones a
    // division by zero.
    if (allZero) settle(x, isFloat ? MCAC_r_one : MCAC_one);
    else if (allPosZero) settle(x, isFloat ? MCAC_r_zero : MCAC_zero);
    else if (allNegZero) MEV_set_error(kErrDivZero, "");
    return true;
}

bool MXP_zero_power_mult(MMMTheader** x, MMMTheader* b, MMMTheader* e) {
    if (sign_class(b) != kZero) return false;
    bool zf = false;
    // 0^(3*PI) has two positive factors and becomes 0, while 0^(-2*PI) raises the error. An
    // unknown sign leaves *x as it was but still returns true, so the power is not split.
    switch (MXP_sign_of_product(e, &zf)) {
    case kZero:
        settle(x, zf ? MCAC_r_one : MCAC_one);
        break;
    case kPositive:
        settle(x, MCAC_zero);
        break;
    case kNegative:
        MEV_set_error(kErrDivZero, "");
    default:
        break;
    }
    return true;
}
