// Building the help index files from the installed help files.
#include "helpindex/helpindex.h"

#include "helpindex/helpxml.h"
#include "sheetio/xmlio.h"
#include "sheetio/zel_token.h"
#include "sheetio/zipentry.h"
#include "sheet/notebookarchive.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QProgressDialog>
#include <QSet>
#include <QSettings>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

namespace {

using Attributes = std::vector<Xml::Attribute>;

// The help files the index skipped, each path followed by the cause.
QString const kSkippedKey = QStringLiteral("help/skipped");

// The page id as 4 bytes, most significant first.
QByteArray pageKey(uint32_t id)
{
    char const bytes[4] = {char(id >> 24), char(id >> 16), char(id >> 8), char(id)};
    return QByteArray(bytes, 4);
}

// The raw UTF-8 bytes of an attribute, empty when absent.
QByteArray getAttr(Attributes const& attributes, int id)
{
    for (Xml::Attribute const& a : attributes)
        if (a.id == id)
            return QByteArray(a.value);
    return QByteArray();
}

void putTag(QIODevice& device, char const* text)
{
    putXmlRaw(device, text);
}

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
    QByteArray const& first = titles.first();
    QByteArray const& last = titles.last();
    if (first.isEmpty())
        return last;
    if (last.isEmpty())
        return first;
    return first + ": " + last;
}

// Sections and topics nest at most this deep: the trees made from them and
// their writers recurse once per level.
constexpr int kMaxNesting = 64;
// Titles are cut to this many bytes: a page's titles are copied into every
// entry of the page.
constexpr int kMaxTitleBytes = 1024;
// The index members of a help file are read up to this size each, and
// those of all help files up to this size together; the shipped ones are a
// few hundred kilobytes.
constexpr qint64 kMaxMemberBytes = qint64(16) << 20;
constexpr qint64 kMaxTotalMemberBytes = qint64(24) << 20;
// A help file names at most this many commands and keywords, and lists at
// most this many words: each is a record of an index database (a command
// one of the command index and one of the keyword index), and a record
// costs microseconds to write. The shipped help names about three hundred
// and lists about twelve hundred words.
constexpr int kMaxKeywords = 65536;
constexpr int kMaxWords = 65536;
// And at most this many books and sections, and this many topics: each is
// an entry of a tree in the help window.
constexpr int kMaxEntries = 50000;
// All help files together hold no more than one may: the index is built
// and the help window's trees are made from their sum, which so stays
// within a few seconds and a few hundred megabytes. A help file that would
// pass a total is skipped, and the files after it get what is left.

// A help file the builder skips; the text names the member and the cause.
class HelpFileError : public IOException {
public:
    explicit HelpFileError(QString text) : IOException(BadFormat), mText(std::move(text)) {}
    QString message() const override { return mText; }

private:
    QString mText;
};

// What the help files merged so far hold.
struct Totals {
    qint64 bytes = 0;
    size_t keywords = 0;
    size_t words = 0;
    size_t entries = 0;
    size_t topics = 0;
};

// How many of a thing a help file may hold: the limit, less what the
// files before it hold.
class Allowance {
public:
    Allowance(qint64 limit, qint64 used)
        : mLimit(limit),
          mMost(std::max<qint64>(0, limit - used)),
          mShared(used > 0)
    {}
    // Past it: "member: more than N what", with " in all help files" when
    // files before hold some.
    void check(qint64 count, char const* what, QString const& member) const
    {
        if (count > mMost)
            throw HelpFileError(
                QStringLiteral("%1: more than %2 %3%4")
                    .arg(member)
                    .arg(mLimit)
                    .arg(QLatin1String(what),
                         mShared ? QStringLiteral(" in all help files") : QString()));
    }

private:
    qint64 mLimit;
    qint64 mMost;
    bool mShared;
};

void checkNesting(int depth, char const* member)
{
    if (depth > kMaxNesting)
        throw HelpFileError(QStringLiteral("%1: elements nested deeper than %2 levels")
                                .arg(QLatin1String(member))
                                .arg(kMaxNesting));
}

QByteArray cutTitle(QByteArray title)
{
    if (title.size() <= kMaxTitleBytes)
        return title;
    int n = kMaxTitleBytes;
    while (n > 0 && (static_cast<unsigned char>(title[n]) & 0xc0) == 0x80)
        --n;
    title.truncate(n);
    return title;
}

// A topic of a help file in document order, at its depth (0 for the top).
struct TopicEntry {
    int depth;
    QString title;
    QString ref;
};

// What one help file adds to the index, kept until the whole file has been
// read: a file that fails part way adds nothing. Repeated keywords, words
// and pages are kept once, so the records grow with the distinct entries.
struct FileIndex {
    explicit FileIndex(Totals const& before)
        : keywordRoom(kMaxKeywords, qint64(before.keywords)),
          wordRoom(kMaxWords, qint64(before.words)),
          entryRoom(kMaxEntries, qint64(before.entries)),
          topicRoom(kMaxEntries, qint64(before.topics)),
          bytesBefore(before.bytes)
    {}

    Allowance keywordRoom;
    Allowance wordRoom;
    Allowance entryRoom;
    Allowance topicRoom;
    // The index members of the files before, and of this one so far.
    qint64 bytesBefore;
    qint64 bytes = 0;
    size_t entries = 0;

    QByteArray content;
    std::vector<std::pair<QByteArray, QByteArray>> commands;
    QHash<QByteArray, int> commandAt;
    std::vector<QByteArray> keywordOrder;
    QHash<QByteArray, QByteArray> keywords;
    QSet<QByteArray> keywordEntries;
    QHash<QByteArray, QByteArray> pages;
    // The hits of each word in the order read; a page may repeat until
    // the file is committed.
    std::vector<QByteArray> wordOrder;
    QHash<QByteArray, std::vector<uint32_t>> words;
    std::vector<TopicEntry> topics;
};

// The merged topics of all help files; siblings are found by title.
struct TopicNode {
    QString title;
    QString ref;
    std::vector<std::unique_ptr<TopicNode>> children;
    QHash<QString, TopicNode*> byTitle;
};

// Reads "_help_content.xml" into the file's content part, commands,
// keywords and pages.
class HelpContentHandler : public HelpXmlHandler {
public:
    HelpContentHandler(FileIndex& out, QHash<QByteArray, int> const& pages,
                       QByteArray const& fileName, int fileNumber)
        : mOut(out),
          mPages(pages),
          mFileName(fileName),
          mFileNumber(fileNumber)
    {
        mBuffer.setBuffer(&mOut.content);
        mBuffer.open(QIODevice::WriteOnly | QIODevice::Append);
    }

    void startElement(int, int id, Attributes const& attributes) override
    {
        mCollecting = false;
        if (id == Zel::tok_content.id()) {
            checkNesting(mTitles.size() + 1, "_help_content.xml");
            mOut.entryRoom.check(qint64(++mOut.entries), "books and sections",
                                 HelpIndex::kHelpContentEntryName);
            QByteArray const title = cutTitle(getAttr(attributes, Zel::tok_title.id()));
            QByteArray const name = getAttr(attributes, Zel::tok_name.id());
            if (title.isEmpty())
                qWarning("Attribute 'title' missing in help content 'content'.");
            mTitles.append(title);
            mRefs.append(QByteArray());
            putTag("<content");
            putAttr("title", title);
            if (!name.isEmpty())
                putAttr("name", cutTitle(name));
            putAttr("ref", mFileName);
            putTag(">\n");
        } else if (id == Zel::tok_section.id()) {
            checkNesting(mTitles.size() + 1, "_help_content.xml");
            mOut.entryRoom.check(qint64(++mOut.entries), "books and sections",
                                 HelpIndex::kHelpContentEntryName);
            QByteArray const title = cutTitle(getAttr(attributes, Zel::tok_title.id()));
            QByteArray const ref = getAttr(attributes, Zel::tok_ref.id());
            if (title.isEmpty())
                qWarning("Attribute 'title' missing in help content 'section'.");
            mTitles.append(title);
            mRefs.append(ref);
            if (!ref.isEmpty())
                insertPageId();
            putTag("<section");
            putAttr("title", title);
            putAttr("ref", ref);
            putTag(">\n");
        } else if (id == Zel::tok_cmd.id()) {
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
            putTag(id == Zel::tok_content.id() ? "</content>\n" : "</section>\n");
        } else if (id == Zel::tok_cmd.id()) {
            insertCommandInfo();
            clearCommand();
        }
    }

    void characterData(char const* data, unsigned int len) override
    {
        if (mCollecting)
            mCmdText.append(data, int(len));
    }

private:
    void putTag(char const* text) { ::putTag(mBuffer, text); }
    void putAttr(char const* name, QByteArray const& value) { ::putAttr(mBuffer, name, value); }

    void insertIndexEntry(QByteArray const& key, QByteArray const& anchor)
    {
        if (key.isEmpty() || mFileName.isEmpty() || mRefs.isEmpty() || mRefs.last().isEmpty())
            return;
        QByteArray entry = indexUrl(anchor);
        entry += '\x01';
        entry += entryTitle(mTitles);
        QByteArray const seen = key + '\0' + entry;
        if (mOut.keywordEntries.contains(seen))
            return;
        mOut.keywordEntries.insert(seen);
        auto it = mOut.keywords.find(key);
        if (it == mOut.keywords.end()) {
            mOut.keywordRoom.check(qint64(mOut.keywordOrder.size()) + 1, "commands and keywords",
                                   HelpIndex::kHelpContentEntryName);
            mOut.keywordOrder.push_back(key);
            mOut.keywords.insert(key, entry);
        } else {
            *it += '\x01';
            *it += entry;
        }
    }

    void insertCommandInfo()
    {
        if (mCmdTitle.isEmpty() || mFileName.isEmpty() || mRefs.isEmpty() || mRefs.last().isEmpty())
            return;
        if (mOut.commandAt.contains(mCmdTitle)) {
            qWarning("Command '%s' defined twice.", mCmdTitle.constData());
            return;
        }
        QByteArray value = indexUrl(mCmdRef);
        value += '\x01';
        value += mCmdText;
        mOut.commandAt.insert(mCmdTitle, int(mOut.commands.size()));
        mOut.commands.emplace_back(mCmdTitle, value);
    }

    void insertPageId()
    {
        QByteArray const ref = mRefs.last();
        int const hash = ref.indexOf('#');
        QByteArray const page = hash < 0 ? ref : ref.left(hash);
        auto const it = mPages.constFind(page);
        if (it == mPages.constEnd()) {
            qWarning("No ID found for worksheet '%s'", page.constData());
            return;
        }
        uint32_t const id = ((uint32_t(mFileNumber) << 16) | uint32_t(it.value())) & 0x00ffffffu;
        QByteArray const key = pageKey(id);
        if (mOut.pages.contains(key))
            return;
        QByteArray value = mFileName + "/" + ref;
        value += '\x01';
        value += entryTitle(mTitles);
        mOut.pages.insert(key, value);
    }

    // The help file name, "/", the page and "#anchor" when there is one.
    QByteArray indexUrl(QByteArray const& anchor) const
    {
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

    FileIndex& mOut;
    QBuffer mBuffer;
    QHash<QByteArray, int> const& mPages;
    QByteArray mFileName;
    int mFileNumber;
    QList<QByteArray> mTitles;
    QList<QByteArray> mRefs;
    QByteArray mCmdTitle;
    QByteArray mCmdRef;
    QByteArray mCmdText;
    bool mCollecting = false;
};

// Reads "_search_index.xml": page numbers and word hits.
class SearchIndexHandler : public HelpXmlHandler {
public:
    enum { S = 1, W = 2, N = 3, I = 4 };

    SearchIndexHandler(FileIndex& out, QHash<QByteArray, int>& pages, int fileNumber)
        : mOut(out),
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
            if (!ok || number < 0)
                qWarning("Illegal or missing attribute 'i' in search index 's'.");
            else if (number > 65535)
                qWarning("Too many worksheets in search index, ignored.");
            else
                mPages.insert(name, int(number));
        } else if (id == W) {
            mText.clear();
            bool found = false;
            for (Xml::Attribute const& a : attributes)
                found = found || a.id == N;
            if (!found)
                qWarning("Attribute 'n' missing in search index 'w'.");
            mWord = QString::fromUtf8(getAttr(attributes, N)).toLatin1();
            mCollecting = !mWord.isEmpty();
        }
    }

    void endElement(int, int id) override
    {
        if (id != W || !mCollecting) {
            mCollecting = false;
            return;
        }
        mCollecting = false;
        bool const any = readHits();
        mText.clear();
        if (!any)
            qWarning("No word positions found in search index 'w'");
    }

    void characterData(char const* data, unsigned int len) override
    {
        if (mCollecting)
            mText.append(data, int(len));
    }

private:
    // Pairs "page:count" separated by spaces, read as "%d:%d" does.
    bool readHits()
    {
        std::vector<uint32_t>* hits = nullptr;
        bool any = false;
        char const* p = mText.constData();
        while (*p == ' ')
            ++p;
        while (*p) {
            char* end = nullptr;
            long const page = std::strtol(p, &end, 10);
            if (end == p || *end != ':')
                break;
            char const* second = end + 1;
            long const count = std::strtol(second, &end, 10);
            if (end == second)
                break;
            if (page >= 0 && page <= 65535 && count >= 0) {
                any = true;
                if (!hits) {
                    auto it = mOut.words.find(mWord);
                    if (it == mOut.words.end()) {
                        mOut.wordRoom.check(qint64(mOut.wordOrder.size()) + 1, "words",
                                            HelpIndex::kSearchIndexEntryName);
                        mOut.wordOrder.push_back(mWord);
                        it = mOut.words.insert(mWord, std::vector<uint32_t>());
                    }
                    hits = &*it;
                }
                uint32_t const id = uint32_t(page) | (uint32_t(mFileNumber) << 16);
                hits->push_back(id | (uint32_t(std::min(count, 255L)) << 24));
            }
            while (*p && *p != ' ')
                ++p;
            while (*p == ' ')
                ++p;
        }
        return any;
    }

    FileIndex& mOut;
    QHash<QByteArray, int>& mPages;
    int mFileNumber;
    QByteArray mWord;
    QByteArray mText;
    bool mCollecting = false;
};

// Reads "_help_topics.xml" into the file's topics in document order.
class HelpTopicsHandler : public HelpXmlHandler {
public:
    HelpTopicsHandler(FileIndex& out, QString const& fileName) : mOut(out), mPrefix(fileName + "/")
    {}

    void startElement(int, int id, Attributes const& attributes) override
    {
        if (id != Zel::tok_top.id())
            return;
        checkNesting(mDepth + 1, "_help_topics.xml");
        mOut.topicRoom.check(qint64(mOut.topics.size()) + 1, "topics",
                             HelpIndex::kHelpTopicsEntryName);
        QString const title =
            QString::fromUtf8(cutTitle(getAttr(attributes, Zel::tok_title.id()))).simplified();
        if (title.isEmpty())
            qWarning("Error in help topics file: no 'title'.");
        QString ref = attrValue(attributes, Zel::tok_ref.id());
        if (!ref.isEmpty())
            ref.prepend(mPrefix);
        mOut.topics.push_back({mDepth, title, ref});
        ++mDepth;
    }

    void endElement(int, int id) override
    {
        if (id != Zel::tok_top.id())
            return;
        if (mDepth == 0) {
            qWarning("Error in help topics file.");
            return;
        }
        --mDepth;
    }

    void characterData(char const*, unsigned int) override {}

private:
    FileIndex& mOut;
    QString mPrefix;
    int mDepth = 0;
};

// Merges a help file's topics into the tree along equal title paths.
void mergeTopics(TopicNode& root, std::vector<TopicEntry> const& topics)
{
    std::vector<TopicNode*> open{&root};
    auto close = [&open](size_t depth) {
        while (open.size() > depth + 1) {
            TopicNode const* node = open.back();
            if (node->children.empty() && node->ref.isEmpty())
                qWarning("Error in help topics file: leaf without 'ref'.");
            open.pop_back();
        }
    };
    for (TopicEntry const& t : topics) {
        close(size_t(t.depth));
        TopicNode* parent = open.back();
        TopicNode* found = parent->byTitle.value(t.title);
        if (found) {
            if (!found->ref.isEmpty() && !t.ref.isEmpty() && found->ref != t.ref)
                qWarning("Error in help topics file: URLs differ for topic '%s'",
                         t.title.toLocal8Bit().constData());
            else if (found->ref.isEmpty() && !t.ref.isEmpty())
                found->ref = t.ref;
        } else {
            parent->children.push_back(std::make_unique<TopicNode>());
            found = parent->children.back().get();
            found->title = t.title;
            found->ref = t.ref;
            parent->byTitle.insert(t.title, found);
        }
        open.push_back(found);
    }
    close(0);
}

void sortTopics(TopicNode& node)
{
    std::stable_sort(node.children.begin(), node.children.end(),
                     [](std::unique_ptr<TopicNode> const& a, std::unique_ptr<TopicNode> const& b) {
                         return a->title < b->title;
                     });
    for (auto& child : node.children)
        sortTopics(*child);
}

// Writes one topic and its subtopics to the topics file.
void writeTopicsTree(QFile& file, TopicNode const& node)
{
    putTag(file, "<top");
    putAttr(file, "title", node.title.toUtf8());
    if (!node.ref.isEmpty())
        putAttr(file, "ref", node.ref.toUtf8());
    if (node.children.empty()) {
        putTag(file, "/>\n");
        return;
    }
    putTag(file, ">\n");
    for (auto const& child : node.children)
        writeTopicsTree(file, *child);
    putTag(file, "</top>\n");
}

// Skips the file when a member is larger than a member may be, or the
// members read so far are more than all help files may hold.
// The bytes of all help files are those counted up to this member.
void checkMemberBytes(QString const& member, qint64 size, qint64 all)
{
    if (size > kMaxMemberBytes)
        throw HelpFileError(
            QStringLiteral("%1: larger than %2 MiB").arg(member).arg(kMaxMemberBytes >> 20));
    if (all > kMaxTotalMemberBytes)
        throw HelpFileError(
            QStringLiteral("%1: more than %2 MiB of index members in all help files")
                .arg(member)
                .arg(kMaxTotalMemberBytes >> 20));
}

// The size a member of the zip records for itself; 0 when it is missing.
qint64 recordedSize(unzFile zip, QString const& member)
{
    unz_file_info64 info;
    if (unzLocateFile(zip, member.toUtf8().constData(), 1) != UNZ_OK ||
        unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return 0;
    return qint64(std::min<ZPOS64_T>(info.uncompressed_size, ZPOS64_T(1) << 40));
}

// Parses one member; a syntax error names the member and its line.
void parseMember(ZipArchiveEntryReader& reader, Xml::Handler* handler, QString const& member,
                 FileIndex& out)
{
    XmlParser parser(handler);
    qint64 total = 0;
    try {
        constexpr qint64 kBlock = 2048;
        char buf[kBlock];
        for (;;) {
            qint64 const n = reader.read(buf, kBlock);
            if (n < 0)
                throw IOException(IOException::ReadFailed);
            total += n;
            // What is read counts, also of a file skipped later.
            out.bytes += n;
            checkMemberBytes(member, total, out.bytesBefore + out.bytes);
            bool const final = n < kBlock;
            if (!parser.parse(buf, static_cast<unsigned int>(n), final))
                throw IOException(IOException::XmlSyntax);
            if (final)
                return;
        }
    } catch (HelpFileError const&) {
        throw;
    } catch (IOException const& e) {
        if (e.code() != IOException::XmlSyntax)
            throw HelpFileError(QStringLiteral("%1: %2").arg(member, e.message()));
        throw HelpFileError(
            QStringLiteral("%1, line %2: not well-formed XML").arg(member).arg(parser.line()));
    }
}

// Reads one help file into its part of the index. Throws IOException when
// the file cannot be read.
void readHelpFile(QFileInfo const& helpFile, int fileNumber, FileIndex& out)
{
    QString const path = helpFile.absoluteFilePath();
    QByteArray const fileName = QFile::encodeName(helpFile.fileName());
    std::unique_ptr<NotebookArchive> archive(HelpArchive::open(path, QSize()));
    // A file whose members say they are too large is skipped unread; what
    // a member really holds is counted as it is read.
    qint64 recorded = out.bytesBefore;
    for (QString const& member :
         {HelpIndex::kSearchIndexEntryName, HelpIndex::kHelpContentEntryName,
          HelpIndex::kHelpTopicsEntryName}) {
        qint64 const size = recordedSize(archive->unZipFile(), member);
        recorded += size;
        checkMemberBytes(member, size, recorded);
    }
    ZipArchiveEntryReader reader(archive->unZipFile(), HelpIndex::kSearchIndexEntryName);
    QHash<QByteArray, int> pages;
    if (reader.open(QIODevice::ReadOnly)) {
        SearchIndexHandler handler(out, pages, fileNumber);
        parseMember(reader, &handler, HelpIndex::kSearchIndexEntryName, out);
        reader.close();
    } else {
        qWarning("Text search index missing in help file '%s'", local8(path).constData());
    }
    reader.setFileName(HelpIndex::kHelpContentEntryName);
    if (!reader.open(QIODevice::ReadOnly))
        throw HelpFileError(HelpIndex::kHelpContentEntryName + QStringLiteral(" missing"));
    {
        HelpContentHandler handler(out, pages, fileName, fileNumber);
        parseMember(reader, &handler, HelpIndex::kHelpContentEntryName, out);
        reader.close();
    }
    reader.setFileName(HelpIndex::kHelpTopicsEntryName);
    if (reader.open(QIODevice::ReadOnly)) {
        HelpTopicsHandler handler(out, helpFile.fileName());
        parseMember(reader, &handler, HelpIndex::kHelpTopicsEntryName, out);
        reader.close();
    } else {
        qWarning("Help topics missing in help file '%s'", local8(path).constData());
    }
}

// Binds a database of the index while the builder fills it.
class DbAutoPtr {
public:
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

QString HelpIndex::helpFileProblem(QString const& path)
{
    QFileInfo const info(path);
    if (!info.exists())
        return QStringLiteral("no such file");
    if (info.isDir())
        return QStringLiteral("a folder, not a file");
    if (!info.isFile())
        return QStringLiteral("not a plain file");
    if (!info.isReadable())
        return QStringLiteral("not readable (permission denied)");
    unzFile zip = unzOpen(QFile::encodeName(path).constData());
    if (!zip)
        return QStringLiteral("not a zip archive");
    QString problem;
    ZipArchiveEntryReader type(zip, kMimeTypeFileName);
    type.setSizeLimit(4096);
    QByteArray const mime = HelpArchive::HelpMimeType;
    if (!type.open(QIODevice::ReadOnly))
        problem = QStringLiteral("not a help file (no %1)").arg(kMimeTypeFileName);
    else if (!type.read(mime.size()).startsWith(mime))
        problem = QStringLiteral("not a help file (its %1 does not say %2)")
                      .arg(kMimeTypeFileName, QLatin1String(mime));
    type.close();
    unzClose(zip);
    return problem;
}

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

QString HelpIndex::skipCause(QString const& path) const
{
    if (!initHelpFiles())
        return QString();
    return mSkipped.value(QFileInfo(path).absoluteFilePath());
}

bool HelpIndex::initHelpFiles() const
{
    if (mInitialised)
        return true;
    WaitCursor wait;
    QList<QFileInfo> const files = mSetup.helpFiles ? mSetup.helpFiles() : QList<QFileInfo>();
    QStringList versions;
    for (QFileInfo const& file : files) {
        QString version;
        // Size and time tell a help file replaced under the same version.
        if (HelpArchive::getHelpContentVersion(file.absoluteFilePath(), version))
            versions.append(file.absoluteFilePath() + QLatin1Char(':') + version +
                            QLatin1Char(':') + QString::number(file.size()) + QLatin1Char(':') +
                            QString::number(file.lastModified().toMSecsSinceEpoch()));
        else
            qWarning("'%s' is not a valid help file.", local8(file.absoluteFilePath()).constData());
    }
    if (versions.isEmpty()) {
        qWarning("No help files found.");
        return false;
    }
    versions.sort();
    QSettings settings;
    // A missing or unreadable index is built again as a changed one is, and
    // so is one built without noting the help files it skipped.
    if (versions != settings.value(QStringLiteral("help/versions")).toStringList() ||
        !settings.contains(kSkippedKey) || !indexFilesUsable()) {
        if (!createIndexFiles(files))
            return false;
        QStringList skipped;
        for (auto it = mSkipped.constBegin(); it != mSkipped.constEnd(); ++it)
            skipped << it.key() << it.value();
        settings.setValue(kSkippedKey, skipped);
        settings.setValue(QStringLiteral("help/versions"), versions);
    } else {
        mSkipped.clear();
        QStringList const skipped = settings.value(kSkippedKey).toStringList();
        for (int i = 0; i + 1 < skipped.size(); i += 2)
            mSkipped.insert(skipped.at(i), skipped.at(i + 1));
    }
    mInitialised = true;
    return true;
}

namespace {

// The hits in their order, each page with its first hit only.
std::vector<uint32_t> firstHitPerPage(std::vector<uint32_t> hits)
{
    std::vector<uint32_t> pages(hits.size());
    std::transform(hits.begin(), hits.end(), pages.begin(),
                   [](uint32_t h) { return h & 0x00ffffffu; });
    std::sort(pages.begin(), pages.end());
    if (std::adjacent_find(pages.begin(), pages.end()) == pages.end())
        return hits;
    QSet<uint32_t> seen;
    auto const kept = std::remove_if(hits.begin(), hits.end(), [&seen](uint32_t h) {
        uint32_t const page = h & 0x00ffffffu;
        if (seen.contains(page))
            return true;
        seen.insert(page);
        return false;
    });
    hits.erase(kept, hits.end());
    return hits;
}

// Adds one help file's part to the content file, the databases and the
// topics; keywords holds the keys of the keyword index so far.
void commitFile(HelpIndex const& index, FileIndex const& f, QFile& contentFile, TopicNode& topics,
                QSet<QByteArray>& keywords)
{
    if (contentFile.write(f.content) != f.content.size())
        throw IOException(IOException::WriteFailed);
    for (auto const& [name, value] : f.commands) {
        switch (index.commandDb().insert(withZero(name), withZero(value))) {
        case IndexDb::Store::Failed:
            qWarning("Can not write to command index.");
            break;
        case IndexDb::Store::Existed:
            qWarning("Command '%s' defined twice.", name.constData());
            break;
        case IndexDb::Store::Stored:
            break;
        }
    }
    for (QByteArray const& key : f.keywordOrder) {
        QByteArray const k = withZero(key);
        QByteArray value;
        // Only a key of an earlier help file has a record to add to.
        if (keywords.contains(key) && index.keywordDb().fetch(k, value)) {
            if (value.endsWith('\0'))
                value.chop(1);
            value += '\x01';
        }
        value += f.keywords.value(key);
        if (index.keywordDb().replace(k, withZero(value)))
            keywords.insert(key);
        else
            qWarning("Can not write to help index.");
    }
    for (auto it = f.pages.constBegin(); it != f.pages.constEnd(); ++it)
        if (index.pageDb().insert(it.key(), withZero(it.value())) == IndexDb::Store::Failed)
            qWarning("Can not write to page index.");
    for (QByteArray const& word : f.wordOrder) {
        QByteArray const key = withZero(word);
        QByteArray joined;
        index.wordDb().fetch(key, joined);
        for (uint32_t const h : firstHitPerPage(f.words.value(word)))
            joined += pageKey(h);
        if (!index.wordDb().replace(key, joined))
            qWarning("Can not write to search index.");
    }
    mergeTopics(topics, f.topics);
}

}  // namespace

bool HelpIndex::indexFilesUsable() const
{
    // A pipe or a device in place of an index file is refused as a missing
    // one is: reading it would wait for ever.
    for (QString const& name : {kHelpContentFileName, kHelpTopicsFileName, kHelpIndexKeysFileName})
        if (!isRegularFile(dataPath(name)))
            return false;
    for (QString const& base : {kCommandIndexBaseName, kHelpIndexDataBaseName, kSearchIndexBaseName,
                                kPageIndexBaseName}) {
        IndexDb db;
        if (!db.openRead(dataPath(base)))
            return false;
    }
    return true;
}

bool HelpIndex::createIndexFiles(QList<QFileInfo> const& helpFiles) const
{
    removeIndexFiles();
    mSkipped.clear();
    QFile contentFile(dataPath(kHelpContentFileName));
    if (!openRegularFile(contentFile, QIODevice::WriteOnly)) {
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
        TopicNode topics;
        QSet<QByteArray> keywordKeys;
        Totals totals;
        int const n = helpFiles.size();
        QProgressDialog progress(
            QCoreApplication::translate("QProgressDialog", "Creating Help Index..."),
            QCoreApplication::translate("QProgressDialog", "Abort"), 0, n + 1);
        progress.setWindowTitle(mSetup.messageBoxTitle);
        progress.setMinimumDuration(500);
        for (int i = 0; i < n; ++i) {
            if (i >= 256) {
                qWarning("More than 256 help files, remaining indices ignored");
                break;
            }
            progress.setValue(i + 1);
            QCoreApplication::processEvents();
            if (progress.wasCanceled()) {
                removeIndexFiles();
                return false;
            }
            // A help file that cannot be read is skipped; the others stay.
            QString const path = helpFiles[i].absoluteFilePath();
            QString skipped;
            auto part = std::make_unique<FileIndex>(totals);
            try {
                readHelpFile(helpFiles[i], i, *part);
                commitFile(*this, *part, contentFile, topics, keywordKeys);
                totals.keywords += part->keywordOrder.size();
                totals.words += part->wordOrder.size();
                totals.entries += part->entries;
                totals.topics += part->topics.size();
            } catch (HelpFileError const& e) {
                skipped = e.message();
            } catch (IOException const& e) {
                if (e.code() == IOException::WriteFailed)
                    throw;
                skipped = e.message();
            } catch (std::bad_alloc const&) {
                skipped = QStringLiteral("out of memory");
            }
            // What was read counts against the total, also of a file
            // skipped, so that all the files cannot cost more together.
            totals.bytes += part->bytes;
            part.reset();
            if (!skipped.isEmpty()) {
                qWarning("Help file '%s' skipped: %s", local8(path).constData(),
                         local8(skipped).constData());
                mSkipped.insert(path, skipped);
            }
        }
        progress.reset();
        commands.close();
        words.close();
        pages.close();
        putXmlRaw(contentFile, "</help>\n");
        contentFile.close();

        sortTopics(topics);
        QFile topicsFile(dataPath(kHelpTopicsFileName));
        // Kept by removeIndexFiles, but not what is no file.
        if (QFileInfo::exists(topicsFile.fileName()) && !isRegularFile(topicsFile.fileName()))
            removeFile(mDataDir, kHelpTopicsFileName);
        if (openRegularFile(topicsFile, QIODevice::WriteOnly)) {
            putXmlRaw(topicsFile, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<content>\n");
            for (auto const& top : topics.children)
                writeTopicsTree(topicsFile, *top);
            putXmlRaw(topicsFile, "</content>\n");
            topicsFile.close();
        } else {
            qWarning("Can not open help topics file '%s'",
                     local8(topicsFile.fileName()).constData());
        }

        // Keys equal in locale order are kept once, the first met. Each is
        // decoded once, not at each comparison (keywordLess).
        keywords.close();
        std::vector<std::pair<QString, QByteArray>> list;
        list.reserve(size_t(keywordKeys.size()));
        for (QByteArray const& key : keywordKeys)
            list.emplace_back(QString::fromUtf8(key), key);
        keywordKeys.clear();
        std::stable_sort(list.begin(), list.end(), [](auto const& a, auto const& b) {
            return QString::localeAwareCompare(a.first, b.first) < 0;
        });
        list.erase(std::unique(list.begin(), list.end(),
                               [](auto const& a, auto const& b) {
                                   return QString::localeAwareCompare(a.first, b.first) == 0;
                               }),
                   list.end());

        QFile keysFile(dataPath(kHelpIndexKeysFileName));
        if (openRegularFile(keysFile, QIODevice::WriteOnly)) {
            for (auto const& entry : list)
                if (keysFile.write(entry.second + '\n') != entry.second.size() + 1)
                    qWarning("Can not write to help index file '%s'.",
                             local8(keysFile.fileName()).constData());
        } else {
            qWarning("Can not create help index file '%s'.",
                     local8(keysFile.fileName()).constData());
        }
        return true;
    } catch (IOException const& e) {
        removeIndexFiles();
        qWarning("Can not create help index files [%s].", local8(e.message()).constData());
    } catch (...) {
        removeIndexFiles();
        qWarning("Can not create help index files.");
    }
    return false;
}

void HelpIndex::removeIndexFiles() const
{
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
