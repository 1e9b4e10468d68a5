// Set-up of a kernel with real numbers, the evaluator, the history, the
// environment variables and the evaluation of composite values, for the
// tests of those modules; a recording error printer and small builders.
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "doubles_envvars.h"
#include "arith/mca_number.h"
#include "arith/mca_pari.h"
#include "arith/mca_precision.h"
#include "arith/mca_services.h"
#include "main/msy_register.h"
#include "out/mio_out.h"
#include "lang/mee_logic.h"
#include "lang/mev_assign.h"
#include "lang/mev_control.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_index.h"
#include "lang/mfr_frame.h"
#include "lang/mhi_history.h"
#include "lang/mid_envvars.h"
#include "lang/mid_ident.h"
#include "lang/mpa_parser.h"
#include "main/mut_utils.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "store/mcm_compare.h"
#include "store/mmm_gc.h"
#include "store/mns_ident.h"
#include "store/mse_set.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_code.h"
#include "store/mtr_constructors.h"
#include "test_kernel.h"
#include "doubles_builders.h"
#include "doubles_text.h"

namespace kxenv {

std::vector<std::string> gMessages;
// Code numbers handed out to the test built-ins.
int32_t gNextCode = 9500;

namespace {

void capture(int32_t, const char* text) { gMessages.emplace_back(text); }

// The shared identifiers the evaluation code compares with or builds.
struct Shared {
    MMMTheader** global;
    const char* name;
};
const Shared kShared[] = {
    {&ID__exprseq, "_exprseq"}, {&ID__range, "_range"}, {&ID__index, "_index"},
    {&ID__equal, "_equal"},     {&ID__unequal, "_unequal"}, {&ID__and, "_and"},
    {&ID__or, "_or"},           {&ID__not, "_not"},     {&ID__less, "_less"},
    {&ID__leequal, "_leequal"}, {&ID_float, "float"},   {&ID_slot, "slot"},
    {&ID__plus, "_plus"},       {&ID__mult, "_mult"},   {&ID__power, "_power"},
};

}  // namespace

void setUp() {
    ZELV_env.arithStackSize = 4000000;
    ZELV_env.primeLimit = 1000;
    MCA_set_digits(10);
    MFRV_ROOT_FRAME = nullptr;
    MFRV_CURRENT_FRAME = nullptr;
    kxtest::boot("MNS", {"MFR"});
    for (const char* part : {"MFR", "MID/ident", "MGS/flatten", "MHI", "MID/env", "MEV/eval", "MEV/index"})
        kxtest::add(part);
    for (const Shared& s : kShared) {
        *s.global = MTR_new_cat_ident(s.name);
        MMMinsert_root(s.global);
    }
    gMessages.clear();
    MEVV_print_error_hook = capture;
    MEVV_ERROR = 0;
    MEVV_interrupt = 0;
    MEVV_internal_error_cnt = 10;
}

void tearDown() {
    MEVV_print_error_hook = MEV_default_print_error;
    MEVV_ERROR = 0;
    MEVV_ACT_ENV = nullptr;
    for (const Shared& s : kShared) {
        MMMfree(*s.global);
        *s.global = nullptr;
    }
    for (MMMTheader** p : {&ZELV_env.libPathValue, &ZELV_env.readPathValue,
                           &ZELV_env.writePathValue, &ZELV_env.packPathValue}) {
        MMMfree(*p);
        *p = nullptr;
    }
    kxtest::reset();
    MCA_set_digits(10);
    MEVV_TEXTWIDTH = MIO_DEFAULT_TEXTWIDTH;
    MIOV_PRETTY_PRINT = true;
    MEVV_LEVEL = MEVV_PREV_LEVEL = MEVV_MAXLEVEL = 100;
    MEVV_MAXDEPTH = 500;
    MEVV_ACT_DEPTH = 0;
}

std::string lastMessage() { return gMessages.empty() ? "<none>" : gMessages.back(); }

// ---------------------------------------------------------------------------
// Builders (new references; operands are taken over)
// ---------------------------------------------------------------------------
MMMTheader* number(const char* text) { return MCA_init_cat_pari(MCAP::lisexpr(text, prec), 1); }

MMMTheader* expr(MMMTheader* op, std::initializer_list<MMMTheader*> operands) {
    std::vector<MMMTheader*> v(operands);
    MMMTheader* e = MTR_build_cat_expr_array(op, v.size(), v.data());
    MMMfree(op);
    return e;
}
MMMTheader* call(const char* name, std::initializer_list<MMMTheader*> args) {
    return expr(ident(name), args);
}

// Assigns value (not taken over) to an identifier in the current frame.
void assign(MMMTheader* id, MMMTheader* value) {
    MMMfree(MID_replace_ident_val(id, value, 0, MFRV_CURRENT_FRAME, false));
}
void assign(const char* name, MMMTheader* value) {
    MMMTheader* id = ident(name);
    assign(id, value);
    MMMfree(id);
}

// A new DOM_EXEC of a built-in under a code number (a fresh one for 0).
MMMTheader* builtin(const char* name, MEVT_builtin_fn fn, int32_t code) {
    return kxtest::builtinExec(name, fn, code ? code : gNextCode++);
}

void defineBuiltin(const char* name, MEVT_builtin_fn fn, int32_t code) {
    MMMTheader* exec = builtin(name, fn, code);
    assign(name, exec);
    MMMfree(exec);
}

namespace {

// Integers, <complex>, floats with an f after them, rationals in %g.
std::string number(MMMTheader* x) {
    if (MTR_is_cat(x, DOM_INT)) return std::to_string(MCA_int_value(x));
    if (MTR_is_cat(x, DOM_COMPLEX)) return "<complex>";
    MCAT_stack_mark mark;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", MCAP::gtodouble(MCA_cat_to_pari_rd(x)));
    return MTR_is_cat(x, DOM_FLOAT) ? std::string(buf) + "f" : std::string(buf);
}

std::string other(MMMTheader* x) {
    if (MTR_cat(x) == DOM_FUNC_ENV) return "<fenv>";
    return MTR_cat(x) == DOM_TABLE ? "<table>" : "";
}

}  // namespace

// A text of a value: identifiers by name, numbers, strings in quotes,
// truth values, lists [..], sets {..} (in iteration order), calls op(..).
std::string show(MMMTheader* x) {
    return kxtest::text(x, {"null", number, other, "<", kxtest::TextStyle::kSets});
}

}  // namespace kxenv
