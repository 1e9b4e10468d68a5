// A variable put back to the value it had when the scope began, on every
// way out (the error paths included).
//
//     const MBST_restore<bool> keep(MIOV_PRETTY_PRINT);
//     MIOV_PRETTY_PRINT = false;
//
// or, setting the value for the scope at once,
//
//     const MBST_restore<bool> keep(MIOV_PRETTY_PRINT, false);
#ifndef KALIX_KERNEL_BASE_MBS_RESTORE_H
#define KALIX_KERNEL_BASE_MBS_RESTORE_H

#include <utility>

#include "mut/mut_nothrow.h"

template <class T>
class MBST_restore {
public:
    explicit MBST_restore(T& variable) : variable_(variable), saved_(variable) {}
    MBST_restore(T& variable, T value) : variable_(variable), saved_(variable) {
        variable_ = std::move(value);
    }
    ~MBST_restore() { variable_ = saved_; }
    MBST_restore(const MBST_restore&) = delete;
    MBST_restore& operator=(const MBST_restore&) = delete;

private:
    T& variable_;
    T saved_;
};

// An undo action run when the scope is left by an error, that is unless
// done() was called first.
//
//     MBST_undo close_it([&] { stream.io_fclose(); });
//     start(stream);   // may raise
//     close_it.done();
template <class F>
class MBST_undo {
public:
    explicit MBST_undo(F undo) : undo_(std::move(undo)) {}
    ~MBST_undo() {
        if (armed_) undo_();
    }
    void done() { armed_ = false; }
    MBST_undo(const MBST_undo&) = delete;
    MBST_undo& operator=(const MBST_undo&) = delete;

private:
    F undo_;
    bool armed_ = true;
};

// Work run when the scope is left, on every way out (the error paths
// included).
//
//     MBST_at_exit tidy([&] { MMMfree(table); });
template <class F>
class MBST_at_exit {
public:
    explicit MBST_at_exit(F work) : work_(std::move(work)) {}
    ~MBST_at_exit() { work_(); }
    MBST_at_exit(const MBST_at_exit&) = delete;
    MBST_at_exit& operator=(const MBST_at_exit&) = delete;

private:
    F work_;
};

// Runs work from a destructor: whatever it raises goes no further.
template <class F>
void MBS_quietly(F&& work) noexcept {
    (void)Mut::tryRun(std::forward<F>(work));
}

#endif
