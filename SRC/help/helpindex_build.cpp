// Building the help index files from the installed help files.
#include "help/helpindex.h"

#include "help/helpxml.h"
#include "sheetio/xmlio.h"
#include "sheetio/zel_token.h"
#include "sheetio/zipentry.h"
#include "sheet/notebookarchive.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHash>
#include <QProgressDialog>
#include <QSettings>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

namespace {

using Attributes = std::vector<Xml::Attribute>;

QByteArray local8(QString const& path)
{
    return path.toLocal8Bit();
}

// Text values, command titles, keywords and search words are stored with a closing zero byte that
// is part of the record. A lookup without it asks for a different key, and code that extends or
// lists such data has to chop the zero first.
QByteArray withZero(QByteArray bytes)
{
    bytes.append('\0');
    return bytes;
}

// The page id as 4 bytes, most significant first.
QByteArray pageKey(uint32_t id)
{
    // Shifting, rather than copying the integer's memory, makes the bytes independent of the
    // machine's byte order: 0x00020005 gives 00 02 00 05.
    char const bytes[4] = {char(id >> 24), char(id >> 16), char(id >> 8), char(id)};
    return QByteArray(bytes, 4);
}

// The raw UTF-8 bytes of an attribute, empty when absent.
QByteArray getAttr(Attributes const& attributes, int id)
{
    for (Xml::Attribute const& a : attributes)
        if (a.id == id)
            return QByteArray(a.value);
    // An absent attribute and one with an empty value look the same to the caller. Where the
    // difference matters, as for the words of the search index, the caller scans the vector
    // itself.
    return QByteArray();
}

void putTag(QIODevice& device, char const* text)
{
    putXmlRaw(device, text);
}

// Only the value goes through putXmlCData; the name is written raw and so has to be a valid XML
// name already.
void putAttr(QIODevice& device, char const* name, QByteArray const& value)
{
    putXmlRaw(device, " ");
    putXmlRaw(device, name);
    putXmlRaw(device, "=\"");
    putXmlCData(device, value.constData(), value.size());
    putXmlRaw(device, "\"");
}

// The entry title of the open levels: the first and last titles.
QByteArray entryTitle(QList<QByteArray> const& titles)
{
    if (titles.isEmpty())
        return QByteArray();
    if (titles.size() == 1)
        return titles.first();
    // The levels between are dropped: "Guide", "Basics", "Plots" gives "Guide: Plots". An empty
    // end is left out together with the separator.
    QByteArray const& first = titles.first();
    QByteArray const& last = titles.last();
    if (first.isEmpty())
        return last;
    if (last.isEmpty())
        return first;
    return first + ": " + last;
}

// Reads "_help_content.xml" into the content file and three databases.
class HelpContentHandler : public HelpXmlHandler {
public:
    // The file and the page table are kept by reference and must outlive the handler. The table
    // has to be filled from the search index before parsing starts, because insertPageId() only
    // looks numbers up.
    HelpContentHandler(HelpIndex const* index, QFile& contentFile,
                       QHash<QByteArray, int> const& pages, QByteArray const& fileName,
                       int fileNumber)
        : mIndex(index),
          mFile(contentFile),
          mPages(pages),
          mFileName(fileName),
          mFileNumber(fileNumber)
    {}

    void startElement(int, int id, Attributes const& attributes) override
    {
        // A start tag inside a command ends the collecting of its text, and the inner end tag does
        // not resume it: "<cmd>ab<x/>cd</cmd>" keeps "ab".
        mCollecting = false;
        if (id == Zel::tok_content.id()) {
            QByteArray const title = getAttr(attributes, Zel::tok_title.id());
            QByteArray const name = getAttr(attributes, Zel::tok_name.id());
            if (title.isEmpty())
                qWarning("Attribute 'title' missing in help content 'content'.");
            mTitles.append(title);
            // The root names no page. Its empty reference makes a command or keyword directly
            // below it count as lying outside a help page.
            mRefs.append(QByteArray());
            putTag(mFile, "<content");
            putAttr(mFile, "title", title);
            if (!name.isEmpty())
                putAttr(mFile, "name", name);
            // At this level the reference is the help file's name. Sections carry only the page
            // within that file, so the two are joined later to form a URL.
            putAttr(mFile, "ref", mFileName);
            putTag(mFile, ">\n");
        } else if (id == Zel::tok_section.id()) {
            QByteArray const title = getAttr(attributes, Zel::tok_title.id());
            QByteArray const ref = getAttr(attributes, Zel::tok_ref.id());
            if (title.isEmpty())
                qWarning("Attribute 'title' missing in help content 'section'.");
            // Both stacks grow before insertPageId() runs, since it takes the page from the last
            // reference and the title from the whole path. A section without a reference is pushed
            // too, so that its end tag removes its own level.
            mTitles.append(title);
            mRefs.append(ref);
            if (!ref.isEmpty())
                insertPageId();
            putTag(mFile, "<section");
            putAttr(mFile, "title", title);
            putAttr(mFile, "ref", ref);
            putTag(mFile, ">\n");
        } else if (id == Zel::tok_cmd.id()) {
            // Clearing comes before the checks: a command rejected below leaves an empty title,
            // and insertCommandInfo() then stores nothing at its end tag.
            clearCommand();
            if (mRefs.isEmpty() || mRefs.last().isEmpty()) {
                qWarning("'cmd' outside of help page found in help content.");
                return;
            }
            QByteArray const title = getAttr(attributes, Zel::tok_title.id());
            if (title.isEmpty()) {
                qWarning("Attribute 'title' missing in help content 'cmd'.");
                return;
            }
            mCmdTitle = title;
            mCmdRef = getAttr(attributes, Zel::tok_ref.id());
            mCollecting = true;
            // A command is also a keyword of the index. This entry needs no text and can be
            // written at once, while the command database waits for the end tag.
            insertIndexEntry(title, mCmdRef);
        } else if (id == Zel::tok_keyword.id()) {
            if (mRefs.isEmpty() || mRefs.last().isEmpty()) {
                qWarning("'keyword' outside of help page found in help content.");
                return;
            }
            QByteArray const title = getAttr(attributes, Zel::tok_title.id());
            if (title.isEmpty()) {
                qWarning("Attribute 'title' missing in help content 'keyword'.");
                return;
            }
            insertIndexEntry(title, getAttr(attributes, Zel::tok_ref.id()));
        }
    }

    void endElement(int, int id) override
    {
        if (id == Zel::tok_content.id() || id == Zel::tok_section.id()) {
            if (!mTitles.isEmpty())
                mTitles.removeLast();
            if (!mRefs.isEmpty())
                mRefs.removeLast();
            putTag(mFile, id == Zel::tok_content.id() ? "</content>\n" : "</section>\n");
        } else if (id == Zel::tok_cmd.id()) {
            // Storing comes first, because clearing discards the title, anchor and text it needs.
            // The enclosing section is still open here, so the last reference is the command's
            // page.
            insertCommandInfo();
            clearCommand();
        }
    }

    void characterData(char const* data, unsigned int len) override
    {
        // The parser may deliver one run of text in several pieces, so each is appended.
        if (mCollecting)
            mCmdText.append(data, int(len));
    }

    // Adds one target to a keyword. The value is a flat list of URL and title pairs, all parted by
    // the byte 1: two targets give url, 1, title, 1, url, 1, title and then the closing zero.
    // Returns false when nothing was stored.
    bool insertIndexEntry(QByteArray const& key, QByteArray const& anchor)
    {
        if (key.isEmpty() || mFileName.isEmpty() || mRefs.isEmpty() || mRefs.last().isEmpty())
            return false;
        QByteArray entry = indexUrl(anchor);
        entry += '\x01';
        entry += entryTitle(mTitles);
        QByteArray const k = withZero(key);
        QByteArray value;
        if (mIndex->keywordDb().fetch(k, value)) {
            // The old closing zero must go before more is appended, or it would end up in the
            // middle of the list.
            if (value.endsWith('\0'))
                value.chop(1);
            value += '\x01';
            value += entry;
        } else {
            value = entry;
        }
        if (!mIndex->keywordDb().replace(k, withZero(value))) {
            qWarning("Can not write to help index.");
            return false;
        }
        return true;
    }

    bool insertCommandInfo()
    {
        if (mCmdTitle.isEmpty() || mFileName.isEmpty() || mRefs.isEmpty() || mRefs.last().isEmpty())
            return false;
        QByteArray value = indexUrl(mCmdRef);
        value += '\x01';
        value += mCmdText;
        // Unlike a keyword, a command has a single target, so nothing is merged. A title already
        // present is reported but does not count as a failure.
        switch (mIndex->commandDb().insert(withZero(mCmdTitle), withZero(value))) {
        case IndexDb::Store::Failed:
            qWarning("Can not write to command index.");
            return false;
        case IndexDb::Store::Existed:
            qWarning("Command '%s' defined twice.", mCmdTitle.constData());
            return true;
        case IndexDb::Store::Stored:
            break;
        }
        return true;
    }

    // Records URL and title for the number of the page the innermost section refers to. It relies
    // on the caller having pushed a non-empty reference.
    bool insertPageId()
    {
        QByteArray const ref = mRefs.last();
        // The page table is keyed by page without anchor, so "plots.xml#axes" is looked up as
        // "plots.xml".
        int const hash = ref.indexOf('#');
        QByteArray const page = hash < 0 ? ref : ref.left(hash);
        auto const it = mPages.constFind(page);
        if (it == mPages.constEnd()) {
            qWarning("No ID found for worksheet '%s'", page.constData());
            return false;
        }
        // The file number fills bits 16 to 23 and the page number the low 16: file 2, page 5 gives
        // 0x020005. The top byte stays zero here; in the word hits the same byte holds the count,
        // so a reader masks it off to get this key.
        uint32_t const id = ((uint32_t(mFileNumber) << 16) | uint32_t(it.value())) & 0x00ffffffu;
        QByteArray const key = pageKey(id);
        QByteArray old;
        // The first section that names a page decides its title and anchor. Later sections
        // pointing into the same page leave the entry alone.
        if (mIndex->pageDb().fetch(key, old))
            return true;
        QByteArray value = mFileName + "/" + ref;
        value += '\x01';
        value += entryTitle(mTitles);
        if (!mIndex->pageDb().replace(key, withZero(value))) {
            qWarning("Can not write to page index.");
            return false;
        }
        return true;
    }

private:
    // The help file name, "/", the page and "#anchor" when there is one.
    QByteArray indexUrl(QByteArray const& anchor) const
    {
        // The last reference is read unchecked, so callers make sure that the stack is not empty.
        QByteArray url = mFileName + "/" + mRefs.last();
        if (!anchor.isEmpty())
            url += "#" + anchor;
        return url;
    }

    void clearCommand()
    {
        mCmdTitle.clear();
        mCmdRef.clear();
        mCmdText.clear();
        mCollecting = false;
    }

    HelpIndex const* mIndex;
    QFile& mFile;
    QHash<QByteArray, int> const& mPages;
    QByteArray mFileName;
    int mFileNumber;
    // Titles and references of the open levels, outermost first. The two lists are pushed and
    // popped together and keep equal length.
    QList<QByteArray> mTitles;
    QList<QByteArray> mRefs;
    QByteArray mCmdTitle;
    QByteArray mCmdRef;
    QByteArray mCmdText;
    // True between an accepted command's start tag and the next tag; only then is character data
    // kept.
    bool mCollecting = false;
};

// Reads "_search_index.xml": page numbers and word hits.
class SearchIndexHandler : public HelpXmlHandler {
public:
    // Ids private to this handler, given out by elementName() and attributeName(). They start at 1
    // because 0 marks a name that is not known.
    enum { S = 1, W = 2, N = 3, I = 4 };

    SearchIndexHandler(HelpIndex const* index, QHash<QByteArray, int>& pages, int fileNumber)
        : mIndex(index),
          mPages(pages),
          mFileNumber(fileNumber)
    {}

    bool elementName(char const*, char const* name, int& nsid, int& id) override
    {
        nsid = 0;
        id = qstrcmp(name, "s") == 0 ? S : qstrcmp(name, "w") == 0 ? W : 0;
        return true;
    }

    bool attributeName(char const*, char const* name, int& nsid, int& id) override
    {
        nsid = 0;
        id = qstrcmp(name, "n") == 0 ? N : qstrcmp(name, "i") == 0 ? I : 0;
        return true;
    }

    void startElement(int, int id, Attributes const& attributes) override
    {
        mCollecting = false;
        if (id == S) {
            QByteArray const name = getAttr(attributes, N);
            if (name.isEmpty()) {
                qWarning("Attribute 'n' missing in search index 's'.");
                return;
            }
            bool ok = false;
            qlonglong const number = getAttr(attributes, I).toLongLong(&ok);
            // Page numbers have 16 bits in a hit, hence the limit of 65535. A page skipped here
            // has no number, so insertPageId() later finds no id for it. A name given twice keeps
            // its last number.
            if (!ok || number < 0)
                qWarning("Illegal or missing attribute 'i' in search index 's'.");
            else if (number > 65535)
                qWarning("Too many worksheets in search index, ignored.");
            else
                mPages.insert(name, int(number));
        } else if (id == W) {
            mText.clear();
            bool found = false;
            // getAttr() cannot tell a missing word from an empty one. Only the missing one is
            // reported; both are skipped, as collecting stays off.
            for (Xml::Attribute const& a : attributes)
                found = found || a.id == N;
            if (!found)
                qWarning("Attribute 'n' missing in search index 'w'.");
            // Words are keyed by their Latin-1 bytes, so a lookup must convert the same way: "é"
            // is two bytes in UTF-8 but the single byte E9 here.
            mWord = QString::fromUtf8(getAttr(attributes, N)).toLatin1();
            mCollecting = !mWord.isEmpty();
        }
    }

    void endElement(int, int id) override
    {
        // Another element inside a word switches collecting off at its start tag, and the whole
        // word is then dropped here.
        if (id != W || !mCollecting) {
            mCollecting = false;
            return;
        }
        mCollecting = false;
        readHits();
        mText.clear();
        if (mHits.empty()) {
            qWarning("No word positions found in search index 'w'");
            return;
        }
        // Hits are stored as 4 bytes each, most significant first. They may contain zero bytes, so
        // this value gets no closing zero and its length alone tells the number of hits.
        QByteArray hits;
        for (uint32_t const h : mHits)
            hits += pageKey(h);
        mHits.clear();
        QByteArray const key = withZero(mWord);
        QByteArray old;
        // A word seen in an earlier help file already has hits, and the new ones go behind them.
        // For a new word there is nothing to join, so the result of the fetch is not checked.
        mIndex->wordDb().fetch(key, old);
        QByteArray joined;
        try {
            joined = old + hits;
        } catch (std::bad_alloc const&) {
            // The word of a large collection can have a long hit list. Running out of memory costs
            // only this file's hits for the word; the build goes on.
            qWarning("Out of memory while building search index");
            return;
        }
        if (!mIndex->wordDb().replace(key, joined))
            qWarning("Can not write to search index.");
    }

    void characterData(char const* data, unsigned int len) override
    {
        if (mCollecting)
            mText.append(data, int(len));
    }

private:
    // Pairs "page:count" separated by spaces, read as "%d:%d" does.
    void readHits()
    {
        char const* p = mText.constData();
        while (*p == ' ')
            ++p;
        while (*p) {
            char* end = nullptr;
            long const page = std::strtol(p, &end, 10);
            // A malformed pair ends the reading, but the hits found before it are kept.
            if (end == p || *end != ':')
                break;
            char const* second = end + 1;
            long const count = std::strtol(second, &end, 10);
            if (end == second)
                break;
            // A pair out of range is passed over without ending the loop. The count is capped at
            // 255 to fit the top byte: "5:300" in file 2 becomes 0xFF020005.
            if (page >= 0 && page <= 65535 && count >= 0)
                mHits.push_back(uint32_t(page) | (uint32_t(mFileNumber) << 16) |
                                (uint32_t(std::min(count, 255L)) << 24));
            // Whatever follows the count up to the next space is ignored, so "5:3x" reads as
            // "5:3".
            while (*p && *p != ' ')
                ++p;
            while (*p == ' ')
                ++p;
        }
    }

    HelpIndex const* mIndex;
    QHash<QByteArray, int>& mPages;
    int mFileNumber;
    QByteArray mWord;
    QByteArray mText;
    bool mCollecting = false;
    std::vector<uint32_t> mHits;
};

// Merges "_help_topics.xml" into the topics tree along equal title paths.
class HelpTopicsHandler : public HelpXmlHandler {
public:
    // One handler serves one help file, while the tree is shared by all of them; this is how
    // topics of several files come together.
    HelpTopicsHandler(QTreeWidget* tree, QString const& fileName)
        : mTree(tree),
          mPrefix(fileName + "/")
    {}

    void startElement(int, int id, Attributes const& attributes) override
    {
        if (id != Zel::tok_top.id())
            return;
        // Runs of white space are collapsed, so titles that differ only in line breaks or
        // indentation still meet in one topic.
        QString const title = attrValue(attributes, Zel::tok_title.id()).simplified();
        if (title.isEmpty())
            qWarning("Error in help topics file: no 'title'.");
        QString ref = attrValue(attributes, Zel::tok_ref.id());
        if (!ref.isEmpty())
            ref.prepend(mPrefix);
        // Without a current topic the search runs over the top level, otherwise over the children
        // of the current one. Equal titles under different parents therefore stay separate.
        int const n = mCurrent ? mCurrent->childCount() : mTree->topLevelItemCount();
        QTreeWidgetItem* found = nullptr;
        for (int i = 0; i < n && !found; ++i) {
            QTreeWidgetItem* child = mCurrent ? mCurrent->child(i) : mTree->topLevelItem(i);
            if (child->text(0) == title)
                found = child;
        }
        if (found) {
            QString const url = found->data(0, Qt::UserRole).toString();
            // The URL set first wins. As references carry the file name, two differently named
            // files that both give a page for one topic end up here, and the order of the files
            // decides.
            if (!url.isEmpty() && !ref.isEmpty() && url != ref)
                qWarning("Error in help topics file: URLs differ for topic '%s'",
                         title.toLocal8Bit().constData());
            else if (url.isEmpty() && !ref.isEmpty())
                found->setData(0, Qt::UserRole, ref);
        } else {
            // The constructor hangs the item into its parent, which then owns it.
            found = mCurrent ? new QTreeWidgetItem(mCurrent) : new QTreeWidgetItem(mTree);
            found->setText(0, title);
            found->setData(0, Qt::UserRole, ref);
        }
        mCurrent = found;
    }

    void endElement(int, int id) override
    {
        if (id != Zel::tok_top.id())
            return;
        if (!mCurrent) {
            qWarning("Error in help topics file.");
            return;
        }
        if (mCurrent->childCount() == 0 && mCurrent->data(0, Qt::UserRole).toString().isEmpty())
            qWarning("Error in help topics file: leaf without 'ref'.");
        // The parent of a top level item is null, which puts the next topic back at the top level.
        mCurrent = mCurrent->parent();
    }

    void characterData(char const*, unsigned int) override {}

private:
    QTreeWidget* mTree;
    QTreeWidgetItem* mCurrent = nullptr;
    QString mPrefix;
};

// Binds a database of the index while the builder fills it.
class DbAutoPtr {
public:
    // Holds only a reference, and closes the database on every way out of the scope, exceptions
    // included. The builder also closes some by hand, so closing twice has to be harmless.
    explicit DbAutoPtr(IndexDb& db) : mDb(db) {}
    ~DbAutoPtr() { close(); }
    bool open(QString const& path) { return mDb.openCreate(path); }
    void close() { mDb.close(); }

private:
    IndexDb& mDb;
};

// The wait cursor for one scope.
class WaitCursor {
public:
    WaitCursor()
    {
        // Override cursors need a QApplication. The flag keeps the restore paired with a set that
        // really happened, since the cursors form a stack.
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            mSet = true;
        }
    }
    ~WaitCursor()
    {
        if (mSet)
            QApplication::restoreOverrideCursor();
    }

private:
    bool mSet = false;
};

}  // namespace

// Orders keywords as the user's locale does, not by bytes. A binary search in the sorted list
// works only with this same order.
bool keywordLess(QByteArray const& a, QByteArray const& b)
{
    return QString::localeAwareCompare(QString::fromUtf8(a), QString::fromUtf8(b)) < 0;
}

void removeFile(QDir const& dir, QString const& name)
{
    QString const path = dir.absoluteFilePath(name);
    if (!QFileInfo::exists(path))
        return;
    if (!QFile::remove(path))
        qWarning("Can not remove file '%s'.", local8(path).constData());
}

// Writes the item and everything below it, parent before children. A topic that only groups others
// gets no "ref", and one without children becomes an empty element.
void writeTopicsTree(QFile& file, QTreeWidgetItem* item)
{
    putTag(file, "<top");
    putAttr(file, "title", item->text(0).toUtf8());
    QString const url = item->data(0, Qt::UserRole).toString();
    if (!url.isEmpty())
        putAttr(file, "ref", url.toUtf8());
    if (item->childCount() == 0) {
        putTag(file, "/>\n");
        return;
    }
    putTag(file, ">\n");
    for (int i = 0; i < item->childCount(); ++i)
        writeTopicsTree(file, item->child(i));
    putTag(file, "</top>\n");
}

// Rebuilds the index only when the installed files changed: the list of "path:version" entries is
// compared with the one saved after the last successful build.
bool HelpIndex::initHelpFiles() const
{
    if (mInitialised)
        return true;
    WaitCursor wait;
    QList<QFileInfo> const files = mSetup.helpFiles ? mSetup.helpFiles() : QList<QFileInfo>();
    QStringList versions;
    for (QFileInfo const& file : files) {
        QString version;
        if (HelpArchive::getHelpContentVersion(file.absoluteFilePath(), version))
            versions.append(file.absoluteFilePath() + QLatin1Char(':') + version);
        else
            qWarning("'%s' is not a valid help file.", local8(file.absoluteFilePath()).constData());
    }
    // Returning without setting mInitialised lets a later call try again.
    if (versions.isEmpty()) {
        qWarning("No help files found.");
        return false;
    }
    // Sorting makes the comparison independent of the order in which the files are delivered;
    // otherwise a mere reordering would cause a rebuild.
    versions.sort();
    QSettings settings;
    if (versions != settings.value(QStringLiteral("help/versions")).toStringList()) {
        if (!createIndexFiles(files))
            return false;
        // Saved only after success, so a failed or aborted build is repeated at the next call.
        settings.setValue(QStringLiteral("help/versions"), versions);
    }
    mInitialised = true;
    return true;
}

// Builds everything anew in one pass over the help files. False means that the caller must not
// record the versions; files that merely could not be written at the end give a warning and still
// count as success.
bool HelpIndex::createIndexFiles(QList<QFileInfo> const& helpFiles) const
{
    removeIndexFiles();
    QFile contentFile(dataPath(kHelpContentFileName));
    if (!contentFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning("Can not create help content file '%s'",
                 local8(contentFile.fileName()).constData());
        return false;
    }
    DbAutoPtr commands(mCommandDb), keywords(mKeywordDb), words(mWordDb), pages(mPageDb);
    struct Create {
        DbAutoPtr& db;
        QString const& base;
        char const* warning;
    } const creates[] = {
        {commands, kCommandIndexBaseName, "Can not create command index file '%s'."},
        {keywords, kHelpIndexDataBaseName, "Can not create help index file '%s'."},
        {words, kSearchIndexBaseName, "Can not create search index file '%s'."},
        {pages, kPageIndexBaseName, "Can not create page index file '%s'."},
    };
    for (Create const& c : creates) {
        if (!c.db.open(dataPath(c.base))) {
            qWarning(c.warning, local8(dataPath(c.base)).constData());
            return false;
        }
    }

    try {
        putXmlRaw(contentFile, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<help>\n");
        std::unique_ptr<QTreeWidget> topics(new QTreeWidget);
        topics->setColumnCount(1);
        int const n = helpFiles.size();
        // The maximum is one more than the number of files: progress reaches n at most, so the
        // dialog does not reset itself while the last file is being merged.
        QProgressDialog progress(
            QCoreApplication::translate("QProgressDialog", "Creating Help Index..."),
            QCoreApplication::translate("QProgressDialog", "Abort"), 0, n + 1);
        progress.setWindowTitle(mSetup.messageBoxTitle);
        progress.setMinimumDuration(500);
        for (int i = 0; i < n; ++i) {
            // The file number has 8 bits in page ids and hits, so 0 to 255 is all there is.
            if (i >= 256) {
                qWarning("More than 256 help files, remaining indices ignored");
                break;
            }
            progress.setValue(i + 1);
            // Lets the dialog paint and receive a click on Abort, which the next test then sees.
            QCoreApplication::processEvents();
            if (progress.wasCanceled()) {
                removeIndexFiles();
                return false;
            }
            mergeToIndexFiles(contentFile, topics.get(), helpFiles[i], i);
        }
        progress.reset();
        // The keyword database stays open, as its keys are read below to make the sorted list.
        commands.close();
        words.close();
        pages.close();
        putXmlRaw(contentFile, "</help>\n");
        contentFile.close();

        topics->sortItems(0, Qt::AscendingOrder);
        QFile topicsFile(dataPath(kHelpTopicsFileName));
        if (topicsFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            putXmlRaw(topicsFile, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<content>\n");
            for (int i = 0; i < topics->topLevelItemCount(); ++i)
                writeTopicsTree(topicsFile, topics->topLevelItem(i));
            putXmlRaw(topicsFile, "</content>\n");
            topicsFile.close();
        } else {
            qWarning("Can not open help topics file '%s'",
                     local8(topicsFile.fileName()).constData());
        }
        topics.reset();

        QList<QByteArray> list;
        mKeywordDb.forEachKey([&list](QByteArray const& key) {
            QByteArray k = key;
            if (k.endsWith('\0'))
                k.chop(1);
            // Keeps the list sorted while it grows: with "Axis" and "Plot" present, "Line" finds
            // "Plot" and goes in front of it. A key the locale ranks equal to one present is left
            // out.
            auto const at = std::lower_bound(list.begin(), list.end(), k, keywordLess);
            if (at == list.end())
                list.append(k);
            else if (keywordLess(k, *at))
                list.insert(at, k);
        });
        keywords.close();

        QFile keysFile(dataPath(kHelpIndexKeysFileName));
        if (keysFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            for (QByteArray const& k : list)
                if (keysFile.write(k + '\n') != k.size() + 1)
                    qWarning("Can not write to help index file '%s'.",
                             local8(keysFile.fileName()).constData());
        } else {
            qWarning("Can not create help index file '%s'.",
                     local8(keysFile.fileName()).constData());
        }
        return true;
    } catch (IOException const& e) {
        // A half-built index must not remain, so all is closed and deleted before reporting.
        removeIndexFiles();
        qWarning("Can not create help index files [%s].", local8(e.message()).constData());
    } catch (...) {
        removeIndexFiles();
        qWarning("Can not create help index files.");
    }
    return false;
}

// Reads three entries of one help file in a fixed order. The search index comes first because it
// fills the page numbers that the content handler looks up.
void HelpIndex::mergeToIndexFiles(QFile& contentFile, QTreeWidget* topicsTree,
                                  QFileInfo const& helpFile, int fileNumber) const
{
    QString const path = helpFile.absoluteFilePath();
    QByteArray const fileName = QFile::encodeName(helpFile.fileName());
    std::unique_ptr<NotebookArchive> archive;
    try {
        archive.reset(HelpArchive::open(path, QSize()));
        ZipArchiveEntryReader reader(archive->unZipFile(), kSearchIndexEntryName);
        QHash<QByteArray, int> pages;
        if (reader.open(QIODevice::ReadOnly)) {
            SearchIndexHandler handler(this, pages, fileNumber);
            XmlParser(&handler).parseAll(reader);
            reader.close();
        } else {
            // Not fatal, but the page table stays empty, so sections of this file get no page ids.
            qWarning("Text search index missing in help file '%s'", local8(path).constData());
        }
        reader.setFileName(kHelpContentEntryName);
        // The contents are the one required entry. Throwing here makes createIndexFiles() discard
        // the whole index, not just this file's share.
        if (!reader.open(QIODevice::ReadOnly))
            throw IOException(IOException::ReadFailed);
        {
            HelpContentHandler handler(this, contentFile, pages, fileName, fileNumber);
            XmlParser(&handler).parseAll(reader);
            reader.close();
        }
        reader.setFileName(kHelpTopicsEntryName);
        if (reader.open(QIODevice::ReadOnly)) {
            HelpTopicsHandler handler(topicsTree, helpFile.fileName());
            XmlParser(&handler).parseAll(reader);
            reader.close();
        } else {
            qWarning("Help topics missing in help file '%s'", local8(path).constData());
        }
    } catch (IOException const& e) {
        archive.reset();
        qWarning("Can not read content from help file '%s' [%s]", local8(path).constData(),
                 local8(e.message()).constData());
        // Passed on after naming the file, which the caller's own message does not do.
        throw IOException(e.code());
    }
}

void HelpIndex::removeIndexFiles() const
{
    // Closing comes first, since some platforms refuse to delete an open file. This also serves an
    // aborted build, where the databases are still open.
    mCommandDb.close();
    mKeywordDb.close();
    mWordDb.close();
    mPageDb.close();
    mKeysFile.close();
    mKeywordCount = -1;
    for (QString const& name :
         {kCommandIndexFileName, kHelpIndexKeysFileName, kHelpIndexDataFileName,
          kSearchIndexFileName, kPageIndexFileName, kHelpContentFileName})
        removeFile(mDataDir, name);
}
