// The exact wire forms of the Scilab link. The module starts a stand-in
// for Scilab (this test program, started through a scilab-cli script in a
// fake Scilab folder) that records what the kernel sends and answers with
// prepared messages.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "numlink_kalix.h"

namespace {

using namespace numlink_test;

// --- the stand-in for Scilab --------------------------------------------------
// Runs before main when this program is started as the stand-in: connects
// to the socket (unless told to stay silent), writes the prepared bytes and
// records everything it reads until the kernel closes the channel.
int stand_in() {
    const char* mode = std::getenv("NUMLINK_FAKE_SCILAB");
    if (!mode) return 0;
    const char* path = std::getenv("NUMLINK_FAKE_SOCKET");
    if (std::strcmp(mode, "silent") == 0 || !path) {
        sleep(30);
        _exit(0);
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path, sizeof a.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) _exit(2);
    // "close-once": the first stand-in closes its end at once and stays
    // alive; the ones started after it record.
    if (std::strcmp(mode, "close-once") == 0) {
        const std::string mark = std::string(std::getenv("NUMLINK_FAKE_OUT")) + ".closed";
        if (access(mark.c_str(), F_OK) != 0) {
            std::ofstream(mark) << "x";
            close(fd);
            sleep(30);
            _exit(0);
        }
    }
    std::ifstream in(std::getenv("NUMLINK_FAKE_IN"), std::ios::binary);
    const std::string prepared((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // NUMLINK_FAKE_SPLIT=n: the first n bytes, a pause longer than the
    // kernel's read time-out (NUMLINK_FAKE_PAUSE seconds, 4 by default;
    // with NUMLINK_FAKE_GO, until that file is there), then the rest.
    const char* split = std::getenv("NUMLINK_FAKE_SPLIT");
    size_t first = split ? std::min(prepared.size(), static_cast<size_t>(std::atol(split))) : prepared.size();
    if (first && write(fd, prepared.data(), first) < 0) _exit(3);
    if (first < prepared.size()) {
        const char* pause = std::getenv("NUMLINK_FAKE_PAUSE");
        if (const char* go = std::getenv("NUMLINK_FAKE_GO"))
            for (int k = 0; k < 15000 && access(go, F_OK) != 0; ++k) usleep(20000);
        else
            sleep(pause ? static_cast<unsigned>(std::atoi(pause)) : 4);
        if (write(fd, prepared.data() + first, prepared.size() - first) < 0) _exit(3);
    }
    const int out = open(std::getenv("NUMLINK_FAKE_OUT"), O_WRONLY | O_CREAT | O_APPEND, 0600);
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        if (write(out, buf, static_cast<size_t>(n)) < 0) break;
    }
    _exit(0);
}
const int stand_in_done = stand_in();

// A byte image of ints (32 bits) and doubles in native order.
struct Wire {
    std::string bytes;
    Wire& i(std::initializer_list<int32_t> v) {
        for (int32_t x : v) bytes.append(reinterpret_cast<const char*>(&x), 4);
        return *this;
    }
    Wire& d(std::initializer_list<double> v) {
        for (double x : v) bytes.append(reinterpret_cast<const char*>(&x), 8);
        return *this;
    }
    // One object of a single pair: count 2, the pair, the runs.
    Wire& obj(std::initializer_list<int32_t> ints, std::initializer_list<double> dbls) {
        i({2, static_cast<int32_t>(ints.size()), static_cast<int32_t>(dbls.size())});
        i(ints);
        return d(dbls);
    }
    // The mode scalar that starts every transfer to Scilab.
    Wire& mode(double m = 0.0) { return obj({1, 1, 1, 0}, {m}); }
};

std::string hex(const std::string& b) {
    std::ostringstream o;
    for (size_t k = 0; k < b.size(); ++k) {
        if (k && k % 4 == 0) o << ' ';
        char h[3];
        std::snprintf(h, sizeof h, "%02x", static_cast<unsigned char>(b[k]));
        o << h;
    }
    return o.str();
}

// An input and a text its answer holds.
struct Shows {
    const char* input;
    const char* shows;
};

// Each input, run in turn, answers with its text.
void expect_shows(Kalix& k, std::initializer_list<Shows> cases) {
    for (const Shows& c : cases) {
        const std::string o = k.run(c.input);
        EXPECT_TRUE(has(o, c.shows)) << c.input << "\n" << o;
    }
}

class NumlinkWire : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/kxnumwireXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        root = dir;
        char self[PATH_MAX] = {0};
        ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
        // SCI is root/sci/share/scilab; the start program runs
        // $SCI/../../bin/scilab-cli, here the stand-in.
        ASSERT_EQ(std::system(("mkdir -p '" + root + "/sci/share/scilab' '" + root + "/sci/bin' '" + root +
                               "/tmp'").c_str()),
                  0);
        const std::string cli = root + "/sci/bin/scilab-cli";
        std::ofstream(cli) << "#!/bin/sh\nNUMLINK_FAKE_SOCKET=\"$6\" exec '" << self << "'\n";
        chmod(cli.c_str(), 0700);
        in = root + "/in";
        out = root + "/out";
    }
    void TearDown() override {
        if (!root.empty() && std::system(("rm -rf '" + root + "'").c_str()) != 0) ADD_FAILURE();
    }
    std::vector<std::string> env(const char* mode = "record") const {
        return {"ZEL_SCI=" + root + "/sci/share/scilab", "TMPDIR=" + root + "/tmp",
                std::string("NUMLINK_FAKE_SCILAB=") + mode, "NUMLINK_FAKE_IN=" + in, "NUMLINK_FAKE_OUT=" + out};
    }
    void prepare(const std::string& bytes) const { std::ofstream(in, std::ios::binary) << bytes; }
    // What the stand-in recorded once it holds at least size bytes.
    std::string recorded(size_t size) const {
        std::string got;
        for (int k = 0; k < 200; ++k) {
            std::ifstream f(out, std::ios::binary);
            got.assign((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            if (got.size() >= size) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return got;
    }
    std::string root, in, out;
};

TEST_F(NumlinkWire, KernelValuesTravelInScilabLayout) {
    prepare("");
    Kalix k(env());
    ASSERT_TRUE(k.startLink());
    // Library elements: their domains name their Scilab form.
    k.run("D1 := newDomain(\"D1\"): D1::numlinkType := 1: M := new(D1, 2, 2, array(1..2, 1..2, [[1, 2], [3, 4]])):");
    k.run("D5 := newDomain(\"D5\"): D5::numlinkType := 5: D5::_index := (x, i, j) -> extop(x, 3)[i, j]:");
    k.run("P := new(D5, 1, 2, array(1..1, 1..2, [[poly(2*y, [y]), poly(3, [y])]])):");
    k.run("D9 := newDomain(\"D9\"): D9::numlinkType := 9:");
    k.run("S := new(D9, 3, 3, [poly(7*X^3, [X]), poly(0, [X]), poly(5*X, [X])]):");
    k.run("D8 := newDomain(\"D8\"): D8::numlinkType := 8: B := new(D8, 3, 3, [{2}, {}, {1, 3}]):");
    k.run("D2 := newDomain(\"D2\"): D2::numlinkType := 2: C := new(D2, 1, 2, array(1..1, 1..2, [[1 + I, 2]])):");
    k.run("D3 := newDomain(\"D3\"): D3::numlinkType := 3: D3::degree := x -> degree(extop(x, 1)):");
    k.run("D3::indets := x -> indets(op(extop(x, 1), 2)): D3::coeff := (x, k) -> coeff(extop(x, 1), k):");
    k.run("Q := new(D3, poly(2*t^2 + 1, [t])):");
    struct Case {
        const char* value;
        Wire wire;
    };
    Wire list;  // the offsets example: [2, "ab"]
    list.mode().i({6, 6, 0, 4, 1, 8, 0, 15, 2, 1, 4, 8, 0, 1, 1, 1, 0}).d({2.0}).i({10, 1, 1, 0, 1, 3, 10, 11});
    const Case cases[] = {
        {"7", Wire().mode().obj({1, 1, 1, 0}, {7.0})},
        {"1/4", Wire().mode().obj({1, 1, 1, 0}, {0.25})},
        {"2 + 3*I", Wire().mode().obj({1, 1, 1, 1}, {2.0, 3.0})},
        {"\"Ab c\"", Wire().mode().obj({10, 1, 1, 0, 1, 5, -10, 11, 40, 12}, {})},
        {"\"a$\"", Wire().mode().obj({10, 1, 1, 0, 1, 3, 10, 39}, {})},
        {"\"abc\"", Wire().mode().obj({10, 1, 1, 0, 1, 4, 10, 11, 12, 0}, {})},
        // A line feed has no code and becomes a blank; each byte of a UTF-8
        // character travels as 100 plus its value.
        {"\"\\n\xc3\xa9?\"", Wire().mode().obj({10, 1, 1, 0, 1, 5, 40, 295, 269, -38}, {})},
        {"\"\"", Wire().mode().obj({10, 1, 1, 0, 1, 1}, {})},
        {"UNKNOWN", Wire().mode().obj({4, 1, 1, 0}, {})},
        {"array(1..2, [TRUE, FALSE])", Wire().mode().obj({4, 1, 2, 1, 0, 0}, {})},
        {"array(1..2, 1..3, [[1, 2, 3], [4, 5, 6]])", Wire().mode().obj({1, 2, 3, 0}, {1, 4, 2, 5, 3, 6})},
        {"poly(x^2 + 3, [x])", Wire().mode().obj({2, 1, 1, 0, 33, 40, 40, 40, 1, 4}, {3.0, 0.0, 1.0})},
        {"poly(alpha + 1, [alpha])",
         Wire().mode().obj({2, 1, 1, 0, 10, 21, 25, 17, 1, 3}, {1.0, 1.0})},
        {"array(1..2, [poly(x + 1, [x]), poly(x^2, [x])])",
         Wire().mode().obj({2, 1, 2, 0, 33, 40, 40, 40, 1, 3, 6, 0}, {1, 1, 0, 0, 1})},
        {"M", Wire().mode().obj({1, 2, 2, 0}, {1, 3, 2, 4})},
        {"C", Wire().mode().obj({1, 1, 2, 1}, {1, 1, 2, 0})},
        {"Q", Wire().mode().obj({2, 1, 1, 0, 29, 40, 40, 40, 1, 4}, {1, 0, 2})},
        {"P", Wire().mode().obj({2, 1, 2, 0, 34, 40, 40, 40, 1, 3, 4, 0}, {0, 2, 3})},
        {"S", Wire().mode(1.0).obj({5, 3, 3, 0, 2, 1, 0, 1, 3, 1}, {5, 7})},
        {"S, TRUE", Wire().mode(0.0).obj({5, 3, 3, 0, 2, 1, 0, 1, 3, 1}, {5, 7})},
        {"S, 5", Wire().mode(1.0).obj({5, 3, 3, 0, 2, 1, 0, 1, 3, 1}, {5, 7})},
        {"B", Wire().mode().obj({6, 3, 3, 0, 3, 1, 0, 2, 2, 1, 3, 0}, {})},
        {"[]", Wire().mode().i({2, 4, 0, 15, 0, 1, 0})},
        {"[2, \"ab\"]", list},
    };
    std::string expected;
    for (const Case& c : cases) {
        const std::string o = k.run(std::string("numlink::toscilab(") + c.value + ");");
        EXPECT_TRUE(has(o, "TRUE")) << c.value << "\n" << o;
        const size_t from = expected.size();
        expected += c.wire.bytes;
        const std::string got = recorded(expected.size());
        EXPECT_EQ(hex(got.substr(from)), hex(c.wire.bytes)) << c.value;
        expected = got.size() > expected.size() ? got.substr(0, expected.size()) : got;
    }
    // Every number in the range of doubles goes as the nearest double, up to
    // the largest; one below the smallest goes as 0.0. A value holding a
    // number beyond the range (a complex number whose real part is, RD_INF,
    // RD_NAN) is refused whole: nothing of it goes out, so Scilab has nothing
    // to answer, and the next value follows in step.
    const struct {
        const char* value;
        const char* answer;
        Wire wire;
    } limits[] = {
        {"8.988465674e307", "TRUE", Wire().mode().obj({1, 1, 1, 0}, {8.988465674e307})},
        {"[1, 2^1100]", "\"CantConvert\"", Wire()},
        {"-8.988465674e307", "TRUE", Wire().mode().obj({1, 1, 1, 0}, {-8.988465674e307})},
        {"2^1023", "TRUE", Wire().mode().obj({1, 1, 1, 0}, {0x1p1023})},
        {"-1.0e308", "TRUE", Wire().mode().obj({1, 1, 1, 0}, {-1.0e308})},
        {"float((2^53 - 1)*2^971)", "TRUE", Wire().mode().obj({1, 1, 1, 0}, {DBL_MAX})},
        {"1.0e-400", "TRUE", Wire().mode().obj({1, 1, 1, 0}, {0.0})},
        {"-2^(-1074)", "TRUE", Wire().mode().obj({1, 1, 1, 0}, {-0x1p-1074})},
        {"2^1024", "\"CantConvert\"", Wire()},
        {"-1.8e308", "\"CantConvert\"", Wire()},
        {"1.0e308*10 + 2*I", "\"CantConvert\"", Wire()},
        {"RD_NAN", "\"CantConvert\"", Wire()},
        {"[RD_INF, 2, RD_NAN]", "\"CantConvert\"", Wire()},
        {"poly(x + 2^1100, [x])", "\"CantConvert\"", Wire()},
        {"4", "TRUE", Wire().mode().obj({1, 1, 1, 0}, {4.0})},
    };
    for (const auto& c : limits) {
        const std::string o = k.run(std::string("numlink::toscilab(") + c.value + ");");
        EXPECT_TRUE(has(o, c.answer)) << c.value << "\n" << o;
        const std::string got = recorded(expected.size() + c.wire.bytes.size());
        EXPECT_EQ(hex(got.substr(std::min(got.size(), expected.size()))), hex(c.wire.bytes)) << c.value;
        expected += c.wire.bytes;
    }
    // A value without a Scilab form writes nothing, and the link stays up:
    // the next value goes out in step.
    const size_t before = recorded(0).size();
    for (const char* value : {"{1}", "numlink::Tlist([2, 1])", "x -> x", "new(numlink::ZELtlist)", "new(D1)",
                              "new(D1, 2, 2)", "new(D5, 1)", "new(D8, 3, 3)", "new(D9)"}) {
        const std::string o = k.run(std::string("numlink::toscilab(") + value + ");");
        EXPECT_TRUE(has(o, "Error: Getting a wrong data type [numlink::toscilab]")) << value << "\n" << o;
        EXPECT_TRUE(has(k.run("numlink::isup();"), "TRUE")) << value;
        EXPECT_EQ(recorded(0).size(), before) << value;
    }
    EXPECT_TRUE(has(k.run("numlink::toscilab(3);"), "TRUE"));
    Wire three;
    three.mode().obj({1, 1, 1, 0}, {3.0});
    EXPECT_EQ(hex(recorded(before + three.bytes.size()).substr(before)), hex(three.bytes));
}

TEST_F(NumlinkWire, ScilabObjectsBecomeKernelValues) {
    Wire w;
    w.obj({1, 2, 2, 0}, {1, 3, 2, 4});                    // 2x2 matrix, column by column
    w.obj({4, 1, 1, 256}, {});                            // boolean: low byte 0
    w.obj({4, 1, 1, 1}, {});                              // TRUE
    w.obj({10, 1, 3, 0, 1, 2, 3, 5, 10, -11, 12, 13}, {});  // 1x3 strings a, B, cd
    w.obj({2, 1, 1, 0, 28, 40, 40, 40, 1, 4}, {1, 0, 2});  // 1 + 2 s^2
    w.obj({1, 0, 0, 0}, {});                              // [] with return type 0
    w.obj({1, 0, 0, 0}, {});                              // [] with return type 1
    w.obj({1, 1, 1, 1}, {2, 0});                          // complex 2 + 0 i
    w.i({4, 4, 0, 4, 1, 15, 1, 1, 4, 1, 1, 1, 0}).d({5});   // list(5)
    w.obj({5, 2, 2, 0, 1, 0, 1, 1}, {7});                 // sparse: 7 in row 2, column 1
    w.obj({5, 2, 2, 0, 1, 0, 1, 1}, {7});                 // the same, return type 1
    w.obj({6, 2, 2, 0, 1, 0, 1, 2}, {});                  // sparse boolean
    w.obj({1, 1, 1, 0}, {9});                             // read in step after it
    w.obj({10, 1, 1, 0, 1, 9, -49, 39, 99, 63, -63, -38, -10, -5}, {});  // "$$!!!?A5"
    w.obj({1, 1, 1, 0}, {3});                             // 3 with return type 1
    w.obj({8, 1, 1, 0}, {});                              // integer matrix: no kernel form
    prepare(w.bytes);
    Kalix k(env());
    ASSERT_TRUE(k.startLink());
    expect_shows(k, {
        {"r := numlink::fromscilab(1): [op(r)], op(r, 0);", "[1.0, 2.0, 3.0, 4.0], 2, 1..2, 1..2"},
        {"numlink::fromscilab();", "FALSE"},
        {"numlink::fromscilab();", "TRUE"},
        {"r := numlink::fromscilab(): [op(r)], op(r, 0);", "[\"a\", \"B\", \"cd\"], 1, 1..3"},
        {"r := numlink::fromscilab(): bool(r = poly(2.0*s^2 + 1.0, [s]));", "TRUE"},
        {"domtype(numlink::fromscilab());", "DOM_NIL"},
        {"numlink::fromscilab(1);", "[FAIL, \"The specified return type for the result is invalid\"]"},
        {"r := numlink::fromscilab(): domtype(r), bool(r = 2.0 + 0.0*I);", "TRUE"},
        {"numlink::fromscilab();", "[5.0]"},
        {"r := numlink::fromscilab(): [op(r)], op(r, 0);", "[0, 0, 7.0, 0], 2, 1..2, 1..2"},
        {"r := numlink::fromscilab(1): [op(r)];", "[0.0, 0.0, 7.0, 0.0]"},
        {"numlink::fromscilab();", "Error"},
        {"numlink::fromscilab();", "9.0"},
        {"numlink::fromscilab();", "\"$$!!!?A5\""},
        {"r := numlink::fromscilab(1): [op(r)], op(r, 0);", "[3.0], 2, 1..1, 1..1"},
        {"numlink::fromscilab();", "Error: Getting a wrong data type [numlink::fromscilab]"},
    });
    // That error ended the link.
    EXPECT_TRUE(has(k.run("numlink::isup();"), "FALSE"));
    EXPECT_TRUE(children_of(k.pid()).empty());
    EXPECT_TRUE(entries(root + "/tmp").empty());
}

TEST_F(NumlinkWire, OversizedOrTooDeepMessagesAreRefused) {
    Wire deep;
    deep.i({2, 4, 0});
    for (int k = 0; k < 70; ++k) deep.i({15, 1, 1, 2});
    deep.i({1, 1, 1, 0}).d({5.0});
    for (const std::string& message : {Wire().i({0x7fffffff}).bytes, Wire().i({2, 4, 0, 1, -1, 1, 0}).bytes,
                                       deep.bytes}) {
        prepare(message);
        Kalix k(env());
        ASSERT_TRUE(k.startLink());
        const std::string o = k.run("numlink::fromscilab();");
        EXPECT_TRUE(has(o, "Error: Getting a wrong data type [numlink::fromscilab]")) << hex(message) << "\n" << o;
        EXPECT_TRUE(has(k.run("numlink::isup();"), "FALSE"));
    }
}

TEST_F(NumlinkWire, ScilabThatNeverConnectsFailsTheStart) {
    Kalix k(env("silent"));
    k.run("loadmod(\"numlink\"):");
    const auto start = std::chrono::steady_clock::now();
    const std::string o = k.run("r := numlink::ZELstart(Quiet): print(r);", 60);
    EXPECT_TRUE(has(o, "FAIL")) << o;
    EXPECT_FALSE(has(o, "Error")) << o;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_TRUE(has(k.run("numlink::isup();"), "FALSE"));
    EXPECT_TRUE(children_of(k.pid()).empty());
    EXPECT_TRUE(entries(root + "/tmp").empty());
    EXPECT_TRUE(has(k.run("numlink::ZELstart();", 60), "Error: Cannot connect with Scilab [numlink::ZELstart]"));
}

TEST_F(NumlinkWire, ComputingTurnsInterruptsAndScilabDeathIntoErrors) {
    prepare("");
    Kalix k(env());
    ASSERT_TRUE(k.startLink());
    EXPECT_TRUE(has(k.run("numlink::ZELisComputing();"), "FALSE"));
    k.run("numlink::ZELstartComputing():");
    EXPECT_TRUE(has(k.run("numlink::ZELisComputing();"), "TRUE"));
    // The stand-in never answers: the interrupt ends the wait.
    k.send("numlink::fromscilab();");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    kill(k.pid(), SIGINT);
    const std::string o = k.run("print(\"after\");", 30);
    EXPECT_TRUE(has(o, "Error: Computation aborted [using hardware floats]")) << o;
    EXPECT_TRUE(has(o, "\"after\"")) << o;
    EXPECT_TRUE(has(k.run("numlink::isup();"), "TRUE"));
    // Scilab dying during a computation is an error of the next step.
    k.run("numlink::ZELstartComputing():");
    ASSERT_EQ(children_of(k.pid()).size(), 1u);
    kill(children_of(k.pid())[0], SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string died = k.run("numlink::fromscilab();", 30);
    EXPECT_TRUE(has(died, "Error: The Scilab client died unexpectedly. Please repeat the computation")) << died;
    EXPECT_TRUE(has(k.run("numlink::isup(), numlink::ZELisComputing();"), "FALSE, FALSE"));
    EXPECT_TRUE(children_of(k.pid()).empty());
    EXPECT_TRUE(entries(root + "/tmp").empty());
}

TEST_F(NumlinkWire, OtherChildrenLeaveTheLinkAndKernelExitEndsScilab) {
    prepare("");
    Kalix k(env());
    ASSERT_TRUE(k.startLink());
    ASSERT_EQ(children_of(k.pid()).size(), 1u);
    const pid_t scilab = children_of(k.pid())[0];
    // Another child of the kernel ending leaves the link alone.
    EXPECT_TRUE(has(k.run("system(\"true\"): numlink::isup();"), "TRUE"));
    ASSERT_TRUE(k.finish());
    bool gone = false;
    for (int n = 0; n < 50 && !gone; ++n) {
        gone = kill(scilab, 0) != 0;
        if (!gone) usleep(100000);
    }
    EXPECT_TRUE(gone);
    EXPECT_TRUE(entries(root + "/tmp").empty());
}

TEST_F(NumlinkWire, ReadThatTimesOutInTheMiddleGoesOnWhereItStopped) {
    Wire w;
    w.obj({1, 1, 3, 0}, {1.5, 2.5, 3.5});
    prepare(w.bytes);
    std::vector<std::string> e = env();
    // Cut inside the second double.
    e.push_back("NUMLINK_FAKE_SPLIT=" + std::to_string(w.bytes.size() - 12));
    Kalix k(e);
    ASSERT_TRUE(k.startLink());
    const auto start = std::chrono::steady_clock::now();
    const std::string o = k.run("r := numlink::fromscilab(1): [op(r)];", 60);
    EXPECT_TRUE(has(o, "[1.5, 2.5, 3.5]")) << o;
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_TRUE(has(k.run("numlink::isup();"), "TRUE"));
}

TEST_F(NumlinkWire, KillRemovesOnlyScilabTemporaryFolders) {
    const std::string keep = root + "/keep", sci = root + "/SCI_TMP_1_x";
    ASSERT_EQ(mkdir(keep.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(sci.c_str(), 0700), 0);
    Kalix k(env());
    k.run("loadmod(\"numlink\"):");
    for (const std::string& dir : {keep, sci}) {
        const std::string o = k.run("numlink::ZELScilabTmpDir := \"" + dir +
                                    "\": numlink::ZELkillclient(): numlink::ZELScilabTmpDir;");
        EXPECT_TRUE(has(o, "\"\"")) << o;
    }
    struct stat st;
    EXPECT_EQ(stat(keep.c_str(), &st), 0);
    EXPECT_NE(stat(sci.c_str(), &st), 0);
}

TEST_F(NumlinkWire, NonFiniteScilabNumbersBecomeKernelInfinitiesInStep) {
    const double inf = HUGE_VAL, nan = std::nan("");
    Wire w;
    w.obj({1, 2, 3, 0}, {1, -inf, nan, 0, inf, -0.0});  // [1 %nan %inf; -%inf 0 -0]
    w.obj({1, 1, 1, 1}, {1, inf});                      // complex(1, %inf)
    w.obj({1, 1, 1, 1}, {-inf, 0});                     // complex(-%inf, 0)
    w.obj({2, 1, 1, 0, 33, 40, 40, 40, 1, 3}, {1, nan});  // 1 + %nan*x
    w.obj({1, 1, 1, 0}, {9});                           // read in step after them
    prepare(w.bytes);
    Kalix k(env());
    ASSERT_TRUE(k.startLink());
    expect_shows(k, {
        {"r := numlink::fromscilab(1): [op(r)];", "[1.0, RD_NAN, RD_INF, RD_NINF, 0.0, 0.0]"},
        {"numlink::fromscilab();", "RD_NAN"},
        {"numlink::fromscilab();", "RD_NINF"},
        {"r := numlink::fromscilab(): coeff(r, 1), coeff(r, 0);", "RD_NAN, 1.0"},
        {"numlink::fromscilab();", "9.0"},
    });
    EXPECT_TRUE(has(k.run("numlink::isup();"), "TRUE"));
}

// Every object is read whole before kernel values are made of it: an error
// while building, or an interrupt in the middle of the object, leaves the
// next object where it starts.
TEST_F(NumlinkWire, ObjectsAreReadWholeSoErrorsKeepTheChannelInStep) {
    Wire w;
    w.obj({1, 1, 3, 0}, {1.5, 2.5, 3.5});  // cut by the stand-in's pause
    const size_t cut = w.bytes.size() - 12;
    // list(1 + 2s, 9): the library's polynomial maker fails.
    w.i({6, 6, 0, 10, 2, 4, 1, 15, 2, 1, 8, 11, 0, 2, 1, 1, 0, 28, 40, 40, 40, 1, 3}).d({1, 2}).i({1, 1, 1, 0}).d({9});
    w.obj({1, 1, 1, 0}, {8});
    // A header that announces more than its object holds.
    w.obj({1, 1, 3, 0}, {4});
    prepare(w.bytes);
    std::vector<std::string> e = env();
    e.push_back("NUMLINK_FAKE_SPLIT=" + std::to_string(cut));
    e.push_back("NUMLINK_FAKE_PAUSE=7");
    Kalix k(e);
    ASSERT_TRUE(k.startLink());
    k.run("numlink::ZELstartComputing():");
    k.send("numlink::fromscilab();");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    kill(k.pid(), SIGINT);
    const std::string aborted = k.run("print(\"after\");", 30);
    EXPECT_TRUE(has(aborted, "Error: Computation aborted")) << aborted;
    k.run("numlink::ZELendComputing():");
    // The interrupted object is finished and dropped by the next read.
    k.run("numlink::ZELcreateRealPoly := proc() begin error(\"no polynomials\") end_proc:");
    std::string o = k.run("numlink::fromscilab();", 30);
    EXPECT_TRUE(has(o, "no polynomials")) << o;
    o = k.run("numlink::fromscilab();");
    EXPECT_TRUE(has(o, "8.0")) << o;
    o = k.run("numlink::fromscilab();");
    EXPECT_TRUE(has(o, "Error: Getting a wrong data type [numlink::fromscilab]")) << o;
}

TEST_F(NumlinkWire, ScilabKilledWhileTheKernelWaitsEndsTheRead) {
    prepare("");
    Kalix k(env());
    ASSERT_TRUE(k.startLink());
    ASSERT_EQ(children_of(k.pid()).size(), 1u);
    const pid_t scilab = children_of(k.pid())[0];
    // Nothing comes: the read waits, no computation is marked as running.
    k.send("numlink::fromscilab();");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    kill(scilab, SIGKILL);
    const auto start = std::chrono::steady_clock::now();
    const std::string o = k.until("Error", 20);
    EXPECT_TRUE(has(o, "Error: Cannot connect with Scilab [numlink::fromscilab]")) << o;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(has(k.run("numlink::isup();"), "FALSE"));
    EXPECT_TRUE(children_of(k.pid()).empty());
    EXPECT_TRUE(entries(root + "/tmp").empty());
}

long peak_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

TEST_F(NumlinkWire, AHeadThatAnnouncesMuchCostsOnlyWhatArrives) {
    // One pair announcing 2^27 doubles (1 GiB), of which 16 bytes come.
    prepare(Wire().i({2, 0, 1 << 27}).d({1.0, 2.0}).bytes);
    Kalix k(env());
    ASSERT_TRUE(k.startLink());
    k.run("numlink::ZELstartComputing():");
    k.send("numlink::fromscilab();");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_LT(peak_kib(k.pid()), 64 * 1024) << peak_kib(k.pid());
    kill(k.pid(), SIGINT);
    const std::string o = k.run("print(\"after\");", 30);
    EXPECT_TRUE(has(o, "Error: Computation aborted")) << o;
}

// A channel error of one link is not carried into the next: the write to a
// Scilab that closed its end failed, and the link started after it sent
// nothing ("Cannot send the data") because that error was still set.
TEST_F(NumlinkWire, AChannelErrorDoesNotOutliveItsLink) {
    prepare(Wire().obj({1, 1, 1, 0}, {9}).bytes);
    Kalix k(env("close-once"));
    ASSERT_TRUE(k.startLink());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string o = k.run("numlink::toscilab(5); numlink::toscilab(6);");
    EXPECT_TRUE(has(o, "Error: Cannot send the data [numlink::toscilab]")) << o;
    EXPECT_TRUE(has(k.run("numlink::isup();"), "FALSE"));
    ASSERT_TRUE(has(k.run("numlink::ZELstart();", 60), "TRUE"));
    o = k.run("numlink::toscilab(7); numlink::fromscilab();");
    EXPECT_TRUE(has(o, "9.0")) << o;
    EXPECT_FALSE(has(o, "Error")) << o;
    EXPECT_EQ(hex(recorded(Wire().mode().obj({1, 1, 1, 0}, {7.0}).bytes.size())),
              hex(Wire().mode().obj({1, 1, 1, 0}, {7.0}).bytes));
    EXPECT_TRUE(has(k.run("numlink::isup();"), "TRUE"));
}

// Scilab answering a large value while the kernel sends it another one:
// each waited for the other to read, and the kernel hung in the write for
// good. The kernel now takes in what Scilab sends while it writes.
TEST_F(NumlinkWire, LargeValuesBothWaysAtOnceDoNotDeadlock) {
    const int n = 300000;
    std::vector<double> ramp(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) ramp[static_cast<size_t>(k)] = k;
    Wire w;
    w.i({2, 4, n});
    w.i({1, 1, n, 0});
    for (double x : ramp) w.d({x});
    prepare(w.bytes);
    Kalix k(env());
    ASSERT_TRUE(k.startLink());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string o = k.run("v := array(1..1, 1..300000, [[float(2*j) $ j = 1..300000]]): "
                          "print(Unquoted, \"sent\".expr2text(numlink::toscilab(v)));",
                          120);
    EXPECT_TRUE(has(o, "sentTRUE")) << o.substr(0, 2000);
    o = k.run("r := numlink::fromscilab(1): r[1, 1], r[1, 300000];", 60);
    EXPECT_TRUE(has(o, "0.0, 299999.0")) << o.substr(0, 2000);
    // Everything the kernel wrote arrived, once.
    const size_t size = Wire().mode().bytes.size() + 4 * (1 + 2 + 4) + 8 * static_cast<size_t>(n);
    const std::string got = recorded(size);
    ASSERT_EQ(got.size(), size);
    double last = 0;
    std::memcpy(&last, got.data() + got.size() - 8, 8);
    EXPECT_EQ(last, 600000.0);
    EXPECT_TRUE(has(k.run("numlink::isup();"), "TRUE"));
}

// Before: an interrupt caught during a computation but never acted on
// outlived it and aborted the next transfer after it.
TEST_F(NumlinkWire, AnInterruptLeftByAComputationAbortsNothingAfterIt) {
    prepare(Wire().obj({1, 1, 1, 0}, {9}).bytes);
    Kalix k(env());
    ASSERT_TRUE(k.startLink());
    k.run("numlink::ZELstartComputing():");
    kill(k.pid(), SIGINT);
    k.run("numlink::ZELendComputing():");
    const std::string o = k.run("numlink::toscilab(5); numlink::fromscilab();", 60);
    EXPECT_FALSE(has(o, "Computation aborted")) << o;
    EXPECT_TRUE(has(o, "9.0")) << o;
}

// reset() makes a new numlink domain; loaded again, the module starts
// Scilab as before (the package folder was known to the first domain only).
TEST_F(NumlinkWire, TheLinkStartsAfterAReset) {
    prepare(Wire().obj({1, 1, 1, 0}, {9}).bytes);
    Kalix k(env());
    k.run("loadmod(\"numlink\"):");
    k.run("reset(): loadmod(\"numlink\"):");
    ASSERT_TRUE(has(k.run("numlink::ZELstart();", 60), "TRUE"));
    EXPECT_TRUE(has(k.run("numlink::fromscilab();"), "9.0"));
    EXPECT_TRUE(has(k.run("numlink::stop();", 60), "TRUE"));
    EXPECT_TRUE(entries(root + "/tmp").empty());
}

// An interrupt while Scilab takes nothing ends the write; the part not yet
// written goes out first with the next transfer, so Scilab gets every
// byte once and stays in step.
TEST_F(NumlinkWire, AnInterruptedWriteIsFinishedByTheNextTransfer) {
    prepare(Wire().obj({1, 1, 1, 0}, {9}).bytes);
    std::vector<std::string> e = env();
    // The stand-in reads nothing until the go file is there.
    const std::string go = root + "/go";
    e.push_back("NUMLINK_FAKE_SPLIT=0");
    e.push_back("NUMLINK_FAKE_GO=" + go);
    Kalix k(e);
    ASSERT_TRUE(k.startLink());
    const int n = 100000;
    k.run("v := array(1..1, 1..100000, [[float(j) $ j = 1..100000]]): numlink::ZELstartComputing():", 60);
    k.send("numlink::toscilab(v);");
    // The interrupt comes once the kernel waits to write on (converting the
    // value takes a while under the sanitizers).
    const bool waited = waits_to_write(k.pid());
    kill(k.pid(), SIGINT);
    std::ofstream(go) << "go";
    ASSERT_TRUE(waited) << "the kernel never waited to write";
    std::string o = k.run("print(\"after\");", 30);
    EXPECT_TRUE(has(o, "Error: Computation aborted [using hardware floats]")) << o.substr(0, 2000);
    k.run("numlink::ZELendComputing():");
    o = k.run("numlink::toscilab(5); numlink::fromscilab();", 60);
    EXPECT_TRUE(has(o, "9.0")) << o.substr(0, 2000);
    const std::string five = Wire().mode().obj({1, 1, 1, 0}, {5.0}).bytes;
    const size_t size = Wire().mode().bytes.size() + 4 * (1 + 2 + 4) + 8 * static_cast<size_t>(n) + five.size();
    const std::string got = recorded(size);
    ASSERT_EQ(got.size(), size);
    double last = 0;
    std::memcpy(&last, got.data() + got.size() - five.size() - 8, 8);
    EXPECT_EQ(last, 100000.0);
    EXPECT_EQ(hex(got.substr(got.size() - five.size())), hex(five));
    EXPECT_TRUE(has(k.run("numlink::isup();"), "TRUE"));
}

}  // namespace
