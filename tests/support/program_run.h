// Running another program from a test: no shell, its exit code and output.
#ifndef KALIX_TESTS_SUPPORT_PROGRAM_RUN_H
#define KALIX_TESTS_SUPPORT_PROGRAM_RUN_H

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

inline bool exists(std::string const& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

inline void pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Runs a program with its arguments (no shell) and answers its exit code;
// its standard output goes to out when given.
inline int run(std::vector<std::string> const& args, std::string* out = nullptr)
{
    int pipes[2];
    if (pipe(pipes) != 0)
        return -1;
    pid_t const pid = fork();
    if (pid == 0) {
        dup2(pipes[1], 1);
        close(pipes[0]);
        close(pipes[1]);
        std::vector<char*> argv;
        for (std::string const& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipes[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipes[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            text.append(buffer, std::size_t(n));
    close(pipes[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    if (out)
        *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif
