// Number cells: building them from library objects, reading them back,
// signatures, signs and the shared number cells.
#include "arith/mca_number.h"
#include "arith/mca_body.h"

#include <cstring>
#include <vector>

#include "arith/mca_precision.h"
#include "arith/mca_seam_internal.h"
#include "base/mev_error.h"
#include "store/mns_ref.h"
#include "store/mcm_compare.h"
#include "store/mmm_gc.h"
#include "store/mmm_pairs.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "arith/mrd_infinity.h"

// Keeps each number as a cell with a category and a pointer to a body, whose packed 32-bit words
// form the image. Builders write or copy an image into a body and let wrap_body or
// MCA_write_int64_image add signatures and category; most readers go through body_image, which
// relocates the offsets and checks the image before use. The comparison hooks work on bodies alone
// and turn to the library only when the images do not settle the matter. MCA_make_shared_cells
// must have run before MCA_new_int or MCA_init_cat_pari, which hand out copies of the shared
// cells.
MMMTheader* MCAC_zero = nullptr;
MMMTheader* MCAC_one = nullptr;
// A trailing underscore marks the negative: MCAC_one_ is -1, MCAC_two_ is -2 and MCAC_half_ is
// -1/2.
MMMTheader* MCAC_one_ = nullptr;
MMMTheader* MCAC_two = nullptr;
MMMTheader* MCAC_two_ = nullptr;
MMMTheader* MCAC_half = nullptr;
MMMTheader* MCAC_half_ = nullptr;
// These two are floats, with images of type MCA_T_REAL, unlike the integers MCAC_zero and
// MCAC_one.
MMMTheader* MCAC_r_zero = nullptr;
MMMTheader* MCAC_r_one = nullptr;
MMMTheader* MCAC_ci = nullptr;
MMMTheader* MCAC_rd_inf = nullptr;
MMMTheader* MCAC_rd_ninf = nullptr;
MMMTheader* MCAC_rd_nan = nullptr;

namespace {

// The low 16 bits of word 0 hold an object's length in words; in word 1 of an integer they hold
// the words in use, called lgef below.
constexpr uint32_t MCA_LEN_MASK = 0xffffu;

// Word 0 carries the type code in its top byte: 1 integer, 2 float, 4 fraction, 6 complex.
inline int image_type(const uint32_t* img) { return int(img[0] >> 24); }
inline size_t image_len(const uint32_t* img) { return img[0] & MCA_LEN_MASK; }
// For integers and floats the top byte of word 1 is the sign. Read signed, a negative number gives
// -1; read unsigned, as in the next function, it gives 255, which suits the tests against the
// MCA_SIGN codes.
inline int8_t sign_byte(const uint32_t* img) { return int8_t(img[1] >> 24); }
inline uint8_t sign_ubyte(const uint32_t* img) { return uint8_t(img[1] >> 24); }

bool is_special_byte(uint8_t sb) {
    return sb == MCA_SIGN_INF || sb == MCA_SIGN_NINF || sb == MCA_SIGN_NAN;
}

// Checks the object at offset off of an image of n words; kinds is a bit
// set of the type codes allowed there.
bool valid_at(const uint32_t* base, size_t n, size_t off, unsigned kinds) {
    // Two words must be there before the type and word 1 are read.
    if (off + 2 > n) return false;
    const uint32_t* o = base + off;
    const int t = image_type(o);
    // The upper bound on t also keeps the shift defined, as a type byte can be as high as 255.
    if (t < 0 || t > 15 || !(kinds & (1u << t))) return false;
    const size_t len = image_len(o);
    switch (t) {
    case 1: {
        // An integer may have more room than it uses: len counts the room and lgef the words in
        // use, both including the two header words.
        const size_t lgef = o[1] & MCA_LEN_MASK;
        return len >= 2 && off + len <= n && lgef >= 2 && lgef <= len;
    }
    case 2:
        return len >= 2 && off + len <= n;
    case 4:
    case 6: {
        // Fractions and complex numbers are a header and two offsets, counted in words from the
        // start of the whole image and not from the object itself.
        if (len != 3 || off + 3 > n) return false;
        // A fraction is made of integers only; a complex number takes integers, floats or
        // fractions, but no further complex number, so the recursion goes at most three objects
        // deep.
        const unsigned parts = t == 4 ? (1u << 1) : ((1u << 1) | (1u << 2) | (1u << 4));
        const size_t a = o[1], b = o[2];
        // Parts must lie behind the object that names them, so a chain of offsets can only move
        // forward and never come back to its start.
        return a > off && b > off && a < n && b < n && valid_at(base, n, a, parts) &&
               valid_at(base, n, b, parts);
    }
    default:
        return false;
    }
}

// Signature of the object at o inside the image based at base.
uint32_t sig_at(const uint32_t* base, const uint32_t* o, int type) {
    // The type is passed in, not read, so that MCA_sigp_typ can choose it for the outer object;
    // parts are signed by their own type bytes.
    switch (type) {
    case 1: {
        const size_t lgef = o[1] & MCA_LEN_MASK;
        // XOR of the magnitude words, four at a time where the compiler
        // offers vectors.
        uint32_t s = 0;
        // The magnitude starts at word 2. With lgef 7 the vector loop takes words 2 to 5 and the
        // plain loop word 6; XOR does not depend on the order, so both ways agree with the
        // single-word form in MCA_write_int64_image.
        size_t i = 2;
#if defined(__GNUC__) || defined(__clang__)
        typedef uint32_t quad __attribute__((vector_size(16)));
        quad acc = {0, 0, 0, 0};
        for (; i + 4 <= lgef; i += 4) {
            quad v;
            // Copied because o + i need not lie on a 16-byte boundary.
            std::memcpy(&v, o + i, sizeof v);
            acc ^= v;
        }
        s = acc[0] ^ acc[1] ^ acc[2] ^ acc[3];
#endif
        for (; i < lgef; ++i) s ^= o[i];
        return s;
    }
    case 2: {
        const uint8_t sb = sign_ubyte(o);
        // Zero and the special values have no leading mantissa word to sign with, so they get the
        // fixed signatures 0 to 3.
        if (sb == 0) return 0;
        if (sb == MCA_SIGN_INF) return 1;
        if (sb == MCA_SIGN_NINF) return 2;
        if (sb == MCA_SIGN_NAN) return 3;
        // Only the first mantissa word counts, neither sign nor exponent: 5.0 and 2.5 both give
        // 0xa0000000. Equal signatures therefore do not prove equal numbers.
        return image_len(o) > 2 ? o[2] : 0;
    }
    default: {
        // Adds the signatures of both parts and the low six bits of the type code in place. For
        // 1/2 that is 1 + 2 + 0x04000000 = 0x04000003.
        const uint32_t* a = base + o[1];
        const uint32_t* b = base + o[2];
        return sig_at(base, a, image_type(a)) + sig_at(base, b, image_type(b)) +
               (o[0] & 0x3f000000u);
    }
    }
}

// Only floats can be infinite or NaN, so a complex number is finite when both its parts are, and
// integers and fractions are so by their type.
bool finite_at(const uint32_t* base, const uint32_t* o) {
    switch (image_type(o)) {
    case 2:
        return !is_special_byte(sign_ubyte(o));
    case 6:
        return finite_at(base, base + o[1]) && finite_at(base, base + o[2]);
    default:
        return true;
    }
}

// Moves the offsets of an image of n words by distance; parts that would
// lie outside are left for the check to refuse.
void shift_bounded(uint32_t* img, size_t n, int type, long distance) {
    // The outer offsets move first, because the loop below finds the parts through the moved
    // values.
    img[1] = uint32_t(long(img[1]) + distance);
    img[2] = uint32_t(long(img[2]) + distance);
    if (type != 6) return;
    for (int k = 1; k <= 2; ++k) {
        const size_t off = img[k];
        // An offset below 3 would point into the header, and a fraction needs three words, so
        // either case is passed over before the part is touched.
        if (off < 3 || off + 3 > n) continue;
        uint32_t* part = img + off;
        // A fraction inside a complex number has offsets of its own, counted from the same base,
        // and they move by the same distance.
        if (image_type(part) == 4) {
            part[1] = uint32_t(long(part[1]) + distance);
            part[2] = uint32_t(long(part[2]) + distance);
        }
    }
}

// Relocates an image whose offsets were made for another place.
void relocate(uint32_t* img, size_t words) {
    if (words < 3) return;
    const int t = image_type(img);
    // The first part directly follows the three header words, so a first offset of 3 means the
    // image is in place and a second call changes nothing. Offsets 103 and 106 give a distance of
    // -100 and become 3 and 6.
    if ((t == 4 || t == 6) && img[1] != 3) shift_bounded(img, words, t, 3 - long(img[1]));
}

// Raises kErrIllegalArg for anything that is not a number cell with a number body. Callers use the
// result untested, so MEV_set_error must not return.
MMMTheader* body_of(MMMTheader* cell) {
    if (!MCA_is_number(cell) || MMMcounter(cell) < 1) MEV_set_error(kErrIllegalArg, "number");
    MMMTheader* body = *MMMgetPtrAdr(cell, 0);
    if (!body || body->getType() != MMM_NUMBER) MEV_set_error(kErrIllegalArg, "number");
    return body;
}

// The relocated image of a cell's body.
uint32_t* body_image(MMMTheader* cell) {
    MMMTheader* body = body_of(cell);
    uint32_t* img = reinterpret_cast<uint32_t*>(body->getMem());
    const size_t words = body->getSize() / 4;
    // Writes the corrected offsets back into the body itself, so this must come before the check,
    // which refuses offsets that lie outside the image.
    relocate(img, words);
    if (!MCA_image_valid(img, words)) MEV_set_error(kErrIllegalArg, "number");
    return img;
}

// Category of an image: DOM_INT for integers that fit a word.
int16_t category_of(const uint32_t* img) {
    const int t = image_type(img);
    // Integers are the one type with two categories: 2147483647 is DOM_INT, 2147483648 is
    // CAT_BIG_INT and -2147483648 is DOM_INT again. For the other types the code in the image
    // serves as the category.
    if (t == 1) return isint(img) ? DOM_INT : CAT_BIG_INT;
    return int16_t(t);
}

// Has no return statement: callers go straight on to use the block they asked for, relying on
// MEV_set_error not coming back.
MMMTheader* no_memory() { MEV_set_error(kErrNoMemory, ""); }

// Cell around a finished body (taken over).
MMMTheader* wrap_body(MMMTheader* body) {
    const uint32_t* img = reinterpret_cast<const uint32_t*>(body->getMem());
    // The body is signed before the cell is made, so its signature is in place when MSG_sig runs
    // on the cell.
    body->setSig(MCA_sigp(img));
    MMMTheader* cell = MMMpalloc(MMM_CAT, 4, 1);
    if (!cell) {
        // The body belongs to this function from the call on, so it is freed before the error
        // leaves.
        MMMfree(body);
        no_memory();
    }
    const int16_t head[2] = {category_of(img), 0};
    std::memcpy(cell->getMem(), head, 4);
    *MMMgetPtrAdr(cell, 0) = body;
    // Must stay last: category and body pointer have to be in place before the cell is signed.
    MSG_sig(cell);
    return cell;
}

// Integer GEN that fits a word and equals 0, 1, 2 or -1: the shared cell.
MMMTheader* shared_small(MCAT_gen x) {
    long v = 0;
    // Null tells MCA_init_cat_pari that no shared cell serves and that it has to build one.
    if (!MCA_gen_small_int(x, &v)) return nullptr;
    MMMTheader* c = nullptr;
    if (v == 0) c = MCAC_zero;
    else if (v == 1) c = MCAC_one;
    else if (v == 2) c = MCAC_two;
    else if (v == -1) c = MCAC_one_;
    return MMMcopy(c);
}

}  // namespace

// ---------------------------------------------------------------------------
// Building
// ---------------------------------------------------------------------------
MMMTheader* MCA_make_cat_pari(MCAT_gen x, int reset) {
    const size_t words = MCA_gen_image_words(x);
    MMMTheader* body = MMMmalloc(MMM_NUMBER, 4 * words, 0);
    if (!body) no_memory();
    // Holds the body while the library object is written into it; release then hands it to
    // wrap_body, which frees it itself if no cell can be had.
    MNST_ref owned(body);
    MCA_gen_to_image(x, reinterpret_cast<uint32_t*>(body->getMem()));
    MMMTheader* cell = wrap_body(owned.release());
    // The image is a full copy by now, so the library stack may be reset. After a call with reset
    // set, x must no longer be used.
    if (reset) MCA_reset_avma();
    return cell;
}

// Prefers a shared cell to a new one, and brings complex numbers to their plain form before
// storing them.
MMMTheader* MCA_init_cat_pari(MCAT_gen x, int reset) {
    MMMTheader* cell = shared_small(x);
    if (!cell) {
        if (MCA_gen_type(x) == MCA_T_COMPLEX) x = MCA_check_complex(x);
        // Asked a second time because a complex number may have shrunk to a small integer: 2 + 0i
        // comes back from MCA_check_complex as 2 and gets the shared cell.
        cell = shared_small(x);
        if (!cell) cell = MCA_make_cat_pari(x, 0);
    }
    // Reset is held back to this point, and MCA_make_cat_pari is called with 0, so that x stays
    // readable until the cell is finished.
    if (reset) MCA_reset_avma();
    return cell;
}

// Drops a zero imaginary part and makes the two parts agree in kind. An exact zero vanishes
// without touching the real part, while a float zero makes the result a float: 3 + 0.0i turns into
// 3.0 + 0.0i and then 3.0.
MCAT_gen MCA_check_complex(MCAT_gen x) {
    if (MCA_gen_type(x) != MCA_T_COMPLEX) return x;
    MCAT_gen re = MCA_gen_component(x, 1);
    MCAT_gen im = MCA_gen_component(x, 2);
    const bool reFloat = MCA_gen_type(re) == MCA_T_REAL;
    const bool imFloat = MCA_gen_type(im) == MCA_T_REAL;
    if (!imFloat && MCAP::gcmp0(im)) return re;
    MCAT_gen r = x;
    // With one float part and one exact part the whole number is converted, and both parts must be
    // fetched again from the new object.
    if (reFloat != imFloat) {
        r = MCA_convert2float(x);
        re = MCA_gen_component(r, 1);
        im = MCA_gen_component(r, 2);
    }
    // The test for special values keeps an infinite or NaN imaginary part from being taken for a
    // zero.
    if (MCA_gen_type(re) == MCA_T_REAL && MCA_gen_type(im) == MCA_T_REAL && MCA_gen_sign(im) == 0 &&
        !MCA_gen_is_special(im))
        r = re;
    const bool zero = MCA_gen_type(r) == MCA_T_COMPLEX ? MCAP::gcmp0(MCA_gen_component(r, 1)) &&
                                                             MCAP::gcmp0(MCA_gen_component(r, 2))
                                                       : (!MCA_gen_is_special(r) && MCAP::gcmp0(r));
    // A zero that gets this far had a float part, so it is returned as gzeror and not as the exact
    // integer zero.
    if (zero) return MCAP::gzeror();
    return r;
}

namespace {
// The cell of a nonzero integer whose magnitude fits 64 bits, written
// straight into its body; the signatures are what wrap_body computes (the
// XOR of the magnitude words, for the body and the cell alike).
MMMTheader* int_cell(bool negative, uint64_t mag) {
    // The same word count as in MCA_write_int64_image, which fills the body: three words up to 32
    // bits, four beyond. The magnitude must not be zero, as the image of zero has only two words
    // and sign byte 0.
    const uint32_t w = (mag >> 32) != 0 ? 4u : 3u;
    MMMTheader* cell = MMMalloc_pair(MMM_CAT, 4, MMM_NUMBER, 4 * w);
    if (!cell) no_memory();
    MCA_write_int64_image(cell, *MMMgetPtrAdr(cell, 0), negative, mag);
    return cell;
}

// Cell of an image built here and valid by construction.
MMMTheader* trusted_image_cell(const uint32_t* image, size_t words) {
    // Leaves out the check that MCA_init_cat_image makes, so the caller answers for every length
    // and offset. The words are copied, so an array on the caller's stack will do.
    MMMTheader* body = MMMmalloc(MMM_NUMBER, 4 * words, 0);
    if (!body) no_memory();
    std::memcpy(body->getMem(), image, 4 * words);
    return wrap_body(body);
}
}  // namespace

MMMTheader* MCA_wrap_image_body(MMMTheader* body) { return wrap_body(body); }

MMMTheader* MCA_init_cat_image(const uint32_t* image, size_t words) {
    // The image is checked as it stands, without relocation: its offsets must already count from
    // its own first word.
    if (!MCA_image_valid(image, words)) MEV_set_error(kErrIllegalArg, "number");
    MMMTheader* body = MMMmalloc(MMM_NUMBER, 4 * words, 0);
    if (!body) no_memory();
    std::memcpy(body->getMem(), image, 4 * words);
    return wrap_body(body);
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------
bool MCA_is_number(const MMMTheader* x) {
    // The size test comes before MTR_cat, since the category lies in the cell's first bytes.
    if (!x || x->getType() != MMM_CAT || x->getSize() < 4) return false;
    switch (MTR_cat(x)) {
    case CAT_BIG_INT:
    case DOM_FLOAT:
    case DOM_INT:
    case DOM_RAT:
    case DOM_COMPLEX:
        return true;
    default:
        return false;
    }
}

// The pointer leads into the cell's own body, not to a copy, so it must not outlive the cell.
const uint32_t* MCA_cat_image(MMMTheader* cell) { return body_image(cell); }

MCAT_gen MCA_cat_to_pari(MMMTheader* cell) {
    const uint32_t* img = body_image(cell);
    // Refuses infinities and NaN. The test looks at the outer object only, not at the parts of a
    // complex number.
    if (image_type(img) == 2 && is_special_byte(sign_ubyte(img)))
        MEV_set_error(kErrIllegalArg, "non-rd-function");
    return MCA_image_to_gen(img);
}

MCAT_gen MCA_cat_to_pari_nn(MMMTheader* cell) {
    const uint32_t* img = body_image(cell);
    // Infinities can be ordered and pass; only NaN is refused here.
    if (image_type(img) == 2 && sign_ubyte(img) == MCA_SIGN_NAN)
        MEV_set_error(kErrIllegalArg, "comparison operator");
    return MCA_image_to_gen(img);
}

// Lets infinities and NaN through, for callers that deal with them on their own.
MCAT_gen MCA_cat_to_pari_rd(MMMTheader* cell) { return MCA_image_to_gen(body_image(cell)); }

MMMTheader* MCA_new_int(int32_t v) {
    switch (v) {
    case 0:
        return MMMcopy(MCAC_zero);
    case 1:
        return MMMcopy(MCAC_one);
    case 2:
        return MMMcopy(MCAC_two);
    case -1:
        return MMMcopy(MCAC_one_);
    default:
        break;
    }
    // The negation is done unsigned, so INT32_MIN gives the magnitude 2147483648 without signed
    // overflow.
    return int_cell(v < 0, v < 0 ? 0u - uint32_t(v) : uint32_t(v));
}

// Answers false instead of raising an error when the cell is no integer or does not fit, and
// writes *v only when it answers true.
bool MCA_int64_of_cell(MMMTheader* cell, int64_t* v) {
    if (!cell || cell->getType() != MMM_CAT || cell->getSize() < 4 || MMMcounter(cell) < 1)
        return false;
    const int16_t c = MTR_cat(cell);
    if (c != DOM_INT && c != CAT_BIG_INT) return false;
    MMMTheader* body = *MMMgetPtrAdr(cell, 0);
    if (!body || body->getType() != MMM_NUMBER || body->getSize() < 8) return false;
    const uint32_t* img = reinterpret_cast<const uint32_t*>(body->getMem());
    if (image_type(img) != 1) return false;
    const int8_t s = sign_byte(img);
    const size_t lgef = img[1] & MCA_LEN_MASK;
    if (s == 0 || lgef <= 2) {
        *v = 0;
        return true;
    }
    // lgef 4 means two magnitude words, the most that 64 bits can hold; the size test makes sure
    // they are there before they are read.
    if (lgef > 4 || body->getSize() < 4 * lgef) return false;
    uint64_t m = 0;
    for (size_t i = 2; i < lgef; ++i) m = (m << 32) | img[i];
    // Negative numbers reach one further: -2^63 has the magnitude 2^63 and passes, +2^63 does not.
    if (m > uint64_t(INT64_MAX) + (s < 0 ? 1u : 0u)) return false;
    *v = s < 0 ? int64_t(0 - m) : int64_t(m);
    return true;
}

MMMTheader* MCA_new_int128(__int128 v) {
    // Sends zero and the shared values to MCA_new_int, so the magnitude below is never zero, as
    // int_cell and the word loop need.
    if (v >= INT32_MIN && v <= INT32_MAX) return MCA_new_int(int32_t(v));
    unsigned __int128 m = v < 0 ? 0 - (unsigned __int128)v : (unsigned __int128)v;
    if ((m >> 64) == 0) return int_cell(v < 0, uint64_t(m));
    uint32_t mag[4];
    size_t n = 0;
    // Collects the words least significant first, while the image wants them the other way round.
    // For 2^64 that is 0, 0, 1, written as 1, 0, 0 with w = 5.
    for (; m != 0; m >>= 32) mag[n++] = uint32_t(m);
    uint32_t img[6];
    const uint32_t w = uint32_t(n + 2);
    img[0] = (1u << 24) | (1u << 16) | w;
    img[1] = ((v < 0 ? 0xffu : 1u) << 24) | w;
    for (size_t i = 0; i < n; ++i) img[2 + i] = mag[n - 1 - i];
    return trusted_image_cell(img, w);
}

namespace {
// Writes the integer image of sign s and magnitude m != 0 at out; returns
// its words.
size_t put_int_image(uint32_t* out, bool negative, unsigned __int128 m) {
    uint32_t mag[4];
    size_t n = 0;
    for (; m != 0; m >>= 32) mag[n++] = uint32_t(m);
    const uint32_t w = uint32_t(n + 2);
    out[0] = (1u << 24) | (1u << 16) | w;
    out[1] = ((negative ? 0xffu : 1u) << 24) | w;
    for (size_t i = 0; i < n; ++i) out[2 + i] = mag[n - 1 - i];
    return w;
}
}  // namespace

// Takes n and d as they come: nothing is reduced to lowest terms, and neither may be zero, because
// put_int_image needs a nonzero magnitude. The sign goes to the numerator.
MMMTheader* MCA_new_frac128(__int128 n, unsigned __int128 d) {
    uint32_t img[3 + 6 + 6];
    const unsigned __int128 m = n < 0 ? 0 - (unsigned __int128)n : (unsigned __int128)n;
    const size_t a = put_int_image(img + 3, n < 0, m);
    const size_t b = put_int_image(img + 3 + a, false, d);
    img[0] = (4u << 24) | (1u << 16) | 3u;
    img[1] = 3u;
    // The denominator follows the numerator directly. For 1/2 each part has three words, so the
    // offsets are 3 and 6 and the image has 9 words.
    img[2] = uint32_t(3 + a);
    return trusted_image_cell(img, 3 + a + b);
}

namespace {
// The library's float zero of precision p: only the exponent of the
// precision, no mantissa.
MMMTheader* real_zero_cell(long p) {
    // A smaller exponent stands for a more precise zero: if MCA_lib_prec gives 4, the exponent is
    // 128 below the bias.
    const uint32_t img[3] = {(uint32_t(MCA_T_REAL) << 24) | (1u << 16) | 3u,
                             uint32_t(MCA_IMAGE_EXPO_BIAS - 64 * (MCA_lib_prec(p) - 2)), 0u};
    return trusted_image_cell(img, 3);
}
}  // namespace

MMMTheader* MCA_new_float_int64(int64_t v) {
    // The library's float of the working precision keeps prec - 2 mantissa
    // words (see mca_real_mantissa_words): the value fits two, one word is
    // rounded (half up in magnitude).
    if (v == 0) return real_zero_cell(prec);
    const size_t words = size_t(prec >= 3 ? prec : 3);
    std::vector<uint32_t> img(words, 0u);
    img[0] = (uint32_t(MCA_T_REAL) << 24) | (1u << 16) | uint32_t(words);
    const uint64_t m = v < 0 ? 0 - uint64_t(v) : uint64_t(v);
    const int shift = __builtin_clzll(m);
    // Shifts the top bit of the magnitude to bit 63, and e is then the power of two of that bit.
    // For 5 the shift is 61, the leading word 0xa0000000 and e is 2, that is 1.25 * 4.
    const uint64_t mant = m << shift;
    uint32_t hi = uint32_t(mant >> 32);
    long e = 63 - shift;
    // Bit 31 is the first bit that a single mantissa word drops, and it decides the rounding. If
    // the leading word was all ones, ++hi wraps to 0 and the value becomes the next power of two:
    // 2^33 - 1 is stored as 2^33.
    if (words == 3 && (mant & 0x80000000u) && ++hi == 0) {
        hi = 0x80000000u;
        ++e;
    }
    img[1] = ((v < 0 ? 0xffu : 1u) << 24) | uint32_t(MCA_IMAGE_EXPO_BIAS + e);
    img[2] = hi;
    // The low half is exact here; mantissa words after it stay zero from the vector's start value.
    if (words > 3) img[3] = uint32_t(mant);
    return trusted_image_cell(img.data(), words);
}

// Returns null for anything but a fraction, so the caller can take another way. The result is a
// new cell and x keeps its value.
MMMTheader* MCA_negate_rational(MMMTheader* x) {
    if (!MCA_is_number(x)) return nullptr;
    const uint32_t* img = body_image(x);
    if (image_type(img) != MCA_T_FRAC) return nullptr;
    const uint32_t* num = img + img[1];
    const uint32_t* den = img + img[2];
    const size_t a = image_len(num), b = image_len(den);
    std::vector<uint32_t> out(3 + a + b);
    // The parts are packed one behind the other in the copy, whatever gaps the source had, so the
    // offsets are computed anew from the numerator's length.
    out[0] = img[0];
    out[1] = 3u;
    out[2] = uint32_t(3 + a);
    std::memcpy(&out[3], num, 4 * a);
    std::memcpy(&out[3 + a], den, 4 * b);
    // The numerator's sign byte: 1 or 0xff (a fraction is not zero).
    const uint32_t sign = out[4] >> 24;
    out[4] = ((sign == 1u ? 0xffu : 1u) << 24) | (out[4] & 0xffffffu);
    return trusted_image_cell(out.data(), out.size());
}

// Reads plain digit strings and zeros such as 0.00 without the library; all else, signs and
// exponents included, goes to it as the whole text.
MMMTheader* MCA_read_number(const char* text, long p) {
    const char* s = text ? text : "";
    size_t digits = 0, nonzero = 0;
    int64_t v = 0;
    for (; *s >= '0' && *s <= '9'; ++s, ++digits) {
        // Leading zeros do not count as significant: 007 has one such digit. Eighteen of them stay
        // below 10^18, which fits int64_t.
        if (*s != '0' || nonzero) ++nonzero;
        // A 19th significant digit goes to the library before v overflows.
        if (nonzero > 18) break;
        v = 10 * v + (*s - '0');
    }
    if (digits > 0 && nonzero <= 18) {
        if (*s == 0) return MCA_new_int128(v);
        if (*s == '.' && v == 0) {
            const char* f = s + 1;
            while (*f == '0') ++f;
            // A zero with a dot: the library's zero of precision p.
            if (*f == 0 && f > s + 1) return real_zero_cell(p);
        }
    }
    MCAT_stack_mark mark;
    return MCA_init_cat_pari(MCAP::lisexpr(text, p), 1);
}

// Raises kErrIntExpected for a number that is no integer or does not fit a signed 32-bit word.
int32_t MCA_int_value(MMMTheader* cell) {
    // A well-formed word integer is read straight from its body; anything
    // else takes the checked way below (with its errors).
    if (cell && cell->getType() == MMM_CAT && cell->getSize() >= 4 && MTR_cat(cell) == DOM_INT &&
        MMMcounter(cell) >= 1) {
        MMMTheader* body = *MMMgetPtrAdr(cell, 0);
        if (body && body->getType() == MMM_NUMBER && body->getSize() >= 8) {
            const uint32_t* p = reinterpret_cast<const uint32_t*>(body->getMem());
            const size_t words = body->getSize() / 4;
            const size_t len = image_len(p), lgef = p[1] & MCA_LEN_MASK;
            // The same conditions that valid_at sets for an integer, plus the word range. An
            // integer has no offsets, so it needs no relocation either.
            if (image_type(p) == 1 && len >= 2 && len <= words && lgef >= 2 && lgef <= len &&
                isint(p)) {
                if (sign_byte(p) == 0) return 0;
                return sign_byte(p) < 0 ? int32_t(0u - p[2]) : int32_t(p[2]);
            }
        }
    }
    const uint32_t* img = body_image(cell);
    if (image_type(img) != 1 || !isint(img)) MEV_set_error(kErrIntExpected, "");
    if (sign_byte(img) == 0) return 0;
    const uint32_t mag = img[2];
    // Negating unsigned gives the right bits for -2147483648 too, whose magnitude does not fit
    // int32_t.
    return sign_byte(img) < 0 ? int32_t(0u - mag) : int32_t(mag);
}

// ---------------------------------------------------------------------------
// Images
// ---------------------------------------------------------------------------
bool MCA_image_valid(const uint32_t* image, size_t words) {
    if (!image || words < 2) return false;
    return valid_at(image, words, 0, (1u << 1) | (1u << 2) | (1u << 4) | (1u << 6));
}

// The real length is not known here, so the general bound MCA_MAX_WORDS * 3 is used: the caller
// must pass an image whose moved offsets lie inside it.
void MCA_shift_adresses(uint32_t* image, int type, long distance) {
    if (type != 4 && type != 6) return;
    shift_bounded(image, size_t(MCA_MAX_WORDS) * 3, type, distance);
}

uint32_t MCA_sigp(const uint32_t* image) { return sig_at(image, image, image_type(image)); }

uint32_t MCA_sigp_typ(const uint32_t* image, int type) { return sig_at(image, image, type); }

// Gives 1, 0 or -1, with infinities signed like finite numbers, and -2 for a float that has no
// sign, such as NaN. A fraction takes the sign of its numerator.
int MCA_get_sign(const uint32_t* image) {
    switch (image_type(image)) {
    case 2: {
        const uint8_t sb = sign_ubyte(image);
        if (sb == 0) return 0;
        if (sb == 1 || sb == MCA_SIGN_INF) return 1;
        if (sb == MCA_SIGN_NINF || sb == 255) return -1;
        return -2;
    }
    case 4:
        return sign_byte(image + image[1]);
    default:
        return sign_byte(image);
    }
}

bool MCA_is_neg(MMMTheader* cell) {
    // A well-formed integer image tells its sign by its sign byte.
    if (cell && cell->getType() == MMM_CAT && cell->getSize() >= 4 &&
        (MTR_cat(cell) == DOM_INT || MTR_cat(cell) == CAT_BIG_INT) && MMMcounter(cell) >= 1) {
        MMMTheader* body = *MMMgetPtrAdr(cell, 0);
        if (body && body->getType() == MMM_NUMBER && body->getSize() >= 8) {
            const uint32_t* p = reinterpret_cast<const uint32_t*>(body->getMem());
            const size_t len = image_len(p), lgef = p[1] & MCA_LEN_MASK;
            if (image_type(p) == 1 && len >= 2 && len <= body->getSize() / 4 && lgef >= 2 &&
                lgef <= len)
                return sign_byte(p) == -1;
        }
    }
    const uint32_t* img = body_image(cell);
    // Minus infinity counts as negative; NaN and complex numbers do not.
    switch (image_type(img)) {
    case 2: {
        const uint8_t sb = sign_ubyte(img);
        return sb == MCA_SIGN_NINF || sb == 255;
    }
    case 4:
        return sign_byte(img + img[1]) == -1;
    case 1:
        return sign_byte(img) == -1;
    default:
        return false;
    }
}

// Tells whether an integer image fits a signed 32-bit word, not whether the number is an integer:
// the caller must have checked the type. Magnitude 2147483648 fits only with a negative sign.
bool isint(const uint32_t* image) {
    if (sign_byte(image) == 0) return true;
    if ((image[1] & MCA_LEN_MASK) != 3) return false;
    const uint32_t mag = image[2];
    return mag <= 2147483647u || (mag == 2147483648u && sign_byte(image) < 0);
}

bool MCA_isfinite(const uint32_t* image) { return finite_at(image, image); }

// ---------------------------------------------------------------------------
// Hooks of the signature and comparison tables
// ---------------------------------------------------------------------------
uint32_t MCA_body_sig(MMMTheader* body) {
    // Bytes that form no valid image get signature 0 and no error.
    const uint32_t* img = reinterpret_cast<const uint32_t*>(body->getMem());
    if (!MCA_image_valid(img, body->getSize() / 4)) return 0;
    return MCA_sigp(img);
}

namespace {

// The relocated image of a body, or null when it holds no number.
const uint32_t* checked_body(MMMTheader* body) {
    // Unlike body_image it answers null and raises nothing, so that the comparisons can fall back
    // on the raw bytes.
    uint32_t* img = reinterpret_cast<uint32_t*>(body->getMem());
    const size_t words = body->getSize() / 4;
    relocate(img, words);
    return MCA_image_valid(img, words) ? img : nullptr;
}

// Integers have one image per value.
bool same_integer(const uint32_t* a, const uint32_t* b) {
    // Compares the words in use and not the room, so two equal integers match even if one image
    // has spare words at its end.
    const size_t la = a[1] & MCA_LEN_MASK, lb = b[1] & MCA_LEN_MASK;
    if (sign_byte(a) != sign_byte(b)) return false;
    if (sign_byte(a) == 0) return true;
    return la == lb && std::memcmp(a + 2, b + 2, 4 * (la - 2)) == 0;
}

}  // namespace

bool MCA_body_equal(MMMTheader* a, MMMTheader* b) {
    const uint32_t* x = checked_body(a);
    const uint32_t* y = checked_body(b);
    // A body without a valid image equals only another such body with the same bytes.
    if (!x || !y)
        return x == y && a->getSize() == b->getSize() &&
               std::memcmp(a->getMem(), b->getMem(), a->getSize()) == 0;
    // Integers are settled here without building library objects.
    if (image_type(x) == 1 && image_type(y) == 1) return same_integer(x, y);
    // Without the library the images are compared word for word, so the same value stored at two
    // precisions counts as different.
    if (!MCA_is_running())
        return a->getSize() == b->getSize() && std::memcmp(x, y, a->getSize()) == 0;
    MCAT_stack_mark mark;
    return MCAP::gegal(MCA_image_to_gen(x), MCA_image_to_gen(y));
}

int MCA_body_compare(MMMTheader* a, MMMTheader* b) {
    const uint32_t* x = checked_body(a);
    const uint32_t* y = checked_body(b);
    // The order used here is consistent but not numerical: bytes first, then the shorter body
    // before the longer.
    if (!x || !y || !MCA_is_running()) {
        const size_t n = a->getSize() < b->getSize() ? a->getSize() : b->getSize();
        const int c = std::memcmp(a->getMem(), b->getMem(), n);
        if (c) return c < 0 ? -1 : 1;
        return a->getSize() < b->getSize() ? -1 : (a->getSize() > b->getSize() ? 1 : 0);
    }
    MCAT_stack_mark mark;
    MCAT_gen u = MCA_image_to_gen(x);
    MCAT_gen v = MCA_image_to_gen(y);
    const bool cu = MCA_gen_type(u) == MCA_T_COMPLEX, cv = MCA_gen_type(v) == MCA_T_COMPLEX;
    if (!cu && !cv) return MCAP::gcmp(u, v);
    // Complex numbers are ordered by real part and then by imaginary part, a real number having
    // imaginary part 0. So 2 + 3i comes after 2, and 1 + 9i before it.
    MCAT_gen ur = cu ? MCA_gen_component(u, 1) : u,
             ui = cu ? MCA_gen_component(u, 2) : MCAP::gzero();
    MCAT_gen vr = cv ? MCA_gen_component(v, 1) : v,
             vi = cv ? MCA_gen_component(v, 2) : MCAP::gzero();
    const int c = MCAP::gcmp(ur, vr);
    return c ? c : MCAP::gcmp(ui, vi);
}

// ---------------------------------------------------------------------------
// Shared cells
// ---------------------------------------------------------------------------
void MCA_make_shared_cells() {
    // The images the library's objects would give (a test compares them):
    // the library starts on first use, after these.
    constexpr uint32_t INT = uint32_t(MCA_T_INT) << 24, ONE = 1u << 16;
    // Zero has no magnitude words: header and sign word only, with lgef 2.
    const uint32_t zero[] = {INT | ONE | 2u, 2u};
    // The number i as a complex image of 8 words: header and offsets in words 0 to 2, the integer
    // 0 at word 3 and the integer 1 at word 5.
    const uint32_t i[] = {(uint32_t(MCA_T_COMPLEX) << 24) | ONE | 3u, 3u, 5u,
                          INT | ONE | 2u, 2u, INT | ONE | 3u, (1u << 24) | 3u, 1u};
    // The library's float zero of a double.
    const uint32_t rzero[] = {(uint32_t(MCA_T_REAL) << 24) | ONE | 3u,
                              uint32_t(MCA_IMAGE_EXPO_BIAS - 1023), 0u};
    const auto shared = [](MMMTheader** variable, MMMTheader* cell) {
        *variable = cell;
        // Registers the address of the variable and not the cell, so the variable has to be
        // static.
        MMMinsert_root(variable);
    };
    shared(&MCAC_ci, trusted_image_cell(i, 8));
    // Uses int_cell because MCA_new_int would copy the very cells that are being made here.
    shared(&MCAC_one, int_cell(false, 1));
    shared(&MCAC_r_one, MCA_new_float_int64(1));
    shared(&MCAC_one_, int_cell(true, 1));
    shared(&MCAC_two, int_cell(false, 2));
    shared(&MCAC_two_, int_cell(true, 2));
    shared(&MCAC_zero, trusted_image_cell(zero, 2));
    shared(&MCAC_r_zero, trusted_image_cell(rzero, 3));
    shared(&MCAC_half, MCA_new_frac128(1, 2));
    shared(&MCAC_half_, MCA_new_frac128(-1, 2));
    // The arguments 1, -1 and 0 ask for plus infinity, minus infinity and NaN.
    MCAC_rd_inf = MSY_make_rdinfinity(1);
    MMMinsert_root(&MCAC_rd_inf);
    MCAC_rd_ninf = MSY_make_rdinfinity(-1);
    MMMinsert_root(&MCAC_rd_ninf);
    MCAC_rd_nan = MSY_make_rdinfinity(0);
    MMMinsert_root(&MCAC_rd_nan);
}

void MCA_free_shared_cells() {
    // The list must match the cells made above: a new shared cell needs its definition, its making
    // and its entry here.
    for (MMMTheader** c :
         {&MCAC_zero, &MCAC_one, &MCAC_one_, &MCAC_two, &MCAC_two_, &MCAC_half, &MCAC_half_,
          &MCAC_r_zero, &MCAC_r_one, &MCAC_ci, &MCAC_rd_inf, &MCAC_rd_ninf, &MCAC_rd_nan}) {
        MMMfree(*c);
        *c = nullptr;
    }
}
