// Control statements (if, case, the for loops, while, repeat, next, break,
// quit, return, sequences), the relations and lazy logic they test, and
// the operand view the loop over operands walks.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "lang/msu_operands.h"
#include "main/msy_register.h"
#include "lang/mee_logic.h"
#include "lang/mev_control.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mpa_parser.h"
#include "base/zel_env.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_constructors.h"

#include "doubles_stmt.h"
#include "text_case.h"
#include "doubles_fixture.h"

namespace {

using kxstmt::gMessages;
using kxstmt::gVisits;
using kxstmt::lastMessage;
using kxstmt::run;
using kxstmt::show;
using kxstmt::valueOf;

// Runs short programs of the kernel language through the evaluator and checks what they leave
// behind: the visit() calls, the printed value, the last message and the evaluator status. Most
// tests go through visits() or run(); the others build a tree with parsed() and call the
// evaluator, a relation or the operand view on it directly. The visit list, the messages and the
// status are shared globals. Messages pile up during a test, so a check that none were printed has
// to stand before the deliberate errors or after a clear. A test that leaves a quit or return
// status pending must reset it by hand before it goes on.
class ControlTest : public kxtest::DoublesTest<kxstmt::setUp, kxstmt::tearDown> {
protected:

    // The visits of a run, joined by " ".
    static std::string visits(const char* text) {
        // Only the visits are cleared here, not gMessages, so a later check for no messages covers
        // the earlier runs of the same test too.
        gVisits.clear();
        run(text);
        std::string s;
        for (const std::string& v : gVisits) s += (s.empty() ? "" : " ") + v;
        return s;
    }
    // The parsed (not evaluated) tree of a text.
    static MMMTheader* parsed(const char* text) {
        // The reference keeps the source string alive until the parser is done. The tree comes
        // back as a plain pointer, and callers put it in an MNST_ref of their own.
        MNST_ref s(MTR_new_cat_string(text));
        return MPA_parse_string(s.get(), 1);
    }
};

TEST_F(ControlTest, ForLoopsCountFromStartToStop) {
    // The loop variable ends one step past the last value visited: after 3 it is raised to 4,
    // found to be above the bound, and left there.
    EXPECT_EQ(visits("for i from 1 to 3 do visit(i) end_for:"), "1 2 3");
    EXPECT_EQ(valueOf("i"), "4");
    // A loop that runs no pass still assigns the start value, so i is 5 afterwards and not the 4
    // of the loop before.
    EXPECT_EQ(visits("for i from 5 to 1 do visit(i) end_for:"), "");
    EXPECT_EQ(valueOf("i"), "5");
    // The step is added to whatever the body left in i. After the first visit i is set to 3, the
    // step makes it 4, and the loop is over.
    EXPECT_EQ(visits("for i from 1 to 3 do visit(i); i := 3 end_for:"), "1");
    EXPECT_EQ(valueOf("i"), "4");
    // Rational steps stay exact: 1, 3/2, 2, and then 5/2 is past the bound.
    EXPECT_EQ(visits("for i from 1 to 2 step 1/2 do visit(i) end_for:"), "1 3/2 2");
    EXPECT_EQ(valueOf("i"), "5/2");
    EXPECT_EQ(visits("for i from 0.5 to 2 do visit(i) end_for:"), "0.5 1.5");
    // With downto the step is written as a positive number and subtracted: 3, 1, and then -1 is
    // below the bound.
    EXPECT_EQ(visits("for i from 3 downto 1 step 2 do visit(i) end_for:"), "3 1");
    EXPECT_EQ(valueOf("i"), "-1");
    EXPECT_EQ(visits("for i from 1 downto 2 do visit(i) end_for:"), "");
    EXPECT_EQ(valueOf("i"), "1");
    // Bounds and step are evaluated once.
    EXPECT_EQ(visits("n := 2: for i from 1 to n do visit(i); n := 5 end_for:"), "1 2");
    // gtest evaluates the streamed text only when the check fails, so gMessages[0] is not read
    // while the list is empty.
    EXPECT_TRUE(gMessages.empty()) << gMessages[0];
    // The value of a loop is that of its last statement.
    EXPECT_EQ(run("for i from 1 to 2 do i + 10 end_for"), "12");
}

TEST_F(ControlTest, ForLoopErrors) {
    // A step of zero or less is refused in both directions, since the keyword and not the sign
    // picks the direction. The name in brackets tells which of the two loops raised the error. No
    // row records a visit: either the loop fails before its body, or the body only spoils the loop
    // variable.
    const kxtest::TextCase cases[] = {
        {"for i from 1 to 2 step 0 do visit(i) end_for", "Error: Positive value expected [_for]"},
        {"for i from 1 to 2 step -1 do visit(i) end_for", "Error: Positive value expected [_for]"},
        {"for i from 2 downto 1 step -1/2 do visit(i) end_for",
         "Error: Positive value expected [_for_down]"},
        {"for i from 1 to 3 do i := \"a\" end_for",
         "Error: Illegal assignment to loop variable [_for]"},
        {"for i from 3 downto 1 do i := x end_for",
         "Error: Illegal assignment to loop variable [_for_down]"},
        {"for i from x to 3 do visit(i) end_for", "Error: Real number expected [_for]"},
        {"for i from 1 to 3 step y do visit(i) end_for", "Error: Real number expected [_for]"},
        {"for i from 1 to 2 + I do visit(i) end_for", "Error: Real number expected [_for]"},
    };
    for (const auto& c : cases) {
        // Without this, the message of an earlier row could pass for the message of a row that
        // printed none.
        gMessages.clear();
        EXPECT_EQ(visits(c.in), "") << c.in;
        EXPECT_EQ(lastMessage(), c.out) << c.in;
    }
    // The loop variable must be a variable.
    MNST_ref loop(parsed("for i from 1 to 2 do visit(i) end_for"));
    // MMMchange gets the address of the reference, so it comes before the edit and loop.get() is
    // read afresh afterwards.
    MMMchange(loop.addr());
    // Operand 1 of the loop is its variable. Putting the integer 1 there makes a tree whose loop
    // variable is no identifier, and the signature is then computed again for the altered tree.
    MMMreplace(MMMgetPtrAdr(loop.get(), 1), MNST_ref(ZELV_services.new_int(1)).get());
    MSG_sig(loop.get());
    // MEV_main_eval does not let the error out as an exception: the caller gets a null result and
    // the message has already been printed.
    EXPECT_EQ(MEV_main_eval(loop.get(), false, false, false), nullptr);
    EXPECT_EQ(lastMessage(), "Error: Invalid variable [_for]");
}

TEST_F(ControlTest, ForInWalksTheOperands) {
    // Only the operands are walked, not the operator: f(a) gives a, and the f is not visited.
    EXPECT_EQ(visits("for x in [a, b, c] do visit(x) end_for:"), "a b c");
    EXPECT_EQ(visits("for x in f(a) do visit(x) end_for:"), "a");
    EXPECT_EQ(visits("for x in [] do visit(x) end_for:"), "");
    // A number counts as its own single operand, so the body runs once. A table gives its entries
    // as equations of index and value.
    EXPECT_EQ(visits("for x in 7 do visit(x) end_for:"), "7");
    EXPECT_EQ(visits("T[1] := 2: for x in T do visit(x) end_for:"), "_equal(1, 2)");
    EXPECT_EQ(visits("for x in [a, b, c] do visit(x); break end_for:"), "a");
    EXPECT_EQ(visits("for x in [a, b, c] do next; visit(x) end_for:"), "");
    // The next and break above must be used up by their loops. A status left over here would also
    // cut short the statements that follow.
    EXPECT_EQ(ZELV_env.getStatus().status, ZEL_STATUS_CONTINUE);
    EXPECT_TRUE(gMessages.empty()) << gMessages[0];
}

TEST_F(ControlTest, WhileAndRepeat) {
    EXPECT_EQ(visits("i := 1: while i <= 3 do visit(i); i := i + 1 end_while:"), "1 2 3");
    EXPECT_EQ(run("while FALSE do 1 end_while"), "NULL");
    // The break leaves the loop in the pass where i becomes 2, so the final value is 2 and not 5.
    EXPECT_EQ(run("i := 0: while i < 5 do i := i + 1; if i = 2 then break end_if end_while: i"),
              "2");
    // The counter is raised before the next, because next goes straight back to the condition.
    // With the increment after it, i would stay at 2 and the loop would not end.
    EXPECT_EQ(visits("i := 0: while i < 3 do i := i + 1; if i = 2 then next end_if; visit(i) "
                     "end_while:"),
              "1 3");
    EXPECT_EQ(visits("repeat visit(1) until TRUE end_repeat:"), "1");
    // The condition is tested after the body, so 3 is still visited before 3 <= i ends the loop.
    EXPECT_EQ(visits("i := 0: repeat i := i + 1; visit(i) until 3 <= i end_repeat:"), "1 2 3");
    EXPECT_EQ(visits("repeat visit(1); break until FALSE end_repeat:"), "1");
    EXPECT_TRUE(gMessages.empty()) << gMessages[0];

    // UNKNOWN is a boolean the loop can't decide on and is reported under the name of the loop.
    // The plain identifier x further down is no boolean at all and is reported by the conversion,
    // under "bool".
    run("repeat 1 until UNKNOWN end_repeat");
    EXPECT_EQ(lastMessage(), "Error: Unexpected boolean UNKNOWN [repeat]");
    run("while UNKNOWN do 1 end_while");
    EXPECT_EQ(lastMessage(), "Error: Unexpected boolean UNKNOWN [while]");
    run("while x do 1 end_while");
    EXPECT_EQ(lastMessage(), "Error: Can't evaluate to boolean [bool]");
}

TEST_F(ControlTest, IfAndCase) {
    // An if with no branch taken gives NIL, while a while loop that runs no pass gives NULL.
    EXPECT_EQ(run("if FALSE then 1 end_if"), "NIL");
    EXPECT_EQ(run("if 1 < 2 then a elif TRUE then b else c end_if"), "a");
    EXPECT_EQ(run("if 2 < 1 then a elif TRUE then b else c end_if"), "b");
    // The if is an operand here: it yields 1, the addition makes 2, and that is what x gets.
    EXPECT_EQ(run("x := if TRUE then 1 else 2 end_if + 1"), "2");
    run("if UNKNOWN then 1 end_if");
    EXPECT_EQ(lastMessage(), "Error: Can't evaluate to boolean [if]");
    run("if y then 1 end_if");
    EXPECT_EQ(lastMessage(), "Error: Can't evaluate to boolean [bool]");

    // The first %s takes the value to compare, the second whatever should follow visit(b), which
    // is either nothing or a break.
    const char* cased =
        "case %s of 1 do visit(a) of 2 do visit(b) %s of 3 do visit(c) otherwise visit(d) "
        "end_case:";
    const auto caseRun = [&](const char* x, const char* afterB) {
        char text[256];
        std::snprintf(text, sizeof text, cased, x, afterB);
        return visits(text);
    };
    // Branches fall through: the match at 2 runs b, then c, and then the otherwise part as well,
    // unless a break stops it.
    EXPECT_EQ(caseRun("2", ""), "b c d");
    EXPECT_EQ(caseRun("2", "; break"), "b");
    EXPECT_EQ(caseRun("5", ""), "d");
    // The value is evaluated before it is compared, so 1 + 2 enters at the branch for 3.
    EXPECT_EQ(caseRun("1 + 2", ""), "c d");
    // A break in a case leaves only the case; a next goes on with the loop.
    gMessages.clear();
    // For i = 1 the break skips the branch for 2 but not visit(c), giving "a c"; for i = 2 the
    // result is "b c".
    EXPECT_EQ(visits("for i from 1 to 2 do case i of 1 do visit(a); break of 2 do visit(b) "
                     "end_case; visit(c) end_for:"),
              "a c b c");
    EXPECT_EQ(visits("for i from 1 to 3 do case i of 2 do next end_case; visit(i) end_for:"),
              "1 3");
    EXPECT_TRUE(gMessages.empty()) << gMessages[0];
}

TEST_F(ControlTest, NextBreakQuitAndReturn) {
    // The statements with an argument (the keyword alone is _next()).
    run("_next(0)");
    // The argument has a range as well as a type: 0 and 65536 are refused with the same text as a
    // string, while 2 is accepted below.
    EXPECT_EQ(lastMessage(), "Error: Integer expected [next]");
    run("_break(\"a\")");
    EXPECT_EQ(lastMessage(), "Error: Integer expected [break]");
    run("_next(65536)");
    EXPECT_EQ(lastMessage(), "Error: Integer expected [next]");
    gMessages.clear();
    EXPECT_EQ(visits("for i from 1 to 3 do _next(2); visit(i) end_for:"), "");
    EXPECT_TRUE(gMessages.empty()) << gMessages[0];

    // Without the client feature quit only warns, and the input goes on.
    EXPECT_EQ(visits("quit; visit(1); visit(2):"), "1 2");
    EXPECT_EQ(lastMessage(), "Warning: Quit the kernel via the user interface [quit]");
    EXPECT_EQ(ZELV_env.getStatus().status, ZEL_STATUS_CONTINUE);
    // With this switch on, quit sets the quit status, and the visit(1) after it is no longer
    // evaluated.
    kxstmt::gCanQuit = true;
    EXPECT_EQ(visits("quit; visit(1):"), "");
    EXPECT_TRUE(ZELV_env.getStatusQuit());
    // The quit status outlives the run, so it is taken back before the return tests look at the
    // status.
    ZELV_env.setStatusContinue();

    // return: the value at every context, the status, the last result.
    const auto ret = [](const char* text) {
        MNST_ref call(parsed(text));
        MNST_ref r(MEV_eval(call.get(), MEV_CTX_STMT, 0));
        // The evaluator is called directly, so the return status is still pending and must be
        // reset for the next call. The returned value has to be the last result as well.
        EXPECT_EQ(ZELV_env.getStatus().status, ZEL_STATUS_RETURN);
        ZELV_env.setStatusContinue();
        EXPECT_EQ(show(MEVV_EVAL_LAST), show(r.get()));
        return show(r.get());
    };
    EXPECT_EQ(ret("return(1, 2)"), "_exprseq(1, 2)");
    EXPECT_EQ(ret("return()"), "NULL");
    EXPECT_EQ(ret("return(x)"), "x");
    // A return inside a loop ends it and stays set for the caller.
    MNST_ref loop(parsed("for i from 1 to 3 do visit(i); return(i) end_for"));
    gVisits.clear();
    // Only the side effects matter here, so the result is freed at once.
    MMMfree(MEV_eval(loop.get(), MEV_CTX_STMT, 0));
    EXPECT_EQ(gVisits.size(), 1u);
    EXPECT_EQ(ZELV_env.getStatus().status, ZEL_STATUS_RETURN);
    ZELV_env.setStatusContinue();
}

TEST_F(ControlTest, SequencesYieldTheirLastValue) {
    EXPECT_EQ(run("(a; b; c)"), "c");
    EXPECT_EQ(run("(a; visit(1))"), "NULL");
    MNST_ref seq(parsed("(1; 2)"));
    // At statement level the value is not handed back but left in MEVV_EVAL_LAST, so the null
    // pointer here is no sign of an error.
    MNST_ref r(MEV_eval(seq.get(), MEV_CTX_STMT, 0));
    EXPECT_EQ(r.get(), nullptr) << "a statement at statement level yields nothing";
    EXPECT_EQ(show(MEVV_EVAL_LAST), "2");
}

TEST_F(ControlTest, WrongSonCounts) {
    const kxtest::TextCase cases[] = {{"_if", "if"},       {"_case", "case"},   {"_for", "_for"},
                 {"_for_down", "_for_down"}, {"_for_in", "_for_in"},
                 {"_while", "while"}, {"_repeat", "repeat"}};
    for (const auto& c : cases) {
        MNST_ref op(MTR_new_cat_ident(c.in));
        // The calls are put together without the parser, as an operator with no operands at all,
        // so that the count check of each statement is what answers.
        MNST_ref call(MTR_new_cat_expr_array(op.get(), 0, nullptr));
        EXPECT_EQ(MEV_main_eval(call.get(), false, false, false), nullptr);
        EXPECT_EQ(lastMessage(), std::string("Error: Wrong number of arguments [") + c.out + "]");
    }
}

TEST_F(ControlTest, LoopsLeaveNoCellsBehind) {
    const auto once = [] {
        for (const char* text :
             {"for i from 1 to 3 step 1/2 do i end_for:", "for x in [a, b] do x end_for:",
              "i := 0: while i < 3 do i := i + 1 end_while:",
              "for i from 1 to 3 do i := \"a\" end_for:"})
            run(text);
    };
    // The first round is a warm-up: whatever is allocated once and kept, such as the value of i,
    // is in place before memory is measured. Ten more rounds, each with a loop that ends in an
    // error, must then come back to the same figure.
    once();
    const size_t used = MMMused_memory();
    for (int i = 0; i < 10; ++i) once();
    EXPECT_EQ(MMMused_memory(), used);
}

// ----- relations and lazy logic --------------------------------------------------

TEST_F(ControlTest, RelationsStaySymbolic) {
    EXPECT_EQ(run("1 < 2; a <= b; x = y; x <> y"),
              "_less(1, 2); _leequal(a, b); _equal(x, y); _unequal(x, y)");
    EXPECT_EQ(run("_less(x)"), "_less(x)");
    // The single argument is a sequence that spreads into two operands, so the operands are
    // counted after it is flattened.
    MNST_ref pair(parsed("_less(_exprseq(1, 2))"));
    MNST_ref one(MEE_eval_less(pair.get(), MEV_CTX_ARG, MEV_FLAG_AS_IS, nullptr));
    EXPECT_EQ(show(one.get()), "_less(1, 2)");
    run("_less(f(x))");
    EXPECT_EQ(lastMessage(), "Error: Wrong number of arguments [relational operator]");
    run("_less(1, 2, 3)");
    EXPECT_EQ(lastMessage(), "Error: Wrong number of arguments [relational operator]");

    MNST_ref ab(parsed("a = b"));
    MNST_ref ba(parsed("b = a"));
    // Both the "and" and the equation inside it are swapped, so the comparison has to ignore order
    // at two levels. For "<" the order counts.
    MNST_ref and1(parsed("x and (a = b)"));
    MNST_ref and2(parsed("(b = a) and x"));
    MNST_ref lt1(parsed("a < b"));
    MNST_ref lt2(parsed("b < a"));
    EXPECT_TRUE(MEE_equal(ab.get(), ba.get()));
    EXPECT_TRUE(MEE_equal(and1.get(), and2.get()));
    EXPECT_FALSE(MEE_equal(lt1.get(), lt2.get()));
    EXPECT_FALSE(MEE_equal(ab.get(), and1.get()));
}

TEST_F(ControlTest, LazyLogicStopsAtTheDecidingOperand) {
    // visit(1) yields NULL, so the comparison is there to make a boolean of it. The visit list
    // shows whether the right side was evaluated at all.
    EXPECT_EQ(visits("if FALSE and visit(1) = NULL then a end_if:"), "");
    EXPECT_EQ(visits("if TRUE or visit(1) = NULL then a end_if:"), "");
    EXPECT_EQ(visits("if TRUE and visit(1) = NULL then a end_if:"), "1");
    EXPECT_EQ(run("_lazy_and(UNKNOWN, TRUE); _lazy_or(TRUE, UNKNOWN); _lazy_or(FALSE, UNKNOWN)"),
              "UNKNOWN; TRUE; UNKNOWN");
    // Without operands the result is the neutral element, TRUE for "and" and FALSE for "or". The
    // NULL that visit(1) yields drops out, which leaves 1 < 2 to decide.
    EXPECT_EQ(run("_lazy_and(); _lazy_or(); _lazy_and(visit(1), 1 < 2)"), "TRUE; FALSE; TRUE");
    EXPECT_TRUE(gMessages.empty()) << gMessages[0];
    run("_lazy_and(x)");
    EXPECT_EQ(lastMessage(), "Error: Can't evaluate to boolean [bool]");
}

// ----- the operand view ----------------------------------------------------------

TEST_F(ControlTest, OperandsByPosition) {
    MNST_ref sum(parsed("f(a, b, c)"));
    MNST_ref empty(parsed("f()"));
    MNST_ref list(parsed("[a, b]"));
    MNST_ref one(parsed("[a]"));
    MNST_ref none(parsed("[]"));
    MNST_ref rat(parsed("2/3"));
    MNST_ref three(ZELV_services.new_int(3));
    MNST_ref idx(parsed("_index(x)"));
    const auto op = [](MMMTheader* x, const char* pos) {
        // A null position stands for the NULL object, which asks for all operands.
        MNST_ref p(pos ? parsed(pos) : MMMcopy(ZELV_CAT_NULL));
        MNST_ref r(MSU_eval_op_intern(x, p.get(), MEV_CTX_ARG, 0, nullptr));
        return show(r.get());
    };
    // Position 0 is the operator of a call but FAIL for a list. A reversed range such as 2..1 is
    // NULL. Past the end, f(a, b, c) gives FAIL, while f() and _index(x) give NULL or just what
    // they have: 1..3 of _index(x) is x. A number is its own operand 1, and a fraction has its
    // numerator and denominator as operands.
    const struct {
        MMMTheader* x;
        const char* pos;
        const char* out;
    } cases[] = {
        {sum.get(), "0", "f"},
        {sum.get(), "2", "b"},
        {sum.get(), "2..1", "NULL"},
        {sum.get(), "-1", "FAIL"},
        {sum.get(), "1..5", "FAIL"},
        {sum.get(), "0..1", "_exprseq(f, a)"},
        {sum.get(), nullptr, "_exprseq(a, b, c)"},
        {empty.get(), nullptr, "NULL"},
        {empty.get(), "1", "NULL"},
        {empty.get(), "0..2", "f"},
        {list.get(), "0", "FAIL"},
        {list.get(), "1..2", "_exprseq(a, b)"},
        {one.get(), nullptr, "a"},
        {one.get(), "1", "a"},
        {none.get(), nullptr, "NULL"},
        {three.get(), nullptr, "3"},
        {three.get(), "1", "3"},
        {three.get(), "2", "FAIL"},
        {rat.get(), nullptr, "_exprseq(2, 3)"},
        {rat.get(), "1..2", "_exprseq(2, 3)"},
        {rat.get(), "0..2", "FAIL"},
        {idx.get(), "1", "x"},
        {idx.get(), "2", "NULL"},
        {idx.get(), "1..3", "x"},
        {idx.get(), "0..1", "_exprseq(_index, x)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(op(c.x, c.pos), c.out) << show(c.x) << " at " << (c.pos ? c.pos : "all");
    // FAIL is an ordinary result, so none of the rows above may print a message.
    EXPECT_TRUE(gMessages.empty()) << gMessages[0];

    MNST_ref bad(parsed("1..x"));
    // A symbolic bound is a real error. There is no catch point between this call and the test, so
    // the exception itself arrives here.
    EXPECT_THROW(MSU_eval_op_intern(sum.get(), bad.get(), MEV_CTX_ARG, 0, nullptr), MEVT_error);
    EXPECT_EQ(lastMessage(), "Error: Incompatible arguments in range [_range]");
    // Raising leaves its code pending in MEVV_ERROR, and it is cleared so that it does not outlast
    // this test.
    MEVV_ERROR = 0;
}

}  // namespace
