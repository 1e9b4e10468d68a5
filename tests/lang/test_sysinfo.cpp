// System information: earlier results, timing, reset, identifier lists,
// shell commands, system name, process id, the argument-test switch,
// memory figures, the length of objects and the help look-up.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "kalix_session.h"

namespace {

// The contents of a file ("" when it cannot be read).
std::string file_text(const char* path) {
    std::string text;
    if (std::FILE* f = std::fopen(path, "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

TEST(LangSysinfo, LastReadsTheResultHistory) {
    kxlang::expectAll({
        {"10;", "10"},
        {"20;", "20"},
        {"30;", "30"},
        {"last(3);", "10"},
        {"last(1);", "10"},
        {"last(0);", "Error: Illegal argument [last]"},
        {"last(-1);", "Error: Illegal argument [last]"},
        {"last(x);", "Error: Illegal argument [last]"},
        {"last(1000);", "Error: Illegal argument [last]"},
        {"last();", "Error: Wrong number of arguments [last]"},
        {"last(1, 2);", "Error: Wrong number of arguments [last]"},
        // HISTORY bounds what is kept
        {"HISTORY := 3:", ""},
        {"1;", "1"},
        {"2;", "2"},
        {"3;", "3"},
        {"last(3);", "1"},
        {"last(4);", "Error: Illegal argument [last]"},
    });
}

TEST(LangSysinfo, LastInsideAProcedureReadsItsOwnResults) {
    kxlang::expectAll({
        {"f := proc() begin 5; 6; 7; [last(1), last(3)] end_proc:", ""},
        {"f();", "[7, 5]"},
        {"g := proc() begin 5; last(4) end_proc:", ""},
        {"traperror(g());", "1005"},
        // before its first result a slot of the ring holds NULL
        {"h := proc() begin last(1) end_proc:", ""},
        {"[h()];", "[]"},
        // the interactive history is untouched by the procedure's results
        {"k := proc() begin 1; 2; 3 end_proc:", ""},
        {"99;", "99"},
        {"k(): last(2);", "99"},
    });
}

TEST(LangSysinfo, HistoryCountsAndReadsEntries) {
    kxlang::expectAll({
        {"h := history():", ""},
        {"history() - h;", "1"},
        {"5 + 6;", "11"},
        {"history(history());", "[5 + 6, 11]"},
        {"history(0);", "Error: Illegal argument [history]"},
        {"history(-1);", "Error: Integer expected [history]"},
        {"history(x);", "Error: Integer expected [history]"},
        {"history(history() + 1);", "Error: Illegal argument [history]"},
        {"history(1, 2);", "Error: Wrong number of arguments [history]"},
        // an entry no longer kept
        {"HISTORY := 1:", ""},
        {"history(h);", "Error: Illegal argument [history]"},
    });
}

TEST(LangSysinfo, LengthOfEachKindOfObject) {
    kxlang::expectAll({
        {"length(0);", "0"},
        {"length(123);", "3"},
        {"length(-123);", "3"},
        {"length(12345678901234567890);", "20"},
        {"length(\"abc\");", "3"},
        {"length(\"\");", "0"},
        {"length(a + b);", "3"},
        {"length(x);", "1"},
        {"length();", "0"},
        {"length(null());", "0"},
        {"length(1.5);", "1"},
        {"length(NIL);", "1"},
        {"length(TRUE);", "1"},
        {"length(FAIL);", "1"},
        {"length(1/2);", "3"},
        {"length([1, 22, x]);", "5"},
        {"length({});", "1"},
        {"length(f(x));", "2"},
        {"length(f());", "1"},
        {"length(a, bb, 123);", "6"},
        {"length(op);", "1"},
    });
}

TEST(LangSysinfo, LengthOfADeepExpressionIsAnErrorNotACrash) {
    // Built in a procedure: locals are not evaluated again on each step.
    kxlang::expectAll({
        {"mk := proc() local d, i; begin d := x; for i from 1 to 300000 do d := [d] end_for; d "
         "end_proc:",
         ""},
        {"e := mk():", ""},
        {"traperror(length(e));", "1010"},
        {"length([[x]]);", "3"},
    });
}

TEST(LangSysinfo, SystemNameProcessIdAndMemory) {
    kxlang::expectAll({
        {"sysname();", "\"UNIX\""},
        {"sysname(Arch);", "\"linux\""},
        {"sysname(Foo);", "Error: Illegal argument [sysname]"},
        {"sysname(\"Arch\");", "Error: Illegal argument [sysname]"},
        {"sysname(Arch, Arch);", "Error: Wrong number of arguments [sysname]"},
        {"domtype(getpid());", "DOM_INT"},
        {"bool(getpid() > 0);", "TRUE"},
        {"getpid(1);", "Error: Wrong number of arguments [getpid]"},
        {"nops([bytes()]);", "3"},
        {"op([bytes()], 3);", "2147483647"},
        {"bool(op([bytes()], 1) > 0);", "TRUE"},
        {"bool(op([bytes()], 2) >= op([bytes()], 1));", "TRUE"},
        {"bytes(1);", "Error: Wrong number of arguments [bytes]"},
    });
}

TEST(LangSysinfo, TestargsFollowsTheFlagAndTheProcedureDepth) {
    kxlang::expectAll({
        {"q := proc() begin testargs() end_proc:", ""},
        {"p := proc() begin q() end_proc:", ""},
        {"testargs();", "TRUE"},
        {"q();", "TRUE"},
        {"p();", "FALSE"},
        {"testargs(TRUE);", "FALSE"},
        {"p();", "TRUE"},
        {"testargs(FALSE);", "TRUE"},
        {"p();", "FALSE"},
        {"testargs(1);", "Error: Illegal argument [testargs]"},
        {"testargs(UNKNOWN);", "Error: Illegal argument [testargs]"},
        {"testargs(TRUE, FALSE);", "Error: Wrong number of arguments [testargs]"},
    });
}

TEST(LangSysinfo, TimeCountsProcessorTimeAndRtimeWallClock) {
    kxlang::expectAll({
        {"domtype(time());", "DOM_INT"},
        {"domtype(rtime());", "DOM_INT"},
        {"bool(rtime() >= time() - 1000);", "TRUE"},
        {"bool(time(1) <= 1);", "TRUE"},
        // waiting for a shell command costs the kernel no processor time
        {"bool(rtime(system(\"sleep 0.3\")) >= 250);", "TRUE"},
        {"bool(time(system(\"sleep 0.3\")) < 200);", "TRUE"},
        // the arguments' values are dropped, their effects stay
        {"rtime((t := 5)): t;", "5"},
        {"l := 0: for i from 1 to 300000 do l := l + i end_for: bool(time() > 0);", "TRUE"},
    });
}

// An argument whose value is NULL (print, a procedure ending in print) is
// still an argument: its time lies inside the time measured around the
// call, and calls do not grow with the session.
TEST(LangSysinfo, TimeOfAnArgumentThatPrintsIsItsOwnTime) {
    kxlang::expectAll({
        {"f := proc() local i, s; begin s := 0; for i from 1 to 20000 do s := s + i end_for; "
         "print(s) end_proc:",
         ""},
        // processor time and waiting before the measured calls
        {"l := 0: for i from 1 to 100000 do l := l + i end_for: system(\"sleep 0.2\"):", ""},
        {"s := time(): d := time(f()): e := time() - s: bool(d <= e);", "200010000\nTRUE"},
        {"s := time(): d := time(print(1)): e := time() - s: bool(d <= e);", "1\nTRUE"},
        {"s := rtime(): d := rtime(f()): e := rtime() - s: bool(d <= e);", "200010000\nTRUE"},
        {"s := rtime(): d := rtime(print(1)): e := rtime() - s: bool(d <= e);", "1\nTRUE"},
        {"s := time(): d := [time(f()) $ k = 1..3]: e := time() - s: bool(_plus(op(d)) <= e);",
         "200010000\n200010000\n200010000\nTRUE"},
    });
}

TEST(LangSysinfo, SystemRunsTheCommandThroughTheFrontEnd) {
    kxlang::expectAll({
        {"system(\"true\");", "0"},
        {"system(\"exit 3\");", "3"},
        {"system(1);", "Error: Illegal argument [system]"},
        {"system();", "Error: Wrong number of arguments [system]"},
        {"system(\"true\", \"true\");", "Error: Wrong number of arguments [system]"},
    });
}

TEST(LangSysinfo, AnamesListsAndTestsIdentifiers) {
    kxlang::expectAll({
        {"anamesvalue := 7:", ""},
        {"anamesproc := proc() begin 1 end_proc:", ""},
        {"anames(op);", "TRUE"},
        {"anames(anamesvalue);", "TRUE"},
        {"anames(notassigned);", "FALSE"},
        // {x} minus anames(k) is empty when x is of kind k
        {"nops({hold(anamesproc)} minus anames(1));", "0"},
        {"nops({hold(anamesvalue)} minus anames(1));", "1"},
        {"nops({hold(anamesvalue)} minus anames(2));", "0"},
        {"nops({hold(anamesvalue)} minus anames(3));", "0"},
        {"nops({hold(op)} minus anames(0));", "0"},
        {"nops({hold(op)} minus anames(2));", "1"},
        {"nops({hold(notassigned)} minus anames(3));", "1"},
        {"domtype(anames(4));", "DOM_SET"},
        {"anames(5);", "Error: Illegal argument [stdlib::anames]"},
        {"anames(-1);", "Error: Illegal argument [stdlib::anames]"},
        {"anames(\"op\");", "Error: Illegal argument [stdlib::anames]"},
        {"anames();", "Error: Wrong number of arguments [stdlib::anames]"},
        {"anames(1, 2);", "Error: Wrong number of arguments [stdlib::anames]"},
    });
}

// write without names dumps every identifier with a value.
TEST(LangSysinfo, WriteDumpsAllValues) {
    char bin[] = "/tmp/kxdumpbinXXXXXX";
    char text[] = "/tmp/kxdumptxtXXXXXX";
    const int fb = mkstemp(bin);
    const int ft = mkstemp(text);
    ASSERT_GE(fb, 0);
    ASSERT_GE(ft, 0);
    close(fb);
    close(ft);
    const std::string b = bin, t = text;
    const std::vector<std::string> got = kxlang::run({
        "aa := 5: bb := [1, x]:",
        "stdlib::SYSPROTECTED := {hold(op)}:",
        "write(\"" + b + "\"):",
        "delete aa, bb:",
        "fread(\"" + b + "\"): [aa, bb];",
        "write(Text, \"" + t + "\"):",
    });
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[4], "[5, [1, x]]");
    const std::string dump = file_text(text);
    std::remove(bin);
    std::remove(text);
    EXPECT_NE(dump.find("\naa := hold(5):\n"), std::string::npos);
    EXPECT_NE(dump.find("\nbb := hold([1, x]):\n"), std::string::npos);
    // the names of the system's sets are left out
    EXPECT_EQ(dump.find("\nop := "), std::string::npos);
    EXPECT_NE(dump.find("\nnops := hold(nops):\n"), std::string::npos);
}

// With the shipped library the text dump holds the session's own names
// only. Before, it held every built-in as "modp := hold(modp):", and
// reading it back made each of them a recursive definition.
TEST(LangSysinfo, TextDumpHoldsOnlyTheSessionsOwnNames) {
    char text[] = "/tmp/kxdumptxtXXXXXX";
    const int ft = mkstemp(text);
    ASSERT_GE(ft, 0);
    close(ft);
    const std::string t = text;
    kxlang::expectAll({
        {"aa := 5: ff := proc(n) begin n + 1 end_proc: DIGITS := 20:", ""},
        {"write(Text, \"" + t + "\"):", ""},
        {"delete aa, ff: DIGITS := 10:", ""},
        {"fread(\"" + t + "\"): aa, ff(1), modp(7, 3), nops([1, 2]), DIGITS;", "5, 2, 1, 2, 10"},
    });
    const std::string dump = file_text(text);
    std::remove(text);
    EXPECT_EQ(dump.find("modp"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("DIGITS"), std::string::npos) << dump;
    EXPECT_NE(dump.find("aa := hold(5):"), std::string::npos) << dump;
}

TEST(LangSysinfo, ResetChecksItsCall) {
    kxlang::expectAll({
        {"reset(1);", "Error: Wrong number of arguments [reset]"},
        {"r := proc() begin reset() end_proc:", ""},
        {"traperror(r());", "1027"},
        {"a := 5:", ""},
        {"a;", "5"},
    });
}

// After reset() lasterror() finds no error, as at start-up.
TEST(LangSysinfo, ResetForgetsTheLastError) {
    kxlang::expectAll({
        {"z := 0: traperror(1/z);", "23"},
        {"traperror(lasterror());", "23"},
        {"reset():", ""},
        {"traperror(lasterror());", "1400"},
        {"getlasterror();", ""},
    });
}

TEST(LangSysinfo, ResetReturnsToTheStartState) {
    char path[] = "/tmp/kxsysinfoXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string open = std::string("fopen(\"") + path + "\", Write);";
    const char* const again = "PRETTYPRINT := FALSE: TEXTWIDTH := 1000:";
    const std::vector<std::string> got = kxlang::run({
        open,
        "a := 5: DIGITS := 20: HISTORY := 2: testargs(TRUE):",
        "f := proc() begin 1 end_proc:",
        std::string("reset(): ") + again,
        "a;",
        "DIGITS;",
        "HISTORY;",
        "testargs(FALSE);",
        "f();",
        open,
        // built-ins are bound again, also those that live in domains
        "op(g(x, y), 2);",
        "stdlib::isless(1, 2);",
        "1 + 1;",
    });
    std::remove(path);
    ASSERT_EQ(got.size(), 13u);
    const std::string first = got[0];
    EXPECT_EQ(got[4], "a");
    EXPECT_EQ(got[5], "10");
    EXPECT_EQ(got[6], "20");
    EXPECT_EQ(got[7], "FALSE");
    EXPECT_EQ(got[8], "f()");
    // the file of an earlier command stays open: its number is not given
    // out again
    EXPECT_EQ(got[9], std::to_string(std::stoi(first) + 1));
    EXPECT_EQ(got[10], "y");
    EXPECT_EQ(got[11], "TRUE");
    EXPECT_EQ(got[12], "2");
}

// A help index in a folder of its own, the session started there.
class HelpIndex : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/kxhelpXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        const std::string index = dir_ + "/.kalixhelpindextty";
        std::FILE* f = std::fopen(index.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("sin\\\\sin\n"
                   "sinh\\\\sinh\n"
                   "sign\\\\sign\n"
                   "line without separator\n"
                   "numlib::phi\\\\numlib_phi\n"
                   "numlib::fibonacci\\\\numlib_fibonacci\n"
                   "linalg::phi\\\\linalg_phi\n"
                   "cosine\\\\cos\n",
                   f);
        std::fclose(f);
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        cwd_ = cwd;
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override {
        if (!cwd_.empty()) {
            EXPECT_EQ(chdir(cwd_.c_str()), 0);
        }
        std::remove((dir_ + "/.kalixhelpindextty").c_str());
        rmdir(dir_.c_str());
    }
    std::string dir_;
    std::string cwd_;
};

TEST_F(HelpIndex, SimilarNamesAreProposedAndPatternsListed) {
    kxlang::expectAll({
        {"help(\"sinn\");", "Sorry, no help page available for 'sinn' !\n\nTry:  sin sinh sign"},
        {"help(\"  sinn ;; \");",
         "Sorry, no help page available for 'sinn' !\n\nTry:  sin sinh sign"},
        {"help(\"zzzzzz\");", "Sorry, no help page available for 'zzzzzz' !"},
        // the empty topic is "help"; "*" alone is a name, not a pattern
        {"help(\"\");", "Sorry, no help page available for 'help' !"},
        {"help(\"*\");", "Sorry, no help page available for '*' !"},
        {"help(\"si*\");", "Try:  sin sinh sign"},
        {"help(\"s?n\");", "Try:  sin"},
        {"help(\"q*\");", "Sorry, no help page available!"},
        // a name of another library that resembles the whole topic is
        // proposed too; one whose rest does not resemble the rest is not
        {"help(\"numlib::ph\");", "Sorry, no help page available for 'numlib::ph' !\n\nTry:  "
                                  "numlib::phi linalg::phi"},
        {"help(\"numlib::fibonaci\");", "Sorry, no help page available for 'numlib::fibonaci' "
                                        "!\n\nTry:  numlib::fibonacci"},
        {"help(1);", "Error: Illegal argument [help]"},
        {"help();", "Error: Wrong number of arguments [help]"},
        {"help(\"a\", \"b\");", "Error: Wrong number of arguments [help]"},
    });
}

// A page found is handed to the front end, which opens it (the page file
// itself is not there, so the front end reports its name).
TEST_F(HelpIndex, AFoundPageGoesToTheFrontEnd) {
    const std::vector<std::string> got = kxlang::run({
        "help(\"numlib::fibonacci\");",
        "help(\"COSINE\");",
        "help(\"sinn\");",
    });
    ASSERT_EQ(got.size(), 3u);
    EXPECT_NE(got[0].find("numlib_fibonacci.help"), std::string::npos) << got[0];
    // one candidate that differs only in case is the page asked for
    EXPECT_NE(got[1].find("/cos.help"), std::string::npos) << got[1];
    EXPECT_EQ(got[2].find(".help"), std::string::npos) << got[2];
}

TEST(LangSysinfo, HelpWithoutAnIndexFileIsAnError) {
    kxlang::expectAll({
        {"help(\"sin\");", "Error: Can't read from file \".kalixhelpindextty\" [help]"},
    });
}

}  // namespace
