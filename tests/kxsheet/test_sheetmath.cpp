// The formulas of a sheet: reading typeset output and formula XML, their
// style, measuring once per format, copies and the writer's math elements.
#include "sheet_test.h"
#include "sheetdoc_test.h"
#include "mathcontent.h"

#include "glyph/math_root.h"
#include "mathedit/math_xml.h"
#include "mcode/mt_stream.h"
#include "mcode/mt_xdr.h"
#include "sheetio/ioexception.h"
#include "sheet/sheetdocumentmath.h"
#include "tark/tark_glyphscene.h"

#include <QBuffer>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Feeds formulas into a SheetDocument and checks what its math scene keeps, measures, draws,
// copies and writes. A formula comes in either as typeset bytes through insertInlineMath or as
// XML, which mathXml wraps in a namespaced element and readFormula passes to the scene. Both ways
// give back an id, with 0 for refused input. formulaFormat and insertObject carry that id into a
// format or a text, and layout, drawing, copying and export look the formula up by it.
std::string mathXml(char const* body)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<math xmlns=\"") +
           Tark::MathEditContentHandler::nameSpace() + "\">" + body + "</math>\n";
}

// Reads one formula under a fresh id and returns what readXml answers, so 0 means that the content
// was refused. The buffer works on xml in place, so both must live until the read is over.
int readFormula(SheetDocument& sheet, char const* body, char const* kernelType = nullptr)
{
    QByteArray xml = QByteArray::fromStdString(mathXml(body));
    QBuffer buffer(&xml);
    buffer.open(QIODevice::ReadOnly);
    return sheet.mathScene().readXml(buffer, kernelType, SheetDocument::makeObjectId());
}

// The id is not checked here, so a test can also build a format for a formula that does not exist.
MathFormat formulaFormat(int id)
{
    MathFormat format;
    format.setObjectType(Sheet::MathObject);
    format.setProperty(Sheet::ObjectId, id);
    return format;
}

} // namespace

TEST(SheetMath, TypesetOutputBecomesAFormulaOfItsKernelType)
{
    SheetDocument sheet(nullptr, nullptr, nullptr);
    std::vector<unsigned char> bytes = mathContentOf("2");
    MTbufferStream in(bytes.data(), unsigned(bytes.size()));
    int const id = sheet.insertInlineMath(&in, "_res");
    ASSERT_NE(id, 0);
    ASSERT_TRUE(sheet.mathScene().hasMath(id));
    EXPECT_STREQ(sheet.mathScene().mathNode(id)->kxType(), "_res");

    std::vector<unsigned char> bad = bytes;
    // Three bytes less make the stream end before the formula is complete.
    bad.resize(bytes.size() - 3);
    MTbufferStream truncated(bad.data(), unsigned(bad.size()));
    // Counts on ids being handed out one after another: the failed insert then takes the id after
    // this one, and no half-read formula may stay under it.
    int const next = SheetDocument::makeObjectId() + 1;
    EXPECT_EQ(sheet.insertInlineMath(&truncated, "_res"), 0);
    EXPECT_FALSE(sheet.mathScene().hasMath(next));
    EXPECT_EQ(sheet.mathScene().mathNode(0), nullptr);
}

TEST(SheetMath, FormulaXmlIsReadAndRefused)
{
    SheetDocument sheet(nullptr, nullptr, nullptr);
    EXPECT_NE(readFormula(sheet, "<ident>x</ident>", "_oth"), 0);
    EXPECT_EQ(readFormula(sheet, "<ident><ident>x</ident></ident>"), 0); // refused content
    // This input ends inside a tag and is no XML at all, so the read throws. The nested ident
    // above is well-formed and is refused with 0 instead.
    QByteArray broken = "<math";
    QBuffer buffer(&broken);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_THROW(sheet.mathScene().readXml(buffer, nullptr, 99), IOException);
}

TEST(SheetMath, StylesKeepWhatAFormatDoesNotSay)
{
    SheetDocument sheet(nullptr, nullptr, nullptr);
    SheetDocumentMathScene& scene = sheet.mathScene();
    MathFormat courier;
    courier.setFontFamily(QStringLiteral("Courier"));
    courier.setFontPointSize(14);
    courier.setForeground(QColor(10, 20, 30));
    scene.setMathStyle(courier);
    MathFormat plain;
    // A size of 0.4 is set but too small to count, so the 14 points of the first format must
    // survive it. Family and colour are not mentioned here and must survive too.
    plain.setFontPointSize(0.4);
    plain.setFontWeight(51);
    scene.setMathStyle(plain);

    Tark::MathStyle& style = scene.math_style();
    char const* family = nullptr;
    long size = 0;
    bool bold = false;
    Tark::Color color;
    ASSERT_TRUE(style.string(2, family));
    EXPECT_STREQ(family, "Courier");
    ASSERT_TRUE(style.size(5, size));
    // The style holds twentieths of a point: 14 * 20 = 280. Had the 0.4 been taken over, the size
    // would have dropped.
    EXPECT_EQ(size, 280);
    ASSERT_TRUE(style.boolean(4, bold));
    EXPECT_TRUE(bold);
    ASSERT_TRUE(style.color(6, color));
    EXPECT_EQ(color.green, 20);

    // Weight 51 gave bold and 50 does not, so the limit lies between them. This also shows that a
    // weight which is set can switch bold off again.
    plain.setFontWeight(50);
    scene.setMathStyle(plain);
    style.boolean(4, bold);
    EXPECT_FALSE(bold);
    // Neither format sets these two values, so 71 and 160 are what the style holds without their
    // help.
    long multiplier = 0, minimum = 0;
    style.number(103, multiplier);
    style.size(104, minimum);
    EXPECT_EQ(multiplier, 71);
    EXPECT_EQ(minimum, 160);
}

TEST(SheetMath, AFormatIsLaidOutOnceUntilItChanges)
{
    SheetDocument sheet(nullptr, nullptr, nullptr);
    int const id = readFormula(sheet, "<plus sgn=\"++\"><ident>a</ident><ident>b</ident></plus>");
    ASSERT_NE(id, 0);
    Tark::MathRootNode* root = sheet.mathScene().mathNode(id);
    MathFormat format = formulaFormat(id);
    double w, a, d;
    sheet.intrinsicMathBox(format, w, a, d);
    EXPECT_GT(w, 0);
    EXPECT_GT(a, 0);
    QImage image(200, 100, QImage::Format_RGB32);
    // A new QImage has undefined pixels, and leftover dark ones would be counted as ink below.
    image.fill(Qt::white);
    {
        // The block ends the painter before the pixels are read.
        QPainter painter(&image);
        sheet.drawMath(&painter, QRectF(10, 10, w, a + d), format);
    }
    // Counts the pixels darker than mid-grey; one is enough to show that the formula was drawn.
    int ink = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            ink += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(ink, 0);

    // A larger font in the shared style shows only once the formula is laid
    // out again: the same format keeps its layout, a new multiplier not.
    sheet.mathScene().math_style().set_size(5, 600);
    double w2, a2, d2;
    sheet.intrinsicMathBox(format, w2, a2, d2);
    EXPECT_EQ(w2, w);
    // The changed property makes the format a different one, so the formula is laid out anew and
    // now picks up the size of 600 that the call before did not show.
    format.setProperty(MathFormat::ScriptSizeMultiplier, 60);
    sheet.intrinsicMathBox(format, w2, a2, d2);
    EXPECT_GT(w2, w);
    EXPECT_NE(root, nullptr);

    // A sheet that no editor shows measures its formulas through its own
    // view all the same.
    SheetDocument other(nullptr, nullptr, nullptr);
    int const x = readFormula(other, "<ident>x</ident>");
    other.intrinsicMathBox(formulaFormat(x), w, a, d);
    EXPECT_GT(w, 0);
    EXPECT_GT(a + d, 0);
}

TEST(SheetMath, FormulasTravelAsFormulaXml)
{
    SheetFixture source;
    SheetFixture target;
    int const id = readFormula(*source.sheet, "<ident>y</ident>", "_res");
    ASSERT_NE(id, 0);
    QTextCursor cursor(target.sheet.get());
    // This puts just a reference into the target's text. The formula itself arrives with
    // copyInlineObjects, which needs the ids in place first.
    insertObject(cursor, Sheet::MathObject, id);
    insertObject(cursor, Sheet::MathObject, 4242); // gone from the source
    target.sheet->copyInlineObjects(source.sheet.get(), cursor);
    ASSERT_TRUE(target.sheet->mathScene().hasMath(id));
    // The kernel type "_res" given in the source is not carried over by the copy.
    EXPECT_EQ(target.sheet->mathScene().mathNode(id)->kxType(), nullptr);
    EXPECT_FALSE(target.sheet->mathScene().hasMath(4242));
}

TEST(SheetMath, TheWriterEmbedsFormulasWithTheirStyleIds)
{
    SheetDocument sheet(nullptr, nullptr, nullptr);
    int const id = readFormula(sheet, "<ident>z</ident>");
    QTextCursor cursor(&sheet);
    insertObject(cursor, Sheet::MathObject, id);
    cursor.insertText(QStringLiteral(" and "));
    insertObject(cursor, Sheet::MathObject, id);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    sheet.putXml(buffer, QSize(96, 96));
    QString const xml = QString::fromUtf8(buffer.data());
    // The formula stands twice in the text under one id, and both places are written with the same
    // style id.
    EXPECT_EQ(xml.count(QRegularExpression(QStringLiteral("<math [^>]*style=\"_M1\""))), 2) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("</math>\n<s style=\"_S0\"> and </s>\n")));

    // The formula's own bytes count too: a short device fails the write.
    for (qint64 room : {qint64(buffer.data().indexOf("<math") + 3), qint64(buffer.data().size() - 10)}) {
        struct Limited : QIODevice {
            qint64 room;
            qint64 readData(char*, qint64) override { return -1; }
            // Takes what still fits and reports that count, which falls to 0 when the room is used
            // up and is never negative. The writer has to compare the count with the length it
            // asked for to notice.
            qint64 writeData(char const*, qint64 n) override
            {
                qint64 const k = qMin(n, room);
                room -= k;
                return k;
            }
        } device;
        // room has no initial value, so it must be set before the first write.
        device.room = room;
        device.open(QIODevice::WriteOnly);
        EXPECT_THROW(sheet.putXml(device, QSize(96, 96)), IOException) << room;
    }
}

TEST(SheetMath, HtmlImagesAndStyleNames)
{
    SheetDocument sheet(nullptr, nullptr, nullptr);
    int const id = readFormula(sheet, "<ident>q</ident>");
    // The folder is passed with its closing slash; the returned name is relative to it.
    QString const folder = makeTempDir() + QLatin1Char('/');
    EXPECT_EQ(sheet.mathScene().exportHtmlImage(formulaFormat(id), 3, folder, Qt::white), QStringLiteral("math3.png"));
    QImage const image(folder + QStringLiteral("math3.png"));
    EXPECT_FALSE(image.isNull());
    // An id without a formula gives an empty name rather than an exception.
    EXPECT_EQ(sheet.mathScene().exportHtmlImage(formulaFormat(id + 1000), 4, folder, Qt::white), QString());

    // An empty style name removes the one a formula had.
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // Writing with a style name also stores that name in the formula's node, where the next line
    // finds it.
    ASSERT_TRUE(sheet.mathScene().putXml(id, out, QStringLiteral("_M7")));
    EXPECT_STREQ(sheet.mathScene().mathNode(id)->style(), "_M7");
    ASSERT_TRUE(sheet.mathScene().putXml(id, out, QString()));
    EXPECT_EQ(sheet.mathScene().mathNode(id)->style(), nullptr);
    EXPECT_FALSE(sheet.mathScene().putXml(id + 1000, out, QString()));
}
