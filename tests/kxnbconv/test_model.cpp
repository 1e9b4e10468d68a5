// Seeded random older-format notebooks against a model of the conversion:
// the text of every line, in every kind of region, font and code page, comes
// back in the paragraphs and calculations the line kinds call for.
#include "pqn_test.h"

#include "shell_test.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTextCodec>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Joins the lines within one input or one output. Joined text paragraphs get a plain space
// instead.
QString const kSep(QChar(0x2028));

// A line of the old notebook: its region code and its RTF with the text that
// the line should give.
struct Line {
    // Written as the \ri value; regionKind() turns it into the kind of line.
    int rightIndent;
    QByteArray rtf;
    QString text;
    // Decides whether a following text line may join this one. It is not the same as empty text: a
    // line holding only a double-byte character stays blank, while one holding only \'01 gives no
    // text and is not blank.
    bool blank = true; // no single-byte character other than space and tab
};

// A block of the converted sheet: a text paragraph, or a calculation with
// its input and, when it has one, its output.
struct Block {
    bool calc = false;
    QString text, input, output;
    // Tells a calculation with an empty output from one with no output at all.
    bool hasOutput = false;
    bool operator==(Block const& o) const
    {
        return calc == o.calc && text == o.text && input == o.input && output == o.output
               && hasOutput == o.hasOutput;
    }
};

std::string describe(std::vector<Block> const& blocks)
{
    std::ostringstream out;
    for (Block const& b : blocks) {
        if (b.calc)
            out << "calc[" << b.input.toStdString() << "]" << (b.hasOutput ? "->[" : "") << b.output.toStdString()
                << (b.hasOutput ? "]" : "") << '\n';
        else
            out << "p[" << b.text.toStdString() << "]\n";
    }
    return out.str();
}

// One piece of text: the RTF, the characters it gives, and whether it
// clears the blank flag of its line.
struct Piece {
    char const* rtf;
    char const* utf8;
    bool printed;
};

// Pieces are strung together in random order, so none may affect the next. Control words end in
// the space that delimits them, which keeps a following " " piece as text, and font or style
// changes are closed by a group or an explicit off word. The font numbers refer to the table in
// the test's head string.
Piece const kPieces[] = {
    {"a", "a", true}, {"Z", "Z", true}, {"0", "0", true}, {" ", " ", false},
    {"\\tab ", "\t", false}, {"<", "<", true}, {">", ">", true}, {"&", "&", true},
    {"\"", "\"", true}, {"'", "'", true}, {"]]>", "]]>", true}, {"\\\\", "\\", true},
    {"\\{", "{", true}, {"\\}", "}", true}, {"\\ldblquote ", "\"", true},
    {"\\'e9", "\xc3\xa9", true}, {"\\'80", "\xe2\x82\xac", true}, {"\\'a0", "\xc2\xa0", true},
    {"\\'01", "", true}, {"\\'1f", "", true}, {"\\'00", "", false}, {"\\u945 ?", "?", true},
    {"{\\f2 \\'44}", "\xce\x94", true}, {"{\\f2 p}", "\xcf\x80", true},
    {"{\\f3 \\'82\\'a0}", "\xe3\x81\x82", false}, {"{\\f3 x}", "x", true},
    {"{\\b b}", "b", true}, {"{\\i\\fs30\\cf1 i}", "i", true}, {"\\ul u\\ulnone ", "u", true},
    {"{\\*\\unknown skipped}", "", false}, {"{\\info{\\title t}}", "", false},
    {"{\\f4 w}", "", true}, {"\\\r\n", "", false},
};

Line randomLine(QRandomGenerator& random)
{
    // Four of the ten codes give plain text and each other kind has one or two, so text lines
    // often meet and joining is exercised.
    static int const codes[] = {0, 4, 8, -1, 5, 7, 1, 3, 6, 2};
    Line line;
    line.rightIndent = codes[random.bounded(int(sizeof codes / sizeof *codes))];
    line.rtf = "\\pard\\ri" + QByteArray::number(line.rightIndent);
    // Indent and alignment do not enter expected(), so they must not change how lines are joined
    // into blocks.
    if (random.bounded(3) == 0)
        line.rtf += "\\li" + QByteArray::number(int(random.bounded(4)) * 360);
    if (random.bounded(4) == 0)
        line.rtf += "\\qc";
    line.rtf += random.bounded(2) ? "\\plain\\f0 " : "\\plain\\f1 ";
    // A third of the lines are empty; the others have 1 to 11 pieces.
    int const n = random.bounded(3) == 0 ? 0 : int(random.bounded(1, 12));
    for (int i = 0; i < n; ++i) {
        Piece const& p = kPieces[random.bounded(int(sizeof kPieces / sizeof *kPieces))];
        line.rtf += p.rtf;
        line.text += QString::fromUtf8(p.utf8);
        if (p.printed)
            line.blank = false;
    }
    line.rtf += "\\par\r\n";
    return line;
}

// The kinds are 1 text, 2 input, 3 continued input, 4 output and 5 continued output. Codes not
// listed, such as 0, 4, 8 and -1, count as text.
int regionKind(int rightIndent)
{
    switch (rightIndent) {
    case 5: case 7: return 2;
    case 1: case 3: return 3;
    case 6: return 4;
    case 2: return 5;
    default: return 1;
    }
}

// The blocks that the region rules make of the lines.
std::vector<Block> expected(std::vector<Line> const& lines, bool breakLines)
{
    // For codes 5, 1, 6, 2 with texts a, b, c, d the kinds are 2, 3, 4, 5, and the result is a
    // single calculation with input a and b and output c and d, each pair joined by kSep. A
    // further code 6 would then open a new calculation with an empty input.
    std::vector<Block> blocks;
    // Zero matches no kind, so the first line always opens a block and back() is never called on
    // an empty vector.
    int prev = 0;
    bool prevBlank = true;
    for (Line const& line : lines) {
        int const k = regionKind(line.rightIndent);
        int kind = k;
        switch (k) {
        case 1:
            // Only the previous line's blankness counts. Lines "a", "" and "b" give "a " and then
            // "b": the empty line is joined to the first, but nothing is joined to the empty line.
            if (prev == 1 && !prevBlank && !breakLines)
                blocks.back().text += QLatin1Char(' ') + line.text;
            else
                blocks.push_back(Block{false, line.text, {}, {}, false});
            break;
        case 2:
            blocks.push_back(Block{true, {}, line.text, {}, false});
            break;
        case 3:
            if (prev == 2 || prev == 3) {
                blocks.back().input += kSep + line.text;
            } else {
                blocks.push_back(Block{true, {}, line.text, {}, false});
                // A continuation with no input before it acts as the first line of an input.
                kind = 2;
            }
            break;
        default:
            if (k == 5 && (prev == 4 || prev == 5)) {
                blocks.back().output += kSep + line.text;
            } else if (prev == 2 || prev == 3) {
                blocks.back().hasOutput = true;
                blocks.back().output = line.text;
                kind = 4;
            } else {
                // An output that follows no input gets a calculation of its own. As kind 4, it can
                // be extended by a later continued output, even if it came from one itself.
                blocks.push_back(Block{true, {}, {}, line.text, true});
                kind = 4;
            }
            break;
        }
        // Keeps the adjusted kind and not the line's own, since the next line depends on the role
        // this one took.
        prev = kind;
        prevBlank = line.blank;
    }
    return blocks;
}

QByteArray sheetOf(QString const& path)
{
    std::map<std::string, QByteArray> members;
    zipMembers(path, members);
    // A missing member comes back as an empty array, which blocksOf() reports as not well formed.
    return members["_sheet0.xml"];
}

// The blocks of a converted sheet; problems of its structure go to error.
std::vector<Block> blocksOf(QByteArray const& sheet, std::string& error)
{
    std::vector<Block> blocks;
    std::set<QString> textStyles, paraStyles;
    QXmlStreamReader xml(sheet);
    // Points at the string inside the last block that takes the text. push_back() can move the
    // blocks, so the pointer is set after the block is added and cleared at the closing tag.
    QString* into = nullptr;
    int spanDepth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        QString const name = xml.name().toString();
        if (xml.isStartElement()) {
            QString const style = xml.attributes().value(QLatin1String("style")).toString();
            QString const id = xml.attributes().value(QLatin1String("id")).toString();
            // The sheet is read in one pass, so a style counts as declared only if it comes before
            // its first use.
            if (name == QLatin1String("textStyle"))
                textStyles.insert(id);
            else if (name == QLatin1String("paraStyle"))
                paraStyles.insert(id);
            if (name == QLatin1String("p")) {
                blocks.push_back(Block{});
                into = &blocks.back().text;
            } else if (name == QLatin1String("calc")) {
                blocks.push_back(Block{});
                blocks.back().calc = true;
            } else if (name == QLatin1String("kxLang")) {
                into = &blocks.back().input;
            } else if (name == QLatin1String("kxOut")) {
                if (blocks.back().hasOutput)
                    error += "a second output in one calculation\n";
                blocks.back().hasOutput = true;
                into = &blocks.back().output;
            } else if (name == QLatin1String("s")) {
                ++spanDepth;
                if (!textStyles.count(style))
                    error += "span of undeclared style " + style.toStdString() + '\n';
            }
            // For an input the style is checked on kxIn, while its text is collected from kxLang.
            if ((name == QLatin1String("p") || name == QLatin1String("kxIn") || name == QLatin1String("kxOut"))
                && !paraStyles.count(style))
                error += "paragraph of undeclared style " + style.toStdString() + '\n';
        } else if (xml.isEndElement()) {
            if (name == QLatin1String("s"))
                --spanDepth;
            else if (name == QLatin1String("p") || name == QLatin1String("kxLang") || name == QLatin1String("kxOut"))
                into = nullptr;
        } else if (xml.isCharacters()) {
            // Text counts only within a span. Outside one, whitespace between blocks is ignored,
            // but inside a paragraph, input or output only a lone newline is accepted.
            if (spanDepth > 0 && into)
                *into += xml.text();
            else if (!xml.isWhitespace() || (into && xml.text() != QLatin1String("\n")))
                error += "text outside a span: [" + xml.text().toString().toStdString() + "]\n";
        }
    }
    if (xml.hasError())
        error += "not well formed: " + xml.errorString().toStdString() + '\n';
    return blocks;
}

} // namespace

// Each round builds random lines, converts them together as one notebook and compares the blocks
// read from the sheet with those that expected() derives from the same lines.
TEST(PqnConvertModel, LinesComeBackInTheirBlocks)
{
    ConversionRun run(46);
    QString const target = run.dir + QStringLiteral("/out.kq");
    QByteArray const head =
        "\\pqn140{\\rtf1\\ansi\\ansicp1252{\\fonttbl{\\f0\\froman\\fcharset0 Times;}"
        "{\\f1\\fmodern\\fcharset0 Courier;}{\\f2\\froman\\fcharset2 Symbol;}"
        "{\\f3\\fnil\\fcharset128 Mincho;}{\\f4\\fdecor\\fcharset2 Wingdings;}}"
        "{\\colortbl;\\red255\\green0\\blue0;}\r\n";
    for (int round = 0; round < 200; ++round) {
        std::vector<Line> lines(size_t(run.random.bounded(1, 14)));
        QByteArray rtf = head;
        for (Line& line : lines) {
            line = randomLine(run.random);
            rtf += line.rtf;
        }
        rtf += "}";
        bool const breakLines = run.random.bounded(2) == 0;
        writeFile(run.source, rtf);
        int code;
        {
            QuietConverter c;
            c.setBreakLines(breakLines);
            code = c.convert(run.source, target);
        }
        std::string const what = "seed " + std::to_string(run.seed) + " round " + std::to_string(round)
                                 + (breakLines ? " break lines" : "") + "\ninput: " + rtf.constData();
        ASSERT_EQ(code, 0) << what;
        std::string error;
        std::vector<Block> const got = blocksOf(sheetOf(target), error);
        std::vector<Block> const want = expected(lines, breakLines);
        // Does not stop the test, so a structural problem is reported along with any difference in
        // the blocks below.
        EXPECT_EQ(error, "") << what;
        ASSERT_TRUE(got == want) << what << "\nwant:\n" << describe(want) << "got:\n" << describe(got);
    }
}
