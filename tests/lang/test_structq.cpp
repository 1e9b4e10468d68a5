// Structural queries (has, stdlib::hasfloat, contains, indets, genident)
// and substitution by position (subsop, extsubsop).
#include <gtest/gtest.h>

#include "kalix_session.h"

namespace {

TEST(LangStructq, Has) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"has(a + b, a);", "TRUE"},
        {"has(a + b, c);", "FALSE"},
        // A function environment is compared with the evaluated operator.
        {"has(a + b, _plus);", "TRUE"},
        {"has(sin(x), sin);", "TRUE"},
        {"has(x = 1, _equal);", "TRUE"},
        // A list or set searches for any of its elements.
        {"has(f(x), [y, x]);", "TRUE"},
        {"has({a, b}, [c, b]);", "TRUE"},
        {"has(f(x), {y, z});", "FALSE"},
        {"has(f(x), []);", "FALSE"},
        // Complex numbers: the parts, and the imaginary part as a multiple of I.
        {"has(3 + 4*I, I);", "TRUE"},
        {"has(3 + 4*I, 4*I);", "TRUE"},
        {"has(3 + 4*I, 3);", "TRUE"},
        {"has(2 + 3*I, 2*I);", "FALSE"},
        {"has(3, I);", "FALSE"},
        // Tables: indexes, values and the entry equations.
        {"T := table(a = b, c = d):", ""},
        {"has(T, a), has(T, d), has(T, c = d), has(T, e);", "TRUE, TRUE, TRUE, FALSE"},
        {"has([1, [2, x]], x);", "TRUE"},
        {"has(array(1..2, [x, y]), y);", "TRUE"},
        {"has(a);", "Error: Wrong number of arguments [has]"},
        {"has(a, b, c);", "Error: Wrong number of arguments [has]"},
    });
}

TEST(LangStructq, HasOnDomainElements) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"D := newDomain(\"D\"): e := new(D, a, b):", ""},
        // Without a method an element hides its operands.
        {"has(e, a);", "FALSE"},
        {"D::has := (x, s) -> bool(s = a):", ""},
        {"has(e, a), has(e, b), has(f(e), a);", "TRUE, FALSE, TRUE"},
        {"D::has := (x, s) -> 7:", ""},
        {"has(e, a);", "Error: Can't evaluate to boolean [has]"},
    });
}

TEST(LangStructq, Hasfloat) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"stdlib::hasfloat(1.5), stdlib::hasfloat(x + 1), stdlib::hasfloat(2/3);",
         "TRUE, FALSE, FALSE"},
        {"stdlib::hasfloat([1, f(2.0)]), stdlib::hasfloat({x, 0.5});", "TRUE, TRUE"},
        {"stdlib::hasfloat(1 + 2.5*I), stdlib::hasfloat(1 + 2*I);", "TRUE, FALSE"},
        {"stdlib::hasfloat(table(1 = 2.0)), stdlib::hasfloat(table(2.0 = 1));", "TRUE, TRUE"},
        {"stdlib::hasfloat(array(1..2, [1, 0.1]));", "TRUE"},
        {"D := newDomain(\"D\"): stdlib::hasfloat(new(D, 1.5));", "TRUE"},
        {"stdlib::hasfloat();", "Error: Wrong number of arguments [stdlib::hasfloat]"},
        {"stdlib::hasfloat(1, 2);", "Error: Wrong number of arguments [stdlib::hasfloat]"},
    });
}

TEST(LangStructq, Contains) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        // Lists: the position of the first equal element at or after i.
        {"contains([a, b, a], a), contains([a, b, a], a, 2);", "1, 3"},
        {"contains([a, b], c), contains([a, b], a, 0), contains([a, b], a, 3);", "0, 0, 0"},
        {"contains([a, b], a, 1.5);", "Error: Illegal argument [contains]"},
        {"contains([a, b], a, 1, 2);", "Error: Wrong number of arguments [contains]"},
        // Sets: membership, exactly two arguments.
        {"contains({1, 2}, 1), contains({1, 2}, 3);", "TRUE, FALSE"},
        {"contains({1, 2}, 1, 2);", "Error: Wrong number of arguments [contains]"},
        // Tables and arrays: an entry under the index.
        {"T := table(a = b):", ""},
        {"contains(T, a), contains(T, b);", "TRUE, FALSE"},
        {"A := array(1..3, [1, 2, 3]): B := array(1..3):", ""},
        {"contains(A, 2), contains(B, 2);", "TRUE, FALSE"},
        // Domains: the slot name.
        {"D := newDomain(\"D\"): D::m := 1:", ""},
        {"contains(D, \"m\"), contains(D, \"nothing\");", "TRUE, FALSE"},
        {"contains(5, 1);", "Error: Illegal argument [contains]"},
        {"contains([a]);", "Error: Wrong number of arguments [contains]"},
    });
}

TEST(LangStructq, Indets) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"indets(x^2 + y);", "{y, x}"},
        {"indets(f(x));", "{x}"},
        {"indets(f(x), All);", "{f, x}"},
        {"indets([x, {y}, 3]);", "{x, y}"},
        // Tables give the indeterminates of their values.
        {"indets(table(1 = x, y = 2));", "{x}"},
        // Polynomial and rational views: other functions of indeterminates
        // are indeterminates themselves.
        {"indets(sin(x) + 1, PolyExpr);", "{sin(x)}"},
        {"indets(sin(2), PolyExpr);", "{}"},
        {"indets(x^(-1), PolyExpr);", "{1/x}"},
        {"indets(x^(-1), RatExpr);", "{x}"},
        {"indets(x^(1/2) + y^2, RatExpr);", "{y, x^(1/2)}"},
        {"indets(3);", "{}"},
        {"indets(x, Foo);", "Error: Illegal argument [indets]"},
        {"indets(x, \"All\");", "Error: Illegal argument [indets]"},
        {"indets();", "Error: Wrong number of arguments [indets]"},
        {"indets(x, All, y);", "Error: Wrong number of arguments [indets]"},
    });
}

TEST(LangStructq, IndetsOnDomainElements) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"D := newDomain(\"D\"): e := new(D, a, b):", ""},
        // Without a method: the operands after the domain.
        {"indets(e + w);", "{w, a, b}"},
        {"D::indets := x -> {u, v}:", ""},
        {"indets(e + w);", "{w, u, v}"},
        {"D::indets := x -> u:", ""},
        {"indets(e + w);", "Error: Illegal indeterminate [indets]"},
    });
}

TEST(LangStructq, Genident) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"genident(\"T\"), genident(\"T\");", "T1, T2"},
        // A name already in use is skipped.
        {"T3 := 1: genident(\"T\");", "T4"},
        {"genident(\"S\");", "S1"},
        {"bool(genident() <> genident());", "TRUE"},
        {"genident(1);", "Error: Illegal argument [genident]"},
        {"genident(\"a\", \"b\");", "Error: Wrong number of arguments [genident]"},
    });
}

TEST(LangStructq, SubsopPositions) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"subsop(a + b, 1 = c);", "b + c"},
        {"subsop(a + b, 1 = c, Unsimplified);", "c + b"},
        {"subsop(f(a, b), 0 = g);", "g(a, b)"},
        {"subsop(f(a, b), 1 = c, 2 = d);", "f(c, d)"},
        {"subsop(f(a, b), 1 = (x, y)), subsop(f(a, b), 1 = null());", "f(x, y, b), f(b)"},
        {"subsop(f(a, b), 3 = c), subsop(f(a, b), -1 = c);", "FAIL, FAIL"},
        // A failing equation makes the whole call FAIL.
        {"subsop(f(a, b), 1 = c, 5 = d);", "FAIL"},
        {"subsop(2/3, 1 = 5), subsop(2/3, 0 = _plus);", "5/3, 5"},
        {"subsop(1 + 2*I, 2 = 5), subsop(1 + 2*I, 1 = x);", "1 + 5*I, x + 2*I"},
        {"subsop(1 + 2*I, 3 = x);", "FAIL"},
        {"subsop(3, 1 = 4), subsop(3, 2 = 4), subsop(\"ab\", 1 = 4);", "4, FAIL, 4"},
        // Sets: the i-th element in iteration order.
        {"subsop({a, b, c}, 2 = null());", "{a, c}"},
        {"subsop({a, b, c}, 1 = (d, e));", "{b, c, d, e}"},
        {"subsop({a, b, c}, 0 = d), subsop({a, b, c}, 4 = d);", "FAIL, FAIL"},
        // The argument is never changed.
        {"L := [a, b]: subsop(L, 1 = z), L;", "[z, b], [a, b]"},
    });
}

TEST(LangStructq, SubsopPaths) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"subsop([a, b], [2] = c), subsop([a, b], 2 = c);", "[a, c], [a, c]"},
        {"subsop([[a, b]], [1, 2] = c);", "[[a, c]]"},
        {"subsop(f(g(a, b)), [1, 2] = c), subsop(f(g(a, b)), [1, 3] = c);", "f(g(a, c)), FAIL"},
        {"subsop(x, [] = y), subsop(f(a, b), [0] = g);", "y, g(a, b)"},
        {"subsop({[a, b], c}, [1, 2] = z);", "{c, [a, z]}"},
        // Numbers allow no deeper path; a path element must be an integer.
        {"subsop(1/2, [1, 1] = 3), subsop(f(a), [1.5] = 2);", "FAIL, FAIL"},
    });
}

TEST(LangStructq, SubsopTablesArraysProcedures) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"T := table(a = 1):", ""},
        {"subsop(T, 1 = (b = 2));", "table(b=2)"},
        {"subsop(T, [1, 1] = z), subsop(T, [1, 2] = z);", "table(z=1), table(a=z)"},
        {"subsop(T, 2 = (b = 2));", "FAIL"},
        {"subsop(T, 1 = 3);", "Error: Illegal argument [subsop]"},
        {"A := array(1..3, [1, 2, 3]):", ""},
        {"subsop(A, 2 = x);", "array(1..3, (1) = 1, (2) = x, (3) = 3)"},
        {"subsop(A, [2] = x);", "array(1..3, (1) = 1, (2) = x, (3) = 3)"},
        {"subsop(A, 4 = x), subsop(A, 0 = (1, 1..4));", "FAIL, FAIL"},
        // The options of a procedure cannot be replaced; the body can.
        {"P := proc(x) option remember; begin x end_proc:", ""},
        {"subsop(P, 3 = 1), subsop(P, 14 = 1);", "FAIL, FAIL"},
        {"op(subsop(P, 4 = 7), 4), subsop(P, 4 = 7)(5);", "7, 7"},
    });
}

TEST(LangStructq, SubsopErrors) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"subsop();", "Error: Wrong number of arguments [subsop]"},
        {"subsop(f(a));", "f(a)"},
        {"subsop(f(a), 1);", "Error: Illegal argument [subsop]"},
        {"subsop(f(a), a = 1);", "Error: Specified operand doesn't exist [subsop]"},
        {"subsop(f(a), 1.5 = 2);", "Error: Specified operand doesn't exist [subsop]"},
        // Unsimplified counts only as the last argument.
        {"subsop(a + b, 1 = c, Unsimplified, 2 = d);", "Error: Illegal argument [subsop]"},
    });
}

TEST(LangStructq, SubsopAndExtsubsopOnDomainElements) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"D := newDomain(\"D\"): e := new(D, a, b):", ""},
        {"extop(subsop(e, 1 = z));", "z, b"},
        // Sons beyond the last are added as NIL; a sequence is spliced in.
        {"e2 := extsubsop(e, 5 = y): extnops(e2), [extop(e2)];", "5, [a, b, NIL, NIL, y]"},
        {"[extop(extsubsop(e, 1 = (p, q)))];", "[p, q, b]"},
        {"extsubsop(f(a), 1 = b);", "f(b)"},
        {"extsubsop(e, 0 = 1);", "Error: Illegal operand [extsubsop]"},
        {"extsubsop(e, 1);", "Error: Illegal operand [extsubsop]"},
        {"extsubsop(e, -1 = 2);", "Error: Illegal operand [extsubsop]"},
        {"extsubsop();", "Error: Wrong number of arguments [extsubsop]"},
        // The domain's subsop method answers, also inside a path.
        {"D::subsop := (x, eq) -> \"asked\":", ""},
        {"subsop(e, 1 = z), subsop(f(e), [1, 1] = z);", "\"asked\", f(\"asked\")"},
        // extsubsop bypasses the method.
        {"[extop(extsubsop(e, 1 = z))];", "[z, b]"},
    });
}

}  // namespace
