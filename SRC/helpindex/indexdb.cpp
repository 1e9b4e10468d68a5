/*
 * Wraps a gdbm database file behind byte-array keys and values, and opens plain files under the
 * same rule that the target must be a regular file. Both kinds of opening go through one helper
 * that checks the descriptor before gdbm or QFile gets it. A database has to be opened before
 * records are read or stored; until then lookups and stores report failure and the key walk visits
 * nothing. Memory that gdbm returns is copied into a QByteArray and freed here.
 */
#include "helpindex/indexdb.h"

#include <QFile>

#include <gdbm.h>

#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

GDBM_FILE db(void* file)
{
    return static_cast<GDBM_FILE>(file);
}

// Borrows the array's bytes without copying, so the array must outlive the gdbm call that gets the
// datum.
datum toDatum(QByteArray const& bytes)
{
    datum d;
    d.dptr = const_cast<char*>(bytes.constData());
    d.dsize = bytes.size();
    return d;
}

// Opens path with the flags, never waiting (a pipe would wait for its other
// end); -1 unless it is a regular file.
int openRegular(QString const& path, int flags)
{
    int const fd =
        ::open(QFile::encodeName(path).constData(), flags | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat st;
    // Non-blocking mode is only wanted for the open itself; once the type is known it is cleared,
    // so later reads and writes behave normally.
    int const mode = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || mode < 0 ||
        fcntl(fd, F_SETFL, mode & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool openRegularFile(QFile& file, QIODevice::OpenMode mode)
{
    bool const write = mode & QIODevice::WriteOnly;
    int const fd = openRegular(file.fileName(), write ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY);
    if (fd < 0)
        return false;
    // On success QFile owns the descriptor and closes it; on failure it is still ours, hence the
    // close below.
    if (file.open(fd, write ? QIODevice::WriteOnly : QIODevice::ReadOnly,
                  QFileDevice::AutoCloseHandle))
        return true;
    ::close(fd);
    return false;
}

bool isRegularFile(QString const& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IndexDb::open(QString const& basePath, int flags)
{
    close();
    QString const path = fileName(basePath);
    // Opened here, not by gdbm, so that what is no regular file is refused
    // before anything waits on it.
    int const fd = openRegular(
        path, (flags & GDBM_OPENMASK) == GDBM_NEWDB ? O_RDWR | O_CREAT | O_TRUNC : O_RDONLY);
    if (fd < 0)
        return false;
    // No fatal handler: gdbm then reports errors through its return values.
    // It closes the descriptor when it fails.
    mFile =
        gdbm_fd_open(fd, QFile::encodeName(path).constData(), 0, flags | GDBM_CLOERROR, nullptr);
    return mFile != nullptr;
}

bool IndexDb::openCreate(QString const& basePath)
{
    return open(basePath, GDBM_NEWDB | GDBM_NOMMAP);
}

bool IndexDb::openRead(QString const& basePath)
{
    return open(basePath, GDBM_READER);
}

void IndexDb::close()
{
    if (mFile)
        gdbm_close(db(mFile));
    mFile = nullptr;
}

bool IndexDb::fetch(QByteArray const& key, QByteArray& value) const
{
    value.clear();
    if (!mFile)
        return false;
    datum const d = gdbm_fetch(db(mFile), toDatum(key));
    if (!d.dptr)
        return false;
    value = QByteArray(d.dptr, d.dsize);
    std::free(d.dptr);
    return true;
}

IndexDb::Store IndexDb::insert(QByteArray const& key, QByteArray const& value)
{
    if (!mFile)
        return Store::Failed;
    // With GDBM_INSERT gdbm returns 1 when the key is already there and leaves that record alone.
    int const r = gdbm_store(db(mFile), toDatum(key), toDatum(value), GDBM_INSERT);
    return r == 0 ? Store::Stored : r == 1 ? Store::Existed : Store::Failed;
}

bool IndexDb::replace(QByteArray const& key, QByteArray const& value)
{
    return mFile && gdbm_store(db(mFile), toDatum(key), toDatum(value), GDBM_REPLACE) == 0;
}

void IndexDb::forEachKey(std::function<void(QByteArray const&)> const& visit) const
{
    if (!mFile)
        return;
    datum key = gdbm_firstkey(db(mFile));
    while (key.dptr) {
        // Copied because the key's memory is freed before the visitor runs. gdbm_nextkey still
        // needs that key, so the free comes after it.
        QByteArray const bytes(key.dptr, key.dsize);
        datum const next = gdbm_nextkey(db(mFile), key);
        std::free(key.dptr);
        visit(bytes);
        key = next;
    }
}
