// Conversion of numbers into intervals and the hull of intervals. Values
// that must be evaluated first (identifiers, calls, domain elements) are
// converted by the language layer (lang/mev_interval.cpp) through a service.
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <vector>

#include "arith/mca_number.h"
#include "arith/miv_const.h"
#include "arith/miv_internal.h"
#include "arith/miv_interval.h"
#include "base/mev_error.h"
#include "base/zel_hooks.h"
#include "store/mam_assoc.h"
#include "store/mcm_compare.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"
#include "store/mse_set.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"

namespace {
constexpr int16_t kCatExtElement = 36;

// Nested values are walked recursively: stop before the real stack ends.
void check_stack() {
    const uintptr_t floor = MEV_stack_floor();
    if (floor != 0 && reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < floor)
        MEV_set_error(kErrRecursive, "See ?MAXLEVEL");
}

MMMTheader* fail() { return MMMcopy(ZELV_CAT_FAILED); }

bool is_fail(MMMTheader* x) { return MTR_is_cat(x, DOM_FAIL); }

// Lower (dir -1) or upper (dir +1) bound of a real number image (integer,
// rational or float) into z. Floats are widened by one unit.
void part_bound(uword* z, const uint32_t* base, const uint32_t* o, signed char dir) {
    switch (o[0] >> 24) {
    case 1:
        rdcopyri(z, o, dir);
        break;
    case 4:
        rddivii(z, base + o[1], base + o[2], dir);
        break;
    default: {
        const signed char s = rd_sign(o);
        if (s == RD_SIGN_INF || s == RD_SIGN_NINF || s == RD_SIGN_NAN) {
            rd_set_sign(z, s);
            break;
        }
        rdcopyrr(z, o, dir);
        rddecinc(z, dir, dir);
        break;
    }
    }
}

// The lower and upper bound cells of a real number image.
void real_bounds(const uint32_t* base, const uint32_t* o, MNST_ref& lo, MNST_ref& hi) {
    miv_real L, U;
    part_bound(L.p(), base, o, -1);
    part_bound(U.p(), base, o, 1);
    lo.reset(miv_wrap(L.p()));
    hi.reset(miv_wrap(U.p()));
}

MMMTheader* convert_number(MMMTheader* x) {
    const uint32_t* img = MCA_cat_image(x);
    MNST_ref l, r, b, t;
    if ((img[0] >> 24) == 6) {
        real_bounds(img, img + img[1], l, r);
        real_bounds(img, img + img[2], b, t);
    } else {
        real_bounds(img, img, l, r);
        b.reset(MMMcopy(MCAC_r_zero));
        t.reset(MMMcopy(MCAC_r_zero));
    }
    return MIV_4nums2iv(l.release(), b.release(), r.release(), t.release());
}

}  // namespace

// ---------------------------------------------------------------------------
// Conversion
// ---------------------------------------------------------------------------
MMMTheader* MIV_read_dom_var(MMMTheader* var) {
    bool missing = false;
    MNST_ref v(MPE_var_get_val_nowarn(var, &missing, nullptr));
    if (missing || !v) return fail();
    return MIV_convert(v, false);
}

MMMTheader* MIV_convert(MMMTheader* x, bool whole) {
    check_stack();
    switch (MTR_category(x)) {
    case CAT_BIG_INT:
    case DOM_INT:
    case DOM_FLOAT:
    case DOM_RAT:
    case DOM_COMPLEX:
        return convert_number(x);
    case DOM_INTERVAL:
        return MMMcopy(x);
    case DOM_IDENT:
        // Catalan's constant has no value that the language layer could
        // convert; it is enclosed here like pi.
        if (std::strcmp(MNS_ident_text(x), "CATALAN") == 0) return MIV_catalan();
        [[fallthrough]];
    case DOM_EXPR:
    case kCatExtElement:
        // Values, calls and domain elements are evaluated: the language
        // layer converts them.
        if (MMMTheader* r = ZELV_services.iv_convert_symbolic(x, whole)) return r;
        break;
    case DOM_VAR:
        return MIV_read_dom_var(x);
    default:
        break;
    }
    return whole ? MIV_iv_C_() : fail();
}

// ---------------------------------------------------------------------------
// Hull
// ---------------------------------------------------------------------------
MMMTheader* MIV_hull2(MMMTheader* a, MMMTheader* b) {
    MNST_ref ar(a), br(b);
    MNST_ref acc;
    for (MNST_ref* v : {&ar, &br}) {
        MMMTheader* y = v->get();
        if (is_fail(y)) return v->release();
        if (MTR_category(y) == MSE_CAT_SET) {
            if (MAM_count(MTR_son(y, 0)) == 0) continue;
        }
        if (!MTR_is_cat(y, DOM_INTERVAL)) continue;
        for (size_t i = 0; i < MMMcounter(y); ++i) {
            MMMTheader* box = MTR_son(y, i);
            if (!acc) {
                acc.reset(MMMcopy(box));
                MMMchange(acc.addr());
                continue;
            }
            MMMTheader* A = acc.get();
            if (miv_lt(miv_bound(box, MIV_LEFT), miv_bound(A, MIV_LEFT)))
                miv_set_bound(A, MIV_LEFT, MMMcopy(miv_bound(box, MIV_LEFT)));
            if (miv_lt(miv_bound(box, MIV_BOTTOM), miv_bound(A, MIV_BOTTOM)))
                miv_set_bound(A, MIV_BOTTOM, MMMcopy(miv_bound(box, MIV_BOTTOM)));
            if (miv_lt(miv_bound(A, MIV_RIGHT), miv_bound(box, MIV_RIGHT)))
                miv_set_bound(A, MIV_RIGHT, MMMcopy(miv_bound(box, MIV_RIGHT)));
            if (miv_lt(miv_bound(A, MIV_TOP), miv_bound(box, MIV_TOP)))
                miv_set_bound(A, MIV_TOP, MMMcopy(miv_bound(box, MIV_TOP)));
        }
    }
    if (!acc) return MSE_new_set();
    MSG_sig(acc);
    MMMTheader* iv = MTR_new_cat_interval(1);
    *MMMgetPtrAdr(iv, 0) = acc.release();
    MSG_sig(iv);
    return iv;
}

MMMTheader* MIV_hull(long n, ...) {
    std::vector<MMMTheader*> values;
    va_list ap;
    va_start(ap, n);
    for (long i = 0; i < n; ++i) values.push_back(va_arg(ap, MMMTheader*));
    va_end(ap);
    MMMTheader* acc = MSE_new_set();
    for (size_t i = 0; i < values.size(); ++i) {
        if (is_fail(acc)) {
            MMMfree(values[i]);
            continue;
        }
        acc = MIV_hull2(acc, values[i]);
    }
    return acc;
}
