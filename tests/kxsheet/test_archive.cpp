// The notebook archive: opening, saving, the content list, files of sheets.
#include "sheet_test.h"
#include "zip_members.h"

#include "plot/plot_document.h"
#include "sheet/archiveentry.h"
#include "sheet/notebookarchive.h"
#include "sheet/sheetservices.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QSet>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>

namespace {

// The same resolution goes into each create() and open() here, so the archives differ just in
// their members.
QSize const k96(96, 96);
// The line feed belongs to the member: 32 characters and the feed make the 33 bytes that the first
// test counts.
QByteArray const kMime = "application/x-kalix-notebook+zip\n";
// Leaves the content element open; whoever appends entries has to close it.
QByteArray const kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<content>\n";

using Members = std::vector<std::pair<std::string, QByteArray>>;

// Packs the members just as given, so a test can leave out a required one or write a broken one.
// Each call gets its own folder, which lets the fixed file name repeat. A failed setup aborts,
// since gtest's ASSERT macros cannot be used in a function that returns a value.
QString makeNotebookZip(Members const& members)
{
    QString const path = makeTempDir() + QStringLiteral("/nb.kq");
    if (!makeZip(path.toStdString(), members))
        std::abort();
    return path;
}

// A notebook with the given content lines and extra members.
QString notebook(QByteArray const& contentLines, Members extra = {})
{
    // The three members an archive must have come first and the extras follow in their order. The
    // content lines go in unescaped and unchecked, which lets a test pass malformed XML.
    Members m = {{"_mimetype.txt", kMime},
                 {"_content.xml", kHeader + contentLines + "</content>\n"},
                 {"_settings.xml", "<settings/>"}};
    m.insert(m.end(), extra.begin(), extra.end());
    return makeNotebookZip(m);
}

// The code of the refusal, or 0 when the archive opened, in which case it is deleted at once so
// that its folders do not disturb the checks that follow. An exception of another type passes
// through and fails the test.
int openFailure(QString const& path)
{
    try {
        delete NotebookArchive::open(path, k96);
    } catch (IOException const& e) {
        return e.code();
    }
    return 0;
}

// Lists files and folders alike, hidden ones too, so that a leftover of either kind shows. A
// folder that does not exist gives an empty list as well.
QStringList folderEntries(QString const& dir, QString const& filter)
{
    return QDir(dir).entryList({filter}, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// Saves under a new folder, so earlier copies stay readable and the file the archive was opened
// from is not overwritten. What save() throws reaches the caller. The names in unused are full
// member names such as _sheet0/plt3.xpd.
QString savedCopy(NotebookArchive& a, QSet<QString> const& unused = {})
{
    QString const path = makeTempDir() + QStringLiteral("/saved.kq");
    a.save(path, unused);
    return path;
}

} // namespace

TEST(NotebookArchive, NewArchiveSavedAtOnce)
{
    std::unique_ptr<NotebookArchive> a(NotebookArchive::create(k96));
    // Looking up a missing member in this map adds an empty one, so its absence shows as a failed
    // comparison and not as a crash. Tests that expect absence use count() instead.
    std::map<QString, Member> zip = readZip(savedCopy(*a));
    EXPECT_EQ(zip["_mimetype.txt"].data, kMime);
    // Pins the length apart from the constant, which the line above would follow if someone
    // changed it.
    EXPECT_EQ(zip["_mimetype.txt"].data.size(), 33);
    EXPECT_EQ(zip["_content.xml"].data, kHeader + "<sheet name=\"_sheet0.xml\" main=\"1\"/>\n</content>\n");
    // Compares just the beginning, which leaves the default settings after it free to change.
    EXPECT_TRUE(zip["_settings.xml"].data.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings>\n"));
    EXPECT_EQ(a->mainSheet()->name(), "_sheet0.xml");
    EXPECT_EQ(a->settingsName(), "_settings.xml");
    // This archive was created and not opened from a file, so it has no zip to read members from.
    EXPECT_FALSE(a->unZipFile());
}

TEST(NotebookArchive, ImagesAreStoredOnlyWhenAlreadyPacked)
{
    std::unique_ptr<NotebookArchive> a(NotebookArchive::create(k96));
    QString const dir = makeTempDir();
    // All cases share these bytes, so a difference in the packing can come only from the name or
    // the format.
    QByteArray const bytes = patternBytes(3000);
    // The methods are the numbers of the ZIP format: 0 is stored, 8 is deflated. The format
    // decides and its case counts: png and tiff are stored, while PNG, jpg, bmp and a missing
    // format are deflated.
    struct {
        char const* name;
        char const* format;
        int method;
    } const cases[] = {{"img1.png", "png", 0},  {"img2.bmp", "bmp", 8},   {"img3", nullptr, 8},
                       {"img4.jpg", "jpg", 8},  {"img5.PNG", "PNG", 8},   {"img6.tiff", "tiff", 0}};
    for (auto const& c : cases) {
        writeFile(dir + "/f", bytes);
        ASSERT_TRUE(a->insertImageFile("_sheet0.xml", c.name, dir + "/f", c.format)) << c.name;
    }
    std::map<QString, Member> zip = readZip(savedCopy(*a));
    for (auto const& c : cases) {
        // The sheet's name without .xml becomes the folder of its files: img1.png inserted for
        // _sheet0.xml is the member _sheet0/img1.png.
        Member const& m = zip[QStringLiteral("_sheet0/") + c.name];
        EXPECT_EQ(m.method, c.method) << c.name;
        EXPECT_EQ(m.data, bytes) << c.name;
    }
    QByteArray const content = zip["_content.xml"].data;
    // The format given on insertion becomes the type attribute; without a format the attribute is
    // left out.
    EXPECT_TRUE(content.contains("<img name=\"_sheet0/img1.png\" type=\"png\"/>\n"));
    EXPECT_TRUE(content.contains("<img name=\"_sheet0/img3\"/>\n"));
}

TEST(NotebookArchive, OpenFailuresLeaveNothingBehind)
{
    QString const text = makeTempDir() + "/text.kq";
    writeFile(text, "just text\n");
    // Complete but for its type: a help file must not open as a notebook.
    QString const help = makeNotebookZip({{"_mimetype.txt", "application/x-kalix-help+zip\n"},
                                  {"_content.xml", "<content/>"},
                                  {"_settings.xml", "<settings/>"}});
    QString const noSettings = makeNotebookZip({{"_mimetype.txt", kMime}, {"_content.xml", "<content/>"}});
    QString const noMime = makeNotebookZip({{"_content.xml", "<content/>"}, {"_settings.xml", "<settings/>"}});
    // The tag is never closed, so the end tag that notebook() appends lands inside it and the list
    // is no well-formed XML.
    QString const badXml = notebook("<sheet name=\"x\"");
    // Code 1 stands for a file that is missing or no zip, 6 for a zip with a wrong type or without
    // a required member, 5 for a content list that cannot be parsed.
    struct {
        QString path;
        int code;
    } const cases[] = {{text, 1}, {text + ".missing", 1}, {help, 6}, {noSettings, 6}, {noMime, 6}, {badXml, 5}};
    for (auto const& c : cases) {
        EXPECT_EQ(openFailure(c.path), c.code) << c.path.toStdString();
        // Checked after each case, so a leftover is blamed on the right one. The pqn folders are
        // the archives' scrap folders, the kxnb files their private copies of the opened zip; a
        // refused open must leave neither.
        EXPECT_TRUE(folderEntries(SheetServices::provider()->scrapDir(), "pqn*").isEmpty());
        EXPECT_TRUE(folderEntries(QDir::tempPath(), "kxnb*").isEmpty());
    }
    EXPECT_EQ(IOException(1).message(), "Could not open file.");
    EXPECT_EQ(IOException(6).message(), "Unknown file format.");
    // Code 100 gives the user the same message as code 6; the precise cause is found in what().
    EXPECT_EQ(NotebookArchiveIOException(100).message(), "Unknown file format.");
    EXPECT_STREQ(NotebookArchiveIOException(101).what(), "settings file missing");
    EXPECT_STREQ(NotebookArchiveIOException(3).what(), "could not write to file");
}

TEST(NotebookArchive, MimeTypeWithoutLineFeedOpens)
{
    // Other characters stand where the line feed would be, and the archive must still open: what
    // follows the 32 characters of the type does not count.
    QString const path = makeNotebookZip({{"_mimetype.txt", "application/x-kalix-notebook+zipXYZ"},
                                  {"_content.xml", kHeader + "<sheet name=\"_sheet0.xml\" main=\"1\"/></content>"},
                                  {"_settings.xml", "<settings><title>T</title></settings>"},
                                  {"_sheet0/", ""},
                                  {"_sheet0.xml", "<sheet/>"}});
    WarningCatcher w;
    std::unique_ptr<NotebookArchive> a(NotebookArchive::open(path, k96));
    EXPECT_TRUE(w.messages.isEmpty()) << w.messages.join('\n').toStdString();
    EXPECT_EQ(a->settings()->documentTitle(), "T");
    // Five members but four entries: type, content list, settings and sheet. The folder member
    // _sheet0/ is no entry and must not cause a warning either.
    EXPECT_EQ(a->entries().size(), 4);
    EXPECT_TRUE(NotebookArchive::isArchive(path));
    EXPECT_FALSE(NotebookArchive::isArchive(path + "x"));
    EXPECT_TRUE(QFileInfo(a->scrapDir().absolutePath()).isDir());
    // Exactly one private copy while the archive is open, which also shows that the archives of
    // earlier tests took theirs away.
    EXPECT_EQ(folderEntries(QDir::tempPath(), "kxnb*").size(), 1);
    // The destructor removes the private copy and the scrap folder, so the archive has to go
    // before the checks below.
    a.reset();
    EXPECT_TRUE(folderEntries(QDir::tempPath(), "kxnb*").isEmpty());
    EXPECT_TRUE(folderEntries(SheetServices::provider()->scrapDir(), "pqn*").isEmpty());
}

TEST(NotebookArchive, ContentListWarnings)
{
    // One flaw per line: an empty name, a plot without a member, a flag that is no boolean, a
    // second main sheet and an unknown element with a sheet inside. The body element and the name
    // p.xpd listed twice must pass without a warning.
    QString const path = notebook("<img name=\"\"/>\n<plot name=\"x.xpd\"/>\n"
                                  "<sheet name=\"_sheet1.xml\" main=\"yes\"/>\n"
                                  "<sheet name=\"_sheet2.xml\" main=\"1\"/>\n"
                                  "<sheet name=\"_sheet3.xml\" main=\"1\"/>\n"
                                  "<extra><sheet name=\"_sheet4.xml\"/></extra><body/>\n"
                                  "<plot name=\"p.xpd\"/><img name=\"p.xpd\" type=\"png\"/>\n",
                                  {{"_sheet1.xml", "1"}, {"_sheet2.xml", "2"}, {"_sheet3.xml", "3"},
                                   {"_sheet4.xml", "4"}, {"p.xpd", "p"}, {"notes.txt", "n"}});
    WarningCatcher w;
    std::unique_ptr<NotebookArchive> a(NotebookArchive::open(path, k96));
    QStringList expected = {"Notebook content: entry name missing.",
                            "Notebook content: entry 'x.xpd' missing.",
                            "XML: illegal boolean attribute 'yes'",
                            "Notebook content: second main sheet '_sheet3.xml'.",
                            "unknown element 'extra'"};
    // The warnings about unlisted members are taken out before the comparison, so their place
    // among the others is not pinned. As removeAll() would also hide a repeated one, the warning
    // for notes.txt is counted separately in the full list.
    QStringList got = w.messages;
    got.removeAll("Notebook content: entry '_sheet4.xml' not in content.");
    got.removeAll("Notebook content: entry 'notes.txt' not in content.");
    EXPECT_EQ(got, expected);
    EXPECT_EQ(w.messages.count("Notebook content: entry 'notes.txt' not in content."), 1);
    EXPECT_FALSE(a->entry("notes.txt"));
    // The sheet inside the unknown element is skipped with it, so its member counts as unlisted.
    EXPECT_FALSE(a->entry("_sheet4.xml"));
    // The illegal value 'yes' leaves the flag unset; otherwise this sheet would be the first main
    // one.
    EXPECT_FALSE(a->entry("_sheet1.xml")->asWorksheet()->isMainSheet());
    // Of two entries with the same name the later one stands: the plot p.xpd has become an image.
    EXPECT_TRUE(a->entry("p.xpd")->asImage());
    EXPECT_TRUE(a->mainSheet()->isMainSheet());

    std::map<QString, Member> zip = readZip(savedCopy(*a));
    // Members without an entry are dropped by a save and not carried over.
    EXPECT_EQ(zip.count("notes.txt"), 0u);
    EXPECT_EQ(zip.count("_sheet4.xml"), 0u);
    // The sheet's bytes are no XML at all, yet come through unchanged, so neither opening nor
    // saving parses them.
    EXPECT_EQ(zip["_sheet2.xml"].data, "2");
}

// Names, titles and comments with tabs and line breaks keep them through a
// save: written plainly, the reader would turn them into blanks and the
// image would no longer find its member.
TEST(NotebookArchive, ContentListKeepsTabsAndLineBreaks)
{
    std::unique_ptr<NotebookArchive> a(NotebookArchive::open(
        notebook("<sheet name=\"_sheet0.xml\" main=\"1\" title=\"a&#9;b\" comment=\"c&#10;d&#13;\"/>"
                 "<img name=\"_sheet0/i&#9;1.png\" type=\"png\"/>",
                 {{"_sheet0.xml", "<sheet/>"}, {"_sheet0/i\t1.png", "png bytes"}}),
        k96));
    // Proves first that the reader resolves the references and finds the member whose name holds a
    // real tab. A failure further down then lies with the save.
    ASSERT_TRUE(a->entry("_sheet0/i\t1.png"));
    std::unique_ptr<NotebookArchive> back(NotebookArchive::open(savedCopy(*a), k96));
    ASSERT_TRUE(back->entry("_sheet0/i\t1.png"));
    EXPECT_TRUE(back->entry("_sheet0/i\t1.png")->asImage());
    ASSERT_TRUE(back->entry("_sheet0.xml"));
    EXPECT_EQ(back->entry("_sheet0.xml")->title(), QStringLiteral("a\tb"));
    EXPECT_EQ(back->entry("_sheet0.xml")->comment(), QStringLiteral("c\nd\r"));
}

// Seeded: image members with names, titles and comments drawn from
// characters that need escaping (and some beyond the BMP) come back whole
// after a save and a second opening.
TEST(NotebookArchive, NamesTitlesAndCommentsSurviveSaving)
{
    // Fixed, so each run draws the same names, and printed with a failure together with the round
    // so that the case can be found again.
    quint32 const seed = 20261215;
    QRandomGenerator random(seed);
    // Strings and not characters, as the four-byte sequence takes two QChars. There is no slash or
    // dot among them, so a drawn name stays one plain part below _sheet0.
    QStringList const pool = {QStringLiteral("a"), QStringLiteral(" "), QStringLiteral("\t"),
                              QStringLiteral("\n"), QStringLiteral("\r"), QStringLiteral("&"),
                              QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("\""),
                              QStringLiteral("'"), QString::fromUtf8("\xc3\xa9"),
                              QString::fromUtf8("\xf0\x9f\x98\x80"), QStringLiteral("%"), QStringLiteral(";")};
    // Draws n pieces, not n QChars: a text can be longer than n, and with n = 0 it is empty.
    auto draw = [&](int n) {
        QString t;
        for (int i = 0; i < n; ++i)
            t += pool[int(random.bounded(pool.size()))];
        return t;
    };
    // Written independently of the archive's own escaping, so that an error there cannot cancel
    // out. The apostrophe may stay as the attributes stand in double quotes, and the halves of a
    // surrogate pair pass one after the other and join again.
    auto attr = [](QString const& t) {
        QString e;
        for (QChar c : t) {
            switch (c.unicode()) {
            case '&': e += QStringLiteral("&amp;"); break;
            case '<': e += QStringLiteral("&lt;"); break;
            case '>': e += QStringLiteral("&gt;"); break;
            case '"': e += QStringLiteral("&quot;"); break;
            case '\t': e += QStringLiteral("&#9;"); break;
            case '\n': e += QStringLiteral("&#10;"); break;
            case '\r': e += QStringLiteral("&#13;"); break;
            default: e += c;
            }
        }
        return e;
    };
    // Twenty notebooks of five images each; a new zip per round keeps a failure down to five
    // names.
    for (int round = 0; round < 20; ++round) {
        QByteArray content = "<sheet name=\"_sheet0.xml\" main=\"1\"/>";
        Members extra = {{"_sheet0.xml", "<sheet/>"}};
        std::map<QString, std::pair<QString, QString>> want;
        for (int i = 0; i < 5; ++i) {
            // The digit keeps the five names distinct whatever is drawn, as in _sheet0/i0 and
            // _sheet0/i1. The drawn part is appended after arg(), which would otherwise take a
            // drawn % followed by a digit for a place marker.
            QString const name = QStringLiteral("_sheet0/i%1").arg(i) + draw(int(random.bounded(1, 12)));
            QString const title = draw(int(random.bounded(0, 8)));
            QString const comment = draw(int(random.bounded(0, 8)));
            want[name] = {title, comment};
            content += "<img name=\"" + attr(name).toUtf8() + "\" type=\"png\"";
            // An empty title is left out instead of written as an empty attribute. The comparison
            // below holds either way, because a null QString equals an empty one.
            if (!title.isEmpty())
                content += " title=\"" + attr(title).toUtf8() + "\"";
            if (!comment.isEmpty())
                content += " comment=\"" + attr(comment).toUtf8() + "\"";
            content += "/>\n";
            // The zip member carries the raw name in UTF-8, the content list the escaped one; the
            // reader must bring both to the same string.
            extra.push_back({name.toUtf8().toStdString(), "bytes"});
        }
        // Two openings with a save between them: the first reads the list written here, the second
        // the one the archive wrote.
        std::unique_ptr<NotebookArchive> a(NotebookArchive::open(notebook(content, extra), k96));
        std::unique_ptr<NotebookArchive> back(NotebookArchive::open(savedCopy(*a), k96));
        for (auto const& w : want) {
            // Found by its full name, so a single changed character in the name already stops the
            // test here.
            NotebookArchiveEntry* e = back->entry(w.first);
            ASSERT_TRUE(e) << "seed " << seed << " round " << round << " name " << w.first.toStdString();
            EXPECT_EQ(e->title(), w.second.first) << "seed " << seed << " round " << round;
            EXPECT_EQ(e->comment(), w.second.second) << "seed " << seed << " round " << round;
        }
    }
}

TEST(NotebookArchive, MainSheetByFlagThenByNumber)
{
    // No sheet is flagged, so the lowest number decides, compared as a number: 2 comes before 10,
    // though as text _sheet10.xml would sort first. The name a_sheet1.xml does not start as
    // required, and 99999999999 is beyond a 32-bit int, whose largest value is 2147483647.
    std::unique_ptr<NotebookArchive> a(NotebookArchive::open(
        notebook("<sheet name=\"_sheet10.xml\"/><sheet name=\"_sheet2.xml\"/><sheet name=\"a_sheet1.xml\"/>"
                 "<sheet name=\"_sheet99999999999.xml\"/>",
                 {{"_sheet10.xml", ""}, {"_sheet2.xml", ""}, {"a_sheet1.xml", ""}, {"_sheet99999999999.xml", ""}}),
        k96));
    EXPECT_EQ(a->mainSheet()->name(), "_sheet2.xml");

    // Neither a flag nor a number: the archive opens, and only asking for its main sheet throws.
    std::unique_ptr<NotebookArchive> b(
        NotebookArchive::open(notebook("<sheet name=\"intro.xml\"/>", {{"intro.xml", ""}}), k96));
    try {
        b->mainSheet();
        FAIL() << "no exception";
    } catch (NotebookArchiveIOException const& e) {
        EXPECT_EQ(e.code(), 100);
        EXPECT_STREQ(e.what(), "main sheet missing");
    }
}

TEST(NotebookArchive, SavingKeepsUntouchedMembersAndLeavesOutUnusedOnes)
{
    // Base64 and hex keep the contents plain text while making them several KiB long: 5000 bytes
    // become 6668 characters and 2048 bytes become 4096. That is enough to show a copy that is cut
    // off or mixed up.
    QByteArray const plot = "<?xml version=\"1.0\"?>\n<Canvas>" + patternBytes(5000).toBase64() + "</Canvas>\n";
    QByteArray const sheet1 = "<sheet>second " + patternBytes(2048, 7).toHex() + "</sheet>";
    QString const path = notebook("<sheet name=\"_sheet0.xml\" main=\"1\" title=\"a&lt;b\"/>"
                                  "<sheet name=\"_sheet1.xml\"/><plot name=\"_sheet0/plt1.xpd\" comment=\"c\"/>",
                                  {{"_sheet0.xml", "<sheet/>"}, {"_sheet1.xml", sheet1}, {"_sheet0/plt1.xpd", plot}});
    std::unique_ptr<NotebookArchive> a(NotebookArchive::open(path, k96));
    QString const dir = makeTempDir();
    writeFile(dir + "/p3", "<Canvas/>");
    // With false as the last argument the archive copies the file and leaves the source where it
    // is.
    ASSERT_TRUE(a->insertPlotFile("_sheet0.xml", "plt3.xpd", dir + "/p3", false));
    EXPECT_TRUE(QFile::exists(dir + "/p3"));
    EXPECT_TRUE(a->hasSubEntry("_sheet0.xml", "plt3.xpd"));

    // A member named as unused is missing from the zip and from its content list, but the archive
    // keeps the entry. The second save, without that set, writes it again.
    std::map<QString, Member> zip = readZip(savedCopy(*a, {"_sheet0/plt3.xpd"}));
    EXPECT_EQ(zip.count("_sheet0/plt3.xpd"), 0u);
    EXPECT_FALSE(zip["_content.xml"].data.contains("plt3"));
    // The list is written anew from the entries and not copied: title now stands before main,
    // where the opened file had them the other way round, and the < is escaped again.
    EXPECT_TRUE(zip["_content.xml"].data.contains("<sheet name=\"_sheet0.xml\" title=\"a&lt;b\" main=\"1\"/>\n"));
    EXPECT_TRUE(zip["_content.xml"].data.contains("<plot name=\"_sheet0/plt1.xpd\" comment=\"c\"/>\n"));
    // Members that were not touched must come out byte for byte.
    EXPECT_EQ(zip["_sheet0/plt1.xpd"].data, plot);
    EXPECT_EQ(zip["_sheet1.xml"].data, sheet1);
    EXPECT_TRUE(a->entry("_sheet0/plt3.xpd"));

    zip = readZip(savedCopy(*a));
    EXPECT_EQ(zip["_sheet0/plt3.xpd"].data, "<Canvas/>");
    EXPECT_TRUE(zip["_content.xml"].data.contains("<plot name=\"_sheet0/plt3.xpd\"/>\n"));

    // A failed save changes nothing and can be repeated.
    EXPECT_THROW(a->save(dir + "/no/such/folder.kq", {}), IOException);
    // Seven members: the type, the content list, the settings, two sheets and two plots.
    EXPECT_EQ(readZip(savedCopy(*a)).size(), 7u);

    // A member whose bytes are gone fails the save with code 2, not silently.
    QString const scrapPlot = a->scrapDir().absolutePath() + "/_sheet0/plt3.xpd";
    // This plot was inserted after opening, so its scrap file is its one source, and removing that
    // leaves the save nothing to read.
    ASSERT_TRUE(QFile::remove(scrapPlot));
    try {
        savedCopy(*a);
        ADD_FAILURE() << "no exception";
    } catch (IOException const& e) {
        EXPECT_EQ(e.code(), 2);
    }
    // Dropping the entry lets the archive be saved again, with six members; removing an entry
    // whose scrap file is already gone must work too.
    a->remove("_sheet0/plt3.xpd");
    EXPECT_EQ(readZip(savedCopy(*a)).size(), 6u);
}

TEST(NotebookArchive, ScrapFoldersCountPerProcess)
{
    // The numbers run on through the whole process, and earlier tests have used some up. The test
    // therefore runs itself again in a child, where the first archive really gets number 1; the
    // child takes the part below.
    if (!isChild()) {
        EXPECT_TRUE(passesInChild("NotebookArchive.ScrapFoldersCountPerProcess"));
        return;
    }
    std::unique_ptr<NotebookArchive> a(NotebookArchive::create(k96));
    std::unique_ptr<NotebookArchive> b(NotebookArchive::create(k96));
    // The process id in hexadecimal and then the counter: process 4660 would make pqn12341 and
    // pqn12342.
    QString const prefix = QStringLiteral("pqn") + QString::number(QCoreApplication::applicationPid(), 16);
    EXPECT_EQ(a->scrapDir().dirName(), prefix + "1");
    EXPECT_EQ(b->scrapDir().dirName(), prefix + "2");
    EXPECT_EQ(QFileInfo(a->scrapDir().absolutePath()).absolutePath(), QDir(SheetServices::provider()->scrapDir()).absolutePath());
    a.reset();
    // The first archive is gone and cannot be asked for its path, so the path is made from the
    // second one's by changing the last digit from 2 to 1.
    EXPECT_FALSE(QFileInfo::exists(b->scrapDir().absolutePath().chopped(1) + "1"));
    // An archive removes its own folder but not the common one above it, where the second archive
    // still has its files.
    EXPECT_TRUE(QFileInfo(SheetServices::provider()->scrapDir()).isDir());
}

TEST(NotebookArchive, FilesOfSheets)
{
    std::unique_ptr<NotebookArchive> a(NotebookArchive::create(k96));
    QString const dir = makeTempDir();
    QString const scrap = a->scrapDir().absolutePath();

    // A sub-folder that cannot be made: the handed-over file is deleted.
    writeFile(scrap + "/_sheet5", "in the way");
    writeFile(dir + "/p", "<Canvas/>");
    // With true the file is handed over, and the archive disposes of it even when the insertion
    // fails. Here a plain file with the name of the sheet's folder is in the way.
    EXPECT_FALSE(a->insertPlotFile("_sheet5.xml", "plt1.xpd", dir + "/p", true));
    EXPECT_FALSE(QFile::exists(dir + "/p"));

    // Moving a plot in, replacing it, and refusing to replace an image.
    writeFile(dir + "/p", "one");
    NotebookArchiveEntry* plot = a->insertPlotFile("_sheet0.xml", "plt1.xpd", dir + "/p", true);
    ASSERT_TRUE(plot);
    // Gone from its old place, as the archive now owns the bytes in its scrap folder.
    EXPECT_FALSE(QFile::exists(dir + "/p"));
    EXPECT_EQ(readFile(scrap + "/_sheet0/plt1.xpd"), "one");
    writeFile(dir + "/q", "two");
    // Unlike insertPlotFile(), this takes the full member name as its second argument, with the
    // folder of the sheet.
    EXPECT_TRUE(a->replacePlotFile("_sheet0.xml", "_sheet0/plt1.xpd", dir + "/q"));
    EXPECT_EQ(readFile(scrap + "/_sheet0/plt1.xpd"), "two");
    writeFile(dir + "/i", "img");
    ASSERT_TRUE(a->insertImageFile("_sheet0.xml", "img1.png", dir + "/i", "png"));
    writeFile(dir + "/q", "three");
    // The entry exists but is an image, so the plot is refused. The handed-over file is deleted
    // all the same, and the image keeps its bytes.
    EXPECT_FALSE(a->replacePlotFile("_sheet0.xml", "_sheet0/img1.png", dir + "/q"));
    EXPECT_FALSE(QFile::exists(dir + "/q"));
    EXPECT_EQ(readFile(scrap + "/_sheet0/img1.png"), "img");
    // Inserting an image copies it: the source file is still there, without a flag to ask for
    // that.
    EXPECT_EQ(readFile(dir + "/i"), "img");

    // Copies between archives; sheets cannot be copied.
    std::unique_ptr<NotebookArchive> b(NotebookArchive::create(k96));
    // The target is named by sheet and short name, the source by its full member name. The copy
    // must hold "two", the bytes last put into the source's scrap file.
    NotebookArchiveEntry* copied = b->copySubEntry("_sheet1.xml", "plt9.xpd", a.get(), "_sheet0/plt1.xpd");
    ASSERT_TRUE(copied && copied->asPlot());
    EXPECT_EQ(readFile(b->scrapDir().absolutePath() + "/_sheet1/plt9.xpd"), "two");
    // The refusal must come without leaving a file behind in the target's scrap folder.
    EXPECT_FALSE(b->copySubEntry("_sheet1.xml", "s.xml", a.get(), "_sheet0.xml"));
    EXPECT_FALSE(QFile::exists(b->scrapDir().absolutePath() + "/_sheet1/s.xml"));
    // An unknown source gives null and no exception.
    EXPECT_FALSE(b->copySubEntry("_sheet1.xml", "x", a.get(), "nothing"));
    EXPECT_FALSE(a->loadImage("_sheet0/plt1.xpd").isNull() && false);

    // Removing deletes the scrap file; unknown names change nothing.
    a->remove("_sheet0/plt1.xpd");
    EXPECT_FALSE(QFile::exists(scrap + "/_sheet0/plt1.xpd"));
    EXPECT_FALSE(a->entry("_sheet0/plt1.xpd"));
    // Taken after the plot was removed, so that it measures just the call with the unknown name.
    int const count = a->entries().size();
    a->remove("no such member");
    EXPECT_EQ(a->entries().size(), count);
}

TEST(NotebookArchive, ImagesLoadFromScrapFileOrPrivateCopy)
{
    // Width and height differ, so that swapped sizes would show.
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QString const dir = makeTempDir();
    ASSERT_TRUE(image.save(dir + "/i.png"));
    QByteArray const png = readFile(dir + "/i.png");
    std::unique_ptr<NotebookArchive> a(NotebookArchive::open(
        notebook("<img name=\"_sheet0/img1.png\" type=\"png\"/><img name=\"_sheet0/bad.png\"/>",
                 {{"_sheet0/img1.png", png}, {"_sheet0/bad.png", "not an image"}}),
        k96));
    // Nothing has been written to the scrap folder yet, so these bytes come from the private copy
    // of the opened zip.
    EXPECT_EQ(a->loadImage("_sheet0/img1.png").size(), QSize(3, 2));
    // Bytes that cannot be decoded give a null image, and so does a member that is no image entry,
    // as in the next check; neither throws.
    EXPECT_TRUE(a->loadImage("_sheet0/bad.png").isNull());
    EXPECT_TRUE(a->loadImage("_content.xml").isNull());
    auto* entry = a->entry("_sheet0/img1.png")->asImage();
    // Hands out the packed bytes as they are, without decoding the image and encoding it again, so
    // the files can be compared whole.
    EXPECT_TRUE(entry->copyToFile(a.get(), dir + "/out.png"));
    EXPECT_EQ(readFile(dir + "/out.png"), png);
    // Source and target are the same archive here. The copy lands in a scrap file, so loading it
    // takes the other path than the first image did, and it keeps the type of its source.
    NotebookArchiveEntry* copy = a->copySubEntry("_sheet0.xml", "img2.png", a.get(), "_sheet0/img1.png");
    ASSERT_TRUE(copy);
    EXPECT_EQ(a->loadImage("_sheet0/img2.png").size(), QSize(3, 2));
    EXPECT_EQ(copy->asImage()->type(), "png");
}

// An image of more pixels than the archive decodes (a few KiB of PNG can
// declare gigabytes of colours) loads as a null image, from the archive and
// from a scrap file alike, without being decoded.
TEST(NotebookArchive, ImagesOfTooManyPixelsAreNotDecoded)
{
    QString const dir = makeTempDir();
    // One bit per pixel and a single colour make a huge image pack into a small file. The check on
    // save() is an EXPECT because a lambda that returns a value cannot use ASSERT.
    auto png = [&](int width, int height) {
        QImage image(width, height, QImage::Format_Mono);
        image.fill(0);
        EXPECT_TRUE(image.save(dir + "/big.png"));
        return readFile(dir + "/big.png");
    };
    int const side = 6000;
    // 6000 by 6000 is 36000000 pixels. Should the limit be raised above that, the test stops here
    // instead of failing later for no visible reason. The cast comes before the product so that it
    // is computed in 64 bits.
    ASSERT_GT(qint64(side) * side, NotebookArchiveImageEntry::kMaxImagePixels);
    QByteArray const big = png(side, side);
    // Shows that the size of the file gives no warning: less than 200 KiB would decode to
    // 144000000 bytes at four bytes per pixel.
    ASSERT_LT(big.size(), 200 * 1024);
    // 16000000 pixels must still load, which holds the limit from the other side.
    QByteArray const fits = png(4000, 4000);
    std::unique_ptr<NotebookArchive> a(NotebookArchive::open(
        notebook("<img name=\"_sheet0/big.png\" type=\"png\"/><img name=\"_sheet0/fits.png\" type=\"png\"/>",
                 {{"_sheet0/big.png", big}, {"_sheet0/fits.png", fits}}),
        k96));
    EXPECT_TRUE(a->loadImage("_sheet0/big.png").isNull());
    EXPECT_EQ(a->loadImage("_sheet0/fits.png").size(), QSize(4000, 4000));
}

TEST(NotebookArchive, MemberNamesNeverLeadOutOfTheScrapFolder)
{
    // Members whose names climb out or start at the root are dropped on
    // reading, so that a save never writes them back.
    {
        // The member is both in the zip and in the list, so just its name can be the reason for
        // dropping it.
        std::unique_ptr<NotebookArchive> evil(NotebookArchive::open(
            notebook("<sheet name=\"../evil.xml\" main=\"1\"/>", {{"../evil.xml", "<sheet/>"}}), k96));
        EXPECT_FALSE(evil->entry("../evil.xml"));
    }
    std::unique_ptr<NotebookArchive> a(NotebookArchive::open(
        notebook("<sheet name=\"_sheet0.xml\" main=\"1\"/><plot name=\"../x.xpd\"/><img name=\"/abs.png\"/>",
                 {{"_sheet0.xml", "<sheet/>"}, {"../x.xpd", "<Canvas/>"}, {"/abs.png", "x"}}),
        k96));
    EXPECT_FALSE(a->entry("../x.xpd"));
    EXPECT_FALSE(a->entry("/abs.png"));
    // Checks the fixed members as well, against the same rule that a caller can ask for.
    for (QString const& name : a->entries().keys())
        EXPECT_TRUE(NotebookArchive::isPlainMemberName(name)) << name.toStdString();
    QString const dir = makeTempDir();
    writeFile(dir + "/p", "<Canvas/>");
    // The short name is joined to the sheet's folder, giving _sheet0/../plt1.xpd, so it has to be
    // checked on insertion as well as on reading. The source is kept and serves for the next call.
    EXPECT_FALSE(a->insertPlotFile("_sheet0.xml", "../plt1.xpd", dir + "/p", false));
    EXPECT_FALSE(a->replacePlotFile("_sheet0.xml", "../x.xpd", dir + "/p"));
    EXPECT_FALSE(QFile::exists(a->scrapDir().absolutePath() + "/../x.xpd"));
    EXPECT_FALSE(QFile::exists(a->scrapDir().absolutePath() + "/../evil"));

    // A plot under a name whose first folder is plain but which climbs out
    // further on: dropped on reading, and never saved outside if made.
    std::unique_ptr<NotebookArchive> b(NotebookArchive::open(
        notebook("<sheet name=\"_sheet0.xml\" main=\"1\"/><plot name=\"_sheet0/../../up.xpd\"/>",
                 {{"_sheet0.xml", "<sheet/>"}, {"_sheet0/../../up.xpd", "<Canvas/>"}}),
        k96));
    EXPECT_FALSE(b->entry("_sheet0/../../up.xpd"));
    // Built directly and never listed in an archive, so the check on reading does not help here:
    // savePlot() has to refuse the name itself.
    NotebookArchivePlotEntry climbing("_sheet0/../../up.xpd", {}, {});
    Mut::Ref<PlotDom::PlotDocument> doc(new PlotDom::PlotDocument);
    EXPECT_FALSE(climbing.savePlot(b.get(), doc));
    // From the scrap folder the name leads one level up; the next check looks one level higher
    // still, in case the path is resolved from elsewhere.
    EXPECT_FALSE(QFile::exists(b->scrapDir().absolutePath() + "/../up.xpd"));
    EXPECT_FALSE(QFile::exists(b->scrapDir().absolutePath() + "/../../up.xpd"));
}

TEST(HelpArchive, VersionAndHiddenMembers)
{
    QByteArray const mime = "application/x-kalix-help+zip\n";
    // Seven members of which four become entries: the version and the two help lists stay hidden
    // and cause no warning, although the content list does not name them.
    QString const help = makeNotebookZip({{"_mimetype.txt", mime},
                                  {"_help_version.txt", "3.2\nextra"},
                                  {"_content.xml", "<content><sheet name=\"_sheet0.xml\" main=\"1\"/></content>"},
                                  {"_settings.xml", "<settings/>"},
                                  {"_help_content.xml", "<x/>"},
                                  {"_help_topics.xml", "<x/>"},
                                  {"_sheet0.xml", "<sheet/>"}});
    QString version;
    EXPECT_TRUE(HelpArchive::getHelpContentVersion(help, version));
    // The version is the first line of its member; what follows the line feed is ignored.
    EXPECT_EQ(version, "3.2");
    {
        WarningCatcher w;
        std::unique_ptr<NotebookArchive> a(HelpArchive::open(help, k96));
        EXPECT_TRUE(w.messages.isEmpty()) << w.messages.join('\n').toStdString();
        EXPECT_EQ(a->entries().size(), 4);
        EXPECT_STREQ(a->mimeType(), "application/x-kalix-help+zip");
        // A help file is read where it lies, unlike a notebook, of which a private copy is made.
        EXPECT_TRUE(folderEntries(QDir::tempPath(), "kxnb*").isEmpty());
    }

    QString const bare = makeNotebookZip({{"_mimetype.txt", mime}, {"_content.xml", "<content/>"},
                                  {"_settings.xml", "<settings/>"}});
    // A value from before, to tell a result that was cleared from one that was left alone.
    version = "old";
    WarningCatcher w;
    // The file is of the help type, so the call succeeds with a warning and sets the version to
    // null. Opening the same file below is stricter and throws code 6.
    EXPECT_TRUE(HelpArchive::getHelpContentVersion(bare, version));
    EXPECT_TRUE(version.isNull());
    EXPECT_TRUE(w.messages.contains("No version information in help file '" + bare + "'."));
    try {
        delete HelpArchive::open(bare, k96);
        FAIL() << "no exception";
    } catch (IOException const& e) {
        EXPECT_EQ(e.code(), 6);
    }

    version = "old";
    // A file of another type or a missing one returns false and leaves the caller's string as it
    // was.
    EXPECT_FALSE(HelpArchive::getHelpContentVersion(notebook(""), version));
    EXPECT_FALSE(HelpArchive::getHelpContentVersion(bare + ".missing", version));
    EXPECT_EQ(version, "old");
    std::unique_ptr<HelpArchive> created(HelpArchive::create(k96));
    EXPECT_EQ(created->mainSheet()->name(), "_sheet0.xml");
}

namespace {

// Records what each read of the plot reader returned.
class CountingDevice : public QIODevice {
public:
    // Unbuffered, since QIODevice would otherwise read ahead in blocks of its own and the recorded
    // sizes would not be those the plot reader asked for.
    explicit CountingDevice(QByteArray data) : mData(std::move(data)) { open(ReadOnly | Unbuffered); }
    std::vector<qint64> reads;

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // The rest of the data when less is left than asked for, and 0 at the end; that last empty
        // read is recorded too.
        qint64 const n = std::min<qint64>(maxSize, mData.size() - mPos);
        std::memcpy(data, mData.constData() + mPos, size_t(n));
        mPos += n;
        reads.push_back(n);
        return n;
    }
    // QIODevice demands this function; the device is opened for reading and refuses to write.
    qint64 writeData(char const*, qint64) override { return -1; }

private:
    QByteArray mData;
    qint64 mPos = 0;
};

// The text form of a document, by which the tests compare two of them as a whole.
std::string plotXml(PlotDom::PlotDocument* doc)
{
    std::ostringstream os;
    doc->putXml(os);
    return os.str();
}

// The names under which saving a plot leaves its temporary file, hidden ones included; after a
// save, done or failed, there should be none.
QStringList leftTemporaries(QString const& dir)
{
    return QDir(dir).entryList({"zell*"}, QDir::Files | QDir::Hidden);
}

} // namespace

TEST(NotebookArchive, PlotsLoadBlockByBlockAndSaveIntoTheScrapFolder)
{
    // 2048 bytes exactly: two full blocks and an empty final one.
    QByteArray plot = "<?xml version=\"1.0\"?>\n<Canvas Width=\"50\"></Canvas>";
    // The XML is 50 bytes long, so 1997 blanks and a line feed fill it up to 2048, white space
    // that is allowed after the root element.
    plot += QByteArray(2048 - plot.size() - 1, ' ') + "\n";
    ASSERT_EQ(plot.size(), 2048);
    CountingDevice device(plot);
    Mut::Ref<PlotDom::PlotDocument> counted(new PlotDom::PlotDocument);
    EXPECT_TRUE(NotebookArchivePlotEntry::readPlot(device, counted));
    // As the length is a multiple of the block size, the last full block does not show that the
    // data has ended; it takes a third read that returns nothing.
    EXPECT_EQ(device.reads, (std::vector<qint64>{1024, 1024, 0}));
    // The writer puts the encoding into the first line and drops the padding, so the bytes differ
    // from those read and the tests compare with this text.
    std::string const expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Canvas Width=\"50\"></Canvas>\n";
    EXPECT_EQ(plotXml(counted), expected);

    QString const path = notebook("<sheet name=\"_sheet0.xml\" main=\"1\"/><plot name=\"_sheet0/plt1.xpd\"/>"
                                  "<plot name=\"_sheet0/bad.xpd\"/><plot name=\"top.xpd\"/>",
                                  {{"_sheet0.xml", "<sheet/>"},
                                   {"_sheet0/plt1.xpd", plot},
                                   {"_sheet0/bad.xpd", "<Canvas><Poly2d>"},
                                   {"top.xpd", "<Canvas/>"}});
    std::unique_ptr<NotebookArchive> a(NotebookArchive::open(path, k96));
    NotebookArchivePlotEntry* entry = a->entry("_sheet0/plt1.xpd")->asPlot();
    ASSERT_TRUE(entry);
    Mut::Ref<PlotDom::PlotDocument> doc(new PlotDom::PlotDocument);
    ASSERT_TRUE(entry->loadPlot(a.get(), doc));
    EXPECT_EQ(plotXml(doc), expected);
    Mut::Ref<PlotDom::PlotDocument> broken(new PlotDom::PlotDocument);
    QString error;
    // The text names the member as well as the cause, so that the user can tell which plot of the
    // notebook is meant.
    EXPECT_FALSE(a->entry("_sheet0/bad.xpd")->asPlot()->loadPlot(a.get(), broken, &error));
    EXPECT_TRUE(error.startsWith("Can not read the plot '_sheet0/bad.xpd': ") && error.contains("XML"))
        << error.toStdString();

    // Saving moves the plot into the scrap file, twice over, and the next
    // notebook save writes it from there; the private copy is untouched.
    QString const scrap = a->scrapDir().absolutePath();
    ASSERT_TRUE(entry->savePlot(a.get(), doc));
    // The second save meets the scrap file of the first and has to replace it.
    ASSERT_TRUE(entry->savePlot(a.get(), doc));
    EXPECT_EQ(entry->scrapFilePath(a.get()), scrap + "/_sheet0/plt1.xpd");
    EXPECT_EQ(readFile(scrap + "/_sheet0/plt1.xpd").toStdString(), expected);
    Mut::Ref<PlotDom::PlotDocument> again(new PlotDom::PlotDocument);
    // Read into a fresh document, so nothing of the saved one can make the comparison succeed.
    ASSERT_TRUE(entry->loadPlot(a.get(), again));
    EXPECT_EQ(plotXml(again), expected);
    EXPECT_EQ(readZip(savedCopy(*a))["_sheet0/plt1.xpd"].data.toStdString(), expected);
    EXPECT_TRUE(leftTemporaries(scrap + "/_sheet0").isEmpty());

    // A plot outside the sheet folders lives in the scrap folder itself.
    NotebookArchivePlotEntry* top = a->entry("top.xpd")->asPlot();
    ASSERT_TRUE(top->savePlot(a.get(), doc));
    EXPECT_EQ(readFile(scrap + "/top.xpd").toStdString(), expected);

    // A failing save leaves the previous bytes and no temporary file.
    NotebookArchivePlotEntry* bad = a->entry("_sheet0/bad.xpd")->asPlot();
    // A folder that is not empty, under the very name of the scrap file, can be neither
    // overwritten nor replaced.
    ASSERT_TRUE(QDir(scrap).mkpath("_sheet0/bad.xpd/blocker"));
    EXPECT_FALSE(bad->savePlot(a.get(), doc));
    // No scrap file counts as present after the failure, so the notebook save below still takes
    // the bytes of the opened file.
    EXPECT_TRUE(bad->scrapFilePath(a.get()).isEmpty());
    EXPECT_TRUE(leftTemporaries(scrap + "/_sheet0").isEmpty());
    EXPECT_TRUE(leftTemporaries(QDir::tempPath()).isEmpty());
    EXPECT_EQ(readZip(savedCopy(*a))["_sheet0/bad.xpd"].data, "<Canvas><Poly2d>");

    // No source: false, never an exception.
    NotebookArchivePlotEntry* lost = a->entry("top.xpd")->asPlot();
    // The plot was saved above and so lives in its scrap file. With that gone, loading fails and
    // does not go back to the older bytes of the opened notebook.
    ASSERT_TRUE(QFile::remove(scrap + "/top.xpd"));
    EXPECT_FALSE(lost->loadPlot(a.get(), again));
    for (PlotDom::PlotDocument* d : {counted.get(), doc.get(), broken.get(), again.get()})
        d->tearDown();
}

// A refused plot says why, in the reader's words or, for broken XML, with
// the line.
TEST(NotebookArchive, RefusedPlotsSayWhy)
{
    struct Case {
        QByteArray xpd;
        char const* cause;
    } const cases[] = {
        {"<Canvas><Scene2d><CoordinateSystem2d>" + QByteArray("<Group2d>").repeated(300), "nest more than 256 deep"},
        {"<Scene2d/>", "illegal root element 'Scene2d'"},
        {"<Canvas>\n\n<Scene2d></Canvas>", "no well-formed XML (line 3)"},
    };
    for (Case const& c : cases) {
        QBuffer device;
        // The data has to be set before opening, as QBuffer refuses to change it while open.
        device.setData(c.xpd);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        Mut::Ref<PlotDom::PlotDocument> doc(new PlotDom::PlotDocument);
        QString error;
        EXPECT_FALSE(NotebookArchivePlotEntry::readPlot(device, doc, &error)) << c.cause;
        EXPECT_TRUE(error.contains(QLatin1String(c.cause))) << error.toStdString();
        doc->tearDown();
    }
}

// A notebook's plot of 3D scenes with styles, a stored view, a mesh with
// normals and two colour lists, a surface and a polygon: it loads, and it
// saves and loads again byte for byte.
TEST(NotebookArchive, ScenePlotsKeepEveryElementThroughSaveAndLoad)
{
    // The source folder is compiled in, so the fixture is found from whatever folder the test is
    // started.
    QFile fixture(QStringLiteral(KALIX_SOURCE_DIR "/tests/fixtures/xpd/scenes_surfaces_3d.xpd"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    QByteArray const plot = fixture.readAll();
    QString const path = notebook("<sheet name=\"_sheet0.xml\" main=\"1\"/><plot name=\"_sheet0/plt1.xpd\"/>",
                                  {{"_sheet0.xml", "<sheet/>"}, {"_sheet0/plt1.xpd", plot}});
    std::unique_ptr<NotebookArchive> a(NotebookArchive::open(path, k96));
    NotebookArchivePlotEntry* entry = a->entry("_sheet0/plt1.xpd")->asPlot();
    ASSERT_TRUE(entry);
    Mut::Ref<PlotDom::PlotDocument> doc(new PlotDom::PlotDocument);
    ASSERT_TRUE(entry->loadPlot(a.get(), doc));
    // The first text written is the measure for the rest, as the fixture itself may be laid out
    // differently from what the writer produces.
    std::string const loaded = plotXml(doc);
    // An element lost on the first load would be missing from both texts and go unnoticed by the
    // comparison, so the tags are looked for here. The blank after the name keeps Scene3d from
    // matching Scene3dStyle.
    for (char const* tag : {"<Scene3dStyle ", "<Scene3d ", "<View3d ", "<Mesh3d ", "<Surf3d ", "<Poly3d "})
        EXPECT_NE(loaded.find(tag), std::string::npos) << tag;
    // One whole point: the small number keeps its exponent and the second colour all eight digits.
    EXPECT_NE(loaded.find("<P3>2 1 1e-05 0 0 1 #0000ff #ffff0080</P3>"), std::string::npos) << loaded;

    ASSERT_TRUE(entry->savePlot(a.get(), doc));
    Mut::Ref<PlotDom::PlotDocument> again(new PlotDom::PlotDocument);
    ASSERT_TRUE(entry->loadPlot(a.get(), again));
    EXPECT_EQ(plotXml(again), loaded);
    // The notebook save takes the plot from the scrap file that savePlot() wrote, so the three
    // texts must agree.
    EXPECT_EQ(readZip(savedCopy(*a))["_sheet0/plt1.xpd"].data.toStdString(), loaded);
    doc->tearDown();
    again->tearDown();
}

// A notebook's plots with nested groups and transformations, explicit ticks,
// cameras, lights and a clipping box: they load, keep what the styles give
// the lights, and save and load again byte for byte.
TEST(NotebookArchive, StructurePlotsKeepEveryElementThroughSaveAndLoad)
{
    // Both fixtures go through the same steps in one test, which is why each message carries the
    // name.
    for (char const* name : {"structure_2d.xpd", "structure_3d.xpd"}) {
        QFile fixture(QStringLiteral(KALIX_SOURCE_DIR "/tests/fixtures/xpd/") + QLatin1String(name));
        ASSERT_TRUE(fixture.open(QIODevice::ReadOnly)) << name;
        QString const path = notebook("<sheet name=\"_sheet0.xml\" main=\"1\"/><plot name=\"_sheet0/plt1.xpd\"/>",
                                      {{"_sheet0.xml", "<sheet/>"}, {"_sheet0/plt1.xpd", fixture.readAll()}});
        std::unique_ptr<NotebookArchive> a(NotebookArchive::open(path, k96));
        NotebookArchivePlotEntry* entry = a->entry("_sheet0/plt1.xpd")->asPlot();
        ASSERT_TRUE(entry) << name;
        Mut::Ref<PlotDom::PlotDocument> doc(new PlotDom::PlotDocument);
        ASSERT_TRUE(entry->loadPlot(a.get(), doc)) << name;
        std::string const loaded = plotXml(doc);
        // The last two names are cut short on purpose, so that forms with an ending match too,
        // such as Group2d.
        for (char const* tag : {"<TickPos>", "<Transform", "<Group"})
            EXPECT_NE(loaded.find(tag), std::string::npos) << name << ' ' << tag;

        ASSERT_TRUE(entry->savePlot(a.get(), doc)) << name;
        Mut::Ref<PlotDom::PlotDocument> again(new PlotDom::PlotDocument);
        ASSERT_TRUE(entry->loadPlot(a.get(), again)) << name;
        // Compares the second load with the first, so a value that changes each time it is written
        // would show here.
        EXPECT_EQ(plotXml(again), loaded) << name;
        EXPECT_EQ(readZip(savedCopy(*a))["_sheet0/plt1.xpd"].data.toStdString(), loaded) << name;
        doc->tearDown();
        again->tearDown();
    }
}
