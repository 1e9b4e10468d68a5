// Syntax errors of typed statements: the message and its position.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "kalix_session.h"

namespace {

// A loop without "from" reports the missing word, also when the bound
// follows at once.
TEST(LangSyntaxMessages, LoopWithoutFrom) {
    kxlang::expectAll({
        {"for i to 3 do x end_for;", "Error: 'from' expected [col 7]"},
        {"for i downto 3 do x end_for;", "Error: 'from' expected [col 7]"},
        {"for i 1 to 3 do x end_for;", "Error: 'from' expected [col 7]"},
        {"for i from 1 3 do x end_for;", "Error: 'to' expected [col 14]"},
        {"for i in 1 x end_for;", "Error: 'do' expected [col 12]"},
        {"for i from 1 to 3 do x end_for;", "x"},
    });
}

// A text read from a file may hold a NUL byte: text2expr reads the whole
// text and reports the byte, instead of reading the text before it alone.
TEST(LangSyntaxMessages, NulByteInText) {
    kxlang::TempDir dir;
    const std::string path = dir.file("nul.txt");
    {
        std::ofstream f(path, std::ios::binary);
        f.write("x + 1\0 + 2\n\"a\0b\"\n", 17);
    }
    kxlang::expectAll({
        {"fd := fopen(\"" + path + "\"): s := ftextinput(fd): t := ftextinput(fd): fclose(fd):",
         ""},
        {"length(s), length(t);", "10, 5"},
        {"text2expr(s);", "Error: Illegal character '\\x00' [line 1, col 6]"},
        {"u := text2expr(t): length(u), bool(u = t[2..4]);", "3, TRUE"},
        {"text2expr(\"x + 1\");", "x + 1"},
    });
}

}  // namespace
