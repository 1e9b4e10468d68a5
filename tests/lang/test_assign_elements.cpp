// assignElements in the real kalix: an entry is an equation [i] = v or a
// pair [[i], v]; any other argument is refused, however many operands it has.
#include <gtest/gtest.h>

#include "kalix_session.h"

namespace {

TEST(LangAssignElements, OnlyEquationsAndPairsAreEntries) {
    const char* illegal = "Error: Illegal argument [assignElements]";
    kxlang::expectAll({
        {"assignElements([1, 2], [2] = 7, [[1], 5]), assignElements(table(), [a] = 5);",
         "[5, 7], table(a=5)"},
        // a call, another relation or a list of three is no entry
        {"assignElements(table(), f([a], 5));", illegal},
        {"assignElements([1, 2], [7, [1], 5]);", illegal},
        {"assignElements([1, 2], hold([1] < 5));", illegal},
        {"assignElements([1, 2], hold([1] <> 5));", illegal},
        {"assignElements(array(1..2), hold(_plus([1], 5)));", illegal},
        {"assignElements([1, 2], x);", illegal},
        {"assignElements([1, 2], g([1]));", illegal},
        // the entry's index must still be a list
        {"assignElements([1, 2], [1, 5]);", "Error: Invalid index [assignElements]"},
        {"assignElements([1, 2], 1 = 5);", "Error: Invalid index [assignElements]"},
    });
}

}  // namespace
