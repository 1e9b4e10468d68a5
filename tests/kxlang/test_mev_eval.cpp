// The evaluator core: dispatch, identifiers and LEVEL, calls of unknown
// functions, built-ins and operator expressions, argument evaluation,
// statements and their catch point, entry tables and native calls.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mfr_frame.h"
#include "lang/mhi_history.h"
#include "lang/mid_ident.h"
#include "base/zel_env.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_constructors.h"
#include "test_kernel.h"
#include "doubles_eval.h"
#include "kernel_error.h"

namespace {

using namespace kxeval;

// Brackets every test with the setUp() and tearDown() of kxeval. Within one test the MEVV_ globals
// persist from step to step, which is why the tests put MEVV_ERROR back to 0 before a step that
// must be checked again.
class EvalTest : public ::testing::Test {
protected:
    void SetUp() override {
        setUp();
        // Set after setUp(), so whatever value setUp() leaves in the counter is overridden.
        MEVV_internal_error_cnt = 10;
    }
    void TearDown() override { tearDown(); }
};

using kxtest::errorOf;

// The text of the evaluation of x (taken over) at context 0.
std::string evalText(MMMTheader* x, int32_t context = MEV_CTX_STMT, int32_t flags = 0) {
    // Both references are owned here, so the argument and the result are released on return and
    // callers can pass freshly built trees without keeping them.
    MNST_ref v(x);
    MNST_ref r(MEV_eval(v, context, flags));
    return show(r);
}

// ----- built-ins of the tests -------------------------------------------------
// Returns its call as it received it.
MMMTheader* echo(MMMTheader* call, int32_t, int32_t, MMMTheader*) { return MMMcopy(call); }

// Shared by counted(), which adds 1, and countedTwice(), which adds 2. It is not part of the
// fixture, so a test must zero it before it counts.
int gCounted = 0;
// Counts its calls and returns 1.
MMMTheader* counted(MMMTheader*, int32_t, int32_t, MMMTheader*) {
    ++gCounted;
    return num(1);
}

// Leaves a value of an assignment and no result.
MMMTheader* assigner(MMMTheader*, int32_t, int32_t, MMMTheader*) {
    // The old value is released first, because the plain assignment that follows would overwrite
    // the pointer and lose its reference. The new cell from num() is stored without a copy, so its
    // one reference passes to the global.
    MMMreplace(&MEVV_EVAL_LAST, nullptr);
    MEVV_EVAL_LAST = num(7);
    // Marks the value in MEVV_EVAL_LAST as one left by an assignment. The null result alone would
    // read as "no value", as it does for the debug cell in the statement test.
    MEVV_ASSIGNED = 1;
    return nullptr;
}

// Raises "Wrong number of arguments" with its name.
MMMTheader* failing(MMMTheader*, int32_t, int32_t, MMMTheader*) { MEV_set_error(1004, "boom"); }

// The "operator" entry: "applied" and the text of the whole call.
MMMTheader* applied(MMMTheader* call, int32_t, int32_t, MMMTheader*) {
    // Son 1 of the call is the complete operator expression, operator and operands together, so
    // its text shows what the evaluator handed to the entry.
    return str(("applied " + show(*MMMgetPtrAdr(call, 1))).c_str());
}

// ---------------------------------------------------------------------------
TEST_F(EvalTest, SelfEvaluatingValuesComeBackAsTheSameCell) {
    // The shared constants are copied because v releases one reference at the end of each round.
    for (MMMTheader* x : {str("a"), num(3), MMMcopy(ZELV_CAT_NIL), MMMcopy(ZELV_CAT_FAILED)}) {
        MNST_ref v(x);
        const int32_t before = v->getRef();
        MNST_ref r(MEV_eval(v, MEV_CTX_STMT, 0));
        EXPECT_EQ(r.get(), v.get());
        // The result is one more reference to the same cell: a count of 1 before the call must be
        // 2 after it, and a duplicate of the cell would leave it at 1.
        EXPECT_EQ(v->getRef(), before + 1);
    }
}

TEST_F(EvalTest, SelfEvaluatingValuesAreCheckedAgainstTheirContext) {
    MNST_ref s(str("a"));
    // Context 15 selects the table row whose errors carry the name _plus, and a string is not
    // legal in that row.
    EXPECT_EQ(errorOf([&] { MMMfree(MEV_eval(s, 15, 0)); }), 1001);
    EXPECT_EQ(lastMessage(), "Error: Illegal operand [_plus]");

    // A pending error switches the check off; an exec is never checked.
    MEVV_ERROR = 1005;
    // The same string in the same context now passes, so the difference comes from MEVV_ERROR
    // alone. It must be cleared afterwards, or the checks further down would pass for the wrong
    // reason.
    EXPECT_EQ(errorOf([&] { MMMfree(MEV_eval(s, 15, 0)); }), 0);
    MEVV_ERROR = 0;
    MNST_ref exec(builtin("f", echo));
    EXPECT_EQ(errorOf([&] { MMMfree(MEV_eval(exec, 15, 0)); }), 0);
    // Contexts outside the table are not checked.
    EXPECT_EQ(errorOf([&] { MMMfree(MEV_eval(s, MEV_CTX_BOOL, 0)); }), 0);
}

TEST_F(EvalTest, UnknownCategoriesRaiseAnInternalErrorOrStayAsTheyAre) {
    // A cell of a category the evaluator has no case for ends in the internal error 1103, whereas
    // the ext2 cell below comes back as the same cell.
    MNST_ref odd(MTR_new_cat_cell(5, 0));
    MSG_sig(odd);
    EXPECT_EQ(errorOf([&] { MMMfree(MEV_eval(odd, MEV_CTX_STMT, 0)); }), 1103);
    MNST_ref ext(MTR_new_cat_ext2(num(1)));
    MNST_ref r(MEV_eval(ext, MEV_CTX_STMT, 0));
    EXPECT_EQ(r.get(), ext.get());
}

TEST_F(EvalTest, LevelBoundsTheSubstitutionOfIdentifiers) {
    // Builds the chain x -> y -> 1, which needs two substitutions to reach the number.
    MNST_ref y(ident("y")), one(num(1));
    assign("x", y);
    assign("y", one);
    struct Case {
        int32_t level;
        const char* expected;
    };
    // LEVEL 1 replaces x by y and stops there. LEVEL 2 also replaces y by 1. At LEVEL 100 the
    // result is the same, since a number evaluates to itself and ends the chain early.
    for (const Case& c : {Case{1, "y"}, Case{2, "1"}, Case{100, "1"}}) {
        MEVV_LEVEL = c.level;
        EXPECT_EQ(evalText(ident("x")), c.expected) << "LEVEL " << c.level;
    }
    MEVV_LEVEL = 100;
    EXPECT_EQ(evalText(ident("z")), "z");
    // Under the normalise flag an identifier is not replaced at all, even though x has a value and
    // LEVEL is 100.
    EXPECT_EQ(evalText(ident("x"), MEV_CTX_STMT, MEV_FLAG_NORMALISE), "x");
}

TEST_F(EvalTest, ASelfReferencingValueIsARecursiveDefinition) {
    // With x bound to f(x), each substitution brings up another x one level deeper, so the
    // evaluation can end just through a limit.
    MNST_ref fx(call("f", {ident("x")}));
    assign("x", fx);
    EXPECT_EQ(errorOf([] { evalText(ident("x")); }), 1010);
    EXPECT_EQ(lastMessage(), "Error: Recursive definition [See ?MAXLEVEL]");
    MEVV_ACT_DEPTH = 0;  // as the catch point's error handling does
    MEVV_ERROR = 0;

    // Without MAXLEVEL, LEVEL ends the substitution silently.
    MEVV_MAXLEVEL = MEV_MAXLEVEL_OFF;
    // Five substitutions are allowed, each adding one f around the remaining x, which gives five
    // nested calls with the last x left unevaluated.
    MEVV_LEVEL = 5;
    EXPECT_EQ(evalText(ident("x")), "f(f(f(f(f(x)))))");
    // A normal return brings the depth back to 0 by itself; after the error above the test had to
    // reset it.
    EXPECT_EQ(MEVV_ACT_DEPTH, 0);
}

TEST_F(EvalTest, DeepTreesEndInAnErrorInsteadOfACrash) {
    MMMTheader* x = ident("x");
    MMMTheader* f = ident("f");
    // Each round passes the previous tree on as the argument of a new call, so x ends up owning
    // 300000 nested levels. The operator f is reused in every round and its own reference is freed
    // once after the loop.
    for (int i = 0; i < 300000; ++i) x = expr(f, {x});
    MMMfree(f);
    EXPECT_EQ(errorOf([&] { evalText(x); }), 1010);
}

TEST_F(EvalTest, CallsOfUnknownFunctionsFlattenTheirArguments) {
    MNST_ref two(num(2));
    assign("a", two);
    struct Case {
        MMMTheader* call;
        const char* expected;
    };
    // With a bound to 2, the rows show that sequences are spliced, that NULL and a debug cell
    // (which evaluates to no value) drop out, and that an empty sequence stays as an operand. PI
    // and a number in operator position swallow their operands.
    const Case cases[] = {
        {call("f", {ident("b"), seq({ident("c"), ident("d")})}), "f(b, c, d)"},
        {call("f", {MMMcopy(ZELV_CAT_NULL)}), "f()"},
        {call("f", {ident("a"), MTR_new_cat_debug(3)}), "f(2)"},
        {call("f", {seq({})}), "f(_exprseq())"},
        {call("PI", {ident("a")}), "PI"},
        {expr(two, {ident("x")}), "2"},
        {call("_plus", {ident("f"), ident("g")}), "_plus(f, g)"},
    };
    for (const Case& c : cases) EXPECT_EQ(evalText(c.call), c.expected);
    // An operator expression without an "operator" entry stays a call.
    MNST_ref sum(call("_plus", {ident("f"), ident("g")}));
    // The operator is itself a call, so its text stays in front while the operand a is still
    // evaluated to 2.
    EXPECT_EQ(evalText(expr(sum, {ident("a")})), "_plus(f, g)(2)");
    // Normalise-only replaces no identifier but still flattens.
    EXPECT_EQ(evalText(call("f", {ident("a"), seq({ident("b")}), MMMcopy(ZELV_CAT_NULL)}),
                       MEV_CTX_STMT, MEV_FLAG_NORMALISE),
              "f(a, b)");
    // Arguments taken as they stand.
    EXPECT_EQ(evalText(call("f", {ident("a")}), MEV_CTX_STMT, MEV_FLAG_AS_IS), "f(a)");
}

TEST_F(EvalTest, ABuiltinAlwaysSeesItsOwnName) {
    defineBuiltin("sin", echo);
    MNST_ref sinId(ident("sin"));
    // Takes the function value of sin, so that g below is bound to the very same exec under
    // another name.
    MNST_ref exec(MID_read_ident_val(sinId));
    assign("g", exec);
    // echo returns the call it received, so the text shows which operator the evaluator put there:
    // sin, although the caller wrote g.
    EXPECT_EQ(evalText(call("g", {num(1)})), "sin(1)");
    EXPECT_EQ(evalText(call("sin", {num(1)})), "sin(1)");

    // Through a function environment.
    MNST_ref fenv(MTR_new_cat_func_env());
    *MMMgetPtrAdr(fenv, 0) = MMMcopy(exec);
    *MMMgetPtrAdr(fenv, 1) = MMMcopy(ZELV_CAT_NIL);
    *MMMgetPtrAdr(fenv, 2) = MMMcopy(ZELV_CAT_NIL);
    // The signature is set once the three sons are in place, before the cell is bound to h.
    MSG_sig(fenv);
    assign("h", fenv);
    EXPECT_EQ(evalText(call("h", {num(2)})), "sin(2)");
}

TEST_F(EvalTest, AnOperatorEntryAppliesOperatorExpressions) {
    defineBuiltin("_plus", echo);
    MNST_ref plusId(ident("_plus"));
    MNST_ref exec(MID_read_ident_val(plusId));
    MNST_ref fenv(MTR_new_cat_func_env());
    *MMMgetPtrAdr(fenv, 0) = MMMcopy(exec);
    *MMMgetPtrAdr(fenv, 1) = MMMcopy(ZELV_CAT_NIL);
    *MMMgetPtrAdr(fenv, 2) = MMMcopy(ZELV_CAT_NIL);
    MSG_sig(fenv);
    MNST_ref entry(builtin("applied", applied));
    // The environment is passed by address because an insertion into a shared cell replaces it by
    // a copy, as the last test of function environments shows. The entry has to be in before the
    // assignment to _plus below.
    MEV_func_env_insert(fenv.addr(), MEVV_EVAL_EXPR_FUNCTION_NAME, entry, 0);
    assign("_plus", fenv);

    MNST_ref sum(call("_plus", {ident("f"), ident("g")}));
    // The operator _plus(f, g) evaluates to a call of _plus, whose function environment carries
    // the entry, so the entry receives the expression instead of the evaluator leaving it as a
    // call.
    EXPECT_EQ(evalText(expr(sum, {ident("x")})), "\"applied _plus(f, g)(x)\"");
}

TEST_F(EvalTest, ArgumentEvaluationOptions) {
    int32_t first = 0;
    // Stop at FAIL.
    MNST_ref withFail(call("f", {ident("a"), MMMcopy(ZELV_CAT_FAILED)}));
    // The option gives up on the call and returns null. Without it, as in the next step, FAIL is
    // an ordinary argument and stays in the list.
    EXPECT_EQ(MEV_eval_args(withFail, MEV_OPT_STOP_FAIL, 22, 2, 0, &first), nullptr);
    // The value -1 means that no domain element was found; a position counts from 1, the operator
    // being son 0.
    EXPECT_EQ(first, -1);
    MNST_ref kept(MEV_eval_args(withFail, 0, 22, 2, 0, &first));
    EXPECT_EQ(show(kept), "f(a, FAIL)");

    // A domain element: its position, and no legal check.
    MNST_ref elem(MTR_new_cat_ext(1));
    *MMMgetPtrAdr(elem, 0) = MMMcopy(ZELV_CAT_NIL);
    MSG_sig(elem);
    MNST_ref withElem(call("f", {str("s"), MMMcopy(elem)}));
    // Row 15 refuses a string, yet "s" passes here because the domain element at position 2
    // switches the check off for the whole list.
    MNST_ref r1(MEV_eval_args(withElem, 0, 15, 2, 0, &first));
    EXPECT_EQ(first, 2);

    // NULL arguments: removed, kept first under flatten 8, kept alone.
    MNST_ref nulls(call("f", {MMMcopy(ZELV_CAT_NULL), MMMcopy(ZELV_CAT_NULL)}));
    MNST_ref r2(MEV_eval_args(nulls, 0, 22, 2, 0, &first));
    EXPECT_EQ(show(r2), "f()");
    // Under mode 8 one of the two NULL arguments survives, in first place, while mode 2 above
    // removed both.
    MNST_ref r3(MEV_eval_args(nulls, 0, 22, 8, 0, &first));
    EXPECT_EQ(show(r3), "f(NULL)");
    MNST_ref sole(call("f", {MMMcopy(ZELV_CAT_NULL)}));
    MNST_ref r4(MEV_eval_args(sole, MEV_OPT_KEEP_SOLE_NULL, 22, 2, 0, &first));
    EXPECT_EQ(show(r4), "f(NULL)");

    // Unchanged arguments give the call itself.
    MNST_ref plain(call("f", {num(1), str("s")}));
    MNST_ref r5(MEV_eval_args(plain, 0, 22, 2, 0, &first));
    // No new call is built when evaluation changes nothing, so a caller must not modify the result
    // without first making it its own.
    EXPECT_EQ(r5.get(), plain.get());
}

TEST_F(EvalTest, IllegalArgumentsAreReportedAfterAllAreEvaluated) {
    defineBuiltin("count", counted);
    gCounted = 0;
    // The illegal string comes first on purpose: a check made argument by argument would raise the
    // error before either count() had run, and gCounted would stay 0.
    MNST_ref c(call("f", {str("s"), call("count", {}), call("count", {})}));
    int32_t first = 0;
    EXPECT_EQ(errorOf([&] { MMMfree(MEV_eval_args(c, 0, 15, 2, 0, &first)); }), 1001);
    EXPECT_EQ(gCounted, 2);
    EXPECT_EQ(lastMessage(), "Error: Illegal operand [_plus]");
    MEVV_ERROR = 0;
    // The same call passes in row 22, where the string is legal, so the error above came from the
    // row and not from the call.
    MNST_ref ok(MEV_eval_args(c, 0, 22, 2, 0, &first));
    EXPECT_EQ(show(ok), "f(\"s\", 1, 1)");

    // A complex number is refused by _less, a float is not.
    MNST_ref z(MTR_new_cat_cell(DOM_COMPLEX, 0));
    MSG_sig(z);
    MNST_ref withZ(expr(ident("_less"), {MMMcopy(z)}));
    // The check works inside an argument list and, a few lines down, on a single value given to
    // MEV_eval(); both use row 5.
    EXPECT_EQ(errorOf([&] { MMMfree(MEV_eval_args(withZ, 0, 5, 2, 0, &first)); }), 1001);
    EXPECT_EQ(lastMessage(), "Error: Illegal operand [_less]");
    MEVV_ERROR = 0;
    EXPECT_EQ(errorOf([&] { MMMfree(MEV_eval(z, 5, 0)); }), 1001);
    MEVV_ERROR = 0;
    MNST_ref x(MTR_new_cat_cell(DOM_FLOAT, 0));
    MSG_sig(x);
    EXPECT_EQ(errorOf([&] { MMMfree(MEV_eval(x, 5, 0)); }), 0);
}

TEST_F(EvalTest, IndexArgumentsFromTheSecondOn) {
    MNST_ref two(num(2));
    assign("i", two);
    MNST_ref c(call("_index", {ident("i"), ident("i"), MMMcopy(ZELV_CAT_NULL),
                               seq({ident("i"), num(3)})}));
    // The first operand, the indexed object, stays the identifier i. From the second on, i becomes
    // 2, NULL is dropped and the sequence is spliced into 2 and 3.
    MNST_ref r(MEV_eval_args_index(c, 0, 2, 0));
    EXPECT_EQ(show(r), "_index(i, 2, 2, 3)");
}

TEST_F(EvalTest, StatementsAndTheRingOfResults) {
    MNST_ref mark(MTR_new_cat_debug(5));
    EXPECT_EQ(MEV_eval(mark, MEV_CTX_STMT, 0), nullptr);
    // A statement without a value gives null from MEV_eval(), but MEV_execute() turns that into
    // the NULL object, so its caller gets a cell.
    MNST_ref r0(MEV_execute(mark));
    EXPECT_EQ(r0.get(), ZELV_CAT_NULL);

    defineBuiltin("assigner", assigner);
    MNST_ref st(call("assigner", {}));
    // assigner() itself returns null, so the 7 must come from MEVV_EVAL_LAST; MEV_eval_any() below
    // finds it in the same way.
    MNST_ref r1(MEV_execute(st));
    EXPECT_EQ(show(r1), "7");
    MNST_ref r2(MEV_eval_any(st, MEV_CTX_STMT, 0));
    EXPECT_EQ(show(r2), "7");

    // Inside an activation the results go round the ring of three.
    MNST_ref env(MMMcalloc(MMM_PROC_ENV, 20, 7));
    // Sons 3 to 5 are the ring and must hold cells before the first statement result is stored.
    for (size_t i = 3; i < 6; ++i) *MMMgetPtrAdr(env, i) = MMMcopy(ZELV_CAT_NULL);
    // The global borrows the pointer that env owns. It is set back to null below, before env goes
    // out of scope.
    MEVV_ACT_ENV = env;
    for (int32_t v = 1; v <= 4; ++v) {
        MNST_ref n(num(v));
        MMMfree(MEV_execute(n));
    }
    MEVV_ACT_ENV = nullptr;
    // The values 1, 2 and 3 fill sons 3, 4 and 5, and the value 4 wraps round to son 3, where it
    // displaces the 1.
    EXPECT_EQ(show(*MMMgetPtrAdr(env, 3)), "4");
    EXPECT_EQ(show(*MMMgetPtrAdr(env, 4)), "2");
    EXPECT_EQ(show(*MMMgetPtrAdr(env, 5)), "3");
}

MMMTheader* filtered(MMMTheader*, int32_t, int32_t, MMMTheader*) { return str("filtered"); }

// Read by quitting() at the time it runs, so a test picks the status by setting this before the
// statement.
int16_t gStatus = ZEL_STATUS_CONTINUE;
MMMTheader* quitting(MMMTheader*, int32_t, int32_t, MMMTheader*) {
    ZELT_status s;
    s.status = gStatus;
    ZELV_env.setStatus(s);
    return num(2);
}

TEST_F(EvalTest, TheTopLevelCatchPoint) {
    kxtest::add("MHI");
    // The newest entry of the history as "input -> result".
    const auto newest = []() -> std::string {
        MNST_ref entry(MHI_get_history(MHI_get_history_index()));
        // An absent entry or one that is not an input and result pair gives a text that no
        // expected value matches, instead of reading sons that are not there.
        if (!entry || MMMcounter(entry) != 2) return "<none>";
        return show(*MMMgetPtrAdr(entry, 0)) + " -> " + show(*MMMgetPtrAdr(entry, 1));
    };
    defineBuiltin("fails", failing);
    MNST_ref bad(call("fails", {}));
    // The error does not leave MEV_main_eval(): it is reported as a message and the result is
    // null. The history index stays 0, so a failed statement is not recorded.
    EXPECT_EQ(MEV_main_eval(bad, true, true, true), nullptr);
    EXPECT_EQ(lastMessage(), "Error: Wrong number of arguments [boom]");
    EXPECT_EQ(MHI_get_history_index(), 0);
    EXPECT_EQ(bad->getRef(), 1);  // the statement was released
    MEVV_ERROR = 0;

    // A quit during the statement survives it; any other status does not.
    defineBuiltin("quit", quitting);
    MNST_ref q(call("quit", {}));
    gStatus = ZEL_STATUS_QUIT;
    MNST_ref r(MEV_main_eval(q, true, true, true));
    EXPECT_EQ(show(r), "2");
    EXPECT_TRUE(ZELV_env.getStatusQuit());
    EXPECT_EQ(MHI_get_history_index(), 1);
    EXPECT_EQ(newest(), "quit() -> 2");
    MNST_ref last(MHI_get_last(1));
    // The history holds the same cell that was returned, not a copy of it.
    EXPECT_EQ(last.get(), r.get());
    gStatus = ZEL_STATUS_BREAK;
    // The break that quitting() sets replaces the earlier quit, and the catch point then turns it
    // back into continue.
    MMMfree(MEV_main_eval(q, true, true, true));
    EXPECT_TRUE(ZELV_env.getStatusContinue());
    MNST_ref two(num(2));

    // The input filter replaces the statement before it runs.
    MNST_ref filter(builtin("filter", filtered));
    MMMreplace(&MEVV_pref.filterInput, filter);
    // The statement is the number 2, so the string in the result can come just from the filter.
    MNST_ref r2(MEV_main_eval(two, false, true, false));
    MMMreplace(&MEVV_pref.filterInput, nullptr);
    EXPECT_EQ(show(r2), "\"filtered\"");
}

TEST_F(EvalTest, FunctionEnvironmentEntries) {
    MNST_ref fenv(MTR_new_cat_func_env());
    for (size_t i = 0; i < 3; ++i) *MMMgetPtrAdr(fenv, i) = MMMcopy(ZELV_CAT_NIL);
    MSG_sig(fenv);
    MNST_ref key(str("type")), value(str("sin"));
    EXPECT_EQ(MEV_func_env_in(fenv, key), nullptr);

    // A second reference to the same cell makes it shared, which forces the insertion to copy it:
    // the new entry appears in shared and the original stays without it.
    MNST_ref shared(MMMcopy(fenv));
    MEV_func_env_insert(shared.addr(), key, value, 0);
    EXPECT_NE(shared.get(), fenv.get());  // copied on write
    EXPECT_EQ(MEV_func_env_in(fenv, key), nullptr);
    EXPECT_EQ(show(MEV_func_env_in(shared, key)), "\"sin\"");
}

// traperror(x) of the tests: 0, or the code of the error x raised.
MMMTheader* trap(MMMTheader* c, int32_t, int32_t, MMMTheader*) {
    const int32_t code = errorOf([&] { MMMfree(MEV_eval(*MMMgetPtrAdr(c, 1), 22, 0)); });
    MEVV_ERROR = 0;
    return num(code);
}

MMMTheader* countedTwice(MMMTheader*, int32_t, int32_t, MMMTheader*) {
    // Adds 2 so that the sum in the test tells the entries apart: 1 + 2 = 3 when both ran once,
    // but 1 or 2 when one was left out.
    gCounted += 2;
    return num(0);
}

TEST_F(EvalTest, NativeCallsAndTheCallBack) {
    // The name goes through the parser module; internal failure before it
    // has started.
    EXPECT_EQ(errorOf([] { MNST_ref r(MFcall("f", 1, num(1))); }), 1103);
    MEVV_ERROR = 0;
    kxtest::add("MPA");
    MNST_ref r(MFcall("f", 2, num(1), str("s")));
    // No function f is defined, so the call comes back as it was built from the name, the argument
    // count and the arguments.
    EXPECT_EQ(show(r), "f(1, \"s\")");

    defineBuiltin("traperror", trap);
    defineBuiltin("one", counted);
    defineBuiltin("two", countedTwice);
    // A statement list has no operator, so its first statement is son 0.
    MNST_ref list(MTR_new_cat_stat_list(2));
    *MMMgetPtrAdr(list, 0) = ident("one");
    *MMMgetPtrAdr(list, 1) = ident("two");
    MSG_sig(list);
    MMMreplace(&MEVV_pref.callBack, list);
    gCounted = 0;
    // An arbitrary value that the callback must leave behind unchanged, although it evaluates two
    // calls in between.
    MEVV_interrupt = 1234;
    MEV_callback();
    MMMreplace(&MEVV_pref.callBack, nullptr);
    EXPECT_EQ(gCounted, 3);
    EXPECT_EQ(MEVV_interrupt, 1234u);
}

}  // namespace
