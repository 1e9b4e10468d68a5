// The doubles of the printers' tests (doubles_print.cpp): a small store
// with numbers, names, calls and intervals, an evaluator of registered
// functions, domain slots, and the printed results.
#ifndef KALIX_TESTS_SUPPORT_DOUBLES_PRINT_H
#define KALIX_TESTS_SUPPORT_DOUBLES_PRINT_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "out/mio_dispatch.h"
#include "store/mmm_memory.h"

namespace kxprint {

// Messages of kernel errors raised since the set-up.
extern std::vector<std::string> gMessages;
// Language functions by name: each gets the operand of f(hold(x)).
extern std::map<std::string, std::function<MMMTheader*(MMMTheader*)>> gFunctions;
// Slots of the domain of every domain element.
extern std::map<std::string, MMMTheader*> gSlots;
// Calls of language functions, by name.
extern std::map<std::string, int> gCalls;

void setUp();
void tearDown();

MMMTheader* num(const char* text);
MMMTheader* rat(long p, long q);
MMMTheader* cplx(const char* re, const char* im);
MMMTheader* id(const char* name);
MMMTheader* str(const std::string& text);
MMMTheader* call(const char* name, std::vector<MMMTheader*> args);
MMMTheader* callOf(MMMTheader* op, std::vector<MMMTheader*> args);
MMMTheader* interval(const std::vector<std::vector<const char*>>& boxes);
MMMTheader* funcEnv(MIOT_op_out fn, int32_t code, int32_t priority, const char* symbol,
                    const char* name);
void setValue(const char* name, MMMTheader* value);
void defineOp(const char* name, MIOT_op_out fn, int32_t code, int32_t priority,
              const char* symbol);

std::string take();
std::string result(MMMTheader* x, bool pretty, long width);
std::string linear(MMMTheader* x);
std::string atContext(MMMTheader* x, long context);
std::vector<std::string> rows(MMMTheader* x, long context);
long priority(MMMTheader* x, long context);

}  // namespace kxprint

#endif
