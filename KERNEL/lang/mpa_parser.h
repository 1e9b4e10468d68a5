// The language parser: tokens, the parser objects with their lexer and
// grammar rules, the parser configuration and callbacks, and the entry
// points through which every text becomes kernel objects.
//
// A parse reads the statements of one input and, for an evaluating parser,
// hands each complete statement to the evaluator at its separator and prints
// its result; otherwise it collects the statements into its result. Syntax
// errors are reported with their position (only the first messages of an
// input, up to the parser's message limit) and make the input fail.
#ifndef KALIX_KERNEL_LANG_MPA_PARSER_H
#define KALIX_KERNEL_LANG_MPA_PARSER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "base/mcl_bytestream.h"
#include "lang/mpa_llparser.h"
#include "store/mmm_memory.h"

class MCLT_iostream;

// ---------------------------------------------------------------------------
// Tokens
// ---------------------------------------------------------------------------
// One token: code, value (an operator's priority, MPA_INSERTED_VALUE for a
// token inserted by recovery), a cell or null (identifier: the name as a
// string body; string, help and system line: a DOM_STRING; number: the
// number text; user operator: its operator object), and the position of its
// first character.
struct MPAT_token {
    uint32_t kind = 0;
    int32_t value = 0;
    MMMTheader* cell = nullptr;
    uint32_t line = 0;
    uint32_t column = 0;

    MPAT_token() = default;
    MPAT_token(const MPAT_token& other);
    MPAT_token& operator=(const MPAT_token& other);
    ~MPAT_token();
    void clear();
};

// Whether the last read of s failed (a signal cut a wait for input short):
// the end it met is no end of the file, and an interrupt may be pending.
inline bool MPA_read_cut_short(MCLT_iostream* s) {
    return s && s->GetType() == MCL_KIND_FILE && s->file() && std::ferror(s->file());
}

// ---------------------------------------------------------------------------
// Parser objects
// ---------------------------------------------------------------------------
class MPAT_parser : public LLParser {
public:
    MPAT_parser(bool evaluate, bool interactive, const char* source_name, int32_t message_limit);
    ~MPAT_parser() override;

    // --- LLParser ---
    int lexer() override;
    void message(int kind) override;
    // The catch point of every parse.
    void parse() override;

    // --- overridable operations ---
    virtual bool evaluate() { return evaluate_ != 0; }
    virtual bool eval_help() { return interactive_ != 0; }
    virtual bool eval_system() { return interactive_ != 0; }
    virtual MMMTheader* eval_stmt(MMMTheader* stmt, bool quiet);
    virtual void next_stmt() {}
    virtual void print_result(MMMTheader* result, bool quiet);
    virtual void set_err(int32_t code);
    // Reports code with its location. Codes 2002 and -2001 take the
    // character carg, the others the text sarg (when their text has one).
    virtual void err_mssg(int32_t code, const char* sarg = nullptr, int carg = 0);
    virtual bool debug();
    // Next input character 1..255, -1 at the end.
    virtual int Getc() = 0;
    virtual void init_definitions() {}
    virtual bool insert_history() { return false; }
    virtual const char* result_format() { return nullptr; }

    // --- result and state ---
    MMMTheader* result() const { return MMMcopy(result_); }
    void set_result(MMMTheader* cell);
    bool syntax_err() const { return errors_ != 0; }
    bool eval_err() const { return eval_error_ != 0; }
    bool incomplete() const { return incomplete_ != 0; }
    int32_t error_count() const { return errors_; }
    void set_src_name(const char* name) { source_ = name; }
    const char* src_name() const { return source_; }

    // --- lexer ---
    int look_ahead();
    uint32_t src_line() const;
    uint32_t src_col() const;
    int getc_src();
    int get_char(bool continuation);
    void make_token(uint32_t kind, int32_t value, MMMTheader* cell);
    const MPAT_token& token() const { return cur_; }
    MMMTheader* make_ident();
    MMMTheader* make_key();
    MMMTheader* make_string();
    MMMTheader* make_op();
    MMMTheader* make_number(bool fraction);

    // --- local names ---
    // Pushes one definition level (name, parameters, locals; references
    // added); counts adds one to the procedure depth.
    void push_defs(MMMTheader* name, MMMTheader* params, MMMTheader* locals, bool counts);
    void pop_defs();
    void push_dom_var() { ++proc_depth_; }
    // The operand of an identifier token: the identifier (after the
    // identifier aliases) or a local variable reference.
    MMMTheader* make_var(int32_t* level);
    uint32_t make_dbx_info();
    uint32_t make_dbx_mark();

protected:
    // Reading position and the pushback queue.
    static constexpr int MPA_QUEUE = 128;
    void unget(int c);
    // The position and the tokens read ahead; the tokens alone.
    void reset_lexer();
    void reset_tokens();
    int queued() const { return (qwrite_ - qread_ + MPA_QUEUE) % MPA_QUEUE; }
    void raise_incomplete();

    int gettoken(bool first);
    // The rules.
    void LL0_interact_seq() override;

    const char* source_;
    int32_t limit_;
    MMMTheader* result_ = nullptr;
    MPAT_token cur_;
    MPAT_token ahead_[2];
    int naheads_ = 0;
    uint8_t first_token_ = 0;
    uint8_t after_colcol_ = 0;
    uint8_t dot_digit_ = 0;
    int32_t line_ = 1;
    int32_t col_ = 0;
    int32_t errors_ = 0;
    uint8_t eval_error_ = 0;
    uint8_t incomplete_ = 0;
    uint8_t pretty_ = 0;
    uint32_t last_mark_ = 0;
    uint8_t no_locals_ = 0;
    MMMTheader* locals_ = nullptr;
    MMMTheader* params_ = nullptr;
    MMMTheader* names_ = nullptr;
    int32_t proc_depth_ = 0;
    uint8_t in_body_ = 0;
    int32_t skip_depth_ = 0;
    int32_t queue_[MPA_QUEUE] = {};
    int qread_ = 0;
    int qwrite_ = 0;

private:
    // Grammar rules (each returns a new reference).
    MMMTheader* stmt();
    MMMTheader* stmt_seq(bool parenthesised);
    MMMTheader* expr_seq(bool* assignable);
    MMMTheader* arrow_expr(bool* assignable);
    MMMTheader* expr(int min, bool* assignable);
    MMMTheader* operand(bool* assignable);
    MMMTheader* arg_seq(int closing);
    // "(" or "[" and the arguments up to closing, which is read too.
    MMMTheader* bracketed_args(int closing);
    // A statement, statement sequence or expression with stops as the
    // tokens that may end it.
    MMMTheader* stmt_before(std::initializer_list<int> stops);
    MMMTheader* stmt_seq_before(std::initializer_list<int> stops);
    MMMTheader* expr_before(int min, std::initializer_list<int> stops);
    MMMTheader* slot_path(MMMTheader* x, bool* assignable);
    MMMTheader* slot_name();
    MMMTheader* frame_path();
    MMMTheader* if_stmt(bool conditional);
    MMMTheader* case_stmt();
    MMMTheader* for_stmt();
    MMMTheader* while_stmt();
    MMMTheader* repeat_stmt();
    MMMTheader* cond_stmt(int closing);
    MMMTheader* call_or_alias(MMMTheader* left, MMMTheader* args);
    MMMTheader* divide(MMMTheader* a, MMMTheader* b);
    MMMTheader* negate(MMMTheader* e);
    MMMTheader* seqgen(MMMTheader* a);
    MMMTheader* builder(size_t slot, MMMTheader* args, bool list);
    MMMTheader* proc_def();
    // The parameters up to ")": names, and defaults and types (NIL where
    // absent); warn: a name that was once an environment variable is reported.
    void param_list(MMMTheader** params, MMMTheader** defaults, MMMTheader** types, bool warn);
    MMMTheader* domain_def(int kind);
    MMMTheader* arrow_def(MMMTheader* params);
    // Token handling of the rules.
    void advance();
    void expect(int t);
    void expect_end(int t1, int t2);
    void expect_name();
    bool at_stmt_start() const;
    bool starts_operand() const;
    void statement_done(MMMTheader* stmt, bool quiet, MMMTheader** collected, MMMTheader** last);
    void insert_token(int kind);
    void enter_rule();
    void leave_rule() { --nesting_; }
    MMMTheader* rewrite_cond(MMMTheader* c);
    struct Rule;
    struct Want;

    // Lexer pieces.
    bool getuserop(int c);
    void getsymbol(int c);
    void getnumber(int c);
    void getstring();
    void getline(uint32_t kind);
    bool skip_block_comment();
    void report_pretty_change();
    void free_definitions();
    // get_char after a backslash that may join a continued line.
    int get_char_continued(int c);

    // Nesting of the rules, bounded.
    int32_t nesting_ = 0;
    const char* stack_base_ = nullptr;

protected:
    // A file stream the characters come from directly, in place of Getc.
    MCLT_iostream* file_in_ = nullptr;

private:
    // The next character of file_in_. A stream may have no end (a device,
    // a pipe): reading listens for the interrupt, and ends at the first
    // syntax error instead of looking for the end of the statement.
    int file_getc() {
        if (errors_ > 0) return -1;
        if (++file_reads_ % 4096 == 0) file_interrupt();
        const int c = file_in_->io_fgetc();
        if (c < 0 && MPA_read_cut_short(file_in_)) file_interrupt();
        return c;
    }
    void file_interrupt();
    uint32_t file_reads_ = 0;
};

// The lexer reads every character through these two: inline, as they run
// once per input character.
inline int MPAT_parser::getc_src() {
    if (qread_ != qwrite_) {
        const int c = queue_[qread_];
        qread_ = (qread_ + 1) % MPA_QUEUE;
        return c;
    }
    const int c = file_in_ ? file_getc() : Getc();
    if (c >= 0) {
        ++col_;
        if (c == '\n') {
            ++line_;
            col_ = 0;
        }
    }
    return c;
}

inline int MPAT_parser::get_char(bool continuation) {
    const int c = getc_src();
    return continuation && c == '\\' ? get_char_continued(c) : c;
}

// A parser reading a kernel byte stream (files).
class MPAT_stream_parser : public MPAT_parser {
public:
    MPAT_stream_parser(MCLT_iostream* stream, bool evaluate, bool interactive,
                       const char* source_name, int32_t message_limit, bool own_context);
    // The characters come from the stream through file_in_: there are none
    // beyond it.
    int Getc() override { return -1; }
    bool insert_history() override { return !own_context_; }
    // Parses the next statement, keeping the reading position and the
    // pushback queue of the previous call.
    void parse_stmt();

private:
    uint8_t own_context_;
    bool keep_position_ = false;
    friend class MPAT_parser;
};

// A parser reading a zero-terminated text, or a text of a given length
// whose zero bytes are characters of it.
class MPAT_string_parser : public MPAT_parser {
public:
    MPAT_string_parser(bool evaluate, bool interactive, const char* source_name,
                       int32_t message_limit)
        : MPAT_parser(evaluate, interactive, source_name, message_limit) {}
    int Getc() override;
    virtual void set_input(const char* text) { start_ = read_ = text; }
    void set_text(const char* text, size_t length) {
        set_input(text);
        end_ = text ? text + length : nullptr;
    }

protected:
    const char* start_ = nullptr;
    const char* read_ = nullptr;
    const char* end_ = nullptr;
};

// A silent string parser that knows the locals of the running procedures.
class MPAT_context_parser : public MPAT_string_parser {
public:
    MPAT_context_parser() : MPAT_string_parser(false, false, nullptr, 0) {}
    void init_definitions() override;
    bool insert_history() override { return false; }
};

// The parser of the front ends' commands.
class MPAT_main_parser : public MPAT_string_parser {
public:
    MPAT_main_parser() : MPAT_string_parser(true, true, nullptr, 1) {}
    MMMTheader* eval_stmt(MMMTheader* stmt, bool quiet) override;
    void set_err(int32_t code) override;
    bool insert_history() override { return history_ != 0; }
    const char* result_format() override { return format_; }
    void set_input(const char* text) override;
    // Setters; the history one returns the old value. A null or empty
    // format means the default.
    bool insert_history(bool on);
    void result_format(const char* format) { format_ = (format && *format) ? format : nullptr; }
    virtual bool unexpected_end() { return false; }
    virtual long completed_chars() { return 0; }

protected:
    uint8_t history_ = 1;
    const char* format_ = nullptr;
};

// The parser of the terminal front end: incomplete input is no error.
class MPAT_tty_parser : public MPAT_main_parser {
public:
    MMMTheader* eval_stmt(MMMTheader* stmt, bool quiet) override;
    void next_stmt() override;
    void print_result(MMMTheader* result, bool quiet) override;
    void err_mssg(int32_t code, const char* sarg = nullptr, int carg = 0) override;
    void set_input(const char* text) override;
    bool unexpected_end() override { return incomplete_ != 0; }
    long completed_chars() override { return static_cast<long>(completed_ - start_); }

private:
    const char* completed_ = nullptr;
    uint8_t echo_pending_ = 0;
};

// ---------------------------------------------------------------------------
// Globals (each cell variable holds a reference of its own; all are
// collector roots from MPA_init on)
// ---------------------------------------------------------------------------
// The configuration in force (a DOM_LIST of four operands, or null), the
// global one, and whether the one in force is the global one.
extern MMMTheader* MPAV_parser_config;
extern MMMTheader* MPAV_global_parser_config;
extern uint8_t MPAV_parser_config_is_global;
// The callbacks in force and the global ones: cells of three slots (input
// filter, set builder, list builder).
extern MMMTheader* MPAV_CALLBACKS;
extern MMMTheader* MPAV_global_CALLBACKS;
constexpr size_t MPA_CB_FILTER = 0;
constexpr size_t MPA_CB_SET = 1;
constexpr size_t MPA_CB_LIST = 2;
// The input filter's text of the current command, and the name of the file
// read by MPA_exec_read.
extern MMMTheader* MPAV_INPUT_STRING;
extern const char* MPAV_FILE_NAME;
// The main parser (null before MPA_init_main_parser).
extern MPAT_main_parser* MPAV_main_parser;

// Identifiers the parser builds into trees.
extern MMMTheader* MPAV_id_fnest;
extern MMMTheader* MPAV_id_in;
extern MMMTheader* MPAV_id_unapplyFrom;
extern MMMTheader* MPAV_id_xor;
extern MMMTheader* MPAV_id_assuming;
extern MMMTheader* MPAV_id_subset;
extern MMMTheader* MPAV_id_implies;
extern MMMTheader* MPAV_id_equiv;
extern MMMTheader* MPAV_id_D;
extern MMMTheader* MPAV_id_constructor;
extern MMMTheader* MPAV_id_procname;
extern MMMTheader* MPAV_id_dom;
extern MMMTheader* MPAV_id_Prefix;
extern MMMTheader* MPAV_id_Postfix;
extern MMMTheader* MPAV_id_Binary;
extern MMMTheader* MPAV_id_Nary;
extern MMMTheader* MPAV_id_check_global;
extern MMMTheader* MPAV_str_dotdot;

// The other operator identifiers of the trees.
enum MPAT_op : int {
    MPA_OP_EXPRSEQ,
    MPA_OP_STMTSEQ,
    MPA_OP_ASSIGN,
    MPA_OP_SAVE,
    MPA_OP_DELETE,
    MPA_OP_FRAME,
    MPA_OP_ROOTFRAME,
    MPA_OP_PARENTFRAME,
    MPA_OP_SLOT,
    MPA_OP_IF,
    MPA_OP_CASE,
    MPA_OP_FOR,
    MPA_OP_FOR_DOWN,
    MPA_OP_FOR_IN,
    MPA_OP_WHILE,
    MPA_OP_REPEAT,
    MPA_OP_NEXT,
    MPA_OP_BREAK,
    MPA_OP_QUIT,
    MPA_OP_AND,
    MPA_OP_OR,
    MPA_OP_NOT,
    MPA_OP_LAZY_AND,
    MPA_OP_LAZY_OR,
    MPA_OP_EVALAT,
    MPA_OP_EQUAL,
    MPA_OP_UNEQUAL,
    MPA_OP_LESS,
    MPA_OP_LEEQUAL,
    MPA_OP_RANGE,
    MPA_OP_UNION,
    MPA_OP_MINUS,
    MPA_OP_INTERSECT,
    MPA_OP_HULL,
    MPA_OP_DIV,
    MPA_OP_MOD,
    MPA_OP_PLUS,
    MPA_OP_SUBTRACT,
    MPA_OP_NEGATE,
    MPA_OP_MULT,
    MPA_OP_DIVIDE,
    MPA_OP_INVERT,
    MPA_OP_POWER,
    MPA_OP_FACT,
    MPA_OP_FACT2,
    MPA_OP_FCONCAT,
    MPA_OP_CONCAT,
    MPA_OP_INDEX,
    MPA_OP_SEQGEN,
    MPA_OP_SEQSTEP,
    MPA_OP_SEQIN,
    MPA_OP_LAST,
    MPA_OP_HELP,
    MPA_OP_SYSTEM,
    MPA_OP_COUNT
};
// The identifier of a tree operator (borrowed; valid after MPA_init).
MMMTheader* MPA_op(MPAT_op op);

// ---------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------
void MPA_init();
void MPA_reset();
void MPA_exit();

// Creates the main parser: the terminal one when terminal is true.
void MPA_init_main_parser(bool terminal);
void MPA_delete_main_parser();
// Parses and executes a command of the active client: 0 when the input was
// incomplete (terminal parser only), else 1. flags bit 0: no history.
int MPA_parse(const char* text, long flags, const char* format);
// Characters of the last command up to its last complete statement.
long MPA_completed_chars();
// Reads and evaluates a source file; the value of its last statement or
// null. A syntax or evaluation error unwinds to the caller's catch point.
// The file module keeps its handle watermark around the read itself.
MMMTheader* MPA_exec_read(MCLT_iostream* stream, const char* name, bool own_context,
                          bool close_on_error);
// The statements of an input answer, not evaluated; NULL for white space.
// A syntax error unwinds (the message printed).
MMMTheader* MPA_parse_input(const char* text);
// The next statement of a file read by finput, using (and creating on the
// first call) the stream parser kept in *slot; NULL at the end of the file,
// null after a syntax error. MPA_delete_finput_parser releases it.
MMMTheader* MPA_parse_finput(MPAT_stream_parser** slot, MCLT_iostream* stream);
void MPA_delete_finput_parser(MPAT_stream_parser** slot);
// The next line of the stream without its newline, or null at the end.
MMMTheader* MPA_parse_ftextinput(MCLT_iostream* stream);
// The statement or statement sequence of a DOM_STRING, not evaluated; null
// after a syntax error (printed only when loud).
MMMTheader* MPA_parse_string(MMMTheader* string, int loud);
// The same, silent, with the locals of the running procedures.
MMMTheader* MPA_parse_in_context(MMMTheader* string);

// Aliases and user operators of the configuration in force.
MMMTheader* MPA_ident_alias(MMMTheader* ident);
int MPA_is_call_alias(MMMTheader* ident);
MMMTheader* MPA_call_alias(MMMTheader* ident, MMMTheader* args);
// Kinds of user operators.
constexpr int MPA_KIND_PREFIX = 1;
constexpr int MPA_KIND_POSTFIX = 2;
constexpr int MPA_KIND_BINARY = 4;
constexpr int MPA_KIND_NARY = 12;
// The symbol text of user operator i, or null after the last.
const char* MPA_operator_name_at(size_t i);
// Kind (0 for a malformed entry), priority and operator object (borrowed).
void MPA_operator_at(size_t i, int* kind, int32_t* priority, MMMTheader** object);

// A DOM_LIST of the vector's elements; the empty list for none.
MMMTheader* MPA_vector2list(MMMTheader* vec);

// Per-client state: a cell of four slots swapped with the globals.
MMMTheader* MPA_new_client_context();
void MPA_delete_client_context(MMMTheader* context);
void MPA_activate_client_context(MMMTheader* context, bool ignored);

// Line reading helpers.
size_t MSC_get_input(char** buffer, size_t offset, void* stream,
                     size_t (*reader)(char*, size_t, void*));
char* MPA_fgets(char* buffer, int n, MCLT_iostream* stream);

#endif
