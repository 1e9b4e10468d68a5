// The preference set-up's types: the kernel utilities (main/mut_utils)
// hand the defaults to the preference record (lang/mev_pref) in them.
#ifndef KALIX_KERNEL_LANG_MUT_SERVICES_H
#define KALIX_KERNEL_LANG_MUT_SERVICES_H

#include <cstdint>

struct MMMTheader;

// ---------------------------------------------------------------------------
// Preference defaults
// ---------------------------------------------------------------------------
// The plain preferences as MUT_first_init sets them.
struct MUTT_pref_defaults {
    bool secureKernel = false;  // option switches S, L, P, E, W
    bool signedLibOnly = false;
    bool prompt = true;
    bool echo = true;
    bool warnChanges = false;
    int16_t keepOrder = 1;  // DomainsOnly
    int16_t report = 0;
    int32_t maxmem = 0;
    int32_t maxtime = 0;
    int16_t typeCheck = 2;  // Interactive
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

#endif
