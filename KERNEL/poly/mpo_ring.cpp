// Coefficient rings: ring expressions, the ring operation table of the
// Expr and IntMod(n) rings, and the comparison of polynomial types.
#include <cstring>

#include "arith/mca_number.h"
#include "arith/mca_numtheory.h"
#include "arith/mca_ops.h"
#include "arith/mca_pari.h"
#include "base/mbs_idents.h"
#include "store/mtr_code.h"
#include "lang/mee_domain.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mgs_normal.h"
#include "lang/mgs_sign.h"
#include "poly/mpo_poly.h"
#include "store/mcm_compare.h"
#include "store/mns_ref.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"

namespace {

// Small and big integers are separate categories, so code that takes integers has to accept both.
bool is_integer(MMMTheader* x) {
    return MTR_category(x) == DOM_INT || MTR_category(x) == CAT_BIG_INT;
}

bool ident_named(MMMTheader* x, const char* name) {
    // The category is tested first because child 0 is read as a string, which holds just for an
    // identifier cell.
    return MTR_category(x) == DOM_IDENT &&
           std::strcmp(MTR_get_string(*MMMgetPtrAdr(x, 0)), name) == 0;
}

// op(a, b) evaluated once, its evaluated operands only flattened, so that
// the result is in normal form (nested sums and products merge).
MMMTheader* eval_call2(MMMTheader* op, MMMTheader* a, MMMTheader* b) {
    MNST_ref call(MTR_new_cat_expr(op, 2, a, b));
    return MEV_eval(call.get(), MEV_CTX_ARG, MEV_FLAG_FLAT_ONLY);
}

// ---- Expr ----
MMMTheader* expr_expr2coeff(MMMTheader* x, MPOT_poly_type*) {
    // A null result tells the caller that x is no coefficient. Over Expr that happens just for
    // FAIL; anything else is kept as it is.
    if (MTR_category(x) == DOM_FAIL) return nullptr;
    return MMMcopy(x);
}
MMMTheader* expr_coeff2expr(MMMTheader* c, MPOT_poly_type*) { return MMMcopy(c); }
// Two numbers are added and multiplied as numbers (what the evaluator
// would end in); only symbolic coefficients go through the evaluator.
MMMTheader* expr_plus(MMMTheader* a, MMMTheader* b, MPOT_poly_type*) {
    if (MCA_is_number(a) && MCA_is_number(b)) return MCA_calc_gen(a, b, nullptr, MCA_OP_ADD);
    return eval_call2(ID__plus, a, b);
}
MMMTheader* expr_mult(MMMTheader* a, MMMTheader* b, MPOT_poly_type*) {
    if (MCA_is_number(a) && MCA_is_number(b)) return MCA_calc_gen(a, b, nullptr, MCA_OP_MUL);
    return eval_call2(ID__mult, a, b);
}
MMMTheader* expr_divide(MMMTheader* a, MMMTheader* b, MPOT_poly_type*) {
    return MGS_divide_(a, b, false);
}
MMMTheader* expr_power(MMMTheader* a, long k, MPOT_poly_type*) {
    // The exponent travels as a 32-bit integer, so a larger k must stop here before the cast could
    // turn it into a different power.
    if (k > INT32_MAX) MEV_set_error(kErrExpoOverflow, MPOV_fname);
    MNST_ref e(MCA_new_int(static_cast<int32_t>(k)));
    return eval_call2(ID__power, a, e.get());
}
MMMTheader* expr_negate(MMMTheader* a, MPOT_poly_type*) { return MGS_negate_(a, false); }
// Exact, float and interval zeros get different answers so that callers can let an inexact zero
// show in their result. Categories without a case count as nonzero: no simplification is tried, so
// an unexpanded symbolic expression that equals zero is not recognised.
int32_t expr_iszero(MMMTheader* a, MPOT_poly_type*) {
    switch (MTR_category(a)) {
    case DOM_FLOAT:
        return MCA_isnonzero(a) ? MPO_NOT_ZERO : MPO_ZERO_FLOAT;
    case DOM_INT:
        return MCA_int_value(a) == 0 ? MPO_ZERO : MPO_NOT_ZERO;
    case DOM_INTERVAL:
        return ZELV_lang_services.iv_is_zero(a) ? MPO_ZERO_INTERVAL : MPO_NOT_ZERO;
    default:
        return MPO_NOT_ZERO;
    }
}

// ---- IntMod(n): least non-negative residues ----
MMMTheader* imod_reduce(MMMTheader* x, MPOT_poly_type* t) {
    return MCA_calc_gen(x, t->modulus(), nullptr, MCA_OP_MOD);
}
// Integers are reduced directly. A rational p/q becomes p times the inverse of q: 3/2 over
// IntMod(7) is 3*4 = 12, stored as 5. Other categories, floats and symbols among them, give null,
// meaning no coefficient.
MMMTheader* imod_expr2coeff(MMMTheader* x, MPOT_poly_type* t) {
    if (is_integer(x)) return imod_reduce(x, t);
    if (MTR_category(x) != DOM_RAT) return nullptr;
    MCAT_gen r = MCAP::modfp(MCA_cat_to_pari(x), MCA_cat_to_pari(t->modulus()));
    return MCA_init_cat_pari(r, 1);
}
// Stored residues run from 0 to n-1, but they leave the ring through the symmetric remainder: over
// IntMod(7) the coefficient 5 becomes -2. Passing -2 back through imod_expr2coeff gives 5 again.
MMMTheader* imod_coeff2expr(MMMTheader* c, MPOT_poly_type* t) {
    return MCA_calc_gen(c, t->modulus(), nullptr, MCA_OP_SYMMOD);
}
// The plain sum of two residues can reach 2n-2 and has to be reduced again: 5+4 over IntMod(7) is
// 9, stored as 2.
MMMTheader* imod_plus(MMMTheader* a, MMMTheader* b, MPOT_poly_type* t) {
    MNST_ref s(MCA_calc_gen(a, b, nullptr, MCA_OP_ADD));
    return imod_reduce(s.get(), t);
}
MMMTheader* imod_mult(MMMTheader* a, MMMTheader* b, MPOT_poly_type* t) {
    MNST_ref s(MCA_calc_gen(a, b, nullptr, MCA_OP_MUL));
    return imod_reduce(s.get(), t);
}
// The operands are divided as ordinary numbers and the quotient is then mapped into the ring. Over
// IntMod(7), 3 divided by 2 is the rational 3/2, which becomes 5, and indeed 2*5 = 10 leaves 3.
MMMTheader* imod_divide(MMMTheader* a, MMMTheader* b, MPOT_poly_type* t) {
    MNST_ref q(MCA_calc_gen(a, b, nullptr, MCA_OP_DIV));
    MNST_ref r(imod_expr2coeff(q.get(), t));
    if (!r) MEV_set_error(kErrIllegalArg, MPOV_fname);
    return r.release();
}
// Square and multiply, reducing after each product so that numbers stay below n squared. For 3^5
// over IntMod(7), r starts at 3 for the lowest bit; s becomes 2, then 4; the top bit gives r = 3*4
// = 12, stored as 5. Exponents of zero or less give 1.
MMMTheader* imod_power(MMMTheader* a, long k, MPOT_poly_type* t) {
    if (k <= 0) return MCA_new_int(1);
    MNST_ref s(imod_reduce(a, t));
    MNST_ref r(MMMcopy(k & 1 ? s.get() : nullptr));
    if (!r) r.reset(MCA_new_int(1));
    k >>= 1;
    while (k > 0) {
        s.reset(imod_mult(s.get(), s.get(), t));
        if (k & 1) r.reset(imod_mult(r.get(), s.get(), t));
        k >>= 1;
    }
    return r.release();
}
// Subtracting a residue from zero gives a value from -(n-1) to 0, which the reduction lifts back
// into range: 2 over IntMod(7) becomes -2, then 5, while 0 stays 0.
MMMTheader* imod_negate(MMMTheader* a, MPOT_poly_type* t) {
    MNST_ref z(MCA_new_int(0));
    MNST_ref d(MCA_calc_gen(z.get(), a, nullptr, MCA_OP_SUB));
    return imod_reduce(d.get(), t);
}
// Looking for a literal 0 is enough as long as coefficients are kept reduced; an unreduced 7 over
// IntMod(7) would count as nonzero.
int32_t imod_iszero(MMMTheader* a, MPOT_poly_type*) {
    return MTR_category(a) == DOM_INT && MCA_int_value(a) == 0 ? MPO_ZERO : MPO_NOT_ZERO;
}

// ---- library domains ----
constexpr int kSlotPlus = 2, kSlotMult = 3, kSlotPower = 4, kSlotNegate = 5, kSlotDivide = 6,
              kSlotIntmult = 7, kSlotNorm = 8, kSlotConvert = 9, kSlotExpr = 10, kSlotIszero = 11;
// Indexed by the kSlot constants, which also choose the entry in slot[] and the bit in made, so
// these numbers must agree everywhere. Entries 0 and 1 have no name; slot[1] holds the domain
// itself.
const char* const kSlotNames[12] = {nullptr,   nullptr,   "_plus", "_mult",   "_power", "_negate",
                                    "_divide", "intmult", "norm",  "convert", "expr",   "iszero"};

// The value of a domain slot; null when the domain has none.
MMMTheader* dom_lookup(MMMTheader* domain, const char* name) {
    MNST_ref key(MTR_new_cat_string(name));
    MNST_ref v(MEE_domain_in(domain, key.get()));
    // A slot that holds FAIL is treated like a missing one, so callers have a single case to test.
    if (!v || MTR_category(v.get()) == DOM_FAIL) return nullptr;
    return v.release();
}

// A domain slot is user code: a polynomial built-in it calls must not take
// over the name that later errors of this operation carry.
MMMTheader* call_fn(MMMTheader* fn, MMMTheader* a, MMMTheader* b) {
    // A null b builds a call with one argument, as needed for slots such as convert, expr and
    // iszero.
    MNST_ref call(b ? MTR_new_cat_expr(fn, 2, a, b) : MTR_new_cat_expr(fn, 1, a));
    const char* name = MPOV_fname;
    MMMTheader* r = MEV_eval(call.get(), MEV_CTX_ARG, MEV_FLAG_AS_IS);
    MPOV_fname = name;
    return r;
}

MMMTheader* dom_call(MPOT_poly_type* t, int index, MMMTheader* a, MMMTheader* b) {
    // These slots have no fallback, so a domain that lacks the one asked for ends in the
    // missing-slot error.
    return call_fn(t->dom_slot(index, true), a, b);
}

// Child 0 of a domain element is its domain; the count is checked before that child is read.
bool is_element_of(MMMTheader* x, MMMTheader* domain) {
    return MTR_category(x) == CAT_DOM_ELEMENT && MMMcounter(x) > 0 &&
           MCM_equal_intern(*MMMgetPtrAdr(x, 0), domain);
}

// An element of the domain passes through without running its convert slot. For other input a
// missing convert slot is an error, while a convert that answers FAIL yields null, so the caller
// can still reject the value itself.
MMMTheader* dom_expr2coeff(MMMTheader* x, MPOT_poly_type* t) {
    if (is_element_of(x, t->domain())) return MMMcopy(x);
    MMMTheader* fn = t->dom_slot(kSlotConvert, false);
    if (!fn) MEV_set_error(kErrPolyExpected, MPOV_fname);
    MNST_ref r(call_fn(fn, x, nullptr));
    if (!r || MTR_category(r.get()) == DOM_FAIL) return nullptr;
    return r.release();
}
MMMTheader* dom_coeff2expr(MMMTheader* c, MPOT_poly_type* t) {
    // Without an expr slot the element itself serves as the expression. A slot that exists but
    // fails is an error, since a coefficient already in the ring must have a way out.
    MMMTheader* fn = t->dom_slot(kSlotExpr, false);
    if (!fn) return MMMcopy(c);
    MNST_ref r(call_fn(fn, c, nullptr));
    if (!r || MTR_category(r.get()) == DOM_FAIL) MEV_set_error(kErrPolyExpected, MPOV_fname);
    return r.release();
}
MMMTheader* dom_plus(MMMTheader* a, MMMTheader* b, MPOT_poly_type* t) {
    return dom_call(t, kSlotPlus, a, b);
}
MMMTheader* dom_mult(MMMTheader* a, MMMTheader* b, MPOT_poly_type* t) {
    return dom_call(t, kSlotMult, a, b);
}
MMMTheader* dom_divide(MMMTheader* a, MMMTheader* b, MPOT_poly_type* t) {
    return dom_call(t, kSlotDivide, a, b);
}
MMMTheader* dom_power(MMMTheader* a, long k, MPOT_poly_type* t) {
    if (k > INT32_MAX) MEV_set_error(kErrExpoOverflow, MPOV_fname);
    MNST_ref e(MCA_new_int(static_cast<int32_t>(k)));
    return dom_call(t, kSlotPower, a, e.get());
}
MMMTheader* dom_negate(MMMTheader* a, MPOT_poly_type* t) {
    return dom_call(t, kSlotNegate, a, nullptr);
}
int32_t dom_iszero(MMMTheader* c, MPOT_poly_type* t) {
    MMMTheader* fn = t->dom_slot(kSlotIszero, false);
    // Without an iszero slot the coefficient is compared with the domain's zero, which recognises
    // zero just in the form that the domain stores.
    if (!fn) return MCM_equal_intern(c, t->zero) ? MPO_ZERO : MPO_NOT_ZERO;
    MNST_ref r(call_fn(fn, c, nullptr));
    if (MTR_category(r.get()) == DOM_BOOL) {
        const int32_t b = MTR_get_int(*MMMgetPtrAdr(r.get(), 0));
        if (b == MTR_BOOL_TRUE) return MPO_ZERO;
        if (b == MTR_BOOL_FALSE) return MPO_NOT_ZERO;
    }
    // MEV_set_error does not return, hence no value follows. A boolean that is neither true nor
    // false lands here too, because the arithmetic needs a definite answer.
    MEV_set_error(kErrNotBool, MPOV_fname);
}

}  // namespace

// Both constants are looked up before clear(), so a domain without zero or one raises its error
// while the type still has its former contents.
void MPOT_poly_type::init_dom(int32_t n, MMMTheader* d) {
    MNST_ref z(dom_lookup(d, "zero"));
    if (!z) MEV_set_error(kErrRingSlotMissing, MPOV_fname, "zero");
    MNST_ref o(dom_lookup(d, "one"));
    if (!o) MEV_set_error(kErrRingSlotMissing, MPOV_fname, "one");
    // The reference for slot[1] is taken before clear(), which might otherwise drop the last one
    // if this type already held d.
    MMMcopy(d);
    clear();
    kind = MPO_KIND_DOM;
    ops = &MPOV_ring_ops[2];
    nindets = n;
    zero = z.release();
    one = o.release();
    slot[1] = d;
}

// Each slot is looked up and evaluated once, on first use. The bit in made records that the search
// took place, so a missing slot, cached as null, is not searched again. The returned value still
// belongs to the type, and callers must not free it.
MMMTheader* MPOT_poly_type::dom_slot(int index, bool required) {
    if (!(made & (1u << index))) {
        MMMTheader* v = dom_lookup(slot[1], kSlotNames[index]);
        if (v) {
            MNST_ref hv(v);
            v = MEV_eval(v, MEV_CTX_ARG, 0);
        }
        slot[index] = v;
        made |= 1u << index;
    }
    if (!slot[index] && required) MEV_set_error(kErrRingSlotMissing, MPOV_fname, kSlotNames[index]);
    return slot[index];
}

// True for IntMod, false for Expr. A domain is asked through its hasProp slot about the axiom
// Ax::indetElements: a true answer gives false here, other answers give true, and a domain without
// hasProp gets the cautious false.
bool MPOT_poly_type::no_indet_elements() const {
    if (kind == MPO_KIND_IMOD) return true;
    if (kind != MPO_KIND_DOM) return false;
    MNST_ref fn(dom_lookup(slot[1], "hasProp"));
    if (!fn) return false;
    MNST_ref ax(MTR_new_cat_ident("Ax"));
    MNST_ref name(MTR_new_cat_string("indetElements"));
    MNST_ref prop(MTR_new_cat_expr(ID_slot, 2, ax.get(), name.get()));
    MNST_ref call(MTR_new_cat_expr(fn.get(), 1, prop.get()));
    MNST_ref r(MEV_eval(call.get(), MEV_CTX_ARG, 0));
    return !(MTR_category(r.get()) == DOM_BOOL &&
             MTR_get_int(*MMMgetPtrAdr(r.get(), 0)) == MTR_BOOL_TRUE);
}

// slot[1] holds the modulus or the domain, depending on the kind, so one comparison serves both.
// Expr has no parameter, and equal kinds are enough.
bool MPO_same_ring(const MPOT_poly_type& a, const MPOT_poly_type& b) {
    if (a.kind != b.kind) return false;
    if (a.kind == MPO_KIND_IMOD || a.kind == MPO_KIND_DOM)
        return MCM_equal_intern(a.slot[1], b.slot[1]);
    return true;
}

MMMTheader* MPO_dom_intmult(MMMTheader* a, long k, MPOT_poly_type* type) {
    // Both bounds are tested because the multiplier, unlike a plain exponent, may be a large
    // negative number.
    if (k > INT32_MAX || k < INT32_MIN) MEV_set_error(kErrExpoOverflow, MPOV_fname);
    MNST_ref e(MCA_new_int(static_cast<int32_t>(k)));
    return call_fn(type->dom_slot(kSlotIntmult, true), a, e.get());
}

MMMTheader* MPO_dom_norm(MMMTheader* a, MPOT_poly_type* type) {
    return call_fn(type->dom_slot(kSlotNorm, true), a, nullptr);
}

// Rows stand in the order Expr, IntMod, domain; init_dom picks row 2 by number. Entries within a
// row are positional and must follow the field order of MPOT_ring_ops.
const MPOT_ring_ops MPOV_ring_ops[3] = {
    {expr_expr2coeff, expr_coeff2expr, expr_plus, expr_mult, expr_divide, expr_power, expr_negate,
     expr_iszero},
    {imod_expr2coeff, imod_coeff2expr, imod_plus, imod_mult, imod_divide, imod_power, imod_negate,
     imod_iszero},
    {dom_expr2coeff, dom_coeff2expr, dom_plus, dom_mult, dom_divide, dom_power, dom_negate,
     dom_iszero},
};

// Recognises a domain, the identifier Expr, or a call IntMod(m). False means that r is no ring,
// and type is then left untouched; the caller chooses the error.
bool MPO_parse_type(MMMTheader* r, int32_t n, MPOT_poly_type* type) {
    if (MTR_category(r) == DOM_DOMAIN) {
        type->init_dom(n, r);
        return true;
    }
    if (ident_named(r, "Expr")) {
        type->init_expr(n);
        return true;
    }
    if (MTR_category(r) == DOM_EXPR && MMMcounter(r) == 2 &&
        ident_named(*MMMgetPtrAdr(r, 0), "IntMod")) {
        MMMTheader* m = *MMMgetPtrAdr(r, 1);
        // The modulus must be at least 2. The lower bound is tested just for small integers, since
        // a nonnegative big integer is far above it.
        if (!is_integer(m) || MCA_is_neg(m)) return false;
        if (MTR_category(m) == DOM_INT && MCA_int_value(m) <= 1) return false;
        type->init_imod(n, m);
        return true;
    }
    return false;
}

void MPO_get_poly_type(MMMTheader* cell, MPOT_poly_type* type) {
    if (MTR_category(cell) != DOM_POLY || MMMcounter(cell) != 3)
        MEV_set_error(kErrPolyExpected, MPOV_fname);
    // Child 1 is the list of indeterminates and child 2 the ring, so the list's length is the
    // number of exponents per term.
    const int32_t n = static_cast<int32_t>(MMMcounter(*MMMgetPtrAdr(cell, 1)));
    if (!MPO_parse_type(*MMMgetPtrAdr(cell, 2), n, type))
        MEV_set_error(kErrPolyExpected, MPOV_fname);
}

bool MPO_equal_poly_types(MMMTheader* p, MMMTheader* q) {
    return MCM_equal_intern(*MMMgetPtrAdr(p, 1), *MMMgetPtrAdr(q, 1)) &&
           MCM_equal_intern(*MMMgetPtrAdr(p, 2), *MMMgetPtrAdr(q, 2));
}

// Sorts by ring kind first (IntMod, then Expr, then domains), next by modulus or domain, then by
// the number of indeterminates, and last by their names. IntMod(5) in x and y thus comes before
// IntMod(7) in x.
int MPO_cmp_poly_types(MMMTheader* p, MMMTheader* q) {
    if (MPO_equal_poly_types(p, q)) return 0;
    MPOT_poly_type a, b;
    MPO_get_poly_type(p, &a);
    MPO_get_poly_type(q, &b);
    auto rank = [](int32_t kind) {
        return kind == MPO_KIND_IMOD ? 0 : kind == MPO_KIND_EXPR ? 1 : 2;
    };
    if (rank(a.kind) != rank(b.kind)) return rank(a.kind) < rank(b.kind) ? -1 : 1;
    if (a.kind == MPO_KIND_DOM && !MCM_equal_intern(a.domain(), b.domain()))
        return MCM_compare_intern(a.domain(), b.domain());
    if (a.kind == MPO_KIND_IMOD && !MCM_equal_intern(a.modulus(), b.modulus()))
        return MCA_isless(a.modulus(), b.modulus()) ? -1 : 1;
    if (a.nindets != b.nindets) return a.nindets < b.nindets ? -1 : 1;
    MMMTheader* la = *MMMgetPtrAdr(p, 1);
    MMMTheader* lb = *MMMgetPtrAdr(q, 1);
    // Both lists have the same length here, as unequal counts have returned above, so one bound
    // serves for both.
    for (size_t i = 0; i < MMMcounter(la); ++i) {
        const int c = MCM_compare_intern(*MMMgetPtrAdr(la, i), *MMMgetPtrAdr(lb, i));
        if (c != 0) return c;
    }
    return 0;
}

// c has an inverse exactly when its gcd with the modulus is a unit: over IntMod(6), 5 qualifies
// and 4, with gcd 2, does not. The cofactors u and v are not used.
bool MPO_imod_is_invertible(MMMTheader* c, MPOT_poly_type* type) {
    MCAT_gen u = nullptr, v = nullptr;
    MCAT_gen g = MCAP::bezout(MCA_cat_to_pari(c), MCA_cat_to_pari(type->modulus()), &u, &v);
    MNST_ref gc(MCA_init_cat_pari(g, 1));
    return MTR_category(gc.get()) == DOM_INT &&
           (MCA_int_value(gc.get()) == 1 || MCA_int_value(gc.get()) == -1);
}

MMMTheader* MPO_expr_divide_exact(MMMTheader* a, MMMTheader* b, MPOT_poly_type*) {
    // Restricted to integers and rationals, whose quotient is again an exact number; floats and
    // symbolic operands raise the error.
    const int16_t ca = MTR_category(a), cb = MTR_category(b);
    if ((ca != DOM_INT && ca != CAT_BIG_INT && ca != DOM_RAT) ||
        (cb != DOM_INT && cb != CAT_BIG_INT && cb != DOM_RAT))
        MEV_set_error(kErrIllegalArg, MPOV_fname);
    return MCA_calc_gen(a, b, nullptr, MCA_OP_DIV);
}
