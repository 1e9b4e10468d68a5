// The terminal help's index in the real kernel (-h folder): names found
// whatever their case, the same hint for a topic in any case, and indexes
// and pages that cannot serve a look-up named in the error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "kalix_session.h"

namespace {

const std::string kHelpDir = std::string(KALIX_LIB) + "/../tests/fixtures/ttyhelp";

std::vector<std::string> lookUp(const std::string& helpDir,
                                const std::vector<std::string>& statements) {
    return kxlang::runWith({"-h", helpDir}, statements);
}

// The names of the fixture's index.
std::vector<std::string> indexNames() {
    std::vector<std::string> names;
    std::ifstream in(kHelpDir + "/.kalixhelpindextty");
    for (std::string line; std::getline(in, line);)
        names.push_back(line.substr(0, line.find('\\')));
    return names;
}

TEST(HelpIndexLookup, ANameDifferingOnlyInCaseFindsItsPage) {
    const std::vector<kxlang::Case> cases = {
        {"help(\"sin\");", "sin\nThe sine function."},
        // sinh and sign are similar names as well
        {"help(\"Sin\");", "sin\nThe sine function."},
        {"help(\"SIGN\");", "sign\nThe sign of a number."},
        {"help(\"digits\");", "DIGITS\nThe number of significant decimal digits of floats."},
        {"?Digits", "DIGITS\nThe number of significant decimal digits of floats."},
        {"help(\"integers\");", "Integers\nThe integers and what the kernel does with them."},
        {"help(\"PLOT::function2D\");",
         "plot::Function2d\nThe graph of a function of one variable."},
        {"help(\"dom_interval::SIN\");", "DOM_INTERVAL::sin\nThe sine of an interval, enclosed."},
        // similar names in any case are proposed
        {"help(\"digit\");", "Sorry, no help page available for 'digit' !\n\nTry:  DIGITS"},
        {"help(\"Integer\");", "Sorry, no help page available for 'Integer' !\n\nTry:  Integers"},
        {"help(\"SINN\");",
         "Sorry, no help page available for 'SINN' !\n\nTry:  sin sinh sign DOM_INTERVAL::sin"},
        {"help(\"dom_interval::xyz\");", "Sorry, no help page available for 'dom_interval::xyz' !"},
        {"help(\"DOM_INTERVAL::xyz\");", "Sorry, no help page available for 'DOM_INTERVAL::xyz' !"},
    };
    std::vector<std::string> inputs;
    for (const kxlang::Case& c : cases) inputs.push_back(c.input);
    const std::vector<std::string> got = lookUp(kHelpDir, inputs);
    ASSERT_EQ(got.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(got[i], cases[i].expected) << cases[i].input;
}

// Random misspellings of every index name, each also with the case of its
// letters changed at random: both answer alike (the same page, or the same
// hint), and every name with its case changed finds its own page.
TEST(HelpIndexLookup, TheAnswerDoesNotDependOnTheCaseOfTheTopic) {
    std::mt19937 rnd(20240611);
    auto pick = [&rnd](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rnd); };
    auto letter = [&]() { return static_cast<char>('a' + pick(26)); };
    auto flipCase = [&](std::string t) {
        for (char& c : t)
            if (std::isalpha(static_cast<unsigned char>(c)) && pick(2))
                c = static_cast<char>(std::isupper(static_cast<unsigned char>(c))
                                          ? std::tolower(c)
                                          : std::toupper(c));
        return t;
    };
    struct Pair {
        std::string topic, other;
    };
    std::vector<Pair> pairs;
    std::vector<std::string> names = indexNames();
    ASSERT_GE(names.size(), 5u);
    for (const std::string& name : names) {
        for (int k = 0; k < 6; ++k) {
            std::string t = name;
            const size_t at = pick(t.size());
            switch (pick(3)) {
            case 0:
                t.erase(at, 1);
                break;
            case 1:
                t[at] = letter();
                break;
            default:
                t.insert(at, 1, letter());
                break;
            }
            pairs.push_back({t, flipCase(t)});
        }
    }
    std::vector<std::string> inputs;
    for (const Pair& p : pairs) {
        inputs.push_back("help(\"" + p.topic + "\");");
        inputs.push_back("help(\"" + p.other + "\");");
    }
    std::vector<std::string> flipped;
    for (const std::string& name : names) {
        flipped.push_back(flipCase(name));
        inputs.push_back("help(\"" + flipped.back() + "\");");
    }
    const std::vector<std::string> got = lookUp(kHelpDir, inputs);
    ASSERT_EQ(got.size(), inputs.size());
    std::vector<std::string> bad;
    for (size_t i = 0; i < pairs.size(); ++i) {
        std::string other = got[2 * i + 1];
        const std::string quoted = "'" + pairs[i].other + "'";
        const size_t q = other.find(quoted);
        if (q != std::string::npos) other.replace(q, quoted.size(), "'" + pairs[i].topic + "'");
        if (got[2 * i] != other)
            bad.push_back(pairs[i].topic + " / " + pairs[i].other + ":\n" + got[2 * i] + "\n---\n" +
                          got[2 * i + 1]);
    }
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& answer = got[2 * pairs.size() + i];
        if (answer.rfind(names[i] + "\n", 0) != 0) bad.push_back(flipped[i] + ":\n" + answer);
    }
    EXPECT_TRUE(bad.empty()) << bad.size() << " topics answered unlike their other case, first:\n"
                             << bad.front();
}

// Before: an empty or garbled index answered "no help page" for every
// name; a device or a pipe as the index was read for ever.
TEST(HelpIndexLookup, AnIndexThatCannotServeIsNamedInTheError) {
    const std::vector<std::string> kinds = {"empty", "garbage", "device link",
                                            "pipe",  "folder",  "oversized"};
    for (const std::string& kind : kinds) {
        SCOPED_TRACE(kind);
        kxlang::TempDir dir;
        const std::string index = dir.file(".kalixhelpindextty");
        if (kind == "empty") {
            std::ofstream(index).flush();
        } else if (kind == "garbage") {
            std::ofstream(index, std::ios::binary) << std::string(
                                                          "\x7f"
                                                          "ELF\x02\x01\x01\0\0\0 igcd",
                                                          15)
                                                   << "\nno separator\n";
        } else if (kind == "device link") {
            ASSERT_EQ(symlink("/dev/zero", index.c_str()), 0);
        } else if (kind == "pipe") {
            ASSERT_EQ(mkfifo(index.c_str(), 0600), 0);
        } else if (kind == "folder") {
            ASSERT_EQ(mkdir(index.c_str(), 0700), 0);
        } else {
            const int fd = open(index.c_str(), O_WRONLY | O_CREAT, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(ftruncate(fd, 1L << 30), 0);  // sparse: no disk used
            close(fd);
        }
        const std::string error = "Error: Can't read from file \"" + index + "\" [help]";
        EXPECT_EQ(lookUp(dir.path(), {"help(\"igcd\");", "?igcd", "1 + 1;"}),
                  (std::vector<std::string>{error, error, "2"}));
    }
}

// Before: random bytes that happened to hold one separator pair answered
// "no help page" for every name. An index is text (UTF-8, no control
// characters but tabs and line ends); bytes that are not are no index,
// whatever separators they hold.
TEST(HelpIndexLookup, RandomBytesWithASeparatorAreNoIndex) {
    std::mt19937 rnd(20250317);
    auto pick = [&rnd](size_t lo, size_t hi) {
        return std::uniform_int_distribution<size_t>(lo, hi)(rnd);
    };
    std::vector<std::string> bad;
    for (int sample = 0; sample < 24; ++sample) {
        std::string bytes(pick(32, 400), '\0');
        for (char& c : bytes) c = static_cast<char>(pick(0, 255));
        bytes.insert(pick(0, bytes.size()), "\\\\");
        kxlang::TempDir dir;
        const std::string index = dir.file(".kalixhelpindextty");
        std::ofstream(index, std::ios::binary) << bytes;
        const std::string error = "Error: Can't read from file \"" + index + "\" [help]";
        const std::vector<std::string> want = {error, error, "2"};
        if (lookUp(dir.path(), {"help(\"igcd\");", "?ig*", "1 + 1;"}) != want) {
            std::string hex;
            for (unsigned char c : bytes) {
                char h[4];
                std::snprintf(h, sizeof h, "%02x", c);
                hex += h;
            }
            bad.push_back(hex);
        }
    }
    EXPECT_TRUE(bad.empty()) << bad.size() << " indexes of random bytes were read, first (hex):\n"
                             << bad.front();
}

// A real index whose lines are odd in ways text allows still serves: blank
// lines, lines without a separator or with nothing before it, line ends
// with a carriage return, a line longer than a piece, a tab and a name
// beyond ASCII.
TEST(HelpIndexLookup, ARealIndexWithOddLinesServes) {
    kxlang::TempDir dir;
    std::ofstream(dir.file(".kalixhelpindextty"), std::ios::binary)
        << "\n"
        << "a line of words\n"
        << "\\\\igcd\n"
        << std::string(300, 'x') << "\n"
        << "abs\\\\abs\r\n"
        << "Z\xc3\xa4hlen\\\\igcd\r\n"
        << "two\twords\\\\sign\n"
        << "igcd\\\\igcd";  // no line end at the end
    std::ofstream(dir.file("igcd.help")) << "igcd\nThe greatest common divisor.\n";
    std::ofstream(dir.file("abs.help")) << "abs\nThe absolute value.\n";
    std::ofstream(dir.file("sign.help")) << "sign\nThe sign of a number.\n";
    const std::vector<kxlang::Case> cases = {
        {"?igcd", "igcd\nThe greatest common divisor."},
        {"?abs", "abs\nThe absolute value."},
        {"?Z\xc3\xa4hlen", "igcd\nThe greatest common divisor."},
        {"help(\"two\twords\");", "sign\nThe sign of a number."},
        {"?ig*", "Try:  igcd"},
        {"?absx", "Sorry, no help page available for 'absx' !\n\nTry:  abs"},
    };
    std::vector<std::string> inputs;
    for (const kxlang::Case& c : cases) inputs.push_back(c.input);
    const std::vector<std::string> got = lookUp(dir.path(), inputs);
    ASSERT_EQ(got.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(got[i], cases[i].expected) << cases[i].input;
}

// Before: with the statements on a pipe, a page (not the index) linked to
// /dev/zero was printed for ever, a pipe as the page waited for ever and a
// folder printed nothing and no error. A page is read as the index is.
TEST(HelpIndexLookup, APageThatIsNoFileIsNamedInTheError) {
    const std::vector<std::string> kinds = {"device link", "pipe", "folder", "oversized", "page"};
    for (const std::string& kind : kinds) {
        SCOPED_TRACE(kind);
        kxlang::TempDir dir;
        std::ofstream(dir.file(".kalixhelpindextty")) << "igcd\\\\igcd\n";
        const std::string page = dir.file("igcd.help");
        if (kind == "device link") {
            ASSERT_EQ(symlink("/dev/zero", page.c_str()), 0);
        } else if (kind == "pipe") {
            ASSERT_EQ(mkfifo(page.c_str(), 0600), 0);
        } else if (kind == "folder") {
            ASSERT_EQ(mkdir(page.c_str(), 0700), 0);
        } else if (kind == "oversized") {
            const int fd = open(page.c_str(), O_WRONLY | O_CREAT, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(ftruncate(fd, 1L << 30), 0);  // sparse: no disk used
            close(fd);
        } else {
            std::ofstream(page) << "igcd\nThe greatest common divisor.\n";
        }
        const std::string answer = kind == "page"
                                       ? "igcd\nThe greatest common divisor."
                                       : "Error: Can't read from file \"" + page + "\" [help]";
        EXPECT_EQ(lookUp(dir.path(), {"help(\"igcd\");", "?igcd", "1 + 1;"}),
                  (std::vector<std::string>{answer, answer, "2"}));
    }
}

}  // namespace
