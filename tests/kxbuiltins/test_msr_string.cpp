// String services that the language does not reach directly: the wildcard
// comparison of the help search, plain search, list access and joining.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "lang/msr_string.h"
#include "base/mev_error.h"
#include "store/mns_ref.h"
#include "store/mtr_constructors.h"
#include "doubles_envvars.h"
#include "doubles_fixture.h"

namespace {

// MSR_strcmp answers nonzero for a match, the reverse of strcmp. The lengths come from strlen, so
// a row cannot hold a NUL.
bool wild(const char* a, const char* b) {
    return MSR_strcmp(a, b, static_cast<int32_t>(std::strlen(a)),
                      static_cast<int32_t>(std::strlen(b)), -1, -1) != 0;
}

TEST(MsrString, WildcardComparison) {
    struct Row {
        const char* a;
        const char* b;
        bool match;
    };
    // In the source "\\*" is two characters, a backslash and a star, and only this pair is the
    // wildcard. The pair with a question mark takes one character or none: "plo\\?" fits both
    // "plo" and "plot", but "pl\\?" leaves the t of "plot" over.
    const Row rows[] = {
        {"plot", "plot", true},
        {"plot", "plots", false},
        {"", "", true},
        {"\\*", "", true},
        {"\\?", "", true},
        {"\\*\\?", "", true},
        {"pl\\*", "plot", true},
        {"\\*ot", "plot", true},
        {"p\\*t", "plot", true},
        {"p\\*x", "plot", false},
        {"plo\\?", "plot", true},
        {"plo\\?", "plo", true},
        {"pl\\?", "plot", false},
        {"\\?\\?\\?\\?", "plot", true},
        // a wildcard in either text
        {"plot", "p\\*", true},
        {"plot", "\\?lot", true},
        {"p\\*", "\\*t", true},
        // a backslash before another character is a plain character on one side only
        {"\\x", "x", false},
        {"\\x", "\\x", true},
        {"a\\", "a\\", true},
        // a star that has to try several lengths
        {"\\*ab\\*ab", "xabyabzab", true},
        {"\\*ab\\*abq", "xabyabzab", false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(wild(r.a, r.b), r.match) << r.a << " / " << r.b;
        // A wildcard may stand in either text, so the answer must not depend on the order of the
        // two.
        EXPECT_EQ(wild(r.b, r.a), r.match) << r.b << " / " << r.a << " (swapped)";
    }
}

TEST(MsrString, WildcardComparisonOfLongTextsStaysQuadratic) {
    // Many stars that each try every length: a naive search would not end.
    std::string pattern;
    // The pattern has 601 characters and ends in a b that the text of 2000 a's lacks, so it must
    // fail, and only after the ways to share out the a's are ruled out.
    for (int i = 0; i < 200; ++i) pattern += "\\*a";
    pattern += "b";
    const std::string text(2000, 'a');
    EXPECT_EQ(MSR_strcmp(pattern.data(), text.data(), static_cast<int32_t>(pattern.size()),
                         static_cast<int32_t>(text.size()), -1, -1),
              0);
}

TEST(MsrString, EmptyStringIsWildcardsOnly) {
    EXPECT_TRUE(MSR_empty_string("", 0));
    EXPECT_TRUE(MSR_empty_string("\\*\\?", 4));
    EXPECT_FALSE(MSR_empty_string("\\*x", 3));
    // A lone backslash is a plain character, not half a wildcard.
    EXPECT_FALSE(MSR_empty_string("\\", 1));
}

TEST(MsrString, SearchString) {
    // The value -7 is no possible position, so it shows whether a failed search leaves pos alone.
    int32_t pos = -7;
    EXPECT_EQ(MSR_search_string("a,b;c", 5, ";", 1, &pos), 1);
    // Positions count from 0: the semicolon follows three characters.
    EXPECT_EQ(pos, 3);
    EXPECT_EQ(MSR_search_string("a,b;c", 5, ",b", 2, &pos), 1);
    EXPECT_EQ(pos, 1);
    pos = -7;
    EXPECT_EQ(MSR_search_string("a,b;c", 5, "x", 1, &pos), 0);
    EXPECT_EQ(MSR_search_string("ab", 2, "abc", 3, &pos), 0);
    EXPECT_EQ(pos, -7);
    // the length counts, not a NUL
    EXPECT_EQ(MSR_search_string("a\0b", 3, "b", 1, &pos), 1);
    // The NUL at position 1 is passed over like any other character.
    EXPECT_EQ(pos, 2);
}

using MsrStringCells = kxtest::DoublesTest<kxenv::setUp, kxenv::tearDown>;

TEST_F(MsrStringCells, ListAccessAndJoining) {
    MNST_ref l(kxenv::list({kxenv::str("ab"), kxenv::num(3), kxenv::str("")}));
    int32_t n = -1;
    EXPECT_STREQ(MSR_get_next_string_from_list(l, 0, &n), "ab");
    EXPECT_EQ(n, 2);
    // An element that is no string gives null, and so does an index past the end. An empty string
    // gives a valid pointer with length 0, so callers must test the pointer and not the length.
    EXPECT_EQ(MSR_get_next_string_from_list(l, 1, &n), nullptr);
    EXPECT_STREQ(MSR_get_next_string_from_list(l, 2, &n), "");
    EXPECT_EQ(n, 0);
    EXPECT_EQ(MSR_get_next_string_from_list(l, 3, &n), nullptr);

    MNST_ref a(kxenv::str("ab")), b(kxenv::str("cd"));
    MNST_ref ab(MSR_concat_catstring(a, b));
    EXPECT_STREQ(MSR_get_string(ab), "abcd");
    // Joining leaves its left operand as it was; the result is a separate string.
    EXPECT_STREQ(MSR_get_string(a), "ab");
    MNST_ref three(kxenv::num(3));
    try {
        MNST_ref bad(MSR_concat_catstring(a, three));
        ADD_FAILURE() << "a number joined";
    } catch (const MEVT_error& e) {
        // The error state is global and would otherwise reach the tests that run after this one.
        MEVV_ERROR = 0;
        EXPECT_EQ(e.code, 1005);
    }

    MNST_ref part(MSR_nchar2string(3, "hello"));
    EXPECT_STREQ(MSR_get_string(part), "hel");
}

}  // namespace
