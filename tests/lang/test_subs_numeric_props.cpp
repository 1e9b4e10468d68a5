// Numbers for every indeterminate of a sum of monomials are evaluated like
// a polynomial; these tests hold that path to the term-by-term one
// (substituting unsimplified, then evaluating): the same exact value, floats
// within rounding of each other, intervals that enclose the exact value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kalix_session.h"

namespace {

TEST(LangSubsNumeric, ResultsAndTheirKinds) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"g := expand((x + y + z + 1)^20): nops(g);", "1771"},
        {"bool(subs(g, x = 1/3, y = 1/5, z = 1/7) = "
         "eval(subs(g, x = 1/3, y = 1/5, z = 1/7, Unsimplified)));",
         "TRUE"},
        {"subs(g, x = -1, y = 1, z = 0);", "1"},
        {"subs(g, x = 1/3, y = 1/5, z = 1/7) - 813304839019582733058949905201138527031525376/"
         "26532977051444201339454307651519775390625;",
         "0"},
        // An exact zero removes the float of its term, as term by term.
        {"subs(x*y + 1, x = 0, y = 0.5), domtype(subs(x*y + 1, x = 0, y = 0.5));", "1, DOM_INT"},
        {"subs(x*y + 1, x = 2, y = 0.5);", "2.0"},
        // The first equation of a name wins; names that do not occur, and
        // their values, do not matter.
        {"subs(x^2*y + x, x = 2, x = 3, y = 1/2);", "4"},
        {"subs(x^2*y + x, x = 2, y = 1/2, w = a);", "4"},
        {"subs(x^2*y + x, x = 2, y = 1/2, w = 0.5);", "4"},
        {"subs(x^2*y + 3*x, x = 2^70, y = -1/2^139);", "3541774862152233910270"},
        // Not every indeterminate, or a value that is no number: term by term.
        {"subs(x*y + 1, x = 2);", "2*y + 1"},
        {"subs(x*y + sin(x), x = 2, y = 1);", "2.909297427"},
        {"subs(x*y + 1, x = 2, y = I);", "1 + 2*I"},
        {"subs(x^2*y + x, x = 2.0, y = -1...1);", "-2.000000001 ... 6.000000001"},
        // The last sum read is remembered: again with other values or the
        // names in another order, after another sum, and for a new sum
        // that replaced it.
        {"h := expand((x + y + 1)^3): subs(h, x = 1, y = 2), subs(g, x = -1, y = 1, z = 0), "
         "subs(h, y = 2, x = 1), subs(h, x = 1/2, y = 0.5);",
         "64, 1, 64, 8.0"},
        {"h := expand((x + y + 2)^3): subs(h, x = 1, y = 2);", "125"},
        {"h := expand((x - y)^2): subs(h, x = 1, y = 2), subs(h, x = 1, y = 1);", "1, 0"},
    });
}

TEST(LangSubsNumericProps, AgreesWithTermByTerm) {
    kxlang::expectNoneBad(
        {
            {"PRETTYPRINT := FALSE: bad := []:", ""},
            kxlang::kRandomDefinition,
            {"mono := proc() local m, v; begin "
             "m := [1, -1, 2, -7, 2^31, -3^40, 1/2, -3/5, 7/2^33][1 + rnd(9)]; "
             "for v in [x, y, z] do if rnd(3) <> 0 then m := m*v^(1 + rnd(5)) end_if end_for; "
             "m end_proc:",
             ""},
            // The exact point q and the value of kind k at it: an integer
            // or rational, a float, or an interval around it.
            {"point := proc() begin if rnd(3) = 0 then rnd(11) - 5 "
             "else (rnd(41) - 20)/(1 + rnd(12)) end_if end_proc:",
             ""},
            {"value := proc(q, k) begin if k = 0 then q elif k = 1 then float(q) "
             "else (q - 1/1000)...(q + 1/1000) end_if end_proc:",
             ""},
            {"at := proc(S, a, b, c) begin eval(subs(S, x = a, y = b, z = c, Unsimplified)) "
             "end_proc:",
             ""},
        },
        7,
        {"for t from 1 to 300 do S := _plus(mono() $ i = 1..(2 + rnd(25))); "
         "if type(S) <> \"_plus\" then next end_if; "
         "q := [point(), point(), point()]; "
         "k := if rnd(3) = 0 then [0, 0, 0] else [rnd(3), rnd(3), rnd(3)] end_if; "
         "v := [value(q[i], k[i]) $ i = 1..3]; "
         "f := subs(S, x = v[1], y = v[2], z = v[3]); r := at(S, v[1], v[2], v[3]); "
         "ex := at(S, q[1], q[2], q[3]); "
         "m := 1 + _plus(abs(at(op(S, i), q[1], q[2], q[3])) $ i = 1..nops(S)); "
         "ok := bool(domtype(f) = domtype(r)); "
         // The same sum again: exact values, then the names in another order.
         "ok := ok and bool(subs(S, x = q[1], y = q[2], z = q[3]) = ex) "
         "and bool(subs(S, z = q[3], x = q[1], y = q[2]) = ex); "
         "if ok then case domtype(f) "
         "of DOM_INTERVAL do ok := bool(op(f, 1) <= ex and ex <= op(f, 2)); break "
         "of DOM_FLOAT do ok := bool(abs(f - r) <= m/10^9 and abs(f - ex) <= m/10^9); break "
         "otherwise ok := bool(f = r and f = ex) end_case end_if; "
         "if not ok then bad := bad . [[S, v, f, r]] end_if end_for:"});
}

}  // namespace
