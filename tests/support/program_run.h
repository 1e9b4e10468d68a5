// Running another program from a test: no shell, its exit code and output.
#ifndef KALIX_TESTS_SUPPORT_PROGRAM_RUN_H
#define KALIX_TESTS_SUPPORT_PROGRAM_RUN_H

#include <cerrno>
#include <chrono>
#include <sstream>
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

// The words of text, split at white space.
inline std::vector<std::string> words(std::string const& text)
{
    std::istringstream in(text);
    std::vector<std::string> all;
    for (std::string w; in >> w;)
        all.push_back(w);
    return all;
}

// The visible window of the process with exactly that title (found with
// xdotool); empty when there is none yet.
inline std::string windowNamed(pid_t pid, std::string const& title)
{
    std::string ids;
    run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, &ids);
    for (std::string const& id : words(ids)) {
        std::string name;
        if (run({"xdotool", "getwindowname", id}, &name) == 0 && name == title + "\n")
            return id;
    }
    return std::string();
}

// The window of windowNamed, waited for up to seconds.
inline std::string waitForWindow(pid_t pid, std::string const& title, int seconds)
{
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        std::string const id = windowNamed(pid, title);
        if (!id.empty() || std::chrono::steady_clock::now() > end)
            return id;
        pause(100);
    }
}

#endif
