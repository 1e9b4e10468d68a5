// The records the builder writes, how help files merge, and when the index
// is rebuilt.
#include "help_test.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProgressDialog>
#include <QSettings>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that can not be opened reads as empty, the same as an empty one, so comparing with
// expected contents also fails when the file is missing.
QByteArray readAll(QString const& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Takes int so that values above 127, such as 0xff, can be listed without a cast. Zero bytes are
// kept, since each value is appended as one char.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray b;
    for (int const x : list)
        b.append(char(x));
    return b;
}

// A string record: the text and its zero byte.
QByteArray z(char const* text)
{
    // The text must hold no zero byte of its own, as the conversion stops at the first. Callers
    // split a literal after \x01 when a hex digit follows: in "\x01Big" the B would be read as
    // part of the escape.
    return QByteArray(text) + '\0';
}

// n copies of before, a number from 0 on and after.
QByteArray many(int n, QByteArray const& before, char const* after)
{
    QByteArray out;
    // The 40 bytes for each copy are only a guess to save reallocations; longer copies still fit,
    // because the array grows as needed.
    out.reserve(n * 40);
    for (int i = 0; i < n; ++i)
        out += before + QByteArray::number(i) + after;
    return out;
}

// A book without sections or a ref, for tests that need valid content but no page in it. The title
// goes in unescaped, so it must not hold a quote, & or <.
QByteArray minimalContent(QByteArray const& title)
{
    return "<help><content title=\"" + title + "\"/></help>";
}

// Five help files: 0 without a version, commands and anchors; 1 with word
// hits; 4 with page 513.
class Records : public ::testing::Test {
protected:
    // Builds once for the whole suite. The index object is gone when this returns; the test reads
    // the database and text files it left in the folder. A file's place in the list is its number
    // in the records.
    static void SetUpTestSuite()
    {
        sDir = new QString(makeTempDir());
        QList<QFileInfo> files;
        for (int i = 0; i < 5; ++i) {
            HelpSpec spec;
            // Files 2 and 3 keep this plain content. They are there to take up two numbers, so
            // that the last file is number 4 in the page key.
            spec.helpContent = minimalContent("B" + QByteArray::number(i));
            if (i == 0) {
                spec.hasVersion = false;
                // The section's anchor is carried on: alpha with ref a1 becomes index.xml#top#a1,
                // while beta without a ref gets index.xml#top. A command record ends in the
                // command's own text, a keyword record in the titles of the book and section. The
                // second section names the same page to show that the first one keeps the page
                // record.
                spec.helpContent = "<help><content title=\"Book\">"
                                   "<section title=\"Intro\" ref=\"index.xml#top\">"
                                   "<cmd title=\"alpha\" ref=\"a1\">First &lt;one&gt;.</cmd>"
                                   "<cmd title=\"beta\">Second.</cmd>"
                                   "<keyword title=\"kw\" ref=\"k\"/>"
                                   "</section>"
                                   "<section title=\"Again\" ref=\"index.xml\"/>"
                                   "</content></help>";
                spec.searchIndex = "<index><s n=\"index.xml\" i=\"0\"/></index>";
            } else if (i == 1) {
                // Each pair is a page and a count. 3:2 is stored as it is and the count of 7:300
                // is cut to 255. Page 70000, which does not fit two bytes, and the count -1 leave
                // no trace in the expected record. The second word has no pair at all, which gives
                // a warning.
                spec.searchIndex = "<index><w n=\"plot\">3:2 7:300 70000:1 5:-1</w><w n=\"none\">x</w></index>";
            } else if (i == 4) {
                // With an empty book title the page's title is just "Big", with no "Book: " style
                // prefix before it.
                spec.helpContent = "<help><content title=\"\"><section title=\"Big\" ref=\"index.xml\"/>"
                                   "</content></help>";
                // 513 is 2 * 256 + 1, so the page key ends in the bytes 2, 1. A page number below
                // 256 would not show whether the high byte comes first.
                spec.searchIndex = "<index><s n=\"index.xml\" i=\"513\"/></index>";
            }
            QString const path = *sDir + QString("/f%1.zelhlp").arg(i);
            writeHelpFile(path, spec);
            files.append(QFileInfo(path));
        }
        // Warnings are copied out below because the collector lives only in this function, while
        // the test looks at them later.
        WarningCollector w;
        std::unique_ptr<HelpIndex> index = makeIndex(*sDir, files);
        sBuilt = index->initHelpFiles();
        sWarnings = new QStringList(w.messages);
    }
    static void TearDownTestSuite()
    {
        delete sDir;
        delete sWarnings;
    }
    // Used for both kinds of reader: dbRecord gets a database name without its .db, readAll a full
    // file name.
    QString base(QString const& name) const { return *sDir + "/" + name; }

    static QString* sDir;
    static QStringList* sWarnings;
    static bool sBuilt;
};

QString* Records::sDir = nullptr;
QStringList* Records::sWarnings = nullptr;
bool Records::sBuilt = false;

// Word, command and keyword keys end in a zero byte, so the lengths given count one more than the
// letters: "plot" is 5. A hit in the word record takes four bytes: the count, the help file number
// and the page, high byte first. Thus 02 01 00 03 is two hits in file 1, page 3.
TEST_F(Records, HoldTheDocumentedBytes)
{
    ASSERT_TRUE(sBuilt) << sWarnings->join('\n').toStdString();
    // Help file 1: page 3 count 2, page 7 count 300 (stored as 255).
    EXPECT_EQ(dbRecord(base("search_index"), QByteArray("plot", 5)),
              bytes({0x02, 0x01, 0x00, 0x03, 0xff, 0x01, 0x00, 0x07}));
    EXPECT_TRUE(sWarnings->contains("No word positions found in search index 'w'"));
    // Help file 4, page 513; an empty book title gives the section's.
    EXPECT_EQ(dbRecord(base("page_index"), bytes({0, 4, 2, 1})), z("f4.zelhlp/index.xml\x01" "Big"));
    // A section ref with an anchor keeps it in the page URL; a later section
    // on the same page adds nothing.
    EXPECT_EQ(dbRecord(base("page_index"), bytes({0, 0, 0, 0})),
              z("f0.zelhlp/index.xml#top\x01" "Book: Intro"));
    // The record is the URL, the byte 1 and the text, with entities already decoded: &lt;one&gt;
    // in the help file is <one> here.
    EXPECT_EQ(dbRecord(base("command_index"), QByteArray("alpha", 6)),
              z("f0.zelhlp/index.xml#top#a1\x01" "First <one>."));
    EXPECT_EQ(dbRecord(base("command_index"), QByteArray("beta", 5)),
              z("f0.zelhlp/index.xml#top\x01" "Second."));
    // Every command is a keyword; a keyword anchor follows the section's.
    EXPECT_EQ(dbRecord(base("help_index_data"), QByteArray("kw", 3)),
              z("f0.zelhlp/index.xml#top#k\x01" "Book: Intro"));
    // One key on a line, commands and keywords in one sorted list.
    EXPECT_EQ(readAll(base("help_index_keys.txt")), QByteArray("alpha\nbeta\nkw\n"));
    // A help file without a version member is valid with an empty version.
    QStringList const stamp = QSettings().value("help/versions").toStringList();
    EXPECT_EQ(stamp.size(), 5);
    // A stamp entry holds the absolute path followed by two colons. The filter matches part of an
    // entry, so what stands after the colons is not checked here.
    EXPECT_EQ(stamp.filter(QFileInfo(base("f0.zelhlp")).absoluteFilePath() + "::").size(), 1)
        << stamp.join(' ').toStdString();
    // The content file lists each book with its sections.
    EXPECT_EQ(readAll(base("help_content.xml")).left(120),
              QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<help>\n"
                         "<content title=\"Book\" ref=\"f0.zelhlp\">\n"
                         "<section title=\"Intro\" ref=\"index.xml#top\">\n")
                  .left(120));
}

// The order of the list matters: refbook is help file 0 and extras is 1, and entries of one
// keyword are joined in that order.
TEST(Merge, FixturesJoinCommandsKeywordsAndTopics)
{
    QString const dir = makeTempDir();
    WarningCollector w;
    auto index = makeIndex(dir, {QFileInfo(fixtureHelpFile("refbook")), QFileInfo(fixtureHelpFile("extras"))});
    ASSERT_TRUE(index->initHelpFiles()) << w.messages.join('\n').toStdString();
    // Exact counts, so that a warning given once too often, say once for each help file, fails as
    // well as a missing one.
    EXPECT_EQ(w.count("Command 'plot' defined twice."), 1);
    EXPECT_EQ(w.count("'cmd' outside of help page found in help content."), 1);
    EXPECT_EQ(w.count("Error in help topics file: URLs differ for topic 'Plotting'"), 1);
    EXPECT_EQ(index->commandUrl("plot"), QUrl("zelhlp:/refbook.zelhlp/plot.xml"));
    EXPECT_EQ(index->commandInfo("plot"), "Plots functions & data.");
    // A keyword of both files is one record with both entries.
    EXPECT_EQ(dbRecord(dir + "/help_index_data", QByteArray("graphics", 9)),
              z("refbook.zelhlp/plot.xml\x01Reference: Plotting\x01"
                "extras.zelhlp/plot2d.xml#top\x01" "Extras: 2D Plots"));
    // The order is by bytes, not by language: capitals come before small letters, and the key
    // starting with the UTF-8 bytes c3 84 comes after all ASCII ones.
    EXPECT_EQ(readAll(dir + "/help_index_keys.txt"),
              QByteArray("Plot2d\ncolors\ndrawing\ngraphics\nplot\nplotfunc\nsin\n\xc3\x84rger\n"));
    // Topics with the same parent title are joined under one parent, whichever file they come
    // from. Siblings are in title order: "2D" from the second file stands before "Plotting" from
    // the first.
    EXPECT_EQ(readAll(dir + "/help_topics.xml"),
              QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<content>\n"
                         "<top title=\"Calculus\">\n<top title=\"Sine\" ref=\"refbook.zelhlp/func.xml#sin\"/>\n</top>\n"
                         "<top title=\"Graphics\">\n<top title=\"2D\" ref=\"extras.zelhlp/plot2d.xml\"/>\n"
                         "<top title=\"Plotting\" ref=\"refbook.zelhlp/plot.xml\"/>\n</top>\n</content>\n"));
}

TEST(Merge, WithoutSearchIndexSectionsHaveNoPageIds)
{
    QString const dir = makeTempDir();
    HelpSpec spec;
    // Section T has no ref and must not add a second warning for index.xml. The warning names the
    // page without its anchor, so #x is missing from the expected text.
    spec.helpContent = "<help><content title=\"B\"><section title=\"S\" ref=\"index.xml#x\">"
                       "<section title=\"T\"/><section title=\"U\" ref=\"other.xml\"/></section></content></help>";
    writeHelpFile(dir + "/n.zelhlp", spec);
    WarningCollector w;
    auto index = makeIndex(dir, {QFileInfo(dir + "/n.zelhlp")});
    // A missing search index costs the page records only; the build as a whole still succeeds.
    ASSERT_TRUE(index->initHelpFiles());
    EXPECT_TRUE(w.messages.contains("Text search index missing in help file '" + dir + "/n.zelhlp'"));
    EXPECT_EQ(w.count("No ID found for worksheet 'index.xml'"), 1);
    EXPECT_EQ(w.count("No ID found for worksheet 'other.xml'"), 1);
    EXPECT_TRUE(dbRecord(dir + "/page_index", QByteArray(4, '\0')).isNull());
}

// An equal stamp keeps the index; a missing or corrupt index file or a
// help file replaced under the same version builds it again, without
// a message.
TEST(Rebuild, AMissingCorruptOrStaleIndexIsBuiltAgain)
{
    QString const dir = makeTempDir();
    // The test later appends to this file, so it works on a copy and leaves the shared fixture as
    // it is.
    QString const copy = dir + "/refbook.zelhlp";
    ASSERT_TRUE(QFile::copy(fixtureHelpFile("refbook"), copy));
    QList<QFileInfo> const files{QFileInfo(copy)};
    ASSERT_TRUE(makeIndex(dir, files)->initHelpFiles());
    // From here on indexes are made from a setup directly. makeIndex clears the versions stamp,
    // which would force a build and hide whether the index was kept or rebuilt for the reason
    // under test.
    HelpIndexSetup setup;
    setup.dataDir = dir;
    setup.helpFiles = [files] { return files; };
    QFileInfo const built(dir + "/command_index.db");
    QDateTime const first = built.lastModified();
    {
        HelpIndex again(setup);
        EXPECT_TRUE(again.initHelpFiles());
        // Asks with a new QFileInfo, because one keeps the times it has once read. An unchanged
        // time means that the database was not written again.
        EXPECT_EQ(QFileInfo(dir + "/command_index.db").lastModified(), first);
    }
    // The lambda returns nothing because a failed ASSERT leaves by a plain return. That return
    // ends the lambda, not the test, but the failure is still recorded.
    auto spoil = [&dir](QString const& name, QByteArray const& bytes) {
        QFile f(dir + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    std::function<void()> const changes[] = {
        [&] { QFile::remove(dir + "/command_index.db"); },
        [&] { QFile::remove(dir + "/help_content.xml"); },
        [&] { spoil("search_index.db", "garbage"); },
        [&] {
            // The same version, another file.
            QFile f(copy);
            // Bytes after the end of the archive change the file's size but not its version
            // member, so comparing versions alone would miss the change.
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write(QByteArray(16, '\0'));
        },
    };
    int n = 0;
    // The changes run one after another in the same folder. Each turn ends with a complete index
    // again, so the next change is the only thing wrong when the following session starts.
    for (auto const& change : changes) {
        SCOPED_TRACE(n++);
        change();
        HelpIndex again(setup);
        WarningCollector w;
        EXPECT_TRUE(again.initHelpFiles());
        QStringList names;
        // The look-ups cover what the changes damage: this one reads the commands, searchText the
        // word hits, and the content file is checked for by name.
        EXPECT_TRUE(again.searchCommands("plot", false, false, false, names));
        EXPECT_TRUE(names.contains("plot"));
        std::vector<uint32_t> pages;
        EXPECT_TRUE(again.searchText("plot", true, pages));
        EXPECT_TRUE(QFile::exists(dir + "/help_content.xml"));
        EXPECT_TRUE(w.messages.filter("Can not").isEmpty()) << w.messages.join('\n').toStdString();
    }
}

// A pipe in place of any index file is refused without waiting for a
// writer, and the index is built again; one in place of the bookmarks is
// refused and kept. An alarm ends the run if anything waits on a pipe.
TEST(Rebuild, APipeInPlaceOfAnIndexFileIsRefusedAndTheIndexBuiltAgain)
{
    QString const dir = makeTempDir();
    QList<QFileInfo> const files{QFileInfo(fixtureHelpFile("refbook"))};
    ASSERT_TRUE(makeIndex(dir, files)->initHelpFiles());
    QStringList const stamp = QSettings().value("help/versions").toStringList();
    HelpIndexSetup setup;
    setup.dataDir = dir;
    setup.helpFiles = [files] { return files; };
    // Opening a pipe for reading normally blocks until someone opens it for writing. SIGALRM ends
    // the whole process by default, so the alarm is set back to 0 at the end to spare the tests
    // that follow.
    alarm(120);
    for (char const* name : {"help_content.xml", "help_topics.xml", "help_index_keys.txt",
                             "help_index_data.db", "command_index.db", "search_index.db",
                             "page_index.db"}) {
        SCOPED_TRACE(name);
        QString const path = dir + "/" + name;
        ASSERT_TRUE(QFile::remove(path));
        // mkfifo fails when the name exists, so the index file has to be removed first.
        ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        // The stamp still matches the help files, so only the pipe can be the reason for building
        // again.
        ASSERT_EQ(QSettings().value("help/versions").toStringList(), stamp);
        HelpIndex again(setup);
        WarningCollector w;
        ASSERT_TRUE(again.initHelpFiles());
        // isFile is true for a regular file but not for a pipe, so this shows that the pipe itself
        // was replaced.
        EXPECT_TRUE(QFileInfo(path).isFile());
        QStringList names;
        // The look-ups from here to the trees touch commands, keywords, word hits, pages, contents
        // and topics in turn, so the file replaced in this round is used by at least one of them.
        EXPECT_TRUE(again.searchCommands("plot", false, false, false, names));
        EXPECT_TRUE(names.contains("plot"));
        EXPECT_GT(again.numKeywords(), 0);
        // One entry, because only refbook is indexed here; together with extras the same keyword
        // has two.
        EXPECT_EQ(again.keywordTopics("graphics").size(), 1);
        std::vector<uint32_t> pages;
        EXPECT_TRUE(again.searchText("plot", true, pages));
        EXPECT_FALSE(pages.empty());
        EXPECT_EQ(again.pageUrl(pages.front()).scheme(), "zelhlp");
        QTreeWidget content, topics;
        EXPECT_TRUE(again.makeContentTree(&content));
        EXPECT_TRUE(again.makeTopicsTree(&topics));
        EXPECT_GT(topics.topLevelItemCount(), 0);
        EXPECT_TRUE(w.messages.filter("Can not").isEmpty()) << w.messages.join('\n').toStdString();
    }

    // Bookmarks do not come from the help files and can not be built again, so nothing is put in
    // place of this pipe. Loading and saving each give the message, hence the count of two.
    QString const marks = dir + "/help_bookmarks.xml";
    ASSERT_EQ(mkfifo(QFile::encodeName(marks).constData(), 0600), 0);
    HelpIndex index(setup);
    QListWidget list;
    WarningCollector w;
    EXPECT_FALSE(index.makeBookmarkList(&list));
    EXPECT_FALSE(index.saveBookmarksList(&list));
    EXPECT_EQ(w.count("Can not open bookmark file '" + marks + "'"), 2);
    EXPECT_FALSE(QFileInfo(marks).isFile());
    alarm(0);
}

TEST(Rebuild, AnInvalidHelpFileKeepsItsNumberButNotItsStamp)
{
    QString const dir = makeTempDir();
    // A help file whose version member fails its check sum: invalid for the
    // version check, yet its archive opens.
    QString const broken = dir + "/broken.zelhlp";
    HelpSpec spec;
    spec.version = "9";
    spec.helpContent = minimalContent("Broken");
    writeHelpFile(broken, spec);
    QByteArray data = readAll(broken);
    // The version member holds the version and a newline, so the check sum is taken over the two
    // bytes "9\n". A change to how the member is written must be followed here.
    uLong const crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<Bytef const*>("9\n"), 2);
    // A zip stores its check sums low byte first.
    QByteArray const crcBytes = bytes({int(crc & 0xff), int(crc >> 8 & 0xff), int(crc >> 16 & 0xff), int(crc >> 24)});
    ASSERT_GE(data.count(crcBytes), 1);
    // Replaces every occurrence, so the copies of the check sum in the member's header and in the
    // central directory still agree with each other and only the data fails to match.
    data.replace(crcBytes, bytes({1, 2, 3, 4}));
    QFile out(broken);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(data);
    // The data must be on disk before the index opens the file; without the close, part of it
    // could still be in the write buffer.
    out.close();

    WarningCollector w;
    // broken stands in the middle on purpose: were it dropped from the numbering, extras would
    // become help file 1 and its page ids would change.
    auto index = makeIndex(dir, {QFileInfo(fixtureHelpFile("refbook")), QFileInfo(broken),
                                 QFileInfo(fixtureHelpFile("extras"))});
    ASSERT_TRUE(index->initHelpFiles()) << w.messages.join('\n').toStdString();
    EXPECT_TRUE(w.messages.contains("'" + broken + "' is not a valid help file."));
    QStringList const stamp = QSettings().value("help/versions").toStringList();
    ASSERT_EQ(stamp.size(), 2);
    EXPECT_FALSE(stamp.join(' ').contains("broken"));
    // extras stays help file 2: its plot2d.xml (page 1) is page id 0x020001.
    EXPECT_EQ(index->pageUrl(0x020001), QUrl("zelhlp:/extras.zelhlp/plot2d.xml"));

    // A file that is no archive at all is skipped; the others stay.
    QString const junk = dir + "/junk.zelhlp";
    QFile j(junk);
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    j.write("not a zip");
    j.close();
    auto skipping = makeIndex(dir, {QFileInfo(fixtureHelpFile("refbook")), QFileInfo(junk)});
    // The same collector is still catching, so messages of the first build are dropped before
    // looking for the one about the junk file.
    w.messages.clear();
    EXPECT_TRUE(skipping->createIndexFiles({QFileInfo(fixtureHelpFile("refbook")), QFileInfo(junk)}));
    EXPECT_EQ(skipping->commandUrl("plot"), QUrl("zelhlp:/refbook.zelhlp/plot.xml"));
    EXPECT_FALSE(w.messages.filter("Help file '" + junk + "' skipped: ").isEmpty()) << w.messages.join('\n').toStdString();
}

// Help files that are cut short, malformed, nested too deep or past a
// stated size are skipped with a message that names them and the cause;
// the others stay searchable and the trees stay shallow.
TEST(Hostile, ABadHelpFileIsSkippedAndTheOthersStay)
{
    // The elements are never closed. The depth limit therefore has to stop the reading at level
    // 65, well before the end of the text could be reported as malformed.
    QByteArray const deepTopics = QByteArray("<top title=\"t\">").repeated(100000);
    QByteArray const deepSections =
        "<help><content title=\"D\">" + QByteArray("<section title=\"s\">").repeated(100000);
    // Each entity is ten times the one before: l1 gives 10 copies of "lol", l2 gives 100 and l9 a
    // billion, about 3 GB of text from a few hundred bytes. The test needs the file refused before
    // that is expanded.
    QByteArray laughs = "<!DOCTYPE help [<!ENTITY l0 \"lol\">";
    for (int i = 1; i < 10; ++i)
        laughs += "<!ENTITY l" + QByteArray::number(i) + " \"" + QByteArray("&l" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
    laughs += "]>";
    // The command badcmd and the book title Bad serve as markers: finding either later means that
    // something of a skipped file got into the index.
    QByteArray const good = "<help><content title=\"Bad\"><section title=\"S\" ref=\"index.xml\">"
                            "<cmd title=\"badcmd\">x</cmd></section></content></help>";
    // One past each stated size: commands and keywords, words, books and
    // sections, topics.
    QByteArray const manyCommands = "<help><content title=\"Bad\"><section title=\"S\" ref=\"index.xml\">"
                                    "<cmd title=\"badcmd\">x</cmd>" +
                                    many(65536, "<keyword title=\"k", "\"/>") + "</section></content></help>";
    // The book, its section and 49999 more books make 50001. In the same way one command and 65536
    // keywords make 65537 above, since a command counts along with the keywords.
    QByteArray const manyBooks = "<help><content title=\"Bad\"><section title=\"S\" ref=\"index.xml\">"
                                 "<cmd title=\"badcmd\">x</cmd></section></content>" +
                                 many(49999, "<content title=\"b", "\"/>") + "</help>";
    QByteArray const manyTopics = "<topics>" + many(50001, "<top title=\"t", "\" ref=\"index.xml\"/>") + "</topics>";
    QByteArray const manyWords = "<index><s n=\"index.xml\" i=\"0\"/>" + many(65537, "<w n=\"w", "\">0:1</w>") + "</index>";
    // An empty topics or search member means the case does not test it. The cause is looked for as
    // part of the message, so it may leave out what follows, such as the line number for dtd.
    struct Case {
        char const* name;
        QByteArray content;
        QByteArray topics;
        QByteArray search;
        char const* cause;
    } const cases[] = {
        {"manycommands", manyCommands, {}, {}, "_help_content.xml: more than 65536 commands and keywords"},
        {"manybooks", manyBooks, {}, {}, "_help_content.xml: more than 50000 books and sections"},
        {"manytopics", good, manyTopics, {}, "_help_topics.xml: more than 50000 topics"},
        {"manywords", good, {}, manyWords, "_search_index.xml: more than 65536 words"},
        {"cut", good.left(good.size() - 20), {}, {}, "_help_content.xml, line 1: not well-formed XML"},
        {"dtd", laughs + QByteArray(good).replace("title=\"S\"", "title=\"&l9;\""), {}, {}, "_help_content.xml, line "},
        {"toptopics", good, deepTopics, {}, "_help_topics.xml: elements nested deeper than 64 levels"},
        {"deepsections", deepSections, {}, {}, "_help_content.xml: elements nested deeper than 64 levels"},
        {"badsearch", good, {}, "<index><w n=\"a\">1:1", "_search_index.xml, line 1: not well-formed XML"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        QString const dir = makeTempDir();
        HelpSpec spec;
        spec.helpContent = c.content;
        spec.topics = c.topics;
        spec.searchIndex = c.search;
        QString const bad = dir + "/" + c.name + ".zelhlp";
        writeHelpFile(bad, spec);
        WarningCollector w;
        // First, so that its own limits are the ones passed.
        auto index = makeIndex(dir, {QFileInfo(bad), QFileInfo(fixtureHelpFile("refbook")),
                                     QFileInfo(fixtureHelpFile("extras"))});
        ASSERT_TRUE(index->initHelpFiles());
        QStringList const skipped = w.messages.filter("Help file '" + bad + "' skipped: ");
        ASSERT_EQ(skipped.size(), 1) << w.messages.join('\n').toStdString();
        EXPECT_TRUE(skipped[0].contains(c.cause)) << skipped[0].toStdString();
        // The wording tells the two kinds of limit apart: this file passes one by itself, not a
        // total shared with the others.
        EXPECT_FALSE(skipped[0].contains("all help files")) << skipped[0].toStdString();
        EXPECT_EQ(index->commandUrl("plot"), QUrl("zelhlp:/refbook.zelhlp/plot.xml"));
        EXPECT_TRUE(index->commandUrl("badcmd").isEmpty());
        EXPECT_EQ(index->keywordTopics("graphics").size(), 2);
        QTreeWidget content, topics;
        EXPECT_TRUE(index->makeContentTree(&content));
        EXPECT_TRUE(index->makeTopicsTree(&topics));
        // One book from each of the two fixtures and none from the skipped file.
        EXPECT_EQ(content.topLevelItemCount(), 2);
        EXPECT_FALSE(readAll(dir + "/help_content.xml").contains("Bad"));
    }
}

// All help files together hold no more than one may. Past a total, a file
// is skipped with the message of the other limits, said of all help files;
// what it would have added is left to the files after it. Each row: a file
// that takes most, one that would pass the total by one, one that fills it.
TEST(Budget, AllHelpFilesTogetherHoldNoMoreThanOneMay)
{
    // A book with a section (two entries), the file's command c<tag> on it.
    auto content = [](QByteArray const& tag, QByteArray const& more, QByteArray const& after = {}) {
        // The tag goes into the command name, so cA, cB and cC tell later which of the three files
        // were merged.
        return "<help><content title=\"" + tag + "\"><section title=\"S\" ref=\"index.xml\">"
               "<cmd title=\"c" + tag + "\">x</cmd>" + more + "</section></content>" + after + "</help>";
    };
    auto books = [&](QByteArray const& tag, int n) {
        // Two less, because the book and section of content() count as entries: books("A", 30000)
        // adds 29998 plain books.
        return content(tag, {}, many(n - 2, "<content title=\"b" + tag, "\"/>"));
    };
    // n commands and keywords: the file's command and n - 1 keywords.
    auto keywords = [&](QByteArray const& tag, int n) {
        return content(tag, many(n - 1, "<keyword title=\"k" + tag, "\"/>"));
    };
    // The titles are the same in all three files, so the total counts the topics read, not the
    // distinct titles left after merging.
    auto topics = [&](int n) { return "<topics>" + many(n, "<top title=\"t", "\" ref=\"index.xml\"/>") + "</topics>"; };
    auto words = [&](QByteArray const& tag, int n) {
        return "<index><s n=\"index.xml\" i=\"0\"/>" + many(n, "<w n=\"w" + tag, "\">0:1</w>") + "</index>";
    };
    // Padded to n bytes of index members in all (the content's own bytes
    // and a comment).
    auto bytes = [&](QByteArray const& tag, int n) {
        QByteArray const c = content(tag, {});
        // The 7 are the characters of the comment's start and end, 4 and 3. n must be at least the
        // content's size plus 7, or the length of the padding would be negative.
        return c + "<!--" + QByteArray(n - c.size() - 7, 'x') + "-->";
    };
    struct Member {
        QByteArray content;
        QByteArray topics;
        QByteArray search;
    };
    // No file passes a limit alone. For the entries, 30000 + 20001 is 50001 and refused, then
    // 30000 + 20000 is exactly 50000 and accepted. Had the refused file used up any of the total,
    // the third would be skipped too. The other rows work alike, for example 15 MiB + 9 MiB = 24
    // MiB.
    struct Case {
        char const* name;
        Member first, past, filling;
        char const* cause;
    } const cases[] = {
        {"entries", {books("A", 30000), {}, {}}, {books("B", 20001), {}, {}},
         {books("C", 20000), {}, {}},
         "_help_content.xml: more than 50000 books and sections in all help files"},
        {"topics", {content("A", {}), topics(30000), {}}, {content("B", {}), topics(20001), {}},
         {content("C", {}), topics(20000), {}},
         "_help_topics.xml: more than 50000 topics in all help files"},
        {"keywords", {keywords("A", 40000), {}, {}}, {keywords("B", 25537), {}, {}},
         {keywords("C", 25536), {}, {}},
         "_help_content.xml: more than 65536 commands and keywords in all help files"},
        {"words", {content("A", {}), {}, words("A", 40000)}, {content("B", {}), {}, words("B", 25537)},
         {content("C", {}), {}, words("C", 25536)},
         "_search_index.xml: more than 65536 words in all help files"},
        {"bytes", {bytes("A", 15 << 20), {}, {}}, {bytes("B", (9 << 20) + 1), {}, {}},
         {bytes("C", 9 << 20), {}, {}},
         "_help_content.xml: more than 24 MiB of index members in all help files"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        QString const dir = makeTempDir();
        QList<QFileInfo> files;
        // The list order is the order of merging: b must meet the total that a left, and c must
        // come after b was refused.
        for (auto const& [name, m] : {std::pair{"a", c.first}, {"b", c.past}, {"c", c.filling}}) {
            HelpSpec spec;
            spec.helpContent = m.content;
            spec.topics = m.topics;
            spec.searchIndex = m.search;
            files << QFileInfo(dir + "/" + name + ".zelhlp");
            writeHelpFile(files.last().filePath(), spec);
        }
        WarningCollector w;
        auto index = makeIndex(dir, files);
        ASSERT_TRUE(index->initHelpFiles());
        // Matches a skip message for any file, so a size of one also shows that a and c were not
        // skipped.
        QStringList const skipped = w.messages.filter(" skipped: ");
        ASSERT_EQ(skipped.size(), 1) << w.messages.join('\n').toStdString();
        EXPECT_EQ(skipped[0], "Help file '" + files[1].filePath() + "' skipped: " + c.cause);
        EXPECT_EQ(index->skipCause(files[1].filePath()), c.cause);
        EXPECT_TRUE(index->skipCause(files[2].filePath()).isEmpty());
        EXPECT_EQ(index->commandUrl("cA"), QUrl("zelhlp:/a.zelhlp/index.xml"));
        EXPECT_TRUE(index->commandUrl("cB").isEmpty());
        EXPECT_EQ(index->commandUrl("cC"), QUrl("zelhlp:/c.zelhlp/index.xml"));
    }
}

// A help file skipped stays skipped in later sessions, which keep the index
// as it is; a file no longer skipped opens again after the next build.
TEST(Budget, ASkippedHelpFileIsKnownInLaterSessions)
{
    QString const dir = makeTempDir();
    HelpSpec spec;
    // The books and sections of refbook are counted first, so the shared total runs out before
    // this file reaches its own limit. That is why the cause speaks of all help files.
    spec.helpContent = "<help><content title=\"Big\">" +
                       QByteArray("<content title=\"b\"/>").repeated(50000) + "</help>";
    QString const big = dir + "/big.zelhlp";
    writeHelpFile(big, spec);
    QList<QFileInfo> files{QFileInfo(fixtureHelpFile("refbook")), QFileInfo(big)};
    QString const cause = "_help_content.xml: more than 50000 books and sections in all help files";
    // Nothing calls initHelpFiles before this, so skipCause has to build the index itself when
    // there is none.
    ASSERT_EQ(makeIndex(dir, files)->skipCause(big), cause);
    HelpIndexSetup setup;
    setup.dataDir = dir;
    // Holds a reference, not a copy, so that the shorter list assigned further down is what the
    // last session sees. files must outlive every index made from this setup.
    setup.helpFiles = [&files] { return files; };
    QDateTime const built = QFileInfo(dir + "/command_index.db").lastModified();
    {
        HelpIndex later(setup);
        EXPECT_EQ(later.skipCause(big), cause);
        EXPECT_TRUE(later.skipCause(fixtureHelpFile("refbook")).isEmpty());
        EXPECT_EQ(QFileInfo(dir + "/command_index.db").lastModified(), built);
    }
    // An index of an earlier build, which noted no skipped files, is built
    // again.
    QSettings().remove("help/skipped");
    {
        HelpIndex later(setup);
        EXPECT_EQ(later.skipCause(big), cause);
        EXPECT_TRUE(QSettings().contains("help/skipped"));
    }
    files = {QFileInfo(big)};
    // Without a stamp the next look-up has to build, whatever it would make of the changed list
    // and file.
    QSettings().remove("help/versions");
    spec.helpContent = "<help><content title=\"Big\"/></help>";
    writeHelpFile(big + ".new", spec);
    // QFile::rename does not overwrite, so the old file has to go first.
    ASSERT_TRUE(QFile::remove(big) && QFile::rename(big + ".new", big));
    HelpIndex fixed(setup);
    EXPECT_TRUE(fixed.skipCause(big).isEmpty());
}

// Repeated entries are stored once, so the index grows with what is
// distinct; many books, topics and long titles stay linear.
TEST(Hostile, RepeatsAreStoredOnceAndLongTitlesAreCut)
{
    QString const dir = makeTempDir();
    HelpSpec spec;
    QByteArray const title(5000, 'T');
    // 5000 equal keywords on one page must come down to a single entry, while the 20000 books with
    // equal titles all stay.
    QByteArray content = "<help><content title=\"B\"><section title=\"" + title + "\" ref=\"index.xml\">" +
                         QByteArray("<keyword title=\"same\"/>").repeated(5000) +
                         "</section></content>" +
                         QByteArray("<content title=\"Book\"/>").repeated(20000) + "</help>";
    spec.helpContent = content;
    // The word comes 20000 times with two counts for page 0. The expected record has one hit with
    // count 1, so the first count is kept and the later ones are neither added nor put in its
    // place.
    spec.searchIndex = "<index><s n=\"index.xml\" i=\"0\"/>" +
                       QByteArray("<w n=\"word\">0:1 0:2</w>").repeated(20000) + "</index>";
    QByteArray topics;
    for (int i = 0; i < 30000; ++i)
        topics += "<top title=\"t" + QByteArray::number(i) + "\" ref=\"index.xml\"/>";
    spec.topics = "<content>" + topics + "</content>";
    writeHelpFile(dir + "/r.zelhlp", spec);
    WarningCollector w;
    auto index = makeIndex(dir, {QFileInfo(dir + "/r.zelhlp")});
    ASSERT_TRUE(index->initHelpFiles()) << w.messages.join('\n').toStdString();
    QByteArray const record = dbRecord(dir + "/help_index_data", QByteArray("same", 5));
    // An entry is a URL and a title with one byte 1 between them; a second entry would bring two
    // more. The size bound shows that the title of 5000 letters was cut.
    EXPECT_EQ(record.count('\x01'), 1);
    EXPECT_LE(record.size(), 1100);
    EXPECT_EQ(dbRecord(dir + "/search_index", QByteArray("word", 5)), bytes({0x01, 0x00, 0x00, 0x00}));
    // Adds up what the build wrote, leaving out the help file itself. The 8 MiB bound fails if
    // repeats are stored again each time.
    qint64 total = 0;
    for (QFileInfo const& f : QDir(dir).entryInfoList(QDir::Files))
        if (!f.fileName().endsWith(".zelhlp"))
            total += f.size();
    EXPECT_LT(total, 8 << 20);
    QTreeWidget tree;
    ASSERT_TRUE(index->makeContentTree(&tree));
    // The book B and the 20000 others; books with the same title are not joined.
    EXPECT_EQ(tree.topLevelItemCount(), 20001);
    // The tree still holds the books from the check above, so a count of exactly 30000 also shows
    // that they were cleared.
    ASSERT_TRUE(index->makeTopicsTree(&tree));
    EXPECT_EQ(tree.topLevelItemCount(), 30000);
}

TEST(Rebuild, CancellingDeletesTheIndexAndTheNextLookUpBuildsAgain)
{
    QString const dir = makeTempDir();
    // Stands for the topics file of an earlier build. Its old text shows later whether a cancelled
    // build wrote to it.
    QFile topics(dir + "/help_topics.xml");
    ASSERT_TRUE(topics.open(QIODevice::WriteOnly));
    topics.write("OLD");
    topics.close();
    QFile bookmarks(dir + "/help_bookmarks.xml");
    ASSERT_TRUE(bookmarks.open(QIODevice::WriteOnly));
    bookmarks.write("MARKS");
    bookmarks.close();
    QList<QFileInfo> const files{QFileInfo(fixtureHelpFile("refbook")), QFileInfo(fixtureHelpFile("extras"))};
    auto index = makeIndex(dir, files);
    // Has to come after makeIndex, which clears the stamp. A stamp that matches no help file makes
    // the next look-up build, and its value shows later that cancelling left it alone.
    QSettings().setValue("help/versions", QStringList{"old"});
    // Fires the next time events are handled, which is inside the build below, while its progress
    // dialog is among the top-level widgets. It fires once, so the second look-up is not
    // cancelled.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<QProgressDialog*>(w))
                p->cancel();
    });
    QStringList names;
    EXPECT_FALSE(index->searchCommands("plot", false, false, false, names));
    for (char const* name : {"command_index.db", "help_index_keys.txt", "help_index_data.db", "search_index.db",
                             "page_index.db", "help_content.xml"})
        EXPECT_FALSE(QFile::exists(dir + "/" + name)) << name;
    EXPECT_EQ(readAll(dir + "/help_topics.xml"), "OLD");
    EXPECT_EQ(readAll(dir + "/help_bookmarks.xml"), "MARKS");
    EXPECT_EQ(QSettings().value("help/versions").toStringList(), QStringList{"old"});
    // The same object tries again after the cancel: the failed attempt is not remembered as final.
    EXPECT_TRUE(index->searchCommands("plot", false, false, false, names));
    EXPECT_TRUE(names.contains("plot"));
    EXPECT_TRUE(QFile::exists(dir + "/command_index.db"));
}

TEST(Rebuild, MoreThan256HelpFilesMergeTheFirst256)
{
    QString const dir = makeTempDir();
    HelpSpec spec;
    spec.helpContent = "<help><content title=\"B\"><section title=\"S\" ref=\"index.xml\"/></content></help>";
    spec.searchIndex = "<index><s n=\"index.xml\" i=\"0\"/></index>";
    writeHelpFile(dir + "/h.zelhlp", spec);
    QList<QFileInfo> files;
    for (int i = 0; i < 300; ++i) {
        // The number is padded to three digits, h000 to h299, so that sorting by name would give
        // the same order as the list.
        QString const name = dir + QString("/h%1.zelhlp").arg(i, 3, 10, QLatin1Char('0'));
        ASSERT_TRUE(QFile::copy(dir + "/h.zelhlp", name));
        files.append(QFileInfo(name));
    }
    WarningCollector w;
    auto index = makeIndex(dir, files);
    EXPECT_TRUE(index->initHelpFiles());
    EXPECT_EQ(w.count("More than 256 help files, remaining indices ignored"), 1);
    // The byte above the two page bytes is the help file number, so 255 is the highest that fits
    // and h255 is the last file merged.
    EXPECT_EQ(index->pageUrl(0xff0000), QUrl("zelhlp:/h255.zelhlp/index.xml"));
    EXPECT_EQ(index->pageUrl(0x000000), QUrl("zelhlp:/h000.zelhlp/index.xml"));
    // The stamp describes the list that was given, including the 44 files past the limit, not only
    // those merged.
    EXPECT_EQ(QSettings().value("help/versions").toStringList().size(), 300);
}

}  // namespace
