// Installs the interval module into the evaluator's hooks.
#include "arith/miv_divide.h"
#include "arith/miv_interval.h"
#include "lang/msy_struct.h"
#include "lang/mee_arith.h"
#include "lang/mee_ops.h"
#include "lang/mev_index.h"
#include "lang/mgs_normal.h"
#include "store/mns_ref.h"
#include "store/mtr_constructors.h"

namespace {

MMMTheader* iv_calc_gen(MMMTheader* a, MMMTheader* b, MMMTheader** out, int op) {
    return MIV_calc_gen(a, b, out, static_cast<unsigned long>(op));
}

// b^e with operands borrowed; a number base becomes its interval first.
MMMTheader* iv_power(MMMTheader* b, MMMTheader* e) {
    MNST_ref base(MTR_is_cat(b, DOM_INTERVAL) ? MMMcopy(b) : MIV_convert(b, false));
    return MIV_power(base.release(), MMMcopy(e));
}

MMMTheader* to_interval(MMMTheader* value) { return MIV_convert(value, false); }

MMMTheader* iv_invert(MMMTheader* x) { return MIV_invert(MMMcopy(x), true); }

}  // namespace

void MIV_install_services() {
    MGSV_services.iv_calc_gen = iv_calc_gen;
    MGSV_services.iv_is_zero = MIV_is_zero;
    MGSV_services.iv_invert = iv_invert;
    MGSV_services.iv_divide = MIV_divide;
    MEEV_arith_services.iv_power = iv_power;
    MEVV_index_services.to_interval = to_interval;
    MEEV_ops_services.simplify_union = MIV_simplify_union;
    MEEV_ops_services.simplify_intersect = MIV_simplify_intersect;
    MSYV_interval_in = MIV_in;
}
