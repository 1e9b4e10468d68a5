// kxhelpgen BOOK HELPFILE TTYDIR: makes the help file of the notebook and
// the terminal help from the help source. BOOK is the source's book file;
// HELPFILE the help file to write; TTYDIR the folder of the terminal pages
// and their index. A file is written only when its content changes, so a
// build with nothing new does no work; terminal pages of pages that are gone
// are removed.
#include "helpsource.h"
#include "helpwriters.h"

#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace {

// Writes data to path unless the file holds exactly that already. False
// (with a message) when it cannot be written.
bool writeIfChanged(QString const& path, QByteArray const& data)
{
    QFile old(path);
    if (old.open(QIODevice::ReadOnly) && old.size() == data.size() && old.readAll() == data)
        return true;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        std::fprintf(stderr, "kxhelpgen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// The members packed as a zip, in the order given, dated 1980-01-01 so that
// equal members give equal bytes.
bool packZip(QString const& path, QList<HelpGen::OutputFile> const& members)
{
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    for (HelpGen::OutputFile const& m : members) {
        zip_fileinfo info{};
        info.tmz_date.tm_year = 1980;
        info.tmz_date.tm_mday = 1;
        ok = zipOpenNewFileInZip(zip, m.name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0,
                                 nullptr, Z_DEFLATED, Z_BEST_COMPRESSION) == ZIP_OK &&
             zipWriteInFileInZip(zip, m.data.constData(), unsigned(m.data.size())) == ZIP_OK &&
             zipCloseFileInZip(zip) == ZIP_OK;
        if (!ok)
            break;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: kxhelpgen BOOK HELPFILE TTYDIR\n");
        return 2;
    }
    QString const bookPath = QFile::decodeName(argv[1]);
    QString const helpFile = QFile::decodeName(argv[2]);
    QString const ttyDir = QFile::decodeName(argv[3]);

    HelpGen::Book book;
    QStringList errors;
    HelpGen::readBook(bookPath, book, errors);
    HelpGen::Writer writer(book);
    if (errors.isEmpty())
        writer.resolve(errors);
    if (!errors.isEmpty()) {
        for (QString const& e : errors)
            std::fprintf(stderr, "%s\n", qPrintable(e));
        return 1;
    }

    if (!QDir().mkpath(QFileInfo(helpFile).absolutePath()) || !QDir().mkpath(ttyDir)) {
        std::fprintf(stderr, "kxhelpgen: cannot make the output folders\n");
        return 1;
    }
    QString const temp = helpFile + QStringLiteral(".new");
    QFile::remove(temp);
    if (!packZip(temp, writer.helpFileMembers())) {
        QFile::remove(temp);
        std::fprintf(stderr, "kxhelpgen: cannot write %s\n", qPrintable(temp));
        return 1;
    }
    QFile packed(temp);
    QByteArray const zip = packed.open(QIODevice::ReadOnly) ? packed.readAll() : QByteArray();
    packed.close();
    QFile::remove(temp);
    if (zip.isEmpty() || !writeIfChanged(helpFile, zip))
        return 1;

    QDir const dir(ttyDir);
    QStringList written;
    for (HelpGen::OutputFile const& f : writer.terminalFiles()) {
        if (!writeIfChanged(dir.filePath(f.name), f.data))
            return 1;
        written << f.name;
    }
    for (QString const& name : dir.entryList({QStringLiteral("*.help")}, QDir::Files))
        if (!written.contains(name))
            QFile::remove(dir.filePath(name));
    return 0;
}
