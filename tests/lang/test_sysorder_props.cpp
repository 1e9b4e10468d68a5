// The system order seen through sysorder and sort: seeded random values of
// many kinds (numbers, identifiers, strings, booleans, lists, sets, tables
// and calls nested in each other, many with equal signatures) are checked
// for antisymmetry, agreement with equality and transitivity. Failures
// collect the inputs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kalix_session.h"

namespace {

TEST(LangSysorderProps, SetsAndTablesOfEqualSignature) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        // a + d and b + c have equal signatures: the elements decide.
        {"sysorder({a, d}, {b, c}), sysorder({b, c}, {a, d});", "TRUE, FALSE"},
        {"sort([{a, d}, {b, c}]) = sort([{b, c}, {a, d}]);", "[{a, d}, {b, c}] = [{a, d}, {b, c}]"},
        // Same keys, filled in the other order.
        {"T1 := table(a = 1, b = 2): T2 := table(b = 1, a = 2):", ""},
        {"sysorder(T1, T2), sysorder(T2, T1);", "TRUE, FALSE"},
        {"T3 := table(b = 2, a = 1): sysorder(T1, T3), sysorder(T3, T1);", "TRUE, TRUE"},
    });
}

TEST(LangSysorderProps, OrderOfRandomValues) {
    kxlang::expectNoneBad(
        {
            {"PRETTYPRINT := FALSE: bad := []: s := 13:", ""},
            kxlang::kRandomDefinition,
            {"atom := proc() local k; begin k := rnd(14); case k "
             "of 0 do return(rnd(4)) of 8 do return(rnd(9) - 4) of 1 do return((rnd(9) - 4)/(1 + rnd(3))) "
             "of 2 do return(float(rnd(9) - 4)/(1 + rnd(3))) "
             "of 3 do return(2^(30 + rnd(40)) - rnd(3)) of 4 do return(-(2^(30 + rnd(40)))) "
             "of 5 do return([\"a\", \"b\", \"ab\", \"\"][1 + rnd(4)]) "
             "of 6 do return([TRUE, FALSE, UNKNOWN][1 + rnd(3)]) "
             "of 7 do return(rnd(3) + I*(rnd(3) - 1)) "
             "otherwise return([a, b, c, d][1 + rnd(4)]) end_case end_proc:",
             ""},
            {"gen := proc(d) local k, A, B; begin k := rnd(if d = 0 then 1 else 8 end_if); "
             "if k = 0 then return(atom()) end_if; A := gen(d - 1); B := gen(d - 1); case k "
             "of 1 do return([A, B]) of 2 do return({A, B}) of 3 do return(hold(f)(A, B)) "
             "of 4 do return(table(A = B)) of 5 do return(table(A = B, B = A)) "
             "of 6 do return({A}) otherwise return(atom()) end_case end_proc:",
             ""},
            {"L := [gen(1 + rnd(3)) $ i = 1..90]:", ""},
        },
        {"for i from 1 to nops(L) do for j from 1 to nops(L) do "
         "u := sysorder(L[i], L[j]); v := sysorder(L[j], L[i]); "
         "if not (u or v) or (u and v and bool(L[i] <> L[j])) then "
         "bad := bad . [[L[i], L[j]]] end_if; "
         "for k from 1 to 8 do w := L[1 + rnd(nops(L))]; "
         "if u and sysorder(L[j], w) and not sysorder(L[i], w) then "
         "bad := bad . [[L[i], L[j], w]] end_if end_for end_for end_for:"});
}

}  // namespace
