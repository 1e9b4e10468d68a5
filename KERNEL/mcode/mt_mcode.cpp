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
    thread_local uintptr_t const floor = findStackFloor();
    return floor != 0 && reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < floor;
}

// Objects that are never numbered for back references.
bool unnumbered(uint16_t v) {
    return v == 33 || v == 35 || v == MTmcodeParser::CAT_REF || v == MTmcodeParser::CAT_MMMNULL;
}

}  // namespace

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

MTmcodeParser::Stat MTmcodeParser::buildgeneric(void*) { return CreateError; }

MTmcodeParser::Stat MTmcodeParser::buildHeader(MTmcodeHeader const*) { return CreateError; }

MTmcodeParser::Stat MTmcodeParser::writegeneric(void const*) { return NoError; }

// ---------------------------------------------------------------- reading

MTmcodeParser::Stat MTmcodeParser::parse(void* p) {
    if (scanner_ == nullptr) return ReadDataHeaderError;
    if (stackLow()) return CreateError;

    unsigned int got = 0;
    unsigned short word = 0;
    // Any number of stream headers may come first; the last one applies.
    for (;;) {
        if (scanner_->read(&word, 1, got) != MTscanner::Ok) return ReadDataHeaderError;
        if ((word & MTinternalHeader::MC_mcode_bit_) == 0) break;
        unsigned char set[4] = {0, 0, 0, 0};
        if (scanner_->read(set, 4, got) != MTscanner::Ok) return ReadMcodeHeaderError;
        header_ =
            MTmcodeHeader(word & MTinternalHeader::MC_nomcode_bit_, set[0], set[1], set[2], set[3]);
        mcodeHeaderRead_ = true;
        MTmcodeHeader const h = header_;
        buildHeader(&h);
    }
    mcodeHeaderRead_ = false;

    unsigned long flags = 0, length = 0;
    if (scanner_->read(&flags, 1, got) != MTscanner::Ok ||
        scanner_->read(&length, 1, got) != MTscanner::Ok)
        return ReadDataHeaderError;
    uint16_t const code = word;
    dataHeader_ = MTdataHeader(code, static_cast<uint32_t>(flags), static_cast<uint32_t>(length));

    Stat st = buildObject(code, p, length);
    if (st != NoError) return st;
    if ((header_.coding() & 1) && !unnumbered(code & MTdataHeader::MC_nocat_bit_)) remember_read(p);
    return NoError;
}

// ---------------------------------------------------------------- writing

MTmcodeParser::Stat MTmcodeParser::unparse(MTmcodeHeader const* h) {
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
    if ((header_.coding() & 1) && !unnumbered(v)) remember_write(p);
    return NoError;
}

// --------------------------------------------------------------- dispatch

MTmcodeParser::Stat MTmcodeParser::buildObject(uint16_t code, void* p, unsigned long length) {
    if ((code & MTdataHeader::MC_cat_bit_) == 0) {
        switch (code) {
        case 18:
            return buildMmmString(p, length);
        case 33:
            return buildMmmProcEnv(p, length);
        case 45:
            return buildMmmDistPoly(p, length);
        default:
            return UnknownObject;
        }
    }
    switch (code & MTdataHeader::MC_nocat_bit_) {
    case 1:
        return buildCatApm(p, length);
    case 2:
        return buildCatFloat(p, length);
    case 3:
        return buildCatInt(p, length);
    case 4:
        return buildCatRat(p, length);
    case 6:
        return buildCatComplex(p, length);
    case 8:
        return buildCatInterval(p, length);
    case 10:
        return buildCatString(p, length);
    case 11:
        return buildCatBool(p, length);
    case 13:
        return buildCatNull(p, length);
    case 14:
        return buildCatNil(p, length);
    case 18:
        return buildCatExt2(p, length);
    case 19:
        return buildCatFrame(p, length);
    case 20:
        return buildCatIdent(p, length);
    case 21:
        return buildCatSetFinite(p, length);
    case 23:
        return buildCatStatList(p, length);
    case 24:
        return buildCatArray(p, length);
    case 25:
        return buildCatTable(p, length);
    case 26:
        return buildCatExpr(p, length);
    case 27:
        return buildCatFuncEnv(p, length);
    case 28:
        return buildCatVar(p, length);
    case 29:
        return buildCatProcEnv(p, length);
    case 31:
        return buildCatExec(p, length);
    case 33:
        return buildCatProc(p, length);
    case 34:
        return buildCatPoly(p, length);
    case 35:
        return buildCatDom(p, length);
    case 36:
        return buildCatExt(p, length);
    case 37:
        return buildCatFailed(p, length);
    case 40:
        return buildCatRPoly(p, length);
    case CAT_REF:
        return buildCatRef(p, length);
    case CAT_MMMNULL:
        return buildCatMmmnull(p, length);
    default:
        return UnknownCategory;
    }
}

MTmcodeParser::Stat MTmcodeParser::writeObject(uint16_t code, void const* p, unsigned long length) {
    if ((code & MTdataHeader::MC_cat_bit_) == 0) {
        switch (code) {
        case 18:
            return writeMmmString(p, length);
        case 33:
            return writeMmmProcEnv(p, length);
        case 45:
            return writeMmmDistPoly(p, length);
        default:
            return UnknownObject;
        }
    }
    switch (code & MTdataHeader::MC_nocat_bit_) {
    case 1:
        return writeCatApm(p, length);
    case 2:
        return writeCatFloat(p, length);
    case 3:
        return writeCatInt(p, length);
    case 4:
        return writeCatRat(p, length);
    case 6:
        return writeCatComplex(p, length);
    case 8:
        return writeCatInterval(p, length);
    case 10:
        return writeCatString(p, length);
    case 11:
        return writeCatBool(p, length);
    case 13:
        return writeCatNull(p, length);
    case 14:
        return writeCatNil(p, length);
    case 18:
        return writeCatExt2(p, length);
    case 19:
        return writeCatFrame(p, length);
    case 20:
        return writeCatIdent(p, length);
    case 21:
        return writeCatSetFinite(p, length);
    case 23:
        return writeCatStatList(p, length);
    case 24:
        return writeCatArray(p, length);
    case 25:
        return writeCatTable(p, length);
    case 26:
        return writeCatExpr(p, length);
    case 27:
        return writeCatFuncEnv(p, length);
    case 28:
        return writeCatVar(p, length);
    case 29:
        return writeCatProcEnv(p, length);
    case 31:
        return writeCatExec(p, length);
    case 33:
        return writeCatProc(p, length);
    case 34:
        return writeCatPoly(p, length);
    case 35:
        return writeCatDom(p, length);
    case 36:
        return writeCatExt(p, length);
    case 37:
        return writeCatFailed(p, length);
    case 40:
        return writeCatRPoly(p, length);
    case CAT_REF:
        return writeCatRef(p, length);
    case CAT_MMMNULL:
        return writeCatMmmnull(p, length);
    default:
        return UnknownCategory;
    }
}

// ---------------------------------------------------------- default hooks

MTmcodeParser::Stat MTmcodeParser::buildCatString(void* p, unsigned long) {
    return buildgeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::buildCatStatList(void* p, unsigned long) {
    return buildgeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::buildCatIdent(void* p, unsigned long) { return buildgeneric(p); }
MTmcodeParser::Stat MTmcodeParser::buildCatInt(void* p, unsigned long) { return buildgeneric(p); }
MTmcodeParser::Stat MTmcodeParser::buildCatApm(void* p, unsigned long) { return buildgeneric(p); }
MTmcodeParser::Stat MTmcodeParser::buildCatFloat(void* p, unsigned long) { return buildgeneric(p); }
MTmcodeParser::Stat MTmcodeParser::buildCatRat(void* p, unsigned long) { return buildgeneric(p); }
MTmcodeParser::Stat MTmcodeParser::buildCatComplex(void* p, unsigned long) {
    return buildgeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::buildCatInterval(void* p, unsigned long) {
    return buildgeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::buildCatFrame(void* p, unsigned long) { return buildgeneric(p); }
MTmcodeParser::Stat MTmcodeParser::buildCatExec(void* p, unsigned long) { return buildgeneric(p); }
MTmcodeParser::Stat MTmcodeParser::buildCatProc(void* p, unsigned long) { return buildgeneric(p); }
MTmcodeParser::Stat MTmcodeParser::buildCatDom(void* p, unsigned long) { return buildgeneric(p); }
MTmcodeParser::Stat MTmcodeParser::buildCatPoly(void* p, unsigned long) { return buildgeneric(p); }
MTmcodeParser::Stat MTmcodeParser::buildCatRPoly(void* p, unsigned long) { return buildgeneric(p); }
MTmcodeParser::Stat MTmcodeParser::buildCatExt(void* p, unsigned long) { return buildgeneric(p); }
MTmcodeParser::Stat MTmcodeParser::buildCatExt2(void* p, unsigned long) { return buildgeneric(p); }
MTmcodeParser::Stat MTmcodeParser::buildCatTable(void* p, unsigned long) { return buildgeneric(p); }
MTmcodeParser::Stat MTmcodeParser::buildCatSetFinite(void* p, unsigned long) {
    return buildgeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::buildCatProcEnv(void* p, unsigned long) {
    return buildgeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::buildCatFuncEnv(void* p, unsigned long) {
    return buildgeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::buildCatArray(void* p, unsigned long) { return buildgeneric(p); }
MTmcodeParser::Stat MTmcodeParser::buildCatBool(void* p, unsigned long) { return buildgeneric(p); }
MTmcodeParser::Stat MTmcodeParser::buildCatNull(void* p, unsigned long) { return buildgeneric(p); }
MTmcodeParser::Stat MTmcodeParser::buildCatNil(void* p, unsigned long) { return buildgeneric(p); }
MTmcodeParser::Stat MTmcodeParser::buildCatFailed(void* p, unsigned long) {
    return buildgeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::buildCatMmmnull(void* p, unsigned long) {
    return buildgeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::buildCatExpr(void* p, unsigned long) { return buildgeneric(p); }
MTmcodeParser::Stat MTmcodeParser::buildCatFuncarg(void* p, unsigned long) {
    return buildgeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::buildCatPoint(void* p, unsigned long) { return buildgeneric(p); }
MTmcodeParser::Stat MTmcodeParser::buildCatPolygon(void* p, unsigned long) {
    return buildgeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::buildCatRef(void* p, unsigned long) { return buildgeneric(p); }
MTmcodeParser::Stat MTmcodeParser::buildCatVar(void* p, unsigned long) { return buildgeneric(p); }
MTmcodeParser::Stat MTmcodeParser::writeCatString(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeCatStatList(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeCatIdent(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeCatFrame(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeCatInt(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeCatApm(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeCatFloat(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeCatRat(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeCatComplex(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeCatInterval(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeCatExec(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeCatProc(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeCatDom(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeCatPoly(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeCatRPoly(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeCatExt(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeCatExt2(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeCatTable(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeCatSetFinite(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeCatProcEnv(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeCatFuncEnv(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeCatArray(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeCatBool(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeCatNull(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeCatNil(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeCatFailed(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeCatMmmnull(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeCatExpr(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeCatFuncarg(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeCatPoint(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeCatPolygon(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeCatRef(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeCatVar(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::buildMmmProcEnv(void* p, unsigned long) {
    return buildgeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::buildMmmDistPoly(void* p, unsigned long) {
    return buildgeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::buildMmmString(void* p, unsigned long) {
    return buildgeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::buildMmmGraphic(void* p, unsigned long) {
    return buildgeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::buildMmmScene3D(void* p, unsigned long) {
    return buildgeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::buildMmmObject3D(void* p, unsigned long) {
    return buildgeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::buildMmmDefaults(void* p, unsigned long) {
    return buildgeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::buildMmmPointlist(void* p, unsigned long) {
    return buildgeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::buildMmmGrlist(void* p, unsigned long) {
    return buildgeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::buildMmmPoint3D(void* p, unsigned long) {
    return buildgeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::buildMmmLine(void* p, unsigned long) { return buildgeneric(p); }
MTmcodeParser::Stat MTmcodeParser::buildMmmTriangle(void* p, unsigned long) {
    return buildgeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::buildMmmRgbColor(void* p, unsigned long) {
    return buildgeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::buildMmmGraphicCommand(void* p, unsigned long) {
    return buildgeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::buildMmmPolygon(void* p, unsigned long) {
    return buildgeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeMmmProcEnv(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeMmmDistPoly(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeMmmString(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeMmmGraphic(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeMmmScene3D(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeMmmObject3D(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeMmmDefaults(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeMmmPointlist(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeMmmGrlist(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeMmmPoint3D(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeMmmLine(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeMmmTriangle(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeMmmRgbColor(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeMmmGraphicCommand(void const* p, unsigned long) {
    return writegeneric(p);
}
MTmcodeParser::Stat MTmcodeParser::writeMmmPolygon(void const* p, unsigned long) {
    return writegeneric(p);
}
