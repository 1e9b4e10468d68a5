// Environment variables: the checks and defaults of the write hooks, the
// read hooks, the constants, the path variables, the frame-local values,
// the state snapshot and the reset.
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_pari.h"
#include "arith/mca_precision.h"
#include "out/mio_out.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_index.h"
#include "lang/mev_state.h"
#include "lang/mfr_frame.h"
#include "lang/mhi_history.h"
#include "lang/mid_envvars.h"
#include "lang/mid_ident.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/mtr_code.h"
#include "store/mtr_codes.h"
#include "store/mtr_constructors.h"
#include "doubles_envvars.h"
#include "doubles_fixture.h"
#include "text_case.h"

namespace {

using namespace kxenv;

using EnvVars = kxtest::DoublesTest<setUp, tearDown>;

// Assigns value (taken over; null deletes) to the variable; the kernel
// error raised, 0 when none.
int32_t setVar(MMMTheader* var, MMMTheader* value) {
    // The reference owns the value from here on, so it is released even when the assignment
    // throws. A null value passes through and asks for deletion.
    MNST_ref v(value);
    int32_t code = 0;
    try {
        MMMfree(MID_replace_ident_val(var, v.get(), 0, MFRV_CURRENT_FRAME, false));
    } catch (const MEVT_error& e) {
        code = e.code;
    }
    // Cleared on both paths, so that a refused assignment leaves no error state behind for the
    // next call in the same test.
    MEVV_ERROR = 0;
    return code;
}

// The variable as a read gives it.
std::string readVar(MMMTheader* var) {
    MNST_ref v(MID_read_ident_val(var));
    return show(v);
}

// The value stored for the variable in exactly the current frame.
std::string storedVar(MMMTheader* var) {
    // Compared with readVar, this shows whether a value the hook changed or supplied, such as a
    // default, was really put into the frame.
    MNST_ref v(MID_read_ident_val(var, MFRV_CURRENT_FRAME, false));
    return show(v);
}

TEST_F(EnvVars, IntegerVariablesAcceptOrRefuseWithTheirName) {
    struct Row {
        MMMTheader** var;
        const char* value;
        bool accepted;
    };
    // The rows run in order on shared state, and each accepted value stays until the next accepted
    // one. Most limits are tried from both sides, such as 1000 and 1001 for MAXLEVEL or 9 and 10
    // for TEXTWIDTH. 1099511627776 is 2^40, too large for 32 bits.
    const Row rows[] = {
        {&ID_DIGITS, "0", true},        {&ID_DIGITS, "-1", false},
        {&ID_DIGITS, "2.5", false},     {&ID_DIGITS, "1099511627776", false},
        {&ID_DIGITS, "40", true},       {&ID_ORDER, "0", false},
        {&ID_ORDER, "1", true},         {&ID_HISTORY, "-1", false},
        {&ID_HISTORY, "0", true},       {&ID_LEVEL, "0", false},
        {&ID_LEVEL, "5000", true},      {&ID_MAXLEVEL, "1000", true},
        {&ID_MAXLEVEL, "1001", false},  {&ID_MAXLEVEL, "0", false},
        {&ID_MAXDEPTH, "1", true},      {&ID_MAXDEPTH, "1001", false},
        {&ID_TEXTWIDTH, "9", false},    {&ID_TEXTWIDTH, "10", true},
    };
    for (const Row& r : rows) {
        MMMTheader* var = *r.var;
        const std::string name = MNS_ident_text(var);
        // Taken before the write, because a refused value must leave the earlier one readable. For
        // DIGITS := -1 that is the 0 accepted one row before.
        const std::string before = readVar(var);
        gMessages.clear();
        const int32_t code = setVar(var, number(r.value));
        if (r.accepted) {
            EXPECT_EQ(code, 0) << name << " := " << r.value;
            EXPECT_EQ(readVar(var), r.value) << name;
            EXPECT_EQ(storedVar(var), r.value) << name;
        } else {
            EXPECT_EQ(code, 1012) << name << " := " << r.value;
            EXPECT_EQ(lastMessage(), "Error: Argument out of range [" + name + "]");
            EXPECT_EQ(readVar(var), before) << name << ": nothing changes";
        }
    }
    // The kernel's own globals must match the last accepted row of each variable, not only the
    // values that a read returns. For DIGITS the working precision has to follow as well.
    EXPECT_EQ(MCAV_DEC_DIGITS, 40);
    EXPECT_EQ(prec, MCA_digits_to_prec(40));
    EXPECT_EQ(MEVV_LEVEL, 5000);
    EXPECT_EQ(MEVV_MAXLEVEL, 1000);
    EXPECT_EQ(MEVV_MAXDEPTH, 1);
    EXPECT_EQ(MEVV_TEXTWIDTH, 10);
    EXPECT_EQ(MID_get_order(), 1);
    EXPECT_EQ(MHI_get_HISTORY(), 0);
}

TEST_F(EnvVars, NilAndDeletionRestoreTheDefaults) {
    struct Row {
        MMMTheader** var;
        const char* changed;
        const char* fallback;
    };
    // Each changed value differs from its default, so a write that did nothing would fail the
    // check in the middle rather than pass as a restored default.
    const Row rows[] = {
        {&ID_DIGITS, "30", "10"},   {&ID_ORDER, "3", "6"},       {&ID_HISTORY, "4", "20"},
        {&ID_LEVEL, "7", "100"},    {&ID_MAXLEVEL, "7", "100"},  {&ID_MAXDEPTH, "7", "500"},
        {&ID_TEXTWIDTH, "40", "75"},
    };
    for (const Row& r : rows) {
        // Deletion is a null value and NIL is an ordinary assignment, yet both must end alike: the
        // default is stored in the frame, and the variable is not left without a value.
        for (bool deletion : {false, true}) {
            ASSERT_EQ(setVar(*r.var, number(r.changed)), 0);
            ASSERT_EQ(readVar(*r.var), r.changed);
            EXPECT_EQ(setVar(*r.var, deletion ? nullptr : MMMcopy(ZELV_CAT_NIL)), 0);
            EXPECT_EQ(readVar(*r.var), r.fallback) << MNS_ident_text(*r.var);
            EXPECT_EQ(storedVar(*r.var), r.fallback) << MNS_ident_text(*r.var);
        }
    }
    EXPECT_EQ(prec, MCA_digits_to_prec(10));
    ASSERT_EQ(setVar(ID_PRETTYPRINT, MMMcopy(ZELV_CAT_BOOL_FALSE)), 0);
    EXPECT_FALSE(MIOV_PRETTY_PRINT);
    EXPECT_EQ(readVar(ID_PRETTYPRINT), "FALSE");
    EXPECT_EQ(setVar(ID_PRETTYPRINT, MMMcopy(ZELV_CAT_NIL)), 0);
    EXPECT_TRUE(MIOV_PRETTY_PRINT);
    EXPECT_EQ(readVar(ID_PRETTYPRINT), "TRUE");
    // UNKNOWN is a boolean constant too, but the switch takes only TRUE and FALSE. It is refused
    // with the same code as the integer 1, and the setting stays as it was.
    EXPECT_EQ(setVar(ID_PRETTYPRINT, MMMcopy(ZELV_CAT_BOOL_UNKNOWN)), 1012);
    EXPECT_EQ(setVar(ID_PRETTYPRINT, num(1)), 1012);
    EXPECT_TRUE(MIOV_PRETTY_PRINT);
}

TEST_F(EnvVars, MaxeffortStoresTheFloat) {
    // The integer is turned into a float before it is stored, so the read, the frame and the
    // global all show 5f.
    ASSERT_EQ(setVar(ID_MAXEFFORT, num(5)), 0);
    EXPECT_EQ(readVar(ID_MAXEFFORT), "5f");
    EXPECT_EQ(storedVar(ID_MAXEFFORT), "5f");
    EXPECT_EQ(show(MIDV_MAXEFFORT), "5f");
    // A value of the wrong type gives 1005, a number outside the range gives 1012. Neither refusal
    // may disturb the stored 5f.
    EXPECT_EQ(setVar(ID_MAXEFFORT, str("a")), 1005);
    EXPECT_EQ(lastMessage(), "Error: Illegal argument [MAXEFFORT]");
    EXPECT_EQ(setVar(ID_MAXEFFORT, num(-2)), 1012);
    EXPECT_EQ(readVar(ID_MAXEFFORT), "5f");
    EXPECT_EQ(setVar(ID_MAXEFFORT, MMMcopy(ZELV_CAT_NIL)), 0);
    EXPECT_EQ(readVar(ID_MAXEFFORT), "1e+06f");
    // The float form of the read hook is the same float.
    MNST_ref f(MID_read_ident_float_val(ID_MAXEFFORT));
    EXPECT_EQ(show(f), "1e+06f");
}

TEST_F(EnvVars, ConstantsCannotBeAssignedAndFloatAtTheCurrentDigits) {
    for (MMMTheader* c : {ID_PI, ID_EULER, ID_CATALAN}) {
        gMessages.clear();
        EXPECT_EQ(setVar(c, num(3)), 1011);
        EXPECT_EQ(lastMessage(), std::string("Error: Invalid left-hand side [") +
                                     MNS_ident_text(c) + "]");
        EXPECT_EQ(setVar(c, MMMcopy(ZELV_CAT_NIL)), 0) << "NIL stores nothing";
        EXPECT_EQ(readVar(c), "null") << "stays symbolic";
        MNST_ref v(MEV_eval(c, MEV_CTX_STMT, 0));
        // Compared by address: evaluation must hand back the identifier itself, not an equal copy
        // or a number.
        EXPECT_EQ(v.get(), c);
    }
    ASSERT_EQ(setVar(ID_DIGITS, num(30)), 0);
    MNST_ref pi(MEV_float(ID_PI));
    ASSERT_TRUE(MTR_is_cat(pi, DOM_FLOAT));
    {
        // The block limits the life of the mark and of the PARI numbers made after it, so none of
        // them is in use when DIGITS changes below.
        MCAT_stack_mark mark;
        MCAT_gen g = MCA_cat_to_pari(pi);
        // The word count shows that the float has the full length for 30 digits, and the
        // comparison with PARI's own pi at that length shows that the value agrees.
        EXPECT_EQ(MCA_gen_real_words(g), MCA_digits_to_prec(30));
        EXPECT_EQ(MCAP::gcmp(g, MCAP::mppi(MCA_digits_to_prec(30))), 0);
    }
    ASSERT_EQ(setVar(ID_DIGITS, num(10)), 0);
    MNST_ref pi10(MEV_float(ID_PI));
    EXPECT_EQ(show(pi10), "3.14159f");
    MNST_ref e(MEV_float(ID_EULER));
    EXPECT_EQ(show(e), "0.577216f");
    MNST_ref g(MEV_float(ID_CATALAN));
    EXPECT_EQ(show(g), "0.915966f");
}

TEST_F(EnvVars, ConstantsFirstReadAtFewDigitsAsIfComputedAtStart) {
    // The constants are computed on their first read after start or reset,
    // at the start precision: read first at 3 digits they are the start
    // values brought to 3 digits, not values computed at 3 digits.
    ASSERT_LT(MCA_digits_to_prec(3), MCA_digits_to_prec(10));
    // Runs one order of reads from a fresh reset. With true, the constants are read at 10 digits
    // and then again at 3; with false, the read at 3 digits is the first. The caller owns the
    // three returned values and frees them after the comparison.
    auto readAt3 = [&](bool readAt10First) {
        MID_env_reset();
        if (readAt10First)
            for (MMMTheader* c : {ID_PI, ID_EULER, ID_CATALAN}) MNST_ref v(MEV_float(c));
        EXPECT_EQ(setVar(ID_DIGITS, num(3)), 0);
        std::vector<MMMTheader*> values;
        for (MMMTheader* c : {ID_PI, ID_EULER, ID_CATALAN}) values.push_back(MEV_float(c));
        // A first read at 3 digits has to work at the higher start precision for a while. Both the
        // word precision and the digit count must be back at 3 afterwards.
        EXPECT_EQ(prec, MCA_digits_to_prec(3)) << "the read leaves the precision";
        EXPECT_EQ(MCAV_DEC_DIGITS, 3);
        EXPECT_EQ(setVar(ID_DIGITS, num(10)), 0);
        return values;
    };
    const std::vector<MMMTheader*> started = readAt3(true);
    const std::vector<MMMTheader*> first = readAt3(false);
    for (size_t i = 0; i < 3; ++i) {
        MCAT_stack_mark mark;
        MCAT_gen a = MCA_cat_to_pari(started[i]), b = MCA_cat_to_pari(first[i]);
        // Length and value are both compared, since a constant computed directly with fewer words
        // could differ in its last bits from a longer one that was shortened.
        EXPECT_EQ(MCA_gen_real_words(a), MCA_gen_real_words(b)) << i;
        EXPECT_EQ(MCAP::gcmp(a, b), 0) << i;
        MMMfree(started[i]);
        MMMfree(first[i]);
    }
}

TEST_F(EnvVars, PathTextsSplitAtCommasAndGetTheirSlash) {
    // One piece gives a plain string, several give an _exprseq. Blanks after a comma are dropped,
    // and a slash is added only where it is missing. A leading comma does not split but stays in
    // the name, while a trailing one yields an empty second piece that gets no slash.
    const kxtest::TextCase rows[] = {
        {"", "\"\""},
        {"a", "\"a/\""},
        {"a/", "\"a/\""},
        {",a", "\",a/\""},
        {"a, b,  c", "_exprseq(\"a/\", \"b/\", \"c/\")"},
        {"a,", "_exprseq(\"a/\", \"\")"},
    };
    for (const auto& r : rows) {
        MNST_ref v(MID_split_path_string(r.in));
        EXPECT_EQ(show(v), r.out) << r.in;
    }
    // Folder names are not limited in length.
    const std::string longName(5000, 'f');
    // A name of 5000 characters must come back with 5001, so nothing may be cut off on the way. A
    // null path is handed back as null.
    MNST_ref s(str(longName.c_str()));
    MNST_ref folder(MID_concat_path_delimiter(s));
    EXPECT_EQ(std::string(MSR_get_string(folder)), longName + "/");
    EXPECT_EQ(MID_concat_path_delimiter(nullptr), nullptr);
}

TEST_F(EnvVars, PathVariables) {
    // A string is one folder, never split.
    ASSERT_EQ(setVar(ID_LIBPATH, str("a,b")), 0);
    EXPECT_EQ(readVar(ID_LIBPATH), "\"a,b/\"");
    EXPECT_EQ(show(ZELV_env.libPathValue), "\"a,b/\"");
    // NIL splits the start-up text.
    ZELV_env.setLibPath("l1, l2/");
    ASSERT_EQ(setVar(ID_LIBPATH, MMMcopy(ZELV_CAT_NIL)), 0);
    EXPECT_EQ(readVar(ID_LIBPATH), "_exprseq(\"l1/\", \"l2/\")");
    ZELV_env.setLibPath("");

    ASSERT_EQ(setVar(ID_READPATH, call("_exprseq", {str("r1"), str("r2/")})), 0);
    EXPECT_EQ(readVar(ID_READPATH), "_exprseq(\"r1/\", \"r2/\")");
    // One element that is not a string refuses the whole sequence. After this and the refused
    // number, the earlier two folders must still be in place.
    EXPECT_EQ(setVar(ID_READPATH, call("_exprseq", {str("r"), num(1)})), 1005);
    EXPECT_EQ(lastMessage(), "Error: Illegal argument [READPATH]");
    EXPECT_EQ(setVar(ID_READPATH, num(5)), 1005);
    EXPECT_EQ(readVar(ID_READPATH), "_exprseq(\"r1/\", \"r2/\")");
    ASSERT_EQ(setVar(ID_READPATH, MMMcopy(ZELV_CAT_NIL)), 0);
    EXPECT_EQ(ZELV_env.readPathValue, nullptr);

    ASSERT_EQ(setVar(ID_WRITEPATH, str("w")), 0);
    EXPECT_EQ(show(ZELV_env.writePathValue), "\"w/\"");
    // WRITEPATH names a single folder, so it refuses a sequence of strings of the kind READPATH
    // has just accepted.
    EXPECT_EQ(setVar(ID_WRITEPATH, call("_exprseq", {str("a"), str("b")})), 1005);
    EXPECT_EQ(lastMessage(), "Error: Illegal argument [WRITEPATH]");
    ASSERT_EQ(setVar(ID_WRITEPATH, MMMcopy(ZELV_CAT_NIL)), 0);
    EXPECT_EQ(ZELV_env.writePathValue, nullptr);
    EXPECT_EQ(readVar(ID_WRITEPATH), "null");
    // The float form of a path read is nothing.
    EXPECT_EQ(MID_read_ident_float_val(ID_WRITEPATH), nullptr);
}

TEST_F(EnvVars, PackagePathDefaultsFromRootAndHome) {
    const char* root = std::getenv("Kalix_ROOT_PATH");
    const char* home = std::getenv("HOME");
    // Copied into strings at once, because the pointers that getenv returns may no longer be valid
    // after the setenv calls below.
    const std::string savedRoot = root ? root : "";
    const std::string savedHome = home ? home : "";
    char program[] = "kalix";
    char* argv[] = {program, nullptr};
    ZELV_env.setDefaults(1, argv);

    setenv("Kalix_ROOT_PATH", "/r", 1);
    setenv("HOME", "/h", 1);
    // NIL builds the default from both variables: /r gives /r/packages/ and /h gives the folder
    // under the user's home, in that order.
    ASSERT_EQ(setVar(ID_PACKAGEPATH, MMMcopy(ZELV_CAT_NIL)), 0);
    EXPECT_EQ(readVar(ID_PACKAGEPATH), "_exprseq(\"/r/packages/\", \"/h/.kalixpro32/packages/\")");
    // Without the root variable the folder is relative; -F drops the home.
    unsetenv("Kalix_ROOT_PATH");
    ZELV_env.readPackageInit = false;
    // Calls the hook directly, so the stored variable is left alone. With a single folder
    // remaining, the result is a plain string instead of a sequence.
    MNST_ref v(MID_change_pack_path(ZELV_CAT_NIL));
    EXPECT_EQ(show(v), "\"packages/\"");
    ZELV_env.readPackageInit = true;

    // The root variable has already been removed above, so it only needs setting again if it
    // existed. HOME still holds the test's value and needs both branches.
    if (root) setenv("Kalix_ROOT_PATH", savedRoot.c_str(), 1);
    if (home) setenv("HOME", savedHome.c_str(), 1);
    else unsetenv("HOME");
}

TEST_F(EnvVars, TextwidthTellsTheActiveClient) {
    // Both are static so that the lambdas below can use them without a capture. The address of tag
    // merely serves as a non-null client; the replacement sender ignores it.
    static int32_t told = -1;
    static char tag;
    const auto savedClient = ZELV_services.act_client;
    const auto savedSender = MIDV_send_textwidth_changed;
    ZELV_services.act_client = [] { return reinterpret_cast<MCLT_client*>(&tag); };
    MIDV_send_textwidth_changed = [](MCLT_client*, int32_t width) { told = width; };
    EXPECT_EQ(setVar(ID_TEXTWIDTH, num(50)), 0);
    EXPECT_EQ(told, 50);
    EXPECT_EQ(setVar(ID_TEXTWIDTH, num(3)), 1012);
    EXPECT_EQ(told, 50) << "a refused width is not sent";
    // Restoring the default counts as a change too, so the client is told 75 although no width was
    // given.
    EXPECT_EQ(setVar(ID_TEXTWIDTH, MMMcopy(ZELV_CAT_NIL)), 0);
    EXPECT_EQ(told, 75);
    ZELV_services.act_client = savedClient;
    MIDV_send_textwidth_changed = savedSender;
}

TEST_F(EnvVars, ValuesFollowTheCurrentFrame) {
    MNST_ref inner(MTR_new_cat_frame(MMMcopy(MFRV_ROOT_FRAME), str("inner")));
    // The write goes to the inner frame while the root frame is current. The hook still sets the
    // global to 20, and only the update below brings it back to the current frame's 10.
    MMMfree(MID_replace_ident_val(ID_DIGITS, MNST_ref(num(20)), 0, inner, false));
    MMMfree(MID_replace_ident_val(ID_MAXLEVEL, MNST_ref(num(50)), 0, inner, false));
    EXPECT_EQ(MCAV_DEC_DIGITS, 20) << "the write hook ran";
    MID_updateEnvValues();
    EXPECT_EQ(MCAV_DEC_DIGITS, 10) << "the root frame's value again";

    // After a change of frame the update reloads the globals. DIGITS and MAXLEVEL come from the
    // inner frame, while MAXDEPTH, never set there, is found in its parent.
    MFR_change_currentFrame(inner, false);
    MID_updateEnvValues();
    EXPECT_EQ(MCAV_DEC_DIGITS, 20);
    EXPECT_EQ(MEVV_MAXLEVEL, 50);
    EXPECT_EQ(MEVV_MAXDEPTH, 500) << "inherited from the root frame";
    MFR_change_currentFrame(MFRV_ROOT_FRAME, false);
    MID_updateEnvValues();
    EXPECT_EQ(MCAV_DEC_DIGITS, 10);
    EXPECT_EQ(MEVV_MAXLEVEL, 100);
}

TEST_F(EnvVars, SnapshotRestoresOrderHistoryAndMaxeffort) {
    // Has to be constructed before the assignments: it keeps the values of that moment, and
    // error_reset puts them back.
    MEVT_save_state saved;
    ASSERT_EQ(setVar(ID_ORDER, num(9)), 0);
    ASSERT_EQ(setVar(ID_HISTORY, num(2)), 0);
    ASSERT_EQ(setVar(ID_MAXEFFORT, num(7)), 0);
    ASSERT_EQ(setVar(ID_DIGITS, num(25)), 0);
    saved.error_reset();
    EXPECT_EQ(MID_get_order(), 6);
    EXPECT_EQ(MHI_get_HISTORY(), 20);
    EXPECT_EQ(show(MIDV_MAXEFFORT), "1e+06f");
    EXPECT_EQ(MCAV_DEC_DIGITS, 10);
}

TEST_F(EnvVars, ResetRestoresPrecisionOrderAndMaxeffort) {
    ASSERT_EQ(setVar(ID_DIGITS, num(40)), 0);
    ASSERT_EQ(setVar(ID_ORDER, num(2)), 0);
    ASSERT_EQ(setVar(ID_MAXEFFORT, num(3)), 0);
    // Reading pi at 40 digits fills the cached constant, which the next line confirms. Without
    // that, the check after the reset could not show that the long value is gone.
    MNST_ref pi40(MEV_float(ID_PI));
    ASSERT_NE(MCAV_gpi, nullptr);
    MID_env_reset();
    EXPECT_EQ(MCAV_DEC_DIGITS, 10);
    EXPECT_EQ(MID_get_order(), 6);
    EXPECT_EQ(readVar(ID_MAXEFFORT), "1e+06f");
    MNST_ref pi(MEV_float(ID_PI));
    MCAT_stack_mark mark;
    // A constant left over from before the reset would be as long as 40 digits require. The word
    // count must instead be the one for 10 digits.
    EXPECT_EQ(MCA_gen_real_words(MCA_cat_to_pari(pi)), MCA_digits_to_prec(10))
        << "recomputed at 10 digits";
}

TEST_F(EnvVars, StartUpCreatesTheVariablesListAndCodes) {
    ASSERT_TRUE(MTR_is_cat(MIDV_env_list, DOM_LIST));
    const char* const order[] = {"DIGITS",   "ORDER",     "MAXEFFORT", "HISTORY",  "LEVEL",
                                 "MAXLEVEL", "MAXDEPTH",  "TEXTWIDTH", "PRETTYPRINT",
                                 "READPATH", "WRITEPATH", "LIBPATH",   "PACKAGEPATH"};
    // The exact count is asserted first, so the loop below cannot read past the end of the list or
    // overlook an additional variable. Position matters as well: each entry is compared with the
    // name at the same index.
    ASSERT_EQ(MMMcounter(MIDV_env_list), 13u);
    for (size_t i = 0; i < 13; ++i) {
        MMMTheader* v = *MMMgetPtrAdr(MIDV_env_list, i);
        EXPECT_STREQ(MNS_ident_text(v), order[i]);
        EXPECT_TRUE(MID_has_write_hook(v) && MID_has_read_hook(v)) << order[i];
    }
    // Recorded in the root frame at start-up: the module's own variables,
    // and LEVEL, MAXLEVEL, MAXDEPTH through the evaluator's start-up.
    for (MMMTheader* v : {ID_DIGITS, ID_ORDER, ID_MAXEFFORT, ID_HISTORY, ID_LEVEL, ID_MAXLEVEL,
                          ID_MAXDEPTH})
        EXPECT_NE(storedVar(v), "null") << MNS_ident_text(v);
    EXPECT_EQ(storedVar(ID_DIGITS), "10");
    EXPECT_EQ(storedVar(ID_LEVEL), "100");
    // Every hook is registered under its code number.
    for (const MTRT_code_decl& d : MID_env_codes) {
        MNST_ref code(MTR_find_code_for_number(d.number));
        ASSERT_NE(code.get(), nullptr) << d.number;
        EXPECT_EQ(MTR_code_function(code), d.function) << d.number;
    }
    // Names one hook directly, so that at least one pairing of number and function is checked
    // independently of the table.
    MNST_ref digitsHook(MTR_find_code_for_number(MTR_CODE_MID_change_digits));
    EXPECT_EQ(MTR_code_function(digitsHook), MTR_code_fn(MID_change_digits));
    EXPECT_EQ(show(MIDV_exp1), "exp(1)");
}

}  // namespace
