/*
 * Builds every typed transfer on four primitives, getlong, putlong, getbytes and putbytes, the
 * only places that call the stream's read and write. Numeric arrays go element by element and stop
 * at the first failure, with got or put holding the number of whole elements done. Byte arrays and
 * strings travel as a count word, the bytes and padding. The primitives record their outcome in
 * status_, so a method that sees false from one simply returns status_. Nothing is rewound after a
 * failure: the stream stays where the failing step left it.
 */
#include "mcode/mt_xdr.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Gives the bytes needed to reach the next multiple of 4. The outer mask turns 4 into 0 for counts
// already aligned: 5 gives 4 - 1 = 3, while 8 gives 4 & 3 = 0.
inline unsigned int padOf(unsigned int count) { return (4 - (count & 3)) & 3; }

}  // namespace

// A null stream is accepted here because the primitives test for it and report a read or write
// error.
MTxdrScanner::MTxdrScanner(MTstream* s, long mode)
    : status_(Ok),
      mode_(static_cast<int32_t>(mode)),
      stream_(s) {}

// Starts without a stream; one must be set through stream(s) before any field can be transferred.
MTxdrScanner::MTxdrScanner(long mode) : MTxdrScanner(nullptr, mode) {}

// Lets a refusal decided here, rather than by the stream, be stored and returned in one
// expression, as read_string does for a bad length.
MTscanner::Stat MTxdrScanner::status(Stat s) {
    status_ = s;
    return s;
}

// The text follows status_ alone, so the read error text also covers refused lengths, and the
// write error text also covers values too wide for the wire.
char const* MTxdrScanner::status_text() const {
    switch (status_) {
    case Ok:
        return "ok";
    case ReadError:
        return "read error on stream";
    case WriteError:
        return "write error on stream";
    case FlushError:
        return "can't flush the tokens";
    default:
        return "unknown error";
    }
}

// ------------------------------------------------------- stream operations

bool MTxdrScanner::getlong(uint32_t& v) {
    unsigned char b[4];
    unsigned int got = 0;
    // The stream reports a short read as Ok, so got must be compared too. On failure v keeps its
    // old value.
    if (stream_ == nullptr || stream_->read(b, 4, got) != MTstream::Ok || got != 4) {
        status_ = ReadError;
        return false;
    }
    // Each byte is widened before the shift, since a promoted int could not hold a first byte of
    // 0x80 or more shifted by 24. Shifting also makes the result independent of the host's byte
    // order: 00 00 01 02 gives 258.
    v = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
    status_ = Ok;
    return true;
}

bool MTxdrScanner::putlong(uint32_t v) {
    unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                          static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    unsigned int put = 0;
    if (stream_ == nullptr || stream_->write(b, 4, put) != MTstream::Ok) {
        status_ = WriteError;
        return false;
    }
    status_ = Ok;
    return true;
}

bool MTxdrScanner::getbytes(void* p, unsigned int n) {
    unsigned int got = 0;
    // Comparing got with n turns a stream that ends inside the field into a ReadError. Bytes read
    // before the end may already be in p.
    if (stream_ == nullptr || stream_->read(p, n, got) != MTstream::Ok || got != n) {
        status_ = ReadError;
        return false;
    }
    status_ = Ok;
    return true;
}

bool MTxdrScanner::putbytes(void const* p, unsigned int n) {
    unsigned int put = 0;
    if (stream_ == nullptr || stream_->write(p, n, put) != MTstream::Ok) {
        status_ = WriteError;
        return false;
    }
    status_ = Ok;
    return true;
}

// Consumes the padding without checking that it is zero. An aligned count reads nothing and leaves
// status_ as it was.
bool MTxdrScanner::skippad(unsigned int count) {
    unsigned char crud[4];
    unsigned int pad = padOf(count);
    return pad == 0 || getbytes(crud, pad);
}

bool MTxdrScanner::getopaque(unsigned char* p, unsigned int max, unsigned int& count) {
    if (!getlong(count)) return false;
    // The check comes before any byte reaches p. The count word is already consumed by then but
    // the payload is not, so the stream no longer stands at the start of a field.
    if (count > max) {
        status_ = ReadError;
        return false;
    }
    return getbytes(p, count) && skippad(count);
}

bool MTxdrScanner::putopaque(unsigned char const* p, unsigned int count) {
    static unsigned char const zeros[4] = {0, 0, 0, 0};
    unsigned int pad = padOf(count);
    // The && chain fixes the wire order and stops at the first failure. Five bytes take 4 + 5 + 3
    // = 12 on the stream.
    return putlong(count) && putbytes(p, count) && (pad == 0 || putbytes(zeros, pad));
}

// ------------------------------------------------------------ word arrays

template <typename T, typename Get>
MTscanner::Stat MTxdrScanner::readWords(T* p, unsigned int n, unsigned int& got, Get get) {
    // The caller's got is the loop counter itself, so on failure it already tells how many
    // elements of p are valid.
    for (got = 0; got < n; ++got) {
        uint32_t w;
        if (!getlong(w)) return status_;
        p[got] = get(w);
    }
    return Ok;
}

template <typename T, typename Put>
MTscanner::Stat MTxdrScanner::writeWords(T const* p, unsigned int n, unsigned int& put, Put put1) {
    // The callable does the writing and must set status_ before it returns false, because that
    // value is returned here.
    for (put = 0; put < n; ++put) {
        if (!put1(p[put])) return status_;
    }
    return Ok;
}

MTscanner::Stat MTxdrScanner::read(short* p, unsigned int n, unsigned int& got) {
    // Only the low 16 bits are kept, then reread as signed: 0xFFFFFFFE becomes 0xFFFE, which is
    // -2.
    return readWords(p, n, got,
                     [](uint32_t w) { return static_cast<short>(static_cast<uint16_t>(w)); });
}

MTscanner::Stat MTxdrScanner::read(unsigned short* p, unsigned int n, unsigned int& got) {
    return readWords(p, n, got, [](uint32_t w) { return static_cast<unsigned short>(w); });
}

MTscanner::Stat MTxdrScanner::read(int* p, unsigned int n, unsigned int& got) {
    return readWords(p, n, got,
                     [](uint32_t w) { return static_cast<int>(static_cast<int32_t>(w)); });
}

MTscanner::Stat MTxdrScanner::read(unsigned int* p, unsigned int n, unsigned int& got) {
    return readWords(p, n, got, [](uint32_t w) { return static_cast<unsigned int>(w); });
}

MTscanner::Stat MTxdrScanner::read(long* p, unsigned int n, unsigned int& got) {
    // The step through int32_t carries the sign. Where long has 64 bits, a direct cast would turn
    // 0xFFFFFFFF into 4294967295 instead of -1.
    return readWords(p, n, got,
                     [](uint32_t w) { return static_cast<long>(static_cast<int32_t>(w)); });
}

MTscanner::Stat MTxdrScanner::read(unsigned long* p, unsigned int n, unsigned int& got) {
    return readWords(p, n, got, [](uint32_t w) { return static_cast<unsigned long>(w); });
}

MTscanner::Stat MTxdrScanner::read(float* p, unsigned int n, unsigned int& got) {
    // The word is the float's bit pattern, not a number to convert, so it is copied with memcpy,
    // which also avoids aliasing trouble.
    return readWords(p, n, got, [](uint32_t w) {
        float f;
        std::memcpy(&f, &w, sizeof f);
        return f;
    });
}

MTscanner::Stat MTxdrScanner::read(double* p, unsigned int n, unsigned int& got) {
    for (got = 0; got < n; ++got) {
        uint32_t hi, lo;
        // The high word comes first. If the low word is missing, got leaves this element out
        // although its high word is already consumed.
        if (!getlong(hi) || !getlong(lo)) return status_;
        uint64_t bits = (uint64_t(hi) << 32) | lo;
        std::memcpy(&p[got], &bits, sizeof bits);
    }
    return Ok;
}

MTscanner::Stat MTxdrScanner::write(short const* p, unsigned int n, unsigned int& put) {
    // Widening through int32_t sign-extends the value, so -2 is sent as 0xFFFFFFFE and reads back
    // as -2.
    return writeWords(p, n, put,
                      [this](short v) { return putlong(static_cast<uint32_t>(int32_t(v))); });
}

MTscanner::Stat MTxdrScanner::write(unsigned short const* p, unsigned int n, unsigned int& put) {
    return writeWords(p, n, put, [this](unsigned short v) { return putlong(v); });
}

MTscanner::Stat MTxdrScanner::write(int const* p, unsigned int n, unsigned int& put) {
    return writeWords(p, n, put,
                      [this](int v) { return putlong(static_cast<uint32_t>(int32_t(v))); });
}

MTscanner::Stat MTxdrScanner::write(unsigned int const* p, unsigned int n, unsigned int& put) {
    return writeWords(p, n, put, [this](unsigned int v) { return putlong(uint32_t(v)); });
}

MTscanner::Stat MTxdrScanner::write(long const* p, unsigned int n, unsigned int& put) {
    return writeWords(p, n, put, [this](long v) {
        // Tested before putlong so that a value that does not fit sends nothing. Elements before
        // it are already on the stream, and put counts them.
        if (v < INT32_MIN || v > INT32_MAX) {
            status_ = WriteError;
            return false;
        }
        return putlong(static_cast<uint32_t>(static_cast<int32_t>(v)));
    });
}

MTscanner::Stat MTxdrScanner::write(unsigned long const* p, unsigned int n, unsigned int& put) {
    return writeWords(p, n, put, [this](unsigned long v) {
        if (v > UINT32_MAX) {
            status_ = WriteError;
            return false;
        }
        return putlong(static_cast<uint32_t>(v));
    });
}

MTscanner::Stat MTxdrScanner::write(float const* p, unsigned int n, unsigned int& put) {
    return writeWords(p, n, put, [this](float v) {
        uint32_t w;
        std::memcpy(&w, &v, sizeof w);
        return putlong(w);
    });
}

MTscanner::Stat MTxdrScanner::write(double const* p, unsigned int n, unsigned int& put) {
    // Sends the high half first, matching the double reader. A failure on the second half leaves
    // the first on the stream, uncounted in put.
    return writeWords(p, n, put, [this](double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return putlong(static_cast<uint32_t>(bits >> 32)) && putlong(static_cast<uint32_t>(bits));
    });
}

// ------------------------------------------------------- bytes and strings

MTscanner::Stat MTxdrScanner::read(unsigned char* p, unsigned int n, unsigned int& got) {
    got = 0;
    // A single byte has no count: it fills a whole word, of which the low 8 bits are kept. Reader
    // and writer must therefore both use n == 1 for such a field.
    if (n == 1) {
        uint32_t w;
        if (!getlong(w)) return status_;
        *p = static_cast<unsigned char>(w);
    } else {
        unsigned int count = 0;
        if (!getopaque(p, n, count)) return status_;
    }
    got = n;
    return Ok;
}

MTscanner::Stat MTxdrScanner::write(unsigned char const* p, unsigned int n, unsigned int& put) {
    put = 0;
    // Mirrors the reader's two forms: one byte takes 4 bytes on the stream, while two take 4 + 2 +
    // 2 = 8.
    if (n == 1 ? !putlong(*p) : !putopaque(p, n)) return status_;
    put = n;
    return Ok;
}

MTscanner::Stat MTxdrScanner::read(char* p, unsigned int n, unsigned int& got) {
    return read(reinterpret_cast<unsigned char*>(p), n, got);
}

MTscanner::Stat MTxdrScanner::write(char const* p, unsigned int n, unsigned int& put) {
    return write(reinterpret_cast<unsigned char const*>(p), n, put);
}

MTscanner::Stat MTxdrScanner::read(void* p, unsigned int n, unsigned int& got) {
    return read(static_cast<unsigned char*>(p), n, got);
}

MTscanner::Stat MTxdrScanner::write(void const* p, unsigned int n, unsigned int& put) {
    return write(static_cast<unsigned char const*>(p), n, put);
}

MTscanner::Stat MTxdrScanner::read(char* s, unsigned int& got) {
    // Without a maximum the only limit is a length whose terminator still
    // has a count.
    return read_string(s, UINT_MAX, got);
}

MTscanner::Stat MTxdrScanner::read_string(char* s, unsigned int size, unsigned int& got) {
    got = 0;
    uint32_t len;
    if (!getlong(len)) return status_;
    // Size 0 is tested first because size - 1 would wrap to the largest unsigned value and let any
    // length pass. With size 8 the longest string accepted is 7.
    if (size == 0 || len > size - 1) return status(ReadError);
    if (!getbytes(s, len) || !skippad(len)) return status_;
    s[len] = '\0';
    got = len;
    return Ok;
}

MTscanner::Stat MTxdrScanner::read_string(std::string& s, unsigned int max) {
    constexpr unsigned int kPiece = 64 * 1024;
    s.clear();
    uint32_t len;
    if (!getlong(len)) return status_;
    if (len > max) return status(ReadError);
    // Each piece must arrive before the next one is allocated. A length of 150000 is read as
    // 65536, 65536 and 18928 bytes.
    while (s.size() < len) {
        size_t const at = s.size();
        unsigned int const n = std::min<unsigned int>(kPiece, len - static_cast<unsigned int>(at));
        s.resize(at + n);
        // Since at < len here, n is at least 1 and &s[at] points at a byte just added by resize.
        if (!getbytes(&s[at], n)) {
            s.clear();
            return status_;
        }
    }
    return skippad(len) ? Ok : status_;
}

MTscanner::Stat MTxdrScanner::write(char const* s, unsigned int& put) {
    put = 0;
    size_t len = std::strlen(s);
    // The count on the wire has 32 bits, so a longer string is refused before anything is sent.
    // The terminator is not sent; read_string puts it back.
    if (len > UINT32_MAX) return status(WriteError);
    unsigned int n = static_cast<unsigned int>(len);
    if (!putopaque(reinterpret_cast<unsigned char const*>(s), n)) return status_;
    put = n;
    return Ok;
}

MTscanner::Stat MTxdrScanner::flush() {
    // A scanner without a stream answers FlushError, not Ok.
    if (stream_ == nullptr || stream_->flush() != MTstream::Ok) return FlushError;
    return Ok;
}
