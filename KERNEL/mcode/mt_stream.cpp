/*
 * Moves bytes to and from memory or a FILE, with a status that reads and writes both store and
 * return. The memory streams share three pointers, start_ <= pos_ <= end_, and reads and writes
 * move the same pos_, so written bytes are read back only after rewind or discard. MTbufferStream
 * works in a fixed buffer of the caller, while MTheapStream starts in an inline array and grows on
 * the heap. MTreadCString collects its text in an MTheapStream.
 */
#include "mcode/mt_stream.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// errno after a failed call, never 0 (a failure must not read as success).
int32_t errnoStatus() { return errno != 0 ? static_cast<int32_t>(errno) : MTstream::Error; }

}  // namespace

// ---------------------------------------------------------------- MTstream

int32_t MTstream::copy(MTstream* src) {
    status(Ok);
    unsigned char block[512];
    for (;;) {
        // A FILE reports its end only after a read has run into it: 1000 bytes come as 512 and 488
        // and end here, 1024 bytes need a third, empty read.
        if (src->eom()) return status(Ok);
        unsigned int got = 0;
        int32_t st = src->read(block, sizeof block, got);
        if (st != Ok) return status(st);
        // A source that delivers nothing has nothing more to give, whatever
        // its eom() says; stop instead of spinning.
        if (got == 0) return status(Ok);
        unsigned int put = 0;
        st = write(block, got, put);
        if (st != Ok) return status(st);
    }
}

int32_t MTstream::set_size(unsigned int) { return status(Ok); }

char const* MTstream::status_text() {
    switch (status()) {
    case Ok:
        return "ok";
    case OutOfMemory:
        return "out of memory";
    default:
        return "error";
    }
}

// ---------------------------------------------------------- MTmemoryStream

MTmemoryStream::MTmemoryStream(unsigned char* buf, unsigned int capacity)
    : start_(buf),
      end_(buf),
      pos_(buf),
      capacity_(capacity),
      status_(Ok) {}

int32_t MTmemoryStream::read(void* dst, unsigned int n, unsigned int& got) {
    unsigned int avail = static_cast<unsigned int>(end_ - pos_);
    // A short read is still Ok; got tells how much came, 0 at the end.
    unsigned int k = n < avail ? n : avail;
    if (k != 0) std::memcpy(dst, pos_, k);
    pos_ += k;
    got = k;
    return status(Ok);
}

int32_t MTmemoryStream::flush() { return status(Ok); }

bool MTmemoryStream::eom() const { return pos_ == end_; }

int32_t MTmemoryStream::status() { return status_; }

int32_t MTmemoryStream::status(long s) {
    status_ = static_cast<int32_t>(s);
    return status_;
}

int32_t MTmemoryStream::discard(unsigned int n) {
    // Moves back, not forward: after 10 bytes, discard(4) puts pos_ at 6, and discard(11) is
    // refused with pos_ unmoved. end_ stays, so the bytes can be read again.
    if (n > static_cast<unsigned int>(pos_ - start_)) return status(Error);
    pos_ -= n;
    return status(Ok);
}

int32_t MTmemoryStream::rewind() {
    pos_ = start_;
    return status(Ok);
}

unsigned char* MTmemoryStream::data() { return start_; }

unsigned int MTmemoryStream::length() const { return static_cast<unsigned int>(end_ - start_); }

void MTmemoryStream::clear() {
    pos_ = end_ = start_;
    status(Ok);
}

void MTmemoryStream::put_bytes(void const* src, unsigned int n) {
    // The caller must have made sure that n bytes fit.
    if (n != 0) std::memcpy(pos_, src, n);
    pos_ += n;
    // Writing inside existing data keeps the tail: with length 10 and pos_ at 2, putting 3 bytes
    // leaves the length at 10.
    if (pos_ > end_) end_ = pos_;
}

// ---------------------------------------------------------- MTbufferStream

MTbufferStream::MTbufferStream(unsigned char* buf, unsigned int len) : MTmemoryStream(buf, len) {
    // The whole buffer counts as data from the start, so it can be read at once; after clear(),
    // length() counts only what was written.
    end_ = buf + len;
}

void MTbufferStream::set_buffer(unsigned char* buf, unsigned int len) {
    start_ = pos_ = buf;
    end_ = buf + len;
    capacity_ = len;
    status_ = Ok;
}

int32_t MTbufferStream::write(void const* src, unsigned int n, unsigned int& put) {
    // All or nothing: a write that does not fit leaves the buffer and pos_ unchanged.
    if (n > room()) {
        put = 0;
        return status(OutOfMemory);
    }
    put_bytes(src, n);
    put = n;
    return status(Ok);
}

int32_t MTbufferStream::set_size(unsigned int n) {
    return status(n > capacity_ ? OutOfMemory : Ok);
}

int32_t MTbufferStream::copy(MTstream* src) {
    status(Ok);
    unsigned int got = 0;
    int32_t st = src->read(pos_, room(), got);
    if (st != Ok) return status(st);
    pos_ += got;
    if (pos_ > end_) end_ = pos_;
    // With room for 60 bytes and a memory source of 100, 60 are kept and the result is
    // OutOfMemory.
    return status(src->eom() ? Ok : OutOfMemory);
}

// ------------------------------------------------------------ MTheapStream

MTheapStream::MTheapStream(unsigned int initial, unsigned int increment)
    : MTmemoryStream(nullptr, InlineSize),
      heap_(nullptr),
      increment_(increment != 0 ? increment : 1) {
    // inline_ serves until more is needed, and also when the allocation below fails. An increment
    // of 0 became 1 above because set_size divides by it.
    start_ = end_ = pos_ = inline_;
    if (initial > InlineSize) {
        auto* block = static_cast<unsigned char*>(std::malloc(initial));
        if (block == nullptr) {
            status_ = OutOfMemory;
        } else {
            heap_ = block;
            start_ = end_ = pos_ = block;
            capacity_ = initial;
        }
    }
}

MTheapStream::~MTheapStream() { std::free(heap_); }

int32_t MTheapStream::write(void const* src, unsigned int n, unsigned int& put) {
    if (n > room()) {
        // Summed in 64 bits, so a total beyond 32 bits is refused and does not wrap to a small
        // size.
        uint64_t need = static_cast<uint64_t>(pos_ - start_) + n;
        int32_t st =
            need > UINT32_MAX ? status(OutOfMemory) : set_size(static_cast<unsigned int>(need));
        if (st != Ok) {
            put = 0;
            return st;
        }
    }
    put_bytes(src, n);
    put = n;
    return status(Ok);
}

int32_t MTheapStream::set_size(unsigned int size) {
    if (size <= capacity_) return status(Ok);
    // The old capacity plus the smallest number of whole increments that is
    // strictly more than the shortfall.
    uint64_t steps = (static_cast<uint64_t>(size) - capacity_) / increment_ + 1;
    // With capacity and increment 512, size 513 gives 1 step and 1024 bytes, size 1024 gives 2
    // steps and 1536.
    uint64_t cap = capacity_ + steps * increment_;
    if (cap > UINT32_MAX) return status(OutOfMemory);
    // Saved as offsets, since the block may move.
    size_t used = static_cast<size_t>(end_ - start_);
    size_t pos = static_cast<size_t>(pos_ - start_);
    unsigned char* block;
    if (heap_ != nullptr) {
        // realloc keeps the old block when it fails and may avoid the copy.
        block = static_cast<unsigned char*>(std::realloc(heap_, static_cast<size_t>(cap)));
        if (block == nullptr) return status(OutOfMemory);
    } else {
        // inline_ did not come from malloc, so realloc cannot take it and its bytes are copied by
        // hand.
        block = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(cap)));
        if (block == nullptr) return status(OutOfMemory);
        if (used != 0) std::memcpy(block, start_, used);
    }
    heap_ = block;
    start_ = block;
    end_ = block + used;
    pos_ = block + pos;
    capacity_ = static_cast<uint32_t>(cap);
    return status(Ok);
}

// ------------------------------------------------------------ MTfileStream

MTfileStream::MTfileStream(FILE* f) : file_(f), start_(-1), status_(Ok) {
    errno = 0;
    // Fails on a stream without a position, such as a pipe; start_ is then -1 and rewind refuses.
    start_ = ftello(f);
    if (start_ < 0) {
        start_ = -1;
        status_ = errnoStatus();
    }
}

int32_t MTfileStream::read(void* dst, unsigned int n, unsigned int& got) {
    errno = 0;
    size_t k = std::fread(dst, 1, n, file_);
    got = static_cast<unsigned int>(k);
    // A short count without ferror is the end of the file, which is no error.
    if (k == n || !std::ferror(file_)) return status(Ok);
    return status(errnoStatus());
}

int32_t MTfileStream::write(void const* src, unsigned int n, unsigned int& put) {
    errno = 0;
    size_t k = std::fwrite(src, 1, n, file_);
    put = static_cast<unsigned int>(k);
    if (k == n) return status(Ok);
    return status(errnoStatus());
}

int32_t MTfileStream::flush() {
    errno = 0;
    if (std::fflush(file_) == 0) return status(Ok);
    return status(errnoStatus());
}

bool MTfileStream::eom() const { return std::feof(file_) != 0; }

int32_t MTfileStream::status() { return status_; }

int32_t MTfileStream::status(long s) {
    status_ = static_cast<int32_t>(s);
    return status_;
}

char const* MTfileStream::status_text() {
    if (status_ < OutOfMemory || status_ > Ok) return std::strerror(status_);
    return MTstream::status_text();
}

int32_t MTfileStream::discard(unsigned int n) {
    errno = 0;
    // Cast before negating, as -n on an unsigned value would wrap to a large forward step.
    if (fseeko(file_, -static_cast<off_t>(n), SEEK_CUR) == 0) return status(Ok);
    return status(errnoStatus());
}

int32_t MTfileStream::rewind() {
    if (start_ == -1) return status(Error);
    errno = 0;
    // Goes back to where the FILE stood at construction, which need not be its first byte.
    if (fseeko(file_, start_, SEEK_SET) == 0) return status(Ok);
    return status(errnoStatus());
}

// ----------------------------------------------------------- MTreadCString

char* MTreadCString(MTstream* s) {
    MTheapStream buf(512, 512);
    for (;;) {
        unsigned char c = 0;
        unsigned int got = 0;
        // Input that ends before a zero byte gives null, and the bytes read so far are lost.
        if (s->read(&c, 1, got) != MTstream::Ok || got != 1) return nullptr;
        unsigned int put = 0;
        if (buf.write(&c, 1, put) != MTstream::Ok) return nullptr;
        if (c == 0) {
            unsigned int len = buf.length();
            // len counts the zero byte, so the text "ab" gives 3. The copy outlives buf, and the
            // caller must free() it.
            auto* str = static_cast<char*>(std::malloc(len));
            if (str != nullptr) std::memcpy(str, buf.data(), len);
            return str;
        }
    }
}
