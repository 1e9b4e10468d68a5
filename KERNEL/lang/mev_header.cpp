/*
 * Decides which operand kinds an operator accepts and prepares a built-in's call before its own
 * code runs. MEV_init_LegalOpTab fills a table by operator and operand kind, and the prologue
 * variants read it through MEV_legal_check, so the table must be filled before the checks can
 * refuse anything. A prologue treats the arguments and may then pass them to finish, which tries
 * the remember table and after that a domain's slot. The outcome is a new reference in *result
 * with a decision: the answer, or the treated call for the built-in to work on.
 */
#include "lang/mev_header.h"

#include <initializer_list>

#include "store/mtr_code.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_flatten.h"
#include "lang/mee_domain.h"
#include "store/mns_ref.h"
#include "store/mta_table.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

// Stored row by row: entry (2, 5) is element 2 * 73 + 5 = 151. Static storage starts at zero, so
// before MEV_init_LegalOpTab every operand is allowed.
int16_t MEVV_LegalOpTab[MEV_LEGAL_ROWS * MEV_LEGAL_COLS];
int32_t MEVV_LegalOpConst[MEV_LEGAL_ROWS];

namespace {

constexpr int16_t kIllegal = 1001;       // "Illegal operand"
constexpr int32_t kSlotNameIsExec = 0;   // mode: the name is son 2 of the exec
constexpr int32_t kSkipBaseDomains = 8;  // mode: domain elements only

// Columns of expressions by operator index and of values by category.
constexpr int expr_col(int index) { return index; }
// Category 0 lands in column 30 and category 42 in column 72, the last one.
constexpr int cat_col(int category) { return MEV_COL_CAT + category; }

// No range check here: a row above 29 or a column above 72 would write into another row or past
// the table.
void set(int row, int col, int16_t code) { MEVV_LegalOpTab[row * MEV_LEGAL_COLS + col] = code; }

void allow_all(int row) {
    for (int c = 0; c < MEV_LEGAL_COLS; ++c) set(row, c, 0);
}

// Allows exactly the listed expression and category columns of row.
void allow_only(int row, std::initializer_list<int> exprs, std::initializer_list<int> cats) {
    // Only clears the listed columns. The others stay refused because MEV_init_LegalOpTab has
    // already filled the row with kIllegal, so this must run after that fill.
    for (int e : exprs) set(row, expr_col(e), 0);
    for (int c : cats) set(row, cat_col(c), 0);
}

// Allows everything but the listed columns of row.
void allow_except(int row, std::initializer_list<int> exprs, std::initializer_list<int> cats) {
    // Clearing the whole row first makes the result independent of what the row held before.
    allow_all(row);
    for (int e : exprs) set(row, expr_col(e), kIllegal);
    for (int c : cats) set(row, cat_col(c), kIllegal);
}

// The name of a built-in from its exec (son 2, a DOM_STRING); "" when none.
const char* builtin_name(MMMTheader* function) {
    // Sons count from 0, so son 2 exists only in a cell of at least three.
    if (!function || MMMcounter(function) < 3) return "";
    MMMTheader* name = MTR_son(function, 2);
    if (!MTR_is_cat(name, DOM_STRING)) return "";
    return MSR_get_string(name);
}

// The remember table of a built-in, or null.
MMMTheader* remember_table(MMMTheader* function) {
    // The table is son 3 and is handed out borrowed: finish reads it without freeing it.
    if (!function || !MTR_is_cat(function, DOM_EXEC) || MMMcounter(function) < 4) return nullptr;
    MMMTheader* t = MTR_son(function, 3);
    return MTR_is_cat(t, DOM_TABLE) ? t : nullptr;
}

// The arguments treated as the flags ask: taken as they stand (0x100),
// flattened (0x80) or evaluated. *first as MEV_eval_args gives it. Null
// only when an argument is FAIL under MEV_OPT_STOP_FAIL.
MMMTheader* treat_args(MMMTheader* call, int32_t options, int32_t row, int32_t flatten,
                       int32_t flags, int32_t* first) {
    // Tested before the flatten flag, so it wins when both are set. MEV_OPT_STOP_FAIL is not
    // passed on here, unlike on the flatten path.
    if (flags & MEV_FLAG_AS_IS) {
        *first = MEV_first_ext(call, 0);
        return MMMcopy(call);
    }
    if (flags & MEV_FLAG_FLAT_ONLY) {
        // MGS_flat gets the address of the cell and may put another one there; h owns whichever
        // cell is left.
        MNST_ref h(MMMcopy(call));
        MGS_flat(h.addr(), flatten);
        *first = MEV_first_ext(h, options & MEV_OPT_STOP_FAIL);
        return h.release();
    }
    return MEV_eval_args(call, options, row, flatten, flags, first);
}

// Steps shared by the first two variants once the arguments are there:
// the remember table, then overloading.
int16_t finish(MMMTheader* callArgs, int32_t context, int32_t flags, MMMTheader* function,
               int32_t first, int32_t overload, int32_t from, int32_t to, int32_t quick,
               MMMTheader** result) {
    // Takes over the caller's reference: it is freed when another answer is found and released
    // into *result when the built-in goes on.
    MNST_ref args(callArgs);
    // A remembered value ends the call before any domain is asked, so it takes precedence over
    // overloading.
    if (MMMTheader* table = remember_table(function)) {
        MMMTheader* value = nullptr;
        if (MTA_read_table(table, args, 1, &value)) {
            *result = value;
            return MEV_HEADER_DONE;
        }
    }
    // Zero means that no argument calls for a domain, so the dispatch is skipped.
    if (first == 0) {
        *result = args.release();
        return MEV_HEADER_GO_ON;
    }
    MMMTheader* answer = nullptr;
    if (MEV_domain_func(args, context, flags, function, first, overload, from, to, quick,
                        &answer)) {
        *result = answer;
        return MEV_HEADER_DONE;
    }
    *result = args.release();
    return MEV_HEADER_GO_ON;
}

}  // namespace

// ---------------------------------------------------------------------------
// Legal-operand table
// ---------------------------------------------------------------------------
void MEV_init_LegalOpTab() {
    // Filling starts from a cleared table, so a second call gives the same contents.
    for (int r = 0; r < MEV_LEGAL_ROWS; ++r)
        for (int c = 0; c < MEV_LEGAL_COLS; ++c) set(r, c, 0);
    // Rows 0 to 28 start illegal except in the last column (category 42);
    // row 29 starts allowed.
    for (int r = 0; r <= 28; ++r)
        for (int c = 0; c <= 71; ++c) set(r, c, kIllegal);

    // These rows, among them the sequence, equality and inequality operators, take operands of
    // every kind.
    for (int r : {0, 1, 7, 8, 22}) allow_all(r);
    for (int r : {4, 9, 19, 28}) allow_except(r, {}, {DOM_PROC_ENV});
    set(29, cat_col(DOM_PROC_ENV), kIllegal);
    // Row 18, concatenation, refuses polynomials as well as procedure environments.
    allow_except(18, {}, {DOM_PROC_ENV, DOM_POLY, DOM_RPOLY});
    // Sets are no operands of arithmetic either ({a} + 1 is illegal).
    for (int r : {15, 16, 24, 25, 26, 27})
        allow_except(r, {0, 2, 3, 9, 11, 12, 13, 14, 20, 21, 23},
                     {0,       5,  7,  9,  10, 11, 12, 14, 15, 16, 17, 18, 19,
                      DOM_SET, 22, 23, 24, 25, 29, 30, 31, 32, 35, 38, 39, 41});
    // Logical operators take comparisons but not arithmetic: in row 2 column 5 (a < b) becomes 0,
    // while column 15 (a + b) keeps 1001.
    for (int r : {2, 3})
        allow_only(r, {1, 2, 3, 4, 5, 6, 7, 8, 18, 22, 28, 29},
                   {11, 13, 20, 26, 27, 28, 33, 36, 40, 42});
    // Comparisons take sums and products (columns 15 and 16) but no "or" or "and" (columns 2 and
    // 3).
    for (int r : {5, 6})
        allow_only(r, {1, 4, 5, 6, 7, 8, 10, 15, 16, 17, 18, 22, 24, 25, 26, 27, 28, 29},
                   {1, 2, 3, 4, 8, 10, 13, 20, 26, 27, 28, 33, 36, 40, 42});
    // Comparison columns 5 to 8 are left out, so (a < b) mod c is refused.
    allow_only(10, {1, 10, 15, 16, 17, 18, 22, 24, 25, 26, 27},
               {1, 3, 4, 13, 20, 26, 27, 28, 33, 36, 40, 42});
    // Beyond row 10 this row takes column 19 and the categories 2, 6, 8, 21, 34 and 37.
    allow_only(17, {1, 10, 15, 16, 17, 18, 19, 22, 24, 25, 26, 27},
               {1, 2, 3, 4, 6, 8, 13, 20, 21, 26, 27, 28, 33, 34, 36, 37, 40, 42});
    // Arithmetic columns such as 15 are not listed, so a sum is refused as an operand of a union
    // or an intersection.
    for (int r : {12, 14})
        allow_only(r, {1, 4, 12, 13, 14, 18, 22, 28, 29},
                   {8, 13, 20, 21, 26, 27, 28, 33, 36, 40, 42});
    // The same as rows 12 and 14 except that category 8 stays refused.
    allow_only(13, {1, 4, 12, 13, 14, 18, 22, 28, 29}, {13, 20, 21, 26, 27, 28, 33, 36, 40, 42});
    // No expression column is opened: only values of the listed categories pass.
    for (int r : {11, 20, 21, 23}) allow_only(r, {}, {26, 27, 28, 33, 36, 40, 42});

    // Rows 20 to 23 have no operator name, so their messages use index 0, the empty name; every
    // other row names itself.
    for (int r = 0; r < MEV_LEGAL_ROWS; ++r) MEVV_LegalOpConst[r] = (r >= 20 && r <= 23) ? 0 : r;
}

int16_t MEV_legal_entry(int32_t row, int32_t column) {
    // MEV_COL_NONE is 100 and so lies past the last column, 72: it reads as allowed too.
    if (row < 0 || row >= MEV_LEGAL_ROWS || column < 0 || column >= MEV_LEGAL_COLS) return 0;
    return MEVV_LegalOpTab[row * MEV_LEGAL_COLS + column];
}

namespace {

// Sets are no operands of sums and products, unless the library gives
// DOM_SET the operator's slot: overloading comes first, and _plus and
// _mult then hand the set to that slot.
bool set_overloads(int32_t context, int32_t column) {
    // Cheap tests first: the domain is looked up only for a set in a sum (15) or a product (16).
    if (column != cat_col(DOM_SET) || (context != 15 && context != 16)) return false;
    MNST_ref sets(MEE_read_domain(DOM_SET));
    if (!sets.get()) return false;
    MNST_ref name(MTR_new_cat_string(context == 15 ? "_plus" : "_mult"));
    MNST_ref slot(MEE_domain_in(sets.get(), name.get()));
    // A missing slot may show as null or as FAIL; both mean that the set stays illegal.
    return slot.get() && !MTR_is_cat(slot.get(), DOM_FAIL);
}

}  // namespace

// The rest of MEV_legal_check for a non-zero entry.
void MEV_legal_refuse(int32_t context, int32_t column) {
    // Indexes the table without a range check: MEV_legal_check has already made sure that both
    // indices lie inside.
    MEVV_ERROR = MEVV_LegalOpTab[context * MEV_LEGAL_COLS + column];
    // The error is taken back here, otherwise the next MEV_legal_check would see it as pending and
    // return without checking.
    if (MEVV_ERROR != 0 && set_overloads(context, column)) MEVV_ERROR = 0;
    if (MEVV_ERROR != 0) MEV_set_error(MEVV_ERROR, MEV_operator_name(MEVV_LegalOpConst[context]));
}

// Null and cells that are not of type MMM_CAT count as category 0, which gives column 30.
int32_t MEV_legal_column(MMMTheader* value) {
    return MEV_COL_CAT + (value && value->getType() == MMM_CAT ? MTR_cat(value) : 0);
}

// ---------------------------------------------------------------------------
// The prologue
// ---------------------------------------------------------------------------
int16_t MEV_header_func(MMMTheader* call, int32_t options, int32_t context, int32_t flags,
                        MMMTheader* function, int32_t flatten, int32_t row, MMMTheader** result,
                        int32_t column, int32_t overload, int32_t from, int32_t to, int32_t quick) {
    int32_t first = 0;
    // Under normalise-only the treated call itself is the answer: neither the own-kind check nor
    // the remember table nor overloading is reached.
    if (flags & MEV_FLAG_NORMALISE) {
        MMMTheader* args = treat_args(call, options, row, flatten, flags, &first);
        *result = args ? args : MMMcopy(ZELV_CAT_FAILED);
        return MEV_HEADER_DONE;
    }
    // Checked before the arguments are treated, so an illegal kind is reported without evaluating
    // them.
    if (column != MEV_COL_NONE) MEV_legal_check(context, column);
    MMMTheader* args = treat_args(call, options, row, flatten, flags, &first);
    // A negative first also stands for a FAIL argument. The treated call is then still owned here,
    // as finish has not taken it over, and has to be freed.
    if (!args || first < 0) {
        MMMfree(args);
        *result = MMMcopy(ZELV_CAT_FAILED);
        return MEV_HEADER_DONE;
    }
    // Base domains count as well, so any argument is a candidate: f(x) has counter 2 and gives 1,
    // f() has counter 1 and gives 0.
    if (overload & MEV_OVL_BASE) first = MMMcounter(args) > 1 ? 1 : 0;
    return finish(args, context, flags, function, first, overload, from, to, quick, result);
}

int16_t MEV_header_func_1(MMMTheader* call, int32_t options, int32_t context, int32_t flags,
                          MMMTheader* function, int32_t flatten, int32_t row, MMMTheader** result,
                          int32_t /*column*/, int32_t overload, int32_t from, int32_t to,
                          int32_t quick) {
    int32_t first = 0;
    MMMTheader* args = treat_args(call, options, row, flatten, flags, &first);
    if (!args || first < 0) {
        MMMfree(args);
        *result = MMMcopy(ZELV_CAT_FAILED);
        return MEV_HEADER_DONE;
    }
    // Counts the call as written. If f(null()) loses its argument, first is 1 although the treated
    // call has counter 1; the range test in MEV_domain_func then still ends the search.
    if (overload & MEV_OVL_BASE) first = MMMcounter(call) > 1 ? 1 : 0;
    // Under normalise-only the domain is called with flags 0.
    const int32_t domainFlags = (flags & MEV_FLAG_NORMALISE) ? 0 : flags;
    return finish(args, context, domainFlags, function, first, overload, from, to, quick, result);
}

int16_t MEV_header_func_2(MMMTheader* call, int32_t options, int32_t context, int32_t flags,
                          int32_t row, int32_t flatten, MMMTheader** result, int32_t column) {
    if (column != MEV_COL_NONE) MEV_legal_check(context, column);
    if (!(flags & MEV_FLAG_NORMALISE)) return MEV_HEADER_GO_ON;
    int32_t first = 0;
    // Only a null result turns into FAIL here; first is filled in but not read.
    MMMTheader* args = treat_args(call, options, row, flatten, flags, &first);
    *result = args ? args : MMMcopy(ZELV_CAT_FAILED);
    return MEV_HEADER_DONE;
}

int16_t MEV_domain_func(MMMTheader* args, int32_t context, int32_t flags, MMMTheader* function,
                        int32_t first, int32_t overload, int32_t from, int32_t to, int32_t quick,
                        MMMTheader** result) {
    // first serves only as a gate: the positions to search come from the arguments from and to.
    if (first == 0) return 0;
    const bool withBase = (overload & MEV_OVL_BASE) != 0;
    const int32_t mode = kSlotNameIsExec | (withBase ? 0 : kSkipBaseDomains);
    const int32_t n = static_cast<int32_t>(MMMcounter(args));
    // Positions from the end: with counter 3, -1 and -1 both become 2, the last argument. With 0
    // and 0, from becomes 3 and to stays 0, which the test below rejects as an empty range.
    if (from <= 0) from += n;
    if (to < 0) to += n;
    // Son n - 1 is the last argument, so a range reaching further is cut there.
    if (to >= n) to = n - 1;
    if (n < from || to < from) return 0;

    int32_t kinds = 0;
    MMMTheader* r;
    if (overload & MEV_OVL_QUICK)
        r = MEE_domain_ass_callmquick(mode, quick, args, context, flags, 1, n - 1, from,
                                                to, &kinds);
    else
        r = MEE_domain_ass_callm(mode, function, args, context, flags, 1, n - 1, from, to,
                                 &kinds);
    // With base domains any kind found counts; without them only bit 1 of kinds does.
    const bool seen = withBase ? kinds != 0 : (kinds & 1) != 0;
    // Nothing to overload on: whatever came back is dropped and the built-in goes on.
    if (!seen) {
        MMMfree(r);
        return 0;
    }
    if (r) {
        *result = r;
        return 1;
    }
    // A candidate was found but no slot answered. Under MEV_OVL_NO_ERROR the built-in then handles
    // the argument itself, as MEV_eval_not asks for.
    if (!(overload & MEV_OVL_NO_ERROR)) MEV_set_error(kErrNoSlot, "", builtin_name(function));
    return 0;
}

// The position in the list is the operator index, so the order must match the MEE_OP_* constants
// and the table rows: entry 15 is the name for MEE_OP_PLUS. Unnamed indices keep an empty string
// as place holder.
const char* MEV_operator_name(long index) {
    static constexpr const char* names[] = {
        "",
        MTR_builtin_name(MTR_CODE_MEE_eval_exprseq),
        MTR_builtin_name(MTR_CODE_MEE_eval_or),
        MTR_builtin_name(MTR_CODE_MEE_eval_and),
        MTR_builtin_name(MTR_CODE_MEE_eval_seqgen),
        MTR_builtin_name(MTR_CODE_MEE_eval_less),
        MTR_builtin_name(MTR_CODE_MEE_eval_leequal),
        MTR_builtin_name(MTR_CODE_MEE_eval_equal),
        MTR_builtin_name(MTR_CODE_MEE_eval_unequal),
        MTR_builtin_name(MTR_CODE_MEE_eval_range),
        MTR_builtin_name(MTR_CODE_MEE_eval_mod),
        MTR_builtin_name(MTR_CODE_MEE_eval_div),
        MTR_builtin_name(MTR_CODE_MEE_eval_union),
        MTR_builtin_name(MTR_CODE_MEE_eval_minus),
        MTR_builtin_name(MTR_CODE_MEE_eval_intersect),
        MTR_builtin_name(MTR_CODE_MEE_eval_plus),
        MTR_builtin_name(MTR_CODE_MEE_eval_mult),
        MTR_builtin_name(MTR_CODE_MEE_eval_power),
        MTR_builtin_name(MTR_CODE_MEE_eval_concat),
        MTR_builtin_name(MTR_CODE_MEE_eval_fconcat),
        "",
        "",
        "",
        "",
        MTR_builtin_name(MTR_CODE_MPO_eval_divide),
        MTR_builtin_name(MTR_CODE_MEE_eval_invert),
        MTR_builtin_name(MTR_CODE_MEE_eval_subtract),
        MTR_builtin_name(MTR_CODE_MEE_eval_negate),
        MTR_builtin_name(MTR_CODE_MEE_eval_seqin),
        MTR_builtin_name(MTR_CODE_MEE_eval_seqstep),
    };
    constexpr unsigned long count = sizeof names / sizeof names[0];
    // Guards the number of entries only; two swapped names would still compile.
    static_assert(count == 30, "operator indices 0 to 29");
    // A negative index becomes a huge unsigned value, so the single comparison below rejects both
    // ends.
    const unsigned long i = static_cast<unsigned long>(index);
    return i < count ? names[i] : "";
}
