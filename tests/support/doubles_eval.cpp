// Set-up of a small kernel for the evaluator's tests (memory manager,
// signatures, equality, constructors, identifier table, frames and the
// evaluator itself), a recording error printer, small integers without the
// arithmetic library, builders of calls and built-ins, and recording
// doubles of the periodic check's services.
#include "doubles_eval.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "arith/mca_services.h"
#include "out/mio_out.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mfr_frame.h"
#include "lang/mid_ident.h"
#include "store/mcm_compare.h"
#include "store/mmm_gc.h"
#include "store/mns_ident.h"
#include "store/msg_signature.h"
#include "store/mtr_code.h"
#include "main/mut_utils.h"
#include "base/zel_hooks.h"
#include "base/zel_lang_services.h"
#include "store/mta_table.h"
#include "store/mtr_constructors.h"
#include "test_kernel.h"
#include "doubles_builders.h"
#include "doubles_text.h"

namespace kxeval {

// Messages printed since the last set-up, and their codes.
std::vector<std::string> gMessages;
std::vector<int32_t> gCodes;
// Calls of the periodic check's services since the last set-up.
int gResourceLines = 0;
int gPolls = 0;
long gArithStack = 0;
// Code numbers handed out to the test built-ins.
int32_t gNextCode = 9000;

std::string lastMessage() { return gMessages.empty() ? "<none>" : gMessages.back(); }

namespace {

void capture(int32_t code, const char* text) {
    gCodes.push_back(code);
    gMessages.emplace_back(text);
}

MMMTheader* newInt(int32_t v) {
    MMMTheader* c = MTR_new_cat_cell(DOM_INT, 1);
    *MMMgetPtrAdr(c, 0) = MTR_set_int(v);
    MSG_sig(c);
    return c;
}

int32_t intValue(MMMTheader* x) { return MTR_get_int(*MMMgetPtrAdr(x, 0)); }

void resources() { ++gResourceLines; }
void poll() { ++gPolls; }
long arithStack() { return gArithStack; }

}  // namespace

void setUp() {
    kxtest::bootWithoutNumbers();
    kxtest::add("MTR");
    kxtest::add("MNS");
    ZELV_services.new_int = newInt;
    ZELV_services.int_value = intValue;
    for (const char* part : {"MFR", "MID/ident", "MGS/flatten"}) kxtest::add(part);
    ZELV_lang_services.print_resources = resources;
    ZELV_services.peek_events = poll;
    ZELV_services.age_modules = [] {};
    ZELV_services.arith_stack_in_use = arithStack;
    kxtest::add("MEV/eval");

    gMessages.clear();
    gCodes.clear();
    gResourceLines = gPolls = 0;
    gArithStack = 0;
    MEVV_print_error_hook = capture;
    MEVV_ERROR = 0;
    MEVV_interrupt = 0;
    MEVV_interrupt_guard = 0;
    MEVV_report_count = 0;
    MEVV_callback = nullptr;
}

void tearDown() {
    MEVV_print_error_hook = MEV_default_print_error;
    MEVV_ERROR = 0;
    MEVV_interrupt_guard = 0;
    MEVV_callback = nullptr;
    MEVV_ACT_ENV = nullptr;
    MEVV_pref.report = 0;
    MEVV_pref.maxmem = 0;
    MEVV_pref.maxtime = 0;
    kxtest::reset();
}


// name(args...), taking over the arguments.
MMMTheader* call(const char* name, std::initializer_list<MMMTheader*> args) {
    MMMTheader* op = ident(name);
    MMMTheader* c = expr(op, args);
    MMMfree(op);
    return c;
}

MMMTheader* seq(std::initializer_list<MMMTheader*> operands) { return call("_exprseq", operands); }

// Assigns value (not taken over) to the identifier name in the current
// frame.
void assign(const char* name, MMMTheader* value) {
    MMMTheader* id = ident(name);
    MMMfree(MID_replace_ident_val(id, value, 0, MFRV_CURRENT_FRAME, false));
    MMMfree(id);
}

// A new DOM_EXEC of a built-in under a fresh code number.
MMMTheader* builtin(const char* name, MEVT_builtin_fn fn) {
    return kxtest::builtinExec(name, fn, gNextCode++);
}

// Binds the identifier name to a new built-in of that name.
void defineBuiltin(const char* name, MEVT_builtin_fn fn) {
    MMMTheader* exec = builtin(name, fn);
    assign(name, exec);
    MMMfree(exec);
}

// A short text of a value: identifiers by name, integers (through the
// services), strings in quotes, calls as op(args), lists, truth values,
// NULL, NIL, FAIL, other categories as <c>.
std::string show(MMMTheader* x) {
    auto integer = [](MMMTheader* i) {
        return MTR_is_cat(i, DOM_INT) ? std::to_string(numValue(i)) : std::string();
    };
    return kxtest::text(x, {"null", nullptr, integer, "<"});
}

}  // namespace kxeval
