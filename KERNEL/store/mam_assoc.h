// Association tables: hash maps from cells to cells with structural
// equality as key equality. A table is a cell of memory type 19, shared by
// reference count and copied on write.
//
// Data part: two i32, the mode (1 linear, 2 hashed) and the entry count.
// Signature: the sum of the keys' signatures. Linear tables hold the pairs
// in their son slots (key 2i, value 2i + 1); hashed tables hold one slot per
// bucket, null or a bucket cell (memory type 36) holding pairs the same way.
// Pair arrays are packed: the used pairs come first in insertion order and
// the first null key ends them.
#ifndef KALIX_KERNEL_STORE_MAM_ASSOC_H
#define KALIX_KERNEL_STORE_MAM_ASSOC_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "store/mmm_memory.h"

constexpr int32_t MAM_LINEAR = 1;
constexpr int32_t MAM_HASHED = 2;
constexpr size_t MAM_LINEAR_MAX = 16;   // entries of the largest linear table
constexpr size_t MAM_BUCKET_SLOTS = 8;  // slots of a new bucket, and its growth step
constexpr size_t MAM_LINEAR_STEP = 2;   // growth of a linear pair array
constexpr size_t MAM_BUCKET_LOAD = 5;   // average pairs per bucket before growing

inline int32_t MAM_mode(const MMMTheader* table) {
    int32_t v;
    std::memcpy(&v, table->getMem(), 4);
    return v;
}
inline bool MAM_is_hashed(const MMMTheader* table) { return MAM_mode(table) == MAM_HASHED; }
// Number of entries (0 for null).
inline int32_t MAM_count(const MMMTheader* table) {
    if (!table) return 0;
    int32_t v;
    std::memcpy(&v, table->getMem() + 4, 4);
    return v;
}

// A new empty table with room for n entries: linear with 2n slots up to 16
// entries, else hashed with the smallest of 37, 97, 1009, 10007, 100003
// buckets that is at least 2n (1000003 beyond).
MMMTheader* MAM_create(size_t n);

// True and a new reference to the value in value when an equal key is
// present; false otherwise (value untouched), also for a null table.
bool MAM_in(MMMTheader* table, MMMTheader* key, MMMTheader** value);
// Stores the pair; an equal key present gets its value replaced (result
// true), otherwise the pair is added (false). A null table is left alone.
bool MAM_insert(MMMTheader** table, MMMTheader* key, MMMTheader* value);
// Adds the pair without looking for an equal key (the caller knows there
// is none). A null table is left alone.
void MAM_cond_insert(MMMTheader** table, MMMTheader* key, MMMTheader* value);
// Removes the pair with an equal key; true when one was removed.
bool MAM_delete(MMMTheader** table, MMMTheader* key);

// Removes every pair for which fn(key, value, user) is true, then sets the
// count and recomputes the signature. Nothing happens for a null table or fn.
typedef bool (*MAMTfilter)(MMMTheader* key, MMMTheader* value, void* user);
void MAM_filter(MMMTheader** table, MAMTfilter fn, void* user);

// Makes the table private and empties it; capacity and mode stay.
void MAM_free(MMMTheader** table);

// A chain of entry-list nodes (memory type 16: key, value, next) holding
// every pair, the last pair of the iteration first; null when empty.
MMMTheader* MAM_content(MMMTheader* table);
// Releases an entry list node by node, without recursion along the chain.
void MAM_free_ext_list(MMMTheader* list);

// The pair array of a table in which a key of signature sig would lie: the
// table itself when linear, else the bucket cell (null for an empty bucket).
// Borrowed; for the modules that walk tables directly.
MMMTheader* MAM_pair_array(MMMTheader* table, uint32_t sig);

// Walks the pairs of a table in iteration order: linear tables in array
// order, hashed tables bucket by bucket. The iterator holds a reference to
// the table, so a table changed while it is walked is copied first and the
// iterator keeps walking the version it started on.
class MAMT_iterator {
public:
    MAMT_iterator() = default;
    explicit MAMT_iterator(MMMTheader* table);
    ~MAMT_iterator();
    MAMT_iterator(const MAMT_iterator&) = delete;
    MAMT_iterator& operator=(const MAMT_iterator&) = delete;

    // Takes a reference and moves to the first pair; table not null.
    void init(MMMTheader* table);
    // Detaches, then does what init does; a null table leaves it empty.
    void attach(MMMTheader* table);
    // Releases the table and clears the fields.
    void detach();
    // Moves to the next pair; true while there is one.
    bool next();
    // Moves to the first pair at or after the current bucket index.
    bool next_first();
    bool at_end() const { return pair_ == nullptr; }
    // Borrowed; valid while the iterator stands on the pair.
    MMMTheader* key() const { return pair_ ? pair_[0] : nullptr; }
    MMMTheader* value() const { return pair_ ? pair_[1] : nullptr; }

private:
    MMMTheader* table_ = nullptr;  // held with one reference
    MMMTheader** pair_ = nullptr;  // key slot of the current pair, null at the end
    size_t bucket_ = 0;            // current bucket index
    size_t left_ = 0;              // pair slots after the current pair
    bool linear_ = false;
};

#endif
