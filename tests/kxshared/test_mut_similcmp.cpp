/*
 * Checks the similarity score that MUT_similcmp gives to pairs of strings, from 0 for nothing in
 * common to 100 for equal texts.
 */
#include <gtest/gtest.h>

#include "mut/mut_similcmp.h"

TEST(MutSimilcmp, ScoresTheCommonRunsOfBothStrings) {
    struct Case {
        const char* a;
        const char* b;
        // Most rows fit 200 * common characters / total length, cut to an integer: "int" and
        // "intlib" give 600 / 9 = 66. Two empty strings have length 0 and score 100.
        int score;
    } cases[] = {
        {"plot", "plot2d", 80},  {"sin", "sinh", 85},     {"numeric", "numerik", 85},
        {"diff", "diffs", 88},   {"int", "intlib", 66},   {"ab", "ba", 50},
        // A run inside a sub-range may run on past it.
        {"abbaa", "abbbaa", 127}, {"same", "same", 100}, {"", "", 100},
        {"x", "y", 0},           {"abc", "", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(MUT_similcmp(c.a, c.b), c.score) << c.a << " / " << c.b;
}
