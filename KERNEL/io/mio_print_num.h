// Printers of the atoms: integers, rationals, floats, complex numbers,
// intervals, strings and identifiers.
//
// In the linear form each prints its characters through the character
// layer and returns null; in the pretty form the same characters are
// captured into an unbreakable box carrying the priority the atom has as an
// operand. The digits come from the number text conversion below; the
// printers decide signs, brackets, trailing zeros and the text around them.
#ifndef KALIX_KERNEL_IO_MIO_PRINT_NUM_H
#define KALIX_KERNEL_IO_MIO_PRINT_NUM_H

#include <cstdint>
#include <type_traits>

#include "arith/mca_pari.h"
#include "store/mmm_memory.h"

// Priorities of atoms as operands.
constexpr long MIO_PRIO_NEG_NUMBER = 1000;  // negative integers, floats, rationals
constexpr long MIO_PRIO_RATIONAL = 1100;    // positive rationals
constexpr long MIO_PRIO_INTERVAL = 850;

// ---------------------------------------------------------------------------
// Number text. The arithmetic library's printer installs its own entries;
// the defaults write exact decimal text of the same shape.
// ---------------------------------------------------------------------------
struct MIOT_number_text {
    // Text of an integer, rational, float or complex library number in the
    // float format fmt ('e', 'f', 'g', 'h') with dec significant digits: a
    // counted string cell (memory type 18), null when there is no memory.
    MMMTheader* (*brute)(MCAT_gen x, char fmt, long dec);
    // Text of a library float rounded down (dir -1), to nearest (0) or up
    // (1); trailing zeros of the fraction are kept when keep_zeros is set.
    MMMTheader* (*brute_rd_tmp)(MCAT_gen x, int dir, char fmt, long dec, bool keep_zeros);
};
extern MIOT_number_text MIOV_number_text;
extern const MIOT_number_text MIOV_default_number_text;

// ---------------------------------------------------------------------------
// Printers (the category printers of the dispatch)
// ---------------------------------------------------------------------------
// Integers, floats and rationals: in "(" ")" when negative and the masked
// context is 1000 or more (linear form).
MMMTheader* MIO_print_number(MMMTheader* x, long context);
MMMTheader* MIO_print_complex_number(MMMTheader* z, long context);
// An interval: its one box, or the union of its boxes.
MMMTheader* MIO_print_interval(MMMTheader* x, long context);
// One interval box (memory type 21: left, top, right, bottom).
MMMTheader* MIO_print_mmm_interval(MMMTheader* box, long context);
// Strings: quoted and escaped, or unquoted after MIOV_STRING_UNQUOTED.
MMMTheader* MIO_out_cat_string(MMMTheader* s, long context);
// The characters print(data) writes, captured in number mode into one
// unbreakable atom box of the given priority (new reference).
MMMTheader* MIO_capture_atom(long priority, void (*print)(void*), void* data);
template <class F>
MMMTheader* MIO_capture_atom(long priority, F&& print) {
    using Fn = std::remove_reference_t<F>;
    return MIO_capture_atom(priority, [](void* f) { (*static_cast<Fn*>(f))(); }, &print);
}
// Identifiers: the name, in backquotes when it is not a valid identifier.
MMMTheader* MIO_out_cat_ident(MMMTheader* x, long context);
// Whether a name reads back as the identifier it names: a valid identifier
// that is no keyword (a keyword would read back as the keyword).
bool MIO_is_plain_ident(const char* name);

// Prints the characters of a counted string cell (memory type 18): escaped
// in quoted mode; in unquoted mode '`' doubled when backquote is set and
// backspaces and carriage returns turned into line breaks.
void MIO_out_string_chars(MMMTheader* body, bool backquote);

// ---------------------------------------------------------------------------
// Number text helpers
// ---------------------------------------------------------------------------
// The conversion's text of a number cell as a new counted string cell;
// floats rounded to nearest with FloatFormat, DIGITS and TrailingZeroes.
MMMTheader* MIO_pari_num2str(MMMTheader* x);
// Prints that text; trailing zeros of floats removed unless TrailingZeroes.
void MIO_pari_print_number(MMMTheader* x);
// Removes the trailing zeros of every decimal fraction in s, keeping one
// digit after each point; exponents stay as they are. Returns s.
char* MIO_del_trailing_zeroes_in_cstring(char* s);

// ---------------------------------------------------------------------------
// Module
// ---------------------------------------------------------------------------
// Installs the printers into MIOV_printers and the string printer into
// MIOV_out_string. Runs before MIO_init, which registers the printers.
void MIO_print_num_init();

#endif
