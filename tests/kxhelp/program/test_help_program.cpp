// The staged program with an empty home on the virtual display, driven by
// real key presses (xdotool): the help index built from a help file named on
// the command line, and a user finding help from the notebook window.
#include <gtest/gtest.h>

#include "program_run.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string const kProgram = std::string(KALIX_STAGE_DIR) + "/linux/bin/kalix-pro-ui";
std::string const kRendered = KXHELP_RENDER_DIR;

std::string trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

std::string xdo(std::vector<std::string> args)
{
    args.insert(args.begin(), "xdotool");
    std::string out;
    run(args, &out);
    return trimmed(out);
}

class HelpProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (run({"xdotool", "version"}) != 0)
            GTEST_SKIP() << "xdotool is not installed";
        ASSERT_TRUE(exists(kProgram)) << kProgram;
        char dir[] = "/tmp/kxhelp-homeXXXXXX";
        ASSERT_TRUE(mkdtemp(dir));
        mHome = dir;
    }

    void TearDown() override
    {
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            int status = 0;
            waitpid(mPid, &status, 0);
        }
        if (!mHome.empty())
            run({"rm", "-rf", mHome});
    }

    void start(std::vector<std::string> args)
    {
        args.insert(args.begin(), kProgram);
        mPid = fork();
        if (mPid == 0) {
            setenv("HOME", mHome.c_str(), 1);
            setenv("XDG_CONFIG_HOME", (mHome + "/.config").c_str(), 1);
            setenv("XDG_DATA_HOME", (mHome + "/.local/share").c_str(), 1);
            std::vector<char*> argv;
            for (std::string const& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }

    // The visible window of the program whose title ends with suffix.
    std::string window(std::string const& suffix, int seconds = 60)
    {
        for (int i = 0; i < seconds * 5; ++i) {
            std::string ids = xdo({"search", "--onlyvisible", "--pid", std::to_string(mPid), "--name", ""});
            size_t at = 0;
            while (at < ids.size()) {
                size_t end = ids.find('\n', at);
                std::string const id = ids.substr(at, end == std::string::npos ? std::string::npos : end - at);
                std::string const name = title(id);
                if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                    return id;
                at = end == std::string::npos ? ids.size() : end + 1;
            }
            pause(200);
        }
        return std::string();
    }

    std::string title(std::string const& id) { return xdo({"getwindowname", id}); }

    void focus(std::string const& id)
    {
        xdo({"windowfocus", "--sync", id});
        pause(300);
    }

    void keys(std::string const& k, int ms = 400)
    {
        xdo({"key", k});
        pause(ms);
    }

    void type(std::string const& text, int ms = 400)
    {
        xdo({"type", "--delay", "40", text});
        pause(ms);
    }

    // The title, waited for up to a few seconds.
    // The window's title once it is want, or as it is after tries x 200 ms.
    std::string waitTitle(std::string const& id, std::string const& want, int tries = 25)
    {
        std::string now;
        for (int i = 0; i < tries && (now = title(id)) != want; ++i)
            pause(200);
        return now;
    }

    // The notebook window of the program started afresh, with the focus.
    std::string startNotebook()
    {
        start({});
        std::string const notebook = window(" - Kalix Pro");
        if (!notebook.empty())
            focus(notebook);
        return notebook;
    }

    void grab(std::string const& name)
    {
        run({"mkdir", "-p", kRendered});
        run({"import", "-window", "root", kRendered + "/" + name});
    }

    // The middle of the first link drawn in the window (its colour in the
    // help pages, top to bottom), relative to the window; {-1, -1} if none.
    std::pair<int, int> firstLink(std::string const& id)
    {
        std::string const path = mHome + "/window.ppm";
        if (run({"import", "-window", id, "-depth", "8", "ppm:" + path}) != 0)
            return {-1, -1};
        std::ifstream in(path, std::ios::binary);
        std::string magic;
        int width = 0, height = 0, depth = 0;
        in >> magic >> width >> height >> depth;
        in.get();
        std::vector<unsigned char> rgb(std::size_t(width) * std::size_t(height) * 3);
        in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
        if (magic != "P6" || depth != 255 || !in)
            return {-1, -1};
        auto link = [&](int x, int y) {
            unsigned char const* p = &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
            return std::abs(p[0] - 0x1a) < 40 && std::abs(p[1] - 0x4f) < 40 && std::abs(p[2] - 0xb4) < 40;
        };
        for (int y = 0; y < height; ++y) {
            int run = 0;
            for (int x = 0; x < width; ++x) {
                run = link(x, y) ? run + 1 : 0;
                if (run == 6)
                    return {x - 3, y + 2};
            }
        }
        return {-1, -1};
    }

    void click(std::string const& id, std::pair<int, int> at)
    {
        xdo({"mousemove", "--window", id, std::to_string(at.first), std::to_string(at.second)});
        pause(300);
        xdo({"click", "1"});
        pause(800);
    }

    std::string mHome;
    pid_t mPid = -1;
};

} // namespace

TEST_F(HelpProgram, HelpFileOnTheCommandLineBuildsTheIndexAndShowsItsStartPage)
{
    std::string const fixture = std::string(KXHELP_FIXTURES) + "/guide.zelhlp";
    start({"-make-help-index", "-help-file", fixture});
    std::string const help = window("Kalix Help");
    ASSERT_FALSE(help.empty());
    EXPECT_EQ(waitTitle(help, "Guide: Start - Kalix Help"), "Guide: Start - Kalix Help");
    grab("program_help_file.png");
    for (char const* name : {"command_index.db", "search_index.db", "page_index.db", "help_content.xml"})
        EXPECT_TRUE(exists(mHome + "/.kalixpro32/" + name)) << name;
}

TEST_F(HelpProgram, UserFindsACommandAndAPageAndHelpReopensWhereItWas)
{
    std::string const notebook = startNotebook();
    ASSERT_FALSE(notebook.empty());
    // Help > Help Browser: the start page.
    keys("alt+h");
    keys("b", 1500);
    std::string const help = window("Kalix Help", 10);
    ASSERT_FALSE(help.empty());
    EXPECT_EQ(waitTitle(help, "Kalix Pro: Welcome - Kalix Help"), "Kalix Pro: Welcome - Kalix Help");
    focus(help);

    // The commands tab: "plo" finds plot, which the user picks.
    keys("alt+o");
    keys("alt+e");
    type("plo", 1500);
    keys("alt+s");
    keys("Home", 800);
    EXPECT_EQ(waitTitle(help, "Kalix Pro: plot - Kalix Help"), "Kalix Pro: plot - Kalix Help");
    grab("program_command.png");

    // View > Search: "debugger" in the full text, the first row (the page
    // that names it most) opened.
    keys("alt+v");
    keys("s");
    keys("alt+e");
    type("debugger");
    keys("Return");
    keys("Tab");
    keys("Tab", 800);
    EXPECT_EQ(waitTitle(help, "Kalix Pro: The debugger - Kalix Help"),
              "Kalix Pro: The debugger - Kalix Help");
    grab("program_search.png");

    // Moved and resized, closed, opened again: the same place, size and page.
    xdo({"windowsize", "--sync", help, "700", "450"});
    xdo({"windowmove", "--sync", help, "150", "130"});
    pause(500);
    std::string const before = title(help);
    keys("ctrl+w", 1000);
    EXPECT_TRUE(window("Kalix Help", 1).empty());
    focus(notebook);
    keys("alt+h");
    keys("b", 1500);
    std::string const again = window("Kalix Help", 10);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(title(again), before);
    std::string const geometry = xdo({"getwindowgeometry", again});
    EXPECT_NE(geometry.find("Position: 150,130"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Geometry: 700x450"), std::string::npos) << geometry;
    grab("program_reopened.png");
}

namespace {

// Runs the program to its end with HOME at home; its exit code, and what it
// wrote to standard error in err.
int runToEnd(std::vector<std::string> args, std::string const& home, std::string* err)
{
    int pipes[2];
    if (pipe(pipes) != 0)
        return -1;
    args.insert(args.begin(), kProgram);
    pid_t const pid = fork();
    if (pid == 0) {
        dup2(pipes[1], 2);
        close(pipes[0]);
        close(pipes[1]);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        std::vector<char*> argv;
        for (std::string const& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipes[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipes[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            err->append(buffer, std::size_t(n));
    close(pipes[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// A file named by -help-file that is no help file ends the start with the
// file and the reason, before any window.
TEST_F(HelpProgram, AHelpFileThatIsNoneIsRefusedWithItsCause)
{
    std::string const text = mHome + "/text.zelhlp";
    ASSERT_EQ(run({"sh", "-c", "echo plain text > '" + text + "'"}), 0);
    ASSERT_EQ(mkdir((mHome + "/folder.zelhlp").c_str(), 0700), 0);
    struct Case {
        std::string file;
        std::string why;
    };
    std::string const fixtures = KXHELP_FIXTURES;
    Case const cases[] = {
        {mHome + "/none.zelhlp", "no such file"},
        {mHome + "/folder.zelhlp", "a folder, not a file"},
        {text, "not a zip archive"},
        {fixtures + "/notype.zelhlp", "not a help file (no _mimetype.txt)"},
        {fixtures + "/othertype.zelhlp",
         "not a help file (its _mimetype.txt does not say application/x-kalix-help+zip)"},
    };
    for (Case const& c : cases) {
        std::string err;
        EXPECT_EQ(runToEnd({"-no-splash", "-help-file", c.file}, mHome, &err), 2) << c.file;
        std::string const says = "Can not open help file '" + c.file + "': " + c.why + ".";
        EXPECT_NE(err.find(says), std::string::npos) << err;
    }
}

// The kernel's help requests in the notebook, with the real kernel: a
// pattern finds the names it matches (one opens), an unknown name gets the
// names the terminal would propose.
TEST_F(HelpProgram, NotebookHelpRequestsTakePatternsAndProposeNames)
{
    std::string const notebook = startNotebook();
    ASSERT_FALSE(notebook.empty());
    type("help(\"igc?\")");
    keys("Return", 1000);
    std::string const help = window("Kalix Help", 60);
    ASSERT_FALSE(help.empty());
    std::string const igcd = "Kalix Pro: igcd - Kalix Help";
    EXPECT_EQ(waitTitle(help, igcd, 100), igcd);

    // Several matches are listed; the page read stays.
    focus(notebook);
    type("help(\"ex*\")");
    keys("Return", 2500);
    EXPECT_EQ(title(help), igcd);
    grab("program_help_pattern.png");

    // An unknown name: the commands pane proposes igcd.
    focus(notebook);
    type("?igdc");
    keys("Return", 2500);
    EXPECT_EQ(title(help), igcd);
    grab("program_help_similar.png");
}

// The text size changed from the View menu, a link of the page still leads
// to its page (and not to "does not lead to a help page").
TEST_F(HelpProgram, LinksLeadToTheirPagesAfterTheTextSizeChanges)
{
    std::string const notebook = startNotebook();
    ASSERT_FALSE(notebook.empty());
    keys("F1", 1500);
    std::string const help = window("Kalix Help", 20);
    ASSERT_FALSE(help.empty());
    std::string const welcome = "Kalix Pro: Welcome - Kalix Help";
    ASSERT_EQ(waitTitle(help, welcome), welcome);
    focus(help);
    // Larger, Smaller, and Larger then Normal: each reads the page again.
    struct Step {
        std::vector<char const*> menu;
        char const* shot;
    } const steps[] = {
        {{"l"}, "program_larger_link.png"},
        {{"m"}, "program_smaller_link.png"},
        {{"l", "n"}, "program_normal_link.png"},
    };
    for (Step const& step : steps) {
        SCOPED_TRACE(step.shot);
        for (char const* entry : step.menu) {
            keys("alt+v");
            keys(entry, 800);
        }
        std::pair<int, int> const link = firstLink(help);
        ASSERT_GE(link.first, 0);
        click(help, link);
        std::string const opened = title(help);
        grab(step.shot);
        EXPECT_NE(opened, "Kalix Help");
        EXPECT_NE(opened, welcome);
        keys("alt+Left", 1000);
        EXPECT_EQ(waitTitle(help, welcome), welcome);
    }
}

// A help file named on the command line that the index skips for its size
// says so in the help window, and nothing of it is shown.
TEST_F(HelpProgram, AHelpFileSkippedForItsSizeSaysSoInTheWindow)
{
    namespace fs = std::filesystem;
    std::string const folder = mHome + "/large";
    fs::copy(std::string(KXHELP_FIXTURE_SOURCES) + "/guide", folder);
    {
        std::ofstream topics(folder + "/_help_topics.xml", std::ios::trunc);
        topics << "<topics>";
        for (int i = 0; i <= 50000; ++i)
            topics << "<top title=\"t" << i << "\" ref=\"index.xml\"/>";
        topics << "</topics>";
    }
    std::string const large = mHome + "/large.zelhlp";
    ASSERT_EQ(run({KXPACKZIP, large, folder}), 0);
    start({"-help-file", large});
    std::string const help = window("Kalix Help");
    ASSERT_FALSE(help.empty());
    pause(2000);
    grab("program_help_file_skipped.png");
    // The page area holds the cause, so the window names no page; the start
    // page of the file would be "Guide: Start".
    EXPECT_EQ(title(help), "Kalix Help");
}

// A pipe in place of each index file in the data folder, and of the
// bookmarks: F1 still opens the help window (the index is built again),
// where it froze the notebook.
TEST_F(HelpProgram, APipeInPlaceOfAnIndexFileIsBuiltOver)
{
    std::string const notebook = startNotebook();
    ASSERT_FALSE(notebook.empty());
    keys("F1", 1500);
    std::string const welcome = "Kalix Pro: Welcome - Kalix Help";
    std::string help = window("Kalix Help", 20);
    ASSERT_FALSE(help.empty());
    ASSERT_EQ(waitTitle(help, welcome), welcome);
    kill(mPid, SIGTERM);
    waitpid(mPid, nullptr, 0);
    mPid = -1;

    std::string const data = mHome + "/.kalixpro32/";
    for (char const* name : {"help_content.xml", "help_topics.xml", "help_index_keys.txt",
                             "help_index_data.db", "command_index.db", "search_index.db",
                             "page_index.db"}) {
        ASSERT_EQ(std::remove((data + name).c_str()), 0) << name;
        ASSERT_EQ(mkfifo((data + name).c_str(), 0600), 0) << name;
    }
    // The bookmarks are the user's: refused, not built over.
    ASSERT_EQ(mkfifo((data + "help_bookmarks.xml").c_str(), 0600), 0);
    std::string const again = startNotebook();
    ASSERT_FALSE(again.empty());
    keys("F1", 1500);
    help = window("Kalix Help", 20);
    ASSERT_FALSE(help.empty());
    EXPECT_EQ(waitTitle(help, welcome), welcome);
    grab("program_pipes_rebuilt.png");
    struct stat st {};
    EXPECT_TRUE(stat((data + "help_content.xml").c_str(), &st) == 0 && S_ISREG(st.st_mode));
}
