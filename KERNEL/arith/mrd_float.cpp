// Directed-rounding float arithmetic on 32-bit word images.
//
// Every operation forms its exact result, or an exact prefix of it plus a
// sticky flag for non-zero bits below, in a module-owned buffer and then
// rounds that into the destination with one routine (round_into), which
// applies the rounding direction, the overflow and the underflow rules.
#include "arith/mrd_float.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "arith/mka_karatsuba.h"

namespace {

typedef std::vector<uword> buffer_t;

// Scratch buffers: they only grow.
buffer_t sum_a, sum_t;       // rdaddsubrr
buffer_t prod;               // rdmulrr
buffer_t quot, rem, divnum, divisor;  // rddivrr
buffer_t int_m, int_n;       // exact reals of integer operands
buffer_t cmp_tmp;            // compareri

uword* grown(buffer_t& b, size_t n) {
    if (b.size() < n) b.resize(n);
    std::fill(b.begin(), b.begin() + long(n), 0u);
    return b.data();
}

inline bool is_special(signed char s) {
    return s == RD_SIGN_INF || s == RD_SIGN_NINF || s == RD_SIGN_NAN;
}
inline bool is_inf(signed char s) { return s == RD_SIGN_INF || s == RD_SIGN_NINF; }

inline int leading_zeros(uword w) { return rd_leading_zeros(w); }

void set_se(uword* z, signed char s, uword field) {
    z[1] = (uword(static_cast<unsigned char>(s)) << 24) | (field & 0xffffffu);
}

void set_zero(uword* z) {
    set_se(z, 0, 0);
    z[2] = 0;
}

void set_nan(uword* z) { rd_set_sign(z, RD_SIGN_NAN); }

void set_inf(uword* z, int s) { rd_set_sign(z, s > 0 ? RD_SIGN_INF : RD_SIGN_NINF); }

// Largest finite magnitude of sign s.
void set_maxmag(uword* z, int s) {
    set_se(z, static_cast<signed char>(s), RD_EXP_MAX);
    for (size_t i = 2; i < rd_len(z); ++i) z[i] = 0xffffffffu;
}

// Smallest magnitude of sign s.
void set_minmag(uword* z, int s) {
    set_se(z, static_cast<signed char>(s), RD_EXP_MIN);
    z[2] = 0x80000000u;
    for (size_t i = 3; i < rd_len(z); ++i) z[i] = 0;
}

void overflow_rule(uword* z, int s, int dir) {
    if (dir == s) set_inf(z, s);
    else set_maxmag(z, s);
}

void underflow_rule(uword* z, int s, int dir) {
    if (dir == s) set_minmag(z, s);
    else set_zero(z);
}

// Rounds the magnitude held in m (mn words, most significant first; bit 31
// of m[0] has the unbiased binary exponent e), plus an unknown positive
// amount below the last word when sticky is set, into z with sign s (1 or
// -1) and direction dir. m may have leading zero bits.
void round_into(uword* z, int s, int64_t e, const uword* m, size_t mn, bool sticky, int dir) {
    size_t first = 0;
    while (first < mn && m[first] == 0) ++first;
    const size_t n = rd_len(z) - 2;
    if (first == mn) {
        if (!sticky) {
            set_zero(z);
            return;
        }
        // Only the sticky part is left: below one unit of the last word.
        if (dir != s) {
            set_zero(z);
            return;
        }
        const int64_t top = e - 32 * int64_t(mn) + 1;
        if (top + int64_t(RD_EXP_BIAS) < int64_t(RD_EXP_MIN)) {
            underflow_rule(z, s, dir);
            return;
        }
        if (top + int64_t(RD_EXP_BIAS) > int64_t(RD_EXP_MAX)) {
            overflow_rule(z, s, dir);
            return;
        }
        set_se(z, static_cast<signed char>(s), uword(top + int64_t(RD_EXP_BIAS)));
        z[2] = 0x80000000u;
        for (size_t i = 3; i < n + 2; ++i) z[i] = 0;
        return;
    }
    const int lz = leading_zeros(m[first]);
    int64_t ee = e - 32 * int64_t(first) - lz;
    // Take n words starting at bit lz of m[first].
    bool rest = sticky;
    uword* out = z + 2;
    for (size_t i = 0; i < n; ++i) {
        const size_t k = first + i;
        const uword hi = k < mn ? m[k] : 0u;
        const uword lo = k + 1 < mn ? m[k + 1] : 0u;
        out[i] = lz ? (hi << lz) | (lo >> (32 - lz)) : hi;
    }
    // Bits below the n words taken.
    const size_t last = first + n;  // word holding the first dropped bits
    if (last < mn) {
        const uword dropped = lz ? (m[last] << lz) : m[last];
        if (dropped) rest = true;
        for (size_t k = last + 1; k < mn && !rest; ++k)
            if (m[k]) rest = true;
    }
    if (rest && dir == s) {
        size_t i = n;
        bool carry = true;
        while (carry && i > 0) {
            --i;
            out[i] += 1;
            carry = out[i] == 0;
        }
        if (carry) {
            out[0] = 0x80000000u;
            ++ee;
        }
    }
    const int64_t field = ee + int64_t(RD_EXP_BIAS);
    if (field > int64_t(RD_EXP_MAX)) {
        overflow_rule(z, s, dir);
        return;
    }
    if (field < int64_t(RD_EXP_MIN)) {
        underflow_rule(z, s, dir);
        return;
    }
    set_se(z, static_cast<signed char>(s), uword(field));
}

// Magnitude words of a finite non-zero real, without trailing zero words.
size_t mant_words(const uword* x) {
    size_t n = rd_len(x) >= 2 ? rd_len(x) - 2 : 0;
    while (n > 0 && x[1 + n] == 0) --n;
    return n;
}

inline int64_t unbiased(const uword* x) { return int64_t(rd_expfield(x)) - int64_t(RD_EXP_BIAS); }

// Sign of a real as used by the operations (a zero with garbage in its
// exponent field counts as zero).
inline signed char sign_of(const uword* x) { return rd_sign(x); }

inline signed char neg_sign(signed char s) {
    if (s == RD_SIGN_NAN || s == 0) return s;
    return static_cast<signed char>(-s);
}

// Rounds the real x, taken with sign s (x's sign or its negation).
void round_real(uword* z, const uword* x, int s, int dir) {
    const size_t n = mant_words(x);
    if (n == 0) {
        set_zero(z);
        return;
    }
    round_into(z, s, unbiased(x), x + 2, n, false, dir);
}

// The exact real of an integer image in buf (NaN and zero included).
uword* exact_real(buffer_t& buf, const uword* n) {
    const signed char s = rd_sign(n);
    size_t e = n[1] & 0xffffu;
    if (e < 2) e = 2;
    const size_t words = std::max<size_t>(e, 3);
    uword* r = grown(buf, words);
    r[0] = rd_real_code(words);
    if (s == RD_SIGN_NAN) {
        set_se(r, RD_SIGN_NAN, 0);
        return r;
    }
    size_t first = 2;
    while (first < e && n[first] == 0) ++first;
    if (s == 0 || first == e) {
        set_zero(r);
        return r;
    }
    round_into(r, s > 0 ? 1 : -1, 32 * int64_t(e) - 65, n + 2, e - 2, false, 0);
    return r;
}

}  // namespace

void rd_init_real(uword* z, size_t n) {
    z[0] = rd_real_code(n);
    set_zero(z);
    for (size_t i = 3; i < n; ++i) z[i] = 0;
}

// ---------------------------------------------------------------------------
// Limits and unit moves
// ---------------------------------------------------------------------------
void setminpos(uword* z) { set_minmag(z, 1); }
void setmaxneg(uword* z) { set_minmag(z, -1); }
void setmaxfin(uword* z) { set_maxmag(z, 1); }
void setminfin(uword* z) { set_maxmag(z, -1); }

void rddecinc(uword* z, signed char dir, signed char ovfdir) {
    if (dir != 1 && dir != -1) return;
    const signed char s = rd_sign(z);
    if (is_special(s)) return;
    const size_t n = rd_len(z) - 2;
    uword* m = z + 2;
    if (s == 0) {
        set_minmag(z, dir);
        return;
    }
    if (dir == s) {
        size_t i = n;
        bool carry = true;
        while (carry && i > 0) {
            --i;
            m[i] += 1;
            carry = m[i] == 0;
        }
        if (!carry) return;
        if (rd_expfield(z) == RD_EXP_MAX) {
            if (ovfdir == s) set_inf(z, s);
            else set_maxmag(z, s);
            return;
        }
        m[0] = 0x80000000u;
        set_se(z, s, rd_expfield(z) + 1);
        return;
    }
    size_t i = n;
    bool borrow = true;
    while (borrow && i > 0) {
        --i;
        borrow = m[i] == 0;
        m[i] -= 1;
    }
    if (!(m[0] & 0x80000000u)) {
        if (rd_expfield(z) <= RD_EXP_MIN) {
            set_zero(z);
            return;
        }
        m[0] = 0xffffffffu;
        set_se(z, s, rd_expfield(z) - 1);
    }
}

// ---------------------------------------------------------------------------
// Copies
// ---------------------------------------------------------------------------
void rdcopyrr(uword* z, const uword* x, signed char dir) {
    if (z == x) return;
    const signed char s = sign_of(x);
    if (is_special(s)) {
        set_se(z, s, rd_expfield(x));
        return;
    }
    if (s == 0) {
        set_zero(z);
        return;
    }
    round_real(z, x, s, dir);
}

void rdcopyri(uword* z, const uword* x, signed char dir) {
    const signed char s = rd_sign(x);
    if (s == RD_SIGN_NAN) {
        set_nan(z);
        return;
    }
    size_t e = x[1] & 0xffffu;
    if (s == 0 || e <= 2) {
        set_zero(z);
        return;
    }
    e = std::min(e, rd_len(x));
    round_into(z, s > 0 ? 1 : -1, 32 * int64_t(e) - 65, x + 2, e - 2, false, dir);
}

void copyrs(uword* z, sword s) {
    if (s == 0) {
        set_zero(z);
        return;
    }
    const uword mag = s < 0 ? 0u - uword(s) : uword(s);
    round_into(z, s < 0 ? -1 : 1, 31, &mag, 1, false, 0);
}

void rdcopyabsrr(uword* z, const uword* x, signed char dir) {
    const signed char s = sign_of(x);
    if (is_special(s)) {
        set_se(z, s == RD_SIGN_NAN ? s : RD_SIGN_INF, rd_expfield(x));
        return;
    }
    if (s == 0) {
        set_zero(z);
        return;
    }
    round_real(z, x, 1, dir);
}

void rdcopyabsri(uword* z, const uword* x, signed char dir) {
    rdcopyri(z, x,
             rd_sign(x) < 0 && rd_sign(x) != RD_SIGN_NAN ? static_cast<signed char>(-dir) : dir);
    if (rd_sign(z) == -1) rd_set_sign(z, 1);
    if (rd_sign(z) == RD_SIGN_NINF) rd_set_sign(z, RD_SIGN_INF);
}

void rdcopynegrr(uword* z, const uword* x, signed char dir) {
    const signed char s = sign_of(x);
    if (is_special(s)) {
        set_se(z, neg_sign(s), rd_expfield(x));
        return;
    }
    if (s == 0) {
        set_zero(z);
        return;
    }
    round_real(z, x, -s, dir);
}

void rdcopynegri(uword* z, const uword* x, signed char dir) {
    rdcopyri(z, x, static_cast<signed char>(-dir));
    rd_set_sign(z, neg_sign(rd_sign(z)));
}

// ---------------------------------------------------------------------------
// Comparison
// ---------------------------------------------------------------------------
signed char comparerr(const uword* x, const uword* y) {
    const signed char sx = sign_of(x), sy = sign_of(y);
    if (sx != sy) {
        if (sx == RD_SIGN_NAN || sy == RD_SIGN_NAN) return RD_SIGN_NAN;
        return sx < sy ? -1 : 1;
    }
    if (sx == 0 || is_special(sx)) return 0;
    int r = 0;
    const uword fx = rd_expfield(x), fy = rd_expfield(y);
    if (fx != fy) {
        r = fx < fy ? -1 : 1;
    } else {
        const size_t nx = rd_len(x) - 2, ny = rd_len(y) - 2, n = std::min(nx, ny);
        for (size_t i = 0; i < n && r == 0; ++i)
            if (x[2 + i] != y[2 + i]) r = x[2 + i] < y[2 + i] ? -1 : 1;
        for (size_t i = n; i < nx && r == 0; ++i)
            if (x[2 + i]) r = 1;
        for (size_t i = n; i < ny && r == 0; ++i)
            if (y[2 + i]) r = -1;
    }
    return static_cast<signed char>(sx < 0 ? -r : r);
}

signed char compareri(const uword* x, const uword* n) {
    return comparerr(x, exact_real(cmp_tmp, n));
}

// ---------------------------------------------------------------------------
// Sum
// ---------------------------------------------------------------------------
void rdaddsubrr(uword* z, const uword* x, const uword* y, int sub, signed char dir) {
    const signed char sx = sign_of(x);
    const signed char sy = sub ? neg_sign(sign_of(y)) : sign_of(y);
    if (sx == RD_SIGN_NAN || sy == RD_SIGN_NAN || (is_inf(sx) && is_inf(sy) && sx != sy)) {
        set_nan(z);
        return;
    }
    if (is_inf(sx)) {
        set_inf(z, sx);
        return;
    }
    if (is_inf(sy)) {
        set_inf(z, sy);
        return;
    }
    if (sx == 0 && sy == 0) {
        set_zero(z);
        return;
    }
    if (sx == 0) {
        round_real(z, y, sy, dir);
        return;
    }
    if (sy == 0) {
        round_real(z, x, sx, dir);
        return;
    }
    // B: the operand with the larger exponent, S the other.
    const bool y_big = rd_expfield(y) >= rd_expfield(x);
    const uword* B = y_big ? y : x;
    const uword* S = y_big ? x : y;
    const int sB = y_big ? sy : sx, sS = y_big ? sx : sy;
    const size_t nB = mant_words(B), nS = mant_words(S), nz = rd_len(z) - 2;
    const size_t W = std::max(std::max(nB, nS), nz) + 3;
    uword* A = grown(sum_a, W + 1);
    uword* T = grown(sum_t, W + 1);
    for (size_t i = 0; i < nB; ++i) A[1 + i] = B[2 + i];
    const int64_t d = int64_t(rd_expfield(B)) - int64_t(rd_expfield(S));
    const int64_t wo = d / 32;
    const int bo = int(d % 32);
    bool sticky = false;
    for (size_t i = 0; i < nS; ++i) {
        const uword w = S[2 + i];
        const int64_t at = 1 + int64_t(i) + wo;
        const uword hi = bo ? w >> bo : w;
        const uword lo = bo ? w << (32 - bo) : 0u;
        if (at <= int64_t(W)) T[at] |= hi;
        else if (hi) sticky = true;
        if (at + 1 <= int64_t(W)) T[at + 1] |= lo;
        else if (lo) sticky = true;
    }
    int s = sB;
    if (sB == sS) {
        uint64_t carry = 0;
        for (size_t i = W + 1; i-- > 0;) {
            const uint64_t t = uint64_t(A[i]) + T[i] + carry;
            A[i] = uword(t);
            carry = t >> 32;
        }
    } else {
        // |B| - |S|, less one unit when bits of S were cut off (they stay
        // as the sticky part of the result).
        uint64_t borrow = sticky ? 1 : 0;
        for (size_t i = W + 1; i-- > 0;) {
            const uint64_t t = uint64_t(A[i]) - T[i] - borrow;
            A[i] = uword(t);
            borrow = (t >> 32) ? 1 : 0;
        }
        if (borrow) {
            // |S| > |B| (equal exponents only): negate.
            uint64_t c = 1;
            for (size_t i = W + 1; i-- > 0;) {
                const uint64_t t = uint64_t(uword(~A[i])) + c;
                A[i] = uword(t);
                c = t >> 32;
            }
            s = -s;
        }
    }
    round_into(z, s, unbiased(B) + 32, A, W + 1, sticky, dir);
}

// ---------------------------------------------------------------------------
// Product
// ---------------------------------------------------------------------------
void rdmulrr(uword* z, const uword* x, const uword* y, signed char dir) {
    const signed char sx = sign_of(x), sy = sign_of(y);
    if (sx == RD_SIGN_NAN || sy == RD_SIGN_NAN || (sx == 0 && is_inf(sy)) ||
        (sy == 0 && is_inf(sx))) {
        set_nan(z);
        return;
    }
    if (sx == 0 || sy == 0) {
        set_zero(z);
        return;
    }
    const int s = (sx > 0) == (sy > 0) ? 1 : -1;
    if (is_inf(sx) || is_inf(sy)) {
        set_inf(z, s);
        return;
    }
    const size_t nx = mant_words(x), ny = mant_words(y);
    uword* P = grown(prod, nx + ny);
    if (nx >= MKA_KARATSUBA_MIN && ny >= MKA_KARATSUBA_MIN) mult_karatsuba(nx, x + 2, ny, y + 2, P);
    else mult_schoolbook(nx, x + 2, ny, y + 2, P);
    round_into(z, s, unbiased(x) + unbiased(y) + 1, P, nx + ny, false, dir);
}

// ---------------------------------------------------------------------------
// Quotient
// ---------------------------------------------------------------------------
void rddivrr(uword* z, const uword* x, const uword* y, signed char dir) {
    const signed char sx = sign_of(x), sy = sign_of(y);
    if (sx == RD_SIGN_NAN || sy == RD_SIGN_NAN || sy == 0 || (is_inf(sx) && is_inf(sy))) {
        set_nan(z);
        return;
    }
    if (sx == 0 || is_inf(sy)) {
        set_zero(z);
        return;
    }
    const int s = (sx > 0) == (sy > 0) ? 1 : -1;
    if (is_inf(sx)) {
        set_inf(z, s);
        return;
    }
    const size_t nx = mant_words(x), ny = mant_words(y), nz = rd_len(z) - 2;
    // Enough zero words for nz + 2 significant quotient words: the quotient
    // of the mantissas has about nx + K - ny words.
    const size_t K = nz + ny + 2 > nx ? nz + ny + 2 - nx : 0;
    const size_t nn = nx + K;  // dividend words: x's mantissa, K zero words
    const size_t qn = nn;      // quotient words (leading ones zero)
    uword* N = grown(divnum, nn);
    for (size_t i = 0; i < nx; ++i) N[i] = x[2 + i];
    uword* Q = grown(quot, qn);
    bool sticky = false;
    if (ny == 1) {
        const uint64_t d = y[2];
        uint64_t r = 0;
        for (size_t i = 0; i < nn; ++i) {
            const uint64_t cur = (r << 32) | N[i];
            Q[i] = uword(cur / d);
            r = cur % d;
        }
        sticky = r != 0;
    } else {
        // Long division by words of N and D shifted until D's top bit is
        // set; U has a zero word on top. The quotient's m words end Q.
        const uword* D = y + 2;
        const int sh = leading_zeros(D[0]);
        auto shifted = [sh](const uword* a, size_t n, size_t k) {
            const uword hi = k < n ? a[k] : 0u;
            const uword lo = k + 1 < n ? a[k + 1] : 0u;
            return sh ? (hi << sh) | (lo >> (32 - sh)) : hi;
        };
        uword* U = grown(rem, nn + 1);
        U[0] = sh ? N[0] >> (32 - sh) : 0u;
        for (size_t k = 0; k < nn; ++k) U[k + 1] = shifted(N, nn, k);
        uword* V = grown(divisor, ny);
        for (size_t k = 0; k < ny; ++k) V[k] = shifted(D, ny, k);
        const size_t m = nn + 1 - ny;
        mult_long_divide(U, nn + 1, V, ny, Q + (nn - m));
        for (size_t k = 0; k <= nn && !sticky; ++k)
            if (U[k]) sticky = true;
    }
    // x = Mx 2^(ex - 32nx + 1), y = My 2^(ey - 32ny + 1); Q = Mx 2^(32K) / My.
    const int64_t e = 32 * int64_t(qn) - 1 + unbiased(x) - unbiased(y) - 32 * int64_t(nx) +
                      32 * int64_t(ny) - 32 * int64_t(K);
    round_into(z, s, e, Q, qn, sticky, dir);
}

// ---------------------------------------------------------------------------
// Mixed forms: the integer operands are made exact reals first.
// ---------------------------------------------------------------------------
void rdaddri(uword* z, const uword* x, const uword* n, signed char dir) {
    rdaddsubrr(z, x, exact_real(int_n, n), 0, dir);
}
void rdsubri(uword* z, const uword* x, const uword* n, signed char dir) {
    rdaddsubrr(z, x, exact_real(int_n, n), 1, dir);
}
void rdsubir(uword* z, const uword* n, const uword* y, signed char dir) {
    rdaddsubrr(z, exact_real(int_n, n), y, 1, dir);
}
void rdmulri(uword* z, const uword* x, const uword* n, signed char dir) {
    rdmulrr(z, x, exact_real(int_n, n), dir);
}
void rddivri(uword* z, const uword* x, const uword* n, signed char dir) {
    rddivrr(z, x, exact_real(int_n, n), dir);
}
void rddivir(uword* z, const uword* n, const uword* y, signed char dir) {
    rddivrr(z, exact_real(int_n, n), y, dir);
}
void rdaddii(uword* z, const uword* m, const uword* n, signed char dir) {
    rdaddsubrr(z, exact_real(int_m, m), exact_real(int_n, n), 0, dir);
}
void rdsubii(uword* z, const uword* m, const uword* n, signed char dir) {
    rdaddsubrr(z, exact_real(int_m, m), exact_real(int_n, n), 1, dir);
}
void rdmulii(uword* z, const uword* m, const uword* n, signed char dir) {
    rdmulrr(z, exact_real(int_m, m), exact_real(int_n, n), dir);
}
void rddivii(uword* z, const uword* m, const uword* n, signed char dir) {
    rddivrr(z, exact_real(int_m, m), exact_real(int_n, n), dir);
}
