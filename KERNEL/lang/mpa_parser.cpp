// The parser objects: the catch point of a parse, messages and recovery
// insertions, statement evaluation and printing, and the character sources
// of the subclasses.
#include "lang/mpa_parser.h"

#include <cstdio>
#include <cstring>

#include "base/mcl_bytestream.h"
#include "base/mev_error.h"
#include "base/mev_stack.h"
#include "lang/mev_eval.h"
#include "lang/mpa_internal.h"
#include "lang/mpa_vector.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "base/zel_lang_services.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"

namespace {

// Rule nesting allowed in one parse, and the stack that must remain free.
constexpr int32_t mpaMaxNesting = 10000;
constexpr size_t mpaStackReserve = 256 * 1024;

// Compares the address of a local variable with the lowest one allowed, which presumes a stack
// that grows towards lower addresses. A floor of 0 turns the test off.
bool stack_exhausted() {
    const uintptr_t floor = MEV_stack_floor(mpaStackReserve, 1);
    char here;
    return floor != 0 && reinterpret_cast<uintptr_t>(&here) < floor;
}

// Unblocks user interrupts while a statement runs.
struct MPATinterrupts {
    // The setting found on entry. Restoring it, rather than setting true, keeps an outer guard's
    // or caller's choice intact.
    bool before;
    MPATinterrupts() : before(ZELV_env.setBlockUserInterrupts(false)) {}
    ~MPATinterrupts() { ZELV_env.setBlockUserInterrupts(before); }
    MPATinterrupts(const MPATinterrupts&) = delete;
    MPATinterrupts& operator=(const MPATinterrupts&) = delete;
};

}  // namespace

// ---------------------------------------------------------------------------
// MPAT_parser
// ---------------------------------------------------------------------------
MPAT_parser::MPAT_parser(bool evaluate, bool interactive, const char* source_name,
                         int32_t message_limit)
    : LLParser(evaluate, interactive),
      source_(source_name),
      limit_(message_limit) {
    // A default token has kind 0, which is no token code; this matches the initial sym_ of the
    // base class.
    cur_.kind = MPA_T_EOF;
}

MPAT_parser::~MPAT_parser() {
    MMMfree(result_);
    free_definitions();
}

// Takes over the caller's reference. The new cell is stored before the old one is released, so
// result_ does not point to a released cell meanwhile.
void MPAT_parser::set_result(MMMTheader* cell) {
    MMMTheader* old = result_;
    result_ = cell;
    MMMfree(old);
}

// The pointers are nulled because parse() calls this at both ends and the destructor calls it
// again; otherwise the same cells would be released twice.
void MPAT_parser::free_definitions() {
    MMMfree(locals_);
    MMMfree(params_);
    MMMfree(names_);
    locals_ = params_ = names_ = nullptr;
}

void MPAT_parser::parse() {
    eval_error_ = 0;
    incomplete_ = 0;
    // keep_position_ becomes true after the first parse_stmt(), so the first statement of a stream
    // starts with a full reset and later ones drop just the tokens, keeping position and pushed
    // back characters.
    MPAT_stream_parser* sp = dynamic_cast<MPAT_stream_parser*>(this);
    if (sp && sp->keep_position_) reset_tokens();
    else reset_lexer();
    pretty_ = ZELV_lang_services.pretty_print() ? 1 : 0;
    errors_ = 0;
    last_mark_ = 0;
    no_locals_ = 0;
    set_result(nullptr);
    free_definitions();
    // The three vectors have to exist before init_definitions(), where the context parser has the
    // running definitions pushed onto this object.
    locals_ = MVC_new_point();
    params_ = MVC_new_point();
    names_ = MVC_new_point();
    skip_depth_ = 0;
    proc_depth_ = 0;
    in_body_ = 0;
    nesting_ = 0;
    // An MEVT_error from evaluation or from enter_rule() ends here and becomes eval_error_; other
    // exception types pass through.
    try {
        init_definitions();
        LLParser::parse();
    } catch (const MEVT_error&) {
        eval_error_ = 1;
        set_result(nullptr);
    }
    // Keeps kind and value of the current token but gives up its cell; with the look-ahead slots
    // cleared too, no token cell outlives the parse.
    make_token(cur_.kind, cur_.value, nullptr);
    naheads_ = 0;
    ahead_[0].clear();
    ahead_[1].clear();
    free_definitions();
    // One counted error voids the whole input, including statements collected before it.
    if (errors_ != 0 || eval_error_) set_result(nullptr);
}

void MPAT_parser::message(int kind) {
    if (kind == -1) {
        err_mssg(2001);
        return;
    }
    // Has to precede err_mssg(): the terminal parser tests incomplete_ there and then counts the
    // error without printing it.
    if (sym_ == MPA_T_EOF) raise_incomplete();
    if (kind == 0) {
        err_mssg(2003, mpa_token_name(sym_, cur_.cell));
        return;
    }
    err_mssg(2004, mpa_token_name(kind, nullptr));
    insert_token(kind);
}

// Makes the expected token current as if it had been read. With THEN (274) missing before an
// identifier (260), the identifier and its name cell move to ahead_[0], cur_ becomes 274 with
// value 1000000, and csym_ becomes 18. The following lexer work finds the identifier waiting.
void MPAT_parser::insert_token(int kind) {
    // The current token waits in the look-ahead slots.
    if (naheads_ >= 2) return;  // cannot happen: at most one token waits at an insertion
    MPAT_token& slot = ahead_[naheads_++];
    slot.clear();
    // Swapping with the cleared slot moves the cell without touching its references. Line and
    // column are copied instead, so the inserted token reports the position of the one it
    // displaced.
    std::swap(slot.kind, cur_.kind);
    std::swap(slot.value, cur_.value);
    std::swap(slot.cell, cur_.cell);
    slot.line = cur_.line;
    slot.column = cur_.column;
    MMMTheader* cell = nullptr;
    int32_t value = 0;
    switch (kind) {
    case MPA_T_HELP:
    case MPA_T_SYSTEM:
    case MPA_T_STRING:
        cell = MTR_new_cat_string("<error>");
        break;
    case MPA_T_IDENT:
        cell = MTR_new_mmm_string("<error>");
        break;
    case MPA_T_INT:
    case MPA_T_FLOAT:
    case MPA_T_FLOAT_DOT: {
        // Four bytes hold "0.1" and its terminating zero, since number tokens carry their text in
        // the cell.
        cell = MMMmalloc(MMM_RAW, 4, 0);
        if (!cell) MEV_set_error(kErrNoMemory, "parser");
        std::memcpy(cell->getMem(), "0.1", 4);
        break;
    }
    default:
        value = MPA_INSERTED_VALUE;
        break;
    }
    make_token(static_cast<uint32_t>(kind), value, cell);
    sym_ = kind;
    csym_ = LL_terminal(kind);
}

// After an error the remaining statements are still parsed but no longer run; those evaluated
// earlier keep their effects. A null result or a requested quit sets eval_error_, which stops
// later statements in the same way.
MMMTheader* MPAT_parser::eval_stmt(MMMTheader* stmt, bool quiet) {
    if (errors_ > 0 || eval_error_) return nullptr;
    MMMTheader* r = MEV_main_eval(stmt, interactive_ != 0, !quiet, insert_history());
    if (!r || ZELV_env.getStatusQuit()) {
        eval_error_ = 1;
        report_pretty_change();
    }
    return r;
}

// pretty_ is the setting last made known. Without an active client it stays unchanged, so a later
// call can still report the difference.
void MPAT_parser::report_pretty_change() {
    const bool now = ZELV_lang_services.pretty_print();
    if (now != (pretty_ != 0) && ZELV_services.act_client()) {
        ZELV_services.send_pretty_print_changed(ZELV_services.act_client(), now);
        pretty_ = now ? 1 : 0;
    }
}

void MPAT_parser::print_result(MMMTheader* result, bool quiet) {
    if (quiet || !evaluate() || errors_ != 0 || eval_error_) {
        report_pretty_change();
        return;
    }
    // pretty_ still holds the setting from before the statement here; it is refreshed after
    // printing.
    if (!ZELV_lang_services.print_result(result, result_format(), pretty_ != 0)) eval_error_ = 1;
    pretty_ = ZELV_lang_services.pretty_print() ? 1 : 0;
}

// Negative codes are warnings: -2001 leaves the input valid, while 2001 counts as an error and
// makes it fail.
void MPAT_parser::set_err(int32_t code) {
    if (code >= 0) {
        ++errors_;
        MEVV_ERROR = code;
    }
}

namespace {

void print_message(int32_t code, const char* location, const char* sarg, int carg) {
    // The lexer names a character by its text: a UTF-8 character is several bytes.
    if ((code == 2002 || code == -2001) && !sarg) {
        const char text[2] = {static_cast<char>(carg), '\0'};
        MEV_warning(code, location, text);
    } else {
        MEV_warning(code, location, sarg ? sarg : "");
    }
}

}  // namespace

void MPAT_parser::err_mssg(int32_t code, const char* sarg, int carg) {
    // Counting comes before the limit test. With a limit of 1 the first error prints and the
    // second is silent, yet both count; a limit of 0 silences everything.
    set_err(code);
    if (limit_ <= 0 || errors_ > limit_) return;
    char location[512];
    if (source_)
        std::snprintf(location, sizeof location, "file %s, line %d, col %d", source_, line_, col_);
    else std::snprintf(location, sizeof location, "line %d, col %d", line_, col_);
    print_message(code, location, sarg, carg);
}

bool MPAT_parser::debug() {
    return (ZELV_env.getDebugMode() & ZEL_DEBUG) != 0 && !interactive_ && source_ != nullptr;
}

// Level 10000 is still accepted and level 10001 fails. Clearing incomplete_ lets the terminal
// parser print the message, and the decrement takes back the level that was not entered.
void MPAT_parser::enter_rule() {
    if (++nesting_ <= mpaMaxNesting && !stack_exhausted()) return;
    // Input nested too deeply: one message, then the parse ends.
    incomplete_ = 0;
    err_mssg(1010);
    --nesting_;
    throw MEVT_error{1010};
}

// ---------------------------------------------------------------------------
// Subclasses
// ---------------------------------------------------------------------------
MPAT_stream_parser::MPAT_stream_parser(MCLT_iostream* stream, bool evaluate, bool interactive,
                                       const char* source_name, int32_t message_limit,
                                       bool own_context)
    : MPAT_parser(evaluate, interactive, source_name, message_limit),
      own_context_(own_context ? 1 : 0) {
    // With file_in_ set, getc_src() reads the stream directly and does not call Getc().
    file_in_ = stream;
}

void MPAT_parser::file_interrupt() { MEV_interrupt(); }

void MPAT_stream_parser::parse_stmt() {
    single_ = 1;
    parse();
    keep_position_ = true;
}

int MPAT_string_parser::Getc() {
    // Without end_ a zero byte ends the text; with it, zero bytes are returned as characters. The
    // unsigned cast keeps byte 255 distinct from the end value -1.
    if (!read_ || (end_ ? read_ >= end_ : !*read_)) return -1;
    return static_cast<unsigned char>(*read_++);
}

void MPAT_context_parser::init_definitions() { ZELV_services.push_running_defs(*this); }

MMMTheader* MPAT_main_parser::eval_stmt(MMMTheader* stmt, bool quiet) {
    // The destructor restores the blocking even when evaluation unwinds with an exception.
    const MPATinterrupts unblocked;
    return MPAT_parser::eval_stmt(stmt, quiet);
}

void MPAT_main_parser::set_err(int32_t code) {
    if (start_) ZELV_lang_services.protocol_input(start_);
    MPAT_parser::set_err(code);
}

void MPAT_main_parser::set_input(const char* text) {
    MPAT_string_parser::set_input(text);
    if (interactive_ && text) ZELV_lang_services.protocol_input(text);
}

bool MPAT_main_parser::insert_history(bool on) {
    const bool old = history_ != 0;
    history_ = on ? 1 : 0;
    return old;
}

MMMTheader* MPAT_tty_parser::eval_stmt(MMMTheader* stmt, bool quiet) {
    // A statement cut off by the end of an incomplete line runs when the
    // whole text comes again.
    if (errors_ > 0 || eval_error_ || incomplete_) return nullptr;
    // Logging waits until a statement really runs, because an incomplete text is handed in again;
    // the flag limits this to once per input.
    if (echo_pending_) {
        echo_pending_ = 0;
        if (start_) ZELV_lang_services.protocol_input(start_);
    }
    return MPAT_main_parser::eval_stmt(stmt, quiet);
}

void MPAT_tty_parser::next_stmt() {
    // Characters read ahead and pushed back do not belong to the finished statement: with 7 read
    // and 2 queued, 5 are complete.
    if (read_) completed_ = read_ - queued();
}

void MPAT_tty_parser::print_result(MMMTheader* result, bool quiet) {
    if (incomplete_) return;
    MPAT_parser::print_result(result, quiet);
}

void MPAT_tty_parser::err_mssg(int32_t code, const char* sarg, int carg) {
    // Bypasses set_err(), so an incomplete input fails without setting MEVV_ERROR or logging the
    // text.
    if (incomplete_) {
        if (code >= 0) ++errors_;
        return;
    }
    set_err(code);
    if (limit_ <= 0 || errors_ > limit_) return;
    char location[512];
    const int line = static_cast<int>(src_line());
    const int col = static_cast<int>(src_col());
    if (source_)
        std::snprintf(location, sizeof location, "file %s, line %d, col %d", source_, line, col);
    else if (line == 1) std::snprintf(location, sizeof location, "col %d", col);
    else std::snprintf(location, sizeof location, "line %d, col %d", line, col);
    print_message(code, location, sarg, carg);
}

void MPAT_tty_parser::set_input(const char* text) {
    // Does not call the base version, which would log the text at once. completed_ starts at the
    // beginning, giving 0 completed characters until next_stmt() runs.
    start_ = read_ = completed_ = text;
    echo_pending_ = 1;
}
