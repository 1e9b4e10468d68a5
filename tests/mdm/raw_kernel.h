// The real kalix in raw mode (-R) for the tests: the shipped library, a
// framed message, and a kernel started on two pipes.
#ifndef KALIX_TESTS_MDM_RAW_KERNEL_H
#define KALIX_TESTS_MDM_RAW_KERNEL_H

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

inline std::string rawLib() {
    const char* f = std::getenv("KALIX_FIXTURES");
    return std::string(f ? f : "tests/fixtures") + "/../../lib";
}

// A message of the given type as the front end frames it.
inline std::string rawMsg(int type, const std::string& text) {
    return std::string("\x06") + static_cast<char>(type) + text + "\x07";
}

// Starts kalix -R -S with the shipped library; *to becomes its standard
// input and *from its standard output. The child's pid, or -1.
inline pid_t spawnRawKalix(int* to, int* from) {
    int in[2], out[2];
    if (pipe(in) != 0) return -1;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        const std::string l = rawLib();
        execl(KALIX_BIN, KALIX_BIN, "-R", "-S", "-l", l.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    signal(SIGPIPE, SIG_IGN);
    close(in[0]);
    close(out[1]);
    *to = in[1];
    *from = out[0];
    return pid;
}

#endif
