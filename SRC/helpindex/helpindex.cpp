// The look-ups of the help index. Every record is checked before use: a
// malformed one is a warning and an empty result.
#include "helpindex/helpindex.h"

#include "mut/mut_similcmp.h"
#include "helpindex/helpxml.h"
#include "sheetio/xmlio.h"
#include "sheetio/zel_token.h"

#include <QListWidget>
#include <QTreeWidget>

#include <algorithm>
#include <cctype>

// Answers look-ups in the merged help files: commands, keywords, full-text words and pages, and
// fills the trees and the bookmark list of a help window. Each database is opened at its first
// use, after initHelpFiles has succeeded, and stays open for later calls. Most string records have
// the form "text, 0x01, text, zero", which recordText and splitRecord take apart before recordUrl
// makes a link of the path. The trees come from XML: a handler builds the items apart from the
// widget, and makeTree hands them over once the whole file is parsed.
char const* const HelpIndex::UrlScheme = "zelhlp";
const QString HelpIndex::kUrlPrefix = QStringLiteral("zelhlp:/");
const QString HelpIndex::kHelpContentFileName = QStringLiteral("help_content.xml");
const QString HelpIndex::kHelpTopicsFileName = QStringLiteral("help_topics.xml");
const QString HelpIndex::kHelpIndexKeysFileName = QStringLiteral("help_index_keys.txt");
// The base names lack ".db" and are what openRead is given; the open functions for keywords, words
// and pages add ".db" themselves in their warnings.
const QString HelpIndex::kHelpIndexDataBaseName = QStringLiteral("help_index_data");
const QString HelpIndex::kHelpIndexDataFileName = QStringLiteral("help_index_data.db");
const QString HelpIndex::kCommandIndexBaseName = QStringLiteral("command_index");
const QString HelpIndex::kCommandIndexFileName = QStringLiteral("command_index.db");
const QString HelpIndex::kSearchIndexBaseName = QStringLiteral("search_index");
const QString HelpIndex::kSearchIndexFileName = QStringLiteral("search_index.db");
const QString HelpIndex::kPageIndexBaseName = QStringLiteral("page_index");
const QString HelpIndex::kPageIndexFileName = QStringLiteral("page_index.db");
const QString HelpIndex::kBookmarksFileName = QStringLiteral("help_bookmarks.xml");
const QString HelpIndex::kHelpContentEntryName = QStringLiteral("_help_content.xml");
const QString HelpIndex::kHelpTopicsEntryName = QStringLiteral("_help_topics.xml");
const QString HelpIndex::kSearchIndexEntryName = QStringLiteral("_search_index.xml");

// Cuts at the last slash, after dropping one leading slash. "/a/b/c.xml" gives "a/b" and "c.xml";
// "a" alone and "a/" both give "a" with the page "index.xml", as an empty page name gets that
// default.
HelpIndex::PagePath HelpIndex::pagePath(QString path)
{
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    int const slash = path.lastIndexOf(QLatin1Char('/'));
    PagePath p{slash < 0 ? path : path.left(slash), slash < 0 ? QString() : path.mid(slash + 1)};
    if (p.page.isEmpty())
        p.page = QStringLiteral("index.xml");
    return p;
}

namespace {

using Attributes = std::vector<Xml::Attribute>;

// The text of a string record: the bytes before its terminating zero. A
// record without one is malformed.
bool recordText(QByteArray const& value, QByteArray& text)
{
    int const zero = value.indexOf('\0');
    if (zero < 0)
        return false;
    // Bytes after the zero are dropped without a warning, and an empty text before it is still a
    // good record.
    text = value.left(zero);
    return true;
}

// Splits "url\x01text" at its first 0x01.
bool splitRecord(QByteArray const& text, QByteArray& first, QByteArray& second)
{
    int const sep = text.indexOf('\x01');
    if (sep < 0)
        return false;
    // Only the first 0x01 separates, so a later one stays in the second part.
    first = text.left(sep);
    second = text.mid(sep + 1);
    return true;
}

QByteArray lowerBytes(QByteArray bytes)
{
    // Works byte by byte and keeps the length. The cast is needed because tolower is undefined for
    // the negative values a plain char can have with UTF-8 bytes.
    for (char& c : bytes)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return bytes;
}

// The merged files are written with sections and topics nested at most
// this deep; a deeper file is not one of them.
constexpr int kMaxNesting = 64;

// Turns content elements into books and nested section elements into their child items. mCurrent
// is the innermost open item, null between books, and it decides where the next section goes. The
// books belong to this handler until addBooks gives them to the tree.
class MergedContentHandler : public HelpXmlHandler {
public:
    MergedContentHandler(HelpIndex const* index, QTreeWidget* tree) : mIndex(index), mTree(tree) {}

    void startElement(int, int id, Attributes const& attributes) override
    {
        QString const title = attrValue(attributes, Zel::tok_title.id());
        QString const ref = attrValue(attributes, Zel::tok_ref.id());
        if (id == Zel::tok_content.id()) {
            if (mCurrent) {
                qWarning("Error in help content file.");
                return;
            }
            // The name is only the sort key that addBooks reads back from UserRole + 1; the item
            // shows the title. Without a name the title sorts the book.
            QString name = attrValue(attributes, Zel::tok_name.id());
            if (name.isEmpty())
                name = title;
            auto* book = new QTreeWidgetItem;
            book->setText(0, title);
            book->setToolTip(0, title);
            book->setIcon(0, mIndex->uiIcon(QStringLiteral("16/kdict.png")));
            book->setData(0, Qt::UserRole, ref);
            book->setData(0, Qt::UserRole + 1, name);
            mBooks.push_back(book);
            mCurrent = book;
            mDepth = 1;
        } else if (id == Zel::tok_section.id()) {
            if (!mCurrent) {
                qWarning("Error in help content file.");
                return;
            }
            // The book itself counts as depth 1, so 63 nested sections fit and the 64th throws.
            // The exception ends the parse, and makeTree then leaves the tree empty.
            if (mDepth >= kMaxNesting)
                throw IOException(IOException::BadFormat);
            ++mDepth;
            // The parent item owns the new one, so deleting a book deletes its sections too.
            auto* item = new QTreeWidgetItem(mCurrent);
            item->setText(0, title);
            item->setToolTip(0, title);
            item->setIcon(0, mIndex->uiIcon(ref.isEmpty() ? QStringLiteral("16/folder_open.png")
                                                          : QStringLiteral("16/document.png")));
            item->setData(0, Qt::UserRole, ref);
            mCurrent = item;
        }
    }

    void endElement(int, int id) override
    {
        if (id != Zel::tok_content.id() && id != Zel::tok_section.id())
            return;
        if (!mCurrent) {
            qWarning("Error in help content file.");
            return;
        }
        // A section's end leads back to the item around it. A book's end sets null, which lets the
        // next content element start.
        mCurrent = id == Zel::tok_section.id() ? mCurrent->parent() : nullptr;
        --mDepth;
    }

    void characterData(char const*, unsigned int) override {}

    // Puts the books into the tree in the order of their names; books of
    // equal names keep the order of the file.
    void addBooks()
    {
        // The names are read out of the items once, not at each comparison of the sort.
        std::vector<std::pair<QString, QTreeWidgetItem*>> books;
        books.reserve(mBooks.size());
        for (QTreeWidgetItem* book : mBooks)
            books.emplace_back(book->data(0, Qt::UserRole + 1).toString(), book);
        std::stable_sort(books.begin(), books.end(), [](auto const& a, auto const& b) {
            return QString::localeAwareCompare(a.first, b.first) < 0;
        });
        QList<QTreeWidgetItem*> items;
        for (auto const& b : books)
            items.append(b.second);
        // The list must be emptied when the tree takes the items, or the destructor would delete
        // items the tree owns.
        mBooks.clear();
        mTree->addTopLevelItems(items);
    }

    // Frees the books that were never handed over, as when the parse threw before addBooks.
    ~MergedContentHandler() override { qDeleteAll(mBooks); }

private:
    HelpIndex const* mIndex;
    QTreeWidget* mTree;
    QTreeWidgetItem* mCurrent = nullptr;
    // Top-level books still owned here; their sections hang below them and are not listed.
    std::vector<QTreeWidgetItem*> mBooks;
    int mDepth = 0;
};

// Builds the topics tree from nested elements of one kind. Whether an item is a leaf is known only
// at its end tag, so startElement sets text and link and endElement picks the icon.
class MergedTopicsHandler : public HelpXmlHandler {
public:
    MergedTopicsHandler(HelpIndex const* index, QTreeWidget* tree) : mIndex(index), mTree(tree) {}

    void startElement(int, int id, Attributes const& attributes) override
    {
        if (id != Zel::tok_top.id())
            return;
        // The count starts at 0 here, so 64 levels of topics fit and the 65th throws.
        if (mDepth >= kMaxNesting)
            throw IOException(IOException::BadFormat);
        ++mDepth;
        QString const title = attrValue(attributes, Zel::tok_title.id());
        if (title.isEmpty())
            qWarning("Error in help topics file: no 'title'.");
        QString const ref = attrValue(attributes, Zel::tok_ref.id());
        // Made apart from the tree and put into it at the end: a tree
        // that shows tells its view of every item and every change.
        auto* item = mCurrent ? new QTreeWidgetItem(mCurrent) : new QTreeWidgetItem;
        if (!mCurrent)
            mTops.append(item);
        item->setText(0, title);
        item->setToolTip(0, title);
        // The link is stored only when there is a ref. endElement relies on this: an item without
        // stored data yields an invalid QUrl there.
        if (!ref.isEmpty())
            item->setData(0, Qt::UserRole, QUrl(HelpIndex::kUrlPrefix + ref));
        mCurrent = item;
    }

    void endElement(int, int id) override
    {
        if (id != Zel::tok_top.id())
            return;
        if (!mCurrent) {
            qWarning("Error in help topics file.");
            return;
        }
        // A topic with children and a link of its own shows as a document; only one with children
        // and no link shows as a folder.
        bool const hasUrl = mCurrent->data(0, Qt::UserRole).toUrl().isValid();
        if (mCurrent->childCount() == 0) {
            mCurrent->setIcon(0, mIndex->uiIcon(QStringLiteral("16/document.png")));
            if (!hasUrl)
                qWarning("Error in help topics file: leaf without 'ref'.");
        } else {
            mCurrent->setIcon(0, mIndex->uiIcon(hasUrl ? QStringLiteral("16/document.png")
                                                       : QStringLiteral("16/folder_open.png")));
        }
        // A top item has no parent, so this gives null and the next topic becomes a new top item.
        mCurrent = mCurrent->parent();
        --mDepth;
    }

    void characterData(char const*, unsigned int) override {}

    void addTopics()
    {
        mTree->addTopLevelItems(mTops);
        // From here the tree owns the items; the destructor must find an empty list.
        mTops.clear();
    }

    ~MergedTopicsHandler() override { qDeleteAll(mTops); }

private:
    HelpIndex const* mIndex;
    QTreeWidget* mTree;
    QTreeWidgetItem* mCurrent = nullptr;
    QList<QTreeWidgetItem*> mTops;
    int mDepth = 0;
};

// Reads what saveBookmarksList writes: "text" is the shown entry, "title" its tool tip, "ref" the
// link. Items are made with the list as parent, so they are in it, and owned by it, as soon as
// they are read.
class BookmarkHandler : public HelpXmlHandler {
public:
    explicit BookmarkHandler(QListWidget* list) : mList(list) {}

    void startElement(int, int id, Attributes const& attributes) override
    {
        if (id != Zel::tok_bookmark.id())
            return;
        QUrl const url(attrValue(attributes, Zel::tok_ref.id()));
        // A bookmark with an unusable link is left out with a warning, and the reading goes on
        // with the next one.
        if (!url.isValid() || url.isEmpty()) {
            qWarning("Error in bookmark file: invalid 'ref'.");
            return;
        }
        auto* item = new QListWidgetItem(attrValue(attributes, Zel::tok_text.id()), mList);
        item->setToolTip(attrValue(attributes, Zel::tok_title.id()));
        item->setData(Qt::UserRole, url);
    }

    void endElement(int, int) override {}
    void characterData(char const*, unsigned int) override {}

private:
    QListWidget* mList;
};

}  // namespace

// mDataDir is taken from mSetup because the parameter has been moved from by then; this needs
// mSetup to be initialised before mDataDir.
HelpIndex::HelpIndex(HelpIndexSetup setup) : mSetup(std::move(setup)), mDataDir(mSetup.dataDir) {}

HelpIndex::~HelpIndex() = default;

QIcon HelpIndex::uiIcon(QString const& name) const
{
    // A tree of thousands of entries shows a few pictures: each is read
    // from the user-interface data once, and its entries share one icon.
    auto it = mIcons.constFind(name);
    // Without a uiPixmap function the icon is an empty one, and it is kept in the same way.
    if (it == mIcons.constEnd())
        it = mIcons.insert(name, QIcon(mSetup.uiPixmap ? mSetup.uiPixmap(name) : QPixmap()));
    return it.value();
}

// Does nothing when the database is open already. A failure is not remembered, so the next look-up
// tries again.
bool HelpIndex::openCommandIndex() const
{
    if (mCommandDb.isOpen())
        return true;
    if (!initHelpFiles())
        return false;
    if (!mCommandDb.openRead(dataPath(kCommandIndexBaseName))) {
        qWarning("Can not open command index file '%s'.",
                 local8(dataPath(kCommandIndexBaseName)).constData());
        return false;
    }
    return true;
}

// Opens two files that belong together: the list of keywords and the database of their records.
// The open database stands for both, so it is opened last.
bool HelpIndex::openHelpIndex() const
{
    if (mKeywordDb.isOpen())
        return true;
    if (!initHelpFiles())
        return false;
    mKeysFile.setFileName(dataPath(kHelpIndexKeysFileName));
    if (!openRegularFile(mKeysFile, QIODevice::ReadOnly)) {
        qWarning("Can not open help index file '%s'.", local8(mKeysFile.fileName()).constData());
        return false;
    }
    if (!mKeywordDb.openRead(dataPath(kHelpIndexDataBaseName))) {
        qWarning("Can not open help index file '%s.db'.",
                 local8(dataPath(kHelpIndexDataBaseName)).constData());
        // The keys file must not stay open without the database, as the next call starts again by
        // setting its name and opening it.
        mKeysFile.close();
        return false;
    }
    return true;
}

bool HelpIndex::openSearchIndex() const
{
    if (mWordDb.isOpen())
        return true;
    if (!initHelpFiles())
        return false;
    if (!mWordDb.openRead(dataPath(kSearchIndexBaseName))) {
        qWarning("Can not open search index file '%s.db'.",
                 local8(dataPath(kSearchIndexBaseName)).constData());
        return false;
    }
    return true;
}

bool HelpIndex::openPageIndex() const
{
    if (mPageDb.isOpen())
        return true;
    if (!initHelpFiles())
        return false;
    if (!mPageDb.openRead(dataPath(kPageIndexBaseName))) {
        qWarning("Can not open page index file '%s.db'.",
                 local8(dataPath(kPageIndexBaseName)).constData());
        return false;
    }
    return true;
}

// Adds the matching names to the list in their stored case and sorts the whole list. True means
// that the index could be searched, even when nothing matched; false means that it could not be
// opened.
bool HelpIndex::searchCommands(QString const& text, bool substring, bool caseSensitive,
                               bool similar, QStringList& names) const
{
    if (!openCommandIndex())
        return false;
    // An empty text lists every command.
    if (text.isEmpty())
        similar = false;
    QByteArray const query = caseSensitive ? text.toUtf8() : text.toLower().toUtf8();
    mCommandDb.forEachKey([&](QByteArray const& stored) {
        QByteArray key;
        // The keys carry a terminating zero like the values, and look-ups add it with withZero. A
        // key without one is passed over.
        if (!recordText(stored, key))
            return;
        QByteArray const cmp = caseSensitive ? key : lowerBytes(key);
        bool match = false;
        if (similar && substring) {
            int best = 0;
            for (int i = 0; i < query.size(); ++i)
                best = std::max(best, MUT_similcmp(query.constData() + i, cmp.constData()));
            match = best > 75;
        } else if (similar) {
            match = MUT_similcmp(query.constData(), cmp.constData()) > 75;
        } else if (substring) {
            match = cmp.contains(query);
        } else {
            match = cmp.startsWith(query);
        }
        if (match)
            names.append(QString::fromUtf8(key));
    });
    names.sort();
    return true;
}

namespace {

// Whether the whole of name matches pattern: "*" takes any characters, "?"
// one or none. Bytes, in time rows × columns.
bool wildcardMatch(QByteArray const& pattern, QByteArray const& name)
{
    int const n = name.size();
    // matched[j]: the pattern so far matches the first j bytes of name.
    std::vector<char> matched(size_t(n) + 1, 0), next(size_t(n) + 1, 0);
    // Before any pattern character only the empty start of the name is matched.
    matched[0] = 1;
    // For "p*t" and "plot" the row starts as 1,0,0,0,0. "p" makes it 0,1,0,0,0, "*" makes it
    // 0,1,1,1,1 and "t" makes it 0,0,0,0,1. The last entry is set, so the whole name matches.
    for (char const p : pattern) {
        if (p == '*') {
            next[0] = matched[0];
            // Reads the entry just written in the same row, which lets one "*" take any number of
            // bytes; j must therefore go upwards.
            for (int j = 1; j <= n; ++j)
                next[size_t(j)] = matched[size_t(j)] || next[size_t(j - 1)];
        } else {
            next[0] = p == '?' ? matched[0] : 0;
            // For "?" the entry at j stands for taking nothing and the one at j - 1 for taking one
            // byte, so "a?" matches "a" and "ab". A character of two UTF-8 bytes needs two of
            // them.
            for (int j = 1; j <= n; ++j)
                next[size_t(j)] = p == '?' ? matched[size_t(j)] || matched[size_t(j - 1)]
                                           : matched[size_t(j - 1)] && name[j - 1] == p;
        }
        // The old row becomes the buffer for the next round, which writes all its entries, so it
        // needs no clearing.
        matched.swap(next);
    }
    return matched[size_t(n)] != 0;
}

// The part of a name after "::", or the whole name.
QByteArray afterPrefix(QByteArray const& name)
{
    // Cuts at the first "::", so "a::b::c" gives "b::c".
    int const at = name.indexOf("::");
    return at < 0 ? name : name.mid(at + 2);
}

int similarity(QByteArray const& a, QByteArray const& b)
{
    return MUT_similcmp(a.constData(), b.constData());
}

}  // namespace

// Three exact strings are taken as plain topics although they contain a star. "plot*" is a
// pattern, and so is a single "?".
bool HelpIndex::isHelpPattern(QString const& topic)
{
    return (topic.contains(QLatin1Char('*')) || topic.contains(QLatin1Char('?'))) &&
           topic != QLatin1String("*") && topic != QLatin1String("`*`") &&
           topic != QLatin1String("`**`");
}

// The pattern has to cover the whole name: "plot" finds only "plot", while "plot*" finds longer
// names too. Without case, pattern and names go through the same lowerBytes, so their bytes stay
// comparable.
bool HelpIndex::matchCommands(QString const& pattern, bool caseSensitive, QStringList& names) const
{
    if (!openCommandIndex())
        return false;
    QByteArray const wanted = caseSensitive ? pattern.toUtf8() : lowerBytes(pattern.toUtf8());
    mCommandDb.forEachKey([&](QByteArray const& stored) {
        QByteArray key;
        if (recordText(stored, key) && wildcardMatch(wanted, caseSensitive ? key : lowerBytes(key)))
            names.append(QString::fromUtf8(key));
    });
    names.sort();
    return true;
}

// Collects names that resemble the topic, in steps: the names as written, then without regard to
// case, then only the parts after "::". The first step whose score is high enough decides.
bool HelpIndex::similarCommands(QString const& topic, QStringList& names) const
{
    if (!openCommandIndex())
        return false;
    QByteArray const text = topic.toUtf8();
    QByteArray const lowerText = lowerBytes(text);
    // A topic "a::b" is compared part by part with the names of a::.
    int const sep = text.indexOf("::");
    // The prefix keeps its "::" and its case, while the rest is lowered: "Plot::Line" gives
    // "Plot::" and "line".
    QByteArray const prefix = sep < 0 ? QByteArray() : text.left(sep + 2);
    QByteArray const rest = sep < 0 ? QByteArray() : lowerBytes(text.mid(sep + 2));
    mCommandDb.forEachKey([&](QByteArray const& stored) {
        QByteArray name;
        if (!recordText(stored, name))
            return;
        int const at = prefix.isEmpty() ? -1 : name.indexOf(prefix);
        bool const hasPrefix = at >= 0;
        QByteArray const nameRest =
            hasPrefix ? lowerBytes(name.mid(at + prefix.size())) : QByteArray();
        int const sim = similarity(name, text);
        bool take = false;
        // A full score means the topic itself, which is no suggestion.
        if (sim == 100) {
            take = false;
        } else if (sim > 70) {
            // A long shared prefix alone can lift the score of the whole names, so with
            // "plot::line" as topic the name "plot::text" must also pass on "text" against "line".
            take = !hasPrefix || similarity(nameRest, rest) > 70;
        } else if (similarity(lowerBytes(name), lowerText) >= 71) {
            take = !(hasPrefix && similarity(nameRest, rest) < 70);
        } else {
            // Lets a topic "line" find "plot::line", and "plot::line" find a "line" under another
            // prefix, when the whole names are too far apart.
            take = similarity(afterPrefix(lowerBytes(name)), prefix.isEmpty() ? lowerText : rest) >=
                   71;
        }
        if (take)
            names.append(QString::fromUtf8(name));
    });
    names.sort();
    return true;
}

// Fetches the record "url, 0x01, info" that commandUrl and commandInfo share. A command that is
// not in the index and a malformed record each give their own warning and false.
bool HelpIndex::commandRecord(QString const& name, QByteArray& url, QByteArray& info) const
{
    if (!openCommandIndex())
        return false;
    QByteArray value, text;
    if (!mCommandDb.fetch(withZero(name.toUtf8()), value)) {
        qWarning("No help found for command '%s'", local8(name).constData());
        return false;
    }
    if (!recordText(value, text) || !splitRecord(text, url, info)) {
        qWarning("Error in command help index for '%s'", local8(name).constData());
        return false;
    }
    return true;
}

namespace {

// A garbled record must not turn into a link that points elsewhere.
QUrl recordUrl(QByteArray const& path)
{
    QUrl const url(HelpIndex::kUrlPrefix + QString::fromUtf8(path));
    return url.isValid() && url.host().isEmpty() ? url : QUrl();
}

}  // namespace

// The link is empty when the index cannot be opened, the command is unknown or its record is bad;
// callers test it for being valid.
QUrl HelpIndex::commandUrl(QString const& name) const
{
    QByteArray url, info;
    if (!commandRecord(name, url, info))
        return QUrl();
    return recordUrl(url);
}

QString HelpIndex::commandInfo(QString const& name) const
{
    QByteArray url, info;
    if (!commandRecord(name, url, info))
        return QString();
    return QString::fromUtf8(info);
}

// The readers of the keys file share one open file and its position, so each must start here, or
// it would go on where the last one stopped.
bool HelpIndex::rewindKeys() const
{
    return openHelpIndex() && mKeysFile.seek(0);
}

int HelpIndex::numKeywords() const
{
    // A count of 0 or more is a kept result. When the file cannot be opened nothing is kept, and a
    // later call counts again.
    if (mKeywordCount >= 0)
        return mKeywordCount;
    if (!rewindKeys())
        return 0;
    char line[256];
    int count = 0;
    // readLine takes at most 255 bytes here, so a longer line counts as several rows. keywords and
    // searchKeyword use the same buffer size, which keeps their row numbers in step with this
    // count.
    while (mKeysFile.readLine(line, sizeof line) > 0)
        ++count;
    mKeywordCount = count;
    return count;
}

// Gives the keywords of the rows from first to first + count - 1, fewer at the end of the file.
QStringList HelpIndex::keywords(int first, int count) const
{
    QStringList result;
    if (!rewindKeys())
        return result;
    char line[256];
    // Lines differ in length, so the rows before first have to be read as well to reach it.
    for (int i = 0; i < first + count; ++i) {
        qint64 const n = mKeysFile.readLine(line, sizeof line);
        if (n <= 0)
            break;
        // n counts the line feed: "plot" with its line feed gives 5, and 4 bytes are kept. An
        // empty line has n = 1 and a full buffer n = 255; both are left out but still use up their
        // row.
        if (i >= first && n >= 2 && n <= 254)
            result.append(QString::fromUtf8(line, int(n) - 1));
    }
    return result;
}

// Returns the row of the first keyword that starts with text, which suits keywords as its first
// argument. The text must be in lower case already, since only the keyword is lowered. 0 also
// stands for an empty text or no match, and -1 for a file that cannot be read.
int HelpIndex::searchKeyword(QString const& text) const
{
    if (text.isEmpty())
        return 0;
    if (!rewindKeys())
        return -1;
    char line[256];
    for (int i = 0;; ++i) {
        qint64 const n = mKeysFile.readLine(line, sizeof line);
        if (n <= 0)
            return 0;
        if (n >= 2 && n <= 254 && QString::fromUtf8(line, int(n) - 1).toLower().startsWith(text))
            return i;
    }
}

// The record is a flat list of pairs, link then topic title. "u0, t0, u1, t1" joined by 0x01 gives
// four fields, with link n at 2n and its title at 2n + 1.
bool HelpIndex::keywordRecord(QString const& keyword, QList<QByteArray>& fields) const
{
    if (!openHelpIndex())
        return false;
    QByteArray value, text;
    if (!mKeywordDb.fetch(withZero(keyword.toUtf8()), value)) {
        qWarning("No data found for keyword '%s'", local8(keyword).constData());
        return false;
    }
    if (!recordText(value, text)) {
        qWarning("Error in help index for '%s'", local8(keyword).constData());
        return false;
    }
    fields = text.split('\x01');
    return true;
}

QStringList HelpIndex::keywordTopics(QString const& keyword) const
{
    QStringList topics;
    QList<QByteArray> fields;
    // Titles sit at the odd places, so the position of a title in the result is the n that
    // keywordUrl takes.
    if (keywordRecord(keyword, fields))
        for (int i = 1; i < fields.size(); i += 2)
            topics.append(QString::fromUtf8(fields.at(i)));
    return topics;
}

QUrl HelpIndex::keywordUrl(QString const& keyword, int n) const
{
    QList<QByteArray> fields;
    // The sign is tested before the look-up, and the size only after it has filled the fields.
    // With four fields n may be 0 or 1; n = 2 gives 4 >= 4 and an empty link.
    if (n < 0 || !keywordRecord(keyword, fields) || 2 * n >= fields.size())
        return QUrl();
    return recordUrl(fields.at(2 * n));
}

// The two warnings are format strings with one "%s" for the file name. A file that cannot be
// opened leaves the tree as it was, while one that fails during reading leaves it empty.
bool HelpIndex::makeTree(QTreeWidget* tree, QString const& fileName, char const* openWarning,
                         char const* readWarning, bool topics) const
{
    if (!initHelpFiles())
        return false;
    QFile file(dataPath(fileName));
    if (!openRegularFile(file, QIODevice::ReadOnly)) {
        qWarning(openWarning, local8(file.fileName()).constData());
        return false;
    }
    tree->clear();
    // Both handlers exist, but the parser feeds only one; the other has no items, so its add call
    // below changes nothing. They live outside the try block and free what they still hold when
    // the function returns.
    MergedContentHandler content(this, tree);
    MergedTopicsHandler topicsReader(this, tree);
    try {
        // The cast gives both branches a common type, as pointers to two unrelated handler classes
        // cannot be mixed in one conditional.
        XmlParser parser(topics ? static_cast<Xml::Handler*>(&topicsReader) : &content);
        parser.parseAll(file);
        // Reached only when the whole file was parsed, so a tree never shows half a file.
        content.addBooks();
        topicsReader.addTopics();
    } catch (...) {
        tree->clear();
        qWarning(readWarning, local8(file.fileName()).constData());
        return false;
    }
    tree->doItemsLayout();
    return true;
}

bool HelpIndex::makeContentTree(QTreeWidget* tree) const
{
    return makeTree(tree, kHelpContentFileName, "Can not open help content file '%s'.",
                    "Can not read from help content file '%s'.", false);
}

bool HelpIndex::makeTopicsTree(QTreeWidget* tree) const
{
    return makeTree(tree, kHelpTopicsFileName, "Can not open help topics file '%s'.",
                    "Can not read from help topics file '%s'.", true);
}

bool HelpIndex::makeBookmarkList(QListWidget* list) const
{
    QFile file(dataPath(kBookmarksFileName));
    if (!openRegularFile(file, QIODevice::ReadOnly)) {
        // Having no bookmark file yet is normal and gives false without a warning; only a file
        // that exists and cannot be opened is reported.
        if (QFileInfo::exists(file.fileName()))
            qWarning("Can not open bookmark file '%s'", local8(file.fileName()).constData());
        return false;
    }
    list->clear();
    BookmarkHandler handler(list);
    try {
        XmlParser(&handler).parseAll(file);
    } catch (...) {
        qWarning("Can not read from bookmark file '%s'.", local8(file.fileName()).constData());
        return false;
    }
    return true;
}

// Writes the attributes that BookmarkHandler reads, so names and meanings must change in both
// places together.
bool HelpIndex::saveBookmarksList(QListWidget* list) const
{
    QFile file(dataPath(kBookmarksFileName));
    if (!openRegularFile(file, QIODevice::WriteOnly)) {
        qWarning("Can not open bookmark file '%s'", local8(file.fileName()).constData());
        return false;
    }
    try {
        putXmlRaw(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<content>\n");
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            putXmlRaw(file, "<bookmark text=\"");
            putXmlCData(file, item->text());
            putXmlRaw(file, "\" title=\"");
            putXmlCData(file, item->toolTip());
            putXmlRaw(file, "\" ref=\"");
            putXmlCData(file, item->data(Qt::UserRole).toUrl().toString());
            putXmlRaw(file, "\"/>\n");
        }
        putXmlRaw(file, "</content>\n");
        // Buffered bytes may be written only at the close, so the error is checked after it;
        // otherwise a full disk could pass for success.
        file.close();
        if (file.error() != QFileDevice::NoError)
            throw IOException(IOException::WriteFailed);
    } catch (...) {
        qWarning("Can not write to bookmark file '%s'", local8(file.fileName()).constData());
        return false;
    }
    return true;
}

bool HelpIndex::searchText(QString const& query, bool english, std::vector<uint32_t>& pageIds) const
{
    return evaluateSearchQuery(query, english, this, pageIds);
}

// False means no word was given or the index could not be opened. A word that does not occur and a
// damaged record both give true with no hits, so a search can go on with its other words.
bool HelpIndex::searchWordPositions(char const* word, std::vector<uint32_t>& hits) const
{
    hits.clear();
    if (!word || !openSearchIndex())
        return false;
    QByteArray value;
    if (!mWordDb.fetch(withZero(QByteArray(word)), value))
        return true;
    if (value.size() % 4 != 0) {
        qWarning("Error in search index for '%s'", word);
        return true;
    }
    hits.reserve(size_t(value.size() / 4));
    // Each hit is four bytes, highest first: 00 01 00 02 gives 0x00010002. They are read as
    // unsigned because a signed byte from 0x80 up would spread its sign over the higher bits.
    auto const* b = reinterpret_cast<unsigned char const*>(value.constData());
    for (int i = 0; i + 4 <= value.size(); i += 4)
        hits.push_back(uint32_t(b[i]) << 24 | uint32_t(b[i + 1]) << 16 | uint32_t(b[i + 2]) << 8 |
                       b[i + 3]);
    return true;
}

bool HelpIndex::pageRecord(uint32_t pageId, QByteArray& url, QByteArray& title) const
{
    if (!openPageIndex())
        return false;
    // The key is the id as four bytes, highest first, without the terminating zero that the string
    // keys have. A different byte order would find no page.
    char const key[4] = {char(pageId >> 24), char(pageId >> 16), char(pageId >> 8), char(pageId)};
    // The two parts serve the warnings only: id 0x00010002 is reported as "1,2". The top byte is
    // not shown there but is part of the key.
    int const file = int((pageId >> 16) & 0xff);
    int const page = int(pageId & 0xffff);
    QByteArray value, text;
    if (!mPageDb.fetch(QByteArray(key, 4), value)) {
        qWarning("No help found for page id '%d,%d'", file, page);
        return false;
    }
    if (!recordText(value, text) || !splitRecord(text, url, title)) {
        qWarning("Error in page index for '%d,%d'", file, page);
        return false;
    }
    return true;
}

QString HelpIndex::pageTitle(uint32_t pageId) const
{
    QByteArray url, title;
    if (!pageRecord(pageId, url, title))
        return QString();
    return QString::fromUtf8(title);
}

// The path goes through recordUrl as for commands, so a bad record gives an empty link here too.
QUrl HelpIndex::pageUrl(uint32_t pageId) const
{
    QByteArray url, title;
    if (!pageRecord(pageId, url, title))
        return QUrl();
    return recordUrl(url);
}
