// The seam to the multi-precision arithmetic library.
//
// Numbers live in cells as 32-bit word images (see arith/mca_number.h); the
// library computes on its own stack with its own object layout. This header
// is the only way the rest of the kernel reaches the library: it never
// includes the library's headers, so none of the library's macros leak.
//
// Library objects are handled as MCAT_gen, a pointer onto the library stack.
// They stay valid until the stack pointer is set back below them (building a
// cell with the reset flag, an error, MCA_reset_avma).
//
// Every library call goes through the wrappers below. A wrapper counts one
// step of the event poll, runs the library under the library's own catch
// frame, and turns a library error into a kernel error (MEV_set_error) after
// the library's frames are left, so kernel errors and RAII work as usual.
#ifndef KALIX_KERNEL_ARITH_MCA_PARI_H
#define KALIX_KERNEL_ARITH_MCA_PARI_H

#include <cstddef>
#include <cstdint>
#include <string>

struct MMMTheader;

// A library object (the library's own pointer type).
typedef long* MCAT_gen;
// An address on the library stack.
typedef unsigned long MCAT_sp;

// ---------------------------------------------------------------------------
// Library error codes raised as kernel errors
// ---------------------------------------------------------------------------
constexpr int32_t MCA_ERR_OVERFLOW = 17;       // overflow, or an object too long for an image
constexpr int32_t MCA_ERR_PRECISION = 11;      // loss of precision
constexpr int32_t MCA_ERR_DIVZERO = 23;        // division by zero
constexpr int32_t MCA_ERR_DIVZERO_MOD = 36;    // division by zero in div or mod
constexpr int32_t MCA_ERR_STACK = 44;          // stack overflow; the stack was doubled
constexpr int32_t MCA_ERR_TO_DOUBLE = 45;      // value out of the range of a double
constexpr int32_t MCA_ERR_EXPONENT = 98;       // exponent of a real too large
constexpr int32_t MCA_ERR_INVERSE = 103;       // modular inverse does not exist
constexpr int32_t MCA_ERR_PRIMES = 118;        // not enough precalculated primes
constexpr int32_t MCA_ERR_COMPLEX_CMP = 282;   // complex arguments in a comparison
constexpr int32_t MCA_ERR_FATAL_MEMORY = 360;  // no memory at start-up
constexpr int32_t MCA_ERR_NO_MEMORY = 363;     // no memory for a larger stack
constexpr int32_t MCA_ERR_SINGULARITY = 426;   // argument outside the domain
constexpr int32_t MCA_ERR_LIBRARY = 504;       // any other library failure

// Longest image, in 32-bit words: the length field has 16 bits.
constexpr long MCA_MAX_WORDS = 65535;

// ---------------------------------------------------------------------------
// Start, end, the stack and its mark
// ---------------------------------------------------------------------------
// Starts the library with the stack size and prime limit of the kernel
// environment, builds the shared number cells and registers the roots.
void MCA_init();
// Releases the shared cells and cached constants, then stops the library.
void MCA_exit();
// True between MCA_init and MCA_exit.
bool MCA_is_running();
// Starts the library when it has not run yet: MCA_init only configures it,
// and every way into it (the calls below, the stack pointer) starts it first.
void MCA_start_library();

// The kernel's reset mark: results copied into cells set the stack pointer
// back to it, and so does the error handling after every error.
extern MCAT_sp MCAV_avglob;
void MCA_set_lock(MCAT_sp mark);
// The stack pointer, and setting it (addresses outside the current stack
// are ignored: they belong to a stack that was replaced).
MCAT_sp MCA_avma();
void MCA_set_avma(MCAT_sp sp);
// Stack pointer := MCAV_avglob (the error handling's reset).
void MCA_reset_avma();
// Largest size of the stack in bytes (it grows by itself up to it), the
// bytes it holds now (both start the library), and the bytes in use above
// the mark (avglob - avma).
long MCA_stack_size();
long MCA_stack_committed();
long MCA_stack_in_use();
// True when the stack pointer has come below the middle between av and
// the stack bottom (time to compact what lives above av).
bool MCA_gc_needed(MCAT_sp av);
// Gives back what the stack grew by beyond its start size, when nothing
// lives there any more (after a command).
void MCA_shrink_stack();
// Counts stack replacements; a saved stack address is valid only while
// this number is unchanged.
unsigned long MCA_stack_generation();

// Saves the stack pointer and the mark, and sets the mark to the stack
// pointer; restores both when it goes out of scope, also when an error
// unwinds (a stack replaced in between is left as it is).
class MCAT_stack_mark {
public:
    MCAT_stack_mark();
    ~MCAT_stack_mark();
    MCAT_stack_mark(const MCAT_stack_mark&) = delete;
    MCAT_stack_mark& operator=(const MCAT_stack_mark&) = delete;

private:
    MCAT_sp avma_;
    MCAT_sp avglob_;
    unsigned long generation_;
};

// ---------------------------------------------------------------------------
// Event poll
// ---------------------------------------------------------------------------
// Steps left until the next poll; every wrapper counts one step, the
// kernel's own long loops one per round.
extern int32_t ZELV_peek_event_counter;
constexpr int32_t MCA_POLL_STEPS = 1023;
// The poll (the front-end event poll by default; it may raise 1102).
extern void (*MCAV_poll_hook)();
// Asked while the kernel waits for a call running in a child process: true
// when the periodic check is due at once (a time limit reached), which may
// end the call. Null: only the poll runs.
extern bool (*MCAV_abort_wanted)();
// Counts one step; polls when the count runs out or when the CPU timer has
// asked for a poll since the last one. May raise kernel errors.
void MCA_count_step();
// Whether library calls that may run long (factoring, primality proofs,
// special functions far out or at high precision) run in a child process
// that an interrupt or a time limit ends while the kernel polls its
// events. Off until the kernel's start turns it on.
void MCA_set_detached_calls(bool on);
// Interval of the CPU-time timer that asks for a poll, in microseconds
// (0 stops it). It only sets a flag; the next counted step polls.
void MCA_set_poll_timer(long microseconds);

// ---------------------------------------------------------------------------
// Images and library objects
//
// Image layout (32-bit words): word 0 the code word, type in bits 24-31,
// length in bits 0-15; integers and reals with the sign byte in bits 24-31
// of word 1; magnitudes and mantissas most significant word first; real
// exponents biased by 0x800000. The parts of a rational or complex number
// follow inside the image, and words 1 and 2 hold their word offsets from
// the start of the whole image (also for the rational parts of a complex
// number), so a correctly placed rational or complex image has word 1 = 3.
// ---------------------------------------------------------------------------
// Type codes shared by images and library objects.
constexpr int MCA_T_INT = 1;
constexpr int MCA_T_REAL = 2;
constexpr int MCA_T_FRAC = 4;
constexpr int MCA_T_COMPLEX = 6;
constexpr int MCA_T_POL = 10;
constexpr int MCA_T_VEC = 17;
constexpr int MCA_T_COL = 18;
constexpr int MCA_T_MAT = 19;

// A new library object made from an image. The special reals (RD_INF,
// RD_NINF, RD_NAN) become marker reals whose exponent lies beyond every
// image (they compare above / below every ordinary number).
MCAT_gen MCA_image_to_gen(const uint32_t* image);
// Words of the image of x, with reals rounded back to the working precision
// where the library widened them. Error 17 when the image would exceed
// MCA_MAX_WORDS, 98 when a real exponent does not fit, 1005 for a type that
// has no image.
size_t MCA_gen_image_words(MCAT_gen x);
// Writes the image (exactly MCA_gen_image_words(x) words).
void MCA_gen_to_image(MCAT_gen x, uint32_t* out);

// Reading library objects.
int MCA_gen_type(MCAT_gen x);
// -1, 0 or 1 (integers, reals).
int MCA_gen_sign(MCAT_gen x);
// Length in words of the object's container (library words).
long MCA_gen_length(MCAT_gen x);
// Component i (1-based) of a rational, complex number, vector or matrix.
MCAT_gen MCA_gen_component(MCAT_gen x, long i);
// Binary exponent of a real.
long MCA_gen_exponent(MCAT_gen x);
// Precision of a real in 32-bit image words (code and exponent word
// included), as it would be stored.
long MCA_gen_real_words(MCAT_gen x);
// Sets the sign (-1 or 1) of a nonzero integer or real on the stack in
// place (the caller's own copy).
void MCA_gen_set_sign(MCAT_gen x, int s);
// True for a marker real standing for a special float.
bool MCA_gen_is_special(MCAT_gen x);
// The value of an integer of at most one library word (no library call).
bool MCA_gen_small_int(MCAT_gen x, long* v);

// Library precision (in library words) of a precision counted in 32-bit
// image words. Error 17 when p exceeds MCA_MAX_WORDS.
long MCA_lib_prec(long p);

// ---------------------------------------------------------------------------
// Library operations under their classic names.
//
// prec arguments count 32-bit words like the kernel's `prec`; results are
// new objects on the library stack; comparisons return -1, 0, 1 or a flag.
// ---------------------------------------------------------------------------
namespace MCAP {

// Constants (the library's own, never on the stack).
MCAT_gen gzero();
MCAT_gen gun();
MCAT_gen gdeux();
MCAT_gen ghalf();
MCAT_gen gi();
MCAT_gen geni();
MCAT_gen gnil();
MCAT_gen gzeror();  // real zero at the current precision
MCAT_gen gunr();    // real one at the current precision

// Operations by their form: of one object, of two objects, and of one
// object at a precision (arithmetic, parts of numbers, copying and
// rounding, elementary and special functions). Those of one and of two
// objects are the library's functions of the same name, run as they are.
// clang-format off
#define MCAP_OF_ONE(X)                                                     \
    X(ginv) X(gneg) X(gnorm) X(greal) X(gimag) X(numer) X(denom)           \
    X(gcopy) X(gfloor) X(gceil) X(gfrac) X(gtrunc) X(ground)
#define MCAP_OF_TWO(X) X(gadd) X(gsub) X(gmod) X(gdivent) X(ggcd) X(glcm)
#define MCAP_OF_PRECISION(X)                                               \
    X(gabs) X(gsqrt) X(gexp) X(glog) X(gsin) X(gcos) X(gtan) X(gatan)      \
    X(gasin) X(gacos) X(gsh) X(gch) X(gth) X(ggamma) X(gzeta)
// clang-format on
#define MCAP_DECLARE_OF_ONE(name) MCAT_gen name(MCAT_gen x);
#define MCAP_DECLARE_OF_TWO(name) MCAT_gen name(MCAT_gen x, MCAT_gen y);
#define MCAP_DECLARE_OF_PRECISION(name) MCAT_gen name(MCAT_gen x, long prec);
MCAP_OF_ONE(MCAP_DECLARE_OF_ONE)
MCAP_OF_TWO(MCAP_DECLARE_OF_TWO)
MCAP_OF_PRECISION(MCAP_DECLARE_OF_PRECISION)
#undef MCAP_DECLARE_OF_ONE
#undef MCAP_DECLARE_OF_TWO
#undef MCAP_DECLARE_OF_PRECISION

// Generic arithmetic. Products and squares of long integers run by
// transforms where that is faster (mnt_ntt.h), the rest in the library.
MCAT_gen gmul(MCAT_gen x, MCAT_gen y);
MCAT_gen gsqr(MCAT_gen x);
MCAT_gen gdiv(MCAT_gen x, MCAT_gen y);
// Quotient and remainder of gdivent.
MCAT_gen gdiventres(MCAT_gen x, MCAT_gen y, MCAT_gen* rest);
MCAT_gen gpui(MCAT_gen x, MCAT_gen n, long prec);
MCAT_gen gpuigs(MCAT_gen x, long n);
MCAT_gen gmulsg(long s, MCAT_gen y);
MCAT_gen gaddsg(long s, MCAT_gen y);
MCAT_gen gdivgs(MCAT_gen x, long s);
MCAT_gen gshift(MCAT_gen x, long n);

// Comparison and tests.
bool gcmp0(MCAT_gen x);
bool gcmp1(MCAT_gen x);
bool gcmp_1(MCAT_gen x);
int gcmp(MCAT_gen x, MCAT_gen y);
bool gegal(MCAT_gen x, MCAT_gen y);
int gsigne(MCAT_gen x);

// Conversion, copying and rounding.
MCAT_gen stoi(long n);
MCAT_gen utoi(unsigned long n);
MCAT_gen dbltor(double d);
double rtodbl(MCAT_gen x);
double gtodouble(MCAT_gen x);
long itos(MCAT_gen x);
// Decimal digits of an integer, with "-" when negative (subquadratic).
std::string itostr(MCAT_gen x);
long gtolong(MCAT_gen x);
// A real of prec words (32-bit count) assigned from an integer, rational
// or real, rounded to that precision.
MCAT_gen gtofp(MCAT_gen x, long prec);
// A copy whose reals have prec words; other objects are copied.
MCAT_gen gsetprec(MCAT_gen x, long prec);
// Nearest integer; *e receives the binary exponent of the error.
MCAT_gen grndtoi(MCAT_gen x, long* e);
MCAT_gen gcvtoi(MCAT_gen x, long* e);
// Builders of compound objects.
MCAT_gen mkcomplex(MCAT_gen re, MCAT_gen im);
MCAT_gen mkfrac(MCAT_gen num, MCAT_gen den);
// A real equal to x with its sign set to s (-1 or 1); x is not changed.
MCAT_gen setsign(MCAT_gen x, int s);
// 2^n as a real of prec words.
MCAT_gen real2n(long n, long prec);

// Transcendental functions and constants.
MCAT_gen mppi(long prec);
MCAT_gen mpeuler(long prec);
MCAT_gen mpcatalan(long prec);
MCAT_gen glambertW(MCAT_gen x, long branch, long prec);

// Number theory.
MCAT_gen racine(MCAT_gen x);
bool carreparfait(MCAT_gen x);
bool isprime(MCAT_gen x);
MCAT_gen mpfact(long n);
// Factorisation of an integer: a matrix of two columns (primes,
// exponents) for the absolute value.
MCAT_gen auxdecomp(MCAT_gen n);
// The integer or real written in text: an optional sign, decimal digits,
// optionally a point with more digits and an exponent "e"/"E" with an
// optional sign. Only numbers are read, nothing is evaluated. A real gets
// prec words. Error 1005 for any other text.
MCAT_gen lisexpr(const char* text, long prec);

// Stack.
// Copies x to av and sets the stack pointer just below it.
MCAT_gen gerepile_copy(MCAT_sp av, MCAT_gen x);
// Copies n objects to av, in place.
void gerepilemany(MCAT_sp av, MCAT_gen* objects[], int n);

}  // namespace MCAP

#endif
