/*
 * Evaluates index calls, sets, lists, domain elements, "not", domain calls and operator
 * expressions applied to arguments, and gives truth values and float conversions. The built-ins
 * for indexing, "not" and domain calls first run a prologue, which either answers or leaves a
 * treated call that they hold in an MNST_ref while they choose a path by category. Where a kind
 * has no rule of its own, a slot of its domain or an entry of its function environment is asked.
 * Results are new references, while sons read with MTR_son are borrowed. Cells may be shared, so
 * they are made private before a son is replaced, and their signature is renewed afterwards.
 */
#include "lang/mev_index.h"
#include "lang/mee_domain.h"

#include <cstring>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_pari.h"
#include "arith/mca_precision.h"
#include "arith/mca_services.h"
#include "arith/miv_interval.h"
#include "base/mbs_idents.h"
#include "store/mtr_code.h"
#include "lang/msr_string.h"
#include "lang/mee_logic.h"
#include "lang/mev_assign.h"
#include "lang/mev_control.h"
#include "lang/mev_eval.h"
#include "lang/mgs_sign.h"
#include "lang/mid_ident.h"
#include "store/mut_seq.h"
#include "store/mar_array.h"
#include "store/mcm_compare.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/mse_set.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_code.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

namespace {

// Legal-operand columns of the composite values.
constexpr int32_t kColSet = MEV_COL_CAT + DOM_SET;
constexpr int32_t kColList = MEV_COL_CAT + DOM_LIST;
constexpr int32_t kColElement = MEV_COL_CAT + CAT_DOM_ELEMENT;

// Codes of the operator-style printers: an expression printed by them
// reads its operands as a sequence.
constexpr int32_t kOperatorPrinters[] = {1098, 1099, 1100};

// Overload bit of the prologue: dispatch to a domain element's slot.
constexpr int32_t kOverload = 1;

// Stack kept free below the deepest recursion here.

bool ident_named(MMMTheader* x, const char* name) {
    // The category is tested first, so only identifiers are asked for their text.
    return MTR_category(x) == DOM_IDENT && std::strcmp(MNS_ident_text(x), name) == 0;
}

// The operator name of a call whose operator is an identifier, or null.
const char* call_name(MMMTheader* x) {
    // An operator that is a function environment rather than an identifier also gives null, so
    // such a call matches none of the name tests here.
    if (MTR_category(x) != DOM_EXPR || MMMcounter(x) < 1) return nullptr;
    MMMTheader* op = MTR_son(x, 0);
    return MTR_category(op) == DOM_IDENT ? MNS_ident_text(op) : nullptr;
}

bool is_call_of(MMMTheader* x, const char* name) {
    // call_name may give null, which must not reach strcmp.
    const char* n = call_name(x);
    return n && std::strcmp(n, name) == 0;
}

// A shared identifier (new reference): the kernel's global when it is
// there, else the identifier of that name.
MMMTheader* shared_ident(MMMTheader* global, const char* name) {
    return global ? MMMcopy(global) : MTR_new_cat_ident(name);
}

// A slot name (new reference): the evaluator's string when it is there.
MMMTheader* slot_name(MMMTheader* global, const char* text) {
    return global ? MMMcopy(global) : MTR_new_cat_string(text);
}

// *cell made private with son i replaced by value (reference taken over).
void put_son(MMMTheader** cell, size_t i, MMMTheader* value) {
    // The slot address is taken only after MMMchange, which may put another cell into *cell. The
    // signature is not renewed here: callers run MSG_sig once their replacements are done.
    MMMchange(cell);
    MMMTheader** slot = MMMgetPtrAdr(*cell, i);
    MMMfree(*slot);
    *slot = value;
}

// The evaluator may answer null; turning that into the null object lets callers test the category
// without a special case. A non-null r passes through with its reference.
MMMTheader* or_null(MMMTheader* r) { return r ? r : MMMcopy(ZELV_CAT_NULL); }

// Each son of c from first on replaced by image(son), a new reference; the
// signature is renewed when any son changed.
template <class Image>
void map_sons(MNST_ref& c, size_t first, Image image) {
    // Stays false while each image is the very cell it came from; c then remains shared and keeps
    // its signature.
    bool changed = false;
    for (size_t i = first; i < MMMcounter(c); ++i) {
        MMMTheader* son = MTR_son(c, i);
        MMMTheader* r = image(son);
        // Same cell means no change: only the extra reference that image returned has to go.
        if (r == son) {
            MMMfree(r);
            continue;
        }
        put_son(c.addr(), i, r);
        changed = true;
    }
    if (changed) MSG_sig(c.get());
}

// Keeps MEVV_ACT_DEPTH at a new value for a scope.
struct DepthScope {
    int32_t kept;
    // The old depth is kept before the new one is set, and the destructor writes it back at the
    // end of the block, so nested scopes unwind in order.
    explicit DepthScope(int32_t depth) : kept(MEVV_ACT_DEPTH) { MEVV_ACT_DEPTH = depth; }
    ~DepthScope() { MEVV_ACT_DEPTH = kept; }
    // A copy would write the kept depth back a second time, possibly over a newer one.
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;
};

// Big integers have a category of their own and fail this test, so what passes can be read with
// int_of.
bool int_index(MMMTheader* x) { return MTR_category(x) == DOM_INT && MMMcounter(x) > 0; }

// Needs the operator and two integer bounds, as in 2..4; a range with a symbolic bound is not
// accepted.
bool int_range(MMMTheader* x) {
    return is_call_of(x, "_range") && MMMcounter(x) == 3 && int_index(MTR_son(x, 1)) &&
           int_index(MTR_son(x, 2));
}

int32_t int_of(MMMTheader* x) { return ZELV_services.int_value(x); }

// ----- domains ---------------------------------------------------------------
// The base domain of a category (borrowed) or null.
MMMTheader* base_domain(int16_t cat) {
    // No domain while the array is not set up, nor for a code outside it; callers have to handle
    // null.
    if (!MEEV_domain_array || cat < 0 || cat >= MTR_CAT_COUNT) return nullptr;
    // Big and small integers share one domain, that of DOM_INT.
    return MEEV_domain_array[cat == CAT_BIG_INT ? DOM_INT : cat];
}

// ----- intervals ---------------------------------------------------------------
bool is_nan(MMMTheader* x) {
    // A sign of -2 marks NaN; only floats are asked for it.
    return MTR_category(x) == DOM_FLOAT && MCA_get_sign(MCA_cat_image(x)) == -2;
}

// True when both imaginary bounds of every box are zero.
bool interval_is_real(MMMTheader* iv) {
    // In a box, sons 0 and 2 are the real bounds and sons 1 and 3 the imaginary ones.
    for (size_t i = 0; i < MMMcounter(iv); ++i) {
        MMMTheader* box = MTR_son(iv, i);
        if (!box || MMMcounter(box) < 4) return false;
        for (size_t k : {size_t(1), size_t(3)}) {
            MMMTheader* b = MTR_son(box, k);
            // A bound that is no plain real number makes the answer false before its sign is asked
            // for.
            if (!MCA_is_number(b) || MTR_category(b) == DOM_COMPLEX) return false;
            if (MCA_get_sign(MCA_cat_image(b)) != 0) return false;
        }
    }
    // An interval without boxes is not real, which keeps lower_bound and upper_bound from reading
    // a box that is not there.
    return MMMcounter(iv) > 0;
}

// The first box gives the lower bound and the last box the upper one, so the boxes must stand in
// ascending order and there must be at least one.
MMMTheader* lower_bound(MMMTheader* iv) { return MTR_son(MTR_son(iv, 0), 0); }
MMMTheader* upper_bound(MMMTheader* iv) { return MTR_son(MTR_son(iv, MMMcounter(iv) - 1), 2); }

// The bound that stands for an interval in a numeric comparison (a box
// with an imaginary part raises the library's error 282).
MMMTheader* numeric_side(MMMTheader* x, bool upper) {
    if (MTR_category(x) != DOM_INTERVAL) return x;
    // Raised before a bound is picked, because upper_bound and lower_bound look at the real parts
    // only.
    if (!interval_is_real(x)) MEV_set_error(MCA_ERR_COMPLEX_CMP, "");
    return upper ? upper_bound(x) : lower_bound(x);
}

// -1, 0 or 1 for two real numbers; 2 when either is NaN. Complex numbers
// raise the library's error 282.
int compare_numbers(MMMTheader* a, MMMTheader* b) {
    // NaN is sorted out first, since gcmp has only -1, 0 and 1 to answer with.
    if (is_nan(a) || is_nan(b)) return 2;
    MCAT_stack_mark mark;
    return MCAP::gcmp(MCA_cat_to_pari_rd(a), MCA_cat_to_pari_rd(b));
}

bool numeric_or_interval(MMMTheader* x) {
    // The numbers are recognised as a run of category codes from CAT_BIG_INT to 7, so this depends
    // on the order of the codes.
    const int16_t c = MTR_category(x);
    return (c >= CAT_BIG_INT && c <= 7) || c == DOM_INTERVAL;
}

MMMTheader* truth(bool v) { return MMMcopy(v ? ZELV_CAT_BOOL_TRUE : ZELV_CAT_BOOL_FALSE); }

// The truth value of _less(a, b) (leequal false) or _leequal(a, b).
MMMTheader* compare_bool(MMMTheader* call, bool leequal) {
    constexpr const char* leequal_name = MTR_builtin_name(MTR_CODE_MEE_eval_leequal);
    constexpr const char* less_name = MTR_builtin_name(MTR_CODE_MEE_eval_less);
    const char* name = leequal ? leequal_name : less_name;
    // MEV_bool passes the call on without counting, so the two operands are checked here before
    // they are read.
    if (MMMcounter(call) != 3) MEV_set_error(kErrArgCount, name);
    MMMTheader* a = MTR_son(call, 1);
    MMMTheader* b = MTR_son(call, 2);
    if (numeric_or_interval(a) && numeric_or_interval(b)) {
        // The upper end of a meets the lower end of b, so true means that all of a lies below b:
        // for 1...2 < 3, 2 against 3 gives true. For 1...4 < 3, 4 against 3 gives false; this path
        // does not raise an error for overlap.
        const int c = compare_numbers(numeric_side(a, true), numeric_side(b, false));
        // A NaN is neither less nor equal (c is 2).
        if (leequal) return truth(c == -1 || c == 0);
        return truth(c == -1);
    }
    // The domains first.
    MNST_ref slot(leequal ? slot_name(MEVV_DOMAIN_ASS_LEEQUAL, "_leequal")
                          : slot_name(MEVV_DOMAIN_ASS_LESS, "_less"));
    int32_t kinds = 0;
    // Mode 1 says that the name given is the slot name itself. Without the 8 that MEV_float adds,
    // base domains are asked too.
    if (MMMTheader* r = MEE_domain_ass_callm(1, slot, call, MEV_CTX_ARG, 0, 1, 2, 1, 2, &kinds)) {
        // A slot has to decide the question. Its result is freed before the error is raised
        // because nothing else owns it.
        if (MTR_category(r) != DOM_BOOL) {
            MMMfree(r);
            MEV_set_error(kErrNotBool, name);
        }
        return r;
    }
    // Neither numbers nor domains decided, so both sides are enclosed in intervals and the
    // enclosures are compared.
    MNST_ref ia(MIV_convert(a, false));
    MNST_ref ib(MIV_convert(b, false));
    if (MTR_category(ia) != DOM_INTERVAL || MTR_category(ib) != DOM_INTERVAL ||
        !interval_is_real(ia) || !interval_is_real(ib))
        MEV_set_error(kErrNotBool, name);
    // True when a ends before b begins. Ends that just touch settle _leequal but not _less.
    const int up = compare_numbers(upper_bound(ia), lower_bound(ib));
    if (up == -1 || (leequal && up == 0)) return truth(true);
    // False when b ends before a begins: for a in 5...6 and b in 3...4, 4 lies below 5.
    if (compare_numbers(upper_bound(ib), lower_bound(ia)) == -1) return truth(false);
    // Overlapping enclosures such as 1...3 and 2...4 prove neither answer, so an error is raised
    // rather than a guess returned.
    MEV_set_error(kErrNotBool, name);
}

// ----- indexing --------------------------------------------------------------
// The unresolved index call: the object as written when it is an
// identifier, else the evaluated one.
MMMTheader* unresolved(MMMTheader* call, MMMTheader* args) {
    // A call without arguments has no son 1 to read.
    MMMTheader* written = MMMcounter(call) > 1 ? MTR_son(call, 1) : nullptr;
    // Nothing to put back when the object was not written as an identifier or still is that same
    // cell.
    if (MTR_category(written) != DOM_IDENT || MTR_son(args, 1) == written) return MMMcopy(args);
    MNST_ref c(MMMcopy(args));
    // Puts the name back: t[5] without an entry comes out as t[5] and not with the whole table in
    // place of t.
    put_son(c.addr(), 1, MMMcopy(written));
    MSG_sig(c.get());
    return c.release();
}

// The index call with name in place of the indexed object.
MMMTheader* named_call(MMMTheader* args, MMMTheader* name) {
    // args and name stay with the caller; only the copy gets the name.
    MNST_ref c(MMMcopy(args));
    put_son(c.addr(), 1, MMMcopy(name));
    MSG_sig(c.get());
    return c.release();
}

// A found element: as it stands, or evaluated like an identifier's value.
MMMTheader* found_element(MMMTheader* v, int32_t context, int32_t flags, bool evaluate) {
    // MEV_eval_index_val comes this way: the stored element is returned without evaluation.
    if (!evaluate) return MMMcopy(v);
    const int32_t d = MEVV_ACT_DEPTH + 1;
    MEV_check_level(d);
    // Looking up an element uses one evaluation level, as replacing an identifier does. With
    // MEVV_ACT_DEPTH 0 and MEVV_LEVEL 1, d is 1 and the element is not evaluated; with a level of
    // 2 it is.
    if (d < MEVV_LEVEL) {
        DepthScope depth(d);
        return or_null(MEV_eval(v, context, flags));
    }
    // At the level limit a domain element still gets its post-evaluation slot; when that gives
    // null, the element itself is returned.
    if (MTR_category(v) == CAT_DOM_ELEMENT) {
        DepthScope depth(d);
        if (MMMTheader* r = MEE_domain_ass_call1quick(0, MEE_QUICK_POSTEVAL, v, context, flags))
            return r;
    }
    return MMMcopy(v);
}

MMMTheader* index_list(MMMTheader* x, MMMTheader* index) {
    // 64-bit arithmetic, so adding the length to a 32-bit index cannot overflow.
    const int64_t n = static_cast<int64_t>(MMMcounter(x));
    if (int_index(index)) {
        int64_t i = int_of(index);
        // Negative indices count from the end: with n = 3, -1 becomes 3 and picks son 2. Index 0
        // stays 0 and is refused by the next test.
        if (i < 0) i += n + 1;
        if (i < 1 || i > n) MEV_set_error(kErrBadIndex, "list");
        return MMMcopy(MTR_son(x, static_cast<size_t>(i - 1)));
    }
    int64_t a = int_of(MTR_son(index, 1));
    int64_t b = int_of(MTR_son(index, 2));
    // Both ends become son numbers from 0: with n = 5, 2..-1 gives a = 1 and b = 4, four elements.
    a = a >= 0 ? a - 1 : a + n;
    b = b >= 0 ? b - 1 : b + n;
    // Tested before the bounds, so a reversed range is the empty list and no error: 1..0 gives a =
    // 0 and b = -1, and 9..8 of a short list is empty as well.
    if (b < a) {
        MMMTheader* empty = MTR_new_cat_stat_list(0);
        MSG_sig(empty);
        return empty;
    }
    // From here a <= b, so checking the low end of a and the high end of b covers the whole range.
    if (a < 0 || b >= n) MEV_set_error(kErrBadIndex, "list");
    MMMTheader* part = MTR_new_cat_stat_list(static_cast<size_t>(b - a + 1));
    for (int64_t k = a; k <= b; ++k)
        *MMMgetPtrAdr(part, static_cast<size_t>(k - a)) =
            MMMcopy(MTR_son(x, static_cast<size_t>(k)));
    // The signature is computed last, when all slots of the new list are filled.
    MSG_sig(part);
    return part;
}

// The code cell of an operator-style printer.
bool operator_printer(MMMTheader* code) {
    for (int32_t number : kOperatorPrinters) {
        MNST_ref c(MTR_find_code_for_number(number));
        // Compared by cell and not by content: the printer must be the very code cell found for
        // that number.
        if (c.get() && c.get() == code) return true;
    }
    return false;
}

// An expression indexed by one integer or integer range; null: unresolved.
MMMTheader* index_expr(MMMTheader* x, MMMTheader* args) {
    MMMTheader* op = MTR_son(x, 0);
    // A sequence needs no operator lookup: its operands are what the index counts.
    if (ident_named(op, "_exprseq")) return MUT_read_exprseq(x, args);
    MNST_ref fenv(or_null(MEV_eval(op, MEV_CTX_OPERATOR, 0)));
    // An operator that does not evaluate to a function environment says nothing about indexing, so
    // the call is left unresolved.
    if (MTR_category(fenv) != DOM_FUNC_ENV || MMMcounter(fenv) < 2) return nullptr;
    MNST_ref key(slot_name(MEVV_DOMAIN_ASS_INDEX, "_index"));
    // An "_index" entry of the environment goes before the general rule. It is called with the
    // expression and the index, taken as they stand because the prologue has already treated them.
    if (MMMTheader* entry = MEV_func_env_in(fenv, key)) {
        MNST_ref c(MTR_new_cat_expr_array(entry, MMMcounter(args) - 1, MMMgetPtrAdr(args, 1)));
        MNST_ref r(or_null(MEV_eval(c, MEV_CTX_ARG, MEV_FLAG_AS_IS)));
        if (MTR_category(r) == DOM_FAIL) MEV_set_error(kErrBadIndex, "");
        return r.release();
    }
    // Son 1 of the environment is its output function. Without an entry of its own, an expression
    // can be indexed only if one of the operator printers is used there.
    MMMTheader* out = MTR_son(fenv, 1);
    if (MTR_category(out) != DOM_EXEC || MMMcounter(out) < 1 || !operator_printer(MTR_son(out, 0)))
        MEV_set_error(kErrBadIndex, "");
    MNST_ref r(MUT_read_exprseq(x, args));
    // A range gives several operands as a sequence; putting the operator back makes (a + b +
    // c)[1..2] the sum a + b.
    if (is_call_of(r, "_exprseq")) {
        put_son(r.addr(), 0, MMMcopy(op));
        MSG_sig(r.get());
    }
    return r.release();
}

// A value of another category through its base domain's "_index" slot;
// null: unresolved.
MMMTheader* index_by_domain(MMMTheader* x, MMMTheader* args, int32_t n) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEV_eval_index);
    MMMTheader* domain = base_domain(MTR_category(x));
    MNST_ref name(slot_name(MEVV_DOMAIN_ASS_INDEX, "_index"));
    // Without a domain the slot is set to FAIL, so one test covers both cases; once past it,
    // domain is known to be non-null.
    MNST_ref slot(domain ? MEE_domain_in(domain, name) : MMMcopy(ZELV_CAT_FAILED));
    if (!slot.get() || MTR_category(slot) == DOM_FAIL) MEV_set_error(kErrIllegalOperand, fn);
    MNST_ref keyName(slot_name(MEVV_DOMAIN_ASS_KEY, "key"));
    MNST_ref key(MEE_domain_in(domain, keyName));
    // The domain's "key" entry, if a string, becomes the identifier that names the domain in the
    // call built below.
    MNST_ref keyIdent(MTR_category(key) == DOM_STRING ? MTR_new_cat_ident(MSR_get_string(key))
                                                      : MMMcopy(key.get()));
    MNST_ref slotOp(shared_ident(ID_slot, "slot"));
    MNST_ref op(MTR_new_cat_expr(slotOp.get(), 2, keyIdent.get(), name.get()));
    // The call is built as slot(key, "_index")(x, i, ...): the operands from son 1 on are the
    // object and its indices.
    MNST_ref c(MTR_new_cat_expr_array(op, MMMcounter(args) - 1, MMMgetPtrAdr(args, 1)));
    MEV_count();
    // The arguments were treated by the prologue of MEV_index, so they are only flattened here and
    // not evaluated again.
    MNST_ref r(or_null(MEV_eval_expr(c, MEV_CTX_ARG, MEV_FLAG_FLAT_ONLY)));
    if (MTR_category(r) != DOM_FAIL) return r.release();
    MMMTheader* index = MTR_son(args, 2);
    // FAIL for a single integer or range means that the index is bad. For other indices, such as a
    // symbol, null is returned and the call stays unresolved.
    if (n == 1 && (int_index(index) || int_range(index)))
        MEV_set_error(kErrBadIndex, MTR_category(key) == DOM_STRING ? MSR_get_string(key) : "");
    return nullptr;
}

// A call (reference taken over) evaluated at context with flags.
MMMTheader* eval_taken(MMMTheader* c, int32_t context, int32_t flags) {
    // Held until the evaluation is over and then freed, so callers can pass a call they have just
    // built.
    MNST_ref held(c);
    return or_null(MEV_eval(held, context, flags));
}

// A private copy of c with its flags word cleared and f as operator.
MMMTheader* applied_to(MMMTheader* c, MMMTheader* f) {
    MNST_ref copy(MMMcopy(c));
    // Must come before the flags are cleared: they are written straight into the cell, which c may
    // still share.
    MMMchange(copy.addr());
    MTR_set_cat_flags(copy.get(), 0);
    put_son(copy.addr(), 0, MMMcopy(f));
    MSG_sig(copy.get());
    return copy.release();
}

// The two arguments (c, e) of an operator application, both expressions.
void application_args(MMMTheader* call, const char* name, MMMTheader** c, MMMTheader** e) {
    // For (f + g)(x), c is the call that carries x and e is f + g. Both are borrowed from call and
    // must not be freed.
    if (MMMcounter(call) != 3) MEV_set_error(kErrArgCount, name);
    *c = MTR_son(call, 1);
    *e = MTR_son(call, 2);
    // e needs at least its operator, otherwise MMMcounter(e) - 1 in the callers would wrap around.
    if (MTR_category(*c) != DOM_EXPR || MTR_category(*e) != DOM_EXPR || MMMcounter(*e) < 1)
        MEV_set_error(kErrIllegalOperand, name);
}

}  // namespace

// ---------------------------------------------------------------------------
// Indexing
// ---------------------------------------------------------------------------
MMMTheader* MEV_eval_index(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function) {
    // Found elements are evaluated further here; MEV_eval_index_val returns them as stored.
    return MEV_index(call, context, flags, function, true);
}

MMMTheader* MEV_eval_index_val(MMMTheader* call, int32_t context, int32_t flags,
                               MMMTheader* function) {
    return MEV_index(call, context, flags, function, false);
}

MMMTheader* MEV_index(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function,
                      bool evaluate) {
    MMMTheader* treated = nullptr;
    // The range 1, 1 turns overloading on for the indexed object alone: a domain element used as
    // an index does not take over the call.
    if (MEV_header_func(call, 0, context, flags, function, MEV_FLATTEN_KEEP_FIRST, MEV_CTX_ARG,
                        &treated, MEV_COL_NONE, kOverload, 1, 1, 0) == MEV_HEADER_DONE)
        return treated;
    MNST_ref args(treated);
    // The operator, the object and at least one index make three sons.
    if (MMMcounter(args) < 3)
        MEV_set_error(kErrArgCount, MTR_builtin_name(MTR_CODE_MEV_eval_index));
    const int32_t n = static_cast<int32_t>(MMMcounter(args)) - 2;
    MMMTheader* x = MTR_son(args, 1);
    MMMTheader* index = MTR_son(args, 2);
    // Strings, lists and expressions accept only this form; with a symbolic index such as L[i]
    // they stay unresolved.
    const bool oneIndex = n == 1 && (int_index(index) || int_range(index));

    switch (MTR_category(x)) {
    case DOM_STRING: {
        if (!oneIndex) break;
        // MSR_str_chr is given the address of a cell, so it works on a held copy and not on the
        // son of args.
        MNST_ref s(MMMcopy(x));
        const char* text = MSR_str_chr(s.addr(), index, nullptr);
        if (!text) MEV_set_error(kErrBadIndex, "string");
        // The length call takes no argument and refers to the preceding MSR_str_chr, so no other
        // string access may come in between.
        return MTR_new_cat_string(MTR_new_mmm_string(text, MSR_str_chr_length()));
    }
    case DOM_LIST:
        if (!oneIndex) break;
        return index_list(x, index);
    case DOM_IDENT:
        // An identifier without a value has nothing to look up: the treated call is the result.
        return args.release();
    case DOM_ARRAY: {
        MNST_ref v(MAR_eval_index(x, args));
        // Getting the argument call itself back means that the array could not resolve the
        // indices.
        if (v.get() == args.get()) break;
        // DOM_NIL marks an element that has no value. If the array knows its name, the call is
        // returned with that name, otherwise as it was written.
        if (MTR_category(v) == DOM_NIL) {
            MMMTheader* name = nullptr;
            if (MAR_get_name(x, &name)) {
                MNST_ref held(name);
                return named_call(args, name);
            }
            break;
        }
        return found_element(v, context, flags, evaluate);
    }
    case DOM_TABLE: {
        MMMTheader* value = nullptr;
        // Son 1 is the table itself, so the key starts at son 2.
        if (MTA_read_table(x, args, 2, &value)) {
            MNST_ref v(value);
            return found_element(v, context, flags, evaluate);
        }
        MMMTheader* name = nullptr;
        if (MTA_get_name(x, &name)) {
            MNST_ref held(name);
            return named_call(args, name);
        }
        break;
    }
    case DOM_EXPR: {
        if (!oneIndex) break;
        if (MMMTheader* r = index_expr(x, args)) return r;
        break;
    }
    case DOM_PROC:
        break;
    case DOM_DOMAIN:
        // The non-evaluating form reads the domain's entry under the index directly, which works
        // for exactly one index.
        if (!evaluate) {
            if (n != 1) MEV_set_error(kErrBadIndex, MTR_builtin_name(MTR_CODE_MEV_eval_index_val));
            return MEE_domain_in(x, index);
        }
        if (MMMTheader* r = index_by_domain(x, args, n)) return r;
        break;
    default:
        // Raises an error when the category's domain has no "_index" slot, so only kinds with one
        // can stay unresolved.
        if (MMMTheader* r = index_by_domain(x, args, n)) return r;
        break;
    }
    // Reached by each branch that left the switch without an answer.
    return unresolved(call, args);
}

// ---------------------------------------------------------------------------
// Sets, lists and domain elements
// ---------------------------------------------------------------------------
MMMTheader* MEV_eval_set(MMMTheader* set, int32_t context, int32_t flags) {
    MEV_legal_check(context, kColSet);
    // An empty set may have no element table at all; there is nothing to evaluate then.
    if (MMMcounter(set) < 1 || !MTR_son(set, 0)) return MMMcopy(set);
    MNST_ref result;
    // Elements that came through unchanged so far, borrowed from set. A new set is built only at
    // the first change: if b in {a, b, c} becomes 2, a is inserted from here, then 2, then c.
    std::vector<MMMTheader*> before;
    for (MAMT_iterator it(MTR_son(set, 0)); !it.at_end(); it.next()) {
        MMMTheader* e = it.key();
        MNST_ref r(or_null(MEV_eval(e, MEV_CTX_OPERATOR, flags)));
        const int16_t rc = MTR_category(r);
        if (!result.get()) {
            // The null object and sequences always count as a change, because neither may stay in
            // the set as one element.
            const bool same = r.get() == e || (rc != DOM_NULL && !is_call_of(r, "_exprseq") &&
                                               MCM_equal_intern(r, e));
            if (same) {
                before.push_back(e);
                continue;
            }
            result.reset(MSE_new_set());
            for (MMMTheader* b : before) MSE_insert_set(MMMgetPtrAdr(result.get(), 0), b);
        }
        // Elements that evaluate to the null object vanish from the set.
        if (rc != DOM_NULL) MSE_insert_set(MMMgetPtrAdr(result.get(), 0), r);
    }
    // Nothing changed, so the original cell is shared.
    if (!result.get()) return MMMcopy(set);
    MSG_sig(result.get());
    return result.release();
}

MMMTheader* MEV_eval_stat_list(MMMTheader* list, int32_t context, int32_t flags) {
    MEV_legal_check(context, kColList);
    MNST_ref c(MMMcopy(list));
    const size_t n = MMMcounter(c);
    bool changed = false;
    bool expression = false;
    // The results are packed to the front in one pass: kept counts the
    // elements so far, and every slot between kept and i is empty.
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
        MMMTheader* e = MTR_son(c, i);
        MMMTheader* r = or_null(MEV_eval(e, MEV_CTX_OPERATOR, flags));
        const int16_t rc = MTR_category(r);
        if (rc == DOM_EXPR) expression = true;
        // The quick path needs the element unchanged and not yet shifted. Once an earlier one has
        // dropped out, even an unchanged element has to move forward.
        if (rc != DOM_NULL && r == e && kept == i) {
            MMMfree(r);
            ++kept;
            continue;
        }
        if (!changed) {
            // c still shares its cell with list, so it is made private before the first slot is
            // written.
            MMMchange(c.addr());
            changed = true;
        }
        MMMTheader** from = MMMgetPtrAdr(c, i);
        // The slot is emptied before its result is stored: in [a, null(), b] slot 1 is cleared,
        // then slot 2, and b goes to slot 1, leaving kept = 2.
        MMMfree(*from);
        *from = nullptr;
        if (rc == DOM_NULL) {
            MMMfree(r);
            continue;
        }
        *MMMgetPtrAdr(c, kept++) = r;
    }
    // Cuts off the tail, whose slots are all empty by now.
    if (kept < n) MMMnewcounter(c.addr(), kept);
    // Only an expression among the results can be a sequence that needs flattening. When MGS_flat
    // reports true, the list is returned without the MSG_sig below.
    if (expression && MGS_flat(c.addr(), MGS_FLAT_NO_OP)) return c.release();
    if (changed) MSG_sig(c.get());
    return c.release();
}

MMMTheader* MEV_eval_ext(MMMTheader* element, int32_t context, int32_t flags) {
    MEV_legal_check(context, kColElement);
    // Under normalise-only the element is returned without asking its domain.
    if (flags & MEV_FLAG_NORMALISE) return MMMcopy(element);
    // A null answer means that the domain does not evaluate its elements in a special way, and the
    // element stands for itself.
    if (MMMTheader* r =
            MEE_domain_ass_call1quick(0, MEE_QUICK_EVALUATE, element, context, flags))
        return r;
    return MMMcopy(element);
}

// ---------------------------------------------------------------------------
// not
// ---------------------------------------------------------------------------
MMMTheader* MEV_eval_not(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEV_eval_not);
    if (MMMcounter(call) != 2) MEV_set_error(kErrArgCount, fn);
    MMMTheader* treated = nullptr;
    // MEV_OVL_NO_ERROR: an operand whose domain lacks the slot is no error but goes on to the
    // general rule below.
    if (MEV_header_func_1(call, 0, context, flags, function, MEV_FLATTEN_NORMAL, MEV_CTX_ARG,
                          &treated, MEV_COL_NONE, MEV_OVL_NO_ERROR | kOverload, 1, 1,
                          0) == MEV_HEADER_DONE)
        return treated;
    MNST_ref args(treated);
    // Counted again, because flattening can turn one written argument into none or several.
    if (MMMcounter(args) != 2) MEV_set_error(kErrArgCount, fn);
    MMMTheader* x = MTR_son(args, 1);
    if (MTR_category(x) == DOM_EXPR && MMMcounter(x) > 0) {
        MNST_ref op(MEV_eval(MTR_son(x, 0), MEV_CTX_ARG, 0));
        if (MTR_category(op) == DOM_FUNC_ENV) {
            MNST_ref name(slot_name(MEVV_ASS_NOT, "_not"));
            const int32_t last = static_cast<int32_t>(MMMcounter(x)) - 1;
            // The "_not" entry of the operand's own operator gets the operands of x: for not (a =
            // b) the entry of _equal is called with a and b.
            if (MMMTheader* r = MEE_func_env_ass_callm(name, op, x, context, flags, 1, last))
                return r;
        }
    }
    return MGS_normalize_not(x);
}

// ---------------------------------------------------------------------------
// Truth values
// ---------------------------------------------------------------------------
MMMTheader* MEV_bool(MMMTheader* value) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_bool);
    // Nested logical operands lead back here through map_sons, so the stack is checked on each
    // round.
    MEV_check_stack();
    if (MTR_category(value) == DOM_BOOL) return MMMcopy(value);
    if (const char* name = call_name(value)) {
        if (!std::strcmp(name, "_and") || !std::strcmp(name, "_or") || !std::strcmp(name, "_not")) {
            MNST_ref c(MMMcopy(value));
            // Every operand must be decided first. An undecidable one raises an error even if
            // another alone would settle the result, as in FALSE and a < b with symbols a and b.
            map_sons(c, 1, MEV_bool);
            // The operands are truth values now: the operator decides them
            // as they stand (under 0x2 it would only normalise its call).
            MNST_ref r(or_null(MEV_eval(c, MEV_CTX_ARG, MEV_FLAG_AS_IS)));
            if (MTR_category(r) != DOM_BOOL) MEV_set_error(kErrNotBool, fn);
            return r.release();
        }
        if (!std::strcmp(name, "_less")) return compare_bool(value, false);
        if (!std::strcmp(name, "_leequal")) return compare_bool(value, true);
        const bool equal = !std::strcmp(name, "_equal");
        if (equal || !std::strcmp(name, "_unequal")) {
            if (MMMcounter(value) != 3) MEV_set_error(kErrArgCount, name);
            // One comparison serves both operators: for 1 <> 2, MEE_equal is false and equal is
            // false, so they match and the answer is true.
            return truth(MEE_equal(MTR_son(value, 1), MTR_son(value, 2)) == equal);
        }
        MNST_ref fenv(MID_read_ident_val(MTR_son(value, 0)));
        if (MTR_category(fenv) == DOM_FUNC_ENV) {
            MNST_ref key(MTR_new_cat_string("bool"));
            // A function can decide its own truth through a "bool" entry. What that returns is not
            // checked here, so callers such as MEV_eval_bool1 test the category.
            if (MMMTheader* entry = MEV_func_env_in(fenv, key)) {
                MNST_ref c(MMMcopy(value));
                put_son(c.addr(), 0, MMMcopy(entry));
                MSG_sig(c.get());
                return or_null(MEV_eval(c, MEV_CTX_ARG, 0));
            }
        }
    }
    // Values that are neither booleans nor calls with a known way to decide end here.
    MEV_set_error(kErrNotBool, fn);
}

int32_t MEV_eval_bool1(MMMTheader* value, MMMTheader** out) {
    *out = nullptr;
    // On success the number of the truth value is returned and *out stays null. On -1 *out holds
    // the result, and the caller must free it.
    MNST_ref v(or_null(MEV_eval(value, MEV_CTX_OPERATOR, 0)));
    MNST_ref b(MEV_bool(v));
    if (MTR_category(b) == DOM_BOOL && MMMcounter(b) > 0) return MTR_get_int(MTR_son(b, 0));
    *out = b.release();
    return -1;
}

int32_t MEV_eval_bool(MMMTheader* value) {
    MMMTheader* out = nullptr;
    const int32_t v = MEV_eval_bool1(value, &out);
    if (v >= 0) return v;
    // The value is no longer needed and is freed before the error is raised.
    MMMfree(out);
    MEV_set_error(kErrNotBool, "");
}

// ---------------------------------------------------------------------------
// Float conversion
// ---------------------------------------------------------------------------
MMMTheader* MEV_float(MMMTheader* value) {
    // Sets and lists convert their elements by recursion, so the depth is guarded on every entry.
    MEV_check_stack();
    switch (MTR_category(value)) {
    case CAT_BIG_INT:
    case DOM_INT:
    case DOM_RAT:
    case DOM_COMPLEX:
        return MCA_float(value);
    case DOM_IDENT: {
        // Identifiers with a float value are replaced by it; the others stay symbolic.
        MMMTheader* f = MID_read_ident_float_val(value);
        return f ? f : MMMcopy(value);
    }
    case DOM_SET: {
        // The elements of a set cannot be replaced where they stand as those of a list can, so the
        // converted ones go into a new set.
        MNST_ref s(MSE_new_set());
        if (MMMcounter(value) > 0 && MTR_son(value, 0)) {
            for (MAMT_iterator it(MTR_son(value, 0)); !it.at_end(); it.next()) {
                MNST_ref f(or_null(MEV_float(it.key())));
                if (MTR_category(f) != DOM_NULL) MSE_insert_set(MMMgetPtrAdr(s.get(), 0), f);
            }
        }
        MSG_sig(s.get());
        // The elements are already converted; normalise-only evaluation brings the new set into
        // its standard form.
        return or_null(MEV_eval(s, MEV_CTX_ARG, MEV_FLAG_NORMALISE));
    }
    case DOM_LIST: {
        MNST_ref l(MMMcopy(value));
        map_sons(l, 0, [](MMMTheader* e) { return or_null(MEV_float(e)); });
        return or_null(MEV_eval(l, MEV_CTX_ARG, MEV_FLAG_NORMALISE));
    }
    case DOM_EXPR: {
        if (MMMcounter(value) < 1) return MMMcopy(value);
        MNST_ref op(or_null(MEV_eval(MTR_son(value, 0), MEV_CTX_ARG, 0)));
        if (MTR_category(op) == DOM_FUNC_ENV) {
            MNST_ref key(slot_name(MEVV_ASS_FLOAT, "float"));
            // The "float" entry takes the place of the operator and gets the operands as they
            // stand. Without such an entry the expression is returned unchanged, operands
            // included.
            if (MMMTheader* entry = MEV_func_env_in(op, key)) {
                MNST_ref c(MMMcopy(value));
                put_son(c.addr(), 0, MMMcopy(entry));
                MSG_sig(c.get());
                return or_null(MEV_eval(c, MEV_CTX_ARG, MEV_FLAG_AS_IS));
            }
        } else if (MTR_category(op) == DOM_IDENT) {
            if (MMMTheader* f = MID_read_ident_float_val(op)) return f;
        }
        return MMMcopy(value);
    }
    case CAT_DOM_ELEMENT: {
        MNST_ref name(slot_name(MEVV_ASS_FLOAT, "float"));
        MNST_ref op(shared_ident(ID_float, "float"));
        // Builds float(value) so that the dispatch finds the element at position 1, the only
        // position searched.
        MNST_ref c(MTR_new_cat_expr(op.get(), 1, value));
        int32_t kinds = 0;
        // Mode: the name is the slot name; base domains are skipped.
        if (MMMTheader* r =
                MEE_domain_ass_callm(1 | 8, name, c, MEV_CTX_ARG, 0, 1, 1, 1, 1, &kinds))
            return r;
        return MMMcopy(value);
    }
    default:
        return MMMcopy(value);
    }
}

// ---------------------------------------------------------------------------
// Operator expressions applied to arguments
// ---------------------------------------------------------------------------
namespace {

// e with c applied to its operands last down to 1, each evaluated, then the
// whole evaluated flat.
MMMTheader* applied_to_operands(MMMTheader* c, MMMTheader* e, size_t last, int32_t context,
                                int32_t flags) {
    // Shows on (f + g)(x): c carries x, e is f + g, and each operand becomes the operator of a
    // copy of c. The result is f(x) + g(x).
    MNST_ref applied(MMMcopy(e));
    // i is unsigned and stops at 1, so the operator in son 0 is left alone; with last 0 the loop
    // does not run.
    for (size_t i = last; i >= 1; --i) {
        MMMTheader* r = eval_taken(applied_to(c, MTR_son(e, i)), context, flags | MEV_FLAG_OP_DONE);
        put_son(applied.addr(), i, r);
    }
    MSG_sig(applied.get());
    // The operands have just been evaluated, so the outer operator only flattens them.
    return or_null(MEV_eval(applied, context, MEV_FLAG_FLAT_ONLY));
}

}  // namespace

MMMTheader* MEV_eval_op_plusmult(MMMTheader* call, int32_t context, int32_t flags, MMMTheader*) {
    MMMTheader* c = nullptr;
    MMMTheader* e = nullptr;
    application_args(call, MTR_builtin_name(MTR_CODE_MEV_eval_op_plusmult), &c, &e);
    // Son 0 is the operator, so counter - 1 is the last operand and all of them are applied.
    return applied_to_operands(c, e, MMMcounter(e) - 1, context, flags);
}

MMMTheader* MEV_eval_op_power(MMMTheader* call, int32_t context, int32_t flags, MMMTheader*) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEV_eval_op_power);
    MMMTheader* c = nullptr;
    MMMTheader* e = nullptr;
    application_args(call, fn, &c, &e);
    // The base in son 1 must exist before it is applied.
    if (MMMcounter(e) < 2) MEV_set_error(kErrIllegalOperand, fn);
    // Only the base is applied, the exponent stays as it is: (f^2)(x) becomes f(x)^2.
    return applied_to_operands(c, e, 1, context, flags);
}

MMMTheader* MEV_eval_op_fconcat(MMMTheader* call, int32_t context, int32_t flags, MMMTheader*) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEV_eval_op_fconcat);
    MMMTheader* c = nullptr;
    MMMTheader* e = nullptr;
    application_args(call, fn, &c, &e);
    // Cannot wrap around: application_args has made sure that e has at least its operator.
    const size_t k = MMMcounter(e) - 1;
    if (k == 0) return MMMcopy(ZELV_CAT_NULL);
    // The last function works on the arguments first: for (f @ g)(x), k is 2 and this gives g(x).
    MNST_ref r(eval_taken(applied_to(c, MTR_son(e, k)), context, flags));
    // The remaining functions wrap the result from right to left, here f(g(x)). With a single
    // function i starts at 0 and the loop is skipped.
    for (size_t i = k - 1; i >= 1; --i) {
        MMMTheader* next = MTR_new_cat_expr(MTR_son(e, i), 1, r.get());
        r.reset(eval_taken(next, context, MEV_FLAG_OP_DONE | MEV_FLAG_FLAT_ONLY));
    }
    return r.release();
}

// ---------------------------------------------------------------------------
// Domain call
// ---------------------------------------------------------------------------
MMMTheader* MEV_eval_domainfunccall(MMMTheader* call, int32_t context, int32_t flags,
                                    MMMTheader* function) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEV_eval_domainfunccall);
    MMMTheader* treated = nullptr;
    // The range 0, 0 switches overloading off: a domain element among the arguments is passed on
    // to "new" and does not take over the call.
    if (MEV_header_func(call, 0, context, flags, function, MEV_FLATTEN_KEEP_FIRST, MEV_CTX_ARG,
                        &treated, MEV_COL_NONE, 0, 0, 0, 0) == MEV_HEADER_DONE)
        return treated;
    MNST_ref args(treated);
    if (MMMcounter(args) < 2) MEV_set_error(kErrArgCount, fn);
    MMMTheader* d = MTR_son(args, 1);
    if (MTR_category(d) != DOM_DOMAIN) MEV_set_error(kErrIllegalArg, fn);
    MNST_ref name(slot_name(MEVV_DOMAIN_ASS_NEW, "new"));
    MNST_ref slot(MEE_domain_in(d, name));
    // A lookup can fail with null or with FAIL; both mean that the domain cannot build elements
    // this way.
    if (!slot.get() || MTR_category(slot) == DOM_FAIL) MEV_set_error(kErrNoSlot, fn, "new");
    // Operator and domain are left out: D(a, b) has counter 4, so two arguments are passed on,
    // starting at son 2.
    MNST_ref c(MTR_new_cat_expr_array(slot, MMMcounter(args) - 2, MMMgetPtrAdr(args, 2)));
    // The as-is flag belonged to the outer call and is cleared for the call of the slot; the other
    // flags are passed on.
    return or_null(MEV_eval(c, context, flags & ~MEV_FLAG_AS_IS));
}

// ---------------------------------------------------------------------------
// Conditions of the parser
// ---------------------------------------------------------------------------
int MEV_parser_bool(MMMTheader* cond) {
    MMMTheader* out = nullptr;
    const int32_t v = MEV_eval_bool1(cond, &out);
    // Filled only when no truth value came out, and owned here in that case.
    MMMfree(out);
    if (v == MTR_BOOL_TRUE) return 1;
    if (v == MTR_BOOL_FALSE) return 0;
    // Any other truth value as well as a result that is none; errors raised while the condition is
    // evaluated are not caught here.
    return -1;
}

// ---------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------
// The index module has nothing to set up at start-up.
void MEV_index_init() {}

// Makes MEV_float reachable through the service table, so this has to run before to_float is first
// used.
void MEV_index_install_services() { ZELV_services.to_float = MEV_float; }
