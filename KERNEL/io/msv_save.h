// Binary save files: kernel objects in a byte stream, read back later.
//
// A save stream starts with the 4-byte save header 02 00 00 00; each object
// follows as a marker byte (02) and one mcode stream with the header 150,
// long format 1 (numbers as raw words), float format 1, coding 5 (back
// references within the object) or 4 (none), written through the save-file
// cipher stream so that the bodies of hidden procedures travel enciphered.
// That cipher only keeps the text of a procedure from a casual reader of
// the file; it is no protection. A stream whose header starts with 0 holds
// the legacy form (store/msv_legacy.h), which is read, never written.
//
// The module keeps the state of every byte stream open in this form in one
// table, keyed by the byte stream's id.
#ifndef KALIX_KERNEL_IO_MSV_SAVE_H
#define KALIX_KERNEL_IO_MSV_SAVE_H

#include <cstdint>

#include "store/mmm_memory.h"

class MCLT_bytestream;

// Modes of MSV_open (the mode's low two bits).
constexpr long MSV_MODE_READ = 1;
constexpr long MSV_MODE_WRITE = 2;
constexpr long MSV_MODE_APPEND = 3;

// Flags of an open stream, set when it is opened for reading.
constexpr int32_t MSV_FLAG_LEGACY = 0x80;      // the legacy form
constexpr int32_t MSV_FLAG_OLD_MCODE = 0x100;  // the older mcode variant

// The save header written by MSV_open, and the marker before each object.
constexpr unsigned char MSV_HEADER[4] = {2, 0, 0, 0};
constexpr unsigned char MSV_OBJECT_MARKER = 2;

// One entry of the table of open save streams.
struct MSVTentry {
    int32_t stream;   // id of the byte stream
    int32_t counter;  // next reference number of the legacy reader
    uint8_t free;     // 1 while the entry is free
    uint8_t unused[3];
    int32_t flags;  // MSV_FLAG_*
};
static_assert(sizeof(MSVTentry) == 16, "a save stream entry takes 16 bytes");

// The table of open save streams: a raw-data cell (memory type 102, a root)
// with one entry and one son slot per stream; the son is the stream's
// legacy reference table. It starts with one free entry and grows by one
// when every entry is in use.
extern MMMTheader* MSVV_streams;

// Makes the table with one free entry and fills the legacy data reader
// table; MSV_exit releases the table.
void MSV_init();
void MSV_exit();

// Opens the save form on a byte stream and returns its reference table
// (borrowed). Mode 1 reads the save header (first byte 0: legacy form, 1:
// older mcode variant, anything else the current form), 2 writes it, 3
// appends. Mode 0 raises error 1001 "MSV_open"; a header that cannot be
// written raises 1007. A stream opened again starts afresh.
MMMTheader* MSV_open(MCLT_bytestream* stream, long mode);
// Ends the save form on a byte stream (error 1001 "MSV_close" when it has
// none); the byte stream itself stays open.
void MSV_close(MCLT_bytestream* stream);
// Writes one object: the marker, then one mcode stream, with coding 4 when
// noReferences is set, else 5. Error 1001 "write" for a stream that was not
// opened; error 1007 ("Can't write to file") when the byte stream refuses
// the bytes, so that a full disk shows.
void MSV_write(MCLT_bytestream* stream, MMMTheader* object, bool noReferences);

// The name of the file being written and the function that writes it, for
// the messages of MSV_open and MSV_write ("<unknown>" and write while none
// is set). MSVT_write_name sets them for the time of a write (a null
// function keeps the one set before).
extern const char* MSVV_write_name;
extern const char* MSVV_write_fn;
class MSVT_write_name {
public:
    explicit MSVT_write_name(const char* name, const char* fn = nullptr)
        : saved_(MSVV_write_name),
          savedFn_(MSVV_write_fn) {
        MSVV_write_name = name;
        if (fn) MSVV_write_fn = fn;
    }
    ~MSVT_write_name() {
        MSVV_write_name = saved_;
        MSVV_write_fn = savedFn_;
    }
    MSVT_write_name(const MSVT_write_name&) = delete;
    MSVT_write_name& operator=(const MSVT_write_name&) = delete;

private:
    const char* saved_;
    const char* savedFn_;
};
// Reads the next object into *object (new reference) and answers true;
// false at the end of the stream. Error 1001 "MSV_read" for a stream that
// was not opened; error 1021 ("Can't read from file") for an object that
// cannot be read. Objects are rebuilt as the kernel saved them, domains and
// domain elements through their "create_dom" and "create_dom_elem" slots.
bool MSV_read(MCLT_bytestream* stream, MMMTheader** object);

#endif
