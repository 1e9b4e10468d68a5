// The interval built-ins: interval, hull and DOM_INTERVAL::set2expr.
#include "builtins/miv_eval.h"

#include <cstddef>

#include "arith/miv_interval.h"
#include "builtins/msy_arith.h"
#include "base/mbs_errcodes.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_frame.h"
#include "lang/mev_interval.h"
#include "store/mam_assoc.h"
#include "store/mns_ref.h"
#include "store/mse_set.h"
#include "store/mtr_code.h"
#include "store/mtr_constructors.h"
#include "lang/mev_header.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

// One argument means an operand count of 2, the function included. The argument gets its own
// reference, so the frame can go before MIV_rec_interval takes it over; the result is then
// evaluated once more.
MMMTheader* MIV_eval_interval(MMMTheader* call, int32_t context, int32_t flags,
                              MMMTheader* function) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MIV_eval_interval);
    MEVT_call args(call, context, flags, function, MEVT_frame().overloading(1, -1, MEV_OVL_NO_ERROR));
    if (args.answered()) return args.release();
    if (MMMcounter(args) != 2) MEV_set_error(kErrArgCount, fn);
    MNST_ref arg(MMMcopy(MTR_son(args, 1)));
    args.reset();
    MNST_ref r(MIV_rec_interval(arg.release()));
    MEV_count();
    return MEV_eval(r, 0, 0);
}

// Folds the arguments into acc, starting from the empty set, which is thus the answer of hull().
// Sets and lists are opened one level: hull(1, [2, 5]) folds 1, 2 and 5, while a list inside a
// list goes to MIV_convert whole.
MMMTheader* MIV_eval_hull(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function) {
    MEVT_call args(call, context, flags, function, MEVT_frame().overloading(1, -1, MEV_OVL_NO_ERROR));
    if (args.answered()) return args.release();
    MNST_ref acc(MSE_new_set());
    // v is only borrowed; MIV_hull2 takes over both references, the old hull and the converted
    // value, and returns the new hull.
    auto fold = [&acc](MMMTheader* v) {
        MMMTheader* c = MIV_convert(v, true);
        acc.reset(MIV_hull2(acc.release(), c));
    };
    for (size_t i = 1; i < MMMcounter(args); ++i) {
        MMMTheader* y = MTR_son(args, i);
        if (!y) continue;
        if (MTR_category(y) == MSE_CAT_SET) {
            // An empty set may have no table at all.
            if (MMMTheader* table = MTR_son(y, 0))
                for (MAMT_iterator it(table); !it.at_end(); it.next()) fold(it.key());
        } else if (MTR_category(y) == DOM_LIST) {
            for (size_t k = 0; k < MMMcounter(y); ++k)
                if (MTR_son(y, k)) fold(MTR_son(y, k));
        } else {
            fold(y);
        }
    }
    return acc.release();
}

MMMTheader* MIV_eval_set2expr(MMMTheader* call, int32_t context, int32_t flags,
                              MMMTheader* function) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MIV_eval_set2expr);
    MEVT_call args(call, context, flags, function, MEVT_frame().overloading(1, -1, MEV_OVL_NO_ERROR));
    if (args.answered()) return args.release();
    if (MMMcounter(args) != 3) MEV_set_error(kErrArgCount, fn);
    if (!MTR_is_cat(*MMMgetPtrAdr(args, 1), DOM_INTERVAL)) MEV_set_error(kErrIllegalArg, fn);
    // MIV_in takes the element first and the interval second, the reverse of the call's order.
    const bool in = MIV_in(*MMMgetPtrAdr(args, 2), *MMMgetPtrAdr(args, 1));
    return MMMcopy(in ? ZELV_CAT_BOOL_TRUE : ZELV_CAT_BOOL_FALSE);
}

namespace {

// The name of the member that runs, for messages: "DOM_INTERVAL::sin"
// also when the user called sin.
const char* miv_called = "";

// The text belongs to exec, so the result must not outlive it; an exec of another shape gives
// messages an empty name.
const char* member_name(MMMTheader* exec) {
    if (!MTR_is_cat(exec, DOM_EXEC) || MMMcounter(exec) < 3 ||
        !MTR_is_cat(MTR_son(exec, 2), DOM_STRING))
        return "";
    return MSR_get_string(MTR_son(exec, 2));
}

typedef MMMTheader* (*iv_routine)(MMMTheader*);

}  // namespace

// These wrappers give the routines the one signature the dispatcher calls; a routine that wants a
// name for messages gets it from miv_called, which must be set beforehand.
MMMTheader* MIV_iv_exp(MMMTheader* iv) { return MIV_exp(iv); }
MMMTheader* MIV_iv_sin(MMMTheader* iv) { return MIV_sin(iv, miv_called); }
MMMTheader* MIV_iv_sinh(MMMTheader* iv) { return MIV_sinh(iv, miv_called); }
MMMTheader* MIV_iv_atan(MMMTheader* iv) { return MIV_atan(iv, miv_called); }

MMMTheader* MIV_eval_iv(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MIV_eval_interval);
    MEVT_call args(call, context, flags, function, MSY_function_frame());
    if (args.answered()) return args.release();
    const char* name = member_name(function);
    if (MMMcounter(args) != 2) MEV_set_error(kErrArgCount, name);
    MMMTheader* arg = MTR_son(args, 1);
    // A null table and a table without entries both count as the empty set, which is returned
    // before the exec is looked at.
    if (MTR_category(arg) == MSE_CAT_SET && (!MTR_son(arg, 0) || MAM_count(MTR_son(arg, 0)) == 0))
        return MMMcopy(arg);
    if (!MTR_is_cat(function, DOM_EXEC) || MMMcounter(function) < 2)
        MEV_set_error(kErrInternal, fn);
    MMMTheader* code = MTR_son(function, 1);
    if (!code || code->getType() != MMM_CODE) MEV_set_error(kErrInternal, fn);
    MNST_ref iv(MIV_convert(arg, false));
    if (!MTR_is_cat(iv, DOM_INTERVAL)) return iv.release();
    args.reset();
    // The previous name is put back when this scope ends, so a call made from within another
    // member's routine leaves that member's name intact.
    const char* saved = miv_called;
    miv_called = name;
    struct restore {
        const char* s;
        ~restore() { miv_called = s; }
    } keep{saved};
    // The code cell must hold a function of exactly this type, as the wrappers above are; it takes
    // over the interval's reference.
    return reinterpret_cast<iv_routine>(MTR_code_function(code))(iv.release());
}
