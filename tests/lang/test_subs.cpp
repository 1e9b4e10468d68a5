// subs and subsex.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kalix_session.h"

namespace {

// A random sum of monomials in x, y, z with small rational coefficients and
// exponents from -1 to 3.
std::string randomSum(std::mt19937& gen, int most) {
    std::uniform_int_distribution<int> terms(1, most), pick(0, 6), expo(-1, 3), use(0, 2);
    const char* coeffs[] = {"1", "-1", "2", "-3", "1/2", "-2/3", "2^70"};
    const char* vars[] = {"x", "y", "z"};
    std::string p;
    const int n = terms(gen);
    for (int t = 0; t < n; ++t) {
        std::string m = std::string("(") + coeffs[pick(gen)] + ")";
        for (const char* v : vars)
            if (use(gen) == 0) m += "*" + std::string(v) + "^(" + std::to_string(expo(gen)) + ")";
        p += (t ? " + " : "") + m;
    }
    return p;
}

TEST(LangSubs, SingleSequentialAndSimultaneous) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"subs(f(a, b), a = 1);", "f(1, b)"},
        {"subs(f(a, b), a = 1, Unsimplified);", "f(1, b)"},
        // Later arguments see the result of earlier ones; a list, set or
        // table of equations replaces at once.
        {"subs(f(a, b), a = b, b = c);", "f(c, c)"},
        {"subs(f(a, b), [a = b, b = c]);", "f(b, c)"},
        {"subs(f(a, b), {a = b, b = c});", "f(b, c)"},
        {"subs(f(a, b), table(a = b, b = c));", "f(b, c)"},
        {"subs(f(a), [a = b, a = c]);", "f(b)"},
        // The whole object is tried first, nothing inside a match is searched.
        {"subs(f(a), f(a) = a);", "a"},
        {"subs(f(a), f = g);", "g(a)"},
        {"subs([a, [a, b]], a = x);", "[x, [x, b]]"},
        {"subs(f(a), a = (1, 2));", "f(1, 2)"},
        {"subs(f(a), g(a) = 1);", "f(a)"},
        // The operators of sums, products and powers are operands too.
        {"subs(a*x^2, hold(_power) = f);", "a*f(x, 2)"},
        {"subs(a*x^2 + b*y^3, hold(_power) = f);", "a*f(x, 2) + b*f(y, 3)"},
        {"subs(3*a*x^2*y^3, hold(_power) = hold(_plus));", "3*a*(x + 2)*(y + 3)"},
        {"subs(2*a*x^2, hold(_mult) = g);", "g(a, x^2, 2)"},
        {"subs(2*a*x^2 + y, hold(_plus) = g);", "g(y, 2*a*x^2)"},
        {"subs(f(a));", "f(a)"},
        {"subs(Unsimplified);", "Unsimplified"},
    });
}

TEST(LangSubs, SumOperatorReplacedInASumOfSettledTerms) {
    // The new call is no sum: it is evaluated as a whole, its products
    // merged and its factors put in order.
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"subs(x + y + z, hold(_plus) = hold(_mult));", "x*y*z"},
        {"subs(2*x*y + 3*x^2*z + y*z - 5, hold(_plus) = hold(_mult));", "-30*x^3*y^2*z^2"},
        {"subs(x^2 + y + 1/2, hold(_plus) = hold(_mult));", "1/2*x^2*y"},
        {"subs(x + y + z, [hold(_plus) = hold(_mult), x = y]);", "y^2*z"},
        {"subs(x + y + z, [hold(_plus) = hold(_mult), x = 2]);", "2*y*z"},
    });
}

TEST(LangSubs, ResultIsEvaluatedUnlessUnsimplified) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"F := proc(x) begin [x] end_proc:", ""},
        {"subs(g(a), g = F);", "[a]"},
        {"subs([g(a)], g = F);", "[[a]]"},
        {"subs([a, b], a = (1, 2));", "[1, 2, b]"},
        {"subs([a, b], a = (1, 2), Unsimplified);", "[(1, 2), b]"},
        {"subs(f(g(a)), g(a) = (1, 2), Unsimplified);", "f((1, 2))"},
        // The result with hold inside is evaluated once as a whole.
        {"subs(hold(hold(g(a))), a = 1);", "g(1)"},
        {"subs(hold(hold(g(a))), a = 1, Unsimplified);", "hold(g(1))"},
    });
}

TEST(LangSubs, SetsTablesArraysNumbersProcedures) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        // One equation spreads a sequence into the set; a list keeps it
        // as one element.
        {"subs({a, b}, a = (1, 2));", "{1, 2, b}"},
        {"subs({a, b}, [a = (1, 2)], Unsimplified);", "{(1, 2), b}"},
        {"subs({a, b}, a = b);", "{b}"},
        // Table indices are never replaced.
        {"subs(table(a = a), a = 1);", "table(a=1)"},
        {"subs(array(1..2, [a, b]), a = 7);", "array(1..2, (1) = 7, (2) = b)"},
        {"subs(2/3, 3 = x);", "2/x"},
        {"subs(I, I = J);", "J"},
        // A procedure: only its body is searched; the copy is a working
        // procedure, the original stays.
        {"P := proc(x) begin [x, y] end_proc:", ""},
        {"subs(P, y = 2)(1);", "[1, 2]"},
        {"P(1);", "[1, y]"},
        // The numbers of a local variable only take non-negative integers.
        {"subs(P, 2 = -1);", "Error: Illegal operand [subs]"},
        {"subs(P, 2 = \"a\");", "Error: Illegal operand [subs]"},
    });
}

TEST(LangSubs, DomainElements) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"D := newDomain(\"D\"): e := new(D, a, b):", ""},
        // Without a method the operands after the domain are searched.
        {"subs(e, a = 1);", "new(D, 1, b)"},
        {"subs(e, D = 1);", "new(D, a, b)"},
        // The method gets the element, the equation or the list of them,
        // and Unsimplified when it was given.
        {"D::subs := proc() begin [args()] end_proc:", ""},
        {"subs(e, a = 1);", "[new(D, a, b), a = 1]"},
        {"subs(e, [a = 1, b = 2]);", "[new(D, a, b), [a = 1, b = 2]]"},
        {"subs(e, a = 1, Unsimplified);", "[new(D, a, b), a = 1, Unsimplified]"},
        // An answer equal to the element is no replacement.
        {"D::subs := proc(x) begin x end_proc:", ""},
        {"subs(e, a = 1);", "new(D, a, b)"},
        // subsex asks the method "subsex".
        {"subsex(e, a = 1);", "new(D, 1, b)"},
        {"D::subsex := proc(x, eq) begin [eq] end_proc:", ""},
        {"subsex(e, a = 1);", "[a = 1]"},
    });
}

TEST(LangSubs, Subsex) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"subsex(f(a, b, c), f(a, b) = d);", "f(c, d)"},
        {"subsex(f(a, b, c), f(a, c) = d);", "f(b, d)"},
        // Another relative order, another operator or no operands at all:
        // no match.
        {"subsex(f(a, b, c), f(b, a) = d);", "f(a, b, c)"},
        {"subsex(g(a, b), f(a, b) = d);", "g(a, b)"},
        {"subsex(f(a), f() = d);", "f(a)"},
        {"subsex(f(g(a, b, c)), g(a, c) = d);", "f(g(b, d))"},
        {"subsex(f(g(a, b), a, b), f(a, b) = d);", "f(g(a, b), d)"},
        {"subsex(f(x, y), [x = y, y = x]);", "f(y, x)"},
        {"subsex(f(x, y), x = y, y = x);", "f(x, x)"},
        {"subsex(f(x, y), [x = y, y = x], Unsimplified);", "f(y, x)"},
    });
}

TEST(LangSubs, Errors) {
    kxlang::expectAll({
        {"subs();", "Error: Wrong number of arguments [subs]"},
        {"subsex();", "Error: Wrong number of arguments [subsex]"},
        {"subs(f(a), 3);", "Error: Illegal argument [subs]"},
        {"subs(f(a), a < 3);", "Error: Illegal argument [subs]"},
        {"subs(f(a), [a = 1, 3]);", "Error: Illegal argument [subs]"},
        {"subs(f(a), {a = 1, b});", "Error: Illegal argument [subs]"},
        {"subs(f(a), a = 1, Unsimplified, Unsimplified);", "Error: Illegal argument [subs]"},
        {"subsex(f(a, b), {a = 1});", "Error: Illegal argument [subsex]"},
        {"subsex(f(a, b), table(a = 1));", "Error: Illegal argument [subsex]"},
        {"subsex(f(a, b), [a = 1, b]);", "Error: Illegal argument [subsex]"},
    });
}

// Sums and products in normal form, looked at through their operands.
TEST(LangSubs, SumsAndProductsByOperands) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"op(subs(a + b, a = 1));", "b, 1"},
        {"op(subs(a + b, a = 1, Unsimplified));", "1, b"},
        {"op(subs(a + b, a = b, b = c));", "c, 2"},
        {"type(subs(a + b, a = b, b = c));", "\"_mult\""},
        {"op(subs(a + b, [a = b, b = c]));", "b, c"},
        {"subs(a + b, a = -b);", "0"},
        {"op(subs(2 + 3*I, 3 = x));", "I*x, 2"},
        {"op(subsex(a + b + c, a + b = d));", "c, d"},
        {"op(subsex(a + b + c, c + a = d));", "b, d"},
        {"op(subsex(a*b, a + b = d));", "a, b"},
        {"type(subsex(a*b, a + b = d));", "\"_mult\""},
    });
}

// The printed forms of sums.
TEST(LangSubs, SumsAndProducts) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"subs(a + b, a = 1);", "b + 1"},
        {"subs(a + b, a = 1, Unsimplified);", "1 + b"},
        {"subs(a + b, a = b, b = c);", "2*c"},
        {"subs(a + b, [a = b, b = c]);", "b + c"},
        {"subsex(a + b + c, a + b = d);", "c + d"},
        {"subsex(a*b, a + b = d);", "a*b"},
    });
}

TEST(LangSubs, EmptySequenceAsReplacement) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"subs({a, b}, a = null());", "{b}"},
        {"subs(f(a, b), a = null(), Unsimplified);", "f(null(), b)"},
        {"subs({a, b}, a = _exprseq());", "{b}"},
        {"subs({a, b}, [a = _exprseq()]);", "{b}"},
        {"subs([a, b], a = _exprseq());", "[b]"},
        {"subs(f(a, b), a = _exprseq());", "f(b)"},
    });
}

TEST(LangSubs, ReplacedCoefficientsHoldingIdentifiersWithValuesAreEvaluated) {
    // The exact coefficient of a product replaced by a held identifier with
    // a value: the product is no longer settled, and the result shows the
    // value.
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"b := 7:", ""},
        {"subs(x*y/2 + x*z/3 + y*z + 1, 2 = hold(b));", "1/7*x*y + 1/3*x*z + y*z + 1"},
        {"subs(x*y/2 + x*z/3 + y*z + 1, 3 = hold(b));", "1/2*x*y + 1/7*x*z + y*z + 1"},
        {"subs(2/3*x*y + x*z/3 + y*z + 1, 3 = hold(b));", "2/7*x*y + 1/7*x*z + y*z + 1"},
        {"subs(2/3*x*y + x*z/3 + y*z + 1, [3 = hold(b), 2 = hold(b)]);", "x*y + 1/7*x*z + y*z + 1"},
        {"subs(2/3*x*y + x*z*2^70 + y*z + 1, 2^70 = hold(b));", "2/3*x*y + 7*x*z + y*z + 1"},
        {"subs(2/3*x*y + x*z*2^70 + y*z + 1, 2^70 = hold(b) + 1/2);", "2/3*x*y + 15/2*x*z + y*z + 1"},
    });
}

TEST(LangSubs, RandomPolynomialResultsAreSettled) {
    // A sum, product or power of free identifiers that subs returns is not
    // evaluated again: it must equal its evaluation and the evaluation of
    // the unsimplified substitution.
    std::mt19937 gen(4242);
    std::uniform_int_distribution<int> power(1, 4), var(0, 2);
    const char* vars[] = {"x", "y", "z"};
    const char* fixed[] = {"0", "1", "-1", "3", "1/2", "y", "-y", "x*y", "y + 1", "1/y", "z - y"};
    std::vector<std::string> inputs;
    std::vector<std::string> statements;
    for (int i = 0; i < 60; ++i) {
        // One draw per statement: the order of operands within an
        // expression differs between compilers.
        const int pw = power(gen);
        const std::string p = "expand((" + randomSum(gen, 4) + ")^" + std::to_string(pw) + ")";
        const std::string q = i % 2 ? fixed[size_t(i / 2) % 11] : randomSum(gen, 3);
        const std::string eq = std::string(vars[var(gen)]) + " = " + q;
        inputs.push_back("subs(" + p + ", " + eq + ")");
        statements.push_back("p := " + p + ": t := expr2text(subs(p, " + eq + ")): [bool(t = expr2text(eval(subs(p, " + eq +
                             ")))), bool(t = expr2text(eval(subs(p, " + eq + ", Unsimplified))))];");
    }
    const std::vector<std::string> out = kxlang::run(statements);
    ASSERT_EQ(out.size(), statements.size());
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], "[TRUE, TRUE]") << inputs[i];
}

TEST(LangSubs, RandomSubstitutionsIntoProductsOfSumPowers) {
    // The first substitution makes powers of sums factors of the terms, the
    // second replaces inside them and beside them (terms combine, vanish,
    // change sign): the result must print as the full evaluation of the
    // unsimplified substitution does.
    std::mt19937 gen(2324);
    std::uniform_int_distribution<int> power(1, 4), var(0, 2);
    const char* vars[] = {"x", "y", "z"};
    const char* firsts[] = {"y + 1", "1 - y", "-y - 1", "y*z", "2*y", "z + y", "-x", "x^2", "(y + 1)^2", "w + 1"};
    const char* seconds[] = {"0", "-1", "1", "1 - z", "y + z", "-y", "w", "2", "x + 1", "1/2", "y*w", "-z - 1"};
    std::vector<std::string> inputs;
    std::vector<std::string> statements;
    for (int i = 0; i < 60; ++i) {
        // One draw per statement: the order of operands within an
        // expression differs between compilers.
        const int pw = power(gen);
        const std::string p = "expand((" + randomSum(gen, 4) + ")^" + std::to_string(pw) + ")";
        const size_t f = size_t(gen()) % 10;
        const std::string first = std::string(vars[var(gen)]) + " = " + firsts[f];
        const size_t g = size_t(gen()) % 12;
        const std::string second = std::string(vars[var(gen)]) + " = " + seconds[g];
        inputs.push_back("subs(subs(" + p + ", " + first + "), " + second + ")");
        statements.push_back("q := subs(" + p + ", " + first + "): bool(expr2text(subs(q, " + second +
                             ")) = expr2text(eval(subs(q, " + second + ", Unsimplified))));");
    }
    const std::vector<std::string> out = kxlang::run(statements);
    ASSERT_EQ(out.size(), statements.size());
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], "TRUE") << inputs[i];
}

TEST(LangSubs, RandomReplacementsHoldingIdentifiersWithValues) {
    // Held identifiers with values in the replacement, or a value that an
    // identifier of the result gets meanwhile: the result is evaluated
    // again, as the unsimplified substitution is.
    std::mt19937 gen(2325);
    std::uniform_int_distribution<int> power(2, 5), var(0, 2);
    const char* vars[] = {"x", "y", "z"};
    const char* rights[] = {"hold(v) + 1", "hold(v)*y", "y + hold(v)^2", "hold(v)", "y + 1",
                            "-hold(v)*z - 1", "hold(u) + y", "z*hold(u)^3"};
    std::vector<std::string> inputs;
    std::vector<std::string> statements = {"v := 3: u := hold(v) + 2:"};
    for (int i = 0; i < 40; ++i) {
        const std::string p = "expand((" + randomSum(gen, 4) + ")^" + std::to_string(power(gen)) + ")";
        const std::string eq = std::string(vars[var(gen)]) + " = " + rights[size_t(gen()) % 8];
        inputs.push_back("subs(" + p + ", " + eq + ")");
        statements.push_back("p := " + p + ": bool(expr2text(subs(p, " + eq + ")) = expr2text(eval(subs(p, " +
                             eq + ", Unsimplified))));");
    }
    const std::vector<std::string> out = kxlang::run(statements);
    ASSERT_EQ(out.size(), statements.size());
    for (size_t i = 1; i < out.size(); ++i) EXPECT_EQ(out[i], "TRUE") << inputs[i - 1];
}

}  // namespace


namespace {

TEST(LangSubs, LocalsOfAnOuterProcedureInsideANestedOne) {
    // Inside a procedure the outer procedure's locals are one level further
    // out; the inner procedure's own parameter with the same index is
    // another variable.
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"p := proc() local i; begin subs([hold(i), y -> y, y -> y + i], hold(i) = 5) end_proc:"
         " p();",
         "[5, y -> y, y -> y + 5]"},
        {"q := proc() local i; begin subsex([hold(i), y -> y, y -> y + i], hold(i) = 5)"
         " end_proc: q();",
         "[5, y -> y, y -> y + 5]"},
        {"f := proc(L) local i; begin [(y -> y)(7) $ i in L] end_proc: f([1, 2]);", "[7, 7]"},
        {"g := proc(L) local i; begin [(y -> y + i)(1) $ i in L] end_proc: g([5, 6]);",
         "[6, 7]"},
    });
}

}  // namespace
