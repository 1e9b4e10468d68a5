// A compact text of values shared by the families of doubles: identifiers
// by name, "strings", NIL NULL FAIL TRUE FALSE UNKNOWN, calls op(a, b) and
// lists [a, b]. Each family says how it writes numbers and the categories
// the walk leaves to it.
#ifndef KALIX_TESTS_SUPPORT_DOUBLES_TEXT_H
#define KALIX_TESTS_SUPPORT_DOUBLES_TEXT_H

#include <string>

#include "store/mmm_memory.h"

namespace kxtest {

struct TextStyle {
    // The text of no cell.
    const char* null;
    // The text of a number (MCA_is_number); null: numbers are other cells.
    std::string (*number)(MMMTheader*);
    // The text of a category the walk does not write, "" for none.
    std::string (*other)(MMMTheader*);
    // What stands before the category number of the rest: "<cat " or "<".
    const char* unknown;
};

std::string text(MMMTheader* x, const TextStyle& style);

// The elements of a set {a, b} or the entries of a table table(k=v, ..),
// in entry order, each written by show.
std::string entries(MMMTheader* x, std::string (*show)(MMMTheader*));

}  // namespace kxtest

#endif
