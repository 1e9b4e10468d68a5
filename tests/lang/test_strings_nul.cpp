// Strings that hold NUL bytes: the kernel keeps their whole text through
// indexed assignment and printing. The texts come from a file read with
// ftextinput; results are compared through lengths and equality, since the
// terminal's own text output ends at a NUL.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "kalix_session.h"

namespace {

// Writes "ab", NUL, "cd" and a line feed to the file.
void writeNulText(const std::string& path) {
    std::ofstream f(path, std::ios::binary);
    f.write("ab\0cd\n", 6);
}

std::string readStatement(const std::string& path) {
    return "fd := fopen(\"" + path + "\"): s := ftextinput(fd): fclose(fd): length(s);";
}

TEST(LangStringsNul, IndexedAssignmentKeepsTheWholeText) {
    kxlang::TempDir dir;
    const std::string path = dir.file("nul.txt");
    writeNulText(path);
    kxlang::expectAll({
        {readStatement(path), "5"},
        {"z := s[3]: length(z), bool(z = s[3..3]);", "1, TRUE"},
        // a range replaced by a text with a NUL byte in its middle
        {"t := \"hello\": t[2..3] := s: length(t), bool(t = _concat(\"h\", s, \"lo\"));",
         "8, TRUE"},
        {"t := \"hello\": t[3..2] := s: length(t), bool(t = _concat(\"he\", s, \"llo\"));",
         "10, TRUE"},
        {"t := \"hi\": t[5..6] := s: length(t), bool(t = _concat(\"hi  \", s));", "9, TRUE"},
        // a one-character NUL text is a character, not an empty text
        {"t := \"hello\": t[2] := z: length(t), bool(t = _concat(\"h\", z, \"llo\"));", "5, TRUE"},
        {"t := \"hello\": t[7] := z: length(t), bool(t = _concat(\"hello \", z));", "7, TRUE"},
        {"t := \"hello\": t[2] := \"\";", "Error: Illegal argument [_assign]"},
    });
}

}  // namespace
