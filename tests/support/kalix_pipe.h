// Starting the kalix program with its standard input on one pipe and its
// standard output and error on another, in a session of its own (so it
// has no controlling terminal, as in CI).
#pragma once

#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

// Starts kalix with the given arguments (without the program name) and
// the environment entries env ("NAME=value") added to ours.
// Returns the child's pid (-1 when no pipe or process could be made) and
// the parent's ends: *to writes the child's input, *from reads its output.
inline pid_t kxStartPipedArgs(const char* bin, const std::vector<std::string>& args, int* to,
                              int* from, const std::vector<std::string>& env = {}) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(bin));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int in[2], out[2];
    if (pipe(in) != 0) return -1;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        execv(bin, argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    signal(SIGPIPE, SIG_IGN);
    *to = in[1];
    *from = out[0];
    return pid;
}

// kalix with the library folder lib.
inline pid_t kxStartPiped(const char* bin, const char* lib, int* to, int* from) {
    return kxStartPipedArgs(bin, {"-l", lib}, to, from);
}

// Runs kalix with the given arguments over the whole input (written by a
// process of its own, so that a long input cannot block on a full output
// pipe) and returns all it printed until it ended or was silent for two
// minutes; "" when it could not be started.
inline std::string kxRunPipedArgs(const char* bin, const std::vector<std::string>& args,
                                  const std::string& input) {
    std::string out;
    int to = -1, from = -1;
    const pid_t pid = kxStartPipedArgs(bin, args, &to, &from);
    if (pid < 0) return out;
    const pid_t writer = fork();
    if (writer == 0) {
        close(from);
        size_t done = 0;
        while (done < input.size()) {
            const ssize_t n = write(to, input.data() + done, input.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(to);
    char buf[8192];
    for (;;) {
        pollfd p = {from, POLLIN, 0};
        if (poll(&p, 1, 120000) <= 0) break;
        const ssize_t n = read(from, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    close(from);
    int status = 0;
    waitpid(writer, &status, 0);
    waitpid(pid, &status, 0);
    return out;
}

// kalix with the library folder lib over the whole input.
inline std::string kxRunPiped(const char* bin, const char* lib, const std::string& input) {
    return kxRunPipedArgs(bin, {"-l", lib}, input);
}
