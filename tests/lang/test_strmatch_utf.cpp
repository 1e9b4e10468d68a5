// strmatch with a pattern that asks for UTF-8 itself: All moves on after
// an empty match by a whole character, never into one.
#include <gtest/gtest.h>

#include "kalix_session.h"

namespace {

TEST(LangStrmatchUtf, AllStepsOverWholeCharacters) {
    kxlang::expectAll({
        // positions stay byte positions
        {"strmatch(\"\303\251a\", \"(*UTF)a\", Index);", "[3, 3]"},
        {"bool(strmatch(\"\303\251a\", \"(*UTF)x*\", All, Index) = {[1, 0], [3, 2], [4, 3]});",
         "TRUE"},
        {"bool(strmatch(\"\342\202\254\303\251\", \"(*UTF)(?=\303\251)|$\", All, Index) ="
         " {[4, 3], [6, 5]});",
         "TRUE"},
        {"nops(strmatch(\"\360\237\230\200b\", \"(*UTF)\", All, Index));", "3"},
        {"strmatch(\"\303\251\", \"(*UTF)\", All, ReturnMatches);", "{\"\"}"},
        // without UTF-8 every byte is a place
        {"nops(strmatch(\"\303\251a\", \"x*\", All, Index));", "4"},
        // a text that is no UTF-8 is still an error of the library
        {"traperror(strmatch(\"\303\", \"(*UTF).\", All));", "2100"},
    });
}

}  // namespace
