// The enciphered stream filter under the XDR scanner, and the adapter from
// the kernel's byte streams to MTstream.
//
// MTcryptStream passes bytes through unchanged while it is off. While it is
// on, the bytes are packed into plain blocks of 16 bytes (a count byte n of
// 0 to 15, then 15 payload bytes of which the first n count), and every
// block travels Twofish-enciphered on its own (no chaining, no IV). Every
// switch of the filter ends the current block. The cipher hides the bodies
// of hidden procedures from a casual reader of a save file; it is
// obfuscation, not protection.
#ifndef KALIX_KERNEL_STORE_MCS_CRYPTSTREAM_H
#define KALIX_KERNEL_STORE_MCS_CRYPTSTREAM_H

#include <cstdint>
#include <memory>

#include "mcode/mt_stream.h"

namespace Mut {
class BlockCipher;
}

class MCLT_bytestream;

// Bytes of a key and of a block.
constexpr unsigned int MCS_KEY_BYTES = 16;
constexpr unsigned int MCS_BLOCK_BYTES = 16;
// Payload bytes of one block.
constexpr unsigned int MCS_BLOCK_PAYLOAD = 15;

// The key of the binary save files (a build setting).
unsigned char const* MCS_save_file_key();

class MTcryptStream : public MTstream {
public:
    // A deciphered block whose count byte is above 15.
    static constexpr int32_t DecryptError = -3;

    // Filter over inner (not owned) with a 16-byte key, initially on or off.
    MTcryptStream(MTstream& inner, unsigned char const* key, bool on);
    // The same with the built-in default key.
    MTcryptStream(MTstream& inner, bool on);
    // Does not flush: a partial block never flushed is lost.
    ~MTcryptStream() override;
    MTcryptStream(MTcryptStream const&) = delete;
    MTcryptStream& operator=(MTcryptStream const&) = delete;

    // Switches the filter; a filter that is on is flushed first. Returns
    // the previous state.
    bool doCrypt(bool on);
    bool isOn() const { return on_; }

    // While on, a read fails with -1 when the inner stream ends inside a
    // block or fails, and with -3 for a block that does not decipher; the
    // status then stays until the next read.
    int32_t read(void* dst, unsigned int n, unsigned int& got) override;
    int32_t write(void const* src, unsigned int n, unsigned int& put) override;
    int32_t flush() override;
    bool eom() const override;
    // Not supported: -1.
    int32_t copy(MTstream* src) override;
    int32_t set_size(unsigned int n) override;
    int32_t status() override;
    char const* status_text() override;
    int32_t status(long s) override;

private:
    // Sets up the cipher on first use; false (status Error) when it cannot be had.
    bool haveCipher();

    // Enciphers the current block, writes it and flushes the inner stream.
    int32_t flushBlock();
    // Fetches and deciphers the next block.
    bool nextBlock();

    MTstream* inner_;
    unsigned char key_[MCS_KEY_BYTES];
    bool on_;
    // 0 before the first transfer, -1 while writing, 1..16 while reading
    // (the index of the next unread byte of the block).
    int32_t position_ = 0;
    unsigned char block_[MCS_BLOCK_BYTES] = {};
    std::unique_ptr<Mut::BlockCipher> cipher_;
    int32_t status_ = Ok;
};

// MTstream over a kernel byte stream (not owned). Reads stop at the first
// byte the byte stream does not deliver; a byte the byte stream refuses
// ends the write with -1, so a full disk shows.
class MToldbyteStream : public MTstream {
public:
    explicit MToldbyteStream(MCLT_bytestream* stream);
    ~MToldbyteStream() override;

    int32_t read(void* dst, unsigned int n, unsigned int& got) override;
    int32_t write(void const* src, unsigned int n, unsigned int& put) override;
    // The byte stream's flush result.
    int32_t flush() override;
    // Always false: the end shows only as a short read.
    bool eom() const override;
    int32_t status() override;
    int32_t status(long s) override;

private:
    MCLT_bytestream* stream_;
    int32_t status_ = Ok;
};

#endif
