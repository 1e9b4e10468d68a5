// Helpers of the importer tests: a converter that keeps its warnings to
// itself and the members of a written notebook archive.
#ifndef KALIX_TESTS_KXNBCONV_PQN_TEST_H
#define KALIX_TESTS_KXNBCONV_PQN_TEST_H

#include "pqn2kqconvert.h"
#include "shell_test.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

#include <map>
#include <sstream>
#include <string>
#include <unzip.h>

class QuietConverter : public PqnToKqConvert {
public:
    std::ostringstream sink;
    std::ostream& warning() override { return sink; }
};

// A seeded run of conversions: its generator, and the source "in.pqn" in a
// new temporary folder.
struct ConversionRun {
    explicit ConversionRun(quint32 s) : seed(s), random(s) {}
    quint32 const seed;
    QRandomGenerator random;
    QString const dir = makeTempDir();
    QString const source = dir + QStringLiteral("/in.pqn");
};

// The members of a zip by name; false when it cannot be read whole.
inline bool zipMembers(QString const& path, std::map<std::string, QByteArray>& members)
{
    unzFile zip = unzOpen(QFile::encodeName(path).constData());
    if (!zip)
        return false;
    bool ok = true;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK && ok; rc = unzGoToNextFile(zip)) {
        unz_file_info info;
        char name[257] = {};
        ok = unzGetCurrentFileInfo(zip, &info, name, 256, nullptr, 0, nullptr, 0) == UNZ_OK
             && unzOpenCurrentFile(zip) == UNZ_OK;
        QByteArray data;
        char buf[4096];
        int n = 0;
        while (ok && (n = unzReadCurrentFile(zip, buf, sizeof buf)) > 0)
            data.append(buf, n);
        ok = ok && n == 0 && unzCloseCurrentFile(zip) == UNZ_OK;
        members[name] = data;
    }
    unzClose(zip);
    return ok;
}

#endif
