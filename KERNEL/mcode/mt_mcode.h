// mcode object notation: the stream header, the object header, the dispatch
// from an object's code to a build or write hook, and back references.
#ifndef KALIX_MCODE_MT_MCODE_H
#define KALIX_MCODE_MT_MCODE_H

#include <cstdint>

#include "mcode/mt_xdr.h"

// Bits of the code word of a stream header.
class MTinternalHeader {
public:
    static constexpr uint16_t MC_mcode_bit_ = 0x8000;
    static constexpr uint16_t MC_nomcode_bit_ = 0x7FFF;
};

// Settings of an mcode stream: version, long format, float format, coding
// (bit 1 back references, bit 4 identifiers by name), reserved byte.
class MTmcodeHeader {
public:
    MTmcodeHeader() = default;
    MTmcodeHeader(uint16_t version, unsigned char longformat, unsigned char floatformat,
                  unsigned char coding, unsigned char reserved = 0)
        : version_(version),
          longformat_(longformat),
          floatformat_(floatformat),
          coding_(coding),
          reserved_(reserved) {}

    uint16_t version() const { return version_; }
    unsigned char longformat() const { return longformat_; }
    unsigned char floatformat() const { return floatformat_; }
    unsigned char coding() const { return coding_; }
    unsigned char reserved() const { return reserved_; }

    void version(uint16_t v) { version_ = v; }
    void longformat(unsigned char v) { longformat_ = v; }
    void floatformat(unsigned char v) { floatformat_ = v; }
    void coding(unsigned char v) { coding_ = v; }
    void reserved(unsigned char v) { reserved_ = v; }

private:
    uint16_t version_ = 150;
    unsigned char longformat_ = 2;
    unsigned char floatformat_ = 1;
    unsigned char coding_ = 4;
    unsigned char reserved_ = 0;
};

// Header of one object: code (bit 14 marks a category object), flags
// (carried, never interpreted) and length (handed to the hook).
struct MTdataHeader {
    static constexpr uint16_t MC_cat_bit_ = 0x4000;
    static constexpr uint16_t MC_nocat_bit_ = 0xBFFF;

    MTdataHeader() = default;
    MTdataHeader(uint16_t c, uint32_t f, uint32_t l) : code(c), flags(f), length(l) {}

    uint16_t code = 0;
    uint32_t flags = 0;
    uint32_t length = 0;
};

// Reads and writes the framing of mcode; subclasses supply the payloads
// through the hooks. Never throws: every failure is a status code.
class MTmcodeParser {
public:
    typedef int32_t Stat;
    static constexpr Stat NoError = 0;
    static constexpr Stat UnknownError = 1;
    static constexpr Stat CreateError = 2;
    static constexpr Stat UnknownObject = 3;
    static constexpr Stat UnknownCategory = 4;
    static constexpr Stat WriteDataHeaderError = 5;
    static constexpr Stat WriteMcodeHeaderError = 6;
    static constexpr Stat ReadDataHeaderError = 7;
    static constexpr Stat ReadMcodeHeaderError = 8;
    static constexpr Stat WriteTokenError = 9;
    static constexpr Stat ReadTokenError = 10;

    static char const* const Messages_[11];

    // Categories reserved by the notation.
    static constexpr uint16_t CAT_REF = 201;
    static constexpr uint16_t CAT_MMMNULL = 202;

    MTmcodeParser();
    explicit MTmcodeParser(MTscanner* scanner);
    // Shares the scanner and the five settings of other.
    explicit MTmcodeParser(MTmcodeParser* other);

    virtual ~MTmcodeParser();
    virtual void scanner(MTscanner* s);
    virtual char const* status_text();
    // True when p was written before and a reference now stands in its place.
    virtual bool test_and_send_reference(void const* p);
    virtual void remember_read(void const* p);
    virtual void remember_write(void const* p);

    // Reads one object (after any number of stream headers) into p.
    virtual Stat parse(void* p);

    virtual Stat buildgeneric(void* p);
    virtual Stat buildHeader(MTmcodeHeader const* h);
    // Category build hooks; each default returns buildgeneric(p).
    virtual Stat buildCatString(void* p, unsigned long length);
    virtual Stat buildCatStatList(void* p, unsigned long length);
    virtual Stat buildCatIdent(void* p, unsigned long length);
    virtual Stat buildCatInt(void* p, unsigned long length);
    virtual Stat buildCatApm(void* p, unsigned long length);
    virtual Stat buildCatFloat(void* p, unsigned long length);
    virtual Stat buildCatRat(void* p, unsigned long length);
    virtual Stat buildCatComplex(void* p, unsigned long length);
    virtual Stat buildCatInterval(void* p, unsigned long length);
    virtual Stat buildCatFrame(void* p, unsigned long length);
    virtual Stat buildCatExec(void* p, unsigned long length);
    virtual Stat buildCatProc(void* p, unsigned long length);
    virtual Stat buildCatDom(void* p, unsigned long length);
    virtual Stat buildCatPoly(void* p, unsigned long length);
    virtual Stat buildCatRPoly(void* p, unsigned long length);
    virtual Stat buildCatExt(void* p, unsigned long length);
    virtual Stat buildCatExt2(void* p, unsigned long length);
    virtual Stat buildCatTable(void* p, unsigned long length);
    virtual Stat buildCatSetFinite(void* p, unsigned long length);
    virtual Stat buildCatProcEnv(void* p, unsigned long length);
    virtual Stat buildCatFuncEnv(void* p, unsigned long length);
    virtual Stat buildCatArray(void* p, unsigned long length);
    virtual Stat buildCatBool(void* p, unsigned long length);
    virtual Stat buildCatNull(void* p, unsigned long length);
    virtual Stat buildCatNil(void* p, unsigned long length);
    virtual Stat buildCatFailed(void* p, unsigned long length);
    virtual Stat buildCatMmmnull(void* p, unsigned long length);
    virtual Stat buildCatExpr(void* p, unsigned long length);
    virtual Stat buildCatFuncarg(void* p, unsigned long length);
    virtual Stat buildCatPoint(void* p, unsigned long length);
    virtual Stat buildCatPolygon(void* p, unsigned long length);
    virtual Stat buildCatRef(void* p, unsigned long length);
    virtual Stat buildCatVar(void* p, unsigned long length);

    virtual Stat writegeneric(void const* p);
    // Category write hooks; each default returns writegeneric(p).
    virtual Stat writeCatString(void const* p, unsigned long length);
    virtual Stat writeCatStatList(void const* p, unsigned long length);
    virtual Stat writeCatIdent(void const* p, unsigned long length);
    virtual Stat writeCatFrame(void const* p, unsigned long length);
    virtual Stat writeCatInt(void const* p, unsigned long length);
    virtual Stat writeCatApm(void const* p, unsigned long length);
    virtual Stat writeCatFloat(void const* p, unsigned long length);
    virtual Stat writeCatRat(void const* p, unsigned long length);
    virtual Stat writeCatComplex(void const* p, unsigned long length);
    virtual Stat writeCatInterval(void const* p, unsigned long length);
    virtual Stat writeCatExec(void const* p, unsigned long length);
    virtual Stat writeCatProc(void const* p, unsigned long length);
    virtual Stat writeCatDom(void const* p, unsigned long length);
    virtual Stat writeCatPoly(void const* p, unsigned long length);
    virtual Stat writeCatRPoly(void const* p, unsigned long length);
    virtual Stat writeCatExt(void const* p, unsigned long length);
    virtual Stat writeCatExt2(void const* p, unsigned long length);
    virtual Stat writeCatTable(void const* p, unsigned long length);
    virtual Stat writeCatSetFinite(void const* p, unsigned long length);
    virtual Stat writeCatProcEnv(void const* p, unsigned long length);
    virtual Stat writeCatFuncEnv(void const* p, unsigned long length);
    virtual Stat writeCatArray(void const* p, unsigned long length);
    virtual Stat writeCatBool(void const* p, unsigned long length);
    virtual Stat writeCatNull(void const* p, unsigned long length);
    virtual Stat writeCatNil(void const* p, unsigned long length);
    virtual Stat writeCatFailed(void const* p, unsigned long length);
    virtual Stat writeCatMmmnull(void const* p, unsigned long length);
    virtual Stat writeCatExpr(void const* p, unsigned long length);
    virtual Stat writeCatFuncarg(void const* p, unsigned long length);
    virtual Stat writeCatPoint(void const* p, unsigned long length);
    virtual Stat writeCatPolygon(void const* p, unsigned long length);
    virtual Stat writeCatRef(void const* p, unsigned long length);
    virtual Stat writeCatVar(void const* p, unsigned long length);

    // Memory-level build and write hooks.
    virtual Stat buildMmmProcEnv(void* p, unsigned long length);
    virtual Stat buildMmmDistPoly(void* p, unsigned long length);
    virtual Stat buildMmmString(void* p, unsigned long length);
    virtual Stat buildMmmGraphic(void* p, unsigned long length);
    virtual Stat buildMmmScene3D(void* p, unsigned long length);
    virtual Stat buildMmmObject3D(void* p, unsigned long length);
    virtual Stat buildMmmDefaults(void* p, unsigned long length);
    virtual Stat buildMmmPointlist(void* p, unsigned long length);
    virtual Stat buildMmmGrlist(void* p, unsigned long length);
    virtual Stat buildMmmPoint3D(void* p, unsigned long length);
    virtual Stat buildMmmLine(void* p, unsigned long length);
    virtual Stat buildMmmTriangle(void* p, unsigned long length);
    virtual Stat buildMmmRgbColor(void* p, unsigned long length);
    virtual Stat buildMmmGraphicCommand(void* p, unsigned long length);
    virtual Stat buildMmmPolygon(void* p, unsigned long length);
    virtual Stat writeMmmProcEnv(void const* p, unsigned long length);
    virtual Stat writeMmmDistPoly(void const* p, unsigned long length);
    virtual Stat writeMmmString(void const* p, unsigned long length);
    virtual Stat writeMmmGraphic(void const* p, unsigned long length);
    virtual Stat writeMmmScene3D(void const* p, unsigned long length);
    virtual Stat writeMmmObject3D(void const* p, unsigned long length);
    virtual Stat writeMmmDefaults(void const* p, unsigned long length);
    virtual Stat writeMmmPointlist(void const* p, unsigned long length);
    virtual Stat writeMmmGrlist(void const* p, unsigned long length);
    virtual Stat writeMmmPoint3D(void const* p, unsigned long length);
    virtual Stat writeMmmLine(void const* p, unsigned long length);
    virtual Stat writeMmmTriangle(void const* p, unsigned long length);
    virtual Stat writeMmmRgbColor(void const* p, unsigned long length);
    virtual Stat writeMmmGraphicCommand(void const* p, unsigned long length);
    virtual Stat writeMmmPolygon(void const* p, unsigned long length);

    // Writes a stream header and adopts its settings.
    Stat unparse(MTmcodeHeader const* h);
    // Writes one object: header, then the payload through its write hook.
    Stat unparse(void const* p, MTdataHeader const* header);

    Stat status() const { return status_; }
    // Stores s and returns the previous status.
    Stat status(Stat s);

    // The settings of the stream being read or written.
    MTmcodeHeader const& header() const { return header_; }

protected:
    MTmcodeHeader header_;
    MTdataHeader dataHeader_;
    bool mcodeHeaderRead_ = false;
    Stat status_ = NoError;
    MTscanner* scanner_ = nullptr;

    // Hands one object to the hook of its code word (category bit set: a
    // category, else a memory type).
    virtual Stat buildObject(uint16_t code, void* p, unsigned long length);
    virtual Stat writeObject(uint16_t code, void const* p, unsigned long length);
};

#endif
