// The interval built-ins: interval, hull and DOM_INTERVAL::set2expr.
#include "builtins/miv_eval.h"

#include <cstddef>

#include "arith/miv_interval.h"
#include "base/mbs_errcodes.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_frame.h"
#include "lang/miv_eval.h"
#include "store/mam_assoc.h"
#include "store/mns_ref.h"
#include "store/mse_set.h"
#include "store/mtr_constructors.h"

MMMTheader* MIV_eval_interval(MMMTheader* call, int32_t context, int32_t flags,
                              MMMTheader* function) {
    MMMTheader* treated = nullptr;
    if (MEV_prologue(call, context, flags, function, &treated,
                     MEVT_frame().overloading(1, -1, MEV_OVL_NO_ERROR)))
        return treated;
    MNST_ref args(treated);
    if (MMMcounter(args) != 2) MEV_set_error(kErrArgCount, "interval");
    MNST_ref arg(MMMcopy(MTR_son(args, 1)));
    args.reset();
    MNST_ref r(MIV_rec_interval(arg.release()));
    MEV_count();
    return MEV_eval(r, 0, 0);
}

MMMTheader* MIV_eval_hull(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function) {
    MMMTheader* treated = nullptr;
    if (MEV_prologue(call, context, flags, function, &treated,
                     MEVT_frame().overloading(1, -1, MEV_OVL_NO_ERROR)))
        return treated;
    MNST_ref args(treated);
    MNST_ref acc(MSE_new_set());
    auto fold = [&acc](MMMTheader* v) {
        MMMTheader* c = MIV_convert(v, true);
        acc.reset(MIV_hull2(acc.release(), c));
    };
    for (size_t i = 1; i < MMMcounter(args); ++i) {
        MMMTheader* y = MTR_son(args, i);
        if (!y) continue;
        if (MTR_category(y) == MSE_CAT_SET) {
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
    MMMTheader* treated = nullptr;
    if (MEV_prologue(call, context, flags, function, &treated,
                     MEVT_frame().overloading(1, -1, MEV_OVL_NO_ERROR)))
        return treated;
    MNST_ref args(treated);
    if (MMMcounter(args) != 3) MEV_set_error(kErrArgCount, "DOM_INTERVAL::set2expr");
    if (!MTR_is_cat(*MMMgetPtrAdr(args, 1), DOM_INTERVAL))
        MEV_set_error(kErrIllegalArg, "DOM_INTERVAL::set2expr");
    const bool in = MIV_in(*MMMgetPtrAdr(args, 2), *MMMgetPtrAdr(args, 1));
    return MMMcopy(in ? ZELV_CAT_BOOL_TRUE : ZELV_CAT_BOOL_FALSE);
}
