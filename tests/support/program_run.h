// Running another program from a test: no shell, its exit code and output.
#ifndef KALIX_TESTS_SUPPORT_PROGRAM_RUN_H
#define KALIX_TESTS_SUPPORT_PROGRAM_RUN_H

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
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

// Why a test of the staged program cannot run here (no program, or no
// xdotool to find its windows); empty when it can.
inline std::string whyNoProgramTest(std::string const& program)
{
    if (!exists(program))
        return "no staged program at " + program;
    if (run({"xdotool", "version"}) != 0)
        return "xdotool is not installed (scripts/install-deps.sh installs it)";
    return std::string();
}

// What a file holds; empty when it cannot be read.
inline std::string fileText(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts program with its arguments as a new user's first start: home, an
// empty folder, is its home and working folder, no XDG folder is set, and
// its output goes to home/program.log; a limit on its address space of
// addressLimit bytes unless that is 0. The process, -1 when none started.
inline pid_t startInHome(std::string const& program, std::vector<std::string> const& args, std::string const& home,
                         rlim_t addressLimit = 0)
{
    pid_t const pid = fork();
    if (pid != 0)
        return pid;
    setenv("HOME", home.c_str(), 1);
    for (char const* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        unsetenv(name);
    if (addressLimit != 0) {
        struct rlimit const limit = {addressLimit, addressLimit};
        setrlimit(RLIMIT_AS, &limit);
    }
    if (chdir(home.c_str()) != 0)
        _exit(126);
    int const log = open((home + "/program.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(log, 1);
    dup2(log, 2);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (std::string const& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

// Ends a program that startInHome started and removes its home.
inline void endInHome(pid_t program, std::string const& home)
{
    if (program > 0) {
        kill(program, SIGKILL);
        int status = 0;
        waitpid(program, &status, 0);
    }
    run({"rm", "-rf", home});
}

#endif
