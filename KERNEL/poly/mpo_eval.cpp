// Content, norms, evaluation, differentiation, coefficient mapping and
// balanced-digit polynomials.
#include "poly/mpo_eval.h"

#include <cstring>
#include <list>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_ops.h"
#include "base/mbs_errcodes.h"
#include "base/mev_error.h"
#include "lang/mdf_diff.h"
#include "lang/mee_domain.h"
#include "lang/mev_eval.h"
#include "lang/mev_header.h"
#include "poly/mpo_coeff.h"
#include "poly/mpo_rpoly.h"
#include "store/mcm_compare.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"
#include "lang/mev_frame.h"

namespace {
// Computes on polynomial bodies, where a body is either a term cell (coefficients followed by a
// block of exponents) or a bare coefficient, so code tests MPO_is_term_cell before it reads terms.
// The built-ins parse their arguments into a call frame, run the ring operations found in its
// type, and return a number or a polynomial in the form of the input. Dpoly and the symbolic
// derivative share MPO_diff_terms, while both forms of genpoly share MPO_genpoly. Errors report
// MPOV_fname, which therefore has to be set before the work starts and again after user code has
// been evaluated. Intermediate results sit in MNST_ref holders, and a returned header belongs to
// the caller.
constexpr int32_t kColPoly = 64;
// Column passed to MEV_legal_check when the result is FAIL; as_input chooses between the two by
// the category of what it built.
constexpr int32_t kColFail = 67;

using frame = MPOT_call_frame;

// Integers come in two categories, machine word and big. MCA_int_value may be used only after
// DOM_INT itself has been tested.
bool is_integer(MMMTheader* x) {
    return MTR_category(x) == DOM_INT || MTR_category(x) == CAT_BIG_INT;
}

// Does not return, so callers go on without an else branch after a failed test. MPOV_fname has to
// name the running built-in by then.
[[noreturn]] void fail(int32_t code) { MEV_set_error(code, MPOV_fname); }

// name(args...) evaluated once with its operands as they stand.
MMMTheader* call_named(const char* name, std::vector<MMMTheader*> args) {
    // op and call release their references on return; the caller owns the evaluated result and
    // keeps ownership of the args.
    MNST_ref op(MTR_new_cat_ident(name));
    MNST_ref call(MTR_new_cat_expr_array(op.get(), args.size(), args.data()));
    return MEV_eval(call.get(), MEV_CTX_ARG, MEV_FLAG_AS_IS);
}

// Gives a computed body the form in which the input came: a recursive polynomial is collapsed and
// has no list, an expression becomes an expression again, and a polynomial keeps its list of
// indeterminates. b is only borrowed. With test set, the polynomial case also checks that the
// result is legal in the context.
MMMTheader* as_input(frame& f, MMMTheader* b, bool test) {
    if (f.rec()) {
        MNST_ref c(MPO_rpoly_collapse(b));
        return MPO_new_poly_from_data(c.get(), nullptr, &f.type);
    }
    // MPO_data_to_expr needs the list here, because the body stores exponents but not the
    // indeterminates they belong to.
    if (f.kind != MPO_ARG_POLY) return MPO_data_to_expr(b, f.list.get(), &f.type, true, true);
    MNST_ref r(MPO_new_poly_from_data(b, f.list.get(), &f.type));
    if (test) MEV_legal_check(f.context, MTR_category(r.get()) == DOM_FAIL ? kColFail : kColPoly);
    return r.release();
}

// v^e with v^1 = v.
MMMTheader* power_of(MMMTheader* v, long e, MPOT_poly_type* t) {
    // Sharing v by a copy of the reference saves a ring operation for the exponent 1.
    if (e == 1) return MMMcopy(v);
    return t->ops->power(v, e, t);
}

}  // namespace

// Derivative with respect to the indeterminate at zero-based position j. Terms free of it drop out
// and the others lose one from the same exponent, so their relative order stays as it was and no
// sort is needed. For example 3x^4 + 5x + 7 gives 12x^3 + 5. A bare coefficient gives the zero of
// the ring.
MMMTheader* MPO_diff_terms(MMMTheader* body, int32_t j, MPOT_poly_type* type) {
    if (!MPO_is_term_cell(body)) return MMMcopy(type->zero);
    const size_t k = MPO_nterms(body);
    const int32_t n = type->nindets;
    // The writer is sized for all k terms, the upper bound, as terms with exponent 0 or a
    // vanishing coefficient are left out.
    MPOT_term_writer w(k, *MMMgetPtrAdr(body, k), type);
    for (size_t i = 0; i < k; ++i) {
        const int32_t e = MPO_expos(body, i, n)[j];
        if (e == 0) continue;
        MMMTheader* c;
        if (e == 1) {
            c = MMMcopy(MPO_coeff(body, i));
        } else if (type->kind == MPO_KIND_DOM) {
            // Domain elements need not accept an integer as a factor in their own multiplication,
            // so the integer multiple has a separate operation.
            c = MPO_dom_intmult(MPO_coeff(body, i), e, type);
        } else if (type->kind == MPO_KIND_RPOLY && type->inner->kind == MPO_KIND_DOM) {
            // e times every leaf of the coefficient, by the domain's intmult
            struct intmult : MPOT_coeff_functor {
                long k;
                intmult(MPOT_poly_type* t, long m) : MPOT_coeff_functor(t), k(m) {}
                MMMTheader* operator()(MMMTheader* x) override {
                    return MPO_dom_intmult(x, k, target);
                }
            } f(type->inner, e);
            c = MPO_rpoly_map_leaves(MPO_coeff(body, i), f, type);
        } else {
            // The exponent becomes an integer header first because the ring multiplication takes
            // headers on both sides.
            MNST_ref m(MCA_new_int(e));
            c = type->ops->mult(MPO_coeff(body, i), m.get(), type);
        }
        // The writer returns an exponent slot only for a term it keeps. A null means there is
        // nothing to fill in, and the loop goes on with the next term.
        if (int32_t* d = w.add(c)) {
            std::memcpy(d, MPO_expos(body, i, n), 4 * static_cast<size_t>(n));
            d[j] = e - 1;
        }
    }
    // The finished body comes from the writer, which knows how many of the k possible terms were
    // really added.
    return w.take();
}

// Horner's scheme over the gaps between exponents, so it needs the terms in descending order. For
// 3x^5 + 2x^2 + 7 at 2: 3*2^3 = 24, plus 2 is 26, times 2^2 is 104, plus 7 is 111, and the last
// exponent 0 leaves it there. The result is a ring element, not a body with terms.
MMMTheader* MPO_evalp_univar(MMMTheader* body, MMMTheader* v, MPOT_poly_type* t) {
    if (!MPO_is_term_cell(body)) return MMMcopy(body);
    const size_t k = MPO_nterms(body);
    const int32_t n = t->nindets;
    auto ex = [&](size_t i) { return static_cast<long>(MPO_expos(body, i, n)[0]); };
    // Multiplies by v^e with the power on the left, an order that matters if the ring does not
    // commute. Exponent 0 skips both operations.
    auto times_pow = [&](MMMTheader* a, long e) -> MMMTheader* {
        if (e == 0) return MMMcopy(a);
        MNST_ref p(power_of(v, e, t));
        return t->ops->mult(p.get(), a, t);
    };
    // A single term has no neighbour to take a gap from, and ex(1) below would read past the
    // exponents.
    if (k == 1) return times_pow(MPO_coeff(body, 0), ex(0));
    MNST_ref acc(times_pow(MPO_coeff(body, 0), ex(0) - ex(1)));
    for (size_t i = 1; i + 1 < k; ++i) {
        MNST_ref s(t->ops->plus(acc.get(), MPO_coeff(body, i), t));
        acc.reset(times_pow(s.get(), ex(i) - ex(i + 1)));
    }
    // The last coefficient is added outside the loop because the remaining factor is its full
    // exponent, not a difference. For x^3 + x this is the final multiplication by v^1.
    MNST_ref s(t->ops->plus(acc.get(), MPO_coeff(body, k - 1), t));
    return times_pow(s.get(), ex(k - 1));
}

namespace {

// Terms of (position, digit) pairs, lowest position first; coeff makes
// the coefficient of a digit.
template <class Digit, class Coeff>
MMMTheader* digit_terms(const std::vector<std::pair<int32_t, Digit>>& digits, const int32_t* others,
                        MPOT_poly_type* type, Coeff coeff) {
    // A term cell with no terms is not built; the zero of the ring stands for the empty sum.
    if (digits.empty()) return MMMcopy(type->zero);
    const size_t k = digits.size();
    MMMTheader* cell = MPO_new_term_cell(k, type->nindets);
    for (size_t i = 0; i < k; ++i) {
        // Digits were gathered from the lowest position up, while a body holds its highest
        // exponent first, so they are read from the back.
        const auto& d = digits[k - 1 - i];
        int32_t* e = MPO_expos(cell, i, type->nindets);
        e[0] = d.first;
        // With one indeterminate this loop does not run, which is why others may be null in that
        // case.
        for (int32_t j = 1; j < type->nindets; ++j) e[j] = others[j - 1];
        MPO_coeff(cell, i) = coeff(d.second);
    }
    // The signature covers the contents, so it is computed after the exponents and coefficients
    // are in place.
    MSG_sig(cell);
    return cell;
}

// Recognises zero in machine-word form only. The loop in genpoly_big ends through this test, so it
// relies on the arithmetic delivering a zero as DOM_INT.
bool int_zero(MMMTheader* x) { return MTR_category(x) == DOM_INT && MCA_int_value(x) == 0; }

// The balanced digits of integers beyond the machine word.
MMMTheader* genpoly_big(MMMTheader* n, MMMTheader* b, const int32_t* others, MPOT_poly_type* type) {
    const bool neg = MCA_is_neg(n);
    MNST_ref zero(MCA_new_int(0)), two(MCA_new_int(2));
    // Works on the absolute value and negates the digits afterwards, so MOD and DIVENT see only
    // non-negative numbers at the start of each step.
    MNST_ref r(neg ? MCA_calc_gen(zero.get(), n, nullptr, MCA_OP_SUB) : MMMcopy(n));
    std::vector<std::pair<int32_t, MMMTheader*>> digits;
    // Owns the digits, since the vector keeps bare pointers. It must live until digit_terms has
    // copied them.
    std::list<MNST_ref> hold;
    for (int64_t i = 0; !int_zero(r.get()); ++i) {
        // The position becomes an exponent, which has 32 bits.
        if (i > INT32_MAX) fail(kErrExpoOverflow);
        MNST_ref d(MCA_calc_gen(r.get(), b, nullptr, MCA_OP_MOD));
        if (!int_zero(d.get())) {
            MNST_ref twice(MCA_calc_gen(d.get(), two.get(), nullptr, MCA_OP_MUL));
            // A remainder above b/2 is replaced by its negative counterpart; exactly b/2 stays
            // positive.
            if (MCA_isless(b, twice.get()) == 1)
                d.reset(MCA_calc_gen(d.get(), b, nullptr, MCA_OP_SUB));
            // Taking the digit off leaves a multiple of b, so the division below is exact. With r
            // = 8 and b = 10 the digit is -2, r becomes 10 and then 1. The subtraction has to come
            // before the sign change of d, as r belongs to the absolute value.
            r.reset(MCA_calc_gen(r.get(), d.get(), nullptr, MCA_OP_SUB));
            if (neg) d.reset(MCA_calc_gen(zero.get(), d.get(), nullptr, MCA_OP_SUB));
            hold.emplace_back(d.release());
            digits.emplace_back(static_cast<int32_t>(i), hold.back().get());
        }
        r.reset(MCA_calc_gen(r.get(), b, nullptr, MCA_OP_DIVENT));
    }
    return digit_terms(digits, others, type, [](MMMTheader* d) { return MMMcopy(d); });
}

}  // namespace

// Writes n as a polynomial in the first indeterminate whose value at b is n, with digits of
// absolute value at most b/2. For n = 7 and b = 3 the digits from the lowest are 1, -1, 1, giving
// x^2 - x + 1, and 9 - 3 + 1 = 7. n = 0 yields the zero of the ring. others supplies the exponents
// of the further indeterminates, the same for every term.
MMMTheader* MPO_genpoly(MMMTheader* n, MMMTheader* b, const int32_t* others, MPOT_poly_type* type) {
    // With base 1 the division would leave r unchanged and the digit loop would make no progress,
    // so the base must be at least 2.
    if (!is_integer(b) || MCA_is_neg(b) || (MTR_category(b) == DOM_INT && MCA_int_value(b) <= 1))
        fail(kErrIllegalArg);
    if (!is_integer(n)) fail(kErrIllegalArg);
    // One big operand is enough to leave the fast path, even when n itself fits a word.
    if (MTR_category(n) != DOM_INT || MTR_category(b) != DOM_INT)
        return genpoly_big(n, b, others, type);
    const int64_t base = MCA_int_value(b);
    const int64_t v = MCA_int_value(n);
    // The 64-bit type leaves room to negate the smallest 32-bit integer and to double a digit.
    int64_t r = v < 0 ? -v : v;
    std::vector<std::pair<int32_t, int64_t>> digits;  // (position, digit)
    for (int64_t i = 0; r > 0; ++i) {
        if (i > INT32_MAX) fail(kErrExpoOverflow);
        int64_t d = r % base;
        if (d != 0) {
            // Carries into the next position: d turns negative, so the subtraction below raises r
            // to the next multiple of the base.
            if (2 * d > base) d -= base;
            r -= d;
            // Each digit takes the sign of n, so -7 in base 3 gives -x^2 + x - 1.
            digits.emplace_back(static_cast<int32_t>(i), v < 0 ? -d : d);
        }
        r /= base;
    }
    // Digits are at most half the base in absolute value, so they fit back into 32 bits.
    return digit_terms(digits, others, type,
                       [](int64_t d) { return MCA_new_int(static_cast<int32_t>(d)); });
}

// Takes a polynomial alone, or a list of one-based positions and a polynomial. With the list the
// derivatives are applied one after the other: [1, 2] on x^2 y^3 gives 2 x y^3 and then 6 x y^2. A
// recursive polynomial is differentiated by its main variable.
MMMTheader* MPO_eval_Dpoly(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function) {
    MEVT_call args(call, context, flags, function,
                   MEVT_frame().of_kind(kColPoly).overloading(1, 2));
    if (args.answered()) return args.release();
    MMMTheader* treated = args.get();
    MPOV_fname = MTR_builtin_name_v<MTR_CODE_MPO_eval_Dpoly>;
    const size_t end = MMMcounter(treated);
    // Son 0 is the operator, so end is one more than the number of arguments.
    if (end < 2) fail(kErrArgCount);
    MMMTheader* first = MTR_son(treated, 1);
    if (MTR_category(first) == DOM_RPOLY) {
        if (end != 2) fail(kErrArgCount);
        MPOT_poly_type type, inner;
        MPO_get_rpoly_type(first, &type, &inner);
        MMMTheader* b = MTR_son(first, 0);
        MNST_ref r;
        if (MPO_is_term_cell(b)) {
            MNST_ref d(MPO_diff_terms(b, 0, &type));
            // Lowering the exponents can leave a body that is just a constant in the main
            // variable, and collapse brings it to the recursive form.
            r.reset(MPO_rpoly_collapse(d.get()));
        } else {
            // A zero is kept as it stands, so a float or interval zero does not turn into the
            // exact one; another constant has derivative zero.
            r.reset(MMMcopy(inner.ops->iszero(b, &inner) != MPO_NOT_ZERO ? b : type.zero));
        }
        return MPO_new_poly_from_data(r.get(), nullptr, &type);
    }
    MMMTheader* p = first;
    MMMTheader* list = nullptr;
    if (MTR_category(first) == DOM_LIST) {
        if (end != 3) fail(kErrArgCount);
        list = first;
        p = MTR_son(treated, 2);
        if (MTR_category(p) != DOM_POLY) fail(kErrIllegalArg);
    } else if (MTR_category(first) == DOM_POLY) {
        if (end != 2) fail(kErrArgCount);
    } else {
        fail(kErrIllegalArg);
    }
    MPOT_poly_type type;
    MPO_get_poly_type(p, &type);
    MNST_ref body(MMMcopy(MTR_son(p, 0)));
    if (!list) {
        // Without a list the indeterminate must be unambiguous.
        if (type.nindets != 1) fail(kErrIllegalArg);
        if (MPO_is_term_cell(body.get())) body.reset(MPO_diff_terms(body.get(), 0, &type));
    } else {
        const size_t m = MMMcounter(list);
        for (size_t i = 0; i < m; ++i) {
            MMMTheader* e = MTR_son(list, i);
            if (MTR_category(e) != DOM_INT || MCA_int_value(e) < 1) fail(kErrIllegalArg);
            const int32_t j = MCA_int_value(e);
            // A position beyond the last indeterminate names something the polynomial does not
            // contain, so the derivative is zero and further steps cannot change that.
            if (j > type.nindets) {
                body.reset(MMMcopy(type.zero));
                break;
            }
            if (!MPO_is_term_cell(body.get())) break;
            // The list counts from 1 and MPO_diff_terms from 0.
            body.reset(MPO_diff_terms(body.get(), j - 1, &type));
        }
    }
    return MPO_new_poly_from_data(body.get(), MTR_son(p, 1), &type);
}

// Two forms share this entry. genpoly(n, b, x) expands an integer, and genpoly(p, b, x) expands
// the integer coefficients of a polynomial or expression p and puts x in front of its
// indeterminates. Two integers at the start select the first form.
MMMTheader* MPO_eval_genpoly(MMMTheader* call, int32_t context, int32_t flags,
                             MMMTheader* function) {
    MEVT_call args(call, context, flags, function, MEVT_frame().overloading(1, 1));
    if (args.answered()) return args.release();
    MMMTheader* treated = args.get();
    MPOV_fname = MTR_builtin_name_v<MTR_CODE_MPO_eval_genpoly>;
    const size_t end = MMMcounter(treated);
    if (end < 4) fail(kErrArgCount);
    MMMTheader* n = MTR_son(treated, 1);
    MMMTheader* b = MTR_son(treated, 2);
    if (is_integer(n) && is_integer(b)) {
        if (end != 4) fail(kErrArgCount);
        MMMTheader* x = MTR_son(treated, 3);
        if (!MPO_is_indet(x) || !MPO_is_legal_indet(x)) fail(kErrIllegalIndet);
        MPOT_poly_type type;
        type.init_expr(1);
        MNST_ref body(MPO_genpoly(n, b, nullptr, &type));
        MNST_ref l(MTR_new_cat_stat_list(1));
        *MMMgetPtrAdr(l.get(), 0) = MMMcopy(x);
        MSG_sig(l.get());
        MNST_ref r(MPO_new_poly_from_data(body.get(), l.get(), &type));
        MEV_legal_check(context, kColPoly);
        return r.release();
    }
    // A polynomial whose integer coefficients are expanded in the new
    // indeterminate x, put in front of its own.
    if (MTR_category(n) == DOM_RPOLY) fail(kErrIllegalArg);
    // The frame is filled by hand, as the number of arguments taken by p depends on whether a list
    // of indeterminates follows it. MPO_arg2poly moves f.pos past them.
    frame f;
    f.args.reset(MMMcopy(treated));
    f.end = end;
    f.context = context;
    MMMTheader* pb = nullptr;
    MMMTheader* pl = nullptr;
    f.kind = MPO_arg2poly(treated, &f.pos, &pb, &pl, &f.type);
    f.body.reset(pb);
    f.list.reset(pl);
    if (f.kind == MPO_ARG_FAIL) return MMMcopy(ZELV_CAT_FAILED);
    if (f.type.kind != MPO_KIND_EXPR) fail(kErrIllegalArg);
    // What is left must be exactly the base and the new indeterminate, which next() then delivers
    // in that order.
    if (f.end - f.pos != 2) fail(kErrArgCount);
    b = f.next();
    MMMTheader* x = f.next();
    if (!is_integer(b)) fail(kErrIllegalArg);
    if (!MPO_is_indet(x) || !MPO_is_legal_indet(x)) fail(kErrIllegalIndet);
    const int32_t m = f.type.nindets;
    // x must differ from the indeterminates of p, or the new list would name the same one twice.
    for (int32_t j = 0; j < m; ++j)
        if (MCM_equal_intern(MTR_son(f.list.get(), static_cast<size_t>(j)), x))
            fail(kErrIllegalIndet);
    MNST_ref l(MTR_new_cat_stat_list(static_cast<size_t>(m) + 1));
    *MMMgetPtrAdr(l.get(), 0) = MMMcopy(x);
    for (int32_t j = 0; j < m; ++j)
        *MMMgetPtrAdr(l.get(), static_cast<size_t>(j) + 1) =
            MMMcopy(MTR_son(f.list.get(), static_cast<size_t>(j)));
    MSG_sig(l.get());
    // A separate type with m + 1 indeterminates, while f.type goes on describing the input with m.
    MPOT_poly_type type;
    type.init_expr(m + 1);
    MNST_ref sum(MMMcopy(type.zero));
    std::vector<MMMTheader*> cs;
    if (f.terms()) {
        // The digits are integers: the parts are summed in halves.
        std::vector<MNST_ref> parts(f.k());
        std::vector<MMMTheader*> ps(f.k());
        for (size_t i = 0; i < f.k(); ++i) {
            MMMTheader* c = MPO_coeff(f.b(), i);
            if (!is_integer(c)) fail(kErrIllegalArg);
            parts[i].reset(MPO_genpoly(c, b, MPO_expos(f.b(), i, m), &type));
            ps[i] = parts[i].get();
        }
        // Since x leads the order, terms from different coefficients interleave and the parts
        // cannot simply be joined. For 7y + 5 in base 3 they are x^2 y - x y + y and x^2 - x - 1,
        // and the sum begins x^2 y + x^2 - x y.
        sum.reset(MPO_sum_bodies(ps.data(), ps.size(), &type, MPO_dist_plus));
    } else if (f.type.ops->iszero(f.b(), &f.type) == MPO_NOT_ZERO) {
        if (!is_integer(f.b())) fail(kErrIllegalArg);
        // A constant has exponent 0 in each of the old indeterminates, and MPO_genpoly reads these
        // from the array.
        std::vector<int32_t> zeros(static_cast<size_t>(m), 0);
        sum.reset(MPO_genpoly(f.b(), b, zeros.data(), &type));
    }
    if (f.kind != MPO_ARG_POLY) return MPO_data_to_expr(sum.get(), l.get(), &type, true, true);
    MNST_ref r(MPO_new_poly_from_data(sum.get(), l.get(), &type));
    MEV_legal_check(context, kColPoly);
    return r.release();
}

namespace {

MMMTheader* small_int(int32_t v) { return MCA_new_int(v); }

// op(c, i) of a rational: numerator (1) or denominator (2).
MMMTheader* rat_part(MMMTheader* c, int32_t i) {
    MNST_ref k(small_int(i));
    return call_named("op", {c, k.get()});
}

// Collects borrowed pointers, valid only as long as the body lives. A bare coefficient counts as
// its own single entry.
void leaf_coeffs(MMMTheader* body, std::vector<MMMTheader*>& out) {
    if (!MPO_is_term_cell(body)) {
        out.push_back(body);
        return;
    }
    const size_t k = MPO_nterms(body);
    for (size_t i = 0; i < k; ++i) out.push_back(MPO_coeff(body, i));
}

// Substitutes v for indeterminate j of a body in n indeterminates; the
// result has n - 1 indeterminates (type is updated).
MMMTheader* evalp_multivar(MMMTheader* body, MMMTheader* v, int32_t j, MPOT_poly_type* type) {
    const int32_t n = type->nindets;
    // The type of the result is prepared separately, because the powers, products and zero tests
    // below still work with the old one.
    MPOT_poly_type out;
    out.add_nindets(n - 1);
    out.init_same(*type);
    if (!MPO_is_term_cell(body)) {
        // Both ways out reduce the caller's type, so that it fits the returned body. The caller
        // removes the matching list entry.
        type->add_nindets(-1);
        return MMMcopy(body);
    }
    const size_t k = MPO_nterms(body);
    std::list<MNST_ref> hold;
    std::vector<MMMTheader*> parts;
    for (size_t i = 0; i < k; ++i) {
        const int32_t* e = MPO_expos(body, i, n);
        MNST_ref c(e[j] == 0 ? MMMcopy(MPO_coeff(body, i)) : nullptr);
        if (!c.get()) {
            MNST_ref p(power_of(v, e[j], type));
            c.reset(type->ops->mult(p.get(), MPO_coeff(body, i), type));
        }
        // A vanished product gives no term, as a body should not carry zero coefficients.
        if (type->ops->iszero(c.get(), type) != MPO_NOT_ZERO) continue;
        MMMTheader* t = MPO_new_term_cell(1, n - 1);
        int32_t* d = MPO_expos(t, 0, n - 1);
        // Copies the exponents but for position j, closing the gap.
        for (int32_t a = 0, b = 0; a < n; ++a)
            if (a != j) d[b++] = e[a];
        MPO_coeff(t, 0) = c.release();
        MSG_sig(t);
        hold.emplace_back(t);
        parts.push_back(t);
    }
    type->add_nindets(-1);
    // Terms that differed only in the removed exponent now coincide and must be merged: x^2 y + x
    // y at x = 2 gives 4y and 2y, which add up to 6y. Summing one-term bodies also restores the
    // order.
    return MPO_sum_bodies(parts.data(), parts.size(), &out, MPO_dist_plus);
}

// Without a further argument this is the largest absolute value of a coefficient, with 1 the sum
// of them, and with another k the k-th root of the sum of k-th powers. For 3x - 4 these are 4, 7
// and, with k = 2, the float of 25^(1/2), which is 5.0.
MMMTheader* norm_of(frame& f) {
    if (f.type.base()->kind == MPO_KIND_IMOD) fail(kErrIllegalArg);
    MMMTheader* k = nullptr;
    bool one_norm = false;
    if (f.more()) {
        k = f.next();
        if (!MCA_is_number(k) || MTR_category(k) > 9) fail(kErrIllegalArg);
        if (MTR_category(k) == DOM_INT && MCA_int_value(k) == 1) {
            // Clearing k skips the powers, the root and the final float, so the sum for norm 1
            // stays exact when the coefficients are.
            k = nullptr;
            one_norm = true;
        }
    }
    f.no_more();
    if (!f.terms() && (!f.rec() || f.type.ops->iszero(f.b(), &f.type) != MPO_NOT_ZERO)) {
        // An exact zero gives the integer 0, whereas a float or interval zero comes back as it is.
        if (f.type.ops->iszero(f.b(), &f.type) == MPO_ZERO) return small_int(0);
        return MMMcopy(f.b());
    }
    std::vector<MMMTheader*> cs;
    if (f.rec()) MPO_rpoly_leaves(f.b(), cs);
    else leaf_coeffs(f.b(), cs);
    // The ring at the bottom of a recursive type, to which the collected leaves belong.
    MPOT_poly_type* ct = f.type.base();
    MNST_ref acc;
    for (MMMTheader* c0 : cs) {
        // A domain element is first turned into a number by the norm of its domain.
        MNST_ref c(ct->kind == MPO_KIND_DOM ? MPO_dom_norm(c0, ct) : MMMcopy(c0));
        // A constant that is not a number gets one chance through float; if it still is none,
        // there is no norm.
        if (!MCA_is_number(c.get())) c.reset(call_named("float", {c.get()}));
        if (!MCA_is_number(c.get())) fail(kErrIllegalArg);
        MNST_ref a(call_named("abs", {c.get()}));
        if (k) a.reset(call_named("_power", {a.get(), k}));
        // The first value seeds the accumulator, so no neutral element is needed for either the
        // sum or the maximum.
        if (!acc.get()) acc.reset(a.release());
        else if (one_norm || k) acc.reset(call_named("_plus", {acc.get(), a.get()}));
        else if (MCA_isless(acc.get(), a.get()) == 1) acc.reset(a.release());
    }
    if (k) {
        MNST_ref inv(call_named("_invert", {k}));
        MNST_ref p(call_named("_power", {acc.get(), inv.get()}));
        return call_named("float", {p.get()});
    }
    return acc.release();
}

}  // namespace

MPO_FRAME_ENTRY(norm, -1, true, norm_of)

namespace {

// The greatest common divisor of the numerators over the least common multiple of the
// denominators. For 2/3 x + 4 that is igcd(2, 4) = 2 over 3, so 2/3, and the polynomial is 2/3 (x
// + 6). Coefficients that are neither integer nor rational raise an error.
MMMTheader* icontent_of(frame& f) {
    f.no_more();
    if (f.type.base()->kind != MPO_KIND_EXPR) fail(kErrIllegalArg);
    std::vector<MMMTheader*> cs;
    if (f.rec()) MPO_rpoly_leaves(f.b(), cs);
    else leaf_coeffs(f.b(), cs);
    if (!f.terms()) {
        // The zero polynomial, also a float or interval zero, has content 0.
        if (f.type.ops->iszero(f.b(), &f.type) != MPO_NOT_ZERO) return small_int(0);
        if (!is_integer(f.b()) && MTR_category(f.b()) != DOM_RAT) fail(kErrIllegalArg);
        // A constant is its own content up to the sign.
        return call_named("abs", {f.b()});
    }
    bool rational = false;
    // The whole list is checked before anything is evaluated, and one rational is enough to choose
    // the longer path.
    for (MMMTheader* c : cs) {
        if (MTR_category(c) == DOM_RAT) rational = true;
        else if (!is_integer(c)) fail(kErrIllegalArg);
    }
    MNST_ref op(MTR_new_cat_ident("igcd"));
    if (!rational) {
        MNST_ref g(MTR_new_cat_expr_array(op.get(), cs.size(), cs.data()));
        return MEV_eval(g.get(), MEV_CTX_ARG, MEV_FLAG_AS_IS);
    }
    std::vector<MMMTheader*> nums, dens;
    // op returns new headers, which must stay alive until igcd and ilcm have been evaluated;
    // integers are borrowed from the body.
    std::list<MNST_ref> hold;
    for (MMMTheader* c : cs) {
        if (MTR_category(c) == DOM_RAT) {
            hold.emplace_back(rat_part(c, 1));
            nums.push_back(hold.back().get());
            hold.emplace_back(rat_part(c, 2));
            dens.push_back(hold.back().get());
        } else {
            // An integer has denominator 1, which would not change the least common multiple. dens
            // still has an entry, as this path needs at least one rational.
            nums.push_back(c);
        }
    }
    MNST_ref g(call_named("igcd", nums));
    MNST_ref l(call_named("ilcm", dens));
    return call_named("_divide", {g.get(), l.get()});
}

}  // namespace

MPO_FRAME_ENTRY(icontent, 34, true, icontent_of)

namespace {

// An equation is held as operator, left side and right side, hence three sons. The operator is
// compared by name, so the equation must still be unevaluated to this form.
bool is_equation(MMMTheader* s) {
    return MTR_category(s) == DOM_EXPR && MMMcounter(s) == 3 &&
           MTR_category(MTR_son(s, 0)) == DOM_IDENT &&
           std::strcmp(MTR_get_string(MTR_son(MTR_son(s, 0), 0)), "_equal") == 0;
}

// Applies the equations in turn. Each one removes an indeterminate from body, list and type
// together; when the last one gets its value, the result is a ring element. Equations for
// indeterminates that are not in the list are passed over, so a second one for the same name has
// no effect there.
MMMTheader* evalp_of(frame& f) {
    // evalp(p, [x = a, ...]): a list of equations that ends the call holds
    // the substitutions, not the indeterminates of the expression p.
    MNST_ref last_list;
    if (f.kind == MPO_ARG_EXPR && !f.more() && f.end == 3 &&
        MTR_category(MTR_son(f.args.get(), 2)) == DOM_LIST &&
        MMMcounter(MTR_son(f.args.get(), 2)) > 0 &&
        is_equation(MTR_son(MTR_son(f.args.get(), 2), 0))) {
        last_list.reset(MMMcopy(MTR_son(f.args.get(), 2)));
        MMMTheader* p = MTR_son(f.args.get(), 1);
        // Parsing again with p as the only argument lets its indeterminates be found from p
        // itself. The position used here is local, so the frame still counts its arguments as used
        // up.
        MNST_ref alone(MTR_new_cat_expr_array(MTR_son(f.args.get(), 0), 1, &p));
        size_t pos = 1;
        MMMTheader* b = nullptr;
        MMMTheader* l = nullptr;
        f.kind = MPO_arg2poly(alone.get(), &pos, &b, &l, &f.type, &f.inner);
        f.body.reset(b);
        f.list.reset(l);
        if (f.kind == MPO_ARG_FAIL) return MMMcopy(ZELV_CAT_FAILED);
    }
    if (!f.more() && !last_list.get()) fail(kErrArgCount);
    std::vector<MMMTheader*> subs;
    if (last_list.get())
        for (size_t i = 0; i < MMMcounter(last_list.get()); ++i)
            subs.push_back(MTR_son(last_list.get(), i));
    while (f.more()) {
        MMMTheader* s = f.next();
        if (MTR_category(s) == DOM_LIST) {
            // A list of substitutions has to be the final argument.
            f.no_more();
            for (size_t i = 0; i < MMMcounter(s); ++i) subs.push_back(MTR_son(s, i));
        } else {
            subs.push_back(s);
        }
    }
    // Working references, replaced step by step while the frame keeps the parsed input.
    MNST_ref body(MMMcopy(f.b()));
    MNST_ref list(MMMcopy(f.list.get()));
    // Remembers float and interval zeros among the values. With x = 0.0 in x y + 3 the first term
    // vanishes and an exact 3 is left, so the conversion at the end is what makes it 3.0.
    int32_t zflags = 0;
    MNST_ref value;  // a ring element once every indeterminate has a value
    for (MMMTheader* s : subs) {
        if (!is_equation(s)) fail(kErrIllegalArg);
        MMMTheader* val = MTR_son(s, 2);
        if (MTR_category(val) == DOM_RPOLY && !f.rec()) fail(kErrIllegalArg);
        if (f.rec()) {
            MNST_ref v;
            if (MTR_category(val) == DOM_RPOLY) {
                // Both recursive polynomials must have the same type, because the body of the
                // value is used without conversion.
                if (!MPO_equal_rpoly_types(val, MTR_son(f.args.get(), 1))) fail(kErrIllegalArg);
                v.reset(MMMcopy(MTR_son(val, 0)));
            } else {
                v.reset(MPO_rpoly(val, &f.type));
                if (!v.get()) return MMMcopy(ZELV_CAT_FAILED);
            }
            zflags |= MPO_rpoly_iszero(v.get(), &f.type);
            body.reset(MPO_rpoly_subst(body.get(), MTR_son(s, 1), v.get(), &f.type, &zflags));
            if (!MPO_is_term_cell(body.get())) break;
            continue;
        }
        int32_t j = -1;
        // Read afresh for each equation, as evalp_multivar lowers the count in f.type.
        const int32_t n = f.type.nindets;
        for (int32_t i = 0; i < n && j < 0; ++i)
            if (MCM_equal_intern(MTR_son(list.get(), static_cast<size_t>(i)), MTR_son(s, 1))) j = i;
        if (j < 0) continue;
        if (!f.type.ops->expr2coeff) return MMMcopy(ZELV_CAT_FAILED);
        // The value must be an element of the coefficient ring; when it cannot be converted the
        // whole call answers FAIL rather than raising an error.
        MNST_ref v(f.type.ops->expr2coeff(MTR_son(s, 2), &f.type));
        if (!v.get()) return MMMcopy(ZELV_CAT_FAILED);
        const int32_t z = f.type.ops->iszero(v.get(), &f.type);
        zflags |= z;
        if (n == 1) {
            value.reset(MPO_evalp_univar(body.get(), v.get(), &f.type));
            break;
        }
        // The type shrinks inside this call, and the list must lose the same position right after
        // it, or exponents and names would no longer match.
        body.reset(evalp_multivar(body.get(), v.get(), j, &f.type));
        list.reset(MPO_remove_list_elem(list.get(), static_cast<size_t>(j)));
    }
    if (value.get()) {
        // The interval flag is tested first, so it wins when both kinds of zero were put in.
        if (zflags & MPO_ZERO_INTERVAL) value.reset(call_named("hull", {value.get()}));
        else if (zflags & MPO_ZERO_FLOAT) value.reset(call_named("float", {value.get()}));
        return MPO_present(f, value.get());
    }
    if (zflags & MPO_ZERO_INTERVAL) body.reset(MPO_convert_interval(body.get(), &f.type));
    else if (zflags & MPO_ZERO_FLOAT) body.reset(MPO_convert_float(body.get(), &f.type));
    if (f.rec()) return as_input(f, body.get(), false);
    if (f.kind != MPO_ARG_POLY)
        return MPO_data_to_expr(body.get(), list.get(), &f.type, true, true);
    return MPO_new_poly_from_data(body.get(), list.get(), &f.type);
}

}  // namespace

MPO_FRAME_ENTRY(evalp, -1, true, evalp_of)

namespace {

MMMTheader* mapcoeffs_of(frame& f) {
    MMMTheader* fn = f.next();
    // Slot 0 is reserved for the coefficient and filled anew for each call; the further arguments
    // of the user follow it.
    std::vector<MMMTheader*> extra(1, nullptr);
    while (f.more()) extra.push_back(f.next());
    // Walks down nested coefficients and applies the function at the leaves. current tracks the
    // level, so that a new value cannot bring in a variable that belongs at this level or above.
    struct apply : MPOT_coeff_functor {
        MMMTheader* fn;
        std::vector<MMMTheader*>* args;
        int32_t flags;
        MMMTheader* current = nullptr;  // main variable of the level being mapped
        apply(MPOT_poly_type* t, MMMTheader* g, std::vector<MMMTheader*>* a, int32_t fl)
            : MPOT_coeff_functor(t),
              fn(g),
              args(a),
              flags(fl) {}
        MMMTheader* operator()(MMMTheader* c) override {
            if (MPO_is_term_cell(c)) {
                // Saved and put back around the descent, as coefficients that come later belong to
                // the outer variable again.
                MMMTheader* saved = current;
                current = MPO_rpoly_var(c);
                MMMTheader* r = MPO_dist_mapcoeffs(c, *this, true);
                current = saved;
                return r;
            }
            MMMTheader* r = map_value(c);
            // A comparison of 0 or more means the variable of the new value is not below the
            // current one. Mapping a coefficient under x to x itself compares equal and is
            // rejected, since nesting it there would break the order of the variables.
            if (r && MPO_is_term_cell(r) && current &&
                target->cmp_vars(MPO_rpoly_var(r), current) >= 0) {
                MMMfree(r);
                MEV_set_error(kErrIllegalArg, MPOV_fname);
            }
            return r;
        }
        MMMTheader* map_value(MMMTheader* c) {
            // The function sees the coefficient as an ordinary expression, not in the internal
            // form of the ring.
            MNST_ref x(target->ops->coeff2expr(c, target));
            (*args)[0] = x.get();
            MNST_ref call(MTR_new_cat_expr_array(fn, args->size(), args->data()));
            (*args)[0] = nullptr;
            MNST_ref r(MEV_eval(call.get(), MEV_CTX_ARG, flags | MEV_FLAG_AS_IS));
            // The evaluated function may have run other polynomial built-ins that set the name, so
            // it is set again before an error can use it.
            MPOV_fname = MTR_builtin_name_v<MTR_CODE_MPO_eval_mapcoeffs>;
            // No value at all (the empty sequence) is no coefficient.
            if (!r.get() || MTR_category(r.get()) == DOM_NULL)
                MEV_set_error(kErrIllegalArg, MPOV_fname);
            // A null stands for a value outside the ring. It travels up through MPO_dist_mapcoeffs
            // and ends as FAIL for the whole call.
            if (!target->ops->expr2coeff) return nullptr;
            return target->ops->expr2coeff(r.get(), target);
        }
    } mapper(&f.type, fn, &extra, 0);
    mapper.current = f.rec() ? MPO_rpoly_var(f.b()) : nullptr;
    MNST_ref r(MPO_dist_mapcoeffs(f.b(), mapper, f.rec()));
    // FAIL is itself subject to the legality check in this context.
    if (!r.get()) {
        MEV_legal_check(f.context, kColFail);
        return MMMcopy(ZELV_CAT_FAILED);
    }
    return as_input(f, r.get(), true);
}

}  // namespace

MPO_FRAME_ENTRY(mapcoeffs, -1, true, mapcoeffs_of)

MMMTheader* MPO_diff_poly(MMMTheader* p, MMMTheader* x, MMMTheader* env, MMMTheader** table) {
    const char* saved = MPOV_fname;
    MPOV_fname = MTR_builtin_name_v<MTR_CODE_MDF_eval_diff>;
    MPOT_poly_type type;
    MPO_get_poly_type(p, &type);
    MMMTheader* body = MTR_son(p, 0);
    if (!MPO_is_term_cell(body) && type.ops->iszero(body, &type) != MPO_NOT_ZERO) {
        MPOV_fname = saved;
        return MMMcopy(p);
    }
    MMMTheader* list = MTR_son(p, 1);
    // Position of the one indeterminate whose derivative is 1, or -1 when they are free of x. A
    // second such indeterminate, or a derivative other than 0 and 1, makes the case general,
    // because lowering one exponent no longer describes the result.
    int32_t at = -1;
    bool general = false;
    for (int32_t i = 0; i < type.nindets && !general; ++i) {
        MNST_ref d(MDF_diff(MTR_son(list, static_cast<size_t>(i)), x, env, table));
        if (MPO_iszero(d.get())) continue;
        if (MTR_category(d.get()) == DOM_INT && MCA_int_value(d.get()) == 1 && at < 0) at = i;
        else general = true;
    }
    MNST_ref r;
    if (general) {
        // Son 1 of this form is the expression. It is replaced by its evaluated derivative, and
        // evaluating the form then makes a polynomial over the same indeterminates and ring.
        MNST_ref form(MPO_poly_expr(p, true));
        MNST_ref d(MDF_diff(MTR_son(form.get(), 1), x, env, table));
        MNST_ref e(MEV_eval(d.get(), MEV_CTX_ARG, 0));
        MMMTheader*& slot = *MMMgetPtrAdr(form.get(), 1);
        MMMfree(slot);
        slot = e.release();
        // The contents changed in place, so the signature has to be computed again before the form
        // is evaluated.
        MSG_sig(form.get());
        r.reset(MEV_eval(form.get(), MEV_CTX_ARG, 0));
    } else {
        MNST_ref coeffs(MMMcopy(type.zero));
        if (type.kind == MPO_KIND_DOM) {
            // A domain differentiates its elements itself.
            MNST_ref key(MTR_new_cat_string("diff"));
            // Looked up before the coefficients are mapped, so a domain without this method gives
            // an error that names the missing slot.
            MNST_ref slot(MEE_domain_in(type.domain(), key.get()));
            if (!slot || MTR_category(slot.get()) == DOM_FAIL)
                MEV_set_error(kErrRingSlotMissing, MPOV_fname, "diff");
        }
        // Coefficients of this kind count as constants, and their share of the sum stays zero.
        if (type.kind != MPO_KIND_IMOD) {
            // The functor receives only the coefficient, so the variable, the environment and the
            // table travel as members.
            struct diff_coeff : MPOT_coeff_functor {
                MMMTheader *x, *env, **table;
                diff_coeff(MPOT_poly_type* t, MMMTheader* v, MMMTheader* e, MMMTheader** c)
                    : MPOT_coeff_functor(t),
                      x(v),
                      env(e),
                      table(c) {}
                MMMTheader* operator()(MMMTheader* c) override {
                    return MDF_diff(c, x, env, table);
                }
            } d(&type, x, env, table);
            coeffs.reset(MPO_dist_mapcoeffs(body, d, false));
        }
        // Product rule on c x^e: y x^2 in x, differentiated by x, has coefficient part 0 and term
        // part 2 y x; differentiated by y, it has coefficient part x^2 and no term part.
        MNST_ref terms(at < 0 ? MMMcopy(type.zero) : MPO_diff_terms(body, at, &type));
        MNST_ref sum(MPO_dist_plus(coeffs.get(), terms.get(), &type));
        r.reset(MPO_new_poly_from_data(sum.get(), list, &type));
    }
    MPOV_fname = saved;
    return r.release();
}
