// libFuzzer target: arbitrary bytes as one file of the help index in the
// user data folder, read by a new help index over a good help file. The
// first byte chooses the file: the merged content, the merged topics, the
// bookmarks or the keyword list. Whatever the bytes, the readers end and
// the trees they make are no deeper than the builder writes.
#include "fuzz_gui.h"

#include "help/helpindex.h"

#include <QListWidget>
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

int depth(QTreeWidgetItem* item) {
    int most = 0;
    for (int i = 0; i < item->childCount(); ++i) most = std::max(most, depth(item->child(i)));
    return most + 1;
}

HelpIndexSetup setUp(QString const& dir) {
    QString const path = dir + QStringLiteral("/good.zelhlp");
    zipFile zip = zipOpen(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    check(zip != nullptr);
    addMember(zip, "_mimetype.txt", "application/x-kalix-help+zip\n");
    addMember(zip, "index.xml", "<sheet/>\n");
    addMember(zip, "_content.xml",
              "<content>\n<sheet name=\"index.xml\" main=\"1\"/>\n</content>\n");
    addMember(zip, "_settings.xml", "<settings/>\n");
    addMember(zip, "_help_version.txt", "1\n");
    addMember(zip, "_help_content.xml",
              "<help><content title=\"B\"><section title=\"S\" ref=\"index.xml\">"
              "<cmd title=\"c\">x</cmd><keyword title=\"k\"/></section></content></help>");
    addMember(zip, "_help_topics.xml", "<content><top title=\"T\" ref=\"index.xml\"/></content>");
    addMember(zip, "_search_index.xml",
              "<index><s n=\"index.xml\" i=\"0\"/><w n=\"word\">0:1</w></index>");
    check(zipClose(zip, nullptr) == ZIP_OK);
    HelpIndexSetup setup;
    setup.dataDir = dir;
    QList<QFileInfo> const files{QFileInfo(path)};
    setup.helpFiles = [files] { return files; };
    QSettings().remove(QStringLiteral("help/versions"));
    check(HelpIndex(setup).initHelpFiles());
    return setup;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    static QTemporaryDir home;
    static HelpIndexSetup const setup = [] {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        fuzzApplication();
        qInstallMessageHandler(quiet);
        QCoreApplication::setOrganizationName(QStringLiteral("kalix-fuzz"));
        QCoreApplication::setApplicationName(QStringLiteral("helpindex"));
        return setUp(home.path());
    }();
    if (size == 0) return 0;
    HelpIndex index(setup);
    QString const names[4] = {HelpIndex::kHelpContentFileName, HelpIndex::kHelpTopicsFileName,
                              HelpIndex::kBookmarksFileName, HelpIndex::kHelpIndexKeysFileName};
    QString const name = names[data[0] % 4];
    QString const path = index.dataPath(name);
    QFile saved(path);
    QByteArray old;
    if (saved.open(QIODevice::ReadOnly)) old = saved.readAll();
    saved.close();
    QFile file(path);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(reinterpret_cast<char const*>(data + 1), qint64(size - 1));
    file.close();

    QTreeWidget tree;
    if (index.makeContentTree(&tree))
        for (int i = 0; i < tree.topLevelItemCount(); ++i) check(depth(tree.topLevelItem(i)) <= 65);
    if (index.makeTopicsTree(&tree))
        for (int i = 0; i < tree.topLevelItemCount(); ++i) check(depth(tree.topLevelItem(i)) <= 64);
    QListWidget list;
    index.makeBookmarkList(&list);
    int const n = index.numKeywords();
    index.keywords(0, std::min(n, 100));
    index.searchKeyword(QStringLiteral("k"));
    index.keywordTopics(QStringLiteral("k"));

    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(old);
    file.close();
    return 0;
}
