// Taking polynomials apart: degrees, leading and trailing parts, terms by
// position, the list and monomial views, and coefficients by exponents.
#ifndef KALIX_KERNEL_POLY_MPO_COEFF_H
#define KALIX_KERNEL_POLY_MPO_COEFF_H

#include <cstdint>

#include "base/mev_error.h"
#include "poly/mpo_poly.h"
#include "store/mmm_memory.h"
#include "store/mns_ref.h"
#include "base/mbs_errcodes.h"
#include "store/mtr_code.h"
#include "store/mtr_names.h"

MTRT_builtin MPO_eval_coeff, MPO_eval_degree, MPO_eval_ldegree, MPO_eval_degreevec, MPO_eval_lterm,
    MPO_eval_lmonomial, MPO_eval_lcoeff, MPO_eval_tcoeff, MPO_eval_nthterm, MPO_eval_nthmonomial,
    MPO_eval_nthcoeff, MPO_eval_nterms, MPO_eval_poly2list, MPO_eval_monomials;

// The calling frame of the polynomial built-ins: treated arguments, the converted polynomial and
// the position of the next argument.
struct MPOT_call_frame {
    MNST_ref args;
    size_t end = 0;
    size_t pos = 1;
    int32_t context = 0;
    int32_t kind = MPO_ARG_FAIL;
    MNST_ref body, list;
    MPOT_poly_type inner;  // the inner ring of a recursive polynomial
    MPOT_poly_type type;

    bool more() const { return pos < end; }
    MMMTheader* next() {
        if (!more()) MEV_set_error(kErrArgCount, MPOV_fname);
        return *MMMgetPtrAdr(args.get(), pos++);
    }
    void no_more() const {
        if (more()) MEV_set_error(kErrArgCount, MPOV_fname);
    }
    int32_t n() const { return type.nindets; }
    MMMTheader* b() const { return body.get(); }
    bool terms() const { return MPO_is_term_cell(body.get()); }
    bool rec() const { return kind == MPO_ARG_RPOLY; }
    size_t k() const { return terms() ? MPO_nterms(body.get()) : 0; }
};

// True with *out set when the prologue answered or the polynomial argument
// does not convert; column < 0: no legal-operand column. A recursive
// polynomial is error 1005 unless rpoly_allowed.
bool MPO_open_call(MPOT_call_frame& f, MMMTheader* call, int32_t context, int32_t flags,
                   MMMTheader* function, int32_t column, const char* name, MMMTheader** out,
                   bool rpoly_allowed = true);

// A coefficient as a value: the symmetric residue over IntMod.
MMMTheader* MPO_present(MPOT_call_frame& f, MMMTheader* c);

// A polynomial built-in: the prologue through MPO_open_call under the
// built-in's name, then body on the frame.
template <int32_t code, int32_t column, bool rpoly_allowed, MMMTheader* (*body)(MPOT_call_frame&)>
MMMTheader* MPO_entry(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function) {
    MPOT_call_frame f;
    MMMTheader* out = nullptr;
    if (MPO_open_call(f, call, context, flags, function, column, MTR_builtin_name_v<code>, &out,
                      rpoly_allowed))
        return out;
    return body(f);
}

// Defines the built-in MPO_eval_<what> as an MPO_entry; column: the
// legal-operand column (-1: none); rpoly: whether a recursive polynomial is
// taken.
#define MPO_FRAME_ENTRY(what, column, rpoly, body)                                            \
    MMMTheader* MPO_eval_##what(MMMTheader* call, int32_t context, int32_t flags,             \
                                MMMTheader* function) {                                       \
        return MPO_entry<MTR_CODE_MPO_eval_##what, column, rpoly, body>(call, context, flags, \
                                                                        function);            \
    }

#endif
