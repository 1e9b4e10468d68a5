// The udx transport and element encodings: wire forms written to files,
// and round trips over a Unix-domain connection.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "udx_io.h"
#include "udx_test_dir.h"

namespace {

// Checks the udx channels from both ends: the exact bytes that the integer and double encodings
// put into a file, and the values that come back over a Unix-domain connection. The wire tests go
// through wire(), which opens a channel, lets the caller send, flushes, closes and reads the file
// back. The connection tests open the server first, then the client, and accept the peer with
// set_exchange_mode_io before moving data. The udx error code is shared state that outlives a
// channel, so the fixture clears it around each test.
class Udx : public ::testing::Test {
protected:
    void SetUp() override { udx_reseterror(); }
    void TearDown() override { udx_reseterror(); }
    TempDir dir;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The bytes one transfer writes to a file channel.
template <class Send>
std::string wire(const std::string& file, bool xdr, Send send) {
    udx_io_rep chan;
    const int fd = xdr ? new_udx_io(&chan, FILE_WRITE, file.c_str(), "", 0, 0)
                       : new_udx_io_none(&chan, FILE_WRITE, file.c_str(), "", 0, 0);
    // An EXPECT, since the ASSERT macros return without a value and this function returns a
    // string.
    EXPECT_GT(fd, 0);
    send(chan);
    // The channel is flushed and closed before the file is read, so that no bytes are still
    // waiting in its buffer.
    udx_flush(&chan);
    udx_close(&chan);
    return slurp(file);
}

std::string bytes(std::initializer_list<int> b) {
    std::string s;
    // The list holds ints because values such as 0xF0 do not fit a signed char and would be
    // refused as narrowing in a list of char.
    for (int x : b) s.push_back(static_cast<char>(x));
    return s;
}

TEST_F(Udx, IntegerAndDoubleWireForms) {
    const int one = 1;
    const double d = 1.0;
    EXPECT_EQ(wire(dir.path + "/a", false, [&](udx_io_rep& c) { send_1_int(&c, &one, 4); }),
              bytes({1, 0, 0, 0}));
    EXPECT_EQ(wire(dir.path + "/b", true, [&](udx_io_rep& c) { send_1_int(&c, &one, 4); }),
              bytes({0, 0, 0, 1}));
    const short s = 0x0102;
    EXPECT_EQ(wire(dir.path + "/c", true, [&](udx_io_rep& c) { send_1_int(&c, &s, 2); }), bytes({1, 2}));
    struct Mode {
        bool xdrChannel;
        int (*set)(udx_io_rep*, udx_ieee_rep*, int, int);
        std::string expected;
    };
    // 1.0 is 0x3FF0000000000000. With set_exchange_mode_ieee_none its eight bytes go out in memory
    // order on either channel. With set_exchange_mode_ieee the high word goes first and each word
    // takes the channel's integer form: 3F F0 00 00 on an XDR channel, 00 00 F0 3F on a native
    // one, then four zero bytes.
    const Mode modes[] = {
        {false, set_exchange_mode_ieee_none, bytes({0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
        {true, set_exchange_mode_ieee_none, bytes({0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
        {true, set_exchange_mode_ieee, bytes({0x3F, 0xF0, 0, 0, 0, 0, 0, 0})},
        {false, set_exchange_mode_ieee, bytes({0, 0, 0xF0, 0x3F, 0, 0, 0, 0})},
    };
    int k = 0;
    for (const Mode& m : modes) {
        const std::string got = wire(dir.path + "/d" + std::to_string(k++), m.xdrChannel, [&](udx_io_rep& c) {
            udx_ieee_rep ieee;
            m.set(&c, &ieee, 0, 0);
            send_n_ieee(&c, &ieee, &d, 8, 8);
        });
        // k has already been advanced when the file name was made, so the first row is reported as
        // mode 1.
        EXPECT_EQ(got, m.expected) << "mode " << k;
    }
}

TEST_F(Udx, SizesAndTotals) {
    const int v[2] = {7, 8};
    const long big = 5;
    // The last two arguments are the element size and the total, both in bytes. A total of 2 holds
    // no whole 4-byte element, so nothing is written and the result is 0.
    EXPECT_EQ(wire(dir.path + "/a", false, [&](udx_io_rep& c) { EXPECT_EQ(send_n_int(&c, v, 4, 2), 0); }), "");
    EXPECT_EQ(wire(dir.path + "/b", false, [&](udx_io_rep& c) {
                  // An 8-byte integer is refused with error 15, and the file stays empty.
                  EXPECT_EQ(send_1_int(&c, &big, 8), 0);
                  EXPECT_EQ(udx_geterror(), 15);
                  EXPECT_STREQ(udx_geterrormsg(15), "Size (Write)");
              }),
              "");
    udx_reseterror();
    // Reverse order: the last element first.
    EXPECT_EQ(wire(dir.path + "/c", false, [&](udx_io_rep& c) { send_i_n_int(&c, v, 4, 8); }),
              bytes({8, 0, 0, 0, 7, 0, 0, 0}));
}

TEST_F(Udx, ErrorsAreSticky) {
    // The first error wins: setting 7 returns 7, while setting 9 on top returns 0 and leaves 7 in
    // place. A test that provokes an error on purpose therefore has to reset before it can check
    // the next one.
    EXPECT_EQ(udx_seterror(7), 7);
    EXPECT_EQ(udx_seterror(9), 0);
    EXPECT_EQ(udx_geterror(), 7);
    EXPECT_EQ(udx_noerror(), 0);
    EXPECT_EQ(udx_reseterror(), 0);
    EXPECT_EQ(udx_noerror(), 1);
    EXPECT_STREQ(udx_geterrormsg(24), "Socket ");
}

TEST_F(Udx, PipeTypesSetNothingUp) {
    udx_io_rep chan;
    // A marker value: if it is still there at the end, neither call touched the descriptor.
    chan.fd = -7;
    EXPECT_EQ(new_udx_io(&chan, PIPE_STDOUT, nullptr, "", 0, 0), 0);
    EXPECT_EQ(new_udx_io_none(&chan, PIPE_STDIN, nullptr, "", 0, 0), 0);
    EXPECT_EQ(chan.fd, -7);
}

TEST_F(Udx, UnixServerOnAnExistingPathFails) {
    const std::string path = dir.path + "/sock";
    std::ofstream(path) << "x";
    udx_io_rep chan;
    EXPECT_EQ(new_udx_io_none(&chan, UNICAST_UNIXDOMAIN_SERVER, path.c_str(), "", 0, 0), -1);
    EXPECT_EQ(udx_geterror(), 18);
}

// The Unix-domain server accepts a peer of its own user only.
TEST_F(Udx, UnixServerRefusesPeerOfAnotherUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    const std::string path = dir.path + "/sock";
    // The other user must be able to enter the directory and, further down, to write to the
    // socket; otherwise the connect would fail on file permissions and the peer check would never
    // be reached.
    chmod(dir.path.c_str(), 0777);
    for (const uid_t peer : {uid_t(65534), geteuid()}) {
        udx_reseterror();
        // The socket file of the previous round has to go, because a server refuses a path that
        // already exists.
        unlink(path.c_str());
        udx_io_rep server;
        ASSERT_GE(new_udx_io_none(&server, UNICAST_UNIXDOMAIN_SERVER, path.c_str(), "", 0, 0), 0);
        chmod(path.c_str(), 0777);
        const pid_t child = fork();
        if (child == 0) {
            // The exit status tells the failures apart: 3 when the user could not be changed, 2
            // when the connect failed, 0 when it succeeded. _exit keeps the child from running the
            // test program's own exit handlers.
            if (peer != geteuid() && setuid(peer) != 0) _exit(3);
            udx_io_rep c;
            _exit(new_udx_io_none(&c, UNICAST_UNIXDOMAIN_CLIENT, path.c_str(), "", 0, 0) >= 0 ? 0 : 2);
        }
        // The peer is judged here, at the accept. The client's connect has succeeded by then in
        // both rounds, so the child's status is 0 even for the refused user.
        const int r = set_exchange_mode_io(&server, 0, UNICAST_UNIXDOMAIN_SERVER);
        int status = -1;
        waitpid(child, &status, 0);
        ASSERT_EQ(WEXITSTATUS(status), 0);
        if (peer == geteuid()) {
            EXPECT_EQ(r, 1);
            EXPECT_EQ(udx_geterror(), 0);
        } else {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(udx_geterror(), 5);
        }
        udx_close(&server);
    }
}

// Random integers and doubles sent over a Unix-domain connection in both
// encodings come back unchanged, across several buffer fills.
TEST_F(Udx, RandomRoundTripOverUnixDomain) {
    // A fixed seed gives the same data in each run, so a failure can be repeated.
    std::mt19937_64 rng(28);
    for (int xdr = 0; xdr < 2; ++xdr) {
        const std::string path = dir.path + "/s" + std::to_string(xdr);
        auto open = xdr ? new_udx_io : new_udx_io_none;
        udx_io_rep server, client;
        ASSERT_GE(open(&server, UNICAST_UNIXDOMAIN_SERVER, path.c_str(), "", 0, 0), 0);
        // One thread plays both ends: the connect completes against the listening socket before
        // the server accepts it in the next step.
        ASSERT_GE(open(&client, UNICAST_UNIXDOMAIN_CLIENT, path.c_str(), "", 0, 0), 0);
        ASSERT_EQ(set_exchange_mode_io(&server, 0, UNICAST_UNIXDOMAIN_SERVER), 1);
        // The listening socket closes once the peer is in: nobody else gets in.
        udx_io_rep third;
        EXPECT_LT(open(&third, UNICAST_UNIXDOMAIN_CLIENT, path.c_str(), "", 0, 0), 0);
        udx_close(&third);
        // The refused third client leaves its error behind; uncleared, it would stay to the end
        // and fail the check after the rounds.
        udx_reseterror();
        udx_ieee_rep out, in;
        // Both ends need the same double encoding, or the two words of a double would arrive
        // exchanged.
        set_exchange_mode_ieee(&client, &out, 0, 0);
        set_exchange_mode_ieee(&server, &in, 0, 0);
        for (int round = 0; round < 20; ++round) {
            const int n = 1 + static_cast<int>(rng() % 300);
            std::vector<int> ints(static_cast<size_t>(n));
            std::vector<double> doubles(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                ints[static_cast<size_t>(i)] = static_cast<int>(rng());
                // A 64-bit integer divided by 7 is always finite, so the vectors can be compared
                // with ==, which a NaN would break.
                doubles[static_cast<size_t>(i)] = static_cast<double>(static_cast<int64_t>(rng())) / 7.0;
            }
            ASSERT_EQ(send_n_int(&client, ints.data(), 4, 4 * n) > 0, true);
            ASSERT_GT(send_n_ieee(&client, &out, doubles.data(), 8, 8 * n), 0);
            // Without the flush the tail of the data could stay in the client's buffer, and the
            // read below, in the same thread, would wait for it in vain.
            udx_flush(&client);
            std::vector<int> ri(static_cast<size_t>(n));
            std::vector<double> rd(static_cast<size_t>(n));
            ASSERT_EQ(read_n_int(&server, ri.data(), 4, 4 * n), n == 1 ? 4 : 4 * n);
            ASSERT_EQ(read_n_ieee(&server, &in, rd.data(), 8, 8 * n), 8 * n);
            ASSERT_EQ(ri, ints) << "xdr " << xdr << " round " << round << " n " << n;
            ASSERT_EQ(rd, doubles) << "xdr " << xdr << " round " << round << " n " << n;
        }
        EXPECT_EQ(udx_geterror(), 0);
        udx_close(&client);
        udx_close(&server);
    }
}

// Descriptors above the limit of an fd_set (a process with many files
// open) are waited on like any other: the accept, reads, writes and the
// read time-out.
TEST_F(Udx, DescriptorsAboveOneThousandTwentyFourWork) {
    rlimit rl;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &rl), 0);
    const rlim_t want = 1300;
    if (rl.rlim_max != RLIM_INFINITY && rl.rlim_max < want) GTEST_SKIP() << "descriptor limit too low";
    const rlimit old = rl;
    // Only the soft limit is raised, within the hard one, which needs no privilege.
    if (rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < want) rl.rlim_cur = want;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &rl), 0);
    std::vector<int> fillers;
    // open() hands out the lowest free descriptor, so once the fillers reach 1100 the sockets
    // opened next must lie above it, beyond the 1024 that an fd_set holds.
    while (fillers.empty() || fillers.back() < 1100) {
        const int fd = open("/dev/null", O_RDONLY);
        ASSERT_GE(fd, 0);
        fillers.push_back(fd);
    }
    const std::string path = dir.path + "/sock";
    udx_io_rep server, client;
    ASSERT_GT(new_udx_io_none(&server, UNICAST_UNIXDOMAIN_SERVER, path.c_str(), "", 0, 0), 1100);
    ASSERT_GT(new_udx_io_none(&client, UNICAST_UNIXDOMAIN_CLIENT, path.c_str(), "", 0, 0), 1100);
    ASSERT_EQ(set_exchange_mode_io(&server, 0, UNICAST_UNIXDOMAIN_SERVER), 1);
    ASSERT_EQ(udx_geterror(), 0);
    std::vector<int> ints(5000), back(5000);
    // The largest value, 4999 * 7919 = 39587081, still fits an int.
    for (size_t k = 0; k < ints.size(); ++k) ints[k] = static_cast<int>(k * 7919);
    EXPECT_EQ(send_n_int(&client, ints.data(), 4, 4 * 5000), 4 * 5000);
    udx_flush(&client);
    EXPECT_EQ(read_n_int(&server, back.data(), 4, 4 * 5000), 4 * 5000);
    EXPECT_EQ(back, ints);
    EXPECT_EQ(udx_geterror(), 0);
    // Nothing more comes: the read ends with its time-out.
    set_read_timeout(1);
    int one = 0;
    // The time-out shows as a result of 0 with error 7, and no value is delivered.
    EXPECT_EQ(read_1_int(&server, &one, 4), 0);
    EXPECT_EQ(udx_geterror(), 7);
    udx_close(&client);
    udx_close(&server);
    for (int fd : fillers) close(fd);
    setrlimit(RLIMIT_NOFILE, &old);
    // A channel whose open failed holds no descriptor: its reads fail at
    // once instead of waiting on nothing.
    udx_reseterror();
    udx_io_rep none;
    EXPECT_EQ(new_udx_io_none(&none, UNICAST_UNIXDOMAIN_CLIENT, (dir.path + "/nobody").c_str(), "", 0, 0), -1);
    // Clears the error of the failed open, so that the 11 expected below can only come from the
    // read.
    udx_reseterror();
    EXPECT_EQ(read_1_int(&none, &one, 4), 0);
    EXPECT_EQ(udx_geterror(), 11);
    // The time-out is set without naming a channel, so it would carry over into later tests if it
    // were left at 1.
    set_read_timeout(-1);
    udx_close(&none);
}

}  // namespace
