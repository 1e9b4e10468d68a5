// Exact rational arithmetic on images with GMP.
#include "arith/mca_ratio.h"

#include <gmp.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "arith/mca_body.h"
#include "arith/mca_number.h"
#include "arith/mca_ops.h"
#include "arith/mca_pari.h"
#include "base/mev_error.h"
#include "base/mbs_errcodes.h"
#include "store/mns_ref.h"
#include "store/mtr_constructors.h"

#if GMP_LIMB_BITS == 64 && GMP_NAIL_BITS == 0 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__

namespace {

int image_type(const uint32_t* img) { return int(img[0] >> 24); }

// Limbs of an operand part, kept between calls so that a loop of sums
// does not allocate.
struct Limbs {
    std::vector<mp_limb_t> v;
    mp_limb_t* reserve(size_t n) {
        if (v.size() < n) v.resize(n + n / 2 + 4);
        return v.data();
    }
};

// A read-only GMP view of the integer image at o; the limbs go to buf.
void view_int(const uint32_t* o, Limbs& buf, mpz_t z) {
    const size_t lgef = o[1] & 0xffffu;
    const int8_t s = int8_t(o[1] >> 24);
    size_t n = lgef > 2 ? lgef - 2 : 0;
    const uint32_t* mag = o + 2;
    while (n > 0 && mag[0] == 0) {
        ++mag;
        --n;
    }
    if (n == 0 || s == 0) {
        mpz_roinit_n(z, nullptr, 0);
        return;
    }
    const size_t limbs = (n + 1) / 2;
    mp_limb_t* p = buf.reserve(limbs);
    // Least significant limb first: the words reversed (little endian).
    uint32_t* w = reinterpret_cast<uint32_t*>(p);
    MCA_reverse_words(w, mag, n);
    if (n & 1) w[n] = 0;
    mpz_roinit_n(z, p, s < 0 ? -mp_size_t(limbs) : mp_size_t(limbs));
}

const mp_limb_t kOne = 1;

// A read-only view of an integer or rational cell.
void view_number(MMMTheader* cell, Limbs& num, Limbs& den, mpq_t q) {
    const uint32_t* img = MCA_cat_image(cell);
    if (image_type(img) == MCA_T_FRAC) {
        view_int(img + img[1], num, mpq_numref(q));
        view_int(img + img[2], den, mpq_denref(q));
    } else {
        view_int(img, num, mpq_numref(q));
        mpz_roinit_n(mpq_denref(q), &kOne, 1);
    }
}

// Words of the integer image of z; 0 when it would be too long.
size_t int_words(mpz_srcptr z) {
    const size_t n = mpz_size(z);
    if (n == 0) return 2;
    const mp_limb_t top = mpz_getlimbn(z, mp_size_t(n - 1));
    const size_t w = 2 * n - ((top >> 32) == 0 ? 1 : 0) + 2;
    return w > size_t(MCA_MAX_WORDS) ? 0 : w;
}

// Writes the integer image of z (w words, from int_words) at out.
void put_int(mpz_srcptr z, uint32_t* out, size_t w) {
    const int s = mpz_sgn(z);
    out[0] = (uint32_t(MCA_T_INT) << 24) | (1u << 16) | uint32_t(w);
    out[1] = (uint32_t(s > 0 ? 1u : (s < 0 ? 0xffu : 0u)) << 24) | uint32_t(w);
    const size_t m = w - 2;
    MCA_reverse_words(out + 2, reinterpret_cast<const uint32_t*>(mpz_limbs_read(z)), m);
}

// The cell of a canonical rational (an integer cell when the denominator
// is 1); null when a part is too long for an image.
MMMTheader* cell_of(mpq_srcptr r) {
    mpz_srcptr n = mpq_numref(r), d = mpq_denref(r);
    if (mpz_cmp_ui(d, 1) == 0 && mpz_size(n) <= 1) {
        const __int128 m = __int128(mpz_getlimbn(n, 0));
        return MCA_new_int128(mpz_sgn(n) < 0 ? -m : m);
    }
    const size_t a = int_words(n);
    if (a == 0) return nullptr;
    const bool whole = mpz_cmp_ui(d, 1) == 0;
    const size_t b = whole ? 0 : int_words(d);
    if (!whole && b == 0) return nullptr;
    const size_t words = whole ? a : 3 + a + b;
    MMMTheader* body = MMMmalloc(MMM_NUMBER, 4 * words, 0);
    if (!body) MEV_set_error(kErrNoMemory, "");
    uint32_t* img = reinterpret_cast<uint32_t*>(body->getMem());
    if (whole) {
        put_int(n, img, a);
    } else {
        img[0] = (uint32_t(MCA_T_FRAC) << 24) | (1u << 16) | 3u;
        img[1] = 3u;
        img[2] = uint32_t(3 + a);
        put_int(n, img + 3, a);
        put_int(d, img + 3 + a, b);
    }
    return MCA_wrap_image_body(body);
}

// Both parts of q fit one limb.
bool one_limb(mpq_srcptr q) { return mpz_size(mpq_numref(q)) <= 1 && mpz_size(mpq_denref(q)) <= 1; }

// r = x + sign * y for y = c/d with one-limb parts, c != 0 (r apart from
// x and y). With g = gcd(b, d) for x = a/b, t = a*(d/g) + sign*c*(b/g) is
// prime to b/g and d/g, so the result is t/g2 over (b/g)*(d/g2) for
// g2 = gcd(t, g): one pass over the long parts per step, as for two words.
void add_one_limb(mpq_ptr r, mpq_srcptr x, mpq_srcptr y, int sign) {
    static mpz_t part;
    static bool ready = false;
    if (!ready) {
        mpz_init(part);
        ready = true;
    }
    mpz_srcptr a = mpq_numref(x), b = mpq_denref(x);
    const unsigned long c = mpz_getlimbn(mpq_numref(y), 0);
    const unsigned long d = mpz_getlimbn(mpq_denref(y), 0);
    if (mpz_sgn(mpq_numref(y)) < 0) sign = -sign;
    mpz_ptr t = mpq_numref(r);
    mpz_ptr den = mpq_denref(r);
    const unsigned long g = d == 1 ? 1 : mpz_gcd_ui(nullptr, b, d);
    mpz_srcptr b1 = b;
    if (g != 1) {
        mpz_divexact_ui(part, b, g);
        b1 = part;
    }
    mpz_mul_ui(t, a, d / g);
    if (sign > 0) mpz_addmul_ui(t, b1, c);
    else mpz_submul_ui(t, b1, c);
    if (mpz_sgn(t) == 0) {
        mpz_set_ui(den, 1);
        return;
    }
    const unsigned long g2 = g == 1 ? 1 : mpz_gcd_ui(nullptr, t, g);
    if (g2 != 1) mpz_divexact_ui(t, t, g2);
    mpz_mul_ui(den, b1, d / g2);
}

bool exact(MMMTheader* x) {
    const int16_t c = MTR_category(x);
    return c == DOM_INT || c == CAT_BIG_INT || c == DOM_RAT;
}

}  // namespace

MMMTheader* MCA_rational_op(MMMTheader* a, MMMTheader* b, int code) {
    if (code != MCA_OP_ADD && code != MCA_OP_SUB && code != MCA_OP_MUL) return nullptr;
    if (!exact(a) || !exact(b)) return nullptr;
    if (MTR_category(a) != DOM_RAT && MTR_category(b) != DOM_RAT) return nullptr;
    static Limbs an, ad, bn, bd;
    static mpq_t r;
    static bool ready = false;
    if (!ready) {
        mpq_init(r);
        ready = true;
    }
    mpq_t x, y;
    view_number(a, an, ad, x);
    view_number(b, bn, bd, y);
    MCA_count_step();  // the poll comes as often as with the library
    const int sign = code == MCA_OP_SUB ? -1 : 1;
    if (code == MCA_OP_MUL) {
        mpq_mul(r, x, y);
    } else if (mpz_sgn(mpq_numref(y)) != 0 && one_limb(y)) {
        add_one_limb(r, x, y, sign);
    } else if (mpz_sgn(mpq_numref(x)) != 0 && one_limb(x)) {
        // x - y = -(y - x).
        add_one_limb(r, y, x, sign);
        if (sign < 0) mpq_neg(r, r);
    } else if (sign > 0) {
        mpq_add(r, x, y);
    } else {
        mpq_sub(r, x, y);
    }
    return cell_of(r);
}

#else

MMMTheader* MCA_rational_op(MMMTheader*, MMMTheader*, int) { return nullptr; }

#endif
