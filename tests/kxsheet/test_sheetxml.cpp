// The sheet XML writer: structure, styles, runs, objects, tables, lists.
#include "calc_frame.h"
#include "sheet_test.h"
#include "sheetdoc_test.h"

#include "sheetio/ioexception.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextList>
#include <QTextTable>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// Builds small documents with a text cursor, writes them through SheetDocument::putXml and checks
// the XML. write() collects the output in memory, and count() and bodyLines() pick it apart. Many
// checks compare literal text including line breaks, so they depend on the writer's attribute
// order and on its putting tags and runs on lines of their own. Where the question is what a
// reader gets back, the output goes through QXmlStreamReader instead. The resolution is in dots
// per inch, and at the usual 96 one pixel is 1440 / 96 = 15 twips.
QSize const k96(96, 96);

QString write(SheetDocument& sheet, QSize const& resolution = k96)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    sheet.putXml(buffer, resolution);
    return QString::fromUtf8(buffer.data());
}

int count(QString const& text, QString const& what)
{
    return text.count(what);
}

// The body lines that are start tags, end tags or runs, for structure checks.
QStringList bodyLines(QString const& xml)
{
    // The list begins with the body tag itself and runs to the end of the file, so the closing
    // tags of body and sheet are in it as well. Styles are cut off, which keeps their lines out of
    // the structure checks.
    int const start = xml.indexOf(QStringLiteral("<body>\n"));
    return xml.mid(start).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A device that takes a fixed number of bytes and then refuses.
class ShortDevice : public QIODevice {
public:
    // Opens itself, so a test can hand it to the writer straight away.
    explicit ShortDevice(qint64 room) : mRoom(room) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // A write that does not fit is taken in part and its shorter count returned; after that each
    // write gives 0. No error value is returned, so the writer must check the count.
    qint64 writeData(char const*, qint64 length) override
    {
        qint64 const n = qMin(length, mRoom);
        mRoom -= n;
        return n;
    }

private:
    qint64 mRoom;
};

} // namespace

// A QTextDocument without text still has one block. That block gives the single paragraph, and its
// formats give the single text and paragraph style.
TEST(SheetXml, EmptySheet)
{
    SheetDocument sheet(nullptr, nullptr, nullptr);
    QString const xml = write(sheet);
    EXPECT_TRUE(xml.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sheet>\n<title></title>\n"
                                              "<styles>\n<textStyle id=\"_S0\"")))
        << xml.toStdString();
    EXPECT_EQ(count(xml, QStringLiteral("<textStyle ")), 1);
    EXPECT_EQ(count(xml, QStringLiteral("<paraStyle id=\"_P0\"")), 1);
    EXPECT_EQ(count(xml, QStringLiteral("<paraStyle ")), 1);
    EXPECT_EQ(count(xml, QStringLiteral("<pageStyle id=\"_page\"")), 1);
    EXPECT_FALSE(xml.contains(QStringLiteral("default=")));
    // A paragraph without text has its two tags and no run between them.
    EXPECT_TRUE(xml.endsWith(QStringLiteral("</styles>\n<body>\n<p style=\"_P0\" textStyle=\"_S0\">\n</p>\n"
                                            "</body>\n</sheet>\n")))
        << xml.toStdString();
}

TEST(SheetXml, TitleAndRunTextsAreEscaped)
{
    SheetDocument sheet(nullptr, nullptr, nullptr);
    sheet.setMetaInformation(QTextDocument::DocumentTitle, QStringLiteral("a<b & \"c\""));
    QTextCursor cursor(&sheet);
    // U+2028 breaks a line inside the paragraph and does not start a new one, so all of this stays
    // one run. It and the tab are written as they are, while both kinds of quotes are escaped even
    // in element text.
    cursor.insertText(QStringLiteral("x<y>'z'\tw") + QChar(0x2028) + QStringLiteral("ü"));
    QString const xml = write(sheet);
    EXPECT_TRUE(xml.contains(QStringLiteral("<title>a&lt;b &amp; &quot;c&quot;</title>\n")));
    EXPECT_TRUE(xml.contains(QStringLiteral(">x&lt;y&gt;&apos;z&apos;\tw") + QChar(0x2028) +
                             QStringLiteral("ü</s>\n")));
}

TEST(SheetXml, BoldWordGivesThreeRunsAndStylesAreShared)
{
    SheetDocument sheet(nullptr, nullptr, nullptr);
    QTextCursor cursor(&sheet);
    QTextCharFormat bold;
    bold.setFontWeight(75);
    for (int i = 0; i < 2; ++i) {
        // Starts a new paragraph just for the second round; otherwise an empty one would stand in
        // front.
        if (i)
            cursor.insertBlock();
        cursor.insertText(QStringLiteral("one "), QTextCharFormat());
        cursor.insertText(QStringLiteral("two"), bold);
        cursor.insertText(QStringLiteral(" three"), QTextCharFormat());
    }
    QString const xml = write(sheet);
    // Six runs share two styles, as equal formats get the same id. The three-run pattern below
    // must then appear once for each paragraph, with the blanks at the run edges kept.
    EXPECT_EQ(count(xml, QStringLiteral("<textStyle ")), 2);
    EXPECT_EQ(count(xml, QStringLiteral("<s style=\"_S0\">one </s>\n<s style=\"_S1\">two</s>\n"
                                        "<s style=\"_S0\"> three</s>\n")),
              2);
    EXPECT_TRUE(xml.contains(QRegularExpression(QStringLiteral("<textStyle id=\"_S1\"[^>]* bold=\"1\"/>"))));
}

TEST(SheetXml, FormulaStyleSharesTheTextCounter)
{
    SheetDocument sheet(nullptr, nullptr, nullptr);
    QTextCursor cursor(&sheet);
    // No formula is registered under 5, yet the object's format still gets its style.
    insertObject(cursor, Sheet::MathObject, 5);
    cursor.insertText(QStringLiteral("x"));
    QString const xml = write(sheet);
    int const s0 = xml.indexOf(QStringLiteral("<textStyle id=\"_S0\""));
    int const m1 = xml.indexOf(QStringLiteral("<mathStyle id=\"_M1\""));
    EXPECT_GE(s0, 0);
    EXPECT_GT(m1, s0);
    // The formula took number 1 from the counter that text styles use, and the "x" shares _S0, so
    // no text style may bear that number.
    EXPECT_FALSE(xml.contains(QStringLiteral("_S1")));
}

TEST(SheetXml, Calculations)
{
    SheetDocument sheet(nullptr, nullptr, nullptr);
    QTextCursor cursor(&sheet);
    // The first calculation has input alone, the second has an output too, so just one cStep may
    // be written.
    insertCalc(cursor, QStringLiteral("1+1"));
    insertCalc(cursor, QStringLiteral("2+2"), QStringLiteral("4"));
    QStringList const lines = bodyLines(write(sheet));
    QString const body = lines.join(QLatin1Char('\n'));
    EXPECT_EQ(count(body, QStringLiteral("<calc style=\"_F0\">")), 2);
    EXPECT_EQ(count(body, QStringLiteral("<kxIn ")), 2);
    EXPECT_EQ(count(body, QStringLiteral("<cStep>")), 1);
    int const first = lines.indexOf(QStringLiteral("<calc style=\"_F0\">"));
    ASSERT_GE(first, 0);
    // The kxIn line is compared with itself, which leaves its attributes open while the lines
    // around it must match exactly.
    EXPECT_EQ(lines.mid(first, 6),
              (QStringList{"<calc style=\"_F0\">", lines[first + 1], "<kxLang>", "<s style=\"_S0\">1+1</s>",
                           "</kxLang>", "</kxIn>"}));
    // Without an output the calculation closes right after its input: six lines, then the end tag.
    EXPECT_EQ(lines[first + 6], QStringLiteral("</calc>"));
    // The single step belongs to the second calculation. The operation comes first, then the
    // output element, then the run with the result and its type.
    int const step = lines.indexOf(QStringLiteral("<cStep>"));
    EXPECT_EQ(lines[step + 1], QStringLiteral("<kxOp name=\"eval\"/>"));
    EXPECT_TRUE(lines[step + 2].startsWith(QStringLiteral("<kxOut style=")));
    EXPECT_TRUE(lines[step + 3].endsWith(QStringLiteral(" kxType=\"_res\">4</s>")));
    // Input runs never carry an output type.
    EXPECT_EQ(count(body, QStringLiteral("kxType=")), 1);
}

TEST(SheetXml, LinksWriteRefBeforeName)
{
    SheetDocument sheet(nullptr, nullptr, nullptr);
    QTextCursor cursor(&sheet);
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("http://x/?a=1&b=2"));
    // Of several anchor names the first is written and the others are dropped.
    link.setAnchorNames({QStringLiteral("here"), QStringLiteral("there")});
    cursor.insertText(QStringLiteral("link"), link);
    QTextCharFormat empty;
    // An anchor with neither target nor name has nothing to link, so it comes out as an ordinary
    // run.
    empty.setAnchor(true);
    cursor.insertText(QStringLiteral("plain"), empty);
    QString const xml = write(sheet);
    EXPECT_TRUE(xml.contains(QStringLiteral("<a ref=\"http://x/?a=1&amp;b=2\" name=\"here\" style=\"_S")));
    EXPECT_TRUE(xml.contains(QRegularExpression(QStringLiteral("<s style=\"_S\\d\">plain</s>"))));
}

// A link pasted from HTML may carry a control character (&#1;) in its target
// or name; it is left out, so that the sheet can be read again.
TEST(SheetXml, LinkAttributesLeaveOutWhatXmlCannotCarry)
{
    SheetDocument sheet(nullptr, nullptr, nullptr);
    QTextCursor cursor(&sheet);
    // The HTML parser turns the two references into the real characters 1 and 27, which then sit
    // in the character format's target and name.
    cursor.insertHtml(QStringLiteral("<a href=\"http://x/&#1;y\" name=\"n&#27;m\">link</a>"));
    QString const xml = write(sheet);
    QXmlStreamReader reader(xml.toUtf8());
    QString ref, name;
    // atEnd() is also true after a parse error, so the loop cannot hang on bad XML, but hasError()
    // has to be asked before the values mean anything.
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("a")) {
            ref = reader.attributes().value(QLatin1String("ref")).toString();
            name = reader.attributes().value(QLatin1String("name")).toString();
        }
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString() << "\n" << xml.toStdString();
    EXPECT_EQ(ref, QStringLiteral("http://x/y"));
    EXPECT_EQ(name, QStringLiteral("nm"));
}

TEST(SheetXml, PlotsAndImagesAreNamedByMemberWithSizesInTwips)
{
    SheetDocument sheet(nullptr, nullptr, nullptr);
    // The ids stand for member names, and the writer turns each id back into its name.
    int const plot = sheet.inlinePlotId(QStringLiteral("_sheet0/plt1.xpd"));
    int const image = sheet.inlineImageId(QStringLiteral("_sheet0/img2.png"));
    QTextCursor cursor(&sheet);
    insertObject(cursor, Sheet::PlotObject, plot);
    insertObject(cursor, Sheet::ImageObject, image, 300, 0.05);
    insertObject(cursor, Sheet::ImageObject, image, 300, 0.05); // same fragment
    insertObject(cursor, Sheet::PlotObject, 999);               // nothing registered
    QString const xml = write(sheet);
    EXPECT_TRUE(xml.contains(QStringLiteral("<plot name=\"_sheet0/plt1.xpd\"/>\n")));
    // 300 pixels * 1440 / 96 = 4500 twips. The 0.05 comes to 0.75 twips, less than one, and no
    // height is written for it.
    EXPECT_EQ(count(xml, QStringLiteral("<img name=\"_sheet0/img2.png\" width=\"4500\"/>\n")), 2);
    // The object with id 999 has no member to name and leaves no element behind.
    EXPECT_EQ(count(xml, QStringLiteral("<plot ")), 1);
    // At 600 dots per inch across, the same 300 pixels are 300 * 1440 / 600 = 720 twips.
    QString const print = write(sheet, QSize(600, 300));
    EXPECT_TRUE(print.contains(QStringLiteral("width=\"720\"")));
}

// A member name with a tab or line break keeps it: a reader turns plain
// ones in attributes into blanks, and the object would lose its member.
TEST(SheetXml, MemberNamesKeepTabsAndLineBreaks)
{
    SheetDocument sheet(nullptr, nullptr, nullptr);
    QString const member = QStringLiteral("_sheet0/i\t1\n.png");
    QTextCursor cursor(&sheet);
    insertObject(cursor, Sheet::ImageObject, sheet.inlineImageId(member));
    // Parsing the output instead of comparing its text leaves open how the writer escapes the two
    // characters; what counts is the name a reader gets.
    QXmlStreamReader reader(write(sheet).toUtf8());
    QString name;
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("img"))
            name = reader.attributes().value(QLatin1String("name")).toString();
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(name, member);
}

TEST(SheetXml, TablesWriteEveryCell)
{
    SheetDocument sheet(nullptr, nullptr, nullptr);
    QTextCursor cursor(&sheet);
    QTextTable* table = cursor.insertTable(2, 3);
    // Row and column count from 0, so this is the last cell. Its text is therefore followed
    // directly by the ends of cell, row and table.
    table->cellAt(1, 2).firstCursorPosition().insertText(QStringLiteral("c"));
    QString const xml = write(sheet);
    EXPECT_TRUE(xml.contains(QStringLiteral("<table style=\"_T0\" rows=\"2\" cols=\"3\">\n<tr>\n<td>\n<p ")));
    EXPECT_EQ(count(xml, QStringLiteral("<tr>")), 2);
    EXPECT_EQ(count(xml, QStringLiteral("<td>")), 6);
    // The five cells without text must still hold a paragraph each.
    EXPECT_EQ(count(xml, QStringLiteral("<td>\n<p ")), 6);
    EXPECT_EQ(count(xml, QStringLiteral(">c</s>\n</p>\n</td>\n</tr>\n</table>\n")), 1);
}

TEST(SheetXml, FramesNestAndNumberTheirStylesWithTables)
{
    SheetDocument sheet(nullptr, nullptr, nullptr);
    QTextCursor cursor(&sheet);
    QTextFrameFormat outer;
    outer.setBorder(2);
    cursor.insertFrame(outer);
    QTextFrameFormat inner;
    inner.setBorder(4);
    // insertFrame leaves the cursor inside the new frame, so this one lands within the outer
    // frame, behind an empty paragraph that the pattern at the end expects.
    cursor.insertFrame(inner);
    cursor.insertText(QStringLiteral("deep"));
    // A fresh cursor moved to the end of the document is outside both frames, so the table is not
    // nested in them.
    QTextCursor end(&sheet);
    end.movePosition(QTextCursor::End);
    end.insertTable(1, 1);
    QString const xml = write(sheet);
    int const f0 = xml.indexOf(QStringLiteral("<frameStyle id=\"_F0\""));
    int const f1 = xml.indexOf(QStringLiteral("<frameStyle id=\"_F1\""));
    // Frames and tables draw from one counter: two frames take 0 and 1, and the table gets 2.
    int const t2 = xml.indexOf(QStringLiteral("<tableStyle id=\"_T2\""));
    EXPECT_TRUE(f0 >= 0 && f1 > f0 && t2 > f1) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QRegularExpression(QStringLiteral("<frame style=\"_F0\">\n<p [^\n]*>\n</p>\n"
                                                                "<frame style=\"_F1\">\n<p [^\n]*>\n<s [^\n]*>deep</s>"))))
        << xml.toStdString();
}

TEST(SheetXml, BulletListsAreWrittenInTheReadersVocabulary)
{
    SheetDocument sheet(nullptr, nullptr, nullptr);
    QTextCursor cursor(&sheet);
    cursor.insertText(QStringLiteral("before"));
    QTextListFormat discs;
    discs.setStyle(QTextListFormat::ListDisc);
    discs.setIndent(1);
    cursor.insertBlock();
    // createList puts the current block into the new list, and blocks inserted after it inherit
    // the membership until they are moved elsewhere.
    QTextList* outer = cursor.createList(discs);
    cursor.insertText(QStringLiteral("one"));
    cursor.insertBlock();
    QTextListFormat numbers;
    numbers.setStyle(QTextListFormat::ListDecimal);
    numbers.setIndent(2);
    cursor.createList(numbers);
    cursor.insertText(QStringLiteral("one.a"));
    cursor.insertBlock();
    // The new block has inherited the numbered list; add() takes it back to the outer one, which
    // continues behind the nested list.
    outer->add(cursor.block());
    cursor.insertText(QStringLiteral("two"));
    cursor.insertBlock();
    QTextBlockFormat continuation;
    continuation.setIndent(1);
    cursor.setBlockFormat(continuation);
    outer->remove(cursor.block());
    // QTextList::remove adds the list's indent to the block's, here 1 + 1 = 2, so the format is
    // set again to return to 1. At that indent the block belongs to the outer list without being
    // an item.
    cursor.setBlockFormat(continuation);
    cursor.insertText(QStringLiteral("more of two"));
    // A plain block format has indent 0 and no list, which ends the outer list.
    cursor.insertBlock(QTextBlockFormat());
    cursor.insertText(QStringLiteral("after"));

    QString const xml = write(sheet);
    EXPECT_TRUE(xml.contains(QStringLiteral("<listStyle id=\"_L0\"")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<listStyle id=\"_L1\" label=\"Decimal\"/>"))) << xml.toStdString();
    QStringList structure;
    // Keeps the list and item tags and reduces each run to its text: the part after the first '>'
    // less the four characters of the end tag.
    for (QString const& line : bodyLines(xml)) {
        if (line.startsWith(QLatin1String("<list")) || line.startsWith(QLatin1String("</list")) ||
            line.startsWith(QLatin1String("<li")) || line.startsWith(QLatin1String("</li")))
            structure << line;
        else if (line.startsWith(QLatin1String("<s ")))
            structure << line.mid(line.indexOf(QLatin1Char('>')) + 1).chopped(4);
    }
    // The nested list stands between the items of the outer one, not inside an item, and the
    // continued paragraph follows its item before the outer list closes.
    EXPECT_EQ(structure, (QStringList{"before", "<list style=\"_L0\">", "<li>", "one", "</li>",
                                      "<list style=\"_L1\">", "<li>", "one.a", "</li>", "</list>", "<li>", "two",
                                      "</li>", "more of two", "</list>", "after"}));
}

TEST(SheetXml, ControlCharactersNeverMakeTheFileUnreadable)
{
    // Seeded: any text the user can paste gives well-formed XML whose runs
    // hold the text less the characters XML cannot carry.
    quint32 const seed = 20261214;
    // A fixed seed gives the same texts in each run, so the round in a failure message is enough
    // to find the text again.
    QRandomGenerator random(seed);
    for (int round = 0; round < 50; ++round) {
        SheetDocument sheet(nullptr, nullptr, nullptr);
        QTextCursor cursor(&sheet);
        QString text;
        for (int i = 0, n = random.bounded(1, 30); i < n; ++i) {
            ushort c;
            switch (random.bounded(4)) {
            case 0: c = ushort(random.bounded(0, 32)); break;
            // These are high surrogates, and no case here yields a low one, so none can become
            // half of a valid pair.
            case 1: c = ushort(random.bounded(0xd800, 0xdc00)); break; // unpaired
            case 2: c = ushort(random.bounded(0xfff0, 0x10000)); break;
            default: c = ushort(random.bounded(32, 0x3000)); break;
            }
            // These would start new blocks or stand for objects and frame borders in Qt's text,
            // while the check below looks at the first block alone.
            if (c == '\n' || c == '\r' || c == 0x2029 || c == 0xfffc || c == 0xfdd0 || c == 0xfdd1)
                c = 'x';
            text += QChar(c);
        }
        cursor.insertText(text);
        QString expected;
        // Starts from the text the document holds, not from the one inserted, so that just the
        // writer is tested. Of 'a', 0x01, a tab, 0xd800 and 0xffff, the 'a' and the tab remain.
        for (QChar c : sheet.begin().text())
            if ((c.unicode() >= 0x20 || c == QLatin1Char('\t')) && !c.isSurrogate() && c.unicode() != 0xfffe &&
                c.unicode() != 0xffff)
                expected += c;
        QXmlStreamReader reader(write(sheet).toUtf8());
        QString runs;
        // Joins the texts of all runs, so it does not matter into how many the writer splits the
        // paragraph.
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("s"))
                runs += reader.readElementText();
        }
        ASSERT_FALSE(reader.hasError()) << "seed " << seed << " round " << round << ": "
                                        << reader.errorString().toStdString();
        EXPECT_EQ(runs, expected) << "seed " << seed << " round " << round;
    }
}

TEST(SheetXml, ADeviceThatStopsTakingBytesThrows3)
{
    SheetDocument sheet(nullptr, nullptr, nullptr);
    QTextCursor(&sheet).insertText(QStringLiteral("text"));
    // Room for nothing, for part of the XML declaration, and for a start that ends further on.
    for (qint64 room : {0, 10, 200}) {
        ShortDevice device(room);
        try {
            sheet.putXml(device, k96);
            // Reached when putXml returns normally; without this a silently shortened file would
            // pass. The loop still goes on to the other sizes.
            ADD_FAILURE() << "no exception with room " << room;
        } catch (IOException const& e) {
            EXPECT_EQ(e.code(), 3);
        }
    }
}
