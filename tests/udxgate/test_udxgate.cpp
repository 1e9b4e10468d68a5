// udxgate loaded into a real headless Scilab: registration, the channel
// table, and values echoed back by Scilab over a Unix-domain channel with
// their wire images unchanged.
#include <ftw.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "udx_sci.h"

namespace {

struct Dir {
    std::string path;
    Dir() {
        char t[] = "/tmp/kxgateXXXXXX";
        path = mkdtemp(t);
    }
    // Scilab's own temporary files live inside too, so the whole tree goes.
    ~Dir() { nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }
    static int remove_entry(const char* p, const struct stat*, int, struct FTW*) { return remove(p); }
};

const char* kLoad =
    "addinter(getenv(\"UDXGATE\"), \"udxgate\", [\"udx_exit\",\"udx_flush\",\"udx_recv\",\"udx_send\","
    "\"udx_new\",\"udx_init\",\"udx_channel_info\"]);\n";

// Starts headless Scilab on the script; its pid.
pid_t start_scilab(const std::string& script, const std::string& out) {
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        setenv("SCI", "/usr/share/scilab", 1);
        setenv("UDXGATE", UDXGATE_PATH, 1);
        const std::string folder = script.substr(0, script.find_last_of('/'));
        setenv("TMPDIR", folder.c_str(), 1);
        // No terminal to fall back to after an error: Scilab ends.
        if (!std::freopen("/dev/null", "r", stdin) || !std::freopen(out.c_str(), "w", stdout)) _exit(126);
        execlp("scilab-cli", "scilab-cli", "-nb", "-nouserstartup", "-f", script.c_str(), nullptr);
        _exit(127);
    }
    return pid;
}

// Ends Scilab's process group unless it has ended by itself.
struct Reaper {
    pid_t pid;
    ~Reaper() {
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, WNOHANG) == 0) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
};

// The server end of a unix-domain channel on a socket in a fresh folder,
// reads timing out after 30 s; closed at the end.
struct SciServer {
    SciServer() {
        set_read_timeout(30);
        udx_reseterror();
        opened = udx_new_sci_none(&server, UNICAST_UNIXDOMAIN_SERVER, sock.c_str(), "", 0, 0) >= 0;
    }
    ~SciServer() {
        if (opened) udx_close(&server.io);
        set_read_timeout(-1);
    }
    // Runs the Scilab script (behind the loader, before exit) and waits
    // for it to connect; false when it does not.
    bool connect(const std::string& script) {
        std::ofstream(dir.path + "/t.sce") << kLoad << script << "exit\n";
        scilab.pid = start_scilab(dir.path + "/t.sce", dir.path + "/out.txt");
        return set_exchange_mode_sci_none(&server, 0, UNICAST_UNIXDOMAIN_SERVER) == 1;
    }
    Dir dir;
    const std::string sock = dir.path + "/sock";
    udx_sci_rep server;
    bool opened = false;
    Reaper scilab{-1};  // ended before the channel closes
};

std::string run_scilab(const Dir& dir, const std::string& body) {
    std::ofstream(dir.path + "/t.sce") << kLoad << body << "exit\n";
    const pid_t pid = start_scilab(dir.path + "/t.sce", dir.path + "/out.txt");
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(dir.path + "/out.txt");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(UdxGate, RegistersSevenFunctionsAndHandsOutHundredChannels) {
    Dir dir;
    const std::string out = run_scilab(
        dir,
        "f = [\"udx_exit\",\"udx_flush\",\"udx_recv\",\"udx_send\",\"udx_new\",\"udx_init\",\"udx_channel_info\"];\n"
        "mprintf(\"funcs=%d\\n\", sum(bool2s(exists(f) == 1)));\n"
        "c = udx_new(\"UNICAST_UNIXDOMAIN_CLIENT\", \"" + dir.path + "/none\", \"\", 0, 0);\n"
        "mprintf(\"first=%d result=%d free=%d\\n\", c, udx_channel_info(c, \"UDX_RESULT_NEW\"), "
        "udx_channel_info(c, \"UDX_IS_FREE\"));\n"
        "u = udx_new(\"NO_SUCH_TYPE\", \"\", \"\", 5, 0);\n"
        "mprintf(\"unknown type=%d result=%d port=%d\\n\", udx_channel_info(u, \"UDX_TRANSMITION_TYPE\"), "
        "udx_channel_info(u, \"UDX_RESULT_NEW\"), udx_channel_info(u, \"UDX_PORT_NB\"));\n"
        "mprintf(\"badopt=%d badch=%d\\n\", udx_channel_info(u, \"NOPE\"), udx_channel_info(500, \"UDX_IS_FREE\"));\n"
        "mprintf(\"multicast=%d\\n\", udx_send([0 1], 1, 0));\n"
        // Channel numbers beyond an int are no channel, not a cut value.
        "try, udx_send(%nan, 1, 0); catch, mprintf(\"nan: %s\\n\", lasterror()); end\n"
        "try, udx_flush(1e300); catch, mprintf(\"huge: %s\\n\", lasterror()); end\n"
        "for i = 3:100, last = udx_new(\"NO_SUCH_TYPE\", \"\", \"\", 0, 0); end\n"
        "mprintf(\"hundredth=%d next=%d\\n\", last, udx_new(\"NO_SUCH_TYPE\", \"\", \"\", 0, 0));\n");
    EXPECT_NE(out.find("funcs=7\n"), std::string::npos) << out;
    EXPECT_NE(out.find("first=0 result=-1 free=0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("unknown type=1000 result=0 port=5\n"), std::string::npos) << out;
    EXPECT_NE(out.find("badopt=-1 badch=-1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("multicast=-1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("nan: udx_send: Invalid channel.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("huge: udx_flush: Wrong type for input argument #1: A real scalar expected.\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("hundredth=99 next=-1\n"), std::string::npos) << out;
}

// One Scilab object as pairs of int and double runs.
struct Msg {
    std::vector<std::vector<int>> ints;
    std::vector<std::vector<double>> doubles;
};

void send(udx_sci_rep* chan, const Msg& m) {
    std::vector<int> packing;
    std::vector<double> image;
    for (size_t k = 0; k < m.ints.size(); ++k) {
        packing.push_back(static_cast<int>(m.ints[k].size()));
        packing.push_back(static_cast<int>(m.doubles[k].size()));
        const size_t at = image.size();
        image.resize(at + m.ints[k].size() / 2);
        std::memcpy(image.data() + at, m.ints[k].data(), m.ints[k].size() * 4);
        image.insert(image.end(), m.doubles[k].begin(), m.doubles[k].end());
    }
    udx_sci_send_obj(chan, static_cast<int>(packing.size()), packing.data(), image.data());
    udx_flush_sci(chan);
}

std::vector<double> image_of(const Msg& m) {
    std::vector<double> image;
    for (size_t k = 0; k < m.ints.size(); ++k) {
        const size_t at = image.size();
        image.resize(at + m.ints[k].size() / 2);
        std::memcpy(image.data() + at, m.ints[k].data(), m.ints[k].size() * 4);
        image.insert(image.end(), m.doubles[k].begin(), m.doubles[k].end());
    }
    return image;
}

TEST(UdxGate, ScilabEchoesValuesWithTheirWireImages) {
    SciServer s;
    ASSERT_TRUE(s.opened);
    // Codes: A -10, b 11, blank 40, c 12; s 28.
    const std::vector<Msg> values = {
        {{{1, 1, 1, 0}}, {{7.0}}},
        {{{1, 2, 2, 0}}, {{1.0, 3.0, 2.0, 4.0}}},
        {{{1, 1, 2, 1}}, {{1.0, -1.0, 0.5, 2.0}}},
        {{{10, 1, 1, 0, 1, 5, -10, 11, 40, 12}}, {{}}},
        {{{4, 1, 2, 1, 0, 0}}, {{}}},
        {{{2, 1, 1, 0, 28, 40, 40, 40, 1, 4}}, {{1.0, 0.0, 2.0}}},
        // Complex polynomial (1+i) + 2s, coefficients interleaved.
        {{{2, 1, 1, 1, 28, 40, 40, 40, 1, 3}}, {{1.0, 1.0, 2.0, 0.0}}},
        // Sparse 3x3: 5 at (1,3), 7 at (3,1); a boolean sparse 2x2 with (2,2).
        {{{5, 3, 3, 0, 2, 1, 0, 1, 3, 1}}, {{5.0, 7.0}}},
        {{{6, 2, 2, 0, 1, 0, 1, 2}}, {{}}},
        // list(2, "ab"): node, a number, a text.
        {{{15, 2, 1, 4, 8, 0}, {1, 1, 1, 0}, {10, 1, 1, 0, 1, 3, 10, 11}}, {{}, {2.0}, {}}},
    };
    std::ostringstream script;
    script << "c = udx_new(\"UNICAST_UNIXDOMAIN_CLIENT\", \"" << s.sock << "\", \"\", 0, 0);\n"
        << "udx_init(c, \"UDX_XDR_MODE\");\n"
        << "for i = 1:" << values.size() << ", v = udx_recv(c, 0); udx_send(c, v, 0); end\n"
        << "udx_send(c, tlist([\"T\", \"a\"], 5), 0);\n"
        << "for i = 1:5, try, v = udx_recv(c, 0); udx_send(c, 1, 0); catch, udx_send(c, \"refused\", 0); end, end\n"
        << "[v, s] = udx_recv(c, 0); udx_send(c, s, 0);\n";
    ASSERT_TRUE(s.connect(script.str()));
    ASSERT_EQ(udx_geterror(), 0) << "Scilab never connected";
    for (size_t k = 0; k < values.size(); ++k) {
        send(&s.server, values[k]);
        std::vector<double> back;
        const int size = udx_sci_read_obj_vec(&s.server, back);
        ASSERT_EQ(udx_geterror(), 0) << "value " << k;
        const std::vector<double> want = image_of(values[k]);
        ASSERT_EQ(size, static_cast<int>(want.size())) << "value " << k;
        EXPECT_EQ(std::memcmp(back.data(), want.data(), want.size() * 8), 0) << "value " << k;
    }
    std::vector<double> t;
    ASSERT_GT(udx_sci_read_obj_vec(&s.server, t), 0);
    const int* ti = reinterpret_cast<const int*>(t.data());
    EXPECT_EQ(ti[0], 16);
    EXPECT_EQ(ti[1], 2);
    // A tlist whose first field is a number is refused inside Scilab.
    send(&s.server, {{{16, 1, 1, 3}, {1, 1, 1, 0}}, {{}, {5.0}}});
    ASSERT_GT(udx_sci_read_obj_vec(&s.server, t), 0);
    EXPECT_EQ(reinterpret_cast<const int*>(t.data())[0], 10);
    // Lists nested 70 deep are refused rather than exhausting Scilab's stack.
    Msg deep;
    int inner = 3;
    for (int level = 0; level < 70; ++level) {
        deep.ints.insert(deep.ints.begin(), {15, 1, 1, 1 + inner});
        deep.doubles.push_back({});
        inner += 2;
    }
    deep.ints.push_back({1, 1, 1, 0});
    deep.doubles.push_back({1.0});
    send(&s.server, deep);
    ASSERT_GT(udx_sci_read_obj_vec(&s.server, t), 0);
    EXPECT_EQ(reinterpret_cast<const int*>(t.data())[0], 10);
    // Items of a list lie one after the other: a chain of lists whose two
    // items both name the next list (2^40 values from a few hundred bytes)
    // is refused at once.
    Msg shared;
    for (int level = 0; level < 40; ++level) {
        shared.ints.push_back({15, 2, 1, 1, 1, 0});
        shared.doubles.push_back({});
    }
    shared.ints.push_back({1, 1, 1, 0});
    shared.doubles.push_back({1.0});
    send(&s.server, shared);
    ASSERT_GT(udx_sci_read_obj_vec(&s.server, t), 0);
    EXPECT_EQ(reinterpret_cast<const int*>(t.data())[0], 10);
    // Sparse matrices whose row counts add up only through a negative one.
    send(&s.server, {{{5, 3, 3, 0, 2, -1, 0, 3, 1, 2, 3, 0}}, {{5.0, 7.0}}});
    ASSERT_GT(udx_sci_read_obj_vec(&s.server, t), 0);
    EXPECT_EQ(reinterpret_cast<const int*>(t.data())[0], 10);
    send(&s.server, {{{5, 2, 3, 0, 2, -1, 6, 1, 2, 0}}, {{5.0, 7.0}}});
    ASSERT_GT(udx_sci_read_obj_vec(&s.server, t), 0);
    EXPECT_EQ(reinterpret_cast<const int*>(t.data())[0], 10);
    // With two outputs udx_recv also gives the size in doubles.
    send(&s.server, values[1]);
    ASSERT_GT(udx_sci_read_obj_vec(&s.server, t), 0);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[2], 6.0);
}

// The udx error state is shared by all channels of the process: a channel
// whose open found nobody listening leaves no error that fails the
// transfers of a good channel opened after it.
TEST(UdxGate, AFailedOpenLeavesOtherChannelsWorking) {
    SciServer s;
    ASSERT_TRUE(s.opened);
    std::ostringstream script;
    script << "bad = udx_new(\"UNICAST_UNIXDOMAIN_CLIENT\", \"" << s.dir.path << "/nobody\", \"\", 0, 0);\n"
        << "c = udx_new(\"UNICAST_UNIXDOMAIN_CLIENT\", \"" << s.sock << "\", \"\", 0, 0);\n"
        << "udx_init(c, \"UDX_XDR_MODE\");\n"
        << "v = udx_recv(c, 0); udx_send(c, [v, udx_channel_info(bad, \"UDX_RESULT_NEW\")], 0);\n";
    ASSERT_TRUE(s.connect(script.str()));
    send(&s.server, {{{1, 1, 1, 0}}, {{7.0}}});
    std::vector<double> back;
    const int size = udx_sci_read_obj_vec(&s.server, back);
    EXPECT_EQ(udx_geterror(), 0) << udx_geterrormsg(udx_geterror());
    ASSERT_EQ(size, 4);
    const std::vector<double> want = image_of({{{1, 1, 2, 0}}, {{7.0, -1.0}}});
    EXPECT_EQ(std::memcmp(back.data(), want.data(), want.size() * 8), 0);
}

}  // namespace
