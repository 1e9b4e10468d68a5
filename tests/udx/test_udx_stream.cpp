// Mode-based channel set-up and the slave start: refused modes, the slave's
// argument vector, and a real slave that connects back to its master.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "udx_stream.h"
#include "udx_test_dir.h"

namespace {

// Covers channels set up by mode number for files and for TCP masters and slaves, and the command
// that starts a slave. Refused modes are told by a return of 0; once a mode is accepted the set-up
// returns 1 even if the connection fails, so callers must look at udx_geterror() as well. The TCP
// tests run a real partner, either a script started by the master or a forked child. The fixture
// clears the error code and RSREMOTECMD around each test.
class UdxStream : public ::testing::Test {
protected:
    void SetUp() override {
        udx_reseterror();
        // udx_slave_command reads this variable, so a value from the user's environment would
        // change the expected commands.
        unsetenv("RSREMOTECMD");
    }
    void TearDown() override {
        udx_reseterror();
        unsetenv("RSREMOTECMD");
    }
};

TEST_F(UdxStream, RefusedModesLeaveChannelAndSetErrorOne) {
    struct Case {
        int mode;
        const char* message;
    } cases[] = {
        {0, "\nUDX ERROR : try to use NEGOC mode without using the patent !\n"},
        {3, "\nWrong option or mode not yet implemented\n"},
    };
    for (const Case& c : cases) {
        udx_reseterror();
        udx_sci_rep chan;
        // A marker that no call may overwrite when it refuses the mode.
        chan.io.fd = 12345;
        testing::internal::CaptureStderr();
        EXPECT_EQ(udx_init_file(&chan, c.mode, 1), 0);
        EXPECT_EQ(udx_init_tcp_master(&chan, c.mode, "", 0, 0, 1), 0);
        EXPECT_EQ(udx_init_tcp_slave(&chan, c.mode, "", 1), 0);
        EXPECT_EQ(udx_init_tcp_master_run(&chan, c.mode, "", "/bin/", "true", "", 0, 1), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        // Each of the four calls prints the message once, so it is expected four times in a row.
        EXPECT_EQ(err, std::string(c.message) + c.message + c.message + c.message) << c.mode;
        EXPECT_EQ(udx_geterror(), 1);
        EXPECT_EQ(chan.io.fd, 12345);
    }
}

TEST_F(UdxStream, SlaveCommandForLocalAndRemoteTargets) {
    for (const char* host : {"", "localhost"}) {
        // The argument text is split at blanks, and the two blanks in a row give no empty
        // argument. The host to call back and the port follow as the last two arguments.
        const auto argv = udx_slave_command("/opt/x/", "slave", host, "-a  b", 4711);
        EXPECT_EQ(argv, (std::vector<std::string>{"/opt/x/slave", "-a", "b", "localhost", "4711"})) << host;
    }
    setenv("RSREMOTECMD", "ssh -x", 1);
    // With the variable set, even an empty host goes through the remote command, and its value is
    // split as well: "ssh -x" gives "ssh" as the first word.
    EXPECT_EQ(udx_slave_command("", "p", "", "", 1)[0], "ssh");
    unsetenv("RSREMOTECMD");
    // A numeric address is its own canonical name, and never this host's.
    const auto remote = udx_slave_command("/f/", "p", "127.0.0.2", "q", 9);
    ASSERT_GE(remote.size(), 3u);
    EXPECT_EQ(remote[0], "rsh");
    EXPECT_EQ(remote[1], "127.0.0.2");
    EXPECT_EQ(remote[2], "/f/p");
    EXPECT_EQ(remote.back(), "9");
    // Too long for the command line, or an unknown host: nothing to run.
    EXPECT_TRUE(udx_slave_command("/f/", std::string(600, 'p').c_str(), "", "", 1).empty());
    // Names under .invalid are reserved and never resolve. The empty command then makes run_server
    // start nothing and return 0.
    EXPECT_TRUE(udx_slave_command("/f/", "p", "no-such-host.invalid", "", 1).empty());
    EXPECT_EQ(run_server("/f/", "p", "no-such-host.invalid", "", 1), 0);
}

// The slave writes its arguments to a file, connects back and sends 42.
TEST_F(UdxStream, MasterStartsSlaveWithoutShell) {
    TempDir dir{"kxudxs"};
    {
        std::ofstream py(dir.path + "/slave.py");
        py << "#!/usr/bin/env python3\n"
              "import socket, struct, sys, os\n"
              "open(os.path.join(os.path.dirname(sys.argv[0]), 'argv.txt'), 'w').write('\\n'.join(sys.argv[1:]))\n"
              "s = socket.create_connection((sys.argv[-2], int(sys.argv[-1])))\n"
              "s.sendall(struct.pack('<i', 42))\n"
              "s.close()\n";
    }
    chmod((dir.path + "/slave.py").c_str(), 0700);
    udx_sci_rep chan;
    // The text splits at its one blank into "a;touch" and "$HOME/x`y`". A shell would act on the
    // semicolon, the variable and the backquotes; here they must reach the slave letter for
    // letter.
    ASSERT_EQ(udx_init_tcp_master_run(&chan, 2, "", (dir.path + "/").c_str(), "slave.py", "a;touch $HOME/x`y`",
                                      30, 0),
              1);
    ASSERT_EQ(udx_geterror(), 0) << udx_geterrormsg(udx_geterror());
    int v = 0;
    // The script packs 42 as a little-endian 4-byte integer, the native form that mode 2 uses.
    EXPECT_EQ(read_1_int(&chan.io, &v, 4), 4);
    EXPECT_EQ(v, 42);
    udx_close(&chan.io);
    std::ifstream in(dir.path + "/argv.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    // The last line is the port, which differs from run to run, so it is cut off. The script
    // writes this file before it connects, so it is complete once 42 has arrived.
    EXPECT_EQ(ss.str().substr(0, ss.str().rfind('\n')), "a;touch\n$HOME/x`y`\nlocalhost");
}

TEST_F(UdxStream, MasterTimesOutWhenSlaveNeverComes) {
    udx_sci_rep chan;
    // The slave program does not exist, yet the result is 1; the failure shows in error 2 and the
    // descriptor of -1.
    EXPECT_EQ(udx_init_tcp_master_run(&chan, 1, "", "/nonexistent/", "slave", "", 0, 200000), 1);
    EXPECT_EQ(udx_geterror(), 2);
    EXPECT_EQ(chan.io.fd, -1);
}

TEST_F(UdxStream, MasterOnKnownPortAndSlaveExchangeXdr) {
    udx_sci_rep master;
    // Port 0 here picks a port; learn it from a first listener.
    int port = 0;
    const int probe = udx_open_tcp_server("", 0, &port, 0, 1);
    ASSERT_GE(probe, 0);
    // The port must be free again before the master can listen on it.
    close(probe);
    const pid_t child = fork();
    if (child == 0) {
        // Gives the parent time to start listening; a connect before that would be refused.
        usleep(100000);
        udx_sci_rep slave;
        udx_init_tcp_slave(&slave, 1, "localhost", port);
        const double d = 2.5;
        const int i = 7;
        send_1_int(&slave.io, &i, 4);
        send_n_ieee(&slave.io, &slave.ieee, &d, 8, 8);
        udx_flush(&slave.io);
        // The child's error code becomes its exit status, so the parent's last check covers the
        // slave's side too.
        _exit(udx_geterror());
    }
    ASSERT_EQ(udx_init_tcp_master(&master, 1, "", port, 5, 0), 1);
    ASSERT_EQ(udx_geterror(), 0);
    int i = 0;
    double d = 0;
    read_1_int(&master.io, &i, 4);
    read_n_ieee(&master.io, &master.ieee, &d, 8, 8);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(d, 2.5);
    udx_close(&master.io);
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(UdxStream, FileChannelWritesNativeForm) {
    TempDir dir{"kxudxs"};
    const std::string path = dir.path + "/data";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    udx_sci_rep chan;
    ASSERT_EQ(udx_init_file(&chan, 2, fd), 1);
    const int one = 1;
    send_1_int(&chan.io, &one, 4);
    udx_flush(&chan.io);
    udx_close(&chan.io);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The length is given because the text holds zero bytes, at which a plain C string would end.
    EXPECT_EQ(bytes, std::string("\x01\x00\x00\x00", 4));
}

TEST_F(UdxStream, TimingsAreNonNegative) {
    // Starting at -1 makes the checks fail if a value is not written at all.
    double u = -1, s = -1;
    get_timings(&u, &s);
    EXPECT_GE(u, 0.0);
    EXPECT_GE(s, 0.0);
}

}  // namespace
