// Operations on number cells and the number built-ins.
#include "arith/mca_ops.h"

#include <cmath>
#include <cstring>
#include <vector>
#include <initializer_list>

#include "arith/mca_body.h"
#include "arith/mca_number.h"
#include "arith/mca_precision.h"
#include "arith/mca_ratio.h"
#include "arith/mca_services.h"
#include "base/mev_error.h"
#include "base/mev_errtab.h"
#include "store/mns_ref.h"
#include "store/mcm_compare.h"
#include "store/msg_signature.h"
#include "store/mtr_codes.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mtr_names.h"

namespace {

// The top byte of an image's first word holds its type code, one of the MCA_T_ constants.
int image_type(const uint32_t* img) { return int(img[0] >> 24); }
// The sign byte is read unsigned so that it compares directly with the MCA_SIGN_ constants; an
// ordinary negative sign, -1 as a signed byte, reads as 255 here.
uint8_t sign_ubyte(const uint32_t* img) { return uint8_t(img[1] >> 24); }

// An integer or a rational (never a special value).
bool exact_number(MMMTheader* cell) {
    const int16_t c = MTR_category(cell);
    return c == DOM_INT || c == CAT_BIG_INT || c == DOM_RAT;
}

// RD_NAN, or a complex number with an RD_NAN part.
bool holds_nan(MMMTheader* cell) {
    const uint32_t* img = MCA_cat_image(cell);
    switch (image_type(img)) {
    case MCA_T_REAL:
        return sign_ubyte(img) == MCA_SIGN_NAN;
    case MCA_T_COMPLEX:
        // Words 1 and 2 are offsets counted from the start of the image, so part k begins at img +
        // img[k] and carries its own type and sign words.
        for (int k = 1; k <= 2; ++k) {
            const uint32_t* p = img + img[k];
            if (image_type(p) == MCA_T_REAL && sign_ubyte(p) == MCA_SIGN_NAN) return true;
        }
        return false;
    default:
        return false;
    }
}

bool is_infinite_image(const uint32_t* img) {
    return image_type(img) == MCA_T_REAL &&
           (sign_ubyte(img) == MCA_SIGN_INF || sign_ubyte(img) == MCA_SIGN_NINF);
}

// RD_INF, RD_NINF, or a complex number with such a part.
bool holds_infinity(MMMTheader* cell) {
    const uint32_t* img = MCA_cat_image(cell);
    if (image_type(img) == MCA_T_COMPLEX)
        return is_infinite_image(img + img[1]) || is_infinite_image(img + img[2]);
    return is_infinite_image(img);
}

// An operation with an infinite operand (neither is undefined), by the
// rules of directed rounding: +, -, * and / give an infinity, zero or
// RD_NAN; every other operation and complex operands are not defined
// for the special floats.
MMMTheader* infinity_result(MMMTheader* a, MMMTheader* b, int code) {
    if (MTR_cat(a) == DOM_COMPLEX || MTR_cat(b) == DOM_COMPLEX ||
        (code != MCA_OP_ADD && code != MCA_OP_SUB && code != MCA_OP_MUL && code != MCA_OP_DIV))
        MEV_set_error(kErrIllegalArg, "non-rd-function");
    const uint32_t* x = MCA_cat_image(a);
    const uint32_t* y = MCA_cat_image(b);
    const bool xi = is_infinite_image(x), yi = is_infinite_image(y);
    // The caller has already ruled out RD_NAN, so both signs are -1, 0 or 1 and can be negated and
    // multiplied below.
    const int xs = MCA_get_sign(x);
    int ys = MCA_get_sign(y);
    const auto infinity = [](int sign) { return MMMcopy(sign > 0 ? MCAC_rd_inf : MCAC_rd_ninf); };
    switch (code) {
    // Subtraction is addition with the second sign turned: RD_INF - RD_INF gives xs = 1 and ys =
    // -1, which differ, so the result is RD_NAN, while RD_INF - RD_NINF gives equal signs and
    // stays RD_INF.
    case MCA_OP_SUB:
        ys = -ys;
        // fall through
    case MCA_OP_ADD:
        if (xi && yi && xs != ys) return MMMcopy(MCAC_rd_nan);
        // With one infinite operand its sign alone decides; with two, the signs are equal by now
        // and either serves.
        return infinity(xi ? xs : ys);
    case MCA_OP_MUL:
        if (xs == 0 || ys == 0) return MMMcopy(MCAC_rd_nan);
        return infinity(xs * ys);
    default:  // MCA_OP_DIV
        // A zero divisor is undefined even under an infinity, and so is a quotient of two
        // infinities. After the next test only a is infinite, so the product of the signs is
        // right: RD_NINF / -2 gives -1 * -1 = 1, hence RD_INF.
        if (ys == 0 || (xi && yi)) return MMMcopy(MCAC_rd_nan);
        if (yi) return MMMcopy(MCAC_r_zero);
        return infinity(xs * ys);
    }
}

// Puts result into *out, if given, and returns it. There is still one reference: with out set it
// belongs to *out and the returned pointer is only borrowed, otherwise the caller owns it. The old
// cell is released only once the result exists, so *out may also be one of the operands.
MMMTheader* store(MMMTheader* result, MMMTheader** out) {
    if (out) {
        MMMfree(*out);
        *out = result;
    }
    return result;
}

// Computes a^b with shortcuts that keep real results real. An exponent of -1 becomes a division,
// and a float exponent with no fractional part is truncated to an integer first, so (-2)^3.0 is
// computed as (-2.0)^3 = -8.0 and not through a logarithm of a negative number.
MCAT_gen power(MCAT_gen a, MCAT_gen b) {
    const int ta = MCA_gen_type(a), tb = MCA_gen_type(b);
    if (tb != MCA_T_COMPLEX && MCAP::gcmp_1(b)) {
        if (ta == MCA_T_REAL) return MCAP::gdiv(MCAP::gabs(b, prec), a);
        return MCAP::ginv(a);
    }
    if (ta == MCA_T_COMPLEX) return MCAP::gpui(a, b, prec);
    if (tb == MCA_T_REAL && MCAP::gcmp0(MCAP::gfrac(b))) {
        MCAT_gen r = MCAP::gpui(MCAP::gtofp(a, prec), MCAP::gtrunc(b), prec);
        // An integer power may still come back in another type; the exponent was a float, so the
        // result is made one too.
        if (MCA_gen_type(r) != MCA_T_REAL) r = MCAP::gtofp(r, prec);
        return r;
    }
    return MCAP::gpui(a, b, prec);
}

// prec raised (or set) for a while.
class PrecGuard {
public:
    // The digit count is saved as well because code under the guard may set it, as MCA_length
    // does. The destructor puts both back, also when a kernel error is thrown through the scope.
    explicit PrecGuard(int32_t p) : saved_(prec), digits_(MCAV_DEC_DIGITS) { prec = p; }
    ~PrecGuard() {
        prec = saved_;
        MCAV_DEC_DIGITS = digits_;
    }
    PrecGuard(const PrecGuard&) = delete;
    PrecGuard& operator=(const PrecGuard&) = delete;

private:
    int32_t saved_;
    int32_t digits_;
};

MMMTheader* shared_bool(MMMTheader* b) { return MMMcopy(b); }

// Maps the three-way result of the numeric tests to a Boolean cell: positive is TRUE, negative is
// FALSE and 0, undecided, is UNKNOWN.
MMMTheader* answer(int v) {
    return shared_bool(v > 0 ? ZELV_CAT_BOOL_TRUE
                             : (v < 0 ? ZELV_CAT_BOOL_FALSE : ZELV_CAT_BOOL_UNKNOWN));
}

// Errors that a local catch point of the numeric tests passes on: the user
// interrupt, the watchdogs, exhausted memory and a replaced library stack
// (the command is to be retyped).
bool passes_on(int32_t code) {
    return code == 1102 || code == 1044 || code == 1320 || code == 1300 || code == MCA_ERR_STACK ||
           code == kErrInternalFatal;
}

// Runs f under a local catch point; a kernel error there makes the value
// missing (null). The pending error code and the stack are put back.
template <class F>
MMMTheader* caught(F&& f) {
    const int32_t saved = MEVV_ERROR;
    const MCAT_sp av = MCA_avma();
    const unsigned long gen = MCA_stack_generation();
    try {
        return f();
    } catch (const MEVT_error& e) {
        // Errors passed on leave with MEVV_ERROR and the stack untouched, so that an outer handler
        // finds them as they were raised.
        if (passes_on(e.code)) throw;
        MEVV_ERROR = saved;
        // The saved stack pointer means something only in the stack it was taken from; when the
        // generation has changed, that stack has been replaced and the pointer must not be put
        // back.
        if (gen == MCA_stack_generation()) MCA_set_avma(av);
        return nullptr;
    }
}

// Releases the cells it holds when it goes out of scope.
class Cells {
public:
    // Keeps the addresses of the caller's pointers, not their values, so cells assigned after
    // construction are released too. The pointers must outlive this object and start out null. At
    // most kMax addresses are kept.
    Cells(std::initializer_list<MMMTheader**> c) {
        for (MMMTheader** p : c)
            if (n_ < kMax) cells_[n_++] = p;
    }
    ~Cells() {
        for (size_t i = 0; i < n_; ++i) MMMfree(*cells_[i]);
    }
    Cells(const Cells&) = delete;
    Cells& operator=(const Cells&) = delete;

private:
    static constexpr size_t kMax = 8;
    MMMTheader** cells_[kMax] = {};
    size_t n_ = 0;
};

bool is_float_or_complex(MMMTheader* x) {
    return MTR_is_cat(x, DOM_FLOAT) || MTR_is_cat(x, DOM_COMPLEX);
}

// Tells floats, and complex numbers with at least one float part, from exact numbers.
// MCA_isnonzero needs this because a float zero may be only the result of rounding.
bool has_float_part(MMMTheader* x) {
    if (MTR_is_cat(x, DOM_FLOAT)) return true;
    if (!MTR_is_cat(x, DOM_COMPLEX)) return false;
    const uint32_t* img = MCA_cat_image(x);
    return image_type(img + img[1]) == MCA_T_REAL || image_type(img + img[2]) == MCA_T_REAL;
}

// Zero as a number cell (both parts of a complex number).
bool is_zero(MMMTheader* x) {
    const uint32_t* img = MCA_cat_image(x);
    if (image_type(img) != MCA_T_COMPLEX) return MCA_get_sign(img) == 0;
    // The parts as the library holds them: a rational part's sign is that
    // of its numerator, which the image keeps apart.
    MCAT_stack_mark mark;
    MCAT_gen g = MCA_cat_to_pari(x);
    return MCAP::gcmp0(MCA_gen_component(g, 1)) && MCAP::gcmp0(MCA_gen_component(g, 2));
}

// A float quotient q with 0.5 <= q < 4.
bool stable(MCAT_gen q) {
    if (MCA_gen_type(q) != MCA_T_REAL || MCA_gen_is_special(q)) return false;
    if (MCA_gen_sign(q) < 0) return false;
    // The binary exponent e means 2^e <= q < 2^(e+1), so the range -1 to 1 covers 0.5 up to but
    // not including 4: 3.9 has e = 1 and passes, 4.0 has e = 2 and fails.
    const long e = MCA_gen_exponent(q);
    return MCA_gen_sign(q) > 0 && e >= -1 && e <= 1;
}

MMMTheader* to_float(MMMTheader* x) { return ZELV_services.to_float(x); }

// The arguments of a built-in call after its prologue (sons 1 ...).
size_t nargs(MMMTheader* call) { return MMMcounter(call) > 0 ? MMMcounter(call) - 1 : 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Generic operation
// ---------------------------------------------------------------------------
MMMTheader* MCA_calc_gen(MMMTheader* a, MMMTheader* b, MMMTheader** out, int code) {
    // Integers of up to 64 bits in machine arithmetic (128-bit results
    // cannot overflow); the library for the rest.
    int64_t p = 0, q = 0;
    if (MCA_int64_of(a, &p) && MCA_int64_of(b, &q)) {
        MCA_count_step();  // the poll comes as often as with the library
        const __int128 x = p, y = q;
        switch (code) {
        case MCA_OP_ADD:
            return store(MCA_new_int128(x + y), out);
        case MCA_OP_SUB:
            return store(MCA_new_int128(x - y), out);
        case MCA_OP_MUL:
            return store(MCA_new_int128(x * y), out);
        case MCA_OP_DIV:
            // A zero divisor leaves the switch, so that the general path below deals with it.
            if (q == 0) break;
            // (q = -1 divides every p; INT64_MIN % -1 would trap.)
            if (q == -1 || p % q == 0) return store(MCA_new_int128(x / y), out);
            {
                // The reduced fraction, denominator positive.
                uint64_t g = uint64_t(x < 0 ? -x : x), h = uint64_t(y < 0 ? -y : y);
                while (h != 0) {
                    const uint64_t r = g % h;
                    g = h;
                    h = r;
                }
                // (A coprime pair, 1/k above all, needs no division.)
                const __int128 n = g == 1 ? (y < 0 ? -x : x) : (y < 0 ? -x : x) / __int128(g);
                const unsigned __int128 d = g == 1 ? (unsigned __int128)(y < 0 ? -y : y)
                                                   : (unsigned __int128)(y < 0 ? -y : y) / g;
                return store(MCA_new_frac128(n, d), out);
            }
        case MCA_OP_MOD:
        case MCA_OP_DIVENT:
            if (y != 0) {
                // Euclidean: 0 <= r < |y|.
                __int128 r = x % y;
                // C++ remainders take the sign of the dividend, so a negative one is lifted by
                // |y|. For -7 and 3, r goes from -1 to 2 and the integer quotient is (-7 - 2) / 3
                // = -3; x - r is a multiple of y, so that division is exact.
                if (r < 0) r += y < 0 ? -y : y;
                return store(MCA_new_int128(code == MCA_OP_MOD ? r : (x - r) / y), out);
            }
            break;
        default:
            break;
        }
    }
    // Sums and products with a rational: GMP on the images.
    if (MMMTheader* r = MCA_rational_op(a, b, code)) return store(r, out);
    // Only floats and complex numbers hold the special values.
    if (!exact_number(a) || !exact_number(b)) {
        // RD_NAN is tested before the infinities because infinity_result relies on neither operand
        // being undefined. After both tests no special float reaches the library calls below.
        if (holds_nan(a) || holds_nan(b)) return store(MMMcopy(MCAC_rd_nan), out);
        if (holds_infinity(a) || holds_infinity(b)) return store(infinity_result(a, b, code), out);
    }
    MCAT_gen x = MCA_set_prec(MCA_cat_to_pari_rd(a));
    MCAT_gen y = MCA_set_prec(MCA_cat_to_pari_rd(b));
    MCAT_gen r = nullptr;
    switch (code) {
    case MCA_OP_SUB:
        r = MCAP::gsub(x, y);
        break;
    case MCA_OP_DIV:
        r = MCAP::gdiv(x, y);
        break;
    // The symmetric residue lies above -|y|/2 and goes up to |y|/2 inclusive. For 7 and 4, r = 3
    // exceeds 2 and becomes -1; for 6 and 4, r = 2 does not exceed 2 and stays.
    case MCA_OP_SYMMOD: {
        r = MCAP::gmod(x, y);
        MCAT_gen m = MCAP::gabs(y, prec);
        if (MCAP::gcmp(r, MCAP::gdivgs(m, 2)) > 0) r = MCAP::gsub(r, m);
        break;
    }
    case MCA_OP_MOD:
        r = MCAP::gmod(x, y);
        break;
    case MCA_OP_DIVENT:
        r = MCAP::gdivent(x, y);
        break;
    case MCA_OP_ADD:
        r = MCAP::gadd(x, y);
        break;
    case MCA_OP_MUL:
        r = MCAP::gmul(x, y);
        break;
    case MCA_OP_POW:
        r = power(x, y);
        break;
    default:
        // The converted operands are still on the library stack, so it is reset before the error
        // is raised.
        MCA_reset_avma();
        MEV_set_error(kErrUnknownOperator, "");
    }
    return store(MCA_init_cat_pari(r, 1), out);
}

// Adds k to the number held in *variable and replaces the cell there. The new cell is complete
// before the old one is released, so an error on the way leaves the variable as it was. The
// returned pointer is borrowed from *variable.
MMMTheader* MCA_plus_minus(MMMTheader** variable, long k) {
    int64_t v = 0;
    if (MCA_int64_of(*variable, &v)) {
        MCA_count_step();  // the poll comes as often as with the library
        // The sum is formed in 128 bits, so a value next to INT64_MAX or INT64_MIN cannot
        // overflow.
        MMMTheader* cell = MCA_new_int128(__int128(v) + k);
        MMMfree(*variable);
        *variable = cell;
        return cell;
    }
    // Larger integers and the other kinds of number go through the library; MCA_cat_to_pari raises
    // an error for a special float, so those cannot be stepped.
    MCAT_gen y = MCAP::gaddsg(k, MCA_cat_to_pari(*variable));
    MMMTheader* cell = MCA_init_cat_pari(y, 1);
    MMMfree(*variable);
    *variable = cell;
    return cell;
}

// Adds k by overwriting the magnitude word, which is allowed only when nobody else can see the
// change: the cell may have no references beyond the holders the caller accounts for, and the body
// must belong to this cell alone. On false nothing has been changed and the caller has to build a
// new cell.
bool MCA_step_int_in_place(MMMTheader* cell, int32_t holders, long k) {
    if (!cell || cell->getRef() != holders || cell->getType() != MMM_CAT || cell->getSize() < 4 ||
        MMMcounter(cell) != 1 || MTR_cat(cell) != DOM_INT)
        return false;
    MMMTheader* body = *MMMgetPtrAdr(cell, 0);
    if (!body || body->getRef() != 1 || body->getType() != MMM_NUMBER || body->getSize() != 12)
        return false;
    uint32_t* img = reinterpret_cast<uint32_t*>(body->getMem());
    if (image_type(img) != 1 || (img[1] & 0xffffu) != 3) return false;
    const int8_t s = int8_t(sign_ubyte(img));
    const int64_t v = s < 0 ? -int64_t(img[2]) : int64_t(img[2]);
    // The sign byte is not rewritten, so the result must keep the old sign. A positive value may
    // move within 3 to INT32_MAX and a negative one within INT32_MIN to -2: 5 with k = -2 becomes
    // 3 in place, but with k = -3 it would be 2, which has a shared cell, and is refused.
    const int64_t w = v + k;
    // The shared small values, a change of sign and values beyond a word
    // take a new cell.
    if (s > 0 ? (w < 3 || w > INT32_MAX) : (s == 0 || w > -2 || w < INT32_MIN)) return false;
    MCA_count_step();  // the poll comes as often as with a new cell
    img[2] = uint32_t(w < 0 ? -w : w);
    // The signatures of a one-word integer: its magnitude, for the body
    // and for the cell around it.
    body->setSig(img[2]);
    cell->setSig(img[2]);
    return true;
}

// Overwrites an integer cell with v under the same ownership conditions as MCA_step_int_in_place,
// but allows a change of sign and values of two magnitude words. False means that nothing was
// written.
bool MCA_set_int_in_place(MMMTheader* cell, int32_t holders, int64_t v) {
    if (!cell || cell->getRef() != holders || cell->getType() != MMM_CAT || cell->getSize() != 4 ||
        MMMcounter(cell) != 1)
        return false;
    const int16_t c = MTR_cat(cell);
    if (c != DOM_INT && c != CAT_BIG_INT) return false;
    MMMTheader* body = *MMMgetPtrAdr(cell, 0);
    if (!body || body->getRef() != 1 || body->getType() != MMM_NUMBER) return false;
    uint32_t* img = reinterpret_cast<uint32_t*>(body->getMem());
    const bool negative = v < 0;
    // Negating in unsigned arithmetic also gives the right magnitude for INT64_MIN, 2^63, where a
    // signed negation would overflow.
    const uint64_t m = negative ? 0 - uint64_t(v) : uint64_t(v);
    // The length counts two leading words plus one or two magnitude words: 5 needs 3 and 2^32
    // needs 4. The body is not resized, so it must already have this length. In the test below,
    // adding 1 to v as unsigned maps -1, 0, 1 and 2 to 0 to 3, so one comparison refuses these
    // four values.
    const uint32_t w = (m >> 32) != 0 ? 4u : 3u;
    // The same number of words, and none of the shared small values.
    if (image_type(img) != 1 || (img[1] & 0xffffu) != w || body->getSize() != 4 * w ||
        uint64_t(v) + 1u <= 3u)
        return false;
    MCA_count_step();  // the poll comes as often as with a new cell
    MCA_write_int64_image(cell, body, negative, m);
    return true;
}

// ---------------------------------------------------------------------------
// Absolute values and roots
// ---------------------------------------------------------------------------
MMMTheader* MCA_abs(MMMTheader* cell) {
    // Gives a new reference to the absolute value of a float or exact complex number. Null means
    // the case is not handled here, which covers integers, rationals and complex numbers with a
    // float part, so callers must be ready for it.
    const uint32_t* img = MCA_cat_image(cell);
    if (image_type(img) == MCA_T_REAL) {
        const uint8_t sb = sign_ubyte(img);
        // Only the sign byte has to change: 255 (-1) becomes 1 and RD_NINF becomes RD_INF. Zero,
        // positive floats, RD_INF and RD_NAN keep theirs, and the cell itself is then shared
        // instead of copied.
        const uint8_t nb = sb == 255 ? 1 : (sb == MCA_SIGN_NINF ? MCA_SIGN_INF : sb);
        if (nb == sb) return MMMcopy(cell);
        const size_t words = img[0] & 0xffffu;
        std::vector<uint32_t> copy(img, img + words);
        // The low 24 bits of this word are kept, and the change is made in a copy because the cell
        // may have other holders.
        copy[1] = (copy[1] & 0x00ffffffu) | (uint32_t(nb) << 24);
        return MCA_init_cat_image(copy.data(), words);
    }
    if (image_type(img) != MCA_T_COMPLEX) return nullptr;
    if (image_type(img + img[1]) == MCA_T_REAL || image_type(img + img[2]) == MCA_T_REAL)
        return nullptr;
    MCAT_gen z = MCA_cat_to_pari(cell);
    // The norm of an exact complex number is exact, so the root is taken exactly where possible: 3
    // + 4i has norm 25 and gives 5, while 1 + i has norm 2, which is no square, and gives the
    // expression 2^(1/2).
    MMMTheader* n = MCA_init_cat_pari(MCAP::gnorm(z), 1);
    MMMTheader* root = MCA_issqr(n);
    if (root) {
        MMMfree(n);
        return root;
    }
    MMMTheader* op = ZELV_services.power_operator();
    if (!op) {
        MMMfree(n);
        return nullptr;
    }
    MMMTheader* e = MTR_new_cat_expr(op, 2, n, MCAC_half);
    // The expression keeps its own reference to n, so the one held here is given up.
    MMMfree(n);
    return e;
}

// Returns the exact square root of a non-negative integer or rational in a new cell, or null when
// there is none. Floats give null as well. The stack is reset on the failing paths because no cell
// is built there to do it.
MMMTheader* MCA_issqr(MMMTheader* cell) {
    if (MCA_is_neg(cell)) return nullptr;
    const uint32_t* img = MCA_cat_image(cell);
    const int t = image_type(img);
    if (t != MCA_T_INT && t != MCA_T_FRAC) return nullptr;
    MCAT_gen x = MCA_cat_to_pari(cell);
    if (t == MCA_T_INT) {
        if (!MCAP::carreparfait(x)) {
            MCA_reset_avma();
            return nullptr;
        }
        return MCA_init_cat_pari(MCAP::racine(x), 1);
    }
    // A fraction in lowest terms is a square only if its numerator and denominator both are: 9/4
    // gives 3/2, while 9/2 fails on the denominator.
    MCAT_gen n = MCAP::numer(x), d = MCAP::denom(x);
    if (!MCAP::carreparfait(n) || !MCAP::carreparfait(d)) {
        MCA_reset_avma();
        return nullptr;
    }
    return MCA_init_cat_pari(MCAP::gdiv(MCAP::racine(n), MCAP::racine(d)), 1);
}

int MCA_is_abs_half(MMMTheader* cell) {
    if (MCM_equal_intern(cell, MCAC_half)) return 1;
    if (MCM_equal_intern(cell, MCAC_half_)) return -1;
    return 0;
}

MMMTheader* MCA_length(MMMTheader* cell) {
    MCAT_gen x = MCA_cat_to_pari(cell);
    MCAT_gen len;
    {
        // A low precision is enough, since the logarithm is only an estimate that is corrected for
        // integers. The digit count is set after the guard has saved it, so it is restored at the
        // end of the block.
        PrecGuard guard(4);
        MCAV_DEC_DIGITS = 10;
        MCAT_gen ax = MCAP::gabs(x, 4);
        // Adding 1/2 keeps the logarithm defined for 0. For 999 the quotient is about 2.9998, and
        // adding 1 and truncating gives 3; for 0 it is about -0.3, which gives 0.
        MCAT_gen l =
            MCAP::gdiv(MCAP::glog(MCAP::gadd(ax, MCAP::ghalf()), 4), MCAP::glog(MCAP::stoi(10), 4));
        len = MCAP::gtrunc(MCAP::gaddsg(1, l));
        // The estimate can be one off near powers of ten; an integer's
        // length is made exact: 10^(n-1) <= |x| < 10^n.
        if (MCA_gen_type(ax) == MCA_T_INT && MCA_gen_sign(ax) != 0) {
            // Starting from at least 1 keeps the exponent n - 1 from being negative. The first
            // loop lowers n while 10^(n-1) is above |x|, the second raises it while 10^n is not:
            // an estimate of 4 for 999 falls to 3, because 999 < 10^3.
            long n = MCAP::itos(len);
            if (n < 1) n = 1;
            MCAT_gen ten = MCAP::stoi(10);
            while (n > 1 && MCAP::gcmp(ax, MCAP::gpuigs(ten, n - 1)) < 0) --n;
            while (MCAP::gcmp(ax, MCAP::gpuigs(ten, n)) >= 0) ++n;
            len = MCAP::stoi(n);
        }
    }
    return MCA_init_cat_pari(len, 1);
}

// ---------------------------------------------------------------------------
// Lists
// ---------------------------------------------------------------------------
MMMTheader* MCA_pari_vector_to_cat_list(MCAT_gen f, bool negative) {
    // A library length counts one more than the number of components, hence the - 1 and the tests
    // against 1 and 2. A factorisation of k rows becomes a flat list of 2k + 1 entries, the sign
    // and then prime and exponent in turn: -12 gives -1, 2, 2, 3, 1. Without columns only the sign
    // is left.
    MCAT_gen primes = MCA_gen_length(f) > 1 ? MCA_gen_component(f, 1) : nullptr;
    MCAT_gen exps = MCA_gen_length(f) > 2 ? MCA_gen_component(f, 2) : nullptr;
    const long k = primes ? MCA_gen_length(primes) - 1 : 0;
    MNST_ref list(MTR_new_cat_stat_list(size_t(2 * k + 1)));
    *MMMgetPtrAdr(list, 0) = MMMcopy(negative ? MCAC_one_ : MCAC_one);
    for (long i = 1; i <= k; ++i) {
        *MMMgetPtrAdr(list, size_t(2 * i - 1)) = MCA_init_cat_pari(MCA_gen_component(primes, i), 0);
        *MMMgetPtrAdr(list, size_t(2 * i)) = MCA_init_cat_pari(MCA_gen_component(exps, i), 0);
    }
    // The cells above are built with reset 0 because the factorisation still lies on the library
    // stack; it can be dropped only after the last component has been copied.
    MCA_reset_avma();
    MSG_sig(list);
    return list.release();
}

MMMTheader* MCA_pari_matrix_to_cat_list(MCAT_gen m) {
    // Library matrices are stored by columns, so the row count is read from the first column, and
    // a matrix without columns gives an empty list. Entry (i, j) is component i of component j,
    // which the loops below turn into lists of rows.
    const long c = MCA_gen_length(m) - 1;
    const long n = c > 0 ? MCA_gen_length(MCA_gen_component(m, 1)) - 1 : 0;
    MNST_ref rows(MTR_new_cat_stat_list(size_t(n)));
    for (long i = 1; i <= n; ++i) {
        // Each row is hung into the outer list before it is filled, so it is released with that
        // list if a conversion fails. Its signature is set when it is complete and before that of
        // the outer list.
        MMMTheader* row = MTR_new_cat_stat_list(size_t(c));
        *MMMgetPtrAdr(rows, size_t(i - 1)) = row;
        for (long j = 1; j <= c; ++j)
            *MMMgetPtrAdr(row, size_t(j - 1)) =
                MCA_init_cat_pari(MCA_gen_component(MCA_gen_component(m, j), i), 0);
        MSG_sig(row);
    }
    MSG_sig(rows);
    return rows.release();
}

// ---------------------------------------------------------------------------
// Rational powers
// ---------------------------------------------------------------------------
namespace {

bool is_half(MCAT_gen r) { return MCAP::gegal(r, MCAP::ghalf()); }

bool fits_word(MCAT_gen x) {
    if (MCA_gen_type(x) != MCA_T_INT) return false;
    if (MCA_gen_sign(x) == 0) return true;
    // A length above 3 means more than one magnitude word. A single word can still exceed the
    // signed 32-bit range, so the bounds are compared as well.
    if (MCA_gen_length(x) > 3) return false;
    const MCAT_gen lo = MCAP::stoi(-2147483647L - 1), hi = MCAP::stoi(2147483647L);
    return MCAP::gcmp(x, lo) >= 0 && MCAP::gcmp(x, hi) <= 0;
}

MCAT_gen raise(MCAT_gen root, MCAT_gen p) {
    return MCAP::gcmp1(p) ? root : MCAP::gpui(root, p, prec);
}

// Tries x^(p/q) for a small integer x with doubles: the q-th root is rounded to the nearest
// integer and accepted only if its q-th power gives x again. For x = 8, p = 2, q = 3 the root is 2
// and *out is 4; for x = 9 the rounded root is 2, 2^3 is not 9, and the result is 0 with *out
// untouched.
int ispower_hardware(MCAT_gen x, MCAT_gen p, long q, MCAT_gen* out) {
    const double v = double(MCAP::itos(x));
    const double root = std::floor(std::pow(v, 1.0 / double(q)) + 0.5);
    if (std::pow(root, double(q)) != v) return 0;
    MCAT_gen r = root == 0 ? MCAP::gzero() : MCAP::stoi(long(root));
    *out = raise(r, p);
    return 1;
}

int ispower(MCAT_gen x, MCAT_gen p, MCAT_gen q, MCAT_gen* out) {
    // The low-precision float root only proposes a candidate. The exact comparison of t^q with x
    // below decides, so rounding can never make a wrong power pass.
    MCAT_gen y = MCAP::gpui(MCAP::gtofp(x, 4), MCAP::ginv(q), 4);
    if (MCA_gen_type(y) != MCA_T_REAL) return 0;
    long e = 0;
    MCAT_gen t = MCAP::grndtoi(y, &e);
    // A positive error exponent means that the float did not carry enough bits to fix the integer.
    if (e > 0) return 0;
    if (!MCAP::gegal(MCAP::gpui(t, q, prec), x)) return 0;
    *out = raise(t, p);
    return 1;
}

int ispower2_hardware(MCAT_gen x, MCAT_gen p, MCAT_gen* out) {
    const long v = MCAP::itos(x);
    const double a = std::fabs(double(v));
    const double s = std::floor(std::sqrt(a) + 0.5);
    if (s * s != a) return 0;
    MCAT_gen r = s == 0 ? MCAP::gzero() : MCAP::stoi(long(s));
    // A negative x has the root s * i, so -9 gives 3i, which is then raised to p: for p = 3 the
    // result is (3i)^3 = -27i.
    if (v < 0) r = MCAP::gmul(r, MCAP::gi());
    *out = raise(r, p);
    return 1;
}

int ispower2(MCAT_gen x, MCAT_gen p, MCAT_gen* out) {
    const bool negative = MCA_gen_sign(x) < 0;
    // The root is taken of |x|, so the sign is flipped in the caller's object. It is put back only
    // when x is not a square; after success x stays positive, and a caller that still needs it
    // must pass a copy.
    if (negative) MCA_gen_set_sign(x, 1);
    if (!MCAP::carreparfait(x)) {
        if (negative) MCA_gen_set_sign(x, -1);
        return 0;
    }
    MCAT_gen r = MCAP::racine(x);
    if (negative) r = MCAP::gmul(r, MCAP::gi());
    *out = raise(r, p);
    return 1;
}

}  // namespace

// Splits x^r for an integer x into *factor times x^*rest with 0 <= *rest < 1. A negative x is made
// positive in place when the half power is split off, so *rest applies to x as it stands
// afterwards. The result is 0 only for r = 1/2 and a positive x that is no square, where nothing
// could be split off.
int MCA_normal_rational(MCAT_gen x, MCAT_gen r, MCAT_gen* rest, MCAT_gen* factor) {
    MCAT_gen fl = MCAP::gfloor(r);
    if (!(MCAP::gcmp0(fl) && is_half(r))) {
        *rest = MCAP::gsub(r, fl);
        *factor = MCAP::gpui(x, fl, prec);
        if (!is_half(*rest)) return 1;
        // The half power of a negative number contributes the factor i. For (-2)^(3/2) the floor
        // is 1 and the factor starts as -2; here x becomes 2 and the factor -2i, and as 2 is no
        // square, the rest 1/2 remains on 2.
        if (MCA_gen_sign(x) < 0) {
            MCA_gen_set_sign(x, 1);
            *factor = MCAP::gmul(*factor, MCAP::gi());
        }
        if (!MCAP::carreparfait(x)) return 1;
    } else {
        *rest = r;
        bool imaginary = false;
        if (MCA_gen_sign(x) < 0) {
            MCA_gen_set_sign(x, 1);
            *factor = MCAP::gi();
            imaginary = true;
        } else {
            *factor = MCAP::gun();
        }
        // For r = 1/2 and a non-square, taking out i still counts as a change: -2 gives the factor
        // i with 2^(1/2) left over. A square goes on to the common end, where the root joins the
        // factor and the rest becomes 0: 4^(5/2) has the factor 16 there, and 16 * 2 = 32.
        if (!MCAP::carreparfait(x)) return imaginary ? 1 : 0;
    }
    *rest = MCAP::gzero();
    *factor = MCAP::gmul(*factor, MCAP::racine(x));
    return 1;
}

// Finds x^e for an integer x when the result is exact, returning 1 with *out set, else 0. Only
// denominator 2 accepts a negative x, whose root is a multiple of i; for other denominators a
// negative base is refused.
int MCA_normal_rational_int(MCAT_gen x, MCAT_gen e, MCAT_gen* out) {
    if (MCAP::gcmp1(x)) {
        *out = MCAP::gun();
        return 1;
    }
    MCAT_gen q = MCAP::denom(e);
    if (!MCAP::gegal(q, MCAP::gdeux())) {
        if (MCA_gen_sign(x) < 0) return 0;
        return MCA_normal_rational_int_1(x, e, out);
    }
    return MCA_normal_rational_int_2(x, e, out);
}

int MCA_normal_rational_int_2(MCAT_gen x, MCAT_gen e, MCAT_gen* out) {
    MCAT_gen p = MCAP::numer(e);
    return fits_word(x) ? ispower2_hardware(x, p, out) : ispower2(x, p, out);
}

int MCA_normal_rational_int_1(MCAT_gen x, MCAT_gen e, MCAT_gen* out) {
    MCAT_gen p = MCAP::numer(e), q = MCAP::denom(e);
    if (fits_word(x) && fits_word(q)) {
        const long qq = MCAP::itos(q);
        const long xx = MCAP::itos(x);
        // A root of at least 2 needs x >= 2^q, so a q larger than log2(x) + 1 cannot work: for x =
        // 20 and q = 7 the bound is about 5.3. Zero is refused here too, since its logarithm is
        // minus infinity; 1 is answered earlier by MCA_normal_rational_int.
        if (double(qq) > std::log(double(xx)) / std::log(2.0) + 1.0) return 0;
        return ispower_hardware(x, p, qq, out);
    }
    // The same bound in a weaker form for large numbers: x >= 2^q implies x > q, so any other pair
    // is refused without computing a root.
    if (MCAP::gcmp(q, x) < 0) return ispower(x, p, q, out);
    return 0;
}

int MCA_perfect_powers(MCAT_gen x, MCAT_gen e, MCAT_gen* out) {
    if (MCA_gen_type(x) == MCA_T_INT) return MCA_normal_rational_int(x, e, out);
    if (MCA_gen_type(x) != MCA_T_FRAC) return 0;
    MCAT_gen n = nullptr, d = nullptr;
    // The parts are copied because the square root code may change a sign in place. Both must be
    // perfect powers: (8/27)^(2/3) gives 4 and 9, hence 4/9, while (8/5)^(2/3) fails on the
    // denominator.
    if (!MCA_normal_rational_int(MCAP::gcopy(MCAP::numer(x)), e, &n)) return 0;
    if (!MCA_normal_rational_int(MCAP::gcopy(MCAP::denom(x)), e, &d)) return 0;
    *out = MCAP::gdiv(n, d);
    return 1;
}

// ---------------------------------------------------------------------------
// Numeric tests
// ---------------------------------------------------------------------------
int MCA_isnonzero(MMMTheader* x) {
    if (MCA_is_number(x)) {
        // Returns 1 for nonzero, -1 for zero and 0 for undecided. A float zero may stand for a
        // tiny value that was rounded away, so it is undecided, whereas an exact zero is certain.
        if (has_float_part(x)) return is_zero(x) ? 0 : 1;
        return is_zero(x) ? -1 : 1;
    }
    MMMTheader* t = nullptr;
    MMMTheader* u = nullptr;
    Cells hold{&t, &u};
    t = caught([x] { return to_float(x); });
    if (!t || !is_float_or_complex(t) || is_zero(t)) return 0;
    {
        // The value is computed again with one more word of precision. Rounding noise usually
        // changes its size with the precision, a true nonzero value hardly does, so the quotient
        // of the two magnitudes must pass stable. Nothing but a number is ever reported as zero
        // here.
        PrecGuard guard(prec + 1);
        u = caught([x] { return to_float(x); });
    }
    if (!u || !is_float_or_complex(u) || is_zero(u)) return 0;
    if (!MCA_isfinite(MCA_cat_image(t)) || !MCA_isfinite(MCA_cat_image(u))) return 0;
    MCAT_stack_mark mark;
    MCAT_gen at = MCAP::gabs(MCA_cat_to_pari(t), prec);
    MCAT_gen au = MCAP::gabs(MCA_cat_to_pari(u), prec);
    return stable(MCAP::gdiv(at, au)) ? 1 : 0;
}

int MCA_isless(MMMTheader* a, MMMTheader* b) {
    const auto exact = [](MMMTheader* c) {
        return MTR_is_cat(c, DOM_INT) || MTR_is_cat(c, CAT_BIG_INT) || MTR_is_cat(c, DOM_RAT);
    };
    if (exact(a) && exact(b)) {
        MCAT_stack_mark mark;
        // Exact numbers are always decided, and equal ones count as not less, so the result is -1
        // for 3 and 3.
        return MCAP::gcmp(MCA_cat_to_pari_nn(a), MCA_cat_to_pari_nn(b)) < 0 ? 1 : -1;
    }
    MMMTheader *A = nullptr, *B = nullptr, *d = nullptr, *D = nullptr;
    MMMTheader *A2 = nullptr, *B2 = nullptr, *D2 = nullptr;
    Cells hold{&A, &B, &d, &D, &A2, &B2, &D2};
    // A kernel error ends the steps early and leaves the later pointers null; the test below then
    // answers undecided, and hold releases what had been made. The difference d is kept as an
    // expression, so that it can be evaluated again at the higher precision.
    caught([&]() -> MMMTheader* {
        A = to_float(a);
        B = to_float(b);
        d = ZELV_services.minus(a, b);
        D = d ? to_float(d) : nullptr;
        return nullptr;
    });
    if (!A || !B || !D || !is_float_or_complex(A) || !is_float_or_complex(B) ||
        !is_float_or_complex(D) || is_zero(D))
        return 0;
    {
        PrecGuard guard(prec + 1);
        caught([&]() -> MMMTheader* {
            A2 = to_float(a);
            B2 = to_float(b);
            D2 = to_float(d);
            return nullptr;
        });
    }
    if (!A2 || !B2 || !D2) return 0;
    // A difference that vanishes at the higher precision is undecided, not
    // a division by zero.
    if (is_float_or_complex(D2) && is_zero(D2)) return 0;
    for (MMMTheader* v : {A, B, D, A2, B2, D2})
        if (!is_float_or_complex(v) || !MCA_isfinite(MCA_cat_image(v))) return 0;
    MCAT_stack_mark mark;
    const auto complex = [](MMMTheader* v) { return MTR_is_cat(v, DOM_COMPLEX); };
    // An imaginary part that keeps its size and sign at both precisions is taken as real evidence
    // that the operand is complex. Such an operand has no order, and the answer is then -1, not
    // less.
    const auto imag_stable = [](MMMTheader* u, MMMTheader* v) {
        return stable(MCAP::gdiv(MCAP::gimag(MCA_cat_to_pari(u)), MCAP::gimag(MCA_cat_to_pari(v))));
    };
    if (complex(A)) return complex(A2) && imag_stable(A, A2) ? -1 : 0;
    // An operand that is complex at only one of the two precisions is undecided.
    if (complex(A2)) return 0;
    if (complex(B)) return complex(B2) && imag_stable(B, B2) ? -1 : 0;
    if (complex(B2)) return 0;
    if (!MTR_is_cat(D, DOM_FLOAT) || !MTR_is_cat(D2, DOM_FLOAT)) return 0;
    MCAT_gen dd = MCA_cat_to_pari(D);
    if (!stable(MCAP::gdiv(dd, MCA_cat_to_pari(D2)))) return 0;
    // D is a - b and known to be nonzero, so its sign settles the order: for 2 and 3 it is
    // negative and the result is 1.
    return MCA_gen_sign(dd) > 0 ? -1 : 1;
}

// ---------------------------------------------------------------------------
// Built-ins
// ---------------------------------------------------------------------------
MMMTheader* MCA_eval_frandom(MMMTheader* call, int32_t context, int32_t flags,
                             MMMTheader* function) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MCA_eval_frandom);
    MMMTheader* args = nullptr;
    // When header_func returns true the call is already finished and args holds its result, which
    // is handed on with its reference. Otherwise args is the prepared call, and own releases it on
    // every way out.
    if (ZELV_services.header_func(call, context, flags, function, MCA_PROLOGUE_FUNC, 0, &args))
        return args;
    const MNST_ref own(args);
    const size_t n = nargs(args);
    if (n > 1) MEV_set_error(kErrArgCount, fn);
    if (n == 0) return MCA_random_float(randfloatseed);
    MMMTheader* s = MTR_son(args, 1);
    if (!MTR_is_cat(s, DOM_INT) && !MTR_is_cat(s, CAT_BIG_INT)) MEV_set_error(kErrIllegalArg, fn);
    const uint32_t* img = MCA_cat_image(s);
    // Only the word after the two leading ones seeds the generator, and the sign is ignored, so 7
    // and -7 give the same number. Zero is recognised by its sign byte without reading a magnitude
    // word.
    uint32_t state = (img[1] >> 24) == 0 ? 0 : img[2];
    MNST_ref x(MCA_random_float(state));
    // The seed cell is made after the draw, so it holds the state as the draw leaves it. The list
    // returned is the seed followed by the random number.
    MNST_ref seed(MCA_init_cat_pari(MCAP::utoi(state), 1));
    MMMTheader* list = MTR_new_cat_stat_list(2);
    *MMMgetPtrAdr(list, 0) = seed.release();
    *MMMgetPtrAdr(list, 1) = x.release();
    MSG_sig(list);
    return list;
}

MMMTheader* MCA_eval_isnonzero(MMMTheader* call, int32_t context, int32_t flags,
                               MMMTheader* function) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MCA_eval_isnonzero);
    MMMTheader* args = nullptr;
    if (ZELV_services.header_func(call, context, flags, function, MCA_PROLOGUE_FUNC_1, 512, &args))
        return args;
    const MNST_ref own(args);
    if (nargs(args) != 1) MEV_set_error(kErrArgCount, fn);
    return answer(MCA_isnonzero(MTR_son(args, 1)));
}

MMMTheader* MCA_eval_isless(MMMTheader* call, int32_t context, int32_t flags,
                            MMMTheader* function) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MCA_eval_isless);
    MMMTheader* args = nullptr;
    if (ZELV_services.header_func(call, context, flags, function, MCA_PROLOGUE_FUNC_1, 512, &args))
        return args;
    const MNST_ref own(args);
    if (nargs(args) != 2) MEV_set_error(kErrArgCount, fn);
    return answer(MCA_isless(MTR_son(args, 1), MTR_son(args, 2)));
}

MMMTheader* MCA_eval_lambertW(MMMTheader* call, int32_t context, int32_t flags,
                              MMMTheader* function) {
    MMMTheader* args = nullptr;
    if (ZELV_services.header_func(call, context, flags, function, MCA_PROLOGUE_FUNC, 0, &args))
        return args;
    const MNST_ref own(args);
    const size_t n = nargs(args);
    // A call with an unsuitable number of arguments, a branch that is not a DOM_INT or an argument
    // without a float value is returned as it stands instead of raising an error. The extra
    // reference is needed because own gives up its own.
    if (n != 1 && n != 2) return MMMcopy(args);
    long k = 0;
    if (n == 2) {
        if (!MTR_is_cat(MTR_son(args, 1), DOM_INT)) return MMMcopy(args);
        k = MCA_int_value(MTR_son(args, 1));
    }
    // The number is the last argument and the branch, if given, the first; with one argument the
    // branch is 0.
    MMMTheader* x = to_float(MTR_son(args, n));
    const MNST_ref ownx(x);
    if (!is_float_or_complex(x)) return MMMcopy(args);
    return MCA_init_cat_pari(MCA_lambert_w(MCA_cat_to_pari(x), k, prec), 1);
}

// Pairs each built-in with its code. The name table below has the same order and length, so a new
// built-in needs an entry at the same place in both and a larger MCA_CODE_COUNT.
const MTRT_code_decl MCA_code_decls[MCA_CODE_COUNT] = {
    {MTR_code_fn(MCA_eval_frandom), MTR_CODE_MCA_eval_frandom},
    {MTR_code_fn(MCA_eval_isnonzero), MTR_CODE_MCA_eval_isnonzero},
    {MTR_code_fn(MCA_eval_isless), MTR_CODE_MCA_eval_isless},
    {MTR_code_fn(MCA_eval_lambertW), MTR_CODE_MCA_eval_lambertW},
};

const char* const MCA_builtin_names[MCA_CODE_COUNT] = {
    MTR_builtin_name(MTR_CODE_MCA_eval_frandom), MTR_builtin_name(MTR_CODE_MCA_eval_isnonzero),
    MTR_builtin_name(MTR_CODE_MCA_eval_isless), MTR_builtin_name(MTR_CODE_MCA_eval_lambertW)};
