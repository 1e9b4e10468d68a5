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
        {"_mimetype.txt", fileText(fixture + "_mimetype.txt")},
        {"_content.xml", fileText(fixture + "_content.xml")},
        {"_settings.xml", fileText(fixture + "_settings.xml")},
        {"_sheet0.xml", fileText(fixture + "_sheet0.xml")},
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

    pid_t const program = startInHome(kProgram, {notebook}, home);
    ASSERT_GT(program, 0);

    std::string const window = waitForWindow(program, "refused - Kalix Pro", 60);
    EXPECT_FALSE(window.empty()) << fileText(home + "/program.log");
    // The program's message boxes carry its short name.
    std::string const box = waitForWindow(program, "Kalix", 60);
    EXPECT_FALSE(box.empty()) << fileText(home + "/program.log");
    if (!box.empty())
        if (char const* dir = std::getenv("KXLUMO_PNG_DIR"))
            run({"import", "-window", box, std::string(dir) + "/refused_plot_box.png"});

    endInHome(program, home);
}
