// The preferences record: switches and hooks that the evaluator, the
// output, the front ends, the debugger and the secure mode consult, and
// that the built-in _pref reads and writes.
#ifndef KALIX_KERNEL_LANG_MEV_PREF_H
#define KALIX_KERNEL_LANG_MEV_PREF_H

#include <cstdint>

#include "store/mmm_memory.h"

struct MEVT_pref {
    uint8_t secureKernel;
    uint8_t signedLibOnly;
    uint8_t prompt;
    uint8_t echo;
    char* promptString;         // owned heap text
    const char* currentPrompt;  // the prompt in use, not owned
    int16_t keepOrder;          // 0 System, 1 DomainsOnly, 2 Always
    int16_t report;             // checks between resource lines, 0 off
    int32_t maxmem;             // bytes, 0 no limit
    int32_t maxtime;            // seconds, 0 no limit
    char floatFormat[2];
    MMMTheader* callBack;
    MMMTheader* callOnExit;
    MMMTheader* output;
    MMMTheader* alias;
    MMMTheader* postOutput;
    int16_t typeCheck;  // 0 None, 1 Always, 2 Interactive
    MMMTheader* postInput;
    MMMTheader* filterInput;
    MMMTheader* noProcRemTab;
    int16_t moduleTrace;
    MMMTheader* userOptions;
    char matrixSeparator[6];
    int16_t trailingZeroes;
    int16_t ignoreNoDebug;
    char timesDot[10];
    uint8_t warnChanges;
    int16_t warnLexProcEnv;
    int16_t warnDeadProcEnv;
    MMMTheader* complete;
    // The interrupt guard: the one counter MEVV_interrupt_guard.
    uint16_t& interruptGuard;
    int16_t ansi;
    uint8_t dbgAutoList;
};

// The one preferences record. The value fields hold counted references
// (null until the value defaults are set) and are collector roots.
extern MEVT_pref MEVV_pref;

// The record's setters: plain defaults (the prompt text copied into a new
// heap text that becomes the current prompt), value defaults (references
// taken over; the fields become roots once), and the release of the value
// fields and the prompt text.
struct MUTT_pref_defaults;
struct MUTT_pref_values;
void MEV_pref_set_defaults(const MUTT_pref_defaults& defaults);
void MEV_pref_set_values(MUTT_pref_values& values);
void MEV_pref_release();

#endif
