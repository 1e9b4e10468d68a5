// Init files, completion and the string helpers of the kernel utilities.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "main/msy_register.h"
#include "lang/mev_eval.h"
#include "lang/mev_pref.h"
#include "main/mut_initfiles.h"
#include "base/zel_env.h"
#include "store/mmm_memory.h"
#include "store/mns_ref.h"
#include "store/mtr_constructors.h"

#include "files_fixture.h"

namespace {

using namespace kxfiles;

// Runs f and turns its outcome into a number a test can compare: the code of the MEVT_error it
// throws, or 0 when it returns normally. An exception of another type passes through and fails the
// test.
template <class F>
int32_t codeOf(F&& f) {
    try {
        f();
    } catch (const MEVT_error& e) {
        // The global error state outlives the exception, so it is cleared here or the next check
        // would start with an old error.
        MEVV_ERROR = 0;
        return e.code;
    }
    return 0;
}

TEST(MutStrings, SimilarityCountsTheMatchingCharacters) {
    // The scores agree with 200 times the matching characters over the sum of both lengths,
    // rounded down. For sinh and sin that is 600 / 7 = 85; hello and yellow share "ello", so 800 /
    // 11 = 72. Order counts: abcd and dcba match in one character only, giving 25. Two empty
    // strings, where the quotient has no value, score 100.
    struct Case {
        const char* a;
        const char* b;
        int score;
    } cases[] = {
        {"ab", "ac", 50},           {"a", "b", 0},          {"abc", "abc", 100},
        {"", "", 100},              {"abc", "", 0},         {"sinh", "sin", 85},
        {"plot", "plotfunc2d", 57}, {"abcd", "dcba", 25},   {"hello", "yellow", 72},
        {"numeric", "numlib", 61},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MUT_similcmp(c.a, c.b), c.score) << c.a << " / " << c.b;
}

TEST(MutStrings, ToLowerCopiesTheTerminatorToo) {
    char out[16];
    // With the buffer full of X, a terminator that is not copied shows up as extra characters in
    // the comparison. The empty string afterwards has to overwrite the first character of the
    // earlier result.
    std::memset(out, 'X', sizeof out);
    MUT_tolower("AbC_9z", out);
    EXPECT_STREQ(out, "abc_9z");
    MUT_tolower("", out);
    EXPECT_STREQ(out, "");
}

class MutInitFiles : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        savedLib_ = ZELV_env.libPath();
        savedUser_ = ZELV_env.userDir;
        // The fixture holds a copy of its own, because setComplete frees the value in the record.
        savedComplete_ = MMMcopy(MEVV_pref.complete);
    }
    void TearDown() override {
        ZELV_env.setLibPath(savedLib_);
        ZELV_env.setLibMainPath();
        ZELV_env.userDir = savedUser_;
        MMMfree(MEVV_pref.complete);
        // The saved copy goes back into the record itself, so it is not freed here.
        MEVV_pref.complete = savedComplete_;
        FilesTest::TearDown();
    }
    // Frees the present preference before storing the new one. A null fn stores NIL, which stands
    // for no Complete function.
    void setComplete(MEVT_builtin_fn fn) {
        MMMfree(MEVV_pref.complete);
        MEVV_pref.complete = fn ? exec("complete", fn) : MMMcopy(ZELV_CAT_NIL);
    }
    // Joins both results with a bar so that one comparison covers them; "\a|" means a bell as the
    // list and no continuation.
    std::string completion(const char* prefix) {
        std::string list, cont;
        MUT_completion(prefix, list, cont);
        return list + "|" + cont;
    }

    std::string savedLib_;
    std::string savedUser_;
    MMMTheader* savedComplete_ = nullptr;
};

MMMTheader* seq(std::initializer_list<MMMTheader*> parts) { return call("_exprseq", parts); }

TEST_F(MutInitFiles, AnswersOfTheCompleteFunctionBecomeListAndContinuation) {
    // The continuation is what all answers have in common beyond the typed prefix: sinh, sin and
    // sinc share "sin", so after "si" only "n" is left. A single string gives no list, just its
    // rest, and nothing when it is shorter than the prefix. NIL and NULL ring the bell, while a
    // value or element that is not a string leaves both results empty.
    struct Case {
        MMMTheader* answer;
        const char* prefix;
        const char* list;
        const char* cont;
    } cases[] = {
        {seq({str("sinh"), str("sin"), str("sinc")}), "si", "sinh, sin, sinc", "n"},
        {seq({str("expand"), str("export")}), "e", "expand, export", "xp"},
        {seq({str("abc"), str("x")}), "ab", "abc, x", ""},
        {str("factor"), "fac", "", "tor"},
        {str("fa"), "fac", "", ""},
        {MMMcopy(ZELV_CAT_NIL), "x", "\a", ""},
        {MMMcopy(ZELV_CAT_NULL), "x", "\a", ""},
        {num(3), "x", "", ""},
        {seq({str("a"), num(1)}), "x", "", ""},
    };
    for (Case& c : cases) {
        std::string list, cont;
        MUT_completion_of(c.answer, c.prefix, list, cont);
        EXPECT_EQ(list, c.list) << show(c.answer);
        EXPECT_EQ(cont, c.cont) << show(c.answer);
        // MUT_completion_of only reads the answer, so the test still owns it and frees it after
        // the messages have printed it.
        MMMfree(c.answer);
    }
}

TEST_F(MutInitFiles, CompletionCallsTheCompletePreference) {
    setComplete([](MMMTheader*, int32_t, int32_t, MMMTheader*) -> MMMTheader* {
        // Recorded while the function runs, to show that the interactive flag is off during the
        // call although it is set before and after.
        gMarkDebug.push_back(ZELV_env.getDebugMode());
        return seq({str("sinh"), str("sin"), str("sinc")});
    });
    ZELV_env.setDebugMode(ZEL_DEBUG | ZEL_DEBUG_INTERACTIVE);
    // Kept for comparison after both a normal answer and an error, since either way out has to put
    // the guard back.
    const uint16_t guard = MEVV_interrupt_guard;
    EXPECT_EQ(completion("si"), "sinh, sin, sinc|n");
    EXPECT_EQ(gMarkDebug, std::vector<long>{ZEL_DEBUG});
    EXPECT_EQ(ZELV_env.getDebugMode(), ZEL_DEBUG | ZEL_DEBUG_INTERACTIVE);
    EXPECT_EQ(MEVV_interrupt_guard, guard);

    // An error in the Complete function answers like NIL.
    setComplete([](MMMTheader*, int32_t, int32_t, MMMTheader*) -> MMMTheader* {
        MEV_set_error(1028, "complete");
    });
    EXPECT_EQ(completion("si"), "\a|");
    EXPECT_EQ(MEVV_ERROR, 0);
    EXPECT_EQ(MEVV_interrupt_guard, guard);

    setComplete(nullptr);
    EXPECT_EQ(completion("si"), "\a|");
    MUT_complete(nullptr, "si");  // no client: nothing to send
}

TEST_F(MutInitFiles, SystemInitFileIsReadFromTheLibraryWithDebugAndWarningsOff) {
    ZELV_env.setLibPath(gDir);
    ZELV_env.setLibMainPath();
    writeFile(path("sysinit.kx"), "mark(\"sys\"):\n");
    ZELV_env.setDebugMode(ZEL_DEBUG);
    // Debug mode and change warnings are both switched on first, so the zero and false seen by
    // mark can only come from the reading itself.
    MEVV_pref.warnChanges = 1;
    EXPECT_TRUE(MUT_read_init_file(true, false));
    EXPECT_EQ(gMarks, std::vector<std::string>{"\"sys\""});
    EXPECT_EQ(gMarkDebug, std::vector<long>{0});
    EXPECT_EQ(gMarkWarn, std::vector<bool>{false});
    EXPECT_EQ(ZELV_env.getDebugMode(), ZEL_DEBUG);
    EXPECT_EQ(MEVV_pref.warnChanges, 1);

    std::filesystem::remove(path("sysinit.kx"));
    // A missing system file is an error that names the path. The call is left by an exception
    // here, and both settings still have to come back.
    EXPECT_EQ(codeOf([] { MUT_read_init_file(true, false); }), 1021);
    EXPECT_NE(gMessages.back().find(path("sysinit.kx")), std::string::npos);
    EXPECT_NE(gMessages.back().find("[fopen]"), std::string::npos);
    EXPECT_EQ(ZELV_env.getDebugMode(), ZEL_DEBUG);
    EXPECT_EQ(MEVV_pref.warnChanges, 1);
}

TEST_F(MutInitFiles, UserInitFileIsTheFolderOrTheFileNamed) {
    std::filesystem::create_directory(path("u"));
    writeFile(path("u/userinit.kx"), "mark(\"folder\"):\n");
    writeFile(path("mine.kx"), "mark(\"file\"):\n");
    ZELV_env.userDir = path("u");
    EXPECT_TRUE(MUT_read_init_file(false, false));
    ZELV_env.userDir = path("mine.kx");
    EXPECT_TRUE(MUT_read_init_file(false, false));
    EXPECT_EQ(gMarks, (std::vector<std::string>{"\"folder\"", "\"file\""}));
    // Unlike the system file, a user file that does not exist is no error: the result is false and
    // no message is written.
    ZELV_env.userDir = path("none");
    EXPECT_FALSE(MUT_read_init_file(false, false));
    EXPECT_EQ(gMessages.size(), 0u);
}

TEST_F(MutInitFiles, PackageInitFilesOfEachPackageFolder) {
    // The folder p2 gets no init.kx and has to be passed over silently.
    for (const char* p : {"p1", "p2", "p3"}) std::filesystem::create_directory(path(p));
    writeFile(path("p1/init.kx"), "mark(1):\n");
    writeFile(path("p3/init.kx"), "mark(3):\n");
    MUT_read_package_init_files();  // none
    ZELV_env.packPathValue = str((gDir + "/p1/").c_str());
    MUT_read_package_init_files();
    MMMfree(ZELV_env.packPathValue);
    // The value may be one string or a sequence of strings. Folders are read in the order of the
    // sequence, here p3, p2, p1, so this call adds the marks 3 and 1 to the 1 of the call before.
    ZELV_env.packPathValue = seq({str((gDir + "/p3/").c_str()), str((gDir + "/p2/").c_str()),
                                  str((gDir + "/p1/").c_str())});
    MUT_read_package_init_files();
    EXPECT_EQ(gMarks, (std::vector<std::string>{"1", "3", "1"}));
}

}  // namespace
