// A private home for the settings, one QApplication and the user-interface
// pictures of the source tree for the whole run.
#include "private_home.h"
#include "styles/unit.h"
#include "sheet/notebooksettings.h"
#include "stub_services.h"
#include "lumo_test.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <memory>

#include <gtest/gtest.h>

namespace {

// Runs the whole test program: it makes a private home, then one application object, then installs
// the services that the code under test asks for paths, pictures and defaults. The services must
// be installed before the tests run and uninstalled while they still exist. The home is removed
// last, once the inner block has destroyed the services and the application.
class TestServices : public kxtest::StubServices {
public:
    const QString& appDataDir() override { return dir_; }
    const QString& scrapDir() override { return dir_; }
    QString defaultFileDir() override { return dir_; }
    Unit units() const override { return Unit(); }
    QPixmap uiPixmap(const QString& name) override
    {
        // Tries the source tree first and the data directory second; the result is a null pixmap
        // when neither has the picture.
        const QPixmap source(QStringLiteral(KALIX_UI_SOURCE "/") + name);
        return source.isNull() ? QPixmap(QStringLiteral(KALIX_UI_DATA "/") + name) : source;
    }
    QIODevice* makeUIStream(const QString& name) override
    {
        QFile* f = new QFile(QStringLiteral(KALIX_UI_SOURCE "/") + name);
        if (f->open(QIODevice::ReadOnly))
            return f;
        delete f;
        return nullptr;
    }
    // The built-in values, for the notebooks the plot item tests make.
    NotebookSettings* defaultNotebookSettings() override
    {
        // Made on first use and kept by this object, so the returned pointer must not be deleted
        // and ends with the services.
        if (!defaults_)
            defaults_.reset(new NotebookSettings(QSize(96, 96)));
        return defaults_.get();
    }
    void reloadDefaultNotebookSettings() override {}
    void showHelpCommand(const QString& name) override { LumoTest::helpRequests().append(name); }
    bool enableOpenGL() const override { return LumoTest::openGLEnabled(); }

private:
    QString dir_ = QDir::tempPath();
    std::unique_ptr<NotebookSettings> defaults_;
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing tests needs neither a home nor an application, so it returns before either is made.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    const QString home = makePrivateHome("kxlumo");
    if (home.isEmpty())
        return 2;
    int result;
    {
        QApplication app(argc, argv);
        app.setOrganizationName(QStringLiteral("KalixTest"));
        app.setApplicationName(QStringLiteral("test_kxlumo"));
        TestServices services;
        AppServices::install(&services);
        result = RUN_ALL_TESTS();
        AppServices::uninstall(&services);
    }
    QDir(home).removeRecursively();
    return result;
}
