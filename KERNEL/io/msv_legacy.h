// The legacy save format: save streams whose header starts with 0 hold
// cells as raw memory images, node by node. The kernel reads this form so
// that older save files load; it never writes it.
//
// A stream is a sequence of items: a reset marker (byte 1) empties the
// stream's reference table, any other byte starts one node tree. Every node
// other than a null or a reference takes the next number of the stream; a
// reference node names an earlier node by its number, also one of an
// earlier object of the same stream.
//
// Everything read is checked before it is used or allocated: the data and
// son counts must fit the memory type, cells must have the shape the rest
// of the kernel relies on, and only the memory types of saved values are
// accepted (frame bodies, which held 32-bit addresses, are refused). A
// stream that ends inside a node, or any damaged node, raises error 1021
// ("Can't read from file") with the function name "?" and the file name
// "<unknown>".
#ifndef KALIX_KERNEL_IO_MSV_LEGACY_H
#define KALIX_KERNEL_IO_MSV_LEGACY_H

#include <cstdint>

#include "store/mmm_memory.h"

class MCLT_bytestream;

// Header of a node: the data byte count, the son count, and the memory type
// (the reference number while a reference is read).
struct MSVTheaderinfo {
    int32_t bytes;
    int32_t sons;
    int32_t type;
};

// Kinds of node answered by MSV_get_header.
constexpr int MSV_NODE_DOMAIN = 1;
constexpr int MSV_NODE_NULL = 2;
constexpr int MSV_NODE_REFERENCE = 3;
constexpr int MSV_NODE_MEMORY = 4;
constexpr int MSV_NODE_IDENT = 5;

// Type bytes of nodes with a layout of their own.
constexpr int32_t MSV_T_DOMAIN = 0x01;
constexpr int32_t MSV_T_IDENT = 0x05;
constexpr int32_t MSV_T_CATEGORY = 0x11;
constexpr int32_t MSV_T_STRING = 0x12;
constexpr int32_t MSV_T_TABLE = 0x13;
constexpr int32_t MSV_T_OLD_STRING = 0x1D;
constexpr int32_t MSV_T_CODE = 0x29;
constexpr int32_t MSV_T_NUMBER = 0x2C;

// The byte that resets a stream's references between objects.
constexpr int MSV_RESET_MARKER = 1;

// Data readers by memory type: read the data bytes of a node into its new
// cell. MSV_init fills every entry with MSV_get_Mem_generic.
typedef void (*MSVTget_mem)(MMMTheader* cell, MCLT_bytestream* stream, MSVTheaderinfo* header);
extern MSVTget_mem MSVV_get_Mem_table[MMM_TYPE_COUNT];

// Reads one object of a legacy stream with the stream's reference counter
// and table (an association table, replaced when it is shared): reset
// markers first, then one node tree into *object (new reference). False at
// the end of the stream. After an error the counter and table are reset,
// so that nothing of a damaged object can be referred to later.
bool MSV_read_legacy(MCLT_bytestream* stream, int32_t& counter, MMMTheader** refs,
                     MMMTheader** object);

// Reads one node with everything under it into *result (null for a null
// node), with the counter and table of the object being read. Error 1001
// outside MSV_read_legacy.
void MSV_get_S_Pointer(MMMTheader** result, MCLT_bytestream* stream);
// Reads a type byte and the count fields that belong to it; the kind of
// node (MSV_NODE_*).
int MSV_get_header(MCLT_bytestream* stream, MSVTheaderinfo* header);
// Reads a type byte: true and the number when it starts a reference,
// false and the type byte otherwise.
bool MSV_get_type(long* value, MCLT_bytestream* stream);
// Completes a two- or four-byte reference number from its first byte.
void MSV_get_reference(long* number, long first, MCLT_bytestream* stream);
// Reads a count field: one byte 0 to 127, or four bytes (the first with bit
// 7 set) holding 31 bits, most significant byte first.
void MSV_get_long1(long* value, MCLT_bytestream* stream);
// The generic data reader: for memory types 18 and 29 the count as the
// first data word, the count bytes and a terminating zero; for every other
// type the header's byte count. Nothing is read beyond the cell's size.
void MSV_get_Mem_generic(MMMTheader* cell, MCLT_bytestream* stream, MSVTheaderinfo* header);
// Reads one node into each son slot of cell, in slot order.
void MSV_get_Point(MMMTheader* cell, MCLT_bytestream* stream);
// One byte, and a 32-bit number most significant byte first; false at the
// end of the stream.
bool MSV_get_char(unsigned char* c, MCLT_bytestream* stream);
bool MSV_get_long(long* value, MCLT_bytestream* stream);

#endif
