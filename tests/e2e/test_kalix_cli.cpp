// The kalix program from the outside: options that end the program at once,
// usage errors, and the start-up failures it reports with their statuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Outcome {
    int status = -1;   // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Runs kalix with the arguments and extra environment entries, standard
// input from /dev/null.
Outcome runKalix(const std::vector<std::string>& args,
             const std::vector<std::pair<std::string, std::string>>& env = {},
             const std::string& program = KALIX_BIN) {
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        for (const auto& e : env) setenv(e.first.c_str(), e.second.c_str(), 1);
        std::vector<char*> argv;
        std::string prog = program;
        argv.push_back(&prog[0]);
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(KALIX_BIN, argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    Outcome r;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open = 2;
    while (open > 0 && poll(fds, 2, 20000) > 0) {
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t n = read(fds[k].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[k]->append(buf, static_cast<size_t>(n));
            } else {
                close(fds[k].fd);
                fds[k].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

std::string usage() {
    std::ifstream in(std::string(KALIX_E2E_DIR) + "/usage.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(KalixCli, VersionAndRootPath) {
    Outcome v = runKalix({"-V"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "3.2.0\n");
    EXPECT_EQ(v.err, "");

    Outcome r = runKalix({"-r"}, {{"Kalix_ROOT_PATH", "/opt/kx"}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "/opt/kx\n");

    // Options before -V are read; a grouped -V ends the program as well.
    Outcome g = runKalix({"-L", "0", "-gV"});
    EXPECT_EQ(g.status, 0);
    EXPECT_EQ(g.out, "3.2.0\n");
    EXPECT_EQ(g.err,
              "\nPrime number limit must be integer of range 1..2147483390.\n"
              "\nUsing default size:  1000000\n");
}

TEST(KalixCli, UsageErrorsPrintTheUsageTextAndExitWithOne) {
    const std::string expected = "\n" + usage() + "\n";
    const std::vector<std::vector<std::string>> cases = {
        {"-z"}, {"-w", "-1"}, {"-P", "x"}, {"-P", "srp+"}, {"-l"}, {"-gk", "f.kx"}, {"-b"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        Outcome r = runKalix(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, expected);
    }
}

TEST(KalixCli, WithoutAFrontEndStartUpReportsIt) {
    // A plain start opens a terminal session, which needs its init file.
    const std::string initFile = "\nCould not read system init file '";
    Outcome r = runKalix({"-l", "/nonexistent/lib"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, initFile + "/nonexistent/lib/sysinit.kx'\n");

    // A socket path that no socket address holds.
    const std::string socketPath = "/tmp/" + std::string(200, 's');
    Outcome x = runKalix({"-X", socketPath});
    EXPECT_EQ(x.status, 1);
    EXPECT_EQ(x.err, "kernel com error: socket path length [205]\n\nCould not initialize server\n");

    // Long path arguments are taken whole.
    std::string longPath = "/" + std::string(100000, 'm');
    Outcome l = runKalix({"-m", longPath, "-u", longPath, "-l", longPath, "-h", longPath});
    EXPECT_EQ(l.status, 1);
    EXPECT_EQ(l.err, initFile + longPath + "/sysinit.kx'\n");
}

TEST(KalixCli, BatchRunNeedsItsSystemInitFile) {
    Outcome r = runKalix({"-b", "-", "-l", "/nonexistent/lib", "f.kx"});
    EXPECT_EQ(r.status, 1);
    const std::string tail = "\nCould not read system init file '/nonexistent/lib/sysinit.kx'\n";
    ASSERT_GE(r.err.size(), tail.size());
    EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
}

// A scratch folder with the given files, removed again at the end.
class ScratchDir {
public:
    ScratchDir() {
        char tmpl[] = "/tmp/kxcliXXXXXX";
        if (mkdtemp(tmpl)) path_ = tmpl;
    }
    ~ScratchDir() {
        for (const std::string& f : files_) unlink(f.c_str());
        rmdir(path_.c_str());
    }
    std::string file(const std::string& name, const std::string& text) {
        const std::string f = path_ + "/" + name;
        std::ofstream(f) << text;
        files_.push_back(f);
        return f;
    }
    const std::string& path() const { return path_; }
    std::string read(const std::string& name) const {
        std::ifstream in(path_ + "/" + name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::string path_;
    std::vector<std::string> files_;
};

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(KalixCli, ResetInTheUserInitFileIsRefusedInsideItsOwnRead) {
    // reset() reads the user init file again: a reset there would start
    // another, without end, and the kernel broke down on the way back.
    ScratchDir dir;
    const std::string init = dir.file("userinit.kx", "reset();\n");
    const std::string run = dir.file("run.kx", "x := 6: print(x*7);\nreset();\nprint(x);\n");
    dir.file("out.txt", "");  // removed with the folder
    const std::string lib = std::string(KALIX_E2E_DIR) + "/../../lib";
    Outcome r = runKalix({"-S", "-F", "-l", lib, "-u", init, "-b", dir.path() + "/out.txt", run});
    EXPECT_EQ(r.status, 0) << r.err;
    // Once at start-up, once in the reset of run.kx: the first reset of each
    // runs, the one it starts is refused.
    EXPECT_EQ(count(r.out + r.err, "Recursive definition [reset]"), 2u) << r.out << r.err;
    const std::string out = dir.read("out.txt");
    EXPECT_NE(out.find("42"), std::string::npos) << out;
    EXPECT_NE(out.find(" x\n"), std::string::npos) << out;
}

TEST(KalixCli, SmallArithmeticStackSizesStillStart) {
    // The library's start needs some stack of its own; below that it used
    // to end the kernel with SIGSEGV.
    ScratchDir dir;
    const std::string run = dir.file("run.kx", "print(2^100 mod 7, 3^(10^4) mod 10);\n");
    dir.file("out.txt", "");
    const std::string lib = std::string(KALIX_E2E_DIR) + "/../../lib";
    for (const char* size : {"1", "1000", "30000", "70000"}) {
        SCOPED_TRACE(size);
        Outcome r = runKalix({"-S", "-f", "-F", "-l", lib, "-a", size, "-b", dir.path() + "/out.txt", run});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(dir.read("out.txt").find("2, 1"), std::string::npos) << dir.read("out.txt");
    }
}

TEST(KalixCli, TheWatchdogEndsTheKernelAlsoInsideATimeLimit) {
    // The watchdog of -w rang inside traperror with a longer time limit:
    // the command ended without a word and the kernel ran on with no
    // watchdog at all.
    ScratchDir dir;
    const std::string run =
        dir.file("run.kx", "traperror((for i from 1 to 10^10 do i end_for), 100);\nprint(\"after\");\n");
    dir.file("out.txt", "");
    const std::string lib = std::string(KALIX_E2E_DIR) + "/../../lib";
    Outcome r = runKalix({"-S", "-f", "-F", "-l", lib, "-w", "1", "-b", dir.path() + "/out.txt", run});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE((r.out + r.err).find("Watchdog time exceeded."), std::string::npos) << r.out << r.err;
    EXPECT_EQ(dir.read("out.txt").find("after"), std::string::npos) << dir.read("out.txt");
}

TEST(KalixCli, TheSocketPathNeverRemovesAFileOfTheUser) {
    // -X removed whatever was at the path before it listened there.
    ScratchDir dir;
    const std::string file = dir.file("notes.txt", "keep me\n");
    Outcome r = runKalix({"-X", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kernel com error: socket path taken [0]\n\nCould not initialize server\n");
    EXPECT_EQ(dir.read("notes.txt"), "keep me\n");
}

TEST(KalixCli, PipesToADepartedReaderDoNotKill) {
    // With the usage text written to a closed pipe the process still ends
    // with its own status, not by SIGPIPE.
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    close(p[0]);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(p[1], 2);
        execl(KALIX_BIN, KALIX_BIN, "-z", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(p[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
