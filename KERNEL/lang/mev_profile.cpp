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

// The hooks at the end pass events to this pointer while it is set and do nothing while it is
// null. MEV_profile_off, MEV_profile_restore and MEVT_profile_off only swap the pointer, so the
// profiler object and its open frames survive a pause.
MEVT_profiler* MEVV_profile = nullptr;

namespace {
constexpr const char* kTopLevel = "#TOPLEVEL";
constexpr const char* kTableContext = "stdlib::gprof";

int64_t now() { return static_cast<int64_t>(MUT_clock()); }

MMMTheader* int_cell(int64_t v) {
    // The limits are held in 64 bits so that the comparison comes before the narrowing cast:
    // 3000000000 is stored as 2147483647.
    constexpr int64_t lo = std::numeric_limits<int32_t>::min();
    constexpr int64_t hi = std::numeric_limits<int32_t>::max();
    return ZELV_services.new_int(static_cast<int32_t>(v < lo ? lo : v > hi ? hi : v));
}

std::string string_text(MMMTheader* s) {
    MMMTheader* body = MTR_son(s, 0);
    return std::string(MTR_get_string(body), static_cast<size_t>(MTR_string_length(body)));
}

using ProfileOff = MEVT_profile_off;

std::string name_text(MMMTheader* name) {
    if (!name) return std::string();
    if (MTR_is_cat(name, DOM_STRING)) return string_text(name);
    // Printing a name can run language code. With the profiler on, those calls would push frames
    // of their own between the event and its bookkeeping.
    ProfileOff off;
    MNST_ref t(MIO_expr2text(name));
    if (!t) return std::string();
    return std::string(MTR_get_string(t.get()), static_cast<size_t>(MTR_string_length(t.get())));
}

MMMTheader* argument_sequence(MMMTheader* call) {
    // The counter includes the operator in son 0, so a call f(a, b) has counter 3 and n is 2. A
    // null or empty call gives 0 rather than wrapping around.
    const size_t n = call && MMMcounter(call) > 0 ? MMMcounter(call) - 1 : 0;
    if (n == 0) return MMMcopy(ZELV_CAT_NULL);
    if (n == 1) return MMMcopy(MTR_son(call, 1));
    return MTR_new_cat_expr_array(ID__exprseq, n, MMMgetPtrAdr(call, 1));
}

MMMTheader* int_list(std::initializer_list<int64_t> values) {
    MMMTheader* list = MTR_new_cat_stat_list(values.size());
    size_t i = 0;
    for (int64_t v : values) *MMMgetPtrAdr(list, i++) = int_cell(v);
    // The signature is computed last because it depends on the sons filled in above.
    MSG_sig(list);
    return list;
}

[[noreturn]] void table_failure() { MEV_set_error(kErrInternal, kTableContext); }


}  // namespace

std::string MEV_profile_name_text(MMMTheader* name) { return name_text(name); }
MMMTheader* MEV_profile_int_cell(int64_t v) { return int_cell(v); }
MMMTheader* MEV_profile_arguments(MMMTheader* call) { return argument_sequence(call); }

// ---------------------------------------------------------------------------
// Base
// ---------------------------------------------------------------------------
void MEVT_profiler::enterProc(MMMTheader*, MMMTheader*) {}

// ---------------------------------------------------------------------------
// Table profiler
// ---------------------------------------------------------------------------
template <class T>
T& MEVT_profiler_table::Ordered<T>::at(const std::string& key, const T& initial) {
    // The map gives the position and the vector keeps the order of first use. The returned
    // reference points into the vector, so it holds only until the next new key is added to the
    // same table.
    auto it = index.find(key);
    if (it != index.end()) return entries[it->second].second;
    index.emplace(key, entries.size());
    entries.emplace_back(key, initial);
    return entries.back().second;
}

// Two top-level frames are opened: result() closes the upper one, and the lower one remains as its
// caller.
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

// The name is converted before push reads the clock, so that time counts for the caller. Each push
// must be matched by one remembered, error or leave event under the same name.
void MEVT_profiler_table::argsEvaluated(MMMTheader* name, MMMTheader*) { push(name_text(name)); }

void MEVT_profiler_table::valueRemembered(MMMTheader* name, MMMTheader*) {
    exit(name_text(name), Exit::Remembered);
}

void MEVT_profiler_table::gotError(MMMTheader* name) { exit(name_text(name), Exit::Error); }

void MEVT_profiler_table::leaveProc(MMMTheader* name, MMMTheader*) {
    exit(name_text(name), Exit::Normal);
}

// Closes the top frame and books its times. With start 100, end 160 and 25 spent in callees, total
// is 60 and self is 35; the caller's children grow by 60.
void MEVT_profiler_table::exit(const std::string& name, Exit kind) {
    // The bottom frame stays: it is the caller of everything.
    if (frames.size() < 2) table_failure();
    const Frame frame = std::move(frames.back());
    frames.pop_back();
    --depth;
    // Events must nest strictly; a different name means an exit was missed or doubled, and the
    // times could no longer be assigned.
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
    // In a recursion the inner activations park their self time in innerSelf, and the outermost
    // one adds it to the total. If the inner f took 5 and the outer 7, nothing is booked at the
    // inner exit and 12 at the outer.
    if (a->second.count > 1) {
        --a->second.count;
        a->second.innerSelf += self;
    } else {
        p.self += self + a->second.innerSelf;
        // Erasing the entry lets the next outermost call start again with innerSelf 0.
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

// Works once per profiler, after every procedure has exited: an open procedure fails the name
// check in exit, and a second call finds only the bottom frame.
MMMTheader* MEVT_profiler_table::result(MMMTheader* value) {
    exit(kTopLevel, Exit::Normal);

    MNST_ref procs(MTA_new_table());
    for (const auto& e : procedures.entries) {
        const ProcStats& s = e.second;
        MNST_ref key(MTR_new_cat_string(e.first.c_str()));
        MNST_ref entry(int_list({s.self, s.children, s.normal, s.remembered, s.errors}));
        MTA_write_table(procs.addr(), key.get(), 0, entry.get(), 0);
    }
    // Two levels, caller then callee, each pair holding [calls, self, children].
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
    // The list takes over both table references through release(), while value is copied and stays
    // the caller's.
    MMMTheader* list = MTR_new_cat_stat_list(3);
    *MMMgetPtrAdr(list, 0) = procs.release();
    *MMMgetPtrAdr(list, 1) = callTable.release();
    *MMMgetPtrAdr(list, 2) = MMMcopy(value ? value : ZELV_CAT_NULL);
    MSG_sig(list);
    return list;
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

// Calls may nest: an inner call returns null, and restoring that null leaves the profiler off
// until the outer pointer is put back.
void* MEV_profile_off() {
    MEVT_profiler* p = MEVV_profile;
    MEVV_profile = nullptr;
    return p;
}

void MEV_profile_restore(void* profiler) { MEVV_profile = static_cast<MEVT_profiler*>(profiler); }
