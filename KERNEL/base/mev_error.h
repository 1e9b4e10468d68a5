// Kernel errors and warnings: raising, catch points and the interrupt guard.
//
// A kernel error is a number (see lang/mev_errtab.h for the texts).
// MEV_set_error records the code in MEVV_ERROR, has the message printed and
// unwinds by throwing MEVT_error. A catch point is a try/catch on MEVT_error
// (MEV_catch below); everything on the way is released by RAII. A catch
// point that cannot handle the error re-raises it with MEV_reraise() (a plain
// rethrow) after restoring its own state.
#ifndef KALIX_KERNEL_BASE_MEV_ERROR_H
#define KALIX_KERNEL_BASE_MEV_ERROR_H

#include <cstdint>
#include <string>
#include <utility>

#include "base/mev_stack.h"

// What a raised kernel error throws. Deliberately not derived from
// std::exception, so that no catch of library exceptions swallows it.
struct MEVT_error {
    int32_t code;
};

// Code of the last raised error, 0 when none is pending. Cleared by the
// error handling of the catch points and by the evaluator's init and reset.
extern int32_t MEVV_ERROR;

// Internal errors (1103) still allowed; the one that brings it to 0 prints
// 1106 and ends the process with status 1. Starts at 10, never reset.
extern int32_t MEVV_internal_error_cnt;

// Non-zero while a periodic check runs or output is being written.
extern uint16_t MEVV_interrupt_guard;

// Raises error code. The code's format is filled with the further arguments
// (the table format is the only format ever used: detail is plain text).
// A non-empty detail is printed in brackets after the message. Never returns.
[[noreturn]] void MEV_set_error(int32_t code, const char* detail, ...);

// The lowest stack address recursive evaluation may reach on this thread
// (0 when unknown); below it the recursion error is raised. Found once per
// thread; the check on every evaluation step reads it in line (__thread:
// no initialisation call).
extern __thread uintptr_t MEVV_stack_floor_value;
extern __thread bool MEVV_stack_floor_known;
uintptr_t MEV_find_stack_floor();
inline uintptr_t MEV_stack_floor() {
    return MEVV_stack_floor_known ? MEVV_stack_floor_value : MEV_find_stack_floor();
}
// Raises the recursion error (1010, "See ?MAXLEVEL"): the stack, MAXLEVEL
// or another depth limit is reached.
[[noreturn]] void MEV_stack_exhausted();
// Raises the recursion error once the calling frame lies below the floor:
// a deep recursion ends in the error, never in a crash. Always in line, so
// that the frame tested is the caller's.
[[gnu::always_inline]] inline void MEV_check_stack() {
    if (MEV_frame_below(MEV_stack_floor())) MEV_stack_exhausted();
}

// Prints the message of code (negative for a warning) in the same layout
// and returns. Does not touch MEVV_ERROR.
void MEV_warning(int32_t code, const char* detail, ...);

// Rethrows the error being handled (call inside a catch block or an
// onError of MEV_catch); outside one, raises the pending MEVV_ERROR again
// without printing.
[[noreturn]] void MEV_reraise();

// Increment and decrement the interrupt guard (16-bit, wrapping).
void MEV_disable_interrupt();
void MEV_enable_interrupt();

// A catch point: returns work(), or onError(code) when a kernel error was
// raised inside work. onError runs inside the handler, so it may call
// MEV_reraise() to pass the error on to the enclosing catch point.
template <class Work, class OnError>
auto MEV_catch(Work&& work, OnError&& onError) -> decltype(std::forward<Work>(work)()) {
    try {
        return std::forward<Work>(work)();
    } catch (const MEVT_error& e) {
        return std::forward<OnError>(onError)(e.code);
    }
}

// --- hooks of the printer and the context lines --------------------------

// Receives every finished message: code and its text ("Error: ..." or
// "Warning: ...", without a final newline). For code 1400 the text is empty:
// the printer re-prints the last error and sets MEVV_ERROR to its code.
// The default writes the text and a newline on standard output.
using MEVT_print_hook = void (*)(int32_t code, const char* text);
extern MEVT_print_hook MEVV_print_error_hook;
void MEV_default_print_error(int32_t code, const char* text);

// Fill name and return true when there is a procedure being evaluated /
// a file being read. A null hook means none.
using MEVT_context_hook = bool (*)(std::string& name);
extern MEVT_context_hook MEVV_error_procname_hook;
extern MEVT_context_hook MEVV_error_filename_hook;

// Runs before the fatal exit of the last internal error (the file module's
// reset). Null: nothing to do.
extern void (*MEVV_error_exit_hook)();

#endif
