/*
 * Runs the shared prologue of built-in functions and gives them checked access to the resulting
 * argument cell. MEVT_call runs MEV_prologue on construction and keeps the cell it delivers;
 * count, arg and expect then read that cell, and argument-count errors carry the name taken from
 * the DOM_EXEC.
 */
#include "lang/mev_frame.h"

#include "base/mbs_errcodes.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "store/mtr_constructors.h"

bool MEV_prologue(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec,
                  MMMTheader** args, const MEVT_frame& frame) {
    const int32_t f = frame.as_is ? flags | MEV_FLAG_AS_IS : flags;
    auto header = frame.operator_form ? MEV_header_func_1 : MEV_header_func;
    return header(call, frame.options, context, f, exec, frame.flatten, frame.row, args,
                  frame.column, frame.overload, frame.from, frame.to,
                  frame.quick) == MEV_HEADER_DONE;
}

const char* MEV_builtin_name(MMMTheader* exec) {
    // Son 2 is read below, so the cell needs at least three sons; anything malformed yields an
    // empty name, not an error.
    if (!MTR_is_cat(exec, DOM_EXEC) || MMMcounter(exec) < 3) return "";
    MMMTheader* name = MTR_son(exec, 2);
    if (!MTR_is_cat(name, DOM_STRING) || MMMcounter(name) == 0 || !MTR_son(name, 0)) return "";
    return MSR_get_string(name);
}

void MEV_check_arg_count(MMMTheader* args, size_t lo, size_t hi, MMMTheader* exec) {
    // Son 0 is the operator: f(a, b) has three sons and counts as 2.
    const size_t n = MMMcounter(args) > 0 ? MMMcounter(args) - 1 : 0;
    if (n < lo || n > hi) MEV_set_error(kErrArgCount, MEV_builtin_name(exec));
}

MEVT_call::MEVT_call(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec,
                     const MEVT_frame& frame)
    : exec_(exec) {
    MMMTheader* r = nullptr;
    answered_ = MEV_prologue(call, context, flags, exec, &r, frame);
    cell_.reset(r);
}

size_t MEVT_call::count() const {
    // Once the prologue has answered the call, the count is 0, so arg raises the count error for
    // every index.
    const size_t n = answered_ || !cell_.get() ? 0 : MMMcounter(cell_.get());
    return n > 0 ? n - 1 : 0;
}

MMMTheader* MEVT_call::arg(size_t i) const {
    if (i == 0 || i > count()) MEV_set_error(kErrArgCount, name());
    return MTR_son(cell_.get(), i);
}

void MEVT_call::expect(size_t lo, size_t hi) const {
    if (count() < lo || count() > hi) MEV_set_error(kErrArgCount, name());
}
