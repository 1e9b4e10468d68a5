// Directed-rounding float built-ins: the float operations of the interval
// arithmetic, rounded in a direction the caller names (-1, 0, 1).
#include "builtins/msy_rdfloat.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_pari.h"
#include "arith/mca_precision.h"
#include "arith/mdc_decimal.h"
#include "arith/miv_brute.h"
#include "arith/mrd_float.h"
#include "base/mbs_errcodes.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_frame.h"
#include "lang/mev_header.h"
#include "lang/mev_pref.h"
#include "store/mns_ref.h"
#include "store/mtr_code.h"
#include "store/mtr_constructors.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

namespace {

// Implements float operations whose result is rounded in a direction given by the caller. Each
// entry point runs the same prologue, which sets up the call frame, passes on an answer already
// found and checks the argument count, and then calls its body. A body checks its operands, copies
// them into word images in the layout of PARI numbers, lets an rd routine write into a fresh float
// of the working precision and wraps that in a new cell. The images are vectors, so they are freed
// on return. The predicates and the text conversion skip some of these steps.
typedef std::vector<uword> image_t;

constexpr int32_t kColInt = MEV_COL_CAT + DOM_INT;

bool is_integer(MMMTheader* x) {
    return MTR_category(x) == DOM_INT || MTR_category(x) == CAT_BIG_INT;
}
bool is_float(MMMTheader* x) { return MTR_category(x) == DOM_FLOAT; }

// Integer arguments stand; other domains' elements among the arguments
// may take over the call.
const MEVT_frame kFrame = MEVT_frame().of_kind(kColInt).overloading(1, -1, MEV_OVL_NO_ERROR);

// The word image of an integer or float cell.
image_t image_of(MMMTheader* x) {
    // A machine integer has no stored image, so one is built: a header with length 3, a word with
    // the sign byte and the effective length, and the magnitude. -5 gives 0xff000003 and 5; 0
    // gives sign 0 and effective length 2, which leaves the last word out.
    if (MTR_category(x) == DOM_INT) {
        const int32_t v = MCA_int_value(x);
        // The negation is unsigned, so the most negative integer gives its magnitude 2147483648
        // without overflow.
        const uword mag = v < 0 ? 0u - uword(v) : uword(v);
        const uword s = v < 0 ? 0xffu : (v > 0 ? 1u : 0u);
        return image_t{0x01010003u, (s << 24) | (v ? 3u : 2u), mag};
    }
    const uint32_t* im = MCA_cat_image(x);
    // The low 16 bits of the first word are the length in words, so the copy takes the whole
    // number.
    return image_t(im, im + (im[0] & 0xffffu));
}

// The direction argument: an integer whose low byte is -1, 0 or 1.
signed char direction(MMMTheader* d, const char* name) {
    if (!is_integer(d)) MEV_set_error(kErrIntExpected, name);
    int32_t v;
    if (MTR_category(d) == DOM_INT) {
        v = MCA_int_value(d);
    } else {
        const uint32_t* im = MCA_cat_image(d);
        // Only the last word of a big integer is needed, since just the low byte counts. Its sign
        // is applied in unsigned arithmetic, so the byte is that of the signed value.
        const uint32_t last = im[(im[1] & 0xffffu) - 1];
        v = static_cast<signed char>(im[1] >> 24) < 0 ? int32_t(0u - last) : int32_t(last);
    }
    const signed char b = static_cast<signed char>(v & 0xff);
    // Examples: 257 has low byte 1 and counts as 1, 255 has low byte 0xff and counts as -1, and 2
    // is out of range.
    if (b < -1 || b > 1) MEV_set_error(kErrOutOfRange, name);
    return b;
}

// A float of the working precision.
image_t working_float() {
    // Three words is the least a PARI real can have: two code words and one word of mantissa.
    image_t z(size_t(prec < 3 ? 3 : prec));
    rd_init_real(z.data(), z.size());
    return z;
}

MMMTheader* cell_of(const image_t& z) {
    // The mark is set before the PARI number is made and lasts until the cell is built from it.
    MCAT_stack_mark mark;
    return MCA_init_cat_pari(MCA_image_to_gen(z.data()), 1);
}

void check_count(const MEVT_call& args, size_t n, const char* name) {
    if (args.count() != n) MEV_set_error(kErrArgCount, name);
}

// Argument 1, refused with code unless it passes ok, its image, and the
// rounding direction of argument 2.
struct rounded_operand {
    // x belongs to the call and is valid only as long as args; a is a copy of its words.
    MMMTheader* x;
    image_t a;
    signed char d;
};
rounded_operand operand_and_direction(const MEVT_call& args, const char* name,
                                      bool (*ok)(MMMTheader*), int32_t code) {
    MMMTheader* x = args.arg(1);
    // The operand is checked before the direction, so when both are wrong the error is the
    // operand's.
    if (!ok(x)) MEV_set_error(code, name);
    const signed char d = direction(args.arg(2), name);
    return {x, image_of(x), d};
}

bool is_number(MMMTheader* x) { return is_integer(x) || is_float(x); }

void check_number(MMMTheader* x, const char* name) {
    if (!is_number(x)) MEV_set_error(kErrIllegalArg, name);
}

template <char op>
MMMTheader* unop(const MEVT_call& args, const char* name) {
    const auto [x, a, d] = operand_and_direction(args, name, is_number, kErrIllegalArg);
    image_t z = working_float();
    const bool i = is_integer(x);
    // op is fixed at compile time: 'a' takes the absolute value, any other letter negates. The
    // routine then depends on whether the operand is an integer or a float.
    if (op == 'a') i ? rdcopyabsri(z.data(), a.data(), d) : rdcopyabsrr(z.data(), a.data(), d);
    else i ? rdcopynegri(z.data(), a.data(), d) : rdcopynegrr(z.data(), a.data(), d);
    return cell_of(z);
}

template <char op>
MMMTheader* binop(const MEVT_call& args, const char* name) {
    MMMTheader* x = args.arg(1);
    MMMTheader* y = args.arg(2);
    check_number(x, name);
    check_number(y, name);
    const signed char d = direction(args.arg(3), name);
    const image_t a = image_of(x), b = image_of(y);
    image_t z = working_float();
    uword* r = z.data();
    // kind is 0 for two integers, 1 for integer and float, 2 for float and integer, 3 for two
    // floats. For 3 - 2.5 it is 0 + 1 = 1, which selects rdsubir.
    const int kind = (is_integer(x) ? 0 : 2) + (is_integer(y) ? 0 : 1);
    switch (op) {
    case '+': {
        const uword* ops[] = {a.data(), b.data()};
        if (kind == 0) rdaddii(r, ops[0], ops[1], d);
        // The mixed routine takes the float first. The sum does not depend on the order, so the
        // operands are swapped here, and likewise for the product below; difference and quotient
        // have a routine for each order.
        if (kind == 1) rdaddri(r, ops[1], ops[0], d);
        if (kind == 2) rdaddri(r, ops[0], ops[1], d);
        if (kind == 3) rdaddsubrr(r, ops[0], ops[1], 0, d);
        break;
    }
    case '-':
        if (kind == 0) rdsubii(r, a.data(), b.data(), d);
        if (kind == 1) rdsubir(r, a.data(), b.data(), d);
        if (kind == 2) rdsubri(r, a.data(), b.data(), d);
        if (kind == 3) rdaddsubrr(r, a.data(), b.data(), 1, d);
        break;
    case '*':
        if (kind == 0) rdmulii(r, a.data(), b.data(), d);
        if (kind == 1) rdmulri(r, b.data(), a.data(), d);
        if (kind == 2) rdmulri(r, a.data(), b.data(), d);
        if (kind == 3) rdmulrr(r, a.data(), b.data(), d);
        break;
    // Division is the default, so an operator letter without a case of its own would divide.
    default:
        if (kind == 0) rddivii(r, a.data(), b.data(), d);
        if (kind == 1) rddivir(r, a.data(), b.data(), d);
        if (kind == 2) rddivri(r, a.data(), b.data(), d);
        if (kind == 3) rddivrr(r, a.data(), b.data(), d);
    }
    return cell_of(z);
}

MMMTheader* eval_rdround(const MEVT_call& args, const char* fn) {
    const auto [x, a, d] = operand_and_direction(args, fn, is_float, kErrIllegalArg);
    // With a null target the routine allocates the result itself, and it must be freed on both
    // paths below.
    uword* n = dynroundir(nullptr, a.data(), d);
    if (static_cast<signed char>(getparisgn(n)) == DYN_SIGN_NAN) {
        // Freed first, because raising the error leaves this function.
        free(n);
        MEV_set_error(kErrIllegalArg, fn);
    }
    image_t z(n, n + getparieff(n));
    free(n);
    // The header is written anew so that its length field matches the words copied; the result has
    // the length of the rounded number, not the working precision.
    z[0] = 0x01010000u | uword(z.size());
    return cell_of(z);
}

MMMTheader* eval_rdint2float(const MEVT_call& args, const char* fn) {
    const auto [x, a, d] = operand_and_direction(args, fn, is_integer, kErrIntExpected);
    image_t z = working_float();
    rdcopyri(z.data(), a.data(), d);
    return cell_of(z);
}

MMMTheader* eval_rdtext2float(const MEVT_call& args, const char* fn) {
    MMMTheader* s = args.arg(1);
    if (MTR_category(s) != DOM_STRING) MEV_set_error(kErrIllegalArg, fn);
    const signed char d = direction(args.arg(2), fn);
    MMMTheader* body = MTR_son(s, 0);
    const char* text = MTR_get_string(body);
    // A string with a NUL inside is refused rather than read in part.
    if (std::strlen(text) != size_t(MTR_string_length(body))) MEV_set_error(kErrIllegalArg, fn);
    image_t z = working_float();
    // A result other than 0 means the text was not converted.
    if (rdcopyrt(z.data(), text, d) != 0) MEV_set_error(kErrIllegalArg, fn);
    return cell_of(z);
}

MMMTheader* eval_rdisfinite(const MEVT_call& args, const char* fn) {
    MMMTheader* x = args.arg(1);
    check_number(x, fn);
    // Integers are always finite, so only floats have their sign code examined.
    bool finite = true;
    if (is_float(x)) {
        const signed char s = rd_sign(MCA_cat_image(x));
        finite = s != RD_SIGN_INF && s != RD_SIGN_NINF && s != RD_SIGN_NAN;
    }
    return MMMcopy(finite ? ZELV_CAT_BOOL_TRUE : ZELV_CAT_BOOL_FALSE);
}

MMMTheader* eval_rdgetsign(const MEVT_call& args, const char* fn) {
    MMMTheader* x = args.arg(1);
    check_number(x, fn);
    const signed char s = rd_sign(image_of(x).data());
    // NaN is reported as -3; every other sign code, those of the infinities included, is returned
    // unchanged.
    return MCA_new_int(s == RD_SIGN_NAN ? -3 : s);
}

MMMTheader* eval_rdfloat2text(const MEVT_call& args, const char* fn) {
    MMMTheader* x = args.arg(1);
    if (!is_float(x)) MEV_set_error(kErrIllegalArg, fn);
    MMMTheader* n = args.arg(2);
    if (!is_integer(n)) MEV_set_error(kErrIntExpected, fn);
    // A big integer is an integer but no usable digit count, so it is reported as out of range and
    // not as a wrong type.
    if (MTR_category(n) != DOM_INT || MCA_int_value(n) < 1) MEV_set_error(kErrOutOfRange, fn);
    const signed char d = direction(args.arg(3), fn);
    // Without a FloatFormat preference the text is made in format 'g'.
    const char fmt = MEVV_pref.floatFormat[0] ? MEVV_pref.floatFormat[0] : 'g';
    // The directed conversion as it stands: the zeros it keeps after a
    // non-zero integer part are significant digits.
    MCAT_stack_mark mark;
    return MIV_brute_rd(MCA_cat_to_pari_rd(x), d, fmt, MCA_int_value(n),
                        MEVV_pref.trailingZeroes != 0);
}

// Every entry point: the call's prologue, its argument count, then the body.
template <int32_t code, size_t count, MMMTheader* (*body)(const MEVT_call&, const char*)>
MMMTheader* entry(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(code);
    MEVT_call args(call, context, flags, exec, kFrame);
    if (args.answered()) return args.release();
    // The count is checked before the body runs, so the bodies can fetch their arguments by number
    // without testing again.
    check_count(args, count, fn);
    return body(args, fn);
}

}  // namespace

// Pastes the code number from the function's name, so each entry finds its own name for messages.
// The count includes the rounding direction, which is why the two predicates take one argument
// only.
#define MSY_RD_ENTRY(name, count, body)                                                    \
    MMMTheader* name(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) { \
        return entry<MTR_CODE_##name, count, body>(call, context, flags, exec);            \
    }
MSY_RD_ENTRY(MSY_eval_rdabs, 2, unop<'a'>)
MSY_RD_ENTRY(MSY_eval_rdneg, 2, unop<'n'>)
MSY_RD_ENTRY(MSY_eval_rdadd, 3, binop<'+'>)
MSY_RD_ENTRY(MSY_eval_rdsub, 3, binop<'-'>)
MSY_RD_ENTRY(MSY_eval_rdmul, 3, binop<'*'>)
MSY_RD_ENTRY(MSY_eval_rddiv, 3, binop<'/'>)
MSY_RD_ENTRY(MSY_eval_rdround, 2, eval_rdround)
MSY_RD_ENTRY(MSY_eval_rdint2float, 2, eval_rdint2float)
MSY_RD_ENTRY(MSY_eval_rdtext2float, 2, eval_rdtext2float)
MSY_RD_ENTRY(MSY_eval_rdisfinite, 1, eval_rdisfinite)
MSY_RD_ENTRY(MSY_eval_rdgetsign, 1, eval_rdgetsign)
MSY_RD_ENTRY(MSY_eval_rdfloat2text, 3, eval_rdfloat2text)
#undef MSY_RD_ENTRY
