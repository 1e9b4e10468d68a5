// The staged program saving a new notebook as a user does, with keys typed
// through xdotool, onto report.kq in a shared sticky folder where a real
// second user ("nobody") placed it as a link to the user's own thesis: the
// user agrees to overwrite, and the program refuses instead of writing the
// thesis. Without root to act as nobody it skips. KXSHEET_PNG_DIR, when
// set, receives a picture of the refusal.
#include <gtest/gtest.h>

#include "program_run.h"
#include "second_user.h"

#include <cstdlib>
#include <string>

#include <sys/stat.h>

namespace {

std::string const kProgram = std::string(KALIX_STAGE_DIR) + "/linux/bin/kalix-pro-ui";

std::string madeFolder(mode_t mode)
{
    char name[] = "/tmp/kxsaveXXXXXX";
    return mkdtemp(name) && chmod(name, mode) == 0 ? std::string(name) : std::string();
}

void xdotool(std::vector<std::string> args)
{
    args.insert(args.begin(), "xdotool");
    EXPECT_EQ(run(args), 0);
}

}  // namespace

TEST(ProgramSave, SaveAsOntoALinkAnotherUserPlacedInASharedFolderIsRefused)
{
    if (std::string const why = whyNoProgramTest(kProgram); !why.empty())
        GTEST_SKIP() << why;
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
    if (!canActAsNobody())
        GTEST_SKIP() << "needs root to act as the user nobody";
    std::string const own = madeFolder(0700), shared = madeFolder(01777), home = madeFolder(0700);
    ASSERT_FALSE(own.empty() || shared.empty() || home.empty());
    std::string const thesis = own + "/thesis.kq", report = shared + "/report.kq";
    ASSERT_EQ(run({"sh", "-c", "printf 'the thesis' > " + thesis}), 0);
    ASSERT_TRUE(linkAsNobody(thesis, report));

    pid_t const program = startInHome(kProgram, {}, home);
    ASSERT_GT(program, 0);
    std::string const notebook = waitForWindow(program, "Notebook1 - Kalix Pro", 60);
    ASSERT_FALSE(notebook.empty()) << fileText(home + "/program.log");
    xdotool({"windowfocus", "--sync", notebook});
    xdotool({"type", "--delay", "30", "draft"});
    xdotool({"key", "ctrl+s"});
    std::string const dialog = waitForWindow(program, "Save Notebook", 20);
    ASSERT_FALSE(dialog.empty()) << fileText(home + "/program.log");
    xdotool({"windowfocus", "--sync", dialog});
    xdotool({"type", "--delay", "20", report});
    xdotool({"key", "Return"});
    // "The file ... already exists. Do you want to overwrite it?": Yes, its
    // default; then the refusal, under the same title.
    std::string const question = waitForWindow(program, "Kalix", 20);
    ASSERT_FALSE(question.empty()) << fileText(home + "/program.log");
    xdotool({"windowfocus", "--sync", question});
    xdotool({"key", "Return"});
    std::string refusal;
    for (int i = 0; i < 200 && (refusal.empty() || refusal == question); ++i) {
        pause(100);
        refusal = windowNamed(program, "Kalix");
    }
    EXPECT_FALSE(refusal.empty() || refusal == question) << fileText(home + "/program.log");
    if (!refusal.empty())
        if (char const* dir = std::getenv("KXSHEET_PNG_DIR"))
            run({"import", "-window", "root", std::string(dir) + "/save_link.png"});

    EXPECT_EQ(fileText(thesis), "the thesis");
    struct stat link {};
    EXPECT_TRUE(lstat(report.c_str(), &link) == 0 && S_ISLNK(link.st_mode));
    int status = 0;
    EXPECT_EQ(waitpid(program, &status, WNOHANG), 0);
    endInHome(program, home);
    run({"rm", "-rf", own, shared});
}
