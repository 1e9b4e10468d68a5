// Which starts of the notebook program share one running program: the
// staged program on two virtual displays of its own (two Xvfb servers) and
// in two home folders, watched through the windows each display shows.
#include <gtest/gtest.h>

#include "program_run.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSeconds = 60;

std::string const kProgram = std::string(KALIX_STAGE_DIR) + "/linux/bin/kalix-pro-ui";
std::string const kFirst = "Notebook1 - Kalix Pro";
std::string const kSecond = "Notebook2 - Kalix Pro";

std::string readFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether the process shows a window with that title on the display.
bool showsWindow(std::string const& display, pid_t pid, std::string const& title)
{
    std::string ids;
    run({"env", "DISPLAY=" + display, "xdotool", "search", "--onlyvisible", "--pid",
         std::to_string(pid)},
        &ids);
    std::istringstream list(ids);
    for (std::string id; list >> id;) {
        std::string name;
        if (run({"env", "DISPLAY=" + display, "xdotool", "getwindowname", id}, &name) == 0 &&
            name == title + "\n")
            return true;
    }
    return false;
}

bool waitForWindow(std::string const& display, pid_t pid, std::string const& title)
{
    auto const end = Clock::now() + std::chrono::seconds(kSeconds);
    while (!showsWindow(display, pid, title)) {
        if (Clock::now() > end)
            return false;
        pause(100);
    }
    return true;
}

// The exit status of the process once it ended; -1 while it runs on.
int exitStatus(pid_t pid, int seconds)
{
    auto const end = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (Clock::now() > end)
            return -1;
        pause(100);
    }
}

class Instances : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!exists(kProgram))
            GTEST_SKIP() << "no staged program at " << kProgram;
        if (run({"xdotool", "--version"}) != 0)
            GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh installs it)";
        char dir[] = "/tmp/kxinstXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        // One runtime folder for every start: the user's sockets meet there.
        ASSERT_EQ(mkdir((dir_ + "/run").c_str(), 0700), 0);
        for (char const* home : {"/home1", "/home2"})
            ASSERT_EQ(mkdir((dir_ + home).c_str(), 0700), 0);
    }

    void TearDown() override
    {
        for (pid_t pid : programs_)
            kill(pid, SIGKILL);
        for (pid_t pid : programs_)
            waitpid(pid, nullptr, 0);
        for (pid_t pid : servers_) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (!dir_.empty())
            run({"rm", "-rf", dir_});
    }

    // A virtual display of its own; empty when Xvfb did not start.
    std::string startDisplay()
    {
        int ready[2];
        if (pipe(ready) != 0)
            return std::string();
        pid_t const pid = fork();
        if (pid == 0) {
            close(ready[0]);
            int const null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            std::string const fd = std::to_string(ready[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        if (pid < 0)
            return std::string();
        servers_.push_back(pid);
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        char c;
        while (read(ready[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(ready[0]);
        return number.empty() ? std::string() : ":" + number;
    }

    // The program on the display with the home folder and nothing else of
    // the test's environment that names a display or settings.
    pid_t start(std::string const& display, std::string const& home)
    {
        std::string const homePath = dir_ + home;
        std::string const log = homePath + "/program" + std::to_string(programs_.size()) + ".log";
        pid_t const pid = fork();
        if (pid == 0) {
            setenv("DISPLAY", display.c_str(), 1);
            setenv("HOME", homePath.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
            for (char const* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                     "QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "Kalix_ROOT_PATH"})
                unsetenv(name);
            if (chdir(homePath.c_str()) != 0)
                _exit(126);
            int const out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(out, 2);
            execl(kProgram.c_str(), kProgram.c_str(), "-no-splash", static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid > 0)
            programs_.push_back(pid);
        logPaths_.push_back(log);
        return pid;
    }

    std::string logs() const
    {
        std::string all;
        for (std::string const& path : logPaths_)
            all += "--- " + path + "\n" + readFile(path);
        return all;
    }

    std::string dir_;
    std::vector<std::string> logPaths_;
    std::vector<pid_t> programs_;
    std::vector<pid_t> servers_;
};

}  // namespace

TEST_F(Instances, OnlyAStartThatWouldShareTheWindowReusesTheProgram)
{
    std::string const one = startDisplay();
    std::string const two = startDisplay();
    ASSERT_FALSE(one.empty() || two.empty()) << "Xvfb did not start";
    ASSERT_NE(one, two);

    pid_t const first = start(one, "/home1");
    ASSERT_TRUE(waitForWindow(one, first, kFirst)) << logs();

    // Another display, same home: a program of its own, on its display.
    pid_t const onTwo = start(two, "/home1");
    EXPECT_TRUE(waitForWindow(two, onTwo, kFirst)) << logs();
    EXPECT_EQ(exitStatus(onTwo, 0), -1) << logs();

    // Same display, another home: a program of its own too.
    pid_t const otherHome = start(one, "/home2");
    EXPECT_TRUE(waitForWindow(one, otherHome, kFirst)) << logs();
    EXPECT_EQ(exitStatus(otherHome, 0), -1) << logs();
    EXPECT_FALSE(showsWindow(one, first, kSecond)) << logs();

    // Same display and home: the start hands over, ends with 0, and the
    // first program opens the new notebook on the first display.
    pid_t const again = start(one, "/home1");
    EXPECT_EQ(exitStatus(again, kSeconds), 0) << logs();
    EXPECT_TRUE(waitForWindow(one, first, kSecond)) << logs();
    EXPECT_FALSE(showsWindow(two, onTwo, kSecond)) << logs();
}
