// The lexer: tokens, keywords, user operators, numbers, strings, comments
// and the lexical errors with their positions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lang/mpa_keywords.h"
#include "lang/mpa_parser.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_constructors.h"
#include "arith/mca_number.h"
#include "doubles_parser.h"
#include "text_case.h"

namespace {

using kxparse::gMessages;

// A string parser whose tokens can be read one by one.
class Probe : public MPAT_string_parser {
public:
    explicit Probe(bool interactive = false) : MPAT_string_parser(false, interactive, nullptr, 1) {}
    // Gives the tokens of text in readable form up to the end of input. The bound of 200 ends the
    // loop should the lexer stop moving forward, and the comparison then fails instead of hanging.
    std::vector<std::string> lex(const char* text) {
        set_input(text);
        reset_lexer();
        std::vector<std::string> out;
        for (int i = 0; i < 200; ++i) {
            const int k = lexer();
            if (k == MPA_T_EOF) break;
            out.push_back(describe(k));
        }
        return out;
    }

    // Reads just the first token and returns the value the lexer stored with it, which for
    // operators is the priority.
    int32_t priority_of(const char* text) {
        set_input(text);
        reset_lexer();
        lexer();
        return token().value;
    }

private:
    // Tokens that carry a cell are told apart first, then keywords through their table, then the
    // operators of several characters. What is left is a token whose code is its own character.
    std::string describe(int k) {
        MMMTheader* c = token().cell;
        switch (k) {
        case MPA_T_IDENT: return "id:" + std::string(MTR_get_string(c));
        // The text of a number starts two bytes into the memory of its cell, so it is read from
        // there; this shows how the lexer normalised it, such as 2e+5 becoming 2e5.
        case MPA_T_INT: return "int:" + std::string(c->getMem() + 2);
        case MPA_T_FLOAT: return "float:" + std::string(c->getMem() + 2);
        case MPA_T_FLOAT_DOT: return "float262:" + std::string(c->getMem() + 2);
        case MPA_T_STRING: return "str:" + std::string(MSR_get_string(c));
        case MPA_T_HELP: return "help:" + std::string(MSR_get_string(c));
        case MPA_T_SYSTEM: return "system:" + std::string(MSR_get_string(c));
        case MPA_T_USER_BINARY:
        case MPA_T_USER_NARY:
        case MPA_T_USER_PREFIX:
        case MPA_T_USER_POSTFIX: return "op:" + kxparse::show(c);
        default: break;
        }
        // The name lookup returns null for a token that is no keyword, and the search then goes on
        // with the operators.
        if (const char* w = MSC_get_keywd_name(k)) return "kw:" + std::string(w);
        static const std::pair<int, const char*> names[] = {
            {MPA_T_ASSIGN, ":="}, {MPA_T_LEQ, "<="}, {MPA_T_NEQ, "<>"}, {MPA_T_GEQ, ">="},
            {MPA_T_COLCOL, "::"}, {MPA_T_DOTDOT, ".."}, {MPA_T_IMPLIES, "==>"},
            {MPA_T_EQUIV, "<=>"}, {MPA_T_ARROW, "->"}, {MPA_T_UNAPPLY, "-->"},
            {MPA_T_ATAT, "@@"}, {MPA_T_PERCENT_IF, "%if"}, {MPA_T_DOTS, "..."},
            {MPA_T_BANGBANG, "!!"}};
        for (const auto& n : names)
            if (n.first == k) return n.second;
        return std::string(1, static_cast<char>(k));
    }
};

std::string join(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& t : v) s += (s.empty() ? "" : " ") + t;
    return s;
}

using LexerTest = kxparse::ParserTest;

TEST_F(LexerTest, TokensOfTheLanguage) {
    // The longest token wins, yet x--1 gives two minus signs because only --> is a token. An
    // exponent needs digits, so 1e is 1 followed by e, and after a bare dot only a small e starts
    // one. A word after :: that is no keyword becomes a string. A backslash at the end of a line
    // joins the lines before tokens are formed, even between the two slashes of a comment.
    const kxtest::TextCase cases[] = {
        {"x--1", "id:x - - int:1"},
        {"a-->b", "id:a --> id:b"},
        {"a<=>b", "id:a <=> id:b"},
        {"a==>b a=b", "id:a ==> id:b id:a = id:b"},
        {"1..3", "int:1 .. int:3"},
        {"1.e5", "float:1.e5"},
        {"1.5E-3", "float:1.5e-3"},
        {"1e", "int:1 id:e"},
        {"2E+x", "int:2 id:E + id:x"},
        {"2e+5", "float:2e5"},
        {"1.E5", "int:1 . id:E5"},
        {"1.ex 1.e+x", "int:1 . id:ex int:1 . id:e + id:x"},
        {".5", ". int:5"},
        {".5e3", ". float262:5e3"},
        {"x.5", "id:x . int:5"},
        {"a...b", "id:a ... id:b"},
        {"`if` if", "id:if kw:if"},
        {"`a``b`", "id:a`b"},
        {"a::if a::b", "id:a :: kw:if id:a :: str:b"},
        {"x:=y: z", "id:x := id:y : id:z"},
        {"a<=b<>c>=d<e>f", "id:a <= id:b <> id:c >= id:d < id:e > id:f"},
        {"n!! n! f@@g f@g", "id:n !! id:n ! id:f @@ id:g id:f @ id:g"},
        {"%if %i %", "%if % id:i %"},
        {"x->y", "id:x -> id:y"},
        {"/* a /* b */ c */ x", "id:x"},
        {"x // rest\ny", "id:x id:y"},
        {"x /\\\n/ y", "id:x"},
        {"ab\\\ncd", "id:abcd"},
        {"ab\\  \ncd", "id:abcd"},
        {"\"a\\nb\\t\\\"\\\\\"", "str:a\nb\t\"\\"},
        {"\"ab\\\ncd\"", "str:abcd"},
        {"and or xor not in div mod", "kw:and kw:or kw:xor kw:not kw:in kw:div kw:mod"},
        {"end_if End", "kw:end_if id:End"},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh parser, while gMessages is shared, so the check after the loop
        // covers the whole table.
        Probe p;
        EXPECT_EQ(join(p.lex(c.in)), c.out) << c.in;
    }
    EXPECT_TRUE(gMessages.empty());
}

TEST_F(LexerTest, LongWordsKeepEveryCharacter) {
    // Lengths around the lexer's inline word buffer, in turn, so that a
    // long word is never read back in place of a shorter one; a keyword
    // ends a long word's run.
    std::string in, out;
    // The 64 after 200 and the 12 after the second 64 would show characters left over from a
    // longer word.
    for (size_t n : {1, 2, 63, 64, 65, 66, 200, 64, 12, 130}) {
        // The letter depends on the length, so neighbouring words differ: 63 gives 62 times l and
        // an underscore. For length 1 only the underscore is left, and no word built this way is a
        // keyword.
        const std::string w = std::string(n - 1, static_cast<char>('a' + n % 26)) + "_";
        in += w + " ";
        out += (out.empty() ? "id:" : " id:") + w;
    }
    in += "end_if";
    out += " kw:end_if";
    Probe p;
    EXPECT_EQ(join(p.lex(in.c_str())), out);
    EXPECT_TRUE(gMessages.empty());
}

TEST_F(LexerTest, OperatorTokensCarryTheirPriorities) {
    // A higher number binds tighter, as * with 1100 does against - with 1000. The semicolon is no
    // operator and carries 0.
    const struct {
        const char* in;
        int32_t prio;
    } cases[] = {{"'", 1900}, {"(", 1800}, {".", 1700}, {"@", 1500}, {"!", 1300},
                 {"^", 1200}, {"*", 1100}, {"-", 1000}, {"<", 400},  {"$", 300},
                 {"|", 30},   {"::", 2000}, {"..", 500}, {"==>", 75}, {"<=>", 50},
                 {"@@", 1600}, {"...", 850}, {"!!", 1300}, {"or", 100}, {"and", 200},
                 {"xor", 150}, {"not", 300}, {"div", 900}, {"union", 600}, {"minus", 700},
                 {"intersect", 800}, {"subset", 400}, {"assuming", 100}, {";", 0}};
    for (const auto& c : cases) {
        Probe p;
        EXPECT_EQ(p.priority_of(c.in), c.prio) << c.in;
    }
}

TEST_F(LexerTest, BytesAbove127AreKeptAndNeverSplitATokenAt255) {
    Probe p;
    // As a signed char the byte 0xFF equals -1, a common mark for the end of input, so it must
    // pass inside a string and a quoted identifier. The literal is split before b because b is a
    // hex digit and would be read as part of the escape.
    EXPECT_EQ(join(p.lex("\"a\xe9\xff" "b\" `x\xffy`")), "str:a\xe9\xff" "b id:x\xffy");
    // A bare byte outside the language is reported and dropped.
    Probe q;
    EXPECT_EQ(join(q.lex("a \xff b")), "id:a id:b");
    ASSERT_EQ(gMessages.size(), 1u);
    // Column 3 is the byte itself, after the a and the blank.
    EXPECT_EQ(gMessages[0], "Error: Illegal character '\\xFF' [line 1, col 3]");

    // A UTF-8 character is named whole; a byte that starts no valid
    // sequence, and a control character, by its code.
    const struct {
        const char* in;
        const char* tokens;
        const char* shown;
    } cases[] = {
        {"1\xe2\x82\xac" "2", "int:1 int:2", "\xe2\x82\xac"},
        {"a\xc3\xa9", "id:a", "\xc3\xa9"},
        {"a\xf0\x9f\x98\x80 b", "id:a id:b", "\xf0\x9f\x98\x80"},
        {"a\xe2\x82 b", "id:a id:b", "\\xE2"},           // cut short
        {"a\xc0\xaf b", "id:a id:b", "\\xC0"},           // overlong
        {"a\xed\xa0\x80 b", "id:a id:b", "\\xED"},       // surrogate
        {"a\x01 b", "id:a id:b", "\\x01"},
        {"a # b", "id:a id:b", "#"},
    };
    for (const auto& c : cases) {
        gMessages.clear();
        Probe r;
        EXPECT_EQ(join(r.lex(c.in)), c.tokens) << c.in;
        ASSERT_FALSE(gMessages.empty()) << c.in;
        // The text is cut before the position, which differs from case to case.
        EXPECT_EQ(gMessages[0].substr(0, gMessages[0].find(" [")),
                  "Error: Illegal character '" + std::string(c.shown) + "'")
            << c.in;
    }
}

TEST_F(LexerTest, HelpAndSystemLinesOnlyAsFirstTokenOfInteractiveInput) {
    Probe p(true);
    // The help text ends with its line; the x on the next line is lexed as usual.
    EXPECT_EQ(join(p.lex("?sin cos\nx")), "help:sin cos id:x");
    Probe q(true);
    EXPECT_EQ(join(q.lex("!ls -l")), "system:ls -l");
    Probe r(true);
    // After another token the ! is the ordinary operator, even in interactive input. The last case
    // shows the same for a first token when the input is not interactive.
    EXPECT_EQ(join(r.lex("x!")), "id:x !");
    Probe s(false);
    EXPECT_EQ(join(s.lex("!x")), "! id:x");
}

TEST_F(LexerTest, StringWarningsAndUnfinishedInput) {
    Probe p;
    EXPECT_EQ(join(p.lex("\"a\\qb\"")), "str:aqb");
    ASSERT_EQ(gMessages.size(), 1u);
    // The backslash is dropped and the q kept. Column 4 is the q: quote, a, backslash, q. It
    // remains a warning, so no syntax error is recorded.
    EXPECT_EQ(gMessages[0], "Warning: Unexpected escape character '\\q' in string [line 1, col 4]");
    EXPECT_FALSE(p.syntax_err());
    // The whole character after the backslash is kept and named.
    gMessages.clear();
    Probe e;
    EXPECT_EQ(join(e.lex("\"a\\\xe2\x82\xac" "b\"")), "str:a\xe2\x82\xac" "b");
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_EQ(gMessages[0].substr(0, gMessages[0].find(" [")),
              "Warning: Unexpected escape character '\\\xe2\x82\xac' in string");

    // Here the second field is not a token list but the name of the unfinished construct as the
    // message gives it.
    const kxtest::TextCase cases[] = {{"\"abc", "string"}, {"/* abc", "comment"}, {"`abc", "quoted identifier"}};
    for (const auto& c : cases) {
        gMessages.clear();
        Probe q;
        q.lex(c.in);
        // Incomplete input is marked as such besides the error, so a caller can tell it from input
        // that is simply wrong.
        EXPECT_TRUE(q.incomplete()) << c.in;
        ASSERT_EQ(gMessages.size(), 1u) << c.in;
        // The column is that of the last character, which equals the length of a one-line text: 4
        // for the quote and abc.
        EXPECT_EQ(gMessages[0], "Error: Unexpected end of input in " + std::string(c.out) +
                                    " [line 1, col " + std::to_string(std::strlen(c.in)) + "]");
    }
    gMessages.clear();
    Probe r;
    // Only blanks may stand between the backslash and the end of the line. The b in column 5
    // breaks that rule, the rest of its line is skipped, and lexing goes on with c.
    EXPECT_EQ(join(r.lex("a \\ b\nc")), "id:a id:c");
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_EQ(gMessages[0], "Error: Unexpected character after \\ [line 1, col 5]");
    Probe s;
    s.lex("a \\");
    EXPECT_TRUE(s.incomplete());
    // A line that ends in a continuation still waits for the next line when
    // it ends in its newline (with or without a carriage return).
    for (const char* in : {"a \\\n", "a \\ \r\n", "a \\\n\\\n"}) {
        Probe t;
        EXPECT_EQ(join(t.lex(in)), "id:a") << in;
        EXPECT_TRUE(t.incomplete()) << in;
    }
    // Once text follows the continued line, nothing is waited for any more, and the final newline
    // changes nothing.
    Probe u;
    EXPECT_EQ(join(u.lex("a \\\nb\n")), "id:a id:b");
    EXPECT_FALSE(u.incomplete());
}

TEST(KeywordTable, SixtyTwoKeywordsInSlotsOfTheirOwn) {
    int filled = 0;
    for (int h = 0; h < MSC_KEYWORD_SLOTS; ++h) {
        const MSCT_keyword& k = MSCV_keywords[h];
        if (!k.word) continue;
        ++filled;
        // Each keyword has to sit in the slot its own hash gives, since two words sharing a slot
        // could not both be found there.
        EXPECT_EQ(MSC_keyword_hash(k.word, std::strlen(k.word)), h) << k.word;
        EXPECT_EQ(MSC_lookup_keywd(k.word, std::strlen(k.word)), &k) << k.word;
        EXPECT_STREQ(MSC_get_keywd_name(k.token), k.word);
    }
    EXPECT_EQ(filled, MSC_KEYWORD_COUNT);
    // Near misses: a keyword with a letter more, another case, a cut or joined form, and the empty
    // word. A matching hash slot alone must not be enough.
    for (const char* w : {"iff", "If", "e", "end_", "endif", "", "end_category_x", "xor2"})
        EXPECT_EQ(MSC_lookup_keywd(w, std::strlen(w)), nullptr) << w;
    // The length decides where the word ends, not a terminating zero, so a word can be looked up
    // in the middle of a longer text.
    EXPECT_EQ(MSC_lookup_keywd("ifx", 2)->token, MPA_T_IF);
    EXPECT_EQ(MSC_get_keywd_name(MPA_T_IDENT), nullptr);
}

// A configuration whose user operators are given as (symbol, object name,
// kind, priority).
struct UserOp {
    const char* symbol;
    const char* object;
    const char* kind;
    int32_t prio;
};

// Replaces the parser configuration by one with three empty tables in slots 0 to 2 and the
// operator list in slot 3.
void configure(std::initializer_list<UserOp> ops) {
    MMMTheader* list = MTR_new_cat_stat_list(ops.size());
    size_t i = 0;
    for (const UserOp& o : ops) {
        MMMTheader* e = MTR_new_cat_stat_list(4);
        *MMMgetPtrAdr(e, 0) = MTR_new_cat_string(o.symbol);
        *MMMgetPtrAdr(e, 1) = MTR_new_cat_ident(o.object);
        *MMMgetPtrAdr(e, 2) = MTR_new_cat_ident(o.kind);
        *MMMgetPtrAdr(e, 3) = MCA_new_int(o.prio);
        // Signatures are set from the inside out, each after the slots of its cell are filled: the
        // entries first, then the list, then the configuration.
        MSG_sig(e);
        *MMMgetPtrAdr(list, i++) = e;
    }
    MSG_sig(list);
    MMMTheader* cfg = MTR_new_cat_stat_list(4);
    *MMMgetPtrAdr(cfg, 0) = MTA_new_table();
    *MMMgetPtrAdr(cfg, 1) = MTA_new_table();
    *MMMgetPtrAdr(cfg, 2) = MTA_new_table();
    *MMMgetPtrAdr(cfg, 3) = list;
    MSG_sig(cfg);
    // The global owns its configuration, so the former one is freed before the new one takes its
    // place.
    MMMfree(MPAV_parser_config);
    MPAV_parser_config = cfg;
}

TEST_F(LexerTest, UserOperatorsComeFirstAndLongestMatchWins) {
    configure({{"&&", "andand", "Binary", 500},
               {"&&&", "and3", "Nary", 510},
               {"xor2", "myxor", "Binary", 150},
               {"~", "tilde", "Prefix", 1400},
               {"#", "hash", "Postfix", 1300}});
    // An operator spelt with letters matches whole words only: xor2x stays an identifier, while
    // xor2 before a blank or a parenthesis is the operator. The built-in xor still works beside
    // it.
    const kxtest::TextCase cases[] = {
        {"x&&y", "id:x op:andand id:y"},
        {"x&&&y", "id:x op:and3 id:y"},
        {"x&& &y", "id:x op:andand id:y"},   // a lone "&" is no token
        {"xor2x", "id:xor2x"},
        {"a xor2 b", "id:a op:myxor id:b"},
        {"a xor2(b)", "id:a op:myxor ( id:b )"},
        {"~x#", "op:tilde id:x op:hash"},
        {"xor x", "kw:xor id:x"},
    };
    for (const auto& c : cases) {
        Probe p;
        EXPECT_EQ(join(p.lex(c.in)), c.out) << c.in;
    }
    // With priority 500 the user operator binds more weakly than +, so the sum becomes its right
    // operand.
    EXPECT_EQ(kxparse::tree("a && b + c"), "andand(a, _plus(b, c))");
    // The Nary kind gathers its three operands in one call instead of nesting them, and with 510
    // it binds just tighter than the binary 500.
    EXPECT_EQ(kxparse::tree("a &&& b &&& c && d"), "andand(and3(a, b, c), d)");
    // The prefix binds tighter than the postfix: ~x# is hash(~x).
    EXPECT_EQ(kxparse::tree("~x# * 2"), "_mult(hash(tilde(x)), 2)");
}

TEST_F(LexerTest, MalformedOperatorEntriesAreIgnored) {
    // Each entry breaks one rule: an empty symbol, an unknown kind, and a priority of 0. As %% is
    // not taken as an operator, the lexer falls back to two single percent signs.
    configure({{"", "e", "Binary", 5}, {"%%", "pp", "Sideways", 5}, {"&&", "aa", "Binary", 0}});
    Probe p;
    EXPECT_EQ(join(p.lex("a %% b")), "id:a % % id:b");
    int kind;
    int32_t prio;
    MMMTheader* obj;
    // The variables start without a value, so the call has to set the kind even when it has no
    // usable operator to report; 0 stands for none.
    MPA_operator_at(1, &kind, &prio, &obj);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(MPA_operator_name_at(3), nullptr);
}

}  // namespace
