// Seeded random sheets with every kind of content, nested: what the writer
// writes, the reader reads back so that the writer writes it byte for byte.
#include "sheetedit_test.h"

#include "mathedit/math_xml.h"
#include "sheet/sheetdocumentmath.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextList>
#include <QTextTable>

#include <gtest/gtest.h>

namespace {

// Fills one sheet with random content, drawing its choices from the generator passed in. fill()
// sets the title and starts flow(), which puts paragraphs, frames, calculations and tables at the
// cursor and calls itself for the inside of frames and table cells. runs() fills a single block
// and object() adds a formula, plot or image to it. An added, removed or moved draw changes
// everything that follows for the same seed.
class RandomSheet {
public:
    RandomSheet(SheetDocument* sheet, QRandomGenerator& random) : mSheet(sheet), mRandom(random) {}

    void fill()
    {
        QTextCursor cursor(mSheet);
        mSheet->setMetaInformation(QTextDocument::DocumentTitle, text());
        flow(cursor, 0, false, bounded(1, 10));
    }

private:
    // The upper bound is exclusive in both forms: bounded(1, 4) gives 1, 2 or 3, and bounded(3) ==
    // 0 holds one time in three.
    int bounded(int low, int high) { return mRandom.bounded(low, high); }
    int bounded(int high) { return mRandom.bounded(high); }

    QString text()
    {
        // Indexes 0 to 12 are single UTF-16 units, among them XML's special characters, a tab and
        // a line separator. The last character takes two units, at 13 and 14, so index 13 has to
        // append both; half a surrogate pair would not be valid text.
        static char16_t const chars[] = u" ab<&>\"'x%\u00e9\t\u2028\U0001F600";
        QString t;
        // One to nine characters, so the result is never empty.
        for (int n = bounded(1, 10); n > 0; --n) {
            int const i = bounded(14);
            if (i == 13)
                t += QString::fromUtf16(chars + 13, 2);
            else
                t += QChar(chars[i]);
        }
        return t;
    }

    // Identifier text for formula XML, escaped.
    QByteArray identifier()
    {
        QString t = text();
        // The ampersand has to go first. In the other order "<" would become "&lt;" and then
        // "&amp;lt;", and the identifier would be read back as the text "&lt;".
        t.replace(QLatin1Char('&'), QLatin1String("&amp;")).replace(QLatin1Char('<'), QLatin1String("&lt;"));
        return t.toUtf8();
    }

    // Each property is either given a value or left out of the format altogether, so sheets mix
    // runs with explicit settings and runs that rely on the defaults.
    QTextCharFormat chars()
    {
        QTextCharFormat format;
        if (bounded(3) == 0)
            format.setFontWeight(QFont::Bold);
        if (bounded(3) == 0)
            format.setFontItalic(true);
        if (bounded(3) == 0)
            format.setFontUnderline(true);
        if (bounded(3) == 0)
            format.setFontPointSize(11 + bounded(15)); // 10 is the style default
        if (bounded(4) == 0)
            format.setForeground(QColor(bounded(256), bounded(256), bounded(256)));
        if (bounded(5) == 0)
            format.setFontFamily(bounded(2) ? QStringLiteral("Courier") : QStringLiteral("DejaVu Serif"));
        if (bounded(6) == 0)
            format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        return format;
    }

    QTextBlockFormat block()
    {
        QTextBlockFormat format;
        if (bounded(3) == 0)
            format.setTopMargin(bounded(20));
        if (bounded(3) == 0)
            format.setBottomMargin(bounded(20));
        if (bounded(4) == 0)
            format.setLeftMargin(bounded(50));
        if (bounded(4) == 0)
            format.setAlignment(bounded(2) ? Qt::AlignRight : Qt::AlignHCenter);
        if (bounded(5) == 0)
            format.setBackground(QColor(bounded(256), bounded(256), bounded(256)));
        return format;
    }

    QTextFrameFormat frame()
    {
        QTextFrameFormat format;
        // Margin, padding and border are set for every frame, zero included; only the background
        // may be missing.
        format.setMargin(bounded(10));
        format.setPadding(bounded(10));
        format.setBorder(bounded(3));
        if (bounded(3) == 0)
            format.setBackground(QColor(bounded(256), bounded(256), bounded(256)));
        return format;
    }

    // Output blocks draw from two kinds, formula and plot; an image (kind 2) can come up only
    // outside output.
    void object(QTextCursor& cursor, bool output)
    {
        QTextCharFormat format = chars();
        int const kind = bounded(output ? 2 : 3);
        if (kind == 0) {
            format.setObjectType(Sheet::MathObject);
            QByteArray xml = QByteArray("<math xmlns=\"") + Tark::MathEditContentHandler::nameSpace() +
                             "\"><plus sgn=\"++\"><ident>a</ident><ident>" + identifier() +
                             "</ident></plus></math>\n";
            QBuffer buffer(&xml);
            buffer.open(QIODevice::ReadOnly);
            // The formula itself goes into the sheet's math scene under a fresh object id. The
            // text holds just an object character whose format carries the id that readXml()
            // returns.
            format.setProperty(Sheet::ObjectId,
                               mSheet->mathScene().readXml(buffer, nullptr, SheetDocument::makeObjectId()));
        } else {
            bool const plot = kind == 1;
            // One counter serves plots and images, so names do not repeat within a sheet: a plot
            // first and an image next give _sheet0/plt1.xpd and _sheet0/img2.png.
            QString const name = QStringLiteral("_sheet0/%1%2.%3")
                                     .arg(plot ? "plt" : "img")
                                     .arg(++mObjects)
                                     .arg(plot ? "xpd" : "png");
            format.setObjectType(plot ? Sheet::PlotObject : Sheet::ImageObject);
            format.setProperty(Sheet::ObjectId, plot ? mSheet->inlinePlotId(name) : mSheet->inlineImageId(name));
            // Width and height are drawn separately, so an object may have both, one or neither.
            if (bounded(2))
                format.setProperty(QTextFormat::ImageWidth, double(bounded(1, 400)));
            if (bounded(2))
                format.setProperty(QTextFormat::ImageHeight, double(bounded(1, 400)));
        }
        cursor.insertText(SheetEdit::kObjectText, format);
    }

    // Runs, links and objects of one block.
    void runs(QTextCursor& cursor, bool output)
    {
        // Zero to five runs; zero leaves the block empty. One run in six is an object, one in six
        // an anchor, and the rest are plain text.
        for (int n = bounded(0, 6); n > 0; --n) {
            int const kind = bounded(6);
            if (kind == 0) {
                object(cursor, output);
            } else {
                QTextCharFormat format = chars();
                if (kind == 1) {
                    format.setAnchor(true);
                    if (bounded(3))
                        format.setAnchorHref(QStringLiteral("http://x/?a=") + text());
                    // An anchor with neither is written as a plain run.
                    if (bounded(2) || !format.hasProperty(QTextFormat::AnchorHref))
                        format.setAnchorNames({QStringLiteral("n") + QString::number(bounded(9))});
                }
                // Text in an output block is marked _res half the time, _err and _oth a quarter
                // each. Objects get no such mark from object().
                if (output)
                    format.setProperty(Sheet::OutputType,
                                       QString::fromLatin1(bounded(2) ? "_res" : bounded(2) ? "_err" : "_oth"));
                cursor.insertText(text(), format);
            }
        }
    }

    // The last position of a frame is still inside it. One more character crosses the frame's end
    // into the block behind it, where the caller goes on; without that step the next item would
    // land in the frame just filled.
    void leave(QTextCursor& cursor, QTextFrame* frame)
    {
        cursor = frame->lastCursorPosition();
        cursor.movePosition(QTextCursor::NextCharacter);
    }

    // items of a flow; the cursor stands in its first, empty block.
    void flow(QTextCursor& cursor, int depth, bool cell, int items)
    {
        bool first = true;
        for (int i = 0; i < items; ++i) {
            // Cells and flows deeper than level 2 get paragraphs only, which ends the recursion.
            // Elsewhere 0 is a paragraph, 1 a frame, 2 a calculation, and both 3 and 4 a table.
            int const kind = cell || depth > 2 ? 0 : bounded(5);
            if (kind == 0) {
                // The first paragraph takes over the empty block the cursor stands in. Inserting a
                // block here would leave that empty one in front of it.
                if (first)
                    cursor.setBlockFormat(block());
                else
                    cursor.insertBlock(block(), chars());
                runs(cursor, false);
                first = false;
                continue;
            }
            if (kind == 1) {
                QTextFrame* f = cursor.insertFrame(frame());
                flow(cursor, depth + 1, false, bounded(1, 4));
                leave(cursor, f);
            } else if (kind == 2) {
                QTextFrameFormat format = frame();
                format.setProperty(Sheet::CalcMark, 1);
                QTextFrame* f = cursor.insertFrame(format);
                cursor.setBlockFormat(block());
                runs(cursor, false);
                // The block above is the calculation's input. Half of the calculations get a
                // second block, filled as output.
                if (bounded(2)) {
                    cursor.insertBlock(block(), chars());
                    runs(cursor, true);
                }
                leave(cursor, f);
            } else {
                QTextTableFormat format;
                format.setBorder(bounded(3));
                format.setCellPadding(bounded(6));
                format.setCellSpacing(bounded(6));
                if (bounded(3) == 0)
                    format.setAlignment(bounded(2) ? Qt::AlignRight : Qt::AlignHCenter);
                QTextTable* table = cursor.insertTable(bounded(1, 4), bounded(1, 4), format);
                for (int r = 0; r < table->rows(); ++r)
                    for (int c = 0; c < table->columns(); ++c) {
                        // Each cell is filled through a cursor of its own, and leave() then moves
                        // the outer cursor past the whole table.
                        QTextCursor inside = table->cellAt(r, c).firstCursorPosition();
                        flow(inside, depth + 1, true, bounded(1, 3));
                    }
                leave(cursor, table);
            }
            first = true; // the block after a frame
        }
    }

    SheetDocument* mSheet;
    QRandomGenerator& mRandom;
    // Counts the plots and images named so far in this sheet.
    int mObjects = 0;
};

// The family and size each character of text shows in, runs of one face
// as one entry, blocks on lines of their own. Formulas draw in faces of
// their own.
std::string shownFaces(SheetEdit* edit)
{
    std::string faces;
    QFont const base = edit->document()->defaultFont();
    for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next()) {
        QString last;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            QTextFragment const fragment = it.fragment();
            // A formula between two runs of one face does not reset the last face, so both runs
            // still count as one entry.
            if (fragment.text().contains(QChar(Sheet::kObjectChar)))
                continue;
            // What the format leaves open is filled from the document's default font. A size that
            // is set explicitly and the same size taken from the default therefore compare equal.
            QFont const font = fragment.charFormat().font().resolve(base);
            QString const face = font.family() + QStringLiteral(" %1").arg(font.pointSizeF());
            if (face != last)
                faces += (face + QLatin1Char('|')).toStdString();
            last = face;
        }
        // An empty block adds its line too, so a lost or added block shows up as a difference.
        faces += '\n';
    }
    return faces;
}

} // namespace

TEST(SheetXmlRandom, NestedSheetsWithObjectsReadBackByteForByte)
{
    quint32 const seed = 20261216;
    // One generator runs through all rounds, so the sheet of round 7 depends on rounds 0 to 6. To
    // get a failing sheet again, run from the start with the same seed.
    QRandomGenerator random(seed);
    for (int round = 0; round < 60; ++round) {
        EditorFixture source;
        RandomSheet(source.edit->document(), random).fill();
        QByteArray const first = putSheetXml(source.edit);
        EditorFixture target;
        readSheetXml(target.edit, first);
        QByteArray const second = putSheetXml(target.edit);
        // This compares two outputs of the writer. Something dropped on the first writing would be
        // missing from both, which is why the faces are also compared with the source sheet.
        ASSERT_EQ(second.toStdString(), first.toStdString()) << "seed " << seed << " round " << round;
        // What the sheet showed, it shows again.
        ASSERT_EQ(shownFaces(target.edit), shownFaces(source.edit))
            << "seed " << seed << " round " << round << "\n" << first.toStdString();
    }
}
