// Text of character set windows1252 in the EPS and SVG writers comes out as
// the screen shows it: bytes 0x80 to 0x9F are Windows-1252 signs (quotes,
// dashes, daggers), not Latin-1 control characters.
#include "tark/qt/tark_qt_writers.h"

#include "tark_test_support.h"

#include <QTextCodec>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace Tark;

namespace {

class WriterCharsets : public ::testing::Test {
protected:
    void SetUp() override { TarkTest::app(); }
};

// Quotes, en dash, dagger, per mille, e acute.
char const kText[] = "\x93" "a\x94 \x96 \x86 \x89 \xe9";
char const kShown[] = "\xe2\x80\x9c" "a\xe2\x80\x9d \xe2\x80\x93 \xe2\x80\xa0 \xe2\x80\xb0 \xc3\xa9";

} // namespace

TEST_F(WriterCharsets, EpsShowsWindows1252Signs)
{
    std::string const path = TarkTest::write_canvas_file<Qt_EPS_Canvas>(
        "kxtark_cs_", Extension(0, 0, 2000, 8000), [](Qt_EPS_Canvas& c) {
            c.put_header();
            c.font(Font("serif", 240), Gauge::windows1252, 0);
            c.text(kText, -1, Point(200, 1000));
            c.put_footer();
        });
    ASSERT_FALSE(path.empty());
    std::string output;
    int const status = TarkTest::run_command(
        std::string("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=txtwrite -sOutputFile=- ") + path, output);
    std::remove(path.c_str());
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find(kShown), std::string::npos) << output;
}

// Locale text: the signs the fonts carry at 0x80 to 0x9F get those codes;
// C1 control characters, which would show as them, are left out.
TEST_F(WriterCharsets, EpsLocaleTextUsesTheWindows1252Signs)
{
    QTextCodec* was = QTextCodec::codecForLocale();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    std::ostringstream os;
    {
        Qt_EPS_Canvas c(os, Extension(0, 0, 1000, 1000));
        c.font(Font("serif", 240), Gauge::local8bit, 0);
        c.text("a\xc2\x93" "b", -1, Point(1, 2)); // U+0093 is a control, not a quote
        c.text("\xe2\x80\x9cq\xe2\x80\x9d \xe2\x80\x93\xe2\x86\x92", -1, Point(1, 2)); // no code for U+2192
    }
    QTextCodec::setCodecForLocale(was);
    EXPECT_NE(os.str().find("(ab) Tj"), std::string::npos) << os.str();
    EXPECT_NE(os.str().find("(\\223q\\224 \\226) Tj"), std::string::npos) << os.str();
}

TEST_F(WriterCharsets, SvgWritesWindows1252Signs)
{
    std::ostringstream os;
    {
        Qt_SVG_Canvas c(os, Extension(0, 0, 1000, 1000));
        c.put_header();
        c.font(Font("serif", 240), Gauge::windows1252, 0);
        c.text(kText, -1, Point(1, 2));
        c.text("x\x81y", 3, Point(1, 2)); // 0x81 is undefined in the code page
        c.put_footer();
    }
    EXPECT_NE(os.str().find(std::string(">") + kShown + "</text>"), std::string::npos) << os.str();
    EXPECT_NE(os.str().find(">xy</text>"), std::string::npos) << os.str();
}
