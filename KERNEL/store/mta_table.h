// Tables of the language (DOM_TABLE): index objects mapped to values.
//
// A table is a category cell DOM_TABLE with two sons: the association table
// of the entries (keys are the indices) and a hidden name holder (memory
// type 103, one son: the name under which the table is known, or null). The
// holder's signature is 0 and holders compare equal, so the name never
// makes two tables different.
//
// Keys from index objects, by kind: 1 the operands of an index expression
// from son 1 on, 2 from son 2 on, 3 (writing) the sons of an index list
// from son 0 on; one index is the key itself, none the shared NULL, several
// the sequence _exprseq(i1, ..., in). Any other kind: the index object
// itself is the key.
//
// The built-ins of the object store (table, array, assignElements,
// copyClosure) start with the evaluator's built-in prologue, which they
// reach through ZELV_services.store_prologue.
#ifndef KALIX_KERNEL_STORE_MTA_TABLE_H
#define KALIX_KERNEL_STORE_MTA_TABLE_H

#include <cstddef>
#include <cstdint>

#include "store/mmm_memory.h"
#include "store/mns_ref.h"
#include "store/mtr_code.h"

// Flag of MTA_write_table: a NIL value deletes the entry.
constexpr int32_t MTA_DELETE_NIL = 0x8;

// A new empty table (empty linear association table, holder without a
// name), signature set.
MMMTheader* MTA_new_table();
// Stores name (new reference) in the table's holder, in place, releasing
// the previous name; a holder that another table shares is not changed,
// the table gets one of its own.
void MTA_set_name(MMMTheader* table, MMMTheader* name);
// True and a new reference to the name when one is set; false and null
// otherwise.
bool MTA_get_name(MMMTheader* table, MMMTheader** name);
// Looks up the key that index gives for kind; true and a new reference to
// the value when present.
bool MTA_read_table(MMMTheader* table, MMMTheader* index, int32_t kind, MMMTheader** value);
// Makes the table private and stores value under the key that index gives
// for kind; a NIL value with flags & MTA_DELETE_NIL, or a null value,
// deletes the entry instead. Index and value are not consumed.
void MTA_write_table(MMMTheader** table, MMMTheader* index, int32_t kind, MMMTheader* value,
                     int32_t flags);

// The hidden name holders of tables and arrays: a new holder without a
// name, and the name in the holder at son i of x.
MMMTheader* MTA_new_holder();
void MTA_holder_set_name(MMMTheader* x, size_t i, MMMTheader* name);
bool MTA_holder_get_name(MMMTheader* x, size_t i, MMMTheader** name);
// Makes *x, a table or array whose holder is son i, private (MMMchange)
// and returns it. A copy shared the holder with the original; it gets a
// holder of its own without a name, so that it never answers under the
// original's name. With forget the original's holder forgets its name as
// well: a write copies for its target, and when that target is the name,
// the name now holds the copy.
MMMTheader* MTA_private_named(MMMTheader** x, size_t i, bool forget);
// MTA_private_named for a table.
MMMTheader* MTA_private_table(MMMTheader** table, bool forget);

// True when x is an equation: a DOM_EXPR _equal(left, right).
bool MTA_is_equation(MMMTheader* x);

// ---------------------------------------------------------------------------
// Built-ins
// ---------------------------------------------------------------------------
// A built-in's entry: result = fn(call, context, flags, function object).
typedef MMMTheader* (*MTAT_builtin_fn)(MMMTheader* call, int32_t context, int32_t flags,
                                       MMMTheader* function);

// Runs the prologue for a plain built-in of the object store whose result
// has the legal-operand kind column: true when the call is settled, args
// then holding the answer; else args holds the evaluated arguments.
bool MTA_prologue(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function,
                  int32_t column, MNST_ref& args);

// A built-in of the object store: its name in the language and its code
// declaration, for the registration of the built-ins.
struct MTAT_builtin {
    const char* name;
    MTRT_code_decl code;
};
// Registers the code numbers of rows with the code table.
void MTA_register_codes(const MTAT_builtin* rows, size_t n);

// The built-in table (code 2040): a new table from equations, lists and
// sets of equations, and tables; a first table argument is copied.
MTRT_builtin MTA_eval_table_call;

// The built-ins of this module.
extern const MTAT_builtin MTAV_builtins[];
extern const size_t MTAV_builtin_count;

// Services of the evaluator: the shared identifiers _equal and _exprseq.
extern MMMTheader* ID__equal;
extern MMMTheader* ID__exprseq;

#endif
