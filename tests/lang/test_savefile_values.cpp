// Values that a save file must give back as they were written: the edge
// values of the kinds the format holds.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "kalix_session.h"

namespace {

// Before: the hull of RD_NAN was written, but its undefined bounds were
// refused on reading, so the file could not be read back.
TEST(LangSaveFileValues, TheUndefinedIntervalComesBack) {
    kxlang::TempDir dir;
    const std::string file = dir.file("nan.bin");
    kxlang::expectAll({
        {"A := hull(RD_NAN): L := [A, 1...2, hull(-RD_INF, 0)]:", ""},
        {"write(\"" + file + "\", A, L): K := A: M := L: delete A, L: fread(\"" + file +
             "\"): A, bool(L = M);",
         "RD_NAN ... RD_NAN, TRUE"},
        {"stdlib::from64(stdlib::to64(K));", "RD_NAN ... RD_NAN"},
    });
}

// Before: a string was written up to its first NUL byte only, so what
// followed was lost, and table keys that differ only after it collapsed.
TEST(LangSaveFileValues, StringsKeepTheirNulBytes) {
    kxlang::TempDir dir;
    const std::string text = dir.file("nul.txt");
    const std::string file = dir.file("nul.bin");
    std::ofstream(text, std::ios::binary).write("ab\0cd\n", 6);
    kxlang::expectAll({
        {"fd := fopen(\"" + text + "\"): s := ftextinput(fd): fclose(fd): z := s[3]:", ""},
        // the text, a lone NUL, two, one at either end, and keys told apart
        // only by the bytes after a NUL
        {"L := [s, z, z.z, z.\"a\", \"a\".z, table(s = 1, \"ab\" = 2)]: M := L:", ""},
        {"write(\"" + file + "\", L): delete L: fread(\"" + file + "\"): "
         "map(L[1..5], length), bool(L = M), nops(L[6]);",
         "[5, 1, 2, 2, 2], TRUE, 2"},
        {"N := stdlib::from64(stdlib::to64(M)): map(N[1..5], length), bool(N = M);",
         "[5, 1, 2, 2, 2], TRUE"},
    });
}

// Before: a polynomial over more than 2^16 variables, or with more than
// 2^24 exponent words, was written but refused on reading.
TEST(LangSaveFileValues, PolynomialsOverManyVariablesComeBack) {
    kxlang::TempDir dir;
    const std::string file = dir.file("poly.bin");
    kxlang::expectAll({
        {"vs := [x.i $ i = 1..65537]: q := poly(3*x1 + 2, vs): r := poly(5, vs): Q := q: R := r:", ""},
        {"write(\"" + file + "\", q, r): delete q, r: fread(\"" + file +
             "\"): bool(q = Q), bool(r = R), nterms(q), nops(op(q, 2));",
         "TRUE, TRUE, 2, 65537"},
    });
}

// Before: sets and tables came back with their elements in reverse order,
// since they are written last first and were read in as they came.
TEST(LangSaveFileValues, SetsAndTablesKeepTheirOrder) {
    kxlang::TempDir dir;
    const std::string file = dir.file("order.bin");
    kxlang::expectAll({
        {"S := {b, a, 3, \"s\", 1.5}: T := table(a = 1, b = 2, 5 = x): S0 := S: T0 := T:", ""},
        {"[op(S)], [op(T)];", "[b, a, 3, \"s\", 1.5], [a = 1, b = 2, 5 = x]"},
        {"write(\"" + file + "\", S, T): delete S, T: fread(\"" + file + "\"): [op(S)], [op(T)];",
         "[b, a, 3, \"s\", 1.5], [a = 1, b = 2, 5 = x]"},
        {"[op(stdlib::from64(stdlib::to64(S0)))], [op(stdlib::from64(stdlib::to64(T0)))];",
         "[b, a, 3, \"s\", 1.5], [a = 1, b = 2, 5 = x]"},
    });
}

// Seeded random sets and tables: two trips through to64 and from64 keep
// the order of their operands.
TEST(LangSaveFileValues, RandomSetsAndTablesKeepTheirOrder) {
    kxlang::expectNoneBad({kxlang::kRandomDefinition, {"bad := []:", ""}}, 31, {
        "trip := X -> stdlib::from64(stdlib::to64(X)):",
        "for it from 1 to 60 do n := rnd(12); "
        "S := {(if rnd(2) = 0 then v.rnd(50) else rnd(100) end_if) $ k = 1..n}; "
        "T := table((rnd(100) = v.rnd(9)) $ k = 1..n); "
        "if [op(trip(S))] <> [op(S)] or [op(trip(trip(S)))] <> [op(S)] then "
        "bad := append(bad, S) end_if; "
        "if [op(trip(T))] <> [op(T)] then bad := append(bad, T) end_if end_for:",
    });
}

}  // namespace
