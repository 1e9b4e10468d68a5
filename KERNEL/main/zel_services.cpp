// The services of kernel modules that exist, installed into the hook points
// of start-up and the main loop, and the raw-line entry that modules call.
// Kept apart from the hook defaults so that a test program with doubles of
// these services does not pull them in.
#include <cstdarg>
#include <ctime>
#include <cstdlib>
#include <string>

#include "lang/mid_envvars.h"
#include "lang/mfr_frame.h"
#include "lang/mid_ident.h"
#include "arith/mca_number.h"
#include "arith/mca_pari.h"
#include "arith/mca_services.h"
#include "store/mns_ident.h"
#include "base/zel_env.h"
#include "lang/msu_subs.h"
#include "builtins/mxp_expand.h"
#include "lang/mdf_diff.h"
#include "lang/mee_arith.h"
#include "main/msy_sysinfo.h"
#include "base/mcl_bytestream.h"
#include "out/mio_char.h"
#include "out/mio_out.h"
#include "lang/mee_domain.h"
#include "lang/mev_assign.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_index.h"
#include "lang/mev_pref.h"
#include "lang/mev_proc.h"
#include "lang/mev_interval.h"
#include "lang/mev_profile.h"
#include "lang/mev_state.h"
#include "lang/mpa_parser.h"
#include "io/mfo_file.h"
#include "main/mcl_client.h"
#include "main/mdm_modules.h"
#include "main/mut_signed.h"
#include "main/zel_main.h"
#include "main/mcl_events.h"
#include "main/mcl_terminal.h"
#include "main/mcl_udsx.h"
#include "main/mdb_debugger.h"
#include "io/mdb_debuginfo.h"
#include "main/mte_lineedit.h"
#include "main/mut_error.h"
#include "main/mut_initfiles.h"
#include "store/mmm_memory.h"
#include "main/mut_utils.h"
#include "base/zel_hooks.h"
#include "io/mco_kernparser.h"
#include "store/mpe_procenv.h"
#include "store/mtr_constructors.h"
#include "poly/mpo_eval.h"
#include "poly/mpo_poly.h"
#include "poly/mpo_rpoly.h"
#include "lang/mgs_normal.h"
#include "lang/msu_operands.h"
#include "io/mio_print_cont.h"
#include "arith/miv_interval.h"
#include "base/mbs_errcodes.h"

namespace {

void raise_error(int32_t code, const char* detail, const char* arg) {
    MEV_set_error(code, detail, arg ? arg : "");
}

int32_t error_code() { return MEVV_ERROR; }

void set_output(MCLT_bytestream* stream) { MIOV_OUTPUT = stream; }

void flush_output() {
    if (MIOV_OUTPUT) MIOV_OUTPUT->io_fflush();
}

void read_init_file(bool system) { MUT_read_init_file(system, false); }

void read_file(const char* name) {
    if (!MFO_read(name, false)) MEV_set_error(kErrRead, "fopen", name);
}

void save_descr() { MMMfree(MFO_save_descr()); }

void debugger_step() { MDB_step_mode(); }
void debugger_interact() { MDB_interact_with_user(nullptr, false); }
void debugger_interact_at(MMMTheader* mark) { MDB_interact_with_user(mark, false); }
int32_t debugger_key(const char* file) {
    std::string name = file ? file : "";
    return static_cast<int32_t>(MDB_get_key(&name[0]));
}

// LIBPATH := the library folder of the options, PACKAGEPATH := its
// computed value; at start-up and after a reset.
void assign_path_vars() {
    MMMTheader* lib = MTR_new_cat_string(ZELV_env.libMainPath().c_str());
    MMMfree(MID_replace_ident_val(ID_LIBPATH, lib, 0, MFRV_CURRENT_FRAME, false));
    MMMfree(lib);
    MMMTheader* nil = MMMcopy(ZELV_CAT_NIL);
    MMMTheader* pack = MID_change_pack_path(nil);
    MMMfree(nil);
    MMMfree(MID_replace_ident_val(ID_PACKAGEPATH, pack, 0, MFRV_CURRENT_FRAME, false));
    MMMfree(pack);
}

// One entry of CallOnExit: a list runs each of its entries, anything else
// is called without arguments under traperror.
void call_on_exit_value(MMMTheader* value) {
    if (MTR_is_cat(value, DOM_NIL)) return;
    if (MTR_is_cat(value, DOM_LIST)) {
        for (size_t k = 0; k < MMMcounter(value); ++k) call_on_exit_value(*MMMgetPtrAdr(value, k));
        return;
    }
    MMMTheader* trap = MTR_new_cat_ident("traperror");
    MMMTheader* call = MTR_build_cat_expr(trap, 1, MTR_build_cat_expr(value, 0));
    MMMfree(trap);
    MMMTheader* r = MEV_catch([&]() -> MMMTheader* { return MEV_eval(call, 0, 0); },
                              [](int32_t) -> MMMTheader* { return nullptr; });
    MMMfree(call);
    const bool failed = !r || !MTR_is_cat(r, DOM_INT) || MCA_int_value(r) != 0;
    MMMfree(r);
    if (failed) MFputsRaw("An error occurred when executing 'CallOnExit'.\n");
}

void call_on_exit() {
    if (MEVV_pref.callOnExit) call_on_exit_value(MEVV_pref.callOnExit);
}

// An option letter sets its preference together with its switch.
void set_pref(ZELT_pref pref, bool on) {
    const uint8_t v = on ? 1 : 0;
    switch (pref) {
    case ZELT_pref::SecureKernel:
        MEVV_pref.secureKernel = v;
        break;
    case ZELT_pref::SignedLibOnly:
        MEVV_pref.signedLibOnly = v;
        break;
    case ZELT_pref::Prompt:
        MEVV_pref.prompt = v;
        break;
    case ZELT_pref::Echo:
        MEVV_pref.echo = v;
        break;
    case ZELT_pref::WarnChanges:
        MEVV_pref.warnChanges = v;
        break;
    case ZELT_pref::IgnoreNoDebug:
        MEVV_pref.ignoreNoDebug = v;
        break;
    }
}

void pref_first_init() { MUT_first_init(); }

}  // namespace

// Whether the periodic check is due while a library call runs in a child
// process: the poll has handled the signals, so only the time limit is
// left to look at.
static bool library_call_to_leave() {
    return MEVV_pref.maxtime != 0 && MEVV_interrupt_guard == 0 &&
           static_cast<long long>(time(nullptr)) >=
               static_cast<long long>(MEVV_calctime) + MEVV_pref.maxtime;
}

// --- the store's and the arithmetic's calls upward: numbers, identifiers,
//     frames, evaluation ---
void ZEL_install_lower_services() {
    MCA_install_services();
    MNS_install_services();
    MFR_install_services();
    MID_install_services();
    MEV_install_services();
    MEV_index_install_services();
    MGS_install_services();
    // --- output's calls into the language layer:
    //     domains, the profiler that output switches off while it runs
    //     language code, the output preferences, environment variables ---
    ZELV_lang_services.domain_of = MEE_domain_of;
    ZELV_lang_services.domain_slot = MEE_domain_in;
    ZELV_lang_services.profile_off = MEV_profile_off;
    ZELV_lang_services.profile_restore = MEV_profile_restore;
    ZELV_lang_services.pref_output = [] { return MEVV_pref.output; };
    ZELV_lang_services.pref_alias = [] { return MEVV_pref.alias; };
    ZELV_lang_services.pref_postoutput = [] { return MEVV_pref.postOutput; };
    ZELV_lang_services.init_env_stack_var = MID_init_env_stack_var_named;
    // --- end output's calls ---
}
// --- end store and arithmetic ---

void ZEL_install_services() {
    ZEL_install_lower_services();
    ZELV_services.set_error = raise_error;
    ZELV_services.error_code = error_code;
    ZELV_services.errorhandling = MUT_errorhandling;
    ZELV_services.pref_first_init = pref_first_init;
    ZELV_services.set_pref = set_pref;
    ZELV_services.assign_path_vars = assign_path_vars;
    ZELV_services.call_on_exit = call_on_exit;
    ZELV_services.set_output = set_output;
    ZELV_services.flush_output = flush_output;
    ZELV_services.init_main_parser = MPA_init_main_parser;
    ZELV_services.peek_events = MCL_peek_events;
    ZELV_services.age_modules = MDM_aging;
    ZELV_services.interrupt = MEV_interrupt;
    MCAV_abort_wanted = library_call_to_leave;
    ZELV_services.out_of_memory = ZEL_out_of_memory;
    ZELV_services.iv_convert_symbolic = MIV_convert_symbolic;
    MEV_state_install();
    ZELV_services.free_unused = MEE_free_unused;
    ZELV_services.read_init_file = read_init_file;
    ZELV_services.read_package_init_files = MUT_read_package_init_files;
    ZELV_services.read_file = read_file;
    ZELV_services.save_descr = save_descr;
    MCL_install_services();
    MLE_install_services();
    MCL_install_terminal_services();
    MCL_install_xmsg_services();
    MCL_install_client_access();
    // --- intervals: sums/products/powers, zero test, enclosures, union and
    //     intersect operands, membership (MIV_install_services) ---
    MIV_install_services();
    // --- end intervals ---
    // The source-level debugger.
    // --- the debugger's view of procedure calls ---
    ZELV_lang_services.debug_enter_proc = MDB_enter_proc;
    ZELV_lang_services.debug_leave_proc = MDB_leave_proc;
    ZELV_lang_services.debug_finished = MDB_is_finished;
    // --- end debugger's view of procedure calls ---
    ZELV_services.gcov_init = MDB_gcov_initOK;
    ZELV_services.gcov_exit = MDB_gcov_exit;
    ZELV_services.debugger_step = debugger_step;
    ZELV_services.debugger_init_2 = MDB_create_data;
    ZELV_services.debugger_interact = debugger_interact;
    ZELV_services.set_hist_of_procs = MDB_set_hist_of_procs;
    // --- the parser's calls into the debugger ---
    ZELV_services.push_running_defs = MDB_push_running_defs;
    ZELV_services.debug_key = debugger_key;
    // --- end of the parser's calls into the debugger ---
    // --- the parser's position cells of the debugger ---
    ZELV_lang_services.debug_info = MDB_create_debug_info;
    ZELV_lang_services.prepend_info = MDB_prepand_info;
    ZELV_lang_services.append_info = MDB_append_info;
    ZELV_lang_services.add_debug_info_in_place = MDB_add_debug_info_in_place;
    // --- end of the parser's position cells ---
    // --- the parser's calls into the output and file modules ---
    ZELV_lang_services.print_result = MIO_print_result;
    ZELV_lang_services.pretty_print = [] { return MIOV_PRETTY_PRINT; };
    ZELV_lang_services.protocol_input = MFO_protocol_input;
    // --- end of the parser's output calls ---
    // Expand: zero bases of powers.
    ZELV_lang_services.zero_power_plus = MXP_zero_power_plus;
    ZELV_lang_services.zero_power_mult = MXP_zero_power_mult;
    // --- the file module: the identifier dump of write, the
    //     signature check of library files ---
    ZELV_services.dump_idents = MSY_dump_idents_to;
    ZELV_services.file_is_signed = MUT_fileIsSigned;
    // --- end of the file module's calls ---
    // --- Polynomials (distributed): arithmetic, operands, output. ---
    ZELV_lang_services.power_poly = MPO_power_poly;
    ZELV_lang_services.equal_poly_types = MPO_equal_poly_types;
    ZELV_lang_services.plus_poly = MPO_plus_poly;
    ZELV_lang_services.mult_poly = MPO_mult_poly;
    ZELV_lang_services.negate_poly = MPO_negate_poly;
    MSUV_poly_expr = MPO_poly_expr_eval;
    ZELV_lang_services.diff_poly = MPO_diff_poly;
    MSUV_poly_operand = MPO_poly_operand;
    ZELV_lang_services.poly_to_expr = MPO_poly_expr_print;
    ZELV_lang_services.power_rpoly = MPO_power_rpoly;
    ZELV_lang_services.equal_rpoly_types = MPO_equal_rpoly_types;
    ZELV_lang_services.plus_rpoly = MPO_plus_rpoly;
    ZELV_lang_services.mult_rpoly = MPO_mult_rpoly;
    ZELV_lang_services.negate_rpoly = MPO_negate_rpoly;
    ZELV_lang_services.diff_rpoly = MPO_diff_rpoly;
    // --- end polynomials ---
    // --- the evaluator's calls into the main layer ---
    ZELV_lang_services.print_resources = MUT_print_resources;
    ZELV_lang_services.debug_reset_last_info = MDB_reset_last_info;
    ZELV_lang_services.debug_interact = debugger_interact_at;
    ZELV_lang_services.debug_coverage_open = MDB_coverage_open;
    // --- end evaluator calls ---
}
