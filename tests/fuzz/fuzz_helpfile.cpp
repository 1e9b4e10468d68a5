// libFuzzer target: arbitrary bytes as one member of a help file, built into
// the help index. The first byte chooses the member: help content, topics
// or search index; the others are small and valid. Whatever the member, the
// build ends, the trees read back no deeper than the builder takes, and the
// commands of a second, good help file stay found.
#include "fuzz_gui.h"

#include "help/helpindex.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void quiet(QtMsgType, QMessageLogContext const&, QString const&) {}

void addMember(zipFile zip, char const* name, QByteArray const& data) {
    zip_fileinfo info = {};
    check(zipOpenNewFileInZip(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, 0, 0) == ZIP_OK &&
          zipWriteInFileInZip(zip, data.constData(), unsigned(data.size())) == ZIP_OK &&
          zipCloseFileInZip(zip) == ZIP_OK);
}

void writeHelpFile(QString const& path, int which, QByteArray const& member) {
    QFile::remove(path);
    zipFile zip = zipOpen(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    check(zip != nullptr);
    addMember(zip, "_mimetype.txt", "application/x-kalix-help+zip\n");
    addMember(zip, "index.xml", "<sheet/>\n");
    addMember(zip, "_content.xml",
              "<content>\n<sheet name=\"index.xml\" main=\"1\"/>\n</content>\n");
    addMember(zip, "_settings.xml", "<settings/>\n");
    addMember(zip, "_help_version.txt", "1\n");
    QByteArray const members[3] = {
        "<help><content title=\"B\"><section title=\"S\" ref=\"index.xml\">"
        "<cmd title=\"c\">x</cmd><keyword title=\"k\"/></section></content></help>",
        "<content><top title=\"T\" ref=\"index.xml\"/></content>",
        "<index><s n=\"index.xml\" i=\"0\"/><w n=\"word\">0:1</w></index>",
    };
    char const* const names[3] = {"_help_content.xml", "_help_topics.xml", "_search_index.xml"};
    for (int i = 0; i < 3; ++i) addMember(zip, names[i], i == which ? member : members[i]);
    check(zipClose(zip, nullptr) == ZIP_OK);
}

int depth(QTreeWidgetItem* item) {
    int most = 0;
    for (int i = 0; i < item->childCount(); ++i) most = std::max(most, depth(item->child(i)));
    return most + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    static QTemporaryDir* dir = [] {
        static QTemporaryDir home;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        fuzzApplication();
        qInstallMessageHandler(quiet);
        QCoreApplication::setOrganizationName(QStringLiteral("kalix-fuzz"));
        QCoreApplication::setApplicationName(QStringLiteral("helpfile"));
        return &home;
    }();
    if (size == 0) return 0;
    QString const bad = dir->path() + QStringLiteral("/bad.zelhlp");
    QString const good = dir->path() + QStringLiteral("/good.zelhlp");
    writeHelpFile(bad, data[0] % 3,
                  QByteArray(reinterpret_cast<char const*>(data + 1), int(size - 1)));
    if (!QFile::exists(good)) writeHelpFile(good, -1, QByteArray());
    QList<QFileInfo> const files{QFileInfo(bad), QFileInfo(good)};
    HelpIndexSetup setup;
    setup.dataDir = dir->path();
    setup.helpFiles = [files] { return files; };
    HelpIndex index(setup);
    QSettings().remove(QStringLiteral("help/versions"));
    check(index.initHelpFiles());
    QTreeWidget tree;
    if (index.makeContentTree(&tree))
        for (int i = 0; i < tree.topLevelItemCount(); ++i) check(depth(tree.topLevelItem(i)) <= 65);
    if (index.makeTopicsTree(&tree))
        for (int i = 0; i < tree.topLevelItemCount(); ++i) check(depth(tree.topLevelItem(i)) <= 64);
    check(index.commandUrl(QStringLiteral("c")).toString().startsWith(QStringLiteral("zelhlp:/")));
    std::vector<uint32_t> pages;
    index.searchText(QStringLiteral("word"), true, pages);
    return 0;
}
