// The kalix program's arithmetic from the outside: proofs of large primes
// (run in a child process that Stop can end) against gp, and the first
// answer under limits on the process's memory. Statements are piped in
// from an empty home folder, as a user's script would be.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "../support/under_asan.h"

namespace {

const std::string kLib = std::string(KALIX_E2E_DIR) + "/../../lib";

// A home folder of the test's own, empty.
std::string emptyHome() {
    static std::string home;
    if (home.empty()) {
        char dir[] = "/tmp/kx-arith-home-XXXXXX";
        if (mkdtemp(dir)) home = dir;
    }
    return home;
}

struct Outcome {
    int status = -1;  // exit status, or 128 + signal
    std::string out;  // standard output and error
};

// Runs program with args over input, in an empty home, under an address
// space limit of limitBytes (0: none) set in the child before exec.
Outcome runWithLimit(const std::string& program, const std::vector<std::string>& args,
                     const std::string& input, rlim_t limitBytes = 0) {
    Outcome r;
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return r;
    const std::string home = emptyHome();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(in[1]);
        close(out[0]);
        setenv("HOME", home.c_str(), 1);
        if (limitBytes) {
            const struct rlimit l { limitBytes, limitBytes };
            setrlimit(RLIMIT_AS, &l);
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(program.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    // The input is short: it fits the pipe.
    (void)!write(in[1], input.data(), input.size());
    close(in[1]);
    char buf[4096];
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 300000) <= 0) break;
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        r.out.append(buf, size_t(n));
    }
    close(out[0]);
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == 0) kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

Outcome runKalix(const std::string& input, rlim_t limitBytes = 0) {
    return runWithLimit(KALIX_BIN, {"-l", kLib, "-S", "-P", "pe"}, input, limitBytes);
}

// The words of a text, blanks and line breaks dropped.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

bool haveGp() { return std::system("command -v gp >/dev/null 2>&1") == 0; }

}  // namespace

// Before: under 20 to 22 MB of address space the kernel died by SIGSEGV as
// the arithmetic library started (its error handler called where nothing
// was installed yet), printing the library's raw "***   not enough memory"
// first. At every limit from the least at which the program starts at all
// up to where it has room, the kernel now either answers or ends with
// status 1 and its own message: "Out of memory." while it starts, the
// message of a library without memory when the library cannot start.
TEST(KalixArith, TooLittleMemoryEndsWithTheKernelsMessage) {
#ifdef KALIX_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer needs more address space than these limits leave";
#endif
    const rlim_t mb = 1 << 20;
    // Below the least limit the system cannot load the program, or its
    // run-time cannot make its static objects.
    rlim_t least = 8 * mb;
    while (least < 64 * mb && runWithLimit(KALIX_BIN, {"-V"}, "", least).status != 0) least += mb;
    ASSERT_LT(least, 64 * mb);
    bool answered = false;
    for (rlim_t limit = least; limit < least + 24 * mb; limit += mb) {
        SCOPED_TRACE(std::to_string(limit / mb) + " MB");
        const Outcome r = runKalix("1+1;\n", limit);
        if (r.status == 0) {
            answered = true;
            EXPECT_EQ(words(r.out), (std::vector<std::string>{"2"})) << r.out;
        } else {
            EXPECT_EQ(r.status, 1) << r.out;
            const std::vector<std::string> said = words(r.out);
            EXPECT_TRUE(said == words("Out of memory.") ||
                        said == words("Fatal PARI error: Out of memory"))
                << r.out;
        }
    }
    EXPECT_TRUE(answered);
}

// Before: the proof of a prime of 800 bits or more answered "Internal
// failure! Please report to ..." at once: the child that runs it divided by
// zero in the library. Now the kernel answers as gp does, TRUE for the
// primes and FALSE for a composite beside each.
TEST(KalixArith, ProofsOfLargePrimesAnswerAsGpDoes) {
    const std::vector<std::string> numbers = {
        "nextprime(2^800)",   "2^1279-1", "nextprime(2^2000)",
        "nextprime(2^800)+2", "2^1279+1", "nextprime(2^2000)+2",
    };
    std::string kx, gp = "default(debugmem, 0); default(parisizemax, 2000000000);\n";
    for (const std::string& n : numbers) {
        kx += "isprime(" + n + ");\n";
        gp += "print(isprime(" + n + "));\n";
    }
    const Outcome k = runKalix(kx);
    EXPECT_EQ(k.status, 0) << k.out;
    EXPECT_EQ(words(k.out),
              (std::vector<std::string>{"TRUE", "TRUE", "TRUE", "FALSE", "FALSE", "FALSE"}))
        << k.out;
    if (!haveGp()) GTEST_SKIP() << "gp is not installed: the answers were checked alone";
    const Outcome g = runWithLimit("gp", {"-q", "-f"}, gp);
    EXPECT_EQ(words(g.out), (std::vector<std::string>{"1", "1", "1", "0", "0", "0"})) << g.out;
}

// Before: under an address space limit from 60 MB to 4 GB the first
// arithmetic printed the library's warnings ("***   Warning: not enough
// memory, new PARI stack ...") before the answer, and a proof under 1 GB
// waited for ever on worker threads that could not be made. Now the stack
// is sized within the limit and nothing but the answers is printed.
TEST(KalixArith, UnderAMemoryLimitOnlyTheAnswersArePrinted) {
#ifdef KALIX_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer needs more address space than these limits leave";
#endif
    const rlim_t mb = 1 << 20;
    for (rlim_t limit : {60 * mb, 200 * mb, 1024 * mb, 4096 * mb}) {
        SCOPED_TRACE(std::to_string(limit / mb) + " MB");
        const Outcome r = runKalix("1+1;\nisprime(nextprime(2^800));\n", limit);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(words(r.out), (std::vector<std::string>{"2", "TRUE"})) << r.out;
    }
}
