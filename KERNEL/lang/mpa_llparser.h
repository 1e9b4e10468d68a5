// The table-driven LL(1) runtime under the language parser: the terminal
// numbering of the grammar, the recovery sets, the expectation counts and the
// error recovery by deleting and inserting tokens. The grammar rules
// themselves are member functions of the parser object (lang/mpa_parser.h).
#ifndef KALIX_KERNEL_LANG_MPA_LLPARSER_H
#define KALIX_KERNEL_LANG_MPA_LLPARSER_H

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Token codes. Single characters that are tokens keep their character code.
// ---------------------------------------------------------------------------
constexpr int MPA_T_EOF = 256;     // end of input
constexpr int MPA_T_EXPR = 257;    // "expression" (inserted by recovery only)
constexpr int MPA_T_HELP = 258;    // help line ("?" as first token)
constexpr int MPA_T_SYSTEM = 259;  // system line ("!" as first token)
constexpr int MPA_T_IDENT = 260;
constexpr int MPA_T_INT = 261;
constexpr int MPA_T_FLOAT_DOT = 262;  // float after a "." token, mantissa without a dot
constexpr int MPA_T_FLOAT = 263;
constexpr int MPA_T_STRING = 264;
constexpr int MPA_T_ASSIGN = 265;  // :=
constexpr int MPA_T_LEQ = 266;     // <=
constexpr int MPA_T_NEQ = 267;     // <>
constexpr int MPA_T_GEQ = 268;     // >=
constexpr int MPA_T_COLCOL = 269;  // ::
constexpr int MPA_T_NEXT = 270;
constexpr int MPA_T_BREAK = 271;
constexpr int MPA_T_QUIT = 272;
constexpr int MPA_T_IF = 273;
constexpr int MPA_T_THEN = 274;
constexpr int MPA_T_ELIF = 275;
constexpr int MPA_T_ELSE = 276;
constexpr int MPA_T_END_IF = 277;
constexpr int MPA_T_CASE = 278;
constexpr int MPA_T_OF = 279;
constexpr int MPA_T_DO = 280;
constexpr int MPA_T_END_CASE = 281;
constexpr int MPA_T_OTHERWISE = 282;
constexpr int MPA_T_FOR = 283;
constexpr int MPA_T_FROM = 284;
constexpr int MPA_T_TO = 285;
constexpr int MPA_T_STEP = 286;
constexpr int MPA_T_DOWNTO = 287;
constexpr int MPA_T_IN = 288;
constexpr int MPA_T_END_FOR = 289;
constexpr int MPA_T_DOTDOT = 290;  // ..
constexpr int MPA_T_WHILE = 291;
constexpr int MPA_T_END_WHILE = 292;
constexpr int MPA_T_REPEAT = 293;
constexpr int MPA_T_UNTIL = 294;
constexpr int MPA_T_END_REPEAT = 295;
constexpr int MPA_T_OR = 296;
constexpr int MPA_T_AND = 297;
constexpr int MPA_T_XOR = 298;
constexpr int MPA_T_NOT = 299;
constexpr int MPA_T_IMPLIES = 300;  // ==>
constexpr int MPA_T_EQUIV = 301;    // <=>
constexpr int MPA_T_DIV = 302;
constexpr int MPA_T_MOD = 303;
constexpr int MPA_T_UNION = 304;
constexpr int MPA_T_MINUS = 305;
constexpr int MPA_T_INTERSECT = 306;
constexpr int MPA_T_SUBSET = 307;
constexpr int MPA_T_NIL = 308;
constexpr int MPA_T_FAIL = 309;
constexpr int MPA_T_TRUE = 310;
constexpr int MPA_T_FALSE = 311;
constexpr int MPA_T_UNKNOWN = 312;
constexpr int MPA_T_I = 313;
constexpr int MPA_T_NAME = 314;
constexpr int MPA_T_LOCAL = 315;
constexpr int MPA_T_OPTION = 316;
constexpr int MPA_T_SAVE = 317;
constexpr int MPA_T_PROC = 318;
constexpr int MPA_T_BEGIN = 319;
constexpr int MPA_T_END_PROC = 320;
constexpr int MPA_T_ARROW = 321;    // ->
constexpr int MPA_T_UNAPPLY = 322;  // -->
constexpr int MPA_T_ATAT = 323;     // @@
constexpr int MPA_T_END = 324;
constexpr int MPA_T_USER_BINARY = 325;
constexpr int MPA_T_USER_NARY = 326;
constexpr int MPA_T_USER_PREFIX = 327;
constexpr int MPA_T_USER_POSTFIX = 328;
constexpr int MPA_T_DOMAIN = 329;
constexpr int MPA_T_END_DOMAIN = 330;
constexpr int MPA_T_CATEGORY = 331;
constexpr int MPA_T_END_CATEGORY = 332;
constexpr int MPA_T_AXIOM = 333;
constexpr int MPA_T_END_AXIOM = 334;
constexpr int MPA_T_INHERITS = 335;
constexpr int MPA_T_RD_INF = 336;
constexpr int MPA_T_RD_NINF = 337;
constexpr int MPA_T_RD_NAN = 338;
constexpr int MPA_T_DELETE = 339;
constexpr int MPA_T_FRAME = 340;
constexpr int MPA_T_PERCENT_IF = 341;  // %if
constexpr int MPA_T_DOTS = 342;        // ...
constexpr int MPA_T_BANGBANG = 343;    // !!
constexpr int MPA_T_ASSUMING = 344;
constexpr int MPA_T_LAST = 344;

// Value of a token inserted by error recovery (an inserted operator binds).
constexpr int32_t MPA_INSERTED_VALUE = 1000000;

// ---------------------------------------------------------------------------
// Terminals of the grammar: 0 end of input, 1..88 the codes 257..344, then
// the single-character tokens in the order of MPA_SINGLE_TERMINALS.
// ---------------------------------------------------------------------------
constexpr int LL_NTERMINALS = 113;
constexpr int LL_NSETS = 27;
constexpr int LL_SET_BYTES = 15;
extern const char MPA_SINGLE_TERMINALS[25];  // ":;.,$+-=<>*/^@|()[]!'{}%"

// Terminal number of a token code, -1 when the code is no terminal.
int LL_terminal(int code);
// Token code of a terminal number.
int LL_token_of(int terminal);

// Recovery sets, one bit per terminal.
enum LLT_set : int {
    LL_SET_TOP = 0,     // may start or separate statements, end of input
    LL_SET_STMT_START,  // statement starters
    LL_SET_SEPARATORS,  // ":" ";"
    LL_SET_ELIF_ELSE,
    LL_SET_END_CASE,
    LL_SET_END_FOR,
    LL_SET_END_WHILE,
    LL_SET_END_REPEAT,
    LL_SET_END_IF,
    LL_SET_END_PROC,
    LL_SET_END_DOMAIN,
    LL_SET_END_CATEGORY,
    LL_SET_END_AXIOM,
    LL_SET_PROC_HEADER,    // name local option save
    LL_SET_DOMAIN_HEADER,  // category axiom inherits
    LL_SET_OPERAND_START,
    LL_SET_OPERATORS,    // infix and postfix operator starters
    LL_SET_EXPR_FOLLOW,  // what may follow an expression
    LL_SET_CASE_PARTS,   // of otherwise
    LL_SET_FOR_BOUNDS,   // to downto
    LL_SET_FOR_KIND,     // from in
    LL_SET_STEP_DO,      // step do
    LL_SET_LIST_END,     // , ]
    LL_SET_SET_END,      // , }
    LL_SET_ARGS_END,     // , )
    LL_SET_FRAME_PATH,   // :: .. . identifier
    LL_SET_ASSIGN        // :=
};

// True when terminal t lies in set s.
bool LL_in_set(int s, int t);

// The runtime. The rules run on the current token (the token code in sym_,
// its terminal number in csym_); the counts tell skip() which terminals some
// active rule position still expects.
class LLParser {
public:
    LLParser(bool evaluate, bool interactive);
    virtual ~LLParser();
    LLParser(const LLParser&) = delete;
    LLParser& operator=(const LLParser&) = delete;

    // The token source: the code of the next token.
    virtual int lexer() = 0;
    // -1 "End of input expected", 0 the current token is unexpected, t > 0
    // t expected (and inserted).
    virtual void message(int kind) = 0;
    // One parse of the whole input (or of one statement in single-statement
    // mode) with fresh counts.
    virtual void parse();

    int current_token() const { return sym_; }

protected:
    // The start rule.
    virtual void LL0_interact_seq() = 0;

    // The same as parse() for counts already set up.
    void do_parse();
    // Reads tokens until one is a terminal; others are reported and dropped.
    void read();
    // Reads the next token and checks it against t.
    void scan(int t);
    void error(int t);
    // Drops tokens that no active rule position expects; true when any was
    // dropped.
    bool skip();
    // skip(), then 0/1 no (nothing / something dropped), 2/3 yes; t > 0 a
    // terminal code, t <= 0 the set at byte offset -t.
    int next(int t);

    // Counts of one terminal code or one set.
    void tincr(int code) { ++tcnt_[term_or_zero(code)]; }
    void tdecr(int code) { --tcnt_[term_or_zero(code)]; }
    void sincr(int set) { ++scnt_[set]; }
    void sdecr(int set) { --scnt_[set]; }
    // While it lives, the terminal codes a and b (0: none) count once more.
    class terminals_held {
    public:
        terminals_held(LLParser& p, int a, int b = 0) : p_(p), a_(a), b_(b) {
            p_.tincr(a_);
            if (b_) p_.tincr(b_);
        }
        ~terminals_held() {
            p_.tdecr(a_);
            if (b_) p_.tdecr(b_);
        }
        terminals_held(const terminals_held&) = delete;
        terminals_held& operator=(const terminals_held&) = delete;

    private:
        LLParser& p_;
        int a_, b_;
    };

    struct LLT_save {
        int sym = 0;
        int csym = 0;
        int32_t tcnt[LL_NTERMINALS] = {};
        int32_t scnt[LL_NSETS] = {};
    };
    void newlevel(LLT_save& save);
    void oldlevel(LLT_save& save);

    int32_t tcnt_[LL_NTERMINALS] = {};
    int32_t scnt_[LL_NSETS] = {};
    int sym_ = MPA_T_EOF;
    int csym_ = 0;
    int level_ = 0;
    uint8_t evaluate_ = 0;
    uint8_t interactive_ = 0;
    uint8_t single_ = 0;

private:
    static int term_or_zero(int code) {
        const int t = LL_terminal(code);
        return t < 0 ? 0 : t;
    }
};

#endif
