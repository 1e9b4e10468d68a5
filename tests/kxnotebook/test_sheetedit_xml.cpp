// The sheet XML reader: write/read/write round trips and the tolerant cases.
#include "../kxsheet/calc_frame.h"
#include "sheetedit_test.h"

#include "mathedit/math_xml.h"
#include "sheetio/ioexception.h"
#include "sheet/sheetdocumentmath.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextList>
#include <QTextTable>

#include <gtest/gtest.h>

namespace {

// Wraps the body and the optional styles in a complete sheet document. Both go in as they are, so
// callers pass finished markup, with any special characters already escaped.
QByteArray sheetXml(char const* body, char const* styles = "")
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sheet>\n<styles>\n") + styles +
           "</styles>\n<body>\n" + body + "</body>\n</sheet>\n";
}

// Reads a formula from MathML-like markup into the sheet's math scene under a fresh object id and
// returns what the scene's reader returns; callers take 0 as failure. Nothing appears in the text
// until insertObject places that id.
int insertFormula(SheetDocument* sheet, char const* body)
{
    QByteArray xml = QByteArray("<math xmlns=\"") + Tark::MathEditContentHandler::nameSpace() + "\">" + body +
                     "</math>\n";
    // The buffer works on xml itself, not on a copy, so xml has to stay alive until readXml is
    // done.
    QBuffer buffer(&xml);
    buffer.open(QIODevice::ReadOnly);
    return sheet->mathScene().readXml(buffer, nullptr, SheetDocument::makeObjectId());
}

// An object in the text is the placeholder kObjectText with a format that carries its type and id;
// the id alone ties it to the image, plot or formula held by the sheet.
void insertObject(QTextCursor& cursor, int type, int id, double width = 0)
{
    QTextCharFormat format;
    format.setObjectType(type);
    format.setProperty(Sheet::ObjectId, id);
    // A width of 0 leaves the property unset, which is not the same as an image width of zero.
    if (width > 0)
        format.setProperty(QTextFormat::ImageWidth, width);
    cursor.insertText(SheetEdit::kObjectText, format);
}

} // namespace

// Builds a sheet with each kind of content, writes it, reads that into a second editor and writes
// again. Equal bytes show that the reader lost nothing the writer puts out; the checks on the
// document afterwards catch what both writings could miss alike.
TEST(SheetXmlReader, EverythingTheWriterWritesComesBackByteForByte)
{
    EditorFixture source;
    SheetDocument* sheet = source.edit->document();
    QTextCursor cursor(sheet);
    cursor.insertText(QStringLiteral("one "));
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(QStringLiteral("bold"), bold);
    // The explicit empty format ends the bold run; without it the text would take over the format
    // at the cursor.
    cursor.insertText(QStringLiteral(" word "), QTextCharFormat());
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("http://x/?a=1&b=2"));
    link.setAnchorNames({QStringLiteral("here")});
    cursor.insertText(QStringLiteral("link"), link);
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    QTextTable* table = cursor.insertTable(2, 3);
    table->cellAt(1, 2).firstCursorPosition().insertText(QStringLiteral("cell"));
    // The table's last position is still inside its last cell; one block further is the paragraph
    // after the table.
    cursor = table->lastCursorPosition();
    cursor.movePosition(QTextCursor::NextBlock);
    QTextListFormat discs;
    discs.setStyle(QTextListFormat::ListDisc);
    discs.setIndent(1);
    cursor.insertText(QStringLiteral("before"));
    cursor.insertBlock();
    cursor.createList(discs);
    cursor.insertText(QStringLiteral("item 1"));
    // A plain insertBlock copies the block format with its list, so this starts a second item; the
    // block inserted after "item 2" is given an empty format and so leaves the list.
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("item 2"));
    cursor.insertBlock(QTextBlockFormat());
    int const image = sheet->inlineImageId(QStringLiteral("_sheet0/img1.png"));
    insertObject(cursor, Sheet::ImageObject, image, 120);
    int const plot = sheet->inlinePlotId(QStringLiteral("_sheet0/plt2.xpd"));
    insertObject(cursor, Sheet::PlotObject, plot);
    int const formula = insertFormula(sheet, "<plus sgn=\"++\"><ident>a</ident><ident>b</ident></plus>");
    ASSERT_NE(formula, 0);
    insertObject(cursor, Sheet::MathObject, formula);
    // U+2028 breaks the line without starting a new block, so the input stays one paragraph and
    // the result is the next one.
    insertCalc(cursor, QStringLiteral("1+1") + QChar(0x2028) + QStringLiteral("+1"), QStringLiteral("3"));
    cursor.insertText(QStringLiteral("after"));

    QByteArray const first = putSheetXml(source.edit);
    // Guards the comparison below: if the writer dropped bold text, the result or the plot, two
    // equally poor files would still match.
    ASSERT_TRUE(first.contains("<b") || first.contains("bold=\"1\"")) << first.constData();
    ASSERT_TRUE(first.contains("kxType=\"_res\""));
    ASSERT_TRUE(first.contains("<plot name=\"_sheet0/plt2.xpd\""));

    EditorFixture target;
    readSheetXml(target.edit, first);
    QByteArray const second = putSheetXml(target.edit);
    EXPECT_EQ(second.toStdString(), first.toStdString());

    // The text, the table and the list are real structures again.
    SheetDocument* back = target.edit->document();
    EXPECT_TRUE(back->toPlainText().contains(QStringLiteral("one bold word link")));
    int tables = 0, lists = 0;
    for (QTextBlock b = back->begin(); b.isValid(); b = b.next()) {
        if (b.textList())
            ++lists;
        QTextCursor c(b);
        auto* t = qobject_cast<QTextTable*>(c.currentFrame());
        // Each of the six cells has a block whose current frame is the table, so only the block at
        // the table's first position counts it.
        if (t && c.position() == t->firstPosition()) {
            ++tables;
            // Checks both dimensions in one number: 2 rows and 3 columns give 2 * 10 + 3 = 23.
            EXPECT_EQ(t->rows() * 10 + t->columns(), 23);
        }
    }
    EXPECT_EQ(tables, 1);
    // Counts blocks in a list, not lists: the two items, but not "before".
    EXPECT_EQ(lists, 2);
    EXPECT_EQ(back->usedEntries(), (QSet<QString>{"_sheet0/img1.png", "_sheet0/plt2.xpd"}));
    EXPECT_FALSE(back->isUndoAvailable());
}

// Writes, reads and writes again 20 random sheets of 1 to 11 parts each. The seed differs from run
// to run; to repeat a failure, set seed to the value printed with it.
TEST(SheetXmlReader, RandomSheetsSurviveARoundTrip)
{
    quint32 const seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    for (int round = 0; round < 20; ++round) {
        EditorFixture source;
        QTextCursor cursor(source.edit->document());
        int const parts = random.bounded(1, 12);
        for (int i = 0; i < parts; ++i) {
            QTextCharFormat format;
            if (random.bounded(2))
                format.setFontWeight(QFont::Bold);
            if (random.bounded(2))
                format.setFontItalic(true);
            format.setFontPointSize(8 + random.bounded(10));
            QString text;
            // Takes 1 to 7 characters out of 11, among them the ones XML must escape, a quote and
            // a non-ASCII letter.
            for (int n = random.bounded(1, 8); n > 0; --n)
                text += QChar(u" ab<&>\"x%?\u00e9"[random.bounded(11)]);
            // Of the four values, 0 starts a new paragraph and 1 inserts a calculation; 2 and 3
            // add nothing, so runs of different formats also meet within one paragraph.
            switch (random.bounded(4)) {
            case 0:
                cursor.insertBlock(QTextBlockFormat(), format);
                break;
            case 1:
                insertCalc(cursor, text, random.bounded(2) ? QStringLiteral("out") : QString());
                break;
            default:
                break;
            }
            cursor.insertText(text, format);
        }
        QByteArray const first = putSheetXml(source.edit);
        EditorFixture target;
        readSheetXml(target.edit, first);
        QByteArray const second = putSheetXml(target.edit);
        ASSERT_EQ(second.toStdString(), first.toStdString()) << "seed " << seed << " round " << round;
    }
}

// An unknown element is dropped with its content, so "lost" is missing, while one from a foreign
// namespace is skipped without a warning. A table with 0 rows is not made but its cell text
// survives as a paragraph, and text with an undefined style is kept.
TEST(SheetXmlReader, ToleratesWhatTheWriterNeverWrites)
{
    EditorFixture f;
    WarningCollector warnings;
    readSheetXml(f.edit, sheetXml("<p><s>a</s><foo><s>lost</s></foo><other:x xmlns:other=\"urn:o\"/><s>b</s></p>\n"
                          "<table rows=\"0\" cols=\"2\"><tr><td><p><s>loose</s></p></td></tr></table>\n"
                          "<p><br/><s style=\"undefined\">c</s></p>\n"));
    EXPECT_EQ(f.edit->document()->toPlainText(), QStringLiteral("ab\nloose\nc"));
    EXPECT_TRUE(warnings.has("unknown element 'foo'"));
    EXPECT_TRUE(warnings.has("notebook sheet: illegal table dimensions"));
    EXPECT_TRUE(warnings.has("notebook sheet: illegal element 'br'"));
    EXPECT_FALSE(warnings.has("'x'"));
}

// A table that declares more cells than it holds still ends where it
// ends: what follows it was read into its last cell.
TEST(SheetXmlReader, WhatFollowsAShortTableStaysAfterIt)
{
    // The cases go from a full grid, where one cell spans the second row, through a single cell
    // and an empty row to no row at all.
    for (char const* rows : {"<tr><td><p><s>a</s></p></td><td><p><s>b</s></p></td></tr>"
                             "<tr><td colspan=\"2\"><p><s>c</s></p></td></tr>",
                             "<tr><td><p><s>a</s></p></td></tr>", "<tr></tr>", ""}) {
        EditorFixture f;
        readSheetXml(f.edit, sheetXml((QByteArray("<table rows=\"2\" cols=\"2\">") + rows +
                               "</table>\n<calc><kxIn><kxLang><s>1+1</s></kxLang></kxIn></calc>\n"
                               "<p><s>after</s></p>\n")
                                  .constData()));
        QTextFrame* root = f.edit->document()->rootFrame();
        QList<QTextFrame*> const children = root->childFrames();
        // The table and the calculation must be siblings under the root; a calculation read into
        // the last cell would leave one child here.
        ASSERT_EQ(children.size(), 2) << rows;
        EXPECT_TRUE(qobject_cast<QTextTable*>(children[0])) << rows;
        EXPECT_TRUE(Sheet::isCalculation(children[1])) << rows;
        QTextBlock const last = f.edit->document()->lastBlock();
        EXPECT_EQ(last.text(), QStringLiteral("after")) << rows;
        EXPECT_EQ(QTextCursor(last).currentFrame(), root) << rows;
    }
}

TEST(SheetXmlReader, MathWithoutNamespaceIsAFormula)
{
    EditorFixture f;
    readSheetXml(f.edit, sheetXml("<p><s>x</s><math><ident>a</ident></math></p>\n"));
    QString const text = f.edit->document()->toPlainText();
    ASSERT_EQ(text, QStringLiteral("x") + SheetEdit::kObjectText);
    QTextCursor c(f.edit->document());
    // charFormat describes the character before the cursor, so position 2 gives the format of the
    // object after "x".
    c.setPosition(2);
    EXPECT_EQ(c.charFormat().objectType(), int(Sheet::MathObject));
    EXPECT_TRUE(f.edit->document()->mathScene().hasMath(c.charFormat().intProperty(Sheet::ObjectId)));
}

// The cut falls inside the second paragraph's text, after "sec", so no element around it is
// closed. The reader must throw, yet leave the finished first paragraph in the document.
TEST(SheetXmlReader, ATruncatedFileThrows5AndKeepsWhatWasRead)
{
    EditorFixture f;
    QByteArray const whole = sheetXml("<p><s>kept</s></p>\n<p><s>second</s></p>\n");
    try {
        readSheetXml(f.edit, whole.left(whole.indexOf("second") + 3));
        FAIL() << "no exception";
    } catch (IOException const& e) {
        EXPECT_EQ(e.code(), 5);
    }
    EXPECT_TRUE(f.edit->document()->toPlainText().startsWith(QStringLiteral("kept")));
    // Leaving by an exception must not leave the document with undo switched off.
    EXPECT_TRUE(f.edit->document()->isUndoRedoEnabled());
}

TEST(SheetXmlReader, ScaledTextSizes)
{
    ScaledEditorFixture f(150);
    readSheetXml(f.edit, sheetXml("<p textStyle=\"t\"><s style=\"t\">x</s><math style=\"m\"><ident>a</ident></math></p>\n",
                          "<textStyle id=\"t\" size=\"10\"/>\n<mathStyle id=\"m\"/>\n"));
    QTextCursor c(f.edit->document());
    c.setPosition(1);
    // The size 10 in the file becomes 10 * 150 / 100 = 15 in the editor.
    EXPECT_DOUBLE_EQ(c.charFormat().fontPointSize(), 15.0);
    c.setPosition(2);
    // The math style in the sheet names no size, so this value does not come from the file.
    EXPECT_EQ(c.charFormat().intProperty(MathFormat::ScriptMinSize), 12);
}

// Items of one list share a QTextList, here "one" and "two". A further paragraph of an item
// belongs to no list and is only indented to match, so "more" neither counts as an item nor splits
// the list; the inner list gets indent 2.
TEST(SheetXmlReader, ListsNestAndContinue)
{
    EditorFixture f;
    readSheetXml(f.edit, sheetXml("<list><li><p><s>one</s></p><p><s>more</s></p></li><li><p><s>two</s></p>"
                          "<list><li><p><s>deep</s></p></li></list></li></list>\n"));
    QTextDocument* d = f.edit->document();
    QTextBlock one = d->findBlock(d->toPlainText().indexOf(QLatin1String("one")));
    QTextBlock more = one.next(), two = more.next(), deep = two.next();
    ASSERT_TRUE(one.textList() && two.textList() && deep.textList());
    EXPECT_EQ(one.textList(), two.textList());
    EXPECT_EQ(one.textList()->count(), 2);
    EXPECT_EQ(one.textList()->format().indent(), 1);
    EXPECT_EQ(more.textList(), nullptr);
    EXPECT_EQ(more.blockFormat().indent(), 1);
    EXPECT_EQ(deep.textList()->format().indent(), 2);
}

// A sheet that starts with a calculation, a table or a frame reads and
// writes back as it was: the first paragraph keeps its style.
TEST(SheetXmlReader, ASheetNotStartingWithAParagraphKeepsItsFormats)
{
    // Both styles differ from the defaults, so a format lost or given to the wrong paragraph
    // shows.
    char const* const styles = "<paraStyle id=\"centred\" alignment=\"Center\"/>\n<textStyle id=\"big\" size=\"20\"/>\n";
    for (char const* first : {"<calc><kxIn><kxLang><s>1+1</s></kxLang></kxIn></calc>\n",
                              "<table rows=\"1\" cols=\"1\"><tr><td><p><s>c</s></p></td></tr></table>\n",
                              "<frame><p><s>f</s></p></frame>\n"}) {
        EditorFixture f;
        readSheetXml(f.edit, sheetXml((QByteArray(first) + "<p style=\"centred\" textStyle=\"big\"><s style=\"big\">x</s></p>\n")
                                          .constData(),
                                      styles));
        // The comparison starts from the writer's own output, because the handwritten input need
        // not match its form byte for byte.
        QByteArray const once = putSheetXml(f.edit);
        EditorFixture g;
        readSheetXml(g.edit, once);
        QByteArray const twice = putSheetXml(g.edit);
        EXPECT_EQ(twice.toStdString(), once.toStdString()) << first;
        QTextBlock const last = g.edit->document()->lastBlock();
        EXPECT_EQ(last.text(), QStringLiteral("x")) << first;
        // The mask leaves out the vertical alignment bits, which share the same flags.
        EXPECT_EQ(last.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter) << first;
        QTextBlock const opening = g.edit->document()->firstBlock();
        EXPECT_EQ(opening.blockFormat().alignment() & Qt::AlignHorizontal_Mask,
                  f.edit->document()->firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask)
            << first;
    }
}
