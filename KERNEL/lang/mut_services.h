// The preference set-up's types and the services the kernel utilities
// (main/mut_utils) reach through: the evaluator and the preference record
// install them.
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

#endif
