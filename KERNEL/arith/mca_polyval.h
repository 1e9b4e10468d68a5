// The value of a sum of monomials at a point: the terms are grouped by
// their exponents, last variable first, so that each power of a value
// multiplies a whole group once (Horner's scheme in several variables).
#ifndef KALIX_KERNEL_ARITH_MCA_POLYVAL_H
#define KALIX_KERNEL_ARITH_MCA_POLYVAL_H

#include <cstddef>
#include <cstdint>

#include "store/mmm_memory.h"

// The terms c_t * v_0^e_t0 * ... * v_{n-1}^e_t,n-1 of a sum: row t of exps
// holds e_t0 .. e_t,n-1; order lists the rows sorted by the exponent of
// v_{n-1} first, then v_{n-2}, ..., then v_0 (equal rows may repeat).
struct MCAT_monomials {
    size_t terms;
    size_t vars;
    MMMTheader* const* coeffs;  // number cells
    const uint32_t* exps;
    const uint32_t* order;
};

// Drives the grouped sum: the accumulator a starts level 0 with a term's
// coefficient (start(t)) or adds one to it (add(t)), and folds level u
// into level u + 1 with the power v_u^e (fold(u, e): acc[u+1] += acc[u] *
// v_u^e, acc[u] emptied). The sum is left at level n.
template <class A>
void MCA_nested_sum(A& a, const MCAT_monomials& m) {
    const uint32_t* prev = nullptr;
    for (size_t i = 0; i < m.terms; ++i) {
        const size_t t = m.order[i];
        const uint32_t* row = m.exps + t * m.vars;
        if (prev) {
            size_t h = m.vars;
            while (h > 0 && row[h - 1] == prev[h - 1]) --h;
            if (h == 0) {
                a.add(t);
                continue;
            }
            for (size_t u = 0; u < h; ++u) a.fold(u, prev[u]);
        }
        a.start(t);
        prev = row;
    }
    if (prev)
        for (size_t u = 0; u < m.vars; ++u) a.fold(u, prev[u]);
}

// The exact value of the sum at integer or rational values (cells, one per
// variable) with integer or rational coefficients, as a new number cell:
// computed over one common denominator (the product of den(v_u)^(highest
// exponent of v_u) and the coefficients' denominators) and normalised once.
MMMTheader* MCA_exact_monomial_sum(const MCAT_monomials& m, MMMTheader* const* values);

#endif
