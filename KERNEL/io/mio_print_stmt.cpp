#include "io/mio_print_stmt.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/mbs_restore.h"
#include "base/mcl_bytestream.h"
#include "out/mio_char.h"
#include "out/mio_dispatch.h"
#include "out/mio_layout.h"
#include "out/mio_out.h"
#include "io/mio_print_call.h"
#include "base/mev_error.h"
#include "io/mdb_debuginfo.h"
#include "lang/mev_proc.h"
#include "base/zel_env.h"
#include "base/zel_lang_services.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"

long MIOV_INDENT = 0;

namespace {

// The option bits "option ..." shows (noExpose brings noDebug along).
constexpr int16_t PROC_OPTIONS =
    MEV_PROC_NODEBUG | MEV_PROC_HOLD | MEV_PROC_REMEMBER_OPT | MEV_PROC_ARROW | MEV_PROC_ESCAPE;

// Context of statement conditions and ranges.
constexpr long CONDITION = 3000;
// Context of the left side of an assignment: above every operator's
// priority, below that of the operand of "::".
constexpr long ASSIGNEE = 1999;
// Context of an argument: sequences and statements are bracketed.
constexpr long ARGUMENT = 20;
// Context that brackets a sequence generator and every operator below it.
constexpr long SEQUENCE = 300;
// Text width of a listing: no line is ever broken.
constexpr long LISTING_WIDTH = INT32_MAX;

bool is_nil(MMMTheader* x) { return !x || MTR_is_cat(x, DOM_NIL); }

MMMTheader** slot(MMMTheader** e, size_t i) { return MMMgetPtrAdr(*e, i); }

// Prints through a slot, so that the listing's changes land in the tree.
void out(MMMTheader** at, long context) { MMMfree(MIO_out_category(at, context, nullptr)); }
void out_top(MMMTheader** at) { MMMfree(MIO_out_help(at)); }
// A part of a statement (a bound, a value, one statement of a sequence):
// as at top level, but NULL, which prints as nothing there, as "()", so
// that the part is not lost.
void out_part(MMMTheader** at, long context = MIO_CONTEXT_TOP) {
    if (MTR_is_cat(*at, DOM_NULL)) MIO_print_string("()");
    else out(at, context);
}
// Prints a copy (parts that the listing never changes).
void out_copy(MMMTheader* x, long context) {
    MNST_ref copy(MMMcopy(x));
    MMMfree(MIO_out_category(copy.addr(), context, nullptr));
}
void out_value_copy(MMMTheader* x, long context) {
    if (MTR_is_cat(x, DOM_NULL)) MIO_print_string("null()");
    else out_copy(x, context);
}

void nl() { MIO_print_blanks(0, true); }

// The statement form: the empty box of the pretty form.
MMMTheader* stmt_form() {
    MIO_init_stmt();
    return MIO_empty_box();
}

// A statement with a wrong number of operands prints as a call.
MMMTheader* as_call(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator) {
    if (MIOV_printers.out_stand_sys_func)
        return MIOV_printers.out_stand_sys_func(e, fenv, context, separator);
    MMMfree(MIO_print_symbol(separator));
    MIO_print_format_number("/* %ld */", DOM_EXPR);
    return nullptr;
}

// Puts the indentation back on every way out of a statement printer.
struct indent_restore {
    long saved = MIOV_INDENT;
    ~indent_restore() { MIOV_INDENT = saved; }
};

// The closing parenthesis of MIO_out_stmt.
struct stmt_close {
    int open;
    void done() const {
        if (open) MIO_print_char(')');
    }
};

bool verbose_debug() { return (ZELV_env.getDebugMode() & ZEL_DEBUG_VERBOSE) != 0; }

// The position of the line being printed in the listing: 0 beyond the
// last line a position word holds, or with a key the file table could not
// give.
uint32_t listing_position() { return MDB_make_position(MIOV_LINES, MIOV_KEY); }

// A debug value of the current listing line appended to the sequence in
// *at (a marker that equals the last one made is not repeated).
void append_marker(MMMTheader** at) {
    MMMTheader* info = MDB_create_debug_info(listing_position());
    *at = MDB_append_info(*at, info);
}

void stmt_newline() { MIO_print_blanks(0, true); }
void stmt_indent(long delta) { MIO_print_blanks(delta, false); }
void enter_stmt_form() {
    MIOV_PRINT_STMT = true;
    MIO_init_BLOCK();
}
void leave_stmt_form() {
    MIOV_PRINT_STMT = false;
    MIO_exit_BLOCK();
}

// --- the procedures being printed ---------------------------------------------
// MIOV_ACT_PROC is a chain of pairs (procedure, next), innermost first.
struct act_proc_push {
    MMMTheader* node;
    explicit act_proc_push(MMMTheader* p) {
        node = MMMcalloc(MMM_PAIR, 0, 2);
        *MMMgetPtrAdr(node, 0) = MMMcopy(p);
        *MMMgetPtrAdr(node, 1) = MIOV_ACT_PROC;
        MIOV_ACT_PROC = node;
    }
    ~act_proc_push() {
        if (MIOV_ACT_PROC != node) return;
        MMMTheader** next = MMMgetPtrAdr(node, 1);
        MIOV_ACT_PROC = *next;
        *next = nullptr;
        MMMfree(node);
    }
    act_proc_push(const act_proc_push&) = delete;
    act_proc_push& operator=(const act_proc_push&) = delete;
};

// The environment body d steps out along the lexical chain.
MMMTheader* env_out(MMMTheader* env, long d) {
    for (long i = 0; env && i < d; ++i)
        env = MPE_is_env(env) ? MTR_son_or_null(env, MPE_OUTER) : nullptr;
    return MPE_is_env(env) ? env : nullptr;
}

// The name of a local variable, new reference or null.
MMMTheader* var_name(int32_t depth, int32_t index) {
    MMMTheader* proc = nullptr;
    if (MIOV_ACT_PROC) {
        // Out through the printed procedures, and from the first closure
        // among them along its environment chain: a procedure printed
        // inside a closure reaches the closure's outer locals too.
        long d = depth;
        for (MMMTheader* node = MIOV_ACT_PROC; node; node = MTR_son_or_null(node, 1), --d) {
            MMMTheader* printed = MTR_son_or_null(node, 0);
            if (d == 0) {
                proc = printed;
                break;
            }
            MMMTheader* closure = MTR_son_or_null(printed, MEV_PROC_CLOSURE);
            if (MTR_is_cat(closure, DOM_PROC_ENV)) {
                proc = MTR_son_or_null(env_out(MTR_son_or_null(closure, 0), d - 1), MPE_PROC);
                break;
            }
        }
    } else {
        MMMTheader* active = MEVV_ACT_ENV;
        proc = MTR_son_or_null(env_out(active, depth), MPE_PROC);
    }
    if (!MTR_is_cat(proc, DOM_PROC) || index < 0) return nullptr;
    return MPE_var_idx2ident(index, proc);
}

// The operands of a parameter-like son: one value, or the operands of an
// expression; NIL gives none.
std::vector<MMMTheader*> items_of(MMMTheader* x) {
    std::vector<MMMTheader*> v;
    if (is_nil(x)) return v;
    if (MTR_is_cat(x, DOM_EXPR)) {
        for (size_t i = 1; i < MMMcounter(x); ++i) v.push_back(*MMMgetPtrAdr(x, i));
    } else {
        v.push_back(x);
    }
    return v;
}

// The i-th entry (from 0) of a types or defaults son over n items: the
// whole son for a single item, else operand i + 1; null for none.
MMMTheader* attribute_of(MMMTheader* attrs, size_t i, bool single) {
    if (is_nil(attrs)) return nullptr;
    MMMTheader* a =
        single ? attrs : (MTR_is_cat(attrs, DOM_EXPR) ? MTR_son_or_null(attrs, i + 1) : nullptr);
    return is_nil(a) ? nullptr : a;
}

// Parameters or locals: each item, " = " default, " : " type.
void print_items(MMMTheader* items, MMMTheader* defaults, MMMTheader* types) {
    const std::vector<MMMTheader*> v = items_of(items);
    const bool single = !MTR_is_cat(items, DOM_EXPR);
    for (size_t i = 0; i < v.size(); ++i) {
        if (i) MIO_print_string(", ");
        out_copy(v[i], 20);
        if (MMMTheader* d = attribute_of(defaults, i, single)) {
            MIO_print_string(" = ");
            out_value_copy(d, 400);
        }
        if (MMMTheader* t = attribute_of(types, i, single)) {
            MIO_print_string(" : ");
            out_value_copy(t, 400);
        }
    }
}

// Resigns the expressions and procedures of a tree bottom-up after the
// listing replaced some of their sons (debug values keep signature 0).
void resign(MMMTheader* root) {
    struct frame {
        MMMTheader* cell;
        size_t next;
    };
    std::vector<frame> stack;
    auto wants = [](MMMTheader* c) { return MTR_is_cat(c, DOM_EXPR) || MTR_is_cat(c, DOM_PROC); };
    if (!wants(root)) return;
    stack.push_back({root, 0});
    while (!stack.empty()) {
        frame& f = stack.back();
        if (f.next < MMMcounter(f.cell)) {
            MMMTheader* c = *MMMgetPtrAdr(f.cell, f.next++);
            if (wants(c)) stack.push_back({c, 0});
            continue;
        }
        MSG_sig(f.cell);
        stack.pop_back();
    }
}

}  // namespace

void MIO_print_stmt_init() {
    MIOV_printers.out_cat_proc = MIO_out_cat_proc;
    MIOV_printers.out_cat_var = MIO_out_cat_var;
    MIOV_printers.out_cat_debug = MIO_out_cat_debug;
    MIOV_printers.init_stmt = enter_stmt_form;
    MIOV_printers.exit_stmt = leave_stmt_form;
    MIOV_stmt_newline = stmt_newline;
    MIOV_stmt_indent = stmt_indent;
}

void MIO_print_blanks(long delta, bool line_break) {
    MIOV_INDENT += delta;
    if (MIOV_INDENT < 0) MIOV_INDENT = 0;
    if (!line_break) return;
    MIO_print_char('\n');
    ++MIOV_LINES;
    for (long i = 0; i < MIOV_INDENT; ++i) MIO_print_char(' ');
}

int MIO_out_stmt(MMMTheader**, long context, MMMTheader* separator) {
    MMMfree(MIO_print_symbol(separator));
    if (MIO_bitmask(context) > MIO_CONTEXT_TOP) {
        MIO_print_char('(');
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Statement sequences
// ---------------------------------------------------------------------------
MMMTheader* MIO_out_stmtseq(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator) {
    if (MIO_pretty_mode()) return stmt_form();
    const size_t n = MMMcounter(*e);
    if (n < 3) return as_call(e, fenv, context, separator);
    const indent_restore indent;
    MMMfree(MIO_print_symbol(separator));
    const bool open = MIO_bitmask(context) >= MIO_CONTEXT_TOP;
    if (open) MIO_print_char('(');

    const bool listing = MIOV_REALLY_DEBUG;
    const bool verbose = verbose_debug();
    // In the listing the printed copy is rebuilt with a debug value in
    // front of every statement.
    struct operands {
        std::vector<MMMTheader*> cells;
        ~operands() {
            for (MMMTheader* c : cells) MMMfree(c);
        }
    } rebuilt;
    if (listing) {
        ++MIOV_NUM_STMTSEQ;
        rebuilt.cells.reserve(2 * (n - 1));
    }
    bool first = true;
    for (size_t i = 1; i < n; ++i) {
        MMMTheader* x = *slot(e, i);
        if (MTR_is_cat(x, DOM_DEBUG) && (listing || !verbose)) continue;
        if (!first) MMMfree(MIO_print_symbol(MIOV_S_STMTSEQ));
        first = false;
        if (!listing) {
            out_part(slot(e, i));
            continue;
        }
        const uint32_t position = listing_position();
        if (position > MIOV_GLOBAL_DBX) MIOV_GLOBAL_DBX = position;
        rebuilt.cells.push_back(MTR_new_cat_debug(static_cast<int32_t>(position)));
        rebuilt.cells.push_back(MMMcopy(x));
        out_part(&rebuilt.cells.back());
    }
    if (listing) {
        MMMTheader* seq =
            MTR_build_cat_expr_array(*slot(e, 0), rebuilt.cells.size(), rebuilt.cells.data());
        rebuilt.cells.clear();
        MMMfree(*e);
        *e = seq;
    }
    if (open) MIO_print_char(')');
    return nullptr;
}

// ---------------------------------------------------------------------------
// Statements
// ---------------------------------------------------------------------------
MMMTheader* MIO_out_assign(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator) {
    if (MIO_pretty_mode()) return stmt_form();
    if (MMMcounter(*e) != 3) return as_call(e, fenv, context, separator);
    const stmt_close close{MIO_out_stmt(e, context, separator)};
    // The left side reads back as the target only bare or in parentheses:
    // operators, sequences and statements are bracketed as operands of the
    // strongest binding, values other than names and lists always.
    MMMTheader* lhs = *slot(e, 1);
    if (MTR_is_cat(lhs, DOM_EXPR)) {
        out(slot(e, 1), ASSIGNEE);
    } else if (MTR_is_cat(lhs, DOM_IDENT) || MTR_is_cat(lhs, DOM_VAR) ||
               MTR_is_cat(lhs, DOM_LIST)) {
        out_top(slot(e, 1));
    } else {
        MIO_print_char('(');
        out_top(slot(e, 1));
        MIO_print_char(')');
    }
    MIO_print_string(" := ");
    out(slot(e, 2), 20);
    close.done();
    return nullptr;
}

namespace {

// "delete a, b" and "save a, b".
MMMTheader* word_and_operands(const char* word, MMMTheader** e, MMMTheader* fenv, long context,
                              MMMTheader* separator) {
    if (MIO_pretty_mode()) return stmt_form();
    const size_t n = MMMcounter(*e);
    if (n < 2) return as_call(e, fenv, context, separator);
    const stmt_close close{MIO_out_stmt(e, context, separator)};
    MIO_print_string(word);
    // Each operand as a call argument: a sequence or a statement among
    // them in parentheses.
    for (size_t i = 1; i < n; ++i) {
        if (i > 1) MIO_print_string(", ");
        out(slot(e, i), ARGUMENT);
    }
    close.done();
    return nullptr;
}

// The body of a loop: +2 NL body -2, unless it is NIL.
void loop_body(MMMTheader** at) {
    if (is_nil(*at)) return;
    MIO_print_blanks(2, true);
    out(at, 0);
    MIO_print_blanks(-2, false);
}

// _for and _for_down.
MMMTheader* for_loop(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator,
                     bool down) {
    if (MIO_pretty_mode()) return stmt_form();
    if (MMMcounter(*e) != 6) return as_call(e, fenv, context, separator);
    const indent_restore indent;
    const stmt_close close{MIO_out_stmt(e, context, separator)};
    MIO_print_string("for ");
    out_top(slot(e, 1));
    MIO_print_string(" from ");
    out_part(slot(e, 2));
    MIO_print_string(down ? " downto " : " to ");
    // A sequence generator ending the bound would take the step as its own.
    out_part(slot(e, 3), is_nil(*slot(e, 4)) ? MIO_CONTEXT_TOP : SEQUENCE);
    if (!is_nil(*slot(e, 4))) {
        MIO_print_string(" step ");
        out_part(slot(e, 4));
    }
    MIO_print_string(down ? " do" : " do ");
    loop_body(slot(e, 5));
    nl();
    MIO_print_string("end_for");
    close.done();
    return nullptr;
}

// A word without operands: next, break, quit.
MMMTheader* keyword(const char* word, MMMTheader** e, long context, MMMTheader* separator) {
    if (MIO_pretty_mode()) return stmt_form();
    const stmt_close close{MIO_out_stmt(e, context, separator)};
    MIO_print_string(word);
    close.done();
    return nullptr;
}

}  // namespace

MMMTheader* MIO_out_delete(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator) {
    return word_and_operands("delete ", e, fenv, context, separator);
}

MMMTheader* MIO_out_save(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator) {
    return word_and_operands("save ", e, fenv, context, separator);
}

MMMTheader* MIO_out_if(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator) {
    if (MIO_pretty_mode()) return stmt_form();
    if (MMMcounter(*e) != 4) return as_call(e, fenv, context, separator);
    const indent_restore indent;
    const stmt_close close{MIO_out_stmt(e, context, separator)};
    MIO_print_string("if ");
    out_part(slot(e, 1), CONDITION);
    MIO_print_string(" then ");
    MIO_print_blanks(2, true);
    if (!is_nil(*slot(e, 2))) out(slot(e, 2), 0);
    MIO_print_blanks(-2, true);
    if (!is_nil(*slot(e, 3))) {
        MIO_print_string("else ");
        MIO_print_blanks(2, true);
        out(slot(e, 3), 0);
        MIO_print_blanks(-2, true);
    }
    MIO_print_string("end_if");
    close.done();
    return nullptr;
}

MMMTheader* MIO_out_case(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator) {
    if (MIO_pretty_mode()) return stmt_form();
    const size_t n = MMMcounter(*e);
    if (n < 3) return as_call(e, fenv, context, separator);
    const indent_restore indent;
    const stmt_close close{MIO_out_stmt(e, context, separator)};
    MIO_print_string("case ");
    out_part(slot(e, 1), CONDITION);
    MIO_print_blanks(2, false);
    const size_t pairs = (n - 2) / 2;
    for (size_t k = 0; k < pairs; ++k) {
        nl();
        MIO_print_string("of ");
        {
            const MBST_restore<bool> quiet(MIOV_REALLY_DEBUG, false);
            out_part(slot(e, 2 + 2 * k));
        }
        MIO_print_string(" do ");
        MIO_print_blanks(2, true);
        if (!is_nil(*slot(e, 3 + 2 * k))) out(slot(e, 3 + 2 * k), 0);
        MIO_print_blanks(-2, false);
    }
    if (n % 2 == 1) {
        nl();
        MIO_print_string("otherwise");
        MIO_print_blanks(2, true);
        out(slot(e, n - 1), 0);
        MIO_print_blanks(-2, false);
    }
    MIO_print_blanks(-2, true);
    MIO_print_string("end_case");
    close.done();
    return nullptr;
}

MMMTheader* MIO_out_for(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator) {
    return for_loop(e, fenv, context, separator, false);
}

MMMTheader* MIO_out_for_down(MMMTheader** e, MMMTheader* fenv, long context,
                             MMMTheader* separator) {
    return for_loop(e, fenv, context, separator, true);
}

MMMTheader* MIO_out_for_in(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator) {
    if (MIO_pretty_mode()) return stmt_form();
    if (MMMcounter(*e) != 4) return as_call(e, fenv, context, separator);
    const indent_restore indent;
    const stmt_close close{MIO_out_stmt(e, context, separator)};
    MIO_print_string("for ");
    out_top(slot(e, 1));
    MIO_print_string(" in ");
    out_part(slot(e, 2), CONDITION);
    MIO_print_string(" do ");
    loop_body(slot(e, 3));
    nl();
    MIO_print_string("end_for");
    close.done();
    return nullptr;
}

MMMTheader* MIO_out_while(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator) {
    if (MIO_pretty_mode()) return stmt_form();
    if (MMMcounter(*e) != 3) return as_call(e, fenv, context, separator);
    const indent_restore indent;
    const stmt_close close{MIO_out_stmt(e, context, separator)};
    MIO_print_string("while ");
    out_part(slot(e, 1), CONDITION);
    MIO_print_string(" do");
    loop_body(slot(e, 2));
    nl();
    MIO_print_string("end_while");
    close.done();
    return nullptr;
}

MMMTheader* MIO_out_repeat(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator) {
    if (MIO_pretty_mode()) return stmt_form();
    if (MMMcounter(*e) != 3) return as_call(e, fenv, context, separator);
    const indent_restore indent;
    const stmt_close close{MIO_out_stmt(e, context, separator)};
    MIO_print_string("repeat ");
    loop_body(slot(e, 1));
    nl();
    // The listing marks the line of "until" at the end of the body.
    if (MIOV_REALLY_DEBUG) append_marker(slot(e, 1));
    MIO_print_string("until ");
    {
        const MBST_restore<bool> quiet(MIOV_REALLY_DEBUG, false);
        out_part(slot(e, 2), CONDITION);
    }
    MIO_print_string(" end_repeat");
    close.done();
    return nullptr;
}

MMMTheader* MIO_out_next(MMMTheader** e, MMMTheader*, long context, MMMTheader* separator) {
    return keyword("next", e, context, separator);
}

MMMTheader* MIO_out_break(MMMTheader** e, MMMTheader*, long context, MMMTheader* separator) {
    return keyword("break", e, context, separator);
}

MMMTheader* MIO_out_quit(MMMTheader** e, MMMTheader*, long context, MMMTheader* separator) {
    return keyword("quit", e, context, separator);
}

// ---------------------------------------------------------------------------
// Procedures, local variables, debug markers
// ---------------------------------------------------------------------------
MMMTheader* MIO_out_cat_proc(MMMTheader* p, long context) {
    if (MIO_pretty_mode()) return stmt_form();
    if (!MTR_is_cat(p, DOM_PROC) || MMMcounter(p) <= MEV_PROC_SAVE) {
        MIO_print_format_number("/* %ld */", DOM_PROC);
        return nullptr;
    }
    // Shared procedures are never changed by the listing (the stack of
    // printed procedures holds one more reference from here on).
    const bool is_private = p->getRef() <= 1;
    const act_proc_push pushed(p);
    const indent_restore indent;
    const MBST_restore<bool> debug(MIOV_DEBUG_MODE, MIOV_DEBUG_MODE);
    const MBST_restore<bool> listing(MIOV_REALLY_DEBUG, false);
    // A procedure with positions prints as it is; one without them gets
    // them in the listing, unless it is shared (its body would change for
    // every holder).
    const bool has_info = MDB_has_debug_infos(p);
    if (has_info) MIOV_DEBUG_MODE = false;
    const bool list_body = MIOV_DEBUG_MODE && is_private;
    const int16_t flags = MTR_cat_flags(p);
    const bool hidden = (flags & MEV_PROC_NOEXPOSE) != 0;

    if (!MIOV_DEBUG_MODE && (flags & MEV_PROC_NORMALISED) && (flags & MEV_PROC_ARROW)) {
        const bool open = MIO_bitmask(context) > 20;
        if (open) MIO_print_char('(');
        if (is_nil(MTR_son_or_null(p, MEV_PROC_PARAMS))) MIO_print_string("()");
        else out_copy(MTR_son_or_null(p, MEV_PROC_PARAMS), 20);
        MIO_print_string(" -> ");
        MIO_print_blanks(2, false);
        if (hidden) MIO_print_string("/* Hidden */");
        else out(MMMgetPtrAdr(p, MEV_PROC_BODY), 20);
        MIO_print_blanks(-2, false);
        if (open) MIO_print_char(')');
        return nullptr;
    }

    MIO_print_string("proc(");
    print_items(MTR_son_or_null(p, MEV_PROC_PARAMS), MTR_son_or_null(p, MEV_PROC_DEFAULTS),
                MTR_son_or_null(p, MEV_PROC_PARAM_TYPES));
    MIO_print_char(')');
    if (!is_nil(MTR_son_or_null(p, MEV_PROC_RETURN_TYPE))) {
        MIO_print_string(" : ");
        out_value_copy(MTR_son_or_null(p, MEV_PROC_RETURN_TYPE), 400);
    }
    MIO_print_blanks(2, false);
    MMMTheader* name = MTR_son_or_null(p, MEV_PROC_NAME);
    if (!is_nil(name) && !(MTR_is_cat(name, DOM_EXPR) && MMMcounter(name) == 1)) {
        nl();
        MIO_print_string("name ");
        {
            // The name prints with global names, however it is left.
            struct global_names {
                global_names() { MIO_change_global(1); }
                ~global_names() { MIO_change_global(0); }
            } global;
            out_copy(name, MIO_CONTEXT_TOP);
        }
        MIO_print_char(';');
    }
    if (!is_nil(MTR_son_or_null(p, MEV_PROC_LOCALS))) {
        nl();
        MIO_print_string("local ");
        print_items(MTR_son_or_null(p, MEV_PROC_LOCALS), nullptr,
                    MTR_son_or_null(p, MEV_PROC_LOCAL_TYPES));
        MIO_print_char(';');
    }
    const std::vector<MMMTheader*> saved = items_of(MTR_son_or_null(p, MEV_PROC_SAVE));
    if (!saved.empty()) {
        nl();
        MIO_print_string("save ");
        for (size_t i = 0; i < saved.size(); ++i) {
            if (i) MIO_print_string(", ");
            out_copy(saved[i], MIO_CONTEXT_TOP);
        }
        MIO_print_char(';');
    }
    if (flags & PROC_OPTIONS) {
        static const struct {
            int16_t flag;
            const char* name;
        } options[] = {{MEV_PROC_REMEMBER_OPT, "remember"}, {MEV_PROC_HOLD, "hold"},
                       {MEV_PROC_NODEBUG, "noDebug"},       {MEV_PROC_NOEXPOSE, "noExpose"},
                       {MEV_PROC_ARROW, "arrow"},           {MEV_PROC_ESCAPE, "escape"}};
        nl();
        MIO_print_string("option ");
        bool first = true;
        for (const auto& o : options) {
            if (!(flags & o.flag)) continue;
            if (!first) MIO_print_string(", ");
            first = false;
            MIO_print_string(o.name);
        }
        MIO_print_char(';');
    }
    MIO_print_blanks(-2, true);
    MIO_print_string("begin");
    if (hidden) {
        nl();
        MIO_print_string("  /* Hidden */");
    } else if (!is_nil(MTR_son_or_null(p, MEV_PROC_BODY))) {
        MIOV_REALLY_DEBUG = list_body;
        MIO_print_blanks(2, true);
        out(MMMgetPtrAdr(p, MEV_PROC_BODY), 0);
        MIO_print_blanks(-2, false);
    }
    nl();
    if (list_body && MIOV_REALLY_DEBUG) append_marker(MMMgetPtrAdr(p, MEV_PROC_BODY));
    MIO_print_string("end_proc");
    return nullptr;
}

MMMTheader* MIO_out_cat_var(MMMTheader* v, long context) {
    int32_t words[2] = {0, 0};
    MMMTheader* body = MTR_son_or_null(v, 0);
    if (body && body->getType() == MMM_VAR && body->getSize() >= 8)
        std::memcpy(words, body->getMem(), 8);
    MNST_ref name(var_name(words[0], words[1]));
    if (name) return MIO_out_category(name.addr(), context, nullptr);
    const bool pretty = MIO_pretty_mode();
    if (pretty) MIO_make_STRING_BUFFER(nullptr);
    MIO_print_format_number("DOM_VAR(%ld,", words[0]);
    MIO_print_format_number("%ld)", words[1]);
    return pretty ? MIO_flush_STRING_BUFFER() : nullptr;
}

MMMTheader* MIO_out_cat_debug(MMMTheader* m, long) {
    if (MIO_pretty_mode()) return MIO_empty_box();
    if (!verbose_debug()) return nullptr;
    const uint32_t word = MDB_get_info(m);
    MIO_print_string("// ");
    MIO_print_format_string("%s:", MDB_get_direct_filename(MDB_position_key(word)));
    MIO_print_format_number("%ld", MDB_position_line(word));
    return nullptr;
}

// ---------------------------------------------------------------------------
// The debugger's listing
// ---------------------------------------------------------------------------
namespace {

// A cell global set aside (null meanwhile); what it holds when the scope
// ends is released and the kept cell comes back.
class aside_cell {
public:
    explicit aside_cell(MMMTheader*& global) : global_(global), kept_(global) { global = nullptr; }
    ~aside_cell() {
        MMMfree(global_);
        global_ = kept_;
    }
    aside_cell(const aside_cell&) = delete;
    aside_cell& operator=(const aside_cell&) = delete;

private:
    MMMTheader*& global_;
    MMMTheader* kept_;
};

// No profiling and no interrupt while a listing is written.
struct quiet_scope {
    void* profiler = ZELV_lang_services.profile_off();
    quiet_scope() { MEV_disable_interrupt(); }
    ~quiet_scope() {
        ZELV_lang_services.profile_restore(profiler);
        MEV_enable_interrupt();
    }
    quiet_scope(const quiet_scope&) = delete;
    quiet_scope& operator=(const quiet_scope&) = delete;
};

// The output state that a listing changes, put back on every way out. The
// capture buffers stay aside, untouched by the listing.
struct listing_state {
    quiet_scope quiet;  // first in, last out
    MBST_restore<MCLT_bytestream*> output{MIOV_OUTPUT};
    MBST_restore<long> textwidth{MEVV_TEXTWIDTH}, lines{MIOV_LINES}, key{MIOV_KEY},
        stmtseq{MIOV_NUM_STMTSEQ}, columns{COLUMNS}, stringlen{MIOV_STRINGLEN},
        column{MIOV_ACT_LEN}, indent{MIOV_INDENT}, line_capacity{MIOV_DYNBUFFER_LEN};
    MBST_restore<uint32_t> global_dbx{MIOV_GLOBAL_DBX};
    MBST_restore<bool> debug{MIOV_DEBUG_MODE}, really{MIOV_REALLY_DEBUG}, number{MIOV_PRINT_NUMBER},
        string{MIOV_PRINT_STRING}, stmt{MIOV_PRINT_STMT}, expr2text{MIOV_EXPR2TEXT_MODE},
        pretty{MIOV_PRETTY_PRINT}, block{MIOV_PRINT_BLOCK}, unquoted{MIOV_STRING_UNQUOTED};
    aside_cell num_buffer{NUM_BUFFER}, line_cell{MIOV_DYNBUFFER_SP};
    MBST_restore<char*> line{MIOV_DYNBUFFER, nullptr};
};

}  // namespace

void MIO_create_debug(MMMTheader** x, MCLT_bytestream* stream, long key, long* line_count) {
    if (!x || !stream || !line_count) return;
    const listing_state saved;
    MIOV_PRETTY_PRINT = false;
    MIOV_OUTPUT = stream;
    MIOV_DEBUG_MODE = true;
    MIOV_REALLY_DEBUG = false;
    MEVV_TEXTWIDTH = LISTING_WIDTH;
    COLUMNS = LISTING_WIDTH;
    MIOV_GLOBAL_DBX = 0;
    MIOV_KEY = key;
    MIOV_NUM_STMTSEQ = 0;
    MIOV_LINES = *line_count + 1;
    MIOV_EXPR2TEXT_MODE = false;
    MIOV_PRINT_NUMBER = false;
    MIOV_PRINT_STRING = false;
    MIOV_PRINT_STMT = false;
    MIOV_PRINT_BLOCK = false;
    MIOV_STRING_UNQUOTED = false;
    MIOV_ACT_LEN = 1;
    MIOV_INDENT = 0;
    try {
        out_top(x);
        MIO_print_blanks(0, true);
        MIO_print_blanks(0, true);
    } catch (...) {  // not cleanup: the listing's line count is reported, then the error goes on
        // The lines written so far stay used; the next listing starts on a
        // line of its own.
        MIO_print_char('\n');
        *line_count = MIOV_LINES;
        stream->io_fflush();
        resign(*x);
        throw;
    }
    *line_count = MIOV_LINES - 1;
    stream->io_fflush();
    resign(*x);
}
