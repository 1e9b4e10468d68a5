// Output types and formats: the default tables, printing a value in each
// format with and without a client, the Output, Alias and PostOutput
// hooks, formatted messages, client contexts and result printing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/mcl_bytestream.h"
#include "out/mio_char.h"
#include "io/mfo_file.h"
#include "out/mio_dispatch.h"
#include "out/mio_layout.h"
#include "out/mio_out.h"
#include "base/mev_error.h"
#include "base/zel_env.h"
#include "store/mns_ident.h"
#include "store/mpe_procenv.h"
#include "store/mta_table.h"
#include "store/mtr_code.h"
#include "store/mtr_constructors.h"
#include "doubles_output.h"
#include "text_stream.h"
#include "doubles_fixture.h"


namespace {

using kxout::ident;
using kxout::num;
using kxout::str;
using kxout::take;

std::string activeFormat(MMMTheader* type) {
    MMMTheader* f = MIO_active_format(type);
    std::string s = f ? MSR_get_string(f) : "<none>";
    MMMfree(f);
    return s;
}

// Has the shape of a jump table entry, so tests put it into MIOV_JumpTab[DOM_NIL] to make printing
// NIL fail. It returns no value because MEV_set_error leaves by an exception, the MEVT_error that
// OutputPutsItsStateBackAfterAnError expects.
MMMTheader* raiseError(MMMTheader*, long) { MEV_set_error(1028, "boom"); }

// Prints value on type and frees it.
void out(MMMTheader* value, MMMTheader* type, bool newline = true, bool left = false) {
    MIO_out(value, type, newline, left);
    // MIO_out does not take the value over, so a temporary built in the call to out has to be
    // released here. Tests that print a value they still need call MIO_out directly.
    MMMfree(value);
}

// The tests change module globals such as MIOV_PRETTY_PRINT, the formats and the kxout recorders
// and often leave them changed, so they rely on the setUp and tearDown given to the base class to
// start from the defaults.
class MioOutTest : public kxtest::DoublesTest<kxout::setUp, kxout::tearDown> {
protected:

    // The order must match the names array in DefaultTablesAndFormats, which is compared with it
    // by index. The vector is built anew on each call and so holds the current values of the
    // globals.
    std::vector<MMMTheader*> types() const {
        return {MIOV_ot_result, MIOV_ot_warning, MIOV_ot_print,    MIOV_ot_error,
                MIOV_ot_debug,  MIOV_ot_dbg_err, MIOV_ot_dbg_pretty, MIOV_ot_other,
                MIOV_ot_SYSERROR, MIOV_ot_PROTOCOL};
    }
};

TEST_F(MioOutTest, DefaultTablesAndFormats) {
    // Paired by position with types(): index 3 is MIOV_ot_error with "_err". The last two names
    // differ from "_err" and "_prt" only in case, so the comparison has to be case sensitive.
    const char* names[] = {"_res", "_wrn", "_prt", "_err", "_dbg",
                           "_der", "_dpr", "_oth", "_ERR", "_PRT"};
    for (int i = 0; i < 10; ++i) {
        EXPECT_STREQ(MSR_get_string(types()[i]), names[i]);
        EXPECT_EQ(activeFormat(types()[i]), "_txt") << names[i];
    }
    kxout::gHasClient = true;
    // The address of the flag serves as the client handle; it only has to be non-null here. The
    // call with nullptr further down leaves the count at ten, which shows that nothing is sent
    // without a handle.
    MIO_send_all_output_types(reinterpret_cast<MCLT_client*>(&kxout::gHasClient));
    ASSERT_EQ(kxout::gSelect.size(), 10u);
    int rich = 0;
    // A record reads "_res:4 _txt _tre _con _nul": a name of four characters, a colon, the number
    // of formats and the formats. rfind with position 0 tests for a prefix, and substr(5) drops
    // the name and the colon.
    for (const std::string& s : kxout::gSelect) {
        if (s.rfind("_res:", 0) == 0 || s.rfind("_prt:", 0) == 0) {
            EXPECT_EQ(s.substr(5), "4 _txt _tre _con _nul");
            ++rich;
        } else {
            EXPECT_EQ(s.substr(5), "2 _txt _nul") << s;
        }
    }
    // Without this count the loop would also pass if no record began with "_res:" or "_prt:" and
    // the short format list were sent for them under other names.
    EXPECT_EQ(rich, 2);
    MIO_send_all_output_types(nullptr);
    EXPECT_EQ(kxout::gSelect.size(), 10u);

    struct Valid {
        const char* name;
        bool valid;
    };
    // "_lan" is refused as a result format, although MIO_get_output_format below still finds it
    // under its own name. The two functions therefore answer different questions.
    for (const Valid& v : {Valid{"_txt", true}, Valid{"_tre", true}, Valid{"_con", true},
                           Valid{"_nul", true}, Valid{"_lan", false}, Valid{"x", false}})
        EXPECT_EQ(MIO_is_valid_result_format(v.name), v.valid) << v.name;

    struct Format {
        const char* name;
        const char* expected;
        MTformat::Encoding encoding;
    };
    // A name that is not known, such as "html", gives the "_nul" format instead of an error, and
    // so does a null name. Only "_tre" and "_con" carry Mcode; the others are text.
    for (const Format& f : {Format{"_txt", "_txt", MTformat::Text},
                            Format{"_lan", "_lan", MTformat::Text},
                            Format{"_tre", "_tre", MTformat::Mcode},
                            Format{"_con", "_con", MTformat::Mcode},
                            Format{"_nul", "_nul", MTformat::Text},
                            Format{"html", "_nul", MTformat::Text}}) {
        const MTformat m = MIO_get_output_format(f.name);
        EXPECT_STREQ(m.name(), f.expected) << f.name;
        EXPECT_EQ(m.encoding(), f.encoding) << f.name;
    }
    EXPECT_STREQ(MIO_get_output_format(static_cast<const char*>(nullptr)).name(), "_nul");
}

TEST_F(MioOutTest, PrettyResultIsCentredOnItsBaseline) {
    out(num(2), MIOV_ot_result);
    // The line is 75 columns wide and the result one, so (75 - 1) / 2 = 37 blanks go in front of
    // it.
    EXPECT_EQ(take(), "\n" + std::string(37, ' ') + "2\n");

    // With left set the padding is dropped, but the empty line before the result stays.
    out(num(2), MIOV_ot_result, true, true);
    EXPECT_EQ(take(), "\n2\n");

    kxtest::TextStream strings;
    // The output now goes to a stream on the stack, so the stream has to outlive the printing. It
    // receives a backspace character at the end, where the default output receives a newline.
    MIOV_OUTPUT = &strings;
    out(num(2), MIOV_ot_result);
    EXPECT_EQ(strings.text, "\n" + std::string(37, ' ') + "2\b");
}

TEST_F(MioOutTest, LinearResultEndsWithANewline) {
    MIOV_PRETTY_PRINT = false;
    out(kxout::list({num(1), str("a")}), MIOV_ot_result);
    EXPECT_EQ(take(), "[1, \"a\"]\n");
    // Without newline the text ends right after the value; the linear form also has no empty line
    // in front and no centring.
    out(num(3), MIOV_ot_result, false);
    EXPECT_EQ(take(), "3");
    // NULL prints nothing.
    MIO_out(ZELV_CAT_NULL, MIOV_ot_result, true, false);
    MIO_out(nullptr, MIOV_ot_result, true, false);
    EXPECT_EQ(take(), "");
}

TEST_F(MioOutTest, NulFormatPrintsNothingButPostOutputStillDoes) {
    kxout::gHasClient = true;
    MIO_change_output_format("_res", "_nul");
    EXPECT_EQ(kxout::gFormatChanged, std::vector<std::string>{"_res|_nul"});
    kxout::gPrefPost = ident("post");
    // The hook is handed the result itself, 2, even though the "_nul" format keeps that result
    // from being printed. Its answer is sent on "_oth", and so it is the only record.
    kxout::gFunctions["post"] = [](MMMTheader* c) {
        EXPECT_EQ(kxout::numValue(kxout::held(c)), 2);
        return str("done");
    };
    out(num(2), MIOV_ot_result);
    EXPECT_EQ(kxout::gSent, std::vector<std::string>{"_oth|_txt|done\n"});

    // PostOutput belongs to results at top level only.
    kxout::gSent.clear();
    MIO_change_output_format("_res", "_txt");
    // A depth of 1 means the output comes from inside a procedure. The hook is still set, so the
    // single "_res" record shows that it was passed over.
    ZELV_REAL_PROC_DEPTH = 1;
    MIOV_PRETTY_PRINT = false;
    out(num(2), MIOV_ot_result);
    EXPECT_EQ(kxout::gSent, std::vector<std::string>{"_res|_txt|2\n"});
}

TEST_F(MioOutTest, ContentFormatFallsBackToTextWhenItCannotBeMade) {
    kxout::gHasClient = true;
    MIOV_PRETTY_PRINT = false;
    MIO_change_output_format("_res", "_con");
    // The answer of the traperror double: 1 reports that the content could not be built, 0 that it
    // could. The lambda captures it by reference, so the test can switch the outcome between two
    // outputs.
    int32_t trapped = 1;
    kxout::gFunctions["traperror"] = [&](MMMTheader* c) {
        // traperror(sysassign(_lastContentOutput, MathContent(hold(x))))
        MMMTheader* assign = *MMMgetPtrAdr(c, 1);
        MMMTheader* content = *MMMgetPtrAdr(assign, 2);
        EXPECT_STREQ(MNS_ident_text(*MMMgetPtrAdr(assign, 1)), "_lastContentOutput");
        EXPECT_STREQ(MNS_ident_text(*MMMgetPtrAdr(content, 0)), "MathContent");
        EXPECT_EQ(kxout::numValue(kxout::held(content)), 5);
        return num(trapped);
    };
    // The double only inspects the assignment and does not carry it out, so the content is stored
    // beforehand. In the first output it is present and still not used, because traperror reported
    // a failure.
    kxout::setValue("_lastContentOutput", str("content"));
    out(num(5), MIOV_ot_result);
    EXPECT_EQ(kxout::gSent, std::vector<std::string>{"_res|_txt|5\n"});
    EXPECT_TRUE(kxout::gData.empty());

    kxout::gSent.clear();
    trapped = 0;
    out(num(5), MIOV_ot_result);
    EXPECT_TRUE(kxout::gSent.empty());
    EXPECT_EQ(kxout::gData, std::vector<std::string>{"_res|_con"});

    MIO_change_output_format("_res", "_tre");
    out(num(5), MIOV_ot_result);
    // gData still holds the "_con" record of the output before, so only the last entry is
    // compared.
    EXPECT_EQ(kxout::gData.back(), "_res|_tre");
}

TEST_F(MioOutTest, WithoutAClientOnlyTextIsPrinted) {
    MIOV_PRETTY_PRINT = false;
    // The format can be changed without a client, but these three then print nothing, and no
    // change is reported to anyone, as the empty gFormatChanged shows.
    for (const char* f : {"_con", "_tre", "_nul"}) {
        MIO_change_output_format("_res", f);
        out(num(5), MIOV_ot_result);
        EXPECT_EQ(take(), "") << f;
    }
    EXPECT_TRUE(kxout::gData.empty());
    EXPECT_TRUE(kxout::gFormatChanged.empty());
    MIO_change_output_format("_res", "_txt");
    out(num(5), MIOV_ot_result);
    EXPECT_EQ(take(), "5\n");
    // No text is left waiting in the buffer, neither from the suppressed outputs nor from the
    // printed one.
    EXPECT_EQ(MIOV_OUTPUT_TEXT.length(), 0u);
}

TEST_F(MioOutTest, OutputHookAppliesToTopLevelResultsOnly) {
    MIOV_PRETTY_PRINT = false;
    kxout::gPrefOutput = ident("wrap");
    // Multiplying by ten makes each use of the hook visible: 2 prints as 20 where it applies and
    // as 2 where it does not.
    kxout::gFunctions["wrap"] = [](MMMTheader* c) {
        return num(10 * kxout::numValue(kxout::held(c)));
    };
    out(num(2), MIOV_ot_result);
    EXPECT_EQ(take(), "20\n");
    out(num(2), MIOV_ot_print);
    EXPECT_EQ(take(), "2\n");
    ZELV_REAL_PROC_DEPTH = 1;
    out(num(2), MIOV_ot_result);
    EXPECT_EQ(take(), "2\n");
    ZELV_REAL_PROC_DEPTH = 0;
    // The preference owns its value, so the old one is released before it is replaced. NIL
    // switches the hook off although "wrap" is still registered as a function.
    MMMfree(kxout::gPrefOutput);
    kxout::gPrefOutput = MMMcopy(ZELV_CAT_NIL);
    out(num(2), MIOV_ot_result);
    EXPECT_EQ(take(), "2\n");
}

TEST_F(MioOutTest, AliasHookSubstitutesOnlyWithATable) {
    MIOV_PRETTY_PRINT = false;
    kxout::gPrefAlias =
        kxout::list({MMMcopy(ZELV_CAT_BOOL_TRUE), kxout::proc("al", 0)});
    bool table = true;
    // The hook answers a table that maps 2 to "two", or the number 0 once table is false. The
    // table holds its own references, so k and v are released after the write.
    kxout::gFunctions["al"] = [&](MMMTheader*) {
        if (!table) return num(0);
        MMMTheader* t = MTA_new_table();
        MMMTheader* k = num(2);
        MMMTheader* v = str("two");
        MTA_write_table(&t, k, 0, v, 0);
        MMMfree(k);
        MMMfree(v);
        return t;
    };
    out(kxout::list({num(2), num(3)}), MIOV_ot_result);
    // Only the entry found as a key is replaced: 2 becomes the quoted string "two", while 3 has no
    // key and prints unchanged.
    EXPECT_EQ(take(), "[\"two\", 3]\n");
    // The alias settings live for one output only; the flag and the table pointer must be cleared
    // afterwards, since the table does not outlast the output.
    EXPECT_FALSE(MIOV_ALIAS);
    EXPECT_EQ(MIOV_ALIAS_TABLE, nullptr);

    table = false;
    out(kxout::list({num(2), num(3)}), MIOV_ot_result);
    EXPECT_EQ(take(), "[2, 3]\n");
}

TEST_F(MioOutTest, PrintfFormatsMessagesOnTextTypes) {
    kxout::gHasClient = true;
    // The result "a%d-5" has five characters, and the return value counts them. The "%d" inside
    // the argument is text and must not be formatted a second time.
    EXPECT_EQ(MIO_printf(MIOV_ot_other, "%s-%d", "a%d", 5), 5);
    // Long messages are cut: of the 5000 characters 4095 are sent, and the return value is the
    // length after the cut.
    EXPECT_EQ(MIO_printf(MIOV_ot_other, "%s", std::string(5000, 'm').c_str()), 4095);
    ASSERT_EQ(kxout::gSent.size(), 2u);
    EXPECT_EQ(kxout::gSent[0], "_oth|_txt|a%d-5");
    EXPECT_EQ(kxout::gSent[1].size(), std::string("_oth|_txt|").size() + 4095);

    MIO_change_output_format("_oth", "_nul");
    EXPECT_EQ(MIO_printf(MIOV_ot_other, "%s", "x"), 0);
    EXPECT_EQ(kxout::gSent.size(), 2u);
}

TEST_F(MioOutTest, ClientContextsSwapTheSettings) {
    // The context is created while the defaults are in force and so holds them. The three changes
    // that follow affect only the settings in use.
    MMMTheader* ctx = MIO_new_client_context();
    MIO_change_output_format("_res", "_nul");
    MEVV_TEXTWIDTH = 40;
    MIOV_PRETTY_PRINT = false;

    MIO_activate_client_context(ctx, true);
    EXPECT_EQ(MEVV_TEXTWIDTH, 75);
    EXPECT_TRUE(MIOV_PRETTY_PRINT);
    EXPECT_EQ(activeFormat(MIOV_ot_result), "_txt");

    // Deactivating brings back the values in force before the activation, 40 and "_nul", so
    // activation must have saved them. The context is deleted only after it is out of use.
    MIO_activate_client_context(ctx, false);
    EXPECT_EQ(MEVV_TEXTWIDTH, 40);
    EXPECT_FALSE(MIOV_PRETTY_PRINT);
    EXPECT_EQ(activeFormat(MIOV_ot_result), "_nul");
    MIO_delete_client_context(ctx);
}

TEST_F(MioOutTest, PrintResultUsesTheFormatForOneOutput) {
    MIOV_PRETTY_PRINT = false;
    MMMTheader* four = num(4);
    EXPECT_TRUE(MIO_print_result(four, "_nul", false));
    EXPECT_EQ(take(), "");
    EXPECT_EQ(activeFormat(MIOV_ot_result), "_txt");

    // A null format name means the active format, which the "_nul" of the call before has not
    // changed.
    EXPECT_TRUE(MIO_print_result(four, nullptr, false));
    EXPECT_EQ(take(), "4\n");

    // An error ends the output: false, and the format is back.
    MIOV_JumpTab[DOM_NIL] = raiseError;
    EXPECT_FALSE(MIO_print_result(ZELV_CAT_NIL, "_txt", false));
    EXPECT_EQ(activeFormat(MIOV_ot_result), "_txt");
    EXPECT_EQ(kxout::gMessages.back(), "Error: boom");
    // The error number is cleared by hand so that the outputs below do not start with an error
    // still pending.
    MEVV_ERROR = 0;

    // A changed PRETTYPRINT is reported to the client.
    kxout::gHasClient = true;
    MIOV_PRETTY_PRINT = true;
    EXPECT_TRUE(MIO_print_result(four, nullptr, false));
    // Earlier calls ran with pretty printing off and without a client. The change to on is
    // reported once, by the first print after it.
    EXPECT_EQ(kxout::gPrettyChanged, std::vector<bool>{true});

    // The text of the call before is dropped first, so an empty gSent proves that the quiet call
    // sent nothing. Suppressed output still counts as success and returns true.
    kxout::gSent.clear();
    MFOV_QUIET = true;
    EXPECT_TRUE(MIO_print_result(four, nullptr, true));
    EXPECT_TRUE(kxout::gSent.empty());
    MFOV_QUIET = false;
    MMMfree(four);
}

TEST_F(MioOutTest, OutputPutsItsStateBackAfterAnError) {
    MIOV_JumpTab[DOM_NIL] = raiseError;
    ZELT_status status;
    // The status differs from the normal one on purpose: after the error it must be NEXT with
    // level 2 again, which a plain reset to continue would not give.
    status.status = ZEL_STATUS_NEXT;
    status.level = 2;
    ZELV_env.setStatus(status);
    const uint16_t guard = MEVV_interrupt_guard;
    // MIO_out lets the exception pass to its caller, unlike MIO_print_result, which turns an error
    // into false. The state therefore has to be restored while the exception is on its way.
    EXPECT_THROW(MIO_out(ZELV_CAT_NIL, MIOV_ot_print, true, false), MEVT_error);
    EXPECT_EQ(ZELV_env.getStatus().status, ZEL_STATUS_NEXT);
    EXPECT_EQ(ZELV_env.getStatus().level, 2);
    EXPECT_EQ(MEVV_interrupt_guard, guard);
    EXPECT_FALSE(MIOV_PRINT_BLOCK);
    ZELV_env.setStatusContinue();
    MEVV_ERROR = 0;
}

TEST_F(MioOutTest, ResetAndErrorResetRestoreDefaults) {
    MIO_change_output_format("_err", "_nul");
    MEVV_TEXTWIDTH = 30;
    MIOV_PRETTY_PRINT = false;
    MIOV_LAST_ERROR_MESSAGE->add("old");
    MIOV_LAST_ERROR_NUMBER = 1028;
    // Each setting is moved away from its default before MIO_reset, so that a value the reset
    // skipped would show up below.
    MIOV_PRINT_NUMBER = MIOV_PRINT_STMT = MIOV_STRING_UNQUOTED = MIOV_REALLY_DEBUG = true;
    MIOV_OUT_DEPTH = 7;
    MIOV_ACT_PROC = kxout::proc("p", 0);
    MIOV_ACT_LEN = 12;
    MIO_reset();
    EXPECT_EQ(activeFormat(MIOV_ot_error), "_txt");
    EXPECT_EQ(MEVV_TEXTWIDTH, 75);
    EXPECT_TRUE(MIOV_PRETTY_PRINT);
    EXPECT_EQ(MIOV_LAST_ERROR_MESSAGE->count(), 0u);
    EXPECT_EQ(MIOV_LAST_ERROR_NUMBER, 0);
    EXPECT_FALSE(MIOV_PRINT_NUMBER || MIOV_PRINT_STMT || MIOV_STRING_UNQUOTED || MIOV_REALLY_DEBUG);
    EXPECT_EQ(MIOV_OUT_DEPTH, 0);
    EXPECT_EQ(MIOV_ACT_PROC, nullptr);
    EXPECT_EQ(MIOV_ACT_LEN, 12);  // no newline on reset
    MIO_error_reset(true);
    EXPECT_EQ(MIOV_ACT_LEN, 1);
}

// Start-up registers the printers the module installed under their codes;
// printers installed later take the jump table, the codes keep their cells.
TEST_F(MioOutTest, InstalledPrintersAreRegisteredByCode) {
    for (const auto& c : {std::make_pair(1144, kxout::gRealPrinters.print_number),
                          std::make_pair(1145, kxout::gRealPrinters.print_complex_number)}) {
        MMMTheader* code = MTR_find_code_for_number(c.first);
        ASSERT_NE(code, nullptr) << c.first;
        // The code cell is compared with the printer saved from start-up, not with MIOV_printers,
        // which may have been replaced since.
        EXPECT_EQ(MTR_code_function(code), MTR_code_fn(c.second)) << c.first;
        MMMfree(code);
    }
    EXPECT_EQ(MIOV_JumpTab[DOM_RAT], MIOV_printers.print_number);
    EXPECT_EQ(MIOV_JumpTab[DOM_SET], nullptr);
}

TEST_F(MioOutTest, ItemsThatAreNoValues) {
    MIOV_PRETTY_PRINT = false;
    MMMTheader* raw = MTR_set_int(5);
    // MIO_out_help returns an object the caller has to free, but in the linear form the text
    // itself gathers in a buffer until MIO_send_text_output sends it.
    MMMfree(MIO_out_help(&raw));
    MMMTheader* code = MTR_find_code_for_number(1144);
    MMMfree(MIO_out_help(&code));
    MMMTheader* l = kxout::list({MTR_set_int(9), num(1)});
    MMMfree(MIO_out_help(&l));
    MMMfree(l);
    MIO_send_text_output(MIOV_ot_print);
    // The three calls end in no newline, so their texts join: "Hidden" for the raw integer, "1144"
    // for the code and "[Hidden, 1]" for the list.
    EXPECT_EQ(take(), "Hidden1144[Hidden, 1]");
    MMMfree(raw);
    MMMfree(code);

    MIOV_PRETTY_PRINT = true;
    MMMTheader* none = nullptr;
    // A null item still gives a box, of height and width 0, so the layout can treat it like any
    // other; it must be freed too.
    MMMTheader* box = MIO_out_help(&none);
    long h, w, b, p;
    MIO_get_param(box, &h, &w, &b, &p);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(p, 1000000);
    MMMfree(box);
}

TEST_F(MioOutTest, PrintingReleasesEverythingItBuilds) {
    kxout::gHasClient = true;
    MMMTheader* l = kxout::list({num(1), str("a\nb"), ident("x"), kxout::list({num(2)})});
    auto cycle = [&] {
        for (bool pretty : {true, false}) {
            MIOV_PRETTY_PRINT = pretty;
            MIO_out(l, MIOV_ot_result, true, false);
            MIOT_collect c;
            c.add("value: ");
            c.add(l);
            c.print(MIOV_ot_print, true);
            c.print(MIOV_ot_error, true);
        }
        MMMfree(MIO_expr2text(l));
        MIOV_PRETTY_PRINT = true;
    };
    // The first cycle lets anything that is created once and kept come into being. The second one
    // then has to end at exactly the memory use it began with.
    cycle();
    const size_t before = MMMused_memory();
    cycle();
    EXPECT_EQ(MMMused_memory(), before);
    // Two cycles with two forms and three outputs each make 2 * 2 * 3 = 12 records; MIO_expr2text
    // returns its text and sends nothing.
    EXPECT_EQ(kxout::gSent.size(), 12u);
    MMMfree(l);
}

}  // namespace
