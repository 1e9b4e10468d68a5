// Growable integers. Each operation forms its result magnitude in a local
// array and then stores it, so a destination that is also an operand is
// never read after it has been resized.
#include "arith/mdy_int.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "arith/mca_pari.h"
#include "arith/mka_karatsuba.h"
#include "base/mev_error.h"

// Integer arithmetic on sign and magnitude. The operations copy operand magnitudes into local
// vectors, most significant word first, let multi-word routines work on them, and pass sign and
// result to store, which drops leading zero words, gets a large enough block from dynexpandint and
// writes the header. NaN operands are sorted out before that, as they have no magnitude. Failed
// allocations go through the replaceable hooks, which must not return because the callers use the
// pointer at once.
uword pariintdeflen = 4;
void (*errormalloc)() = defaulterrormalloc;
void (*errorparimalloc)() = defaulterrorparimalloc;
uword* dyntempvar[2] = {nullptr, nullptr};
size_t dyntempsize[2] = {0, 0};

namespace {

typedef uint64_t dword;
typedef std::vector<uword> mag_t;

constexpr size_t DYN_MAX_WORDS = 0xffff;

inline size_t cap(const uword* z) { return z[0] & 0xffffu; }
inline size_t eff(const uword* x) { return x[1] & 0xffffu; }
inline signed char sgn(const uword* x) { return static_cast<signed char>(x[1] >> 24); }

// The top byte holds -1 as 0xff and NaN as 0x80. The length counts the two header words, so zero
// has length 2.
inline void set_se(uword* z, signed char s, size_t e) {
    z[1] = (uword(static_cast<unsigned char>(s)) << 24) | uword(e);
}

mag_t mag(const uword* x) { return mag_t(x + 2, x + eff(x)); }

void strip(mag_t& m) {
    size_t k = 0;
    while (k < m.size() && m[k] == 0) ++k;
    m.erase(m.begin(), m.begin() + long(k));
}

// Callers may pass a non-zero sign with a zero result, since an empty magnitude sets the sign to
// 0. dynexpandint must come before set_se because it may hand back a new block.
uword* store(uword* z, signed char s, mag_t m) {
    strip(m);
    if (m.empty()) s = 0;
    z = dynexpandint(z, m.size() + 2);
    set_se(z, s, m.size() + 2);
    std::copy(m.begin(), m.end(), z + 2);
    return z;
}

uword* store_nan(uword* z) {
    z = dynexpandint(z, 2);
    set_se(z, DYN_SIGN_NAN, 2);
    return z;
}

// Comparing sizes first is right for magnitudes without leading zero words, the form that store
// leaves behind.
int cmp_mag(const mag_t& a, const mag_t& b) {
    if (a.size() != b.size()) return a.size() > b.size() ? 1 : -1;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
    return 0;
}

mag_t add_mag(const mag_t& a, const mag_t& b) {
    // One word more than the longer operand takes the carry; store strips it when it stays zero.
    mag_t z(std::max(a.size(), b.size()) + 1);
    mult_karatsuba_add(a.size(), a.data(), b.size(), b.data(), z.data());
    return z;
}

// a - b for a >= b.
mag_t sub_mag(mag_t a, const mag_t& b) {
    mult_karatsuba_subfrom(a.size(), a.data(), b.size(), b.data());
    return a;
}

// Signed sum of (sa, a) and (sb, b).
uword* signed_sum(uword* z, signed char sa, const mag_t& a, signed char sb, const mag_t& b) {
    if (sa == sb) return store(z, sa, add_mag(a, b));
    // With unlike signs the larger magnitude decides the sign: 5 + (-8) subtracts 5 from 8 and
    // stores -3.
    const int c = cmp_mag(a, b);
    if (c == 0) return store(z, 0, mag_t());
    return c > 0 ? store(z, sa, sub_mag(a, b)) : store(z, sb, sub_mag(b, a));
}

mag_t word_mag(uword w) { return w ? mag_t{w} : mag_t(); }

// Negating as unsigned also works for -2^31, whose magnitude 0x80000000 has no signed form.
inline uword abs_word(sword s) { return s < 0 ? 0u - uword(s) : uword(s); }

// q = a / d, returns a mod d.
uword divmod_word(const mag_t& a, uword d, mag_t& q) {
    q.assign(a.size(), 0u);
    dword r = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // r is below d, so t is below d * 2^32 and the quotient digit fits one word.
        const dword t = (r << 32) | a[i];
        q[i] = uword(t / d);
        r = t % d;
    }
    strip(q);
    return uword(r);
}

// b lies in 0 to 31, and b = 0 is treated apart because shifting a 32-bit word by 32 is undefined.
// With extra_top = 0 the bits pushed out of a[0] are lost, so a[0] must then have b leading zeros.
mag_t shl_bits(const mag_t& a, int b, size_t extra_top) {
    mag_t r(a.size() + extra_top, 0u);
    for (size_t i = 0; i < a.size(); ++i) {
        const size_t k = i + extra_top;
        r[k] = b ? (a[i] << b) | (i + 1 < a.size() ? a[i + 1] >> (32 - b) : 0u) : a[i];
        if (b && i == 0 && extra_top) r[k - 1] = a[0] >> (32 - b);
    }
    return r;
}

}  // namespace

void defaulterrormalloc() {
    perror("Module pari-arithmetic failed to malloc!");
    exit(1);
}

void defaulterrorparimalloc() {
    perror("Module pari-arithmetic failed to parimalloc!");
    exit(1);
}

void dynexpandtemp(int index, size_t n) {
    if (dyntempsize[index] >= n) return;
    // The old contents are not kept. The slot is marked empty before the checks, so it does not
    // point to a freed block if one of them leaves the function.
    free(dyntempvar[index]);
    dyntempvar[index] = nullptr;
    dyntempsize[index] = 0;
    if (n > DYN_MAX_WORDS) MEV_set_error(MCA_ERR_OVERFLOW, "");
    dyntempvar[index] = static_cast<uword*>(malloc(n * sizeof(uword)));
    if (!dyntempvar[index]) errorparimalloc();
    dyntempsize[index] = n;
}

uword* dynexpandint(uword* z, size_t n) {
    if (z && cap(z) >= n) return z;
    // Growing frees the old block without copying it, so the caller must already have read what it
    // needs from z. A null z with n = 3 gets pariintdeflen words, 4 by default; a grown block gets
    // exactly n.
    if (z) free(z);
    else n = std::max<size_t>(n, pariintdeflen);
    if (n > DYN_MAX_WORDS) MEV_set_error(MCA_ERR_OVERFLOW, "");
    z = static_cast<uword*>(malloc(n * sizeof(uword)));
    if (!z) errorparimalloc();
    initintobject(z, n);
    return z;
}

uword* dyncopyis(uword* z, sword s) { return store(z, s < 0 ? -1 : 1, word_mag(abs_word(s))); }

uword* dyncopyii(uword* z, const uword* x) {
    if (z == x) return z;
    if (sgn(x) == DYN_SIGN_NAN) return store_nan(z);
    return store(z, sgn(x), mag(x));
}

int copysi(sword* out, const uword* x) {
    *out = 0;
    const signed char s = sgn(x);
    if (s == 0) return 0;
    if (s == DYN_SIGN_NAN || eff(x) != 3) return 1;
    const uword m = x[2];
    // The two ranges differ by one: 2^31 fits with a minus sign but not with a plus sign.
    if (s > 0 && m < 0x80000000u) {
        *out = sword(m);
        return 0;
    }
    if (s < 0 && m <= 0x80000000u) {
        *out = sword(0u - m);
        return 0;
    }
    return 1;
}

uword* dynaddis(uword* z, const uword* x, sword s) {
    if (sgn(x) == 0) return dyncopyis(z, s);
    if (sgn(x) == DYN_SIGN_NAN || s == 0) return dyncopyii(z, x);
    return signed_sum(z, sgn(x), mag(x), s < 0 ? -1 : 1, word_mag(abs_word(s)));
}

uword* dynmulis(uword* z, const uword* x, sword s) {
    if (s == 0) return store(z, 0, mag_t());
    if (sgn(x) == 0 || sgn(x) == DYN_SIGN_NAN) return dyncopyii(z, x);
    const mag_t a = mag(x);
    mag_t r(a.size() + 1);
    const uword w = abs_word(s);
    mult_schoolbook(a.size(), a.data(), 1, &w, r.data());
    return store(z, s < 0 ? static_cast<signed char>(-sgn(x)) : sgn(x), r);
}

uword* dynshiftis(uword* z, const uword* x, sword n) {
    if (sgn(x) == 0) return store(z, 0, mag_t());
    if (sgn(x) == DYN_SIGN_NAN) return store_nan(z);
    if (n == 0) return dyncopyii(z, x);
    const mag_t a = mag(x);
    mag_t r;
    if (n > 0) {
        const int b = n % 32;
        // For {1} shifted by 33, b = 1 gives {0, 2}, one zero word is added below, and store
        // strips the top: {2, 0} is 2^33.
        r = shl_bits(a, b, 1);
        r.resize(r.size() + size_t(n / 32), 0u);
    } else {
        // In 64 bits even n = -2^31 can be negated.
        const int64_t m = -int64_t(n);
        const size_t words = size_t(m / 32);
        const int b = int(m % 32);
        if (words >= a.size()) return store(z, 0, mag_t());
        // Whole low words drop off first, then b more bits. The sign plays no part, so -5 shifted
        // right by one gives -2.
        const size_t len = a.size() - words;
        r.assign(len, 0u);
        for (size_t i = 0; i < len; ++i)
            r[i] = b ? (a[i] >> b) | (i > 0 ? a[i - 1] << (32 - b) : 0u) : a[i];
    }
    return store(z, sgn(x), r);
}

sword moddivis(uword* x, sword s) {
    const signed char sx = sgn(x);
    if (sx == DYN_SIGN_NAN || s == 0) {
        set_se(x, DYN_SIGN_NAN, 2);
        return 0;
    }
    if (sx == 0) {
        set_se(x, 0, 2);
        return 0;
    }
    mag_t q;
    const uword r = divmod_word(mag(x), abs_word(s), q);
    const signed char sq = q.empty() ? 0 : (s < 0 ? static_cast<signed char>(-sx) : sx);
    // The quotient is no longer than x, so it fits the block and x need not move.
    std::copy(q.begin(), q.end(), x + 2);
    set_se(x, sq, q.size() + 2);
    // Dividing -7 by 2 leaves -3 in x and returns -1.
    return sx < 0 ? sword(0u - r) : sword(r);
}

signed char compareii(const uword* x, const uword* y) {
    const signed char sx = sgn(x), sy = sgn(y);
    if (sx != sy) {
        if (sx == DYN_SIGN_NAN || sy == DYN_SIGN_NAN) return DYN_SIGN_NAN;
        return sx > sy ? 1 : -1;
    }
    // Two NaNs have the same sign byte, so they arrive here and compare as 0.
    if (sx == 0 || sx == DYN_SIGN_NAN) return 0;
    const int c = cmp_mag(mag(x), mag(y));
    return static_cast<signed char>(sx < 0 ? -c : c);
}

uword* dynaddsubii(uword* z, const uword* x, const uword* y, int sub) {
    if (sgn(x) == DYN_SIGN_NAN || sgn(y) == DYN_SIGN_NAN) return store_nan(z);
    const signed char sy = sub ? static_cast<signed char>(-sgn(y)) : sgn(y);
    if (sgn(x) == 0) return store(z, sy, mag(y));
    if (sgn(y) == 0) return dyncopyii(z, x);
    return signed_sum(z, sgn(x), mag(x), sy, mag(y));
}

uword* dynmulii(uword* z, const uword* x, const uword* y) {
    if (sgn(x) == DYN_SIGN_NAN || sgn(y) == DYN_SIGN_NAN) return store_nan(z);
    if (sgn(x) == 0 || sgn(y) == 0) return store(z, 0, mag_t());
    const mag_t a = mag(x), b = mag(y);
    if (a.size() + b.size() + 2 > DYN_MAX_WORDS) MEV_set_error(MCA_ERR_OVERFLOW, "");
    mag_t r(a.size() + b.size());
    mult_schoolbook(a.size(), a.data(), b.size(), b.data(), r.data());
    return store(z, sgn(x) == sgn(y) ? 1 : -1, r);
}

void dyndivmodii(uword** q, uword** r, const uword* x, const uword* y) {
    const signed char sx = sgn(x), sy = sgn(y);
    if (sx == DYN_SIGN_NAN || sy == DYN_SIGN_NAN || sy == 0) {
        *q = store_nan(*q);
        *r = store_nan(*r);
        return;
    }
    if (sx == 0) {
        *q = store(*q, 0, mag_t());
        *r = store(*r, 0, mag_t());
        return;
    }
    const signed char sq = sx == sy ? 1 : -1;
    const mag_t a = mag(x), b = mag(y);
    mag_t qm, rm;
    if (b.size() == 1) {
        rm = word_mag(divmod_word(a, b[0], qm));
    } else if (a.size() < b.size()) {
        rm = a;
    } else {
        // Long division wants the divisor's top bit set, so both operands are shifted left by sh,
        // which leaves the quotient unchanged. The dividend gets an extra top word for the bits
        // pushed out; the divisor needs none, as sh is its count of leading zeros.
        const int sh = rd_leading_zeros(b[0]);
        mag_t u = shl_bits(a, sh, 1);
        const mag_t v = shl_bits(b, sh, 0);
        qm.assign(u.size() - v.size(), 0u);
        mult_long_divide(u.data(), u.size(), v.data(), v.size(), qm.data());
        // The remainder is the low words of u, shifted back.
        mag_t low(u.end() - long(v.size()), u.end());
        rm.assign(low.size(), 0u);
        for (size_t i = 0; i < low.size(); ++i)
            rm[i] = sh ? (low[i] >> sh) | (i > 0 ? low[i - 1] << (32 - sh) : 0u) : low[i];
    }
    *q = store(*q, sq, qm);
    *r = store(*r, sx, rm);
}

uword* dynconstructreal(size_t n) {
    n = std::max<size_t>(n, 3);
    if (n > DYN_MAX_WORDS) MEV_set_error(MCA_ERR_OVERFLOW, "");
    uword* z = static_cast<uword*>(malloc(n * sizeof(uword)));
    if (!z) errorparimalloc();
    initrealobject(z, n);
    return z;
}

void initintobject(uword* obj, size_t n) {
    obj[0] = 0x01010000u | uword(n & 0xffffu);
    obj[1] = 2u;
}

void initrealobject(uword* obj, size_t n) {
    obj[0] = 0x02010000u | uword(n & 0xffffu);
    obj[1] = 0u;
}

uword getparilen(const uword* x) { return x[0] & 0xffffu; }
uword getparityp(const uword* x) { return x[0] >> 16; }
// This is the raw byte, 255 for -1, so it must be cast to signed char before it is compared with
// DYN_SIGN_NAN or with zero.
uword getparisgn(const uword* x) { return x[1] >> 24; }
uword getparieff(const uword* x) { return x[1] & 0xffffu; }

void uwordhexout(uword w) { printf("0x%08Xuw", unsigned(w)); }

void uwordarrayhexout(const uword* a, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        uwordhexout(a[i]);
        if (i + 1 < count) printf(",");
        if ((i + 1) % 6 == 0 || i + 1 == count) printf("\n");
    }
}

// The capacity sets the count, not the effective length, so words beyond the value are printed as
// well.
void parihexout(const uword* x) { uwordarrayhexout(x, std::max<size_t>(getparilen(x), 2)); }
