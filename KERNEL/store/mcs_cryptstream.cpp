/*
 * Packs written bytes into 16-byte enciphered blocks for an inner stream and unpacks them again on
 * reading. Both directions share one buffer, block_, and position_ tells which of them is using
 * it: write fills it and hands it to flushBlock when full, while read drains it and calls
 * nextBlock when it is used up. A writer must end with flush or doCrypt, or the last partial block
 * is not sent. The second class puts a kernel byte stream behind the same interface, so it can
 * serve as the inner stream.
 */
#include "store/mcs_cryptstream.h"


#include <algorithm>
#include <cstring>

#include "base/mcl_bytestream.h"
#include "mut/mut_crypto.h"

// The save-file key comes from the build (32 hex digits); files written
// with one key read back only with the same key.
#ifndef KALIX_SAVE_FILE_KEY_HEX
#define KALIX_SAVE_FILE_KEY_HEX "98383f916fe028d64be3dd358ba5a7ef"
#endif

namespace {

constexpr int hexDigit(char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

struct Key {
    unsigned char bytes[MCS_KEY_BYTES];
};

// Stops at the first character that is no hex digit, the terminator of a short text included, so
// it does not read past the end.
constexpr bool validKeyText(char const* text) {
    for (unsigned i = 0; i < 2 * MCS_KEY_BYTES; ++i)
        if (hexDigit(text[i]) < 0) return false;
    return text[2 * MCS_KEY_BYTES] == '\0';
}

// The high digit comes first: "a7" gives 10 * 16 + 7 = 167.
constexpr Key keyFromText(char const* text) {
    Key k{};
    for (unsigned i = 0; i < MCS_KEY_BYTES; ++i)
        k.bytes[i] =
            static_cast<unsigned char>(hexDigit(text[2 * i]) * 16 + hexDigit(text[2 * i + 1]));
    return k;
}

static_assert(validKeyText(KALIX_SAVE_FILE_KEY_HEX), "the save-file key must be 32 hex digits");

constexpr Key kSaveFileKey = keyFromText(KALIX_SAVE_FILE_KEY_HEX);
constexpr Key kDefaultKey = keyFromText("56d1cce029cf1d416c224c722ce356b3");

// Clears bytes in a way the compiler keeps.
void wipe(unsigned char* p, size_t n) {
    // Volatile writes must be carried out; a plain memset on an object about to die could be
    // dropped.
    volatile unsigned char* v = p;
    while (n--) *v++ = 0;
}

}  // namespace

unsigned char const* MCS_save_file_key() { return kSaveFileKey.bytes; }

// ------------------------------------------------------------- MTcryptStream

MTcryptStream::MTcryptStream(MTstream& inner, unsigned char const* key, bool on)
    : inner_(&inner),
      on_(on) {
    std::memcpy(key_, key, MCS_KEY_BYTES);
}

// Built on first use, so a filter that stays off needs no cipher. After a failure cipher_ is still
// null and the next call tries again.
bool MTcryptStream::haveCipher() {
    if (!cipher_) {
        try {
            cipher_ = Mut::cryptoCodec().twofish(key_, MCS_KEY_BYTES);
        } catch (Mut::CryptoUnavailable const&) {
            status_ = Error;
            return false;
        }
    }
    return true;
}

MTcryptStream::MTcryptStream(MTstream& inner, bool on)
    : MTcryptStream(inner, kDefaultKey.bytes, on) {}

MTcryptStream::~MTcryptStream() {
    wipe(key_, sizeof key_);
    wipe(block_, sizeof block_);
}

bool MTcryptStream::doCrypt(bool on) {
    // Must run before on_ changes, because flush sends a partial block only while the filter is
    // on. A failure shows only in status_.
    if (on_) flush();
    bool const previous = on_;
    on_ = on;
    return previous;
}

int32_t MTcryptStream::flushBlock() {
    // Unused payload bytes go out as zeros.
    std::fill(block_ + 1 + block_[0], block_ + MCS_BLOCK_BYTES, 0);
    unsigned char out[MCS_BLOCK_BYTES];
    if (!haveCipher()) return status_;
    cipher_->encrypt(block_, out);
    unsigned int put = 0;
    status_ = inner_->write(out, MCS_BLOCK_BYTES, put);
    if (status_ != Ok) return status_;
    // Emptied once the inner write reports Ok: a failed write keeps the payload for a later flush,
    // a short one does not.
    block_[0] = 0;
    if (put < MCS_BLOCK_BYTES) return status_ = Error;
    return status_ = inner_->flush();
}

int32_t MTcryptStream::write(void const* src, unsigned int n, unsigned int& put) {
    if (!on_) {
        status_ = inner_->write(src, n, put);
        return status_;
    }
    if (position_ > 0) {
        // Switching from reading: the block read is not ours to send.
        flush();
        block_[0] = 0;
    }
    position_ = -1;
    put = 0;
    auto const* from = static_cast<unsigned char const*>(src);
    // An error left in status_ stops the loop before any byte is taken. With an empty block, 20
    // bytes send one block of 15 and leave 5 waiting; put counts all 20.
    while (put < n && status_ == Ok) {
        unsigned int const count = block_[0];
        unsigned int const k = std::min(n - put, MCS_BLOCK_PAYLOAD - count);
        std::memcpy(block_ + 1 + count, from + put, k);
        block_[0] = static_cast<unsigned char>(count + k);
        put += k;
        if (block_[0] == MCS_BLOCK_PAYLOAD) flushBlock();
    }
    return status_;
}

bool MTcryptStream::nextBlock() {
    unsigned int got = 0;
    status_ = inner_->read(block_, MCS_BLOCK_BYTES, got);
    // Even a clean end of the inner stream, with got 0, is an error here.
    if (status_ != Ok || got < MCS_BLOCK_BYTES) {
        status_ = Error;
        return false;
    }
    if (!haveCipher()) return false;
    cipher_->decrypt(block_);
    // A wrong key gives an arbitrary count byte, which this test usually exposes.
    if (block_[0] > MCS_BLOCK_PAYLOAD) {
        block_[0] = 0;
        status_ = DecryptError;
        return false;
    }
    position_ = 1;
    return true;
}

int32_t MTcryptStream::read(void* dst, unsigned int n, unsigned int& got) {
    if (!on_) {
        status_ = inner_->read(dst, n, got);
        return status_;
    }
    // Pending written bytes must leave block_ before nextBlock overwrites it.
    if (position_ < 0) flush();
    got = 0;
    // A failure of an earlier read does not stop this one.
    status_ = Ok;
    auto* to = static_cast<unsigned char*>(dst);
    while (got < n) {
        int32_t const count = block_[0];
        // A block with count 0 also lands here, since position_ 1 is past it, and is skipped.
        if (position_ < 1 || position_ > count) {
            if (!nextBlock()) break;
            continue;
        }
        // Both ends are inclusive: count 5 and position_ 3 leave bytes 3, 4 and 5.
        unsigned int const k = std::min(n - got, static_cast<unsigned int>(count - position_ + 1));
        std::memcpy(to + got, block_ + position_, k);
        position_ += static_cast<int32_t>(k);
        got += k;
    }
    return status_;
}

int32_t MTcryptStream::flush() {
    // While reading, block_ holds received data, so only the inner stream is flushed.
    if (on_ && position_ < 0 && block_[0] != 0) return flushBlock();
    return status_ = inner_->flush();
}

bool MTcryptStream::eom() const {
    if (!on_) return inner_->eom();
    return inner_->eom() && (position_ < 1 || position_ > block_[0]);
}

int32_t MTcryptStream::copy(MTstream*) { return status_ = Error; }

int32_t MTcryptStream::set_size(unsigned int) { return status_ = Ok; }

int32_t MTcryptStream::status() { return status_; }

char const* MTcryptStream::status_text() {
    if (status_ == DecryptError) return "decryption error";
    return MTstream::status_text();
}

// Lets a caller clear an error that would keep write from continuing.
int32_t MTcryptStream::status(long s) { return status_ = static_cast<int32_t>(s); }

// ------------------------------------------------------------ MToldbyteStream

MToldbyteStream::MToldbyteStream(MCLT_bytestream* stream) : stream_(stream) {}

MToldbyteStream::~MToldbyteStream() = default;

int32_t MToldbyteStream::write(void const* src, unsigned int n, unsigned int& put) {
    auto const* from = static_cast<unsigned char const*>(src);
    // On a refusal put holds the number of bytes accepted before it.
    for (put = 0; put < n; ++put) {
        if (stream_ == nullptr || stream_->io_fputc(from[put]) == -1) return status_ = Error;
    }
    return status_ = Ok;
}

int32_t MToldbyteStream::read(void* dst, unsigned int n, unsigned int& got) {
    auto* to = static_cast<unsigned char*>(dst);
    // A null stream reads as empty, with got 0 and status Ok.
    for (got = 0; got < n && stream_ != nullptr; ++got) {
        int const c = stream_->io_fgetc();
        if (c == -1) break;
        to[got] = static_cast<unsigned char>(c);
    }
    return status_ = Ok;
}

int32_t MToldbyteStream::flush() {
    return status_ = stream_ != nullptr ? stream_->io_fflush() : Error;
}

bool MToldbyteStream::eom() const { return false; }

int32_t MToldbyteStream::status() { return status_; }

int32_t MToldbyteStream::status(long s) { return status_ = static_cast<int32_t>(s); }
