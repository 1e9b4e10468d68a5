// Seeded random conjunctions and disjunctions of literals (identifiers,
// their negations, relations, TRUE, FALSE, UNKNOWN), more and fewer than
// the 25 operands where sorting changes method: the simplified call does
// not depend on the operands' order or grouping, and with truth values
// put in, its truth value is that of the three-valued table.
#include <gtest/gtest.h>

#include "kalix_session.h"

namespace {

TEST(LangLogicProps, AndOrAgainstOrderGroupingAndTruthTable) {
    kxlang::expectNoneBad(
        {
            {"PRETTYPRINT := FALSE: s := 77: bad := []: V := [TRUE, FALSE, UNKNOWN]:", ""},
            kxlang::kRandomDefinition,
            {"lit := proc() local k; begin k := rnd(15); if k < 5 then return(v.k) end_if; "
             "if k < 10 then return(not v.(k - 5)) end_if; "
             "[UNKNOWN, w < 1, TRUE, FALSE, x = y][k - 9] end_proc:",
             ""},
            {"shuffle := proc(L) local i, j, t; begin for i from nops(L) downto 2 do "
             "j := 1 + rnd(i); t := L[i]; L[i] := L[j]; L[j] := t end_for; L end_proc:",
             ""},
            // The table: FALSE decides and, TRUE decides or, else UNKNOWN
            // when one operand is UNKNOWN.
            {"kl := proc(L, isand) local r, e, b; begin r := if isand then TRUE else FALSE end_if; "
             "for e in L do b := bool(e); if b = (if isand then FALSE else TRUE end_if) then "
             "return(b) end_if; if b = UNKNOWN then r := UNKNOWN end_if end_for; r end_proc:",
             ""},
            // x and not x simplify to FALSE (or: TRUE) whatever x is.
            {"both := L -> bool(nops({op(L)} intersect map({op(L)}, u -> not u)) > 0):", ""},
        },
        {
            "for t from 1 to 300 do n := 1 + rnd(60); L := [lit() $ k = 1..n]; "
            "A := _and(op(L)); O := _or(op(L)); k := rnd(n + 1); "
            "if A <> _and(op(shuffle(L))) or A <> _and(_and(op(L, 1..k)), _and(op(L, k+1..n))) "
            "then bad := bad . [[\"and\", L]] end_if; "
            "if O <> _or(op(shuffle(L))) or O <> _or(_or(op(L, 1..k)), _or(op(L, k+1..n))) "
            "then bad := bad . [[\"or\", L]] end_if end_for:",
            "for t from 1 to 400 do L := [lit() $ k = 1..1 + rnd(8)]; "
            "sb := [v.k = V[1 + rnd(3)] $ k = 0..4, w = rnd(3), x = rnd(2), y = rnd(2)]; "
            "L2 := subs(L, sb); if both(L) then next end_if; "
            "if bool(subs(_and(op(L)), sb)) <> kl(L2, TRUE) then bad := bad . [[\"and3\", L, sb]] "
            "end_if; if bool(subs(_or(op(L)), sb)) <> kl(L2, FALSE) then "
            "bad := bad . [[\"or3\", L, sb]] end_if end_for:",
        });
}

}  // namespace
