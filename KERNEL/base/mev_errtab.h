// The table of kernel error and warning texts, and the composition of one
// message from a code, its detail and the arguments of the raise. Shared by
// the error raising and the error printer.
#ifndef KALIX_KERNEL_BASE_MEV_ERRTAB_H
#define KALIX_KERNEL_BASE_MEV_ERRTAB_H

#include <cstdarg>
#include <cstdint>
#include <string>

// Arithmetic-library codes that the printing treats specially.
constexpr int32_t MEV_LIB_STACK_OVERFLOW = 44;  // argument: new stack size in KB (long)
constexpr int32_t MEV_LIB_NO_MEMORY = 360;      // fatal: raw line, exit status 1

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
