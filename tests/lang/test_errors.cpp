// Errors as values (traperror, error, warning, lasterror), the parser's
// call-backs, protection, user information, and the file and stdlib
// built-ins that these reach.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "kalix_session.h"

namespace {

const char* const kLoop = "(while TRUE do 1 end_while)";

TEST(LangErrors, TraperrorAnswersTheCodeAndPrintsNothing) {
    kxlang::expectAll({
        {"traperror(1);", "0"},
        {"traperror(undefinedfunc(1));", "0"},
        {"traperror(error(\"no\"));", "1028"},
        {"traperror(error(5));", "1005"},
        {"traperror(traperror());", "1004"},
        {"traperror(_parser_callback(4, g));", "1005"},
        {"f := proc() begin error(\"in\") end_proc:", ""},
        {"traperror(f());", "1028"},
        // the procedure depth and environment are back: calls still work
        {"g := proc(a) begin [a, traperror(f()), a] end_proc:", ""},
        {"g(7);", "[7, 1028, 7]"},
        {"traperror(traperror(error(\"x\")));", "0"},
        {"traperror(warning(\"w\"));", "Warning: w\n0"},
    });
}

// return, break and next are no errors: traperror gives 0 and the
// statement then takes effect, so the procedure's value is that 0 (the
// value of the statement that held the return) and the loop ends or goes on.
TEST(LangErrors, StatementsInsideTraperrorTakeEffectAfterIt) {
    kxlang::expectAll({
        {"f := proc() begin traperror(return(5)); 7 end_proc: f();", "0"},
        {"f := proc() begin x := traperror(return(5)); 7 end_proc: f(), x;", "0, 0"},
        {"L := []: for i from 1 to 3 do traperror(break); L := L.[i] end_for: L, i;", "[], 1"},
        {"L := []: for i from 1 to 3 do traperror(next); L := L.[i] end_for: L, i;", "[], 4"},
    });
}

TEST(LangErrors, TraperrorChecksItsArguments) {
    kxlang::expectAll({
        {"traperror();", "Error: Wrong number of arguments [traperror]"},
        {"traperror(1, 2, 3);", "Error: Wrong number of arguments [traperror]"},
        {"traperror(x, 0);", "Error: Illegal argument [traperror]"},
        {"traperror(x, -1);", "Error: Illegal argument [traperror]"},
        {"traperror(x, 1.5);", "Error: Illegal argument [traperror]"},
        {"traperror(traperror(1, 2, 3));", "1004"},
    });
}

TEST(LangErrors, TimeLimitsEndTheInnermostLimitAndPassAnExpiredOuterOne) {
    const std::string loop = kLoop;
    kxlang::expectAll({
        {"traperror(" + loop + ", 1);", "1320"},
        // the outer limit expires inside the inner call: the inner call
        // does not catch it
        {"traperror(traperror(" + loop + ", 10), 1);", "1320"},
        // an inner call without a limit passes it on
        {"traperror(traperror(" + loop + "), 1);", "1320"},
        // the inner limit is the inner call's result
        {"traperror(traperror(" + loop + ", 1), 5);", "0"},
        {"traperror(2, 3);", "0"},
        // no watchdog left behind
        {"1;", "1"},
    });
}

// The watchdog error's text stays as it is (traperror and scripts read
// it); a line of its own tells which limit was reached and what set it.
TEST(LangErrors, AWatchdogErrorSaysWhichLimitWasReached) {
    kxlang::expectAll({
        {"_pref(Maxtime = 1): while TRUE do 1 end_while;",
         "Error: Watchdog reset [watchdog-time]\n"
         "The time limit of 1 second set by Maxtime was reached."},
        {"f := proc() begin while TRUE do 1 end_while end_proc:", ""},
        {"f();",
         "Error: Watchdog reset [watchdog-time];\nduring evaluation of 'f'\n"
         "The time limit of 1 second set by Maxtime was reached."},
        // caught: neither the error nor the line is printed
        {"traperror(f());", "1044"},
        {"lasterror();", "Error: Watchdog reset [watchdog-time];\nduring evaluation of 'f'"},
        {"_pref(Maxtime = 0): _pref(Maxmem = 1000): l := [i $ i = 1..1000000]:",
         "Error: Watchdog reset [watchdog-memory]\n"
         "The memory limit of 1000 kilobytes set by Maxmem was reached."},
        {"_pref(Maxmem = 0): 1 + 1;", "2"},
    });
}

TEST(LangErrors, ErrorAndWarningMessages) {
    const std::string longText(400, 'a');
    const std::string edge(300, 'b');
    kxlang::expectAll({
        {"error(\"no\");", "Error: no"},
        {"h := proc() begin error(\"boom\") end_proc:", ""},
        {"h();", "Error: boom [h]"},
        {"error(\"" + longText + "\");", "Error: " + std::string(297, 'a') + "..."},
        {"error(\"" + edge + "\");", "Error: " + edge},
        {"error(\"%s%n\");", "Error: %s%n"},
        {"error(5);", "Error: Illegal argument [error]"},
        {"error(\"a\", \"b\");", "Error: Wrong number of arguments [error]"},
        {"warning(\"careful\");", "Warning: careful"},
        {"w := proc() begin warning(\"soft\"); 3 end_proc:", ""},
        {"w();", "Warning: soft [w]\n3"},
        {"warning(x);", "Error: Illegal argument [warning]"},
    });
}

TEST(LangErrors, LasterrorRaisesTheLastErrorAgain) {
    kxlang::expectAll({
        {"h := proc() begin error(\"boom\") end_proc:", ""},
        {"h();", "Error: boom [h]"},
        {"lasterror();", "Error: boom [h]"},
        {"traperror(lasterror());", "1028"},
        {"traperror(_parser_callback(9));", "1005"},
        {"lasterror();", "Error: Illegal argument [_parser_callback]"},
        {"lasterror(1);", "Error: Wrong number of arguments [lasterror]"},
    });
}

TEST(LangErrors, ParserCallbacksKeepThePreviousFunction) {
    kxlang::expectAll({
        {"_parser_callback(2, f);", "NIL"},
        {"_parser_callback(2, f);", "f"},
        {"_parser_callback(2);", "f"},
        {"_parser_callback(2);", "NIL"},
        {"_parser_callback(3, g, Global);", "NIL"},
        {"_parser_callback(3, Global);", "g"},
        {"_parser_callback(4, f);", "Error: Illegal argument [_parser_callback]"},
        {"_parser_callback(0);", "Error: Illegal argument [_parser_callback]"},
        {"_parser_callback(\"1\");", "Error: Illegal argument [_parser_callback]"},
        {"_parser_callback();", "Error: Wrong number of arguments [_parser_callback]"},
        {"_parser_callback(1, f, g);", "Error: Wrong number of arguments [_parser_callback]"},
    });
}

TEST(LangErrors, ProtectedReadsAndSetsTheLevel) {
    kxlang::expectAll({
        {"protected(px);", "None"},
        {"protected(px, Error);", "None"},
        {"protected(px);", "Error"},
        {"px := 4;", "Error: Identifier 'px' is protected [_assign]"},
        {"protected(px, Foo);", "Error: Illegal argument [protect]"},
        {"protected(px);", "Error"},
        {"protected(px, None);", "Error"},
        {"px := 4;", "4"},
        {"protected(px, User);", "None"},
        {"protected(px, Warning);", "User"},
        {"protected(px);", "Warning"},
        // one warning per assignment, an indexed one too
        {"px := 5: px[1] := 2: px[1];",
         "Warning: protected variable px overwritten\n\nWarning: protected variable px overwritten\n2"},
        {"px[3] := 7;", "Warning: protected variable px overwritten\n7"},
        // a protecterror procedure is asked once per assignment
        {"protected(py, User): n := 0: protecterror := proc() begin n := n + 1 end_proc: py[1] := 2: n;", "1"},
        {"protected(3);", "Error: Illegal argument [protect]"},
        {"protected();", "Error: Wrong number of arguments [protect]"},
    });
}

TEST(LangErrors, UserinfoCallsThePrinterOnlyWhenSwitchedOn) {
    kxlang::expectAll({
        {"userinfo(\"a\");", "Error: Function call not allowed on interactive level [userinfo]"},
        {"u := proc() begin userinfo(error(\"never\")); 7 end_proc:", ""},
        {"u();", "7"},
        {"_userinfo_level();", "table()"},
        {"_print_userinfo := proc(p, m) begin seen := m end_proc:", ""},
        {"_userinfo_level(table(1 = 2));", ""},
        {"v := proc() begin userinfo(\"hello\"); 1 end_proc:", ""},
        {"v();", "1"},
        {"seen;", "\"hello\""},
        {"_userinfo_level(table()):", ""},
        {"_userinfo_level();", "table()"},
        {"_userinfo_level(5);", "Error: Illegal argument [_userinfo_level]"},
        {"_userinfo_level(table(), table());",
         "Error: Wrong number of arguments [_userinfo_level]"},
    });
}

TEST(LangFiles, TempFileNamesFollowTheTemplate) {
    const std::vector<std::string> out =
        kxlang::run({"fd := fopen(TempFile):", "fname(fd);", "fclose(fd):"});
    ASSERT_EQ(out.size(), 3u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(out[1], m, std::regex("\"(/tmp/kalix\\.[0-9]+\\.[A-Za-z0-9]{6}/[A-Za-z0-9]{6})\"")))
        << out[1];
    // Before: the file stayed behind; it goes with the kernel now.
    EXPECT_NE(access(m[1].str().c_str(), F_OK), 0) << m[1] << " still there";
}

// A temporary plot document is made to be handed on: it is private, ends
// in the suffix and outlives the kernel.
TEST(LangFiles, TempPlotDocumentIsPrivateAndStays) {
    const std::vector<std::string> out = kxlang::run(
        {"fd := fopen(TempFile = \".xpd\", Text):", "fname(fd);",
         "fprint(Unquoted, fd, \"<a/>\"): fclose(fd):",
         "traperror(fopen(TempFile = \"a/b\"));", "traperror(fopen(TempFile = \"\"));",
         "traperror(fopen(TempFile = 1));", "traperror(fopen(TempFile = \"" +
             std::string(33, 'x') + "\"));",
         "traperror(fopen(TempFile = \".a\", TempFile = \".b\"));",
         "traperror(fopen(TempFile = \".a\", \"name\"));"});
    ASSERT_EQ(out.size(), 9u);
    std::smatch m;
    ASSERT_TRUE(
        std::regex_match(out[1], m, std::regex("\"((/tmp/kalix\\.[0-9]+\\.[A-Za-z0-9]{6})/[A-Za-z0-9]{6}\\.xpd)\"")))
        << out[1];
    const std::string file = m[1].str();
    struct stat st;
    ASSERT_EQ(lstat(file.c_str(), &st), 0) << file << " is gone";
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "<a/>\n");
    // the kernel's own folder stays private and holds only what was handed on
    ASSERT_EQ(lstat(m[2].str().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::remove(file.c_str());
    rmdir(m[2].str().c_str());
    for (size_t i = 3; i < out.size(); ++i) EXPECT_EQ(out[i], "1005") << i;
}

TEST(LangFiles, BytesWrittenLittleEndianReadBackBigEndian) {
    kxlang::TempDir dir;
    const std::string file = dir.file("two.bin");
    kxlang::expectAll({
        {"writebytes(\"" + file + "\", [1, 2], SignedShort, LittleEndian);", ""},
        {"readbytes(\"" + file + "\", Short);", "[256, 512]"},
        {"readbytes(\"" + file + "\", Short, LittleEndian);", "[1, 2]"},
        {"traperror(readbytes(\"" + file + "\", Short, Byte));", "1005"},
    });
}

// unlock is the release half of flock: its errors name flock. The
// operand check of div is the one of mod, whose name it reports.
TEST(LangErrors, ErrorsNameTheOperationTheyBelongTo) {
    kxlang::expectAll({
        {"unlock();", "Error: Wrong number of arguments [flock]"},
        {"unlock(\"x\");", "Error: Positive integer expected [flock]"},
        {"unlock(99);", "Error: Illegal argument [flock]"},
        {"flock();", "Error: Wrong number of arguments [flock]"},
        {"2.5 div 1;", "Error: Illegal operand [_mod]"},
    });
}

// The stdlib:: built-ins are slots of the domain stdlib.
TEST(LangStdlib, PrefixedBuiltinsAreSlotsOfTheirDomain) {
    kxlang::expectAll({
        {"stdlib::isless(1, 2);", "TRUE"},
        {"`stdlib::isless`(1, 2);", "TRUE"},
        {"traperror(stdlib::from64(\"abc\"));", "1005"},
        {"stdlib::from64(1);", "Error: Illegal argument [stdlib::from64]"},
    });
}

TEST(LangStdlib, To64TextRestoresValues) {
    kxlang::expectAll({
        {"a := 5: t := stdlib::to64(a): delete a: stdlib::from64(t);", "5"},
        {"a;", "5"},
    });
}

// Cases whose errors come from the arithmetic operators.
TEST(LangErrors, TraperrorOfArithmetic) {
    kxlang::expectAll({
        {"traperror(x + 1);", "0"},
        {"z := 0:", ""},
        {"traperror(z^(-1));", "1025"},
    });
}

}  // namespace
