// Debug information of procedures: source positions in procedure bodies.
//
// A position word is line * 32768 + file key * 2 + 1: bit 0 set, the key
// in bits 1 to 14 (an index into the file table), the line in bits 15 to
// 31. The word 0 means "no position"; a word of at most 0x7fff has no
// line. A DOM_DEBUG value (category 32) carries one word in its son. A
// procedure has debug information when its body is a _stmtseq whose
// operand 1 is a DOM_DEBUG value (its entry point).
//
// Positions come from the parser (which reads a file with its debug switch
// on) and from the formatter, which prints a procedure without positions
// into a temporary source file "/tmp/debug<slot>.<pid>" and inserts the
// positions of the printed lines (MDB_add_debug_info).
#ifndef KALIX_KERNEL_IO_MDB_DEBUGINFO_H
#define KALIX_KERNEL_IO_MDB_DEBUGINFO_H

#include <cstddef>
#include <cstdint>

#include "store/mmm_memory.h"

// Size of the file table; the keys are 0 to MDB_FILE_SLOTS - 1.
constexpr long MDB_FILE_SLOTS = 16384;
// Largest line a position word can hold.
constexpr long MDB_MAX_LINE = 131071;
// Temporary source files: slots 0 to MDB_TEMP_SLOTS - 1.
constexpr int MDB_TEMP_SLOTS = 10;

// ---------------------------------------------------------------------------
// Position words
// ---------------------------------------------------------------------------
// The word of (line, key); 0 when the key is not a key of the table or the
// line is beyond MDB_MAX_LINE (a position never spills into other bits).
uint32_t MDB_make_position(long line, long key);
inline long MDB_position_key(uint32_t word) { return static_cast<long>((word >> 1) & 0x3fff); }
inline long MDB_position_line(uint32_t word) { return static_cast<long>(word >> 15); }

// ---------------------------------------------------------------------------
// The file table (part of the debugger's data)
// ---------------------------------------------------------------------------
// Creates the empty file table (a root) and clears the last created
// position; a table already there is emptied.
void MDB_create_file_table();
// Closes and deletes the temporary source files and releases the table.
void MDB_drop_file_table();
// Number of names in the table.
long MDB_file_count();

// The key of a file name. Surrounding double quotes are removed in place
// (the closing one is overwritten). The table is searched from the newest
// name; an unknown name is appended. A full table gives MDB_FILE_SLOTS and
// adds nothing. Without a table one is created.
long MDB_get_key(char* name);
// The characters of the name with that key (no copy); "" for a key that
// names no file.
const char* MDB_get_direct_filename(long key);

// ---------------------------------------------------------------------------
// Debug values
// ---------------------------------------------------------------------------
// A new DOM_DEBUG value of the word, or null when the word equals the last
// one made here (which it then becomes).
MMMTheader* MDB_create_debug_info(uint32_t word);
// The last word made by MDB_create_debug_info (0 after the table is made).
uint32_t MDB_last_created_position();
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

// ---------------------------------------------------------------------------
// Temporary source files
// ---------------------------------------------------------------------------
// Gives a procedure positions by printing it into the temporary source
// file of the current slot; *proc then names a private procedure with
// debug values. Does nothing unless *proc is a DOM_PROC and the debugger
// is on (debug-mode flag 1).
void MDB_add_debug_info(MMMTheader** proc);
// The same for a procedure that others hold too: the body of the procedure
// cell itself is replaced, so that every holder sees the same positions.
void MDB_add_debug_info_in_place(MMMTheader* proc);
// Closes every open temporary file, deletes it and forgets its name.
void MDB_close_debug_files();
// The highest open slot (-1: none) and the name of an open slot (null when
// it is not open).
int MDB_highest_debug_slot();
const char* MDB_debug_file_name(int slot);

#endif
