// The real kalix with the numlink module, driven line by line, and the
// process and folder look-ups the Scilab link tests share.
#pragma once

#include <dirent.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../support/kalix_pipe.h"
#include "../support/pty_mode.h"

namespace numlink_test {


inline std::string lib() {
    const char* f = std::getenv("KALIX_FIXTURES");
    return std::string(f ? f : "tests/fixtures") + "/../../lib";
}

inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline bool scilab_installed() { return access("/usr/share/scilab", R_OK) == 0 && access("/usr/bin/scilab-cli", X_OK) == 0; }

// The ids of the processes listed in /proc for which keep holds.
template <class Keep>
std::vector<pid_t> processes_where(Keep keep) {
    std::vector<pid_t> out;
    DIR* d = opendir("/proc");
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        const pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
        if (pid > 0 && keep(pid)) out.push_back(pid);
    }
    closedir(d);
    return out;
}

// The process ids whose process group is pgid.
inline std::vector<pid_t> group_members(pid_t pgid) {
    return processes_where([pgid](pid_t pid) { return getpgid(pid) == pgid; });
}

// Child processes of pid (any depth is not needed: Scilab is a direct
// child of kalix, its helpers share Scilab's group).
inline std::vector<pid_t> children_of(pid_t parent) {
    return processes_where([parent](pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos) return false;
        char state = 0;
        long ppid = 0;
        return std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == parent &&
               state != 'Z';
    });
}

// Whether the process sleeps in a poll, as the kernel waits for room in a
// full socket (an idle kernel sleeps reading its input), as /proc tells.
inline bool waits_in_poll(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream calls(proc + "/syscall");
    long nr = -1;
    if (!(calls >> nr)) return false;
#ifdef SYS_poll
    if (nr == SYS_poll) nr = SYS_ppoll;
#endif
    if (nr != SYS_ppoll) return false;
    std::ifstream stat(proc + "/stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t end = line.rfind(')');
    return end != std::string::npos && line.compare(end, 4, ") S ") == 0;
}

// Waits (two minutes at most: converting a value takes a while under the
// sanitizers) until the kernel waits to write; false when it never did.
inline bool waits_to_write(pid_t pid) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int seen = 0;
    while (seen < 3 && std::chrono::steady_clock::now() < until) {
        seen = waits_in_poll(pid) ? seen + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return seen == 3;
}

// Waits until the process has been in the state ('R' running, 'S'
// sleeping) for the time (in 50 ms), as the kernel converting a large value
// or idle at its prompt; false after a minute.
inline bool stays_in(pid_t pid, char state, int ticks = 4) {
    const std::string mark = std::string(") ") + state + " ";
    int seen = 0;
    for (int k = 0; k < 1200 && seen < ticks; ++k) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t end = line.rfind(')');
        seen = end != std::string::npos && line.compare(end, 4, mark) == 0 ? seen + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return seen == ticks;
}

// One kalix in a session of its own; its input is written line by line
// and its output read until a marker shows. Teardown kills kalix and
// every process group of its children, whatever the test did.
class Kalix {
public:
    explicit Kalix(const std::vector<std::string>& env) {
        pid_ = kxStartPipedArgs(KALIX_BIN, {"-S", "-l", lib(), "-m", NUMLINK_DIR}, &to_, &from_, env);
    }
    // At a terminal: kalix on a pseudo-terminal, where Ctrl-C opens the
    // kernel's interrupt menu.
    struct AtTerminal {};
    Kalix(const std::vector<std::string>& env, AtTerminal) {
        struct winsize ws = {24, 200, 0, 0};
        struct termios mode = kxterm::betweenLinesMode();
        int master = -1;
        pid_ = forkpty(&master, nullptr, &mode, &ws);
        if (pid_ == 0) {
            for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
            const std::string l = lib();
            execl(KALIX_BIN, KALIX_BIN, "-S", "-l", l.c_str(), "-m", NUMLINK_DIR, static_cast<char*>(nullptr));
            _exit(127);
        }
        to_ = master;
        from_ = master >= 0 ? dup(master) : -1;
        terminal_ = true;
    }
    // Another kernel program with its own arguments.
    Kalix(const std::string& bin, const std::vector<std::string>& args, const std::vector<std::string>& env) {
        pid_ = kxStartPipedArgs(bin.c_str(), args, &to_, &from_, env);
    }
    ~Kalix() {
        if (pid_ <= 0) {
            if (to_ >= 0) close(to_);
            if (from_ >= 0) close(from_);
            return;
        }
        for (pid_t c : children_of(pid_)) {
            kill(-getpgid(c), SIGKILL);
            kill(c, SIGKILL);
        }
        kill(-pid_, SIGKILL);
        if (to_ >= 0) close(to_);
        close(from_);
        waitpid(pid_, nullptr, 0);
    }
    // Loads the module and starts the link; false unless the start answers TRUE.
    bool startLink() {
        run("loadmod(\"numlink\"):");
        return has(run("numlink::ZELstart();", 60), "TRUE");
    }
    pid_t pid() const { return pid_; }
    // Ends kalix's input and waits for it to exit; false when it did not.
    bool finish(int seconds = 30) {
        close(to_);
        to_ = -1;
        for (int k = 0; k < seconds * 10; ++k) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return true;
            }
            usleep(100000);
        }
        return false;
    }
    void send(const std::string& line) {
        // At a terminal a line ends with the Enter key.
        const std::string s = line + (terminal_ ? "\r" : "\n");
        if (write(to_, s.data(), s.size()) < 0) ADD_FAILURE() << "kalix input closed";
    }
    // Reads until text contains marker or seconds pass; returns what came.
    std::string until(const std::string& marker, int seconds = 60) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!has(text_, marker) && std::chrono::steady_clock::now() < end) {
            pollfd p = {from_, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char buf[4096];
            const ssize_t n = read(from_, buf, sizeof buf);
            if (n <= 0) break;
            text_.append(buf, static_cast<size_t>(n));
        }
        std::string got = text_;
        const size_t at = text_.find(marker);
        text_ = at == std::string::npos ? "" : text_.substr(at + marker.size());
        return got;
    }
    // Runs one input and returns its output up to the marker line (the
    // marker is joined by kalix, so that an echo of the input never shows it).
    std::string run(const std::string& input, int seconds = 60) {
        const std::string n = std::to_string(++marks_);
        send(input);
        send("print(\"mark\".\"" + n + "\");");
        return until("\"mark" + n + "\"", seconds);
    }
    // Ctrl-C typed at the terminal, then (a)bort at the kernel's menu; what
    // came up to the prompt after the abort's message.
    std::string abortAtTerminal(int seconds = 60) {
        if (write(to_, "\x03", 1) != 1) ADD_FAILURE() << "kalix terminal closed";
        // Keys typed before the menu's "?" are dropped.
        std::string got = until("(q)uit\r\n?", seconds);
        if (write(to_, "a", 1) != 1) ADD_FAILURE() << "kalix terminal closed";
        got += until("Computation aborted", seconds);
        return got + until("\n>> ", seconds);
    }

private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    int marks_ = 0;
    bool terminal_ = false;
    std::string text_;
};

// Entries of a folder, without "." and "..".
inline std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
        closedir(d);
    }
    return out;
}

}  // namespace numlink_test
