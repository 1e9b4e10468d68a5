#include "test_kernel.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "arith/mca_pari.h"
#include "arith/mca_services.h"
#include "main/msy_register.h"
#include "lang/msy_sort.h"
#include "io/mcl_stringstream.h"
#include "io/mfo_file.h"
#include "io/mio_char.h"
#include "io/mio_dispatch.h"
#include "io/mio_layout.h"
#include "io/mio_print_call.h"
#include "io/mio_out.h"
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
#include "lang/mev_proc.h"
#include "lang/mev_state.h"
#include "lang/mfr_frame.h"
#include "lang/mgs_normal.h"
#include "lang/mhi_history.h"
#include "lang/mid_envvars.h"
#include "lang/mpa_parser.h"
#include "main/mcl_client.h"
#include "lang/mdm_interface.h"
#include "main/mut_utils.h"
#include "base/zel_hooks.h"
#include "main/zel_main.h"
#include "store/mcm_compare.h"
#include "io/mco_kernparser.h"
#include "store/mmm_memory.h"
#include "store/mns_ident.h"
#include "store/mta_table.h"
#include "store/mtr_constructors.h"

namespace kxtest {

std::vector<int32_t> gErrorCodes;
std::vector<std::string> gErrorTexts;

namespace {

// Shut-downs of the modules whose rows in the module table have none (the
// program ends instead); reset() needs them to start the next test afresh.
// A module's own shut-down, for the modules the program never takes down
// one by one.
struct TestExit {
    const char* name;
    void (*exit)();
};
const TestExit kTestExits[] = {
    {"MCM", MCM_exit},   {"MTR", MTR_exit}, {"MCA", MCA_exit}, {"MFR", MFR_exit},
    {"MNS", MNS_exit},   {"MHI", MHI_exit}, {"MID", MID_env_exit}, {"MSY", MSY_exit},
    {"MPA", MPA_exit},   {"MEV", MEE_exit}, {"MEV", MEV_proc_exit}, {"MEV", MEV_exit},
    {"MGS", MGS_normal_exit}, {"MGS", MGS_exit}, {"MCO", MCO_exit},
};

// What the output module's printer rows install, as the program starts.
const MIOT_out_string_fn kOutString = MIOV_out_string;
void (*const kStmtNewline)() = MIOV_stmt_newline;
void (*const kStmtIndent)(long) = MIOV_stmt_indent;

std::vector<std::string> up;  // the modules booted, in start-up order
std::map<std::string, size_t> usedAfter;  // memory in use after each came up
std::unique_ptr<MCLT_string_stream> out;

// Every service table and hook back to what the program starts with.
void restore_defaults() {
    MTRV_services = MTRV_default_services;
    MCAV_services = MCAV_default_services;
    MCOV_services = MCOV_default_services;
    MDFV_services = MDFV_default_services;
    MDMV_services = MDMV_default_services;
    MEEV_arith_services = MEEV_default_arith_services;
    MEEV_logic_services = MEEV_default_logic_services;
    MEEV_ops_services = MEEV_default_ops_services;
    MESV_control_services = MESV_default_control_services;
    MESV_services = MESV_default_services;
    MEVV_index_services = MEVV_default_index_services;
    MEVV_proc_hooks = MEVV_default_proc_hooks;
    MEVV_services = MEVV_default_services;
    MEVV_state_services = MEVV_default_state_services;
    MFOV_services = MFOV_default_services;
    MGSV_services = MGSV_default_services;
    MIOV_client_services = MIOV_default_client_services;
    MIOV_cont_services = MIOV_default_cont_services;
    MIOV_number_text = MIOV_default_number_text;
    MIOV_protocol = MIOV_default_protocol;
    MIOV_services = MIOV_default_services;
    MPAV_services = MPAV_default_services;
    MSYV_sort_services = MSYV_default_sort_services;
    MUTV_services = MUTV_default_services;
    MCLV_services = MCLV_default_services;
    ZELV_services = ZELV_default_services;
    MTAV_header_func = nullptr;
    MEVV_print_error_hook = MEV_default_print_error;
    MIOV_printers = MIOV_no_printers;
    MIOV_out_string = kOutString;
    MIOV_stmt_newline = kStmtNewline;
    MIOV_stmt_indent = kStmtIndent;
}

// Brings up the modules of the start-up order from position `from` up to
// and including `last`, leaving out those in `without`.
void bring_up(size_t from, const char* last, std::initializer_list<const char*> without) {
    if (std::strcmp(last, "MMM") == 0) return;  // the memory manager alone
    for (size_t k = from; k < ZEL_init_order_count; ++k) {
        const char* name = ZEL_init_order[k];
        const bool skip = std::any_of(without.begin(), without.end(),
                                      [&](const char* w) { return std::strcmp(w, name) == 0; });
        if (!skip) {
            up.emplace_back(name);
            for (size_t r = 0; r < ZELV_module_count; ++r)
                if (ZELV_modules[r].init && std::strcmp(ZELV_modules[r].name, name) == 0)
                    ZELV_modules[r].init();
            usedAfter[name] = MMMused_memory();
        }
        if (std::strcmp(name, last) == 0) break;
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
    for (size_t k = 0; k < ZEL_init_order_count; ++k)
        if (std::strcmp(ZEL_init_order[k], module) == 0) bring_up(k, module, {});
}

bool booted(const char* module) {
    return std::find(up.begin(), up.end(), module) != up.end();
}

void reset(const char* downTo) {
    size_t keep = 0;  // modules that stay up
    if (downTo) {
        auto it = std::find(up.begin(), up.end(), downTo);
        if (it != up.end()) keep = static_cast<size_t>(it - up.begin()) + 1;
    }
    if (up.size() > keep) {
        const std::vector<std::string> down(up.begin() + static_cast<long>(keep), up.end());
        auto going = [&](const char* name) {
            return std::find(down.begin(), down.end(), name) != down.end();
        };
        // The program's own shut-downs (their order), then the rest in the
        // reverse of start-up.
        for (size_t k = 0; k < ZEL_exit_order_count; ++k) {
            const char* name = ZEL_exit_order[k];
            if (!going(name)) continue;
            for (size_t r = 0; r < ZELV_module_count; ++r)
                if (ZELV_modules[r].exit && std::strcmp(ZELV_modules[r].name, name) == 0)
                    ZELV_modules[r].exit();
        }
        for (auto m = down.rbegin(); m != down.rend(); ++m)
            for (const TestExit& e : kTestExits)
                if (*m == e.name) e.exit();
        up.resize(keep);
    }
    MIOV_OUTPUT = nullptr;
    out.reset();
    restore_defaults();
    MEVV_ERROR = 0;
    gErrorCodes.clear();
    gErrorTexts.clear();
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
