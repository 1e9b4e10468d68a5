// reset(): the reset of the kernel, module by module, and the init files
// read again.
#include "main/msy_sysinfo.h"

#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_precision.h"
#include "main/msy_register.h"
#include "io/mfo_file.h"
#include "out/mio_out.h"
#include "lang/mdf_diff.h"
#include "lang/mee_domain.h"
#include "lang/mfr_frame.h"
#include "lang/mhi_history.h"
#include "lang/mid_envvars.h"
#include "lang/mpa_parser.h"
#include "main/mcl_client.h"
#include "main/mdb_debugger.h"
#include "main/mdm_modules.h"
#include "main/mut_error.h"
#include "main/mut_utils.h"
#include "base/zel_hooks.h"
#include "main/zel_main.h"
#include "base/mbs_errcodes.h"
#include "lang/mev_frame.h"
#include "main/msy_sysinfo_internal.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

using namespace msy_info;

namespace {

// The reset mark of the kernel environment for the time of one scope.
class ResettingMark {
public:
    ResettingMark() : was_(ZELV_env.initializing) { ZELV_env.initializing = true; }
    ~ResettingMark() { end(); }
    void end() { ZELV_env.initializing = was_; }
    ResettingMark(const ResettingMark&) = delete;
    ResettingMark& operator=(const ResettingMark&) = delete;

private:
    bool was_;
};

// True while a reset runs, up to the end of the init files it reads: a
// reset asked for from one of those files would read them again without end.
bool msy_resetting = false;

// An evaluator snapshot for one scope.
struct Snapshot {
    void* state = ZELV_services.state_save();
    ~Snapshot() { ZELV_services.state_release(state); }
};

// Reads an init file; an error inside is printed and handled, and the
// evaluator state put back.
template <typename F>
void read_guarded(F read) {
    Snapshot snap;
    ZEL_read_reporting(snap.state, read);
}

}  // namespace

MMMTheader* MSY_eval_reset(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_reset);
    MEVT_call args(call, context, flags, exec, MEVT_frame().of_kind(kColNull));
    if (args.answered()) return args.release();
    if (nargs(args.get()) != 0) fail(args, kErrArgCount, fn);
    args.reset();
    if (ZELV_REAL_PROC_DEPTH != 0 || MEVV_ACT_ENV) MEV_set_error(kErrResetInProc, fn);
    if (msy_resetting) MEV_set_error(kErrRecursive, fn);
    MSY_reset_kernel();
    return null_value();
}

void MSY_reset_kernel() {
    ZELV_services.call_on_exit();
    ResettingMark mark;
    struct Running {
        bool was = msy_resetting;
        Running() { msy_resetting = true; }
        ~Running() { msy_resetting = was; }
    } running;

    // The modules, in the order of the kernel's reset. The domains lose
    // their bodies before the evaluator makes the base domains again; the
    // built-ins are bound after that, so that those named P::s become
    // slots of the fresh domains. Client handling and dynamic modules keep
    // no state of their own here.
    MNS_reset();
    MFR_reset();
    MID_env_reset();
    MEE_reset();
    MEV_reset();
    MHI_reset();
    // The files opened by this command are closed; those of earlier
    // commands stay open.
    MFO_reset(false);
    MPA_reset();
    MDB_reset();
    MUT_reset();
    MDM_reset();
    MDF_reset();
    MSY_reset();
    MIO_reset();
    // The printer's last error goes with the output module's: lasterror()
    // finds none, as after start-up.
    MUT_forget_last_error();
    MCA_reset();

    ZELV_services.assign_path_vars();
    ZELV_env.set_READ_FILENAME(nullptr);
    MUTV_NO_PRINT_ERROR = false;

    ZELV_services.read_init_file(true);
    ZEL_sync_library_path();
    mark.end();
    if (ZELV_env.readUserInit) read_guarded([] { ZELV_services.read_init_file(false); });
    read_guarded([] { ZELV_services.read_package_init_files(); });

    for (MCLT_client* c = MCLT_client::first_client(); c; c = c->next_client()) {
        c->send_textwidth_changed(MEVV_TEXTWIDTH);
        c->send_pretty_print_changed(MIOV_PRETTY_PRINT);
        MIO_send_all_output_types(c);
        c->send_reset();
    }
}
