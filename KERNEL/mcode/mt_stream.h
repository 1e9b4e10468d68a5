// Byte streams: the one stream abstraction under the XDR scanner and mcode.
#ifndef KALIX_MCODE_MT_STREAM_H
#define KALIX_MCODE_MT_STREAM_H

#include <cstdint>
#include <cstdio>
#include <sys/types.h>

// Abstract byte stream. Every operation that returns a status stores it
// first, so status() always tells the outcome of the last operation.
class MTstream {
public:
    static constexpr int32_t Ok = 0;
    static constexpr int32_t Error = -1;
    static constexpr int32_t OutOfMemory = -2;

    virtual ~MTstream() = default;

    // Reads up to n bytes; a short read is no error (got < n, status 0).
    virtual int32_t read(void* dst, unsigned int n, unsigned int& got) = 0;
    virtual int32_t write(void const* src, unsigned int n, unsigned int& put) = 0;
    virtual int32_t flush() = 0;
    // True when no further byte can be read.
    virtual bool eom() const = 0;
    // Appends the rest of src to this stream.
    virtual int32_t copy(MTstream* src);
    // Makes room for n bytes where the kind can.
    virtual int32_t set_size(unsigned int n);
    virtual int32_t status() = 0;
    virtual char const* status_text();
    virtual int32_t status(long s) = 0;
};

// A stream whose position can be moved back.
class MTrandomAccessStream : public MTstream {
public:
    virtual int32_t discard(unsigned int n) = 0;
    virtual int32_t rewind() = 0;
};

// Bytes in memory: start <= position <= end <= start + capacity.
class MTmemoryStream : public MTrandomAccessStream {
public:
    MTmemoryStream(unsigned char* buf, unsigned int capacity);

    int32_t read(void* dst, unsigned int n, unsigned int& got) override;
    int32_t flush() override;
    bool eom() const override;
    int32_t status() override;
    int32_t status(long s) override;
    int32_t discard(unsigned int n) override;
    int32_t rewind() override;

    virtual unsigned char* data();
    virtual unsigned int length() const;
    virtual void clear();

    // Bytes available from the start.
    unsigned int capacity() const { return capacity_; }

protected:
    // Room left between the position and start + capacity.
    unsigned int room() const { return capacity_ - static_cast<unsigned int>(pos_ - start_); }
    // Copies n bytes at the position (room must be checked by the caller).
    void put_bytes(void const* src, unsigned int n);

    unsigned char* start_;
    unsigned char* end_;
    unsigned char* pos_;
    uint32_t capacity_;
    int32_t status_;
};

// A fixed buffer owned by the caller; its bytes are the stream's content.
class MTbufferStream : public MTmemoryStream {
public:
    MTbufferStream(unsigned char* buf, unsigned int len);

    int32_t write(void const* src, unsigned int n, unsigned int& put) override;
    int32_t copy(MTstream* src) override;
    int32_t set_size(unsigned int n) override;
    virtual void set_buffer(unsigned char* buf, unsigned int len);
};

// Keeps up to 512 bytes inline, then moves to a heap block that grows by
// whole increments.
class MTheapStream : public MTmemoryStream {
public:
    static constexpr unsigned int InlineSize = 512;

    // An increment of 0 is taken as 1.
    MTheapStream(unsigned int initial, unsigned int increment);
    ~MTheapStream() override;
    MTheapStream(MTheapStream const&) = delete;
    MTheapStream& operator=(MTheapStream const&) = delete;

    int32_t write(void const* src, unsigned int n, unsigned int& put) override;
    int32_t set_size(unsigned int n) override;

private:
    unsigned char inline_[InlineSize];
    unsigned char* heap_;
    uint32_t increment_;
};

// A stream over a standard I/O FILE (not owned, never closed).
class MTfileStream : public MTrandomAccessStream {
public:
    explicit MTfileStream(FILE* f);

    int32_t read(void* dst, unsigned int n, unsigned int& got) override;
    int32_t write(void const* src, unsigned int n, unsigned int& put) override;
    int32_t flush() override;
    bool eom() const override;
    int32_t status() override;
    char const* status_text() override;
    int32_t status(long s) override;
    int32_t discard(unsigned int n) override;
    int32_t rewind() override;

    // File position when the stream was made, -1 when it cannot be told.
    off_t start_offset() const { return start_; }

private:
    FILE* file_;
    off_t start_;
    int32_t status_;
};

// Reads a zero-terminated string; the result comes from malloc (caller
// frees it) or is null when the stream ends first or memory is short.
char* MTreadCString(MTstream* s);

#endif
