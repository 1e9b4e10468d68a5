// The debugger's position records in procedure bodies: DOM_DEBUG values
// (category 32) carrying one position word in their son. A procedure has
// debug information when its body is a _stmtseq whose operand 1 is such a
// value (its entry point). The parser puts them in, the procedure
// interpreter reads them.
#ifndef KALIX_KERNEL_LANG_MDB_RECORDS_H
#define KALIX_KERNEL_LANG_MDB_RECORDS_H

#include <cstdint>

#include "base/mdb_position.h"
#include "store/mmm_memory.h"

// A new DOM_DEBUG value of the word, or null when the word equals the last
// one made here (which it then becomes).
MMMTheader* MDB_create_debug_info(uint32_t word);
// The last word made by MDB_create_debug_info (0 after the table is made).
uint32_t MDB_last_created_position();
// Forgets the last word made: the next one is made whatever it is.
void MDB_forget_last_position();
// Both consume their arguments and return the sequence. A null debug value
// leaves the first argument as it is. Append: a _stmtseq gets the value as
// a new last operand; anything else is returned unchanged and the value
// released. Prepend: a _stmtseq gets the value as operand 1; anything else
// x becomes _stmtseq(value, x).
MMMTheader* MDB_append_info(MMMTheader* seq, MMMTheader* info);
MMMTheader* MDB_prepand_info(MMMTheader* seq, MMMTheader* info);
// The word of a debug value (0 for anything else).
uint32_t MDB_get_info(MMMTheader* info);
// True for a DOM_PROC whose body is a _stmtseq with a debug value as
// operand 1.
bool MDB_has_debug_infos(MMMTheader* value);
// The entry point of a procedure with debug information (0 otherwise).
uint32_t MDB_first_debug_info(MMMTheader* proc);
// True for a DOM_PROC with option noDebug, unless IgnoreNoDebug is on.
bool MDB_no_debug(MMMTheader* value);

#endif
