// The lexer of the parser objects: characters, tokens, keywords, user
// operators, identifiers, numbers and strings.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "arith/mca_number.h"
#include "arith/mca_pari.h"
#include "arith/mca_precision.h"
#include "base/mev_error.h"
#include "lang/mpa_internal.h"
#include "lang/mpa_keywords.h"
#include "lang/mpa_parser.h"
#include "store/mmm_gc.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"

// ---------------------------------------------------------------------------
// The shared character buffer
// ---------------------------------------------------------------------------
namespace {

// Holds four bytes per collected code. The buffer outlives the single token and is shared by the
// lexer's methods, so one token's text must be turned into a cell before the next token is
// started.
MMMTheader* mpaCharBuf = nullptr;
size_t mpaCharFill = 0;
constexpr size_t mpaBufStep = 128;

// The first buffer has 512 bytes, room for 128 codes. The address of the pointer is registered,
// not its value, because growing the buffer may change the pointer.
void buf_create() {
    mpaCharBuf = MMMcalloc(MMM_RECORD, mpaBufStep * 4, 0);
    if (!mpaCharBuf) MEV_set_error(kErrNoMemory, "parser");
    MMMinsert_global(&mpaCharBuf);
}

inline bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_digit(int c) { return c >= '0' && c <= '9'; }
inline bool is_word_char(int c) { return is_letter(c) || is_digit(c) || c == '_'; }

// The text of the character that starts with the byte c, for a message:
// printable ASCII as it is, a valid UTF-8 sequence whole (its further bytes
// are read), any other byte as \xHH. Bytes read beyond an invalid sequence
// are put back.
template <class Read, class Unget>
std::string char_text(int c, Read read, Unget unget) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(c) & 0xffu);
    if (c >= 0x20 && c < 0x7f) return std::string(1, char(c));
    size_t n;
    // Only the second byte has a narrowed range, depending on the first; later bytes may be
    // anything from 0x80 to 0xBF.
    unsigned low = 0x80, high = 0xbf;  // range of the second byte
    if (c >= 0xc2 && c <= 0xdf) {
        n = 1;
    } else if (c >= 0xe0 && c <= 0xef) {
        n = 2;
        if (c == 0xe0) low = 0xa0;       // no overlong forms
        else if (c == 0xed) high = 0x9f;  // no surrogates
    } else if (c >= 0xf0 && c <= 0xf4) {
        n = 3;
        if (c == 0xf0) low = 0x90;
        else if (c == 0xf4) high = 0x8f;  // nothing above U+10FFFF
    } else {
        // Reached by control characters, lone continuation bytes, and the lead bytes 0xC0, 0xC1
        // and 0xF5 upwards, none of which can start a valid sequence.
        return hex;
    }
    std::string text(1, char(c));
    int got[3];
    for (size_t i = 0; i < n; ++i) {
        got[i] = read();
        const unsigned lo = i == 0 ? low : 0x80, hi = i == 0 ? high : 0xbf;
        if (got[i] < 0 || unsigned(got[i]) < lo || unsigned(got[i]) > hi) {
            // The last byte read goes back first, since unget works like a stack. For E2 82 41 the
            // byte 41 fails, so 41 and then 82 are put back, and the result is \xE2.
            for (size_t j = i + 1; j-- > 0;) unget(got[j]);
            return hex;
        }
        text += char(got[i]);
    }
    return text;
}

// Priorities of the single-character tokens.
int32_t char_priority(int c) {
    switch (c) {
    case '\'':
        return 1900;
    case '(':
    case '[':
        return 1800;
    case '.':
        return 1700;
    case '@':
        return 1500;
    case '!':
        return 1300;
    case '^':
        return 1200;
    case '*':
    case '/':
        return 1100;
    case '+':
    case '-':
        return 1000;
    case '<':
    case '=':
    case '>':
        return 400;
    case '$':
        return 300;
    case '|':
        return 30;
    default:
        return 0;
    }
}

}  // namespace

void mpa_buf_clear() {
    if (!mpaCharBuf) buf_create();
    mpaCharFill = 0;
}

void mpa_buf_add(int c) {
    if (!mpaCharBuf) buf_create();
    // Grows one code early: after the store there is still space behind the last code, which
    // mpa_buf_text needs for the closing zero.
    if ((mpaCharFill + 1) * 4 >= mpaCharBuf->getSize()) {
        // Doubled: a long token costs linear time, not one copy per step.
        const size_t size = mpaCharBuf->getSize();
        if (!MMMresize(&mpaCharBuf, size + std::max(size, mpaBufStep * 4)))
            MEV_set_error(kErrNoMemory, "parser");
    }
    const int32_t v = c;
    std::memcpy(mpaCharBuf->getMem() + 4 * mpaCharFill, &v, 4);
    ++mpaCharFill;
}

// Dropping more codes than there are leaves the buffer empty instead of wrapping the unsigned
// count.
void mpa_buf_drop(size_t n) { mpaCharFill = n > mpaCharFill ? 0 : mpaCharFill - n; }

size_t mpa_buf_size() { return mpaCharFill; }

// Works in place because a code takes four bytes and yields at most two, so the write position
// never overtakes the codes still to be read. The codes are used up by this: a second call without
// new codes gives an empty text and overwrites the first one's start.
const char* mpa_buf_text(size_t* length) {
    if (!mpaCharBuf) buf_create();
    unsigned char* out = reinterpret_cast<unsigned char*>(mpaCharBuf->getMem());
    size_t j = 0;
    for (size_t i = 0; i < mpaCharFill; ++i) {
        int32_t v;
        std::memcpy(&v, out + 4 * i, 4);
        // Input bytes (0..255) stay as they are; larger codes take two bytes.
        if (v >= 0 && v <= 255) {
            out[j++] = static_cast<unsigned char>(v);
        } else {
            // Code 300, for example, becomes the bytes 1 and 45.
            out[j++] = static_cast<unsigned char>((v / 255) & 0xff);
            out[j++] = static_cast<unsigned char>(v % 255);
        }
    }
    out[j] = 0;
    mpaCharFill = 0;
    if (length) *length = j;
    return reinterpret_cast<const char*>(out);
}

// Leaves the module usable: the next clear, add or text call finds a null pointer and creates a
// new buffer.
void mpa_buf_release() {
    MMMfree(mpaCharBuf);
    mpaCharBuf = nullptr;
    mpaCharFill = 0;
}

// ---------------------------------------------------------------------------
// Tokens
// ---------------------------------------------------------------------------
MPAT_token::MPAT_token(const MPAT_token& other)
    : kind(other.kind),
      value(other.value),
      cell(MMMcopy(other.cell)),
      line(other.line),
      column(other.column) {}

// A token owns its cell. The old cell is freed last, when the token already refers to the new one;
// the self-assignment test avoids a needless copy and release.
MPAT_token& MPAT_token::operator=(const MPAT_token& other) {
    if (this == &other) return *this;
    MMMTheader* old = cell;
    kind = other.kind;
    value = other.value;
    cell = MMMcopy(other.cell);
    line = other.line;
    column = other.column;
    MMMfree(old);
    return *this;
}

MPAT_token::~MPAT_token() { MMMfree(cell); }

// Sets kind to 0, which is not the end-of-input token; reset_tokens therefore sets MPA_T_EOF
// itself afterwards.
void MPAT_token::clear() {
    MMMTheader* old = cell;
    kind = 0;
    value = 0;
    cell = nullptr;
    line = 0;
    column = 0;
    MMMfree(old);
}

// Codes below 256 are the characters themselves. Their text lives in one static array, so a second
// call overwrites the result of the first, and a message naming two such tokens must copy one of
// them.
const char* mpa_token_name(int code, MMMTheader* cell) {
    static char single[2];
    if (code >= 0 && code < 256) {
        single[0] = static_cast<char>(code);
        single[1] = 0;
        return single;
    }
    switch (code) {
    case MPA_T_EOF:
        return "end of input";
    case MPA_T_EXPR:
        return "expression";
    case MPA_T_HELP:
        return "?";
    case MPA_T_SYSTEM:
        return "!";
    case MPA_T_IDENT:
        return "identifier";
    case MPA_T_INT:
        return "integer";
    case MPA_T_FLOAT_DOT:
    case MPA_T_FLOAT:
        return "floating point number";
    case MPA_T_STRING:
        return "string";
    case MPA_T_ASSIGN:
        return ":=";
    case MPA_T_LEQ:
        return "<=";
    case MPA_T_NEQ:
        return "<>";
    case MPA_T_GEQ:
        return ">=";
    case MPA_T_COLCOL:
        return "::";
    case MPA_T_DOTDOT:
        return "..";
    case MPA_T_IMPLIES:
        return "==>";
    case MPA_T_EQUIV:
        return "<=>";
    case MPA_T_ARROW:
        return "->";
    case MPA_T_UNAPPLY:
        return "-->";
    case MPA_T_ATAT:
        return "@@";
    case MPA_T_PERCENT_IF:
        return "%if";
    case MPA_T_DOTS:
        return "...";
    case MPA_T_BANGBANG:
        return "!!";
    case MPA_T_USER_BINARY:
    case MPA_T_USER_NARY:
    case MPA_T_USER_PREFIX:
    case MPA_T_USER_POSTFIX: {
        // The symbol under which the operator object is configured.
        for (size_t i = 0;; ++i) {
            const char* name = MPA_operator_name_at(i);
            if (!name) break;
            int kind;
            int32_t prio;
            MMMTheader* obj;
            MPA_operator_at(i, &kind, &prio, &obj);
            // Operators of one kind share a token code, so the cell is what tells them apart; it
            // is compared by address, not by content.
            if (obj && obj == cell) return name;
        }
        return "operator";
    }
    default:
        break;
    }
    const char* word = MSC_get_keywd_name(code);
    return word ? word : "?";
}

// ---------------------------------------------------------------------------
// Characters
// ---------------------------------------------------------------------------
void MPAT_parser::reset_lexer() {
    qread_ = qwrite_ = 0;
    line_ = 1;
    col_ = 0;
    reset_tokens();
}

// Drops the tokens but keeps the queued characters and the line count, which reset_lexer handles.
// Only an interactive parser starts with first_token_ set, so '?' and '!' open a help or system
// line only there.
void MPAT_parser::reset_tokens() {
    first_token_ = interactive_;
    after_colcol_ = 0;
    dot_digit_ = 0;
    naheads_ = 0;
    ahead_[0].clear();
    ahead_[1].clear();
    cur_.clear();
    cur_.kind = MPA_T_EOF;
}

// Steps the read position back and stores the character there, so what is put back last is read
// first. Several characters must therefore go back in the reverse of the order they were read in.
void MPAT_parser::unget(int c) {
    if (c < 0) return;  // the end of input is met again by reading on
    const int r = (qread_ + MPA_QUEUE - 1) % MPA_QUEUE;
    // One place of the ring stays free, because equal read and write positions mean an empty
    // queue.
    if (r == qwrite_) return;  // full: cannot happen with symbols of at most 32 characters
    qread_ = r;
    queue_[r] = c;
}

// An error already counted suppresses the flag: more input would not repair the text. The callers
// that also report an error therefore call this first and err_mssg second.
void MPAT_parser::raise_incomplete() {
    if (errors_ == 0 && !eval_error_) incomplete_ = 1;
}

// Resolves a backslash at the end of a line. Blanks, tabs and carriage returns may stand between
// it and the newline; anything else is reported as 2009 and the search for the newline goes on.
// The outer loop repeats when the next line itself starts with a backslash.
int MPAT_parser::get_char_continued(int c) {
    while (c == '\\') {
        for (;;) {
            const int d = getc_src();
            if (d == ' ' || d == '\t' || d == '\r') continue;
            if (d == '\n') break;
            if (d < 0) {
                raise_incomplete();
                return -1;
            }
            err_mssg(2009);
        }
        c = getc_src();
        // A terminal line ends in its newline: the continued line is still to come.
        if (c < 0) raise_incomplete();
    }
    return c;
}

// ---------------------------------------------------------------------------
// Tokens from characters
// ---------------------------------------------------------------------------
void MPAT_parser::make_token(uint32_t kind, int32_t value, MMMTheader* cell) {
    MMMTheader* old = cur_.cell;
    cur_.kind = kind;
    cur_.value = value;
    cur_.cell = cell;
    MMMfree(old);
}

// Makes the next token current: the one look_ahead has stored, if there is one, otherwise a fresh
// one from the characters.
int MPAT_parser::lexer() {
    if (naheads_ > 0) {
        MPAT_token& t = ahead_[--naheads_];
        MMMTheader* old = cur_.cell;
        cur_.kind = t.kind;
        cur_.value = t.value;
        cur_.cell = t.cell;
        cur_.line = t.line;
        cur_.column = t.column;
        // The cell has moved to cur_; without this, clear would free it under the current token.
        t.cell = nullptr;
        t.clear();
        MMMfree(old);
    } else {
        gettoken(true);
    }
    return static_cast<int>(cur_.kind);
}

// Returns the kind of the next token and leaves the current one unchanged. Since gettoken writes
// into cur_, the current token is swapped aside first and swapped back at the end. A repeated call
// answers from the stored token, so no more than one is held here.
int MPAT_parser::look_ahead() {
    if (naheads_ > 0) return static_cast<int>(ahead_[naheads_ - 1].kind);
    MPAT_token saved;
    std::swap(saved.kind, cur_.kind);
    std::swap(saved.value, cur_.value);
    std::swap(saved.cell, cur_.cell);
    std::swap(saved.line, cur_.line);
    std::swap(saved.column, cur_.column);
    gettoken(true);
    MPAT_token& slot = ahead_[naheads_++];
    slot.clear();
    std::swap(slot.kind, cur_.kind);
    std::swap(slot.value, cur_.value);
    std::swap(slot.cell, cur_.cell);
    std::swap(slot.line, cur_.line);
    std::swap(slot.column, cur_.column);
    std::swap(saved.kind, cur_.kind);
    std::swap(saved.value, cur_.value);
    std::swap(saved.cell, cur_.cell);
    std::swap(saved.line, cur_.line);
    std::swap(saved.column, cur_.column);
    return static_cast<int>(slot.kind);
}

// Once a token has been looked at in advance, the position reported is that token's and not the
// current one's.
uint32_t MPAT_parser::src_line() const {
    return naheads_ > 0 ? ahead_[naheads_ - 1].line : cur_.line;
}
uint32_t MPAT_parser::src_col() const {
    return naheads_ > 0 ? ahead_[naheads_ - 1].column : cur_.column;
}

int MPAT_parser::gettoken(bool) {
    // The flag holds for one token only, so it is cleared at once; the local copy survives blanks
    // and comments between "::" and the name.
    const bool after_colcol = after_colcol_ != 0;
    after_colcol_ = 0;
    for (;;) {
        int c;
        do {
            c = get_char(true);
        } while (c == ' ' || c == '\t' || c == '\n' || c == '\r');
        cur_.line = static_cast<uint32_t>(line_);
        cur_.column = static_cast<uint32_t>(col_);
        if (c < 0) {
            make_token(MPA_T_EOF, 0, nullptr);
            return MPA_T_EOF;
        }
        // Configured operators are tried before all built-in tokens, so they win over a
        // punctuation character or keyword with the same spelling.
        if (getuserop(c)) return static_cast<int>(cur_.kind);
        if (first_token_) {
            if (c == '?') {
                getline(MPA_T_HELP);
                return MPA_T_HELP;
            }
            if (c == '!') {
                getline(MPA_T_SYSTEM);
                return MPA_T_SYSTEM;
            }
            first_token_ = 0;
        }
        if (is_letter(c) || c == '_' || c == '`') {
            getsymbol(c);
            // A name after "::" is a key, not a variable, so in "a::b" the b becomes a string
            // token. Keywords keep their own token here, as the test asks for an identifier.
            if (after_colcol && cur_.kind == MPA_T_IDENT)
                make_token(MPA_T_STRING, 0, MTR_new_cat_string(MMMcopy(cur_.cell)));
            return static_cast<int>(cur_.kind);
        }
        if (is_digit(c)) {
            getnumber(c);
            return static_cast<int>(cur_.kind);
        }
        // Not reached for numbers, because getnumber still has to see whether a '.' stood directly
        // before the digits.
        dot_digit_ = 0;
        int d, e;
        switch (c) {
        case '/':
            d = get_char(false);
            // The slash was followed without resolving continuations; a backslash is put back and
            // read again in the other mode, so "/" and "*" may stand on two joined lines.
            if (d == '\\') {
                unget(d);
                d = get_char(true);
            }
            if (d == '/') {
                // Continuations are not followed, so a backslash at the end of the line does not
                // extend the comment.
                do {
                    d = get_char(false);
                } while (d >= 0 && d != '\n');
                if (d < 0) {
                    make_token(MPA_T_EOF, 0, nullptr);
                    return MPA_T_EOF;
                }
                continue;
            }
            if (d == '*') {
                if (!skip_block_comment()) {
                    make_token(MPA_T_EOF, 0, nullptr);
                    return MPA_T_EOF;
                }
                continue;
            }
            unget(d);
            make_token('/', char_priority('/'), nullptr);
            return '/';
        case '!':
            d = get_char(true);
            if (d == '!') {
                make_token(MPA_T_BANGBANG, 1300, nullptr);
                return MPA_T_BANGBANG;
            }
            unget(d);
            make_token('!', 1300, nullptr);
            return '!';
        case '%':
            d = get_char(true);
            if (d == 'i') {
                e = get_char(true);
                if (e == 'f') {
                    make_token(MPA_T_PERCENT_IF, 0, nullptr);
                    return MPA_T_PERCENT_IF;
                }
                // The character after the 'i' goes back before the 'i' itself. "%in" thus gives
                // '%' and then the word "in".
                unget(e);
            }
            unget(d);
            make_token('%', 0, nullptr);
            return '%';
        case '-':
            d = get_char(true);
            if (d == '>') {
                make_token(MPA_T_ARROW, 0, nullptr);
                return MPA_T_ARROW;
            }
            if (d == '-') {
                e = get_char(true);
                if (e == '>') {
                    make_token(MPA_T_UNAPPLY, 0, nullptr);
                    return MPA_T_UNAPPLY;
                }
                // For "--5" the 5 and the second '-' go back, and the input is read as two minus
                // signs and a number.
                unget(e);
            }
            unget(d);
            make_token('-', 1000, nullptr);
            return '-';
        case '.':
            d = get_char(true);
            if (d == '.') {
                e = get_char(true);
                if (e == '.') {
                    make_token(MPA_T_DOTS, 850, nullptr);
                    return MPA_T_DOTS;
                }
                unget(e);
                make_token(MPA_T_DOTDOT, 500, nullptr);
                return MPA_T_DOTDOT;
            }
            unget(d);
            // Tells getnumber that the digits to come are a fraction, as in ".5e3". The test is on
            // the very next character, so a blank after the dot leaves the flag at 0.
            if (is_digit(d)) dot_digit_ = 1;
            make_token('.', 1700, nullptr);
            return '.';
        case ':':
            d = get_char(true);
            if (d == '=') {
                make_token(MPA_T_ASSIGN, 0, nullptr);
                return MPA_T_ASSIGN;
            }
            if (d == ':') {
                after_colcol_ = 1;
                make_token(MPA_T_COLCOL, 2000, nullptr);
                return MPA_T_COLCOL;
            }
            unget(d);
            make_token(':', 0, nullptr);
            return ':';
        case '<':
            d = get_char(true);
            if (d == '=') {
                e = get_char(true);
                if (e == '>') {
                    make_token(MPA_T_EQUIV, 50, nullptr);
                    return MPA_T_EQUIV;
                }
                // The longest symbol is tried first: "<=>" before "<=" before "<".
                unget(e);
                make_token(MPA_T_LEQ, 400, nullptr);
                return MPA_T_LEQ;
            }
            if (d == '>') {
                make_token(MPA_T_NEQ, 400, nullptr);
                return MPA_T_NEQ;
            }
            unget(d);
            make_token('<', 400, nullptr);
            return '<';
        case '=':
            d = get_char(true);
            if (d == '=') {
                e = get_char(true);
                if (e == '>') {
                    make_token(MPA_T_IMPLIES, 75, nullptr);
                    return MPA_T_IMPLIES;
                }
                // "==" alone is no token; both characters go back in turn and the input yields '='
                // twice.
                unget(e);
            }
            unget(d);
            make_token('=', 400, nullptr);
            return '=';
        case '>':
            d = get_char(true);
            if (d == '=') {
                make_token(MPA_T_GEQ, 400, nullptr);
                return MPA_T_GEQ;
            }
            unget(d);
            make_token('>', 400, nullptr);
            return '>';
        case '@':
            d = get_char(true);
            if (d == '@') {
                make_token(MPA_T_ATAT, 1600, nullptr);
                return MPA_T_ATAT;
            }
            unget(d);
            make_token('@', 1500, nullptr);
            return '@';
        case '"':
            getstring();
            return MPA_T_STRING;
        case '$':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case ';':
        case '[':
        case ']':
        case '^':
        case '{':
        case '|':
        case '}':
            make_token(static_cast<uint32_t>(c), char_priority(c), nullptr);
            return c;
        default: {
            // Reads the rest of a UTF-8 character along with its first byte, so that one foreign
            // character causes one message and not one per byte. The loop then looks for a token
            // behind it.
            const std::string text = char_text(
                c, [this] { return get_char(false); }, [this](int b) { unget(b); });
            err_mssg(2002, text.c_str(), c);
            continue;
        }
        }
    }
}

bool MPAT_parser::skip_block_comment() {
    int depth = 1;
    int c = get_char(false);
    for (;;) {
        if (c < 0) {
            raise_incomplete();
            err_mssg(2000, "comment");
            return false;
        }
        if (c == '/') {
            c = get_char(false);
            if (c == '*') {
                ++depth;
                c = get_char(false);
            }
            continue;
        }
        if (c == '*') {
            c = get_char(false);
            if (c == '/') {
                if (--depth == 0) return true;
                c = get_char(false);
            }
            continue;
        }
        c = get_char(false);
    }
}

// Takes the rest of the line, without its newline, as the token's string; backslashes stay in the
// text as they are.
void MPAT_parser::getline(uint32_t kind) {
    mpa_buf_clear();
    for (;;) {
        const int c = get_char(false);
        if (c < 0 || c == '\n') break;
        mpa_buf_add(c);
    }
    size_t n;
    const char* text = mpa_buf_text(&n);
    make_token(kind, 0, MTR_new_cat_string(MTR_new_mmm_string(text, n)));
}

// Reads a plain word or a name in backquotes. Only plain words are looked up as keywords, so a
// quoted `if` is an ordinary identifier, and quoted names may hold any characters.
void MPAT_parser::getsymbol(int c) {
    mpa_buf_clear();
    if (c != '`') {
        // Word characters are single bytes: the word is gathered as text
        // directly, without the code buffer and its conversion.
        // Most words fit the array; a longer one goes on in the string.
        char head[64];
        static std::string word;
        size_t n = 0;
        bool longer = false;
        head[n++] = static_cast<char>(c);
        int d;
        while (is_word_char(d = get_char(true))) {
            // Reached at the 65th character: the 64 collected so far move to the string and the
            // inner loop finishes the word. Either way d ends as the first character behind the
            // word, which is put back below.
            if (n == sizeof head) {
                longer = true;
                word.assign(head, n);
                do word.push_back(static_cast<char>(d));
                while (is_word_char(d = get_char(true)));
                break;
            }
            head[n++] = static_cast<char>(d);
        }
        unget(d);
        const char* text = head;
        if (longer) {
            text = word.c_str();
            n = word.size();
        }
        if (const MSCT_keyword* k = MSC_lookup_keywd(text, n)) {
            make_token(static_cast<uint32_t>(k->token), k->priority, nullptr);
            return;
        }
        make_token(MPA_T_IDENT, 0, MTR_new_mmm_string(text, n));
        return;
    }
    for (;;) {
        int d = get_char(false);
        if (d < 0) {
            raise_incomplete();
            err_mssg(2000, "quoted identifier");
            break;
        }
        if (d == '`') {
            // A doubled backquote stands for one in the name; a single one ends it.
            const int e = get_char(false);
            if (e == '`') {
                mpa_buf_add('`');
                continue;
            }
            if (e == '\\') {
                unget(e);
                // Reading the backslash again with continuation moves on to the joined line, so
                // the next token starts from the character found there.
                unget(get_char(true));
            } else {
                unget(e);
            }
            break;
        }
        if (d == '\\') {
            const int e = get_char(false);
            if (e == '\n') continue;
            if (e == '\r') {
                const int f = get_char(false);
                if (f == '\n') continue;
                mpa_buf_add('\\');
                mpa_buf_add('\r');
                unget(f);
                continue;
            }
            mpa_buf_add('\\');
            // A backslash is no escape here: it stays in the name and the next character is judged
            // on its own, so a backquote after it still ends the identifier.
            unget(e);
            continue;
        }
        mpa_buf_add(d);
    }
    size_t n;
    const char* text = mpa_buf_text(&n);
    make_token(MPA_T_IDENT, 0, MTR_new_mmm_string(text, n));
}

// Collects the longest prefix that forms a number and puts the rest back. The token's text has no
// '+' and a lower-case 'e': "1.5E+3" is stored as 1.5e3.
void MPAT_parser::getnumber(int c) {
    mpa_buf_clear();
    mpa_buf_add(c);
    int d;
    while (is_digit(d = get_char(true))) mpa_buf_add(d);
    bool mantissa_dot = false;
    bool is_float = false;
    int letter = -1;
    if (d == '.') {
        const int e = get_char(true);
        if (e == 'e') {
            mpa_buf_add('.');
            letter = e;
        } else if (is_digit(e)) {
            mpa_buf_add('.');
            mpa_buf_add(e);
            while (is_digit(d = get_char(true))) mpa_buf_add(d);
            mantissa_dot = true;
            is_float = true;
            if (d == 'e' || d == 'E') letter = d;
            else unget(d);
        } else {
            // The dot belongs to something else: "1..5" gives the integer 1 and then the range
            // symbol "..".
            unget(e);
            unget('.');
        }
    } else if (d == 'e' || d == 'E') {
        letter = d;
    } else {
        unget(d);
    }
    if (letter >= 0) {
        // The dot of "1.e" belongs to the number only when digits follow.
        const bool dot_before =
            !mantissa_dot && mpa_buf_size() > 0 && !is_float && letter == 'e' && d == '.';
        const int s = get_char(true);
        bool ok = false;
        if (s == '+' || s == '-') {
            const int t = get_char(true);
            if (is_digit(t)) {
                mpa_buf_add('e');
                if (s == '-') mpa_buf_add('-');
                mpa_buf_add(t);
                ok = true;
            } else {
                // Nothing after the letter counts as an exponent, so sign and letter go back in
                // reverse order; "2e+x" is read as 2, e, '+' and x.
                unget(t);
                unget(s);
                unget(letter);
            }
        } else if (is_digit(s)) {
            mpa_buf_add('e');
            mpa_buf_add(s);
            ok = true;
        } else {
            unget(s);
            // "2exp" gives the integer 2 and then the identifier exp.
            unget(letter);
        }
        if (ok) {
            int t;
            while (is_digit(t = get_char(true))) mpa_buf_add(t);
            unget(t);
            is_float = true;
        } else if (dot_before) {
            // "1.e" without exponent digits: the integer 1 and the token ".".
            mpa_buf_drop(1);
            unget('.');
        }
    }
    uint32_t kind = MPA_T_INT;
    if (is_float) {
        const bool has_exponent = letter >= 0;
        // In "x.5e3" the digits come after a lone dot, so 5e3 must be read as 0.5e3 and not as
        // 5000. The separate kind tells the parser so; a number with its own dot, such as 1.5e3,
        // never gets it.
        if (has_exponent && dot_digit_ && !mantissa_dot) {
            kind = MPA_T_FLOAT_DOT;
            dot_digit_ = 0;
        } else {
            kind = MPA_T_FLOAT;
        }
    }
    size_t n;
    const char* text = mpa_buf_text(&n);
    // Two bytes for the leading "0.", n for the text and one for the zero. The prefix lets
    // make_number read the same cell in two ways.
    MMMTheader* cell = MMMmalloc(MMM_RAW, n + 3, 0);
    if (!cell) MEV_set_error(kErrNoMemory, "parser");
    cell->getMem()[0] = '0';
    cell->getMem()[1] = '.';
    std::memcpy(cell->getMem() + 2, text, n + 1);
    MSG_sig(cell);
    make_token(kind, 0, cell);
}

// Called after the opening quote. Newlines inside the string are kept, a backslash before a
// newline joins the lines, and at the end of input the text gathered so far still becomes a token.
void MPAT_parser::getstring() {
    mpa_buf_clear();
    for (;;) {
        const int c = get_char(false);
        if (c < 0) {
            raise_incomplete();
            err_mssg(2000, "string");
            break;
        }
        if (c == '"') break;
        if (c != '\\') {
            mpa_buf_add(c);
            continue;
        }
        const int d = get_char(false);
        switch (d) {
        case '"':
            mpa_buf_add('"');
            continue;
        case '\\':
            mpa_buf_add('\\');
            continue;
        case 'b':
            mpa_buf_add(8);
            continue;
        case 'n':
            mpa_buf_add(10);
            continue;
        case 'r':
            mpa_buf_add(13);
            continue;
        case 't':
            mpa_buf_add(9);
            continue;
        case '\n':
            continue;
        default:
            // Leaves only the switch; the cases below deal with the end of input, a carriage
            // return and unknown escapes.
            break;
        }
        if (d < 0) {
            mpa_buf_add('\\');
            raise_incomplete();
            err_mssg(2000, "string");
            break;
        }
        if (d == '\r') {
            const int e = get_char(false);
            if (e == '\n') continue;
            // A carriage return without a newline is no line end: it is kept in the string and
            // reported, and the character after it is read again.
            mpa_buf_add('\r');
            unget(e);
            err_mssg(-2001, "\\x0D", '\r');
            continue;
        }
        const std::string text = char_text(
            d, [this] { return get_char(false); }, [this](int b) { unget(b); });
        // A text of several bytes that does not start with a backslash is a whole UTF-8 character,
        // whose further bytes char_text has already read; they must be added here or they would be
        // lost. Otherwise the one byte d is kept, and the backslash is dropped.
        if (text.size() > 1 && text[0] != '\\') {
            for (char b : text) mpa_buf_add(static_cast<unsigned char>(b));
        } else {
            mpa_buf_add(d);
        }
        err_mssg(-2001, text.c_str(), d);
    }
    size_t n;
    const char* text = mpa_buf_text(&n);
    make_token(MPA_T_STRING, 0, MTR_new_cat_string(MTR_new_mmm_string(text, n)));
}

// Finds the longest configured operator starting with c. With "<<" and "<<<" configured, "<<x"
// matches the first, fails on the second at x, and only x is put back. On false the characters
// after c are all back in the queue, and c is still the caller's to use.
bool MPAT_parser::getuserop(int c) {
    MMMTheader* ops = mpa_user_operators();
    if (!ops) return false;
    // Characters read after c (without continuation), reused by every entry.
    int ahead[40];
    int nahead = 0;
    bool at_end = false;
    int best = -1;
    int best_len = 0;
    for (size_t i = 0;; ++i) {
        const char* name = MPA_operator_name_at(i);
        if (!name) break;
        const unsigned char* sym = reinterpret_cast<const unsigned char*>(name);
        if (!sym[0] || sym[0] != c) continue;
        int kind;
        int32_t prio;
        MMMTheader* obj;
        MPA_operator_at(i, &kind, &prio, &obj);
        if (kind == 0) continue;
        int k = 0;
        bool match = true;
        for (; sym[k + 1]; ++k) {
            // Reads on only when this name needs more characters than earlier ones did, so the
            // order of the list does not matter for the input.
            if (k >= nahead) {
                if (at_end || nahead >= 40) {
                    match = false;
                    break;
                }
                const int d = get_char(false);
                if (d < 0) {
                    at_end = true;
                    match = false;
                    break;
                }
                ahead[nahead++] = d;
            }
            if (ahead[k] != sym[k + 1]) {
                match = false;
                break;
            }
        }
        // Of two equally long matches the earlier entry wins. The length leaves out the first
        // character, so a one-character operator has length 0 and best is what shows a match.
        if (match && (best < 0 || k > best_len)) {
            best = static_cast<int>(i);
            best_len = k;
        }
    }
    for (int k = nahead - 1; k >= best_len; --k) unget(ahead[k]);
    if (best < 0) return false;
    const char* name = MPA_operator_name_at(static_cast<size_t>(best));
    const int next = get_char(true);
    // An operator spelled like a word must end where the word ends: one named "foo" must not split
    // "foobar", which goes back and is read as an identifier.
    bool word_like = is_letter(static_cast<unsigned char>(name[0])) || name[0] == '_';
    for (const char* p = name; *p && word_like; ++p)
        if (!is_word_char(static_cast<unsigned char>(*p))) word_like = false;
    unget(next);
    if (word_like && is_word_char(next)) {
        for (int k = best_len - 1; k >= 0; --k) unget(ahead[k]);
        return false;
    }
    int kind;
    int32_t prio;
    MMMTheader* obj;
    MPA_operator_at(static_cast<size_t>(best), &kind, &prio, &obj);
    uint32_t code = MPA_T_USER_BINARY;
    if (kind == MPA_KIND_NARY) code = MPA_T_USER_NARY;
    else if (kind == MPA_KIND_PREFIX) code = MPA_T_USER_PREFIX;
    else if (kind == MPA_KIND_POSTFIX) code = MPA_T_USER_POSTFIX;
    make_token(code, prio, MMMcopy(obj));
    return true;
}

// ---------------------------------------------------------------------------
// Token values
// ---------------------------------------------------------------------------
MMMTheader* MPAT_parser::make_ident() {
    return MPA_ident_alias(MTR_new_cat_ident_MMMstring(cur_.cell));
}

// After "::" the cell is a string already, while a plain identifier token holds only its bare text
// and has to be wrapped.
MMMTheader* MPAT_parser::make_key() {
    if (MTR_is_cat(cur_.cell, DOM_STRING)) return MMMcopy(cur_.cell);
    return MTR_new_cat_string(MMMcopy(cur_.cell));
}

// The token keeps its own cell; the caller gets a copy to release.
MMMTheader* MPAT_parser::make_string() { return MMMcopy(cur_.cell); }
MMMTheader* MPAT_parser::make_op() { return MMMcopy(cur_.cell); }

// For the digits 25 the cell holds "0.25": with fraction set the whole text is read, giving 0.25,
// and otherwise the first two characters are skipped, giving 25. A token without a cell counts as
// the digit 1.
MMMTheader* MPAT_parser::make_number(bool fraction) {
    const char* text = cur_.cell ? cur_.cell->getMem() : "0.1";
    if (!fraction) text += 2;
    return MCA_read_number(text, prec);
}
