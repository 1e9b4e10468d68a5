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
    kxtest::FrontendMain const& setup = kxtest::kFrontendMain;
    QString home;
    bool child = false;
    if (int const done = kxtest::beginFrontendRun(argc, argv, home, child); done >= 0)
        return done;
    if (!child)
        qunsetenv("Kalix_ROOT_PATH");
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
