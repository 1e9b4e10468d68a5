// Printed forms of values and expressions in the linear output: numbers,
// strings, containers, calls, indexing, slots, sequence generators,
// operators with their brackets and normal forms, and arrows.
#include <gtest/gtest.h>

#include "kalix_session.h"

namespace {

TEST(LangPrint, AtomsContainersAndCalls) {
    kxlang::expectAll({
        {"1.500000000;", "1.5"},
        {"2.0;", "2.0"},
        {"-I;", "-I"},
        {"\"a\\nb\";", "\"a\\nb\""},
        {"[a, b];", "[a, b]"},
        {"[];", "[]"},
        {"g(a, b);", "g(a, b)"},
        {"f(x)(y);", "f(x)(y)"},
        {"x[1, 2];", "x[1, 2]"},
        {"table(a=1,b=2);", "table(a=1,b=2)"},
        {"a = b;", "a = b"},
        {"a <> b;", "a <> b"},
    });
}

// Results of the arithmetic operators.
TEST(LangPrint, EvaluatedForms) {
    kxlang::expectAll({
        {"2 + 3*I;", "2 + 3*I"},
        {"-2*I;", "-2*I"},
        {"- 2 - 3*I;", "- 2 - 3*I"},
        {"1 - I;", "1 - I"},
        {"1/x;", "1/x"},
        {"x/y;", "x/y"},
        {"-x*y;", "-x*y"},
        {"(1/2)^x;", "(1/2)^x"},
        {"array(1..2, (1) = a, (2) = b);", "array(1..2, (1) = a, (2) = b)"},
    });
}

// Procedure bodies keep their expressions as written, so an arrow shows the
// printed form of operators without evaluating them (sums are further down:
// they need hold).
TEST(LangPrint, OperatorFormsInArrowBodies) {
    kxlang::expectAll({
        {"() -> -2*I;", "() -> -2*I"},
        {"() -> (a; b);", "() -> (a; \n  b)"},
        {"() -> 1/x;", "() -> 1/x"},
        {"() -> x/y;", "() -> x/y"},
        {"() -> -x*y;", "() -> -x*y"},
        {"() -> (1/2)^x;", "() -> (1/2)^x"},
        {"() -> x^(y^z);", "() -> x^(y^z)"},
        {"() -> (x^y)^z;", "() -> (x^y)^z"},
        {"() -> a - (b - c);", "() -> a - (b - c)"},
        {"() -> g((a, b));", "() -> g((a, b))"},
        {"() -> (f(x))::a;", "() -> (f(x))::a"},
        {"() -> d::f;", "() -> d::f"},
        {"() -> slot(d, \"a b\");", "() -> slot(d, \"a b\")"},
        {"() -> (x^2)[1];", "() -> (x^2)[1]"},
        {"() -> i $ i = 1..3;", "() -> i $ i = 1..3"},
        {"() -> not (a and b);", "() -> not (a and b)"},
        {"() -> _plus(x);", "() -> _plus(x)"},
    });
}

// An arrow needs brackets only where it stands inside an operator: there
// the whole arrow is bracketed, so that it reads back as the same value.
TEST(LangPrint, Arrows) {
    kxlang::expectAll({
        {"x -> x^2;", "x -> x^2"},
        {"() -> 1;", "() -> 1"},
        {"(x, y) -> x*y;", "(x, y) -> x*y"},
        {"[x -> x^2];", "[x -> x^2]"},
        {"f(x -> x^2);", "f(x -> x^2)"},
        {"(x -> x^2) = 1;", "(x -> x^2) = 1"},
        {"((x, y) -> x) = 1;", "((x, y) -> x) = 1"},
        {"x -> y -> x;", "x -> y -> x"},
        {"x -> (x, 1);", "x -> (x, 1)"},
        {"() -> (x -> x^2)(3);", "() -> (x -> x^2)(3)"},
        {"() -> 2*(x -> x);", "() -> 2*(x -> x)"},
        {"() -> (x -> x)[1];", "() -> (x -> x)[1]"},
        {"() -> (x -> x)::a;", "() -> (x -> x)::a"},
        {"() -> (x -> x) $ i = 1..3;", "() -> (x -> x) $ i = 1..3"},
        {"() -> [(x -> x), 1];", "() -> [x -> x, 1]"},
        {"p := x -> x^2: p;", "x -> x^2"},
    });
}

// Sums print in the order of the library's _sortsum, which the printer
// calls through hold.
TEST(LangPrint, HeldFormsAndSums) {
    kxlang::expectAll({
        {"(x -> x^2) + 1;", "(x -> x^2) + 1"},
        {"hold((a; b));", "(a; \nb)"},
        {"hold(f((a; b)));", "f((a; \n  b))"},
        {"hold((a; b) + 1);", "(a; \nb) + 1"},
        {"hold(2 + 3*x);", "2 + 3*x"},
        {"hold((a + b)*c);", "(a + b)*c"},
        {"hold(g((a, b)));", "g((a, b))"},
        {"hold(i $ i = 1..3);", "i $ i = 1..3"},
        {"hold(slot(d, \"a b\"));", "slot(d, \"a b\")"},
        {"hold((f(x))::a);", "(f(x))::a"},
        {"() -> 2 + 3*I;", "() -> 2 + 3*I"},
        {"() -> a + b*c;", "() -> a + b*c"},
        {"() -> a + (i $ i = 1..3);", "() -> a + (i $ i = 1..3)"},
        {"(x, y) -> x + y;", "(x, y) -> x + y"},
        {"() -> (x -> x) + 1;", "() -> (x -> x) + 1"},
    });
}

// Before: identifiers named like keywords printed bare, so expr2text and a
// text save file gave text that did not read back.
TEST(LangPrint, IdentifiersNamedLikeKeywordsReadBack) {
    kxlang::TempDir dir;
    const std::string file = dir.file("kw.txt");
    kxlang::expectAll({
        {"hold(`if` + `end_proc`*`TRUE`);", "`if` + `end_proc`*`TRUE`"},
        {"bool(text2expr(expr2text(hold([`in`, `I`, d::`a b`]))) = hold([`in`, `I`, d::`a b`]));",
         "TRUE"},
        {"hold(slot(d, \"end\"));", "slot(d, \"end\")"},
        {"`end` := [1]: `NIL` := 2: write(Text, \"" + file + "\", `end`, `NIL`):", ""},
        {"delete `end`, `NIL`: fread(\"" + file + "\"): `end`, `NIL`;", "[1], 2"},
    });
}

// Before: the printer evaluates a slot call in operator position to find
// its print function; the error of an unknown slot was printed into the
// output, and expr2text returned blanks.
TEST(LangPrint, UnknownSlotAsOperator) {
    kxlang::expectAll({
        {"hold(a::b(c));", "a::b(c)"},
        {"expr2text(hold(a::b(c)));", "\"a::b(c)\""},
        {"[hold(a::b)(c), 1];", "[a::b(c), 1]"},
    });
}

// Before: a string standing as the operator of a call printed without its
// quotes, as the name of a print entry does, so ("a b")(c) printed as text
// that did not parse.
TEST(LangPrint, StringAsOperatorKeepsItsQuotes) {
    kxlang::expectAll({
        {"hold((\"s\")(c));", "\"s\"(c)"},
        {"bool(text2expr(expr2text(hold((\"a b\")(c)))) = hold((\"a b\")(c)));", "TRUE"},
        {"f := funcenv(x -> 1): f::print := \"shown\": hold(f(2));", "shown(2)"},
    });
}

// Before: what follows a "/" was bracketed only from the priority of a
// power on, so a power with a negative exponent, a rational or an imaginary
// number there printed as a/1/x, a/1/2 or a/2*I, which read back as other
// values.
TEST(LangPrint, QuotientsAfterASlashAreBracketed) {
    kxlang::expectAll({
        {"hold(_divide(a, x^(-1)));", "a/(1/x)"},
        {"hold(_invert(x^(-2)));", "1/(1/x^2)"},
        {"hold(_divide(a, 1/2));", "a/(1/2)"},
        {"hold(_invert(1/2));", "1/(1/2)"},
        {"hold(_divide(a, 2*I));", "a/(2*I)"},
        {"hold(_divide(a, -2*I));", "a/(-2*I)"},
        {"hold(_mult(a, _power(1/2, -1)));", "a/(1/2)"},
        {"hold(_divide(1/2, a));", "1/2/a"},
        {"x/y^2/z;", "x/y^2/z"},
        {"x/(2*I);", "-1/2*I*x"},
        {"2^(-1/2)*x;", "1/2*2^(1/2)*x"},
        {"x^(-1/2);", "1/x^(1/2)"},
        {"bool(eval(text2expr(expr2text(hold(a/(x^(-1)))))) = a*x);", "TRUE"},
    });
}

// Before: an integer before a "." of concatenation printed bare, so
// (1).(2) printed as 1.2 and (1).e5 as 1.e5, which read back as floats.
TEST(LangPrint, IntegersBeforeAConcatenationDot) {
    kxlang::expectAll({
        {"hold((1).(2));", "(1).2"},
        {"hold(_concat(x, 1, 2));", "x.(1).2"},
        {"hold(_concat(1, e5));", "(1).e5"},
        {"hold(_concat(-1, e5));", "(-1).e5"},
        {"hold(x.1);", "x.1"},
        {"hold(_concat(2.5, 3));", "2.5.3"},
        {"bool(text2expr(expr2text(hold(_concat(2, 5, 4)))) = hold(_concat(2, 5, 4)));", "TRUE"},
        {"PRETTYPRINT := TRUE: hold(_concat(x, 1, 2));", "x.(1).2"},
    });
}

// Before: typeset output bracketed no number in the operand of an index,
// a concatenation or a call, so (1/2)[1] showed as 1/2[1] and (-2).a as
// -2.a; linear output had the brackets.
TEST(LangPrint, TypesetNumbersAboveThePowerAreBracketed) {
    kxlang::expectAll({
        {"PRETTYPRINT := TRUE: hold(_index(1/2, 1));", "(1/2)[1]"},
        {"hold(_index(-2, 1));", "(-2)[1]"},
        {"hold(_index(-0.5, 1));", "(-0.5)[1]"},
        {"hold(_concat(-2, a));", "(-2).a"},
        {"hold(_concat(a, 1/2));", "a.(1/2)"},
        {"hold((1/2)(x));", "(1/2)(x)"},
        {"[-1, 1/2, -I, f(-1/2)];", "[-1, 1/2, -I, f(-1/2)]"},
        {"hold(_mod(a, -2));", "a mod -2"},
    });
}

// Before: an index, a number, a string, a list or a constant before "::"
// printed bare, as d[1]::a or 2::a, which the grammar does not read: only a
// name, a slot path or a parenthesised operand may stand there.
TEST(LangPrint, SlotOperandsThatNeedBrackets) {
    kxlang::expectAll({
        {"hold(slot(d[1], \"a\"));", "(d[1])::a"},
        {"hold(slot(2, \"a\"));", "(2)::a"},
        {"hold(slot(\"s\", \"a\"));", "(\"s\")::a"},
        {"hold(slot([1], \"a\"));", "([1])::a"},
        {"hold(slot(FAIL, \"a\"));", "(FAIL)::a"},
        {"hold(slot(-2, \"a\"));", "(-2)::a"},
        {"hold(d::a::b);", "d::a::b"},
        {"hold((f(x))::a);", "(f(x))::a"},
        {"bool(text2expr(expr2text(hold(slot(d[1], \"a\")))) = hold(slot(d[1], \"a\")));", "TRUE"},
        {"PRETTYPRINT := TRUE: hold(slot(d[1], \"a\"));", "(d[1])::a"},
    });
}

// Before: a difference in typeset output was never bracketed as a whole,
// so -(a - b) showed as -a - b and (a - b)[1] as a - b[1].
TEST(LangPrint, TypesetDifferencesAreBracketed) {
    kxlang::expectAll({
        {"PRETTYPRINT := TRUE: hold(_negate(a - b));", "-(a - b)"},
        {"hold(_index(a - b, 1));", "(a - b)[1]"},
        {"hold((a - b)(x));", "(a - b)(x)"},
        {"hold(_concat(a - b, c));", "(a - b).c"},
        {"hold(_plus(a, _subtract(b, c)));", "a + (b - c)"},
        {"hold(_mult(a, _subtract(b, c), d));", "a (b - c) d"},
        {"hold(a - (b - c));", "a - (b - c)"},
        {"hold(_mod(a - b, c));", "a - b mod c"},
        {"hold(_subtract(a, b) = c);", "a - b = c"},
    });
}

}  // namespace
