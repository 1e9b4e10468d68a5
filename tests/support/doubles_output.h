// The doubles of the output module's tests (doubles_output.cpp): a small
// store with a recording client, an evaluator of registered functions,
// domains with print slots, the protocol file and stand-in printers.
#ifndef KALIX_TESTS_SUPPORT_DOUBLES_OUTPUT_H
#define KALIX_TESTS_SUPPORT_DOUBLES_OUTPUT_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "out/mio_dispatch.h"
#include "store/mmm_memory.h"
#include "doubles_builders.h"

namespace kxout {

void setUp();
void tearDown();

// The shared builders: num, numValue, ident, str, expr, list, set ...
using namespace kxtest;
MMMTheader* call(const char* name, std::vector<MMMTheader*> args);
MMMTheader* rat(int32_t p, int32_t q);
MMMTheader* proc(const char* name, int16_t flags);
MMMTheader* held(MMMTheader* call);
MMMTheader* funcEnv(MIOT_op_out fn, int32_t priority, int32_t code);
MMMTheader* printPlusEntry(MMMTheader** e, MMMTheader* f, long c, MMMTheader* s);
MMMTheader* printCallEntry(MMMTheader** e, MMMTheader* f, long c, MMMTheader* s);
// Boxes placed left to right on their baselines, under the priority word
// (each consumed).
MMMTheader* join(const std::vector<MMMTheader*>& boxes, long priority = 0);
// Gives the identifier name a value in the current frame (value taken over).
void setValue(const char* name, MMMTheader* value);
// Everything text output produced since the last take (the sink), then cleared.
std::string take();
std::string linear(MMMTheader* value);
// Prints text in the linear form, or captures it into an atom box
// (unbreakable unless told otherwise).
MMMTheader* atom(const std::string& text, bool unbreakable = true);

// What the output module installs at start-up, before the doubles.
extern MIOT_printers gRealPrinters;
extern void (*gRealNewline)();
extern void (*gRealIndent)(long);

// Error and warning messages printed since the set-up.
extern std::vector<std::string> gMessages;
// What reached the outside.
extern std::vector<std::string> gSent;
extern std::vector<std::string> gData;
extern std::vector<std::string> gFormatChanged;
extern std::vector<std::string> gSelect;
extern std::vector<bool> gPrettyChanged;
extern std::string gProtocol;
extern bool gProtocolOn;
extern bool gHasClient;
// Evaluator state behind the services.
extern MMMTheader* gPrefOutput;
extern MMMTheader* gPrefAlias;
extern MMMTheader* gPrefPost;
extern std::map<std::string, std::function<MMMTheader*(MMMTheader*)>> gFunctions;
extern std::map<int, std::map<std::string, MMMTheader*>> gSlots;
extern long gLastContext;
extern bool gLastHadFunction;

}  // namespace kxout

#endif
