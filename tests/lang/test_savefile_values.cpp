// Values that a save file must give back as they were written: the edge
// values of the kinds the format holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "kalix_session.h"

namespace {

// Before: the hull of RD_NAN was written, but its undefined bounds were
// refused on reading, so the file could not be read back.
TEST(LangSaveFileValues, TheUndefinedIntervalComesBack) {
    kxlang::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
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
    ASSERT_FALSE(dir.path().empty());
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
    ASSERT_FALSE(dir.path().empty());
    const std::string file = dir.file("poly.bin");
    kxlang::expectAll({
        {"vs := [x.i $ i = 1..65537]: q := poly(3*x1 + 2, vs): r := poly(5, vs): Q := q: R := r:", ""},
        {"write(\"" + file + "\", q, r): delete q, r: fread(\"" + file +
             "\"): bool(q = Q), bool(r = R), nterms(q), nops(op(q, 2));",
         "TRUE, TRUE, 2, 65537"},
    });
}

// Values for the property below: procedures with options, defaults, locals
// and nested procedures, subtrees that occur more than once, domains and
// their elements, numbers at the ends of their range and undefined bounds.
class ValueMaker {
public:
    explicit ValueMaker(uint32_t seed) : rng_(seed) {}

    std::string value(int depth) {
        if (depth > 3 || pick(3) == 0) return atom();
        std::vector<std::string> sons;
        for (int n = pick(4); n > 0; --n) sons.push_back(value(depth + 1));
        switch (pick(6)) {
        case 0:
            return "[" + join(sons) + "]";
        case 1:
            return "{" + join(sons) + "}";
        case 2: {
            std::string t = "table(";
            for (size_t i = 0; i < sons.size(); ++i)
                t += (i ? ", (" : "(") + value(depth + 1) + ") = (" + sons[i] + ")";
            return t + ")";
        }
        case 3:
            return sons.empty() ? "array(-1..-1, [0])"
                                : "array(0.." + std::to_string(sons.size() - 1) + ", [" + join(sons) + "])";
        case 4:
            return procedure(depth);
        default:
            // the same subtree twice, through an identifier assigned before
            return "(S" + std::to_string(depth) + " := " + (sons.empty() ? atom() : sons[0]) +
                   "; [S" + std::to_string(depth) + ", g(S" + std::to_string(depth) + ")])";
        }
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    static std::string join(const std::vector<std::string>& parts) {
        std::string s;
        for (size_t i = 0; i < parts.size(); ++i) s += (i ? ", " : "") + parts[i];
        return s;
    }

    std::string procedure(int depth) {
        static const char* const options[] = {"hold", "escape", "remember", "noExpose"};
        std::vector<std::string> chosen;
        for (const char* o : options)
            if (pick(3) == 0) chosen.push_back(o);
        std::string p = "proc(a" + std::string(pick(2) ? ", b = " + atom() : "") + ") ";
        if (!chosen.empty()) p += "option " + join(chosen) + "; ";
        p += "local l, m; begin l := " + value(depth + 1) + "; m := [a, l]; ";
        p += pick(2) ? "proc(c) begin [c, a] end_proc" : "m";
        return p + " end_proc";
    }

    std::string atom() {
        static const char* const atoms[] = {
            "7", "-3/4", "(-12)^300", "2^(32*3000) + 1", "2.0^8388000", "-2.0^(-8388000)",
            "float(1/7)", "RD_INF", "RD_NAN", "hull(RD_NAN)", "(1.5 ... 2.5)", "(2/3 + 10^30*I)",
            "\"\"", "\"a\\n\\\"\xc3\xa9\"", "x", "`a b`", "TRUE", "UNKNOWN", "NIL", "FAIL",
            "hold(x + f(y))", "x[1]", "hold(_plus)", "sin", "(u -> u^2)",
            "poly(3*x^2*y + 7, [x, y])", "poly(x^3 + 2, [x], IntMod(5))", "rpoly(x^2 + 1, [x])",
            "RT", "RE", "new(RT, 4)", "new(RE, [1, 2])", "new(RC, x)", "{}"};
        return atoms[pick(static_cast<int>(sizeof atoms / sizeof *atoms))];
    }

    std::mt19937 rng_;
};

// Every value written to a file, alone and in a list that holds it twice,
// and carried through to64 and from64, comes back equal; procedures made by
// a call keep what they return. A failing value is printed.
TEST(LangSaveFileValues, RandomValuesComeBackEqual) {
    kxlang::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string file = dir.file("values.bin");
    for (uint32_t seed : {11u, 12u}) {
        ValueMaker maker(seed);
        std::vector<std::string> values;
        std::vector<std::string> inputs = {
            "F := \"" + file + "\": RT := newDomain(\"RT\"): RE := newDomain(\"RE\"): "
            "RE::create_dom_elem := e -> hold(new)(RE, extop(e, 1)): "
            "RC := newDomain(\"RC\"): RC::create_dom := hold(newDomain)(\"RC\"): "
            "same := proc(p, q) begin if bool(p = q) then TRUE "
            "elif domtype(p) = DOM_PROC and domtype(q) = DOM_PROC then bool(p(1) = q(1)) "
            "else FALSE end_if end_proc:"};
        for (int k = 0; k < 40; ++k) {
            values.push_back(maker.value(0));
            inputs.push_back("X := " + values.back() +
                             ": V := [X, X]: write(F, X, V): Y := X: W := V: delete X, V: "
                             "fread(F): same(X, Y) and same(V[1], W[1]) and same(V[2], W[2]), "
                             "same(stdlib::from64(stdlib::to64(Y)), Y);");
        }
        const std::vector<std::string> got = kxlang::run(inputs);
        ASSERT_EQ(got.size(), inputs.size());
        EXPECT_EQ(got[0], "");
        for (size_t k = 0; k < values.size(); ++k)
            EXPECT_EQ(got[k + 1], "TRUE, TRUE") << "seed " << seed << ", value " << values[k];
    }
}

}  // namespace
