// The evaluation profiler and gprof.
#include "lang/mev_profile.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "base/mbs_idents.h"
#include "store/mtr_code.h"
#include "out/mio_char.h"
#include "io/msv_save.h"
#include "base/mev_errtab.h"
#include "lang/mev_eval.h"
#include "lang/mev_proc.h"
#include "base/zel_env.h"
#include "base/zel_env.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

MEVT_profiler* MEVV_profile = nullptr;

namespace {
constexpr const char* kTopLevel = "#TOPLEVEL";
constexpr const char* kTableContext = "stdlib::gprof";

int64_t now() { return static_cast<int64_t>(MUT_clock()); }

// An integer cell; times beyond the 32-bit range saturate.
MMMTheader* int_cell(int64_t v) {
    constexpr int64_t lo = std::numeric_limits<int32_t>::min();
    constexpr int64_t hi = std::numeric_limits<int32_t>::max();
    return ZELV_services.new_int(static_cast<int32_t>(v < lo ? lo : v > hi ? hi : v));
}

std::string string_text(MMMTheader* s) {
    MMMTheader* body = MTR_son(s, 0);
    return std::string(MTR_get_string(body), static_cast<size_t>(MTR_string_length(body)));
}

// The profiler is off while a scope of this kind lives.
struct ProfileOff {
    MEVT_profiler* saved = MEVV_profile;
    ProfileOff() { MEVV_profile = nullptr; }
    ~ProfileOff() { MEVV_profile = saved; }
    ProfileOff(const ProfileOff&) = delete;
    ProfileOff& operator=(const ProfileOff&) = delete;
};

// The text of a procedure name: a string as it is, anything else as its
// printed text.
std::string name_text(MMMTheader* name) {
    if (!name) return std::string();
    if (MTR_is_cat(name, DOM_STRING)) return string_text(name);
    ProfileOff off;
    MNST_ref t(MIO_expr2text(name));
    if (!t) return std::string();
    return std::string(MTR_get_string(t.get()), static_cast<size_t>(MTR_string_length(t.get())));
}

// The evaluated arguments of a call as one value: NULL, the argument, or
// their sequence.
MMMTheader* argument_sequence(MMMTheader* call) {
    const size_t n = call && MMMcounter(call) > 0 ? MMMcounter(call) - 1 : 0;
    if (n == 0) return MMMcopy(ZELV_CAT_NULL);
    if (n == 1) return MMMcopy(MTR_son(call, 1));
    return MTR_new_cat_expr_array(ID__exprseq, n, MMMgetPtrAdr(call, 1));
}

MMMTheader* int_list(std::initializer_list<int64_t> values) {
    MMMTheader* list = MTR_new_cat_stat_list(values.size());
    size_t i = 0;
    for (int64_t v : values) *MMMgetPtrAdr(list, i++) = int_cell(v);
    MSG_sig(list);
    return list;
}

[[noreturn]] void table_failure() { MEV_set_error(kErrInternal, kTableContext); }

// Sets MEVV_profile for the profiled evaluation and deletes the profiler
// afterwards, also when an error leaves the evaluation.
class ActiveProfile {
public:
    explicit ActiveProfile(std::unique_ptr<MEVT_profiler> p) : profiler_(std::move(p)) {
        MEVV_profile = profiler_.get();
    }
    ~ActiveProfile() {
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
// Base
// ---------------------------------------------------------------------------
void MEVT_profiler::enterProc(MMMTheader*, MMMTheader*) {}

// ---------------------------------------------------------------------------
// Table profiler
// ---------------------------------------------------------------------------
template <class T>
T& MEVT_profiler_table::Ordered<T>::at(const std::string& key, const T& initial) {
    auto it = index.find(key);
    if (it != index.end()) return entries[it->second].second;
    index.emplace(key, entries.size());
    entries.emplace_back(key, initial);
    return entries.back().second;
}

MEVT_profiler_table::MEVT_profiler_table() {
    frames.reserve(256);
    push(kTopLevel);
    push(kTopLevel);
}

void MEVT_profiler_table::push(const std::string& name) {
    frames.push_back(Frame{now(), 0, name});
    ++depth;
    Active& a = active[name];
    ++a.count;
}

void MEVT_profiler_table::argsEvaluated(MMMTheader* name, MMMTheader*) { push(name_text(name)); }

void MEVT_profiler_table::valueRemembered(MMMTheader* name, MMMTheader*) {
    exit(name_text(name), Exit::Remembered);
}

void MEVT_profiler_table::gotError(MMMTheader* name) { exit(name_text(name), Exit::Error); }

void MEVT_profiler_table::leaveProc(MMMTheader* name, MMMTheader*) {
    exit(name_text(name), Exit::Normal);
}

void MEVT_profiler_table::exit(const std::string& name, Exit kind) {
    // The bottom frame stays: it is the caller of everything.
    if (frames.size() < 2) table_failure();
    const Frame frame = std::move(frames.back());
    frames.pop_back();
    --depth;
    if (frame.name != name) table_failure();
    const int64_t total = now() - frame.start;
    const int64_t self = total - frame.children;
    if (self < 0) table_failure();
    Frame& caller = frames.back();
    caller.children += total;

    CallStats& c = calls.at(caller.name, {}).at(name, {});
    c.calls += 1;
    c.self += self;
    c.children += frame.children;

    auto a = active.find(name);
    if (a == active.end()) table_failure();
    ProcStats& p = procedures.at(name, {});
    if (a->second.count > 1) {
        --a->second.count;
        a->second.innerSelf += self;
    } else {
        p.self += self + a->second.innerSelf;
        active.erase(a);
    }
    p.children += frame.children;
    switch (kind) {
    case Exit::Normal:
        ++p.normal;
        break;
    case Exit::Remembered:
        ++p.remembered;
        break;
    case Exit::Error:
        ++p.errors;
        break;
    }
}

MMMTheader* MEVT_profiler_table::result(MMMTheader* value) {
    exit(kTopLevel, Exit::Normal);

    MNST_ref procs(MTA_new_table());
    for (const auto& e : procedures.entries) {
        const ProcStats& s = e.second;
        MNST_ref key(MTR_new_cat_string(e.first.c_str()));
        MNST_ref entry(int_list({s.self, s.children, s.normal, s.remembered, s.errors}));
        MTA_write_table(procs.addr(), key.get(), 0, entry.get(), 0);
    }
    MNST_ref callTable(MTA_new_table());
    for (const auto& caller : calls.entries) {
        MNST_ref inner(MTA_new_table());
        for (const auto& e : caller.second.entries) {
            const CallStats& s = e.second;
            MNST_ref key(MTR_new_cat_string(e.first.c_str()));
            MNST_ref entry(int_list({s.calls, s.self, s.children}));
            MTA_write_table(inner.addr(), key.get(), 0, entry.get(), 0);
        }
        MNST_ref key(MTR_new_cat_string(caller.first.c_str()));
        MTA_write_table(callTable.addr(), key.get(), 0, inner.get(), 0);
    }
    MMMTheader* list = MTR_new_cat_stat_list(3);
    *MMMgetPtrAdr(list, 0) = procs.release();
    *MMMgetPtrAdr(list, 1) = callTable.release();
    *MMMgetPtrAdr(list, 2) = MMMcopy(value ? value : ZELV_CAT_NULL);
    MSG_sig(list);
    return list;
}

// ---------------------------------------------------------------------------
// Text-trace profiler
// ---------------------------------------------------------------------------
MEVT_profiler_file::MEVT_profiler_file(const char* l) : label(l ? l : "") {}

bool MEVT_profiler_file::open(const char* name) {
    return file.open_write(name, MFO_WRITE, MFO_TEXT);
}

void MEVT_profiler_file::write(long event, MMMTheader* name) {
    ProfileOff off;
    std::string text = name_text(name);
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    const std::string line = label + "(" + std::to_string(event) + ", " + text + ", " +
                             std::to_string(MUT_clock()) + ", FAIL):\n";
    MCLT_iostream* s = file.stream();
    if (!s) return;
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

void MEVT_profiler_mcode_file::write(long event, MMMTheader* name, MMMTheader* value) {
    ProfileOff off;
    MCLT_iostream* s = file.stream();
    if (!s) return;
    MNST_ref nameCell(MTR_is_cat(name, DOM_STRING) ? MMMcopy(name)
                                                   : MTR_new_cat_string(name_text(name).c_str()));
    MNST_ref eventCell(int_cell(event));
    MNST_ref timeCell(int_cell(MUT_clock()));
    MMMTheader* v = value ? value : ZELV_CAT_FAILED;
    MNST_ref record;
    if (label) {
        record.reset(
            MTR_new_cat_expr(label, 4, eventCell.get(), nameCell.get(), timeCell.get(), v));
    } else {
        record.reset(MTR_new_cat_stat_list(4));
        *MMMgetPtrAdr(record.get(), 0) = eventCell.release();
        *MMMgetPtrAdr(record.get(), 1) = nameCell.release();
        *MMMgetPtrAdr(record.get(), 2) = timeCell.release();
        *MMMgetPtrAdr(record.get(), 3) = MMMcopy(v);
        MSG_sig(record.get());
    }
    MSV_write(s, record.get(), false);
}

void MEVT_profiler_mcode_file::argsEvaluated(MMMTheader* name, MMMTheader* arguments) {
    MNST_ref seq(argument_sequence(arguments));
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
// Hooks
// ---------------------------------------------------------------------------
bool MEV_profile_active() { return MEVV_profile != nullptr; }

void MEV_profile_args_evaluated(MMMTheader* name, MMMTheader* arguments) {
    if (MEVV_profile) MEVV_profile->argsEvaluated(name, arguments);
}

void MEV_profile_value_remembered(MMMTheader* name, MMMTheader* value) {
    if (MEVV_profile) MEVV_profile->valueRemembered(name, value);
}

void MEV_profile_got_error(MMMTheader* name) {
    if (MEVV_profile) MEVV_profile->gotError(name);
}

void MEV_profile_leave(MMMTheader* name, MMMTheader* result) {
    if (MEVV_profile) MEVV_profile->leaveProc(name, result);
}

void* MEV_profile_off() {
    MEVT_profiler* p = MEVV_profile;
    MEVV_profile = nullptr;
    return p;
}

void MEV_profile_restore(void* profiler) { MEVV_profile = static_cast<MEVT_profiler*>(profiler); }

// ---------------------------------------------------------------------------
// gprof
// ---------------------------------------------------------------------------
MMMTheader* MEV_eval_gprof(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEV_eval_gprof);
    (void)exec;
    const size_t n = MMMcounter(call) > 0 ? MMMcounter(call) - 1 : 0;
    if (n == 0 || n > 4) MEV_set_error(kErrArgCount, fn);
    if (n >= 3 && !MNS_is_ident(MTR_son(call, 3))) MEV_set_error(kErrIllegalOperand, fn);

    MMMTheader* e = MTR_son(call, 1);
    std::string fileName;
    if (n >= 2) {
        MNST_ref f(MEV_eval_any(MTR_son(call, 2), context, flags));
        if (!MTR_is_cat(f.get(), DOM_STRING)) MEV_set_error(kErrIllegalArg, fn);
        fileName = MSR_get_string(f.get());
    }
    const bool binary = n >= 3 && std::strcmp(MNS_ident_text(MTR_son(call, 3)), "Args") == 0;

    if (MTR_is_cat(e, DOM_NIL)) {
        if (n >= 2 && MUT_isSecureFileAccess(fileName.c_str(), "w")) ::unlink(fileName.c_str());
        return MMMcopy(ZELV_CAT_NIL);
    }
    if (MEVV_profile) MEV_set_error(kErrNotImplemented, "recursive gprof");

    std::unique_ptr<MEVT_profiler> profiler;
    if (n == 1) {
        profiler.reset(new MEVT_profiler_table());
    } else if (binary) {
        MNST_ref label;
        if (n == 4) {
            MMMTheader* written = MTR_son(call, 4);
            label.reset(MTR_is_cat(written, DOM_VAR) ? MEV_eval_var(written, MEV_CTX_ARG, 0)
                                                     : MMMcopy(written));
        }
        std::unique_ptr<MEVT_profiler_mcode_file> p(new MEVT_profiler_mcode_file(label.get()));
        if (!p->open(fileName.c_str())) MEV_set_error(kErrWrite, fn, fileName.c_str());
        profiler = std::move(p);
    } else {
        const char* label = n >= 3 ? MNS_ident_text(MTR_son(call, 3)) : "";
        std::unique_ptr<MEVT_profiler_file> p(new MEVT_profiler_file(label));
        if (!p->open(fileName.c_str())) MEV_set_error(kErrWrite, fn, fileName.c_str());
        profiler = std::move(p);
    }

    ActiveProfile active(std::move(profiler));
    MNST_ref value(MEV_eval_any(e, context, flags));
    return active.get().result(value.get());
}
