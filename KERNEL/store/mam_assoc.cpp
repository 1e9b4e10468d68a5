// Association tables.
#include "store/mam_assoc.h"

#include "store/mcm_compare.h"
#include "store/msg_signature.h"

namespace {

// Keeps maps from cells to cells as one flat pair array while small and as hash buckets once they
// outgrow it. A change first makes the table private, then picks the pair array for the key's
// signature, and a bucket must be made private separately before it is written. Used pairs stay
// packed at the front of an array, because lookup, iteration and the search for the end stop at
// the first null key. The entry count and signature sum in the table cell have to change together
// with the pairs. The iterator walks the same arrays under its own reference to the table.
constexpr size_t mam_primes[] = {37, 97, 1009, 10007, 100003};
constexpr size_t mam_prime_last = 1000003;

inline MMMTheader** mam_slots(MMMTheader* cell) { return MMMgetPtrAdr(cell, 0); }

inline void mam_set_word(MMMTheader* table, size_t i, int32_t v) {
    std::memcpy(table->getMem() + 4 * i, &v, 4);
}
inline void mam_set_count(MMMTheader* table, int32_t n) { mam_set_word(table, 1, n); }

// Mode and slot count of a table with room for n entries.
void mam_capacity(size_t n, int32_t* mode, size_t* slots) {
    if (n <= MAM_LINEAR_MAX) {
        *mode = MAM_LINEAR;
        *slots = 2 * n;
        return;
    }
    *mode = MAM_HASHED;
    *slots = mam_prime_last;
    // A listed prime is taken when it is at least 2n, so a new table of that size averages no more
    // than half a pair per bucket: n = 17 gives 37 buckets, n = 19 gives 97.
    for (size_t p : mam_primes)
        if (n <= p / 2) {  // p >= 2n, p odd
            *slots = p;
            return;
        }
}

// Number of used pairs of a packed pair array: the first null key ends them.
size_t mam_used_pairs(MMMTheader* array) {
    const size_t pairs = array->getCount() / 2;
    MMMTheader** s = mam_slots(array);
    // A non-null last key means the array is full, the one case the search below cannot express.
    if (pairs == 0 || s[2 * (pairs - 1)]) return pairs;
    // Packing makes binary search possible. With 8 slots and 3 pairs, lo = 0 and hi = 3; mid = 1
    // and then mid = 2 find keys, lo becomes 3, and 3 is returned.
    size_t lo = 0, hi = pairs - 1;  // s[2*hi] is null; find the first null
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (s[2 * mid]) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

// The address of the reference to the pair array of a key: the caller's
// table reference when linear, else the bucket slot.
inline MMMTheader** mam_array_ref(MMMTheader** table, uint32_t sig) {
    MMMTheader* t = *table;
    // Returning an address lets callers grow or replace either kind of array through the same
    // code. Null comes back only for a hashed table without slots, where the modulo would divide
    // by zero.
    if (!MAM_is_hashed(t)) return table;
    const size_t n = t->getCount();
    return n ? mam_slots(t) + sig % n : nullptr;
}

// Makes a bucket private; a new bucket cell gets its own identity hash.
MMMTheader* mam_private_bucket(MMMTheader** ref) {
    MMMTheader* old = *ref;
    // A private table can still share its buckets with another copy of the table, so writing to
    // one without this step would change both.
    MMMTheader* b = MMMchange(ref);
    if (b && b != old) MSG_sig_pointer(b);
    return b;
}

// Calls fn(key, value) for every pair in iteration order.
template <class F>
void mam_each(MMMTheader* table, F fn) {
    MMMTheader** s = mam_slots(table);
    const size_t n = table->getCount();
    if (!MAM_is_hashed(table)) {
        for (size_t i = 0; i + 1 < n && s[i]; i += 2) fn(s[i], s[i + 1]);
        return;
    }
    for (size_t b = 0; b < n; ++b) {
        if (!s[b]) continue;
        MMMTheader** p = mam_slots(s[b]);
        const size_t m = s[b]->getCount();
        for (size_t i = 0; i + 1 < m && p[i]; i += 2) fn(p[i], p[i + 1]);
    }
}

void mam_add(MMMTheader** table, MMMTheader* key, MMMTheader* value);

// Gives the table the capacity for n entries.
void mam_rebuild(MMMTheader** table, size_t n) {
    MMMTheader* old = *table;
    int32_t mode;
    size_t slots;
    mam_capacity(n, &mode, &slots);
    // The right capacity is already there, so an ordinary private copy is enough and no pair has
    // to be moved.
    if (mode == MAM_mode(old) && slots == old->getCount()) {
        MMMchange(table);
        return;
    }
    MMMTheader* fresh = MAM_create(n);
    // Without memory the old table stays in place, unchanged.
    if (!fresh) return;
    // The keys are already distinct, so no search for equals is needed. The new table was sized
    // for at least this many pairs, so mam_add does not rebuild it in turn.
    mam_each(old, [&fresh](MMMTheader* k, MMMTheader* v) { mam_add(&fresh, k, v); });
    *table = fresh;
    MMMfree(old);
}

// Makes the table private before a change; a shared hashed table that is
// far too sparse or too full is rebuilt to the right size on the way.
void mam_private(MMMTheader** table) {
    MMMTheader* t = *table;
    if (t->getRef() <= 1) return;
    if (MAM_is_hashed(t)) {
        const size_t e = static_cast<size_t>(MAM_count(t));
        const size_t b = t->getCount();
        // A copy is needed anyway, so this is a cheap moment to resize. 97 buckets with 12 entries
        // qualify, since 97 > 8 * 12, and the result is a linear table of 24 slots.
        if (e > MAM_BUCKET_LOAD * b || b > 8 * e) {
            mam_rebuild(table, e);
            return;
        }
    }
    MMMchange(table);
}

// Adds a pair without looking for an equal key; the table is private.
void mam_add(MMMTheader** table, MMMTheader* key, MMMTheader* value) {
    MMMTheader* t = *table;
    const size_t count = static_cast<size_t>(MAM_count(t));
    if (!MAM_is_hashed(t)) {
        // The 17th pair turns a linear table into one of 37 buckets. A table of 37 buckets that
        // holds 186 pairs, more than 5 * 37, moves to 1009 buckets before the next pair goes in.
        // The table may be a new cell afterwards, so t is read again.
        if (count >= MAM_LINEAR_MAX) mam_rebuild(table, count + 1);
    } else if (count > MAM_BUCKET_LOAD * t->getCount()) {
        mam_rebuild(table, count + 1);
    }
    t = *table;
    const uint32_t sig = key->getSig();
    size_t step = MAM_LINEAR_STEP;
    MMMTheader** ref = table;
    if (MAM_is_hashed(t)) {
        step = MAM_BUCKET_SLOTS;
        ref = mam_array_ref(table, sig);
        if (!ref) return;
        if (!*ref) {
            *ref = MMMpalloc(MMM_VECTOR, 0, MAM_BUCKET_SLOTS);
            if (!*ref) return;
            MSG_sig_pointer(*ref);
        } else if (!mam_private_bucket(ref)) {
            return;
        }
    }
    const size_t m = (*ref)->getCount();
    size_t pos;
    // A used last key means there is no free pair. The array then grows by one pair when linear or
    // by four when it is a bucket, and the new pair goes to the old end; otherwise it goes to the
    // first free pair.
    if (m < 2 || mam_slots(*ref)[m - 2]) {
        pos = m - m % 2;
        if (!MMMnewcounter(ref, pos + step)) return;
        if (ref != table) MSG_sig_pointer(*ref);
    } else {
        pos = 2 * mam_used_pairs(*ref);
    }
    MMMTheader** s = mam_slots(*ref);
    MMMset(&s[pos], key);
    MMMset(&s[pos + 1], value);
    // Growing a linear array works on the table cell itself through ref, so t must be fetched
    // again before the count is written.
    t = *table;
    mam_set_count(t, MAM_count(t) + 1);
    // The signature is a plain sum over the keys, so it does not depend on insertion order and can
    // be updated without a walk over the table.
    t->setSig(t->getSig() + sig);
}

// Removes the pair at slot i of a private pair array whose used pairs end
// at slot end; returns the key and value, whose references pass to the
// caller.
void mam_cut(MMMTheader* array, size_t i, size_t end, MMMTheader** k, MMMTheader** v) {
    MMMTheader** s = mam_slots(array);
    *k = s[i];
    *v = s[i + 1];
    // Later pairs move down one place, which keeps both packing and order. With end = 6 and i = 2,
    // slots 4 and 5 move to 2 and 3. The vacated slots are nulled without a release because their
    // references have moved.
    MMMshift(array, i + 2, array, i, end - i - 2);
    s[end - 2] = nullptr;
    s[end - 1] = nullptr;
}

// Filters a private pair array; returns the pairs left.
size_t mam_filter_array(MMMTheader* array, MAMTfilter fn, void* user) {
    size_t end = 2 * mam_used_pairs(array);
    size_t i = 0;
    while (i < end) {
        MMMTheader** s = mam_slots(array);
        // After a cut the next pair stands at i, so i advances only when a pair is kept. The
        // removed cells are released after the array is packed again.
        if (fn(s[i], s[i + 1], user)) {
            MMMTheader *k, *v;
            mam_cut(array, i, end, &k, &v);
            end -= 2;
            MMMfree(k);
            MMMfree(v);
        } else {
            i += 2;
        }
    }
    return end / 2;
}

}  // namespace

MMMTheader* MAM_create(size_t n) {
    int32_t mode;
    size_t slots;
    mam_capacity(n, &mode, &slots);
    // The 8 data bytes hold mode and count; zeroed memory already gives count 0 and null slots, so
    // only the mode is written.
    MMMTheader* t = MMMcalloc(MMM_ASS_TABLE, 8, slots);
    if (!t) return nullptr;
    mam_set_word(t, 0, mode);
    return t;
}

MMMTheader* MAM_pair_array(MMMTheader* table, uint32_t sig) {
    if (!table) return nullptr;
    if (!MAM_is_hashed(table)) return table;
    const size_t n = table->getCount();
    return n ? mam_slots(table)[sig % n] : nullptr;
}

bool MAM_in(MMMTheader* table, MMMTheader* key, MMMTheader** value) {
    if (!key) return false;
    MMMTheader* a = MAM_pair_array(table, key->getSig());
    if (!a) return false;
    MMMTheader** s = mam_slots(a);
    const size_t m = a->getCount();
    // The bound i + 1 < m ends the walk in a full array, the null key in a partly filled one.
    for (size_t i = 0; i + 1 < m && s[i]; i += 2)
        if (MCM_equal_intern(s[i], key)) {
            if (value) *value = MMMcopy(s[i + 1]);
            return true;
        }
    return false;
}

bool MAM_insert(MMMTheader** table, MMMTheader* key, MMMTheader* value) {
    if (!table || !*table || !key) return false;
    // This must come before the address is taken, since a rebuild can replace the table and move
    // the key to another bucket.
    mam_private(table);
    MMMTheader** ref = mam_array_ref(table, key->getSig());
    if (ref && *ref) {
        const size_t m = (*ref)->getCount();
        for (size_t i = 0; i + 1 < m; i += 2) {
            MMMTheader* k = mam_slots(*ref)[i];
            if (!k) break;
            if (!MCM_equal_intern(k, key)) continue;
            if (ref != table && !mam_private_bucket(ref)) return true;
            // Only the value changes, so the count and the signature, which depends on the keys
            // alone, stay as they are.
            MMMreplace(&mam_slots(*ref)[i + 1], value);
            return true;
        }
    }
    mam_add(table, key, value);
    return false;
}

void MAM_cond_insert(MMMTheader** table, MMMTheader* key, MMMTheader* value) {
    if (!table || !*table || !key) return;
    mam_private(table);
    // If an equal key were present after all, the new pair would land behind it and MAM_in would
    // go on finding the old value.
    mam_add(table, key, value);
}

bool MAM_delete(MMMTheader** table, MMMTheader* key) {
    if (!table || !*table || !key) return false;
    mam_private(table);
    MMMTheader** ref = mam_array_ref(table, key->getSig());
    if (!ref || !*ref) return false;
    const size_t end = 2 * mam_used_pairs(*ref);
    size_t i = 0;
    while (i < end && !MCM_equal_intern(mam_slots(*ref)[i], key)) i += 2;
    if (i >= end) return false;
    if (ref != table && !mam_private_bucket(ref)) return false;
    MMMTheader *k, *v;
    mam_cut(*ref, i, end, &k, &v);
    // The bucket held only this pair. Its slot goes back to null, the form that mam_add and the
    // walks take for an empty bucket.
    if (ref != table && end == 2) {
        MMMfree(*ref);
        *ref = nullptr;
    }
    MMMTheader* t = *table;
    mam_set_count(t, MAM_count(t) - 1);
    // The key's signature is needed here, so the key is released only afterwards.
    t->setSig(t->getSig() - k->getSig());
    MMMfree(k);
    MMMfree(v);
    return true;
}

void MAM_filter(MMMTheader** table, MAMTfilter fn, void* user) {
    if (!table || !*table || !fn) return;
    mam_private(table);
    MMMTheader* t = *table;
    size_t left = 0;
    if (!MAM_is_hashed(t)) {
        left = mam_filter_array(t, fn, user);
    } else {
        const size_t n = t->getCount();
        for (size_t b = 0; b < n; ++b) {
            MMMTheader** ref = mam_slots(t) + b;
            if (!*ref || !mam_private_bucket(ref)) continue;
            const size_t kept = mam_filter_array(*ref, fn, user);
            if (kept == 0) {
                MMMfree(*ref);
                *ref = nullptr;
            }
            left += kept;
        }
    }
    mam_set_count(t, static_cast<int32_t>(left));
    // Many keys may have gone, so the signature is computed afresh instead of being reduced pair
    // by pair.
    MSG_sig_ass_mem(t);
}

void MAM_free(MMMTheader** table) {
    if (!table || !*table) return;
    MMMTheader* t = MMMchange(table);
    if (!t) return;
    MMMTheader** s = mam_slots(t);
    const size_t n = t->getCount();
    for (size_t i = 0; i < n; ++i) {
        MMMTheader* c = s[i];
        // The slot is cleared before its cell is released, so the table does not point to a
        // released cell. Slots holding keys, values or buckets are treated alike.
        s[i] = nullptr;
        MMMfree(c);
    }
    mam_set_count(t, 0);
    t->setSig(0);
}

MMMTheader* MAM_content(MMMTheader* table) {
    if (!table || MAM_count(table) == 0) return nullptr;
    MMMTheader* list = nullptr;
    mam_each(table, [&list](MMMTheader* k, MMMTheader* v) {
        MMMTheader* node = MMMmalloc(MMM_ENTRY, 0, 3);
        if (!node) return;
        MMMTheader** s = mam_slots(node);
        s[0] = MMMcopy(k);
        s[1] = MMMcopy(v);
        // Each node goes in front of the chain and takes over the reference to it, which is why
        // the last pair visited comes first.
        s[2] = list;
        list = node;
    });
    return list;
}

void MAM_free_ext_list(MMMTheader* list) {
    while (list) {
        if (list->getCount() < 3 || list->getRef() > 1) {
            // Another owner keeps the rest of the chain.
            MMMfree(list);
            return;
        }
        // The link is taken out of the node before the node is released, so releasing it cannot
        // run on along the chain.
        MMMTheader** next = MMMgetPtrAdr(list, 2);
        MMMTheader* rest = *next;
        *next = nullptr;
        MMMfree(list);
        list = rest;
    }
}

// ---------------------------------------------------------------------------
// Iterator
// ---------------------------------------------------------------------------

MAMT_iterator::MAMT_iterator(MMMTheader* table) {
    if (table) init(table);
}

MAMT_iterator::~MAMT_iterator() { detach(); }

void MAMT_iterator::init(MMMTheader* table) {
    // Any table held before is not released here, so an iterator already in use must go through
    // attach.
    table_ = MMMcopy(table);
    pair_ = nullptr;
    bucket_ = 0;
    left_ = 0;
    linear_ = !MAM_is_hashed(table);
    next_first();
}

void MAMT_iterator::attach(MMMTheader* table) {
    detach();
    if (table) init(table);
}

void MAMT_iterator::detach() {
    MMMTheader* t = table_;
    table_ = nullptr;
    pair_ = nullptr;
    bucket_ = 0;
    left_ = 0;
    linear_ = false;
    MMMfree(t);
}

bool MAMT_iterator::next_first() {
    pair_ = nullptr;
    left_ = 0;
    if (!table_) return false;
    MMMTheader** s = mam_slots(table_);
    const size_t n = table_->getCount();
    if (linear_) {
        // A linear table has a single array, so there is a first pair only at bucket index 0.
        // left_ excludes the two slots of the current pair.
        if (bucket_ == 0 && n >= 2 && s[0]) {
            pair_ = s;
            left_ = n - 2;
        }
        return pair_ != nullptr;
    }
    for (; bucket_ < n; ++bucket_) {
        MMMTheader* b = s[bucket_];
        if (!b || b->getCount() < 2) continue;
        MMMTheader** p = mam_slots(b);
        if (!p[0]) continue;
        pair_ = p;
        left_ = b->getCount() - 2;
        return true;
    }
    return false;
}

bool MAMT_iterator::next() {
    if (!table_ || !pair_) return false;
    // left_ is tested first so that pair_[2] is not read past the end of a full array. In a bucket
    // of 8 slots with 3 pairs, left_ runs 6, 4, 2 and the null key then ends the bucket.
    if (left_ >= 2 && pair_[2]) {
        pair_ += 2;
        left_ -= 2;
        return true;
    }
    if (linear_) {
        pair_ = nullptr;
        left_ = 0;
        return false;
    }
    // next_first starts at the current index, so without this step it would return to the bucket
    // just finished.
    ++bucket_;
    return next_first();
}
