/*
 * Reads small XML documents through XmlParser, and single attribute texts through the converters,
 * and compares what comes out. Documents arrive from a QBuffer or, where the reads themselves
 * matter, from a LoggingDevice; the parser calls a Recorder, whose log, text and values are
 * checked afterwards. Failed parses show as IOException codes, bad attribute texts as a false ok
 * flag and a warning that a WarningCatcher must be alive to collect. The last two tests go the
 * other way round as well: they write with the putXml helpers and read the result back.
 */
#include "sheetio/xmlio.h"
#include "sheetio/zel_token.h"
#include "sheetio_test.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Records the elements it receives (by token text) and their text.
class Recorder : public ZelXmlHandler {
public:
    std::vector<std::string> log;
    std::vector<std::vector<Xml::Attribute>> attributeLists;
    std::vector<std::string> values; // attribute values, copied
    std::string text;
    // Makes startElement throw before it logs anything, to show what the parser does with an
    // exception from its handler.
    bool throwAtStart = false;

    void startElement(int, int id, std::vector<Xml::Attribute> const& attributes) override
    {
        if (throwAtStart)
            throw std::runtime_error("handler");
        // A log line is the element name followed by its attribute names, as "sheet version"; the
        // attribute values go into their own list.
        std::string line = Zel::getToken(id).text();
        for (auto const& a : attributes) {
            line += std::string(" ") + Zel::getToken(a.id).text();
            values.push_back(a.value);
        }
        log.push_back(line);
    }
    void endElement(int, int id) override { log.push_back(std::string("/") + Zel::getToken(id).text()); }
    // Appends, because expat may deliver one run of text in several calls. The texts of different
    // elements run together.
    void characterData(char const* data, unsigned int len) override { text.append(data, len); }
};

// A sequential device over a byte array that logs what each read returned;
// it can fail every read instead.
class LoggingDevice : public QIODevice {
public:
    explicit LoggingDevice(QByteArray data, bool fail = false) : mData(std::move(data)), mFail(fail)
    {
        // Unbuffered, so that the sizes asked for by the parser reach readData as they are; with
        // Qt's own buffer the log would show that buffer's reads instead.
        open(ReadOnly | Unbuffered);
    }
    // QIODevice keeps no position for a sequential device, so mPos does the counting here.
    bool isSequential() const override { return true; }
    std::vector<qint64> reads;

protected:
    qint64 readData(char* out, qint64 max) override
    {
        // A failed read is not logged; -1 is how readData reports an error.
        if (mFail)
            return -1;
        // At the end of the data n is 0, and that empty read is logged too.
        qint64 const n = std::min<qint64>(max, mData.size() - mPos);
        std::memcpy(out, mData.constData() + mPos, size_t(n));
        mPos += int(n);
        reads.push_back(n);
        return n;
    }
    qint64 writeData(char const*, qint64) override { return -1; }

private:
    QByteArray mData;
    int mPos = 0;
    bool mFail;
};

void parseText(Recorder& r, QByteArray text)
{
    // The buffer works on the by-value parameter itself, which outlives it; QBuffer needs an array
    // it may modify, so a const reference would not do.
    QBuffer buf(&text);
    buf.open(QIODevice::ReadOnly);
    XmlParser(&r).parseAll(buf);
}

} // namespace

TEST(XmlRead, IOExceptionTexts)
{
    // Codes 5 and 6 differ in what() but share one message. The last three rows have no text of
    // their own and get the general pair, while code() still gives back the number passed in.
    struct Case {
        int code;
        char const* what;
        char const* message;
    } const cases[] = {
        {1, "could not open file", "Could not open file."},
        {2, "could not read from file", "Could not read from file."},
        {3, "could not write to file", "Could not write to file."},
        {4, "could not close file", "Could not close file."},
        {5, "illegal file format [xml syntax]", "Unknown file format."},
        {6, "illegal file format", "Unknown file format."},
        {7, "can not create temporary files", "Can not create temporary files."},
        {9, "unknown exception", "An in/output error occured."},
        {0, "unknown exception", "An in/output error occured."},
        {-1, "unknown exception", "An in/output error occured."},
    };
    for (auto const& c : cases) {
        IOException const e(c.code);
        EXPECT_STREQ(e.what(), c.what) << c.code;
        EXPECT_EQ(e.message(), QString(c.message)) << c.code;
        EXPECT_EQ(e.code(), c.code);
    }
}

TEST(XmlRead, AttributeParsers)
{
    WarningCatcher w;
    bool ok = false;
    EXPECT_EQ(intAttrValue(" 12 ", &ok), 12);
    EXPECT_TRUE(ok);
    EXPECT_EQ(intAttrValue("-7px", &ok), -7); // text after the number is not rejected
    EXPECT_TRUE(ok);
    EXPECT_EQ(intAttrValue("x", &ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(intAttrValue("99999999999", &ok), 0); // beyond int: bad, not wrapped
    EXPECT_FALSE(ok);
    EXPECT_DOUBLE_EQ(doubleAttrValue(" 1.5e3 ", &ok), 1500.0);
    EXPECT_TRUE(ok);
    // The result is the same as for a real zero, so only the flag tells them apart.
    EXPECT_EQ(doubleAttrValue("", &ok), 0.0);
    EXPECT_FALSE(ok);

    // Blanks around the word are dropped, then the whole word must match in its exact case: " 0 "
    // is good, "truex" and "True" are not. Bad text gives false.
    struct BoolCase {
        char const* text;
        bool good;
        bool value;
    } const bools[] = {
        {"1", true, true}, {"true", true, true}, {" 0 ", true, false}, {"false", true, false},
        {"yes", false, false}, {"True", false, false}, {"truex", false, false}, {"", false, false},
    };
    for (auto const& c : bools) {
        EXPECT_EQ(boolAttrValue(c.text, &ok), c.value) << c.text;
        EXPECT_EQ(ok, c.good) << c.text;
    }
    // These look up single warnings, so their number and order are left open here.
    EXPECT_TRUE(w.messages.contains("XML: illegal integer attribute 'x'"));
    EXPECT_TRUE(w.messages.contains("XML: illegal double attribute ''"));
    EXPECT_TRUE(w.messages.contains("XML: illegal boolean attribute 'yes'"));
    EXPECT_TRUE(w.messages.contains("XML: illegal boolean attribute 'True'"));
}

TEST(XmlRead, ColourAttributes)
{
    WarningCatcher w;
    bool ok = false;
    EXPECT_EQ(colorAttrValue("#ff8000", &ok), QColor(255, 128, 0, 255));
    EXPECT_TRUE(ok);
    // Each digit of the short form fills the upper half of its byte and the lower half stays zero:
    // a becomes 0xa0, which is 160. So "#fff" gives 240 for each part, not 255.
    EXPECT_EQ(colorAttrValue(" #abc ", &ok), QColor(160, 176, 192, 255));
    EXPECT_EQ(colorAttrValue("#fff", &ok), QColor(240, 240, 240));
    for (char const* bad : {"#ff80", "ff8000", "#ff8000ff", "#zzzzzz", "", "#"}) {
        // Cleared for each text, so that the comparison below sees exactly one warning, its own.
        w.messages.clear();
        EXPECT_FALSE(colorAttrValue(bad, &ok).isValid()) << bad;
        EXPECT_FALSE(ok);
        EXPECT_EQ(w.messages, QStringList(QString("XML: illegal color attribute '%1'").arg(bad))) << bad;
    }
}

TEST(XmlRead, AttrValueDefaults)
{
    WarningCatcher w;
    // Width holds a bad number and height occurs twice, so the lookups meet a failed conversion
    // and a duplicate.
    std::vector<Xml::Attribute> const attrs = {
        {0, Zel::tok_width.id(), "x"},
        {0, Zel::tok_height.id(), "40"},
        {0, Zel::tok_bold.id(), "true"},
        {0, Zel::tok_title.id(), "caf\xc3\xa9"},
        {0, Zel::tok_height.id(), "50"},
        {0, Zel::tok_size.id(), "2.5"},
    };
    EXPECT_EQ(attrValue(attrs, Zel::tok_cols.id(), 7), 7);  // missing
    EXPECT_EQ(attrValue(attrs, Zel::tok_width.id(), 7), 7); // bad
    EXPECT_EQ(attrValue(attrs, Zel::tok_height.id(), 7), 40); // the first one
    // The type of the default picks the conversion: a bool here, an int above, a double for size.
    EXPECT_EQ(attrValue(attrs, Zel::tok_bold.id(), false), true);
    EXPECT_EQ(attrValue(attrs, Zel::tok_italic.id(), true), true);
    EXPECT_DOUBLE_EQ(attrValue(attrs, Zel::tok_size.id(), 1.0), 2.5);
    EXPECT_EQ(attrValue(attrs, Zel::tok_title.id()), QString::fromUtf8("caf\xc3\xa9"));
    EXPECT_TRUE(attrValue(attrs, Zel::tok_name.id()).isNull());
    EXPECT_EQ(attrValue(attrs, Zel::tok_name.id(), "none"), QString("none"));
    // Comparing the whole list shows that a missing attribute falls back silently and only the bad
    // width warns.
    EXPECT_EQ(w.messages, QStringList("XML: illegal integer attribute 'x'"));
}

TEST(XmlRead, UnknownNamesAreSkippedWithOneWarning)
{
    WarningCatcher w;
    Recorder r;
    // The unknown foo takes its whole content with it: the p inside is not reported though its
    // name is known, and bar gets no warning of its own.
    parseText(r, "<sheet version=\"2\" colour=\"red\"><foo><p>x</p><bar/></foo><p>y</p></sheet>");
    EXPECT_EQ(r.log, (std::vector<std::string>{"sheet version", "p", "/p", "/sheet"}));
    EXPECT_EQ(r.text, "y");
    EXPECT_EQ(w.messages, (QStringList{"unknown attribute 'colour'", "unknown element 'foo'"}));
}

TEST(XmlRead, ParseAllReadsBlocksOf2048)
{
    // 2048 bytes exactly: one full block and one empty final block.
    QByteArray text = "<sheet>" + QByteArray(2048 - 15, 'x') + "</sheet>";
    // The two tags take 7 and 8 bytes, hence the 15. The expected reads below hold only for this
    // exact size.
    ASSERT_EQ(text.size(), 2048);
    Recorder r;
    LoggingDevice dev(text);
    XmlParser(&r).parseAll(dev);
    // A full block does not tell that the data has ended, so a second read has to come back empty.
    EXPECT_EQ(dev.reads, (std::vector<qint64>{2048, 0}));
    EXPECT_EQ(r.text.size(), 2048u - 15);

    Recorder r2;
    LoggingDevice dev2(text + "\n");
    XmlParser(&r2).parseAll(dev2);
    // With 2049 bytes the second block is short, which ends the reading without a third read.
    EXPECT_EQ(dev2.reads, (std::vector<qint64>{2048, 1}));
}

TEST(XmlRead, ParseAllFailures)
{
    Recorder r;
    // The first three texts are not well-formed and give the syntax code. The last is well-formed,
    // so its code can only come from the failing device.
    struct Case {
        QByteArray text;
        bool failingDevice;
        int code;
    } const cases[] = {
        {"<sheet><p></sheet>", false, 5},
        {"<sheet>", false, 5},
        {"", false, 5},
        {"<sheet/>", true, 2},
    };
    for (auto const& c : cases) {
        Recorder h;
        LoggingDevice dev(c.text, c.failingDevice);
        try {
            XmlParser(&h).parseAll(dev);
            ADD_FAILURE() << c.text.constData();
        } catch (IOException const& e) {
            EXPECT_EQ(e.code(), c.code) << c.text.constData();
        }
        // A new device, since the first one has already been read from.
        LoggingDevice again(c.text, c.failingDevice);
        EXPECT_FALSE(XmlParser(&h).saveParseAll(again));
    }
    // The handler's own exception passes through; saveParseAll swallows it.
    r.throwAtStart = true;
    LoggingDevice dev("<sheet/>");
    EXPECT_THROW(XmlParser(&r).parseAll(dev), std::runtime_error);
    LoggingDevice good("<sheet/>");
    Recorder ok;
    EXPECT_TRUE(XmlParser(&ok).saveParseAll(good));
}

// Whatever text is written with the escaping helpers reads back unchanged,
// as character data and as an attribute value.
TEST(XmlRead, EscapedTextRoundTrips)
{
    // The fixed seed repeats the same inputs on every run, so a failure can be reproduced.
    std::mt19937 rng(20261214);
    // Holds the five characters that get escaped, and letters of two, three and four bytes in
    // UTF-8; the last of them takes two QChars.
    char32_t const alphabet[] = {'a', 'Z', '0', ' ', '&', '<', '>', '"', '\'', ';', '#', 0xe9, 0x20ac, 0x1d465, '\t'};
    for (int round = 0; round < 200; ++round) {
        QString s;
        int const len = int(rng() % 30);
        for (int i = 0; i < len; ++i) {
            char32_t const c = alphabet[rng() % (sizeof alphabet / sizeof alphabet[0])];
            s += QString::fromUcs4(&c, 1);
        }
        QByteArray doc;
        QBuffer out(&doc);
        out.open(QIODevice::WriteOnly);
        putXmlRaw(out, "<p title=\"");
        putXmlCData(out, s);
        putXmlRaw(out, "\">");
        putXmlCData(out, s);
        putXmlRaw(out, "</p>");
        out.close();

        Recorder r;
        parseText(r, doc);
        // expat turns a tab inside an attribute value into a space.
        QString attr = s;
        attr.replace('\t', ' ');
        // Stops here on a wrong count, because the next line reads the first value.
        ASSERT_EQ(r.values.size(), 1u) << doc.constData();
        EXPECT_EQ(QString::fromUtf8(r.values[0].c_str()), attr) << "input: " << s.toStdString();
        EXPECT_EQ(QString::fromUtf8(r.text.c_str()), s) << "input: " << s.toStdString();
    }
}

TEST(XmlRead, NumbersRoundTrip)
{
    std::mt19937 rng(7);
    for (int i = 0; i < 500; ++i) {
        // The generator gives 32 unsigned bits, so about half of the values turn negative.
        int const v = int(rng());
        QByteArray text;
        QBuffer out(&text);
        out.open(QIODevice::WriteOnly);
        putXmlInt(out, v);
        bool ok = false;
        EXPECT_EQ(intAttrValue(text.constData(), &ok), v) << "input: " << v;
        EXPECT_TRUE(ok);
    }
}
