// The grammar and the entry points: the trees of statements and
// expressions, syntax errors with their messages and recovery, statement by
// statement evaluation, terminal input, files and strings, configuration and
// callbacks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "arith/mca_number.h"
#include "base/mcl_bytestream.h"
#include "base/mbs_errcodes.h"
#include "base/mev_error.h"
#include "lang/mev_proc.h"
#include "lang/mpa_parser.h"
#include "lang/mpa_vector.h"
#include "store/mcm_compare.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_constructors.h"
#include "doubles_parser.h"
#include "test_kernel.h"
#include "text_case.h"

namespace {

using kxparse::gLog;
using kxparse::gMessages;
using kxparse::Hold;
using kxparse::show;
using kxparse::tree;

using kxparse::bindBuiltin;
using GrammarTest = kxparse::ParserTest;
using EntryTest = kxparse::EvaluatorTest;
using EvaluatorTest = kxparse::EvaluatorTest;
using PercentIfTest = kxparse::EvaluatorTest;

// Turns a braced list of literals into the type of gLog and gMessages, so that one EXPECT_EQ
// checks number, order and text of the entries together.
std::vector<std::string> log_of(std::initializer_list<const char*> items) {
    return std::vector<std::string>(items.begin(), items.end());
}

// Each case parses a text and compares the printed tree, which shows precedence, grouping and what
// is computed at once. `-2^2` becomes `_negate(_power(2, 2))`, because the power binds tighter
// than the sign, while `-2` alone is a literal. `a+b+c` is one flat `_plus`, but `(a+b)+c` keeps
// its inner call. `a>b` has no call of its own and is written as `_less(b, a)`. Quotients of
// integer literals are reduced here, so `-3/6` gives `-1/2`.
TEST_F(GrammarTest, ExpressionTrees) {
    const kxtest::TextCase cases[] = {
        {"-2^2", "_negate(_power(2, 2))"},
        {"-2", "-2"},
        {"2^-1", "_power(2, -1)"},
        {"-x*y", "_negate(_mult(x, y))"},
        {"-x+y", "_plus(_negate(x), y)"},
        {"+x", "x"},
        {"a^b^c", "_power(_power(a, b), c)"},
        {"a+b-c", "_subtract(_plus(a, b), c)"},
        {"a+b+c", "_plus(a, b, c)"},
        {"(a+b)+c", "_plus(_plus(a, b), c)"},
        {"a-b+c-d", "_subtract(_plus(_subtract(a, b), c), d)"},
        {"a*b/c", "_divide(_mult(a, b), c)"},
        {"a>b", "_less(b, a)"},
        {"a>=b", "_leequal(b, a)"},
        {"a<b", "_less(a, b)"},
        {"a<>b", "_unequal(a, b)"},
        {"not a and b", "_and(_not(a), b)"},
        {"a = b or c", "_or(_equal(a, b), c)"},
        {"a or b or c and d", "_or(a, b, _and(c, d))"},
        {"a xor b xor c", "_xor(a, b, c)"},
        {"a.b.c", "_concat(a, b, c)"},
        {"x.1", "_concat(x, 1)"},
        {"x.5", "_concat(x, 5)"},
        {"1/2", "1/2"},
        {"-3/6", "-1/2"},
        {"1/x", "_invert(x)"},
        {"2/x", "_divide(2, x)"},
        {"f(x)'", "D(f(x))"},
        {"n!!", "fact2(n)"},
        {"x! ^ 2", "_power(fact(x), 2)"},
        {"f(i) $ i = 1..5", "_seqgen(f(i), i, _range(1, 5))"},
        {"f(i) $ i = 1..9 step 2", "_seqstep(f(i), i, _range(1, 9), 2)"},
        {"x $ 3", "_seqgen(x, 3)"},
        {"$ 1..4", "_seqgen(_range(1, 4))"},
        {"f(i) $ i in S", "_seqin(f(i), i, S)"},
        {"[]", "[]"},
        {"[1, [2]]", "[1, [2]]"},
        {"{}", "{}"},
        {"{a, b, a}", "{a, b}"},
        {"()", "NULL"},
        {"%", "last(1)"},
        {"%3", "last(3)"},
        {".5", "0.5"},
        {".5e3", "500.0"},
        {"1.e5", "100000.0"},
        {"f()", "f()"},
        {"f(a, b)(c)", "f(a, b)(c)"},
        {"x[1, 2]", "_index(x, 1, 2)"},
        {"a | b = 1", "evalAt(a, _equal(b, 1))"},
        {"a <=> b ==> c", "_equiv(a, _implies(b, c))"},
        {"a in S union T", "_in(a, _union(S, T))"},
        {"S intersect T minus U", "_minus(_intersect(S, T), U)"},
        {"x mod 3 div 2", "_div(_mod(x, 3), 2)"},
        {"a @ b @ c", "_fconcat(a, b, c)"},
        {"f@@3", "_fnest(f, 3)"},
        {"a --> b", "-->(a, b)"},
        {"a ... b ... c", "hull(a, b, c)"},
        {"a assuming b", "_assuming(a, b)"},
        {"a subset b", "_subset(a, b)"},
        {"a::b", "slot(a, \"b\")"},
        {"a::b::..", "slot(slot(a, \"b\"), \"..\")"},
        {"::x", "slot(_rootFrame(), \"x\")"},
        {"..::x", "slot(_parentFrame(), \"x\")"},
        {".::x", "slot(_frame(), \"x\")"},
        {"TRUE, FALSE, NIL, FAIL, UNKNOWN", "_exprseq(TRUE, FALSE, NIL, FAIL, UNKNOWN)"},
        {"-RD_INF, RD_NAN, I", "_exprseq(RD_NINF, RD_NAN, I)"},
        {"\"s\"", "\"s\""},
        {"next, break, quit", "_exprseq(_next(), _break(), _quit())"},
    };
    for (const auto& c : cases) EXPECT_EQ(tree(c.in), c.out) << c.in;
    // The text after `<<` is built only when the check fails, so gMessages[0] is read only if
    // there is a message.
    EXPECT_TRUE(gMessages.empty()) << gMessages[0];
}

// The trees here depend on context. `and` and `or` in the condition of if, while and repeat become
// `_lazy_and` and `_lazy_or`, while elsewhere they are `_and` and `_or`. Optional parts are
// treated differently as well: a missing else or step is filled with NIL, so the operand count
// stays fixed, but a case without `otherwise` simply ends after its last branch. Empty statements
// vanish, which is why `;;` and the empty text both give NULL.
TEST_F(GrammarTest, StatementTrees) {
    const kxtest::TextCase cases[] = {
        {"if a and b then x end_if", "_if(_lazy_and(a, b), x, NIL)"},
        {"if a then b elif c then d end_if", "_if(a, b, _if(c, d, NIL))"},
        {"if a then b else c; d end", "_if(a, b, _stmtseq(c, d))"},
        {"if a then end_if", "_if(a, NIL, NIL)"},
        {"while not (a or b) do x end", "_while(_not(_lazy_or(a, b)), x)"},
        {"repeat x until a or b end_repeat", "_repeat(x, _lazy_or(a, b))"},
        {"case x of 1 do a of 2 do b otherwise c end_case", "_case(x, 1, a, 2, b, c)"},
        {"case x of 1 do a end", "_case(x, 1, a)"},
        {"for i from 1 to 10 step 2 do x end_for", "_for(i, 1, 10, 2, x)"},
        {"for i from 10 downto 1 do x end", "_for_down(i, 10, 1, NIL, x)"},
        {"for i in S do x; y end_for", "_for_in(i, S, _stmtseq(x, y))"},
        {"a := b := c", "_assign(a, _assign(b, c))"},
        {"(a, b) := (1, 2)", "_assign(_exprseq(a, b), _exprseq(1, 2))"},
        {"x[1] := f(y) := 3", "_assign(_index(x, 1), _assign(f(y), 3))"},
        {"[a, b] := [1, 2]", "_assign([a, b], [1, 2])"},
        {"a::b := 1", "_assign(slot(a, \"b\"), 1)"},
        {"x := if a then 1 else 2 end_if + 1", "_assign(x, _plus(_if(a, 1, 2), 1))"},
        {"frame", "_frame()"},
        {"frame ::a::b", "_frame(slot(slot(_rootFrame(), \"a\"), \"b\"))"},
        {"frame ..", "_frame(_parentFrame())"},
        {"frame f::x", "_frame(slot(f, \"x\"))"},
        {"save a, b", "_save(a, b)"},
        {"delete x", "_delete(x)"},
        {"1; 2: 3", "_stmtseq(1, 2, 3)"},
        {";;", "NULL"},
        {"", "NULL"},
        {"(a; b)", "_stmtseq(a, b)"},
        {"(;)", "NULL"},
    };
    for (const auto& c : cases) EXPECT_EQ(tree(c.in), c.out) << c.in;
    EXPECT_TRUE(gMessages.empty()) << gMessages[0];
}

// The conditions of "%if", the definitions of procedures and domains and
// the callbacks are evaluated while the input is parsed: this kernel has
// the evaluator.
TEST_F(PercentIfTest, OnlyTheBranchOfTheFirstTrueConditionIsParsedIn) {
    // In the first case the elif is true as well, and the earlier branch must win. In the fifth, a
    // nested `%if x` stands in a skipped branch: x has no truth value and would be an error if
    // evaluated, so the result `b` proves that skipped conditions are passed over, with their
    // end_if matched correctly. When no condition holds and there is no else, the result is NIL.
    const kxtest::TextCase cases[] = {
        {"%if TRUE then a elif TRUE then b end_if", "a"},
        {"%if FALSE then a else b end_if", "b"},
        {"%if FALSE then a elif TRUE then b else c end_if", "b"},
        {"%if FALSE then a end_if", "NIL"},
        {"%if FALSE then %if x then a end_if else b end_if", "b"},
        {"%if 1 < 2 then a else b end_if", "a"},
    };
    for (const auto& c : cases) EXPECT_EQ(tree(c.in), c.out) << c.in;
    EXPECT_TRUE(gMessages.empty()) << gMessages[0];
}

TEST_F(PercentIfTest, AConditionThatIsNoTruthValueIsASyntaxError) {
    // The evaluator reports the condition, the parser the position.
    EXPECT_EQ(tree("%if x then a end_if"), "<null>");
    // Column 11 is the blank after `then`, not the place of x: the parser has already read past
    // the condition and its keyword when it evaluates the condition.
    EXPECT_EQ(gMessages, log_of({"Error: Can't evaluate to boolean [bool]",
                                 "Error: Can't evaluate to boolean [line 1, col 11]"}));
    // Messages pile up over the calls, so the list is emptied before the next input is judged by
    // its first message.
    gMessages.clear();
    EXPECT_EQ(tree("%if"), "<null>");
    ASSERT_FALSE(gMessages.empty());
    EXPECT_EQ(gMessages[0], "Error: 'expression' expected [line 1, col 3]");
    // No cell is left behind (the first parse makes what stays).
    tree("%if x then 1 end_if");
    const size_t used = MMMused_memory();
    tree("%if x then 1 end_if");
    EXPECT_EQ(MMMused_memory(), used);
}

// Columns count from 1 and tell how far the scanner has read. An operator is reported at its last
// character: in `1 := 2` the `:=` fills columns 3 and 4, and the error says 4. A name or number
// followed by more text is reported one column past its end: in `for 1 from` the 1 is in column 5,
// and the error says 6. At the end of the input the last character counts, so `a +` gives 3.
TEST_F(GrammarTest, SyntaxErrorsAreReportedOnceWithTheirPosition) {
    const kxtest::TextCase cases[] = {
        {"a + ;", "Error: 'expression' expected [line 1, col 5]"},
        {"a +", "Error: 'expression' expected [line 1, col 3]"},
        {"if x then y", "Error: 'end_if' expected [line 1, col 11]"},
        {"f(a", "Error: ')' expected [line 1, col 3]"},
        {"f(a b c)", "Error: ')' expected [line 1, col 6]"},
        {"x )", "Error: End of input expected [line 1, col 3]"},
        {"a b", "Error: End of input expected [line 1, col 3]"},
        {")", "Error: Unexpected ')' [line 1, col 1]"},
        {"1 := 2", "Error: Invalid left-hand side in assignment [line 1, col 4]"},
        {"a, b := 1, 2", "Error: Invalid left-hand side in assignment [line 1, col 7]"},
        {"a + b := 1", "Error: Invalid left-hand side in assignment [line 1, col 8]"},
        {"for 1 from 2 to 3 do end", "Error: 'identifier' expected [line 1, col 6]"},
        {"for i 1 to 3 do x end", "Error: 'from' expected [line 1, col 8]"},
        {"while x y end", "Error: 'do' expected [line 1, col 10]"},
        {"a::1", "Error: 'identifier' expected [line 1, col 4]"},
        {".x", "Error: 'integer' expected [line 1, col 2]"},
        {".5::x", "Error: Unexpected '::' [line 1, col 4]"},
        {"a # b + ; ) ]", "Error: Illegal character '#' [line 1, col 3]"},
    };
    // One message per input is the rule even when the text holds several mistakes, as the last
    // case does: after the first report, the rest is passed over in silence. The size is asserted
    // before gMessages[0] is read.
    for (const auto& c : cases) {
        gMessages.clear();
        EXPECT_EQ(tree(c.in), "<null>") << c.in;
        ASSERT_EQ(gMessages.size(), 1u) << c.in;
        EXPECT_EQ(gMessages[0], c.out) << c.in;
    }
}

// The inputs leave the parser at tokens that cannot start or continue anything, or at an early
// end. Recovery has to consume something at every step; if it stood still at such a token, this
// test would hang instead of failing.
TEST_F(GrammarTest, RecoveryNeverLoopsOnGarbage) {
    const char* inputs[] = {"))))", "if if if", "end_if end end_for", "f(((", "[{(",
                            "case of do", "x := := :=", "for for for", "a[1,,2]",
                            "$ $ $", "1 2 3 4", "then else", "elif", ".. .. ..",
                            "(a, b", "f(a, b", "{a, b"};
    for (const char* in : inputs) {
        gMessages.clear();
        EXPECT_EQ(tree(in), "<null>") << in;
        EXPECT_EQ(gMessages.size(), 1u) << in;
    }
}

TEST_F(GrammarTest, DeepNestingIsAParseErrorNotACrash) {
    // 300 levels must still be accepted, and the 200000 below must be refused, so the depth limit
    // has to lie between the two. Parentheses add no node of their own, which is why only x is
    // left.
    std::string ok(300, '(');
    ok += "x" + std::string(300, ')');
    EXPECT_EQ(tree(ok.c_str()), "x");

    // Each unit opens a nesting through another rule of the grammar: parentheses, prefix
    // operators, lists, calls and statements. The limit has to hold in all of them, since one that
    // recursed without it could exhaust the stack.
    for (const char* unit : {"(", "-", "not ", "[", "f(", "if x then "}) {
        gMessages.clear();
        std::string deep;
        for (int i = 0; i < 200000; ++i) deep += unit;
        EXPECT_EQ(tree(deep.c_str()), "<null>") << unit;
        ASSERT_EQ(gMessages.size(), 1u) << unit;
        // rfind with position 0 can match only at the start, so this is a prefix test. The column
        // is left open because the units differ in length.
        EXPECT_EQ(gMessages[0].rfind("Error: Recursive definition [line 1, col ", 0), 0u)
            << gMessages[0];
    }
}

// A quotient of exact literals is computed by the parser, so a zero divisor fails the whole input
// before there is any tree to evaluate. Exact values pass through parentheses as well: `1/(1/2)`
// gives 2. With the float 1.0 the call `_divide` is kept, and the same zero causes no error here.
TEST_F(GrammarTest, DivisionOfLiteralsByZeroFailsTheInputWhileParsing) {
    EXPECT_EQ(tree("x := 1/0"), "<null>");
    ASSERT_EQ(gMessages.size(), 1u);
    // The search leaves out the first letter, so the message may begin with a capital or a small
    // one.
    EXPECT_NE(gMessages[0].find("ivision by zero"), std::string::npos) << gMessages[0];
    EXPECT_EQ(tree("1/(1/2)"), "2");
    EXPECT_EQ(tree("1.0/0"), "_divide(1.0, 0)");
}

// Definitions are made by _procdef at once: when it fails, the input fails
// with its one message.
TEST_F(EvaluatorTest, ProceduresAndDomainsAreBuiltWhileParsing) {
    // The replacement has no return statement and depends on MEV_set_error leaving by an
    // exception. The one message per input shows that the parser passes this error on without
    // adding a syntax error of its own.
    bindBuiltin("_procdef", [](MMMTheader*, int32_t, int32_t, MMMTheader*) -> MMMTheader* {
        MEV_set_error(kErrNotImplemented, "_procdef");
    });
    for (const char* in : {"proc(x) begin x end_proc", "x -> x^2", "domain d end_domain"}) {
        gMessages.clear();
        EXPECT_EQ(tree(in), "<null>") << in;
        ASSERT_EQ(gMessages.size(), 1u) << in;
        EXPECT_EQ(gMessages[0].rfind("Error: Not yet implemented [", 0), 0u) << gMessages[0];
    }
    // The real function has to be bound again before the next loop, which expects finished
    // procedures rather than failures.
    bindBuiltin("_procdef", MEV_eval_procdef);
    gMessages.clear();
    for (const char* in : {"proc(x) begin x end_proc", "x -> x^2"}) {
        // The result must already be a DOM_PROC cell and not a call of `_procdef` that waits for
        // evaluation.
        Hold text(MTR_new_cat_string(in));
        Hold p(MPA_parse_string(text, 1));
        EXPECT_TRUE(MTR_is_cat(p, DOM_PROC)) << in << ": " << show(p);
    }
    EXPECT_TRUE(gMessages.empty()) << gMessages[0];
}

TEST_F(EvaluatorTest, NoCellIsLeftBehind) {
    const char* inputs[] = {"a + ;", "x := 1/0", "f(a", "if a then b elif c then d else e end",
                            "{1, 2, [3]}", "proc() begin end",
                            "\"unfinished", "a # b", "((((((x"};
    // The first round lets cells that are made once and then kept, such as those for new names,
    // come into being. Only the second round is measured, so a difference means that some path,
    // successful or failing, lost or over-freed a cell.
    for (const char* in : inputs) tree(in);
    const size_t used = MMMused_memory();
    for (const char* in : inputs) tree(in);
    EXPECT_EQ(MMMused_memory(), used);
}

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------
TEST_F(EntryTest, StatementsAreEvaluatedAtTheirSeparators) {
    // false selects the plain parser, which takes the text as complete; true, used further down,
    // selects the terminal parser, which may ask for more.
    MPA_init_main_parser(false);
    // Both separators evaluate the statement before them, but only `;` prints the result: 1 is
    // evaluated silently, 2 is evaluated and printed.
    EXPECT_EQ(MPA_parse("1: 2;", 0, nullptr), 1);
    EXPECT_EQ(gLog, log_of({"eval 1", "eval 2", "print 2"}));
    gLog.clear();
    // The end of the input acts like a `;` for the last statement, so b is evaluated and printed
    // too.
    EXPECT_EQ(MPA_parse("a := 1; b", 0, nullptr), 1);
    EXPECT_EQ(gLog, log_of({"eval _assign(a, 1)", "print _assign(a, 1)", "eval b", "print b"}));
    gLog.clear();
    // Empty statements between separators are dropped before evaluation and leave no trace in the
    // log.
    EXPECT_EQ(MPA_parse(";;:", 0, nullptr), 1);
    EXPECT_TRUE(gLog.empty());
    EXPECT_TRUE(gMessages.empty());
}

// Parsing and evaluation alternate statement by statement: `1;` has run before the error in column
// 8 is found, and nothing after it runs. The call still answers 1, so the return value tells that
// the input is used up, not that it succeeded. MEVV_ERROR must be back at 0 for the next input.
TEST_F(EntryTest, ASyntaxErrorStopsEvaluationAfterTheStatementsBeforeIt) {
    MPA_init_main_parser(false);
    EXPECT_EQ(MPA_parse("1; a + ; 3; 4", 0, nullptr), 1);
    EXPECT_EQ(gLog, log_of({"eval 1", "print 1"}));
    EXPECT_EQ(gMessages, log_of({"Error: 'expression' expected [line 1, col 8]"}));
    EXPECT_EQ(MEVV_ERROR, 0);

    gLog.clear();
    gMessages.clear();
    // No separator was reached before the illegal character, so even the well-formed `a` at the
    // start is not evaluated.
    EXPECT_EQ(MPA_parse("a # b", 0, nullptr), 1);
    EXPECT_TRUE(gLog.empty());
    EXPECT_EQ(gMessages, log_of({"Error: Illegal character '#' [line 1, col 3]"}));

    gLog.clear();
    gMessages.clear();
    // The division fails while its statement is still being parsed, so the log stays empty, and
    // the 2 behind it is dropped as well.
    EXPECT_EQ(MPA_parse("1/0; 2", 0, nullptr), 1);
    EXPECT_TRUE(gLog.empty());
    EXPECT_EQ(gMessages.size(), 1u);
}

// The failing statement appears in the log as evaluated but not as printed, and c and d are not
// reached. The error ends up as one message, and MPA_parse returns normally instead of letting the
// exception out.
TEST_F(EntryTest, AnEvaluationErrorStopsTheRestOfTheInput) {
    bindBuiltin("fail", [](MMMTheader*, int32_t, int32_t, MMMTheader*) -> MMMTheader* {
        MEV_set_error(kErrNotImplemented, "fail");
    });
    MPA_init_main_parser(false);
    EXPECT_EQ(MPA_parse("a; fail(); c; d", 0, nullptr), 1);
    EXPECT_EQ(gLog, log_of({"eval a", "print a", "eval fail()"}));
    EXPECT_EQ(gMessages, log_of({"Error: Not yet implemented [fail]"}));
}

// The answer 0 means that the text is a correct beginning and more is needed; no message is
// written then. MPA_completed_chars tells how much has already been run: `x := 1;` takes 7
// characters.
TEST_F(EntryTest, TerminalInputMayBeIncomplete) {
    MPA_init_main_parser(true);
    EXPECT_EQ(MPA_parse("x := 1; if x then y", 0, nullptr), 0);
    EXPECT_TRUE(gMessages.empty());
    EXPECT_EQ(MPA_completed_chars(), 7);
    EXPECT_EQ(gLog, log_of({"eval _assign(x, 1)", "print _assign(x, 1)"}));
    EXPECT_EQ(MEVV_ERROR, 0);

    gLog.clear();
    // The finished part is replaced by as many blanks, so the assignment is not run twice and the
    // remaining text keeps its columns. The closing `:` suppresses the print.
    std::string text = std::string(7, ' ') + " if x then y\nend_if:";
    EXPECT_EQ(MPA_parse(text.c_str(), 0, nullptr), 1);
    EXPECT_EQ(gLog, log_of({"eval _if(x, y, NIL)"}));

    // These inputs stop inside a call, a string, a comment, an expression, a quoted name, after a
    // continuation or within the declarations of a procedure. In each place the terminal parser
    // must wait rather than report an error, even if the text already ends in a newline.
    for (const char* in : {"f(a,", "\"abc", "x := /* open", "a +", "`ab", "x := \\",
                           "f := proc() local\n", "f := proc() local a,\n",
                           "f := proc() option\n", "f := proc() save\n"}) {
        gMessages.clear();
        EXPECT_EQ(MPA_parse(in, 0, nullptr), 0) << in;
        EXPECT_TRUE(gMessages.empty()) << in;
    }
    // A line ending in a continuation runs nothing of its last statement.
    gLog.clear();
    // Without the backslash the end of the text would run b at once. Here only `a;` is finished,
    // hence 2 completed characters.
    EXPECT_EQ(MPA_parse("a; b \\", 0, nullptr), 0);
    EXPECT_EQ(gLog, log_of({"eval a", "print a"}));
    EXPECT_EQ(MPA_completed_chars(), 2);
    // Terminal lines end in their newline; the statement goes on in the next line.
    gLog.clear();
    EXPECT_EQ(MPA_parse("a; b \\\n", 0, nullptr), 0);
    EXPECT_EQ(gLog, log_of({"eval a", "print a"}));
    EXPECT_EQ(MPA_completed_chars(), 2);
    gLog.clear();
    // The two completed characters and the blank after them are given as three blanks. The
    // continuation joins the lines, so a single statement `b + c` is evaluated.
    EXPECT_EQ(MPA_parse("   b \\\n+ c;\n", 0, nullptr), 1);
    EXPECT_EQ(gLog, log_of({"eval _plus(b, c)", "print _plus(b, c)"}));

    // The terminal parser leaves out the line number when the input is a single line and gives it
    // once there are several, as the next input shows.
    gMessages.clear();
    EXPECT_EQ(MPA_parse("a # b", 0, nullptr), 1);
    EXPECT_EQ(gMessages, log_of({"Error: Illegal character '#' [col 3]"}));
    gMessages.clear();
    EXPECT_EQ(MPA_parse("x;\n  y )", 0, nullptr), 1);
    EXPECT_EQ(gMessages, log_of({"Error: End of input expected [line 2, col 5]"}));
}

// This is the same text as in the terminal test, with the opposite outcome: the missing end_if is
// an error at the last character, column 19, and the count of completed characters is 0 instead of
// 7.
TEST_F(EntryTest, ThePlainParserReportsWhatTheTerminalOneWaitsFor) {
    MPA_init_main_parser(false);
    EXPECT_EQ(MPA_parse("x := 1; if x then y", 0, nullptr), 1);
    EXPECT_EQ(gMessages, log_of({"Error: 'end_if' expected [line 1, col 19]"}));
    EXPECT_EQ(MPA_completed_chars(), 0);
}

// After `?` or `!` the rest of the line is not parsed as an expression but passed on as one
// string, so the blank and the dash in `ls -l` survive.
TEST_F(EntryTest, HelpAndSystemLines) {
    MPA_init_main_parser(false);
    EXPECT_EQ(MPA_parse("?sin", 0, nullptr), 1);
    EXPECT_EQ(MPA_parse("!ls -l", 0, nullptr), 1);
    EXPECT_EQ(gLog, log_of({"eval help(\"sin\")", "eval system(\"ls -l\")"}));
}

// The callbacks are evaluated for real: filt, mk and mkset are built-ins
// of the test that answer with strings.
TEST_F(EntryTest, InputFilterReplacesOrIsRemoved) {
    // One function serves all three names and tells them apart by the printed call. `filt` answers
    // with a string only for the text `a;`; for other input it gives NIL, which makes the parser
    // keep the original text.
    auto answer = [](MMMTheader* call, int32_t, int32_t, MMMTheader*) -> MMMTheader* {
        const std::string s = show(call);
        if (s == "filt(\"a;\")") return MTR_new_cat_string("b;");
        if (s == "mk(1, 2)" || s == "mkset(1)") return MTR_new_cat_string(s.c_str());
        return MMMcopy(ZELV_CAT_NIL);
    };
    for (const char* name : {"filt", "mk", "mkset"}) bindBuiltin(name, answer);
    // This is the address of the slot, not its content, so the check below can see that the parser
    // has emptied it.
    MMMTheader** filter = MMMgetPtrAdr(MPAV_CALLBACKS, MPA_CB_FILTER);
    *filter = MTR_new_cat_ident("filt");
    MPA_init_main_parser(false);
    EXPECT_EQ(MPA_parse("a;", 0, nullptr), 1);
    EXPECT_EQ(gLog, log_of({"eval b", "print b"}));
    gLog.clear();
    // The filter answers NIL here: the input is evaluated unchanged and the filter is taken out of
    // its slot.
    EXPECT_EQ(MPA_parse("c;", 0, nullptr), 1);
    EXPECT_EQ(gLog, log_of({"eval c", "print c"}));
    EXPECT_EQ(*filter, nullptr);

    *MMMgetPtrAdr(MPAV_CALLBACKS, MPA_CB_LIST) = MTR_new_cat_ident("mk");
    *MMMgetPtrAdr(MPAV_CALLBACKS, MPA_CB_SET) = MTR_new_cat_ident("mkset");
    // The elements become the arguments of the callback, and its answer stands in place of the
    // list. The quotes in the expected text show that the answer is a string.
    EXPECT_EQ(tree("[1, 2]"), "\"mk(1, 2)\"");
    EXPECT_EQ(tree("{1}"), "\"mkset(1)\"");
}

// These entry points return trees without evaluating them. They differ on bad input:
// MPA_parse_input writes the message and then throws, while MPA_parse_string with 0 and
// MPA_parse_in_context return null and stay silent.
TEST_F(EntryTest, InputAnswersAndStrings) {
    Hold blank(MPA_parse_input("   \n "));
    EXPECT_EQ(show(blank), "NULL");
    Hold two(MPA_parse_input("a; b"));
    EXPECT_EQ(show(two), "_stmtseq(a, b)");
    int code = 0;
    try {
        MPA_parse_input("a +");
    } catch (const MEVT_error& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 2004);
    EXPECT_EQ(gMessages.size(), 1u);

    gMessages.clear();
    Hold text(MTR_new_cat_string("f(a"));
    EXPECT_EQ(MPA_parse_string(text, 0), nullptr);
    EXPECT_EQ(MPA_parse_in_context(text), nullptr);
    EXPECT_TRUE(gMessages.empty());
    Hold ok(MTR_new_cat_string("x + 1"));
    Hold r(MPA_parse_in_context(ok));
    EXPECT_EQ(show(r), "_plus(x, 1)");
}

// A file with the given text; removed when the test ends.
struct TempFile {
    // Copied from `name` only after mkstemp, which writes the real file name over the X's; for the
    // same reason `name` has to be a writable array.
    std::string path;
    explicit TempFile(const std::string& text) {
        char name[] = "/tmp/kx_parser_XXXXXX";
        const int fd = mkstemp(name);
        path = name;
        if (fd >= 0) {
            (void)!write(fd, text.data(), text.size());
            // The descriptor is closed at once because the tests open the file again by its path,
            // through their own stream.
            close(fd);
        }
    }
    ~TempFile() { std::remove(path.c_str()); }
};

// The parser pointer starts as null and is filled by the first call; later calls go on from where
// the last one stopped. One statement is returned per call, unevaluated, whichever separator ends
// it.
TEST_F(EntryTest, FinputReadsOneStatementAtATime) {
    TempFile f("a; b:\n c := 1 /* x */;\nd");
    MCLT_iostream s;
    ASSERT_EQ(s.io_fopen(f.path.c_str(), "r"), 1);
    MPAT_stream_parser* parser = nullptr;
    std::vector<std::string> got;
    // Six calls for four statements: at the end of the file each further call gives NULL rather
    // than an error.
    for (int i = 0; i < 6; ++i) {
        Hold r(MPA_parse_finput(&parser, &s));
        got.push_back(show(r));
    }
    EXPECT_EQ(got, log_of({"a", "b", "_assign(c, 1)", "d", "NULL", "NULL"}));
    // The parser is tied to this stream, so it is deleted before the file is closed and before the
    // same variable serves the second file.
    MPA_delete_finput_parser(&parser);
    s.io_fclose();
    EXPECT_TRUE(gLog.empty());

    // A statement without its separator is an error of that statement.
    TempFile g("a b; c;");
    ASSERT_EQ(s.io_fopen(g.path.c_str(), "r"), 1);
    EXPECT_EQ(MPA_parse_finput(&parser, &s), nullptr);
    EXPECT_EQ(gMessages, log_of({"Error: ';' expected [line 1, col 4]"}));
    // After the error the parser has skipped up to and including the `;`, so the next call starts
    // cleanly at c.
    Hold next(MPA_parse_finput(&parser, &s));
    EXPECT_EQ(show(next), "c");
    MPA_delete_finput_parser(&parser);
    s.io_fclose();
}

// A zero byte belongs to its line (it once ended the text read so far,
// joining the rest of the line to the next one).
TEST_F(EntryTest, FtextinputReadsLinesOfAnyLength) {
    const std::string longLine(2000, 'x');
    // The length is given because the constructor would otherwise stop at the zero byte and keep
    // only `a`.
    const std::string zero("a\0b", 3);
    TempFile f(longLine + "\nshort\n" + zero + "\n\nlast");
    MCLT_iostream s;
    ASSERT_EQ(s.io_fopen(f.path.c_str(), "r"), 1);
    std::vector<std::string> got;
    for (int i = 0; i < 6; ++i) {
        Hold r(MPA_parse_ftextinput(&s));
        // The length is read from the string's cell, since counting up to a zero byte would cut
        // the third line short. A null result marks the end of the file and must be kept apart
        // from an empty line, which is a string of length 0.
        got.push_back(r ? std::string(MSR_get_string(r),
                                      size_t(MTR_string_length(*MMMgetPtrAdr(r, 0))))
                        : "<end>");
    }
    // The last line has no newline and is still returned in full; only the sixth call finds the
    // end.
    EXPECT_EQ(got, std::vector<std::string>({longLine, "short", zero, "", "last", "<end>"}));
    s.io_fclose();
}

TEST_F(EntryTest, ExecReadEvaluatesAFileOrUnwinds) {
    TempFile good("x := 1;\ny := 2:\n");
    MCLT_iostream s;
    ASSERT_EQ(s.io_fopen(good.path.c_str(), "r"), 1);
    // The result is that of the last statement. Its `:` keeps it out of the print log but not out
    // of the return value.
    Hold r(MPA_exec_read(&s, "good.kx", false, true));
    EXPECT_EQ(show(r), "_assign(y, 2)");
    EXPECT_EQ(gLog, log_of({"eval _assign(x, 1)", "print _assign(x, 1)", "eval _assign(y, 2)"}));
    s.io_fclose();

    gLog.clear();
    TempFile bad("x := 1;\ny := ;\nz;");
    ASSERT_EQ(s.io_fopen(bad.path.c_str(), "r"), 1);
    int code = 0;
    try {
        // On an error the exception reaches the caller, but the effects of the statements before
        // it remain: the first assignment has been run and printed.
        MPA_exec_read(&s, "bad.kx", true, true);
    } catch (const MEVT_error& e) {
        code = e.code;
    }
    EXPECT_NE(code, 0);
    // The failing read closes the stream itself, whereas after a successful one the caller does
    // it. The file name used in messages must be gone too, or later errors would be attributed to
    // this file.
    EXPECT_FALSE(s.io_isopen());
    EXPECT_EQ(gLog, log_of({"eval _assign(x, 1)", "print _assign(x, 1)"}));
    EXPECT_EQ(gMessages, log_of({"Error: 'expression' expected [file bad.kx, line 2, col 6]"}));
    EXPECT_EQ(MPAV_FILE_NAME, nullptr);
}

TEST_F(EntryTest, AliasesOfTheConfigurationInForce) {
    // The first table of the configuration maps a name to its replacement, here `pi2` to `PI`.
    MMMTheader* idents = MTA_new_table();
    {
        Hold from(MTR_new_cat_ident("pi2")), to(MTR_new_cat_ident("PI"));
        MTA_write_table(&idents, from, 0, to, 0);
    }
    // The third table works in two steps: the function name leads to a table, and the number of
    // arguments leads to a list of the replacing expression and its parameters.
    MMMTheader* calls = MTA_new_table();
    {
        // f() -> 42, sq(x) -> x^2
        MMMTheader* byCount = MTA_new_table();
        Hold zero(MCA_new_int(0)), one(MCA_new_int(1));
        Hold noArgs(MTR_new_cat_stat_list(2));
        *MMMgetPtrAdr(noArgs, 0) = MCA_new_int(42);
        *MMMgetPtrAdr(noArgs, 1) = MTR_new_cat_stat_list(0);
        // Inner lists are signed before the list that holds them, and each one only when its
        // operands are in place.
        MSG_sig(*MMMgetPtrAdr(noArgs, 1));
        MSG_sig(noArgs);
        MTA_write_table(&byCount, zero, 0, noArgs, 0);
        Hold oneArg(MTR_new_cat_stat_list(2));
        Hold x(MTR_new_cat_ident("x")), two(MCA_new_int(2)), pw(MTR_new_cat_ident("_power"));
        *MMMgetPtrAdr(oneArg, 0) = MTR_new_cat_expr(pw, 2, x.cell, two.cell);
        MMMTheader* params = MTR_new_cat_stat_list(1);
        *MMMgetPtrAdr(params, 0) = MMMcopy(x);
        MSG_sig(params);
        *MMMgetPtrAdr(oneArg, 1) = params;
        MSG_sig(oneArg);
        MTA_write_table(&byCount, one, 0, oneArg, 0);
        Hold f(MTR_new_cat_ident("f")), sq(MTR_new_cat_ident("sq")), bad(MTR_new_cat_ident("bad"));
        // f and sq get the same table, so either name accepts zero or one argument: `f(a)` becomes
        // a power just as `sq(a)` would.
        MTA_write_table(&calls, f, 0, byCount, 0);
        MTA_write_table(&calls, sq, 0, byCount, 0);
        // A number where a table by argument count belongs makes this entry invalid. It does no
        // harm until `bad` is called, which is why the other calls can be checked first.
        MTA_write_table(&calls, bad, 0, two, 0);
        MMMfree(byCount);
    }
    MMMTheader* cfg = MTR_new_cat_stat_list(4);
    *MMMgetPtrAdr(cfg, 0) = idents;
    *MMMgetPtrAdr(cfg, 1) = MTA_new_table();
    *MMMgetPtrAdr(cfg, 2) = calls;
    *MMMgetPtrAdr(cfg, 3) = MTR_new_cat_stat_list(0);
    MSG_sig(*MMMgetPtrAdr(cfg, 3));
    MSG_sig(cfg);
    // From here on the parser uses this list in its fixed order: names, an empty table, calls, an
    // empty list.
    MPAV_parser_config = cfg;

    // The built-in substitution worker puts the arguments in for the
    // parameters.
    EXPECT_EQ(tree("pi2 + x"), "_plus(PI, x)");
    EXPECT_EQ(tree("f()"), "42");
    EXPECT_EQ(tree("f(a)"), "_power(a, 2)");
    // The argument goes in as a finished tree, not as text, so the sum stays together under the
    // power.
    EXPECT_EQ(tree("sq(a + 1)"), "_power(_plus(a, 1), 2)");
    // There is no entry for two arguments, so the call is left as it was written; the same holds
    // for the unknown name g.
    EXPECT_EQ(tree("sq(a, b)"), "sq(a, b)");
    EXPECT_EQ(tree("g(a)"), "g(a)");
    gMessages.clear();
    EXPECT_EQ(tree("bad(1)"), "<null>");
    EXPECT_EQ(gMessages, log_of({"Error: Illegal parser configuration [parser]"}));
}

// Activating with true puts the callbacks of the context in force, and false brings back the very
// cell that was there before. The context is deleted only after it has been deactivated. MPA_reset
// then leaves callbacks in place but no configuration.
TEST_F(EntryTest, ClientContextsSwapTheConfiguration) {
    MMMTheader* before = MPAV_CALLBACKS;
    MMMTheader* ctx = MPA_new_client_context();
    MPA_activate_client_context(ctx, true);
    EXPECT_NE(MPAV_CALLBACKS, before);
    EXPECT_EQ(MPAV_CALLBACKS, MPAV_global_CALLBACKS);
    MPA_activate_client_context(ctx, false);
    EXPECT_EQ(MPAV_CALLBACKS, before);
    MPA_delete_client_context(ctx);
    MPA_reset();
    EXPECT_NE(MPAV_CALLBACKS, nullptr);
    EXPECT_EQ(MPAV_parser_config, nullptr);
}

}  // namespace

namespace {

// Keeps the callbacks that were in force while setcfg ran. It is only compared as an address,
// since the cell may be gone once the file has been read.
MMMTheader* gSeenCallbacks = nullptr;

// setcfg(): changes the configuration, as a file would.
MMMTheader* setcfg(MMMTheader*, int32_t, int32_t, MMMTheader*) {
    gSeenCallbacks = MPAV_CALLBACKS;
    // The global owns its cell, so the old configuration is released before the new one takes its
    // place.
    MMMfree(MPAV_parser_config);
    MPAV_parser_config = MTR_new_cat_stat_list(0);
    MSG_sig(MPAV_parser_config);
    return MMMcopy(ZELV_CAT_NULL);
}

TEST_F(EntryTest, AFileReadInItsOwnContextLeavesTheConfigurationAlone) {
    bindBuiltin("setcfg", setcfg);
    MMMTheader* callbacks = MPAV_CALLBACKS;
    TempFile f("setcfg();");
    MCLT_iostream s;
    ASSERT_EQ(s.io_fopen(f.path.c_str(), "r"), 1);
    // true gives the file a context of its own: setcfg sees other callbacks, and its change of the
    // configuration disappears with that context. Afterwards the global state is in force again.
    Hold r(MPA_exec_read(&s, "own.kx", true, false));
    EXPECT_NE(gSeenCallbacks, callbacks);
    EXPECT_EQ(MPAV_parser_config, nullptr);
    EXPECT_EQ(MPAV_CALLBACKS, callbacks);
    EXPECT_EQ(MPAV_parser_config_is_global, 1);
    // The stream is still open after the successful read, so the same file can be run once more.
    // With false it shares the caller's context, and this time the new configuration stays.
    s.io_rewind();
    Hold r2(MPA_exec_read(&s, "shared.kx", false, false));
    EXPECT_NE(MPAV_parser_config, nullptr);
    s.io_fclose();
}

TEST_F(EntryTest, VectorsGrowAndKeepTheirElements) {
    MMMTheader* v = nullptr;
    // The vector starts as null and is created by the first push. Its address is passed because
    // growing may replace the cell. The pushed numbers are handed over and not freed here.
    for (int i = 0; i < 20; ++i) MVC_point_push_back(&v, MCA_new_int(i));
    EXPECT_EQ(MVC_size(v), 20u);
    EXPECT_EQ(show(*MVC_point_at(&v, 19)), "19");
    // An index equal to the size is the first invalid one and gives null.
    EXPECT_EQ(MVC_point_at(&v, 20), nullptr);
    Hold list(MPA_vector2list(v));
    EXPECT_EQ(MTR_is_cat(list, DOM_LIST), true);
    EXPECT_EQ(list.cell->getCount(), 20u);
    // Popping hands the element back to the caller, who has to free it. The vector still had its
    // 20 elements after the list was made from it.
    MMMfree(MVC_point_pop_back(&v));
    EXPECT_EQ(MVC_size(v), 19u);
    MMMfree(v);

    // This kind of vector holds raw bytes, so it needs the element size from the start.
    MMMTheader* m = MVC_new_mem(sizeof(int64_t));
    // The same address is passed on every turn, so the bytes must be copied at once; reading 29 at
    // index 29 confirms it.
    for (int64_t i = 0; i < 30; ++i) MVC_mem_push_back(&m, &i);
    int64_t x;
    // memcpy reads the value without assuming that the stored bytes are aligned for an int64_t.
    std::memcpy(&x, MVC_mem_at(&m, 29), sizeof x);
    EXPECT_EQ(x, 29);
    EXPECT_EQ(MVC_mem_at(&m, 30), nullptr);
    MMMfree(m);
}

}  // namespace
