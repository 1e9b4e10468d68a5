/*
 * Builds a special float as a zero-filled word image, turns that into a number cell, and picks
 * infinity, negative infinity or NaN by the sign of its argument.
 */
#include "arith/mrd_infinity.h"

#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_precision.h"
#include "base/mev_error.h"

MMMTheader* MSY_make_rdinfinity(int sign) {
    const long words = prec < 3 ? 3 : prec;
    if (words > MCA_MAX_WORDS) MEV_set_error(MCA_ERR_OVERFLOW, "");
    const uint32_t sb = sign > 0 ? MCA_SIGN_INF : (sign < 0 ? MCA_SIGN_NINF : MCA_SIGN_NAN);
    std::vector<uint32_t> img(size_t(words), 0);
    img[0] = (uint32_t(MCA_T_REAL) << 24) | (1u << 16) | uint32_t(words);
    img[1] = (sb << 24) | 0x800000u;
    img[2] = 0x80000000u;
    MMMTheader* cell = MCA_init_cat_image(img.data(), img.size());
    MCA_reset_avma();
    return cell;
}
