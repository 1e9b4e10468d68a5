// The help generator on small books: a fault in the source names its file
// and line and writes nothing; links to anchors lead to their headings;
// checked cases are not shown; the terminal's index names every page by
// its title and keywords; a second run over the same source writes
// nothing; a page that goes takes its terminal page with it.
#include "helpdata.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct GenRun {
    int code = -1;
    QString err;
};

GenRun generate(QString const& dir)
{
    QProcess p;
    p.start(QStringLiteral(KXHELPGEN),
            {dir + QStringLiteral("/book.kxh"), dir + QStringLiteral("/out/h.zelhlp"),
             dir + QStringLiteral("/tty")});
    p.waitForFinished(60000);
    return GenRun{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                  QString::fromUtf8(p.readAllStandardError())};
}

void write(QString const& path, QByteArray const& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// A book of one chapter file in a new folder below the private home.
QString makeBook(QByteArray const& chapter)
{
    QTemporaryDir temp(QDir::currentPath() + QStringLiteral("/bookXXXXXX"));
    temp.setAutoRemove(false);
    QString const dir = temp.path();
    write(dir + QStringLiteral("/book.kxh"), "@book B\n@version 1\n@chapters c.kxh\n");
    write(dir + QStringLiteral("/c.kxh"), chapter);
    return dir;
}

QByteArray const kGood =
    "@chapter index\n@title Start\n\nSee [[sq]].\n\n"
    "@page sq\n@title sq\n@cmd sqrt The square root.\n@call sqrt(x)\n\n>> sqrt(4)\n2.0\n";

TEST(HelpGenerator, AFaultInTheSourceNamesItsLineAndWritesNothing)
{
    struct Case {
        QByteArray chapter;
        char const* message;
    } const cases[] = {
        {kGood + "\nSee [[nowhere]].\n",
         "c.kxh:14: link to 'nowhere', which is no page and no command"},
        {kGood + "@page sq\n@title again\n", "c.kxh:13: page 'sq' defined twice"},
        {kGood + "@page p2\n@title P\n@cmd sqrt Again.\n@call sqrt(y)\n>> 1\n1\n",
         "c.kxh:15: command 'sqrt' documented twice"},
        {kGood + "@page p3\n@title P\n@cmd sin The sine.\n@call sin(x)\n",
         "c.kxh:13: page 'p3' has no example"},
        {kGood + "@arg x\n", "c.kxh:13: @arg wants 'what | text'"},
        {kGood + "@colour red\n", "c.kxh:13: unknown directive @colour"},
        {"text first\n" + kGood, "c.kxh:1: text before the first page"},
        // Anchors are checked like pages.
        {kGood + "\nSee [[sq#nowhere]].\n",
         "c.kxh:14: link to 'sq#nowhere', which is no anchor of page 'sq'"},
        {kGood + "@result see [[index#Top]].\n",
         "c.kxh:13: link to 'index#Top', which is no anchor of page 'index'"},
        // Control characters would make the help file unreadable XML.
        {kGood + "@summary A \x1b[1mbold\x1b[0m word.\n",
         "c.kxh:13: control character U+001B (not allowed in help text)"},
        {kGood + "\nA form\x0c feed.\n", "c.kxh:14: control character U+000C"},
        {kGood + "\nNot a character: \xef\xbf\xbf.\n", "c.kxh:14: control character U+FFFF"},
        {kGood + "\nA\x01.\n", "c.kxh:14: control character U+0001"},
        // A zero byte is refused as well, not taken for the end of its line.
        {kGood + QByteArray("@summary A\0B.\n", 14), "c.kxh:13: control character U+0000"},
        // The terminal finds a page by its title.
        {kGood + "@page p5\n@title SQ\n", "c.kxh:13: title 'SQ' is also that of page 'sq'"},
        {kGood + "@page p6\n@title sqrt\n", "c.kxh:13: title 'sqrt' is also that of page 'sq'"},
        {kGood + "@key what?\n", "c.kxh:6: 'what?' cannot be looked up at the terminal"},
        // A checked case is no example.
        {kGood + "@page p7\n@title P\n@cmd sin The sine.\n@call sin(x)\n?> sin(0)\n0.0\n",
         "c.kxh:13: page 'p7' has no example"},
    };
    for (Case const& c : cases) {
        QString const dir = makeBook(c.chapter);
        GenRun const r = generate(dir);
        EXPECT_EQ(r.code, 1) << c.message;
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/out/h.zelhlp"))) << c.message;
    }
}

TEST(HelpGenerator, AFaultInTheBookFileNamesItsLine)
{
    struct Case {
        QByteArray book;
        char const* message;
    } const cases[] = {
        {"@book B\x07\n@version 1\n@chapters c.kxh\n", "book.kxh:1: control character U+0007"},
        {QByteArray("@book A\0B\n@version 1\n@chapters c.kxh\n", 37),
         "book.kxh:1: control character U+0000"},
    };
    for (Case const& c : cases) {
        QString const dir = makeBook(kGood);
        write(dir + QStringLiteral("/book.kxh"), c.book);
        GenRun const r = generate(dir);
        EXPECT_EQ(r.code, 1) << c.message;
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
    }
}

TEST(HelpGenerator, LinksToAnchorsLeadToTheirHeadingsAndCheckedCasesAreNotShown)
{
    QString const dir = makeBook(
        "@chapter index\n@title Start\n@key beginning\n@key Sq\n\n"
        "See [[index#top]], [[sq#floats-and-digits]], [[sqrt#calling-forms|the forms]] and "
        "[[sq#examples]].\n\n"
        "@page sq\n@title sq\n@cmd sqrt The square root.\n@key SQRT\n@call sqrt(x)\n\n"
        "## Floats and DIGITS\n\nText.\n\n>> sqrt(4)\n2.0\n?> sqrt(9)\n3.0\n");
    GenRun const r = generate(dir);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QMap<QString, QByteArray> const members = readZip(dir + QStringLiteral("/out/h.zelhlp"));
    ShippedPage const index = readPage(members.value(QStringLiteral("index.xml")));
    EXPECT_EQ(index.links.join(' ').toStdString(),
              "index.xml#top sq.xml#floats-and-digits sq.xml#calling-forms sq.xml#examples sq.xml");
    EXPECT_TRUE(index.anchors.contains(QStringLiteral("top")));
    // A bare link to an anchor shows the heading, to "top" the title.
    EXPECT_TRUE(index.blocks.contains(
        QStringLiteral("See Start, Floats and DIGITS, the forms and Example.")))
        << index.blocks.join('|').toStdString();

    ShippedPage const sq = readPage(members.value(QStringLiteral("sq.xml")));
    EXPECT_EQ(sq.anchors, (QSet<QString>{"top", "calling-forms", "floats-and-digits", "examples"}));
    ASSERT_EQ(sq.examples.size(), 1);
    EXPECT_EQ(sq.examples[0].input, QStringLiteral("sqrt(4)"));
    QFile tty(dir + QStringLiteral("/tty/sq.help"));
    ASSERT_TRUE(tty.open(QIODevice::ReadOnly));
    QByteArray const text = tty.readAll();
    EXPECT_TRUE(text.contains(">> sqrt(4)")) << text.constData();
    EXPECT_FALSE(text.contains("sqrt(9)")) << text.constData();

    // The terminal's index: commands, titles, page names and keywords; a
    // name in another case stays when it leads to the same page (SQRT), and
    // goes when it would lead elsewhere (Sq, a keyword of index).
    QFile indexFile(dir + QStringLiteral("/tty/.kalixhelpindextty"));
    ASSERT_TRUE(indexFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(indexFile.readAll(), QByteArray("beginning\\\\index\n"
                                              "index\\\\index\n"
                                              "sq\\\\sq\n"
                                              "SQRT\\\\sq\n"
                                              "sqrt\\\\sq\n"
                                              "Start\\\\index\n"));
}

TEST(HelpGenerator, ASecondRunWritesNothingAndAGonePageLeavesTheTerminal)
{
    QString const dir = makeBook(kGood);
    ASSERT_EQ(generate(dir).code, 0);
    QString const help = dir + QStringLiteral("/out/h.zelhlp");
    QStringList const files = {help, dir + QStringLiteral("/tty/sq.help"),
                               dir + QStringLiteral("/tty/index.help"),
                               dir + QStringLiteral("/tty/.kalixhelpindextty")};
    // Back-date the outputs: a run that writes one gives it a new time.
    QDateTime const old = QDateTime::currentDateTime().addDays(-1);
    for (QString const& f : files) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << f.toStdString();
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    ASSERT_EQ(generate(dir).code, 0);
    for (QString const& f : files)
        EXPECT_EQ(QFileInfo(f).lastModified(), old) << f.toStdString() << " written again";

    write(dir + QStringLiteral("/c.kxh"), "@chapter index\n@title Start\n\nNothing else.\n");
    ASSERT_EQ(generate(dir).code, 0);
    EXPECT_NE(QFileInfo(help).lastModified(), old);
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/tty/sq.help")));
    QFile index(dir + QStringLiteral("/tty/.kalixhelpindextty"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    EXPECT_EQ(index.readAll(), QByteArray("index\\\\index\nStart\\\\index\n"));
}

}  // namespace
