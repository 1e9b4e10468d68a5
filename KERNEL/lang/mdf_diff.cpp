/*
 * Differentiates kernel expressions symbolically. MDF_eval_diff takes the first operand of the
 * call and derives it by each further operand in turn; MDF_diff picks a rule by the category of
 * the expression, and the rules for sums, products, powers and function calls call it again on the
 * operands. The rules evaluate what they build with the operands only flattened, and a Normaliser
 * goes over the finished result. Derivatives already found sit in MDFV_remember, one table per
 * variable, which lasts until the outermost diff is left. Arguments are borrowed, and results are
 * new references that the caller releases.
 */
#include "lang/mdf_diff.h"

#include <unordered_map>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_ops.h"
#include "base/mbs_idents.h"
#include "store/mtr_code.h"
#include "lang/mee_sort.h"
#include "lang/msu_struct.h"
#include "lang/mee_domain.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_header.h"
#include "store/mam_assoc.h"
#include "store/mcm_compare.h"
#include "lang/mid_ident.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mmm_gc.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"
#include "lang/mev_frame.h"

int32_t MDFV_depth = 0;
MMMTheader* MDFV_remember = nullptr;
MMMTheader* MDFV_ASS_DIFF = nullptr;

namespace {
constexpr int32_t kFlagsNormal = MEV_FLAG_FLAT_ONLY | MEV_FLAG_NORMALISE;  // 130

// Compares the operator by address, so op has to be the shared identifier cell itself; an equal
// cell elsewhere does not match.
bool is_call_of(MMMTheader* x, MMMTheader* op) {
    return MTR_category(x) == DOM_EXPR && MMMcounter(x) > 0 && MTR_son(x, 0) == op;
}

bool is_int_zero(MMMTheader* x) { return MTR_category(x) == DOM_INT && MCA_int_value(x) == 0; }

MMMTheader* zero() { return MMMcopy(MCAC_zero); }

// op(args...) built from borrowed parts and evaluated (22, 130).
MMMTheader* eval_built(MNST_ref& call) { return MEV_eval_expr(call, MEV_CTX_ARG, kFlagsNormal); }

MMMTheader* eval_call(MMMTheader* op, const std::vector<MMMTheader*>& args) {
    MNST_ref c(MTR_new_cat_expr_array(op, args.size(), args.data()));
    return eval_built(c);
}

// A copy of the call f with operand i replaced (the operand gains a
// reference); signature recomputed.
MMMTheader* replace_operand(MMMTheader* f, size_t i, MMMTheader* operand) {
    MNST_ref c(MMMcopy(f));
    // The copy goes through MMMchange before the write, so that f, which the callers go on
    // reading, keeps its own operand.
    MMMchange(c.addr());
    MMMreplace(MMMgetPtrAdr(c, i), operand);
    MSG_sig(c);
    return c.release();
}

// f's arguments under the operator D(g) or D([i], g), the operator
// evaluated: g as written in f is an identifier, which evaluation turns
// into its value, so the derivative stays the same when it is evaluated
// again. When D computes a function from it, the call is evaluated too.
MMMTheader* d_application(MMMTheader* dcall, MMMTheader* f) {
    MNST_ref d(MEV_eval(dcall, MEV_CTX_ARG, 0));
    MNST_ref c(replace_operand(f, 0, d ? d.get() : dcall));
    MTR_set_cat_flags(c, 0);
    if (!d || is_call_of(d, ID_D)) return c.release();
    return MEV_eval(c, MEV_CTX_ARG, 0);
}

// Releases every reference of a vector of cells when it goes.
struct cells {
    std::vector<MMMTheader*> v;
    ~cells() {
        for (MMMTheader* c : v) MMMfree(c);
    }
};

// The slot "diff" of the function environment fenv called on (f, x);
// null when fenv is none or has no such entry.
MMMTheader* call_diff_slot(MMMTheader* fenv, MMMTheader* f, MMMTheader* x) {
    if (MTR_category(fenv) != DOM_FUNC_ENV) return nullptr;
    MMMTheader* slot = MEV_func_env_in(fenv, MDFV_ASS_DIFF);
    if (!slot) return nullptr;
    MNST_ref c(MTR_new_cat_expr(slot, 2, f, x));
    return MEV_eval(c, MEV_CTX_ARG, MEV_FLAG_AS_IS);
}

// True when x occurs in f (values that are no expression, number or
// identifier).
bool occurs(MMMTheader* f, MMMTheader* x) {
    switch (MTR_category(f)) {
    case DOM_STRING:
    case DOM_BOOL:
    case DOM_NULL:
    case DOM_NIL:
        return false;  // atoms: only f itself, which is not x here
    default:
        break;
    }
    _MSYT_has_args args;
    args.search = x;
    args.searchIsFuncEnv = MTR_category(x) == DOM_FUNC_ENV;
    args.context = MEV_CTX_ARG;
    return MSY_has(f, &args);
}

// Depth of the diff built-in on every way out; the outermost call empties
// the remember table.
struct depth_guard {
    depth_guard() { ++MDFV_depth; }
    ~depth_guard() {
        // A diff evaluated inside another one raises the depth to 2, and leaving it gives 1, which
        // keeps the tables for the outer call. The comparison is <= because MDF_reset may already
        // have set the depth to 0 while a guard was open; the decrement then gives -1, and the
        // reset brings it back to 0.
        if (--MDFV_depth <= 0) MDF_reset();
    }
    depth_guard(const depth_guard&) = delete;
    depth_guard& operator=(const depth_guard&) = delete;
};

MMMTheader* diff_expr(MMMTheader* f, MMMTheader* x, MMMTheader* env, MMMTheader** table);

// The final normalisation of a derivative (control words 1 and 2), each
// shared subterm once: a derivative shares the subterms of f, and a walk
// of it as a tree normalised them once per path, exponentially often in
// the nesting depth of f. A call is normalised on its normalised operands,
// which are then only flattened.
class Normaliser {
public:
    Normaliser() = default;
    Normaliser(const Normaliser&) = delete;
    Normaliser& operator=(const Normaliser&) = delete;
    ~Normaliser() {
        for (auto& d : done_) {
            MMMfree(d.first);
            MMMfree(d.second);
        }
    }

    MMMTheader* run(MMMTheader* x, int32_t context) {
        if (MTR_category(x) != DOM_EXPR || MMMcounter(x) == 0)
            return MEV_eval(x, context, MEV_FLAG_NORMALISE);
        // Only results for the argument context are looked up and stored. The outermost call runs
        // in another context, and its result must not be handed out for an operand.
        const bool shared = context == MEV_CTX_ARG;
        if (shared) {
            auto known = done_.find(x);
            if (known != done_.end()) return MMMcopy(known->second);
        }
        MEV_check_stack();
        MNST_ref call(MMMcopy(x));
        bool changed = false;
        for (size_t i = 1; i < MMMcounter(x); ++i) {
            MMMTheader* son = MTR_son(x, i);
            if (!son) continue;
            MNST_ref s(run(son, MEV_CTX_ARG));
            // An operand that comes back as the same cell needs no write. When this holds for each
            // operand, the call stays the shared cell x and its signature remains valid.
            if (s.get() == son) continue;
            MMMchange(call.addr());
            MMMreplace(MMMgetPtrAdr(call, i), s);
            changed = true;
        }
        if (changed) MSG_sig(call);
        MMMTheader* r = MEV_eval_expr(call, context, MEV_FLAG_NORMALISE | MEV_FLAG_FLAT_ONLY);
        if (shared && r) {
            // The entry is made before it takes its references, so that a
            // failed insertion leaks none. (Reserving room for one more
            // entry first rehashed the table at almost every insertion.)
            auto entry = done_.try_emplace(x, nullptr);
            if (entry.second) {
                x->addRef();
                entry.first->second = MMMcopy(r);
            }
        }
        return r;
    }

private:
    // Maps a cell, by its address, to its normalised form. The table holds a reference to the key
    // as well, since the address of a released cell could be taken by another one and would then
    // find a wrong result.
    std::unordered_map<MMMTheader*, MMMTheader*> done_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Module
// ---------------------------------------------------------------------------
void MDF_init() {
    if (!MDFV_ASS_DIFF) MDFV_ASS_DIFF = MTR_new_cat_string("diff");
    if (!MDFV_remember) MDFV_remember = MAM_create(0);
    // The roots are registered by the address of the variable, so a table that MDF_eval_diff puts
    // into MDFV_remember later is covered too.
    MMMinsert_root(&MDFV_ASS_DIFF);
    MMMinsert_root(&MDFV_remember);
    MDFV_depth = 0;
}

void MDF_reset() {
    // Runs on the way out of diff and in the error reset: it allocates
    // nothing, since an allocation may raise a pending interrupt or time
    // limit there. The next diff makes a new table.
    MDFV_depth = 0;
    if (!MDFV_remember || MAM_count(MDFV_remember) == 0) return;
    MMMTheader* old = MDFV_remember;
    // The variable is cleared before the release, so that the root does not point to a table being
    // freed.
    MDFV_remember = nullptr;
    MMMfree(old);
}

void MDF_exit() {
    MMMfree(MDFV_ASS_DIFF);
    MDFV_ASS_DIFF = nullptr;
    MMMfree(MDFV_remember);
    MDFV_remember = nullptr;
    MDFV_depth = 0;
}

// Accepts a plain identifier and an indexed one such as x[1], which is _index(x, 1) with three
// sons. Each index has to be a DOM_INT, so x[i] with a symbolic i is refused, and so is an index
// of category CAT_BIG_INT.
bool MDF_IsIdentOrIndex(MMMTheader* x) {
    if (MTR_category(x) == DOM_IDENT) return true;
    if (!is_call_of(x, ID__index) || MMMcounter(x) < 3) return false;
    if (MTR_category(MTR_son(x, 1)) != DOM_IDENT) return false;
    for (size_t i = 2; i < MMMcounter(x); ++i)
        if (MTR_category(MTR_son(x, i)) != DOM_INT) return false;
    return true;
}

// ---------------------------------------------------------------------------
// The built-in
// ---------------------------------------------------------------------------
MMMTheader* MDF_eval_diff(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    if (!MDFV_ASS_DIFF) MDF_init();
    if (!MDFV_remember) MDFV_remember = MAM_create(0);
    MEVT_call args(call, context, flags, exec);
    if (args.answered()) return args.release();
    depth_guard depth;
    const size_t n = MMMcounter(args) - 1;
    if (n == 0) {
        // The arguments and the tables are released before the error is raised, because
        // MEV_set_error does not return here.
        args.reset();
        MDF_reset();
        MEV_set_error(kErrArgCount, " in 'diff' ");
    }
    MNST_ref current(MMMcopy(MTR_son(args, 1)));
    if (n == 1) return current.release();
    for (size_t i = 2; i <= n; ++i) {
        MMMTheader* xi = MTR_son(args, i);
        // An operand that is no variable cannot be derived by, so it is only added to a symbolic
        // diff call, and the loop goes on with the next operand.
        if (!MDF_IsIdentOrIndex(xi)) {
            current.reset(MDF_new_diff_call(current, xi));
            continue;
        }
        MMMTheader* t = nullptr;
        if (!MAM_in(MDFV_remember, xi, &t)) t = MAM_create(0);
        MNST_ref table(t);
        current.reset(MDF_diff(current, xi, exec, table.addr()));
        // The table is stored again after the derivative, since MDF_diff gets its address and may
        // change the cell while it adds entries. For diff(f, x, x) the second round thus starts
        // with what the first one found.
        MAM_insert(&MDFV_remember, xi, table);
    }
    Normaliser normal;
    return normal.run(current, MEV_CTX_OPERATOR);
}

// ---------------------------------------------------------------------------
// One derivative
// ---------------------------------------------------------------------------
MMMTheader* MDF_diff(MMMTheader* f, MMMTheader* x, MMMTheader* env, MMMTheader** table) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MDF_eval_diff);
    MMMTheader* known = nullptr;
    // The table belongs to one x, so f alone is the key. A hit comes with a reference of its own,
    // which passes to the caller.
    if (MAM_in(*table, f, &known)) return known;
    MEV_check_stack();
    MNST_ref r;
    // This test has to come before the switch: there the identifier x would count as a constant
    // and give 0, and a variable like x[1] would be treated as a function call.
    if (MCM_equal_intern(f, x)) {
        r.reset(MMMcopy(MCAC_one));
    } else {
        switch (MTR_category(f)) {
        case CAT_BIG_INT:
        case DOM_FLOAT:
        case DOM_INT:
        case DOM_RAT:
        case DOM_COMPLEX:
        case DOM_INTERVAL:
        case DOM_IDENT:
        case DOM_FUNC_ENV:
            r.reset(zero());
            break;
        case DOM_POLY:
            r.reset(ZELV_lang_services.diff_poly(f, x, env, table));
            break;
        case DOM_RPOLY:
            r.reset(ZELV_lang_services.diff_rpoly(f, x, env, table));
            break;
        case CAT_DOM_ELEMENT: {
            MNST_ref seq(MTR_new_cat_expr(ID__exprseq, 2, f, x));
            int32_t kinds = 0;
            // The method receives f and x as one sequence; a null answer counts as the derivative
            // 0.
            MMMTheader* a = MEE_domain_ass_callm(0, env, seq, MEV_CTX_ARG, 0, 1, 2, 1, 1, &kinds);
            r.reset(a ? a : zero());
            break;
        }
        case DOM_FAIL:
            MEV_set_error(kErrArgFailed, " in 'diff' ");
        case DOM_EXPR:
            r.reset(diff_expr(f, x, env, table));
            break;
        default:
            // Any other kind of value is a constant as long as x does not occur in it; if x does
            // occur, there is no rule and the call ends with an error.
            if (occurs(f, x)) MEV_set_error(kErrIllegalArg, fn);
            r.reset(zero());
            break;
        }
    }
    MMMTheader* old = nullptr;
    // The table is searched again because the rules above work on the same table and may have
    // entered f meanwhile. Such an entry stays, and only the reference gained by the search is
    // released.
    if (MAM_in(*table, f, &old)) MMMfree(old);
    else MAM_cond_insert(table, f, r);
    return r.release();
}

namespace {

MMMTheader* diff_power(MMMTheader* f, MMMTheader* x, MMMTheader* env, MMMTheader** table) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MDF_eval_diff);
    if (MMMcounter(f) != 3) MEV_set_error(kErrIllegalArg, fn);
    MMMTheader* b = MTR_son(f, 1);
    MMMTheader* e = MTR_son(f, 2);
    const int16_t ce = MTR_category(e);
    // Relies on the order of the category numbers. A numeric exponent takes the short rule, which
    // needs no logarithm: for x^3 the new exponent is 2, the inner derivative 1, and the product
    // of x^2, 1 and 3 is 3*x^2.
    if (ce >= CAT_BIG_INT && ce <= DOM_RAT) {
        MNST_ref e1(MCA_calc_gen(e, MCAC_one, nullptr, MCA_OP_SUB));
        MNST_ref pc(MTR_new_cat_expr(ID__power, 2, b, e1.get()));
        MNST_ref p(eval_built(pc));
        MNST_ref db(MDF_diff(b, x, env, table));
        return eval_call(ID__mult, {p.get(), db.get(), e});
    }
    // Answers before the general rule would build the logarithm of 0.
    if (is_int_zero(b)) return zero();
    MTR_load_func_env(ID_ln);
    // The general rule is b^e*ln(b)*e' + e*b^(e-1)*b'. For x^x both inner derivatives are 1, which
    // gives x^x*ln(x) + x*x^(x-1).
    MNST_ref lnb(MTR_new_cat_expr(ID_ln, 1, b));
    MNST_ref de(MDF_diff(e, x, env, table));
    MNST_ref t1(eval_call(ID__mult, {f, lnb.get(), de.get()}));
    MNST_ref em1(eval_call(ID__plus, {e, MCAC_one_}));
    MNST_ref p(eval_call(ID__power, {b, em1.get()}));
    MNST_ref db(MDF_diff(b, x, env, table));
    MNST_ref t2(eval_call(ID__mult, {e, p.get(), db.get()}));
    return eval_call(ID__plus, {t1.get(), t2.get()});
}

MMMTheader* diff_expr(MMMTheader* f, MMMTheader* x, MMMTheader* env, MMMTheader** table) {
    MMMTheader* op = MTR_son(f, 0);
    const size_t n = MMMcounter(f);
    if (op == ID__plus) {
        cells d;
        for (size_t i = 1; i < n; ++i) d.v.push_back(MDF_diff(MTR_son(f, i), x, env, table));
        return eval_call(ID__plus, d.v);
    }
    if (op == ID__mult) return MDF_productrule(f, x, env, table);
    if (op == ID__power) return diff_power(f, x, env, table);
    if (op == ID_diff) {
        // Derives the expression under the diff only to see whether x matters. If the result is 0,
        // so is the whole derivative; otherwise the result is dropped and x joins the variables of
        // the existing call.
        MNST_ref dg(n > 1 ? MDF_diff(MTR_son(f, 1), x, env, table) : zero());
        if (is_int_zero(dg)) return dg.release();
        return MDF_new_diff_call(f, x);
    }
    MNST_ref fenv(MTR_category(op) == DOM_IDENT ? MID_read_ident_val(op)
                                                : MEV_eval(op, MEV_CTX_ARG, 0));
    // The function's own "diff" slot goes before the general rules; a null answer leads on to
    // them.
    if (MMMTheader* r = call_diff_slot(fenv, f, x)) return r;
    // Three sons mean D(list, g). The form D(g) has two and goes through the chain rule.
    if (is_call_of(op, ID_D) && MMMcounter(op) == 3) return MDF_partial(f, x, env, table);
    return MDF_kettenregel(f, x, env, table);
}

}  // namespace

// Builds one term per factor, in which that factor is replaced by its derivative. For x*y derived
// by x the terms are 1*y and x*0; a zero factor is not skipped but left to the evaluation of the
// product.
MMMTheader* MDF_productrule(MMMTheader* f, MMMTheader* x, MMMTheader* env, MMMTheader** table) {
    cells terms;
    for (size_t i = 1; i < MMMcounter(f); ++i) {
        MNST_ref d(MDF_diff(MTR_son(f, i), x, env, table));
        MNST_ref c(replace_operand(f, i, d));
        terms.v.push_back(eval_built(c));
    }
    return eval_call(ID__plus, terms.v);
}

MMMTheader* MDF_partial(MMMTheader* f, MMMTheader* x, MMMTheader* env, MMMTheader** table) {
    MMMTheader* op = MTR_son(f, 0);
    MMMTheader* list = MTR_son(op, 1);
    if (MTR_category(list) != DOM_LIST) MEV_set_error(kErrPlainText, "D: List expected");
    cells terms;
    for (size_t i = 1; i < MMMcounter(f); ++i) {
        MNST_ref d(MDF_diff(MTR_son(f, i), x, env, table));
        if (is_int_zero(d)) continue;
        const size_t k = MMMcounter(list);
        MNST_ref l(MTR_new_cat_stat_list(k + 1));
        for (size_t j = 0; j < k; ++j) *MMMgetPtrAdr(l, j) = MMMcopy(MTR_son(list, j));
        *MMMgetPtrAdr(l, k) = MCA_new_int(static_cast<int32_t>(i));
        // Sorting the indices gives mixed derivatives one form, whichever variable came first. For
        // D([2], g)(x^2, y) derived by x, operand 1 has the derivative 2*x, the list [2, 1]
        // becomes [1, 2], and the term is D([1, 2], g)(x^2, y)*2*x; operand 2 adds nothing.
        MSY_sort(l.addr(), 0, static_cast<long>(k + 1), true, MSY_number_less, nullptr);
        MSG_sig(l);
        MNST_ref h(replace_operand(op, 1, l));
        MNST_ref c(replace_operand(f, 0, h));
        terms.v.push_back(eval_call(ID__mult, {c.get(), d.get()}));
    }
    return eval_call(ID__plus, terms.v);
}

MMMTheader* MDF_kettenregel(MMMTheader* f, MMMTheader* x, MMMTheader* env, MMMTheader** table) {
    const size_t n = MMMcounter(f) - 1;
    MMMTheader* g = MTR_son(f, 0);
    if (n == 0) return zero();
    if (n == 1) {
        MMMTheader* a = MTR_son(f, 1);
        MNST_ref d(MDF_diff(a, x, env, table));
        if (is_int_zero(d)) return d.release();
        // With a bare variable as argument the derivative stays symbolic: g(x) gives diff(g(x),
        // x), whereas g(x^2) gives D(g)(x^2)*2*x.
        if (MDF_IsIdentOrIndex(a)) return MDF_new_diff_call(f, x);
        MNST_ref dg(MTR_new_cat_expr(ID_D, 1, g));
        MNST_ref c(d_application(dg, f));
        return eval_call(ID__mult, {c.get(), d.get()});
    }
    cells d;
    bool all_zero = true;
    bool all_simple = true;
    for (size_t i = 1; i <= n; ++i) {
        d.v.push_back(MDF_diff(MTR_son(f, i), x, env, table));
        if (!is_int_zero(d.v.back())) all_zero = false;
        if (!MDF_IsIdentOrIndex(MTR_son(f, i)) && MTR_category(MTR_son(f, i)) != DOM_INT)
            all_simple = false;
    }
    if (all_zero) return zero();
    // With several arguments, integers count as simple too, so g(x, 1) stays diff(g(x, 1), x). One
    // compound argument is enough for the sum below: g(x, x^2) gives D([1], g)(x, x^2)*1 + D([2],
    // g)(x, x^2)*2*x.
    if (all_simple) return MDF_new_diff_call(f, x);
    cells terms;
    for (size_t i = 1; i <= n; ++i) {
        // The derivative of argument i sits at i - 1, as the vector has no place for the operator.
        if (is_int_zero(d.v[i - 1])) continue;
        MNST_ref index(MCA_new_int(static_cast<int32_t>(i)));
        MNST_ref l(MTR_new_cat_stat_list(1));
        *MMMgetPtrAdr(l, 0) = index.release();
        MSG_sig(l);
        MNST_ref h(MTR_new_cat_expr(ID_D, 2, l.get(), g));
        MNST_ref c(d_application(h, f));
        terms.v.push_back(eval_call(ID__mult, {c.get(), d.v[i - 1]}));
    }
    return eval_call(ID__plus, terms.v);
}

MMMTheader* MDF_new_diff_call(MMMTheader* f, MMMTheader* x) {
    // Adds x to an existing diff call instead of nesting a second one, and keeps the variables in
    // the order of MCM_compare_intern, so that deriving by x then y gives the same call as y then
    // x. If that order is x, y, z, adding y to diff(g, x, z) stops at son 3 and gives diff(g, x,
    // y, z).
    if (is_call_of(f, ID_diff) && MMMcounter(f) >= 2) {
        const size_t n = MMMcounter(f);
        size_t at = 2;
        while (at < n && MCM_compare_intern(MTR_son(f, at), x) <= 0) ++at;
        MNST_ref c(MTR_new_cat_expr_empty(ID_diff, n));
        for (size_t i = 1, j = 1; i < n; ++i, ++j) {
            if (i == at) *MMMgetPtrAdr(c, j++) = MMMcopy(x);
            *MMMgetPtrAdr(c, j) = MMMcopy(MTR_son(f, i));
        }
        // The loop inserts x only in front of an existing variable; when x sorts behind the last
        // one, at equals n and x fills the remaining place.
        if (at == n) *MMMgetPtrAdr(c, n) = MMMcopy(x);
        MSG_sig(c);
        return c.release();
    }
    MNST_ref name(MTR_new_cat_string("diff"));
    // For any other f the operator is the "diff" slot of MSYV_STDLIB_IDENT rather than ID_diff,
    // and the new call is evaluated with its operands only flattened; the extended call above is
    // returned without evaluation.
    MNST_ref s(MTR_new_cat_expr(ID_slot, 2, MSYV_STDLIB_IDENT, name.get()));
    MNST_ref c(MTR_new_cat_expr(s.get(), 2, f, x));
    return MEV_eval_expr(c, MEV_CTX_ARG, MEV_FLAG_FLAT_ONLY);
}
