// The small kernel of the store's and identifiers' tests (doubles_ident.cpp
// and its companions): set-up and tear-down, builders of numbers, names,
// lists, sets, calls and frames, values in frames and the printed messages.
#ifndef KALIX_TESTS_SUPPORT_DOUBLES_IDENT_H
#define KALIX_TESTS_SUPPORT_DOUBLES_IDENT_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "store/mmm_memory.h"
#include "doubles_builders.h"

namespace kxident {

void setUp();
void tearDown();

// The shared builders: num, numValue, ident, str, expr, list, set ...
using namespace kxtest;
MMMTheader* seq(std::initializer_list<MMMTheader*> operands);
MMMTheader* call(const char* name, std::initializer_list<MMMTheader*> args);
MMMTheader* eq(MMMTheader* l, MMMTheader* r);
MMMTheader* range(int32_t a, int32_t b);
// A procedure with the flags: the code cell (copied) as son 0, the body
// text as son 5, NIL elsewhere.
MMMTheader* procedure(MMMTheader* code, int16_t flags, const char* body);

MMMTheader* frame(MMMTheader* parent, const char* name);
void assign(MMMTheader* id, MMMTheader* value, MMMTheader* fr);
MMMTheader* valueIn(MMMTheader* id, MMMTheader* fr);
bool hasRecordFor(MMMTheader* id, MMMTheader* fr);

// The bytes written in text as hex pairs ("0a 1b", spaces skipped).
std::vector<unsigned char> hexBytes(const std::string& text);

extern std::vector<std::string> gMessages;
extern MMMTheader* gEnvDefault;

}  // namespace kxident

#endif
