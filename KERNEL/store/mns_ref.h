// A cell reference owned by a local variable: released when the variable
// goes out of scope (also when a kernel error unwinds through it).
#ifndef KALIX_KERNEL_STORE_MNS_REF_H
#define KALIX_KERNEL_STORE_MNS_REF_H

#include "store/mmm_memory.h"

class MNST_ref {
public:
    explicit MNST_ref(MMMTheader* cell = nullptr) : cell_(cell) {}
    ~MNST_ref() { MMMfree(cell_); }
    MNST_ref(const MNST_ref&) = delete;
    MNST_ref& operator=(const MNST_ref&) = delete;

    MMMTheader* get() const { return cell_; }
    MMMTheader** addr() { return &cell_; }
    MMMTheader* operator->() const { return cell_; }
    operator MMMTheader*() const { return cell_; }
    // Releases the held cell and takes over the reference to cell.
    void reset(MMMTheader* cell = nullptr) {
        MMMTheader* old = cell_;
        cell_ = cell;
        MMMfree(old);
    }
    // Gives the reference to the caller.
    MMMTheader* release() {
        MMMTheader* c = cell_;
        cell_ = nullptr;
        return c;
    }

private:
    MMMTheader* cell_;
};

#endif
