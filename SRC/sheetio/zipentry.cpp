/*
 * Moves the bytes of a single archive member between a minizip handle and a Qt device or an
 * MTstream. The archive library keeps one current member per handle, so opening locates or creates
 * that member, reads and writes go to it, and closing ends it. The two devices use QIODevice's
 * open state to remember that they hold a member, while the stream uses a non-empty mName. The
 * handle belongs to the caller and must outlive an object that still has a member open.
 */
#include "zipentry.h"

#include <climits>
#include <ctime>

namespace {

// Exact, case-sensitive match of member names.
constexpr int kCaseSensitive = 1;

// unzReadCurrentFile takes an unsigned count; keep requests well inside it.
unsigned int clampRead(qint64 n)
{
    // n must not be negative, as the cast would turn it into a huge count. Both callers can live
    // with a shorter request.
    return n > INT_MAX ? static_cast<unsigned int>(INT_MAX) : static_cast<unsigned int>(n);
}

}  // namespace

// Reader

ZipArchiveEntryReader::ZipArchiveEntryReader(unzFile handle, QString const& name, QObject* parent)
    : QIODevice(parent),
      mHandle(handle),
      mName(name)
{}

ZipArchiveEntryReader::~ZipArchiveEntryReader()
{
    // Ends the member here, because the base destructor can no longer reach this class's close.
    close();
}

void ZipArchiveEntryReader::setFileName(QString const& name)
{
    close();
    mName = name;
}

bool ZipArchiveEntryReader::open(OpenMode mode)
{
    // ReadOnly combined with a flag such as Text is refused too. The return comes before close, so
    // a member already open stays open.
    if (mode != ReadOnly || !mHandle || mName.isEmpty())
        return false;
    close();
    QByteArray const name = mName.toUtf8();
    if (unzLocateFile(mHandle, name.constData(), kCaseSensitive) != UNZ_OK)
        return false;
    unz_file_info64 info;
    // The size is checked before anything is inflated. With the default limit a member recorded at
    // 268435456 bytes still opens, and one byte more is refused.
    if (unzGetCurrentFileInfo64(mHandle, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.uncompressed_size > ZPOS64_T(mLimit)) {
        qWarning("Notebook: member '%s' is larger than %lld bytes.", name.constData(), mLimit);
        return false;
    }
    if (unzOpenCurrentFile(mHandle) != UNZ_OK)
        return false;
    mRead = 0;
    // Opened last, so that isOpen implies an open member in the archive, on which close relies.
    return QIODevice::open(ReadOnly);
}

void ZipArchiveEntryReader::close()
{
    // Without this return, a second close could end a member that another object has since opened
    // on the same handle.
    if (!isOpen())
        return;
    QIODevice::close();
    unzCloseCurrentFile(mHandle);
}

bool ZipArchiveEntryReader::atEnd() const
{
    // QIODevice may have read ahead into its own buffer, so the archive can be at its end while
    // bytes still wait there. An error from unzeof is negative and does not count as the end.
    return isOpen() && bytesAvailable() == 0 && unzeof(mHandle) == 1;
}

// QIODevice::readAll is not virtual: a call through a base pointer runs the base version, not this
// one.
QByteArray ZipArchiveEntryReader::readAll()
{
    constexpr int kStep = 1024;
    // The archive library never yields more than a member's recorded size: a
    // member recorded larger than a byte array can hold (a few KiB of zeros
    // deflate to gigabytes) is refused before anything is read.
    constexpr ZPOS64_T kMost = INT_MAX - 4 * kStep;
    unz_file_info64 info;
    if (!isOpen() ||
        unzGetCurrentFileInfo64(mHandle, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.uncompressed_size > kMost)
        return QByteArray();
    QByteArray out;
    for (;;) {
        int const have = out.size();
        // Grows by one step, then trims to what arrived: a member of 2500 bytes goes through sizes
        // 1024, 2048 and 2500 before a read of 0 ends the loop. kMost keeps have + kStep within an
        // int.
        out.resize(have + kStep);
        qint64 const got = read(out.data() + have, kStep);
        if (got < 0)
            return QByteArray();
        out.resize(have + static_cast<int>(got));
        if (got == 0)
            return out;
    }
}

qint64 ZipArchiveEntryReader::readData(char* data, qint64 maxSize)
{
    if (!mHandle)
        return -1;
    // The recorded size is checked at open; the inflated bytes are counted
    // as well, so that reading never passes the limit.
    int const n = unzReadCurrentFile(mHandle, data, clampRead(qMin(maxSize, mLimit - mRead + 1)));
    if (n < 0)
        return -1;
    // The request reaches one byte past the limit to tell a full member from an overlong one. With
    // a limit of 100 and 96 read, 5 bytes are asked for: 4 make 100 and pass, 5 make 101 and fail.
    mRead += n;
    return mRead > mLimit ? -1 : n;
}

// Writer

ZipArchiveEntryWriter::ZipArchiveEntryWriter(zipFile handle, QString const& name, QObject* parent)
    : QIODevice(parent),
      mHandle(handle),
      mName(name)
{}

ZipArchiveEntryWriter::~ZipArchiveEntryWriter()
{
    close();
}

void ZipArchiveEntryWriter::setFileName(QString const& name)
{
    close();
    mName = name;
}

void ZipArchiveEntryWriter::setFileTime(tm_zip const* time)
{
    // Keeps a copy, so the caller's structure need not outlive the call.
    mTime.reset(time ? new tm_zip(*time) : nullptr);
}

bool ZipArchiveEntryWriter::open(OpenMode mode)
{
    if (!(mode & WriteOnly) || !mHandle || mName.isEmpty())
        return false;
    close();

    // Zeroed, so that dosDate is 0 and the library takes the date from tmz_date.
    zip_fileinfo info{};
    if (mTime) {
        info.tmz_date = *mTime;
    } else {
        std::time_t const now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
        info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
        info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
        info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
        info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
        // std::tm counts years from 1900 while tm_zip wants the full year: 124 becomes 2024. Both
        // count months from 0.
        info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    }

    QByteArray const name = mName.toUtf8();
    int const method = mCompress ? Z_DEFLATED : 0;
    int const level = mCompress ? Z_DEFAULT_COMPRESSION : 0;
    // Negative window bits give a raw deflate stream without the zlib header, as zip members
    // require.
    if (zipOpenNewFileInZip3(mHandle, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                             method, level, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr,
                             0) != ZIP_OK)
        return false;
    // Passing plain WriteOnly drops a Text flag of the caller, so line ends are not translated.
    return QIODevice::open(WriteOnly);
}

void ZipArchiveEntryWriter::close()
{
    if (!isOpen())
        return;
    QIODevice::close();
    // Writes out what the compressor still holds and completes the member's entry.
    zipCloseFileInZip(mHandle);
}

qint64 ZipArchiveEntryWriter::writeData(char const* data, qint64 len)
{
    if (!mHandle)
        return -1;
    // zipWriteInFileInZip takes an unsigned count: write huge blocks in parts.
    qint64 done = 0;
    // 5368709120 bytes go out as two parts of 2147483647 and one of 1073741826. A failure gives -1
    // even if earlier parts are already in the archive.
    while (done < len) {
        unsigned int const part = clampRead(len - done);
        if (zipWriteInFileInZip(mHandle, data + done, part) != ZIP_OK)
            return -1;
        done += part;
    }
    return len;
}

// Stream

ZipArchiveEntryStream::ZipArchiveEntryStream(unzFile handle, char const* name) : mHandle(handle)
{
    setFileName(name);
}

ZipArchiveEntryStream::~ZipArchiveEntryStream()
{
    if (!mName.isEmpty() && mHandle)
        unzCloseCurrentFile(mHandle);
}

void ZipArchiveEntryStream::setFileName(char const* name)
{
    // Leaves one of three states: no name gives status 0 at the end, a failed open gives -1 at the
    // end, and success gives 0 and not at the end.
    mStatus = 0;
    mEom = true;
    if (!mName.isEmpty() && mHandle)
        unzCloseCurrentFile(mHandle);
    mName.clear();
    if (!name || !*name)
        return;
    mStatus = -1;
    if (!mHandle || unzLocateFile(mHandle, name, kCaseSensitive) != UNZ_OK ||
        unzOpenCurrentFile(mHandle) != UNZ_OK)
        return;
    // Set only once the member is open, because a non-empty name is what makes the destructor and
    // the next setFileName close it.
    mName = name;
    mEom = false;
    mStatus = 0;
}

int32_t ZipArchiveEntryStream::read(void* dst, unsigned int n, unsigned int& got)
{
    got = 0;
    if (mName.isEmpty() || !mHandle) {
        mStatus = -1;
        return -1;
    }
    int const r = unzReadCurrentFile(mHandle, dst, n);
    if (r < 0) {
        mStatus = -1;
        return -1;
    }
    got = static_cast<unsigned int>(r);
    // The end shows only on a read that yields nothing: after 10 bytes of a 10-byte member eom is
    // still false, and the next read sets it with status 0.
    mEom = r == 0;
    mStatus = 0;
    return 0;
}

int32_t ZipArchiveEntryStream::write(void const*, unsigned int, unsigned int& put)
{
    put = 0;
    // The failure stays in the status until a read succeeds, a member is set or the status is
    // overwritten.
    mStatus = -1;
    return -1;
}
