// Helpers of the plot library: the values of a function over a mesh and
// the text of points (see main/mpl_plot.h).
#include "main/mpl_plot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_pari.h"
#include "arith/miv_brute.h"
#include "arith/mca_precision.h"
#include "arith/mrd_float.h"
#include "base/mbs_errcodes.h"
#include "base/mbs_idents.h"
#include "base/mev_error.h"
#include "builtins/msy_exprtools.h"
#include "io/mio_print_num.h"
#include "lang/mev_eval.h"
#include "lang/mev_frame.h"
#include "lang/mev_pref.h"
#include "arith/mca_ops.h"
#include "lang/mee_arith.h"
#include "lang/msu_subs.h"
#include "main/msy_errors.h"
#include "out/mio_char.h"
#include "store/mcm_compare.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_codes.h"
#include "store/mtr_constructors.h"
#include "store/mta_table.h"
#include "store/mtr_names.h"

namespace {

// Evaluation flags of a call whose operator and operands are values.
constexpr int32_t kFlatOperands = MEV_FLAG_OP_DONE | MEV_FLAG_FLAT_ONLY;

// ---------------------------------------------------------------------------
// Float text
//
// The text of a float as the printer writes it (arith/miv_brute.cpp): in
// the fixed-point form, each step there is exact for the floats taken
// here, so the same digits come from exact integer arithmetic.
// ---------------------------------------------------------------------------

// A non-negative integer of up to kLimbs 32-bit limbs, least significant
// first.
constexpr size_t kLimbs = 16;
struct Natural {
    std::array<uint32_t, kLimbs> w{};
    size_t n = 0;  // limbs in use, the top one non-zero

    bool zero() const { return n == 0; }
    void trim() {
        while (n > 0 && w[n - 1] == 0) --n;
    }
    size_t bits() const { return n == 0 ? 0 : 32 * (n - 1) + (32 - __builtin_clz(w[n - 1])); }
    bool bit(size_t i) const { return i / 32 < n && (w[i / 32] >> (i % 32)) & 1u; }
    // Whether a bit below i is set.
    bool any_below(size_t i) const {
        for (size_t k = 0; k < n && 32 * k < i; ++k) {
            const size_t left = i - 32 * k;
            const uint32_t mask = left >= 32 ? 0xffffffffu : (1u << left) - 1u;
            if (w[k] & mask) return true;
        }
        return false;
    }
    // *= m; false when the product needs more limbs than there are.
    bool mul(uint32_t m) {
        uint64_t carry = 0;
        for (size_t k = 0; k < n; ++k) {
            const uint64_t p = uint64_t(w[k]) * m + carry;
            w[k] = uint32_t(p);
            carry = p >> 32;
        }
        if (carry) {
            if (n == kLimbs) return false;
            w[n++] = uint32_t(carry);
        }
        return true;
    }
    // /= d, the remainder returned.
    uint32_t div(uint32_t d) {
        uint64_t r = 0;
        for (size_t k = n; k-- > 0;) {
            const uint64_t c = (r << 32) | w[k];
            w[k] = uint32_t(c / d);
            r = c % d;
        }
        trim();
        return uint32_t(r);
    }
    // >>= s.
    void shr(size_t s) {
        const size_t q = s / 32, r = s % 32;
        if (q >= n) {
            n = 0;
            return;
        }
        for (size_t k = 0; k + q < n; ++k) {
            uint64_t v = w[k + q] >> r;
            if (r && k + q + 1 < n) v |= uint64_t(w[k + q + 1]) << (32 - r);
            w[k] = uint32_t(v);
        }
        n -= q;
        trim();
    }
    // <<= s; false when it does not fit.
    bool shl(size_t s) {
        if (n == 0) return true;
        if (bits() + s > 32 * kLimbs) return false;
        const size_t q = s / 32, r = s % 32;
        std::array<uint32_t, kLimbs> v{};
        for (size_t k = 0; k < n; ++k) {
            const uint64_t x = uint64_t(w[k]) << r;
            v[k + q] |= uint32_t(x);
            if (k + q + 1 < kLimbs) v[k + q + 1] |= uint32_t(x >> 32);
        }
        w = v;
        n = std::min(kLimbs, n + q + 1);
        trim();
        return true;
    }
    // Keeps the bits below s.
    void low(size_t s) {
        for (size_t k = 0; k < n; ++k) {
            if (32 * k >= s) w[k] = 0;
            else if (s - 32 * k < 32) w[k] &= (1u << (s - 32 * k)) - 1u;
        }
        trim();
    }
    std::string decimal() const {
        if (n == 0) return "0";
        Natural t = *this;
        std::string d;
        while (!t.zero()) {
            uint32_t r = t.div(1000000000u);
            for (int k = 0; k < 9; ++k) {
                d += char('0' + r % 10);
                r /= 10;
                if (t.zero() && r == 0) break;
            }
        }
        return std::string(d.rbegin(), d.rend());
    }
};

// *= 5^k; false when it does not fit.
bool mul_pow5(Natural& x, long k) {
    for (; k >= 13; k -= 13)
        if (!x.mul(1220703125u)) return false;
    uint32_t p = 1;
    for (; k > 0; --k) p *= 5;
    return x.mul(p);
}

// floor(F * 10^k) for F = f / 2^fb: its digits, and whether it is exact.
// False when the product would be rounded at g mantissa words where the
// printer works it out, or does not fit here.
bool scaled_digits(const Natural& f, size_t fb, long k, size_t g, std::string& d, bool& exact) {
    Natural p;
    p.w[0] = 1;
    p.n = 1;
    if (!mul_pow5(p, k) || p.bits() > 32 * g) return false;
    Natural q = f;
    if (!mul_pow5(q, k) || q.bits() > 32 * g) return false;
    if (size_t(k) >= fb) {
        if (!q.shl(size_t(k) - fb)) return false;
        exact = true;
    } else {
        const size_t s = fb - size_t(k);
        exact = !q.any_below(s);
        q.shr(s);
    }
    d = q.decimal();
    return true;
}

constexpr double kWordsPerDigit = 0.103810253;  // log2(10) / 32
constexpr double kLog10Of2 = 0.301029995663981;
constexpr size_t kMaxMantissaWords = 4;
constexpr long kMaxDigits = 40;

}  // namespace

bool MPL_float_text(MMMTheader* x, std::string& out) {
    if (MTR_category(x) != DOM_FLOAT) return false;
    if (MIOV_number_text.brute_rd_tmp != MIOV_default_number_text.brute_rd_tmp) return false;
    const char fmt = MEVV_pref.floatFormat[0] ? MEVV_pref.floatFormat[0] : 'g';
    if (fmt != 'g') return false;
    const bool keep = MEVV_pref.trailingZeroes != 0;
    const long n = MCAV_DEC_DIGITS < 1 ? 1 : long(MCAV_DEC_DIGITS);
    if (n > kMaxDigits) return false;
    const uint32_t* img = MCA_cat_image(x);
    const signed char sign = rd_sign(img);
    if (sign != 1 && sign != -1) return false;
    const size_t words = rd_len(img);
    if (words < 3 || words - 2 > kMaxMantissaWords) return false;
    if (rd_expfield(img) < RD_EXP_MIN || !(img[2] & 0x80000000u)) return false;
    const int64_t e = int64_t(rd_expfield(img)) - int64_t(RD_EXP_BIAS);
    // the fixed-point form, with an integer part of 64 bits at most
    const double B = double(n) * kWordsPerDigit * 32;
    if (double(e) < -B || double(e) > B || e > 62) return false;

    // the mantissa M, the value M * 2^(e + 1 - 32 L)
    const size_t L = words - 2;
    Natural M;
    for (size_t k = 0; k < L; ++k) M.w[k] = img[words - 1 - k];
    M.n = L;
    M.trim();
    // the mantissa words the printer works with
    int64_t G = int64_t(double(n) * kWordsPerDigit + 4);
    if (G <= int64_t(L + 3)) G = int64_t(L + 4);
    if (G <= e / 32 + 3) G = e / 32 + 3;
    const size_t g = size_t(G) - 2;

    std::string s, d;
    bool exact = false, whole = false, whole_up = false;
    if (e >= 0) {
        const int64_t shift = e + 1 - int64_t(32 * L);
        Natural I = M, F;
        size_t fb = 0;
        if (shift >= 0) {
            if (!I.shl(size_t(shift))) return false;
        } else {
            fb = size_t(-shift);
            F = M;
            F.low(fb);
            I.shr(fb);
        }
        s = I.decimal();
        const long rest = n - long(s.size());
        s += '.';
        if (rest <= 0) {
            s += "00";
            whole = true;
            exact = F.zero();
            // more than a half
            whole_up = !exact && F.bit(fb - 1) && F.any_below(fb - 1);
        } else if (F.zero()) {
            exact = true;
            s += keep ? std::string(size_t(rest) + 1, '0') : "00";
        } else {
            const size_t want = size_t(rest) + 1;
            if (!scaled_digits(F, fb, long(want), g, d, exact)) return false;
            if (d.size() > want) return false;
            s += std::string(want - d.size(), '0') + d;
        }
    } else {
        // below one: 10^j <= M * 2^(e + 1 - 32 L) < 10^(j + 1)
        const size_t fb = size_t(int64_t(32 * L) - e - 1);
        const size_t want = size_t(n) + 1;
        int64_t j = int64_t(std::floor(double(e) * kLog10Of2));
        for (int tries = 0;; ++tries) {
            if (j >= 0) return false;
            if (!scaled_digits(M, fb, long(n - j), g, d, exact)) return false;
            if (tries >= 3 || d.size() == want) break;
            j += d.size() > want ? 1 : -1;
        }
        s = "0." + std::string(size_t(-j - 1), '0');
        if (keep) {
            for (long k = n; long(d.size()) < k; --k) s += '0';
        } else if (d.back() == '0') {
            const size_t last = d.find_last_not_of('0');
            if (last != std::string::npos && last + 2 < d.size()) d.resize(last + 2);
        }
        s += d;
    }
    const char r = s.back();
    s.pop_back();
    if (whole) {
        if (whole_up) MIV_decimal_increment(s, s.find('.') - 1, false);
    } else if (r >= '5' && !exact) {
        MIV_decimal_increment(s, s.size() - 1, false);
    }
    if (sign < 0) s.insert(s.begin(), '-');
    if (!keep) {
        std::vector<char> buf(s.begin(), s.end());
        buf.push_back('\0');
        s = MIO_del_trailing_zeroes_in_cstring(buf.data());
    }
    out += s;
    return true;
}

namespace {

// Appends the text expr2text gives x.
void append_text(MMMTheader* x, std::string& out) {
    if (MPL_float_text(x, out)) return;
    MNST_ref body(MIO_expr2text(x));
    out.append(MTR_get_string(body), size_t(MTR_string_length(body)));
}

// ---------------------------------------------------------------------------
// Calls of built-ins and procedures whose operands are values
// ---------------------------------------------------------------------------
// The value of the identifier name (new reference).
MMMTheader* function_named(const char* name) {
    MNST_ref id(MTR_new_cat_ident(name));
    MMMTheader* f = MEV_eval(id, MEV_CTX_OPERATOR, 0);
    return f ? f : MMMcopy(ZELV_CAT_NULL);
}

// A call of a function with operands that are values, evaluated as map
// evaluates its calls.
class Call {
public:
    Call(MMMTheader* function, size_t operands) : cell_(MTR_new_cat_expr(operands + 1)) {
        MMMset(MMMgetPtrAdr(cell_, 0), function);
        for (size_t i = 1; i <= operands; ++i) MMMset(MMMgetPtrAdr(cell_, i), ZELV_CAT_NULL);
        MSG_sig(cell_);
    }
    // Operand i (from 1) becomes v (borrowed).
    void set(size_t i, MMMTheader* v) {
        MMMchange(cell_.addr());
        MMMreplace(MMMgetPtrAdr(cell_, i), v);
    }
    // The value of the call (new reference, NULL for none).
    MMMTheader* eval(int32_t flags) {
        MSG_sig(cell_);
        MMMTheader* r = MEV_eval(cell_, MEV_CTX_ARG, flags | kFlatOperands);
        return r ? r : MMMcopy(ZELV_CAT_NULL);
    }

private:
    MNST_ref cell_;
};

// ---------------------------------------------------------------------------
// Sampling
// ---------------------------------------------------------------------------
// plot::finite with the library's bounds [1.0e308, 1.0e-307, 0.0].
class Bounds {
public:
    Bounds(MMMTheader* bounds, int32_t flags) : flags_(flags), bounds_(MMMcopy(bounds)) {}

    // v when it is a float a double holds, else null; the float zero when
    // it is too small for a normal double (new reference).
    MMMTheader* finite(MMMTheader* v) {
        bool large = false;
        return finite(v, large);
    }
    // The same, with large telling whether a null is a finite float beyond
    // the doubles.
    MMMTheader* finite(MMMTheader* v, bool& large) {
        large = false;
        if (MTR_category(v) != DOM_FLOAT) return nullptr;
        const signed char s = rd_sign(MCA_cat_image(v));
        if (s == RD_SIGN_INF || s == RD_SIGN_NINF || s == RD_SIGN_NAN) return nullptr;
        if (beyond(v, MTR_son(bounds_, 0), true)) {
            large = true;
            return nullptr;
        }
        if (beyond(v, MTR_son(bounds_, 1), false)) return MMMcopy(MTR_son(bounds_, 2));
        return MMMcopy(v);
    }

private:
    // bool(abs(v) > b) (above) or bool(abs(v) < b), for the finite float
    // v and the positive float b: decided by the exponents when they lie
    // apart, else computed as the library computes it.
    bool beyond(MMMTheader* v, MMMTheader* b, bool above) {
        const uint32_t* iv = MCA_cat_image(v);
        const uint32_t* ib = MCA_cat_image(b);
        if (rd_sign(iv) == 0) return !above;
        const int64_t ev = int64_t(rd_expfield(iv)), eb = int64_t(rd_expfield(ib));
        if (rd_sign(ib) == 1 && rd_expfield(ib) >= RD_EXP_MIN && rd_expfield(iv) >= RD_EXP_MIN) {
            if (ev > eb + 1) return above;
            if (ev + 1 < eb) return !above;
        }
        if (!abs_) {
            abs_.reset(new Call(MNST_ref(function_named("abs")).get(), 1));
            less_.reset(new Call(MNST_ref(function_named("_less")).get(), 2));
            bool_.reset(new Call(MNST_ref(function_named("bool")).get(), 1));
        }
        abs_->set(1, v);
        MNST_ref a(abs_->eval(flags_));
        less_->set(above ? 1 : 2, b);
        less_->set(above ? 2 : 1, a);
        MNST_ref c(less_->eval(flags_));
        bool_->set(1, c);
        MNST_ref r(bool_->eval(flags_));
        return MTR_is_cat(r, DOM_BOOL) && MTR_get_int(MTR_son(r, 0)) == MTR_BOOL_TRUE;
    }

    int32_t flags_;
    MNST_ref bounds_;
    std::unique_ptr<Call> abs_, less_, bool_;
};

// The value of f at the points of the equations: traperror(float(subs(f,
// x = h, y = t))) and then plot::finite, as the library computes it.
class Sampler {
public:
    Sampler(MMMTheader* f, MMMTheader* const* names, size_t count, MMMTheader* bounds,
            int32_t flags)
        : flags_(flags),
          count_(count),
          f_(MMMcopy(f)),
          subs_(MNST_ref(function_named("subs")).get(), count + 1),
          float_(MNST_ref(function_named("float")).get(), 1),
          names_(names),
          bounds_(bounds, flags) {
        subs_.set(1, f);
        MNST_ref id(MTR_new_cat_ident("float"));
        float_builtin_ = MSU_is_builtin(id, MSY_eval_float);
    }

    // The value at (h, t) where h is the column-th of the columns points of
    // the first name: subs takes x = h first and the rest depends only on
    // what that left, so it is worked out once a column (when subs works
    // step by step on f, see MSU_subs_stepwise).
    MMMTheader* at_column(size_t column, size_t columns, MMMTheader* h, MMMTheader* t) {
        if (stepwise_ < 0) stepwise_ = MSU_subs_stepwise(f_) ? 1 : 0;
        if (stepwise_ && !heads_) {
            heads_.reset(new Head[columns]);
            columns_ = columns;
        }
        if (!stepwise_ || column >= columns_) {
            MMMTheader* at[2] = {h, t};
            return this->at(at);
        }
        Head& head = heads_[column];
        if (head.state == Head::kUnknown) {
            head.state = Head::kFailed;
            const int32_t code = MSY_trap(0, [&] {
                MNST_ref eq(MTR_new_cat_expr(ID__equal, 2, names_[0], h));
                head.value.reset(MSU_subs_step(f_, eq, MEV_CTX_ARG, flags_ | kFlatOperands));
            });
            if (code == 0) head.state = Head::kKept;
        }
        if (head.state == Head::kFailed) {
            lost_ = kError;
            return nullptr;
        }
        MNST_ref v;
        const int32_t code = MSY_trap(0, [&] {
            MNST_ref eq(MTR_new_cat_expr(ID__equal, 2, names_[1], t));
            MNST_ref r(MSU_subs_step(head.value, eq, MEV_CTX_ARG, flags_ | kFlatOperands));
            v.reset(to_float(r));
        });
        if (code != 0) {
            lost_ = kError;
            return nullptr;
        }
        return finite(v);
    }

    // Why the last value asked for is null.
    enum Lost { kNotLost, kError, kLarge, kOther };
    Lost lost() const { return lost_; }

    // The value at the points values (count of them), or null for FAIL.
    // One name and subs working step by step on f: subs(f, x = t) is that
    // one step, taken without a call of subs.
    MMMTheader* at(MMMTheader* const* values) {
        if (stepwise_ < 0) stepwise_ = MSU_subs_stepwise(f_) ? 1 : 0;
        MNST_ref v;
        const int32_t code = MSY_trap(0, [&] {
            if (count_ == 1 && stepwise_) {
                MNST_ref eq(MTR_new_cat_expr(ID__equal, 2, names_[0], values[0]));
                MNST_ref r(MSU_subs_step(f_, eq, MEV_CTX_ARG, flags_ | kFlatOperands));
                v.reset(to_float(r));
                return;
            }
            // name = value, as _equal gives it for a name and a float
            for (size_t i = 0; i < count_; ++i) {
                MNST_ref eq(MTR_new_cat_expr(ID__equal, 2, names_[i], values[i]));
                subs_.set(i + 2, eq);
            }
            MNST_ref r(subs_.eval(flags_));
            v.reset(to_float(r));
        });
        if (code != 0) {
            lost_ = kError;
            return nullptr;
        }
        return finite(v);
    }

private:
    MMMTheader* finite(MMMTheader* v) {
        bool large = false;
        MMMTheader* r = bounds_.finite(v, large);
        lost_ = r ? kNotLost : large ? kLarge : kOther;
        return r;
    }

    // float(r) (new reference): the built-in float gives a float itself.
    MMMTheader* to_float(MMMTheader* r) {
        if (float_builtin_ && MTR_category(r) == DOM_FLOAT) return MMMcopy(r);
        float_.set(1, r);
        return float_.eval(flags_);
    }

    // subs(f, x = h) of one column, kept.
    struct Head {
        enum { kUnknown, kKept, kFailed } state = kUnknown;
        MNST_ref value;
    };

    int32_t flags_;
    size_t count_;
    MNST_ref f_;
    int stepwise_ = -1;  // unknown
    std::unique_ptr<Head[]> heads_;
    size_t columns_ = 0;
    Call subs_, float_;
    bool float_builtin_ = false;
    MMMTheader* const* names_;
    Bounds bounds_;
    Lost lost_ = kNotLost;
};

bool is_fail(MMMTheader* x) { return MTR_is_cat(x, DOM_FAIL); }

// An illegal argument unless bounds is a list of three floats.
void check_bounds(MMMTheader* bounds, const char* name) {
    bool good = MTR_is_cat(bounds, DOM_LIST) && MMMcounter(bounds) == 3;
    for (size_t i = 0; good && i < 3; ++i) good = MTR_is_cat(MTR_son(bounds, i), DOM_FLOAT);
    if (!good) MEV_set_error(kErrIllegalArg, name);
}

MMMTheader* new_list(std::initializer_list<MMMTheader*> items) {
    MMMTheader* l = MTR_new_cat_stat_list(items.size());
    size_t i = 0;
    for (MMMTheader* c : items) *MMMgetPtrAdr(l, i++) = c;
    MSG_sig(l);
    return l;
}

MMMTheader* int_list(const std::vector<size_t>& v) {
    MNST_ref l(MTR_new_cat_stat_list(v.size()));
    for (size_t i = 0; i < v.size(); ++i) *MMMgetPtrAdr(l, i) = MCA_new_int(int32_t(v[i]));
    MSG_sig(l);
    return l.release();
}

// The samples [t, [t, f(t)]] of a graph at the points xs, or with
// samples false its points [t, f(t)]; FAIL where there is no value. With
// lost, the indices (from 1) of the points where f cannot be computed go
// to lost[0], those where its value is beyond the doubles to lost[1].
MMMTheader* graph_samples(MMMTheader* f, MMMTheader* x, MMMTheader* xs, MMMTheader* bounds,
                          int32_t flags, bool samples, std::vector<size_t>* lost = nullptr) {
    Sampler sampler(f, &x, 1, bounds, flags);
    const size_t n = MMMcounter(xs);
    MNST_ref r(MTR_new_cat_stat_list(n));
    for (size_t i = 0; i < n; ++i) {
        MMMTheader* t = MTR_son(xs, i);
        MMMTheader* v = is_fail(t) ? nullptr : sampler.at(&t);
        MMMTheader* q = nullptr;
        if (!v) q = MMMcopy(ZELV_CAT_FAILED);
        else if (samples) q = new_list({MMMcopy(t), new_list({MMMcopy(t), v})});
        else q = new_list({MMMcopy(t), v});
        *MMMgetPtrAdr(r, i) = q;
        if (lost && !v && !is_fail(t)) {
            if (sampler.lost() == Sampler::kError) lost[0].push_back(i + 1);
            else if (sampler.lost() == Sampler::kLarge) lost[1].push_back(i + 1);
        }
    }
    MSG_sig(r);
    return r.release();
}

MMMTheader* graph(MEVT_call& args, int32_t flags) {
    if (!MTR_is_cat(args.arg(2), DOM_IDENT) || !MTR_is_cat(args.arg(3), DOM_LIST))
        MEV_set_error(kErrIllegalArg, args.name());
    check_bounds(args.arg(4), args.name());
    bool lost = false;
    if (args.count() == 5) {
        MMMTheader* w = args.arg(5);
        if (!MTR_is_cat(w, DOM_BOOL)) MEV_set_error(kErrIllegalArg, args.name());
        lost = MTR_get_int(MTR_son(w, 0)) == MTR_BOOL_TRUE;
    }
    if (!lost)
        return graph_samples(args.arg(1), args.arg(2), args.arg(3), args.arg(4), flags, false);
    std::vector<size_t> why[2];
    MNST_ref p(
        graph_samples(args.arg(1), args.arg(2), args.arg(3), args.arg(4), flags, false, why));
    MNST_ref errors(int_list(why[0]));
    MNST_ref large(int_list(why[1]));
    return new_list({p.release(), errors.release(), large.release()});
}

MMMTheader* sample(MEVT_call& args, int32_t flags) {
    const size_t count = args.count() == 4 ? 1 : 2;
    if (args.count() == 5) MEV_set_error(kErrArgCount, args.name());
    bool lost = false;
    if (args.count() == 7) {
        MMMTheader* w = args.arg(7);
        if (!MTR_is_cat(w, DOM_BOOL)) MEV_set_error(kErrIllegalArg, args.name());
        lost = MTR_get_int(MTR_son(w, 0)) == MTR_BOOL_TRUE;
    }
    MMMTheader* f = args.arg(1);
    MMMTheader* names[2] = {args.arg(2), count == 2 ? args.arg(4) : nullptr};
    MMMTheader* grids[2] = {args.arg(3), count == 2 ? args.arg(5) : nullptr};
    MMMTheader* bounds = args.arg(count == 1 ? 4 : 6);
    for (size_t i = 0; i < count; ++i)
        if (!MTR_is_cat(names[i], DOM_IDENT) || !MTR_is_cat(grids[i], DOM_LIST))
            MEV_set_error(kErrIllegalArg, args.name());
    check_bounds(bounds, args.name());

    if (count == 1) return graph_samples(f, names[0], grids[0], bounds, flags, true);
    Sampler sampler(f, names, count, bounds, flags);
    MMMTheader* xs = grids[0];
    const size_t nx = MMMcounter(xs);
    // rows over y of [h, t, f(h, t)] or FAIL
    MMMTheader* ys = grids[1];
    const size_t ny = MMMcounter(ys);
    MNST_ref rows(MTR_new_cat_stat_list(ny));
    // with lost, the mesh points [row, column] (from 1) lost to errors and
    // to values beyond the doubles
    std::vector<std::array<size_t, 2>> why[2];
    for (size_t k = 0; k < ny; ++k) {
        MMMTheader* t = MTR_son(ys, k);
        MNST_ref row(MTR_new_cat_stat_list(nx));
        for (size_t i = 0; i < nx; ++i) {
            MMMTheader* h = MTR_son(xs, i);
            const bool off = is_fail(h) || is_fail(t);
            MMMTheader* v = off ? nullptr : sampler.at_column(i, nx, h, t);
            *MMMgetPtrAdr(row, i) =
                v ? new_list({MMMcopy(h), MMMcopy(t), v}) : MMMcopy(ZELV_CAT_FAILED);
            if (lost && !v && !off) {
                if (sampler.lost() == Sampler::kError) why[0].push_back({k + 1, i + 1});
                else if (sampler.lost() == Sampler::kLarge) why[1].push_back({k + 1, i + 1});
            }
        }
        MSG_sig(row);
        *MMMgetPtrAdr(rows, k) = row.release();
    }
    MSG_sig(rows);
    if (!lost) return rows.release();
    MNST_ref pairs[2];
    for (size_t c = 0; c < 2; ++c) {
        pairs[c].reset(MTR_new_cat_stat_list(why[c].size()));
        for (size_t j = 0; j < why[c].size(); ++j)
            *MMMgetPtrAdr(pairs[c], j) =
                new_list({MCA_new_int(int32_t(why[c][j][0])), MCA_new_int(int32_t(why[c][j][1]))});
        MSG_sig(pairs[c]);
    }
    return new_list({rows.release(), pairs[0].release(), pairs[1].release()});
}

MMMTheader* text(MEVT_call& args, int32_t flags) {
    MMMTheader* points = args.arg(1);
    if (!MTR_is_cat(points, DOM_LIST)) MEV_set_error(kErrIllegalArg, args.name());
    Call pt(args.arg(2), 1);
    std::string out;
    for (size_t i = 0; i < MMMcounter(points); ++i) {
        MMMTheader* p = MTR_son(points, i);
        const size_t m = MTR_is_cat(p, DOM_LIST) ? MMMcounter(p) : 0;
        bool floats = m == 2 || m == 3;
        for (size_t k = 0; floats && k < m; ++k) floats = MTR_is_cat(MTR_son(p, k), DOM_FLOAT);
        if (floats) {
            out += m == 2 ? "<P2>" : "<P3>";
            for (size_t k = 0; k < m; ++k) {
                if (k > 0) out += ' ';
                append_text(MTR_son(p, k), out);
            }
            out += m == 2 ? "</P2>" : "</P3>";
            continue;
        }
        pt.set(1, p);
        MNST_ref s(pt.eval(flags));
        if (!MTR_is_cat(s, DOM_STRING)) MEV_set_error(kErrIllegalArg, args.name());
        MMMTheader* body = MTR_son(s, 0);
        out.append(MTR_get_string(body), size_t(MTR_string_length(body)));
    }
    return MTR_new_cat_string(MTR_new_mmm_string(out.data(), out.size()));
}

bool is_rational(MMMTheader* x) {
    const int16_t c = MTR_category(x);
    return c == DOM_INT || c == CAT_BIG_INT || c == DOM_RAT;
}

// The float cell x as a double, to a few units of its last place: sign,
// exponent and the top mantissa words.
double approx(MMMTheader* x) {
    const uint32_t* img = MCA_cat_image(x);
    const signed char sign = rd_sign(img);
    if (sign == 0) return 0;
    const size_t words = rd_len(img);
    const size_t L = words > 5 ? 3 : words - 2;
    double m = 0;
    for (size_t k = 0; k < L; ++k) m = m * 4294967296.0 + double(img[2 + k]);
    const int64_t e = int64_t(rd_expfield(img)) - int64_t(RD_EXP_BIAS);
    const double v = std::ldexp(
        m, int(std::max<int64_t>(std::min<int64_t>(e + 1 - 32 * int64_t(L), 4096), -4096)));
    return sign < 0 ? -v : v;
}

// The value y of the sample [t, [t, y]] or of the point [t, y] as a
// double; false for anything else.
bool sample_value(MMMTheader* q, double& y) {
    if (!MTR_is_cat(q, DOM_LIST) || MMMcounter(q) != 2) return false;
    MMMTheader* p = MTR_son(q, 1);
    if (MTR_is_cat(p, DOM_LIST)) {
        if (MMMcounter(p) != 2) return false;
        p = MTR_son(p, 1);
    }
    MMMTheader* v = p;
    if (!MTR_is_cat(v, DOM_FLOAT)) return false;
    const signed char s = rd_sign(MCA_cat_image(v));
    if (s == RD_SIGN_INF || s == RD_SIGN_NINF || s == RD_SIGN_NAN) return false;
    y = approx(v);
    return std::isfinite(y);
}

// The arithmetic operators on two values: by MCA_calc_gen when direct
// (they are the built-ins, which take two numbers there), else by calls.
class Arith {
public:
    enum Op { kMult, kPlus, kDivide, kSubtract };
    Arith(bool direct, int32_t flags) : direct_(direct), flags_(flags | kFlatOperands) {}

    // a op b (new reference).
    MMMTheader* op(Op o, MMMTheader* a, MMMTheader* b) {
        static constexpr int kCodes[] = {MCA_OP_MUL, MCA_OP_ADD, MCA_OP_DIV, MCA_OP_SUB};
        static constexpr const char* kNames[] = {"_mult", "_plus", "_divide", "_subtract"};
        if (direct_ && o != kSubtract) return MCA_calc_gen(a, b, nullptr, kCodes[o]);
        if (!calls_[o]) calls_[o].reset(new Call(MNST_ref(function_named(kNames[o])).get(), 2));
        calls_[o]->set(1, a);
        calls_[o]->set(2, b);
        return calls_[o]->eval(flags_);
    }

private:
    bool direct_;
    int32_t flags_;
    std::unique_ptr<Call> calls_[4];
};

// g as a cell holding it gives it back to the next operation: its image
// read again at the working precision.
MCAT_gen as_stored(MCAT_gen g, std::vector<uint32_t>& image) {
    image.resize(MCA_gen_image_words(g));
    MCA_gen_to_image(g, image.data());
    return MCA_set_prec(MCA_image_to_gen(image.data()));
}

// The points (a*(n - 1 - i) + b*i)/(n - 1) of the floats a and b into the
// list r, with the built-in operators: their library steps in the same
// order, each product and sum rounded as its cell would hold it, on the
// library's stack; only the points become cells.
void float_grid(MMMTheader* a, MMMTheader* b, int64_t n, MMMTheader* r) {
    MCAT_stack_mark mark;
    const MCAT_gen fa = MCA_set_prec(MCA_cat_to_pari_rd(a));
    const MCAT_gen fb = MCA_set_prec(MCA_cat_to_pari_rd(b));
    const MCAT_gen last = MCAP::stoi(long(n - 1));
    std::vector<uint32_t> image;
    for (int64_t i = 0; i < n; ++i) {
        const MCAT_sp av = MCA_avma();
        const MCAT_gen p1 = as_stored(MCAP::gmul(fa, MCAP::stoi(long(n - 1 - i))), image);
        const MCAT_gen p2 = as_stored(MCAP::gmul(fb, MCAP::stoi(long(i))), image);
        const MCAT_gen s = as_stored(MCAP::gadd(p1, p2), image);
        *MMMgetPtrAdr(r, size_t(i)) = MCA_init_cat_pari(MCAP::gdiv(s, last), 0);
        MCA_set_avma(av);
    }
}

MMMTheader* grid(MEVT_call& args, int32_t flags) {
    MMMTheader* a = args.arg(1);
    MMMTheader* b = args.arg(2);
    int64_t n = 0;
    const bool exact = is_rational(a) && is_rational(b);
    if (!MCA_int64_of_cell(args.arg(3), &n) || n < 2 || n > INT32_MAX ||
        !(exact || (MTR_is_cat(a, DOM_FLOAT) && MTR_is_cat(b, DOM_FLOAT))))
        MEV_set_error(kErrIllegalArg, args.name());
    MMMTheader* bounds = args.arg(4);
    check_bounds(bounds, args.name());

    // _mult, _plus and _divide take two numbers to MCA_calc_gen: that is
    // done here while they are the built-ins
    const int32_t f = flags | kFlatOperands;
    const auto builtin = [](const char* name, MEVT_builtin_fn fn) {
        MNST_ref id(MTR_new_cat_ident(name));
        return MSU_is_builtin(id, fn);
    };
    const bool direct = builtin("_mult", MEE_eval_mult) && builtin("_plus", MEE_eval_plus) &&
                        builtin("_divide", MEE_eval_divex);
    Arith arith(direct, flags);
    MNST_ref last(MCA_new_int(int32_t(n - 1)));
    MNST_ref r(MTR_new_cat_stat_list(size_t(n)));
    if (exact) {
        // finite(float(a + i*(b - a)/(n - 1))): exact until float
        Bounds finite(bounds, flags);
        Call to_float(MNST_ref(function_named("float")).get(), 1);
        MNST_ref d(direct ? MCA_calc_gen(b, a, nullptr, MCA_OP_SUB)
                          : arith.op(Arith::kSubtract, b, a));
        for (int64_t i = 0; i < n; ++i) {
            MNST_ref k(MCA_new_int(int32_t(i)));
            MNST_ref p(arith.op(Arith::kMult, k, d));
            MNST_ref q(arith.op(Arith::kDivide, p, last));
            MNST_ref s(arith.op(Arith::kPlus, a, q));
            to_float.set(1, s);
            MNST_ref v(to_float.eval(f));
            MMMTheader* w = finite.finite(v);
            *MMMgetPtrAdr(r, size_t(i)) = w ? w : MMMcopy(ZELV_CAT_FAILED);
        }
    } else if (direct) {
        float_grid(a, b, n, r);
    } else {
        // (a*(n - 1 - i) + b*i)/(n - 1)
        for (int64_t i = 0; i < n; ++i) {
            MNST_ref k1(MCA_new_int(int32_t(n - 1 - i)));
            MNST_ref k2(MCA_new_int(int32_t(i)));
            MNST_ref p1(arith.op(Arith::kMult, a, k1));
            MNST_ref p2(arith.op(Arith::kMult, b, k2));
            MNST_ref s(arith.op(Arith::kPlus, p1, p2));
            *MMMgetPtrAdr(r, size_t(i)) = arith.op(Arith::kDivide, s, last);
        }
    }
    MSG_sig(r);
    return r.release();
}

// A lone step: larger than kLoneRatio times each neighbouring step and
// than kLoneShare of the bulk's width.
constexpr double kLoneRatio = 4;
constexpr double kLoneShare = 1e-3;

MMMTheader* steps(MEVT_call& args, int32_t) {
    MMMTheader* s = args.arg(1);
    if (!MTR_is_cat(s, DOM_LIST)) MEV_set_error(kErrIllegalArg, args.name());
    for (size_t k = 2; k <= 4; ++k)
        if (!MTR_is_cat(args.arg(k), DOM_FLOAT)) MEV_set_error(kErrIllegalArg, args.name());
    const double dn = approx(args.arg(2)), up = approx(args.arg(3)), w4 = approx(args.arg(4));
    const size_t n = MMMcounter(s);
    // y of each sample; 0 for FAIL, infinity for what is no plain sample
    std::vector<double> ys(n);
    std::vector<bool> fail(n);
    for (size_t i = 0; i < n; ++i) {
        MMMTheader* q = MTR_son(s, i);
        fail[i] = is_fail(q);
        double y = 0;
        ys[i] = fail[i] ? 0 : sample_value(q, y) ? y : HUGE_VAL;
    }
    // A step is kept unless the doubles show it clearly below every bound:
    // the floats differ from them in the last few places only.
    constexpr double kSlack = 1e-9;
    const auto far = [&](double y) {
        return !(y < up - kSlack * (std::fabs(up) + std::fabs(y))) ||
               !(y > dn + kSlack * (std::fabs(dn) + std::fabs(y)));
    };
    std::vector<size_t> steps, fails, lone;
    // |y[j] - y[j - 1]| where both have values, else -1
    const auto diff = [&](size_t j) {
        return j >= 1 && j < n && !fail[j - 1] && !fail[j] ? std::fabs(ys[j] - ys[j - 1]) : -1.0;
    };
    for (size_t i = 1; i < n; ++i) {
        if (fail[i - 1] || fail[i]) continue;
        const double a = ys[i - 1], b = ys[i];
        const double d = std::fabs(b - a);
        if (!(d < w4 - kSlack * (std::fabs(a) + std::fabs(b) + std::fabs(w4))) || far(a) || far(b))
            steps.push_back(i + 1);
        // A step far above both of its neighbours, as where a step function
        // jumps between flat pieces.
        const double m = std::max(diff(i - 1), diff(i + 1));
        if (m >= 0 && !(d * (1 + kSlack) <= kLoneRatio * m) &&
            !(d * (1 + kSlack) <= kLoneShare * 4 * w4))
            lone.push_back(i + 1);
    }
    for (size_t i = 0; i < n; ++i)
        if (fail[i] && ((i > 0 && !fail[i - 1]) || (i + 1 < n && !fail[i + 1])))
            fails.push_back(i + 1);
    return new_list({int_list(steps), int_list(fails), int_list(lone)});
}

MMMTheader* points(MEVT_call& args, int32_t) {
    MMMTheader* s = args.arg(1);
    if (!MTR_is_cat(s, DOM_LIST)) MEV_set_error(kErrIllegalArg, args.name());
    const size_t n = MMMcounter(s);
    for (size_t i = 0; i < n; ++i) {
        MMMTheader* q = MTR_son(s, i);
        if (!is_fail(q) && !(MTR_is_cat(q, DOM_LIST) && MMMcounter(q) >= 2))
            MEV_set_error(kErrIllegalArg, args.name());
    }
    MNST_ref r(MTR_new_cat_stat_list(n));
    for (size_t i = 0; i < n; ++i) {
        MMMTheader* q = MTR_son(s, i);
        *MMMgetPtrAdr(r, i) = MMMcopy(is_fail(q) ? q : MTR_son(q, 1));
    }
    MSG_sig(r);
    return r.release();
}

MMMTheader* splice(MEVT_call& args, int32_t) {
    MMMTheader* s = args.arg(1);
    MMMTheader* eqs = args.arg(2);
    if (!MTR_is_cat(s, DOM_LIST) || !MTR_is_cat(eqs, DOM_LIST))
        MEV_set_error(kErrIllegalArg, args.name());
    const size_t n = MMMcounter(s);
    // the list to put before each sample, by its index
    std::vector<MMMTheader*> before(n, nullptr);
    size_t total = n;
    for (size_t k = 0; k < MMMcounter(eqs); ++k) {
        MMMTheader* e = MTR_son(eqs, k);
        int64_t i = 0;
        if (MTR_category(e) != DOM_EXPR || MMMcounter(e) != 3 ||
            !MCM_equal_intern(MTR_son(e, 0), ID__equal) || !MCA_int64_of_cell(MTR_son(e, 1), &i) ||
            i < 1 || i > int64_t(n) || !MTR_is_cat(MTR_son(e, 2), DOM_LIST) ||
            before[size_t(i - 1)])
            MEV_set_error(kErrIllegalArg, args.name());
        before[size_t(i - 1)] = MTR_son(e, 2);
        total += MMMcounter(MTR_son(e, 2));
    }
    MNST_ref r(MTR_new_cat_stat_list(total));
    size_t at = 0;
    for (size_t i = 0; i < n; ++i) {
        if (MMMTheader* b = before[i])
            for (size_t k = 0; k < MMMcounter(b); ++k)
                *MMMgetPtrAdr(r, at++) = MMMcopy(MTR_son(b, k));
        *MMMgetPtrAdr(r, at++) = MMMcopy(MTR_son(s, i));
    }
    MSG_sig(r);
    return r.release();
}

}  // namespace

// Each built-in: its body, given the treated call after the prologue, and
// its argument counts.
#define MPL_BUILTINS(X)              \
    X(MPL_eval_graph, graph, 4, 5)   \
    X(MPL_eval_sample, sample, 4, 7) \
    X(MPL_eval_text, text, 2, 2)     \
    X(MPL_eval_grid, grid, 4, 4)     \
    X(MPL_eval_steps, steps, 4, 4)   \
    X(MPL_eval_points, points, 1, 1) \
    X(MPL_eval_splice, splice, 2, 2)
#define MPL_DEFINE_BUILTIN(name, body, lo, hi)                                             \
    MMMTheader* name(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) { \
        MEVT_call args(call, context, flags, exec);                                        \
        if (args.answered()) return args.release();                                        \
        args.expect(lo, hi);                                                               \
        return body(args, flags);                                                          \
    }
MPL_BUILTINS(MPL_DEFINE_BUILTIN)
#undef MPL_DEFINE_BUILTIN
#undef MPL_BUILTINS
