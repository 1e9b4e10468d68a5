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

// Settings changed by a computation that then failed are put back by
// traperror and by the top level; a change of frame afterwards applies the
// settings in force, not the undone ones.
TEST(LangEnvRestore, UndoneSettingsStayUndoneAcrossFrames) {
    kxlang::expectAll({
        {"f := proc() begin DIGITS := 20; error(\"x\") end_proc: traperror(f()), DIGITS;",
         "1028, 10"},
        {"_frame(A): DIGITS;", "10"},
        {"_frame(_rootFrame()): DIGITS, float(1/3);", "10, 0.3333333333"},
        {"DIGITS := 30: error(\"y\");", "Error: y"},
        {"_frame(A): _frame(_rootFrame()): DIGITS;", "10"},
        {"g := proc() begin MAXDEPTH := 50; HISTORY := 3; TEXTWIDTH := 40; ORDER := 2; "
         "MAXEFFORT := 7; MAXLEVEL := 60; PRETTYPRINT := TRUE; READPATH := \"r\"; "
         "WRITEPATH := \"w\"; error(\"e\") end_proc: traperror(g());",
         "1028"},
        {"_frame(A): _frame(_rootFrame()): [MAXDEPTH, HISTORY, TEXTWIDTH, ORDER, MAXEFFORT, "
         "MAXLEVEL, PRETTYPRINT, READPATH, WRITEPATH];",
         "[500, 20, 1000, 6, 1000000.0, 100, FALSE, READPATH, WRITEPATH]"},
        {"traperror((LEVEL := 3; error(\"z\"))), LEVEL;", "1028, 100"},
        {"_frame(A): LEVEL;", "100"},
        // A frame's own value set before the failure stays.
        {"DIGITS := 15: _frame(_rootFrame()): h := proc() begin _frame(A); DIGITS := 17; "
         "error(\"q\") end_proc: traperror(h()), DIGITS;",
         "1028, 10"},
        {"_frame(A): DIGITS;", "17"},
        {"_frame(_rootFrame()): DIGITS;", "10"},
        // A passing LEVEL (inside level()) is not what the frames keep.
        {"level(traperror((LEVEL := 5; error(\"e\"))), 50), LEVEL;", "1028, 100"},
        {"_frame(A): LEVEL;", "100"},
        {"_frame(_rootFrame()): LEVEL;", "100"},
    });
}

// save names its identifiers as written, whatever their values are.
TEST(LangEnvRestore, SaveTakesIdentifiersAsWritten) {
    kxlang::expectAll({
        {"x := 7: g := proc() begin save x; x := 3; x end_proc: g(), x;", "3, 7"},
        {"y := z: h := proc() begin save y, x; y := 1; x := 2 end_proc: h(): y, x, z;", "z, 7, z"},
        {"k := proc() begin save 3 end_proc: k();",
         "Error: Illegal argument [save];\nduring evaluation of 'k'"},
        {"save x;", "Error: Function call not allowed on interactive level [save]"},
    });
}

// An identifier saved twice in one activation gets the value it had before
// the first save back.
TEST(LangEnvRestore, IdentifierSavedTwiceGetsItsFirstValueBack) {
    kxlang::expectAll({
        {"x := 0: f := proc() begin save x; x := 1; save x; x := 2 end_proc: f(): x;",
         "0"},
        {"g := proc() save x; begin x := 1; save x; x := 2 end_proc: g(): x;", "0"},
        {"h := proc() save x; begin x := 1; save x; error(\"e\") end_proc:"
         " traperror(h()), x;",
         "1028, 0"},
        {"delete x: m := proc() begin save x; x := 1; save x end_proc: m(): x;", "x"},
        {"k := proc() save DIGITS; begin DIGITS := 20; save DIGITS; DIGITS := 30 end_proc:"
         " k(): DIGITS;",
         "10"},
    });
}

}  // namespace
