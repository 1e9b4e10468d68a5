// Number text in the real kalix: directed float printing, and integers and
// floats of many digits printed at once on a small library stack.
#include <gtest/gtest.h>

#include <string>

#include "kalix_pipe.h"
#include "kalix_session.h"

namespace {

TEST(LangNumberText, DirectedPrinting) {
    kxlang::expectAll({
        {"0.5, 2.5, 1.25;", "0.5, 2.5, 1.25"},
        {"DIGITS := 2: 0.125, -0.125, 0.375;", "0.12, -0.12, 0.37"},  // exact ties go towards zero
        {"DIGITS := 4: 99.9999, -9.99999, 0.099999;", "100.0, -10.0, 0.1"},
        {"DIGITS := 10:", ""},
        // The zeros after a non-zero integer part are digits of the text;
        // only those of a number below one go.
        {"rdfloat2text(0.125, 2, 0), rdfloat2text(0.125, 2, 1), rdfloat2text(2.5, 3, 0);",
         "\"0.12\", \"0.13\", \"2.50\""},
        {"rdfloat2text(-2.5, 3, -1), rdfloat2text(0.5, 3, 0), rdfloat2text(5.0, 10, 0);",
         "\"-2.50\", \"0.5\", \"5.0\""},
        {"_pref(FloatFormat = \"e\"): rdfloat2text(25.0, 3, 1); _pref(FloatFormat = \"g\"):",
         "\"2.50e1\""},
        {"1/3.0, 2/3.0, 10.0^10, 10.0^11, 10.0^(-10), 10.0^(-11);",
         "0.3333333333, 0.6666666667, 10000000000.0, 1.0e11, 0.0000000001, 1.0e-11"},
        // The smallest positive float: both bounds of the enclosure of 0.0.
        {"interval(0.0);", "-1.875958165e-2525222 ... 1.875958165e-2525222"},
        {"interval(1/3), interval(PI);", "0.3333333333 ... 0.3333333334, 3.141592653 ... 3.141592654"},
        {"_pref(TrailingZeroes = TRUE):", ""},
        {"2.5, rdfloat2text(2.5, 3, 0), interval(1/2);", "2.500000000, \"2.50\", 0.5000000000 ... 0.5000000000"},
    });
}

// Before: the zeros of a decimal fraction were cut out of the hexadecimal
// form too, and 0x0.80D... printed as 0x0.8D..., another number.
TEST(LangNumberText, HexadecimalFloatsKeepTheirDigits) {
    kxlang::expectAll({
        {"_pref(FloatFormat = \"h\"):", ""},
        {"0.503173828125, 0.5;", "0x0.80D0000000000000, 0x0.8000000000000000"},
        {"-2.0, [2.5];", "-0x0.8000000000000000*2^(0x000002), [0x0.A000000000000000*2^(0x000002)]"},
        {"bool(text2expr(\"0.503173828125\") = 0.503173828125);", "TRUE"},
        {"_pref(FloatFormat = \"g\"): 0.503173828125, 2.50;", "0.5031738281, 2.5"},
    });
}

// Runs kalix with a library stack of one million bytes over the input and
// returns what it printed.
std::string runSmallStack(const std::string& input) {
    return kxRunPipedArgs(KALIX_BIN, {"-a", "1000000", "-l", KALIX_LIB}, input);
}

// The digits (and points) printed after the echo of the last statement,
// lines joined.
std::string printed(const std::string& out, const std::string& last) {
    const size_t at = out.find(last);
    if (at == std::string::npos) return "";
    std::string s;
    for (size_t i = at + last.size(); i < out.size(); ++i)
        if ((out[i] >= '0' && out[i] <= '9') || out[i] == '.' || out[i] == 'e' || out[i] == '-') s += out[i];
    return s;
}

TEST(LangNumberText, ManyDigitsOnASmallStack) {
    const std::string out = runSmallStack(
        "x := 2^1000000:\nprint(x):\nDIGITS := 20000:\ny := float(PI):\nprint(y):\n");
    const size_t split = out.find("DIGITS := 20000:");
    ASSERT_NE(split, std::string::npos) << out.substr(0, 2000);
    const std::string big = printed(out.substr(0, split), "print(x):");
    EXPECT_EQ(big.size(), 301030u) << out.substr(0, 2000);
    EXPECT_EQ(big.substr(0, 20), "99006562292958982506");
    EXPECT_EQ(big.substr(big.size() - 20), "04888403162747109376");
    const std::string pi = printed(out.substr(split), "print(y):");
    EXPECT_EQ(pi.size(), 20001u) << out.substr(split, 2000);
    EXPECT_EQ(pi.substr(0, 22), "3.14159265358979323846");
    EXPECT_EQ(pi.substr(pi.size() - 15), "487814049075518");
    EXPECT_EQ(out.find("Error"), std::string::npos) << out.substr(0, 2000);
}

}  // namespace
