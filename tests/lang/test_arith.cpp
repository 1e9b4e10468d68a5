// The arithmetic operators as the language sees them. The order of the
// operands inside sums and products is looked at through op(): the printer
// puts sums in its own order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "kalix_session.h"

namespace {

TEST(LangArith, SumsAndProductsKeepTheirNormalForm) {
    kxlang::expectAll({
        {"_plus();", "0"},
        {"_mult();", "1"},
        {"_plus(x);", "x"},
        {"_mult(x);", "x"},
        {"1 + 2;", "3"},
        // the constant is folded and placed last
        {"[op(1 + 2 + x)];", "[x, 3]"},
        {"[op(x + 1 + 2.5)];", "[x, 3.5]"},
        // a number times a sum distributes, a longer product stays
        {"type(2*(x + y));", "\"_plus\""},
        {"[op(2*(x + y))];", "[2*x, 2*y]"},
        {"2*(x + y);", "2*x + 2*y"},
        {"1 + 2 + x;", "x + 3"},
        {"(x + y)*2*z;", "2*z*(x + y)"},
        {"[op((x + 1)*2)];", "[2*x, 2]"},
        {"type((x + y)*2*z);", "\"_mult\""},
        {"nops((x + y)*2*z);", "3"},
        // the sign of a product lives in its constant
        {"-x*y*(-z);", "x*y*z"},
        {"[op(-x*y)];", "[x, y, -1]"},
        {"3*x*2;", "6*x"},
        {"x*2*y*x;", "2*x^2*y"},
        // like terms and like factors merge
        {"x - x;", "0"},
        {"2*x - x;", "x"},
        {"[op(2*(x + y) - 2*x)];", "[y, 2]"},
        {"x*x;", "x^2"},
        {"x/x;", "1"},
        {"a*b/a;", "b"},
        {"x^(-1)*x^2;", "x"},
    });
}

// Sums of two numbers given directly or through identifiers, across the
// machine-word limits, and what stops an identifier from being replaced.
TEST(LangArith, SumsOfTwoNumbersAndIdentifiers) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"n := 5: b := 2^70: q := 1/3: c := 2 + 3*I:", ""},
        {"n + 1, n + n, n + b, b + b, q + n, q + q, c + n, c + q, 2.5 + n;",
         "6, 10, 1180591620717411303429, 2361183241434822606848, 16/3, 2/3, 7 + 3*I, "
         "7/3 + 3*I, 7.5"},
        {"2147483647 + 1, -2147483648 + -1, 9223372036854775807 + 1, -2^63 + -1;",
         "2147483648, -2147483649, 9223372036854775808, -9223372036854775809"},
        {"0 + 0, 1 + 1, -1 + 0;", "0, 2, -1"},
        {"n + z, z + n;", "z + 5, z + 5"},
        {"n + \"a\";", "Error: Illegal operand [_plus]"},
        {"traperror(n + FAIL);", "0"},
        // an environment variable is read through its hook
        {"DIGITS := 20: n + DIGITS;", "25"},
        {"u := v: v := 7: u + 1;", "8"},
        {"k := 3: k := k + k: k, %;", "6, 6"},
        {"LEVEL := 1: w := n: w + 1;", "6"},
        {"delete LEVEL:", ""},
        {"f := proc(a) local t; begin t := 3; a + t + n end_proc: f(1), f(1/2);", "9, 17/2"},
    });
}

TEST(LangArith, ReciprocalsOfNumbersAndIdentifiers) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"n := 5: b := 2^70: q := -1/3: c := 2 + 3*I: z0 := 0:", ""},
        {"1/n, 1/b, 1/q, 1/c, 1/(-7), 1/1, 1/-1, 1/2;",
         "1/5, 1/1180591620717411303424, -3, 2/13 - 3/13*I, -1/7, 1, -1, 1/2"},
        {"1/z0;", "Error: Division by zero"},
        {"1/\"a\";", "Error: Illegal operand [_invert]"},
        {"1/x, 1/(2*x);", "1/x, 1/2/x"},
        {"traperror(1/FAIL);", "0"},
        // an environment variable is read through its hook
        {"DIGITS := 20: 1/DIGITS;", "1/20"},
        {"u := v: v := 4: 1/u;", "1/4"},
        {"LEVEL := 1: w := n: 1/w;", "1/5"},
        {"delete LEVEL:", ""},
        {"f := proc(a) local t; begin t := 3; 1/a + 1/t + 1/n end_proc: f(1), f(1/2);",
         "23/15, 38/15"},
        {"s := 0: for k from 1 to 30 do s := s + 1/k end_for: s;", "9304682830147/2329089562800"},
    });
}

TEST(LangArith, RelationsAmongOperandsGoToTheirOperatorsSlots) {
    kxlang::expectAll({
        {"_equal::_plus := proc(r, x) begin [r, x] end_proc:", ""},
        {"(a = b) + 1;", "[a = b, 1]"},
        // nothing to add: the relation itself
        {"(a = b) + 0;", "a = b"},
        {"_equal::_mult := proc(r, x) begin [x, r] end_proc:", ""},
        {"(a = b)*2;", "[2, a = b]"},
        // a product hands its relation over even when it is 1
        {"(a = b)*1;", "[1, a = b]"},
        {"_equal::_power := proc(r, x) begin [r, x, 0] end_proc:", ""},
        {"(a = b)^2;", "[a = b, 2, 0]"},
    });
}

TEST(LangArith, SubtractionDivisionAndNegation) {
    kxlang::expectAll({
        {"[op(a - b)];", "[a, -b]"},
        {"a - b;", "a - b"},
        {"a/b;", "a/b"},
        {"1/2 + 1/3;", "5/6"},
        {"[op(-(x + y))];", "[-x, -y]"},
        {"-(x*2);", "-2*x"},
        {"_negate(3);", "-3"},
        {"_invert(4);", "1/4"},
        {"_divide(6, 4);", "3/2"},
        {"_subtract(5, 7);", "-2"},
        {"_negate(1, 2);", "Error: Wrong number of arguments [_negate]"},
        {"_invert(1, 2);", "Error: Wrong number of arguments [_invert]"},
        {"_divide(1);", "Error: Wrong number of arguments [_divide]"},
        {"_subtract(1);", "Error: Wrong number of arguments [_subtract]"},
        {"_divide(1, 0);", "Error: Division by zero"},
        {"x := 2: x^10;", "1024"},
    });
}

TEST(LangArith, NumericPowers) {
    kxlang::expectAll({
        {"x^0;", "1"},
        {"x^0.0;", "1.0"},
        {"2.0^0;", "1.0"},
        {"x^1;", "x"},
        {"1^x;", "1"},
        {"I^2;", "-1"},
        {"(1 + I)^2;", "2*I"},
        {"2^(-1);", "1/2"},
        {"2.5^2;", "6.25"},
        {"0^2;", "0"},
        {"0.0^2;", "0.0"},
        {"0^(-1);", "Error: Division by zero [_power]"},
        {"0^(1 + I);", "Error: Division by zero [_power]"},
        {"0^x;", "0^x"},
        {"0^PI;", "0"},
        {"0.0^PI;", "0.0"},
        {"2.0^(1/2);", "1.414213562"},
        {"2^(1/2);", "2^(1/2)"},
        {"2^10000000000;", "Error: Overflow/underflow in arithmetical operation"},
    });
}

TEST(LangArith, RationalPowersAndTheImaginaryUnit) {
    kxlang::expectAll({
        {"(-1)^(1/2);", "I"},
        {"(-1)^(3/2);", "-I"},
        {"(-1)^(5/2);", "I"},
        {"(-1)^(-1/2);", "-I"},
        {"(-1)^(-3/2);", "I"},
        {"(-1)^(1/3);", "(-1)^(1/3)"},
        {"(-1)^(4/3);", "-(-1)^(1/3)"},
        {"(-1)^x;", "(-1)^x"},
        // exact powers, a second time from the memo
        {"8^(1/3);", "2"},
        {"8^(1/3);", "2"},
        {"8^(-1/3);", "1/2"},
        {"(-4)^(1/2);", "2*I"},
        {"(4/9)^(3/2);", "8/27"},
        {"(-1/4)^(1/2);", "1/2*I"},
        // square factors and whole turns taken out, nothing else
        {"12^(1/2);", "12^(1/2)"},
        {"2^(3/2);", "2*2^(1/2)"},
        {"2^(-1/2);", "1/2*2^(1/2)"},
        {"(-2)^(1/2);", "I*2^(1/2)"},
        {"(-8)^(1/3);", "(-8)^(1/3)"},
        {"(1/2)^(1/2);", "1/2*2^(1/2)"},
        {"(2/3)^(1/2);", "1/3*2^(1/2)*3^(1/2)"},
        {"3^(1/2)*3^(1/2);", "3"},
        // a rational base whose parts both keep a power: those powers are
        // evaluated with the product (8^(2/3) is 4)
        {"(3/8)^(1/3);", "1/2*3^(1/3)"},
        {"(-27/8)^(2/3);", "1/4*(-27)^(2/3)"},
        {"(27/32)^(1/3);", "3/32*32^(2/3)"},
        {"(125/2)^(5/3);", "3125/4*2^(1/3)"},
    });
}

TEST(LangArith, RandomRationalPowersAreSettled) {
    // A rational to a rational power is in normal form: evaluating it
    // again changes nothing.
    std::mt19937 gen(2326);
    const std::vector<std::string> parts = {"1", "2", "3", "4", "8", "9", "12", "16", "27", "32",
                                             "64", "81", "125", "2^31", "2^63", "3^20", "7"};
    std::uniform_int_distribution<size_t> pick(0, parts.size() - 1);
    std::uniform_int_distribution<int> num(-3, 7), den(2, 6), sign(0, 1);
    std::vector<std::string> inputs;
    std::vector<std::string> statements;
    for (int i = 0; i < 120; ++i) {
        int p = num(gen);
        if (p == 0) p = 1;
        const std::string b = std::string("(") + (sign(gen) ? "-" : "") + parts[pick(gen)] + ")/(" +
                              parts[pick(gen)] + ")";
        const std::string x = "(" + b + ")^(" + std::to_string(p) + "/" + std::to_string(den(gen)) + ")";
        inputs.push_back(x);
        statements.push_back("bool(expr2text(" + x + ") = expr2text(eval(" + x + ")));");
    }
    const std::vector<std::string> out = kxlang::run(statements);
    ASSERT_EQ(out.size(), statements.size());
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], "TRUE") << inputs[i];
}

TEST(LangArith, SymbolicPowers) {
    kxlang::expectAll({
        {"(x^2)^3;", "x^6"},
        {"(x^2)^(1/2);", "(x^2)^(1/2)"},
        {"(x^(1/2))^2;", "x"},
        {"(x^(1/2))^(1/3);", "x^(1/6)"},
        {"(x^3)^(1/3);", "(x^3)^(1/3)"},
        {"(2^(1/2))^(1/3);", "2^(1/6)"},
        {"(-x)^3;", "-x^3"},
        {"(-x)^2;", "x^2"},
        {"(-x)^y;", "(-x)^y"},
        {"(2*x)^3;", "8*x^3"},
        {"_power(x);", "Error: Wrong number of arguments [_power]"},
        {"_power(x, y, z);", "Error: Wrong number of arguments [_power]"},
        {"_power(FAIL, 2);", "FAIL"},
    });
}

TEST(LangArith, PropertiesOfIdentifiers) {
    // properties(x, [bits, ...]): 0x20 integer, 0x1 number, 0x8 positive,
    // 0x10 negative, 0x40 zero
    kxlang::expectAll({
        {"properties(k, [32, 0]):", ""},
        {"(-1)^(2*k);", "1"},
        {"(-1)^(2*y);", "(-1)^(2*y)"},
        {"(2*x)^k;", "2^k*x^k"},
        {"properties(p, [9, 0]):", ""},
        {"0^p;", "0"},
        {"0.0^p;", "0.0"},
        {"properties(n, [17, 0]):", ""},
        {"0^n;", "Error: Division by zero [_power]"},
        {"properties(z, [64, 0]):", ""},
        {"x*z;", "0"},
    });
}

TEST(LangArith, FloatVariants) {
    kxlang::expectAll({
        {"1.5 + 2;", "3.5"},
        {"2.5*2;", "5.0"},
        {"[op(_float_plus(1, 2, x))];", "[x, 3.0]"},
        {"_float_mult(2, x);", "2.0*x"},
        {"_float_mult(1/2, 3);", "1.5"},
        {"_float_power(2, 1/2);", "1.414213562"},
        {"_float_power(x, 2);", "x^2"},
        {"_float_power(2);", "Error: Wrong number of arguments [_power]"},
    });
}

// The operands of a sum or product in any order give the same result: the
// order with the constant last, already sorted, takes the short way.
TEST(LangArith, RandomOperandOrdersGiveOneResult) {
    std::mt19937 gen(2323);
    const std::vector<std::string> constants = {"0", "1", "-1", "3", "-2/3", "2^70", "0.5", "1.0", "0.0"};
    const std::vector<std::string> others = {"x", "y^2", "z^(-1)", "(y + 1)^3", "x*y", "(x + z)", "2*y", "hold(0)"};
    std::uniform_int_distribution<size_t> pickC(0, constants.size() - 1), pickO(0, others.size() - 1);
    std::uniform_int_distribution<int> count(1, 4), kind(0, 3);
    std::vector<std::string> inputs;
    std::vector<std::string> statements;
    for (int i = 0; i < 80; ++i) {
        std::vector<std::string> ops;
        const int n = count(gen);
        for (int k = 0; k < n; ++k) ops.push_back(others[pickO(gen)]);
        if (kind(gen) != 0) ops.push_back(constants[pickC(gen)]);
        const char* sep = i % 2 ? " + " : "*";
        std::string a, b;
        for (size_t k = 0; k < ops.size(); ++k) a += (k ? sep : "") + ops[k];
        std::shuffle(ops.begin(), ops.end(), gen);
        for (size_t k = 0; k < ops.size(); ++k) b += (k ? sep : "") + ops[k];
        // The normal form of a, with its constant last, evaluated again.
        inputs.push_back(a + "  against  " + b);
        statements.push_back("p := " + a + ": q := " + b + ": [bool(expr2text(p) = expr2text(q)), bool(expr2text(p) = expr2text(eval(p)))];");
    }
    const std::vector<std::string> out = kxlang::run(statements);
    ASSERT_EQ(out.size(), statements.size());
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], "[TRUE, TRUE]") << inputs[i];
}

}  // namespace
