// Printers of numbers, complex numbers, intervals, strings and identifiers:
// signs, brackets, trailing zeros, escapes, and their pretty boxes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_precision.h"
#include "out/mio_char.h"
#include "out/mio_dispatch.h"
#include "out/mio_layout.h"
#include "out/mio_out.h"
#include "io/mio_print_num.h"
#include "base/mev_error.h"
#include "lang/mev_pref.h"
#include "base/mut_strings.h"
#include "store/mns_ref.h"
#include "store/mtr_constructors.h"
#include "doubles_fixture.h"
#include "text_case.h"
#include "doubles_print.h"


namespace {

using kxprint::atContext;
using kxprint::cplx;
using kxprint::linear;
using kxprint::num;
using kxprint::rat;
using kxprint::rows;
using kxprint::str;

using PrintNumTest = kxtest::DoublesTest<kxprint::setUp, kxprint::tearDown>;

// The second argument of result chooses the pretty form and the third is the text width. The line
// feed inside the string case comes out as an escape, so the only real line feed is the one that
// ends the result.
TEST_F(PrintNumTest, ResultLinesOfAtoms) {
    // The result output itself: the text and one line feed.
    EXPECT_EQ(kxprint::result(cplx("2", "3"), false, 75), "2 + 3*I\n");
    EXPECT_EQ(kxprint::result(num("1.500000000"), false, 75), "1.5\n");
    EXPECT_EQ(kxprint::result(str("a\nb"), false, 75), "\"a\\nb\"\n");
    EXPECT_EQ(kxprint::result(cplx("0", "-2"), false, 75), "-2*I\n");
}

TEST_F(PrintNumTest, NumbersAtTopLevel) {
    // Each case holds a function instead of a finished object, so a value is built only when the
    // loop reaches it, in the environment that the fixture has set up.
    const struct {
        std::function<MMMTheader*()> make;
        const char* text;
    } cases[] = {
        {[] { return num("0"); }, "0"},
        {[] { return num("-7"); }, "-7"},
        {[] { return num("123456789012"); }, "123456789012"},
        {[] { return num("-1000000000000000000000"); }, "-1000000000000000000000"},
        {[] { return rat(-7, 3); }, "-7/3"},
        {[] { return num("1.5"); }, "1.5"},
        {[] { return num("2.0"); }, "2.0"},
        {[] { return num("-0.001"); }, "-0.001"},
        {[] { return num("123456.789"); }, "123456.789"},
        {[] { return num("1.25e20"); }, "1.25e20"},
        {[] { return num("1.0e-20"); }, "1.0e-20"},
        {[] { return num("2.0") ; }, "2.0"},
        {[] { return MMMcopy(MCAC_rd_inf); }, "RD_INF"},
        {[] { return MMMcopy(MCAC_rd_ninf); }, "RD_NINF"},
        // Complex numbers.
        {[] { return cplx("2", "3"); }, "2 + 3*I"},
        {[] { return cplx("-2", "-3"); }, "- 2 - 3*I"},
        {[] { return cplx("0", "-2"); }, "-2*I"},
        {[] { return cplx("0", "1"); }, "I"},
        {[] { return cplx("0", "-1"); }, "-I"},
        {[] { return cplx("1", "-1"); }, "1 - I"},
        {[] { return cplx("1.5", "1"); }, "1.5 + I"},
        {[] { return cplx("1/2", "-3/4"); }, "1/2 - 3/4*I"},
    };
    for (const auto& c : cases) EXPECT_EQ(linear(c.make()), c.text);
}

TEST_F(PrintNumTest, TrailingZeroesAndFloatFormats) {
    // With ten significant digits, 1.5 is filled up to one digit before the point and nine after
    // it. In the exponent form only the mantissa is filled, and e15 follows unchanged. The
    // preference is global, so it goes back to 0 before the next checks.
    MEVV_pref.trailingZeroes = 1;
    EXPECT_EQ(linear(num("1.5")), "1.500000000");
    EXPECT_EQ(linear(num("-2.25e15")), "-2.250000000e15");
    MEVV_pref.trailingZeroes = 0;

    // 'e' asks for the exponent form even for small numbers: 150.0 becomes 1.5e2. An exponent of
    // zero is left out, so 1.5 stays 1.5.
    MEVV_pref.floatFormat[0] = 'e';
    EXPECT_EQ(linear(num("150.0")), "1.5e2");
    EXPECT_EQ(linear(num("1.5")), "1.5");
    // 'f' writes all places out: 1.0e12 gives a 1, twelve zeros and the ".0" that marks a float.
    MEVV_pref.floatFormat[0] = 'f';
    EXPECT_EQ(linear(num("1.0e12")), "1000000000000.0");
    MEVV_pref.floatFormat[0] = 'h';
    // Every hexadecimal digit stays: no decimal zeros are cut.
    EXPECT_EQ(linear(num("-1.0")), "-0x0.8000000000000000*2^(0x000001)");
    // The hexadecimal digits 8, 0 and D stand for 8/16 + 0/256 + 13/4096 = 0.5 + 0.003173828125.
    // The power of two is left out when its exponent is zero, unlike in the -1.0 case above, which
    // is -0.5 times 2^1.
    EXPECT_EQ(linear(num("0.503173828125")), "0x0.80D0000000000000");
    MEVV_pref.floatFormat[0] = 'g';

    // Fewer digits round to nearest.
    MCA_set_digits(3);
    EXPECT_EQ(linear(num("2.71828")), "2.72");
    // Rounding 9.999 to three digits carries into a new place. The result still shows three
    // digits, 10.0 and not 10.00.
    EXPECT_EQ(linear(num("9.999")), "10.0");
    MCA_set_digits(10);

    // One digit after the point always stays, so 1.000 becomes 1.0. Zeros are also cut in front of
    // an exponent and in both bounds of an interval, while the zeros of the exponent itself
    // remain. Text without a digit after a point, such as 12 or "x.", is unchanged.
    const kxtest::TextCase zeros[] = {
        {"1.000", "1.0"},       {"1.500", "1.5"},     {"2.0500", "2.05"},
        {"1.500e10", "1.5e10"}, {"1.500e-10", "1.5e-10"},
        {"(1.50 ... 2.500)", "(1.5 ... 2.5)"},
        {"12", "12"},           {"x.", "x."},         {"100.0", "100.0"},
    };
    for (const auto& z : zeros) {
        // The function takes a writable buffer, so the literal is copied first. The + 1 includes
        // the terminating null character, without which the buffer would not be a valid C string.
        std::vector<char> buf(z.in, z.in + std::strlen(z.in) + 1);
        EXPECT_STREQ(MIO_del_trailing_zeroes_in_cstring(buf.data()), z.out) << z.in;
    }
}

// The second argument of atContext is the priority of the surrounding expression. A negative
// number gets brackets from 1000 on, so 999 is the last context that leaves -3 bare.
TEST_F(PrintNumTest, BracketsDependOnTheContext) {
    // Negative numbers as operands of products and sums.
    EXPECT_EQ(atContext(num("-3"), 1100), "(-3)");
    EXPECT_EQ(atContext(num("-3"), 1000), "(-3)");
    EXPECT_EQ(atContext(num("-3"), 999), "-3");
    // Flags such as MIO_COMPOUND share the integer with the priority. They must not disturb the
    // comparison, so the result equals that of the plain 1000 above.
    EXPECT_EQ(atContext(num("-3"), 1000 | MIO_COMPOUND), "(-3)");
    // The dispatch brackets rationals and complex numbers from 1200 on:
    // one pair only.
    EXPECT_EQ(atContext(rat(-1, 2), 1200), "(-1/2)");
    EXPECT_EQ(atContext(rat(1, 2), 1200), "(1/2)");
    EXPECT_EQ(atContext(rat(-1, 2), 1100), "(-1/2)");
    EXPECT_EQ(atContext(cplx("2", "3"), 1200), "(2 + 3*I)");
    EXPECT_EQ(atContext(cplx("2", "3"), 1000), "(2 + 3*I)");
    EXPECT_EQ(atContext(cplx("2", "3"), 999), "2 + 3*I");
    // A purely imaginary number behaves like a product and needs no brackets at 1100. With a minus
    // sign in front it behaves like a sum and gets them.
    EXPECT_EQ(atContext(cplx("0", "2"), 1100), "2*I");
    EXPECT_EQ(atContext(cplx("0", "-2"), 1100), "(-2*I)");
}

TEST_F(PrintNumTest, PrettyBoxesOfNumbers) {
    using kxprint::priority;
    // The priority of a box tells the surrounding box whether brackets are needed: 1000 for a
    // leading minus or a sum, 1100 for a fraction or product, 1000000 for a single unit. The flag
    // is or-ed in, so the expected values contain it too.
    EXPECT_EQ(priority(num("-3"), 10), 1000 | MIO_UNBREAKABLE);
    EXPECT_EQ(priority(rat(1, 2), 10), 1100 | MIO_UNBREAKABLE);
    EXPECT_EQ(priority(rat(-1, 2), 10), 1000 | MIO_UNBREAKABLE);
    EXPECT_EQ(priority(num("5"), 10), 1000000 | MIO_UNBREAKABLE);
    EXPECT_EQ(priority(num("2.5"), 10), 1000000 | MIO_UNBREAKABLE);
    EXPECT_EQ(priority(cplx("0", "1"), 10), 1000000 | MIO_UNBREAKABLE);
    EXPECT_EQ(priority(cplx("0", "2"), 10), 1100 | MIO_UNBREAKABLE);
    EXPECT_EQ(priority(cplx("2", "3"), 10), 1000 | MIO_UNBREAKABLE);
    // Pretty complex numbers use TimesDot; no brackets inside the box.
    EXPECT_EQ(rows(cplx("2", "3"), 1100), std::vector<std::string>{"2 + 3 I"});
    std::strcpy(MEVV_pref.timesDot, ".");
    EXPECT_EQ(rows(cplx("0", "-2"), 10), std::vector<std::string>{"-2.I"});
    EXPECT_EQ(rows(num("-3"), 1100), std::vector<std::string>{"-3"});

    // A 200-digit integer: one unbreakable box printed in block mode.
    const std::string digits(200, '7');
    const std::string out = kxprint::result(num(digits.c_str()), true, 75);
    // The first 76 characters are the leading line feed, 74 digits and a backslash. Digits and
    // backslash together fill the text width of 75.
    EXPECT_EQ(out.substr(0, 76), "\n" + std::string(74, '7') + "\\");
}

TEST_F(PrintNumTest, Intervals) {
    using kxprint::interval;
    // Each inner list is one box: lower and upper bound of the real part, then of the imaginary
    // part. An imaginary part from 0 to 0 is not printed.
    EXPECT_EQ(linear(interval({{"1.0", "2.0", "0", "0"}})), "1.0 ... 2.0");
    EXPECT_EQ(linear(interval({{"1.0", "2.0", "3.0", "4.0"}})),
              "(1.0 ... 2.0) + (3.0 ... 4.0)*I");
    // The interval sign has priority 850, below the 1000 of a sum. That is why the parts of a
    // complex interval are bracketed above, and why brackets start exactly at 850 here.
    EXPECT_EQ(atContext(interval({{"1.0", "2.0", "0", "0"}}), 850), "(1.0 ... 2.0)");
    EXPECT_EQ(atContext(interval({{"1.0", "2.0", "0", "0"}}), 849), "1.0 ... 2.0");
    // Several boxes print as their union.
    EXPECT_EQ(linear(interval({{"1.0", "2.0", "0", "0"}, {"3.0", "4.0", "0", "0"}})),
              "1.0 ... 2.0 union 3.0 ... 4.0");
    // Lower bounds round down, upper bounds up.
    EXPECT_EQ(linear(interval({{"0.33333333333333", "0.33333333333333", "0", "0"}})),
              "0.3333333333 ... 0.3333333334");
    // The direction follows the value, not the size: for a negative lower bound, rounding down
    // gives the larger last digit, 7, and the upper bound ends in 6.
    EXPECT_EQ(linear(interval({{"-0.66666666666666", "-0.66666666666666", "0", "0"}})),
              "-0.6666666667 ... -0.6666666666");

    EXPECT_EQ(rows(interval({{"1.0", "2.0", "0", "0"}}), 10),
              std::vector<std::string>{"1.0 ... 2.0"});
    EXPECT_EQ(rows(interval({{"1.0", "2.0", "3.0", "4.0"}}), 10),
              std::vector<std::string>{"(1.0 ... 2.0) + (3.0 ... 4.0) I"});
    // Unlike the box of a negative number, which leaves brackets to its surroundings, an interval
    // box contains its own.
    EXPECT_EQ(rows(interval({{"1.0", "2.0", "0", "0"}}), 1000),
              std::vector<std::string>{"(1.0 ... 2.0)"});
    EXPECT_EQ(kxprint::priority(interval({{"1.0", "2.0", "0", "0"}}), 10), 850);
}

TEST_F(PrintNumTest, StringsQuotedAndUnquoted) {
    EXPECT_EQ(linear(str("a\nb")), "\"a\\nb\"");
    EXPECT_EQ(linear(str("t\tq\"b\\c\r\b")), "\"t\\tq\\\"b\\\\c\\r\\b\"");
    EXPECT_EQ(linear(str("")), "\"\"");

    // The switch is global and holds for the linear and the pretty form alike, so it is set back
    // before the last check. Unquoted, a backspace comes out as a line feed and a backquote stays
    // as it is.
    MIOV_STRING_UNQUOTED = true;
    EXPECT_EQ(linear(str("a\bb`")), "a\nb`");
    EXPECT_EQ(rows(str("a\nbc"), 10), (std::vector<std::string>{"a", "bc"}));
    // A carriage return followed by a line feed counts as one break, and a break at the end adds
    // no empty row.
    EXPECT_EQ(rows(str("a\r\nb\r"), 10), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(rows(str("a\rb"), 10), (std::vector<std::string>{"a", "b"}));
    MIOV_STRING_UNQUOTED = false;
    EXPECT_EQ(rows(str("a\nb"), 10), std::vector<std::string>{"\"a\\nb\""});
}

TEST_F(PrintNumTest, IdentifiersInBackquotesWhenNotValid) {
    EXPECT_EQ(linear(kxprint::id("x_1")), "x_1");
    EXPECT_EQ(linear(kxprint::id("_x")), "_x");
    EXPECT_EQ(linear(kxprint::id("a b")), "`a b`");
    // A backquote inside the name is doubled, so that it can't be taken for the closing one.
    EXPECT_EQ(linear(kxprint::id("x`y")), "`x``y`");
    EXPECT_EQ(linear(kxprint::id("1x")), "`1x`");
    // Keywords read back as keywords, so identifiers named like them are
    // quoted; a keyword inside a longer name is not.
    EXPECT_EQ(linear(kxprint::id("if")), "`if`");
    EXPECT_EQ(linear(kxprint::id("end_proc")), "`end_proc`");
    EXPECT_EQ(linear(kxprint::id("TRUE")), "`TRUE`");
    EXPECT_EQ(linear(kxprint::id("I")), "`I`");
    EXPECT_EQ(linear(kxprint::id("ifx")), "ifx");
    EXPECT_EQ(linear(kxprint::id("If")), "If");
    EXPECT_EQ(rows(kxprint::id("a b"), 10), std::vector<std::string>{"`a b`"});
    // The quoting mode of the caller is kept.
    EXPECT_FALSE(MIOV_STRING_UNQUOTED);

    // The check covers only the spelling: a letter or underscore first, then letters, digits or
    // underscores. Empty text fails, and so do bytes outside ASCII.
    EXPECT_TRUE(MUT_is_ident("abc_9"));
    EXPECT_FALSE(MUT_is_ident(""));
    EXPECT_FALSE(MUT_is_ident("9a"));
    EXPECT_FALSE(MUT_is_ident("a-b"));
    EXPECT_FALSE(MUT_is_ident("\xc3\xa4"));
}

// Takes the place of the conversion from number to text and answers null, the sign that no memory
// was left.
MMMTheader* nullText(MCAT_gen, char, long) { return nullptr; }
bool gNoMemory = false;
// The handler only notes that it was called and returns, so control goes on to the error that the
// test catches.
void noMemory() { gNoMemory = true; }

TEST_F(PrintNumTest, ConversionWithoutMemoryTakesTheOutOfMemoryPath) {
    MIOV_number_text.brute = nullText;
    // Installing a handler returns the previous one, which is kept so that it can be put back
    // after the call.
    MMMThandler saved = MMMout_of_memory_handler(noMemory);
    int code = 0;
    try {
        // The exception is caught here so that the cleanup below still runs. If nothing were
        // thrown, code would stay 0 and the last check would fail.
        linear(num("5"));
    } catch (const MEVT_error& e) {
        code = e.code;
    }
    MMMout_of_memory_handler(saved);
    // Clears the output error state, and take discards what was collected, before the results are
    // checked.
    MIO_error_reset(false);
    kxprint::take();
    EXPECT_TRUE(gNoMemory);
    EXPECT_EQ(code, 1300);
}

}  // namespace
