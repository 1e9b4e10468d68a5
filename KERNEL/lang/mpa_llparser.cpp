/*
 * Turns lexer token codes into dense terminal numbers, holds the recovery sets as bitmaps over
 * those numbers, and gives LLParser its one-symbol lookahead and error recovery. parse() opens a
 * level, and do_parse() reads the first symbol and runs the grammar from LL0_interact_seq(). The
 * current symbol is kept twice, as token code sym_ and terminal number csym_, and the two must
 * change together. Recovery drops input until it meets a symbol that tcnt_ (single terminals) or
 * scnt_ (whole sets) marks as expected. Both arrays belong to the current level, so a nested parse
 * starts with none of its caller's expectations.
 */
#include "lang/mpa_llparser.h"

#include <array>
#include <cstring>
#include <initializer_list>

// The position of a character here fixes its terminal number, so reordering the string renumbers
// terminals. The size 25 is 24 characters plus the closing NUL, which ends the loop in LLTindex.
const char MPA_SINGLE_TERMINALS[25] = ":;.,$+-=<>*/^@|()[]!'{}%";

namespace {

// Number of the first single-character terminal. It must stay above the numbers given to the codes
// MPA_T_EXPR..MPA_T_LAST, or the two ranges would overlap and LL_token_of could not invert the
// mapping.
constexpr int llFirstSingle = 89;

// Token code -> terminal number for the codes 0..344.
struct LLTindex {
    std::array<int16_t, MPA_T_LAST + 1> t{};
    LLTindex() {
        // Codes that are no terminal keep -1, which callers test for; a letter such as 'a' is one
        // of them.
        t.fill(-1);
        t[MPA_T_EOF] = 0;
        for (int c = MPA_T_EXPR; c <= MPA_T_LAST; ++c)
            t[c] = static_cast<int16_t>(c - MPA_T_EXPR + 1);
        for (int i = 0; MPA_SINGLE_TERMINALS[i]; ++i)
            t[static_cast<unsigned char>(MPA_SINGLE_TERMINALS[i])] =
                static_cast<int16_t>(llFirstSingle + i);
    }
};
// Must be defined before llSets: the LLTsets constructor calls LL_terminal, which reads this
// table, and objects in one source file are constructed in order of definition.
const LLTindex llIndex;

typedef std::array<uint8_t, LL_SET_BYTES> LLTbits;

// Sets one bit per terminal, eight to a byte. For example ';' is terminal 90, so it sets bit 2 of
// byte 11. A code without a terminal number is skipped silently.
void add(LLTbits& b, std::initializer_list<int> codes) {
    for (int c : codes) {
        const int t = LL_terminal(c);
        if (t >= 0) b[static_cast<size_t>(t >> 3)] |= static_cast<uint8_t>(1u << (t & 7));
    }
}
void add(LLTbits& b, const LLTbits& other) {
    for (size_t i = 0; i < b.size(); ++i) b[i] |= other[i];
}

// The recovery sets, derived from the grammar's FIRST and FOLLOW sets.
struct LLTsets {
    std::array<LLTbits, LL_NSETS> s{};
    LLTsets() {
        LLTbits operand{};
        add(operand, {MPA_T_IDENT,
                      MPA_T_INT,
                      MPA_T_FLOAT_DOT,
                      MPA_T_FLOAT,
                      MPA_T_STRING,
                      '(',
                      '.',
                      MPA_T_NIL,
                      MPA_T_FAIL,
                      MPA_T_TRUE,
                      MPA_T_FALSE,
                      MPA_T_UNKNOWN,
                      MPA_T_I,
                      MPA_T_RD_INF,
                      MPA_T_RD_NINF,
                      MPA_T_RD_NAN,
                      '[',
                      '{',
                      '%',
                      MPA_T_NEXT,
                      MPA_T_BREAK,
                      MPA_T_QUIT,
                      MPA_T_IF,
                      MPA_T_CASE,
                      MPA_T_FOR,
                      MPA_T_WHILE,
                      MPA_T_REPEAT,
                      MPA_T_PERCENT_IF,
                      MPA_T_PROC,
                      MPA_T_DOMAIN,
                      MPA_T_CATEGORY,
                      MPA_T_AXIOM,
                      MPA_T_COLCOL,
                      MPA_T_DOTDOT,
                      MPA_T_EXPR});
        // A statement can start with whatever starts an operand, plus the prefix operators and the
        // statement keywords added below.
        LLTbits stmt = operand;
        add(stmt,
            {MPA_T_NOT, MPA_T_USER_PREFIX, '$', '+', '-', MPA_T_SAVE, MPA_T_DELETE, MPA_T_FRAME});
        s[LL_SET_OPERAND_START] = operand;
        s[LL_SET_STMT_START] = stmt;
        add(s[LL_SET_SEPARATORS], {':', ';'});
        s[LL_SET_TOP] = stmt;
        // Copies the separators set, so that set has to be filled before this line.
        add(s[LL_SET_TOP], s[LL_SET_SEPARATORS]);
        add(s[LL_SET_TOP], {MPA_T_EOF, MPA_T_HELP, MPA_T_SYSTEM});
        add(s[LL_SET_ELIF_ELSE], {MPA_T_ELIF, MPA_T_ELSE});
        // The closing sets pair the specific keyword with the plain MPA_T_END, so either one
        // counts as a member.
        add(s[LL_SET_END_CASE], {MPA_T_END_CASE, MPA_T_END});
        add(s[LL_SET_END_FOR], {MPA_T_END_FOR, MPA_T_END});
        add(s[LL_SET_END_WHILE], {MPA_T_END_WHILE, MPA_T_END});
        add(s[LL_SET_END_REPEAT], {MPA_T_END_REPEAT, MPA_T_END});
        add(s[LL_SET_END_IF], {MPA_T_END_IF, MPA_T_END});
        add(s[LL_SET_END_PROC], {MPA_T_END, MPA_T_END_PROC});
        add(s[LL_SET_END_DOMAIN], {MPA_T_END, MPA_T_END_DOMAIN});
        add(s[LL_SET_END_CATEGORY], {MPA_T_END, MPA_T_END_CATEGORY});
        add(s[LL_SET_END_AXIOM], {MPA_T_END, MPA_T_END_AXIOM});
        add(s[LL_SET_PROC_HEADER], {MPA_T_NAME, MPA_T_LOCAL, MPA_T_OPTION, MPA_T_SAVE});
        add(s[LL_SET_DOMAIN_HEADER], {MPA_T_CATEGORY, MPA_T_AXIOM, MPA_T_INHERITS});
        // Sets may overlap: '(' and '[' are here as well as among the operand starts, and MPA_T_IN
        // is also in LL_SET_EXPR_FOLLOW.
        add(s[LL_SET_OPERATORS], {'|',
                                  MPA_T_EQUIV,
                                  MPA_T_IMPLIES,
                                  MPA_T_OR,
                                  MPA_T_ASSUMING,
                                  MPA_T_XOR,
                                  MPA_T_AND,
                                  '$',
                                  '=',
                                  MPA_T_NEQ,
                                  '<',
                                  '>',
                                  MPA_T_LEQ,
                                  MPA_T_GEQ,
                                  MPA_T_IN,
                                  MPA_T_SUBSET,
                                  MPA_T_DOTDOT,
                                  MPA_T_UNION,
                                  MPA_T_MINUS,
                                  MPA_T_INTERSECT,
                                  MPA_T_DOTS,
                                  MPA_T_DIV,
                                  MPA_T_MOD,
                                  '+',
                                  '-',
                                  '*',
                                  '/',
                                  '^',
                                  '!',
                                  MPA_T_BANGBANG,
                                  '@',
                                  MPA_T_ATAT,
                                  '.',
                                  '(',
                                  '[',
                                  '\'',
                                  MPA_T_UNAPPLY,
                                  MPA_T_USER_BINARY,
                                  MPA_T_USER_NARY,
                                  MPA_T_USER_POSTFIX});
        add(s[LL_SET_EXPR_FOLLOW], {')',
                                    ']',
                                    '}',
                                    ',',
                                    ';',
                                    ':',
                                    MPA_T_EOF,
                                    MPA_T_ASSIGN,
                                    MPA_T_ARROW,
                                    MPA_T_THEN,
                                    MPA_T_ELIF,
                                    MPA_T_ELSE,
                                    MPA_T_END_IF,
                                    MPA_T_END,
                                    MPA_T_OF,
                                    MPA_T_DO,
                                    MPA_T_END_CASE,
                                    MPA_T_OTHERWISE,
                                    MPA_T_FROM,
                                    MPA_T_TO,
                                    MPA_T_DOWNTO,
                                    MPA_T_STEP,
                                    MPA_T_IN,
                                    MPA_T_END_FOR,
                                    MPA_T_END_WHILE,
                                    MPA_T_UNTIL,
                                    MPA_T_END_REPEAT});
        add(s[LL_SET_CASE_PARTS], {MPA_T_OF, MPA_T_OTHERWISE});
        add(s[LL_SET_FOR_BOUNDS], {MPA_T_TO, MPA_T_DOWNTO});
        add(s[LL_SET_FOR_KIND], {MPA_T_FROM, MPA_T_IN});
        add(s[LL_SET_STEP_DO], {MPA_T_STEP, MPA_T_DO});
        add(s[LL_SET_LIST_END], {',', ']'});
        add(s[LL_SET_SET_END], {',', '}'});
        add(s[LL_SET_ARGS_END], {',', ')'});
        add(s[LL_SET_FRAME_PATH], {MPA_T_COLCOL, MPA_T_DOTDOT, '.', MPA_T_IDENT});
        add(s[LL_SET_ASSIGN], {MPA_T_ASSIGN});
    }
};
const LLTsets llSets;

}  // namespace

int LL_terminal(int code) {
    if (code < 0 || code > MPA_T_LAST) return -1;
    return llIndex.t[static_cast<size_t>(code)];
}

// Inverse of LL_terminal: 0 gives MPA_T_EOF, 1 gives MPA_T_EXPR, 90 gives ';', and a number
// outside the range gives -1.
int LL_token_of(int terminal) {
    if (terminal == 0) return MPA_T_EOF;
    if (terminal >= 1 && terminal < llFirstSingle) return MPA_T_EXPR + terminal - 1;
    if (terminal >= llFirstSingle && terminal < LL_NTERMINALS)
        return static_cast<unsigned char>(MPA_SINGLE_TERMINALS[terminal - llFirstSingle]);
    return -1;
}

bool LL_in_set(int s, int t) {
    // The range test comes before the shift and indexing, so a csym_ of -1 simply belongs to no
    // set.
    if (s < 0 || s >= LL_NSETS || t < 0 || t >= LL_NTERMINALS) return false;
    return (llSets.s[static_cast<size_t>(s)][static_cast<size_t>(t >> 3)] >> (t & 7)) & 1;
}

LLParser::LLParser(bool evaluate, bool interactive)
    : evaluate_(evaluate ? 1 : 0),
      interactive_(interactive ? 1 : 0) {}

LLParser::~LLParser() = default;

void LLParser::parse() {
    LLT_save save;
    newlevel(save);
    // newlevel() clears the counts only for a nested call, so the outermost parse depends on these
    // two lines to discard counts left by an earlier one.
    std::memset(tcnt_, 0, sizeof tcnt_);
    std::memset(scnt_, 0, sizeof scnt_);
    // Restores the level in a destructor, so that level_ and the caller's symbol and counts also
    // come back when do_parse() is left by an exception.
    struct Leave {
        LLParser* p;
        LLT_save& s;
        ~Leave() { p->oldlevel(s); }
    } leave{this, save};
    do_parse();
}

void LLParser::do_parse() {
    read();
    // Keeps the top-level set active for the whole parse, so recovery stops at the latest at a
    // statement start, a separator or the end of input.
    sincr(LL_SET_TOP);
    LL0_interact_seq();
    // With single_ set, input may remain after the parsed part; otherwise anything but end of
    // input is an error.
    if (!single_ && sym_ != MPA_T_EOF) error(MPA_T_EOF);
}

// Reports and passes over tokens without a terminal number, so on return csym_ is a valid index
// into tcnt_.
void LLParser::read() {
    for (;;) {
        sym_ = lexer();
        csym_ = LL_terminal(sym_);
        if (csym_ >= 0) return;
        message(0);
    }
}

// Advances first and then checks, so on success t is the current symbol and has not been consumed.
void LLParser::scan(int t) {
    read();
    if (sym_ != t) error(t);
}

// Recovers when t was expected. On return sym_ may still differ from t, because skip() also stops
// at symbols expected by enclosing constructs; then t is reported and parsing goes on from the
// current symbol.
void LLParser::error(int t) {
    if (t == MPA_T_EOF) {
        if (sym_ != MPA_T_EOF) {
            message(-1);
            while (sym_ != MPA_T_EOF) {
                // Calls the lexer directly instead of read(), so the discarded rest of the input
                // yields only the single message above.
                sym_ = lexer();
                csym_ = LL_terminal(sym_);
            }
        }
        return;
    }
    if (csym_ < 0) {
        message(0);
        read();
    }
    // Makes t a stopping point for this skip only; the matching tdecr() must follow, or later
    // recoveries would stop at t too.
    tincr(t);
    skip();
    tdecr(t);
    if (sym_ != t) message(t);
}

// Drops symbols, with a message for each, until one is expected, and tells whether any were
// dropped.
bool LLParser::skip() {
    bool dropped = false;
    for (;;) {
        // End of input stops the loop whatever the counts say, since there is nothing further to
        // drop.
        if (sym_ == MPA_T_EOF) return dropped;
        if (csym_ >= 0) {
            if (tcnt_[csym_] != 0) return dropped;
            for (int s = LL_NSETS - 1; s >= 0; --s)
                if (scnt_[s] > 0 && LL_in_set(s, csym_)) return dropped;
        }
        message(0);
        dropped = true;
        read();
    }
}

// A positive t is a token code; otherwise it encodes set s as -s * LL_SET_BYTES, so -2 *
// LL_SET_BYTES asks for set 2. The result adds 1 if symbols were dropped and 2 if the symbol now
// matches, so 3 means a match after skipping.
int LLParser::next(int t) {
    const int dropped = skip() ? 1 : 0;
    bool yes;
    if (t > 0) yes = sym_ == t;
    else yes = LL_in_set(-t / LL_SET_BYTES, csym_);
    return dropped + (yes ? 2 : 0);
}

void LLParser::newlevel(LLT_save& save) {
    // The outermost level has no caller state to keep, so save stays unfilled there.
    if (++level_ > 1) {
        save.sym = sym_;
        save.csym = csym_;
        std::memcpy(save.tcnt, tcnt_, sizeof tcnt_);
        std::memcpy(save.scnt, scnt_, sizeof scnt_);
        std::memset(tcnt_, 0, sizeof tcnt_);
        std::memset(scnt_, 0, sizeof scnt_);
    }
}

void LLParser::oldlevel(LLT_save& save) {
    // Mirrors the test in newlevel(): going from 2 to 1 restores, while going from 1 to 0 must not
    // read the unfilled save.
    if (--level_ > 0) {
        sym_ = save.sym;
        csym_ = save.csym;
        std::memcpy(tcnt_, save.tcnt, sizeof tcnt_);
        std::memcpy(scnt_, save.scnt, sizeof scnt_);
    }
}
