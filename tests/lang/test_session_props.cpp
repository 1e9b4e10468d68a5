// The kernel's main layer in a piped session under pressure: names that
// the language hands to it, and the state that errors and stops leave.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "kalix_session.h"

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// gcov takes the name whole: cut at a NUL byte it would delete or
// overwrite the file of the shorter name.
TEST(SessionProps, CoverageLogNameWithANulByteNamesNoFile) {
    kxlang::TempDir dir;
    const std::string source = dir.file("nul.txt");
    const std::string cut = dir.file("ab");
    {
        std::ofstream f(source, std::ios::binary);
        f.write((dir.path() + "/ab").data(), static_cast<std::streamsize>(dir.path().size() + 3));
        f.write("\0cd\n", 4);
    }
    std::ofstream(cut) << "kept\n";
    kxlang::expectAll({
        {"h := fopen(\"" + source + "\"): s := ftextinput(h): fclose(h): length(s);",
         std::to_string(dir.path().size() + 6)},
        {"gcov(NIL, s);", "NIL"},
        {"gcov(1 + 1, s);", "Can not write data for test coverage.\n2"},
    });
    EXPECT_EQ(slurp(cut), "kept\n");
}

// What kalix with the arguments writes on its standard output (standard
// input and error on /dev/null), and its exit status.
std::pair<std::string, int> runKalix(const std::string& args) {
    const std::string command = std::string(KALIX_BIN) + " -l " + KALIX_LIB + " " + args +
                                " </dev/null 2>/dev/null";
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) return {"<popen failed>", -1};
    std::string out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    const int status = pclose(p);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Batch mode with "-" for its output file runs the files and prints
// nothing: no result, no printed text, no error.
TEST(SessionProps, BatchModeWithoutAnOutputFilePrintsNothing) {
    kxlang::TempDir dir;
    const std::string script = dir.file("b.kx");
    const std::string side = dir.file("side.txt");
    std::ofstream(script) << "1 + 1;\nprint(Unquoted, \"text\");\nwarning(\"w\");\n"
                          << "fprint(Unquoted, Text, \"" << side << "\", 42);\n";
    EXPECT_EQ(runKalix("-b - " + script), std::make_pair(std::string(), 0));
    EXPECT_EQ(slurp(side), "42\n");
    const std::string failing = dir.file("e.kx");
    std::ofstream(failing) << "1/0;\n";
    EXPECT_EQ(runKalix("-b - " + failing), std::make_pair(std::string(), 1));
}

}  // namespace
