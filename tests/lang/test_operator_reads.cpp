// The operator identifier of a call is read through its look-up cache when
// it stands for a function environment. These cases change what an operator
// stands for between calls, or read it under limits: every call must use what
// the identifier stands for at that moment.
#include <gtest/gtest.h>

#include "kalix_session.h"

namespace {

TEST(LangOperatorReads, RedefinedBetweenCalls) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE: a := 1: b := 2: unprotect(_plus): old := _plus:", ""},
        // redefined by a procedure in the middle of a loop
        {"f := proc() begin _plus := proc() begin \"P\" end_proc end_proc:", ""},
        {"s := 0: for i from 1 to 4 do s := s + i; if i = 2 then f() end_if end_for: s; a + b;",
         "\"P\"\n\"P\""},
        {"_plus := old: a + b;", "3"},
        // redefined and restored inside a procedure
        {"g := proc(u, v) local w; begin _plus := _mult; w := u + v; _plus := old; w end_proc:"
         " g(3, 4); a + b;",
         "12\n3"},
        // another operator in a loop body, deleted, then restored
        {"_plus := _mult: a + b + 3; _plus := old: a + b + 3;", "6\n6"},
        {"delete _plus: a + b; _plus := old: a + b;", "_plus(1, 2)\n3"},
        {"for j from 1 to 3 do if j = 2 then unprotect(_mult): om := _mult:"
         " _mult := (() -> \"M\") end_if; print(a*b) end_for: _mult := om: a*b;",
         "2\n\"M\"\n\"M\"\n2"},
        // held and evaluated operators
        {"hold(_plus)(a, b); hold(_plus); _plus(a, b); eval(hold(_plus)(a, b));",
         "1 + 2\n_plus\n3\n3"},
        {"protect(_plus, ProtectLevelError): protect(_mult, ProtectLevelError): a + b;", "3"},
    });
}

TEST(LangOperatorReads, UnderLevelLimits) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE: a := 1: b := 2:", ""},
        {"LEVEL := 1: a + b; x + a; LEVEL := 100:", "3\nx + 1"},
        {"MAXLEVEL := 2: a + b; MAXLEVEL := 100:", "3"},
        {"MAXLEVEL := 1: a + b;", "Error: Recursive definition [See ?MAXLEVEL]"},
        {"MAXLEVEL := 100: a + b;", "3"},
        {"q := proc() begin a + b end_proc: LEVEL := 1: q(); LEVEL := 100:", "3"},
    });
}

}  // namespace
