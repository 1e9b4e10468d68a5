// Finite sets over association tables.
#include "store/mse_set.h"

#include <cstring>

#include "store/mam_assoc.h"
#include "store/mcm_compare.h"
#include "store/msg_signature.h"

namespace {

// Implements finite sets as a cell holding one association table, with the elements as its keys.
// Single insertions change the caller's set in place, while union, difference and intersection
// build a separate table and leave both operands alone. Where union or difference changes nothing,
// the operand itself is returned with a new reference. Each new or changed set is signed again
// after its table is in place.
int16_t mse_category(const MMMTheader* x) {
    if (x->getType() != MMM_CAT || x->getSize() < 2) return 0;
    int16_t c;
    std::memcpy(&c, x->getMem(), 2);
    return c;
}

// The element table of a set (borrowed), or null.
MMMTheader* mse_table(MMMTheader* set) {
    return set && set->getCount() >= 1 ? *MMMgetPtrAdr(set, 0) : nullptr;
}

// Only son 0, the operator, is compared with the shared identifier, and a missing identifier makes
// every object an ordinary element.
bool mse_is_exprseq(MMMTheader* x) {
    return ID__exprseq && mse_category(x) == MSE_CAT_EXPR && x->getCount() >= 1 &&
           MCM_equal_intern(*MMMgetPtrAdr(x, 0), ID__exprseq);
}

void mse_insert_one(MMMTheader** table, MMMTheader* x) {
    if (!x) return;
    MMMTheader* old = nullptr;
    // A successful lookup hands back a reference to the stored value, which has to be released
    // even though only the presence of the key matters.
    if (MAM_in(*table, x, &old)) {
        MMMfree(old);
        return;
    }
    MAM_cond_insert(table, x, nullptr);
}

// A new set cell: a copy of set whose table is replaced by table (taken
// over), with its signature recomputed.
MMMTheader* mse_with_table(MMMTheader* set, MMMTheader* table) {
    // Ownership of table passes in at once, so it is freed on failure too and callers never
    // release it.
    MMMTheader* res = MMMcopy(set);
    if (!MMMchange(&res)) {
        MMMfree(res);
        MMMfree(table);
        return nullptr;
    }
    MMMTheader** slot = MMMgetPtrAdr(res, 0);
    MMMTheader* old = *slot;
    *slot = table;
    MMMfree(old);
    MSG_sig(res);
    return res;
}

}  // namespace

MMMTheader* MSE_new_set() {
    MMMTheader* set = MMMmalloc(MMM_CAT, 4, 1);
    if (!set) return nullptr;
    const int16_t head[2] = {MSE_CAT_SET, 0};
    std::memcpy(set->getMem(), head, 4);
    *MMMgetPtrAdr(set, 0) = MAM_create(0);
    MSG_sig(set);
    return set;
}

void MSE_insert_set(MMMTheader** table, MMMTheader* x) {
    if (!table || !*table || !x) return;
    if (!mse_is_exprseq(x)) {
        mse_insert_one(table, x);
        return;
    }
    // Operands start at son 1, so a sequence with 3 sons adds two elements. Only this one level is
    // opened: an operand goes into the table as it is.
    const size_t n = x->getCount();
    for (size_t i = 1; i < n; ++i) mse_insert_one(table, *MMMgetPtrAdr(x, i));
}

MMMTheader* MSE_insert(MMMTheader* set, MMMTheader* x) {
    if (set && set->getCount() >= 1) {
        MSE_insert_set(MMMgetPtrAdr(set, 0), x);
        MSG_sig(set);
    }
    // The reference to x is consumed even when set is null or has no table.
    MMMfree(x);
    return set;
}

// For a = {1, 2} and b = {2, 3} the tie makes a the base; 2 is found, 3 is added, and the result
// is {1, 2, 3}.
MMMTheader* MSE_union(MMMTheader* a, MMMTheader* b) {
    const bool aBase = MAM_count(mse_table(a)) >= MAM_count(mse_table(b));
    MMMTheader* base = aBase ? a : b;
    MMMTheader* other = aBase ? b : a;
    MMMTheader* own = mse_table(base);
    if (!own) return MMMcopy(base);
    MMMTheader* work = MMMcopy(own);
    for (MAMT_iterator it(mse_table(other)); !it.at_end(); it.next()) {
        MMMTheader* found = nullptr;
        if (MAM_in(work, it.key(), &found)) {
            MMMfree(found);
            continue;
        }
        MAM_cond_insert(&work, it.key(), nullptr);
    }
    // An unchanged pointer means that no insertion took place, so the extra reference is dropped
    // and the base set is shared.
    if (work == own) {
        MMMfree(work);
        return MMMcopy(base);
    }
    return mse_with_table(base, work);
}

MMMTheader* MSE_minus(MMMTheader* a, MMMTheader* b) {
    MMMTheader* own = mse_table(a);
    MMMTheader* drop = mse_table(b);
    if (!own || !drop) return MMMcopy(a);
    MMMTheader* work = MMMcopy(own);
    bool deleted = false;
    // The walk goes over the table with fewer slots and looks up in the
    // other: the same elements go, and what stays keeps its order.
    if (own->getCount() < drop->getCount()) {
        for (MAMT_iterator it(own); !it.at_end(); it.next()) {
            MMMTheader* found = nullptr;
            if (!MAM_in(drop, it.key(), &found)) continue;
            MMMfree(found);
            // The deletion stands on the left of the || so that it runs for every match; the other
            // way round it would be skipped after the first success.
            deleted = MAM_delete(&work, it.key()) || deleted;
        }
    } else {
        for (MAMT_iterator it(drop); !it.at_end(); it.next()) {
            MMMTheader* found = nullptr;
            if (!MAM_in(work, it.key(), &found)) continue;
            MMMfree(found);
            deleted = MAM_delete(&work, it.key()) || deleted;
        }
    }
    if (!deleted) {
        MMMfree(work);
        return MMMcopy(a);
    }
    return mse_with_table(a, work);
}

MMMTheader* MSE_intersect(MMMTheader* a, MMMTheader* b) {
    const bool aSmaller = MAM_count(mse_table(a)) < MAM_count(mse_table(b));
    // For a = {1, 2, 3} and b = {3, 1} the walk goes over b and looks each element up in a,
    // keeping both. The result cell is derived from the smaller set as well.
    MMMTheader* small = aSmaller ? a : b;
    MMMTheader* large = aSmaller ? b : a;
    if (!mse_table(small)) return MMMcopy(small);
    MMMTheader* table = MAM_create(0);
    if (!table) return nullptr;
    MMMTheader* within = mse_table(large);
    for (MAMT_iterator it(mse_table(small)); !it.at_end(); it.next()) {
        MMMTheader* found = nullptr;
        if (!MAM_in(within, it.key(), &found)) continue;
        MMMfree(found);
        MAM_cond_insert(&table, it.key(), nullptr);
    }
    return mse_with_table(small, table);
}
