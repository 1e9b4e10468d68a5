// Debug information of procedures: the file table of source names and the
// temporary source files of procedures printed with positions. Position
// words are in base/mdb_position.h, the position records of procedure
// bodies in lang/mdb_records.h.
//
// Positions come from the parser (which reads a file with its debug switch
// on) and from the formatter, which prints a procedure without positions
// into a temporary source file "/tmp/debug<slot>.<pid>" and inserts the
// positions of the printed lines (MDB_add_debug_info).
#ifndef KALIX_KERNEL_IO_MDB_DEBUGINFO_H
#define KALIX_KERNEL_IO_MDB_DEBUGINFO_H

#include <cstddef>
#include <cstdint>

#include "base/mdb_position.h"
#include "lang/mdb_records.h"
#include "store/mmm_memory.h"

// Temporary source files: slots 0 to MDB_TEMP_SLOTS - 1.
constexpr int MDB_TEMP_SLOTS = 10;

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
