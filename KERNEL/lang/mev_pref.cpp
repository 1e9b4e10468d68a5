/*
 * Holds the single preferences record and the three calls that fill and empty it. Plain settings
 * and the prompt text are copied in from a defaults structure, while kernel values move in by
 * reference, leaving the source structure empty. One table of the value fields drives both their
 * registration as collector roots and their release, so the two steps cover the same fields. The
 * record owns its prompt text, and the current prompt is a plain pointer that may point to that
 * text or to the constant default.
 */
#include "lang/mev_pref.h"

#include <cstring>
#include <new>

#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mut_services.h"
#include "store/mmm_gc.h"

namespace {

const char* const kDefaultPrompt = ">> ";

// Copies at most size - 1 characters of text and a terminating zero.
void copy_text(char* dst, size_t size, const char* text) {
    // A null text counts as empty, so the field ends up all zeros.
    size_t n = text ? std::strlen(text) : 0;
    if (n > size - 1) n = size - 1;
    if (n) std::memcpy(dst, text, n);
    // Clears the whole tail, terminator included. A two-byte field such as floatFormat keeps one
    // character and one zero.
    std::memset(dst + n, 0, size - n);
}

// A value field added to the record must be listed here too, otherwise it is neither rooted nor
// released.
MMMTheader** const kValueFields[] = {
    &MEVV_pref.callBack,    &MEVV_pref.callOnExit, &MEVV_pref.output,      &MEVV_pref.alias,
    &MEVV_pref.postOutput,  &MEVV_pref.postInput,  &MEVV_pref.filterInput, &MEVV_pref.noProcRemTab,
    &MEVV_pref.userOptions, &MEVV_pref.complete,
};

// Moves a reference without changing its count. The source is set to null so that its holder
// cannot release the same reference again.
void take(MMMTheader** field, MMMTheader** value) {
    MMMfree(*field);
    *field = *value;
    *value = nullptr;
}

}  // namespace

// Initialised by position, so the entries must follow the member order of MEVT_pref.
MEVT_pref MEVV_pref = {
    0,                                 // secureKernel
    0,                                 // signedLibOnly
    1,                                 // prompt
    1,                                 // echo
    nullptr,                           // promptString
    kDefaultPrompt,                    // currentPrompt
    1,                                 // keepOrder: DomainsOnly
    0,                                 // report
    0,                                 // maxmem
    0,                                 // maxtime
    {'g', 0},                          // floatFormat
    nullptr,                           // callBack
    nullptr,                           // callOnExit
    nullptr,                           // output
    nullptr,                           // alias
    nullptr,                           // postOutput
    2,                                 // typeCheck: Interactive
    nullptr,                           // postInput
    nullptr,                           // filterInput
    nullptr,                           // noProcRemTab
    0,                                 // moduleTrace
    nullptr,                           // userOptions
    {',', ' ', 0, 0, 0, 0},            // matrixSeparator
    0,                                 // trailingZeroes
    0,                                 // ignoreNoDebug
    {' ', 0, 0, 0, 0, 0, 0, 0, 0, 0},  // timesDot
    0,                                 // warnChanges
    0,                                 // warnLexProcEnv
    0,                                 // warnDeadProcEnv
    nullptr,                           // complete
    MEVV_interrupt_guard,              // interruptGuard
    1,                                 // ansi
    0,                                 // dbgAutoList
};

void MEV_pref_set_defaults(const MUTT_pref_defaults& d) {
    MEVT_pref& p = MEVV_pref;
    p.secureKernel = d.secureKernel ? 1 : 0;
    p.signedLibOnly = d.signedLibOnly ? 1 : 0;
    p.prompt = d.prompt ? 1 : 0;
    p.echo = d.echo ? 1 : 0;
    p.warnChanges = d.warnChanges ? 1 : 0;
    p.keepOrder = d.keepOrder;
    p.report = d.report;
    p.maxmem = d.maxmem;
    p.maxtime = d.maxtime;
    p.typeCheck = d.typeCheck;
    p.moduleTrace = d.moduleTrace;
    p.trailingZeroes = d.trailingZeroes;
    p.ignoreNoDebug = d.ignoreNoDebug;
    p.warnLexProcEnv = d.warnLexProcEnv;
    p.warnDeadProcEnv = d.warnDeadProcEnv;
    p.ansi = d.ansi;
    p.dbgAutoList = d.dbgAutoList ? 1 : 0;
    // The member is a reference, so this resets the shared counter MEVV_interrupt_guard itself.
    p.interruptGuard = 0;
    copy_text(p.floatFormat, sizeof p.floatFormat, d.floatFormat);
    copy_text(p.matrixSeparator, sizeof p.matrixSeparator, d.matrixSeparator);
    copy_text(p.timesDot, sizeof p.timesDot, d.timesDot);

    const char* text = d.promptString ? d.promptString : kDefaultPrompt;
    const size_t n = std::strlen(text);
    // If the allocation fails, the previous prompt text and current prompt stay in use.
    char* prompt = new (std::nothrow) char[n + 1];
    if (prompt) {
        std::memcpy(prompt, text, n + 1);
        // The new copy is complete before the old text goes, so the defaults may even point at the
        // old prompt.
        delete[] p.promptString;
        p.promptString = prompt;
        p.currentPrompt = prompt;
    }
}

void MEV_pref_set_values(MUTT_pref_values& v) {
    for (MMMTheader** f : kValueFields) MMMinsert_root(f);
    take(&MEVV_pref.output, &v.output);
    take(&MEVV_pref.alias, &v.alias);
    take(&MEVV_pref.postOutput, &v.postOutput);
    take(&MEVV_pref.complete, &v.complete);
    take(&MEVV_pref.postInput, &v.postInput);
    take(&MEVV_pref.filterInput, &v.filterInput);
    take(&MEVV_pref.callBack, &v.callBack);
    take(&MEVV_pref.callOnExit, &v.callOnExit);
    take(&MEVV_pref.noProcRemTab, &v.noProcRemTab);
    take(&MEVV_pref.userOptions, &v.userOptions);
}

void MEV_pref_release() {
    for (MMMTheader** f : kValueFields) {
        MMMfree(*f);
        *f = nullptr;
    }
    // Must precede the delete, or the current prompt would dangle. A prompt pointing elsewhere is
    // left as it is.
    if (MEVV_pref.currentPrompt == MEVV_pref.promptString) MEVV_pref.currentPrompt = kDefaultPrompt;
    delete[] MEVV_pref.promptString;
    MEVV_pref.promptString = nullptr;
}

