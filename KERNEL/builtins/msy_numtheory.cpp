// Number-theory and comparison built-ins over the arithmetic library.
#include "builtins/msy_numtheory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_numtheory.h"
#include "arith/mca_ops.h"
#include "arith/mca_pari.h"
#include "arith/mca_transcf.h"
#include "arith/mca_precision.h"
#include "arith/miv_interval.h"
#include "base/mbs_idents.h"
#include "store/mtr_code.h"
#include "lang/mee_domain.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_header.h"
#include "lang/mev_index.h"
#include "base/zel_env.h"
#include "store/mam_assoc.h"
#include "store/mns_ref.h"
#include "store/mse_set.h"
#include "store/msg_signature.h"
#include "store/mtr_code.h"
#include "store/mtr_codes.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "lang/mev_frame.h"
#include "store/mtr_names.h"

namespace {

constexpr int32_t kColInt = MEV_COL_CAT + DOM_INT;
constexpr int32_t kColExprseq = 1;

// ifactor reseeds the generator with this constant on each call, so the random choices made while
// factoring do not depend on what ran before.
constexpr unsigned long kFactorSeed = 0x1234567;

// Operand 0 of a call is the function itself, so the arguments are numbered from 1 and their count
// is one less than the operand count.
size_t nargs(MMMTheader* call) { return MMMcounter(call) - 1; }
MMMTheader* arg(MMMTheader* call, size_t i) { return MTR_son(call, i); }

// Integers come in two cell categories, small and big. MCA_int_value is applied in this file only
// after a check for DOM_INT, so a true answer here is not enough to call it.
bool is_integer(MMMTheader* x) {
    const int32_t c = MTR_category(x);
    return c == DOM_INT || c == CAT_BIG_INT;
}
bool is_nan(MMMTheader* x) {
    return MTR_category(x) == DOM_FLOAT && MCA_get_sign(MCA_cat_image(x)) == -2;
}
// A complex number with a NaN part.
bool is_complex_nan(MMMTheader* x) {
    if (MTR_category(x) != DOM_COMPLEX) return false;
    // Words 1 and 2 of the image hold the offsets, counted in words from its start, of the two
    // parts, each of which has a sign of its own.
    const uint32_t* image = MCA_cat_image(x);
    return MCA_get_sign(image + image[1]) == -2 || MCA_get_sign(image + image[2]) == -2;
}
bool is_ident(MMMTheader* x, const char* name) {
    if (MTR_category(x) != DOM_IDENT) return false;
    MNST_ref id(MTR_new_cat_ident(name));
    // Compares addresses, not text. This works because asking for an identifier by name yields the
    // one shared cell of that name; the reference obtained for the test is dropped at the end of
    // the scope.
    return id.get() == x;
}
// -1, 0 or 1 for an integer, rational or float cell (-2 for NaN).
int sign_of(MMMTheader* x) { return MCA_get_sign(MCA_cat_image(x)); }

// The domain's one-argument method of x, or null.
MMMTheader* domain_method(MMMTheader* x, MMMTheader* exec, int32_t context, int32_t flags) {
    return MEE_domain_ass_call1(0, exec, x, context, flags);
}

// The call offered to overloading over the arguments from..to, base
// domains included; null when no domain answered.
MMMTheader* overload_all(MMMTheader* args, int32_t context, int32_t flags, MMMTheader* exec,
                         int32_t from, int32_t to) {
    MMMTheader* answer = nullptr;
    if (MEV_domain_func(args, context, flags, exec, 1, MEV_OVL_NO_ERROR | MEV_OVL_BASE, from, to, 0,
                        &answer))
        return answer;
    return nullptr;
}

// The frames of a built-in over integers, over an expression sequence and
// over any arguments, whose argument domains may take over the call.
MEVT_frame int_frame() {
    return MEVT_frame().of_kind(kColInt).overloading(1, -1, MEV_OVL_NO_ERROR);
}
MEVT_frame seq_frame() {
    return MEVT_frame().of_kind(kColExprseq).overloading(1, -1, MEV_OVL_NO_ERROR);
}
MEVT_frame any_frame() { return MEVT_frame().overloading(1, -1); }
MEVT_frame igamma_frame() {
    return MEVT_frame().with_options(MEV_OPT_STOP_FAIL).overloading(1, -1, MEV_OVL_NO_ERROR);
}

// The opening every built-in here shares: the prologue over frame, then
// the argument count checked to lie in lo..hi (hi 0: the body checks it),
// then body on the treated call, its errors naming fn.
MMMTheader* opened(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec,
                   const MEVT_frame& frame, size_t lo, size_t hi, const char* fn,
                   MMMTheader* (*body)(MNST_ref&, int32_t, int32_t, MMMTheader*, const char*)) {
    MEVT_call args(call, context, flags, exec, frame);
    // The prologue may already have settled the call, for example through an argument's domain;
    // its answer is then handed on and the body does not run.
    if (args.answered()) return args.release();
    const size_t n = nargs(args);
    // MEV_set_error does not return, so a body with a nonzero hi can fetch arguments up to lo
    // without checking the count again.
    if (hi != 0 && (n < lo || n > hi)) MEV_set_error(kErrArgCount, fn);
    return body(args, context, flags, exec, fn);
}

// What a built-in over numbers answers for the non-number x: the method of
// its domain, else the call unevaluated.
MMMTheader* not_a_number(MNST_ref& args, MMMTheader* x, MMMTheader* exec, int32_t context,
                         int32_t flags) {
    if (MMMTheader* d = domain_method(x, exec, context, flags)) return d;
    return args.release();
}

// The optional base (argument 2) of int2text and text2int: 2..36, else 10.
int base_arg(MMMTheader* args, const char* fn) {
    if (nargs(args) < 2) return 10;
    MMMTheader* b = arg(args, 2);
    // The two tests are separate so that the message fits: a non-integer is a type error, while a
    // big integer is an integer and fails as out of range together with values such as 1 or 37.
    if (!is_integer(b)) MEV_set_error(kErrIntExpected, fn);
    if (MTR_category(b) != DOM_INT || MCA_int_value(b) < 2 || MCA_int_value(b) > 36)
        MEV_set_error(kErrOutOfRange, fn);
    return MCA_int_value(b);
}

// A new list of the given elements (references taken over).
MMMTheader* list_of(const std::vector<MMMTheader*>& items) {
    MMMTheader* list = MTR_new_cat_stat_list(items.size());
    // The slots receive the references without a copy, so the caller must pass owned ones, either
    // fresh cells or MMMcopy results. The signature is set only after the slots are filled.
    for (size_t i = 0; i < items.size(); ++i) *MMMgetPtrAdr(list, i) = items[i];
    MSG_sig(list);
    return list;
}

// -1, 0 or 1 comparing two real number cells (special floats allowed).
int compare(MMMTheader* a, MMMTheader* b) {
    MCAT_stack_mark mark;
    return MCAP::gcmp(MCA_cat_to_pari_rd(a), MCA_cat_to_pari_rd(b));
}

// Absolute values of the integer operands first..last of call.
std::vector<MCAT_gen> abs_values(MMMTheader* call, int32_t first, int32_t last) {
    // Both ends of the range are included. The values live on the PARI stack, so the caller must
    // have set its stack mark before the call. An empty range yields an empty vector, which
    // neither caller can handle.
    std::vector<MCAT_gen> v;
    for (int32_t i = first; i <= last; ++i)
        v.push_back(MCAP::gabs(MCA_cat_to_pari(MTR_son(call, size_t(i))), prec));
    return v;
}

// ---------------------------------------------------------------------------
// igcd, ilcm
// ---------------------------------------------------------------------------
MMMTheader* lcm_list(MMMTheader* call, int32_t first, int32_t last) {
    MCAT_stack_mark mark;
    // Folds from the last operand to the first: for 4, 6, 10 the accumulator goes 10, then lcm(6,
    // 10) = 30, then lcm(4, 30) = 60. At least one operand is needed for v.back(); igcd_ilcm
    // answers the empty call itself.
    std::vector<MCAT_gen> v = abs_values(call, first, last);
    MCAT_gen acc = v.back();
    for (size_t i = v.size() - 1; i-- > 0;) {
        acc = MCAP::glcm(v[i], acc);
        MCA_count_step();
    }
    return MCA_init_cat_pari(MCAP::gabs(acc, prec), 1);
}

// Classifies all arguments before computing anything. A number that is not an integer is an error
// even when a symbolic argument came before it, and the list routines run only if every argument
// is an integer.
template <bool gcd>
MMMTheader* igcd_ilcm(MNST_ref& args, int32_t context, int32_t flags, MMMTheader* exec,
                      const char* name) {
    const size_t n = nargs(args);
    // The neutral elements: gcd(0, a) = |a| and lcm(1, a) = |a|, so an empty call fits in with
    // longer ones.
    if (n == 0) return MMMcopy(gcd ? MCAC_zero : MCAC_one);
    bool symbolic = false, zero = false, unit = false;
    for (size_t i = 1; i <= n; ++i) {
        MMMTheader* x = arg(args, i);
        // A category above 6 counts as symbolic and is skipped here; whatever passes this test
        // must be an integer.
        if (MTR_category(x) > 6) {
            symbolic = true;
            continue;
        }
        if (!is_integer(x)) MEV_set_error(kErrIntExpected, name);
        if (MTR_category(x) == DOM_INT) {
            const int32_t v = MCA_int_value(x);
            if (v == 0) zero = true;
            if (v == 1 || v == -1) unit = true;
        }
    }
    if (symbolic) {
        if (MMMTheader* r = overload_all(args, context, flags, exec, 1, -1)) return r;
        // Some results hold whatever the symbolic arguments stand for: with x unknown, igcd(x, -1)
        // is 1 and ilcm(x, 0) is 0. The argument domains are asked first, so their answer takes
        // precedence over these shortcuts.
        if (gcd && unit) return MMMcopy(MCAC_one);
        if (!gcd && zero) return MMMcopy(MCAC_zero);
        return args.release();
    }
    if (gcd) return MSY_igcd_list(args, 1, int32_t(n));
    return lcm_list(args, 1, int32_t(n));
}

// ---------------------------------------------------------------------------
// max, min
// ---------------------------------------------------------------------------
// The call op(elements of the list or set x), evaluated.
MMMTheader* apply_to_elements(MMMTheader* args, MMMTheader* x, int32_t context) {
    // The collected elements are borrowed from x and copied once they enter the new call. That
    // call has the same operand 0, so evaluating it leads back to max or min with the elements as
    // arguments; an empty list or set thus becomes a call without arguments, which is an argument
    // count error.
    std::vector<MMMTheader*> items;
    if (MTR_category(x) == DOM_LIST) {
        for (size_t i = 0; i < MMMcounter(x); ++i) items.push_back(MTR_son(x, i));
    } else {
        MAMT_iterator it(MTR_son(x, 0));
        for (; !it.at_end(); it.next()) items.push_back(it.key());
    }
    MNST_ref call(MTR_new_cat_expr_empty(MTR_son(args, 0), items.size()));
    for (size_t i = 0; i < items.size(); ++i) *MMMgetPtrAdr(call, i + 1) = MMMcopy(items[i]);
    MSG_sig(call);
    return MEV_eval(call, context, 0);
}

// A box holds lower real, lower imaginary, upper real and upper imaginary end, in this order. It
// is real only if both imaginary ends are exactly zero.
bool box_is_real(MMMTheader* box) {
    return MMMcounter(box) >= 4 && sign_of(MTR_son(box, 1)) == 0 && sign_of(MTR_son(box, 3)) == 0;
}

// An argument with its enclosure's first box.
struct Bounds {
    // Borrowed from the call, so the call must not be changed while the Bounds are in use; max_min
    // therefore replaces interval arguments before it builds them.
    MMMTheader* value;
    MNST_ref interval;  // holds the enclosure (null for a number)
    MMMTheader* lower;  // borrowed from the value or the enclosure
    MMMTheader* upper;
    bool real;  // every box of the enclosure is real
    // Cleared by the elimination passes in max_min; only arguments that still have it set reach
    // the result.
    bool keep = true;
};

// Removes arguments that cannot be the extremum and returns the survivor, or a smaller call if
// several remain. Take max with enclosures a in [1, 3], b in [2, 5] and the number 2: b is the
// pivot with the greatest upper end, 2 goes because it does not exceed b's lower end 2, a stays
// because 3 > 2, and the result is max of a and b.
template <bool isMax>
MMMTheader* max_min(MNST_ref& args, int32_t context, int32_t, MMMTheader*, const char* name) {
    const size_t n = nargs(args);
    if (n == 1 && (MTR_category(arg(args, 1)) == DOM_LIST || MTR_category(arg(args, 1)) == DOM_SET))
        return apply_to_elements(args, arg(args, 1), context);
    if (n == 0) MEV_set_error(kErrArgCount, name);

    // An interval stands for its upper (max) or lower (min) real end.
    for (size_t i = 1; i <= n; ++i) {
        MMMTheader* iv = arg(args, i);
        if (MTR_category(iv) != DOM_INTERVAL) continue;
        const size_t boxes = MMMcounter(iv);
        if (boxes == 0) MEV_set_error(kErrIllegalArg, name);
        for (size_t k = 0; k < boxes; ++k)
            if (!box_is_real(MTR_son(iv, k))) MEV_set_error(kErrIllegalArg, name);
        // Takes the end from the last box for max and from the first for min, which relies on the
        // boxes being stored in ascending order.
        MMMTheader* end = isMax ? MTR_son(MTR_son(iv, boxes - 1), 2) : MTR_son(MTR_son(iv, 0), 0);
        // The call is altered in place: MMMchange may put another cell into args, so operands are
        // addressed through args afterwards, and iv must not be used once it has been replaced.
        // The signature is renewed because an operand changed.
        MMMchange(args.addr());
        MMMreplace(MMMgetPtrAdr(args, i), end);
        MSG_sig(args);
    }
    // A single argument needs no enclosure, so a symbolic x comes back as it is; only complex
    // numbers and NaN are refused.
    if (n == 1) {
        MMMTheader* x = arg(args, 1);
        if (MTR_category(x) == DOM_COMPLEX || is_nan(x)) MEV_set_error(kErrIllegalArg, name);
        return MMMcopy(x);
    }

    std::vector<Bounds> all(n);
    for (size_t i = 0; i < n; ++i) {
        Bounds& b = all[i];
        b.value = arg(args, i + 1);
        if (MCA_is_number(b.value)) {
            if (MTR_category(b.value) == DOM_COMPLEX || is_nan(b.value))
                MEV_set_error(kErrIllegalArg, name);
            // A number is its own enclosure of width zero, which lets the pivot passes treat
            // numbers and symbolic values alike.
            b.lower = b.upper = b.value;
            b.real = true;
            continue;
        }
        b.interval.reset(MIV_convert(b.value, false));
        // No enclosure: the whole complex plane.
        if (MTR_category(b.interval) != DOM_INTERVAL || MMMcounter(b.interval) == 0)
            MEV_set_error(kErrIllegalArg, name);
        // The argument is refused if the imaginary range of the box lies wholly above or below
        // zero, since the value then cannot be real.
        MMMTheader* box = MTR_son(b.interval, 0);
        if (MMMcounter(box) < 4 || sign_of(MTR_son(box, 3)) < 0 || sign_of(MTR_son(box, 1)) > 0)
            MEV_set_error(kErrIllegalArg, name);
        b.lower = MTR_son(box, 0);
        b.upper = MTR_son(box, 2);
        // If the imaginary range contains zero without being exactly zero, the value may or may
        // not be real. Such an argument takes no part in the comparisons and stays in the result.
        b.real = true;
        for (size_t k = 0; k < MMMcounter(b.interval); ++k)
            if (!box_is_real(MTR_son(b.interval, k))) b.real = false;
    }

    // The pivot: greatest upper (max) or least lower (min) end.
    size_t pivot = n;
    // The index n means that no pivot has been found, which remains so if no argument is known to
    // be real; the elimination below is then skipped.
    for (size_t i = 0; i < n; ++i) {
        if (!all[i].real) continue;
        if (pivot == n) {
            pivot = i;
            continue;
        }
        const int c = isMax ? compare(all[i].upper, all[pivot].upper)
                            : compare(all[i].lower, all[pivot].lower);
        if (isMax ? c > 0 : c < 0) pivot = i;
    }
    // Arguments that the pivot dominates go.
    if (pivot != n) {
        // For max, an argument goes if even its upper end does not exceed the pivot's lower end;
        // min mirrors this. Equality is enough to drop it, and the pivot itself is skipped because
        // it would otherwise eliminate itself when its two ends coincide.
        for (size_t i = 0; i < n; ++i) {
            if (i == pivot || !all[i].real) continue;
            const int c = isMax ? compare(all[i].upper, all[pivot].lower)
                                : compare(all[i].lower, all[pivot].upper);
            if (isMax ? c <= 0 : c >= 0) all[i].keep = false;
        }
    }
    // Of the numbers left, only the greatest (max) or least (min) stays.
    size_t best = n;
    // Several numbers can survive a symbolic pivot. With a pivot enclosed in [1, 5], max keeps 2
    // and 3 in the pass above, as both exceed 1; here 3 beats 2 and clears its flag. A number
    // equal to the best one so far is dropped too.
    for (size_t i = 0; i < n; ++i) {
        if (!all[i].keep || !MCA_is_number(all[i].value)) continue;
        if (best == n) {
            best = i;
            continue;
        }
        const int c = compare(all[i].value, all[best].value);
        if (isMax ? c > 0 : c < 0) {
            all[best].keep = false;
            best = i;
        } else {
            all[i].keep = false;
        }
    }

    // Going through a set merges identical arguments, so max of two equal symbolic values is that
    // value. The arguments of a returned call therefore follow the set's order, not the order in
    // which they were written.
    MNST_ref set(MSE_new_set());
    for (const Bounds& b : all)
        if (b.keep) set.reset(MSE_insert(set.release(), MMMcopy(b.value)));
    std::vector<MMMTheader*> kept;
    for (MAMT_iterator it(MTR_son(set, 0)); !it.at_end(); it.next()) kept.push_back(it.key());
    // The set is never empty: a pivot survives its own pass, numbers always leave one of their
    // kind, and without a pivot nothing is dropped.
    if (kept.size() == 1) return MMMcopy(kept[0]);
    MMMTheader* r = MTR_new_cat_expr_empty(MTR_son(args, 0), kept.size());
    for (size_t i = 0; i < kept.size(); ++i) *MMMgetPtrAdr(r, i + 1) = MMMcopy(kept[i]);
    MSG_sig(r);
    return r;
}

// ---------------------------------------------------------------------------
// lllint
// ---------------------------------------------------------------------------
[[noreturn]] void lllint_error(const char* text) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_lllint);
    MEV_set_error(kErrText, fn, text);
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared routine
// ---------------------------------------------------------------------------
MMMTheader* MSY_igcd_list(MMMTheader* call, int32_t first, int32_t last) {
    // Gcd of the absolute values of operands first to last, both included. The caller must make
    // sure that there is at least one operand and that all are integers, as nothing is checked
    // here.
    MCAT_stack_mark mark;
    std::vector<MCAT_gen> v = abs_values(call, first, last);
    if (v.size() == 1) return MCA_init_cat_pari(v[0], 1);
    if (v.size() == 2) return MCA_init_cat_pari(MCAP::gabs(MCAP::ggcd(v[0], v[1]), prec), 1);
    // From the smallest operand upwards: the gcd soon becomes small.
    std::vector<size_t> order(v.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&v](size_t x, size_t y) { return MCAP::gcmp(v[x], v[y]) < 0; });
    // Taken after the operands have been converted, so that the cleanup in the loop reclaims only
    // intermediate gcds and leaves the values in v in place.
    const MCAT_sp av = MCA_avma();
    MCAT_gen g = v[order[0]];
    // For 12, 18, 8 the sorted order is 8, 12, 18 and g goes 8, 4, 2. The loop ends as soon as g
    // is 1, since no further operand can change it.
    for (size_t k = 1; k < order.size() && !MCAP::gcmp1(g); ++k) {
        g = MCAP::ggcd(g, v[order[k]]);
        if (MCA_gc_needed(av)) g = MCAP::gerepile_copy(av, g);
    }
    return MCA_init_cat_pari(MCAP::gabs(g, prec), 1);
}

// ---------------------------------------------------------------------------
// The built-ins
// ---------------------------------------------------------------------------
namespace {

// For a real number the result is -1, 0 or 1, for a complex one z/|z|, so 3+4i gives 0.6+0.8i. NaN
// is returned before sign_of is reached, because its internal sign code -2 would otherwise come
// out as an integer.
MMMTheader* sign(MNST_ref& args, int32_t, int32_t, MMMTheader*, const char*) {
    MMMTheader* x = arg(args, 1);
    if (MTR_category(x) >= 7 || !MCA_is_number(x)) return args.release();
    if (is_nan(x) || is_complex_nan(x)) return MMMcopy(x);
    if (MTR_category(x) == DOM_COMPLEX) {
        MCAT_stack_mark mark;
        MCAT_gen g = MCA_cat_to_pari(x);
        return MCA_init_cat_pari(MCAP::gdiv(g, MCAP::gabs(g, prec)), 1);
    }
    return MCA_new_int(sign_of(x));
}

MMMTheader* igcdex(MNST_ref& args, int32_t context, int32_t flags, MMMTheader* exec,
                   const char* fn) {
    MMMTheader* a = arg(args, 1);
    MMMTheader* b = arg(args, 2);
    if (!is_integer(a) || !is_integer(b)) {
        // Overloading is tried before the type error, so a domain element paired with, say, a
        // rational can still be handled by its domain. If no domain answers, a number that is not
        // an integer is an error and a symbolic argument leaves the call as it is.
        if (MMMTheader* d = overload_all(args, context, flags, exec, 1, 2)) return d;
        if ((MCA_is_number(a) && !is_integer(a)) || (MCA_is_number(b) && !is_integer(b)))
            MEV_set_error(kErrIntExpected, fn);
        return args.release();
    }
    // Declared outside the block so that the results, converted to cells by then, outlive the
    // stack mark. They are the gcd and its two cofactors: for 9 and 15, 3 = 2*9 + (-1)*15.
    MNST_ref g, u, v;
    {
        MCAT_stack_mark mark;
        MCAT_gen gu = nullptr, gv = nullptr;
        MCAT_gen gg = MCAP::bezout(MCA_cat_to_pari(a), MCA_cat_to_pari(b), &gu, &gv);
        if (MCAP::gsigne(gg) < 0) {
            gg = MCAP::gneg(gg);
            if (!MCAP::gcmp0(gu)) gu = MCAP::gneg(gu);
            else gv = MCAP::gneg(gv);
        }
        g.reset(MCA_init_cat_pari(gg, 0));
        u.reset(MCA_init_cat_pari(gu, 0));
        v.reset(MCA_init_cat_pari(gv, 0));
    }
    return MTR_build_cat_expr(ID__exprseq, 3, g.release(), u.release(), v.release());
}

// The result is a flat list starting with the sign, followed by factors and exponents in turn.
// Zero has no factorization and gives the list holding just 0.
MMMTheader* ifactor(MNST_ref& args, int32_t context, int32_t flags, MMMTheader* exec,
                    const char* fn) {
    MCAP::setrand(kFactorSeed);
    const size_t n = nargs(args);
    if (n == 2 && !is_ident(arg(args, 2), "UsePrimeTab")) MEV_set_error(kErrIllegalArg, fn);
    const bool tableOnly = n == 2;
    MMMTheader* x = arg(args, 1);
    if (MTR_category(x) == DOM_INT && MCA_int_value(x) == 0) return list_of({MMMcopy(MCAC_zero)});
    // Tested before the number check, since PrimeLimit is an identifier and would otherwise be
    // passed on as a symbolic argument.
    if (is_ident(x, "PrimeLimit")) {
        MCAT_stack_mark mark;
        return MCA_init_cat_pari(MCAP::stoi(ZELV_env.primeLimit), 1);
    }
    if (!MCA_is_number(x)) return not_a_number(args, x, exec, context, flags);
    if (!is_integer(x)) MEV_set_error(kErrIllegalArg, fn);
    const bool negative = sign_of(x) < 0;
    MCAT_stack_mark mark;
    // Factoring works on the absolute value; the sign is remembered in negative and put back as
    // the first list element.
    MCAT_gen m = MCAP::gabs(MCA_cat_to_pari(x), prec);
    // A prime needs no decomposition: 7 gives [1, 7, 1] and -7 gives [-1, 7, 1]. This test also
    // runs when UsePrimeTab is given.
    if (MCAP::isprime(m)) {
        MNST_ref p(MCA_init_cat_pari(m, 0));
        return list_of({MMMcopy(negative ? MCAC_one_ : MCAC_one), p.release(), MMMcopy(MCAC_one)});
    }
    MCAT_gen f = tableOnly ? MCAP::auxdecomp_table(m) : MCAP::auxdecomp(m);
    return MCA_pari_vector_to_cat_list(f, negative);
}

// Returns the x-th prime, counted from 1, so 4 gives 7. Given the identifier PrimeLimit, it
// returns the number of primes in the table instead.
MMMTheader* ithprime(MNST_ref& args, int32_t context, int32_t flags, MMMTheader* exec,
                     const char* fn) {
    MMMTheader* x = arg(args, 1);
    if (is_ident(x, "PrimeLimit")) {
        MCAT_stack_mark mark;
        return MCA_init_cat_pari(MCAP::utoi(MCAP::prime_table_count()), 1);
    }
    if (!MCA_is_number(x)) return not_a_number(args, x, exec, context, flags);
    // Only a small integer can be an index here; big integers and non-integer numbers get the same
    // error as zero and negative values.
    if (MTR_category(x) != DOM_INT || MCA_int_value(x) <= 0) MEV_set_error(kErrPositive, fn);
    MCAT_stack_mark mark;
    return MCA_init_cat_pari(MCAP::prime(MCA_int_value(x)), 1);
}

MMMTheader* phi(MNST_ref& args, int32_t context, int32_t flags, MMMTheader* exec, const char* fn) {
    MMMTheader* x = arg(args, 1);
    if (!MCA_is_number(x)) return not_a_number(args, x, exec, context, flags);
    // Zero is refused, while negative integers go on to the library routine. For 12 the result is
    // 4, from 1, 5, 7 and 11.
    if (!is_integer(x) || sign_of(x) == 0) MEV_set_error(kErrIllegalArg, fn);
    MCAT_stack_mark mark;
    return MCA_init_cat_pari(MCAP::phi(MCA_cat_to_pari(x)), 1);
}

MMMTheader* powermod(MNST_ref& args, int32_t, int32_t, MMMTheader*, const char* fn) {
    for (size_t i = 1; i <= 3; ++i)
        if (MTR_category(arg(args, i)) > 6) return args.release();

    // Which residues: those of the function _mod stands for.
    bool symmetric = false;
    {
        // The function behind _mod is found through its structure: operand 0 of the function
        // environment is the exec cell, and operand 0 of that is the code cell. If _mod has any
        // other shape, target stays null and the call ends in an error.
        MNST_ref mod(MEV_eval(ID__mod, MEV_CTX_ARG, 0));
        MMMTheader* target = nullptr;
        if (MTR_category(mod) == DOM_FUNC_ENV && MMMcounter(mod) > 0) {
            MMMTheader* ex = MTR_son(mod, 0);
            if (ex && MTR_category(ex) == DOM_EXEC && MMMcounter(ex) > 0) target = MTR_son(ex, 0);
        }
        int32_t kind = -1;
        for (int32_t code :
             {MTR_CODE_MEE_eval_mod, MTR_CODE_MEE_eval_modp, MTR_CODE_MEE_eval_mods}) {
            MNST_ref c(MTR_find_code_for_number(long(code)));
            // Compared by address with the code cells of the three known functions. The first two
            // lead to the same non-negative residues; only mods selects the symmetric ones.
            if (target && c.get() == target) kind = code;
        }
        if (kind < 0) MEV_set_error(kErrIllegalArg, fn);
        symmetric = kind == MTR_CODE_MEE_eval_mods;
    }

    MMMTheader* b = arg(args, 1);
    MMMTheader* e = arg(args, 2);
    MMMTheader* m = arg(args, 3);
    if (!is_integer(m) || sign_of(m) < 0) MEV_set_error(kErrIllegalArg, fn);
    if (!is_integer(b) && MTR_category(b) != DOM_RAT) MEV_set_error(kErrIllegalArg, fn);
    if (!is_integer(e) || sign_of(e) < 0) MEV_set_error(kErrIllegalArg, fn);

    MCAT_stack_mark mark;
    MCAT_gen gb = MCA_cat_to_pari(b);
    MCAT_gen ge = MCA_cat_to_pari(e);
    MCAT_gen gm = MCA_cat_to_pari(m);
    // A zero modulus is the library's division by zero.
    MCAT_gen r0 =
        MTR_category(b) == DOM_RAT && !MCAP::gcmp0(gm) ? MCAP::modfp(gb, gm) : MCAP::gmod(gb, gm);
    const long bits = MCAP::bit_length(ge);
    // b^0 is 1 reduced like every other power: 0 modulo 1.
    MCAT_gen res = bits > 0 && MCAP::bit_test(ge, 0) ? r0 : MCAP::gmod(MCAP::gun(), gm);
    // Set after the first r0 and res exist. Both are replaced in each round, so gerepilemany
    // receives their addresses and updates the pointers after moving the values.
    const MCAT_sp av = MCA_avma();
    // Square-and-multiply from the lowest bit, with r0 holding b^(2^i) mod m. For 3^5 mod 7, bits
    // 101: res starts at 3, r0 becomes 2 at i = 1 with the bit clear, then 4 at i = 2 with the bit
    // set, so res = 12 mod 7 = 5. For exponent 0 the loop does not run.
    for (long i = 1; i < bits; ++i) {
        r0 = MCAP::gmod(MCAP::gsqr(r0), gm);
        if (MCAP::bit_test(ge, i)) res = MCAP::gmod(MCAP::gmul(res, r0), gm);
        MCAT_gen* keep[] = {&r0, &res};
        MCAP::gerepilemany(av, keep, 2);
    }
    // Residues above half the modulus, rounded down, are shifted by m: modulo 7 the limit is 3 and
    // 5 becomes -2; modulo 6, 3 stays and 4 becomes -2.
    if (symmetric && MCAP::gcmp(res, MCAP::gshift(gm, -1)) > 0) res = MCAP::gsub(res, gm);
    return MCA_init_cat_pari(res, 1);
}

MMMTheader* igamma(MNST_ref& args, int32_t, int32_t, MMMTheader*, const char*) {
    bool changed = false;
    for (size_t i = 1; i <= 2; ++i) {
        MNST_ref f(MEV_float(arg(args, i)));
        // MEV_float hands back the same cell if there was nothing to convert, so the call is
        // modified and signed again only when an argument really changed.
        if (f.get() == arg(args, i)) continue;
        MMMchange(args.addr());
        MMMreplace(MMMgetPtrAdr(args, i), f);
        changed = true;
    }
    if (changed) MSG_sig(args);
    // Fetched after the loop, because MMMchange and the replacement can leave earlier pointers to
    // the arguments stale.
    MMMTheader* a = arg(args, 1);
    MMMTheader* x = arg(args, 2);
    if (is_nan(a) || is_nan(x) || is_complex_nan(a) || is_complex_nan(x))
        return MMMcopy(MCAC_rd_nan);
    // Symbolic, complex and negative arguments leave the call unevaluated, though with the floated
    // arguments already in it.
    for (MMMTheader* v : {a, x})
        if (!MCA_is_number(v) || MTR_category(v) == DOM_COMPLEX || MCA_is_neg(v))
            return args.release();
    // The upper incomplete gamma function tends to 0 as x grows, so plus infinity is answered here
    // and does not reach the numeric routine.
    if (MTR_category(x) == DOM_FLOAT && sign_of(x) == 1 && !MCA_isfinite(MCA_cat_image(x)))
        return MMMcopy(MCAC_r_zero);
    if (MTR_category(a) != DOM_FLOAT && MTR_category(x) != DOM_FLOAT) return args.release();
    MCAT_stack_mark mark;
    return MCA_init_cat_pari(MCAP::incgam(MCA_cat_to_pari(a), MCA_cat_to_pari(x), prec), 1);
}

MMMTheader* isqrt(MNST_ref& args, int32_t, int32_t, MMMTheader*, const char* fn) {
    MMMTheader* x = arg(args, 1);
    // Symbolic arguments leave the call unevaluated; numbers that are not integers fail in the
    // next test. The root is rounded down, so 10 gives 3.
    if (MTR_category(x) > 7) return args.release();
    if (!is_integer(x)) MEV_set_error(kErrIntExpected, fn);
    MCAT_stack_mark mark;
    return MCA_init_cat_pari(MCAP::racine(MCA_cat_to_pari(x)), 1);
}

MMMTheader* lllint(MNST_ref& args, int32_t, int32_t, MMMTheader*, const char* fn) {
    const size_t n = nargs(args);
    if (n == 2 && !is_ident(arg(args, 2), "All")) MEV_set_error(kErrIllegalArg, fn);
    MMMTheader* L = arg(args, 1);
    if (MTR_category(L) != DOM_LIST) lllint_error("List expected");
    // The whole matrix is checked before anything is converted: there must be at least one row,
    // the first row fixes a nonzero column count, and every other row must match it.
    const size_t rows = MMMcounter(L);
    if (rows == 0) lllint_error("Non-empty list expected");
    size_t cols = 0;
    for (size_t i = 0; i < rows; ++i) {
        MMMTheader* row = MTR_son(L, i);
        if (MTR_category(row) != DOM_LIST) lllint_error("List expected");
        if (i == 0) {
            cols = MMMcounter(row);
            if (cols == 0) lllint_error("Non-empty list expected");
        } else if (MMMcounter(row) != cols) {
            lllint_error("List expected");
        }
        for (size_t j = 0; j < cols; ++j)
            if (!is_integer(MTR_son(row, j))) MEV_set_error(kErrIntExpected, fn);
    }
    MCAT_stack_mark mark;
    std::vector<MCAT_gen> entries;
    entries.reserve(rows * cols);
    for (size_t i = 0; i < rows; ++i)
        for (size_t j = 0; j < cols; ++j)
            entries.push_back(MCA_cat_to_pari(MTR_son(MTR_son(L, i), j)));
    // The entries were collected row by row, and matrix must read them in that same order.
    MCAT_gen M = MCAP::matrix(long(rows), long(cols), entries.data());
    // T is the transformation, not the reduced basis: it acts on the columns of M, and M*T is the
    // reduced matrix. One argument returns T alone; with All the result is the list of T and M*T.
    MCAT_gen T = MCAP::lllint(M);
    MNST_ref t(MCA_pari_matrix_to_cat_list(T));
    if (n == 1) return t.release();
    MNST_ref mt(MCA_pari_matrix_to_cat_list(MCAP::gmul(M, T)));
    return list_of({t.release(), mt.release()});
}

MMMTheader* int2text(MNST_ref& args, int32_t, int32_t, MMMTheader*, const char* fn) {
    MMMTheader* x = arg(args, 1);
    if (!is_integer(x)) MEV_set_error(kErrIntExpected, fn);
    const int base = base_arg(args, fn);
    MCAT_stack_mark mark;
    MCAT_gen g = MCA_cat_to_pari(x);
    // The bound must be computed from the same value and base that itoxstr then writes, or the
    // text may not fit the buffer. In base 2, 10 becomes 1010.
    std::vector<char> buffer(itoxstrbound(g, base));
    itoxstr(buffer.data(), base, g);
    return MTR_new_cat_string(buffer.data());
}

MMMTheader* text2int(MNST_ref& args, int32_t, int32_t, MMMTheader*, const char* fn) {
    MMMTheader* s = arg(args, 1);
    if (MTR_category(s) != DOM_STRING) MEV_set_error(kErrIllegalArg, fn);
    const int base = base_arg(args, fn);
    // The characters up to the first NUL: a string with a NUL inside is
    // refused rather than read in part.
    MMMTheader* body = MTR_son(s, 0);
    const char* text = MTR_get_string(body);
    if (std::strlen(text) != size_t(MTR_string_length(body))) MEV_set_error(kErrIllegalArg, fn);
    MCAT_stack_mark mark;
    MCAT_gen g = xstrtoi(base, text);
    // A null result means that the text is not a number in this base. In base 2, 101 reads as 5.
    if (!g) MEV_set_error(kErrIllegalArg, fn);
    return MCA_init_cat_pari(g, 1);
}

}  // namespace

// Each built-in: its body, the frame of its prologue, its argument counts
// (hi 0: the body checks them) and the name its errors carry.
#define MSY_NUMTHEORY_BUILTINS(X)                                                                 \
    X(MSY_sign, sign, int_frame, 1, 1, "specfunc::sign")                                          \
    X(MSY_igcd, igcd_ilcm<true>, int_frame, 0, 0, MTR_builtin_name(MTR_CODE_MSY_igcd))            \
    X(MSY_ilcm, igcd_ilcm<false>, int_frame, 0, 0, MTR_builtin_name(MTR_CODE_MSY_ilcm))           \
    X(MSY_igcdex, igcdex, seq_frame, 2, 2, MTR_builtin_name(MTR_CODE_MSY_igcdex))                 \
    X(MSY_eval_max, max_min<true>, any_frame, 0, 0, MTR_builtin_name(MTR_CODE_MSY_eval_max))      \
    X(MSY_eval_min, max_min<false>, any_frame, 0, 0, MTR_builtin_name(MTR_CODE_MSY_eval_min))     \
    X(MSY_eval_ifactor, ifactor, seq_frame, 1, 2, MTR_builtin_name(MTR_CODE_MSY_eval_ifactor))    \
    X(MSY_eval_ithprime, ithprime, int_frame, 1, 1, "stdlib::ithprime")                           \
    X(MSY_eval_phi, phi, int_frame, 1, 1, MTR_builtin_name(MTR_CODE_MSY_eval_phi))                \
    X(MSY_eval_powermod, powermod, any_frame, 3, 3, MTR_builtin_name(MTR_CODE_MSY_eval_powermod)) \
    X(MSY_eval_igamma, igamma, igamma_frame, 2, 2, MTR_builtin_name(MTR_CODE_MSY_eval_igamma))    \
    X(MSY_eval_isqrt, isqrt, any_frame, 1, 1, MTR_builtin_name(MTR_CODE_MSY_eval_isqrt))          \
    X(MSY_eval_lllint, lllint, seq_frame, 1, 2, MTR_builtin_name(MTR_CODE_MSY_eval_lllint))       \
    X(MSY_eval_int2text, int2text, int_frame, 1, 2, MTR_builtin_name(MTR_CODE_MSY_eval_int2text)) \
    X(MSY_eval_text2int, text2int, int_frame, 1, 2, MTR_builtin_name(MTR_CODE_MSY_eval_text2int))
// Turns one table row into a public function that only forwards to opened. The body is passed as a
// macro argument, so a template argument list containing a comma would be split there.
#define MSY_DEFINE_BUILTIN(name, body, frame, lo, hi, fn)                                  \
    MMMTheader* name(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) { \
        return opened(call, context, flags, exec, frame(), lo, hi, fn, body);              \
    }
// Expanded outside the unnamed namespace, which gives the built-ins external linkage while their
// bodies stay local to this source.
MSY_NUMTHEORY_BUILTINS(MSY_DEFINE_BUILTIN)
#undef MSY_DEFINE_BUILTIN
#undef MSY_NUMTHEORY_BUILTINS
