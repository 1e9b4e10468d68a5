// One QApplication for the run, in a private home; keyword order pinned to
// the C.UTF-8 collation.
#include "help_test.h"

#include "../support/private_home.h"

#include <QApplication>
#include <QDir>
#include <QSettings>

#include <gtest/gtest.h>

#include <zip.h>

#include <clocale>
#include <cstdlib>

namespace {

// Starts the test program and holds the helpers that the test files share. main stores the private
// home in gHome, pins the locale, names the application and runs the tests; makeTempDir creates
// its folders below gHome and so works only after that. writeHelpFile packs a HelpSpec into a zip
// through addMember, makeIndex sets up an index over such files, and dbRecord reads one raw record
// back. A failed zip or folder step aborts the whole run.
QString gHome;

void addMember(zipFile zip, QString const& name, QByteArray const& data)
{
    QByteArray const n = name.toUtf8();
    zip_fileinfo info = {};
    // The chain stops at the first failure, so nothing is written to a member that did not open.
    if (zipOpenNewFileInZip(zip, n.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6) != ZIP_OK ||
        zipWriteInFileInZip(zip, data.constData(), unsigned(data.size())) != ZIP_OK ||
        zipCloseFileInZip(zip) != ZIP_OK)
        std::abort();
}

}  // namespace

QString makeTempDir()
{
    // mkdtemp writes the final name over the six X in place, hence the writable buffer.
    QByteArray name = QFile::encodeName(gHome + QStringLiteral("/tmpXXXXXX"));
    if (!mkdtemp(name.data()))
        std::abort();
    return QFile::decodeName(name);
}

QString fixtureHelpFile(QString const& name)
{
    return QFile::decodeName(qgetenv("KXHELP_FIXTURES")) + QLatin1Char('/') + name + QStringLiteral(".zelhlp");
}

void writeHelpFile(QString const& path, HelpSpec const& spec)
{
    zipFile zip = zipOpen(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        std::abort();
    addMember(zip, QStringLiteral("_mimetype.txt"), "application/x-kalix-help+zip\n");
    QByteArray content = "<content>\n";
    for (int i = 0; i < spec.pages.size(); ++i) {
        content += "<sheet name=\"" + spec.pages[i].toUtf8() + "\"" + (i == 0 ? " main=\"1\"" : "") + "/>\n";
        addMember(zip, spec.pages[i], "<sheet/>\n");
    }
    addMember(zip, QStringLiteral("_content.xml"), content + "</content>\n");
    addMember(zip, QStringLiteral("_settings.xml"), "<settings/>\n");
    if (spec.hasVersion)
        addMember(zip, QStringLiteral("_help_version.txt"), spec.version.toUtf8() + "\n");
    // Null and empty differ: a null part leaves the member out, while an empty one that is not
    // null is written with no bytes.
    if (!spec.helpContent.isNull())
        addMember(zip, QStringLiteral("_help_content.xml"), spec.helpContent);
    if (!spec.searchIndex.isNull())
        addMember(zip, QStringLiteral("_search_index.xml"), spec.searchIndex);
    if (!spec.topics.isNull())
        addMember(zip, QStringLiteral("_help_topics.xml"), spec.topics);
    if (zipClose(zip, nullptr) != ZIP_OK)
        std::abort();
}

std::unique_ptr<HelpIndex> makeIndex(QString const& dataDir, QList<QFileInfo> const& files)
{
    // Drops the stamps left by an earlier index, so that the new one is built afresh.
    QSettings().remove(QStringLiteral("help/versions"));
    HelpIndexSetup setup;
    setup.dataDir = dataDir;
    // Captures the list by value, as the index may ask for it after the caller's list is gone.
    setup.helpFiles = [files] { return files; };
    setup.messageBoxTitle = QStringLiteral("Kalix");
    return std::make_unique<HelpIndex>(setup);
}

QByteArray dbRecord(QString const& basePath, QByteArray const& key)
{
    IndexDb db;
    QByteArray value;
    if (db.openRead(basePath))
        db.fetch(key, value);
    return value;
}

int main(int argc, char** argv)
{
    gHome = makePrivateHome("kxhelp");
    if (gHome.isEmpty())
        return 1;
    // The variable has to be set before QApplication is made, since on Unix that takes the locale
    // from the environment again.
    qputenv("LC_COLLATE", "C.UTF-8");
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_COLLATE, "C.UTF-8");
    QApplication app(argc, argv);
    // A default QSettings, as in makeIndex, finds its store by these names, so they come before
    // the tests.
    QCoreApplication::setOrganizationName(QStringLiteral("kalix-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("kxhelp"));
    // Scrap folders of opened help files go below the private home.
    QDir::setCurrent(gHome + QStringLiteral("/tmp"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
