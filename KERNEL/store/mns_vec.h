// Cell references owned by a local vector: every one is released when the
// vector goes out of scope (also when a kernel error unwinds through it),
// unless release() handed them on first. The companion of MNST_ref.
#ifndef KALIX_KERNEL_STORE_MNS_VEC_H
#define KALIX_KERNEL_STORE_MNS_VEC_H

#include <cstddef>
#include <utility>
#include <vector>

#include "base/mbs_restore.h"
#include "store/mmm_memory.h"

class MNST_vec {
public:
    MNST_vec() = default;
    ~MNST_vec() {
        for (MMMTheader* c : cells_) MMMfree(c);
    }
    MNST_vec(const MNST_vec&) = delete;
    MNST_vec& operator=(const MNST_vec&) = delete;

    // Takes over the reference to cell (released as well when the vector
    // cannot grow).
    void push_back(MMMTheader* cell) {
        MBST_undo free_it([cell] { MMMfree(cell); });
        cells_.push_back(cell);
        free_it.done();
    }
    void reserve(size_t n) { cells_.reserve(n); }
    size_t size() const { return cells_.size(); }
    bool empty() const { return cells_.empty(); }
    MMMTheader*& back() { return cells_.back(); }
    MMMTheader* operator[](size_t i) const { return cells_[i]; }
    // Gives every reference to the caller.
    std::vector<MMMTheader*> release() { return std::exchange(cells_, {}); }

private:
    std::vector<MMMTheader*> cells_;
};

#endif
