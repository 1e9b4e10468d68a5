// The sheet tests' main: a private home and a small stand-in for the
// application, which the sheet reaches only through SheetServices. It has no
// user-interface data, as a build tree without the packed data.
#include "sheet_test.h"

#include "private_home.h"
#include "sheet/notebooksettings.h"
#include "styles/unit.h"
#include "stub_services.h"
#include "uicore/dialoghelpers.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <memory>

namespace {

class TestServices : public kxtest::StubServices {
public:
    TestServices() { installServices(true); }
    ~TestServices() override
    {
        installServices(false);
        if (!mScrapDir.isEmpty())
            QDir(mScrapDir).removeRecursively();
    }

    const QString& appDataDir() override
    {
        if (mAppDataDir.isEmpty()) {
            QString const path = QDir::homePath() + QStringLiteral("/.kalixpro32");
            if (QDir().mkpath(path))
                mAppDataDir = path;
        }
        return mAppDataDir;
    }
    const QString& scrapDir() override
    {
        if (mScrapDir.isEmpty()) {
            QByteArray name = QFile::encodeName(QDir::tempPath() + QStringLiteral("/kxscXXXXXX"));
            if (mkdtemp(name.data()))
                mScrapDir = QFile::decodeName(name);
        }
        return mScrapDir;
    }
    QString defaultFileDir() override { return QDir::homePath(); }
    Unit units() const override { return Unit(Unit::mm); }
    QPixmap uiPixmap(const QString&) override { return QPixmap(); }
    QIODevice* makeUIStream(const QString&) override { return nullptr; }
    // The user's file, else the built-in values (with the application's
    // warning, as there are no shipped ones).
    NotebookSettings* defaultNotebookSettings() override
    {
        if (mDefaults)
            return mDefaults.get();
        mDefaults.reset(new NotebookSettings(deviceResolution(nullptr)));
        QFile user(appDataDir() + QStringLiteral("/notebook_settings.xml"));
        if (!user.open(QIODevice::ReadOnly) || !mDefaults->readXml(user))
            qWarning("Could not load default Notebook settings.");
        return mDefaults.get();
    }

private:
    QString mAppDataDir;
    QString mScrapDir;
    std::unique_ptr<NotebookSettings> mDefaults;
};

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // Children run one test again in their parent's home.
    QString home;
    if (!isChild()) {
        home = makePrivateHome("kxsheet");
        if (home.isEmpty())
            return 2;
    }
    rememberHome();
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    int result;
    {
        QApplication app(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        app.setOrganizationName(QStringLiteral("kxsheet-test"));
        app.setApplicationName(QStringLiteral("kxsheet-test"));
        TestServices services;
        result = RUN_ALL_TESTS();
    }
    if (!home.isEmpty())
        QDir(home).removeRecursively();
    return result;
}
