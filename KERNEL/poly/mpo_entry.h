// The evaluator's entry points of one kind of polynomial: sums and products
// of count operands from first on, and powers, each naming its operator in
// errors. Kind::ring reads the type of an operand (its member type),
// Kind::plus, mult and power work on bodies, and Kind::vars(p) is the list
// of indeterminates a result keeps.
#ifndef KALIX_KERNEL_POLY_MPO_ENTRY_H
#define KALIX_KERNEL_POLY_MPO_ENTRY_H

#include <cstddef>

#include "base/mbs_errcodes.h"
#include "base/mev_error.h"
#include "poly/mpo_poly.h"
#include "store/mns_ref.h"
#include "store/mtr_codes.h"
#include "store/mtr_constructors.h"
#include "store/mtr_names.h"

// MPOV_fname names the operator while an entry point works; the caller's
// name comes back on return, so a built-in whose work meets an operator
// keeps its own name for its later errors.
class MPOT_entry_name {
public:
    explicit MPOT_entry_name(const char* name) : saved_(MPOV_fname) { MPOV_fname = name; }
    ~MPOT_entry_name() { MPOV_fname = saved_; }
    MPOT_entry_name(const MPOT_entry_name&) = delete;
    MPOT_entry_name& operator=(const MPOT_entry_name&) = delete;

private:
    const char* saved_;
};

template <class Kind>
MMMTheader* MPO_fold_entry(MMMTheader* call, size_t first, size_t count, bool mult) {
    const MPOT_entry_name name(mult ? MTR_builtin_name_v<MTR_CODE_MEE_eval_mult>
                                    : MTR_builtin_name_v<MTR_CODE_MEE_eval_plus>);
    MMMTheader* p0 = MTR_son(call, first);
    typename Kind::ring r(p0);
    MNST_ref acc(MMMcopy(MTR_son(p0, 0)));
    for (size_t i = 1; i < count; ++i) {
        MMMTheader* b = MTR_son(MTR_son(call, first + i), 0);
        acc.reset(mult ? Kind::mult(acc.get(), b, &r.type) : Kind::plus(acc.get(), b, &r.type));
    }
    return MPO_new_poly_from_data(acc.get(), Kind::vars(p0), &r.type);
}

template <class Kind>
MMMTheader* MPO_power_entry(MMMTheader* p, long k) {
    const MPOT_entry_name name(MTR_builtin_name_v<MTR_CODE_MEE_eval_power>);
    if (k < 0) MEV_set_error(kErrOutOfRange, MPOV_fname);
    typename Kind::ring r(p);
    MNST_ref b(Kind::power(MTR_son(p, 0), k, &r.type));
    return MPO_new_poly_from_data(b.get(), Kind::vars(p), &r.type);
}

// Defines MPO_plus_<suffix>, MPO_mult_<suffix> and MPO_power_<suffix>.
#define MPO_KIND_ENTRIES(suffix, Kind)                                            \
    MMMTheader* MPO_plus_##suffix(MMMTheader* call, size_t first, size_t count) { \
        return MPO_fold_entry<Kind>(call, first, count, false);                   \
    }                                                                             \
    MMMTheader* MPO_mult_##suffix(MMMTheader* call, size_t first, size_t count) { \
        return MPO_fold_entry<Kind>(call, first, count, true);                    \
    }                                                                             \
    MMMTheader* MPO_power_##suffix(MMMTheader* p, long k) { return MPO_power_entry<Kind>(p, k); }

#endif
