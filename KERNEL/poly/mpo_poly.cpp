// Polynomial cells, term cells, type records, zero tests and term orders.
#include "poly/mpo_poly.h"
#include "poly/mpo_rpoly.h"

#include <cstring>

#include "arith/mca_number.h"
#include "arith/mca_ops.h"
#include "base/mbs_idents.h"
#include "store/mtr_code.h"
#include "lang/mee_domain.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mgs_normal.h"
#include "store/mcm_compare.h"
#include "store/mmm_gc.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

// Builds, shortens and tests polynomial bodies and picks terms under a term order. A body is a
// term cell, with exponent rows in its memory part and coefficients plus one trailing pointer in
// its pointer part, or a plain constant. The type record supplies the ring operations, the zero
// and one and the number of indeterminates, so it must be initialised before a body is built or
// read with it. New cells are filled first and signed afterwards. The name held here is what error
// reports cite, so code that evaluates user functions has to preserve it.
const char* MPOV_fname = "<<unknown>>";

namespace {

MMMTheader* MPOV_id_Expr = nullptr;
MMMTheader* MPOV_id_IntMod = nullptr;
MMMTheader* MPOV_dummy_list = nullptr;
bool constants_made = false;

// The constants are made on first use and shared from then on; the accessors below hand out
// borrowed pointers, which callers copy if they keep them.
void make_constants() {
    if (constants_made) return;
    MPOV_id_IntMod = MTR_new_cat_ident("IntMod");
    MMMinsert_global(&MPOV_id_IntMod);
    MPOV_id_Expr = MTR_new_cat_ident("Expr");
    MMMinsert_global(&MPOV_id_Expr);
    MMMTheader* hash = MTR_new_cat_ident("#");
    // This one list is recognised by its address: pindets compares pointers to detect a value
    // without indeterminates.
    MPOV_dummy_list = MTR_new_cat_stat_list(1);
    *MMMgetPtrAdr(MPOV_dummy_list, 0) = hash;
    MSG_sig(MPOV_dummy_list);
    MMMinsert_global(&MPOV_dummy_list);
    constants_made = true;
}

}  // namespace

void MPO_init() { MPOV_fname = "<<unknown>>"; }

void MPO_exit() {
    if (!constants_made) return;
    for (MMMTheader** c : {&MPOV_id_IntMod, &MPOV_id_Expr, &MPOV_dummy_list}) {
        MMMfree(*c);
        *c = nullptr;
    }
    // With the flag cleared, the next accessor call makes the constants again instead of returning
    // null.
    constants_made = false;
}

void MPO_reset() { MPOV_fname = "<<unknown>>"; }

MMMTheader* MPO_id_Expr() {
    make_constants();
    return MPOV_id_Expr;
}
MMMTheader* MPO_id_IntMod() {
    make_constants();
    return MPOV_id_IntMod;
}
MMMTheader* MPO_dummy_list() {
    make_constants();
    return MPOV_dummy_list;
}

// ---------------------------------------------------------------------------
// Type record
// ---------------------------------------------------------------------------
MPOT_poly_type::~MPOT_poly_type() { clear(); }

// The kind tells whether the record owns anything, so clearing twice is harmless. The inner type
// is borrowed: its pointer is dropped but not released.
void MPOT_poly_type::clear() {
    if (kind == MPO_KIND_NONE) return;
    MMMfree(zero);
    MMMfree(one);
    for (MMMTheader*& s : slot) {
        MMMfree(s);
        s = nullptr;
    }
    zero = one = nullptr;
    inner = nullptr;
    made = 0;
    kind = MPO_KIND_NONE;
}

// Clearing first lets a record be initialised again without losing the references it held.
void MPOT_poly_type::init_expr(int32_t n) {
    clear();
    kind = MPO_KIND_EXPR;
    ops = &MPOV_ring_ops[0];
    nindets = n;
    zero = MCA_new_int(0);
    one = MCA_new_int(1);
}

void MPOT_poly_type::init_imod(int32_t n, MMMTheader* m) {
    MMMcopy(m);  // before the clearing, which may release the old modulus
    // The modular ring shares the integer zero and one made here; kind and operations are then
    // replaced.
    init_expr(n);
    kind = MPO_KIND_IMOD;
    ops = &MPOV_ring_ops[1];
    // The slot takes over the reference obtained above, and clear() gives it back.
    slot[1] = m;
}

// Only the coefficient ring is taken from the other record; the number of indeterminates stays
// this record's own. Kinds other than the three tested leave the record as it was.
void MPOT_poly_type::init_same(const MPOT_poly_type& other) {
    const int32_t n = nindets;
    if (other.kind == MPO_KIND_EXPR) init_expr(n);
    else if (other.kind == MPO_KIND_IMOD) init_imod(n, other.slot[1]);
    else if (other.kind == MPO_KIND_DOM) init_dom(n, other.slot[1]);
}

bool MPOT_poly_type::is_same_type(const MPOT_poly_type& other) const {
    // An unset record matches any other, but only on this side of the comparison.
    if (kind == MPO_KIND_NONE) return true;
    if (kind != other.kind || nindets != other.nindets) return false;
    if (kind == MPO_KIND_RPOLY) {
        MMMTheader* a = slot[1];
        MMMTheader* b = other.slot[1];
        // Both orderings must be absent or both present and equal before the inner types are
        // compared in turn.
        if ((a == nullptr) != (b == nullptr) || (a && !MCM_equal_intern(a, b))) return false;
        return inner->is_same_type(*other.inner);
    }
    // The modulus or the domain is part of the type; for plain expressions, kind and number of
    // indeterminates suffice.
    if (kind == MPO_KIND_IMOD || kind == MPO_KIND_DOM)
        return MCM_equal_intern(slot[1], other.slot[1]);
    return true;
}

// ---------------------------------------------------------------------------
// Cells
// ---------------------------------------------------------------------------
MMMTheader* MPO_new_term_cell(size_t k, int32_t n) {
    // Each exponent takes 4 bytes, and the extra pointer after the coefficients is the trailing
    // entry. Three terms in two indeterminates need 24 bytes and 4 pointers.
    MMMTheader* c = MMMpalloc(MMM_DIST_POLY, 4 * k * static_cast<size_t>(n), k + 1);
    // Callers rely on the zeroed exponents: a constant term sets none, and a linear term sets just
    // one.
    if (k > 0) std::memset(MMMgetMemAdr(c), 0, 4 * k * static_cast<size_t>(n));
    return c;
}

bool MPO_is_term_cell(MMMTheader* x) { return x && MMMtype(x) == MMM_DIST_POLY; }

int64_t MPO_total_degree(MMMTheader* b, size_t i, int32_t n) {
    // The sum is kept in 64 bits because a few large 32-bit exponents could exceed 32 bits.
    int64_t d = 0;
    const int32_t* e = MPO_expos(b, i, n);
    for (int32_t j = 0; j < n; ++j) d += e[j];
    return d;
}

MMMTheader* MPO_expo_list(MMMTheader* b, size_t i, int32_t n) {
    MMMTheader* l = MTR_new_cat_stat_list(static_cast<size_t>(n));
    const int32_t* e = MPO_expos(b, i, n);
    for (int32_t j = 0; j < n; ++j) *MMMgetPtrAdr(l, static_cast<size_t>(j)) = MCA_new_int(e[j]);
    MSG_sig(l);
    return l;
}

bool MPO_ident_named(MMMTheader* x, const char* name) {
    return MTR_category(x) == DOM_IDENT && std::strcmp(MTR_get_string(MTR_son(x, 0)), name) == 0;
}

// A recursive type is described by its innermost coefficient ring, reached by descending through
// the inner types. The caller owns the result.
MMMTheader* MPO_new_poly_type_expr(MPOT_poly_type* type) {
    if (type->kind == MPO_KIND_RPOLY) return MPO_new_poly_type_expr(type->inner);
    if (type->kind == MPO_KIND_IMOD) return MTR_new_cat_expr(MPO_id_IntMod(), 1, type->slot[1]);
    if (type->kind == MPO_KIND_DOM) return MMMcopy(type->slot[1]);
    return MMMcopy(MPO_id_Expr());
}

MMMTheader* MPO_new_poly_from_data(MMMTheader* body, MMMTheader* list, MPOT_poly_type* type) {
    // Callers may pass on the null of a failed computation and get FAIL.
    if (!body) return MMMcopy(ZELV_CAT_FAILED);
    const bool rec = type->kind == MPO_KIND_RPOLY;
    if (rec && MTR_category(body) == DOM_FAIL) return MMMcopy(ZELV_CAT_FAILED);
    // The second son is the indeterminate list of a distributed polynomial but the ordering, or
    // NIL, of a recursive one.
    MMMTheader* p = MTR_new_cat_cell(rec ? DOM_RPOLY : DOM_POLY, 3);
    *MMMgetPtrAdr(p, 0) = MMMcopy(body);
    *MMMgetPtrAdr(p, 1) =
        rec ? MMMcopy(type->ordering() ? type->ordering() : ZELV_CAT_NIL) : MMMcopy(list);
    *MMMgetPtrAdr(p, 2) = MPO_new_poly_type_expr(type);
    MSG_sig(p);
    return p;
}

// A zero constant does not become a term, which lets MPO_is_zero_data treat each term cell as
// nonzero. Floating-point and interval zeros keep their own value; other zeros become the ring's
// zero.
MMMTheader* MPO_new_const_poly_data(MMMTheader* c, MMMTheader* trailing, MPOT_poly_type* type) {
    const int32_t z = type->ops->iszero(c, type);
    if (z == MPO_ZERO_FLOAT || z == MPO_ZERO_INTERVAL) return MMMcopy(c);
    if (z != MPO_NOT_ZERO) return MMMcopy(type->zero);
    MMMTheader* t = MPO_new_term_cell(1, type->nindets);
    MPO_coeff(t, 0) = MMMcopy(c);
    *MMMgetPtrAdr(t, 1) = MMMcopy(trailing);
    MSG_sig(t);
    return t;
}

MMMTheader* MPO_new_lin_poly_data(int32_t i, MPOT_poly_type* type) {
    MMMTheader* t = MPO_new_term_cell(1, type->nindets);
    // The index counts from 0: with three indeterminates, i = 1 gives the exponents 0, 1, 0.
    MPO_expos(t, 0, type->nindets)[i] = 1;
    MPO_coeff(t, 0) = MMMcopy(type->one);
    MSG_sig(t);
    return t;
}

// The body is left unchanged and a new one is returned. For a term cell of several terms, i must
// be a valid term index, because the new cell has room for just one term fewer.
MMMTheader* MPO_remove_coeff(MMMTheader* body, size_t i, MPOT_poly_type* type) {
    if (!MPO_is_term_cell(body)) {
        const int32_t z = MPO_is_zero_data(body, type);
        return MMMcopy(z == MPO_ZERO_FLOAT || z == MPO_ZERO_INTERVAL ? body : type->zero);
    }
    const size_t k = MPO_nterms(body);
    // Removing the only term leaves the ring's zero, since a zero is not stored as an empty term
    // cell.
    if (k <= 1) return MMMcopy(type->zero);
    const int32_t n = type->nindets;
    MMMTheader* t = MPO_new_term_cell(k - 1, n);
    size_t j = 0;
    for (size_t s = 0; s < k; ++s) {
        if (s == i) continue;
        std::memcpy(MPO_expos(t, j, n), MPO_expos(body, s, n), 4 * static_cast<size_t>(n));
        MPO_coeff(t, j) = MMMcopy(MPO_coeff(body, s));
        ++j;
    }
    *MMMgetPtrAdr(t, k - 1) = MMMcopy(*MMMgetPtrAdr(body, k));
    MSG_sig(t);
    return t;
}

// Keeps the first count terms of a cell the caller owns and replaces the pointer in place. The
// caller must have moved the surviving terms to the front already.
void MPO_shorten_data(MMMTheader** cell, MPOT_poly_type* type, size_t count, int32_t flags) {
    MMMTheader* c = *cell;
    const size_t k = MPO_nterms(c);
    if (count != k) {
        MMMTheader* trailing = *MMMgetPtrAdr(c, k);
        // The entries are nulled without being freed, so coefficients beyond count must have been
        // released or moved by the caller. The trailing entry is among them, which is why it was
        // saved above.
        for (size_t i = count; i <= k; ++i) *MMMgetPtrAdr(c, i) = nullptr;
        if (count > 0) {
            // Exponents are stored row by row, so cutting the tail keeps the first rows intact.
            // Going from 5 to 3 terms in two indeterminates shrinks 40 bytes to 24 and 6 pointers
            // to 4.
            MMMrealloc(cell, 4 * count * static_cast<size_t>(type->nindets), count + 1);
            *MMMgetPtrAdr(*cell, count) = trailing;
        } else {
            // The cell no longer refers to the trailing entry, so it has to be released
            // separately.
            MMMfree(trailing);
            MMMfree(c);
            *cell = MMMcopy(type->zero);
        }
    }
    // The signature covers the final contents, so it is made after shortening, and also when no
    // term was dropped. The ring's zero is a shared value and is left alone.
    if (MPO_is_term_cell(*cell)) MSG_sig(*cell);
    // When both flags are set, the conversion to floating point wins. The converted body replaces
    // the old one, which is released.
    if (flags & MPO_ZERO_FLOAT) {
        MMMTheader* r = MPO_convert_float(*cell, type);
        MMMfree(*cell);
        *cell = r;
    } else if (flags & MPO_ZERO_INTERVAL) {
        MMMTheader* r = MPO_convert_interval(*cell, type);
        MMMfree(*cell);
        *cell = r;
    }
}

// For a nonempty list, i must be a valid index, as the copy has one place fewer; an empty list
// gives an empty list.
MMMTheader* MPO_remove_list_elem(MMMTheader* list, size_t i) {
    const size_t n = MMMcounter(list);
    MMMTheader* l = MTR_new_cat_stat_list(n > 0 ? n - 1 : 0);
    size_t j = 0;
    for (size_t s = 0; s < n; ++s)
        if (s != i) *MMMgetPtrAdr(l, j++) = MMMcopy(*MMMgetPtrAdr(list, s));
    MSG_sig(l);
    return l;
}

int32_t MPO_is_zero_data(MMMTheader* body, MPOT_poly_type* type) {
    // Zero constants are kept out of term cells, so no coefficient needs testing.
    if (MPO_is_term_cell(body)) return MPO_NOT_ZERO;
    // A recursive constant may be nonzero without being a term cell, so the inner ring has to
    // decide.
    if (type->kind == MPO_KIND_RPOLY) return type->inner->ops->iszero(body, type->inner);
    if (type->kind == MPO_KIND_EXPR) {
        // The category alone tells the sort of zero: a nonzero constant would be a one-term cell,
        // so the value is not looked at.
        if (MTR_category(body) == DOM_FLOAT) return MPO_ZERO_FLOAT;
        if (MTR_category(body) == DOM_INTERVAL) return MPO_ZERO_INTERVAL;
    }
    return MPO_ZERO;
}

bool MPO_iszero(MMMTheader* x) {
    switch (MTR_category(x)) {
    case DOM_FLOAT:
    case DOM_COMPLEX:
        return !MCA_isnonzero(x);
    case DOM_INT:
        return MCA_int_value(x) == 0;
    case DOM_INTERVAL:
        return ZELV_lang_services.iv_is_zero(x);
    case DOM_POLY: {
        MPOT_poly_type t;
        MPO_get_poly_type(x, &t);
        return MPO_is_zero_data(*MMMgetPtrAdr(x, 0), &t) != MPO_NOT_ZERO;
    }
    case DOM_RPOLY: {
        MPOT_poly_type t, inner;
        MPO_get_rpoly_type(x, &t, &inner);
        return MPO_is_zero_data(*MMMgetPtrAdr(x, 0), &t) != MPO_NOT_ZERO;
    }
    // A domain element is judged by its domain's own "iszero" method, called with the whole
    // element. An element without a domain entry, or a domain without the method, counts as not
    // zero.
    case CAT_DOM_ELEMENT: {
        if (MMMcounter(x) == 0) return false;
        MNST_ref key(MTR_new_cat_string("iszero"));
        MNST_ref fn(MEE_domain_in(*MMMgetPtrAdr(x, 0), key.get()));
        if (!fn || MTR_category(fn.get()) == DOM_FAIL) return false;
        MNST_ref call(MTR_new_cat_expr(fn.get(), 1, x));
        MNST_ref r(MEV_eval(call.get(), MEV_CTX_ARG, MEV_FLAG_AS_IS));
        if (MTR_category(r.get()) != DOM_BOOL)
            MEV_set_error(kErrIllegalType, MTR_builtin_name(MTR_CODE_MPO_eval_iszero));
        // Only TRUE counts as zero; any other boolean value gives false.
        return MTR_get_int(*MMMgetPtrAdr(r.get(), 0)) == MTR_BOOL_TRUE;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Sorting and term orders
// ---------------------------------------------------------------------------
void MPO_sort_expos(_MPOT_expos* a, long first, long last) {
    auto swap = [&](long i, long j) {
        const _MPOT_expos t = a[i];
        a[i] = a[j];
        a[j] = t;
    };
    while (last > first) {
        // Three entries or fewer are sorted by exchanging neighbours from the back: 1, 3, 2
        // becomes 3, 1, 2 and then 3, 2, 1.
        if (last - first < 3) {
            for (long i = first; i < last; ++i)
                for (long j = last; j > i; --j)
                    if (a[j].expo > a[j - 1].expo) swap(j, j - 1);
            return;
        }
        // After these exchanges the first, middle and last entries are in descending order, so the
        // middle one is their median and the outer two stop the first scans within the range.
        const long mid = (first + last) / 2;
        if (a[mid].expo > a[first].expo) swap(mid, first);
        if (a[last].expo > a[first].expo) swap(last, first);
        if (a[last].expo > a[mid].expo) swap(last, mid);
        // The value is copied because the entry at mid may move during the partition.
        const int32_t pivot = a[mid].expo;
        long i = first, j = last;
        while (i <= j) {
            while (a[i].expo > pivot) ++i;
            while (a[j].expo < pivot) --j;
            // Entries equal to the pivot stop both scans and are exchanged too, so the indices
            // advance on every exchange and the loop ends.
            if (i <= j) {
                swap(i, j);
                ++i;
                --j;
            }
        }
        // The left part is sorted by recursion and the right part by the next round of the loop.
        // Entries between j and i equal the pivot and are already in place.
        if (first < j) MPO_sort_expos(a, first, j);
        first = i;
    }
}

// Returns 1 to 3 for the built-in orders, 4 for a user order and 0 for a value that is no order.
// With 4, f holds a reference the caller must release; otherwise it is null.
int32_t MPO_parse_order(MMMTheader* value, MMMTheader** f) {
    *f = nullptr;
    switch (MTR_category(value)) {
    case DOM_IDENT: {
        const char* name = MTR_get_string(*MMMgetPtrAdr(value, 0));
        if (std::strcmp(name, "LexOrder") == 0) return 1;
        if (std::strcmp(name, "DegreeOrder") == 0) return 2;
        if (std::strcmp(name, "DegInvLexOrder") == 0) return 3;
        *f = MMMcopy(value);
        return 4;
    }
    case DOM_EXPR:
    case DOM_FUNC_ENV:
    case DOM_VAR:
    case DOM_EXEC:
    case DOM_PROC:
    case CAT_DOM_ELEMENT:
        *f = MMMcopy(value);
        return 4;
    default:
        return 0;
    }
}

// Returns the index of the leading or trailing term. The terms must be stored in descending
// lexicographic order, which the shortcuts and the handling of ties depend on.
size_t MPO_find_lterm(MMMTheader* b, MPOT_poly_type* type, int32_t order, MMMTheader* f,
                      bool leading) {
    const size_t k = MPO_nterms(b);
    const int32_t n = type->nindets;
    if (k <= 1) return 0;
    // The stored order answers directly here: the largest term comes first and the smallest last.
    if (n == 1 || order == 1) return leading ? 0 : k - 1;
    size_t best = 0;
    for (size_t c = 1; c < k; ++c) {
        bool take = false;
        if (order == 2 || order == 3) {
            const int64_t db = MPO_total_degree(b, best, n), dc = MPO_total_degree(b, c, n);
            if (order == 2) {
                // Terms of equal degree fall back on the stored order: the leading term stays at
                // the earlier one and the trailing term moves to the later one. Among x^2, x*y and
                // y^2 that gives indices 0 and 2.
                take = leading ? dc > db : dc <= db;
            } else if (dc != db) {
                take = leading ? dc > db : dc < db;
            } else {
                const int32_t* eb = MPO_expos(b, best, n);
                const int32_t* ec = MPO_expos(b, c, n);
                // At equal degree the last indeterminate with differing exponents decides, and the
                // smaller exponent there makes the larger term. For exponents 1, 0, 1 against 0,
                // 2, 0 the second term leads.
                for (int32_t j = n - 1; j >= 0; --j) {
                    if (eb[j] == ec[j]) continue;
                    take = leading ? ec[j] < eb[j] : ec[j] > eb[j];
                    break;
                }
            }
        } else {
            // The user order receives the exponent lists of the best term so far and of the
            // candidate; a negative answer ranks the best term lower. Ties keep the earlier term
            // as leading and take the later one as trailing.
            MNST_ref call(
                MTR_build_cat_expr(f, 2, MPO_expo_list(b, best, n), MPO_expo_list(b, c, n)));
            // The user function may call built-ins that set this name, so it is restored before an
            // error can cite it.
            const char* name = MPOV_fname;
            MNST_ref r(MEV_eval(call.get(), MEV_CTX_ARG, MEV_FLAG_AS_IS));
            MPOV_fname = name;
            if (MTR_category(r.get()) != DOM_INT) MEV_set_error(kErrIllegalArg, MPOV_fname);
            const int32_t v = MCA_int_value(r.get());
            take = leading ? v < 0 : v >= 0;
        }
        if (take) best = c;
    }
    return best;
}
