// Powers of sums of monomials with integer coefficients are expanded on
// exponent vectors; the results are those of expanding the products.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kalix_session.h"

namespace {

// A random sum of monomials in x, y, z with small integer coefficients.
std::string randomPolynomial(std::mt19937& gen) {
    std::uniform_int_distribution<int> terms(2, 4), coeff(-3, 3), expo(0, 2);
    const char* vars[] = {"x", "y", "z"};
    std::string p;
    const int n = terms(gen);
    for (int t = 0; t < n; ++t) {
        int c = coeff(gen);
        if (c == 0) c = 1;
        std::string m = "(" + std::to_string(c) + ")";
        for (const char* v : vars) {
            const int e = expo(gen);
            if (e > 0) m += "*" + std::string(v) + "^" + std::to_string(e);
        }
        p += (t ? " + " : "") + m;
    }
    return p;
}

TEST(LangExpandPower, PowersOfPolynomialSumsKeepTheirForms) {
    kxlang::expectAll({
        {"expand((x - 2*y)^3);", "12*x*y^2 - 6*x^2*y + x^3 - 8*y^3"},
        {"expand((a*b + 2*c^2 - 3)^2);", "a^2*b^2 - 6*a*b - 12*c^2 + 4*c^4 + 4*a*b*c^2 + 9"},
        // coefficients beyond one word, and beyond 64 bits in the result
        {"expand((x + y + 2^40)^2);",
         "2199023255552*x + 2199023255552*y + 2*x*y + x^2 + y^2 + 1208925819614629174706176"},
        {"expand((2^62*x - y)^2);", "21267647932558653966460912964485513216*x^2 - 9223372036854775808*x*y + y^2"},
        {"expand((x*y*z + x^2 + 7)^2);", "14*x^2 + x^4 + x^2*y^2*z^2 + 2*x^3*y*z + 14*x*y*z + 49"},
        // the general path for symbolic and rational parts
        {"expand((x + sin(y))^2);", "2*x*sin(y) + x^2 + sin(y)^2"},
        {"expand((x + 1/2)^2);", "x + x^2 + 1/4"},
        // exponents of the power beyond one word
        {"expand((x^(2^30) + 1)^4);",
         "4*x^1073741824 + 6*x^2147483648 + 4*x^3221225472 + x^4294967296 + 1"},
        {"expand((x^(2^29) - y)^5);",
         "10*x^1610612736*y^2 - 10*x^1073741824*y^3 + x^2684354560 - 5*x^2147483648*y - y^5 + "
         "5*x^536870912*y^4"},
        // large exponents of the power within one word
        {"expand((x^100000000 + y)^2);", "x^200000000 + 2*x^100000000*y + y^2"},
        {"p := x^1073741823 - 2*y*x^5000 + z^4097: expand(p^2);",
         "2*x^1073741823*z^4097 + x^2147483646 - 4*x^1073746823*y + 4*x^10000*y^2 + z^8194 - "
         "4*x^5000*y*z^4097"},
        {"bool(expand(p^2) = expand(p*(x^1073741823 - 2*y*x^5000) + p*z^4097));", "TRUE"},
    });
}

TEST(LangExpandPower, AgreesWithExpandedProducts) {
    kxlang::expectAll({
        {"p := x + 3*y^2 - 5*x*z + 2: bool(expand(p^4) = expand(p*p*p*p));", "TRUE"},
        {"q := 1 - a - b^3 + 4*a*b: bool(expand(q^5) = expand(q*q*q*q*q));", "TRUE"},
        {"r := x + y + z + 1: expand(r^12) - expand(r^6*r^6);", "0"},
        {"nops(expand((x + y + z + 1)^20));", "1771"},
        // Coefficients beyond machine words: the binomial expansion.
        {"nops(expand((x + 1)^3000));", "3001"},
        {"bool(coeff(expand((x + 1)^3000), x, 1500) = 3000!/(1500!)^2);", "TRUE"},
        {"s := x + y + 1: bool(expand(s^39) = expand(s^38*s)) and bool(expand(s^45) = expand(s^44*s));",
         "TRUE"},
    });
}

TEST(LangExpandPower, RandomPowersAreInNormalFormAndAgreeWithProducts) {
    // The power is built term by term: re-normalising its operands and
    // expanding the product instead must give the same printed result.
    std::mt19937 gen(20231);
    std::uniform_int_distribution<int> power(2, 5);
    std::vector<std::string> inputs;
    std::vector<std::string> statements;
    for (int i = 0; i < 40; ++i) {
        const std::string p = randomPolynomial(gen);
        const std::string k = std::to_string(power(gen));
        inputs.push_back("(" + p + ")^" + k);
        statements.push_back("p := " + p + ": e := expand(p^" + k +
                             "): [bool(type(e) <> \"_plus\" or expr2text(e) = expr2text(_plus(op(e)))), "
                             "bool(expr2text(e) = expr2text(expand(p^(" + k + " - 1)*p)))];");
    }
    const std::vector<std::string> out = kxlang::run(statements);
    ASSERT_EQ(out.size(), statements.size());
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(out[i], "[TRUE, TRUE]") << "expand(" << inputs[i] << ")";
}

}  // namespace

