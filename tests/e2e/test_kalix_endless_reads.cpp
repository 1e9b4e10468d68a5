// The file built-ins on sources without end (/dev/zero, pipes): the
// interrupt ends every read, a syntax error ends the parse of such a
// source, and a pipe loses none of its first bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>

#include "../support/kalix_pipe.h"

namespace {

const std::string kLib = std::string(KALIX_E2E_DIR) + "/../../lib";

// A named pipe in a folder of its own, removed at the end; a child process
// writes text into it, for ever (endless) or never (silent), until it is
// stopped.
class Fifo {
public:
    Fifo() {
        char name[] = "/tmp/kalix-fifo.XXXXXX";
        if (mkdtemp(name)) dir_ = name;
        path_ = dir_ + "/in";
        if (dir_.empty() || mkfifo(path_.c_str(), 0600) != 0) path_.clear();
    }
    ~Fifo() {
        stop();
        if (!path_.empty()) unlink(path_.c_str());
        if (!dir_.empty()) rmdir(dir_.c_str());
    }
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;
    const std::string& path() const { return path_; }

    // Writes text once, or over and over with endless, then holds the pipe
    // open (a silent writer for an empty text).
    void feed(const std::string& text, bool endless) {
        writer_ = fork();
        if (writer_ != 0) return;
        signal(SIGPIPE, SIG_IGN);
        const int fd = open(path_.c_str(), O_WRONLY);
        if (fd < 0) _exit(1);
        do {
            if (!text.empty() && write(fd, text.data(), text.size()) < 0) _exit(0);
        } while (endless);
        if (text.empty()) sleep(120);
        _exit(0);
    }
    void stop() {
        if (writer_ <= 0) return;
        kill(writer_, SIGKILL);
        waitpid(writer_, nullptr, 0);
        writer_ = -1;
    }

private:
    std::string dir_, path_;
    pid_t writer_ = -1;
};

struct Outcome {
    bool ended = false;  // the kernel ended by itself
    std::string out;
};

// kalix on the command; with interrupt, SIGINT is sent once the command
// is echoed and has had half a second to start reading. Stopped when it has not
// ended after a minute.
Outcome run(const std::string& command, bool interrupt) {
    Outcome o;
    int to = -1, from = -1;
    const pid_t pid = kxStartPiped(KALIX_BIN, kLib.c_str(), &to, &from);
    if (pid < 0) return o;
    const std::string input = command + "\n";
    if (write(to, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        o.out = "<write failed>";
    close(to);
    const std::string echo = ">> " + command;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto signalAt = std::chrono::steady_clock::time_point::max();
    bool signalled = !interrupt;
    char buf[8192];
    while (std::chrono::steady_clock::now() < end) {
        if (!signalled && signalAt == std::chrono::steady_clock::time_point::max() &&
            o.out.find(echo) != std::string::npos)
            signalAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        if (!signalled && std::chrono::steady_clock::now() >= signalAt) {
            kill(pid, SIGINT);
            signalled = true;
        }
        pollfd p = {from, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = read(from, buf, sizeof buf);
        if (n <= 0) break;
        if (o.out.size() < (1u << 20)) o.out.append(buf, static_cast<size_t>(n));
    }
    close(from);
    int status = 0;
    for (int i = 0; i < 50 && !o.ended; ++i) {
        o.ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!o.ended) usleep(100000);
    }
    if (!o.ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return o;
}

// Before: these reads ran on for good, deaf to Ctrl+C (Stop in the
// notebook), memory growing.
TEST(KalixEndlessReads, TheInterruptEndsEveryRead) {
    for (const char* command : {"ftextinput(\"/dev/zero\")", "readbytes(\"/dev/zero\")",
                                "ftextinput(\"/dev/zero\", a, b)"}) {
        const Outcome o = run(command, true);
        EXPECT_TRUE(o.ended) << command << "\n" << o.out.substr(0, 2000);
        EXPECT_NE(o.out.find("Error: Computation aborted"), std::string::npos)
            << command << "\n"
            << o.out.substr(0, 2000);
    }
    // A pipe that never ends a statement, and one that never writes.
    for (const char* command :
         {"finput(\"%s\")", "fread(\"%s\")", "ftextinput(\"%s\")", "readbytes(\"%s\")"}) {
        for (bool endless : {true, false}) {
            Fifo fifo;
            ASSERT_FALSE(fifo.path().empty());
            fifo.feed(endless ? "1 + 1 + 1 + 1 + 1 + 1 + 1 + " : "", endless);
            std::string call = command;
            call.replace(call.find("%s"), 2, fifo.path());
            const Outcome o = run(call, true);
            fifo.stop();
            EXPECT_TRUE(o.ended) << call << " " << endless << "\n" << o.out.substr(0, 2000);
            EXPECT_NE(o.out.find("Error: Computation aborted"), std::string::npos)
                << call << " " << endless << "\n"
                << o.out.substr(0, 2000);
        }
    }
}

// Before: the parser looked for the end of the bad statement for ever.
TEST(KalixEndlessReads, ASyntaxErrorEndsTheParseOfAnEndlessSource) {
    const struct {
        const char* command;
        const char* message;
    } cases[] = {
        {"finput(\"/dev/zero\")", "Error: Illegal character '\\x00' [line 1, col 1]"},
        {"fread(\"/dev/zero\")",
         "Error: Illegal character '\\x00' [file /dev/zero, line 1, col 1]"},
    };
    for (const auto& c : cases) {
        const Outcome o = run(c.command, false);
        EXPECT_TRUE(o.ended) << c.command << "\n" << o.out.substr(0, 2000);
        EXPECT_NE(o.out.find(c.message), std::string::npos) << c.command << "\n" << o.out;
    }
}

// Before: the four bytes that tell a binary file from a text file were
// taken from a pipe and not given back.
TEST(KalixEndlessReads, APipeIsReadFromItsFirstByte) {
    const struct {
        const char* text;
        const char* call;
        const char* expected;
    } cases[] = {
        {"hello world\nsecond\n", "ftextinput(\"%s\", a, b): [a, b]",
         "[\"hello world\", \"second\"]"},
        {"x + 1; y;", "finput(\"%s\", a, b): [a, b]", "[x + 1, y]"},
        {"u := 5: u + 1;", "fread(\"%s\")", "6"},
        {"ab", "readbytes(\"%s\")", "[97, 98]"},
    };
    for (const auto& c : cases) {
        Fifo fifo;
        ASSERT_FALSE(fifo.path().empty());
        fifo.feed(c.text, false);
        std::string call = c.call;
        call.replace(call.find("%s"), 2, fifo.path());
        const Outcome o = run("PRETTYPRINT := FALSE: " + call, false);
        EXPECT_TRUE(o.ended) << call << "\n" << o.out.substr(0, 2000);
        EXPECT_NE(o.out.find(call + "\n" + c.expected + "\n"), std::string::npos) << call << "\n"
                                                                                  << o.out;
    }
}

}  // namespace
