// The kernel's main layer in a piped session under pressure: names that
// the language hands to it, and the state that errors and stops leave.
#include <gtest/gtest.h>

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
    ASSERT_FALSE(dir.path().empty());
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

}  // namespace
