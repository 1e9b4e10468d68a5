// The help index of one large help file: building the index files and
// making the two trees the help window shows, for three shapes at two
// sizes each. Linear growth shows as the same time per item at both
// sizes (the items_per_second counter):
//   books     12,000 and 24,000 <content> books of a section each in
//             "_help_content.xml" (50,000 books and sections are the most
//             a help file may hold);
//   topics    25,000 and 50,000 sibling topics in "_help_topics.xml"
//             (50,000 is the most a help file may hold);
//   commands  32,768 and 65,536 distinct commands in one section (65,536
//             is the most a help file may name; past it the file is
//             skipped).
// And a help folder of one and of eight files, each with 20,000 books of a
// section and 20,000 topics: all help files together hold no more than one
// may,
// so eight cost a few times one, not eight times (the files past the
// total are skipped as soon as they pass it).
// Each picture of a tree entry is decoded as the help window's loader
// does, so a loader called per entry shows.
#include "helpindex/helpindex.h"
#include "sheetio/zipentry.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QPixmap>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

enum Shape { Books, Topics, Commands, Both };

QTemporaryDir& scratch();

QApplication* application()
{
    static int argc = 1;
    static char name[] = "bench_kxhelpindex_largehelp";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = [] {
        // The builder's warnings are not the figures.
        qInstallMessageHandler([](QtMsgType, QMessageLogContext const&, QString const&) {});
        auto* a = new QApplication(argc, argv);
        // The versions stamp goes to a scratch folder, not the user's.
        a->setOrganizationName(QStringLiteral("kalix-bench"));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, scratch().path());
        return a;
    }();
    return app;
}

QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

void addMember(zipFile zip, QString const& name, QByteArray const& data)
{
    ZipArchiveEntryWriter member(zip, name);
    if (!member.open(QIODevice::WriteOnly) || member.write(data) != data.size())
        std::abort();
    member.close();
}

QByteArray repeated(int n, char const* before, char const* after)
{
    QByteArray out;
    out.reserve(n * 48);
    for (int i = 0; i < n; ++i)
        out += before + QByteArray::number(i) + after;
    return out;
}

// The help file of a shape and size, written once.
QString helpFile(Shape shape, int n)
{
    static QMap<QPair<int, int>, QString> made;
    QPair<int, int> const key(shape, n);
    if (made.contains(key))
        return made.value(key);
    QString const path =
        scratch().filePath(QStringLiteral("big_%1_%2.zelhlp").arg(int(shape)).arg(n));
    QByteArray content = "<help><content title=\"Big\"><section title=\"Start\" ref=\"index.xml\">";
    QByteArray topics;
    if (shape == Books || shape == Both)
        content += "</section></content>" +
                   repeated(n, "<content title=\"B", "\"><section title=\"S\" ref=\"index.xml\"/></content>") +
                   "</help>";
    else if (shape == Commands)
        content += repeated(n - 1, "<cmd title=\"c", "\">A command.</cmd>") + "</section></content></help>";
    else
        content += "</section></content></help>";
    topics = "<topics>" +
             (shape == Topics || shape == Both
                  ? repeated(n, "<top title=\"T", "\" ref=\"index.xml\"/>")
                              : QByteArray("<top title=\"Start\" ref=\"index.xml\"/>")) +
             "</topics>";
    zipFile zip = zipOpen(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        std::abort();
    addMember(zip, QStringLiteral("_mimetype.txt"), "application/x-kalix-help+zip\n");
    addMember(zip, QStringLiteral("_help_version.txt"), "1\n");
    addMember(zip, QStringLiteral("_content.xml"),
              "<content>\n<sheet name=\"index.xml\" main=\"1\"/>\n</content>\n");
    addMember(zip, QStringLiteral("_settings.xml"), "<settings/>\n");
    addMember(zip, QStringLiteral("index.xml"), "<sheet/>\n");
    addMember(zip, QStringLiteral("_help_content.xml"), content);
    addMember(zip, QStringLiteral("_help_topics.xml"), topics);
    addMember(zip, QStringLiteral("_search_index.xml"),
              "<index><s n=\"index.xml\" i=\"0\"/><w n=\"start\">0:1</w></index>");
    if (zipClose(zip, nullptr) != ZIP_OK)
        std::abort();
    made.insert(key, path);
    return path;
}

// A picture decoded on every call, as the user-interface loader does.
QPixmap decodedPicture(QString const&)
{
    static QByteArray const png = [] {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::darkBlue);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }();
    QPixmap picture;
    picture.loadFromData(png, "PNG");
    return picture;
}

// The index of one help file of n items, or of a folder of that many
// copies of the file of 20,000 items (the counter then counts files).
void buildAndShow(benchmark::State& state, Shape shape, int copies = 0)
{
    application();
    int const n = copies > 0 ? copies : int(state.range(0));
    QList<QFileInfo> files;
    if (copies == 0)
        files << QFileInfo(helpFile(shape, n));
    for (int i = 0; i < copies; ++i) {
        QString const copy = scratch().filePath(QStringLiteral("folder_%1.zelhlp").arg(i));
        if (!QFile::exists(copy) && !QFile::copy(helpFile(shape, 20000), copy))
            std::abort();
        files << QFileInfo(copy);
    }
    QString const data = scratch().filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    HelpIndexSetup setup;
    setup.dataDir = data;
    setup.helpFiles = [files] { return files; };
    setup.messageBoxTitle = QStringLiteral("Kalix");
    setup.uiPixmap = decodedPicture;
    for (auto _ : state) {
        // A changed stamp: the index is built as at a first start.
        QSettings().remove(QStringLiteral("help/versions"));
        HelpIndex index(setup);
        if (!index.initHelpFiles())
            state.SkipWithError("the index was not built");
        QTreeWidget content, topics;
        index.makeContentTree(&content);
        index.makeTopicsTree(&topics);
        benchmark::DoNotOptimize(content.topLevelItemCount() + topics.topLevelItemCount());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_HelpIndexBooks(benchmark::State& state)
{
    buildAndShow(state, Books);
}
void BM_HelpIndexTopics(benchmark::State& state)
{
    buildAndShow(state, Topics);
}
void BM_HelpIndexCommands(benchmark::State& state)
{
    buildAndShow(state, Commands);
}
void BM_HelpIndexFolder(benchmark::State& state)
{
    buildAndShow(state, Both, int(state.range(0)));
}

}  // namespace

BENCHMARK(BM_HelpIndexBooks)->Arg(12000)->Arg(24000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HelpIndexTopics)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HelpIndexCommands)->Arg(32768)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HelpIndexFolder)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
