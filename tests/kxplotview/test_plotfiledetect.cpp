// Plot file detection: native plot XML, its gzip form and decompressing it
// into a temporary file.
#include "LUMO/view/plotfileutils.h"
#include "mut/mut_crypto.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// The filter pushes its output through the sink into out, so end() has to run before the return:
// the last compressed bytes and the gzip trailer come out there, and without it each caller would
// hold a truncated stream.
std::string gzip(const std::string& data)
{
    std::string out;
    Mut::StringByteSink sink(out);
    auto filter = Mut::cryptoCodec().gzip(sink);
    filter->put(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    filter->end();
    return out;
}

// Takes the length from the string, so the NUL bytes of gzip data survive. The QFile closes as it
// leaves scope, which flushes the bytes before the caller opens the returned path.
QString write(const QTemporaryDir& dir, const char* name, const std::string& bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), qint64(bytes.size()));
    return path;
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Callers compare the list taken before a failing call with the one after it; equal lists mean no
// half-written output stayed behind.
QStringList temporaryPlotFiles()
{
    return QDir(QDir::tempPath()).entryList({QStringLiteral("zell*")}, QDir::Files);
}

const std::string kPlot = "<?xml version=\"1.0\"?>\n<Canvas Width=\"10\"><Scene2d/></Canvas>\n";

} // namespace

TEST(PlotFileDetection, NativeAndCompressedFilesAreToldApart)
{
    QTemporaryDir dir;
    // 607 bytes of harmless XML, which put the Canvas element beyond what a look at the first few
    // hundred bytes would see.
    const std::string filler = "<a>" + std::string(600, 'x') + "</a>";
    struct Case {
        const char* name;
        std::string bytes;
        bool xpd;
        // Judged by the gzip form alone: compressed plain text counts as well, while a lone first
        // magic byte does not.
        bool xpz;
    } cases[] = {
        {"empty", "", false, false},
        {"one", "\x1f", false, false},
        {"root.xpd", kPlot, true, false},
        {"deep.xpd", "<r>" + filler + "<k:Canvas xmlns:k=\"urn:k\"/></r>", true, false},
        {"deepUnclosed.xml", "<r>" + filler + "<Canvas/>", false, false},
        {"noCanvas.xml", "<r>" + filler + "</r>", false, false},
        {"lower.xml", "<canvas/>", false, false},
        {"broken.xml", "<r></x><Canvas/>", false, false},
        {"plot.xpz", gzip(kPlot), false, true},
        {"other.gz", gzip("just text"), false, true},
    };
    for (const Case& c : cases) {
        const QString path = write(dir, c.name, c.bytes);
        EXPECT_EQ(isXPDFile(path), c.xpd) << c.name;
        EXPECT_EQ(isXPZFile(path), c.xpz) << c.name;
    }
    EXPECT_FALSE(isXPDFile(dir.filePath("missing")));
    EXPECT_FALSE(isXPZFile(dir.filePath("missing")));
}

TEST(PlotFileDetection, UncompressGivesANewPrivateNativeFileEachCall)
{
    QTemporaryDir dir;
    const QString xpz = write(dir, "plot.xpz", gzip(kPlot));
    const QString a = uncompressXPZFile(xpz);
    const QString b = uncompressXPZFile(xpz);
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(QDir::tempPath() + "/zell"));
    EXPECT_TRUE(isXPDFile(a));
    EXPECT_EQ(contents(a), QByteArray::fromStdString(kPlot));
    // The mask keeps the group and world bits under test, so owner-only permissions reduce to an
    // empty set.
    EXPECT_EQ(QFile::permissions(a) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    QFile::remove(a);
    QFile::remove(b);
}

TEST(PlotFileDetection, BadCompressedFilesGiveNothingAndLeaveNoFile)
{
    QTemporaryDir dir;
    const std::string whole = gzip(kPlot);
    std::string badCrc = whole;
    // A gzip stream ends in four CRC bytes and four length bytes, so size - 6 is the third CRC
    // byte. XOR with a nonzero value is certain to change it, while the deflate data stays intact.
    badCrc[badCrc.size() - 6] ^= 0x55;
    const QStringList before = temporaryPlotFiles();
    for (const std::string& bytes :
         {whole.substr(0, whole.size() / 2), whole.substr(0, 2), badCrc, std::string("\x1f\x8bxyz")})
        EXPECT_EQ(uncompressXPZFile(write(dir, "bad.xpz", bytes)), QString());
    EXPECT_EQ(uncompressXPZFile(dir.filePath("missing.xpz")), QString());
    EXPECT_EQ(temporaryPlotFiles(), before);
}

TEST(PlotFileDetection, OversizedPlotsAreRefused)
{
    QTemporaryDir dir;
    // Compresses to about 256 KiB.
    const std::string huge(std::size_t(kMaxXPDSize) + 1, ' ');
    const QStringList before = temporaryPlotFiles();
    // One byte above the limit once unpacked, though the compressed file is small, so the limit
    // has to count output bytes.
    EXPECT_EQ(uncompressXPZFile(write(dir, "huge.xpz", gzip(huge))), QString());
    EXPECT_EQ(temporaryPlotFiles(), before);
}

TEST(PlotFileDetection, GzipThenUncompressRoundTripsRandomBytes)
{
    QTemporaryDir dir;
    // The fixed seed repeats the same 40 inputs on each run, so a reported failure can be
    // reproduced.
    std::mt19937 rng(20261216);
    for (int round = 0; round < 40; ++round) {
        std::string data(rng() % 70000, '\0');
        // An alphabet of 1 gives nothing but zero bytes, which shrink extremely well; 256 gives
        // nearly incompressible data. Sizes run from 0 to 69999.
        const unsigned alphabet = 1 + rng() % 256;
        for (char& c : data)
            c = char(rng() % alphabet);
        const QString out = uncompressXPZFile(write(dir, "r.xpz", gzip(data)));
        ASSERT_FALSE(out.isEmpty()) << "size " << data.size() << " alphabet " << alphabet;
        EXPECT_EQ(contents(out), QByteArray::fromStdString(data))
            << "size " << data.size() << " alphabet " << alphabet;
        QFile::remove(out);
    }
}
