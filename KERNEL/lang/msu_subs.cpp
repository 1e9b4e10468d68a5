// Substitution.
#include "lang/msu_subs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "arith/mca_number.h"
#include "lang/msu_numeric.h"
#include "lang/msu_operands.h"
#include "base/mbs_idents.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"
#include "store/mtr_code.h"
#include "base/mev_error.h"
#include "base/zel_hooks.h"
#include "lang/mee_arith.h"
#include "lang/mee_domain.h"
#include "lang/mev_proc.h"
#include "lang/mev_eval.h"
#include "lang/mev_profile.h"
#include "lang/mgs_normal.h"
#include "lang/mgs_sign.h"
#include "lang/mid_ident.h"
#include "base/zel_env.h"
#include "store/mam_assoc.h"
#include "store/mcm_compare.h"
#include "store/mar_array.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/mse_set.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"

MMMTheader* MSUV_TMP = nullptr;
bool MSUV_quick_levels = true;
size_t MSUV_quick_products = 0;
size_t MSUV_quick_sums = 0;

namespace {

constexpr const char* kSubs = MTR_builtin_name(MTR_CODE_MSU_eval_subs);
constexpr const char* kSubsex = MTR_builtin_name(MTR_CODE_MSU_eval_subsex);

// Evaluation of a changed level, and of the result of the built-ins.
constexpr int32_t kLevelFlags = MEV_FLAG_NORMALISE | MEV_FLAG_FLAT_ONLY;
constexpr int32_t kResultFlags = 0;

// Flags of the alias expansion of the parser.
constexpr int32_t kAliasFlags = 194;

bool is_cat_cell(const MMMTheader* x) { return x && x->getType() == MMM_CAT && x->getSize() >= 4; }

bool is_call_of(MMMTheader* x, MMMTheader* op) {
    return MTR_category(x) == DOM_EXPR && MMMcounter(x) > 0 && MCM_equal_intern(MTR_son(x, 0), op);
}

// Puts the caller's evaluation flag back on every way out.
class flag_guard {
public:
    explicit flag_guard(uint16_t* flag) : flag_(flag), kept_(*flag) {}
    ~flag_guard() { *flag_ = kept_; }
    flag_guard(const flag_guard&) = delete;
    flag_guard& operator=(const flag_guard&) = delete;

private:
    uint16_t* flag_;
    uint16_t kept_;
};

// Moves on at every walk and every evaluation of the walker: what the
// evaluator may have changed (LEVEL, MAXLEVEL, the debugger) is asked again
// only when it moved.
uint64_t msu_steps = 0;

// x (taken over) with its signature computed, evaluated once at (22, 0x82)
// unless the flag is set.
MMMTheader* settle(MMMTheader* x, const uint16_t* flag) {
    MSG_sig(x);
    if (*flag) return x;
    ++msu_steps;
    MNST_ref held(x);
    MMMTheader* r = MEV_eval(held, MEV_CTX_ARG, kLevelFlags);
    return r ? r : MMMcopy(ZELV_CAT_NULL);
}

bool is_unsimplified(MMMTheader* x) {
    if (MTR_category(x) != DOM_IDENT) return false;
    MNST_ref id(MTR_new_cat_ident("Unsimplified"));
    return MCM_equal_intern(x, id);
}

// ----- products put in order without the evaluator ----------------------------
// The executable of the built-in fn when op evaluates to it (its function
// environment or its executable), borrowed from op's value; else null.
MMMTheader* builtin_exec(MMMTheader* op, MEVT_builtin_fn fn) {
    if (!op) return nullptr;
    MMMTheader* rec = MID_get_value(op);
    if (!rec || (MNS_value_flags(rec) & MNS_VALUE_PROPERTY)) return nullptr;
    MMMTheader* exec = *MMMgetPtrAdr(rec, 0);
    if (MTR_category(exec) == DOM_FUNC_ENV && MMMcounter(exec) > 0) exec = MTR_son(exec, 0);
    if (MTR_category(exec) != DOM_EXEC || MMMcounter(exec) == 0) return nullptr;
    MMMTheader* code = MTR_son(exec, 0);
    const bool same = code && code->getType() == MMM_CODE &&
                      code->getSize() >= sizeof(MTRTfunction) &&
                      MTR_code_function(code) == reinterpret_cast<MTRTfunction>(fn);
    return same ? exec : nullptr;
}

// A changed product may be put in order here instead of by _mult when the
// evaluator would reach _mult at this depth and no profiler or debugger
// watches the calls (and _mult is the built-in one, quick_operator).
bool quick_levels_allowed() {
    if (!MSUV_quick_levels || !MEV_deeper_level_open()) return false;
    return !MEVV_profile && !(ZELV_env.getDebugMode() & ZEL_DEBUG);
}

// The operator (_mult, _plus) is the built-in fn, asked again only when
// identifiers changed their values (evaluations during the walk may run
// any procedure).
class quick_operator {
public:
    quick_operator(MMMTheader* const& op, MEVT_builtin_fn fn) : op_(op), fn_(fn) {}
    bool holds() { return exec() != nullptr; }
    // The built-in's executable (borrowed) while it holds; else null.
    MMMTheader* exec() {
        if (generation_ != MNSV_value_generation) {
            exec_ = builtin_exec(op_, fn_);
            generation_ = MNSV_value_generation;
        }
        return exec_;
    }

private:
    MMMTheader* const& op_;
    MEVT_builtin_fn fn_;
    uint64_t generation_ = 0;
    MMMTheader* exec_ = nullptr;
};

bool is_expr_of(MMMTheader* x, MMMTheader* op) {
    return MTR_category(x) == DOM_EXPR && MMMcounter(x) > 0 && MTR_son(x, 0) == op;
}

bool is_exact(MMMTheader* x) {
    const int16_t c = MTR_category(x);
    return c == DOM_INT || c == CAT_BIG_INT || c == DOM_RAT;
}

// Most factors a product put in order here may have.
constexpr size_t kQuickFactors = 16;

// The order of the factors of products by their keys, found once for each
// sequence of keys (products of one shape differ in their exponents and
// coefficients only). The keys are held, so that no other cell can take
// their addresses.
class factor_orders {
public:
    factor_orders() = default;
    factor_orders(const factor_orders&) = delete;
    factor_orders& operator=(const factor_orders&) = delete;
    ~factor_orders() {
        for (auto& e : orders_)
            for (size_t i = 0; i < e.second.k; ++i) MMMfree(e.second.keys[i]);
    }

    // Positions of the k keys in order into perm (kQuickFactors bytes);
    // false when two keys are equal (_mult merges their factors).
    bool order(MMMTheader* const* keys, size_t k, uint8_t* perm) {
        // Products of one polynomial come in few shapes, often in runs.
        if (last_ && last_->k == k && same_keys(keys, k, last_->keys)) {
            std::memcpy(perm, last_->perm, kQuickFactors);
            return last_->distinct;
        }
        uint64_t h = k;
        for (size_t i = 0; i < k; ++i)
            h = (h ^ reinterpret_cast<uintptr_t>(keys[i])) * 0x9e3779b97f4a7c15ull;
        auto it = orders_.find(h);
        if (it != orders_.end()) {
            const entry& e = it->second;
            if (e.k == k && std::equal(keys, keys + k, e.keys)) {
                std::copy(e.perm, e.perm + k, perm);
                last_ = &e;
                return e.distinct;
            }
            return sort(keys, k, perm);
        }
        entry e{};
        e.k = static_cast<uint8_t>(k);
        e.distinct = sort(keys, k, e.perm);
        std::copy(e.perm, e.perm + k, perm);
        if (orders_.size() < kMostOrders) {
            for (size_t i = 0; i < k; ++i) e.keys[i] = MMMcopy(keys[i]);
            last_ = &orders_.emplace(h, e).first->second;
        }
        return e.distinct;
    }

private:
    static constexpr size_t kMostOrders = 4096;
    struct entry {
        uint8_t k;
        bool distinct;
        MMMTheader* keys[kQuickFactors];
        uint8_t perm[kQuickFactors];
    };

    // The k keys equal, one by one (k is small).
    static bool same_keys(MMMTheader* const* a, size_t k, MMMTheader* const* b) {
        for (size_t i = 0; i < k; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }

    // Insertion sort of the positions by the system order of their keys.
    static bool sort(MMMTheader* const* keys, size_t k, uint8_t* perm) {
        for (size_t i = 0; i < k; ++i) {
            size_t j = i;
            for (; j > 0; --j) {
                const int c = MCM_compare_intern(keys[perm[j - 1]], keys[i]);
                if (c == 0) return false;
                if (c < 0) break;
                perm[j] = perm[j - 1];
            }
            perm[j] = static_cast<uint8_t>(i);
        }
        return true;
    }

    std::unordered_map<uint64_t, entry> orders_;
    // The entry found last (the map never moves its entries).
    const entry* last_ = nullptr;
};

// The factors f[1..n-1] of a product (f[0] its operator) in the form _mult
// gives them when they are plain factors with distinct keys and the
// constant, if any, is an exact number other than 0 and 1, last: the
// factors sorted by their keys, nothing merged. True with the order in
// perm and the number of factors without the constant in *k; false for
// every other product (and for one sum times a constant, which _mult
// multiplies out).
// Bit i of unmemoised clear: keys[i - 1] holds the key of f[i] already, a
// null one where bit i of keyless is set.
bool quick_order(MMMTheader* const* f, size_t n, MGST_positive_sums& sums, factor_orders& orders,
                 MMMTheader** keys, uint32_t unmemoised, uint32_t keyless, uint8_t* perm,
                 size_t* kk) {
    const size_t k = MGS_kept_factor_count(f, n, kQuickFactors);
    if (k == 0) return false;
    // Bits 1..k: the factors before the constant.
    const uint32_t factors = ((1u << k) - 1) << 1;
    if (keyless & factors) return false;
    for (uint32_t m = factors & unmemoised; m; m &= m - 1) {
        const size_t i = static_cast<size_t>(__builtin_ctz(m));
        keys[i - 1] = MGS_plain_factor_key(f[i], sums);
        if (!keys[i - 1]) return false;
    }
    if (!orders.order(keys, k, perm)) return false;
    *kk = k;
    return true;
}

// Without the polynomial module no polynomial can be taken apart.
MMMTheader* no_poly_expr(MMMTheader*) { ZEL_missing_service("MSUV_poly_expr"); }

// Puts r (a new reference) as son i of y's private copy, made on the
// first change.
void set_son_of_copy(MNST_ref& copy, MMMTheader* y, size_t i, MMMTheader* r) {
    if (!copy) {
        copy.reset(MMMcopy(y));
        MMMchange(copy.addr());
    }
    MMMTheader** slot = MMMgetPtrAdr(copy, i);
    MMMfree(*slot);
    *slot = r;
}

// A new cell of y's type and data with y's sons before i (new references)
// and null sons from i on.
MMMTheader* copy_before(MMMTheader* y, size_t i) {
    MMMTheader* c = MMMpalloc(y->getType(), y->getSize(), MMMcounter(y));
    if (!c) MEV_set_error(kErrNoMemory, "");
    std::memcpy(c->getMem(), y->getMem(), y->getSize());
    MMMTheader** from = MMMgetPtrAdr(y, 0);
    MMMTheader** to = MMMgetPtrAdr(c, 0);
    for (size_t k = 0; k < i; ++k) to[k] = MMMcopy(from[k]);
    return c;
}

// What settled_arithmetic finds of one cell: settled, not settled, or
// settled when its sons 1.. are.
enum class settled_verdict { yes, no, sons };

bool normal_sum(MMMTheader* y);

// The last sum normal_sum was asked about and its answer (the bases of the
// powers of one polynomial are shared), held so that no other cell can
// take its address.
class normal_sums {
public:
    normal_sums() = default;
    ~normal_sums() { MMMfree(last_); }
    normal_sums(const normal_sums&) = delete;
    normal_sums& operator=(const normal_sums&) = delete;
    // normal_sum(y); with base, also that y is not negative (as the base
    // of a power).
    bool test(MMMTheader* y, bool base) {
        if (y != last_) {
            normal_ = normal_sum(y);
            positive_ = normal_ && !MGS_is_neg(y, true);
            MMMfree(last_);
            last_ = MMMcopy(y);
        }
        return base ? positive_ : normal_;
    }

private:
    MMMTheader* last_ = nullptr;
    bool normal_ = false;
    bool positive_ = false;
};

// A power the evaluator leaves as it stands: an identifier or a sum that is
// not negative to an integer other than 0 and 1.
bool normal_power(MMMTheader* y, normal_sums* sums) {
    if (MMMcounter(y) != 3) return false;
    MMMTheader* e = MTR_son(y, 2);
    int64_t k = 0;
    if (MTR_category(e) != DOM_INT || !MCA_int64_of_int(e, &k) || k == 0 || k == 1) return false;
    MMMTheader* b = MTR_son(y, 1);
    if (MTR_category(b) == DOM_IDENT) return true;
    if (!is_expr_of(b, ID__plus)) return false;
    if (sums) return sums->test(b, true);
    return normal_sum(b) && !MGS_is_neg(b, true);
}

// A product _mult leaves as it stands: plain factors (MGS_plain_factor_key)
// in the order of their distinct keys, then an exact constant other than 0
// and 1, if any; powers as normal_power has them.
bool normal_product(MMMTheader* y, normal_sums* sums) {
    const size_t n = MMMcounter(y);
    MMMTheader* const* f = MMMgetPtrAdr(y, 0);
    const size_t k = MGS_kept_factor_count(f, n, n);
    if (k == 0) return false;
    MGST_positive_sums positive;
    MMMTheader* before = nullptr;
    for (size_t i = 1; i <= k; ++i) {
        if (is_expr_of(f[i], ID__power) && !normal_power(f[i], sums)) return false;
        MMMTheader* key = MGS_plain_factor_key(f[i], positive);
        if (!key || (before && MCM_compare_intern(before, key) >= 0)) return false;
        before = key;
    }
    return true;
}

// A sum _plus leaves as it stands: two operands or more, no sum among them,
// the terms in the term order with distinct keys, then an exact constant
// other than 0, if any.
bool normal_sum(MMMTheader* y) {
    const size_t n = MMMcounter(y);
    if (n < 3) return false;
    size_t terms = n - 1;
    MMMTheader* last = MTR_son(y, n - 1);
    if (is_exact(last)) {
        if (MTR_category(last) == DOM_INT && MCA_int_value(last) == 0) return false;
        --terms;
    }
    struct records {
        MGST_plus_order r[2] = {};
        ~records() {
            r[0].clear();
            r[1].clear();
        }
    } rec;
    for (size_t i = 1; i <= terms; ++i) {
        MMMTheader* t = MTR_son(y, i);
        if (is_exact(t) || is_expr_of(t, ID__plus)) return false;
        MGST_plus_order& now = rec.r[i & 1];
        now.clear();
        now.set_data(t);
        if (i > 1) {
            const MGST_plus_order& prev = rec.r[(i - 1) & 1];
            if (MGST_plus_order::compare(prev, now) >= 0 || MGST_plus_order::same_key(prev, now))
                return false;
        }
    }
    return true;
}

// Sums, products and powers count only in the form the evaluator leaves
// them in: cells of the value that the walker did not rebuild, and right
// sides, come as they stand (hold, Unsimplified), and the evaluation after
// the substitution would still change them.
settled_verdict settled_cell(MMMTheader* y, normal_sums* sums = nullptr) {
    switch (MTR_category(y)) {
    case DOM_INT:
    case CAT_BIG_INT:
    case DOM_RAT:
        return settled_verdict::yes;
    case DOM_IDENT:
        return MID_get_value(y) ? settled_verdict::no : settled_verdict::yes;
    case DOM_EXPR: {
        const size_t n = MMMcounter(y);
        MMMTheader* op = n > 0 ? MTR_son(y, 0) : nullptr;
        const bool normal = op == ID__power  ? normal_power(y, sums)
                            : op == ID__mult ? normal_product(y, sums)
                            : op == ID__plus ? (sums ? sums->test(y, false) : normal_sum(y))
                                             : false;
        return normal ? settled_verdict::sons : settled_verdict::no;
    }
    default:
        return settled_verdict::no;
    }
}

// True when x holds only exact numbers and identifiers without value in
// sums, products and powers. The walker normalised every level it
// rebuilt, so evaluating such a result again changes nothing.
bool settled_arithmetic(MMMTheader* x) {
    // Cells met before (shared powers, identifiers) are passed over: each is
    // settled or waits in todo already. Only shared cells are noted: a cell
    // with one owner is met once, and noting the many terms of a sum would
    // push the shared factors out.
    constexpr size_t kSeen = 256;
    MMMTheader* seen[kSeen] = {};
    auto seen_slot = [&seen](MMMTheader* y) -> MMMTheader*& {
        const uintptr_t a = reinterpret_cast<uintptr_t>(y);
        return seen[((a >> 4) ^ (a >> 12)) % kSeen];
    };
    std::vector<MMMTheader*> todo;
    todo.reserve(64);
    todo.push_back(x);
    while (!todo.empty()) {
        MMMTheader* y = todo.back();
        todo.pop_back();
        const int16_t c = MTR_category(y);
        if ((c == DOM_IDENT || c == DOM_EXPR) && y->getRef() > 1) {
            MMMTheader*& met = seen_slot(y);
            if (met == y) continue;
            met = y;
        }
        switch (settled_cell(y)) {
        case settled_verdict::yes:
            continue;
        case settled_verdict::no:
            return false;
        case settled_verdict::sons:
            break;
        }
        const size_t n = MMMcounter(y);
        for (size_t i = 1; i < n; ++i) {
            // Numbers and cells met before need no turn of their own.
            MMMTheader* son = MTR_son(y, i);
            if (is_exact(son) || (son && seen_slot(son) == son)) continue;
            todo.push_back(son);
        }
    }
    return true;
}

// settled_arithmetic of a small value (a factor, a short term) without its
// tables: 1 or 0, or -1 once more than *budget cells are met.
int settled_small(MMMTheader* x, int* budget, normal_sums* sums) {
    if (--*budget < 0) return -1;
    switch (settled_cell(x, sums)) {
    case settled_verdict::yes:
        return 1;
    case settled_verdict::no:
        return 0;
    case settled_verdict::sons:
        break;
    }
    const size_t n = MMMcounter(x);
    for (size_t i = 1; i < n; ++i) {
        const int r = settled_small(MTR_son(x, i), budget, sums);
        if (r != 1) return r;
    }
    return 1;
}

bool settled_value(MMMTheader* x, normal_sums* sums) {
    int budget = 24;
    const int r = settled_small(x, &budget, sums);
    return r < 0 ? settled_arithmetic(x) : r == 1;
}

// One substitution job: subs (single or simultaneous form) or subsex.
class msu_walker {
public:
    msu_walker(bool ex, MMMTheader* lhs, MMMTheader* rhs, int32_t context, int32_t flags)
        : ex_(ex),
          lhs_(lhs),
          rhs_(rhs),
          context_(context),
          flags_(flags) {
        if (!lhs_ && MTR_category(rhs_) == DOM_LIST && MMMcounter(rhs_) == 2) {
            lefts_ = MTR_son(rhs_, 0);
            rights_ = MTR_son(rhs_, 1);
            if (MTR_category(lefts_) != DOM_LIST || MTR_category(rights_) != DOM_LIST ||
                MMMcounter(lefts_) != MMMcounter(rights_))
                lefts_ = rights_ = nullptr;
        }
        MMMTheader* op = ID__mult ? whole(ID__mult) : nullptr;
        mult_matched_ = op != nullptr;
        MMMfree(op);
    }

    // The replacement of y, new reference; null when nothing changed.
    MMMTheader* walk(MMMTheader* y, uint16_t* flag) {
        ++msu_steps;
        if (!is_cat_cell(y)) return nullptr;
        if (MMMTheader* r = whole(y)) return r;
        MEV_check_stack();
        flag_guard keep(flag);
        switch (MTR_cat(y)) {
        case CAT_BIG_INT:
        case DOM_INT:
        case DOM_FLOAT:
        case DOM_STRING:
        case DOM_BOOL:
        case DOM_NULL:
        case DOM_NIL:
        case DOM_FAIL:
        case DOM_FRAME:
        case DOM_IDENT:
        case DOM_PROC_ENV:
        case DOM_DEBUG:
        case DOM_DOMAIN:
            return nullptr;
        case DOM_RAT:
            return rational(y, flag);
        case DOM_COMPLEX:
            return complex(y, flag);
        case DOM_SET:
            return set(y, flag);
        case DOM_TABLE:
            return table(y, flag);
        case DOM_ARRAY:
            return array(y, flag);
        case DOM_VAR:
            return ex_ ? nullptr : var(y, flag);
        case DOM_PROC:
            return proc(y, flag);
        case DOM_POLY:
        case DOM_RPOLY:
            return poly(y, flag);
        case CAT_DOM_ELEMENT:
            return element(y, flag);
        case DOM_FUNC_ENV:
        case DOM_EXEC:
            if (ex_) return nullptr;
            break;
        case DOM_EXPR:
            if (!ex_ && !*flag && MTR_son(y, 0) == ID__power) return power(y, flag);
            if (!ex_ && !*flag && MTR_son(y, 0) == ID__mult && quick_levels_allowed() &&
                mult_.holds()) {
                bool settled;
                return product(y, flag, &settled);
            }
            if (!ex_ && !*flag && MTR_son(y, 0) == ID__plus) return sum(y, flag);
            if (is_call_of(y, ID_hold)) {
                MMMTheader* r = sons(y, flag, 0, true);
                return r ? settle(r, flag) : nullptr;
            }
            if (ex_ && MTR_category(lhs_) == DOM_EXPR) {
                if (MMMTheader* r = pattern(y, flag)) return r;
            }
            break;
        default:
            break;
        }
        MMMTheader* r = sons(y, flag, 0, false);
        return r ? settle(r, flag) : nullptr;
    }

    // walk for the whole value y; settled() tells then whether the result
    // is known to be settled arithmetic.
    MMMTheader* walk_top(MMMTheader* y, uint16_t* flag) {
        top_ = y;
        settled_result_ = false;
        MMMTheader* r = walk(y, flag);
        top_ = nullptr;
        return r;
    }
    bool settled() const { return settled_result_; }

    // The pattern lhs among the operands of y (same operator); null when
    // it does not occur.
    MMMTheader* pattern(MMMTheader* y, uint16_t* flag) {
        MMMTheader* p = lhs_;
        const size_t ny = MMMcounter(y);
        const size_t np = MMMcounter(p);
        // A pattern without operands occurs nowhere.
        if (np < 2 || ny < np || !MCM_equal_intern(MTR_son(y, 0), MTR_son(p, 0))) return nullptr;
        std::vector<size_t> rest;
        rest.reserve(ny - 1);
        size_t next = 1;
        for (size_t i = 1; i < ny; ++i) {
            if (next < np && MCM_equal_intern(MTR_son(y, i), MTR_son(p, next))) ++next;
            else rest.push_back(i);
        }
        if (next < np) return nullptr;
        MNST_ref r(MTR_new_cat_expr_empty(MTR_son(y, 0), rest.size() + 1));
        for (size_t k = 0; k < rest.size(); ++k) {
            MMMTheader* o = MTR_son(y, rest[k]);
            MMMTheader* s = walk(o, flag);
            *MMMgetPtrAdr(r, k + 1) = s ? s : MMMcopy(o);
        }
        *MMMgetPtrAdr(r, rest.size() + 1) = MMMcopy(rhs_);
        return settle(r.release(), flag);
    }

    ~msu_walker() {
        for (factor_memo& m : factor_memo_) {
            MMMfree(m.from);
            MMMfree(m.to);
        }
        for (auto& m : powers_) {
            MMMfree(m.second.from);
            MMMfree(m.second.to);
        }
    }
    msu_walker(const msu_walker&) = delete;
    msu_walker& operator=(const msu_walker&) = delete;

private:
    // A power y (outside hold): equal powers, frequent in polynomials, are
    // substituted once.
    MMMTheader* power(MMMTheader* y, uint16_t* flag) {
        // The same cell again (shared powers): found by its address.
        const uintptr_t a = reinterpret_cast<uintptr_t>(y);
        memo& last = recent_[((a >> 4) ^ (a >> 12)) % kRecent];
        if (last.from == y) return last.to ? MMMcopy(last.to) : nullptr;
        const uint32_t sig = y->getSig();
        auto range = powers_.equal_range(sig);
        for (auto it = range.first; it != range.second; ++it)
            if (MCM_equal_intern(it->second.from, y)) {
                // Borrowed: the memo keeps both cells.
                if (it->second.from == y) last = it->second;
                return it->second.to ? MMMcopy(it->second.to) : nullptr;
            }
        MMMTheader* r = sons(y, flag, 0, false);
        if (r) r = settle(r, flag);
        const memo m{MMMcopy(y), r ? MMMcopy(r) : nullptr};
        powers_.emplace(sig, m);
        last = m;
        return r;
    }

    // A sum y of the built-in _plus outside hold substituted and put in
    // normal form. When every new term is settled (settled_arithmetic), the
    // evaluator's steps before _plus's work cannot answer for the new sum,
    // so the sum goes straight to that work.
    MMMTheader* sum(MMMTheader* y, uint16_t* flag) {
        const uint64_t generation = MNSV_value_generation;
        bool settled = true;
        bool nested = false;
        MMMTheader* r = terms(y, flag, &settled, &nested);
        if (!r) return nullptr;
        MMMTheader* exec = nullptr;
        // (The operator itself may have been the left side.)
        if (!settled || generation != MNSV_value_generation || MMMcounter(r) < 4 ||
            MTR_son(r, 0) != ID__plus || !quick_levels_allowed() ||
            MEVV_JumpTab[DOM_EXPR] != MEV_eval_expr || !(exec = plus_.exec()) ||
            (MMMcounter(exec) >= 4 && MTR_category(MTR_son(exec, 3)) == DOM_TABLE))
            return settle(r, flag);
        // Flattening a nested sum signs the new cell itself.
        if (!nested) MSG_sig(r);
        // What the evaluator counts for the call.
        MEV_count();
        MMMTheader* v = MEE_plus_of_plain_terms(r, nested, MEV_CTX_ARG, kLevelFlags, exec);
        ++MSUV_quick_sums;
        // The sum of settled terms is settled: like terms combine into
        // exact coefficients.
        if (y == top_) settled_result_ = true;
        return v;
    }

    // y itself matched: the right side, new reference, unevaluated.
    MMMTheader* whole(MMMTheader* y) {
        MMMTheader* r = nullptr;
        if (lhs_) {
            // Cells with different signatures differ (as MCM_equal_intern
            // finds first).
            if (y && (y == lhs_ || y->getSig() == lhs_->getSig()) && MCM_equal_intern(y, lhs_))
                r = rhs_;
        } else if (lefts_) {
            const size_t n = MMMcounter(lefts_);
            for (size_t i = 0; i < n && !r; ++i)
                if (MCM_equal_intern(y, MTR_son(lefts_, i))) r = MTR_son(rights_, i);
        }
        if (!r) return nullptr;
        MSG_sig(r);
        return MMMcopy(r);
    }

    // An integer or identifier that is not the one left side: walk would
    // give null for it (the signature differs, so it cannot be equal).
    bool unmatched_leaf(MMMTheader* y) const {
        if (!lhs_ || !is_cat_cell(y) || y->getSig() == lhs_->getSig()) return false;
        const int16_t c = MTR_cat(y);
        return c == DOM_INT || c == CAT_BIG_INT || c == DOM_IDENT;
    }

    // Son y of a product outside hold substituted: null when unchanged.
    // Powers have no walk of their own.
    __attribute__((always_inline)) MMMTheader* factor(MMMTheader* son, uint16_t* flag) {
        if (unmatched_leaf(son)) return nullptr;
        if (!is_expr_of(son, ID__power)) return walk(son, flag);
        // A power whose operator, base and exponent are leaves that are not
        // the left side, and that is not the left side itself (the
        // signatures differ): unchanged.
        if (MMMcounter(son) == 3 && lhs_ && son->getSig() != lhs_->getSig() &&
            unmatched_leaf(MTR_son(son, 0)) && unmatched_leaf(MTR_son(son, 1)) &&
            unmatched_leaf(MTR_son(son, 2)))
            return nullptr;
        MMMTheader* r = whole(son);
        return r ? r : power(son, flag);
    }

    // An exact number son y substituted as factor() does it: an integer
    // whose signature differs from the left side's is not the left side; a
    // rational is walked, as it may hold the left side.
    MMMTheader* number(MMMTheader* y, uint16_t* flag) {
        if (lhs_ && y->getSig() != lhs_->getSig() && MTR_cat(y) != DOM_RAT) return nullptr;
        return walk(y, flag);
    }

    // An identifier or power son of a product: its replacement into *r
    // (new reference, null when unchanged) and the key of the new factor
    // into *key (null when it is not a plain factor). The factors of one
    // polynomial share their cells, so each cell is looked at once (while
    // no identifier changes its value). False for other sons.
    bool memo_factor(MMMTheader* son, uint16_t* flag, MMMTheader** r, MMMTheader** key) {
        // Two places for each cell: a pair of entries.
        const uintptr_t a = reinterpret_cast<uintptr_t>(son);
        const size_t h = static_cast<size_t>((a * 0x9e3779b97f4a7c15ull) >> (64 - kFactorMemoBits));
        const factor_memo* m = &factor_memo_[h];
        bool found = m->from == son;
        if (!found) {
            m = &factor_memo_[h ^ 1];
            found = m->from == son;
        }
        if (found && m->generation == MNSV_value_generation) {
            *r = MMMcopy(m->to);
            *key = m->key;
            return true;
        }
        if (MTR_category(son) != DOM_IDENT && !is_expr_of(son, ID__power)) return false;
        MNST_ref to(factor(son, flag));
        MMMTheader* k = MGS_plain_factor_key(to ? to.get() : son, sums_);
        // The new entry goes first in the pair; one for another cell moves
        // second, in place of the older one.
        factor_memo& first = factor_memo_[h];
        if (first.from && first.from != son) {
            factor_memo& second = factor_memo_[h ^ 1];
            MMMfree(second.from);
            MMMfree(second.to);
            second = first;
        } else {
            MMMfree(first.from);
            MMMfree(first.to);
        }
        first.from = MMMcopy(son);
        first.to = MMMcopy(to.get());
        first.key = k;
        first.generation = MNSV_value_generation;
        if (!unsettled_factor_ && !settled_value(to ? to.get() : son, &normal_sums_))
            unsettled_factor_ = true;
        *r = to.release();
        *key = k;
        return true;
    }

    // A product y of the built-in _mult outside hold with its factors
    // substituted. When the new factors are in the form quick_order
    // accepts, the new product is built once, at its final size, with its
    // factors in order; otherwise the changed copy is evaluated. *settled
    // is set when the new product (or y, unchanged) is known to be settled
    // arithmetic, else cleared.
    MMMTheader* product(MMMTheader* y, uint16_t* flag, bool* settled) {
        *settled = false;
        const size_t n = MMMcounter(y);
        constexpr size_t kMost = kQuickFactors + 2;
        if (n > kMost) {
            MNST_ref copy;
            for (size_t i = 0; i < n; ++i) {
                MMMTheader* r = factor(MTR_son(y, i), flag);
                if (!r) continue;
                set_son_of_copy(copy, y, i, r);
            }
            return copy ? settle(copy.release(), flag) : nullptr;
        }
        // The new factors: borrowed from y, or owned where bit i of changed
        // is set.
        struct new_factors {
            MMMTheader* f[kMost];
            uint32_t changed = 0;
            ~new_factors() {
                for (uint32_t m = changed; m; m &= m - 1) MMMfree(f[__builtin_ctz(m)]);
            }
        } nf;
        MMMTheader* keys[kMost];
        // Bit i: the memo gave son i's key as null.
        uint32_t keyless = 0;
        auto put = [&nf](size_t i, MMMTheader* son, MMMTheader* r) {
            if (r) nf.changed |= 1u << i;
            nf.f[i] = r ? r : son;
        };
        MMMTheader* op = MTR_son(y, 0);
        put(0, op, op == ID__mult && !mult_matched_ ? nullptr : factor(op, flag));
        // An exact number last (the coefficient) is never memoised: it goes
        // past the memo.
        const bool exactLast = n >= 3 && is_exact(MTR_son(y, n - 1));
        const size_t memoised = exactLast ? n - 1 : n;
        // Bit i: son i did not come from the memo.
        uint32_t unmemoised = exactLast ? 1u << (n - 1) : 0;
        for (size_t i = 1; i < memoised; ++i) {
            MMMTheader* son = MTR_son(y, i);
            MMMTheader* r;
            MMMTheader* key;
            if (memo_factor(son, flag, &r, &key)) {
                keys[i - 1] = key;
                if (!key) keyless |= 1u << i;
            } else {
                r = factor(son, flag);
                unmemoised |= 1u << i;
            }
            put(i, son, r);
        }
        if (exactLast) put(n - 1, MTR_son(y, n - 1), number(MTR_son(y, n - 1), flag));
        // Settled: every factor memoised while all memoised ones are
        // settled, but for an exact number last. The operator is _mult (the
        // caller's and quick_order's condition).
        bool allSettled = false;
        if (n >= 3 && !unsettled_factor_) {
            const uint32_t last = 1u << (n - 1);
            allSettled =
                unmemoised == 0 ||
                (unmemoised == last && (nf.changed & last ? is_exact(nf.f[n - 1]) : exactLast));
        }
        if (!nf.changed) {
            // y as it came is settled only in the order _mult gives: its
            // memoised factors are known to be settled (normal_power).
            *settled = allSettled && MTR_son(y, 0) == ID__mult && in_factor_order(y, keys, keyless);
            return nullptr;
        }
        uint8_t perm[kQuickFactors];
        size_t k = 0;
        if (nf.f[0] == ID__mult &&
            quick_order(nf.f, n, sums_, orders_, keys, unmemoised, keyless, perm, &k)) {
            if (MMMTheader* p = MMMmalloc_like(y)) {
                // The usual header (category and flags) copied inline.
                const size_t bytes = y->getSize();
                if (bytes == 4) std::memcpy(p->mem, y->mem, 4);
                else std::memcpy(p->mem, y->mem, bytes);
                MMMTheader** to = p->sons();
                // Owned factors pass to p, borrowed ones get a reference
                // (none is null: each has a key or is the constant).
                auto take = [&nf](size_t i) {
                    MMMTheader* f = nf.f[i];
                    if (!((nf.changed >> i) & 1u)) f->addRef();
                    return f;
                };
                // A category cell without data words past its category signs
                // with the sum of its sons' signatures, which the order of the
                // sons leaves alone: y's, with the changed factors' swapped.
                uint32_t sig = y->getSig();
                for (uint32_t m = nf.changed; m; m &= m - 1) {
                    const size_t i = static_cast<size_t>(__builtin_ctz(m));
                    sig += nf.f[i]->getSig() - MTR_son(y, i)->getSig();
                }
                to[0] = take(0);
                for (size_t i = 0; i < k; ++i) to[i + 1] = take(perm[i] + 1u);
                for (size_t i = k + 1; i < n; ++i) to[i] = take(i);
                nf.changed = 0;
                MNST_ref built(p);
                if (bytes == 4) p->setSig(sig);
                else MSG_sig(p);
                MEV_count();
                ++MSUV_quick_products;
                *settled = allSettled;
                return built.release();
            }
        }
        // Each owned factor passes to the copy, its bit cleared once it is there.
        MNST_ref copy;
        for (; nf.changed; nf.changed &= nf.changed - 1) {
            const size_t i = static_cast<size_t>(__builtin_ctz(nf.changed));
            set_son_of_copy(copy, y, i, nf.f[i]);
        }
        return settle(copy.release(), flag);
    }

    // Whether the product y, whose factors all came from the memo (keys and
    // keyless as product() has them) but for an exact number last, is in
    // the form quick_order accepts, its factors in order already.
    bool in_factor_order(MMMTheader* y, MMMTheader* const* keys, uint32_t keyless) {
        const size_t k = MGS_kept_factor_count(MMMgetPtrAdr(y, 0), MMMcounter(y), kQuickFactors);
        if (k == 0 || (keyless & (((1u << k) - 1) << 1))) return false;
        for (size_t i = 1; i < k; ++i)
            if (MCM_compare_intern(keys[i - 1], keys[i]) >= 0) return false;
        return true;
    }

    // The sons of a sum y outside hold substituted as sons() does it; its
    // products go to product() without a walk of their own. *settled is
    // cleared unless every new operand is settled arithmetic; *nested is
    // set when one is a sum.
    MMMTheader* terms(MMMTheader* y, uint16_t* flag, bool* settled, bool* nested) {
        // The new sum, made at the first change; from then on every son
        // goes into it.
        MNST_ref copy;
        MMMTheader** to = nullptr;
        const size_t n = MMMcounter(y);
        // quick_levels_allowed(), _mult and the stack, asked again after the
        // walker walked or evaluated anything (only evaluations give
        // identifiers new values; the stack is looked at from this frame,
        // the same for every product).
        uint64_t asked = msu_steps - 1;
        bool quick = false;
        for (size_t i = 0; i < n; ++i) {
            MMMTheader* son = MTR_son(y, i);
            MMMTheader* r;
            bool known = false;
            // Products first: no product is a leaf.
            if (is_expr_of(son, ID__mult)) {
                r = whole(son);
                if (!r) {
                    if (asked != msu_steps) {
                        quick = quick_levels_allowed() && mult_.holds();
                        if (quick) MEV_check_stack();
                        asked = msu_steps;
                    }
                    if (quick) {
                        r = product(son, flag, &known);
                    } else {
                        r = walk(son, flag);
                    }
                }
            } else if (unmatched_leaf(son)) {
                if (i > 0 && *settled) *settled = settled_cell(son) == settled_verdict::yes;
                if (to) to[i] = MMMcopy(son);
                continue;
            } else {
                r = walk(son, flag);
            }
            if (i > 0 && !known) {
                // A settled product stays a product.
                MMMTheader* now = r ? r : son;
                if (*settled) *settled = settled_value(now, &normal_sums_);
                if (is_expr_of(now, ID__plus)) *nested = true;
            }
            if (!r) {
                if (to) to[i] = MMMcopy(son);
                continue;
            }
            if (!to) {
                copy.reset(copy_before(y, i));
                to = MMMgetPtrAdr(copy, 0);
            }
            to[i] = r;
        }
        return copy.release();
    }

    // Sons from..n-1 of y substituted into a copy made on the first change
    // (new reference, signature not yet computed); null when none changed.
    // With inner the flag is set for the sons.
    MMMTheader* sons(MMMTheader* y, uint16_t* flag, size_t from, bool inner) {
        flag_guard keep(flag);
        if (inner) *flag = 1;
        MNST_ref copy;
        const size_t n = MMMcounter(y);
        for (size_t i = from; i < n; ++i) {
            MMMTheader* son = MTR_son(y, i);
            if (unmatched_leaf(son)) continue;
            MMMTheader* r = walk(son, flag);
            if (!r) continue;
            set_son_of_copy(copy, y, i, r);
        }
        return copy.release();
    }

    MMMTheader* part(MMMTheader* y, int32_t i) {
        MNST_ref pos(ZELV_services.new_int(i));
        return MSU_eval_op_intern(y, pos, context_, flags_, nullptr);
    }

    MMMTheader* rational(MMMTheader* y, uint16_t* flag) {
        MNST_ref num(part(y, 1));
        MNST_ref den(part(y, 2));
        MNST_ref n2(whole(num));
        MNST_ref d2(whole(den));
        if (!n2 && !d2) return nullptr;
        MNST_ref inv(MGS_reciprocal_(d2 ? d2.get() : den.get(), *flag != 0));
        MMMTheader* r = MTR_new_cat_expr(ID__mult, 2, n2 ? n2.get() : num.get(), inv.get());
        return settle(r, flag);
    }

    MMMTheader* complex(MMMTheader* y, uint16_t* flag) {
        if (MCM_equal_intern(y, MCAC_ci)) return nullptr;
        MNST_ref re(part(y, 1));
        MNST_ref im(part(y, 2));
        MNST_ref product(MTR_new_cat_expr(ID__mult, 2, im.get(), MCAC_ci));
        MNST_ref re2(walk(re, flag));
        MNST_ref product2(walk(product, flag));
        if (!re2 && !product2) return nullptr;
        MMMTheader* r = MTR_new_cat_expr(ID__plus, 2, re2 ? re2.get() : re.get(),
                                         product2 ? product2.get() : product.get());
        return settle(r, flag);
    }

    MMMTheader* set(MMMTheader* y, uint16_t* flag) {
        std::vector<MMMTheader*> elems;
        std::vector<MMMTheader*> repl;
        struct owned {
            std::vector<MMMTheader*>& v;
            ~owned() {
                for (MMMTheader* c : v) MMMfree(c);
            }
        } own{repl};
        bool any = false;
        if (MMMcounter(y) > 0 && MTR_son(y, 0)) {
            for (MAMT_iterator it(MTR_son(y, 0)); !it.at_end(); it.next()) {
                elems.push_back(it.key());
                repl.push_back(nullptr);
                repl.back() = walk(it.key(), flag);
                any = any || repl.back();
            }
        }
        if (!any) return nullptr;
        // Spreading of sequences: subs with one equation only.
        const bool spread = !ex_ && lhs_;
        MNST_ref s(MSE_new_set());
        MMMTheader** tab = MMMgetPtrAdr(s, 0);
        for (size_t i = 0; i < elems.size(); ++i) {
            MMMTheader* r = repl[i];
            if (!r) MAM_insert(tab, elems[i], nullptr);
            else if (MTR_category(r) == DOM_NULL) continue;
            else if (spread) MSE_insert_set(tab, r);
            else MAM_insert(tab, r, nullptr);
        }
        return settle(s.release(), flag);
    }

    MMMTheader* table(MMMTheader* y, uint16_t* flag) {
        if (MMMcounter(y) == 0 || !MTR_son(y, 0)) return nullptr;
        MNST_ref copy;
        for (MAMT_iterator it(MTR_son(y, 0)); !it.at_end(); it.next()) {
            MNST_ref r(walk(it.value(), flag));
            if (!r) continue;
            if (!copy) {
                copy.reset(MMMcopy(y));
                MMMchange(copy.addr());
            }
            MAM_insert(MMMgetPtrAdr(copy, 0), it.key(), r);
        }
        return copy ? settle(copy.release(), flag) : nullptr;
    }

    // The entries are replaced one by one: the entry list is never
    // evaluated as a list, so the array keeps its shape.
    MMMTheader* array(MMMTheader* y, uint16_t* flag) {
        if (MMMcounter(y) <= MAR_ELEMENTS) return nullptr;
        MMMTheader* list = MTR_son(y, MAR_ELEMENTS);
        if (MTR_category(list) != DOM_LIST) return nullptr;
        MNST_ref entries(sons(list, flag, 0, false));
        if (!entries) return nullptr;
        MSG_sig(entries);
        MNST_ref copy(MMMcopy(y));
        MMMchange(copy.addr());
        MMMTheader** slot = MMMgetPtrAdr(copy, MAR_ELEMENTS);
        MMMfree(*slot);
        *slot = entries.release();
        return settle(copy.release(), flag);
    }

    MMMTheader* var(MMMTheader* y, uint16_t* flag) {
        MMMTheader* body = MMMcounter(y) > 0 ? MTR_son(y, 0) : nullptr;
        if (!body || body->getType() != MMM_VAR || body->getSize() < 8) return nullptr;
        int32_t w[2] = {0, 0};
        std::memcpy(w, body->getMem(), sizeof w);
        bool any = false;
        for (int32_t& v : w) {
            MNST_ref n(ZELV_services.new_int(v));
            MNST_ref r(whole(n));
            if (!r) continue;
            if (MTR_category(r) != DOM_INT || ZELV_services.int_value(r) < 0)
                MEV_set_error(kErrIllegalOperand, kSubs);
            v = ZELV_services.int_value(r);
            any = true;
        }
        if (!any) return nullptr;
        return settle(MTR_new_cat_var(w[0], w[1]), flag);
    }

    MMMTheader* proc(MMMTheader* y, uint16_t* flag) {
        flag_guard keep(flag);
        *flag = 1;
        // Local variables of the procedures around y are one level further
        // out inside it: the equations are searched for with their levels
        // moved (a local of y itself with the same level and index is
        // another variable).
        if (vars_in_equations()) {
            MNST_ref lhs(lhs_ ? shift_vars(lhs_, 0) : nullptr);
            MNST_ref rhs(shift_vars(rhs_, 0));
            msu_walker inside(ex_, lhs.get(), rhs.get(), context_, flags_);
            return inside.proc_sons(y, flag);
        }
        return proc_sons(y, flag);
    }

    // proc() for equations that hold for y's inside as they stand.
    MMMTheader* proc_sons(MMMTheader* y, uint16_t* flag) {
        MNST_ref copy;
        if (ex_) {
            copy.reset(sons(y, flag, 0, false));
        } else if (MMMcounter(y) > MEV_PROC_BODY) {
            MMMTheader* body = walk(MTR_son(y, MEV_PROC_BODY), flag);
            if (body) {
                copy.reset(MMMcopy(y));
                MMMchange(copy.addr());
                MMMTheader** slot = MMMgetPtrAdr(copy, MEV_PROC_BODY);
                MMMfree(*slot);
                *slot = body;
            }
        }
        if (!copy) return nullptr;
        MTR_set_cat_flags(copy, static_cast<int16_t>(MTR_cat_flags(copy) & ~MEV_PROC_CLOSED));
        MSG_sig(copy);
        return copy.release();
    }

    // Whether a local variable reference occurs in the equations (asked once).
    bool vars_in_equations() {
        if (vars_known_ < 0)
            vars_known_ = (lhs_ && holds_var(lhs_)) || (rhs_ && holds_var(rhs_)) ? 1 : 0;
        return vars_known_ == 1;
    }
    static bool holds_var(MMMTheader* x) {
        if (!is_cat_cell(x)) return false;
        if (MTR_cat(x) == DOM_VAR) return true;
        const size_t n = MMMcounter(x);
        for (size_t i = 0; i < n; ++i)
            if (holds_var(MTR_son(x, i))) return true;
        return false;
    }
    // x with every local variable reference that leads out of depth
    // procedures moved one level further out (new reference).
    static MMMTheader* shift_vars(MMMTheader* x, int32_t depth) {
        if (!is_cat_cell(x)) return MMMcopy(x);
        if (MTR_cat(x) == DOM_VAR) {
            MMMTheader* body = MMMcounter(x) > 0 ? MTR_son(x, 0) : nullptr;
            if (!body || body->getType() != MMM_VAR || body->getSize() < 8) return MMMcopy(x);
            int32_t w[2];
            std::memcpy(w, body->getMem(), sizeof w);
            if (w[0] < depth) return MMMcopy(x);
            return MTR_new_cat_var(w[0] + 1, w[1]);
        }
        const int32_t inner = MTR_cat(x) == DOM_PROC ? depth + 1 : depth;
        MNST_ref copy;
        const size_t n = MMMcounter(x);
        for (size_t i = 0; i < n; ++i) {
            MMMTheader* son = MTR_son(x, i);
            if (!holds_var(son)) continue;
            MMMTheader* moved = shift_vars(son, inner);
            if (!copy) {
                copy.reset(MMMcopy(x));
                MMMchange(copy.addr());
            }
            MMMTheader** slot = MMMgetPtrAdr(copy, i);
            MMMfree(*slot);
            *slot = moved;
        }
        if (!copy) return MMMcopy(x);
        MSG_sig(copy);
        return copy.release();
    }

    MMMTheader* poly(MMMTheader* y, uint16_t* flag) {
        MNST_ref form(MSUV_poly_expr(y));
        MNST_ref r(walk(form, flag));
        if (!r) return nullptr;
        MNST_ref built(MEV_eval(r, MEV_CTX_ARG, MEV_FLAG_NORMALISE));
        if (!built) return MMMcopy(ZELV_CAT_NULL);
        MMMTheader* p = MEV_eval(built, MEV_CTX_ARG, MEV_FLAG_AS_IS);
        return p ? p : MMMcopy(ZELV_CAT_NULL);
    }

    // The equation, or the list of equations, handed to a domain method.
    MMMTheader* equations() {
        if (lhs_) return MTR_new_cat_expr(ID__equal, 2, lhs_, rhs_);
        const size_t n = lefts_ ? MMMcounter(lefts_) : 0;
        MNST_ref list(MTR_new_cat_stat_list(n));
        for (size_t i = 0; i < n; ++i)
            *MMMgetPtrAdr(list, i) =
                MTR_new_cat_expr(ID__equal, 2, MTR_son(lefts_, i), MTR_son(rights_, i));
        MSG_sig(list);
        return list.release();
    }

    MMMTheader* element(MMMTheader* y, uint16_t* flag) {
        MNST_ref eq(equations());
        MNST_ref unsimplified(*flag ? MTR_new_cat_ident("Unsimplified") : nullptr);
        MNST_ref call(unsimplified ? MTR_new_cat_expr(ID_hold, 3, y, eq.get(), unsimplified.get())
                                   : MTR_new_cat_expr(ID_hold, 2, y, eq.get()));
        const int32_t last = static_cast<int32_t>(MMMcounter(call)) - 1;
        int32_t kinds = 0;
        MNST_ref answer(ex_ ? MEE_domain_ass_callm(MEE_MODE_NAME, MEVV_DOMAIN_ASS_SUBSEX, call,
                                                   context_, flags_, 1, last, 1, 1, &kinds)
                            : MEE_domain_ass_callmquick(0, MEE_QUICK_SUBS, call, context_, flags_, 1,
                                                        last, 1, 1, &kinds));
        if (answer) return MCM_equal_intern(answer, y) ? nullptr : answer.release();
        MMMTheader* r = sons(y, flag, 1, true);
        if (!r) return nullptr;
        MSG_sig(r);
        return r;
    }

    bool ex_;
    MMMTheader* lhs_;
    MMMTheader* rhs_;
    MMMTheader* lefts_ = nullptr;
    MMMTheader* rights_ = nullptr;
    int32_t context_;
    int32_t flags_;
    quick_operator mult_{ID__mult, MEE_eval_mult};
    quick_operator plus_{ID__plus, MEE_eval_plus};
    // The value walked from the start: its substitution, when it is a sum
    // built by sum() from settled terms, is settled_result_.
    MMMTheader* top_ = nullptr;
    bool settled_result_ = false;
    MGST_positive_sums sums_;
    normal_sums normal_sums_;
    factor_orders orders_;
    struct memo {
        MMMTheader* from;
        MMMTheader* to;
    };
    std::unordered_multimap<uint32_t, memo> powers_;
    // Factors of products by their cells (held), with the key of the
    // new factor.
    struct factor_memo {
        MMMTheader* from;
        MMMTheader* to;
        MMMTheader* key;
        uint64_t generation;
    };
    // Set once a memoised factor was not settled arithmetic.
    bool unsettled_factor_ = false;
    // The operator _mult is a left side.
    bool mult_matched_ = false;
    // Whether the equations hold a local variable reference (-1: not asked).
    int vars_known_ = -1;
    static constexpr unsigned kFactorMemoBits = 8;
    static constexpr size_t kFactorMemo = size_t{1} << kFactorMemoBits;
    factor_memo factor_memo_[kFactorMemo] = {};
    static constexpr size_t kRecent = 64;
    memo recent_[kRecent] = {};
};

// Set with MSUV_TMP when the substitution there is known to be settled
// arithmetic.
bool tmp_settled = false;

int report(MMMTheader* r, bool settled = false) {
    tmp_settled = r && settled;
    if (!r) return 0;
    MSUV_TMP = r;
    return 1;
}

// Takes the worker's result out of the holder.
MMMTheader* take_tmp() {
    MMMTheader* r = MSUV_TMP;
    MSUV_TMP = nullptr;
    return r;
}

// The value of a built-in after one substitution.
void apply_result(MNST_ref& v, const uint16_t* flag) {
    const bool known = tmp_settled;
    tmp_settled = false;
    MNST_ref r(take_tmp());
    if (*flag || known || settled_arithmetic(r)) {
        v.reset(r.release());
        return;
    }
    MMMTheader* e = MEV_eval(r, MEV_CTX_ARG, kResultFlags);
    v.reset(e ? e : MMMcopy(ZELV_CAT_NULL));
}

// The pair of lists [[left sides], [right sides]] of the equations of a
// list, set or table.
MMMTheader* equation_pair(MMMTheader* s, const char* name) {
    std::vector<MMMTheader*> ls;
    std::vector<MMMTheader*> rs;
    struct owned {
        std::vector<MMMTheader*>& a;
        std::vector<MMMTheader*>& b;
        ~owned() {
            for (MMMTheader* c : a) MMMfree(c);
            for (MMMTheader* c : b) MMMfree(c);
        }
    } own{ls, rs};
    auto add = [&](MMMTheader* e) {
        MMMTheader* l = nullptr;
        MMMTheader* r = nullptr;
        MSU_check_equation(e, &l, &r, name);
        ls.push_back(l);
        rs.push_back(r);
    };
    switch (MTR_category(s)) {
    case DOM_LIST:
        for (size_t i = 0; i < MMMcounter(s); ++i) add(MTR_son(s, i));
        break;
    case DOM_SET:
        if (MMMcounter(s) > 0 && MTR_son(s, 0))
            for (MAMT_iterator it(MTR_son(s, 0)); !it.at_end(); it.next()) add(it.key());
        break;
    default:  // DOM_TABLE
        if (MMMcounter(s) > 0 && MTR_son(s, 0))
            for (MAMT_iterator it(MTR_son(s, 0)); !it.at_end(); it.next()) {
                ls.push_back(MMMcopy(it.key()));
                rs.push_back(MMMcopy(it.value()));
            }
        break;
    }
    MNST_ref left(MTR_new_cat_stat_list(ls.size()));
    MNST_ref right(MTR_new_cat_stat_list(rs.size()));
    for (size_t i = 0; i < ls.size(); ++i) {
        *MMMgetPtrAdr(left, i) = ls[i];
        *MMMgetPtrAdr(right, i) = rs[i];
    }
    ls.clear();
    rs.clear();
    MSG_sig(left);
    MSG_sig(right);
    MNST_ref pair(MTR_new_cat_stat_list(2));
    *MMMgetPtrAdr(pair, 0) = left.release();
    *MMMgetPtrAdr(pair, 1) = right.release();
    MSG_sig(pair);
    return pair.release();
}

// Prologue and the arguments common to subs and subsex: *done is the
// answer when the prologue gave one or x stands alone; otherwise args
// holds the evaluated call, v the value to work on, *count the number of
// substitution arguments and *flag the Unsimplified setting.
bool prepare(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function,
             const char* name, MNST_ref& args, MNST_ref& v, size_t* count, uint16_t* flag,
             MMMTheader** done) {
    MMMTheader* treated = nullptr;
    if (MEV_header_func_1(call, 0, context, flags, function, MEV_FLATTEN_NORMAL, MEV_CTX_ARG,
                          &treated, MEV_COL_NONE, 0, 0, 0, 0) == MEV_HEADER_DONE) {
        *done = treated;
        return false;
    }
    args.reset(treated);
    const size_t n = MMMcounter(args) > 0 ? MMMcounter(args) - 1 : 0;
    if (n == 0) MEV_set_error(kErrArgCount, name);
    MMMTheader* x = MTR_son(args, 1);
    if (n == 1) {
        *done = MMMcopy(x);
        return false;
    }
    v.reset((ZELV_env.getDebugMode() & ZEL_DEBUG) ? MSU_remove_debug_info(x) : MMMcopy(x));
    *count = n - 1;
    *flag = 0;
    if (is_unsimplified(MTR_son(args, n))) {
        *flag = 1;
        --*count;
    }
    return true;
}

// subs(e, x = a, y = b, ...) with numbers a, b, ... for every indeterminate
// of a sum of monomials e, evaluated like a polynomial when the arithmetic
// operators are the built-in ones and nothing watches their calls; null
// when this does not apply.
MMMTheader* numeric_subs(MMMTheader* v, MMMTheader* args, size_t count) {
    if (MEVV_profile || (ZELV_env.getDebugMode() & ZEL_DEBUG) || !is_expr_of(v, ID__plus))
        return nullptr;
    std::vector<MMMTheader*> names(count), values(count);
    for (size_t k = 0; k < count; ++k) {
        MMMTheader* s = MTR_son(args, k + 2);
        if (!is_call_of(s, ID__equal) || MMMcounter(s) != 3) return nullptr;
        names[k] = MTR_son(s, 1);
        values[k] = MTR_son(s, 2);
    }
    if (!builtin_exec(ID__plus, MEE_eval_plus) || !builtin_exec(ID__mult, MEE_eval_mult) ||
        !builtin_exec(ID__power, MEE_eval_power))
        return nullptr;
    return MSU_numeric_subs(v, names.data(), values.data(), count);
}

}  // namespace

MMMTheader* (*MSUV_poly_expr)(MMMTheader* p) = no_poly_expr;

MMMTheader* MSU_eval_subs(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function) {
    MNST_ref args;
    MNST_ref v;
    size_t count = 0;
    uint16_t flag = 0;
    MMMTheader* done = nullptr;
    if (!prepare(call, context, flags, function, kSubs, args, v, &count, &flag, &done)) return done;
    if (!flag)
        if (MMMTheader* r = numeric_subs(v, args, count)) return r;
    for (size_t k = 0; k < count; ++k) {
        MMMTheader* s = MTR_son(args, k + 2);
        const int16_t c = MTR_category(s);
        int changed = 0;
        if (c == DOM_LIST || c == DOM_SET || c == DOM_TABLE) {
            MNST_ref pair(equation_pair(s, kSubs));
            changed = MSU_eval_subs_intern(v, nullptr, pair, context, flags, &flag);
        } else {
            MSUT_equation eq(s, kSubs);
            changed = MSU_eval_subs_intern(v, eq.lhs, eq.rhs, context, flags, &flag);
        }
        if (changed) apply_result(v, &flag);
    }
    return v.release();
}

bool MSU_is_builtin(MMMTheader* op, MEVT_builtin_fn fn) { return builtin_exec(op, fn) != nullptr; }

bool MSU_subs_stepwise(MMMTheader* v) {
    if (MEVV_profile || (ZELV_env.getDebugMode() & ZEL_DEBUG)) return false;
    if (MTR_category(v) != DOM_EXPR || MMMcounter(v) == 0) return false;
    if (is_call_of(v, ID__plus) || is_call_of(v, ID__exprseq)) return false;
    MNST_ref id(MTR_new_cat_ident(kSubs));
    return builtin_exec(id, MSU_eval_subs) != nullptr;
}

MMMTheader* MSU_subs_step(MMMTheader* v, MMMTheader* equation, int32_t context, int32_t flags) {
    MSUT_equation eq(equation, kSubs);
    MNST_ref w(MMMcopy(v));
    uint16_t flag = 0;
    if (MSU_eval_subs_intern(w, eq.lhs, eq.rhs, context, flags, &flag)) apply_result(w, &flag);
    return w.release();
}

MMMTheader* MSU_eval_subsex(MMMTheader* call, int32_t context, int32_t flags,
                            MMMTheader* function) {
    MNST_ref args;
    MNST_ref v;
    size_t count = 0;
    uint16_t flag = 0;
    MMMTheader* done = nullptr;
    if (!prepare(call, context, flags, function, kSubsex, args, v, &count, &flag, &done))
        return done;
    for (size_t k = 0; k < count; ++k) {
        MMMTheader* s = MTR_son(args, k + 2);
        if (MTR_category(s) != DOM_LIST) {
            MSUT_equation eq(s, kSubsex);
            if (MSU_eval_subsex_intern(v, eq.lhs, eq.rhs, context, flags, &flag))
                apply_result(v, &flag);
            continue;
        }
        // Simultaneous: every left side first becomes a fresh identifier,
        // then every identifier its right side.
        MNST_ref pair(equation_pair(s, kSubsex));
        MMMTheader* lefts = MTR_son(pair, 0);
        MMMTheader* rights = MTR_son(pair, 1);
        const size_t n = MMMcounter(lefts);
        std::vector<MNST_ref> temps(n);
        bool any = false;
        for (size_t i = 0; i < n; ++i) {
            char text[40];
            std::snprintf(text, sizeof text, "__SUBS__VAR__%zu", i);
            temps[i].reset(MTR_new_cat_ident(text));
            if (MSU_eval_subsex_intern(v, MTR_son(lefts, i), temps[i], context, flags, &flag)) {
                v.reset(take_tmp());
                any = true;
            }
        }
        if (!any) continue;
        for (size_t i = 0; i < n; ++i)
            if (MSU_eval_subs_intern(v, temps[i], MTR_son(rights, i), context, flags, &flag))
                v.reset(take_tmp());
        if (!flag) {
            MMMTheader* e = MEV_eval(v, MEV_CTX_ARG, kResultFlags);
            v.reset(e ? e : MMMcopy(ZELV_CAT_NULL));
        }
    }
    return v.release();
}

int MSU_eval_subs_intern(MMMTheader* y, MMMTheader* lhs, MMMTheader* rhs, int32_t context,
                         int32_t flags, uint16_t* evalFlag) {
    msu_walker w(false, lhs, rhs, context, flags);
    MMMTheader* r = w.walk_top(y, evalFlag);
    return report(r, w.settled());
}

int MSU_eval_subsex_intern(MMMTheader* y, MMMTheader* lhs, MMMTheader* rhs, int32_t context,
                           int32_t flags, uint16_t* evalFlag) {
    if (!lhs) return 0;
    msu_walker w(true, lhs, rhs, context, flags);
    return report(w.walk(y, evalFlag));
}

int MSU_search_and_subs(MMMTheader* y, MMMTheader* p, MMMTheader* rhs, int32_t context,
                        int32_t flags, uint16_t* evalFlag) {
    if (MTR_category(y) != DOM_EXPR || MTR_category(p) != DOM_EXPR) return 0;
    msu_walker w(true, p, rhs, context, flags);
    flag_guard keep(evalFlag);
    return report(w.pattern(y, evalFlag));
}

void MSU_check_equation(MMMTheader* e, MMMTheader** l, MMMTheader** r, const char* name) {
    if (MTR_category(e) != DOM_EXPR || MMMcounter(e) != 3 ||
        MTR_category(MTR_son(e, 0)) != DOM_IDENT || !MCM_equal_intern(MTR_son(e, 0), ID__equal))
        MEV_set_error(kErrIllegalArg, name);
    *l = MMMcopy(MTR_son(e, 1));
    *r = MMMcopy(MTR_son(e, 2));
}

MMMTheader* MSU_remove_debug_info(MMMTheader* y) {
    if (!is_cat_cell(y) || MMMcounter(y) <= 1 || MTR_cat(y) == DOM_IDENT) return MMMcopy(y);
    MEV_check_stack();
    MNST_ref copy;
    const size_t n = MMMcounter(y);
    for (size_t i = 0; i < n; ++i) {
        MMMTheader* s = MTR_son(y, i);
        if (!s) continue;
        MNST_ref c(MSU_remove_debug_info(s));
        if (c.get() == s) continue;
        set_son_of_copy(copy, y, i, c.release());
    }
    MMMTheader* x = copy ? copy.get() : y;
    if (is_call_of(x, ID__stmtseq)) {
        size_t kept = 0;
        MMMTheader* last = nullptr;
        for (size_t i = 1; i < n; ++i) {
            if (MTR_category(MTR_son(x, i)) == DOM_DEBUG) continue;
            ++kept;
            last = MTR_son(x, i);
        }
        if (kept == 1) return MMMcopy(last);
        if (kept + 1 < n) {
            if (!copy) {
                copy.reset(MMMcopy(y));
                MMMchange(copy.addr());
            }
            size_t to = 1;
            for (size_t i = 1; i < n; ++i) {
                MMMTheader** slot = MMMgetPtrAdr(copy, i);
                if (MTR_category(*slot) == DOM_DEBUG) {
                    MMMfree(*slot);
                    *slot = nullptr;
                    continue;
                }
                MMMTheader* keep = *slot;
                *slot = nullptr;
                *MMMgetPtrAdr(copy, to++) = keep;
            }
            MMMnewcounter(copy.addr(), to);
        }
    }
    if (!copy) return MMMcopy(y);
    MSG_sig(copy);
    return copy.release();
}

MMMTheader* MSU_subs_alias(MMMTheader* body, MMMTheader* params, MMMTheader* args) {
    MNST_ref pair(MTR_new_cat_stat_list(2));
    *MMMgetPtrAdr(pair, 0) = MMMcopy(params);
    *MMMgetPtrAdr(pair, 1) = MMMcopy(args);
    MSG_sig(pair);
    uint16_t flag = 1;
    if (!MSU_eval_subs_intern(body, nullptr, pair, MEV_CTX_ARG, kAliasFlags, &flag)) return nullptr;
    return take_tmp();
}
