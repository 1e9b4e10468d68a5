// What the help fuzz targets share: a help file written as a zip of stored
// members, and the depth of a tree they read.
#ifndef KALIX_TESTS_FUZZ_FUZZ_HELP_H
#define KALIX_TESTS_FUZZ_FUZZ_HELP_H

#include "helpindex/helpindex.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

inline void fuzzCheck(bool ok) {
    if (!ok) std::abort();
}

inline void fuzzQuiet(QtMsgType, QMessageLogContext const&, QString const&) {}

// A help file of one page, index.xml, and the given index members.
inline void writeFuzzHelpFile(QString const& path,
                              std::vector<std::pair<char const*, QByteArray>> const& members) {
    QFile::remove(path);
    zipFile zip = zipOpen(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    fuzzCheck(zip != nullptr);
    std::vector<std::pair<char const*, QByteArray>> all = {
        {"_mimetype.txt", "application/x-kalix-help+zip\n"},
        {"index.xml", "<sheet/>\n"},
        {"_content.xml", "<content>\n<sheet name=\"index.xml\" main=\"1\"/>\n</content>\n"},
        {"_settings.xml", "<settings/>\n"},
        {"_help_version.txt", "1\n"},
    };
    all.insert(all.end(), members.begin(), members.end());
    for (auto const& [name, data] : all) {
        zip_fileinfo info = {};
        fuzzCheck(zipOpenNewFileInZip(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, 0, 0) ==
                      ZIP_OK &&
                  zipWriteInFileInZip(zip, data.constData(), unsigned(data.size())) == ZIP_OK &&
                  zipCloseFileInZip(zip) == ZIP_OK);
    }
    fuzzCheck(zipClose(zip, nullptr) == ZIP_OK);
}

// The good index members of the help fuzz targets.
inline char const* const kFuzzHelpMembers[3] = {"_help_content.xml", "_help_topics.xml",
                                                "_search_index.xml"};
inline QByteArray const kFuzzHelpGood[3] = {
    "<help><content title=\"B\"><section title=\"S\" ref=\"index.xml\">"
    "<cmd title=\"c\">x</cmd><keyword title=\"k\"/></section></content></help>",
    "<content><top title=\"T\" ref=\"index.xml\"/></content>",
    "<index><s n=\"index.xml\" i=\"0\"/><w n=\"word\">0:1</w></index>",
};

inline int treeDepth(QTreeWidgetItem* item) {
    int most = 0;
    for (int i = 0; i < item->childCount(); ++i) most = std::max(most, treeDepth(item->child(i)));
    return most + 1;
}

// The trees read back are no deeper than the builder writes.
inline void checkShallowTrees(HelpIndex const& index) {
    QTreeWidget tree;
    if (index.makeContentTree(&tree))
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            fuzzCheck(treeDepth(tree.topLevelItem(i)) <= 65);
    if (index.makeTopicsTree(&tree))
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            fuzzCheck(treeDepth(tree.topLevelItem(i)) <= 64);
}

#endif
