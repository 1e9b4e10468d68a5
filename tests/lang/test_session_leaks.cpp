// A session goes on after what fails inside it: input hooks that raise an
// error, and files opened under a traperror that catches one.
#include <gtest/gtest.h>

#include <string>

#include "kalix_session.h"

namespace {

// An input hook that fails reports its error once and is dropped: the next
// input runs, also the one that would reset the hook. (Pretty output: the
// linear one swallows errors of the hooks it calls.)
TEST(LangSessionLeaks, AFailingInputHookIsDroppedAndTheNextInputRuns) {
    for (const char* hook : {"FilterInput", "PostInput"}) {
        SCOPED_TRACE(hook);
        const std::string name = hook;
        kxlang::expectAll({
            {"PRETTYPRINT := TRUE:", ""},
            {"f := proc(x) begin error(\"bad\") end_proc:", ""},
            {"_pref(" + name + " = f):", ""},
            {"1 + 1;", "Error: bad [f]"},
            {"2 + 2;", "4"},
            {"_pref(" + name + ");", "NIL"},
        });
    }
    // A hook that works stays.
    kxlang::expectAll({
        {"h := proc(x) begin hold(7) end_proc:", ""},
        {"_pref(FilterInput = h):", ""},
        {"1 + 1;", "7"},
        {"2 + 2;", "7"},
    });
}

// The files that an expression under traperror opened before its error are
// closed, and their handle numbers are free again; files opened before the
// traperror and files of an expression without error stay open.
TEST(LangSessionLeaks, TraperrorClosesTheFilesOpenedBeforeTheError) {
    kxlang::TempDir dir;
    const std::string outer = dir.file("outer.txt");
    const std::string inner = dir.file("inner.txt");
    const std::string kept = dir.file("kept.txt");
    kxlang::expectAll({
        {"n := fopen(\"" + outer + "\", Write):", ""},
        {"traperror((m := fopen(\"" + inner + "\", Write); error(\"x\")));", "1028"},
        {"fprint(m, 1);", "Error: Illegal argument [fprint]"},
        {"fprint(n, 2);", ""},
        {"bool(fopen(\"" + kept + "\", Write) = m);", "TRUE"},
        {"traperror((k := fopen(\"" + inner + "\", Write); 1));", "0"},
        {"fprint(k, 3): fclose(k): fclose(n): fclose(m);", ""},
    });
}

}  // namespace
