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
#include "lang/msu_operands.h"
#include "io/mio_char.h"
#include "io/mio_out.h"
#include "base/mev_error.h"
#include "main/mut_error.h"
#include "base/zel_env.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "base/zel_hooks.h"

namespace {

// Flattener modes: operands after the operator / every son.
constexpr int32_t kFlatOperands = 2;
constexpr int32_t kFlatAllSons = 4;

// ---------------------------------------------------------------------------
// Defaults of the services
// ---------------------------------------------------------------------------
void no_pref_defaults(const MUTT_pref_defaults&) {}

void no_pref_values(MUTT_pref_values& v) {
    for (MMMTheader** p : {&v.output, &v.alias, &v.postOutput, &v.complete, &v.postInput,
                           &v.filterInput, &v.callBack, &v.callOnExit, &v.noProcRemTab,
                           &v.userOptions}) {
        MMMfree(*p);
        *p = nullptr;
    }
}

void nothing() {}

[[noreturn]] bool no_flat(MMMTheader**, int32_t) { MEV_set_error(kErrInternal, "MGS_flat"); }

long start_time() {
    return ZELV_env.startWallTime > 0 ? ZELV_env.startWallTime / 1000 : static_cast<long>(std::time(nullptr));
}

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------
MMMTheader* son(MMMTheader* x, size_t i) { return *MMMgetPtrAdr(x, i); }

// The value of an integer index: true for a DOM_INT (its value in *v),
// and for a multi-word integer (*big set: it lies outside every range).
bool int_index(MMMTheader* x, int64_t* v, bool* big) {
    *big = false;
    if (MTR_is_cat(x, DOM_INT)) {
        *v = MTRV_services.int_value(x);
        return true;
    }
    if (MTR_is_cat(x, CAT_BIG_INT)) {
        *big = true;
        *v = 0;
        return true;
    }
    return false;
}

bool is_range(MMMTheader* x) {
    return ID__range && MTR_is_expr(x, ID__range) && MMMcounter(x) == 3;
}

bool is_exprseq(MMMTheader* x) { return ID__exprseq && MTR_is_expr(x, ID__exprseq); }

// A negative position counts from the end of n.
int64_t from_end(int64_t i, int64_t n) { return i < 0 ? i + n + 1 : i; }

// Stores value (new reference) into son i of the private cell and updates
// the signature; returns the old son.
MMMTheader* replace_son(MMMTheader* cell, size_t i, MMMTheader* value) {
    MMMTheader** slot = MMMgetPtrAdr(cell, i);
    MMMTheader* old = *slot;
    const uint32_t oldSig = old ? old->getSig() : 0;
    *slot = MMMcopy(value);
    MSG_change_sig(cell, i, oldSig);
    return old;
}

// Removes son i of *cell (made private) and returns it.
MMMTheader* remove_son(MMMTheader** cell, size_t i) {
    MMMTheader* c = MMMchange(cell);
    const size_t n = MMMcounter(c);
    MMMTheader* old = son(c, i);
    MMMshift(c, i + 1, c, i, n - i - 1);
    *MMMgetPtrAdr(c, n - 1) = nullptr;
    MMMnewcounter(cell, n - 1);
    MSG_sig(*cell);
    return old;
}

void release_path_values() {
    for (MMMTheader** p : {&ZELV_env.libPathValue, &ZELV_env.readPathValue,
                           &ZELV_env.writePathValue, &ZELV_env.packPathValue}) {
        MMMfree(*p);
        *p = nullptr;
    }
}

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
    MUTV_services.pref_set_values(v);
}

// Everything MUT_exit releases, without touching the error printer.
void release_all() {
    MUTV_services.pref_release();
    release_path_values();
}

}  // namespace

const MUTT_services MUTV_default_services = {
    no_pref_defaults, no_pref_values, nothing, no_flat, start_time, nothing, nothing, nothing,
};
MUTT_services MUTV_services = MUTV_default_services;

// ---------------------------------------------------------------------------
// Lifecycle
// ---------------------------------------------------------------------------
void MUT_first_init() {
    MUTT_pref_defaults d;
    d.secureKernel = ZELV_env.optSecure;
    d.signedLibOnly = ZELV_env.optSignedLib;
    d.echo = ZELV_env.optEcho;
    d.prompt = ZELV_env.optPrompt;
    d.warnChanges = ZELV_env.optWarn;
    MUTV_services.pref_set_defaults(d);
}

void MUT_init() {
    init_values();
    MUT_install_error_printer();
}

void MUT_reset() {
    release_all();
    MUT_first_init();
    init_values();
    MUTV_services.forget_signed_files();
}

void MUT_exit() {
    release_all();
    MUT_remove_error_printer();
}

// ---------------------------------------------------------------------------
// Clocks, resources, alarm, system
// ---------------------------------------------------------------------------
void MUT_print_resources() {
    const long stack = MCA_stack_in_use();
    MIO_printf(MIOV_ot_other, "[used=%ldk, reserved=%ldk, seconds=%ld]\n",
               (static_cast<long>(MMMused_memory()) + stack) / 1000,
               (static_cast<long>(MMMreserved_memory()) + stack) / 1000,
               static_cast<long>(std::time(nullptr)) - MUTV_services.calc_time());
}

void MUT_print_statistics(MIOT_collect* collector) {
    if (!collector) return;
    collector->add("STATISTICS:\n\n");
    collector->printf("Used bytes:            %8ld\n", static_cast<long>(MMMused_memory()));
    collector->printf("Reserved bytes:        %8ld\n", static_cast<long>(MMMreserved_memory()));
}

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

int MUT_system(const char* command) {
    if (ZELV_env.secureKernel()) MEV_set_error(kErrSecure, "system call");
    if (!command) MEV_set_error(kErrIllegalArg, "system");
    return std::system(command);
}

// ---------------------------------------------------------------------------
// Messages and names
// ---------------------------------------------------------------------------
MMMTheader* MUT_get_message(int32_t number) {
    const char* text;
    switch (number) {
    case 2001: text = "Please enter expression : "; break;
    case 2002: text = "Please enter text : "; break;
    default: text = "Warning message not found"; break;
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
    MMMTheader* name = son(env, static_cast<size_t>(slot));
    if (!name) return nullptr;
    if (MTR_is_cat(name, DOM_PROC) || MTR_is_cat(name, DOM_NIL))
        return MTR_new_mmm_string("anonymous");
    MNST_ref keep(MMMcopy(name));
    // A pending user interrupt waits until the name is made: it would
    // otherwise abort the naming of the error it is being reported in.
    struct Naming {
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
                         MIO_reset();
                         MEVV_ERROR = pending;
                         return MTR_new_mmm_string("<<error>>");
                     });
}

bool MUT_str_cmp(MMMTheader* string, const char* text) {
    if (!string || !text || string->getType() != MMM_STRING || string->getSize() < 4) return false;
    const int32_t n = MTR_string_length(string);
    if (n < 0 || static_cast<size_t>(n) > string->getSize() - 4) return false;
    return std::strlen(text) == static_cast<size_t>(n) &&
           std::memcmp(MTR_get_string(string), text, static_cast<size_t>(n)) == 0;
}

MMMTheader* MUT_new_cat_ident(MMMTheader* string) { return MTR_new_cat_ident_MMMstring(string); }

bool MUT_ident_has_name(MMMTheader* object, MMMTheader* string) {
    if (!MTR_is_cat(object, DOM_IDENT) || MMMcounter(object) < 1) return false;
    MMMTheader* name = son(object, 0);
    if (!name || name->getType() != MMM_STRING || !string || string->getType() != MMM_STRING)
        return false;
    const int32_t n = MTR_string_length(name);
    return n == MTR_string_length(string) && n >= 0 &&
           std::memcmp(MTR_get_string(name), MTR_get_string(string), static_cast<size_t>(n)) == 0;
}

// ---------------------------------------------------------------------------
// Expression sequences and lists
// ---------------------------------------------------------------------------
MMMTheader* MUT_read_exprseq(MMMTheader* sequence, MMMTheader* index) {
    if (!index || MMMcounter(index) != 3 || !sequence) MEV_set_error(kErrIndexType, "_index");
    const int64_t n = static_cast<int64_t>(MMMcounter(sequence)) - 1;
    MMMTheader* i = son(index, 2);
    int64_t v;
    bool big;
    if (int_index(i, &v, &big)) {
        v = from_end(v, n);
        if (big || v < 0 || v > n) MEV_set_error(kErrIndexRange, "_index");
        return MMMcopy(son(sequence, static_cast<size_t>(v)));
    }
    if (!is_range(i)) MEV_set_error(kErrIndexType, "_index");
    int64_t l, h;
    bool bigL, bigH;
    if (!int_index(son(i, 1), &l, &bigL) || !int_index(son(i, 2), &h, &bigH) || bigL || bigH)
        MEV_set_error(kErrIndexRange, "_index");
    l = from_end(l, n);
    h = from_end(h, n);
    if (h > n || l < 1) MEV_set_error(kErrIndexRange, "_index");
    if (h < l) return MMMcopy(ZELV_CAT_NULL);
    if (h == l) return MMMcopy(son(sequence, static_cast<size_t>(l)));
    MMMTheader* seq = MTR_new_cat_expr_array(ID__exprseq, static_cast<size_t>(h - l + 1),
                                             MMMgetPtrAdr(sequence, static_cast<size_t>(l)));
    return seq;
}

MMMTheader* MUT_replace_exprseq(MMMTheader** sequence, MMMTheader* index, MMMTheader* value,
                                int32_t* error, int32_t flags) {
    *error = 0;
    if (!index || MMMcounter(index) != 3) {
        *error = kErrArgCount;
        return MMMcopy(value);
    }
    const int64_t n = static_cast<int64_t>(MMMcounter(*sequence)) - 1;
    int64_t i;
    bool big;
    if (!int_index(son(index, 2), &i, &big) || big || i < 1 || i > n) {
        *error = kErrBadIndex;
        return MMMcopy(value);
    }
    const size_t at = static_cast<size_t>(i);
    if (MTR_is_cat(value, DOM_NULL) || (MTR_is_cat(value, DOM_NIL) && (flags & MUT_DELETE_NIL)))
        return remove_son(sequence, at);
    MMMTheader* old = replace_son(MMMchange(sequence), at, value);
    if (is_exprseq(value)) {
        MNST_ref keep(old);
        MUTV_services.flat(sequence, kFlatOperands);
        return keep.release();
    }
    return old;
}

MMMTheader* MUT_replace_list(MMMTheader** list, MMMTheader* index, MMMTheader* value, int32_t k,
                             int32_t* error, int32_t flags) {
    *error = 0;
    if (!index || k < 0 || MMMcounter(index) != static_cast<size_t>(k) + 1) {
        *error = kErrArgCount;
        return MMMcopy(value);
    }
    const int64_t n = static_cast<int64_t>(MMMcounter(*list));
    MMMTheader* idx = son(index, static_cast<size_t>(k));
    int64_t i;
    bool big;
    if (int_index(idx, &i, &big)) {
        i = from_end(i, n);
        if (big || i < 1 || i > n) {
            *error = kErrBadIndex;
            return MMMcopy(value);
        }
        const size_t at = static_cast<size_t>(i - 1);
        if (MTR_is_cat(value, DOM_NULL) || (MTR_is_cat(value, DOM_NIL) && (flags & MUT_DELETE_NIL))) {
            MMMTheader* shorter = MTR_new_cat_stat_list(static_cast<size_t>(n - 1));
            MTR_set_cat_flags(shorter, MTR_cat_flags(*list));
            for (size_t j = 0, t = 0; j < static_cast<size_t>(n); ++j)
                if (j != at) *MMMgetPtrAdr(shorter, t++) = MMMcopy(son(*list, j));
            MSG_sig(shorter);
            MMMTheader* old = MMMcopy(son(*list, at));
            MMMfree(*list);
            *list = shorter;
            return old;
        }
        MMMTheader* old = replace_son(MMMchange(list), at, value);
        if (is_exprseq(value)) {
            MNST_ref keep(old);
            if (MUTV_services.flat(list, kFlatAllSons)) MSG_sig(*list);
            return keep.release();
        }
        return old;
    }
    if (!is_range(idx)) {
        *error = kErrBadIndex;
        return MMMcopy(value);
    }
    if (!MTR_is_cat(value, DOM_LIST)) {
        *error = kErrIllegalArg;
        return MMMcopy(value);
    }
    int64_t l, h;
    bool bigL, bigH;
    if (!int_index(son(idx, 1), &l, &bigL) || !int_index(son(idx, 2), &h, &bigH) || bigL || bigH) {
        *error = kErrBadIndex;
        return MMMcopy(value);
    }
    l = from_end(l, n);
    h = from_end(h, n);
    if (l < 1 || h < 1) {
        *error = kErrBadIndex;
        return MMMcopy(value);
    }
    // Entries before l (NIL beyond the end), the new entries, the entries
    // after h. A range that ends before it starts inserts at l.
    const int64_t m = static_cast<int64_t>(MMMcounter(value));
    const int64_t after = h > l - 1 ? h : l - 1;
    const int64_t tail = after < n ? n - after : 0;
    const int64_t total = (l - 1) + m + tail;
    if (total > static_cast<int64_t>(MMM_MAX_SONS)) {
        *error = kErrBadIndex;
        return MMMcopy(value);
    }
    MMMTheader* result = MTR_new_cat_stat_list(static_cast<size_t>(total));
    if (!result) {
        *error = kErrNoMemory;
        return MMMcopy(value);
    }
    MTR_set_cat_flags(result, MTR_cat_flags(*list));
    size_t t = 0;
    for (int64_t j = 1; j < l; ++j)
        *MMMgetPtrAdr(result, t++) = MMMcopy(j <= n ? son(*list, static_cast<size_t>(j - 1)) : ZELV_CAT_NIL);
    for (int64_t j = 0; j < m; ++j) *MMMgetPtrAdr(result, t++) = MMMcopy(son(value, static_cast<size_t>(j)));
    for (int64_t j = after + 1; j <= n; ++j)
        *MMMgetPtrAdr(result, t++) = MMMcopy(son(*list, static_cast<size_t>(j - 1)));
    MSG_sig(result);
    MMMfree(*list);
    *list = result;
    return MMMcopy(value);
}
