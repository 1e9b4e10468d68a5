// The environment variables after a procedure, an error or a traperror has
// put the kernel's settings back: the values the frames keep must agree
// with them, so that the next change of frame does not bring back a value
// that was undone.
#include <gtest/gtest.h>

#include "kalix_session.h"

namespace {

// LEVEL set inside a procedure holds for that activation only; the frames
// keep the top-level LEVEL.
TEST(LangEnvRestore, LevelOfAnActivationStaysInIt) {
    kxlang::expectAll({
        {"f := proc() begin LEVEL := 2; LEVEL end_proc: f(), LEVEL;", "2, 100"},
        {"_frame(A): LEVEL;", "100"},
        {"x := y: y := z: z := 1: x;", "1"},
        {"_frame(_rootFrame()): LEVEL;", "100"},
        {"g := proc() save LEVEL; begin LEVEL := 3; delete LEVEL; LEVEL end_proc: g(), LEVEL;",
         "100, 100"},
        {"h := proc() begin LEVEL := 4; error(\"e\") end_proc: traperror(h()), LEVEL;",
         "1028, 100"},
        {"_frame(A): _frame(_rootFrame()): LEVEL;", "100"},
        // A top-level LEVEL is kept by the frame and still inherited.
        {"LEVEL := 50: _frame(A): LEVEL;", "50"},
        {"f(), LEVEL;", "2, 50"},
        {"_frame(_rootFrame()): LEVEL;", "50"},
    });
}

}  // namespace
