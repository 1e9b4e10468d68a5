// Kernel utilities: preference defaults, clocks, resource lines, the alarm,
// the guarded system call, the message table, names of identifiers, and
// the index read and indexed replacement of expression sequences and lists.
#ifndef KALIX_KERNEL_MAIN_MUT_UTILS_H
#define KALIX_KERNEL_MAIN_MUT_UTILS_H

#include <cstdint>

#include "base/zel_env.h"
#include "store/mmm_memory.h"

class MIOT_collect;

// ---------------------------------------------------------------------------
// Preference defaults
// ---------------------------------------------------------------------------
// The plain preferences as MUT_first_init sets them.
struct MUTT_pref_defaults {
    bool secureKernel = false;   // option switches S, L, P, E, W
    bool signedLibOnly = false;
    bool prompt = true;
    bool echo = true;
    bool warnChanges = false;
    int16_t keepOrder = 1;       // DomainsOnly
    int16_t report = 0;
    int32_t maxmem = 0;
    int32_t maxtime = 0;
    int16_t typeCheck = 2;       // Interactive
    int16_t moduleTrace = 0;
    int16_t trailingZeroes = 0;
    int16_t ignoreNoDebug = 0;
    int16_t warnLexProcEnv = 0;
    int16_t warnDeadProcEnv = 0;
    int16_t ansi = 1;
    bool dbgAutoList = false;
    const char* floatFormat = "g";
    const char* matrixSeparator = ", ";
    const char* timesDot = " ";
    const char* promptString = ">> ";
};

// The preferences that are values, each a new reference.
struct MUTT_pref_values {
    MMMTheader* output;
    MMMTheader* alias;
    MMMTheader* postOutput;
    MMMTheader* complete;
    MMMTheader* postInput;
    MMMTheader* filterInput;
    MMMTheader* callBack;
    MMMTheader* callOnExit;
    MMMTheader* noProcRemTab;
    MMMTheader* userOptions;
};

// ---------------------------------------------------------------------------
// Services of other modules. Each has a default that is sound without the
// module; the module installs its own when it lands.
// ---------------------------------------------------------------------------
struct MUTT_services {
    // The preference record: stores the plain defaults (the prompt string
    // copied into a heap text of its own); takes over the value references
    // (registering the fields as collector roots once); releases the value
    // fields and the prompt string. Defaults: no record, the values are
    // released.
    void (*pref_set_defaults)(const MUTT_pref_defaults& defaults);
    void (*pref_set_values)(MUTT_pref_values& values);
    void (*pref_release)();
    // Splices expression sequences among the operands of *cell in place
    // (mode 2: the sons after the operator; 4: every son); true when
    // anything was spliced, the cell then private with a new signature.
    // Default: raises internal error 1103 (no flattener).
    bool (*flat)(MMMTheader** cell, int32_t mode);
    // Start of the current evaluation, seconds since the epoch. Default:
    // the kernel's start.
    long (*calc_time)();
    // The debugger's error handling. Default: nothing (no debugger).
    void (*debugger_error_handling)();
    // Resets the evaluator's assigned flag, depth and real procedure depth.
    // Default: nothing (no evaluator).
    void (*reset_evaluator)();
    // Forgets the signed library files already checked. Default: nothing.
    void (*forget_signed_files)();
};
extern MUTT_services MUTV_services;
extern const MUTT_services MUTV_default_services;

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

// ---------------------------------------------------------------------------
// Expression sequences and lists
// ---------------------------------------------------------------------------
// Flag of the replacements: a NIL value removes the element.
constexpr int32_t MUT_DELETE_NIL = 8;

// The operand(s) of a sequence selected by the index call _index(s, i)
// (new reference): an integer (negative from the end, 0 the operator) or a
// range. Error 1023 without exactly one index or for another index, 1022
// out of range.
MMMTheader* MUT_read_exprseq(MMMTheader* sequence, MMMTheader* index);
// Replaces operand i (the one index of the index call) of *sequence by
// value; the NULL object, or NIL with MUT_DELETE_NIL, removes it. Returns
// the old operand with *error 0, or a new reference to value with *error
// 1004 (not one index) or 1017 (no such operand).
MMMTheader* MUT_replace_exprseq(MMMTheader** sequence, MMMTheader* index, MMMTheader* value,
                                int32_t* error, int32_t flags);
// The same for *list; the index is son k of the index object, which must
// have exactly k + 1 sons (the evaluator passes _index(l, i) with k 2, a
// list [i] goes with k 0). A range l..h takes a list value: the entries l
// to h are replaced by its entries (NIL padding before l beyond the end)
// and the value is returned. Errors: 1004 son count, 1005 a range with a
// value that is not a list, 1017 a bad index.
MMMTheader* MUT_replace_list(MMMTheader** list, MMMTheader* index, MMMTheader* value, int32_t k,
                             int32_t* error, int32_t flags);

#endif
