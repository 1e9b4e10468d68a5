// One QApplication for the whole run, in a private home, and the services
// double (no application of the shell).
#include "frontend_main.h"
#include "private_home.h"
#include "uicore/dialoghelpers.h"
#include "widget_services.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace kxtest {

namespace {
// Runs the whole test program inside one QApplication, with a single WidgetServices object
// answering what the libraries would ask an application. The object registers itself through
// installServices while it is built and withdraws when it goes; main keeps its address in
// gServices for the length of the run, which is where widgetServices() finds it. Folders and
// notebook defaults are made at the first request and then kept.
WidgetServices* gServices = nullptr;
}

WidgetServices::WidgetServices()
{
    installServices(true);
}

WidgetServices::~WidgetServices()
{
    installServices(false);
    // The test for empty matters: QDir of an empty path means the current directory, so without it
    // a run that never asked for a scratch folder would delete its working directory.
    if (!mScrapDir.isEmpty())
        QDir(mScrapDir).removeRecursively();
}

QPixmap WidgetServices::uiPixmap(const QString& name)
{
    return uiFolder.isEmpty() ? QPixmap() : QPixmap(uiFolder + QLatin1Char('/') + name);
}

QIODevice* WidgetServices::makeUIStream(const QString& name)
{
    if (uiFolder.isEmpty())
        return nullptr;
    auto* file = new QFile(uiFolder + QLatin1Char('/') + name);
    if (file->open(QIODevice::ReadOnly))
        return file;
    // The caller gets either an open device, which nothing here keeps hold of, or null.
    delete file;
    return nullptr;
}

const QString& WidgetServices::appDataDir()
{
    if (mAppDataDir.isEmpty()) {
        QString const path = QDir::homePath() + QStringLiteral("/.kalixpro32");
        // On failure the member stays empty, so the next call tries again.
        if (QDir().mkpath(path))
            mAppDataDir = path;
    }
    return mAppDataDir;
}

const QString& WidgetServices::scrapDir()
{
    if (mScrapDir.isEmpty()) {
        // mkdtemp overwrites the six X in place, so the encoded name needs a writable buffer and
        // is decoded again afterwards.
        QByteArray name = QFile::encodeName(QDir::tempPath() + QStringLiteral("/kxwsXXXXXX"));
        if (mkdtemp(name.data()))
            mScrapDir = QFile::decodeName(name);
    }
    return mScrapDir;
}

NotebookSettings* WidgetServices::defaultNotebookSettings()
{
    if (mDefaults)
        return mDefaults.get();
    // The built-in values are in place before the file is tried, so a missing or unreadable file
    // costs a warning and never gives null. The result is kept, so the warning comes once per
    // load, and the pointer holds until reloadDefaultNotebookSettings().
    mDefaults.reset(new NotebookSettings(deviceResolution(nullptr)));
    QFile user(appDataDir() + QLatin1Char('/') + kNotebookSettingsFileName);
    if (!user.open(QIODevice::ReadOnly) || !mDefaults->readXml(user))
        qWarning("Could not load default Notebook settings.");
    return mDefaults.get();
}

void WidgetServices::readFontSubstitutions(QString& serif, QString& sansSerif, QString& monospace)
{
    serif = fonts[0];
    sansSerif = fonts[1];
    monospace = fonts[2];
}

void WidgetServices::changeFontSubstitutions(const QString& serif, const QString& sansSerif,
                                             const QString& monospace)
{
    fonts[0] = serif;
    fonts[1] = sansSerif;
    fonts[2] = monospace;
}

WidgetServices& widgetServices()
{
    // Asking before main has set the pointer, or after it has cleared it, ends the run at once.
    if (!gServices)
        std::abort();
    return *gServices;
}

}  // namespace kxtest

int main(int argc, char** argv)
{
    return kxtest::frontendRun(argc, argv, [](int& argc, char** argv, bool) {
        QApplication app(argc, argv);
        // Numbers read and write with a decimal point, as in the program.
        std::setlocale(LC_NUMERIC, "C");
        app.setOrganizationName(QStringLiteral("KalixTest"));
        app.setApplicationName(QStringLiteral("test_") +
                               QString::fromLatin1(kxtest::kFrontendMain.home));
        // Declared after the application, so it is destroyed while the QApplication still exists.
        kxtest::WidgetServices services;
        kxtest::gServices = &services;
        int const result = kxtest::runTests();
        kxtest::gServices = nullptr;
        return result;
    });
}
