// A union of several sets in one call gives the same set, with its
// elements in the same order, as the same sets joined two at a time.
#include <gtest/gtest.h>

#include "kalix_session.h"

namespace {

TEST(LangUnionMany, OneCallMatchesPairwiseUnions) {
    kxlang::expectNoneBad(
        {
            {"PRETTYPRINT := FALSE: s := 41: bad := []:", ""},
            kxlang::kRandomDefinition,
        },
        {
            "for t from 1 to 200 do k := 1 + rnd(8); m := 1 + rnd(60); "
            "L := [{rnd(m) $ j = 1..rnd(2 + rnd(40))} $ i = 1..k]; T := expr2text(L); "
            "U := _union(op(L)); "
            "V := L[1]; for i from 2 to k do V := V union L[i] end_for; "
            "if [op(U)] <> [op(V)] then bad := bad . [L] end_if; "
            "W := _union(op(L), x, {}); "
            "if W <> (if V = {} then x else _union(x, V) end_if) then bad := bad . [[w, L]] end_if; "
            "if expr2text(L) <> T then bad := bad . [[changed, T, L]] end_if end_for:",
        });
}

TEST(LangUnionMany, OperandsKeepTheirElements) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"A := {1, 2, 3}: B := {3, 4}: C := {5}:", ""},
        {"_union(A, B, C);", "{1, 2, 3, 4, 5}"},
        {"A, B, C;", "{1, 2, 3}, {3, 4}, {5}"},
        {"_union(A, A, A);", "{1, 2, 3}"},
        {"_union(C, B, A, {}), A;", "{3, 4, 5, 1, 2}, {1, 2, 3}"},
        {"nops(_union({i, i + 1} $ i = 1..20000));", "20001"},
    });
}

}  // namespace
