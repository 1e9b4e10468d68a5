// Conversion into intervals of what must be evaluated first (identifiers,
// calls, domain elements), the recursive replacement of numbers by
// intervals, and the built-ins interval, hull and DOM_INTERVAL::set2expr.
#include "lang/mev_interval.h"

#include <cstdint>
#include <cstring>

#include "arith/mca_number.h"
#include "arith/miv_const.h"
#include "arith/miv_internal.h"
#include "arith/miv_interval.h"
#include "base/mbs_errcodes.h"
#include "base/mev_error.h"
#include "base/zel_env.h"
#include "lang/mee_domain.h"
#include "lang/mev_eval.h"
#include "lang/mev_header.h"
#include "lang/mid_envvars.h"
#include "lang/mid_ident.h"
#include "store/mam_assoc.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/mse_set.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"

namespace {
// Category under which MIV_convert_symbolic receives domain elements and hands them to
// convert_domain_element.
constexpr int16_t kCatExtElement = 36;
constexpr int32_t kEvalHeld = 256;

bool is_fail(MMMTheader* x) { return MTR_is_cat(x, DOM_FAIL); }

bool ident_named(MMMTheader* x, const char* name) {
    return MTR_is_cat(x, DOM_IDENT) && std::strcmp(MNS_ident_text(x), name) == 0;
}

// Needs exactly one box with all four bounds infinite. A value with several boxes gives false,
// even if together they cover everything.
bool is_whole_plane(MMMTheader* c) {
    if (!MTR_is_cat(c, DOM_INTERVAL) || MMMcounter(c) != 1) return false;
    MMMTheader* box = MTR_son(c, 0);
    return miv_sign(miv_bound(box, MIV_LEFT)) == RD_SIGN_NINF &&
           miv_sign(miv_bound(box, MIV_BOTTOM)) == RD_SIGN_NINF &&
           miv_sign(miv_bound(box, MIV_RIGHT)) == RD_SIGN_INF &&
           miv_sign(miv_bound(box, MIV_TOP)) == RD_SIGN_INF;
}

// Replaces son i of the private call e by conv(son), releasing the old son.
template <class Fn>
void replace_son(MMMTheader* e, size_t i, Fn&& conv) {
    // s refers to the slot inside e, so the assignment below changes e itself; e must be private,
    // and its signature is stale until the caller runs MSG_sig. conv only reads the old son, which
    // is why it is freed after the call and not before.
    MMMTheader*& s = *MMMgetPtrAdr(e, i);
    if (!s) return;
    MMMTheader* c = conv(s);
    MMMfree(s);
    s = c;
}

// Which operands of an operator call are converted: the table shared by
// the expression route and the recursive replacement.
template <class Fn>
void convert_operands(MMMTheader* e, bool all_for_others, Fn&& conv) {
    // The count covers the operator as son 0, so operands run from 1 to n - 1. Calls of _index
    // keep their operands in both modes; all_for_others decides only about operators that have no
    // rule of their own below.
    const size_t n = MMMcounter(e);
    MMMTheader* f = MTR_son(e, 0);
    if (!MTR_is_cat(f, DOM_IDENT)) {
        if (all_for_others)
            for (size_t i = 1; i < n; ++i) replace_son(e, i, conv);
        return;
    }
    const char* name = MNS_ident_text(f);
    if (!std::strcmp(name, "_power")) {
        if (n > 1) replace_son(e, 1, conv);
        if (n > 2) {
            // An integer or rational exponent stays exact: in x^2 the base becomes an interval
            // while the 2 remains a number.
            const int16_t c = MTR_category(MTR_son(e, 2));
            if (c != DOM_INT && c != DOM_RAT) replace_son(e, 2, conv);
        }
    } else if (!std::strcmp(name, "_mult")) {
        for (size_t i = 1; i + 1 < n; ++i) replace_son(e, i, conv);
        // The last factor is left alone when it is the shared object MCAC_one_, which is
        // recognised by pointer and not by value. With the sons _mult, x, 1 the count n is 3, so
        // the loop converts x and this line skips the 1.
        if (n > 1 && MTR_son(e, n - 1) != MCAC_one_) replace_son(e, n - 1, conv);
    } else if (!std::strcmp(name, "_plus")) {
        for (size_t i = 1; i < n; ++i) replace_son(e, i, conv);
    } else if (!std::strcmp(name, "_index")) {
    } else if (!std::strcmp(name, "op") || !std::strcmp(name, "extop")) {
        if (n > 1) replace_son(e, 1, conv);
    } else if (!std::strcmp(name, "subsop") || !std::strcmp(name, "extsubsop")) {
        if (n > 1) replace_son(e, 1, conv);
        // The further operands hold a position and its new value, as in subsop(x, 2 = 3): son 1 of
        // that operand, the 2, must stay an index, so conversion begins at son 2, the 3.
        for (size_t i = 2; i < n; ++i) {
            MMMTheader* a = MTR_son(e, i);
            if (!a || MMMcounter(a) <= 2 || a->getType() != MMM_CAT) continue;
            // The operand may be shared with other expressions, so it is made private before its
            // sons are replaced; a is then read again because the slot may hold a different
            // object.
            MMMchange(MMMgetPtrAdr(e, i));
            a = MTR_son(e, i);
            for (size_t k = 2; k < MMMcounter(a); ++k) replace_son(a, k, conv);
            MSG_sig(a);
        }
    } else if (all_for_others) {
        for (size_t i = 1; i < n; ++i) replace_son(e, i, conv);
    }
}

MMMTheader* convert_expr(MMMTheader* x, bool whole) {
    MEV_count();
    // Only the operator is evaluated here. It decides the route: a "hull" entry of a function
    // environment comes first, then a conversion of the operator itself, and last the evaluation
    // of the call with converted operands.
    MNST_ref F(MEV_eval(MTR_son(x, 0), 0, 0));
    if (MTR_is_cat(F, DOM_FUNC_ENV)) {
        MNST_ref key(MTR_new_cat_string("hull"));
        MMMTheader* slot = MEV_func_env_in(F, key);
        if (slot) {
            MNST_ref e(MMMcopy(x));
            MMMchange(e.addr());
            MMMTheader*& op = *MMMgetPtrAdr(e, 0);
            // The entry was looked up in F, so F is released only after the entry stands in e.
            MMMreplace(&op, slot);
            F.reset();
            MSG_sig(e);
            MEV_count();
            return MEV_eval(e, 0, kEvalHeld);
        }
    }
    {
        MNST_ref c(MIV_convert(F, false));
        // A whole-plane result carries no information, so it is dropped like FAIL and the operand
        // route gets its chance at a narrower one.
        if (!is_fail(c) && !is_whole_plane(c)) return c.release();
    }
    F.reset();
    MNST_ref e(MMMcopy(x));
    MMMchange(e.addr());
    if (MTR_is_cat(MTR_son(e, 0), DOM_IDENT)) {
        convert_operands(e, false, [whole](MMMTheader* s) { return MIV_convert(s, whole); });
        // An operand without an interval (FAIL) leaves no interval to
        // compute; evaluated, a power of it would be refused as an operand.
        for (size_t i = 1; i < MMMcounter(e); ++i)
            if (is_fail(MTR_son(e, i))) return MIV_iv_C_();
    }
    MSG_sig(e);
    MEV_count();
    MNST_ref r(MEV_eval(e, 0, kEvalHeld));
    // Getting e itself back means the call stayed unevaluated. That case and every result that is
    // no interval end in the widest answer instead of passing on a symbolic value.
    if (r.get() == e.get() || !MTR_is_cat(r, DOM_INTERVAL)) return MIV_iv_C_();
    return r.release();
}

MMMTheader* convert_domain_element(MMMTheader* x) {
    MNST_ref key(MTR_new_cat_string("hull"));
    MNST_ref slot(MEE_domain_in(MTR_son(x, 0), key));
    // Without a usable "hull" entry in its domain the element can't be bounded. Otherwise the
    // entry is called with x, and its result is returned unchecked, so it need not be an interval.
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
    if (ident_named(ident, "PI")) return MIV_PI();
    if (ident_named(ident, "EULER")) {
        // If no float comes back, control falls through and EULER is treated like an ordinary
        // identifier.
        MNST_ref v(MID_read_euler(true));
        if (MTR_is_cat(v, DOM_FLOAT)) return MIV_convert(v, false);
    }
    MNST_ref v(MID_read_ident_val(ident));
    // An identifier that yields itself has no value; converting it again would recurse without
    // end.
    if (v && v.get() != ident) return MIV_convert(v, whole);
    // Null tells the caller that there is no interval. Only with whole set are the properties, and
    // finally MIV_iv_C_, used as bounds.
    if (!whole) return nullptr;
    if (MMMTheader* record = MID_get_value(ident)) {
        const uint32_t bits = MNS_value_flags(record) >> MID_SYS_PROPERTY_SHIFT;
        // The narrowest property is tested first, since several bits can be set together: 0x0A
        // contains 0x08 and 0x02 and gives the half line from 0 to infinity, not the whole real
        // line.
        if (bits & 0x40) return MIV_iv_zero();
        if (bits & 0x08)
            return MIV_4nums2iv(MMMcopy(MCAC_r_zero), MMMcopy(MCAC_r_zero), MMMcopy(MCAC_rd_inf),
                                MMMcopy(MCAC_r_zero));
        if (bits & 0x02)
            return MIV_4nums2iv(MMMcopy(MCAC_rd_ninf), MMMcopy(MCAC_r_zero), MMMcopy(MCAC_rd_inf),
                                MMMcopy(MCAC_r_zero));
    }
    return MIV_iv_C_();
}

MMMTheader* MIV_convert_symbolic(MMMTheader* x, bool whole) {
    switch (MTR_category(x)) {
    case DOM_IDENT:
        return MIV_read_ident_interval_val(x, whole);
    case DOM_EXPR:
        return convert_expr(x, whole);
    case kCatExtElement:
        return convert_domain_element(x);
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Recursive replacement
// ---------------------------------------------------------------------------
MMMTheader* MIV_rec_interval(MMMTheader* x) {
    // Takes over the caller's reference to x, so callers that keep their value pass MMMcopy.
    MNST_ref xr(x);
    MEV_check_stack();
    switch (MTR_category(x)) {
    case CAT_BIG_INT:
    case DOM_FLOAT:
    case DOM_INT:
    case DOM_RAT:
    case DOM_COMPLEX:
    case DOM_IDENT: {
        MNST_ref c(MIV_convert(x, false));
        // What has no interval stays in place unchanged, so the surrounding expression survives.
        if (is_fail(c)) return xr.release();
        return c.release();
    }
    case MSE_CAT_SET: {
        // The set is built anew because conversion changes the elements by which the table is
        // keyed. An empty set may have no table at all.
        MNST_ref s(MSE_new_set());
        MMMTheader* table = MTR_son(x, 0);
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
            MMMTheader*& e = *MMMgetPtrAdr(xr, i);
            if (!e) continue;
            MMMTheader* old = e;
            // The recursion consumes the old element. Emptying the slot first keeps xr from
            // releasing it a second time if the call raises.
            e = nullptr;
            e = MIV_rec_interval(old);
        }
        MSG_sig(xr);
        return xr.release();
    }
    case DOM_EXPR: {
        MMMchange(xr.addr());
        MEV_count();
        MNST_ref F(MEV_eval(MTR_son(xr, 0), 0, 0));
        if (MTR_is_cat(F, DOM_FUNC_ENV)) {
            MNST_ref key(MTR_new_cat_string("interval"));
            // The operands are passed unconverted. For f(a, b) the count is 3, so the last
            // argument is 2. A null result means no answer from an "interval" entry, and the
            // operands are converted one by one instead.
            MNST_ref r(MEE_func_env_ass_callm(key, F, xr, 0, 0, 1, int32_t(MMMcounter(xr)) - 1));
            if (r) {
                xr.reset(r.release());
                // The answer may be of another storage type, and only an MMM_CAT node gets its
                // signature renewed.
                if (xr.get() && xr->getType() == MMM_CAT) MSG_sig(xr);
                return xr.release();
            }
        }
        // replace_son frees the old son itself while the recursion consumes its argument, hence
        // the copy. With true, operands of unlisted functions are converted too: the 2 in g(2)
        // becomes an interval.
        convert_operands(xr, true, [](MMMTheader* s) { return MIV_rec_interval(MMMcopy(s)); });
        MSG_sig(xr);
        return xr.release();
    }
    default:
        return xr.release();
    }
}
