// Elementary functions of intervals in the language: sin, exp, ln,
// arctan, sinh, abs and arg map every box with outward rounding; powers
// with fractional exponents, complex bases and divisors around zero.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kalix_session.h"

namespace {

TEST(LangIntervalFunc, SineAndExponential) {
    kxlang::expectAll({
        {"sin(interval(1));", "0.8414709848 ... 0.8414709849"},
        {"sin(hull(1, 2));", "0.8414709848 ... 1.0"},
        {"sin(hull(0, 7));", "-1.0 ... 1.0"},
        {"sin(hull(-infinity, 0));", "-1.0 ... 1.0"},
        {"sin(hull(3, 4) union hull(10, 11));", "-1.0 ... 0.1411200081"},
        {"sin(hull(I, 2*I));", "Error: Illegal argument [DOM_INTERVAL::sin]"},
        {"exp(hull(0, 0));", "1.0 ... 1.0"},
        {"exp(hull(-infinity, 0));", "0.0 ... 1.0"},
        {"DOM_INTERVAL::set2expr(exp(hull(I, I)), cos(1.0) + I*sin(1.0));", "TRUE"},
        {"sin(x);", "sin(x)"},
        // Below the precision sin x is x less a unit of the last place;
        // around the smallest reals the series never ended.
        {"sin(hull(0.0));", "-1.875958165e-2525222 ... 1.875958165e-2525222"},
        {"sin(hull(1e-1000));", "9.999999999e-1001 ... 1.000000001e-1000"},
        {"sin(hull(-1e-1000));", "-1.000000001e-1000 ... -9.999999999e-1001"},
        {"DOM_INTERVAL::sin(-0.0);", "-1.875958165e-2525222 ... 1.875958165e-2525222"},
        {"DIGITS := 30: sin(interval(1));",
         "0.84147098480789650665250232163 ... 0.841470984807896506652502321631"},
    });
}

TEST(LangIntervalFunc, LogarithmArgumentAndModulus) {
    kxlang::expectAll({
        {"ln(hull(-1, 2));",
         "RD_NINF ... 0.6931471806 union (RD_NINF ... 0.0) + (3.141592653 ... 3.141592654)*I"},
        {"ln(hull(-2, -1));", "(0.0 ... 0.6931471806) + (3.141592653 ... 3.141592654)*I"},
        {"ln(hull(0, 0));", "{}"},
        {"ln(hull(1, 1));", "0.0 ... 0.0"},
        {"abs(hull(0, 0));", "0.0 ... 0.0"},
        {"abs(hull(-1 - I, 2 + 3*I));", "0.0 ... 3.605551276"},
        {"DOM_INTERVAL::arg(hull(0, 0));", "0.0 ... 0.0"},
        {"DOM_INTERVAL::arg(hull(-2, -1));", "3.141592653 ... 3.141592654"},
        {"DOM_INTERVAL::arg(hull(-1 - I, 1 + I));", "-3.141592654 ... 3.141592654"},
        {"DOM_INTERVAL::arg(hull(-2 - I, -1 + I));",
         "-3.141592654 ... -2.35619449 union 2.35619449 ... 3.141592654"},
        // the origin on an edge of the box: its argument 0 is enclosed too
        {"DOM_INTERVAL::arg(hull(-1, I));", "0.0 ... 0.0 union 1.570796326 ... 3.141592654"},
        // an undefined value has neither modulus nor argument: like ln and
        // arctan, both give the undefined interval
        {"DOM_INTERVAL::arg(RD_NAN), DOM_INTERVAL::abs(RD_NAN);",
         "RD_NAN ... RD_NAN, RD_NAN ... RD_NAN"},
        {"DOM_INTERVAL::arg(hull(1, 2) union hull(RD_NAN)), abs(hull(RD_NAN));",
         "RD_NAN ... RD_NAN, RD_NAN ... RD_NAN"},
        {"DOM_INTERVAL::abs(hull(1, 2), 3);",
         "Error: Wrong number of arguments [DOM_INTERVAL::abs]"},
        {"DOM_INTERVAL::ln();", "Error: Wrong number of arguments [DOM_INTERVAL::ln]"},
        // the function's own check comes first
        {"abs(hull(1, 2), 3);", "Error: Wrong number of arguments [abs]"},
        {"DOM_INTERVAL::sin({});", "{}"},
        {"DOM_INTERVAL::sin(x);", "FAIL"},
        {"interval(PI);", "3.141592653 ... 3.141592654"},
    });
}

// Both functions increase on the real line, so the image of a real box is bounded by the images of
// its ends, rounded outward. Separate boxes therefore stay separate: sinh(2) is about 3.63 and
// sinh(5) about 74.2, which leaves a gap in the union. Unbounded ends of arctan map to just
// outside -PI/2 and PI/2.
TEST(LangIntervalFunc, ArctanAndSinhMapEveryBox) {
    kxlang::expectAll({
        {"arctan(hull(-infinity, infinity));", "-1.570796327 ... 1.570796327"},
        {"arctan(hull(1, 1));", "0.7853981633 ... 0.7853981634"},
        {"sinh(hull(-1, 2) union hull(5, 6));",
         "-1.175201194 ... 3.626860408 union 74.20321057 ... 201.7131574"},
        {"arctan(hull(-2, -1) union hull(1, 2));",
         "-1.107148718 ... -0.7853981633 union 0.7853981633 ... 1.107148718"},
        {"sinh(hull(I, I));", "Error: Illegal argument [DOM_INTERVAL::sinh]"},
        {"arctan(hull(I, I));", "Error: Illegal argument [DOM_INTERVAL::arctan]"},
    });
}

TEST(LangIntervalFunc, PowersAndDivisorsAroundZero) {
    kxlang::expectAll({
        {"hull(4, 9)^(1/2);", "1.999999999 ... 3.000000001"},
        {"hull(-1, 2)^(-1);", "RD_NINF ... -1.0 union 0.5 ... RD_INF"},
        {"hull(1, 1) / hull(-1, 1);", "RD_NINF ... -1.0 union 1.0 ... RD_INF"},
        {"hull(0, 0)^(1/2);", "0.0 ... 0.0"},
        {"hull(2, 3)^hull(1, 2);", "1.999999999 ... 9.000000001"},
        {"DOM_INTERVAL::set2expr(hull(-8, -8)^(1/3), 1 + sqrt(3.0)*I);", "TRUE"},
        {"DOM_INTERVAL::set2expr(hull(1 + I, 2 + I)^3, (3/2 + I)^3);", "TRUE"},
        {"DOM_INTERVAL::set2expr(hull(1 + I, 1 + I)^(-1), 1/2 - I/2);", "TRUE"},
        // 1/(q i) = -i/q: the rectangle left out comes from the corners of the box
        {"1 / hull(-I, I);",
         "(0.0 ... 0.0) + (RD_NINF ... -1.0)*I union (0.0 ... 0.0) + (1.0 ... RD_INF)*I"},
        {"1 / hull(-1 - I, 1 + I);",
         "(RD_NINF ... RD_INF) + (RD_NINF ... -0.5)*I union (RD_NINF ... -0.5) + (-0.5 ... 0.5)*I "
         "union (RD_NINF ... RD_INF) + (0.5 ... RD_INF)*I union (0.5 ... RD_INF) + (-0.5 ... 0.5)*I"},
        {"1 / hull(0, 1 + I);",
         "(0.0 ... RD_INF) + (RD_NINF ... -0.5)*I union (0.5 ... RD_INF) + (-0.5 ... 0.0)*I"},
        {"DOM_INTERVAL::set2expr(1 / hull(-1 - I, 1 + 2*I), 1/(1/2 + I/4));", "TRUE"},
        {"DOM_INTERVAL::set2expr(hull(1, 1) / hull(-1 - I, 1 + I), 1/(-1/3 + I));", "TRUE"},
    });
}

// What an operand is depends on the shape: the two ends for one real box, the real and imaginary
// intervals for a complex box, and the member boxes for a union. A path such as [2, 1] reaches the
// lower end of the imaginary part. Putting an interval in place of the left end takes that
// interval's own left end, and a replacement that would put the ends in the wrong order, such as 1
// ... 0, gives FAIL.
TEST(LangIntervalFunc, OperandsAndSubsop) {
    kxlang::expectAll({
        {"op(hull(1, 2));", "1.0, 2.0"},
        {"op(hull(1, 2), 0);", "hull"},
        {"op(hull(1, 2), 0..2);", "_union, 1.0, 2.0"},
        {"op(hull(1, 2), 1..3);", "FAIL"},
        {"nops(hull(1, 2));", "2"},
        {"op(hull(1 + I, 2 + 3*I));", "1.0 ... 2.0, 1.0 ... 3.0"},
        {"op(hull(1 + I, 2 + 3*I), 0);", "FAIL"},
        {"op(hull(1 + I, 2 + 3*I), 0..2);", "FAIL, 1.0 ... 2.0, 1.0 ... 3.0"},
        {"op(hull(1, 2) union hull(3, 4), 0);", "_union"},
        {"op(hull(1, 2) union hull(3, 4));", "1.0 ... 2.0, 3.0 ... 4.0"},
        {"subsop(hull(1, 2), 1 = 0);", "0.0 ... 2.0"},
        {"subsop(hull(1, 2), 1 = hull(-1, 5));", "-1.0 ... 2.0"},
        {"subsop(hull(1, 2), 2 = 0);", "FAIL"},
        {"subsop(hull(1, 2), 3 = 4);", "FAIL"},
        {"subsop(hull(1, 2), 1 = I);", "FAIL"},
        {"subsop(hull(1 + I, 2 + 3*I), 2 = hull(5, 6));", "(1.0 ... 2.0) + (5.0 ... 6.0)*I"},
        {"subsop(hull(1 + I, 2 + 3*I), [2, 1] = -4);", "(1.0 ... 2.0) + (-4.0 ... 3.0)*I"},
        {"subsop(hull(1 + I, 2 + 3*I), [2, 2] = 0);", "FAIL"},
        {"subsop(hull(1 + I, 2 + 3*I), [3, 1] = 0);", "FAIL"},
        {"subsop(hull(1, 2) union hull(5, 6), 2 = hull(7, 8));", "1.0 ... 2.0 union 7.0 ... 8.0"},
    });
}

// Seeded random boxes (rational, huge, tiny and unbounded ends, real and
// complex) and points inside them, the ends included: the interval result
// at DIGITS d holds the point's value at DIGITS d + 40.
TEST(LangIntervalFunc, RandomBoxesEncloseEveryPoint) {
    // The fixed seed gives the same stream of numbers on every run. Adding or removing a draw
    // shifts the stream for everything generated after it.
    std::mt19937 rng(20261215);
    // Yields 0 to n - 1, so n must be positive.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // Numbers are built as source text, not as C++ doubles, so the session receives exact
    // rationals, powers of ten and multiples of PI.
    auto num = [&]() -> std::string {
        switch (pick(6)) {
        case 0:
            return "0";
        case 1:
            return "(" + std::to_string(pick(2001) - 1000) + "/" + std::to_string(1 + pick(99)) +
                   ")";
        case 2:
            // Exponents run from -40 to 40, with either sign in front.
            return std::string(pick(2) ? "" : "-") + "10^(" + std::to_string(pick(81) - 40) + ")";
        case 3:
            // Such multiples can fall exactly on zeros and extremes of sine, for example 9*PI/6.
            return "(" + std::to_string(pick(41) - 20) + "*PI/" + std::to_string(1 + pick(6)) + ")";
        default:
            return "(" + std::to_string(pick(61) - 30) + "/" + std::to_string(1 + pick(8)) + ")";
        }
    };
    // A box with its ends in either order, and a point of it.
    auto box = [&](std::string& point) {
        const std::string a = num(), b = num();
        // The point is a + (b - a)*t/4; for a = 1, b = 3, t = 1 it is 3/2. At t = 0 and t = 4 the
        // text of the end itself is used, so the bounds are tested without any interpolation.
        const int t = pick(5);
        if (t == 0) point = a;
        else if (t == 4) point = b;
        else point = "(" + a + " + (" + b + " - " + a + ")*" + std::to_string(t) + "/4)";
        std::string lo = a, hi = b;
        // About one box in twelve gets an infinite end, of either sign and on either side.
        if (pick(12) == 0) (pick(2) ? lo : hi) = pick(2) ? "infinity" : "-infinity";
        // The chosen point may now lie outside. With a = 1 and b = 3, replacing lo by infinity
        // gives the box from 3 upwards, which misses 3/2. The end that was kept belongs to the box
        // in each case, so it becomes the point.
        if (lo.find("infinity") != std::string::npos || hi.find("infinity") != std::string::npos)
            point = a == lo ? a : b;
        return "hull(" + lo + ", " + hi + ")";
    };
    // Each part draws its own box and point, and the two points are combined in the same way as
    // the boxes, so the complex point lies in the complex box.
    auto cbox = [&](std::string& point) {
        std::string x, y;
        const std::string r = box(x), i = box(y);
        point = "(" + x + " + I*" + y + ")";
        return "(" + r + " + I*" + i + ")";
    };
    const char* real_fns[] = {"sin", "exp", "sinh", "arctan", "abs", "ln", "DOM_INTERVAL::arg"};
    // sin, sinh and arctan are left out because they raise an error for boxes off the real axis.
    const char* cplx_fns[] = {"exp", "ln", "abs", "DOM_INTERVAL::arg"};
    // The length of this table, like those of the two above, is repeated as a literal in the pick
    // call that indexes it; change both together.
    const char* exps[] = {"2", "3", "-1", "-2", "7", "32", "1/2", "1/3", "-1/2", "5/2", "-7/3"};
    std::vector<kxlang::Case> cases;
    for (int round = 0; round < 240; ++round) {
        std::string p, q, iv, pt;
        // iv and pt receive the same expression, once over boxes and once over points of them.
        // Powers take two of the six draws, as do real functions.
        switch (pick(6)) {
        case 0:
        case 1: {
            const std::string f = real_fns[pick(7)];
            iv = f + "(" + box(p) + ")";
            pt = f + "(" + p + ")";
            break;
        }
        case 2: {
            const std::string f = cplx_fns[pick(4)];
            iv = f + "(" + cbox(p) + ")";
            pt = f + "(" + p + ")";
            break;
        }
        case 3: {
            const char op = "+-*/"[pick(4)];
            // Real and complex operands mix freely, so divisors may contain zero.
            const std::string x = pick(2) ? box(p) : cbox(p), y = pick(2) ? box(q) : cbox(q);
            iv = "(" + x + ") " + op + " (" + y + ")";
            pt = "(" + p + ") " + op + " (" + q + ")";
            break;
        }
        default: {
            const std::string e = exps[pick(11)];
            iv = "(" + (pick(3) ? box(p) : cbox(p)) + ")^(" + e + ")";
            pt = "(" + p + ")^(" + e + ")";
            break;
        }
        }
        // Precision is one of 10, 30, 50, 70 or 90 digits. The interval is computed first at d
        // digits, then the point with 40 more, so that the point's own rounding is tiny beside the
        // interval's. A result that is no interval passes only if it is the empty set.
        const std::string d = std::to_string(10 + 20 * pick(5));
        // A point without a float value (a pole, 0^-1, an overflow) checks
        // nothing.
        cases.push_back({"DIGITS := " + d + ": v := " + iv + ": DIGITS := " + d +
                             " + 40: w := traperror((z := float(" + pt +
                             "))): if w <> 0 then TRUE elif not contains({DOM_FLOAT, "
                             "DOM_COMPLEX}, domtype(z)) then TRUE elif domtype(v) <> "
                             "DOM_INTERVAL then bool(v = {}) else DOM_INTERVAL::set2expr(v, z) "
                             "end_if;",
                         "TRUE"});
    }
    // DIGITS carries over from row to row, so the last row puts it back to 10.
    cases.push_back({"DIGITS := 10:", ""});
    kxlang::expectAll(cases);
}

// Floats at DIGITS 10, 30 and 100 against the same value at DIGITS 140,
// and the identities exp(ln x) = x and sin^2 + cos^2 = 1, each to the
// precision asked for.
TEST(LangIntervalFunc, RandomFloatsKeepTheirDigits) {
    std::mt19937 rng(20261216);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const char* fns[] = {"sin",    "cos",     "tan",     "exp",   "ln",      "sqrt",
                         "arctan", "sinh",    "cosh",    "tanh",  "arcsinh", "arcsin",
                         "arccos", "arccosh", "arctanh", "gamma", "erfc",    "psi"};
    std::vector<kxlang::Case> cases;
    for (int round = 0; round < 150; ++round) {
        // Each of the three precisions is drawn about a third of the time.
        const std::string d = std::to_string(pick(3) == 0 ? 10 : pick(2) ? 30 : 100);
        const std::string x =
            "(" + std::to_string(pick(20001) - 10000) + "/" + std::to_string(1 + pick(999)) + ")";
        // Two thirds of the arguments are real. Many fall outside a function's real domain or on a
        // pole; an evaluation that raises an error counts as passed.
        const std::string z = pick(3) ? x
                                      : "(" + x + " + I*" + std::to_string(pick(201) - 100) + "/" +
                                            std::to_string(1 + pick(29)) + ")";
        const std::string f = fns[pick(18)];
        // got is evaluated at d digits and ref at 140. The allowed difference is 10^(2 - d) times
        // the size of ref: for d = 10 and a value of 2, it is 2*10^(-8). The floor 10^(-d) on that
        // size keeps a reference of 0 from demanding exact equality.
        std::string got, ref;
        switch (pick(4)) {
        case 0:
            // This order holds for negative and complex arguments too, whereas ln(exp(z)) can
            // differ from z by a multiple of 2*PI*I.
            got = "exp(ln(float(" + z + ")))";
            ref = z;
            break;
        case 1:
            // real x: with a large imaginary part both squares are huge
            got = "sin(float(" + x + "))^2 + cos(float(" + x + "))^2";
            ref = "1";
            break;
        default:
            got = f + "(float(" + z + "))";
            ref = f + "(float(" + z + "))";
            break;
        }
        // relative to the magnitude, after the input's own rounding
        cases.push_back({"DIGITS := " + d + ": r := traperror((g := " + got +
                             ")): DIGITS := 140: if r <> 0 then TRUE elif traperror((h := float(" +
                             ref + "))) <> 0 then TRUE else bool(abs(g - h) <= 10^(2 - " + d +
                             ")*max(abs(h), 10^(-" + d + "))) end_if;",
                         "TRUE"});
    }
    cases.push_back({"DIGITS := 10:", ""});
    kxlang::expectAll(cases);
}

}  // namespace
