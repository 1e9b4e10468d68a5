// Test doubles and helpers for the parser: the store, identifiers and
// arithmetic brought up together with the parser module (and the evaluator
// on request, with a POSTINPUT built-in that records each statement), a
// printing double, a captured error printer, and a compact printer of
// trees.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_pari.h"
#include "arith/mca_precision.h"
#include "base/mev_error.h"
#include "lang/mpa_parser.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "base/zel_lang_services.h"
#include "lang/mev_pref.h"
#include "lang/mfr_frame.h"
#include "lang/mid_ident.h"
#include "store/mam_assoc.h"
#include "store/mcm_compare.h"
#include "store/mmm_gc.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_code.h"
#include "store/mtr_constructors.h"
#include "doubles_parser.h"
#include "doubles_builders.h"
#include "doubles_text.h"
#include "test_kernel.h"

namespace kxparse {

std::vector<std::string> gMessages;
std::vector<std::string> gLog;
void (*gEvalSink)(const std::string& tree) = nullptr;

std::string show(MMMTheader* x);

namespace {

void capture(int32_t, const char* text) { gMessages.emplace_back(text); }

// POSTINPUT: called as logInput(hold(statement)) before each statement
// of the top level runs.
MMMTheader* logInput(MMMTheader* call, int32_t, int32_t, MMMTheader*) {
    MMMTheader* held = call->getCount() > 1 ? *MMMgetPtrAdr(call, 1) : nullptr;
    MMMTheader* stmt = held;
    if (MTR_is_cat(held, DOM_EXPR) && held->getCount() == 2) stmt = *MMMgetPtrAdr(held, 1);
    const std::string s = show(stmt);
    if (gEvalSink) gEvalSink(s);
    else gLog.push_back("eval " + s);
    return MMMcopy(ZELV_CAT_NULL);
}

bool printDouble(MMMTheader* value, const char*, bool) {
    gLog.push_back("print " + show(value));
    return true;
}

std::string number(MMMTheader* x) {
    char buf[64];
    if (x == MCAC_rd_inf || MCM_equal_intern(x, MCAC_rd_inf)) return "RD_INF";
    if (MCM_equal_intern(x, MCAC_rd_ninf)) return "RD_NINF";
    if (MCM_equal_intern(x, MCAC_rd_nan)) return "RD_NAN";
    if (MCM_equal_intern(x, MCAC_ci)) return "I";
    MCAT_stack_mark mark;
    switch (MTR_cat(x)) {
    case DOM_INT:
    case DOM_RAT:
        return kxtest::exact(x);
    case DOM_FLOAT:
        std::snprintf(buf, sizeof buf, "%g", MCAP::gtodouble(MCA_cat_to_pari(x)));
        return std::string(buf) + (std::strchr(buf, '.') || std::strchr(buf, 'e') ? "" : ".0");
    case CAT_BIG_INT:
        return "bigint";
    default:
        return "complex";
    }
}

// Local variables var(level,index), the debugger's cells dbg.
std::string other(MMMTheader* x) {
    if (MTR_cat(x) == DOM_DEBUG) return "dbg";
    if (MTR_cat(x) != DOM_VAR) return "";
    int32_t w[2];
    std::memcpy(w, (*MMMgetPtrAdr(x, 0))->getMem(), 8);
    return "var(" + std::to_string(w[0]) + "," + std::to_string(w[1]) + ")";
}

}  // namespace

std::string show(MMMTheader* x) {
    return kxtest::text(x, {"<null>", number, other, "<cat ", kxtest::TextStyle::kSets});
}

std::string tree(const char* text) {
    MNST_ref s(MTR_new_cat_string(text));
    MNST_ref r(MPA_parse_string(s, 1));
    return show(r);
}

void setUp() {
    ZELV_env.arithStackSize = 4000000;
    ZELV_env.primeLimit = 100000;
    MCA_set_digits(10);
    MCA_reset();
    kxtest::boot("MNS", {"MFR"});
    // No event polls: the parser tests need neither the poll nor its timer.
    MCA_set_poll_timer(0);
    MCAV_poll_hook = nullptr;
    MEVV_print_error_hook = capture;
    gMessages.clear();
    gLog.clear();
    gEvalSink = nullptr;
    ZELV_lang_services.print_result = printDouble;
    // No protocol file in this kernel.
    ZELV_lang_services.protocol_input = [](const char*) {};
    // The debugger is not part of this kernel: no procedures run, and
    // every source file has the key 0.
    ZELV_services.push_running_defs = [](MPAT_parser&) {};
    ZELV_services.debug_key = [](const char*) -> int32_t { return 0; };
    kxtest::add("MPA");
}

void bindBuiltin(const char* name, MEVT_builtin_fn fn) {
    static long code = 92000;
    Hold fenv(kxtest::funcEnv(kxtest::builtinExec(name, fn, code++)));
    kxtest::bindRoot(name, fenv);
}

void addEvaluator() {
    for (const char* part : {"MFR", "MID/ident", "MEV"}) kxtest::add(part);
    bindBuiltin("logInput", logInput);
    MMMfree(MEVV_pref.postInput);
    MEVV_pref.postInput = MTR_new_cat_ident("logInput");
}

void tearDown() {
    // The cell goes with the store.
    MEVV_pref.postInput = nullptr;
    gEvalSink = nullptr;
    kxtest::reset();
}

}  // namespace kxparse
