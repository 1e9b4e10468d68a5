// The enciphered stream filter (block layout, switching, reading back,
// failures) and the adapter over kernel byte streams.
#include <gtest/gtest.h>

#include <cryptopp/twofish.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/mcl_bytestream.h"
#include "store/mcs_cryptstream.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytesOf(MTheapStream& s) { return Bytes(s.data(), s.data() + s.length()); }

// The plain form of one enciphered block.
Bytes decipher(unsigned char const* block, unsigned char const* key) {
    // Deciphers a single block on its own with Crypto++, so the layout checks don't depend on the
    // filter's own reading code. The caller must pass a pointer to at least MCS_BLOCK_BYTES bytes.
    CryptoPP::Twofish::Decryption dec(key, MCS_KEY_BYTES);
    Bytes plain(MCS_BLOCK_BYTES);
    dec.ProcessBlock(block, plain.data());
    return plain;
}

unsigned char const* key() { return MCS_save_file_key(); }

// The ASSERT macros need a void function, and a failure leaves only this helper: the calling test
// runs on with the failure recorded.
void put(MTstream& s, const std::string& text) {
    unsigned int n = 0;
    ASSERT_EQ(s.write(text.data(), static_cast<unsigned int>(text.size()), n), MTstream::Ok);
    ASSERT_EQ(n, text.size());
}

// The result is cut to the count the stream reports, so a failed read that delivers nothing comes
// back as an empty string. Pass status to tell that apart from a short read.
std::string get(MTstream& s, unsigned int n, int32_t* status = nullptr) {
    std::string out(n, '\0');
    unsigned int got = 0;
    int32_t st = s.read(&out[0], n, got);
    if (status) *status = st;
    out.resize(got);
    return out;
}

TEST(CryptStream, FifteenBytesMakeOneBlockAndTheSixteenthWaits) {
    MTheapStream inner(512, 512);
    MTcryptStream crypt(inner, key(), true);
    put(crypt, "abcdefghijklmno");
    // One count byte plus 15 data bytes fill the 16-byte block, which reaches the inner stream
    // without a flush.
    ASSERT_EQ(inner.length(), 16u);
    Bytes plain = decipher(inner.data(), key());
    EXPECT_EQ(plain[0], 15);
    EXPECT_EQ(std::string(plain.begin() + 1, plain.end()), "abcdefghijklmno");

    put(crypt, "p");
    EXPECT_EQ(inner.length(), 16u);  // the 16th byte waits in a new block
    // A flush writes the partly filled block at full size; its count byte, here 1, tells how many
    // of the following bytes are data.
    EXPECT_EQ(crypt.flush(), MTstream::Ok);
    ASSERT_EQ(inner.length(), 32u);
    plain = decipher(inner.data() + 16, key());
    EXPECT_EQ(plain[0], 1);
    EXPECT_EQ(plain[1], 'p');
}

TEST(CryptStream, SwitchingOffEndsTheBlockAndReadsBackInOrder) {
    MTheapStream inner(512, 512);
    {
        MTcryptStream crypt(inner, key(), false);
        // doCrypt returns the setting it replaces: false here, then true at the switch back.
        EXPECT_FALSE(crypt.doCrypt(true));
        put(crypt, "abc");
        EXPECT_TRUE(crypt.doCrypt(false));
        put(crypt, "z");
    }
    // The three bytes of "abc" still take a whole block, so the plain "z" lands at offset 16 and
    // the total is 17.
    ASSERT_EQ(inner.length(), 17u);
    Bytes plain = decipher(inner.data(), key());
    EXPECT_EQ(plain[0], 3);
    EXPECT_EQ(std::string(plain.begin() + 1, plain.begin() + 4), "abc");
    EXPECT_EQ(inner.data()[16], 'z');

    inner.rewind();
    MTcryptStream reader(inner, key(), false);
    // The reader has to switch at the same points as the writer. Switching off after three bytes
    // passes over the rest of that block, so the next read starts at "z".
    reader.doCrypt(true);
    EXPECT_EQ(get(reader, 3), "abc");
    reader.doCrypt(false);
    EXPECT_EQ(get(reader, 1), "z");
}

TEST(CryptStream, NestedSwitchesEndBlocksAndReadBackTheSameBytes) {
    MTheapStream inner(512, 512);
    {
        MTcryptStream crypt(inner, key(), false);
        put(crypt, "<");
        bool outer = crypt.doCrypt(true);
        put(crypt, "outer-1");
        bool inner_prev = crypt.doCrypt(true);  // ends the block
        put(crypt, "inner-part-longer-than-a-block");
        // inner_prev is true, so enciphering stays on and the call only marks a block boundary.
        // The 30 bytes before it fill two blocks of 15 exactly, and no empty block is added.
        crypt.doCrypt(inner_prev);
        put(crypt, "outer-2");
        crypt.doCrypt(outer);
        put(crypt, ">");
    }
    // 1 plain, blocks: "outer-1" | 30 bytes = 2 blocks | "outer-2", 1 plain.
    EXPECT_EQ(inner.length(), 1u + 4 * 16 + 1);

    inner.rewind();
    MTcryptStream reader(inner, key(), false);
    EXPECT_EQ(get(reader, 1), "<");
    bool outer = reader.doCrypt(true);
    EXPECT_EQ(get(reader, 7), "outer-1");
    bool prev = reader.doCrypt(true);
    EXPECT_EQ(get(reader, 30), "inner-part-longer-than-a-block");
    reader.doCrypt(prev);
    EXPECT_EQ(get(reader, 7), "outer-2");
    reader.doCrypt(outer);
    EXPECT_EQ(get(reader, 1), ">");
    EXPECT_TRUE(reader.eom());
}

TEST(CryptStream, ShortInnerStreamFailsWithNoBytes) {
    unsigned char ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    MTbufferStream inner(ten, sizeof ten);
    // Ten bytes are less than one block, so nothing can be deciphered and the read reports an
    // error instead of handing over a partial result.
    MTcryptStream crypt(inner, key(), true);
    int32_t st = 0;
    EXPECT_EQ(get(crypt, 4, &st), "");
    EXPECT_EQ(st, MTstream::Error);
    EXPECT_EQ(crypt.status(), MTstream::Error);
    EXPECT_STREQ(crypt.status_text(), "error");
}

TEST(CryptStream, WrongKeyIsADecryptionError) {
    MTheapStream inner(512, 512);
    {
        MTcryptStream crypt(inner, key(), true);
        put(crypt, "secret");
        crypt.flush();
    }
    // Among a few wrong keys, take one under which the block's count byte
    // deciphers above 15 (most keys do).
    unsigned char wrong[MCS_KEY_BYTES];
    std::memcpy(wrong, key(), MCS_KEY_BYTES);
    // The first key byte runs through the other 255 values; at i = 255 it wraps round to the real
    // one, whose count byte is 6, so a search without a hit stops at the assertion below.
    for (int i = 0; i < 256; ++i) {
        wrong[0] = static_cast<unsigned char>(key()[0] + 1 + i);
        if (decipher(inner.data(), wrong)[0] > 15) break;
    }
    ASSERT_GT(decipher(inner.data(), wrong)[0], 15);

    inner.rewind();
    MTcryptStream reader(inner, wrong, true);
    int32_t st = 0;
    EXPECT_EQ(get(reader, 6, &st), "");
    EXPECT_EQ(st, MTcryptStream::DecryptError);
    // The error stays in the stream's status after the failed read, and the literal pins its
    // number.
    EXPECT_EQ(reader.status(), -3);
    EXPECT_STREQ(reader.status_text(), "decryption error");
}

TEST(CryptStream, OffPassesThroughAndUnsupportedOperations) {
    MTheapStream inner(512, 512);
    MTcryptStream crypt(inner, key(), false);
    put(crypt, "plain");
    EXPECT_EQ(std::string(inner.data(), inner.data() + inner.length()), "plain");
    MTheapStream other(512, 512);
    EXPECT_EQ(crypt.copy(&other), MTstream::Error);
    EXPECT_EQ(crypt.set_size(99), MTstream::Ok);
    // Passing a code to status sets it as well as returning it, which is why status_text then
    // describes -2.
    EXPECT_EQ(crypt.status(-2), -2);
    EXPECT_STREQ(crypt.status_text(), "out of memory");
}

TEST(CryptStream, TheDefaultKeyIsNotTheSaveFileKey) {
    MTheapStream a(512, 512), b(512, 512);
    {
        MTcryptStream withSaveKey(a, key(), true);
        MTcryptStream withDefault(b, true);
        put(withSaveKey, "x");
        put(withDefault, "x");
        // One byte and a flush give one full block on each side, so the comparison below is
        // between equal lengths.
        withSaveKey.flush();
        withDefault.flush();
    }
    ASSERT_EQ(a.length(), 16u);
    ASSERT_EQ(b.length(), 16u);
    EXPECT_NE(bytesOf(a), bytesOf(b));
}

// A kernel byte stream over a string; writes fail once full.
class StringByteStream : public MCLT_bytestream {
public:
    // The room limit applies to out, the bytes written, and not to the data served for reading.
    explicit StringByteStream(std::string in, size_t room = 1000) : data(std::move(in)), room(room) {}
    int io_fflush() override { return flushResult; }
    // The cast keeps a byte of 0xFF at 255; as a negative char it would look like the -1 that
    // marks the end, and enciphered data can hold any byte value.
    int io_fgetc() override { return pos < data.size() ? static_cast<unsigned char>(data[pos++]) : -1; }
    int io_fputc(int c) override {
        if (out.size() >= room) return -1;
        out += static_cast<char>(c);
        return c;
    }
    int io_fputs(const char* s) override {
        while (*s) io_fputc(*s++);
        return 0;
    }
    std::string data, out;
    size_t pos = 0, room;
    int flushResult = 0;
};

TEST(OldByteStream, ReadsWhatTheByteStreamHolds) {
    StringByteStream bytes("hello");
    MToldbyteStream s(&bytes);
    char buf[8];
    // The starting value 99 shows that read sets the count itself. Asking for 8 bytes when 5 are
    // left is Ok with a short count, and eom stays false even then.
    unsigned int got = 99;
    EXPECT_EQ(s.read(buf, 8, got), MTstream::Ok);
    EXPECT_EQ(got, 5u);
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_FALSE(s.eom());
}

TEST(OldByteStream, AFullByteStreamFailsTheWriteVisibly) {
    StringByteStream bytes("", 3);
    MToldbyteStream s(&bytes);
    // With room for 3, "abc" is accepted and "d" is refused, so the count reports what was really
    // written alongside the error.
    unsigned int put = 0;
    EXPECT_EQ(s.write("abcde", 5, put), MTstream::Error);
    EXPECT_EQ(put, 3u);
    EXPECT_EQ(bytes.out, "abc");
    EXPECT_EQ(s.status(), MTstream::Error);

    bytes.flushResult = -1;
    EXPECT_EQ(s.flush(), -1);
}

TEST(OldByteStream, UnderTheFilterRoundTripsEncipheredBytes) {
    StringByteStream file("");
    {
        MToldbyteStream adapter(&file);
        // The filter is declared after the adapter and so is destroyed first, while the stream it
        // writes to still exists.
        MTcryptStream crypt(adapter, key(), false);
        put(crypt, "A");
        crypt.doCrypt(true);
        put(crypt, "hidden");
        crypt.doCrypt(false);
    }
    ASSERT_EQ(file.out.size(), 17u);
    // Written bytes collect in out while reads come from data, so reading back takes a second
    // stream built from the first one's output.
    StringByteStream back(file.out);
    MToldbyteStream adapter(&back);
    MTcryptStream crypt(adapter, key(), false);
    EXPECT_EQ(get(crypt, 1), "A");
    crypt.doCrypt(true);
    EXPECT_EQ(get(crypt, 6), "hidden");
}

}  // namespace
