// Helpers of the notebook file layer tests: console warnings caught, and zip
// archives made in a temporary folder.
#ifndef KALIX_TESTS_SHEETIO_TEST_H
#define KALIX_TESTS_SHEETIO_TEST_H

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <unzip.h>
#include <zip.h>

#include <string>
#include <utility>
#include <vector>

// Collects the warnings printed while it lives.
class WarningCatcher {
public:
    WarningCatcher() : mPrevious(qInstallMessageHandler(&WarningCatcher::handle)) { current() = this; }
    ~WarningCatcher()
    {
        qInstallMessageHandler(mPrevious);
        current() = nullptr;
    }
    WarningCatcher(WarningCatcher const&) = delete;
    WarningCatcher& operator=(WarningCatcher const&) = delete;

    QStringList messages;

private:
    static WarningCatcher*& current()
    {
        static WarningCatcher* c = nullptr;
        return c;
    }
    static void handle(QtMsgType type, QMessageLogContext const&, QString const& text)
    {
        if (current() && type == QtWarningMsg)
            current()->messages << text;
    }
    QtMessageHandler mPrevious;
};

// Writes a zip with the members in order (all deflated) straight through
// minizip, independently of the devices under test.
inline bool makeZip(std::string const& path, std::vector<std::pair<std::string, QByteArray>> const& members)
{
    zipFile z = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    if (!z)
        return false;
    bool ok = true;
    for (auto const& m : members) {
        zip_fileinfo info{};
        info.tmz_date.tm_year = 2020;
        info.tmz_date.tm_mday = 1;
        ok = ok && zipOpenNewFileInZip(z, m.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                       Z_DEFAULT_COMPRESSION) == ZIP_OK;
        ok = ok && (m.second.isEmpty() || zipWriteInFileInZip(z, m.second.constData(), unsigned(m.second.size())) == ZIP_OK);
        ok = ok && zipCloseFileInZip(z) == ZIP_OK;
    }
    return zipClose(z, nullptr) == ZIP_OK && ok;
}

// Some bytes that are not all alike.
inline QByteArray patternBytes(int n, unsigned seed = 1)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        b[i] = char(seed >> 16);
    }
    return b;
}

#endif
