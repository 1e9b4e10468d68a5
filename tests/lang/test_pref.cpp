// Preferences (_pref) and the parser and output configuration
// (_parser_config, outputFormat, outputType) as typed by a user.
#include <gtest/gtest.h>

#include "kalix_session.h"

namespace {

// Rows run in order against one session, so a row may rely on what an earlier one set, and
// inserting or moving rows can change later results. Each pair is the typed input and the text
// expected back, with an empty string where nothing is printed. An unknown key given as an
// identifier answers FAIL, whereas an argument of the wrong shape, such as a number or a string,
// raises an error.
TEST(LangPref, KeysAndArguments) {
    // Kernel is read-only without complaining: assigning 7 answers with the same triple as a read,
    // and the read after it shows that nothing was stored.
    kxlang::expectAll({
        {"_pref();", ""},
        {"_pref(Foo);", "FAIL"},
        {"_pref(Foo = 1);", "FAIL"},
        // keys are whole, case-sensitive names
        {"_pref(report);", "FAIL"},
        {"_pref(Repor);", "FAIL"},
        {"_pref(3 = 4);", "FAIL"},
        {"_pref(Report, Echo);", "Error: Wrong number of arguments [_pref]"},
        {"_pref(f(Report));", "Error: Illegal argument [pref]"},
        {"_pref(3);", "Error: Illegal argument [_pref]"},
        {"_pref(\"Report\");", "Error: Illegal argument [_pref]"},
        {"_pref(Kernel);", "[3, 2, 0]"},
        {"_pref(Kernel = 7);", "[3, 2, 0]"},
        {"_pref(Kernel);", "[3, 2, 0]"},
    });
}

// Refused values answer FAIL and must leave the stored one alone, which is why reads follow the
// refusals: Report is still 4 after 10, -1, x and 10^20 have been turned down. Conversion happens
// before the range check, so 9/2 = 4.5 is stored as 5.
TEST(LangPref, NumericPreferencesCheckTheirRange) {
    // The Maxmem limit fits units of 1000 bytes in a signed 32-bit count: 2147483 gives
    // 2147483000, below 2147483647, while 2147484 gives 2147484000, above it. For Maxtime, -3/4
    // rounds to -1 and is refused, but -0.4 rounds to 0 and is stored. At the top, 2147483647 +
    // 2/5 rounds down and fits, while 2147483647.5 rounds up to 2147483648 and does not. A
    // successful assignment adds nothing to a sequence, so the -0.4 row prints just "0", not a
    // pair.
    kxlang::expectAll({
        {"_pref(Report);", "0"},
        {"_pref(Report = 4);", ""},
        {"_pref(Report);", "4"},
        {"_pref(Report = 10);", "FAIL"},
        {"_pref(Report = -1);", "FAIL"},
        {"_pref(Report = x);", "FAIL"},
        {"_pref(Report = 10^20);", "FAIL"},
        {"_pref(Report);", "4"},
        // numbers are converted to machine integers first
        {"_pref(Report = 9/2);", ""},
        {"_pref(Report);", "5"},
        {"_pref(Report = 0);", ""},
        {"_pref(Maxmem = 1000);", ""},
        {"_pref(Maxmem);", "1000"},
        {"_pref(Maxmem = -1);", "FAIL"},
        // byte counts beyond the field are refused, not wrapped
        {"_pref(Maxmem = 2147484);", "FAIL"},
        {"_pref(Maxmem = 2000000000);", "FAIL"},
        {"_pref(Maxmem = 2147483);", ""},
        {"_pref(Maxmem);", "2147483"},
        {"_pref(Maxmem = 0);", ""},
        {"_pref(Maxtime = 30);", ""},
        {"_pref(Maxtime);", "30"},
        {"_pref(Maxtime = -3);", "FAIL"},
        {"_pref(Maxtime = 1.0e100);", "FAIL"},
        // floats and rationals round half upwards before the range check: a
        // negative one is refused, not taken as 0
        {"_pref(Maxtime = -1.0), _pref(Maxtime);", "FAIL, 30"},
        {"_pref(Maxtime = -3/4), _pref(Maxtime);", "FAIL, 30"},
        {"_pref(Maxtime = -0.4), _pref(Maxtime);", "0"},
        {"_pref(Maxtime = 2147483647.0), _pref(Maxtime);", "2147483647"},
        {"_pref(Maxtime = 2147483647 + 2/5), _pref(Maxtime);", "2147483647"},
        {"_pref(Maxtime = 2147483647.5);", "FAIL"},
        {"_pref(Report = -0.6), _pref(Report);", "FAIL, 0"},
        {"_pref(Maxtime = 0);", ""},
    });
}

// Overlong text is cut without an error: TimesDot keeps nine characters of the twelve given, and
// MatrixSeparator four of six. FloatFormat is stricter and takes a single known letter, so "ee"
// and the empty string are refused. It also accepts the bare identifier f, while PromptString
// refuses the identifier kx.
TEST(LangPref, TextPreferences) {
    // Assigning TimesDot returns the previous value, unlike the other settings here, so setting 42
    // prints the old blank and the next read gives "*", the character with code 42. FloatFormat
    // goes back to "g" before the TrailingZeroes rows, because those expect 0.5 in plain notation
    // and not as 5.0e-1.
    kxlang::expectAll({
        {"_pref(FloatFormat);", "\"g\""},
        {"_pref(FloatFormat = \"x\");", "FAIL"},
        {"_pref(FloatFormat = \"ee\");", "FAIL"},
        {"_pref(FloatFormat = \"\");", "FAIL"},
        {"_pref(FloatFormat = \"e\");", ""},
        {"_pref(FloatFormat);", "\"e\""},
        {"0.5;", "5.0e-1"},
        // an identifier of that name is taken by its text
        {"_pref(FloatFormat = f);", ""},
        {"_pref(FloatFormat);", "\"f\""},
        {"_pref(FloatFormat = \"g\");", ""},
        {"_pref(TrailingZeroes = TRUE): 0.5;", "0.5000000000"},
        {"_pref(TrailingZeroes = FALSE): 0.5;", "0.5"},
        {"_pref(TimesDot = 42);", "\" \""},
        {"_pref(TimesDot);", "\"*\""},
        {"_pref(TimesDot = 0);", "FAIL"},
        {"_pref(TimesDot = 255);", "FAIL"},
        {"_pref(TimesDot = 1.5);", "FAIL"},
        {"_pref(TimesDot = \"abcdefghijkl\");", "\"*\""},
        {"_pref(TimesDot);", "\"abcdefghi\""},
        {"_pref(MatrixSeparator);", "\", \""},
        {"_pref(MatrixSeparator = \"abcdef\");", ""},
        {"_pref(MatrixSeparator);", "\"abcd\""},
        {"_pref(MatrixSeparator = 1);", "FAIL"},
        {"_pref(MatrixSeparator);", "\"abcd\""},
        {"_pref(PromptString);", "\">> \""},
        // the harness reads the prompt: it is changed and restored in one line
        {"_pref(PromptString = \"kx> \"): p := _pref(PromptString): "
         "_pref(PromptString = \">> \"): p;",
         "\"kx> \""},
        {"_pref(PromptString = kx);", "FAIL"},
        {"_pref(UserOptions = 1);", "FAIL"},
        {"_pref(UserOptions = \"-x\");", ""},
        {"_pref(UserOptions);", "\"-x\""},
    });
}

// Switches take just TRUE or FALSE; UNKNOWN and 1 are refused and the old value stays. Named
// settings take identifiers from their own set, so the string "Always" fails for TypeCheck, and
// Interactive, which TypeCheck reports as its initial value, fails for KeepOrder.
TEST(LangPref, SwitchesAndNamedSettings) {
    // SignedLibOnly goes one way: assigning FALSE fails even while it is still FALSE, and again
    // after it has been set to TRUE. NoProcRemTab reads FALSE until a list is stored, then returns
    // that list, and a refused 3 does not disturb it.
    kxlang::expectAll({
        {"_pref(WarnChanges);", "FALSE"},
        {"_pref(WarnChanges = TRUE);", ""},
        {"_pref(WarnChanges);", "TRUE"},
        {"_pref(WarnChanges = UNKNOWN);", "FAIL"},
        {"_pref(WarnChanges = 1);", "FAIL"},
        {"_pref(WarnChanges);", "TRUE"},
        {"_pref(Ansi);", "TRUE"},
        {"_pref(Ansi = FALSE);", ""},
        {"_pref(Ansi);", "FALSE"},
        {"_pref(TrailingZeroes = TRUE);", ""},
        {"_pref(TrailingZeroes);", "TRUE"},
        {"_pref(DbgAutoList = TRUE);", ""},
        {"_pref(DbgAutoList);", "TRUE"},
        {"_pref(WarnDeadProcEnv);", "FALSE"},
        {"_pref(TypeCheck);", "Interactive"},
        {"_pref(TypeCheck = None);", ""},
        {"_pref(TypeCheck);", "None"},
        {"_pref(TypeCheck = \"Always\");", "FAIL"},
        {"_pref(TypeCheck = Sometimes);", "FAIL"},
        {"_pref(TypeCheck);", "None"},
        {"_pref(KeepOrder);", "DomainsOnly"},
        {"_pref(KeepOrder = Always);", ""},
        {"_pref(KeepOrder);", "Always"},
        {"_pref(KeepOrder = Interactive);", "FAIL"},
        {"_pref(NoProcRemTab);", "FALSE"},
        {"_pref(NoProcRemTab = [f, g]);", ""},
        {"_pref(NoProcRemTab);", "[f, g]"},
        {"_pref(NoProcRemTab = 3);", "FAIL"},
        {"_pref(NoProcRemTab);", "[f, g]"},
        {"_pref(SignedLibOnly);", "FALSE"},
        {"_pref(SignedLibOnly = FALSE);", "FAIL"},
        {"_pref(SignedLibOnly = TRUE);", ""},
        {"_pref(SignedLibOnly);", "TRUE"},
        {"_pref(SignedLibOnly = FALSE);", "FAIL"},
    });
}

// Hook values are stored without a type check, so a sum or the number 1 is accepted, and NIL means
// that no hook is set.
TEST(LangPref, HooksKeepAnyValueAndTakeEffect) {
    // With x -> [x] as Output, the input 3 prints as [3]. The hook must be set back to NIL before
    // the last rows, or their results would be wrapped as well.
    kxlang::expectAll({
        {"_pref(Alias);", "NIL"},
        {"_pref(Alias = a + b);", ""},
        {"_pref(Alias);", "a + b"},
        {"_pref(FilterInput);", "NIL"},
        {"_pref(Complete = 1);", ""},
        {"_pref(Complete);", "1"},
        // the output hook applies to results before they are printed
        {"_pref(Output = (x -> [x]));", ""},
        {"3;", "[3]"},
        {"_pref(Output = NIL);", ""},
        {"3;", "3"},
        {"_pref(Output);", "NIL"},
    });
}

// The empty loops only give the kernel time to reach its periodic check. How often the callback
// runs is not fixed, so the first loop asserts n > 0 and not an exact count.
TEST(LangPref, CallBackRunsAtThePeriodicCheck) {
    // The callback is removed before n is cleared. In the opposite order a check between the two
    // statements could raise n again, and the second loop's exact 0 would no longer be certain.
    kxlang::expectAll({
        {"n := 0: _pref(CallBack = proc() begin n := n + 1 end_proc):", ""},
        {"for i from 1 to 1000000 do end_for: bool(n > 0);", "TRUE"},
        {"_pref(CallBack = NIL): n := 0:", ""},
        {"for i from 1 to 1000000 do end_for: n;", "0"},
        {"_pref(CallBack);", "NIL"},
    });
}

// While the mode is off, setting it to FALSE is allowed and a path of the wrong type answers FAIL.
// Once it is on, permission is checked before the value: SecureExecPath = 1 gives the permission
// error and not FAIL. Reading stays possible, and setting TRUE again is accepted.
TEST(LangPref, SecureModeCannotBeLeft) {
    // SecureReadPath has to be set before SecureKernel is switched on, since it can't be changed
    // afterwards. The later read of "/" shows that the refused "x" left it untouched.
    kxlang::expectAll({
        {"_pref(SecureKernel);", "FALSE"},
        {"_pref(SecureKernel = FALSE);", ""},
        {"_pref(SecureKernel = 1);", "FAIL"},
        {"_pref(SecureReadPath = \"/\");", ""},
        {"_pref(SecureReadPath);", "\"/\""},
        {"_pref(SecureWritePath = 1);", "FAIL"},
        {"_pref(SecureKernel = TRUE);", ""},
        {"_pref(SecureKernel);", "TRUE"},
        {"_pref(SecureKernel = FALSE);", "Error: Secure kernel, permission denied [Pref]"},
        {"_pref(SecureReadPath = \"x\");", "Error: Secure kernel, permission denied [Pref]"},
        {"_pref(SecureExecPath = 1);", "Error: Secure kernel, permission denied [Pref]"},
        {"_pref(SecureReadPath);", "\"/\""},
        {"_pref(SecureKernel = TRUE);", ""},
        {"_pref(SecureKernel);", "TRUE"},
    });
}

// A configuration is a list of three tables followed by a list of operator entries, each holding
// the operator text, a function, a kind and a priority. Called with the list alone, the function
// replaces the global configuration, as the last row confirms for d.
TEST(LangParserConfig, SetAndReadConfigurations) {
    // Each aa stands in a row of its own after the configuration call, because the alias takes
    // effect in parsing: it reads as bb under c and as itself once d, which has no alias, is in
    // force.
    kxlang::expectAll({
        {"c := [table(aa = bb), table(), table(), [[\"++\", f, Prefix, 100]]]:", ""},
        {"_parser_config(Global, c);", ""},
        {"bool(_parser_config(Global) = c);", "TRUE"},
        // the configuration in force is the global one
        {"bool(_parser_config() = c);", "TRUE"},
        // its identifier aliases apply to what is parsed next
        {"aa;", "bb"},
        {"d := [table(), table(), table(), []]:", ""},
        {"_parser_config(d);", ""},
        {"aa;", "aa"},
        {"bool(_parser_config(Global) = d);", "TRUE"},
    });
}

// The limits are probed from both sides: priorities 0 and 2000 are refused and 1 is accepted, and
// an operator of 33 characters is refused while one of 32 passes. An unknown kind, an entry
// without its priority, a missing operator list and a number in place of a table are refused too.
TEST(LangParserConfig, RejectsIllegalConfigurations) {
    // Holds the three empty tables, so that most rows differ only in the operator list. The last
    // row builds the 32-character configuration from it again and must match the last one
    // accepted.
    const std::string t = "table(), table(), table()";
    kxlang::expectAll({
        {"c := [" + t + ", []]: _parser_config(c);", ""},
        {"_parser_config([" + t + ", [[\"+++\", f, Prefix, 0]]]);",
         "Error: Illegal parser configuration [_parser_config]"},
        {"_parser_config([" + t + ", [[\"+++\", f, Prefix, 2000]]]);",
         "Error: Illegal parser configuration [_parser_config]"},
        {"_parser_config([" + t + ", [[\"+++\", f, Prefix, 1999], [\"" + std::string(33, '+') +
             "\", f, Binary, 5]]]);",
         "Error: Illegal parser configuration [_parser_config]"},
        {"_parser_config([" + t + ", [[\"" + std::string(32, '+') + "\", f, Nary, 1]]]);", ""},
        {"_parser_config([" + t + ", [[\"+++\", f, Infix, 5]]]);",
         "Error: Illegal parser configuration [_parser_config]"},
        {"_parser_config([" + t + ", [[\"+++\", f, Prefix]]]);",
         "Error: Illegal parser configuration [_parser_config]"},
        {"_parser_config([" + t + "]);", "Error: Illegal parser configuration [_parser_config]"},
        {"_parser_config([table(), table(), 1, []]);",
         "Error: Illegal parser configuration [_parser_config]"},
        {"_parser_config(Global, 5);", "Error: Illegal parser configuration [_parser_config]"},
        {"_parser_config(Foo, c);", "Error: Wrong number of arguments [_parser_config]"},
        {"_parser_config(Global, c, c);", "Error: Wrong number of arguments [_parser_config]"},
        // a rejected configuration leaves the previous one in force
        {"bool(_parser_config() = [" + t + ", [[\"" + std::string(32, '+') +
             "\", f, Nary, 1]]]);",
         "TRUE"},
    });
}

// With one argument the call reads the format of an output type; with two it sets the format and
// returns the previous one; with none it returns a table.
TEST(LangOutputConfig, OutputFormat) {
    // The result of a switch is itself printed in the new format. Changing "_res" to "_nul"
    // therefore shows nothing, although the call returns the old "_txt", and changing back shows
    // "_nul".
    kxlang::expectAll({
        {"outputFormat(\"_res\");", "\"_txt\""},
        {"outputFormat(\"nothing\");", "FAIL"},
        {"outputFormat(1);", "Error: Illegal argument [outputFormat]"},
        {"outputFormat(\"_res\", 1);", "Error: Illegal argument [outputFormat]"},
        {"outputFormat(\"a\", \"b\", \"c\");", "Error: Wrong number of arguments [outputFormat]"},
        {"outputFormat(\"_res\", \"_txt\");", "\"_txt\""},
        {"domtype(outputFormat());", "DOM_TABLE"},
        // the new format takes effect: results are printed nowhere
        {"outputFormat(\"_res\", \"_nul\");", ""},
        {"1 + 2;", ""},
        {"outputFormat(\"_res\", \"_txt\");", "\"_nul\""},
        {"1 + 2;", "3"},
    });
}

// Before: a format the output type does not offer was made active, and
// afterwards nothing of that type printed at all.
TEST(LangOutputConfig, AFormatTheTypeDoesNotOfferIsRefused) {
    // Refusals are followed by a read or a print to show that the old format is still active.
    // Reading an unknown type answers FAIL, but setting its format is an error. "_prt" governs
    // print and "_res" governs results, so with "_prt" on "_nul" the row print(5); 6; shows only
    // 6. Calls that end in a colon keep the returned old format out of the expected text.
    kxlang::expectAll({
        {"outputFormat(\"_res\", \"_zzz\");", "Error: Illegal argument [outputFormat]"},
        {"1 + 2;", "3"},
        {"outputFormat(\"_res\");", "\"_txt\""},
        // "_lan" is offered by no output type; "_tre" not by warnings
        {"outputFormat(\"_res\", \"_lan\");", "Error: Illegal argument [outputFormat]"},
        {"outputFormat(\"_wrn\", \"_tre\");", "Error: Illegal argument [outputFormat]"},
        {"outputFormat(\"_wrn\");", "\"_txt\""},
        {"outputFormat(\"_prt\", \"_zzz\");", "Error: Illegal argument [outputFormat]"},
        {"print(4);", "4"},
        // an output type of no table offers nothing
        {"outputFormat(\"nothing\", \"_txt\");", "Error: Illegal argument [outputFormat]"},
        {"outputFormat(\"nothing\");", "FAIL"},
        // what outputType sets up is offered
        {"outputType(\"x\", [\"_nul\", \"_txt\"]):", ""},
        {"outputFormat(\"x\", \"_txt\"): outputFormat(\"x\");", "\"_txt\""},
        {"outputFormat(\"x\", \"_tre\");", "Error: Illegal argument [outputFormat]"},
        {"outputFormat(\"x\");", "\"_txt\""},
        {"outputFormat(\"_prt\", \"_nul\"):", ""},
        {"print(5); 6;", "6"},
        {"outputFormat(\"_prt\", \"_txt\"):", ""},
        {"print(7);", "7"},
    });
}

// Setting a type returns its former list, or FAIL if there was none, and the new list replaces the
// old one without merging: after ["_txt"] is set, "_nul" is gone.
TEST(LangOutputConfig, OutputType) {
    // The rows need a session in which "x" is not yet defined, although the test above defines it.
    // The first valid assignment still returns FAIL, which shows that the rejected calls before it
    // created nothing.
    kxlang::expectAll({
        {"domtype(outputType());", "DOM_TABLE"},
        {"domtype(outputType(\"_res\"));", "DOM_LIST"},
        {"outputType(\"x\");", "FAIL"},
        {"outputType(1);", "Error: Illegal argument [outputType]"},
        {"outputType(\"x\", []);", "Error: Illegal argument [outputType]"},
        {"outputType(\"x\", [1]);", "Error: Illegal argument [outputType]"},
        {"outputType(\"x\", \"_txt\");", "Error: Illegal argument [outputType]"},
        {"outputType(\"x\", [\"_txt\"], 1);", "Error: Wrong number of arguments [outputType]"},
        {"outputType(\"x\", [\"_txt\", \"_nul\"]);", "FAIL"},
        {"outputType(\"x\");", "[\"_txt\", \"_nul\"]"},
        {"outputType(\"x\", [\"_txt\"]);", "[\"_txt\", \"_nul\"]"},
        {"outputType(\"x\");", "[\"_txt\"]"},
    });
}

}  // namespace
