// Recursive polynomials: the recursive ring (types, variable orderings and
// order), the arithmetic of recursive bodies, and the entry points through
// which the evaluator computes with DOM_RPOLY values.
#include "poly/mpo_rpoly.h"

#include <cstring>

#include "base/mbs_errcodes.h"
#include "base/mbs_idents.h"
#include "base/mev_error.h"
#include "poly/mpo_divide.h"
#include "poly/mpo_entry.h"
#include "store/mam_assoc.h"
#include "store/mcm_compare.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

namespace {

// Deeply nested levels end in the recursion error, not in a stack overflow.
void check_stack() {
    // A floor of 0 switches the test off. The stack grows downwards, so a frame address below the
    // floor means that too little room is left.
    const uintptr_t floor = MEV_stack_floor();
    if (floor != 0 && reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < floor)
        MEV_set_error(kErrRecursive, "See ?MAXLEVEL");
}

// Each level has a single variable, so a term carries one exponent.
int32_t expo(MMMTheader* b, size_t i) { return MPO_expos(b, i, 1)[0]; }

bool is_call_of(MMMTheader* x, MMMTheader* op) {
    return MTR_category(x) == DOM_EXPR && MMMcounter(x) > 0 && MTR_son(x, 0) == op;
}

// Enters v with the given rank; a variable already there is error 1050.
void add_rank(MMMTheader** table, MMMTheader* v, int32_t rank) {
    // A range gets the ordering error rather than the one for a bad indeterminate, because it is
    // legal at the top of an ordering, just not as an entry.
    if (is_call_of(v, ID__range)) MEV_set_error(kErrIllegalOrdering, MPOV_fname);
    if (!MPO_is_indet(v) || !MPO_is_legal_indet(v)) MEV_set_error(kErrIllegalIndet, MPOV_fname);
    if (!*table) *table = MAM_create(4);
    MMMTheader* old = nullptr;
    if (MAM_in(*table, v, &old)) {
        // MAM_in hands out a reference of its own, which has to be freed before the error leaves
        // this function.
        MMMfree(old);
        MEV_set_error(kErrIllegalOrdering, MPOV_fname);
    }
    MNST_ref r(MTR_set_int(rank));
    MAM_insert(table, v, r.get());
}

int32_t rank_of(MMMTheader* table, MMMTheader* v) {
    MMMTheader* r = nullptr;
    // Unlisted variables rank 0, between the positive ranks of leading variables and the negative
    // ranks of trailing ones.
    if (!MAM_in(table, v, &r)) return 0;
    const int32_t k = MTR_get_int(r);
    MMMfree(r);
    return k;
}

// Takes over the caller's reference to cell and returns one to the result; v is just borrowed. The
// variable sits in the child after the last term.
MMMTheader* set_trailing(MMMTheader* cell, MMMTheader* v) {
    const size_t k = MPO_nterms(cell);
    if (*MMMgetPtrAdr(cell, k) == v) return cell;
    // MMMchange must come before the write, so that other holders of a shared cell do not see the
    // new variable; the signature is recomputed after it.
    MMMchange(&cell);
    MMMreplace(MMMgetPtrAdr(cell, k), v);
    MSG_sig(cell);
    return cell;
}

// x plus the constant y (a body in smaller variables or an inner coefficient).
MMMTheader* add_constant(MMMTheader* x, MMMTheader* y, MPOT_poly_type* type) {
    if (MPO_rpoly_iszero(y, type) != MPO_NOT_ZERO) return MMMcopy(x);
    const size_t k = MPO_nterms(x);
    // Terms stand in falling order of exponent, so the last one alone shows whether x has a
    // constant term. If not, y is appended: x^2+3x plus y needs a cell with three terms.
    if (expo(x, k - 1) != 0) {
        MMMTheader* r = MPO_new_term_cell(k + 1, 1);
        for (size_t i = 0; i < k; ++i) {
            MPO_expos(r, i, 1)[0] = expo(x, i);
            MPO_coeff(r, i) = MMMcopy(MPO_coeff(x, i));
        }
        // The exponent of this last term is not written, so the code relies on a new term cell
        // starting with exponents of 0.
        MPO_coeff(r, k) = MMMcopy(y);
        *MMMgetPtrAdr(r, k + 1) = MMMcopy(*MMMgetPtrAdr(x, k));
        MSG_sig(r);
        return r;
    }
    MNST_ref s(MPO_rpoly_plus(MPO_coeff(x, k - 1), y, type));
    // The constant term has cancelled and must go, since a stored coefficient may not be zero:
    // x^2+3 plus -3 leaves x^2.
    if (MPO_rpoly_iszero(s.get(), type) != MPO_NOT_ZERO) return MPO_remove_coeff(x, k - 1, type);
    MMMTheader* r = MMMcopy(x);
    MMMchange(&r);
    MMMreplace(&MPO_coeff(r, k - 1), s.get());
    MSG_sig(r);
    return r;
}

// Each coefficient of the level h times c (c first).
MMMTheader* mult_constant(MMMTheader* c, MMMTheader* h, MPOT_poly_type* type) {
    if (!MPO_is_term_cell(c)) {
        // An inexact zero factor is itself the result, so 0.0 times a polynomial stays 0.0; an
        // exact zero gives the ring's zero. A term cell needs no such test, as it is never zero.
        const int32_t z = type->inner->ops->iszero(c, type->inner);
        if (z == MPO_ZERO_FLOAT || z == MPO_ZERO_INTERVAL) return MMMcopy(c);
        if (z != MPO_NOT_ZERO) return MMMcopy(type->zero);
    }
    const size_t k = MPO_nterms(h);
    // The writer gets the zero test because nonzero factors can still have a zero product. Over
    // IntMod(6), 2*(3x+1) loses its x term and leaves the constant 2, which the collapse then
    // unwraps. add() returns null for a dropped term, so its exponent is not stored.
    MPOT_term_writer w(k, *MMMgetPtrAdr(h, k), type, MPO_rpoly_iszero);
    for (size_t i = 0; i < k; ++i)
        if (int32_t* e = w.add(MPO_rpoly_mult(c, MPO_coeff(h, i), type))) e[0] = expo(h, i);
    MMMTheader* out = w.take();
    MNST_ref hold(out);
    return MPO_rpoly_collapse(out);
}

// Both operands must be term cells in the same variable. FAIL is returned when the division breaks
// off or leaves a nonzero remainder, so a quotient that comes back is a complete one.
MMMTheader* divide_exact(MMMTheader* a, MMMTheader* b, MPOT_poly_type* type) {
    MMMTheader* quo = nullptr;
    MNST_ref r(MPO_divide_univar(a, b, &quo, true, type));
    MNST_ref q(quo);
    if (!r.get()) return MMMcopy(ZELV_CAT_FAILED);
    const int32_t z = MPO_is_zero_data(r.get(), type);
    if (z == MPO_NOT_ZERO) return MMMcopy(ZELV_CAT_FAILED);
    if (MPO_is_term_cell(q.get())) {
        MMMTheader* v = MPO_rpoly_var(MPO_is_term_cell(a) ? a : b);
        // release() hands the quotient over because set_trailing consumes its argument; v stays
        // valid through the operand that holds it.
        q.reset(set_trailing(q.release(), v));
        q.reset(MPO_rpoly_collapse(q.get()));
    }
    // A remainder that is zero just as an interval or float makes the division inexact, so the
    // quotient is converted to the same kind of number.
    if (z == MPO_ZERO_INTERVAL) q.reset(MPO_convert_interval(q.get(), type));
    else if (z == MPO_ZERO_FLOAT) q.reset(MPO_convert_float(q.get(), type));
    return q.release();
}

MMMTheader* rpoly_expr2coeff(MMMTheader* x, MPOT_poly_type* t) { return MPO_rpoly(x, t); }
MMMTheader* rpoly_coeff2expr(MMMTheader* c, MPOT_poly_type* t) {
    return t->inner->ops->coeff2expr(c, t->inner);
}

// Recursive polynomials: the type holds the inner ring; a result has no
// list of indeterminates.
struct rec_kind {
    // The type keeps a plain pointer to the inner member next to it, so a ring must stay where it
    // was constructed; a copy would point into the old object.
    struct ring {
        MPOT_poly_type type, inner;
        explicit ring(MMMTheader* p) { MPO_get_rpoly_type(p, &type, &inner); }
    };
    static MMMTheader* vars(MMMTheader*) { return nullptr; }
    static constexpr auto plus = MPO_rpoly_plus;
    static constexpr auto mult = MPO_rpoly_mult;
    static constexpr auto power = MPO_rpoly_power;
};

}  // namespace

// With this table a recursive body can serve as the coefficient of a one-variable polynomial. The
// MPO_dist_ functions handle one level and reach these operations for the coefficients, which go
// down a level until the inner ring computes.
const MPOT_ring_ops MPOV_rpoly_ops = {rpoly_expr2coeff, rpoly_coeff2expr, MPO_rpoly_plus,
                                      MPO_rpoly_mult,   MPO_rpoly_divide, MPO_rpoly_power,
                                      MPO_rpoly_negate, MPO_rpoly_iszero};

// ---------------------------------------------------------------------------
// Types and orderings
// ---------------------------------------------------------------------------
void MPOT_poly_type::init_rpoly(MMMTheader* spec, MMMTheader* rank_table, MPOT_poly_type* in) {
    // References are taken before clear() in case this type already holds the same cells. in is
    // stored without ownership, so the caller must keep it alive as long as this type.
    MMMcopy(spec);
    MMMcopy(rank_table);
    clear();
    kind = MPO_KIND_RPOLY;
    ops = &MPOV_rpoly_ops;
    nindets = 1;
    zero = MMMcopy(in->zero);
    one = MMMcopy(in->one);
    slot[1] = spec;
    slot[2] = rank_table;
    inner = in;
}

int MPOT_poly_type::cmp_vars(MMMTheader* a, MMMTheader* b) const {
    // Equal variables return at once, without a look at the ranks. Otherwise the rank decides, and
    // the general term order settles ties, such as two unlisted variables.
    const int c = MCM_compare_intern(a, b);
    if (c == 0 || !slot[2]) return c;
    const int32_t d = rank_of(slot[2], a) - rank_of(slot[2], b);
    return d != 0 ? d : c;
}

// Fills the rank table and returns a normalised ordering, or null when there is none. side is 0 at
// the top, 1 left of a range and -1 right of it. For [x, y]..[u, v] the ranks are x 2, y 1, u -1
// and v -2, with unlisted variables in between. Both sides share one table, so a variable named
// twice is caught across them.
MMMTheader* MPO_parse_var_ordering(MMMTheader* s, MMMTheader** table, int side) {
    switch (MTR_category(s)) {
    case DOM_NIL:
        return side == 0 ? nullptr : MMMcopy(s);
    case DOM_LIST: {
        const size_t k = MMMcounter(s);
        if (k == 0) return side == 0 ? nullptr : MMMcopy(ZELV_CAT_NIL);
        for (size_t i = 0; i < k; ++i) {
            const int32_t rank =
                side >= 0 ? static_cast<int32_t>(k - i) : -static_cast<int32_t>(i + 1);
            add_rank(table, MTR_son(s, i), rank);
        }
        // A list with one entry is reduced to that entry, so [x] and x give the same ordering.
        return MMMcopy(k == 1 ? MTR_son(s, 0) : s);
    }
    default:
        break;
    }
    if (is_call_of(s, ID__range)) {
        // side is nonzero inside a range, so nested ranges are refused. The count of 3 is the
        // operator and its two bounds.
        if (side != 0 || MMMcounter(s) != 3) MEV_set_error(kErrIllegalOrdering, MPOV_fname);
        MMMTheader* l = MTR_son(s, 1);
        MMMTheader* r = MTR_son(s, 2);
        MNST_ref ls(MPO_parse_var_ordering(l, table, 1));
        MNST_ref rs(MPO_parse_var_ordering(r, table, -1));
        // No table means that neither side named a variable, which is the same as no ordering.
        if (!*table) return nullptr;
        if (MTR_category(rs.get()) == DOM_NIL) return ls.release();
        // The pointers differ just when a side was normalised; otherwise the given range is shared
        // instead of rebuilt.
        if (ls.get() != l || rs.get() != r)
            return MTR_new_cat_expr(ID__range, 2, ls.get(), rs.get());
        return MMMcopy(s);
    }
    add_rank(table, s, side >= 0 ? 1 : -1);
    return MMMcopy(s);
}

void MPO_get_rpoly_type(MMMTheader* cell, MPOT_poly_type* type, MPOT_poly_type* inner) {
    if (MTR_category(cell) != DOM_RPOLY || MMMcounter(cell) != 3)
        MEV_set_error(kErrPolyExpected, MPOV_fname);
    MMMTheader* ranks = nullptr;
    MNST_ref spec(MPO_parse_var_ordering(MTR_son(cell, 1), &ranks, 0));
    MNST_ref hr(ranks);
    if (!MPO_parse_type(MTR_son(cell, 2), 1, inner)) MEV_set_error(kErrPolyExpected, MPOV_fname);
    // init_rpoly takes references of its own, so spec and hr may release theirs on return. type
    // then points to inner, and both must live equally long.
    type->init_rpoly(spec.get(), ranks, inner);
}

bool MPO_equal_rpoly_types(MMMTheader* p, MMMTheader* q) {
    return MCM_equal_intern(MTR_son(p, 1), MTR_son(q, 1)) &&
           MCM_equal_intern(MTR_son(p, 2), MTR_son(q, 2));
}

int MPO_cmp_rpoly_types(MMMTheader* p, MMMTheader* q) {
    const int c = MCM_compare_intern(MTR_son(p, 1), MTR_son(q, 1));
    return c != 0 ? c : MCM_compare_intern(MTR_son(p, 2), MTR_son(q, 2));
}

// ---------------------------------------------------------------------------
// Cells
// ---------------------------------------------------------------------------
MMMTheader* MPO_rpoly_var(MMMTheader* b) {
    // The result is borrowed from b; null marks a constant of the inner ring.
    return MPO_is_term_cell(b) ? *MMMgetPtrAdr(b, MPO_nterms(b)) : nullptr;
}

// Exponents fall, so a first exponent of 0 means that the constant term is the whole cell: 5*x^0
// becomes 5. Results pass through here so that a level always really contains its variable, on
// which the zero test and the equality of bodies depend. The caller gets a new reference and keeps
// its own to b.
MMMTheader* MPO_rpoly_collapse(MMMTheader* b) {
    if (MPO_is_term_cell(b) && expo(b, 0) == 0) return MMMcopy(MPO_coeff(b, 0));
    return MMMcopy(b);
}

MMMTheader* MPO_new_lin_rpoly_data(MMMTheader* v, MPOT_poly_type* type) {
    MMMTheader* t = MPO_new_term_cell(1, 1);
    MPO_expos(t, 0, 1)[0] = 1;
    MPO_coeff(t, 0) = MMMcopy(type->one);
    *MMMgetPtrAdr(t, 1) = MMMcopy(v);
    MSG_sig(t);
    return t;
}

// Builds c*v^0 and leaves it uncollapsed on purpose: division needs both operands at the same
// level, even when one is free of v.
MMMTheader* MPO_rpoly_from_coeff(MMMTheader* c, MMMTheader* v) {
    MMMTheader* t = MPO_new_term_cell(1, 1);
    MPO_coeff(t, 0) = MMMcopy(c);
    *MMMgetPtrAdr(t, 1) = MMMcopy(v);
    MSG_sig(t);
    return t;
}

// ---------------------------------------------------------------------------
// Arithmetic
// ---------------------------------------------------------------------------
int32_t MPO_rpoly_iszero(MMMTheader* a, MPOT_poly_type* type) {
    // A level has a nonzero term of positive degree, so no search through its coefficients is
    // needed.
    if (MPO_is_term_cell(a)) return MPO_NOT_ZERO;
    return type->inner->ops->iszero(a, type->inner);
}

MMMTheader* MPO_rpoly_plus(MMMTheader* a, MMMTheader* b, MPOT_poly_type* type) {
    check_stack();
    const bool ta = MPO_is_term_cell(a), tb = MPO_is_term_cell(b);
    if (ta && tb) {
        // The larger variable forms the outer level and the other operand counts as a constant
        // there. With x above y, adding y to x^2 puts y into the term of exponent 0.
        const int c = type->cmp_vars(MPO_rpoly_var(a), MPO_rpoly_var(b));
        if (c == 0) {
            MNST_ref s(MPO_dist_plus(a, b, type));
            // Leading terms can cancel, as in (x+1)+(-x+2), where the bare 3 has to come out
            // rather than a level in x.
            return MPO_rpoly_collapse(s.get());
        }
        return c > 0 ? add_constant(a, b, type) : add_constant(b, a, type);
    }
    if (ta) return add_constant(a, b, type);
    if (tb) return add_constant(b, a, type);
    return type->inner->ops->plus(a, b, type->inner);
}

MMMTheader* MPO_rpoly_mult(MMMTheader* a, MMMTheader* b, MPOT_poly_type* type) {
    check_stack();
    const bool ta = MPO_is_term_cell(a), tb = MPO_is_term_cell(b);
    if (ta && tb) {
        const int c = type->cmp_vars(MPO_rpoly_var(a), MPO_rpoly_var(b));
        if (c == 0) {
            MNST_ref p(MPO_dist_mult(a, b, type));
            return MPO_rpoly_collapse(p.get());
        }
        return c > 0 ? mult_constant(b, a, type) : mult_constant(a, b, type);
    }
    if (ta) return mult_constant(b, a, type);
    if (tb) return mult_constant(a, b, type);
    return type->inner->ops->mult(a, b, type->inner);
}

MMMTheader* MPO_rpoly_divide(MMMTheader* a, MMMTheader* b, MPOT_poly_type* type) {
    check_stack();
    // The divisor is tested first, so zero divided by zero is an error and not zero.
    if (MPO_rpoly_iszero(b, type) != MPO_NOT_ZERO) MEV_set_error(kErrDivZero, MPOV_fname);
    const bool ta = MPO_is_term_cell(a), tb = MPO_is_term_cell(b);
    if (!ta && !tb) return type->inner->ops->divide(a, b, type->inner);
    if (MPO_rpoly_iszero(a, type) != MPO_NOT_ZERO) return MMMcopy(type->zero);
    // A constant ranks below any variable, which reduces the mixed cases to the two branches for
    // unequal variables.
    const int c = ta && tb ? type->cmp_vars(MPO_rpoly_var(a), MPO_rpoly_var(b)) : (ta ? 1 : -1);
    if (c == 0) return divide_exact(a, b, type);
    if (c > 0) {
        MNST_ref w(MPO_rpoly_from_coeff(b, MPO_rpoly_var(a)));
        return divide_exact(a, w.get(), type);
    }
    // Here the divisor has the larger variable and the dividend has degree 0 in it, so 3 divided
    // by x leaves the remainder 3 and ends in FAIL.
    MNST_ref w(MPO_rpoly_from_coeff(a, MPO_rpoly_var(b)));
    return divide_exact(w.get(), b, type);
}

MMMTheader* MPO_rpoly_power(MMMTheader* a, long k, MPOT_poly_type* type) {
    check_stack();
    if (!MPO_is_term_cell(a)) return type->inner->ops->power(a, k, type->inner);
    MNST_ref p(MPO_dist_power(a, k, type));
    // A power can lose its variable: over IntMod(4), (2x+1)^2 = 4x^2+4x+1 is just 1.
    return MPO_rpoly_collapse(p.get());
}

MMMTheader* MPO_rpoly_negate(MMMTheader* a, MPOT_poly_type* type) {
    check_stack();
    if (!MPO_is_term_cell(a)) return type->inner->ops->negate(a, type->inner);
    MMMTheader* r = MMMcopy(a);
    // The negation works in place, so the cell must first be made private, or the caller's a would
    // change too.
    MMMchange(&r);
    MPO_dist_negate(r, type);
    return r;
}

// ---------------------------------------------------------------------------
// Entry points of the evaluator
// ---------------------------------------------------------------------------
MPO_KIND_ENTRIES(rpoly, rec_kind)

MMMTheader* MPO_negate_rpoly(MMMTheader* p) {
    const MPOT_entry_name name(MTR_builtin_name_v<MTR_CODE_MEE_eval_negate>);
    MPOT_poly_type type, inner;
    MPO_get_rpoly_type(p, &type, &inner);
    MMMTheader* body = MTR_son(p, 0);
    // Zero is its own negative, so p is returned as it is, sharing the cell.
    if (MPO_is_zero_data(body, &type) != MPO_NOT_ZERO) return MMMcopy(p);
    MNST_ref b(MPO_rpoly_negate(body, &type));
    // Recursive polynomials pass null for the list of indeterminates; their variables are stored
    // in the levels.
    return MPO_new_poly_from_data(b.get(), nullptr, &type);
}
