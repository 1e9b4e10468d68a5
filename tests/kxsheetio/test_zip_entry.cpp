/*
 * Exercises the zip layer of the sheet I/O on real archives in temporary folders: members read as
 * a device or as a raw stream, extracted to a buffer or to disk, and written anew. The fixture
 * builds one archive with makeZip and opens it once, so its tests share a single unzFile handle,
 * and with it one current member. The writer and extraction tests build their own archives. The
 * writer test reads its result back with minizip calls, so the headers are checked apart from the
 * reader class.
 */
#include "sheetio/unzipextract.h"
#include "sheetio/xmlio.h"
#include "sheetio/zel_token.h"
#include "sheetio/zipentry.h"
#include "sheetio_test.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Holds one open archive per test. Its members cover data larger than the fixed buffers used below
// (3000 bytes), an empty member, XML, and a name with folders.
class ZipEntry : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("t.zip").toStdString();
        ASSERT_TRUE(makeZip(path, {{"big.bin", patternBytes(3000)},
                                   {"empty.txt", QByteArray()},
                                   {"doc.xml", "<sheet><p>hi</p></sheet>"},
                                   {"sub/dir/f.txt", "deep"}}));
        uz = unzOpen(path.c_str());
        ASSERT_NE(uz, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp failed before the archive was opened, so
        // the handle can still be null.
        if (uz)
            unzClose(uz);
    }

    // The folder is removed by its destructor, which runs after TearDown has closed the archive
    // inside it.
    QTemporaryDir dir;
    std::string path;
    unzFile uz = nullptr;
};

} // namespace

TEST_F(ZipEntry, ReaderOpensOnlyReadOnlyOnExistingMembers)
{
    ZipArchiveEntryReader r(uz, "big.bin");
    // The mode must be exactly ReadOnly. Adding Text or write access makes open() fail and leaves
    // the device closed.
    EXPECT_FALSE(r.open(QIODevice::ReadOnly | QIODevice::Text));
    EXPECT_FALSE(r.open(QIODevice::ReadWrite));
    EXPECT_FALSE(r.isOpen());
    EXPECT_TRUE(r.open(QIODevice::ReadOnly));
    EXPECT_EQ(r.openMode(), QIODevice::ReadOnly);
    // An open reader only goes forward: seek() fails and size() gives 0 instead of 3000, so
    // callers have to read until the data ends.
    EXPECT_FALSE(r.seek(10));
    EXPECT_EQ(r.size(), 0);
    EXPECT_EQ(r.write("x", 1), -1);

    r.setFileName("Big.bin"); // names match exactly
    // A new name closes the open member, so every change of name needs another open().
    EXPECT_FALSE(r.isOpen());
    EXPECT_FALSE(r.open(QIODevice::ReadOnly));
    r.setFileName("");
    EXPECT_FALSE(r.open(QIODevice::ReadOnly));
    // The constructor takes a null archive, and the failure appears at open().
    ZipArchiveEntryReader none(nullptr, "big.bin");
    EXPECT_FALSE(none.open(QIODevice::ReadOnly));
}

TEST_F(ZipEntry, ReaderReadsWholeMembers)
{
    ZipArchiveEntryReader r(uz, "big.bin");
    ASSERT_TRUE(r.open(QIODevice::ReadOnly));
    EXPECT_FALSE(r.atEnd());
    EXPECT_EQ(r.readAll(), patternBytes(3000));
    EXPECT_TRUE(r.atEnd());

    r.setFileName("empty.txt");
    ASSERT_TRUE(r.open(QIODevice::ReadOnly));
    // An empty member opens like any other. No data after a successful open() is a valid result,
    // not an error.
    EXPECT_TRUE(r.readAll().isEmpty());

    // Reopening another member of the same handle while one is open.
    r.setFileName("big.bin");
    ASSERT_TRUE(r.open(QIODevice::ReadOnly));
    char head[10];
    ASSERT_EQ(r.read(head, 10), 10);
    EXPECT_EQ(QByteArray(head, 10), patternBytes(3000).left(10));
    r.close();
    // QIODevice's own atEnd() gives true for a closed device. This reader gives false here, closed
    // after 10 of 3000 bytes.
    EXPECT_FALSE(r.atEnd());
}

TEST_F(ZipEntry, XmlMembersParseThroughTheReader)
{
    // Collects text and ignores elements. The data comes with a length, and it is appended because
    // a parser may deliver one run of text in several pieces.
    struct Texts : ZelXmlHandler {
        std::string text;
        void startElement(int, int, std::vector<Xml::Attribute> const&) override {}
        void endElement(int, int) override {}
        void characterData(char const* d, unsigned int n) override { text.append(d, n); }
    } h;
    ZipArchiveEntryReader r(uz, "doc.xml");
    ASSERT_TRUE(r.open(QIODevice::ReadOnly));
    XmlParser(&h).parseAll(r);
    EXPECT_EQ(h.text, "hi");
}

TEST_F(ZipEntry, StreamReadsMembers)
{
    ZipArchiveEntryStream missing(uz, "nothing");
    // The constructor opens the member, so a missing one shows in status() at once. eom() is true
    // as well, which ends a read loop before its first round.
    EXPECT_EQ(missing.status(), -1);
    EXPECT_TRUE(missing.eom());

    {
        // The inner scope destroys this stream before the next one is made, as the archive handle
        // has one open member at a time.
        ZipArchiveEntryStream empty(uz, "empty.txt");
        EXPECT_EQ(empty.status(), 0);
        // The end is noticed by reading, not by opening: the empty member starts with eom() false
        // and needs one read of 0 bytes. Loops must therefore accept a round that brings nothing.
        EXPECT_FALSE(empty.eom());
        char b[8];
        // Starts at a value that cannot be right, so the 0 below must have been stored by read().
        unsigned int got = 99;
        EXPECT_EQ(empty.read(b, sizeof b, got), 0);
        EXPECT_EQ(got, 0u);
        EXPECT_TRUE(empty.eom());
    }

    ZipArchiveEntryStream s(uz, "big.bin");
    ASSERT_EQ(s.status(), 0);
    QByteArray all;
    char b[700];
    unsigned int got = 0;
    while (!s.eom()) {
        ASSERT_EQ(s.read(b, sizeof b, got), 0);
        // The last piece is shorter than the buffer. With full reads, 3000 bytes come as four
        // pieces of 700 and one of 200, so got decides how much is appended.
        all.append(b, int(got));
    }
    EXPECT_EQ(all, patternBytes(3000));
    unsigned int put = 5;
    EXPECT_EQ(s.write("x", 1, put), -1);
    // The refused write stays behind as the stream's status, although all reads before it
    // succeeded.
    EXPECT_EQ(s.status(), -1);
    EXPECT_EQ(s.status(0), 0);
    EXPECT_EQ(s.flush(), 0);
}

TEST_F(ZipEntry, ExtractOneBuffer)
{
    WarningCatcher w;
    char buf[256];
    std::memset(buf, 0, sizeof buf);
    // A missing member gives 2 and a warning, while 0 means success.
    EXPECT_EQ(do_extract_onebuffer(uz, "missing.txt", buf, sizeof buf), 2);
    EXPECT_EQ(w.messages, QStringList("file missing.txt not found in the zipfile"));
    // A member that does not fit is cut without an error. All 256 bytes hold data, so no
    // terminator is added.
    EXPECT_EQ(do_extract_onebuffer(uz, "big.bin", buf, sizeof buf), 0);
    EXPECT_EQ(QByteArray(buf, sizeof buf), patternBytes(3000).left(256));
    // The comparison below needs a zero behind the 24 characters of the XML, and the call before
    // has filled the whole buffer.
    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ(do_extract_onebuffer(uz, "doc.xml", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "<sheet><p>hi</p></sheet>");
}

TEST(ZipWriter, WritesStoredOrDeflatedMembers)
{
    QTemporaryDir dir;
    std::string const path = dir.filePath("w.zip").toStdString();
    zipFile z = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(z, nullptr);
    std::time_t const before = std::time(nullptr);
    {
        ZipArchiveEntryWriter w(z, "stored.txt");
        EXPECT_FALSE(w.open(QIODevice::ReadOnly));
        // Has to come before open(), which starts the member and fixes its compression method.
        w.setCompress(false);
        ASSERT_TRUE(w.open(QIODevice::ReadWrite));
        // ReadWrite is accepted but narrowed to WriteOnly, which is why the read below fails.
        EXPECT_EQ(w.openMode(), QIODevice::WriteOnly);
        EXPECT_FALSE(w.seek(1));
        char c;
        EXPECT_EQ(w.read(&c, 1), -1);
        putXmlRaw(w, "<sheet>");
        // Escapes the text, while putXmlRaw passes its bytes through, so the member ends up as
        // <sheet>a&lt;b</sheet>.
        putXmlCData(w, QString("a<b"));
        putXmlRaw(w, "</sheet>");

        w.setFileName("packed.bin"); // closes stored.txt
        EXPECT_FALSE(w.isOpen());
        w.setCompress(true);
        // The year is given in full and months count from 0, so this is 4 March 2001, 05:06:08.
        tm_zip t{};
        t.tm_year = 2001;
        t.tm_mon = 2;
        t.tm_mday = 4;
        t.tm_hour = 5;
        t.tm_min = 6;
        t.tm_sec = 8;
        w.setFileTime(&t);
        ASSERT_TRUE(w.open(QIODevice::WriteOnly));
        // Equal bytes pack so well that the size limit of 1000 checked below can only be met by
        // deflated data.
        QByteArray const big = QByteArray(20000, 'z');
        EXPECT_EQ(w.write(big), big.size());
    }
    ZipArchiveEntryWriter none(nullptr, "x");
    EXPECT_FALSE(none.open(QIODevice::WriteOnly));
    ZipArchiveEntryWriter unnamed(z, "");
    EXPECT_FALSE(unnamed.open(QIODevice::WriteOnly));
    ASSERT_EQ(zipClose(z, nullptr), ZIP_OK);

    unzFile uz = unzOpen(path.c_str());
    ASSERT_NE(uz, nullptr);
    unz_file_info info{};
    ASSERT_EQ(unzLocateFile(uz, "stored.txt", 1), UNZ_OK);
    ASSERT_EQ(unzGetCurrentFileInfo(uz, &info, nullptr, 0, nullptr, 0, nullptr, 0), UNZ_OK);
    EXPECT_EQ(info.compression_method, 0u);
    EXPECT_EQ(info.flag & (1u << 11), 0u); // no UTF-8 flag
    std::tm when{};
    // minizip gives the full year, while struct tm counts from 1900: 2001 becomes 101. Months
    // start at 0 in both.
    when.tm_year = int(info.tmu_date.tm_year) - 1900;
    when.tm_mon = int(info.tmu_date.tm_mon);
    when.tm_mday = int(info.tmu_date.tm_mday);
    when.tm_hour = int(info.tmu_date.tm_hour);
    when.tm_min = int(info.tmu_date.tm_min);
    when.tm_sec = int(info.tmu_date.tm_sec);
    // DOS times are local times without a zone, so mktime() is left to find out about daylight
    // saving.
    when.tm_isdst = -1;
    std::time_t const stamp = std::mktime(&when);
    EXPECT_GE(stamp, before - 2); // DOS times have two-second steps
    EXPECT_LE(stamp, std::time(nullptr) + 2);
    {
        ZipArchiveEntryReader r(uz, "stored.txt");
        ASSERT_TRUE(r.open(QIODevice::ReadOnly));
        EXPECT_EQ(r.readAll(), "<sheet>a&lt;b</sheet>");
    }

    // The info call describes the current member, which the reader above has left at stored.txt.
    ASSERT_EQ(unzLocateFile(uz, "packed.bin", 1), UNZ_OK);
    ASSERT_EQ(unzGetCurrentFileInfo(uz, &info, nullptr, 0, nullptr, 0, nullptr, 0), UNZ_OK);
    EXPECT_EQ(info.compression_method, unsigned(Z_DEFLATED));
    EXPECT_LT(info.compressed_size, 1000u);
    EXPECT_EQ(info.tmu_date.tm_year, 2001u);
    EXPECT_EQ(info.tmu_date.tm_mon, 2u);
    EXPECT_EQ(info.tmu_date.tm_mday, 4u);
    EXPECT_EQ(info.tmu_date.tm_min, 6u);
    unzClose(uz);
}

TEST(ZipExtract, FilesLandOnlyInsideTheTargetFolder)
{
    // The target and the outside folder lie side by side in one temporary folder, so a file that
    // escapes shows up in the listings at the end.
    QTemporaryDir dir;
    QString const target = dir.filePath("target");
    QString const outside = dir.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(target));
    ASSERT_TRUE(QDir().mkpath(outside));
    // A link inside the target that points out of it must not be followed.
    ASSERT_EQ(::symlink(outside.toLocal8Bit().constData(), (target + "/link").toLocal8Bit().constData()), 0);

    std::string const absName = (dir.filePath("abs.txt")).toStdString();
    std::string const zipPath = dir.filePath("x.zip").toStdString();
    // The first five names lead out of the target: by a leading "..", by a climb behind a folder
    // (a/../../y is ../y), by an absolute path, by backslashes and through the link. The last
    // three are ordinary, one of them a folder entry.
    ASSERT_TRUE(makeZip(zipPath, {{"../x", "evil"},
                                  {"a/../../y", "evil"},
                                  {absName, "evil"},
                                  {"a\\..\\..\\z", "evil"},
                                  {"link/evil", "evil"},
                                  {"nulXname", "evil"},
                                  {"good/sub/file.txt", "fine"},
                                  {"top.txt", "top"},
                                  {"folder/", ""}}));
    // Put a zero byte into the stored name "nulXname" (local and central headers).
    QFile f(QString::fromStdString(zipPath));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // Both names are 8 bytes long, so the offsets and name lengths in the archive stay valid. The
    // length is passed because a plain C string would end at the zero byte.
    bytes.replace("nulXname", QByteArray("nul\0name", 8));
    // Reading has left the position at the end. Without the seek the changed bytes would be
    // appended instead of replacing the old ones.
    f.seek(0);
    f.write(bytes);
    f.close();

    unzFile uz = unzOpen(zipPath.c_str());
    ASSERT_NE(uz, nullptr);
    QByteArray const t = target.toLocal8Bit();
    WarningCatcher w;
    // The expected results are 0 for extracted, 1 for refused and 2 for a name that is not in the
    // archive.
    struct Case {
        char const* member;
        int result;
    } const cases[] = {
        {"../x", 1}, {"a/../../y", 1}, {absName.c_str(), 1}, {"a\\..\\..\\z", 1}, {"link/evil", 1},
        {"good/sub/file.txt", 0}, {"top.txt", 0}, {"folder/", 0}, {"missing", 2},
    };
    for (auto const& c : cases)
        EXPECT_EQ(do_extract_onefile(uz, c.member, t.constData()), c.result) << c.member;

    // The member with the zero byte, reached by walking the archive.
    int refused = 0;
    // A C string ends at the zero byte and cannot ask for this member, so each member is made
    // current in turn. strcmp() then sees just "nul" for the wanted one.
    for (int err = unzGoToFirstFile(uz); err == UNZ_OK; err = unzGoToNextFile(uz)) {
        char name[64] = {};
        unz_file_info info{};
        unzGetCurrentFileInfo(uz, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        if (std::strcmp(name, "nul") == 0)
            refused += do_extract_currentfile(uz, t.constData()) == UNZ_BADZIPFILE;
    }
    EXPECT_EQ(refused, 1);
    unzClose(uz);

    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(absName)));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              (QStringList{"outside", "target", "x.zip"}));
    EXPECT_TRUE(QDir(outside).isEmpty());
    // No folder "a" appears although two refused names begin with it, so a refusal comes before
    // any folder is made.
    EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              (QStringList{"folder", "good", "link", "top.txt"}));
    QFile good(target + "/good/sub/file.txt");
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    EXPECT_EQ(good.readAll(), "fine");
    // Extracted files carry the member's date (2020-01-01 in makeZip).
    EXPECT_EQ(QFileInfo(target + "/top.txt").lastModified().date().year(), 2020);
}
