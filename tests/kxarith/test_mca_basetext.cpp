// Integers as text in bases 2 to 36, both ways.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arith/mca_numtheory.h"
#include "test_mca_support.h"

namespace {

using namespace MCAP;

// Checks reading and writing of integers as text, first by fixed cases and then by writing one
// large negative number in each base and reading it back. Writing goes through a buffer whose size
// comes from the bound function, so the bound is tested along with the text.
class BaseTextTest : public kxnum::NumberTest {};

// The bound has to cover the sign and the final zero byte, since the string is read up to that
// byte.
std::string written(int base, MCAT_gen x) {
    std::vector<char> buffer(itoxstrbound(x, base));
    itoxstr(buffer.data(), base, x);
    return buffer.data();
}

TEST_F(BaseTextTest, ReadsTheSpecifiedForms) {
    const struct {
        int base;
        const char* text;
        long value;  // when valid
        bool valid;
    } cases[] = {
        {16, "  -ff ", -255, true}, {16, "FF", 255, true},  {36, "z", 35, true},
        {1, "12", 12, true},        {40, " 12\t", 12, true}, {10, "+0007", 7, true},
        {2, "102", 0, false},       {10, "12a", 0, false},  {10, "-", 0, false},
        {10, "", 0, false},         {10, "- 5", 0, false},  {10, "1 2", 0, false},
        {16, "0x10", 0, false},
    };
    // Bases 1 and 40 read as decimal. One bad character refuses the whole text: 102 in base 2 is
    // not read as 10.
    for (const auto& c : cases) {
        const MCAT_stack_mark mark;
        const MCAT_gen g = xstrtoi(c.base, c.text);
        if (!c.valid) {
            EXPECT_EQ(g, nullptr) << c.base << " '" << c.text << "'";
            continue;
        }
        ASSERT_NE(g, nullptr) << c.base << " '" << c.text << "'";
        EXPECT_EQ(gcmp(g, stoi(c.value)), 0) << c.base << " '" << c.text << "'";
    }
}

TEST_F(BaseTextTest, WritesAndBounds) {
    const MCAT_stack_mark mark;
    EXPECT_EQ(written(16, stoi(255)), "FF");
    EXPECT_EQ(written(16, stoi(-255)), "-FF");
    EXPECT_EQ(written(10, stoi(0)), "0");
    EXPECT_EQ(written(10, gshift(gun(), 32)), "4294967296");
    EXPECT_EQ(written(99, stoi(-42)), "-42");
    // An upper limit, not the length: 7 is only 111 in base 2.
    EXPECT_EQ(itoxstrbound(stoi(7), 10), 13u);
    EXPECT_EQ(itoxstrbound(stoi(7), 2), 35u);
    // Every base round trips, the bound holding the longest negative text.
    for (int base = 2; base <= 36; ++base) {
        const MCAT_gen x = gneg(gsub(gshift(gun(), 200 + base), gun()));
        const std::string t = written(base, x);
        // In base 16 the text is a minus and 54 F digits. Strictly less leaves room for the zero
        // byte.
        EXPECT_LT(t.size(), itoxstrbound(x, base)) << base;
        EXPECT_EQ(gcmp(xstrtoi(base, t.c_str()), x), 0) << base << " " << t;
    }
}

}  // namespace
