// Notebook files that expand beyond what memory holds.
#include "sheet_test.h"

#include "sheet/archiveentry.h"
#include "sheet/io/zipentry.h"
#include "sheet/notebookarchive.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <zlib.h>

namespace {

QByteArray const kMime = "application/x-kalix-notebook+zip\n";

// Adds a member of `blocks` MiB of zero bytes while deflating only two:
// each MiB deflates, after a full flush, to the same bytes, which are
// written again and again as raw data.
bool addZeroBomb(zipFile z, char const* name, unsigned blocks)
{
    constexpr uInt kBlock = 1u << 20;
    std::unique_ptr<Bytef[]> zeros(new Bytef[kBlock]());
    z_stream s{};
    if (deflateInit2(&s, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    auto pass = [&](Bytef* in, uInt n, int flush) {
        QByteArray out;
        Bytef buf[65536];
        s.next_in = in;
        s.avail_in = n;
        do {
            s.next_out = buf;
            s.avail_out = sizeof buf;
            deflate(&s, flush);
            out.append(reinterpret_cast<char*>(buf), int(sizeof buf - s.avail_out));
        } while (s.avail_out == 0);
        return out;
    };
    QByteArray const first = pass(zeros.get(), kBlock, Z_FULL_FLUSH);
    QByteArray const again = pass(zeros.get(), kBlock, Z_FULL_FLUSH);
    QByteArray const end = pass(nullptr, 0, Z_FINISH);
    deflateEnd(&s);
    if (first != again)
        return false;
    uLong const blockCrc = crc32(crc32(0, nullptr, 0), zeros.get(), kBlock);
    uLong crc = crc32(0, nullptr, 0);
    zip_fileinfo info{};
    info.tmz_date.tm_year = 2020;
    info.tmz_date.tm_mday = 1;
    if (zipOpenNewFileInZip2(z, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 1) != ZIP_OK)
        return false;
    for (unsigned i = 0; i < blocks; ++i) {
        if (zipWriteInFileInZip(z, first.constData(), unsigned(first.size())) != ZIP_OK)
            return false;
        crc = crc32_combine(crc, blockCrc, kBlock);
    }
    if (zipWriteInFileInZip(z, end.constData(), unsigned(end.size())) != ZIP_OK)
        return false;
    return zipCloseFileInZipRaw(z, uLong(blocks) * kBlock, crc) == ZIP_OK;
}

} // namespace

// An image member of 2.25 GiB of zeros in a notebook of some 2 MiB: more than
// a byte array holds. Loading it gives a null image, at once, and the
// archive stays usable.
TEST(NotebookArchiveLimits, ImageLargerThanMemoryHoldsLoadsAsNull)
{
    QString const path = makeTempDir() + "/bomb.kq";
    zipFile z = zipOpen(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    ASSERT_TRUE(z);
    std::vector<std::pair<char const*, QByteArray>> const small = {
        {"_mimetype.txt", kMime},
        {"_content.xml", "<?xml version=\"1.0\"?>\n<content><img name=\"_sheet0/img1.bmp\" type=\"bmp\"/>"
                         "<sheet name=\"_sheet0.xml\" main=\"1\"/></content>\n"},
        {"_settings.xml", "<settings/>"},
        {"_sheet0.xml", "<sheet/>"},
    };
    for (auto const& m : small) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip(z, m.first, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6), ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(z, m.second.constData(), unsigned(m.second.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(z), ZIP_OK);
    }
    ASSERT_TRUE(addZeroBomb(z, "_sheet0/img1.bmp", 2304));
    ASSERT_EQ(zipClose(z, nullptr), ZIP_OK);
    ASSERT_LT(QFile(path).size(), 4 << 20);

    std::unique_ptr<NotebookArchive> a(NotebookArchive::open(path, QSize(96, 96)));
    ZipArchiveEntryReader reader(a->unZipFile(), "_sheet0/img1.bmp");
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    EXPECT_TRUE(reader.readAll().isEmpty());
    reader.close();
    EXPECT_TRUE(a->loadImage("_sheet0/img1.bmp").isNull());
    EXPECT_EQ(a->mainSheet()->name(), "_sheet0.xml");
}
