// Arithmetic on distributed bodies: merge sum, balanced product, powers,
// negation, float and interval contagion, coefficient maps, and the entry
// points through which the evaluator computes with DOM_POLY values.
#include <cstring>
#include <vector>

#include "arith/mca_number.h"
#include "arith/miv_interval.h"
#include "base/mev_error.h"
#include "lang/mev_index.h"
#include "lang/mgs_normal.h"
#include "poly/mpo_entry.h"
#include "poly/mpo_poly.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

namespace {

// Lexicographic comparison with the first indeterminate deciding first: (2,0) against (1,5) gives
// 1. Bodies keep their terms in descending order of this comparison, and the merge in
// MPO_dist_plus relies on it.
int cmp_expos(const int32_t* a, const int32_t* b, int32_t n) {
    for (int32_t j = 0; j < n; ++j)
        if (a[j] != b[j]) return a[j] > b[j] ? 1 : -1;
    return 0;
}

bool is_const_term(MMMTheader* b, size_t i, int32_t n) {
    const int32_t* e = MPO_expos(b, i, n);
    for (int32_t j = 0; j < n; ++j)
        if (e[j] != 0) return false;
    return true;
}

// Returns a new reference to the zero a product or power ends in: a float or interval zero z
// survives, while another kind is replaced by the zero of the type.
MMMTheader* zero_for(int32_t kind, MMMTheader* z, MPOT_poly_type* type) {
    return MMMcopy(kind == MPO_ZERO_FLOAT || kind == MPO_ZERO_INTERVAL ? z : type->zero);
}

// The terms first .. end-1 of s times l (m terms).
MMMTheader* mult_range(MMMTheader* s, MMMTheader* l, size_t first, size_t end, size_t m,
                       MPOT_poly_type* type) {
    // Splits the range of s in halves and merges the partial products, so each product term passes
    // through about log2(end - first) merges. Four terms of s give two merges of m-term rows, then
    // one of the two sums.
    if (end - first > 1) {
        const size_t mid = (first + end) / 2;
        MNST_ref a(mult_range(s, l, first, mid, m, type));
        MNST_ref b(mult_range(s, l, mid, end, m, type));
        return MPO_dist_plus(a.get(), b.get(), type);
    }
    const int32_t n = type->nindets;
    // Room for m terms is the upper bound: one term of s times the m terms of l, less the products
    // that vanish, as 2 times 3 does modulo 6.
    MMMTheader* r = MPO_new_term_cell(m, n);
    *MMMgetPtrAdr(r, m) = MMMcopy(*MMMgetPtrAdr(s, MPO_nterms(s)));
    MNST_ref hold(r);
    const int32_t* et = MPO_expos(s, first, n);
    size_t count = 0;
    int32_t flags = 0;
    for (size_t j = 0; j < m; ++j) {
        MMMTheader* c = type->ops->mult(MPO_coeff(s, first), MPO_coeff(l, j), type);
        const int32_t z = type->ops->iszero(c, type);
        if (z != MPO_NOT_ZERO) {
            flags |= z;
            MMMfree(c);
            continue;
        }
        int32_t* e = MPO_expos(r, count, n);
        const int32_t* el = MPO_expos(l, j, n);
        for (int32_t i = 0; i < n; ++i) {
            // The sum is formed in 64 bits so that overflow can be seen: 2000000000 + 2000000000
            // is 4000000000, above INT32_MAX, and raises the error instead of wrapping.
            const int64_t v = static_cast<int64_t>(et[i]) + el[i];
            if (v > INT32_MAX) {
                // c is not yet stored in the cell, so it has to be freed by hand before the error
                // leaves the function.
                MMMfree(c);
                MEV_set_error(kErrExpoOverflow, MPOV_fname);
            }
            e[i] = static_cast<int32_t>(v);
        }
        // The cell takes over the reference c. Adding the same exponents et to the terms of l
        // keeps their descending order, so the row needs no sorting.
        MPO_coeff(r, count++) = c;
    }
    MMMTheader* out = hold.release();
    // count may be below m here. The call gets the address of out, so the result is the pointer it
    // leaves there and r must not be used afterwards.
    MPO_shorten_data(&out, type, count, flags);
    return out;
}

// Distributed polynomials: a result keeps the operand's indeterminates.
struct dist_kind {
    // Builds the coefficient type from an operand; the entry points generated from dist_kind then
    // hand that type to plus, mult and power.
    struct ring {
        MPOT_poly_type type;
        explicit ring(MMMTheader* p) { MPO_get_poly_type(p, &type); }
    };
    static MMMTheader* vars(MMMTheader* p) { return MTR_son(p, 1); }
    static constexpr auto plus = MPO_dist_plus;
    static constexpr auto mult = MPO_dist_mult;
    static constexpr auto power = MPO_dist_power;
};

}  // namespace

// Exponent times power, with an error outside the 32-bit range: e = 3 and k = 1000000000 give
// 3000000000 and fail. A k above INT32_MAX is refused even when e is 0.
int32_t MPO_mult_long(int32_t e, long k) {
    const int64_t v = static_cast<int64_t>(e) * static_cast<int64_t>(k);
    if (k > INT32_MAX || v > INT32_MAX || v < INT32_MIN)
        MEV_set_error(kErrExpoOverflow, MPOV_fname);
    return static_cast<int32_t>(v);
}

// Adds two bodies by merging their descending term lists and returns a new reference. Zero
// operands are settled first, because the merge below needs term cells on both sides.
MMMTheader* MPO_dist_plus(MMMTheader* a, MMMTheader* b, MPOT_poly_type* type) {
    const int32_t za = MPO_is_zero_data(a, type);
    if (za != MPO_NOT_ZERO) {
        // A float zero is not neutral: 0.0 + (x + 1) has to become x + 1.0, so the other operand
        // is converted instead of copied. The interval zero works likewise.
        if (za == MPO_ZERO_FLOAT) return MPO_convert_float(b, type);
        if (za == MPO_ZERO_INTERVAL) return MPO_convert_interval(b, type);
        return MMMcopy(b);
    }
    // Here a is not zero, so a plain zero b leaves it unchanged and a float or interval zero b
    // spreads into its constant term.
    const int32_t zb = MPO_is_zero_data(b, type);
    if (zb != MPO_NOT_ZERO) {
        if (zb == MPO_ZERO_FLOAT) return MPO_convert_float(a, type);
        if (zb == MPO_ZERO_INTERVAL) return MPO_convert_interval(a, type);
        return MMMcopy(a);
    }
    const int32_t n = type->nindets;
    const size_t ka = MPO_nterms(a), kb = MPO_nterms(b);
    // A dry run of the merge counts the distinct exponent vectors, so the cell is allocated once.
    // For x^2 + 1 and x + 1 the total is 3: x^2, x and the constant.
    size_t total = 0;
    for (size_t i = 0, j = 0; i < ka || j < kb; ++total) {
        if (i == ka) {
            ++j;
        } else if (j == kb) {
            ++i;
        } else {
            const int c = cmp_expos(MPO_expos(a, i, n), MPO_expos(b, j, n), n);
            if (c >= 0) ++i;
            if (c <= 0) ++j;
        }
    }
    MMMTheader* r = MPO_new_term_cell(total, n);
    *MMMgetPtrAdr(r, total) = MMMcopy(*MMMgetPtrAdr(a, ka));
    MNST_ref hold(r);
    size_t count = 0;
    int32_t flags = 0;
    // Appends a term unchanged. The 4 is the size of one int32_t exponent, and the coefficient
    // gets its own reference because the operand keeps its one.
    auto copy_term = [&](MMMTheader* from, size_t i) {
        std::memcpy(MPO_expos(r, count, n), MPO_expos(from, i, n), 4 * static_cast<size_t>(n));
        MPO_coeff(r, count++) = MMMcopy(MPO_coeff(from, i));
    };
    size_t i = 0, j = 0;
    while (i < ka && j < kb) {
        const int c = cmp_expos(MPO_expos(a, i, n), MPO_expos(b, j, n), n);
        if (c > 0) {
            copy_term(a, i++);
        } else if (c < 0) {
            copy_term(b, j++);
        } else {
            // Equal exponents meet: the coefficients are added, and a sum that vanishes is dropped
            // with its kind of zero noted in flags. x + 1 and -x + 1 give the single term 2.
            MMMTheader* s = type->ops->plus(MPO_coeff(a, i), MPO_coeff(b, j), type);
            const int32_t z = type->ops->iszero(s, type);
            if (z == MPO_NOT_ZERO) {
                std::memcpy(MPO_expos(r, count, n), MPO_expos(a, i, n), 4 * static_cast<size_t>(n));
                MPO_coeff(r, count++) = s;
            } else {
                flags |= z;
                MMMfree(s);
            }
            // Both sides advance even when the sum was dropped, since both terms are used up.
            ++i;
            ++j;
        }
    }
    while (i < ka) copy_term(a, i++);
    while (j < kb) copy_term(b, j++);
    // Cancelled terms leave count below total, so the cell is cut to the terms written; with count
    // 0 the flags are what is left to tell the kind of zero.
    MMMTheader* out = hold.release();
    MPO_shorten_data(&out, type, count, flags);
    return out;
}

// Tells whether a body may be added in a different order without changing the result.
// MPO_sum_bodies asks this before it regroups a sum; a false answer costs speed, not correctness.
bool MPO_exact_body(MMMTheader* b, MPOT_poly_type* type) {
    if (type->kind == MPO_KIND_IMOD) return true;
    if (type->kind == MPO_KIND_RPOLY) {
        // A recursive body is checked down to its leaves: a term cell through its coefficients
        // under the same type, a leaf under the inner type.
        if (!MPO_is_term_cell(b)) return MPO_exact_body(b, type->inner);
        for (size_t i = 0, k = MPO_nterms(b); i < k; ++i)
            if (!MPO_exact_body(MPO_coeff(b, i), type)) return false;
        return true;
    }
    if (type->kind != MPO_KIND_EXPR) return false;
    // Integers of both sizes and rationals count as exact. Floats, complex numbers and symbolic
    // expressions do not, which sends the sum to the left-to-right path.
    auto exact = [](MMMTheader* c) {
        const int16_t cat = MTR_category(c);
        return cat == DOM_INT || cat == CAT_BIG_INT || cat == DOM_RAT;
    };
    if (!MPO_is_term_cell(b)) return exact(b);
    for (size_t i = 0, k = MPO_nterms(b); i < k; ++i)
        if (!exact(MPO_coeff(b, i))) return false;
    return true;
}

namespace {

using plus_fn = MMMTheader* (*)(MMMTheader*, MMMTheader*, MPOT_poly_type*);

// Adds parts[first .. end-1] pairwise by halves. The range must not be empty: with end == first
// the split would recurse on the same range without end. Five parts are summed as 2 + 3, the 3 as
// 1 + 2.
MMMTheader* sum_halves(MMMTheader* const* parts, size_t first, size_t end, MPOT_poly_type* type,
                       plus_fn plus) {
    if (end - first == 1) return MMMcopy(parts[first]);
    const size_t mid = first + (end - first) / 2;
    MNST_ref a(sum_halves(parts, first, mid, type, plus));
    MNST_ref b(sum_halves(parts, mid, end, type, plus));
    return plus(a.get(), b.get(), type);
}

}  // namespace

MMMTheader* MPO_sum_bodies(MMMTheader* const* parts, size_t count, MPOT_poly_type* type,
                           plus_fn plus) {
    if (count == 0) return MMMcopy(type->zero);
    // With two parts or fewer the halving would do the same single addition as the plain loop, so
    // the exactness test is skipped.
    bool exact = count > 2;
    for (size_t i = 0; i < count && exact; ++i) exact = MPO_exact_body(parts[i], type);
    if (exact) return sum_halves(parts, 0, count, type, plus);
    // Float addition is not associative, so inexact parts are added strictly from left to right
    // and the rounding follows the order of the parts.
    MNST_ref acc(MMMcopy(parts[0]));
    for (size_t i = 1; i < count; ++i) acc.reset(plus(acc.get(), parts[i], type));
    return acc.release();
}

// Multiplies two bodies. Zeros are settled first: a float or interval zero a is the result itself,
// while a plain zero a gives way to a float or interval zero b when the coefficients are
// expressions.
MMMTheader* MPO_dist_mult(MMMTheader* a, MMMTheader* b, MPOT_poly_type* type) {
    const int32_t za = MPO_is_zero_data(a, type);
    if (za != MPO_NOT_ZERO) {
        if (za != MPO_ZERO) return MMMcopy(a);
        const int32_t zb = MPO_is_zero_data(b, type);
        if (type->kind == MPO_KIND_EXPR && (zb == MPO_ZERO_FLOAT || zb == MPO_ZERO_INTERVAL))
            return MMMcopy(b);
        return MMMcopy(type->zero);
    }
    const int32_t zb = MPO_is_zero_data(b, type);
    // a is nonzero here, so the product is the zero b in its own kind.
    if (zb != MPO_NOT_ZERO) return zero_for(zb, b, type);
    const size_t c = MPO_nterms(a), d = MPO_nterms(b);
    // The body with fewer terms goes first. The integer routine may decline with null, and the
    // general product below then does the work.
    if (MMMTheader* r = d >= c ? MPO_dist_mult_ints(a, b, type) : MPO_dist_mult_ints(b, a, type))
        return r;
    // Splitting over the shorter operand means fewer rows to merge: 2 terms times 100 make 2 rows
    // of 100 terms and one merge.
    if (d >= c) return mult_range(a, b, 0, c, d, type);
    return mult_range(b, a, 0, d, c, type);
}

// The general product without the zero tests and the integer routine. Both operands must be term
// cells with at least one term, since mult_range reads term 0 of the shorter one.
MMMTheader* MPO_dist_mult_terms(MMMTheader* a, MMMTheader* b, MPOT_poly_type* type) {
    const size_t c = MPO_nterms(a), d = MPO_nterms(b);
    if (d >= c) return mult_range(a, b, 0, c, d, type);
    return mult_range(b, a, 0, d, c, type);
}

MMMTheader* MPO_dist_power(MMMTheader* a, long k, MPOT_poly_type* type) {
    // A power of zero or below gives the constant one, and 1.0 when the base is a float constant,
    // so 0.5^0 stays a float. A bare zero has no trailing slot, hence the null.
    if (k <= 0) {
        MMMTheader* trailing = MPO_is_term_cell(a) ? *MMMgetPtrAdr(a, MPO_nterms(a)) : nullptr;
        if (MPO_is_float_const(a, type)) {
            MNST_ref one(MCA_new_int(1));
            MNST_ref f(MEV_float(one.get()));
            return MPO_new_const_poly_data(f.get(), trailing, type);
        }
        return MPO_new_const_poly_data(type->one, trailing, type);
    }
    if (k == 1) return MMMcopy(a);
    const int32_t z = MPO_is_zero_data(a, type);
    if (z != MPO_NOT_ZERO) return zero_for(z, a, type);
    const int32_t n = type->nindets;
    // One term is raised directly: (3*x^2)^4 becomes 81*x^8 with a single coefficient power.
    if (MPO_nterms(a) == 1) {
        // Exponent overflow shows before the coefficient is raised.
        MMMTheader* r = MPO_new_term_cell(1, n);
        MNST_ref hold(r);
        const int32_t* e = MPO_expos(a, 0, n);
        for (int32_t j = 0; j < n; ++j) MPO_expos(r, 0, n)[j] = MPO_mult_long(e[j], k);
        MNST_ref c(type->ops->power(MPO_coeff(a, 0), k, type));
        // The coefficient may vanish although the base does not, as 2^3 does modulo 8; the result
        // is then a zero and not a term cell.
        const int32_t zc = type->ops->iszero(c.get(), type);
        if (zc != MPO_NOT_ZERO) return zero_for(zc, c.get(), type);
        MPO_coeff(r, 0) = c.release();
        *MMMgetPtrAdr(r, 1) = MMMcopy(*MMMgetPtrAdr(a, 1));
        MSG_sig(r);
        return hold.release();
    }
    // Exponent overflow shows before the coefficient work starts.
    for (size_t i = 0; i < MPO_nterms(a); ++i)
        for (int32_t j = 0; j < n; ++j) MPO_mult_long(MPO_expos(a, i, n)[j], k);
    // The integer routine may decline with null; then a is multiplied onto r k - 1 times, so k = 3
    // takes two products.
    if (MMMTheader* p = MPO_dist_power_ints(a, k, type)) return p;
    MNST_ref r(MMMcopy(a));
    for (long i = 1; i < k; ++i) {
        MMMTheader* p = MPO_dist_mult_ints(a, r.get(), type);
        r.reset(p ? p : mult_range(a, r.get(), 0, MPO_nterms(a), MPO_nterms(r.get()), type));
        // A product that vanished is no longer a term cell. Stopping here returns that zero and
        // keeps mult_range from reading terms that do not exist.
        if (!MPO_is_term_cell(r.get())) break;
    }
    return r.release();
}

// Negates in place, so the caller must own the cell alone. A zero body is left untouched and its
// kind returned. Exponents and term order do not change, so no re-sorting follows.
int32_t MPO_dist_negate(MMMTheader* a, MPOT_poly_type* type) {
    const int32_t z = MPO_is_zero_data(a, type);
    if (z != MPO_NOT_ZERO) return z;
    for (size_t i = 0; i < MPO_nterms(a); ++i) {
        MMMTheader* c = type->ops->negate(MPO_coeff(a, i), type);
        MMMfree(MPO_coeff(a, i));
        MPO_coeff(a, i) = c;
    }
    MSG_sig(a);
    return MPO_NOT_ZERO;
}

// True for 0.0, for a body whose one term is a float constant, and for a complex constant with at
// least one float part; x + 1.0 is false because it has two terms.
bool MPO_is_float_const(MMMTheader* a, MPOT_poly_type* type) {
    if (type->kind != MPO_KIND_EXPR) return false;
    if (!MPO_is_term_cell(a)) return MPO_is_zero_data(a, type) == MPO_ZERO_FLOAT;
    if (MPO_nterms(a) != 1 || !is_const_term(a, 0, type->nindets)) return false;
    MMMTheader* c = MPO_coeff(a, 0);
    if (MTR_category(c) == DOM_FLOAT) return true;
    if (MTR_category(c) != DOM_COMPLEX) return false;
    for (size_t i = 0; i < MMMcounter(c); ++i)
        if (MTR_category(*MMMgetPtrAdr(c, i)) == DOM_FLOAT) return true;
    return false;
}

// The effect of adding 0.0: a constant term becomes a float and the other terms stay, so x + 1/2
// becomes x + 0.5 and x stays x.
MMMTheader* MPO_convert_float(MMMTheader* a, MPOT_poly_type* type) {
    if (!MPO_is_term_cell(a)) {
        if (MPO_is_zero_data(a, type) != MPO_NOT_ZERO && MTR_category(a) != DOM_FLOAT) {
            MNST_ref z(MCA_new_int(0));
            return MEV_float(z.get());
        }
        return MEV_float(a);
    }
    const int32_t n = type->nindets;
    const size_t k = MPO_nterms(a);
    // With terms in descending order the constant term can be looked for in the last place;
    // without one the body is returned as it is.
    if (!is_const_term(a, k - 1, n)) return MMMcopy(a);
    MMMTheader* c = MPO_coeff(a, k - 1);
    if (MPO_is_term_cell(c) || MTR_category(c) >= 10 || MTR_category(c) == DOM_FLOAT)
        return MMMcopy(a);
    MNST_ref f(MEV_float(c));
    // The copy goes through MMMchange before the write, so the edit lands in r and not in the
    // operand. The signature follows last because the contents changed.
    MMMTheader* r = MMMcopy(a);
    MMMchange(&r);
    MMMreplace(&MPO_coeff(r, k - 1), f.get());
    MSG_sig(r);
    return r;
}

// The interval counterpart of MPO_convert_float, again touching just the constant term.
MMMTheader* MPO_convert_interval(MMMTheader* a, MPOT_poly_type* type) {
    if (!MPO_is_term_cell(a)) {
        if (MPO_is_zero_data(a, type) != MPO_NOT_ZERO) return MIV_iv_zero();
        return MIV_convert(a, false);
    }
    const int32_t n = type->nindets;
    const size_t k = MPO_nterms(a);
    if (!is_const_term(a, k - 1, n)) return MMMcopy(a);
    MMMTheader* c = MPO_coeff(a, k - 1);
    if (MPO_is_term_cell(c) || !MCA_is_number(c)) return MMMcopy(a);
    MNST_ref iv(MIV_convert(c, false));
    // The conversion need not yield an interval; if it does not, the body is returned unchanged.
    if (MTR_category(iv.get()) != DOM_INTERVAL) return MMMcopy(a);
    MMMTheader* r = MMMcopy(a);
    MMMchange(&r);
    MMMreplace(&MPO_coeff(r, k - 1), iv.get());
    MSG_sig(r);
    return r;
}

// Applies f to the coefficients and builds a body of the target type. A null from f stops the work
// and is passed on as null. With collapse and a recursive target, a constant result is returned as
// its bare coefficient.
MMMTheader* MPO_dist_mapcoeffs(MMMTheader* a, MPOT_coeff_functor& f, bool collapse) {
    MPOT_poly_type* t = f.target;
    const bool collapsing = collapse && t->kind == MPO_KIND_RPOLY;
    if (!MPO_is_term_cell(a)) {
        MMMTheader* s = f(a);
        // A nonzero constant is wrapped into a one-term body unless collapsing; a zero stays bare.
        // The wrapper does not take over s, so s is freed here.
        if (s && !collapsing && t->ops->iszero(s, t) == MPO_NOT_ZERO) {
            MMMTheader* r = MPO_new_const_poly_data(s, nullptr, t);
            MMMfree(s);
            return r;
        }
        return s;
    }
    const size_t k = MPO_nterms(a);
    const int32_t n = t->nindets;
    MPOT_term_writer w(k, *MMMgetPtrAdr(a, k), t);
    for (size_t i = 0; i < k; ++i) {
        MMMTheader* c = f(MPO_coeff(a, i));
        if (!c) return nullptr;
        // The writer takes the coefficient and returns the place for its exponents, or null when
        // no term was added; then there is nothing to copy.
        if (int32_t* e = w.add(c)) std::memcpy(e, MPO_expos(a, i, n), 4 * static_cast<size_t>(n));
    }
    MMMTheader* out = w.take();
    // Exponent 0 in the one remaining term means a constant. Its coefficient gets its own
    // reference before out is freed.
    if (collapsing && MPO_is_term_cell(out) && MPO_nterms(out) == 1 &&
        MPO_expos(out, 0, 1)[0] == 0) {
        MMMTheader* c = MMMcopy(MPO_coeff(out, 0));
        MMMfree(out);
        return c;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Entry points of the evaluator
// ---------------------------------------------------------------------------
MPO_KIND_ENTRIES(poly, dist_kind)

MMMTheader* MPO_negate_poly(MMMTheader* p) {
    const MPOT_entry_name name(MTR_builtin_name_v<MTR_CODE_MEE_eval_negate>);
    MPOT_poly_type type;
    MPO_get_poly_type(p, &type);
    MMMTheader* body = *MMMgetPtrAdr(p, 0);
    if (MPO_is_zero_data(body, &type) != MPO_NOT_ZERO) return MMMcopy(p);
    MNST_ref b(MMMcopy(body));
    // MPO_dist_negate writes into its argument, so the body is made separate from the operand p
    // first.
    MMMchange(b.addr());
    MPO_dist_negate(b.get(), &type);
    MMMTheader* r = MMMcopy(p);
    MMMchange(&r);
    MMMreplace(MMMgetPtrAdr(r, 0), b.get());
    MSG_sig(r);
    return r;
}
