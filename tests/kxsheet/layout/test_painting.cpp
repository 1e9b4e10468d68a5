// Painting sheets into images: images, brackets, the page marker, cell
// selections, list markers, the walk through a frame and text far down.
#include "layout_test.h"

#include <QPaintEngine>
#include <QPainterPath>
#include <QTextList>
#include <QTextTable>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Counts the pixels of area that equal color exactly, so blended edge pixels of a nearly equal
// shade don't count. QRect's bottom() and right() are the last row and column inside, hence the <=
// in both loops. The area must lie within the image, as pixel() gives no usable value outside it.
int countColor(QImage const& image, QRect const& area, QRgb color)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) == color)
                ++n;
    return n;
}

// Unites one-pixel rectangles for the pixels darker than gray 160. With no such pixel the result
// is a null QRect, which callers test with isNull(). The light gray of page marker and bracket is
// 192 and so is not ink, while dark gray, 128, is.
QRect inkBounds(QImage const& image, QRect const& area)
{
    QRect r;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 160)
                r |= QRect(x, y, 1, 1);
    return r;
}

// Both values carry full alpha, as pixel() reports for a Format_RGB32 image, so they can be
// compared with == directly.
QRgb const kLight = QColor(Qt::lightGray).rgb();
QRgb const kDark = QColor(Qt::darkGray).rgb();

} // namespace

TEST(SheetImages, SizesRoundAndFollowThePrinter)
{
    InlineImageFormat format;
    format.setObjectType(Sheet::ImageObject);
    format.setProperty(QTextFormat::ImageWidth, 100.5);
    format.setProperty(QTextFormat::ImageHeight, 20.0);
    auto sheet = makeSheet();
    EXPECT_EQ(getPixmapSize(sheet.get(), format), QSize(101, 20));

    QPixmap const icon = getPixmap(sheet.get(), format); // no item: the file icon
    EXPECT_EQ(icon.size(), QSize(16, 16));
    // The width expected below rests on this resolution, so the test stops here if it differs.
    ASSERT_EQ(icon.logicalDpiY(), 96);
    QImage printer(10, 10, QImage::Format_RGB32);
    printer.setDotsPerMeterY(qRound(600 / 0.0254));
    sheet->documentLayout()->setPaintDevice(&printer);
    // The width is rounded first and then scaled by the ratio of the resolutions: 101 * 600 / 96 =
    // 631.25, so 631. Scaling 100.5 directly would give 628.
    EXPECT_EQ(getPixmapSize(sheet.get(), format).width(), 631);

    InlineImageFormat widthOnly;
    widthOnly.setProperty(QTextFormat::ImageWidth, 40.0);
    // Takes the printer's scale away again, which would turn 40 into 250. It also drops the
    // pointer to the local image, which is destroyed before the sheet.
    sheet->documentLayout()->setPaintDevice(nullptr);
    EXPECT_EQ(getPixmapSize(sheet.get(), widthOnly), QSize(40, 16)); // height from the pixmap
}

// Calls the handler directly, without a layout pass, so the rectangle passed in is where the icon
// must land. Each painter lives in its own block: painting has to end before the image is read or
// filled again.
TEST(SheetImages, AMissingImageDrawsTheFileIconAndCullingNeedsHalfAUnit)
{
    auto sheet = makeSheet();
    SheetImageHandler handler(nullptr);
    InlineImageFormat format;
    format.setObjectType(Sheet::ImageObject);
    format.setProperty(Sheet::ObjectId, 12345);
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        handler.drawObject(&painter, QRectF(0, 0, 16, 16), sheet.get(), 0, format);
    }
    EXPECT_GT(inkBounds(image, QRect(0, 0, 40, 40)).width(), 0);
    EXPECT_TRUE(QRect(0, 0, 16, 16).contains(inkBounds(image, QRect(0, 0, 40, 40))));

    image.fill(Qt::white);
    // The icon ends at x = 16 and the paint rectangle starts at 15.5. An overlap of half a unit is
    // still culled, so all 40 * 40 = 1600 pixels stay white.
    sheet->setPaintRect(QRectF(15.5, 0, 20, 20), false); // overlaps by 0.5
    {
        QPainter painter(&image);
        handler.drawObject(&painter, QRectF(0, 0, 16, 16), sheet.get(), 0, format);
    }
    EXPECT_EQ(countColor(image, QRect(0, 0, 40, 40), qRgb(255, 255, 255)), 1600);
    sheet->setPaintRect(QRectF(15, 0, 20, 20), false); // overlaps by 1
    {
        QPainter painter(&image);
        handler.drawObject(&painter, QRectF(0, 0, 16, 16), sheet.get(), 0, format);
    }
    EXPECT_LT(countColor(image, QRect(0, 0, 40, 40), qRgb(255, 255, 255)), 1600);
}

TEST(SheetPainting, CalculationBracketAndPageMarker)
{
    for (double border : {0.5, 0.0}) {
        auto sheet = makeSheet(10, 300);
        QTextCursor cursor(sheet.get());
        QTextFrame* frame = cursor.insertFrame(calcFormat(0, border, 20));
        QRectF const r = sheet->documentLayout()->frameBoundingRect(frame);
        QImage const image = paint(*sheet);
        // The truncated corner is the pixel that holds the frame's top left edge; the offsets
        // below count from there.
        int const x = int(r.x());
        int const y = int(r.y());
        int const h = int(r.height());
        // The page marker, one unit wide at the page width.
        EXPECT_EQ(image.pixel(300, 2), kLight);
        EXPECT_TRUE(isWhite(image, 301, 2));
        if (border == 0) {
            // On screen a thin light bracket shows the calculation, even
            // empty; it has no dark side.
            EXPECT_EQ(image.pixel(x, y + h / 2), kLight);
            EXPECT_EQ(image.pixel(x + 4, y), kLight);
            EXPECT_EQ(image.pixel(x + 4, y + h - 1), kLight);
            EXPECT_TRUE(isWhite(image, x + 1, y + h / 2));
            EXPECT_EQ(countColor(image, QRect(0, 0, 299, 399), kDark), 0);
            continue;
        }
        EXPECT_EQ(image.pixel(x, y + h / 2), kLight); // the bar
        EXPECT_TRUE(isWhite(image, x + 1, y + h / 2));
        EXPECT_EQ(image.pixel(x + 5, y), kLight); // top tick, 5.5 long from x + 0.5
        EXPECT_TRUE(isWhite(image, x + 7, y));
        // Where the frame's height is fractional the dark tick may fall on the last row or the one
        // after it. This picks the row that has it; if neither does, the next check fails.
        int const bottom = image.pixel(x + 5, y + h - 1) == kDark ? y + h - 1 : y + h;
        EXPECT_EQ(image.pixel(x + 5, bottom), kDark); // bottom tick
        EXPECT_TRUE(isWhite(image, x + 7, bottom));
        EXPECT_TRUE(isWhite(image, int(r.right()) - 1, y + h / 2)); // no right side
    }
}

// Replays every call on a painter of an image. The raster engine cannot
// paint on a device that calls itself a printer.
class ReplayEngine : public QPaintEngine {
public:
    // AllFeatures tells QPainter that the engine handles everything itself, so calls arrive
    // without being emulated first. Text, lines and rectangles have no override here:
    // QPaintEngine's defaults turn them into paths and polygons, which are replayed below. The
    // image is borrowed and must outlive the engine.
    explicit ReplayEngine(QImage* image) : QPaintEngine(QPaintEngine::AllFeatures), image_(image) {}
    // The device passed in is ignored, as it is the one posing as a printer; the inner painter
    // opens on the image instead.
    bool begin(QPaintDevice*) override { return out_.begin(image_); }
    bool end() override { return out_.end(); }
    Type type() const override { return QPaintEngine::User; }
    // Copies just the parts of the state marked dirty, since the others already stand in the inner
    // painter. The transform is set before the clip region and path, because the inner painter
    // maps a clip with the transform it has at that moment; the other way round the clip would
    // land in the wrong place.
    void updateState(QPaintEngineState const& s) override
    {
        DirtyFlags const f = s.state();
        if (f & DirtyPen) out_.setPen(s.pen());
        if (f & DirtyBrush) out_.setBrush(s.brush());
        if (f & DirtyBrushOrigin) out_.setBrushOrigin(s.brushOrigin());
        if (f & DirtyFont) out_.setFont(s.font());
        if (f & DirtyBackground) out_.setBackground(s.backgroundBrush());
        if (f & DirtyBackgroundMode) out_.setBackgroundMode(s.backgroundMode());
        if (f & DirtyTransform) out_.setTransform(s.transform());
        if (f & DirtyClipEnabled) out_.setClipping(s.isClipEnabled());
        if (f & DirtyClipRegion) out_.setClipRegion(s.clipRegion(), s.clipOperation());
        if (f & DirtyClipPath) out_.setClipPath(s.clipPath(), s.clipOperation());
        if (f & DirtyHints) out_.setRenderHints(s.renderHints());
        if (f & DirtyCompositionMode) out_.setCompositionMode(s.compositionMode());
        if (f & DirtyOpacity) out_.setOpacity(s.opacity());
    }
    void drawPath(QPainterPath const& path) override { out_.drawPath(path); }
    void drawPolygon(QPointF const* points, int count, PolygonDrawMode mode) override
    {
        // A polyline stays open, while the other modes are closed and filled. Convex mode takes
        // the odd-even rule too, which fills a convex shape just as the winding rule does.
        if (mode == PolylineMode) out_.drawPolyline(points, count);
        else out_.drawPolygon(points, count, mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
    }
    void drawPixmap(QRectF const& r, QPixmap const& pm, QRectF const& sr) override { out_.drawPixmap(r, pm, sr); }
    void drawImage(QRectF const& r, QImage const& im, QRectF const& sr, Qt::ImageConversionFlags flags) override
    {
        out_.drawImage(r, im, sr, flags);
    }

private:
    QImage* image_;
    QPainter out_;
};

// A device that tells the layout it is a printer and paints into an image.
class PrinterImage : public QPaintDevice {
public:
    // The engine keeps the address of image, so image must stay declared before engine_: members
    // are built in that order and destroyed in reverse.
    PrinterImage(int w, int h) : image(w, h, QImage::Format_RGB32), engine_(&image) { image.fill(Qt::white); }
    int devType() const override { return QInternal::Printer; }
    QPaintEngine* paintEngine() const override { return &engine_; }
    QImage image;

protected:
    // QPaintDevice answers width(), logicalDpiX() and the like through this method. Passing on the
    // image's own values gives the layout the same size and resolution as painting on the image
    // directly, so that the device type is what differs.
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return image.width();
        case PdmHeight: return image.height();
        case PdmWidthMM: return image.widthMM();
        case PdmHeightMM: return image.heightMM();
        case PdmNumColors: return image.colorCount();
        case PdmDepth: return image.depth();
        case PdmDpiX: return image.logicalDpiX();
        case PdmDpiY: return image.logicalDpiY();
        case PdmPhysicalDpiX: return image.physicalDpiX();
        case PdmPhysicalDpiY: return image.physicalDpiY();
        case PdmDevicePixelRatio: return 1;
        // Qt divides this metric by the same scale, which gives a ratio of 1.
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    // Mutable because paintEngine() is const but has to return a pointer through which the engine
    // can be changed.
    mutable ReplayEngine engine_;
};

TEST(SheetPainting, NoPageMarkerOnAPrinter)
{
    auto sheet = makeSheet(10, 300);
    QTextCursor(sheet.get()).insertText(QStringLiteral("printed"));
    PrinterImage printer(400, 100);
    {
        QPainter painter(&printer);
        sheet->documentLayout()->draw(&painter, {});
    }
    EXPECT_TRUE(isWhite(printer.image, 300, 2));
    // The text did reach the image.
    bool inked = false;
    // Guards the check above: a blank image would also have a white pixel where the marker stands.
    // The search stops at the first pixel that isn't white.
    for (int y = 0; y < printer.image.height() && !inked; ++y)
        for (int x = 0; x < printer.image.width() && !inked; ++x)
            inked = !isWhite(printer.image, x, y);
    EXPECT_TRUE(inked);
    QImage const screen = paint(*sheet);
    // The same sheet has the marker at this very pixel on an ordinary image, so its absence above
    // comes from the device type.
    EXPECT_EQ(screen.pixel(300, 2), kLight);
}

TEST(SheetPainting, TheScreenBracketOfABorderlessCalculationIsNeverPrinted)
{
    auto sheet = makeSheet(10, 300);
    QTextCursor cursor(sheet.get());
    cursor.insertFrame(calcFormat(0, 0, 20)); // empty, as in a new notebook
    PrinterImage printer(400, 100);
    {
        QPainter painter(&printer);
        sheet->documentLayout()->draw(&painter, {});
    }
    EXPECT_EQ(countColor(printer.image, printer.image.rect(), kLight), 0);
    // The area ends at column 298, left of the page marker at 300, so the light pixels counted
    // here belong to the bracket.
    EXPECT_GT(countColor(paint(*sheet), QRect(0, 0, 299, 99), kLight), 10);
}

TEST(SheetPainting, PrintingClearsThePaintRectangle)
{
    auto sheet = makeSheet();
    QTextCursor(sheet.get()).insertText(QStringLiteral("x"));
    // Sets a rectangle that isn't empty, so the final check can't pass merely because none was
    // ever set.
    sheet->setPaintRect(QRectF(1, 1, 5, 5), false);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, 0, 50, 50);
    paint(*sheet, context);
    EXPECT_EQ(sheet->paintRect(), QRectF(0, 0, 0, 0)); // cleared after the pass
}

TEST(SheetPainting, CellSelectionsHighlightWholeCells)
{
    auto sheet = makeSheet(12);
    QTextCursor cursor(sheet.get());
    QTextTableFormat format;
    format.setCellPadding(4);
    format.setBorder(1);
    QTextTable* table = cursor.insertTable(3, 3, format);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            table->cellAt(r, c).firstCursorPosition().insertText(QStringLiteral("XX"));
    QTextCursor selection(sheet.get());
    selection.setPosition(table->cellAt(0, 0).firstPosition());
    // Anchor and position lie in different cells, which makes Qt select the block of cells between
    // them: rows 0 to 1 and columns 0 to 1.
    selection.setPosition(table->cellAt(1, 1).firstPosition(), QTextCursor::KeepAnchor);
    int firstRow, numRows, firstColumn, numColumns;
    selection.selectedTableCells(&firstRow, &numRows, &firstColumn, &numColumns);
    ASSERT_EQ(numRows, 2);
    ASSERT_EQ(numColumns, 2);

    QAbstractTextDocumentLayout::PaintContext context;
    QAbstractTextDocumentLayout::Selection highlight;
    highlight.cursor = selection;
    highlight.format.setBackground(QColor(255, 0, 0));
    context.selections.append(highlight);
    QImage const image = paint(*sheet, context);

    auto* td = static_cast<SheetTableData*>(SheetDocumentLayout::data(table));
    QPointF const origin = sheet->documentLayout()->frameBoundingRect(table).topLeft();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // cellRect takes row, row span, column, column span and is relative to the table,
            // hence the shift by the table's origin. One pixel is trimmed from each side to keep
            // borders and a neighbour's highlight out of the count.
            QRect const cell = td->cellRect(r, 1, c, 1).translated(origin).toRect().adjusted(1, 1, -1, -1);
            int const red = countColor(image, cell, qRgb(255, 0, 0));
            if (r < 2 && c < 2)
                EXPECT_GT(red, 20) << r << "," << c;
            else
                EXPECT_EQ(red, 0) << r << "," << c;
        }
    }
}

TEST(SheetPainting, ANumberedItemEndsOneSpaceBeforeItsLine)
{
    auto sheet = makeSheet(14);
    QTextCursor cursor(sheet.get());
    insertNumberedItem(cursor);
    QTextLayout* tl = sheet->begin().layout();
    // The line's rectangle is relative to its text layout, so the layout's position is added to
    // get sheet coordinates.
    int const lineStart = qRound(tl->position().x() + tl->lineAt(0).naturalTextRect().left());
    QImage const image = paint(*sheet);
    // The search ends left of the text, so the ink found is the marker's alone.
    QRect const marker = inkBounds(image, QRect(0, 0, lineStart - 1, 30));
    ASSERT_FALSE(marker.isNull()) << lineStart;
    // The metrics below hold for the marker only as long as this is the font and size the sheet
    // uses.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    QFontMetrics const fm(font);
    int const space = fm.horizontalAdvance(QLatin1Char(' '));
    // The ink of "1." ends its right side bearing before its advance.
    QImage probe(60, 30, QImage::Format_RGB32);
    probe.fill(Qt::white);
    {
        QPainter painter(&probe);
        painter.setFont(font);
        painter.drawText(QPointF(0, fm.ascent()), QStringLiteral("1."));
    }
    // right() is the last inked column, so adding 1 gives the edge of the ink. What remains up to
    // the advance is the blank part after the dot.
    int const bearing = fm.horizontalAdvance(QStringLiteral("1.")) - (inkBounds(probe, probe.rect()).right() + 1);
    // Anti-aliasing moves the ink edge by a pixel or two, less than a space.
    EXPECT_NEAR(marker.right() + 1, lineStart - space - bearing, 2);
}

TEST(SheetPainting, AFloatOutsideTheAreaDoesNotEndTheWalk)
{
    auto sheet = makeSheet(12, 600);
    QTextCursor cursor(sheet.get());
    cursor.insertText(QStringLiteral("first"));
    QTextFrameFormat right;
    right.setPosition(QTextFrameFormat::FloatRight);
    right.setWidth(QTextLength(QTextLength::FixedLength, 100));
    right.setHeight(QTextLength(QTextLength::FixedLength, 30));
    right.setBorder(1);
    cursor.insertFrame(right);
    // insertFrame leaves the cursor inside the float; the text has to go into the root frame after
    // it.
    cursor = sheet->rootFrame()->lastCursorPosition();
    cursor.insertText(QStringLiteral("XXXX"));
    QTextBlock const last = sheet->lastBlock();
    QRectF const lastRect = sheet->documentLayout()->blockBoundingRect(last);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, 0, 300, lastRect.bottom() + 2); // left of the float
    QImage const image = paint(*sheet, context);
    EXPECT_FALSE(inkBounds(image, lastRect.toRect()).isNull());
}

// Far down a tall sheet (the view moves the painter by its scroll value) a
// line, a selection, a list marker and a formula are drawn, the formula
// placed in sheet coordinates; up to 2^25 pixels, where a text layout's own
// positions end.
TEST(SheetPainting, TextFarDownIsDrawn)
{
    // The last two depths are about 20.1 million and just under 2^25 = 33,554,432.
    for (double const far : {1e6, double(1 << 23), 1.2 * (1 << 24), 3.3e7}) {
        SCOPED_TRACE(far);
        auto sheet = makeSheet(14);
        auto* math = new FixedMathHandler(layoutOf(*sheet), 30, 12, 5);
        sheet->documentLayout()->registerHandler(Sheet::MathObject, math);
        QTextCursor cursor(sheet.get());
        QTextBlockFormat down;
        // The first block's bottom margin pushes the next block down, so a tall sheet needs just
        // two blocks. The plain format given to insertBlock keeps the second from taking over the
        // margin.
        down.setBottomMargin(far);
        cursor.setBlockFormat(down);
        cursor.insertText(QStringLiteral("top"));
        cursor.insertBlock(QTextBlockFormat());
        insertNumberedItem(cursor);
        cursor.insertText(QStringLiteral(" XXXX "));
        insertObjectChar(cursor, Sheet::MathObject, 1);
        QTextLayout* tl = sheet->lastBlock().layout();
        QRectF const line = tl->lineAt(0).rect().translated(tl->position());
        ASSERT_GE(line.top(), far);
        // The area starts at a whole number about 10 units above the line, so sheet units map to
        // image pixels without a fractional shift.
        QRectF const area(0, std::floor(line.top()) - 10, 600, 40);
        int const textLeft = qRound(tl->position().x() + tl->lineAt(0).naturalTextRect().left());

        for (bool const selected : {false, true}) {
            SCOPED_TRACE(selected);
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = area;
            if (selected) {
                QAbstractTextDocumentLayout::Selection selection;
                selection.cursor = QTextCursor(sheet.get());
                selection.cursor.select(QTextCursor::Document);
                // White behind black text makes the selected pass look like the plain one, so the
                // same ink checks serve both.
                selection.format.setBackground(Qt::white);
                selection.format.setForeground(Qt::black);
                context.selections << selection;
            }
            // Cleared for each pass, or the rectangle of the pass before could satisfy the checks
            // below.
            math->drawn = QRectF();
            QImage image(area.size().toSize(), QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.translate(-area.topLeft());
            painter.setClipRect(area);
            sheet->documentLayout()->draw(&painter, context);
            // Ends painting before the image is read, as the painter is still in scope here.
            painter.end();
            QRect const marker = inkBounds(image, QRect(0, 0, textLeft - 1, 40));
            QRect const text = inkBounds(image, QRect(textLeft, 0, 600 - textLeft, 40));
            EXPECT_FALSE(marker.isNull());
            EXPECT_GT(text.width(), 30);
            EXPECT_NEAR(text.top(), line.top() - area.top(), 6);
            // 30 wide, and 12 above plus 5 below the baseline makes 17 high.
            EXPECT_EQ(math->drawn.size(), QSizeF(30, 17));
            // The rectangle is compared with the line in sheet coordinates, which shows that the
            // handler was not handed a position relative to the text layout or the image.
            EXPECT_GE(math->drawn.top(), line.top());
            EXPECT_LE(math->drawn.bottom(), line.bottom() + 1);
        }
    }
}
