// Errors as values: traperror, error, warning and lasterror; the parser's
// call-backs, identifier protection and the user-information channel.
//
// traperror evaluates its argument under a catch point of its own
// (optionally with a time limit in seconds) and answers the code of the
// error raised inside, 0 when there was none. Errors inside are not
// printed. A time limit arms the alarm with the watchdog handler, which
// only sets a flag; the periodic poll turns it into error 1320 while the
// watchdog mode is 'E'.
#ifndef KALIX_KERNEL_MAIN_MSY_ERRORS_H
#define KALIX_KERNEL_MAIN_MSY_ERRORS_H

#include <cstdint>
#include <type_traits>

#include "store/mmm_memory.h"
#include "store/mtr_code.h"

// Built-ins (the common built-in form: call, context, flags, exec).
MTRT_builtin MSY_eval_traperror, MSY_eval_error, MSY_eval_warning, MSY_eval_lasterror,
    MSY_eval_parser_callback, MSY_eval_protected, MSY_eval_userinfo, MSY_eval_userinfo_level;

// Runs body under the catch point of traperror with the time limit in
// seconds (0 for none): the code of the error raised inside, 0 when there
// was none. The evaluator and the files are put back after an error, as
// traperror puts them back.
int32_t MSY_trap(unsigned limit, void (*body)(void*), void* data);
template <class F>
int32_t MSY_trap(unsigned limit, F&& f) {
    return MSY_trap(
        limit, [](void* d) { (*static_cast<std::remove_reference_t<F>*>(d))(); },
        const_cast<void*>(static_cast<const void*>(&f)));
}

// The common part of error and warning: runs the prologue and makes the
// message of the one string argument, cut to 297 characters and "..."
// beyond 300, with " [procedure]" inside a procedure. error raises 1028
// with it; warning prints it as warning -1005 and returns NULL.
MMMTheader* MSY_eval_error_warning_intern(MMMTheader* call, int32_t context, int32_t flags,
                                          MMMTheader* exec, bool is_error);

#endif
