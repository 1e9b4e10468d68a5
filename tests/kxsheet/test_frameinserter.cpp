// Frames inserted through a fragment make the same document as
// QTextCursor::insertFrame: the same random edits run on two documents,
// one inserting its frames each way, and the documents are compared
// whole (text, every format, the frame tree and the table cells).
#include "sheet/frameinserter.h"
#include "sheet/sheetdocument.h"

#include <QBuffer>
#include <QDebug>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <gtest/gtest.h>

#include <string>

namespace {

QString properties(QTextFormat const& format)
{
    QString out;
    QDebug(&out) << format.properties();
    return out;
}

void dumpFrame(QTextFrame* frame, QString const& indent, QString& out)
{
    out += indent + QStringLiteral("frame %1-%2 %3\n")
                        .arg(frame->firstPosition())
                        .arg(frame->lastPosition())
                        .arg(properties(frame->frameFormat()));
    if (auto* table = qobject_cast<QTextTable*>(frame)) {
        for (int r = 0; r < table->rows(); ++r)
            for (int c = 0; c < table->columns(); ++c) {
                QTextTableCell const cell = table->cellAt(r, c);
                out += indent + QStringLiteral(" cell %1,%2 %3-%4 %5\n")
                                    .arg(r)
                                    .arg(c)
                                    .arg(cell.firstPosition())
                                    .arg(cell.lastPosition())
                                    .arg(properties(cell.format()));
            }
    }
    for (QTextFrame* child : frame->childFrames())
        dumpFrame(child, indent + QLatin1Char(' '), out);
}

// Everything a reader or the layout can see of the document.
QString dump(QTextDocument& doc)
{
    QString out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        out += QStringLiteral("block %1+%2 %3 %4\n")
                   .arg(b.position())
                   .arg(b.length())
                   .arg(properties(b.blockFormat()))
                   .arg(properties(b.charFormat()));
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it)
            out += QStringLiteral(" run '%1' %2\n")
                       .arg(it.fragment().text())
                       .arg(properties(it.fragment().charFormat()));
    }
    dumpFrame(doc.rootFrame(), QString(), out);
    return out;
}

// The same random edits on both documents; frames go into `direct` with
// QTextCursor::insertFrame and into `filed` with the inserter.
void edit(QRandomGenerator& random, QTextDocument& direct, QTextDocument& filed, bool oneBlock)
{
    QTextCursor a(&direct);
    QTextCursor b(&filed);
    FrameInserter inserter;
    if (oneBlock) {
        a.beginEditBlock();
        b.beginEditBlock();
    }
    for (int step = 0; step < 60; ++step) {
        switch (random.bounded(7)) {
        case 0:
        case 1: {
            QTextCharFormat format;
            if (random.bounded(2))
                format.setFontWeight(QFont::Bold);
            format.setFontPointSize(8 + random.bounded(3));
            QString const text = QStringLiteral("w%1").arg(step);
            a.insertText(text, format);
            b.insertText(text, format);
            break;
        }
        case 2: {
            QTextBlockFormat format;
            format.setTopMargin(random.bounded(4));
            a.insertBlock(format);
            b.insertBlock(format);
            break;
        }
        case 3: {
            // Few formats, as in a sheet, so that the inserter reuses
            // its fragment and also makes new ones.
            QTextFrameFormat format;
            format.setMargin(random.bounded(3));
            if (random.bounded(2))
                format.setProperty(Sheet::CalcMark, 1);
            a.clearSelection();
            a.insertFrame(format);
            inserter.insert(b, format);
            break;
        }
        case 4: {
            int const rows = 1 + random.bounded(2);
            int const cols = 1 + random.bounded(3);
            a.insertTable(rows, cols);
            b.insertTable(rows, cols);
            break;
        }
        case 5: {
            int const position = random.bounded(direct.characterCount());
            a.setPosition(position);
            b.setPosition(position);
            break;
        }
        default:
            a.movePosition(QTextCursor::NextBlock);
            b.movePosition(QTextCursor::NextBlock);
            break;
        }
        ASSERT_EQ(a.position(), b.position()) << "step " << step;
    }
    if (oneBlock) {
        a.endEditBlock();
        b.endEditBlock();
    }
}

}  // namespace

TEST(FrameInserter, BuildsTheDocumentOfInsertFrame)
{
    quint32 const seed = 20261216;
    QRandomGenerator random(seed);
    for (int round = 0; round < 200; ++round) {
        bool const oneBlock = round % 2 == 0;
        std::string const what = "seed " + std::to_string(seed) + " round " + std::to_string(round);
        SCOPED_TRACE(what);
        QTextDocument direct;
        QTextDocument filed;
        // The root frame is made on first use, as a sheet's is before it
        // reads: both number their objects from there.
        direct.rootFrame();
        filed.rootFrame();
        edit(random, direct, filed, oneBlock);
        if (HasFatalFailure())
            return;
        QString const expected = dump(direct);
        ASSERT_EQ(dump(filed).toStdString(), expected.toStdString());
        ASSERT_TRUE(expected.contains(QLatin1String(" frame "))) << "no frame inserted";
    }
}

// A sheet of many calculations reads into as many calculation frames, each
// holding its input and output.
TEST(FrameInserter, SheetOfManyCalculationsReadsWhole)
{
    QByteArray body;
    int const n = 3000;
    for (int i = 0; i < n; ++i)
        body += "<calc><kxIn><kxLang><s>" + QByteArray::number(i) + "</s></kxLang></kxIn><kxOut><s>r" +
                QByteArray::number(i) + "</s></kxOut></calc>\n";
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sheet>\n<body>\n<p><s>intro</s></p>" +
                     body + "</body>\n</sheet>\n";
    SheetDocument sheet({}, nullptr, nullptr);
    QBuffer buffer(&xml);
    buffer.open(QIODevice::ReadOnly);
    QTextCursor cursor(&sheet);
    sheet.readXml(buffer, cursor, QSize(96, 96), 100, nullptr);
    QList<QTextFrame*> const calcs = sheet.rootFrame()->childFrames();
    ASSERT_EQ(calcs.size(), n);
    for (int i : {0, 1, n / 2, n - 1}) {
        QTextFrame* calc = calcs.at(i);
        EXPECT_TRUE(Sheet::isCalculation(calc)) << i;
        QTextBlock const input = sheet.findBlock(calc->firstPosition());
        EXPECT_EQ(input.text(), QString::number(i));
        EXPECT_EQ(input.next().text(), QStringLiteral("r%1").arg(i));
        EXPECT_EQ(input.next().next().position(), calc->lastPosition() + 1);
    }
}
