// Starting the kalix program with its standard input on one pipe and its
// standard output and error on another, in a session of its own (so it
// has no controlling terminal, as in CI).
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <csignal>

// Returns the child's pid (-1 when no pipe or process could be made) and
// the parent's ends: *to writes the child's input, *from reads its output.
inline pid_t kxStartPiped(const char* bin, const char* lib, int* to, int* from) {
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
        execl(bin, bin, "-l", lib, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    signal(SIGPIPE, SIG_IGN);
    *to = in[1];
    *from = out[0];
    return pid;
}
