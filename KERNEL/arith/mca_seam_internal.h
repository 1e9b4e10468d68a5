// Shared by the files of the arithmetic seam: running library code under
// the library's catch frame. No library header is included here.
#ifndef KALIX_KERNEL_ARITH_MCA_SEAM_INTERNAL_H
#define KALIX_KERNEL_ARITH_MCA_SEAM_INTERNAL_H

#include <utility>

#include "arith/mca_pari.h"

// Counts one poll step, runs fn(ctx) inside the library's catch frame and,
// when the library raised an error, raises the matching kernel error once
// the library's frames are left. fn must not throw and must not own
// objects with destructors (the library leaves it by a long jump).
MCAT_gen MCA_lib_call(MCAT_gen (*fn)(void* ctx), void* ctx);
// The same without counting a poll step.
MCAT_gen MCA_lib_call_quiet(MCAT_gen (*fn)(void* ctx), void* ctx);

// Runs the callable f (returning MCAT_gen) through MCA_lib_call.
template <class F>
MCAT_gen MCA_guard(F&& f) {
    using Fn = typename std::remove_reference<F>::type;
    return MCA_lib_call([](void* c) -> MCAT_gen { return (*static_cast<Fn*>(c))(); },
                        const_cast<void*>(static_cast<const void*>(&f)));
}
template <class F>
MCAT_gen MCA_guard_quiet(F&& f) {
    using Fn = typename std::remove_reference<F>::type;
    return MCA_lib_call_quiet([](void* c) -> MCAT_gen { return (*static_cast<Fn*>(c))(); },
                              const_cast<void*>(static_cast<const void*>(&f)));
}

// Raises the kernel error of a library error code (44 doubles the stack
// first). Never returns.
[[noreturn]] void MCA_raise_library_error(int32_t code);

// Starts and stops the library (MCA_init, MCA_exit do the rest).
// The stack starts at stackBytes and grows by itself up to maxBytes (0: a
// quarter of the physical memory).
void MCA_seam_start(long stackBytes, unsigned long primeLimit, long maxBytes);
void MCA_seam_stop();

// Grows the prime table to the configured limit (-L) before a use whose
// result depends on the table's extent.
void MCA_need_prime_table();

// Exponent range of images (24 bits, biased by 0x800000).
constexpr long MCA_IMAGE_EXPO_BIAS = 0x800000;
constexpr long MCA_IMAGE_EXPO_MIN = -MCA_IMAGE_EXPO_BIAS;
constexpr long MCA_IMAGE_EXPO_MAX = 0xffffff - MCA_IMAGE_EXPO_BIAS;

// Working precision in 32-bit words (arith/mca_precision.h).
extern int32_t prec;

#endif
