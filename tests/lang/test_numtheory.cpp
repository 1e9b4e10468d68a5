// Number-theory and comparison built-ins: sign, igcd, ilcm, igcdex, max,
// min, ifactor, ithprime, phi, powermod, igamma, isqrt, lllint, int2text,
// text2int.
#include <gtest/gtest.h>

#include "kalix_session.h"

namespace {

TEST(LangNumtheory, Sign) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"sign(-7), sign(0), sign(12345678901234567890);", "-1, 0, 1"},
        {"sign(-3/4), sign(2.5), sign(-0.5), sign(0.0);", "-1, 1, -1, 0"},
        {"sign(x);", "sign(x)"},
        {"sign(RD_INF), sign(RD_NINF), sign(RD_NAN);", "1, -1, RD_NAN"},
        // A complex number: x/|x|, exact when |x| is.
        {"sign(3 + 4*I), sign(1 + I);", "3/5 + 4/5*I, 0.7071067812 + 0.7071067812*I"},
        {"sign();", "Error: Wrong number of arguments [specfunc::sign]"},
        {"sign(1, 2);", "Error: Wrong number of arguments [specfunc::sign]"},
    });
}

// Without arguments the neutral values come back, 0 for igcd and 1 for ilcm. Results are
// non-negative whatever the signs of the arguments. A rational or float is an error even beside a
// symbolic argument. In the last case the odd factors 3 and 7 are not shared, which leaves the
// smallest power of two, 2^90.
TEST(LangNumtheory, IgcdIlcm) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"igcd(), ilcm();", "0, 1"},
        {"igcd(12, 18, 8), igcd(-12), igcd(-4, 6), igcd(0, 0);", "2, 12, 2, 0"},
        // The sorted fold with many operands, one of them large.
        {"igcd(2^100 * 3, 2^70 * 9, 2^80 * 15, 6);", "6"},
        {"ilcm(4, 6, 10), ilcm(-5), ilcm(-4, 6), ilcm(3, 0);", "60, 5, 12, 0"},
        {"ilcm(2^40, 3^30);", "226379693794030958489370624"},
        // Symbolic arguments: decided by a unit or a zero, else unevaluated.
        {"igcd(x, 1), igcd(x, -1), ilcm(x, 0);", "1, 1, 0"},
        {"igcd(x, 4);", "igcd(x, 4)"},
        {"ilcm(x, 4);", "ilcm(x, 4)"},
        {"igcd(1/2, 4);", "Error: Integer expected [igcd]"},
        {"ilcm(x, 2.0);", "Error: Integer expected [ilcm]"},
        {"igcd(2^100, 2^90 * 3, 2^95 * 7, 2^200);", "1237940039285380274899124224"},
    });
}

// The result is g, s, t with g = s*a + t*b and g not negative: for 240 and 46, -9*240 + 47*46 =
// -2160 + 2162 = 2. When one argument is zero its factor is 0 and the other factor carries the
// sign, as in 5 = -1 * -5.
TEST(LangNumtheory, Igcdex) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"igcdex(0, -5);", "5, 0, -1"},
        {"igcdex(-5, 0);", "5, -1, 0"},
        {"igcdex(240, 46);", "2, -9, 47"},
        {"igcdex(x, 3);", "igcdex(x, 3)"},
        {"igcdex(1/2, 3);", "Error: Integer expected [igcdex]"},
        {"igcdex(1);", "Error: Wrong number of arguments [igcdex]"},
    });
}

// Lists, sets and sequences are opened into their elements, so max([]) fails with the same
// argument count error as max(). The fractions near PI test the enclosures: 355/113 exceeds it by
// less than a millionth. PI beside itself is accepted. A lone identifier needs no comparison and
// is returned, but a lone complex number is refused.
TEST(LangNumtheory, MaxMin) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"max(3, 1, 2), min(3, 1, 2);", "3, 1"},
        {"max([1, 5, 2]), min({4, -1, 7}), max((1, 9), 3);", "5, -1, 9"},
        {"max(1/3, 0.3), min(-2^70, 5, 2.5);", "1/3, -1180591620717411303424"},
        {"max(7), min(x);", "7, x"},
        // Constants enclose to narrow intervals: decided when apart.
        {"max(PI, 3), max(PI, 4), min(PI, 3, 4);", "PI, 4, 3"},
        {"max(PI, EULER, 2), min(PI, EULER, 2);", "PI, EULER"},
        {"max(PI, 22/7), min(PI, 22/7), max(PI, 355/113), max(PI, PI);", "22/7, PI, 355/113, PI"},
        // Equal values: the earliest stays.
        {"max(1.0, 1), max(1, 1.0), min(2, 2);", "1.0, 1, 2"},
        {"max(3, 1, 2, 3.5, -1/2), min(3, 1, 2, 3.5, -1/2);", "3.5, -1/2"},
        {"max(RD_INF, 3), min(RD_NINF, 3);", "RD_INF, RD_NINF"},
        {"max(RD_NAN, 1);", "Error: Illegal argument [max]"},
        {"max(1, 2, a*b);", "Error: Illegal argument [max]"},
        {"max(1, I);", "Error: Illegal argument [max]"},
        {"min(I);", "Error: Illegal argument [min]"},
        // An identifier without a real enclosure is refused.
        {"max(x, 1);", "Error: Illegal argument [max]"},
        {"max();", "Error: Wrong number of arguments [max]"},
        {"max([]);", "Error: Wrong number of arguments [max]"},
    });
}

// The list starts with the sign, followed by pairs of prime and exponent: [-1, 2, 2, 3, 1] is -1 *
// 2^2 * 3^1. For 0, 1 and -1 it holds just the number. With UsePrimeTab an entry need not be
// prime: 1000003 and 1000033 both lie above the limit, so their product stays as one factor with
// exponent 1. Passing PrimeLimit asks for that limit. Without the option, 2^64 + 1 is split
// although its larger factor is far beyond the table.
TEST(LangNumtheory, Ifactor) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"ifactor(-12);", "[-1, 2, 2, 3, 1]"},
        {"ifactor(0), ifactor(1), ifactor(-1);", "[0], [1], [-1]"},
        {"ifactor(97), ifactor(-97);", "[1, 97, 1], [-1, 97, 1]"},
        {"ifactor(2^64 + 1);", "[1, 274177, 1, 67280421310721, 1]"},
        {"ifactor(360, UsePrimeTab);", "[1, 2, 3, 3, 2, 5, 1]"},
        // Only the prime table: the cofactor stays as it is.
        {"ifactor(1000003 * 1000033 * 4, UsePrimeTab);", "[1, 2, 2, 1000036000099, 1]"},
        // Primes between 2^16 and the limit come from the table too.
        {"ifactor(999961 * 999979 * 4, UsePrimeTab);", "[1, 2, 2, 999961, 1, 999979, 1]"},
        // The table's greatest prime is one of them.
        {"ifactor(999983 * 1000003, UsePrimeTab);", "[1, 999983, 1, 1000003, 1]"},
        {"ifactor(PrimeLimit);", "1000000"},
        {"ifactor(x);", "ifactor(x)"},
        {"ifactor(1/2);", "Error: Illegal argument [ifactor]"},
        {"ifactor(12, 5);", "Error: Illegal argument [ifactor]"},
        {"ifactor();", "Error: Wrong number of arguments [ifactor]"},
    });
}

// ithprime(PrimeLimit) gives the count of primes up to 1000000, which is 78498, so the index
// 100000 asks for a prime beyond that limit. The index 2^40 is refused with the same message as
// zero and negative ones. phi ignores the sign: 12 and -12 both give 4, for the residues 1, 5, 7
// and 11. Zero has no value and is an error.
TEST(LangNumtheory, IthprimeAndPhi) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"ithprime(1), ithprime(10), ithprime(100000);", "2, 29, 1299709"},
        {"ithprime(PrimeLimit);", "78498"},
        {"ithprime(x);", "ithprime(x)"},
        {"ithprime(0);", "Error: Positive integer expected [stdlib::ithprime]"},
        {"ithprime(-3);", "Error: Positive integer expected [stdlib::ithprime]"},
        {"ithprime(2^40);", "Error: Positive integer expected [stdlib::ithprime]"},
        {"ithprime(2.0);", "Error: Positive integer expected [stdlib::ithprime]"},
        {"phi(12), phi(1), phi(97), phi(-12);", "4, 1, 96, 4"},
        {"phi(2^64);", "9223372036854775808"},
        {"phi(x);", "phi(x)"},
        {"phi(0);", "Error: Illegal argument [phi]"},
        {"phi(1/2);", "Error: Illegal argument [phi]"},
        {"phi(1, 2);", "Error: Wrong number of arguments [phi]"},
    });
}

// The result is reduced even for exponent 0, so modulo 1 it is 0 and not 1. The power 2^(2^70 + 1)
// is far too large to write out, so reduction has to happen during the powering. For (2/3)^2
// modulo 5 the inverse of 3 is 2, the base becomes 4, and 16 leaves 1.
TEST(LangNumtheory, Powermod) {
    // powermod reads the current value of _mod to choose its residues, and the assignment lasts
    // for the statements that follow, so the switches between mods and modp must keep their order.
    // Under mods, 2^3 modulo 10 is 8, above 5, and becomes -2, while 5 itself stays. A _mod that
    // is neither function, here 3, is an error, and that case stands last.
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"powermod(3, 0, 1), powermod(3, 0, 7), powermod(2, 10, 1000);", "0, 1, 24"},
        {"_mod := mods: powermod(5, 0, 1), powermod(1/2, 0, 1), powermod(3, 0, 7); _mod := modp:", "0, 0, 1"},
        {"powermod(-3, 3, 5), powermod(7, 1, 5), powermod(5, 3, 1);", "3, 2, 0"},
        {"powermod(2, 2^70 + 1, 1000000007);", "200253500"},
        // A rational base: its denominator is inverted modulo m.
        {"powermod(1/2, 1, 7), powermod(2/3, 2, 5);", "4, 1"},
        {"powermod(1/5, 1, 5);", "Error: Modular inverse does not exist"},
        {"powermod(x, 2, 5);", "powermod(x, 2, 5)"},
        {"powermod(3, -1, 5);", "Error: Illegal argument [powermod]"},
        {"powermod(3, 2, -5);", "Error: Illegal argument [powermod]"},
        {"powermod(3.0, 2, 5);", "Error: Illegal argument [powermod]"},
        {"powermod(3, 2);", "Error: Wrong number of arguments [powermod]"},
        // Symmetric residues with mods.
        {"_mod := mods:", ""},
        {"powermod(3, 1, 5), powermod(2, 1, 5), powermod(3, 2, 4);", "-2, 2, 1"},
        {"_mod := modp:", ""},
        {"powermod(3, 1, 5);", "3"},
        {"powermod(4, 3, 10), powermod(2, 3, 10);", "4, 8"},
        {"_mod := mods:", ""},
        // Residues above floor(m/2) go negative.
        {"powermod(4, 3, 10), powermod(2, 3, 10), powermod(5, 1, 10), powermod(6, 1, 10);",
         "4, -2, 5, -4"},
        {"_mod := 3:", ""},
        {"powermod(3, 1, 5);", "Error: Illegal argument [powermod]"},
    });
}

// For a = 1 the function is exp(-x), which gives 0.1353352832 at 2, and at x = 0 it is Gamma(a),
// 1.0 for a = 2. Calls that stay symbolic still have their exact real numbers turned into floats.
TEST(LangNumtheory, Igamma) {
    // Gamma(a) is about 1/a for tiny a, so with a = 1.0e-80 a plain subtraction would cancel some
    // 80 leading digits. The results must agree with the limit a = 0, as the pair at x = 0.5
    // shows. The cases with 30 digits check that the working precision follows DIGITS, which is
    // set back to 10 afterwards.
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        // Exact arguments become floats first.
        {"igamma(1, 2.0), igamma(1, 2);", "0.1353352832, 0.1353352832"},
        {"igamma(2.0, 0), igamma(0.5, 1);", "1.0, 0.2788055853"},
        {"igamma(a, 2);", "igamma(a, 2.0)"},
        {"igamma(-1, 2);", "igamma(-1.0, 2.0)"},
        {"igamma(1, I);", "igamma(1.0, I)"},
        {"igamma(1, RD_INF), igamma(1, RD_NAN);", "0.0, RD_NAN"},
        {"igamma(1);", "Error: Wrong number of arguments [igamma]"},
        // a tiny a: Gamma(a) and the series cancel to about E1(x)
        {"igamma(1.0e-80, 1), igamma(1.0e-300, 1), igamma(1.0e-60, 1);",
         "0.2193839344, 0.2193839344, 0.2193839344"},
        {"igamma(1.0e-100000, 0.5), igamma(0, 0.5);", "0.5597735948, 0.5597735948"},
        {"DIGITS := 30: igamma(1.0e-25, 0.5), igamma(1.0e-5, 0.001);",
         "0.559773594776160811746795936342, 6.33131059562805991713804942349"},
        {"DIGITS := 10:", ""},
    });
}

// The root is rounded down, so 15 gives 3, and it is exact for large integers: 10^40 + 1 gives
// 10^20. A negative integer passes the type check and fails with an error of its own.
TEST(LangNumtheory, Isqrt) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"isqrt(0), isqrt(15), isqrt(16), isqrt(10^40 + 1);", "0, 3, 4, 100000000000000000000"},
        {"isqrt(x);", "isqrt(x)"},
        {"isqrt(2.5);", "Error: Integer expected [isqrt]"},
        {"isqrt(-4);", "Error: singularity"},
        {"isqrt(1, 2);", "Error: Wrong number of arguments [isqrt]"},
    });
}

// The vectors to be reduced are the columns of a matrix given by rows. The plain call returns the
// transformation T, which is why a zero matrix gives the identity; with All the result is [T, B],
// where B is the input times T. For [[1, 2], [2, 4]] the first column of T is (-2, 1), and -2*1 +
// 1*2 = 0 puts a zero column first in B. Rows of unequal length are refused.
TEST(LangNumtheory, Lllint) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"lllint([[1, 0], [0, 1]]);", "[[1, 0], [0, 1]]"},
        {"lllint([[1, 1], [0, 1]], All);", "[[[1, -1], [0, 1]], [[1, 0], [0, 1]]]"},
        // Dependent columns: T stays square and unimodular, the kernel first.
        {"lllint([[1, 2], [2, 4]], All);", "[[[-2, 1], [1, 0]], [[0, 1], [0, 2]]]"},
        {"lllint([[1, 2, 3], [4, 5, 6]], All);",
         "[[[1, -1, 3], [-2, 1, -2], [1, 0, 0]], [[0, 1, -1], [0, 1, 2]]]"},
        {"lllint([[0, 0], [0, 0]]);", "[[1, 0], [0, 1]]"},
        {"lllint(3);", "Error: List expected [lllint]"},
        {"lllint([]);", "Error: Non-empty list expected [lllint]"},
        {"lllint([[]]);", "Error: Non-empty list expected [lllint]"},
        {"lllint([[1, 2], [3]]);", "Error: List expected [lllint]"},
        {"lllint([[1, 2], 3]);", "Error: List expected [lllint]"},
        {"lllint([[1, 1/2], [3, 4]]);", "Error: Integer expected [lllint]"},
        {"lllint([[1]], Al);", "Error: Illegal argument [lllint]"},
    });
}

// Bases run from 2 to 36, with 10 as the default. int2text writes capital letters, while text2int
// reads both cases: zz in base 36 is 35*36 + 35 = 1295.
TEST(LangNumtheory, IntTextConversions) {
    // The round trip of -3^50 prints both sides because a relation is not decided without bool;
    // the test passes by the two numbers being equal. Blanks may surround the number but not split
    // it, at least one digit is needed, and each digit must be below the base, so 2 is refused in
    // base 2.
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"int2text(255, 16), int2text(-5), int2text(0, 2), int2text(35, 36);",
         "\"FF\", \"-5\", \"0\", \"Z\""},
        {"int2text(2^70, 2);",
         "\"10000000000000000000000000000000000000000000000000000000000000000000000\""},
        {"int2text(5, 37);", "Error: Argument out of range [int2text]"},
        {"int2text(5, 1);", "Error: Argument out of range [int2text]"},
        {"int2text(5/2);", "Error: Integer expected [int2text]"},
        {"int2text(5, 2.0);", "Error: Integer expected [int2text]"},
        {"text2int(\"zz\", 36), text2int(\"ZZ\", 36), text2int(\" \t-42\");", "1295, 1295, -42"},
        {"text2int(\"+0017\", 8), text2int(\"ff\", 16);", "15, 255"},
        {"text2int(\"123456789012345678901234567890\");", "123456789012345678901234567890"},
        {"text2int(int2text(-3^50, 7), 7) = -3^50;", "-717897987691852588770249 = -717897987691852588770249"},
        {"text2int(\"12a\");", "Error: Illegal argument [text2int]"},
        {"text2int(\"\"), text2int(\"-\");", "Error: Illegal argument [text2int]"},
        {"text2int(\"12 \"), text2int(\"  -ff \", 16);", "12, -255"},  // blanks may follow the digits
        {"text2int(\"1 2\");", "Error: Illegal argument [text2int]"},
        {"text2int(\"2\", 2);", "Error: Illegal argument [text2int]"},
        {"text2int(12);", "Error: Illegal argument [text2int]"},
        {"text2int(\"1\", 37);", "Error: Argument out of range [text2int]"},
        {"text2int(\"1\", x);", "Error: Integer expected [text2int]"},
        // Longer than any integer cell can be.
        {"text2int(_concat(\"9\" $ 700000));", "Error: Overflow/underflow in arithmetical operation"},
    });
}

// A slot of the domain replaces the built-in: the one for igcd returns 42 whatever it is given. It
// serves its own function alone, so ithprime(e) stays unevaluated after phi is set. Where ilcm and
// sign find no slot they treat e as a symbol, whereas max raises an error.
TEST(LangNumtheory, DomainsAndFail) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"d := newDomain(\"d\"): e := new(d, 1):", ""},
        {"d::igcd := () -> 42: igcd(e, 4);", "42"},
        {"d::ifactor := x -> [7]: ifactor(e);", "[7]"},
        {"d::phi := x -> 9: phi(e), ithprime(e);", "9, ithprime(new(d, 1))"},
        {"ilcm(e, 3), sign(e);", "ilcm(new(d, 1), 3), sign(new(d, 1))"},
        // max and min overload strictly.
        {"max(e, 1);", "Error: Domain attribute \"max\" missing"},
        {"igamma(FAIL, 1);", "FAIL"},
    });
}

}  // namespace
