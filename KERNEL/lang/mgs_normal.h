// The normal form of sums and products.
//
// The operators _plus and _mult keep their calls in one form, so that equal
// values have equal trees: flat operands, at most one numeric constant as
// the last operand (never 0 in a sum, never 1 in a product), the other
// operands sorted in the system order with like terms and like factors
// merged, and the sign of a product in its constant. This module provides
// the steps the operators run in sequence, and the generic sort with which
// _or, _and, _union and _intersect order and merge their operands.
//
// All operations work on expression cells: son 0 the operator, sons 1 to n
// the operands. An operand count is the number of operands in use (sons 1
// to count); slots behind it are empty, and the caller shrinks the cell.
#ifndef KALIX_KERNEL_LANG_MGS_NORMAL_H
#define KALIX_KERNEL_LANG_MGS_NORMAL_H

#include <cstddef>
#include <cstdint>

#include "arith/mca_number.h"
#include "base/mbs_idents.h"
#include "base/zel_lang_services.h"
#include "lang/mgs_sign.h"
#include "store/mcm_compare.h"
#include "store/mmm_memory.h"

// Operator numbers of the constant folding (the number operations).
constexpr int MGS_OP_PLUS = 15;
constexpr int MGS_OP_MULT = 16;

// The numeric constant of the product being normalised (a root; null
// between products). _mult clears it on entry and restores the caller's
// value on the way out.
extern MMMTheader* MGSV_const;

// The calls of this module into the polynomials and the built-ins go
// through ZELV_lang_services (base/zel_lang_services.h).

// ---------------------------------------------------------------------------
// The steps of _plus and _mult
// ---------------------------------------------------------------------------
// Folds the constants of *cell (operands of categories first..last) into
// one, placed behind the kept operands, and removes NULL operands. op is
// MGS_OP_PLUS or MGS_OP_MULT. A zero product replaces every kept operand; a
// zero constant of a sum and a constant 1 of a product are dropped when
// other operands remain. Sets and relational, logical or set-operator
// calls are taken out; their combination is left in *special (new
// reference, or null). *count receives the operand count; true when a
// constant was appended. *cell is made private when anything changes.
bool MGS_combine_constants(MMMTheader** cell, int16_t first, int16_t last, int op, size_t* count,
                           MMMTheader** special);

// Sorts the terms 1..*count of *cell and merges like terms (rest times
// coefficient); *count receives the new count. a, b: control words of the
// calling built-in, env its executable.
void MGS_sort_and_combine_summands(MMMTheader** cell, size_t* count, int32_t a, int32_t b,
                                   MMMTheader* env);
// MGS_combine_constants and then MGS_sort_and_combine_summands of a sum
// whose operands 1..*count are exact numbers, identifiers and calls of
// _plus, _mult and _power, in one pass: the numbers and the identifiers that
// count as 0 or 1 are folded into *constant (new reference; null when there
// is none, or when it is 0 and terms remain), the other operands are sorted
// and merged into the operands 1..*count. splice: the operands of nested
// sums are taken in their place, as MGS_flat splices them into a sum. False,
// with *cell as it was, when another operand comes.
bool MGS_sort_and_combine_plain_summands(MMMTheader** cell, size_t* count, MMMTheader** constant,
                                         bool splice, int32_t a, int32_t b, MMMTheader* env);
// Sorts the factors 1..*count of *cell and merges factors of one base into
// powers. *sign is the sign byte of the product (toggled for every negation
// moved into the constant); MGSV_const holds the product's constant and
// takes numeric results.
void MGS_sort_and_combine_factors(MMMTheader** cell, size_t* count, uint8_t* sign, int32_t a,
                                  int32_t b, MMMTheader* env);

// Merges leading runs of library-domain elements of one domain (through
// the domain's method for the operator) and then runs of polynomials of
// one type, then closes the empty slots. removed: empty slots already
// made. op: the operator identifier. Only for a count of 2 or more.
void MGS_compress(MMMTheader* cell, size_t* count, size_t removed, MMMTheader* op, int32_t a,
                  int32_t b, MMMTheader* env);

// e times the count j (built, not evaluated): e for j = 1, 0 for j = 0, a
// product's numeric last operand multiplied by j (dropped when it becomes
// 1), else j appended to a product or the product e * j built.
MMMTheader* MGS_mult_exponent(MMMTheader* e, long j);

// ---------------------------------------------------------------------------
// Generic sort of _or, _and, _union and _intersect
// ---------------------------------------------------------------------------
typedef int (*MGST_compare)(MMMTheader* x, MMMTheader* y);
// Merges the equal operands i and j of the son array sons.
typedef void (*MGST_merge)(MMMTheader** sons, size_t i, size_t j, size_t* count, MMMTheader* op,
                           size_t* removed);

// Sorts the operands first..*count of *cell (made private) by straight
// insertion or quicksort, merging operands that compare equal through merge
// (none when null), then MGS_compress.
void MGS_straightinsertion_generic(MMMTheader** cell, size_t first, size_t* count, MMMTheader* op,
                                   MGST_compare compare, MGST_merge merge, int32_t a, int32_t b,
                                   MMMTheader* env);
void MGS_quicksort_generic(MMMTheader** cell, size_t first, size_t* count, MMMTheader* op,
                           MGST_compare compare, MGST_merge merge, int32_t a, int32_t b,
                           MMMTheader* env);

// The merge of the four operators: for _or and _and, when exactly one of
// operands i and j is a _not call, operand 1 becomes TRUE (_or) or FALSE
// (_and) and the count 1; otherwise operand j is released and emptied
// (one more removed).
void MGS_summarize_and_or_union_intersect(MMMTheader** sons, size_t i, size_t j, size_t* count,
                                          MMMTheader* op, size_t* removed);

// ---------------------------------------------------------------------------
// Records of the term and factor orders
// ---------------------------------------------------------------------------
// One term: the operand, its rest (the term without its numeric
// coefficient), the sign-normalised rest as sort key and the coefficient.
// A product of several factors whose rest is not negative keeps no rest
// cell: rest and key stay null and the key is read as the term's sons
// 0..view_count-1 with signature view_sig, until key_cell or rest_cell
// builds it.
struct MGST_plus_order {
    MMMTheader* term;
    mutable MMMTheader* rest;
    mutable MMMTheader* key;
    MMMTheader* coefficient;
    size_t view_count;
    uint32_t view_sig;
    // The coefficient is the term's last son, held through the term (no
    // reference of its own; read only while the record holds the term).
    bool coefficient_borrowed;
    // The key's son count, category and signature packed into one word
    // that orders as the system order orders them, when the key's order
    // after them is that of its sons one after the other (a view, or a
    // category cell of 4 data bytes that is neither boolean nor set); else 0.
    uint64_t head_key;
    // The sons of the key (of the term for a view) when head_key is set.
    MMMTheader** key_sons;
    // The head word of the key's son 1 as head_key packs one (0 when there
    // is none): of two keys with equal head words and the same son 0, it
    // orders them when it differs.
    uint64_t son_head;

    // Fills the record from term (every field holds one reference, but for
    // a borrowed coefficient; adopt: the reference to term passes to the
    // record).
    void set_data(MMMTheader* term, bool adopt = false);
    // Releases the references.
    void clear();
    // The key and the rest as cells (borrowed), built on first use.
    MMMTheader* key_cell() const;
    MMMTheader* rest_cell() const;
    // Term order: the keys in the system order.
    static int compare(const MGST_plus_order& x, const MGST_plus_order& y);
    // MCM_equal_intern of the keys.
    static bool same_key(const MGST_plus_order& x, const MGST_plus_order& y);
};

// One factor: the operand, its base (of a power, else itself), the
// sign-normalised base as sort key and the kind of its exponent.
struct MGST_mult_order {
    MMMTheader* factor;
    MMMTheader* base;
    MMMTheader* key;
    uint8_t numeric_exponent;  // a number (or no power: exponent 1)
    uint8_t integer_exponent;  // an integer (or no power)

    void set_data(MMMTheader* factor, bool adopt = false);
    void clear();
    // Factor order: key, integer exponents first, numeric exponents first,
    // then the whole factors in the system order.
    static int compare(const MGST_mult_order& x, const MGST_mult_order& y);
};

// While one lives, the term order remembers the order of the pairs of sons
// it compares (the sons of a large sum are mostly shared and meet again and
// again). Only while the records it sorts hold their terms; n: the number
// of records (0: nothing is remembered). Scopes nest.
class MGST_order_memo {
public:
    explicit MGST_order_memo(size_t n);
    ~MGST_order_memo();
    MGST_order_memo(const MGST_order_memo&) = delete;
    MGST_order_memo& operator=(const MGST_order_memo&) = delete;
    // MCM_compare_intern(a, b), remembered.
    int compare(MMMTheader* a, MMMTheader* b) {
        const uintptr_t ua = reinterpret_cast<uintptr_t>(a), ub = reinterpret_cast<uintptr_t>(b);
        entry& e = table_[((ua >> 4) + 3 * (ub >> 4)) & mask_];
        if (e.a == a && e.b == b) return e.order;
        return remember(e, a, b);
    }

    // One remembered pair. The memos of one nesting depth share a table,
    // which each leaves empty again.
    struct entry {
        MMMTheader* a;
        MMMTheader* b;
        int order;
    };

private:
    int remember(entry& e, MMMTheader* a, MMMTheader* b);

    entry* table_ = nullptr;
    size_t mask_ = 0;
    size_t level_ = 0;  // nesting depth of the table
    MGST_order_memo* outer_;
};

// False: no memo remembers anything (tests compare the two ways).
extern bool MGSV_order_memo;

// The memo of the innermost MGST_order_memo, or null.
extern MGST_order_memo* MGSV_active_memo;

// The head word of a cell as MGST_plus_order::head_key reads it (0: the
// cell's order is not its head and then its sons).
uint64_t MGS_order_head(MMMTheader* cell);
// The system order of n sons in slot order, through memo when given.
inline int MGS_compare_son_slots(MMMTheader** sx, MMMTheader** sy, size_t n,
                                 MGST_order_memo* memo) {
    for (size_t i = 0; i < n; ++i) {
        if (sx[i] == sy[i]) continue;
        const int r = memo ? memo->compare(sx[i], sy[i]) : MCM_compare_intern(sx[i], sy[i]);
        if (r) return r;
    }
    return 0;
}
// MCM_compare_intern(a, b), given their head words: they decide when they
// differ, else the sons are compared one after the other, through the
// active memo when there is one.
inline int MGS_compare_with_heads(MMMTheader* a, uint64_t ha, MMMTheader* b, uint64_t hb) {
    if (!ha || !hb || a == b) return MCM_compare_intern(a, b);
    if (ha != hb) return ha < hb ? -1 : 1;
    return MGS_compare_son_slots(MMMgetPtrAdr(a, 0), MMMgetPtrAdr(b, 0),
                                 static_cast<size_t>(ha >> 48), MGSV_active_memo);
}

// ----- factors that _mult leaves as they stand ---------------------------------
// Sums that _mult keeps as factors and whose sign it leaves alone (two
// operands or more, not negative). The powers of one polynomial share their
// bases, so the last answer is kept (with a reference, so that its cell
// cannot be reused for another sum).
class MGST_positive_sums {
public:
    MGST_positive_sums() = default;
    ~MGST_positive_sums() { MMMfree(last_); }
    MGST_positive_sums(const MGST_positive_sums&) = delete;
    MGST_positive_sums& operator=(const MGST_positive_sums&) = delete;
    bool test(MMMTheader* x);

private:
    MMMTheader* last_ = nullptr;
    bool positive_ = false;
};
// The sort key of a factor that _mult keeps as it stands: an identifier
// without property, a sum that is not negative, or a power of such a base
// (any identifier) with an integer exponent; its key is its base. Null for
// every other factor.
MMMTheader* MGS_plain_factor_key(MMMTheader* f, MGST_positive_sums& sums);
// Of the operands f[0..n-1] of a product (f[0] its operator): the number of
// factors before the exact constant other than 0 and 1 that may end it (all
// n - 1 without one) when _mult could leave it as it stands: from 1 to most
// factors, and not one sum times a constant (which _mult multiplies out).
// 0 for any other product. The factors themselves are not looked at.
// (Inline: it runs for every product built without the evaluator.)
__attribute__((always_inline)) inline size_t MGS_kept_factor_count(MMMTheader* const* f, size_t n, size_t most) {
    if (n < 3) return 0;
    size_t k = n - 1;
    MMMTheader* last = f[k];
    const int16_t c = MTR_category(last);
    if (c == DOM_INT || c == CAT_BIG_INT || c == DOM_RAT) {
        // Equal cells have equal signatures.
        const uint32_t sig = last->getSig();
        if (c == DOM_INT && ((sig == MCAC_zero->getSig() && MCM_equal_intern(last, MCAC_zero)) ||
                             (sig == MCAC_one->getSig() && MCM_equal_intern(last, MCAC_one))))
            return 0;
        --k;
    }
    if (k == 0 || k > most) return 0;
    if (k == 1 && MTR_is_cat(f[1], DOM_EXPR) && MMMcounter(f[1]) > 0 && MTR_son(f[1], 0) == ID__plus)
        return 0;
    return k;
}

// Sorts n records by their order (iterative median-of-three quicksort; not
// stable).
template <class T>
void MGS_sort(T* records, size_t n);

// Records out of order are first sorted by merging their runs; when two of
// them compare equal the quicksort sorts them (its order of equal records
// is the one results keep). False: always the quicksort (tests compare the
// two ways).
extern bool MGSV_merge_runs;

// Products of several factors with a numeric coefficient are keyed by a
// view of their sons instead of a cell built for the key. False: always
// the cell (tests compare the two ways).
extern bool MGSV_key_views;

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------
// The operator identifier (borrowed) when x is a call of _less, _leequal,
// _equal, _unequal, _union, _minus, _intersect, _and, _or or _not; else
// null.
MMMTheader* MGS_special_expr(MMMTheader* x);

// Evaluates slot(domain, name of op)(args...) with MEV_eval_expr at context
// 22 and flags 0x80. The n argument references pass to the call.
MMMTheader* MGS_call_dom_slot(MMMTheader* domain, MMMTheader* op, size_t n, ...);

// ---------------------------------------------------------------------------
// Module
// ---------------------------------------------------------------------------
// Registers MGSV_const as a root; MGS_normal_exit releases the constant.
void MGS_normal_init();
void MGS_normal_exit();
// Installs MGS_minus_ as the difference service of the number operations
// (start-up does it once for every module).
void MGS_install_services();

#endif
