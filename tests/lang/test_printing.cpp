// Input and printing: print and strprint with their options, getlasterror,
// and input/textinput answered on the terminal's input pipe.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../support/kalix_pipe.h"
#include "kalix_session.h"

namespace {

// The lines of a printed text.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    while (from <= text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

// The lines of a printed text, each followed by a line feed, with every
// continuation (a backslash ending a line) joined to the next line.
std::string joined_rows(const std::string& text) {
    std::string joined;
    for (const std::string& line : lines_of(text)) joined += line + "\n";
    size_t at = 0;
    while ((at = joined.find("\\\n")) != std::string::npos) joined.erase(at, 2);
    return joined;
}

TEST(LangPrinting, PrintOptionsAndSequences) {
    kxlang::expectAll({
        {"print(1);", "1"},
        {"print(a, b);", "a, b"},
        {"print(\"x\");", "\"x\""},
        {"print(Unquoted, \"x\", \"y\");", "x, y"},
        // No newline, and strings unquoted; the result follows on the same line.
        {"print(NoNL, \"ab\"): print(NoNL, \"cd\"): 1;", "abcd1"},
        {"print(NoNL, \"ab\", \"cd\"): 2;", "ab, cd2"},
        // Nothing left to print: nothing visible.
        {"print();", ""},
        {"print(Unquoted);", ""},
        {"[print(1)];", "1\n[]"},
        // The options hold for the call only.
        {"print(Unquoted, \"a\"): \"b\";", "a\n\"b\""},
        {"k := _pref(KeepOrder): print(KeepOrder, x): bool(_pref(KeepOrder) = k);",
         "x\nTRUE"},
        // Typeset without a typesetting client prints text.
        {"print(Typeset, x/y);", "x/y"},
        // An identifier that names no option ends the options.
        {"print(Foo, \"a\");", "Foo, \"a\""},
        {"print(\"a\", Unquoted);", "\"a\", Unquoted"},
        // Options are compared exactly.
        {"print(unquoted, \"a\");", "unquoted, \"a\""},
        // Evaluated arguments: an option may come from a variable.
        {"o := NoNL: print(o, \"v\"): 3;", "v3"},
    });
}

TEST(LangPrinting, StrprintText) {
    kxlang::expectAll({
        {"strprint(x);", "\"x\\n\""},
        {"strprint(NoNL, \"a\");", "\"a\""},
        {"strprint(\"a\");", "\"\\\"a\\\"\\n\""},
        {"strprint(Unquoted, \"a\", \"b\");", "\"a, b\\n\""},
        {"strprint(a, b);", "\"a, b\\n\""},
        {"strprint();", "\"\\n\""},
        // Typeset is no option of strprint.
        {"strprint(Typeset, x);", "\"Typeset, x\\n\""},
        {"strprint(KeepOrder, NoNL, x + 1);", "\"x + 1\""},
        // The printing state is left as it was.
        {"strprint(Unquoted, \"a\"): \"b\";", "\"b\""},
        {"domtype(strprint(x));", "DOM_STRING"},
    });
}

// All: the text, line ends and widest line of the first block and of the
// whole text, and the baseline.
TEST(LangPrinting, StrprintAll) {
    kxlang::expectAll({
        {"strprint(All, x);", "[\"x\\n\", 1, 1, 1, 1, 0]"},
        {"strprint(All);", "[\"\\n\", 1, 0, 1, 0, 0]"},
        // NoNL also prints strings unquoted.
        {"strprint(All, NoNL, \"abc\");", "[\"abc\", 0, 0, 0, 0, 0]"},
        // Three lines, no mark, no blank line: baseline half of three.
        {"strprint(All, Unquoted, \"ab\\ncd\\nefg\");",
         "[\"ab\\ncd\\nefg\\n\", 3, 3, 3, 3, 1]"},
        // Text after the last line end is not measured.
        {"strprint(All, Unquoted, NoNL, \"ab\\ncd\\nefgh\");",
         "[\"ab\\ncd\\nefgh\", 2, 2, 2, 2, 1]"},
        // A blank line ends the first block.
        {"strprint(All, Unquoted, \"abc\\n\\ndefgh\");",
         "[\"abc\\n\\ndefgh\\n\", 1, 3, 3, 5, 1]"},
        // Carriage returns neither end lines nor count.
        {"strprint(All, Unquoted, \"ab\\r\\ncd\");", "[\"ab\\r\\ncd\\n\", 2, 2, 2, 2, 1]"},
        {"nops(strprint(All, a, b, c));", "6"},
    });
}

// Two-dimensional output keeps its baseline mark in the text.
TEST(LangPrinting, StrprintBaselineMark) {
    kxlang::expectAll({
        {"PRETTYPRINT := TRUE:", ""},
        {"s := strprint(All, x/y):", ""},
        {"PRETTYPRINT := FALSE:", ""},
        {"s;", "[\"\\nx\\n-\\by\\n\", 4, 1, 4, 1, 3]"},
        // A mark that ends the last line is a line end.
        {"PRETTYPRINT := TRUE:", ""},
        {"s := strprint(All, x^2 + 1, z):", ""},
        {"PRETTYPRINT := FALSE:", ""},
        {"s;", "[\"\\n 2\\nx  + 1, z\\b\", 3, 9, 3, 9, 3]"},
    });
}

// A bound wider than the line is one atom: its lines are those of a long
// number. Before, the upper bound's pieces were laid out one by one and
// each was followed by a line holding only a backslash.
TEST(LangPrinting, LongIntervalBoundsBreakLikeNumbers) {
    kxlang::expectAll({
        {"PRETTYPRINT := TRUE: TEXTWIDTH := 30: DIGITS := 30:", ""},
        {"s := strprint(All, hull(1/3)): t := strprint(All, [hull(1/3), 1]):", ""},
        {"PRETTYPRINT := FALSE: TEXTWIDTH := 75:", ""},
        {"bool(s[1] = \"\\n0.333333333333333333333333333\\\\\\n333 ...\\b"
         "\\n0.333333333333333333333333333\\\\\\n334\\b\");",
         "TRUE"},
        {"bool(strmatch(t[1], \"\\n *\\\\\\\\[\\n\\b]\"));", "FALSE"},
    });
}

// A string wider than the line inside a list or a call is one atom: its
// rows follow each other and join to the string. Before, each row was laid
// out alone, with blank lines between, a line holding only a backslash after
// each full row, and the last row indented into the text.
TEST(LangPrinting, LongStringsInContainersStayWhole) {
    std::vector<std::string> statements;
    std::vector<std::string> texts;
    for (int width : {14, 30, 75}) {
        for (size_t length : {20u, 60u, 200u}) {
            std::string text;
            for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
            texts.push_back(text);
            statements.push_back("PRETTYPRINT := TRUE: TEXTWIDTH := " + std::to_string(width) +
                                 ": print([\"" + text +
                                 "\", 1]): print(f(2, \"" + text + "\")):");
        }
    }
    const std::vector<std::string> got = kxlang::run(statements);
    ASSERT_EQ(got.size(), statements.size());
    for (size_t k = 0; k < got.size(); ++k) {
        std::string previous;
        for (const std::string& line : lines_of(got[k])) {
            // A continued row is not followed by a row of a lone backslash
            // (tall brackets have such rows, but after one of their own).
            if (!previous.empty() && previous.back() == '\\') {
                EXPECT_NE(line, "\\") << statements[k] << "\n" << got[k];
            }
            previous = line;
        }
        const std::string joined = joined_rows(got[k]);
        size_t at = 0;
        const std::string quoted = "\"" + texts[k] + "\"";
        size_t count = 0;
        for (at = joined.find(quoted); at != std::string::npos; at = joined.find(quoted, at + 1))
            ++count;
        EXPECT_EQ(count, 2u) << statements[k] << "\n" << got[k];
    }
}

// A quoted string wider than the line is one row like a long number, so the
// brackets around it stay on the row of the other entries. Before, its rows
// made the list two or more rows high: "[" was printed below "a," and the
// call got tall parentheses whose "|" and "\\" rows stood alone.
TEST(LangPrinting, BracketsAroundLongStringsStayOnTheirRow) {
    const std::string text = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz";
    for (int width : {20, 30, 53}) {
        const std::string w = "PRETTYPRINT := TRUE: TEXTWIDTH := " + std::to_string(width) + ": ";
        const std::vector<std::string> got = kxlang::run({
            w + "print([a, \"" + text + "\", b]):",
            w + "print(f(a, \"" + text + "\", b)):",
            w + "print([a, \"" + text.substr(0, width + 4) + "\"]):",
            // Backslashes of the text at the ends of the lines.
            w + "print([a, \"" + std::string(static_cast<size_t>(width) * 2, '\\') + "\", b]):",
        });
        ASSERT_EQ(got.size(), 4u);
        EXPECT_EQ(got[0].rfind("[a,", 0), 0u) << got[0];
        EXPECT_NE(got[0].find(", b]"), std::string::npos) << got[0];
        EXPECT_EQ(got[1].rfind("f(a,", 0), 0u) << got[1];
        EXPECT_NE(got[1].find(", b)"), std::string::npos) << got[1];
        EXPECT_EQ(got[2].rfind("[a,", 0), 0u) << got[2];
        EXPECT_EQ(got[2].back(), ']') << got[2];
        std::string joined = got[3];
        size_t at = 0;
        while ((at = joined.find("\\\n")) != std::string::npos) joined.erase(at, 2);
        EXPECT_NE(joined.find("\"" + std::string(static_cast<size_t>(width) * 2, '\\') + "\""),
                  std::string::npos)
            << got[3];
        for (const std::string& out : got) {
            EXPECT_EQ(out.find("\n |"), std::string::npos) << out;
            EXPECT_EQ(out.find("\n \\"), std::string::npos) << out;
        }
    }
}

// An identifier or a slot wider than the line is one atom like a long
// number. Before, its pieces were laid out one by one, with blank lines
// between them and the last piece indented into the name.
TEST(LangPrinting, LongIdentifiersBreakLikeNumbers) {
    const std::string name = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz";
    const std::vector<std::string> got = kxlang::run({
        "PRETTYPRINT := TRUE: TEXTWIDTH := 20: print([`" + name + "`, 1]):",
        "PRETTYPRINT := TRUE: TEXTWIDTH := 20: print(f(1, `" + name + "`)):",
        // A slot is captured the same way.
        "PRETTYPRINT := TRUE: TEXTWIDTH := 20: print([hold(abc::" + name + "), 1]):",
    });
    ASSERT_EQ(got.size(), 3u);
    for (const std::string& out : got) {
        std::string joined = out;
        size_t at = 0;
        while ((at = joined.find("\\\n")) != std::string::npos) joined.erase(at, 2);
        EXPECT_NE(joined.find(name), std::string::npos) << out;
        EXPECT_EQ(out.find("\\\n\n"), std::string::npos) << out;
    }
}

// Texts of thousands of rows print row for row, as short ones do: each line
// of an unquoted string in pieces of TEXTWIDTH - 1 characters and a
// backslash, its last piece up to the full width; a quoted string and a long
// number join back to their text.
TEST(LangPrinting, ThousandsOfRowsInOrder) {
    const int lines = 3000;
    std::string text;
    std::string unquoted;
    for (int i = 1; i <= lines; ++i) {
        std::string line = std::to_string(i);
        for (int k = 0; k < i % 97; ++k) line += "ab";
        text += line + "\n";
        for (; line.size() > 75; line.erase(0, 74)) unquoted += line.substr(0, 74) + "\\\n";
        unquoted += line + "\n";
    }
    text += "end";
    unquoted += "end";
    std::string quoted = "\"";
    for (char c : text) quoted += c == '\n' ? std::string("\\n") : std::string(1, c);
    quoted += "\"\n";
    const std::vector<std::string> got = kxlang::run({
        "PRETTYPRINT := TRUE: TEXTWIDTH := 75: s := _concat((expr2text(i) . _concat(\"\", "
        "\"ab\" $ (i mod 97)) . \"\\n\") $ i = 1.." +
            std::to_string(lines) + ") . \"end\":",
        "print(Unquoted, s):",
        "print(s):",
        "10^40000;",
    });
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[1], unquoted);
    EXPECT_EQ(joined_rows(got[2]), quoted);
    EXPECT_EQ(joined_rows(got[3]), "1" + std::string(40000, '0') + "\n");
}

// A table or array entry too wide for the line is printed as its linear
// text, whose lines continue one another exactly, comma included. Before,
// the rows of a long entry each began two blanks in, the comma went after
// the first row, inside the text ("tab\\," then "  le(1=..."), and the
// rows were cut again by the line width.
TEST(LangPrinting, WideTableAndArrayEntriesJoinToTheirText) {
    const int depth = 120;
    std::string inner;
    for (int i = 0; i < depth; ++i) inner += "table(1=";
    inner += "0" + std::string(depth, ')');
    const std::string make =
        "MAXDEPTH := 1000: h := proc(n) local t; begin if n = 0 then 0 else t := table(): "
        "t[1] := h(n - 1): t end_if end_proc: ";
    std::vector<std::string> statements;
    std::vector<int> widths = {12, 20, 33, 75};
    for (int width : widths) {
        const std::string setting =
            "PRETTYPRINT := TRUE: TEXTWIDTH := " + std::to_string(width) + ": ";
        statements.push_back(make + setting + "print(table(1 = h(" + std::to_string(depth) +
                             "), 2 = x)):");
        statements.push_back(make + setting + "a := array(1..3): a[1] := h(" +
                             std::to_string(depth) + "): a[3] := x: print(a):");
    }
    const std::vector<std::string> got = kxlang::run(statements);
    ASSERT_EQ(got.size(), statements.size());
    for (size_t k = 0; k < got.size(); ++k) {
        const size_t width = static_cast<size_t>(widths[k / 2]);
        for (const std::string& line : lines_of(got[k]))
            EXPECT_LE(line.size(), width) << statements[k] << "\n" << got[k];
        const std::string joined = joined_rows(got[k]);
        const std::string expected = k % 2 == 0
                                         ? "table(\n  1 = " + inner + ",\n  2 = x\n)"
                                         : "array(1..3,\n  (1) = " + inner + ",\n  (3) = x\n)";
        EXPECT_NE(joined.find(expected), std::string::npos) << statements[k] << "\n" << got[k];
    }
}

// A failing print method is an error of the statement in pretty output,
// also where its element sits inside a captured atom, and `????` in linear
// output. Before, the linear form printed the error message in the middle
// of the result: "[Error: p [D::print]" and then "`????`]".
TEST(LangPrinting, FailingPrintMethods) {
    kxlang::expectAll({
        {"D := newDomain(\"D\"): D::print := proc() begin error(\"p\") end_proc:", ""},
        {"PRETTYPRINT := TRUE: [new(D, 1)];", "Error: p [D::print]"},
        {"p := proc() begin subsop(hold(slot(A, \"b\")), 1 = new(D, 1), Unsimplified) end_proc:",
         ""},
        {"PRETTYPRINT := TRUE: p();", "Error: p [D::print]"},
        {"PRETTYPRINT := FALSE: [new(D, 1), 2];", "[`????`, 2]"},
        {"[p(), 7];", "[`????`::b, 7]"},
        {"print(f(new(D, 1))): 3;", "f(`????`)\n3"},
        // Text conversion raises it in both forms.
        {"expr2text([new(D, 1)]);", "Error: p [D::print]"},
        {"traperror(expr2text(new(D, 1)));", "1028"},
    });
}

TEST(LangPrinting, GetLastError) {
    kxlang::expectAll({
        {"getlasterror();", ""},
        {"error(\"my fault\");", "Error: my fault"},
        {"getlasterror();", "[1028, \"Error: my fault\"]"},
        {"getlasterror(1);", "Error: Wrong number of arguments [getlasterror]"},
        {"getlasterror();", "[1004, \"Error: Wrong number of arguments [getlasterror]\"]"},
        // Warnings are not kept.
        {"warning(\"careful\");", "Warning: careful"},
        {"getlasterror()[1];", "1004"},
        {"traperror(error(\"quiet\")): getlasterror();", "[1028, \"Error: quiet\"]"},
    });
}

// What the kernel printed for the input after the set-up line.
std::string transcript(const std::string& input) {
    const std::string out = kxRunPiped(KALIX_BIN, KALIX_LIB, "PRETTYPRINT := FALSE:\n" + input);
    if (out.empty()) return "<no kernel>";
    const std::string mark = ">> PRETTYPRINT := FALSE:\n";
    const size_t at = out.find(mark);
    return at == std::string::npos ? out : out.substr(at + mark.size());
}

TEST(LangPrinting, InputFromThePipe) {
    EXPECT_EQ(transcript("x := input(\"go: \");\n1+2\nx;\n"),
              ">> x := input(\"go: \");\ngo: 1+2\n1 + 2\n>> x;\n3\n>> ");
    // Default prompt; a dangling prompt string is not used.
    EXPECT_EQ(transcript("input();\nb+c\ninput(w, \"late\");\n7\nw;\n"),
              ">> input();\nPlease enter expression : b+c\nb + c\n"
              ">> input(w, \"late\");\nPlease enter expression : 7\n7\n>> w;\n7\n>> ");
    // Each identifier gets its own request and prompt; the last answer is
    // the result.
    EXPECT_EQ(transcript("input(\"p1 \", u, \"p2 \", v);\n5\n6\n[u, v];\n"),
              ">> input(\"p1 \", u, \"p2 \", v);\np1 5\np2 6\n6\n>> [u, v];\n[5, 6]\n>> ");
    // Local variables are assigned in the procedure's environment; other
    // arguments are ignored.
    EXPECT_EQ(transcript("f := proc() local a; begin input(\"in f: \", a, 1); [a, a+1] "
                         "end_proc:\nf();\n10\n"),
              ">> f := proc() local a; begin input(\"in f: \", a, 1); [a, a+1] end_proc:\n"
              ">> f();\nin f: 10\n[10, 11]\n>> ");
    // An answer that does not parse is an error of the statement.
    EXPECT_EQ(transcript("r := input(\"bad: \");\n1+\nr;\n"),
              ">> r := input(\"bad: \");\nbad: 1+\nError: 'expression' expected [line 2, col 0]\n"
              ">> r;\nr\n>> ");
}

TEST(LangPrinting, TextinputFromThePipe) {
    // A text answer ends with Ctrl-D.
    EXPECT_EQ(transcript("y := textinput(\"t: \");\nab cd\x04y;\n"),
              ">> y := textinput(\"t: \");\nt: ab cd\"ab cd\"\n>> y;\n\"ab cd\"\n>> ");
    EXPECT_EQ(transcript("textinput(t1, t2);\none\x04two\x04[t1, t2];\n"),
              ">> textinput(t1, t2);\nPlease enter text : onePlease enter text : two\"two\"\n"
              ">> [t1, t2];\n[\"one\", \"two\"]\n>> ");
}

}  // namespace
