// Distributed polynomials: cells, type records, coefficient rings, body
// arithmetic, conversion from and to expressions, and the built-ins poly
// and expr.
//
// A DOM_POLY cell has the sons [body, indeterminate list, ring expression].
// A body is a zero value or one term cell (memory type 45): k exponent
// vectors of n signed 32-bit words as data, the k coefficients as sons 0 to
// k-1 and an empty trailing son k. Bodies are canonical: terms in strictly
// descending lexicographic order, no zero coefficients.
#ifndef KALIX_KERNEL_POLY_MPO_POLY_H
#define KALIX_KERNEL_POLY_MPO_POLY_H

#include <cstddef>
#include <cstdint>

#include "store/mmm_memory.h"
#include "store/mns_ref.h"
#include "store/mtr_code.h"

// ---------------------------------------------------------------------------
// Zero kinds and ring kinds
// ---------------------------------------------------------------------------
constexpr int32_t MPO_NOT_ZERO = 0;
constexpr int32_t MPO_ZERO = 1;
constexpr int32_t MPO_ZERO_FLOAT = 2;
constexpr int32_t MPO_ZERO_INTERVAL = 4;

constexpr int32_t MPO_KIND_NONE = -1;
constexpr int32_t MPO_KIND_EXPR = 0;
constexpr int32_t MPO_KIND_IMOD = 1;
constexpr int32_t MPO_KIND_DOM = 2;
constexpr int32_t MPO_KIND_RPOLY = 3;

// Results of the argument readers.
constexpr int32_t MPO_ARG_POLY = 34;
constexpr int32_t MPO_ARG_RPOLY = 40;
constexpr int32_t MPO_ARG_EXPR = 26;
constexpr int32_t MPO_ARG_FAIL = 37;

struct MPOT_poly_type;

// One row of the ring operation table. Results are new references;
// arguments keep theirs.
struct MPOT_ring_ops {
    MMMTheader* (*expr2coeff)(MMMTheader* x, MPOT_poly_type* t);  // null: refused
    MMMTheader* (*coeff2expr)(MMMTheader* c, MPOT_poly_type* t);
    MMMTheader* (*plus)(MMMTheader* a, MMMTheader* b, MPOT_poly_type* t);
    MMMTheader* (*mult)(MMMTheader* a, MMMTheader* b, MPOT_poly_type* t);
    MMMTheader* (*divide)(MMMTheader* a, MMMTheader* b, MPOT_poly_type* t);
    MMMTheader* (*power)(MMMTheader* a, long k, MPOT_poly_type* t);
    MMMTheader* (*negate)(MMMTheader* a, MPOT_poly_type* t);
    int32_t (*iszero)(MMMTheader* a, MPOT_poly_type* t);
};
extern const MPOT_ring_ops MPOV_ring_ops[3];  // Expr, IntMod, domain

// The type of a polynomial under computation: a local record that owns
// references to the cells it names and releases them when it ends.
struct MPOT_poly_type {
    int32_t kind = MPO_KIND_NONE;
    const MPOT_ring_ops* ops = nullptr;
    int32_t nindets = 0;
    MMMTheader* zero = nullptr;
    MMMTheader* one = nullptr;
    MMMTheader* slot[12] = {};        // slots 1 to 11 by kind; slot[1]: modulus or domain
    uint32_t made = 0;                // domain kind: bit k set when slot k was looked up
    MPOT_poly_type* inner = nullptr;  // recursive kind: the inner ring (not owned)

    MPOT_poly_type() = default;
    MPOT_poly_type(const MPOT_poly_type&) = delete;
    MPOT_poly_type& operator=(const MPOT_poly_type&) = delete;
    ~MPOT_poly_type();

    void init_expr(int32_t n);
    void init_imod(int32_t n, MMMTheader* modulus);
    void init_dom(int32_t n, MMMTheader* domain);
    // Recursive kind over inner; spec is the stored variable ordering and
    // ranks its rank table (either may be null).
    void init_rpoly(MMMTheader* spec, MMMTheader* ranks, MPOT_poly_type* inner);
    void init_same(const MPOT_poly_type& other);
    bool is_same_type(const MPOT_poly_type& other) const;
    void add_nindets(int32_t d) { nindets += d; }
    bool no_indet_elements() const;
    MMMTheader* modulus() const { return slot[1]; }
    MMMTheader* domain() const { return slot[1]; }
    MMMTheader* ordering() const { return slot[1]; }
    MMMTheader* ranks() const { return slot[2]; }
    // Order of two variables of a recursive type: negative, zero, positive.
    int cmp_vars(MMMTheader* a, MMMTheader* b) const;
    // The innermost ring of a recursive type (the type itself otherwise).
    MPOT_poly_type* base() { return kind == MPO_KIND_RPOLY ? inner->base() : this; }
    // The evaluated function of a domain slot (slot index 2 to 11), looked
    // up once; null when the domain has none (error 1105 when required).
    MMMTheader* dom_slot(int index, bool required);

private:
    void clear();
};

// ---------------------------------------------------------------------------
// Objects
// ---------------------------------------------------------------------------
// The current function name: the detail of every error raised here.
extern const char* MPOV_fname;

// Start-up sets the error detail back; the shared constants below are
// made on first use and released by MPO_exit.
void MPO_init();
void MPO_exit();
void MPO_reset();

// Shared identifiers and values (borrowed).
MMMTheader* MPO_id_Expr();
MMMTheader* MPO_id_IntMod();
MMMTheader* MPO_dummy_list();  // [#]

// Term cells.
MMMTheader* MPO_new_term_cell(size_t k, int32_t n);
inline size_t MPO_nterms(MMMTheader* cell) { return MMMcounter(cell) - 1; }
inline int32_t* MPO_expos(MMMTheader* cell, size_t i, int32_t n) {
    return static_cast<int32_t*>(MMMgetMemAdr(cell)) + i * static_cast<size_t>(n);
}
inline MMMTheader*& MPO_coeff(MMMTheader* cell, size_t i) { return *MMMgetPtrAdr(cell, i); }
bool MPO_is_term_cell(MMMTheader* x);
// The sum of the exponents of term i; a list of them.
int64_t MPO_total_degree(MMMTheader* cell, size_t i, int32_t n);
MMMTheader* MPO_expo_list(MMMTheader* cell, size_t i, int32_t n);
// An identifier of that name (an option such as Rem or Quo).
bool MPO_ident_named(MMMTheader* x, const char* name);

// Empty body: FAIL. Otherwise a new DOM_POLY [body, list, ring expression].
MMMTheader* MPO_new_poly_from_data(MMMTheader* body, MMMTheader* list, MPOT_poly_type* type);
MMMTheader* MPO_new_poly_type_expr(MPOT_poly_type* type);
MMMTheader* MPO_new_const_poly_data(MMMTheader* c, MMMTheader* trailing, MPOT_poly_type* type);
MMMTheader* MPO_new_lin_poly_data(int32_t i, MPOT_poly_type* type);
MMMTheader* MPO_remove_coeff(MMMTheader* body, size_t i, MPOT_poly_type* type);
void MPO_shorten_data(MMMTheader** cell, MPOT_poly_type* type, size_t count, int32_t flags);
MMMTheader* MPO_remove_list_elem(MMMTheader* list, size_t i);
int32_t MPO_is_zero_data(MMMTheader* body, MPOT_poly_type* type);
bool MPO_iszero(MMMTheader* x);

// Pairs (exponent, payload) sorted by exponent, largest first.
struct _MPOT_expos {
    int32_t expo;
    int32_t payload;
};
void MPO_sort_expos(_MPOT_expos* a, long first, long last);

// Term orders: 1 lex, 2 degree, 3 degree then inverse lex, 4 user
// function (stored in *f, new reference), 0 not an order.
int32_t MPO_parse_order(MMMTheader* value, MMMTheader** f);
size_t MPO_find_lterm(MMMTheader* body, MPOT_poly_type* type, int32_t order, MMMTheader* f,
                      bool leading);

// ---------------------------------------------------------------------------
// Rings
// ---------------------------------------------------------------------------
bool MPO_parse_type(MMMTheader* ring, int32_t n, MPOT_poly_type* type);
void MPO_get_poly_type(MMMTheader* cell, MPOT_poly_type* type);
bool MPO_equal_poly_types(MMMTheader* p, MMMTheader* q);
int MPO_cmp_poly_types(MMMTheader* p, MMMTheader* q);
bool MPO_same_ring(const MPOT_poly_type& a, const MPOT_poly_type& b);
MMMTheader* MPO_dom_intmult(MMMTheader* a, long k, MPOT_poly_type* type);
MMMTheader* MPO_dom_norm(MMMTheader* a, MPOT_poly_type* type);
bool MPO_imod_is_invertible(MMMTheader* c, MPOT_poly_type* type);
MMMTheader* MPO_expr_divide_exact(MMMTheader* a, MMMTheader* b, MPOT_poly_type* type);

// ---------------------------------------------------------------------------
// Arithmetic on bodies and polynomials
// ---------------------------------------------------------------------------
MMMTheader* MPO_dist_plus(MMMTheader* a, MMMTheader* b, MPOT_poly_type* type);
// True when the coefficients of b add to the same sum in any grouping:
// residues, and exact numbers of the Expr ring (recursive bodies: their
// leaves).
bool MPO_exact_body(MMMTheader* b, MPOT_poly_type* type);
// The sum of count bodies of one type by plus (MPO_dist_plus or
// MPO_rpoly_plus): in halves when every part is exact, so that no part is
// merged into a long sum once per part; otherwise one after the other from
// the left, which keeps the rounding of floats and the forms of symbolic
// coefficients. No part gives the type's zero.
MMMTheader* MPO_sum_bodies(MMMTheader* const* parts, size_t count, MPOT_poly_type* type,
                           MMMTheader* (*plus)(MMMTheader*, MMMTheader*, MPOT_poly_type*));
MMMTheader* MPO_dist_mult(MMMTheader* a, MMMTheader* b, MPOT_poly_type* type);
// The product term by term through the ring's operations (what
// MPO_dist_mult does when the fast product does not apply).
MMMTheader* MPO_dist_mult_terms(MMMTheader* a, MMMTheader* b, MPOT_poly_type* type);
// The product of Expr bodies with 64-bit integer coefficients and
// non-negative exponents, in machine arithmetic; nullptr when it does not
// apply (then nothing was done). s gives the result's trailing entry.
MMMTheader* MPO_dist_mult_ints(MMMTheader* s, MMMTheader* l, MPOT_poly_type* type);
// a^k (k >= 2) of an Expr body with 64-bit integer coefficients and
// non-negative exponents, every step in machine arithmetic and the result
// built once; nullptr when it does not apply or a coefficient leaves 128
// bits.
MMMTheader* MPO_dist_power_ints(MMMTheader* a, long k, MPOT_poly_type* type);
MMMTheader* MPO_dist_power(MMMTheader* a, long k, MPOT_poly_type* type);
int32_t MPO_dist_negate(MMMTheader* a, MPOT_poly_type* type);
int32_t MPO_mult_long(int32_t e, long k);
bool MPO_is_float_const(MMMTheader* a, MPOT_poly_type* type);
MMMTheader* MPO_convert_float(MMMTheader* a, MPOT_poly_type* type);
MMMTheader* MPO_convert_interval(MMMTheader* a, MPOT_poly_type* type);

// A map over coefficients; target is the type of the mapped coefficients.
struct MPOT_coeff_functor {
    MPOT_poly_type* target;
    explicit MPOT_coeff_functor(MPOT_poly_type* t) : target(t) {}
    virtual ~MPOT_coeff_functor() = default;
    // New coefficient, or null on failure.
    virtual MMMTheader* operator()(MMMTheader* c) = 0;
};
MMMTheader* MPO_dist_mapcoeffs(MMMTheader* a, MPOT_coeff_functor& f, bool collapse);

// Writes a new term cell of at most k terms in order, trailing son copied
// from trailing: a zero coefficient is dropped and its kind of zero kept,
// and take() shortens the cell to the terms kept.
class MPOT_term_writer {
public:
    using iszero_fn = int32_t (*)(MMMTheader*, MPOT_poly_type*);
    MPOT_term_writer(size_t k, MMMTheader* trailing, MPOT_poly_type* type,
                     iszero_fn iszero = nullptr)
        : type_(type),
          iszero_(iszero ? iszero : type->ops->iszero),
          n_(type->nindets),
          cell_(MPO_new_term_cell(k, n_)) {
        *MMMgetPtrAdr(cell_.get(), k) = MMMcopy(trailing);
    }
    // Appends the coefficient c (taken over) and gives its exponents to
    // fill; null when c is zero (then freed).
    int32_t* add(MMMTheader* c) {
        const int32_t z = iszero_(c, type_);
        if (z != MPO_NOT_ZERO) {
            flags_ |= z;
            MMMfree(c);
            return nullptr;
        }
        MPO_coeff(cell_.get(), count_) = c;
        return MPO_expos(cell_.get(), count_++, n_);
    }
    MMMTheader* take() {
        MMMTheader* out = cell_.release();
        MPO_shorten_data(&out, type_, count_, flags_);
        return out;
    }

private:
    MPOT_poly_type* type_;
    iszero_fn iszero_;
    int32_t n_;
    MNST_ref cell_;
    size_t count_ = 0;
    int32_t flags_ = 0;
};

// Entry points of the evaluator.
MMMTheader* MPO_plus_poly(MMMTheader* call, size_t first, size_t count);
MMMTheader* MPO_mult_poly(MMMTheader* call, size_t first, size_t count);
MMMTheader* MPO_power_poly(MMMTheader* p, long k);
MMMTheader* MPO_negate_poly(MMMTheader* p);

// ---------------------------------------------------------------------------
// Conversion
// ---------------------------------------------------------------------------
MMMTheader* MPO_poly(MMMTheader* x, MMMTheader* table, MPOT_poly_type* type, bool* ok,
                     MMMTheader* list);
MMMTheader* MPO_parse_indets(MMMTheader* list, int32_t* n);
MMMTheader* MPO_get_indets(MMMTheader** table, int32_t* n, bool dummy);
bool MPO_is_indet(MMMTheader* x);
bool MPO_is_legal_indet(MMMTheader* x);
MMMTheader* MPO_list2poly(MMMTheader* list, size_t first, size_t end, MPOT_poly_type* type);
// With normal set (and evaluate not), each sum and product built around
// the coefficients is brought into normal form as the ring's arithmetic
// does, without evaluating the coefficients or the indeterminates again.
MMMTheader* MPO_data_to_expr(MMMTheader* b, MMMTheader* list, MPOT_poly_type* type, bool convert,
                             bool evaluate, bool normal = false);
// A sum or product built around normal operands (consumed), in normal form:
// the operands are only flattened, as in the Expr ring's arithmetic.
MMMTheader* MPO_normal_call(MMMTheader* built);
MMMTheader* MPO_expr(MMMTheader* p, bool convert, bool evaluate);
MMMTheader* MPO_poly_expr(MMMTheader* p, bool evaluate);
// Hook forms: the operand view for output (evaluate false) and for
// substitution (evaluate true), the expression as operand 1.
MMMTheader* MPO_poly_expr_print(MMMTheader* p);
MMMTheader* MPO_poly_expr_eval(MMMTheader* p);
MMMTheader* MPO_poly_operand(MMMTheader* p);

// A DOM_RPOLY argument needs inner (its inner ring), else error 1005.
int32_t MPO_arg2poly(MMMTheader* args, size_t* pos, MMMTheader** body, MMMTheader** list,
                     MPOT_poly_type* type, MPOT_poly_type* inner = nullptr);
int32_t MPO_2args2poly(MMMTheader* args, size_t* pos, MMMTheader** a, MMMTheader** b,
                       MMMTheader** list, MPOT_poly_type* type, MPOT_poly_type* inner = nullptr);

// Built-ins poly (518) and expr (506).
MTRT_builtin MPO_eval_poly, MPO_eval_expr;

#endif
