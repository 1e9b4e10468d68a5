// Number-theory routines and digit texts over the library: each library
// call runs under the library's catch frame (MCA_guard).
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "arith/mca_numtheory.h"
#include "arith/mca_pari.h"
#include "arith/mca_seam_internal.h"

// The library's header comes last (see mca_pari_lib.h).
#include "arith/mca_pari_lib.h"

namespace {

// Largest magnitude (bits) an image can hold.
constexpr double kMaxBits = 32.0 * double(MCA_MAX_WORDS - 2);

const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The largest power of a base that fits a signed machine word, and its
// exponent: the digits of one chunk.
struct Chunk {
    ulong power;
    int digits;
};
Chunk chunk_of(int base) {
    Chunk c{ulong(base), 1};
    while (c.power <= (ulong(LONG_MAX) / ulong(base))) {
        c.power *= ulong(base);
        ++c.digits;
    }
    return c;
}

// The value of a digit character in bases up to 36, or 99.
long digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

}  // namespace

namespace MCAP {

void setrand(unsigned long seed) {
    MCA_guard([seed] {
        ::setrand(::utoi(seed));
        return gen_0;
    });
}

MCAT_gen bezout(MCAT_gen a, MCAT_gen b, MCAT_gen* u, MCAT_gen* v) {
    GEN uu = nullptr, vv = nullptr;
    GEN g = MCA_guard([a, b, &uu, &vv] { return ::bezout(a, b, &uu, &vv); });
    if (u) *u = uu;
    if (v) *v = vv;
    return g;
}

// Trial division by every prime of the table, its greatest included (the
// library divides by primes below the limit it is given).
MCAT_gen auxdecomp_table(MCAT_gen n) {
    MCA_need_prime_table();
    return MCA_guard_long(MCA_long_integer(n, MCA_LONG_FACTOR_BITS), "ifactor",
                          [n] { return ::Z_factor_limit(::absi(n), ::maxprime() + 1); });
}

MCAT_gen prime(long n) {
    return MCA_guard_long(n > MCA_LONG_NTH_PRIME, "ithprime", [n] { return ::prime(n); });
}

unsigned long prime_table_count() {
    MCA_need_prime_table();
    return ::maxprimeN();
}

MCAT_gen phi(MCAT_gen n) {
    return MCA_guard_long(MCA_long_integer(n, MCA_LONG_FACTOR_BITS), "phi",
                          [n] { return ::eulerphi(::absi(n)); });
}

MCAT_gen modfp(MCAT_gen x, MCAT_gen m) {
    return MCA_guard([x, m] { return ::Rg_to_Fp(x, m); });
}

long bit_length(MCAT_gen x) {
    long r = 0;
    MCA_guard_quiet([x, &r] {
        r = signe(x) ? ::expi(x) + 1 : 0;
        return x;
    });
    return r;
}

bool bit_test(MCAT_gen x, long i) {
    long r = 0;
    MCA_guard_quiet([x, i, &r] {
        r = ::int_bit(x, i);
        return x;
    });
    return r != 0;
}

MCAT_gen matrix(long rows, long cols, const MCAT_gen* entries) {
    return MCA_guard_quiet([rows, cols, entries] {
        GEN m = cgetg(cols + 1, t_MAT);
        for (long c = 1; c <= cols; ++c) {
            GEN col = cgetg(rows + 1, t_COL);
            for (long r = 1; r <= rows; ++r)
                gel(col, r) = ::gcopy(entries[(r - 1) * cols + (c - 1)]);
            gel(m, c) = col;
        }
        return m;
    });
}

MCAT_gen lllint(MCAT_gen m) {
    // Flag 0: the whole transformation, kernel columns first, so that T
    // stays square when the columns of m are dependent.
    // A single column is reduced already (T = [1]); the library answers it
    // with a kernel/image pair instead of a transformation.
    return MCA_guard_long(long(gsizeword(m)) > MCA_LONG_LLL_WORDS, "lllint",
                          [m] { return lg(m) == 2 ? ::matid(1) : ::ZM_lll(m, 0.99, 0); });
}

}  // namespace MCAP

size_t itoxstrbound(MCAT_gen x, int base) {
    if (base < 2 || base > 36) base = 2;
    // Digits of one 32-bit word: the least k with base^k >= 2^32.
    size_t per_word = 0;
    for (double p = 1; p < 4294967296.0; p *= base) ++per_word;
    // Digits of every magnitude word, a sign, the NUL and one to spare.
    return (MCA_gen_image_words(x) - 2) * per_word + 3;
}

void itoxstr(char* buffer, int base, MCAT_gen x) {
    if (base < 2 || base > 36) base = 10;
    MCA_guard([buffer, base, x] {
        char* out = buffer;
        if (signe(x) == 0) {
            *out++ = '0';
        } else {
            if (signe(x) < 0) *out++ = '-';
            // Digits in chunks of one machine word, most significant first.
            const Chunk c = chunk_of(base);
            GEN d = ::digits(::absi(x), ::utoi(c.power));
            const long n = lg(d) - 1;
            for (long i = 1; i <= n; ++i) {
                ulong v = ::itou(gel(d, i));
                char part[64];
                int len = 0;
                do {
                    part[len++] = kDigits[v % ulong(base)];
                    v /= ulong(base);
                } while (v != 0);
                // Inner chunks keep their leading zeros.
                if (i > 1)
                    while (len < c.digits) part[len++] = '0';
                while (len > 0) *out++ = part[--len];
            }
        }
        *out = '\0';
        return gen_0;
    });
}

MCAT_gen xstrtoi(int base, const char* text) {
    if (!text) return nullptr;
    MCA_start_library();
    if (base < 2 || base > 36) base = 10;
    const char* s = text;
    while (*s == ' ' || *s == '\t') ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    if (digit_value(*s) >= base) return nullptr;
    std::vector<long> digits;
    for (; digit_value(*s) < base; ++s) {
        const long d = digit_value(*s);
        if (d == 0 && digits.empty()) continue;  // leading zeros
        digits.push_back(d);
    }
    // Only blanks may follow the digits.
    while (*s == ' ' || *s == '\t') ++s;
    if (*s) return nullptr;
    if (double(digits.size()) * std::log2(double(base)) > kMaxBits + 8)
        MCA_raise_library_error(MCA_ERR_OVERFLOW);
    if (digits.empty()) return gen_0;
    // Chunks of one machine word, the least significant first as the
    // library takes them.
    const Chunk c = chunk_of(base);
    std::vector<long> chunks;
    for (size_t end = digits.size(); end > 0;) {
        const size_t begin = end > size_t(c.digits) ? end - size_t(c.digits) : 0;
        ulong v = 0;
        for (size_t i = begin; i < end; ++i) v = v * ulong(base) + ulong(digits[i]);
        chunks.push_back(long(v));
        end = begin;
    }
    const long* data = chunks.data();
    const long n = long(chunks.size());
    const ulong power = c.power;
    return MCA_guard([data, n, power, negative] {
        GEN v = cgetg(n + 1, t_VECSMALL);
        for (long i = 0; i < n; ++i) v[i + 1] = data[i];
        GEN r = ::fromdigitsu(v, ::utoi(power));
        return negative ? ::negi(r) : r;
    });
}
