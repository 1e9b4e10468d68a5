#include "lang/mgs_normal.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_ops.h"
#include "arith/mca_services.h"
#include "base/mbs_idents.h"
#include "store/mtr_code.h"
#include "base/mev_error.h"
#include "lang/mee_domain.h"
#include "lang/mev_eval.h"
#include "lang/mev_flatten.h"
#include "lang/mid_ident.h"
#include "store/mcm_compare.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mmm_gc.h"

MMMTheader* MGSV_const = nullptr;
bool MGSV_merge_runs = true;
bool MGSV_key_views = true;
bool MGSV_order_memo = true;
MGST_order_memo* MGSV_active_memo = nullptr;

namespace {
// System property bits of a value record: the identifier counts as 0 / 1.
constexpr uint32_t kPropertyZero = 0x40u << MID_SYS_PROPERTY_SHIFT;
constexpr uint32_t kPropertyOne = 0x100u << MID_SYS_PROPERTY_SHIFT;
// Levels of the pairwise accumulator kept in place; more levels (beyond
// 2^20 constants in one call) grow on the heap.
constexpr size_t kFixedLevels = 19;
// Slot lookup of the compress step: domain elements only, the slot named
// by the built-in's executable.
constexpr int32_t kElementsOnly = 8;
// Context of the evaluation of a merged term (the operator index of _plus).
constexpr int32_t kCtxPlus = 15;
// Fewest records sorted by merging runs (fewer: the quicksort, which needs
// no buffers).
constexpr size_t kMergeRunsFrom = 24;
// Fewest terms whose sort remembers the order of son pairs; entries of the
// memo per term, and at most.
constexpr size_t kMemoFrom = 16;
constexpr size_t kMemoPerTerm = 2;
constexpr size_t kMemoMost = 4096;

// ----- services installed into other modules -------------------------------
MMMTheader* minus_service(MMMTheader* a, MMMTheader* b) { return MGS_minus_(a, b, false); }

// ----- small helpers -------------------------------------------------------
MMMTheader*& slot(MMMTheader* x, size_t i) { return *MMMgetPtrAdr(x, i); }

bool is_poly(MMMTheader* x) {
    const int16_t c = MTR_category(x);
    return c == DOM_POLY || c == DOM_RPOLY;
}

bool is_int(MMMTheader* x, int32_t v) {
    return MTR_category(x) == DOM_INT && MCA_int_value(x) == v;
}

bool is_integer(MMMTheader* x) {
    const int16_t c = MTR_category(x);
    return c == CAT_BIG_INT || c == DOM_INT;
}

// 0, 0.0 or the interval zero.
bool is_zero(MMMTheader* x) {
    switch (MTR_category(x)) {
    case DOM_INT:
        return MCA_int_value(x) == 0;
    case DOM_FLOAT:
        return MCA_get_sign(MCA_cat_image(x)) == 0;
    case DOM_INTERVAL:
        return ZELV_lang_services.iv_is_zero(x);
    default:
        return false;
    }
}

// A number or an interval operand of the constant arithmetic: a op b.
MMMTheader* arith(MMMTheader* a, MMMTheader* b, int op) {
    if (MTR_category(a) == DOM_INTERVAL || MTR_category(b) == DOM_INTERVAL)
        return ZELV_lang_services.iv_calc_gen(a, b, nullptr, op);
    return MCA_calc_gen(a, b, nullptr, op);
}

bool is_odd(MMMTheader* n) {
    if (MTR_category(n) == DOM_INT) return (MCA_int_value(n) & 1) != 0;
    MNST_ref r(MCA_calc_gen(n, MCAC_two, nullptr, MCA_OP_MOD));
    return is_int(r, 1);
}

// One counted evaluation; NULL for no result.
MMMTheader* eval(MMMTheader* x, int32_t context, int32_t flags) {
    MMMTheader* r = MEV_eval(x, context, flags);
    return r ? r : MMMcopy(ZELV_CAT_NULL);
}

MMMTheader* operator_ident(int op) { return op == MGS_OP_MULT ? ID__mult : ID__plus; }

// Replaces MGSV_const (taking over value; null clears it).
void set_const(MMMTheader* value) {
    MMMTheader* old = MGSV_const;
    MGSV_const = value;
    MMMfree(old);
}

// The product's constant negated, or -1 when there is none.
void negate_const() {
    if (MGSV_const) set_const(MGS_negate_(MGSV_const, true));
    else set_const(MMMcopy(MCAC_one_));
}

// ----- iterative median-of-three quicksort ------------------------------------
// Sorts positions lo..hi (inclusive) with cmp(i, j) (negative, 0, positive
// for the elements at i and j) and swp(i, j); ranges wait on the stack
// (push(lo, hi), pop(&lo, &hi) false when empty). The smaller part is taken
// next, the larger pushed.
template <class Cmp, class Swap, class Stack>
void mgs_quicksort(size_t lo, size_t hi, Cmp cmp, Swap swp, Stack& stack) {
    for (;;) {
        if (hi > lo) {
            const size_t mid = lo + (hi - lo) / 2;
            if (cmp(lo, mid) > 0) swp(lo, mid);
            if (cmp(mid, hi) > 0) swp(mid, hi);
            if (cmp(lo, mid) > 0) swp(lo, mid);
            if (hi - lo >= 3) {
                // Pivot to the front; the last element bounds the left
                // cursor, the pivot itself the right one.
                swp(lo, mid);
                size_t i = lo;
                size_t j = hi + 1;
                for (;;) {
                    do {
                        ++i;
                    } while (i < hi && cmp(i, lo) < 0);
                    do {
                        --j;
                    } while (j > lo && cmp(j, lo) > 0);
                    if (i >= j) break;
                    swp(i, j);
                }
                swp(lo, j);
                // Parts lo..j-1 and j+1..hi.
                const size_t left = j - lo;
                const size_t right = hi - j;
                if (left < right) {
                    if (right > 1) stack.push(j + 1, hi);
                    if (left > 1) {
                        hi = j - 1;
                        continue;
                    }
                } else {
                    if (left > 1) stack.push(lo, j - 1);
                    if (right > 1) {
                        lo = j + 1;
                        continue;
                    }
                }
            }
        }
        if (!stack.pop(&lo, &hi)) return;
    }
}

// Range stack of the record sort: the smaller part first keeps it below the
// bit count of the length.
struct mgs_local_stack {
    size_t pairs[2 * 64];
    size_t top = 0;
    void push(size_t lo, size_t hi) {
        pairs[top++] = lo;
        pairs[top++] = hi;
    }
    bool pop(size_t* lo, size_t* hi) {
        if (top == 0) return false;
        *hi = pairs[--top];
        *lo = pairs[--top];
        return true;
    }
};

// Range stack of the generic sort in the module's sort buffer.
struct mgs_buffer_stack {
    mgs_buffer_stack() { MGSV_sort_fill = 0; }
    void push(size_t lo, size_t hi) {
        MGS_sort_push(static_cast<int32_t>(lo));
        MGS_sort_push(static_cast<int32_t>(hi));
    }
    bool pop(size_t* lo, size_t* hi) {
        if (MGSV_sort_fill < 2) return false;
        *hi = static_cast<size_t>(MGSV_sort_data[--MGSV_sort_fill]);
        *lo = static_cast<size_t>(MGSV_sort_data[--MGSV_sort_fill]);
        return true;
    }
};

// ----- record orders -------------------------------------------------------------
// The term order's steps that need a look at the cells (below).
int compare_structural(const MGST_plus_order& x, const MGST_plus_order& y);

// Records with equal head words: their sons in slot order. The same son 0
// (the operator of most keys) and sons 1 of differing head words: those
// words decide, as they decide the system order of the two sons.
__attribute__((noinline)) int compare_all_sons(const MGST_plus_order& x,
                                               const MGST_plus_order& y) {
    return MGS_compare_son_slots(x.key_sons, y.key_sons, static_cast<size_t>(x.head_key >> 48),
                                 MGSV_active_memo);
}
inline int compare_sons(const MGST_plus_order& x, const MGST_plus_order& y) {
    if (x.son_head != y.son_head && x.son_head && y.son_head && x.key_sons[0] == y.key_sons[0])
        return x.son_head < y.son_head ? -1 : 1;
    return compare_all_sons(x, y);
}

// MGST_plus_order::compare, inlined into the sorts: most pairs differ in
// their head words.
__attribute__((always_inline)) inline int record_order(const MGST_plus_order& x,
                                                       const MGST_plus_order& y) {
    if (!x.head_key || !y.head_key) return compare_structural(x, y);
    if (x.head_key != y.head_key) return x.head_key < y.head_key ? -1 : 1;
    return compare_sons(x, y);
}
inline int record_order(const MGST_mult_order& x, const MGST_mult_order& y) {
    return MGST_mult_order::compare(x, y);
}
// record_order of records that are known to have head words (heads) or not.
template <bool heads>
__attribute__((always_inline)) inline int record_order(const MGST_plus_order& x,
                                                       const MGST_plus_order& y) {
    if (!heads) return record_order(x, y);
    if (x.head_key != y.head_key) return x.head_key < y.head_key ? -1 : 1;
    return compare_sons(x, y);
}
template <bool heads>
inline int record_order(const MGST_mult_order& x, const MGST_mult_order& y) {
    return record_order(x, y);
}

// ----- sorting by runs -----------------------------------------------------------
bool exact_number(MMMTheader* x) {
    const int16_t c = MTR_category(x);
    return c == DOM_INT || c == CAT_BIG_INT || c == DOM_RAT;
}

// True when two records that compare equal may come in either order: like
// terms with exact coefficients, whose sum is the same in every order (no
// polynomials, which are not merged). Equal factors are left to the
// quicksort.
bool order_free_tie(const MGST_plus_order& x, const MGST_plus_order& y) {
    return !is_poly(x.term) && !is_poly(y.term) && exact_number(x.coefficient) &&
           exact_number(y.coefficient) && MGST_plus_order::same_key(x, y);
}
bool order_free_tie(const MGST_mult_order&, const MGST_mult_order&) { return false; }

// Sorts records whose first run 0..end is known to ascend by merging their
// runs (descending runs reversed). Every sort gives the same order up to
// the order among equal records, so it stands for the quicksort as long as
// that order cannot show (order_free_tie); false, with the records
// untouched, as soon as two equal records could show it. out receives the
// addresses of the n records in their order.
template <bool heads, class T>
bool merge_runs(T* items, size_t n, size_t end, std::unique_ptr<T*[]>& out) {
    T* base = items;
    std::unique_ptr<T*[]> at(new T*[n]), tmp(new T*[n]);
    std::vector<size_t> bounds, next;
    for (size_t k = 0; k <= end; ++k) at[k] = base + k;
    bounds.push_back(0);
    size_t i = end + 1;
    while (i < n) {
        bounds.push_back(i);
        size_t j = i;
        if (i + 1 < n) {
            const int first = record_order<heads>(items[i], items[i + 1]);
            if (first == 0 && !order_free_tie(items[i], items[i + 1])) return false;
            j = i + 1;
            while (j + 1 < n) {
                const int c = record_order<heads>(items[j], items[j + 1]);
                if (c == 0) {
                    if (!order_free_tie(items[j], items[j + 1])) return false;
                } else if ((c < 0) != (first <= 0)) {
                    break;
                }
                ++j;
            }
            if (first > 0) {
                // Equal records in it keep no order worth keeping.
                for (size_t k = i; k <= j; ++k) at[k] = base + (j - (k - i));
                i = j + 1;
                continue;
            }
        }
        for (size_t k = i; k <= j; ++k) at[k] = base + k;
        i = j + 1;
    }
    bounds.push_back(n);
    while (bounds.size() > 2) {
        next.clear();
        const size_t runs = bounds.size() - 1;
        for (size_t r = 0; r < runs; r += 2) {
            const size_t lo = bounds[r], mid = bounds[r + 1];
            next.push_back(lo);
            if (r + 1 == runs) {
                std::copy(at.get() + lo, at.get() + mid, tmp.get() + lo);
                continue;
            }
            const size_t hi = bounds[r + 2];
            T** a = at.get() + lo;
            T** const aEnd = at.get() + mid;
            T** b = aEnd;
            T** const bEnd = at.get() + hi;
            T** w = tmp.get() + lo;
            while (a < aEnd && b < bEnd) {
                const int c = record_order<heads>(**a, **b);
                if (c == 0 && !order_free_tie(**a, **b)) return false;
                *w++ = c <= 0 ? *a++ : *b++;
            }
            w = std::copy(a, aEnd, w);
            std::copy(b, bEnd, w);
        }
        next.push_back(n);
        at.swap(tmp);
        bounds.swap(next);
    }
    out = std::move(at);
    return true;
}

// ----- record arrays -----------------------------------------------------------
// clear() of records that are not used again, inlined into the record
// arrays' release.
inline void release(MGST_plus_order& r) {
    MMMfree(r.term);
    MMMfree(r.rest);
    MMMfree(r.key);
    if (!r.coefficient_borrowed) MMMfree(r.coefficient);
}
inline void release(MGST_mult_order& r) {
    MMMfree(r.factor);
    MMMfree(r.base);
    MMMfree(r.key);
}

inline bool has_head(const MGST_plus_order& r) { return r.head_key != 0; }
inline bool has_head(const MGST_mult_order&) { return false; }

// Fills a record from an operand, whose reference passes to it. Every field
// that is released holds a reference or null before anything can fail.
inline void fill_plus_record(MGST_plus_order& r, MMMTheader* t, int mult = -1);
inline void fill_record(MGST_plus_order& r, MMMTheader* t) { fill_plus_record(r, t); }
inline void fill_record(MGST_mult_order& r, MMMTheader* t) {
    r = MGST_mult_order{};
    r.set_data(t, true);
}

// The records of one call; every reference they hold is released on every
// way out. The records are not cleared in advance: each is set when it
// is filled.
template <class T>
struct mgs_records {
    std::unique_ptr<T[]> store;
    T* items;
    size_t n;
    size_t filled = 0;
    // The records in their order (set by sort).
    std::unique_ptr<T*[]> order;
    size_t capacity;
    explicit mgs_records(size_t count)
        : store(new T[count]), items(store.get()), n(count), capacity(count) {}
    // Room for more records (the filled ones move over).
    void grow(size_t more) {
        std::unique_ptr<T[]> bigger(new T[more]);
        std::copy(items, items + filled, bigger.get());
        store.swap(bigger);
        items = store.get();
        capacity = more;
    }
    // Record i in the order.
    struct view {
        T* const* at;
        T& operator[](size_t i) const { return *at[i]; }
    };
    view sorted() const { return view{order.get()}; }
    ~mgs_records() {
        for (size_t i = 0; i < filled; ++i) release(items[i]);
    }
    mgs_records(const mgs_records&) = delete;
    mgs_records& operator=(const mgs_records&) = delete;
    // Fills the records from the operands 1..n of c, which pass their
    // references to them and are left empty, and sorts them unless they
    // are in order already.
    void fill_and_sort(MMMTheader* c) {
        bool heads = true;
        for (size_t i = 0; i < n; ++i) {
            filled = i + 1;
            MMMTheader* operand = slot(c, i + 1);
            slot(c, i + 1) = nullptr;
            fill_record(items[i], operand);
            heads = heads && has_head(items[i]);
        }
        sort(heads);
    }
    // Sorts the n filled records unless they are in order already; heads:
    // every record has a head word.
    void sort(bool heads) {
        MGST_order_memo memo(n >= kMemoFrom ? n : 0);
        bool tie = false;
        for (size_t i = 0; i + 1 < n; ++i) {
            const int c = record_order(items[i], items[i + 1]);
            if (c > 0) {
                if (!tie && MGSV_merge_runs && n >= kMergeRunsFrom &&
                    (heads ? merge_runs<true>(items, n, i, order)
                           : merge_runs<false>(items, n, i, order)))
                    return;
                MGS_sort(items, n);
                break;
            }
            tie = tie || (c == 0 && !order_free_tie(items[i], items[i + 1]));
        }
        order.reset(new T*[n]);
        for (size_t i = 0; i < n; ++i) order[i] = items + i;
    }
};

// ----- constants -----------------------------------------------------------------
// Pairwise folding like a binary counter: 2^k constants meet in a balanced
// tree of depth k, so large numbers meet numbers of similar size.
class mgs_pairwise {
public:
    // interval: the constants fold as intervals.
    explicit mgs_pairwise(int op, bool interval = false) : op_(op), interval_(interval) {}
    ~mgs_pairwise() {
        MMMfree(held_);
        for (size_t k = 0; k < top_ && k < kFixedLevels; ++k) MMMfree(fixed_[k]);
        for (MMMTheader* c : more_) MMMfree(c);
    }
    mgs_pairwise(const mgs_pairwise&) = delete;
    mgs_pairwise& operator=(const mgs_pairwise&) = delete;

    // Takes over c.
    void add(MMMTheader* c) {
        if (!held_) {
            held_ = c;
            return;
        }
        MMMTheader* carry;
        {
            MNST_ref h(held_);
            held_ = nullptr;
            MNST_ref n(c);
            carry = fold(h, n);
        }
        for (size_t k = 0;; ++k) {
            MMMTheader*& level = at(k);
            if (!level) {
                level = carry;
                if (k >= top_) top_ = k + 1;
                return;
            }
            MNST_ref used(level);
            level = nullptr;
            MNST_ref cr(carry);
            carry = fold(used, cr);
        }
    }

    // The held constant combined with the used levels in rising order; null
    // when there was no constant.
    MMMTheader* finish() {
        MNST_ref result(held_);
        held_ = nullptr;
        for (size_t k = 0; k < top_; ++k) {
            MMMTheader*& level = at(k);
            if (!level) continue;
            MNST_ref value(level);
            level = nullptr;
            if (result) result.reset(fold(result, value));
            else result.reset(value.release());
        }
        return result.release();
    }

private:
    MMMTheader*& at(size_t k) {
        if (k < kFixedLevels) return fixed_[k];
        while (more_.size() <= k - kFixedLevels) more_.push_back(nullptr);
        return more_[k - kFixedLevels];
    }
    MMMTheader* fold(MMMTheader* a, MMMTheader* b) {
        if (interval_) return ZELV_lang_services.iv_calc_gen(a, b, nullptr, op_);
        return MCA_calc_gen(a, b, nullptr, op_);
    }

    int op_;
    bool interval_;
    size_t top_ = 0;  // levels below it may hold a constant
    MMMTheader* held_ = nullptr;
    MMMTheader* fixed_[kFixedLevels] = {};
    std::vector<MMMTheader*> more_;
};

enum class mgs_kind { drop, zero, one, special, constant, keep };

bool is_set(MMMTheader* x) { return MTR_category(x) == DOM_SET; }

mgs_kind classify_other(MMMTheader* x, int16_t c, int16_t first, int16_t last) {
    if (c == DOM_NULL) return mgs_kind::drop;
    if (c == DOM_IDENT) {
        if (MMMTheader* record = MID_get_value(x)) {
            const uint32_t flags = MNS_value_flags(record);
            if (flags & MNS_VALUE_PROPERTY) {
                if (flags & kPropertyZero) return mgs_kind::zero;
                if (flags & kPropertyOne) return mgs_kind::one;
            }
        }
    }
    if (c == DOM_SET || MGS_special_expr(x)) return mgs_kind::special;
    if (c >= first && c <= last) return mgs_kind::constant;
    return mgs_kind::keep;
}

// Sums, products and powers, by far the most frequent operands, are kept
// without further look.
inline mgs_kind classify(MMMTheader* x, int16_t first, int16_t last) {
    const int16_t c = MTR_category(x);
    if (c == DOM_EXPR && (c < first || c > last) && MMMcounter(x) > 0) {
        MMMTheader* op = MTR_son(x, 0);
        if (op && (op == ID__mult || op == ID__power || op == ID__plus)) return mgs_kind::keep;
    }
    return classify_other(x, c, first, last);
}

// Combines two pending special operands (both references taken over): a
// set through DOM_SET's slot with the set first, else through the slot on
// the operator of the pending one.
MMMTheader* combine_special(MMMTheader* pending, MMMTheader* fresh, int op) {
    MMMTheader* opId = operator_ident(op);
    if (is_set(pending)) return MGS_call_dom_slot(ID_DOM_SET, opId, 2, pending, fresh);
    if (is_set(fresh)) return MGS_call_dom_slot(ID_DOM_SET, opId, 2, fresh, pending);
    MNST_ref domain(MMMcopy(MGS_special_expr(pending)));
    return MGS_call_dom_slot(domain, opId, 2, pending, fresh);
}

// The exponent of a factor record (borrowed).
MMMTheader* exponent_of(const MGST_mult_order& r) {
    if (r.base != r.factor) return MTR_son(r.factor, 2);
    return MCAC_one;
}

// x + y for two numeric exponent sums (y borrowed; *sum taken and replaced).
void add_to(MNST_ref& sum, MMMTheader* y) {
    if (sum) sum.reset(MCA_calc_gen(sum, y, nullptr, MCA_OP_ADD));
    else sum.reset(MMMcopy(y));
}

// _power(b, e), built; both gain a reference.
MMMTheader* power_of(MMMTheader* b, MMMTheader* e) { return MTR_new_cat_expr(ID__power, 2, b, e); }

// Writes the operands of a walk into sons 1, 2, ... of a cell.
struct mgs_writer {
    MMMTheader* cell;
    size_t next = 1;
    explicit mgs_writer(MMMTheader* c) : cell(c) {}
    // Takes over x.
    void put(MMMTheader* x) { slot(cell, next++) = x; }
    size_t count() const { return next - 1; }
};

// Closes the empty slots among the operands 1..*count.
void close_gaps(MMMTheader* c, size_t* count) {
    size_t w = 1;
    for (size_t i = 1; i <= *count; ++i) {
        MMMTheader* x = slot(c, i);
        if (!x) continue;
        if (w != i) {
            slot(c, w) = x;
            slot(c, i) = nullptr;
        }
        ++w;
    }
    *count = w - 1;
}

bool is_not_call(MMMTheader* x) {
    return ID__not && MTR_category(x) == DOM_EXPR && MMMcounter(x) > 0 && MTR_son(x, 0) == ID__not;
}

}  // namespace

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------
namespace {

// MTR_is_mult, without the structural compare when the operator is the
// identifier itself.
inline bool is_mult(MMMTheader* t) {
    return MTR_is_cat(t, DOM_EXPR) && MMMcounter(t) > 0 &&
           ((ID__mult && MTR_son(t, 0) == ID__mult) || MTR_is_mult(t));
}

// A key's son count, category and signature as one word ordered as the
// system order orders them: counts, then categories, then signatures as
// signed words. 0 for a count beyond 16 bits.
inline uint64_t pack_head(size_t count, int16_t category, uint32_t sig) {
    if (count >= 0x10000) return 0;
    return (static_cast<uint64_t>(count) << 48) |
           (static_cast<uint64_t>(static_cast<uint16_t>(category) ^ 0x8000u) << 32) |
           static_cast<uint64_t>(sig ^ 0x80000000u);
}

// The head word of a key cell whose order after the head is that of its
// sons; 0 for other cells (data bytes, booleans, sets, other memory types).
uint64_t cell_head(MMMTheader* k) {
    if (k->getType() != MMM_CAT || k->getSize() != 4) return 0;
    int16_t cat;
    std::memcpy(&cat, k->getMem(), 2);
    if (cat == DOM_BOOL || cat == DOM_SET) return 0;
    return pack_head(k->getCount(), cat, k->getSig());
}

// The record's son_head: the head word of son 1 of a key with a head word
// and two sons or more.
uint64_t son_head_of(uint64_t head, MMMTheader** sons) {
    if ((head >> 48) < 2 || !sons[1]) return 0;
    return cell_head(sons[1]);
}

// What the system order reads of a key before its sons.
struct key_head {
    MMMTheader* cell;   // the key, or the term whose sons it views
    size_t count;       // sons
    uint32_t sig;
    uint16_t type;
    int16_t category;
    size_t size;        // data bytes
};

key_head head_of(const MGST_plus_order& r) {
    if (r.key) {
        MMMTheader* k = r.key;
        int16_t cat = 0;
        if (k->getSize() >= 2) std::memcpy(&cat, k->getMem(), 2);
        return key_head{k, k->getCount(), k->getSig(), k->getType(), cat, k->getSize()};
    }
    // A fresh expression cell: category DOM_EXPR, flags 0, no further data.
    return key_head{r.term, r.view_count, r.view_sig, MMM_CAT, DOM_EXPR, 4};
}

// The system order of two keys of which at least one is a view, step by
// step as MCM_compare_intern walks two category cells: memory type, son
// count, category, data size, signature, then the sons in slot order.
int compare_heads(const key_head& a, const key_head& b) {
    if (a.type != b.type) return static_cast<int>(a.type) - static_cast<int>(b.type);
    if (a.count != b.count) return static_cast<int>(a.count) - static_cast<int>(b.count);
    if (a.category != b.category) return a.category - b.category;
    if (a.size != b.size) return static_cast<int>(a.size) - static_cast<int>(b.size);
    // Equal sizes: one of them views a fresh cell of 4 bytes and the other
    // is a DOM_EXPR (neither boolean nor set) of 4 bytes too.
    const int32_t ga = static_cast<int32_t>(a.sig), gb = static_cast<int32_t>(b.sig);
    if (ga != gb) return ga < gb ? -1 : 1;
    return MGS_compare_son_slots(MMMgetPtrAdr(a.cell, 0), MMMgetPtrAdr(b.cell, 0), a.count,
                                 nullptr);
}

}  // namespace

namespace {

// The category of a category cell with at least 4 data bytes (else -1) and
// whether it has exactly 4: what real_or_complex and cell_head read.
struct cat_of {
    int16_t category = -1;
    bool four = false;
    explicit cat_of(MMMTheader* x) {
        if (!x || x->getType() != MMM_CAT || x->getSize() < 4) return;
        std::memcpy(&category, x->getMem(), 2);
        four = x->getSize() == 4;
    }
    bool real_or_complex() const {
        return (category >= CAT_BIG_INT && category <= DOM_RAT) || category == DOM_COMPLEX;
    }
};

// MGST_plus_order::set_data (the term's reference passes to the record),
// inlined into the fill of the records.
// mult: whether t is a product, when known (else -1).
__attribute__((always_inline)) inline void fill_plus_record(MGST_plus_order& r, MMMTheader* t,
                                                            int mult) {
    r.term = t;
    r.rest = r.key = nullptr;
    const size_t n = MMMcounter(t);
    MMMTheader* last = n >= 3 ? MTR_son(t, n - 1) : nullptr;
    if (n >= 3 && (mult < 0 ? is_mult(t) : mult == 1) && cat_of(last).real_or_complex()) {
        r.coefficient = last;
        r.coefficient_borrowed = true;
        if (n == 3) {
            r.rest = MMMcopy(MTR_son(t, 1));
        } else {
            MMMTheader* first = MTR_son(t, 1);
            const cat_of c1(first);
            if (MGSV_key_views && !cat_of(MTR_son(t, n - 2)).real_or_complex() &&
                !c1.real_or_complex()) {
                // A product without a number at either end is not negative:
                // its key is itself, viewed in the term.
                r.view_count = n - 1;
                // A category cell without data words signs with the sum of its
                // sons' signatures: the view's is the term's less the last son's.
                uint32_t sig = 0;
                if (t->getSize() == 4) {
                    sig = t->getSig() - last->getSig();
                } else {
                    for (size_t i = 0; i + 1 < n; ++i)
                        if (MMMTheader* s = MTR_son(t, i)) sig += s->getSig();
                }
                r.view_sig = sig;
                r.head_key = pack_head(n - 1, DOM_EXPR, sig);
                r.key_sons = MMMgetPtrAdr(t, 0);
                // son_head_of: the head word of son 1 (the view has n - 1 >= 3 sons).
                r.son_head = r.head_key && first && c1.four && c1.category != DOM_BOOL &&
                                     c1.category != DOM_SET
                                 ? pack_head(first->getCount(), c1.category, first->getSig())
                                 : 0;
                return;
            }
            MMMTheader* rest = MTR_new_cat_expr(n - 1);
            r.rest = rest;
            for (size_t i = 0; i + 1 < n; ++i) slot(rest, i) = MMMcopy(MTR_son(t, i));
            MSG_sig(rest);
        }
    } else {
        r.coefficient = MMMcopy(MCAC_one);
        r.coefficient_borrowed = false;
        r.rest = MMMcopy(t);
    }
    r.view_count = 0;
    r.view_sig = 0;
    r.key = MGS_is_neg(r.rest, true) ? MGS_negate_(r.rest, true) : MMMcopy(r.rest);
    r.head_key = cell_head(r.key);
    r.key_sons = MMMgetPtrAdr(r.key, 0);
    r.son_head = son_head_of(r.head_key, r.key_sons);
}

}  // namespace

void MGST_plus_order::set_data(MMMTheader* t, bool adopt) {
    fill_plus_record(*this, adopt ? t : MMMcopy(t));
}

MMMTheader* MGST_plus_order::key_cell() const {
    if (!key) {
        MMMTheader* r = MTR_new_cat_expr(view_count);
        for (size_t i = 0; i < view_count; ++i) slot(r, i) = MMMcopy(MTR_son(term, i));
        MSG_sig(r);
        rest = r;
        key = MMMcopy(r);
    }
    return key;
}

MMMTheader* MGST_plus_order::rest_cell() const {
    key_cell();
    return rest;
}

void MGST_plus_order::clear() {
    MMMfree(term);
    MMMfree(rest);
    MMMfree(key);
    if (!coefficient_borrowed) MMMfree(coefficient);
    term = rest = key = coefficient = nullptr;
    coefficient_borrowed = false;
}

namespace {

// The term order of records without a head word for one of them.
int compare_structural(const MGST_plus_order& x, const MGST_plus_order& y) {
    if (x.key && y.key) return MCM_compare_intern(x.key, y.key);
    return compare_heads(head_of(x), head_of(y));
}

}  // namespace

uint64_t MGS_order_head(MMMTheader* cell) { return cell ? cell_head(cell) : 0; }

// ----- factors that _mult leaves as they stand ---------------------------------
bool MGST_positive_sums::test(MMMTheader* x) {
    if (!MTR_is_cat(x, DOM_EXPR) || MMMcounter(x) < 3 || MTR_son(x, 0) != ID__plus) return false;
    if (x == last_) return positive_;
    positive_ = !MGS_is_neg(x, true);
    MMMfree(last_);
    last_ = MMMcopy(x);
    return positive_;
}

MMMTheader* MGS_plain_factor_key(MMMTheader* f, MGST_positive_sums& sums) {
    if (MTR_category(f) == DOM_IDENT) {
        MMMTheader* rec = MID_get_value(f);
        return !rec || !(MNS_value_flags(rec) & MNS_VALUE_PROPERTY) ? f : nullptr;
    }
    if (sums.test(f)) return f;
    if (!MTR_is_cat(f, DOM_EXPR) || MMMcounter(f) != 3 || MTR_son(f, 0) != ID__power ||
        MTR_category(MTR_son(f, 2)) != DOM_INT)
        return nullptr;
    MMMTheader* b = MTR_son(f, 1);
    return MTR_category(b) == DOM_IDENT || sums.test(b) ? b : nullptr;
}

int MGST_plus_order::compare(const MGST_plus_order& x, const MGST_plus_order& y) {
    return record_order(x, y);
}

// ----- remembered orders of son pairs -----------------------------------------------
namespace {

// The table of the memos of one nesting depth (empty between them) and the
// entries the present one has filled.
struct mgs_memo_level {
    std::unique_ptr<MGST_order_memo::entry[]> table;
    size_t size = 0;
    std::vector<MGST_order_memo::entry*> filled;
};
std::vector<mgs_memo_level> mgs_memo_levels;
size_t mgs_memo_depth = 0;

}  // namespace

// A scope for 0 records keeps no memo, also not the outer one: the cells an
// outer memo knows may die, and new ones be made at their addresses.
MGST_order_memo::MGST_order_memo(size_t n) : outer_(MGSV_active_memo) {
    MGSV_active_memo = nullptr;
    if (n == 0 || !MGSV_order_memo) return;
    size_t size = 64;
    while (size < kMemoPerTerm * n && size < kMemoMost) size *= 2;
    if (mgs_memo_levels.size() <= mgs_memo_depth) mgs_memo_levels.resize(mgs_memo_depth + 1);
    mgs_memo_level& level = mgs_memo_levels[mgs_memo_depth];
    if (level.size < size) {
        level.table.reset(new entry[size]());
        level.size = size;
    }
    table_ = level.table.get();
    mask_ = size - 1;
    level_ = mgs_memo_depth++;
    MGSV_active_memo = this;
}

MGST_order_memo::~MGST_order_memo() {
    MGSV_active_memo = outer_;
    if (!table_) return;
    mgs_memo_depth = level_;
    mgs_memo_level& level = mgs_memo_levels[level_];
    for (entry* e : level.filled) *e = entry{};
    level.filled.clear();
}

int MGST_order_memo::remember(entry& e, MMMTheader* a, MMMTheader* b) {
    const int r = MCM_compare_intern(a, b);
    if (!e.a && !e.b) mgs_memo_levels[level_].filled.push_back(&e);
    e = entry{a, b, r};
    return r;
}

namespace {

// Two records with equal head words: their key sons are equal one by one.
inline bool same_key_sons(const MGST_plus_order& x, const MGST_plus_order& y) {
    const size_t n = static_cast<size_t>(x.head_key >> 48);
    MMMTheader** sx = x.key_sons;
    MMMTheader** sy = y.key_sons;
    for (size_t i = 0; i < n; ++i) {
        MMMTheader* a = sx[i];
        MMMTheader* b = sy[i];
        if (a == b) continue;
        // MCM_equal_intern's first test, without the call.
        if (!a || !b || a->getSig() != b->getSig() || a->getType() != b->getType()) return false;
        if (!MCM_equal_intern(a, b)) return false;
    }
    return true;
}

}  // namespace

// MCM_equal_intern of the keys: a view equals a fresh expression cell with
// equal sons, so a cell it is compared with must have no flags that count.
bool MGST_plus_order::same_key(const MGST_plus_order& x, const MGST_plus_order& y) {
    if (x.head_key && y.head_key) {
        // Son counts, categories or signatures that differ; else two keys
        // of 4 data bytes each (a view: a fresh cell without flags).
        if (x.head_key != y.head_key) return false;
        if (x.key && y.key) return MCM_equal_intern(x.key, y.key);
        for (const MGST_plus_order* r : {&x, &y}) {
            if (!r->key) continue;
            int16_t flags = 0;
            std::memcpy(&flags, r->key->getMem() + 2, 2);
            if (flags & MCM_FLAG_MASK) return false;
        }
        return same_key_sons(x, y);
    }
    if (x.key && y.key) return MCM_equal_intern(x.key, y.key);
    if (!x.key && !y.key && (x.view_count != y.view_count || x.view_sig != y.view_sig))
        return false;
    const key_head a = head_of(x), b = head_of(y);
    if (a.sig != b.sig || a.type != b.type || a.count != b.count || a.category != b.category ||
        a.size != b.size)
        return false;
    for (const MGST_plus_order* r : {&x, &y}) {
        if (!r->key) continue;
        int16_t flags = 0;
        std::memcpy(&flags, r->key->getMem() + 2, 2);
        if (flags & MCM_FLAG_MASK) return false;
    }
    MMMTheader** sa = MMMgetPtrAdr(a.cell, 0);
    MMMTheader** sb = MMMgetPtrAdr(b.cell, 0);
    for (size_t i = 0; i < a.count; ++i)
        if (sa[i] != sb[i] && !MCM_equal_intern(sa[i], sb[i])) return false;
    return true;
}

void MGST_mult_order::set_data(MMMTheader* f, bool adopt) {
    factor = adopt ? f : MMMcopy(f);
    if (MMMcounter(f) == 3 && MTR_is_power(f)) {
        MMMTheader* e = MTR_son(f, 2);
        base = MMMcopy(MTR_son(f, 1));
        numeric_exponent = MCA_is_number(e) ? 1 : 0;
        integer_exponent = is_integer(e) ? 1 : 0;
    } else {
        base = MMMcopy(f);
        numeric_exponent = 1;
        integer_exponent = 1;
    }
    key = MGS_is_neg(base, true) ? MGS_negate_(base, true) : MMMcopy(base);
}

void MGST_mult_order::clear() {
    MMMfree(factor);
    MMMfree(base);
    MMMfree(key);
    factor = base = key = nullptr;
}

int MGST_mult_order::compare(const MGST_mult_order& x, const MGST_mult_order& y) {
    const int k = MCM_compare_intern(x.key, y.key);
    if (k != 0) return k;
    if (x.integer_exponent != y.integer_exponent) return x.integer_exponent ? -1 : 1;
    if (x.numeric_exponent != y.numeric_exponent) return x.numeric_exponent ? -1 : 1;
    return MCM_compare_intern(x.factor, y.factor);
}

template <class T>
void MGS_sort(T* records, size_t n) {
    if (n < 2) return;
    mgs_local_stack stack;
    mgs_quicksort(
        0, n - 1, [records](size_t i, size_t j) { return record_order(records[i], records[j]); },
        [records](size_t i, size_t j) { std::swap(records[i], records[j]); }, stack);
}

template void MGS_sort<MGST_plus_order>(MGST_plus_order* records, size_t n);
template void MGS_sort<MGST_mult_order>(MGST_mult_order* records, size_t n);

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------
bool MGS_combine_constants(MMMTheader** cell, int16_t first, int16_t last, int op, size_t* count,
                           MMMTheader** special) {
    *special = nullptr;
    MMMTheader* c = *cell;
    const size_t n = MMMcounter(c);
    if (n == 0) {
        *count = 0;
        return false;
    }
    // The constants fold as intervals when an operand is an interval.
    bool interval = false;
    for (size_t i = 1; i < n && !interval; ++i)
        interval = MTR_category(MTR_son(c, i)) == DOM_INTERVAL;

    mgs_pairwise constants(op, interval);
    MNST_ref pending;
    bool changed = false;
    size_t w = 1;  // first free slot
    for (size_t i = 1; i < n; ++i) {
        MMMTheader* x = MTR_son(c, i);
        if (!x) continue;
        mgs_kind kind = classify(x, first, last);
        if (kind == mgs_kind::keep) {
            if (w != i) {
                if (!changed) {
                    c = MMMchange(cell);
                    changed = true;
                }
                slot(c, w) = slot(c, i);
                slot(c, i) = nullptr;
            }
            ++w;
            continue;
        }
        // Already in order: one constant, last, that stays as it is.
        if (w == i && kind == mgs_kind::constant && i + 1 == n && !interval &&
            !(op == MGS_OP_MULT && is_zero(x)) &&
            !(i > 1 && ((op == MGS_OP_MULT && is_int(x, 1)) || (op == MGS_OP_PLUS && is_zero(x))))) {
            *count = n - 1;
            return true;
        }
        if (!changed) {
            c = MMMchange(cell);
            changed = true;
        }
        MNST_ref cur(slot(c, i));
        slot(c, i) = nullptr;
        for (bool again = false;; again = true) {
            if (again) kind = classify(cur, first, last);
            if (kind == mgs_kind::drop) break;
            if (kind == mgs_kind::zero || kind == mgs_kind::one) {
                cur.reset(MCA_new_int(kind == mgs_kind::zero ? 0 : 1));
                if (classify(cur, first, last) != mgs_kind::constant) {
                    slot(c, w++) = cur.release();
                    break;
                }
                constants.add(cur.release());
                break;
            }
            if (kind == mgs_kind::special) {
                if (!pending) {
                    pending.reset(cur.release());
                    break;
                }
                MMMTheader* r = combine_special(pending.release(), cur.release(), op);
                cur.reset(r);
                if (is_set(r) || MGS_special_expr(r)) {
                    pending.reset(cur.release());
                    break;
                }
                continue;  // the result is an operand like any other
            }
            if (kind == mgs_kind::constant) {
                constants.add(cur.release());
                break;
            }
            slot(c, w++) = cur.release();
            break;
        }
    }

    bool appended = false;
    MMMTheader* result = constants.finish();
    if (result) {
        const size_t kept = w - 1;
        if (op == MGS_OP_MULT && is_zero(result)) {
            for (size_t i = 1; i < w; ++i) {
                MMMfree(slot(c, i));
                slot(c, i) = nullptr;
            }
            slot(c, 1) = result;
            w = 2;
            appended = true;
        } else if (kept > 0 && ((op == MGS_OP_MULT && is_int(result, 1)) ||
                                (op == MGS_OP_PLUS && is_zero(result)))) {
            MMMfree(result);
        } else {
            slot(c, w++) = result;
            appended = true;
        }
    }
    if (changed) MSG_sig(c);
    *count = w - 1;
    *special = pending.release();
    return appended;
}

// ---------------------------------------------------------------------------
// Like terms
// ---------------------------------------------------------------------------
namespace {

// MGST_plus_order::same_key with the steps for two views inlined: neighbours
// in the sorted order mostly share their head word and differ in the
// signature of a son.
inline bool same_term_key(const MGST_plus_order& x, const MGST_plus_order& y) {
    if (x.key || y.key || !x.head_key || !y.head_key) return MGST_plus_order::same_key(x, y);
    // Sons 1 of differing head words are not equal.
    return x.head_key == y.head_key && x.son_head == y.son_head && same_key_sons(x, y);
}

}  // namespace

namespace {

// The like terms of the sorted records merged into the operands 1, 2, ...
// of c (*count of them), then MGS_compress. polys: some term may be a
// polynomial (which is not merged).
void combine_terms(MMMTheader* c, mgs_records<MGST_plus_order>& records, size_t* count,
                   int32_t a, int32_t b, MMMTheader* env, bool polys = true) {
    const size_t n = records.n;
    const auto r = records.sorted();

    // A term that stays as it is moves from its record to the sum, and the
    // record lets go of the rest (it is not read again). Every record is
    // left empty, so that the records need no release at the end.
    auto take = [](MGST_plus_order& t) {
        MMMTheader* x = t.term;
        t.term = nullptr;
        t.clear();
        return x;
    };
    mgs_writer out(c);
    for (size_t i = 0; i < n;) {
        MGST_plus_order& head = r[i];
        if (polys && is_poly(head.term)) {
            out.put(take(head));
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < n && same_term_key(r[j], head)) ++j;
        if (j - i == 1) {
            out.put(take(head));
            i = j;
            continue;
        }
        MNST_ref coefficient(MMMcopy(MCAC_zero));
        for (size_t k = i; k < j; ++k) {
            const MGST_plus_order& t = r[k];
            MMMTheader* op = MTR_category(t.term) == DOM_EXPR ? MTR_son(t.term, 0) : nullptr;
            if (MTR_category(op) == DOM_IDENT && op != ID__mult) {
                const bool same = MCM_equal_intern(head.key_cell(), t.term);
                coefficient.reset(
                    MCA_calc_gen(coefficient, MCAC_one, nullptr, same ? MCA_OP_ADD : MCA_OP_SUB));
            } else {
                const bool same = MCM_equal_intern(head.key_cell(), t.rest_cell());
                coefficient.reset(MCA_calc_gen(coefficient, t.coefficient, nullptr,
                                               same ? MCA_OP_ADD : MCA_OP_SUB));
            }
        }
        if (is_zero(coefficient)) {
            // the terms cancel
        } else if (is_int(coefficient, 1)) {
            out.put(MMMcopy(head.key_cell()));
        } else {
            // When the sum's operands were values already (only flattened),
            // so is the key: its product with the coefficient is then only
            // flattened too, instead of normalising the key again, as a tree
            // (exponential in the nesting of shared subterms).
            MNST_ref product(MTR_new_cat_expr(ID__mult, 2, head.key_cell(), coefficient.get()));
            MMMTheader* v = eval(product, kCtxPlus, MEV_FLAG_NORMALISE | (b & MEV_FLAG_FLAT_ONLY));
            if (MTR_category(v) == DOM_NULL) MMMfree(v);
            else out.put(v);
        }
        for (size_t k = i; k < j; ++k) r[k].clear();
        i = j;
    }
    records.filled = 0;
    *count = out.count();
    MGS_compress(c, count, 0, ID__plus, a, b, env);
}

// What the records of a plain sum take: calls of _plus, _mult and _power,
// and identifiers that do not count as 0 or 1 (keep); exact numbers and
// identifiers that count as 0 or 1 (zero, one: constants); anything else
// (special).
// *mult: whether a call kept is a product.
__attribute__((always_inline)) inline mgs_kind plain_kind(MMMTheader* x, int* mult) {
    const int16_t c = MTR_category(x);
    if (c == DOM_EXPR) {
        MMMTheader* op = MMMcounter(x) > 0 ? MTR_son(x, 0) : nullptr;
        *mult = op == ID__mult;
        return op && (op == ID__mult || op == ID__power || op == ID__plus) ? mgs_kind::keep
                                                                           : mgs_kind::special;
    }
    *mult = -1;
    if (c == DOM_INT || c == CAT_BIG_INT || c == DOM_RAT) return mgs_kind::constant;
    if (c != DOM_IDENT) return mgs_kind::special;
    const mgs_kind kind = classify_other(x, c, CAT_BIG_INT, DOM_INTERVAL);
    return kind == mgs_kind::keep || kind == mgs_kind::zero || kind == mgs_kind::one
               ? kind
               : mgs_kind::special;
}

}  // namespace

void MGS_sort_and_combine_summands(MMMTheader** cell, size_t* count, int32_t a, int32_t b,
                                   MMMTheader* env) {
    const size_t n = *count;
    if (n < 2) return;
    MMMTheader* c = MMMchange(cell);
    mgs_records<MGST_plus_order> records(n);
    records.fill_and_sort(c);
    combine_terms(c, records, count, a, b, env);
}

bool MGS_sort_and_combine_plain_summands(MMMTheader** cell, size_t* count, MMMTheader** constant,
                                         bool splice, int32_t a, int32_t b, MMMTheader* env) {
    *constant = nullptr;
    const size_t n = *count;
    if (splice && MTR_son(*cell, 0) != ID__plus) return false;
    MMMTheader* c = MMMchange(cell);
    mgs_records<MGST_plus_order> records(n);
    // The constants (borrowed) in their order with their kinds; they stay in
    // their slots or nested sums until every operand has been seen, and so
    // do the nested sums (left: their positions).
    std::vector<std::pair<MMMTheader*, mgs_kind>> constants;
    std::vector<size_t> left;
    // The records that hold an operand of a nested sum (a reference of
    // their own), in rising order.
    std::vector<size_t> inner;
    bool heads = true;
    // Not a plain sum: the operands taken from slots 1..i-1 go back.
    auto give_back = [&](size_t i) {
        size_t k = 0, skip = 0;
        for (size_t j = 1; j < i; ++j) {
            if (slot(c, j)) continue;
            while (skip < inner.size() && inner[skip] == k) {
                ++skip;
                ++k;
            }
            slot(c, j) = records.items[k].term;
            records.items[k++].term = nullptr;
        }
        return false;
    };
    for (size_t i = 1; i <= n; ++i) {
        MMMTheader* x = slot(c, i);
        int mult = -1;
        const mgs_kind kind = x ? plain_kind(x, &mult) : mgs_kind::special;
        if (kind == mgs_kind::keep) {
            if (splice && mult == 0 && MMMcounter(x) >= 2 && MTR_son(x, 0) == ID__plus) {
                // A nested sum: its operands in its place, as MGS_flat splices them.
                const size_t k = MMMcounter(x);
                for (size_t j = 1; j < k; ++j) {
                    MMMTheader* y = MTR_son(x, j);
                    int innerMult = -1;
                    const mgs_kind yk = y ? plain_kind(y, &innerMult) : mgs_kind::special;
                    if (yk == mgs_kind::keep) {
                        if (records.filled == records.capacity) records.grow(2 * records.capacity);
                        inner.push_back(records.filled);
                        MGST_plus_order& r = records.items[records.filled++];
                        fill_plus_record(r, MMMcopy(y), innerMult);
                        heads = heads && has_head(r);
                    } else if (yk != mgs_kind::special) {
                        constants.emplace_back(y, yk);
                    } else {
                        return give_back(i);
                    }
                }
                // Room for one record for each operand behind it.
                if (records.capacity - records.filled < n - i)
                    records.grow(std::max(2 * records.capacity, records.filled + (n - i)));
                left.push_back(i);
                continue;
            }
            MGST_plus_order& r = records.items[records.filled++];
            slot(c, i) = nullptr;
            // Two calls: each inlined copy knows whether x is a product.
            if (mult == 1) fill_plus_record(r, x, 1);
            else fill_plus_record(r, x, 0);
            heads = heads && has_head(r);
            continue;
        }
        if (kind == mgs_kind::special) return give_back(i);
        constants.emplace_back(x, kind);
        left.push_back(i);
    }
    // The constants in their order, as MGS_combine_constants folds them.
    const size_t kept = records.filled;
    if (!constants.empty()) {
        mgs_pairwise folded(MGS_OP_PLUS);
        for (const auto& [x, kind] : constants) {
            if (kind == mgs_kind::constant) folded.add(MMMcopy(x));
            else folded.add(MCA_new_int(kind == mgs_kind::zero ? 0 : 1));
        }
        MNST_ref k(folded.finish());
        if (!(kept > 0 && is_zero(k))) *constant = k.release();
    }
    for (size_t i : left) {
        MMMfree(slot(c, i));
        slot(c, i) = nullptr;
    }
    records.n = kept;
    if (kept == 0) {
        *count = 0;
        return true;
    }
    // Room for the terms when nested sums brought more.
    if (kept > n) c = MMMnewcounter(cell, kept + 1);
    records.sort(heads);
    combine_terms(c, records, count, a, b, env, false);
    return true;
}

// ---------------------------------------------------------------------------
// Like factors
// ---------------------------------------------------------------------------
void MGS_sort_and_combine_factors(MMMTheader** cell, size_t* count, uint8_t* sign, int32_t a,
                                  int32_t b, MMMTheader* env) {
    if (MGSV_const) {
        if (MGS_is_neg(MGSV_const, true)) {
            set_const(MGS_negate_(MGSV_const, true));
            *sign ^= 1;
        }
        if (is_int(MGSV_const, 1)) set_const(nullptr);
    }
    const size_t n = *count;
    if (n == 0) return;
    MMMTheader* c = MMMchange(cell);
    mgs_records<MGST_mult_order> records(n);
    records.fill_and_sort(c);
    const auto r = records.sorted();

    mgs_writer out(c);
    size_t i = 0;
    while (i < n) {
        const MGST_mult_order& head = r[i];
        if (is_poly(head.factor)) {
            out.put(MMMcopy(head.factor));
            ++i;
            continue;
        }
        if (head.numeric_exponent) {
            MMMTheader* key = head.key;
            size_t j = i + 1;
            while (j < n && r[j].numeric_exponent && MCM_equal_intern(r[j].key, key)) ++j;
            if (j - i == 1 && MCM_equal_intern(head.base, key)) {
                out.put(MMMcopy(head.factor));
                i = j;
            } else {
                // Exponent sums of the factors with base B (P) and -B (N).
                MNST_ref p;
                MNST_ref nsum;
                const bool numericBase = MCA_is_number(key);
                bool changed = false;
                for (size_t k = i; k < j; ++k) {
                    const MGST_mult_order& f = r[k];
                    add_to(MCM_equal_intern(f.base, key) ? p : nsum, exponent_of(f));
                    if (numericBase && !changed) {
                        MNST_ref v(eval(f.factor, MEV_CTX_ARG, MEV_FLAG_NORMALISE));
                        changed = !MCM_equal_intern(v, f.factor);
                    }
                }
                MNST_ref base(MMMcopy(key));
                if (nsum && !is_zero(nsum)) {
                    if (is_integer(nsum)) {
                        if (is_odd(nsum)) negate_const();
                        add_to(p, nsum);
                    } else if (p && is_integer(p)) {
                        if (is_odd(p)) negate_const();
                        p.reset(MCA_calc_gen(p, nsum, nullptr, MCA_OP_ADD));
                        base.reset(MGS_negate_(key, true));
                    } else {
                        MNST_ref negated(MGS_negate_(key, true));
                        out.put(power_of(negated, nsum));
                    }
                }
                if (p && !is_zero(p)) {
                    if (!changed && MCA_is_number(base)) {
                        MNST_ref power(power_of(base, p));
                        MMMTheader* v = eval(power, MEV_CTX_ARG, MEV_FLAG_NORMALISE);
                        if (MCA_is_number(v)) {
                            if (MGSV_const) {
                                MNST_ref value(v);
                                set_const(arith(MGSV_const, value, MCA_OP_MUL));
                            } else {
                                set_const(v);
                            }
                        } else if (MTR_category(v) == DOM_NULL) {
                            MMMfree(v);
                        } else {
                            out.put(v);
                        }
                    } else if (is_int(p, 1)) {
                        out.put(MMMcopy(base));
                    } else {
                        out.put(power_of(base, p));
                    }
                }
                i = j;
            }
        }
        // Factors with exponents that are no numbers: runs of equal ones.
        while (i < n && !r[i].numeric_exponent) {
            size_t j = i + 1;
            while (j < n && !r[j].numeric_exponent && MCM_equal_intern(r[j].factor, r[i].factor))
                ++j;
            if (j - i == 1) {
                out.put(MMMcopy(r[i].factor));
            } else {
                MNST_ref e(MGS_mult_exponent(exponent_of(r[i]), static_cast<long>(j - i)));
                if (is_int(e, 1)) out.put(MMMcopy(r[i].base));
                else out.put(power_of(r[i].base, e));
            }
            i = j;
        }
    }
    *count = out.count();
    MGS_compress(c, count, 0, ID__mult, a, b, env);
}

MMMTheader* MGS_mult_exponent(MMMTheader* e, long j) {
    if (j == 1) return MMMcopy(e);
    if (j == 0) return MMMcopy(MCAC_zero);
    MNST_ref times(MCA_new_int(static_cast<int32_t>(j)));
    if (!MTR_is_mult(e) || MMMcounter(e) < 2) return MTR_new_cat_expr(ID__mult, 2, e, times.get());
    MNST_ref c(MMMcopy(e));
    MMMchange(c.addr());
    const size_t n = MMMcounter(c);
    MMMTheader* last = MTR_son(c, n - 1);
    const int16_t lc = MTR_category(last);
    if ((lc >= CAT_BIG_INT && lc <= DOM_RAT) || lc == DOM_COMPLEX || lc == DOM_INTERVAL) {
        MMMTheader* product = arith(last, times, MCA_OP_MUL);
        if (is_int(product, 1)) {
            MMMfree(product);
            if (n == 3) return MMMcopy(MTR_son(c, 1));
            MMMnewcounter(c.addr(), n - 1);
        } else {
            MMMfree(slot(c, n - 1));
            slot(c, n - 1) = product;
        }
    } else {
        MMMnewcounter(c.addr(), n + 1);
        slot(c, n) = times.release();
    }
    MSG_sig(c);
    return c.release();
}

// ---------------------------------------------------------------------------
// Runs of domain elements and polynomials, gaps
// ---------------------------------------------------------------------------
void MGS_compress(MMMTheader* c, size_t* count, size_t removed, MMMTheader* op, int32_t a,
                  int32_t b, MMMTheader* env) {
    const size_t n = *count;
    if (n < 2) return;
    size_t pos = 1;
    // The run of sons pos..k becomes r at pos and gaps after it.
    auto merge_run = [&](size_t k, MMMTheader* r) {
        MMMfree(slot(c, pos));
        slot(c, pos) = r;
        for (size_t i = pos + 1; i <= k; ++i) {
            MMMfree(slot(c, i));
            slot(c, i) = nullptr;
        }
        removed += k - pos;
    };
    while (pos <= n && MTR_category(MTR_son(c, pos)) == CAT_DOM_ELEMENT &&
           MMMcounter(MTR_son(c, pos)) > 0) {
        MMMTheader* domain = MTR_son(MTR_son(c, pos), 0);
        size_t k = pos;
        while (k + 1 <= n && MTR_category(MTR_son(c, k + 1)) == CAT_DOM_ELEMENT &&
               MMMcounter(MTR_son(c, k + 1)) > 0 &&
               MCM_equal_intern(MTR_son(MTR_son(c, k + 1), 0), domain))
            ++k;
        if (k > pos && env) {
            int32_t kinds = 0;
            const int32_t flags = (b & MEV_FLAG_NORMALISE) ? 0 : b;
            const auto p = static_cast<int32_t>(pos);
            MMMTheader* r = MEE_domain_ass_callm(kElementsOnly, env, c, a, flags, p,
                                                 static_cast<int32_t>(k), p, p, &kinds);
            if (r) merge_run(k, r);
        }
        pos = k + 1;
    }
    const bool mult = op && op == ID__mult;
    for (int16_t kind : {DOM_POLY, DOM_RPOLY}) {
        const bool recursive = kind == DOM_RPOLY;
        while (pos <= n && MTR_category(MTR_son(c, pos)) == kind) {
            size_t k = pos;
            while (k + 1 <= n && MTR_category(MTR_son(c, k + 1)) == kind &&
                   (recursive
                        ? ZELV_lang_services.equal_rpoly_types(MTR_son(c, pos), MTR_son(c, k + 1))
                        : ZELV_lang_services.equal_poly_types(MTR_son(c, pos), MTR_son(c, k + 1))))
                ++k;
            if (k > pos) {
                const size_t len = k - pos + 1;
                MMMTheader* r;
                if (recursive)
                    r = mult ? ZELV_lang_services.mult_rpoly(c, pos, len)
                             : ZELV_lang_services.plus_rpoly(c, pos, len);
                else
                    r = mult ? ZELV_lang_services.mult_poly(c, pos, len)
                             : ZELV_lang_services.plus_poly(c, pos, len);
                merge_run(k, r);
            }
            pos = k + 1;
        }
    }
    if (removed > 0) close_gaps(c, count);
}

// ---------------------------------------------------------------------------
// Generic sort
// ---------------------------------------------------------------------------
void MGS_straightinsertion_generic(MMMTheader** cell, size_t first, size_t* count, MMMTheader* op,
                                   MGST_compare compare, MGST_merge merge, int32_t a, int32_t b,
                                   MMMTheader* env) {
    const size_t n = *count;
    if (first < 1) first = 1;
    if (n < 2) return;
    MMMTheader* c = MMMchange(cell);
    MMMTheader** s = c->sons();
    size_t removed = 0;
    for (size_t p = n - 1; first < n && p >= first; --p) {
        MMMTheader* x = s[p];
        if (x) {
            size_t at = p;
            for (size_t q = p + 1; q <= n; ++q) {
                if (!s[q]) continue;
                const int d = compare(x, s[q]);
                if (d > 0) {
                    s[at] = s[q];
                    s[q] = x;
                    at = q;
                    continue;
                }
                if (d == 0 && merge) {
                    merge(s, at, q, count, op, &removed);
                    if (*count == 1) return;
                }
                break;
            }
        }
        if (p == first) break;
    }
    MGS_compress(c, count, removed, op, a, b, env);
}

void MGS_quicksort_generic(MMMTheader** cell, size_t first, size_t* count, MMMTheader* op,
                           MGST_compare compare, MGST_merge merge, int32_t a, int32_t b,
                           MMMTheader* env) {
    const size_t n = *count;
    if (first < 1) first = 1;
    if (n < 2) return;
    MMMTheader* c = MMMchange(cell);
    MMMTheader** s = c->sons();
    if (first < n) {
        mgs_buffer_stack stack;
        mgs_quicksort(
            first, n, [s, compare](size_t i, size_t j) { return compare(s[i], s[j]); },
            [s](size_t i, size_t j) { std::swap(s[i], s[j]); }, stack);
    }
    size_t removed = 0;
    if (merge && first < n) {
        size_t i = first;
        for (size_t j = first + 1; j <= n; ++j) {
            if (!s[j]) continue;
            if (compare(s[i], s[j]) == 0) {
                merge(s, i, j, count, op, &removed);
                if (*count == 1) return;
                if (!s[i]) i = j;
            } else {
                i = j;
            }
        }
    }
    MGS_compress(c, count, removed, op, a, b, env);
}

void MGS_summarize_and_or_union_intersect(MMMTheader** sons, size_t i, size_t j, size_t* count,
                                          MMMTheader* op, size_t* removed) {
    if (op && (op == ID__or || op == ID__and) && is_not_call(sons[i]) != is_not_call(sons[j])) {
        MMMfree(sons[1]);
        sons[1] = MMMcopy(op == ID__or ? ZELV_CAT_BOOL_TRUE : ZELV_CAT_BOOL_FALSE);
        *count = 1;
        return;
    }
    MMMfree(sons[j]);
    sons[j] = nullptr;
    ++*removed;
}

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------
MMMTheader* MGS_special_expr(MMMTheader* x) {
    if (MTR_category(x) != DOM_EXPR || MMMcounter(x) == 0) return nullptr;
    MMMTheader* op = MTR_son(x, 0);
    if (!op || MTR_category(op) != DOM_IDENT) return nullptr;
    // The arithmetic operators, by far the most frequent, first.
    if (op == ID__plus || op == ID__mult || op == ID__power) return nullptr;
    for (MMMTheader* s : {ID__less, ID__leequal, ID__equal, ID__unequal, ID__union, ID__minus,
                          ID__intersect, ID__and, ID__or, ID__not})
        if (s && op == s) return op;
    return nullptr;
}

MMMTheader* MGS_call_dom_slot(MMMTheader* domain, MMMTheader* op, size_t n, ...) {
    std::vector<MMMTheader*> args(n);
    va_list ap;
    va_start(ap, n);
    for (size_t i = 0; i < n; ++i) args[i] = va_arg(ap, MMMTheader*);
    va_end(ap);
    struct release_rest {
        std::vector<MMMTheader*>& v;
        ~release_rest() {
            for (MMMTheader* x : v) MMMfree(x);
        }
    } guard{args};

    MNST_ref name(MTR_new_cat_string(MMMcopy(MNS_ident_name(op))));
    MNST_ref call(MTR_build_dom_slot_empty(domain, name, n));
    for (size_t i = 0; i < n; ++i) {
        slot(call, i + 1) = args[i];
        args[i] = nullptr;
    }
    MSG_sig(call);
    MMMTheader* r = MEV_eval_expr(call, MEV_CTX_ARG, MEV_FLAG_FLAT_ONLY);
    return r ? r : MMMcopy(ZELV_CAT_NULL);
}

// ---------------------------------------------------------------------------
// Module
// ---------------------------------------------------------------------------
void MGS_normal_init() { MMMinsert_root(&MGSV_const); }

void MGS_normal_exit() { set_const(nullptr); }

void MGS_install_services() { ZELV_services.minus = minus_service; }
