// Notebook files that expand beyond what memory holds.
#include "sheet_test.h"

#include "sheet/archiveentry.h"
#include "sheetio/zipentry.h"
#include "sheet/notebookarchive.h"
#include "sheet/sheetservices.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>
#include <sys/stat.h>
#include <zlib.h>

namespace {

QByteArray const kMime = "application/x-kalix-notebook+zip\n";

// Adds a member of `prefix`, `blocks` MiB of the byte `fill` and `suffix`
// while deflating only two of those MiB: after a full flush each MiB deflates
// to the same bytes, which are written again and again as raw data.
bool addBomb(zipFile z, char const* name, unsigned blocks, char fill = 0, QByteArray prefix = {},
             QByteArray suffix = {})
{
    constexpr uInt kBlock = 1u << 20;
    QByteArray block(int(kBlock), fill);
    z_stream s{};
    if (deflateInit2(&s, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    auto pass = [&](QByteArray& in, int flush) {
        QByteArray out;
        Bytef buf[65536];
        s.next_in = reinterpret_cast<Bytef*>(in.data());
        s.avail_in = uInt(in.size());
        do {
            s.next_out = buf;
            s.avail_out = sizeof buf;
            deflate(&s, flush);
            out.append(reinterpret_cast<char*>(buf), int(sizeof buf - s.avail_out));
        } while (s.avail_out == 0);
        return out;
    };
    QByteArray const head = pass(prefix, Z_FULL_FLUSH);
    QByteArray const first = pass(block, Z_FULL_FLUSH);
    QByteArray const again = pass(block, Z_FULL_FLUSH);
    QByteArray const end = pass(suffix, Z_FINISH);
    deflateEnd(&s);
    if (first != again)
        return false;
    auto crcOf = [](QByteArray const& b) {
        return crc32(crc32(0, nullptr, 0), reinterpret_cast<Bytef const*>(b.constData()), uInt(b.size()));
    };
    uLong const blockCrc = crcOf(block);
    uLong crc = crcOf(prefix);
    zip_fileinfo info{};
    info.tmz_date.tm_year = 2020;
    info.tmz_date.tm_mday = 1;
    if (zipOpenNewFileInZip2(z, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 1) != ZIP_OK
        || zipWriteInFileInZip(z, head.constData(), unsigned(head.size())) != ZIP_OK)
        return false;
    for (unsigned i = 0; i < blocks; ++i) {
        if (zipWriteInFileInZip(z, first.constData(), unsigned(first.size())) != ZIP_OK)
            return false;
        crc = crc32_combine(crc, blockCrc, kBlock);
    }
    crc = crc32_combine(crc, crcOf(suffix), suffix.size());
    if (zipWriteInFileInZip(z, end.constData(), unsigned(end.size())) != ZIP_OK)
        return false;
    uLong const size = uLong(prefix.size()) + uLong(blocks) * kBlock + uLong(suffix.size());
    return zipCloseFileInZipRaw(z, size, crc) == ZIP_OK;
}

// A notebook of the small members given, then a bomb member.
using Members = std::vector<std::pair<char const*, QByteArray>>;
QString bombNotebook(Members const& small, std::function<bool(zipFile)> const& bomb)
{
    QString const path = makeTempDir() + "/bomb.kq";
    zipFile z = zipOpen(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    bool ok = z;
    for (auto const& m : small) {
        zip_fileinfo info{};
        ok = ok && zipOpenNewFileInZip(z, m.first, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6) == ZIP_OK
             && zipWriteInFileInZip(z, m.second.constData(), unsigned(m.second.size())) == ZIP_OK
             && zipCloseFileInZip(z) == ZIP_OK;
    }
    ok = ok && bomb(z);
    ok = z && zipClose(z, nullptr) == ZIP_OK && ok;
    return ok && QFile(path).size() < (4 << 20) ? path : QString();
}

// A notebook whose settings hold a start-up command of `mib` MiB.
QString notebookWithLongSettings(unsigned mib)
{
    return bombNotebook(
        {{"_mimetype.txt", kMime},
         {"_content.xml", "<?xml version=\"1.0\"?>\n<content><sheet name=\"_sheet0.xml\" main=\"1\"/></content>\n"},
         {"_sheet0.xml", "<sheet/>"}},
        [mib](zipFile z) {
            return addBomb(z, "_settings.xml", mib, 'a', "<settings><startUp>", "</startUp></settings>\n");
        });
}

// A notebook whose one image member inflates to `mib` MiB of zeros.
QString notebookWithLargeImage(unsigned mib)
{
    return bombNotebook(
        {{"_mimetype.txt", kMime},
         {"_content.xml", "<?xml version=\"1.0\"?>\n<content><img name=\"_sheet0/img1.bmp\" type=\"bmp\"/>"
                          "<sheet name=\"_sheet0.xml\" main=\"1\"/></content>\n"},
         {"_settings.xml", "<settings/>"},
         {"_sheet0.xml", "<sheet/>"}},
        [mib](zipFile z) { return addBomb(z, "_sheet0/img1.bmp", mib); });
}

// Opening the notebook at path fails with a read error.
void expectReadFailure(QString const& path)
{
    ASSERT_FALSE(path.isEmpty());
    try {
        delete NotebookArchive::open(path, QSize(96, 96));
        ADD_FAILURE() << "opened";
    } catch (IOException const& e) {
        EXPECT_EQ(e.code(), IOException::ReadFailed);
    }
}

} // namespace

// An image member of 2.25 GiB of zeros in a notebook of some 2 MiB: more
// than a byte array holds. Loading it gives a null image, at once, and the
// archive stays usable.
TEST(NotebookArchiveLimits, ImageLargerThanMemoryHoldsLoadsAsNull)
{
    QString const path = notebookWithLargeImage(2304);
    ASSERT_FALSE(path.isEmpty());

    std::unique_ptr<NotebookArchive> a(NotebookArchive::open(path, QSize(96, 96)));
    ZipArchiveEntryReader reader(a->unZipFile(), "_sheet0/img1.bmp");
    // Refused by its recorded size before anything is inflated.
    EXPECT_FALSE(reader.open(QIODevice::ReadOnly));
    reader.setSizeLimit(qint64(4) << 30);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    EXPECT_TRUE(reader.readAll().isEmpty());
    reader.close();
    EXPECT_TRUE(a->loadImage("_sheet0/img1.bmp").isNull());
    EXPECT_EQ(a->mainSheet()->name(), "_sheet0.xml");
}

// A start-up command of 1040 MiB in the settings: more text than a string
// holds. The open fails with an IOException and leaves nothing behind.
TEST(NotebookArchiveLimits, SettingsTextLargerThanMemoryHoldsFailsTheOpen)
{
    expectReadFailure(notebookWithLongSettings(1040));
    QDir::Filters const all = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden;
    EXPECT_TRUE(QDir(SheetServices::provider()->scrapDir()).entryList({"pqn*"}, all).isEmpty());
    EXPECT_TRUE(QDir(QDir::tempPath()).entryList({"kxnb*"}, all).isEmpty());
}

// Member names come from the names of the user's files, whose suffix may hold
// characters that XML cannot carry. Such a name would make the content list
// unreadable and lose the whole notebook, so the archive refuses it.
TEST(NotebookArchiveLimits, NamesXmlCannotCarryAreRefused)
{
    QString const dir = makeTempDir();
    for (QString const& suffix : {QStringLiteral("p\x01g"), QStringLiteral("p\x1fg"), QString(QChar(0xfffe)),
                                 QString(QChar(0xd800))}) {
        std::unique_ptr<NotebookArchive> a(NotebookArchive::create(QSize(96, 96)));
        a->mainSheet()->setWriter([](QIODevice& d) { d.write("<?xml version=\"1.0\"?>\n<sheet/>\n"); });
        writeFile(dir + "/f", "bytes");
        EXPECT_FALSE(a->insertImageFile("_sheet0.xml", "img1." + suffix, dir + "/f", "png"));
        EXPECT_FALSE(a->insertPlotFile("_sheet0.xml", "plt1." + suffix, dir + "/f", false));
        EXPECT_TRUE(QFile::exists(dir + "/f"));
        ASSERT_TRUE(a->insertImageFile("_sheet0.xml", "img2.png", dir + "/f", "png"));
        QString const saved = dir + "/saved.kq";
        a->save(saved, {});
        std::unique_ptr<NotebookArchive> back(NotebookArchive::open(saved, QSize(96, 96)));
        EXPECT_TRUE(back->entry("_sheet0/img2.png"));
    }
}

// A notebook path that names a device or a pipe, directly or through a link:
// the open fails at once with code 1 instead of copying endless bytes into
// the temporary folder or waiting for a writer forever.
TEST(NotebookArchiveLimits, OnlyPlainFilesAreOpened)
{
    QString const dir = makeTempDir();
    ASSERT_TRUE(QFile::link("/dev/zero", dir + "/zero.kq"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/pipe.kq").constData(), 0600), 0);
    for (QString const& path : {dir + "/zero.kq", QStringLiteral("/dev/zero"), dir + "/pipe.kq"}) {
        for (bool help : {false, true}) {
            try {
                delete (help ? HelpArchive::open(path, QSize(96, 96)) : NotebookArchive::open(path, QSize(96, 96)));
                ADD_FAILURE() << "opened " << path.toStdString();
            } catch (IOException const& e) {
                EXPECT_EQ(e.code(), IOException::OpenFailed) << path.toStdString();
            }
        }
        QDir::Filters const all = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden;
        EXPECT_TRUE(QDir(SheetServices::provider()->scrapDir()).entryList({"pqn*"}, all).isEmpty());
        EXPECT_TRUE(QDir(QDir::tempPath()).entryList({"kxnb*"}, all).isEmpty());
    }
}

// A content list that names the system members as sheets, images or plots
// leaves them system members: otherwise the next save wrote a sheet or the
// old bytes in place of the content list and the settings, and the saved
// notebook no longer opened.
TEST(NotebookArchiveLimits, ContentListCannotTakeOverSystemMembers)
{
    QString const path = makeTempDir() + "/nb.kq";
    ASSERT_TRUE(makeZip(path.toStdString(),
                        {{"_mimetype.txt", kMime},
                         {"_content.xml", "<?xml version=\"1.0\"?>\n<content>"
                                          "<sheet name=\"_content.xml\" main=\"1\"/>"
                                          "<plot name=\"_settings.xml\"/><img name=\"_mimetype.txt\"/>"
                                          "<sheet name=\"_sheet0.xml\"/></content>\n"},
                         {"_settings.xml", "<settings><startUp>x := 1;</startUp></settings>"},
                         {"_sheet0.xml", "<sheet/>"}}));
    WarningCatcher warnings;
    std::unique_ptr<NotebookArchive> a(NotebookArchive::open(path, QSize(96, 96)));
    ASSERT_TRUE(a->entry("_content.xml") && a->entry("_content.xml")->asContent());
    ASSERT_TRUE(a->entry("_settings.xml") && a->entry("_settings.xml")->asSettings());
    ASSERT_TRUE(a->entry("_mimetype.txt") && a->entry("_mimetype.txt")->asMimetype());
    EXPECT_EQ(a->mainSheet()->name(), "_sheet0.xml");
    EXPECT_TRUE(warnings.messages.contains("Notebook content: entry '_content.xml' is a system member."));
    QString const saved = makeTempDir() + "/saved.kq";
    a->save(saved, {});
    std::unique_ptr<NotebookArchive> back(NotebookArchive::open(saved, QSize(96, 96)));
    EXPECT_EQ(back->mainSheet()->name(), "_sheet0.xml");
    EXPECT_EQ(back->settings()->startUpCommand(), "x := 1;");
}

// Members are held to a size limit while they inflate: one recorded larger
// does not open, and one read with a lower limit stops at it. The content
// list and the settings are refused from 16 MiB on, before they are parsed.
TEST(NotebookArchiveLimits, MembersStopAtTheirSizeLimit)
{
    QString const path = notebookWithLargeImage(3);
    ASSERT_FALSE(path.isEmpty());
    std::unique_ptr<NotebookArchive> a(NotebookArchive::open(path, QSize(96, 96)));
    ZipArchiveEntryReader reader(a->unZipFile(), "_sheet0/img1.bmp");
    reader.setSizeLimit(2 << 20);
    EXPECT_FALSE(reader.open(QIODevice::ReadOnly));
    reader.setSizeLimit(3 << 20);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    EXPECT_EQ(reader.readAll().size(), 3 << 20);
    reader.close();

    expectReadFailure(notebookWithLongSettings(17));
}
