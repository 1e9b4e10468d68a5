// The kernel's error printer and the error handling of the catch points.
//
// MEV_set_error and MEV_warning compose each message from the error table
// (lang/mev_errtab.h) and hand it to MEVV_print_error_hook; MUT_init points
// that hook here. The printer remembers the last error (code and text, for
// code 1400), prints on "_wrn" or "_err" as one output, and stays silent
// while MUTV_NO_PRINT_ERROR is set.
#ifndef KALIX_KERNEL_MAIN_MUT_ERROR_H
#define KALIX_KERNEL_MAIN_MUT_ERROR_H

#include <cstdarg>
#include <cstdint>

// Errors are recorded but not printed while set (inside traperror).
extern bool MUTV_NO_PRINT_ERROR;

// Composes the message of code from the table, the arguments and detail,
// adds the procedure and file lines, and prints it.
void MUT_print_error(int32_t code, const char* detail, va_list args);

// The error handling of a catch point: ends the kernel after 1014, runs
// the debugger's handling, resets the evaluator state and the arithmetic
// stack, collects and prints after 1300; reset clears the pending error.
void MUT_errorhandling(bool reset);
// Forgets the last error, as reset() does: lasterror() then finds none, as
// after start-up.
void MUT_forget_last_error();

// Points the print hook and the context hooks of lang/mev_error.h at this
// printer, and back at their defaults.
void MUT_install_error_printer();
void MUT_remove_error_printer();

#endif
