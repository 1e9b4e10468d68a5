// Conversion of values into intervals, the recursive replacement of
// numbers by intervals, and the built-ins interval and hull.
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <vector>

#include "arith/mca_number.h"
#include "arith/miv_internal.h"
#include "arith/miv_interval.h"
#include "lang/mee_domain.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mid_envvars.h"
#include "lang/mid_ident.h"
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
constexpr int32_t kEvalHeld = 256;


inline MMMTheader*& son(MMMTheader* x, size_t i) { return *MMMgetPtrAdr(x, i); }

// Nested values are walked recursively: stop before the real stack ends.
void check_stack() {
    const uintptr_t floor = MEV_stack_floor();
    if (floor != 0 && reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < floor)
        MEV_set_error(kErrRecursive, "See ?MAXLEVEL");
}

MMMTheader* fail() { return MMMcopy(ZELV_CAT_FAILED); }

bool is_fail(MMMTheader* x) { return MTR_is_cat(x, DOM_FAIL); }

bool ident_named(MMMTheader* x, const char* name) {
    return MTR_is_cat(x, DOM_IDENT) && std::strcmp(MNS_ident_text(x), name) == 0;
}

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

bool is_whole_plane(MMMTheader* c) {
    if (!MTR_is_cat(c, DOM_INTERVAL) || MMMcounter(c) != 1) return false;
    MMMTheader* box = son(c, 0);
    return miv_sign(miv_bound(box, MIV_LEFT)) == RD_SIGN_NINF &&
           miv_sign(miv_bound(box, MIV_BOTTOM)) == RD_SIGN_NINF &&
           miv_sign(miv_bound(box, MIV_RIGHT)) == RD_SIGN_INF &&
           miv_sign(miv_bound(box, MIV_TOP)) == RD_SIGN_INF;
}

// Replaces son i of the private call e by conv(son), releasing the old son.
template <class Fn>
void replace_son(MMMTheader* e, size_t i, Fn&& conv) {
    MMMTheader*& s = son(e, i);
    if (!s) return;
    MMMTheader* c = conv(s);
    MMMfree(s);
    s = c;
}

// Which operands of an operator call are converted: the table shared by
// the expression route and the recursive replacement.
template <class Fn>
void convert_operands(MMMTheader* e, bool all_for_others, Fn&& conv) {
    const size_t n = MMMcounter(e);
    MMMTheader* f = son(e, 0);
    if (!MTR_is_cat(f, DOM_IDENT)) {
        if (all_for_others)
            for (size_t i = 1; i < n; ++i) replace_son(e, i, conv);
        return;
    }
    const char* name = MNS_ident_text(f);
    if (!std::strcmp(name, "_power")) {
        if (n > 1) replace_son(e, 1, conv);
        if (n > 2) {
            const int16_t c = MTR_category(son(e, 2));
            if (c != DOM_INT && c != DOM_RAT) replace_son(e, 2, conv);
        }
    } else if (!std::strcmp(name, "_mult")) {
        for (size_t i = 1; i + 1 < n; ++i) replace_son(e, i, conv);
        if (n > 1 && son(e, n - 1) != MCAC_one_) replace_son(e, n - 1, conv);
    } else if (!std::strcmp(name, "_plus")) {
        for (size_t i = 1; i < n; ++i) replace_son(e, i, conv);
    } else if (!std::strcmp(name, "_index")) {
    } else if (!std::strcmp(name, "op") || !std::strcmp(name, "extop")) {
        if (n > 1) replace_son(e, 1, conv);
    } else if (!std::strcmp(name, "subsop") || !std::strcmp(name, "extsubsop")) {
        if (n > 1) replace_son(e, 1, conv);
        for (size_t i = 2; i < n; ++i) {
            MMMTheader* a = son(e, i);
            if (!a || MMMcounter(a) <= 2 || a->getType() != MMM_CAT) continue;
            MMMchange(&son(e, i));
            a = son(e, i);
            for (size_t k = 2; k < MMMcounter(a); ++k) replace_son(a, k, conv);
            MSG_sig(a);
        }
    } else if (all_for_others) {
        for (size_t i = 1; i < n; ++i) replace_son(e, i, conv);
    }
}

MMMTheader* convert_expr(MMMTheader* x, bool whole) {
    MEV_count();
    MNST_ref F(MEV_eval(son(x, 0), 0, 0));
    if (MTR_is_cat(F, DOM_FUNC_ENV)) {
        MNST_ref key(MTR_new_cat_string("hull"));
        MMMTheader* slot = MEV_func_env_in(F, key);
        if (slot) {
            MNST_ref e(MMMcopy(x));
            MMMchange(e.addr());
            MMMTheader*& op = son(e, 0);
            MMMreplace(&op, slot);
            F.reset();
            MSG_sig(e);
            MEV_count();
            return MEV_eval(e, 0, kEvalHeld);
        }
    }
    {
        MNST_ref c(MIV_convert(F, false));
        if (!is_fail(c) && !is_whole_plane(c)) return c.release();
    }
    F.reset();
    MNST_ref e(MMMcopy(x));
    MMMchange(e.addr());
    if (MTR_is_cat(son(e, 0), DOM_IDENT))
        convert_operands(e, false, [whole](MMMTheader* s) { return MIV_convert(s, whole); });
    MSG_sig(e);
    MEV_count();
    MNST_ref r(MEV_eval(e, 0, kEvalHeld));
    if (r.get() == e.get() || !MTR_is_cat(r, DOM_INTERVAL)) return MIV_iv_C_();
    return r.release();
}

MMMTheader* convert_domain_element(MMMTheader* x) {
    MNST_ref key(MTR_new_cat_string("hull"));
    MNST_ref slot(MEE_domain_in(son(x, 0), key));
    if (!slot || is_fail(slot)) return MIV_iv_C_();
    MNST_ref call(MTR_new_cat_expr(slot.get(), 1, x));
    MEV_count();
    return MEV_eval(call, 0, 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Conversion
// ---------------------------------------------------------------------------
MMMTheader* MIV_read_ident_interval_val(MMMTheader* ident, bool whole) {
    if (ident_named(ident, "infinity"))
        return MIV_4nums2iv(MMMcopy(MCAC_rd_inf), MMMcopy(MCAC_r_zero), MMMcopy(MCAC_rd_inf),
                            MMMcopy(MCAC_r_zero));
    if (ident_named(ident, "PI") || ident_named(ident, "EULER")) {
        MNST_ref v(ident_named(ident, "PI") ? MID_read_pi(true) : MID_read_euler(true));
        if (MTR_is_cat(v, DOM_FLOAT)) return MIV_convert(v, false);
    }
    MNST_ref v(MID_read_ident_val(ident));
    if (v && v.get() != ident) return MIV_convert(v, whole);
    if (!whole) return nullptr;
    if (MMMTheader* record = MID_get_value(ident)) {
        const uint32_t bits = MNS_value_flags(record) >> MID_SYS_PROPERTY_SHIFT;
        if (bits & 0x40) return MIV_iv_zero();
        if (bits & 0x08)
            return MIV_4nums2iv(MMMcopy(MCAC_r_zero), MMMcopy(MCAC_r_zero), MMMcopy(MCAC_rd_inf),
                                MMMcopy(MCAC_r_zero));
        if (bits & 0x02)
            return MIV_4nums2iv(MMMcopy(MCAC_rd_ninf), MMMcopy(MCAC_r_zero),
                                MMMcopy(MCAC_rd_inf), MMMcopy(MCAC_r_zero));
    }
    return MIV_iv_C_();
}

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
        if (MMMTheader* r = MIV_read_ident_interval_val(x, whole)) return r;
        break;
    case DOM_EXPR:
        return convert_expr(x, whole);
    case DOM_VAR:
        return MIV_read_dom_var(x);
    case kCatExtElement:
        return convert_domain_element(x);
    default:
        break;
    }
    return whole ? MIV_iv_C_() : fail();
}

// ---------------------------------------------------------------------------
// Recursive replacement
// ---------------------------------------------------------------------------
MMMTheader* MIV_rec_interval(MMMTheader* x) {
    MNST_ref xr(x);
    check_stack();
    switch (MTR_category(x)) {
    case CAT_BIG_INT:
    case DOM_FLOAT:
    case DOM_INT:
    case DOM_RAT:
    case DOM_COMPLEX:
    case DOM_IDENT: {
        MNST_ref c(MIV_convert(x, false));
        if (is_fail(c)) return xr.release();
        return c.release();
    }
    case MSE_CAT_SET: {
        MNST_ref s(MSE_new_set());
        MMMTheader* table = son(x, 0);
        if (table) {
            for (MAMT_iterator it(table); !it.at_end(); it.next())
                MSE_insert_set(MMMgetPtrAdr(s, 0), MNST_ref(MIV_rec_interval(MMMcopy(it.key()))));
        }
        MSG_sig(s);
        return s.release();
    }
    case DOM_LIST: {
        MMMchange(xr.addr());
        for (size_t i = 0; i < MMMcounter(xr); ++i) {
            MMMTheader*& e = son(xr, i);
            if (!e) continue;
            MMMTheader* old = e;
            e = nullptr;
            e = MIV_rec_interval(old);
        }
        MSG_sig(xr);
        return xr.release();
    }
    case DOM_EXPR: {
        MMMchange(xr.addr());
        MEV_count();
        MNST_ref F(MEV_eval(son(xr, 0), 0, 0));
        if (MTR_is_cat(F, DOM_FUNC_ENV)) {
            MNST_ref key(MTR_new_cat_string("interval"));
            MNST_ref r(MEE_func_env_ass_callm(key, F, xr, 0, 0, 1,
                                              int32_t(MMMcounter(xr)) - 1));
            if (r) {
                xr.reset(r.release());
                if (xr.get() && xr->getType() == MMM_CAT) MSG_sig(xr);
                return xr.release();
            }
        }
        convert_operands(xr, true, [](MMMTheader* s) { return MIV_rec_interval(MMMcopy(s)); });
        MSG_sig(xr);
        return xr.release();
    }
    default:
        return xr.release();
    }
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
            if (MAM_count(son(y, 0)) == 0) continue;
        }
        if (!MTR_is_cat(y, DOM_INTERVAL)) continue;
        for (size_t i = 0; i < MMMcounter(y); ++i) {
            MMMTheader* box = son(y, i);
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
    son(iv, 0) = acc.release();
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
