// Expression tools: hold, eval, level, val, float, bool, id, null, append,
// text2expr, expr2text, map, select, split and zip.
#include "builtins/msy_exprtools.h"

#include <cstdint>
#include <cstring>

#include "arith/mca_precision.h"
#include "base/mbs_idents.h"
#include "store/mtr_code.h"
#include "out/mio_char.h"
#include "lang/mee_domain.h"
#include "lang/mev_eval.h"
#include "lang/mev_index.h"
#include "lang/mev_proc.h"
#include "lang/mid_envvars.h"
#include "lang/mid_ident.h"
#include "lang/mpa_parser.h"
#include "io/mdb_debuginfo.h"
#include "base/zel_env.h"
#include "store/mam_assoc.h"
#include "store/mar_array.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"
#include "store/mse_set.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "lang/mev_frame.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

namespace {
const char* const kSeeMaxlevel = "See ?MAXLEVEL";

// Evaluation flags of the calls these built-ins build.
constexpr int32_t kFlatOperands = MEV_FLAG_OP_DONE | MEV_FLAG_FLAT_ONLY;  // 0xc0
// Goes with the tests of select and split, and with map over table values and over values that are
// no container.
constexpr int32_t kOperandsAsIs = MEV_FLAG_OP_DONE | MEV_FLAG_AS_IS;      // 0x140

// Legal-operand columns of the built-ins' own results.
constexpr int32_t kColBool = MEV_COL_CAT + DOM_BOOL;
constexpr int32_t kColNull = MEV_COL_CAT + DOM_NULL;
constexpr int32_t kColList = MEV_COL_CAT + DOM_LIST;
constexpr int32_t kColString = MEV_COL_CAT + DOM_STRING;

size_t nargs(MMMTheader* call) { return MMMcounter(call) - 1; }
MMMTheader* null_value() { return MMMcopy(ZELV_CAT_NULL); }
// Passes the caller's reference through, or supplies a new one to NULL, so the result is owned and
// never a null pointer.
MMMTheader* or_null(MMMTheader* x) { return x ? x : null_value(); }
bool is_null(MMMTheader* x) { return !x || MTR_category(x) == DOM_NULL; }

// Compares the address of the running frame with the lowest one allowed. A floor of 0 switches the
// check off. val_of calls this on each level, so deep nesting raises kErrRecursive before the
// stack runs out.
void check_stack() {
    const uintptr_t floor = MEV_stack_floor();
    if (floor != 0 && reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < floor)
        MEV_set_error(kErrRecursive, kSeeMaxlevel);
}

// The prologue of the built-ins whose operands are not evaluated.
bool prologue_held(MMMTheader* call, int32_t context, int32_t flags, MMMTheader** args) {
    // On true, *args holds the finished answer and the caller returns it at once. On false, the
    // callers here go on working with the original call.
    return MEV_header_func_2(call, 0, context, flags, MEV_CTX_ARG, MEV_FLATTEN_NORMAL, args,
                             MEV_COL_NONE) == MEV_HEADER_DONE;
}

// The call with its operator replaced by _exprseq (new reference).
MMMTheader* as_exprseq(MMMTheader* call) {
    MNST_ref c(MMMcopy(call));
    // The call is still shared with the caller, so it is made private before its operator is
    // overwritten. The signature depends on the sons and is computed again afterwards.
    MMMchange(c.addr());
    MMMreplace(MMMgetPtrAdr(c, 0), ID__exprseq);
    MSG_sig(c);
    return c.release();
}

// None: NULL; one: itself; several: the _exprseq of them.
MMMTheader* sequence_of(MMMTheader* args) {
    const size_t n = nargs(args);
    if (n == 0) return null_value();
    if (n == 1) return MMMcopy(MTR_son(args, 1));
    return as_exprseq(args);
}

// Cuts a list or expression down to its first n sons.
void shorten(MMMTheader** cell, size_t n) {
    if (MMMcounter(*cell) != n) MMMnewcounter(cell, n);
}

// ---------------------------------------------------------------------------
// val
// ---------------------------------------------------------------------------
MMMTheader* val_of(MMMTheader* x, MMMTheader* exec, int32_t context, int32_t flags);

// The sons from first on replaced; a private copy at the first change.
MMMTheader* val_sons(MMMTheader* x, size_t first, MMMTheader* exec, int32_t context,
                     int32_t flags) {
    // r shares x until a son really changes. A structure with nothing to replace therefore comes
    // back as the same pointer, which val_of's callers use to detect that nothing changed.
    MNST_ref r(MMMcopy(x));
    bool copied = false;
    for (size_t i = first; i < MMMcounter(x); ++i) {
        MMMTheader* s = MTR_son(x, i);
        if (MTR_category(s) < 0) continue;
        MMMTheader* v = val_of(s, exec, context, flags);
        // The same pointer means an unchanged son, so just the extra reference is dropped.
        if (v == s) {
            MMMfree(v);
            continue;
        }
        if (!copied) {
            MMMchange(r.addr());
            copied = true;
        }
        MMMTheader** slot = MMMgetPtrAdr(r, i);
        // The reference held in v moves into the slot, so the old son is freed here and v is not
        // freed afterwards.
        MMMfree(*slot);
        *slot = v;
    }
    if (copied) MSG_sig(r);
    return r.release();
}

MMMTheader* val_of(MMMTheader* x, MMMTheader* exec, int32_t context, int32_t flags) {
    check_stack();
    switch (MTR_category(x)) {
    case DOM_IDENT:
    case DOM_VAR: {
        // The value read is returned without going through val_of again, so replacement is one
        // step deep: if a holds b + 1 and b holds 2, val(a) gives b + 1. Without a value, the
        // identifier stands for itself.
        MMMTheader* v = MPE_read_val_nowarn(x);
        return v ? v : MMMcopy(x);
    }
    case DOM_SET: {
        if (MMMcounter(x) == 0 || !MTR_son(x, 0)) return MMMcopy(x);
        bool changed = false;
        // A new set is built because replaced elements may coincide: {a, b} with both holding 1
        // becomes {1}. If no element changed, this set is dropped and x itself is returned.
        MNST_ref s(MSE_new_set());
        for (MAMT_iterator it(MTR_son(x, 0)); !it.at_end(); it.next()) {
            MNST_ref v(val_of(it.key(), exec, context, flags));
            if (v.get() != it.key()) changed = true;
            MSE_insert_set(MMMgetPtrAdr(s, 0), v);
        }
        if (!changed) return MMMcopy(x);
        MSG_sig(s);
        return s.release();
    }
    case DOM_TABLE: {
        if (MMMcounter(x) == 0 || !MTR_son(x, 0)) return MMMcopy(x);
        // Just the values are replaced and the keys stay as they are. The loop walks x while the
        // writes go through t.
        MNST_ref t(MMMcopy(x));
        bool changed = false;
        for (MAMT_iterator it(MTR_son(x, 0)); !it.at_end(); it.next()) {
            MNST_ref v(val_of(it.value(), exec, context, flags));
            if (v.get() == it.value()) continue;
            changed = true;
            MTA_write_table(t.addr(), it.key(), 0, v, 0);
        }
        if (changed) MSG_sig(t);
        return t.release();
    }
    case CAT_DOM_ELEMENT: {
        // The element's domain may supply its own result, and a null answer leaves the element
        // unchanged.
        MMMTheader* r = MEE_domain_ass_call1(0, exec, x, context, flags);
        return r ? r : MMMcopy(x);
    }
    case CAT_BIG_INT:
    case DOM_FLOAT:
    case DOM_INT:
    case DOM_RAT:
    case DOM_COMPLEX:
    case DOM_STRING:
    case DOM_BOOL:
    case DOM_FUNC_ENV:
    case DOM_PROC_ENV:
    case DOM_EXEC:
    case DOM_PROC:
    case DOM_DOMAIN:
    case -1:
        // These count as atoms, so identifiers inside a procedure, function environment or domain
        // are not replaced.
        return MMMcopy(x);
    default:
        // Starts at son 0, so the operator of an expression is replaced like its operands.
        return val_sons(x, 0, exec, context, flags);
    }
}

// ---------------------------------------------------------------------------
// The mapping family
// ---------------------------------------------------------------------------
// Lets the debugger step into a procedure that the built-in will call.
void prepare_function(MMMTheader* call, size_t position) {
    // The position counts arguments from 1. A call that is too short is passed over here, and the
    // built-in reports the wrong count later.
    if (nargs(call) < position) return;
    MMMTheader* f = MTR_son(call, position);
    // This looks at the call before its arguments are evaluated, so it acts on a procedure
    // standing directly in the call and not on an identifier that holds one.
    if (MTR_category(f) != DOM_PROC || !(ZELV_env.getDebugMode() & ZEL_DEBUG_INTERACTIVE)) return;
    if (!MDB_no_debug(f) && !MDB_has_debug_infos(f)) MDB_add_debug_info_in_place(f);
}

// The prologue of map, select and split: a first NULL argument kept, the
// first argument's domain may take the call over.
MEVT_frame mapping_frame() {
    // If a first NULL were flattened away, the function in map(NULL, f) would slide into place 1
    // and be taken for the object to map over.
    return MEVT_frame().with_options(MEV_OPT_KEEP_FIRST_NULL).overloading(1, 1, MEV_OVL_NO_ERROR);
}

// The call template f(slot, ..., extras...) with slots empty operands after
// f: f is son from of args, the extras are the sons after it up to to.
MMMTheader* make_template(MMMTheader* args, size_t from, size_t to, size_t slots) {
    // For map(x, f, a, b) the arguments are from = 2, to = 4 and slots = 1, which gives two extras
    // and the four sons f, NULL, a, b. The comparison keeps the unsigned difference from wrapping
    // when to is below from.
    const size_t extras = to > from ? to - from : 0;
    MMMTheader* f = MTR_son(args, from);
    MEV_maybe_set_procname(f);
    MMMTheader* t = MTR_new_cat_expr(1 + slots + extras);
    MMMset(MMMgetPtrAdr(t, 0), f);
    for (size_t i = 0; i < slots; ++i) MMMset(MMMgetPtrAdr(t, 1 + i), ZELV_CAT_NULL);
    for (size_t i = 0; i < extras; ++i)
        MMMset(MMMgetPtrAdr(t, 1 + slots + i), MTR_son(args, from + 1 + i));
    MSG_sig(t);
    return t;
}

// The template made private, its first slots filled with items, evaluated
// with flags; may be null. A function that kept the previous call keeps it
// unchanged.
MMMTheader* apply_template(MMMTheader** tmpl, MMMTheader* const* items, size_t slots,
                           int32_t flags) {
    // Repeated for each item, since the function called last time may still hold a reference to
    // the template.
    MMMchange(tmpl);
    for (size_t i = 0; i < slots; ++i) MMMreplace(MMMgetPtrAdr(*tmpl, 1 + i), items[i]);
    // The items have changed, so the signature has to be brought up to date before the call is
    // evaluated.
    MSG_sig(*tmpl);
    return MEV_eval(*tmpl, MEV_CTX_ARG, flags);
}
MMMTheader* apply_template(MMMTheader** tmpl, MMMTheader* item, int32_t flags) {
    return apply_template(tmpl, &item, 1, flags);
}

// Splices the sequences among the sons of a list (operands of an
// expression) into it.
void splice(MMMTheader** cell) {
    // The signature is set first because the sons were stored directly into their slots. As an
    // example of the splicing, a list of _exprseq(1, 2) and 3 becomes [1, 2, 3].
    MSG_sig(*cell);
    MGS_flat(cell, MTR_category(*cell) == DOM_LIST ? MGS_FLAT_NO_OP : MGS_FLAT_EXPRSEQ);
}

// Maps the sons from first on of a list or expression, dropping NULL
// results; the kept results are spliced.
MMMTheader* map_sons(MMMTheader* x, size_t first, MMMTheader** tmpl, int32_t flags) {
    const size_t n = MMMcounter(x);
    // Sized for the case that nothing is dropped, then cut to the number kept. If f returns NULL
    // for the second of three sons, kept ends at 2 and the third result sits at index 1.
    MNST_ref r(MTR_category(x) == DOM_LIST ? MTR_new_cat_stat_list(n) : MTR_new_cat_expr(n));
    size_t kept = 0;
    // The sons before first are taken over unmapped. For an expression that is its operator, and
    // for a list there are none.
    for (; kept < first; ++kept) MMMset(MMMgetPtrAdr(r, kept), MTR_son(x, kept));
    for (size_t i = first; i < n; ++i) {
        MMMTheader* v = apply_template(tmpl, MTR_son(x, i), flags | kFlatOperands);
        if (is_null(v)) {
            MMMfree(v);
            continue;
        }
        *MMMgetPtrAdr(r, kept++) = v;
    }
    shorten(r.addr(), kept);
    splice(r.addr());
    return r.release();
}

// 0 TRUE, 1 FALSE, 2 UNKNOWN: the test of one item.
int test_item(MMMTheader** tmpl, MMMTheader* item, int32_t flags, const char* name) {
    MNST_ref r(or_null(apply_template(tmpl, item, flags | kOperandsAsIs)));
    // A result that is not yet a truth value, such as a comparison, gets one chance to become one
    // through MEV_bool. If it still is none, the error names the calling built-in.
    if (MTR_category(r) != DOM_BOOL) r.reset(MEV_bool(r));
    if (MTR_category(r) != DOM_BOOL) MEV_set_error(kErrNotBool, name);
    // The returned number doubles as the index of the part in split's result, so this order must
    // match the order TRUE, FALSE, UNKNOWN there.
    switch (MTR_get_int(MTR_son(r, 0))) {
    case MTR_BOOL_TRUE:
        return 0;
    case MTR_BOOL_FALSE:
        return 1;
    default:
        return 2;
    }
}

// Evaluated once with normalise-only (new reference, never null).
MMMTheader* normalise(MMMTheader* x, int32_t context) {
    // Used on expressions whose operands were mapped or selected, so that the rebuilt expression
    // takes its normal form.
    return or_null(MEV_eval(x, context, MEV_FLAG_NORMALISE));
}

bool is_unsimplified(MMMTheader* x) {
    // Compares the name as text, so the option is recognised without a predefined identifier.
    return MTR_is_cat(x, DOM_IDENT) &&
           std::strcmp(MTR_get_string(MTR_son(x, 0)), "Unsimplified") == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// hold, eval, level, val
// ---------------------------------------------------------------------------
MMMTheader* MSY_eval_hold(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    (void)exec;
    MMMTheader* answer = nullptr;
    if (prologue_held(call, context, flags, &answer)) return answer;
    // The operands come straight from the unevaluated call: one is returned itself, and several
    // become a sequence.
    return sequence_of(call);
}

MMMTheader* MSY_eval_eval(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    MEVT_call args(call, context, flags, exec);
    if (args.answered()) return args.release();
    if (nargs(args) == 0) return null_value();
    // The prologue has evaluated the arguments once, and the call below evaluates the result
    // again. The value has its own reference, so args can be released before that possibly long
    // evaluation.
    MNST_ref value(sequence_of(args));
    args.reset();
    // The two flags belong to the surrounding evaluation and are removed so that they do not
    // restrict this one.
    return MEV_eval_any(value, context, flags & ~(MEV_FLAG_FLAT_ONLY | MEV_FLAG_AS_IS));
}

MMMTheader* MSY_eval_level(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_level);
    MMMTheader* answer = nullptr;
    if (prologue_held(call, context, flags, &answer)) return answer;
    const size_t n = nargs(call);
    if (n < 1 || n > 2) MEV_set_error(kErrArgCount, fn);
    // In these modes the first argument comes back unevaluated, and the depth argument is not
    // looked at.
    if (flags & (MEV_FLAG_FLAT_ONLY | MEV_FLAG_AS_IS)) return MMMcopy(MTR_son(call, 1));

    // Captures both globals when it is declared and puts them back in its destructor, so a normal
    // return and a thrown error both restore them. It must therefore stand before the first
    // assignment to either.
    struct Saved {
        int32_t depth = MEVV_ACT_DEPTH;
        int32_t level = MEVV_LEVEL;
        ~Saved() {
            MEVV_ACT_DEPTH = depth;
            MEVV_LEVEL = level;
        }
    } saved;
    // Depth is counted from this call and not from the evaluation around it, so the given level
    // applies to the argument itself.
    MEVV_ACT_DEPTH = 0;
    if (n == 1) {
        MEVV_LEVEL = MEV_MAXLEVEL_OFF;
    } else {
        // Evaluated while MEVV_LEVEL still has the caller's value, so the new limit does not
        // affect the computation of the limit.
        MNST_ref d(or_null(MEV_eval(MTR_son(call, 2), MEV_CTX_ARG, flags)));
        // The category is tested first, so int_value is read from an integer. Zero is accepted and
        // negative values are not.
        if (MTR_category(d) != DOM_INT || ZELV_services.int_value(d) < 0) {
            if (MTR_category(d) == CAT_DOM_ELEMENT) {
                // The domain gets a copy of the call with the evaluated depth in place 2, and the
                // original call stays as typed. If the domain does not take it over, the error
                // below is raised.
                MNST_ref offered(MMMcopy(call));
                MMMchange(offered.addr());
                MMMreplace(MMMgetPtrAdr(offered, 2), d);
                MSG_sig(offered);
                MMMTheader* r = nullptr;
                if (MEV_domain_func(offered, context, flags, exec, 2, MEV_OVL_NO_ERROR, 2, 2, 0,
                                    &r))
                    return r;
            }
            MEV_set_error(kErrIllegalArg, fn);
        }
        MEVV_LEVEL = ZELV_services.int_value(d);
    }
    return MEV_eval_any(MTR_son(call, 1), MEV_CTX_ARG, flags);
}

MMMTheader* MSY_eval_val(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_val);
    MMMTheader* answer = nullptr;
    if (prologue_held(call, context, flags, &answer)) return answer;
    if (nargs(call) != 1) MEV_set_error(kErrArgCount, fn);
    // In this mode the argument is handed back without replacing identifiers.
    if (flags & MEV_FLAG_AS_IS) return MMMcopy(MTR_son(call, 1));
    return val_of(MTR_son(call, 1), exec, context, flags);
}

// ---------------------------------------------------------------------------
// float, bool, id, null
// ---------------------------------------------------------------------------
namespace {

// One value as an argument: neither NULL nor a sequence, which the
// prologue would flatten away.
bool single_value(MMMTheader* v) {
    if (MTR_category(v) == DOM_NULL) return false;
    // The operator is compared by pointer with the predefined _exprseq identifier.
    return !(MTR_is_cat(v, DOM_EXPR) && MMMcounter(v) > 0 && MTR_son(v, 0) == ID__exprseq);
}

}  // namespace

MMMTheader* MSY_eval_float(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_float);
    // DIGITS goes through its assignment for the conversion; the precision
    // and the value stored in the current frame are put back afterwards.
    const int32_t digits = MCAV_DEC_DIGITS;
    // Remembered at entry, so that setting and restoring DIGITS address the same frame whatever
    // happens in between.
    MMMTheader* frame = MFRV_CURRENT_FRAME;
    MNST_ref stored;
    bool raised = false;
    // raised is set after the assignment has succeeded. If a bad d makes it throw, restore has
    // nothing to undo.
    auto set_digits = [&](MMMTheader* d) {
        stored.reset(MID_replace_ident_val(ID_DIGITS, d, 0, frame, false));
        raised = true;
    };
    // Works at most once per change, since it clears raised first. It resets the working
    // precision, then puts the stored value back into the frame and frees the value it displaces.
    auto restore = [&] {
        if (!raised) return;
        raised = false;
        MCA_set_digits(digits);
        MMMfree(MID_replace_ident_val_intern(ID_DIGITS, stored.release(), 0, frame));
    };

    // float(x, d) as typed: d is evaluated and set first, so that x is
    // evaluated at d digits and every call inside it computes with them.
    MNST_ref typed;
    // Three sons are the operator and two arguments as written. In the as-is and flat-only modes d
    // must not be evaluated early, so those calls take the ordinary route.
    if (!(flags & (MEV_FLAG_AS_IS | MEV_FLAG_FLAT_ONLY)) && MMMcounter(call) == 3) {
        MNST_ref d(or_null(MEV_eval(MTR_son(call, 2), MEV_CTX_ARG, flags)));
        // A d that is NULL or a sequence changes the number of arguments once flattened, so the
        // prologue has to sort it out.
        if (single_value(d)) {
            set_digits(d);
            // The rebuilt call carries the value of d, so the expression typed for d is not run a
            // second time by the prologue.
            typed.reset(MTR_new_cat_expr(MTR_son(call, 0), 2, MTR_son(call, 1), d.get()));
        }
    }
    MMMTheader* result = nullptr;
    try {
        // x is evaluated in here, which is why DIGITS had to be set before this line.
        MEVT_call args(typed.get() ? typed.get() : call, context, flags, exec,
                       MEVT_frame().with_options(MEV_OPT_KEEP_FIRST_NULL));
        if (args.answered()) {
            result = args.release();
        } else {
            const size_t n = nargs(args);
            if (n < 1 || n > 2) {
                args.reset();
                MEV_set_error(kErrArgCount, fn);
            }
            // Reached when the second argument appeared through flattening or came in a mode that
            // skipped the early step. x has then been evaluated at the old precision, and d
            // governs just the conversion.
            if (n == 2 && !raised)
                set_digits(MNST_ref(or_null(MEV_eval(MTR_son(args, 2), MEV_CTX_ARG, flags))));
            result = MEV_float(MTR_son(args, 1));
        }
    } catch (const MEVT_error&) {
        // DIGITS must be back before the error travels on, or the handler would run at the
        // temporary precision.
        restore();
        throw;
    }
    restore();
    return result;
}

MMMTheader* MSY_eval_bool(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_bool);
    MEVT_call args(call, context, flags, exec,
                   MEVT_frame().of_kind(kColBool).overloading(1, -1, MEV_OVL_NO_ERROR));
    if (args.answered()) return args.release();
    if (nargs(args) != 1) {
        args.reset();
        MEV_set_error(kErrArgCount, fn);
    }
    MMMTheader* x = MTR_son(args, 1);
    // TRUE, FALSE and UNKNOWN all have this category, so UNKNOWN is a valid result and raises no
    // error.
    if (MTR_category(x) == DOM_BOOL) return MMMcopy(x);
    MNST_ref r(MEV_bool(x));
    if (MTR_category(r) != DOM_BOOL) {
        r.reset();
        args.reset();
        MEV_set_error(kErrNotBool, fn);
    }
    return r.release();
}

MMMTheader* MSY_eval_id(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    MEVT_call args(call, context, flags, exec, MEVT_frame().overloading(1, -1, MEV_OVL_NO_ERROR));
    if (args.answered()) return args.release();
    // The arguments were evaluated by the prologue, so this returns their values: NULL for none, a
    // sequence for several.
    return sequence_of(args);
}

MMMTheader* MSY_eval_null(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_null);
    MEVT_call args(call, context, flags, exec, MEVT_frame().of_kind(kColNull));
    if (args.answered()) return args.release();
    // The count is saved first because args no longer holds the call after the reset.
    const size_t n = args.count();
    args.reset();
    if (n != 0) MEV_set_error(kErrArgCount, fn);
    return null_value();
}

// ---------------------------------------------------------------------------
// append, text2expr, expr2text
// ---------------------------------------------------------------------------
MMMTheader* MSY_eval_append(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_append);
    MEVT_call args(call, context, flags, exec, MEVT_frame().of_kind(kColList).overloading(1, 1));
    if (args.answered()) return args.release();
    const size_t n = nargs(args);
    if (n == 0) {
        args.reset();
        MEV_set_error(kErrArgCount, fn);
    }
    MMMTheader* l = MTR_son(args, 1);
    // With nothing to append, the argument is returned whatever its category. The list check
    // applies from two arguments on.
    if (n == 1) return MMMcopy(l);
    if (MTR_category(l) != DOM_LIST) {
        args.reset();
        MEV_set_error(kErrIllegalArg, fn);
    }
    const size_t len = MMMcounter(l);
    // One slot for each old element and for each argument after the list. For append([1, 2], 3,
    // 4), len is 2 and n is 3, giving 4 slots, and arguments 2 and 3 go to indexes 2 and 3.
    MMMTheader* r = MTR_new_cat_stat_list(len + n - 1);
    for (size_t i = 0; i < len; ++i) MMMset(MMMgetPtrAdr(r, i), MTR_son(l, i));
    for (size_t i = 2; i <= n; ++i) MMMset(MMMgetPtrAdr(r, len + i - 2), MTR_son(args, i));
    MSG_sig(r);
    return r;
}

MMMTheader* MSY_eval_text2expr(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_text2expr);
    MEVT_call args(call, context, flags, exec, MEVT_frame().overloading(1, -1));
    if (args.answered()) return args.release();
    if (nargs(args) != 1) {
        args.reset();
        MEV_set_error(kErrArgCount, fn);
    }
    if (MTR_category(MTR_son(args, 1)) != DOM_STRING) {
        args.reset();
        MEV_set_error(kErrIllegalArg, fn);
    }
    MMMTheader* tree = MPA_parse_string(MTR_son(args, 1), 1);
    if (!tree) {
        // The parser has printed its message already.
        args.reset();
        // Raises an error of its own if the parser left no error code. Otherwise the pending error
        // is passed on, so its code is not replaced.
        if (MEVV_ERROR == 0) MEV_set_error(kErrIllegalArg, fn);
        MEV_reraise();
    }
    // The parsed tree is returned without being evaluated here.
    return tree;
}

MMMTheader* MSY_eval_expr2text(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    MEVT_call args(call, context, flags, exec, MEVT_frame().of_kind(kColString));
    if (args.answered()) return args.release();
    // Several arguments are turned into one text as a sequence. The value holds its own reference,
    // so args can go before the text is made.
    MNST_ref value(sequence_of(args));
    args.reset();
    return MTR_new_cat_string(MIO_expr2text(value));
}

// ---------------------------------------------------------------------------
// map, select, split, zip
// ---------------------------------------------------------------------------
MMMTheader* MSY_eval_map(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_map);
    // Has to precede the prologue, since it marks the procedure in place while it still stands in
    // the call.
    prepare_function(call, 2);
    MEVT_call args(call, context, flags, exec, mapping_frame());
    if (args.answered()) return args.release();
    size_t n = nargs(args);
    const bool simplify = !(n > 0 && is_unsimplified(MTR_son(args, n)));
    // Taking the option off the count keeps it from reaching f as an extra argument: map(e, f,
    // Unsimplified) has n = 3 and goes on with 2. The count check follows, so map(x, Unsimplified)
    // fails with n = 1.
    if (!simplify) --n;
    if (n < 2) {
        args.reset();
        MEV_set_error(kErrArgCount, fn);
    }
    MMMTheader* x = MTR_son(args, 1);
    switch (MTR_category(x)) {
    case DOM_NULL:
        // Mapping over NULL gives NULL without calling f, though the call still needs its two
        // arguments.
        return null_value();
    case DOM_DEBUG:
    case DOM_DOMAIN:
        args.reset();
        MEV_set_error(kErrIllegalArg, fn);
    default:
        break;
    }
    MNST_ref tmpl(make_template(args, 2, n, 1));
    switch (MTR_category(x)) {
    case DOM_SET: {
        MNST_ref s(MSE_new_set());
        if (MMMcounter(x) > 0 && MTR_son(x, 0)) {
            for (MAMT_iterator it(MTR_son(x, 0)); !it.at_end(); it.next()) {
                MNST_ref v(apply_template(tmpl.addr(), it.key(), flags | kFlatOperands));
                // NULL results are dropped and equal results merge, so the new set can be smaller
                // than x.
                if (!is_null(v)) MSE_insert_set(MMMgetPtrAdr(s, 0), v);
            }
        }
        MSG_sig(s);
        return s.release();
    }
    case DOM_LIST:
        return map_sons(x, 0, tmpl.addr(), flags);
    case DOM_ARRAY: {
        MNST_ref r(MMMcopy(x));
        // The array and its separate block of elements are both made private, because the loop
        // overwrites slots inside the inner block.
        MMMchange(r.addr());
        MMMTheader** elements = MMMgetPtrAdr(r, MAR_ELEMENTS);
        MMMchange(elements);
        for (size_t i = 0; i < MMMcounter(*elements); ++i) {
            MMMTheader** slot = MMMgetPtrAdr(*elements, i);
            // Elements without a value are skipped, so f never sees them and they stay unset.
            if (!*slot || MTR_category(*slot) == DOM_NIL) continue;
            // A NULL result is stored and not dropped, since the array has to keep its shape.
            MMMTheader* v = or_null(apply_template(tmpl.addr(), *slot, flags | kFlatOperands));
            // The old element was the argument of f, so it is freed after the call has returned.
            MMMfree(*slot);
            *slot = v;
        }
        MSG_sig(*elements);
        MSG_sig(r);
        return r.release();
    }
    case DOM_TABLE: {
        MNST_ref t(MTA_new_table());
        if (MMMcounter(x) > 0 && MTR_son(x, 0)) {
            for (MAMT_iterator it(MTR_son(x, 0)); !it.at_end(); it.next()) {
                // Keys pass through unchanged and f sees the value alone. A NULL result is stored
                // as the value, so the entry remains.
                MNST_ref v(or_null(apply_template(tmpl.addr(), it.value(), flags | kOperandsAsIs)));
                MTA_write_table(t.addr(), it.key(), 0, v, 0);
            }
        }
        MSG_sig(t);
        return t.release();
    }
    case DOM_EXPR: {
        // Maps from son 1, so the operator stays: a + b becomes f(a) + f(b). That expression is
        // then normalised unless Unsimplified was given.
        MNST_ref e(map_sons(x, 1, tmpl.addr(), flags));
        if (!simplify) return e.release();
        return normalise(e, context);
    }
    default:
        // Anything that is no container is handed to f whole, so map(5, f) gives f(5).
        return or_null(apply_template(tmpl.addr(), x, flags | kOperandsAsIs));
    }
}

void MSY_select_opds(MMMTheader* x, size_t first, MMMTheader** parts, size_t nparts,
                     MMMTheader** tmpl, int32_t flags, const char* name) {
    const size_t n = MMMcounter(x);
    // fill[p] is the next free index in part p. It starts at first because the sons before that,
    // such as an expression's operator, are copied into each part.
    size_t fill[3] = {first, first, first};
    for (size_t p = 0; p < nparts; ++p) {
        // Any part may end up with all the sons, so each starts at full size. Storing it in the
        // caller's array at once lets the caller release it if a later test throws.
        parts[p] = MTR_category(x) == DOM_LIST ? MTR_new_cat_stat_list(n) : MTR_new_cat_expr(n);
        for (size_t i = 0; i < first; ++i) MMMset(MMMgetPtrAdr(parts[p], i), MTR_son(x, i));
    }
    for (size_t i = first; i < n; ++i) {
        // Splitting [1, 2, 3, 4] by a test for even numbers puts 2 and 4 in part 0, 1 and 3 in
        // part 1, and nothing in part 2. Order within a part follows x.
        const size_t p = static_cast<size_t>(test_item(tmpl, MTR_son(x, i), flags, name));
        // select has a single part, so items that test FALSE or UNKNOWN fall out here.
        if (p >= nparts) continue;
        MMMset(MMMgetPtrAdr(parts[p], fill[p]++), MTR_son(x, i));
    }
    for (size_t p = 0; p < nparts; ++p) {
        // Cuts away the slots that were never filled, which has to happen before the signature is
        // computed over the sons.
        shorten(&parts[p], fill[p]);
        MSG_sig(parts[p]);
    }
}

MMMTheader* MSY_select_split(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec,
                             bool split) {
    constexpr const char* split_name = MTR_builtin_name(MTR_CODE_MSY_eval_split);
    constexpr const char* select_name = MTR_builtin_name(MTR_CODE_MSY_eval_select);
    const char* name = split ? split_name : select_name;
    prepare_function(call, 2);
    MEVT_call args(call, context, flags, exec, mapping_frame());
    if (args.answered()) return args.release();
    const size_t n = nargs(args);
    if (n < 2) {
        args.reset();
        MEV_set_error(kErrArgCount, name);
    }
    MMMTheader* x = MTR_son(args, 1);
    switch (MTR_category(x)) {
    // Arrays are refused here, although map accepts them.
    case DOM_ARRAY:
    case DOM_DEBUG:
    case DOM_DOMAIN:
        args.reset();
        MEV_set_error(kErrIllegalArg, name);
    default:
        break;
    }
    const size_t nparts = split ? 3 : 1;
    MMMTheader* parts[3] = {nullptr, nullptr, nullptr};
    // Releases what parts still holds when the function is left, also by an error in a test. A
    // path that hands a part to the caller must set its slot to null first, or it would be freed
    // twice.
    struct Parts {
        MMMTheader** p;
        ~Parts() {
            for (int i = 0; i < 3; ++i) MMMfree(p[i]);
        }
    } held{parts};
    MNST_ref tmpl(make_template(args, 2, n, 1));
    bool evaluate = false;
    switch (MTR_category(x)) {
    case DOM_SET:
        for (size_t p = 0; p < nparts; ++p) parts[p] = MSE_new_set();
        if (MMMcounter(x) > 0 && MTR_son(x, 0)) {
            for (MAMT_iterator it(MTR_son(x, 0)); !it.at_end(); it.next()) {
                const size_t p = static_cast<size_t>(test_item(tmpl.addr(), it.key(), flags, name));
                // The element itself goes into the part, and the result of the test just decides
                // which part.
                if (p < nparts) MSE_insert_set(MMMgetPtrAdr(parts[p], 0), it.key());
            }
        }
        for (size_t p = 0; p < nparts; ++p) MSG_sig(parts[p]);
        break;
    case DOM_TABLE:
        for (size_t p = 0; p < nparts; ++p) parts[p] = MTA_new_table();
        if (MMMcounter(x) > 0 && MTR_son(x, 0)) {
            for (MAMT_iterator it(MTR_son(x, 0)); !it.at_end(); it.next()) {
                // The test receives an entry as one equation, so for the key a with value 1 the
                // function is called with a = 1. The part stores key and value separately again.
                MNST_ref eq(MTR_new_cat_expr(ID__equal, 2, it.key(), it.value()));
                const size_t p = static_cast<size_t>(test_item(tmpl.addr(), eq, flags, name));
                if (p < nparts) MTA_write_table(&parts[p], it.key(), 0, it.value(), 0);
            }
        }
        for (size_t p = 0; p < nparts; ++p) MSG_sig(parts[p]);
        break;
    case DOM_LIST:
        MSY_select_opds(x, 0, parts, nparts, tmpl.addr(), flags, name);
        break;
    case DOM_EXPR:
        MSY_select_opds(x, 1, parts, nparts, tmpl.addr(), flags, name);
        // Leaving out operands can change the normal form of an expression, so the parts are
        // normalised below. Sets, tables and lists skip that step.
        evaluate = true;
        break;
    default: {
        const size_t p = static_cast<size_t>(test_item(tmpl.addr(), x, flags, name));
        // select on a single value returns it if the test is TRUE, otherwise NULL.
        if (!split) return MMMcopy(p == 0 ? x : ZELV_CAT_NULL);
        // split puts the value in the part its test chose and NULL in the other two: for 5 and a
        // test that is FALSE the result is [NULL, 5, NULL].
        for (size_t i = 0; i < 3; ++i) parts[i] = MMMcopy(i == p ? x : ZELV_CAT_NULL);
        evaluate = true;
        break;
    }
    }
    if (evaluate)
        for (size_t p = 0; p < nparts; ++p) {
            // The old part stays in the array until the new one exists, so an error during
            // normalisation leaves it with its owner.
            MMMTheader* v = normalise(parts[p], context);
            MMMfree(parts[p]);
            parts[p] = v;
        }
    if (!split) {
        MMMTheader* r = parts[0];
        parts[0] = nullptr;
        return r;
    }
    // Created before the parts leave the array, so they are still owned if the allocation throws.
    MMMTheader* r = MTR_new_cat_stat_list(3);
    for (size_t p = 0; p < 3; ++p) {
        *MMMgetPtrAdr(r, p) = parts[p];
        // The list has taken over the reference, so the holder must not release it as well.
        parts[p] = nullptr;
    }
    MSG_sig(r);
    return r;
}

MMMTheader* MSY_eval_select(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    return MSY_select_split(call, context, flags, exec, false);
}

MMMTheader* MSY_eval_split(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    return MSY_select_split(call, context, flags, exec, true);
}

MMMTheader* MSY_eval_zip(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_zip);
    // zip takes its function third, after the two lists, unlike map, select and split.
    prepare_function(call, 3);
    MEVT_call args(call, context, flags, exec, MEVT_frame().overloading(1, 2, MEV_OVL_NO_ERROR));
    if (args.answered()) return args.release();
    const size_t n = nargs(args);
    if (n < 3 || n > 4) {
        args.reset();
        MEV_set_error(kErrArgCount, fn);
    }
    MMMTheader* l1 = MTR_son(args, 1);
    MMMTheader* l2 = MTR_son(args, 2);
    if (MTR_category(l1) != DOM_LIST || MTR_category(l2) != DOM_LIST) {
        args.reset();
        MEV_set_error(kErrIllegalArg, fn);
    }
    const size_t n1 = MMMcounter(l1);
    const size_t n2 = MMMcounter(l2);
    MMMTheader* d = n == 4 ? MTR_son(args, 4) : nullptr;
    // With a default the longer list sets the length, without one the shorter does. Lists of 3 and
    // 1 elements give 3 calls with a default and 1 without.
    const size_t len = d ? (n1 > n2 ? n1 : n2) : (n1 < n2 ? n1 : n2);
    // Passing 3 as both from and to gives no extras, so the default in argument 4 is not handed to
    // the function as a third operand.
    MNST_ref tmpl(make_template(args, 3, 3, 2));
    MNST_ref r(MTR_new_cat_stat_list(len));
    size_t kept = 0;
    for (size_t i = 0; i < len; ++i) {
        // d is read when one list has run out, which needs a default: without it, len is the
        // shorter length and both indexes stay in range.
        MMMTheader* items[2] = {i < n1 ? MTR_son(l1, i) : d, i < n2 ? MTR_son(l2, i) : d};
        MMMTheader* v = apply_template(tmpl.addr(), items, 2, flags | kFlatOperands);
        // A null pointer is an error here, while map treats it like NULL and drops it.
        if (!v) MEV_set_error(kErrIllegalArg, fn);
        if (MTR_category(v) == DOM_NULL) {
            MMMfree(v);
            continue;
        }
        *MMMgetPtrAdr(r, kept++) = v;
    }
    // NULL results were skipped, so the list is cut to what was stored before sequences among the
    // results are spliced in.
    shorten(r.addr(), kept);
    splice(r.addr());
    return r.release();
}
