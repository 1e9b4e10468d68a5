/*
 * Loads modules from shared libraries or a built-in table and makes their functions callable as
 * values of the language. One table of records, sorted by name, holds what is loaded; use counts,
 * a static mark and last-use times decide what may leave it when room is short or modules have
 * been idle. A function value names its module and function by text, so a call looks the module
 * up, loads it again if it has gone, then finds the function and runs it. MDM_init must create the
 * table before a load, and MDM_exit takes it down. Module code leaves early by a jump, which
 * MDM_call turns into a result or a kernel error.
 */
#include "main/mdm_modules.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "arith/mca_number.h"
#include "base/mbs_errcodes.h"
#include "base/mbs_restore.h"
#include "base/mev_error.h"
#include "base/zel_env.h"
#include "io/mfo_file.h"
#include "out/mio_out.h"
#include "lang/mee_domain.h"
#include "lang/mev_eval.h"
#include "lang/mev_header.h"
#include "lang/mev_pref.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"
#include "store/mse_set.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_code.h"
#include "store/mtr_codes.h"
#include "store/mtr_constructors.h"
#include "store/mtr_names.h"

// Null before MDM_init and after MDM_exit, so the lookup, load, unload and sweep routines test it
// first. The entries stay sorted by name.
MDMT_list* MDMV_list = nullptr;
long MDMV_support = 1;
long MDMV_unload_support = 1;
// Least number of seconds between two sweeps of MDM_aging.
long MDMV_aging = 10;
// Idle seconds after which a sweep unloads a module; 0 switches the sweeps off.
long MDMV_age_max = 0;
const char* const MDMV_version = "MDM_V320";
// Evaluation code shared by the executors of module functions. It is fetched on first need, held
// here and released in MDM_exit.
MMMTheader* MDMV_EVAL_EXEC = nullptr;
// Modules linked into the kernel. The entry with a null name ends the table, and loops over it
// rely on that.
MDMT_pmod MDMV_pmod[] = {{nullptr, nullptr}};
long MDMV_pmod_num = 0;

namespace {

// MDM_set_error uses the error code as the index, so the order of these texts must follow the MDM_
// codes.
const char* const kErrorText[] = {
    "",
    "Can't unload module(s)",
    "No module currently loaded",
    "Can't find module",
    "Module table full",
    "Bad module, can't initialize",
    "Bad module, can't load",
    "Not enough memory, can't load module",
    "Permission denied, can't read module",
    "Bad type of file, can't load module",
    "So far, modules are not supported on this sytem.",
    "Unknown module function",
    "Module static or in use, can't unload",
    "Can't initialize generics",
    "Module doesn't fit Kalix kernel version",
    "Bad name or path too long",
    "Secure kernel, permission denied",
    "Bad signature, permission denied",
};
constexpr int kErrorCount = sizeof kErrorText / sizeof kErrorText[0];
const char* const kNoInfo = "Modul: unknown\nInfo : unknown";

// Time of the last sweep, kept apart from the records because the pause between sweeps applies to
// the whole table.
time_t last_aging = 0;

// Operand 0 is the function, so f(a, b) with three operands gives 2. The test keeps an empty cell
// from wrapping the unsigned subtraction round.
size_t nargs(MMMTheader* call) { return MMMcounter(call) > 0 ? MMMcounter(call) - 1 : 0; }

bool is_string(MMMTheader* x) { return x && MTR_category(x) == DOM_STRING; }

// A folder or file that others may write is refused: a module runs with
// the kernel's rights.
bool safe_owner(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    // One write bit for group or others is enough to refuse: mode 0664 fails, 0644 passes.
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return false;
    const size_t slash = path.find_last_of('/');
    // The folder counts as well, because whoever may write there can swap the file. "/a.mdm" gives
    // "/", and a bare "a.mdm" gives ".".
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    if (stat(folder.c_str(), &st) != 0) return false;
    // A sticky world-writable folder (/tmp) still lets others replace
    // nothing they do not own, but a module there is as good as foreign.
    return !(st.st_mode & (S_IWGRP | S_IWOTH));
}

// The folders of READPATH: a string or a sequence of strings.
void read_path_folders(std::vector<std::string>& out) {
    MMMTheader* rp = ZELV_env.readPathValue;
    if (!rp) return;
    if (is_string(rp)) {
        out.emplace_back(MSR_get_string(rp));
        return;
    }
    // Operand 0 is the head of the sequence and is skipped; operands that are no strings are
    // passed over without a message.
    if (MTR_category(rp) == DOM_EXPR)
        for (size_t i = 1; i < MMMcounter(rp); ++i)
            if (is_string(MTR_son(rp, i))) out.emplace_back(MSR_get_string(MTR_son(rp, i)));
}

// Index of the record with exactly this name, or -1, also when there is no table yet.
int find_index(const char* name) {
    if (!MDMV_list) return -1;
    for (uint32_t i = 0; i < MDMV_list->count; ++i)
        if (MDMV_list->entries[i]->name == name) return static_cast<int>(i);
    return -1;
}

// Takes the record out of the table and deletes it without closing its library, so the caller
// closes the handle first. Pointers to the record are dead afterwards.
void remove_entry(MDM_mod_t* m) {
    if (!MDMV_list) return;
    for (uint32_t i = 0; i < MDMV_list->count; ++i) {
        if (MDMV_list->entries[i] != m) continue;
        // Closes the gap and keeps the order: with 5 entries and i = 1, the 3 pointers behind it
        // move down by one.
        std::memmove(MDMV_list->entries + i, MDMV_list->entries + i + 1,
                     (MDMV_list->count - i - 1) * sizeof(MDM_mod_t*));
        --MDMV_list->count;
        break;
    }
    delete m;
}

// Adds an empty record at its sorted place; null when memory runs out. The caller must have made
// room and looked for the name before, since neither the capacity nor a duplicate is tested here.
MDM_mod_t* insert_entry(const char* name) {
    MDM_mod_t* m = new (std::nothrow) MDM_mod_t;
    if (!m) return nullptr;
    m->name = name;
    uint32_t at = 0;
    while (at < MDMV_list->count && MDMV_list->entries[at]->name.compare(name) <= 0) ++at;
    // Shifts the tail up by one slot first, otherwise the new pointer would overwrite the entry
    // standing at this place.
    std::memmove(MDMV_list->entries + at + 1, MDMV_list->entries + at,
                 (MDMV_list->count - at) * sizeof(MDM_mod_t*));
    MDMV_list->entries[at] = m;
    ++MDMV_list->count;
    return m;
}

// Start function of a built-in module, or null. MDM_load also uses the null answer to tell library
// modules from built-in ones.
MDMT_modul_init pseudo_init(const char* name) {
    for (MDMT_pmod* p = MDMV_pmod; p->name; ++p)
        if (std::strcmp(p->name, name) == 0) return p->init;
    return nullptr;
}

// dlerror may have nothing to report and then gives null, which must not reach the format.
void sys_unload_message() {
    const char* e = dlerror();
    std::fprintf(stderr, "MDM_sys_unload: %s\n", e ? e : "");
}

// Maps and initialises the module of an entry; 0 or an error code.
int initialise(MDM_mod_t* m, const std::string& path) {
    // Both kinds of module meet in one call of their start function, which fills in the record.
    // After a failure the library is closed here and the handle cleared, because remove_entry,
    // which follows in MDM_load, does not close it.
    MDMT_modul_init init = nullptr;
    if (m->pseudo) {
        init = pseudo_init(m->name.c_str());
    } else {
        // Lazy binding looks up a function the library needs when it is first called, so a missing
        // one need not fail the load here.
        m->handle = dlopen(path.c_str(), RTLD_LAZY);
        if (!m->handle) {
            const char* e = dlerror();
            std::fprintf(stderr, "MDM_sys_load: %s\n", e ? e : "");
            return MDM_BAD_LOAD;
        }
        // The module shows its version by exporting a symbol of that name. Lacking it brings a
        // warning, and loading goes on.
        if (!dlsym(m->handle, MDMV_version))
            MIO_printf(MIOV_ot_other,
                       "\nWARNING: dynamic module version conflict; please use V-%d.%d.%d of\n"
                       "MODULE : %s\n\n",
                       3, 2, 0, path.c_str());
        // The start function may be exported under one of three spellings; they are tried in this
        // order and the first one found is taken.
        for (const char* entry :
             {"MDM_modul_init", "_MDM_modul_init", "_MDM_modul_init__FPiPPvPFl_Pv"}) {
            init = reinterpret_cast<MDMT_modul_init>(dlsym(m->handle, entry));
            if (init) break;
        }
        if (!init) {
            if (dlclose(m->handle) != 0) sys_unload_message();
            m->handle = nullptr;
            return MDM_BAD_INIT;
        }
    }
    if (!init) return MDM_BAD_INIT;
    const int r = init(MDM_KERNEL_VERSION, &m->signature, &m->info, &m->attributes, &m->count,
                       &m->functions, MDM_object);
    // The attributes are known once the start function has filled them in, so the secure-kernel
    // test has to come after the call.
    if (r == 0 && MEVV_pref.secureKernel && !(m->attributes & MDM_ATTR_SECURE)) {
        if (m->handle && dlclose(m->handle) != 0) sys_unload_message();
        m->handle = nullptr;
        return MDM_SECURE;
    }
    if (r != 0 && m->handle) {
        if (dlclose(m->handle) != 0) sys_unload_message();
        m->handle = nullptr;
    }
    return r;
}

// Closes the library of an entry that failed to start and removes it.
void drop(MDM_mod_t* m) {
    if (!m->pseudo && m->handle && dlclose(m->handle) != 0) sys_unload_message();
    remove_entry(m);
}

// Initialises a new entry; 0 or an error code. The module cannot be
// unloaded while it starts; an error raised inside its initialisation
// removes the entry like any other failure and then travels on.
int start(MDM_mod_t* m, const std::string& path) {
    ++m->use;
    try {
        const int r = initialise(m, path);
        --m->use;
        return r;
    } catch (const MDMT_jump&) {
        drop(m);
        if (MV_errnum == -1) {
            MMMfree(MV_result);
            MV_result = nullptr;
            return MDM_BAD_INIT;
        }
        MEV_set_error(kErrPlainText, MV_errstr ? MV_errstr : "");
    } catch (...) {
        drop(m);
        throw;
    }
}

// The function environment of a module function (new).
// Appends to *exec the generic methods of its function (operand 2) from
// the generics table: the operands of a table value.
void append_generics(MMMTheader** exec, MMMTheader* generics) {
    if (!generics) return;
    MMMTheader* value = nullptr;
    // The table is keyed by function name, which is operand 2 of the executor. A function without
    // an entry leaves the executor as it is.
    if (!MTA_read_table(generics, MTR_son(*exec, 2), 0, &value) || !value) return;
    MNST_ref hold(value);
    if (MTR_category(value) != DOM_TABLE) {
        MIO_printf(MIOV_ot_other, "Warning: Bad format of generic table: \"%s\".\n",
                   MSR_get_string(MTR_son(*exec, 2)));
        return;
    }
    MNST_ref ops(MFcall("(t) -> [op(t)]", 1, MMMcopy(value)));
    // New methods go behind the present operands: with 5 operands and 3 methods the executor grows
    // to 8, and the methods sit at 5, 6 and 7, where MDM_get_generic finds them as 1, 2 and 3.
    const size_t n = MMMcounter(ops), old = MMMcounter(*exec);
    if (n == 0) return;
    MMMchange(exec);
    MMMnewcounter(exec, old + n);
    for (size_t i = 0; i < n; ++i) MMMset(MMMgetPtrAdr(*exec, old + i), MMMcopy(MTR_son(ops, i)));
    // The operands have changed, so the signature has to be computed anew.
    MSG_sig(*exec);
}

// Builds the value without touching the module itself: the two names are stored as text and
// resolved when the function is called. A null domain or a null generics table is allowed.
MMMTheader* make_func_env(const char* module, const char* function, MMMTheader* domain,
                          MMMTheader* generics = nullptr) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MDM_eval_loadmod);
    // The built-ins register their codes after the module set-up.
    if (!MDMV_EVAL_EXEC)
        MDMV_EVAL_EXEC = MTR_find_code_for_number(static_cast<long>(MTR_CODE_MDM_eval_exec));
    if (!MDMV_EVAL_EXEC) MEV_set_error(kErrInternal, fn);
    // Operand order that other routines rely on: 0 the evaluation code, 1 the module name, 2 the
    // function name, 3 the remember table (nil until MDM_postfix stores a result), 4 the domain or
    // nil, and from 5 on the generic methods.
    MNST_ref exec(MTR_new_cat_exec(5));
    MMMset(MMMgetPtrAdr(exec, 0), MMMcopy(MDMV_EVAL_EXEC));
    MMMset(MMMgetPtrAdr(exec, 1), MTR_new_cat_string(module));
    MMMset(MMMgetPtrAdr(exec, 2), MTR_new_cat_string(function));
    MMMset(MMMgetPtrAdr(exec, 3), MTR_new_cat_nil());
    MMMset(MMMgetPtrAdr(exec, 4), domain ? MMMcopy(domain) : MTR_new_cat_nil());
    MSG_sig(exec);
    // Must follow the filling of operand 2, which serves as the key into the generics table.
    append_generics(exec.addr(), generics);
    MNST_ref printer(MTR_new_cat_exec(4));
    MMMset(MMMgetPtrAdr(printer, 0), MTR_find_code_for_number(1101L));
    MMMset(MMMgetPtrAdr(printer, 1), MCA_new_int(0));
    MMMset(MMMgetPtrAdr(printer, 2), MTR_new_cat_string(function));
    MMMset(MMMgetPtrAdr(printer, 3), MTR_new_cat_string(function));
    MSG_sig(printer);
    MMMTheader* fenv = MTR_new_cat_func_env();
    MMMset(MMMgetPtrAdr(fenv, 0), exec.release());
    MMMset(MMMgetPtrAdr(fenv, 1), printer.release());
    MMMset(MMMgetPtrAdr(fenv, 2), MTR_new_cat_nil());
    MSG_sig(fenv);
    return fenv;
}

// The generics table of a module's ".mdg" file (new), or null.
MMMTheader* read_generics(const char* name) {
    std::string path;
    // A module without such a file is normal, so this way out is silent; a file holding something
    // other than a table brings a warning. Both give null, and the caller goes on without
    // generics.
    if (MDM_which(name, ".mdg", path) != 0) return nullptr;
    MNST_ref r(MFcall("(p) -> fread(p, Plain)", 1, MTR_new_cat_string(path.c_str())));
    if (r.get() && MTR_category(r.get()) == DOM_TABLE) return r.release();
    MIO_printf(MIOV_ot_other, "Warning: Bad format of generic-file \"%s\".\n", path.c_str());
    return nullptr;
}

// Closes the activations a module function opened with MDM_prefix and
// left open (it raised an error, or it never called MDM_postfix).
void close_activations(MMMTheader* act) {
    // Walks from the innermost activation outwards until the one that was active before the call.
    // If the function opened B and then C on top of A, C is freed first, then B, and A is active
    // again.
    while (MEVV_ACT_ENV != act && MPE_is_env(MEVV_ACT_ENV)) {
        MMMTheader* env = MEVV_ACT_ENV;
        // The caller has to be read before the activation is freed, as the link lives inside it.
        MEVV_ACT_ENV = MTR_son(env, MPE_CALLER);
        MPE_free_env(env, false);
    }
    // Covers the case where the chain ended without meeting the saved activation.
    MEVV_ACT_ENV = act;
}

// Holds a module in the table for a scope: unloading, eviction and aging pass over records whose
// count is not 0. Scopes may nest, as the count goes up and down by one.
struct UseGuard {
    MDM_mod_t* m;
    explicit UseGuard(MDM_mod_t* mod) : m(mod) { ++m->use; }
    ~UseGuard() {
        --m->use;
        // Taken at the end, so idle time runs from the end of a call and a long call does not look
        // like a long pause.
        m->lastUse = time(nullptr);
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Set-up
// ---------------------------------------------------------------------------
int MDM_init(int capacity) {
    // The code may not be registered yet at this point and then stays null; make_func_env tries
    // again.
    if (!MDMV_EVAL_EXEC)
        MDMV_EVAL_EXEC = MTR_find_code_for_number(static_cast<long>(MTR_CODE_MDM_eval_exec));
    MDMV_age_max = 0;
    // A second call keeps the table and its loaded modules and changes just the capacity and the
    // aging state.
    if (!MDMV_list) {
        MDMV_list = new (std::nothrow) MDMT_list;
        if (!MDMV_list) return MDM_NO_MEMORY;
        MDMV_list->count = 0;
    }
    // Limits the request to 1 through 256: 0 becomes 1 and 1000 becomes 256.
    MDMV_list->capacity = static_cast<uint32_t>(std::clamp(capacity, 1, 256));
    MDMV_pmod_num = 0;
    for (MDMT_pmod* p = MDMV_pmod; p->name; ++p) ++MDMV_pmod_num;
    return 0;
}

void MDM_init_default() { MDM_init(16); }

int MDM_reset() {
    MDMV_age_max = 0;
    if (!MDMV_list) return MDM_NO_MEMORY;
    int r = 0;
    // Runs from the end, because an unload moves the later entries down by one and a forward loop
    // would skip the next one.
    for (int i = static_cast<int>(MDMV_list->count) - 1; i >= 0; --i) {
        // An unload may have shortened the table by more than one entry, leaving this index past
        // its end.
        if (i >= static_cast<int>(MDMV_list->count)) continue;
        MDM_mod_t* m = MDMV_list->entries[i];
        if (m->use || (m->attributes & MDM_ATTR_STATIC)) continue;
        r |= MDM_unload(nullptr, m, false);
    }
    return r;
}

void MDM_exit() {
    MDM_reset();
    if (MDMV_list) {
        // Modules that are static, still in use or could not be closed are left after the reset;
        // their records go here.
        for (uint32_t i = 0; i < MDMV_list->count; ++i) delete MDMV_list->entries[i];
        delete MDMV_list;
        MDMV_list = nullptr;
    }
    MMMfree(MDMV_EVAL_EXEC);
    MDMV_EVAL_EXEC = nullptr;
}

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------
bool MDM_invalid_name(const char* name) {
    // Null is tested before the length is taken. The empty name is refused as well.
    if (!name || std::strlen(name) > 2032 || !*name) return true;
    // These characters could turn the name into a path or give it an extension: "../x" is refused,
    // while "x" passes and gets its folder and ending from MDM_which.
    return std::strpbrk(name, "/:\\.-") != nullptr;
}

bool MDM_exist(const char* path) { return path && MFO_file_exist(path); }

// Gives 0 and the path, or an error code. The first folder that has the file decides, even if the
// file cannot be read there; later folders are then not tried.
int MDM_which(const char* name, const char* extension, std::string& path) {
    if (std::strlen(name) > 1920) {
        path = "UNKNOWN";
        return MDM_NOT_FOUND;
    }
    const std::string file = std::string(name) + extension;
    // The module path first, then the folders of READPATH; the working
    // folder is searched only when READPATH names it.
    std::vector<std::string> folders;
    if (!ZELV_env.modulePath.empty()) {
        std::string mp = ZELV_env.modulePath;
        // With the program in "/opt/k/bin", the path "lib" gives "/opt/k/bin/../lib" and then
        // "lib", whereas "modules" gives just the first. An absolute path is taken alone.
        if (mp[0] == '/') {
            folders.push_back(mp);
        } else {
            // The default relative path is the installation's folder beside
            // the program; a relative path given with -m is taken as given.
            if (!ZELV_env.programDir.empty()) folders.push_back(ZELV_env.programDir + "/../" + mp);
            if (mp != "modules") folders.push_back(mp);
        }
    }
    read_path_folders(folders);
    for (const std::string& f : folders) {
        std::string candidate;
        MFO_create_file_name(candidate, f.c_str(), file.c_str());
        if (!MFO_file_exist(candidate.c_str())) continue;
        path = candidate;
        // The path is set before this test, so a caller told that the file is unreadable still has
        // its name.
        return access(candidate.c_str(), R_OK) == 0 ? 0 : MDM_NO_READ;
    }
    path.clear();
    return MDM_NOT_FOUND;
}

// ---------------------------------------------------------------------------
// Loading and unloading
// ---------------------------------------------------------------------------
MDM_mod_t* MDM_find(const char* name) {
    // The record stays owned by the table; the pointer holds until the module is unloaded.
    const int i = find_index(name);
    return i < 0 ? nullptr : MDMV_list->entries[i];
}

// Finds or loads a module and gives 0 with its record, or an error code with *record untouched.
// The record is not marked as in use, so a caller that runs other code while it needs the module
// has to guard it.
int MDM_load(const char* name, MDM_mod_t** record) {
    if (!MDMV_list) return MDM_NO_MEMORY;
    // The name of a module function's executor can be changed in the
    // language: a folder in it would load from outside the search path.
    if (MDM_invalid_name(name)) return MDM_BAD_NAME;
    // A loaded module is answered before the file is searched, so a changed file takes effect
    // after an unload.
    if (MDM_mod_t* m = MDM_find(name)) {
        *record = m;
        return 0;
    }
    // Built-in modules come first: a file of the same name is not looked at, and the file tests
    // are skipped.
    const bool pseudo = pseudo_init(name) != nullptr;
    std::string path;
    if (!pseudo) {
        const int w = MDM_which(name, ".mdm", path);
        if (w != 0) return w;
        if (!MUT_isSecureFileAccess(path.c_str(), "x")) return MDM_SECURE;
        // The file at the end of every link is the one checked and mapped; a
        // name without a folder would send dlopen to the library path.
        char* real = realpath(path.c_str(), nullptr);
        if (!real) return MDM_NOT_FOUND;
        path = real;
        std::free(real);
        struct stat st;
        // Opening a pipe or a device would wait or read for ever.
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return MDM_BAD_FILE;
        if (!safe_owner(path)) return MDM_NO_READ;
    }
    // Room is made before the insertion, since insert_entry does not check the capacity.
    if (MDMV_list->count >= MDMV_list->capacity && MDM_kick_out() != 0) return MDM_TABLE_FULL;
    MDM_mod_t* m = insert_entry(name);
    if (!m) return MDM_NO_MEMORY;
    m->pseudo = pseudo;
    int r = start(m, path);
    // A module that reports lack of memory is tried again after others have been evicted. The loop
    // ends when the start gives another answer or nothing more can be evicted.
    while (r == MDM_NO_MEMORY) {
        // The failed record must leave the table before the eviction: its use count is back down,
        // so MDM_kick_out could pick it while m still points to it.
        remove_entry(m);
        if (MDM_kick_out() != 0) return MDM_NO_MEMORY;
        m = insert_entry(name);
        if (!m) return MDM_NO_MEMORY;
        m->pseudo = pseudo;
        r = start(m, path);
    }
    if (r != 0) {
        remove_entry(m);
        return r;
    }
    // MDM_eval_loadmod turns this text into a string value, so a module that gave none gets a
    // placeholder.
    if (!m->info) m->info = kNoInfo;
    m->lastUse = time(nullptr);
    m->use = 0;
    *record = m;
    return 0;
}

// A given record takes precedence over the name. A module that is not loaded counts as success,
// since the wanted state is already there.
int MDM_unload(const char* name, MDM_mod_t* record, bool force) {
    if (!MDMV_list) return 0;
    MDM_mod_t* m = record ? record : (name ? MDM_find(name) : nullptr);
    if (!m || find_index(m->name.c_str()) < 0) return 0;
    // Force overrides the static mark but not the use count: code of a module in use may still be
    // on the call stack.
    if (m->use || ((m->attributes & MDM_ATTR_STATIC) && !force)) return MDM_IN_USE;
    // If the library cannot be closed, the record stays in the table, matching the code that is
    // still mapped.
    if (!m->pseudo && m->handle && dlclose(m->handle) != 0) {
        sys_unload_message();
        return MDM_CANT_UNLOAD;
    }
    remove_entry(m);
    return 0;
}

// Makes room in two steps: first the modules that ask to be unloaded when idle go, all together;
// if there were none, or the last of them failed, the one unused for the longest time goes. Gives
// 0 when room was made.
int MDM_kick_out() {
    if (!MDMV_list || MDMV_list->count == 0) return MDM_NONE_LOADED;
    std::vector<MDM_mod_t*> idle, eager;
    for (uint32_t i = 0; i < MDMV_list->count; ++i) {
        MDM_mod_t* m = MDMV_list->entries[i];
        if (m->use || (m->attributes & MDM_ATTR_STATIC)) continue;
        idle.push_back(m);
        if (m->attributes & MDM_ATTR_UNLOAD_IDLE) eager.push_back(m);
    }
    if (idle.empty()) return MDM_IN_USE;
    // Starts as a failure, so an empty eager list falls through to the search for the oldest.
    int last = -1;
    for (MDM_mod_t* m : eager) last = MDM_unload(nullptr, m, false);
    if (last == 0) return 0;
    MDM_mod_t* oldest = nullptr;
    for (MDM_mod_t* m : idle) {
        // Eager records may already be deleted here, so they are recognised by address and skipped
        // before a field is read.
        if (std::find(eager.begin(), eager.end(), m) != eager.end()) continue;
        // With last uses 100 and 250, the module at 100 is chosen; on a tie the earlier name
        // stays.
        if (!oldest || m->lastUse < oldest->lastUse) oldest = m;
    }
    return oldest ? MDM_unload(nullptr, oldest, false) : MDM_IN_USE;
}

void MDM_aging() {
    if (!MDMV_list || MDMV_list->count == 0 || MDMV_age_max == 0) return;
    const time_t now = time(nullptr);
    // Limits how often the table is walked: with a pause of 10, after a sweep at 100 a call at 105
    // does nothing and one at 110 sweeps again.
    if (now - last_aging < MDMV_aging) return;
    last_aging = now;
    for (int i = static_cast<int>(MDMV_list->count) - 1; i >= 0; --i) {
        if (i >= static_cast<int>(MDMV_list->count)) continue;
        MDM_mod_t* m = MDMV_list->entries[i];
        if (m->use || (m->attributes & MDM_ATTR_STATIC)) continue;
        // With a limit of 60 at time 1000, a module last used at 940 goes and one used at 941
        // stays. Modules that ask to be unloaded when idle go whatever their age.
        if ((m->attributes & MDM_ATTR_UNLOAD_IDLE) || now - m->lastUse >= MDMV_age_max)
            MDM_unload(nullptr, m, false);
    }
}

// Unloads nothing itself; it just raises the evaluator's interrupt counter.
void MDM_aging_intr() { MEVV_interrupt += 200000; }

// The module must be loaded, otherwise the answer is false. A static module is passed over by
// reset, eviction and aging, but a forced unload still removes it.
bool MDM_set_static(const char* name, bool on) {
    MDM_mod_t* m = MDM_find(name);
    if (!m) return false;
    if (on) m->attributes |= MDM_ATTR_STATIC;
    else m->attributes &= ~MDM_ATTR_STATIC;
    return true;
}

// ---------------------------------------------------------------------------
// Calling
// ---------------------------------------------------------------------------
long MV_errnum = 0;
// Text of an error raised by a module, read after a jump when MV_errnum is not -1. Null counts as
// the empty text.
char* MV_errstr = nullptr;
// Result handed over by a jump with MV_errnum -1. Whoever takes it clears this variable, so that
// it is not used twice.
MMMTheader* MV_result = nullptr;

// Runs one function of a module, loading the module if needed. Load failures and unknown functions
// come back as codes; an error raised by the function itself leaves as a kernel error.
int MDM_call(const char* module, const char* function, MMMTheader** result, MMMTheader* call,
             int32_t c1, int32_t c2, MMMTheader* executor) {
    MDM_mod_t* m = nullptr;
    const int r = MDM_load(module, &m);
    if (r != 0) return r;
    MDM_fun_t* begin = m->functions;
    MDM_fun_t* end = begin + m->count;
    // The binary search needs the module's function table sorted by name in strcmp order; in an
    // unsorted table an existing function may not be found.
    MDM_fun_t* f = std::lower_bound(begin, end, function, [](const MDM_fun_t& e, const char* n) {
        return std::strcmp(e.name, n) < 0;
    });
    // The search gives the first name not below the wanted one, so equality still has to be
    // tested. Private functions are reported as unknown.
    if (f == end || std::strcmp(f->name, function) != 0 || (f->flags & MDM_FUN_PRIVATE))
        return MDM_UNKNOWN_FUNCTION;
    // The function may run code that loads or unloads modules; the guard keeps its own library
    // mapped until the call is over.
    UseGuard guard(m);
    MMMTheader* const act = MEVV_ACT_ENV;
    bool jumped = false;
    {
        // The module's activations close on every way out.
        const MBST_at_exit closing([act] { close_activations(act); });
        try {
            *result = f->function(call, c1, c2, executor);
        } catch (const MDMT_jump&) {
            // The jump is just noted here and handled after the block, when the activations are
            // closed and the kernel's own caller is active again.
            jumped = true;
        }
    }
    if (!jumped) return 0;
    // MFexit hands its result over; MFerror becomes a kernel error.
    if (MV_errnum == -1) {
        *result = MV_result ? MV_result : MTR_new_cat_null();
        // Ownership has passed to *result; a pointer left here could be handed out a second time.
        MV_result = nullptr;
        return 0;
    }
    MEV_set_error(kErrPlainText, MV_errstr ? MV_errstr : "");
    return 0;
}

void MDM_set_error(int code, const char* detail, const char* place) {
    // A code outside the table gives an empty text instead of reading past the end. Code 3 with
    // detail " 'abc'" and place "p" gives "Can't find module 'abc' [p]".
    const char* text = code >= 0 && code < kErrorCount ? kErrorText[code] : "";
    std::string message = std::string(text) + (detail ? detail : "");
    if (place && *place) message += std::string(" [") + place + "]";
    MEV_set_error(kErrPlainText, message.c_str());
}

// ---------------------------------------------------------------------------
// Built-ins
// ---------------------------------------------------------------------------
MMMTheader* MDM_eval_exec(MMMTheader* call, int32_t c1, int32_t c2, MMMTheader* exec) {
    // Operands 1 and 2 are the names make_func_env stored. They are checked again because the
    // executor can be changed in the language.
    MMMTheader* mod = MTR_son_or_null(exec, 1);
    MMMTheader* fun = MTR_son_or_null(exec, 2);
    if (!is_string(mod) || !is_string(fun)) MEV_set_error(kErrIllegalArg, "module function");
    const std::string m = MSR_get_string(mod), f = MSR_get_string(fun);
    MMMTheader* result = nullptr;
    // Goes by name through MDM_load, so a function value still works after its module was
    // unloaded: the call brings the module back.
    const int r = MDM_call(m.c_str(), f.c_str(), &result, call, c1, c2, exec);
    if (r != 0) {
        const std::string place = m + "::" + f;
        MDM_set_error(r, "", place.c_str());
    }
    // A module function that leaves no result yields the null object.
    return result ? result : MTR_new_cat_null();
}

namespace {

// The evaluated arguments of a module built-in (new), or the answer of the
// prologue in *done.
MMMTheader* builtin_args(MMMTheader* call, int32_t c1, int32_t c2, MMMTheader* exec, bool& done) {
    MMMTheader* a = nullptr;
    done = MEV_header_func(call, 0, c1, c2, exec, MEV_FLATTEN_NORMAL, MEV_CTX_ARG, &a, MEV_COL_NONE,
                           MEV_OVL_NO_ERROR, 1, 1, 0) == MEV_HEADER_DONE;
    return a;
}

void insert_slot(MMMTheader** domain, MMMTheader* name, MMMTheader* value) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MDM_eval_loadmod);
    if (!MEE_domain_insert(domain, name, value, 0)) MEV_set_error(kErrBadKey, fn);
}

}  // namespace

// Loads a module and builds its domain: the fixed slots, one slot per callable function, then the
// entries the generics file asks for. The domain is assigned to the identifier of the module's
// name, and last of all the module's own initmod runs.
MMMTheader* MDM_eval_loadmod(MMMTheader* call, int32_t c1, int32_t c2, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MDM_eval_loadmod);
    bool done = false;
    MNST_ref args(builtin_args(call, c1, c2, exec, done));
    if (done) return args.release();
    MDM_aging();
    const size_t n = nargs(args);
    // Without an argument nothing is loaded; the call just answers whether modules are supported.
    if (n == 0) return MTR_new_cat_bool(MDMV_support ? 5 : 3);
    if (n > 1) MEV_set_error(kErrArgCount, fn);
    MMMTheader* a = MTR_son(args, 1);
    if (!is_string(a)) MEV_set_error(kErrIllegalArg, fn);
    const std::string name = MSR_get_string(a);
    if (MDM_invalid_name(name.c_str())) MDM_set_error(MDM_BAD_NAME, "", fn);
    MDM_mod_t* m = nullptr;
    const int r = MDM_load(name.c_str(), &m);
    if (r != 0) {
        const std::string detail = " '" + name + "'";
        MDM_set_error(r, detail.c_str(), fn);
    }
    MNST_ref domain;
    {
        // Evaluation below can run code of the language, which might unload modules, while m->info
        // and m->functions are still being read.
        UseGuard guard(m);
        MNST_ref generics(read_generics(name.c_str()));
        MNST_ref ident(MTR_new_cat_ident(name.c_str()));
        // If the identifier already holds a domain, that one is extended, so slots added to it
        // earlier are not thrown away.
        MNST_ref value(MFeval(MMMcopy(ident)));
        MNST_ref key(MTR_new_cat_string(name.c_str()));
        if (value.get() && MTR_category(value.get()) == DOM_DOMAIN) {
            MIO_printf(MIOV_ot_other, "Warning: Redefinition of domain '%s'\n", name.c_str());
            domain.reset(value.release());
        } else {
            bool created = false;
            // The identifier may be free while a domain with this key exists; created then stays
            // false, and the user is warned.
            domain.reset(MEE_get_domain(key, &created));
            if (!created)
                MIO_printf(MIOV_ot_other, "Warning: Redefinition of domain '%s'\n", name.c_str());
        }
        insert_slot(domain.addr(), MTR_new_cat_string("Name"), MTR_new_cat_string(name.c_str()));
        insert_slot(domain.addr(), MTR_new_cat_string("info"), MTR_new_cat_string(m->info));
        MNST_ref iface(MSE_new_set());
        for (uint32_t i = 0; i < m->count; ++i) {
            const MDM_fun_t& f = m->functions[i];
            MNST_ref fenv(make_func_env(name.c_str(), f.name, domain, generics));
            // These three belong to the module's life cycle: they are kept out of the interface
            // set but get their slot whatever their flags. A hidden function is not listed either,
            // yet has a slot unless it is private.
            const bool special = !std::strcmp(f.name, "initmod") ||
                                 !std::strcmp(f.name, "exitmod") || !std::strcmp(f.name, "infomod");
            if (!special && !(f.flags & MDM_FUN_HIDDEN))
                iface.reset(MSE_insert(iface.release(), MTR_new_cat_ident(f.name)));
            if (special || !(f.flags & MDM_FUN_PRIVATE))
                insert_slot(domain.addr(), MTR_new_cat_string(f.name), fenv.release());
        }
        insert_slot(domain.addr(), MTR_new_cat_string("interface"), iface.release());
        if (generics.get()) {
            MNST_ref inc(MTR_new_cat_string("include"));
            MMMTheader* list = nullptr;
            // The entry "include" of the generics table lists equations, and each becomes a slot
            // of the domain: the left side is the key, the right side the value.
            if (MTA_read_table(generics, inc, 0, &list)) {
                MNST_ref hold(list);
                if (list && MTR_category(list) == DOM_LIST) {
                    for (size_t i = 0; i < MMMcounter(list); ++i) {
                        MMMTheader* eq = MTR_son(list, i);
                        // List members that are no equations are skipped without a message.
                        if (!MTA_is_equation(eq)) continue;
                        MMMTheader* left = MTR_son(eq, 1);
                        insert_slot(domain.addr(),
                                    MTR_category(left) == DOM_IDENT
                                        ? MTR_new_cat_string(MSR_get_string(left))
                                        : MMMcopy(left),
                                    MMMcopy(MTR_son(eq, 2)));
                    }
                } else {
                    MIO_printf(MIOV_ot_other, "Warning: Bad format of generic table: \"%s\".\n",
                               "generic_methods");
                }
            }
        }
        // Binds the domain to the name, so initmod, called further down, can already reach its own
        // module through it.
        MNST_ref assign(
            MTR_new_cat_expr(MTR_new_cat_ident("_assign"), 2, ident.release(), MMMcopy(domain)));
        MMMfree(MFeval(assign.release()));
    }
    MNST_ref initName(MTR_new_cat_string("initmod"));
    MNST_ref init(MEE_domain_in(domain, initName));
    // Without an initmod slot there is nothing to run. Otherwise it is called with no operands and
    // its result is thrown away.
    if (init.get() && MTR_category(init.get()) != DOM_FAIL) {
        MNST_ref c(MTR_new_cat_expr(init.release(), 0));
        MMMfree(MFeval(c.release()));
    }
    return domain.release();
}

MMMTheader* MDM_eval_unloadmod(MMMTheader* call, int32_t c1, int32_t c2, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MDM_eval_unloadmod);
    bool done = false;
    MNST_ref args(builtin_args(call, c1, c2, exec, done));
    if (done) return args.release();
    const size_t n = nargs(args);
    if (n == 0) {
        // Unloading everything also turns aging off.
        MDMV_age_max = 0;
        if (!MDMV_list) MDM_set_error(MDM_CANT_UNLOAD, "", fn);
        int r = 0;
        // Goes through the whole table even after a failure. Static or busy modules stay, and the
        // error they cause is raised after the others have gone.
        for (int i = static_cast<int>(MDMV_list->count) - 1; i >= 0; --i)
            if (i < static_cast<int>(MDMV_list->count))
                r |= MDM_unload(nullptr, MDMV_list->entries[i], false);
        if (r == MDM_NOT_SUPPORTED) MDM_set_error(MDM_NOT_SUPPORTED, "", fn);
        if (r != 0) MDM_set_error(MDM_CANT_UNLOAD, "", fn);
        return MTR_new_cat_null();
    }
    MDM_aging();
    if (n > 2) MEV_set_error(kErrArgCount, fn);
    MMMTheader* a = MTR_son(args, 1);
    bool force = false;
    if (n == 2) {
        MMMTheader* b = MTR_son(args, 2);
        // The one option accepted is the identifier Force; it lifts the static mark for this
        // unload.
        if (MTR_category(b) != DOM_IDENT || std::strcmp(MSR_get_string(b), "Force") != 0)
            MEV_set_error(kErrIllegalArg, fn);
        force = true;
    }
    if (!is_string(a)) MEV_set_error(kErrIllegalArg, fn);
    const std::string name = MSR_get_string(a);
    if (MDM_invalid_name(name.c_str())) MDM_set_error(MDM_BAD_NAME, "", fn);
    // Naming a module that is not loaded is no error, as MDM_unload answers 0 for it.
    const int r = MDM_unload(name.c_str(), nullptr, force);
    if (r != 0) MDM_set_error(r, "", fn);
    return MTR_new_cat_null();
}

MMMTheader* MDM_eval_external(MMMTheader* call, int32_t c1, int32_t c2, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MDM_eval_external);
    bool done = false;
    MNST_ref args(builtin_args(call, c1, c2, exec, done));
    if (done) return args.release();
    if (nargs(args) != 2) MEV_set_error(kErrArgCount, fn);
    if (!is_string(MTR_son(args, 1)) || !is_string(MTR_son(args, 2)))
        MEV_set_error(kErrIllegalArg, fn);
    const std::string mod = MSR_get_string(MTR_son(args, 1));
    const std::string fun = MSR_get_string(MTR_son(args, 2));
    if (MDM_invalid_name(mod.c_str())) MDM_set_error(MDM_BAD_NAME, "", fn);
    MNST_ref generics(read_generics(mod.c_str()));
    // Neither the module nor the function is looked for here; a wrong name shows up when the value
    // is called. The null domain makes operand 4 nil.
    return make_func_env(mod.c_str(), fun.c_str(), nullptr, generics);
}

// ---------------------------------------------------------------------------
// Generic methods for module code
// ---------------------------------------------------------------------------
MMMTheader* MDM_get_generic(MMMTheader* executor, long i, int copy) {
    // Methods count from 1 and start at operand 5, so in an executor of 8 operands i = 1 to 3 give
    // operands 5 to 7, and i = 4 gives null.
    const size_t at = static_cast<size_t>(i) + 4;
    if (!executor || i < 1 || at >= MMMcounter(executor)) return nullptr;
    MMMTheader* g = MTR_son(executor, at);
    // With copy set the caller owns the answer; otherwise it is borrowed and lives as long as the
    // executor.
    return copy ? MMMcopy(g) : g;
}

int MDM_init_generics(MMMTheader** executor) {
    // More than the 5 fixed operands means that methods are already there. The answer 0 says
    // nothing was added, 1 that they were added now.
    if (MMMcounter(*executor) > 5) return 0;
    const std::string mod = MSR_get_string(MTR_son(*executor, 1));
    const std::string fun = MSR_get_string(MTR_son(*executor, 2));
    const std::string place = mod + "::" + fun;
    MNST_ref generics(read_generics(mod.c_str()));
    if (!generics.get()) MDM_set_error(MDM_BAD_GENERICS, "", place.c_str());
    // The work is done on a copy, so an error leaves the caller's executor unchanged.
    MNST_ref copy(MMMcopy(*executor));
    append_generics(copy.addr(), generics);
    // The file exists but has no methods for this function, which is an error here, unlike in
    // loadmod.
    if (MMMcounter(copy) <= 5) MDM_set_error(MDM_BAD_GENERICS, "", place.c_str());
    MMMreplace(executor, copy.release());
    MIO_printf(MIOV_ot_other, "Warning: Generics temporary added [%s]\n", place.c_str());
    MIO_printf(MIOV_ot_other, "         Use `loadmod(\"%s\")`.\n", mod.c_str());
    return 1;
}

// ---------------------------------------------------------------------------
// Activations of module functions
// ---------------------------------------------------------------------------
void MDM_prefix(MMMTheader* call, MMMTheader* formals, MMMTheader* locals) {
    // Opens an activation for a module function on top of the current one. Of formals and locals
    // just the number is used, and null counts as 0. MDM_postfix closes it; if that call is left
    // out, MDM_call does so.
    const size_t n = call && MMMcounter(call) > 0 ? MMMcounter(call) - 1 : 0;
    const auto count = [](MMMTheader* x) { return x ? static_cast<int32_t>(MMMcounter(x)) : 0; };
    MMMTheader* env = MTR_new_mmm_proc_env(nullptr, nullptr, nullptr, MEVV_ACT_ENV, nullptr, 0,
                                           count(locals), count(formals), static_cast<int32_t>(n));
    const size_t argBase = static_cast<size_t>(MPE_word(env, MPE_W_ARG_BASE));
    // Operand 0 of the call is the function, so argument i comes from operand i + 1.
    for (size_t i = 0; i < n; ++i) MMMset(MMMgetPtrAdr(env, argBase + i), MTR_son(call, i + 1));
    MEVV_ACT_ENV = env;
}

MMMTheader* MDM_postfix(MMMTheader* call, MMMTheader** result, MMMTheader* executor, int remember) {
    // Takes over the call and releases it on return, by which time it has served as the key of the
    // remember table.
    MNST_ref c(call);
    MMMTheader* env = MEVV_ACT_ENV;
    if (!MPE_is_env(env)) MEV_set_error(kErrInternal, "MDM_postfix");
    // The caller becomes active before the activation is freed, so the active pointer does not
    // refer to a freed one.
    MEVV_ACT_ENV = MTR_son(env, MPE_CALLER);
    // A false answer means the activation could not be given up, and the user is warned if that
    // preference is on.
    if (!MPE_free_env(env, false) && MEVV_pref.warnDeadProcEnv)
        MEV_warning(kWarnDeadClosure, "", "module function");
    if (remember && executor && MMMcounter(executor) > 3 && *result) {
        MMMTheader** table = MMMgetPtrAdr(executor, 3);
        // Operand 3 starts as nil, so the first remembered result creates the table.
        if (MTR_category(*table) != DOM_TABLE) MMMreplace(table, MTA_new_table());
        MTA_write_table(table, call, 1, MMMcopy(*result), 0);
    }
    return *result;
}
