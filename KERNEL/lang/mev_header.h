// The built-in prologue and the legal-operand table.
//
// Most built-ins start with MEV_header_func: it checks that the built-in's
// own result may stand in its context, evaluates (or flattens, or takes)
// the arguments, answers from the remember table and hands the call to a
// domain when an argument is a domain element. The table behind the
// checks says, for each operator index (row), which operand kinds
// (columns) it accepts.
#ifndef KALIX_KERNEL_LANG_MEV_HEADER_H
#define KALIX_KERNEL_LANG_MEV_HEADER_H

#include <cstdint>

#include "base/mev_error.h"
#include "store/mmm_memory.h"

// ---------------------------------------------------------------------------
// Legal-operand table
// ---------------------------------------------------------------------------
// Rows: operator indices 0 to 29 (the context). Columns: 0 to 29 an
// expression whose operator has that index (22: any other call), 30 + c a
// value of category c. Entries: 0 allowed, else the error code to raise.
constexpr int MEV_LEGAL_ROWS = 30;
constexpr int MEV_LEGAL_COLS = 73;
constexpr int32_t MEV_COL_CAT = 30;    // column of category c: 30 + c
constexpr int32_t MEV_COL_NONE = 100;  // no check of the own kind
extern int16_t MEVV_LegalOpTab[MEV_LEGAL_ROWS * MEV_LEGAL_COLS];
// The operator index whose name a row's messages carry.
extern int32_t MEVV_LegalOpConst[MEV_LEGAL_ROWS];

// The operator indices (rows, and columns of calls of that operator) of
// the operators built into the evaluator.
constexpr int32_t MEE_OP_EXPRSEQ = 1;
constexpr int32_t MEE_OP_OR = 2;
constexpr int32_t MEE_OP_AND = 3;
constexpr int32_t MEE_OP_LESS = 5;
constexpr int32_t MEE_OP_LEEQUAL = 6;
constexpr int32_t MEE_OP_EQUAL = 7;
constexpr int32_t MEE_OP_UNEQUAL = 8;
constexpr int32_t MEE_OP_RANGE = 9;
constexpr int32_t MEE_OP_MOD = 10;
constexpr int32_t MEE_OP_UNION = 12;
constexpr int32_t MEE_OP_MINUS = 13;
constexpr int32_t MEE_OP_INTERSECT = 14;
constexpr int32_t MEE_OP_PLUS = 15;
constexpr int32_t MEE_OP_MULT = 16;
constexpr int32_t MEE_OP_POWER = 17;
constexpr int32_t MEE_OP_CONCAT = 18;
constexpr int32_t MEE_OP_FCONCAT = 19;
constexpr int32_t MEE_OP_DIVIDE = 24;
constexpr int32_t MEE_OP_INVERT = 25;
constexpr int32_t MEE_OP_SUBTRACT = 26;
constexpr int32_t MEE_OP_NEGATE = 27;

// Fills the table (done by MEV_init).
void MEV_init_LegalOpTab();

// The table entry at (row, column); 0 (allowed) outside the table.
int16_t MEV_legal_entry(int32_t row, int32_t column);
// The legal-operand check: when no error is pending, MEVV_ERROR gets the
// entry at (context, column); a non-zero entry is raised with the name of
// the context's operator as detail. Out-of-table rows and columns pass.
// Inline: it runs several times per evaluation step; only a non-zero entry
// goes on to MEV_legal_refuse (overloading sets, or the error).
void MEV_legal_refuse(int32_t context, int32_t column);
inline void MEV_legal_check(int32_t context, int32_t column) {
    if (MEVV_ERROR != 0) return;
    if (static_cast<uint32_t>(context) >= static_cast<uint32_t>(MEV_LEGAL_ROWS) ||
        static_cast<uint32_t>(column) >= static_cast<uint32_t>(MEV_LEGAL_COLS))
        return;
    if (MEVV_LegalOpTab[context * MEV_LEGAL_COLS + column] != 0) MEV_legal_refuse(context, column);
}
// The column of a value's kind in the argument checks: 30 + its category.
int32_t MEV_legal_column(MMMTheader* value);

// ---------------------------------------------------------------------------
// The prologue
// ---------------------------------------------------------------------------
// Decisions of the prologue variants.
constexpr int16_t MEV_HEADER_GO_ON = 0;  // *result: the call with its arguments treated
constexpr int16_t MEV_HEADER_DONE = 1;   // *result: the built-in's answer

// Overload bits of the prologue.
constexpr int32_t MEV_OVL_QUICK = 2;     // find the slot by the quick index
constexpr int32_t MEV_OVL_NO_ERROR = 4;  // a missing slot is not an error
constexpr int32_t MEV_OVL_BASE = 8;      // also the base domains of plain values

// Flatten modes passed to the argument evaluation.
constexpr int32_t MEV_FLATTEN_NONE = 0;
constexpr int32_t MEV_FLATTEN_NORMAL = 2;
constexpr int32_t MEV_FLATTEN_KEEP_FIRST = 8;

// The full prologue. options: argument options of MEV_eval_args (0 from
// every caller). flatten: MGS_flat mode of the arguments. row: context of
// the argument checks. column: the built-in's own kind (MEV_COL_NONE: no
// check). overload: MEV_OVL_* bits. from, to: argument positions searched
// for a domain element (<= 0 / < 0 count from the end; 0, 0 switches
// overloading off). quick: the quick slot index with MEV_OVL_QUICK.
int16_t MEV_header_func(MMMTheader* call, int32_t options, int32_t context, int32_t flags,
                        MMMTheader* function, int32_t flatten, int32_t row, MMMTheader** result,
                        int32_t column, int32_t overload, int32_t from, int32_t to, int32_t quick);
// No check of the own kind; a FAIL argument under MEV_OPT_STOP_FAIL
// answers FAIL; under normalise-only the remember table and overloading
// still run.
int16_t MEV_header_func_1(MMMTheader* call, int32_t options, int32_t context, int32_t flags,
                          MMMTheader* function, int32_t flatten, int32_t row, MMMTheader** result,
                          int32_t column, int32_t overload, int32_t from, int32_t to,
                          int32_t quick);
// Own-kind check only; without normalise-only the call is left to the
// built-in (decision 0, *result not written).
int16_t MEV_header_func_2(MMMTheader* call, int32_t options, int32_t context, int32_t flags,
                          int32_t row, int32_t flatten, MMMTheader** result, int32_t column);

// Overloading of a built-in call by its domain-element arguments: 1 with
// *result set when a slot answered; 0 to go on. Raises 1036 with the
// built-in's name when an element's domain lacks the slot (unless
// MEV_OVL_NO_ERROR).
int16_t MEV_domain_func(MMMTheader* args, int32_t context, int32_t flags, MMMTheader* function,
                        int32_t first, int32_t overload, int32_t from, int32_t to, int32_t quick,
                        MMMTheader** result);

// The name of the operator with that operator index, for messages; "" for
// indices without a name and outside 0 to 29.
const char* MEV_operator_name(long index);

#endif
