// An identifier whose value is a sum, product or power of integers and
// free identifiers is not evaluated again while nothing has changed. These
// cases change something between two reads: every read must still show the
// value as a fresh evaluation would.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kalix_session.h"

namespace {

TEST(LangSettledValues, ChangesBetweenReads) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        // a free identifier of the value gets a value, then loses it
        {"e := x^2 + 2*x + 1: e; e;", "2*x + x^2 + 1\n2*x + x^2 + 1"},
        {"x := 3: e;", "16"},
        {"delete x: e; e;", "2*x + x^2 + 1\n2*x + x^2 + 1"},
        // fresh identifiers get their first values between reads
        {"e := m + n: e; fresh1 := 1: e; m := 2: e; e; delete m: e;",
         "m + n\nm + n\nn + 2\nn + 2\nm + n"},
        {"e := m*n^2: e; fresh2 := 3: n := m: e; delete n:", "m*n^2\nm^3"},
        {"e := m + n: e; fresh3 := x + 1: n := 1/2: e; delete n:", "m + n\nm + 1/2"},
        // shared powers and identifiers met in many terms
        {"e := subs(expand((x + y)^3), x = z + 1): e; e; y := 2: e; delete y: e;",
         "(z + 1)^3 + 3*y*(z + 1)^2 + 3*y^2*(z + 1) + y^3\n"
         "(z + 1)^3 + 3*y*(z + 1)^2 + 3*y^2*(z + 1) + y^3\n"
         "12*z + 6*(z + 1)^2 + (z + 1)^3 + 20\n"
         "(z + 1)^3 + 3*y*(z + 1)^2 + 3*y^2*(z + 1) + y^3"},
        // the value itself is replaced
        {"e := y + 1: e; e := y + 2: e; e;", "y + 1\ny + 2\ny + 2"},
        // delayed evaluation through a chain of values
        {"e := y + z: e; z := 5: e;", "y + z\ny + 5"},
        {"z := w: e; w := 2: e; delete z, w: e;", "w + y\ny + 2\ny + z"},
        // a value identifier that already had a value gets another one
        {"e := p + q: p := 1: e; p := 2: e; p := p + 1: e; delete p: e;",
         "q + 1\nq + 2\nq + 3\np + q"},
        {"e := x + y: e; x := y: e; x := x + 1: e; delete x: e;", "x + y\n2*y\n2*y + 1\nx + y"},
        // hold and level
        {"e := hold(1 + 1): e; e; hold(e);", "2\n2\ne"},
        {"e := y + z: e; z := u + 1: level(e, 1); level(e, 2); e; delete z: e;",
         "y + z\ny + z\nu + y + 1\nu + y + 1\ny + z"},
        {"LEVEL := 1: e := y + z: z := 3: e; LEVEL := 100: e; delete z:", "y + z\ny + 3"},
        // procedures: globals changed inside, values read inside at level 1
        {"e := a + b: e; g := proc() begin a := 7; e end_proc: g(), e; delete a:",
         "a + b\na + b, b + 7"},
        {"h := proc() begin b := 2 end_proc: e; h(): e; delete b: e;", "a + b\na + 2\na + b"},
        {"f := proc() local v; begin v := e; v end_proc: f(); b := 4: f(); e; delete b:",
         "a + b\na + b\na + 4"},
        // inside loops, where the counter and the body assign every step
        {"e := p*q: for i from 1 to 3 do q := i; print(e) end_for: delete q:", "p\n2*p\n3*p"},
        {"e := p + q: for i from 1 to 3 do print(e); p := i end_for: delete p:",
         "p + q\nq + 1\nq + 2"},
        {"s := x + 1: for i from 1 to 3 do s := s + x end_for: s;", "4*x + 1"},
        // a redefined operator
        {"e := x + 1: e; unprotect(_plus): old := _plus: _plus := proc() begin \"P\" end_proc: e;",
         "x + 1\n\"P\""},
        {"_plus := old: protect(_plus, ProtectLevelError): e;", "x + 1"},
        // values inside lists and tables
        {"L := [x + y]: L; x := 2: L; delete x:", "[x + y]\n[y + 2]"},
        {"t := table(): t[1] := x + 1: t[1]; x := 5: t[1]; delete x:", "x + 1\n6"},
    });
}

// The recursion limit is reached at the same read as before.
TEST(LangSettledValues, MaxlevelStillReached) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"MAXLEVEL := 3: a2 := a3: a3 := y + 1: a3; a3;", "y + 1\ny + 1"},
        {"a2;", "Error: Recursive definition [See ?MAXLEVEL]"},
        {"a2;", "Error: Recursive definition [See ?MAXLEVEL]"},
        {"MAXLEVEL := 4: a2; a2; MAXLEVEL := 100:", "y + 1\ny + 1"},
    });
}

// Values held unevaluated: settled forms that are in normal form are
// marked without an evaluation, all others (terms or factors out of order,
// like terms, exponents 0 and 1, constants 0 and 1 or not last, nested
// sums, negative bases, a lone sum times a constant) must read as their
// evaluation.
TEST(LangSettledValues, HeldFormsReadAsTheirEvaluation) {
    std::mt19937 gen(2326);
    const char* factors[] = {"x",       "y",         "z",       "x^2",       "y^3",
                             "x^1",     "x^0",       "(x+1)^2", "(y+1)",     "(1-x)^2",
                             "(-y-1)",  "(x+y)^(-1)", "x^(1/2)", "z^y",       "(2*x+2)^3",
                             "(x+1)^1", "y^(-2)",    "(y+z)",   "(x+y+1)^2", "x*y"};
    const char* coefficients[] = {"", "", "2*", "-3*", "1/2*", "1*", "0*", "(-1)*"};
    const char* constants[] = {"", "", "", "+ 1", "+ 0", "- 3", "+ 1/3"};
    std::vector<std::string> inputs;
    std::vector<std::string> statements;
    // Half the forms are built of pieces that are in normal form, which
    // only their order may spoil.
    const char* plain[] = {"x", "y", "z", "x^2", "y^3", "(x+1)^2", "z^(-1)"};
    const char* plainCoefficients[] = {"", "*2", "*(-3)", "*(1/2)"};
    for (int i = 0; i < 200; ++i) {
        const bool clean = i % 2 == 1;
        std::string x;
        const int terms = 1 + int(gen() % 6);
        for (int t = 0; t < terms; ++t) {
            std::string term;
            const int k = 1 + int(gen() % 3);
            if (clean) {
                for (int f = 0; f < k; ++f) term += std::string(f ? "*" : "") + plain[gen() % 7];
                term += plainCoefficients[gen() % 4];
            } else {
                term = coefficients[gen() % 8];
                for (int f = 0; f < k; ++f) term += std::string(f ? "*" : "") + factors[gen() % 20];
                if (gen() % 5 == 0) term += "*5";
                if (gen() % 7 == 0) term = "(" + term + " + x)";
            }
            x += (t ? " + " : "") + term;
        }
        x += std::string(" ") + constants[gen() % 7];
        if (!clean && gen() % 4 == 0) x = "(" + x + ")*" + factors[gen() % 20];
        inputs.push_back(x);
        statements.push_back("e := hold(" + x + "): bool(expr2text(e) = expr2text(eval(hold(" + x +
                             ")))) and bool(expr2text(e) = expr2text(eval(e)));");
    }
    const std::vector<std::string> out = kxlang::run(statements);
    ASSERT_EQ(out.size(), statements.size());
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], "TRUE") << inputs[i];
}

// Normal forms built by expand and subs read as themselves, also when
// their values are marked at the first read.
TEST(LangSettledValues, NormalFormsReadAsThemselves) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"e := expand((x + y + 1)^3): bool(expr2text(e) = expr2text(eval(e)));", "TRUE"},
        {"e := subs(expand((x + y)^3), x = y + 1): e;",
         "(y + 1)^3 + 3*y*(y + 1)^2 + 3*y^2*(y + 1) + y^3"},
        {"e := hold(y*x): e;", "x*y"},
        {"e := hold(x + 3*x): e;", "4*x"},
        {"e := hold((1 - x)^3): e;", "-(x - 1)^3"},
        {"e := hold(2*(x + 1)): e;", "2*x + 2"},
        {"e := hold(x^1*y): e;", "x*y"},
        {"e := hold(x^1 + y): e;", "x + y"},
        {"e := hold(y + x^0): e;", "y + 1"},
        {"e := hold(x^2*y^0*3): e;", "3*x^2"},
        {"e := hold(x^(-1) + x^2): e;", "1/x + x^2"},
        // a sum that grows in a loop is read at every step
        {"e := x: for i from 2 to 40 do e := e + x^i end_for: nops(e), op(e, 1), op(e, 40);",
         "40, x, x^40"},
    });
}

}  // namespace
