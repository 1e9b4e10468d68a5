// The help as it ships, read back from the stage: its command entries are
// the kernel's own built-ins, plot types and module functions and cover the
// built-ins and plot types, the notebook's index finds them, every word of
// the full-text index is on its page, every link leads somewhere. At the
// terminal, ?name shows the page. (The examples run in test_help_cases.)
#include "helpdata.h"

#include "SRCHIDX/stemmer.h"
#include "helpindex/helpindex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

// Checks the shipped help archive against three witnesses: a running kernel, the notebook's index
// code and the terminal pages beside it on the stage. The archive is unpacked and parsed once and
// the kernel asked for its names once, both on first use, and the tests read the same constant
// results afterwards. Names are compared in both directions, and the full-text index is rebuilt
// from the page text and compared with the shipped one. The last test needs no archive: it starts
// a kernel for each query and looks for the page text in its output.
QString const kStage = QStringLiteral(KALIX_STAGE_DIR);
QString const kHelpName = QStringLiteral("kalix_pro.zelhlp");

QString helpFilePath()
{
    return kStage + QStringLiteral("/share/doc/en/") + kHelpName;
}

QString terminalDir()
{
    return kStage + QStringLiteral("/share/doc/ascii");
}

struct Command {
    QString name;
    QString page;
};

// The archive in two layers: the raw members by name, and what is parsed from them. The later
// fields are derived from members, so that map has to be filled first.
struct Shipped {
    QMap<QString, QByteArray> members;
    QMap<QString, ShippedPage> pages;
    // In the order of the contents, and with no check for repeats; page is the ref of the
    // innermost section around the entry.
    QList<Command> commands;
    // Page refs of the table of contents and of the topics.
    QStringList refs;
};

// Appends to commands and refs from the two XML members. A member that is absent from the map
// reads as empty data, which for the contents shows up as an XML error below.
void readContent(Shipped& s)
{
    QXmlStreamReader xml(s.members.value(QStringLiteral("_help_content.xml")));
    QStringList sections;
    while (!xml.atEnd()) {
        xml.readNext();
        // Read for each token, but meaningful only at a start element; at an end element there are
        // no attributes and it is empty.
        QString const ref = xml.attributes().value(QLatin1String("ref")).toString();
        if (xml.isStartElement() && xml.name() == QLatin1String("section")) {
            // The open sections form a stack. With a section a.xml holding a section b.xml, a
            // command inside the inner one belongs to b.xml, and one that follows the inner end
            // tag belongs to a.xml again.
            sections << ref;
            s.refs << ref;
        } else if (xml.isEndElement() && xml.name() == QLatin1String("section")) {
            sections.removeLast();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("cmd")) {
            // With no section open the index is -1 and value() gives an empty string instead of
            // failing, so a stray command ends up as one on a missing page in the first test.
            s.commands << Command{xml.attributes().value(QLatin1String("title")).toString(),
                                  sections.value(sections.size() - 1)};
        }
    }
    // A syntax error also ends the loop, so only this check tells a damaged member from one read
    // to its end.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // Here the element names do not matter: each start element that carries a ref counts as a
    // reference to a page.
    QXmlStreamReader topics(s.members.value(QStringLiteral("_help_topics.xml")));
    while (!topics.atEnd())
        if (topics.readNext() == QXmlStreamReader::StartElement &&
            topics.attributes().hasAttribute(QLatin1String("ref")))
            s.refs << topics.attributes().value(QLatin1String("ref")).toString();
}

// The static local is built by the first test that asks for it, so a failed expectation in
// readContent is reported under that test.
Shipped const& shipped()
{
    static Shipped const s = [] {
        Shipped s;
        s.members = readZip(helpFilePath());
        // Members whose names start with an underscore are the contents, topics and search index,
        // not pages, and must stay out of the page map because its size and keys are compared with
        // the index.
        for (auto it = s.members.begin(); it != s.members.end(); ++it)
            if (!it.key().startsWith(QLatin1Char('_')))
                s.pages.insert(it.key(), readPage(it.value()));
        readContent(s);
        return s;
    }();
    return s;
}

// What the kernel reports: its built-ins (anames(0)), the plot library's
// object types and the functions of its modules.
struct KernelNames {
    // Without the backquotes the kernel may put around a name, so that the names compare equal to
    // the titles in the contents.
    QSet<QString> builtins;
    // With the plot:: prefix, which the kernel's output lacks and the loop below adds.
    QSet<QString> plotTypes;
    // As module::function.
    QSet<QString> moduleFunctions;
};

// Runs one kernel on a generated script and sorts its output by the tag at the start of each line:
// B for a built-in, P for a plot type, M for a module function.
KernelNames const& kernelNames()
{
    static KernelNames const names = [] {
        KernelNames n;
        std::string input =
            "PRETTYPRINT := FALSE:\n"
            "for n in anames(0) do print(Unquoted, \"B \" . expr2text(n)) end_for:\n"
            "for t in [op(plot::types)] do print(Unquoted, \"P \" . op(t, 1)) end_for:\n";
        // For foo.mdm the script loads foo and prints a line such as M foo::bar for each entry
        // that is a function environment; other entries of the module are passed over.
        for (QString const& m : QDir(kStage + QStringLiteral("/linux/modules"))
                                    .entryList({QStringLiteral("*.mdm")}, QDir::Files)) {
            std::string const name = m.chopped(4).toStdString();
            input += "loadmod(\"" + name + "\"): for e in [op(" + name +
                     ")] do if domtype(op(e, 2)) = DOM_FUNC_ENV then print(Unquoted, \"M " + name +
                     "::\" . op(e, 1)) end_if end_for:\n";
        }
        std::string const out = runKernel(input);
        // The tag and its blank are two characters, hence mid(2). Lines with no known tag are
        // ignored, so other output of the kernel does no harm. The entry Default is dropped and
        // therefore needs no help page.
        for (QString const& line : QString::fromStdString(out).split(QLatin1Char('\n'))) {
            // Names such as DOM_INTERVAL::ln are written in backquotes.
            QString name = line.mid(2);
            if (name.startsWith(QLatin1Char('`')) && name.endsWith(QLatin1Char('`')))
                name = name.mid(1, name.size() - 2);
            if (line.startsWith(QLatin1String("B ")))
                n.builtins << name;
            else if (line.startsWith(QLatin1String("P ")) && line != QLatin1String("P Default"))
                n.plotTypes << QStringLiteral("plot::") + line.mid(2);
            else if (line.startsWith(QLatin1String("M ")))
                n.moduleFunctions << name;
        }
        return n;
    }();
    return names;
}

// Module functions may have an entry but need not: they count as known, yet are not among the
// wanted names.
TEST(ShippedHelp, CommandEntriesAreTheKernelsBuiltinsAndPlotTypesAndCoverThemAll)
{
    Shipped const& s = shipped();
    ASSERT_FALSE(s.members.isEmpty()) << "no help file at " << helpFilePath().toStdString();
    KernelNames const& k = kernelNames();
    // The kernel reports more than 200 built-ins meant for users and the
    // plot library its object types; a kernel that did not start reports
    // none.
    ASSERT_GT(k.builtins.size(), 200);
    ASSERT_GT(k.plotTypes.size(), 10);

    QSet<QString> documented;
    for (Command const& c : s.commands) {
        // The name plot itself is not in the list of types, which all carry the plot:: prefix, so
        // it is allowed by hand here and added by hand to the wanted names.
        bool const known = k.builtins.contains(c.name) || k.plotTypes.contains(c.name) ||
                           k.moduleFunctions.contains(c.name) || c.name == QLatin1String("plot");
        EXPECT_TRUE(known) << "command entry " << c.name.toStdString()
                           << " names no built-in, plot type or module function";
        EXPECT_FALSE(c.name.startsWith(QLatin1Char('_'))) << c.name.toStdString();
        EXPECT_TRUE(s.pages.contains(c.page))
            << c.name.toStdString() << " on missing page " << c.page.toStdString();
        documented << c.name;
    }
    QSet<QString> wanted = k.plotTypes;
    wanted << QStringLiteral("plot");
    // Built-ins with a leading underscore need no page, in step with the check above that no entry
    // has such a name.
    for (QString const& b : k.builtins)
        if (!b.startsWith(QLatin1Char('_')))
            wanted << b;
    for (QString const& name : wanted)
        EXPECT_TRUE(documented.contains(name)) << "no help page for " << name.toStdString();

    // The notebook's own index, built from the shipped file without a
    // warning, leads from each of them to its page.
    QTemporaryDir data;
    HelpIndexSetup setup;
    // A temporary directory keeps data of earlier runs out of the index. It is declared before the
    // index and so is removed only after the index is destroyed.
    setup.dataDir = data.path();
    setup.helpFiles = [] { return QList<QFileInfo>{QFileInfo(helpFilePath())}; };
    setup.messageBoxTitle = QStringLiteral("Kalix");
    // Has to exist before the index is built, so that the messages of the whole build and of the
    // lookups are there to be checked.
    Warnings warnings;
    HelpIndex index(setup);
    ASSERT_TRUE(index.initHelpFiles());
    for (QString const& name : wanted) {
        QUrl const url = index.commandUrl(name);
        // The last part of the path is the page and the one before it the help file, as in
        // /kalix_pro.zelhlp/igcd.xml. An empty URL would give two empty parts and fail both
        // checks.
        QString const page = url.path().section(QLatin1Char('/'), -1);
        EXPECT_EQ(url.path().section(QLatin1Char('/'), -2, -2), kHelpName) << name.toStdString();
        EXPECT_TRUE(s.pages.contains(page))
            << name.toStdString() << " -> " << url.toString().toStdString();
    }
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();

    // Full-text searches a new user makes find the pages that explain.
    struct Search {
        char const* query;
        char const* page;
    } const searches[] = {
        {"polynomials", "polynomials.xml"},
        {"derivative", "diff.xml"},
        {"interval", "intervals.xml"},
        {"greatest common divisor", "igcd.xml"},
    };
    for (Search const& q : searches) {
        std::vector<uint32_t> ids;
        EXPECT_TRUE(index.searchText(QString::fromUtf8(q.query), true, ids)) << q.query;
        QStringList found;
        for (uint32_t id : ids)
            found << index.pageUrl(id).path().section(QLatin1Char('/'), -1);
        // The page only has to be among the hits; its rank is left open.
        EXPECT_TRUE(found.contains(QLatin1String(q.page)))
            << q.query << " finds " << found.join(' ').toStdString();
    }
}

// Turns the shipped index round into word counts for each page, counts the words of the page text
// independently, and compares the two maps. Equality catches a missing word, a surplus word and a
// wrong count alike.
TEST(ShippedHelp, EveryIndexWordIsOnItsPageAndEveryWordIsIndexed)
{
    Shipped const& s = shipped();
    QXmlStreamReader xml(s.members.value(QStringLiteral("_search_index.xml")));
    QMap<int, QString> pageOf;
    QMap<QString, QMap<QByteArray, int>> indexed;
    QByteArray word;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("s")) {
            // The page numbers have to be read before the words that use them, because each hit is
            // resolved at once.
            pageOf.insert(xml.attributes().value(QLatin1String("i")).toInt(),
                          xml.attributes().value(QLatin1String("n")).toString());
        } else if (xml.isStartElement() && xml.name() == QLatin1String("w")) {
            word = xml.attributes().value(QLatin1String("n")).toString().toLatin1();
            // A hit is page number and count: 12:3 means three occurrences on page 12.
            for (QString const& hit : xml.readElementText().split(QLatin1Char(' '))) {
                QString const page = pageOf.value(hit.section(QLatin1Char(':'), 0, 0).toInt());
                indexed[page][word] = hit.section(QLatin1Char(':'), 1).toInt();
            }
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(pageOf.size(), s.pages.size());

    // The words a reader could type to find each page, normalised as the
    // search normalises them.
    QRegularExpression const words(
        QStringLiteral("[\\p{L}_][\\p{L}\\p{N}_]*(?:::[\\p{L}\\p{N}_]+)*"));
    Stemmer stemmer;
    for (auto it = s.pages.begin(); it != s.pages.end(); ++it) {
        QMap<QByteArray, int> onPage;
        for (QString const& block : it.value().blocks) {
            // A qualified name is one word, so DOM_INTERVAL::ln is not split; a plain number such
            // as 10 is no word at all.
            auto m = words.globalMatch(block);
            while (m.hasNext()) {
                QByteArray normal;
                // Words with the same normal form share one count. A word that normalize answers
                // with non-zero is not counted, so the index must not hold it either.
                if (stemmer.normalize(m.next().captured(), Stemmer::English, normal) == 0)
                    ++onPage[normal];
            }
        }
        // For a page without index entries value() gives an empty map, which is right if the page
        // has no countable word.
        EXPECT_EQ(indexed.value(it.key()), onPage) << it.key().toStdString();
    }
}

TEST(ShippedHelp, EveryLinkLeadsToAPageAndEveryPageToTheTerminal)
{
    Shipped const& s = shipped();
    ASSERT_FALSE(s.pages.isEmpty());
    for (auto it = s.pages.begin(); it != s.pages.end(); ++it) {
        // Links are resolved as a browser would do it: igcd.xml replaces the last part of the
        // path, while a bare #anchor stays on the page itself.
        QUrl const base(QStringLiteral("zelhlp:/") + kHelpName + QLatin1Char('/') + it.key());
        for (QString const& link : it.value().links) {
            QUrl const url = base.resolved(QUrl(link));
            QString const page = url.path().section(QLatin1Char('/'), -1);
            EXPECT_EQ(url.path().section(QLatin1Char('/'), -2, -2), kHelpName)
                << link.toStdString();
            EXPECT_TRUE(s.pages.contains(page))
                << it.key().toStdString() << ": link to " << link.toStdString();
            if (url.hasFragment()) {
                EXPECT_TRUE(s.pages.value(page).anchors.contains(url.fragment()))
                    << it.key().toStdString() << ": link to " << link.toStdString();
            }
        }
        // Replaces the ending, so igcd.xml needs igcd.help.
        QString const terminal = it.key().chopped(4) + QStringLiteral(".help");
        EXPECT_TRUE(QFileInfo(terminalDir() + QLatin1Char('/') + terminal).isFile())
            << "no terminal page " << terminal.toStdString();
    }
    for (QString const& ref : s.refs)
        EXPECT_TRUE(s.pages.contains(ref)) << "contents or topics name " << ref.toStdString();

    // The terminal index: name, two backslashes, page; each page there.
    QFile index(terminalDir() + QStringLiteral("/.kalixhelpindextty"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    QSet<QString> names;
    for (QByteArray const& line : index.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        // The two backslashes leave an empty field between them, so a good line has three parts,
        // with the page in parts[2]. The assertion stops the test before a shorter line is
        // indexed.
        QList<QByteArray> const parts = line.split('\\');
        ASSERT_EQ(parts.size(), 3) << line.constData();
        names << QString::fromUtf8(parts[0]);
        EXPECT_TRUE(QFileInfo(terminalDir() + QLatin1Char('/') + parts[2] + ".help").isFile())
            << line.constData();
    }
    for (Command const& c : s.commands)
        EXPECT_TRUE(names.contains(c.name)) << c.name.toStdString() << " not in the terminal index";
}

// At the terminal, ?name and help("name") show the page (on a pipe in
// place, as plain text); a name that is not there proposes the similar
// ones.
TEST(ShippedHelp, TheTerminalShowsAPageByName)
{
    std::string const help = terminalDir().toStdString();
    QFile page(terminalDir() + QStringLiteral("/igcd.help"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    std::string const text = plainPage(page);

    std::string const shown = runKernel("?igcd\n", help);
    EXPECT_NE(shown.find(text), std::string::npos) << shown;
    // A statement, an environment variable and a topic by its title.
    struct Name {
        char const* name;
        char const* page;
    } const names[] = {{"quit", "quit"}, {"DIGITS", "DIGITS"}, {"The language in brief", "language"}};
    for (Name const& n : names) {
        QFile file(terminalDir() + QLatin1Char('/') + QLatin1String(n.page) + QStringLiteral(".help"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << n.page;
        std::string const out = runKernel(std::string("?") + n.name + "\n", help);
        EXPECT_NE(out.find(plainPage(file)), std::string::npos) << n.name << ":\n" << out;
    }
    EXPECT_NE(runKernel("help(\"igcd\");\n", help).find(text), std::string::npos);
    // Two letters are swapped on purpose. Only the start of the proposal is checked, not which
    // names it lists.
    EXPECT_NE(runKernel("help(\"igdc\");\n", help).find("Try: "), std::string::npos);
    // Without an index the error names the file looked for (the kernel
    // breaks long lines with a backslash).
    QTemporaryDir dir;
    QString missing = QString::fromStdString(runKernel("?igcd\n", dir.path().toStdString()));
    // A long temporary path may be broken anywhere, so the breaks are taken out before the path is
    // searched for.
    missing.remove(QStringLiteral("\\\n"));
    EXPECT_TRUE(missing.contains(
        QStringLiteral("Error: Can't read from file \"%1/.kalixhelpindextty\" [help]")
            .arg(dir.path())))
        << missing.toStdString();
}

}  // namespace
