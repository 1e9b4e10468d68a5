// The help index: the index files in the user data folder merged from all
// installed help files, rebuilt when their versions change, and every
// look-up of the help window's panes. Failures are warnings and empty
// results.
#ifndef KALIX_HELP_HELPINDEX_H
#define KALIX_HELP_HELPINDEX_H

#include "helpindex/indexdb.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <vector>

class QListWidget;
class QObject;
class QTreeWidget;
class QTreeWidgetItem;

// What the help index takes from the application: its folders, its help
// files and its look.
struct HelpIndexSetup {
    // The user data folder that holds the index files.
    QString dataDir;
    // The installed help files in order; asked at each rebuild check.
    std::function<QList<QFileInfo>()> helpFiles;
    // The window title of the progress dialog.
    QString messageBoxTitle;
    // A picture of the user-interface data ("16/document.png"); none when
    // not set.
    std::function<QPixmap(QString const&)> uiPixmap;

    // What the help pages take. The path of the installed help file of
    // exactly that name, empty when there is none.
    std::function<QString(QString const&)> helpFilePath;
    // Why the help index skipped the help file at that path, empty when it
    // did not: nothing of a skipped file is shown.
    std::function<QString(QString const&)> helpFileSkipped;
    // The active notebook window: whether it takes inserted input, and
    // inserting a calculation input there (false without a window).
    std::function<bool()> canInsertInput;
    std::function<bool(QString const&)> insertInput;
};

class HelpIndex {
public:
    static char const* const UrlScheme;
    static const QString kUrlPrefix;

    static const QString kHelpContentFileName;
    static const QString kHelpTopicsFileName;
    static const QString kHelpIndexKeysFileName;
    static const QString kHelpIndexDataBaseName;
    static const QString kHelpIndexDataFileName;
    static const QString kCommandIndexBaseName;
    static const QString kCommandIndexFileName;
    static const QString kSearchIndexBaseName;
    static const QString kSearchIndexFileName;
    static const QString kPageIndexBaseName;
    static const QString kPageIndexFileName;
    static const QString kBookmarksFileName;
    static const QString kHelpContentEntryName;
    static const QString kHelpTopicsEntryName;
    static const QString kSearchIndexEntryName;

    // A help URL's path as the help file's name (empty when the path names
    // none) and the page in it ("index.xml" when it names none).
    struct PagePath {
        QString fileName;
        QString page;
    };
    static PagePath pagePath(QString path);
    // Why the file at path is no help file ("no such file", "not a zip
    // archive", ...); empty when it is one.
    static QString helpFileProblem(QString const& path);

    explicit HelpIndex(HelpIndexSetup setup);
    ~HelpIndex();
    HelpIndex(HelpIndex const&) = delete;
    HelpIndex& operator=(HelpIndex const&) = delete;

    // Builder.
    bool initHelpFiles() const;
    bool createIndexFiles(QList<QFileInfo> const& helpFiles) const;
    // Whether every index file is there and its databases open.
    bool indexFilesUsable() const;
    // Why the index skipped the help file at path (the cause its warning
    // gives: "_help_content.xml: more than ..."); empty when it did not.
    QString skipCause(QString const& path) const;
    void removeIndexFiles() const;

    // Opening on first use.
    bool openCommandIndex() const;
    bool openHelpIndex() const;
    bool openSearchIndex() const;
    bool openPageIndex() const;

    // Commands.
    bool searchCommands(QString const& text, bool substring, bool caseSensitive, bool similar,
                        QStringList& names) const;
    // A help request's topic with the wildcards "*" (any characters) and
    // "?" (one character or none); "*", "`*`" and "`**`" name operators.
    static bool isHelpPattern(QString const& topic);
    // The command names the pattern matches whole, sorted; the case counts
    // only with caseSensitive.
    bool matchCommands(QString const& pattern, bool caseSensitive, QStringList& names) const;
    // The command names close to a topic that names none, as the kernel's
    // own help look-up proposes them, sorted.
    bool similarCommands(QString const& topic, QStringList& names) const;
    QUrl commandUrl(QString const& name) const;
    QString commandInfo(QString const& name) const;

    // Keywords.
    int numKeywords() const;
    QStringList keywords(int first, int count) const;
    int searchKeyword(QString const& text) const;
    QStringList keywordTopics(QString const& keyword) const;
    QUrl keywordUrl(QString const& keyword, int n) const;

    // Trees and bookmarks.
    bool makeContentTree(QTreeWidget* tree) const;
    bool makeTopicsTree(QTreeWidget* tree) const;
    bool makeBookmarkList(QListWidget* list) const;
    bool saveBookmarksList(QListWidget* list) const;

    // Pages and words.
    bool searchText(QString const& query, bool english, std::vector<uint32_t>& pageIds) const;
    bool searchWordPositions(char const* word, std::vector<uint32_t>& hits) const;
    QString pageTitle(uint32_t pageId) const;
    QUrl pageUrl(uint32_t pageId) const;

    QString dataPath(QString const& name) const { return mDataDir.absoluteFilePath(name); }
    HelpIndexSetup const& setup() const { return mSetup; }
    // A picture of the user-interface data as an icon, made once.
    QIcon uiIcon(QString const& name) const;

    // The databases while the builder fills them.
    IndexDb& commandDb() const { return mCommandDb; }
    IndexDb& keywordDb() const { return mKeywordDb; }
    IndexDb& wordDb() const { return mWordDb; }
    IndexDb& pageDb() const { return mPageDb; }

private:
    // The page index value of a page id; false (warned) when missing or bad.
    bool pageRecord(uint32_t pageId, QByteArray& url, QByteArray& title) const;
    bool commandRecord(QString const& name, QByteArray& url, QByteArray& info) const;
    bool keywordRecord(QString const& keyword, QList<QByteArray>& fields) const;
    bool rewindKeys() const;
    bool makeTree(QTreeWidget* tree, QString const& fileName, char const* openWarning,
                  char const* readWarning, bool topics) const;

    HelpIndexSetup mSetup;
    QDir mDataDir;
    mutable bool mInitialised = false;
    mutable IndexDb mCommandDb;
    mutable IndexDb mKeywordDb;
    mutable IndexDb mWordDb;
    mutable IndexDb mPageDb;
    mutable QFile mKeysFile;
    mutable int mKeywordCount = -1;
    mutable QHash<QString, QIcon> mIcons;
    // Absolute paths of the help files skipped by the last build, and why.
    mutable QMap<QString, QString> mSkipped;
};

// True when the UTF-8 text a comes before b in locale-aware order.
bool keywordLess(QByteArray const& a, QByteArray const& b);
// Deletes one file of a folder when it exists; warns when it cannot.
void removeFile(QDir const& dir, QString const& name);

// The full-text query (see searchquery.cpp); pageIds empty on entry.
bool evaluateSearchQuery(QString const& query, bool english, HelpIndex const* index,
                         std::vector<uint32_t>& pageIds);
// The words of a query that the search leaves out as too common (stop
// words), each once as typed; others counts the query's other words.
QStringList searchStopWords(QString const& query, bool english, int* others = nullptr);
void setUnite(std::vector<uint32_t>& a, std::vector<uint32_t> const& b);
void setIntersect(std::vector<uint32_t>& a, std::vector<uint32_t> const& b);
void setMinus(std::vector<uint32_t>& a, std::vector<uint32_t> const& b);

#endif
