// The kernel of the file tests (doubles_files.cpp), shared by their test files.
#ifndef KALIX_TESTS_FILES_FIXTURE_H
#define KALIX_TESTS_FILES_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "lang/mev_eval.h"
#include "store/mmm_memory.h"
#include "doubles_builders.h"
#include "doubles_fixture.h"

namespace kxfiles {

// Messages printed and their codes; arguments of mark(...) with the quiet
// flag, the debug mode and WarnChanges at each call; text output without a
// client; the identifier dumps write asked for ("dump 7", "dump 8").
extern std::vector<std::string> gMessages;
extern std::vector<int32_t> gCodes;
extern std::vector<std::string> gMarks;
extern std::vector<bool> gMarkQuiet;
extern std::vector<long> gMarkDebug;
extern std::vector<bool> gMarkWarn;
extern std::string gSink;
extern std::vector<std::string> gSaveLog;
// The temporary folder of the test.
extern std::string gDir;

void setUp();
void tearDown();

// A DOM_EXEC of a built-in function under a fresh code number.
MMMTheader* exec(const char* name, MEVT_builtin_fn fn);
std::string show(MMMTheader* x);
using kxtest::num;
using kxtest::str;
using kxtest::ident;
// name(args...) and [elements...], taking over the parts.
MMMTheader* call(const char* name, std::initializer_list<MMMTheader*> args);
using kxtest::list;
// Calls a built-in on a call of name with the arguments (taken over).
MMMTheader* invoke(MEVT_builtin_fn fn, const char* name, std::initializer_list<MMMTheader*> args);
std::string run(MEVT_builtin_fn fn, const char* name, std::initializer_list<MMMTheader*> args);
// The code of the kernel error the call raises, 0 when none.
int32_t errorOf(MEVT_builtin_fn fn, const char* name, std::initializer_list<MMMTheader*> args);
// Assigns value (taken over) to an identifier; its value shown.
void assign(const char* name, MMMTheader* value);
std::string valueOf(const char* name);
// Files of the temporary folder and of the fixtures.
std::string path(const std::string& name);
std::string readFile(const std::string& file);
void writeFile(const std::string& file, const std::string& bytes);
std::string fixture(const char* name);
int32_t handleValue(MMMTheader* h);

using FilesTest = kxtest::DoublesTest<setUp, tearDown>;

}  // namespace kxfiles

#endif
