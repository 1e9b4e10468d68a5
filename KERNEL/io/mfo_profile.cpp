// The profilers that write to a file, and gprof.
#include "io/mfo_profile.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include "base/mbs_errcodes.h"
#include "base/mbs_restore.h"
#include "base/mev_error.h"
#include "base/zel_env.h"
#include "lang/mev_eval.h"
#include "lang/mev_proc.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_codes.h"
#include "store/mtr_constructors.h"
#include "store/mtr_names.h"
#include "io/msv_save.h"

namespace {

// Sets MEVV_profile for the profiled evaluation and deletes the profiler
// afterwards, also when an error leaves the evaluation.
class ActiveProfile {
public:
    // profiler_ keeps the ownership; MEVV_profile only borrows the pointer for the life of this
    // object.
    explicit ActiveProfile(std::unique_ptr<MEVT_profiler> p) : profiler_(std::move(p)) {
        MEVV_profile = profiler_.get();
    }
    ~ActiveProfile() {
        // Cleared before the profiler is deleted, so that the global never points to a profiler
        // that is being destroyed.
        MEVV_profile = nullptr;
        profiler_.reset();
    }
    ActiveProfile(const ActiveProfile&) = delete;
    ActiveProfile& operator=(const ActiveProfile&) = delete;
    MEVT_profiler& get() { return *profiler_; }

private:
    std::unique_ptr<MEVT_profiler> profiler_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Text-trace profiler
// ---------------------------------------------------------------------------
MEVT_profiler_file::MEVT_profiler_file(const char* l) : label(l ? l : "") {}

bool MEVT_profiler_file::open(const char* name) {
    return file.open_write(name, MFO_WRITE, MFO_TEXT);
}

// Event 2 for f at clock 150 with label p gives the line "p(2, f, 150, FAIL):". Line breaks are
// taken out of the name, as one event must stay on one line.
void MEVT_profiler_file::write(long event, MMMTheader* name) {
    MEVT_profile_off off;
    std::string text = MEV_profile_name_text(name);
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    const std::string line = label + "(" + std::to_string(event) + ", " + text + ", " +
                             std::to_string(MUT_clock()) + ", FAIL):\n";
    MCLT_iostream* s = file.stream();
    if (!s) return;
    // The results are not looked at here, because events also come while an error is under way;
    // finish() tells at the end whether everything arrived.
    s->io_fwrite(line.data(), 1, line.size());
    s->io_fflush();
}

void MEVT_profiler_file::argsEvaluated(MMMTheader* name, MMMTheader*) {
    write(MEV_PROF_ARGS, name);
}

void MEVT_profiler_file::valueRemembered(MMMTheader* name, MMMTheader*) {
    write(MEV_PROF_REMEMBERED, name);
}

void MEVT_profiler_file::gotError(MMMTheader* name) { write(MEV_PROF_ERROR, name); }

void MEVT_profiler_file::leaveProc(MMMTheader* name, MMMTheader*) { write(MEV_PROF_LEAVE, name); }

// Hands out a new reference; an evaluation without a value becomes the null cell.
MMMTheader* MEVT_profiler_file::result(MMMTheader* value) {
    return MMMcopy(value ? value : ZELV_CAT_NULL);
}

// ---------------------------------------------------------------------------
// Binary-trace profiler
// ---------------------------------------------------------------------------
MEVT_profiler_mcode_file::MEVT_profiler_mcode_file(MMMTheader* l) : label(MMMcopy(l)) {}

// The file holder ends the save stream and closes the file.
MEVT_profiler_mcode_file::~MEVT_profiler_mcode_file() { MMMfree(label); }

bool MEVT_profiler_mcode_file::open(const char* name) {
    return file.open_write(name, MFO_WRITE, MFO_BIN);
}

// Builds one record from the event, the name, the time and the value and saves it to the stream.
// Once a record is lost, later events return at once, so the trace ends there instead of going on
// with a gap.
void MEVT_profiler_mcode_file::write(long event, MMMTheader* name, MMMTheader* value) {
    MEVT_profile_off off;
    MCLT_iostream* s = file.stream();
    // After a failed write the rest is lost too.
    if (!s || !s->file() || std::ferror(s->file()) || lost) return;
    const MSVT_write_name named(file.name(), MTR_builtin_name(MTR_CODE_MEV_eval_gprof));
    MNST_ref nameCell(MTR_is_cat(name, DOM_STRING) ? MMMcopy(name)
                                                   : MTR_new_cat_string(MEV_profile_name_text(name).c_str()));
    MNST_ref eventCell(MEV_profile_int_cell(event));
    MNST_ref timeCell(MEV_profile_int_cell(MUT_clock()));
    // v is only borrowed, from the caller or from the global cell, so it needs a copy wherever the
    // record takes over a reference.
    MMMTheader* v = value ? value : ZELV_CAT_FAILED;
    MNST_ref record;
    if (label) {
        record.reset(
            MTR_new_cat_expr(label, 4, eventCell.get(), nameCell.get(), timeCell.get(), v));
    } else {
        // The list is filled in place: release() hands the three new cells over to it, and the
        // borrowed value goes in as a copy.
        record.reset(MTR_new_cat_stat_list(4));
        *MMMgetPtrAdr(record.get(), 0) = eventCell.release();
        *MMMgetPtrAdr(record.get(), 1) = nameCell.release();
        *MMMgetPtrAdr(record.get(), 2) = timeCell.release();
        *MMMgetPtrAdr(record.get(), 3) = MMMcopy(v);
        // The signature is computed after the four operands are in place, since it is to cover
        // them.
        MSG_sig(record.get());
    }
    // The events come also while an error unwinds the evaluation, where a
    // new error would cut its clean-up short: a record that cannot be
    // written is dropped quietly, and gprof reports the loss at the end.
    const int32_t pending = MEVV_ERROR;
    // With the print hook empty, a failing write prints no message in the middle of the
    // evaluation. The undo object puts the hook back on every way out of this method.
    const MEVT_print_hook printer = MEVV_print_error_hook;
    MEVV_print_error_hook = nullptr;
    MBST_undo restore([printer] { MEVV_print_error_hook = printer; });
    try {
        MSV_write(s, record.get(), false);
    } catch (const MEVT_error&) {
        // The failed write may have changed the error number; the one from before goes back, so
        // that an error being unwound keeps its own number.
        MEVV_ERROR = pending;
        lost = true;
    }
}

void MEVT_profiler_mcode_file::argsEvaluated(MMMTheader* name, MMMTheader* arguments) {
    MNST_ref seq(MEV_profile_arguments(arguments));
    write(MEV_PROF_ARGS, name, seq.get());
}

void MEVT_profiler_mcode_file::valueRemembered(MMMTheader* name, MMMTheader* value) {
    write(MEV_PROF_REMEMBERED, name, value);
}

void MEVT_profiler_mcode_file::gotError(MMMTheader* name) { write(MEV_PROF_ERROR, name, nullptr); }

void MEVT_profiler_mcode_file::leaveProc(MMMTheader* name, MMMTheader* result) {
    write(MEV_PROF_LEAVE, name, result);
}

MMMTheader* MEVT_profiler_mcode_file::result(MMMTheader* value) {
    return MMMcopy(value ? value : ZELV_CAT_NULL);
}

// ---------------------------------------------------------------------------
// gprof
// ---------------------------------------------------------------------------
MMMTheader* MEV_eval_gprof(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEV_eval_gprof);
    (void)exec;
    // The first son is the function itself: gprof(e, file) has three sons and n is 2. The test
    // keeps the unsigned subtraction from wrapping on an empty cell.
    const size_t n = MMMcounter(call) > 0 ? MMMcounter(call) - 1 : 0;
    if (n == 0 || n > 4) MEV_set_error(kErrArgCount, fn);
    // The third argument is used by its written name and is not evaluated, so it has to be an
    // identifier.
    if (n >= 3 && !MNS_is_ident(MTR_son(call, 3))) MEV_set_error(kErrIllegalOperand, fn);

    MMMTheader* e = MTR_son(call, 1);
    std::string fileName;
    if (n >= 2) {
        MNST_ref f(MEV_eval_any(MTR_son(call, 2), context, flags));
        if (!MTR_is_cat(f.get(), DOM_STRING)) MEV_set_error(kErrIllegalArg, fn);
        fileName = MSR_get_string(f.get());
    }
    // Args as third argument chooses the binary trace, and a fourth argument may then give its
    // label. Another identifier is itself the label of the text lines.
    const bool binary = n >= 3 && std::strcmp(MNS_ident_text(MTR_son(call, 3)), "Args") == 0;

    // With NIL written as the expression nothing is profiled: the trace file is removed, and a
    // file that is not there is no error. This comes before the test for a running profiler, so it
    // works inside a profiled evaluation too.
    if (MTR_is_cat(e, DOM_NIL)) {
        // The file that gprof(e, file) writes, below WRITEPATH for a relative name.
        std::string path;
        if (n >= 2 && MFO_write_path(fileName.c_str(), path) &&
            MUT_isSecureFileAccess(path.c_str(), "w"))
            ::unlink(path.c_str());
        return MMMcopy(ZELV_CAT_NIL);
    }
    // There is a single MEVV_profile, and ActiveProfile sets it to null at its end; a nested call
    // would switch off the outer profiler.
    if (MEVV_profile) MEV_set_error(kErrNotImplemented, "recursive gprof");

    std::unique_ptr<MEVT_profiler> profiler;
    // Closes the trace file once the value is there.
    std::function<bool()> finish;
    if (n == 1) {
        profiler.reset(new MEVT_profiler_table());
    } else if (binary) {
        MNST_ref label;
        if (n == 4) {
            MMMTheader* written = MTR_son(call, 4);
            // A variable as label is replaced by its value, while other cells are taken as
            // written.
            label.reset(MTR_is_cat(written, DOM_VAR) ? MEV_eval_var(written, MEV_CTX_ARG, 0)
                                                     : MMMcopy(written));
        }
        std::unique_ptr<MEVT_profiler_mcode_file> p(new MEVT_profiler_mcode_file(label.get()));
        // An error here is raised before MEVV_profile is set; the unique_ptr deletes the profiler
        // on the way out.
        if (!p->open(fileName.c_str())) MEV_set_error(kErrWrite, fn, fileName.c_str());
        // The plain pointer stays good after the moves below, because they pass on the ownership
        // and leave the object where it is. It must not be used after active is gone.
        finish = [q = p.get()] { return q->finish(); };
        profiler = std::move(p);
    } else {
        const char* label = n >= 3 ? MNS_ident_text(MTR_son(call, 3)) : "";
        std::unique_ptr<MEVT_profiler_file> p(new MEVT_profiler_file(label));
        if (!p->open(fileName.c_str())) MEV_set_error(kErrWrite, fn, fileName.c_str());
        finish = [q = p.get()] { return q->finish(); };
        profiler = std::move(p);
    }

    // The profiler becomes active only after its file is open and the arguments are checked. Being
    // declared before value and result, it is destroyed after them.
    ActiveProfile active(std::move(profiler));
    MNST_ref value(MEV_eval_any(e, context, flags));
    MNST_ref result(active.get().result(value.get()));
    // An incomplete trace is an error even though the evaluation succeeded; the value is then
    // freed and not returned.
    if (finish && !finish()) MEV_set_error(kErrWrite, fn, fileName.c_str());
    return result.release();
}
