// The connection to a kernel, against a listening socket of the test.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "client/mt_udsprocess.h"
#include "client_doubles.h"

namespace {

// A listening socket in a private directory, standing in for a kernel.
class FakeKernel {
public:
    FakeKernel() {
        char tmpl[] = "/tmp/kxclient-XXXXXX";
        dir = mkdtemp(tmpl);
        path = dir + "/k";
        listener = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, path.c_str());
        EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(listen(listener, 5), 0);
    }
    ~FakeKernel() {
        if (peer >= 0) close(peer);
        close(listener);
        unlink(path.c_str());
        rmdir(dir.c_str());
    }
    // Accepts the front end and checks its socket file as the kernel does.
    void accept_peer() {
        sockaddr_un a{};
        socklen_t len = sizeof a;
        peer = accept(listener, reinterpret_cast<sockaddr*>(&a), &len);
        ASSERT_GE(peer, 0);
        struct stat st {};
        ASSERT_EQ(lstat(a.sun_path, &st), 0) << a.sun_path;
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        peer_file = a.sun_path;
        unlink(a.sun_path);
    }
    // What the front end wrote, waiting up to a second for the first byte.
    std::string received() {
        std::string all;
        pollfd p{peer, POLLIN, 0};
        int wait = 1000;
        while (poll(&p, 1, wait) > 0) {
            char buf[4096];
            ssize_t n = read(peer, buf, sizeof buf);
            if (n <= 0) {
                all += "<EOF>";
                break;
            }
            all.append(buf, static_cast<std::size_t>(n));
            wait = 50;
        }
        return all;
    }
    void send(std::string const& s) { ASSERT_EQ(write(peer, s.data(), s.size()), ssize_t(s.size())); }

    std::string dir, path, peer_file;
    int listener = -1;
    int peer = -1;
};

// Reads until the socket has nothing more to offer.
void pump(int fd) {
    pollfd p{fd, POLLIN, 0};
    while (fd >= 0 && poll(&p, 1, 200) > 0) {
        if (MTudsKernel::read_input(fd) <= 0) break;
    }
}

bool exists(std::string const& p) {
    struct stat st {};
    return lstat(p.c_str(), &st) == 0;
}

// A fake kernel with a first client connected to it; a second client may
// join the connection through h2 and k2.
class SharedConnection : public ::testing::Test {
protected:
    // Connects k1 under name (null: unnamed) and accepts it.
    void connectFirst(char const* name) {
        ASSERT_TRUE(MTudsKernel::connect_kernel(fake.path.c_str(), &h1, &k1, name));
        fake.accept_peer();
        fd = k1->get_client_fd();
    }
    // Connects k1, joins k2 to its connection and registers both clients
    // with the kernel under the given client names.
    void connectBoth(char const* name, char const* first, char const* second) {
        ASSERT_NO_FATAL_FAILURE(connectFirst(name));
        ASSERT_TRUE(MTudsKernel::get_kernel(nullptr, &h2, &k2, name, false));
        ASSERT_TRUE(k1->send_new_client(first, "", 2, 2, 4, 0));
        ASSERT_TRUE(k2->send_new_client(second, "", 2, 2, 4, 0));
    }

    FakeKernel fake;
    RecordingHandler h1, h2;
    MTudsKernel* k1 = nullptr;
    MTudsKernel* k2 = nullptr;
    int fd = -1;
};

}  // namespace

TEST(ClientConnection, RefusalsAndIdleInput) {
    EXPECT_EQ(MTudsKernelProcess::client_connect("/tmp/kxclient-nothing-listens-here"), -5);
    EXPECT_EQ(MTudsKernelProcess::client_connect(std::string(200, 'x').c_str()), -5);
    MTudsKernel::handle_input(false);
    RecordingHandler h;
    MTudsKernel* k = nullptr;
    EXPECT_FALSE(MTudsKernel::connect_kernel(nullptr, &h, &k, nullptr));
    EXPECT_FALSE(MTudsKernel::new_kernel(nullptr, &h, &k, nullptr));
    EXPECT_EQ(k, nullptr);
}

TEST(ClientConnection, StartFailsAtOnceWhenTheProgramEnds) {
    RecordingHandler h;
    MTudsKernel* k = nullptr;
    auto const start = std::chrono::steady_clock::now();
    EXPECT_FALSE(MTudsKernel::new_kernel("/nonexistent/kalix", &h, &k, "x"));
    EXPECT_FALSE(MTudsKernel::new_kernel("/bin/false", &h, &k, "x"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(k, nullptr);
    char** names = nullptr;
    ASSERT_TRUE(MTudsKernel::get_kernel_names(&names));
    EXPECT_EQ(names[0], nullptr);
    std::free(names);
}

TEST_F(SharedConnection, BindsPendingClientsInOrderAndSaysQuit) {
    ASSERT_NO_FATAL_FAILURE(connectFirst(nullptr));
    ASSERT_GE(fd, 0);
    // Unnamed: known by its socket number.
    char* name = k1->get_name();
    EXPECT_EQ(std::string(name), std::to_string(fd));
    std::free(name);

    ASSERT_TRUE(MTudsKernel::get_kernel(nullptr, &h2, &k2, std::to_string(fd).c_str(), false));
    EXPECT_EQ(k2->get_client_fd(), fd);
    ASSERT_TRUE(k1->send_new_client("", "", 2, 2, 4, 0));
    ASSERT_TRUE(k2->send_new_client("two", "", 2, 2, 4, 0));
    // Registered once only: a second registration would bind it twice.
    EXPECT_FALSE(k1->send_new_client("", "", 2, 2, 4, 0));
    std::string const got = fake.received();
    EXPECT_NE(got.find("<newclient name =\"\""), std::string::npos) << got;
    EXPECT_NE(got.find("<newclient name =\"two\""), std::string::npos) << got;

    // The first unknown id binds the older pending client, the next the other.
    fake.send(R"(<sendinit cl="3"/><ready cl="4"/><ready cl="3"/><ready cl="9"/>)");
    pump(fd);
    EXPECT_EQ(k1->get_client_id(), 3);
    EXPECT_EQ(k2->get_client_id(), 4);
    EXPECT_EQ(h1.events, (std::vector<std::string>{"init_wanted", "ready"}));
    EXPECT_EQ(h2.events, (std::vector<std::string>{"ready"}));

    // The first client leaves: quit goes out, the socket stays.
    delete k1;
    EXPECT_EQ(fake.received(), R"(<quit cl="3"/>)");
    EXPECT_TRUE(k2->send_stop());
    EXPECT_EQ(fake.received(), R"(<stop cl="4"/>)");
    // The last one closes the connection.
    delete k2;
    EXPECT_EQ(fake.received(), R"(<quit cl="4"/><EOF>)");
}

TEST(ClientConnection, EndOfFileIsTheKernelsQuit) {
    FakeKernel fake;
    RecordingHandler h;
    MTudsKernel* k = nullptr;
    ASSERT_TRUE(MTudsKernel::connect_kernel(fake.path.c_str(), &h, &k, "eof"));
    fake.accept_peer();
    ASSERT_TRUE(k->send_new_client("", "", 2, 2, 4, 0));
    fake.send(R"(<sendinit cl="1"/>)");
    int const fd = k->get_client_fd();
    pump(fd);
    close(fake.peer);
    fake.peer = -1;
    pump(fd);
    EXPECT_EQ(h.events, (std::vector<std::string>{"init_wanted", "quit"}));
    EXPECT_EQ(k->get_client_fd(), -1);
    EXPECT_FALSE(k->send_status_wanted());
    // Reading the closed descriptor again does nothing.
    EXPECT_EQ(MTudsKernel::read_input(fd), 0);
    delete k;
}

TEST_F(SharedConnection, KernelQuitReachesBoundAndPendingClients) {
    ASSERT_NO_FATAL_FAILURE(connectBoth("q", "", ""));
    fake.send(R"(<ready cl="1"/><quit/>)");
    MTudsKernel::handle_input(true);
    EXPECT_EQ(h1.events, (std::vector<std::string>{"ready", "quit"}));
    EXPECT_EQ(h2.events, (std::vector<std::string>{"quit"}));
    EXPECT_EQ(k1->get_client_fd(), -1);
    EXPECT_FALSE(k1->send_quit());
    delete k1;
    delete k2;
    // The own socket's private directory is gone with the connection.
    EXPECT_FALSE(exists(fake.peer_file));
    EXPECT_FALSE(exists(fake.peer_file.substr(0, fake.peer_file.rfind('/'))));
}

TEST_F(SharedConnection, LateRepliesOfALeftClientDoNotTakeTheNextOnesId) {
    ASSERT_NO_FATAL_FAILURE(connectFirst("late"));
    ASSERT_TRUE(k1->send_new_client("", "", 2, 2, 4, 0));
    fake.send(R"(<ready cl="1"/>)");
    pump(fd);
    ASSERT_EQ(k1->get_client_id(), 1);

    // A second client joins while the first leaves; output of the first
    // that the kernel wrote before it read the quit arrives afterwards.
    ASSERT_TRUE(MTudsKernel::get_kernel(nullptr, &h2, &k2, "late", false));
    ASSERT_TRUE(k2->send_new_client("", "", 2, 2, 4, 0));
    delete k1;
    fake.received();
    fake.send(R"(<output cl="1" cid="7" type="_res"><text format="_txt">old</text></output>)"
              R"(<finished cl="1" cid="7"/><ready cl="2"/>)");
    pump(fd);
    EXPECT_EQ(k2->get_client_id(), 2);
    EXPECT_EQ(h2.events, (std::vector<std::string>{"ready"}));
    delete k2;
}

TEST_F(SharedConnection, AClientThatLeavesBeforeItsIdCameKeepsItsPlace) {
    ASSERT_NO_FATAL_FAILURE(connectBoth("early", "one", "two"));
    delete k1;
    fake.received();
    // The kernel numbers both registrations: the first id is the one that
    // left (its kernel client is told to quit), the second is k2's.
    fake.send(R"(<ready cl="1"/><ready cl="2"/>)");
    pump(fd);
    EXPECT_EQ(k2->get_client_id(), 2);
    EXPECT_EQ(h2.events, (std::vector<std::string>{"ready"}));
    EXPECT_EQ(fake.received(), R"(<quit cl="1"/>)");
    delete k2;
}
