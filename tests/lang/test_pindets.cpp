// pindets names the indeterminates of its argument: a value without any
// (a number, a constant expression) has none, whatever placeholder the
// conversion reads it in; a polynomial keeps those it was made with.
#include <gtest/gtest.h>

#include "kalix_session.h"

namespace {

TEST(Pindets, ValuesWithoutIndeterminatesHaveNone) {
    kxlang::expectAll({
        {"pindets(1), pindets(0), pindets(-7/2), pindets(2.5), pindets(0.0);",
         "[], [], [], [], []"},
        {"pindets(2 + 3*I), pindets(sin(1)), pindets(2^100);", "[], [], []"},
        {"pindets(1, Main), pindets(0, Main), pindets(1.5, Main);", "NIL, NIL, NIL"},
        {"pindets((x + 1) - x), pindets(x*y - y*x);", "[], []"},
        // Constant and zero polynomials, and an explicit list, keep theirs.
        {"pindets(poly(1, [x])), pindets(poly(0, [x, y])), pindets(poly(0, [x, y]), Main);",
         "[x], [x, y], x"},
        {"pindets(poly(3, [x], IntMod(5))), pindets(5, [y]), pindets(5, [y], Main);",
         "[x], [y], y"},
        // An indeterminate the user names # is one.
        {"pindets(`#` + 1), pindets(`#`, Main);", "[`#`], `#`"},
        {"pindets(1, 2);", "Error: Wrong number of arguments [pindets]"},
        {"pindets(1, Main, Main);", "Error: Wrong number of arguments [pindets]"},
    });
}

// For random sums of monomials in x, y, z, often constant, pindets lists
// exactly the indeterminates that occur, in the order x, y, z, and Main
// gives the first of them (NIL when there is none).
TEST(Pindets, ListsExactlyTheIndeterminatesThatOccur) {
    kxlang::expectNoneBad(
        {
            kxlang::kRandomDefinition,
            {"rp := proc(n, d) local j; begin _plus((rnd(5) - 2)*x^rnd(d + 1)*y^rnd(d + 1)*z^rnd(d "
             "+ 1) "
             "$ j = 1..n) end_proc:",
             ""},
            {"bad := []:", ""},
        },
        526,
        {
            "for i from 1 to 200 do e := rp(1 + rnd(4), rnd(3)) + rnd(3)/(1 + rnd(3)); L := []: "
            "for v in [x, y, z] do if has(e, v) then L := append(L, v) end_if end_for; "
            "M := if L = [] then NIL else L[1] end_if; "
            "if pindets(e) <> L or pindets(e, Main) <> M then bad := append(bad, e) end_if "
            "end_for:",
        });
}

}  // namespace
