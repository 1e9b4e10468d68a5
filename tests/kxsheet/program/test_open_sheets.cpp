// The staged program opening small notebook files whose sheets would grow
// without bound, as a double-click on the file does, in an empty home folder
// on the virtual display the test runs under, some under a limit on the
// address space (ulimit -v): each is refused in a message box and the
// program lives on; a small sheet opens there. KXSHEET_PNG_DIR, when set,
// receives a picture of each box.
#include <gtest/gtest.h>

#include "../memory_limit.h"
#include "program_run.h"

#include <QByteArray>
#include <QString>

#include <cstdlib>
#include <string>

namespace {

std::string const kProgram = std::string(KALIX_STAGE_DIR) + "/linux/bin/kalix-pro-ui";

bool alive(pid_t program)
{
    int status = 0;
    return waitpid(program, &status, WNOHANG) == 0;
}

}  // namespace

TEST(ProgramOpen, SheetsThatWouldGrowWithoutBoundAreRefusedAndTheProgramLivesOn)
{
    if (std::string const why = whyNoProgramTest(kProgram); !why.empty())
        GTEST_SKIP() << why;
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
    QByteArray const letter = "<p><s>y</s></p>";
    QByteArray const row = "<tr>" + ("<td>" + letter + "</td>").repeated(256) + "</tr>";
    rlim_t const mib150 = rlim_t(150) << 20;
    struct Case {
        char const* name;
        QByteArray body;
        rlim_t limit;  // on the address space; 0 for none
        bool opens;
    } const cases[] = {
        {"million_paragraphs", letter.repeated(1000000), 0, false},
        {"tables_of_one_cell", QByteArray("<table rows=\"1\" cols=\"1\"></table>").repeated(262144), 0, false},
        {"three_tables_150MB", QByteArray("<table rows=\"256\" cols=\"256\"></table>").repeated(3), mib150, false},
        {"full_tables_150MB", ("<table rows=\"256\" cols=\"256\">" + row.repeated(256) + "</table>").repeated(2),
         mib150, false},
        {"run_of_32_MiB", "<p><s>" + QByteArray("abcdefg ").repeated(1 << 22) + "</s></p>", 0, false},
        {"small_150MB", letter.repeated(10), mib150, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        char folder[] = "/tmp/kxsheetsXXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        std::string const home = folder;
        std::string const notebook = home + "/" + c.name + ".kq";
        ASSERT_TRUE(writeSheetNotebook(QString::fromStdString(notebook),
                                       "<?xml version=\"1.0\"?>\n<sheet><body>" + c.body + "</body></sheet>\n"));
        pid_t const program = startInHome(kProgram, {notebook}, home, c.limit);
        ASSERT_GT(program, 0);

        if (c.opens) {
            EXPECT_FALSE(waitForWindow(program, std::string(c.name) + " - Kalix Pro", 60).empty())
                << fileText(home + "/program.log");
            pause(500);
            EXPECT_TRUE(windowNamed(program, "Kalix").empty());
        } else {
            // The program's message boxes carry its short name.
            std::string const box = waitForWindow(program, "Kalix", 60);
            EXPECT_FALSE(box.empty()) << fileText(home + "/program.log");
            if (!box.empty())
                if (char const* dir = std::getenv("KXSHEET_PNG_DIR"))
                    run({"import", "-window", "root", std::string(dir) + "/" + c.name + ".png"});
        }
        pause(300);
        EXPECT_TRUE(alive(program)) << fileText(home + "/program.log");
        endInHome(program, home);
    }
}
