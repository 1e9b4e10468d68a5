// The kernel entry table handed to dynamic modules and the MF functions
// behind it that no other kernel unit provides.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "arith/mca_number.h"
#include "arith/mca_pari.h"
#include "base/mbs_errcodes.h"
#include "base/mev_error.h"
#include "base/zel_hooks.h"
#include "base/zel_env.h"
#include "io/mfo_file.h"
#include "out/mio_char.h"
#include "out/mio_out.h"
#include "lang/mdm_interface.h"
#include "lang/mee_domain.h"
#include "lang/mev_eval.h"
#include "lang/mev_pref.h"
#include "main/mcl_events.h"
#include "main/mdm_embed.h"
#include "main/mdm_modules.h"
#include "main/mte_lineedit.h"
#include "main/zel_main.h"
#include "store/mcm_compare.h"
#include "store/mmm_gc.h"
#include "store/mns_ref.h"
#include "store/mse_set.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_constructors.h"

namespace {

typedef MMMTheader* C;

long kZero = 0;
// The shared constants, filled on first use of the table.
C c_true, c_false, c_unknown, c_i, c_zero, c_half, c_one, c_one_, c_two, c_two_, c_fail, c_nil,
    c_null;

// A null cell counts as false, and the category is tested before the comparison. The result
// depends on c_true, which fill_constants sets when MDM_object is called, so an entry has to be
// fetched through MDM_object before the tests here can work.
bool is_true(C x) { return x && MTR_category(x) == DOM_BOOL && MCM_equal_intern(x, c_true); }

// Calls a language function given by its source text; arguments consumed.
C lang1(const char* f, C a) { return MFcall(f, 1, a); }
C lang2(const char* f, C a, C b) { return MFcall(f, 2, a, b); }
// Passes copies, so the caller keeps a and b, unlike lang1 and lang2. Only the value TRUE gives
// true: an UNKNOWN or a result of another type gives false. The reference object releases the
// result on return.
bool lang_test(const char* f, C a, C b) {
    MNST_ref r(MFcall(f, 2, MMMcopy(a), MMMcopy(b)));
    return is_true(r);
}

// --- cells -------------------------------------------------------------
char* mf_mmmstring(C x) { return MTR_get_string(x); }
int mf_dom(C x) { return x ? MTR_category(x) : -1; }
C mf_copy(C x) { return x ? MMMcopy(x) : x; }
C mf_change(C* x) { return MMMchange(x); }
// Ignores null and cells whose reference count is already zero or less, so only a counted cell
// reaches MMMfree.
void mf_free(C x) {
    if (x && x->refCount > 0) MMMfree(x);
}
long mf_nops_get(C x) { return static_cast<long>(MMMcounter(x)); }
void mf_nops_set(C* x, long n) { MMMnewcounter(x, static_cast<size_t>(n)); }
C* mf_op_adr(C x, long i) { return MMMgetPtrAdr(x, static_cast<size_t>(i)); }
C mf_op_get(C x, long i) { return *MMMgetPtrAdr(x, static_cast<size_t>(i)); }
// A bare store: the operand that was in the slot is not released and the signature is not
// recomputed. A caller has to do both itself, with mf_op_free before and mf_sig after, or use
// mf_op_subs, which takes care of the signature.
C mf_op_set(C x, long i, C y) { return *MMMgetPtrAdr(x, static_cast<size_t>(i)) = y; }
void mf_op_free(C x, long i) { MMMfree(*MMMgetPtrAdr(x, static_cast<size_t>(i))); }
// MMMchange comes first so that the write goes to the cell it returns and not to one that others
// may share; it gets the address of the caller's variable for that reason. The signature is
// computed last because it has to reflect the new operand. The returned y is now held by the cell
// and is no extra reference.
C mf_op_subs(C* x, long i, C y) {
    C c = MMMchange(x);
    MMMreplace(MMMgetPtrAdr(c, static_cast<size_t>(i)), y);
    MSG_sig(c);
    return y;
}
long mf_size_get(C x) { return x ? static_cast<long>(x->dataSize) : 0; }
long mf_size_set(C* x, long n) {
    MMMresize(x, static_cast<size_t>(n));
    return n;
}
void* mf_memo(C x, long off) { return MMMgetMemAdr(x, static_cast<size_t>(off)); }
void mf_sig(C x) { MSG_sig(x); }
// A request for 0 bytes is raised to 1, because malloc(0) may return null and that would be taken
// here for exhausted memory. The block is given back with mf_cfree.
void* mf_cmalloc(size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) ZEL_out_of_memory();
    return p;
}
void mf_cfree(void* p) { std::free(p); }

// --- comparisons ---------------------------------------------------------
bool mf_equal(C a, C b) { return MCM_equal_intern(a, b); }
int mf_cmp(C a, C b) { return MCM_compare_intern(a, b); }
// Tests the difference against zero instead of comparing the two cells, which is what mf_equal
// does. For 7 and 7 the difference is 0 and the answer true.
bool mf_eq(C a, C b) { return lang_test("(a, b) -> bool(a - b = 0)", a, b); }
// The plain negation of mf_eq, so it is also true when the equality cannot be decided. The order
// tests below evaluate their own relation instead, so an undecided pair is false in each of them.
bool mf_neq(C a, C b) { return !mf_eq(a, b); }
bool mf_lt(C a, C b) { return lang_test("(a, b) -> bool(a < b)", a, b); }
bool mf_le(C a, C b) { return lang_test("(a, b) -> bool(a <= b)", a, b); }
bool mf_gt(C a, C b) { return lang_test("(a, b) -> bool(a > b)", a, b); }
bool mf_ge(C a, C b) { return lang_test("(a, b) -> bool(a >= b)", a, b); }

// --- conversions -----------------------------------------------------------
// f() with the number stack put back where it was before it.
template <class F>
auto on_pari_stack(F f) {
    // The saved stack position is restored after f has run, which discards whatever f left on the
    // number stack. f must therefore return a plain C value or a finished cell, not a number that
    // still lies on that stack.
    const MCAT_sp sp = MCA_avma();
    auto r = f();
    MCA_set_avma(sp);
    return r;
}

// The nearest double; beyond the largest one an infinity of the number's
// sign, below the smallest zero.
double mf_cdouble(C x) {
    // Floats are taken as they are; anything else goes through the language function float first.
    // An expression that stays symbolic, such as one with a free identifier, is not a DOM_FLOAT
    // afterwards and raises the error.
    MNST_ref f(MTR_category(x) == DOM_FLOAT ? MMMcopy(x) : lang1("float", MMMcopy(x)));
    if (MTR_category(f) != DOM_FLOAT) MEV_set_error(kErrIllegalArg, "MFdouble");
    return on_pari_stack([&] {
        MCAT_gen g = MCA_cat_to_pari(f);
        if (MCAP::gcmp0(g)) return 0.0;
        const long e = MCA_gen_exponent(g);
        // With exponent e the magnitude lies from 2^e up to 2^(e+1), so e = 1024 is already past
        // the largest double and only the sign matters. For 2^1023, e is 1023: the next test
        // converts the quarter 2^1021 and multiplies it by 4, giving 2^1023 again.
        if (e >= 1024) return MCAP::gsigne(g) < 0 ? -HUGE_VAL : HUGE_VAL;
        // The library converts nothing that is or rounds to 2^1023 or more:
        // a quarter is converted (exactly, with the same rounding) and
        // multiplied back, which past the largest double is an infinity.
        if (e >= 1022) return 4 * MCAP::rtodbl(MCAP::gshift(g, -2));
        return MCAP::rtodbl(g);
    });
}
C mf_mdouble(double d) {
    return on_pari_stack([&] { return MCA_make_cat_pari(MCAP::dbltor(d), 0); });
}
// Accepts three kinds of cell: a raw MMM_STRING, whose text MTR_get_string reads, and language
// strings and identifiers, read by MSR_get_string. The raw type is tested first because it needs
// the other reader. Null and other categories raise an error, and the pointer returned belongs to
// the cell.
const char* cell_chars(C x) {
    if (!x) MEV_set_error(kErrIllegalArg, "MFcstring");
    if (MMMtype(x) == MMM_STRING) return MTR_get_string(x);
    const int16_t cat = MTR_category(x);
    if (cat != DOM_STRING && cat != DOM_IDENT) MEV_set_error(kErrIllegalArg, "MFcstring");
    return MSR_get_string(x);
}
// In borrowed mode the caller gets the cell's own characters, which must not be freed and last no
// longer than the cell. In other modes it gets a copy from mf_cmalloc, to be released with
// mf_cfree.
char* mf_cstring(C x, int mode) {
    const char* s = cell_chars(x);
    if (mode == MDM_STR_BORROWED) return const_cast<char*>(s);
    char* copy = static_cast<char*>(mf_cmalloc(std::strlen(s) + 1));
    if (copy) std::strcpy(copy, s);
    return copy;
}
C mf_mstring(const char* s) { return MTR_new_cat_string(s ? s : ""); }
C mf_mident(const char* s) { return MTR_new_cat_ident(s ? s : ""); }
// Takes both integer representations, DOM_INT and CAT_BIG_INT; null and other categories raise an
// error. The conversion is done by the library's itos, which reports an integer too large for a
// long as an error instead of cutting it off.
long mf_clong(C x) {
    if (!x || (MTR_category(x) != DOM_INT && MTR_category(x) != CAT_BIG_INT))
        MEV_set_error(kErrIllegalArg, "MFlong");
    return on_pari_stack([&] { return MCAP::itos(MCA_cat_to_pari(x)); });
}
C mf_mlong(long v) {
    return on_pari_stack([&] { return MCA_init_cat_pari(MCAP::stoi(v), 0); });
}
// The parts of rationals and complex numbers are their operands.
C mf_rat_num(C x) {
    return lang1("(x) -> if domtype(x) = DOM_RAT then op(x, 1) else x end_if", MMMcopy(x));
}
C mf_rat_den(C x) {
    return lang1("(x) -> if domtype(x) = DOM_RAT then op(x, 2) else 1 end_if", MMMcopy(x));
}
C mf_complex_re(C x) {
    return lang1("(x) -> if domtype(x) = DOM_COMPLEX then op(x, 1) else x end_if", MMMcopy(x));
}
C mf_complex_im(C x) {
    return lang1("(x) -> if domtype(x) = DOM_COMPLEX then op(x, 2) else 0 end_if", MMMcopy(x));
}
long mf_len_string(C x) { return static_cast<long>(std::strlen(cell_chars(x))); }

// --- expressions, lists, elements -----------------------------------------
C mf_new_expr1(C op, long n) {
    C e = MTR_new_cat_expr_empty(op, static_cast<size_t>(n));
    MMMfree(op);
    return e;
}
// Here n counts operand 0 as well, so a call f(x, y) needs n = 3 with f as the first argument. The
// arguments are stored without copying, which hands them over to the expression, and the signature
// is computed only when all are in place.
C mf_new_expr2(long n, va_list ap) {
    C e = MTR_new_cat_expr(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) *MMMgetPtrAdr(e, static_cast<size_t>(i)) = va_arg(ap, C);
    MSG_sig(e);
    return e;
}
// In contrast to mf_new_expr2, n counts only the members of the sequence. For n = 2 the cell gets
// 3 operands: the identifier _exprseq in slot 0 and the members in slots 1 and 2, taken over
// without copying.
C mf_new_expr_seq(long n, ...) {
    va_list ap;
    va_start(ap, n);
    C e = MTR_new_cat_expr(static_cast<size_t>(n) + 1);
    *MMMgetPtrAdr(e, 0) = MTR_new_cat_ident("_exprseq");
    for (long i = 0; i < n; ++i) *MMMgetPtrAdr(e, static_cast<size_t>(i) + 1) = va_arg(ap, C);
    va_end(ap);
    MSG_sig(e);
    return e;
}
C mf_get(C* x, long i) { return *MMMgetPtrAdr(*x, static_cast<size_t>(i)); }
C mf_set(C* x, long i, C v) { return *MMMgetPtrAdr(*x, static_cast<size_t>(i)) = v; }
void mf_free_slot(C* x, long i) { MMMfree(*MMMgetPtrAdr(*x, static_cast<size_t>(i))); }
C mf_subs(C* x, long i, C v) { return mf_op_subs(x, i, v); }
char* mf_expr2text(C x) {
    MNST_ref body(MIO_expr2text(x));
    return mf_cstring(body, 0);
}
C mf_text2expr(const char* t, long u) { return MFtext2expr2(t, u); }
C mf_new_list(long n) { return MTR_new_cat_stat_list(static_cast<size_t>(n)); }
// Slot 0 holds the domain, so n counts only the operands after it; mf_dom_ext reads that slot
// back. No signature is computed here, since the other operands are still to be set.
C mf_new_ext(C dom, long n) {
    C e = MTR_new_cat_ext(static_cast<size_t>(n) + 1);
    *MMMgetPtrAdr(e, 0) = dom;
    return e;
}
C mf_dom_ext(C x) { return *MMMgetPtrAdr(x, 0); }

// --- sets, tables, domains --------------------------------------------------
bool mf_in_set(C s, C x) { return lang_test("(s, x) -> bool(contains(s, x))", s, x); }
C mf_ins_set(C s, C x) { return MSE_insert(s, x); }
C mf_union(C a, C b) { return MSE_union(a, b); }
C mf_minus(C a, C b) { return MSE_minus(a, b); }
C mf_intersect(C a, C b) { return MSE_intersect(a, b); }
C mf_to_list(C x) { return lang1("(DOM_LIST@op)", MMMcopy(x)); }
C mf_list2set(C x) { return lang1("(DOM_SET@op)", MMMcopy(x)); }
C mf_list2table(C x) { return lang1("(table@op)", MMMcopy(x)); }
// Consumes both s and x, because lang2 hands them on without copying. mf_in_set and the
// conversions above work on copies instead.
C mf_del_set(C s, C x) {
    C r = lang2("(s, x) -> s minus {x}", s, x);
    return r;
}
C mf_new_table() { return MTA_new_table(); }
// The key is released after the write while the value is left to the table, so the caller gives up
// both references.
void mf_ins_table(C* t, C key, C value, long form) {
    MTA_write_table(t, key, static_cast<int32_t>(form), value, 0);
    MMMfree(key);
}
C mf_get_table(C* t, C key, long form) {
    C v = nullptr;
    return MTA_read_table(*t, key, static_cast<int32_t>(form), &v) ? v : nullptr;
}
// The read hands out the value as well, so it is released here; only whether it was found matters.
// The key stays with the caller.
bool mf_in_table(C* t, C key, long form) {
    C v = nullptr;
    const bool found = MTA_read_table(*t, key, static_cast<int32_t>(form), &v);
    MMMfree(v);
    return found;
}
// Writing a null value under the key is what removes the entry; the key is consumed as in
// mf_ins_table.
void mf_del_table(C* t, C key, long form) {
    MTA_write_table(t, key, static_cast<int32_t>(form), nullptr, 0);
    MMMfree(key);
}
C mf_new_domain(C key, bool* created) {
    bool c = false;
    C d = MEE_get_domain(key, &c);
    if (created) *created = c;
    return d;
}
// A failed insertion is raised as a kernel error, so a normal return means that the entry was
// accepted.
void mf_ins_domain(C dom, C name, C value) {
    C d = dom;
    if (!MEE_domain_insert(&d, name, value, 0)) MEV_set_error(kErrBadKey, "MFinsDomain");
}
// Does not take the entry out directly but inserts a NIL value under the name, with the same error
// if that fails.
void mf_del_domain(C dom, C name) { mf_ins_domain(dom, name, MTR_new_cat_nil()); }

// --- polynomials, arrays ----------------------------------------------------
C mf_poly2list(C p, C* ind, C* ring) {
    if (ind) *ind = MMMcounter(p) > 1 ? *MMMgetPtrAdr(p, 1) : nullptr;
    if (ring) *ring = MMMcounter(p) > 2 ? *MMMgetPtrAdr(p, 2) : nullptr;
    return lang1("poly2list", MMMcopy(p));
}
C mf_list2poly(C l, C ind, C ring) {
    return MFcall("poly", 3, MMMcopy(l), MMMcopy(ind), MMMcopy(ring));
}
long mf_deg_poly(C p) {
    MNST_ref d(lang1("degree", MMMcopy(p)));
    return mf_clong(d);
}
// Each nonzero size d becomes a range 1..d and a zero becomes the null object. Sizes 2, 3, 0, 0
// thus give the ranges 1..2 and 1..3, two null objects and then the list. The list is copied, so
// the caller keeps it.
C mf_list2array(C l, long d1, long d2, long d3, long d4) {
    const long d[4] = {d1, d2, d3, d4};
    C r[4];
    for (int k = 0; k < 4; ++k)
        r[k] = d[k] ? MFcall("_range", 2, mf_mlong(1), mf_mlong(d[k])) : MTR_new_cat_null();
    return MFcall("array", 5, r[0], r[1], r[2], r[3], MMMcopy(l));
}
// Operand 0 of an array describes its shape, and the first entry there is the number of
// dimensions.
long mf_dim_array(C a) {
    MNST_ref r(lang1("(a) -> op(op(a, 0), 1)", MMMcopy(a)));
    return mf_clong(r);
}
// Dimensions are numbered from 1. Entry 1 of operand 0 is the dimension count, so the range of
// dimension i sits at entry i + 1: i = 1 reads entry 2. A range such as 1..3 is then split into lo
// = 1 and hi = 3, and a bound that is not an integer raises the error of mf_clong.
void mf_range_array(C a, long i, long* lo, long* hi) {
    MNST_ref r(MFcall("(a, i) -> op(a, [0, i + 1])", 2, MMMcopy(a), mf_mlong(i)));
    MNST_ref l(lang1("(r) -> op(r, 1)", MMMcopy(r)));
    MNST_ref h(lang1("(r) -> op(r, 2)", MMMcopy(r)));
    *lo = mf_clong(l);
    *hi = mf_clong(h);
}

// --- constructors, variables, types -----------------------------------------
C mf_new_debug(long pos) { return MTR_new_cat_debug(static_cast<int32_t>(pos)); }
C mf_new_exec(long n) { return MTR_new_cat_exec(static_cast<size_t>(n)); }
C mf_new_func_env() { return MTR_new_cat_func_env(); }
C mf_new_proc() { return MTR_new_proc(); }
C mf_get_var(const char* name) { return MFeval(MTR_new_cat_ident(name)); }
// Evaluates an _assign expression built in memory, so the assignment takes the same path as one in
// the language. value becomes an operand of that expression and is consumed; the result of the
// assignment is not needed and is released.
void mf_set_var(const char* name, C value) {
    MMMfree(
        MFeval(MTR_new_cat_expr(MTR_new_cat_ident("_assign"), 2, MTR_new_cat_ident(name), value)));
}
void mf_del_var(const char* name) {
    MMMfree(MFeval(MTR_new_cat_expr(MTR_new_cat_ident("_delete"), 1, MTR_new_cat_ident(name))));
}
C mf_domtype(C x) { return lang1("domtype", MMMcopy(x)); }
C mf_type(C x) { return lang1("type", MMMcopy(x)); }
bool mf_testtype(C x, C t) { return lang_test("testtype", x, t); }

// --- library objects ----------------------------------------------------------
MCAT_gen mf_cpari(C x) { return MCA_cat_to_pari(x); }
C mf_mpari(MCAT_gen g) { return MCA_init_cat_pari(g, 0); }
MCAT_gen mf_parii(long n) { return MDM_parii(n); }

// --- arithmetic ---------------------------------------------------------------
C mf_add(C a, C b) { return lang2("_plus", a, b); }
C mf_sub(C a, C b) { return lang2("_subtract", a, b); }
C mf_mult(C a, C b) { return lang2("_mult", a, b); }
C mf_div(C a, C b) { return lang2("_divide", a, b); }
C mf_div_int(C a, C b) { return lang2("_div", a, b); }
C mf_power(C a, C b) { return lang2("_power", a, b); }
C mf_mod(C a, C b) { return lang2("modp", a, b); }
C mf_mods(C a, C b) { return lang2("mods", a, b); }
// The old value of *a is consumed by the operation and the variable then takes the new one, so *a
// must own its reference. b is consumed too.
void mf_addto(C* a, C b) { *a = mf_add(*a, b); }
void mf_subto(C* a, C b) { *a = mf_sub(*a, b); }
void mf_multto(C* a, C b) { *a = mf_mult(*a, b); }
void mf_divto(C* a, C b) { *a = mf_div(*a, b); }
// The shared constant is copied because mf_add consumes its arguments; passing c_one itself would
// use up the reference that all modules rely on.
void mf_inc(C* a) { *a = mf_add(*a, MMMcopy(c_one)); }
void mf_dec(C* a) { *a = mf_sub(*a, MMMcopy(c_one)); }
C mf_binom(C a, C b) { return lang2("binomial", a, b); }
C mf_gcd(C a, C b) { return lang2("gcd", a, b); }
C mf_lcm(C a, C b) { return lang2("lcm", a, b); }
C mf_exp(C a) { return lang1("exp", a); }
C mf_ln(C a) { return lang1("ln", a); }
C mf_sqrt(C a) { return lang1("sqrt", a); }
bool mf_is_neg(C a) {
    MNST_ref z(MMMcopy(c_zero));
    return lang_test("(a, b) -> bool(a < b)", a, z);
}
C mf_neg(C a) { return lang1("_negate", a); }
C mf_rec(C a) { return lang1("_invert", a); }
C mf_abs(C a) { return lang1("abs", a); }
// Three-valued negation: TRUE and FALSE change places and UNKNOWN stays UNKNOWN. The argument is
// consumed through hold, and the results are copies because the constants are shared. Anything
// else is an error.
C mf_not(C a) {
    MNST_ref hold(a);
    if (MCM_equal_intern(a, c_true)) return MMMcopy(c_false);
    if (MCM_equal_intern(a, c_false)) return MMMcopy(c_true);
    if (MCM_equal_intern(a, c_unknown)) return MMMcopy(c_unknown);
    MEV_set_error(kErrIllegalArg, "MFnot");
}

// --- output and files -----------------------------------------------------------
void mf_printf_raw(const char* fmt, ...) {
    char buf[4116];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    MFputsRaw(buf);
}
void mf_printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    MIO_printf1(MIOV_ot_other, fmt, ap);
    va_end(ap);
}
void mf_puts(const char* s) { MIO_printf(MIOV_ot_other, "%s\n", s ? s : ""); }
// Prints a copy and returns x itself, so the call can stand inside an expression without changing
// who owns x.
C mf_out(C x) {
    MMMfree(MFcall("print", 1, MMMcopy(x)));
    return x;
}
bool mf_secure(const char* path, const char* mode) { return MUT_isSecureFileAccess(path, mode); }
FILE* mf_ucstream(C handle) {
    if (!handle || MTR_category(handle) != DOM_INT) MEV_set_error(kErrPositive, "MFUstream");
    return MFO_get_stream(handle);
}
C mf_umstream(FILE* f, const char* mode, const char* format) {
    C h = MFO_get_stream(f, mode, format);
    if (!h) MEV_set_error(kErrIllegalArg, "MFUstream");
    return h;
}

// --- evaluation and control -------------------------------------------------------
C mf_exec(C x) {
    MNST_ref hold(x);
    return MEV_execute(x);
}
// The count is checked before any argument is read, because args holds at most 64 cells and a
// negative n makes no sense as a size.
C mf_call1(C f, long n, va_list ap) {
    C args[64];
    if (n < 0 || n > 64) MEV_set_error(kErrArgCount, "MFcall");
    for (long i = 0; i < n; ++i) args[i] = va_arg(ap, C);
    return MFcall1(f, static_cast<size_t>(n), args);
}
C mf_read(const char* path) { return lang1("read", MTR_new_cat_string(path)); }
void mf_terminate() { ZEL_mainexit(0, true); }
// Registers the address of the variable, not its present value, so the variable has to stay in
// place for as long as it is registered.
void mf_global(C* var) { MMMinsert_root(var); }
const char* mf_user_opt() {
    return MEVV_pref.userOptions ? MSR_get_string(MEVV_pref.userOptions) : "";
}
void mf_peek_events() { MCL_peek_events(); }
C mf_displace() { return MCA_new_int(MDM_kick_out()); }
// Only the value 1 sets the attribute; every other value, including other nonzero ones, clears it.
bool mf_static2(const char* name, long on) { return MDM_set_static(name, on == 1); }

// The module function protocol.
long mf_func_init(C call, int32_t c1, int32_t* c2, C exec, C* args, long flags) {
    if (flags & 4) {
        *args = MMMcopy(call);
        return 0;
    }
    if (flags & 1) *c2 |= 0x100;
    C a = nullptr;
    const bool done = MEV_header_func(call, 0, c1, *c2, exec, MEV_FLATTEN_NORMAL, MEV_CTX_ARG, &a,
                                      MEV_COL_NONE, MEV_OVL_NO_ERROR, 1, -1, 0) == MEV_HEADER_DONE;
    *args = a;
    return done ? 1 : 0;
}
// Remembers a result in the table at operand 3 of exec, with the argument cell as key. The table
// is created on the first use, when the slot holds something else. Both args and result are
// consumed: the table gets its own copy of the result, while the references passed in are released
// on return.
void mf_func_rem(C args, C result, C exec) {
    MNST_ref a(args), r(result);
    C* table = MMMgetPtrAdr(exec, 3);
    if (MTR_category(*table) != DOM_TABLE) MMMreplace(table, MTA_new_table());
    MTA_write_table(table, a, 1, MMMcopy(r), 0);
}
// Leaves the function by an exception. The thrown object carries no information, so the error
// number and text must be in the globals before the throw, and MV_result is cleared so that no
// earlier result is taken for this one.
[[noreturn]] void mf_error(const char* text) {
    MV_errnum = kErrPlainText;
    std::free(MV_errstr);
    MV_errstr = strdup(text ? text : "");
    MV_result = nullptr;
    throw MDMT_jump{0};
}
// The same way out as mf_error but with a result: the number -1 tells it apart from an error, and
// MV_result carries the cell.
[[noreturn]] void mf_exit(C result) {
    MV_errnum = -1;
    std::free(MV_errstr);
    MV_errstr = strdup("");
    MV_result = result;
    throw MDMT_jump{0};
}
int mf_reset() { return MDM_reset(); }
int mf_kick_out() { return MDM_kick_out(); }
bool mf_invalid(const char* n) { return MDM_invalid_name(n); }
bool mf_exist(const char* p) { return MDM_exist(p); }
// The path is cut to fit size, with its terminating zero, and out may be null when only the return
// code is of interest.
int mf_which(const char* n, const char* ext, char* out, size_t size) {
    std::string path;
    const int r = MDM_which(n, ext, path);
    if (out && size) std::snprintf(out, size, "%s", path.c_str());
    return r;
}

// Stores a function as an untyped address. The type is lost, so the caller must cast an entry back
// to exactly the signature defined here; changing a signature above breaks callers without any
// compiler message.
template <class F>
void* fn(F* f) {
    return reinterpret_cast<void*>(f);
}

// Runs its body once; later calls return at the c_true test. Registering the variables as roots
// keeps the garbage collector aware of cells that are referenced only from here.
void fill_constants() {
    if (c_true) return;
    c_true = MTR_new_cat_bool(5);
    c_false = MTR_new_cat_bool(3);
    c_unknown = MTR_new_cat_bool(4);
    c_i = MMMcopy(MCAC_ci);
    c_zero = MMMcopy(MCAC_zero);
    c_half = MMMcopy(MCAC_half);
    c_one = MMMcopy(MCAC_one);
    c_one_ = MMMcopy(MCAC_one_);
    c_two = MMMcopy(MCAC_two);
    c_two_ = MMMcopy(MCAC_two_);
    c_fail = MTR_new_cat_failed();
    c_nil = MTR_new_cat_nil();
    c_null = MTR_new_cat_null();
    for (C* c : {&c_true, &c_false, &c_unknown, &c_i, &c_zero, &c_half, &c_one, &c_one_, &c_two,
                 &c_two_, &c_fail, &c_nil, &c_null})
        MMMinsert_root(c);
}

}  // namespace

MDMT_error_label MEVV_error_label = {MEV_reraise};

// The position of an entry is its index, so entries must not be moved, inserted or dropped without
// changing the matching index constants. Constants are entered as addresses of their variables,
// which lets the table be initialised before the cells exist. Lists, expressions and domain
// elements share accessors such as mf_get, since each keeps its operands in the same kind of
// slots.
void* MDMV_object_tab[MDMI_COUNT] = {
    &MV_errnum,
    &MV_errstr,
    &MV_result,
    &kZero,
    fn(mf_mmmstring),
    fn(mf_dom),
    fn(mf_copy),
    fn(mf_change),
    fn(mf_free),
    fn(mf_nops_get),
    fn(mf_nops_set),
    fn(mf_op_adr),
    fn(mf_op_get),
    fn(mf_op_set),
    fn(mf_op_free),
    fn(mf_op_subs),
    fn(mf_size_get),
    fn(mf_size_set),
    fn(mf_memo),
    fn(mf_memo),
    fn(mf_sig),
    fn(mf_cmalloc),
    fn(mf_cfree),
    &c_true,
    &c_false,
    &c_unknown,
    &c_i,
    &c_zero,
    &c_half,
    &c_one,
    &c_one_,
    &c_two,
    &c_two_,
    &c_fail,
    &c_nil,
    &c_null,
    fn(mf_equal),
    fn(mf_cmp),
    fn(mf_eq),
    fn(mf_neq),
    fn(mf_lt),
    fn(mf_le),
    fn(mf_gt),
    fn(mf_ge),
    fn(mf_cdouble),
    fn(mf_mdouble),
    fn(mf_cstring),
    fn(mf_mstring),
    fn(mf_cstring),
    fn(mf_mident),
    fn(mf_clong),
    fn(mf_mlong),
    fn(mf_rat_num),
    fn(mf_rat_den),
    fn(mf_complex_re),
    fn(mf_complex_im),
    &kZero,
    fn(mf_len_string),
    fn(mf_len_string),
    fn(mf_new_expr1),
    fn(mf_new_expr2),
    fn(mf_new_expr_seq),
    fn(mf_get),
    fn(mf_set),
    fn(mf_free_slot),
    fn(mf_subs),
    fn(mf_expr2text),
    fn(mf_text2expr),
    fn(mf_text2expr),
    fn(mf_new_list),
    fn(mf_get),
    fn(mf_set),
    fn(mf_free_slot),
    fn(mf_subs),
    fn(mf_new_ext),
    fn(mf_get),
    fn(mf_set),
    fn(mf_free_slot),
    fn(mf_subs),
    fn(mf_dom_ext),
    fn(MFnewSet),
    fn(mf_in_set),
    fn(mf_ins_set),
    fn(mf_union),
    fn(mf_minus),
    fn(mf_intersect),
    fn(mf_to_list),
    fn(mf_list2set),
    fn(mf_del_set),
    fn(mf_new_table),
    fn(mf_del_table),
    fn(mf_get_table),
    fn(mf_in_table),
    fn(mf_ins_table),
    fn(mf_to_list),
    fn(mf_list2table),
    fn(mf_del_domain),
    fn(MFgetDomain),
    fn(mf_ins_domain),
    fn(mf_new_domain),
    fn(mf_poly2list),
    fn(mf_list2poly),
    fn(mf_deg_poly),
    fn(mf_to_list),
    fn(mf_list2array),
    fn(mf_dim_array),
    fn(mf_range_array),
    fn(mf_new_debug),
    fn(mf_new_exec),
    fn(mf_new_func_env),
    fn(mf_new_proc),
    fn(mf_get_var),
    fn(mf_set_var),
    fn(mf_del_var),
    fn(mf_domtype),
    fn(mf_type),
    fn(mf_testtype),
    fn(mf_cpari),
    fn(mf_mpari),
    fn(mf_parii),
    fn(mf_subto),
    fn(mf_addto),
    fn(mf_multto),
    fn(mf_divto),
    fn(mf_inc),
    fn(mf_dec),
    fn(mf_add),
    fn(mf_sub),
    fn(mf_mult),
    fn(mf_div),
    fn(mf_div_int),
    fn(mf_power),
    fn(mf_mod),
    fn(mf_mods),
    fn(mf_binom),
    fn(mf_exp),
    fn(mf_gcd),
    fn(mf_lcm),
    fn(mf_ln),
    fn(mf_sqrt),
    fn(mf_is_neg),
    fn(mf_neg),
    fn(mf_rec),
    fn(mf_abs),
    fn(mf_not),
    fn(MFputsRaw),
    fn(mf_printf_raw),
    fn(mf_printf),
    fn(mf_puts),
    fn(mf_out),
    fn(mf_secure),
    fn(mf_ucstream),
    fn(mf_umstream),
    fn(mf_exec),
    fn(MFeval),
    fn(mf_read),
    fn(MFtrap),
    fn(mf_call1),
    fn(mf_terminate),
    fn(mf_global),
    fn(mf_user_opt),
    fn(mf_peek_events),
    fn(mf_displace),
    fn(mf_static2),
    fn(mf_func_init),
    fn(mf_func_rem),
    fn(mf_error),
    fn(mf_exit),
    &MDMV_list,
    &MDMV_support,
    &MDMV_unload_support,
    &MDMV_age_max,
    &MDMV_aging,
    fn(mf_reset),
    fn(mf_kick_out),
    fn(MDM_aging),
    fn(MDM_aging_intr),
    fn(MDM_object),
    &MDMV_pmod_num,
    MDMV_pmod,
    const_cast<long*>(&MDMV_object_tab_len),
    MDMV_object_tab,
    fn(mf_invalid),
    fn(mf_exist),
    fn(mf_which),
    fn(kalixInit),
    fn(kalixInitArgv),
    fn(kalixReset),
    fn(kalixExit),
    fn(kalixEvalString),
    fn(kalixFreeString),
    fn(kalixEvalFile),
    fn(kalixGarbageCollection),
    fn(kalixSetCallback),
    &ZELV_env,
    fn(osStartraw),
    fn(osStopraw),
    fn(osGetch),
    &MEVV_error_label,
    &MEVV_ERROR,
    fn(MEV_set_error),
    fn(ZEL_catch_system_error),
    nullptr,
};
const long MDMV_object_tab_len = MDMI_COUNT;

// The constants are filled before any entry is handed out, because the caller may read through a
// constant's address at once.
void* MDM_object(unsigned long index, const char* file, unsigned long line) {
    fill_constants();
    if (MEVV_pref.moduleTrace)
        MIO_printf(MIOV_ot_other, "Kernel entry #%4lu at line #%4lu in file %s\n", index, line,
                   file ? file : "");
    // The range test has to come first, since it guards the array access after it. A null entry
    // within the range, like the last one listed, is refused in the same way as an index beyond
    // the end.
    if (index >= static_cast<unsigned long>(MDMV_object_tab_len) || !MDMV_object_tab[index]) {
        // 80 bytes are enough for any index: the fixed text takes 48 characters and a 64-bit
        // number at most 20, which makes 69 with the terminating zero.
        char text[80];
        std::snprintf(text, sizeof text, "MDM_object: Request for unknown kernel object [%3lu]",
                      index);
        MEV_set_error(kErrPlainText, text);
    }
    return MDMV_object_tab[index];
}
