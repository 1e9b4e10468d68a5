/*
 * Checks the UTF-8, UTF-16 and locale conversions, the 16-bit string functions, the XML
 * character-data writer and the translation lookup against fixed inputs with known results.
 * Buffers are filled with a marker value beforehand, so a test can tell a written terminator from
 * untouched memory and notice a write past the end. A length of -1 means zero-terminated input,
 * whose terminator needs room but is not counted in the result; a length of 0 or more converts
 * just that many units and adds no terminator. The locale codec, the C locale and the translation
 * table are process-wide state, so tests that change them put them back afterwards.
 */
#include "mut/mut_unicode.h"

#include <gtest/gtest.h>

#include <QTextCodec>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using U16 = std::vector<unsigned short>;

// Going through unsigned char keeps bytes from 0x80 up from sign-extending into 0xFFxx units. The
// appended zero means that even an empty string yields one element, so data() can be passed as a
// terminated text.
U16 u16(char const* ascii)
{
    U16 s;
    for (; *ascii; ++ascii)
        s.push_back(static_cast<unsigned char>(*ascii));
    s.push_back(0);
    return s;
}

// The explicit count keeps embedded zeros and lets callers compare output that has no terminator.
std::string bytes(char const* p, long n) { return std::string(p, static_cast<std::size_t>(n)); }

// ---------------------------------------------------------------------------
// UTF-8 -> UTF-16

TEST(Utf8ToUtf16, TerminatedInputIsTerminatedAndSizeCountsTheTerminator)
{
    char const src[] = "a\xE2\x82\xAC";
    unsigned short dst[4] = {0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE};
    // Four bytes decode to two units, and the terminator takes the third. The result is 2 because
    // the terminator is left out of the count.
    EXPECT_EQ(Mut::utf8ToUtf16(src, -1, dst, 3), 2);
    EXPECT_EQ(dst[0], 0x0061);
    EXPECT_EQ(dst[1], 0x20AC);
    EXPECT_EQ(dst[2], 0x0000);
    EXPECT_EQ(dst[3], 0xEEEE);

    // Two units would hold the text but not its terminator, so the call is refused.
    EXPECT_THROW(Mut::utf8ToUtf16(src, -1, dst, 2), Mut::BadBufferLength);
}

TEST(Utf8ToUtf16, CountedInputWritesNoTerminator)
{
    unsigned short dst[3] = {0xEEEE, 0xEEEE, 0xEEEE};
    // The count of 4 stops before the literal's own zero, so a buffer of exactly two units is
    // enough.
    EXPECT_EQ(Mut::utf8ToUtf16("a\xE2\x82\xAC", 4, dst, 2), 2);
    EXPECT_EQ(dst[1], 0x20AC);
    EXPECT_EQ(dst[2], 0xEEEE);
    EXPECT_THROW(Mut::utf8ToUtf16("a\xE2\x82\xAC", 4, dst, 1), Mut::BadBufferLength);
}

TEST(Utf8ToUtf16, EmptyInput)
{
    unsigned short dst[1] = {0xEEEE};
    // Even an empty terminated input needs one unit, for the terminator; the result is still 0.
    EXPECT_EQ(Mut::utf8ToUtf16("", -1, dst, 1), 0);
    EXPECT_EQ(dst[0], 0);
    EXPECT_THROW(Mut::utf8ToUtf16("", -1, dst, 0), Mut::BadBufferLength);
    // Length 0 is a counted input: nothing is read or written, so a buffer of size 0 is accepted
    // here, unlike with -1.
    EXPECT_EQ(Mut::utf8ToUtf16("abc", 0, dst, 0), 0);
    EXPECT_EQ(Mut::utf8ToUtf16Length("", -1), 0);
}

TEST(Utf8ToUtf16, DecodingTable)
{
    // The length is stored with each row because one source holds an embedded zero. As an example
    // of a pair, U+1F600 less 0x10000 is 0xF600: its upper ten bits 0x3D give 0xD83D and its lower
    // ten bits 0x200 give 0xDE00. Complete sequences that encode no valid code point become a
    // single 0xFFFD as a whole, not one per byte.
    struct Case {
        char const* src;
        long len;
        U16 want;
    } const cases[] = {
        {"A", 1, {0x41}},
        {"\xC3\xA9", 2, {0xE9}},
        {"\xF0\x9F\x98\x80", 4, {0xD83D, 0xDE00}},        // surrogate pair
        {"\xF4\x8F\xBF\xBF", 4, {0xDBFF, 0xDFFF}},        // U+10FFFF
        {"\xF4\x90\x80\x80", 4, {0xFFFD}},                // beyond U+10FFFF
        {"\xF8\x88\x80\x80\x80", 5, {0xFFFD}},            // five-byte form
        {"\xFC\x84\x80\x80\x80\x80", 6, {0xFFFD}},        // six-byte form
        {"\xED\xA0\xBD", 3, {0xD83D}},                    // encoded lone surrogate
        {"\x80x", 2, {0xFFFD, 'x'}},                      // stray continuation byte
        {"\xFFx", 2, {0xFFFD, 'x'}},
        {"a\0b", 3, {'a', 0, 'b'}},                       // counted input passes zeros
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes(c.src, c.len)));
        // The buffer is one unit larger than the expected text, and the comparison below drops
        // that spare unit.
        U16 out(c.want.size() + 1, 0xEEEE);
        EXPECT_EQ(Mut::utf8ToUtf16(c.src, c.len, out.data(), static_cast<unsigned>(out.size())),
                  static_cast<long>(c.want.size()));
        EXPECT_EQ(U16(out.begin(), out.end() - 1), c.want);
        EXPECT_EQ(Mut::utf8ToUtf16Length(c.src, c.len), static_cast<long>(c.want.size()));
    }
}

TEST(Utf8ToUtf16, TruncatedSequenceThrows)
{
    unsigned short dst[8];
    // 0xE2 announces three bytes but only two are given. Counting and converting must both throw,
    // since callers size a buffer with the first and then run the second.
    EXPECT_THROW(Mut::utf8ToUtf16Length("\xE2\x82", 2), Mut::BadUnicodeString);
    EXPECT_THROW(Mut::utf8ToUtf16("\xE2\x82", 2, dst, 8), Mut::BadUnicodeString);
    // The terminator ends the input: it never serves as a continuation byte.
    EXPECT_THROW(Mut::utf8ToUtf16Length("ab\xF0\x9F", -1), Mut::BadUnicodeString);
    EXPECT_THROW(Mut::utf8ToUtf16("ab\xF0\x9F", -1, dst, 8), Mut::BadUnicodeString);
    // A counted length that cuts a sequence is the same fault.
    EXPECT_THROW(Mut::utf8ToUtf16Length("\xC3\xA9", 1), Mut::BadUnicodeString);
}

// The text needs three units: one for the letter and two for the pair. With room for two, only
// half of the pair would fit, so the call must throw.
TEST(Utf8ToUtf16, PairNeedsRoomForBothUnits)
{
    unsigned short dst[2];
    EXPECT_THROW(Mut::utf8ToUtf16("a\xF0\x9F\x98\x80", 5, dst, 2), Mut::BadBufferLength);
}

// ---------------------------------------------------------------------------
// UTF-16 -> UTF-8

TEST(Utf16ToUtf8, EncodingTable)
{
    // The rows sit on both sides of each change in encoded size: 0x7F takes one byte and 0x80 two,
    // 0x7FF takes two and 0x800 three. A surrogate without its partner is encoded by itself in
    // three bytes, while a proper pair becomes one four-byte sequence.
    struct Case {
        U16 src;
        std::string want;
    } const cases[] = {
        {{0x41}, "A"},
        {{0x7F}, "\x7F"},
        {{0x80}, "\xC2\x80"},
        {{0x7FF}, "\xDF\xBF"},
        {{0x800}, "\xE0\xA0\x80"},
        {{0xFFFF}, "\xEF\xBF\xBF"},
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {{0xD83D}, "\xED\xA0\xBD"},                    // high surrogate as last unit
        {{0xD83D, 0x41}, "\xED\xA0\xBD" "A"},          // high surrogate without partner
        {{0xDE00, 0xD83D}, "\xED\xB8\x80\xED\xA0\xBD"}, // pair in the wrong order
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.want));
        long const len = static_cast<long>(c.src.size());
        char out[16];
        // The input is counted, so nothing terminates the output; the returned length is what
        // bounds the comparison.
        long const n = Mut::utf16ToUtf8(c.src.data(), len, out, sizeof out);
        EXPECT_EQ(bytes(out, n), c.want);
        EXPECT_EQ(Mut::utf16ToUtf8Length(c.src.data(), len), static_cast<long>(c.want.size()));
    }
}

TEST(Utf16ToUtf8, TerminatorAndRoom)
{
    unsigned short const src[] = {0xD83D, 0xDE00, 0};
    char out[5];
    std::memset(out, 'x', sizeof out);
    // The pair takes four bytes and the terminator the fifth, so size 5 is the smallest that works
    // and size 4 throws.
    EXPECT_EQ(Mut::utf16ToUtf8(src, -1, out, 5), 4);
    EXPECT_EQ(out[4], '\0');
    EXPECT_THROW(Mut::utf16ToUtf8(src, -1, out, 4), Mut::BadBufferLength);
    // With a count of 2 the terminator drops out of the sum, but the pair still needs four bytes.
    EXPECT_THROW(Mut::utf16ToUtf8(src, 2, out, 3), Mut::BadBufferLength);
    // A high surrogate right before the terminator stands alone.
    unsigned short const high[] = {0xD83D, 0};
    EXPECT_EQ(Mut::utf16ToUtf8Length(high, -1), 3);
}

// With a null destination the size argument is ignored and only the length is worked out, without
// the terminator. Bad content still throws, even when a large size is given.
TEST(Conversions, NullDestinationReturnsTheLength)
{
    EXPECT_EQ(Mut::utf8ToUtf16("a\xE2\x82\xAC", -1, nullptr, 0), 2);
    EXPECT_THROW(Mut::utf8ToUtf16("\xE2\x82", -1, nullptr, 100), Mut::BadUnicodeString);
    U16 const s = {0xD83D, 0xDE00, 'a', 0};
    EXPECT_EQ(Mut::utf16ToUtf8(s.data(), -1, nullptr, 0), 5);
    // No fixture fixes the codec here, so these calls use the one from the environment; the text
    // is kept to plain ASCII for that reason.
    EXPECT_EQ(Mut::utf8ToLoc("abc", -1, nullptr, 0), 3);
    EXPECT_EQ(Mut::locToUtf8("abc", -1, nullptr, 0), 3);
    EXPECT_EQ(Mut::locToUtf16("abc", -1, nullptr, 0), 3);
    // Skipping two units steps over the surrogate pair and leaves just the letter and the
    // terminator.
    EXPECT_EQ(Mut::utf16ToLoc(s.data() + 2, -1, nullptr, 0), 1);
}

TEST(Exceptions, TextsAndBase)
{
    EXPECT_STREQ(Mut::BadUnicodeString().what(), "incomplete Unicode string");
    EXPECT_STREQ(Mut::BadBufferLength().what(), "buffer too small");
    EXPECT_STREQ(Mut::BadLocale().what(), "current locale is not supported");
    // Binding to a base reference proves the inheritance at compile time, and the const reference
    // keeps the temporary alive for the check below.
    std::runtime_error const& base = Mut::BadBufferLength();
    EXPECT_STREQ(base.what(), "buffer too small");
}

// ---------------------------------------------------------------------------
// Locale conversions, with a fixed codec so that the results do not depend on
// the environment.

class LocaleConversions : public testing::Test {
protected:
    // Call this before the first conversion in a test. It has to return void, because ASSERT_NE
    // leaves the function with a plain return.
    void use(char const* codecName)
    {
        QTextCodec* codec = QTextCodec::codecForName(codecName);
        ASSERT_NE(codec, nullptr);
        QTextCodec::setCodecForLocale(codec);
    }
    // The codec is global to Qt, and a null pointer resets it to the default, so later tests do
    // not inherit the one chosen here.
    void TearDown() override { QTextCodec::setCodecForLocale(nullptr); }
};

TEST_F(LocaleConversions, Latin1)
{
    use("ISO-8859-1");
    char out[8];
    std::memset(out, 'x', sizeof out);
    // e-acute maps to E9; the euro sign has no Latin-1 byte and is replaced.
    EXPECT_EQ(Mut::utf8ToLoc("\xC3\xA9\xE2\x82\xAC", -1, out, 3), 2);
    EXPECT_EQ(bytes(out, 3), std::string("\xE9?\0", 3));
    EXPECT_EQ(Mut::utf8ToLocLength("\xC3\xA9\xE2\x82\xAC", -1), 2);
    EXPECT_THROW(Mut::utf8ToLoc("\xC3\xA9\xE2\x82\xAC", -1, out, 2), Mut::BadBufferLength);

    // The literal is split because the hex escape would otherwise take in the following letter as
    // another digit. The result grows to three bytes, as E9 becomes C3 A9, and needs a fourth for
    // the terminator.
    EXPECT_EQ(Mut::locToUtf8("\xE9" "a", -1, out, 4), 3);
    EXPECT_EQ(bytes(out, 4), std::string("\xC3\xA9" "a\0", 4));
    EXPECT_EQ(Mut::locToUtf8Length("\xE9" "a", -1), 3);
    EXPECT_THROW(Mut::locToUtf8("\xE9" "a", -1, out, 3), Mut::BadBufferLength);

    unsigned short w[4] = {0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE};
    // Latin-1 bytes map to units of the same value. The counted input fills the two units exactly,
    // and the third must keep its marker.
    EXPECT_EQ(Mut::locToUtf16("\xE9\xFF", 2, w, 2), 2);
    EXPECT_EQ(w[0], 0xE9);
    EXPECT_EQ(w[1], 0xFF);
    EXPECT_EQ(w[2], 0xEEEE);
    EXPECT_EQ(Mut::locToUtf16Length("\xE9\xFF", -1), 2);

    unsigned short const text[] = {0xE9, 0x20AC, 'z', 0};
    EXPECT_EQ(Mut::utf16ToLoc(text, -1, out, 4), 3);
    EXPECT_EQ(bytes(out, 4), std::string("\xE9?z\0", 4));
    // Only the first two units are counted: E9 and the euro sign, which is replaced by one byte.
    EXPECT_EQ(Mut::utf16ToLocLength(text, 2), 2);
    EXPECT_THROW(Mut::utf16ToLoc(text, 3, out, 2), Mut::BadBufferLength);
}

TEST_F(LocaleConversions, Utf8LocaleRoundTrip)
{
    use("UTF-8");
    char const text[] = "x\xE2\x82\xAC\xF0\x9F\x98\x80";
    char loc[16];
    long const n = Mut::utf8ToLoc(text, -1, loc, sizeof loc);
    EXPECT_EQ(bytes(loc, n), std::string(text));
    char back[16];
    // The counted form leaves both buffers usable only through n, which is 1 + 3 + 4 = 8 bytes
    // here.
    EXPECT_EQ(Mut::locToUtf8(loc, n, back, sizeof back), n);
    EXPECT_EQ(bytes(back, n), std::string(text));
    // The same eight bytes make four units: one for the letter, one for the euro sign and two for
    // the surrogate pair.
    EXPECT_EQ(Mut::locToUtf16Length(loc, n), 4);
}

// Zero must be taken as a count and not mistaken for the -1 that asks for a terminated read. The
// sources hold a letter, so a wrong reading would show up as a non-zero result or a buffer error.
TEST_F(LocaleConversions, ZeroLengthTouchesNothing)
{
    use("ISO-8859-1");
    char out[2] = {'x', 'x'};
    unsigned short w[2] = {0xEEEE, 0xEEEE};
    unsigned short const text[] = {'a', 0};
    EXPECT_EQ(Mut::utf16ToLoc(text, 0, out, 0), 0);
    EXPECT_EQ(Mut::locToUtf16("a", 0, w, 0), 0);
    EXPECT_EQ(Mut::utf8ToLoc("a", 0, out, 0), 0);
    EXPECT_EQ(Mut::locToUtf8("a", 0, out, 0), 0);
    EXPECT_EQ(Mut::utf16ToLocLength(text, 0), 0);
    EXPECT_EQ(Mut::locToUtf16Length("a", 0), 0);
    EXPECT_EQ(out[0], 'x');
    EXPECT_EQ(w[0], 0xEEEE);
    // An empty terminated input still gets its terminator.
    EXPECT_EQ(Mut::utf8ToLoc("", -1, out, 1), 0);
    EXPECT_EQ(out[0], '\0');
}

// Counting and converting must agree on every input, also on broken UTF-8,
// and neither fails on content.
TEST_F(LocaleConversions, Utf8ToLocLengthAgreesWithConversionOnBadInput)
{
    use("ISO-8859-1");
    // The inputs cover a cut sequence after text, stray continuation bytes, a lone lead byte and a
    // byte that UTF-8 does not use.
    for (char const* bad : {"ab\xE2\x82", "\x80\x80", "\xC3", "a\xFF" "b"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(bad)));
        long const n = Mut::utf8ToLocLength(bad, -1);
        // One byte is added for the terminator. If counting came out lower than converting, the
        // second call would run out of room and throw.
        std::vector<char> out(static_cast<std::size_t>(n) + 1);
        EXPECT_EQ(Mut::utf8ToLoc(bad, -1, out.data(), static_cast<unsigned>(out.size())), n);
    }
}

TEST_F(LocaleConversions, LongTextGoesBeyondTheInlineBuffer)
{
    use("ISO-8859-1");
    std::string utf8;
    for (int i = 0; i < 1000; ++i)
        utf8 += "\xC3\xA9";
    // 2000 bytes of UTF-8 shrink to 1000 Latin-1 bytes, so the length has to come from the
    // converted text and not from the source size.
    EXPECT_EQ(Mut::utf8ToLocLength(utf8.c_str(), -1), 1000);
    std::vector<char> out(1001);
    // A fatal check, because the next line reads the buffer up to its terminator.
    ASSERT_EQ(Mut::utf8ToLoc(utf8.c_str(), -1, out.data(), 1001), 1000);
    EXPECT_EQ(std::string(out.data()), std::string(1000, '\xE9'));
}

// ---------------------------------------------------------------------------
// 16-bit string functions

TEST(UStr, CompareTable)
{
    // Where two units differ the result is their difference, as in 'a' - 'd' = -3. Where one text
    // is a prefix of the other it is just -1 or 1, so an empty text against "a" gives -1 and not
    // -97.
    struct Case {
        char const* a;
        char const* b;
        int want;
    } const cases[] = {
        {"abc", "abc", 0}, {"ab", "abc", -1}, {"abc", "ab", 1}, {"b", "a", 1},
        {"a", "d", -3},    {"", "", 0},       {"", "a", -1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        // The temporary vectors live until the end of the full expression, so their pointers stay
        // valid during the call.
        EXPECT_EQ(Mut::ustrcmp(u16(c.a).data(), u16(c.b).data()), c.want);
    }
    // Units compare unsigned.
    unsigned short const hi[] = {0xFFFF, 0};
    unsigned short const lo[] = {0x0001, 0};
    // 0xFFFF - 1 is 0xFFFE. Read as signed 16-bit values, the first unit would be -1 and the order
    // would flip.
    EXPECT_EQ(Mut::ustrcmp(hi, lo), 0xFFFE);
    EXPECT_LT(Mut::ustrcmp(lo, hi), 0);
}

TEST(UStr, CompareBounded)
{
    EXPECT_EQ(Mut::ustrncmp(u16("abX").data(), u16("abY").data(), 2), 0);
    EXPECT_EQ(Mut::ustrncmp(u16("abX").data(), u16("abY").data(), 3), 'X' - 'Y');
    // The shorter text ends within the bound, so the prefix rule applies and gives -1; with a
    // bound of 2 the end is not reached and the texts are equal.
    EXPECT_EQ(Mut::ustrncmp(u16("ab").data(), u16("abc").data(), 3), -1);
    EXPECT_EQ(Mut::ustrncmp(u16("ab").data(), u16("abc").data(), 2), 0);
    EXPECT_EQ(Mut::ustrncmp(u16("x").data(), u16("y").data(), 0), 0);
}

TEST(UStr, CopyConcatLengthDup)
{
    U16 const abc = u16("abc");
    EXPECT_EQ(Mut::ustrlen(abc.data()), 3u);

    unsigned short buf[8];
    std::fill(std::begin(buf), std::end(buf), 0xEEEE);
    EXPECT_EQ(Mut::ustrncpy(buf, abc.data(), 2), buf);
    EXPECT_EQ(buf[0], 'a');
    EXPECT_EQ(buf[1], 'b');
    EXPECT_EQ(buf[2], 0xEEEE); // no terminator, no padding

    std::fill(std::begin(buf), std::end(buf), 0xEEEE);
    // The bound of 6 exceeds the text. Three letters and the terminator are copied, and the rest
    // is left alone, whereas the standard strncpy would pad it with zeros.
    Mut::ustrncpy(buf, abc.data(), 6);
    EXPECT_EQ(buf[3], 0);
    EXPECT_EQ(buf[4], 0xEEEE); // stops after the copied terminator

    EXPECT_EQ(Mut::ustrcpy(buf, abc.data()), buf);
    // Appends at the terminator left by the copy above; five letters and a zero fit in the eight
    // units.
    EXPECT_EQ(Mut::ustrcat(buf, u16("de").data()), buf);
    EXPECT_EQ(Mut::ustrcmp(buf, u16("abcde").data()), 0);

    unsigned short* d = Mut::ustrdup(buf);
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d, buf);
    EXPECT_EQ(Mut::ustrcmp(d, buf), 0);
    // The copy belongs to the caller and is released with free, not delete.
    std::free(d);
}

TEST(UStr, Search)
{
    U16 const s = u16("abcabc");
    EXPECT_EQ(Mut::ustrchr(s.data(), 'b'), s.data() + 1);
    EXPECT_EQ(Mut::ustrrchr(s.data(), 'b'), s.data() + 4);
    EXPECT_EQ(Mut::ustrchr(s.data(), 'z'), nullptr);
    // Searching for the terminator finds nothing, which differs from the standard strchr and
    // strrchr.
    EXPECT_EQ(Mut::ustrchr(s.data(), 0), nullptr);
    EXPECT_EQ(Mut::ustrrchr(s.data(), 0), nullptr);

    // Found only where the rest of s equals t.
    EXPECT_EQ(Mut::ustrstr(s.data(), u16("abc").data()), s.data() + 3);
    EXPECT_EQ(Mut::ustrstr(u16("abcd").data(), u16("abc").data()), nullptr);
    EXPECT_EQ(Mut::ustrstr(u16("").data(), u16("").data()), nullptr);
}

// ---------------------------------------------------------------------------
// XML character data

std::string cdata(char const* s)
{
    std::ostringstream os;
    Mut::putCData(os, s);
    return os.str();
}

std::string cdata(unsigned short const* s)
{
    std::ostringstream os;
    Mut::putCData(os, s);
    return os.str();
}

// The vector must end in a zero, since only its pointer is handed on.
std::string cdata(U16 const& s) { return cdata(s.data()); }

TEST(PutCData, EscapesTheFiveCharacters)
{
    EXPECT_EQ(cdata("a<b&c"), "a&lt;b&amp;c");
    EXPECT_EQ(cdata("\"x'>"), "&quot;x&apos;&gt;");
    EXPECT_EQ(cdata("\xE2\x82\xAC"), "\xE2\x82\xAC");
    // The cast picks the overload; a bare nullptr would fit both pointer versions. A null text
    // writes nothing.
    EXPECT_EQ(cdata(static_cast<char const*>(nullptr)), "");

    std::ostringstream os;
    // The stream that was passed in is returned, so calls can be chained.
    EXPECT_EQ(&Mut::putCData(os, "x"), &os);
}

TEST(PutCData, Utf16TextIsWrittenAsUtf8)
{
    EXPECT_EQ(cdata(u16("a<b&c\"")), "a&lt;b&amp;c&quot;");
    EXPECT_EQ(cdata(U16{0xE9, 0xD83D, 0xDE00, '>', 0}), "\xC3\xA9\xF0\x9F\x98\x80&gt;");
    // A high surrogate before the terminator is written alone.
    EXPECT_EQ(cdata(U16{'a', 0xD83D, 0}), "a\xED\xA0\xBD");
    EXPECT_EQ(cdata(static_cast<unsigned short const*>(nullptr)), "");
}

// Sets the C locale and the Qt codec to UTF-8 together, so that code consulting either one sees
// the same encoding.
class PutLocCData : public testing::Test {
protected:
    void SetUp() override
    {
        // Copied into a string because a later setlocale call may overwrite the buffer behind the
        // returned pointer. It is saved before the skip, since TearDown runs even for a skipped
        // test.
        saved = std::setlocale(LC_CTYPE, nullptr);
        if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
            GTEST_SKIP() << "no C.UTF-8 locale";
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    }
    void TearDown() override
    {
        std::setlocale(LC_CTYPE, saved.c_str());
        QTextCodec::setCodecForLocale(nullptr);
    }
    std::string put(char const* s)
    {
        std::ostringstream os;
        Mut::putLocCData(os, s);
        return os.str();
    }
    std::string saved;
};

TEST_F(PutLocCData, ConvertsAndEscapes)
{
    EXPECT_EQ(put("\xC3\xA9<\xF0\x9F\x98\x80&'"), "\xC3\xA9&lt;\xF0\x9F\x98\x80&amp;&apos;");
    EXPECT_EQ(put(nullptr), "");
    EXPECT_EQ(put(""), "");
}

TEST_F(PutLocCData, InvalidCharacterThrows)
{
    EXPECT_THROW(put("ab\xC3"), Mut::BadUnicodeString);
    // 0xFF cannot start a UTF-8 sequence. Here it throws, while utf8ToUtf16 turns the same byte
    // into 0xFFFD.
    EXPECT_THROW(put("\xFF"), Mut::BadUnicodeString);
}

// ---------------------------------------------------------------------------
// Translation

TEST(Translation, EmptyTableGivesTheTextItself)
{
    char const* text = "Error";
    // Both sides are char const*, so this compares addresses: the very pointer passed in comes
    // back, not a copy. It relies on no table being installed at this point.
    EXPECT_EQ(static_cast<char const*>(Mut::Translation(text, "Message box default title")), text);
    EXPECT_EQ(static_cast<char const*>(Mut::Translation(text)), text);
}

TEST(Translation, LookupByTextAndContext)
{
    // The rows are in ascending order of their text, with both "Error" rows side by side; keep
    // that order when adding one. "Aaa" and "Zzz" below fall before the first and after the last
    // row.
    static char const* const table[][3] = {
        {"Error", "", "Fehler"},
        {"Error", "box", "Fehler!"},
        {"Open", "menu", "Offnen"},
        {"Quit", nullptr, "Beenden"},
    };
    auto const savedTable = Mut::gTranslationTable;
    auto const savedCount = Mut::gNumTranslations;
    Mut::gTranslationTable = table;
    // Has to match the number of rows in the table above.
    Mut::gNumTranslations = 4;

    // Copying into a string makes the checks compare contents instead of addresses.
    auto tr = [](char const* text, char const* context) {
        return std::string(Mut::Translation(text, context));
    };
    // A null context and an empty one are equivalent: both find the row whose context is empty.
    EXPECT_EQ(tr("Error", nullptr), "Fehler");
    EXPECT_EQ(tr("Error", ""), "Fehler");
    EXPECT_EQ(tr("Error", "box"), "Fehler!");
    EXPECT_EQ(tr("Open", "menu"), "Offnen");
    EXPECT_EQ(tr("Quit", nullptr), "Beenden");
    EXPECT_EQ(tr("Open", nullptr), "Open");   // context required
    EXPECT_EQ(tr("Quit", "menu"), "Quit");    // entry has no context
    EXPECT_EQ(tr("Missing", nullptr), "Missing");
    EXPECT_EQ(tr("Aaa", nullptr), "Aaa");
    EXPECT_EQ(tr("Zzz", nullptr), "Zzz");
    // Row 2 is the matching one, yet equal bounds describe an empty range, so nothing is found.
    EXPECT_EQ(Mut::Translation("Open", "menu").find_translation(2, 2), nullptr);

    // The checks above are non-fatal so that a failed one still reaches this restore; a fatal one
    // would leave this table in place for later tests.
    Mut::gTranslationTable = savedTable;
    Mut::gNumTranslations = savedCount;
}

} // namespace
