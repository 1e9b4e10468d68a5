// The help source's cases in the real kernel: every example and checked
// case prints what its page says, with PRETTYPRINT off and as a user has it
// by default; the shipped pages show the source's examples; every error a
// page lists and every special result it names is printed by one of its
// cases; every keyword of the language, environment variable and module
// of the kernel has a page, and the terminal finds every page by its
// title and its keywords.
#include "helpdata.h"

#include "helpgen/helpsource.h"
#include "lang/mpa_keywords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>

namespace {

using HelpGen::Block;
using HelpGen::Book;
using HelpGen::Page;

QString const kStage = QStringLiteral(KALIX_STAGE_DIR);
std::string const kMarker = "--- end of example ---";

QString terminalDir()
{
    return kStage + QStringLiteral("/share/doc/ascii");
}

// The cases of a page in page order, shown and checked; those that need
// Scilab only where it is installed.
QList<Block> casesOf(Page const& page)
{
    QList<Block> cases;
    for (Block const& b : page.blocks)
        if (b.kind == Block::Example && (!b.scilab || scilabInstalled()))
            cases << b;
    return cases;
}

// What a case prints, with the kernel's broken lines joined again.
QStringList joinedLines(QStringList const& lines)
{
    QStringList joined;
    QString pending;
    for (QString const& line : lines) {
        if (line.endsWith(QLatin1Char('\\'))) {
            pending += line.chopped(1);
            continue;
        }
        joined << pending + line;
        pending.clear();
    }
    if (!pending.isEmpty())
        joined << pending;
    return joined;
}

// The errors a case prints, whole: a long message goes on in indented
// lines, and inside a procedure the kernel ends it with ";" and names the
// procedure on the next line.
QStringList printedErrors(Block const& b)
{
    QStringList errors;
    bool inError = false;
    for (QString const& line : joinedLines(b.lines)) {
        if (line.startsWith(QLatin1String("Error: "))) {
            errors << line;
            inError = true;
        } else if (inError && line.startsWith(QLatin1String("       "))) {
            errors.last() += QLatin1Char(' ') + line.trimmed();
        } else {
            inError = false;
        }
    }
    for (QString& e : errors)
        if (e.endsWith(QLatin1Char(';')))
            e.chop(1);
    return errors;
}

// The kernel's input for the cases of one page, each followed by a marker.
// The results of the outermost statements are printed linearly, as the
// pages show them (their two-dimensional layout is not what a page shows),
// through the Output hook, with PRETTYPRINT put back before the next
// statement; everything else runs with PRETTYPRINT off, or as a user has
// it by default.
std::string inputFor(QList<Block> const& cases, bool pretty)
{
    std::string input = pretty ? "" : "PRETTYPRINT := FALSE:\n";
    input +=
        "_helpcase_pp := FAIL:\n"
        "_pref(Output = proc() begin _helpcase_pp := PRETTYPRINT; PRETTYPRINT := FALSE; "
        "args() end_proc):\n"
        "_pref(PostInput = proc() begin if _helpcase_pp <> FAIL then PRETTYPRINT := "
        "_helpcase_pp; _helpcase_pp := FAIL end_if; null() end_proc):\n";
    for (Block const& c : cases)
        input += c.input.toStdString() + "\nfprint(Unquoted, 0, \"" + kMarker + "\"):\n";
    return input;
}

// Each page's cases run in a fresh kernel, in order, the output of each
// read up to the marker printed after it; once with PRETTYPRINT off, once
// as by default. Both print exactly what the page says.
TEST(HelpCases, EveryCasePrintsWhatItsPageSaysWithPrettyPrintOffAndByDefault)
{
    Book const& book = helpSource();
    ASSERT_GT(book.pages.size(), 200);
    struct Run {
        Page const* page;
        QList<Block> cases;
    };
    std::vector<Run> runs;
    std::vector<std::string> inputs;
    int count = 0;
    for (Page const& page : book.pages) {
        QList<Block> const cases = casesOf(page);
        if (cases.isEmpty())
            continue;
        runs.push_back(Run{&page, cases});
        inputs.push_back(inputFor(cases, false));
        inputs.push_back(inputFor(cases, true));
        count += int(cases.size());
    }
    EXPECT_GT(count, 500);
    // As at a terminal started by run.sh: with the terminal help.
    std::vector<std::string> const outputs = runKernels(inputs, terminalDir().toStdString());

    QRegularExpression const plotFile(QStringLiteral("^plot written to (\\S+\\.xpd)$"));
    for (size_t r = 0; r < runs.size(); ++r) {
        Run const& run = runs[r];
        for (int mode = 0; mode < 2; ++mode) {
            char const* const modeName = mode == 0 ? "PRETTYPRINT off" : "PRETTYPRINT by default";
            std::string const& output = outputs[2 * r + size_t(mode)];
            QStringList const parts =
                QString::fromStdString(output).split(QString::fromStdString(kMarker + "\n"));
            ASSERT_EQ(parts.size(), run.cases.size() + 1)
                << run.page->file.toStdString() << " " << run.page->name.toStdString() << ", "
                << modeName << ":\n"
                << output;
            for (int i = 0; i < run.cases.size(); ++i) {
                Block const& c = run.cases[i];
                QString got = parts[i];
                if (got.endsWith(QLatin1Char('\n')))
                    got.chop(1);
                // A case that draws shows no output: the kernel wrote a plot
                // document (and said so, as it prints: centred by default).
                auto const plot = plotFile.match(got.trimmed());
                if (c.plot) {
                    EXPECT_TRUE(plot.hasMatch())
                        << run.page->file.toStdString() << ":" << c.line << ": " << got.toStdString();
                    if (!plot.hasMatch())
                        continue;
                    QFile file(plot.captured(1));
                    EXPECT_TRUE(file.open(QIODevice::ReadOnly) &&
                                file.readLine().startsWith("<?xml"))
                        << plot.captured(1).toStdString();
                    file.remove();
                    QDir().rmdir(QFileInfo(plot.captured(1)).path());  // the session folder
                    continue;
                }
                EXPECT_EQ(got.toStdString(), c.lines.join(QLatin1Char('\n')).toStdString())
                    << run.page->file.toStdString() << ":" << c.line << " (" << modeName
                    << "): " << c.input.toStdString();
            }
        }
    }
}

// The help file shows the source's examples, in order, and no checked case.
TEST(HelpCases, TheShippedPagesShowTheSourcesExamples)
{
    QMap<QString, QByteArray> const members =
        readZip(kStage + QStringLiteral("/share/doc/en/kalix_pro.zelhlp"));
    ASSERT_FALSE(members.isEmpty());
    for (Page const& page : helpSource().pages) {
        ShippedPage const shipped = readPage(members.value(page.name + QStringLiteral(".xml")));
        QList<ShippedExample> shown;
        for (Block const& b : page.blocks)
            if (b.kind == Block::Example && !b.hidden)
                shown << ShippedExample{b.input, b.lines.join(QLatin1Char('\n'))};
        ASSERT_EQ(shipped.examples.size(), shown.size()) << page.name.toStdString();
        for (int i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shipped.examples[i].input, shown[i].input) << page.name.toStdString();
            EXPECT_EQ(shipped.examples[i].output, shown[i].output) << page.name.toStdString();
        }
    }
}

// What a page states about errors and special results, one of its cases
// shows: each @error line it prints; each of FAIL, TRUE, FALSE, UNKNOWN,
// NIL, RD_INF, RD_NINF and RD_NAN the result names, in its input or what
// it prints; a call that stays unevaluated ("the call itself",
// "unevaluated"); a call without arguments ("without argument"); an empty
// result ("the empty sequence").
TEST(HelpCases, EveryErrorAndSpecialResultAPageStatesIsPrintedByACase)
{
    QRegularExpression const constants(
        QStringLiteral("\\b(FAIL|TRUE|FALSE|UNKNOWN|NIL|RD_INF|RD_NINF|RD_NAN)\\b"));
    for (Page const& page : helpSource().pages) {
        QList<Block> cases;
        QStringList printed;
        QStringList errors;
        for (Block const& b : page.blocks) {
            if (b.kind == Block::Example) {
                cases << b;
                printed << joinedLines(b.lines);
                errors << printedErrors(b);
            }
        }
        std::string const where = page.file.toStdString() + ":" + std::to_string(page.line) +
                                  " " + page.name.toStdString();
        for (HelpGen::Entry const& e : page.errors)
            EXPECT_TRUE(errors.contains(e.name))
                << where << ": no case prints the error " << e.name.toStdString();

        auto matches = constants.globalMatch(page.result);
        while (matches.hasNext()) {
            QString const word = matches.next().captured(1);
            QRegularExpression const inCase(QStringLiteral("\\b%1\\b").arg(word));
            bool found = false;
            for (QString const& line : printed)
                found = found || inCase.match(line).hasMatch();
            for (Block const& b : cases)
                found = found || inCase.match(b.input).hasMatch();
            EXPECT_TRUE(found) << where << ": the result names " << word.toStdString()
                               << ", which no case shows";
        }
        QStringList commands;
        for (HelpGen::Command const& c : page.commands)
            commands << c.name;
        if (commands.isEmpty())
            continue;
        if (page.result.contains(QLatin1String("the call itself")) ||
            page.result.contains(QLatin1String("unevaluated"))) {
            bool found = false;
            for (QString const& line : printed)
                for (QString const& c : commands)
                    found = found || line.contains(c + QLatin1Char('('));
            EXPECT_TRUE(found) << where << ": no case shows a call that stays unevaluated";
        }
        if (page.result.contains(QLatin1String("without argument"))) {
            bool found = false;
            for (Block const& b : cases)
                for (QString const& c : commands)
                    found = found || b.input.contains(c + QLatin1String("()"));
            EXPECT_TRUE(found) << where << ": no case calls it without arguments";
        }
        // The empty sequence prints nothing, and in a list leaves it empty.
        if (page.result.contains(QLatin1String("the empty sequence"))) {
            bool found = false;
            for (Block const& b : cases)
                found = found ||
                        (b.lines.isEmpty() && !b.plot &&
                         !b.input.trimmed().endsWith(QLatin1Char(':'))) ||
                        (!b.lines.isEmpty() && b.lines.last().endsWith(QLatin1String("[]")));
            EXPECT_TRUE(found) << where << ": no case shows the empty result";
        }
    }
}

// The other way round: an error that a case of a page prints is in the
// page's Errors list, so that a page never raises what it does not list.
// Errors that a case raises itself with error(...), or raises again with
// lasterror(), are the user's, and a chapter's opening page only shows what
// its pages list.
TEST(HelpCases, EveryErrorACasePrintsIsListedOnItsPage)
{
    QRegularExpression const userError(QStringLiteral("\\b(last)?error\\("));
    for (Page const& page : helpSource().pages) {
        if (page.chapter)
            continue;
        QSet<QString> listed;
        for (HelpGen::Entry const& e : page.errors)
            listed << e.name;
        for (Block const& b : page.blocks) {
            if (b.kind != Block::Example || userError.match(b.input).hasMatch())
                continue;
            for (QString const& line : printedErrors(b)) {
                EXPECT_TRUE(listed.contains(line))
                    << page.file.toStdString() << ":" << b.line << " " << page.name.toStdString()
                    << ": the case prints the error " << line.toStdString()
                    << ", which the page does not list";
            }
        }
    }
}

// The terminal's index: each line a name, two backslashes and a page.
std::map<QString, QString> terminalIndex()
{
    std::map<QString, QString> index;
    QFile file(terminalDir() + QStringLiteral("/.kalixhelpindextty"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    for (QByteArray const& line : file.readAll().split('\n')) {
        int const bars = line.indexOf("\\\\");
        if (bars > 0)
            index[QString::fromUtf8(line.left(bars))] = QString::fromUtf8(line.mid(bars + 2));
    }
    return index;
}

// Every page is in the terminal's index by its title and its keywords, and
// every command by its name: each leads to its page unless a command or a
// title of another page has that name.
TEST(HelpCases, TheTerminalFindsEveryPageByItsTitleAndKeywords)
{
    Book const& book = helpSource();
    std::map<QString, QString> const index = terminalIndex();
    QMap<QString, QString> strong;  // names of commands and titles, lower case
    for (Page const& page : book.pages) {
        for (HelpGen::Command const& c : page.commands)
            strong.insert(c.name.toLower(), page.name);
        strong.insert(page.title.toLower(), page.name);
    }
    for (Page const& page : book.pages) {
        QStringList names = page.keywords;
        names << page.title;
        for (HelpGen::Command const& c : page.commands)
            names << c.name;
        for (QString const& name : names) {
            auto const it = index.find(name);
            ASSERT_TRUE(it != index.end())
                << name.toStdString() << " of page " << page.name.toStdString()
                << " is not in the terminal index";
            QString const want = strong.value(name.toLower(), page.name);
            if (page.keywords.contains(name) && !strong.contains(name.toLower()))
                continue;  // a keyword of several pages leads to the first
            EXPECT_EQ(it->second, want) << name.toStdString();
        }
    }
}

// The names a user types that the help must explain: the keywords of the
// lexer, the environment variables and constants the kernel registers
// (read from the table that registers them), and the modules the kernel
// ships with their functions.
QStringList lexerKeywords()
{
    QStringList words;
    for (int i = 0; i < MSC_KEYWORD_SLOTS; ++i)
        if (MSCV_keywords[i].word)
            words << QString::fromLatin1(MSCV_keywords[i].word);
    return words;
}

QStringList environmentVariables()
{
    QFile file(QStringLiteral(KALIX_SOURCE_DIR "/KERNEL/lang/mid_envvars.cpp"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QString const text = QString::fromUtf8(file.readAll());
    QStringList names;
    QRegularExpression const entry(QStringLiteral("\\{\"([A-Z_]+)\", &ID_\\1,"));
    auto it = entry.globalMatch(text);
    while (it.hasNext())
        names << it.next().captured(1);
    return names;
}

TEST(HelpCases, EveryKeywordEnvironmentVariableAndModuleHasAPage)
{
    Book const& book = helpSource();
    QSet<QString> documented;
    for (Page const& page : book.pages) {
        documented << page.title;
        for (QString const& k : page.keywords)
            documented << k;
        for (HelpGen::Command const& c : page.commands)
            documented << c.name;
    }
    std::map<QString, QString> const index = terminalIndex();
    auto check = [&](QString const& name, char const* what) {
        EXPECT_TRUE(documented.contains(name)) << "no page for the " << what << " " << name.toStdString();
        EXPECT_TRUE(index.count(name)) << "the terminal index has no " << what << " "
                                       << name.toStdString();
    };

    QStringList const keywords = lexerKeywords();
    EXPECT_EQ(keywords.size(), MSC_KEYWORD_COUNT);
    for (QString const& k : keywords)
        check(k, "keyword");

    QStringList const variables = environmentVariables();
    EXPECT_GE(variables.size(), 16) << "the kernel's table of environment variables was not read";
    for (QString const& v : variables)
        check(v, "environment variable");

    // Each module of the kernel's module folder, and each of its functions
    // as the kernel reports them once it is loaded.
    QStringList const modules = QDir(kStage + QStringLiteral("/linux/modules"))
                                    .entryList({QStringLiteral("*.mdm")}, QDir::Files);
    for (QString const& m : modules) {
        QString const name = m.chopped(4);
        check(name, "module");
        std::string const out =
            runKernel("PRETTYPRINT := FALSE: loadmod(\"" + name.toStdString() +
                      "\"):\nfor e in [op(" + name.toStdString() +
                      ")] do if domtype(op(e, 2)) = DOM_FUNC_ENV then print(Unquoted, \"F \" . "
                      "op(e, 1)) end_if end_for:\n");
        int functions = 0;
        for (QString const& line : QString::fromStdString(out).split(QLatin1Char('\n'))) {
            if (!line.startsWith(QLatin1String("F ")))
                continue;
            ++functions;
            check(name + QStringLiteral("::") + line.mid(2), "module function");
        }
        EXPECT_GT(functions, 0) << name.toStdString() << " did not load:\n" << out;
    }
}

}  // namespace
