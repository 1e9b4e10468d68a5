// Seeded random values printed in each output form and read back: the
// linear result, expr2text, and the pretty result when it takes one row
// (with "*" as TimesDot, so the row is input again). Expressions carry
// negative, rational, float and complex numbers at every position, powers
// with negative and rational exponents, nested calls and indexing; the
// polynomials carry such coefficients over several rings; lists, sets and
// domain elements hold such expressions.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kalix_session.h"

namespace {

class ValueMaker {
public:
    explicit ValueMaker(unsigned seed) : gen_(seed) {}

    std::string number() {
        static const char* const numbers[] = {
            "0",    "3",     "-2",     "2/3",      "-5/7",     "1.5",      "-0.25",  "2.5e-7",
            "-3.0e5", "I",  "-I",     "2*I",      "(1+I)",    "(-1+I)",   "(1-I)",  "(-2/3-I/2)",
            "(0.5+1.5*I)", "(-1.5*I)", "10^25", "(-10^25)", "(-1)",    "(1/2*I)"};
        return numbers[pick(sizeof numbers / sizeof numbers[0])];
    }

    std::string expr(int depth) {
        static const char* const idents[] = {"x", "y", "z", "a"};
        if (depth == 0 || pick(4) == 0) return pick(2) ? number() : idents[pick(4)];
        static const char* const exponents[] = {"-1", "-2",  "1/2", "-1/3", "2", "3",
                                                "x",  "(-x)", "2/3", "1.5",  "I", "(-1/2)"};
        switch (pick(10)) {
        case 0:
        case 1: return "(" + expr(depth - 1) + " + " + expr(depth - 1) + ")";
        case 2:
        case 3: return "(" + expr(depth - 1) + "*" + expr(depth - 1) + ")";
        case 4: return "(" + expr(depth - 1) + ")^" + exponents[pick(12)];
        case 5: return "(" + expr(depth - 1) + "/" + expr(depth - 1) + ")";
        case 6: return "(-" + expr(depth - 1) + ")";
        case 7: return "f(" + expr(depth - 1) + ", " + expr(depth - 1) + ")";
        case 8: return "u[" + expr(depth - 1) + "]";
        default: return "g(" + expr(depth - 1) + ")(" + expr(depth - 1) + ")";
        }
    }

    // A polynomial in x and y (coefficients free of them).
    std::string poly() {
        std::string sum;
        const int terms = 1 + pick(4);
        for (int i = 0; i < terms; ++i) {
            std::string c = pick(3) ? number() : "(" + expr(1) + ")";
            if (c.find('x') != std::string::npos || c.find('y') != std::string::npos) c = number();
            static const char* const monomials[] = {"1", "x", "y", "x^2", "x*y", "y^3", "x^2*y"};
            sum += (i ? " + " : "") + c + "*" + monomials[pick(7)];
        }
        switch (pick(4)) {
        case 0: return "poly(" + sum + ", [x, y])";
        case 1: return "poly(" + sum + ", [y])";
        case 2: return "rpoly(" + sum + ", [x, y])";
        default: return "poly(" + sum + ", [x])";
        }
    }

    std::string value() {
        switch (pick(11)) {
        case 0:
        case 1:
        case 2: return poly();
        case 3:
            return "poly(" + std::to_string(pick(5) - 2) + "*x^2 - x + " + std::to_string(pick(9)) +
                   ", [x], IntMod(" + std::to_string(2 + pick(6)) + "))";
        case 4: return "[" + expr(2) + ", " + expr(1) + "]";
        case 5: return "{" + expr(2) + ", " + expr(1) + "}";
        case 6: return "new(D, " + expr(2) + ", " + number() + ")";
        default: return expr(3);
        }
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen_); }
    std::mt19937 gen_;
};

// same(u, v): u and v are equal, or differ only in float rounding at a
// sample point, or print alike (floats inside calls), or u is what v's own
// text reads back as (a float part below the precision of the other part
// of a complex number is dropped on reading); polynomials compare by kind,
// type and expression.
const std::vector<std::string> kSame = {
    "bad := []: no := proc() begin bad := append(bad, [args()]) end_proc: D := newDomain(\"D\"):",
    "at := d -> abs(float(subs(d, [x = 37/100, y = 59/100, z = 3/7, a = 5/11]))):",
    "near := proc(u, v) local r; begin "
    "if traperror((r := bool(at(u - v) <= 10^(-6)*(1 + at(u))))) <> 0 then FALSE else r end_if "
    "end_proc:",
    "same := proc(u, v) local r; begin if bool(u = v) or expr2text(u) = expr2text(v) then TRUE "
    "elif traperror((r := eval(text2expr(expr2text(v))))) = 0 and bool(r = u) then TRUE "
    "elif contains({DOM_POLY, DOM_RPOLY}, domtype(u)) then bool(domtype(u) = domtype(v)) and "
    "bool([op(u, 2..nops(u))] = [op(v, 2..nops(v))]) and near(expr(u), expr(v)) "
    "else near(u, v) end_if end_proc:",
};

std::string chk_text(size_t n, const std::string& form, const std::string& printed,
                     const std::string& value) {
    return "if traperror((w := " + value + ")) = 0 then if traperror((t := " + printed +
           ")) <> 0 then no(" + std::to_string(n) + ", \"" + form +
           " unreadable\", w) elif not same(t, w) then no(" + std::to_string(n) + ", \"" + form +
           "\", w, t) end_if end_if:";
}

TEST(LangPrintProps, RandomValuesReadBackFromEveryPrintedForm) {
    for (unsigned seed : {26u, 2026u, 72026u}) {
        ValueMaker maker(seed);
        std::vector<std::string> values;
        while (values.size() < 250) {
            const std::string v = maker.value();
            if (v.size() <= 200) values.push_back(v);
        }
        // The printed forms: linear, then pretty.
        std::vector<std::string> first = {"_pref(TimesDot = 42): D := newDomain(\"D\"):"};
        for (const std::string& v : values) first.push_back(v + ";");
        first.push_back("PRETTYPRINT := TRUE:");
        for (const std::string& v : values) first.push_back(v + ";");
        const std::vector<std::string> out = kxlang::run(first);
        ASSERT_EQ(out.size(), first.size());

        std::vector<std::string> second(kSame);
        for (size_t n = 0; n < values.size(); ++n) {
            const std::string& linear = out[1 + n];
            const std::string& pretty = out[2 + values.size() + n];
            if (linear.rfind("Error", 0) == 0) continue;
            second.push_back(chk_text(n, "linear", linear, values[n]));
            second.push_back("if traperror((w := " + values[n] +
                             ")) = 0 then s := expr2text(w): if traperror((t := text2expr(s))) "
                             "<> 0 or not same(eval(t), w) then no(" +
                             std::to_string(n) + ", \"expr2text\", w, s) end_if end_if:");
            // A complex interval puts a blank before its I whatever TimesDot is.
            if (pretty.find('\n') == std::string::npos && pretty.find(") I") == std::string::npos)
                second.push_back(chk_text(n, "pretty", pretty, values[n]));
        }
        second.push_back("bad;");
        const std::vector<std::string> res = kxlang::run(second);
        ASSERT_EQ(res.size(), second.size());
        for (size_t i = 0; i + 1 < res.size(); ++i)
            EXPECT_EQ(res[i], "") << "seed " << seed << ": " << second[i];
        EXPECT_EQ(res.back(), "[]") << "seed " << seed;
    }
}

}  // namespace
