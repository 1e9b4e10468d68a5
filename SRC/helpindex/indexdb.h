// One database of the help index: a gdbm file named base + ".db". Keys and
// values are byte strings that keep their zero bytes.
#ifndef KALIX_HELP_INDEXDB_H
#define KALIX_HELP_INDEXDB_H

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>

class IndexDb {
public:
    enum class Store { Stored, Existed, Failed };

    IndexDb() = default;
    ~IndexDb() { close(); }
    IndexDb(IndexDb const&) = delete;
    IndexDb& operator=(IndexDb const&) = delete;

    // Read and write, created or truncated, mode 0600.
    bool openCreate(QString const& basePath);
    bool openRead(QString const& basePath);
    bool isOpen() const { return mFile != nullptr; }
    void close();

    // False when the key has no record.
    bool fetch(QByteArray const& key, QByteArray& value) const;
    // Keeps an existing record.
    Store insert(QByteArray const& key, QByteArray const& value);
    bool replace(QByteArray const& key, QByteArray const& value);
    // Every key once, in the database's order.
    void forEachKey(std::function<void(QByteArray const&)> const& visit) const;

    static QString fileName(QString const& basePath) { return basePath + QStringLiteral(".db"); }

private:
    bool open(QString const& basePath, int flags);

    void* mFile = nullptr;
};

class QFile;

// Opens a file of the user data folder (file.fileName()) without waiting:
// read only, or written (created, truncated, mode 0600). What is no regular
// file, such as a pipe or a device put in its place, is refused (false), as
// is a missing file. The user's own links are followed.
bool openRegularFile(QFile& file, QIODevice::OpenMode mode);
// Whether the path names a regular file (links followed).
bool isRegularFile(QString const& path);

// A file path in the bytes the database stores for it.
inline QByteArray local8(QString const& text)
{
    return text.toLocal8Bit();
}

// A string record: the bytes and their terminating zero.
inline QByteArray withZero(QByteArray bytes)
{
    bytes.append('\0');
    return bytes;
}

#endif
