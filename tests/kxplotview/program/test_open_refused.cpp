// The staged program opening a notebook named on its command line, as a
// double-click on the file does, in an empty home folder on the virtual
// display the test runs under: a plot the reader refuses is said in a
// message box over the notebook's window, which did not exist yet when the
// plot was read.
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
#include <sys/wait.h>
#include <unistd.h>

#include <zip.h>

namespace {

std::string const kProgram = std::string(KALIX_STAGE_DIR) + "/linux/bin/kalix-pro-ui";

std::string readFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A notebook of the fixture's text members and a plot of groups nested
// deeper than the reader takes.
bool writeNotebook(std::string const& path)
{
    std::string const fixture = std::string(std::getenv("KALIX_FIXTURES")) + "/notebook_refused_plot/";
    std::string plot = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Canvas><Scene2d><CoordinateSystem2d>";
    for (int i = 0; i < 300; ++i)
        plot += "<Group2d>";
    for (int i = 0; i < 300; ++i)
        plot += "</Group2d>";
    plot += "</CoordinateSystem2d></Scene2d></Canvas>\n";
    std::vector<std::pair<std::string, std::string>> const members = {
        {"_mimetype.txt", readFile(fixture + "_mimetype.txt")},
        {"_content.xml", readFile(fixture + "_content.xml")},
        {"_settings.xml", readFile(fixture + "_settings.xml")},
        {"_sheet0.xml", readFile(fixture + "_sheet0.xml")},
        {"_sheet0/deep.xpd", plot}};
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    for (auto const& m : members) {
        ok = ok && !m.second.empty() &&
             zipOpenNewFileInZip(zip, m.first.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr,
                                 Z_DEFLATED, Z_DEFAULT_COMPRESSION) == ZIP_OK &&
             zipWriteInFileInZip(zip, m.second.data(), unsigned(m.second.size())) == ZIP_OK &&
             zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

}  // namespace

TEST(ProgramOpen, ARefusedPlotOfANotebookOpenedAtStartIsSaid)
{
    if (!exists(kProgram))
        GTEST_SKIP() << "no staged program at " << kProgram;
    if (run({"xdotool", "version"}) != 0)
        GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh installs it)";
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
    ASSERT_NE(std::getenv("KALIX_FIXTURES"), nullptr);
    char folder[] = "/tmp/kxrefusedXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string const home = folder;
    std::string const notebook = home + "/refused.kq";
    ASSERT_TRUE(writeNotebook(notebook));

    pid_t const program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        // As a new user's first start: nothing but an empty home.
        setenv("HOME", home.c_str(), 1);
        for (char const* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            unsetenv(name);
        if (chdir(home.c_str()) != 0)
            _exit(126);
        int const log = open((home + "/program.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(log, 1);
        dup2(log, 2);
        execl(kProgram.c_str(), kProgram.c_str(), notebook.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }

    std::string const window = waitForWindow(program, "refused - Kalix Pro", 60);
    EXPECT_FALSE(window.empty()) << readFile(home + "/program.log");
    // The program's message boxes carry its short name.
    std::string const box = waitForWindow(program, "Kalix", 60);
    EXPECT_FALSE(box.empty()) << readFile(home + "/program.log");
    if (!box.empty())
        if (char const* dir = std::getenv("KXLUMO_PNG_DIR"))
            run({"import", "-window", box, std::string(dir) + "/refused_plot_box.png"});

    kill(program, SIGKILL);
    int status = 0;
    waitpid(program, &status, 0);
    run({"rm", "-rf", home});
}
