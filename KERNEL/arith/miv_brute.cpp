// Directed decimal text of reals. The digits come from exact splits and
// powers of ten rounded in the printing direction on the heap, so the
// library stack is not used and a printed bound never passes the value on
// the wrong side. One digit beyond those printed decides the rounding.
#include "arith/miv_brute.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "arith/mdc_decimal.h"
#include "arith/mrd_power.h"
#include "arith/mrd_split.h"
#include "base/mev_error.h"
#include "store/mtr_constructors.h"

namespace {

using Real = std::vector<uword>;

constexpr double WORDS_PER_DIGIT = 0.103810253;  // log2(10) / 32
constexpr double LOG10_2 = 0.301029995663981;
// Largest power of ten applied in one step: its reciprocal and itself are
// well inside the exponent range.
constexpr int64_t POW10_STEP = 1000000;
constexpr int64_t kTinyShift = 64;

Real make(size_t n) {
    Real r(n);
    rd_init_real(r.data(), n);
    return r;
}

inline int64_t binexp(const uword* x) { return int64_t(rd_expfield(x)) - int64_t(RD_EXP_BIAS); }

[[noreturn]] void too_long() { MEV_set_error(MCA_ERR_OVERFLOW, ""); }

// m = m * 10^k, every step rounded with dir (m positive). Negative k
// divides by the power (rounded against dir), which is exact for small k.
void scale10(Real& m, int64_t k, signed char dir) {
    Real p = make(m.size());
    while (k != 0) {
        const int64_t step = k > POW10_STEP ? POW10_STEP : k < -POW10_STEP ? -POW10_STEP : k;
        if (step > 0) {
            rdpowerof10(p.data(), sword(step), dir);
            rdmulrr(m.data(), m.data(), p.data(), dir);
        } else {
            rdpowerof10(p.data(), sword(-step), static_cast<signed char>(-dir));
            rddivrr(m.data(), m.data(), p.data(), dir);
        }
        k -= step;
    }
}

// Decimal digits of a non-negative integral real ("0" for zero).
std::string integer_digits(const Real& r) {
    if (rd_sign(r.data()) == 0) return "0";
    uword* n = dynroundir(nullptr, r.data(), 0);
    const std::string d = dec_magnitude_digits(n + 2, getparieff(n) - 2);
    free(n);
    return d;
}

// Digits of floor(q) and whether q is an integer.
std::string floor_digits(const Real& q, bool& exact) {
    Real i = make(q.size()), f = make(q.size());
    rdmodreal(i.data(), f.data(), q.data(), 0);
    exact = rd_sign(f.data()) == 0;
    return integer_digits(i);
}

// The digits of a value: integer part, point, fraction digits, and one
// rounding digit at the end.
struct digit_text {
    std::string s;
    bool exact = false;     // the digits hold the value exactly
    bool whole = false;     // the integer part used up every digit
    bool whole_up = false;  // ... and the fraction it left out rounds it up
};

// Digits of the positive v with n significant digits. False when the
// integer part needs a real beyond the longest image.
bool digits_of(const Real& v, long n, signed char dir, bool keepZeros, digit_text& t) {
    int64_t G = int64_t(double(n) * WORDS_PER_DIGIT + 4);
    if (G <= int64_t(v.size())) G = int64_t(v.size()) + 1;
    const int64_t K = binexp(v.data()) / 32 + 3;
    if (G <= K) G = K;
    if (G > MCA_MAX_WORDS) return false;
    const size_t g = size_t(G);
    Real z = make(g), I = make(g), F = make(g);
    rdcopyrr(z.data(), v.data(), dir);
    rdmodreal(I.data(), F.data(), z.data(), dir);
    const std::string id = integer_digits(I);
    t.s = id;
    const bool int_nonzero = id[0] != '0';
    if (int_nonzero) n -= long(id.size());
    t.s += '.';
    const bool frac_zero = rd_sign(F.data()) == 0;
    if (n <= 0) {
        t.s += "00";
        t.whole = true;
        t.exact = frac_zero;
        if (!frac_zero) {
            Real half = make(3);
            copyrs(half.data(), 1);
            rdfusion(half.data(), half.data(), -1, 0);
            // As for the rounding digit, an exact tie goes towards zero.
            t.whole_up = dir == 1 || (dir == 0 && comparerr(F.data(), half.data()) > 0);
        }
        return true;
    }
    if (frac_zero) {
        t.exact = true;
        t.s += keepZeros ? std::string(size_t(n) + 1, '0') : "00";
        return true;
    }
    const size_t want = size_t(n) + 1;
    if (int_nonzero) {
        Real q = F;
        scale10(q, n + 1, dir);
        std::string d = floor_digits(q, t.exact);
        if (d.size() > want) {  // the fraction rounded up to a whole unit
            d.assign(want, '9');
            t.exact = false;
        }
        t.s += std::string(want - d.size(), '0') + d;
        return true;
    }
    // Below one: 10^j <= F < 10^(j + 1); the zeros after the point do not count.
    int64_t j = int64_t(std::floor(double(binexp(F.data())) * LOG10_2));
    std::string d;
    for (int tries = 0;; ++tries) {
        if (j >= 0) {
            j = -1;
            d.assign(want, '9');
            t.exact = false;
            break;
        }
        Real q = F;
        scale10(q, int64_t(n) - j, dir);
        d = floor_digits(q, t.exact);
        if (tries >= 3 || d.size() == want) break;
        j += d.size() > want ? 1 : -1;
    }
    t.s += std::string(size_t(-j - 1), '0');
    if (keepZeros || (dir == 1 && !t.exact)) {
        for (; long(d.size()) < n; --n) t.s += '0';
    } else if (d.back() == '0') {
        // Trailing zeros go, but one stays as the rounding digit.
        const size_t last = d.find_last_not_of('0');
        if (last != std::string::npos && last + 2 < d.size()) d.resize(last + 2);
    }
    t.s += d;
    return true;
}


char* malloced(const std::string& s) {
    char* t = static_cast<char*>(malloc(s.size() + 1));
    if (!t) errormalloc();
    std::memcpy(t, s.c_str(), s.size() + 1);
    return t;
}

}  // namespace

char* MIV_brute_rd_char(const uword* x, signed char dir, char fmt, long ndigits, bool keepZeros) {
    const signed char s = rd_sign(x);
    if (s == 0) return malloced(REALZERO);
    if (s == RD_SIGN_INF) return malloced(REALPINF);
    if (s == RD_SIGN_NINF) return malloced(REALNINF);
    if (s == RD_SIGN_NAN) return malloced(REALNAN);
    const long n = ndigits < 1 ? 1 : ndigits;
    if (double(n) * WORDS_PER_DIGIT + 4 > double(MCA_MAX_WORDS)) too_long();
    Real y = make(rd_len(x) + 1);
    // The library makes reals with exponent fields below the range of the
    // rounded operations, which would take them for zero: those are
    // printed from x * 2^kTinyShift, scaled back after the powers of ten.
    const bool tiny = rd_expfield(x) < RD_EXP_MIN;
    if (tiny) {
        Real raised(x, x + rd_len(x));
        raised[1] = (x[1] & 0xff000000u) | (rd_expfield(x) + uword(kTinyShift));
        rdcopyrr(y.data(), raised.data(), 0);
    } else {
        rdcopyrr(y.data(), x, 0);
    }
    if (s < 0) {
        dir = static_cast<signed char>(-dir);
        rd_set_sign(y.data(), 1);
    }
    const int64_t e = binexp(y.data()) - (tiny ? kTinyShift : 0);
    bool exponent_route = fmt == 'e' || tiny;
    if (fmt == 'g') {
        const double B = double(n) * WORDS_PER_DIGIT * 32;
        if (double(e) < -(B + 1) || double(e) > B + 1) {
            exponent_route = true;
        } else if (double(e) < -B || double(e) > B) {
            Real p = make(y.size());
            rdpowerof10(p.data(), sword(e < 0 ? -n : n), 0);
            const signed char c = comparerr(y.data(), p.data());
            exponent_route = e < 0 ? c < 0 : c > 0;
        }
    }
    digit_text t;
    int64_t E = 0;
    if (!exponent_route && !digits_of(y, n, dir, keepZeros, t)) exponent_route = true;
    if (exponent_route) {
        E = e >= 0 ? int64_t(double(e) * LOG10_2) : int64_t(-1 + double(e) * LOG10_2);
        int64_t W = int64_t(double(n) * WORDS_PER_DIGIT + 4);
        if (W < int64_t(y.size())) W = int64_t(y.size());
        Real m = make(size_t(W));
        rdcopyrr(m.data(), y.data(), dir);
        scale10(m, -E, dir);
        if (tiny && rd_sign(m.data()) > 0)
            m[1] = (m[1] & 0xff000000u) | (rd_expfield(m.data()) - uword(kTinyShift));
        Real ten = make(3);
        copyrs(ten.data(), 10);
        while (rd_sign(m.data()) > 0 && binexp(m.data()) < 0) {
            rdmulrr(m.data(), m.data(), ten.data(), dir);
            --E;
        }
        while (comparerr(m.data(), ten.data()) >= 0) {
            rddivrr(m.data(), m.data(), ten.data(), dir);
            ++E;
        }
        if (!digits_of(m, n, dir, keepZeros, t)) too_long();
    }
    const char r = t.s.back();
    t.s.pop_back();
    if (t.whole) {
        if (t.whole_up) E += MIV_decimal_increment(t.s, t.s.find('.') - 1, exponent_route);
    } else if ((dir == 0 && r >= '5' && !t.exact) || (dir == 1 && (!t.exact || r != '0'))) {
        E += MIV_decimal_increment(t.s, t.s.size() - 1, exponent_route);
    }
    std::string out = s < 0 ? "-" + t.s : t.s;
    if (E != 0) out += "e" + std::to_string(E);
    return malloced(out);
}

char* MIV_hex_char(const uword* x) {
    const signed char s = rd_sign(x);
    if (s == RD_SIGN_INF) return malloced(REALPINF);
    if (s == RD_SIGN_NINF) return malloced(REALNINF);
    if (s == RD_SIGN_NAN) return malloced(REALNAN);
    char buf[16];
    std::string out = s < 0 ? "-0x0." : "0x0.";
    for (size_t i = 2; i < rd_len(x); ++i) {
        std::snprintf(buf, sizeof buf, "%08X", s == 0 ? 0u : x[i]);
        out += buf;
    }
    if (s != 0) {
        const long e = long(rd_expfield(x)) - long(RD_EXP_BIAS) + 1;
        if (e != 0) {
            std::snprintf(buf, sizeof buf, "%06lX", e < 0 ? -e : e);
            out += std::string("*2^(") + (e < 0 ? "-" : "") + "0x" + buf + ")";
        }
    }
    return malloced(out);
}

char* MIV_gen_rd_char(MCAT_gen x, signed char dir, char fmt, long ndigits, bool keepZeros) {
    std::vector<uword> image(MCA_gen_image_words(x));
    MCA_gen_to_image(x, image.data());
    if (fmt == 'h') return MIV_hex_char(image.data());
    return MIV_brute_rd_char(image.data(), dir, fmt, ndigits, keepZeros);
}

namespace {

template <class Make>
MMMTheader* string_cell(MCAT_gen x, signed char dir, char fmt, long ndigits, bool keepZeros,
                        Make make_cell) {
    const std::unique_ptr<char, decltype(&free)> text(
        MIV_gen_rd_char(x, dir, fmt, ndigits, keepZeros), &free);
    return make_cell(text.get());
}

}  // namespace

MMMTheader* MIV_brute_rd(MCAT_gen x, signed char dir, char fmt, long ndigits, bool keepZeros) {
    return string_cell(x, dir, fmt, ndigits, keepZeros,
                       [](const char* t) { return MTR_new_cat_string(t); });
}

MMMTheader* MIV_brute_rd_tmp(MCAT_gen x, signed char dir, char fmt, long ndigits, bool keepZeros) {
    return string_cell(x, dir, fmt, ndigits, keepZeros,
                       [](const char* t) { return MTR_new_mmm_string(t); });
}

int MIV_decimal_increment(std::string& s, size_t pos, bool exponent_route) {
    size_t i = pos;
    for (;;) {
        if (s[i] == '.') {
            --i;
        } else if (s[i] == '9' && i > 0) {
            s[i] = '0';
            --i;
        } else {
            break;
        }
    }
    if (s[i] == '9') {  // every digit was a nine
        s[0] = '1';
        if (exponent_route) return 1;
        s = s.substr(0, s.find('.')) + "0.0";
        return 0;
    }
    if (s[i] == '0' && s.find_first_not_of("0.") > i) {
        // A new leading digit of a number below one: keep the digit count,
        // but never drop the last fraction digit (0.9 becomes 1.0, not 1.).
        if (i + 1 < s.size() && s[s.size() - 2] != '.') s.pop_back();
        s[i] = '1';
        return 0;
    }
    ++s[i];
    return 0;
}
