// libFuzzer target: arbitrary bytes as one file of the help index in the
// user data folder, read by a new help index over a good help file. The
// first byte chooses the file: the merged content, the merged topics, the
// bookmarks or the keyword list. Whatever the bytes, the readers end and
// the trees they make are no deeper than the builder writes.
#include "fuzz_gui.h"
#include "fuzz_help.h"

#include "helpindex/helpindex.h"

#include <QListWidget>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

HelpIndexSetup setUp(QString const& dir) {
    QString const path = dir + QStringLiteral("/good.zelhlp");
    std::vector<std::pair<char const*, QByteArray>> members;
    for (int i = 0; i < 3; ++i) members.emplace_back(kFuzzHelpMembers[i], kFuzzHelpGood[i]);
    writeFuzzHelpFile(path, members);
    HelpIndexSetup setup;
    setup.dataDir = dir;
    QList<QFileInfo> const files{QFileInfo(path)};
    setup.helpFiles = [files] { return files; };
    QSettings().remove(QStringLiteral("help/versions"));
    fuzzCheck(HelpIndex(setup).initHelpFiles());
    return setup;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    static QTemporaryDir home;
    static HelpIndexSetup const setup = [] {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        fuzzApplication();
        qInstallMessageHandler(fuzzQuiet);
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
    fuzzCheck(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(reinterpret_cast<char const*>(data + 1), qint64(size - 1));
    file.close();

    checkShallowTrees(index);
    QListWidget list;
    index.makeBookmarkList(&list);
    int const n = index.numKeywords();
    index.keywords(0, std::min(n, 100));
    index.searchKeyword(QStringLiteral("k"));
    index.keywordTopics(QStringLiteral("k"));

    fuzzCheck(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(old);
    file.close();
    return 0;
}
