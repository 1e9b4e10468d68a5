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
// MCA_lib_call for a call that may run long: it runs in a child process
// (MCA_set_detached_calls) while the kernel polls its events, so that an
// interrupt or a time limit ends it. Only the returned object comes back:
// fn must leave nothing else behind (no results through its context). name
// is the kernel function that asked, named by the error of a child that
// dies without an answer.
MCAT_gen MCA_lib_call_long(MCAT_gen (*fn)(void* ctx), void* ctx, const char* name);
// The kernel does not wait for a child that has answered (or was killed)
// to end: it is reaped at the next poll step, long call or command end.
// Reaps what has ended (all of it when wait) and returns the number of
// children still to reap.
int MCA_detached_pending(bool wait);

// Runs the callable f (returning MCAT_gen) through MCA_lib_call.
template <class F>
MCAT_gen MCA_guard(F&& f) {
    using Fn = typename std::remove_reference<F>::type;
    return MCA_lib_call([](void* c) -> MCAT_gen { return (*static_cast<Fn*>(c))(); },
                        const_cast<void*>(static_cast<const void*>(&f)));
}
// Runs f through MCA_lib_call_long (for the kernel function name) when
// is_long, else through MCA_lib_call.
template <class F>
MCAT_gen MCA_guard_long(bool is_long, const char* name, F&& f) {
    using Fn = typename std::remove_reference<F>::type;
    MCAT_gen (*fn)(void*) = [](void* c) -> MCAT_gen { return (*static_cast<Fn*>(c))(); };
    void* ctx = const_cast<void*>(static_cast<const void*>(&f));
    return is_long ? MCA_lib_call_long(fn, ctx, name) : MCA_lib_call(fn, ctx);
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

// The library reduces the argument t of a sine, cosine or tangent modulo
// pi/2 and raises "Loss of precision" once scale |t| / (pi/2) reaches 2 to
// the bits of t's precision. It holds 64-bit words, so at an odd precision
// of p 32-bit words it holds 32 bits more than the float has, and gave
// results without a right digit (cos(10^14) at DIGITS = 5). Raises the same
// error where the library would at the float's own bits; always also
// where the library's own check is at these bits (for a routine that calls
// the library at more words than its argument holds).
void MCA_check_reduction(MCAT_gen t, long p, int scale, bool always = false);

// Starts and stops the library (MCA_init, MCA_exit do the rest).
// The stack starts at stackBytes and grows by itself up to maxBytes (0: a
// quarter of the physical memory).
void MCA_seam_start(long stackBytes, unsigned long primeLimit, long maxBytes);
void MCA_seam_stop();

// Sizes from which a library call may run long enough to run it through
// MCA_lib_call_long: below them a call stays in the kernel and takes at
// most about 0.1 s (worst of 8 runs on one core of the build machine), since
// a child costs 10 to 15 ms. Measured with the real kernel:
// - factoring: balanced products of two primes (the slowest kind) took
//   80 ms at 140 bits and 106 ms at 144 (47 at 136, 187 at 152);
// - primality proofs of primes: 47 ms at 160 bits, 97 at 192, 112 at 288;
//   a composite is told by the pseudoprime test, which stays in the kernel
//   below MCA_LONG_PSP_BITS;
// - the next prime: 39 ms at 1024 bits, 96 at 1280;
// - the pseudoprime test alone: 35 ms at 4088 bits, 59 at 6100.
// The other limits are rough bounds from single runs: the n-th prime from
// n = 2^22 (it sieves up to the prime), lattice reduction of a matrix of
// more than 1024 words, special functions from 64 words of precision or
// arguments from 2^10 on, elementary functions from 4096 words.
constexpr long MCA_LONG_FACTOR_BITS = 140;        // factoring
constexpr long MCA_LONG_PROOF_BITS = 192;         // primality proofs
constexpr long MCA_LONG_PSP_BITS = 7168;          // the pseudoprime test
constexpr long MCA_LONG_NEXTPRIME_BITS = 1024;    // the next prime
constexpr long MCA_LONG_NTH_PRIME = 1L << 22;     // the n-th prime
constexpr long MCA_LONG_LLL_WORDS = 1024;         // lattice reduction: matrix words
constexpr long MCA_LONG_SPECIAL_WORDS = 64;       // special functions: precision
constexpr long MCA_LONG_SPECIAL_EXPO = 10;        // ... or an argument from 2^10 on
constexpr long MCA_LONG_ELEMENTARY_WORDS = 4096;  // exp, log, trigonometric: precision
// An integer of at least bits bits.
bool MCA_long_integer(MCAT_gen x, long bits);
// A special function's argument: precision p (32-bit words) above
// MCA_LONG_SPECIAL_WORDS, or a part of x of magnitude 2^MCA_LONG_SPECIAL_EXPO
// or more.
bool MCA_long_special(MCAT_gen x, long p);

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
