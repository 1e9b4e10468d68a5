// Local variables in printed procedures show their names, also those of
// procedures that enclose the printed one and have already returned.
#include <gtest/gtest.h>

#include "kalix_session.h"

namespace {

// A closure printed alone names the locals of its outer procedure, from
// its own body and from procedures defined inside it.
TEST(LangPrintLocals, ClosureNamesOuterLocals) {
    kxlang::expectAll({
        {"p := proc(x) local y; option escape; begin y := x; "
         "proc(z) local w; option escape; begin w := z + y + x; (u -> u + w + y)(1); "
         "proc() begin x + w end_proc end_proc end_proc:",
         ""},
        {"q := p(3): q(1);", "proc()\nbegin\n  x + w\nend_proc"},
        {"expr2text(q);",
         "\"proc(z)\\n  name q;\\n  local w;\\n  option escape;\\nbegin\\n  w := z + y + x; \\n"
         "  (u -> u + w + y)(1); \\n  proc()\\n  begin\\n    x + w\\n  end_proc\\nend_proc\""},
    });
}

}  // namespace
