/*
 * Turns number, interval, string and identifier cells into output text. Number cells are converted
 * to library numbers, which go through the replaceable table MIOV_number_text to become counted
 * string cells, and these are printed character by character. The printers run the same character
 * code in both forms: the linear form writes at once and returns null, while the pretty form
 * captures the characters in a box. Signs are split off, and brackets chosen, from the context
 * priority before any digits are written. Library numbers are used under a stack mark set by the
 * entry points, and FloatFormat, DIGITS and TrailingZeroes are read anew on each conversion.
 */
#include "io/mio_print_num.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/mbs_restore.h"
#include "arith/mca_number.h"
#include "arith/mca_precision.h"
#include "arith/mdc_decimal.h"
#include "arith/miv_brute.h"
#include "out/mio_char.h"
#include "out/mio_dispatch.h"
#include "out/mio_layout.h"
#include "out/mio_out.h"
#include "base/mev_error.h"
#include "base/mev_errtab.h"
#include "lang/mev_pref.h"
#include "lang/mpa_keywords.h"
#include "base/mut_strings.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"

namespace {

// ---------------------------------------------------------------------------
// Default number text: integers by the arithmetic's radix conversion, reals
// by its directed conversion.
// ---------------------------------------------------------------------------
using namespace MCAP;

// Decimal digits of an integer (sign included).
std::string mio_int_text(MCAT_gen x) {
    if (gcmp0(x)) return "0";
    std::vector<uint32_t> image(MCA_gen_image_words(x));
    MCA_gen_to_image(x, image.data());
    // The digits start after the first two words of the image and carry no sign, so the sign is
    // put back from gsigne. Zero has already been answered above.
    const std::string digits = dec_magnitude_digits(image.data() + 2, image.size() - 2);
    return gsigne(x) < 0 ? "-" + digits : digits;
}

// Decimal text of a float in the style of fmt with dec significant digits,
// rounded in direction dir; 'h' gives the hexadecimal form.
std::string mio_real_text(MCAT_gen x, int dir, char fmt, long dec, bool keep_zeros) {
    // The conversion hands over a malloc'd buffer, so the text is copied before free.
    char* t = MIV_gen_rd_char(x, static_cast<signed char>(dir), fmt, dec, keep_zeros);
    const std::string s(t);
    free(t);
    return s;
}

// Declared ahead because mio_complex_text and mio_gen_text call each other.
std::string mio_gen_text(MCAT_gen x, int dir, char fmt, long dec);

// Signs of the parts of a complex number in the sense of the text form.
bool mio_is_null(MCAT_gen x) {
    // Only an exact zero counts. A float zero is not dropped, so a complex number with real part 2
    // and a float zero as imaginary part still prints that part.
    const int t = MCA_gen_type(x);
    return (t == MCA_T_INT || t == MCA_T_FRAC) && gcmp0(x);
}
int mio_is_one(MCAT_gen x) {
    // Answers 1 or -1 for the exact integers and 0 for everything else, so a float 1.0 keeps its
    // digits before "*i".
    if (MCA_gen_type(x) != MCA_T_INT) return 0;
    return gcmp1(x) ? 1 : gcmp_1(x) ? -1 : 0;
}

std::string mio_complex_text(MCAT_gen x, char fmt, long dec) {
    MCAT_gen a = greal(x);
    MCAT_gen b = gimag(x);
    // With an exact zero real part, the sign of b comes from its own text: -3 gives "-3*i", and -1
    // gives "-i".
    if (mio_is_null(a)) {
        if (const int one = mio_is_one(b)) return one < 0 ? "-i" : "i";
        return mio_gen_text(b, 0, fmt, dec) + "*i";
    }
    std::string s = mio_gen_text(a, 0, fmt, dec);
    if (mio_is_null(b)) return s;
    if (const int one = mio_is_one(b)) return s + (one < 0 ? " - i" : " + i");
    // The sign of b moves into the operator and b is negated to match, so 2 and -3 give "2 - 3*i"
    // and not "2 + -3*i".
    const bool neg = gsigne(b) < 0;
    return s + (neg ? " - " : " + ") + mio_gen_text(neg ? gneg(b) : b, 0, fmt, dec) + "*i";
}

std::string mio_gen_text(MCAT_gen x, int dir, char fmt, long dec) {
    switch (MCA_gen_type(x)) {
    case MCA_T_INT:
        return mio_int_text(x);
    case MCA_T_FRAC:
        return mio_int_text(numer(x)) + "/" + mio_int_text(denom(x));
    case MCA_T_REAL:
        // The rounding direction matters only here. Integers and fractions are exact, and the
        // parts of a complex number are passed direction 0.
        return mio_real_text(x, dir, fmt, dec, true);
    case MCA_T_COMPLEX:
        return mio_complex_text(x, fmt, dec);
    default:
        return "";
    }
}

MMMTheader* default_brute(MCAT_gen x, char fmt, long dec) {
    const MCAT_stack_mark mark;
    // The text leaves as a string cell, so the caller needs no library number made under the mark.
    return MTR_new_mmm_string(mio_gen_text(x, 0, fmt, dec).c_str());
}

// Floats through the arithmetic's directed conversion; its fraction keeps
// the zeros after a non-zero integer part, which go here unless asked for.
MMMTheader* default_brute_rd_tmp(MCAT_gen x, int dir, char fmt, long dec, bool keep_zeros) {
    const MCAT_stack_mark mark;
    std::string s = MCA_gen_type(x) == MCA_T_REAL ? mio_real_text(x, dir, fmt, dec, keep_zeros)
                                                  : mio_gen_text(x, 0, fmt, dec);
    if (!keep_zeros && fmt != 'h') {
        // The zero remover edits its argument in place and needs a terminating NUL, hence the
        // writable copy.
        std::vector<char> buf(s.begin(), s.end());
        buf.push_back('\0');
        s = MIO_del_trailing_zeroes_in_cstring(buf.data());
    }
    return MTR_new_mmm_string(s.c_str());
}

// ---------------------------------------------------------------------------
// Helpers of the printers
// ---------------------------------------------------------------------------
char float_format() {
    // An empty FloatFormat falls back to 'g'.
    const char f = MEVV_pref.floatFormat[0];
    return f ? f : 'g';
}

bool trailing_zeroes() { return MEVV_pref.trailingZeroes != 0; }

// The text of a library number as a counted string cell; floats through
// the directed conversion.
MMMTheader* gen_to_string(MCAT_gen g, int dir) {
    // Only floats take the entry with a rounding direction; for any other type dir has no effect.
    // Calls go through the table, so an installed conversion replaces the default for every
    // printer here.
    MMMTheader* s = MCA_gen_type(g) == MCA_T_REAL
                        ? MIOV_number_text.brute_rd_tmp(g, dir, float_format(), MCAV_DEC_DIGITS,
                                                        trailing_zeroes())
                        : MIOV_number_text.brute(g, float_format(), MCAV_DEC_DIGITS);
    // A null from either entry means that memory ran out, and it is raised as an error here so
    // that callers can use the result without a test.
    if (!s) {
        MMMVno_memory();
        MEV_set_error(kErrNoMemory, "");
    }
    return s;
}

// Prints a library number; trailing zeros of decimal floats go unless
// asked for.
void print_gen(MCAT_gen g, int dir = 0) {
    MNST_ref s(gen_to_string(g, dir));
    // The cut below is made even though the conversion was told whether to keep zeros, because an
    // installed conversion may leave them in. Cutting twice changes nothing: "2.0" stays "2.0".
    const bool real = MCA_gen_type(g) == MCA_T_REAL;
    std::vector<char> text(MTR_get_string(s), MTR_get_string(s) + MTR_string_length(s));
    text.push_back('\0');
    // Hexadecimal text keeps its digits: cutting the zeros of a decimal
    // fraction out of 0x0.80D... gave 0x0.8D..., another number.
    if (real && !trailing_zeroes() && float_format() != 'h')
        MIO_del_trailing_zeroes_in_cstring(text.data());
    MIO_print_string(text.data());
}


// The dispatch itself brackets rationals and complex numbers in a divisor
// and from context 1200 on (linear form).
bool bracketed_by_dispatch(MMMTheader* x, long context) {
    // A true answer tells the caller to leave out its own brackets, which would otherwise be
    // doubled. The raw context is compared here, while the callers test the masked one.
    const int16_t cat = MTR_cat(x);
    return (cat == DOM_RAT || cat == DOM_COMPLEX) && context >= MIO_CONTEXT_DIVISOR;
}

// Parts of a complex number.
struct complex_parts {
    // Both are library numbers made by parts_of, which sets no mark itself; the caller's mark must
    // stay open until they are printed.
    MCAT_gen re, im;
    // re_neg is false for a zero real part, and im_one means that the imaginary part is 1 or -1,
    // so the sign must be read from im_neg.
    bool re_zero, re_neg, im_neg, im_one;
};

complex_parts parts_of(MMMTheader* z) {
    complex_parts p;
    MCAT_gen g = MCA_cat_to_pari_rd(z);
    if (MCA_gen_type(g) == MCA_T_COMPLEX) {
        p.re = greal(g);
        p.im = gimag(g);
    } else {
        p.re = g;
        // A cell that converts to a number without an imaginary part is treated as one whose
        // imaginary part is zero.
        p.im = gzero();
    }
    p.re_zero = gcmp0(p.re);
    p.re_neg = !p.re_zero && gsigne(p.re) < 0;
    p.im_neg = gsigne(p.im) < 0;
    p.im_one = gcmp1(p.im) || gcmp_1(p.im);
    return p;
}

// The characters of a complex number without brackets.
void print_complex(const complex_parts& p, bool pretty) {
    // Signs are written as text and the digits come from the negated part. Real part -1 with
    // imaginary part -2 gives "- 1 - 2*I"; real part 0 with imaginary part -1 gives "-I", without
    // a blank or a factor.
    if (!p.re_zero) {
        if (p.re_neg) MIO_print_string("- ");
        print_gen(p.re_neg ? gneg(p.re) : p.re);
        MIO_print_string(p.im_neg ? " " : " + ");
    }
    if (p.im_neg) MIO_print_string(p.re_zero ? "-" : "- ");
    if (!p.im_one) {
        print_gen(p.im_neg ? gneg(p.im) : p.im);
        if (pretty) MIO_print_string(MEVV_pref.timesDot);
        else MIO_print_char('*');
    }
    MIO_print_char('I');
}

// A bound of an interval box (a number cell) and its text.
MCAT_gen bound(MMMTheader* box, size_t i) {
    // A missing slot, an empty slot or a son that is not a number reads as zero, so a box with
    // fewer than four bounds can still be printed.
    MMMTheader* b = MMMcounter(box) > i ? *MMMgetPtrAdr(box, i) : nullptr;
    if (!b || !MCA_is_number(b)) return gzero();
    return MCA_cat_to_pari_rd(b);
}

// Left and right bound the real part, bottom and top the imaginary part. The numbers are son
// positions in the box, so they must match its layout.
constexpr size_t IV_LEFT = 0, IV_TOP = 1, IV_RIGHT = 2, IV_BOTTOM = 3;

bool box_is_real(MMMTheader* box) {
    // When both imaginary bounds are zero, the box prints as a single real range.
    return gcmp0(bound(box, IV_TOP)) && gcmp0(bound(box, IV_BOTTOM));
}

// Prints a bound through the directed conversion.
void print_bound(MMMTheader* box, size_t i, int dir) {
    // Callers pass -1 for a lower bound and 1 for an upper one, so the rounded decimal range still
    // encloses the interval. Swapping them could print a range that is too narrow.
    MNST_ref s(gen_to_string(bound(box, i), dir));
    MIO_print_string(std::string(MTR_get_string(s), size_t(MTR_string_length(s))).c_str());
}

MMMTheader* text_box(const char* s) {
    return MIO_out_make_text(1, long(std::strlen(s)), 0, MIO_PRIO_ATOM, s);
}

// The pretty range "lo ... hi": lo and "..." unbreakable, a break only
// before hi.
MMMTheader* pretty_range(MMMTheader* box, size_t lo, size_t hi) {
    MMMTheader* l = MIO_capture_atom(MIO_PRIO_ATOM, [&] { print_bound(box, lo, -1); });
    MMMTheader* h = MIO_capture_atom(MIO_PRIO_ATOM, [&] { print_bound(box, hi, 1); });
    long hl, wl, bl, pl, hh, wh, bh, ph;
    MIO_get_param(l, &hl, &wl, &bl, &pl);
    MIO_get_param(h, &hh, &wh, &bh, &ph);
    // Columns for bounds 3 and 4 wide: lo at 0 to 2, "..." at 4 to 6, hi at 8 to 11. That makes
    // the left node 3 + 4 = 7 wide and the whole 3 + 5 + 4 = 12. Height 1 and baseline 0 rely on
    // both bounds being one row.
    MMMTheader* left = MIO_out_make_node(1, wl + 4, 0, MIO_PRIO_INTERVAL | MIO_UNBREAKABLE, 2);
    MIO_put_pointer(left, l, 0);
    MIO_put_pos(left, 0, 0, 0);
    MIO_put_pointer(left, text_box("..."), 1);
    MIO_put_pos(left, 1, 0, wl + 1);
    MMMTheader* node = MIO_out_make_node(1, wl + 5 + wh, 0, MIO_PRIO_INTERVAL, 2);
    MIO_put_pointer(node, left, 0);
    MIO_put_pos(node, 0, 0, 0);
    MIO_put_pointer(node, h, 1);
    MIO_put_pos(node, 1, 0, wl + 5);
    return node;
}

// A box followed by a one-character text one column after it.
MMMTheader* with_suffix(MMMTheader* box, const char* suffix, long priority) {
    long h, w, b, p;
    MIO_get_param(box, &h, &w, &b, &p);
    // The two extra columns are one blank and the suffix, so a longer suffix would stick out of
    // the node. The suffix sits on the baseline row of the box.
    MMMTheader* node = MIO_out_make_node(h, w + 2, b, priority, 2);
    MIO_put_pointer(node, box, 0);
    MIO_put_pos(node, 0, 0, 0);
    MIO_put_pointer(node, text_box(suffix), 1);
    MIO_put_pos(node, 1, b, w + 1);
    return node;
}

}  // namespace

const MIOT_number_text MIOV_default_number_text = {default_brute, default_brute_rd_tmp};
// This is the working copy that callers go through; the constant table above stays available for
// putting the default entries back.
MIOT_number_text MIOV_number_text = MIOV_default_number_text;

// ---------------------------------------------------------------------------
// Number text
// ---------------------------------------------------------------------------
MMMTheader* MIO_pari_num2str(MMMTheader* x) {
    const MCAT_stack_mark mark;
    return gen_to_string(MCA_cat_to_pari_rd(x), 0);
}

void MIO_pari_print_number(MMMTheader* x) {
    const MCAT_stack_mark mark;
    print_gen(MCA_cat_to_pari_rd(x));
}

// Works in place, and the text can only get shorter: "1.500e10 + 2.000" becomes "1.5e10 + 2.0". A
// null pointer is returned as it is.
char* MIO_del_trailing_zeroes_in_cstring(char* s) {
    if (!s) return s;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    char* p = s;
    for (;;) {
        while (*p && !digit(*p)) ++p;
        if (!*p) return s;
        while (digit(*p)) ++p;
        if (!*p) return s;
        // An integer without a point is passed over whole, so the zeros of 100 are not touched.
        if (*p != '.') continue;
        ++p;
        if (!digit(*p)) continue;
        // The first digit after the point is stepped over before the search for zeros, which is
        // why one digit always stays.
        char* first = p++;
        char* end = p;
        while (digit(*end)) ++end;
        char* keep = end;
        while (keep > first + 1 && keep[-1] == '0') --keep;
        // The ranges overlap, so memmove is needed; the added 1 moves the terminating NUL too.
        if (keep != end) std::memmove(keep, end, std::strlen(end) + 1);
        // Scanning goes on at the moved tail, since the old end position is no longer valid.
        p = keep;
        if (*p == 'e') {
            ++p;
            while (*p && !digit(*p)) ++p;
            while (digit(*p)) ++p;
        }
    }
}

// ---------------------------------------------------------------------------
// Numbers
// ---------------------------------------------------------------------------
MMMTheader* MIO_print_number(MMMTheader* x, long context) {
    const bool neg = MCA_is_neg(x);
    if (MIO_pretty_mode()) {
        // The sign is tested first, so a negative rational gets the priority of negative numbers
        // and not that of rationals. The pretty form adds no brackets here; the priority lets the
        // surrounding printer decide.
        const long priority = neg                     ? MIO_PRIO_NEG_NUMBER
                              : MTR_cat(x) == DOM_RAT ? MIO_PRIO_RATIONAL
                                                      : MIO_PRIO_ATOM;
        return MIO_capture_atom(priority, [&] { MIO_pari_print_number(x); });
    }
    // At a masked context of 1000 or more, -3 prints as "(-3)". A negative rational in a divisor
    // already has its brackets from the dispatch and gets none here.
    const bool brackets = neg && MIO_bitmask(context) >= 1000 && !bracketed_by_dispatch(x, context);
    if (brackets) MIO_print_char('(');
    MIO_pari_print_number(x);
    if (brackets) MIO_print_char(')');
    return nullptr;
}

MMMTheader* MIO_print_complex_number(MMMTheader* z, long context) {
    const MCAT_stack_mark mark;
    const complex_parts p = parts_of(z);
    const bool imaginary = p.re_zero && !p.im_neg;
    if (MIO_pretty_mode()) {
        const long priority =
            imaginary ? (p.im_one ? MIO_PRIO_ATOM : MIO_PRIO_RATIONAL) : MIO_PRIO_NEG_NUMBER;
        return MIO_capture_atom(priority, [&] { print_complex(p, true); });
    }
    const bool brackets =
        !imaginary && MIO_bitmask(context) >= 1000 && !bracketed_by_dispatch(z, context);
    if (brackets) MIO_print_char('(');
    print_complex(p, false);
    if (brackets) MIO_print_char(')');
    return nullptr;
}

// ---------------------------------------------------------------------------
// Intervals
// ---------------------------------------------------------------------------
MMMTheader* MIO_print_interval(MMMTheader* x, long context) {
    const size_t n = MMMcounter(x);
    // A single box prints directly. This also ends the recursion, because the union below is made
    // of intervals with one box each.
    if (n == 1) return MIO_print_mmm_interval(*MMMgetPtrAdr(x, 0), context);
    MNST_ref op(MTR_new_cat_ident("_union"));
    MNST_ref e(MTR_new_cat_expr_empty(op, n));
    for (size_t i = 0; i < n; ++i) {
        MMMTheader* b = *MMMgetPtrAdr(x, i);
        *MMMgetPtrAdr(e, i + 1) = MTR_new_interval_array(1, &b);
    }
    // The signature is computed once the operands are in place, since it has to cover them.
    MSG_sig(e);
    return MIO_out_expr(e.addr(), context, nullptr);
}

MMMTheader* MIO_print_mmm_interval(MMMTheader* box, long context) {
    const MCAT_stack_mark mark;
    const bool real = box_is_real(box);
    if (MIO_pretty_mode()) {
        MMMTheader* result = nullptr;
        if (real) {
            result = pretty_range(box, IV_LEFT, IV_RIGHT);
        } else {
            MMMTheader* re = MIO_bracket(pretty_range(box, IV_LEFT, IV_RIGHT));
            MMMTheader* im = MIO_bracket(pretty_range(box, IV_BOTTOM, IV_TOP));
            // The "+" is tied to the real range, so a line break can fall after it but not before
            // it.
            MMMTheader* first = with_suffix(re, "+", MIO_PRIO_INTERVAL | MIO_UNBREAKABLE);
            MMMTheader* second = with_suffix(im, "I", MIO_PRIO_INTERVAL);
            long h1, w1, b1, p1, h2, w2, b2, p2;
            MIO_get_param(first, &h1, &w1, &b1, &p1);
            MIO_get_param(second, &h2, &w2, &b2, &p2);
            // Both parts are put on one baseline: base is the larger number of rows above it,
            // depth the larger number from it downwards. With h1 = 3, b1 = 1, h2 = 1, b2 = 0, base
            // is 1, depth is 2, the node is 3 high and the second part starts at row 1.
            const long base = b1 > b2 ? b1 : b2;
            const long depth = (h1 - b1) > (h2 - b2) ? h1 - b1 : h2 - b2;
            result = MIO_out_make_node(base + depth, w1 + 1 + w2, base, MIO_PRIO_INTERVAL, 2);
            MIO_put_pointer(result, first, 0);
            MIO_put_pos(result, 0, base - b1, 0);
            MIO_put_pointer(result, second, 1);
            MIO_put_pos(result, 1, base - b2, w1 + 1);
        }
        return context > MIO_PRIO_INTERVAL ? MIO_bracket(result) : result;
    }
    // A context equal to the interval priority already brackets here, whereas the pretty form
    // needs a greater one.
    const bool brackets = MIO_bitmask(context) >= MIO_PRIO_INTERVAL;
    if (brackets) MIO_print_char('(');
    if (real) {
        print_bound(box, IV_LEFT, -1);
        MIO_print_string(" ... ");
        print_bound(box, IV_RIGHT, 1);
    } else {
        // These brackets belong to the two ranges and come in addition to the outer pair, as in
        // "((1 ... 2) + (3 ... 4)*I)".
        MIO_print_char('(');
        print_bound(box, IV_LEFT, -1);
        MIO_print_string(" ... ");
        print_bound(box, IV_RIGHT, 1);
        MIO_print_string(") + (");
        print_bound(box, IV_BOTTOM, -1);
        MIO_print_string(" ... ");
        print_bound(box, IV_TOP, 1);
        MIO_print_string(")*I");
    }
    if (brackets) MIO_print_char(')');
    return nullptr;
}

// ---------------------------------------------------------------------------
// Strings and identifiers
// ---------------------------------------------------------------------------
void MIO_out_string_chars(MMMTheader* body, bool backquote) {
    // The cell holds a 4-byte length before its characters. A cell of another type, or a length
    // that does not fit the cell, prints nothing and so is not read past its end.
    if (!body || body->getType() != MMM_STRING || body->getSize() < 4) return;
    const int32_t len = MTR_string_length(body);
    if (len <= 0 || size_t(len) > body->getSize() - 4) return;
    // Read as unsigned so that bytes above 127 do not turn into negative character codes.
    const unsigned char* s = reinterpret_cast<const unsigned char*>(MTR_get_string(body));
    for (int32_t i = 0; i < len; ++i) {
        const unsigned char c = s[i];
        if (!MIOV_STRING_UNQUOTED) {
            switch (c) {
            case '\b':
                MIO_print_string("\\b");
                break;
            case '\t':
                MIO_print_string("\\t");
                break;
            case '\n':
                MIO_print_string("\\n");
                break;
            case '\r':
                MIO_print_string("\\r");
                break;
            case '"':
                MIO_print_string("\\\"");
                break;
            case '\\':
                MIO_print_string("\\\\");
                break;
            default:
                MIO_print_char(c);
                break;
            }
            continue;
        }
        // A backquote inside a backquoted name would end it, so the name a`b comes out with its
        // backquote doubled.
        if (c == '`' && backquote) {
            MIO_print_char('`');
            MIO_print_char('`');
        } else if (c == '\b') {
            MIO_print_char('\n');
        } else if (c == '\r' && MIOV_PRETTY_PRINT) {
            // In "\r\n" the line feed makes the break, so the carriage return is dropped to avoid
            // an empty line. One at the very end of the string is dropped as well.
            if (i + 1 < len && s[i + 1] != '\n') MIO_print_char('\n');
        } else {
            MIO_print_char(c);
        }
    }
}

MMMTheader* MIO_out_cat_string(MMMTheader* s, long) {
    // A string without a body still prints its quotes, because the character printer returns at
    // once on null.
    MMMTheader* body = MMMcounter(s) ? *MMMgetPtrAdr(s, 0) : nullptr;
    auto print = [&] {
        if (!MIOV_STRING_UNQUOTED) MIO_print_char('"');
        MIO_out_string_chars(body, false);
        if (!MIOV_STRING_UNQUOTED) MIO_print_char('"');
    };
    if (MIO_pretty_mode()) {
        // A quoted string has no line feeds of its own: its text is one row,
        // captured like a long number, so that brackets and separators stay
        // on that row. Unquoted, each of its lines is a row.
        if (!MIOV_STRING_UNQUOTED) return MIO_capture_atom(MIO_PRIO_ATOM, print);
        // The buffer must be opened before printing and flushed after it; the characters written
        // in between become the box.
        MIO_make_STRING_BUFFER(s);
        print();
        MMMTheader* box = MIO_flush_STRING_BUFFER();
        MIO_put_priority(box, MIO_PRIO_ATOM | MIO_UNBREAKABLE);
        return box;
    }
    print();
    return nullptr;
}

MMMTheader* MIO_capture_atom(long priority, void (*print)(void*), void* data) {
    // Whatever print sends through the character layer between these two calls lands in the box
    // instead of the output.
    MIO_make_NUM_BUFFER(nullptr);
    print(data);
    MMMTheader* box = MIO_flush_NUM_BUFFER();
    MIO_put_priority(box, priority | MIO_UNBREAKABLE);
    return box;
}

bool MIO_is_plain_ident(const char* name) {
    return MUT_is_ident(name) && !MSC_lookup_keywd(name, std::strlen(name));
}

MMMTheader* MIO_out_cat_ident(MMMTheader* x, long) {
    MMMTheader* name = MNS_ident_name(x);
    const bool valid = MIO_is_plain_ident(MNS_ident_text(x));
    auto print = [&] {
        // Names are printed without string escapes whatever the current string mode is. The guard
        // sits inside the lambda, so the mode is changed only while the name is printed and is
        // then restored in both forms.
        const MBST_restore<bool> unquoted(MIOV_STRING_UNQUOTED, true);
        if (!valid) MIO_print_char('`');
        MIO_out_string_chars(name, true);
        if (!valid) MIO_print_char('`');
    };
    if (MIO_pretty_mode()) return MIO_capture_atom(MIO_PRIO_ATOM, print);
    print();
    return nullptr;
}

// ---------------------------------------------------------------------------
// Module
// ---------------------------------------------------------------------------
void MIO_print_num_init() {
    MIOV_printers.print_number = MIO_print_number;
    MIOV_printers.print_complex_number = MIO_print_complex_number;
    MIOV_printers.print_interval = MIO_print_interval;
    MIOV_printers.out_cat_string = MIO_out_cat_string;
    MIOV_printers.out_cat_ident = MIO_out_cat_ident;
    // This hook takes the bare counted string cell, unlike out_cat_string, which takes the string
    // value that holds one.
    MIOV_out_string = MIO_out_string_chars;
}
