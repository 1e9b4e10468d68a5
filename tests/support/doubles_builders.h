// Builders of lists and sets over the real store, shared by the families of
// doubles: each returns a new reference and takes its elements over.
#ifndef KALIX_TESTS_SUPPORT_DOUBLES_BUILDERS_H
#define KALIX_TESTS_SUPPORT_DOUBLES_BUILDERS_H

#include <initializer_list>
#include <vector>

#include "store/mmm_memory.h"

namespace kxtest {

// [elements...]
MMMTheader* list(const std::vector<MMMTheader*>& elements);
MMMTheader* list(std::initializer_list<MMMTheader*> elements);
// {elements...}
MMMTheader* set(const std::vector<MMMTheader*>& elements);
MMMTheader* set(std::initializer_list<MMMTheader*> elements);

}  // namespace kxtest

#endif
