// Work after a long result: below a formula of 100,000 digits a keystroke
// and an evaluation lay out and repaint their own calculation, never the
// long result, and a part of the long result paints as the whole does.
#include "layout_test.h"

#include "../mathcontent.h"
#include "sheet/sheetcalculations.h"

#include <QTextFrame>

#include <gtest/gtest.h>

#include <string>

namespace {

// The sheet's formula handler, counting what it is asked.
class CountingMathHandler : public SheetMathHandler {
public:
    using SheetMathHandler::SheetMathHandler;
    void intrinsicBox(QTextDocument* document, int position, QTextFormat const& format, double& width,
                      double& ascent, double& descent) override
    {
        ++measured;
        SheetMathHandler::intrinsicBox(document, position, format, width, ascent, descent);
    }
    void drawObject(QPainter* painter, QRectF const& rect, QTextDocument* document, int position,
                    QTextFormat const& format) override
    {
        ++drawn;
        SheetMathHandler::drawObject(painter, rect, document, position, format);
    }

    int measured = 0;
    int drawn = 0;
};

// A sheet as the notebook leaves it after 10^99999 and 1+1 were evaluated:
// two calculations with their outputs (the first a formula of 100,000
// digits, inserted as the kernel's typeset output is) and an empty one.
struct LongResultSheet {
    std::unique_ptr<SheetDocument> sheet = makeSheet(12, 600);
    CountingMathHandler* math = new CountingMathHandler(layoutOf(*sheet));
    QList<QRectF> repainted;

    LongResultSheet()
    {
        sheet->documentLayout()->registerHandler(Sheet::MathObject, math);
        QObject::connect(sheet->documentLayout(), &QAbstractTextDocumentLayout::update,
                         [this](QRectF const& r) { repainted << r; });
        QTextCursor cursor(sheet.get());
        calculation(cursor, QStringLiteral("10^99999"));
        std::string digits(100000, '0');
        digits[0] = '1';
        std::vector<unsigned char> bytes = mathContentOf(digits.c_str());
        MTbufferStream in(bytes.data(), unsigned(bytes.size()));
        int const id = sheet->insertInlineMath(&in, "_res");
        cursor.insertBlock();
        MathFormat format;
        format.setObjectType(Sheet::MathObject);
        SheetCalculations::insertFormula(cursor, id, format, QTextCharFormat());
        cursor.movePosition(QTextCursor::NextBlock);
        calculation(cursor, QStringLiteral("1+1"));
        cursor.insertBlock();
        SheetCalculations::insertText(cursor, {qMakePair(QStringLiteral("2"), QStringLiteral("_res"))},
                                      QTextCharFormat());
        cursor.movePosition(QTextCursor::NextBlock);
        calculation(cursor, QString());
    }
    static void calculation(QTextCursor& cursor, QString const& input)
    {
        cursor.insertFrame(calcFormat(0, 1, 2));
        cursor.insertText(input);
    }
    QTextFrame* calculationAt(int n) const { return sheet->rootFrame()->childFrames().value(n); }
    QRectF longResult() const
    {
        QTextBlock const input = sheet->findBlock(calculationAt(0)->firstPosition());
        return sheet->documentLayout()->blockBoundingRect(input.next());
    }
    quint64 broken() const { return layoutOf(*sheet)->blocksBroken(); }
    void forget()
    {
        repainted.clear();
        math->measured = math->drawn = 0;
    }
    // Paints what was asked to be repainted, as a view does.
    void repaint()
    {
        QAbstractTextDocumentLayout::PaintContext context;
        for (QRectF const& r : repainted) {
            context.clip = r.intersected(QRectF(0, 0, 700, sheet->documentLayout()->documentSize().height()));
            QImage image(700, 100, QImage::Format_RGB32);
            QPainter painter(&image);
            painter.translate(0, -context.clip.top());
            sheet->documentLayout()->draw(&painter, context);
        }
    }
};

} // namespace

TEST(SheetLongOutput, AKeystrokeBelowALongResultIsLaidOutAndPaintedAlone)
{
    LongResultSheet s;
    QRectF const result = s.longResult();
    // The number stands broken into lines, many of them.
    ASSERT_GT(result.height(), 5000);
    ASSERT_LE(result.width(), 600);

    QTextCursor cursor(s.sheet->findBlock(s.calculationAt(2)->firstPosition()));
    for (QString const& key : {QStringLiteral("1"), QStringLiteral("+"), QStringLiteral("1")}) {
        s.forget();
        quint64 const before = s.broken();
        cursor.insertText(key);
        EXPECT_EQ(s.broken() - before, 1u);
        EXPECT_EQ(s.math->measured, 0);
        ASSERT_FALSE(s.repainted.isEmpty());
        for (QRectF const& r : s.repainted)
            EXPECT_GE(r.top(), result.bottom()) << r.top();
        s.repaint();
        EXPECT_EQ(s.math->drawn, 0);
    }
}

TEST(SheetLongOutput, AnEvaluationBelowALongResultIsLaidOutAndPaintedAlone)
{
    LongResultSheet s;
    QRectF const result = s.longResult();
    QTextFrame* second = s.calculationAt(1);
    s.forget();
    quint64 const before = s.broken();

    // The old output goes, the new one comes, and a new calculation after
    // it, each step one edit block, as the notebook makes them.
    QTextCursor cursor(s.sheet.get());
    cursor.setPosition(second->firstPosition());
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.setPosition(second->lastPosition(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.beginEditBlock();
    cursor.insertBlock();
    cursor.endEditBlock();
    cursor.beginEditBlock();
    SheetCalculations::insertText(cursor, {qMakePair(QStringLiteral("2"), QStringLiteral("_res"))},
                                  QTextCharFormat());
    cursor.endEditBlock();
    cursor.setPosition(s.calculationAt(2)->lastPosition() + 1);
    cursor.beginEditBlock();
    LongResultSheet::calculation(cursor, QString());
    // A cursor in the new calculation is shown where it will stand, below
    // what is laid out, before the edit block ends.
    QRectF const pending = s.sheet->documentLayout()->blockBoundingRect(cursor.block());
    EXPECT_GE(pending.top(), result.bottom());
    cursor.endEditBlock();

    EXPECT_LE(s.broken() - before, 8u);
    EXPECT_EQ(s.math->measured, 0);
    ASSERT_FALSE(s.repainted.isEmpty());
    for (QRectF const& r : s.repainted)
        EXPECT_GE(r.top(), result.bottom()) << r.top();
    s.repaint();
    EXPECT_EQ(s.math->drawn, 0);
    EXPECT_EQ(s.sheet->rootFrame()->childFrames().size(), 4);
}

// Painting a part of the long result paints there what the whole paint
// does: only the lines of the number within the part are drawn.
TEST(SheetLongOutput, APartOfALongResultPaintsAsTheWhole)
{
    LongResultSheet s;
    QRectF const result = s.longResult();
    for (double top : {result.top() - 7, result.top() + 1234.5, result.center().y(), result.bottom() - 333}) {
        // The area from top - 50 on, painted whole and with only the clip.
        auto paintAt = [&](QAbstractTextDocumentLayout::PaintContext const& context) {
            QImage image(700, 420, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.translate(0, 50 - top);
            s.sheet->documentLayout()->draw(&painter, context);
            return image;
        };
        QImage const whole = paintAt({});
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, top, 700, 317);
        s.forget();
        QImage const part = paintAt(context);
        EXPECT_EQ(s.math->drawn, 1);
        int differ = 0, ink = 0;
        for (int y = 51; y < 50 + 317; ++y)
            for (int x = 0; x < 700; ++x) {
                differ += part.pixel(x, y) != whole.pixel(x, y);
                ink += qGray(whole.pixel(x, y)) < 128;
            }
        EXPECT_EQ(differ, 0) << "clip at " << top;
        EXPECT_GT(ink, 100) << "clip at " << top;
    }
}
