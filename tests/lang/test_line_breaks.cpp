// Output lines too long for TEXTWIDTH end in a backslash and go on in the
// next line; the broken text reads back as what was printed. Strings are
// the hard case: their escapes hold backslashes of their own.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kalix_session.h"

namespace {

std::string literal(const std::string& s) {
    std::string q = "\"";
    for (char c : s) {
        if (c == '\n') {
            q += "\\n";
            continue;
        }
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

// Seeded random strings of backslashes, quotes, line feeds and letters,
// printed at random widths in both forms; each printed text, read again,
// must give the string. The failing string and width are printed.
TEST(LangLineBreaks, BrokenStringsReadBack) {
    std::mt19937 gen(1216);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen); };
    static const char pieces[] = {'\\', '\\', '\\', '"', '\n', 'n', 't', 'a'};
    std::vector<std::string> values;
    std::vector<int> widths;
    std::vector<std::string> print = {"PRETTYPRINT := FALSE:"};
    for (int i = 0; i < 400; ++i) {
        std::string s;
        for (int n = 1 + pick(40); n > 0; --n) s += pieces[pick(sizeof pieces)];
        values.push_back(s);
        widths.push_back(10 + pick(16));
        if (i == 200) print.push_back("PRETTYPRINT := TRUE:");
        print.push_back("TEXTWIDTH := " + std::to_string(widths.back()) + ":");
        print.push_back(literal(s) + ";");
    }
    const std::vector<std::string> printed = kxlang::run(print);
    ASSERT_EQ(printed.size(), print.size());

    std::vector<std::string> read;
    size_t at = 1;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i == 200) ++at;
        read.push_back("bool(text2expr(" + literal(printed[at + 1]) + ") = " + literal(values[i]) +
                       ");");
        at += 2;
    }
    const std::vector<std::string> got = kxlang::run(read);
    ASSERT_EQ(got.size(), read.size());
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(got[i], "TRUE") << "width " << widths[i] << ", string " << literal(values[i])
                                  << " printed as\n"
                                  << read[i];
}

}  // namespace
