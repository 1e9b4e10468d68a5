// Schoolbook and Karatsuba products of word arrays.
#include "arith/mka_karatsuba.h"

#include <algorithm>
#include <cstdint>

#include "arith/mca_pari.h"
#include "base/mev_error.h"

namespace {

// Computes products, sums, differences, comparisons and quotients of magnitudes stored most
// significant word first, and builds signed integer images from the products. mulii settles sign
// and length, then picks the schoolbook or the Karatsuba routine; mult_karatsuba splits its
// operands and passes the parts to product, which picks again by length, so recursion stops once a
// factor is shorter than MKA_KARATSUBA_MIN. Products are written while the operands are still
// being read, so z must not overlap them. Carries travel in the upper half of a 64-bit value.
typedef uint64_t dword;

// p * q into z (lp + lq words), either operand possibly empty.
void product(size_t lp, const uword* p, size_t lq, const uword* q, uword* z) {
    if (lp == 0 || lq == 0) {
        std::fill(z, z + lp + lq, 0u);
        return;
    }
    if (lp >= MKA_KARATSUBA_MIN && lq >= MKA_KARATSUBA_MIN) mult_karatsuba(lp, p, lq, q, z);
    else mult_schoolbook(lp, p, lq, q, z);
}

// Drops leading zero words of an array.
void trim(size_t& l, const uword*& a) {
    while (l > 0 && *a == 0) {
        ++a;
        --l;
    }
}

// d (ll words) = |lo - hi| for the low part lo (ll words) and the high
// part hi (lh <= ll words) of a split; c compares lo with hi.
void abs_diff(size_t ll, const uword* lo, size_t lh, const uword* hi, int c, uword* d) {
    if (c > 0) {
        std::copy(lo, lo + ll, d);
        mult_karatsuba_subfrom(ll, d, lh, hi);
    } else {
        // d must arrive zeroed: a shorter hi fills only the lowest lh words, and the subtraction
        // reads the rest as leading zeros.
        std::copy(hi, hi + lh, d + (ll - lh));
        mult_karatsuba_subfrom(ll, d, ll, lo);
    }
}

}  // namespace

// The shorter operand drives the outer loop. The first row stores instead of adding, so z needs no
// clearing beforehand; every later row adds into words already written and sets one new word,
// z[i].
void mult_schoolbook(size_t lx, const uword* x, size_t ly, const uword* y, uword* z) {
    const uword* s = x;
    const uword* l = y;
    size_t ls = lx, ll = ly;
    if (ls > ll) {
        std::swap(s, l);
        std::swap(ls, ll);
    }
    if (ls == 0) {
        std::fill(z, z + ll, 0u);
        return;
    }
    // First row: the last word of s times l.
    dword carry = 0;
    const dword w = s[ls - 1];
    for (size_t j = ll; j-- > 0;) {
        const dword t = w * l[j] + carry;
        z[ls + j] = uword(t);
        carry = t >> 32;
    }
    z[ls - 1] = uword(carry);
    for (size_t i = ls - 1; i-- > 0;) {
        const dword v = s[i];
        carry = 0;
        for (size_t j = ll; j-- > 0;) {
            // Cannot overflow: (2^32 - 1)^2 + 2 (2^32 - 1) = 2^64 - 1.
            const dword t = v * l[j] + z[i + 1 + j] + carry;
            z[i + 1 + j] = uword(t);
            carry = t >> 32;
        }
        z[i] = uword(carry);
    }
}

void mult_karatsuba_add(size_t la, const uword* a, size_t lb, const uword* b, uword* z) {
    const size_t lz = std::max(la, lb) + 1;
    dword carry = 0;
    for (size_t k = 0; k + 1 < lz; ++k) {
        dword t = carry;
        if (k < la) t += a[la - 1 - k];
        if (k < lb) t += b[lb - 1 - k];
        z[lz - 1 - k] = uword(t);
        carry = t >> 32;
    }
    z[0] = uword(carry);
}

void mult_karatsuba_addto(size_t la, uword* a, size_t lb, const uword* b) {
    dword carry = 0;
    size_t k = 0;
    for (; k < lb && k < la; ++k) {
        const dword t = dword(a[la - 1 - k]) + b[lb - 1 - k] + carry;
        a[la - 1 - k] = uword(t);
        carry = t >> 32;
    }
    for (; carry && k < la; ++k) {
        const dword t = dword(a[la - 1 - k]) + carry;
        a[la - 1 - k] = uword(t);
        carry = t >> 32;
    }
}

void mult_karatsuba_subfrom(size_t la, uword* a, size_t lb, const uword* b) {
    uword borrow = 0;
    size_t k = 0;
    for (; k < lb && k < la; ++k) {
        const dword t = dword(a[la - 1 - k]) - b[lb - 1 - k] - borrow;
        a[la - 1 - k] = uword(t);
        // A negative difference wraps around 2^64 and sets bit 63; one that is not negative stays
        // below 2^32.
        borrow = (t >> 63) ? 1u : 0u;
    }
    for (; borrow && k < la; ++k) {
        const dword t = dword(a[la - 1 - k]) - borrow;
        a[la - 1 - k] = uword(t);
        borrow = (t >> 63) ? 1u : 0u;
    }
}

void mult_long_divide(uword* u, size_t un, const uword* v, size_t n, uword* q) {
    const size_t m = un - n;
    const dword v1 = v[0], v2 = v[1];
    for (size_t j = 0; j < m; ++j) {
        const dword top = (dword(u[j]) << 32) | u[j + 1];
        // From the second digit on, the remainder's first word can equal v[0]; the plain quotient
        // could then need 33 bits, so the estimate is capped at 2^32 - 1.
        dword qh = u[j] == v[0] ? 0xffffffffu : top / v1;
        dword rh = top - qh * v1;
        // The second word of v corrects the estimate. Once rh exceeds 32 bits the test can no
        // longer succeed, and rh << 32 would lose bits.
        while (rh <= 0xffffffffu && qh * v2 > ((rh << 32) | u[j + 2])) {
            --qh;
            rh += v1;
        }
        // u[j .. j+n] -= qh * v
        dword carry = 0;
        int64_t borrow = 0;
        for (size_t i = n; i-- > 0;) {
            const dword p = qh * v[i] + carry;
            carry = p >> 32;
            const int64_t t = int64_t(u[j + 1 + i]) - int64_t(uword(p)) + borrow;
            u[j + 1 + i] = uword(t);
            borrow = t >> 32;
        }
        const int64_t t = int64_t(u[j]) - int64_t(carry) + borrow;
        u[j] = uword(t);
        if (t < 0) {
            // The estimate was one too large: add v back.
            --qh;
            dword c = 0;
            for (size_t i = n; i-- > 0;) {
                const dword s = dword(u[j + 1 + i]) + v[i] + c;
                u[j + 1 + i] = uword(s);
                c = s >> 32;
            }
            // The carry out of this word is dropped on purpose: it cancels the borrow that made t
            // negative.
            u[j] = uword(u[j] + c);
        }
        q[j] = uword(qh);
    }
}

// Length alone decides nothing, since operands may have leading zero words: the surplus words of
// the longer one are checked first, then equal lengths are compared from the top.
int mult_karatsuba_cmp(size_t la, const uword* a, size_t lb, const uword* b) {
    if (la == 0 && lb == 0) return 0;
    if (la > lb) {
        for (size_t i = 0; i < la - lb; ++i)
            if (a[i]) return 1;
        a += la - lb;
        la = lb;
    } else if (lb > la) {
        for (size_t i = 0; i < lb - la; ++i)
            if (b[i]) return -1;
        b += lb - la;
        lb = la;
    }
    for (size_t i = 0; i < la; ++i)
        if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
    return 0;
}

void mult_karatsuba(size_t lx, const uword* x, size_t ly, const uword* y, uword* z) {
    // Both operands are split at the same weight, m words from the bottom, so the partial products
    // line up. Lengths 70 and 60 give m = 35, low parts of 35 words and high parts e = 35 and f =
    // 25.
    const size_t m = std::max((lx + 1) / 2, (ly + 1) / 2);
    size_t n = m, e = 0, c = m, f = 0;
    if (lx < m) n = lx;
    else e = lx - m;
    if (ly < m) c = ly;
    else f = ly - m;
    const size_t h = e + f, g = n + c;
    const uword* x1 = x;
    const uword* x0 = x + e;
    const uword* y1 = y;
    const uword* y0 = y + f;
    if (e > 0 && f > 0) {
        product(e, x1, f, y1, z);
        product(n, x0, c, y0, z + h);
        std::vector<uword> t(g + 1, 0u);
        mult_karatsuba_add(g, z + h, h, z, t.data());
        const int cx = mult_karatsuba_cmp(n, x0, e, x1);
        const int cy = mult_karatsuba_cmp(c, y0, f, y1);
        // If either difference is zero, t already holds the middle term. In decimal digits, 13 *
        // 24 has z2 = 2, z0 = 12 and (1 - 3)(4 - 2) = -4, so the middle term is 14 - 4 = 10.
        if (cx != 0 && cy != 0) {
            // d1 = |x0 - x1|, d2 = |y0 - y1|; the middle term is
            // x1*y0 + x0*y1 = z0 + z2 + (x1 - x0)(y0 - y1).
            std::vector<uword> d1(n, 0u), d2(c, 0u);
            abs_diff(n, x0, e, x1, cx, d1.data());
            abs_diff(c, y0, f, y1, cy, d2.data());
            const int s1 = cx > 0 ? -1 : 1;
            const int s2 = cy > 0 ? 1 : -1;
            size_t l1 = n, l2 = c;
            const uword* p1 = d1.data();
            const uword* p2 = d2.data();
            trim(l1, p1);
            trim(l2, p2);
            std::vector<uword> p(l1 + l2, 0u);
            product(l1, p1, l2, p2, p.data());
            if (s1 * s2 > 0) mult_karatsuba_addto(g + 1, t.data(), l1 + l2, p.data());
            else mult_karatsuba_subfrom(g + 1, t.data(), l1 + l2, p.data());
        }
        // Leaving out the lowest m words of z shifts t by m words. t can be longer than this
        // target: lengths 99 and 51 give 101 words against 100. The surplus word is zero, because
        // the full product fits in z.
        mult_karatsuba_addto(h + c, z, g + 1, t.data());
    } else if (e > 0) {
        // y is no longer than m here, so it stays whole and only x is split; the last branch
        // mirrors this for y.
        std::vector<uword> t(e + c, 0u);
        product(e, x1, ly, y, t.data());
        product(n, x0, ly, y, z + h);
        std::fill(z, z + h, 0u);
        mult_karatsuba_addto(h + c, z, e + c, t.data());
    } else {
        std::vector<uword> t(n + f, 0u);
        product(n, x0, f, y1, t.data());
        product(n, x0, c, y0, z + h);
        std::fill(z, z + h, 0u);
        mult_karatsuba_addto(e + n + f, z, n + f, t.data());
    }
}

void mulii(std::vector<uword>& z, const uword* x, const uword* y) {
    const signed char sx = rd_sign(x), sy = rd_sign(y);
    if (sx == 0 || sy == 0) {
        z.assign({0x01010002u, 2u});
        return;
    }
    const size_t ex = x[1] & 0xffffu, ey = y[1] & 0xffffu;
    size_t lz = ex + ey - 2;
    if (lz > size_t(MCA_MAX_WORDS)) MEV_set_error(MCA_ERR_OVERFLOW, "");
    // This clears z before the operands are read, so x and y must not point into it.
    z.assign(lz, 0u);
    if (ex - 2 >= MKA_KARATSUBA_MIN && ey - 2 >= MKA_KARATSUBA_MIN)
        mult_karatsuba(ex - 2, x + 2, ey - 2, y + 2, z.data() + 2);
    else mult_schoolbook(ex - 2, x + 2, ey - 2, y + 2, z.data() + 2);
    // Factors with nonzero leading words give a product at most one word short of the summed
    // lengths, so a single check normalizes the image.
    if (z[2] == 0) {
        z.erase(z.begin() + 2);
        --lz;
    }
    const uword s = (sx == sy) ? 1u : 0xffu;
    z[0] = 0x01010000u | uword(lz);
    z[1] = (s << 24) | uword(lz);
}
