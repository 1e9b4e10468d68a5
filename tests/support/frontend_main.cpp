// One Application for the whole run, in a private home and runtime folder.
#include "frontend_main.h"

#include "private_home.h"
#include "shell/application.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <string>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    kxtest::FrontendMain const& setup = kxtest::kFrontendMain;
    bool const child = setup.childVariable && !qEnvironmentVariableIsEmpty(setup.childVariable);
    if (!child && setup.childSuite && ::testing::GTEST_FLAG(filter) == "*")
        ::testing::GTEST_FLAG(filter) = std::string("-") + setup.childSuite + ".*";
    // Listing the tests needs neither a home nor a window system.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    QString home;
    if (!child) {
        home = makePrivateHome(setup.home);
        if (home.isEmpty())
            return 2;
        qunsetenv("Kalix_ROOT_PATH");
    }
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    int result;
    {
        Application app(argc, argv);
        app.setOrganizationName(kKalixOrganizationName);
        app.setApplicationName(kKalixProApplication);
        if (setup.started)
            setup.started();
        result = RUN_ALL_TESTS();
        if (setup.finished)
            setup.finished();
    }
    if (!home.isEmpty())
        QDir(home).removeRecursively();
    return result;
}
