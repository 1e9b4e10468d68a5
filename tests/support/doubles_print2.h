// The doubles of the statement and container printers' tests
// (doubles_print2.cpp): real domains with slots, procedures and the
// printed texts.
#ifndef KALIX_TESTS_SUPPORT_DOUBLES_PRINT2_H
#define KALIX_TESTS_SUPPORT_DOUBLES_PRINT2_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "store/mmm_memory.h"

namespace kxprint2 {

// Slots of real domains (DOM_DOMAIN cells), by cell: name -> value.
extern std::map<MMMTheader*, std::map<std::string, MMMTheader*>> gDomainSlots;

void setUp();
void tearDown();

MMMTheader* expr(const char* name, std::vector<MMMTheader*> args);
MMMTheader* nil();
MMMTheader* procedure(int16_t flags, std::map<size_t, MMMTheader*> sons);

std::string linearAt(MMMTheader* x, long context);
std::string prettyRows(MMMTheader* x, long context);
std::string result(MMMTheader* x, bool left);

}  // namespace kxprint2

#endif
