// A private home and the few application services the plot item asks for
// (scrap folder; OpenGL is on without a provider); no application object of
// the shell.
#include "private_home.h"
#include "sheet/notebooksettings.h"
#include "styles/unit.h"
#include "stub_services.h"

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

class TestServices : public kxtest::StubServices {
public:
    const QString& appDataDir() override { return mDir; }
    const QString& scrapDir() override { return mDir; }
    QString defaultFileDir() override { return mDir; }
    Unit units() const override { return Unit(Unit::mm); }
    QPixmap uiPixmap(const QString&) override { return QPixmap(); }
    QIODevice* makeUIStream(const QString&) override { return nullptr; }
    NotebookSettings* defaultNotebookSettings() override
    {
        if (!mDefaults)
            mDefaults.reset(new NotebookSettings(QSize(96, 96)));
        return mDefaults.get();
    }

private:
    QString mDir = QDir::tempPath();
    std::unique_ptr<NotebookSettings> mDefaults;
};

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    QString const home = makePrivateHome("kxsheetmodel");
    if (home.isEmpty())
        return 2;
    int result;
    {
        QApplication app(argc, argv);
        app.setOrganizationName(QStringLiteral("KalixTest"));
        app.setApplicationName(QStringLiteral("test_kxsheetmodel"));
        TestServices services;
        services.installServices(true);
        result = RUN_ALL_TESTS();
        services.installServices(false);
    }
    if (!home.isEmpty()) // QDir("") is the current folder
        QDir(home).removeRecursively();
    return result;
}
