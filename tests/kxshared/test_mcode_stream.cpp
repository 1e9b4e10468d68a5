/*
 * Tests the MTstream family: fixed buffer, growing heap and file streams, together with copy() and
 * MTreadCString(). A memory stream has one position for reading and writing, so a rewind separates
 * the two phases. Reading past the end is a short read with status Ok, while writing into a full
 * buffer gives OutOfMemory. NeverEndingSource reports Ok with zero bytes once drained, which
 * checks that copy() ends without help from eom().
 */
#include "mcode/mt_stream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string contents(MTmemoryStream& s)
{
    return std::string(reinterpret_cast<char const*>(s.data()), s.length());
}

// A source that never reports its end and delivers nothing once drained.
class NeverEndingSource : public MTstream {
public:
    explicit NeverEndingSource(std::string bytes) : bytes_(std::move(bytes)) {}
    int32_t read(void* dst, unsigned int n, unsigned int& got) override
    {
        // Hands out at most what is left: for "hello" a large read gives 5 and the next one 0,
        // both with Ok. A copy loop must take the zero as the end.
        got = static_cast<unsigned int>(std::min<size_t>(n, bytes_.size() - pos_));
        std::memcpy(dst, bytes_.data() + pos_, got);
        pos_ += got;
        return status(Ok);
    }
    int32_t write(void const*, unsigned int, unsigned int& put) override
    {
        put = 0;
        return status(Error);
    }
    int32_t flush() override { return status(Ok); }
    bool eom() const override { return false; }
    int32_t status() override { return st_; }
    int32_t status(long s) override { return st_ = static_cast<int32_t>(s); }

private:
    std::string bytes_;
    size_t pos_ = 0;
    int32_t st_ = Ok;
};

} // namespace

TEST(McodeStream, EmptyMemoryStreamReadsNothing)
{
    MTheapStream s(512, 512);
    char buf[4];
    unsigned int got = 99;
    EXPECT_EQ(s.read(buf, 4, got), MTstream::Ok);
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(s.eom());
}

TEST(McodeStream, BufferStreamReadsAndOverwritesItsBuffer)
{
    unsigned char buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    MTbufferStream s(buf, 8);
    // The whole buffer counts as content from the start, with the position at 0, so it can be read
    // at once.
    EXPECT_EQ(s.length(), 8u);
    unsigned char out[10];
    unsigned int got = 0;
    EXPECT_EQ(s.read(out, 10, got), MTstream::Ok);
    EXPECT_EQ(got, 8u);
    EXPECT_EQ(std::memcmp(out, buf, 8), 0);
    EXPECT_TRUE(s.eom());

    EXPECT_EQ(s.rewind(), MTstream::Ok);
    unsigned char const eight[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    unsigned int put = 0;
    EXPECT_EQ(s.write(eight, 8, put), MTstream::Ok);
    EXPECT_EQ(put, 8u);
    EXPECT_EQ(buf[7], 9);

    unsigned char ninth = 0x41;
    put = 77;
    EXPECT_EQ(s.write(&ninth, 1, put), MTstream::OutOfMemory);
    EXPECT_EQ(put, 0u);
    EXPECT_EQ(s.status(), MTstream::OutOfMemory);
    EXPECT_STREQ(s.status_text(), "out of memory");
    EXPECT_EQ(s.length(), 8u);
}

TEST(McodeStream, BufferStreamSetSizeNeverGrows)
{
    unsigned char buf[8];
    MTbufferStream s(buf, 8);
    EXPECT_EQ(s.set_size(8), MTstream::Ok);
    EXPECT_EQ(s.set_size(9), MTstream::OutOfMemory);
    EXPECT_EQ(s.capacity(), 8u);
}

TEST(McodeStream, HeapStreamGrowsByWholeIncrements)
{
    MTheapStream s(512, 512);
    EXPECT_EQ(s.capacity(), 512u);
    std::string bytes;
    for (int i = 0; i < 600; ++i)
        bytes.push_back(static_cast<char>(i * 7));
    unsigned int put = 0;
    // Two writes: the second crosses the inline buffer.
    ASSERT_EQ(s.write(bytes.data(), 500, put), MTstream::Ok);
    ASSERT_EQ(s.write(bytes.data() + 500, 100, put), MTstream::Ok);
    EXPECT_EQ(s.capacity(), 1024u);
    EXPECT_EQ(contents(s), bytes);

    struct Case { unsigned int request, capacity; };
    // The results agree with (request / 512 + 1) * 512: 513 gives 2 * 512 = 1024, and the exact
    // multiple 1024 gives 3 * 512 = 1536, one increment more than needed. A request of 100 fits
    // the first 512.
    for (Case c : {Case{513, 1024}, Case{1024, 1536}, Case{1000, 1024}, Case{100, 512}}) {
        MTheapStream h(512, 512);
        EXPECT_EQ(h.set_size(c.request), MTstream::Ok);
        EXPECT_EQ(h.capacity(), c.capacity) << c.request;
    }
}

TEST(McodeStream, HeapStreamLargeInitialSizeAndPositionKeptOnGrowth)
{
    MTheapStream big(4096, 512);
    EXPECT_EQ(big.capacity(), 4096u);
    EXPECT_EQ(big.status(), MTstream::Ok);

    MTheapStream s(512, 512);
    std::string a(300, 'a');
    unsigned int n = 0;
    s.write(a.data(), 300, n);
    s.rewind();
    char two[2];
    s.read(two, 2, n);
    ASSERT_EQ(s.set_size(5000), MTstream::Ok);
    // Position and content survive the move to the heap.
    EXPECT_EQ(s.length(), 300u);
    // The position is still 2 after growing, so x and y replace the third and fourth a, and the
    // length stays 300.
    s.write("xy", 2, n);
    EXPECT_EQ(contents(s).substr(0, 5), "aaxya");
    EXPECT_EQ(s.length(), 300u);
}

TEST(McodeStream, HeapStreamRefusesSizesBeyond32Bits)
{
    MTheapStream s(512, 512);
    unsigned int n = 0;
    s.write("abc", 3, n);
    // Rounded up to whole increments of 512 this request would be 2^32, which does not fit an
    // unsigned 32-bit size. The refusal leaves buffer and content as they were.
    EXPECT_EQ(s.set_size(0xFFFFFFFFu), MTstream::OutOfMemory);
    EXPECT_EQ(s.capacity(), 512u);
    EXPECT_EQ(contents(s), "abc");
}

TEST(McodeStream, DiscardClearAndRewind)
{
    MTheapStream s(512, 512);
    unsigned int n = 0;
    s.write("abcdef", 6, n);
    s.rewind();
    char buf[3];
    s.read(buf, 3, n);
    // discard() steps back from the position: only 3 bytes have been read, so going back 4 is
    // refused.
    EXPECT_EQ(s.discard(4), MTstream::Error);
    EXPECT_STREQ(s.status_text(), "error");
    s.read(buf, 1, n);
    EXPECT_EQ(buf[0], 'd'); // position unchanged by the failed discard
    // The position is 4 after reading d; two back is 2, where c stands.
    EXPECT_EQ(s.discard(2), MTstream::Ok);
    s.read(buf, 1, n);
    EXPECT_EQ(buf[0], 'c');

    EXPECT_EQ(s.rewind(), MTstream::Ok);
    EXPECT_EQ(s.length(), 6u);
    s.clear();
    EXPECT_EQ(s.length(), 0u);
    EXPECT_TRUE(s.eom());
}

TEST(McodeStream, BufferCopyStopsWhenFull)
{
    MTheapStream src(512, 512);
    unsigned int n = 0;
    src.write("0123456789", 10, n);
    src.rewind();

    unsigned char buf[6];
    MTbufferStream dst(buf, 6);
    dst.rewind();
    // Six of the ten bytes are taken before the room runs out, so a failed copy leaves a partial
    // result behind.
    EXPECT_EQ(dst.copy(&src), MTstream::OutOfMemory);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 6), "012345");

    src.rewind();
    unsigned char big[16];
    MTbufferStream fits(big, 16);
    // Sets the length to 0 first; otherwise all 16 bytes of the buffer would still count as
    // content and contents() would return them too.
    fits.clear();
    EXPECT_EQ(fits.copy(&src), MTstream::Ok);
    EXPECT_EQ(contents(fits), "0123456789");
}

TEST(McodeStream, HeapCopyTakesEverything)
{
    std::string bytes(2000, 'q');
    bytes[1999] = 'z';
    unsigned char* raw = reinterpret_cast<unsigned char*>(&bytes[0]);
    MTbufferStream src(raw, 2000);
    MTheapStream dst(512, 512);
    EXPECT_EQ(dst.copy(&src), MTstream::Ok);
    EXPECT_EQ(contents(dst), bytes);
}

TEST(McodeStream, CopyEndsWhenSourceRunsDryWithoutSayingSo)
{
    NeverEndingSource src("hello");
    MTheapStream dst(512, 512);
    EXPECT_EQ(dst.copy(&src), MTstream::Ok);
    EXPECT_EQ(contents(dst), "hello");
}

TEST(McodeStream, FileStreamRoundTripAndErrors)
{
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs("xx", f); // the stream starts behind these
    MTfileStream s(f);
    EXPECT_EQ(s.status(), MTstream::Ok);
    EXPECT_EQ(s.start_offset(), 2);

    unsigned int n = 0;
    EXPECT_EQ(s.write("hello", 5, n), MTstream::Ok);
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(s.flush(), MTstream::Ok);
    // Goes back to offset 2, where the stream began, so the two x are not read. C requires a flush
    // or a repositioning between writing to a FILE and reading from it.
    EXPECT_EQ(s.rewind(), MTstream::Ok);
    char buf[8] = {};
    EXPECT_EQ(s.read(buf, 8, n), MTstream::Ok); // short read at the end
    EXPECT_EQ(n, 5u);
    EXPECT_STREQ(buf, "hello");
    EXPECT_TRUE(s.eom());
    EXPECT_EQ(s.discard(2), MTstream::Ok);
    EXPECT_EQ(s.read(buf, 2, n), MTstream::Ok);
    EXPECT_EQ(std::string(buf, 2), "lo");
    std::fclose(f);

    // Reading a write-only file fails with the system's error.
    char path[] = "/tmp/kx_mcode_streamXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    FILE* w = fdopen(fd, "w");
    ASSERT_NE(w, nullptr);
    MTfileStream ws(w);
    int32_t st = ws.read(buf, 1, n);
    // A positive status here is an errno value, and status_text() then returns the system's text
    // for it.
    EXPECT_GT(st, 0);
    EXPECT_EQ(n, 0u);
    EXPECT_STREQ(ws.status_text(), std::strerror(st));
    std::fclose(w);
    unlink(path);
}

TEST(McodeStream, FileStreamOnPipeCannotRewind)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    FILE* r = fdopen(fds[0], "r");
    ASSERT_NE(r, nullptr);
    MTfileStream s(r);
    EXPECT_EQ(s.start_offset(), -1);
    // A pipe has no position, so finding the start offset fails with ESPIPE; the stream keeps -1
    // and rewind() refuses.
    EXPECT_EQ(s.status(), ESPIPE);
    EXPECT_EQ(s.rewind(), MTstream::Error);
    std::fclose(r);
    close(fds[1]);
}

TEST(McodeStream, ReadCString)
{
    unsigned char bytes[] = {0x61, 0x62, 0x63, 0x00, 0x64, 0x65, 0x66};
    MTbufferStream s(bytes, sizeof bytes);
    // The returned text is allocated and must be released with free(). The terminator is consumed
    // as well, so the next byte read is d.
    char* str = MTreadCString(&s);
    ASSERT_NE(str, nullptr);
    EXPECT_STREQ(str, "abc");
    std::free(str);
    char next = 0;
    unsigned int n = 0;
    s.read(&next, 1, n);
    EXPECT_EQ(next, 'd');

    MTbufferStream unterminated(bytes, 3);
    // Three bytes without a zero: the stream ends before the text is complete, and the result is
    // null, not a partial text.
    EXPECT_EQ(MTreadCString(&unterminated), nullptr);

    // Longer than the inline buffer of the scratch stream.
    std::vector<unsigned char> longer(3000, 'k');
    longer.push_back(0);
    MTbufferStream ls(longer.data(), static_cast<unsigned int>(longer.size()));
    str = MTreadCString(&ls);
    ASSERT_NE(str, nullptr);
    EXPECT_EQ(std::strlen(str), 3000u);
    std::free(str);
}
