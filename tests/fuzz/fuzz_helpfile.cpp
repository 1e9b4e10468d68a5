// libFuzzer target: arbitrary bytes as one member of a help file, built into
// the help index. The first byte chooses the member: help content, topics
// or search index; the others are small and valid. Whatever the member, the
// build ends, the trees read back no deeper than the builder takes, and the
// commands of a second, good help file stay found.
#include "fuzz_gui.h"
#include "fuzz_help.h"

#include "helpindex/helpindex.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void writeHelpFile(QString const& path, int which, QByteArray const& member) {
    std::vector<std::pair<char const*, QByteArray>> members;
    for (int i = 0; i < 3; ++i)
        members.emplace_back(kFuzzHelpMembers[i], i == which ? member : kFuzzHelpGood[i]);
    writeFuzzHelpFile(path, members);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    static QTemporaryDir* dir = [] {
        static QTemporaryDir home;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        fuzzApplication();
        qInstallMessageHandler(fuzzQuiet);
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
    fuzzCheck(index.initHelpFiles());
    checkShallowTrees(index);
    fuzzCheck(
        index.commandUrl(QStringLiteral("c")).toString().startsWith(QStringLiteral("zelhlp:/")));
    std::vector<uint32_t> pages;
    index.searchText(QStringLiteral("word"), true, pages);
    return 0;
}
