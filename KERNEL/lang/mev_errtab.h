// The table of kernel error and warning texts, and the composition of one
// message from a code, its detail and the arguments of the raise. Shared by
// the error raising and the error printer.
#ifndef KALIX_KERNEL_LANG_MEV_ERRTAB_H
#define KALIX_KERNEL_LANG_MEV_ERRTAB_H

#include <cstdarg>
#include <cstdint>
#include <string>

// Codes that the raising and printing treat specially.
constexpr int32_t MEV_ERR_MODULE_TEXT = 1028;      // detail is the whole message
constexpr int32_t MEV_WARN_FREE_TEXT = -1005;      // detail is the whole message
constexpr int32_t MEV_ERR_INTERRUPT = 1102;        // "Computation aborted"
constexpr int32_t MEV_ERR_INTERNAL = 1103;         // internal failure
constexpr int32_t MEV_ERR_INTERNAL_FATAL = 1106;   // the last internal failure
constexpr int32_t MEV_ERR_NO_MEMORY = 1300;        // printed after the collector ran
constexpr int32_t MEV_ERR_LAST = 1400;             // re-print the last error
constexpr int32_t MEV_LIB_STACK_OVERFLOW = 44;     // argument: new stack size in KB (long)
constexpr int32_t MEV_LIB_NO_MEMORY = 360;         // fatal: raw line, exit status 1

// One record of the error table; the table ends with {0, nullptr}.
struct MEVT_errtab_entry {
    int32_t code;
    const char* format;
};
extern const MEVT_errtab_entry MEVV_errtab[];

// The printf format of code, or null when the code is not in the table.
const char* MEV_error_format(int32_t code);

// The arithmetic library's text for a code that is not in the table: the
// text of its group, or the failure text. Only the text of 44 has a
// placeholder (%ld). 360 gives the fatal line that is written raw.
const char* MEV_library_error_text(int32_t code);

// The whole message of code: "Error: " or "Warning: ", the format filled with
// args (or the library text), " [detail]" when detail is not empty (for 1028
// and -1005 the detail as it stands), then the procedure line when procname
// is not null (not for 1028 and -1005), then the file line when filename is
// not null. detail, procname and filename are plain text, never formats.
std::string MEV_error_text(int32_t code, const char* detail, const char* procname,
                           const char* filename, va_list args);

#endif
