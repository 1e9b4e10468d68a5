// Command, keyword, page and bookmark look-ups, and the real index of the
// fixture help files read by independent tools.
#include "help_test.h"

#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Checks the look-ups of a HelpIndex against small hand-written help content and against real
// fixture files. The two suite classes each build one shared index in SetUpTestSuite, and their
// look-up tests query it through sIndex. The bookmark test uses an index of its own in a fresh
// folder. The last test builds an index from two fixture files, then has outside programs count
// its database records and parse its XML. Expected lists put capitals before small letters, which
// relies on the collation that main pins.
class LookUps : public SharedIndexSuite<LookUps> {
protected:
    static void SetUpTestSuite()
    {
        HelpSpec spec;
        // The titles separate the switches: "Plot2d" beside "plot" differs in case, "xplot" holds
        // "plot" away from its start, and "Zeta" is a keyword but no command.
        spec.helpContent = "<help><content title=\"Cmds\"><section title=\"All\" ref=\"index.xml\">"
                           "<cmd title=\"plot\">p</cmd><cmd title=\"Plot2d\">p2</cmd>"
                           "<cmd title=\"plotfunc\">pf</cmd><cmd title=\"xplot\">x</cmd>"
                           "<cmd title=\"sinh\">s</cmd><keyword title=\"Zeta\"/>"
                           "</section></content></help>";
        spec.searchIndex = "<index><s n=\"index.xml\" i=\"0\"/></index>";
        useIndex(spec, "c.zelhlp");
    }
    // EXPECT_TRUE rather than ASSERT_TRUE, because the fatal form needs a function that returns
    // void. The list starts empty, so the answer holds just what this one search found.
    static QStringList search(QString const& text, bool substring, bool caseSensitive, bool similar)
    {
        QStringList names;
        EXPECT_TRUE(sIndex->searchCommands(text, substring, caseSensitive, similar, names));
        return names;
    }
};

TEST_F(LookUps, CommandsByPrefixSubstringAndSimilarity)
{
    // The empty text lists every command, whatever the switches.
    QStringList all{"kept"};
    // Names are added to what the list already holds and the whole is then sorted: "kept" survives
    // and ends up between "Plot2d" and "plot".
    EXPECT_TRUE(sIndex->searchCommands("", true, true, true, all));
    EXPECT_EQ(all, (QStringList{"Plot2d", "kept", "plot", "plotfunc", "sinh", "xplot"}));
    EXPECT_EQ(search("plot", false, false, false), (QStringList{"Plot2d", "plot", "plotfunc"}));
    EXPECT_EQ(search("PLOT", false, false, false), (QStringList{"Plot2d", "plot", "plotfunc"}));
    // Case now counts, so "Plot2d" drops out. With the substring switch on as well, "xplot" joins
    // in the next check while "Plot2d" stays out.
    EXPECT_EQ(search("plot", false, true, false), (QStringList{"plot", "plotfunc"}));
    EXPECT_EQ(search("plot", true, true, false), (QStringList{"plot", "plotfunc", "xplot"}));
    EXPECT_EQ(search("sin", false, false, true), QStringList{"sinh"});
    // With the substring switch off, the leading "zz" is enough to rule out "sinh"; the same query
    // finds it below once the switch is on.
    EXPECT_EQ(search("zzsin", false, false, true), QStringList());
    // Some suffix of the query scores above 75, or none does.
    EXPECT_EQ(search("zzsin", true, false, true), QStringList{"sinh"});
    EXPECT_EQ(search("zzsinq", true, false, true), QStringList());
}

// Help requests of the kernel: patterns as the terminal reads them, and the
// names it proposes for a topic that names none.
class HelpRequests : public SharedIndexSuite<HelpRequests> {
protected:
    static void SetUpTestSuite()
    {
        HelpSpec spec;
        QByteArray cmds;
        // "Ex" differs from its neighbours in case, the plot:: names hold colons and digits, and
        // "*" is a command whose own name looks like a pattern.
        for (char const* name : {"igcd", "igcdex", "ilcm", "exp", "expand", "expr", "extop", "Ex",
                                 "plot", "plot::Function2d", "plot::Function3d", "plot::Point2d",
                                 "sin", "*"})
            cmds += QByteArray("<cmd title=\"") + name + "\">c</cmd>";
        spec.helpContent = "<help><content title=\"Cmds\"><section title=\"All\" ref=\"index.xml\">" +
                           cmds + "</section></content></help>";
        spec.searchIndex = "<index><s n=\"index.xml\" i=\"0\"/></index>";
        useIndex(spec, "r.zelhlp");
    }
};

TEST_F(HelpRequests, PatternsMatchWholeNames)
{
    struct Case {
        char const* pattern;
        bool caseSensitive;
        QStringList names;
    };
    // A pattern has to cover the name from end to end: "e*p" takes "exp" and "extop" but not
    // "expand", and "plot::*" leaves out plain "plot". In "*x*p*" the "p" must follow the "x", so
    // "Ex" fails even with case ignored.
    Case const cases[] = {
        {"ex*", false, {"Ex", "exp", "expand", "expr", "extop"}},
        {"ex*", true, {"exp", "expand", "expr", "extop"}},
        {"EX*", false, {"Ex", "exp", "expand", "expr", "extop"}},
        {"igc?", false, {"igcd"}},        // "?" takes one character
        {"igcd?", false, {"igcd"}},       // or none
        {"i?c?", false, {"igcd", "ilcm"}},
        {"*2d", false, {"plot::Function2d", "plot::Point2d"}},
        {"plot::*", false, {"plot::Function2d", "plot::Function3d", "plot::Point2d"}},
        {"*x*p*", false, {"exp", "expand", "expr", "extop"}},
        {"e*p", false, {"exp", "extop"}},
        {"zz*", false, {}},
    };
    for (Case const& c : cases) {
        QStringList names;
        // A failed call ends the test here, as comparing the names would then tell nothing about
        // the pattern.
        ASSERT_TRUE(sIndex->matchCommands(c.pattern, c.caseSensitive, names));
        EXPECT_EQ(names, c.names) << c.pattern;
    }
    EXPECT_TRUE(HelpIndex::isHelpPattern("ex*"));
    EXPECT_TRUE(HelpIndex::isHelpPattern("?"));
    // A lone star, bare or in backquotes, counts as the operator and not as a wildcard, and so
    // does the quoted double star. "exp" has no wildcard at all.
    for (char const* op : {"*", "`*`", "`**`", "exp"})
        EXPECT_FALSE(HelpIndex::isHelpPattern(op)) << op;
}

TEST_F(HelpRequests, SimilarNamesAsTheTerminalProposesThem)
{
    struct Case {
        char const* topic;
        QStringList names;
    };
    // The topics are near misses of known names: swapped letters in "igdc" and "expnad", other
    // case in "PLOT", a missing letter in "plot::Functon2d". The last of these is close enough to
    // two names, so both are proposed.
    Case const cases[] = {
        {"igdc", {"igcd"}},
        {"expnad", {"expand"}},
        {"PLOT", {"plot"}},
        {"plot::Functon2d", {"plot::Function2d", "plot::Function3d"}},
        {"igcd", {"igcdex"}},     // the name itself is no proposal
        {"qqqq", {}},
    };
    for (Case const& c : cases) {
        QStringList names;
        ASSERT_TRUE(sIndex->similarCommands(c.topic, names));
        EXPECT_EQ(names, c.names) << c.topic;
    }
}

TEST_F(LookUps, KeywordsPagesAndMissingRecords)
{
    // Five command titles and "Zeta" make six: commands count as keywords too.
    ASSERT_EQ(sIndex->numKeywords(), 6);
    EXPECT_EQ(sIndex->keywords(0, 6), (QStringList{"Plot2d", "Zeta", "plot", "plotfunc", "sinh", "xplot"}));
    // Begins at position 4 and asks for more than is left; the answer stops at the last keyword
    // instead of failing.
    EXPECT_EQ(sIndex->keywords(4, 10), (QStringList{"sinh", "xplot"}));
    EXPECT_EQ(sIndex->searchKeyword("plot"), 0);   // begins the first keyword
    // A miss answers 0, the same as a hit on the first keyword, so the number alone does not tell
    // a caller whether anything matched.
    EXPECT_EQ(sIndex->searchKeyword("qqq"), 0);    // begins none
    // Case is ignored and a beginning suffices: "zet" finds "Zeta" at position 1, although the
    // sorted list puts it before "plot".
    EXPECT_EQ(sIndex->searchKeyword("zet"), 1);
    EXPECT_EQ(sIndex->searchKeyword("sin"), 4);
    EXPECT_EQ(sIndex->keywordTopics("Zeta"), QStringList{"Cmds: All"});
    EXPECT_EQ(sIndex->keywordUrl("Zeta", 0), QUrl("zelhlp:/c.zelhlp/index.xml"));
    // "Zeta" stands in one section only, so topic 0 is its last one and topic 1 gives an empty
    // URL.
    EXPECT_TRUE(sIndex->keywordUrl("Zeta", 1).isEmpty());
    EXPECT_EQ(sIndex->pageTitle(0), "Cmds: All");
    {
        WarningCollector w;
        // The top byte of a hit holds its count, here 5. The look-up takes the number whole and
        // misses, though page 0 exists, while the warning names just the lower parts, both 0.
        EXPECT_TRUE(sIndex->pageTitle(0x05000000).isEmpty());
        EXPECT_TRUE(sIndex->commandUrl("nothing").isEmpty());
        EXPECT_TRUE(sIndex->keywordTopics("nothing").isEmpty());
        // The messages are compared as a complete list in the order of the three calls, so an
        // extra or a missing warning fails as well.
        EXPECT_EQ(w.messages, (QStringList{"No help found for page id '0,0'", "No help found for command 'nothing'",
                                           "No data found for keyword 'nothing'"}));
    }
    EXPECT_EQ(sIndex->commandInfo("Plot2d"), "p2");
}

TEST_F(LookUps, BookmarksRoundTrip)
{
    QString const dir = makeTempDir();
    HelpIndexSetup setup;
    setup.dataDir = dir;
    // Only the data folder is set; bookmarks need no help files.
    HelpIndex index(setup);
    QListWidget list;
    list.addItem("stays");
    // The fresh folder has no bookmark file yet: the call answers false and must leave the rows
    // already in the list alone.
    EXPECT_FALSE(index.makeBookmarkList(&list));
    EXPECT_EQ(list.count(), 1);
    list.clear();
    ASSERT_TRUE(index.saveBookmarksList(&list));
    QFile file(dir + "/help_bookmarks.xml");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // An empty list still writes a complete document. The check is byte for byte, so any change of
    // layout shows here.
    EXPECT_EQ(file.readAll(), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<content>\n</content>\n"));
    file.close();

    // Passing the list as parent adds the item to it and makes the list its owner, so nothing
    // deletes it here. The ampersand, quotes and angle brackets would break the XML if they were
    // written unescaped.
    auto* item = new QListWidgetItem("A & \"B\"", &list);
    item->setToolTip("Tip <1>");
    item->setData(Qt::UserRole, QUrl("zelhlp:/c.zelhlp/index.xml#x"));
    ASSERT_TRUE(index.saveBookmarksList(&list));
    QListWidget back;
    // Reads into a second list, so what is compared can only have come from the file.
    ASSERT_TRUE(index.makeBookmarkList(&back));
    ASSERT_EQ(back.count(), 1);
    EXPECT_EQ(back.item(0)->text(), "A & \"B\"");
    EXPECT_EQ(back.item(0)->toolTip(), "Tip <1>");
    EXPECT_EQ(back.item(0)->data(Qt::UserRole).toUrl(), QUrl("zelhlp:/c.zelhlp/index.xml#x"));
}

// Runs a program for at most 30 seconds and joins its output and error text, so that a failed
// check can print whatever the tool said.
QString run(QString const& program, QStringList const& args, int* code)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    *code = p.exitCode();
    return QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
}

TEST(RealIndex, FixtureHelpFilesAnswerEveryLookUp)
{
    QString const dir = makeTempDir();
    auto index = makeIndex(dir, {QFileInfo(fixtureHelpFile("refbook")), QFileInfo(fixtureHelpFile("extras"))});
    std::vector<uint32_t> pages;
    ASSERT_TRUE(index->searchText("plotting functions", true, pages));
    ASSERT_EQ(pages.size(), 2u);
    // Page 1 of file 0: the reference book was given first, so its file number adds nothing to the
    // id, and the count is no longer in the top byte.
    EXPECT_EQ(pages[0], 1u);
    EXPECT_EQ(index->pageUrl(pages[0]), QUrl("zelhlp:/refbook.zelhlp/plot.xml"));
    EXPECT_EQ(index->pageTitle(pages[0]), "Reference: Plotting");
    QStringList names;
    ASSERT_TRUE(index->searchCommands("plo", false, true, false, names));
    EXPECT_EQ(names, (QStringList{"plot", "plotfunc"}));
    EXPECT_EQ(index->commandUrl("plot"), QUrl("zelhlp:/refbook.zelhlp/plot.xml"));

    QTreeWidget content, topics;
    ASSERT_TRUE(index->makeContentTree(&content));
    // The trees follow the sort names and not the order of the files, so the reference book, given
    // first, is item 1. The counts are asserted first because an item out of range comes back as
    // null.
    ASSERT_EQ(content.topLevelItemCount(), 2);
    EXPECT_EQ(content.topLevelItem(0)->text(0), "Extras");   // sort names "Extras" < "reference"
    EXPECT_EQ(content.topLevelItem(1)->child(0)->data(0, Qt::UserRole).toString(), "plot.xml");
    ASSERT_TRUE(index->makeTopicsTree(&topics));
    ASSERT_EQ(topics.topLevelItemCount(), 2);
    ASSERT_EQ(topics.topLevelItem(1)->childCount(), 2);
    // The topics tree holds complete URLs, whereas the content tree above holds the bare page name
    // "plot.xml".
    EXPECT_EQ(topics.topLevelItem(1)->child(1)->data(0, Qt::UserRole).toUrl(),
              QUrl("zelhlp:/refbook.zelhlp/plot.xml"));

    // Independent readers accept the files.
    struct Db {
        char const* file;
        int records;
    } const dbs[] = {{"command_index.db", 4}, {"help_index_data.db", 8}, {"search_index.db", 3}, {"page_index.db", 4}};
    for (Db const& db : dbs) {
        int code = -1;
        QString const out = run(QString::fromLocal8Bit(qgetenv("GDBMTOOL")), {"-r", dir + "/" + db.file, "count"}, &code);
        EXPECT_EQ(code, 0) << out.toStdString();
        // Takes the first run of digits in the joined output. Without one the capture is empty and
        // toInt gives 0, which matches none of the expected counts.
        QRegularExpressionMatch const m = QRegularExpression("(\\d+)").match(out);
        EXPECT_EQ(m.captured(1).toInt(), db.records) << db.file << ": " << out.toStdString();
    }
    for (char const* xml : {"help_content.xml", "help_topics.xml"}) {
        int code = -1;
        // With --noout the tool only parses, so exit code 0 means the file is well-formed.
        QString const out = run(QString::fromLocal8Bit(qgetenv("XMLLINT")), {"--noout", dir + "/" + xml}, &code);
        EXPECT_EQ(code, 0) << xml << ": " << out.toStdString();
    }
}

}  // namespace
