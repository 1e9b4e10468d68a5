#include "main/mut_error.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "arith/mca_pari.h"
#include "base/mcl_bytestream.h"
#include "out/mio_char.h"
#include "out/mio_out.h"
#include "base/mev_error.h"
#include "base/mev_errtab.h"
#include "lang/mev_eval.h"
#include "main/mdb_debugger.h"
#include "main/mut_utils.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "main/zel_main.h"
#include "store/mmm_gc.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"

bool MUTV_NO_PRINT_ERROR = false;

namespace {

// The last printed error: its code, and its text for the time before the
// output module keeps it.
int32_t mut_last_code = 0;
std::string mut_last_text;
// Messages being printed (an error raised while one prints is written raw).
int mut_printing = 0;

struct PrintingGuard : MUTT_scope_count {
    PrintingGuard() : MUTT_scope_count(mut_printing) {}
};

bool mut_output_ready() {
    return MIOV_LAST_ERROR_MESSAGE && MIOV_LAST_ERROR_MESSAGE->cell() && MIOV_ot_error &&
           MIOV_ot_warning;
}

bool mut_debugger_interactive() { return (ZELV_env.getDebugMode() & ZEL_DEBUG_INTERACTIVE) != 0; }

// MIOV_OUTPUT is the environment's standard output (standard error for an
// internal system failure) while a message prints, so that an open file
// never receives error text.
class OutputSwitch {
public:
    explicit OutputSwitch(int32_t code) : saved_(MIOV_OUTPUT) {
        if (code == kErrSystem && ZELV_env.errStream) MIOV_OUTPUT = ZELV_env.errStream;
        else MIOV_OUTPUT = ZELV_env.outStream;
    }
    ~OutputSwitch() { MIOV_OUTPUT = saved_; }
    OutputSwitch(const OutputSwitch&) = delete;
    OutputSwitch& operator=(const OutputSwitch&) = delete;

private:
    MCLT_bytestream* saved_;
};

// The evaluator state, put back after a message printed (also when the
// printing is cut short by an error).
class EvaluatorSnapshot {
public:
    EvaluatorSnapshot() : state_(ZELV_services.state_save()) {}
    ~EvaluatorSnapshot() {
        ZELV_services.state_restore(state_);
        ZELV_services.state_release(state_);
    }
    EvaluatorSnapshot(const EvaluatorSnapshot&) = delete;
    EvaluatorSnapshot& operator=(const EvaluatorSnapshot&) = delete;

private:
    void* state_;
};

// Without the output module (before it starts, after it ends, or while a
// message is already printing) a message is written as a raw line.
void mut_print_raw(int32_t code, const std::string& text) {
    if (code >= 0) {
        mut_last_code = code;
        mut_last_text = text;
    }
    if (code < 0 || !MUTV_NO_PRINT_ERROR) MFputsRaw(text.c_str());
    if (code > 0) MEVV_ERROR = code;
}

void mut_reprint_last() {
    if (mut_last_code == 0) return;
    MEVV_ERROR = mut_last_code;
    if (MUTV_NO_PRINT_ERROR) return;
    if (!mut_output_ready() || mut_printing) {
        MFputsRaw(mut_last_text.c_str());
        return;
    }
    const PrintingGuard guard;
    const OutputSwitch output(mut_last_code);
    MIOV_LAST_ERROR_MESSAGE->print(mut_last_code < 0 ? MIOV_ot_warning : MIOV_ot_error, true);
}

// What a watchdog error means to a user: the limit and the preference
// that set it (empty for any other error). which is the error's detail,
// or its whole text ("... [watchdog-time]...") when only that is at hand.
std::string mut_watchdog_note(int32_t code, const std::string& which) {
    if (code != kErrWatchdog) return std::string();
    auto is = [&which](const char* detail) {
        return which == detail || which.find(std::string("[") + detail + "]") != std::string::npos;
    };
    char note[160];
    if (is("watchdog-time") && MEVV_pref.maxtime > 0) {
        const long s = MEVV_pref.maxtime;
        std::snprintf(note, sizeof note,
                      "The time limit of %ld second%s set by Maxtime was reached.", s,
                      s == 1 ? "" : "s");
        return note;
    }
    if (is("watchdog-memory") && MEVV_pref.maxmem > 0) {
        const long kb = MEVV_pref.maxmem / 1000;
        std::snprintf(note, sizeof note,
                      "The memory limit of %ld kilobytes set by Maxmem was reached.", kb);
        return note;
    }
    return std::string();
}

// A line of the kernel's own on "_err", printed as an error message is.
void mut_print_note(const std::string& note) {
    std::unique_ptr<MIOT_collect> line;
    try {
        line.reset(new MIOT_collect());
    } catch (const MEVT_error&) {
    } catch (const std::bad_alloc&) {
    }
    if (line && line->cell() && line->add(note.c_str())) line->print(MIOV_ot_error, true);
}

// Prints a composed message: remembers an error, prints on "_wrn" or
// "_err" unless errors are not to be printed, and sets the pending error.
// A note follows the message as a line of its own (it is not part of the
// error's text).
void mut_print_message(int32_t code, const std::string& text, const std::string& note = {}) {
    const bool interactive = mut_debugger_interactive();
    if (code == kErrInterrupt && interactive) return;
    if (code == kErrLast) {
        mut_reprint_last();
        return;
    }
    if (!mut_output_ready() || mut_printing) {
        mut_print_raw(code, text);
        if (!note.empty() && !MUTV_NO_PRINT_ERROR) MFputsRaw(note.c_str());
        return;
    }
    const PrintingGuard guard;

    std::unique_ptr<MIOT_collect> temporary;
    MIOT_collect* collect = MIOV_LAST_ERROR_MESSAGE;
    if (code < 0) {
        try {
            temporary.reset(new MIOT_collect());
        } catch (const MEVT_error&) {
        } catch (const std::bad_alloc&) {
        }
        if (!temporary || !temporary->cell()) {
            MEVV_ERROR = code;
            MDB_error_handling(MEVV_ERROR);
            return;
        }
        collect = temporary.get();
    } else {
        mut_last_code = code;
        mut_last_text = text;
        MIOV_LAST_ERROR_NUMBER = code;
        collect->clear();
    }
    if (code > 0) MIO_error_reset(true);

    bool printed = false;
    {
        const OutputSwitch output(code);
        collect->add(text.c_str());
        if (code < 0 || !MUTV_NO_PRINT_ERROR) {
            const EvaluatorSnapshot snapshot;
            MIO_newline();
            collect->print(code < 0 ? MIOV_ot_warning : MIOV_ot_error, true);
            if (!note.empty()) mut_print_note(note);
            printed = true;
        }
    }
    if (interactive && (printed || code < 0)) {
        MEVV_ERROR = code;
        MDB_error_handling(MEVV_ERROR);
    }
    if (code > 0) MEVV_ERROR = code;
}

void mut_print_hook(int32_t code, const char* text) {
    const std::string message = text ? text : "";
    mut_print_message(code, message, mut_watchdog_note(code, message));
}

bool mut_procname(std::string& name) {
    MNST_ref procname(MUT_get_procname());
    if (!procname) return false;
    name.assign(MTR_get_string(procname), static_cast<size_t>(MTR_string_length(procname)));
    return true;
}

bool mut_filename(std::string& name) {
    const char* file = ZELV_env.get_READ_FILENAME();
    if (!file) return false;
    name = file;
    return true;
}

void mut_print_errorf(int32_t code, const char* detail, ...) {
    va_list args;
    va_start(args, detail);
    MUT_print_error(code, detail, args);
    va_end(args);
}

}  // namespace

void MUT_print_error(int32_t code, const char* detail, va_list args) {
    if (code == kErrLast) {
        mut_print_message(code, std::string());
        return;
    }
    std::string proc, file;
    const bool hasProc = mut_procname(proc);
    const bool hasFile = mut_filename(file);
    const std::string text =
        MEV_error_text(code, detail ? detail : "", hasProc ? proc.c_str() : nullptr,
                       hasFile ? file.c_str() : nullptr, args);
    mut_print_message(code, text, mut_watchdog_note(code, detail ? detail : ""));
}

void MUT_errorhandling(bool reset) {
    if (MEVV_ERROR == kErrSystem) ZEL_mainexit(1, true);
    MMMfree(MIOV_ACT_PROC);
    MIOV_ACT_PROC = nullptr;
    if (MEVV_ERROR != kErrNoMemory) MDB_error_handling(MEVV_ERROR);
    MEVV_ASSIGNED = 0;
    MEVV_ACT_DEPTH = 0;
    ZELV_REAL_PROC_DEPTH = 0;
    MEVV_ACT_ENV = nullptr;
    MCA_reset_avma();
    MCA_shrink_stack();
    if (MEVV_ERROR == kErrNoMemory) {
        MMMmark_globals();
        MMMfree_unused();
        mut_print_errorf(kErrNoMemory, "");
    }
    if (reset) MEVV_ERROR = 0;
}

void MUT_install_error_printer() {
    MEVV_print_error_hook = mut_print_hook;
    MEVV_error_procname_hook = mut_procname;
    MEVV_error_filename_hook = mut_filename;
}

void MUT_remove_error_printer() {
    MEVV_print_error_hook = MEV_default_print_error;
    MEVV_error_procname_hook = nullptr;
    MEVV_error_filename_hook = nullptr;
}

void MUT_forget_last_error() {
    mut_last_code = 0;
    mut_last_text.clear();
}
