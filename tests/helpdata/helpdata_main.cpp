// One QApplication in a private home for the help index; readers of the
// shipped help file; the staged kernel.
#include "helpdata.h"

#include "helpgen/helpsource.h"
#include "private_home.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <unzip.h>

#include <clocale>
#include <cstdlib>
#include <memory>

namespace {

// Shared by all Warnings objects: the message handler appends here, and messages() hands out this
// same list.
QStringList gMessages;
int gWatching = 0;
QtMessageHandler gPrevious = nullptr;

// Messages taken while a Warnings is alive are kept but not printed. Debug messages, and
// everything when none is alive, go on to the handler that was installed before. Info messages
// count as kept.
void keep(QtMsgType type, QMessageLogContext const& context, QString const& text)
{
    if (gWatching > 0 && type != QtDebugMsg)
        gMessages << text;
    else if (gPrevious)
        gPrevious(type, context, text);
}

}  // namespace

Warnings::Warnings()
{
    // Only the outermost object clears the list, so a nested one also sees what was gathered
    // before it was made.
    if (gWatching++ == 0)
        gMessages.clear();
}

Warnings::~Warnings()
{
    // The list stays as it is; it is emptied when the count next goes from 0 to 1.
    --gWatching;
}

QStringList const& Warnings::messages() const
{
    // A reference to the live list, not a snapshot: it grows with later messages and is emptied by
    // the next outermost Warnings.
    return gMessages;
}

QMap<QString, QByteArray> readZip(QString const& path)
{
    QMap<QString, QByteArray> members;
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip)
        return members;
    // An entry that cannot be described or opened ends the walk, and the members read so far are
    // still returned.
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        char name[512];
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
                UNZ_OK ||
            unzOpenCurrentFile(zip) != UNZ_OK)
            break;
        QByteArray data(int(info.uncompressed_size), '\0');
        int const n = unzReadCurrentFile(zip, data.data(), unsigned(data.size()));
        unzCloseCurrentFile(zip);
        // A read error gives a negative count, which never equals the size, so a damaged or short
        // member is left out. An empty member gives 0 for 0 and is kept.
        if (n == data.size())
            members.insert(QString::fromUtf8(name), data);
    }
    unzClose(zip);
    return members;
}

ShippedPage readPage(QByteArray const& sheet)
{
    ShippedPage page;
    QXmlStreamReader xml(sheet);
    QString block;
    bool inBlock = false;
    // Text, links and anchors ahead of the body element are skipped.
    bool inBody = false;
    ShippedExample example;
    while (!xml.atEnd()) {
        xml.readNext();
        QStringRef const name = xml.name();
        if (xml.isStartElement()) {
            if (name == QLatin1String("body"))
                inBody = true;
            if (!inBody)
                continue;
            if (name == QLatin1String("p") || name == QLatin1String("kxIn") ||
                name == QLatin1String("kxOut")) {
                block.clear();
                inBlock = true;
            } else if (name == QLatin1String("calc")) {
                // Start afresh, so that a calculation without output does not inherit that of the
                // one before.
                example = ShippedExample();
            } else if (name == QLatin1String("a")) {
                // One element may be both a link and an anchor, so both attributes are looked at.
                QString const ref = xml.attributes().value(QLatin1String("ref")).toString();
                QString const anchor = xml.attributes().value(QLatin1String("name")).toString();
                if (!ref.isEmpty())
                    page.links << ref;
                if (!anchor.isEmpty())
                    page.anchors << anchor;
            }
        } else if (xml.isCharacters() && inBlock) {
            // The reader may deliver a block's text in several pieces, split by inner elements
            // such as links; adding them up joins the runs.
            block += xml.text();
        } else if (xml.isEndElement() && inBody) {
            if (name == QLatin1String("p") || name == QLatin1String("kxIn") ||
                name == QLatin1String("kxOut")) {
                inBlock = false;
                page.blocks << block;
                QString text = block;
                // Line separators become newlines for the examples only, to compare with source
                // lines joined by newlines; the entry in blocks keeps them.
                text.replace(QChar(0x2028), QLatin1Char('\n'));
                if (name == QLatin1String("kxIn"))
                    example.input = text;
                else if (name == QLatin1String("kxOut"))
                    example.output = text;
            } else if (name == QLatin1String("calc")) {
                page.examples << example;
            }
        }
    }
    // A parse error also ends the loop above. What was read stays, with the error as the last
    // block.
    if (xml.hasError())
        page.blocks << QStringLiteral("XML error: ") + xml.errorString();
    return page;
}

HelpGen::Book const& helpSource()
{
    // Read once, at the first call, and shared from then on; errors in the source are therefore
    // reported in the test that calls first.
    static HelpGen::Book const book = [] {
        HelpGen::Book b;
        QStringList errors;
        HelpGen::readBook(QStringLiteral(KALIX_HELP_BOOK), b, errors);
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        return b;
    }();
    return book;
}

bool scilabInstalled()
{
#ifdef NUMLINK_DIR
    return !QStandardPaths::findExecutable(QStringLiteral("scilab-cli")).isEmpty() &&
           QFileInfo(QStringLiteral(NUMLINK_DIR "/lib/udxgate.so")).isFile();
#else
    return false;
#endif
}

std::vector<std::string> runKernels(std::vector<std::string> const& inputs, std::string const& help)
{
    QString const stage = QStringLiteral(KALIX_STAGE_DIR);
    QStringList args = {QStringLiteral("-S"), QStringLiteral("-P"), QStringLiteral("pe"),
                        QStringLiteral("-l"), stage + QStringLiteral("/share/lib")};
    if (!help.empty())
        args << QStringLiteral("-h") << QString::fromStdString(help);
#ifdef NUMLINK_DIR
    args << QStringLiteral("-m") << QStringLiteral(NUMLINK_DIR);
#endif
    // Sized beforehand so that each result goes to the index of its input.
    std::vector<std::string> outputs(inputs.size());
    // A few kernels at a time; each reads its whole input from a pipe and
    // ends at its end.
    size_t const batch = 6;
    // With 14 inputs the batches cover 0 to 5, 6 to 11, and 12 to 13.
    for (size_t first = 0; first < inputs.size(); first += batch) {
        std::vector<std::unique_ptr<QProcess>> running;
        for (size_t i = first; i < std::min(inputs.size(), first + batch); ++i) {
            auto p = std::make_unique<QProcess>();
            // Error output is mixed into the normal output, so the caller gets both in one string.
            p->setProcessChannelMode(QProcess::MergedChannels);
            p->start(stage + QStringLiteral("/linux/bin/kalix"), args);
            p->write(inputs[i].data(), qint64(inputs[i].size()));
            // Closes the pipe once the pending input is written; the kernel ends when it sees that
            // end.
            p->closeWriteChannel();
            running.push_back(std::move(p));
        }
        for (size_t k = 0; k < running.size(); ++k) {
            // Waits up to two minutes. The result is not checked: a kernel still running then
            // gives what it has printed so far, and is killed when its QProcess is destroyed with
            // the batch.
            running[k]->waitForFinished(120000);
            outputs[first + k] = running[k]->readAll().toStdString();
        }
    }
    return outputs;
}

std::string runKernel(std::string const& input, std::string const& help)
{
    return runKernels({input}, help).front();
}

std::string plainPage(QFile& page)
{
    // Removes sequences of escape, bracket, digits or semicolons, and m: "\x1b[1mbold\x1b[0m"
    // becomes "bold". The file must already be open, and is read from its current position.
    return QString::fromUtf8(page.readAll())
        .remove(QRegularExpression(QStringLiteral("\x1b\\[[0-9;]*m")))
        .toStdString();
}

int main(int argc, char** argv)
{
    QString const home = makePrivateHome("helpdata");
    if (home.isEmpty())
        return 1;
    std::setlocale(LC_ALL, "");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("kalix-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("helpdata"));
    // Tests that make folders below the current one thus make them inside the private home, where
    // the removal at the end takes them along.
    QDir::setCurrent(home + QStringLiteral("/tmp"));
    // Help pages shown at the terminal go to the output, as the examples
    // of the help page show them.
    qputenv("PAGER", "cat");
    // The old handler is remembered because keep() passes on to it what no Warnings takes.
    gPrevious = qInstallMessageHandler(keep);
    ::testing::InitGoogleTest(&argc, argv);
    int const rc = RUN_ALL_TESTS();
    qInstallMessageHandler(gPrevious);
    // Step out of the home before deleting it, so that the process is not left in a folder that is
    // gone.
    QDir::setCurrent(QDir::tempPath());
    if (!home.isEmpty()) // QDir("") is the current folder
        QDir(home).removeRecursively();
    return rc;
}
