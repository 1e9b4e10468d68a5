/*
 * Tests MTxdrScanner on memory streams: exact wire bytes, round trips, and the status and count
 * left by short, refused or failed transfers. Numbers go out as big-endian words of 4 bytes, a
 * double as two of them; strings and byte arrays longer than one go out as a count followed by the
 * bytes, padded to a multiple of 4. Reads and writes also report a count through their last
 * argument. Xdr joins a scanner and a heap stream, which has to be rewound or reloaded before its
 * data can be read.
 */
#include "mcode/mt_xdr.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes contents(MTmemoryStream& s)
{
    return Bytes(s.data(), s.data() + s.length());
}

// A scanner over a heap stream; written bytes can then be read back.
struct Xdr {
    MTheapStream stream{512, 512};
    MTxdrScanner scanner{&stream, 2};

    Bytes bytes() { return contents(stream); }
    void load(Bytes const& b)
    {
        stream.clear();
        unsigned int n = 0;
        stream.write(b.data(), static_cast<unsigned int>(b.size()), n);
        // The write leaves the position at the end; without the rewind the scanner would find
        // nothing to read.
        stream.rewind();
    }
};

// A stream whose flush always fails.
class NoFlushStream : public MTheapStream {
public:
    NoFlushStream() : MTheapStream(512, 512) {}
    int32_t flush() override { return status(Error); }
};

} // namespace

TEST(McodeXdr, WireEncodings)
{
    struct Case {
        char const* what;
        void (*write)(MTxdrScanner&, unsigned int&);
        // The count write() must report; for strings the terminator is left out, so "abc" gives 3.
        unsigned int count;
        Bytes bytes;
    };
    // A single unsigned char is sent as a bare word, but two are sent as the count 2, the bytes
    // and two bytes of padding. Four chars need no padding. Signed values are sign-extended, so
    // short -2 is FF FF FF FE, while unsigned short 0xFFFE is filled with zeros.
    Case const cases[] = {
        {"one byte",
         [](MTxdrScanner& x, unsigned int& n) { unsigned char b = 0x41; x.write(&b, 1, n); }, 1,
         {0, 0, 0, 0x41}},
        {"two bytes",
         [](MTxdrScanner& x, unsigned int& n) { unsigned char b[] = {0x41, 0x42}; x.write(b, 2, n); }, 2,
         {0, 0, 0, 2, 0x41, 0x42, 0, 0}},
        {"no bytes",
         [](MTxdrScanner& x, unsigned int& n) { x.write(static_cast<unsigned char const*>(nullptr), 0, n); }, 0,
         {0, 0, 0, 0}},
        {"four chars",
         [](MTxdrScanner& x, unsigned int& n) { x.write("wxyz", 4, n); }, 4,
         {0, 0, 0, 4, 'w', 'x', 'y', 'z'}},
        {"string abc", [](MTxdrScanner& x, unsigned int& n) { x.write("abc", n); }, 3,
         {0, 0, 0, 3, 0x61, 0x62, 0x63, 0}},
        {"empty string", [](MTxdrScanner& x, unsigned int& n) { x.write("", n); }, 0, {0, 0, 0, 0}},
        {"short -2",
         [](MTxdrScanner& x, unsigned int& n) { short v = -2; x.write(&v, 1, n); }, 1,
         {0xFF, 0xFF, 0xFF, 0xFE}},
        {"unsigned short 0xFFFE",
         [](MTxdrScanner& x, unsigned int& n) { unsigned short v = 0xFFFE; x.write(&v, 1, n); }, 1,
         {0, 0, 0xFF, 0xFE}},
        {"ints",
         [](MTxdrScanner& x, unsigned int& n) { int v[] = {1, -1}; x.write(v, 2, n); }, 2,
         {0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"long",
         [](MTxdrScanner& x, unsigned int& n) { long v = INT32_MIN; x.write(&v, 1, n); }, 1,
         {0x80, 0, 0, 0}},
        {"unsigned long",
         [](MTxdrScanner& x, unsigned int& n) { unsigned long v = 0xDEADBEEF; x.write(&v, 1, n); }, 1,
         {0xDE, 0xAD, 0xBE, 0xEF}},
        {"float 1.0",
         [](MTxdrScanner& x, unsigned int& n) { float v = 1.0f; x.write(&v, 1, n); }, 1,
         {0x3F, 0x80, 0, 0}},
        {"double 1.0",
         [](MTxdrScanner& x, unsigned int& n) { double v = 1.0; x.write(&v, 1, n); }, 1,
         {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
    };
    for (Case const& c : cases) {
        Xdr x;
        // A start value that no case expects, so a count of 0 must have been stored by write().
        unsigned int n = 12345;
        c.write(x.scanner, n);
        EXPECT_EQ(x.scanner.status(), MTscanner::Ok) << c.what;
        EXPECT_EQ(n, c.count) << c.what;
        EXPECT_EQ(x.bytes(), c.bytes) << c.what;
    }
}

TEST(McodeXdr, ValuesRoundTrip)
{
    Xdr x;
    unsigned int n = 0;
    short const s[] = {-32768, -2, 0, 32767};
    unsigned short const us[] = {0, 0xFFFF};
    int const i[] = {INT32_MIN, -1, INT32_MAX};
    long const l[] = {INT32_MIN, -7, INT32_MAX};
    unsigned long const ul[] = {0, UINT32_MAX};
    float const f[] = {-0.0f, 3.25f, INFINITY};
    double const d[] = {-1.5e300, 0.1, -0.0};
    ASSERT_EQ(x.scanner.write(s, 4, n), MTscanner::Ok);
    ASSERT_EQ(x.scanner.write(us, 2, n), MTscanner::Ok);
    ASSERT_EQ(x.scanner.write(i, 3, n), MTscanner::Ok);
    ASSERT_EQ(x.scanner.write(l, 3, n), MTscanner::Ok);
    ASSERT_EQ(x.scanner.write(ul, 2, n), MTscanner::Ok);
    ASSERT_EQ(x.scanner.write(f, 3, n), MTscanner::Ok);
    ASSERT_EQ(x.scanner.write(d, 3, n), MTscanner::Ok);
    ASSERT_EQ(x.scanner.write("hello", n), MTscanner::Ok);
    // One word per value, two per double, and 3 for "hello": its count and 5 characters padded to
    // 8 bytes. Together 26 words or 104 bytes.
    EXPECT_EQ(x.stream.length(), (4 + 2 + 3 + 3 + 2 + 3 + 6 + 3) * 4u);

    x.stream.rewind();
    short s2[4];
    unsigned short us2[2];
    int i2[3];
    long l2[3];
    unsigned long ul2[2];
    float f2[3];
    double d2[3];
    char text[6];
    EXPECT_EQ(x.scanner.read(s2, 4, n), MTscanner::Ok);
    EXPECT_EQ(x.scanner.read(us2, 2, n), MTscanner::Ok);
    EXPECT_EQ(x.scanner.read(i2, 3, n), MTscanner::Ok);
    EXPECT_EQ(x.scanner.read(l2, 3, n), MTscanner::Ok);
    EXPECT_EQ(x.scanner.read(ul2, 2, n), MTscanner::Ok);
    EXPECT_EQ(x.scanner.read(f2, 3, n), MTscanner::Ok);
    EXPECT_EQ(x.scanner.read(d2, 3, n), MTscanner::Ok);
    EXPECT_EQ(x.scanner.read_string(text, sizeof text, n), MTscanner::Ok);
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(0, std::memcmp(s, s2, sizeof s));
    EXPECT_EQ(0, std::memcmp(us, us2, sizeof us));
    EXPECT_EQ(0, std::memcmp(i, i2, sizeof i));
    EXPECT_EQ(0, std::memcmp(l, l2, sizeof l));
    EXPECT_EQ(0, std::memcmp(ul, ul2, sizeof ul));
    EXPECT_EQ(0, std::memcmp(f, f2, sizeof f)); // bit-exact, sign of zero included
    EXPECT_EQ(0, std::memcmp(d, d2, sizeof d));
    EXPECT_STREQ(text, "hello");
    EXPECT_TRUE(x.stream.eom());
}

TEST(McodeXdr, WordsAreWidenedOnRead)
{
    Xdr x;
    unsigned int n = 0;
    // Four words, one for each read below: the unsigned short keeps the low 16 bits, the long is
    // sign-extended to -1, the unsigned long is filled with zeros, and the byte keeps the lowest 8
    // bits, 0x78.
    x.load({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x34, 0x56, 0x78});
    unsigned short us = 0;
    long l = 0;
    unsigned long ul = 0;
    unsigned char b = 0;
    EXPECT_EQ(x.scanner.read(&us, 1, n), MTscanner::Ok);
    EXPECT_EQ(us, 0xFFFE);
    EXPECT_EQ(x.scanner.read(&l, 1, n), MTscanner::Ok);
    EXPECT_EQ(l, -1);
    EXPECT_EQ(x.scanner.read(&ul, 1, n), MTscanner::Ok);
    EXPECT_EQ(ul, 0xFFFFFFFFul);
    EXPECT_EQ(x.scanner.read(&b, 1, n), MTscanner::Ok);
    EXPECT_EQ(b, 0x78);
}

TEST(McodeXdr, LongsOutside32BitsAreRefused)
{
    struct Case { long l; unsigned long ul; };
    // The signed values miss the 32-bit range by one. Cutting instead of refusing would send
    // 0x100000000 as 0 and ULONG_MAX as 0xFFFFFFFF. The constants need a long wider than 32 bits.
    for (Case c : {Case{long(INT32_MAX) + 1, 0x100000000ul}, Case{long(INT32_MIN) - 1, ULONG_MAX}}) {
        Xdr x;
        unsigned int n = 0;
        long const l[] = {5, c.l};
        EXPECT_EQ(x.scanner.write(l, 2, n), MTscanner::WriteError);
        // n counts the values that went out before the refused one; the 5 is already on the stream
        // and is not taken back.
        EXPECT_EQ(n, 1u);
        EXPECT_EQ(x.stream.length(), 4u); // only the first value went out
        unsigned long const ul[] = {c.ul};
        EXPECT_EQ(x.scanner.write(ul, 1, n), MTscanner::WriteError);
        EXPECT_EQ(n, 0u);
        EXPECT_EQ(x.stream.length(), 4u);
    }
}

TEST(McodeXdr, ShortStreamGivesReadErrorWithCompletedCount)
{
    Xdr x;
    // 10 bytes are two whole words and half of a third, so two values are complete.
    x.load(Bytes(10, 0x01));
    long v[3];
    unsigned int n = 99;
    EXPECT_EQ(x.scanner.read(v, 3, n), MTscanner::ReadError);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(x.scanner.status(), MTscanner::ReadError);
    EXPECT_STREQ(x.scanner.status_text(), "read error on stream");

    // A double needs both of its words.
    x.load(Bytes(12, 0));
    double d[2];
    EXPECT_EQ(x.scanner.read(d, 2, n), MTscanner::ReadError);
    // 12 bytes hold one double of 8 and only the first word of the next.
    EXPECT_EQ(n, 1u);

    // A good read clears the stored status.
    x.load(Bytes(4, 0));
    EXPECT_EQ(x.scanner.read(v, 1, n), MTscanner::Ok);
    EXPECT_EQ(x.scanner.status(), MTscanner::Ok);
    EXPECT_STREQ(x.scanner.status_text(), "ok");
}

TEST(McodeXdr, ByteArrayReadsAcceptAtMostTheirMaximum)
{
    Xdr x;
    unsigned int n = 0;
    unsigned char buf[8];

    // Stored count equal to the maximum: count and bytes consumed.
    x.load({0, 0, 0, 4, 1, 2, 3, 4, 0xAA});
    EXPECT_EQ(x.scanner.read(buf, 4, n), MTscanner::Ok);
    EXPECT_EQ(n, 4u);
    unsigned char rest;
    x.stream.read(&rest, 1, n);
    EXPECT_EQ(rest, 0xAA);

    // Smaller stored count: only that many bytes are filled, padding skipped.
    std::memset(buf, 0xEE, sizeof buf);
    x.load({0, 0, 0, 2, 7, 8, 0, 0});
    EXPECT_EQ(x.scanner.read(buf, 4, n), MTscanner::Ok);
    // n is the maximum asked for, not the stored count 2, so the caller cannot tell from it how
    // much of buf was filled.
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(buf[0], 7);
    EXPECT_EQ(buf[1], 8);
    EXPECT_EQ(buf[2], 0xEE);
    EXPECT_TRUE(x.stream.eom());

    // A count above the maximum is refused before any byte is touched.
    std::memset(buf, 0xEE, sizeof buf);
    x.load({0, 0, 0, 5, 1, 2, 3, 4, 5, 0, 0, 0});
    EXPECT_NE(x.scanner.read(buf, 4, n), MTscanner::Ok);
    EXPECT_EQ(buf[0], 0xEE);

    // A count that promises more than the stream holds.
    x.load({0, 0, 0, 8, 1, 2, 3});
    EXPECT_EQ(x.scanner.read(buf, 8, n), MTscanner::ReadError);

    // Missing padding is a short read too.
    x.load({0, 0, 0, 3, 1, 2, 3});
    // 3 bytes need one more of padding to reach a full word.
    EXPECT_EQ(x.scanner.read(buf, 3, n), MTscanner::ReadError);
}

TEST(McodeXdr, StringReadsAreBounded)
{
    Xdr x;
    unsigned int n = 0;
    char buf[8];

    x.load({0, 0, 0, 3, 'a', 'b', 'c', 0});
    EXPECT_EQ(x.scanner.read(buf, n), MTscanner::Ok);
    EXPECT_EQ(n, 3u);
    EXPECT_STREQ(buf, "abc");

    // The buffer holds 4 bytes: a 4-byte text does not leave room for the
    // terminator and is refused without writing.
    std::memset(buf, 'Z', sizeof buf);
    x.load({0, 0, 0, 4, 'a', 'b', 'c', 'd'});
    EXPECT_NE(x.scanner.read_string(buf, 4, n), MTscanner::Ok);
    EXPECT_EQ(buf[0], 'Z');
    // Back to the count word, so the same text can be read with room for 5: four characters and
    // the terminator.
    x.stream.rewind();
    EXPECT_EQ(x.scanner.read_string(buf, 5, n), MTscanner::Ok);
    EXPECT_STREQ(buf, "abcd");

    // A length whose terminator cannot be counted.
    x.load({0xFF, 0xFF, 0xFF, 0xFF, 'a'});
    // 0xFFFFFFFF plus one for the terminator wraps to 0 in 32 bits, so a plain sum would pass a
    // size check; the read has to refuse it.
    EXPECT_NE(x.scanner.read(buf, n), MTscanner::Ok);
    EXPECT_EQ(buf[0], 'a'); // untouched since the last good read

    // A lying length on a short stream.
    x.load({0, 0, 0x10, 0, 'a', 'b'});
    // 0x1000 characters and the terminator fit exactly, so the bound does not refuse this one. The
    // error comes from the stream, which holds 2 of the 4096 bytes.
    char big[0x1001];
    EXPECT_EQ(x.scanner.read_string(big, sizeof big, n), MTscanner::ReadError);
}

TEST(McodeXdr, WriteAndFlushFailures)
{
    unsigned char buf[6];
    MTbufferStream full(buf, 6);
    full.rewind();
    MTxdrScanner x(&full, 2);
    unsigned int n = 0;
    int v = 7;
    EXPECT_EQ(x.write(&v, 1, n), MTscanner::Ok);
    // The first word used 4 of the 6 bytes; the 2 left cannot take another, and the count is 0.
    EXPECT_EQ(x.write(&v, 1, n), MTscanner::WriteError);
    EXPECT_EQ(n, 0u);
    EXPECT_STREQ(x.status_text(), "write error on stream");
    EXPECT_EQ(x.write("ab", n), MTscanner::WriteError);
    // flush() reports its own result; the write errors before it do not make it fail.
    EXPECT_EQ(x.flush(), MTscanner::Ok);

    NoFlushStream nf;
    MTxdrScanner y(&nf, 2);
    EXPECT_EQ(y.flush(), MTscanner::FlushError);
    // A failed flush is returned but not stored, so a caller that looks at status() alone misses
    // it.
    EXPECT_EQ(y.status(), MTscanner::Ok); // the stored status stays
    y.status(MTscanner::FlushError);
    EXPECT_STREQ(y.status_text(), "can't flush the tokens");
    y.status(-42);
    EXPECT_STREQ(y.status_text(), "unknown error");

    // Without a stream, write, read and flush each fail with their own status; attaching one later
    // makes the same scanner usable.
    MTxdrScanner detached(2);
    EXPECT_EQ(detached.write(&v, 1, n), MTscanner::WriteError);
    EXPECT_EQ(detached.read(&v, 1, n), MTscanner::ReadError);
    EXPECT_EQ(detached.flush(), MTscanner::FlushError);
    MTheapStream later(512, 512);
    detached.stream(&later);
    EXPECT_EQ(detached.write(&v, 1, n), MTscanner::Ok);
    EXPECT_EQ(later.length(), 4u);
}

TEST(McodeXdr, OneByteReadFailureReportsZero)
{
    Xdr x;
    // A single byte takes a full word on the wire, so 2 bytes are too few; n starts at 5 to show
    // that it is reset.
    x.load({0, 0});
    unsigned char b = 0;
    unsigned int n = 5;
    EXPECT_EQ(x.scanner.read(&b, 1, n), MTscanner::ReadError);
    EXPECT_EQ(n, 0u);
}
