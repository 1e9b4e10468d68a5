// Directed-rounding float arithmetic on 32-bit word images.
//
// Reals and integers use the number image layout of arith/mca_pari.h:
// word 0 the code word (type in bits 24-31, length in bits 0-15), word 1
// the sign byte (bits 24-31) and, for reals, the exponent field biased by
// 0x800000 (for integers the effective length in bits 0-15); mantissa and
// magnitude words follow, most significant first. Besides 0, 1 and -1 a
// real's sign byte may hold the special values RD_INF (2), RD_NINF (-2)
// and RD_NAN (-128); an integer's sign byte -128 is the integer NaN.
//
// dir: +1 rounds towards plus infinity, -1 towards minus infinity, 0
// truncates. A step moves a magnitude away from zero only when dir equals
// the sign of the value, so +1 and -1 give upper and lower bounds of the
// exact result. Results too large become infinity (dir equal to the sign)
// or the largest finite magnitude; results too small become the smallest
// magnitude (dir equal to the sign) or zero.
//
// Every operation writes into a real z supplied by the caller (code word
// and length set); its length sets the precision. z may be an operand.
// The operations share module-owned scratch buffers and are not
// re-entrant.
#ifndef KALIX_KERNEL_ARITH_MRD_FLOAT_H
#define KALIX_KERNEL_ARITH_MRD_FLOAT_H

#include <cstddef>
#include <cstdint>

typedef int32_t sword;
typedef uint32_t uword;

// Sign bytes of reals.
constexpr signed char RD_SIGN_INF = 2;
constexpr signed char RD_SIGN_NINF = -2;
constexpr signed char RD_SIGN_NAN = -128;

// Exponent field range of finite non-zero reals.
constexpr uword RD_EXP_BIAS = 0x800000u;
constexpr uword RD_EXP_MIN = 3u;
constexpr uword RD_EXP_MAX = 0xffffffu;

// Code word of a real of n words.
constexpr uword rd_real_code(size_t n) { return 0x02010000u | uword(n & 0xffffu); }
// Writes a real header of n words (n >= 3) holding zero.
void rd_init_real(uword* z, size_t n);

// Reading images.
inline size_t rd_len(const uword* x) { return x[0] & 0xffffu; }
inline signed char rd_sign(const uword* x) { return static_cast<signed char>(x[1] >> 24); }
inline uword rd_expfield(const uword* x) { return x[1] & 0xffffffu; }
// Leading zero bits of a word (32 for zero).
inline int rd_leading_zeros(uword w) { return w ? __builtin_clz(w) : 32; }
// Sets the sign byte, keeping the exponent field.
inline void rd_set_sign(uword* z, signed char s) {
    z[1] = (uword(static_cast<unsigned char>(s)) << 24) | (z[1] & 0xffffffu);
}

// Moves z one unit of its last mantissa word in direction dir (+1 / -1);
// ovfdir decides the overflow at the largest magnitude.
void rddecinc(uword* z, signed char dir, signed char ovfdir);
// z = x rounded to z's length.
void rdcopyrr(uword* z, const uword* x, signed char dir);
// z = the integer x rounded.
void rdcopyri(uword* z, const uword* x, signed char dir);
// z = |x| and z = -x, rounded.
void rdcopyabsrr(uword* z, const uword* x, signed char dir);
void rdcopyabsri(uword* z, const uword* x, signed char dir);
void rdcopynegrr(uword* z, const uword* x, signed char dir);
void rdcopynegri(uword* z, const uword* x, signed char dir);
// z = s exactly.
void copyrs(uword* z, sword s);
// -1 (x < y), 0, 1 (x > y), or -128 when either side is NaN.
signed char comparerr(const uword* x, const uword* y);
signed char compareri(const uword* x, const uword* n);

// z = x + y (x - y when sub != 0), z = x * y, z = x / y.
void rdaddsubrr(uword* z, const uword* x, const uword* y, int sub, signed char dir);
void rdmulrr(uword* z, const uword* x, const uword* y, signed char dir);
void rddivrr(uword* z, const uword* x, const uword* y, signed char dir);

// Mixed forms: r a real, i an integer operand.
void rdaddri(uword* z, const uword* x, const uword* n, signed char dir);
void rdsubri(uword* z, const uword* x, const uword* n, signed char dir);
void rdsubir(uword* z, const uword* n, const uword* y, signed char dir);
void rdmulri(uword* z, const uword* x, const uword* n, signed char dir);
void rddivri(uword* z, const uword* x, const uword* n, signed char dir);
void rddivir(uword* z, const uword* n, const uword* y, signed char dir);
void rdaddii(uword* z, const uword* m, const uword* n, signed char dir);
void rdsubii(uword* z, const uword* m, const uword* n, signed char dir);
void rdmulii(uword* z, const uword* m, const uword* n, signed char dir);
void rddivii(uword* z, const uword* m, const uword* n, signed char dir);

// The limit values, set in place (z keeps its length).
void setminpos(uword* z);
void setmaxneg(uword* z);
void setmaxfin(uword* z);
void setminfin(uword* z);

#endif
