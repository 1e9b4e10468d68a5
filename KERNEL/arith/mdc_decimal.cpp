// Decimal conversion of growable integers and rounding reals to integers.
#include "arith/mdc_decimal.h"

#include "arith/mrd_power.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gmp.h>

// Converts between decimal text and the two number formats, growable integers and rounding reals.
// Text to integer gathers up to nine digits at a time, and integer to text hands the magnitude to
// GMP. Both real conversions go through those integers: reading builds the integer of the digits
// and scales it by a power of ten, while writing scales the real, rounds it to an integer and cuts
// its digits. Reals are handled as magnitudes, with the rounding direction turned round for
// negative values and the sign put back afterwards.
const char* INTZERO = "0";
const char* INTNAN = "NAN";
const char* REALZERO = "0.0";
const char* REALPINF = "RD_INF";
const char* REALNINF = "RD_NINF";
const char* REALNAN = "RD_NAN";

namespace {

// log10(2) times 10^9 with the rest cut off, so that digit counts can be worked out in whole
// numbers.
constexpr uint64_t LOG10_2_E9 = 301029995;

inline bool blank(char c) { return c == ' ' || c == '\t'; }

const char* skip_blanks(const char* p) {
    while (blank(*p)) ++p;
    return p;
}

// True when p starts with word (any case) followed only by blanks.
bool is_word(const char* p, const char* word) {
    const size_t n = strlen(word);
    for (size_t i = 0; i < n; ++i)
        if (!p[i] || toupper(static_cast<unsigned char>(p[i])) != word[i]) return false;
    return *skip_blanks(p + n) == '\0';
}

uword* marker(uword* z) {
    z = dyncopyis(z, 0);
    z[0] = (DYN_SYNTAX_MARKER_TYPE << 16) | (z[0] & 0xffffu);
    return z;
}

char* malloced(const std::string& s) {
    char* t = static_cast<char*>(malloc(s.size() + 1));
    if (!t) errormalloc();
    memcpy(t, s.c_str(), s.size() + 1);
    return t;
}

}  // namespace

// Takes the digits in groups from the left, with z = z * scale + group for each. Example:
// 12345678901 gives the groups 123456789 and 01, so z is 123456789 * 100 + 1; the scale accounts
// for the group's leading zero. z is set to zero first, so it may be null or hold an old value.
uword* dyncopyit(uword* z, const char* text) {
    z = dyncopyis(z, 0);
    const char* p = skip_blanks(text);
    bool neg = false;
    if (*p == '+' || *p == '-') neg = *p++ == '-';
    if (isdigit(static_cast<unsigned char>(*p))) {
        const char* q = p;
        while (isdigit(static_cast<unsigned char>(*q))) ++q;
        if (*skip_blanks(q) != '\0') return marker(z);
        while (p < q) {
            // Nine digits is the limit because 10^9 still fits a signed 32-bit word and 10^10 does
            // not.
            const size_t n = std::min<size_t>(9, size_t(q - p));
            sword group = 0, scale = 1;
            for (size_t i = 0; i < n; ++i) {
                group = group * 10 + (p[i] - '0');
                scale *= 10;
            }
            z = dynmulis(z, z, scale);
            z = dynaddis(z, z, group);
            p += n;
        }
        // Zero keeps sign 0, so -0 is stored as plain zero. 0xff is the sign byte of -1.
        if (neg && getparisgn(z)) z[1] = (0xffu << 24) | (z[1] & 0xffffu);
        return z;
    }
    if (is_word(p, INTNAN)) {
        z[1] = (0x80u << 24) | 2u;
        return z;
    }
    return marker(z);
}

char* mallocedcopyti(const uword* x) {
    const signed char s = static_cast<signed char>(getparisgn(x));
    if (s == 0) return malloced(INTZERO);
    if (s == DYN_SIGN_NAN) return malloced(INTNAN);
    const size_t eff = getparieff(x);
    const std::string digits = dec_magnitude_digits(x + 2, eff > 2 ? eff - 2 : 0);
    return malloced(s < 0 ? "-" + digits : digits);
}

std::string dec_magnitude_digits(const uword* mag, size_t n) {
    // Leading zero words go first, since mpn_get_str wants the top limb to be non-zero.
    while (n > 0 && mag[0] == 0) {
        ++mag;
        --n;
    }
    if (n == 0) return INTZERO;
    // Limbs least significant first; mpn_get_str overwrites its input.
    constexpr size_t per = sizeof(mp_limb_t) / sizeof(uword);
    static_assert(per == 1 || per == 2, "limbs of 32 or 64 bits");
    std::vector<mp_limb_t> limbs((n + per - 1) / per, 0);
    // The last word is the least significant. With 64-bit limbs two words share a limb: of three
    // words, mag[2] and mag[1] form limb 0 and mag[0] forms limb 1.
    for (size_t i = 0; i < n; ++i) limbs[i / per] |= mp_limb_t(mag[n - 1 - i]) << (32 * (i % per));
    mp_size_t used = mp_size_t(limbs.size());
    while (used > 0 && limbs[size_t(used) - 1] == 0) --used;
    std::vector<unsigned char> raw(size_t(used) * sizeof(mp_limb_t) * 3 + 2);
    const size_t len = mpn_get_str(raw.data(), 10, limbs.data(), used);
    // mpn_get_str writes digit values 0 to 9, not characters, and may put zeros in front.
    size_t first = 0;
    while (first + 1 < len && raw[first] == 0) ++first;
    std::string digits(len - first, '0');
    for (size_t i = first; i < len; ++i) digits[i - first] = char('0' + raw[i]);
    return digits;
}

// The integer part is cut out of the mantissa by a shift, the dropped bits decide whether the
// magnitude grows by one, and the sign comes last. Example: 2.5 in three words has e = 1 and
// mantissa 0xA0000000; the shift is 2 - 32 = -30, which leaves 2, and the top dropped bit is set,
// so dir 0 gives 3.
uword* dynroundir(uword* z, const uword* x, signed char dir) {
    const signed char s = rd_sign(x);
    if (s == RD_SIGN_INF || s == RD_SIGN_NINF || s == RD_SIGN_NAN) {
        z = dynexpandint(z, 2);
        z[1] = (0x80u << 24) | 2u;
        return z;
    }
    if (s == 0) return dyncopyis(z, 0);
    const int64_t e = int64_t(rd_expfield(x)) - int64_t(RD_EXP_BIAS);
    const size_t L = rd_len(x);
    if (e < 0) {
        // |x| < 1: the top mantissa bit is 2^e, so 1/2 <= |x| exactly when e = -1.
        const bool up = dir == s || (dir == 0 && e == -1);
        return dyncopyis(z, up ? s : 0);
    }
    // The e + 1 integer bits need this many words, headers included. A value too long for the
    // 16-bit length becomes NaN here, before dynexpandint would raise an overflow error.
    if (size_t((e + 1) / 32) + 2 + ((e + 1) % 32 != 0) > 0xffff) {
        z = dynexpandint(z, 2);
        z[1] = (0x80u << 24) | 2u;
        return z;
    }
    // The mantissa as an integer, shifted so that only the integer bits stay.
    std::vector<uword> m(L);
    m[0] = 0x01010000u | uword(L);
    m[1] = (1u << 24) | uword(L);
    std::copy(x + 2, x + L, m.begin() + 2);
    const int64_t shift = (e + 1) - int64_t(32 * (L - 2));
    // first is the topmost dropped bit, worth one half; any tells whether some dropped bit was
    // set.
    bool first = false, any = false;
    if (shift < 0) {
        const uint64_t drop = uint64_t(-shift);
        for (uint64_t b = 0; b < drop; ++b) {
            const uword w = m[L - 1 - size_t(b / 32)];
            if ((w >> (b % 32)) & 1u) {
                any = true;
                if (b == drop - 1) first = true;
            }
        }
    }
    z = dynshiftis(z, m.data(), sword(shift));
    if ((dir == 0 && first) || (dir == s && any)) z = dynaddis(z, z, 1);
    if (s < 0) z[1] = (0xffu << 24) | (z[1] & 0xffffu);
    return z;
}

namespace {

// Largest power of ten applied in one step.
constexpr sword POW10_STEP = 2525222;

int syntax_error(uword* z) {
    rd_set_sign(z, RD_SIGN_NAN);
    return 1;
}

// z = z / 10^q (q > 0): power rounded against d, quotient with d.
void divide_pow10(uword* z, int64_t q, signed char d, std::vector<uword>& p) {
    while (q > 0) {
        const sword step = sword(std::min<int64_t>(q, POW10_STEP));
        // A divisor that is too small makes the quotient too large, so the power is rounded the
        // opposite way to keep z a bound in direction d.
        rdpowerof10(p.data(), step, static_cast<signed char>(-d));
        rddivrr(z, z, p.data(), d);
        q -= step;
    }
}

}  // namespace

// The digits are read as one integer without the point, and q corrects for that: 12.50e3 gives
// mant 1250, frac 2 and q = 3 - 2 = 1, so the value is 1250 * 10. The sign is kept in s and
// applied last.
int rdcopyrt(uword* z, const char* text, signed char dir) {
    const char* p = skip_blanks(text);
    int s = 1;
    if (*p == '+' || *p == '-') s = *p++ == '-' ? -1 : 1;
    // An upper bound of a negative number is the negative of a lower bound of its magnitude.
    const signed char d = static_cast<signed char>(s < 0 ? -dir : dir);
    if (toupper(static_cast<unsigned char>(*p)) == 'R') {
        if (is_word(p, REALPINF)) {
            rd_set_sign(z, s > 0 ? RD_SIGN_INF : RD_SIGN_NINF);
            return 0;
        }
        if (is_word(p, REALNINF)) {
            rd_set_sign(z, s > 0 ? RD_SIGN_NINF : RD_SIGN_INF);
            return 0;
        }
        if (is_word(p, REALNAN)) {
            rd_set_sign(z, RD_SIGN_NAN);
            return 0;
        }
        return syntax_error(z);
    }
    if (!isdigit(static_cast<unsigned char>(*p))) return syntax_error(z);
    std::string mant;
    int64_t frac = 0;
    while (isdigit(static_cast<unsigned char>(*p))) mant += *p++;
    bool plain = true;
    if (*p == '.') {
        plain = false;
        ++p;
        while (isdigit(static_cast<unsigned char>(*p))) {
            mant += *p++;
            ++frac;
        }
    }
    int64_t q = -frac;
    bool huge = false;
    if (*p == 'E' || *p == 'e') {
        plain = false;
        ++p;
        // dyncopyit would skip blanks, so they are refused here: 1e 5 is a syntax error.
        if (blank(*p) || !*p) return syntax_error(z);
        uword* ex = dyncopyit(nullptr, p);
        sword ev = 0;
        const bool bad = getparityp(ex) == DYN_SYNTAX_MARKER_TYPE ||
                         static_cast<signed char>(getparisgn(ex)) == DYN_SIGN_NAN;
        huge = !bad && copysi(&ev, ex) != 0;
        const bool neg_ex = static_cast<signed char>(getparisgn(ex)) < 0;
        free(ex);
        if (bad) return syntax_error(z);
        q += ev;
        // The scaling below casts q to a signed word, so an exponent outside that range is settled
        // here, still as a bound: with dir +1, 1e99999999999 gives infinity. A zero mantissa stays
        // zero whatever the exponent.
        if (huge || q > INT32_MAX || q < INT32_MIN) {
            const bool zero = mant.find_first_not_of('0') == std::string::npos;
            const bool up = huge ? !neg_ex : q > 0;
            if (zero) copyrs(z, 0);
            else if (up) {
                if (d > 0) rd_set_sign(z, RD_SIGN_INF);
                else setmaxfin(z);
            } else if (d > 0) setminpos(z);
            else copyrs(z, 0);
            if (s < 0 && rd_sign(z) != 0) {
                const signed char sg = rd_sign(z);
                rd_set_sign(z, sg == RD_SIGN_INF ? RD_SIGN_NINF : static_cast<signed char>(-sg));
            }
            return 0;
        }
    } else if (*skip_blanks(p) != '\0') {
        return syntax_error(z);
    }
    if (plain) {
        uword* n = dyncopyit(nullptr, mant.c_str());
        rdcopyri(z, n, d);
        free(n);
    } else {
        uword* n = dyncopyit(nullptr, mant.c_str());
        rdcopyri(z, n, d);
        free(n);
        std::vector<uword> pw(rd_len(z) + 1);
        rd_init_real(pw.data(), pw.size());
        if (q > 0) {
            rdpowerof10(pw.data(), sword(q), d);
            rdmulrr(z, z, pw.data(), d);
        } else if (q < 0) {
            // 0.25 arrives as 25 with q = -2 and is divided by 10^2, since 10^-2 has no exact
            // binary form.
            divide_pow10(z, -q, d, pw);
        }
    }
    if (s < 0 && rd_sign(z) != 0) rd_set_sign(z, static_cast<signed char>(-rd_sign(z)));
    return 0;
}

namespace {

// z = |x| * 10^u bounded with d, in a real of z's length.
void scale_pow10(uword* z, const uword* x, int64_t u, signed char d) {
    std::vector<uword> pw(rd_len(z));
    rd_init_real(pw.data(), pw.size());
    rdcopyabsrr(z, x, d);
    if (u >= 0) {
        while (u > 0) {
            const sword step = sword(std::min<int64_t>(u, POW10_STEP));
            rdpowerof10(pw.data(), step, d);
            rdmulrr(z, z, pw.data(), d);
            u -= step;
        }
    } else {
        divide_pow10(z, -u, d, pw);
    }
}

std::string integer_digits(const uword* n) {
    char* t = mallocedcopyti(n);
    std::string s(t[0] == '-' ? t + 1 : t);
    free(t);
    return s;
}

}  // namespace

char* mallocedroundtr(const uword* x, int n, int mode, signed char dir) {
    const signed char s = rd_sign(x);
    if (s == RD_SIGN_INF) return malloced(REALPINF);
    if (s == RD_SIGN_NINF) return malloced(REALNINF);
    if (s == RD_SIGN_NAN) return malloced(REALNAN);
    const int64_t e = int64_t(rd_expfield(x)) - int64_t(RD_EXP_BIAS);
    std::vector<uword> t(rd_len(x) + 1);
    rd_init_real(t.data(), t.size());
    // Values below 2^1024 are written out in full; larger ones fall through to mode 0 with all
    // their digits.
    if (mode == 2 && (s == 0 || e <= 1023)) {
        if (n < 0) n = 0;
        // Fixed layout: the integer nearest 10^n x in direction dir.
        const signed char d = static_cast<signed char>(s < 0 ? -dir : dir);
        scale_pow10(t.data(), x, n, d);
        // With the sign back on t, dynroundir takes dir itself. A small negative value that rounds
        // to zero then has sign 0 and gets no minus.
        if (s < 0) rd_set_sign(t.data(), static_cast<signed char>(-rd_sign(t.data())));
        uword* N = dynroundir(nullptr, t.data(), dir);
        const bool neg = static_cast<signed char>(getparisgn(N)) < 0;
        std::string digits = integer_digits(N);
        free(N);
        // Zeros in front leave one digit before the point: 0.05 with n = 2 gives 5, then 005, then
        // 0.05.
        if (digits.size() < size_t(n) + 1) digits.insert(0, size_t(n) + 1 - digits.size(), '0');
        digits.insert(digits.size() - size_t(n), ".");
        return malloced((neg ? "-" : "") + digits);
    }
    if (mode == 2) {
        mode = 0;
        n = 0;
    }
    if (s == 0) return malloced(REALZERO);
    if (n <= 0) n = int(lentodecdigits(rd_len(x)));
    const signed char d = static_cast<signed char>(s < 0 ? -dir : dir);
    const int64_t l = e * int64_t(LOG10_2_E9) / 1000000000;
    // l is close to the decimal exponent of x, and the 3 extra digits make up for its error. For
    // 1000 with n = 5, e = 9, l = 2 and u = 6; the scaled integer 10^9 has 10 digits, so k = 10 -
    // 6 - 1 = 3.
    const int64_t u = int64_t(n) - l + 3;
    scale_pow10(t.data(), x, u, d);
    uword* N = dynroundir(nullptr, t.data(), d);
    std::string digits = integer_digits(N);
    free(N);
    int64_t k = int64_t(digits.size()) - u - 1;
    size_t keep = size_t(n);
    // In the plain form below 1 the zeros before the first digit count towards n: one third with n
    // = 5 has k = -1 and keeps four digits, 0.3333.
    if (mode != 0 && k < 0 && n + k > 0) keep = size_t(n + k);
    if (digits.size() < keep) digits.append(keep - digits.size(), '0');
    const std::string dropped = digits.substr(keep);
    digits.resize(keep);
    const bool up = (d == 0 && !dropped.empty() && dropped[0] >= '5') ||
                    (d > 0 && dropped.find_first_not_of('0') != std::string::npos);
    if (up) {
        size_t i = keep;
        while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
        if (i > 0) {
            ++digits[i - 1];
        } else {
            // The carry ran through all nines: one more leading digit.
            digits.insert(0, "1");
            digits.pop_back();
            ++k;
        }
    }
    std::string out = s < 0 ? "-" : "";
    // The layout is chosen after rounding because a carry may have raised k: 0.9996 with n = 4
    // becomes 100 with k = 0 and prints as 1.00.
    if (mode != 0 && k >= 0 && k <= int64_t(n) - 1) {
        out += digits.substr(0, size_t(k) + 1);
        out += ".";
        out += digits.substr(size_t(k) + 1);
    } else if (mode != 0 && k < 0 && n + k > 0) {
        out += "0." + std::string(size_t(-k - 1), '0') + digits;
    } else {
        out += digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(k);
    }
    return malloced(out);
}

size_t lentodecdigits(size_t L) {
    // L must be at least 3. For L = 3, 31 * 0.30103 is about 9.3, which gives 10 digits.
    return size_t((uint64_t(32 * (L - 2) - 1) * LOG10_2_E9) / 1000000000u) + 1;
}

size_t decdigitstolen(size_t d) {
    // Nine digits need 30 bits, hence one mantissa word and length 3; ten need 34 bits and length
    // 4.
    const uint64_t b = uint64_t(d) * 1000000000u / LOG10_2_E9 + 1;
    return size_t(2 + (b + 31) / 32);
}
