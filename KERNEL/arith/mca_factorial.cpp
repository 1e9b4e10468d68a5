// Factorials by GMP, whose integers the library's are.
#include <gmp.h>

#include <cmath>
#include <cstring>

#include "arith/mca_ops.h"
#include "arith/mca_seam_internal.h"

// The library's header comes last (see mca_pari_lib.h).
#include "arith/mca_pari_lib.h"

MCAT_gen MCA_factorial(long n) {
    // log2(n!) by Stirling; a factorial that no image can hold is refused.
    constexpr double kMostBits = 32.0 * double(MCA_MAX_WORDS - 2);
    if (n > 2 && std::lgamma(double(n) + 1.0) / std::log(2.0) > kMostBits)
        MCA_raise_library_error(MCA_ERR_OVERFLOW);
    return MCA_guard([n]() -> GEN {
        // GMP takes its memory through the library, whose errors leave by a
        // long jump: the integer's room on the stack is taken first (the
        // estimate is above log2(n!)), so that nothing can fail between
        // the factorial and its release.
        const double bits = n > 2 ? std::lgamma(double(n) + 1.0) / std::log(2.0) : 1.0;
        const long room = long(bits / BITS_IN_LONG) + 3;
        GEN z = cgeti(room + 2);
        mpz_t f;
        mpz_init(f);
        mpz_fac_ui(f, static_cast<unsigned long>(n));
        const long limbs = long(mpz_size(f));
        // Limbs least significant first in both.
        std::memcpy(z + 2, mpz_limbs_read(f), size_t(limbs) * sizeof(long));
        mpz_clear(f);
        // The words the estimate left over become a filler object.
        z[0] = evaltyp(t_INT) | evallg(limbs + 2);
        z[1] = evalsigne(1) | evallgefint(limbs + 2);
        stackdummy(pari_sp(z + room + 2), pari_sp(z + limbs + 2));
        return z;
    });
}
