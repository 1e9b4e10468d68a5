// The typesetting slots of the system library in a terminal session: read
// when a slot of MathContent is first looked up, once, and an error when
// the library path has no file with them.
#include <gtest/gtest.h>

#include "kalix_session.h"

namespace {

TEST(LangTypesetLibrary, ReadAtTheFirstSlotLookUp) {
    kxlang::expectAll({
        {"TEXTWIDTH := 200:", ""},
        // the domains are there from the start; the slots come with the file
        {"domtype(MathContent), domtype(Content);", "DOM_DOMAIN, DOM_DOMAIN"},
        {"domtype(MathContent(hold(a + b^2)));", "MathContent"},
        {"MathContent::make_slot, MathContent::foo;", "FAIL, FAIL"},
        {"MathContent::greek[alpha];", "`&alpha;`"},
        {"bool(MathContent::create = MathContent::new);", "TRUE"},
    });
}

TEST(LangTypesetLibrary, ALibraryPathWithoutItIsAnError) {
    kxlang::expectAll({
        {"TEXTWIDTH := 200:", ""},
        {"LIBPATH := \"/nonexistent/\":", ""},
        {"MathContent(hold(a));",
         "Error: the typesetting library \"mathcontent.kx\" is in no folder of LIBPATH "
         "[MathContent::make_slot]"},
    });
}

}  // namespace
