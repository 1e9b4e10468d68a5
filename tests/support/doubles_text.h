// A compact text of values shared by the families of doubles: identifiers
// by name, "strings", NIL NULL FAIL TRUE FALSE UNKNOWN, calls op(a, b),
// lists [a, b], and on request sets {a, b} and tables table(k=v, ..) in
// entry order. Each family says how it writes numbers and the categories
// the walk leaves to it.
#ifndef KALIX_TESTS_SUPPORT_DOUBLES_TEXT_H
#define KALIX_TESTS_SUPPORT_DOUBLES_TEXT_H

#include <string>

#include "store/mmm_memory.h"

namespace kxtest {

struct TextStyle {
    // Which collections the walk writes by their entries.
    enum Entries { kNone, kSets, kSetsAndTables };
    // The text of no cell.
    const char* null;
    // The text of a number (MCA_is_number); null: numbers are other cells.
    std::string (*number)(MMMTheader*);
    // The text of a category the walk does not write, "" for none.
    std::string (*other)(MMMTheader*);
    // What stands before the category number of the rest: "<cat " or "<".
    const char* unknown;
    Entries entries = kNone;
};

std::string text(MMMTheader* x, const TextStyle& style);

// An integer or a rational p/q (each part within a machine word).
std::string exact(MMMTheader* x);

// The arguments of a call (sons 1 ...), each written by show, joined by
// commas without blanks.
std::string arguments(MMMTheader* call, std::string (*show)(MMMTheader*));

}  // namespace kxtest

#endif
