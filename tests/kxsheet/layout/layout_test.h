// Sheets laid out on a page of known width, with a formula handler of known
// box for the baseline checks.
#ifndef KALIX_TESTS_LAYOUT_TEST_H
#define KALIX_TESTS_LAYOUT_TEST_H

#include "sheet/sheetdocument.h"
#include "sheet/sheetdocumentlayout.h"
#include "sheet/sheetobjecthandlers.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFormat>
#include <QTextLayout>

#include <memory>

// A formula handler whose formulas are all width x ascent x descent.
class FixedMathHandler : public SheetMathHandler {
public:
    FixedMathHandler(QObject* parent, double w, double a, double d)
        : SheetMathHandler(parent), width(w), ascent(a), descent(d)
    {
    }
    void intrinsicBox(QTextDocument*, int, QTextFormat const&, double& w, double& a, double& d) override
    {
        w = width;
        a = ascent;
        d = descent;
    }
    void drawObject(QPainter*, QRectF const& rect, QTextDocument*, int, QTextFormat const&) override
    {
        drawn = rect;
    }

    double width, ascent, descent;
    QRectF drawn;
};

inline SheetDocumentLayout* layoutOf(QTextDocument& document)
{
    return static_cast<SheetDocumentLayout*>(document.documentLayout());
}

// A sheet without notebook, 600 units wide, no document margin, text in
// DejaVu Sans of the given pixel size.
inline std::unique_ptr<SheetDocument> makeSheet(int pixelSize = 10, double width = 600)
{
    std::unique_ptr<SheetDocument> sheet(new SheetDocument(nullptr, nullptr, nullptr));
    sheet->setDocumentMargin(0);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    sheet->setDefaultFont(font);
    sheet->setPageSize(QSizeF(width, 1000));
    return sheet;
}

inline void insertObjectChar(QTextCursor& cursor, int type, int id, double width = -1, double height = -1)
{
    QTextCharFormat format;
    format.setObjectType(type);
    format.setProperty(Sheet::ObjectId, id);
    if (width >= 0)
        format.setProperty(QTextFormat::ImageWidth, width);
    if (height >= 0)
        format.setProperty(QTextFormat::ImageHeight, height);
    cursor.insertText(QString(QChar(Sheet::kObjectChar)), format);
}

// The frame format of a calculation with the given margin, border and
// padding.
inline QTextFrameFormat calcFormat(double margin, double border, double padding)
{
    QTextFrameFormat calc;
    calc.setProperty(Sheet::CalcMark, 1);
    calc.setMargin(margin);
    calc.setBorder(border);
    calc.setPadding(padding);
    return calc;
}

// A frame format of the given width.
inline QTextFrameFormat frameOfWidth(QTextLength::Type type, double width)
{
    QTextFrameFormat frame;
    frame.setWidth(QTextLength(type, width));
    return frame;
}

// A numbered list at indent 2 at the cursor, with one item "item".
inline void insertNumberedItem(QTextCursor& cursor)
{
    QTextListFormat numbers;
    numbers.setStyle(QTextListFormat::ListDecimal);
    numbers.setIndent(2);
    cursor.createList(numbers);
    cursor.insertText(QStringLiteral("item"));
}

// An image of the sheet's size, white, with the sheet painted on it.
inline QImage paint(QTextDocument& document, QAbstractTextDocumentLayout::PaintContext context = {},
                    QSize size = QSize(700, 400))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    document.documentLayout()->draw(&painter, context);
    return image;
}

inline bool isWhite(QImage const& image, int x, int y)
{
    return image.pixel(x, y) == qRgb(255, 255, 255);
}

#endif
