/*
 * Runs each putXml helper against a QBuffer in memory and compares the exact bytes it wrote. Most
 * tests go through written(), which hands a fresh buffer to a small function and returns the
 * content. The last two look at surroundings instead: a locale with a decimal comma, and a device
 * that refuses writes.
 */
#include "sheetio/xmlio.h"

#include <QBuffer>
#include <QColor>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

namespace {

QByteArray written(std::function<void(QIODevice&)> const& write)
{
    // QBuffer writes straight into this array, so it is complete without closing the buffer.
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    write(buf);
    return out;
}

std::string doubleText(double v)
{
    return written([v](QIODevice& d) { putXmlDouble(d, v); }).toStdString();
}

} // namespace

TEST(XmlWrite, CDataEscapesTheFiveCharactersOnly)
{
    EXPECT_EQ(written([](QIODevice& d) { putXmlCData(d, QString("a\"b&c'd<e>f")); }), "a&quot;b&amp;c&apos;d&lt;e&gt;f");
    EXPECT_EQ(written([](QIODevice& d) { putXmlCData(d, QString::fromUtf8("\xc3\xa9\n\t")); }), "\xc3\xa9\n\t");
    EXPECT_EQ(written([](QIODevice& d) { putXmlCData(d, QString()); }), "");
    // A length of -1 means up to the terminating zero.
    EXPECT_EQ(written([](QIODevice& d) { putXmlCData(d, "<<", -1); }), "&lt;&lt;");
}

TEST(XmlWrite, CDataLengthRules)
{
    // The string form stops at U+0000; the byte form with a length writes
    // zero bytes too.
    QString withNul = QString("ab") + QChar(0) + QString("c");
    EXPECT_EQ(written([&](QIODevice& d) { putXmlCData(d, withNul); }), "ab");
    // The zero byte passes through and the ampersand grows to five bytes, 7 in all. The length is
    // given since QByteArray would otherwise stop at the zero.
    EXPECT_EQ(written([](QIODevice& d) { putXmlCData(d, "a\0&", 3); }), QByteArray("a\0&amp;", 7));
    EXPECT_EQ(written([](QIODevice& d) { putXmlRaw(d, "<p a=\"", -1); }), "<p a=\"");
    EXPECT_EQ(written([](QIODevice& d) { putXmlRaw(d, "abc", 2); }), "ab");
}

TEST(XmlWrite, NumbersBooleansAndColours)
{
    // The texts are those of "%g" with its six significant digits: 1234567 is rounded to
    // 1.23457e+06, while 100000 still fits without an exponent.
    struct Case {
        double value;
        char const* text;
    } const cases[] = {
        {0.5, "0.5"}, {1234567, "1.23457e+06"}, {0.00001, "1e-05"}, {100000, "100000"},
        {1.0, "1"}, {2.718281828, "2.71828"}, {-0.0, "-0"}, {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(doubleText(c.value), c.text);
    EXPECT_EQ(written([](QIODevice& d) { putXmlInt(d, -12); }), "-12");
    // Written as a difference because 2147483648 itself does not fit an int.
    EXPECT_EQ(written([](QIODevice& d) { putXmlInt(d, -2147483647 - 1); }), "-2147483648");
    EXPECT_EQ(written([](QIODevice& d) { putXmlBool(d, true); putXmlBool(d, false); }), "10");
    // The alpha of 128 is dropped, so the text equals that of the opaque colour below.
    EXPECT_EQ(written([](QIODevice& d) { putXmlColor(d, QColor(255, 128, 0, 128)); }), "#ff8000");
    EXPECT_EQ(written([](QIODevice& d) { putXmlColor(d, QColor(255, 128, 0)); }), "#ff8000");
    EXPECT_EQ(written([](QIODevice& d) { putXmlColor(d, QColor(1, 2, 3)); }), "#010203");
}

TEST(XmlWrite, DoublesKeepThePointUnderACommaLocale)
{
    // Copied, because a later setlocale call may overwrite the string it returned.
    std::string const saved = std::setlocale(LC_ALL, nullptr);
    // A failed call leaves the locale as it was, so skipping needs no restoring.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE.UTF-8 locale on this host";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%g", 0.5);
    EXPECT_STREQ(probe, "0,5"); // the locale really uses a comma
    EXPECT_EQ(doubleText(0.5), "0.5");
    EXPECT_EQ(doubleText(1234567), "1.23457e+06");
    EXPECT_EQ(doubleText(2.718281828), "2.71828");
    bool ok = false;
    EXPECT_EQ(doubleAttrValue("2.5", &ok), 2.5);
    EXPECT_TRUE(ok);
    // The locale belongs to the whole process and would reach later tests. The checks above are
    // EXPECTs, which carry on after a failure, so this line is still reached.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(XmlWrite, EveryHelperThrowsCode3OnAReadOnlyDevice)
{
    QByteArray data("x");
    QBuffer buf(&data);
    buf.open(QIODevice::ReadOnly);
    std::function<void(QIODevice&)> const helpers[] = {
        [](QIODevice& d) { putXmlRaw(d, "abc", -1); },
        [](QIODevice& d) { putXmlCData(d, QString("abc")); },
        [](QIODevice& d) { putXmlCData(d, "a<c", 3); },
        [](QIODevice& d) { putXmlInt(d, 3); },
        [](QIODevice& d) { putXmlDouble(d, 0.5); },
        [](QIODevice& d) { putXmlBool(d, true); },
        [](QIODevice& d) { putXmlColor(d, Qt::red); },
    };
    for (auto const& h : helpers) {
        try {
            h(buf);
            ADD_FAILURE() << "no exception";
        } catch (IOException const& e) {
            EXPECT_EQ(e.code(), 3);
        }
    }
    // The helpers share one buffer; none of them may have changed its content.
    EXPECT_EQ(data, "x");
}
