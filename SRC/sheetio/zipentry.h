// One member of an open zip archive as a Qt device (reading or writing) or
// as a byte stream. None of these owns the archive handle; only one member
// of a handle may be open at a time.
#ifndef KALIX_SHEETIO_ZIPENTRY_H
#define KALIX_SHEETIO_ZIPENTRY_H

#include "mcode/mt_stream.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <unzip.h>
#include <zip.h>

#include <memory>

// Reads one member. Sequential: it cannot seek and its size is 0.
class ZipArchiveEntryReader : public QIODevice {
public:
    ZipArchiveEntryReader(unzFile handle, QString const& name, QObject* parent = nullptr);
    ~ZipArchiveEntryReader() override;

    QString fileName() const { return mName; }
    // Closes any open member; open must follow.
    void setFileName(QString const& name);

    // The most bytes a member may inflate to: one recorded larger does not
    // open, and reading stops with an error at the limit.
    static constexpr qint64 kDefaultLimit = qint64(256) << 20;
    void setSizeLimit(qint64 limit) { mLimit = limit; }

    // Only exactly ReadOnly succeeds; the member is found by its exact UTF-8
    // name. False (and closed) when it is missing, recorded larger than the
    // limit or does not open.
    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return true; }
    qint64 size() const override { return 0; }
    bool seek(qint64) override { return false; }
    // True while open and at the member's end.
    bool atEnd() const override;

    // The rest of the member; empty when a read fails or the member is
    // recorded larger than a byte array holds.
    QByteArray readAll();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(char const*, qint64) override { return -1; }

private:
    unzFile mHandle;
    QString mName;
    qint64 mLimit = kDefaultLimit;
    qint64 mRead = 0;
};

// Creates one member. Opened with any mode holding WriteOnly it reports
// WriteOnly.
class ZipArchiveEntryWriter : public QIODevice {
public:
    ZipArchiveEntryWriter(zipFile handle, QString const& name, QObject* parent = nullptr);
    ~ZipArchiveEntryWriter() override;

    QString fileName() const { return mName; }
    // Closes any open member; open must follow.
    void setFileName(QString const& name);

    // Deflate (true, the default) or store.
    void setCompress(bool on) { mCompress = on; }
    bool compress() const { return mCompress; }
    // The date of the members opened from now on (month 0 to 11, full year);
    // null: the local time at open.
    void setFileTime(tm_zip const* time);

    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return true; }
    qint64 size() const override { return 0; }
    bool seek(qint64) override { return false; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(char const* data, qint64 len) override;

private:
    zipFile mHandle;
    QString mName;
    std::unique_ptr<tm_zip> mTime;
    bool mCompress = true;
};

// Reads one member as a byte stream. Status 0 is good, -1 failed; a stream
// over a missing member fails at once and is at its end.
class ZipArchiveEntryStream : public MTstream {
public:
    ZipArchiveEntryStream(unzFile handle, char const* name);
    ~ZipArchiveEntryStream() override;

    ZipArchiveEntryStream(ZipArchiveEntryStream const&) = delete;
    ZipArchiveEntryStream& operator=(ZipArchiveEntryStream const&) = delete;

    // Closes the current member and opens the named one (null or empty:
    // none).
    void setFileName(char const* name);
    QByteArray const& fileName() const { return mName; }

    int32_t read(void* dst, unsigned int n, unsigned int& got) override;
    int32_t write(void const* src, unsigned int n, unsigned int& put) override;
    int32_t flush() override { return 0; }
    bool eom() const override { return mEom; }
    int32_t status() override { return mStatus; }
    int32_t status(long s) override { return mStatus = static_cast<int32_t>(s); }

private:
    unzFile mHandle;
    QByteArray mName;
    int32_t mStatus = 0;
    bool mEom = true;
};

#endif
