/*
 * Measures and paints the images, formulas and plots that stand inline in a text document. The
 * handlers keep no state of their own: they reach the objects through the sheet that owns the
 * document, images and plots by the object id in their format, formulas by handing the sheet the
 * whole format. Without a sheet an image becomes a file icon, while formulas and plots take no
 * room and are not drawn.
 */
#include "sheetobjecthandlers.h"

#include "sheet/sheetdocument.h"
#include "uicore/dialoghelpers.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace {

// The sheet whose registries hold the objects of a document.
SheetDocument* sheetDocument(QTextDocument* document)
{
    return SheetDocument::owningSheet(document);
}

QPixmap fileIcon()
{
    QPixmap icon(QStringLiteral(":/qt-project.org/styles/commonstyle/images/file-16.png"));
    // If the style resource cannot be loaded, a plain grey square of the same 16 by 16 size stands
    // in, so that callers still have something to measure and draw.
    if (icon.isNull()) {
        icon = QPixmap(16, 16);
        icon.fill(Qt::lightGray);
    }
    return icon;
}

// Nearest integer, halves away from zero.
int roundHalfAway(double v)
{
    return static_cast<int>(std::lround(v));
}

// Skips objects that a non-null paint rectangle does not really meet.
bool culled(SheetDocument* sheet, QRectF const& rect)
{
    if (!sheet)
        return false;
    QRectF const paint = sheet->paintRect();
    // A paint rectangle of zero width and zero height means no restriction, so nothing is skipped;
    // one nonzero side is enough to make the test apply.
    return (paint.width() != 0 || paint.height() != 0) && !reallyIntersects(paint, rect);
}

}  // namespace

QPixmap getPixmap(QTextDocument* document, InlineImageFormat const& format)
{
    int const id = format.intProperty(Sheet::ObjectId);
    SheetDocument* sheet = sheetDocument(document);
    // A format without an object id reads as 0 and goes straight to the icon, as do an unknown id
    // and an item whose image is null.
    if (id && sheet) {
        if (InlineImageItem* item = sheet->imageItem(id)) {
            QPixmap const pixmap = item->image(sheet);
            if (!pixmap.isNull())
                return pixmap;
        }
    }
    return fileIcon();
}

QSize getPixmapSize(QTextDocument* document, InlineImageFormat const& format)
{
    QPixmap pixmap;
    bool fetched = false;
    int width = 0;
    int height = 0;
    bool const hasWidth = format.hasProperty(QTextFormat::ImageWidth);
    bool const hasHeight = format.hasProperty(QTextFormat::ImageHeight);
    if (hasWidth)
        width = roundHalfAway(format.doubleProperty(QTextFormat::ImageWidth));
    if (hasHeight)
        height = roundHalfAway(format.doubleProperty(QTextFormat::ImageHeight));
    // A missing side is taken from the pixmap on its own, without keeping proportions: a 200 by
    // 100 pixmap with only a width of 50 set gives 50 by 100.
    if (!hasWidth || !hasHeight) {
        pixmap = getPixmap(document, format);
        fetched = true;
        if (!hasWidth)
            width = pixmap.width();
        if (!hasHeight)
            height = pixmap.height();
    }
    double scale = 1;
    QPaintDevice* device = document && document->documentLayout()
                               ? document->documentLayout()->paintDevice()
                               : nullptr;
    if (device) {
        if (!fetched)
            pixmap = getPixmap(document, format);
        // Sizes are scaled from the pixmap's resolution to the device's, explicit ones included:
        // at 192 dpi against 96 the scale is 2, and 50 by 30 becomes 100 by 60. The vertical
        // resolution serves both directions, and without a paint device the scale stays 1.
        if (!pixmap.isNull() && pixmap.logicalDpiY() > 0)
            scale = double(device->logicalDpiY()) / pixmap.logicalDpiY();
    }
    return QSize(roundHalfAway(width * scale), roundHalfAway(height * scale));
}

QSizeF SheetImageHandler::intrinsicSize(QTextDocument* document, int, QTextFormat const& format)
{
    return QSizeF(getPixmapSize(document, InlineImageFormat(format)));
}

void SheetImageHandler::drawObject(QPainter* painter, QRectF const& rect, QTextDocument* document,
                                   int, QTextFormat const& format)
{
    // Only a document that is itself a sheet has its paint rectangle consulted here; for others
    // the cast gives null and the image is drawn.
    if (culled(dynamic_cast<SheetDocument*>(document), rect))
        return;
    QPixmap const pixmap = getPixmap(document, InlineImageFormat(format));
    painter->drawPixmap(rect, pixmap, QRectF(pixmap.rect()));
}

void SheetMathHandler::intrinsicBox(QTextDocument* document, int position,
                                    QTextFormat const& format, double& width, double& ascent,
                                    double& descent)
{
    // Zeroed first because intrinsicSize passes in uninitialised variables and adds them up even
    // when no sheet is found.
    width = ascent = descent = 0;
    if (SheetDocument* sheet = sheetDocument(document))
        sheet->intrinsicMathBox(document, position, MathFormat(format.toCharFormat()), width,
                                ascent, descent);
}

QSizeF SheetMathHandler::intrinsicSize(QTextDocument* document, int position,
                                       QTextFormat const& format)
{
    double width, ascent, descent;
    intrinsicBox(document, position, format, width, ascent, descent);
    return QSizeF(width, ascent + descent);
}

void SheetMathHandler::drawObject(QPainter* painter, QRectF const& rect, QTextDocument* document,
                                  int, QTextFormat const& format)
{
    if (SheetDocument* sheet = sheetDocument(document))
        sheet->drawMath(painter, rect, MathFormat(format.toCharFormat()));
}

QSizeF SheetPlotHandler::intrinsicSize(QTextDocument* document, int, QTextFormat const& format)
{
    PlotFormat const plot(format);
    SheetDocument* sheet = sheetDocument(document);
    InlineObjectItem* item = sheet ? sheet->plotItem(plot.intProperty(Sheet::ObjectId)) : nullptr;
    return item ? item->intrinsicSize(sheet, plot) : QSizeF(0, 0);
}

void SheetPlotHandler::drawObject(QPainter* painter, QRectF const& rect, QTextDocument* document,
                                  int, QTextFormat const& format)
{
    SheetDocument* sheet = sheetDocument(document);
    // Tested before the lookup, so a plot outside the painted area costs no search.
    if (!sheet || culled(sheet, rect))
        return;
    PlotFormat const plot(format);
    if (InlineObjectItem* item = sheet->plotItem(plot.intProperty(Sheet::ObjectId)))
        item->draw(painter, rect, sheet, plot);
}
