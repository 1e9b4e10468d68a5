// The codec of mut_crypto.h over Crypto++.
#include "mut/mut_crypto.h"

#include <cryptopp/base64.h>
#include <cryptopp/files.h>
#include <cryptopp/filters.h>
#include <cryptopp/gzip.h>
#include <cryptopp/hex.h>
#include <cryptopp/queue.h>
#include <cryptopp/rsa.h>
#include <cryptopp/sha.h>
#include <cryptopp/simple.h>
#include <cryptopp/twofish.h>

namespace Mut {
namespace {

using Verifier = CryptoPP::RSASS<CryptoPP::PKCS1v15, CryptoPP::SHA1>::Verifier;

// The end of a chain: hands everything to a ByteSink.
class SinkAdapter : public CryptoPP::Bufferless<CryptoPP::Sink> {
public:
    // Only a reference is kept, so the ByteSink has to outlive the chain that ends here.
    explicit SinkAdapter(ByteSink& sink) : sink_(sink) {}

    size_t Put2(CryptoPP::byte const* in, size_t len, int messageEnd, bool) override
    {
        if (len > 0)
            sink_.write(in, len);
        // The end of a message flushes the sink as well, which is how Chain::end reaches
        // ByteSink::flush.
        if (messageEnd)
            IsolatedFlush(true, true);
        // Zero tells Crypto++ that no bytes were left unprocessed; the sink takes everything at
        // once or throws.
        return 0;
    }

    bool IsolatedFlush(bool, bool) override
    {
        sink_.flush();
        return false;
    }

private:
    ByteSink& sink_;
};

// Owns the head of a Crypto++ chain. Each filter there owns the one attached to it, so deleting
// the head frees them all, SinkAdapter included, but not the caller's ByteSink.
class Chain : public ByteFilter {
public:
    explicit Chain(CryptoPP::BufferedTransformation* chain) : chain_(chain) {}
    void put(unsigned char const* data, std::size_t n) override { chain_->Put(data, n); }
    // Filters hold back data until the message ends. Without this call the compressed stream would
    // lack its last block and trailer.
    void end() override { chain_->MessageEnd(); }

private:
    std::unique_ptr<CryptoPP::BufferedTransformation> chain_;
};

// Encrypts and decrypts single 16-byte blocks, with no chaining or padding. Each direction has its
// own key schedule, set up once in the constructor; a key length that Twofish does not support
// makes Crypto++ throw from there.
class Twofish : public BlockCipher {
public:
    Twofish(unsigned char const* key, std::size_t n) : enc_(key, n), dec_(key, n) {}
    void encrypt(unsigned char const* in, unsigned char* out) const override
    {
        enc_.ProcessBlock(in, out);
    }
    void decrypt(unsigned char* block) const override { dec_.ProcessBlock(block); }

private:
    CryptoPP::Twofish::Encryption enc_;
    CryptoPP::Twofish::Decryption dec_;
};

class RsaVerifier : public SignatureVerifier {
public:
    explicit RsaVerifier(CryptoPP::RSA::PublicKey const& key) : v_(key) {}
    int verify(std::string const& message, std::string const& signature) const override
    {
        try {
            // A signature of the wrong length counts as refused, not as a failed check: a 2048-bit
            // key needs exactly 256 bytes.
            if (signature.size() != v_.SignatureLength())
                return 0;
            return v_.VerifyMessage(
                       reinterpret_cast<CryptoPP::byte const*>(message.data()), message.size(),
                       reinterpret_cast<CryptoPP::byte const*>(signature.data()), signature.size())
                       ? 1
                       : 0;
        } catch (CryptoPP::Exception const&) {
            return -1;
        }
    }

private:
    Verifier v_;
};

// Runs source(in) -> Decoder -> bytes; false when the input does not decode.
template <class Source, class Decoder, class In>
bool decode_into(In in, std::string& bytes)
{
    try {
        // Passing true pumps the whole input inside the constructor, so the work is done once the
        // temporary exists. The source owns the decoder and the decoder its StringSink, which
        // appends to bytes: earlier content stays, and a failure may leave partial output.
        Source(in, true, new Decoder(new CryptoPP::StringSink(bytes)));
        return true;
    } catch (CryptoPP::Exception const&) {
        return false;
    }
}

class Codec final : public CryptoCodec {
public:
    std::unique_ptr<ByteFilter> gzipBase64(ByteSink& sink) const override
    {
        // Data runs from the outermost filter inwards: Gzip compresses, Base64Encoder turns the
        // result into text, SinkAdapter delivers it.
        return std::make_unique<Chain>(new CryptoPP::Gzip(
            new CryptoPP::Base64Encoder(new SinkAdapter(sink), true, 72), 6, 15));
    }

    std::unique_ptr<ByteFilter> base64Gunzip(ByteSink& sink) const override
    {
        // The reverse order of gzipBase64: the decoder is the head and feeds its bytes to Gunzip.
        return std::make_unique<Chain>(
            new CryptoPP::Base64Decoder(new CryptoPP::Gunzip(new SinkAdapter(sink))));
    }

    std::unique_ptr<ByteFilter> gzip(ByteSink& sink) const override
    {
        return std::make_unique<Chain>(new CryptoPP::Gzip(new SinkAdapter(sink), 6, 15));
    }

    std::unique_ptr<ByteFilter> gunzip(ByteSink& sink) const override
    {
        return std::make_unique<Chain>(new CryptoPP::Gunzip(new SinkAdapter(sink)));
    }

    std::unique_ptr<BlockCipher> twofish(unsigned char const* key, std::size_t n) const override
    {
        return std::make_unique<Twofish>(key, n);
    }

    bool base64Decode(std::string const& text, std::string& bytes) const override
    {
        return decode_into<CryptoPP::StringSource, CryptoPP::Base64Decoder>(text, bytes);
    }

    bool hexDecode(std::string const& text, std::string& bytes) const override
    {
        return decode_into<CryptoPP::StringSource, CryptoPP::HexDecoder>(text, bytes);
    }

    bool hexDecodeFile(std::string const& path, std::string& bytes) const override
    {
        // A file that cannot be opened raises a Crypto++ exception in FileSource, which
        // decode_into turns into false.
        return decode_into<CryptoPP::FileSource, CryptoPP::HexDecoder>(path.c_str(), bytes);
    }

    bool sha1FileHex(std::string const& path, std::string& hex) const override
    {
        try {
            // HashFilter keeps a reference to sha, so sha is declared first and outlives the
            // chain. The digest comes out only at the end of the message, then passes through
            // HexEncoder, where true selects upper case.
            CryptoPP::SHA1 sha;
            CryptoPP::FileSource(
                path.c_str(), true,
                new CryptoPP::HashFilter(
                    sha, new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex), true)));
            return true;
        } catch (CryptoPP::Exception const&) {
            return false;
        }
    }

    bool rsaVerifier(std::string const& der,
                     std::unique_ptr<SignatureVerifier>& verifier) const override
    {
        try {
            CryptoPP::RSA::PublicKey key;
            CryptoPP::StringSource src(der, true);
            // A malformed key throws here, before verifier is assigned, so on false the caller's
            // verifier is unchanged.
            key.BERDecode(src);
            verifier = std::make_unique<RsaVerifier>(key);
            return true;
        } catch (CryptoPP::Exception const&) {
            return false;
        }
    }

    bool splitKeyCert(std::string const& bytes, std::unique_ptr<SignatureVerifier>& verifier,
                      std::string& der, std::string& rest) const override
    {
        try {
            // BERDecode takes just the key's bytes off the front of the queue, and what remains is
            // the rest. If the key fills 294 of 300 bytes, rest receives the last 6.
            CryptoPP::ByteQueue queue;
            queue.Put(reinterpret_cast<CryptoPP::byte const*>(bytes.data()), bytes.size());
            CryptoPP::RSA::PublicKey key;
            key.BERDecode(queue);
            rest.assign(static_cast<std::size_t>(queue.MaxRetrievable()), '\0');
            if (!rest.empty())
                queue.Get(reinterpret_cast<CryptoPP::byte*>(&rest[0]), rest.size());
            // The key is encoded anew, so der is in DER even if the input used another BER form.
            // It is appended to der, whereas rest was replaced above.
            CryptoPP::StringSink sink(der);
            key.DEREncode(sink);
            verifier = std::make_unique<RsaVerifier>(key);
            return true;
        } catch (CryptoPP::Exception const&) {
            return false;
        }
    }
};

}  // namespace

CryptoCodec const& cryptoppCodec()
{
    // Built on the first call and shared afterwards. Codec has no data members, so callers share
    // no state through it.
    static Codec const codec;
    return codec;
}

}  // namespace Mut
