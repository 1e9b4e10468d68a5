// Typed field reader and writer over a byte stream, and its XDR codec
// (big-endian 4-byte units, counted opaques padded to a multiple of 4).
#ifndef KALIX_MCODE_MT_XDR_H
#define KALIX_MCODE_MT_XDR_H

#include <cstdint>
#include <string>

#include "mcode/mt_stream.h"

class MTscanner {
public:
    // Status of an operation: 0 ok, -5 read error on the stream, -6 write
    // error on the stream, -7 flush failed.
    typedef int32_t Stat;
    static constexpr Stat Ok = 0;
    static constexpr Stat ReadError = -5;
    static constexpr Stat WriteError = -6;
    static constexpr Stat FlushError = -7;

    virtual ~MTscanner() = default;

    // One string: the caller's buffer must hold the stored length + 1.
    // Prefer read_string() whenever the buffer size is known.
    virtual Stat read(char* s, unsigned int& got) = 0;
    virtual Stat read(char* p, unsigned int n, unsigned int& got) = 0;
    virtual Stat read(unsigned char* p, unsigned int n, unsigned int& got) = 0;
    virtual Stat read(short* p, unsigned int n, unsigned int& got) = 0;
    virtual Stat read(unsigned short* p, unsigned int n, unsigned int& got) = 0;
    virtual Stat read(int* p, unsigned int n, unsigned int& got) = 0;
    virtual Stat read(unsigned int* p, unsigned int n, unsigned int& got) = 0;
    virtual Stat read(long* p, unsigned int n, unsigned int& got) = 0;
    virtual Stat read(unsigned long* p, unsigned int n, unsigned int& got) = 0;
    virtual Stat read(float* p, unsigned int n, unsigned int& got) = 0;
    virtual Stat read(double* p, unsigned int n, unsigned int& got) = 0;

    virtual Stat write(char const* s, unsigned int& put) = 0;
    virtual Stat write(char const* p, unsigned int n, unsigned int& put) = 0;
    virtual Stat write(unsigned char const* p, unsigned int n, unsigned int& put) = 0;
    virtual Stat write(short const* p, unsigned int n, unsigned int& put) = 0;
    virtual Stat write(unsigned short const* p, unsigned int n, unsigned int& put) = 0;
    virtual Stat write(int const* p, unsigned int n, unsigned int& put) = 0;
    virtual Stat write(unsigned int const* p, unsigned int n, unsigned int& put) = 0;
    virtual Stat write(long const* p, unsigned int n, unsigned int& put) = 0;
    virtual Stat write(unsigned long const* p, unsigned int n, unsigned int& put) = 0;
    virtual Stat write(float const* p, unsigned int n, unsigned int& put) = 0;
    virtual Stat write(double const* p, unsigned int n, unsigned int& put) = 0;

    virtual Stat flush() = 0;

    // One string into a buffer of size bytes: a stored length that does not
    // leave room for the terminator is refused before anything is read.
    virtual Stat read_string(char* s, unsigned int size, unsigned int& got) = 0;
    // One string of at most max bytes into s: the buffer grows as the bytes
    // arrive, so a count the stream cannot back costs no memory.
    virtual Stat read_string(std::string& s, unsigned int max) = 0;
};

// The XDR scanner. Every field reaches the stream when its operation
// returns; nothing is buffered. `long` fields are 32 bits on the wire: a
// value outside the 32-bit range is refused on writing (-6, nothing of that
// element written), and a read sign-extends (long) or zero-extends
// (unsigned long). A byte array or string whose stored count exceeds the
// caller's maximum is refused with -5.
class MTxdrScanner : public MTscanner {
public:
    MTxdrScanner(MTstream* s, long mode);
    explicit MTxdrScanner(long mode);

    Stat read(char* s, unsigned int& got) override;
    Stat read(char* p, unsigned int n, unsigned int& got) override;
    Stat read(unsigned char* p, unsigned int n, unsigned int& got) override;
    Stat read(short* p, unsigned int n, unsigned int& got) override;
    Stat read(unsigned short* p, unsigned int n, unsigned int& got) override;
    Stat read(int* p, unsigned int n, unsigned int& got) override;
    Stat read(unsigned int* p, unsigned int n, unsigned int& got) override;
    Stat read(long* p, unsigned int n, unsigned int& got) override;
    Stat read(unsigned long* p, unsigned int n, unsigned int& got) override;
    Stat read(float* p, unsigned int n, unsigned int& got) override;
    Stat read(double* p, unsigned int n, unsigned int& got) override;

    Stat write(char const* s, unsigned int& put) override;
    Stat write(char const* p, unsigned int n, unsigned int& put) override;
    Stat write(unsigned char const* p, unsigned int n, unsigned int& put) override;
    Stat write(short const* p, unsigned int n, unsigned int& put) override;
    Stat write(unsigned short const* p, unsigned int n, unsigned int& put) override;
    Stat write(int const* p, unsigned int n, unsigned int& put) override;
    Stat write(unsigned int const* p, unsigned int n, unsigned int& put) override;
    Stat write(long const* p, unsigned int n, unsigned int& put) override;
    Stat write(unsigned long const* p, unsigned int n, unsigned int& put) override;
    Stat write(float const* p, unsigned int n, unsigned int& put) override;
    Stat write(double const* p, unsigned int n, unsigned int& put) override;

    Stat flush() override;
    Stat read_string(char* s, unsigned int size, unsigned int& got) override;
    Stat read_string(std::string& s, unsigned int max) override;

    Stat read(void* p, unsigned int n, unsigned int& got);
    Stat write(void const* p, unsigned int n, unsigned int& put);

    void stream(MTstream* s) { stream_ = s; }
    MTstream* stream() const { return stream_; }

    Stat status() const { return status_; }
    // Stores s and returns it.
    Stat status(Stat s);
    char const* status_text() const;

private:
    // The four stream operations of the codec. Each stores 0 on success,
    // -5 (reading) or -6 (writing) on failure, and tells success.
    bool getlong(uint32_t& v);
    bool putlong(uint32_t v);
    bool getbytes(void* p, unsigned int n);
    bool putbytes(void const* p, unsigned int n);

    // Counted opaque (count, bytes, zero padding). The read refuses a
    // stored count above max and reports it in count.
    bool getopaque(unsigned char* p, unsigned int max, unsigned int& count);
    bool putopaque(unsigned char const* p, unsigned int count);
    bool skippad(unsigned int count);

    template <typename T, typename Get>
    Stat readWords(T* p, unsigned int n, unsigned int& got, Get get);
    template <typename T, typename Put>
    Stat writeWords(T const* p, unsigned int n, unsigned int& put, Put put1);

    Stat status_;
    int32_t mode_;
    MTstream* stream_;
};

#endif
