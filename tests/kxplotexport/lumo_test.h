// What the test programs of the plot user interface share (export, property
// model and editors, views): the plot fixtures, the help requests and the
// OpenGL switch that the test services answer, answering modal widgets, and
// the programs' main over a private home.
#ifndef TESTS_KXPLOTEXPORT_LUMO_TEST_H
#define TESTS_KXPLOTEXPORT_LUMO_TEST_H

#include "private_home.h"
#include "LUMO/view/plotviewservices.h"
#include "stub_services.h"
#include "styles/unit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace LumoTest {

// The text of the plot fixture name under $KALIX_FIXTURES/xpd.
inline std::string xpdFixture(const char* name)
{
    const char* dir = std::getenv("KALIX_FIXTURES");
    std::ifstream in(std::string(dir ? dir : "tests/fixtures") + "/xpd/" + name);
    EXPECT_TRUE(in.good()) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The polygon plot, animated from 0 to end seconds when end is given.
inline std::string polygonPlot(const char* end = nullptr)
{
    std::string xml = xpdFixture("plot2dview_polygon.xpd");
    if (end) {
        const std::size_t at = xml.find('>', xml.find("<Canvas")) + 1;
        xml.insert(at, std::string("<TimeRange TimeBegin=\"0\" TimeEnd=\"") + end +
                           "\"></TimeRange>");
    }
    return xml;
}

// The names the help window was asked to show, in order.
inline QStringList& helpRequests()
{
    static QStringList names;
    return names;
}

// What the test services answer for "plot/enablegl".
inline bool& openGLEnabled()
{
    static bool on = false;
    return on;
}

// Runs act on each modal widget that shows until it is destroyed.
class ModalWatcher : public QObject {
public:
    explicit ModalWatcher(std::function<void(QWidget*)> act) : act_(std::move(act))
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (QWidget* w = QApplication::activeModalWidget())
                act_(w);
        });
        timer_.start(30);
    }

private:
    std::function<void(QWidget*)> act_;
    QTimer timer_;
};

// The application as the plot user interface asks it: folders in the
// temporary folder, pictures and streams of share/ui (the program defines
// KALIX_UI_SOURCE and KALIX_UI_DATA), help requests recorded, OpenGL as
// openGLEnabled() says; no notebook settings.
class TestServices : public kxtest::StubServices, public PlotViewServices {
public:
    const QString& appDataDir() override { return mDir; }
    const QString& scrapDir() override { return mDir; }
    QString defaultFileDir() override { return mDir; }
    Unit units() const override { return Unit(); }
    QPixmap uiPixmap(const QString& name) override
    {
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
    void showHelpCommand(const QString& name) override { helpRequests().append(name); }
    bool enableOpenGL() const override { return LumoTest::openGLEnabled(); }

private:
    QString mDir = QDir::tempPath();
};

// The main of a test program: a private home for the settings, one
// QApplication and the services (a TestServices) for the whole run.
template <class Services>
int runTests(int argc, char** argv, const char* name)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    const QString home = makePrivateHome(name);
    if (home.isEmpty())
        return 2;
    int result;
    {
        QApplication app(argc, argv);
        app.setOrganizationName(QStringLiteral("KalixTest"));
        app.setApplicationName(QStringLiteral("test_") + QString::fromLatin1(name));
        Services services;
        services.installServices(true);
        PlotViewServices::install(&services);
        result = RUN_ALL_TESTS();
        PlotViewServices::uninstall(&services);
        services.installServices(false);
    }
    if (!home.isEmpty()) // QDir("") is the current folder
        QDir(home).removeRecursively();
    return result;
}

}  // namespace LumoTest

#endif
