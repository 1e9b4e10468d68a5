// The parser module: its globals, the default services, start-up, reset and
// shut-down, the configuration (aliases and user operators), the client
// contexts and the entry points.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "arith/mca_number.h"
#include "base/mcl_bytestream.h"
#include "base/mev_error.h"
#include "lang/mev_assign.h"
#include "lang/mev_eval.h"
#include "lang/mev_pref.h"
#include "lang/mpa_internal.h"
#include "lang/mpa_parser.h"
#include "lang/mpa_vector.h"
#include "lang/msu_subs.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "store/mcm_compare.h"
#include "store/mmm_gc.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

// ---------------------------------------------------------------------------
// Globals. Every cell variable holds a reference of its own.
// ---------------------------------------------------------------------------
MMMTheader* MPAV_parser_config = nullptr;
MMMTheader* MPAV_global_parser_config = nullptr;
// Tells whether the configuration and callbacks in force are the global pair. MPA_exec_read clears
// it while a file is read in a context of its own, and looks at the saved value afterwards to
// choose how the outer context is put back.
uint8_t MPAV_parser_config_is_global = 1;
MMMTheader* MPAV_CALLBACKS = nullptr;
MMMTheader* MPAV_global_CALLBACKS = nullptr;
// Holds the text that the input filter returned. filtered() hands out a pointer into this cell, so
// it must not be freed or replaced while that text is still being parsed.
MMMTheader* MPAV_INPUT_STRING = nullptr;
const char* MPAV_FILE_NAME = nullptr;
MPAT_main_parser* MPAV_main_parser = nullptr;

MMMTheader* MPAV_id_fnest = nullptr;
MMMTheader* MPAV_id_in = nullptr;
MMMTheader* MPAV_id_unapplyFrom = nullptr;
MMMTheader* MPAV_id_xor = nullptr;
MMMTheader* MPAV_id_assuming = nullptr;
MMMTheader* MPAV_id_subset = nullptr;
MMMTheader* MPAV_id_implies = nullptr;
MMMTheader* MPAV_id_equiv = nullptr;
MMMTheader* MPAV_id_D = nullptr;
MMMTheader* MPAV_id_constructor = nullptr;
MMMTheader* MPAV_id_Prefix = nullptr;
MMMTheader* MPAV_id_Postfix = nullptr;
MMMTheader* MPAV_id_Binary = nullptr;
MMMTheader* MPAV_id_Nary = nullptr;
MMMTheader* MPAV_id_check_global = nullptr;
MMMTheader* MPAV_str_dotdot = nullptr;
// MPAV_id_procname and MPAV_id_dom live in mpa_idents.cpp.

namespace {

// Indexed by MPAT_op, so the order here must match the enumeration exactly. A name inserted in the
// middle without its enumerator would make each later operator build a call to the wrong function.
const char* const mpaOpNames[MPA_OP_COUNT] = {
    "_exprseq",     "_stmtseq",  "_assign",   "_save",    "_delete",    "_frame",    "_rootFrame",
    "_parentFrame", "slot",      "_if",       "_case",    "_for",       "_for_down", "_for_in",
    "_while",       "_repeat",   "_next",     "_break",   "_quit",      "_and",      "_or",
    "_not",         "_lazy_and", "_lazy_or",  "evalAt",   "_equal",     "_unequal",  "_less",
    "_leequal",     "_range",    "_union",    "_minus",   "_intersect", "hull",      "_div",
    "_mod",         "_plus",     "_subtract", "_negate",  "_mult",      "_divide",   "_invert",
    "_power",       "fact",      "fact2",     "_fconcat", "_concat",    "_index",    "_seqgen",
    "_seqstep",     "_seqin",    "last",      "help",     "system"};

// One identifier cell for each entry of mpaOpNames, null until MPA_init has run. The grammar puts
// these cells into its trees and compares operators by address, so code that builds a tree should
// take the cell from MPA_op instead of making a new identifier of the same name.
MMMTheader* mpaOps[MPA_OP_COUNT] = {};

// Ties a global variable to the name of its identifier, so that MPA_init and MPA_exit can handle
// them all in one loop. A new identifier belongs in the table below, otherwise it is neither
// created nor released.
struct MPATnamed {
    MMMTheader** var;
    const char* name;
};
const MPATnamed mpaNamed[] = {
    {&MPAV_id_fnest, "_fnest"},
    {&MPAV_id_in, "_in"},
    {&MPAV_id_unapplyFrom, "-->"},
    {&MPAV_id_xor, "_xor"},
    {&MPAV_id_assuming, "_assuming"},
    {&MPAV_id_subset, "_subset"},
    {&MPAV_id_implies, "_implies"},
    {&MPAV_id_equiv, "_equiv"},
    {&MPAV_id_D, "D"},
    {&MPAV_id_constructor, "_constructor"},
    {&MPAV_id_procname, "procname"},
    {&MPAV_id_dom, "dom"},
    {&MPAV_id_Prefix, "Prefix"},
    {&MPAV_id_Postfix, "Postfix"},
    {&MPAV_id_Binary, "Binary"},
    {&MPAV_id_Nary, "Nary"},
    {&MPAV_id_check_global, "_check_global"},
};

// The three slots start out null, which the parser takes as "use the built-in behaviour"; a nil
// entry means the same. The caller owns the record.
MMMTheader* new_callbacks() {
    MMMTheader* c = MMMcalloc(MMM_RECORD, 0, 3);
    if (!c) MEV_set_error(kErrNoMemory, "parser");
    MSG_sig(c);
    return c;
}

// Leaves the variable null after giving up its reference, so that releasing it again, as MPA_exit
// may do after MPA_reset, cannot free a cell twice.
void release(MMMTheader** v) {
    MMMfree(*v);
    *v = nullptr;
}

// Operator entry i of the configuration in force (borrowed), or null.
MMMTheader* operator_entry(size_t i) {
    MMMTheader* ops = mpa_user_operators();
    if (!ops || i >= ops->getCount()) return nullptr;
    return *MMMgetPtrAdr(ops, i);
}

// Operand i of the configuration in force when it is of category cat.
MMMTheader* config_part(size_t i, int16_t cat) {
    MMMTheader* cfg = MPAV_parser_config;
    // A usable configuration is a list of at least four operands: 0 is the table of identifier
    // aliases, 2 the table of call aliases and 3 the list of user operators. Anything else, null
    // included, counts as no configuration. Only the minimum of four is checked, so i must lie
    // between 0 and 3.
    if (!MTR_is_cat(cfg, DOM_LIST) || cfg->getCount() < 4) return nullptr;
    MMMTheader* part = *MMMgetPtrAdr(cfg, i);
    return MTR_is_cat(part, cat) ? part : nullptr;
}

}  // namespace


// The cell is borrowed: a caller that wants to keep it needs MMMcopy. The index is not checked, so
// op must be below MPA_OP_COUNT.
MMMTheader* MPA_op(MPAT_op op) { return mpaOps[op]; }

// Borrowed as well. An empty list is reported as null, so callers need only one test for "no user
// operators".
MMMTheader* mpa_user_operators() {
    MMMTheader* ops = config_part(3, DOM_LIST);
    return ops && ops->getCount() > 0 ? ops : nullptr;
}

// ---------------------------------------------------------------------------
// Start-up, reset, shut-down
// ---------------------------------------------------------------------------
void MPA_init() {
    mpa_buf_clear();
    for (const MPATnamed& n : mpaNamed) {
        // Drops the identifier of an earlier start-up before a new one is stored, so MPA_init can
        // be called again without losing references. On the first call the variable is still null.
        MMMfree(*n.var);
        *n.var = MTR_new_cat_ident(n.name);
        MMMinsert_global(n.var);
    }
    MMMfree(MPAV_str_dotdot);
    MPAV_str_dotdot = MTR_new_cat_string("..");
    MMMinsert_global(&MPAV_str_dotdot);
    for (int i = 0; i < MPA_OP_COUNT; ++i) {
        MMMfree(mpaOps[i]);
        mpaOps[i] = MTR_new_cat_ident(mpaOpNames[i]);
        MMMinsert_global(&mpaOps[i]);
    }
    // The configuration and callback variables get their starting values here, before their
    // addresses are registered in the loop that follows.
    MPA_reset();
    for (MMMTheader** v : {&MPAV_INPUT_STRING, &MPAV_parser_config, &MPAV_global_parser_config,
                           &MPAV_CALLBACKS, &MPAV_global_CALLBACKS})
        MMMinsert_global(v);
}

// Returns configuration, callbacks and filtered input to their starting state. The operator and
// name identifiers stay as they are, and so does the main parser.
void MPA_reset() {
    release(&MPAV_INPUT_STRING);
    release(&MPAV_parser_config);
    release(&MPAV_global_parser_config);
    MPAV_parser_config_is_global = 1;
    release(&MPAV_CALLBACKS);
    release(&MPAV_global_CALLBACKS);
    MPAV_CALLBACKS = new_callbacks();
    // Both variables refer to the same starting callbacks, each with a reference of its own, which
    // is why each is released separately.
    MPAV_global_CALLBACKS = MMMcopy(MPAV_CALLBACKS);
}

void MPA_exit() {
    // The parser goes first, while the identifiers and callbacks that its code works with still
    // exist.
    MPA_delete_main_parser();
    for (const MPATnamed& n : mpaNamed) release(n.var);
    release(&MPAV_str_dotdot);
    for (MMMTheader*& op : mpaOps) release(&op);
    release(&MPAV_INPUT_STRING);
    release(&MPAV_parser_config);
    release(&MPAV_global_parser_config);
    release(&MPAV_CALLBACKS);
    release(&MPAV_global_CALLBACKS);
    mpa_buf_release();
}

// ---------------------------------------------------------------------------
// The main parser and commands
// ---------------------------------------------------------------------------
void MPA_init_main_parser(bool terminal) {
    // There is at most one main parser, so an existing one is deleted even when the new one is of
    // the same kind. Anything it still held is lost.
    MPA_delete_main_parser();
    MPAV_main_parser =
        terminal ? new (std::nothrow) MPAT_tty_parser() : new (std::nothrow) MPAT_main_parser();
    if (!MPAV_main_parser) ZELV_services.out_of_memory();
}

void MPA_delete_main_parser() {
    delete MPAV_main_parser;
    MPAV_main_parser = nullptr;
}

namespace {

// Runs the input filter on a command text; the text to parse.
const char* filtered(const char* text) {
    MMMTheader* filter = MPAV_CALLBACKS ? *MMMgetPtrAdr(MPAV_CALLBACKS, MPA_CB_FILTER) : nullptr;
    if (!filter || MTR_is_cat(filter, DOM_NIL)) return text;
    // The filter is called with the whole command text as its single argument, and the call is
    // evaluated at once, before the first token is read.
    MNST_ref call(MTR_build_cat_expr(filter, 1, MTR_new_cat_string(text)));
    MNST_ref r(MEV_execute(call));
    if (MTR_is_cat(r, DOM_STRING)) {
        MMMfree(MPAV_INPUT_STRING);
        // The result moves into the global variable, because the returned pointer must outlive
        // this function. The pointer is good until the next filtered command, MPA_reset or
        // MPA_exit.
        MPAV_INPUT_STRING = r.release();
        return MSR_get_string(MPAV_INPUT_STRING);
    }
    // A filter whose result is not a string is removed from the callbacks, so the next command
    // does not run it again. The present command is parsed from its unfiltered text.
    MMMTheader** slot = MMMgetPtrAdr(MPAV_CALLBACKS, MPA_CB_FILTER);
    MMMfree(*slot);
    *slot = nullptr;
    return text;
}

}  // namespace

// Returns 0 only when the text ends inside a statement, and 1 otherwise, also after an error. The
// saved state must be released on both ways out.
int MPA_parse(const char* text, long flags, const char* format) {
    if (!MPAV_main_parser) MPA_init_main_parser(false);
    MPAT_main_parser& p = *MPAV_main_parser;
    void* state = ZELV_services.state_save();
    // Bit 0 of flags switches the history off: flags 0 gives true, flags 1 gives false. The parser
    // outlives this call, so the old setting is kept and put back below, and the result format is
    // cleared again.
    const bool old = p.insert_history((flags & 1) == 0);
    p.result_format(format);
    // An error raised by the filter is caught here and gives a null input. The parse is then
    // skipped, but the clean-up below still runs.
    const char* input = MEV_catch([text]() { return filtered(text); },
                                  [](int32_t) -> const char* { return nullptr; });
    if (input) {
        p.set_input(input);
        p.parse();
    }
    p.set_result(nullptr);
    p.insert_history(old);
    p.result_format(nullptr);
    // This test has to come before the general error test. An incomplete statement also sets the
    // error code, and would otherwise be handled as a real error.
    if (input && p.unexpected_end()) {
        // Only the silent count of the incomplete statement set the code.
        MEVV_ERROR = 0;
        ZELV_services.state_release(state);
        return 0;
    }
    if (MEVV_ERROR != 0) {
        ZELV_services.state_error_reset(state);
        ZELV_services.errorhandling(true);
        MEVV_ERROR = 0;
    } else {
        ZELV_services.free_unused();
        if (MES_take_share_request()) MMMshare_all();
    }
    ZELV_services.state_release(state);
    return 1;
}

long MPA_completed_chars() { return MPAV_main_parser ? MPAV_main_parser->completed_chars() : 0; }

// ---------------------------------------------------------------------------
// Files, input answers and strings
// ---------------------------------------------------------------------------
MMMTheader* MPA_exec_read(MCLT_iostream* stream, const char* name, bool own_context,
                          bool close_on_error) {
    const char* saved_name = MPAV_FILE_NAME;
    MPAV_FILE_NAME = name;
    const uint8_t saved_is_global = MPAV_parser_config_is_global;
    MMMTheader* saved_config = nullptr;
    MMMTheader* saved_callbacks = nullptr;
    // A context of its own starts with no configuration and empty callbacks. The outer cells move
    // into the saved variables without a change of their references, so they must be either put
    // back or freed below.
    if (own_context) {
        saved_config = MPAV_parser_config;
        saved_callbacks = MPAV_CALLBACKS;
        MPAV_parser_config = nullptr;
        MPAV_CALLBACKS = new_callbacks();
        MPAV_parser_config_is_global = 0;
    }
    MNST_ref result;
    bool failed;
    {
        // The inner block ends the parser's life before the context is switched back. The result
        // and the error flags must therefore be fetched inside it.
        MPAT_stream_parser p(stream, true, false, name, 1, own_context);
        p.parse();
        result.reset(p.result());
        failed = p.syntax_err() || p.eval_err();
    }
    MPAV_FILE_NAME = saved_name;
    if (own_context) {
        release(&MPAV_parser_config);
        release(&MPAV_CALLBACKS);
        // When the outer context was the global one, it is refilled from the global variables and
        // the saved cells are freed. A change made to the global pair during the read is then in
        // force afterwards. Inside a nested read the saved cells themselves come back.
        if (saved_is_global) {
            MMMfree(saved_config);
            MMMfree(saved_callbacks);
            MPAV_parser_config = MMMcopy(MPAV_global_parser_config);
            MPAV_CALLBACKS = MMMcopy(MPAV_global_CALLBACKS);
        } else {
            MPAV_parser_config = saved_config;
            MPAV_CALLBACKS = saved_callbacks;
        }
        MPAV_parser_config_is_global = saved_is_global;
    }
    // Errors of the parse are raised only now, after file name and context have been restored,
    // because MEV_reraise does not come back to this function.
    if (failed) {
        if (close_on_error && stream) stream->io_fclose();
        ZELV_env.set_READ_FILENAME(nullptr);
        // Unwind with the pending code (a syntax error's when none is left).
        if (MEVV_ERROR == 0) MEVV_ERROR = 2004;
        MEV_reraise();
    }
    return result.release();
}

MMMTheader* MPA_parse_input(const char* text) {
    MPAT_string_parser p(false, false, nullptr, 1);
    p.set_input(text ? text : "");
    p.parse();
    // Unlike MPA_parse_string, which returns whatever result there is, this raises syntax and
    // evaluation errors to the caller.
    if (p.syntax_err() || p.eval_err()) {
        if (MEVV_ERROR == 0) MEVV_ERROR = 2004;
        MEV_reraise();
    }
    return p.result();
}

MMMTheader* MPA_parse_finput(MPAT_stream_parser** slot, MCLT_iostream* stream) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MFO_eval_finput);
    // The parser is created on the first call and kept in the caller's slot, so later calls go on
    // where the last statement ended. The stream argument matters only on that first call, and the
    // caller must end with MPA_delete_finput_parser.
    if (!*slot) {
        *slot = new (std::nothrow) MPAT_stream_parser(stream, false, false, nullptr, 1, false);
        if (!*slot) MEV_set_error(kErrNoMemory, fn);
    }
    (*slot)->parse_stmt();
    return (*slot)->result();
}

void MPA_delete_finput_parser(MPAT_stream_parser** slot) {
    delete *slot;
    *slot = nullptr;
}

MMMTheader* MPA_parse_ftextinput(MCLT_iostream* stream) {
    if (!stream) return nullptr;
    // Character by character: a zero byte is part of the line, not its end.
    // A stream may have no end (a device, a pipe): a long line listens for
    // the interrupt and counts towards Maxmem.
    std::string line;
    int c = stream->io_fgetc();
    // No character at all gives null, while an empty line gives an empty string. This is how a
    // caller tells the end of the stream from a blank line.
    if (c == EOF) {
        if (MPA_read_cut_short(stream)) MEV_interrupt();
        return nullptr;
    }
    for (; c != EOF && c != '\n'; c = stream->io_fgetc()) {
        line += static_cast<char>(c);
        // The checks below run only when the length is a multiple of 4096, at 4096, 8192 and so
        // on, to keep the loop cheap for ordinary lines.
        if (line.size() % 4096 != 0) continue;
        MEV_interrupt();
        if (MEVV_pref.maxmem != 0 &&
            static_cast<long long>(line.capacity() + MMMreserved_memory()) >= MEVV_pref.maxmem)
            MEV_set_error(kErrWatchdog, "watchdog-memory");
    }
    // A last line without a newline is still returned, unless the read was cut short and
    // MEV_interrupt() raises the pending interrupt.
    if (c == EOF && MPA_read_cut_short(stream)) MEV_interrupt();
    return MTR_new_cat_string(MTR_new_mmm_string(line.data(), line.size()));
}

namespace {
// The length of a DOM_STRING's text.
size_t string_length(MMMTheader* string) {
    const int32_t n = MTR_string_length(*MMMgetPtrAdr(string, 0));
    return n > 0 ? static_cast<size_t>(n) : 0;
}
}  // namespace

MMMTheader* MPA_parse_string(MMMTheader* string, int loud) {
    if (!MTR_is_cat(string, DOM_STRING)) return nullptr;
    // A nonzero loud is reduced to 1 for the parser. Errors are not raised here, so the caller has
    // to judge the outcome by other means than an exception.
    MPAT_string_parser p(false, false, nullptr, loud ? 1 : 0);
    // All of the text: a zero byte in it is reported, not taken as its end.
    p.set_text(MSR_get_string(string), string_length(string));
    p.parse();
    return p.result();
}

MMMTheader* MPA_parse_in_context(MMMTheader* string) {
    if (!MTR_is_cat(string, DOM_STRING)) return nullptr;
    MPAT_context_parser p;
    p.set_text(MSR_get_string(string), string_length(string));
    p.parse();
    return p.result();
}

// ---------------------------------------------------------------------------
// Configuration
// ---------------------------------------------------------------------------
MMMTheader* MPA_ident_alias(MMMTheader* ident) {
    MMMTheader* table = config_part(0, DOM_TABLE);
    if (!table) return ident;
    MMMTheader* v = nullptr;
    // Takes over the reference to ident and hands one back. On a miss it is the same cell; on a
    // hit ident is freed and the replacement returned, so the caller must go on with the return
    // value only.
    if (!MTA_read_table(table, ident, 0, &v)) return ident;
    MMMfree(ident);
    return v;
}

int MPA_is_call_alias(MMMTheader* ident) {
    MMMTheader* table = config_part(2, DOM_TABLE);
    if (!table) return 0;
    MMMTheader* v = nullptr;
    // Only the name is looked up, not the number of arguments. A yes here can still be followed by
    // a null from MPA_call_alias.
    if (!MTA_read_table(table, ident, 0, &v)) return 0;
    MMMfree(v);
    return 1;
}

MMMTheader* MPA_call_alias(MMMTheader* ident, MMMTheader* args) {
    MMMTheader* table = config_part(2, DOM_TABLE);
    if (!table) return nullptr;
    MMMTheader* e = nullptr;
    if (!MTA_read_table(table, ident, 0, &e)) return nullptr;
    MNST_ref entry(e);
    // Call aliases are kept in two steps: the name leads to a table, and the number of arguments
    // in that table leads to a list [body, [parameters]]. For a call with two arguments the second
    // lookup uses the key 2. Null means that no alias fits and the call stays as written.
    if (!MTR_is_cat(entry, DOM_TABLE)) MEV_set_error(kErrParserConfig, "parser");
    const size_t n = args ? args->getCount() : 0;
    MNST_ref count(MCA_new_int(static_cast<int32_t>(n)));
    MMMTheader* f = nullptr;
    if (!MTA_read_table(entry, count, 0, &f)) return nullptr;
    MNST_ref found(f);
    if (!MTR_is_cat(found, DOM_LIST) || found->getCount() != 2 ||
        !MTR_is_cat(*MMMgetPtrAdr(found, 1), DOM_LIST))
        MEV_set_error(kErrParserConfig, "parser");
    MMMTheader* body = *MMMgetPtrAdr(found, 0);
    MMMTheader* params = *MMMgetPtrAdr(found, 1);
    if (n > 0) {
        if (params->getCount() != n) return nullptr;
        MMMTheader* r = MSU_subs_alias(body, params, args);
        // A null from the substitution is taken as "nothing replaced", so the body itself is
        // returned with a new reference.
        return r ? r : MMMcopy(body);
    }
    return params->getCount() == 0 ? MMMcopy(body) : nullptr;
}

const char* MPA_operator_name_at(size_t i) {
    MMMTheader* ops = mpa_user_operators();
    if (!ops || i >= ops->getCount()) return nullptr;
    MMMTheader* entry = operator_entry(i);
    // A malformed entry gives an empty string and not null, because null marks the end of the
    // list. A caller that walks the entries until null would otherwise miss the valid ones behind
    // it.
    if (!MTR_is_cat(entry, DOM_LIST) || entry->getCount() < 4) return "";
    MMMTheader* sym = *MMMgetPtrAdr(entry, 0);
    if (!MTR_is_cat(sym, DOM_STRING)) return "";
    return MSR_get_string(sym);
}

void MPA_operator_at(size_t i, int* kind, int32_t* priority, MMMTheader** object) {
    *kind = 0;
    *priority = 0;
    *object = nullptr;
    // An entry reads [symbol, object, kind, priority]. The outputs are filled only after every
    // check has passed, so a kind of 0 tells the caller to ignore the entry.
    MMMTheader* entry = operator_entry(i);
    if (!MTR_is_cat(entry, DOM_LIST) || entry->getCount() < 4) return;
    MMMTheader* sym = *MMMgetPtrAdr(entry, 0);
    if (!MTR_is_cat(sym, DOM_STRING)) return;
    const size_t len = std::strlen(MSR_get_string(sym));
    // A symbol must have 1 to 32 bytes and a priority must lie between 1 and 1999.
    if (len == 0 || len > 32) return;
    MMMTheader* k = *MMMgetPtrAdr(entry, 2);
    MMMTheader* p = *MMMgetPtrAdr(entry, 3);
    if (!MTR_is_cat(p, DOM_INT)) return;
    const int32_t prio = MCA_int_value(p);
    if (prio < 1 || prio > 1999) return;
    int kd = 0;
    if (MCM_equal_intern(k, MPAV_id_Prefix)) kd = MPA_KIND_PREFIX;
    else if (MCM_equal_intern(k, MPAV_id_Postfix)) kd = MPA_KIND_POSTFIX;
    else if (MCM_equal_intern(k, MPAV_id_Binary)) kd = MPA_KIND_BINARY;
    else if (MCM_equal_intern(k, MPAV_id_Nary)) kd = MPA_KIND_NARY;
    if (kd == 0) return;
    *kind = kd;
    *priority = prio;
    *object = *MMMgetPtrAdr(entry, 1);
}

MMMTheader* MPA_vector2list(MMMTheader* vec) {
    const size_t n = MVC_size(vec);
    MMMTheader* list = MTR_new_cat_stat_list(n);
    // The list gets references of its own and the vector keeps its elements, so the caller still
    // has to free the vector.
    for (size_t i = 0; i < n; ++i) *MMMgetPtrAdr(list, i) = MMMcopy(*MMMgetPtrAdr(vec, i));
    MSG_sig(list);
    return list;
}

// ---------------------------------------------------------------------------
// Client contexts
// ---------------------------------------------------------------------------
MMMTheader* MPA_new_client_context() {
    MMMTheader* c = MMMcalloc(MMM_RECORD, 0, 4);
    if (!c) MEV_set_error(kErrNoMemory, "parser");
    // Slots 0 and 1, for the two configurations, stay null. The order of the four slots must match
    // the table of globals in MPA_activate_client_context.
    MMMTheader* cb = new_callbacks();
    *MMMgetPtrAdr(c, 2) = cb;
    *MMMgetPtrAdr(c, 3) = MMMcopy(cb);
    MSG_sig(c);
    return c;
}

void MPA_delete_client_context(MMMTheader* context) { MMMfree(context); }

void MPA_activate_client_context(MMMTheader* context, bool) {
    if (!context || context->getCount() < 4) return;
    MMMTheader** globals[4] = {&MPAV_parser_config, &MPAV_global_parser_config, &MPAV_CALLBACKS,
                               &MPAV_global_CALLBACKS};
    // Swaps the cells and changes no reference, so afterwards the context holds what was in force
    // before. Activating the same context a second time undoes the first.
    for (size_t i = 0; i < 4; ++i) {
        MMMTheader** slot = MMMgetPtrAdr(context, i);
        MMMTheader* t = *slot;
        *slot = *globals[i];
        *globals[i] = t;
    }
}

// ---------------------------------------------------------------------------
// Line reading helpers
// ---------------------------------------------------------------------------
size_t MSC_get_input(char** buffer, size_t offset, void* stream,
                     size_t (*reader)(char*, size_t, void*)) {
    // The buffer is not enlarged here, so it must have room for at least offset + 512 bytes.
    return reader(*buffer + offset, 512, stream);
}

char* MPA_fgets(char* buffer, int n, MCLT_iostream* stream) {
    return stream ? stream->io_fgets(buffer, n) : nullptr;
}
