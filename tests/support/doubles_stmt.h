// The statement tests' small kernel (doubles_stmt.cpp): set up and torn down
// around each test, with what it printed, visited and evaluated.
#pragma once

#include <string>
#include <vector>

#include "store/mmm_memory.h"

namespace kxstmt {
extern std::vector<std::string> gMessages;  // errors and warnings printed
extern std::vector<std::string> gPrinted;   // results printed by the parser
extern std::vector<std::string> gVisits;    // arguments of visit(...)
extern bool gCanQuit;                       // the client's quit feature
void setUp();
void tearDown();
std::string run(const char* text);
std::string show(MMMTheader* x);
std::string valueOf(const char* name);
std::string lastMessage();
}  // namespace kxstmt
