// Number cells built by the kernel's own arithmetic around images it wrote,
// and the word order of images.
#ifndef KALIX_KERNEL_ARITH_MCA_BODY_H
#define KALIX_KERNEL_ARITH_MCA_BODY_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "store/mmm_memory.h"

// The cell around a number body (memory type MMM_NUMBER, taken over) whose
// image the caller wrote valid.
MMMTheader* MCA_wrap_image_body(MMMTheader* body);

// dst[i] = src[n - 1 - i] for i < n, eight or four words at a time where
// vectors are at hand: an image's magnitude words, most significant first,
// to limbs, least significant first, and back.
inline void MCA_reverse_words(uint32_t* dst, const uint32_t* src, size_t n) {
    size_t i = 0;
#if defined(__GNUC__) || defined(__clang__)
    typedef uint32_t quad __attribute__((vector_size(16)));
    for (; i + 8 <= n; i += 8) {
        quad v, w;
        std::memcpy(&v, src + n - 4 - i, sizeof v);
        std::memcpy(&w, src + n - 8 - i, sizeof w);
#if defined(__clang__)
        v = __builtin_shufflevector(v, v, 3, 2, 1, 0);
        w = __builtin_shufflevector(w, w, 3, 2, 1, 0);
#else
        v = __builtin_shuffle(v, quad{3, 2, 1, 0});
        w = __builtin_shuffle(w, quad{3, 2, 1, 0});
#endif
        std::memcpy(dst + i, &v, sizeof v);
        std::memcpy(dst + i + 4, &w, sizeof w);
    }
    for (; i + 4 <= n; i += 4) {
        quad v;
        std::memcpy(&v, src + n - 4 - i, sizeof v);
#if defined(__clang__)
        v = __builtin_shufflevector(v, v, 3, 2, 1, 0);
#else
        v = __builtin_shuffle(v, quad{3, 2, 1, 0});
#endif
        std::memcpy(dst + i, &v, sizeof v);
    }
#endif
    for (; i < n; ++i) dst[i] = src[n - 1 - i];
}

#endif
