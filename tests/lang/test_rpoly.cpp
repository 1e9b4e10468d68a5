// Recursive polynomials in the language: building, printing, converting,
// variable orderings, arithmetic, and agreement of the recursive arithmetic
// with the distributed one on random polynomials.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kalix_session.h"

namespace {

// The tests send statements to the language kernel as text and compare the printed answers, so a
// change in print form fails them just as a wrong value does. The fixed tests pass pairs of
// statement and expected output to expectAll. The random ones build statement strings in C++, get
// the answers from kxlang::run and pick them out by index. Variables set by one statement are used
// by later ones of the same list, so the order of statements matters. Where two polynomials are
// compared, the language's own bool(... = ...) decides and C++ sees just TRUE or FALSE.
TEST(LangRpoly, BuildPrintConvert) {
    // r stays assigned for the later conversions. The first variable of the list is the main one
    // and the rest nest in its coefficients: x*y + x + 1 is (y + 1)*x + 1 over [x, y] but x*y + (x
    // + 1) over [y, x]. Input that is no polynomial in the variables, such as x^-1 or an exponent
    // of 2^40, gives FAIL, while wrong argument types are errors. Over IntMod(5) the 7 is reduced
    // to 2, and expr turns 4 into -1.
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
    // A range of lists orders the variables in blocks, and a block of one variable prints without
    // its brackets, as in x..y. In [z] .. [x, y] the main variable is z, so x*z + y*z collects to
    // (x + y)*z. A variable may occur once in the whole ordering, so [x] .. [x] is refused like
    // [x, x].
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
    // When the terms in x cancel, as in x*y + 1 - x*y, the result shrinks to the constant 1 but
    // keeps its variable list. The cube over IntMod(3) is x^3 + 6*x^2 + 12*x + 8, where 6 and 12
    // vanish and 8 shows as -1. Both overflow cases would need the exponent 2^31: 2^30 + 2^30 in
    // the product and 2 * 2^30 in the power. The factors themselves, with 2^30, can still be
    // built.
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

TEST(LangRpoly, PolynomialBuiltins) {
    // With f = x^2*y + 3*x*y^2 + 5, degree(f) is 2 because it counts the main variable x, not the
    // total degree 3. Coefficients that still hold y come back as rpoly, constant ones as plain
    // numbers. norm(f) is the largest coefficient, 5, and norm(f, 1) the sum 1 + 3 + 5 = 9. The
    // pdivide case multiplies by 2^2 = 4 first: 4*(x^2 + 1) = (2*x + 1)*(2*x - 1) + 5. Over
    // IntMod(6), 2 has no inverse, but 5 is its own, so 3/5 is 15 mod 6 = 3.
    kxlang::expectAll({
        {"f := rpoly(x^2*y + 3*x*y^2 + 5, [x, y]):", ""},
        // the term 5 has degree 0 in y
        {"degree(f), degree(f, y), degree(f, z), ldegree(f, y), nterms(f);", "2, 2, 0, 0, 3"},
        // the least degree in a variable below the main one is that of
        // the polynomial, as for the distributed and expression forms
        {"g := x^3*y^2*z + x*y*z^3 + x*y^4:", ""},
        {"ldegree(rpoly(g, [x, y, z]), y), ldegree(poly(g, [x, y, z]), y), ldegree(g, y);",
         "1, 1, 1"},
        {"ldegree(rpoly(g, [x, y, z]), z), ldegree(poly(g, [x, y, z]), z), ldegree(g, z);",
         "0, 0, 0"},
        {"ldegree(rpoly(g + x^2*z^2, [x, y, z]), y), ldegree(rpoly(g, [z, x, y]), y);", "0, 1"},
        {"lcoeff(f), tcoeff(f), nthcoeff(f, 2);", "rpoly(y, [x, y]), 5, rpoly(3*y^2, [x, y])"},
        // a constant over IntMod(5) shows its residue 4 as -1 everywhere
        {"c := rpoly(4, [x], IntMod(5)): lcoeff(c), tcoeff(c), nthcoeff(c, 1), coeff(c);",
         "-1, -1, -1, -1"},
        {"lcoeff(rpoly(0.0, [x])), tcoeff(rpoly(0, [x], IntMod(5)));", "0.0, 0"},
        {"lterm(f);", "rpoly(x^2, [x, y])"},
        {"lmonomial(f, Rem);", "[rpoly(y*x^2, [x, y]), rpoly(3*y^2*x + 5, [x, y])]"},
        {"coeff(f);", "1, 3, 5"},
        {"coeff(f, y, 2), coeff(f, 2);", "rpoly(3*x, [x, y]), rpoly(y, [x, y])"},
        {"monomials(f);", "[rpoly(y*x^2, [x, y]), rpoly(3*y^2*x, [x, y]), rpoly(5, [x, y])]"},
        {"pindets(f), pindets(f, Main);", "[x, y], x"},
        {"multcoeffs(f, y);", "rpoly(y^2*x^2 + 3*y^3*x + 5*y, [x, y])"},
        {"evalp(f, x = 2);", "rpoly(6*y^2 + 4*y + 5, [x, y])"},
        {"evalp(f, y = 1), evalp(f, x = y);", "rpoly(x^2 + 3*x + 5, [x, y]), rpoly(4*y^3 + 5, [x, y])"},
        {"evalp(f, x = rpoly(y, [y]));", "Error: Illegal argument [evalp]"},
        {"Dpoly(f), Dpoly(rpoly(5)), Dpoly(rpoly(0.0));", "rpoly(2*y*x + 3*y^2, [x, y]), rpoly(0), rpoly(0.0)"},
        {"diff(f, y), diff(f, x);", "rpoly(x^2 + 6*y*x, [x, y]), rpoly(2*y*x + 3*y^2, [x, y])"},
        {"mapcoeffs(f, _plus, 1);", "rpoly(2*y*x^2 + 4*y^2*x + 6, [x, y])"},
        {"mapcoeffs(f, c -> x);", "Error: Illegal argument [mapcoeffs]"},
        {"icontent(rpoly(2*x*y + 4, [x, y])), norm(f), norm(f, 1);", "2, 5, 9"},
        {"norm(rpoly(x, [x], IntMod(3)));", "Error: Illegal argument [norm]"},
        {"divide(rpoly(x^2 - 1, [x]), rpoly(x - 1, [x]));", "rpoly(x + 1, x), rpoly(0, x)"},
        {"divide(rpoly(x^2*y - y, [x, y]), rpoly(x - 1, [x, y]), Exact);", "rpoly(y*x + y, [x, y])"},
        {"divide(rpoly(x^2 - 2, [x]), rpoly(x - 1, [x]), Exact);", "FAIL"},
        // a zero dividend divides exactly, also when it is wrapped in the
        // divisor's main variable
        {"divide(rpoly(0, [x]), rpoly(x, [x]), Exact);", "rpoly(0, x)"},
        {"divide(rpoly(0, [x, y]), rpoly(x*y, [x, y]), Exact);", "rpoly(0, [x, y])"},
        {"divide(rpoly(0, [x, y], IntMod(7)), rpoly(y, [x, y], IntMod(7)), Exact);",
         "rpoly(0, [x, y], IntMod(7))"},
        {"divide(rpoly(x, [x]), poly(x, [x]));", "Error: Illegal argument [divide]"},
        {"pdivide(rpoly(x^2 + 1, [x]), rpoly(2*x + 1, [x]));", "4, rpoly(2*x - 1, x), rpoly(5, x)"},
        // a zero divisor is seen also when it is a constant wrapped in the
        // dividend's main variable
        {"divide(rpoly(x + 1, [x]), rpoly(0, [x]));", "Error: Division by zero [divide]"},
        {"pdivide(rpoly(x + 1, [x]), rpoly(0, [x]));", "Error: Division by zero [pdivide]"},
        {"pdivide(rpoly(x*y, [x, y], IntMod(7)), rpoly(0, [x, y], IntMod(7)), Rem);",
         "Error: Division by zero [pdivide]"},
        // over IntMod(6) a leading coefficient that is no unit fails the
        // division, on every level, as it does for distributed polynomials
        {"divide(rpoly(3*x, [x], IntMod(6)), rpoly(2*x, [x], IntMod(6)));", "FAIL"},
        {"divide(rpoly(3*x*y, [x, y], IntMod(6)), rpoly(2*y, [x, y], IntMod(6)));", "FAIL"},
        {"divide(rpoly(3*x*y, [x, y], IntMod(6)), rpoly(2*x*y, [x, y], IntMod(6)), Quo);",
         "FAIL"},
        {"divide(rpoly(3, [x], IntMod(6)), rpoly(2, [x], IntMod(6)));", "FAIL"},
        {"divide(rpoly(3*x*y, [x, y], IntMod(6)), rpoly(5*y, [x, y], IntMod(6)));",
         "rpoly(3*x, [x, y], IntMod(6)), rpoly(0, [x, y], IntMod(6))"},
        {"poly2list(f);", "Error: Illegal argument [poly2list]"},
        {"nthterm(rpoly(5), 1), nthmonomial(rpoly(5), 1), nthcoeff(rpoly(5), 1);", "rpoly(1), rpoly(5), 5"},
        {"nterms(rpoly(5)), nterms(rpoly(0)), monomials(rpoly(5));", "1, 0, [rpoly(5)]"},
        // the rest of a constant is zero; a zero keeps its kind
        {"lmonomial(rpoly(5), Rem), lmonomial(rpoly(0.0), Rem);",
         "[rpoly(5), rpoly(0)], [rpoly(0.0), rpoly(0.0)]"},
        {"lmonomial(rpoly(3, [x], IntMod(7)), Rem);",
         "[rpoly(3, x, IntMod(7)), rpoly(0, x, IntMod(7))]"},
        {"iszero(rpoly(0)), iszero(f);", "TRUE, FALSE"},
    });
}

TEST(LangRpoly, DomainInnerRing) {
    // The domain computes modulo 3 and gets its methods one at a time, so the cases that expect a
    // missing method must run before the statement that defines it. The cube of 2*x*y + 1 has the
    // coefficients 8, 12, 6 and 1, of which 2 and 1 remain. Dpoly(r) works without intmult, since
    // the exponent of x is 1; x^2*y has to multiply by 2 and needs it. _divide is left undefined
    // up to the end, for the two divide errors.
    kxlang::expectAll({
        {"D := newDomain(\"D\"): D::zero := new(D, 0): D::one := new(D, 1):", ""},
        {"D::_plus := proc(a, b) begin new(D, (extop(a, 1) + extop(b, 1)) mod 3) end_proc:", ""},
        {"D::_mult := proc(a, b) begin new(D, (extop(a, 1) * extop(b, 1)) mod 3) end_proc:", ""},
        {"D::_power := proc(a, k) begin new(D, (extop(a, 1)^k) mod 3) end_proc:", ""},
        {"D::_negate := proc(a) begin new(D, (-extop(a, 1)) mod 3) end_proc:", ""},
        {"D::convert := proc(x) begin if domtype(x) = DOM_INT then new(D, x mod 3) else FAIL "
         "end_if end_proc:",
         ""},
        {"r := rpoly(2*x*y + 1, [x, y], D):", ""},
        {"r^3;", "rpoly(new(D, 2)*y^3*x^3 + new(D, 1), [x, y], D)"},
        {"bool(poly(r*r, [x, y], D) = poly(2*x*y + 1, [x, y], D)^2);", "TRUE"},
        {"Dpoly(r);", "rpoly(new(D, 2)*y, [x, y], D)"},
        {"Dpoly(rpoly(x^2*y + y, [x, y], D));", "Error: Illegal coefficient ring, \"intmult\" missing [Dpoly]"},
        {"D::intmult := proc(a, k) begin new(D, (extop(a, 1)*k) mod 3) end_proc:", ""},
        {"Dpoly(rpoly(x^2*y + y, [x, y], D));", "rpoly(new(D, 2)*y*x, [x, y], D)"},
        // diff of a polynomial over a domain: the indeterminates' part by
        // intmult, the coefficients' part by the domain's diff
        {"diff(poly(2*x^2 + x, [x], D), x);", "Error: Illegal coefficient ring, \"diff\" missing [diff]"},
        {"D::diff := proc(c, v) begin D::zero end_proc:", ""},
        {"diff(poly(2*x^2 + x, [x], D), x);", "poly(new(D, 1)*x + new(D, 1), [x], D)"},
        {"diff(poly(2*x^2*y + x, [x, y], D), y);", "poly(new(D, 2)*x^2, [x, y], D)"},
        {"diff(poly(2*x^2 + x, [x], D), z);", "poly(new(D, 0), [x], D)"},
        {"diff(rpoly(x^2*y + y, [x, y], D), x);", "rpoly(new(D, 2)*y*x, [x, y], D)"},
        {"divide(r, r);", "Error: Illegal coefficient ring, \"_divide\" missing [divide]"},
        {"divide(poly(x, [x], D), poly(x, [x], D));",
         "Error: Illegal coefficient ring, \"_divide\" missing [divide]"},
    });
}

TEST(LangRpoly, TermOrdersAndNames) {
    // An order procedure gets two exponent vectors and returns a number whose sign ranks them; the
    // fraction 1/2 is refused. For x^2 and x*y the vectors are [2, 0] and [1, 1], so a[1] - b[1] =
    // 1 puts x^2 first.
    kxlang::expectAll({
        {"lterm(poly(x*y + x^2, [x, y]), (a, b) -> 1/2);", "Error: Illegal argument [lterm]"},
        {"monomials(poly(x*y + x^2, [x, y]), (a, b) -> a[1] - b[1]);",
         "[poly(x^2, [x, y]), poly(x*y, [x, y])]"},
        // an order that calls a polynomial built-in keeps the caller's name
        {"lterm(poly(x*y + x^2, [x, y]), (a, b) -> (degree(x); 1/2));",
         "Error: Illegal argument [lterm]"},
    });
}

TEST(LangRpoly, GenpolyOfLargeIntegers) {
    // genpoly writes an integer in powers of the base, with x in place of the base, so evaluating
    // at the base must give the integer back. (2^33)^2 is 2^66, hence -(2^70) becomes -16*x^2. For
    // 2^40 + 3 in base 10, one of the 13 powers from x^0 to x^12 has coefficient zero, which
    // leaves 12 terms. A polynomial argument is expanded coefficient by coefficient, and x is put
    // before its own variables.
    kxlang::expectAll({
        {"genpoly(-(2^70), 2^33, x);", "poly(-16*x^2, [x])"},
        {"g := genpoly(2^40 + 3, 10, x):", ""},
        {"bool(evalp(g, x = 10) = 2^40 + 3), nterms(g);", "TRUE, 12"},
        {"bool(evalp(genpoly(3^50, 2^31 + 11, x), x = 2^31 + 11) = 3^50);", "TRUE"},
        {"genpoly(poly((2^40)*y, [y]), 2^20, x);", "poly(x^2*y, [x, y])"},
    });
}

// A polynomial and a recursive polynomial written with write and read back
// with fread.
TEST(LangRpoly, WriteAndReadKeepPolynomials) {
    kxlang::TempDir dir;
    const std::string file = dir.file("polys.kb");
    // The copies pp, qq and rr keep the values, while the delete makes sure that p, q and r can
    // get theirs back from fread alone. The values cover sin(z) as an indeterminate, fraction and
    // float coefficients, a block ordering and a zero polynomial.
    const auto out = kxlang::run({
        "p := poly(3*x^2*y - sin(z)*y + 5, [x, y, sin(z)], IntMod(11)): q := poly(x/2 + 0.5, [x]):",
        "r := rpoly(x*y^2 + x + 7, [y] .. [x]): z0 := poly(0, [x]):",
        "write(\"" + file + "\", p, q, r, z0):",
        "pp := p: qq := q: rr := r: delete p, q, r, z0:",
        "fread(\"" + file + "\"):",
        "bool(p = pp), bool(q = qq), bool(r = rr), z0;",
        "r*r - rr^2, domtype(r);",
    });
    // There is one output per statement, and the fixed indices below rely on it.
    ASSERT_EQ(out.size(), 7u);
    EXPECT_EQ(out[2], "");
    EXPECT_EQ(out[5], "TRUE, TRUE, TRUE, poly(0, [x])");
    // The value read back must also work in arithmetic, and the zero result keeps the ordering
    // y..x.
    EXPECT_EQ(out[6], "rpoly(0, y..x), DOM_RPOLY");
}

// Random polynomials and their recursive forms come back equal from a save
// file.
TEST(LangRpoly, SaveFileRoundTripOnRandomPolynomials) {
    // The fixed seed makes a failure repeatable.
    std::mt19937 rng(4150);
    std::uniform_int_distribution<int> coef(-40, 40), ex(0, 6), nterms(1, 6), pick(0, 3);
    // The suffix goes behind the integer, so -7 becomes -7, -7/3, -7*a or -7.25.
    const char* coeffs[4] = {"", "/3", "*a", ".25"};
    kxlang::TempDir dir;
    std::vector<std::string> statements, inputs;
    for (int i = 0; i < 12; ++i) {
        // i = 2, 5, 8 and 11 use IntMod(13) with plain integers.
        const bool mod = i % 3 == 2;
        std::string s;
        for (int t = nterms(rng); t > 0; --t) {
            s += (s.empty() ? "" : " + ") + std::string("(") + std::to_string(coef(rng)) +
                 (mod ? "" : coeffs[pick(rng)]) + ")*x^" + std::to_string(ex(rng)) + "*y^" +
                 std::to_string(ex(rng));
        }
        const std::string ring = mod ? "IntMod(13)" : "Expr";
        const std::string file = dir.file(("p" + std::to_string(i) + ".kb").c_str());
        // The recursive form takes [y, x], the reverse of the order in p, so the file has to keep
        // the two orderings apart.
        statements.push_back("p := poly(" + s + ", [x, y], " + ring + "): r := rpoly(p, [y, x]): " +
                             "pp := p: rr := r: write(\"" + file + "\", p, r): delete p, r: fread(\"" +
                             file + "\"):");
        statements.push_back("bool(p = pp), bool(r = rr);");
        inputs.push_back(ring + ": " + s);
    }
    const auto out = kxlang::run(statements);
    ASSERT_EQ(out.size(), statements.size());
    // Each polynomial adds two statements, so the check for inputs[i] is output 2 * i + 1.
    for (size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(out[2 * i + 1], "TRUE, TRUE") << inputs[i];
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
            // The parentheses keep a negative coefficient valid after " + " and before "*". Terms
            // may share exponents or have coefficient 0, so sums that merge or vanish are tested
            // too.
            s += (s.empty() ? "" : " + ") + std::string("(") + std::to_string(coef(rng)) + ")";
            for (const char* v : vars) s += "*" + std::string(v) + "^" + std::to_string(ex(rng));
        }
        return s;
    };
    // The last ordering leaves out z, which must still return to its place when poly converts back
    // over [x, y, z].
    const char* orders[3] = {"[x, y, z]", "[z, x, y]", "[y] .. [x]"};
    std::vector<std::string> statements, inputs;
    for (const char* ring : {"Expr", "IntMod(7)"}) {
        for (int i = 0; i < 15; ++i) {
            const std::string a = random_poly(), b = random_poly();
            const std::string ord = orders[pick(rng)];
            // ra and rb are made from pa and pb, so both sides of a comparison start from the same
            // polynomial.
            statements.push_back("pa := poly(" + a + ", [x, y, z], " + ring + "): pb := poly(" + b +
                                 ", [x, y, z], " + ring + "): ra := rpoly(pa, " + ord +
                                 "): rb := rpoly(pb, " + ord + "):");
            // The last check takes the product through expr as well, so it also covers the plain
            // expression form.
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
