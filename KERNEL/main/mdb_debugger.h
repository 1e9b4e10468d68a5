// The source-level debugger: stops at the debug positions of procedure
// bodies by step mode or breakpoint, runs the debugger commands of the
// front end while stopped (a nested command loop), evaluates text in the
// context of any activation, keeps the watched expressions and writes the
// coverage log.
//
// Step modes: 'c' continue, 's' step, 'n' next, 'f' finish. Levels count
// the activations from the outermost one (level 0); -1 means none.
#ifndef KALIX_KERNEL_MAIN_MDB_DEBUGGER_H
#define KALIX_KERNEL_MAIN_MDB_DEBUGGER_H

#include <cstdint>
#include <string>

#include "store/mmm_memory.h"
#include "store/mtr_code.h"

class MCLT_client;
class MPAT_parser;

// Most breakpoints and watched expressions.
constexpr long MDB_MAX_BREAKPOINTS = 50;
constexpr long MDB_MAX_DISPLAY = 50;

// ---------------------------------------------------------------------------
// Module
// ---------------------------------------------------------------------------
// State to its start values; with debug-mode flag 1 the data are created.
void MDB_init();
// Releases the data (and the temporary source files) when flag 1 is set.
void MDB_exit();
void MDB_reset();
// Creates the data: file table, empty breakpoint and display lists.
void MDB_create_data();

// ---------------------------------------------------------------------------
// Commands and stops
// ---------------------------------------------------------------------------
// One debugger command; true for the resuming letters c, f, n, q and s.
bool MDB_do_cmd(MCLT_client* client, unsigned char letter, const char* file, unsigned long number,
                const char* text);
// The stop test at a debug value (error false), or, with error true and
// an error pending while debugging interactively, a stop at that error.
void MDB_interact_with_user(MMMTheader* mark, bool error);
// Called by the error printer for every error and warning (code pending
// in MEVV_ERROR).
void MDB_error_handling(int32_t code);
// Procedure entry and exit traces; the end of a body.
void MDB_enter_proc(MMMTheader* proc, MMMTheader* args, uint32_t position);
void MDB_leave_proc(MMMTheader* proc, MMMTheader* result, bool remembered);
void MDB_is_finished();
// Mode 'c' (each top-level evaluation).
void MDB_reset_last_info();
// While debugging interactively a stop request becomes a step (true).
bool MDB_step_mode();
// Shows or hides the front end's debugger controls ('x' / 'y').
void MDB_show_buttons(bool on);
// The display list, the breakpoint list and the call stack, sent to a
// front end with its own debugger interface or printed.
void MDB_display_variables(MCLT_client* client);
void MDB_breakpoints(MCLT_client* client);
void MDB_call_stack(MCLT_client* client);
// Pushes the definitions of the running procedure and of its lexically
// enclosing ones (outermost first) into a parser, so that a text parsed in
// context reaches their parameters and locals.
void MDB_push_running_defs(MPAT_parser& parser);
// Prints text on the debugger's error output.
void MDB_print_error(const char* text);
// The procedure-history switch (set once the start-up files are read).
void MDB_set_hist_of_procs(bool on);

// ---------------------------------------------------------------------------
// Coverage log
// ---------------------------------------------------------------------------
bool MDB_gcov_initOK(const char* path);
void MDB_gcov_exit();
bool MDB_coverage_open();

// ---------------------------------------------------------------------------
// Built-ins
// ---------------------------------------------------------------------------
// debug(...) (code 2080) and gcov(expression, file) (code 2082).
MTRT_builtin MDB_eval_debug, MDB_eval_gcov;

// ---------------------------------------------------------------------------
// State (read by the front ends and tests)
// ---------------------------------------------------------------------------
char MDB_mode();
long MDB_breakpoint_count();
// Entry i (from 0): position word and condition text ("" for none).
uint32_t MDB_breakpoint_position(long i);
std::string MDB_breakpoint_condition(long i);
long MDB_display_count();
std::string MDB_display_entry(long i);

#endif
