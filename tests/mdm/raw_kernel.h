// The real kalix in raw mode (-R) for the tests: the shipped library, a
// framed message, and a kernel started on two pipes.
#ifndef KALIX_TESTS_MDM_RAW_KERNEL_H
#define KALIX_TESTS_MDM_RAW_KERNEL_H

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kalix_pipe.h"

inline std::string rawLib() {
    const char* f = std::getenv("KALIX_FIXTURES");
    return std::string(f ? f : "tests/fixtures") + "/../../lib";
}

// The prompt message of a raw kernel.
inline const std::string kPrompt("\x06\x0d>> \x07");

// A message of the given type as the front end frames it.
inline std::string rawMsg(int type, const std::string& text) {
    return std::string("\x06") + static_cast<char>(type) + text + "\x07";
}

// Starts kalix -R -S with the shipped library; *to becomes its standard
// input and *from its output. The child's pid, or -1.
inline pid_t spawnRawKalix(int* to, int* from) {
    return kxStartPipedArgs(KALIX_BIN, {"-R", "-S", "-l", rawLib()}, to, from);
}

// Waits for the kernel to end, killing it when it is still there after ten
// seconds; its exit status, or 128 + the signal that ended it.
inline int reapKalix(pid_t pid) {
    int status = 0;
    pid_t done = 0;
    for (int k = 0; k < 1000 && (done = waitpid(pid, &status, WNOHANG)) == 0; ++k) usleep(10000);
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Sends the kernel the quit request, closes both pipes and reaps it
// (reapKalix).
inline int quitKalix(pid_t pid, int to, int from) {
    const std::string quit = rawMsg(29, "");
    (void)!write(to, quit.data(), quit.size());
    close(to);
    close(from);
    return reapKalix(pid);
}

// The messages of a raw kernel's output: type and unescaped payload of each.
inline std::vector<std::pair<int, std::string>> rawMessages(const std::string& out) {
    std::vector<std::pair<int, std::string>> r;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] != 6 || i + 1 >= out.size()) continue;
        const int type = static_cast<unsigned char>(out[i + 1]);
        std::string p;
        size_t j = i + 2;
        for (; j < out.size() && out[j] != 7; ++j) {
            if (out[j] == 8) ++j;
            if (j < out.size()) p.push_back(out[j]);
        }
        r.emplace_back(type, p);
        i = j;
    }
    return r;
}

// The bytes as hexadecimal text, for failure messages.
inline std::string hexBytes(const std::string& s) {
    static const char digits[] = "0123456789abcdef";
    std::string o;
    for (unsigned char c : s) {
        o += digits[c >> 4];
        o += digits[c & 15];
    }
    return o;
}

// What a raw run printed and the kernel's exit status (-1: it did not
// start; 128 + SIGKILL: it was still there ten seconds after its input
// ended).
struct RawRun {
    std::string out;
    int status = -1;
};

// A step of a raw run as a front end takes it: a signal to send (when
// signal is nonzero) or bytes to write.
struct RawStep {
    int signal;
    std::string bytes;
};

// Runs kalix -R -S and takes the steps one after the other, each once the
// kernel has been silent for a moment (a front end waits for the prompt
// before it sends the next command); firstPrompt: not before the first
// prompt has come. The input is then closed and the output read to the end.
inline RawRun runRawSteps(const std::vector<RawStep>& steps, bool firstPrompt) {
    RawRun r;
    int to = -1, from = -1;
    const pid_t pid = spawnRawKalix(&to, &from);
    if (pid < 0) return r;
    char buf[4096];
    auto drain = [&](int idleMs) {
        for (;;) {
            pollfd p = {from, POLLIN, 0};
            if (poll(&p, 1, idleMs) <= 0) return true;
            const ssize_t n = read(from, buf, sizeof buf);
            if (n <= 0) return false;
            r.out.append(buf, static_cast<size_t>(n));
        }
    };
    bool open = true;
    while (firstPrompt && open && r.out.find(kPrompt) == std::string::npos) {
        pollfd p = {from, POLLIN, 0};
        const ssize_t n = poll(&p, 1, 30000) > 0 ? read(from, buf, sizeof buf) : 0;
        if (n <= 0) open = false;
        else r.out.append(buf, static_cast<size_t>(n));
    }
    if (open) open = drain(300);
    for (const RawStep& s : steps) {
        if (!open) break;
        if (s.signal) kill(pid, s.signal);
        else if (write(to, s.bytes.data(), s.bytes.size()) < 0) break;
        open = drain(300);
    }
    close(to);
    if (open) drain(30000);
    close(from);
    r.status = reapKalix(pid);
    return r;
}

// A raw kernel on two pipes, with what it has written so far.
struct Kernel {
    pid_t pid = -1;
    int to = -1, from = -1;
    std::string out;

    Kernel() { pid = spawnRawKalix(&to, &from); }
    Kernel(pid_t p, int t, int f) : pid(p), to(t), from(f) {}
    ~Kernel() {
        if (to >= 0) close(to);
        if (from >= 0) close(from);
        if (pid > 0) reapKalix(pid);
    }
    // True once the kernel has started and shown its first prompt.
    bool prompted() { return pid > 0 && waitFor(kPrompt); }
    // Reads until text appears after position at (false at a timeout or
    // the end of the output).
    bool waitFor(const std::string& text, size_t at = 0) {
        while (out.find(text, at) == std::string::npos)
            if (!readSome(30000)) return false;
        return true;
    }
    // Reads what comes within ms; false at the end of the output.
    bool readSome(int ms) {
        char buf[4096];
        pollfd p = {from, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return false;
        const ssize_t n = read(from, buf, sizeof buf);
        if (n <= 0) return false;
        out.append(buf, static_cast<size_t>(n));
        return true;
    }
    bool send(const std::string& bytes) {
        return write(to, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    }
    // Closes the kernel's input, reads its output to the end and reaps it.
    int endInput() {
        close(to);
        to = -1;
        while (readSome(30000)) {
        }
        const int status = reapKalix(pid);
        pid = -1;
        return status;
    }
    int quit() {
        const int status = quitKalix(pid, to, from);
        pid = -1;
        to = from = -1;
        return status;
    }
};

#endif
