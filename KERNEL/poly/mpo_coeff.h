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

MMMTheader* MPO_eval_coeff(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function);
MMMTheader* MPO_eval_degree(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function);
MMMTheader* MPO_eval_ldegree(MMMTheader* call, int32_t context, int32_t flags,
                             MMMTheader* function);
MMMTheader* MPO_eval_degreevec(MMMTheader* call, int32_t context, int32_t flags,
                               MMMTheader* function);
MMMTheader* MPO_eval_lterm(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function);
MMMTheader* MPO_eval_lmonomial(MMMTheader* call, int32_t context, int32_t flags,
                               MMMTheader* function);
MMMTheader* MPO_eval_lcoeff(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function);
MMMTheader* MPO_eval_tcoeff(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function);
MMMTheader* MPO_eval_nthterm(MMMTheader* call, int32_t context, int32_t flags,
                             MMMTheader* function);
MMMTheader* MPO_eval_nthmonomial(MMMTheader* call, int32_t context, int32_t flags,
                                 MMMTheader* function);
MMMTheader* MPO_eval_nthcoeff(MMMTheader* call, int32_t context, int32_t flags,
                              MMMTheader* function);
MMMTheader* MPO_eval_nterms(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function);
MMMTheader* MPO_eval_poly2list(MMMTheader* call, int32_t context, int32_t flags,
                               MMMTheader* function);
MMMTheader* MPO_eval_monomials(MMMTheader* call, int32_t context, int32_t flags,
                               MMMTheader* function);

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

#endif
