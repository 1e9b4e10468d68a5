// gprof: the table of call counts and times, the text trace and the
// binary trace of procedure calls. Times are only checked to be integers.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "kalix_session.h"

namespace {

// Reads a whole file into its lines. The final line feed adds no empty entry, so "mine\n" gives
// one line. A file that can't be opened gives an empty vector, so a missing trace shows up as a
// failed comparison in the callers.
std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// F_OK asks only whether the path exists, not whether it can be read or written.
bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The lines of a text trace with every time replaced by T.
std::vector<std::string> trace_shape(const std::string& path) {
    // The groups are the label, the kind of event (1 to 4) and the procedure name; the digits
    // after them are the time, which differs between runs. "g(1, r, 123, FAIL):" becomes "g(1, r,
    // T, FAIL):". An empty label matches too.
    static const std::regex line("(.*)\\(([1-4]), (.*), [0-9]+, FAIL\\):");
    std::vector<std::string> shape;
    for (const std::string& l : lines_of(path)) {
        std::smatch m;
        // The whole line has to match. A line that does not is kept under a "malformed:" prefix
        // rather than dropped, so the comparison fails and shows its text.
        shape.push_back(std::regex_match(l, m, line) ? m[1].str() + "(" + m[2].str() + ", " +
                                                           m[3].str() + ", T, FAIL):"
                                                     : "malformed: " + l);
    }
    return shape;
}

// f(n) runs n + 1 activations, n of them called by f itself; the expected counts below follow from
// this.
const char* const kRecursive = "f := proc(n) begin if n = 0 then 0 else f(n - 1) end_if end_proc:";

// The statements share one session, so P stays available to later ones. P[1] maps a procedure name
// to five integers, P[2] maps caller and then callee to three, and P[3] is the value of the
// profiled expression. The top level is entered as its own caller.
TEST(LangProfile, TableOfTheTopLevel) {
    kxlang::expectAll({
        {"P := gprof(1 + 2):", ""},
        {"P[3];", "3"},
        {"nops(P);", "3"},
        {"map([P[1], P[2]], domtype);", "[DOM_TABLE, DOM_TABLE]"},
        {"nops(P[1]);", "1"},
        {"P[1][\"#TOPLEVEL\"][3..5];", "[1, 0, 0]"},
        {"map(P[1][\"#TOPLEVEL\"], domtype);", "[DOM_INT, DOM_INT, DOM_INT, DOM_INT, DOM_INT]"},
        {"P[2][\"#TOPLEVEL\"][\"#TOPLEVEL\"][1];", "1"},
        {"map(P[2][\"#TOPLEVEL\"][\"#TOPLEVEL\"], domtype);", "[DOM_INT, DOM_INT, DOM_INT]"},
        {"gprof(NIL);", "NIL"},
        {"gprof(x)[3];", "x"},
    });
}

// Entries 3 to 5 of a P[1] row count normal returns, remembered results and error exits. r(1)
// twice gives [1, 1, 0], while the caller's row in P[2] counts both calls. g() calls f(1) and
// f(0), and f(1) calls f(0) once more: three returns of f, two calls from g and one from f.
TEST(LangProfile, TableCountsCallsAndExitKinds) {
    kxlang::expectAll({
        {kRecursive, ""},
        // a recursive procedure: one entry summed over all activations,
        // calls of itself under its own name
        {"P := gprof(f(3)):", ""},
        {"P[3];", "0"},
        {"nops(P[1]);", "2"},
        {"P[1][\"f\"][3..5];", "[4, 0, 0]"},
        // two different relations under one and, whatever the times are
        {"bool(P[1][\"f\"][1] >= 0 and P[1][\"f\"][2] >= 0);", "TRUE"},
        {"P[2][\"f\"][\"f\"][1];", "3"},
        {"P[2][\"#TOPLEVEL\"][\"f\"][1];", "1"},
        // a caller and its callee
        {"g := proc() begin f(1) + f(0) end_proc:", ""},
        {"P := gprof(g()):", ""},
        {"P[1][\"g\"][3..5], P[1][\"f\"][3..5];", "[1, 0, 0], [3, 0, 0]"},
        {"P[2][\"g\"][\"f\"][1], P[2][\"f\"][\"f\"][1], P[2][\"#TOPLEVEL\"][\"g\"][1];",
         "2, 1, 1"},
        // remembered results and errors
        {"r := proc(x) option remember; begin x end_proc:", ""},
        {"q := proc() begin error(\"no\") end_proc:", ""},
        {"P := gprof((r(1); r(1); traperror(q()))):", ""},
        {"P[3];", "1028"},
        {"P[1][\"r\"][3..5], P[1][\"q\"][3..5];", "[1, 1, 0], [0, 0, 1]"},
        {"P[2][\"#TOPLEVEL\"][\"r\"][1], P[2][\"#TOPLEVEL\"][\"q\"][1];", "2, 1"},
    });
}

// A file argument of the wrong type and a label of the wrong type raise different errors, and the
// string "Args" is not taken for the option Args. The last two statements show that a failed run
// does not make the next gprof count as a nested one.
TEST(LangProfile, ArgumentErrors) {
    kxlang::expectAll({
        {"gprof();", "Error: Wrong number of arguments [gprof]"},
        {"gprof(1, \"a\", b, c, d);", "Error: Wrong number of arguments [gprof]"},
        {"gprof(f(), 3);", "Error: Illegal argument [gprof]"},
        {"gprof(f(), \"t\", 3);", "Error: Illegal operand [gprof]"},
        {"gprof(f(), \"t\", \"Args\");", "Error: Illegal operand [gprof]"},
        {"gprof(x, \"/nonexistent-dir/t\");",
         "Error: Can't write to file \"/nonexistent-dir/t\" [gprof]"},
        {"gprof(gprof(x));", "Error: Not yet implemented [recursive gprof]"},
        {"g := () -> gprof(1):", ""},
        {"traperror(gprof(g()));", "1035"},
        // a failed evaluation leaves no profiler behind
        {"traperror(gprof(error(\"x\")));", "1028"},
        {"gprof(2)[3];", "2"},
    });
}

TEST(LangProfile, TextTraceLines) {
    kxlang::TempDir dir;
    const std::string plain = dir.file("plain.txt");
    const std::string labelled = dir.file("labelled.txt");
    const std::string multi = dir.file("multi.txt");
    kxlang::expectAll({
        {kRecursive, ""},
        {"r := proc(x) option remember; begin x end_proc:", ""},
        {"gprof(f(1), \"" + plain + "\");", "0"},
        {"gprof((r(2); r(2)), \"" + labelled + "\", g, unused);", "2"},
        // a name that spans lines is written on one line
        {"p := proc() name \"a\\nb\"; begin 7 end_proc:", ""},
        {"gprof(p(), \"" + multi + "\", lab);", "7"},
    });
    // Kind 1 is an entry and kind 2 a normal return. f(1) enters f(0) before it returns, so both
    // entries come before both returns.
    EXPECT_EQ(trace_shape(plain),
              (std::vector<std::string>{"(1, f, T, FAIL):", "(1, f, T, FAIL):", "(2, f, T, FAIL):",
                                        "(2, f, T, FAIL):"}));
    // The second r(2) is answered from the remember table: it still gets an entry line, but ends
    // with kind 3 instead of 2.
    EXPECT_EQ(trace_shape(labelled),
              (std::vector<std::string>{"g(1, r, T, FAIL):", "g(2, r, T, FAIL):",
                                        "g(1, r, T, FAIL):", "g(3, r, T, FAIL):"}));
    // The line feed in the name is left out, giving "ab"; written as it is, it would split each
    // record over two lines.
    EXPECT_EQ(trace_shape(multi),
              (std::vector<std::string>{"lab(1, ab, T, FAIL):", "lab(2, ab, T, FAIL):"}));
}

TEST(LangProfile, FailedEvaluationCompletesTheTraceAndPassesTheError) {
    kxlang::TempDir dir;
    const std::string trace = dir.file("fail.txt");
    kxlang::expectAll({
        {"q := proc() begin error(\"boom\") end_proc:", ""},
        {"gprof(q(), \"" + trace + "\");", "Error: boom [q]"},
        {"traperror(gprof(q(), \"" + trace + "\", lab));", "1028"},
        {"gprof(5)[3];", "5"},
    });
    // Only the two labelled lines are there, so the second run replaced the first run's trace
    // instead of appending to it. Kind 4 marks an exit by error.
    EXPECT_EQ(trace_shape(trace),
              (std::vector<std::string>{"lab(1, q, T, FAIL):", "lab(4, q, T, FAIL):"}));
}

TEST(LangProfile, NilDeletesTheFile) {
    kxlang::TempDir dir;
    const std::string trace = dir.file("gone.txt");
    kxlang::expectAll({
        {"gprof(x, \"" + trace + "\");", "x"},
    });
    // Without this check the final one could pass although no file had been written, so the
    // statements are split into two sessions around it.
    ASSERT_TRUE(exists(trace));
    kxlang::expectAll({
        {"gprof(NIL, \"" + trace + "\");", "NIL"},
        // a missing file is no error
        {"gprof(NIL, \"" + trace + "\", Args);", "NIL"},
    });
    EXPECT_FALSE(exists(trace));
}

// The file deleted is the one gprof(e, file) writes: below WRITEPATH for a
// relative name, never a file of that name in the current folder.
TEST(LangProfile, NilDeletesTheFileBelowWritePath) {
    kxlang::TempDir dir;
    const std::string own = dir.file("t.txt");
    const std::string written = dir.file("w/t.txt");
    ASSERT_EQ(mkdir((dir.path() + "/w").c_str(), 0700), 0);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the session starts.
    std::ofstream(own) << "mine\n";
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // WRITEPATH is set to the relative name "w", which leads into the temporary folder only from
    // here. The old folder is restored below because the working directory belongs to the whole
    // process.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    kxlang::expectAll({
        {"WRITEPATH := \"w\":", ""},
        {"gprof(x, \"t.txt\");", "x"},
        {"bool(fopen(\"w/t.txt\") <> FAIL);", "TRUE"},
        {"gprof(NIL, \"t.txt\");", "NIL"},
    });
    EXPECT_EQ(chdir(here), 0);
    EXPECT_FALSE(exists(written));
    // This file has the name passed to gprof and lies in the current folder, so its unchanged
    // content shows that neither the writing nor the deletion touched it.
    EXPECT_EQ(lines_of(own), std::vector<std::string>{"mine"});
    // rmdir removes only an empty folder, so it depends on the trace in it having been deleted.
    rmdir((dir.path() + "/w").c_str());
}

// Each record holds the kind, the name as a string, the time and then the call's arguments; an
// error exit has FAIL in their place. finput reads successive records into the identifiers given,
// and subsop replaces the time with T before comparing. Without a label the records are lists,
// with one they are calls of it.
TEST(LangProfile, BinaryTraceRecords) {
    kxlang::TempDir dir;
    const std::string lists = dir.file("lists.bin");
    const std::string calls = dir.file("calls.bin");
    const std::string local = dir.file("local.bin");
    kxlang::expectAll({
        {"r := proc(x) option remember; begin x end_proc:", ""},
        {"q := proc(x, y) begin error(\"no\") end_proc:", ""},
        {"gprof((r(2); r(2); traperror(q(1, 2))), \"" + lists + "\", Args);", "1028"},
        {"fd := fopen(\"" + lists + "\", Read):", ""},
        {"finput(fd, a1, a2, a3, a4, a5, a6):", ""},
        {"map([a1, a2, a3, a4, a5], x -> subsop(x, 3 = T));",
         "[[1, \"r\", T, 2], [2, \"r\", T, 2], [1, \"r\", T, 2], [3, \"r\", T, 2], "
         "[1, \"q\", T, 1, 2]]"},
        {"subsop(a6, 3 = T);", "[4, \"q\", T, FAIL]"},
        {"map([a1, a2, a3, a4, a5, a6], x -> domtype(x[3]));",
         "[DOM_INT, DOM_INT, DOM_INT, DOM_INT, DOM_INT, DOM_INT]"},
        {"fclose(fd):", ""},
        // records as calls of the label, unevaluated
        {"gprof(r(3), \"" + calls + "\", Args, h);", "3"},
        {"fd := fopen(\"" + calls + "\", Read): finput(fd, c1, c2): fclose(fd):", ""},
        {"map([c1, c2], x -> subsop(x, 3 = T));", "[h(1, \"r\", T, 3), h(2, \"r\", T, 3)]"},
        // a label in a local variable is its value
        {"u := proc() local l; begin l := lab; gprof(r(4), \"" + local + "\", Args, l) end_proc:",
         ""},
        {"u();", "4"},
        {"fd := fopen(\"" + local + "\", Read): finput(fd, d1): fclose(fd):", ""},
        {"subsop(d1, 3 = T);", "lab(1, \"r\", T, 4)"},
    });
}

}  // namespace
