// The members of a zip file as the tests read them back.
#ifndef KALIX_TESTS_KXSHEET_ZIP_MEMBERS_H
#define KALIX_TESTS_KXSHEET_ZIP_MEMBERS_H

#include <QByteArray>
#include <QFile>
#include <QString>

#include <map>

#include <unzip.h>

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

#endif
