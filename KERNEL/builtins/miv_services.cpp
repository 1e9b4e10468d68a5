// Installs the interval module into the evaluator's hooks.
#include "arith/mca_number.h"
#include "arith/miv_divide.h"
#include "arith/miv_internal.h"
#include "arith/miv_interval.h"
#include "base/mbs_errcodes.h"
#include "builtins/msu_subsop.h"
#include "lang/msu_operands.h"
#include "store/msg_signature.h"
#include "lang/msu_struct.h"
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

MMMTheader* iv_invert(MMMTheader* x) { return MIV_invert(MMMcopy(x), true); }

// A one-box interval of a new box (reference taken over).
MMMTheader* one_box(MMMTheader* box) {
    MNST_ref b(box);
    MSG_sig(b);
    return MTR_new_interval(1, b.get());
}

// Operand i of the interval of one box: 0 hull (FAIL for a complex box),
// 1 and 2 the ends of a real box or the parts of a complex one.
MMMTheader* box_operand(MMMTheader* box, int32_t i) {
    const bool real = MIV_is_real(box);
    switch (i) {
    case 0:
        return real ? MTR_new_cat_ident("hull") : MMMcopy(ZELV_CAT_FAILED);
    case 1:
        return real ? MMMcopy(miv_bound(box, MIV_LEFT)) : one_box(MIV_re(box));
    case 2:
        return real ? MMMcopy(miv_bound(box, MIV_RIGHT)) : one_box(MIV_im(box));
    default:
        return MMMcopy(ZELV_CAT_FAILED);
    }
}

// The single real box of v's interval, or null.
MMMTheader* real_box_of(MMMTheader* v) {
    MNST_ref c(MIV_convert(v, false));
    if (!MTR_is_cat(c, DOM_INTERVAL) || MMMcounter(c) != 1 || !MIV_is_real(miv_box(c, 0)))
        return nullptr;
    return MMMcopy(miv_box(c, 0));
}

// Replaces operand path of the one-box interval *x by v: the ends of a
// real box, the parts of a complex box, or [part, end] of a complex box.
void subsop_box(MMMTheader** x, const int32_t* path, size_t n, MMMTheader* v, int32_t* status) {
    MMMTheader* box = miv_box(*x, 0);
    const bool real = MIV_is_real(box);
    if (n == 0 || n > (real ? 1u : 2u)) {
        *status = kErrNoOperand;
        return;
    }
    const int32_t k = path[0];
    const int32_t m = n == 2 ? path[1] : 0;
    if ((k != 1 && k != 2) || (n == 2 && m != 1 && m != 2)) {
        *status = kErrNoOperand;
        return;
    }
    MNST_ref c(real_box_of(v));
    if (!c) {
        *status = n == 2 ? kErrIllegalArg : kErrIllegalOperand;
        return;
    }
    // bound slots of the part that changes
    const int lo_slot = real || k == 1 ? MIV_LEFT : MIV_BOTTOM;
    const int hi_slot = real || k == 1 ? MIV_RIGHT : MIV_TOP;
    MMMTheader* lo = miv_bound(box, lo_slot);
    MMMTheader* hi = miv_bound(box, hi_slot);
    MMMTheader* new_lo = lo;
    MMMTheader* new_hi = hi;
    if (real) {
        (k == 1 ? new_lo : new_hi) = miv_bound(c, k == 1 ? MIV_LEFT : MIV_RIGHT);
    } else if (n == 1) {
        new_lo = miv_bound(c, MIV_LEFT);
        new_hi = miv_bound(c, MIV_RIGHT);
    } else {
        (m == 1 ? new_lo : new_hi) = miv_bound(c, m == 1 ? MIV_LEFT : MIV_RIGHT);
    }
    if (!miv_le(new_lo, new_hi)) {
        *status = kErrIllegalOperand;
        return;
    }
    MNST_ref nb(MMMcopy(box));
    MMMchange(nb.addr());
    miv_set_bound(nb, lo_slot, MMMcopy(new_lo));
    miv_set_bound(nb, hi_slot, MMMcopy(new_hi));
    MMMTheader* r = one_box(nb.release());
    MMMfree(*x);
    *x = r;
}

}  // namespace

void MIV_install_services() {
    MSUV_box_operand = box_operand;
    MSUV_subsop_box = subsop_box;
    ZELV_lang_services.iv_calc_gen = iv_calc_gen;
    ZELV_lang_services.iv_is_zero = MIV_is_zero;
    ZELV_lang_services.iv_invert = iv_invert;
    ZELV_lang_services.iv_divide = MIV_divide;
    ZELV_lang_services.iv_power = iv_power;
    ZELV_lang_services.simplify_union = MIV_simplify_union;
    ZELV_lang_services.simplify_intersect = MIV_simplify_intersect;
    MSYV_interval_in = MIV_in;
}
