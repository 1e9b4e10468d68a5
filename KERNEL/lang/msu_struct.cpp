// Structural queries: has, stdlib::hasfloat, contains, indets, genident.
#include "lang/msu_struct.h"

#include <cstdio>

#include "lang/msr_string.h"
#include "lang/msu_operands.h"
#include "base/mbs_idents.h"
#include "store/mtr_code.h"
#include "lang/mee_domain.h"
#include "base/mev_error.h"
#include "base/zel_hooks.h"
#include "lang/mev_eval.h"
#include "lang/mev_header.h"
#include "lang/mgs_sign.h"
#include "lang/mid_ident.h"
#include "store/mam_assoc.h"
#include "store/mar_array.h"
#include "store/mcm_compare.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "lang/mev_frame.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

namespace {
// The result kinds the built-ins below hand to their frames: has and hasfloat use the boolean one,
// indets the set one and genident the identifier one. They have to agree with what each built-in
// returns at its end.
constexpr int32_t kColBool = MEV_COL_CAT + DOM_BOOL;
constexpr int32_t kColSet = MEV_COL_CAT + DOM_SET;
constexpr int32_t kColIdent = MEV_COL_CAT + DOM_IDENT;

// The executable object's son holding genident's default prefix, and the
// prefix used when there is none.
constexpr size_t kExecPrefix = 4;
const char* const kDefaultPrefix = "X";

// Domain methods are found by their slot name; base domains are skipped.
constexpr int32_t kModeMethod = MEE_MODE_NAME | MEE_MODE_SKIP_BASE;

// Son 0 of a call is its operator, so the arguments are sons 1 to n. The test for an empty object
// keeps the unsigned subtraction from wrapping round to a huge count.
size_t arg_count(MMMTheader* call) { return MMMcounter(call) > 0 ? MMMcounter(call) - 1 : 0; }

// Takes a new reference to one of the two shared constants, so the caller owns its result like
// that of any other constructor here.
MMMTheader* truth(bool b) { return MMMcopy(b ? ZELV_CAT_BOOL_TRUE : ZELV_CAT_BOOL_FALSE); }

// Stands in until an interval module installs its own test. It has no return statement and so
// relies on the service call not coming back.
bool no_interval_in(MMMTheader*, MMMTheader*) { ZEL_missing_service("MSYV_interval_in"); }

// Operand i of x by the operand view (numbers' parts, polynomials' parts).
MMMTheader* operand_of(MMMTheader* x, int32_t i) {
    // The position object has to outlive the call below, so it is held in a reference of its own.
    // The operand comes back as a new reference, which is why the callers wrap it in an MNST_ref.
    MNST_ref p(ZELV_services.new_int(i));
    return MSU_eval_op_intern(x, p, MEV_CTX_ARG, 0, nullptr);
}

// The category is tested first because int_value is meant for a DOM_INT. A float or a big integer
// therefore never matches, even if it is numerically equal to v.
bool is_int_value(MMMTheader* x, int32_t v) {
    return MTR_category(x) == DOM_INT && ZELV_services.int_value(x) == v;
}

// The entries of a set (keys) or a table (index = value) one by one.
template <class Fn>
bool any_entry(MMMTheader* x, bool equations, Fn&& fn) {
    // Sets and tables both keep their entries in an association table at son 0. A null son means
    // that there are no entries, and the answer is false without fn being called.
    MMMTheader* t = MMMcounter(x) > 0 ? MTR_son(x, 0) : nullptr;
    if (!t) return false;
    for (MAMT_iterator it(t); !it.at_end(); it.next()) {
        // The walk stops at the first entry for which fn gives true. A caller that must see each
        // entry, such as the collecting mode of indets, has fn return false throughout.
        if (!equations) {
            if (fn(it.key())) return true;
            continue;
        }
        // The equation is built for this one step and released after it, so fn must not keep the
        // pointer without taking a reference.
        MNST_ref eq(MTR_new_cat_expr(ID__equal, 2, it.key(), it.value()));
        if (fn(eq.get())) return true;
    }
    return false;
}

// The entries of an array in storage order.
template <class Fn>
bool any_array_entry(MMMTheader* x, Fn&& fn) {
    // The elements lie in a sequence of their own below the array header. An array without that
    // son counts as empty, and null places in the sequence are passed over.
    MMMTheader* l = MMMcounter(x) > MAR_ELEMENTS ? MTR_son(x, MAR_ELEMENTS) : nullptr;
    if (!l) return false;
    for (size_t i = 0; i < MMMcounter(l); ++i)
        if (MTR_son(l, i) && fn(MTR_son(l, i))) return true;
    return false;
}

// ---------------------------------------------------------------------------
// has
// ---------------------------------------------------------------------------
bool has_complex(MMMTheader* x, _MSYT_has_args* a) {
    // The parts are numbers without a null operand 0 in play: operand 1 is the real part and
    // operand 2 the imaginary part. Each is searched on its own, so 2 is found in 2 + 3*I.
    MNST_ref re(operand_of(x, 1));
    MNST_ref im(operand_of(x, 2));
    if (MSY_has(re, a) || MSY_has(im, a)) return true;
    MMMTheader* s = a->search;
    if (MTR_category(s) != DOM_COMPLEX) return false;
    MNST_ref sre(operand_of(s, 1));
    // From here the search object is itself complex but not equal to x as a whole. Only a purely
    // imaginary one can still be a part of x; with a real part other than the integer 0 the answer
    // is false.
    if (!is_int_value(sre, 0)) return false;
    MNST_ref sim(operand_of(s, 2));
    if (is_int_value(sim, 1)) return !is_int_value(im, 0);
    return MCM_equal_intern(sim, im);
}

// A domain element: its domain's "has" method decides.
bool has_element(MMMTheader* x, _MSYT_has_args* a) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_has);
    // The method gets a fresh call with the single object now sought, not the user's call. For
    // has(e, {a, b}) it is thus asked separately for a and for b, until one answer is TRUE.
    MNST_ref c(MTR_new_cat_expr(ID_has, 2, x, a->search));
    MNST_ref name(MTR_new_cat_string("has"));
    int32_t kinds = 0;
    MNST_ref r(
        MEE_domain_ass_callm(kModeMethod, name, c, a->context, a->flags, 1, 2, 1, 1, &kinds));
    // Without an answer from a method the element counts as opaque: its operands are not searched.
    // Only equality with the whole element, tested earlier in MSY_has, could have found something.
    if (!r) return false;
    if (MCM_equal_intern(r, ZELV_CAT_BOOL_TRUE)) return true;
    if (MCM_equal_intern(r, ZELV_CAT_BOOL_FALSE)) return false;
    // The method must answer with TRUE or FALSE; anything else raises an error. As the function
    // ends here without a value, the error call must not return.
    MEV_set_error(kErrNotBool, fn);
}

// ---------------------------------------------------------------------------
// indets
// ---------------------------------------------------------------------------
bool is_call_of(MMMTheader* x, MMMTheader* op) {
    // Operators are compared by pointer, not by structure. This works for the shared identifiers
    // such as ID__plus; an operator that is merely equal to one of them does not count.
    return MTR_category(x) == DOM_EXPR && MMMcounter(x) > 0 && MTR_son(x, 0) == op;
}

// Entries are keys without a value, which is the form a set uses. An indeterminate met several
// times ends up as one entry.
void insert_indet(MMMTheader** set, MMMTheader* x) { MAM_insert(set, x, nullptr); }

// A domain element: its domain's "indets" method, else its operands.
bool indets_element(MMMTheader* x, MMMTheader** set, int32_t kind, bool collect, MMMTheader* call) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_indets);
    MNST_ref c;
    if (call && MTR_category(call) == DOM_EXPR && MMMcounter(call) > 1) {
        // The user's call is reused so that a second argument such as PolyExpr reaches the method
        // as well. The copy is made private before argument 1 is replaced, since the original is
        // still in use by the callers, and the signature is renewed after the change.
        c.reset(MMMcopy(call));
        MMMchange(c.addr());
        MMMreplace(MMMgetPtrAdr(c, 1), x);
        MSG_sig(c);
    } else {
        c.reset(MTR_new_cat_expr(ID_indets, 1, x));
    }
    MNST_ref name(MTR_new_cat_string("indets"));
    int32_t kinds = 0;
    MNST_ref r(MEE_domain_ass_callm(kModeMethod, name, c, MEV_CTX_ARG, 0, 1,
                                    static_cast<int32_t>(arg_count(c)), 1, 1, &kinds));
    if (!r) {
        bool found = false;
        // Son 0 is left out and the remaining sons are walked with the same call passed on, so
        // elements nested deeper also see the user's option.
        for (size_t i = 1; i < MMMcounter(x); ++i) {
            if (!MTR_son(x, i)) continue;
            if (MSY_indets(MTR_son(x, i), set, kind, collect, call)) {
                found = true;
                if (!collect) break;
            }
        }
        return found;
    }
    // A method that exists must answer with a set. Its entries are taken over as they are, without
    // being walked for indeterminates again; an empty set means that none was found.
    if (MTR_category(r) != DOM_SET) MEV_set_error(kErrIllegalIndet, fn);
    bool found = false;
    any_entry(r, false, [&](MMMTheader* e) {
        found = true;
        if (collect) insert_indet(set, e);
        return !collect;
    });
    return found;
}

// Kinds 1 and 2: sums, products and integer powers are walked; any other
// expression over an indeterminate is an indeterminate itself.
bool indets_rational(MMMTheader* x, MMMTheader** set, int32_t kind, bool collect,
                     MMMTheader* call) {
    // Sums and products are always opened. Powers need the closer look below, and only those with
    // exactly a base and an exponent qualify.
    bool walk = is_call_of(x, ID__plus) || is_call_of(x, ID__mult);
    if (!walk && is_call_of(x, ID__power) && MMMcounter(x) == 3) {
        MMMTheader* e = MTR_son(x, 2);
        // Under PolyExpr only exponents from 0 upwards are opened, under RatExpr negative ones
        // too. So x^(-1) yields x for RatExpr, but for PolyExpr the whole power x^(-1) becomes the
        // indeterminate. A symbolic exponent leaves the power closed in both cases.
        if (MTR_category(e) == DOM_INT)
            walk = kind != MSY_INDETS_POLYEXPR || ZELV_services.int_value(e) >= 0;
        else if (MTR_category(e) == CAT_BIG_INT)
            walk = kind != MSY_INDETS_POLYEXPR || !MGS_is_neg(e, true);
    }
    if (walk) {
        bool found = false;
        for (size_t i = 1; i < MMMcounter(x); ++i) {
            if (MTR_son(x, i) && MSY_indets(MTR_son(x, i), set, kind, collect, call)) {
                found = true;
                if (!collect) break;
            }
        }
        return found;
    }
    // The operands are only asked whether they hold an indeterminate, with collect false, so
    // nothing inside is inserted. For sin(x) the set receives sin(x) and not x, while sin(2) gives
    // nothing. One hit is enough, as x is inserted as a whole.
    for (size_t i = 1; i < MMMcounter(x); ++i) {
        if (MTR_son(x, i) && MSY_indets(MTR_son(x, i), set, kind, false, call)) {
            if (collect) insert_indet(set, x);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// contains
// ---------------------------------------------------------------------------
MMMTheader* contains_list(MMMTheader* args) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_contains);
    const size_t n = arg_count(args);
    // The caller has made sure of at least two arguments; the optional third is the position at
    // which the search starts.
    if (n > 3) MEV_set_error(kErrArgCount, fn);
    MMMTheader* l = MTR_son(args, 1);
    MMMTheader* x = MTR_son(args, 2);
    int32_t from = 1;
    if (n == 3) {
        MMMTheader* i = MTR_son(args, 3);
        if (MTR_category(i) != DOM_INT) MEV_set_error(kErrIllegalArg, fn);
        from = ZELV_services.int_value(i);
    }
    // Positions count from 1, sons from 0. In [a, b, a] a search for a from position 2 compares
    // sons 1 and 2 and gives 3.
    const size_t len = MMMcounter(l);
    // A start outside the list is no error but gives 0, the same answer as for an object not
    // found. The empty list ends here too, as the default start 1 exceeds its length 0.
    if (from < 1 || static_cast<size_t>(from) > len) return ZELV_services.new_int(0);
    for (size_t k = static_cast<size_t>(from); k <= len; ++k)
        if (MCM_equal_intern(MTR_son(l, k - 1), x))
            return ZELV_services.new_int(static_cast<int32_t>(k));
    return ZELV_services.new_int(0);
}

// ---------------------------------------------------------------------------
// genident
// ---------------------------------------------------------------------------
// The prefix of a call without argument: a string in the executable
// object's fifth son, else the default.
MMMTheader* default_prefix(MMMTheader* exec) {
    // The count is tested before the son is read, since an executable object need not have that
    // many sons. A son that is no string is ignored rather than reported.
    if (MTR_category(exec) == DOM_EXEC && MMMcounter(exec) > kExecPrefix &&
        MTR_category(MTR_son(exec, kExecPrefix)) == DOM_STRING)
        return MMMcopy(MTR_son(exec, kExecPrefix));
    return MTR_new_cat_string(kDefaultPrefix);
}

}  // namespace

// MSY_has goes through this pointer for intervals, with the sought value first and the interval
// second.
bool (*MSYV_interval_in)(MMMTheader* value, MMMTheader* interval) = no_interval_in;

// True if the search object in a equals the object or occurs somewhere inside it. The search runs
// depth first and ends at the first hit; a null object holds nothing. The fields of a are shared
// by the whole recursion, so search and searchIsFuncEnv must be set together before it starts.
bool MSY_has(MMMTheader* object, _MSYT_has_args* a) {
    // The recursion is as deep as the object is nested, so the stack is checked on each entry.
    MEV_check_stack();
    if (!object) return false;
    if (MCM_equal_intern(object, a->search)) return true;
    switch (MTR_category(object)) {
    case DOM_COMPLEX:
        return has_complex(object, a);
    case DOM_INTERVAL:
        return MSYV_interval_in(a->search, object);
    case DOM_SET:
        return any_entry(object, false, [&](MMMTheader* e) { return MSY_has(e, a); });
    case DOM_TABLE:
        // An entry is searched as an equation, so the index, the value and the complete equation
        // index = value can each be the object found.
        return any_entry(object, true, [&](MMMTheader* e) { return MSY_has(e, a); });
    case DOM_LIST:
        for (size_t i = 0; i < MMMcounter(object); ++i)
            if (MSY_has(MTR_son(object, i), a)) return true;
        return false;
    case DOM_ARRAY:
        return any_array_entry(object, [&](MMMTheader* e) { return MSY_has(e, a); });
    case DOM_EXPR: {
        if (MMMcounter(object) == 0) return false;
        // The operator of an expression is often an identifier whose value is the function
        // environment, so a plain comparison would miss it. It is evaluated and compared as a
        // whole; unlike in the other branch, its inside is not searched.
        if (a->searchIsFuncEnv) {
            MNST_ref op(MEV_eval(MTR_son(object, 0), MEV_CTX_ARG, 0));
            if (op && MCM_equal_intern(op, a->search)) return true;
        } else if (MSY_has(MTR_son(object, 0), a)) {
            return true;
        }
        for (size_t i = 1; i < MMMcounter(object); ++i)
            if (MSY_has(MTR_son(object, i), a)) return true;
        return false;
    }
    case DOM_POLY:
    case DOM_RPOLY: {
        // Indeterminates and coefficient ring are searched first. Operand 1, the polynomial as an
        // expression, is only asked for when neither contains the object.
        MNST_ref indets(operand_of(object, 2));
        if (MSY_has(indets, a)) return true;
        MNST_ref ring(operand_of(object, 3));
        if (MSY_has(ring, a)) return true;
        MNST_ref expr(operand_of(object, 1));
        return MSY_has(expr, a);
    }
    case CAT_DOM_ELEMENT:
        return has_element(object, a);
    default:
        return false;
    }
}

// Looks for a DOM_FLOAT anywhere in the object, ending at the first one. Domain elements are
// searched through their sons here; no method of the domain is asked, unlike in MSY_has and
// MSY_indets.
bool MSY_hasfloat(MMMTheader* object) {
    MEV_check_stack();
    switch (MTR_category(object)) {
    case DOM_FLOAT:
        return true;
    case DOM_COMPLEX: {
        MNST_ref re(operand_of(object, 1));
        MNST_ref im(operand_of(object, 2));
        return MTR_category(re) == DOM_FLOAT || MTR_category(im) == DOM_FLOAT;
    }
    case DOM_SET:
        return any_entry(object, false, [](MMMTheader* e) { return MSY_hasfloat(e); });
    case DOM_LIST:
        // The index runs from the length down to 1 and is reduced by one at the access, as an
        // unsigned counter could not pass below 0 to end the loop.
        for (size_t i = MMMcounter(object); i > 0; --i)
            if (MSY_hasfloat(MTR_son(object, i - 1))) return true;
        return false;
    case DOM_ARRAY:
        return any_array_entry(object, [](MMMTheader* e) { return MSY_hasfloat(e); });
    case DOM_TABLE: {
        // Index and value are tested directly, which saves building an equation for each entry.
        MMMTheader* t = MMMcounter(object) > 0 ? MTR_son(object, 0) : nullptr;
        if (!t) return false;
        for (MAMT_iterator it(t); !it.at_end(); it.next())
            if (MSY_hasfloat(it.key()) || MSY_hasfloat(it.value())) return true;
        return false;
    }
    case DOM_EXPR:
    case CAT_DOM_ELEMENT:
        // Stopping at i > 1 leaves out son 0, which for an expression is the operator.
        for (size_t i = MMMcounter(object); i > 1; --i)
            if (MSY_hasfloat(MTR_son(object, i - 1))) return true;
        return false;
    case DOM_POLY:
    case DOM_RPOLY: {
        MNST_ref expr(operand_of(object, 1));
        return MSY_hasfloat(expr);
    }
    default:
        return false;
    }
}

// Works in two modes. With collect true the whole object is walked and the indeterminates go into
// set; with collect false set is left alone and the walk ends at the first hit. The result tells
// in both modes whether one was found. The argument call is only passed along for the methods of
// domain elements and may be null.
bool MSY_indets(MMMTheader* object, MMMTheader** set, int32_t kind, bool collect,
                MMMTheader* call) {
    MEV_check_stack();
    switch (MTR_category(object)) {
    case DOM_IDENT:
        if (collect) insert_indet(set, object);
        return true;
    case DOM_SET: {
        bool found = false;
        // The result of any_entry is not used: in collecting mode the function given to it returns
        // false to keep the walk going, so the hits are recorded in found instead.
        any_entry(object, false, [&](MMMTheader* e) {
            const bool f = MSY_indets(e, set, kind, collect, call);
            found = found || f;
            return f && !collect;
        });
        return found;
    }
    case DOM_TABLE: {
        MMMTheader* t = MMMcounter(object) > 0 ? MTR_son(object, 0) : nullptr;
        bool found = false;
        if (t)
            for (MAMT_iterator it(t); !it.at_end(); it.next()) {
                // Only the values of a table count; indeterminates that occur just in an index are
                // not reported.
                if (!MSY_indets(it.value(), set, kind, collect, call)) continue;
                found = true;
                if (!collect) break;
            }
        return found;
    }
    case DOM_LIST: {
        bool found = false;
        for (size_t i = 0; i < MMMcounter(object); ++i) {
            if (!MSY_indets(MTR_son(object, i), set, kind, collect, call)) continue;
            found = true;
            if (!collect) break;
        }
        return found;
    }
    case DOM_ARRAY: {
        bool found = false;
        any_array_entry(object, [&](MMMTheader* e) {
            const bool f = MSY_indets(e, set, kind, collect, call);
            found = found || f;
            return f && !collect;
        });
        return found;
    }
    case DOM_EXPR: {
        if (kind == MSY_INDETS_POLYEXPR || kind == MSY_INDETS_RATEXPR)
            return indets_rational(object, set, kind, collect, call);
        bool found = false;
        // Only the kind All looks at the operator too. For f(x) with an identifier f, the default
        // gives {x} and All gives {f, x}.
        for (size_t i = kind == MSY_INDETS_ALL ? 0 : 1; i < MMMcounter(object); ++i) {
            if (!MTR_son(object, i) || !MSY_indets(MTR_son(object, i), set, kind, collect, call))
                continue;
            found = true;
            if (!collect) break;
        }
        return found;
    }
    case CAT_DOM_ELEMENT:
        return indets_element(object, set, kind, collect, call);
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Built-ins
// ---------------------------------------------------------------------------
MMMTheader* MSY_eval_has(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_has);
    MEVT_call args(call, context, flags, function, MEVT_frame().of_kind(kColBool));
    // The prologue may already have settled the call, and its answer is then handed on. Otherwise
    // args holds the arguments to work with, so from here on they are read from args and not from
    // call.
    if (args.answered()) return args.release();
    if (arg_count(args) != 2) MEV_set_error(kErrArgCount, fn);
    MMMTheader* x = MTR_son(args, 1);
    MMMTheader* y = MTR_son(args, 2);
    _MSYT_has_args st;
    st.call = args;
    st.context = context;
    st.flags = flags;
    st.function = function;
    // Sets both search fields for each object sought, as the list or set in argument 2 may mix
    // function environments with other objects.
    const auto search = [&](MMMTheader* s) {
        st.search = s;
        st.searchIsFuncEnv = MTR_category(s) == DOM_FUNC_ENV;
        return MSY_has(x, &st);
    };
    bool found = false;
    // A set or list as second argument means any of its entries, so has(x, {}) and has(x, []) are
    // FALSE. To look for a set itself it has to be wrapped, as in has(x, [{a}]).
    if (MTR_category(y) == DOM_SET) {
        found = any_entry(y, false, search);
    } else if (MTR_category(y) == DOM_LIST) {
        for (size_t i = 0; i < MMMcounter(y) && !found; ++i) found = search(MTR_son(y, i));
    } else {
        found = search(y);
    }
    return truth(found);
}

MMMTheader* MSY_eval_hasfloat(MMMTheader* call, int32_t context, int32_t flags,
                              MMMTheader* function) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_hasfloat);
    MEVT_call args(call, context, flags, function, MEVT_frame().of_kind(kColBool));
    if (args.answered()) return args.release();
    if (arg_count(args) != 1) MEV_set_error(kErrArgCount, fn);
    return truth(MSY_hasfloat(MTR_son(args, 1)));
}

MMMTheader* MSY_eval_contains(MMMTheader* call, int32_t context, int32_t flags,
                              MMMTheader* function) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_contains);
    // The count is tested before the frame is set up, and once more on args below, since it is
    // args whose sons are read.
    if (arg_count(call) < 2) MEV_set_error(kErrArgCount, fn);
    MEVT_call args(call, context, flags, function, MEVT_frame().overloading(1, 1));
    if (args.answered()) return args.release();
    const size_t n = arg_count(args);
    if (n < 2) MEV_set_error(kErrArgCount, fn);
    MMMTheader* c = MTR_son(args, 1);
    switch (MTR_category(c)) {
    case DOM_SET: {
        if (n != 2) MEV_set_error(kErrArgCount, fn);
        MMMTheader* v = nullptr;
        // MAM_in also hands out the stored value, which is not needed here; it is released before
        // the answer is built.
        const bool in = MAM_in(MMMcounter(c) > 0 ? MTR_son(c, 0) : nullptr, MTR_son(args, 2), &v);
        MMMfree(v);
        return truth(in);
    }
    case DOM_LIST:
        // A list answers with a position, or 0 if there is no match, whereas the other containers
        // answer with TRUE or FALSE.
        return contains_list(args);
    case DOM_ARRAY: {
        MNST_ref e(MAR_eval_index(c, args));
        // An index counts as present only if reading it gives a real entry: no result, a DOM_NIL
        // and an answer equal to the call itself all mean FALSE.
        const bool found = e && MTR_category(e) != DOM_NIL && !MCM_equal_intern(e, args);
        return truth(found);
    }
    case DOM_TABLE: {
        MMMTheader* v = nullptr;
        const bool in = MTA_read_table(c, args, 2, &v);
        MMMfree(v);
        return truth(in);
    }
    case DOM_DOMAIN: {
        MNST_ref name;
        if (n == 2) {
            name.reset(MMMcopy(MTR_son(args, 2)));
        } else {
            // The arguments after the domain, as one sequence.
            MNST_ref seq(MTR_new_cat_expr(n - 1));
            // For contains(d, a, b) n is 3: the sequence gets two operands, with a moving from son
            // 2 to son 1 and b from son 3 to son 2. The signature is computed once all sons are in
            // place.
            MMMset(MMMgetPtrAdr(seq, 0), ID__exprseq);
            for (size_t i = 2; i <= n; ++i) MMMset(MMMgetPtrAdr(seq, i - 1), MTR_son(args, i));
            MSG_sig(seq);
            name.reset(seq.release());
        }
        MNST_ref slot(MEE_domain_in(c, name));
        // A lookup without success is recognised by DOM_FAIL, so a slot whose value is FAIL is
        // reported as missing too.
        return truth(MTR_category(slot) != DOM_FAIL);
    }
    default:
        MEV_set_error(kErrIllegalArg, fn);
    }
}

MMMTheader* MSY_eval_indets(MMMTheader* call, int32_t context, int32_t flags,
                            MMMTheader* function) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_indets);
    MMMTheader* a = nullptr;
    // When the prologue gives true, a is the finished answer; otherwise it is the argument call,
    // owned by args from the next step on.
    if (MEV_prologue(call, context, flags, function, &a,
                     MEVT_frame().of_kind(kColSet).overloading(1, 1, MEV_OVL_NO_ERROR)))
        return a;
    MNST_ref args(a);
    const size_t n = arg_count(args);
    if (n < 1 || n > 2) MEV_set_error(kErrArgCount, fn);
    int32_t kind = MSY_INDETS_DEFAULT;
    // The option must be one of three identifiers, compared by name; any other object or name is
    // an illegal argument.
    if (n == 2) {
        MMMTheader* o = MTR_son(args, 2);
        if (MTR_category(o) != DOM_IDENT) MEV_set_error(kErrIllegalArg, fn);
        if (MCM_compare_MMMstring_ident(MSYV_STR_PolyExpr, o)) kind = MSY_INDETS_POLYEXPR;
        else if (MCM_compare_MMMstring_ident(MSYV_STR_RatExpr, o)) kind = MSY_INDETS_RATEXPR;
        else if (MCM_compare_MMMstring_ident(MSYV_STR_All, o)) kind = MSY_INDETS_ALL;
        else MEV_set_error(kErrIllegalArg, fn);
    }
    // The walk fills a bare association table, which then becomes son 0 of the new set. The
    // signature is computed last because it has to cover that son.
    MNST_ref table(MAM_create(0));
    MSY_indets(MTR_son(args, 1), table.addr(), kind, true, args);
    MNST_ref set(MTR_new_cat_set_finite());
    *MMMgetPtrAdr(set, 0) = table.release();
    MSG_sig(set);
    return set.release();
}

MMMTheader* MSY_eval_genident(MMMTheader* call, int32_t context, int32_t flags,
                              MMMTheader* function) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_genident);
    MEVT_call args(call, context, flags, function, MEVT_frame().of_kind(kColIdent));
    if (args.answered()) return args.release();
    const size_t n = arg_count(args);
    if (n > 1) MEV_set_error(kErrArgCount, fn);
    MNST_ref prefix(n == 1 ? MMMcopy(MTR_son(args, 1)) : default_prefix(function));
    if (MTR_category(prefix) != DOM_STRING) MEV_set_error(kErrIllegalArg, fn);
    int64_t number = 1;
    MMMTheader* stored = nullptr;
    // Each prefix has a counter of its own, holding the next number to try. A prefix not used
    // before starts at 1.
    if (MAM_in(MSYV_ASS_MEM_GENIDENT, prefix, &stored)) {
        if (MTR_category(stored) == DOM_INT) number = ZELV_services.int_value(stored);
        MMMfree(stored);
    }
    // The text is borrowed from prefix, which therefore has to stay alive until the loop has
    // ended.
    MMMTheader* body = MTR_son(prefix, 0);
    MNST_ref name;
    // The counter is only a starting point; the test for an existing identifier decides. If X1 and
    // X2 exist already, the first call gives X3 and stores 4. The test also catches clashes
    // between prefixes: "X" with 11 and "X1" with 1 both give X11.
    for (;; ++number) {
        // The bound leaves room for number + 1, which is stored below as a 32-bit integer.
        if (number > INT32_MAX - 1) MEV_set_error(kErrIllegalArg, fn);
        char digits[24];
        std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(number));
        name.reset(MSR_concat_cstring(body, digits));
        MNST_ref existing(MNS_get_ident(name));
        if (!existing) break;
    }
    MNST_ref next(ZELV_services.new_int(static_cast<int32_t>(number + 1)));
    // The counter is written only after a free name was found, so a call that ends in an error
    // leaves it as it was.
    MAM_insert(&MSYV_ASS_MEM_GENIDENT, prefix, next);
    MNST_ref ident(MTR_new_cat_ident_MMMstring(name));
    MID_insert_new_value(ident, MFRV_CURRENT_FRAME);
    return ident.release();
}
