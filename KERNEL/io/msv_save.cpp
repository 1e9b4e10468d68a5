/*
 * Keeps a table with one entry per open save stream and moves objects through those streams one at
 * a time. MSV_open claims an entry and handles the stream header, whose first byte decides how
 * MSV_read decodes what follows: 0 hands objects to MSV_read_legacy, 1 selects the older scanner
 * tag, and other values use the current one. Outside the legacy form, each object is a marker byte
 * followed by its own mcode stream, handled by a Chain built for that object. Reading, writing and
 * closing raise an error unless the stream was opened first.
 */
#include "io/msv_save.h"

#include <cstring>

#include "base/mcl_bytestream.h"
#include "io/mfo_file.h"
#include "base/mev_error.h"
#include "base/zel_env.h"
#include "base/mbs_idents.h"
#include "store/mtr_constructors.h"
#include "mcode/mt_xdr.h"
#include "store/mam_assoc.h"
#include "io/mco_kernparser.h"
#include "store/mcs_cryptstream.h"
#include "store/mns_ref.h"
#include "io/msv_legacy.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mmm_gc.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

// The cell's data is an array of MSVTentry, and its son i is the reference table of entry i, so
// data and son count must grow together.
MMMTheader* MSVV_streams = nullptr;
const char* MSVV_write_name = nullptr;
const char* MSVV_write_fn = nullptr;

namespace {
constexpr char const* kUnknownFile = "<unknown>";

// The file being read, for the messages of damaged objects.
char const* readName() {
    char const* name = ZELV_env.get_READ_FILENAME();
    return name != nullptr && *name != 0 ? name : kUnknownFile;
}

// The function writing, and the file it writes.
char const* writeFn() {
    return MSVV_write_fn != nullptr ? MSVV_write_fn : MTR_builtin_name(MTR_CODE_MFO_eval_write);
}

char const* writeName() {
    return MSVV_write_name != nullptr && *MSVV_write_name != 0 ? MSVV_write_name : kUnknownFile;
}

// The mcode stream of each object.
constexpr uint16_t kVersion = 150;
constexpr unsigned char kLongFormatRaw = 1;
constexpr unsigned char kFloatFormat = 1;
constexpr unsigned char kCodingReferences = 5;
constexpr unsigned char kCodingPlain = 4;
// Scanner tags of the current form and of the older mcode variant.
constexpr long kTagCurrent = 2;
constexpr long kTagOlder = 1;

size_t entryCount() {
    return MSVV_streams != nullptr ? MSVV_streams->getSize() / sizeof(MSVTentry) : 0;
}

// The result points into the table's memory, so fetch it again after takeEntry, which may
// reallocate the table.
MSVTentry& entryAt(size_t i) { return reinterpret_cast<MSVTentry*>(MSVV_streams->getMem())[i]; }

// The entry in use for a byte stream, or -1.
long findEntry(MCLT_bytestream* stream) {
    if (stream == nullptr) return -1;
    int32_t const id = stream->GetId();
    // The free test matters because clearEntry zeroes the stream id, and a stream with id 0 would
    // otherwise match a released entry.
    for (size_t i = 0; i < entryCount(); ++i)
        if (entryAt(i).free == 0 && entryAt(i).stream == id) return static_cast<long>(i);
    return -1;
}

size_t entryOrFail(MCLT_bytestream* stream, char const* function) {
    long const i = findEntry(stream);
    if (i < 0) MEV_set_error(kErrIllegalOperand, function);
    return static_cast<size_t>(i);
}

void clearEntry(size_t i) {
    MSVTentry& e = entryAt(i);
    std::memset(&e, 0, sizeof e);
    // Must follow the memset, since 0 here means in use.
    e.free = 1;
    MMMTheader** refs = MMMgetPtrAdr(MSVV_streams, i);
    MMMfree(*refs);
    *refs = nullptr;
}

// An entry for the stream: its own one again, else the first free one, else
// a new one at the end.
size_t takeEntry(MCLT_bytestream* stream) {
    if (MSVV_streams == nullptr) MSV_init();
    long found = findEntry(stream);
    for (size_t i = 0; found < 0 && i < entryCount(); ++i)
        if (entryAt(i).free != 0) found = static_cast<long>(i);
    if (found >= 0) return static_cast<size_t>(found);
    size_t const n = entryCount();
    // Grows data and sons by one step: with two entries, room is made for three and the new one
    // gets index 2.
    if (MMMrealloc(&MSVV_streams, (n + 1) * sizeof(MSVTentry), n + 1) == nullptr)
        MEV_set_error(kErrNoMemory, "");
    *MMMgetPtrAdr(MSVV_streams, n) = nullptr;
    std::memset(&entryAt(n), 0, sizeof(MSVTentry));
    entryAt(n).free = 1;
    return n;
}

// The chain of one object: adapter, cipher filter (off), scanner, parser.
struct Chain {
    Chain(MCLT_bytestream* stream, long tag)
        : bytes(stream),
          crypt(bytes, MCS_save_file_key(), false),
          scanner(&crypt, tag),
          parser(&scanner, &crypt) {}
    // Members are built in declaration order and each takes the ones before it, so reordering them
    // would pass on objects not yet constructed.
    MToldbyteStream bytes;
    MTcryptStream crypt;
    MTxdrScanner scanner;
    MTkernParser parser;
};

}  // namespace

void MSV_init() {
    // A new table each time: one left from an earlier run of the store is
    // not ours to release.
    MSVV_streams = MMMcalloc(MMM_RAW, sizeof(MSVTentry), 1);
    if (MSVV_streams == nullptr) MEV_set_error(kErrNoMemory, "");
    entryAt(0).free = 1;
    MMMinsert_root(&MSVV_streams);
    for (MSVTget_mem& reader : MSVV_get_Mem_table) reader = MSV_get_Mem_generic;
}

void MSV_exit() {
    MMMfree(MSVV_streams);
    MSVV_streams = nullptr;
}

// Only the two low bits of mode count. The returned table stays owned by the entry, so the caller
// must not free it; reopening an open stream reuses its entry and drops the old table.
MMMTheader* MSV_open(MCLT_bytestream* stream, long mode) {
    long const how = mode & 3;
    if (how == 0 || stream == nullptr) MEV_set_error(kErrIllegalOperand, "MSV_open");
    size_t const i = takeEntry(stream);
    MMMTheader* refs = MAM_create(0);
    clearEntry(i);
    *MMMgetPtrAdr(MSVV_streams, i) = refs;
    MSVTentry& e = entryAt(i);
    e.stream = stream->GetId();
    e.free = 0;
    if (how == MSV_MODE_READ) {
        int const first = stream->io_fgetc();
        // Skips the rest of the four-byte header. An empty stream sets no flag, and the next
        // MSV_read then reports its end.
        for (int k = 1; k < 4 && first >= 0; ++k) stream->io_fgetc();
        if (first == 0) entryAt(i).flags |= MSV_FLAG_LEGACY;
        else if (first == 1) entryAt(i).flags |= MSV_FLAG_OLD_MCODE;
    } else if (how == MSV_MODE_WRITE) {
        for (unsigned char b : MSV_HEADER) {
            if (stream->io_fputc(b) == -1) {
                // Releases the entry before the error leaves this function, so a failed open does
                // not keep it in use.
                clearEntry(i);
                MEV_set_error(kErrWrite, writeFn(), writeName());
            }
        }
    }
    return refs;
}

void MSV_close(MCLT_bytestream* stream) { clearEntry(entryOrFail(stream, "MSV_close")); }

void MSV_write(MCLT_bytestream* stream, MMMTheader* object, bool noReferences) {
    entryOrFail(stream, writeFn());
    // This byte lets MSV_read tell another object from the end of the stream.
    if (stream->io_fputc(MSV_OBJECT_MARKER) == -1) MEV_set_error(kErrWrite, writeFn(), writeName());
    Chain chain(stream, kTagCurrent);
    MTmcodeHeader const header(kVersion, kLongFormatRaw, kFloatFormat,
                               noReferences ? kCodingPlain : kCodingReferences, 0);
    if (chain.parser.write(object, &header) != MTmcodeParser::NoError)
        MEV_set_error(kErrWrite, writeFn(), writeName());
}

bool MSV_read(MCLT_bytestream* stream, MMMTheader** object) {
    *object = nullptr;
    size_t const i = entryOrFail(stream, "MSV_read");
    int32_t const flags = entryAt(i).flags;

    if (flags & MSV_FLAG_LEGACY) {
        // The counter and table go to the reader and come back to the
        // entry, found again by the stream in case the table has moved.
        int32_t counter = entryAt(i).counter;
        // Ownership moves out of the slot, which is then nulled so that the entry and the reader
        // never both release the table.
        MNST_ref refs(*MMMgetPtrAdr(MSVV_streams, i));
        *MMMgetPtrAdr(MSVV_streams, i) = nullptr;
        // A destructor does this so that the state also returns when the reader throws; by then a
        // failed read has reset the counter to 0.
        struct GiveBack {
            MCLT_bytestream* stream;
            int32_t& counter;
            MNST_ref& refs;
            ~GiveBack() {
                long const j = findEntry(stream);
                // With no entry left for the stream, refs keeps the table and releases it itself.
                if (j < 0) return;
                entryAt(static_cast<size_t>(j)).counter = counter;
                MMMTheader** slot = MMMgetPtrAdr(MSVV_streams, static_cast<size_t>(j));
                MMMfree(*slot);
                *slot = refs.release();
            }
        } giveBack{stream, counter, refs};
        return MSV_read_legacy(stream, counter, refs.addr(), object);
    }

    // Only the end of the stream matters here; the marker's value is not compared.
    if (stream->io_fgetc() < 0) return false;
    Chain chain(stream, (flags & MSV_FLAG_OLD_MCODE) ? kTagOlder : kTagCurrent);
    chain.parser.allowEvaluation(true);
    MMMTheader* cell = nullptr;
    if (chain.parser.read(&cell) != MTmcodeParser::NoError)
        MEV_set_error(kErrRead, "read", readName());
    // A null marker is no object, so it is released and reported as a read error.
    if (MTR_is_cat(cell, MCO_CAT_NULL_MARKER)) {
        MMMfree(cell);
        MEV_set_error(kErrRead, "read", readName());
    }
    *object = cell;
    return true;
}
