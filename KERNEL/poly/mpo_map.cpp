// Mapping over polynomial coefficients and the zero and indeterminate
// queries.
#include "poly/mpo_map.h"

#include "poly/mpo_coeff.h"
#include "poly/mpo_rpoly.h"

#include <cstring>

#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_header.h"
#include "store/mcm_compare.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"
#include "lang/mev_frame.h"

namespace {
// Multiplies a polynomial by a scalar, tests a value for zero and reports its indeterminates. Two
// of the built-ins work on a call frame that already holds the input's body, list and type; they
// read any further argument from it, call no_more and only then compute. The scalar product
// converts its multiplier into the coefficient ring, settles one and zero early, and otherwise
// maps over the terms or uses the polynomial product. Its results go back through as_input or
// fail_value. The zero test bypasses the frame and asks MPO_iszero.
constexpr int32_t kColPoly = 64;
constexpr int32_t kColFail = 67;

using frame = MPOT_call_frame;

// The body in the form of the input; a polynomial or FAIL passes the
// legal-operand test.
MMMTheader* as_input(frame& f, MMMTheader* b) {
    // A recursive body is collapsed before wrapping, and its list is null because the cell takes
    // the ordering from the type instead.
    if (f.rec()) {
        MNST_ref c(MPO_rpoly_collapse(b));
        MNST_ref r(MPO_new_poly_from_data(c.get(), nullptr, &f.type));
        MEV_legal_check(f.context, kColPoly);
        return r.release();
    }
    if (f.kind != MPO_ARG_POLY) return MPO_data_to_expr(b, f.list.get(), &f.type, true, true);
    // A null body comes back as FAIL rather than as a polynomial, so the category decides which
    // operand test applies.
    MNST_ref r(MPO_new_poly_from_data(b, f.list.get(), &f.type));
    if (MTR_category(r.get()) == DOM_POLY) MEV_legal_check(f.context, kColPoly);
    else if (MTR_category(r.get()) == DOM_FAIL) MEV_legal_check(f.context, kColFail);
    return r.release();
}

// The operand test runs before FAIL is returned, as it does for a FAIL built in as_input.
MMMTheader* fail_value(frame& f) {
    MEV_legal_check(f.context, kColFail);
    return MMMcopy(ZELV_CAT_FAILED);
}

}  // namespace

// A product that fails (a set times a coefficient) is no coefficient.
MMMTheader* MultCoeff::operator()(MMMTheader* c) {
    MMMTheader* r = target->ops->mult(c, m, target);
    // Null is the failure signal to the mapping, so the FAIL cell owned here has to be released
    // first.
    if (r && MTR_category(r) == DOM_FAIL) {
        MMMfree(r);
        return nullptr;
    }
    return r;
}

namespace {

MMMTheader* multcoeffs_of(frame& f) {
    MMMTheader* x = f.next();
    f.no_more();
    // Without a conversion into the coefficient ring, no multiplier can be read.
    if (!f.type.ops->expr2coeff) return fail_value(f);
    // A recursive polynomial is accepted as multiplier only beside a recursive input of equal
    // type, since its body is then used without conversion.
    if (MTR_category(x) == DOM_RPOLY &&
        (!f.rec() || !MPO_equal_rpoly_types(x, MTR_son(f.args.get(), 1))))
        MEV_set_error(kErrIllegalArg, MPOV_fname);
    // Both branches yield an owned reference, hence the copy of the borrowed body; the holder
    // releases it on each return.
    MNST_ref c(MTR_category(x) == DOM_RPOLY ? MMMcopy(MTR_son(x, 0))
                                            : f.type.ops->expr2coeff(x, &f.type));
    if (!c.get()) return fail_value(f);
    if (MCM_equal_intern(c.get(), f.type.one)) return as_input(f, f.body.get());
    const int32_t z = f.type.ops->iszero(c.get(), &f.type);
    if (z != MPO_NOT_ZERO) {
        // A floating-point or interval zero is itself the result, so 0.0 does not turn into the
        // exact zero of the ring.
        if (z & (MPO_ZERO_FLOAT | MPO_ZERO_INTERVAL)) return as_input(f, c.get());
        return as_input(f, f.type.zero);
    }
    // Mapping needs a term cell to walk over and a plain coefficient to multiply by. A multiplier
    // that is itself a term cell, or a recursive body that is a constant, goes through the full
    // product.
    if (MPO_is_term_cell(c.get()) || (f.rec() && !MPO_is_term_cell(f.b()))) {
        MNST_ref r(MPO_rpoly_mult(f.b(), c.get(), &f.type));
        return as_input(f, r.get());
    }
    MultCoeff mult(&f.type, c.get());
    MNST_ref r(MPO_dist_mapcoeffs(f.body.get(), mult, false));
    if (!r.get()) return fail_value(f);
    return as_input(f, r.get());
}

}  // namespace

MPO_FRAME_ENTRY(multcoeffs, -1, true, multcoeffs_of)

MMMTheader* MPO_eval_iszero(MMMTheader* call, int32_t context, int32_t flags,
                            MMMTheader* function) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MPO_eval_iszero);
    MEVT_call args(call, context, flags, function);
    if (args.answered()) return args.release();
    MMMTheader* treated = args.get();
    MPOV_fname = MTR_builtin_name_v<MTR_CODE_MPO_eval_iszero>;
    // Son 0 is the function, so a count of 2 means exactly one argument.
    if (MMMcounter(treated) != 2) MEV_set_error(kErrArgCount, fn);
    return MMMcopy(MPO_iszero(MTR_son(treated, 1)) ? ZELV_CAT_BOOL_TRUE : ZELV_CAT_BOOL_FALSE);
}

namespace {

MMMTheader* pindets_of(frame& f) {
    bool main_only = false;
    if (f.more()) {
        if (!MPO_ident_named(f.next(), "Main")) MEV_set_error(kErrArgCount, MPOV_fname);
        main_only = true;
    }
    f.no_more();
    if (f.rec()) {
        // A recursive constant has no main variable and gives NIL.
        if (main_only) return MMMcopy(f.terms() ? MPO_rpoly_var(f.b()) : ZELV_CAT_NIL);
        std::vector<MMMTheader*> vars;
        MPO_rpoly_get_vars(f.b(), &f.type, &vars);
        MMMTheader* l = MTR_new_cat_stat_list(vars.size());
        // The collected variables are borrowed, so each is copied into the list, which is signed
        // once it is full.
        for (size_t i = 0; i < vars.size(); ++i) *MMMgetPtrAdr(l, i) = MMMcopy(vars[i]);
        MSG_sig(l);
        return l;
    }
    MMMTheader* l = f.list.get();
    // A value without indeterminates was read as a constant in the
    // converter's placeholder indeterminate, which is none of its own.
    if (l == MPO_dummy_list()) {
        if (main_only) return MMMcopy(ZELV_CAT_NIL);
        MMMTheader* none = MTR_new_cat_stat_list(0);
        MSG_sig(none);
        return none;
    }
    if (!main_only) return MMMcopy(l);
    // An empty list has no first entry to return as the main indeterminate.
    if (MMMcounter(l) == 0) MEV_set_error(kErrIllegalArg, MPOV_fname);
    return MMMcopy(MTR_son(l, 0));
}

}  // namespace

MPO_FRAME_ENTRY(pindets, -1, true, pindets_of)
