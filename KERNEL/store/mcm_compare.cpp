// Structural equality and order.
//
// Each comparison runs as a loop over a work stack of pending items. A type
// function checks what a cell holds itself and pushes its sons (or, for
// association tables, the key look-ups) instead of recursing; items are
// pushed in reverse, so they are taken in slot order and the first
// difference found is the one a recursive walk would find.
#include "store/mcm_compare.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "store/mam_assoc.h"
#include "store/mmm_memory.h"
#include "base/mbs_errcodes.h"
#include "base/zel_hooks.h"

MCMTnumber_equal MCMV_number_equal = nullptr;
MCMTnumber_compare MCMV_number_compare = nullptr;
bool MCMV_shallow_order = true;

namespace {

constexpr int16_t mcm_cat_bool = 11;
constexpr int16_t mcm_cat_ident = 20;
constexpr int16_t mcm_cat_set = 21;

enum mcm_kind : int { mcm_pair, mcm_lookup };

// A pending comparison: two cells, or a key look-up (key a with value b of
// the first table, to be found in table t).
struct mcm_item {
    MMMTheader* a;
    MMMTheader* b;
    MMMTheader* t;
    int kind;
};

class mcm_stack {
public:
    mcm_stack() = default;
    mcm_stack(const mcm_stack&) = delete;
    mcm_stack& operator=(const mcm_stack&) = delete;

    void push(MMMTheader* a, MMMTheader* b) { push(mcm_item{a, b, nullptr, mcm_pair}); }
    void push(const mcm_item& it) {
        if (n_ == cap_) grow();
        data_[n_++] = it;
    }
    mcm_item pop() { return data_[--n_]; }
    bool empty() const { return n_ == 0; }
    size_t size() const { return n_; }
    void reverse_from(size_t start) { std::reverse(data_ + start, data_ + n_); }

    // Pushes the son pairs of a and b (equal son counts) in reverse.
    void push_sons(MMMTheader* a, MMMTheader* b) {
        MMMTheader** sa = MMMgetPtrAdr(a, 0);
        MMMTheader** sb = MMMgetPtrAdr(b, 0);
        for (size_t i = a->getCount(); i-- > 0;) push(sa[i], sb[i]);
    }

private:
    void grow() {
        std::unique_ptr<mcm_item[]> bigger(new mcm_item[2 * cap_]);
        std::copy(data_, data_ + n_, bigger.get());
        heap_ = std::move(bigger);
        data_ = heap_.get();
        cap_ *= 2;
    }

    mcm_item local_[32];
    mcm_item* data_ = local_;
    size_t n_ = 0;
    size_t cap_ = 32;
    std::unique_ptr<mcm_item[]> heap_;
};

typedef bool (*mcm_eq_fn)(MMMTheader* a, MMMTheader* b, mcm_stack& st);
// Nonzero: the order of the pair, which ends the comparison. Zero: equal
// so far; sons pushed onto st are compared next.
typedef int (*mcm_ord_fn)(MMMTheader* a, MMMTheader* b, mcm_stack& st);

mcm_eq_fn mcm_eq_tab[MMM_TYPE_COUNT];
mcm_ord_fn mcm_ord_tab[MMM_TYPE_COUNT];
bool mcm_exposed = false;
int mcm_nesting = 0;

// Counts the comparisons running at once and refuses to nest deeper.
class mcm_nest_guard {
public:
    mcm_nest_guard() {
        if (mcm_nesting >= MCM_MAX_NESTING) MEV_set_error(kErrRecursive, "structural comparison");
        ++mcm_nesting;
    }
    ~mcm_nest_guard() { --mcm_nesting; }
    mcm_nest_guard(const mcm_nest_guard&) = delete;
    mcm_nest_guard& operator=(const mcm_nest_guard&) = delete;
};

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

inline int mcm_sign(int64_t d) { return (d > 0) - (d < 0); }

inline int32_t mcm_word(const MMMTheader* c, size_t i) {
    int32_t w;
    std::memcpy(&w, c->getMem() + 4 * i, 4);
    return w;
}

inline int16_t mcm_half(const MMMTheader* c, size_t i) {
    if (c->getSize() < 2 * i + 2) return 0;
    int16_t h;
    std::memcpy(&h, c->getMem() + 2 * i, 2);
    return h;
}

inline size_t mcm_words(const MMMTheader* c) { return c->getSize() / 4; }

// Unsigned byte order of n bytes: -1, 0 or 1.
inline int mcm_bytes(const char* a, const char* b, size_t n) {
    const int r = n ? std::memcmp(a, b, n) : 0;
    return (r > 0) - (r < 0);
}

inline bool mcm_same_data(const MMMTheader* a, const MMMTheader* b) {
    return a->getSize() == b->getSize() &&
           (a->getSize() == 0 || std::memcmp(a->getMem(), b->getMem(), a->getSize()) == 0);
}

// Characters of a string body, clamped to the body.
inline size_t mcm_strlen(const MMMTheader* s) {
    if (s->getSize() < 4) return 0;
    const int32_t n = mcm_word(s, 0);
    if (n <= 0) return 0;
    return std::min(static_cast<size_t>(n), s->getSize() - 4);
}

inline mcm_eq_fn mcm_eq_of(uint16_t type);
inline mcm_ord_fn mcm_ord_of(uint16_t type);

// Pushes one look-up item per pair of table a, in its iteration order.
void mcm_push_lookups(MMMTheader* a, MMMTheader* b, mcm_stack& st) {
    const size_t start = st.size();
    for (MAMT_iterator it(a); !it.at_end(); it.next())
        st.push(mcm_item{it.key(), it.value(), b, mcm_lookup});
    st.reverse_from(start);
}

// The key of table t equal to key, with its value, by the look-up of the
// association tables. Sets *several when more than one stored key has the
// key's signature: then the match was found by nested comparisons;
// otherwise the single candidate is returned unchecked in *cand.
bool mcm_candidates(MMMTheader* t, MMMTheader* key, MMMTheader** cand, MMMTheader** val,
                    bool* several) {
    *several = false;
    MMMTheader* arr = MAM_pair_array(t, key->getSig());
    if (!arr) return false;
    MMMTheader** s = MMMgetPtrAdr(arr, 0);
    const size_t m = arr->getCount();
    size_t found = 0, first = 0;
    for (size_t i = 0; i + 1 < m && s[i]; i += 2)
        if (s[i] == key || s[i]->getSig() == key->getSig()) {
            if (found++ == 0) first = i;
        }
    if (found == 0) return false;
    if (found == 1) {
        *cand = s[first];
        *val = s[first + 1];
        return true;
    }
    *several = true;
    for (size_t i = first; i + 1 < m && s[i]; i += 2)
        if (MCM_equal_intern(s[i], key)) {
            *cand = s[i];
            *val = s[i + 1];
            return true;
        }
    return false;
}

// ---------------------------------------------------------------------------
// Equality by memory type
// ---------------------------------------------------------------------------

bool eq_sons(MMMTheader* a, MMMTheader* b, mcm_stack& st) {
    if (a->getCount() != b->getCount()) return false;
    st.push_sons(a, b);
    return true;
}

bool eq_general(MMMTheader* a, MMMTheader* b, mcm_stack& st) {
    return mcm_same_data(a, b) && eq_sons(a, b, st);
}

bool eq_never(MMMTheader*, MMMTheader*, mcm_stack&) { return false; }

bool eq_int(MMMTheader* a, MMMTheader* b, mcm_stack& st) {
    if (a->getSize() < 4 || b->getSize() < 4) return eq_general(a, b, st);
    return mcm_word(a, 0) == mcm_word(b, 0);
}

bool eq_category(MMMTheader* a, MMMTheader* b, mcm_stack& st) {
    if (a->getSize() < 4 || b->getSize() < 4) return eq_general(a, b, st);
    if (mcm_half(a, 0) != mcm_half(b, 0)) return false;
    if ((mcm_half(a, 1) & MCM_FLAG_MASK) != (mcm_half(b, 1) & MCM_FLAG_MASK)) return false;
    if (a->getSize() != b->getSize()) return false;
    if (std::memcmp(a->getMem() + 4, b->getMem() + 4, a->getSize() - 4) != 0) return false;
    return eq_sons(a, b, st);
}

bool same_string(MMMTheader* a, MMMTheader* b) {
    if (a->getSize() < 4 || b->getSize() < 4) return mcm_same_data(a, b);
    if (mcm_word(a, 0) != mcm_word(b, 0)) return false;
    const size_t n = mcm_strlen(a);
    return n == mcm_strlen(b) && std::memcmp(a->getMem() + 4, b->getMem() + 4, n) == 0;
}

bool eq_string(MMMTheader* a, MMMTheader* b, mcm_stack&) { return same_string(a, b); }

bool eq_table(MMMTheader* a, MMMTheader* b, mcm_stack& st) {
    if (a->getSize() < 8 || b->getSize() < 8) return eq_general(a, b, st);
    if (MAM_count(a) != MAM_count(b)) return false;
    mcm_push_lookups(a, b, st);
    return true;
}

// Words 1 to 2d of array dimensions, when both cells hold them.
bool mcm_dims_fit(const MMMTheader* a, const MMMTheader* b, int64_t d) {
    if (d < 0) return false;
    const uint64_t need = 4 * (1 + 2 * static_cast<uint64_t>(d));
    return need <= a->getSize() && need <= b->getSize();
}

bool eq_dims(MMMTheader* a, MMMTheader* b, mcm_stack& st) {
    if (a->getSize() < 4 || b->getSize() < 4) return eq_general(a, b, st);
    const int32_t d = mcm_word(a, 0);
    if (d != mcm_word(b, 0)) return false;
    if (!mcm_dims_fit(a, b, d)) return mcm_same_data(a, b);
    return std::memcmp(a->getMem() + 4, b->getMem() + 4, 8 * static_cast<size_t>(d)) == 0;
}

bool eq_var(MMMTheader* a, MMMTheader* b, mcm_stack& st) {
    if (a->getSize() < 8 || b->getSize() < 8) return eq_general(a, b, st);
    return mcm_word(a, 0) == mcm_word(b, 0) && mcm_word(a, 1) == mcm_word(b, 1);
}

bool eq_number(MMMTheader* a, MMMTheader* b, mcm_stack&) {
    return MCMV_number_equal ? MCMV_number_equal(a, b) : mcm_same_data(a, b);
}

bool eq_hidden(MMMTheader* a, MMMTheader* b, mcm_stack& st) {
    return !mcm_exposed || eq_sons(a, b, st);
}

// One key of the first table: found in the second with an equal value.
bool eq_lookup(const mcm_item& it, mcm_stack& st) {
    MMMTheader *cand = nullptr, *val = nullptr;
    bool several;
    if (!mcm_candidates(it.t, it.a, &cand, &val, &several)) return false;
    st.push(it.b, val);
    if (!several) st.push(cand, it.a);
    return true;
}

// Distinct, non-null cells with equal signatures and memory types.
bool mcm_equal_run(MMMTheader* a, MMMTheader* b) {
    mcm_nest_guard guard;
    mcm_stack st;
    if (!mcm_eq_of(a->getType())(a, b, st)) return false;
    while (!st.empty()) {
        const mcm_item it = st.pop();
        if (it.kind == mcm_lookup) {
            if (!eq_lookup(it, st)) return false;
            continue;
        }
        MMMTheader* x = it.a;
        MMMTheader* y = it.b;
        if (x == y) continue;
        if (!x || !y || x->getSig() != y->getSig() || x->getType() != y->getType()) return false;
        if (!mcm_eq_of(x->getType())(x, y, st)) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Order by memory type
// ---------------------------------------------------------------------------

int ord_unknown(MMMTheader*, MMMTheader*, mcm_stack&) {
    MFputsRaw("Internal error [MCM_compare_unknown]");
    return 0;
}

int ord_sons(MMMTheader* a, MMMTheader* b, mcm_stack& st) {
    const size_t na = a->getCount(), nb = b->getCount();
    if (na != nb) return static_cast<int>(na) - static_cast<int>(nb);
    st.push_sons(a, b);
    return 0;
}

int ord_int(MMMTheader* a, MMMTheader* b, mcm_stack&) {
    const uint32_t x = a->getSize() >= 4 ? static_cast<uint32_t>(mcm_word(a, 0)) : 0;
    const uint32_t y = b->getSize() >= 4 ? static_cast<uint32_t>(mcm_word(b, 0)) : 0;
    return (x > y) - (x < y);
}

// Kind held by a DOM_BOOL: its machine integer son.
int32_t mcm_bool_kind(MMMTheader* c) {
    if (c->getCount() < 1) return 0;
    MMMTheader* k = *MMMgetPtrAdr(c, 0);
    return k && k->getType() == MMM_INT && k->getSize() >= 4 ? mcm_word(k, 0) : 0;
}

// The order of two category cells by son count, category and size; 0
// when all three are equal.
inline int mcm_category_shape(MMMTheader* a, MMMTheader* b) {
    const size_t na = a->getCount(), nb = b->getCount();
    if (na != nb) return static_cast<int>(na) - static_cast<int>(nb);
    const int16_t ca = mcm_half(a, 0), cb = mcm_half(b, 0);
    if (ca != cb) return ca - cb;
    const size_t sa = a->getSize(), sb = b->getSize();
    return static_cast<int>(sa) - static_cast<int>(sb);
}

int ord_category(MMMTheader* a, MMMTheader* b, mcm_stack& st) {
    if (const int r = mcm_category_shape(a, b)) return r;
    const int16_t ca = mcm_half(a, 0);
    const size_t sa = a->getSize();
    if (sa > 4) {
        const int r = mcm_bytes(a->getMem() + 4, b->getMem() + 4, sa - 4);
        if (r) return r;
    }
    if (ca == mcm_cat_bool) return mcm_sign(int64_t{mcm_bool_kind(a)} - mcm_bool_kind(b));
    if (ca != mcm_cat_set) {
        const int32_t ga = static_cast<int32_t>(a->getSig());
        const int32_t gb = static_cast<int32_t>(b->getSig());
        if (ga != gb) return ga < gb ? -1 : 1;
    }
    st.push_sons(a, b);
    return 0;
}

int ord_string(MMMTheader* a, MMMTheader* b, mcm_stack&) {
    const size_t la = mcm_strlen(a), lb = mcm_strlen(b);
    if (la != lb) return la < lb ? -1 : 1;
    const signed char* x = reinterpret_cast<const signed char*>(a->getMem() + 4);
    const signed char* y = reinterpret_cast<const signed char*>(b->getMem() + 4);
    for (size_t i = 0; i < la; ++i)
        if (x[i] != y[i]) return x[i] - y[i];
    return 0;
}

// The entries of a table, by the order of their keys.
std::vector<std::pair<MMMTheader*, MMMTheader*>> mcm_sorted_entries(MMMTheader* t) {
    std::vector<std::pair<MMMTheader*, MMMTheader*>> v;
    v.reserve(static_cast<size_t>(std::max<int32_t>(MAM_count(t), 0)));
    for (MAMT_iterator it(t); !it.at_end(); it.next()) v.emplace_back(it.key(), it.value());
    if (v.size() > 1)
        std::stable_sort(v.begin(), v.end(), [](const auto& x, const auto& y) {
            return MCM_compare_intern(x.first, y.first) < 0;
        });
    return v;
}

// Tables of one size and signature compare entry by entry in the order of
// their keys, key before value. Their iteration order depends on how they
// were filled, so taking the entries in it would not give an order: two
// tables with different keys would each come after the other.
int ord_table(MMMTheader* a, MMMTheader* b, mcm_stack& st) {
    if (a->getSize() < 8 || b->getSize() < 8) return ord_unknown(a, b, st);
    const int32_t na = MAM_count(a), nb = MAM_count(b);
    if (na != nb) return mcm_sign(int64_t{na} - nb);
    const int32_t ga = static_cast<int32_t>(a->getSig());
    const int32_t gb = static_cast<int32_t>(b->getSig());
    if (ga != gb) return ga < gb ? -1 : 1;
    const auto ea = mcm_sorted_entries(a);
    const auto eb = mcm_sorted_entries(b);
    if (ea.size() != eb.size()) return ea.size() < eb.size() ? -1 : 1;
    for (size_t i = ea.size(); i-- > 0;) {
        st.push(ea[i].second, eb[i].second);
        st.push(ea[i].first, eb[i].first);
    }
    return 0;
}

int ord_address(MMMTheader* a, MMMTheader* b, mcm_stack&) {
    const uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    return (x > y) - (x < y);
}

int ord_dims(MMMTheader* a, MMMTheader* b, mcm_stack& st) {
    if (a->getSize() < 4 || b->getSize() < 4) return ord_unknown(a, b, st);
    const int32_t d = mcm_word(a, 0), e = mcm_word(b, 0);
    if (d != e) return mcm_sign(int64_t{d} - e);
    if (!mcm_dims_fit(a, b, d)) return 0;
    for (size_t i = 1; i <= 2 * static_cast<size_t>(d); ++i) {
        const int32_t x = mcm_word(a, i), y = mcm_word(b, i);
        if (x != y) return mcm_sign(int64_t{x} - y);
    }
    return 0;
}

int ord_var(MMMTheader* a, MMMTheader* b, mcm_stack& st) {
    if (a->getSize() < 8 || b->getSize() < 8) return ord_unknown(a, b, st);
    for (size_t i = 0; i < 2; ++i) {
        const int32_t x = mcm_word(a, i), y = mcm_word(b, i);
        if (x != y) return mcm_sign(int64_t{x} - y);
    }
    return 0;
}

int ord_code(MMMTheader* a, MMMTheader* b, mcm_stack&) {
    const uintptr_t x = reinterpret_cast<uintptr_t>(a->getMem());
    const uintptr_t y = reinterpret_cast<uintptr_t>(b->getMem());
    return (x > y) - (x < y);
}

int ord_number(MMMTheader* a, MMMTheader* b, mcm_stack&) {
    if (MCMV_number_compare) return mcm_sign(MCMV_number_compare(a, b));
    const size_t sa = a->getSize(), sb = b->getSize();
    if (sa != sb) return sa < sb ? -1 : 1;
    return mcm_bytes(a->getMem(), b->getMem(), sa);
}

int ord_poly(MMMTheader* a, MMMTheader* b, mcm_stack& st) {
    const size_t sa = a->getSize(), sb = b->getSize();
    if (sa != sb) return sa > sb ? 1 : -1;
    const size_t na = a->getCount(), nb = b->getCount();
    if (na != nb) return na > nb ? 1 : -1;
    const int r = mcm_bytes(a->getMem(), b->getMem(), sa);
    if (r) return r;
    st.push_sons(a, b);
    return 0;
}

int ord_hidden(MMMTheader* a, MMMTheader* b, mcm_stack& st) {
    return mcm_exposed ? ord_sons(a, b, st) : 0;
}

// The full order of one pair: identity, null cells, memory types, then the
// order of the type.
inline int ord_pair(MMMTheader* a, MMMTheader* b, mcm_stack& st) {
    if (a == b) return 0;
    if (!a) return -1;
    if (!b) return 1;
    const uint16_t ta = a->getType(), tb = b->getType();
    if (ta != tb) return static_cast<int>(ta) - static_cast<int>(tb);
    return mcm_ord_of(ta)(a, b, st);
}

// Two category cells with a different son count, or with a pair of sons
// (not the same cell) of different signature or memory type: the equality
// walk finds them unequal whatever else it sees.
bool mcm_sons_differ(MMMTheader* a, MMMTheader* b) {
    const size_t n = a->getCount();
    if (n != b->getCount()) return true;
    MMMTheader** sa = MMMgetPtrAdr(a, 0);
    MMMTheader** sb = MMMgetPtrAdr(b, 0);
    for (size_t i = 0; i < n; ++i) {
        MMMTheader* x = sa[i];
        MMMTheader* y = sb[i];
        if (x == y) continue;
        if (!x || !y || x->getSig() != y->getSig() || x->getType() != y->getType()) return true;
    }
    return false;
}

// Order of two category cells (memory type MMM_CAT) by what ord_category
// looks at before their sons, when that decides; mcm_tie when everything
// up to the signature is equal (the sons come next), mcm_undecided when
// the data bytes, a boolean or a set would have to be looked at.
constexpr int mcm_tie = INT_MIN;
constexpr int mcm_undecided = INT_MIN + 1;

inline int mcm_category_head(MMMTheader* a, MMMTheader* b) {
    if (const int r = mcm_category_shape(a, b)) return r;
    const int16_t ca = mcm_half(a, 0);
    const size_t sa = a->getSize();
    if (sa > 4 || ca == mcm_cat_bool || ca == mcm_cat_set) return mcm_undecided;
    const int32_t ga = static_cast<int32_t>(a->getSig());
    const int32_t gb = static_cast<int32_t>(b->getSig());
    if (ga != gb) return ga < gb ? -1 : 1;
    return mcm_tie;
}

// The order of two category cells decided by their heads or, when those
// tie, by the head of the first pair of sons that are not the same cell:
// the full walk takes the same steps first. mcm_undecided when a deeper
// look is needed.
int mcm_compare_shallow(MMMTheader* a, MMMTheader* b) {
    const int r = mcm_category_head(a, b);
    if (r != mcm_tie) return r;
    MMMTheader** sa = MMMgetPtrAdr(a, 0);
    MMMTheader** sb = MMMgetPtrAdr(b, 0);
    const size_t n = a->getCount();
    for (size_t i = 0; i < n; ++i) {
        MMMTheader* x = sa[i];
        MMMTheader* y = sb[i];
        if (x == y) continue;
        if (!x) return -1;
        if (!y) return 1;
        const uint16_t tx = x->getType(), ty = y->getType();
        if (tx != ty) return static_cast<int>(tx) - static_cast<int>(ty);
        if (tx != MMM_CAT) return mcm_undecided;
        const int h = mcm_category_head(x, y);
        return h == mcm_tie ? mcm_undecided : h;
    }
    return mcm_undecided;
}

int mcm_compare_run(MMMTheader* a, MMMTheader* b) {
    mcm_nest_guard guard;
    mcm_stack st;
    int r = mcm_ord_of(a->getType())(a, b, st);
    while (r == 0 && !st.empty()) {
        const mcm_item it = st.pop();
        r = ord_pair(it.a, it.b, st);
    }
    return r;
}

inline mcm_eq_fn mcm_eq_of(uint16_t type) {
    return type < MMM_TYPE_COUNT && mcm_eq_tab[type] ? mcm_eq_tab[type] : eq_general;
}

inline mcm_ord_fn mcm_ord_of(uint16_t type) {
    return type < MMM_TYPE_COUNT && mcm_ord_tab[type] ? mcm_ord_tab[type] : ord_unknown;
}

}  // namespace

void MCM_init() {
    for (auto& f : mcm_eq_tab) f = eq_general;
    for (auto& f : mcm_ord_tab) f = ord_unknown;

    mcm_eq_tab[MMM_INT] = eq_int;
    for (uint16_t t : {MMM_PAIR, MMM_ENTRY, MMM_KEY_TUPLE, MMM_ALIST}) mcm_eq_tab[t] = eq_sons;
    mcm_eq_tab[MMM_CAT] = eq_category;
    mcm_eq_tab[MMM_STRING] = eq_string;
    mcm_eq_tab[MMM_ASS_TABLE] = eq_table;
    for (uint16_t t : {MMM_IDENT_VALUE, MMM_DOMAIN, MMM_PROC_ENV, MMM_RECORD, MMM_VECTOR, MMM_FRAME,
                       MMM_CLIENT, MMM_CODE})
        mcm_eq_tab[t] = eq_never;
    mcm_eq_tab[MMM_ARRAY_DIM] = eq_dims;
    mcm_eq_tab[MMM_VAR] = eq_var;
    mcm_eq_tab[MMM_NUMBER] = eq_number;
    mcm_eq_tab[MMM_DIST_POLY] = eq_general;
    mcm_eq_tab[MMM_HIDDEN_NAME] = eq_hidden;

    mcm_ord_tab[MMM_INT] = ord_int;
    for (uint16_t t : {MMM_PAIR, MMM_ENTRY, MMM_KEY_TUPLE, MMM_IV_BOX, MMM_ALIST})
        mcm_ord_tab[t] = ord_sons;
    mcm_ord_tab[MMM_CAT] = ord_category;
    mcm_ord_tab[MMM_STRING] = ord_string;
    mcm_ord_tab[MMM_ASS_TABLE] = ord_table;
    for (uint16_t t :
         {MMM_IDENT_VALUE, MMM_DOMAIN, MMM_PROC_ENV, MMM_RECORD, MMM_VECTOR, MMM_FRAME, MMM_CLIENT})
        mcm_ord_tab[t] = ord_address;
    mcm_ord_tab[MMM_ARRAY_DIM] = ord_dims;
    mcm_ord_tab[MMM_VAR] = ord_var;
    mcm_ord_tab[MMM_CODE] = ord_code;
    mcm_ord_tab[MMM_NUMBER] = ord_number;
    mcm_ord_tab[MMM_DIST_POLY] = ord_poly;
    mcm_ord_tab[MMM_HIDDEN_NAME] = ord_hidden;
}

void MCM_exit() {}

bool MCM_equal_intern(MMMTheader* a, MMMTheader* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    if (a->getSig() != b->getSig() || a->getType() != b->getType()) return false;
    // Strings have no sons: compared without setting up the walk.
    if (a->getType() == MMM_STRING) return same_string(a, b);
    // Nor do category cells that differ in their son count or in the
    // signature or memory type of a son.
    if (a->getType() == MMM_CAT && MCMV_shallow_order && mcm_eq_tab[MMM_CAT] == eq_category &&
        mcm_nesting < MCM_MAX_NESTING && mcm_sons_differ(a, b))
        return false;
    return mcm_equal_run(a, b);
}

int MCM_compare_intern(MMMTheader* a, MMMTheader* b) {
    if (a == b) return 0;
    if (!a) return -1;
    if (!b) return 1;
    const uint16_t ta = a->getType(), tb = b->getType();
    if (ta != tb) return static_cast<int>(ta) - static_cast<int>(tb);
    // Most orders are decided near the top: without setting up the walk.
    if (ta == MMM_CAT && MCMV_shallow_order && mcm_ord_tab[MMM_CAT] == ord_category &&
        mcm_nesting < MCM_MAX_NESTING) {
        const int r = mcm_compare_shallow(a, b);
        if (r != mcm_undecided) return r;
    }
    return mcm_compare_run(a, b);
}

void MCM_expose_hidden(bool flag) { mcm_exposed = flag; }

bool MCM_compare_MMMstring_ident(MMMTheader* body, MMMTheader* ident) {
    if (!ident || ident->getType() != MMM_CAT || ident->getCount() < 1) return false;
    if (mcm_half(ident, 0) != mcm_cat_ident) return false;
    return MCM_equal_intern(*MMMgetPtrAdr(ident, 0), body);
}
