// Procedure calls: parameters and defaults, args, remember, the nesting
// limit, LEVEL, closures and the option expression.
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <vector>

#include "lang/mev_eval.h"
#include "lang/mev_pref.h"
#include "lang/mev_proc.h"
#include "arith/mca_number.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"

#include "doubles_stmt.h"
#include "doubles_fixture.h"
#include "doubles_proc.h"

namespace {

using kxstmt::gMessages;
using kxstmt::gVisits;
using kxstmt::run;

// Fixture for tests that mostly run source text: run returns the printed result, and errors show
// up as entries in gMessages.
class ProcTest : public kxtest::DoublesTest<kxproc::setUp, kxproc::tearDown> {
protected:
    // Joins the collected messages, one per line, as the explanation of a failed expectation.
    static std::string messages() {
        std::string s;
        for (const std::string& m : gMessages) s += m + "\n";
        return s;
    }
};

TEST_F(ProcTest, ParametersAndDefaults) {
    // The default fills in for an argument that is not given: f(1) computes 1 + 10, while f(1, 2)
    // ignores the 10.
    run("f := proc(a, b = 10) begin a + b end_proc:");
    EXPECT_EQ(run("f(1, 2);"), "3");
    EXPECT_EQ(run("f(1);"), "11");
    run("g := proc(a = 5) begin a end_proc:");
    EXPECT_EQ(run("g();"), "5");
    EXPECT_EQ(run("g(7);"), "7");
    // Locals and a parameter without argument nor default.
    run("h := proc(x) local y; begin y := x; y + 1 end_proc:");
    EXPECT_EQ(run("h(4);"), "5");
    EXPECT_EQ(run("(x -> x + 2)(3);"), "5");
    EXPECT_TRUE(gMessages.empty()) << messages();
}

TEST_F(ProcTest, Args) {
    run("f := proc() begin pack(args(0), args(1), args(2..3), args(3..2), args()) end_proc:");
    // Traced for f(7, 8, 9): args(0) is the count 3, args(1) is 7, args(2..3) gives 8, 9, the
    // empty range 3..2 adds nothing, and args() appends the three arguments again.
    EXPECT_EQ(run("f(7, 8, 9);"), "pack(3, 7, 8, 9, 7, 8, 9)");
    EXPECT_TRUE(gMessages.empty()) << messages();
    run("f();");  // args(1) beyond the arguments
    ASSERT_FALSE(gMessages.empty());
    EXPECT_NE(gMessages.back().find("[args]"), std::string::npos) << messages();
    gMessages.clear();
    run("g := proc() begin args(4) end_proc:");
    // A statement that fails prints as the empty string, so the message has to be checked
    // separately.
    EXPECT_EQ(run("g(1, 2, 3);"), "");
    ASSERT_FALSE(gMessages.empty());
    EXPECT_NE(gMessages.back().find("[args]"), std::string::npos) << messages();
    gMessages.clear();
    run("g := proc() begin args(-1) end_proc:");
    run("g(1);");
    ASSERT_FALSE(gMessages.empty());
    EXPECT_NE(gMessages.back().find("[args]"), std::string::npos) << messages();
    gMessages.clear();
    // Even the count is refused at the top level, where no procedure is being called.
    run("args(0);");
    ASSERT_FALSE(gMessages.empty());
    EXPECT_NE(gMessages.back().find("[args]"), std::string::npos) << messages();
}

TEST_F(ProcTest, RememberAnswersWithoutRunningTheBody) {
    run("f := proc(x) option remember; begin visit(x); x + 1 end_proc:");
    EXPECT_EQ(run("f(1);"), "2");
    EXPECT_EQ(run("f(1);"), "2");
    EXPECT_EQ(run("f(2);"), "3");
    // Another name of the same procedure cell shares the table.
    run("g := f:");
    EXPECT_EQ(run("g(2);"), "3");
    // Four calls with two different arguments run the body twice. The call g(2) is answered by the
    // entry that f(2) stored, so it leaves no visit.
    ASSERT_EQ(gVisits.size(), 2u);
    EXPECT_EQ(gVisits[0], "1");
    EXPECT_EQ(gVisits[1], "2");
}

TEST_F(ProcTest, NestingLimit) {
    // With a limit of 500, g(1) makes 501 calls, for n from 1 to 501, which is the first call and
    // 500 nested below it. That still succeeds; h goes one call deeper, to n = 502, and fails.
    MEVV_MAXDEPTH = 500;
    run("g := proc(n) begin if n < 501 then g(n + 1) else n end_if end_proc:");
    EXPECT_EQ(run("g(1);"), "501");
    EXPECT_TRUE(gMessages.empty()) << messages();
    run("h := proc(n) begin if n < 502 then h(n + 1) else n end_if end_proc:");
    EXPECT_EQ(run("h(1);"), "");
    // The error passes through hundreds of nested calls but may be reported just once.
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_EQ(gMessages[0],
              "Error: Recursive definition [See ?MAXDEPTH];\nduring evaluation of 'h'");
    // The depth counter and the active environment must be unwound on the error path too, or later
    // calls would start from a wrong depth.
    EXPECT_EQ(ZELV_REAL_PROC_DEPTH, 0);
    EXPECT_EQ(MEVV_ACT_ENV, nullptr);
    // MAXDEPTH 1000 runs on the native stack without trouble.
    MEVV_MAXDEPTH = 1000;
    gMessages.clear();
    run("k := proc(n) begin if n < 1001 then k(n + 1) else n end_if end_proc:");
    EXPECT_EQ(run("k(1);"), "1001");
    EXPECT_TRUE(gMessages.empty()) << messages();
}

// A nesting limit the native stack cannot hold ends with the same error
// instead of a crash (run on a thread with a small stack).
TEST_F(ProcTest, NativeStackIsGuarded) {
    // The limit is set far above what a 2 MiB stack can hold, so the depth counter cannot be what
    // stops the endless recursion of k.
    MEVV_MAXDEPTH = 10000000;
    run("k := proc() begin k() end_proc:");
    MNST_ref k(MTR_new_cat_ident("k"));
    MNST_ref call(MTR_new_cat_expr(k.get(), 0));
    // Carries the call into the thread and the code back. The call is borrowed: the reference in
    // this function owns it and lives until after the join.
    struct Job {
        MMMTheader* call;
        int code;
    } job{call.get(), 0};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 2 * 1024 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* p) -> void* {
                      Job* j = static_cast<Job*>(p);
                      // The error is turned into a number inside the thread, because an exception
                      // that leaves a thread function ends the program. A code of 0 would mean
                      // that the evaluation returned normally.
                      j->code = MEV_catch(
                          [&]() {
                              MMMfree(MEV_eval(j->call, 0, 0));
                              return 0;
                          },
                          [](int32_t code) { return static_cast<int>(code); });
                      return nullptr;
                  },
                  &job),
              0);
    // The join comes before job.code is read; until then the thread may still be writing to job,
    // which lives on this stack.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    MEVV_ERROR = 0;
    EXPECT_EQ(job.code, 1010);
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_EQ(gMessages[0],
              "Error: Recursive definition [See ?MAXDEPTH];\nduring evaluation of 'k'");
    EXPECT_EQ(ZELV_REAL_PROC_DEPTH, 0);
    EXPECT_EQ(MEVV_ACT_ENV, nullptr);
}

TEST_F(ProcTest, LevelIsOneInsideAndRestored) {
    // Remembers the level of the caller, which must be back after a normal call and after one that
    // fails inside.
    const int32_t level = MEVV_LEVEL;
    run("f := proc() begin level() end_proc:");
    EXPECT_EQ(run("f();"), "1");
    EXPECT_EQ(MEVV_LEVEL, level);
    // After an error caught inside the procedure, LEVEL is still 1 there,
    // and the caller's comes back afterwards.
    run("bad := proc() begin args(5) end_proc:");
    // trap turns the error of bad into FAIL within p. The level read right after it must be that
    // of p, so unwinding bad may not bring back the level of the outermost caller.
    run("p := proc() begin pack(trap(bad()), level()) end_proc:");
    EXPECT_EQ(run("p();"), "pack(FAIL, 1)");
    EXPECT_EQ(MEVV_LEVEL, level);
    EXPECT_EQ(ZELV_REAL_PROC_DEPTH, 0);
    EXPECT_EQ(MEVV_ACT_ENV, nullptr);
}

TEST_F(ProcTest, ClosureSeesOuterLocalsAfterReturn) {
    // The inner procedure uses the parameter a after mk has returned; option escape keeps the
    // environment with a = 42 usable for it.
    run("mk := proc(a) option escape; begin () -> a end_proc:");
    run("c := mk(42):");
    EXPECT_EQ(run("c();"), "42");
    EXPECT_TRUE(gMessages.empty()) << messages();
}

TEST_F(ProcTest, DeadClosureWarning) {
    const int16_t before = MEVV_pref.warnDeadProcEnv;
    MEVV_pref.warnDeadProcEnv = 1;
    // mk returns a closure without option escape and triggers the warning; mk2 differs by that
    // option and stays silent, hence exactly one message.
    run("mk := proc(a) name mk; begin () -> a end_proc:");
    run("c := mk(42):");
    run("mk2 := proc(a) name mk2; option escape; begin () -> a end_proc:");
    run("c2 := mk2(42):");
    // The setting is put back before the assertions, since a failed ASSERT leaves the function at
    // once and would skip it.
    MEVV_pref.warnDeadProcEnv = before;
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_NE(gMessages[0].find("Found dead closure of procedure 'mk'"), std::string::npos)
        << messages();
}

TEST_F(ProcTest, LocalVariableOutsideItsProcedure) {
    // A local variable cell is meaningful only relative to an active procedure environment, and
    // none is active here.
    MNST_ref v(MTR_new_cat_var(0, 2));
    EXPECT_THROW(MEV_eval(v.get(), 0, 0), MEVT_error);
    ASSERT_FALSE(gMessages.empty());
    EXPECT_NE(gMessages.back().find("[DOM_VAR]"), std::string::npos) << messages();
}

TEST_F(ProcTest, EvalEntry) {
    // The procedure returns its own environment, and option escape lets it outlive the call. At
    // the top level the same function gives NULL.
    run("f := proc(a) option escape; begin _act_proc_env() end_proc:");
    EXPECT_EQ(run("_act_proc_env();"), "NULL");
    run("e := f(5):");
    MNST_ref id(MTR_new_cat_ident("e")), op(MTR_new_cat_ident("_eval_entry"));
    MNST_ref e(MEV_eval(id.get(), 0, 0));
    ASSERT_TRUE(MTR_is_cat(e.get(), DOM_PROC_ENV));
    MMMTheader* env = *MMMgetPtrAdr(e.get(), 0);
    // The slot directly after the variable base word holds the domain of the environment. Its
    // pointer is noted before the call, to check below that evaluating under another domain
    // changes it only for the time of the call.
    const size_t domSlot = static_cast<size_t>(MPE_word(env, MPE_W_VAR_BASE)) + 1;
    MMMTheader* domBefore = *MMMgetPtrAdr(env, domSlot);
    MNST_ref dom(MTR_new_cat_dom(0));
    MSG_sig(dom.get());
    MNST_ref seven(MCA_new_int(7));
    MNST_ref call(MTR_new_cat_expr(op.get(), 3, seven.get(), dom.get(), e.get()));
    MNST_ref r(MEV_eval_eval_entry(call.get(), 0, 0, nullptr));
    EXPECT_EQ(kxstmt::show(r.get()), "7");
    EXPECT_EQ(*MMMgetPtrAdr(env, domSlot), domBefore);
    EXPECT_EQ(MEVV_ACT_ENV, nullptr);
    // Wrong count and wrong kinds.
    MNST_ref two(MTR_new_cat_expr(op.get(), 2, seven.get(), dom.get()));
    EXPECT_THROW(MEV_eval_eval_entry(two.get(), 0, 0, nullptr), MEVT_error);
    MNST_ref kinds(MTR_new_cat_expr(op.get(), 3, seven.get(), seven.get(), e.get()));
    EXPECT_THROW(MEV_eval_eval_entry(kinds.get(), 0, 0, nullptr), MEVT_error);
    ASSERT_EQ(gMessages.size(), 2u);
    EXPECT_NE(gMessages[0].find("[_eval_entry]"), std::string::npos) << messages();
    EXPECT_NE(gMessages[1].find("[_eval_entry]"), std::string::npos) << messages();
}

TEST_F(ProcTest, NoExposeBodyIsAStatementSequence) {
    run("f := proc(x) option noExpose; begin x + 1 end_proc:");
    EXPECT_EQ(run("f(1);"), "2");
    MNST_ref id(MTR_new_cat_ident("f"));
    MNST_ref f(MEV_eval(id.get(), 0, 0));
    ASSERT_TRUE(MTR_is_cat(f.get(), DOM_PROC));
    // Both bits of the mask must be set, so the masked value is compared with the mask itself and
    // not just with zero.
    EXPECT_EQ(MTR_cat_flags(f.get()) & 0x210, 0x210);
    // The single statement x + 1 is still wrapped in a sequence, and the parameter appears as a
    // variable cell, not under its name x.
    EXPECT_EQ(kxstmt::show(*MMMgetPtrAdr(f.get(), 3)), "_stmtseq(_plus(<cat 28>, 1))");
    EXPECT_TRUE(gMessages.empty()) << messages();
    // A body that is no statement sequence is refused at the call.
    MNST_ref g(MMMcopy(f.get()));
    // g starts as another reference to the procedure f, so it is detached before its body is
    // replaced.
    MMMchange(g.addr());
    MMMreplace(MMMgetPtrAdr(g.get(), 3), ZELV_CAT_NIL);
    MNST_ref call(MTR_new_cat_expr(id.get(), 0));
    EXPECT_THROW(MEV_eval_interpreter(call.get(), 0, 0, g.get()), MEVT_error);
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_NE(gMessages[0].find("[function evaluation]"), std::string::npos) << messages();
}

TEST_F(ProcTest, TypeChecks) {
    const int16_t before = MEVV_pref.typeCheck;
    // Defined before the setting changes: the same f accepts one argument with checks off and is
    // rejected with checks on, so the setting is consulted at the call.
    run("f := proc(a : DOM_INT, b : DOM_INT) begin a end_proc:");
    run("r := proc(a) : DOM_INT begin a end_proc:");
    MEVV_pref.typeCheck = 0;
    EXPECT_EQ(run("f(1);"), "1");
    MEVV_pref.typeCheck = 1;
    EXPECT_EQ(run("f(1, 2);"), "1");
    EXPECT_TRUE(gMessages.empty()) << messages();
    // Three failures in a row, each with its own message: b is not given, b is the symbol x
    // instead of an integer, and r returns the symbol x.
    run("f(1);");
    run("f(1, x);");
    run("r(x);");
    EXPECT_EQ(run("r(3);"), "3");
    MEVV_pref.typeCheck = before;
    ASSERT_EQ(gMessages.size(), 3u) << messages();
    // (The texts of the values come from the printer, absent here.)
    EXPECT_EQ(gMessages[0].rfind("Error: Missing 2. argument (type '", 0), 0u) << messages();
    EXPECT_EQ(gMessages[1].rfind("Error: Wrong type of 2. argument (type '", 0), 0u) << messages();
    EXPECT_NE(gMessages[1].find("' expected,\n       got argument '"), std::string::npos)
        << messages();
    EXPECT_EQ(gMessages[2].rfind("Error: Wrong type of return value (type '", 0), 0u)
        << messages();
    EXPECT_NE(gMessages[2].find("' expected,\n       value is '"), std::string::npos)
        << messages();
    EXPECT_EQ(ZELV_REAL_PROC_DEPTH, 0);
}

TEST_F(ProcTest, OptionsAsValue) {
    // A flag without an option to name gives NIL, one option gives its bare name, and several give
    // a sequence whose order does not depend on how the flags were combined.
    MNST_ref none(MEV_options2expr(0x8));
    EXPECT_EQ(kxstmt::show(none.get()), "NIL");
    MNST_ref one(MEV_options2expr(0x40));
    EXPECT_EQ(kxstmt::show(one.get()), "remember");
    MNST_ref many(MEV_options2expr(0x40 | 0x100 | 0x20));
    EXPECT_EQ(kxstmt::show(many.get()), "_exprseq(escape, hold, remember)");
}

TEST_F(ProcTest, UnknownOptionIsRejected) {
    // The parser reports it; the definition itself refuses it as well.
    MNST_ref op(MTR_new_cat_ident("_procdef")), foo(MTR_new_cat_ident("foo"));
    // The definition is built as a call with the unknown option in the third operand and passed
    // straight to the evaluator, so the parser has no chance to reject it first.
    MNST_ref call(MTR_new_cat_expr(op.get(), 6, ZELV_CAT_NIL, ZELV_CAT_NIL, foo.get(),
                                   ZELV_CAT_NIL, ZELV_CAT_NIL, ZELV_CAT_NIL));
    EXPECT_THROW(MEV_eval_procdef(call.get(), 0, 0, nullptr), MEVT_error);
    EXPECT_NE(gMessages.back().find("[_procdef]"), std::string::npos) << messages();
}

}  // namespace
