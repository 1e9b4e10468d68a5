// What the debugger's files share: the engine's state and the helpers the
// command interpreter (mdb_commands.cpp) and the coverage log
// (mdb_coverage.cpp) use. Defined in mdb_debugger.cpp unless noted.
#ifndef KALIX_KERNEL_MAIN_MDB_INTERNAL_H
#define KALIX_KERNEL_MAIN_MDB_INTERNAL_H

#include <cstdint>
#include <string>
#include <vector>

#include "store/mmm_memory.h"

class MCLT_client;

namespace mdb {

// Run mode: 'c' continue, 's' step, 'n' next, 'f' finish.
extern char mdb_mode;
// Procedure depth recorded by n and f.
extern long mdb_recorded_depth;
// Set while the debugger itself is at work.
extern bool mdb_guard;
// The display list: texts evaluated and shown at each stop.
extern std::vector<std::string> mdb_display;

bool debug_flag(long bit);
std::string number_text(long n);

// Activations.
bool is_env(MMMTheader* env);
MMMTheader* caller_of(MMMTheader* env);
long level_of(MMMTheader* env);
uint32_t position_of(MMMTheader* env);
MMMTheader* stop_frame();
long selected_level();
long stop_level();
const char* file_of(uint32_t word);
long line_of(uint32_t word);
std::string env_name(MMMTheader* env);
std::string env_header(MMMTheader* env, long level);

// Protected printing and evaluation.
void print_text(MMMTheader* type, const std::string& text, bool newline = false);
void print_value(MMMTheader* type, const std::string& prefix, MMMTheader* value,
                 const char* fallback);
MMMTheader* eval_text(const std::string& text);

// Source, display list, breakpoints, call stack.
void list_source(uint32_t word);
std::vector<std::string> split_entries(const char* text);
void set_breakpoint(const char* file, unsigned long line, const char* text);
void clear_breakpoint(const char* file, unsigned long line);
void clear_all_breakpoints();
void print_breakpoints();
void show_display_list(MCLT_client* client);
void send_breakpoints(MCLT_client* client);
void send_call_stack(MCLT_client* client);
// Lists the procedure named by text (g).
void go_to_procedure(MCLT_client* client, const char* text);

// Writes the key and line of position word to the coverage log, if open
// (mdb_coverage.cpp).
void coverage_hit(uint32_t word);

}  // namespace mdb

#endif
