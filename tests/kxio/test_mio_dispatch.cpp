// The output dispatch: fallbacks for values without a printer, operator
// printers from function environments, print methods of domains, aliases,
// the nesting bound, MIO_call_eval and the debugger suspension.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "out/mio_char.h"
#include "out/mio_dispatch.h"
#include "out/mio_layout.h"
#include "out/mio_out.h"
#include "base/mev_error.h"
#include "base/zel_env.h"
#include "store/mns_ident.h"
#include "store/mpe_procenv.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_constructors.h"
#include "doubles_output.h"
#include "doubles_fixture.h"


namespace {

using kxout::ident;
using kxout::num;
using kxout::str;
using kxout::linear;
using kxout::take;

// Prints x in the linear form at a context with a separator, then frees x.
std::string printed(MMMTheader* x, long context, MMMTheader* separator) {
    const bool pretty = MIOV_PRETTY_PRINT;
    MIOV_PRETTY_PRINT = false;
    // The value is passed by address because the call can replace it, as the listing does. So x is
    // freed only afterwards, through the pointer that may have changed.
    MMMfree(MIO_out_category(&x, context, separator));
    MIOV_PRETTY_PRINT = pretty;
    MMMfree(x);
    // The linear form writes into the text buffer; the sending moves it to the sink that take()
    // reads.
    MIO_send_text_output(MIOV_ot_print);
    return take();
}

using DispatchTest = kxtest::DoublesTest<kxout::setUp, kxout::tearDown>;

TEST_F(DispatchTest, ValuesWithoutPrinterShowTheirCategory) {
    MMMTheader* frame = MTR_new_cat_frame(MMMcopy(ZELV_CAT_NIL), str("f"));
    EXPECT_EQ(linear(frame), "/* 19 */");
    MIO_out(frame, MIOV_ot_result, true, false);
    // The text has 8 characters and is centred in 75 columns: (75 - 8) / 2 gives 33 blanks.
    EXPECT_EQ(take(), "\n" + std::string(33, ' ') + "/* 19 */\n");
    MMMfree(frame);

    // A call whose operator prints nothing of its own.
    MMMTheader* f = kxout::call("f", {num(1), num(2)});
    EXPECT_EQ(linear(f), "/* 26 */");
    // This printer serves calls whose operator has no function environment with a printer. It runs
    // without a function, which the flag below confirms.
    MIOV_printers.out_stand_sys_func = kxout::printCallEntry;
    EXPECT_EQ(linear(f), "f(1, 2)");
    EXPECT_FALSE(kxout::gLastHadFunction);
    MMMfree(f);
}

TEST_F(DispatchTest, OperatorPrintersComeFromTheFunctionEnvironment) {
    kxout::setValue("_plus", kxout::funcEnv(kxout::printPlusEntry, 1000, 1100));
    MMMTheader* sum = kxout::call("_plus", {num(1), num(2), num(3)});
    // printed() frees its argument, so the test passes a new reference and keeps sum for the later
    // calls.
    EXPECT_EQ(printed(MMMcopy(sum), 10, nullptr), "1 + 2 + 3");
    EXPECT_EQ(kxout::gLastContext, 10);
    EXPECT_TRUE(kxout::gLastHadFunction);

    // Statements inside expressions count as operands.
    printed(MMMcopy(sum), MIO_CONTEXT_STMT, nullptr);
    // The statement context is replaced by 0 for an ordinary operator. Only an operator whose
    // environment carries MIO_CONTEXT_STMT, as set next, sees the context unchanged.
    EXPECT_EQ(kxout::gLastContext, 0);
    kxout::setValue("_plus", kxout::funcEnv(kxout::printPlusEntry, MIO_CONTEXT_STMT, 1100));
    printed(MMMcopy(sum), MIO_CONTEXT_STMT, nullptr);
    EXPECT_EQ(kxout::gLastContext, MIO_CONTEXT_STMT);
    MMMfree(sum);
}

TEST_F(DispatchTest, SeparatorAndBracketsOfRationals) {
    // The separator comes first and stays outside the brackets. The same rational needs brackets
    // at context 1200 but none at 1000, and an integer needs none even at 1200.
    EXPECT_EQ(printed(kxout::rat(1, 2), 1200, MIOV_S_PLUS), " + (1/2)");
    EXPECT_EQ(printed(kxout::rat(1, 2), 1000, nullptr), "1/2");
    EXPECT_EQ(printed(num(7), 1200, MIOV_S_EXPRSEQ), ", 7");
}

TEST_F(DispatchTest, DeepNestingRaisesTheOutputRecursionError) {
    MMMTheader* deep = num(0);
    // Each round takes the list so far as the only element of a new one, giving 300000 levels.
    for (int i = 0; i < 300000; ++i) deep = kxout::list({deep});
    kxout::gMessages.clear();
    for (bool pretty : {false, true}) {
        MIOV_PRETTY_PRINT = pretty;
        // The call gets a copy of the pointer, so deep can be used for the second form and freed
        // at the end.
        MMMTheader* x = deep;
        int code = 0;
        try {
            MMMfree(MIO_out_category(&x, MIO_CONTEXT_TOP, nullptr));
        } catch (const MEVT_error& e) {
            code = e.code;
        }
        EXPECT_EQ(code, 1302) << pretty;
        // The depth counter has to be back at zero after the exception. Otherwise later outputs
        // would start with part of the bound used up.
        EXPECT_EQ(MIOV_OUT_DEPTH, 0);
        // What the error handling does after a failed output.
        MIO_error_reset(true);
        MMMfree(NUM_BUFFER);
        NUM_BUFFER = nullptr;
        // Text written before the failure is dropped, or it would appear in front of the next
        // output.
        MIOV_OUTPUT_TEXT.clear();
    }
    // Exactly one message for each of the two forms, although the error passes through very many
    // levels on its way out.
    ASSERT_EQ(kxout::gMessages.size(), 2u);
    EXPECT_EQ(kxout::gMessages[0], "Error: Infinite recursion in output detected");
    MEVV_ERROR = 0;
    MMMfree(deep);
    // An ordinary list still prints after both failures.
    EXPECT_EQ(linear(kxout::list({num(1)})), "[1]");
}

TEST_F(DispatchTest, PrintMethodOfTheDomainPrintsInstead) {
    kxout::gSlots[DOM_LIST]["print"] = kxout::proc("show", 0);
    MMMTheader* answer = str("L \"quoted\"");
    // The method captures answer by reference, so assigning a new value below changes what it
    // returns without registering it again.
    kxout::gFunctions["show"] = [&](MMMTheader*) { return MMMcopy(answer); };
    MMMTheader* l = kxout::list({num(1)});
    // A string returned by the method is written as it is, without quotes around it.
    EXPECT_EQ(linear(l), "L \"quoted\"");

    MMMfree(answer);
    answer = MMMcopy(ZELV_CAT_FAILED);
    // FAILED as an answer means that the method declines, and the list is printed by its normal
    // printer.
    EXPECT_EQ(linear(l), "[1]");

    // A failing method: ???? in the linear form, the error in the pretty form.
    // The linear form swallows the error without printing its message into
    // the output; the pretty form prints it.
    kxout::gFunctions["show"] = [](MMMTheader*) -> MMMTheader* { MEV_set_error(1028, "bad"); };
    const size_t before = kxout::gMessages.size();
    // The hook is compared after the linear output, because messages must be printed again for
    // later errors.
    const MEVT_print_hook hook = MEVV_print_error_hook;
    EXPECT_EQ(linear(l), "????");
    EXPECT_EQ(MEVV_ERROR, 0);
    EXPECT_EQ(kxout::gMessages.size(), before);
    EXPECT_EQ(MEVV_print_error_hook, hook);
    MMMTheader* x = l;
    // With pretty printing on, the same failure throws and leaves one more message. A copy of the
    // pointer is passed so that l remains available for the free.
    EXPECT_THROW(MMMfree(MIO_out_category(&x, MIO_CONTEXT_TOP, nullptr)), MEVT_error);
    EXPECT_EQ(kxout::gMessages.size(), before + 1);
    MEVV_ERROR = 0;
    MMMfree(answer);
    MMMfree(l);
}

TEST_F(DispatchTest, ProceduresUseExpr2textOrTheStatementForm) {
    kxout::gSlots[DOM_PROC]["expr2text"] = kxout::proc("src", 0);
    kxout::gFunctions["src"] = [](MMMTheader*) { return str("x -> x"); };
    MMMTheader* p = kxout::proc("f", 0x88);
    // The slot serves only the conversion to text. The linear print of the same procedure, checked
    // next, does not call it and shows the category.
    MMMTheader* text = MIO_expr2text(p);
    EXPECT_STREQ(MTR_get_string(text), "x -> x");
    MMMfree(text);
    EXPECT_EQ(linear(p), "/* 33 */");

    // Pretty: the statement form, laid out again as linear text.
    MIO_out(p, MIOV_ot_result, true, false);
    EXPECT_EQ(take(), "\n" + std::string(33, ' ') + "/* 33 */\n");
    // The statement mode is needed only while the procedure is laid out and must be off again, or
    // later values would print as statements.
    EXPECT_FALSE(MIOV_PRINT_STMT);
    MMMfree(p);
}

TEST_F(DispatchTest, AliasTableSubstitutesValues) {
    MIOV_ALIAS_TABLE = MTA_new_table();
    MMMTheader* k = num(2);
    MMMTheader* v = str("two");
    MTA_write_table(&MIOV_ALIAS_TABLE, k, 0, v, 0);
    // The table keeps its own hold on key and value, so both can be freed before the lookups.
    MMMfree(k);
    MMMfree(v);
    MMMTheader* l = kxout::list({num(2), num(3)});
    // A filled table alone changes nothing; substitution starts with the MIOV_ALIAS switch.
    EXPECT_EQ(linear(l), "[2, 3]");
    MIOV_ALIAS = true;
    // The substitution reaches elements inside the list. The replacement is printed like any
    // element, so the string appears in quotes.
    EXPECT_EQ(linear(l), "[\"two\", 3]");
    MIOV_ALIAS = false;
    MMMfree(l);
}

TEST_F(DispatchTest, CallEvalRestoresTheEvaluatorState) {
    MMMTheader* f = ident("g");
    MMMTheader* arg = num(3);
    // Runs in the middle of the call: it checks that the depth has been raised and debugging
    // switched off, then disturbs evaluator variables on purpose so that the restoring can be
    // seen.
    kxout::gFunctions["g"] = [](MMMTheader*) {
        EXPECT_EQ(ZELV_REAL_PROC_DEPTH, 1);
        EXPECT_EQ(ZELV_env.getDebugMode(), 0);
        MEVV_ASSIGNED = 1;
        MMMreplace(&MEVV_EVAL_LAST, ZELV_CAT_NIL);
        return num(4);
    };
    MEVV_EVAL_LAST = num(9);
    ZELV_env.setDebugMode(ZEL_DEBUG);
    MMMTheader* r = MIO_call_eval(f, arg);
    EXPECT_EQ(kxout::numValue(r), 4);
    EXPECT_EQ(ZELV_REAL_PROC_DEPTH, 0);
    EXPECT_EQ(MEVV_ASSIGNED, 0);
    // The call replaced the last result by nil, yet the old value 9 is back. The caller therefore
    // has to keep its own reference to it across the evaluation.
    EXPECT_EQ(kxout::numValue(MEVV_EVAL_LAST), 9);
    EXPECT_EQ(ZELV_env.getDebugMode(), ZEL_DEBUG);
    MMMfree(r);

    // A pending recursion error answers at once; too deep raises it.
    MEVV_ERROR = 1010;
    // The function g, which would return 4, has no effect on the result here.
    r = MIO_call_eval(f, arg);
    EXPECT_STREQ(MNS_ident_text(r), "????");
    MMMfree(r);
    MEVV_ERROR = 0;
    // Sets the depth by hand beyond what the evaluator accepts, so no real recursion is needed.
    // For the same reason the test sets it back to 0 itself.
    ZELV_REAL_PROC_DEPTH = 501;
    EXPECT_THROW(MIO_call_eval(f, arg), MEVT_error);
    EXPECT_EQ(kxout::gMessages.back(), "Error: Recursive definition [See ?MAXDEPTH]");
    ZELV_REAL_PROC_DEPTH = 0;
    MEVV_ERROR = 0;

    // An error inside gives ???? and keeps the pending error as it was.
    kxout::gFunctions["g"] = [](MMMTheader*) -> MMMTheader* { MEV_set_error(1028, "x"); };
    MIOV_PRETTY_PRINT = false;
    // The pending code differs from the one raised inside, so the check can tell a preserved error
    // from an overwritten one.
    MEVV_ERROR = 1005;
    r = MIO_call_eval(f, arg);
    EXPECT_STREQ(MNS_ident_text(r), "????");
    EXPECT_EQ(MEVV_ERROR, 1005);
    MEVV_ERROR = 0;
    MMMfree(r);
    MMMfree(f);
    MMMfree(arg);
}

TEST_F(DispatchTest, ChangeGlobalSuspendsTheDebugger) {
    MIOV_DEBUGGER_MODE = 3;
    ZELV_env.setDebugMode(ZEL_DEBUG);
    // Suspensions nest. The first call saves mode 3 and the debug flag; the second must not save
    // again, or the suspended value 99 would replace the saved one.
    MIO_change_global(1);
    MIO_change_global(1);
    EXPECT_EQ(MIOV_DEBUGGER_MODE, 99);
    EXPECT_EQ(ZELV_env.getDebugMode(), 0);
    // Closes only the inner level, so the debugger stays suspended until the second closing call.
    MIO_change_global(0);
    EXPECT_EQ(MIOV_DEBUGGER_MODE, 99);
    MIO_change_global(0);
    EXPECT_EQ(MIOV_DEBUGGER_MODE, 3);
    EXPECT_EQ(ZELV_env.getDebugMode(), ZEL_DEBUG);

    MIO_change_global(1);
    // The argument 2 ends the suspension and brings mode 3 back; the calls after it find nothing
    // open and must leave the mode alone.
    MIO_change_global(2);
    EXPECT_EQ(MIOV_DEBUGGER_MODE, 3);
    MIO_change_global(0);  // nothing open any more
    MIO_change_global(2);
    EXPECT_EQ(MIOV_DEBUGGER_MODE, 3);
}

// A printer that leaves the priority at 0. Without a correction by the dispatch, the box would
// look like something that binds more weakly than any operator.
MMMTheader* zeroPriorityBox(MMMTheader*, long) {
    return MIO_out_make_text(1, 1, 0, 0, "b");
}

TEST_F(DispatchTest, PrettyBoxesWithoutPriorityBecomeAtoms) {
    MIOV_JumpTab[DOM_BOOL] = zeroPriorityBox;
    MMMTheader* t = MMMcopy(ZELV_CAT_BOOL_TRUE);
    MMMTheader* box = MIO_out_category(&t, MIO_CONTEXT_TOP, nullptr);
    EXPECT_EQ(MIO_get_priority(box), 1000000);
    MMMfree(box);
    MMMfree(t);
    MMMTheader* none = nullptr;
    box = MIO_out_category(&none, MIO_CONTEXT_TOP, nullptr);
    long h, w, b, p;
    MIO_get_param(box, &h, &w, &b, &p);
    // A missing value still gives a box in the pretty form, of height 0, so callers can place it
    // without a test for null.
    EXPECT_EQ(h, 0);
    MMMfree(box);
}

TEST_F(DispatchTest, ListingMarksValuesWithTheirPosition) {
    MIOV_PRETTY_PRINT = false;
    MIOV_REALLY_DEBUG = true;
    MIOV_LINES = 3;
    MIOV_KEY = 1;
    MIOV_GLOBAL_DBX = 0;
    MMMTheader* x = num(5);
    MMMfree(MIO_out_category(&x, MIO_CONTEXT_TOP, nullptr));
    ASSERT_TRUE(MTR_is_cat(x, DOM_EXPR));
    EXPECT_STREQ(MNS_ident_text(*MMMgetPtrAdr(x, 0)), "_stmtseq");
    MMMTheader* marker = *MMMgetPtrAdr(x, 1);
    ASSERT_TRUE(MTR_is_cat(marker, DOM_DEBUG));
    EXPECT_EQ(MTR_get_int(*MMMgetPtrAdr(marker, 0)), 3 * 32768 + 3);
    // x now points to a statement sequence: the operator at index 0, the marker at 1 and the
    // original value at 2.
    EXPECT_EQ(kxout::numValue(*MMMgetPtrAdr(x, 2)), 5);
    EXPECT_EQ(MIOV_GLOBAL_DBX, 3u * 32768u + 3u);

    // The same position is marked once.
    MMMTheader* y = num(6);
    MMMfree(MIO_out_category(&y, MIO_CONTEXT_TOP, nullptr));
    EXPECT_TRUE(MTR_is_cat(y, DOM_INT));

    // Items of a collector and values converted to text are borrowed: the
    // listing wraps a reference of the printer's own.
    MMMTheader* z = num(7);
    MIOT_collect c;
    c.add(z);
    // A new line number makes the position differ from the last one marked. With the old number
    // nothing would be wrapped and the check on borrowing would prove nothing.
    MIOV_LINES = 4;
    MMMfree(MIO_out_collect(c.cell()));
    MIOV_LINES = 5;
    MMMfree(MIO_expr2text(z));
    // One reference belongs to z and one to the collector. A higher count would mean that the
    // printer failed to give back its own.
    EXPECT_EQ(z->getRef(), 2);
    EXPECT_TRUE(MTR_is_cat(*MMMgetPtrAdr(c.cell(), 0), DOM_INT));
    MMMfree(z);
    MIOV_REALLY_DEBUG = false;
    MMMfree(x);
    MMMfree(y);
    take();
    MIOV_OUTPUT_TEXT.clear();
}

TEST_F(DispatchTest, ListingPositionsAreFullWordsOrNone) {
    MIOV_PRETTY_PRINT = false;
    MIOV_REALLY_DEBUG = true;
    struct Case {
        long line, key;
        // Zero can serve as the sign for no mark because the lowest bit is set in every real word.
        uint32_t word;  // 0: the value is not marked
    };
    // Lines above 65535 are marked with their full word; a line beyond the
    // 17 bits of the word or the key of a full file table marks nothing.
    const Case cases[] = {
        {70000, 1, 70000u * 32768u + 3u},
        {131071, 16383, 0xffffffffu},
        {131072, 1, 0},
        {5, 16384, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        MIOV_LINES = c.line;
        MIOV_KEY = c.key;
        // Forgets the position of the previous case, so that a missing mark can only come from the
        // range check.
        MIOV_GLOBAL_DBX = 0;
        MMMTheader* x = num(5);
        MMMfree(MIO_out_category(&x, MIO_CONTEXT_TOP, nullptr));
        if (c.word) {
            ASSERT_TRUE(MTR_is_cat(x, DOM_EXPR));
            EXPECT_EQ(static_cast<uint32_t>(MTR_get_int(*MMMgetPtrAdr(*MMMgetPtrAdr(x, 1), 0))), c.word);
        } else {
            EXPECT_TRUE(MTR_is_cat(x, DOM_INT));
        }
        // A refused position leaves the variable at 0, so the next valid one is not mistaken for a
        // repetition.
        EXPECT_EQ(MIOV_GLOBAL_DBX, c.word);
        MMMfree(x);
    }
    MIOV_REALLY_DEBUG = false;
    MIOV_GLOBAL_DBX = 0;
    MIOV_LINES = 0;
    MIOV_KEY = 0;
    // Drops what the cases printed, first from the sink and then from the text buffer.
    take();
    MIOV_OUTPUT_TEXT.clear();
}

}  // namespace
