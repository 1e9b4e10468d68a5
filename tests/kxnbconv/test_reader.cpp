// The RTF reader on its own: properties, destinations, escapes and errors.
#include "pqn2kqconvert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Records what the reader hands to the converter.
class Recorder : public PqnToKqConvert {
public:
    std::string text;
    int paragraphs = 0;

    // Runs one pass of the parser over the text through a temporary file and answers the parser's
    // error code, 0 for success. It clears only the text and the count; the converter's own state
    // is left to initRtfParser.
    int read(std::string const& rtf, bool firstPass = true)
    {
        std::FILE* file = std::tmpfile();
        std::fwrite(rtf.data(), 1, rtf.size(), file);
        // After the write the position is at the end, so without this the parser would read
        // nothing.
        std::rewind(file);
        text.clear();
        paragraphs = 0;
        initRtfParser(firstPass);
        int const rc = ecRtfParse(file);
        std::fclose(file);
        return rc;
    }

protected:
    void ecPrintChar(int ch) override { text += static_cast<char>(ch); }
    void onParagraphEnd() override { ++paragraphs; }
};

TEST(RtfReader, Properties)
{
    Recorder r;
    // A word without a number takes a default: \fs alone gives 24, \b switches on and \b0 off
    // again. The space after \cf3 ends the word and is not text.
    ASSERT_EQ(r.read("\\li-360\\ri5\\qc5\\fs\\b\\b0\\i\\ul\\ulnone\\cf3 x"), 0);
    EXPECT_EQ(r.pap().left, -360);
    EXPECT_EQ(r.pap().right, 5);
    EXPECT_EQ(r.pap().just, PqnToKqConvert::justC);
    EXPECT_EQ(r.chp().size, 24);
    EXPECT_FALSE(r.chp().bold);
    EXPECT_TRUE(r.chp().italic);
    EXPECT_FALSE(r.chp().underline);
    EXPECT_EQ(r.chp().color, 3);
    EXPECT_EQ(r.text, "x");

    // Group scope: the inner size ends with the group; pard and plain reset.
    ASSERT_EQ(r.read("\\fs30{\\fs10 a}b\\li5\\pard\\plain c"), 0);
    // \plain leaves the size at 0, not at the 24 of a bare \fs.
    EXPECT_EQ(r.chp().size, 0);
    EXPECT_EQ(r.pap().left, 0);
    EXPECT_EQ(r.text, "abc");
}

TEST(RtfReader, DestinationsAndEscapes)
{
    // The bytes counted by \bin are taken raw: \bin3 passes on the three characters {\} without
    // opening a group, and in the skipped group \bin2 swallows two braces, so that the third one
    // closes it.
    struct Case {
        char const* rtf;
        char const* text;
    } const cases[] = {
        {"{\\*\\unknown skipped {\\b nested} too}kept", "kept"},
        {"{\\unknown shown}", "shown"},
        {"{\\info {\\title t}{\\author a}}x", "x"},
        {"{\\pict\\wmetafile8 0102}y", "y"},
        {"\\bin3 {\\}z", "{\\}z"},
        {"{\\*\\unknown \\bin2 }}}q", "q"},
        {"\\'e9\\'41", "\xe9" "A"},
        {"\\{\\}\\\\\\tab\\ldblquote", "{}\\\t\""},
        {"\\rtf1\\ansi\\deff0\\ansicpg1252 a\\\nb", "ab"},
        {"\\u945?", "?"},
        {"\\aaaaaaaaaabbbbbbbbbbccccccccccdddddddddd x", "x"},
    };
    for (Case const& c : cases) {
        Recorder r;
        EXPECT_EQ(r.read(c.rtf), 0) << c.rtf;
        EXPECT_EQ(r.text, c.text) << c.rtf;
    }
}

TEST(RtfReader, Errors)
{
    struct Case {
        std::string rtf;
        // 1 is a brace too many, 3 a group left open, 4 a bad hex digit, 7 an end inside a
        // control, and 2 too deep nesting, which 1000 levels do not reach and 2000 do.
        int code;
    } const cases[] = {
        {"a}", 1},
        {"{a", 3},
        {"\\'g0", 4},
        {"x\\", 7},
        {"\\li-", 7},
        {std::string(2000, '{') + std::string(2000, '}'), 2},
        {std::string(1000, '{') + std::string(1000, '}'), 0},
    };
    for (Case const& c : cases) {
        Recorder r;
        EXPECT_EQ(r.read(c.rtf), c.code) << c.rtf.substr(0, 20);
    }
}

TEST(RtfReader, LongNumbersAreCut)
{
    Recorder r;
    ASSERT_EQ(r.read("\\li" + std::string(40, '9') + " x"), 0);
    EXPECT_GT(r.pap().left, 0);
    EXPECT_EQ(r.text, "x");
}

TEST(RtfReader, Tables)
{
    Recorder r;
    ASSERT_EQ(r.read("{\\fonttbl{\\f1\\froman\\fcharset0 Times New Roman;}"
                     "{\\f1\\fswiss Other;}{\\f2\\fmodern  Courier;}}"
                     "{\\colortbl;\\red255\\green0\\blue0;}"),
              0);
    // The second entry for \f1 is dropped: the first one keeps its name and family.
    ASSERT_EQ(r.fonts().size(), 2u);
    auto const& times = r.fonts().at(1);
    EXPECT_EQ(times.family, 1);
    EXPECT_EQ(times.charset, 0);
    EXPECT_EQ(times.name, "Times New Roman");
    EXPECT_EQ(r.fonts().at(2).name, "Courier");
    // The bare semicolon at the start counts as an entry of its own, colour 0, so red has index 1.
    EXPECT_EQ(r.colors(), (std::vector<unsigned>{0x000000u, 0xff0000u}));
    EXPECT_EQ(r.text, "");

    Recorder empty;
    ASSERT_EQ(empty.read("{\\colortbl}"), 0);
    EXPECT_EQ(empty.colors(), std::vector<unsigned>{0xffffffu});

    // The second pass keeps the tables and adds nothing.
    ASSERT_EQ(r.read("{\\colortbl;\\red1;}", false), 0);
    EXPECT_EQ(r.colors().size(), 2u);
}

TEST(RtfReader, Paragraphs)
{
    Recorder r;
    // The line break after the second \par adds neither text nor a paragraph.
    ASSERT_EQ(r.read("a\\par b\\par\r\n\\par"), 0);
    EXPECT_EQ(r.paragraphs, 3);
    EXPECT_EQ(r.text, "ab");
}

} // namespace
