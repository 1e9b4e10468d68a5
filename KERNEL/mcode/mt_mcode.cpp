/*
 * Frames mcode objects on a scanner and hands their payloads to hooks. parse reads any stream
 * headers, then the code, flags and length of one object, and buildObject picks the build hook
 * from the code; unparse writes the same fields and goes on through writeObject. A hook can call
 * parse or unparse again for nested objects, so header_ and dataHeader_ are shared by all levels.
 * The coding setting in header_ switches back references on, and for these reader and writer must
 * remember objects in the same order.
 */
#include "mcode/mt_mcode.h"

#include <pthread.h>

namespace {

// Stack that must stay free below a nested parse or unparse: enough for
// the hooks of one level and for whatever the caller does on the way back
// (at most half of a small stack).
constexpr uintptr_t StackReserve = 256 * 1024;

// Lowest stack address at which another level may still start; 0 when the
// stack of this thread cannot be told.
uintptr_t findStackFloor() {
    // pthread_attr_getstack gives the lowest address of the stack, which is its far end as it
    // grows down. An 8 MiB stack keeps the full 256 KiB free, a 256 KiB stack only 128 KiB.
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    void* addr = nullptr;
    size_t size = 0;
    int r = pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
    if (r != 0 || addr == nullptr) return 0;
    uintptr_t reserve = size / 2 < StackReserve ? size / 2 : StackReserve;
    return reinterpret_cast<uintptr_t>(addr) + reserve;
}

// True when the stack of this thread is nearly used up, so that one more
// level of objects could overflow it.
bool stackLow() {
    // Worked out once per thread, since each thread has its own stack. A floor of 0 turns the
    // check off.
    thread_local uintptr_t const floor = findStackFloor();
    return floor != 0 && reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < floor;
}

// Objects that are never numbered for back references.
bool unnumbered(uint16_t v) {
    // Callers mask off the category bit first, so memory type 33 is left out like category 33.
    // parse and unparse share this test, which keeps their numbering in step.
    return v == 33 || v == 35 || v == MTmcodeParser::CAT_REF || v == MTmcodeParser::CAT_MMMNULL;
}

}  // namespace

// Indexed by the Stat codes, so the order must follow their values.
char const* const MTmcodeParser::Messages_[11] = {
    "No error",
    "Unknown error",
    "Can't create the object",
    "Unknown object on the stream",
    "Unknown category element on the stream",
    "Can't write the data header",
    "Can't write the mcode header",
    "Can't read the data header",
    "Can't read the mcode header",
    "Can't write the token",
    "Can't read the token",
};

MTmcodeParser::MTmcodeParser() = default;

MTmcodeParser::MTmcodeParser(MTscanner* scanner) : scanner_(scanner) {}

MTmcodeParser::MTmcodeParser(MTmcodeParser* other) {
    if (other != nullptr) {
        header_ = other->header_;
        scanner_ = other->scanner_;
    }
}

MTmcodeParser::~MTmcodeParser() = default;

void MTmcodeParser::scanner(MTscanner* s) { scanner_ = s; }

char const* MTmcodeParser::status_text() {
    if (status_ < NoError || status_ > ReadTokenError) return Messages_[UnknownError];
    return Messages_[status_];
}

MTmcodeParser::Stat MTmcodeParser::status(Stat s) {
    Stat old = status_;
    status_ = s;
    return old;
}

bool MTmcodeParser::test_and_send_reference(void const*) { return false; }

void MTmcodeParser::remember_read(void const*) {}

void MTmcodeParser::remember_write(void const*) {}

// An object whose build hook is not overridden makes parse fail with this code, while the default
// write hook succeeds and adds no payload.
MTmcodeParser::Stat MTmcodeParser::buildgeneric(void*) { return CreateError; }

MTmcodeParser::Stat MTmcodeParser::buildHeader(MTmcodeHeader const*) { return CreateError; }

MTmcodeParser::Stat MTmcodeParser::writegeneric(void const*) { return NoError; }

// ---------------------------------------------------------------- reading

MTmcodeParser::Stat MTmcodeParser::parse(void* p) {
    if (scanner_ == nullptr) return ReadDataHeaderError;
    // Checked before anything is read, so deeply nested input ends in an error and not in a stack
    // overflow.
    if (stackLow()) return CreateError;

    unsigned int got = 0;
    unsigned short word = 0;
    // Any number of stream headers may come first; the last one applies.
    for (;;) {
        // The top bit tells a stream header from an object: 0x8096 is a header of version 150,
        // 0x401A an object of category 26.
        if (scanner_->read(&word, 1, got) != MTscanner::Ok) return ReadDataHeaderError;
        if ((word & MTinternalHeader::MC_mcode_bit_) == 0) break;
        unsigned char set[4] = {0, 0, 0, 0};
        if (scanner_->read(set, 4, got) != MTscanner::Ok) return ReadMcodeHeaderError;
        header_ =
            MTmcodeHeader(word & MTinternalHeader::MC_nomcode_bit_, set[0], set[1], set[2], set[3]);
        mcodeHeaderRead_ = true;
        // The hook gets a copy, and its result is dropped, so the default CreateError does not
        // stop the parse.
        MTmcodeHeader const h = header_;
        buildHeader(&h);
    }
    mcodeHeaderRead_ = false;

    unsigned long flags = 0, length = 0;
    if (scanner_->read(&flags, 1, got) != MTscanner::Ok ||
        scanner_->read(&length, 1, got) != MTscanner::Ok)
        return ReadDataHeaderError;
    // Kept in a local, because a nested parse in the hook overwrites dataHeader_.
    uint16_t const code = word;
    dataHeader_ = MTdataHeader(code, static_cast<uint32_t>(flags), static_cast<uint32_t>(length));

    Stat st = buildObject(code, p, length);
    if (st != NoError) return st;
    // Done after the payload, so nested objects are remembered before the one that holds them;
    // unparse keeps the same order.
    if ((header_.coding() & 1) && !unnumbered(code & MTdataHeader::MC_nocat_bit_)) remember_read(p);
    return NoError;
}

// ---------------------------------------------------------------- writing

MTmcodeParser::Stat MTmcodeParser::unparse(MTmcodeHeader const* h) {
    // Adopted before the write, so the settings stay changed even when the scanner is missing or
    // the write fails.
    header_ = *h;
    if (scanner_ == nullptr) return WriteMcodeHeaderError;
    unsigned short const word = h->version() | MTinternalHeader::MC_mcode_bit_;
    unsigned char const set[4] = {h->longformat(), h->floatformat(), h->coding(), h->reserved()};
    unsigned int put = 0;
    if (scanner_->write(&word, 1, put) != MTscanner::Ok ||
        scanner_->write(set, 4, put) != MTscanner::Ok || scanner_->flush() != MTscanner::Ok)
        return WriteMcodeHeaderError;
    return NoError;
}

MTmcodeParser::Stat MTmcodeParser::unparse(void const* p, MTdataHeader const* header) {
    // Nested objects overwrite the parser's header: work on copies.
    MTdataHeader const hd = *header;
    dataHeader_ = hd;
    uint16_t const v = hd.code & MTdataHeader::MC_nocat_bit_;
    if (scanner_ == nullptr || stackLow()) return WriteDataHeaderError;

    bool const refs = (header_.coding() & 1) != 0;
    // References and nulls skip the test: an override that sends its reference through unparse
    // would otherwise come back here. A hit replaces the whole object, header included.
    if (refs && v != CAT_REF && v != CAT_MMMNULL && test_and_send_reference(p)) return NoError;

    unsigned short const code = hd.code;
    unsigned long const flags = hd.flags, length = hd.length;
    unsigned int put = 0;
    if (scanner_->write(&code, 1, put) != MTscanner::Ok ||
        scanner_->write(&flags, 1, put) != MTscanner::Ok ||
        scanner_->write(&length, 1, put) != MTscanner::Ok || scanner_->flush() != MTscanner::Ok)
        return WriteDataHeaderError;

    Stat st = writeObject(hd.code, p, length);
    if (st != NoError) return st;
    // The coding is read again because a write hook may have sent a new stream header.
    if ((header_.coding() & 1) && !unnumbered(v)) remember_write(p);
    return NoError;
}

// --------------------------------------------------------------- dispatch

MTmcodeParser::Stat MTmcodeParser::buildObject(uint16_t code, void* p, unsigned long length) {
#define MT_MCODE_BUILD(name, number) \
    case number:                     \
        return build##name(p, length);
    // The same number can stand for two objects: 0x0012 is the memory type MmmString, 0x4012 the
    // category CatExt2.
    if ((code & MTdataHeader::MC_cat_bit_) == 0) {
        switch (code) {
            MT_MCODE_MEMORY_TYPES(MT_MCODE_BUILD, MT_MCODE_NONE)
        default:
            return UnknownObject;
        }
    }
    switch (code & MTdataHeader::MC_nocat_bit_) {
        MT_MCODE_CATEGORIES(MT_MCODE_BUILD, MT_MCODE_NONE)
    default:
        return UnknownCategory;
    }
#undef MT_MCODE_BUILD
}

MTmcodeParser::Stat MTmcodeParser::writeObject(uint16_t code, void const* p, unsigned long length) {
#define MT_MCODE_WRITE(name, number) \
    case number:                     \
        return write##name(p, length);
    if ((code & MTdataHeader::MC_cat_bit_) == 0) {
        switch (code) {
            MT_MCODE_MEMORY_TYPES(MT_MCODE_WRITE, MT_MCODE_NONE)
        default:
            return UnknownObject;
        }
    }
    switch (code & MTdataHeader::MC_nocat_bit_) {
        MT_MCODE_CATEGORIES(MT_MCODE_WRITE, MT_MCODE_NONE)
    default:
        return UnknownCategory;
    }
#undef MT_MCODE_WRITE
}

// ---------------------------------------------------------- default hooks

#define MT_MCODE_DEFAULT_HOOKS(name, ...)                                          \
    MTmcodeParser::Stat MTmcodeParser::build##name(void* p, unsigned long) {       \
        return buildgeneric(p);                                                    \
    }                                                                              \
    MTmcodeParser::Stat MTmcodeParser::write##name(void const* p, unsigned long) { \
        return writegeneric(p);                                                    \
    }
// Both kinds of list entry go to the same macro, since hooks without a code need a definition too;
// the variadic part swallows the code.
MT_MCODE_CATEGORIES(MT_MCODE_DEFAULT_HOOKS, MT_MCODE_DEFAULT_HOOKS)
MT_MCODE_MEMORY_TYPES(MT_MCODE_DEFAULT_HOOKS, MT_MCODE_DEFAULT_HOOKS)
#undef MT_MCODE_DEFAULT_HOOKS
