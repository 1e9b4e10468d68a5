// Left-hand sides that name no container: refused before anything is
// stored.
#include <gtest/gtest.h>

#include "kalix_session.h"

namespace {

TEST(LangAssignTargets, ASequenceIsNoTarget) {
    kxlang::expectAll({
        {"(u, v) := (5, 6);", "Error: Invalid left-hand side [_assign]"},
        // Nothing was stored: not u and v, nor a remembered value of _exprseq.
        {"u, v, _exprseq(u, v);", "u, v, u, v"},
        {"delete (u, v);", "Error: Illegal argument [delete]"},
        {"[(v, w), u] := [1, 2];", "Error: Invalid left-hand side [_assign]"},
        {"u, v, w;", "u, v, w"},
        {"[u, v] := [5, 6]: s := (1, 2): s[1] := u: s, v;", "5, 2, 6"},
    });
}

}  // namespace
