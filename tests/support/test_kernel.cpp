#include "test_kernel.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <type_traits>

#include "arith/mca_pari.h"
#include "arith/mca_precision.h"
#include "arith/mca_services.h"
#include "main/msy_register.h"
#include "lang/mee_sort.h"
#include "out/mcl_stringstream.h"
#include "io/mdb_debuginfo.h"
#include "io/mfo_file.h"
#include "out/mio_char.h"
#include "out/mio_dispatch.h"
#include "out/mio_layout.h"
#include "io/mio_print_call.h"
#include "out/mio_out.h"
#include "io/mio_print_cont.h"
#include "io/mio_print_num.h"
#include "lang/mdf_diff.h"
#include "lang/mee_arith.h"
#include "lang/mee_domain.h"
#include "lang/mee_logic.h"
#include "lang/mee_ops.h"
#include "lang/mev_assign.h"
#include "lang/mev_control.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_flatten.h"
#include "lang/mev_index.h"
#include "lang/mev_pref.h"
#include "lang/mev_proc.h"
#include "lang/mev_profile.h"
#include "lang/mev_state.h"
#include "lang/mfr_frame.h"
#include "lang/mid_ident.h"
#include "lang/mgs_normal.h"
#include "lang/mhi_history.h"
#include "lang/mid_envvars.h"
#include "lang/mpa_parser.h"
#include "main/mcl_client.h"
#include "lang/mdm_interface.h"
#include "main/mut_utils.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "base/zel_lang_services.h"
#include "main/zel_main.h"
#include "store/mcm_compare.h"
#include "io/mco_kernparser.h"
#include "store/mmm_memory.h"
#include "store/mns_ident.h"
#include "store/mta_table.h"
#include "store/mtr_constructors.h"
#include "poly/mpo_poly.h"

namespace kxtest {

std::vector<int32_t> gErrorCodes;
std::vector<std::string> gErrorTexts;

namespace {

// Shut-downs of the module parts whose rows in the module table have none
// (the program ends instead); reset() needs them to start the next test
// afresh. A null part: the module's shut-down, whichever parts came up.
struct TestExit {
    const char* name;
    const char* part;
    void (*exit)();
};
const TestExit kTestExits[] = {
    {"MCM", nullptr, MCM_exit},      {"MTR", nullptr, MTR_exit},
    {"MCA", nullptr, MCA_exit},      {"MFR", nullptr, MFR_exit},
    {"MNS", nullptr, MNS_exit},      {"MHI", nullptr, MHI_exit},
    {"MID", "env", MID_env_exit},    {"MSY", nullptr, MSY_exit},
    {"MPA", nullptr, MPA_exit},      {"MEV", "arith", MEE_exit},
    {"MEV", "proc", MEV_proc_exit},  {"MEV", "eval", MEV_exit},
    {"MGS", "normal", MGS_normal_exit}, {"MGS", "flatten", MGS_exit},
    {"MCO", nullptr, MCO_exit},      {"MPO", nullptr, MPO_exit},
};

// What the output module's printer rows install, as the program starts.
const MIOT_out_string_fn kOutString = MIOV_out_string;
void (*const kStmtNewline)() = MIOV_stmt_newline;
void (*const kStmtIndent)(long) = MIOV_stmt_indent;
// Internal errors the kernel survives before it ends.
const int32_t kInternalErrors = MEVV_internal_error_cnt;

// The parts brought up, in the order they came up ("MID/env"); a module of
// the start-up order without rows is there by its name alone.
std::vector<std::string> up;
std::map<std::string, size_t> usedAfter;  // memory in use after each came up
std::unique_ptr<MCLT_string_stream> out;

}  // namespace

// Every service table and hook, with what the program starts with: the one
// list that saving, restoring and resetting walk.
#define KXTEST_SERVICE_TABLES(X)                              \
    X(ZELV_services, ZELV_default_services)                   \
    X(ZELV_lang_services, ZELV_default_lang_services)         \
    X(MIOV_number_text, MIOV_default_number_text)             \
    X(MIOV_protocol, MIOV_default_protocol)                   \
    X(MEVV_print_error_hook, MEV_default_print_error)         \
    X(MIOV_printers, MIOV_no_printers)                        \
    X(MIOV_out_string, kOutString)                            \
    X(MIOV_stmt_newline, kStmtNewline)                        \
    X(MIOV_stmt_indent, kStmtIndent)

struct SavedServices::Tables {
#define KXTEST_MEMBER(table, initial) std::remove_reference_t<decltype(table)> table##_ = table;
    KXTEST_SERVICE_TABLES(KXTEST_MEMBER)
#undef KXTEST_MEMBER
};

SavedServices::SavedServices() : saved_(std::make_unique<Tables>()) {}

SavedServices::~SavedServices() {
#define KXTEST_RESTORE(table, initial) table = saved_->table##_;
    KXTEST_SERVICE_TABLES(KXTEST_RESTORE)
#undef KXTEST_RESTORE
}

namespace {

// Output's calls into the language layer before their modules are up:
// the profiler switch and the output preferences read the evaluator's
// static state; no value has a domain yet, and no environment variable is
// recorded.
void install_output_stand_ins() {
    ZELV_lang_services.profile_off = MEV_profile_off;
    ZELV_lang_services.profile_restore = MEV_profile_restore;
    ZELV_lang_services.pref_output = [] { return MEVV_pref.output; };
    ZELV_lang_services.pref_alias = [] { return MEVV_pref.alias; };
    ZELV_lang_services.pref_postoutput = [] { return MEVV_pref.postOutput; };
    ZELV_lang_services.domain_of = [](MMMTheader*) -> MMMTheader* { return nullptr; };
    ZELV_lang_services.domain_slot = [](MMMTheader*, MMMTheader*) {
        return MMMcopy(ZELV_CAT_FAILED);
    };
    ZELV_lang_services.init_env_stack_var = [](const char*) {};
}

// Every service table and hook back to what the program starts with, and
// the stand-ins of output's calls into the language layer.
void restore_defaults() {
#define KXTEST_DEFAULT(table, initial) table = initial;
    KXTEST_SERVICE_TABLES(KXTEST_DEFAULT)
#undef KXTEST_DEFAULT
    install_output_stand_ins();
}

std::string module_of(const std::string& key) { return key.substr(0, key.find('/')); }

// True when `key` ("MOD/part" or "MOD") is meant by `name` ("MOD" or
// "MOD/part").
bool names(const char* name, const std::string& key) {
    if (std::strchr(name, '/')) return key == name;
    return module_of(key) == name;
}

bool is_up(const std::string& key) { return std::find(up.begin(), up.end(), key) != up.end(); }

// The services of the upward table that start-up installs for the module
// part key (ZEL_install_services), installed when the part comes up here.
void install_services_of(const std::string& key) {
    if (key == "MCA/number") {
        MCA_install_services();
        // Without the evaluator the arithmetic works on numbers alone.
        MCA_install_plain_services();
    }
    if (key == "MNS/names") MNS_install_services();
    if (key == "MFR/frame") MFR_install_services();
    if (key == "MID/ident") MID_install_services();
    if (key == "MEV/eval") {
        MEV_install_services();
        // Without the debugger there is no stop to forget, no mark to stop
        // at and no coverage log.
        ZELV_lang_services.debug_reset_last_info = [] {};
        ZELV_lang_services.debug_interact = [](MMMTheader*) {};
        ZELV_lang_services.debug_coverage_open = [] { return false; };
    }
    if (key == "MEV/index") MEV_index_install_services();
    if (key == "MPA/parser") {
        // The debugger's position cells need no start of their own.
        ZELV_lang_services.debug_info = MDB_create_debug_info;
        ZELV_lang_services.prepend_info = MDB_prepand_info;
        ZELV_lang_services.append_info = MDB_append_info;
        ZELV_lang_services.pretty_print = [] { return MIOV_PRETTY_PRINT; };
    }
    if (key == "MFO/file") ZELV_lang_services.protocol_input = MFO_protocol_input;
    if (key == "MEV/arith") {
        ZELV_lang_services.domain_of = MEE_domain_of;
        ZELV_lang_services.domain_slot = MEE_domain_in;
    }
    if (key == "MID/env") ZELV_lang_services.init_env_stack_var = MID_init_env_stack_var_named;
    if (key == "MGS/normal") MGS_install_services();
}

// Brings up the rows of `module` (those of `part` alone when not null)
// that are not up yet, leaving out those in `without`.
void bring_up_module(const std::string& module, const char* part,
                     std::initializer_list<const char*> without) {
    bool any = false;
    for (size_t r = 0; r < ZELV_module_count; ++r) {
        const ZELT_module& row = ZELV_modules[r];
        if (!row.init || module != row.name) continue;
        any = true;
        if (part && std::strcmp(part, row.part) != 0) continue;
        const std::string key = module + "/" + row.part;
        const bool skip = std::any_of(without.begin(), without.end(),
                                      [&](const char* w) { return names(w, key); });
        if (skip || is_up(key)) continue;
        up.push_back(key);
        row.init();
        install_services_of(key);
        usedAfter[key] = MMMused_memory();
        usedAfter[module] = usedAfter[key];
    }
    if (!any && !part && !is_up(module)) {
        up.push_back(module);
        usedAfter[module] = MMMused_memory();
    }
}

// Brings up the modules of the start-up order from position `from` up to
// and including `last` ("MOD" or "MOD/part"), leaving out those in
// `without` ("MOD" or "MOD/part").
void bring_up(size_t from, const char* last, std::initializer_list<const char*> without) {
    if (std::strcmp(last, "MMM") == 0) return;  // the memory manager alone
    const std::string lastModule = module_of(last);
    const char* lastPart = std::strchr(last, '/');
    for (size_t k = from; k < ZEL_init_order_count; ++k) {
        const char* name = ZEL_init_order[k];
        const bool skip = std::any_of(without.begin(), without.end(),
                                      [&](const char* w) { return std::strcmp(w, name) == 0; });
        const bool isLast = lastModule == name;
        if (!skip) {
            if (isLast && lastPart) {
                // The rows of the last module up to and including that part.
                for (size_t r = 0; r < ZELV_module_count; ++r) {
                    const ZELT_module& row = ZELV_modules[r];
                    if (!row.init || lastModule != row.name) continue;
                    bring_up_module(lastModule, row.part, without);
                    if (std::strcmp(row.part, lastPart + 1) == 0) break;
                }
            } else {
                bring_up_module(name, nullptr, without);
            }
        }
        if (isLast) break;
    }
}

}  // namespace

void captureError(int32_t code, const char* text) {
    gErrorCodes.push_back(code);
    gErrorTexts.emplace_back(text ? text : "");
}

void boot(const char* last, std::initializer_list<const char*> without) {
    reset();
    gErrorCodes.clear();
    gErrorTexts.clear();
    MEVV_ERROR = 0;
    MEVV_print_error_hook = captureError;
    MMMfirst_init(nullptr);
    MMMinit(0);
    up.clear();
    usedAfter.clear();
    usedAfter["MMM"] = MMMused_memory();
    bring_up(0, last, without);
}

void add(const char* module) {
    const char* part = std::strchr(module, '/');
    bring_up_module(module_of(module), part ? part + 1 : nullptr, {});
}

void bootIdentifiers(std::initializer_list<const char*> more) {
    ZELV_env.arithStackSize = 4000000;
    ZELV_env.primeLimit = 1000;
    MCA_set_digits(10);
    MCA_reset();
    boot("MCA");
    MCA_set_poll_timer(0);
    MCAV_poll_hook = nullptr;
    add("MNS");
    MFRV_ROOT_FRAME = nullptr;
    MFRV_CURRENT_FRAME = nullptr;
    for (const char* part : {"MFR", "MID/ident"}) add(part);
    for (const char* part : more) add(part);
}

bool booted(const char* module) {
    return std::any_of(up.begin(), up.end(), [&](const std::string& key) { return names(module, key); });
}

void reset(const char* downTo) {
    size_t keep = 0;  // modules that stay up
    if (downTo) {
        for (size_t k = 0; k < up.size(); ++k)
            if (names(downTo, up[k])) keep = k + 1;
    }
    if (up.size() > keep) {
        const std::vector<std::string> down(up.begin() + static_cast<long>(keep), up.end());
        auto going = [&](const std::string& key) {
            return std::find(down.begin(), down.end(), key) != down.end();
        };
        // The program's own shut-downs (their order), then the rest in the
        // reverse of start-up; a module's own shut-down runs once, after
        // the last of its parts going down.
        for (size_t k = 0; k < ZEL_exit_order_count; ++k) {
            const char* name = ZEL_exit_order[k];
            for (size_t r = 0; r < ZELV_module_count; ++r) {
                const ZELT_module& row = ZELV_modules[r];
                if (row.exit && std::strcmp(row.name, name) == 0 &&
                    going(std::string(name) + "/" + row.part))
                    row.exit();
            }
        }
        std::vector<std::string> done;
        for (auto m = down.rbegin(); m != down.rend(); ++m) {
            const std::string module = module_of(*m);
            for (const TestExit& e : kTestExits) {
                if (module != e.name) continue;
                if (e.part) {
                    if (*m == module + "/" + e.part) e.exit();
                } else if (std::find(done.begin(), done.end(), module) == done.end()) {
                    done.push_back(module);
                    e.exit();
                }
            }
        }
        up.resize(keep);
    }
    MIOV_OUTPUT = nullptr;
    out.reset();
    restore_defaults();
    MEVV_ERROR = 0;
    MEVV_internal_error_cnt = kInternalErrors;
    gErrorCodes.clear();
    gErrorTexts.clear();
}

void stop(const char* module) {
    const char* part = std::strchr(module, '/');
    const std::string name = module_of(module);
    auto meant = [&](const char* rowPart) { return !part || !rowPart || std::strcmp(part + 1, rowPart) == 0; };
    for (size_t r = 0; r < ZELV_module_count; ++r) {
        const ZELT_module& row = ZELV_modules[r];
        if (row.exit && name == row.name && meant(row.part)) row.exit();
    }
    for (const TestExit& e : kTestExits)
        if (name == e.name && meant(e.part)) e.exit();
}

void start(const char* module) {
    const char* part = std::strchr(module, '/');
    const std::string name = module_of(module);
    for (size_t r = 0; r < ZELV_module_count; ++r) {
        const ZELT_module& row = ZELV_modules[r];
        if (row.init && name == row.name && (!part || std::strcmp(part + 1, row.part) == 0))
            row.init();
    }
}

void restart(const char* module) {
    stop(module);
    start(module);
}

size_t memoryAfter(const char* module) {
    auto it = usedAfter.find(module);
    return it == usedAfter.end() ? 0 : it->second;
}

void captureOutput() {
    out = std::make_unique<MCLT_string_stream>();
    MIOV_OUTPUT = out.get();
}

std::string output() { return out ? out->text() : std::string(); }

}  // namespace kxtest
