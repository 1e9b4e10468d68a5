// The exact value of a sum of monomials at a rational point.
#include "arith/mca_polyval.h"

#include <algorithm>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_pari.h"
#include "arith/mca_seam_internal.h"

// The library's header comes last (see mca_pari_lib.h).
#include "arith/mca_pari_lib.h"

namespace {

// What the library computes with: plain pointers only (the library leaves
// its frames by a long jump).
struct exact_sum {
    const MCAT_monomials* m;
    const GEN* coef;   // coefficient of each term
    const GEN* num;     // numerator and denominator of each value
    const GEN* den;
    const uint32_t* high;  // highest exponent of each variable
    const size_t* first;   // start of each variable's powers in table
    GEN* table;            // num^e * den^(high - e), filled on demand
    GEN* acc;
    GEN scale;  // lcm of the coefficients' denominators

    GEN term(size_t t) const {
        const GEN c = coef[t];
        if (typ(c) == t_INT) return scale == gen_1 ? c : mulii(c, scale);
        return mulii(gel(c, 1), diviiexact(scale, gel(c, 2)));
    }
    void start(size_t t) { acc[0] = term(t); }
    void add(size_t t) { acc[0] = addii(acc[0], term(t)); }
    void fold(size_t u, uint32_t e) {
        GEN& x = table[first[u] + e];
        if (!x) x = mulii(powiu(num[u], e), powiu(den[u], high[u] - e));
        const GEN p = mulii(acc[u], x);
        acc[u + 1] = acc[u + 1] ? addii(acc[u + 1], p) : p;
        acc[u] = nullptr;
    }
    GEN run() {
        scale = gen_1;
        for (size_t t = 0; t < m->terms; ++t)
            if (typ(coef[t]) == t_FRAC) scale = lcmii(scale, gel(coef[t], 2));
        GEN d = scale;
        for (size_t u = 0; u < m->vars; ++u) d = mulii(d, powiu(den[u], high[u]));
        MCA_nested_sum(*this, *m);
        const GEN s = acc[m->vars];
        return s ? gdiv(s, d) : gen_0;
    }
};

}  // namespace

MMMTheader* MCA_exact_monomial_sum(const MCAT_monomials& m, MMMTheader* const* values) {
    const size_t n = m.vars;
    std::vector<GEN> coef(m.terms), num(n), den(n), acc(n + 1, nullptr);
    std::vector<uint32_t> high(n, 0);
    std::vector<size_t> first(n + 1, 0);
    for (size_t t = 0; t < m.terms; ++t)
        for (size_t u = 0; u < n; ++u) high[u] = std::max(high[u], m.exps[t * n + u]);
    for (size_t u = 0; u < n; ++u) first[u + 1] = first[u] + high[u] + 1;
    std::vector<GEN> table(first[n], nullptr);
    for (size_t u = 0; u < n; ++u) {
        const GEN v = MCA_cat_to_pari(values[u]);
        num[u] = typ(v) == t_FRAC ? gel(v, 1) : v;
        den[u] = typ(v) == t_FRAC ? gel(v, 2) : gen_1;
    }
    // Integers of a word are made on the library stack below; the others
    // are read from their images here.
    std::vector<int64_t> small(m.terms, 0);
    std::vector<char> isSmall(m.terms, 0);
    for (size_t t = 0; t < m.terms; ++t) {
        isSmall[t] = MCA_int64_of(m.coeffs[t], &small[t]);
        if (!isSmall[t]) coef[t] = MCA_cat_to_pari(m.coeffs[t]);
    }
    exact_sum s{&m, coef.data(), num.data(), den.data(), high.data(), first.data(),
                table.data(), acc.data(), nullptr};
    GEN* c = coef.data();
    const int64_t* k = small.data();
    const char* isK = isSmall.data();
    const size_t terms = m.terms;
    const GEN r = MCA_guard([&s, c, k, isK, terms]() -> GEN {
        for (size_t t = 0; t < terms; ++t)
            if (isK[t]) c[t] = stoi(long(k[t]));
        return s.run();
    });
    return MCA_init_cat_pari(r, 1);
}
