/*
 * Turns a value into output, either by printing characters (linear mode) or by building a layout
 * node (pretty mode). MIO_out_category is the entry for one value: it checks the stack, looks for
 * an alias and hands expressions to MIO_out_expr and other language values to MIO_out_node. The
 * former takes its printer from the operator's function environment, the latter from a print
 * method of the domain or from the jump table. Print methods run through MIO_call_eval, and what
 * they return is sent through MIO_out_category again. The jump table holds copies of the pointers
 * in MIOV_printers, so MIO_register_printers must run after that structure is filled.
 */
#include "out/mio_dispatch.h"

#include <cstring>

#include "base/mbs_restore.h"
#include "arith/mca_number.h"
#include "out/mio_char.h"
#include "out/mio_layout.h"
#include "out/mio_out.h"
#include "base/mev_error.h"
#include "base/mev_stack.h"
#include "base/mdb_position.h"
#include "base/zel_env.h"
#include "base/zel_lang_services.h"
#include "base/zel_hooks.h"
#include "store/mpe_procenv.h"
#include "store/mns_ident.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_code.h"
#include "store/mtr_codes.h"
#include "base/mbs_errcodes.h"
#include "store/mns_ref.h"

// Indexed by category number; a null entry makes MIO_out_node use MIO_out_fallback.
MIOT_cat_out MIOV_JumpTab[MTR_CAT_COUNT] = {};

bool MIOV_STRING_UNQUOTED = false;
bool MIOV_EXPR2TEXT_MODE = false;
bool MIOV_DOM_EXT_MODE = false;
bool MIOV_PRINT_STMT = false;
bool MIOV_DEBUG_MODE = false;
bool MIOV_REALLY_DEBUG = false;
// MIO_out_category compares this counter before and after printing a value to learn whether the
// printing inside changed it.
long MIOV_NUM_STMTSEQ = 0;
long MIOV_LINES = 0;
long MIOV_KEY = 0;
// Highest position word marked so far; a position is used for a marker only if it is greater than
// this.
uint32_t MIOV_GLOBAL_DBX = 0;
// Current nesting of MIO_out_category, set back to 0 when the stack runs low.
long MIOV_OUT_DEPTH = 0;

namespace {

void default_init_stmt() { MIOV_PRINT_STMT = true; }
void default_exit_stmt() { MIOV_PRINT_STMT = false; }

// Stack that must stay free below one more level of output: the printers
// of that level and the printing of the error message raised there.
constexpr uintptr_t STACK_RESERVE = 256 * 1024;

}  // namespace

long MIOV_DEBUGGER_MODE = 99;

namespace {

// Nesting of MIO_change_global and what it saved.
long global_count = 0;
// Both saved values are meaningful only while global_count is above 0.
long saved_debugger_mode = 0;
long saved_debug_flags = 0;

// Null counts as DOM_FAIL, so callers treat a missing result and a failed one alike.
bool is_fail(MMMTheader* x) { return !x || MTR_is_cat(x, DOM_FAIL); }

// Values that the debugger listing never writes markers into.
bool is_plain(MMMTheader* x) {
    // Null and cells outside the language count as plain too, which also keeps MTR_cat from being
    // asked about them.
    if (!x || x->getType() != MMM_CAT) return true;
    switch (MTR_cat(x)) {
    case DOM_BOOL:
    case DOM_NIL:
    case DOM_NULL:
    case DOM_FAIL:
    case DOM_STRING:
    case CAT_BIG_INT:
    case DOM_FLOAT:
    case DOM_INT:
    case DOM_RAT:
    case DOM_COMPLEX:
    case DOM_DOMAIN:
    case DOM_PROC:
    case DOM_IDENT:
        return true;
    default:
        return false;
    }
}

// While a print method runs whose error the output swallows, its error
// messages must not be printed: they would land inside the output being
// written (and reset its modes). Warnings still reach the printer.
MEVT_print_hook silenced_next = nullptr;

void silenced_print(int32_t code, const char* text) {
    // Negative codes are the warnings passed on; zero and positive codes are dropped.
    if (code < 0 && silenced_next) silenced_next(code, text);
}

// Installs silenced_print for the lifetime of the object. Guards may be nested: an inner one finds
// the hook already in place and stays inactive, so only the outermost one puts the old hook back.
class SilenceErrors {
public:
    // Without the comparison a nested guard would store silenced_print as its own successor, and
    // the first warning would then call itself without end.
    explicit SilenceErrors(bool on) : active_(on && MEVV_print_error_hook != silenced_print) {
        if (!active_) return;
        silenced_next = MEVV_print_error_hook;
        MEVV_print_error_hook = silenced_print;
    }
    ~SilenceErrors() {
        if (!active_) return;
        MEVV_print_error_hook = silenced_next;
        silenced_next = nullptr;
    }
    SilenceErrors(const SilenceErrors&) = delete;
    SilenceErrors& operator=(const SilenceErrors&) = delete;

private:
    bool active_;
};

// Evaluates x under a catch point that swallows errors (null on failure).
MMMTheader* eval_quietly(MMMTheader* x) {
    // The error code from before the call is put back after a failure, so a swallowed error leaves
    // no trace for the caller.
    const int32_t pending = MEVV_ERROR;
    const SilenceErrors silence(true);
    try {
        return ZELV_services.eval_once(x);
    } catch (const MEVT_error&) {
        MEVV_ERROR = pending;
        return nullptr;
    }
}

// True when op is slot(d, "name") whose first operand is not a local.
bool is_slot_call(MMMTheader* op) {
    // Three entries are needed at least: the operator slot itself and its two operands.
    if (!MTR_is_cat(op, DOM_EXPR) || MMMcounter(op) < 3) return false;
    MMMTheader* f = *MMMgetPtrAdr(op, 0);
    if (!MNS_is_ident(f) || std::strcmp(MNS_ident_text(f), "slot") != 0) return false;
    return !MTR_is_cat(*MMMgetPtrAdr(op, 1), DOM_VAR);
}

}  // namespace

// Null means that no printer is installed. The two statement hooks have real defaults because they
// must switch MIOV_PRINT_STMT even without installed printers.
const MIOT_printers MIOV_no_printers = {
    nullptr, nullptr, nullptr,           nullptr,           nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr,           nullptr,           nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr,           nullptr,           nullptr, nullptr, nullptr,
    nullptr, nullptr, default_init_stmt, default_exit_stmt,
};
MIOT_printers MIOV_printers = MIOV_no_printers;

// Ties a category to a member of MIOT_printers, not to a function, so the table can be constant
// while the functions are filled in later. A code of 0 means that no code cell is created for the
// row.
const MIOT_printer_row MIOV_printer_rows[] = {
    {CAT_BIG_INT, &MIOT_printers::print_number, MTR_CODE_MIO_print_number},
    {DOM_FLOAT, &MIOT_printers::print_number, 0},
    {DOM_INT, &MIOT_printers::print_number, 0},
    {DOM_RAT, &MIOT_printers::print_number, 0},
    {DOM_COMPLEX, &MIOT_printers::print_complex_number, MTR_CODE_MIO_print_complex_number},
    {DOM_INTERVAL, &MIOT_printers::print_interval, MTR_CODE_MIO_print_interval},
    {DOM_STRING, &MIOT_printers::out_cat_string, MTR_CODE_MIO_out_cat_string},
    {DOM_BOOL, &MIOT_printers::out_cat_bool, MTR_CODE_MIO_out_cat_bool},
    {DOM_NULL, &MIOT_printers::out_cat_null, MTR_CODE_MIO_out_cat_null},
    {DOM_NIL, &MIOT_printers::out_cat_nil, MTR_CODE_MIO_out_cat_nil},
    {DOM_IDENT, &MIOT_printers::out_cat_ident, MTR_CODE_MIO_out_cat_ident},
    {DOM_SET, &MIOT_printers::out_cat_set, MTR_CODE_MIO_out_cat_set},
    {DOM_LIST, &MIOT_printers::out_cat_stat_list, MTR_CODE_MIO_out_cat_stat_list},
    {DOM_ARRAY, &MIOT_printers::out_cat_array, MTR_CODE_MIO_out_cat_array},
    {DOM_TABLE, &MIOT_printers::out_cat_table, MTR_CODE_MIO_out_cat_table},
    {DOM_FUNC_ENV, &MIOT_printers::out_cat_func_env, MTR_CODE_MIO_out_cat_func_env},
    {DOM_VAR, &MIOT_printers::out_cat_var, 0},
    {DOM_PROC_ENV, &MIOT_printers::out_cat_proc_env, 0},
    {DOM_EXEC, &MIOT_printers::out_cat_exec, MTR_CODE_MIO_out_cat_exec},
    {DOM_DEBUG, &MIOT_printers::out_cat_debug, MTR_CODE_MIO_out_cat_debug},
    {DOM_PROC, &MIOT_printers::out_cat_proc, 0},
    {DOM_POLY, &MIOT_printers::out_cat_poly, 0},
    {DOM_RPOLY, &MIOT_printers::out_cat_poly, 0},
    {DOM_DOMAIN, &MIOT_printers::out_cat_dom, 0},
    {CAT_DOM_ELEMENT, &MIOT_printers::out_cat_ext, 0},
    {DOM_FAIL, &MIOT_printers::out_cat_failed, MTR_CODE_MIO_out_cat_failed},
};
const size_t MIOV_printer_row_count = sizeof MIOV_printer_rows / sizeof MIOV_printer_rows[0];

// Clears the whole table first, so categories without a row, or whose printer is null, end up null
// even when this runs a second time. A later change to MIOV_printers reaches the jump table only
// through another call.
void MIO_register_printers() {
    for (MIOT_cat_out& f : MIOV_JumpTab) f = nullptr;
    for (const MIOT_printer_row& row : MIOV_printer_rows) {
        MIOT_cat_out fn = MIOV_printers.*row.printer;
        MIOV_JumpTab[row.category] = fn;
        if (fn && row.code) MMMfree(MTR_new_code(MTR_code_fn(fn), row.code));
    }
}

void MIO_init_stmt() {
    if (MIOV_printers.init_stmt) MIOV_printers.init_stmt();
    else default_init_stmt();
}

void MIO_exit_stmt() {
    if (MIOV_printers.exit_stmt) MIOV_printers.exit_stmt();
    else default_exit_stmt();
}

bool MIO_output_stack_low() {
    // Computed once per thread, on its first call, because each thread has its own stack; later
    // calls only compare the current frame with it.
    thread_local const uintptr_t floor = MEV_stack_floor(STACK_RESERVE, 2);
    return MEV_frame_below(floor);
}

// Capture mode counts as linear even when pretty printing is on, since the characters must then go
// into the line buffer instead of becoming nodes.
bool MIO_pretty_mode() { return MIOV_PRETTY_PRINT && !MIOV_PRINT_NUMBER; }

// Stands for "nothing to show" in pretty mode, where callers expect a node rather than null.
MMMTheader* MIO_empty_box() { return MIO_out_make_text(0, 0, 0, MIO_PRIO_ATOM, ""); }

// ---------------------------------------------------------------------------
// Dispatch
// ---------------------------------------------------------------------------
MMMTheader* MIO_out_category(MMMTheader** value, long context, MMMTheader* separator) {
    // The guard that lowers the depth is declared only after the stack check, so an exception
    // leaving the check would bypass it; the depth is therefore set to 0 by hand there.
    ++MIOV_OUT_DEPTH;
    if (MIO_output_stack_low()) {
        MIOV_OUT_DEPTH = 0;
        MEV_set_error(kErrOutRecursion, "");
    }
    struct depth_guard {
        ~depth_guard() {
            if (MIOV_OUT_DEPTH > 0) --MIOV_OUT_DEPTH;
        }
    } depth;

    if (!value || !*value) return MIO_pretty_mode() ? MIO_empty_box() : nullptr;

    if (MIOV_DEBUG_MODE && !is_plain(*value)) MMMchange(value);

    // A line or key beyond what a position word holds gives no position.
    uint32_t position = 0;
    if (MIOV_REALLY_DEBUG) {
        // Positions must rise strictly: with MIOV_GLOBAL_DBX at 500, a code of 500 gives no
        // marker, while 501 gives one and raises the mark to 501. A code of 0 can never pass, as
        // the mark is unsigned.
        const uint32_t code = MDB_make_position(MIOV_LINES, MIOV_KEY);
        if (code > MIOV_GLOBAL_DBX) {
            MIOV_GLOBAL_DBX = code;
            position = code;
        }
    }
    const long stmtseq = MIOV_NUM_STMTSEQ;

    MMMTheader* result = nullptr;
    MMMTheader* alias = nullptr;
    // The alias is printed in place of the value. It goes straight to MIO_out_expr or
    // MIO_out_node, so the replacement is not itself looked up as a whole in the alias table.
    if (MIOV_ALIAS && MTR_is_cat(MIOV_ALIAS_TABLE, DOM_TABLE) &&
        MTA_read_table(MIOV_ALIAS_TABLE, *value, 0, &alias) && alias) {
        MNST_ref entry(alias);
        result = MTR_is_cat(entry, DOM_EXPR) ? MIO_out_expr(entry.addr(), context, separator)
                                             : MIO_out_node(entry.addr(), context, separator);
    } else if ((*value)->getType() != MMM_CAT) {
        // Not a value of the language (a code cell, a collector, a body).
        if (!MIO_pretty_mode()) MMMfree(MIO_print_symbol(separator));
        // MIO_out_help is not given the separator, so linear mode has to print it beforehand.
        result = MIO_out_help(value);
    } else {
        result = MTR_is_cat(*value, DOM_EXPR) ? MIO_out_expr(value, context, separator)
                                              : MIO_out_node(value, context, separator);
    }

    // If printing the parts changed the counter, this level takes one off and sets no marker of
    // its own; for example 3 on entry and 4 now gives 3 again. Otherwise the value is wrapped as
    // _stmtseq(marker, value), provided a new position was found.
    if (MIOV_NUM_STMTSEQ != stmtseq) {
        --MIOV_NUM_STMTSEQ;
    } else if (position && MIOV_REALLY_DEBUG) {
        MMMTheader* op = MTR_new_cat_ident("_stmtseq");
        *value =
            MTR_build_cat_expr(op, 2, MTR_new_cat_debug(static_cast<int32_t>(position)), *value);
        MMMfree(op);
    }
    return result;
}

// Looks for a printer in this order: the domain's text conversion slot (in that mode only), its
// output slot, then the jump table. A slot method that yields DOM_FAIL declines the value, and the
// search goes on with the jump table.
MMMTheader* MIO_out_node(MMMTheader** value, long context, MMMTheader* separator) {
    MMMTheader* x = value ? *value : nullptr;
    if (!x || x->getType() != MMM_CAT) return MIO_out_help(value);
    if (x->getSize() < 4) {
        if (MIO_pretty_mode()) return MIO_out_make_text(1, 6, 0, MIO_PRIO_ATOM, "Hidden");
        MIO_print_string("Hidden");
        return nullptr;
    }
    const int cat = MTR_cat(x);

    // The print slot of the value's domain (null: none).
    MMMTheader* slot = nullptr;
    // Releases the domain on every way out, including the early returns and exceptions from print
    // methods.
    struct held {
        MMMTheader* cell;
        ~held() { MMMfree(cell); }
    } dom{ZELV_lang_services.domain_of(x)};
    MMMTheader* const domain = dom.cell;
    // Gives an owned reference or null; a slot holding DOM_FAIL is released and treated as absent.
    auto read_slot = [&](MMMTheader* name) {
        MMMTheader* s = domain ? ZELV_lang_services.domain_slot(domain, name) : nullptr;
        if (is_fail(s)) {
            MMMfree(s);
            return static_cast<MMMTheader*>(nullptr);
        }
        return s;
    };
    if (MIOV_EXPR2TEXT_MODE) slot = read_slot(MIOV_DOMAIN_ASS_EXPR2TEXT);
    if (!slot) slot = read_slot(MIOV_DOMAIN_ASS_OUTPUT);

    // Procedures are special: pretty mode gives an empty box when there is no slot or when both
    // flag bits 0x08 and 0x80 are set, and linear mode ignores the output slot, honouring only the
    // text conversion slot.
    if (cat == DOM_PROC) {
        if (MIO_pretty_mode()) {
            const int16_t flags = MTR_cat_flags(x);
            if (((flags & 0x08) && (flags & 0x80)) || !slot) {
                MMMfree(slot);
                MIO_init_stmt();
                return MIO_empty_box();
            }
        } else {
            MMMfree(slot);
            slot = MIOV_EXPR2TEXT_MODE ? read_slot(MIOV_DOMAIN_ASS_EXPR2TEXT) : nullptr;
        }
    }

    MIOT_cat_out fn = nullptr;
    if (slot) {
        // A slot holding an executable cell with four entries names a built-in printer, which is
        // called directly without the evaluator. If its first entry is no code cell, fn stays null
        // and the jump table decides.
        if (MTR_is_cat(slot, DOM_EXEC) && MMMcounter(slot) == 4) {
            MMMTheader* code = *MMMgetPtrAdr(slot, 0);
            if (code && code->getType() == MMM_CODE)
                fn = reinterpret_cast<MIOT_cat_out>(MTR_code_function(code));
            MMMfree(slot);
        } else {
            MNST_ref owned_slot(slot);
            MNST_ref r(MIO_call_eval(slot, x));
            // The method is no longer needed, so it is released before the output descends into
            // the result.
            owned_slot.reset();
            if (!is_fail(r)) {
                // A string returned by a print method is the text to show, so it appears without
                // quotes; both modes go back to their old values on return.
                const MBST_restore<bool> unquoted(MIOV_STRING_UNQUOTED, true);
                const MBST_restore<bool> ext(MIOV_DOM_EXT_MODE,
                                     cat == CAT_DOM_ELEMENT ? true : MIOV_DOM_EXT_MODE);
                return MIO_out_category(r.addr(), context, separator);
            }
        }
    }
    if (!fn && cat >= 0 && cat < MTR_CAT_COUNT) fn = MIOV_JumpTab[cat];

    if (MIO_pretty_mode()) {
        if (!fn) return MIO_out_fallback(cat);
        MMMTheader* box = fn(x, context);
        // Priority 0 means that the printer set none; the box then counts as an atom.
        if (box && MIO_get_priority(box) == 0) MIO_put_priority(box, MIO_PRIO_ATOM);
        // A negative, rational or complex number above the power's priority
        // (indexed, concatenated, called) needs brackets as in linear output.
        if (box && MIO_bitmask(context) > MIO_PRIO_POWER && MCA_is_number(x) &&
            MIO_bitmask(MIO_get_priority(box)) < MIO_PRIO_POWER)
            box = MIO_bracket(box);
        return box;
    }
    MMMfree(MIO_print_symbol(separator));
    // A fraction in divisor position needs parentheses: a/(2/3) without them would read a/2/3,
    // which is a different value. The separator is printed first so that it stays outside them.
    const bool brackets = (cat == DOM_RAT || cat == DOM_COMPLEX) && context >= MIO_CONTEXT_DIVISOR;
    if (brackets) MIO_print_char('(');
    if (fn) MMMfree(fn(x, context));
    else MMMfree(MIO_out_fallback(cat));
    if (brackets) MIO_print_char(')');
    return nullptr;
}

// Resolves the operator to a function environment and calls the output function stored there.
// Without one, the general printer for function calls takes over, and without that the fallback.
MMMTheader* MIO_out_expr(MMMTheader** expression, long context, MMMTheader* separator) {
    MMMTheader* e = *expression;
    MMMTheader* op = MMMcounter(e) ? *MMMgetPtrAdr(e, 0) : nullptr;

    // Holds an owned reference in each branch, hence the copy of a domain element; owned_f
    // releases it at the end.
    MMMTheader* f = nullptr;
    if (MNS_is_ident(op)) {
        f = MPE_read_val_nowarn(op);
    } else if (MTR_is_cat(op, CAT_DOM_ELEMENT)) {
        f = MMMcopy(op);
    } else if (is_slot_call(op) && !MIOV_REALLY_DEBUG && !MIOV_ACT_PROC) {
        // Evaluation is tried only outside marker output and while MIOV_ACT_PROC is not set; a
        // failure simply leaves no environment.
        f = eval_quietly(op);
    }
    // An operator that is a domain element is evaluated once more, as the result may be a function
    // environment.
    if (MTR_is_cat(f, CAT_DOM_ELEMENT) && !MIOV_REALLY_DEBUG) {
        MMMTheader* g = eval_quietly(f);
        MMMfree(f);
        f = g;
    }
    MMMTheader* fenv = MTR_is_cat(f, DOM_FUNC_ENV) ? f : nullptr;

    MMMTheader* exec = fenv && MMMcounter(fenv) > 1 ? *MMMgetPtrAdr(fenv, 1) : nullptr;
    MMMTheader* code =
        MTR_is_cat(exec, DOM_EXEC) && MMMcounter(exec) > 0 ? *MMMgetPtrAdr(exec, 0) : nullptr;
    // fenv, exec and code are borrowed from f, so this reference must live until the output
    // function has returned.
    const MNST_ref owned_f(f);
    MMMTheader* result = nullptr;
    {
        if (code && code->getType() == MMM_CODE) {
            MMMTheader* prio = MMMcounter(exec) > 1 ? *MMMgetPtrAdr(exec, 1) : nullptr;
            const long priority = MTR_is_cat(prio, DOM_INT) ? ZELV_services.int_value(prio) : 0;
            // For a MIO_CONTEXT_STMT context, an operator of priority MIO_CONTEXT_STMT keeps it,
            // one of priority MIO_CONTEXT_TOP gets that as its context, and any other gets 0.
            // Other contexts pass unchanged.
            long ctx = context;
            // Inside a condition an operator is an operand; a statement
            // sequence stays in parentheses, since a condition is one
            // statement.
            if (ctx == MIO_CONTEXT_STMT && priority != MIO_CONTEXT_STMT)
                ctx = priority == MIO_CONTEXT_TOP ? MIO_CONTEXT_TOP : 0;
            MIOT_op_out fn = reinterpret_cast<MIOT_op_out>(MTR_code_function(code));
            result = fn(expression, fenv, ctx, separator);
        } else if (MIOV_printers.out_stand_sys_func) {
            result = MIOV_printers.out_stand_sys_func(expression, fenv, context, separator);
        } else {
            if (!MIO_pretty_mode()) MMMfree(MIO_print_symbol(separator));
            result = MIO_out_fallback(DOM_EXPR);
        }
    }
    return result;
}


// Applies a print method to a value and gives back an owned result, leaving the evaluator's
// visible state (last result, history, assignment mark, debug mode, pending error) as it was, so
// that printing does not disturb the session.
MMMTheader* MIO_call_eval(MMMTheader* function, MMMTheader* value) {
    // With a recursion error already pending, another evaluation is not attempted; the placeholder
    // is returned instead.
    if (MEVV_ERROR == kErrRecursive) return MTR_new_cat_ident("????");
    int32_t& depth = ZELV_REAL_PROC_DEPTH;
    if (depth > MEVV_MAXDEPTH) MEV_set_error(kErrRecursive, "See ?MAXDEPTH");

    ++depth;
    const int32_t assigned = MEVV_ASSIGNED;
    MMMTheader* last = MMMcopy(MEVV_EVAL_LAST);
    MMMTheader* env = MEVV_ACT_ENV;
    MMMTheader* h[3] = {nullptr, nullptr, nullptr};
    int32_t hn = 0;
    if (env) MPE_env_get_history(env, &h[0], &h[1], &h[2], &hn);
    const long debug = ZELV_env.getDebugMode();
    ZELV_env.setDebugOff();
    const int32_t pending = MEVV_ERROR;

    // The value is passed as hold(value), so the method receives it as it stands instead of
    // evaluated a second time.
    MMMTheader* hold = MTR_new_cat_ident("hold");
    MMMTheader* call = MTR_build_cat_expr(function, 1, MTR_new_cat_expr(hold, 1, value));
    MMMfree(hold);

    // Linear output swallows an error of the method and prints `????`;
    // pretty output (also inside a capture) and text conversion raise it.
    const bool reraise = MIOV_PRETTY_PRINT || MIOV_EXPR2TEXT_MODE;
    MMMTheader* result = nullptr;
    int32_t raised = 0;
    // The method starts without a pending error; the earlier one is put back at the end unless a
    // new error is raised.
    MEVV_ERROR = 0;
    {
        const SilenceErrors silence(!reraise);
        try {
            result = ZELV_services.eval_once(call);
        } catch (const MEVT_error& err) {
            // A code of 0 is replaced, because raised == 0 means below that no error occurred.
            raised = err.code ? err.code : kErrRecursive;
            result = MTR_new_cat_ident("????");
        }
    }
    MMMfree(call);

    // The state is restored before the error is thrown on, so the caller finds it unchanged in
    // both cases.
    --depth;
    MEVV_ASSIGNED = assigned;
    MMMreplace(&MEVV_EVAL_LAST, last);
    MMMfree(last);
    if (env) MPE_env_restore_history(env, h[0], h[1], h[2], hn);
    ZELV_env.setDebugMode(debug);
    if (raised && reraise) {
        MMMfree(result);
        MEVV_ERROR = raised;
        throw MEVT_error{raised};
    }
    MEVV_ERROR = pending;
    // A method without a result counts as returning the null object, so the caller never gets a
    // null pointer.
    return result ? result : MMMcopy(ZELV_CAT_NULL);
}

// Mode 1 enters, mode 0 leaves and mode 2 leaves all levels at once. Calls nest: after 1, 1, 0 the
// count is 1 and the changed settings still hold; the next 0 restores them. Mode 0 or 2 without a
// preceding 1 does nothing.
void MIO_change_global(int mode) {
    auto restore = [] {
        MIOV_DEBUGGER_MODE = saved_debugger_mode;
        ZELV_env.setDebugMode(saved_debug_flags);
    };
    switch (mode) {
    case 1:
        if (global_count++ == 0) {
            saved_debugger_mode = MIOV_DEBUGGER_MODE;
            saved_debug_flags = ZELV_env.getDebugMode();
            MIOV_DEBUGGER_MODE = 99;
            ZELV_env.setDebugOff();
        }
        break;
    case 0:
        if (global_count > 0 && --global_count == 0) restore();
        break;
    case 2:
        if (global_count > 0) {
            restore();
            global_count = 0;
        }
        break;
    default:
        break;
    }
}

MMMTheader* MIO_out_fallback(int cat) {
    if (MIO_pretty_mode()) {
        MIO_make_NUM_BUFFER(nullptr);
        MIO_print_format_number("/* %ld */", cat);
        return MIO_flush_NUM_BUFFER();
    }
    MIO_print_format_number("/* %ld */", cat);
    return nullptr;
}
