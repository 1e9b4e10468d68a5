// Position words of the debugger: where a statement of a procedure body
// stands in its source.
//
// A position word is line * 32768 + file key * 2 + 1: bit 0 set, the key
// in bits 1 to 14 (an index into the debugger's file table), the line in
// bits 15 to 31. The word 0 means "no position"; a word of at most 0x7fff
// has no line. The parser, the formatter and the debugger all make them.
#ifndef KALIX_KERNEL_BASE_MDB_POSITION_H
#define KALIX_KERNEL_BASE_MDB_POSITION_H

#include <cstdint>

// Size of the file table; the keys are 0 to MDB_FILE_SLOTS - 1.
constexpr long MDB_FILE_SLOTS = 16384;
// Largest line a position word can hold.
constexpr long MDB_MAX_LINE = 131071;

// The word of (line, key); 0 when the key is not a key of the table or the
// line is beyond MDB_MAX_LINE (a position never spills into other bits).
inline uint32_t MDB_make_position(long line, long key) {
    if (line < 0 || line > MDB_MAX_LINE || key < 0 || key >= MDB_FILE_SLOTS) return 0;
    return static_cast<uint32_t>(line) * 32768u + static_cast<uint32_t>(key) * 2u + 1u;
}
inline long MDB_position_key(uint32_t word) { return static_cast<long>((word >> 1) & 0x3fff); }
inline long MDB_position_line(uint32_t word) { return static_cast<long>(word >> 15); }

#endif
