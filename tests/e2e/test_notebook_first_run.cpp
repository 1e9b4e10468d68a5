// The notebook program as a new user first meets it: the staged program that
// `./run.sh --gui` starts, in an empty home folder with no settings, on the
// virtual display the test runs under, driven by real key presses (xdotool)
// and judged by the notebook file it saves.
//
// It needs the staged installation tree: the kernel, its library and
// modules beside the program (build/stage/linux/bin/kalix and the rest).
// Without them it skips and says so.
#include <gtest/gtest.h>

#include "program_run.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <unzip.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStartSeconds = 60;
constexpr int kKernelSeconds = 60;

std::string const kStage = KALIX_STAGE_DIR;
std::string const kProgram = kStage + "/linux/bin/kalix-pro-ui";
std::string const kKernel = kStage + "/linux/bin/kalix";

int xdotool(std::vector<std::string> args, std::string* out = nullptr)
{
    args.insert(args.begin(), "xdotool");
    return run(args, out);
}

std::string readFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The kernels the program started: its children running the kernel.
std::vector<pid_t> kernels(pid_t program)
{
    std::vector<pid_t> found;
    std::string const tasks = "/proc/" + std::to_string(program) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        return found;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        for (std::string const& child : words(readFile(tasks + "/" + e->d_name + "/children")))
            if (readFile("/proc/" + child + "/comm") == "kalix\n")
                found.push_back(pid_t(std::atol(child.c_str())));
    }
    closedir(dir);
    return found;
}

// One member of a zip archive; empty when it cannot be read.
std::string zipMember(std::string const& path, char const* name)
{
    std::string bytes;
    unzFile zip = unzOpen(path.c_str());
    if (!zip)
        return bytes;
    if (unzLocateFile(zip, name, 1) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
        char block[4096];
        int n;
        while ((n = unzReadCurrentFile(zip, block, sizeof block)) > 0)
            bytes.append(block, std::size_t(n));
        unzCloseCurrentFile(zip);
    }
    unzClose(zip);
    return bytes;
}

// The program in a home folder of its own, ended with the test.
class FirstRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!exists(kKernel))
            GTEST_SKIP() << "no staged kernel at " << kKernel
                         << ": building kalix-pro-ui must stage the kernel, its library"
                         << " and modules";
        if (run({"xdotool", "version"}) != 0)
            GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh installs it)";
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
        char home[] = "/tmp/kxfirstXXXXXX";
        ASSERT_NE(mkdtemp(home), nullptr);
        home_ = home;
        program_ = fork();
        ASSERT_GE(program_, 0);
        if (program_ == 0) {
            // As a new user's first start: nothing but an empty home.
            setenv("HOME", home_.c_str(), 1);
            for (char const* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                     "Kalix_ROOT_PATH"})
                unsetenv(name);
            if (chdir(home_.c_str()) != 0)
                _exit(126);
            std::string const logPath = home_ + "/program.log";
            int const log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(log, 1);
            dup2(log, 2);
            execl(kProgram.c_str(), kProgram.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    void TearDown() override
    {
        if (program_ > 0) {
            kill(program_, SIGKILL);
            int status = 0;
            waitpid(program_, &status, 0);
        }
        if (!home_.empty())
            run({"rm", "-rf", home_});
    }

    std::string log() const { return readFile(home_ + "/program.log"); }

    // The new notebook's window with the keyboard; empty when it does not
    // show.
    std::string notebookWindow()
    {
        std::string const window = waitForWindow(program_, "Notebook1 - Kalix Pro", kStartSeconds);
        EXPECT_FALSE(window.empty()) << log();
        if (!window.empty())
            focus(window);
        return window;
    }

    // Gives the window the keyboard; there is no window manager to do it.
    void focus(std::string const& window)
    {
        ASSERT_EQ(xdotool({"windowfocus", "--sync", window}), 0);
        pause(300);
    }

    void type(std::string const& text) { ASSERT_EQ(xdotool({"type", "--delay", "30", text}), 0); }
    void key(std::string const& keys) { ASSERT_EQ(xdotool({"key", keys}), 0); }

    // Saves with Ctrl+S until the sheet holds the text (the kernel may still
    // be working); the first save names the file in the save dialog.
    std::string saveUntil(std::string const& notebook, std::string const& wanted)
    {
        std::string const path = home_ + "/first.kq";
        auto const end = Clock::now() + std::chrono::seconds(kKernelSeconds);
        std::string sheet;
        while (Clock::now() < end) {
            focus(notebook);
            key("ctrl+s");
            if (!exists(path)) {
                std::string const dialog = waitForWindow(program_, "Save Notebook", 10);
                if (dialog.empty())
                    continue;
                focus(dialog);
                type(path);
                key("Return");
            }
            for (int i = 0; i < 20 && !exists(path); ++i)
                pause(100);
            pause(300);
            sheet = zipMember(path, "_sheet0.xml");
            if (sheet.find(wanted) != std::string::npos)
                break;
            pause(500);
        }
        return sheet;
    }

    std::string home_;
    pid_t program_ = -1;
};

} // namespace

TEST_F(FirstRun, OnePlusOneGivesAFormulaAndAStopKeepsTheKernel)
{
    std::string const notebook = notebookWindow();
    ASSERT_FALSE(notebook.empty());

    // The new notebook's caret waits in its empty calculation.
    type("1+1");
    key("Return");
    std::string const formula = "kxType=\"_res\"><num>2</num></math>";
    std::string sheet = saveUntil(notebook, formula);
    EXPECT_NE(sheet.find(">1+1</s>"), std::string::npos) << sheet << log();
    EXPECT_NE(sheet.find(formula), std::string::npos) << sheet << log();
    std::vector<pid_t> const started = kernels(program_);
    ASSERT_EQ(started.size(), 1u) << log();

    // The stop key ends an endless loop; the same kernel answers the next
    // input. The key is the one the Evaluation menu shows for Stop.
    type("while TRUE do end_while");
    key("Return");
    pause(1500);
    focus(notebook);
    key("ctrl+period");
    pause(1000);
    type("3*4");
    key("Return");
    sheet = saveUntil(notebook, "<num>12</num>");
    EXPECT_NE(sheet.find("while TRUE do end_while"), std::string::npos) << sheet << log();
    EXPECT_NE(sheet.find("<num>12</num>"), std::string::npos) << sheet << log();
    EXPECT_EQ(kernels(program_), started) << log();
}

// Typing ahead with the keyboard, as at a terminal: two inputs typed with
// Return right behind a loop that prints 30,000 lines are both kept whole
// and answered in order. They hold no shifted character: xdotool presses
// Shift a moment before its key, and on a machine under heavy load the X
// server now and then takes the key without it ("20000=1").
TEST_F(FirstRun, InputsTypedWhileTheKernelPrintsAreKeptWhole)
{
    std::string const notebook = notebookWindow();
    ASSERT_FALSE(notebook.empty());

    type("for i from 1 to 30000 do print(i) end_for");
    key("Return");
    type("20000-1");
    key("Return");
    type("30-4");
    key("Return");
    std::string const sheet = saveUntil(notebook, "<num>26</num>");
    std::size_t const loop = sheet.find("30000");
    std::size_t const first = sheet.find(">20000-1</s>");
    std::size_t const second = sheet.find(">30-4</s>");
    ASSERT_NE(loop, std::string::npos) << log();
    ASSERT_NE(first, std::string::npos) << sheet.substr(sheet.size() - 2000) << log();
    ASSERT_NE(second, std::string::npos) << sheet.substr(sheet.size() - 2000) << log();
    EXPECT_LT(loop, first);
    EXPECT_LT(first, second);
    EXPECT_NE(sheet.find("<num>19999</num>", first), std::string::npos);
    EXPECT_NE(sheet.find("<num>26</num>", second), std::string::npos);
}
