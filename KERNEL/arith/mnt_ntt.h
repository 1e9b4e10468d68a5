// Products of long integers by number-theoretic transforms: three
// transforms modulo primes below 2^50 (one 64-bit limb a coefficient),
// put together by the Chinese remainder theorem. Runs on processors with
// the 52-bit integer multiply-add vector instructions; elsewhere the
// caller keeps its own product.
//
// Magnitudes are arrays of 64-bit limbs, least significant first.
#ifndef KALIX_KERNEL_ARITH_MNT_NTT_H
#define KALIX_KERNEL_ARITH_MNT_NTT_H

#include <cstddef>
#include <cstdint>

// The transform length limit: products of at most this many limbs.
constexpr size_t MNT_MAX_LIMBS = size_t(1) << 19;
// The shorter factor of a product the transforms take has at least this
// many limbs.
constexpr size_t MNT_LEAST_LIMBS = 400;

// The processor runs the transforms.
bool MNT_supported();
// The kernel's products take the transforms: the processor runs them and
// the environment variable KALIX_NO_TRANSFORMS, read once, is unset, empty
// or "0" (so the library's product can be tested on any processor).
bool MNT_available();
// The kernel's products take the transforms and the transform is the
// faster product for operands of an and bn limbs (an >= bn).
bool MNT_worth(size_t an, size_t bn);
// r (an + bn limbs) = a * b, a and b of an >= 1 and bn >= 1 limbs, r apart
// from both; b == a with bn == an squares. False (r untouched) when the
// processor lacks the instructions, an + bn exceeds MNT_MAX_LIMBS or the
// transforms find no memory (KALIX_NO_TRANSFORMS does not matter here).
bool MNT_mul(uint64_t* r, const uint64_t* a, size_t an, const uint64_t* b, size_t bn);

#endif
