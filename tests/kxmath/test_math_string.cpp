/*
 * Checks how formula text is read, written and edited. The text is held as runs of bytes, each run
 * with one font class, and a helper turns a string into its runs so that class and bytes are
 * compared together. Writing is checked in two forms, unparse and put_xml, the first also by
 * reading its output again. The locale and the decimal point belong to the whole process, so the
 * tests that switch them put them back.
 */
#include "glyph/math_string.h"
#include "tark/tark_host.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <string>

using namespace Tark;

namespace {

// Returns what was read even when parsing fails; the length is passed along, so zero bytes in s
// reach the parser.
MathString parse(std::string const& s, bool* ok = nullptr)
{
    MathString m;
    bool const r = MathString::parse_cdata(m, s.data(), unsigned(s.size()));
    if (ok)
        *ok = r;
    return m;
}

// Runs as "class:bytes" joined by "|", bytes in hex where not printable.
std::string runs(MathString const& m)
{
    std::string out;
    for (unsigned i = 0; i < m.count(); ++i) {
        MathString::Font f;
        char const* t;
        unsigned n;
        m.component(i, f, t, n);
        if (i)
            out += '|';
        out += std::to_string(int(f)) + ':';
        for (unsigned k = 0; k < n; ++k) {
            unsigned char c = static_cast<unsigned char>(t[k]);
            if (c >= 0x20 && c < 0x7F)
                out += char(c);
            else {
                char buf[8];
                std::snprintf(buf, sizeof buf, "<%02X>", c);
                out += buf;
            }
        }
    }
    return out;
}

// Switches the character type to UTF-8 for one test.
struct Utf8Locale {
    // The name is copied into a string before the switch, since a later setlocale call may
    // overwrite the one returned.
    Utf8Locale() : saved(std::setlocale(LC_CTYPE, nullptr)) { std::setlocale(LC_CTYPE, "C.UTF-8"); }
    ~Utf8Locale() { std::setlocale(LC_CTYPE, saved.c_str()); }
    std::string saved;
};

} // namespace

TEST(NamedCharacters, TableHoldsEveryNameOnceBothWays)
{
    ASSERT_EQ(mathml_entity_count(), 390u);
    std::set<std::string> names;
    for (unsigned i = 0; i < 390; ++i) {
        char const* name = mathml_entity(i);
        ASSERT_NE(name, nullptr) << i;
        EXPECT_TRUE(names.insert(name).second) << "twice: " << name;
        // 999 lies outside the table, so a lookup that writes nothing is noticed.
        unsigned n = 999;
        EXPECT_TRUE(mathml_entity(name, n)) << name;
        EXPECT_EQ(n, i) << name;
        EXPECT_GE(std::strlen(name), 1u);
        EXPECT_LE(std::strlen(name), 21u);
    }
    EXPECT_EQ(mathml_entity(390u), nullptr);
    unsigned n;
    EXPECT_FALSE(mathml_entity("Alpha", n)); // names are case-sensitive
    EXPECT_FALSE(mathml_entity("", n));
    EXPECT_FALSE(mathml_entity("placeholder", n));
}

TEST(MathStringParse, Cases)
{
    // In these cases letters land in class 1, operators in 2 and parentheses in 3, and neighbours
    // of one class share a run: + and alpha give "2:+a". An unknown or unfinished name is kept as
    // plain text, and parsing still succeeds.
    struct Case {
        std::string in, runs;
    } const cases[] = {
        {"  a   b  ", "1:a b"},
        {"x+&alpha;", "1:x|2:+a"},
        {"&foo;", "2:&|1:foo|2:;"},
        {"&alpha", "2:&|1:alpha"},
        {"&InvisibleTimes;", ""},
        {"&Tab;", "1:    "},
        {"&Colon;", "2:::"},
        {"(a)", "3:(|1:a|3:)"},
        {"&Aopf;&sum;&die;", "4:A|3:P|0:<A8>"},
        {" \t\r\n ", ""},
    };
    for (auto const& c : cases) {
        bool ok = false;
        EXPECT_EQ(runs(parse(c.in, &ok)), c.runs) << c.in;
        EXPECT_TRUE(ok) << c.in;
    }
    // A control byte is dropped and reading goes on, but the result is false. The literal is split
    // because \x07b would be read as one escape.
    bool ok = true;
    EXPECT_EQ(runs(parse("a\x07" "b", &ok)), "1:ab");
    EXPECT_FALSE(ok);
}

// A blank is kept only before text that shows: before dropped bytes or an
// empty glyph it would come back as a trailing blank that the next reading
// of the written text drops.
TEST(MathStringParse, BlankOnlyBeforeShownText)
{
    struct Case {
        std::string in, runs;
        bool ok;
    } const cases[] = {
        {"sub\r\x04", "1:sub", false},
        {"a \x07", "1:a", false},
        {"a \x07" "b", "1:a b", false},
        {"a &InvisibleTimes;", "1:a", true},
        {"&InvisibleTimes; b", "1:b", true},
        {"a &InvisibleTimes; b", "1:a b", true},
    };
    for (auto const& c : cases) {
        // Starts as the opposite of the expected value, so parsing must set it.
        bool ok = !c.ok;
        MathString const m = parse(c.in, &ok);
        EXPECT_EQ(runs(m), c.runs) << c.in;
        EXPECT_EQ(ok, c.ok) << c.in;
        EXPECT_EQ(runs(parse(m.unparse())), c.runs) << c.in;
    }
}

TEST(MathStringParse, ZeroByteInsideTheLengthStops)
{
    MathString m;
    // Five bytes are announced, but reading stops at the zero after two and keeps those.
    EXPECT_FALSE(MathString::parse_cdata(m, "ab\0cd", 5));
    EXPECT_EQ(runs(m), "1:ab");
    // A null pointer counts as empty text, even with a length of 3, and clears the earlier "ab".
    EXPECT_TRUE(MathString::parse_cdata(m, nullptr, 3));
    EXPECT_TRUE(m.empty());
}

TEST(MathStringParse, CharName)
{
    MathString m;
    EXPECT_TRUE(MathString::parse_char_name(m, "alpha", 5));
    EXPECT_EQ(runs(m), "2:a");
    EXPECT_FALSE(MathString::parse_char_name(m, "alphax", 6));
    EXPECT_FALSE(MathString::parse_char_name(m, "alpha", 0));
    EXPECT_TRUE(MathString::parse_char_name(m, "ApplyFunction", 13));
    EXPECT_TRUE(m.empty());
}

TEST(MathStringOutput, Unparse)
{
    // Several names can stand for one character; writing picks one, so RightArrow comes back as
    // rarr and half as frac12. Space survives, unlike a lone typed blank.
    struct Case {
        std::string in, out;
    } const cases[] = {
        {"a<b", "a&lt;b"}, {"&wedge;", "&xwedge;"}, {"&vert;", ""},     {"&Space;", " "},
        {"x+&alpha;", "x+&alpha;"}, {"&RightArrow;", "&rarr;"}, {"&Zopf;", "&Zopf;"}, {"(&half;)", "&lpar;&frac12;&rpar;"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(parse(c.in).unparse(), c.out) << c.in;
}

TEST(MathStringOutput, PutXml)
{
    std::ostringstream os;
    MathString(MathString::symbol, "+a", 2).put_xml(os, false);
    EXPECT_EQ(os.str(), "+<chr nm=\"alpha\" />");

    std::ostringstream os2;
    parse("a<b & &vert;").put_xml(os2, false);
    EXPECT_EQ(os2.str(), "a<chr nm=\"lt\" />b <chr nm=\"amp\" /> ");

    // A byte that is no character of the locale is left out; nothing throws.
    std::ostringstream os3;
    MathString bad(MathString::normal, "x\xff" "y", 3);
    EXPECT_NO_THROW(bad.put_xml(os3, false));
    EXPECT_EQ(os3.str(), "xy");
}

TEST(MathStringOutput, DecimalPointFix)
{
    // The decimal point comes from the user's locale, read once.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    use_locale_decimal_point(true);
    char const dp = decimal_point();
    unsetenv("LC_ALL");
    // Without the German locale a full stop comes back and the replacement could not be seen; the
    // setting is undone before the skip leaves the test.
    if (dp == '.') {
        use_locale_decimal_point(false);
        GTEST_SKIP() << "no German locale here";
    }
    // Holds two decimal points, as in 1,5,2: the fix turns only the first into a full stop and
    // gives 1.5,2.
    std::string s = std::string("1") + decimal_point() + "5" + decimal_point() + "2";
    std::ostringstream os;
    MathString(MathString::normal, s.data(), unsigned(s.size())).put_xml(os, true);
    EXPECT_EQ(os.str(), std::string("1.5") + decimal_point() + "2");
    std::ostringstream plain;
    MathString(MathString::normal, s.data(), unsigned(s.size())).put_xml(plain, false);
    EXPECT_EQ(plain.str(), s);
    use_locale_decimal_point(false);
}

TEST(MathStringEdit, AccentsAndMultibyte)
{
    EXPECT_EQ(parse("^").trailing_accent_template(), nullptr);
    EXPECT_STREQ(parse("x^").trailing_accent_template(), "circ_accent");
    EXPECT_STREQ(parse("x&prime;").trailing_accent_template(), "prime_accent");
    EXPECT_STREQ(parse("x&OverBar;").trailing_accent_template(), "overbar_accent");
    EXPECT_STREQ(parse("x&die;").trailing_accent_template(), "die_accent");
    EXPECT_EQ(parse("xy").trailing_accent_template(), nullptr);

    Utf8Locale utf8;
    MathString m = parse("x\xc3\xa4");
    // Length and positions count bytes: x takes one and the accented letter two, so one step goes
    // from 1 to 3 and back, and removing the last character takes both bytes.
    ASSERT_EQ(m.length(), 3u);
    EXPECT_EQ(m.inc_pos(1, true), 3u);
    EXPECT_EQ(m.inc_pos(3, false), 1u);
    EXPECT_EQ(m.inc_pos(3, true), MathString::npos);
    EXPECT_TRUE(m.remove_last_char());
    EXPECT_EQ(runs(m), "1:x");
    EXPECT_TRUE(m.remove_last_char());
    EXPECT_TRUE(m.empty());
    EXPECT_FALSE(m.remove_last_char());
}

TEST(MathStringEdit, SplitInsertRemove)
{
    MathString m = parse("ab+c");
    MathString tail = m.split_off(1);
    EXPECT_EQ(runs(m), "1:a");
    EXPECT_EQ(runs(tail), "1:b|2:+|1:c");
    // Joining merges the touching runs of one class: a and b become "ab" again.
    m.append(tail);
    EXPECT_EQ(runs(m), "1:ab|2:+|1:c");
    EXPECT_EQ(runs(m.split_off(9)), "");
    MathString whole = m.split_off(0);
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(runs(whole), "1:ab|2:+|1:c");
    // With the + gone, ab and c touch and merge into one run; inserting alpha below splits it
    // again.
    EXPECT_TRUE(whole.remove_char_at(2));
    EXPECT_EQ(runs(whole), "1:abc");
    whole.insert(parse("&alpha;"), 1);
    EXPECT_EQ(runs(whole), "1:a|2:a|1:bc");
    EXPECT_EQ(runs(whole.char_at(1)), "2:a");
    EXPECT_EQ(whole.component_idx(99), 2u);
}

// Splitting anywhere and appending the tail gives back the string, with
// neighbouring runs always of different classes.
TEST(MathStringEdit, SplitAppendRoundTripProperty)
{
    std::mt19937 rng(26);
    // The 9 used as divisor below must match the number of pieces.
    char const* pieces[] = {"a", "b", "+", "&alpha;", "(", "&sum;", "&auml;", "7", " x"};
    for (int round = 0; round < 500; ++round) {
        std::string text;
        int const n = 1 + int(rng() % 8);
        for (int i = 0; i < n; ++i)
            text += pieces[rng() % 9];
        MathString m = parse(text);
        MathString const orig = m;
        // Ranges from 0 to one past the end, so splits at and beyond both ends of the text can
        // occur.
        unsigned const pos = unsigned(rng() % (m.length() + 2));
        MathString tail = m.split_off(pos);
        m.append(tail);
        ASSERT_TRUE(m == orig) << "text «" << text << "» split at " << pos;
        for (unsigned i = 1; i < m.count(); ++i) {
            MathString::Font a, b;
            char const* t;
            unsigned len;
            m.component(i - 1, a, t, len);
            m.component(i, b, t, len);
            ASSERT_NE(a, b) << text;
            ASSERT_GT(len, 0u) << text;
        }
    }
}

TEST(MathStringEdit, TooLongIsRefused)
{
    MathString m;
    std::string big(1 << 20, 'a');
    EXPECT_FALSE(MathString::parse_cdata(m, big.data(), MathString::max_length + 1));
    MathString a(MathString::normal, "x", 1);
    // a holds one byte already, so max_length more is one too many; the refusal comes before any
    // change to a.
    EXPECT_THROW(a.append(MathString::normal, big.data(), MathString::max_length), std::length_error);
    EXPECT_EQ(a.length(), 1u);
}
