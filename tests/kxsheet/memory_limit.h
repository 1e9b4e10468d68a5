// Members too large for memory, made cheaply: a limit on the address space
// while it lives, and a zip member of many MiB of one byte.
#ifndef KALIX_TESTS_MEMORY_LIMIT_H
#define KALIX_TESTS_MEMORY_LIMIT_H

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>

#include <sys/resource.h>
#include <zip.h>

#include "../support/under_asan.h"

// The address-space limit cannot hold the sanitizer's shadow memory.
#ifdef KALIX_UNDER_ASAN
#define KALIX_NO_MEMORY_LIMIT 1
#endif

// Limits the address space to what the process maps now plus `extra` bytes;
// the old limit comes back with the destructor.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(unsigned long extra)
    {
        long pages = 0;
        if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(f);
        }
        getrlimit(RLIMIT_AS, &mOld);
        struct rlimit lim = mOld;
        lim.rlim_cur = rlim_t(pages) * 4096 + extra;
        mSet = pages > 0 && setrlimit(RLIMIT_AS, &lim) == 0;
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &mOld); }
    AddressSpaceLimit(AddressSpaceLimit const&) = delete;
    AddressSpaceLimit& operator=(AddressSpaceLimit const&) = delete;

    bool isSet() const { return mSet; }

private:
    struct rlimit mOld {};
    bool mSet = false;
};

// Adds the member `name`: `prefix`, `mib` MiB of the byte `fill`, `suffix`,
// deflated fast (a few hundred KiB on disk).
inline bool addLongMember(zipFile z, char const* name, QByteArray const& prefix, unsigned mib, char fill,
                          QByteArray const& suffix)
{
    zip_fileinfo info{};
    if (zipOpenNewFileInZip(z, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1) != ZIP_OK)
        return false;
    QByteArray const block(1 << 20, fill);
    bool ok = zipWriteInFileInZip(z, prefix.constData(), unsigned(prefix.size())) == ZIP_OK;
    for (unsigned i = 0; ok && i < mib; ++i)
        ok = zipWriteInFileInZip(z, block.constData(), unsigned(block.size())) == ZIP_OK;
    ok = ok && zipWriteInFileInZip(z, suffix.constData(), unsigned(suffix.size())) == ZIP_OK;
    return zipCloseFileInZip(z) == ZIP_OK && ok;
}

// A notebook file whose one sheet is `prefix`, `mib` MiB of `fill`, `suffix`.
inline bool writeSheetNotebook(QString const& path, QByteArray const& prefix, unsigned mib = 0, char fill = 0,
                               QByteArray const& suffix = {})
{
    zipFile z = zipOpen(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!z)
        return false;
    bool const ok =
        addLongMember(z, "_mimetype.txt", "application/x-kalix-notebook+zip\n", 0, 0, {})
        && addLongMember(z, "_content.xml",
                         "<?xml version=\"1.0\"?>\n<content><sheet name=\"_sheet0.xml\" main=\"1\"/></content>\n", 0,
                         0, {})
        && addLongMember(z, "_settings.xml", "<settings/>", 0, 0, {})
        && addLongMember(z, "_sheet0.xml", prefix, mib, fill, suffix);
    return zipClose(z, nullptr) == ZIP_OK && ok;
}

#endif
