// The members of a zip file as the tests read them back and write them.
#ifndef KALIX_TESTS_KXSHEET_ZIP_MEMBERS_H
#define KALIX_TESTS_KXSHEET_ZIP_MEMBERS_H

#include <QByteArray>
#include <QFile>
#include <QString>

#include <map>

#include <unzip.h>
#include <zip.h>

struct Member {
    QByteArray data;
    int method = -1;
};

// Every member of a zip with its bytes and compression method.
inline std::map<QString, Member> readZip(QString const& path)
{
    std::map<QString, Member> result;
    unzFile z = unzOpen(QFile::encodeName(path).constData());
    if (!z)
        return result;
    for (int r = unzGoToFirstFile(z); r == UNZ_OK; r = unzGoToNextFile(z)) {
        unz_file_info info;
        char name[512] = {};
        unzGetCurrentFileInfo(z, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0);
        Member m;
        m.method = int(info.compression_method);
        unzOpenCurrentFile(z);
        char buf[4096];
        int n;
        while ((n = unzReadCurrentFile(z, buf, sizeof buf)) > 0)
            m.data.append(buf, n);
        unzCloseCurrentFile(z);
        result[QString::fromUtf8(name)] = m;
    }
    unzClose(z);
    return result;
}

// A zip file of the members, each compressed by its method.
inline bool writeZip(QString const& path, std::map<QString, Member> const& members)
{
    zipFile zip = zipOpen(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    for (auto const& m : members) {
        zip_fileinfo info{};
        ok = ok && zipOpenNewFileInZip(zip, QFile::encodeName(m.first).constData(), &info, nullptr, 0, nullptr, 0,
                                       nullptr, m.second.method, Z_DEFAULT_COMPRESSION) == ZIP_OK;
        ok = ok && (m.second.data.isEmpty() || zipWriteInFileInZip(zip, m.second.data.constData(),
                                                                    unsigned(m.second.data.size())) == ZIP_OK);
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

#endif
