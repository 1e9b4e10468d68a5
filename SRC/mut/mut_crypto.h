// Compression, Base64, the Twofish block cipher and RSA signatures as the
// kernel and the client use them. The Crypto++ implementation is
// cryptoppCodec() (mut_crypto_cryptopp.cpp); cryptoCodec() gives it
// directly (mut_crypto_direct.cpp), and a program that should not load
// Crypto++ at every start defines cryptoCodec itself and loads it on first
// use.
#ifndef KALIX_MUT_CRYPTO_H
#define KALIX_MUT_CRYPTO_H

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

namespace Mut {

// Where a filter's output goes. write and flush may throw; the exception
// leaves the filter's put or end.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(unsigned char const* data, std::size_t n) = 0;
    // At the end of the message and when the chain is flushed.
    virtual void flush() {}
};

// Appends to a string.
class StringByteSink : public ByteSink {
public:
    explicit StringByteSink(std::string& out) : mOut(out) {}
    void write(unsigned char const* data, std::size_t n) override
    {
        mOut.append(reinterpret_cast<char const*>(data), n);
    }

private:
    std::string& mOut;
};

// A chain of byte filters ending in a sink; put and end throw on bad input.
class ByteFilter {
public:
    virtual ~ByteFilter() = default;
    virtual void put(unsigned char const* data, std::size_t n) = 0;
    virtual void end() = 0;
};

class BlockCipher {
public:
    virtual ~BlockCipher() = default;
    virtual void encrypt(unsigned char const* in, unsigned char* out) const = 0;
    virtual void decrypt(unsigned char* block) const = 0;
};

// RSA PKCS#1 v1.5 with SHA-1.
class SignatureVerifier {
public:
    virtual ~SignatureVerifier() = default;
    // 1 accepted, 0 refused, -1 the check itself failed.
    virtual int verify(std::string const& message, std::string const& signature) const = 0;
};

// The operations below that return bool give false where the library
// failed (unreadable file, malformed key).
class CryptoCodec {
public:
    // gzip (deflate level 6, window 2^15), then Base64 with a line feed
    // after every 72 characters.
    virtual std::unique_ptr<ByteFilter> gzipBase64(ByteSink& sink) const = 0;
    // Base64 (characters outside the alphabet skipped), then gunzip.
    virtual std::unique_ptr<ByteFilter> base64Gunzip(ByteSink& sink) const = 0;
    // gzip alone, as above.
    virtual std::unique_ptr<ByteFilter> gzip(ByteSink& sink) const = 0;
    // gunzip alone; end throws on a truncated or corrupt stream.
    virtual std::unique_ptr<ByteFilter> gunzip(ByteSink& sink) const = 0;
    virtual std::unique_ptr<BlockCipher> twofish(unsigned char const* key, std::size_t n) const = 0;
    virtual bool base64Decode(std::string const& text, std::string& bytes) const = 0;
    virtual bool hexDecode(std::string const& text, std::string& bytes) const = 0;
    virtual bool hexDecodeFile(std::string const& path, std::string& bytes) const = 0;
    // The SHA-1 digest of a file in upper-case hex.
    virtual bool sha1FileHex(std::string const& path, std::string& hex) const = 0;
    // A verifier for a public key in DER.
    virtual bool rsaVerifier(std::string const& der,
                             std::unique_ptr<SignatureVerifier>& verifier) const = 0;
    // A key certificate: a public key in BER followed by rest; der is the
    // key in DER.
    virtual bool splitKeyCert(std::string const& bytes,
                              std::unique_ptr<SignatureVerifier>& verifier, std::string& der,
                              std::string& rest) const = 0;

protected:
    ~CryptoCodec() = default;
};

// Raised by cryptoCodec when the implementation cannot be loaded.
class CryptoUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The codec; throws CryptoUnavailable when it cannot be had.
CryptoCodec const& cryptoCodec();

// The Crypto++ codec.
CryptoCodec const& cryptoppCodec();

}  // namespace Mut

#endif  // KALIX_MUT_CRYPTO_H
