/*
 * Fills and releases the kernel's preferences and offers small services beside them: resource
 * figures, the SIGALRM timer, guarded shell commands, message texts and name tests on string
 * cells. Plain switches go from ZELV_env into a defaults record, while preferences that are cells
 * go into a second record that is released and rebuilt on its own. MUT_init and MUT_exit are hooks
 * of the module table; MUT_reset does the same release and refill in a running kernel.
 */
#include "main/mut_utils.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "arith/mca_pari.h"
#include "lang/mev_eval.h"
#include "lang/mev_pref.h"
#include "lang/msu_operands.h"
#include "out/mio_char.h"
#include "out/mio_out.h"
#include "base/mev_error.h"
#include "main/mut_error.h"
#include "main/mut_signed.h"
#include "base/zel_env.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "base/zel_hooks.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

namespace {

// Each slot is set to null after the free, so that a second release or a later reader cannot meet
// a freed cell.
void release_path_values() {
    for (MMMTheader** p : {&ZELV_env.libPathValue, &ZELV_env.readPathValue,
                           &ZELV_env.writePathValue, &ZELV_env.packPathValue}) {
        MMMfree(*p);
        *p = nullptr;
    }
}

// The user options come from ZELV_env, so the command line must be parsed before this runs for -U
// to take effect; a reset builds the cell again from the same string.
void init_values() {
    MUTT_pref_values v;
    v.output = MMMcopy(ZELV_CAT_NIL);
    v.alias = MMMcopy(ZELV_CAT_NIL);
    v.postOutput = MMMcopy(ZELV_CAT_NIL);
    v.complete = MMMcopy(ZELV_CAT_NIL);
    v.postInput = MMMcopy(ZELV_CAT_NIL);
    v.filterInput = MMMcopy(ZELV_CAT_NIL);
    v.callBack = MMMcopy(ZELV_CAT_NIL);
    v.callOnExit = MMMcopy(ZELV_CAT_NIL);
    v.noProcRemTab = MMMcopy(ZELV_CAT_BOOL_FALSE);
    v.userOptions = MTR_new_cat_string(ZELV_env.userOptions.c_str());
    MEV_pref_set_values(v);
}

// Everything MUT_exit releases, without touching the error printer.
void release_all() {
    MEV_pref_release();
    release_path_values();
}

}  // namespace

// ---------------------------------------------------------------------------
// Lifecycle
// ---------------------------------------------------------------------------
void MUT_first_init() {
    // Reads the switches as they stand now, so a reset returns to what the command line chose:
    // after -P W the warnings are on again, though setDefaults starts with them off.
    MUTT_pref_defaults d;
    d.secureKernel = ZELV_env.optSecure;
    d.signedLibOnly = ZELV_env.optSignedLib;
    d.echo = ZELV_env.optEcho;
    d.prompt = ZELV_env.optPrompt;
    d.warnChanges = ZELV_env.optWarn;
    MEV_pref_set_defaults(d);
}

void MUT_init() {
    init_values();
    MUT_install_error_printer();
}

// The old cells go before new ones are made. The error printer stays installed throughout, which
// is why this does not simply call MUT_exit and MUT_init.
void MUT_reset() {
    release_all();
    MUT_first_init();
    init_values();
    MUT_forget_signed_files();
}

void MUT_exit() {
    release_all();
    MUT_remove_error_printer();
}

// ---------------------------------------------------------------------------
// Clocks, resources, alarm, system
// ---------------------------------------------------------------------------
void MUT_print_resources() {
    // The arithmetic stack is counted apart from the cell memory and added to both figures.
    // Integer division by 1000 cuts the rest off: 2500999 bytes print as 2500k.
    const long stack = MCA_stack_in_use();
    MIO_printf(MIOV_ot_other, "[used=%ldk, reserved=%ldk, seconds=%ld]\n",
               (static_cast<long>(MMMused_memory()) + stack) / 1000,
               (static_cast<long>(MMMreserved_memory()) + stack) / 1000,
               static_cast<long>(std::time(nullptr)) - static_cast<long>(MEVV_calctime));
}

void MUT_print_statistics(MIOT_collect* collector) {
    if (!collector) return;
    collector->add("STATISTICS:\n\n");
    collector->printf("Used bytes:            %8ld\n", static_cast<long>(MMMused_memory()));
    collector->printf("Reserved bytes:        %8ld\n", static_cast<long>(MMMreserved_memory()));
}

// The handler is in place before the alarm starts, since the default action of SIGALRM ends the
// process. A process has one alarm, so this replaces a running one, the watchdog's included; zero
// seconds just cancels it.
unsigned MUT_set_alarm(unsigned seconds, void (*handler)(int)) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    return alarm(seconds);
}

void MUT_reset_alarm() {
    alarm(0);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGALRM, &action, nullptr) != 0) MFputsRaw("Warning: Cannot reset alarm handler");
}

// Both checks depend on MEV_set_error leaving the function, as nothing here returns after it. The
// result is a wait status and not the plain exit code: on Linux a command ending with 3 gives 768.
int MUT_system(const char* command) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_system);
    if (ZELV_env.secureKernel()) MEV_set_error(kErrSecure, "system call");
    if (!command) MEV_set_error(kErrIllegalArg, fn);
    return std::system(command);
}

// ---------------------------------------------------------------------------
// Messages and names
// ---------------------------------------------------------------------------
MMMTheader* MUT_get_message(int32_t number) {
    const char* text;
    switch (number) {
    case 2001:
        text = "Please enter expression : ";
        break;
    case 2002:
        text = "Please enter text : ";
        break;
    default:
        text = "Warning message not found";
        break;
    }
    return MTR_new_mmm_string(text);
}

MMMTheader* MUT_get_procname() {
    // An error raised while the name is converted composes its own message
    // without a procedure line instead of naming the procedure again.
    static bool naming = false;
    if (naming) return nullptr;
    MMMTheader* env = MEVV_ACT_ENV;
    if (!env || !MPE_is_env(env)) return nullptr;
    const int32_t slot = MPE_word(env, MPE_W_VAR_BASE);
    if (slot < 0 || static_cast<size_t>(slot) >= MMMcounter(env)) return nullptr;
    MMMTheader* name = MTR_son(env, static_cast<size_t>(slot));
    if (!name) return nullptr;
    if (MTR_is_cat(name, DOM_PROC) || MTR_is_cat(name, DOM_NIL))
        return MTR_new_mmm_string("anonymous");
    MNST_ref keep(MMMcopy(name));
    // A pending user interrupt waits until the name is made: it would
    // otherwise abort the naming of the error it is being reported in.
    struct Naming {
        // This initialiser runs before the constructor body and keeps the previous setting, which
        // the destructor puts back whether the conversion succeeds or throws.
        bool blocked = ZELV_env.setBlockUserInterrupts(true);
        Naming() { naming = true; }
        ~Naming() {
            naming = false;
            ZELV_env.setBlockUserInterrupts(blocked);
        }
    } flag;
    const int32_t pending = MEVV_ERROR;
    return MEV_catch([&]() { return MIO_expr2text(keep); },
                     [pending](int32_t) {
                         // A failure inside the conversion must not replace the error being
                         // reported, so its code, saved before the attempt, is put back.
                         MIO_reset();
                         MEVV_ERROR = pending;
                         return MTR_new_mmm_string("<<error>>");
                     });
}

// The stored length is checked against the cell's size before any byte is compared: a cell of 12
// bytes admits a length of at most 8. A string with a zero byte inside never matches, because
// strlen stops there.
bool MUT_str_cmp(MMMTheader* string, const char* text) {
    if (!string || !text || string->getType() != MMM_STRING || string->getSize() < 4) return false;
    const int32_t n = MTR_string_length(string);
    if (n < 0 || static_cast<size_t>(n) > string->getSize() - 4) return false;
    return std::strlen(text) == static_cast<size_t>(n) &&
           std::memcmp(MTR_get_string(string), text, static_cast<size_t>(n)) == 0;
}

MMMTheader* MUT_new_cat_ident(MMMTheader* string) { return MTR_new_cat_ident_MMMstring(string); }

// The name is the identifier's first operand. Lengths are compared before bytes, so memcmp stays
// within both strings.
bool MUT_ident_has_name(MMMTheader* object, MMMTheader* string) {
    if (!MTR_is_cat(object, DOM_IDENT) || MMMcounter(object) < 1) return false;
    MMMTheader* name = MTR_son(object, 0);
    if (!name || name->getType() != MMM_STRING || !string || string->getType() != MMM_STRING)
        return false;
    const int32_t n = MTR_string_length(name);
    return n == MTR_string_length(string) && n >= 0 &&
           std::memcmp(MTR_get_string(name), MTR_get_string(string), static_cast<size_t>(n)) == 0;
}
