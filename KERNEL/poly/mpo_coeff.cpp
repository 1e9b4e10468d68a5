// Taking distributed polynomials apart: degrees, leading and trailing
// parts, terms by position, the list and monomial views, and coefficients
// by exponents.
#include "poly/mpo_coeff.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_ops.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_header.h"
#include "poly/mpo_poly.h"
#include "poly/mpo_rpoly.h"
#include "store/mcm_compare.h"
#include "store/mns_ref.h"
#include "store/mse_set.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mns_vec.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

namespace {

using frame = MPOT_call_frame;
constexpr int32_t kColPoly = 64;
constexpr int32_t kColFail = 67;
// Marks an indeterminate without a requested exponent. read_expo refuses negative numbers, so -1
// cannot collide with a request.
constexpr int64_t kUnset = -1;
constexpr int64_t kHuge = INT64_MAX;  // an exponent no term can have

// Raises the error under the name of the running function and does not return, so callers go on
// without a check.
[[noreturn]] void fail(int32_t code) { MEV_set_error(code, MPOV_fname); }

// An integer >= 0 into *e (kHuge beyond the machine range); false otherwise.
bool read_expo(MMMTheader* x, int64_t* e) {
    if (MTR_category(x) == DOM_INT) {
        const int32_t v = MCA_int_value(x);
        if (v < 0) return false;
        *e = v;
        return true;
    }
    // A huge positive integer is a legal request that no term can match, so asking for the
    // exponent 10^20 leads to a zero coefficient and not to an error.
    if (MTR_category(x) == CAT_BIG_INT) {
        if (MCA_is_neg(x)) return false;
        *e = kHuge;
        return true;
    }
    return false;
}

// Beyond 32 bits the value is rebuilt as hi * 2^30 + lo: 5000000000 gives hi = 4 and lo =
// 705032704. The cast of hi holds for magnitudes below 2^61.
MMMTheader* new_int64(int64_t v) {
    if (v >= INT32_MIN && v <= INT32_MAX) return MCA_new_int(static_cast<int32_t>(v));
    MNST_ref hi(MCA_new_int(static_cast<int32_t>(v >> 30)));
    MNST_ref scale(MCA_new_int(1 << 30));
    MNST_ref lo(MCA_new_int(static_cast<int32_t>(v & ((1 << 30) - 1))));
    MNST_ref m(MCA_calc_gen(hi.get(), scale.get(), nullptr, MCA_OP_MUL));
    return MCA_calc_gen(m.get(), lo.get(), nullptr, MCA_OP_ADD);
}

// The list takes over the references in owned; the caller must not free them afterwards.
MMMTheader* new_list(const std::vector<MMMTheader*>& owned) {
    MMMTheader* l = MTR_new_cat_stat_list(owned.size());
    for (size_t i = 0; i < owned.size(); ++i) *MMMgetPtrAdr(l, i) = owned[i];
    MSG_sig(l);
    return l;
}

// A body in the form of the input, over the given indeterminates and type.
MMMTheader* as_input(const frame& f, MMMTheader* b, MMMTheader* list, MPOT_poly_type* type) {
    // A recursive body is collapsed first and carries no list of indeterminates. A DOM_POLY
    // argument gives a polynomial back, and an expression argument gives an expression.
    if (f.rec()) {
        MNST_ref c(MPO_rpoly_collapse(b));
        return MPO_new_poly_from_data(c.get(), nullptr, type);
    }
    if (f.kind == MPO_ARG_POLY) return MPO_new_poly_from_data(b, list, type);
    return MPO_data_to_expr(b, list, type, true, true);
}
MMMTheader* as_input(frame& f, MMMTheader* b) { return as_input(f, b, f.list.get(), &f.type); }

// A one-term cell with the exponents of term i and coefficient c.
MMMTheader* one_term(frame& f, size_t i, MMMTheader* c) {
    // Needs a body with terms: the exponents of term i and the trailing slot after the k terms are
    // both read from it. c stays with the caller.
    const int32_t n = f.n();
    MMMTheader* t = MPO_new_term_cell(1, n);
    std::memcpy(MPO_expos(t, 0, n), MPO_expos(f.b(), i, n), 4 * static_cast<size_t>(n));
    MPO_coeff(t, 0) = MMMcopy(c);
    *MMMgetPtrAdr(t, 1) = MMMcopy(MTR_son(f.b(), f.k()));
    MSG_sig(t);
    return t;
}

// The legal-operand test of a polynomial or FAIL result.
MMMTheader* tested(frame& f, MMMTheader* r) {
    // The reference holds r while the check runs and hands the same r back. Results of other
    // domains, such as plain expressions, pass without a check.
    MNST_ref h(r);
    if (MTR_category(r) == DOM_POLY || MTR_category(r) == DOM_RPOLY)
        MEV_legal_check(f.context, kColPoly);
    else if (MTR_category(r) == DOM_FAIL) MEV_legal_check(f.context, kColFail);
    return h.release();
}

// An optional order argument (the last one), 1 when absent.
int32_t read_order(frame& f, MNST_ref& fn) {
    if (!f.more()) return 1;
    MMMTheader* o = nullptr;
    const int32_t order = MPO_parse_order(f.next(), &o);
    // fn takes over the order object before the failure test, so the object already has an owner
    // when the error is raised.
    fn.reset(o);
    if (order == 0) fail(kErrIllegalArg);
    f.no_more();
    return order;
}

// A position n >= 1 (the last argument).
size_t read_position(frame& f) {
    // Positions count from 1. A big integer is refused as well, because its category is not
    // DOM_INT.
    MMMTheader* x = f.next();
    if (MTR_category(x) != DOM_INT || MCA_int_value(x) < 1) fail(kErrIllegalArg);
    f.no_more();
    return static_cast<size_t>(MCA_int_value(x));
}

// Order 1 is the order in which terms are stored, so the leading term is term 0 and the trailing
// one term k - 1. With one indeterminate the other orders take this way too, without calling a
// user function. Needs at least one term.
size_t pick_term(frame& f, int32_t order, MMMTheader* fn, bool leading) {
    if (order == 1 || f.n() == 1) return leading ? 0 : f.k() - 1;
    return MPO_find_lterm(f.b(), &f.type, order, fn, leading);
}

// Positive when term a is the greater under the order.
int compare_terms(frame& f, size_t a, size_t b, int32_t order, MMMTheader* fn) {
    const int32_t n = f.n();
    const int32_t* ea = MPO_expos(f.b(), a, n);
    const int32_t* eb = MPO_expos(f.b(), b, n);
    // Order 4 is a user function: it gets the two exponent lists and must return a machine
    // integer, of which just the sign counts.
    if (order == 4) {
        MNST_ref call(
            MTR_build_cat_expr(fn, 2, MPO_expo_list(f.b(), a, n), MPO_expo_list(f.b(), b, n)));
        // Evaluating the user function can run other library functions that set MPOV_fname, so the
        // name is put back before an error is raised under it.
        const char* name = MPOV_fname;
        MNST_ref r(MEV_eval(call.get(), MEV_CTX_ARG, MEV_FLAG_AS_IS));
        MPOV_fname = name;
        if (MTR_category(r.get()) != DOM_INT) fail(kErrIllegalArg);
        const int32_t v = MCA_int_value(r.get());
        return v > 0 ? 1 : v < 0 ? -1 : 0;
    }
    // Orders 2 and 3 compare the total degree first and look at single exponents when the degrees
    // agree.
    if (order != 1) {
        const int64_t da = MPO_total_degree(f.b(), a, n), db = MPO_total_degree(f.b(), b, n);
        if (da != db) return da > db ? 1 : -1;
    }
    // Ties in order 3 are read from the last indeterminate, where the smaller exponent wins: of
    // (2,0,1) and (1,2,0), both of degree 3, the second is greater here, while order 2 picks the
    // first.
    if (order == 3) {
        for (int32_t j = n - 1; j >= 0; --j)
            if (ea[j] != eb[j]) return eb[j] > ea[j] ? 1 : -1;
        return 0;
    }
    for (int32_t j = 0; j < n; ++j)
        if (ea[j] != eb[j]) return ea[j] > eb[j] ? 1 : -1;
    return 0;
}

// Sorts term positions greatest first. Every index stays inside the range
// whatever a user order answers.
void sort_positions(frame& f, std::vector<size_t>& p, long lo, long hi, int32_t order,
                    MMMTheader* fn) {
    // Compares the terms at two places of p, not two term numbers, so its answer changes with the
    // swaps below.
    auto greater = [&](long i, long j) { return compare_terms(f, p[i], p[j], order, fn) > 0; };
    // Quicksort on ranges of more than five positions; what is left goes to the selection sort at
    // the end.
    while (hi - lo + 1 > 5) {
        const long mid = lo + (hi - lo) / 2;
        // The middle element moves next to lo, and three comparisons then arrange lo, lo + 1 and
        // hi in descending order. The median of the three ends at lo + 1 and serves as the pivot.
        std::swap(p[static_cast<size_t>(mid)], p[static_cast<size_t>(lo + 1)]);
        if (greater(lo + 1, lo))
            std::swap(p[static_cast<size_t>(lo)], p[static_cast<size_t>(lo + 1)]);
        if (greater(hi, lo)) std::swap(p[static_cast<size_t>(lo)], p[static_cast<size_t>(hi)]);
        if (greater(hi, lo + 1))
            std::swap(p[static_cast<size_t>(lo + 1)], p[static_cast<size_t>(hi)]);
        long i = lo + 1, j = hi;
        for (;;) {
            // The tests i < hi and j > lo + 1 stop the scans even when a user order contradicts
            // itself; the ends of the range alone would not be a reliable stop then.
            do ++i;
            while (i < hi && greater(i, lo + 1));
            do --j;
            while (j > lo + 1 && greater(lo + 1, j));
            if (i >= j) break;
            std::swap(p[static_cast<size_t>(i)], p[static_cast<size_t>(j)]);
        }
        // The pivot goes to its final place j: greater terms are before it and smaller ones after
        // it, so neither remaining part includes j.
        std::swap(p[static_cast<size_t>(lo + 1)], p[static_cast<size_t>(j)]);
        // The smaller part recursively, the larger one in the loop: the
        // depth stays logarithmic whatever the order answers.
        if (j - lo < hi - j) {
            sort_positions(f, p, lo, j - 1, order, fn);
            lo = j + 1;
        } else {
            sort_positions(f, p, j + 1, hi, order, fn);
            hi = j - 1;
        }
    }
    // Selection sort for at most five positions: the greatest of the rest is swapped to the front
    // in each round.
    for (long a = lo; a < hi; ++a) {
        long best = a;
        for (long c = a + 1; c <= hi; ++c)
            if (greater(c, best)) best = c;
        std::swap(p[static_cast<size_t>(a)], p[static_cast<size_t>(best)]);
    }
}

// The least exponent of x in a recursive body. A coefficient without x
// holds terms of degree 0 in x, so it counts 0.
int32_t rpoly_ldegree(MMMTheader* b, MMMTheader* x) {
    // A leaf has no x in it and counts 0.
    if (!MPO_is_term_cell(b)) return 0;
    const size_t k = MPO_nterms(b);
    // When x is the main variable, the last term has the least exponent because terms are stored
    // in descending order.
    if (MCM_equal_intern(MPO_rpoly_var(b), x)) return MPO_expos(b, k - 1, 1)[0];
    int32_t d = INT32_MAX;
    // Otherwise the minimum over the coefficients counts: y^2*(x^3 + x) + y*x^2 gives min(1, 2) =
    // 1. The loop ends early at 0, below which no exponent can go.
    for (size_t i = 0; i < k && d > 0; ++i) d = std::min(d, rpoly_ldegree(MPO_coeff(b, i), x));
    return d;
}

// The coefficient of v^e in a recursive body (v null: the main variable);
// null when there is none.
MMMTheader* rpoly_take(MMMTheader* b, MMMTheader* v, int64_t e, MPOT_poly_type* type) {
    // A leaf is a constant in the variable, so it is its own coefficient of v^0 and has none for a
    // higher exponent.
    if (!MPO_is_term_cell(b)) return e == 0 ? MMMcopy(b) : nullptr;
    const size_t k = MPO_nterms(b);
    MMMTheader* var = MPO_rpoly_var(b);
    if (!v || MCM_equal_intern(var, v)) {
        for (size_t i = 0; i < k; ++i)
            if (MPO_expos(b, i, 1)[0] == e) return MMMcopy(MPO_coeff(b, i));
        return nullptr;
    }
    // v ranks above the main variable, so it cannot occur deeper in the body. The body is then
    // constant in v and treated like a leaf.
    if (type->cmp_vars(v, var) > 0) return e == 0 ? MMMcopy(b) : nullptr;
    // v can still occur inside the coefficients, so the body is rebuilt from what they yield. For
    // y^2*(x + 3) + y*x and x^1 this gives y^2 + y, and for x^0 it gives 3*y^2.
    MNST_ref r(MPO_new_term_cell(k, 1));
    *MMMgetPtrAdr(r.get(), k) = MMMcopy(var);
    size_t count = 0;
    for (size_t i = 0; i < k; ++i) {
        MMMTheader* c = rpoly_take(MPO_coeff(b, i), v, e, type);
        if (!c) continue;
        // A zero coefficient must not become a term, so it is freed and the slot at count is used
        // by the next one.
        if (MPO_rpoly_iszero(c, type) != MPO_NOT_ZERO) {
            MMMfree(c);
            continue;
        }
        MPO_expos(r.get(), count, 1)[0] = MPO_expos(b, i, 1)[0];
        MPO_coeff(r.get(), count++) = c;
    }
    // No coefficient contained v^e. The caller sees null and presents zero.
    if (count == 0) return nullptr;
    MMMTheader* out = r.release();
    MPO_shorten_data(&out, type, count, 0);
    // Collapsing returns a separate result, so the shortened cell is held here to be released
    // afterwards.
    MNST_ref hold(out);
    return MPO_rpoly_collapse(out);
}

template <bool greatest>
MMMTheader* degree_of(frame& f) {
    // Serves both the greatest and the least degree: with a variable as second argument the degree
    // in it, without one the total degree. A body without terms gives 0.
    const int32_t n = f.n();
    const size_t k = f.k();
    if (f.more() && f.rec()) {
        MMMTheader* x = f.next();
        f.no_more();
        if (greatest) return MCA_new_int(mpo_rpoly_degree(f.b(), x));
        return MCA_new_int(rpoly_ldegree(f.b(), x));
    }
    if (f.more()) {
        MMMTheader* x = f.next();
        f.no_more();
        int32_t at = -1;
        for (int32_t j = 0; j < n && at < 0; ++j)
            if (MCM_equal_intern(MTR_son(f.list.get(), static_cast<size_t>(j)), x)) at = j;
        // A variable that does not occur among the indeterminates has degree 0 and is not an
        // error.
        if (at < 0 || k == 0) return MCA_new_int(0);
        // The stored order sorts by the first indeterminate first, so its extreme exponents stand
        // in the first and last terms; the others need a scan of the terms.
        if (at == 0) return MCA_new_int(MPO_expos(f.b(), greatest ? 0 : k - 1, n)[0]);
        int32_t d = MPO_expos(f.b(), 0, n)[at];
        for (size_t i = 1; i < k; ++i) {
            const int32_t e = MPO_expos(f.b(), i, n)[at];
            if (greatest ? e > d : e < d) d = e;
        }
        return MCA_new_int(d);
    }
    if (k == 0) return MCA_new_int(0);
    if (n == 1) return MCA_new_int(MPO_expos(f.b(), greatest ? 0 : k - 1, n)[0]);
    // A sum of several 32-bit exponents can pass the 32-bit range, so it is kept in 64 bits and
    // turned into a big integer by new_int64 if needed.
    int64_t d = MPO_total_degree(f.b(), 0, n);
    for (size_t i = 1; i < k; ++i) {
        const int64_t e = MPO_total_degree(f.b(), i, n);
        if (greatest ? e > d : e < d) d = e;
    }
    return new_int64(d);
}

enum class lead_kind { term, coeff, tcoeff };

template <lead_kind what>
MMMTheader* lead_of(frame& f) {
    // One routine for lterm, lcoeff and tcoeff. For 3*x^2 + 5*x in the stored order they give x^2,
    // 3 and 5.
    MNST_ref fn;
    const int32_t order = read_order(f, fn);
    if (!f.terms()) {
        if (what == lead_kind::term) return tested(f, as_input(f, f.b()));
        // A constant is presented as every other coefficient is.
        return MPO_present(f, f.b());
    }
    const size_t i = pick_term(f, order, fn.get(), what != lead_kind::tcoeff);
    if (what != lead_kind::term) return MPO_present(f, MPO_coeff(f.b(), i));
    // The leading term is the power product alone, so the coefficient is replaced by the one of
    // the type.
    MNST_ref t(one_term(f, i, f.type.one));
    return tested(f, as_input(f, t.get()));
}

enum class nth_kind { term, monomial, coeff };

template <nth_kind what>
MMMTheader* nth_of(frame& f) {
    // Positions follow the stored order, whatever the size of the coefficients: for 3*x^2 + 5*x
    // position 2 gives the term x, the monomial 5*x or the coefficient 5.
    const size_t pos = read_position(f);
    // A nonzero recursive constant has no term cell but counts as one term, in line with
    // nterms_of, so position 1 is valid for it.
    if (f.rec() && !f.terms() && pos == 1 && f.type.ops->iszero(f.b(), &f.type) == MPO_NOT_ZERO) {
        if (what == nth_kind::coeff) return MPO_present(f, f.b());
        return tested(f, as_input(f, what == nth_kind::term ? f.type.one : f.b()));
    }
    // A position past the last term gives FAIL instead of an error.
    if (pos > f.k()) {
        if (what == nth_kind::coeff) return MMMcopy(ZELV_CAT_FAILED);
        return tested(f, MMMcopy(ZELV_CAT_FAILED));
    }
    MMMTheader* c = MPO_coeff(f.b(), pos - 1);
    if (what == nth_kind::coeff) return MPO_present(f, c);
    MNST_ref t(one_term(f, pos - 1, what == nth_kind::term ? f.type.one : c));
    return tested(f, as_input(f, t.get()));
}

// The coefficient of the complete exponent vector e, or null.
MMMTheader* find_coeff(frame& f, const std::vector<int64_t>& e) {
    // Binary search, valid because terms are in descending lexicographic order. The vector must
    // have no kUnset entry. The pointer returned still belongs to the body.
    const int32_t n = f.n();
    long lo = 0, hi = static_cast<long>(f.k()) - 1;
    while (lo <= hi) {
        const long mid = lo + (hi - lo) / 2;
        const int32_t* t = MPO_expos(f.b(), static_cast<size_t>(mid), n);
        int c = 0;
        for (int32_t j = 0; j < n && c == 0; ++j)
            if (t[j] != e[static_cast<size_t>(j)]) c = t[j] > e[static_cast<size_t>(j)] ? 1 : -1;
        if (c == 0) return MPO_coeff(f.b(), static_cast<size_t>(mid));
        // The term at mid is greater than the one wanted, which therefore stands later.
        if (c > 0) lo = mid + 1;
        else hi = mid - 1;
    }
    return nullptr;
}

// The coefficients in stored order as an expression sequence: no terms give the null object, and a
// single coefficient is returned bare instead of as a sequence of one.
MMMTheader* all_coeffs(frame& f) {
    const size_t k = f.k();
    if (k == 0) return MMMcopy(ZELV_CAT_NULL);
    if (k == 1) return MPO_present(f, MPO_coeff(f.b(), 0));
    MNST_vec cs;
    cs.reserve(k);
    for (size_t i = 0; i < k; ++i) cs.push_back(MPO_present(f, MPO_coeff(f.b(), i)));
    // The vector returned by release lives until the end of this statement, long enough for the
    // call to read its data.
    return MTR_build_cat_expr_array(ID__exprseq, k, cs.release().data());
}

// The exponents coeff asks for after the polynomial, as (variable,
// exponent) pairs: a bare exponent or a list of exponents, by position
// (variable null); or a variable or a list of them, each with its exponent
// from an optional last argument (1 when it is missing).
std::vector<std::pair<MMMTheader*, int64_t>> read_coeff_request(frame& f) {
    // The forms read are 2, [2, 1], x, x with 2, and [x, y] with [2, 1]. The variables in the
    // pairs are borrowed from the arguments, so the frame must outlive them.
    std::vector<std::pair<MMMTheader*, int64_t>> pairs;
    MMMTheader* a = f.next();
    int64_t x = 0;
    if (MTR_category(a) == DOM_INT || MTR_category(a) == CAT_BIG_INT) {
        if (!read_expo(a, &x)) fail(kErrIllegalArg);
        pairs.emplace_back(nullptr, x);
    } else if (MTR_category(a) == DOM_LIST) {
        const size_t k = MMMcounter(a);
        if (k == 0) fail(kErrIllegalArg);
        // The first entry decides how the whole list is read: after an exponent, a variable
        // further on fails in read_expo.
        const int16_t c0 = MTR_category(MTR_son(a, 0));
        if (c0 == DOM_INT || c0 == CAT_BIG_INT) {
            for (size_t i = 0; i < k; ++i) {
                if (!read_expo(MTR_son(a, i), &x)) fail(kErrIllegalArg);
                pairs.emplace_back(nullptr, x);
            }
        } else {
            std::vector<int64_t> expos(k, 1);
            if (f.more()) {
                MMMTheader* el = f.next();
                // With variables given as a list, the exponents must be a list of the same length;
                // a single number is refused.
                if (MTR_category(el) != DOM_LIST || MMMcounter(el) != k) fail(kErrIllegalArg);
                for (size_t i = 0; i < k; ++i)
                    if (!read_expo(MTR_son(el, i), &expos[i])) fail(kErrIllegalArg);
            }
            for (size_t i = 0; i < k; ++i) pairs.emplace_back(MTR_son(a, i), expos[i]);
        }
    } else {
        int64_t expo = 1;
        if (f.more() && !read_expo(f.next(), &expo)) fail(kErrIllegalArg);
        pairs.emplace_back(a, expo);
    }
    f.no_more();
    return pairs;
}

// coeff of a recursive polynomial: without arguments the leaf coefficients,
// else the pairs (variable, exponent) applied one after another.
MMMTheader* rpoly_coeff(frame& f) {
    // Without arguments a zero has no coefficients and gives the null object, while a single leaf
    // is presented bare.
    if (!f.more()) {
        if (!f.terms() && f.type.ops->iszero(f.b(), &f.type) != MPO_NOT_ZERO)
            return MMMcopy(ZELV_CAT_NULL);
        std::vector<MMMTheader*> leaves;
        MPO_rpoly_leaves(f.b(), leaves);
        if (leaves.size() == 1) return MPO_present(f, leaves[0]);
        MNST_vec cs;
        for (MMMTheader* c : leaves) cs.push_back(MPO_present(f, c));
        return MTR_build_cat_expr_array(ID__exprseq, leaves.size(), cs.release().data());
    }
    const auto pairs = read_coeff_request(f);
    MNST_ref body(MMMcopy(f.b()));
    for (const auto& pr : pairs) {
        // Each pair works on what the one before left over, so exponents by position peel off the
        // main variable level by level. The new body is computed before reset drops the old one.
        body.reset(rpoly_take(body.get(), pr.first, pr.second, &f.type));
        if (!body.get()) return MPO_present(f, f.type.zero);
    }
    return MPO_present(f, body.get());
}

// Constrains the first free indeterminate equal to x; false when none is.
bool constrain_var(frame& f, std::vector<int64_t>& e, MMMTheader* x, int64_t expo) {
    for (int32_t j = 0; j < f.n(); ++j) {
        // Skipping fixed entries means a variable named twice finds no second place: [x, x] with
        // [2, 1] fixes x to 2, and the second request returns false.
        if (e[static_cast<size_t>(j)] != kUnset) continue;
        if (MCM_equal_intern(MTR_son(f.list.get(), static_cast<size_t>(j)), x)) {
            e[static_cast<size_t>(j)] = expo;
            return true;
        }
    }
    return false;
}

MMMTheader* degreevec_of(frame& f) {
    MNST_ref fn;
    const int32_t order = read_order(f, fn);
    const int32_t n = f.n();
    // A body without terms gets one zero exponent for each indeterminate, so the list has length n
    // in this case too.
    if (!f.terms()) {
        std::vector<MMMTheader*> zeros;
        for (int32_t j = 0; j < n; ++j) zeros.push_back(MCA_new_int(0));
        return new_list(zeros);
    }
    return MPO_expo_list(f.b(), pick_term(f, order, fn.get(), true), n);
}

MMMTheader* lmonomial_of(frame& f) {
    bool rem = false;
    int32_t order = 1;
    MNST_ref fn;
    // Rem and an order may come in either sequence, and a later order replaces an earlier one.
    while (f.more()) {
        MMMTheader* x = f.next();
        if (MPO_ident_named(x, "Rem")) {
            rem = true;
            continue;
        }
        MMMTheader* o = nullptr;
        const int32_t r = MPO_parse_order(x, &o);
        if (r == 0) {
            // fn does not own o yet, so it is freed here before the error.
            MMMfree(o);
            fail(kErrIllegalArg);
        }
        order = r;
        fn.reset(o);
    }
    MNST_ref mono, rest;
    if (!f.terms()) {
        mono.reset(as_input(f, f.b()));
        if (!rem) return mono.release();
        // A constant is all monomial; a zero keeps its kind as the rest.
        const bool zero = f.type.ops->iszero(f.b(), &f.type) != MPO_NOT_ZERO;
        rest.reset(as_input(f, zero ? f.b() : f.type.zero));
    } else {
        const size_t i = pick_term(f, order, fn.get(), true);
        MNST_ref t(one_term(f, i, MPO_coeff(f.b(), i)));
        mono.reset(as_input(f, t.get()));
        if (!rem) return mono.release();
        // With Rem the body without the chosen term follows: 3*x^2 + 5*x + 1 gives [3*x^2, 5*x +
        // 1] in the stored order.
        MNST_ref r(MPO_remove_coeff(f.b(), i, &f.type));
        rest.reset(as_input(f, r.get()));
    }
    return new_list({mono.release(), rest.release()});
}

MMMTheader* nterms_of(frame& f) {
    f.no_more();
    // A recursive constant has no term cell, so it counts as 1 term, or 0 when it is zero; the
    // comparison supplies that number.
    if (f.rec() && !f.terms())
        return MCA_new_int(f.type.ops->iszero(f.b(), &f.type) == MPO_NOT_ZERO);
    return new_int64(static_cast<int64_t>(f.k()));
}

MMMTheader* poly2list_of(frame& f) {
    f.no_more();
    // Entries are pairs of coefficient and exponent: 3*x^2 + 5 gives [[3, 2], [5, 0]]. With more
    // than one indeterminate the second part is a list of exponents.
    const int32_t n = f.n();
    MNST_vec entries;
    for (size_t i = 0; i < f.k(); ++i) {
        MNST_ref c(MPO_present(f, MPO_coeff(f.b(), i)));
        MNST_ref e(n == 1 ? MCA_new_int(MPO_expos(f.b(), i, n)[0]) : MPO_expo_list(f.b(), i, n));
        entries.push_back(new_list({c.release(), e.release()}));
    }
    return new_list(entries.release());
}

MMMTheader* monomials_of(frame& f) {
    MNST_ref fn;
    const int32_t order = read_order(f, fn);
    // A nonzero recursive constant has no terms to walk over, yet it is its own single monomial.
    if (f.rec() && !f.terms() && f.type.ops->iszero(f.b(), &f.type) == MPO_NOT_ZERO)
        return new_list({as_input(f, f.b())});
    const size_t k = f.k();
    // Positions are sorted and not the terms, so the body keeps its stored order. Order 1 needs no
    // sorting, as the terms already stand that way.
    std::vector<size_t> p(k);
    for (size_t i = 0; i < k; ++i) p[i] = i;
    if (order != 1 && k > 1) sort_positions(f, p, 0, static_cast<long>(k) - 1, order, fn.get());
    MNST_vec monos;
    for (size_t i : p) {
        MNST_ref t(one_term(f, i, MPO_coeff(f.b(), i)));
        monos.push_back(as_input(f, t.get()));
    }
    return new_list(monos.release());
}

// The outcome depends on how many indeterminates get an exponent: with all fixed it is a
// coefficient, with some fixed a polynomial in the free ones, and with none the input itself.
MMMTheader* coeff_of(frame& f) {
    if (f.rec()) return rpoly_coeff(f);
    if (!f.more()) return all_coeffs(f);

    const int32_t n = f.n();
    std::vector<int64_t> e(static_cast<size_t>(n), kUnset);
    bool zero = false;
    size_t pos = 0;  // the next indeterminate an exponent by position fixes
    for (const auto& [x, expo] : read_coeff_request(f)) {
        if (x) {
            // A variable that has no free place occurs with exponent 0 at most: a request for 0
            // holds for every term and is ignored, and a higher one makes the result zero.
            if (!constrain_var(f, e, x, expo) && expo > 0) zero = true;
        } else {
            // More exponents by position than indeterminates are an error; fewer are allowed and
            // leave the later indeterminates free.
            if (pos >= e.size()) fail(kErrIllegalArg);
            e[pos++] = expo;
        }
    }

    int32_t fixed = 0;
    for (int64_t v : e)
        if (v != kUnset) ++fixed;
    if (fixed == n) {
        if (zero || !f.terms()) return MMMcopy(f.type.zero);
        MMMTheader* c = find_coeff(f, e);
        return c ? MPO_present(f, c) : MMMcopy(f.type.zero);
    }
    // Requests for exponent 0 in foreign variables leave nothing fixed, so the polynomial comes
    // back whole.
    if (fixed == 0 && !zero) return as_input(f, f.b());

    // Some indeterminates fixed: the matching terms in the free ones.
    const int32_t m = n - fixed;
    std::vector<MMMTheader*> free_vars;
    for (int32_t j = 0; j < n; ++j)
        if (e[static_cast<size_t>(j)] == kUnset)
            free_vars.push_back(MMMcopy(MTR_son(f.list.get(), static_cast<size_t>(j))));
    // The list takes over the copied variables. They keep the order of the original, which the
    // exponent vectors built below depend on.
    MNST_ref list(new_list(free_vars));
    MPOT_poly_type sub;
    sub.nindets = m;
    sub.init_same(f.type);
    if (zero || !f.terms()) return as_input(f, zero ? sub.zero : f.b(), list.get(), &sub);

    // For x^2*y^3 + x^2*y + x*y and x^2 the hits are the first two terms, and the result is y^3 +
    // y.
    std::vector<size_t> hits;
    for (size_t i = 0; i < f.k(); ++i) {
        const int32_t* t = MPO_expos(f.b(), i, n);
        bool ok = true;
        for (int32_t j = 0; j < n && ok; ++j)
            if (e[static_cast<size_t>(j)] != kUnset && t[j] != e[static_cast<size_t>(j)])
                ok = false;
        if (ok) hits.push_back(i);
    }
    if (hits.empty()) return as_input(f, sub.zero, list.get(), &sub);
    MNST_ref cell(MPO_new_term_cell(hits.size(), m));
    // The picked terms agree in the fixed exponents, so their order was decided by the free ones.
    // The shortened vectors are therefore distinct and still descending, and need neither merging
    // nor sorting.
    for (size_t h = 0; h < hits.size(); ++h) {
        const int32_t* t = MPO_expos(f.b(), hits[h], n);
        int32_t* d = MPO_expos(cell.get(), h, m);
        // d moves on just for free indeterminates, so the m exponents are packed without gaps.
        for (int32_t j = 0; j < n; ++j)
            if (e[static_cast<size_t>(j)] == kUnset) *d++ = t[j];
        MPO_coeff(cell.get(), h) = MMMcopy(MPO_coeff(f.b(), hits[h]));
    }
    *MMMgetPtrAdr(cell.get(), hits.size()) = MMMcopy(MTR_son(f.b(), f.k()));
    MSG_sig(cell.get());
    return as_input(f, cell.get(), list.get(), &sub);
}

}  // namespace

// The entries below are bound to the workers above; families such as degree and ldegree share one
// template and differ in its argument.
MPO_FRAME_ENTRY(degree, 33, true, degree_of<true>)
MPO_FRAME_ENTRY(ldegree, 33, true, degree_of<false>)
MPO_FRAME_ENTRY(degreevec, 53, false, degreevec_of)
MPO_FRAME_ENTRY(lterm, -1, true, lead_of<lead_kind::term>)
MPO_FRAME_ENTRY(lcoeff, -1, true, lead_of<lead_kind::coeff>)
MPO_FRAME_ENTRY(tcoeff, -1, true, lead_of<lead_kind::tcoeff>)
MPO_FRAME_ENTRY(lmonomial, -1, true, lmonomial_of)
MPO_FRAME_ENTRY(nthterm, -1, true, nth_of<nth_kind::term>)
MPO_FRAME_ENTRY(nthmonomial, -1, true, nth_of<nth_kind::monomial>)
MPO_FRAME_ENTRY(nthcoeff, -1, true, nth_of<nth_kind::coeff>)
MPO_FRAME_ENTRY(nterms, 33, true, nterms_of)
MPO_FRAME_ENTRY(poly2list, 53, false, poly2list_of)
MPO_FRAME_ENTRY(monomials, -1, true, monomials_of)
MPO_FRAME_ENTRY(coeff, -1, true, coeff_of)

MMMTheader* MPO_present(MPOT_call_frame& f, MMMTheader* c) {
    // Turns an internal coefficient into a value for the user, as a new reference. In a recursive
    // polynomial a coefficient with terms becomes a polynomial of the same type, and a leaf is
    // treated by the inner type.
    if (f.rec()) {
        if (MPO_is_term_cell(c)) return MPO_new_poly_from_data(c, nullptr, &f.type);
        if (f.inner.kind == MPO_KIND_IMOD) return f.inner.ops->coeff2expr(c, &f.inner);
        return MMMcopy(c);
    }
    if (f.type.kind == MPO_KIND_IMOD) return f.type.ops->coeff2expr(c, &f.type);
    return MMMcopy(c);
}

bool MPO_open_call(MPOT_call_frame& f, MMMTheader* call, int32_t context, int32_t flags,
                   MMMTheader* function, int32_t column, const char* name, MMMTheader** out,
                   bool rpoly_allowed) {
    // Prepares the frame that the workers read from. True means the call is finished and *out is
    // its result; false means the frame is filled and the worker has to run.
    MMMTheader* treated = nullptr;
    const int32_t col = column < 0 ? MEV_COL_NONE : column;
    if (MEV_header_func(call, 0, context, flags, function, MEV_FLATTEN_NORMAL, MEV_CTX_ARG,
                        &treated, col, MEV_OVL_NO_ERROR, 1, 1, 0) == MEV_HEADER_DONE) {
        *out = treated;
        return true;
    }
    // The frame owns the treated arguments from here on, which keeps the pointers handed out by
    // f.next() valid while the worker runs.
    f.args.reset(treated);
    f.end = MMMcounter(treated);
    f.context = context;
    // Set before the argument is converted, so that an error raised there already carries the name
    // of this function.
    MPOV_fname = name;
    MMMTheader* b = nullptr;
    MMMTheader* l = nullptr;
    // The inner type is passed only where recursive polynomials are allowed, and null stands for
    // the refusal. f.pos is passed by address, so the conversion can move it past the arguments it
    // uses.
    f.kind = MPO_arg2poly(treated, &f.pos, &b, &l, &f.type, rpoly_allowed ? &f.inner : nullptr);
    // Both references go to the frame before the result is looked at, so they have an owner on the
    // FAIL path too.
    f.body.reset(b);
    f.list.reset(l);
    // A polynomial argument that cannot be converted makes the whole call FAIL and is not an
    // error.
    if (f.kind == MPO_ARG_FAIL) {
        *out = MMMcopy(ZELV_CAT_FAILED);
        return true;
    }
    return false;
}
