// Scilab-object messages written to a file channel and read back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "udx_sci.h"

namespace {

// Writes messages to a file with native encodings, reads them back and compares results, sizes and
// error codes. A message is a count, then that many integers forming the packing vector, then the
// data it describes: pairs of an integer run length and a double run length. The size of a message
// is counted in doubles, with each integer run rounded up to whole doubles. image() builds the
// expected memory layout independently of the library, and write() and openRead() put the two ends
// on the same file, one after the other.
class UdxSci : public ::testing::Test {
protected:
    void SetUp() override {
        udx_reseterror();
        char t[] = "/tmp/kxudxsXXXXXX";
        dir = mkdtemp(t);
        file = dir + "/m";
    }
    void TearDown() override {
        udx_reseterror();
        // The file goes first, because rmdir removes only an empty directory.
        unlink(file.c_str());
        rmdir(dir.c_str());
    }
    // Writes the messages (count, vector, image) with native encodings.
    void write(const std::vector<std::pair<std::vector<int>, std::vector<double>>>& messages) {
        udx_sci_rep out;
        ASSERT_GT(udx_new_sci_none(&out, FILE_WRITE, file.c_str(), "", 0, 0), 0);
        set_exchange_mode_sci_none(&out, 0, FILE_WRITE);
        for (const auto& m : messages)
            udx_sci_send_obj(&out, static_cast<int>(m.first.size()), m.first.data(), m.second.data());
        udx_flush_sci(&out);
        udx_close(&out.io);
    }
    void openRead(udx_sci_rep& in) {
        ASSERT_GT(udx_new_sci_none(&in, FILE_READ, file.c_str(), "", 0, 0), 0);
        set_exchange_mode_sci_none(&in, 0, FILE_READ);
    }
    std::string dir, file;
};

off_t fileSize(const std::string& f) {
    struct stat st;
    return stat(f.c_str(), &st) == 0 ? st.st_size : -1;
}

// An image of `doubles` doubles whose integer slots are 100, 101, ... and
// whose double slots are 0.5, 1.5, ... as the packing vector lays them out.
std::vector<double> image(const std::vector<int>& p, size_t doubles) {
    std::vector<double> img(doubles, 0.0);
    char* base = reinterpret_cast<char*>(img.data());
    // Two cursors over the same memory: ic counts 4-byte slots and dc 8-byte slots. For (4, 3) the
    // integers fill bytes 0 to 15 and the doubles take double slots 2, 3 and 4, so the image is 5
    // doubles long.
    long ic = 0, dc = 0;
    int iv = 100;
    double dv = 0.5;
    for (size_t k = 0; k + 1 < p.size(); k += 2) {
        // memcpy lets integers be placed inside an array of doubles without breaking the aliasing
        // rules.
        for (int i = 0; i < p[k]; ++i, ++iv) std::memcpy(base + 4 * (ic + i), &iv, 4);
        ic += p[k];
        dc += (p[k] + 1) / 2;
        for (int d = 0; d < p[k + 1]; ++d, dv += 1) std::memcpy(base + 8 * (dc + d), &dv, 8);
        dc += p[k + 1];
        // The integer cursor moves on by the plain run length and is not rounded up. After (3, 1)
        // it stands at 3 + 2 = 5, although the double cursor is at 3, which is integer slot 6.
        ic += 2L * p[k + 1];
    }
    return img;
}

TEST_F(UdxSci, SizesFitAndMisfit) {
    const std::vector<int> p = {4, 3};
    const std::vector<double> img = image(p, 5);
    write({{p, img}, {p, img}, {{}, {}}});
    // Each full message takes 4 bytes for the count, 8 for the packing vector, 16 for four
    // integers and 24 for three doubles, 52 together; the empty one is its count alone.
    EXPECT_EQ(fileSize(file), 52 * 2 + 4);
    udx_sci_rep in;
    openRead(in);
    std::vector<double> small(4), big(5);
    // Too small: nothing further stored, the message is consumed.
    EXPECT_EQ(udx_sci_read_obj(&in, small.data(), 4), -5);
    EXPECT_EQ(udx_sci_read_obj(&in, big.data(), 5), 5);
    EXPECT_EQ(std::memcmp(big.data(), img.data(), 5 * 8), 0);
    // Count 0: the count alone, size 0.
    EXPECT_EQ(udx_sci_read_obj(&in, big.data(), 5), 0);
    EXPECT_EQ(udx_geterror(), 0);
    udx_close(&in.io);
}

TEST_F(UdxSci, CursorsOfAnOddIntegerRun) {
    // (3, 1): the double goes to double position 2; with (1, 0) after it
    // the integer cursor stands at 5 (it lies on the double's upper half).
    const std::vector<int> p1 = {3, 1};
    const std::vector<int> p = {3, 1, 1, 0};
    const std::vector<double> img = image(p, 4);
    write({{p1, image(p1, 3)}, {p, img}});
    udx_sci_rep in;
    openRead(in);
    std::vector<double> got(4, 0.0);
    EXPECT_EQ(udx_sci_read_obj(&in, got.data(), 3), 3);
    // Checked on the first message only: in the second one the integer 103 is stored later, over
    // the upper half of this double.
    EXPECT_EQ(got[2], 0.5);
    EXPECT_EQ(udx_sci_read_obj(&in, got.data(), 4), 4);
    int fifth = 0;
    // Integer slot 5 is bytes 20 to 23, the upper half of double slot 2; 103 is the fourth
    // integer, after 100, 101 and 102.
    std::memcpy(&fifth, reinterpret_cast<char*>(got.data()) + 4 * 5, 4);
    EXPECT_EQ(fifth, 103);
    udx_close(&in.io);
}

TEST_F(UdxSci, BadCountsAreRefusedBeforeAnythingIsStored) {
    // A count must be neither negative, nor odd (it describes pairs), nor above UDX_SCI_MAX_COUNT.
    for (int bad : {-2, 3, UDX_SCI_MAX_COUNT + 2}) {
        udx_reseterror();
        udx_io_rep out;
        ASSERT_GT(new_udx_io_none(&out, FILE_WRITE, file.c_str(), "", 0, 0), 0);
        send_1_int(&out, &bad, 4);
        udx_flush(&out);
        udx_close(&out);
        udx_sci_rep in;
        openRead(in);
        // The sevens show whether a refused read stored anything.
        double buf[4] = {7, 7, 7, 7};
        EXPECT_EQ(udx_sci_read_obj(&in, buf, 4), -1) << bad;
        EXPECT_EQ(udx_geterror(), 3) << bad;
        EXPECT_EQ(buf[0], 7);
        udx_close(&in.io);
        unlink(file.c_str());
    }
    udx_reseterror();
    // Here the count of 2 is acceptable but the first run length is negative; the refusal has the
    // same result and error.
    write({{{-1, 2}, std::vector<double>(4)}});
    udx_sci_rep in;
    openRead(in);
    double buf[4];
    EXPECT_EQ(udx_sci_read_obj(&in, buf, 4), -1);
    EXPECT_EQ(udx_geterror(), 3);
    udx_close(&in.io);
}

// Reads the peak resident memory of the process from the kernel's status file, in KiB, or -1 when
// it is not found. The peak never falls by itself, so only the difference between two calls says
// something about the work between them.
long peak_kib() {
    FILE* f = std::fopen("/proc/self/status", "r");
    char line[256];
    long kib = -1;
    while (f && std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atol(line + 6);
    if (f) std::fclose(f);
    return kib;
}

// A head announcing 2^27 doubles (a gigabyte) of which two come: the read
// fails at the end of the data without having taken the gigabyte.
TEST_F(UdxSci, VectorReadTakesMemoryAsTheRunsArrive) {
    udx_io_rep out;
    ASSERT_GT(new_udx_io_none(&out, FILE_WRITE, file.c_str(), "", 0, 0), 0);
    const int head[3] = {2, 0, 1 << 27};
    const double two[2] = {1.0, 2.0};
    send_n_int(&out, head, 4, 12);
    // The two doubles go out as four 4-byte integers, which on a native channel leaves their bytes
    // as they are.
    send_n_int(&out, two, 4, 16);
    udx_flush(&out);
    udx_close(&out);
    const long before = peak_kib();
    udx_sci_rep in;
    openRead(in);
    std::vector<double> image;
    EXPECT_EQ(udx_sci_read_obj_vec(&in, image), -1);
    EXPECT_NE(udx_geterror(), 0);
    // The limit is 64 MiB, far below the announced gigabyte.
    EXPECT_LT(peak_kib() - before, 64 * 1024);
    udx_close(&in.io);
}

// Random packing vectors: what is read back equals the image sent.
TEST_F(UdxSci, RandomRoundTrip) {
    std::mt19937 rng(103);
    std::vector<std::pair<std::vector<int>, std::vector<double>>> sent;
    std::vector<long> sizes;
    for (int m = 0; m < 30; ++m) {
        std::vector<int> p;
        long size = 0;
        // Between 0 and 5 pairs, so messages with an empty packing vector occur too.
        const int pairs = static_cast<int>(rng() % 6);
        for (int k = 0; k < pairs; ++k) {
            const int i = static_cast<int>(rng() % 9), d = static_cast<int>(rng() % 5);
            p.push_back(i);
            p.push_back(d);
            size += (i + 1) / 2 + d;
        }
        // One double more than needed, so that the buffer is not empty even for a message of size
        // 0.
        sent.emplace_back(p, image(p, static_cast<size_t>(size) + 1));
        sizes.push_back(size);
    }
    write(sent);
    udx_sci_rep in;
    openRead(in);
    for (size_t m = 0; m < sent.size(); ++m) {
        std::vector<double> got(static_cast<size_t>(sizes[m]) + 1, 0.0);
        ASSERT_EQ(udx_sci_read_obj(&in, got.data(), static_cast<int>(got.size())), sizes[m]) << m;
        // Slots that no run fills compare equal because both buffers start out as zeros.
        ASSERT_EQ(std::memcmp(got.data(), sent[m].second.data(), static_cast<size_t>(sizes[m]) * 8), 0)
            << "message " << m;
    }
    udx_close(&in.io);
}

}  // namespace

// Pins the character table in both directions. An upper-case letter has the negative code of its
// lower-case one (a is 10, A is -10), and bytes from 0x80 up have their value plus 100, so 0xE9,
// which is 233, gives 333.
TEST(UdxSciCodes, CharactersAndCodes) {
    const struct {
        char c;
        int code;
    } to_code[] = {{'5', 5}, {'a', 10}, {'A', -10}, {'$', 39}, {' ', 40}, {'?', -38}, {'\t', -40},
                   {'"', -53}, {'@', -61}, {'\n', 40}, {'\xe9', 333}, {'\x80', 228}, {'\xff', 355},
                   {'^', 62}, {'\\', 49}};
    for (const auto& t : to_code) EXPECT_EQ(udx_char_to_code(t.c), t.code) << int(t.c);
    const struct {
        // Codes that belong to no character give '!': 227 and 356 lie just outside the range 228
        // to 355 of the high bytes. For a digit the sign does not matter, so -5 is still '5'.
        int code;
        char c;
    } to_char[] = {{-5, '5'}, {99, '!'}, {-63, '!'}, {227, '!'}, {356, '!'}, {333, '\xe9'},
                   {-35, 'Z'}, {-49, '$'}, {53, '\''}};
    for (const auto& t : to_char) EXPECT_EQ(udx_code_to_char(t.code), t.c) << t.code;
    for (int c = 0; c < 256; ++c) {
        const int code = udx_char_to_code(static_cast<char>(c));
        // Code 40 is the blank, but other characters such as the newline share it and cannot come
        // back, so the round trip is asked of the blank and of characters with another code.
        if (code != 40 || c == ' ') {
            EXPECT_EQ(udx_code_to_char(code), static_cast<char>(c)) << c;
        }
    }
}
