// diff and expand.
#include <gtest/gtest.h>

#include "kalix_session.h"

namespace {

TEST(LangDiff, SumProductAndPowerRules) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"diff(x^3, x);", "3*x^2"},
        // General power rule: its ln term vanishes for an exponent free of x.
        {"diff(x^y, x);", "x^(y - 1)*y"},
        {"diff(a^x, x);", "a^x*ln(a)"},
        {"diff(0^y, x);", "0"},
        {"diff(1/x, x);", "-1/x^2"},
        {"diff((x + 1)^(1/2), x);", "1/2/(x + 1)^(1/2)"},
        {"diff(2.5*x^1.5, x);", "3.75*x^0.5"},
        {"diff(a*x + b, x);", "a"},
        {"diff(x*y*z, y);", "x*z"},
        // Several variables one after the other.
        {"diff(x^2*y, x, y);", "2*x"},
        {"diff(x, x, x);", "0"},
        // Indexed identifiers with integer indices are variables.
        {"diff(x[1]^2, x[1]);", "2*x[1]"},
        {"diff(x[1, 2]*x[1], x[1]);", "x[1, 2]"},
        {"diff(x, x[1]);", "0"},
        // Constants of every number kind.
        {"diff(1.5, x);", "0"},
        {"diff(2 + 3*I, x);", "0"},
        // A procedure call is evaluated before it is differentiated.
        {"F := proc(x) begin x^3 end_proc:", ""},
        {"diff(F(x), x);", "3*x^2"},
    });
}

TEST(LangDiff, ArgumentsAndErrors) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"diff(y);", "y"},
        {"diff(x^2 + x);", "x + x^2"},
        {"diff();", "Error: Wrong number of arguments [ in 'diff' ]"},
        // The module state is clean after an error.
        {"traperror(diff());", "1004"},
        {"diff(x^2, x);", "2*x"},
        {"diff(FAIL, x);", "Error: Evaluation of argument failed [ in 'diff' ]"},
        // Other kinds: 0 unless the variable occurs in them.
        {"diff(\"abc\", x);", "0"},
        {"diff(TRUE, x);", "0"},
        {"diff({y}, x);", "0"},
        {"diff([x], x);", "Error: Illegal argument [diff]"},
        {"diff({x}, x);", "Error: Illegal argument [diff]"},
        {"diff(D(17, f)(x), x);", "Error: D: List expected"},
        {"diff(x^2, x);", "2*x"},
    });
}

TEST(LangDiff, UnknownFunctionsChainRuleAndPartials) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"diff(f(x), x);", "diff(f(x), x)"},
        {"diff(f(x^2), x);", "2*x*D(f)(x^2)"},
        {"diff(f(), x);", "0"},
        {"diff(f(y^2, z), x);", "0"},
        // All arguments variables or integers: symbolic.
        {"diff(f(x, y), x);", "diff(f(x, y), x)"},
        {"diff(f(x, 2), x);", "diff(f(x, 2), x)"},
        {"diff(f(x[1], y), x[1]);", "diff(f(x[1], y), x[1])"},
        {"diff(f(x^2, y), x);", "2*x*D([1], f)(x^2, y)"},
        // A D call as operator gains the index, kept sorted.
        {"diff(D([1], f)(x^2, y), x);", "2*x*D([1, 1], f)(x^2, y)"},
        {"diff(D([1], f)(x^2, y), y);", "D([1, 2], f)(x^2, y)"},
        {"diff(D([2], f)(x^2, x), x);", "2*x*D([1, 2], f)(x^2, x) + D([2, 2], f)(x^2, x)"},
        {"diff(f(x)*g(x), x);", "f(x)*diff(g(x), x) + g(x)*diff(f(x), x)"},
        // Symbolic derivatives collect their variables in the system order.
        {"diff(diff(g(x), x), y);", "0"},
        {"diff(diff(g(x, y), y), x);", "diff(g(x, y), x, y)"},
        {"diff(diff(g(x, y), x), y);", "diff(g(x, y), x, y)"},
        {"diff(diff(g(x, y, z), z, x), y);", "diff(g(x, y, z), x, y, z)"},
        {"diff(f(x), x, x);", "diff(f(x), x, x)"},
        // A second argument that is no variable.
        {"diff(x^2, 2);", "diff(x^2, 2)"},
        {"diff(x[y]^2, x[y]);", "diff(x[y]^2, x[y])"},
    });
}

TEST(LangDiff, LibrarySlotsDomainsAndRemembering) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"cnt := 0:", ""},
        {"g := funcenv(proc(x) begin procname(x) end_proc):", ""},
        {"g::diff := proc(f, x) begin cnt := cnt + 1; h(op(f)) end_proc:", ""},
        // g(x) occurs twice but is differentiated once.
        {"diff(g(x) + g(x)^2, x);", "h(x) + 2*g(x)*h(x)"},
        {"cnt;", "1"},
        // The remembered derivatives live for one diff call only.
        {"diff(g(x)*g(x)^3, x);", "4*g(x)^3*h(x)"},
        {"cnt;", "2"},
        {"T := newDomain(\"T\"):", ""},
        {"T::diff := proc(e, x) begin [extop(e, 1), x] end_proc:", ""},
        {"diff(new(T, y), x);", "[y, x]"},
        {"U := newDomain(\"U\"):", ""},
        {"diff(new(U, x), x);", "0"},
    });
}

// Cases that need the transcendental functions.
TEST(LangDiff, ChainRuleWithTranscendentalFunctions) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"diff(sin(x^2), x);", "2*x*D(sin)(x^2)"},
        // The D call holds sin's value, as it does when the result is
        // evaluated again or typed in.
        {"bool(diff(-a*sin(x + y), x) = eval(diff(-a*sin(x + y), x)));", "TRUE"},
        {"bool(diff(sin(x + y), x) = D(sin)(x + y));", "TRUE"},
        {"domtype(op(op(diff(sin(x + y), x), 0), 1));", "DOM_FUNC_ENV"},
        {"sin::diff := proc(f, x) begin cos(op(f))*diff(op(f), x) end_proc:", ""},
        {"diff(sin(x^2), x);", "2*x*cos(x^2)"},
    });
}

// A global product nested around itself shares every level with the one
// below: reading it and differentiating it look at each shared subterm
// once (as trees they have 2^60 paths).
TEST(LangDiff, SharedNestingAtTopLevel) {
    kxlang::expectAll({
        {"e := x: for i from 1 to 60 do e := e*(e + 1) end_for:", ""},
        {"nops(e), nops(diff(e, x));", "61, 61"},
        {"e := x: for i from 1 to 4 do e := e*(e + 1) end_for:", ""},
        {"expand(diff(e, x) - diff(expand(e), x));", "0"},
    });
}

TEST(LangDiff, DeepNestingIsAnErrorNotACrash) {
    kxlang::expectAll({
        {"e := x^2: for i from 1 to 500 do e := g(e) end_for:", ""},
        {"nops(diff(e, x));", "502"},
        // Built in a procedure: locals are not evaluated again on each step.
        {"mk := proc() local d, i; begin d := x; for i from 1 to 300000 do d := [d] end_for; d "
         "end_proc:",
         ""},
        {"e := mk():", ""},
        {"traperror(diff(e, x));", "1010"},
        {"traperror(expand(e));", "1010"},
        {"diff(x^2, x);", "2*x"},
    });
}

TEST(LangExpand, ProductsAndPowersOfSums) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"expand((a + b)*(c + d));", "a*c + a*d + b*c + b*d"},
        {"expand((a + b)^2);", "2*a*b + a^2 + b^2"},
        {"expand((a + b)^2 - a^2 - b^2);", "2*a*b"},
        {"expand((a + b)^(-2));", "1/(2*a*b + a^2 + b^2)"},
        {"expand((a + b + c)^3) - expand((a + b + c)*(a + b + c)*(a + b + c));", "0"},
        {"nops(expand((a + b)^200));", "201"},
        {"expand((x + 1)^2);", "2*x + x^2 + 1"},
        {"expand(-(a + b)*(c + d));", "- a*c - a*d - b*c - b*d"},
        {"expand(x*(a + b)^2);", "a^2*x + b^2*x + 2*a*b*x"},
        {"expand(m((a + b)^2));", "m(2*a*b + a^2 + b^2)"},
        // Stay as they are.
        {"expand((a + b)^(1/2));", "(a + b)^(1/2)"},
        {"expand((a + b)^n);", "(a + b)^n"},
        {"expand((a + b)^(2/3)*(a + b));", "(a + b)^(5/3)"},
        {"expand(2^(y/2));", "2^(1/2*y)"},
        // Exponents that are sums or products.
        {"expand(x^(a + b));", "x^a*x^b"},
        {"expand(x^(2*(a + b)));", "x^(2*a)*x^(2*b)"},
        {"expand(f(x)^(a + b + c));", "f(x)^a*f(x)^b*f(x)^c"},
        // Denominators are multiplied out together.
        {"expand(1/((a + b)*(c + d)));", "1/(a*c + a*d + b*c + b*d)"},
        {"expand(a*(b + c)/((x + y)*(z + w)));", "(a*b + a*c)/(w*x + w*y + x*z + y*z)"},
        {"expand();", "Error: Wrong number of arguments [expand]"},
        // Calls built with a wrong operand count get the operator's error.
        {"expand(hold(_negate)(x, y));", "Error: Wrong number of arguments [_negate]"},
        {"expand(hold(_invert)());", "Error: Wrong number of arguments [_invert]"},
        {"expand(hold(_negate)(x + y));", "- x - y"},
    });
}

TEST(LangExpand, ZeroBases) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        // System property bits: 0x8 positive, 0x40 zero.
        {"properties(a, [8, 0]): properties(b, [8, 0]):", ""},
        {"properties(p, [64, 0]): properties(q, [64, 0]):", ""},
        {"expand(0^(a + b));", "0"},
        {"expand(0.0^(a + b));", "0.0"},
        {"expand(0^(p + q));", "1"},
        {"expand(0^(-a));", "Error: Division by zero"},
        {"expand(0^(a + c));", "0^(a + c)"},
        // The power operator settles the same cases.
        {"0^(a + b);", "0"},
        {"0^(p*q);", "1"},
        {"0^(2*a*b);", "0"},
        {"0^(-a*b);", "Error: Division by zero"},
        {"0^(a*c);", "0^(a*c)"},
    });
}

TEST(LangExpand, KeptSubexpressionsContainersAndLogic) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"expand((a + b)*(c + d), a + b);", "c*(a + b) + d*(a + b)"},
        {"expand((a + b)^2*(c + d), a + b, c + d);", "(a + b)^2*(c + d)"},
        {"expand([(a + b)^2, (c + d)^2]);", "[2*a*b + a^2 + b^2, 2*c*d + c^2 + d^2]"},
        // Equal results merge.
        {"expand({(a + b)^2, a^2 + 2*a*b + b^2});", "{2*a*b + a^2 + b^2}"},
        {"expand([]);", "[]"},
        {"expand((a or b) and c);", "a and c or b and c"},
        {"expand(s intersect (t union u));", "t intersect s union u intersect s"},
    });
}

TEST(LangExpand, LibrarySlotsAndDomains) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"k := funcenv(proc(x) begin procname(x) end_proc):", ""},
        {"k::expand := proc(a) begin [a] end_proc:", ""},
        {"expand(k((a + b)^2));", "[(a + b)^2]"},
        {"T := newDomain(\"T\"):", ""},
        {"T::expand := proc(e) begin extop(e, 1) + 1 end_proc:", ""},
        {"expand(new(T, (u + v)^2));", "(u + v)^2 + 1"},
        {"U := newDomain(\"U\"):", ""},
        {"expand(new(U, 5));", "new(U, 5)"},
    });
}

}  // namespace
