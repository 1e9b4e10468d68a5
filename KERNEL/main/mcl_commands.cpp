/*
 * Carries out requests that reach the kernel as queued messages: evaluating an expression tree,
 * changing the text width or pretty printing, completing a prefix and reporting status. The queue
 * calls handle() on a message, which works on kernel-wide settings or the evaluator and then
 * answers through the client stored in the message. Settings are answered with a change notice,
 * while an evaluated command closes with cmd_done and send_finished.
 */
#include "main/mcl_commands.h"

#include <cstdlib>
#include <cstring>

#include "arith/mca_number.h"
#include "out/mio_out.h"
#include "lang/mee_domain.h"
#include "lang/mev_assign.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_state.h"
#include "lang/mid_envvars.h"
#include "main/mcl_client.h"
#include "main/mut_error.h"
#include "main/mut_initfiles.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "store/mmm_gc.h"
#include "store/mmm_memory.h"
#include "store/mns_ref.h"

MCLT_mcode_cmd_mssg::MCLT_mcode_cmd_mssg(MCLT_client* client, MCLT_cid cid, MTmemoryStream* mcode,
                                         long flags, const char* format)
    : MCLT_command_mssg(client, cid, flags, format),
      payload_("_tre", mcode) {}

// A refused format, an unreadable payload, a failed evaluation and a printed result all run on to
// the two closing calls, so the client learns that its command has ended.
void MCLT_mcode_cmd_mssg::handle() {
    client_->on_cmd(cid_);
    const char* f = format();
    if (f && !MIO_is_valid_result_format(f)) {
        MIO_printf(MIOV_ot_error, "Unknown result output format.");
    } else if (MMMTheader* object = payload_.s_pointer()) {
        // The setting is remembered because the evaluation may change it: the result is printed
        // with the value from before, and after a failure the client is told only if the value
        // differs.
        const bool pretty = MIOV_PRETTY_PRINT;
        MEVT_save_state state;
        ZELV_env.setBlockUserInterrupts(false);
        // The last argument is true when the lowest bit of flags is clear: flags 0 or 2 give true,
        // 1 or 3 give false. User interrupts are let through only around this call.
        MMMTheader* result = MEV_main_eval(object, true, true, (flags() & 1) == 0);
        MMMfree(object);
        ZELV_env.setBlockUserInterrupts(true);
        if (!result) {
            state.error_reset();
            ZELV_services.errorhandling(true);
            MEVV_ERROR = 0;
            if (MIOV_PRETTY_PRINT != pretty) client_->send_pretty_print_changed(MIOV_PRETTY_PRINT);
        } else {
            MIO_print_result(result, f, pretty);
            MMMfree(result);
            MEE_free_unused();
            if (MES_take_share_request()) MMMshare_all();
        }
    }
    client_->cmd_done();
    client_->send_finished();
}

void MCLT_textwidth_mssg::handle() {
    // The width passes TEXTWIDTH's own check, silently: a width the
    // language refuses (narrower than the prompt allows, or wider than an
    // output line may grow) left every later output broken.
    if (width_ > 0) {
        // A width of zero or less skips the change, so the reply below merely reports the current
        // TEXTWIDTH.
        const MIDT_textwidth_notice_held held;
        const bool noPrint = MUTV_NO_PRINT_ERROR;
        MUTV_NO_PRINT_ERROR = true;
        MEV_catch(
            [&]() -> int {
                MNST_ref n(MCA_new_int128(width_));
                MNST_ref taken(MID_change_textwidth(n.get()));
                return 0;
            },
            [](int32_t) -> int {
                MEVV_ERROR = 0;
                return 0;
            });
        // The earlier value is put back, not plain false, so errors that were already silenced
        // stay silenced.
        MUTV_NO_PRINT_ERROR = noPrint;
    }
    client_->send_textwidth_changed(MEVV_TEXTWIDTH);
}

void MCLT_pretty_print_mssg::handle() {
    MIOV_PRETTY_PRINT = on_;
    client_->send_pretty_print_changed(on_);
}

MCLT_completion_wanted_mssg::MCLT_completion_wanted_mssg(MCLT_client* client, const char* prefix)
    : MCLT_mssg(client),
      prefix_(prefix ? strdup(prefix) : nullptr) {}

MCLT_completion_wanted_mssg::~MCLT_completion_wanted_mssg() { std::free(prefix_); }

void MCLT_completion_wanted_mssg::handle() { MUT_complete(client_, prefix_); }

void MCLT_status_wanted_mssg::handle() { client_->send_status(); }
