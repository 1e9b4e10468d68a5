// Plot file detection: native plot XML and its gzip form.
#include "plotfileutils.h"

#include "mut/mut_crypto.h"
#include "xml/xml_parser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <cstring>
#include <exception>
#include <memory>

namespace {

// Notes whether an element with the local name Canvas has opened, at whatever depth; a namespace
// prefix makes no difference.
class XPDTestHandler : public Xml::Handler {
public:
    void startElement(int, int, const std::vector<Xml::Attribute>&) override {}
    void endElement(int, int) override {}
    void characterData(const char*, unsigned) override {}
    bool elementName(const char*, const char* localName, int&, int&) override
    {
        if (std::strcmp(localName, "Canvas") == 0)
            mCanvas = true;
        return true;
    }
    bool attributeName(const char*, const char*, int&, int&) override { return true; }

    bool isXPD() const { return mCanvas; }

private:
    bool mCanvas = false;
};

// Writes the decompressed bytes through the open temporary file, up to the
// size cap.
class CappedFileSink : public Mut::ByteSink {
public:
    explicit CappedFileSink(QFile& file) : mOut(file) {}
    void write(const unsigned char* data, std::size_t n) override
    {
        // Counted before writing, so a piece that would cross the cap is not written at all.
        // Exactly 268435456 bytes still pass; one more throws, and uncompressXPZFile() catches it
        // and gives up.
        mWritten += qint64(n);
        if (mWritten > kMaxXPDSize)
            throw std::runtime_error("plot file too large");
        if (mOut.write(reinterpret_cast<const char*>(data), qint64(n)) != qint64(n))
            throw std::runtime_error("can not write to file");
    }

private:
    QFile& mOut;
    qint64 mWritten = 0;
};

}  // namespace

bool isXPDFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    XPDTestHandler handler;
    Xml::Parser parser(&handler, true, nullptr);
    // Small pieces let a large file be recognised from its beginning, without reading the rest.
    char chunk[256];
    for (;;) {
        const qint64 n = file.read(chunk, sizeof chunk);
        if (n < 0)
            return false;
        // A short read marks the end: 600 bytes arrive as 256, 256 and 88. With 512 bytes the end
        // shows only as a third read of 0, which still tells the parser that the input is
        // complete.
        const bool last = n < qint64(sizeof chunk);
        // Tested before the flag: an error reported for the piece that holds Canvas answers false
        // too.
        if (!parser.parse(chunk, unsigned(n), last))
            return false;
        if (handler.isXPD())
            return true;
        if (last)
            return false;
    }
}

bool isXPZFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    char id[2];
    // Plain char may be signed, and 0x8B would then compare as a negative number; hence the casts.
    return file.read(id, 2) == 2 && static_cast<unsigned char>(id[0]) == 0x1F &&
           static_cast<unsigned char>(id[1]) == 0x8B;
}

QString uncompressXPZFile(const QString& fileName)
{
    QFile in(fileName);
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    QTemporaryFile temp(QDir::tempPath() + QStringLiteral("/zellXXXXXX"));
    if (!temp.open())
        return QString();
    bool ok = false;
    try {
        CappedFileSink sink(temp);
        std::unique_ptr<Mut::ByteFilter> gunzip = Mut::cryptoCodec().gunzip(sink);
        char buffer[65536];
        for (;;) {
            const qint64 n = in.read(buffer, sizeof buffer);
            if (n < 0)
                throw std::runtime_error("can not read file");
            if (n == 0)
                break;
            gunzip->put(reinterpret_cast<const unsigned char*>(buffer), std::size_t(n));
        }
        gunzip->end();
        // A full disk may show only when the buffered bytes go out, so the flush decides success.
        ok = temp.flush();
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok)
        return QString();  // the temporary file removes itself
    // Up to here each failing return deletes the file along with temp; from here on it outlives
    // this function.
    temp.setAutoRemove(false);
    const QString name = temp.fileName();
    temp.close();
    return name;
}
