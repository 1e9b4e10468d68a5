// The kalix program's socket server (kalix -X) from the outside, driven by
// plain socket clients that speak the XML messages themselves: clients that
// leave before the kernel's init or come and go oddly, a client that does
// not answer the init request, a starter that dies before any client
// comes, clients that read slowly while others ask, and a command that
// waits for its client's answer while another client waits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const std::string kLib = std::string(KALIX_E2E_DIR) + "/../../lib";

volatile sig_atomic_t gReady = 0;
void onReady(int) { gReady = 1; }

// A private folder for the sockets and the kernel's home.
std::string privateDir() {
    char dir[] = "/tmp/kx-socket-XXXXXX";
    return mkdtemp(dir) ? dir : "";
}

// Waits until done() holds, up to seconds; what done() says last.
bool waitUntil(const std::function<bool()>& done, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() > end) return done();
        usleep(5000);
    }
    return true;
}

// In a child process: runs the kernel as the notebook does, kalix -X path,
// with home dir and the environment entries env added.
[[noreturn]] void execKernel(const std::string& dir, const std::string& path,
                             const std::vector<std::string>& env) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    setenv("HOME", dir.c_str(), 1);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    execl(KALIX_BIN, KALIX_BIN, "-l", kLib.c_str(), "-X", path.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
}

// The fields of /proc/<pid>/stat after the program's name, from the state
// on; empty once the process is gone.
std::string procStat(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return close == std::string::npos ? std::string() : text.substr(close + 2);
}

// A kernel started as the notebook starts it, in an empty home, with the
// environment entries env added.
class Kernel {
public:
    explicit Kernel(const std::vector<std::string>& env = {}) {
        dir_ = privateDir();
        path_ = dir_ + "/kernel";
        struct sigaction sa {};
        sa.sa_handler = onReady;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGUSR1, &sa, nullptr);
        gReady = 0;
        pid_ = fork();
        if (pid_ == 0) {
            signal(SIGUSR1, SIG_DFL);
            execKernel(dir_, path_, env);
        }
        waitUntil([] { return gReady != 0; }, 30);
    }
    ~Kernel() {
        if (pid_ > 0 && !ended()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        std::string rm = "rm -rf '" + dir_ + "'";
        (void)!std::system(rm.c_str());
    }
    bool ready() const { return gReady != 0; }
    const std::string& path() const { return path_; }
    const std::string& dir() const { return dir_; }
    pid_t pid() const { return pid_; }
    // The kernel has ended (reaped here).
    bool ended() {
        if (status_ >= 0) return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }
    int status() const { return status_; }
    // CPU seconds the kernel has used.
    double cpuSeconds() const {
        const std::string stat = procStat(pid_);
        if (stat.empty()) return -1;
        std::istringstream fields(stat);
        std::string f;
        double ticks = 0;
        for (int i = 3; fields >> f && i <= 15; ++i)
            if (i == 14 || i == 15) ticks += std::stod(f);
        return ticks / double(sysconf(_SC_CLK_TCK));
    }

private:
    std::string dir_, path_;
    pid_t pid_ = -1;
    int status_ = -1;
};

// One connection: a socket file of its own (mode 0700, fresh), the bytes
// read so far, and the messages written as the front end writes them.
class Client {
public:
    Client(const Kernel& k, const std::string& name) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un own{};
        own.sun_family = AF_UNIX;
        const std::string mine = k.dir() + "/" + name;
        std::strncpy(own.sun_path, mine.c_str(), sizeof own.sun_path - 1);
        unlink(mine.c_str());
        if (bind(fd_, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0) return;
        chmod(mine.c_str(), 0700);
        sockaddr_un to{};
        to.sun_family = AF_UNIX;
        std::strncpy(to.sun_path, k.path().c_str(), sizeof to.sun_path - 1);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
        fcntl(fd_, F_SETFL, O_NONBLOCK);
    }
    ~Client() { leave(); }
    bool connected() const { return connected_; }
    void leave() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    bool send(const std::string& text) {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
            if (n > 0) {
                done += std::size_t(n);
            } else if (n < 0 && errno == EAGAIN) {
                pollfd p{fd_, POLLOUT, 0};
                poll(&p, 1, 100);
            } else {
                return false;
            }
        }
        return true;
    }
    // features: further feature words, each followed by a blank.
    bool newClient(bool stayAlive, const std::string& features = "") {
        return send(std::string("<newclient name=\"\" frame=\"\" longfmt=\"text\" floatfmt=\"text\""
                                " coding=\"ref ident \" features=\"") +
                    (stayAlive ? "stay_alive " : "") + features + "\"/>");
    }
    bool init() { return send("<init cl=\"" + std::to_string(id()) + "\"/>"); }
    bool command(long cid, const std::string& text) {
        return send("<cmd cl=\"" + std::to_string(id()) + "\" cid=\"" + std::to_string(cid) +
                    "\"><text format=\"_lan\">" + text + "</text></cmd>");
    }
    // Reads what has come, at most max bytes; false once the kernel closed
    // the connection.
    bool read(std::size_t max = std::size_t(-1)) {
        char buf[16384];
        while (max > 0) {
            const ssize_t n = recv(fd_, buf, std::min(sizeof buf, max), MSG_DONTWAIT);
            if (n == 0) {
                closed_ = true;
                return false;
            }
            if (n < 0) return true;
            in_.append(buf, std::size_t(n));
            max -= std::size_t(n);
        }
        return true;
    }
    // Reads until text has come, up to seconds.
    bool await(const std::string& text, double seconds = 30) {
        return waitUntil(
            [&] {
                read();
                return has(text);
            },
            seconds);
    }
    bool has(const std::string& text) const { return in_.find(text) != std::string::npos; }
    // The client's id, from the first message addressed to it.
    long id() {
        if (id_ == 0) {
            const std::size_t at = in_.find(" cl=\"");
            if (at != std::string::npos) id_ = std::atol(in_.c_str() + at + 5);
        }
        return id_;
    }
    const std::string& received() const { return in_; }
    bool closed() const { return closed_; }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    long id_ = 0;
    std::string in_;
};

// Registers c as client id (client 1 answers the init request) and waits
// for its ready.
bool joined(Client& c, long id) {
    const std::string cl = "cl=\"" + std::to_string(id) + "\"";
    if (!c.newClient(false)) return false;
    if (id == 1 && !(c.await("<sendinit " + cl + "/>") && c.init())) return false;
    return c.await("<ready " + cl + "/>");
}

// A kernel with the environment entries env and two clients on
// connections of their own: slow, client 1, and other, client 2.
struct TwoClients {
    explicit TwoClients(const std::vector<std::string>& env) : k(env) {}
    bool joined() { return k.ready() && ::joined(slow, 1) && ::joined(other, 2); }

    Kernel k;
    Client slow{k, "slow"};
    Client other{k, "other"};
};

// Lets c read chunk bytes every 50 ms until done() holds, up to two minutes.
bool readSlowly(Client& c, std::size_t chunk, const std::function<bool()>& done) {
    auto next = Clock::now();
    return waitUntil(
        [&] {
            if (Clock::now() >= next) {
                c.read(chunk);
                next += std::chrono::milliseconds(50);
            }
            return done();
        },
        120);
}

// The answer to command cid has come: its output and its end.
bool answered(Client& c, long cid, const std::string& result) {
    const std::string id = "cid=\"" + std::to_string(cid) + "\"";
    if (!c.await("<finished cl=\"" + std::to_string(c.id()) + "\" " + id + "/>")) return false;
    const std::size_t out =
        c.received().find("<output cl=\"" + std::to_string(c.id()) + "\" " + id);
    return out != std::string::npos && c.received().find(result, out) != std::string::npos;
}

}  // namespace

// Before: the kernel asked only its first client for its init; when that
// client left first, the kernel neither ended nor answered a later client:
// an orphan, when the notebook died at that moment. Now, without a client
// that stays alive, the kernel ends (and removes its socket file) ...
TEST(KalixSocket, AKernelWhoseOnlyClientLeftBeforeItsInitEnds) {
    Kernel k;
    ASSERT_TRUE(k.ready());
    {
        Client a(k, "a");
        ASSERT_TRUE(a.connected());
        ASSERT_TRUE(a.newClient(false));
        ASSERT_TRUE(a.await("<sendinit cl=\"1\"/>"));
    }
    EXPECT_TRUE(waitUntil([&] { return k.ended(); }, 30)) << "the kernel waits on";
    EXPECT_EQ(k.status(), 0);
    EXPECT_NE(access(k.path().c_str(), F_OK), 0) << "the socket file is left";
}

// ... and after a client that stays alive has left, the next client that
// connects is asked for the init and served; a client that connects
// after the init is not asked, and an init sent unasked does not keep the
// kernel busy.
TEST(KalixSocket, TheNextClientIsAskedForTheInit) {
    Kernel k;
    ASSERT_TRUE(k.ready());
    {
        Client a(k, "a");
        ASSERT_TRUE(a.newClient(true));
        ASSERT_TRUE(a.await("<sendinit cl=\"1\"/>"));
    }
    Client b(k, "b");
    ASSERT_TRUE(b.connected());
    ASSERT_TRUE(b.newClient(false));
    ASSERT_TRUE(b.await("<sendinit cl=\"2\"/>")) << b.received();
    ASSERT_EQ(b.id(), 2);
    ASSERT_TRUE(b.init());
    ASSERT_TRUE(b.await("<ready cl=\"2\"/>")) << b.received();
    ASSERT_TRUE(b.command(7, "1+1;"));
    EXPECT_TRUE(answered(b, 7, "2")) << b.received();

    Client c(k, "c");
    ASSERT_TRUE(c.newClient(false));
    ASSERT_TRUE(c.await("<ready cl=\"3\"/>")) << c.received();
    EXPECT_FALSE(c.has("sendinit"));
    ASSERT_TRUE(c.init());
    ASSERT_TRUE(c.command(8, "2+3;"));
    EXPECT_TRUE(answered(c, 8, "5")) << c.received();
    // Idle with the stray init: the kernel waits instead of spinning.
    const double before = k.cpuSeconds();
    usleep(1000000);
    EXPECT_LT(k.cpuSeconds() - before, 0.3);
    ASSERT_TRUE(b.command(9, "3+4;"));
    EXPECT_TRUE(answered(b, 9, "7")) << b.received();
}

// Before: a client that took its output slowly but steadily held every
// other client: the kernel waited for it whenever its backlog passed the
// limit, so a second client's command ran only once the first command's
// output had almost all been taken. Now the kernel spools that output and
// answers the second client at once, while the first still drains; the
// slow client, which takes far more than the backlog limit within the write
// limit, is not dropped and gets all of its output.
TEST(KalixSocket, ASlowButSteadyReaderDoesNotHoldAnotherClient) {
    TwoClients two({"KALIX_CLIENT_WRITE_SECONDS=5", "KALIX_CLIENT_BACKLOG_BYTES=262144"});
    ASSERT_TRUE(two.joined());
    Client &slow = two.slow, &other = two.other;

    // About 2.4 MB of output, taken at 400 KB/s (the limits ask for 52).
    ASSERT_TRUE(slow.command(7, "for i from 1 to 20000 do print(i^12) end_for:"));
    usleep(200000);
    ASSERT_TRUE(other.command(9, "1+1;"));
    std::size_t slowAtAnswer = 0;
    bool otherAnswered = false;
    const std::string slowDone = "<finished cl=\"1\" cid=\"7\"/>";
    const bool done = readSlowly(slow, 20000, [&] {
        other.read();
        if (!otherAnswered && other.has("<finished cl=\"2\" cid=\"9\"/>")) {
            otherAnswered = true;
            slowAtAnswer = slow.received().size();
        }
        return slow.closed() || (otherAnswered && slow.has(slowDone));
    });
    ASSERT_TRUE(done) << "slow client read " << slow.received().size() << " bytes";
    EXPECT_FALSE(slow.closed()) << "the slow client was dropped";
    EXPECT_TRUE(answered(other, 9, "2")) << other.received();
    // Every line came once and in order (i^12 grows with i): the spool lost
    // and doubled nothing.
    std::size_t lines = 0, at = 0;
    std::string last;
    bool inOrder = true;
    const std::string& got = slow.received();
    const std::string head = "<output cl=\"1\" cid=\"7\"";
    while ((at = got.find(head, at)) != std::string::npos) {
        ++lines;
        std::size_t digit = got.find("\">", got.find("<text", at)) + 2;
        while (digit < got.size() && !std::isdigit(static_cast<unsigned char>(got[digit]))) ++digit;
        std::size_t end = digit;
        while (end < got.size() && std::isdigit(static_cast<unsigned char>(got[end]))) ++end;
        const std::string value = got.substr(digit, end - digit);
        inOrder = inOrder &&
                  (value.size() > last.size() || (value.size() == last.size() && value > last));
        last = value;
        at += head.size();
    }
    EXPECT_EQ(lines, 20000u);
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(last, "4096" + std::string(48, '0'));
    // Before, the other client was answered once no more than the backlog
    // limit (and what the sockets buffer) waited for the slow one.
    EXPECT_GT(slow.received().size() - slowAtAnswer, 1000000u)
        << "the other client was answered only after " << slowAtAnswer << " of "
        << slow.received().size() << " bytes had been taken";
    ASSERT_TRUE(slow.command(8, "2+2;"));
    EXPECT_TRUE(answered(slow, 8, "4")) << slow.received().substr(slow.received().size() - 500);
}

// Before: closing a connection could allocate, the allocation polled for
// events, and the poll closed the same connection again; the outer close
// then cleared and closed descriptor -1 ("bit out of range" under
// _FORTIFY_SOURCE, UBSan's report under the sanitizers) and the kernel died
// with A's session. Clients that come and go in odd ways, one right after
// the other, now leave the kernel serving A.
TEST(KalixSocket, ClientsThatComeAndGoOddlyLeaveTheKernelServing) {
    Kernel k;
    ASSERT_TRUE(k.ready());
    Client a(k, "a");
    ASSERT_TRUE(joined(a, 1));
    for (int round = 0; round < 20 && !k.ended(); ++round) {
        const std::string n = std::to_string(round);
        {
            Client b(k, "b" + n);
            b.send("<init cl=\"0\"><x>");
        }
        {
            Client c(k, "c" + n);
            c.newClient(false);
            c.await("<ready cl=\"", 2);
            c.init();
        }
        Client d(k, "d" + n);
        d.newClient(false);
    }
    ASSERT_FALSE(k.ended()) << "the kernel ended with status " << k.status();
    ASSERT_TRUE(a.command(7, "1+1;"));
    EXPECT_TRUE(answered(a, 7, "2")) << a.received();
    EXPECT_FALSE(k.ended());
}

// Before: once a client had sent newclient, its ready waited in the queue,
// and the start-up's wait for the init never slept again: a client that
// did not answer sendinit (a notebook stopped at its start) made the kernel
// spin on a whole core. Now it sleeps until the init comes, and then serves.
TEST(KalixSocket, AKernelWaitingForItsInitSleeps) {
    Kernel k;
    ASSERT_TRUE(k.ready());
    Client a(k, "a");
    ASSERT_TRUE(a.newClient(false));
    ASSERT_TRUE(a.await("<sendinit cl=\"1\"/>"));
    const double before = k.cpuSeconds();
    usleep(1000000);
    EXPECT_LT(k.cpuSeconds() - before, 0.3);
    ASSERT_TRUE(a.init());
    ASSERT_TRUE(a.await("<ready cl=\"1\"/>")) << a.received();
    ASSERT_TRUE(a.command(7, "6*7;"));
    EXPECT_TRUE(answered(a, 7, "42")) << a.received();
}

namespace {

// The process has ended (a zombie counts: its parent may never reap it).
bool gone(pid_t pid) {
    const std::string stat = procStat(pid);
    return stat.empty() || stat[0] == 'Z';
}

// A kernel started by a starter process that is killed as soon as the
// kernel has told it that it listens, as a notebook killed at its start;
// the kernel's process id.
pid_t startOrphan(const std::string& dir, const std::string& path,
                  const std::vector<std::string>& env) {
    int link[2];
    if (pipe(link) != 0) return -1;
    const pid_t starter = fork();
    if (starter == 0) {
        sigset_t usr1;
        sigemptyset(&usr1);
        sigaddset(&usr1, SIGUSR1);
        sigprocmask(SIG_BLOCK, &usr1, nullptr);
        const pid_t kernel = fork();
        if (kernel == 0) {
            sigprocmask(SIG_UNBLOCK, &usr1, nullptr);
            execKernel(dir, path, env);
        }
        const timespec limit{30, 0};
        sigtimedwait(&usr1, nullptr, &limit);
        (void)!write(link[1], &kernel, sizeof kernel);
        raise(SIGKILL);
    }
    close(link[1]);
    pid_t kernel = -1;
    if (read(link[0], &kernel, sizeof kernel) != sizeof kernel) kernel = -1;
    close(link[0]);
    waitpid(starter, nullptr, 0);
    return kernel;
}

}  // namespace

// Before: a kernel whose starter died before any client connected waited
// for ever, with parent 1 and no client. Now it ends once no client came
// within the connect time limit, and removes its socket file; a kernel
// whose starter lives waits on and serves the client that comes late.
TEST(KalixSocket, AKernelWhoseStarterDiedBeforeAnyClientCameEnds) {
    const std::string dir = privateDir();
    const std::string path = dir + "/kernel";
    const pid_t orphan = startOrphan(dir, path, {"KALIX_CLIENT_CONNECT_SECONDS=1"});
    ASSERT_GT(orphan, 0);
    Kernel k({"KALIX_CLIENT_CONNECT_SECONDS=1"});
    ASSERT_TRUE(k.ready());
    const bool ended = waitUntil([&] { return gone(orphan); }, 20);
    if (!ended) kill(orphan, SIGKILL);
    EXPECT_TRUE(ended) << "the kernel whose starter died waits on";
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "the socket file is left";
    std::string rm = "rm -rf '" + dir + "'";
    (void)!std::system(rm.c_str());

    usleep(500000);
    ASSERT_FALSE(k.ended());
    Client a(k, "a");
    ASSERT_TRUE(a.newClient(false));
    ASSERT_TRUE(a.await("<sendinit cl=\"1\"/>"));
    ASSERT_TRUE(a.init());
    ASSERT_TRUE(a.command(7, "1+1;"));
    EXPECT_TRUE(answered(a, 7, "2")) << a.received();
}

namespace {

// The outputs of command cid that came to c.
int outputs(Client& c, long cid) {
    const std::string head = "<output cl=\"" + std::to_string(c.id()) + "\" cid=\"" +
                             std::to_string(cid) + "\" type=\"_prt\"";
    int n = 0;
    for (std::size_t at = c.received().find(head); at != std::string::npos;
         at = c.received().find(head, at + 1))
        ++n;
    return n;
}

// What a client that was given up reads last, before the end of its
// connection.
std::string farewell(long client, long cid, const std::string& why) {
    return "<output cl=\"" + std::to_string(client) + "\" cid=\"" + std::to_string(cid) +
           "\" type=\"_err\"><text format=\"_txt\">Connection closed: " + why + "</text></output>";
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// Before: a client that read steadily but slower than its output came
// filled its spool, and the kernel then waited inside the write for it: a
// second client was answered only once the first had taken all but a
// spool's worth. Now a full spool pauses its command only while no other
// client waits. Alone, the slow client gets all of its output, and can stop
// a command whose output fills its spool; once another client's command
// waits, the slow client is given up (it reads what waited for it, a
// message that says why, and the end of its connection) and the other is
// answered at once.
TEST(KalixSocket, AFullSpoolPausesItsCommandOnlyWhileNoOtherClientWaits) {
    // A spool of 512 KiB; each print is about 30 KB.
    TwoClients two({"KALIX_CLIENT_WRITE_SECONDS=5", "KALIX_CLIENT_BACKLOG_BYTES=32768"});
    ASSERT_TRUE(two.joined());
    Client &slow = two.slow, &other = two.other;

    ASSERT_TRUE(slow.command(7, "for i from 1 to 40 do print(2^100000) end_for:"));
    ASSERT_TRUE(readSlowly(slow, 30000, [&] { return slow.closed() || slow.has("cid=\"7\"/>"); }));
    EXPECT_FALSE(slow.closed()) << "the slow client was dropped while nobody waited";
    EXPECT_EQ(outputs(slow, 7), 40);

    // A stop while the spool is full ends the command at once.
    ASSERT_TRUE(slow.command(11, "for i from 1 to 1000 do print(2^100000) end_for:"));
    usleep(500000);
    ASSERT_TRUE(slow.send("<stop cl=\"1\"/>"));
    ASSERT_TRUE(slow.await("<finished cl=\"1\" cid=\"11\"/>", 10));
    EXPECT_TRUE(slow.has("Computation aborted"));
    EXPECT_LT(outputs(slow, 11), 100);

    const std::size_t before = slow.received().size();
    ASSERT_TRUE(slow.command(8, "for i from 1 to 100 do print(2^100000) end_for:"));
    ASSERT_TRUE(readSlowly(slow, 10000, [&] { return slow.received().size() > before + 300000; }));
    ASSERT_TRUE(other.command(9, "1+1;"));
    const auto asked = Clock::now();
    double answeredAfter = -1;
    ASSERT_TRUE(readSlowly(slow, 10000,
                           [&] {
                               other.read();
                               if (answeredAfter < 0 && other.has("<finished cl=\"2\" cid=\"9\"/>"))
                                   answeredAfter =
                                       std::chrono::duration<double>(Clock::now() - asked).count();
                               // The rest at once, once the other has been answered.
                               if (answeredAfter >= 0) slow.read();
                               return answeredAfter >= 0 && slow.closed();
                           }))
        << "slow client read " << slow.received().size() << " bytes";
    // Before: about 12 s, while the slow client took 2.5 MB at 200 KB/s.
    EXPECT_LT(answeredAfter, 3.0);
    EXPECT_TRUE(answered(other, 9, "2")) << other.received();
    EXPECT_TRUE(endsWith(slow.received(),
                         farewell(1, 8,
                                  "the output waiting for this front end passed 512 KiB while "
                                  "another front end waited.")))
        << slow.received().substr(slow.received().size() -
                                  std::min<std::size_t>(300, slow.received().size()));
    EXPECT_LT(outputs(slow, 8), 100);
    ASSERT_TRUE(other.command(10, "2+2;"));
    EXPECT_TRUE(answered(other, 10, "4")) << other.received();
}

// Before: nothing bounded the spools together: twenty slow clients of 55 MB
// each held 1.4 GB of the kernel. Now the client whose output would pass
// the bound is given up with a message, and those before it keep all of
// theirs.
TEST(KalixSocket, TheSpoolsTogetherStayWithinTheirBound) {
    // Spools of 1 MiB, 4 MiB in all; each client's output of about 900 KB
    // fits its own spool.
    Kernel k({"KALIX_CLIENT_WRITE_SECONDS=60", "KALIX_CLIENT_BACKLOG_BYTES=65536"});
    ASSERT_TRUE(k.ready());
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 8; ++i) {
        clients.push_back(std::make_unique<Client>(k, "c" + std::to_string(i)));
        ASSERT_TRUE(joined(*clients.back(), i + 1)) << clients.back()->received();
    }
    // None of them reads while the commands run; the last command is
    // answered once all have run.
    for (auto& c : clients)
        ASSERT_TRUE(c->command(7, "for i from 1 to 30 do print(2^100000) end_for:"));
    Client last(k, "last");
    ASSERT_TRUE(joined(last, 9)) << last.received();
    ASSERT_TRUE(last.command(8, "1+1;"));
    ASSERT_TRUE(answered(last, 8, "2")) << last.received();

    int givenUp = 0;
    for (auto& c : clients) {
        ASSERT_TRUE(waitUntil([&] { return !c->read() || c->has("cid=\"7\"/>"); }, 30));
        if (c->closed()) {
            ++givenUp;
            EXPECT_TRUE(endsWith(
                c->received(),
                farewell(
                    c->id(), 7,
                    "the output waiting for all front ends passed the kernel's limit of 4 MiB.")))
                << c->id() << ": "
                << c->received().substr(c->received().size() -
                                        std::min<std::size_t>(300, c->received().size()));
        } else {
            EXPECT_EQ(outputs(*c, 7), 30) << c->id();
            EXPECT_EQ(givenUp, 0) << "client " << c->id()
                                  << " kept its output after one was given up";
        }
    }
    EXPECT_GE(givenUp, 1);
    EXPECT_LE(givenUp, 4);
    ASSERT_FALSE(clients[0]->closed());
    ASSERT_TRUE(clients[0]->command(9, "3+4;"));
    EXPECT_TRUE(answered(*clients[0], 9, "7")) << clients[0]->received().substr(0, 300);
}

// Before: while a command waited for its client's answer (input, a
// debugger command, a callback result), any message queued by another
// client, such as its next command, kept the wait from sleeping: the kernel
// spun on a whole core until the answer came. Now it sleeps, and the other
// command runs once the answer has ended the first.
TEST(KalixSocket, ACommandWaitingForAnAnswerSleepsWhileAnotherClientWaits) {
    Kernel k;
    ASSERT_TRUE(k.ready());
    Client asker(k, "asker"), other(k, "other");
    ASSERT_TRUE(asker.newClient(false, "can_input "));
    ASSERT_TRUE(asker.await("<sendinit cl=\"1\"/>"));
    ASSERT_TRUE(asker.init());
    ASSERT_TRUE(asker.await("<ready cl=\"1\"/>"));
    ASSERT_TRUE(joined(other, 2));
    ASSERT_TRUE(asker.command(7, "input(\"x\")+1;"));
    ASSERT_TRUE(asker.await("<sendinput cl=\"1\" cid=\"7\"")) << asker.received();
    ASSERT_TRUE(other.command(8, "1+1;"));
    usleep(200000);
    const double before = k.cpuSeconds();
    usleep(1000000);
    EXPECT_LT(k.cpuSeconds() - before, 0.3);
    EXPECT_FALSE(other.has("cid=\"8\""));
    ASSERT_TRUE(
        asker.send("<input cl=\"1\" canceled=\"0\"><text format=\"_lan\">41</text></input>"));
    EXPECT_TRUE(answered(asker, 7, "42")) << asker.received();
    EXPECT_TRUE(answered(other, 8, "2")) << other.received();
}
