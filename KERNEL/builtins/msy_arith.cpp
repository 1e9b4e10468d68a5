// The arithmetic family: one dispatcher per kind applies the routine of the
// called member to its argument.
#include "builtins/msy_arith.h"

#include <cmath>

#include "arith/mca_number.h"
#include "arith/mca_ops.h"
#include "arith/mca_pari.h"
#include "arith/mca_pari_family.h"
#include "arith/mca_precision.h"
#include "base/mbs_idents.h"
#include "store/mtr_code.h"
#include "arith/mrd_infinity.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_header.h"
#include "lang/mev_index.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_code.h"
#include "store/mtr_codes.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mtr_names.h"
#include "lang/mev_frame.h"

namespace {
constexpr int32_t kColCall = 22;
constexpr int32_t kColBool = MEV_COL_CAT + DOM_BOOL;
constexpr const char* kFactName = "specfunc::fact";
// log10(2): decimal digits per binary digit.
constexpr double kLog10Of2 = 0.301029995663981;
// Digits beyond DIGITS for the fraction of a converted value.
constexpr double kFracGuardDigits = 10.0;

typedef MCAT_gen (*routine1_fn)(MCAT_gen);
typedef MCAT_gen (*routine2_fn)(MCAT_gen, long);
typedef MCAT_gen (*routine3_fn)(MCAT_gen, MCAT_gen, MCAT_gen, long);

size_t nargs(MMMTheader* call) { return MMMcounter(call) - 1; }

// The name for messages: the called identifier, else the member's name.
const char* called_name(MMMTheader* call, MMMTheader* exec) {
    if (MMMcounter(call) > 0 && MTR_is_cat(MTR_son(call, 0), DOM_IDENT))
        return MNS_ident_text(MTR_son(call, 0));
    if (MTR_is_cat(exec, DOM_EXEC) && MMMcounter(exec) > 2 &&
        MTR_is_cat(MTR_son(exec, 2), DOM_STRING))
        return MSR_get_string(MTR_son(exec, 2));
    return "";
}

// The routine's code cell (son 1 of the member's executable object).
MMMTheader* routine_code(MMMTheader* exec) {
    if (!MTR_is_cat(exec, DOM_EXEC) || MMMcounter(exec) < 2) MEV_set_error(kErrInternal, "arith");
    MMMTheader* code = MTR_son(exec, 1);
    if (!code || code->getType() != MMM_CODE) MEV_set_error(kErrInternal, "arith");
    return code;
}

template <class F>
bool is_routine(MTRTfunction r, F* f) {
    return r == MTR_code_fn(f);
}

// Routines that take one number and no precision.
bool is_unary(MTRTfunction r) {
    return is_routine(r, MSY_fact) || is_routine(r, MSY_round) || is_routine(r, MSY_trunc) ||
           is_routine(r, MCAP::gceil) || is_routine(r, MCAP::gfloor) || is_routine(r, MCAP::gfrac);
}

// Routines that convert a non-number argument to a float first and take
// a decimal clean-up of float arguments.
bool is_rounding(MTRTfunction r) {
    return is_routine(r, MSY_round) || is_routine(r, MSY_trunc) || is_routine(r, MCAP::gceil) ||
           is_routine(r, MCAP::gfloor) || is_routine(r, MCAP::gfrac);
}

bool is_integer(MMMTheader* x) { return MTR_is_cat(x, DOM_INT) || MTR_is_cat(x, CAT_BIG_INT); }

int image_type(const uint32_t* img) { return int(img[0] >> 24); }
uint8_t sign_byte(const uint32_t* img) { return uint8_t(img[1] >> 24); }
int32_t real_exponent(const uint32_t* img) { return int32_t(img[1] & 0xffffffu) - 0x800000; }

// The binary exponent of the largest finite non-zero float in a number
// image (a real, or a part of a complex number); INT32_MIN without one.
int32_t float_exponent(const uint32_t* img) {
    if (image_type(img) == MCA_T_COMPLEX)
        return std::max(float_exponent(img + img[1]), float_exponent(img + img[2]));
    if (image_type(img) != MCA_T_REAL) return INT32_MIN;
    const uint8_t sb = sign_byte(img);
    return sb == 1 || sb == 0xff ? real_exponent(img) : INT32_MIN;
}

bool has_float_part(MCAT_gen g) {
    const int t = MCA_gen_type(g);
    if (t == MCA_T_REAL) return true;
    if (t != MCA_T_COMPLEX) return false;
    return MCA_gen_type(MCA_gen_component(g, 1)) == MCA_T_REAL ||
           MCA_gen_type(MCA_gen_component(g, 2)) == MCA_T_REAL;
}

// The float parts of g brought to p words; exact parts stay.
MCAT_gen to_precision(MCAT_gen g, int32_t p) {
    const int t = MCA_gen_type(g);
    if (t == MCA_T_REAL) return MCAP::gtofp(g, p);
    if (t != MCA_T_COMPLEX) return g;
    return MCAP::mkcomplex(to_precision(MCA_gen_component(g, 1), p),
                           to_precision(MCA_gen_component(g, 2), p));
}

// DIGITS and the working precision as they were, set again on leaving.
class precision_guard {
public:
    precision_guard() : digits_(MCAV_DEC_DIGITS), prec_(prec) {}
    ~precision_guard() {
        MCAV_DEC_DIGITS = digits_;
        prec = prec_;
    }
    precision_guard(const precision_guard&) = delete;
    precision_guard& operator=(const precision_guard&) = delete;

private:
    int32_t digits_;
    int32_t prec_;
};

// The DIGITS for which MSYV_EPS was computed.
int32_t eps_digits = -1;

// 10^DIGITS in library form; the cell MSYV_EPS is rebuilt when DIGITS
// changed. Leaves the stack pointer where it is.
MCAT_gen current_eps() {
    if (!MSYV_EPS || eps_digits != MCAV_DEC_DIGITS) {
        MCAT_gen v = MCAP::gpui(MCAP::stoi(10), MCAP::stoi(MCAV_DEC_DIGITS), prec);
        MMMTheader* cell = MCA_init_cat_pari(v, 0);
        MMMfree(MSYV_EPS);
        MSYV_EPS = cell;
        eps_digits = MCAV_DEC_DIGITS;
    }
    return MCA_cat_to_pari(MSYV_EPS);
}

// Applies a routine of the arithmetic dispatcher. The library has no
// floor, ceiling, fractional part or truncation of complex numbers: those
// act on the real and imaginary parts.
MCAT_gen apply_arith(MTRTfunction r, MCAT_gen g) {
    if (is_rounding(r) && !is_routine(r, MSY_round) && MCA_gen_type(g) == MCA_T_COMPLEX)
        return MCAP::mkcomplex(apply_arith(r, MCA_gen_component(g, 1)),
                               apply_arith(r, MCA_gen_component(g, 2)));
    if (is_unary(r)) return reinterpret_cast<routine1_fn>(r)(g);
    return reinterpret_cast<routine2_fn>(r)(g, prec);
}

// Results of the transcendental functions at the special floats.
enum class special { nan, inf, ninf, zero, one, minus_one, two, half_pi, minus_half_pi };

struct special_row {
    int32_t code;
    special at_inf;
    special at_ninf;
};

const special_row kSpecialRows[] = {
    {MTR_CODE_gach, special::inf, special::nan},
    {MTR_CODE_gash, special::inf, special::ninf},
    {MTR_CODE_gatan, special::half_pi, special::minus_half_pi},
    {MTR_CODE_gch, special::inf, special::inf},
    {MTR_CODE_gexp, special::inf, special::zero},
    {MTR_CODE_glog, special::inf, special::nan},
    {MTR_CODE_gsh, special::inf, special::ninf},
    {MTR_CODE_gsqrt, special::inf, special::nan},
    {MTR_CODE_gth, special::one, special::minus_one},
    {MTR_CODE_gzeta, special::one, special::nan},
    {MTR_CODE_ggamma, special::inf, special::nan},
    {MTR_CODE_gpsi, special::inf, special::nan},
    {MTR_CODE_gerfc, special::zero, special::two},
    {MTR_CODE_eint1, special::zero, special::ninf},
    {MTR_CODE_gsinint, special::half_pi, special::minus_half_pi},
    {MTR_CODE_gcosint, special::zero, special::zero},
};

// A float of the working precision.
MMMTheader* special_value(special s) {
    switch (s) {
    case special::inf:
        return MSY_make_rdinfinity(1);
    case special::ninf:
        return MSY_make_rdinfinity(-1);
    case special::nan:
        return MSY_make_rdinfinity(0);
    case special::zero:
        return MCA_init_cat_pari(MCAP::gtofp(MCAP::gzero(), prec), 1);
    case special::one:
        return MCA_init_cat_pari(MCAP::gtofp(MCAP::gun(), prec), 1);
    case special::minus_one:
        return MCA_init_cat_pari(MCAP::gtofp(MCAP::stoi(-1), prec), 1);
    case special::two:
        return MCA_init_cat_pari(MCAP::gtofp(MCAP::gdeux(), prec), 1);
    case special::half_pi:
        return MCA_init_cat_pari(MCAP::gshift(MCAP::mppi(prec), -1), 1);
    case special::minus_half_pi:
        return MCA_init_cat_pari(MCAP::gneg(MCAP::gshift(MCAP::mppi(prec), -1)), 1);
    }
    return MSY_make_rdinfinity(0);
}

// The transcendental routine's value at a special float (sign byte sb).
MMMTheader* trans_special(MMMTheader* code, uint8_t sb) {
    if (sb == MCA_SIGN_NAN) return special_value(special::nan);
    MNST_ref number(MTR_find_number_for_code(code));
    const int32_t c = MCA_int_value(number);
    for (const special_row& row : kSpecialRows)
        if (row.code == c) return special_value(sb == MCA_SIGN_INF ? row.at_inf : row.at_ninf);
    return special_value(special::nan);
}

// A one-argument call of an interval offered to the interval domain's
// member of the same name; null when there is none.
MMMTheader* interval_member(MMMTheader* args, int32_t context, int32_t flags, MMMTheader* exec) {
    if (MMMcounter(args) != 2 || !MTR_is_cat(MTR_son(args, 1), DOM_INTERVAL)) return nullptr;
    MMMTheader* answer = nullptr;
    if (MEV_domain_func(args, context, flags, exec, 1, MEV_OVL_NO_ERROR | MEV_OVL_BASE, 1, -1, 0,
                        &answer))
        return answer;
    return nullptr;
}

// The call (taken over) with its single argument replaced by value.
MMMTheader* with_argument(MMMTheader* args, MMMTheader* value) {
    if (MTR_son(args, 1) == value) return args;
    MMMchange(&args);
    MMMreplace(MMMgetPtrAdr(args, 1), value);
    MSG_sig(args);
    return args;
}

}  // namespace

// ---------------------------------------------------------------------------
// Own routines
// ---------------------------------------------------------------------------
MCAT_gen MSY_fact(MCAT_gen n) {
    if (MCA_gen_type(n) != MCA_T_INT || MCAP::gsigne(n) < 0)
        MEV_set_error(kErrNonNegInt, kFactName);
    if (MCAP::gcmp(n, MCAP::stoi(INT32_MAX)) > 0) MEV_set_error(kErrTooLarge, kFactName);
    return MCA_factorial(MCAP::itos(n));
}

MCAT_gen MSY_round(MCAT_gen x) { return MCAP::grndtoi(x, nullptr); }

MCAT_gen MSY_trunc(MCAT_gen x) { return MCAP::gcvtoi(x, nullptr); }

MCAT_gen MSY_round_decimal(MCAT_gen x, MTRTfunction routine) {
    const int t = MCA_gen_type(x);
    if (t == MCA_T_COMPLEX) {
        MCAT_gen re = MSY_round_decimal(MCA_gen_component(x, 1), routine);
        MCAT_gen im = MSY_round_decimal(MCA_gen_component(x, 2), routine);
        return MCAP::mkcomplex(re, im);
    }
    if (t != MCA_T_REAL || is_routine(routine, MSY_round)) return x;
    if (MCA_gen_exponent(x) / 32 + 1 < -long(prec)) return x;
    MCAT_gen eps = current_eps();
    long e = 0;
    MCAT_gen scaled = MCAP::grndtoi(MCAP::gmul(x, eps), &e);
    if (e > 0) return x;
    MCAT_gen r = MCAP::gdiv(scaled, eps);
    if (is_routine(routine, MCAP::gfrac)) r = MCAP::gtofp(r, prec);
    return r;
}

// ---------------------------------------------------------------------------
// Dispatchers
// ---------------------------------------------------------------------------
MMMTheader* MSY_eval_arith_func(MMMTheader* call, int32_t context, int32_t flags,
                                MMMTheader* function) {
    precision_guard guard;
    MEVT_call args(call, context, flags, function,
                   MEVT_frame().overloading(1, -1, MEV_OVL_NO_ERROR));
    if (args.answered()) return args.release();
    if (nargs(args) != 1) MEV_set_error(kErrArgCount, called_name(args, function));
    if (MMMTheader* r = interval_member(args, context, flags, function)) return r;
    const MTRTfunction routine = MTR_code_function(routine_code(function));

    const bool fraction = is_routine(routine, MCAP::gfrac);
    const int32_t caller_prec = prec;
    bool raised = false;
    MNST_ref x(MMMcopy(MTR_son(args, 1)));
    if (!MCA_is_number(x)) {
        if (!is_rounding(routine)) return args.release();
        x.reset(MEV_float(MTR_son(args, 1)));
        if (!MCA_is_number(x)) return args.release();
        // The integer part of a large float, of either sign or in a part of
        // a complex number, needs more digits; a fraction needs DIGITS right
        // digits after it.
        const int32_t exponent = float_exponent(MCA_cat_image(x));
        if (exponent != INT32_MIN) {
            double want = std::trunc(exponent * kLog10Of2 + 1.0);
            if (fraction) want = std::max(want, 0.0) + MCAV_DEC_DIGITS + kFracGuardDigits;
            if (want > MCAV_DEC_DIGITS) {
                raised = true;
                MCA_set_digits(want < double(INT32_MAX / 2) ? int32_t(want) : INT32_MAX / 2);
                x.reset(MEV_float(MTR_son(args, 1)));
                if (!MCA_is_number(x)) return args.release();
            }
        }
    }

    if (is_routine(routine, MCAP::isprime)) {
        if (!is_integer(x)) MEV_set_error(kErrIntExpected, MTR_builtin_name(MTR_CODE_isprime));
        MEV_legal_check(context, kColBool);
        MCAT_gen n = MCA_cat_to_pari(x);
        const bool prime = MCAP::gsigne(n) > 0 && MCAP::isprime(n);
        MCA_reset_avma();
        return MMMcopy(prime ? ZELV_CAT_BOOL_TRUE : ZELV_CAT_BOOL_FALSE);
    }
    if (is_routine(routine, MCAP::bigprem)) {
        if (!is_integer(x)) MEV_set_error(kErrIntExpected, MTR_builtin_name(MTR_CODE_bigprem));
        MEV_legal_check(context, kColCall);
        return MCA_init_cat_pari(MCAP::bigprem(MCA_cat_to_pari(x), prec), 1);
    }
    if (is_routine(routine, MCAP::gabs))
        if (MMMTheader* r = MCA_abs(x)) return r;

    MEV_legal_check(context, kColCall);
    MCAT_gen g = MCA_set_prec(MCA_cat_to_pari(x));
    if (is_rounding(routine) && has_float_part(g)) g = MSY_round_decimal(g, routine);
    MCAT_gen r = apply_arith(routine, g);
    if (fraction && raised) r = to_precision(r, caller_prec);
    return MCA_init_cat_pari(r, 1);
}

MMMTheader* MSY_eval_trans_func(MMMTheader* call, int32_t context, int32_t flags,
                                MMMTheader* function) {
    MEVT_call args(call, context, flags, function, MSY_function_frame());
    if (args.answered()) return args.release();
    if (nargs(args) != 1) MEV_set_error(kErrArgCount, called_name(args, function));
    if (MMMTheader* r = interval_member(args, context, flags, function)) return r;
    MMMTheader* code = routine_code(function);

    MNST_ref x(MEV_float(MTR_son(args, 1)));
    if (!MCA_is_number(x)) return with_argument(args.release(), x);
    const uint32_t* img = MCA_cat_image(x);
    if (image_type(img) == MCA_T_REAL) {
        const uint8_t sb = sign_byte(img);
        if (sb == MCA_SIGN_INF || sb == MCA_SIGN_NINF || sb == MCA_SIGN_NAN)
            return trans_special(code, sb);
    }
    MCAT_gen g = MCA_set_prec(MCA_cat_to_pari(x));
    MCAT_gen r = reinterpret_cast<routine2_fn>(MTR_code_function(code))(g, prec);
    if (MCA_gen_type(r) == MCA_T_COMPLEX && MCAP::gcmp0(MCA_gen_component(r, 2)))
        r = MCA_gen_component(r, 1);
    // A float argument gives a float also where the library's value is
    // exact (zeta at the negative even integers is its integer 0).
    if (has_float_part(g) && !has_float_part(r)) r = MCAP::gtofp(r, prec);
    return MCA_init_cat_pari(r, 1);
}

MMMTheader* MSY_eval_pari3_func(MMMTheader* call, int32_t context, int32_t flags,
                                MMMTheader* function) {
    MEVT_call args(call, context, flags, function,
                   MEVT_frame().overloading(1, -1, MEV_OVL_NO_ERROR));
    if (args.answered()) return args.release();
    if (nargs(args) != 3) MEV_set_error(kErrArgCount, called_name(args, function));
    MMMTheader* code = routine_code(function);

    MNST_ref a(MEV_float(MTR_son(args, 1)));
    MNST_ref b(MEV_float(MTR_son(args, 2)));
    MNST_ref c(MEV_float(MTR_son(args, 3)));
    if (!MCA_is_number(a) || !MCA_is_number(b) || !MCA_is_number(c)) return args.release();
    MCAT_gen ga = MCA_set_prec(MCA_cat_to_pari(a));
    MCAT_gen gb = MCA_set_prec(MCA_cat_to_pari(b));
    MCAT_gen gc = MCA_set_prec(MCA_cat_to_pari(c));
    return MCA_init_cat_pari(
        reinterpret_cast<routine3_fn>(MTR_code_function(code))(ga, gb, gc, prec), 1);
}
