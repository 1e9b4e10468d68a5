// Sheet layout: page size, baselines, flows, lists, hit tests.
#include "layout_test.h"

#include <QRandomGenerator>
#include <QTextFrame>
#include <QTextList>

#include <gtest/gtest.h>

// Without a page size the layout answers with sentinels: a size of (-1, -1) and a hit of -1, even
// for a fuzzy query. With a page, an empty sheet still counts as one page and has a positive
// height.
TEST(SheetLayout, NothingIsLaidOutWithoutAPageSize)
{
    // Built directly and not through makeSheet, so no page size has been set when the text
    // arrives.
    SheetDocument sheet(nullptr, nullptr, nullptr);
    QTextCursor(&sheet).insertText(QStringLiteral("text"));
    EXPECT_EQ(sheet.documentLayout()->documentSize(), QSizeF(-1, -1));
    EXPECT_EQ(sheet.documentLayout()->hitTest(QPointF(1, 1), Qt::FuzzyHit), -1);
    EXPECT_TRUE(isWhite(paint(sheet), 600, 5)); // no marker either

    auto empty = makeSheet();
    EXPECT_EQ(empty->documentLayout()->pageCount(), 1);
    EXPECT_EQ(empty->documentLayout()->documentSize().width(), 600);
    EXPECT_GT(empty->documentLayout()->documentSize().height(), 0);
}

// A formula that is taller than the text both above and below the baseline sets the ascent and
// descent of its line, and is drawn with its own baseline on that of the text.
TEST(SheetLayout, AFormulaSitsOnTheTextBaseline)
{
    auto sheet = makeSheet(10);
    // Width 30, ascent 12 and descent 5, so the intrinsic size below is 30 by 12 + 5 = 17.
    auto* math = new FixedMathHandler(layoutOf(*sheet), 30, 12, 5);
    sheet->documentLayout()->registerHandler(Sheet::MathObject, math);
    EXPECT_EQ(math->intrinsicSize(sheet.get(), 0, QTextFormat()), QSizeF(30, 17));

    QTextCursor cursor(sheet.get());
    cursor.insertText(QStringLiteral("ab"));
    QTextLine text = sheet->begin().layout()->lineAt(0);
    // These guards give the later equalities their meaning: if the font reached 12 above or 5
    // below the baseline by itself, the line could pass without regard to the formula.
    ASSERT_LT(text.ascent(), 12);
    ASSERT_LT(text.descent(), 5);
    insertObjectChar(cursor, Sheet::MathObject, 1);
    cursor.insertText(QStringLiteral("cd"));
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("next"));

    QTextLine const line = sheet->begin().layout()->lineAt(0);
    EXPECT_EQ(line.ascent(), 12);
    EXPECT_EQ(line.descent(), 5);
    // The second paragraph starts at 18, one unit more than the 12 + 5 = 17 of the first line.
    EXPECT_EQ(sheet->begin().next().layout()->position().y(), 18);

    // Painting must come before drawn is read, since the handler records its rectangle while it
    // draws.
    paint(*sheet);
    // A line's y counts from its layout and the layout's position from the document, so both are
    // added before the ascent gives the baseline.
    double const baseline = sheet->begin().layout()->position().y() + line.y() + line.ascent();
    EXPECT_EQ(math->drawn.top() + 12, baseline);
    EXPECT_EQ(math->drawn.height(), 17);
}

// The image is 40 high and puts its whole height into the ascent; the descent stays that of the
// text, which the bound of 5 checks.
TEST(SheetLayout, AnImageStandsOnTheBaseline)
{
    auto sheet = makeSheet(10);
    QTextCursor cursor(sheet.get());
    cursor.insertText(QStringLiteral("a"));
    insertObjectChar(cursor, Sheet::ImageObject, 0, 10, 40);
    QTextLine const line = sheet->begin().layout()->lineAt(0);
    EXPECT_EQ(line.ascent(), 40);
    EXPECT_LT(line.descent(), 5);
}

// Neighbouring margins add up: the gap between the first two paragraphs is 5 + 7 = 12, where
// collapsing would leave only the larger, 7.
TEST(SheetLayout, ParagraphMarginsDoNotCollapse)
{
    auto sheet = makeSheet();
    QTextCursor cursor(sheet.get());
    QTextBlockFormat first;
    first.setTopMargin(3);
    first.setBottomMargin(5);
    cursor.setBlockFormat(first);
    cursor.insertText(QStringLiteral("one"));
    QTextBlockFormat second;
    second.setTopMargin(7);
    second.setBottomMargin(11);
    cursor.insertBlock(second);
    cursor.insertText(QStringLiteral("two"));
    // This empty third paragraph keeps the second from being the last of the flow; otherwise its
    // bottom margin of 11 would be dropped and could not be measured.
    cursor.insertBlock(QTextBlockFormat());

    QTextBlock const one = sheet->begin();
    QTextBlock const two = one.next();
    // The first block of the flow drops its top margin, the last its bottom.
    EXPECT_EQ(one.layout()->position().y(), 0);
    double const oneHeight = SheetDocumentLayout::blockHeight(one.layout());
    EXPECT_EQ(two.layout()->position().y(), oneHeight + 5 + 7);
    EXPECT_EQ(two.next().layout()->position().y(),
              two.layout()->position().y() + SheetDocumentLayout::blockHeight(two.layout()) + 11);
}

// The top margin of the first paragraph and the bottom margin of the last, 6 each, vanish inside a
// calculation frame, so only the frame's own 2 + 1 + 4 = 7 remains at either edge.
TEST(SheetLayout, ACalculationDropsItsOuterMargins)
{
    auto sheet = makeSheet();
    QTextCursor cursor(sheet.get());
    QTextFrameFormat const calc = calcFormat(2, 1, 4);
    QTextBlockFormat spaced;
    spaced.setTopMargin(6);
    spaced.setBottomMargin(6);
    QTextFrame* frame = cursor.insertFrame(calc);
    cursor.setBlockFormat(spaced);
    cursor.insertText(QStringLiteral("1+1"));
    cursor.insertBlock(spaced);
    cursor.insertText(QStringLiteral("2"));

    SheetFrameData* fd = SheetDocumentLayout::data(frame);
    EXPECT_TRUE(fd->calculation);
    QTextBlock const input = frame->begin().currentBlock();
    QTextBlock const output = input.next();
    EXPECT_EQ(input.layout()->position().y(), 2 + 1 + 4);
    // The bottom of the output already includes the 7 units above the input, so the full frame
    // height needs only the 7 below added.
    double const lastBottom =
        output.layout()->position().y() + SheetDocumentLayout::blockHeight(output.layout());
    EXPECT_EQ(fd->size.height(), lastBottom + 4 + 1 + 2);
}

TEST(SheetLayout, PercentFramesTakeTheirShareOfTheParent)
{
    auto sheet = makeSheet(10, 600);
    QTextCursor cursor(sheet.get());
    QTextFrame* frame = cursor.insertFrame(frameOfWidth(QTextLength::PercentageLength, 50));
    EXPECT_EQ(sheet->documentLayout()->frameBoundingRect(frame).width(), 300);
}

// One block indent and one list indent give two steps of 40, hence 80. On the 600 dpi device the
// same two steps come to 480, six times as much.
TEST(SheetLayout, ListAndBlockIndentsScaleWithTheDevice)
{
    auto sheet = makeSheet();
    QTextCursor cursor(sheet.get());
    QTextBlockFormat indented;
    indented.setIndent(1);
    cursor.setBlockFormat(indented);
    QTextListFormat list;
    list.setStyle(QTextListFormat::ListDisc);
    list.setIndent(1);
    cursor.createList(list);
    cursor.insertText(QStringLiteral("item"));
    // The indent may sit in the block's position or in the line's x, so their sum is measured. The
    // layout is fetched anew on each call because the sheet is laid out again in between.
    auto lineX = [&] {
        QTextLayout* tl = sheet->begin().layout();
        return tl->position().x() + tl->lineAt(0).x();
    };
    EXPECT_EQ(lineX(), 80);

    QImage printer(10, 10, QImage::Format_RGB32);
    // An image stores its resolution in dots per metre, and an inch is 0.0254 m: 600 / 0.0254
    // rounds to 23622, which the assertion below confirms reads back as 600 dpi.
    printer.setDotsPerMeterX(qRound(600 / 0.0254));
    printer.setDotsPerMeterY(qRound(600 / 0.0254));
    ASSERT_EQ(printer.logicalDpiY(), 600);
    sheet->documentLayout()->setPaintDevice(&printer);
    // Setting the paint device does not lay out the text again by itself; marking the whole
    // contents dirty makes the new resolution count.
    sheet->markContentsDirty(0, sheet->characterCount());
    EXPECT_EQ(lineX(), 480);
}

// The lines of a list item keep its indent at any width, and a point on a
// drawn character hits that character (seeded widths and words).
TEST(SheetLayout, ListItemsKeepTheirIndentAndAreHitWhereDrawn)
{
    // A fixed seed repeats the same widths and words on every run, and the failure messages name
    // the seed and round needed to find a case again.
    quint32 const seed = 20261218;
    QRandomGenerator random(seed);
    for (int round = 0; round < 30; ++round) {
        double const width = 120 + random.bounded(400);
        auto sheet = makeSheet(10, width);
        QTextCursor cursor(sheet.get());
        QTextListFormat list;
        list.setStyle(QTextListFormat::ListDisc);
        list.setIndent(1);
        cursor.createList(list);
        QString text;
        for (int w = 0; w < 30; ++w) {
            int const length = 1 + random.bounded(12);
            for (int i = 0; i < length; ++i)
                text += QChar('a' + random.bounded(26));
            text += random.bounded(6) == 0 ? QStringLiteral(", ") : QStringLiteral(" ");
        }
        cursor.insertText(text);
        QTextBlock const block = sheet->begin();
        QTextLayout* tl = block.layout();
        ASSERT_GT(tl->lineCount(), 0);
        for (int i = 0; i < tl->lineCount(); ++i) {
            QTextLine const line = tl->lineAt(i);
            // One list indent step is 40. Wrapped lines are held to it as well as the first, so a
            // continuation line that slid back to the margin fails here.
            ASSERT_GE(tl->position().x() + line.x(), 40)
                << "seed " << seed << " round " << round << " line " << i << " width " << width;
            // the middle of the line's first character
            int const at = line.textStart();
            // A line may begin with a space, which draws nothing to aim at.
            if (text.at(at).isSpace())
                continue;
            // cursorToX already includes the line's own x, so only the layout's position is added;
            // the vertical coordinate below needs line.y() as well.
            double const x = tl->position().x() + (line.cursorToX(at) + line.cursorToX(at + 1)) / 2;
            double const y = tl->position().y() + line.y() + line.height() / 2;
            int const hit = sheet->documentLayout()->hitTest(QPointF(x, y), Qt::FuzzyHit);
            // The middle of a character is equally near to its two sides, so the cursor position
            // before it and the one after it both count as a hit.
            EXPECT_TRUE(hit == block.position() + at || hit == block.position() + at + 1)
                << "seed " << seed << " round " << round << " line " << i << " hit " << hit << " at " << at;
        }
    }
}

// In the gap between two paragraphs an exact hit test finds nothing, while a fuzzy one settles on
// the start of the paragraph below.
TEST(SheetLayout, HitTestsBetweenParagraphs)
{
    auto sheet = makeSheet();
    QTextCursor cursor(sheet.get());
    cursor.insertText(QStringLiteral("first paragraph"));
    QTextBlockFormat spaced;
    spaced.setTopMargin(20);
    cursor.insertBlock(spaced);
    cursor.insertText(QStringLiteral("second"));
    QTextBlock const second = sheet->begin().next();
    // The second paragraph has a top margin of 20, so 10 above its top lies in the middle of the
    // gap.
    double const gapY = second.layout()->position().y() - 10;
    QAbstractTextDocumentLayout* layout = sheet->documentLayout();
    EXPECT_EQ(layout->hitTest(QPointF(5, gapY), Qt::ExactHit), -1);
    EXPECT_EQ(layout->hitTest(QPointF(5, gapY), Qt::FuzzyHit), second.position());
    EXPECT_EQ(layout->hitTest(QPointF(2, second.layout()->position().y() + 5), Qt::ExactHit), second.position());

    // Seeded: fuzzy answers stay within the document wherever the point is.
    quint32 const seed = 1214;
    QRandomGenerator random(seed);
    int const last = sheet->rootFrame()->lastPosition();
    for (int i = 0; i < 200; ++i) {
        // Coordinates run from -500 to 1499 on a page 600 wide, so points fall to the left, right,
        // above and below the text as well as on it.
        QPointF const p(random.bounded(-500, 1500), random.bounded(-500, 1500));
        int const hit = layout->hitTest(p, Qt::FuzzyHit);
        EXPECT_TRUE(hit >= 0 && hit <= last) << "seed " << seed << " point " << p.x() << "," << p.y();
    }
}

// A right float of width 200 on a page of 600 starts at x = 400 and leaves 400 for the text beside
// it.
TEST(SheetLayout, FloatsNarrowTheTextBesideThem)
{
    auto sheet = makeSheet();
    QTextCursor cursor(sheet.get());
    QTextFrameFormat right;
    right.setPosition(QTextFrameFormat::FloatRight);
    right.setWidth(QTextLength(QTextLength::FixedLength, 200));
    right.setHeight(QTextLength(QTextLength::FixedLength, 100));
    QTextFrame* frame = cursor.insertFrame(right);
    // Inserting the frame leaves the cursor inside it; the text has to go into the root flow to
    // stand beside the float.
    cursor = sheet->rootFrame()->lastCursorPosition();
    // Replacing each pair gives 100 times "w ", so the text can break after any letter. The
    // assertion on the line count shows that it really wrapped.
    cursor.insertText(QString(200, QLatin1Char('w')).replace(QLatin1String("ww"), QLatin1String("w ")));
    SheetFrameData* fd = SheetDocumentLayout::data(frame);
    EXPECT_EQ(fd->position.x(), 400);
    QTextLayout* tl = sheet->lastBlock().layout();
    ASSERT_GT(tl->lineCount(), 1);
    EXPECT_LE(tl->lineAt(0).naturalTextWidth(), 400);
}

// Checks that hit tests and clipped painting far down a document of 400 paragraphs agree with the
// block rectangles.
TEST(SheetLayout, DeepHitTestsAndPaintsStartAtACheckpoint)
{
    auto sheet = makeSheet(12);
    sheet->setPageSize(QSizeF(-1, -1)); // build first, lay out once
    QTextCursor cursor(sheet.get());
    for (int i = 0; i < 400; ++i) {
        if (i)
            cursor.insertBlock();
        cursor.insertText(QStringLiteral("line %1").arg(i));
    }
    sheet->setPageSize(QSizeF(600, 1000));
    QAbstractTextDocumentLayout* layout = sheet->documentLayout();
    ASSERT_GT(layout->documentSize().height(), 4000);
    // A started page counts as a whole one: a height of 4500 would give int(4.5) + 1 = 5 pages.
    EXPECT_EQ(layout->pageCount(), int(layout->documentSize().height() / 1000) + 1);
    // The first and last blocks and two between them cover lookups near the start as well as deep
    // ones.
    for (int n : {0, 150, 333, 399}) {
        QTextBlock const block = sheet->findBlockByNumber(n);
        QRectF const r = layout->blockBoundingRect(block);
        EXPECT_EQ(layout->hitTest(QPointF(1, r.center().y()), Qt::FuzzyHit), block.position()) << n;
        EXPECT_EQ(layout->hitTest(QPointF(599, r.center().y()), Qt::FuzzyHit), block.position() + block.length() - 1)
            << n;
    }
    QRectF const deep = layout->blockBoundingRect(sheet->findBlockByNumber(333));
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, deep.top(), 600, deep.height());
    QImage image(600, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        // The image is only 40 high, so the painter is shifted up to bring the clipped block to
        // its top edge.
        painter.translate(0, -deep.top());
        layout->draw(&painter, context);
    }
    int ink = 0;
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < int(deep.height()); ++y)
            ink += qGray(image.pixel(x, y)) < 128;
    // Some dark pixels prove that the text was drawn; a draw that started past the block would
    // leave the image white.
    EXPECT_GT(ink, 10);
}

// Words far longer than a line break where the toolkit's own word-or-anywhere
// wrapping breaks them, with the short words between them kept whole.
TEST(SheetLayout, LongWordsBreakAsTheToolkitBreaksThem)
{
    quint32 const seed = 20261217;
    QRandomGenerator random(seed);
    for (int round = 0; round < 20; ++round) {
        double const width = 150 + random.bounded(500);
        auto sheet = makeSheet(10, width);
        QString text;
        for (int w = 0; w < 12; ++w) {
            // About one word in four has 200 to 3199 characters and must be broken inside; the
            // rest have 1 to 12 and should move to the next line whole.
            int const length = random.bounded(4) == 0 ? 200 + random.bounded(3000) : 1 + random.bounded(12);
            for (int i = 0; i < length; ++i)
                text += QChar(random.bounded(3) == 0 ? 'W' : 'a' + random.bounded(26));
            // A hyphen allows a break without a space, so now and then two words are joined by
            // one.
            text += random.bounded(8) == 0 ? QStringLiteral("-") : QStringLiteral(" ");
        }
        QTextCursor(sheet.get()).insertText(text);
        QTextLayout const* laid = sheet->begin().layout();
        // The reference layout gets the same text, font and width. Its wrap mode is set explicitly
        // because QTextOption breaks only at words by default.
        QTextLayout plain(text, sheet->defaultFont());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        plain.setTextOption(option);
        plain.beginLayout();
        // Setting the width decides how much text the line takes, so it must happen before the
        // next createLine(), which returns an invalid line once the text is used up.
        for (QTextLine line = plain.createLine(); line.isValid(); line = plain.createLine())
            line.setLineWidth(width);
        plain.endLayout();
        // The counts are compared first so that every index in the loop below is valid in both
        // layouts.
        ASSERT_EQ(laid->lineCount(), plain.lineCount()) << "seed " << seed << " round " << round;
        for (int i = 0; i < plain.lineCount(); ++i)
            ASSERT_EQ(laid->lineAt(i).textStart(), plain.lineAt(i).textStart())
                << "seed " << seed << " round " << round << " line " << i;
    }
}
