// The services of kernel modules that exist, installed into the hook points
// of start-up and the main loop, and the raw-line entry that modules call.
// Kept apart from the hook defaults so that a test program with doubles of
// these services does not pull them in.
#include <cstdarg>
#include <cstdlib>

#include "io/mcl_bytestream.h"
#include "io/mio_char.h"
#include "io/mio_out.h"
#include "lang/mee_domain.h"
#include "lang/mev_assign.h"
#include "lang/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_pref.h"
#include "lang/mev_state.h"
#include "lang/mpa_parser.h"
#include "io/mfo_file.h"
#include "main/mcl_client.h"
#include "main/mcl_terminal.h"
#include "main/mte_lineedit.h"
#include "main/mut_error.h"
#include "main/mut_initfiles.h"
#include "store/mmm_memory.h"
#include "main/mut_utils.h"
#include "main/zel_hooks.h"
#include "store/mco_kernparser.h"
#include "store/mtr_constructors.h"

void MFputsRaw(const char* text);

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
    if (!MFO_read(name, false)) MEV_set_error(1021, "fopen", name);
}

void save_descr() { MMMfree(MFO_save_descr()); }

MMMTheader* parse_text(const char* text) {
    MMMTheader* string = MTR_new_cat_string(text);
    MMMTheader* tree = MPA_parse_string(string, 1);
    MMMfree(string);
    return tree;
}

void pref_first_init() {
    MEV_pref_install();
    MUT_first_init();
}

}  // namespace

void ZEL_install_services() {
    ZELV_services.set_error = raise_error;
    ZELV_services.error_code = error_code;
    ZELV_services.errorhandling = MUT_errorhandling;
    ZELV_services.pref_first_init = pref_first_init;
    ZELV_services.set_output = set_output;
    ZELV_services.flush_output = flush_output;
    ZELV_services.init_main_parser = MPA_init_main_parser;
    MEV_state_install();
    MEVV_services.parse_text = parse_text;
    MPAV_services.main_eval = MEV_main_eval;
    MPAV_services.execute = MEV_execute;
    MPAV_services.print_result = MIO_print_result;
    MPAV_services.take_share_request = MES_take_share_request;
    ZELV_services.free_unused = MEE_free_unused;
    MCOV_services.domain_quick = MEE_domain_inquick;
    MCOV_services.domain_quick_update = MEE_domain_actualize_quickreference;
    ZELV_services.read_init_file = read_init_file;
    ZELV_services.read_package_init_files = MUT_read_package_init_files;
    ZELV_services.read_file = read_file;
    ZELV_services.save_descr = save_descr;
    MCL_install_services();
    MLE_install_services();
    MCL_install_terminal_services();
}

void MFputsRaw(const char* text) { ZEL_puts_raw(text); }
