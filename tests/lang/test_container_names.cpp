// A table or array remembers the name under which it was last read, and an
// unassigned entry reads as that name indexed. A copy made by a write
// through a second name, by table(T, ...), subsop or assignElements must
// not answer under the original's name: the index call would then reach
// the other container's entry.
#include <gtest/gtest.h>

#include "kalix_session.h"

namespace {

TEST(LangContainerNames, CopiesDoNotAnswerUnderTheOriginalsName) {
    kxlang::expectAll({
        // U is a copy after the write; reading U names the copy, not T
        {"T := table(): U := T: U[2] := 99: L := [T]: U: x := L[1][2]: x;", "T[2]"},
        {"A := array(1..2): B := A: B[2] := 99: M := [A]: B: y := M[1][2]: y;", "A[2]"},
        // and the other way round: naming T leaves the copy's name alone
        {"T := table(): U := T: U[2] := 99: L := [U]: T: x := L[1][3]: x;", "U[3]"},
        // the original, still in L, no longer belongs to the name T
        {"T := table(1 = 1): T: L := [T]: T[2] := 99: x := L[1][2]: bool(x = 99);", "FALSE"},
        {"A := array(1..2): A: L := [A]: A[2] := 99: x := L[1][2]: bool(x = 99);", "FALSE"},
        // a copy written through a container path
        {"T := table(): T: L := [T]: L[1][2] := 5: T[3] := 7: x := L[1][3]: bool(x = 7);",
         "FALSE"},
        // copies that no name has read yet
        {"T := table(): T: L := [table(T, 1 = 5)]: T[2] := 99: x := L[1][2]: bool(x = 99);", "FALSE"},
        {"T := table(1 = 1): T: L := [subsop(T, 1 = (1 = 2))]: T[2] := 99: x := L[1][2]: bool(x = 99);",
         "FALSE"},
        {"A := array(1..3): A: L := [subsop(A, 1 = 5)]: A[2] := 99: x := L[1][2]: bool(x = 99);", "FALSE"},
        {"A := array(1..3): A: L := [subsop(A, [1] = 5)]: A[2] := 99: x := L[1][2]: bool(x = 99);",
         "FALSE"},
        {"A := array(1..4): A: L := [subsop(A, 0 = (2, 1..2, 1..2))]: A[2] := 99: "
         "x := L[1][1, 2]: bool(x = 99);",
         "FALSE"},
        {"A := array(1..3): A: L := [assignElements(A, [1] = 5)]: A[2] := 99: "
         "x := L[1][2]: bool(x = 99);",
         "FALSE"},
        // copies made elsewhere share the holder until a name is set
        {"A := array(1..3, [1, NIL, 3]): A: L := [map(A, x -> x)]: x := L[1][2]: A[2] := 99: "
         "bool(x = 99);",
         "FALSE"},
        {"T := table(1 = 1): T: L := [subs(T, 1 = 2)]: x := L[1][2]: T[2] := 99: bool(x = 99);",
         "FALSE"},
        {"A := array(1..3): A: L := [map(A, id)]: A: x := L[1][2]: A[2] := 99: bool(x = 99);",
         "FALSE"},
        // the original keeps answering under its own name
        {"T := table(): T: L := [T]: U := subsop(table(T, 1 = 1), 1 = (1 = 2)): L[1][4];", "T[4]"},
    });
}

}  // namespace
