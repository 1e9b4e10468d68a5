// The staged program opening small notebook files whose sheets would grow
// without bound, as a double-click on the file does, in an empty home folder
// on the virtual display the test runs under, some under a limit on the
// address space (ulimit -v): each is refused in a message box and the
// program lives on; a small sheet opens there. KXSHEET_PNG_DIR, when set,
// receives a picture of each box.
#include <gtest/gtest.h>

#include "program_run.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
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

std::string repeated(std::string const& s, int n)
{
    std::string all;
    all.reserve(s.size() * std::size_t(n));
    for (int i = 0; i < n; ++i)
        all += s;
    return all;
}

bool writeNotebook(std::string const& path, std::string const& body)
{
    std::vector<std::pair<std::string, std::string>> const members = {
        {"_mimetype.txt", "application/x-kalix-notebook+zip\n"},
        {"_content.xml", "<?xml version=\"1.0\"?>\n<content><sheet name=\"_sheet0.xml\" main=\"1\"/></content>\n"},
        {"_settings.xml", "<settings/>"},
        {"_sheet0.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sheet><body>" + body + "</body></sheet>\n"}};
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    for (auto const& m : members)
        ok = ok &&
             zipOpenNewFileInZip(zip, m.first.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9) ==
                 ZIP_OK &&
             zipWriteInFileInZip(zip, m.second.data(), unsigned(m.second.size())) == ZIP_OK &&
             zipCloseFileInZip(zip) == ZIP_OK;
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

bool alive(pid_t program)
{
    int status = 0;
    return waitpid(program, &status, WNOHANG) == 0;
}

}  // namespace

TEST(ProgramOpen, SheetsThatWouldGrowWithoutBoundAreRefusedAndTheProgramLivesOn)
{
    if (!exists(kProgram))
        GTEST_SKIP() << "no staged program at " << kProgram;
    if (run({"xdotool", "version"}) != 0)
        GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh installs it)";
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
    std::string const letter = "<p><s>y</s></p>";
    std::string const row = "<tr>" + repeated("<td>" + letter + "</td>", 256) + "</tr>";
    rlim_t const mib150 = rlim_t(150) << 20;
    struct Case {
        char const* name;
        std::string body;
        rlim_t limit;  // on the address space; 0 for none
        bool opens;
    } const cases[] = {
        {"million_paragraphs", repeated(letter, 1000000), 0, false},
        {"tables_of_one_cell", repeated("<table rows=\"1\" cols=\"1\"></table>", 262144), 0, false},
        {"three_tables_150MB", repeated("<table rows=\"256\" cols=\"256\"></table>", 3), mib150, false},
        {"full_tables_150MB", repeated("<table rows=\"256\" cols=\"256\">" + repeated(row, 256) + "</table>", 2),
         mib150, false},
        {"small_150MB", repeated(letter, 10), mib150, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        char folder[] = "/tmp/kxsheetsXXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        std::string const home = folder;
        std::string const notebook = home + "/" + c.name + ".kq";
        ASSERT_TRUE(writeNotebook(notebook, c.body));

        pid_t const program = fork();
        ASSERT_GE(program, 0);
        if (program == 0) {
            // As a new user's first start: nothing but an empty home.
            setenv("HOME", home.c_str(), 1);
            for (char const* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
                unsetenv(name);
            if (c.limit) {
                struct rlimit const limit = {c.limit, c.limit};
                setrlimit(RLIMIT_AS, &limit);
            }
            if (chdir(home.c_str()) != 0)
                _exit(126);
            int const log = open((home + "/program.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(log, 1);
            dup2(log, 2);
            execl(kProgram.c_str(), kProgram.c_str(), notebook.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }

        if (c.opens) {
            EXPECT_FALSE(waitForWindow(program, std::string(c.name) + " - Kalix Pro", 60).empty())
                << readFile(home + "/program.log");
            pause(500);
            EXPECT_TRUE(windowNamed(program, "Kalix").empty());
        } else {
            // The program's message boxes carry its short name.
            std::string const box = waitForWindow(program, "Kalix", 60);
            EXPECT_FALSE(box.empty()) << readFile(home + "/program.log");
            if (!box.empty())
                if (char const* dir = std::getenv("KXSHEET_PNG_DIR"))
                    run({"import", "-window", "root", std::string(dir) + "/" + c.name + ".png"});
        }
        pause(300);
        EXPECT_TRUE(alive(program)) << readFile(home + "/program.log");
        kill(program, SIGKILL);
        int status = 0;
        waitpid(program, &status, 0);
        run({"rm", "-rf", home});
    }
}
