// Recursive polynomials in the language: building, printing, converting,
// variable orderings, arithmetic, and agreement of the recursive arithmetic
// with the distributed one on random polynomials.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kalix_session.h"

namespace {

TEST(LangRpoly, BuildPrintConvert) {
    kxlang::expectAll({
        {"r := rpoly(x*y + x + 1, [x, y]);", "rpoly((y + 1)*x + 1, [x, y])"},
        {"expr(r);", "x*(y + 1) + 1"},
        {"rpoly(x*y + x + 1, [y, x]);", "rpoly(x*y + (x + 1), [y, x])"},
        {"poly(r);", "poly(x*y + x + 1, [x, y])"},
        {"poly(r, [y, x]);", "poly(y*x + x + 1, [y, x])"},
        {"poly(r, [x]);", "poly((y + 1)*x + 1, [x])"},
        {"poly(rpoly(x*y + x^2, [x, y]));", "poly(x^2 + x*y, [x, y])"},
        {"poly(rpoly(5));", "FAIL"},
        {"rpoly(x^2);", "rpoly(x^2)"},
        {"rpoly(x^-1), rpoly(x^(2^40));", "FAIL, FAIL"},
        {"rpoly(\"a\");", "Error: Polynomial expected [rpoly]"},
        {"rpoly(poly(x^2 + y, [x, y], IntMod(5)));", "rpoly(x^2 + y, [x, y], IntMod(5))"},
        {"rpoly(x + 7, [x], IntMod(5));", "rpoly(x + 2, x, IntMod(5))"},
        {"expr(rpoly(x + 4, [x], IntMod(5)));", "x - 1"},
        {"rpoly(x + 1, IntMod(3), [x]);", "rpoly(x + 1, x, IntMod(3))"},
        {"rpoly(r, [y, x]);", "rpoly(x*y + (x + 1), [y, x])"},
        {"bool(rpoly(r) = r), bool(rpoly(r, [x, y]) = r);", "TRUE, TRUE"},
        {"rpoly(r, IntMod(2));", "rpoly((y + 1)*x + 1, [x, y], IntMod(2))"},
        {"rpoly(x, 1, 2);", "Error: Polynomial expected [rpoly]"},
        {"rpoly();", "Error: Wrong number of arguments [rpoly]"},
    });
}

TEST(LangRpoly, Orderings) {
    kxlang::expectAll({
        {"rpoly(x + y, [y, x]);", "rpoly(y + x, [y, x])"},
        {"rpoly(x*y + z, [x] .. [y]);", "rpoly(y*x + z, x..y)"},
        {"rpoly(x*z + y*z, [z] .. [x, y]);", "rpoly((x + y)*z, z..[x, y])"},
        {"rpoly(x, [x, x]);", "Error: Illegal polynomial variable ordering [rpoly]"},
        {"rpoly(x, [x] .. [x]);", "Error: Illegal polynomial variable ordering [rpoly]"},
        {"rpoly(x, [x + 1]);", "Error: Illegal indeterminate [rpoly]"},
        {"rpoly(x, [x .. y]);", "Error: Illegal polynomial variable ordering [rpoly]"},
    });
}

TEST(LangRpoly, Arithmetic) {
    kxlang::expectAll({
        {"r := rpoly(x*y + x + 1, [x, y]):", ""},
        {"r + r, r - r;", "rpoly((2*y + 2)*x + 2, [x, y]), rpoly(0, [x, y])"},
        {"bool(r*r = r^2);", "TRUE"},
        {"-r;", "rpoly((- y - 1)*x - 1, [x, y])"},
        {"rpoly(x*y + 1, [x, y]) + rpoly(-x*y, [x, y]);", "rpoly(1, [x, y])"},
        {"rpoly(x^2 - 1, [x])*rpoly(x + 1, [x]);", "rpoly(x^3 + x^2 - x - 1, x)"},
        {"r^0;", "rpoly(1, [x, y])"},
        {"rpoly(x + 2, [x], IntMod(3))^3;", "rpoly(x^3 - 1, x, IntMod(3))"},
        {"rpoly(x^(2^30), [x])*rpoly(x^(2^30), [x]);", "Error: Exponent overflow [_mult]"},
        {"rpoly(x^2, [x])^(2^30);", "Error: Exponent overflow [_power]"},
    });
}

// For random a and b in x, y, z: rpoly arithmetic converted back with poly
// equals the distributed arithmetic.
TEST(LangRpoly, AgreesWithDistributedArithmetic) {
    std::mt19937 rng(20261214);
    std::uniform_int_distribution<int> coef(-5, 5), ex(0, 3), nterms(1, 5), pick(0, 2);
    const char* vars[3] = {"x", "y", "z"};
    auto random_poly = [&]() {
        std::string s;
        const int k = nterms(rng);
        for (int t = 0; t < k; ++t) {
            s += (s.empty() ? "" : " + ") + std::string("(") + std::to_string(coef(rng)) + ")";
            for (const char* v : vars) s += "*" + std::string(v) + "^" + std::to_string(ex(rng));
        }
        return s;
    };
    const char* orders[3] = {"[x, y, z]", "[z, x, y]", "[y] .. [x]"};
    std::vector<std::string> statements, inputs;
    for (const char* ring : {"Expr", "IntMod(7)"}) {
        for (int i = 0; i < 15; ++i) {
            const std::string a = random_poly(), b = random_poly();
            const std::string ord = orders[pick(rng)];
            statements.push_back("pa := poly(" + a + ", [x, y, z], " + ring + "): pb := poly(" + b +
                                 ", [x, y, z], " + ring + "): ra := rpoly(pa, " + ord +
                                 "): rb := rpoly(pb, " + ord + "):");
            statements.push_back(
                "bool(poly(ra + rb, [x, y, z], " + std::string(ring) + ") = pa + pb), " +
                "bool(poly(ra*rb, [x, y, z], " + ring + ") = pa*pb), " +
                "bool(poly(ra^2 - rb, [x, y, z], " + ring + ") = pa^2 - pb), " +
                "bool(poly(-ra, [x, y, z], " + ring + ") = -pa), " +
                "bool(poly(expr(ra*rb), [x, y, z], " + ring + ") = pa*pb);");
            inputs.push_back(std::string(ring) + " " + ord + ": a = " + a + ", b = " + b);
        }
    }
    const auto out = kxlang::run(statements);
    ASSERT_EQ(out.size(), statements.size());
    for (size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(out[2 * i + 1], "TRUE, TRUE, TRUE, TRUE, TRUE") << inputs[i];
}

}  // namespace
