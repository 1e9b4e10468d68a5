// Number cells: integers, rationals, floats and complex numbers.
//
// A number cell is a category cell (memory type 17) whose category is the
// number's kind (CAT_BIG_INT 1, DOM_FLOAT 2, DOM_INT 3, DOM_RAT 4,
// DOM_COMPLEX 6) with one son, the number body (memory type 44). The body's
// data is the number's 32-bit word image (layout in arith/mca_pari.h); the
// inner words 1 and 2 of a rational or complex number hold word offsets
// from the start of the body. Bodies never change after they are built.
//
// Numbers are computed on the library stack and only finished results are
// copied into cells. The accessors turn a cell back into a library object;
// which accessor a caller uses decides which special floats it accepts.
#ifndef KALIX_KERNEL_ARITH_MCA_NUMBER_H
#define KALIX_KERNEL_ARITH_MCA_NUMBER_H

#include <cstddef>
#include <cstdint>

#include "arith/mca_pari.h"
#include "store/mmm_memory.h"
#include "store/mtr_constructors.h"

// Sign bytes of the special floats of directed rounding.
constexpr uint8_t MCA_SIGN_INF = 2;     // RD_INF, plus infinity
constexpr uint8_t MCA_SIGN_NINF = 254;  // RD_NINF, minus infinity
constexpr uint8_t MCA_SIGN_NAN = 128;   // RD_NAN, undefined

// Shared number cells, made by MCA_init and registered as roots.
extern MMMTheader* MCAC_zero;     // 0
extern MMMTheader* MCAC_one;      // 1
extern MMMTheader* MCAC_one_;     // -1
extern MMMTheader* MCAC_two;      // 2
extern MMMTheader* MCAC_two_;     // -2
extern MMMTheader* MCAC_half;     // 1/2
extern MMMTheader* MCAC_half_;    // -1/2
extern MMMTheader* MCAC_r_zero;   // float zero
extern MMMTheader* MCAC_r_one;    // 1.0
extern MMMTheader* MCAC_ci;       // the imaginary unit
extern MMMTheader* MCAC_rd_inf;   // RD_INF
extern MMMTheader* MCAC_rd_ninf;  // RD_NINF
extern MMMTheader* MCAC_rd_nan;   // RD_NAN

// ---------------------------------------------------------------------------
// Building cells
// ---------------------------------------------------------------------------
// New reference to the number cell of x: 0, 1, 2 and -1 give the shared
// cells; a complex number is normalised first (MCA_check_complex). With
// reset set the stack pointer goes back to MCAV_avglob afterwards.
MMMTheader* MCA_init_cat_pari(MCAT_gen x, int reset);
// A freshly built cell (no sharing, no normalisation).
MMMTheader* MCA_make_cat_pari(MCAT_gen x, int reset);
// A complex number with an exact zero imaginary part becomes its real part;
// a float part makes both parts floats; a float zero imaginary part is
// dropped; a zero result is the float zero.
MCAT_gen MCA_check_complex(MCAT_gen x);
// A new cell holding a copy of an image of the given words (checked; error
// 1005 for an image that does not hold a number).
MMMTheader* MCA_init_cat_image(const uint32_t* image, size_t words);

// ---------------------------------------------------------------------------
// Reading cells
// ---------------------------------------------------------------------------
// The library object of a number cell: refuses every special float
// (error 1005 "non-rd-function").
MCAT_gen MCA_cat_to_pari(MMMTheader* cell);
// Refuses RD_NAN only (error 1005 "comparison operator").
MCAT_gen MCA_cat_to_pari_nn(MMMTheader* cell);
// Accepts all; a special float becomes a marker real (arith/mca_pari.h).
MCAT_gen MCA_cat_to_pari_rd(MMMTheader* cell);
// The image of a number cell (relocated), read-only; no check of the
// special floats. Error 1005 when cell is not a number cell.
const uint32_t* MCA_cat_image(MMMTheader* cell);

// True when x is a number cell (categories 1, 2, 3, 4, 6).
bool MCA_is_number(const MMMTheader* x);
// A new DOM_INT cell of v (shared for 0, 1, 2, -1).
MMMTheader* MCA_new_int(int32_t v);
// The value of a DOM_INT cell.
int32_t MCA_int_value(MMMTheader* cell);
// The value of an integer cell (DOM_INT or big) that fits 64 bits; false
// for every other cell. A DOM_INT cell is read in line (the arithmetic of
// two small integers does it for both operands), the rest by
// MCA_int64_of_cell.
bool MCA_int64_of_cell(MMMTheader* cell, int64_t* v);
inline bool MCA_int64_of(MMMTheader* cell, int64_t* v) {
    if (cell && cell->getType() == MMM_CAT && cell->getSize() >= 4 && cell->getCount() >= 1 &&
        MTR_cat(cell) == DOM_INT) {
        const MMMTheader* body = *MMMgetPtrAdr(cell, 0);
        if (body && body->getType() == MMM_NUMBER && body->getSize() >= 12) {
            const uint32_t* img = reinterpret_cast<const uint32_t*>(body->getMem());
            // An integer image of one magnitude word.
            if ((img[0] >> 24) == 1 && (img[1] & 0xffffu) == 3) {
                const int8_t sign = int8_t(img[1] >> 24);
                *v = sign == 0 ? 0 : sign < 0 ? -int64_t(img[2]) : int64_t(img[2]);
                return true;
            }
        }
    }
    return MCA_int64_of_cell(cell, v);
}
// MCA_int64_of for a category cell of DOM_INT or CAT_BIG_INT (the caller
// checked the category): images of one or two magnitude words are read in
// line.
inline bool MCA_int64_of_int(MMMTheader* cell, int64_t* v) {
    const MMMTheader* body = cell->getCount() >= 1 ? *MMMgetPtrAdr(cell, 0) : nullptr;
    if (body && body->getType() == MMM_NUMBER && body->getSize() >= 12) {
        const uint32_t* img = reinterpret_cast<const uint32_t*>(body->getMem());
        const uint32_t len = img[1] & 0xffffu;
        const int8_t sign = int8_t(img[1] >> 24);
        if ((img[0] >> 24) == 1 && sign != 0 && (len == 3 || (len == 4 && body->getSize() >= 16))) {
            const uint64_t m = len == 3 ? img[2] : (uint64_t(img[2]) << 32) | img[3];
            if (m <= uint64_t(INT64_MAX) + (sign < 0 ? 1u : 0u)) {
                *v = sign < 0 ? int64_t(0 - m) : int64_t(m);
                return true;
            }
        }
    }
    return MCA_int64_of_cell(cell, v);
}
// A new integer cell of v (DOM_INT when it fits a word).
MMMTheader* MCA_new_int128(__int128 v);
// The fraction n/d of coprime n != 0 and d > 1, built without the library.
MMMTheader* MCA_new_frac128(__int128 n, unsigned __int128 d);
// The float of v at the current precision, built without the library: the
// conversion of a word integer is exact.
MMMTheader* MCA_new_float_int64(int64_t v);
// -x for a rational number x, built without the library (null for any
// other cell).
MMMTheader* MCA_negate_rational(MMMTheader* x);
// The number written as text (decimal digits with at most one dot and an
// exponent, as the parser reads them) at the working precision p. Word
// integers and zeros written with a dot are built without the library.
MMMTheader* MCA_read_number(const char* text, long p);

// ---------------------------------------------------------------------------
// Images
// ---------------------------------------------------------------------------
// True when the words hold a well-formed number image: lengths inside the
// words, components of allowed kinds, offsets pointing inside.
bool MCA_image_valid(const uint32_t* image, size_t words);
// Adds distance (in words) to the offset words of a rational or complex
// image, and to those of its rational parts.
void MCA_shift_adresses(uint32_t* image, int type, long distance);
// Number signature of an image: integers the exclusive or of their
// magnitude words; floats 0 for zero, 1, 2, 3 for RD_INF, RD_NINF,
// RD_NAN, else the leading mantissa word; rationals and complex numbers
// the sum of their parts' signatures plus (code word & 0x3f000000).
uint32_t MCA_sigp(const uint32_t* image);
uint32_t MCA_sigp_typ(const uint32_t* image, int type);
// -2 (RD_NAN), -1, 0 or 1 for an integer, rational or float image.
int MCA_get_sign(const uint32_t* image);
// True for a negative real number; RD_NINF counts, RD_NAN does not.
bool MCA_is_neg(MMMTheader* cell);
// An integer image that fits a signed 32-bit word.
bool isint(const uint32_t* image);
// False when the image is or holds a special float.
bool MCA_isfinite(const uint32_t* image);

// Number body hooks of the signature and comparison tables (installed by
// MCA_init).
uint32_t MCA_body_sig(MMMTheader* body);
bool MCA_body_equal(MMMTheader* a, MMMTheader* b);
int MCA_body_compare(MMMTheader* a, MMMTheader* b);

// Builds the shared number cells (called by MCA_init, without the library)
// and releases them.
void MCA_make_shared_cells();
void MCA_free_shared_cells();

#endif
