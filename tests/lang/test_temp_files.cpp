// Temporary files of fopen(TempFile) and the kernel's own folder for them
// go when the kernel ends, whichever way it ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "../support/kalix_pipe.h"
#include "kalix_session.h"

namespace {

// Two files with a suffix and two without, one of each closed and one
// left open, all written to.
const char* const kOpen =
    "a := fopen(TempFile = \".txt\", Text): b := fopen(TempFile = \".txt\", Text): "
    "c := fopen(TempFile): d := fopen(TempFile): "
    "fprint(Unquoted, a, \"x\"): fprint(Unquoted, b, \"x\"): fprint(c, 1): fprint(d, 1):";
const char* const kClose = "fclose(a): fclose(c):";
const char* const kNames = "fname(a), \" \", fname(b), \" \", fname(c), \" \", fname(d)";

const std::regex kTempName("/tmp/kalix\\.[0-9]+\\.[A-Za-z0-9]{6}/[A-Za-z0-9]{6}(\\.txt)?");

std::set<std::string> tempNames(const std::string& text) {
    std::set<std::string> names;
    for (std::sregex_iterator i(text.begin(), text.end(), kTempName), e; i != e; ++i)
        names.insert(i->str());
    return names;
}

std::string folderOf(const std::string& file) { return file.substr(0, file.rfind('/')); }

// Nothing of the four files stays, nor their folder.
void expectAllGone(const std::string& how, const std::string& names, const std::string& out) {
    const std::set<std::string> files = tempNames(names);
    ASSERT_EQ(files.size(), 4u) << how << ": " << names << "\n" << out;
    const std::string dir = folderOf(*files.begin());
    for (const std::string& f : files) {
        EXPECT_EQ(folderOf(f), dir) << how;
        EXPECT_NE(access(f.c_str(), F_OK), 0) << how << ": " << f << " still there";
    }
    struct stat st;
    EXPECT_NE(lstat(dir.c_str(), &st), 0) << how << ": " << dir << " still there";
    // Leave this machine's /tmp as it was even when the kernel did not.
    for (const std::string& f : files) std::remove(f.c_str());
    rmdir(dir.c_str());
}

}  // namespace

TEST(LangTempFiles, GoWithTheKernelHoweverItEnds) {
    struct Ending {
        const char* how;
        std::vector<std::string> options;
        const char* last;  // the input after the files are made
    };
    const Ending endings[] = {
        {"quit", {}, "quit\n"},
        {"end of input", {}, ""},
        {"watchdog", {"-w", "1"}, "while TRUE do end_while;\n"},
    };
    for (const Ending& e : endings) {
        std::vector<std::string> args = {"-l", KALIX_LIB};
        args.insert(args.end(), e.options.begin(), e.options.end());
        const std::string out = kxRunPipedArgs(
            KALIX_BIN, args,
            std::string("PRETTYPRINT := FALSE: TEXTWIDTH := 1000:\n") + kOpen + "\n" +
                "print(Unquoted, " + kNames + "):\n" + kClose + "\n" + e.last);
        expectAllGone(e.how, out, out);
    }
}

// A batch file that fails ends the kernel with status 1 after its files
// were made.
TEST(LangTempFiles, GoWhenABatchFileFails) {
    kxlang::TempDir dir;
    const std::string script = dir.file("fails.kx");
    const std::string names = dir.file("names.txt");
    {
        std::ofstream s(script);
        s << kOpen << "\nfprint(Unquoted, Text, \"" << names << "\", " << kNames << "):\n"
          << kClose << "\nerror(\"stop\");\n";
    }
    const std::string out = kxRunPipedArgs(KALIX_BIN, {"-l", KALIX_LIB, "-b", "-", script}, "");
    EXPECT_NE(out.find("Read error while reading batch input file(s)."), std::string::npos) << out;
    std::ifstream in(names);
    expectAllGone("batch error", std::string(std::istreambuf_iterator<char>(in), {}), out);
}
