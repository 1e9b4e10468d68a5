// Kernel utilities: index read and indexed replacement of expression
// sequences and lists, names, messages, preferences, clocks, the alarm,
// the system call and the resource lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <unistd.h>

#include "lang/mev_pref.h"
#include "lang/msu_operands.h"
#include "out/mio_char.h"
#include "out/mio_out.h"
#include "base/mev_error.h"
#include "main/mut_error.h"
#include "main/mut_utils.h"
#include "store/mut_seq.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "store/mcm_compare.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"
#include "store/mse_set.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "test_kernel.h"

#include "doubles_ident.h"
#include "doubles_fixture.h"
#include "kernel_error.h"

namespace kxutils {
extern int32_t gStringPrinterError;
void setUpOutput();
void tearDownOutput();
std::string printed(const char* type);
}  // namespace kxutils

using namespace kxident;

namespace {

// Readable form of a value made of identifiers, integers, NIL, NULL,
// lists and sequences.
std::string show(MMMTheader* x) {
    if (!x) return "null";
    if (MTR_is_cat(x, DOM_IDENT)) {
        // The text of an identifier is its operand 0, read with its stored length.
        MMMTheader* body = *MMMgetPtrAdr(x, 0);
        return std::string(MTR_get_string(body), static_cast<size_t>(MTR_string_length(body)));
    }
    if (MTR_is_cat(x, DOM_INT)) return std::to_string(numValue(x));
    if (MTR_is_cat(x, DOM_NIL)) return "NIL";
    if (MTR_is_cat(x, DOM_NULL)) return "NULL";
    const bool isList = MTR_is_cat(x, DOM_LIST);
    // Any other type prints as "?", so an unexpected result fails the comparison instead of
    // breaking the printer.
    if (!isList && !MTR_is_expr(x, ID__exprseq)) return "?";
    std::string s = isList ? "[" : "(";
    // Operand 0 of a sequence is its operator _exprseq, so its elements start at 1, while those of
    // a list start at 0. The comma test below uses the same start.
    for (size_t i = isList ? 0 : 1; i < MMMcounter(x); ++i) {
        if (i > (isList ? 0u : 1u)) s += ", ";
        s += show(*MMMgetPtrAdr(x, i));
    }
    return s + (isList ? "]" : ")");
}

MMMTheader* abcList() { return list({ident("a"), ident("b"), ident("c")}); }
MMMTheader* abcSeq() { return seq({ident("a"), ident("b"), ident("c")}); }

// True when the signature stored in x is the one computed afresh.
bool signatureCurrent(MMMTheader* x) {
    // The stored signature has to be read first, because MSG_sig writes the new one into x. After
    // the call x holds the fresh signature, so a second check without a change in between would
    // prove nothing.
    const uint32_t stored = x->getSig();
    MSG_sig(x);
    return x->getSig() == stored;
}

using kxtest::errorOf;

using UtilsTest = kxtest::DoublesTest<kxutils::setUpOutput, kxutils::tearDownOutput>;

}  // namespace

TEST_F(UtilsTest, ReadExprseq) {
    // The index is a function, so each row makes its value when its turn comes and the loop can
    // free it together with the call.
    struct Case {
        const char* name;
        MMMTheader* (*index)();
        const char* result;  // null: error expected
        int error;
    };
    // Positions run from 1 to 3, negative ones count from the end, so -2..-1 is 2..3 and gives (b,
    // c). Position 0 reads the operator but may not start a range. A range of one element gives
    // the bare element, and 3..2 gives NULL. Positions outside the sequence and ranges without
    // integer ends are 1022, an index of another type is 1023.
    const Case cases[] = {
        {"last from the end", [] { return num(-1); }, "c", 0},
        {"first", [] { return num(1); }, "a", 0},
        {"operator", [] { return num(0); }, "_exprseq", 0},
        {"beyond", [] { return num(4); }, nullptr, 1022},
        {"before the start", [] { return num(-5); }, nullptr, 1022},
        {"range", [] { return range(2, 3); }, "(b, c)", 0},
        {"range from the end", [] { return range(-2, -1); }, "(b, c)", 0},
        {"empty range", [] { return range(3, 2); }, "NULL", 0},
        {"one-element range", [] { return range(2, 2); }, "b", 0},
        {"range from 0", [] { return range(0, 2); }, nullptr, 1022},
        {"range beyond", [] { return range(2, 4); }, nullptr, 1022},
        {"range of names", [] { return expr(ID__range, {ident("x"), num(2)}); }, nullptr, 1022},
        {"other index", [] { return ident("x"); }, nullptr, 1023},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MMMTheader* s = abcSeq();
        // The call gets its own copy of the sequence, since s and call are freed separately below.
        MMMTheader* call = expr(ID__index, {MMMcopy(s), c.index()});
        MMMTheader* r = nullptr;
        // When the read fails the assignment does not happen and r stays null.
        const int code = errorOf([&] { r = MUT_read_exprseq(s, call); });
        EXPECT_EQ(code, c.error);
        if (c.result) {
            EXPECT_EQ(show(r), c.result);
            if (MTR_is_cat(r, DOM_EXPR)) {
                // A range of several elements is a new sequence, whose signature has to match the
                // operands put into it.
                EXPECT_TRUE(signatureCurrent(r));
            }
        }
        MMMfree(r);
        MMMfree(call);
        MMMfree(s);
    }
    // Two indices are refused as an illegal index type.
    MMMTheader* s = abcSeq();
    MMMTheader* call = expr(ID__index, {MMMcopy(s), num(1), num(2)});
    EXPECT_EQ(errorOf([&] { MUT_read_exprseq(s, call); }), 1023);
    MMMfree(call);
    MMMfree(s);
}

// One replacement by MUT_replace_exprseq or MUT_replace_list in a, b, c:
// the index and value made fresh, the flags, the container and the
// replaced element printed after, and the error code.
namespace {
struct ReplaceCase {
    const char* name;
    MMMTheader* (*index)();
    MMMTheader* (*value)();
    // With MUT_DELETE_NIL a NIL value removes the element; without it NIL is stored like any other
    // value. NULL removes in both cases.
    int32_t flags;
    const char* result;
    // On success this is the element taken out, on an error the value that was passed in. For a
    // range in a list it is the value list in both cases.
    const char* returned;
    int error;
};
}  // namespace

TEST_F(UtilsTest, ReplaceExprseq) {
    // Replacing is stricter than reading: only single positions from 1 to 3 are accepted, so 0,
    // -1, 4 and a range all give 1017 and leave the sequence as it was. A sequence as value is
    // spliced in, not nested: (x, y) at position 1 gives (x, y, b, c).
    const ReplaceCase cases[] = {
        {"replace", [] { return num(2); }, [] { return ident("x"); }, 0, "(a, x, c)", "b", 0},
        {"remove by NULL", [] { return num(2); }, [] { return MMMcopy(ZELV_CAT_NULL); }, 0, "(a, c)", "b", 0},
        {"remove by NIL", [] { return num(3); }, [] { return MMMcopy(ZELV_CAT_NIL); }, MUT_DELETE_NIL, "(a, b)", "c", 0},
        {"store NIL", [] { return num(1); }, [] { return MMMcopy(ZELV_CAT_NIL); }, 0, "(NIL, b, c)", "a", 0},
        {"splice a sequence", [] { return num(1); }, [] { return seq({ident("x"), ident("y")}); }, 0,
         "(x, y, b, c)", "a", 0},
        {"operator", [] { return num(0); }, [] { return ident("x"); }, 0, "(a, b, c)", "x", 1017},
        {"from the end", [] { return num(-1); }, [] { return ident("x"); }, 0, "(a, b, c)", "x", 1017},
        {"beyond", [] { return num(4); }, [] { return ident("x"); }, 0, "(a, b, c)", "x", 1017},
        {"range", [] { return range(1, 2); }, [] { return ident("x"); }, 0, "(a, b, c)", "x", 1017},
    };
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        MMMTheader* s = abcSeq();
        // A second holder of the same sequence. The replacement may change what s points to, but
        // this one still has to print (a, b, c) afterwards.
        MMMTheader* shared = MMMcopy(s);
        MMMTheader* value = c.value();
        MMMTheader* call = expr(ID__index, {MMMcopy(s), c.index()});
        // Starts at -1 so that a successful call has to write the 0 itself.
        int32_t err = -1;
        MMMTheader* old = MUT_replace_exprseq(&s, call, value, &err, c.flags);
        EXPECT_EQ(err, c.error);
        EXPECT_EQ(show(s), c.result);
        EXPECT_EQ(show(old), c.returned);
        EXPECT_TRUE(signatureCurrent(s));
        EXPECT_EQ(show(shared), "(a, b, c)");
        // The call takes over neither value nor index expression, so the test frees both. In the
        // error rows old prints the same as value and both are freed, so the result must carry a
        // reference of its own.
        for (MMMTheader* x : {old, value, call, s, shared}) MMMfree(x);
    }
    MMMTheader* s = abcSeq();
    MMMTheader* call = expr(ID__index, {MMMcopy(s), num(1), num(2)});
    MMMTheader* x = ident("x");
    int32_t err = 0;
    MMMfree(MUT_replace_exprseq(&s, call, x, &err, 0));
    // Two indices are a wrong operand count here, 1004, while MUT_read_exprseq reports the same
    // call as 1023.
    EXPECT_EQ(err, 1004);
    for (MMMTheader* y : {s, call, x}) MMMfree(y);
}

TEST_F(UtilsTest, ReplaceList) {
    // Lists also accept negative positions and ranges. A range is replaced by the elements of the
    // value list, which may be longer or shorter: 2..3 by [x] gives [a, x], and 1..1 by [] only
    // removes. The range 5..5 in three elements fills position 4 with NIL. The range 3..1 takes
    // nothing out and inserts before position 3. A start of 0 or a position as far out as
    // 600000000 is 1017, and a range with a value that is not a list is 1005.
    const ReplaceCase cases[] = {
        {"replace", [] { return num(2); }, [] { return ident("x"); }, 0, "[a, x, c]", "b", 0},
        {"from the end", [] { return num(-1); }, [] { return ident("x"); }, 0, "[a, b, x]", "c", 0},
        {"remove by NULL", [] { return num(2); }, [] { return MMMcopy(ZELV_CAT_NULL); }, 0, "[a, c]", "b", 0},
        {"remove by NIL", [] { return num(2); }, [] { return MMMcopy(ZELV_CAT_NIL); }, MUT_DELETE_NIL, "[a, c]", "b", 0},
        {"store NIL", [] { return num(2); }, [] { return MMMcopy(ZELV_CAT_NIL); }, 0, "[a, NIL, c]", "b", 0},
        {"splice a sequence", [] { return num(2); }, [] { return seq({ident("x"), ident("y")}); }, 0,
         "[a, x, y, c]", "b", 0},
        {"range", [] { return range(2, 3); }, [] { return list({ident("x")}); }, 0, "[a, x]", "[x]", 0},
        {"range beyond the end", [] { return range(5, 5); }, [] { return list({ident("x")}); }, 0,
         "[a, b, c, NIL, x]", "[x]", 0},
        {"range removed", [] { return range(1, 1); }, [] { return list({}); }, 0, "[b, c]", "[]", 0},
        {"range from the end", [] { return range(-2, -1); },
         [] { return list({ident("x"), ident("y"), ident("z")}); }, 0, "[a, x, y, z]", "[x, y, z]", 0},
        {"range ending before it starts", [] { return range(3, 1); }, [] { return list({ident("x")}); }, 0,
         "[a, b, x, c]", "[x]", 0},
        {"zero", [] { return num(0); }, [] { return ident("x"); }, 0, "[a, b, c]", "x", 1017},
        {"beyond", [] { return num(4); }, [] { return ident("x"); }, 0, "[a, b, c]", "x", 1017},
        {"range from zero", [] { return range(0, 1); }, [] { return list({ident("x")}); }, 0, "[a, b, c]", "[x]", 1017},
        {"range, value not a list", [] { return range(1, 2); }, [] { return ident("x"); }, 0, "[a, b, c]", "x", 1005},
        {"range too far", [] { return range(600000000, 600000000); }, [] { return list({ident("x")}); }, 0,
         "[a, b, c]", "[x]", 1017},
        {"other index", [] { return ident("i"); }, [] { return ident("x"); }, 0, "[a, b, c]", "x", 1017},
    };
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        MMMTheader* l = abcList();
        // A flag on the list lets the loop check that it survives the replacement. The signature
        // is computed again afterwards so that the list starts out current.
        MTR_set_cat_flags(l, 0x40);
        MSG_sig(l);
        MMMTheader* shared = MMMcopy(l);
        MMMTheader* value = c.value();
        // As the evaluator calls it: _index(l, i) with k = 2.
        MMMTheader* call = expr(ID__index, {MMMcopy(l), c.index()});
        int32_t err = -1;
        MMMTheader* old = MUT_replace_list(&l, call, value, 2, &err, c.flags);
        EXPECT_EQ(err, c.error);
        EXPECT_EQ(show(l), c.result);
        EXPECT_EQ(show(old), c.returned);
        // Holds for error rows and for ranges too, where the length of the list may change.
        EXPECT_EQ(MTR_cat_flags(l), 0x40);
        EXPECT_TRUE(signatureCurrent(l));
        EXPECT_EQ(show(shared), "[a, b, c]");
        for (MMMTheader* x : {old, value, call, l, shared}) MMMfree(x);
    }

    // As assignElements calls it: the index list [i] with k = 0; a wrong
    // son count is 1004.
    MMMTheader* l = abcList();
    MMMTheader* indices = list({num(3)});
    MMMTheader* x = ident("x");
    int32_t err = -1;
    MMMfree(MUT_replace_list(&l, indices, x, 0, &err, 0));
    EXPECT_EQ(err, 0);
    EXPECT_EQ(show(l), "[a, b, x]");
    // With k = 1 the index would be operand 1, which a list of one element does not have.
    MMMfree(MUT_replace_list(&l, indices, x, 1, &err, 0));
    EXPECT_EQ(err, 1004);
    for (MMMTheader* y : {l, indices, x}) MMMfree(y);
}

TEST_F(UtilsTest, NamesAndMessages) {
    MMMTheader* name = MTR_new_mmm_string("abc");
    EXPECT_TRUE(MUT_str_cmp(name, "abc"));
    // The whole text has to agree: neither a shorter nor a longer one matches, and a null name
    // matches nothing.
    EXPECT_FALSE(MUT_str_cmp(name, "ab"));
    EXPECT_FALSE(MUT_str_cmp(name, "abcd"));
    EXPECT_FALSE(MUT_str_cmp(nullptr, "abc"));
    // The name stays with the caller, who goes on using it and frees it below.
    MMMTheader* id = MUT_new_cat_ident(name);
    EXPECT_EQ(show(id), "abc");
    EXPECT_TRUE(MUT_ident_has_name(id, name));
    MMMTheader* other = MTR_new_mmm_string("abd");
    EXPECT_FALSE(MUT_ident_has_name(id, other));
    MMMTheader* s = str("abc");
    // A string with the right text is still no identifier, so the type is checked as well as the
    // name.
    EXPECT_FALSE(MUT_ident_has_name(s, name));
    for (MMMTheader* y : {name, id, other, s}) MMMfree(y);

    // The numbers 2000 and 17 have no text of their own and get the fallback message instead of an
    // error or a null result.
    for (auto [n, text] : std::vector<std::pair<int32_t, const char*>>{
             {2001, "Please enter expression : "},
             {2002, "Please enter text : "},
             {2000, "Warning message not found"},
             {17, "Warning message not found"}}) {
        MMMTheader* m = MUT_get_message(n);
        EXPECT_TRUE(MUT_str_cmp(m, text)) << n;
        MMMfree(m);
    }
}

TEST_F(UtilsTest, ProcedureName) {
    // No procedure is active yet, so there is no name at all; an active procedure without a usable
    // name gives "anonymous" instead.
    EXPECT_EQ(MUT_get_procname(), nullptr);
    // Makes a procedure environment with the given name, activates it just for the one query and
    // returns the answer as text. It takes over procname and frees it.
    auto nameWith = [](MMMTheader* procname) {
        MMMTheader* proc = MTR_new_proc();
        MMMTheader* env = MTR_new_mmm_proc_env(proc, procname, nullptr, nullptr, ZELV_CAT_NIL, 0, 0, 0, 0);
        MEVV_ACT_ENV = env;
        MMMTheader* n = MUT_get_procname();
        // Cleared before env is freed below, or the global would point to freed memory.
        MEVV_ACT_ENV = nullptr;
        std::string text = n ? std::string(MTR_get_string(n)) : "null";
        for (MMMTheader* y : {n, env, proc, procname}) MMMfree(y);
        return text;
    };
    EXPECT_EQ(nameWith(ident("f")), "f");
    EXPECT_EQ(nameWith(MMMcopy(ZELV_CAT_NIL)), "anonymous");
    EXPECT_EQ(nameWith(MTR_new_proc()), "anonymous");
    // Makes the string printer fail. A string as name goes through that printer, and the failure
    // has to end in a placeholder text with the error state cleared, not in an error of its own.
    kxutils::gStringPrinterError = 1005;
    EXPECT_EQ(nameWith(str("g")), "<<error>>");
    EXPECT_EQ(MEVV_ERROR, 0);
}

TEST_F(UtilsTest, PreferenceLifecycle) {
    // The value preferences as the record holds them.
    const auto values = [] {
        std::vector<std::string> v;
        for (MMMTheader* p : {MEVV_pref.output, MEVV_pref.alias, MEVV_pref.postOutput,
                              MEVV_pref.complete, MEVV_pref.postInput, MEVV_pref.filterInput,
                              MEVV_pref.callBack, MEVV_pref.callOnExit, MEVV_pref.noProcRemTab})
            v.push_back(!p                                       ? "null"
                        : MTR_is_cat(p, DOM_NIL)                 ? "NIL"
                        : MCM_equal_intern(p, ZELV_CAT_BOOL_FALSE) ? "FALSE"
                                                                 : "?");
        // The null test comes first because MUT_exit leaves this pointer null.
        v.push_back(MEVV_pref.userOptions && MTR_is_cat(MEVV_pref.userOptions, DOM_STRING)
                        ? MSR_get_string(MEVV_pref.userOptions)
                        : "?");
        return v;
    };

    // These switches and the maxtime of 5 differ from what is expected or from each other, so the
    // checks show that MUT_first_init takes the switches from ZELV_env and overwrites what the
    // record held before.
    ZELV_env.optSecure = true;
    ZELV_env.optEcho = false;
    ZELV_env.optWarn = true;
    ZELV_env.userOptions = "-x 1";
    MEVV_pref.maxtime = 5;
    MUT_first_init();
    EXPECT_EQ(MEVV_pref.secureKernel, 1);
    EXPECT_EQ(MEVV_pref.echo, 0);
    EXPECT_EQ(MEVV_pref.prompt, 1);
    EXPECT_EQ(MEVV_pref.warnChanges, 1);
    EXPECT_EQ(MEVV_pref.signedLibOnly, 0);
    EXPECT_EQ(MEVV_pref.maxtime, 0);
    EXPECT_EQ(MEVV_pref.keepOrder, 1);
    EXPECT_EQ(MEVV_pref.typeCheck, 2);
    EXPECT_EQ(MEVV_pref.ansi, 1);
    EXPECT_STREQ(MEVV_pref.floatFormat, "g");
    EXPECT_STREQ(MEVV_pref.matrixSeparator, ", ");
    EXPECT_STREQ(MEVV_pref.timesDot, " ");
    EXPECT_STREQ(MEVV_pref.promptString, ">> ");

    // Only numbers and C strings are checked before this start; the value preferences are looked
    // at after it.
    kxtest::start("MUT");
    EXPECT_THAT(values(), ::testing::ElementsAre("NIL", "NIL", "NIL", "NIL", "NIL", "NIL", "NIL",
                                                 "NIL", "FALSE", "-x 1"));
    // Both are filled so that the reset has something to clear; it has to leave them null.
    ZELV_env.libPathValue = str("lib");
    ZELV_env.packPathValue = str("pack");
    // A reset puts back the defaults and fresh values.
    ZELV_env.optEcho = true;
    MMMreplace(&MEVV_pref.alias, MNST_ref(str("changed")));
    MUT_reset();
    EXPECT_EQ(MEVV_pref.echo, 1);
    EXPECT_EQ(values()[1], "NIL");
    EXPECT_EQ(ZELV_env.libPathValue, nullptr);
    EXPECT_EQ(ZELV_env.packPathValue, nullptr);

    MUT_exit();
    EXPECT_THAT(values(), ::testing::ElementsAre("null", "null", "null", "null", "null", "null",
                                                 "null", "null", "null", "?"));
    EXPECT_EQ(MEVV_pref.userOptions, nullptr);
    EXPECT_EQ(MEVV_pref.promptString, nullptr);
    EXPECT_EQ(MEVV_print_error_hook, MEV_default_print_error);
    // MUT_exit has put the default error printer back and emptied the record, so the rest of the
    // test restores what later tests rely on. The switches are set before MUT_first_init because
    // it copies them into the record.
    MUT_install_error_printer();
    ZELV_env.optSecure = false;
    ZELV_env.optEcho = true;
    ZELV_env.optWarn = false;
    ZELV_env.userOptions.clear();
    MUT_first_init();
}

TEST_F(UtilsTest, ClocksAlarmAndSystem) {
    const long cpu = MUT_clock();
    EXPECT_GE(cpu, 0);
    const long wall = MUT_clock_msec();
    // One clock counts milliseconds and the other whole seconds, so they are compared in seconds
    // with room for rounding and a slow run.
    EXPECT_NEAR(static_cast<double>(wall) / 1000.0, static_cast<double>(std::time(nullptr)), 2.0);

    // A lambda without captures converts to a plain function pointer, which can be compared with
    // the installed handler.
    void (*handler)(int) = [](int) {};
    EXPECT_EQ(MUT_set_alarm(100, handler), 0u);
    struct sigaction action;
    // With a null new action, sigaction only reports the present one.
    sigaction(SIGALRM, nullptr, &action);
    EXPECT_EQ(action.sa_handler, handler);
    // The result is what was left of the earlier alarm. Of its 100 seconds one may already have
    // begun, so 99 is accepted too.
    EXPECT_GE(MUT_set_alarm(200, handler), 99u);
    MUT_reset_alarm();
    // alarm(0) returns the seconds of a pending alarm, so 0 shows that the reset cancelled it and
    // did not just change the handler.
    EXPECT_EQ(alarm(0), 0u);
    sigaction(SIGALRM, nullptr, &action);
    EXPECT_EQ(action.sa_handler, SIG_DFL);

    // The result is the raw wait status, which has the exit code in its second byte: 3 becomes
    // 768.
    EXPECT_EQ(MUT_system("exit 3"), 3 << 8);
    ZELV_services.secure_kernel = [] { return true; };
    EXPECT_EQ(errorOf([] { MUT_system("exit 3"); }), 1107);
    // The hook is global, so the default is put back before anything else runs.
    ZELV_services.secure_kernel = ZELV_default_services.secure_kernel;
    EXPECT_EQ(kxutils::printed("_err"), "Error: Secure kernel, permission denied [system call]\n");
}

TEST_F(UtilsTest, ResourcesAndStatistics) {
    ::testing::internal::CaptureStderr();
    MUT_print_resources();
    const std::string raw = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(raw, ::testing::MatchesRegex("\n\\[used=[0-9]+k, reserved=[0-9]+k, seconds=[0-9]+\\]\n\n"));

    // The statistics go into a collector and reach the output only when it is printed, whereas the
    // resource line above goes straight to stderr.
    MIOT_collect collect;
    MUT_print_statistics(&collect);
    collect.print(MIOV_ot_other, false);
    const std::string text = kxutils::printed("_oth");
    EXPECT_THAT(text, ::testing::MatchesRegex("STATISTICS:\n\nUsed bytes: +[0-9]+\nReserved bytes: +[0-9]+\n"));
    // The pattern above accepts any number of blanks, so this check fixes the width of the column.
    // The heading and its two line ends take 13 characters, which is where the label starts.
    EXPECT_EQ(text.find("Used bytes:            "), 13u);
}
