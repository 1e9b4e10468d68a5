// Number cells built by the kernel's own arithmetic around images it wrote,
// and the word order of images.
#ifndef KALIX_KERNEL_ARITH_MCA_BODY_H
#define KALIX_KERNEL_ARITH_MCA_BODY_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "store/mmm_memory.h"
#include "store/mtr_constructors.h"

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


// Writes into body (memory type MMM_NUMBER, room for 3 words, 4 when mag
// needs two) the image of the nonzero integer of sign negative and
// magnitude mag, and gives body and cell the signatures and category of a
// new cell of it (the XOR of the magnitude words; DOM_INT for one signed
// word, CAT_BIG_INT otherwise).
inline void MCA_write_int64_image(MMMTheader* cell, MMMTheader* body, bool negative,
                                  uint64_t mag) {
    const uint32_t hi = uint32_t(mag >> 32), lo = uint32_t(mag);
    const uint32_t w = hi != 0 ? 4u : 3u;
    uint32_t* img = reinterpret_cast<uint32_t*>(body->getMem());
    img[0] = (1u << 24) | (1u << 16) | w;
    img[1] = ((negative ? 0xffu : 1u) << 24) | w;
    img[2] = hi != 0 ? hi : lo;
    if (hi != 0) img[3] = lo;
    const uint32_t sig = hi ^ lo;
    body->setSig(sig);
    const bool word = hi == 0 && (lo <= 2147483647u || (negative && lo == 2147483648u));
    const int16_t head[2] = {word ? int16_t(DOM_INT) : int16_t(CAT_BIG_INT), 0};
    std::memcpy(cell->getMem(), head, 4);
    cell->setSig(sig);
}

#endif
