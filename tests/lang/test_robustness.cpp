// Hostile sizes and shapes as typed by a user: deeply nested data through
// a save file, very long tokens; files that reset() closes; settings the
// kernel could not honour.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "kalix_session.h"
#include "under_asan.h"

namespace {

// Before: the writer compared subtrees structurally for sharing (minutes
// at this depth) and the lexer copied its buffer every 128 characters.
TEST(LangRobustness, DeepListsAndLongTokensComeBackWhole) {
    kxlang::TempDir dir;
    const std::string file = dir.file("deep.bin");
    kxlang::expectAll({
        {"L := 1: for i from 1 to 3000 do L := [L] end_for: K := L:", ""},
        {"write(\"" + file + "\", L): delete L: fread(\"" + file + "\"): bool(L = K);", "TRUE"},
        {"M := L: for i from 1 to 3000 do M := op(M) end_for: M;", "1"},
        // Shared subtrees are written once and still read back as equal.
        {"S := [K, K, [K]]: write(\"" + file + "\", S): T := S: delete S: fread(\"" + file +
             "\"): bool(S = T);",
         "TRUE"},
        {"s := text2expr(_concat(\"\\\"\", \"ab\" $ 524288, \"\\\"\")): length(s), "
         "substring(s, 1048575, 2);",
         "1048576, \"ab\""},
    });
}

// Before: the call read a number in the save list as an identifier and
// the kernel crashed.
TEST(LangRobustness, ASaveListOfNonIdentifiersIsRefusedAtTheCall) {
    kxlang::expectAll({
        {"p := proc(x) save DIGITS; begin DIGITS := 30; x end_proc:", ""},
        {"q := subsop(p, 11 = 5): q(2);", "Error: Illegal operand [DOM_PROC]"},
        {"q := subsop(p, 11 = hold((DIGITS, [a]))): q(2);", "Error: Illegal operand [DOM_PROC]"},
        {"DIGITS;", "10"},
        {"p(3), DIGITS;", "3, 10"},
    });
}

// Before: reset() closed the files of earlier commands as well.
TEST(LangRobustness, ResetClosesOnlyTheFilesOfItsCommand) {
    kxlang::TempDir dir;
    const std::string kept = dir.file("kept.txt");
    const std::string gone = dir.file("gone.txt");
    kxlang::expectAll({
        {"fopen(Text, \"" + kept + "\", Write);", "1"},
        {"reset():", ""},
        {"fprint(Unquoted, 1, \"kept\"): fclose(1);", ""},
        {"g := fopen(Text, \"" + gone + "\", Write): reset(): traperror(fclose(2));", "1005"},
    });
}

// Before: accepted, and then every float operation or output failed.
TEST(LangRobustness, SettingsBeyondWhatTheKernelCanHonourAreRefused) {
    kxlang::expectAll({
        {"DIGITS := 10^9;", "Error: Argument out of range [DIGITS]"},
        {"DIGITS := 2^31 - 1;", "Error: Argument out of range [DIGITS]"},
        {"DIGITS;", "10"},
        {"TEXTWIDTH := 2^31 - 1;", "Error: Argument out of range [TEXTWIDTH]"},
        {"TEXTWIDTH := 10^9;", "Error: Argument out of range [TEXTWIDTH]"},
        {"TEXTWIDTH;", "1000"},
        {"DIGITS := 30: float(1/3);", "0.333333333333333333333333333333"},
    });
}

// Before: the message named the file "<unknown>".
TEST(LangRobustness, ATruncatedSaveFileIsNamedInItsError) {
    kxlang::TempDir dir;
    const std::string file = dir.file("cut.bin");
    kxlang::run({"L := [1, 2, 3, [4, 5], \"six\"]: write(\"" + file + "\", L):"});
    ASSERT_EQ(truncate(file.c_str(), 60), 0);
    const std::vector<std::string> got = kxlang::run({"fread(\"" + file + "\");"});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].rfind("Error: Can't read from file \"" + file + "\" [read]", 0), 0u) << got[0];
}

// Before: a folder opened for reading, read as an empty file, and fread
// and ftextinput answered with nothing.
TEST(LangRobustness, AFolderIsNoFileToRead) {
    kxlang::TempDir dir;
    const std::string d = dir.path();
    kxlang::expectAll({
        {"fread(\"" + d + "\");", "Error: Can't read from file \"" + d + "\" [fread]"},
        {"ftextinput(\"" + d + "\");", "Error: Can't read from file \"" + d + "\" [ftextinput]"},
        {"fopen(\"" + d + "\");", "FAIL"},
        {"fopen(\"" + d + "\", Read, Raw);", "FAIL"},
    });
}

// Before: RD_INF - RD_INF was 0.0, RD_INF/RD_INF 1.0, RD_INF*0 the exact 0
// and RD_INF*2 an exponent error.
TEST(LangRobustness, SpecialFloatsFollowTheDirectedRoundingRules) {
    kxlang::expectAll({
        {"RD_INF - RD_INF;", "RD_NAN"},
        {"RD_INF/RD_INF;", "RD_NAN"},
        {"RD_INF*0;", "RD_NAN"},
        {"0.0*RD_NINF;", "RD_NAN"},
        {"RD_INF*2;", "RD_INF"},
        {"RD_NINF*(-3);", "RD_INF"},
        {"2 - RD_INF;", "RD_NINF"},
        {"RD_INF + RD_INF;", "RD_INF"},
        {"5/RD_INF;", "0.0"},
        {"RD_INF/0;", "RD_NAN"},
        {"RD_INF/(-2);", "RD_NINF"},
        {"RD_INF^2;", "Error: Illegal argument [non-rd-function]"},
    });
}

// Before: only the real bounds of the first box were written, so a union
// or a complex interval came back as a different value without a word.
TEST(LangRobustness, IntervalsTheSaveFormatCannotHoldAreRefused) {
    kxlang::TempDir dir;
    const std::string file = dir.file("iv.bin");
    kxlang::expectAll({
        {"A := 1...2: B := (1...2) union (3...4): C := (1...2) + I*(3...4):", ""},
        {"write(\"" + file + "\", A): K := A: delete A: fread(\"" + file + "\"): bool(A = K);", "TRUE"},
        {"write(\"" + file + "\", B);", "Error: Illegal argument [write]"},
        {"write(\"" + file + "\", C);", "Error: Illegal argument [write]"},
        {"stdlib::to64(B);", "Error: Illegal argument [write]"},
        {"stdlib::to64(C);", "Error: Illegal argument [write]"},
        {"bool(length(stdlib::to64(A)) > 0);", "TRUE"},
    });
}

// Before: a write that failed half-way left a damaged file in place of the
// old one; a text write still did so after the binary one was mended.
TEST(LangRobustness, AFailedBinaryWriteLeavesTheOldFileWhole) {
    kxlang::TempDir dir;
    const std::string file = dir.file("kept.bin");
    const std::string text = dir.file("kept.txt");
    kxlang::expectAll({
        {"A := [1, 2]: B := (1...2) union (3...4): write(\"" + file + "\", A):", ""},
        {"write(\"" + file + "\", A, B);", "Error: Illegal argument [write]"},
        {"write(Bin, \"" + file + "\", B);", "Error: Illegal argument [write]"},
        {"delete A: fread(\"" + file + "\"): A;", "[1, 2]"},
        // The same for a text file whose printing fails half-way.
        {"A := [1, 2]: write(Text, \"" + text + "\", A):", ""},
        {"f := proc(n) local d, i; begin d := 1; for i from 1 to n do d := [d] end_for; d "
         "end_proc: D := f(200000): write(Text, \"" + text + "\", A, D);",
         "Error: Infinite recursion in output detected"},
        {"delete A: fread(\"" + text + "\"): A;", "[1, 2]"},
        // And for fprint to a named file.
        {"(() -> fprint(Text, \"" + text + "\", D))();", "Error: Infinite recursion in output detected"},
        {"fprint(\"" + file + "\", B);", "Error: Illegal argument [write]"},
        {"delete A: fread(\"" + text + "\"): fread(\"" + file + "\"): A;", "[1, 2]"},
    });
    // No half-written file is left beside them.
    size_t entries = 0;
    if (DIR* d = opendir(dir.path().c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++entries;
        closedir(d);
    }
    EXPECT_EQ(entries, 2u);
}

// A named file written beside its place and moved there: through a link
// the linked file is replaced and the link stays; what is no plain file
// (here a pipe) is written in place, never replaced.
TEST(LangRobustness, WritesThroughLinksAndToPipesKeepThem) {
    kxlang::TempDir dir;
    const std::string target = dir.file("target.txt");
    const std::string link = dir.file("link.txt");
    const std::string pipe = dir.file("pipe");
    ASSERT_EQ(symlink("target.txt", link.c_str()), 0);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Read end first: opened without waiting, so that a pipe taken for a
    // file (and replaced) fails the test instead of hanging it.
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    kxlang::expectAll({
        {"x := 7: write(Text, \"" + link + "\", x):", ""},
        {"delete x: fread(\"" + target + "\"): x;", "7"},
        {"x := 8: write(\"" + link + "\", x):", ""},
        {"delete x: fread(\"" + target + "\"): x;", "8"},
        {"fprint(Unquoted, Text, \"" + pipe + "\", \"through\"):", ""},
    });
    char buffer[32] = {};
    const ssize_t got = read(reader, buffer, sizeof buffer - 1);
    close(reader);
    EXPECT_EQ(std::string(buffer, got > 0 ? size_t(got) : 0), "through\n");
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Before: a list nested 30000 deep was written, but the reader ran out of
// stack sooner than the writer and refused the file it had just written.
// Depths the reader takes are still written.
// AddressSanitizer's frames are several times larger: there the reader
// takes about 5500 levels, the writer stops where its own stack runs low
// (8000 to 12000) and the evaluator builds such a list up to about 19000,
// so smaller depths stand for the same two cases.
TEST(LangRobustness, WhatIsSavedIsNestedNoDeeperThanReadingTakes) {
#ifdef KALIX_UNDER_ASAN
    const std::string readable = "4000", tooDeep = "15000";
#else
    const std::string readable = "6000", tooDeep = "21000";
#endif
    kxlang::TempDir dir;
    const std::string file = dir.file("deep.bin");
    const std::string other = dir.file("other.bin");
    kxlang::expectAll({
        {"L := 1: for i from 1 to " + readable + " do L := [L] end_for: K := L: write(\"" + file +
             "\", L): delete L: fread(\"" + file + "\"): bool(L = K);",
         "TRUE"},
        {"M := 1: for i from 1 to " + tooDeep + " do M := [M] end_for: traperror(write(\"" + file +
             "\", M)), traperror(stdlib::to64(M));",
         "1007, 1007"},
        // The message names the file and the function called.
        {"write(\"" + file + "\", M);", "Error: Can't write to file \"" + file + "\" [write]"},
        {"h := fopen(\"" + other + "\", Write): fprint(h, M);",
         "Error: Can't write to file \"" + other + "\" [fprint]"},
        {"fclose(h):", ""},
        // The file written before is still whole.
        {"delete L: fread(\"" + file + "\"): bool(L = K);", "TRUE"},
    });
}

}  // namespace
