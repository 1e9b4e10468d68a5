// System information: help look-up, earlier results, timing, the reset of
// the kernel, identifier lists and the identifier dump of write, shell
// commands through the front end, the system name, the process id, the
// argument-test switch, memory figures and the length of an object.
#ifndef KALIX_KERNEL_MAIN_MSY_SYSINFO_H
#define KALIX_KERNEL_MAIN_MSY_SYSINFO_H

#include <cstdint>
#include <cstdio>

#include "store/mmm_memory.h"
#include "store/mtr_code.h"

class MCLT_bytestream;

// Built-ins (the common built-in form: call, context, flags, exec).
MTRT_builtin MSY_eval_help, MSY_eval_last, MSY_eval_history, MSY_eval_time, MSY_eval_rtime,
    MSY_eval_reset, MSY_eval_anames, MSY_eval_system, MSY_eval_sysname, MSY_eval_getpid,
    MSY_eval_testargs, MSY_eval_bytes, MSY_eval_length;

// A file of the terminal help (its index or a page) opened for reading, or
// null: only a regular file of at most MSY_MAX_HELP_FILE_BYTES that the
// kernel may read. A device never ends, a pipe may never begin: neither is
// waited for.
constexpr long MSY_MAX_HELP_FILE_BYTES = 4L << 20;
std::FILE* MSY_open_help_file(const char* path);

// The worker of anames: k from 0 to 4 gives the set of identifiers of that
// kind, an identifier whether it has a value.
MTRT_builtin MSY_stack_info;

// Identifier kinds of MSY_dump_idents.
constexpr int32_t MSY_IDENTS_FUNC_ENV = 0;  // value is a function environment
constexpr int32_t MSY_IDENTS_PROC = 1;      // value is a procedure
constexpr int32_t MSY_IDENTS_OTHER = 2;     // any other value except NULL
constexpr int32_t MSY_IDENTS_ALL = 3;       // every value except NULL
constexpr int32_t MSY_IDENTS_PROPERTY = 4;  // no value, but properties
constexpr int32_t MSY_DUMP_TEXT = 7;        // text assignments of all values
constexpr int32_t MSY_DUMP_SAVE = 8;        // save-format assignments

// Kinds 0 to 4: a new DOM_SET of the identifiers of that kind (stream not
// used). Kind 7 prints "x := hold(value):" lines of every user value on the
// stream, kind 8 writes sysassign(x, hold(value)) for every value in the
// save format; both return null. Another kind returns null.
MMMTheader* MSY_dump_idents(int32_t kind, MCLT_bytestream* stream);
// The form of the file module's hook.
void MSY_dump_idents_to(int32_t kind, MCLT_bytestream* stream);

// The reset of the kernel that reset() runs (no checks).
void MSY_reset_kernel();

#endif
