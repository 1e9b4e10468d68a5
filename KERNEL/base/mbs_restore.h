// A variable put back to the value it had when the scope began, on every
// way out (the error paths included).
//
//     const MBST_restore<bool> keep(MIOV_PRETTY_PRINT);
//     MIOV_PRETTY_PRINT = false;
#ifndef KALIX_KERNEL_BASE_MBS_RESTORE_H
#define KALIX_KERNEL_BASE_MBS_RESTORE_H

template <class T>
class MBST_restore {
public:
    explicit MBST_restore(T& variable) : variable_(variable), saved_(variable) {}
    ~MBST_restore() { variable_ = saved_; }
    MBST_restore(const MBST_restore&) = delete;
    MBST_restore& operator=(const MBST_restore&) = delete;

private:
    T& variable_;
    T saved_;
};

#endif
