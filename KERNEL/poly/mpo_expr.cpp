// Conversion between expressions and distributed polynomials, the list
// form, the operand view, and the built-ins poly and expr.
#include <algorithm>
#include <cstring>
#include <vector>

#include "arith/mca_number.h"
#include "base/mbs_idents.h"
#include "store/mtr_code.h"
#include "lang/msu_struct.h"
#include "lang/mee_domain.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_header.h"
#include "poly/mpo_poly.h"
#include "poly/mpo_rpoly.h"
#include "store/mam_assoc.h"
#include "store/mcm_compare.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"
#include "lang/mev_frame.h"

namespace {

// Deep expressions end in the recursion error, not in a stack overflow.
void check_stack() {
    // The stack is taken to grow downwards, so a frame address below the floor means the recursion
    // has gone too deep. A floor of 0 switches the test off. MPO_poly and print_form call this on
    // entry because they recurse once per nesting level of the expression.
    const uintptr_t floor = MEV_stack_floor();
    if (floor != 0 && reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < floor)
        MEV_set_error(kErrRecursive, "See ?MAXLEVEL");
}
bool is_integer(MMMTheader* x) {
    return MTR_category(x) == DOM_INT || MTR_category(x) == CAT_BIG_INT;
}

// The operator is compared by address, so op has to be the shared identifier cell, such as
// ID__plus. The counter is tested first because an empty call has no operand 0 to read.
bool is_call_of(MMMTheader* x, MMMTheader* op) {
    return MTR_category(x) == DOM_EXPR && MMMcounter(x) > 0 && MTR_son(x, 0) == op;
}

// Cells owned until the end of a scope.
struct owned_cells {
    std::vector<MMMTheader*> v;
    owned_cells() = default;
    // Copying is disabled because two copies would hold the same pointers and free each cell
    // twice.
    owned_cells(const owned_cells&) = delete;
    owned_cells& operator=(const owned_cells&) = delete;
    ~owned_cells() {
        for (MMMTheader* c : v) MMMfree(c);
    }
    // Takes over the caller's reference and hands the same pointer back as a borrowed one, so a
    // new cell can be stored and used in one expression.
    MMMTheader* add(MMMTheader* c) {
        v.push_back(c);
        return c;
    }
};

bool same_ring(const MPOT_poly_type& a, const MPOT_poly_type& b) { return MPO_same_ring(a, b); }

// Coefficients of a source ring as expressions, and expressions as
// coefficients of a target ring.
struct Coeff2Expr : MPOT_coeff_functor {
    // The base class keeps the ring being converted to, while the conversion itself needs the ring
    // the coefficient comes from, so that one is held here.
    MPOT_poly_type* source;
    Coeff2Expr(MPOT_poly_type* t, MPOT_poly_type* s) : MPOT_coeff_functor(t), source(s) {}
    MMMTheader* operator()(MMMTheader* c) override { return source->ops->coeff2expr(c, source); }
};
struct Expr2Coeff : MPOT_coeff_functor {
    explicit Expr2Coeff(MPOT_poly_type* t) : MPOT_coeff_functor(t) {}
    MMMTheader* operator()(MMMTheader* c) override {
        MMMTheader* r = target->ops->expr2coeff(c, target);
        // A term cell is a body with terms and not a plain coefficient, so it cannot stand in a
        // coefficient slot. It is freed and reported as a refusal by null.
        if (MPO_is_term_cell(r)) {
            MMMfree(r);
            return nullptr;
        }
        return r;
    }
};

// A body of one term or a constant, by the ring's expr2coeff; null when
// the ring refuses the value.
MMMTheader* const_body(MMMTheader* x, MPOT_poly_type* type) {
    MNST_ref c(type->ops->expr2coeff(x, type));
    if (!c) return nullptr;
    return MPO_new_const_poly_data(c.get(), nullptr, type);
}

// Sum or product of the operands of a call: converted operands are folded
// in, the others form one constant part.
MMMTheader* poly_fold(MMMTheader* x, MMMTheader* table, MPOT_poly_type* type, bool* ok,
                      MMMTheader* list, bool mult) {
    // A product starts from the constant one and is multiplied up operand by operand. For a sum
    // this zero is a placeholder that MPO_sum_bodies replaces below.
    MNST_ref acc(mult ? MPO_new_const_poly_data(type->one, nullptr, type) : MMMcopy(type->zero));
    // Operands without an indeterminate, borrowed from x. With indeterminate x, the product 3*a*x
    // puts 3 and a here, rebuilds them as 3*a, converts that to one constant body and multiplies
    // it onto the body of x.
    std::vector<MMMTheader*> rest;
    // The bodies of a sum, added at the end.
    owned_cells terms;
    bool any = false;
    for (size_t i = 1; i < MMMcounter(x); ++i) {
        // MPO_poly has three outcomes: a body, null with *ok still true for an operand without
        // indeterminates, and null with *ok false for one that cannot be converted. The flag must
        // therefore be tested before the null.
        MNST_ref b(MPO_poly(MTR_son(x, i), table, type, ok, list));
        if (!*ok) return nullptr;
        if (!b) {
            rest.push_back(MTR_son(x, i));
            continue;
        }
        any = true;
        if (mult) {
            acc.reset(MPO_dist_mult(acc.get(), b.get(), type));
            continue;
        }
        terms.add(b.release());
    }
    // No operand held an indeterminate, so null with *ok true passes the whole call up as a
    // constant. An enclosing sum or product can then put it into its own constant part, and the
    // ring sees the largest constant subexpression at once.
    if (!any) return nullptr;
    if (!mult) acc.reset(MPO_sum_bodies(terms.v.data(), terms.v.size(), type, MPO_dist_plus));
    if (rest.empty()) return acc.release();
    // A single leftover operand is used as it is, without wrapping it in a one-operand call.
    // Several are joined again under the operator of x, so the constant part of a sum is a sum and
    // that of a product is a product.
    MNST_ref part(rest.size() == 1
                      ? MMMcopy(rest[0])
                      : MTR_new_cat_expr_array(MTR_son(x, 0), rest.size(), rest.data()));
    MNST_ref cb(const_body(part.get(), type));
    if (!cb) {
        *ok = false;
        return nullptr;
    }
    return mult ? MPO_dist_mult(acc.get(), cb.get(), type)
                : MPO_dist_plus(acc.get(), cb.get(), type);
}

// Reads one list-form element [c, e].
MMMTheader* list_elem(MMMTheader* el, MPOT_poly_type* type) {
    // The checks here and below rely on MEV_set_error not returning, since the code after them
    // reads operands as if each check had held.
    if (MTR_category(el) != DOM_LIST || MMMcounter(el) != 2)
        MEV_set_error(kErrIllegalArg, MPOV_fname);
    const int32_t n = type->nindets;
    std::vector<int32_t> e(static_cast<size_t>(n), 0);
    MMMTheader* ev = MTR_son(el, 1);
    if (MTR_category(ev) == DOM_LIST) {
        if (MMMcounter(ev) != static_cast<size_t>(n)) MEV_set_error(kErrIllegalArg, MPOV_fname);
        for (int32_t j = 0; j < n; ++j) {
            MMMTheader* v = MTR_son(ev, static_cast<size_t>(j));
            // The big integer test comes before the DOM_INT test so that an exponent too large for
            // 32 bits is reported as an overflow and not as a wrong type.
            if (MTR_category(v) == CAT_BIG_INT) MEV_set_error(kErrExpoOverflow, MPOV_fname);
            if (MTR_category(v) != DOM_INT) MEV_set_error(kErrIntExpected, MPOV_fname);
            if (MCA_int_value(v) < 0) MEV_set_error(kErrIllegalArg, MPOV_fname);
            e[static_cast<size_t>(j)] = MCA_int_value(v);
        }
    } else if (MTR_category(ev) == DOM_INT && n == 1) {
        // With one indeterminate the exponent may be given bare, so [5, 3] means the same as [5,
        // [3]].
        if (MCA_int_value(ev) < 0) MEV_set_error(kErrIllegalArg, MPOV_fname);
        e[0] = MCA_int_value(ev);
    } else if (MTR_category(ev) == CAT_BIG_INT && n == 1) {
        if (MCA_is_neg(ev)) MEV_set_error(kErrIllegalArg, MPOV_fname);
        MEV_set_error(kErrExpoOverflow, MPOV_fname);
    } else {
        MEV_set_error(kErrIllegalArg, MPOV_fname);
    }
    MNST_ref c(type->ops->expr2coeff(MTR_son(el, 0), type));
    if (!c) return nullptr;
    // A float or interval zero is returned as a bare coefficient, which drops its exponents but
    // keeps what kind of zero it is. Other zeros become the ring's own zero, so no term with a
    // zero coefficient is built here.
    const int32_t z = type->ops->iszero(c.get(), type);
    if (z == MPO_ZERO_FLOAT || z == MPO_ZERO_INTERVAL) return c.release();
    if (z != MPO_NOT_ZERO) return MMMcopy(type->zero);
    // One term with n exponents of four bytes each. The cell takes over the coefficient from c,
    // and the signature is computed last because it has to cover the finished contents.
    MMMTheader* t = MPO_new_term_cell(1, n);
    std::memcpy(MPO_expos(t, 0, n), e.data(), 4 * static_cast<size_t>(n));
    MPO_coeff(t, 0) = c.release();
    MSG_sig(t);
    return t;
}

// Turns term i of body b into an expression. The factors are the coefficient, unless it is the
// integer 1, followed by the indeterminates with a nonzero exponent. For [x, y], coefficient 3
// with exponents (2, 1) gives 3*x^2*y, and coefficient 1 with (1, 0) gives plain x.
MMMTheader* build_term(MMMTheader* b, size_t i, MMMTheader* list, MPOT_poly_type* type,
                       bool convert, bool normal) {
    const int32_t n = type->nindets;
    MNST_ref c(convert ? type->ops->coeff2expr(MPO_coeff(b, i), type) : MMMcopy(MPO_coeff(b, i)));
    std::vector<MMMTheader*> f;
    // f holds borrowed pointers, so the power calls built in the loop are owned here until the
    // product has been made from them.
    owned_cells hold;
    const int32_t* e = MPO_expos(b, i, n);
    const bool c_one = MTR_category(c.get()) == DOM_INT && MCA_int_value(c.get()) == 1;
    bool constant = true;
    for (int32_t j = 0; j < n; ++j) constant = constant && e[j] == 0;
    // A constant term is its coefficient, even when that is 1. Returning here also ensures that f
    // is not empty further down: either the coefficient or at least one indeterminate is in it.
    if (constant) return c.release();
    if (!c_one) f.push_back(c.get());
    for (int32_t j = 0; j < n; ++j) {
        if (e[j] == 0) continue;
        MMMTheader* v = MTR_son(list, static_cast<size_t>(j));
        if (e[j] == 1) {
            f.push_back(v);
        } else {
            MNST_ref k(MCA_new_int(e[j]));
            f.push_back(hold.add(MTR_new_cat_expr(ID__power, 2, v, k.get())));
        }
    }
    // A lone factor is returned directly, so no product with a single operand is built.
    if (f.size() == 1) return MMMcopy(f[0]);
    MMMTheader* t = MTR_new_cat_expr_array(ID__mult, f.size(), f.data());
    return normal ? MPO_normal_call(t) : t;
}

}  // namespace

// ---------------------------------------------------------------------------
// Indeterminates
// ---------------------------------------------------------------------------
bool MPO_is_indet(MMMTheader* x) {
    MMMTheader* set = nullptr;
    return MSY_indets(x, &set, MSY_INDETS_DEFAULT, false, nullptr);
}

// Sums, products and integer powers are refused because MPO_poly takes them apart itself. Other
// calls may serve as indeterminates, for example sin(x), or x^(1/2) whose exponent is not an
// integer. The count of 3 is the operator plus base and exponent.
bool MPO_is_legal_indet(MMMTheader* x) {
    switch (MTR_category(x)) {
    case DOM_IDENT:
    case CAT_DOM_ELEMENT:
        return true;
    case DOM_EXPR:
        if (is_call_of(x, ID__plus) || is_call_of(x, ID__mult)) return false;
        if (is_call_of(x, ID__power) && MMMcounter(x) == 3 && is_integer(MTR_son(x, 2)))
            return false;
        return true;
    default:
        return false;
    }
}

MMMTheader* MPO_parse_indets(MMMTheader* list, int32_t* n) {
    const size_t k = MMMcounter(list);
    if (k == 0) MEV_set_error(kErrNoIndets, MPOV_fname);
    if (k > static_cast<size_t>(INT32_MAX / 2)) MEV_set_error(kErrIllegalArg, MPOV_fname);
    // Maps each indeterminate to its position counted from 0, which is the index of its exponent
    // in a term. [x, y] gives x to 0 and y to 1.
    MNST_ref table(MAM_create(k));
    for (size_t i = 0; i < k; ++i) {
        MMMTheader* v = MTR_son(list, i);
        if (!MPO_is_indet(v) || !MPO_is_legal_indet(v)) MEV_set_error(kErrIllegalIndet, MPOV_fname);
        MMMTheader* old = nullptr;
        // A repeated indeterminate would claim two exponent positions, so it is an error. The
        // value found is a reference of its own and is freed before the error is raised.
        if (MAM_in(table.get(), v, &old)) {
            MMMfree(old);
            MEV_set_error(kErrIllegalIndet, MPOV_fname);
        }
        MNST_ref pos(MTR_set_int(static_cast<int32_t>(i)));
        MAM_insert(table.addr(), v, pos.get());
    }
    *n = static_cast<int32_t>(k);
    return table.release();
}

// Turns a set of collected indeterminates into an ordered list and replaces *table by a table of
// positions in that list. A null result with *n = 0 means that there were none or that one of them
// is not legal; *table is then left as it was and still belongs to the caller.
MMMTheader* MPO_get_indets(MMMTheader** table, int32_t* n, bool dummy) {
    std::vector<MMMTheader*> keys;
    if (*table) {
        for (MAMT_iterator it(*table); !it.at_end(); it.next()) keys.push_back(it.key());
    }
    owned_cells hold;
    for (MMMTheader* k : keys) hold.add(MMMcopy(k));
    if (keys.empty()) {
        // With dummy set, an input without indeterminates still gets a list of length one, so that
        // a constant can be treated as a polynomial. The table is not changed in this case.
        if (dummy) {
            *n = 1;
            return MMMcopy(MPO_dummy_list());
        }
        *n = 0;
        return nullptr;
    }
    for (MMMTheader* k : keys) {
        if (!MPO_is_legal_indet(k)) {
            *n = 0;
            return nullptr;
        }
    }
    // The table's iteration order is not a usable order for exponents. Sorting by the internal
    // comparison fixes the positions independently of how the set was filled.
    std::sort(keys.begin(), keys.end(),
              [](MMMTheader* a, MMMTheader* b) { return MCM_compare_intern(a, b) < 0; });
    MMMTheader* list = MTR_new_cat_stat_list(keys.size());
    MNST_ref fresh(MAM_create(keys.size()));
    for (size_t i = 0; i < keys.size(); ++i) {
        *MMMgetPtrAdr(list, i) = MMMcopy(keys[i]);
        MNST_ref pos(MTR_set_int(static_cast<int32_t>(i)));
        MAM_insert(fresh.addr(), keys[i], pos.get());
    }
    MSG_sig(list);
    // The old table is freed only after the list and the new table have been built from its keys.
    MMMfree(*table);
    *table = fresh.release();
    *n = static_cast<int32_t>(keys.size());
    return list;
}

// ---------------------------------------------------------------------------
// Expression to body
// ---------------------------------------------------------------------------
MMMTheader* MPO_poly(MMMTheader* x, MMMTheader* table, MPOT_poly_type* type, bool* ok,
                     MMMTheader* list) {
    // Returns a new body, or null. Null with *ok true means that x contains no indeterminate at a
    // place this function looks into, and the caller may offer x to the ring as a constant. Null
    // with *ok false means that the conversion failed.
    check_stack();
    const int16_t cat = MTR_category(x);
    if (cat >= 0 && cat < 10) return nullptr;
    // A domain element can convert itself: if its domain has an entry "poly", that is called with
    // the element, the indeterminates and the ring. DOM_FAIL counts as a failed conversion. A
    // polynomial is accepted if its list and ring equal the requested ones, since just its body is
    // kept; other results raise an error. Without such an entry the element is treated like other
    // cells below.
    if (cat == CAT_DOM_ELEMENT && MMMcounter(x) > 0) {
        MNST_ref key(MTR_new_cat_string("poly"));
        MNST_ref fn(MEE_domain_in(MTR_son(x, 0), key.get()));
        if (fn && MTR_category(fn.get()) != DOM_FAIL) {
            MNST_ref ring(MPO_new_poly_type_expr(type));
            MNST_ref call(MTR_new_cat_expr(fn.get(), 3, x, list, ring.get()));
            MNST_ref r(MEV_eval(call.get(), MEV_CTX_ARG, MEV_FLAG_AS_IS));
            if (MTR_category(r.get()) == DOM_FAIL) {
                *ok = false;
                return nullptr;
            }
            if (MTR_category(r.get()) == DOM_POLY && MCM_equal_intern(MTR_son(r.get(), 1), list) &&
                MCM_equal_intern(MTR_son(r.get(), 2), ring.get()))
                return MMMcopy(MTR_son(r.get(), 0));
            MEV_set_error(kErrIllegalType, MTR_builtin_name(MTR_CODE_MPO_eval_poly));
        }
    }
    MMMTheader* pos = nullptr;
    // The lookup comes before any descent into x, so a call such as sin(x) that is itself an
    // indeterminate becomes a linear term and its operands are not examined.
    if (MAM_in(table, x, &pos)) {
        const int32_t i = MTR_get_int(pos);
        MMMfree(pos);
        return MPO_new_lin_poly_data(i, type);
    }
    if (cat != DOM_EXPR) {
        // Identifiers, polynomials and domain elements outside the table may still be
        // coefficients, so they are passed up with *ok unchanged. Other cells that are not
        // expressions make the conversion fail.
        if (cat == DOM_IDENT || cat == DOM_POLY || cat == CAT_DOM_ELEMENT) return nullptr;
        *ok = false;
        return nullptr;
    }
    if (is_call_of(x, ID__plus)) return poly_fold(x, table, type, ok, list, false);
    if (is_call_of(x, ID__mult)) return poly_fold(x, table, type, ok, list, true);
    if (is_call_of(x, ID__power) && MMMcounter(x) == 3) {
        MNST_ref b(MPO_poly(MTR_son(x, 1), table, type, ok, list));
        // A base without indeterminates makes the whole power a candidate constant, so a^n goes up
        // as one piece.
        if (!*ok || !b) return nullptr;
        MMMTheader* e = MTR_son(x, 2);
        if (MTR_category(e) == DOM_INT) {
            const int32_t k = MCA_int_value(e);
            // A negative power of something that contains an indeterminate is not a polynomial, so
            // this is a failed conversion and not an error.
            if (k < 0) {
                *ok = false;
                return nullptr;
            }
            return MPO_dist_power(b.get(), k, type);
        }
        if (MTR_category(e) == CAT_BIG_INT) MEV_set_error(kErrExpoOverflow, MPOV_fname);
        // The base contains an indeterminate but the exponent is not an integer, as in x^n. The
        // ring is asked to take the whole power as a coefficient, and its refusal fails the
        // conversion.
        MNST_ref cb(const_body(x, type));
        if (!cb) *ok = false;
        return cb.release();
    }
    // Other calls are not searched for indeterminates. They go up as constants, and the ring
    // decides in const_body whether it accepts them.
    return nullptr;
}

MMMTheader* MPO_list2poly(MMMTheader* list, size_t first, size_t end, MPOT_poly_type* type) {
    // The range from first up to but not including end must not be empty, since an empty one would
    // never reach this case; MPO_eval_poly handles the empty list itself.
    if (end - first == 1) return list_elem(MTR_son(list, first), type);
    // Halving keeps the recursion shallow and adds bodies of similar size. Five elements split
    // into 0 to 1 and 2 to 4. Null from either half means that the ring refused a coefficient, and
    // it is passed straight up.
    const size_t mid = (first + end) / 2;
    MNST_ref a(MPO_list2poly(list, first, mid, type));
    if (!a) return nullptr;
    MNST_ref b(MPO_list2poly(list, mid, end, type));
    if (!b) return nullptr;
    return MPO_dist_plus(a.get(), b.get(), type);
}

// ---------------------------------------------------------------------------
// Body to expression
// ---------------------------------------------------------------------------
MMMTheader* MPO_normal_call(MMMTheader* built) {
    // Takes over built and frees it once the evaluation is done, so callers must pass a reference
    // they own and must not use it afterwards.
    MNST_ref hold(built);
    return MEV_eval(built, MEV_CTX_ARG, MEV_FLAG_FLAT_ONLY);
}

MMMTheader* MPO_data_to_expr(MMMTheader* b, MMMTheader* list, MPOT_poly_type* type, bool convert,
                             bool evaluate, bool normal) {
    // Coefficients of the expression ring are expressions already, so converting them is
    // pointless. For MPO_KIND_IMOD the conversion is forced, whatever the caller asked for.
    if (type->kind == MPO_KIND_EXPR) convert = false;
    if (type->kind == MPO_KIND_IMOD) convert = true;
    MNST_ref e;
    // A body that is not a term cell is a bare coefficient, such as a zero, and has no exponents
    // to read.
    if (!MPO_is_term_cell(b)) {
        e.reset(convert ? type->ops->coeff2expr(b, type) : MMMcopy(b));
    } else {
        const size_t k = MPO_nterms(b);
        owned_cells terms;
        for (size_t i = 0; i < k; ++i) terms.add(build_term(b, i, list, type, convert, normal));
        // One term stands for itself; a sum is built from two terms upwards. The terms stay owned
        // by the local holder until the sum has been made.
        e.reset(k == 1 ? MMMcopy(terms.v[0]) : MTR_new_cat_expr_array(ID__plus, k, terms.v.data()));
        if (normal && k > 1) e.reset(MPO_normal_call(e.release()));
    }
    if (!evaluate) return e.release();
    return MEV_eval(e.get(), MEV_CTX_ARG, 0);
}

MMMTheader* MPO_expr(MMMTheader* p, bool convert, bool evaluate) {
    // Recursive polynomials have their own converter and a second, inner type. Evaluation is
    // applied afterwards, the same as for the distributed form.
    if (MTR_category(p) == DOM_RPOLY) {
        MPOT_poly_type type, inner;
        MPO_get_rpoly_type(p, &type, &inner);
        MNST_ref e(MPO_rpoly_to_expr(MTR_son(p, 0), &type, convert));
        if (!evaluate) return e.release();
        return MEV_eval(e.get(), MEV_CTX_ARG, 0);
    }
    MPOT_poly_type type;
    MPO_get_poly_type(p, &type);
    return MPO_data_to_expr(MTR_son(p, 0), MTR_son(p, 1), &type, convert, evaluate);
}

namespace {

// The operand view of p around its expression e.
MMMTheader* view_of(MMMTheader* p, MNST_ref& e, bool evaluate) {
    MMMTheader* ring = MTR_son(p, 2);
    if (MTR_category(p) == DOM_RPOLY) {
        MMMTheader* spec = MTR_son(p, 1);
        const bool has_spec = MTR_category(spec) != DOM_NIL;
        const bool expr_ring = MCM_equal_intern(ring, MPO_id_Expr());
        // Without evaluation the parts that can be left out are omitted: a nil spec, and the ring
        // if it is the expression ring. If a spec is present together with another ring, the full
        // three-operand form is used. With evaluation all three are written, even a nil spec.
        if (!evaluate && expr_ring)
            return has_spec ? MTR_new_cat_expr(ID_rpoly, 2, e.get(), spec)
                            : MTR_new_cat_expr(ID_rpoly, 1, e.get());
        if (!evaluate && !has_spec) return MTR_new_cat_expr(ID_rpoly, 2, e.get(), ring);
        return MTR_new_cat_expr(ID_rpoly, 3, e.get(), spec, ring);
    }
    if (!evaluate && MCM_equal_intern(ring, MPO_id_Expr()))
        return MTR_new_cat_expr(ID_poly, 2, e.get(), MTR_son(p, 1));
    return MTR_new_cat_expr(ID_poly, 3, e.get(), MTR_son(p, 1), ring);
}

}  // namespace

MMMTheader* MPO_poly_expr(MMMTheader* p, bool evaluate) {
    MNST_ref e(MPO_expr(p, true, evaluate));
    return view_of(p, e, evaluate);
}

namespace {

bool is_number_or_interval(MMMTheader* x) {
    const int16_t cat = MTR_category(x);
    // This relies on the number and interval categories being numbered without a gap from
    // CAT_BIG_INT to DOM_INTERVAL, so a category inserted between them would count as well.
    return cat >= CAT_BIG_INT && cat <= DOM_INTERVAL;
}

// A built term in the order the printer expects of an evaluated product:
// the coefficient's factors spliced in, its number last. c*x with c = -1
// then prints as -x and not as (-1) x; sums (the levels of a recursive
// body) are rewritten term by term.
MMMTheader* print_form(MMMTheader* e) {
    check_stack();
    const bool sum = is_call_of(e, ID__plus);
    // Anything but a sum or product is copied whole, so powers and function calls keep their inner
    // order.
    if (!sum && !is_call_of(e, ID__mult)) return MMMcopy(e);
    // Owns the rewritten operands. ops also points at factors inside them, so they must live until
    // the new call has been built.
    owned_cells parts;
    std::vector<MMMTheader*> ops;
    MMMTheader* number = nullptr;
    for (size_t i = 1; i < MMMcounter(e); ++i) {
        MMMTheader* o = parts.add(print_form(MTR_son(e, i)));
        if (sum) {
            ops.push_back(o);
            continue;
        }
        const bool product = is_call_of(o, ID__mult);
        // A nested product is spliced in from operand 1, because operand 0 is its operator. Any
        // other operand is treated as a range of one.
        const size_t first = product ? 1 : 0;
        const size_t end = product ? MMMcounter(o) : 1;
        for (size_t j = first; j < end; ++j) {
            MMMTheader* f = product ? MTR_son(o, j) : o;
            // The first number found is held back and appended at the end; later ones keep their
            // place. (2*a)*x is spliced to 2, a, x and comes out as a*x*2.
            if (!number && is_number_or_interval(f)) number = f;
            else ops.push_back(f);
        }
    }
    if (number) ops.push_back(number);
    return MTR_new_cat_expr_array(sum ? ID__plus : ID__mult, ops.size(), ops.data());
}

}  // namespace

MMMTheader* MPO_poly_expr_print(MMMTheader* p) {
    if (MTR_category(p) != DOM_POLY && MTR_category(p) != DOM_RPOLY) return nullptr;
    // Built without evaluation, since print_form works on the sums and products exactly as they
    // were put together.
    MNST_ref built(MPO_expr(p, true, false));
    MNST_ref e(print_form(built.get()));
    return view_of(p, e, false);
}
MMMTheader* MPO_poly_expr_eval(MMMTheader* p) { return MPO_poly_expr(p, true); }
MMMTheader* MPO_poly_operand(MMMTheader* p) { return MPO_expr(p, true, true); }

// ---------------------------------------------------------------------------
// Argument readers
// ---------------------------------------------------------------------------
namespace {

// x over the Expr ring with the given or collected indeterminates.
int32_t read_expr(MMMTheader* const* xs, size_t nx, MMMTheader* args, size_t* pos,
                  MMMTheader** bodies, MMMTheader** list, MPOT_poly_type* type) {
    MNST_ref table;
    int32_t n = 0;
    if (*pos < MMMcounter(args) && MTR_category(MTR_son(args, *pos)) == DOM_LIST) {
        MMMTheader* l = MTR_son(args, (*pos)++);
        // The cursor moves past the list only if there is one, so the caller finds the next
        // argument at *pos in both cases.
        table.reset(MPO_parse_indets(l, &n));
        *list = MMMcopy(l);
    } else {
        MMMTheader* set = MAM_create(4);
        // All inputs add to one set, so two expressions share the same indeterminates and
        // positions. For x+1 and y both bodies are built over x and y and can be combined
        // directly.
        for (size_t i = 0; i < nx; ++i) MSY_indets(xs[i], &set, MSY_INDETS_RATEXPR, true, nullptr);
        *list = MPO_get_indets(&set, &n, true);
        // Ownership is taken after MPO_get_indets because that call may free the set and put a new
        // table in its place.
        table.reset(set);
        if (!*list) return MPO_ARG_FAIL;
    }
    type->init_expr(n);
    for (size_t i = 0; i < nx; ++i) {
        bool ok = true;
        MNST_ref b(MPO_poly(xs[i], table.get(), type, &ok, *list));
        // On a failure the list and the bodies stored so far stay with the caller, which has to
        // free them.
        if (!ok) return MPO_ARG_FAIL;
        if (!b) b.reset(const_body(xs[i], type));
        if (!b) return MPO_ARG_FAIL;
        bodies[i] = b.release();
    }
    return MPO_ARG_EXPR;
}

}  // namespace

int32_t MPO_arg2poly(MMMTheader* args, size_t* pos, MMMTheader** body, MMMTheader** list,
                     MPOT_poly_type* type, MPOT_poly_type* inner) {
    if (*pos >= MMMcounter(args)) MEV_set_error(kErrArgCount, MPOV_fname);
    MMMTheader* x = MTR_son(args, (*pos)++);
    if (MTR_category(x) == DOM_POLY) {
        MPO_get_poly_type(x, type);
        *body = MMMcopy(MTR_son(x, 0));
        *list = MMMcopy(MTR_son(x, 1));
        return MPO_ARG_POLY;
    }
    if (MTR_category(x) == DOM_RPOLY) {
        // A null inner tells that the calling function does not accept recursive polynomials.
        if (!inner) MEV_set_error(kErrIllegalArg, MPOV_fname);
        MPO_get_rpoly_type(x, type, inner);
        *body = MMMcopy(MTR_son(x, 0));
        *list = nullptr;
        return MPO_ARG_RPOLY;
    }
    return read_expr(&x, 1, args, pos, body, list, type);
}

int32_t MPO_2args2poly(MMMTheader* args, size_t* pos, MMMTheader** a, MMMTheader** b,
                       MMMTheader** list, MPOT_poly_type* type, MPOT_poly_type* inner) {
    if (*pos + 1 >= MMMcounter(args)) MEV_set_error(kErrArgCount, MPOV_fname);
    MMMTheader* xs[2] = {MTR_son(args, *pos), MTR_son(args, *pos + 1)};
    *pos += 2;
    const bool pa = MTR_category(xs[0]) == DOM_POLY, pb = MTR_category(xs[1]) == DOM_POLY;
    if (pa || pb) {
        // Once one argument is a polynomial, the other must be one of equal type; an expression is
        // not converted to match. This is why the type and list of the first can serve for both.
        // The same rule holds for recursive polynomials below.
        if (!pa || !pb || !MPO_equal_poly_types(xs[0], xs[1]))
            MEV_set_error(kErrIllegalArg, MPOV_fname);
        MPO_get_poly_type(xs[0], type);
        *a = MMMcopy(MTR_son(xs[0], 0));
        *b = MMMcopy(MTR_son(xs[1], 0));
        *list = MMMcopy(MTR_son(xs[0], 1));
        return MPO_ARG_POLY;
    }
    const bool ra = MTR_category(xs[0]) == DOM_RPOLY, rb = MTR_category(xs[1]) == DOM_RPOLY;
    if (ra || rb) {
        if (!inner || !ra || !rb || !MPO_equal_rpoly_types(xs[0], xs[1]))
            MEV_set_error(kErrIllegalArg, MPOV_fname);
        MPO_get_rpoly_type(xs[0], type, inner);
        *a = MMMcopy(MTR_son(xs[0], 0));
        *b = MMMcopy(MTR_son(xs[1], 0));
        *list = nullptr;
        return MPO_ARG_RPOLY;
    }
    // Starting from null lets the caller tell which bodies were built if read_expr gives up after
    // the first.
    MMMTheader* bodies[2] = {nullptr, nullptr};
    const int32_t r = read_expr(xs, 2, args, pos, bodies, list, type);
    *a = bodies[0];
    *b = bodies[1];
    return r;
}

// ---------------------------------------------------------------------------
// Built-ins
// ---------------------------------------------------------------------------
MMMTheader* MPO_eval_poly(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function) {
    MEVT_call args(call, context, flags, function,
                   MEVT_frame().overloading(1, 1, MEV_OVL_NO_ERROR));
    if (args.answered()) return args.release();
    // The helpers name this function in their errors, so it has to be set before the first of them
    // is called.
    MPOV_fname = MTR_builtin_name_v<MTR_CODE_MPO_eval_poly>;
    const size_t nargs = MMMcounter(args.get()) > 0 ? MMMcounter(args.get()) - 1 : 0;
    if (nargs < 1 || nargs > 3) MEV_set_error(kErrArgCount, MPOV_fname);
    MMMTheader* x = MTR_son(args.get(), 1);
    size_t pos = 2;

    if (MTR_category(x) == DOM_RPOLY) {
        MMMTheader* given = nullptr;
        if (pos <= nargs && MTR_category(MTR_son(args.get(), pos)) == DOM_LIST)
            given = MTR_son(args.get(), pos++);
        MMMTheader* ring = pos <= nargs ? MTR_son(args.get(), pos++) : nullptr;
        // The list and the ring are both optional but ordered: the list is recognised by its
        // category, and the next argument is taken as the ring. Whatever is left after that is an
        // error.
        if (pos <= nargs) MEV_set_error(kErrIllegalArg, MPOV_fname);
        return MPO_poly_of_rpoly(x, given, ring);
    }
    MPOT_poly_type source;
    const bool is_poly = MTR_category(x) == DOM_POLY;
    if (is_poly) MPO_get_poly_type(x, &source);

    // Indeterminates.
    MNST_ref table, list;
    int32_t n = 0;
    bool given = false;
    if (pos <= nargs && MTR_category(MTR_son(args.get(), pos)) == DOM_LIST) {
        MMMTheader* l = MTR_son(args.get(), pos++);
        table.reset(MPO_parse_indets(l, &n));
        list.reset(MMMcopy(l));
        given = true;
    } else if (is_poly) {
        // Without a given list the polynomial keeps its own indeterminates. The table stays empty,
        // which is fine because the branches for this case do not look up positions.
        list.reset(MMMcopy(MTR_son(x, 1)));
        n = static_cast<int32_t>(MMMcounter(list.get()));
    } else {
        // The list form holds bare exponents, so there is nothing to collect indeterminates from
        // and they must be given.
        if (MTR_category(x) == DOM_LIST) MEV_set_error(kErrIllegalArg, MPOV_fname);
        MMMTheader* set = MAM_create(4);
        MSY_indets(x, &set, MSY_INDETS_RATEXPR, true, nullptr);
        // No dummy is wanted here: an expression without indeterminates gives the failure value
        // instead of a constant polynomial.
        list.reset(MPO_get_indets(&set, &n, false));
        table.reset(set);
        if (!list) return MMMcopy(ZELV_CAT_FAILED);
    }

    // Ring.
    MPOT_poly_type target;
    if (pos <= nargs) {
        MMMTheader* r = MTR_son(args.get(), pos++);
        // The ring is read after the indeterminates because the type needs their number.
        if (!MPO_parse_type(r, n, &target)) MEV_set_error(kErrIllegalRing, MPOV_fname);
    } else if (is_poly) {
        target.nindets = n;
        target.init_same(source);
    } else {
        target.init_expr(n);
    }
    if (pos <= nargs) MEV_set_error(kErrIllegalArg, MPOV_fname);

    // Body.
    MNST_ref body;
    if (is_poly) {
        MMMTheader* b = MTR_son(x, 0);
        const int32_t z = MPO_is_zero_data(b, &source);
        if (z != MPO_NOT_ZERO) {
            // A float or interval zero survives in the expression ring; for other target rings,
            // and for other kinds of zero, the target's own zero is used.
            const bool keep =
                target.kind == MPO_KIND_EXPR && (z == MPO_ZERO_FLOAT || z == MPO_ZERO_INTERVAL);
            body.reset(MMMcopy(keep ? b : target.zero));
        } else if (!given) {
            if (same_ring(source, target)) {
                body.reset(MMMcopy(b));
            } else {
                // Between different rings the coefficients pass through expressions: first out of
                // the source ring, then into the target ring, with the exponents kept. The step on
                // the side of the expression ring is skipped. If a step yields null, the body
                // stays null.
                MNST_ref e;
                if (source.kind == MPO_KIND_EXPR) {
                    e.reset(MMMcopy(b));
                } else {
                    MPOT_poly_type ex;
                    ex.init_expr(n);
                    Coeff2Expr f(&ex, &source);
                    e.reset(MPO_dist_mapcoeffs(b, f, true));
                }
                if (e && target.kind != MPO_KIND_EXPR) {
                    Expr2Coeff f(&target);
                    e.reset(MPO_dist_mapcoeffs(e.get(), f, true));
                }
                body.reset(e.release());
            }
        } else if (same_ring(source, target) && target.no_indet_elements()) {
            MMMTheader* old = MTR_son(x, 1);
            const int32_t on = source.nindets;
            // New position of each old indeterminate, or -1 if the new list lacks it. Going from
            // [x, y] to [y, x] gives 1, 0, so the exponents (2, 1) of x^2*y become (1, 2).
            std::vector<int32_t> where(static_cast<size_t>(on), -1);
            for (int32_t j = 0; j < on; ++j) {
                MMMTheader* p = nullptr;
                if (MAM_in(table.get(), MTR_son(old, static_cast<size_t>(j)), &p)) {
                    where[static_cast<size_t>(j)] = MTR_get_int(p);
                    MMMfree(p);
                }
            }
            // Distinct old indeterminates go to distinct new positions, so
            // the terms stay distinct: sorting them restores the order.
            const size_t k = MPO_nterms(b);
            const size_t w = static_cast<size_t>(n);
            std::vector<int32_t> moved(k * w, 0);
            bool fail = false;
            for (size_t i = 0; i < k && !fail; ++i) {
                const int32_t* e = MPO_expos(b, i, on);
                for (int32_t j = 0; j < on; ++j) {
                    // A zero exponent is skipped first, so an indeterminate missing from the new
                    // list matters only if it really occurs in a term. If it does, the body is
                    // left null.
                    if (e[j] == 0) continue;
                    if (where[static_cast<size_t>(j)] < 0) {
                        fail = true;
                        break;
                    }
                    moved[i * w + static_cast<size_t>(where[static_cast<size_t>(j)])] = e[j];
                }
            }
            if (!fail) {
                std::vector<size_t> order(k);
                for (size_t i = 0; i < k; ++i) order[i] = i;
                // Indices are sorted so that each coefficient can follow its exponents. The
                // arguments are swapped in the comparison to get descending lexicographic order:
                // after the change to [y, x], x^2 has (0, 2) and y has (1, 0), so y now comes
                // first.
                std::sort(order.begin(), order.end(), [&](size_t x, size_t y) {
                    return std::lexicographical_compare(&moved[y * w], &moved[y * w] + w,
                                                        &moved[x * w], &moved[x * w] + w);
                });
                MMMTheader* t = MPO_new_term_cell(k, n);
                body.reset(t);
                for (size_t i = 0; i < k; ++i) {
                    std::memcpy(MPO_expos(t, i, n), &moved[order[i] * w], 4 * w);
                    MPO_coeff(t, i) = MMMcopy(MPO_coeff(b, order[i]));
                }
                MSG_sig(t);
            }
        } else {
            // In the general case the polynomial is written out as an expression and read again
            // over the new indeterminates. Old indeterminates missing from the new list then
            // become part of the coefficients, provided the target ring accepts them.
            MNST_ref e(MPO_data_to_expr(b, MTR_son(x, 1), &source, true, false,
                                        source.kind != MPO_KIND_DOM));
            bool ok = true;
            body.reset(MPO_poly(e.get(), table.get(), &target, &ok, list.get()));
            if (!ok) return MMMcopy(ZELV_CAT_FAILED);
            if (!body) body.reset(const_body(e.get(), &target));
        }
    } else if (MTR_category(x) == DOM_LIST) {
        const size_t k = MMMcounter(x);
        // The empty list is the zero polynomial and has to be caught here, because MPO_list2poly
        // needs at least one element.
        body.reset(k == 0 ? MMMcopy(target.zero) : MPO_list2poly(x, 0, k, &target));
    } else {
        bool ok = true;
        body.reset(MPO_poly(x, table.get(), &target, &ok, list.get()));
        if (!ok) return MMMcopy(ZELV_CAT_FAILED);
        // Null with ok still true means that x has none of the given indeterminates, so it is
        // tried as a constant of the ring.
        if (!body) body.reset(const_body(x, &target));
    }
    return MPO_new_poly_from_data(body.get(), list.get(), &target);
}

MMMTheader* MPO_eval_expr(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function) {
    MEVT_call args(call, context, flags, function,
                   MEVT_frame().overloading(1, 0, MEV_OVL_NO_ERROR));
    if (args.answered()) return args.release();
    MPOV_fname = MTR_builtin_name_v<MTR_CODE_MPO_eval_expr>;
    // The count includes the operator, so 2 stands for exactly one argument.
    if (MMMcounter(args.get()) != 2) MEV_set_error(kErrArgCount, MPOV_fname);
    MMMTheader* x = MTR_son(args.get(), 1);
    // Anything that is not a polynomial is returned unchanged, so the function can be applied to
    // ordinary expressions as well.
    if (MTR_category(x) != DOM_POLY && MTR_category(x) != DOM_RPOLY) return MMMcopy(x);
    return MPO_expr(x, true, true);
}
