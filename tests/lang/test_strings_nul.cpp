// Strings that hold NUL bytes: the kernel keeps their whole text through
// indexed assignment and printing. The texts come from a file read with
// ftextinput; results are compared through lengths and equality, or read
// as printed, in the terminal or in a batch output file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "kalix_pipe.h"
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

// A slot name is printed after "::" only when all of it is an identifier.
TEST(LangStringsNul, SlotNameWithNulPrintsAsCall) {
    kxlang::TempDir dir;
    const std::string path = dir.file("nul.txt");
    writeNulText(path);
    kxlang::expectAll({
        {readStatement(path), "5"},
        {"expr2text(subs(hold(slot(d, n)), n = \"ab\", Unsimplified));", "\"d::ab\""},
        {"bool(expr2text(subs(hold(slot(d, n)), n = s, Unsimplified)) = "
         "_concat(\"slot(d, \\\"\", s, \"\\\")\"));",
         "TRUE"},
    });
}

// Before: the terminal's text output ended at the NUL byte, and the rest of
// the output with its line end was lost.
TEST(LangStringsNul, TerminalOutputShowsTheWholeText) {
    kxlang::TempDir dir;
    const std::string path = dir.file("nul.txt");
    writeNulText(path);
    const std::string nul("ab\0cd", 5);
    kxlang::expectAll({
        {readStatement(path), "5"},
        {"s;", "\"" + nul + "\""},
        {"print(Unquoted, s, s);", nul + ", " + nul},
        {"[s], 1;", "[\"" + nul + "\"], 1"},
        {"PRETTYPRINT := TRUE: [s, 2]; PRETTYPRINT := FALSE:", "[\"" + nul + "\", 2]"},
    });
}

// Every printed form shows the whole text, the NUL byte as itself.
TEST(LangStringsNul, PrintedFormsShowTheWholeText) {
    kxlang::TempDir dir;
    const std::string path = dir.file("nul.txt");
    const std::string script = dir.file("in.kx");
    const std::string out = dir.file("out.txt");
    writeNulText(path);
    {
        std::ofstream f(script);
        f << readStatement(path) << "\n"
          << "PRETTYPRINT := FALSE:\n"
             "[s, 1];\n"
             "print(Unquoted, s);\n"
             "PRETTYPRINT := TRUE:\n"
             "[s, 2];\n"
             "print(Unquoted, s);\n"
             "print(Unquoted, _concat(s, \"\\n\", s));\n"
             "bool(expr2text(s) = _concat(\"\\\"\", s, \"\\\"\"));\n"
             "bool(expr2text([s]) = _concat(\"[\\\"\", s, \"\\\"]\"));\n";
    }
    kxRunPipedArgs(KALIX_BIN, {"-l", KALIX_LIB, "-b", out, script}, "");
    std::ifstream f(out, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::string nul("ab\0cd", 5);
    for (const std::string& want : {"[\"" + nul + "\", 1]\n", "\n" + nul + "\n",
                                    "[\"" + nul + "\", 2]\n", " " + nul + "\n"}) {
        EXPECT_NE(text.find(want), std::string::npos) << want << " in\n" << text;
    }
    // once in each of the four outputs above, twice in the two-line one
    size_t count = 0;
    for (size_t at = text.find(nul); at != std::string::npos; at = text.find(nul, at + 1)) ++count;
    EXPECT_EQ(count, 6u) << text;
    EXPECT_EQ(text.find("FALSE"), std::string::npos) << text;
    EXPECT_NE(text.find("TRUE"), std::string::npos) << text;
}

}  // namespace
