#include "lang/mee_sort.h"

#include <cstring>

#include "arith/mca_number.h"
#include "arith/mca_pari.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_header.h"
#include "lang/mev_index.h"
#include "store/mcm_compare.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"
#include "lang/mev_frame.h"

namespace {
constexpr int32_t kOwnColumnSysorder = 1;
constexpr long kShortRun = 5;

bool is_real(MMMTheader* x) {
    const int16_t c = MTR_category(x);
    return c >= CAT_BIG_INT && c <= DOM_RAT;
}

// ----- the sort --------------------------------------------------------------
struct msy_before {
    MSYT_less less;
    void* user;
    bool ascending;
    bool operator()(MMMTheader* x, MMMTheader* y) const {
        return ascending ? less(x, y, user) : less(y, x, user);
    }
};

inline void msy_swap(MMMTheader** a, long i, long j) {
    MMMTheader* t = a[i];
    a[i] = a[j];
    a[j] = t;
}

// Heap sort of a[lo..hi-1]: n log n comparisons whatever the order answers.
void msy_sift(MMMTheader** a, long lo, long root, long n, const msy_before& before) {
    for (;;) {
        long child = 2 * root + 1;
        if (child >= n) return;
        if (child + 1 < n && before(a[lo + child], a[lo + child + 1])) ++child;
        if (!before(a[lo + root], a[lo + child])) return;
        msy_swap(a, lo + root, lo + child);
        root = child;
    }
}

void msy_heap_sort(MMMTheader** a, long lo, long hi, const msy_before& before) {
    const long n = hi - lo;
    for (long i = n / 2; i-- > 0;) msy_sift(a, lo, i, n, before);
    for (long end = n - 1; end > 0; --end) {
        msy_swap(a, lo, lo + end);
        msy_sift(a, lo, 0, end, before);
    }
}

// Partitions a range may take before it goes to the heap sort: an order
// that answers true for equal elements (sysorder, u <= v) splits off one
// element per partition, which would cost quadratic time.
long msy_partition_budget(long n) {
    long bits = 0;
    for (; n > 0; n >>= 1) ++bits;
    return 2 * bits;
}

// Quicksort of a[lo..hi-1] with an exchange sort for runs of at most five.
// The first, pivot and last elements are ordered first (they bound both
// cursors); the smaller part is sorted by recursion and the larger by the
// loop, so the depth stays below the bit count of the length.
void msy_sort_range(MMMTheader** a, long lo, long hi, const msy_before& before, long budget) {
    while (hi - lo > kShortRun) {
        if (budget-- <= 0) {
            msy_heap_sort(a, lo, hi, before);
            return;
        }
        msy_swap(a, lo + 1, (lo + hi) / 2 - 1);
        if (before(a[hi - 1], a[lo])) msy_swap(a, lo, hi - 1);
        if (before(a[lo + 1], a[lo])) msy_swap(a, lo, lo + 1);
        if (before(a[hi - 1], a[lo + 1])) msy_swap(a, lo + 1, hi - 1);
        MMMTheader* pivot = a[lo + 1];
        long left = lo + 1;
        long right = hi - 1;
        for (;;) {
            ++left;
            while (left < hi - 1 && before(a[left], pivot)) ++left;
            --right;
            while (right > lo + 1 && before(pivot, a[right])) --right;
            if (left >= right) break;
            msy_swap(a, left, right);
        }
        msy_swap(a, lo + 1, right);
        if (right - lo < hi - right - 1) {
            msy_sort_range(a, lo, right, before, budget);
            lo = right + 1;
        } else {
            msy_sort_range(a, right + 1, hi, before, budget);
            hi = right;
        }
    }
    for (long i = lo; i < hi - 1; ++i)
        for (long j = i + 1; j < hi; ++j)
            if (before(a[j], a[i])) msy_swap(a, i, j);
}

// ----- orders of sort --------------------------------------------------------
bool msy_string_less(MMMTheader* a, MMMTheader* b, void*) {
    return std::strcmp(MSR_get_string(a), MSR_get_string(b)) < 0;
}

// Numeric comparison of two real numbers: negative, 0 or positive.
int msy_number_compare(MMMTheader* a, MMMTheader* b) {
    if (MTR_category(a) == DOM_INT && MTR_category(b) == DOM_INT) {
        const int32_t x = MCA_int_value(a);
        const int32_t y = MCA_int_value(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    MCAT_stack_mark mark;
    return MCAP::gcmp(MCA_cat_to_pari_rd(a), MCA_cat_to_pari_rd(b));
}

bool msy_first_less(MMMTheader* a, MMMTheader* b, void*) {
    const int c = msy_number_compare(MTR_son(a, 0), MTR_son(b, 0));
    if (c != 0) return c < 0;
    return MCM_compare_intern(a, b) < 0;
}

// A language function as order: one call f(x, y) reused for every
// comparison.
struct msy_user_order {
    MMMTheader* function;  // borrowed
    MMMTheader* call;      // owned
    int32_t context;
    int32_t flags;
};

MMMTheader* msy_new_call(MMMTheader* function) {
    MMMTheader* call = MTR_new_cat_expr(3);
    *MMMgetPtrAdr(call, 0) = MMMcopy(function);
    return call;
}

bool msy_user_less(MMMTheader* a, MMMTheader* b, void* user) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_sort);
    msy_user_order& u = *static_cast<msy_user_order*>(user);
    // A call kept by the function (a remember table, a returned value) is
    // left to its new owner; the comparison gets a fresh one.
    if (u.call->getRef() > 1) {
        MMMTheader* fresh = msy_new_call(u.function);
        MMMfree(u.call);
        u.call = fresh;
    }
    MMMTheader* call = u.call;
    for (size_t i = 1; i <= 2; ++i) {
        MMMTheader** slot = MMMgetPtrAdr(call, i);
        MMMfree(*slot);
        *slot = MMMcopy(i == 1 ? a : b);
    }
    MSG_sig(call);
    MNST_ref result(MEV_eval(call, u.context, u.flags | MEV_FLAG_OP_DONE | MEV_FLAG_AS_IS));
    // A comparison such as u < v comes back as a call: take its truth value.
    if (MTR_category(result.get()) == DOM_EXPR) result.reset(MEV_bool(result.get()));
    MMMTheader* r = result.get();
    if (MTR_category(r) != DOM_BOOL || MMMcounter(r) < 1 || !MTR_son(r, 0)) {
        result.reset();
        MEV_set_error(kErrNotBool, fn);
    }
    return MTR_get_int(MTR_son(r, 0)) == MTR_BOOL_TRUE;
}

// The order that fits every element of the list: numeric, string, by
// numeric first elements, else the system order.
MSYT_less msy_choose_order(MMMTheader* list) {
    bool numbers = true;
    bool strings = true;
    bool firsts = true;
    const size_t n = MMMcounter(list);
    for (size_t i = 0; i < n && (numbers || strings || firsts); ++i) {
        MMMTheader* e = MTR_son(list, i);
        if (numbers && !is_real(e)) numbers = false;
        if (strings && MTR_category(e) != DOM_STRING) strings = false;
        if (firsts && !(MTR_category(e) == DOM_LIST && MMMcounter(e) > 0 && is_real(MTR_son(e, 0))))
            firsts = false;
    }
    if (numbers) return MSY_number_less;
    if (strings) return msy_string_less;
    if (firsts) return msy_first_less;
    return MSY_intern_less;
}

}  // namespace

// ---------------------------------------------------------------------------
// The sort and its orders
// ---------------------------------------------------------------------------
int MSY_sort(MMMTheader** cell, long lo, long hi, bool ascending, MSYT_less less, void* user) {
    if (!cell || !*cell || !less) return 0;
    const long n = static_cast<long>(MMMcounter(*cell));
    if (lo < 0) lo = 0;
    if (hi > n) hi = n;
    if (hi - lo < 2) return 0;
    const msy_before before{less, user, ascending};
    msy_sort_range((*cell)->sons(), lo, hi, before, msy_partition_budget(hi - lo));
    return 0;
}

bool MSY_intern_less(MMMTheader* a, MMMTheader* b, void*) { return MCM_compare_intern(a, b) < 0; }

bool MSY_number_less(MMMTheader* a, MMMTheader* b, void*) {
    const int c = msy_number_compare(a, b);
    if (c != 0) return c < 0;
    return MCM_compare_intern(a, b) < 0;
}

// ---------------------------------------------------------------------------
// Built-ins
// ---------------------------------------------------------------------------
MMMTheader* MSY_eval_sort(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_sort);
    MEVT_call args(call, context, flags, exec, MEVT_frame().overloading(1, -1));
    if (args.answered()) return args.release();
    const size_t nargs = MMMcounter(args) - 1;
    if (nargs < 1 || nargs > 2) {
        args.reset();
        MEV_set_error(kErrArgCount, fn);
    }
    if (MTR_category(MTR_son(args, 1)) != DOM_LIST) {
        args.reset();
        MEV_set_error(kErrIllegalArg, fn);
    }
    MNST_ref list(MMMcopy(MTR_son(args, 1)));
    if (MMMcounter(list) <= 1) return list.release();
    MMMchange(list.addr());
    const long n = static_cast<long>(MMMcounter(list));
    if (nargs == 2) {
        msy_user_order order{MTR_son(args, 2), msy_new_call(MTR_son(args, 2)), context, flags};
        // The comparison may swap the call for a fresh one: the last is freed.
        struct call_owner {
            msy_user_order& order;
            ~call_owner() { MMMfree(order.call); }
        } owner{order};
        MSY_sort(list.addr(), 0, n, true, msy_user_less, &order);
    } else {
        MSY_sort(list.addr(), 0, n, true, msy_choose_order(list), nullptr);
    }
    MSG_sig(list);
    return list.release();
}

MMMTheader* MSY_eval_sysorder(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_sysorder);
    MEVT_call args(call, context, flags, exec, MEVT_frame().of_kind(kOwnColumnSysorder));
    if (args.answered()) return args.release();
    if (MMMcounter(args) != 3) {
        args.reset();
        MEV_set_error(kErrArgCount, fn);
    }
    const bool first = MCM_compare_intern(MTR_son(args, 1), MTR_son(args, 2)) <= 0;
    return MMMcopy(first ? ZELV_CAT_BOOL_TRUE : ZELV_CAT_BOOL_FALSE);
}
