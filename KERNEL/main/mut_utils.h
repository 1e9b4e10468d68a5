// Kernel utilities: preference set-up, resource lines, the alarm, the
// guarded system call, the message table and names of identifiers. The
// preference types are in lang/mut_services.h, the index read and
// replacement of sequences in lang/mut_seq.h.
#ifndef KALIX_KERNEL_MAIN_MUT_UTILS_H
#define KALIX_KERNEL_MAIN_MUT_UTILS_H

#include <cstdint>

#include "base/zel_env.h"
#include "lang/mut_services.h"
#include "store/mmm_memory.h"

class MIOT_collect;

// ---------------------------------------------------------------------------
// Lifecycle
// ---------------------------------------------------------------------------
// The plain preferences from the option switches and the fixed defaults;
// runs at start-up before the options are read.
void MUT_first_init();
// The value preferences; installs the error printer.
void MUT_init();
// The language's reset: preferences back to their defaults, cached path
// values released, signed files forgotten.
void MUT_reset();
// Releases the value preferences, the cached path values and the prompt
// string; removes the error printer.
void MUT_exit();

// Counts the scope it lives in: the counter is one up while it lasts.
class MUTT_scope_count {
public:
    explicit MUTT_scope_count(int& counter) : counter_(counter) { ++counter_; }
    ~MUTT_scope_count() { --counter_; }
    MUTT_scope_count(const MUTT_scope_count&) = delete;
    MUTT_scope_count& operator=(const MUTT_scope_count&) = delete;

private:
    int& counter_;
};

// ---------------------------------------------------------------------------
// Resources, alarm, system (the clocks MUT_clock and MUT_clock_msec are in
// base/zel_env.h)
// ---------------------------------------------------------------------------
// "[used=...k, reserved=...k, seconds=...]" on "_oth".
void MUT_print_resources();
// The memory statistics added to a collector.
void MUT_print_statistics(MIOT_collect* collector);
// Installs handler for SIGALRM and starts alarm(seconds); returns the
// seconds left of a previous alarm.
unsigned MUT_set_alarm(unsigned seconds, void (*handler)(int));
// Stops the alarm and restores the default SIGALRM action.
void MUT_reset_alarm();
// Runs a shell command line (the command's whole text is the user's);
// error 1107 in a secure kernel. Returns the system() status.
int MUT_system(const char* command);

// ---------------------------------------------------------------------------
// Messages and names
// ---------------------------------------------------------------------------
// The message of number as a new counted string cell; message 2000 for an
// unknown number.
MMMTheader* MUT_get_message(int32_t number);
// The name of the procedure being evaluated as a new counted string cell,
// or null.
MMMTheader* MUT_get_procname();
// True when the counted string cell (memory type 18) holds exactly text.
bool MUT_str_cmp(MMMTheader* string, const char* text);
// The identifier named by a counted string cell (new reference).
MMMTheader* MUT_new_cat_ident(MMMTheader* string);
// True when object is an identifier named by the counted string cell.
bool MUT_ident_has_name(MMMTheader* object, MMMTheader* string);

#endif
