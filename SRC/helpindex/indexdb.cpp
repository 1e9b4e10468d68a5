#include "helpindex/indexdb.h"

#include <QFile>

#include <gdbm.h>

#include <cstdlib>

namespace {

GDBM_FILE db(void* file)
{
    return static_cast<GDBM_FILE>(file);
}

datum toDatum(QByteArray const& bytes)
{
    datum d;
    d.dptr = const_cast<char*>(bytes.constData());
    d.dsize = bytes.size();
    return d;
}

}  // namespace

bool IndexDb::open(QString const& basePath, int flags)
{
    close();
    QByteArray const path = QFile::encodeName(fileName(basePath));
    // No fatal handler: gdbm then reports errors through its return values.
    mFile = gdbm_open(path.constData(), 0, flags, 0600, nullptr);
    return mFile != nullptr;
}

bool IndexDb::openCreate(QString const& basePath)
{
    return open(basePath, GDBM_NEWDB);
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
        QByteArray const bytes(key.dptr, key.dsize);
        datum const next = gdbm_nextkey(db(mFile), key);
        std::free(key.dptr);
        visit(bytes);
        key = next;
    }
}
