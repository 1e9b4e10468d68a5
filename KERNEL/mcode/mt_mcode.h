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

// The objects of the notation: X(name, code) for an object whose code is
// dispatched to its hooks, U(name) for hooks that no code reaches. The
// hooks of an object are build<name> and write<name>.
// clang-format off
#define MT_MCODE_CATEGORIES(X, U)                                                              \
    X(CatApm, 1) X(CatFloat, 2) X(CatInt, 3) X(CatRat, 4) X(CatComplex, 6) X(CatInterval, 8) \
    X(CatString, 10) X(CatBool, 11) X(CatNull, 13) X(CatNil, 14) X(CatExt2, 18)             \
    X(CatFrame, 19) X(CatIdent, 20) X(CatSetFinite, 21) X(CatStatList, 23) X(CatArray, 24)   \
    X(CatTable, 25) X(CatExpr, 26) X(CatFuncEnv, 27) X(CatVar, 28) X(CatProcEnv, 29)         \
    X(CatExec, 31) X(CatProc, 33) X(CatPoly, 34) X(CatDom, 35) X(CatExt, 36)                 \
    X(CatFailed, 37) X(CatRPoly, 40) X(CatRef, MTmcodeParser::CAT_REF)                         \
    X(CatMmmnull, MTmcodeParser::CAT_MMMNULL) U(CatFuncarg) U(CatPoint) U(CatPolygon)
#define MT_MCODE_MEMORY_TYPES(X, U)                                                          \
    X(MmmString, 18) X(MmmProcEnv, 33) X(MmmDistPoly, 45) U(MmmGraphic) U(MmmScene3D)      \
    U(MmmObject3D) U(MmmDefaults) U(MmmPointlist) U(MmmGrlist) U(MmmPoint3D) U(MmmLine)     \
    U(MmmTriangle) U(MmmRgbColor) U(MmmGraphicCommand) U(MmmPolygon)
// clang-format on
// Expands to nothing: passes over one kind of entry of the lists above.
#define MT_MCODE_NONE(...)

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
    virtual Stat writegeneric(void const* p);

    // The build and write hooks of every object of the notation; each
    // default returns buildgeneric(p) or writegeneric(p).
#define MT_MCODE_DECLARE_HOOKS(name, ...)                    \
    virtual Stat build##name(void* p, unsigned long length); \
    virtual Stat write##name(void const* p, unsigned long length);
    MT_MCODE_CATEGORIES(MT_MCODE_DECLARE_HOOKS, MT_MCODE_DECLARE_HOOKS)
    MT_MCODE_MEMORY_TYPES(MT_MCODE_DECLARE_HOOKS, MT_MCODE_DECLARE_HOOKS)
#undef MT_MCODE_DECLARE_HOOKS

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
